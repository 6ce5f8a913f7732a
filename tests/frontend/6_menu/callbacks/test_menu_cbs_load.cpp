// The menu's callbacks in this process on the test core: loading content through Load Content, the
// start directory and the file (with one core, with two cores claiming the extension, from a zip
// member, a picture for the image viewer), and a crawl that opens every list reachable by OK and
// reads all of it.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <formats/vpng.h>
#include <log/log.h>
#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_state.h"
#include "6_menu/settings/setting_entry.h"
#include "frontend/2_catalogues/database/msgpack_writer.h"
#include "winrt/storage/storage_access.h"

namespace fs = std::filesystem;

namespace
{
std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void *rec_init(void **userdata, bool)
{
    *userdata = nullptr;
    return std::calloc(1, sizeof(menu_handle_t));
}

menu_driver_t recording_driver()
{
    menu_driver_t d{};
    d.init = rec_init;
    d.entry_action = [](void *, menu_entry_t *e, size_t i, unsigned a)
    { return menu_entry_action(e, i, a); };
    d.ident = "recorder";
    return d;
}
const menu_driver_t g_recorder = recording_driver();

std::vector<std::string> labels()
{
    std::vector<std::string> out;
    file_list *l = menu_entries_get_selection_buf_ptr();
    for (size_t i = 0; l && i < l->size; i++)
        out.push_back(l->list[i].label && *l->list[i].label
                          ? l->list[i].label
                          : (l->list[i].path ? l->list[i].path : ""));
    return out;
}

// OK on entry i of the current list, as the menu's frame step hands it over.
int ok_at(size_t i)
{
    menu_state_get_ptr()->selection_ptr = i;
    menu_entry_t e;
    std::memset(&e, 0, sizeof(e));
    e.path_enabled = true;
    e.label_enabled = true;
    // As the menu's frame step does: the entry as listed, not its shown representation (a core's
    // value text shows its display name in place of the path).
    menu_entry_get(&e, 0, i, nullptr, false);
    return menu_entry_action(&e, i, MENU_ACTION_OK);
}

// OK on the first entry whose label (or, for browser entries, path) is text; the callback's result.
int ok_on(const std::string &text)
{
    std::vector<std::string> l = labels();
    size_t i = 0;
    while (i < l.size() && l[i] != text)
        i++;
    if (i == l.size())
    {
        std::string all;
        for (auto &x : l)
            all += " [" + x + "]";
        file_list *s = menu_entries_get_menu_stack_ptr();
        ADD_FAILURE() << text << " is not in the list of " << menu_entries_get_label() << " at "
                      << (s->list[s->size - 1].path ? s->list[s->size - 1].path : "(none)") << ":"
                      << all;
        return -2;
    }
    menu_state_get_ptr()->selection_ptr = i;
    return ok_at(i);
}

class MenuLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir_ = fs::path(h ? h : "/tmp") /
               ("menu_cbs_load_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "cores");
        fs::create_directories(dir_ / "games");
        fs::copy_file(TESTCORE_PATH, dir_ / "cores" / "testcore.so");
        info("testcore", "Test Core");
        std::ofstream(dir_ / "games" / "game.tst") << std::string(64, 'x');
        setenv("TESTCORE_TRACE", (dir_ / "trace.txt").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TESTCORE_TRACE");
        if (started_)
            frontend_exit();
    }
    void info(const std::string &id, const std::string &name)
    {
        std::ofstream(dir_ / "cores" / (id + ".info"))
            << "display_name = \"" << name << "\"\nsupported_extensions = \"tst\"\ncorename = \""
            << name << "\"\n";
    }
    // Starts the frontend without content and puts the menu on a recording driver.
    void start()
    {
        fs::path cfg = dir_ / "test.cfg";
        std::ofstream(cfg) << "config_save_on_exit = \"false\"\naudio_enable = "
                              "\"false\"\nvideo_driver = \"null\"\n"
                           << "vantric_directory = \"" << (dir_ / "cores").string() << "\"\n"
                           << "vantric_info_path = \"" << (dir_ / "cores").string() << "\"\n"
                           << "bitgui_browser_directory = \"" << (dir_ / "games").string() << "\"\n"
                           << "content_history_directory = \"" << dir_.string() << "\"\n"
                           << "content_favorites_directory = \"" << dir_.string() << "\"\n"
                           << "core_info_cache_enable = \"false\"\n";
        args_ = {"quorvane_app", "-c", cfg.string(), "--menu"};
        ASSERT_EQ(inproc::start_frontend(args_, argv_), 0);
        started_ = true;
        frontend_state_t *st = frontend_state_get_ptr();
        bool own = st->menu_data_own;
        st->menu_data_own = false;
        menu_driver_request(MENU_REQ_DEINIT, nullptr);
        st->menu_data_own = own;
        menu_state_get_ptr()->menu_driver_ctx = &g_recorder;
        ASSERT_TRUE(menu_driver_setup(host_settings(), false));
        menu_state_enter();
        ASSERT_STREQ(menu_entries_get_label(), "main_menu");
    }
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
        size_t at = t.rfind("load_game path=");
        if (at == std::string::npos)
            return "";
        size_t end = t.find(" size=", at);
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
    EXPECT_NE(read_file(dir_ / "content_history.vpl").find("\"path\": \"" + game + "\""),
              std::string::npos);
    // The running game goes to the favourites with the core it runs on.
    file_list *list = menu_entries_get_selection_buf_ptr();
    ASSERT_TRUE(menu_entries_append(list, "", "favorites_add", MSG_ID_KEY_FAVORITES_ADD, 0, 0, 0));
    const menu_entry_callbacks_t *cbs =
        (const menu_entry_callbacks_t *)list->list[list->size - 1].actiondata;
    EXPECT_EQ(cbs->cb_ok("", "favorites_add", 0, list->size - 1, 0), 0);
    std::string favorites = read_file(dir_ / "content_favorites.vpl");
    EXPECT_NE(favorites.find("\"path\": \"" + game + "\""), std::string::npos) << favorites;
    EXPECT_NE(favorites.find("testcore.so"), std::string::npos) << favorites;
    EXPECT_NE(favorites.find("\"core_name\": \"Test Core\""), std::string::npos) << favorites;
}

// Load Core opens the cores folder (it once opened the list of drives, looking the folder up under
// a name no setting has), listed with the program's own cores (the N64 core beside the program),
// each library once though the cores folder links to it, and OK on a core there loads it.
TEST_F(MenuLoad, LoadCoreBrowsesTheCoresFolder)
{
    const fs::path own =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "kolvinar_core.so";
    ASSERT_TRUE(fs::exists(own)) << own;
    fs::create_symlink(own, dir_ / "cores" / "kolvinar_core.so");
    start();
    ASSERT_EQ(ok_on("load_core"), 0);
    file_list *stack = menu_entries_get_menu_stack_ptr();
    ASSERT_TRUE(stack && stack->size);
    const char *shown = stack->list[stack->size - 1].path;
    EXPECT_EQ(fs::path(shown ? shown : "").lexically_normal(), (dir_ / "cores").lexically_normal());
    const std::vector<std::string> l = labels();
    EXPECT_NE(std::find(l.begin(), l.end(), "testcore.so"), l.end());
    EXPECT_EQ(std::count(l.begin(), l.end(), "kolvinar_core.so"), 1);
    EXPECT_EQ(ok_on("testcore.so"), 0);
    EXPECT_EQ(fs::path(frontend_state_get_ptr()->path_core).filename(), "testcore.so");
}

TEST_F(MenuLoad, TwoCoresForTheExtensionOpenTheCoreListFirst)
{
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
    EXPECT_EQ(ok_at(0), 0);
    EXPECT_EQ(loaded_path(), (dir_ / "games" / "game.tst").string());
    EXPECT_EQ(fs::path(frontend_state_get_ptr()->path_core).filename(), "second.so");
}

TEST_F(MenuLoad, AnArchiveMemberLoadsAsArchiveHashMember)
{
    fs::remove(dir_ / "games" / "game.tst");
    ASSERT_EQ(
        std::system(("cd '" + (dir_ / "games").string() + "' && printf 'xxxxxxxx' > game.tst && " +
                     "python3 -c \"import "
                     "zipfile;z=zipfile.ZipFile('a.zip','w');z.write('game.tst');z.close()\"" +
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
std::string captured_log;
void capture_log(const char *text)
{
    captured_log += text;
}

// With the built-in image viewer on, OK on a picture in Load Content opens it there: the viewer's
// first frame is the picture. A file that only looks like a picture leaves the frontend without
// content and says on screen and in the log why it was not shown.
TEST_F(MenuLoad, APictureOpensInTheImageViewerOrSaysWhyNot)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Three pixels, blue-green-red as the PNG writer takes them: red, green, blue.
    const uint8_t bgr[9] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    ASSERT_TRUE(vpng_save_image_bgr24((dir_ / "games" / "pic.png").c_str(), bgr, 3, 1, 9));
    std::ofstream(dir_ / "games" / "bad.png") << "not a picture at all";
    verbosity_enable();
    log_set_debugger_output(capture_log);
    struct Restore
    {
        ~Restore()
        {
            log_set_debugger_output(nullptr);
        }
    } restore;
    for (const char *name : {"bad.png", "pic.png"})
    {
        SCOPED_TRACE(name);
        const bool good = std::strcmp(name, "pic.png") == 0;
        start();
        ASSERT_TRUE(host_settings()->bools.builtin_imageviewer_enable);
        frontend_state_t *st = frontend_state_get_ptr();
        open_start_directory();
        osd_msg_queue_init();
        captured_log.clear();
        EXPECT_EQ(ok_on(name), good ? 0 : -1);
        if (!good)
        {
            EXPECT_EQ(st->core_type, (unsigned)CORE_TYPE_DUMMY);
            std::string said;
            while (const char *m = message_queue_pull(osd_msg_queue_get()))
                said += std::string(m) + "\n";
            const std::string why = "Cannot show \"bad.png\": it is not a picture";
            EXPECT_NE(said.find(why), std::string::npos) << said;
            EXPECT_NE(captured_log.find(why), std::string::npos) << captured_log;
        }
        else
        {
            EXPECT_EQ(st->core_type, (unsigned)CORE_TYPE_IMAGE_VIEWER);
            EXPECT_EQ(std::string(st->path_content), (dir_ / "games" / "pic.png").string());
            EXPECT_FALSE(st->menu_alive) << "the menu stays up over the picture";
            st->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
            ASSERT_EQ(vst->frame_cache_width, 3u);
            ASSERT_EQ(vst->frame_cache_height, 1u);
            ASSERT_NE(vst->frame_cache_data, nullptr);
            const uint32_t *shown = (const uint32_t *)vst->frame_cache_data;
            EXPECT_EQ(shown[0] & 0xFFFFFFu, 0xFF0000u);
            EXPECT_EQ(shown[1] & 0xFFFFFFu, 0x00FF00u);
            EXPECT_EQ(shown[2] & 0xFFFFFFu, 0x0000FFu);
        }
        frontend_exit();
        started_ = false;
    }
}

// Entries the crawl does not open: they leave the menu, change the installation, start downloads
// or wait for the user outside the menu.
bool denied(const std::string &label, unsigned type, uint32_t id)
{
    static const std::set<std::string> k_deny = {"quit_quorvane",
                                                 "close_content",
                                                 "unload_core",
                                                 "restart_content",
                                                 "resume_content",
                                                 "save_new_config",
                                                 "take_screenshot",
                                                 "core_updater_list",
                                                 "update_installed_cores",
                                                 "thumbnails_updater_list",
                                                 "pl_thumbnails_updater_list",
                                                 "download_core_content",
                                                 "download_core_content_dirs",
                                                 "update_assets",
                                                 "update_core_info_files",
                                                 "update_autoconfig_profiles",
                                                 "update_cheats",
                                                 "update_databases",
                                                 "update_overlays",
                                                 "update_cg_shaders",
                                                 "update_glsl_shaders",
                                                 "update_slang_shaders",
                                                 "core_delete",
                                                 "delete_playlist",
                                                 "delete_entry",
                                                 "core_create_backup",
                                                 "menu_disable_kiosk_mode",
                                                 "start_core",
                                                 "help_send_debug_info",
                                                 "refresh_rooms",
                                                 "connect_room",
                                                 "menu_netplay_enable_host",
                                                 "menu_netplay_enable_client",
                                                 "load_disc",
                                                 "dump_disc",
                                                 "scan_directory",
                                                 "scan_file",
                                                 "manual_content_scan_start"};
    if (k_deny.count(label) || id == 1325 || id == 1322)
        return true;
    // Files, folders and cores would leave the menu's own lists for the disk or a game.
    return type == ENTRY_TYPE_PLAIN || type == ENTRY_TYPE_DIRECTORY ||
           type == ENTRY_TYPE_PARENT_DIRECTORY || type == ENTRY_TYPE_CORE ||
           type == ENTRY_TYPE_ARCHIVE || type == ENTRY_TYPE_IN_ARCHIVE;
}

struct crawl
{
    std::set<std::string> seen;
    size_t lists = 0;

    // Reads everything a driver would show of the current list.
    void read_list()
    {
        char title[512] = "";
        menu_entries_get_title(title, sizeof(title));
        const menu_entry_callbacks_t *top =
            (const menu_entry_callbacks_t *)menu_entries_get_menu_stack_ptr()
                ->list[menu_entries_get_menu_stack_ptr()->size - 1]
                .actiondata;
        if (top && top->cb_title)
            EXPECT_TRUE(*title && std::strcmp(title, "null") != 0) << menu_entries_get_label();
        EXPECT_STRNE(title, "null") << menu_entries_get_label();
        file_list *l = menu_entries_get_selection_buf_ptr();
        for (size_t i = 0; i < l->size; i++)
        {
            menu_entry_t e;
            std::memset(&e, 0, sizeof(e));
            e.path_enabled = e.label_enabled = e.rich_label_enabled = e.value_enabled =
                e.sublabel_enabled = true;
            menu_entry_get(&e, 0, i, nullptr, true);
            EXPECT_TRUE(std::memchr(e.sublabel, 0, sizeof(e.sublabel)) &&
                        std::memchr(e.value, 0, sizeof(e.value)));
        }
    }

    void visit(unsigned depth)
    {
        lists++;
        read_list();
        if (depth >= 4 || lists > 600)
            return;
        file_list *stack = menu_entries_get_menu_stack_ptr();
        size_t level = stack->size;
        for (size_t i = 0; i < menu_entries_get_selection_buf_ptr()->size; i++)
        {
            file_list *l = menu_entries_get_selection_buf_ptr();
            const file_list_item &item = l->list[i];
            const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)item.actiondata;
            std::string label = item.label ? item.label : "";
            if (!cbs || cbs->cb_ok == entry_ok_default ||
                denied(label, item.type, cbs->label_msg_id))
                continue;
            std::string key = std::string(menu_entries_get_label()) + "/" + label + "/" +
                              std::to_string(item.type);
            if (!seen.insert(key).second)
                continue;
            if (ok_at(i) != 0 || !frontend_state_get_ptr()->menu_alive)
            {
                menu_state_enter();
                continue;
            }
            if (stack->size > level)
            {
                visit(depth + 1);
                while (stack->size > level)
                {
                    menu_entry_t e;
                    std::memset(&e, 0, sizeof(e));
                    menu_entry_action(&e, menu_state_get_ptr()->selection_ptr, MENU_ACTION_CANCEL);
                }
                // The list below is rebuilt when it is shown again.
                menu_list_refresh_current();
            }
        }
    }
};

TEST_F(MenuLoad, EveryListReachableByOkOpensAndReads)
{
    start();
    crawl c;
    c.visit(0);
    EXPECT_GT(c.lists, 20u);
    EXPECT_EQ(menu_entries_get_menu_stack_ptr()->size, 1u);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu");
}
// Manual scan: "Content Directory" browses from the start directory, and "<Scan This Directory>"
// makes the folder shown the one to scan and goes back to the manual scan's list.
TEST_F(MenuLoad, TheManualScanFolderIsPickedInItsBrowser)
{
    start();
    // The main menu's "Import Content" row, as a driver that shows it lists it.
    ASSERT_TRUE(menu_entries_append(menu_entries_get_selection_buf_ptr(), "Import Content",
                                    "add_content", menu_msg_id_of_key("add_content"),
                                    ENTRY_TYPE_ACTION, 0, 0));
    ASSERT_EQ(ok_on("add_content"), 0);
    ASSERT_EQ(ok_on("manual_content_scan_list"), 0);
    ASSERT_STREQ(menu_entries_get_label(), "deferred_manual_content_scan_list");
    ASSERT_EQ(ok_on("manual_content_scan_dir"), 0);
    ASSERT_STREQ(menu_entries_get_label(), "manual_content_scan_dir");
    file_list *stack = menu_entries_get_menu_stack_ptr();
    EXPECT_EQ(std::string(stack->list[stack->size - 1].path), (dir_ / "games").string());
    ASSERT_TRUE(menu_list_refresh_current());
    size_t depth = stack->size;
    ASSERT_EQ(ok_on("scan_this_directory"), 0);
    EXPECT_STREQ(menu_entries_get_label(), "deferred_manual_content_scan_list");
    EXPECT_LT(menu_entries_get_menu_stack_ptr()->size, depth);
    EXPECT_EQ(std::string(manual_content_scan_get_ptr()->content_dir), (dir_ / "games").string());

    // The browser opens again where the folder was picked.
    ASSERT_TRUE(menu_list_refresh_current());
    ASSERT_EQ(ok_on("manual_content_scan_dir"), 0);
    stack = menu_entries_get_menu_stack_ptr();
    EXPECT_EQ(std::string(stack->list[stack->size - 1].path), (dir_ / "games").string());
}

// Scan Directory: the browser opens in the start directory and "<Scan This Directory>" scans the
// folder shown against the databases into a playlist per database.
TEST_F(MenuLoad, ScanDirectoryScansTheFolderShown)
{
    start();
    fs::create_directories(dir_ / "db");
    fs::create_directories(dir_ / "playlists");
    mp::write(
        (dir_ / "db" / "Sys.vdb").string(),
        mp::database({mp::map({{"name", mp::str("The Game")}, {"crc", mp::crc(0x3ad2ac12)}})}));
    settings_t *s = host_settings();
    std::snprintf(s->paths.content_database_path, sizeof(s->paths.content_database_path), "%s",
                  (dir_ / "db").c_str());
    std::snprintf(s->paths.playlist_directory, sizeof(s->paths.playlist_directory), "%s",
                  (dir_ / "playlists").c_str());
    s->bools.scan_without_core_match = true;
    ASSERT_TRUE(menu_entries_append(menu_entries_get_selection_buf_ptr(), "Import Content",
                                    "add_content", menu_msg_id_of_key("add_content"),
                                    ENTRY_TYPE_ACTION, 0, 0));
    ASSERT_EQ(ok_on("add_content"), 0);
    ASSERT_EQ(ok_on("scan_directory"), 0);
    file_list *stack = menu_entries_get_menu_stack_ptr();
    EXPECT_EQ(std::string(stack->list[stack->size - 1].path), (dir_ / "games").string());
    ASSERT_TRUE(menu_list_refresh_current());
    ASSERT_EQ(ok_on("scan_this_directory"), 0);
    task_queue_wait(nullptr, nullptr);
    std::string pl = read_file(dir_ / "playlists" / "Sys.vpl");
    EXPECT_NE(pl.find("\"path\": \"" + (dir_ / "games" / "game.tst").string() + "\""),
              std::string::npos)
        << pl;
    EXPECT_NE(pl.find("\"label\": \"The Game\""), std::string::npos) << pl;
    EXPECT_NE(pl.find("\"crc32\": \"3AD2AC12|crc\""), std::string::npos) << pl;
}

// A search in a folder browser filters its list, in Load Content's browser and in the browsers of
// Import Content alike (the scan folder browser jumped to the first match instead); the fixed
// "<Scan This Directory>" row stays.
TEST_F(MenuLoad, TheFolderBrowsersFilterBySearchAlike)
{
    start();
    std::ofstream(dir_ / "games" / "other.tst") << std::string(64, 'y');
    fs::create_directories(dir_ / "games" / "other_folder");
    fs::create_directories(dir_ / "games" / "sub");
    // The manual scan's browser opens at its folder, which another test may have picked.
    std::snprintf(manual_content_scan_get_ptr()->content_dir,
                  sizeof(manual_content_scan_get_ptr()->content_dir), "%s",
                  (dir_ / "games").c_str());
    ASSERT_TRUE(menu_entries_append(menu_entries_get_selection_buf_ptr(), "Import Content",
                                    "add_content", menu_msg_id_of_key("add_content"),
                                    ENTRY_TYPE_ACTION, 0, 0));
    ASSERT_EQ(ok_on("add_content"), 0);
    for (const char *browser : {"scan_directory", "scan_file", "manual_content_scan_list"})
    {
        SCOPED_TRACE(browser);
        file_list *stack = menu_entries_get_menu_stack_ptr();
        const size_t depth = stack->size;
        ASSERT_TRUE(menu_list_refresh_current());
        ASSERT_EQ(ok_on(browser), 0);
        if (std::strcmp(browser, "manual_content_scan_list") == 0)
        {
            ASSERT_TRUE(menu_list_refresh_current());
            ASSERT_EQ(ok_on("manual_content_scan_dir"), 0);
        }
        stack = menu_entries_get_menu_stack_ptr();
        const file_list_item &top = stack->list[stack->size - 1];
        ASSERT_EQ(std::string(top.path ? top.path : ""), (dir_ / "games").string());
        EXPECT_TRUE(menu_list_supports_search(top.label, top.type)) << top.label;
        ASSERT_TRUE(menu_search_terms_push("oth"));
        ASSERT_TRUE(menu_list_refresh_current());
        std::vector<std::string> shown;
        file_list *list = menu_entries_get_selection_buf_ptr();
        for (size_t i = 0; i < list->size; i++)
            shown.push_back(list->list[i].path ? list->list[i].path : "");
        auto has = [&](const char *name)
        { return std::find(shown.begin(), shown.end(), name) != shown.end(); };
        EXPECT_TRUE(has("other_folder"));
        EXPECT_EQ(has("other.tst"), std::strcmp(browser, "scan_file") == 0)
            << "the folder browsers list folders only";
        EXPECT_FALSE(has("sub"));
        EXPECT_FALSE(has("game.tst"));
        while (menu_entries_get_menu_stack_ptr()->size > depth)
        {
            size_t selection = 0;
            menu_entries_pop_stack(&selection, false);
        }
    }
}

// The Online Updater offers the Core Downloader while "menu_show_core_updater" is on.
TEST_F(MenuLoad, TheOnlineUpdaterListsTheCoreDownloader)
{
    start();
    for (bool shown : {true, false})
    {
        host_settings()->bools.menu_show_core_updater = shown;
        ASSERT_EQ(ok_on("online_updater"), 0);
        std::vector<std::string> rows = labels();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0] == "core_updater_list", shown);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "core_updater_list"), shown ? 1 : 0);
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
        menu_state_get_ptr()->selection_ptr = selection;
        ASSERT_TRUE(menu_list_refresh_current());
        ASSERT_STREQ(menu_entries_get_label(), "main_menu");
    }
}

