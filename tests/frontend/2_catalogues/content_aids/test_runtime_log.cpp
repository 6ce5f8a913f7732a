/*
 * Checks the play-time log of a piece of content: where its file goes, how usage adds up, how it
 * is saved and read back, and how the last-played date becomes text. The RuntimeLog fixture writes
 * one core with an information file and loads the shared core list, so that runtime_log_init can
 * name a folder after the core. Each test that gets a log releases it with std::free. The text
 * test uses no files and fills in a log by hand.
 */
#include "2_catalogues/content_aids/runtime_log.h"
#include "2_catalogues/core_info/core_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct RuntimeLog : ::testing::Test
{
    std::string dir, cores, logs, core;
    void SetUp() override
    {
        dir = (std::filesystem::path(std::getenv("QV_TEST_HOME")) / "rtlog").string();
        std::filesystem::remove_all(dir);
        cores = dir + "/cores";
        logs = dir + "/logs";
        std::filesystem::create_directories(cores);
        core = cores + "/alpha_vantric.so";
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the core list is loaded below.
        std::ofstream(core) << "A";
        std::ofstream(cores + "/alpha_vantric.info") << "corename = \"Alpha\"\n";
        ASSERT_TRUE(core_info_init_list("", cores.c_str(), CORE_INFO_LIBRARY_EXT, false, false));
    }
    void TearDown() override
    {
        core_info_deinit_list();
    }
};
} // namespace

TEST_F(RuntimeLog, RunsAccumulateAndFileReadsBackIndependently)
{
    runtime_log_t *log = runtime_log_init("/roms/Game.n64", core.c_str(), logs.c_str(), "", true);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(std::string(log->path), logs + "/Alpha/Game.vrtl");
    runtime_log_add_runtime_usec(log, 59900000);
    EXPECT_EQ(log->seconds, 59u);
    // Sets the total just before a double carry: 100:59:59 plus 1,000,000 microseconds must give
    // 101:00:00, and the hours do not wrap into days.
    log->hours = 100;
    log->minutes = 59;
    log->seconds = 59;
    runtime_log_add_runtime_usec(log, 1000000);
    EXPECT_EQ(log->hours, 101u);
    EXPECT_EQ(log->minutes, 0u);
    EXPECT_EQ(log->seconds, 0u);
    log->year = 2024;
    log->month = 2;
    log->day = 29;
    log->hour = 23;
    log->minute = 5;
    log->second = 1;
    ASSERT_TRUE(runtime_log_save(log));
    std::free(log);

    // Python parses the file on its own, so a mistake shared by saving and loading cannot hide
    // here.
    std::string cmd = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                      "print(d['version'], d['runtime'], d['last_played'])\" '" +
                      logs + "/Alpha/Game.vrtl'";
    FILE *p = popen(cmd.c_str(), "r");
    char buf[256] = "";
    ASSERT_NE(std::fgets(buf, sizeof(buf), p), nullptr);
    pclose(p);
    EXPECT_STREQ(buf, "1.0 101:00:00 2024-02-29 23:05:01\n");

    log = runtime_log_init("/roms/Game.n64", core.c_str(), logs.c_str(), "", true);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->hours, 101u);
    EXPECT_EQ(log->day, 29u);
    std::free(log);
}

TEST_F(RuntimeLog, NoLogForBuiltinDetectOrNamesWithoutDot)
{
    EXPECT_EQ(runtime_log_init("/roms/Game.n64", "DETECT", logs.c_str(), "", true), nullptr);
    EXPECT_EQ(runtime_log_init("/roms/Game.n64", "builtin", logs.c_str(), "", true), nullptr);
    EXPECT_EQ(runtime_log_init("/roms/Game", core.c_str(), logs.c_str(), "", true), nullptr);
    EXPECT_EQ(runtime_log_init("/roms/Game.n64", core.c_str(), "", "", true), nullptr);
    // With the first folder empty, the log goes to a logs folder under the second one; false as
    // the last argument leaves out the core's subfolder.
    runtime_log_t *log =
        runtime_log_init("/roms/Game.n64", core.c_str(), "", (dir + "/pl").c_str(), false);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(std::string(log->path), dir + "/pl/logs/Game.vrtl");
    std::free(log);
}

TEST_F(RuntimeLog, UnreadableLogIsKeptNotReset)
{
    std::filesystem::create_directories(logs);
    // The first text is valid JSON, but its runtime has two fields instead of three; the second
    // does not parse at all.
    const char *bad[] = {"{\"runtime\": \"1:02\"}", "{not json"};
    for (const char *text : bad)
    {
        std::ofstream(logs + "/Game.vrtl") << text;
        runtime_log_t *log =
            runtime_log_init("/roms/Game.n64", core.c_str(), logs.c_str(), "", false);
        ASSERT_NE(log, nullptr);
        EXPECT_FALSE(runtime_log_has_runtime(log));
        runtime_log_add_runtime_usec(log, 5000000);
        // Five seconds were added, yet saving must refuse, since writing would replace a history
        // that could not be read.
        EXPECT_FALSE(runtime_log_save(log));
        std::free(log);
        EXPECT_EQ(read(logs + "/Game.vrtl"), text);
    }
    // A missing runtime key is not a broken one: the file counts as readable, with no play time
    // and its date kept.
    std::ofstream(logs + "/Game.vrtl") << "{\"last_played\": \"2020-01-02 03:04:05\"}";
    runtime_log_t *log = runtime_log_init("/roms/Game.n64", core.c_str(), logs.c_str(), "", false);
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->unreadable);
    EXPECT_FALSE(runtime_log_has_runtime(log));
    EXPECT_EQ(log->year, 2020u);
    std::free(log);
}

TEST(RuntimeLogText, LastPlayedStyles)
{
    runtime_log_t log{};
    log.year = 2021;
    log.month = 6;
    log.day = 13;
    log.hour = 21;
    log.minute = 37;
    log.second = 39;
    // The style picks the fields and their order, the separator the mark between date parts. Style
    // 99 must read like style 0, and separator 7 must give the same dash as separator 0.
    struct
    {
        unsigned style, sep;
        const char *text;
    } const cases[] = {
        {0, 0, "Last Played: 2021-06-13 21:37:39"},
        {99, 0, "Last Played: 2021-06-13 21:37:39"},
        {6, 1, "Last Played: 06/13 21:37"},
        {12, 2, "Last Played: 13.06.2021"},
        {3, 7, "Last Played: 2021-06"},
    };
    char buf[64];
    for (const auto &c : cases)
    {
        runtime_log_get_last_played_str(&log, buf, sizeof(buf), c.style, c.sep);
        EXPECT_STREQ(buf, c.text) << c.style;
    }
    runtime_log_get_last_played_str(nullptr, buf, sizeof(buf), 0, 0);
    EXPECT_STREQ(buf, "Last Played: Never");
    // Style 15 has a 12-hour clock, so 21:37 becomes 09:37. Only the start of the text is
    // compared; what follows the minutes is left open.
    runtime_log_get_last_played_str(&log, buf, sizeof(buf), 15, 0);
    EXPECT_EQ(std::string(buf).rfind("Last Played: 2021-06-13 09:37", 0), 0u);
}
