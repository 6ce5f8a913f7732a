// The file browser over a folder the test makes (hidden files, a zip, the extension filter and
// the browser modes), the core browser over a folder of core libraries and the installed cores,
// and the core lists over core information files the test writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "lists_fixture.h"
#include "winrt/storage/program_cores.h"

namespace fs = std::filesystem;

namespace
{
// One list entry as the tests compare it, by text and type only. Labels and alternative texts are
// left out, so a test that cares about them reads them from the list itself.
struct row
{
    std::string path;
    unsigned type;
    bool operator==(const row &o) const
    {
        return path == o.path && type == o.type;
    }
};
// GoogleTest finds this operator through the argument's namespace and uses it to print rows when a
// comparison fails; without it a failure would show raw bytes.
std::ostream &operator<<(std::ostream &os, const row &r)
{
    return os << "{" << r.path << ", " << r.type << "}";
}
using rows = std::vector<row>;

// Parent folders are made first because an output stream does not create them. The stream is a
// temporary, so it is flushed and closed when its statement ends, and the file is complete before
// a caller lists the folder.
void write_file(const fs::path &p, const std::string &body = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << body;
}

// The browser mode and the core information list are shared by the whole process, not held by the
// fixture, so both are put back around each test.
class BrowserLists : public lists_test::ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        file_browser_mode_reset();
    }
    void TearDown() override
    {
        // The mode test ends with mode 9 still set; resetting here keeps it from reaching tests
        // that use another fixture. The base tear-down comes last, after this class has cleaned
        // up.
        file_browser_mode_reset();
        core_info_deinit_list();
        ListTest::TearDown();
    }
    // Takes a snapshot of the shown list. The strings are copies, so the result stays usable after
    // the list is cleared and built again. A null path becomes an empty string, since a
    // std::string cannot be made from null.
    static rows listed()
    {
        rows out;
        for (size_t i = 0; i < entries()->size; i++)
            out.push_back(
                {entries()->list[i].path ? entries()->list[i].path : "", entries()->list[i].type});
        return out;
    }
    // The display text of entry i, with null read as empty so that it can be compared directly.
    // The index must be below the list size.
    static std::string alt(size_t i)
    {
        return entries()->list[i].alt ? entries()->list[i].alt : "";
    }
    // The content folder: two folders, content files, a hidden file and folder, a zip, a picture.
    void make_content_folder()
    {
        fs::create_directories(dir_ / "b_dir");
        fs::create_directories(dir_ / "a_dir");
        fs::create_directories(dir_ / ".hidden_dir");
        write_file(dir_ / "game.z64");
        // The capital G makes the sort order visible: by bytes 'G' (71) comes before 'g' (103) and
        // this file would be first, while ignoring case '.' (46) comes before '2' (50), so
        // "game.z64" leads.
        write_file(dir_ / "Game2.N64");
        write_file(dir_ / "notes.txt");
        // Its extension passes the "z64|n64" filter, so only the hidden-files setting can keep it
        // out of the list.
        write_file(dir_ / ".hidden.z64");
        write_file(dir_ / "pic.png");
        make_zip(dir_ / "pack.zip", {"top.z64", "sub/inner.z64", "readme.txt"});
    }
    // Builds the archive with a short Python script that gets the zip path as its argument, so
    // python3 must be on the search path. Member names are pasted between single quotes and must
    // not contain a quote or a backslash.
    void make_zip(const fs::path &zip, const std::vector<std::string> &members)
    {
        std::string py = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
        for (const auto &m : members)
            py += "z.writestr('" + m + "', 'data')\n";
        py += "z.close()\n";
        write_file(dir_ / "mkzip.py", py);
        // The assertion returns from this helper alone, which is why the helper returns void; the
        // calling test carries on after a failure.
        ASSERT_EQ(
            std::system(
                ("python3 '" + (dir_ / "mkzip.py").string() + "' '" + zip.string() + "'").c_str()),
            0);
        // The script was written into the folder that the tests browse, so it has to go before a
        // listing is made.
        fs::remove(dir_ / "mkzip.py");
    }
    // The content browser's own call: plain files get type 1.
    void browse(const fs::path &path, const char *exts, bool hidden, bool filter,
                const char *label = "content", unsigned kind = MENU_LIST_KIND_75,
                unsigned type_default = ENTRY_TYPE_PLAIN)
    {
        // Clearing first lets one test browse several times, with each result holding only its own
        // entries.
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        menu_list_info_t info{};
        info.list = entries();
        // The strings are heap copies because menu_list_info_free releases them at the end. The
        // entry list is only borrowed by info: the tests go on reading it after that call.
        info.path = strdup(path.string().c_str());
        info.label = strdup(label);
        info.extensions = exts ? strdup(exts) : nullptr;
        info.type_default = type_default;
        menu_list_parse_file_browser(&info, kind, hidden, false, true, filter);
        menu_list_info_free(&info);
    }
};

