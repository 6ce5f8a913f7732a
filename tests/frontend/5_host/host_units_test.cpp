// Units of the core host: control switch, on-screen messages, paths, frame limiting, memory
// maps, core options, rewind patches, command line helpers and the environment's records.
#include <gtest/gtest.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <lists/string_list.h>
#include <log/log.h>
#include <queues/message_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/cli_overrides.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "3_core/hw_context.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_state.h"
#include "5_host/commands/command.h"
#include "5_host/commands/config_commands.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/recording.h"
#include "5_host/runloop/cli.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "5_host/session/core_session.h"
#include "5_host/session/environment.h"
#include "5_host/state/rewind.h"
#include "5_host/state/runahead.h"
#include "5_host/state/task_save.h"

namespace
{

// Log text gathered across calls of capture_query_log. The log hook receives the text alone, so
// the buffer has to live outside the test that reads it.
std::string query_log;
void capture_query_log(const char *text)
{
    // Appends rather than assigns, because the refusal and the loader's reason may arrive as
    // separate pieces and the test searches them as one text.
    query_log += text;
}

// Drives the failing query end to end: a real library is opened, its system information is missed,
// and the outcome is checked in the return value, the on-screen queue and the captured log.
TEST(CoreQuery, LibraryWithoutSystemInfoIsRefusedOnScreenWithTheLoaderTextInTheLog)
{
    // The C math library loads without trouble but exports none of the vexa_ functions, so the
    // failure comes from the symbol lookup and not from a file that cannot be opened. The path
    // belongs to x86-64 systems with multiarch folders; elsewhere the test skips.
    const char *not_a_core = "/lib/x86_64-linux-gnu/libm.so.6";
    if (access(not_a_core, R_OK) != 0)
        GTEST_SKIP() << "no " << not_a_core;
    query_log.clear();
    verbosity_enable();
    log_set_debugger_output(capture_query_log);
    vexa_system_info info;
    std::memset(&info, 0, sizeof(info));
    bool no_game = true;
    // The queue has to exist before the query, because the refusal is counted from it below.
    osd_msg_queue_init();
    bool found = core_get_system_info_from_path(not_a_core, &info, &no_game);
    // The hook comes off before the first check, so nothing logged later ends up in query_log and
    // a failing assertion cannot leave the hook installed.
    log_set_debugger_output(nullptr);
    EXPECT_FALSE(found);
    // The refusal is also shown, not only logged.
    ASSERT_EQ(osd_msg_waiting_count(), 1u);
    // The leading message of the queue sits at index 1, the root of its heap. Later tests read
    // elems[1] for the same reason.
    EXPECT_STREQ(osd_msg_queue_get()->elems[1]->msg, "Failed to open vantric core");
    osd_msg_queue_deinit();
    EXPECT_NE(query_log.find("Failed to open vantric core: \""), std::string::npos) << query_log;
    // The loader's reason survives the library being closed again.
    size_t at = query_log.find("Error(s): ");
    ASSERT_NE(at, std::string::npos) << query_log;
    // The C library prints "(null)" for a missing string argument, so finding it after "Error(s):
    // " would mean that the loader's text was lost. Both searches start at that label, which keeps
    // an earlier mention of the symbol from passing the check.
    EXPECT_EQ(query_log.find("(null)", at), std::string::npos) << query_log;
    EXPECT_NE(query_log.find("vexa_get_system_info", at), std::string::npos) << query_log;
}

// The control switch takes its argument as an untyped pointer, so a setter called with null has
// nothing to read and has to answer false before touching the state. The getter for a pointer
// follows the same rule, as it has nowhere to write.
TEST(StateCtl, SettersWithoutArgumentFailAndChangeNothing)
{
    // The frontend state is one object for the whole process. What a test sets in it stays for the
    // tests after it, hence the resets at the end of many tests here.
    frontend_state_t *st = frontend_state_get_ptr();
    st->paused = false;
    st->idle = false;
    // 7 serves as a marker: if the null call wrote anything, the scale would no longer read 7.
    st->pending_windowed_scale = 7;
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_SET_PAUSED, nullptr));
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_SET_IDLE, nullptr));
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_SET_WINDOWED_SCALE, nullptr));
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_GET_PERFCNT_PTR, nullptr));
    EXPECT_FALSE(st->paused);
    EXPECT_EQ(st->pending_windowed_scale, 7u);
    bool yes = true;
    // With a valid pointer the setter reads a bool through it. The query that follows needs no
    // argument, since its answer is the return value itself.
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_SET_PAUSED, &yes));
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_IS_PAUSED, nullptr));
    // Numbers without a case of their own, such as 45 here, fall through to false, and so does
    // STATE_CTL_NONE.
    EXPECT_FALSE(frontend_state_ctl((frontend_state_ctl_id)45, nullptr));
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_NONE, nullptr));
    st->paused = false;
}

// The folder is left out of the comparison but letter case counts: "/cores/test.so" and
// "/elsewhere/test.so" both reduce to "test.so" and match, while "Test.so" does not.
TEST(StateCtl, CoreLoadedComparesBaseNames)
{
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(st->path_core, sizeof(st->path_core), "/cores/test.so");
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_IS_CORE_LOADED, (void *)"/elsewhere/test.so"));
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_IS_CORE_LOADED, (void *)"/elsewhere/Test.so"));
    // With no core loaded, both names are empty and would compare equal; the answer still has to
    // be false, or "no core" would pass for a loaded one.
    st->path_core[0] = '\0';
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_IS_CORE_LOADED, (void *)""));
}

TEST(StateCtl, CoreOptionCyclingWraps)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    // Each variable holds its label, a semicolon and the values separated by bars. The pair of
    // null pointers ends the array, which carries no length.
    const vexa_variable vars[] = {{"res", "Resolution; 320x240|640x480|1280x960"},
                                  {nullptr, nullptr}};
    core_option_manager_t *opts = core_option_manager_new_vars("", "", vars);
    ASSERT_NE(opts, nullptr);
    chs->core_options = opts;
    size_t idx = 0;
    // Three values have indexes 0 to 2 and the option starts at 0, so stepping back wraps to 2 and
    // the next step forward wraps from 2 to 0.
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_CORE_OPTION_PREV, &idx));
    EXPECT_EQ(opts->options[0].index, 2u);
    // Cycling also raises the updated flag, the one a core polls through GET_VARIABLE_UPDATE to
    // learn that it should read its options again.
    EXPECT_TRUE(opts->updated);
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_CORE_OPTION_NEXT, &idx));
    EXPECT_EQ(opts->options[0].index, 0u);
    // Index 5 lies past the single option. The call still answers true and changes no option, so a
    // true result does not prove that a value moved.
    idx = 5;
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_CORE_OPTION_NEXT, &idx));
    EXPECT_EQ(opts->options[0].index, 0u);
    unsigned count = 0;
    EXPECT_TRUE(frontend_state_ctl(STATE_CTL_CORE_OPTIONS_COUNT, &count));
    EXPECT_EQ(count, 1u);
    // The test owns the manager it placed in the host state. The pointer is cleared right after
    // the free, since the next call goes through it; with no manager the cycling answers false.
    core_option_manager_free(opts);
    chs->core_options = nullptr;
    EXPECT_FALSE(frontend_state_ctl(STATE_CTL_CORE_OPTION_NEXT, &idx));
}

// Gives each message test a fresh queue.
class Osd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        osd_msg_queue_init();
    }
    void TearDown() override
    {
        // The widget hook and its flag are cleared here and not in the test body, so they go away
        // even when an assertion leaves the test early. Otherwise later messages would still go to
        // widget_push.
        osd_msg_set_widgets_push(nullptr);
        frontend_state_get_ptr()->widgets_active = false;
        osd_msg_queue_deinit();
    }
};

TEST_F(Osd, NinthMessageIsDroppedAndHighestPriorityLeads)
{
    // Priorities run 1, 2, 3, 1, 2, 3, 1, 2, 3. The queue holds eight, so the ninth push is
    // dropped even though its priority of 3 equals the highest waiting.
    for (unsigned i = 0; i < 9; i++)
        osd_msg_push("m", 1 + (i % 3), 60, false, nullptr, 0, 0);
    EXPECT_EQ(osd_msg_waiting_count(), 8u);
    EXPECT_EQ(osd_msg_queue_get()->elems[1]->prio, 3u);
    // The flush argument empties the queue before the push, so the count falls from 8 to 1 even
    // though the message has the lowest priority used here.
    osd_msg_push("flushed", 1, 60, true, nullptr, 0, 0);
    EXPECT_EQ(osd_msg_waiting_count(), 1u);
    EXPECT_STREQ(osd_msg_queue_get()->elems[1]->msg, "flushed");
    // A null text is queued as an entry whose msg is null, so code that takes messages out has to
    // expect a null msg.
    osd_msg_push(nullptr, 1, 60, true, nullptr, 0, 0);
    EXPECT_EQ(osd_msg_queue_get()->elems[1]->msg, nullptr);
}

unsigned widget_ms;
// Stands in for the widgets' push function and keeps the duration, which shows both that the hook
// was called and in what unit.
void widget_push(const void *, const char *, unsigned ms, bool)
{
    widget_ms = ms;
}

TEST_F(Osd, WidgetsGetMillisecondsAndTheQueueStaysEmpty)
{
    osd_msg_set_widgets_push(widget_push);
    frontend_state_get_ptr()->widgets_active = true;
    // Durations are pushed in frames at 60 per second, while the widgets take milliseconds: 180 /
    // 60 = 3 s = 3000 ms. A message handed to the widgets must not be queued as well, or it would
    // be shown twice.
    osd_msg_push("x", 1, 180, false, nullptr, 0, 0);
    EXPECT_EQ(widget_ms, 3000u);
    EXPECT_EQ(osd_msg_waiting_count(), 0u);
}

// The base name keeps the folder and loses the last extension, so "game.tar.gz" becomes
// "game.tar". For a file inside an archive, the part after '#' replaces the archive's name in the
// archive's folder. A bare name gets "./" in front, so the result has a folder part in each of
// these cases.
TEST(Paths, ContentBaseNames)
{
    struct
    {
        const char *content;
        const char *base;
    } cases[] = {
        {"/roms/game.bin", "/roms/game"},
        {"/roms/pack.zip#game.bin", "/roms/game"},
        // No extension in a dotted folder: the folder name stays whole.
        {"/roms/v1.2/game", "/roms/v1.2/game"},
        {"/roms/v1.2/game.tar.gz", "/roms/v1.2/game.tar"},
        {"game", "./game"},
    };
    for (auto &c : cases)
    {
        path_set_content_names(c.content);
        EXPECT_STREQ(path_get(PATH_BASENAME), c.base) << c.content;
    }
}

TEST(Paths, GetAndSet)
{
    // 5000 characters do not fit the 4096-byte path buffer; 4095 remain, with the last byte for
    // the terminator. The setter still answers true, so a caller is not told that the path was
    // cut.
    std::string longtext(5000, 'a');
    EXPECT_TRUE(path_set(PATH_CONTENT, longtext.c_str()));
    EXPECT_EQ(std::strlen(path_get(PATH_CONTENT)), 4095u);
    EXPECT_FALSE(path_set(PATH_CONTENT, nullptr));
    // An empty path reads back as null, not as an empty string, so callers test the pointer to
    // learn whether a path is set.
    path_set(PATH_CONFIG, "");
    EXPECT_EQ(path_get(PATH_CONFIG), nullptr);
    EXPECT_EQ(path_get(PATH_NAMES), nullptr);
    // Clears the long path, which would otherwise remain the content path for the tests that
    // follow.
    path_set(PATH_CONTENT, "");
}

