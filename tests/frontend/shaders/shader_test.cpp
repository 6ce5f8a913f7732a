// Shader presets through a video driver whose context compiles GLSL and slang, the shader folder
// list behind the next/previous shader commands, the menu's remembered shader and the cached
// video driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <lists/string_list.h>
#include <log/log.h>
#include <queues/message_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/shaders/shader_dir_list.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "5_host/commands/command_interface.h"
#include "5_host/drivers/drivers.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"
#include "support/video_caps.h"

namespace
{

std::string logged;
void capture(const char *text)
{
    logged += text;
}

// What the test driver was handed; it refuses presets while `refuse` is set.
std::vector<std::string> applied;
bool refuse;
int instance;

bool record_shader(void *, unsigned, const char *path)
{
    if (refuse)
        return false;
    applied.push_back(path ? path : "");
    return true;
}

video_driver_t make_shader_video()
{
    video_driver_t d{};
    d.set_shader = record_shader;
    d.ident = "shadertest";
    return d;
}
const video_driver_t shader_video = make_shader_video();

const uint32_t GLSL_AND_SLANG = (1u << VIDEO_CAP_SHADER_GLSL) | (1u << VIDEO_CAP_SHADER_SLANG);

void touch(const std::string &path)
{
    std::ofstream(path) << "x";
}

class Shaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        osd_msg_queue_init();
        st = frontend_state_get_ptr();
        s = host_settings();
        saved_video = video_state_get_ptr()->current_video;
        saved_data = video_state_get_ptr()->video_data;
        saved_name = core_system_get()->info.library_name;
        video_state_get_ptr()->current_video = &shader_video;
        video_state_get_ptr()->video_data = &instance;
        core_system_get()->info.library_name = "Test Core";
        qvtest::set_video_caps(GLSL_AND_SLANG);

        char tmpl[] = "/tmp/qv_shaders_XXXXXX";
        root = mkdtemp(tmpl);
        dir_a = root + "/a";
        dir_b = root + "/b";
        mkdir(dir_a.c_str(), 0755);
        mkdir(dir_b.c_str(), 0755);
        for (const char *name :
             {"zeta.slang", "Beta.GLSLP", "alpha.glsl", "crt.cg", "notes.txt", "README"})
            touch(dir_a + "/" + name);
        for (const char *name : {"one.glsl", "two.glsl", "three.glsl"})
            touch(dir_b + "/" + name);

        std::snprintf(s->paths.video_shader_dir, sizeof(s->paths.video_shader_dir), "%s",
                      dir_a.c_str());
        s->paths.menu_config_directory[0] = '\0';
        st->path_config[0] = '\0';
        s->bools.video_shader_remember_last_dir = false;
        s->bools.show_hidden_files = false;
        s->bools.video_shader_enable = true;
        s->uints.video_shader_delay = 0;

        std::memset(shader_remembered_get(), 0, sizeof(shader_remembered_t));
        shader_dir_list_free(shader_dir_list_get_ptr(), false);
        video_shader_clear_current_preset();
        menu_shader_clear(menu_shader_get());
        applied.clear();
        refuse = false;
        logged.clear();
        verbosity_enable();
        log_set_debugger_output(capture);
    }
    void TearDown() override
    {
        log_set_debugger_output(nullptr);
        shader_dir_list_free(shader_dir_list_get_ptr(), false);
        video_shader_clear_current_preset();
        qvtest::set_video_caps(0);
        video_state_get_ptr()->current_video = saved_video;
        video_state_get_ptr()->video_data = saved_data;
        core_system_get()->info.library_name = saved_name;
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        osd_msg_queue_deinit();
    }
    void remember(const std::string &dir, const char *file)
    {
        shader_remembered_t *last = shader_remembered_get();
        last->type = SHADER_TYPE_GLSL;
        std::snprintf(last->dir, sizeof(last->dir), "%s", dir.c_str());
        std::snprintf(last->file, sizeof(last->file), "%s", file);
    }
    // One command; the file name of the preset it applied ("" when it applied none).
    std::string step(command_id cmd)
    {
        size_t before = applied.size();
        EXPECT_TRUE(command_dispatch(cmd, nullptr));
        if (applied.size() == before)
            return "";
        std::string path = applied.back();
        return path.substr(path.find_last_of('/') + 1);
    }
    std::string last_msg()
    {
        const char *m = message_queue_pull(osd_msg_queue_get());
        std::string out = m ? m : "";
        message_queue_clear(osd_msg_queue_get());
        return out;
    }

    frontend_state_t *st = nullptr;
    settings_t *s = nullptr;
    const video_driver_t *saved_video = nullptr;
    void *saved_data = nullptr;
    const char *saved_name = nullptr;
    std::string root, dir_a, dir_b;
};