std::string g_picked;
std::string pick(void)
{
    return g_picked;
}

TEST_F(MenuLoad, OpenStartsTheBrowserAtThePickedFolderOrStaysWhenCancelled)
{
    start();
    winrt_storage::storage_set_folder_picker(pick);
    file_list *list = menu_entries_get_selection_buf_ptr();
    ASSERT_TRUE(menu_entries_append(list, "", "folder_picker_open", MSG_ID_KEY_FOLDER_PICKER_OPEN,
                                    0, 0, 0));
    const menu_entry_callbacks_t *cbs =
        (const menu_entry_callbacks_t *)list->list[list->size - 1].actiondata;
    ASSERT_NE(cbs, nullptr);

    g_picked.clear();
    EXPECT_EQ(cbs->cb_ok("", "folder_picker_open", 0, list->size - 1, 0), 0);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu") << "a cancelled picker opens nothing";

    g_picked = (dir_ / "games").string();
    EXPECT_EQ(cbs->cb_ok("", "folder_picker_open", 0, list->size - 1, 0), 0);
    EXPECT_STREQ(menu_entries_get_label(), "favorites");
    file_list *stack = menu_entries_get_menu_stack_ptr();
    EXPECT_EQ(std::string(stack->list[stack->size - 1].path), g_picked);
    EXPECT_EQ(stack->list[stack->size - 1].type, 166u);
    // The level's own push builds its list when the menu refreshes.
    ASSERT_TRUE(menu_list_refresh_current());
    EXPECT_EQ(ok_on("game.tst"), 0);
    EXPECT_EQ(loaded_path(), g_picked + "/game.tst");
    winrt_storage::storage_set_folder_picker(nullptr);
}
// A playlist of one row for the game, with the given core, installed as the menu's playlist.
playlist_t *one_row_playlist(const fs::path &file, const std::string &game, const char *core)
{
    playlist_config_t config{};
    config.capacity = 10;
    playlist_config_set_path(&config, file.c_str());
    playlist_t *pl = playlist_init(&config);
    playlist_entry e{};
    e.path = (char *)game.c_str();
    e.label = (char *)"The Game";
    e.core_path = (char *)core;
    e.core_name = (char *)(std::strcmp(core, "DETECT") == 0 ? "DETECT" : "Test Core");
    playlist_push(pl, &e);
    playlist_write_file(pl);
    menu_playlist_install(pl);
    return pl;
}