// A fake core's subsystem load: what it was handed.
static unsigned fake_special_type;
static size_t fake_special_count;
static std::vector<std::string> fake_special_seen;
// Turns each game record into one string, "path:size:data" or "path:size:nodata". The strings are
// copies, so the checks after the load do not depend on how long the records and their buffers
// live.
static bool fake_load_game_special(unsigned type, const vexa_game_info *info, size_t num)
{
    fake_special_type = type;
    fake_special_count = num;
    fake_special_seen.clear();
    for (size_t i = 0; i < num; i++)
        fake_special_seen.push_back(std::string(info[i].path ? info[i].path : "-") + ":" +
                                    std::to_string(info[i].size) + ":" +
                                    (info[i].data ? "data" : "nodata"));
    return true;
}

// Multi-content: the state name joins the file names, each slot's memory gets its own save
// file, and the core gets one game record per slot (read unless the slot wants only a path).
TEST(Paths, SubsystemContentLoadsEverySlot)
{
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qv_subsys_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string a = dir + "/a.sfc", b = dir + "/b.gb";
    // Creates an empty file; the first slot takes only a path, so its contents do not matter, just
    // that it exists.
    std::fclose(std::fopen(a.c_str(), "wb"));
    FILE *f = std::fopen(b.c_str(), "wb");
    // Five bytes, which come back as the size 5 in the second slot's record.
    std::fputs("12345", f);
    std::fclose(f);

    static const vexa_subsystem_memory_info mem_a[] = {{"sav", 0x101}};
    // The first slot asks for the path alone, is required and has one save memory; the second
    // wants its data, may be left out and has no memory. The arrays are static because the system
    // record and the subsystem entry refer to them by pointer.
    static const vexa_subsystem_rom_info roms[] = {{"Base", "sfc", true, false, true, mem_a, 1},
                                                   {"Slot", "gb", false, false, false, nullptr, 0}};
    static vexa_subsystem_info subsystems[] = {{"Two Games", "two", roms, 2, 7}};
    frontend_state_t *st = frontend_state_get_ptr();
    core_system_t *sys = core_system_get();
    sys->subsystems = subsystems;
    sys->num_subsystems = 1;
    // A core that reads files through the frontend's file system gets their own paths.
    sys->supports_vfs = true;
    st->core.vexa_load_game_special = fake_load_game_special;
    // The subsystem is chosen by its short ident "two", not by the title "Two Games". The ident
    // and both folders have to be in place before the names are built from them.
    std::snprintf(st->path_subsystem, sizeof(st->path_subsystem), "two");
    std::snprintf(st->dir_current_savestate, sizeof(st->dir_current_savestate), "%s", dir.c_str());
    std::snprintf(st->dir_current_savefile, sizeof(st->dir_current_savefile), "%s", dir.c_str());

    // The array points into the strings a and b, which therefore have to stay unchanged while it
    // is in use.
    char *paths[] = {a.data(), b.data()};
    path_set_subsystem_names(paths, 2);
    // The state name is built from the file names without their extensions, joined by " + ":
    // "a.sfc" and "b.gb" give "a + b.state" in the savestate folder.
    EXPECT_EQ(std::string(st->globals.name_savestate), dir + "/a + b.state");
    save_file_list_fill(st);
    ASSERT_GE(save_file_list_size(), 1u);
    // A save file takes its slot's content name and the memory's extension, here "a" and "sav",
    // and carries the memory's type 0x101 so that the core can be asked for the right block.
    EXPECT_EQ(std::string(save_file_list_get(0)->path), dir + "/a.sav");
    EXPECT_EQ(save_file_list_get(0)->type, 0x101u);

    ASSERT_TRUE(content_init());
    // 7 is the id from the subsystem entry, the number by which the core knows which combination
    // it is loading.
    EXPECT_EQ(fake_special_type, 7u);
    ASSERT_EQ(fake_special_count, 2u);
    // The first slot gets no data and size 0 because it asked for the path alone; the second one
    // was read, so its five bytes are there.
    EXPECT_EQ(fake_special_seen[0], a + ":0:nodata");
    EXPECT_EQ(fake_special_seen[1], b + ":5:data");

    // A required slot left blank, a count that does not match and an unknown ident fail the load.
    std::string blank;
    // The second slot is filled and the count is right, so nothing but the blank required slot can
    // make this load fail.
    char *skip_required[] = {blank.data(), b.data()};
    path_set_subsystem_names(skip_required, 2);
    EXPECT_FALSE(content_init());
    char *one[] = {a.data()};
    path_set_subsystem_names(one, 1);
    EXPECT_FALSE(content_init());
    std::snprintf(st->path_subsystem, sizeof(st->path_subsystem), "three");
    path_set_subsystem_names(paths, 2);
    EXPECT_FALSE(content_init());

    // The content and both lists are released first, then the pointers to the local tables and the
    // fake loader are taken out of the shared records, so a later load does not go through them.
    content_deinit();
    save_file_list_free();
    path_subsystem_fullpaths_free();
    sys->subsystems = nullptr;
    sys->num_subsystems = 0;
    sys->supports_vfs = false;
    st->core.vexa_load_game_special = nullptr;
    st->path_subsystem[0] = st->dir_current_savestate[0] = st->dir_current_savefile[0] = '\0';
    st->path_content[0] = st->path_basename[0] = '\0';
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Checks the path builder kind by kind against settings with short, recognisable folders: /a for
// assets, /t for thumbnails and /j for joypad profiles.
TEST(Paths, ApplicationPaths)
{
    settings_t *settings = host_settings();
    // A full copy of the settings, assigned back at the end, so that not every changed field has
    // to be undone by hand.
    std::unique_ptr<settings_t> saved(new settings_t(*settings));
    std::snprintf(settings->paths.assets_directory, sizeof(settings->paths.assets_directory), "/a");
    std::snprintf(settings->paths.thumbnails_directory,
                  sizeof(settings->paths.thumbnails_directory), "/t");
    std::snprintf(settings->paths.joypad_autoconfig_dir,
                  sizeof(settings->paths.joypad_autoconfig_dir), "/j");
    std::snprintf(settings->arrays.input_joypad_driver,
                  sizeof(settings->arrays.input_joypad_driver), "udev");
    // An empty wallpaper and font setting make the builder work out its own defaults; a font
    // chosen by the user would take precedence, as the last check shows.
    settings->paths.menu_wallpaper[0] = settings->paths.vev_font[0] = '\0';
    settings->uints.vev_theme = 5;
    uint32_t saved_language = *msg_language_get_ptr();
    *msg_language_get_ptr() = VEXA_LANGUAGE_ENGLISH;

    // Some kinds depend on more than their number. Kind 16 gives the theme's sounds for "vev" but
    // /a/sounds for "bitgui", and kind 14 stays in the monochrome folder although the theme
    // setting selects "systematic".
    struct
    {
        unsigned kind;
        const char *menu;
        const char *want;
    } cases[] = {
        {1, "vev", "/j/udev"},
        {3, "vev", "/a/pkg"},
        {7, "vev", "/a/ziva/font.ttf"},
        {9, "vev", "/a/vev/systematic"},
        {10, "vev", "/a/vev/systematic/png/bg.png"},
        {11, "vev", "/a/vev/systematic/png/"},
        {12, "vev", "/a/vev/systematic/font.ttf"},
        {14, "vev", "/a/vev/monochrome/png/"},
        {15, "vev", "/a/bitgui/font"},
        {16, "vev", "/a/vev/systematic/sounds"},
        {16, "bitgui", "/a/sounds"},
        {17, "ziva", "/a/vev/monochrome/png/"},
        {17, "bitgui", ""},
        {18, "vev", "/t/cheevos/badges/"},
        {19, "vev", "/t/discord/avatars/"},
        {4, "vev", "untouched"},
        {20, "vev", "untouched"},
    };
    for (auto &c : cases)
    {
        std::snprintf(settings->arrays.menu_driver, sizeof(settings->arrays.menu_driver), "%s",
                      c.menu);
        // The preset text separates two outcomes: kinds 4 and 20 leave the buffer as it was, while
        // kind 17 under "bitgui" writes an empty string.
        char out[256] = "untouched";
        fill_pathname_app_special(out, sizeof(out), c.kind);
        EXPECT_STREQ(out, c.want) << "kind " << c.kind << " " << c.menu;
    }

    // The user's script picks the fallback font; a chosen font wins.
    *msg_language_get_ptr() = VEXA_LANGUAGE_KOREAN;
    char out[256];
    // Kind 12 gave the theme's own font for English. The order of choice is the user's font, then
    // the language's fallback font, then the theme's font.
    fill_pathname_app_special(out, sizeof(out), 12);
    EXPECT_STREQ(out, "/a/pkg/korean-fallback-font.ttf");
    std::snprintf(settings->paths.vev_font, sizeof(settings->paths.vev_font), "/f.ttf");
    fill_pathname_app_special(out, sizeof(out), 12);
    EXPECT_STREQ(out, "/f.ttf");

    *msg_language_get_ptr() = saved_language;
    *settings = *saved;
}

// A data folder whose assets folder holds no file takes the assets laid beside the program (in its
// folder, or beside its bin/ folder as the build lays them); a folder the user chose, or one that
// holds a file, stays. Without assets anywhere, the notice of missing assets names the folder.
TEST(Paths, AssetsBesideTheProgramStandInForAnEmptyDataFolder)
{
    const char *home = std::getenv("QV_TEST_HOME");
    // The tree goes under QV_TEST_HOME when that is set and not empty, otherwise under /tmp.
    const std::string root = std::string(home && *home ? home : "/tmp") + "/assets_beside";
    // Makes an empty file with its parent folders, or just a folder. An ASSERT inside a lambda
    // returns from the lambda alone, which must therefore return void; the test itself goes on
    // after such a failure.
    auto mk = [&](const std::string &rel, bool file)
    {
        const std::string path = root + "/" + rel;
        const std::string cmd = file
                                    ? "mkdir -p \"$(dirname '" + path + "')\" && : > '" + path + "'"
                                    : "mkdir -p '" + path + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
    // Removes what an interrupted run may have left, because a stray file in data/assets would
    // make that folder count as filled.
    ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    mk("data/assets", false);             // made at the first start, left empty
    mk("full/assets/pkg/font.ttf", true); // a data folder that holds assets
    mk("mine", false);                    // a folder the user chose, empty
    mk("release/bin", false);             // the build: bin/ and assets/ side by side
    mk("release/assets/vev/monochrome/png/a.png", true);
    mk("flat/assets/a.png", true);     // a program with assets/ in its own folder
    mk("both/bin/assets/a.png", true); // both: the program's own folder first
    mk("both/assets/b.png", true);
    mk("bare/bin", false); // a program without assets
    // A folder inside assets/ is not enough: without a file somewhere below it, the folder counts
    // as having no assets.
    mk("bare/assets/empty", false);
    const std::string data = root + "/data/assets/";

    // A row with an empty want expects false and an untouched output. A replacement needs three
    // things: the setting names the default folder (or is empty), that folder holds no file, and
    // the program has assets beside it.
    struct
    {
        std::string configured, data_default, program;
        std::string want; // empty: the setting stays
    } cases[] = {
        {data, data, root + "/release/bin/", root + "/release/assets/"},
        {root + "/data/assets", data, root + "/release/bin",
         root + "/release/assets/"},                                   // other spelling
        {"", data, root + "/release/bin/", root + "/release/assets/"}, // "default"
        {data, data, root + "/flat/", root + "/flat/assets/"},
        {data, data, root + "/both/bin/", root + "/both/bin/assets/"},
        {data, data, root + "/bare/bin/", ""},
        {data, data, "", ""},
        {root + "/full/assets/", root + "/full/assets/", root + "/release/bin/", ""},
        {root + "/mine/", data, root + "/release/bin/", ""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.configured + " | " + c.program);
        // The preset shows that the function leaves its output alone when it answers false, so a
        // caller may pass in the current setting.
        std::string out = "untouched";
        EXPECT_EQ(app_assets_dir_beside_program(out, c.configured.c_str(), c.data_default.c_str(),
                                                c.program.c_str()),
                  !c.want.empty());
        EXPECT_EQ(out, c.want.empty() ? "untouched" : c.want);
    }

    // The start-up step on the settings: the program's folder in the build is bin/, beside the
    // build's own assets.
    settings_t *settings = host_settings();
    std::unique_ptr<settings_t> saved(new settings_t(*settings));
    config_platform_t *platform = config_platform_get();
    // Kept as a string copy, because the buffer it comes from is overwritten by the next
    // statement.
    const std::string saved_default = platform->dirs[CONFIG_DEFAULT_DIR_ASSETS];
    std::snprintf(platform->dirs[CONFIG_DEFAULT_DIR_ASSETS], sizeof(platform->dirs[0]), "%s",
                  data.c_str());
    std::snprintf(settings->paths.assets_directory, sizeof(settings->paths.assets_directory), "%s",
                  data.c_str());
    // Cuts the last component off the assets folder to get the folder above it: "/x/assets" gives
    // "/x". The program is then said to be in "/x/bin/", so the search beside bin/ leads back to
    // "/x/assets".
    const std::string build =
        std::string(QV_ASSETS_DIR).substr(0, std::string(QV_ASSETS_DIR).rfind('/'));
    host_config_assets_resolve((build + "/bin/").c_str());
    // The resolved setting ends in a slash, which the configured constant lacks; code comparing
    // the two has to allow for that.
    EXPECT_EQ(std::string(settings->paths.assets_directory), std::string(QV_ASSETS_DIR) + "/");

    // Neither: the setting stays, and the notice says where the assets go.
    std::snprintf(settings->paths.assets_directory, sizeof(settings->paths.assets_directory), "%s",
                  data.c_str());
    host_config_assets_resolve((root + "/bare/bin/").c_str());
    EXPECT_EQ(std::string(settings->paths.assets_directory), data);
    const std::string notice = msg_missing_assets(settings->paths.assets_directory);
    EXPECT_NE(notice.find("\"" + data + "\""), std::string::npos) << notice;
    // A percent sign left in the text would mean that the placeholder for the folder was never
    // filled in.
    EXPECT_EQ(notice.find('%'), std::string::npos) << notice;
    // With no folder to name, the notice falls back to the plain text of the message table.
    EXPECT_EQ(msg_missing_assets(""), msg_text_get(MSG_ID_WARNING_MISSING_ASSETS_USE_THE));

    std::snprintf(platform->dirs[CONFIG_DEFAULT_DIR_ASSETS], sizeof(platform->dirs[0]), "%s",
                  saved_default.c_str());
    *settings = *saved;
    std::system(("rm -rf '" + root + "'").c_str());
}

// On a start without `make run`, the data folder's empty shader folder (the one "Load Shader
// Preset" opens) takes the presets that ship beside the program, folders and contents alike; a
// shader folder that holds a file, or another one the user chose, is left as it is.
TEST(Paths, ShippedShaderPresetsSeedAnEmptyDataShaderFolder)
{
    const char *home = std::getenv("QV_TEST_HOME");
    const std::string root = std::string(home && *home ? home : "/tmp") + "/shaders_seed";
    // Writes a small file along with its parent folders. The stream is a temporary, so it is
    // flushed and closed at the end of the statement, before the code under test looks at the
    // file.
    auto put = [&](const std::string &rel, const std::string &text)
    {
        const std::string path = root + "/" + rel;
        ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
        std::ofstream(path) << text;
    };
    // Reads a whole file. A missing file gives an empty string, so comparing with expected text
    // checks that the file exists as well.
    auto slurp = [&](const std::string &rel)
    {
        std::ifstream in(root + "/" + rel);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    put("release/assets/shaders/scanlines.glslp", "shaders = 1\n");
    put("release/assets/shaders/shaders/scanlines.glsl", "void main() {}\n");
    // A placeholder file, needed just so that the program's bin folder exists.
    put("release/bin/.keep", "");
    put("mine/own.glslp", "shaders = 2\n");
    const std::string data = root + "/data/shaders/";
    const std::string program = root + "/release/bin/";

    // The result is the number of files copied: one preset at the top and one shader in the
    // subfolder, which keeps its place below the target.
    EXPECT_EQ(
        app_seed_beside_program(data.c_str(), data.c_str(), program.c_str(), "assets/shaders"), 2u);
    EXPECT_EQ(slurp("data/shaders/scanlines.glslp"), "shaders = 1\n");
    EXPECT_EQ(slurp("data/shaders/shaders/scanlines.glsl"), "void main() {}\n");
    // Now it holds files: they are the user's.
    put("data/shaders/scanlines.glslp", "edited\n");
    // An empty setting stands for the default folder. That folder now holds files, so nothing is
    // copied and the edited preset survives; without this rule each start would undo the user's
    // changes.
    EXPECT_EQ(app_seed_beside_program("", data.c_str(), program.c_str(), "assets/shaders"), 0u);
    EXPECT_EQ(slurp("data/shaders/scanlines.glslp"), "edited\n");
    // Another folder chosen, or nothing beside the program: nothing is copied.
    const std::string fresh = root + "/fresh/shaders";
    // The setting names a folder other than the default, so the default is left alone. In the next
    // call the folder is the right one, but there is no assets/shaders beside the program.
    EXPECT_EQ(app_seed_beside_program((root + "/mine").c_str(), fresh.c_str(), program.c_str(),
                                      "assets/shaders"),
              0u);
    EXPECT_EQ(
        app_seed_beside_program("", fresh.c_str(), (root + "/mine/").c_str(), "assets/shaders"),
        0u);

    // The start-up step seeds the platform's default shader folder when the setting names it.
    settings_t *settings = host_settings();
    std::unique_ptr<settings_t> saved(new settings_t(*settings));
    config_platform_t *platform = config_platform_get();
    // Saved as a string before the platform's buffer is overwritten, and written back below.
    const std::string saved_default = platform->dirs[CONFIG_DEFAULT_DIR_SHADER];
    std::snprintf(platform->dirs[CONFIG_DEFAULT_DIR_SHADER], sizeof(platform->dirs[0]), "%s",
                  fresh.c_str());
    std::snprintf(settings->paths.video_shader_dir, sizeof(settings->paths.video_shader_dir), "%s",
                  fresh.c_str());
    // The fresh folder was left unseeded by the two calls above, so a preset found there now can
    // come only from this step.
    host_config_shaders_seed(program.c_str());
    EXPECT_EQ(slurp("fresh/shaders/scanlines.glslp"), "shaders = 1\n");
    std::snprintf(platform->dirs[CONFIG_DEFAULT_DIR_SHADER], sizeof(platform->dirs[0]), "%s",
                  saved_default.c_str());
    *settings = *saved;
    std::system(("rm -rf '" + root + "'").c_str());
}

// Every text of a language's table draws from the font the menus take for that language (the vev
// font path; zuviv and ziva take the same package font): no letter of it is missing from the font.
TEST(Paths, MenuFontOfEachLanguageHoldsItsLetters)
{
    settings_t *settings = host_settings();
    std::unique_ptr<settings_t> saved(new settings_t(*settings));
    std::snprintf(settings->paths.assets_directory, sizeof(settings->paths.assets_directory), "%s",
                  QV_ASSETS_DIR);
    // A font chosen by the user would be returned for every language and hide the choice that is
    // being checked.
    settings->paths.vev_font[0] = '\0';
    settings->uints.vev_theme = 0;
    uint32_t saved_language = *msg_language_get_ptr();
    const uint32_t languages[] = {VEXA_LANGUAGE_JAPANESE,
                                  VEXA_LANGUAGE_KOREAN,
                                  VEXA_LANGUAGE_CHINESE_SIMPLIFIED,
                                  VEXA_LANGUAGE_CHINESE_TRADITIONAL,
                                  VEXA_LANGUAGE_ARABIC,
                                  VEXA_LANGUAGE_RUSSIAN,
                                  VEXA_LANGUAGE_GREEK,
                                  VEXA_LANGUAGE_HEBREW,
                                  VEXA_LANGUAGE_PERSIAN,
                                  VEXA_LANGUAGE_VIETNAMESE};
    for (uint32_t language : languages)
    {
        *msg_language_get_ptr() = language;
        char path[4096];
        // Kind 12 is the font path. It depends on the current language, so the language has to be
        // switched before this call.
        fill_pathname_app_special(path, sizeof(path), 12);
        SCOPED_TRACE("language " + std::to_string(language) + " font " + path);
        std::FILE *f = std::fopen(path, "rb");
        if (!f)
            GTEST_SKIP() << "the assets lack " << path << " (its font package is not installed)";
        std::vector<unsigned char> data;
        for (int c; (c = std::fgetc(f)) != EOF;)
            data.push_back((unsigned char)c);
        std::fclose(f);
        stbtt_fontinfo font;
        // stb_truetype does not copy the file but keeps a pointer to the bytes, so data has to
        // outlive font and must not grow after this call.
        ASSERT_TRUE(
            stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)));
        std::string missing;
        size_t texts = 0;
        // Message numbers have gaps, so the loop runs over a wide range and skips what has no
        // text. It also stops once about 200 characters of missing letters have gathered, which
        // keeps the failure message readable.
        for (uint32_t id = 0; id < 8000 && missing.size() < 200; id++)
        {
            const char *text = msg_text_lang(language, id);
            const char *english = msg_text_lang(VEXA_LANGUAGE_ENGLISH, id);
            // A text equal to the English one is no translation; it is passed over so that it does
            // not count towards the number of texts seen.
            if (!text || !*text || (english && std::strcmp(text, english) == 0))
                continue;
            texts++;
            for (const unsigned char *p = (const unsigned char *)text; *p;)
            {
                uint32_t cp = *p;
                // Decodes UTF-8 by hand. The lead byte tells how many bytes follow, and 0x3F >>
                // extra keeps its payload bits. E3 81 82 has extra = 2 and starts as 3; adding six
                // bits twice gives 193, then 12354, which is U+3042.
                int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
                cp &= extra ? 0x3F >> extra : 0x7F;
                // Stops at the first byte that is not a continuation. The terminator is such a
                // byte, so a sequence cut short cannot lead the loop past the end of the text.
                for (p++; extra-- > 0 && (*p & 0xC0) == 0x80; p++)
                    cp = (cp << 6) | (*p & 0x3F);
                // Controls, spaces and the joiners and marks that shaping consumes draw nothing.
                if (cp <= 0x20 || cp == 0xA0 || (cp >= 0x200B && cp <= 0x200F) || cp == 0xFEFF)
                    continue;
                // Glyph 0 is the "not defined" glyph of a TrueType font, returned for characters
                // the font lacks.
                if (stbtt_FindGlyphIndex(&font, (int)cp) == 0)
                    missing += std::to_string(id) + ":U+" + std::to_string(cp) + " ";
            }
        }
        // Guards against passing for nothing: a language table that was empty or failed to load
        // would also report no missing letters.
        EXPECT_GT(texts, 100u);
        EXPECT_EQ(missing, "");
    }
    *msg_language_get_ptr() = saved_language;
    *settings = *saved;
}

// A copy of the last record given to the fake loader. The pointers in it still refer to the
// frontend's buffers, so they are read only while that content is loaded.
static vexa_game_info fake_loaded;
static bool fake_load_game(const vexa_game_info *info)
{
    // A null record is stored as an empty one, so values from an earlier load cannot be mistaken
    // for this one's.
    fake_loaded = info ? *info : vexa_game_info{};
    return true;
}

// A core's per-extension override decides whether the file is read for it; the extended
// information describes the loaded file.
TEST(Paths, ContentOverridesAndExtendedInformation)
{
    content_state_t *cst = content_state_get_ptr();
    char tmpl[] = "/tmp/qv_ovr_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // The extension is in mixed case on purpose: it has to match the override's "rom" and is
    // reported in lower case in the extended information.
    std::string game = dir + "/game.Rom";
    FILE *f = std::fopen(game.c_str(), "wb");
    std::fputs("abc", f);
    std::fclose(f);
    frontend_state_t *st = frontend_state_get_ptr();
    st->core.vexa_load_game = fake_load_game;
    cst->patch_blocked = true;
    core_system_get()->supports_vfs = true;
    std::snprintf(st->path_content, sizeof(st->path_content), "%s", game.c_str());

    // Both of the first two entries list "rom". The first asks for the path alone and the second
    // does not, so the null data below shows that the first match decides. The empty item between
    // the two bars is passed over, and a null extension list ends the array.
    vexa_system_content_info_override overrides[] = {
        {"zip||rom|ROM", true, false}, {"rom", false, true}, {nullptr, false, false}};
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_CONTENT_INFO_OVERRIDE, overrides));
    ASSERT_TRUE(content_init());
    EXPECT_EQ(fake_loaded.data, nullptr);
    EXPECT_STREQ(fake_loaded.path, game.c_str());
    // The request hands out a pointer to a record that the frontend owns; the test reads it and
    // does not free it.
    const vexa_game_info_ext *ext = nullptr;
    ASSERT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_GET_GAME_INFO_EXT, &ext));
    ASSERT_NE(ext, nullptr);
    EXPECT_STREQ(ext->dir, dir.c_str());
    EXPECT_STREQ(ext->name, "game");
    EXPECT_STREQ(ext->ext, "rom");
    EXPECT_TRUE(ext->persistent_data);

    // Without the override the file is read and handed over.
    content_file_override_free();
    ASSERT_TRUE(content_init());
    ASSERT_NE(fake_loaded.data, nullptr);
    EXPECT_EQ(fake_loaded.size, 3u);
    EXPECT_EQ(std::memcmp(fake_loaded.data, "abc", 3), 0);
    EXPECT_FALSE(content_file_override_set(nullptr));

    content_deinit();
    // Unloading the content also withdraws its extended information, so the request has to fail
    // instead of handing out a record of content that is gone.
    ext = nullptr;
    EXPECT_FALSE(core_environment_callback(VEXA_ENVIRONMENT_GET_GAME_INFO_EXT, &ext));
    st->core.vexa_load_game = nullptr;
    cst->patch_blocked = false;
    core_system_get()->supports_vfs = false;
    st->path_content[0] = '\0';
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Paths, MediaTypes)
{
    // Images are recognised by extension without regard to case and streams by their address
    // scheme. A video container such as .mkv is no known type here, and a null path is answered
    // rather than read.
    EXPECT_EQ(path_get_media_type("photo.PNG"), MEDIA_TYPE_IMAGE);
    EXPECT_EQ(path_get_media_type("rtmp://host/x"), MEDIA_TYPE_STREAM);
    EXPECT_EQ(path_get_media_type("movie.mkv"), MEDIA_TYPE_NONE);
    EXPECT_EQ(path_get_media_type(nullptr), MEDIA_TYPE_NONE);
}