TEST_F(Shaders, NextAndPreviousStepThroughTheSupportedFilesAndWrapAround)
{
    // Sorted without case; Cg, text files and files without an extension are left out.
    const struct
    {
        command_id cmd;
        const char *expect;
    } steps[] = {
        {COMMAND_SHADER_NEXT, "alpha.glsl"}, // the first step applies the current entry
        {COMMAND_SHADER_NEXT, "Beta.GLSLP"}, {COMMAND_SHADER_NEXT, "zeta.slang"},
        {COMMAND_SHADER_NEXT, "alpha.glsl"}, // wraps to the first
        {COMMAND_SHADER_PREV, "zeta.slang"}, // wraps to the last
        {COMMAND_SHADER_PREV, "Beta.GLSLP"},
    };
    for (const auto &c : steps)
        EXPECT_EQ(step(c.cmd), c.expect);
    ASSERT_NE(shader_dir_list_get_ptr()->list, nullptr);
    EXPECT_EQ(shader_dir_list_get_ptr()->list->size, 3u);
    EXPECT_EQ(std::string(video_shader_get_current_preset()), dir_a + "/Beta.GLSLP");
    // The menu remembers what was applied.
    EXPECT_EQ(shader_remembered_get()->type, (unsigned)SHADER_TYPE_GLSL);
    EXPECT_EQ(std::string(shader_remembered_get()->dir), dir_a);
    EXPECT_STREQ(shader_remembered_get()->file, "Beta.GLSLP");
    EXPECT_NE(last_msg().find("Beta.GLSLP"), std::string::npos);
}

TEST_F(Shaders, FoldersWithoutShadersAreSkippedAndNoneLeavesTheCommandIdle)
{
    // The shader folder holds nothing usable for a Cg-only context; the configuration folder does.
    qvtest::set_video_caps(1u << VIDEO_CAP_SHADER_CG);
    std::snprintf(s->paths.video_shader_dir, sizeof(s->paths.video_shader_dir), "%s",
                  dir_b.c_str());
    std::snprintf(st->path_config, sizeof(st->path_config), "%s/quorvane.cfg", dir_a.c_str());
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "crt.cg");

    // A context that compiles nothing lists nothing, so the commands do nothing.
    shader_dir_list_free(shader_dir_list_get_ptr(), false);
    qvtest::set_video_caps(0);
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "");
    EXPECT_EQ(step(COMMAND_SHADER_PREV), "");
    EXPECT_EQ(shader_dir_list_get_ptr()->list, nullptr);
}

TEST_F(Shaders, RememberedShaderStartsTheListInItsFolder)
{
    s->bools.video_shader_remember_last_dir = true;
    remember(dir_b, "three.glsl");
    // The remembered shader is not running: the first step applies it, the next one moves on.
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "three.glsl");
    EXPECT_NE(logged.find("[Shaders]: Found shader \"" + dir_b + "/three.glsl\""),
              std::string::npos);
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "two.glsl");
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "one.glsl");

    // When the remembered shader is the one running, the first step already moves on.
    shader_dir_list_free(shader_dir_list_get_ptr(), true);
    ASSERT_TRUE(video_shader_apply_preset(SHADER_TYPE_GLSL, (dir_b + "/one.glsl").c_str(), false));
    remember(dir_b, "one.glsl");
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "three.glsl");

    // A remembered folder that is gone falls back to the shader folder.
    shader_dir_list_free(shader_dir_list_get_ptr(), true);
    remember(root + "/gone", "x.glsl");
    EXPECT_EQ(step(COMMAND_SHADER_PREV), "zeta.slang");
}

