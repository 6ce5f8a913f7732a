// The shader browsers (where they start, what they list, what choosing a preset, a single shader
// file or a pass file does to the menu's shader) and the browser that collects the contents of a
// core subsystem.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/task_content.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"
#include "ok_fixture.h"

namespace fs = std::filesystem;

namespace
{
uint32_t shader_flags(void *)
{
    return 1u << VIDEO_CAP_SHADER_GLSL;
}

class ShaderBrowser : public ok_test::OkTest
{
protected:
    void SetUp() override
    {
        OkTest::SetUp();
        poke_.get_flags = shader_flags;
        saved_poke_ = video_state_get_ptr()->poke;
        video_state_get_ptr()->poke = &poke_;
        video_state_get_ptr()->video_data = &video_data_;
        fs::create_directories(dir_ / "shaders" / "crt");
        std::ofstream(dir_ / "shaders" / "crt" / "look.glslp")
            << "shaders = 1\nshader0 = pass.glsl\n";
        std::ofstream(dir_ / "shaders" / "crt" / "pass.glsl")
            << "#pragma parameter CURV \"Curvature\" 0.5 0.0 1.0 0.1\nvoid main() {}\n";
        set_text("video_shader_dir", (dir_ / "shaders").string());
        menu_cbs_state_t *cbs = menu_cbs_state_get();
        cbs->last_shader_preset_type = cbs->last_shader_pass_type = 0;
        cbs->last_shader_preset_dir[0] = cbs->last_shader_pass_dir[0] = '\0';
        ASSERT_TRUE(
            menu_entries_append(stack(), nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0));
        ASSERT_TRUE(menu_entries_append(stack(), nullptr, "shader_options",
                                        MSG_ID_KEY_SHADER_OPTIONS, 0, 0, 0));
    }
    void TearDown() override
    {
        video_state_get_ptr()->video_data = nullptr;
        video_state_get_ptr()->poke = saved_poke_;
        OkTest::TearDown();
    }
    static void set_text(const char *name, const std::string &value)
    {
        setting_entry_t *s = setting_find_by_name(name);
        ASSERT_NE(s, nullptr) << name;
        setting_set_from_string(s, value.c_str());
    }
    static std::string top_path()
    {
        const file_list_item &top = stack()->list[stack()->size - 1];
        return top.path ? top.path : "";
    }
    static std::string top_label()
    {
        const file_list_item &top = stack()->list[stack()->size - 1];
        return top.label ? top.label : "";
    }
    // OK on entry i of the current list, as the menu's frame step hands it over.
    static int ok_at(size_t i)
    {
        menu_state_get_ptr()->selection_ptr = i;
        menu_entry_t e;
        std::memset(&e, 0, sizeof(e));
        e.path_enabled = true;
        e.label_enabled = true;
        menu_entry_get(&e, 0, i, nullptr, false);
        return menu_entry_action(&e, i, MENU_ACTION_OK);
    }
    // Opens a browser from its entry in the shader options and builds the listing.
    static int open(const char *label, uint32_t id, unsigned type)
    {
        EXPECT_TRUE(menu_entries_append(entries(), nullptr, label, id, type, 0, 0));
        int ret = ok_at(entries()->size - 1);
        if (ret == 0)
            EXPECT_TRUE(menu_list_refresh_current());
        return ret;
    }
    static void back()
    {
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
    }
    // OK on the listed file of that name.
    static int choose(const std::string &name, unsigned expected_type)
    {
        for (size_t i = 0; i < entries()->size; i++)
        {
            const file_list_item &item = entries()->list[i];
            if (item.path && name == item.path)
            {
                EXPECT_EQ(item.type, expected_type) << name;
                return ok_at(i);
            }
        }
        ADD_FAILURE() << name << " is not listed in " << top_path();
        return -2;
    }