// The shortest time per frame is one second divided by frame rate times ratio, rounded to
// microseconds: 1000000 / 60 gives 16667, and a ratio of 2 gives 8333. A ratio below 1 means no
// limit, stored as 0.
TEST(FrameLimit, FromRatioAndFramesPerSecond)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    st->av_info.timing.fps = 60.0;
    core_set_frame_limit(st, 1.0f);
    EXPECT_EQ(st->frame_limit_min_time, 16667);
    core_set_frame_limit(st, 2.0f);
    EXPECT_EQ(st->frame_limit_min_time, 8333);
    core_set_frame_limit(st, 0.5f);
    EXPECT_EQ(st->frame_limit_min_time, 0);
    // A core reporting no frame rate gets no limit instead of a division by zero.
    st->av_info.timing.fps = 0.0;
    core_set_frame_limit(st, 1.0f);
    EXPECT_EQ(st->frame_limit_min_time, 0);
    chs->core_runtime_usec = 5;
    // The play time counter adds a frame's length, which also needs a frame rate; with a rate of 0
    // it keeps its 5 microseconds.
    runloop_runtime_tick(st, 1.0f, 0);
    EXPECT_EQ(chs->core_runtime_usec, 5);
}

TEST(FrameLimit, LimiterSleepsWholeMillisecondsAndDoesNotCatchUp)
{
    frontend_state_t *st = frontend_state_get_ptr();
    unsigned ms = 0;
    st->frame_limit_min_time = 16667;
    st->frame_limit_last_time = 1000000;
    // The next frame is due at 1000000 + 16667 = 1016667. At 1005000 there are 11667 microseconds
    // left, of which 11 whole milliseconds are slept. The last time becomes the due time, not the
    // current one, so the rest lost by rounding does not add up.
    EXPECT_EQ(frame_limiter_step(st, 1005000, &ms), 1);
    EXPECT_EQ(ms, 11u);
    EXPECT_EQ(st->frame_limit_last_time, 1016667);
    st->frame_limit_last_time = 1000000;
    // The remaining 667 microseconds are less than one millisecond, so there is no sleep and the
    // count starts anew from the current time.
    EXPECT_EQ(frame_limiter_step(st, 1016000, &ms), 0);
    EXPECT_EQ(st->frame_limit_last_time, 1016000);
    st->frame_limit_last_time = 1000000;
    // This frame is 3333 microseconds late. Starting again from now, and not from the missed due
    // time, keeps the frames after it from being hurried to make up for the delay.
    EXPECT_EQ(frame_limiter_step(st, 1020000, &ms), 0);
    EXPECT_EQ(st->frame_limit_last_time, 1020000);
    st->frame_limit_min_time = 0;
}