// OK on the playlist row's "Run" entry.
int run_row(size_t row)
{
    file_list *list = menu_entries_get_selection_buf_ptr();
    if (!menu_entries_append(list, "Run", "collection", menu_msg_id_of_key("collection"),
                             ENTRY_TYPE_ACTION_BY_LABEL, 0, row))
        return -2;
    const menu_entry_callbacks_t *cbs =
        (const menu_entry_callbacks_t *)list->list[list->size - 1].actiondata;
    return cbs->cb_ok("Run", "collection", ENTRY_TYPE_ACTION_BY_LABEL, list->size - 1, row);
}

TEST_F(MenuLoad, APlaylistRowLoadsWithItsCoreOrAsksForOne)
{
    start();
    std::string game = (dir_ / "games" / "game.tst").string();
    std::string core = (dir_ / "cores" / "testcore.so").string();

    // A row whose core is unknown, in a playlist without a default core: the core list comes up
    // to set the row's core.
    one_row_playlist(dir_ / "detect.vpl", game, "DETECT");
    EXPECT_EQ(run_row(0), 0);
    EXPECT_STREQ(menu_entries_get_label(), "deferred_core_list_set");
    EXPECT_EQ(loaded_path(), "");
    // It offers the cores that open the row's content, and choosing one sets the row's core.
    ASSERT_TRUE(menu_list_refresh_current());
    file_list *cores = menu_entries_get_selection_buf_ptr();
    ASSERT_EQ(cores->size, 1u);
    EXPECT_EQ(std::string(cores->list[0].path ? cores->list[0].path : ""), core);
    const menu_entry_callbacks_t *pick = (const menu_entry_callbacks_t *)cores->list[0].actiondata;
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->cb_ok(core.c_str(), cores->list[0].label, cores->list[0].type, 0, 0), 0);
    EXPECT_NE(read_file(dir_ / "detect.vpl").find("testcore.so"), std::string::npos);

    // "Set Core Association" among the row's actions (not at the row's own position) offers
    // the same cores for that row.
    one_row_playlist(dir_ / "set.vpl", game, "DETECT");
    file_list *actions = menu_entries_get_selection_buf_ptr();
    for (const char *filler : {"Run", "Rename"})
        menu_entries_append(actions, filler, "", 0, 0, 0, 0);
    ASSERT_TRUE(menu_entries_append(actions, "Set Core Association", "set_core_association",
                                    menu_msg_id_of_key("set_core_association"),
                                    ENTRY_TYPE_ACTION_BY_LABEL, 0, 0));
    size_t at = actions->size - 1;
    ASSERT_GT(at, 0u);
    const menu_entry_callbacks_t *set =
        (const menu_entry_callbacks_t *)actions->list[at].actiondata;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->cb_ok("Set Core Association", "set_core_association", ENTRY_TYPE_ACTION_BY_LABEL,
                         at, 0),
              0);
    ASSERT_TRUE(menu_list_refresh_current());
    cores = menu_entries_get_selection_buf_ptr();
    ASSERT_EQ(cores->size, 1u);
    EXPECT_EQ(std::string(cores->list[0].path ? cores->list[0].path : ""), core);
    pick = (const menu_entry_callbacks_t *)cores->list[0].actiondata;
    EXPECT_EQ(pick->cb_ok(core.c_str(), cores->list[0].label, cores->list[0].type, 0, 0), 0);
    EXPECT_NE(read_file(dir_ / "set.vpl").find("testcore.so"), std::string::npos);

    // With a default core the row gets that core written into the playlist, then loads.
    playlist_t *pl = one_row_playlist(dir_ / "default.vpl", game, "DETECT");
    pl->default_core_path = strdup(core.c_str());
    pl->default_core_name = strdup("Test Core");
    EXPECT_EQ(run_row(0), 0);
    EXPECT_EQ(loaded_path(), game);
    EXPECT_NE(read_file(dir_ / "default.vpl").find("testcore.so"), std::string::npos);

    // A row whose file is gone shows the failure and loads nothing.
    one_row_playlist(dir_ / "gone.vpl", (dir_ / "games" / "missing.tst").string(), core.c_str());
    std::string before = read_file(dir_ / "trace.txt");
    EXPECT_EQ(run_row(0), -1);
    EXPECT_EQ(read_file(dir_ / "trace.txt"), before);
    menu_playlist_release();
}
TEST_F(MenuLoad, ARemapFileSetsOnlyDevicesTheCoreOffers)
{
    start();
    open_start_directory();
    ASSERT_EQ(ok_on("game.tst"), 0);
    ASSERT_EQ(inproc::sysram_u32(0x20) & 0xFFFFu, 0x0101u) << "both ports start as joypads";
    unsigned second = host_settings()->uints.input_vantric_device[1];

    // Port 1 gets "None" (offered); port 2 would get device 5, which the core never offered.
    std::ofstream(dir_ / "pad.rmp")
        << "input_vantric_device_p1 = \"0\"\ninput_vantric_device_p2 = \"5\"\n";
    menu_state_enter();
    ASSERT_TRUE(menu_entries_append(menu_entries_get_menu_stack_ptr(), dir_.c_str(),
                                    "remap_file_load", MSG_ID_KEY_REMAP_FILE_LOAD, 0, 0, 0));
    file_list *list = menu_entries_get_selection_buf_ptr();
    ASSERT_TRUE(menu_entries_append(list, "pad.rmp", "", 0, ENTRY_TYPE_REMAP, 0, 0));
    const menu_entry_callbacks_t *cbs =
        (const menu_entry_callbacks_t *)list->list[list->size - 1].actiondata;
    EXPECT_EQ(cbs->cb_ok("pad.rmp", "", ENTRY_TYPE_REMAP, list->size - 1, 0), 0);
    EXPECT_EQ(inproc::sysram_u32(0x20) & 0xFFFFu, 0x0100u)
        << "port 1 now None, port 2 still a joypad";
    EXPECT_EQ(host_settings()->uints.input_vantric_device[0], 0u);
    EXPECT_EQ(host_settings()->uints.input_vantric_device[1], second);

    // A file that is not there loads nothing.
    EXPECT_EQ(cbs->cb_ok("absent.rmp", "", ENTRY_TYPE_REMAP, list->size - 1, 0), -1);
}
} // namespace