    video_poke_interface_t poke_{};
    const video_poke_interface_t *saved_poke_ = nullptr;
    int video_data_ = 0;
};

TEST_F(ShaderBrowser, APassFileBecomesTheSourceOfTheEditedPass)
{
    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    menu->passes = 2;
    menu->modified = false;
    set_text("video_shader_dir", (dir_ / "shaders" / "crt").string());

    ASSERT_EQ(
        open("video_shader_pass", MSG_ID_KEY_VIDEO_SHADER_PASS, ENTRY_TYPE_SHADER_PASS_BEGIN + 1),
        0);
    EXPECT_EQ(top_label(), "video_shader_pass");
    EXPECT_EQ(top_path(), (dir_ / "shaders" / "crt").string());
    ASSERT_EQ(choose("pass.glsl", ENTRY_TYPE_SHADER), 0);

    std::string chosen = (dir_ / "shaders" / "crt" / "pass.glsl").string();
    EXPECT_EQ(std::string(menu->pass[1].path), chosen);
    EXPECT_STREQ(menu->pass[0].path, "") << "only the pass the entry named changes";
    EXPECT_TRUE(menu->modified);
    ASSERT_EQ(menu->num_parameters, 1u) << "the new source's parameters are read";
    EXPECT_STREQ(menu->parameters[0].id, "CURV");
    EXPECT_EQ(top_label(), "shader_options") << "back where the browser was opened";

    // The pass entry of a browser opened without a menu handle does nothing.
    menu_state_get_ptr()->menu_handle = nullptr;
    EXPECT_TRUE(menu_entries_append(entries(), nullptr, "video_shader_pass",
                                    MSG_ID_KEY_VIDEO_SHADER_PASS, ENTRY_TYPE_SHADER_PASS_BEGIN, 0,
                                    0));
    EXPECT_EQ(ok_at(entries()->size - 1), -1);
}

TEST_F(ShaderBrowser, APresetThatDoesNotApplyEmptiesTheMenuShaderAndIsRemembered)
{
    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    menu->passes = 3;
    host_settings()->bools.video_shader_remember_last_dir = true;

    // Without a remembered folder the browser starts in the shader folder.
    ASSERT_EQ(open("video_shader_preset", MSG_ID_KEY_VIDEO_SHADER_PRESET, 0), 0);
    EXPECT_EQ(top_label(), "video_shader_preset");
    EXPECT_EQ(top_path(), (dir_ / "shaders").string());
    back();

    set_text("video_shader_dir", (dir_ / "shaders" / "crt").string());
    ASSERT_EQ(open("video_shader_preset", MSG_ID_KEY_VIDEO_SHADER_PRESET, 0), 0);
    // No core runs, so the driver takes no preset: the menu's copy is emptied.
    ASSERT_EQ(choose("look.glslp", ENTRY_TYPE_SHADER_PRESET), 0);
    EXPECT_EQ(menu->passes, 0u);
    EXPECT_EQ(top_label(), "shader_options");
    const menu_cbs_state_t *cbs = menu_cbs_state_get();
    EXPECT_EQ(cbs->last_shader_preset_type, (unsigned)SHADER_TYPE_GLSL);
    EXPECT_EQ(std::string(cbs->last_shader_preset_dir), (dir_ / "shaders" / "crt").string());
    EXPECT_STREQ(cbs->last_shader_preset_file, "look.glslp");

    // Reopened with the shader folder elsewhere, the browser returns to the remembered folder,
    // unless remembering is off.
    set_text("video_shader_dir", (dir_ / "shaders").string());
    ASSERT_EQ(open("video_shader_preset", MSG_ID_KEY_VIDEO_SHADER_PRESET, 0), 0);
    EXPECT_EQ(top_path(), (dir_ / "shaders" / "crt").string());
    back();
    host_settings()->bools.video_shader_remember_last_dir = false;
    ASSERT_EQ(open("video_shader_preset", MSG_ID_KEY_VIDEO_SHADER_PRESET, 0), 0);
    EXPECT_EQ(top_path(), (dir_ / "shaders").string());
}

// A video driver that takes every shader it is given, and the last one it was given.
static unsigned given_type;
static std::string given_path;
static bool take_shader(void *, unsigned type, const char *path)
{
    given_type = type;
    given_path = path ? path : "";
    return true;
}

// A single ".glsl" file loads as a preset of one pass, so the preset browser lists it beside the
// presets; chosen, the driver runs it and the menu's shader is that one pass with its parameters.
TEST_F(ShaderBrowser, ASingleShaderFileIsListedWithThePresetsAndRunsAsOnePass)
{
    video_shader_t *menu = menu_shader_get();
    ASSERT_NE(menu, nullptr);
    set_text("video_shader_dir", (dir_ / "shaders" / "crt").string());
    std::ofstream(dir_ / "shaders" / "crt" / "notes.txt") << "not a shader\n";
    ASSERT_EQ(open("video_shader_preset", MSG_ID_KEY_VIDEO_SHADER_PRESET, 0), 0);
    std::vector<std::string> files;
    for (size_t i = 0; i < entries()->size; i++)
        if (entries()->list[i].type == ENTRY_TYPE_SHADER_PRESET)
            files.push_back(entries()->list[i].path);
    EXPECT_EQ(files, (std::vector<std::string>{"look.glslp", "pass.glsl"}));

    video_driver_t driver{};
    driver.set_shader = take_shader;
    const video_driver_t *saved_video = video_state_get_ptr()->current_video;
    core_system_t *sys = core_system_get();
    const char *saved_name = sys->info.library_name;
    video_state_get_ptr()->current_video = &driver;
    sys->info.library_name = "Test Core";
    given_type = 0;
    const int chosen = choose("pass.glsl", ENTRY_TYPE_SHADER_PRESET);
    video_state_get_ptr()->current_video = saved_video;
    sys->info.library_name = saved_name;
    ASSERT_EQ(chosen, 0);
    const std::string path = (dir_ / "shaders" / "crt" / "pass.glsl").string();
    EXPECT_EQ(given_type, (unsigned)SHADER_TYPE_GLSL);
    EXPECT_EQ(given_path, path);
    EXPECT_EQ(menu->passes, 1u);
    EXPECT_EQ(std::string(menu->pass[0].path), path);
    ASSERT_EQ(menu->num_parameters, 1u);
    EXPECT_STREQ(menu->parameters[0].id, "CURV");
    EXPECT_EQ(top_label(), "shader_options");
}

const vexa_subsystem_rom_info k_roms[2] = {{"Cart", "rom", false, false, true, nullptr, 0},
                                           {"Disk", "dsk", false, false, true, nullptr, 0}};
const vexa_subsystem_info k_subsystems[2] = {{"Cart and Disk", "cartdisk", k_roms, 2, 1},
                                             {"Two Carts", "twocarts", k_roms, 1, 2}};

class SubsystemBrowser : public ShaderBrowser
{
protected:
    void SetUp() override
    {
        ShaderBrowser::SetUp();
        core_system_t *sys = core_system_get();
        saved_subsystems_ = sys->subsystems;
        saved_count_ = sys->num_subsystems;
        sys->subsystems = const_cast<vexa_subsystem_info *>(k_subsystems);
        sys->num_subsystems = 2;
        frontend_state_t *fs = st();
        fs->path_content[0] = '\0';
        content_state_get_ptr()->pending_subsystem_init = false;
        content_state_get_ptr()->pending_subsystem_rom_num = 0;
        fs::create_directories(dir_ / "games");
        std::ofstream(dir_ / "games" / "zelda.rom") << "x";
        std::ofstream(dir_ / "games" / "zelda.dsk") << "x";
        set_text("bitgui_browser_directory", (dir_ / "games").string());
        // The browser returns to the first level of the settings kind once a content is taken.
        stack()->list[0].type = 108;
    }
    void TearDown() override
    {
        frontend_state_t *fs = st();
        for (char *&rom : content_state_get_ptr()->pending_subsystem_roms)
        {
            std::free(rom);
            rom = nullptr;
        }
        content_state_get_ptr()->pending_subsystem_rom_num = 0;
        content_state_get_ptr()->pending_subsystem_init = false;
        core_system_get()->subsystems = saved_subsystems_;
        core_system_get()->num_subsystems = saved_count_;
        ShaderBrowser::TearDown();
    }
    static std::vector<std::string> collected()
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < content_state_get_ptr()->pending_subsystem_rom_num; i++)
            out.push_back(content_state_get_ptr()->pending_subsystem_roms[i]);
        return out;
    }

    vexa_subsystem_info *saved_subsystems_ = nullptr;
    unsigned saved_count_ = 0;
};