TEST_F(BrowserLists, AFolderListsDirectoriesFirstThenFilesThatPassTheFilter)
{
    make_content_folder();
    // The filter drops "notes.txt" and "pic.png" but keeps "pack.zip", whose extension is not in
    // it, because archives can be entered. "Game2.N64" passes although the filter spells n64 in
    // lower case.
    browse(dir_, "z64|n64", false, true);
    // Folders, then archives, then files, each by name ignoring case.
    EXPECT_EQ(listed(), (rows{{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY},
                              {"a_dir", ENTRY_TYPE_DIRECTORY},
                              {"b_dir", ENTRY_TYPE_DIRECTORY},
                              {"pack.zip", ENTRY_TYPE_ARCHIVE},
                              {"game.z64", ENTRY_TYPE_PLAIN},
                              {"Game2.N64", ENTRY_TYPE_PLAIN}}));
    // The parent entry carries the folder it leaves as its label.
    EXPECT_EQ(std::string(entries()->list[0].label), dir_.string());

    // Hidden entries follow the setting; without the filter every file shows, and a picture opens
    // in the image viewer.
    browse(dir_, "z64|n64", true, false);
    rows all = listed();
    // The lambda holds a reference to the snapshot, so assigning a new listing to the variable is
    // enough for the later checks to look at the new rows.
    auto has = [&](const row &r) { return std::find(all.begin(), all.end(), r) != all.end(); };
    EXPECT_TRUE(has({".hidden_dir", ENTRY_TYPE_DIRECTORY}));
    EXPECT_TRUE(has({".hidden.z64", ENTRY_TYPE_PLAIN}));
    EXPECT_TRUE(has({"notes.txt", ENTRY_TYPE_PLAIN}));
    EXPECT_TRUE(has({"pic.png", ENTRY_TYPE_IMAGE_VIEWER}));

    // The wallpaper browser gives pictures the plain image type.
    browse(dir_, "png", false, true, "wallpaper", MENU_LIST_MENU_WALLPAPER, ENTRY_TYPE_IMAGE);
    all = listed();
    EXPECT_TRUE(has({"pic.png", ENTRY_TYPE_IMAGE}));

    // "scan_file" lists every file even with the filter on.
    browse(dir_, "z64", false, true, "scan_file");
    all = listed();
    EXPECT_TRUE(has({"notes.txt", ENTRY_TYPE_PLAIN}));
}

TEST_F(BrowserLists, TheModesAddTheirTopEntryAndTheDirectoryModesShowFoldersOnly)
{
    // A single plain file and no subfolder: a mode that shows folders only must leave it out and
    // fall back to the "No Items" row, while a file mode must show it.
    write_file(dir_ / "only_a_file.z64");
    // Modes 2 and 4 show the same text and differ only in the entry type, so the type comparison
    // is what tells them apart. Modes 8 and 9 list the file itself, each with its own type.
    const struct
    {
        unsigned mode;
        rows expected;
    } cases[] = {
        {1,
         {{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY},
          {"<Use This Directory>", ENTRY_TYPE_USE_DIRECTORY},
          {"No Items", ENTRY_TYPE_NO_ITEMS}}},
        {2,
         {{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY},
          {"<Scan This Directory>", ENTRY_TYPE_SCAN_DIRECTORY},
          {"No Items", ENTRY_TYPE_NO_ITEMS}}},
        {4,
         {{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY},
          {"<Scan This Directory>", ENTRY_TYPE_SCAN_DIRECTORY_ALT},
          {"No Items", ENTRY_TYPE_NO_ITEMS}}},
        {8,
         {{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY},
          {"only_a_file.z64", ENTRY_TYPE_VIDEO_FONT}}},
        {9,
         {{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY},
          {"only_a_file.z64", ENTRY_TYPE_PLAYLIST_COLLECTION}}},
    };
    for (const auto &c : cases)
    {
        // The mode is read while the list is built, so it is set before browsing. Each round
        // replaces the previous mode, and no filter is used, so a missing file is due to the mode
        // alone.
        file_browser_mode_set(c.mode);
        browse(dir_, nullptr, false, false);
        EXPECT_EQ(listed(), c.expected) << "mode " << c.mode;
    }
}