// Analog-to-D-pad: the D-pad binds take the chosen stick's axes for one frame, then get theirs
// back.
TEST(FrameLimit, AnalogSticksDriveTheDpadForOneFrame)
{
    settings_t *settings = host_settings();
    // Bit 16 marks the negative direction in an axis bind: axis 1 is 0x00001 when pushed one way
    // and 0x10001 the other.
    const uint32_t neg = 0x10000;
    // Fills four neighbouring binds in the order X+, X-, Y+, Y-. For port 0 with axes 0 and 1,
    // binds 16 to 19 become 0, 0x10000, 1 and 0x10001.
    auto set_stick = [](unsigned port, unsigned first, uint32_t x, uint32_t y)
    {
        input_bind_t *b = input_binds_get(port);
        b[first].joyaxis = x;
        b[first + 1].joyaxis = x | 0x10000;
        b[first + 2].joyaxis = y;
        b[first + 3].joyaxis = y | 0x10000;
    };
    // The D-pad binds 4 to 7 get the recognisable values 104 to 107, so a bind that was replaced
    // or not put back shows up at once.
    for (unsigned port = 0; port < 3; port++)
        for (unsigned d = 4; d < 8; d++)
            input_binds_get(port)[d].joyaxis = 100 + d;
    set_stick(0, 16, 0, 1);
    set_stick(1, 20, 2, 3);
    input_binds_get(1)[21].joyaxis = 2; // right stick X+ and X- on the same axis: no substitution
    set_stick(2, 16, 4, 5);
    // Mode 1 takes the stick at binds 16 to 19, mode 2 the one at 20 to 23, and mode 0 leaves the
    // port alone.
    settings->uints.input_analog_dpad_mode[0] = 1;
    settings->uints.input_analog_dpad_mode[1] = 2;
    settings->uints.input_analog_dpad_mode[2] = 0;

    analog_dpad_saved saved;
    // The replaced axes are kept in the record passed in. Restoring needs that same record and the
    // same number of ports, so the two calls belong together around one frame.
    runloop_analog_dpad_apply(settings, 3, &saved);
    input_bind_t *p0 = input_binds_get(0);
    EXPECT_EQ(p0[4].joyaxis, 1 | neg); // up: Y-
    EXPECT_EQ(p0[5].joyaxis, 1u);      // down: Y+
    EXPECT_EQ(p0[6].joyaxis, 0 | neg); // left: X-
    EXPECT_EQ(p0[7].joyaxis, 0u);      // right: X+
    // Port 1 is unchanged because its stick has the same axis in both directions, port 2 because
    // its mode is 0.
    for (unsigned port = 1; port < 3; port++)
        for (unsigned d = 4; d < 8; d++)
            EXPECT_EQ(input_binds_get(port)[d].joyaxis, 100 + d) << port;

    runloop_analog_dpad_restore(settings, 3, &saved);
    for (unsigned d = 4; d < 8; d++)
        EXPECT_EQ(p0[d].joyaxis, 100 + d);
    for (unsigned port = 0; port < 3; port++)
        settings->uints.input_analog_dpad_mode[port] = 0;
    // Restoring covers the D-pad binds alone; the stick axes written by set_stick are undone by
    // going back to the default binds.
    input_config_reset_binds();
}

// A descriptor without a select mask gets one worked out from its start and length, and a length
// that is not a power of two is refused.
TEST(MemoryMaps, Normalisation)
{
    vexa_memory_descriptor one{};
    one.start = 0x8000;
    one.len = 0x8000;
    EXPECT_TRUE(mmap_preprocess_descriptors(&one, 1));
    // The block covers 0x8000 to 0xFFFF. The lower 15 address bits pick the byte inside it, so bit
    // 15, 0x8000, is what tells whether an address belongs to it.
    EXPECT_EQ(one.select, 0x8000u);

    vexa_memory_descriptor bad{};
    // 0x3000 has two bits set, so no single mask could describe the block; the call fails and
    // select stays 0.
    bad.len = 0x3000;
    EXPECT_FALSE(mmap_preprocess_descriptors(&bad, 1));
    EXPECT_EQ(bad.select, 0u);
}

TEST(CoreOptions, VariablesDefinitionsAndLabels)
{
    const vexa_variable vars[] = {{"res", "Resolution; 320x240|640x480"}, {nullptr, nullptr}};
    core_option_manager_t *opts = core_option_manager_new_vars("", "", vars);
    ASSERT_NE(opts, nullptr);
    EXPECT_STREQ(core_options_get_label(opts, 0), "Resolution");
    // With no stored value the first one listed is the default. An index past the last option
    // gives null rather than a read beyond the array.
    EXPECT_STREQ(core_options_get_value_text(opts, 0), "320x240");
    EXPECT_EQ(core_options_get_value_text(opts, 1), nullptr);
    core_option_manager_free(opts);

    // Without the semicolon the label cannot be told from the values, and the whole manager is
    // refused with null, so callers have to check the result.
    const vexa_variable broken[] = {{"a", "no separator"}, {nullptr, nullptr}};
    EXPECT_EQ(core_option_manager_new_vars("", "", broken), nullptr);

    // A value without a label of its own gets one if it is a common switch word, in any case:
    // "enabled" gives ON and "False" gives OFF. Other values are shown as they are, and a label
    // given by the core wins.
    EXPECT_STREQ(core_option_get_value_label("enabled", nullptr), "ON");
    EXPECT_STREQ(core_option_get_value_label("False", nullptr), "OFF");
    EXPECT_STREQ(core_option_get_value_label("-1", nullptr), "-1");
    EXPECT_STREQ(core_option_get_value_label("fast", "Quick"), "Quick");
}

