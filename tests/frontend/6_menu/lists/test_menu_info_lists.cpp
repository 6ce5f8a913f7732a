// The information screens: the Information menu, a core's record, the system information against
// sysconf and /proc, the power and memory texts, the machine facts behind them, and the running
// content's achievements hash.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "5_host/cheevos/cheevos.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "lists_fixture.h"

namespace fs = std::filesystem;

namespace
{
// Some tests here build the core information list, which outlives a test unless freed, so it is
// dropped before the base fixture is torn down.
class InfoLists : public lists_test::ListTest
{
protected:
    void TearDown() override
    {
        core_info_deinit_list();
        ListTest::TearDown();
    }
};

// A plain test without the fixture, as both functions only write text into a buffer given by the
// caller.
TEST(InfoTexts, PowerAndMemoryTexts)
{
    // A percentage of 0 is left out, but the blank before the state text stays, hence " N/A" and "
    // (No Source)" with a leading space.
    const struct
    {
        int state, percent;
        const char *text;
    } power[] = {{2, 57, "57% (Charging)"},
                 {0, 0, " N/A"},
                 {1, 0, " (No Source)"},
                 {4, 12, "12% (Discharging)"},
                 {3, 100, "100% (Charged)"}};
    for (const auto &p : power)
    {
        char buf[64];
        menu_power_text(p.state, p.percent, buf, sizeof(buf));
        EXPECT_STREQ(buf, p.text) << p.state << " " << p.percent;
    }
    char line[128];
    // The arguments are total, then free. All memory free, or a total of zero, yields no line and
    // returns false.
    EXPECT_FALSE(menu_memory_line(8ull << 30, 8ull << 30, line, sizeof(line)));
    EXPECT_FALSE(menu_memory_line(0, 0, line, sizeof(line)));
    // 8 GiB in total with 3 GiB free leaves 5 GiB used: 5 * 1024 = 5120 of 8192 MB. The ull suffix
    // makes the shift 64 bits wide; 8 << 30 does not fit a 32-bit int.
    ASSERT_TRUE(menu_memory_line(8ull << 30, 3ull << 30, line, sizeof(line)));
    EXPECT_STREQ(line, "Memory in megabytes: 5120/8192 MB");
}

TEST_F(InfoLists, WithoutACoreTheInformationMenuStartsWithTheNetwork)
{
    // Performance counters add two entries to this menu, so the flag is set explicitly: four
    // entries without them, six with them.
    frontend_state_get_ptr()->perfcnt_enabled = false;
    ASSERT_TRUE(
        [&]
        {
            menu_list_info_t info{};
            info.list = entries();
            bool ok = menu_list_build(MENU_LIST_INFORMATION_LIST, &info, host_settings());
            menu_list_info_free(&info);
            return ok;
        }());
    ASSERT_EQ(entries()->size, 4u);
    EXPECT_STREQ(entries()->list[0].label, "network_information");
    EXPECT_STREQ(entries()->list[3].label, "cursor_manager_list");
    frontend_state_get_ptr()->perfcnt_enabled = true;
    // The list is not cleared here first; the expected 6 is what this call reports for itself, not
    // a total with the four entries above.
    EXPECT_EQ(menu_list_parse_information_menu(entries()), 6);
    frontend_state_get_ptr()->perfcnt_enabled = false;
}

TEST_F(InfoLists, SystemInformationCountsTheProcessorsAndListsTheFeatures)
{
    int n = menu_list_parse_system_info(entries());
    std::vector<std::string> p = paths();
    ASSERT_EQ((size_t)n, p.size());
    // The expected text ends in a newline, which is part of the entry. The number is that of the
    // processors online now, asked from the system so that the test fits any machine.
    std::string cores = "CPU Cores: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + "\n";
    auto at = std::find(p.begin(), p.end(), cores);
    ASSERT_NE(at, p.end());
    // There is one path per entry, so the position found in the texts also gives the entry whose
    // label and type are checked.
    size_t i = (size_t)(at - p.begin());
    EXPECT_STREQ(entries()->list[i].label, "system_information_cpu_cores");
    EXPECT_EQ(entries()->list[i].type, ENTRY_TYPE_INFO_LINE);
    // rfind with position 0 tests only for a prefix; the date after it changes with the build.
    EXPECT_EQ(p.front().rfind("Build Date: ", 0), 0u);
    EXPECT_EQ(p.back(), "libusb Support: No");
    EXPECT_NE(std::find(p.begin(), p.end(), "XAudio2 Support: Yes"), p.end());

    // The labels the catalogue has are shown in the language chosen.
    uint32_t *language = msg_language_get_ptr();
    // The language is shared by the whole process. It is put back right after the list is built,
    // before any check, so a failing assertion cannot leave German set for other tests.
    const uint32_t saved_language = *language;
    *language = MSG_LANGUAGE_GERMAN;
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_parse_system_info(entries());
    *language = saved_language;
    p = paths();
    auto starts = [&p](const std::string &head)
    {
        return std::any_of(p.begin(), p.end(),
                           [&](const std::string &l) { return !l.rfind(head, 0); });
    };
    EXPECT_EQ(p.front().rfind("Erstellungsdatum: ", 0), 0u) << p.front();
    EXPECT_TRUE(starts("CPU-Modell: "));
    // Only the label is translated; the value stays "Yes".
    EXPECT_NE(std::find(p.begin(), p.end(), "VantricDB-Unterstützung: Yes"), p.end());
}

// The screens the Information list opens are built by the list builder (the menu opens them
// through it): each gives its lines, or a placeholder, never a failed, empty list.
TEST_F(InfoLists, TheInformationScreensBuildThroughTheListBuilder)
{
    for (unsigned kind :
         {MENU_LIST_SYSTEM_INFORMATION, MENU_LIST_NETWORK_INFORMATION, MENU_LIST_INFORMATION_LIST})
    {
        menu_list_info_t info{};
        info.list = entries();
        // EXPECT lets the loop free info and go on to the remaining kinds when one fails.
        EXPECT_TRUE(menu_list_build(kind, &info, host_settings())) << kind;
        menu_list_info_free(&info);
        EXPECT_GT(entries()->size, 0u) << kind;
    }
    menu_list_info_t info{};
    info.list = entries();
    ASSERT_TRUE(menu_list_build(MENU_LIST_SYSTEM_INFORMATION, &info, host_settings()));
    menu_list_info_free(&info);
    std::vector<std::string> p = paths();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front().rfind("Build Date: ", 0), 0u);
}