TEST_F(Shaders, ListIsRebuiltWhenRememberingIsSwitchedOrTheRememberedFolderMoves)
{
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "alpha.glsl");
    remember(dir_b, "two.glsl");
    // Remembering is off: the list over the shader folder stays.
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "Beta.GLSLP");

    s->bools.video_shader_remember_last_dir = true;
    remember(dir_b, "two.glsl");
    EXPECT_EQ(step(COMMAND_SHADER_NEXT), "two.glsl");
    EXPECT_EQ(std::string(shader_dir_list_get_ptr()->directory), dir_b);

    // The user picks a shader in another folder: the next step lists that folder.
    shader_remembered_t *last = shader_remembered_get();
    shader_path_split((dir_a + "/zeta.slang").c_str(), &last->type, last->dir, sizeof(last->dir),
                      last->file, sizeof(last->file));
    EXPECT_EQ(step(COMMAND_SHADER_PREV), "Beta.GLSLP");
    EXPECT_EQ(std::string(shader_dir_list_get_ptr()->directory), dir_a);

    s->bools.video_shader_remember_last_dir = false;
    step(COMMAND_SHADER_NEXT);
    EXPECT_FALSE(shader_dir_list_get_ptr()->remember_last_dir);
}

TEST_F(Shaders, PresetPathsAreResolvedInsideTheShaderFolder)
{
    const struct
    {
        const char *arg;
        bool ok;
        std::string expect; // what the driver gets
    } cases[] = {
        {"crt/crt.slangp", true, dir_a + "/crt/crt.slangp"},
        {"/abs/sharp.glsl", true, "/abs/sharp.glsl"},
        {"old.cgp", false, ""},     // Cg is not compiled by this context
        {"noextension", false, ""}, // no type at all
    };
    for (const auto &c : cases)
    {
        applied.clear();
        EXPECT_EQ(video_shader_apply_preset_path(c.arg), c.ok) << c.arg;
        if (c.ok)
        {
            ASSERT_EQ(applied.size(), 1u) << c.arg;
            EXPECT_EQ(applied[0], c.expect);
            EXPECT_EQ(std::string(video_shader_get_current_preset()), c.expect);
        }
        else
            EXPECT_TRUE(applied.empty()) << c.arg;
    }

    // A relative path too long to join with the shader folder is refused, not cut.
    applied.clear();
    EXPECT_FALSE(video_shader_apply_preset_path((std::string(4090, 'd') + "/x.glsl").c_str()));
    EXPECT_TRUE(applied.empty());

    // An empty shader folder leaves a relative path as it is.
    s->paths.video_shader_dir[0] = '\0';
    applied.clear();
    EXPECT_TRUE(video_shader_apply_preset_path("crt/crt.slangp"));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], "crt/crt.slangp");
}

TEST_F(Shaders, RefusedPresetsAndMissingCoresFail)
{
    refuse = true;
    video_shader_set_current_preset("/kept.glsl");
    EXPECT_FALSE(video_shader_apply_preset_path("/x/bad.glsl"));
    EXPECT_EQ(last_msg(), "Failed to apply shader preset: bad.glsl");
    EXPECT_STREQ(video_shader_get_current_preset(), "/kept.glsl");

    refuse = false;
    core_system_get()->info.library_name = "";
    EXPECT_FALSE(video_shader_apply_preset_path("/x/good.glsl"));
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(video_shader_get_preset_path(), nullptr);
}

