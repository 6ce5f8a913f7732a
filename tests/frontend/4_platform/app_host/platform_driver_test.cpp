// The "uwp" platform driver over fake /sys and /proc folders and a temporary data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <lists/file_list.h>
#include <lists/string_list.h>
#include <winrt/storage/app_dirs.h>
#include <winrt/storage/storage_access.h>
#include <winrt/ui/core_application.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/app_host/platform_driver.h"
#include "4_platform/app_host/uwp_storage.h"
#include "6_menu/menu_entry_types.h"
#include "7_app/app_view.h"
#include <queues/message_queue.h>

namespace
{

// Checks the platform driver against inputs the test controls: small text files shaped like the
// system's power, memory and processor information, environment variables, display figures and
// lists of roots. Helpers build these files under the folder in QV_TEST_HOME, or under /tmp
// without it, and the tests hand their paths to the readers and compare the outputs. Other tests
// set process-wide state, such as the device family, the data folder, the folder picker and the
// package list, before calling the driver, and reset or clear it afterwards so that later tests do
// not inherit it.
std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// Empties the folder as well as creating it, so files of an earlier run cannot change a result.
// The single quotes let the shell take names with spaces, such as "power_no capacity"; a name must
// not hold a single quote itself.
std::string fresh_dir(const std::string &name)
{
    std::string dir = home() + "/" + name;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before a reader opens it. The parent folder must exist already, since a stream does not create
// one.
void write(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// False for a missing path as well as for a plain file, so one call answers both "exists" and "is
// a folder".
bool is_dir(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A power-supply class folder with one supply per entry.
struct Supply
{
    // A null status, capacity or online leaves that file out of the supply's folder. The name and
    // type are used unconditionally and must not be null.
    const char *name, *type, *status, *capacity, *online;
};

std::string power_root(const std::string &name, std::initializer_list<Supply> supplies)
{
    std::string root = fresh_dir(name);
    for (const Supply &s : supplies)
    {
        std::string d = root + "/" + s.name;
        mkdir(d.c_str(), 0755);
        // Kernel attribute files end in a newline, so the fake ones do too and the reader has to
        // cope with it.
        write(d + "/type", std::string(s.type) + "\n");
        if (s.status)
            write(d + "/status", std::string(s.status) + "\n");
        if (s.capacity)
            write(d + "/capacity", std::string(s.capacity) + "\n");
        if (s.online)
            write(d + "/online", std::string(s.online) + "\n");
    }
    return root;
}

TEST(UwpDriver, PowerStateFromThePowerSupplyClass)
{
    struct Case
    {
        const char *what;
        // An initializer_list only refers to its elements. Written inside the braces of the array
        // below, they live as long as the array; a list assigned later from a temporary would be
        // left dangling.
        std::initializer_list<Supply> supplies;
        int state, percent;
    } cases[] = {
        {"desktop", {{"AC", "Mains", nullptr, nullptr, "1"}}, 1, 0},
        {"charging",
         {{"BAT0", "Battery", "Charging", "42", nullptr}, {"AC", "Mains", nullptr, nullptr, "1"}},
         2,
         42},
        {"full", {{"BAT0", "Battery", "Full", "100", nullptr}}, 3, 100},
        {"discharging", {{"BAT0", "Battery", "Discharging", "57", nullptr}}, 4, 57},
        {"no capacity", {{"BAT0", "Battery", "Discharging", nullptr, nullptr}}, 4, 0},
    };
    for (const Case &c : cases)
    {
        std::string root = power_root(std::string("power_") + c.what, c.supplies);
        // No case expects 7 for either output, so an output the reader fails to write shows up as
        // a mismatch.
        int seconds = 7, percent = 7;
        EXPECT_EQ(frontend_uwp_power_state_read(root.c_str(), &seconds, &percent), c.state)
            << c.what;
        EXPECT_EQ(percent, c.percent) << c.what;
        EXPECT_EQ(seconds, -1) << c.what;
    }
    // An unreadable class answers unknown and leaves the outputs.
    int seconds = 7, percent = 8;
    EXPECT_EQ(
        frontend_uwp_power_state_read((home() + "/no_such_power").c_str(), &seconds, &percent), 0);
    EXPECT_EQ(seconds, 7);
    EXPECT_EQ(percent, 8);
}

TEST(UwpDriver, MemoryFromMeminfo)
{
    std::string dir = fresh_dir("meminfo");
    // The figures are in kB and the driver answers in bytes: 4096 kB available becomes 4194304.
    // MemFree differs on purpose, so taking the wrong line would give 1048576 instead.
    write(dir + "/meminfo",
          "MemTotal:       16384 kB\nMemFree:         1024 kB\nMemAvailable:    4096 kB\n"
          "Buffers:          512 kB\n");
    uint64_t total = 0, available = 0;
    ASSERT_TRUE(frontend_uwp_memory_read((dir + "/meminfo").c_str(), &total, &available));
    EXPECT_EQ(total, 16384u * 1024u);
    EXPECT_EQ(available, 4096u * 1024u);
    // Older kernels have no MemAvailable: the free memory stands in.
    write(dir + "/old", "MemTotal: 2048 kB\nMemFree: 512 kB\n");
    ASSERT_TRUE(frontend_uwp_memory_read((dir + "/old").c_str(), &total, &available));
    // The variable still holds 4194304 from the first file, so 524288 also proves that this call
    // wrote it.
    EXPECT_EQ(available, 512u * 1024u);
    write(dir + "/broken", "garbage\n");
    // A file without a usable line fails in the same way as a file that is not there.
    EXPECT_FALSE(frontend_uwp_memory_read((dir + "/broken").c_str(), &total, &available));
    EXPECT_FALSE(frontend_uwp_memory_read((dir + "/missing").c_str(), &total, &available));
    // The real machine: some memory, less in use than there is.
    uint64_t real_total = frontend_uwp_get_total_memory();
    EXPECT_GT(real_total, 0u);
    // Memory use changes from moment to moment, so only its upper bound can be checked on a real
    // machine.
    EXPECT_LE(frontend_uwp_get_used_memory(), real_total);
}

TEST(UwpDriver, ProcessorNameFromCpuinfo)
{
    std::string dir = fresh_dir("cpuinfo");
    // As on Linux, a tab stands before the colon and a space after it, and the expected name has
    // neither. The second processor's different name shows that the first match wins.
    write(dir + "/cpuinfo",
          "processor\t: 0\nvendor_id\t: Acme\nmodel name\t: Acme Turbo 9000 @ 3.0GHz\n"
          "processor\t: 1\nmodel name\t: Second\n");
    EXPECT_STREQ(uwp_cpu_model_name_read((dir + "/cpuinfo").c_str()), "Acme Turbo 9000 @ 3.0GHz");
    // Some processors list no "model name" line at all, which gives the same "Unknown" as a
    // missing file.
    write(dir + "/none", "processor\t: 0\nFeatures\t: fp asimd\n");
    EXPECT_STREQ(uwp_cpu_model_name_read((dir + "/none").c_str()), "Unknown");
    EXPECT_STREQ(uwp_cpu_model_name_read((dir + "/missing").c_str()), "Unknown");
}

TEST(UwpDriver, LanguageTagsAndLocales)
{
    // Only language and region survive: "zh-Hans-CN" loses its script and becomes "zh_CN", and
    // "sr-Latn-RS-x" also loses what follows the region. A tag without a region stays the bare
    // language.
    struct Case
    {
        const char *tag, *locale;
    } cases[] = {
        {"en-US", "en_US"},        {"pt-BR", "pt_BR"}, {"zh-Hans-CN", "zh_CN"},
        {"sr-Latn-RS-x", "sr_RS"}, {"fr", "fr"},       {"", ""},
    };
    for (const Case &c : cases)
    {
        // Starting from "junk" makes the empty tag a real check: the function has to write an
        // empty string, not leave the buffer alone.
        char locale[16] = "junk";
        uwp_locale_from_tag(c.tag, locale, sizeof(locale));
        EXPECT_STREQ(locale, c.locale) << c.tag;
    }

    // The environment in order of precedence, with the code set and modifier removed.
    const char *vars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // The locale of the machine running the test would otherwise decide the first answer, which
    // must be the "en-US" fallback.
    for (const char *v : vars)
        unsetenv(v);
    char tag[64];
    uwp_user_language_tag(tag, sizeof(tag));
    EXPECT_STREQ(tag, "en-US");
    // The variables are added from the weakest to the strongest and the earlier ones stay set, so
    // each new answer shows that the later variable takes precedence.
    setenv("LANG", "de_DE.UTF-8", 1);
    uwp_user_language_tag(tag, sizeof(tag));
    EXPECT_STREQ(tag, "de-DE");
    setenv("LC_MESSAGES", "pt_BR.UTF-8@euro", 1);
    uwp_user_language_tag(tag, sizeof(tag));
    EXPECT_STREQ(tag, "pt-BR");
    // "C" names no language, so it is passed over although LC_ALL ranks higher, and LC_MESSAGES
    // still decides.
    setenv("LC_ALL", "C", 1);
    uwp_user_language_tag(tag, sizeof(tag));
    EXPECT_STREQ(tag, "pt-BR");
    // LANGUAGE may hold a list separated by colons; its first entry, "fr_CA", is the one used.
    setenv("LANGUAGE", "fr_CA:en", 1);
    uwp_user_language_tag(tag, sizeof(tag));
    EXPECT_STREQ(tag, "fr-CA");
    // The catalogue knows Brazilian Portuguese apart from Portuguese.
    setenv("LANGUAGE", "pt_BR", 1);
    unsigned brazil = uwp_get_user_language();
    setenv("LANGUAGE", "pt_PT", 1);
    EXPECT_NE(uwp_get_user_language(), brazil);
    for (const char *v : vars)
        unsetenv(v);
}

TEST(UwpDriver, DisplayMetricsUseWholeInches)
{
    // Metrics 1 and 2 are millimetres from whole inches: 3840 / 163 is 23.56, cut to 23, and 23 *
    // 25.4 = 584.2 gives 584; 2160 / 163 is cut to 13, and 330.2 gives 330. Metric 3 is the
    // horizontal dpi, which is why one row has 150 vertically. A dpi of 0 and the unknown metric 6
    // both fail.
    struct Case
    {
        unsigned metric;
        int w, h, dpi_x, dpi_y;
        bool ok;
        float value;
    } cases[] = {
        {1, 3840, 2160, 163, 163, true, 584.0f}, // 23 whole inches
        {2, 3840, 2160, 163, 163, true, 330.2f - 0.2f},
        {3, 3840, 2160, 163, 150, true, 163.0f},
        {4, 3840, 2160, 163, 163, true, 3840.0f},
        {5, 3840, 2160, 163, 163, true, 2160.0f},
        {1, 1920, 1080, 0, 0, false, 0.0f},
        {6, 1920, 1080, 96, 96, false, 0.0f},
    };
    for (const Case &c : cases)
    {
        // A failing metric must still set the value to 0, which the start value of -1 makes
        // visible.
        float v = -1.0f;
        EXPECT_EQ(uwp_display_metric(c.metric, c.w, c.h, c.dpi_x, c.dpi_y, &v), c.ok) << c.metric;
        EXPECT_FLOAT_EQ(v, c.value) << c.metric;
    }
}

// Each default directory, the marker and the menu default, in one data folder.
class UwpDriverEnv : public ::testing::Test
{
protected:
    // The variable has to be set before the reload, because the reload is what moves uwp_dir_data
    // to the new folder. The menu driver is blanked since frontend_uwp_get_env may leave a choice
    // in the shared configuration, and the desktop test expects none.
    void SetUp() override
    {
        data_home = fresh_dir("env_data");
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        uwp_app_dirs_reload();
        data = uwp_dir_data;
        std::snprintf(saved_family, sizeof(saved_family), "%s", uwp_device_family);
        std::memset(config_platform_get()->menu_driver, 0,
                    sizeof(config_platform_get()->menu_driver));
    }
    // The test framework runs this even when an ASSERT ended the test early, so the device family
    // and folders are put back in that case too. XDG_DATA_HOME goes to the test home's own folder,
    // whatever it held before.
    void TearDown() override
    {
        std::snprintf(uwp_device_family, sizeof(uwp_device_family), "%s", saved_family);
        std::memset(config_platform_get()->menu_driver, 0,
                    sizeof(config_platform_get()->menu_driver));
        setenv("XDG_DATA_HOME", (home() + "/.local/share").c_str(), 1);
        uwp_app_dirs_reload();
    }
    std::string data_home, data;
    char saved_family[128];
};

TEST_F(UwpDriverEnv, DirectoriesLieUnderTheDataOrInstallFolder)
{
    frontend_uwp_get_env();
    const config_platform_t *p = config_platform_get();
    unsigned filled = 0;
    for (unsigned i = 0; i < CONFIG_DEFAULT_DIR_COUNT; i++)
    {
        std::string d = p->dirs[i];
        // Not each slot has a default. Skipping the empty ones also keeps the call to back() below
        // valid, and the final count of 24 catches a default that was lost or added.
        if (d.empty())
            continue;
        filled++;
        EXPECT_EQ(d.find('\\'), std::string::npos) << d;
        EXPECT_EQ(d.back(), '/') << d;
        // Cores belong to the installed program and the rest to the user's data. Only the data
        // folders must exist after the call, so the cores folder is left out of the existence
        // check.
        std::string base = i == CONFIG_DEFAULT_DIR_CORE ? uwp_dir_install : data;
        EXPECT_EQ(d.compare(0, base.size(), base), 0) << d;
        if (i != CONFIG_DEFAULT_DIR_CORE)
        {
            EXPECT_TRUE(is_dir(d)) << d;
        }
    }
    EXPECT_EQ(filled, 24u);
    EXPECT_EQ(std::string(p->dirs[CONFIG_DEFAULT_DIR_DATABASE]), data + "database/vdb/");
    EXPECT_EQ(std::string(p->dirs[CONFIG_DEFAULT_DIR_CORE]),
              std::string(uwp_dir_install) + "cores/");
    // The desktop family keeps the menu the configuration chooses.
    EXPECT_STREQ(p->menu_driver, "");
}

TEST_F(UwpDriverEnv, MarkerStopsTheDirectoriesAndMobileTakesTheTouchMenu)
{
    // The marker and the device family must both be in place before frontend_uwp_get_env runs. The
    // marker's presence is enough; it is empty here. The fixture has just emptied the data folder,
    // so a directory found later could only come from this call.
    write(data + "custom.ini", "");
    std::snprintf(uwp_device_family, sizeof(uwp_device_family), "%s", "Windows.Mobile");
    frontend_uwp_get_env();
    const config_platform_t *p = config_platform_get();
    EXPECT_FALSE(is_dir(p->dirs[CONFIG_DEFAULT_DIR_SRAM]));
    EXPECT_FALSE(is_dir(p->dirs[CONFIG_DEFAULT_DIR_ASSETS]));
    EXPECT_STREQ(p->menu_driver, "ziva");
    EXPECT_STREQ(config_get_default_menu(), "ziva");
}

// One reported entry of the drive list. The path is copied, so it does not depend on how long the
// driver keeps its own string; folder is false for the picker actions.
struct DriveEntry
{
    std::string path;
    unsigned label_id;
    bool folder;
    bool operator==(const DriveEntry &o) const
    {
        return path == o.path && label_id == o.label_id && folder == o.folder;
    }
};

// The driver passes the list pointer through untouched, so it must point to a vector of
// DriveEntry. A null path is stored as an empty string, as std::string cannot be built from null.
static void collect_drive_entry(void *list, const char *path, unsigned label_id, bool folder)
{
    static_cast<std::vector<DriveEntry> *>(list)->push_back({path ? path : "", label_id, folder});
}

TEST_F(UwpDriverEnv, DriveListHoldsReachableRootsOrThePickerActions)
{
    std::string reachable = fresh_dir("drive_root");
    std::string missing = home() + "/no_such_drive";
    // These are message ids: an entry carries the number of its label, and the text is looked up
    // only when the record below fills a real list.
    const unsigned load_label = 2252, browse_label = 1824;
    const DriveEntry open = {"Open...", 1325, false},
                     access = {"Enable external file access", 1322, false};
    // A missing root is dropped, and the data folder is listed in each case. With no root
    // reachable the picker actions follow it: two on the desktop family, but only "Open..." on the
    // mobile one. The order of the entries is part of the check.
    struct Case
    {
        const char *family;
        std::vector<std::string> roots;
        bool load;
        std::vector<DriveEntry> entries;
    } cases[] = {
        {"Windows.Desktop",
         {reachable, missing},
         true,
         {{reachable, load_label, true}, {data, load_label, true}}},
        {"Windows.Desktop", {missing}, false, {{data, browse_label, true}, open, access}},
        {"Windows.Mobile", {missing}, false, {{data, browse_label, true}, open}},
    };
    for (const Case &c : cases)
    {
        std::snprintf(uwp_device_family, sizeof(uwp_device_family), "%s", c.family);
        std::vector<DriveEntry> entries;
        std::vector<const char *> roots;
        // The pointers borrow from the strings in the case, which outlive the call.
        for (const auto &r : c.roots)
            roots.push_back(r.c_str());
        frontend_uwp_drive_list_fill(&entries, c.load, roots.data(), roots.size(),
                                     collect_drive_entry);
        // Stops the test on a wrong count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(entries.size(), c.entries.size()) << c.family;
        for (size_t i = 0; i < entries.size(); i++)
        {
            EXPECT_EQ(entries[i].path, c.entries[i].path) << i;
            EXPECT_EQ(entries[i].label_id, c.entries[i].label_id) << i;
            EXPECT_EQ(entries[i].folder, c.entries[i].folder) << i;
        }
    }

    // The platform record lists this system's root as file browser entries: folders as
    // directories with the label of their message id.
    file_list list{};
    // The family is still the mobile one from the last case, yet no picker action appears, because
    // "/" can be reached.
    ASSERT_EQ(frontend_driver_get()->parse_drive_list(&list, true), 0);
    ASSERT_EQ(list.size, 2u);
    const std::string expected[] = {"/", data};
    for (size_t i = 0; i < list.size; i++)
    {
        EXPECT_EQ(std::string(list.list[i].path ? list.list[i].path : ""), expected[i]) << i;
        EXPECT_EQ(list.list[i].type, (unsigned)ENTRY_TYPE_DIRECTORY) << i;
        EXPECT_STREQ(list.list[i].label, msg_text_get(load_label)) << i;
    }
    file_list_deinit(&list);
}

TEST(UwpDriver, RecordFillsTheSystemSlots)
{
    const frontend_driver_t *drv = frontend_driver_get();
    ASSERT_NE(drv, nullptr);
    EXPECT_STREQ(drv->ident, "uwp");
    char os[256] = "";
    // The start values of -1 cannot pass the version check, so the driver has to write the major
    // number.
    int major = -1, minor = -1;
    ASSERT_NE(drv->get_os, nullptr);
    drv->get_os(os, sizeof(os), &major, &minor);
    EXPECT_GE(major, 2) << os;
    EXPECT_NE(std::strstr(os, " Build "), nullptr) << os;
    EXPECT_NE(std::strstr(os, uwp_device_family), nullptr) << os;
    // A short buffer is cut, never overrun.
    char small[8];
    // The buffer starts without a terminator, so strlen gives 7 only if the driver cuts the text
    // to seven characters and ends it in the eighth byte. The null version outputs show that a
    // caller may leave them out.
    std::memset(small, 'x', sizeof(small));
    drv->get_os(small, sizeof(small), nullptr, nullptr);
    EXPECT_EQ(std::strlen(small), 7u);
#if defined(__x86_64__)
    // The expected number holds for x86-64 builds only, so other processors skip this check.
    EXPECT_EQ(drv->get_architecture(), 2u);
#endif
    ASSERT_NE(drv->get_total_memory, nullptr);
    ASSERT_NE(drv->get_used_memory, nullptr);
    ASSERT_NE(drv->parse_drive_list, nullptr);
    ASSERT_NE(drv->get_user_language, nullptr);
}

// The picker is a plain function without arguments, so its answer has to reach it through this
// variable.
std::string picker_answer;
std::string answer_picker(void)
{
    return picker_answer;
}

TEST(UwpHostStorage, FolderPickerWaitAndOptionalPackageCores)
{
    winrt_storage::storage_set_folder_picker(answer_picker);
    // The list is shared by the process; emptying it makes the counts below exact.
    winrt_storage::uwp_accessible_dirs().clear();
    picker_answer = "";
    // An empty answer stands for a cancelled picker: no path is returned and no folder is
    // recorded.
    EXPECT_EQ(uwp_wait_for_path_task(), nullptr);
    EXPECT_TRUE(winrt_storage::uwp_accessible_dirs().empty());
    // The backslash must become a slash both in the returned path and in the recorded folder.
    picker_answer = "/media\\games";
    char *picked = uwp_wait_for_path_task();
    ASSERT_NE(picked, nullptr);
    EXPECT_STREQ(picked, "/media/games");
    // The returned string belongs to the caller and is released with free, not delete.
    std::free(picked);
    ASSERT_EQ(winrt_storage::uwp_accessible_dirs().size(), 1u);
    EXPECT_EQ(winrt_storage::uwp_accessible_dirs()[0], "/media/games");
    winrt_storage::uwp_accessible_dirs().clear();
    winrt_storage::storage_set_folder_picker(nullptr);

    // Only optional packages add their cores folder.
    auto &deps = winrt_ui::Package_Dependencies();
    // deps is a reference, so this replaces the process-wide package list until the clear at the
    // end. The trailing slash of "/opt/more/" checks that no double slash appears before "cores".
    deps = {{"/opt/extra", true}, {"/opt/runtime", false}, {"/opt/more/", true}};
    string_list list{};
    ASSERT_TRUE(string_list_init(&list));
    uwp_fill_installed_cores(&list);
    ASSERT_EQ(list.size, 2u);
    EXPECT_STREQ(list.elems[0].data, "/opt/extra/cores");
    EXPECT_STREQ(list.elems[1].data, "/opt/more/cores");
    string_list_deinit(&list);
    deps.clear();
}

TEST(UwpHostStorage, PackageInstallationShowsOneMessageWhenComplete)
{
    // The queue must exist before a handler can post to it, and it is released only after the
    // message has been read.
    osd_msg_queue_init();
    {
        // The inner scope destroys the application and its view first, so the message is read from
        // the queue after both have gone.
        App app;
        winrt_ui::CoreApplicationView view;
        ASSERT_EQ(app.Initialize(&view), winrt_ui::S_OK);
        // Three progress reports come before the final one. Posting on each would leave four
        // messages waiting instead of one.
        for (auto &handler : winrt_ui::CoreApplication_PackageInstalling())
            for (bool complete : {false, false, false, true})
                handler("Extra Cores", complete);
    }
    EXPECT_EQ(osd_msg_waiting_count(), 1u);
    // The single waiting message sits at index 1; the queue does not keep it at index 0.
    EXPECT_STREQ(osd_msg_queue_get()->elems[1]->msg,
                 "Package \"Extra Cores\" installed, a restart may be necessary");
    // These handler lists outlive the application, so they are emptied to keep later tests from
    // calling handlers registered here.
    winrt_ui::CoreApplication_PackageInstalling().clear();
    winrt_ui::CoreApplication_Suspending().clear();
    winrt_ui::CoreApplication_Resuming().clear();
    osd_msg_queue_deinit();
}

} // namespace
