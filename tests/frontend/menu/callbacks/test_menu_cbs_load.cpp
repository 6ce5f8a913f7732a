// Loading content through the menu, in this process on the test core: Load Content, the start
// directory, the file, OK; with two cores claiming the extension the core list comes first; and a
// member of a zip archive.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "menu/menu_driver.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/menu_state.h"

namespace fs = std::filesystem;

namespace
{
// A file that cannot be opened gives an empty string rather than an error, so loaded_path() also
// answers "" when the core has written no trace yet.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The handle is zeroed memory from calloc and the driver keeps no data of its own, hence the null
// userdata.
void *rec_init(void **userdata, bool)
{
    *userdata = nullptr;
    return std::calloc(1, sizeof(menu_handle_t));
}

menu_driver_t recording_driver()
{
    // The braces zero the whole struct, so each callback not assigned below is null.
    menu_driver_t d{};
    d.init = rec_init;
    // Actions go straight to menu_entry_action, the same call ok_at() makes, so the driver adds no
    // behaviour of its own.
    d.entry_action = [](void *, menu_entry_t *e, size_t i, unsigned a) { return menu_entry_action(e, i, a); };
    d.ident = "recorder";
    return d;
}
// start() stores the address of this object in the frontend state, so it must outlive the running
// frontend; at namespace scope it does.
const menu_driver_t g_recorder = recording_driver();

// Gives one string per entry, even an empty one, so that an index into the result is also an index
// into the menu's list; ok_on() depends on that. A label that is null or empty gives way to the
// path. Without a list the result is empty.
std::vector<std::string> labels()
{
    std::vector<std::string> out;
    file_list *l = menu_entries_get_selection_buf_ptr();
    for (size_t i = 0; l && i < l->size; i++)
        out.push_back(l->list[i].label && *l->list[i].label ? l->list[i].label : (l->list[i].path ? l->list[i].path : ""));
    return out;
}

// OK on entry i of the current list, as the menu's frame step hands it over.
int ok_at(size_t i)
{
    menu_state_get_ptr()->selection_ptr = i;
    menu_entry_t e;
    // The clearing has to come before the two flags, which would otherwise be wiped, and the flags
    // before menu_entry_get, which receives them in the entry.
    std::memset(&e, 0, sizeof(e));
    e.path_enabled = true;
    e.label_enabled = true;
    menu_entry_get(&e, 0, i, nullptr, true);
    return menu_entry_action(&e, i, MENU_ACTION_OK);
}

// OK on the first entry whose label (or, for browser entries, path) is text; the callback's result.
int ok_on(const std::string &text)
{
    std::vector<std::string> l = labels();
    size_t i = 0;
    // With duplicate texts the first entry wins; i ends at l.size() when nothing matches.
    while (i < l.size() && l[i] != text)
        i++;
    if (i == l.size())
    {
        std::string all;
        for (auto &x : l)
            all += " [" + x + "]";
        // The last element of the menu stack is the level now open; its path goes into the failure
        // message.
        file_list *s = menu_entries_get_menu_stack_ptr();
        ADD_FAILURE() << text << " is not in the list of " << menu_entries_get_label() << " at "
                      << (s->list[s->size - 1].path ? s->list[s->size - 1].path : "(none)") << ":" << all;
        // ADD_FAILURE does not end the test, so this value, which differs from the 0 the tests
        // expect, makes the caller's own check fail too.
        return -2;
    }
    menu_state_get_ptr()->selection_ptr = i;
    return ok_at(i);
}

// SetUp prepares a folder with one core and one game but starts nothing. A test first changes the
// files it needs to, then calls start(), then open_start_directory(); loaded_path() tells
// afterwards what the core was given.
class MenuLoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir_ = fs::path(h ? h : "/tmp") /
               ("menu_cbs_load_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A trace or history left by an earlier run of the same test would otherwise be read as
        // the result of this one.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "cores");
        fs::create_directories(dir_ / "games");
        fs::copy_file(TESTCORE_PATH, dir_ / "cores" / "testcore.so");
        info("testcore", "Test Core");
        std::ofstream(dir_ / "games" / "game.tst") << std::string(64, 'x');
        // The core runs inside this process, so it sees this variable; the trace it names is what
        // loaded_path() reads.
        setenv("TESTCORE_TRACE", (dir_ / "trace.txt").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TESTCORE_TRACE");
        // The frontend is shut down only if start() brought it up; a test that failed before that
        // has nothing to exit.
        if (started_)
            frontend_exit();
    }
    // Each core described here claims the extension tst, so a second call with another id makes
    // two candidates for game.tst. The id must be the library's base name, as in second.so and
    // second.info.
    void info(const std::string &id, const std::string &name)
    {
        std::ofstream(dir_ / "cores" / (id + ".info"))
            << "display_name = \"" << name << "\"\nsupported_extensions = \"tst\"\ncorename = \"" << name << "\"\n";
    }
    // Starts the frontend without content and puts the menu on a recording driver.
    void start()
    {
        fs::path cfg = dir_ / "test.cfg";
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before the frontend is started with them.
        std::ofstream(cfg) << "config_save_on_exit = \"false\"\naudio_enable = \"false\"\nvideo_driver = \"null\"\n"
                           << "vantric_directory = \"" << (dir_ / "cores").string() << "\"\n"
                           << "vantric_info_path = \"" << (dir_ / "cores").string() << "\"\n"
                           << "bitgui_browser_directory = \"" << (dir_ / "games").string() << "\"\n"
                           << "content_history_directory = \"" << dir_.string() << "\"\n"
                           << "core_info_cache_enable = \"false\"\n";
        args_ = {"quorvane_app", "-c", cfg.string(), "--menu"};
        ASSERT_EQ(inproc::start_frontend(args_, argv_), 0);
        started_ = true;
        frontend_state_t *st = frontend_state_get_ptr();
        // The flag is false only during the deinit request and has its former value again before
        // the new driver is set up.
        bool own = st->menu_data_own;
        st->menu_data_own = false;
        menu_driver_request(MENU_REQ_DEINIT, nullptr);
        st->menu_data_own = own;
        // The swap stands between deinit and setup, so the old driver is taken down while still
        // current and the setup finds the recorder.
        st->menu_driver_ctx = &g_recorder;
        ASSERT_TRUE(menu_driver_setup(host_settings(), false));
        menu_state_enter();
        ASSERT_STREQ(menu_entries_get_label(), "main_menu");
    }
    // Needs start() first, since it walks down from the main menu; it ends in the games folder,
    // which the configuration names as the browser's start directory.
    void open_start_directory()
    {
        ASSERT_EQ(ok_on("load_content"), 0);
        ASSERT_STREQ(menu_entries_get_label(), "load_content");
        ASSERT_EQ(ok_on("favorites"), 0);
        ASSERT_STREQ(menu_entries_get_label(), "favorites");
    }
    std::string loaded_path() const
    {
        std::string t = read_file(dir_ / "trace.txt");
        // The last match is taken, so after several loads the newest one counts.
        size_t at = t.rfind("load_game path=");
        if (at == std::string::npos)
            return "";
        size_t end = t.find(" size=", at);
        // 15 is the length of "load_game path=". For "load_game path=/g/a.tst size=64" at position
        // 0, end is 23 and the 8 characters from 15 on give "/g/a.tst".
        return t.substr(at + 15, end - at - 15);
    }

    fs::path dir_;
    std::vector<std::string> args_;
    std::vector<char *> argv_;
    bool started_ = false;
};

TEST_F(MenuLoad, AFileInTheStartDirectoryLoadsWithTheOnlyCoreForIt)
{
    start();
    open_start_directory();
    std::string game = (dir_ / "games" / "game.tst").string();
    EXPECT_EQ(ok_on("game.tst"), 0);
    EXPECT_EQ(loaded_path(), game);
    EXPECT_FALSE(frontend_state_get_ptr()->menu_alive) << "the menu closes on a started game";
    // The history is written to the test's folder because start() points content_history_directory
    // there.
    EXPECT_NE(read_file(dir_ / "content_history.vpl").find("\"path\": \"" + game + "\""), std::string::npos);
}

TEST_F(MenuLoad, TwoCoresForTheExtensionOpenTheCoreListFirst)
{
    // The second core and its info file must be in place before start(), like the first.
    fs::copy_file(TESTCORE_PATH, dir_ / "cores" / "second.so");
    info("second", "Second Core");
    start();
    open_start_directory();
    EXPECT_EQ(ok_on("game.tst"), 0);
    EXPECT_EQ(loaded_path(), "") << "nothing loads before a core is chosen";
    ASSERT_STREQ(menu_entries_get_label(), "deferred_core_list");
    file_list *l = menu_entries_get_selection_buf_ptr();
    std::vector<std::string> cores;
    for (size_t i = 0; i < l->size; i++)
        cores.push_back(fs::path(l->list[i].path ? l->list[i].path : "").filename().string());
    EXPECT_EQ(cores, (std::vector<std::string>{"second.so", "testcore.so"}));
    // Entry 0 is second.so, not the core the fixture installs, so the check of path_core below
    // proves that the choice made in the list was used.
    EXPECT_EQ(ok_at(0), 0);
    EXPECT_EQ(loaded_path(), (dir_ / "games" / "game.tst").string());
    EXPECT_EQ(fs::path(frontend_state_get_ptr()->path_core).filename(), "second.so");
}

TEST_F(MenuLoad, AnArchiveMemberLoadsAsArchiveHashMember)
{
    // With the loose file gone, only the archive can supply game.tst.
    fs::remove(dir_ / "games" / "game.tst");
    // Changing into the folder first stores the member as plain "game.tst", without directories.
    // The steps are chained with &&, so any failure, such as a missing python3, gives a non-zero
    // status and ends the test here.
    ASSERT_EQ(std::system(("cd '" + (dir_ / "games").string() + "' && printf 'xxxxxxxx' > game.tst && " +
                           "python3 -c \"import zipfile;z=zipfile.ZipFile('a.zip','w');z.write('game.tst');z.close()\"" +
                           " && rm game.tst")
                              .c_str()),
              0);
    start();
    open_start_directory();
    // The archive offers its actions; opening it lists its members.
    ASSERT_EQ(ok_on("a.zip"), 0);
    ASSERT_STREQ(menu_entries_get_label(), "deferred_archive_action_detect_core");
    ASSERT_EQ(ok_on("open_archive_detect_core"), 0);
    ASSERT_STREQ(menu_entries_get_label(), "deferred_archive_open_detect_core");
    EXPECT_EQ(ok_on("game.tst"), 0);
    EXPECT_EQ(loaded_path(), (dir_ / "games" / "a.zip").string() + "#game.tst");
}
} // namespace