TEST_F(Shaders, PresetAtVideoStart)
{
    video_driver_state_t *vst = video_state_get_ptr();
    std::snprintf(vst->cli_shader_path, sizeof(vst->cli_shader_path), "%s", "/cli/look.slangp");
    vst->cli_shader_disable = false;
    video_shader_presets_rearm();
    ASSERT_NE(video_shader_get_preset_path(), nullptr);
    EXPECT_STREQ(video_shader_get_preset_path(), "/cli/look.slangp");

    // Shaders switched off hide even a running preset.
    s->bools.video_shader_enable = false;
    EXPECT_EQ(video_shader_get_preset_path(), nullptr);
    s->bools.video_shader_enable = true;

    // An applied preset wins; once it is emptied the command line's preset is not taken again
    // until a core starts anew.
    video_shader_set_current_preset("/run/now.glsl");
    EXPECT_STREQ(video_shader_get_preset_path(), "/run/now.glsl");
    video_shader_clear_current_preset();
    EXPECT_EQ(video_shader_get_preset_path(), nullptr);

    // A command-line preset of a type the context cannot compile is not used.
    std::snprintf(vst->cli_shader_path, sizeof(vst->cli_shader_path), "%s", "/cli/look.cgp");
    video_shader_presets_rearm();
    EXPECT_STREQ(video_shader_get_preset_path(), "");

    // A delay holds the preset back until its timer ran out: the first check starts it (and ends
    // its frame), the check at the delay's end applies the preset.
    std::snprintf(vst->cli_shader_path, sizeof(vst->cli_shader_path), "%s", "/cli/look.slangp");
    s->uints.video_shader_delay = 500;
    video_shader_presets_rearm();
    EXPECT_EQ(video_shader_get_preset_path(), nullptr);
    applied.clear();
    const int64_t start = 7000000;
    EXPECT_TRUE(video_shader_delay_check(s, start));
    EXPECT_FALSE(video_shader_delay_check(s, start + 499999));
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(video_shader_get_preset_path(), nullptr);
    EXPECT_FALSE(video_shader_delay_check(s, start + 500000));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], "/cli/look.slangp");
    EXPECT_STREQ(video_shader_get_preset_path(), "/cli/look.slangp");
    // A core that starts again waits anew.
    video_shader_presets_rearm();
    EXPECT_EQ(video_shader_get_preset_path(), nullptr);
    vst->cli_shader_path[0] = '\0';
}

TEST_F(Shaders, AutomaticPresetsAreSearchedFolderByFolder)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const std::string menu_dir = root + "/menu", cfg_dir = root + "/cfg",
                      presets = dir_a + "/presets";
    for (const std::string &d : {menu_dir, cfg_dir, presets, menu_dir + "/Test Core",
                                 cfg_dir + "/Test Core", presets + "/Test Core"})
        mkdir(d.c_str(), 0755);
    std::snprintf(s->paths.menu_config_directory, sizeof(s->paths.menu_config_directory), "%s",
                  menu_dir.c_str());
    std::snprintf(st->path_config, sizeof(st->path_config), "%s/quorvane.cfg", cfg_dir.c_str());
    std::snprintf(st->path_basename, sizeof(st->path_basename), "%s", "/roms/arcade/pong");
    vst->cli_shader_path[0] = '\0';
    vst->cli_shader_disable = false;
    s->bools.auto_shaders_enable = true;

    auto lookup = [&]()
    {
        video_shader_clear_current_preset();
        video_shader_presets_rearm();
        const char *p = video_shader_get_preset_path();
        return std::string(p ? p : "(none)");
    };

    // Global presets of two supported types: GLSL is taken first.
    touch(presets + "/global.slangp");
    touch(presets + "/global.glslp");
    EXPECT_EQ(lookup(), presets + "/global.glslp");
    // Within one folder the game comes before its folder, the core and every core.
    touch(presets + "/Test Core/arcade.slangp");
    EXPECT_EQ(lookup(), presets + "/Test Core/arcade.slangp");
    touch(presets + "/Test Core/pong.glslp");
    EXPECT_EQ(lookup(), presets + "/Test Core/pong.glslp");
    // A folder searched earlier wins with any candidate: a core preset in the menu folder beats
    // a game preset in the configuration folder.
    touch(cfg_dir + "/Test Core/pong.glslp");
    EXPECT_EQ(lookup(), cfg_dir + "/Test Core/pong.glslp");
    touch(menu_dir + "/Test Core/Test Core.slangp");
    EXPECT_EQ(lookup(), menu_dir + "/Test Core/Test Core.slangp");
    EXPECT_NE(logged.find("[Shaders]: Specific shader preset found at " + menu_dir),
              std::string::npos);
    // Types the context cannot compile are not looked for.
    qvtest::set_video_caps(1u << VIDEO_CAP_SHADER_GLSL);
    EXPECT_EQ(lookup(), cfg_dir + "/Test Core/pong.glslp");

    // Switched off, or disabled on the command line: nothing is searched.
    s->bools.auto_shaders_enable = false;
    EXPECT_EQ(lookup(), "");
    s->bools.auto_shaders_enable = true;
    vst->cli_shader_disable = true;
    EXPECT_EQ(lookup(), "(none)");
    vst->cli_shader_disable = false;
    st->path_basename[0] = '\0';
}

