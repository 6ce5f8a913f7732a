/*
 * Runs the logger against files in fresh folders and compares what it wrote with the expected
 * text. A test opens the log with log_file_init, writes lines, and reads the file back with
 * read_all. Written lines also reach the capture callback, which fills debugger_lines; failures to
 * open the file are observed there. The fixture resets verbosity, override and callback around
 * each test.
 */
#include <log/log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Global because the callback receives only the text and no context pointer; SetUp empties it
// before each test.
std::vector<std::string> debugger_lines;

void capture(const char *text)
{
    debugger_lines.emplace_back(text);
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// mkdtemp replaces the XXXXXX in the string's own buffer, so tmpl holds the real path afterwards.
// Returns an empty string if no folder could be made.
std::string fresh_dir(const char *stem)
{
    std::string tmpl = std::string(getenv("QV_TEST_HOME") ? getenv("QV_TEST_HOME") : "/tmp") + "/" +
                       stem + "XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return "";
    return tmpl;
}

// The log is process-wide state: these tests run in order and leave it closed.
class Log : public ::testing::Test
{
protected:
    // Some tests end with an override still set, so it is removed here; otherwise the next
    // log_file_init would open that path instead of using its folder argument.
    void SetUp() override
    {
        debugger_lines.clear();
        log_set_debugger_output(capture);
        verbosity_enable();
        log_set_level(LOG_LEVEL_INFO);
        log_file_unset_override();
    }

    void TearDown() override
    {
        log_file_init(false, false, nullptr);
        log_file_deinit();
        log_set_debugger_output(nullptr);
        verbosity_disable();
    }
};

TEST_F(Log, LevelsAndVerbosityFilterLines)
{
    std::string dir = fresh_dir("log");
    log_file_init(true, false, dir.c_str());
    std::string file = dir + "/quorvane.log";

    // With verbosity off only log_output gets through, even at debug level. With it on, the level
    // drops the lines below it, but not those of log_output. Debug and output lines carry the
    // [INFO] tag too.
    struct
    {
        bool verbose;
        unsigned level;
        const char *expected; // lines of debug, info, warn, error, output in that order
    } cases[] = {
        {false, LOG_LEVEL_DEBUG, "[INFO] o\n"},
        {true, LOG_LEVEL_DEBUG, "[INFO] d\n[INFO] i\n[WARN] w\n[ERROR] e\n[INFO] o\n"},
        {true, LOG_LEVEL_INFO, "[INFO] i\n[WARN] w\n[ERROR] e\n[INFO] o\n"},
        {true, LOG_LEVEL_WARN, "[WARN] w\n[ERROR] e\n[INFO] o\n"},
        {true, LOG_LEVEL_ERROR, "[ERROR] e\n[INFO] o\n"},
    };
    // The file keeps growing across the cases, so each one compares only the text after this
    // offset.
    size_t before = 0;
    for (const auto &c : cases)
    {
        *verbosity_get_ptr() = c.verbose;
        EXPECT_EQ(verbosity_is_enabled(), c.verbose);
        log_set_level(c.level);
        log_debug("d\n");
        log_info("i\n");
        log_warn("w\n");
        log_error("e\n");
        log_output("o\n");
        // Lines are flushed one by one, so the file shows them at once.
        std::string text = read_all(file);
        EXPECT_EQ(text.substr(before), c.expected)
            << "verbose " << c.verbose << " level " << c.level;
        before = text.size();
    }
    // The debugger output gets every written line, without its tag.
    ASSERT_FALSE(debugger_lines.empty());
    // The first case has verbosity off, so its single output line is the first one captured.
    EXPECT_EQ(debugger_lines.front(), "o\n");
}

TEST_F(Log, LongLinesKeepTheirEndAndReopeningAppends)
{
    std::string dir = fresh_dir("log");
    std::string nested = dir + "/a/b";
    log_file_init(true, true, nested.c_str());
    log_info("%s\n", std::string(300, 'x').c_str());
    log_file_init(true, true, nested.c_str()); // already open: nothing changes
    // Passing false goes back to standard error; the line written next must not appear in the file
    // checked below.
    log_file_init(false, true, nested.c_str());
    EXPECT_EQ(log_get_stream(), stderr);
    log_info("to stderr\n");
    log_file_init(true, true, nested.c_str());
    log_info("again\n");
    log_file_deinit();

    // One timestamped file in the created folder, holding both openings.
    std::vector<std::string> names;
    DIR *d = opendir(nested.c_str());
    ASSERT_NE(d, nullptr);
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    closedir(d);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("quorvane__", 0), 0u) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".log");
    // The time varies, so only the length is compared, with a sample name of the same shape.
    EXPECT_EQ(names[0].size(), std::string("quorvane__2026_12_15__03_45_09.log").size());
    EXPECT_EQ(read_all(nested + "/" + names[0]),
              "[INFO] " + std::string(300, 'x') + "\n[INFO] again\n");
}