TEST_F(BrowserLists, AnArchiveListsItsMembersByInnerPathWithoutAParent)
{
    make_zip(dir_ / "pack.zip", {"top.z64", "sub/inner.z64", "readme.txt"});
    // The path names the archive file itself, which the browser opens like a folder. Of the three
    // members the filter drops "readme.txt", leaving two.
    browse(dir_ / "pack.zip", "z64", false, true);
    rows got = listed();
    // This has to stop the test on a wrong size, because the first two rows are read by index
    // below.
    ASSERT_EQ(got.size(), 2u);
    for (const row &r : got)
        EXPECT_EQ(r.type, ENTRY_TYPE_IN_ARCHIVE) << r;
    std::vector<std::string> names{got[0].path, got[1].path};
    // Sorting here keeps the check independent of the order in which members are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sub/inner.z64", "top.z64"}));
}

TEST_F(BrowserLists, UnreadableFoldersAndArchivesSayWhatFailed)
{
    // A missing folder still gets its parent entry, so there is a way back, followed by the
    // message. The archive below shows the message alone.
    browse(dir_ / "missing", nullptr, false, false);
    EXPECT_EQ(listed(), (rows{{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY},
                              {"Directory Not Found", ENTRY_TYPE_NONE}}));
    // The extension is enough for the file to be taken for an archive; its text is no zip data, so
    // the failure comes while reading it.
    write_file(dir_ / "broken.zip", "not a zip at all");
    browse(dir_ / "broken.zip", nullptr, false, false);
    EXPECT_EQ(listed(), (rows{{"Unable to read compressed file.", ENTRY_TYPE_NONE}}));
}

// ---- Core browser -----------------------------------------------------------------------------

TEST_F(BrowserLists, TheCoreBrowserListsCoreLibrariesAndFolders)
{
    fs::path lib = dir_ / "lib";
    write_file(lib / "kolvinar_core.so");
    write_file(lib / "testcore.so");
    write_file(lib / "readme.txt");
    fs::create_directories(lib / "sub");
    menu_list_info_t info{};
    info.list = entries();
    info.path = strdup(lib.string().c_str());
    info.extensions = strdup("so");
    // The count covers the folder and the two libraries; "readme.txt" does not have the "so"
    // extension and is not counted.
    EXPECT_EQ(menu_list_parse_load_core(&info, false, nullptr, 0), 3);
    // A folder with a parent gets no parent entry here.
    EXPECT_EQ(listed(), (rows{{"sub", ENTRY_TYPE_DIRECTORY},
                              {"kolvinar_core.so", ENTRY_TYPE_CORE},
                              {"testcore.so", ENTRY_TYPE_CORE}}));
    // The parser leaves this flag on info for its caller.
    EXPECT_TRUE(info.need_sort);
    menu_list_info_free(&info);

    // At a root the parent entry leads back to the drive list.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_info_t root{};
    root.list = entries();
    root.path = strdup("/");
    root.extensions = strdup("so");
    menu_list_parse_load_core(&root, false, nullptr, 0);
    // What else a root folder holds depends on the machine, so only the first row is compared, and
    // this check makes sure there is one.
    ASSERT_GT(entries()->size, 0u);
    EXPECT_EQ(listed()[0], (row{"Parent Directory", ENTRY_TYPE_PARENT_DIRECTORY}));
    menu_list_info_free(&root);
}