TEST_F(Shaders, ParseTypeAndPathSplit)
{
    const struct
    {
        const char *ext;
        unsigned type;
        bool preset;
    } types[] = {
        {"cgp", SHADER_TYPE_CG, true},       {".cg", SHADER_TYPE_CG, false},
        {"GLSLP", SHADER_TYPE_GLSL, true},   {"glsl", SHADER_TYPE_GLSL, false},
        {"slangp", SHADER_TYPE_SLANG, true}, {".Slang", SHADER_TYPE_SLANG, false},
        {"hlsl", SHADER_TYPE_NONE, false},   {".", SHADER_TYPE_NONE, false},
        {"", SHADER_TYPE_NONE, false},
    };
    for (const auto &t : types)
    {
        bool preset = !t.preset;
        EXPECT_EQ(video_shader_parse_type(t.ext, &preset), t.type) << t.ext;
        EXPECT_EQ(preset, t.preset) << t.ext;
    }

    const std::string in_a = dir_a + "/alpha.glsl";
    const struct
    {
        const char *path;
        unsigned type;
        const char *dir;
        const char *file;
    } splits[] = {
        {in_a.c_str(), SHADER_TYPE_GLSL, dir_a.c_str(), "alpha.glsl"},
        {"/crt.slangp", SHADER_TYPE_SLANG, "/", "crt.slangp"},
        {"/x/readme.txt", SHADER_TYPE_NONE, "", ""},
        {"missing.glsl", SHADER_TYPE_GLSL, "", ""}, // no folder and no such file
        {"", SHADER_TYPE_NONE, "", ""},
    };
    for (const auto &c : splits)
    {
        unsigned type = 99;
        char dir[64] = "junk", file[64] = "junk";
        shader_path_split(c.path, &type, dir, sizeof(dir), file, sizeof(file));
        EXPECT_EQ(type, c.type) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(file, c.file) << c.path;
    }
}

TEST_F(Shaders, ClosingContentAndQuittingEmptyTheRunningPresetAndRestoreTheDriver)
{
    char saved_driver[32];
    std::snprintf(saved_driver, sizeof(saved_driver), "%s", s->arrays.video_driver);
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "%s", "null");

    video_driver_save_as_cached(s, "gl");
    EXPECT_STREQ(s->arrays.video_driver, "gl");
    EXPECT_NE(logged.find("[Video]: \"null\" saved as cached driver."), std::string::npos);
    video_shader_set_current_preset("/run/now.glsl");
    EXPECT_TRUE(command_dispatch(COMMAND_CLOSE_CONTENT, nullptr));
    EXPECT_STREQ(video_shader_get_current_preset(), "");
    EXPECT_STREQ(s->arrays.video_driver, "null");
    EXPECT_NE(logged.find("[Video]: Restored video driver to \"null\"."), std::string::npos);

    // Nothing cached: nothing restored, nothing logged.
    logged.clear();
    video_driver_restore_cached(s);
    EXPECT_STREQ(s->arrays.video_driver, "null");
    EXPECT_EQ(logged.find("Restored video driver"), std::string::npos);

    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "%s", saved_driver);
}