TEST_F(InfoLists, ACoreRecordGivesItsLinesAndItsFirmware)
{
    fs::path dir = dir_;
    fs::create_directories(dir / "cores");
    fs::create_directories(dir / "info");
    std::ofstream(dir / "cores" / "alpha.so") << "x";
    // The first firmware is required and described, the second has only a path. The authors are
    // separated by '|' here and shown joined with ", ".
    std::ofstream(dir / "info" / "alpha.info")
        << "display_name = \"Alpha\"\ncorename = \"Alpha Core\"\nsystemname = \"Sys\"\nauthors = "
           "\"a|b\"\n"
           "firmware_count = 2\nfirmware0_desc = \"bios.bin (World)\"\nfirmware0_path = "
           "\"bios.bin\"\n"
           "firmware0_opt = \"false\"\nfirmware1_path = \"other.bin\"\n";
    ASSERT_TRUE(core_info_init_list((dir / "info").string().c_str(),
                                    (dir / "cores").string().c_str(), "so", false, false));
    menu_list_info_t info{};
    info.list = entries();
    info.type = ENTRY_TYPE_CORE_MANAGER_ENTRY;
    info.path = strdup((dir / "cores" / "alpha.so").string().c_str());
    menu_list_parse_core_info(&info);
    std::vector<std::string> p = paths();
    EXPECT_NE(std::find(p.begin(), p.end(), "Core Label: Alpha"), p.end());
    EXPECT_NE(std::find(p.begin(), p.end(), "Author: a, b"), p.end());
    // The firmware without description has no line of its own.
    auto fw = std::find(p.begin(), p.end(), "Firmware: ");
    ASSERT_NE(fw, p.end());
    // This guards the dereference of the next line's iterator.
    ASSERT_NE(fw + 1, p.end());
    // "bios.bin" was never created, which gives "Missing", and its opt value of "false" gives
    // "Required".
    EXPECT_EQ(*(fw + 1), "(!) Missing, Required: bios.bin (World)");
    // The list ends right after the first firmware, which shows that the second one added no line.
    EXPECT_EQ(fw + 2, p.end());

    // The labels are the catalogue's, in the language chosen.
    uint32_t *language = msg_language_get_ptr();
    const uint32_t saved_language = *language;
    *language = MSG_LANGUAGE_GERMAN;
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_parse_core_info(&info);
    *language = saved_language;
    p = paths();
    EXPECT_NE(std::find(p.begin(), p.end(), "Autor: a, b"), p.end());
    EXPECT_NE(std::find(p.begin(), p.end(), "(!) Fehlt, Erforderlich: bios.bin (World)"), p.end());
    // Freed only now, because the second, German build needs the same type and path.
    menu_list_info_free(&info);

    // A core without record.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    menu_list_info_t none{};
    none.list = entries();
    none.type = ENTRY_TYPE_CORE_MANAGER_ENTRY;
    none.path = strdup("/nowhere/missing.so");
    menu_list_parse_core_info(&none);
    EXPECT_EQ(paths(), std::vector<std::string>{"No Core Information Available"});
    menu_list_info_free(&none);
}

TEST_F(InfoLists, ContentInformationShowsTheAchievementsHashOnceKnown)
{
    settings_t *settings = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    // Core type and initialised flag belong to the shared frontend state, so they are kept and
    // written back at the end.
    const enum core_type saved_type = st->core_type;
    const bool saved_inited = st->is_inited;
    settings->bools.cheevos_enable = true;
    std::strcpy(settings->arrays.cheevos_token, "token");
    st->is_inited = true;
    st->core_type = CORE_TYPE_LIBRARY;
    // Sets the hash, rebuilds the list and returns the hash line. If there is none, it returns a
    // marker text, so that absence can be compared like any other result.
    auto hash_line = [&](const char *hash)
    {
        std::strcpy(cheevos_state_get()->hash, hash);
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        menu_list_info_t info{};
        info.list = entries();
        menu_list_parse_content_info(nullptr, &info);
        menu_list_info_free(&info);
        for (const std::string &p : paths())
            if (p.rfind("DedozAchievements Hash: ", 0) == 0)
                return p;
        return std::string("(no line)");
    };
    EXPECT_EQ(hash_line("N/A"), "DedozAchievements Hash: N/A");
    // An empty hash is shown as "N/A", the same as the literal text above.
    EXPECT_EQ(hash_line(""), "DedozAchievements Hash: N/A");
    EXPECT_EQ(hash_line("0123456789abcdef0123456789abcdef"),
              "DedozAchievements Hash: 0123456789abcdef0123456789abcdef");
    // The hash is still set in the next call, so the line disappears only because the login token
    // is empty.
    settings->arrays.cheevos_token[0] = '\0';
    EXPECT_EQ(hash_line("0123456789abcdef0123456789abcdef"), "(no line)") << "not logged in";
    cheevos_state_get()->hash[0] = '\0';
    settings->bools.cheevos_enable = false;
    st->is_inited = saved_inited;
    st->core_type = saved_type;
}
} // namespace