TEST_F(SubsystemBrowser, ContentsAreCollectedPerSubsystemInTheirSlotOrder)
{
    std::string games = (dir_ / "games").string();
    ASSERT_EQ(open("subsystem_add", MSG_ID_KEY_SUBSYSTEM_ADD, ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN), 0);
    EXPECT_EQ(top_label(), "subsystem_add");
    EXPECT_EQ(top_path(), games);
    EXPECT_EQ(file_browser_mode_get(), 6u);
    // The first slot takes only its own extension.
    for (size_t i = 0; i < entries()->size; i++)
        EXPECT_STRNE(entries()->list[i].path, "zelda.dsk");
    ASSERT_EQ(choose("zelda.rom", ENTRY_TYPE_PLAIN), 0);
    EXPECT_EQ(collected(), (std::vector<std::string>{games + "/zelda.rom"}));
    EXPECT_EQ(stack()->size, 1u) << "back on the first level of the settings kind";
    EXPECT_TRUE(
        logged("Subsystem ident: cartdisk Content ID: 0, Content Path: " + games + "/zelda.rom"));

    // The next content of the same subsystem starts beside the last one and fills the next slot.
    ASSERT_EQ(open("subsystem_add", MSG_ID_KEY_SUBSYSTEM_ADD, ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN), 0);
    EXPECT_EQ(top_path(), games + "/");
    ASSERT_EQ(choose("zelda.dsk", ENTRY_TYPE_PLAIN), 0);
    EXPECT_EQ(collected().size(), 2u);

    // A member of an archive is named by the archive and the member.
    menu_cbs_state_t *cbs = menu_cbs_state_get();
    std::snprintf(cbs->archive_dir, sizeof(cbs->archive_dir), "%s", games.c_str());
    std::snprintf(cbs->archive_file, sizeof(cbs->archive_file), "%s", "pack.zip");
    file_browser_mode_set(6);
    EXPECT_EQ(entry_ok_file_load("cart.rom", "", ENTRY_TYPE_IN_ARCHIVE, 0, 0), 0);
    EXPECT_EQ(collected().back(), games + "/pack.zip#cart.rom");

    // Another subsystem starts over.
    ASSERT_EQ(open("subsystem_add", MSG_ID_KEY_SUBSYSTEM_ADD, ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN + 1),
              0);
    EXPECT_TRUE(collected().empty());
    EXPECT_EQ(content_state_get_ptr()->pending_subsystem_id, 1u);
    EXPECT_STREQ(content_state_get_ptr()->pending_subsystem_ident, "twocarts");

    // A subsystem the core does not have opens nothing.
    EXPECT_TRUE(menu_entries_append(entries(), nullptr, "subsystem_add", MSG_ID_KEY_SUBSYSTEM_ADD,
                                    ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN + 5, 0, 0));
    EXPECT_EQ(ok_at(entries()->size - 1), -1);
}