TEST(CoreOptions, StoredValueAndIntlMerge)
{
    std::string path =
        std::string(std::getenv("QV_TEST_HOME") ? std::getenv("QV_TEST_HOME") : "/tmp") +
        "/opts.opt";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The stored "fast" should be taken for speed, whereas "FAST" for mode should not match the
    // listed "fast".
    std::fputs("speed = \"fast\"\nmode = \"FAST\"\n", f);
    std::fclose(f);

    // One element more than is used, all zero: the null key of the last one ends the list. The
    // translated list is built the same way.
    vexa_core_option_definition us[3] = {};
    us[0].key = "speed";
    us[0].desc = "Speed";
    us[0].values[0] = {"slow", nullptr};
    us[0].values[1] = {"fast", nullptr};
    us[0].default_value = "slow";
    us[1].key = "mode";
    us[1].desc = "Mode";
    us[1].values[0] = {"fast", nullptr};
    us[1].values[1] = {"exact", nullptr};
    us[1].default_value = "exact";
    vexa_core_option_definition local[2] = {};
    local[0].key = "speed";
    local[0].desc = "Vitesse";
    local[0].values[0] = {"slow", nullptr};
    local[0].values[1] = {"fast", "Rapide"};
    vexa_core_options_intl intl{us, local};
    // Merging starts from the English list and puts the translated description and labels over the
    // entries whose key matches. "mode" has no translation and keeps its English text.
    vexa_core_option_definition *merged = core_option_definitions_merge_intl(&intl);
    ASSERT_NE(merged, nullptr);
    core_option_manager_t *opts = core_option_manager_new(path.c_str(), "", merged);
    // The merged list came from malloc and belongs to the caller. It is freed before the options
    // are read, so the manager must have made its own copies of the texts.
    std::free(merged);
    ASSERT_NE(opts, nullptr);
    EXPECT_STREQ(core_options_get_label(opts, 0), "Vitesse");
    EXPECT_STREQ(core_options_get_value_text(opts, 0), "fast");
    // A stored value that differs only in case does not match.
    EXPECT_STREQ(core_options_get_value_text(opts, 1), "exact");
    // The translated label goes with the value at index 1, while the value itself stays "fast";
    // the core has to see its own words whatever the language.
    EXPECT_STREQ(opts->options[0].value_labels->elems[1].data, "Rapide");
    core_option_manager_free(opts);
}

TEST(Rewind, PatchFormat)
{
    // The states are 64 bytes long and the other 24 are spare room, for the comparison may look
    // past the end of a state.
    std::vector<uint8_t> a(64 + 24, 0), b(64 + 24, 0);
    a[64 + 6] = 0;
    b[64 + 6] = 1;
    std::vector<uint8_t> out(256);
    // The buffers differ only at byte 70, beyond the state. The patch has to ignore that and
    // consist of nothing but its 6-byte end mark.
    EXPECT_EQ(state_manager_raw_compress(a.data(), b.data(), 64, out.data()), 6u);
    b[6] = 0x12;
    // Patches work in units of two bytes. Byte 6 lies in unit 3, so the record says 1 unit changed
    // after 3 skipped, followed by the unit itself: 6 bytes, and 12 with the end mark.
    size_t n = state_manager_raw_compress(a.data(), b.data(), 64, out.data());
    EXPECT_EQ(n, 12u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);

    state_manager_t *m = state_manager_new(5, 1000);
    ASSERT_NE(m, nullptr);
    // A state of 5 bytes is rounded up to 6, because an odd length would leave half a unit at the
    // end.
    EXPECT_EQ(m->blocksize, 6u);
    EXPECT_EQ(m->maxcompsize, 32u);
    state_manager_destroy(m);
}

// Pushes states 0 to count - 1 of 100 bytes, each filled with its number.
void push_numbered_states(state_manager_t *m, int count)
{
    for (int i = 0; i < count; i++)
    {
        // Pushing takes two steps: the first call hands out the block to fill, the second commits
        // it. The block belongs to the manager, and a state that is not committed does not become
        // part of the history.
        uint8_t *block = state_manager_push_where(m);
        std::memset(block, i, 100);
        state_manager_push_do(m);
    }
}

TEST(Rewind, PushAndPopGiveStatesBackInReverse)
{
    state_manager_t *m = state_manager_new(100, 100000);
    ASSERT_NE(m, nullptr);
    push_numbered_states(m, 5);
    // The newest state comes back first, including the one pushed last. The first and last bytes
    // are both checked, so a patch applied to just part of the state would be noticed.
    for (int i = 4; i >= 0; i--)
    {
        const uint8_t *out = nullptr;
        ASSERT_TRUE(state_manager_pop(m, &out));
        EXPECT_EQ(out[0], i);
        EXPECT_EQ(out[99], i);
    }
    const uint8_t *out = nullptr;
    EXPECT_FALSE(state_manager_pop(m, &out));
    state_manager_destroy(m);
}

// A buffer that holds no patch of the state: a step back gives the newest state, never the one
// from when rewinding started; and rewinding refuses to start on it, saying so.
TEST(Rewind, BufferTooSmallForOneStateKeepsOnlyTheNewestAndIsRefused)
{
    // 64 bytes of buffer against states of 100 bytes: no patch fits, so the five pushes leave
    // nothing but the newest state.
    state_manager_t *m = state_manager_new(100, 64);
    ASSERT_NE(m, nullptr);
    push_numbered_states(m, 5);
    const uint8_t *out = nullptr;
    ASSERT_TRUE(state_manager_pop(m, &out));
    EXPECT_EQ(out[0], 4);
    EXPECT_FALSE(state_manager_pop(m, &out));
    state_manager_destroy(m);

    frontend_state_t *st = frontend_state_get_ptr();
    // Lambdas without captures convert to plain function pointers, which is what a core's entry
    // points are; together they act as a core with a state of 1000 bytes.
    st->core.vexa_serialize_size = [] { return (size_t)1000; };
    st->core.vexa_serialize = [](void *data, size_t size)
    {
        std::memset(data, 7, size);
        return true;
    };
    osd_msg_queue_init();
    // 512 bytes cannot hold a state of 1000, so no manager is created. Code that rewinds has to be
    // ready for a null manager.
    rewind_init(rewind_state_get_ptr(), 512);
    EXPECT_EQ(rewind_state_get_ptr()->manager, nullptr);
    ASSERT_EQ(osd_msg_waiting_count(), 1u);
    EXPECT_NE(std::strstr(osd_msg_queue_get()->elems[1]->msg, "too small"), nullptr);
    // The same record can be initialised again after a refusal; 100000 bytes are enough for this
    // core.
    rewind_init(rewind_state_get_ptr(), 100000);
    EXPECT_NE(rewind_state_get_ptr()->manager, nullptr);
    rewind_deinit(rewind_state_get_ptr());
    osd_msg_queue_deinit();
    st->core.vexa_serialize_size = nullptr;
    st->core.vexa_serialize = nullptr;
}

// The host names no video driver: which driver renders a context and which context a driver
// prefers are the video drivers' list's answers, which reach the core through the environment.
TEST(Environment, HardwareContextRequests)
{
    EXPECT_TRUE(hw_render_context_log_request(VEXA_HW_CONTEXT_OPENGLES3, 3));
    EXPECT_FALSE(hw_render_context_log_request(VEXA_HW_CONTEXT_OPENGL, 3));
    EXPECT_FALSE(hw_render_context_log_request(VEXA_HW_CONTEXT_DIRECT3D, 12));

    // With driver switching on, a driver that does not fit is accepted, as in the second row,
    // since it can still be changed. With it off, the driver has to match the kind of context and,
    // for Direct3D, the major version too: 11 fits d3d11 alone. "null" fits just a core that asks
    // for no context.
    struct
    {
        const char *driver;
        bool switching;
        unsigned type, major;
        bool matches;
    } matches[] = {
        {"d3d11", false, VEXA_HW_CONTEXT_OPENGLES3, 3, false},
        {"d3d11", true, VEXA_HW_CONTEXT_OPENGLES3, 3, true},
        {"d3d11", false, VEXA_HW_CONTEXT_DIRECT3D, 11, true},
        {"d3d12", false, VEXA_HW_CONTEXT_DIRECT3D, 11, false},
        {"d3d11", false, VEXA_HW_CONTEXT_DIRECT3D, 12, false},
        {"gl", false, VEXA_HW_CONTEXT_OPENGL_CORE, 3, true},
        {"gl", false, VEXA_HW_CONTEXT_VULKAN, 1, false},
        {"null", false, VEXA_HW_CONTEXT_OPENGL, 2, false},
        {nullptr, false, VEXA_HW_CONTEXT_OPENGL, 2, false},
        {"null", false, VEXA_HW_CONTEXT_NONE, 0, true},
    };
    for (const auto &c : matches)
        EXPECT_EQ(hw_render_context_matches_driver(c.driver, c.switching, c.type, c.major),
                  c.matches)
            << (c.driver ? c.driver : "(none)") << " " << c.type << "." << c.major;

    settings_t *s = host_settings();
    std::unique_ptr<settings_t> saved(new settings_t(*s));
    struct
    {
        const char *driver;
        bool switching;
        unsigned preferred;
        bool answered;
    } preferred[] = {
        {"gl", true, VEXA_HW_CONTEXT_OPENGL, true},
        {"d3d12", true, VEXA_HW_CONTEXT_DIRECT3D, true},
        {"d3d11", false, VEXA_HW_CONTEXT_DIRECT3D, false},
        {"null", true, VEXA_HW_CONTEXT_NONE, true},
    };
    for (const auto &c : preferred)
    {
        std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "%s", c.driver);
        s->bools.driver_switch_enable = c.switching;
        // Preset to a value that is no expected answer, so the check shows that the callback wrote
        // it.
        unsigned answer = 0xffu;
        // The result and the written value say different things. For d3d11 with switching off the
        // preferred context is still written, but the call returns false.
        EXPECT_EQ(core_environment_callback(VEXA_ENVIRONMENT_GET_PREFERRED_HW_RENDER, &answer),
                  c.answered)
            << c.driver;
        EXPECT_EQ(answer, c.preferred) << c.driver;
    }
    *s = *saved;
}

TEST(Environment, IgnoreFlagAnswersEverythingFalse)
{
    // While the flag is up, requests are refused before they do anything; the log pointer staying
    // null shows that nothing was written.
    core_env_get()->ignore_environment = true;
    vexa_log_callback cb{};
    EXPECT_FALSE(core_environment_callback(VEXA_ENVIRONMENT_GET_LOG_INTERFACE, &cb));
    EXPECT_EQ(cb.log, nullptr);
    core_env_get()->ignore_environment = false;
}

TEST(Environment, PixelFormatAndVfsVersions)
{
    // 3 is not one of the known pixel formats. A refused format must leave the one in force
    // untouched, because the frames are read according to it.
    unsigned fmt = 3;
    core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_RGB565;
    EXPECT_FALSE(core_environment_callback(VEXA_ENVIRONMENT_SET_PIXEL_FORMAT, &fmt));
    EXPECT_EQ(core_env_get()->pixel_format, (unsigned)VEXA_PIXEL_FORMAT_RGB565);
    // The version field works both ways: the core puts in the lowest version it needs and gets
    // back the one provided. Asking for 4 fails as only 3 is there; asking for 1 succeeds and the
    // field then reads 3.
    vexa_vfs_interface_info vfs{4, nullptr};
    EXPECT_FALSE(core_environment_callback(VEXA_ENVIRONMENT_GET_VFS_INTERFACE, &vfs));
    vfs.required_interface_version = 1;
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_GET_VFS_INTERFACE, &vfs));
    EXPECT_EQ(vfs.required_interface_version, 3u);
    EXPECT_NE(vfs.iface, nullptr);
}