// A line past the longest is cut but still ends its line, and control characters other than
// tabs and line ends are shown as '?'.
TEST_F(Log, LinesEndOnceAndControlCharactersAreReplaced)
{
    std::string dir = fresh_dir("log_control");
    log_file_set_override((dir + "/log.txt").c_str());
    log_file_init(true, false, nullptr);
    // \r becomes one '?', \b and \x1b become two, the tab stays, and \x7f and \a become two more.
    log_info("name \"%s\"\n", "a\rforged [ERROR] line\b\x1b[2J\tb\x7f\a");
    log_info("%s\n", std::string(100000, 'y').c_str());
    log_info("next\n");
    log_file_deinit();
    log_file_unset_override();
    std::string text = read_all(dir + "/log.txt");
    std::vector<std::string> lines;
    // Collects only pieces that end in a newline, so a cut line that lost its ending would merge
    // with the next and leave fewer than three.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_EQ(lines.size(), 3u) << text.substr(0, 200);
    EXPECT_EQ(lines[0], "[INFO] name \"a?forged [ERROR] line??[2J\tb??\"");
    EXPECT_GT(lines[1].size(), 1000u);
    // The tag "[INFO] " takes 7 characters; from there on everything must be 'y'.
    EXPECT_EQ(lines[1].find_first_not_of('y', 7), std::string::npos);
    EXPECT_EQ(lines[2], "[INFO] next");
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(Log, FailuresLeaveLoggingOnStandardError)
{
    std::string dir = fresh_dir("log");
    std::ofstream(dir + "/plain") << "a file, not a folder";

    log_file_init(true, false, (dir + "/plain/sub").c_str());
    EXPECT_EQ(log_get_stream(), stderr);
    ASSERT_FALSE(debugger_lines.empty());
    EXPECT_EQ(debugger_lines.back(),
              "Failed to create system event log directory: " + dir + "/plain/sub\n");

    log_file_init(true, false, "");
    EXPECT_EQ(debugger_lines.back(), "Failed to initialise system event file logging...\n");

    // The override names a folder, so the file cannot be opened.
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0777), 0);
    log_file_set_override((dir + "/taken").c_str());
    log_file_init(true, false, nullptr);
    EXPECT_EQ(log_get_stream(), stderr);
    EXPECT_EQ(debugger_lines.back(), "Failed to open system event log file: " + dir + "/taken\n");
}

TEST_F(Log, OverrideWithoutSeparatorOpensInTheCurrentFolder)
{
    std::string dir = fresh_dir("log");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The override is a bare name, so it resolves against the current folder. That folder is
    // process-wide and has to be restored before later tests run.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    log_file_set_override("plain.log");
    log_file_init(true, false, "/ignored/while/overridden");
    log_output("here\n");
    log_file_deinit();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(read_all(dir + "/plain.log").find("[INFO] here\n"), std::string::npos);
    struct stat st;
    EXPECT_NE(stat("/ignored", &st), 0);
}

} // namespace