TEST_F(BrowserLists, TheLoadCoreListAddsTheInstalledCores)
{
    char dir[4096];
    ASSERT_TRUE(uwp_program_cores_dir(dir, sizeof(dir)));
    EXPECT_TRUE(fs::exists(fs::path(dir) / "kolvinar_core.so")) << dir;
    // Four bytes cannot hold the folder path, so the call has to report failure. It comes after
    // the last use of the buffer, whose contents are not relied on afterwards.
    EXPECT_FALSE(uwp_program_cores_dir(dir, 4));

    // An empty folder contributes no libraries, so the cores found below can only come from the
    // installed ones.
    fs::create_directories(dir_ / "empty");
    menu_list_info_t info{};
    info.list = entries();
    info.path = strdup((dir_ / "empty").string().c_str());
    info.label = strdup("load_core");
    // This goes through the list builder instead of calling the parser, as adding the installed
    // cores is part of the whole load-core list.
    ASSERT_TRUE(menu_list_build(MENU_LIST_LOAD_CORE, &info, host_settings()));
    rows got = listed();
    auto has = [&](const char *name) {
        return std::find(got.begin(), got.end(), row{name, ENTRY_TYPE_CORE}) != got.end();
    };
    EXPECT_TRUE(has("kolvinar_core.so"));
    EXPECT_TRUE(has("testcore.so"));
    menu_list_info_free(&info);
}

// ---- Core lists -------------------------------------------------------------------------------

class CoreLists : public BrowserLists
{
protected:
    // Three cores for ".z64" content, with display names out of file order, and one for ".iso".
    void make_cores()
    {
        fs::path cores = dir_ / "cores", infos = dir_ / "info";
        // By file the order starts with alpha, beta; by display name it is Alpha Core (beta), Mid
        // Core (gamma), Zeta Core (alpha). A list sorted by the wrong key therefore shows up at
        // once.
        const struct
        {
            const char *file, *name, *exts;
        } rows_[] = {{"alpha", "Zeta Core", "z64|n64"},
                     {"beta", "Alpha Core", "z64"},
                     {"gamma", "Mid Core", "z64"},
                     {"delta", "Disc Core", "iso"}};
        for (const auto &r : rows_)
        {
            write_file(cores / (std::string(r.file) + ".so"));
            // A core and its information file are paired by their base name: "alpha.so" belongs to
            // "alpha.info".
            write_file(infos / (std::string(r.file) + ".info"),
                       std::string("display_name = \"") + r.name + "\"\nsupported_extensions = \"" +
                           r.exts + "\"\n");
        }
        // This core has no information file, so it claims no extension: it is absent from the
        // supported cores but counted by the core manager.
        write_file(cores / "noinfo.so");
        ASSERT_TRUE(core_info_init_list(infos.string().c_str(), cores.string().c_str(), "so", false,
                                        false));
        cores_ = cores;
    }
    fs::path cores_;
};

TEST_F(CoreLists, TheRunningCoreComesFirstAndTheOthersByName)
{
    make_cores();
    // The running core is recognised by its path, so this must be the same full path under which
    // the list holds the core.
    std::snprintf(frontend_state_get_ptr()->path_core, sizeof(frontend_state_get_ptr()->path_core),
                  "%s", (cores_ / "gamma.so").string().c_str());
    menu_list_info_t info{};
    info.list = entries();
    // The content file is never created; its extension decides. Three of the five cores name z64.
    int n = menu_list_parse_supported_cores(&info, (dir_ / "game.z64").string().c_str(),
                                            MSG_ID_KEY_DETECT_CORE_LIST_OK,
                                            MSG_ID_KEY_DETECT_CORE_LIST_OK_CURRENT_CORE);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(entries()->size, 3u);
    // By name alone Mid Core would be second, after Alpha Core. Being the running core moves it to
    // the front and gives it a different label.
    EXPECT_EQ(alt(0), "Current Core (Mid Core)");
    EXPECT_EQ(std::string(entries()->list[0].label), "detect_core_list_ok_current_core");
    EXPECT_EQ(alt(1), "Alpha Core");
    EXPECT_EQ(alt(2), "Zeta Core");
    EXPECT_EQ(std::string(entries()->list[2].label), "detect_core_list_ok");

    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_parse_supported_cores(&info, (dir_ / "song.mp3").string().c_str(),
                                    MSG_ID_KEY_DETECT_CORE_LIST_OK,
                                    MSG_ID_KEY_DETECT_CORE_LIST_OK_CURRENT_CORE);
    EXPECT_EQ(listed(), (rows{{"No Cores Available", ENTRY_TYPE_NONE}}));
    // The path lives in process-wide state, so it is emptied to leave no running core behind for
    // later tests.
    frontend_state_get_ptr()->path_core[0] = '\0';
}