// Each subsystem's entry names the content it takes next: the one being filled its next slot, the
// others their first, however many contents the one being filled holds.
TEST_F(SubsystemBrowser, EachSubsystemNamesTheContentItTakesNext)
{
    auto next = [](unsigned k)
    {
        menu_entry_callbacks_t cbs{};
        cbs.label_msg_id = MSG_ID_KEY_SUBSYSTEM_ADD;
        unsigned type = ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN + k;
        char text[256] = "";
        if (menu_entry_bind_sublabel(&cbs, "", "subsystem_add", type, 0) == 0 && cbs.cb_sublabel)
            cbs.cb_sublabel(nullptr, type, 0, "", "", text, sizeof(text));
        return std::string(text);
    };
    ASSERT_EQ(open("subsystem_add", MSG_ID_KEY_SUBSYSTEM_ADD, ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN), 0);
    ASSERT_EQ(choose("zelda.rom", ENTRY_TYPE_PLAIN), 0);
    EXPECT_EQ(next(0), " Current Content: Disk");
    EXPECT_EQ(next(1), " Current Content: Cart");
}

TEST_F(SubsystemBrowser, TheSlotsEndAtTen)
{
    content_state_get_ptr()->pending_subsystem_init = true;
    for (unsigned i = 0; i < 10; i++)
        content_state_get_ptr()->pending_subsystem_roms[i] = strdup("/games/x.rom");
    content_state_get_ptr()->pending_subsystem_rom_num = 10;
    file_browser_mode_set(6);
    EXPECT_EQ(entry_ok_file_load("y.rom", "", ENTRY_TYPE_IN_ARCHIVE, 0, 0), -1);
    EXPECT_EQ(content_state_get_ptr()->pending_subsystem_rom_num, 10u);
    file_browser_mode_set(0);
}
} // namespace