TEST(Environment, InputDescriptorsKeepOnlyKnownPortsAndIds)
{
    // The fields are port, device, index, id and text, and the entry with a null text ends the
    // list. The entries with a port, button or axis id out of range must be dropped, since these
    // numbers index the table of texts.
    const vexa_input_descriptor desc[] = {
        {0, VEXA_DEVICE_JOYPAD, 0, 8, "Jump"},
        {16, VEXA_DEVICE_JOYPAD, 0, 0, "Port out of range"},
        {0, VEXA_DEVICE_JOYPAD, 0, 16, "Id out of range"},
        {1, VEXA_DEVICE_ANALOG, 1, 1, "Look Y"},
        {1, VEXA_DEVICE_ANALOG, 0, 2, "Not an axis"},
        {0, 0, 0, 0, nullptr},
    };
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_INPUT_DESCRIPTORS, (void *)desc));
    core_system_t *sys = core_system_get();
    EXPECT_STREQ(sys->input_desc_text[0][8], "Jump");
    // An analog axis fills two slots, one for each direction. They start at 16 + index * 4 + id *
    // 2, so index 1 and id 1 give 16 + 4 + 2 = 22, and 23 beside it.
    EXPECT_STREQ(sys->input_desc_text[1][22], "Look Y");
    EXPECT_STREQ(sys->input_desc_text[1][23], "Look Y");
    EXPECT_EQ(sys->input_desc_text[0][0], nullptr);
    EXPECT_EQ(sys->input_desc_text[1][16], nullptr);
    EXPECT_TRUE(frontend_state_get_ptr()->core.has_input_descriptors);
}

TEST(Environment, VariableQueriesWithoutAndWithOptions)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    // No value is no success: without options, for an unknown key, or with no record at all.
    vexa_variable var{"unknown", "stale"};
    EXPECT_FALSE(core_environment_callback(VEXA_ENVIRONMENT_GET_VARIABLE, &var));
    EXPECT_EQ(var.value, nullptr);
    EXPECT_FALSE(core_environment_callback(VEXA_ENVIRONMENT_GET_VARIABLE, nullptr));
    const vexa_variable vars[] = {{"res", "Resolution; 320x240|640x480"}, {nullptr, nullptr}};
    chs->core_options = core_option_manager_new_vars("", "", vars);
    ASSERT_NE(chs->core_options, nullptr);
    // Raised by hand, as a change of an option would do it.
    chs->core_options->updated = true;
    bool updated = false;
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated));
    EXPECT_TRUE(updated);
    vexa_variable res{"res", nullptr};
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_GET_VARIABLE, &res));
    EXPECT_STREQ(res.value, "320x240");
    // By the time the core has read a value the flag is down again, so one change does not make it
    // reload its options over and over.
    EXPECT_FALSE(chs->core_options->updated);
    vexa_variable none{"nope", "x"};
    EXPECT_FALSE(core_environment_callback(VEXA_ENVIRONMENT_GET_VARIABLE, &none));
    EXPECT_EQ(none.value, nullptr);
    core_option_manager_free(chs->core_options);
    chs->core_options = nullptr;
}

TEST(Environment, StatusMessagesKeepTheHigherPriority)
{
    core_env_state *env = core_env_get();
    // A status left by an earlier test could outrank the first message here, so the record starts
    // out empty.
    env->status_set = false;
    vexa_message_ext high{
        "high", 1000, 5, VEXA_LOG_INFO, VEXA_MESSAGE_TARGET_OSD, VEXA_MESSAGE_TYPE_STATUS, -1};
    vexa_message_ext low{
        "low", 1000, 1, VEXA_LOG_INFO, VEXA_MESSAGE_TARGET_OSD, VEXA_MESSAGE_TYPE_STATUS, -1};
    vexa_message_ext clear{
        "", 0, 5, VEXA_LOG_INFO, VEXA_MESSAGE_TARGET_OSD, VEXA_MESSAGE_TYPE_STATUS, -1};
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_MESSAGE_EXT, &high));
    // The weaker message is dropped, yet the answer is true: the request was understood, and the
    // core does not learn that the text is not shown.
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_MESSAGE_EXT, &low));
    EXPECT_STREQ(env->status_msg, "high");
    // An empty text takes the status away. It has priority 5 like the message in place, so equal
    // priority is enough to replace or clear it.
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_MESSAGE_EXT, &clear));
    EXPECT_FALSE(env->status_set);
}

// With the widgets up, core messages go to their slots; without them to the message queue.
TEST(Environment, CoreMessagesGoToTheWidgetsWhenTheyAreActive)
{
    frontend_state_t *st = frontend_state_get_ptr();
    osd_msg_queue_init();
    st->widgets_active = true;
    vexa_message msg{"plain", 120};
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_MESSAGE, &msg));
    EXPECT_STREQ(widgets_core_message_get()->message, "plain");
    // The alternative notification shares its slot with plain messages and replaces "plain".
    // Progress messages have a slot of their own, so "alt" is not lost when one arrives.
    vexa_message_ext alt{
        "alt", 1500, 1, VEXA_LOG_INFO, VEXA_MESSAGE_TARGET_OSD, VEXA_MESSAGE_TYPE_NOTIFICATION_ALT,
        -1};
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_MESSAGE_EXT, &alt));
    EXPECT_STREQ(widgets_core_message_get()->message, "alt");
    vexa_message_ext progress{
        "load", 1500, 2, VEXA_LOG_INFO, VEXA_MESSAGE_TARGET_OSD, VEXA_MESSAGE_TYPE_PROGRESS, 40};
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_MESSAGE_EXT, &progress));
    EXPECT_STREQ(widgets_progress_message_get()->message, "load");
    EXPECT_EQ(widgets_progress_message_get()->progress, 40);
    EXPECT_EQ(osd_msg_waiting_count(), 0u);

    // The same kind of message now has to go to the queue. The progress slot still reading "load"
    // shows that it did not go to both places.
    st->widgets_active = false;
    vexa_message_ext later{
        "queued", 1500, 2, VEXA_LOG_INFO, VEXA_MESSAGE_TARGET_OSD, VEXA_MESSAGE_TYPE_PROGRESS, 50};
    EXPECT_TRUE(core_environment_callback(VEXA_ENVIRONMENT_SET_MESSAGE_EXT, &later));
    EXPECT_STREQ(widgets_progress_message_get()->message, "load");
    EXPECT_EQ(osd_msg_waiting_count(), 1u);
    osd_msg_queue_deinit();
}

// Numbers outside the two tables, and the gaps inside them, are unsupported: false, nothing
// written.
TEST(Environment, UnhandledRequestNumbersAnswerFalse)
{
    const unsigned numbers[] = {0,       4,       5,       20,       25,       26,
                                33,      36,      40,      41,       42,       43,
                                45,      51,      67,      0x1001b,  0x10020,  0x10023,
                                0x10025, 0x10027, 0x10034, 0x800000, 0x800001, 0x800006};
    for (unsigned n : numbers)
    {
        // A pattern filling eight bytes, so that even a handler writing a single bool or an int
        // through the pointer would be noticed.
        uint64_t data = 0x5a5a5a5a5a5a5a5aull;
        EXPECT_FALSE(core_environment_callback(n, &data)) << std::hex << n;
        EXPECT_EQ(data, 0x5a5a5a5a5a5a5a5aull) << std::hex << n;
    }
}

TEST(Environment, NotificationDurationFollowsTheCoreFrameRate)
{
    osd_msg_queue_init();
    vexa_system_av_info av{};
    av.timing.fps = 50.0;
    vexa_message_ext msg{
        "note", 3000, 1, VEXA_LOG_ERROR, VEXA_MESSAGE_TARGET_ALL, VEXA_MESSAGE_TYPE_NOTIFICATION,
        -1};
    core_message_ext_to_queue(&av, &msg);
    ASSERT_EQ(osd_msg_waiting_count(), 1u);
    // The core gives milliseconds and the queue counts frames: 3000 ms at 50 frames per second are
    // 150 frames, and at the assumed 60 they are 180.
    EXPECT_EQ(osd_msg_queue_get()->elems[1]->duration, 150u);
    EXPECT_EQ(osd_msg_queue_get()->elems[1]->category, 1u);
    // No frame rate counts as 60.
    av.timing.fps = 0.0;
    core_message_ext_to_queue(&av, &msg);
    // The second message has the same priority, so it waits behind the first, at index 2.
    EXPECT_EQ(osd_msg_queue_get()->elems[2]->duration, 180u);
    osd_msg_queue_deinit();
}

TEST(Drivers, RegistryAndFallbackNameOnlyExistingDrivers)
{
    // The video list is "gl", "d3d12", "d3d11", then "null", matched without case.
    EXPECT_EQ(driver_find_index("video_driver", "GL"), 0);
    EXPECT_EQ(driver_find_index("video_driver", "d3d12"), 1);
    EXPECT_EQ(driver_find_index("video_driver", "D3D11"), 2);
    EXPECT_EQ(driver_find_index("video_driver", "NULL"), 3);
    EXPECT_EQ(driver_find_index("video_driver", "nosuch"), -1);
    EXPECT_EQ(driver_find_index("no_such_class", "null"), -1);
    // Index 1 is past the end of the midi drivers. The answer is null, and passing no buffer for
    // the name is allowed.
    EXPECT_EQ(driver_find_handle("midi_driver", 1, nullptr, 0), nullptr);
    // The name goes in and the next one would come out in the same buffer; "null" ends the menu
    // drivers, so there is none.
    char ident[32] = "null";
    EXPECT_FALSE(driver_find_next("menu_driver", ident, sizeof(ident)));
    // The fallback is never the driver that failed.
    EXPECT_STREQ(video_driver_fallback_name("gl"), "d3d12");
    EXPECT_STREQ(video_driver_fallback_name("d3d12"), "gl");
    EXPECT_STREQ(video_driver_fallback_name("d3d11"), "gl");
    EXPECT_STREQ(video_driver_fallback_name("null"), "gl");
    // A back end asking to fall back to a driver that is not built saves one that is.
    EXPECT_STREQ(video_driver_fallback_choose("gdi", "gl"), "d3d12");
    EXPECT_STREQ(video_driver_fallback_choose("null", "gl"), "null");
    EXPECT_STREQ(video_driver_fallback_choose("gdi", "null"), "gl");
    EXPECT_STREQ(video_driver_fallback_choose("gl", "gl"), "d3d12");
    // The Direct3D drivers fall back to "gl".
    EXPECT_STREQ(video_driver_fallback_choose("gl", "d3d11"), "gl");
    EXPECT_STREQ(video_driver_fallback_choose("gl", "d3d12"), "gl");
}

TEST(Commands, SlotsAndUnknownNumbers)
{
    settings_t *s = config_get_ptr();
    s->ints.state_slot = 0;
    // The slot goes from 0 to -1 and stops there. At the limit the command still counts as
    // handled, so it answers true without changing anything.
    EXPECT_TRUE(command_dispatch(COMMAND_STATE_SLOT_MINUS, nullptr));
    EXPECT_EQ(s->ints.state_slot, -1);
    EXPECT_TRUE(command_dispatch(COMMAND_STATE_SLOT_MINUS, nullptr));
    EXPECT_EQ(s->ints.state_slot, -1);
    EXPECT_FALSE(command_dispatch(COMMAND_NONE, nullptr));
    EXPECT_FALSE(command_dispatch((command_id)200, nullptr)) << "no command of that number";
    s->ints.state_slot = 0;
}

// Runs single checks of the main loop with times chosen by the test. The caller passes the time in
// microseconds, so seconds can go by without waiting.
class CheckState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        st = frontend_state_get_ptr();
        settings = config_get_ptr();
        // Leftovers from other tests would end the loop at once or send the check down its menu,
        // paused or idle path. A max_frames of 0 means no limit.
        st->shutdown_requested = false;
        st->max_frames = 0;
        st->paused = false;
        st->menu_alive = false;
        st->idle = false;
        osd_msg_queue_init();
    }
    void TearDown() override
    {
        osd_msg_queue_deinit();
        st->shutdown_requested = false;
        st->paused = false;
        st->flush_input_frames = 0;
    }
    frontend_state_t *st;
    settings_t *settings;
};