TEST_F(CoreLists, TheCoreManagerFiltersByDisplayNameButKeepsCoresWithoutOne)
{
    make_cores();
    // The core information list names a core without information file after its file; take
    // that name away to have a record without a display name.
    core_info_list_t *cores = nullptr;
    ASSERT_TRUE(core_info_get_list(&cores) && cores);
    for (size_t i = 0; i < cores->count; i++)
        if (cores->list[i].path &&
            std::string(cores->list[i].path).find("noinfo") != std::string::npos)
        {
            // The record owns this string. Setting the pointer to null after the free keeps the
            // tear-down, which frees the list, from releasing it a second time.
            std::free(cores->list[i].display_name);
            cores->list[i].display_name = nullptr;
        }
    menu_list_info_t info{};
    info.list = entries();
    // Four cores with information files and "noinfo.so" make five; unlike the supported cores, no
    // content restricts this list.
    EXPECT_EQ(menu_list_parse_core_manager(&info), 5);
    EXPECT_EQ(alt(0), "Zeta Core"); // alpha.so, by path
    ASSERT_TRUE(menu_entries_append(menu_entries_get_menu_stack_ptr(), nullptr, "core_manager", 0,
                                    0, 0, 0));
    // The term is lower case while the name is "Disc Core", so the match has to ignore case. The
    // manager's own level is already on the menu stack at this point.
    ASSERT_TRUE(menu_search_terms_push("disc"));
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    // One core matches by name, and the one without a display name stays because there is no name
    // to test it against.
    EXPECT_EQ(menu_list_parse_core_manager(&info), 2);
    EXPECT_EQ(alt(0), "Disc Core");
    EXPECT_EQ(alt(1), ""); // noinfo.so has no display name
    for (const row &r : listed())
        EXPECT_EQ(r.type, ENTRY_TYPE_CORE_MANAGER_ENTRY);
}

TEST_F(CoreLists, OptionOverridesFollowTheOptionsInUse)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    menu_list_info_t info{};
    info.list = entries();
    st->core_type = CORE_TYPE_DUMMY;
    menu_list_parse_core_option_override(&info);
    EXPECT_EQ(listed(), (rows{{"No Settings Found", ENTRY_TYPE_NONE}}));

    core_option_manager_t *saved = chs->core_options;
    core_option_manager_t fake{};
    chs->core_options = &fake;
    st->core_type = CORE_TYPE_LIBRARY;
    st->is_inited = true;
    // With options active for the game, the list offers to remove them and has no create entries.
    chs->game_options_active = true;
    chs->folder_options_active = false;
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_parse_core_option_override(&info);
    std::vector<unsigned> types;
    for (const row &r : listed())
        types.push_back(r.type);
    EXPECT_EQ(types,
              (std::vector<unsigned>{ENTRY_TYPE_INFO_LINE, ENTRY_TYPE_GAME_CORE_OPTIONS_REMOVE,
                                     ENTRY_TYPE_CORE_OPTIONS_RESET}));
    // Now neither the game nor the folder has its own options, so both create entries appear in
    // place of the remove entry. The reset entry is there in both cases.
    chs->game_options_active = false;
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_parse_core_option_override(&info);
    types.clear();
    for (const row &r : listed())
        types.push_back(r.type);
    EXPECT_EQ(types, (std::vector<unsigned>{
                         ENTRY_TYPE_INFO_LINE, ENTRY_TYPE_GAME_CORE_OPTIONS_CREATE,
                         ENTRY_TYPE_FOLDER_CORE_OPTIONS_CREATE, ENTRY_TYPE_CORE_OPTIONS_RESET}));
    chs->core_options = saved;
    st->core_type = CORE_TYPE_DUMMY;
    st->is_inited = false;
}
} // namespace