TEST_F(Shaders, SetShaderCommandFailsWithTheNullDriver)
{
    video_driver_state_t *vst = video_state_get_ptr();
    vst->current_video = (const video_driver_t *)driver_find_handle(
        "video_driver", driver_find_index("video_driver", "null"), nullptr, 0);
    ASSERT_NE(vst->current_video, nullptr);
    ASSERT_STREQ(vst->current_video->ident, "null");
    qvtest::set_video_caps(0);
    std::string replies;
    cmd_iface_t iface{};
    iface.reply = [](cmd_iface_t *self, const char *data, size_t len)
    { static_cast<std::string *>(self->data)->append(data, len); };
    iface.data = &replies;
    cmd_iface_parse_line(&iface, "SET_SHADER alpha.glsl");
    EXPECT_NE(logged.find("Command \"alpha.glsl\" failed."), std::string::npos);
    EXPECT_EQ(logged.find("Refused shader preset"), std::string::npos); // the driver refused it
    EXPECT_TRUE(replies.empty());

    // With a driver that takes presets the same command applies it.
    vst->current_video = &shader_video;
    qvtest::set_video_caps(GLSL_AND_SLANG);
    logged.clear();
    cmd_iface_parse_line(&iface, "SET_SHADER alpha.glsl");
    EXPECT_EQ(logged.find("failed"), std::string::npos);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], dir_a + "/alpha.glsl");
    EXPECT_TRUE(replies.empty());
}

TEST_F(Shaders, SetShaderFromOutsideStaysInsideTheShaderFolder)
{
    mkdir((dir_a + "/sub").c_str(), 0755);
    touch(dir_a + "/sub/x..y.glsl");
    const struct
    {
        const char *arg;
        std::string expect; // applied path, "" when refused
    } cases[] = {
        {"alpha.glsl", dir_a + "/alpha.glsl"},
        {"sub/x..y.glsl", dir_a + "/sub/x..y.glsl"}, // dots inside a name are no parent step
        {"/abs/sharp.glsl", ""},
        {"../b/one.glsl", ""},
        {"sub/../../b/two.glsl", ""},
        {"sub\\..\\..\\b\\two.glsl", ""},
        {"~/x.glsl", ""},
        {":/x.glsl", ""},
    };
    cmd_iface_t iface{};
    iface.reply = [](cmd_iface_t *, const char *, size_t) {};
    for (const auto &c : cases)
    {
        applied.clear();
        logged.clear();
        cmd_iface_parse_line(&iface, (std::string("SET_SHADER ") + c.arg).c_str());
        if (c.expect.empty())
        {
            EXPECT_TRUE(applied.empty()) << c.arg;
            EXPECT_NE(logged.find(std::string("Refused shader preset \"") + c.arg),
                      std::string::npos)
                << c.arg;
        }
        else
        {
            ASSERT_EQ(applied.size(), 1u) << c.arg;
            EXPECT_EQ(applied[0], c.expect);
        }
    }
    // Without a shader folder nothing from outside is taken.
    s->paths.video_shader_dir[0] = '\0';
    applied.clear();
    EXPECT_FALSE(video_shader_apply_preset_path_confined("alpha.glsl"));
    EXPECT_TRUE(applied.empty());
}