TEST_F(CheckState, QuitPressedTwiceWithinThreeSeconds)
{
    settings->bools.quit_press_twice = true;
    settings->floats.video_refresh_rate = 60.0f;
    // A simulated press is taken up by the next check. The check without one that follows counts
    // as the release, without which the second press would be taken for the same key still held.
    input_driver_press_bind(BIND_QUIT);
    EXPECT_EQ(run_loop_check_state(st, settings, 10000000), RUN_LOOP_ITERATE);
    ASSERT_EQ(osd_msg_waiting_count(), 1u);
    // The prompt stays for 180 frames, three seconds at 60 Hz, which is as long as the second
    // press is accepted.
    EXPECT_EQ(osd_msg_queue_get()->elems[1]->duration, 180u);
    run_loop_check_state(st, settings, 10100000);
    // 3.5 s later: only the message again.
    input_driver_press_bind(BIND_QUIT);
    EXPECT_EQ(run_loop_check_state(st, settings, 13600000), RUN_LOOP_ITERATE);
    run_loop_check_state(st, settings, 13700000);
    // 2.9 s after that press: quit.
    input_driver_press_bind(BIND_QUIT);
    // Measured from the press at 13.6 s, the one that showed the message again; an expired first
    // press starts a new wait rather than being forgotten.
    EXPECT_EQ(run_loop_check_state(st, settings, 16500000), RUN_LOOP_QUIT);
    EXPECT_TRUE(st->shutdown_requested);
}

TEST_F(CheckState, MaxFramesEndsTheRun)
{
    video_driver_state_t *vst = video_state_get_ptr();
    st->max_frames = 5;
    // With a limit of 5 the loop goes on after four frames and ends as soon as the count reaches
    // five.
    vst->video_frame_count = 4;
    EXPECT_EQ(run_loop_check_state(st, settings, 0), RUN_LOOP_ITERATE);
    vst->video_frame_count = 5;
    EXPECT_EQ(run_loop_check_state(st, settings, 0), RUN_LOOP_QUIT);
    vst->video_frame_count = 0;
}

// Port 0's pad with its first button held while `pad_button_held` is set.
bool pad_button_held;
int16_t held_pad_state(void *, const joypad_driver_t *, const joypad_driver_t *,
                       const joypad_info_t *, const input_bind_t *const *, bool, unsigned port,
                       unsigned device, unsigned, unsigned id)
{
    // Answers just the query for all buttons at once, on port 0: the value 1 is bit 0, the first
    // button. Other ports, devices and single-button queries read as not pressed.
    return port == 0 && device == VEXA_DEVICE_JOYPAD && id == VEXA_DEVICE_ID_JOYPAD_MASK &&
                   pad_button_held
               ? 1
               : 0;
}
input_driver make_held_pad()
{
    // Zero-initialised, so the driver functions that are not set here are null.
    input_driver d{};
    d.input_state = held_pad_state;
    d.ident = "heldpad";
    return d;
}
// At namespace scope because the input state keeps a pointer to it while the test runs.
const input_driver held_pad = make_held_pad();

// A flush lasts while a button is held; pause stays as it was through it, and a command sent
// during it still runs.
TEST_F(CheckState, InputFlushKeepsPauseWhilePausedAndLetsCommandsThrough)
{
    const input_driver *saved = input_state_get_ptr()->current_input;
    input_state_get_ptr()->current_input = &held_pad;
    // A check with nothing pressed comes first, so that the press after it counts as a fresh one.
    run_loop_check_state(st, settings, 0);
    input_driver_press_bind(BIND_PAUSE_TOGGLE);
    run_loop_check_state(st, settings, 0);
    ASSERT_TRUE(st->paused);
    // One frame of flushing is left, but with the button held the count does not go down. Once the
    // button is released, the next check brings it to 0, and the pause is unchanged throughout.
    st->flush_input_frames = 1;
    pad_button_held = true;
    run_loop_check_state(st, settings, 0);
    EXPECT_EQ(st->flush_input_frames, 1u);
    EXPECT_TRUE(st->paused);
    pad_button_held = false;
    run_loop_check_state(st, settings, 0);
    EXPECT_EQ(st->flush_input_frames, 0u);
    EXPECT_TRUE(st->paused);

    // Unpaused, with the button held through a long flush: the pause command toggles at once,
    // and does not end the flush early.
    input_driver_press_bind(BIND_PAUSE_TOGGLE);
    run_loop_check_state(st, settings, 0);
    ASSERT_FALSE(st->paused);
    // Another check without a press, so that the next toggle is again a new one.
    run_loop_check_state(st, settings, 0);
    st->flush_input_frames = 3;
    pad_button_held = true;
    input_driver_press_bind(BIND_PAUSE_TOGGLE);
    run_loop_check_state(st, settings, 0);
    EXPECT_TRUE(st->paused);
    // The count is still 3: the button is held, and running the command neither counts down nor
    // cancels the flush.
    EXPECT_EQ(st->flush_input_frames, 3u);
    pad_button_held = false;
    input_state_get_ptr()->current_input = saved;
}

TEST_F(CheckState, SlotMinusAtZeroStaysAndShowsTheSlot)
{
    // The hotkey stops at slot 0, whereas the same step sent through command_dispatch goes down to
    // -1. The slot is shown even though it did not change.
    settings->ints.state_slot = 0;
    input_driver_press_bind(BIND_STATE_SLOT_MINUS);
    run_loop_check_state(st, settings, 0);
    EXPECT_EQ(settings->ints.state_slot, 0);
    ASSERT_GE(osd_msg_waiting_count(), 1u);
    EXPECT_STREQ(osd_msg_queue_get()->elems[1]->msg, "State slot: 0");
    EXPECT_EQ(osd_msg_queue_get()->elems[1]->duration, 180u);
}

TEST(Combos, ButtonsAndHoldTimers)
{
    // Bit 3 is START and bit 2 is SELECT. The plain combinations look just at the buttons held, so
    // the time passed in does not matter; an unknown combination is never pressed.
    input_combo_set_last_pressed((1u << 3) | (1u << 2));
    EXPECT_TRUE(input_combo_pressed(INPUT_COMBO_START_SELECT, 0));
    EXPECT_FALSE(input_combo_pressed(INPUT_COMBO_L_R, 0));
    EXPECT_FALSE(input_combo_pressed(INPUT_COMBO_NONE, 0));
    EXPECT_FALSE(input_combo_pressed(99, 0));

    // Hold START: released at 1.9 s gives nothing; held 2 s fires once; held on fires again.
    input_combo_set_last_pressed(1u << 3);
    // The first call with the button down starts the timer. 1.9 s later it is too early, and the
    // release at 2.95 s resets it, so the next hold counts from its own beginning.
    EXPECT_FALSE(input_combo_pressed(INPUT_COMBO_HOLD_START, 1000000));
    EXPECT_FALSE(input_combo_pressed(INPUT_COMBO_HOLD_START, 2900000));
    input_combo_set_last_pressed(0);
    EXPECT_FALSE(input_combo_pressed(INPUT_COMBO_HOLD_START, 2950000));
    input_combo_set_last_pressed(1u << 3);
    EXPECT_FALSE(input_combo_pressed(INPUT_COMBO_HOLD_START, 10000000));
    EXPECT_TRUE(input_combo_pressed(INPUT_COMBO_HOLD_START, 12000000));
    // Firing resets the timer, and this call starts it again at 12.016 s. The next firing is thus
    // due at 14.016 s, not at 14 s.
    EXPECT_FALSE(input_combo_pressed(INPUT_COMBO_HOLD_START, 12016000));
    EXPECT_TRUE(input_combo_pressed(INPUT_COMBO_HOLD_START, 14016000));
    input_combo_set_last_pressed(0);
}

TEST(PlayTime, SplitsIntoHoursMinutesSeconds)
{
    unsigned h, m, s;
    // 3725 s = 3600 + 2 * 60 + 5. Hours are not turned into days, so 30 hours remain 30.
    runtime_split(3725ull * 1000000ull, &h, &m, &s);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(m, 2u);
    EXPECT_EQ(s, 5u);
    runtime_split(30ull * 3600 * 1000000ull, &h, &m, &s);
    EXPECT_EQ(h, 30u);
}