TEST_F(Shaders, AppliedPresetsFillTheMenusRecordAndEditsApplyThroughTheTemporaryPreset)
{
    std::ofstream(dir_a + "/pass.glsl")
        << "#pragma parameter gamma \"Gamma\" 2.2 1.0 3.0\nvoid main() {}\n";
    std::ofstream(dir_a + "/two.glslp")
        << "shaders = 2\nshader0 = pass.glsl\nshader1 = pass.glsl\n";
    ASSERT_TRUE(video_shader_apply_preset(SHADER_TYPE_GLSL, (dir_a + "/two.glslp").c_str(), false));
    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->passes, 2u);
    EXPECT_FALSE(menu->modified);
    EXPECT_EQ(menu_shader_get_type(menu), (unsigned)SHADER_TYPE_GLSL);

    // The user's edit is saved as "quorvane.glslp" in the shader folder and applied.
    menu->parameters[0].current = 1.5f;
    EXPECT_TRUE(command_dispatch(COMMAND_SHADERS_APPLY, nullptr));
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), dir_a + "/quorvane.glslp");
    std::unique_ptr<video_shader_t> saved(new video_shader_t());
    ASSERT_TRUE(video_shader_load_preset((dir_a + "/quorvane.glslp").c_str(), saved.get()));
    EXPECT_EQ(saved->passes, 2u);
    EXPECT_FLOAT_EQ(saved->parameters[0].current, 1.5f);

    // A record without passes switches the shader off.
    menu_shader_clear(menu);
    EXPECT_TRUE(menu->modified);
    EXPECT_TRUE(command_dispatch(COMMAND_SHADERS_APPLY, nullptr));
    EXPECT_EQ(applied.back(), "");
    EXPECT_STREQ(video_shader_get_current_preset(), "");

    // Names keep a preset extension in any case; another extension gets the type's appended.
    ASSERT_TRUE(video_shader_apply_preset(SHADER_TYPE_GLSL, (dir_a + "/two.glslp").c_str(), false));
    for (const char *name : {"mine.GLSLP", "mine.txt"})
        EXPECT_TRUE(menu_shader_save_preset_as(menu_shader_get(), (dir_b + "/" + name).c_str(),
                                               dir_a.c_str(), ""));
    struct stat sb;
    EXPECT_EQ(stat((dir_b + "/mine.GLSLP").c_str(), &sb), 0);
    EXPECT_EQ(stat((dir_b + "/mine.txt.glslp").c_str(), &sb), 0);
}

TEST_F(Shaders, AutomaticPresetsAreSavedFoundAndRemoved)
{
    const std::string menu_dir = root + "/menu";
    mkdir(menu_dir.c_str(), 0755);
    std::snprintf(s->paths.menu_config_directory, sizeof(s->paths.menu_config_directory), "%s",
                  menu_dir.c_str());
    std::snprintf(st->path_basename, sizeof(st->path_basename), "%s", "/roms/arcade/pong");
    std::ofstream(dir_a + "/pass.glsl") << "void main() {}\n";
    std::ofstream(dir_a + "/one.glslp") << "shaders = 1\nshader0 = pass.glsl\n";
    ASSERT_TRUE(video_shader_apply_preset(SHADER_TYPE_GLSL, (dir_a + "/one.glslp").c_str(), false));
    const video_shader_t *menu = menu_shader_get();
    vexa_system_info info{};
    info.library_name = "Test Core";
    auto op = [&](auto_preset_op_t o, auto_preset_scope_t scope)
    {
        return menu_shader_auto_preset_operate(&info, s, o, menu, dir_a.c_str(), menu_dir.c_str(),
                                               scope, false);
    };
    const struct
    {
        auto_preset_scope_t scope;
        std::string file;
    } scopes[] = {
        {AUTO_PRESET_GLOBAL, menu_dir + "/global.glslp"},
        {AUTO_PRESET_CORE, menu_dir + "/Test Core/Test Core.glslp"},
        {AUTO_PRESET_CONTENT_DIR, menu_dir + "/Test Core/arcade.glslp"},
        {AUTO_PRESET_GAME, menu_dir + "/Test Core/pong.glslp"},
    };
    struct stat sb;
    for (const auto &c : scopes)
    {
        EXPECT_FALSE(op(AUTO_PRESET_OP_EXISTS, c.scope)) << c.file;
        EXPECT_TRUE(op(AUTO_PRESET_OP_SAVE, c.scope)) << c.file;
        EXPECT_EQ(stat(c.file.c_str(), &sb), 0) << c.file;
        EXPECT_TRUE(op(AUTO_PRESET_OP_EXISTS, c.scope)) << c.file;
        EXPECT_TRUE(op(AUTO_PRESET_OP_REMOVE, c.scope)) << c.file;
        EXPECT_NE(stat(c.file.c_str(), &sb), 0) << c.file;
        EXPECT_TRUE(op(AUTO_PRESET_OP_REMOVE, c.scope)) << c.file; // nothing left to remove
    }

    // A core name that is a path gets no automatic presets: nothing is written, tested,
    // removed or searched outside the preset folders.
    mkdir((root + "/escape").c_str(), 0755);
    touch(root + "/escape/pong.glslp"); // what "../escape" would name for this game
    for (const char *name : {"../escape", "a/b", "a\\b", ".."})
    {
        info.library_name = name;
        for (auto o : {AUTO_PRESET_OP_SAVE, AUTO_PRESET_OP_EXISTS, AUTO_PRESET_OP_REMOVE})
            EXPECT_FALSE(op(o, AUTO_PRESET_GAME)) << name;
    }
    EXPECT_EQ(stat((root + "/escape/pong.glslp").c_str(), &sb), 0);
    core_system_get()->info.library_name = "../escape";
    s->bools.auto_shaders_enable = true;
    video_state_get_ptr()->cli_shader_path[0] = '\0';
    video_shader_clear_current_preset();
    video_shader_presets_rearm();
    EXPECT_STREQ(video_shader_get_preset_path(), "");
    st->path_basename[0] = '\0';
}