// A new configuration file is named after the core file, then numbered, then dated.
TEST(ConfigCommands, NewConfigIsNamedAfterTheCore)
{
    char tmpl[] = "/tmp/qv_newcfg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    frontend_state_t *st = frontend_state_get_ptr();
    std::string core = dir + "/kolvinar_core.so";
    std::fclose(std::fopen(core.c_str(), "wb"));
    std::snprintf(st->path_core, sizeof(st->path_core), "%s", core.c_str());
    auto exists = [](const std::string &p) { return access(p.c_str(), F_OK) == 0; };

    // Takes the plain name, so the save has to move on to the first number.
    std::fclose(std::fopen((dir + "/kolvinar_core.cfg").c_str(), "wb"));
    ASSERT_TRUE(config_save_new(dir.c_str(), nullptr));
    EXPECT_TRUE(exists(dir + "/kolvinar_core-1.cfg"));
    EXPECT_FALSE(exists(dir + "/kolvinar_core-2.cfg"));

    // Together with the -1 file saved above, the numbers up to 15 are now taken, and the next save
    // falls back to a name with the date.
    for (int i = 2; i < 16; i++)
        std::fclose(
            std::fopen((dir + "/kolvinar_core-" + std::to_string(i) + ".cfg").c_str(), "wb"));
    ASSERT_TRUE(config_save_new(dir.c_str(), nullptr));
    std::vector<std::string> dated;
    if (DIR *d = opendir(dir.c_str()))
    {
        while (dirent *e = readdir(d))
            if (!std::strncmp(e->d_name, "Quorvane-", 9))
                dated.push_back(e->d_name);
        closedir(d);
    }
    ASSERT_EQ(dated.size(), 1u);
    // The date and time vary from run to run, but each part has a fixed width, so the length is
    // compared with that of a sample name.
    EXPECT_EQ(dated[0].size(), std::strlen("Quorvane-1215-061500.cfg"));

    // Without a directory and without a current configuration path nothing is written.
    EXPECT_FALSE(config_save_new("", nullptr));
    st->path_core[0] = '\0';
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(PlatformInfo, LanguageFromLocale)
{
    // Letter case is ignored, and the region matters only where it selects another language: pt_BR
    // differs from pt, and zh_TW and zh_HK from the other zh codes. An unlisted region such as
    // de_CH falls back to its language, and unknown, empty or null codes give 0.
    struct
    {
        const char *code;
        unsigned lang;
    } cases[] = {{"pt_BR", 7},  {"PT_pt", 8}, {"pt", 8}, {"zh_TW", 11}, {"zh_HK", 11}, {"zh", 12},
                 {"zh_SG", 12}, {"de_CH", 4}, {"", 0},   {"xx", 0},     {"ar_ES", 3}};
    for (auto &c : cases)
        EXPECT_EQ(language_from_locale(c.code), c.lang) << c.code;
    EXPECT_EQ(language_from_locale(nullptr), 0u);
}

TEST(PlatformInfo, BuildInfoAndArchitecture)
{
    char buf[128] = "";
    // One bit per feature. Each name is added with a space in front, hence the leading space in
    // the result.
    frontend_get_build_info_features((1ull << 0) | (1ull << 1), buf, sizeof(buf));
    EXPECT_STREQ(buf, " SSE SSE2");
    char untouched[8] = "keep";
    // An answer of 0 means that nothing was written, so the caller's buffer keeps its text.
    EXPECT_EQ(frontend_get_build_info(3, untouched, sizeof(untouched)), 0);
    EXPECT_STREQ(untouched, "keep");
    EXPECT_STREQ(frontend_driver_arch_name(2), "x64");
    EXPECT_STREQ(frontend_driver_arch_name(0), "N/A");
    EXPECT_STREQ(frontend_driver_arch_name(9), "N/A");
}

// The platform driver's architecture, and what a content load carries over from the running start.
TEST(PlatformInfo, PlatformWrappersAndContentEnvironment)
{
    frontend_state_t *st = frontend_state_get_ptr();
    const frontend_driver_t *saved_driver = st->frontend_driver;
    char arch[16];
    // Without a platform driver the wrappers must still answer. The buffer gets "N/A" even though
    // the result is null, so it can be printed either way.
    st->frontend_driver = nullptr;
    EXPECT_EQ(frontend_driver_get_arch_name(arch, sizeof(arch)), nullptr);
    EXPECT_STREQ(arch, "N/A");
    EXPECT_FALSE(frontend_driver_can_set_brightness());
    st->frontend_driver = frontend_driver_get();
    EXPECT_NE(frontend_driver_get_arch_name(arch, sizeof(arch)), nullptr);
    EXPECT_STREQ(arch, "x64");
    // The platform driver has a drive list; without one the wrapper answers -1.
    EXPECT_EQ(frontend_driver_parse_drive_list(nullptr, false), 0);
    st->frontend_driver = nullptr;
    EXPECT_EQ(frontend_driver_parse_drive_list(nullptr, false), -1);
    st->frontend_driver = saved_driver;

    std::snprintf(st->path_core, sizeof(st->path_core), "/cores/a.so");
    st->path_config[0] = st->path_content[0] = '\0';
    content_environment_params p{};
    // The two flags set below mean that the core path and the verbosity were chosen for the coming
    // load, so the values already in the record have to survive the filling.
    p.core_path = "kept";
    p.verbose = true;
    st->core_path_override = true;
    st->has_set_verbosity = true;
    EXPECT_TRUE(content_environment_fill(nullptr, nullptr, nullptr, &p));
    EXPECT_STREQ(p.core_path, "kept");
    EXPECT_TRUE(p.verbose);
    EXPECT_TRUE(p.touched);
    // Paths that are not set are passed on as null, not as empty strings.
    EXPECT_EQ(p.config_path, nullptr);
    EXPECT_EQ(p.content_path, nullptr);
    // With the override off, the running core's path replaces the one in the record. A null
    // record, as in the call after this one, is accepted.
    st->core_path_override = false;
    EXPECT_TRUE(content_environment_fill(nullptr, nullptr, nullptr, &p));
    EXPECT_STREQ(p.core_path, "/cores/a.so");
    EXPECT_TRUE(content_environment_fill(nullptr, nullptr, nullptr, nullptr));
    st->has_set_verbosity = false;
    st->path_core[0] = '\0';
}

TEST(CoreBinding, SecondInstanceMissingSymbolsFailWithoutEndingTheProgram)
{
    core_entry_points core{};
    void *handle = nullptr;
    // A library that is not a core: binding fails and comes back instead of aborting.
    EXPECT_FALSE(init_vantric_symbols(frontend_state_get_ptr(), CORE_TYPE_LIBRARY, &core,
                                      "libm.so.6", &handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(core.vexa_init, nullptr);
    EXPECT_FALSE(init_vantric_symbols(frontend_state_get_ptr(), CORE_TYPE_LIBRARY, &core,
                                      "/no/such/core.so", &handle));
}

// The binding and run-ahead hear the environment, and the session the commands, only through what
// the layers above register: a program that links them has them registered before main.
TEST(CoreBinding, LayersAboveRegisterTheEnvironmentAndTheCommands)
{
    const core_environment_callbacks *env = core_environment_callbacks_get();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->main, &core_environment_callback);
    EXPECT_EQ(env->second, &core_environment_query_callback);

    // Run-ahead's second instance gets answers, and none of the first instance's services.
    unsigned version = 0;
    // A plain question is answered for the second instance too. Setting a frame time callback is
    // refused, since it would replace the one belonging to the first instance.
    EXPECT_TRUE(runahead_environment_callback(VEXA_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version));
    EXPECT_EQ(version, 1u);
    vexa_frame_time_callback frame_time{};
    EXPECT_FALSE(
        runahead_environment_callback(VEXA_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &frame_time));

    const core_session_command_hooks *commands = core_session_command_hooks_get();
    ASSERT_NE(commands, nullptr);
    // All four hooks have to be present, because the session calls the layer above through them.
    EXPECT_TRUE(commands->reinit_drivers && commands->restart_recording &&
                commands->flush_runtime_log && commands->leave_game_focus);
}

TEST(CommandLine, OverrideFlags)
{
    cli_setting_override_set(CLI_OVERRIDE_SAVE_PATH, nullptr);
    EXPECT_TRUE(cli_setting_override_is_set(CLI_OVERRIDE_SAVE_PATH));
    // The device override is kept per port, and its argument points to the port number. The
    // general query therefore says no for CLI_OVERRIDE_DEVICE; cli_device_override_is_set answers
    // for a port.
    unsigned port = 3;
    cli_setting_override_set(CLI_OVERRIDE_DEVICE, &port);
    EXPECT_FALSE(cli_setting_override_is_set(CLI_OVERRIDE_DEVICE));
    EXPECT_TRUE(cli_device_override_is_set(3));
    cli_setting_override_unset_all();
    EXPECT_FALSE(cli_setting_override_is_set(CLI_OVERRIDE_SAVE_PATH));
    EXPECT_FALSE(cli_device_override_is_set(3));
    EXPECT_FALSE(cli_setting_override_is_set(0));
}

// Runs the parser as a start would; false when it raised the fatal start-up error.
static bool parse_args(std::vector<std::string> args)
{
    frontend_state_t *st = frontend_state_get_ptr();
    content_state_get_ptr()->block_config_read = true;
    // With this flag up, a fatal start-up error arrives as the exception caught below and does not
    // end the test program.
    st->error_on_init = true;
    // The program name has to go in before the pointers are collected, because inserting moves the
    // strings and would leave the pointers dangling. The arguments are passed by value, so the
    // parser may rearrange or change them.
    args.insert(args.begin(), "quorvane_app");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The vector ends in a null pointer, as main's argv does, and this entry is not counted in
    // argc.
    argv.push_back(nullptr);
    bool ok = true;
    try
    {
        quorvane_parse_input(st, &st->globals, (int)args.size(), argv.data());
    }
    catch (const frontend_fatal_error &)
    {
        ok = false;
    }
    st->error_on_init = false;
    return ok;
}

TEST(CommandLine, OptionsAndTheirErrors)
{
    recording_state_t *rec = recording_state_get_ptr();
    content_state_t *cst = content_state_get_ptr();
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    char tmpl[] = "/tmp/qv_cli_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string core = dir + "/core.so";
    std::fclose(std::fopen(core.c_str(), "wb"));

    // The last three rows are valid and show that it is the value that fails, not the option. A
    // device needs "port:device", ports run from 1 to 16, a size needs both numbers, and --menu
    // does not go together with content.
    struct
    {
        std::vector<std::string> args;
        bool ok;
    } failing[] = {
        {{"-d", "5"}, false},         {{"-d", "17:1"}, false},
        {{"-A", "17"}, false},        {{"-A", "0"}, false},
        {{"-N", "x"}, false},         {{"--size", "640"}, false},
        {{"--size", "640x"}, false},  {{"--sram-mode", "bad"}, false},
        {{"--menu", "c.bin"}, false}, {{"-F", "x"}, false},
        {{"--unknown"}, false},       {{"--max-frames", "ten"}, false},
        {{"-d", "2:517"}, true},      {{"--size=640x480"}, true},
        {{"--menu"}, true},
    };
    for (auto &c : failing)
    {
        std::string joined;
        for (auto &a : c.args)
            joined += a + " ";
        EXPECT_EQ(parse_args(c.args), c.ok) << joined;
    }

    // Ports are counted from 1 on the command line and from 0 in the settings, so port 2 is index
    // 1. The number 0x10 is read as hexadecimal 16 and lands at index 15, and port 3 is
    // disconnected at index 2.
    ASSERT_TRUE(parse_args({"-d", "2:517", "-A", "0x10", "-N", "3"}));
    EXPECT_EQ(settings->uints.input_vantric_device[1], 517u);
    EXPECT_EQ(settings->uints.input_vantric_device[15], (unsigned)VEXA_DEVICE_ANALOG);
    EXPECT_EQ(settings->uints.input_vantric_device[2], (unsigned)VEXA_DEVICE_NONE);
    EXPECT_TRUE(cli_device_override_is_set(1));
    EXPECT_FALSE(cli_device_override_is_set(0));

    // Long options take their value after an equals sign or as the next argument. "noload-save"
    // turns off loading the save memory but keeps writing it.
    ASSERT_TRUE(parse_args({"--size=640x480", "--sram-mode", "noload-save", "--max-frames=120"}));
    EXPECT_EQ(rec->record_width, 640u);
    EXPECT_EQ(rec->record_height, 480u);
    EXPECT_TRUE(cst->sram_load_disabled);
    EXPECT_FALSE(runloop_state_get_ptr()->sram_save_disabled);
    EXPECT_EQ(st->max_frames, 120u);
    cst->sram_load_disabled = false;

    // Content before the core: the vector is permuted, the content is the positional element.
    cst->has_set_core = false;
    ASSERT_TRUE(parse_args({dir + "/game.bin", "-L", core}));
    EXPECT_EQ(st->core_type, (unsigned)CORE_TYPE_LIBRARY);
    EXPECT_STREQ(st->path_core, core.c_str());
    EXPECT_STREQ(st->path_content, (dir + "/game.bin").c_str());
    EXPECT_TRUE(cli_setting_override_is_set(CLI_OVERRIDE_CORE));

    // A built-in name is ignored; a folder becomes the cores' folder and leaves the core path
    // empty.
    ASSERT_TRUE(parse_args({"-L", "/cores/builtin"}));
    // The path is still the one from the parse before. With the built-in name ignored no core was
    // named in this run, so the type is the dummy core.
    EXPECT_STREQ(st->path_core, core.c_str());
    EXPECT_EQ(st->core_type, (unsigned)CORE_TYPE_DUMMY);
    ASSERT_TRUE(parse_args({"-L", dir}));
    EXPECT_STREQ(st->path_core, "");
    EXPECT_STREQ(settings->paths.vantric_directory, dir.c_str());
    EXPECT_TRUE(cli_setting_override_is_set(CLI_OVERRIDE_CORE_DIRECTORY));

    // Shaders: empty turns automatic presets off, a relative path goes under the shader folder.
    std::snprintf(settings->paths.video_shader_dir, sizeof(settings->paths.video_shader_dir),
                  "/shaders");
    vst->cli_shader_disable = false;
    ASSERT_TRUE(parse_args({"--set-shader", ""}));
    EXPECT_TRUE(vst->cli_shader_disable);
    ASSERT_TRUE(parse_args({"--set-shader", "crt/a.slangp"}));
    EXPECT_STREQ(vst->cli_shader_path, "/shaders/crt/a.slangp");
    ASSERT_TRUE(parse_args({"--set-shader", "/abs/b.slangp"}));
    EXPECT_STREQ(vst->cli_shader_path, "/abs/b.slangp");

    // A save folder also becomes the run-time save directory; a file name stays only the name.
    runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE)[0] = '\0';
    ASSERT_TRUE(parse_args({"-s", dir + "/file.srm"}));
    EXPECT_STREQ(runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE), "");
    EXPECT_STREQ(st->globals.name_savefile, (dir + "/file.srm").c_str());
    ASSERT_TRUE(parse_args({"-s", dir}));
    EXPECT_STREQ(runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE), dir.c_str());

    // Parsing writes into settings, recording, video and frontend state alike, so each of them is
    // put back by hand here.
    runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE)[0] = '\0';
    settings->paths.video_shader_dir[0] = '\0';
    settings->paths.vantric_directory[0] = '\0';
    st->path_core[0] = st->path_content[0] = '\0';
    vst->cli_shader_disable = false;
    vst->cli_shader_path[0] = '\0';
    st->max_frames = 0;
    rec->record_width = rec->record_height = 0;
    for (unsigned &d : settings->uints.input_vantric_device)
        d = VEXA_DEVICE_JOYPAD;
    cli_setting_override_unset_all();
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