TEST_F(Shaders, MenuRecordIsRebuiltFromTheRunningPreset)
{
    std::ofstream(dir_a + "/pass.glsl") << "void main() {}\n";
    std::ofstream(dir_a + "/two.glslp")
        << "shaders = 2\nshader0 = pass.glsl\nshader1 = pass.glsl\n";
    const struct
    {
        std::string running;
        bool ok;
        unsigned passes;
    } cases[] = {
        {dir_a + "/two.glslp", true, 2},
        {dir_a + "/pass.glsl", true, 1}, // one shader file: a one-pass preset
        {dir_a + "/old.cgp", false, 0},  // a type the context cannot compile
        {dir_a + "/missing.glslp", false, 0},
        {"", true, 0},
    };
    for (const auto &c : cases)
    {
        video_shader_set_current_preset(c.running.c_str());
        EXPECT_EQ(menu_shader_init(), c.ok) << c.running;
        ASSERT_NE(menu_shader_get(), nullptr);
        EXPECT_EQ(menu_shader_get()->passes, c.passes) << c.running;
    }
    // With nothing running the record is empty and of no type, so applying it switches shaders off.
    EXPECT_EQ(menu_shader_get_type(menu_shader_get()), (unsigned)SHADER_TYPE_NONE);
}

} // namespace

namespace
{

// Flips "video_shader_enable" the way the settings list does: the value, then its write handler.
void switch_shaders(settings_t *s, bool on)
{
    setting_entry_t e{};
    e.label_msg = MSG_ID_KEY_VIDEO_SHADER_ENABLE;
    e.value.boolean = &s->bools.video_shader_enable;
    s->bools.video_shader_enable = on;
    setting_general_write_handler(&e);
}

} // namespace

TEST_F(Shaders, SwitchingShadersOffAndOnBringsThePresetBack)
{
    ASSERT_TRUE(video_shader_apply_preset_path("alpha.glsl"));
    applied.clear();

    switch_shaders(s, false);
    EXPECT_FALSE(s->bools.video_shader_enable);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), ""); // the driver runs no preset
    EXPECT_STREQ(video_shader_get_current_preset(), "");

    applied.clear();
    switch_shaders(s, true);
    EXPECT_TRUE(s->bools.video_shader_enable);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], dir_a + "/alpha.glsl");
    EXPECT_EQ(std::string(video_shader_get_current_preset()), dir_a + "/alpha.glsl");

    // Switching on again while a preset runs applies nothing more.
    applied.clear();
    switch_shaders(s, true);
    EXPECT_TRUE(applied.empty());

    // A closed core's preset is not brought back for the next one.
    switch_shaders(s, false);
    video_shader_clear_current_preset();
    applied.clear();
    switch_shaders(s, true);
    EXPECT_TRUE(applied.empty());
}
