// quorvane_app run on the test core: exit status, log, save RAM, options file, automatic states
// and run-ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

std::string test_home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

struct AppRun
{
    int status = -1;
    std::string log;
    std::string trace;
};

// A fresh folder for one test: content, log, trace and configuration go there.
class E2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = test_home() + "/e2e_" + info->name();
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        content.resize(1000);
        for (size_t i = 0; i < content.size(); i++)
            content[i] = (char)(i * 7 + 3);
        write_text(dir + "/content.bin", content);
        config = dir + "/test.cfg";
        write_text(config,
                   "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n");
    }

    AppRun run(const std::string &args, const std::string &env = "")
    {
        AppRun r;
        std::string log = dir + "/log.txt";
        std::string trace = dir + "/trace.txt";
        std::remove(log.c_str());
        std::remove(trace.c_str());
        std::string cmd = "cd '" + dir + "' && env XDG_DATA_HOME='" + dir +
                          "/data' TESTCORE_TRACE='" + trace + "' " + env +
                          " '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c '" + config + "' " + args +
                          " -v --log-file='" + log + "' > '" + dir + "/stdout.txt' 2>&1";
        int rc = std::system(cmd.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.log = read_text(log);
        r.trace = read_text(trace);
        return r;
    }

    std::string dir;
    std::string content;
    std::string config;
};

// Lines of the trace by instance id, with the event text.
std::map<std::string, std::vector<std::string>> trace_by_instance(const std::string &trace)
{
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(trace);
    std::string line;
    while (std::getline(in, line))
    {
        size_t sp = line.find(' ');
        if (sp != std::string::npos)
            out[line.substr(0, sp)].push_back(line.substr(sp + 1));
    }
    return out;
}

size_t count_prefix(const std::vector<std::string> &lines, const std::string &prefix)
{
    size_t n = 0;
    for (const std::string &l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            n++;
    return n;
}

std::string find_file(const std::string &root, const std::string &name)
{
    DIR *d = opendir(root.c_str());
    if (!d)
        return "";
    std::string found;
    while (struct dirent *e = readdir(d))
    {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        std::string full = root + "/" + n;
        struct stat sb;
        if (stat(full.c_str(), &sb) != 0)
            continue;
        if (S_ISDIR(sb.st_mode))
            found = find_file(full, name);
        else if (n == name)
            found = full;
        if (!found.empty())
            break;
    }
    closedir(d);
    return found;
}

// The session's running time is logged once, at its end (a second, empty flush logged 0 s).
TEST_F(E2E, ContentRunTimeIsLoggedOnce)
{
    AppRun r = run("content.bin --max-frames=30");
    ASSERT_EQ(r.status, 0) << r.log;
    size_t n = 0;
    for (size_t at = r.log.find("Content ran for a total of"); at != std::string::npos;
         at = r.log.find("Content ran for a total of", at + 1))
        n++;
    EXPECT_EQ(n, 1u) << r.log;
}

// With rewind on, a start without content does not try to make a rewind buffer (and fail); one
// with content makes it.
TEST_F(E2E, RewindBufferOnlyWithContent)
{
    write_text(config, read_text(config) + "rewind_enable = \"true\"\n");
    std::string cmd = "cd '" + dir + "' && env XDG_DATA_HOME='" + dir +
                      "/data' '" QUORVANE_APP "' -c '" + config +
                      "' --max-frames=5 -v --log-file='" + dir + "/log.txt' > /dev/null 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
    std::string log = read_text(dir + "/log.txt");
    EXPECT_EQ(log.find("Failed to initialize rewind buffer"), std::string::npos) << log;
    AppRun r = run("content.bin --max-frames=5");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("Initializing rewind buffer"), std::string::npos) << r.log;
}

TEST_F(E2E, RunsTheCoreAndAnswersItsRequests)
{
    AppRun r = run("content.bin --max-frames=120");
    ASSERT_EQ(r.status, 0) << read_text(dir + "/stdout.txt");
    for (const char *line :
         {"[Environ]: GET_LOG_INTERFACE.", "[Environ]: SET_CORE_OPTIONS.",
          "[Environ]: SET_CONTROLLER_INFO.", "[Environ]: SET_PIXEL_FORMAT: XRGB8888.",
          "[Environ]: SET_MEMORY_MAPS.", "Version of vantric API: 1",
          "testcore: deinit after 120 runs"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line;
    // Content named relative to the current folder reaches the core joined to that folder.
    EXPECT_NE(r.log.find("testcore: loaded " + dir + "/content.bin (1000 bytes)"),
              std::string::npos)
        << r.log;
    // The core's log lines come through the log interface with their tag.
    EXPECT_NE(r.log.find("[vantric INFO] testcore: init"), std::string::npos);
}

// A start with content records it in the content history once; a second run moves it to the top
// instead of adding it again.
TEST_F(E2E, ContentStartIsRecordedInTheHistory)
{
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(run("content.bin --max-frames=5").status, 0);
    std::string history = read_text(find_file(dir, "content_history.vpl"));
    size_t first = history.find("\"path\": \"" + dir + "/content.bin\"");
    ASSERT_NE(first, std::string::npos) << history;
    EXPECT_EQ(history.find("\"path\": \"" + dir + "/content.bin\"", first + 1), std::string::npos);
    EXPECT_NE(history.find("\"core_name\": \"Test Core\""), std::string::npos);
}

TEST_F(E2E, SaveRamFileHoldsExactlyTheCoreSaveRam)
{
    AppRun r = run("content.bin --max-frames=120");
    ASSERT_EQ(r.status, 0);
    std::string srm = read_text(dir + "/data/quorvane/saves/content.srm");
    ASSERT_EQ(srm.size(), 2048u);
    for (size_t i = 0; i < 2044; i++)
        ASSERT_EQ((uint8_t)srm[i], (uint8_t)(content[i % content.size()] ^ (i & 0xFF))) << i;
    uint32_t frame = (uint8_t)srm[2044] | ((uint8_t)srm[2045] << 8) | ((uint8_t)srm[2046] << 16) |
                     ((uint32_t)(uint8_t)srm[2047] << 24);
    EXPECT_EQ(frame, 120u);

    // A second start loads it back before the first frame.
    AppRun again = run("content.bin --max-frames=10");
    ASSERT_EQ(again.status, 0);
    EXPECT_NE(again.log.find("[SRAM]: Loaded save RAM from"), std::string::npos);
}

// An IPS patch beside the content changes what the core is given (its save RAM is built from the
// content); "--no-patch" hands over the file as it is.
TEST_F(E2E, PatchBesideTheContentIsAppliedUnlessBlocked)
{
    write_text(dir + "/content.ips", std::string("PATCH\0\0\0\0\x02\xAA\xBB"
                                                 "EOF",
                                                 15));
    std::string srm_path = dir + "/data/quorvane/saves/content.srm";
    AppRun r = run("content.bin --max-frames=3");
    ASSERT_EQ(r.status, 0);
    std::string srm = read_text(srm_path);
    ASSERT_EQ(srm.size(), 2048u);
    EXPECT_EQ((uint8_t)srm[0], 0xAA);
    EXPECT_EQ((uint8_t)srm[1], 0xBB ^ 1);
    EXPECT_EQ((uint8_t)srm[2], (uint8_t)(content[2] ^ 2));

    std::remove(srm_path.c_str());
    ASSERT_EQ(run("--no-patch content.bin --max-frames=3").status, 0);
    srm = read_text(srm_path);
    ASSERT_EQ(srm.size(), 2048u);
    EXPECT_EQ((uint8_t)srm[0], (uint8_t)content[0]);
    EXPECT_EQ((uint8_t)srm[1], (uint8_t)(content[1] ^ 1));
}

TEST_F(E2E, SaveRamModeNoSaveLeavesNoFile)
{
    AppRun r = run("content.bin --max-frames=5 --sram-mode load-nosave");
    ASSERT_EQ(r.status, 0);
    struct stat sb;
    EXPECT_NE(stat((dir + "/data/quorvane/saves/content.srm").c_str(), &sb), 0);
    EXPECT_NE(r.log.find("SRAM will not be saved."), std::string::npos);
}

TEST_F(E2E, SaveRamIsKeptForCoreThatAlsoRunsWithoutContent)
{
    AppRun r = run("content.bin --max-frames=5", "TESTCORE_SUPPORT_NO_GAME=1");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_text(dir + "/data/quorvane/saves/content.srm").size(), 2048u);
}

TEST_F(E2E, OptionsFileHoldsTheOptionValuesAndIsReadBack)
{
    AppRun r = run("content.bin --max-frames=3");
    ASSERT_EQ(r.status, 0);
    std::string opt = find_file(dir + "/data", "Test Core.opt");
    ASSERT_FALSE(opt.empty());
    std::string text = read_text(opt);
    EXPECT_NE(text.find("testcore_fps = \"60\""), std::string::npos) << text;
    EXPECT_NE(text.find("testcore_shutdown_after = \"0\""), std::string::npos) << text;

    std::string changed = text;
    size_t at = changed.find("testcore_fps = \"60\"");
    changed.replace(at, std::strlen("testcore_fps = \"60\""), "testcore_fps = \"50\"");
    write_text(opt, changed);
    AppRun again = run("content.bin --max-frames=3");
    ASSERT_EQ(again.status, 0);
    EXPECT_NE(again.log.find("fps=50"), std::string::npos);
    EXPECT_NE(read_text(opt).find("testcore_fps = \"50\""), std::string::npos);
}

// An options file that cannot be written at the end is reported as such, never as saved.
TEST_F(E2E, OptionsFileThatCannotBeWrittenIsNotReportedAsSaved)
{
    ASSERT_EQ(run("content.bin --max-frames=2").status, 0);
    std::string opt = find_file(dir + "/data", "Test Core.opt");
    ASSERT_FALSE(opt.empty());
    std::string folder = opt.substr(0, opt.rfind('/'));
    for (const std::string &name : {std::string("Test Core.opt"), std::string("content.opt")})
    {
        SCOPED_TRACE(name);
        // A folder in the file's place: the per-core file, then the game-specific one.
        std::remove(opt.c_str());
        std::remove((folder + "/content.opt").c_str());
        if (name == "content.opt")
            write_text(opt, "testcore_fps = \"60\"\n");
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "/" + name + "/inner'").c_str()), 0);
        AppRun r = run("content.bin --max-frames=2");
        ASSERT_EQ(r.status, 0);
        EXPECT_NE(r.log.find("[Core Options]: Could not write \"" + folder + "/" + name + "\"."),
                  std::string::npos)
            << r.log;
        EXPECT_EQ(r.log.find("[Core Options]: Saved"), std::string::npos) << r.log;
        ASSERT_EQ(std::system(("rm -rf '" + folder + "/" + name + "'").c_str()), 0);
    }
}

TEST_F(E2E, GameSpecificOptionsFileWinsAndKeepsItsValues)
{
    ASSERT_EQ(run("content.bin --max-frames=2").status, 0);
    std::string per_core = find_file(dir + "/data", "Test Core.opt");
    ASSERT_FALSE(per_core.empty());
    std::string game = per_core.substr(0, per_core.rfind('/')) + "/content.opt";
    write_text(game, "testcore_fps = \"30\"\n");
    AppRun r = run("content.bin --max-frames=2");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("Game-specific core options found at"), std::string::npos);
    EXPECT_NE(r.log.find("fps=30"), std::string::npos);
    EXPECT_NE(read_text(game).find("testcore_fps = \"30\""), std::string::npos);
    EXPECT_NE(read_text(game).find("testcore_shutdown_after"), std::string::npos);
    // The per-core file keeps its own value.
    EXPECT_NE(read_text(per_core).find("testcore_fps = \"60\""), std::string::npos);
}

TEST_F(E2E, ContentWithoutExtensionInDottedFolderKeepsItsName)
{
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/v1.2' && cp '" + dir + "/content.bin' '" + dir +
                           "/v1.2/game'")
                              .c_str()),
              0);
    AppRun r = run("v1.2/game --max-frames=3");
    ASSERT_EQ(r.status, 0);
    // The save RAM is named after the whole file name, not after the dotted folder.
    EXPECT_EQ(read_text(dir + "/data/quorvane/saves/game.srm").size(), 2048u);
}

TEST_F(E2E, AutomaticStateIsWrittenAtQuitAndLoadedAtStart)
{
    write_text(config, read_text(config) +
                           "savestate_auto_save = \"true\"\nsavestate_auto_load = \"true\"\n");
    AppRun first = run("content.bin --max-frames=40");
    ASSERT_EQ(first.status, 0);
    EXPECT_NE(first.log.find("succeeded"), std::string::npos);
    AppRun second = run("content.bin --max-frames=5");
    ASSERT_EQ(second.status, 0);
    auto lines = trace_by_instance(second.trace);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(count_prefix(lines.begin()->second, "unserialize frame=40"), 1u);
    // Frames go on from the loaded counter.
    EXPECT_EQ(count_prefix(lines.begin()->second, "run frame=41"), 1u);
}

// A configuration file named on the command line that does not exist yet: the run uses the
// defaults, records the content in the history beside that file and writes the file at the end.
TEST_F(E2E, NewConfigurationFileKeepsTheHistoryBesideIt)
{
    config = dir + "/new/quorvane.cfg";
    ASSERT_EQ(mkdir((dir + "/new").c_str(), 0755), 0);
    AppRun r = run("content.bin --max-frames=5");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.log.find("Failed to write to playlist file"), std::string::npos) << r.log;
    std::string history = read_text(dir + "/new/content_history.vpl");
    EXPECT_NE(history.find("\"path\": \"" + dir + "/content.bin\""), std::string::npos) << history;
    EXPECT_NE(read_text(config).find("content_history_size"), std::string::npos);
}

// Content whose name only just fits the file system's limit keeps its save RAM and state files.
TEST_F(E2E, SaveFilesOfContentWithLongNameAreWritten)
{
    std::string stem = "\xc3\xa9 '" + std::string(238, 'a');
    ASSERT_EQ(
        std::system(("cp '" + dir + "/content.bin' \"" + dir + "/" + stem + ".bin\"").c_str()), 0);
    write_text(config, read_text(config) + "savestate_auto_save = \"true\"\n");
    AppRun r = run("\"" + stem + ".bin\" --max-frames=5");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_text(dir + "/data/quorvane/saves/" + stem + ".srm").size(), 2048u) << r.log;
    EXPECT_FALSE(read_text(dir + "/data/quorvane/states/" + stem + ".state.auto").empty());
    EXPECT_EQ(r.log.find("Failed to save"), std::string::npos);
}

// The automatic state at quit is reported by what happened to its file: a file that cannot be put
// in place (a folder holds its name) is reported as failed, never as succeeded.
TEST_F(E2E, AutomaticStateThatCannotBeWrittenIsReportedAsFailed)
{
    write_text(config, read_text(config) + "savestate_auto_save = \"true\"\n");
    std::string blocker = dir + "/data/quorvane/states/content.state.auto";
    ASSERT_EQ(std::system(("mkdir -p '" + blocker + "/inner'").c_str()), 0);
    AppRun r = run("content.bin --max-frames=5");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("Auto save state to \"" + blocker + "\" failed."), std::string::npos)
        << r.log;
    EXPECT_EQ(r.log.find("succeeded"), std::string::npos);
    EXPECT_NE(r.log.find("[State]: Failed to save state to " + blocker), std::string::npos);
    struct stat sb;
    EXPECT_EQ(stat((blocker + "/inner").c_str(), &sb), 0) << "the folder in the way is left alone";
}

TEST_F(E2E, CoreShutdownEndsTheRun)
{
    AppRun r = run("content.bin --max-frames=100", "TESTCORE_SHUTDOWN_AFTER=10");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("[Environ]: SHUTDOWN."), std::string::npos);
    EXPECT_NE(r.log.find("testcore: deinit after 10 runs"), std::string::npos);
}

TEST_F(E2E, CoreReadsItsContentThroughTheFrontendFileSystem)
{
    AppRun r = run("content.bin --max-frames=2", "TESTCORE_NEED_FULLPATH=1");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.trace.find("content via vfs"), std::string::npos);
    EXPECT_NE(r.log.find("Core requested VFS version >= v3, providing v3"), std::string::npos);
}

TEST_F(E2E, CoreWithZeroFramesPerSecondRuns)
{
    AppRun r = run("content.bin --max-frames=20", "TESTCORE_FPS=0");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("testcore: deinit after 20 runs"), std::string::npos);
}

TEST_F(E2E, RefusedCoreVersionFailsTheStart)
{
    AppRun r = run("content.bin --max-frames=5", "TESTCORE_API_VERSION=2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find("is compiled against a different version of vantric"), std::string::npos);
}

TEST_F(E2E, HardwareRenderOlderRecordIsNotReadPastItsEnd)
{
    // The older record is 33 bytes on the heap; ASan would report a read beyond it.
    AppRun r = run("content.bin --max-frames=3", "TESTCORE_HW_RENDER=old");
    EXPECT_EQ(r.status, 0) << read_text(dir + "/stdout.txt");
    EXPECT_NE(r.log.find("SET_HW_RENDER"), std::string::npos);
}

// At the first start of a version with bundled assets the menu unpacks the archive into the
// target folder; the drivers start again on the new assets, and the version extracted is saved,
// so the next start extracts nothing.
TEST_F(E2E, BundledAssetsAreExtractedOnceForAVersion)
{
    ASSERT_EQ(std::system(("cd '" + dir +
                           "' && python3 -c \"import zipfile; z = zipfile.ZipFile('assets.zip', "
                           "'w'); z.writestr('fonts/menu.ttf', 'font'); z.writestr('readme.txt', "
                           "'hi'); z.close()\"")
                              .c_str()),
              0);
    write_text(config, read_text(config) +
                           "bundle_assets_extract_enable = \"true\"\n"
                           "bundle_assets_src_path = \"" +
                           dir +
                           "/assets.zip\"\n"
                           "bundle_assets_dst_path = \"" +
                           dir +
                           "/unpacked\"\n"
                           "bundle_assets_extract_version_current = \"7\"\n"
                           "bundle_assets_extract_last_version = \"0\"\n");
    AppRun r = run("content.bin --max-frames=30");
    ASSERT_EQ(r.status, 0) << read_text(dir + "/stdout.txt");
    EXPECT_EQ(read_text(dir + "/unpacked/readme.txt"), "hi");
    EXPECT_EQ(read_text(dir + "/unpacked/fonts/menu.ttf"), "font");
    EXPECT_NE(read_text(config).find("bundle_assets_extract_last_version = \"7\""),
              std::string::npos)
        << read_text(config);
    std::remove((dir + "/unpacked/readme.txt").c_str());
    r = run("content.bin --max-frames=10");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_text(dir + "/unpacked/readme.txt"), "") << "extracted again";

    // The next version, with links of the user's in the target folder: a "fonts" folder link and
    // a "readme.txt" link to a file outside. Nothing is written through them; the log says which
    // members were left out, and the version is recorded (another try would meet the same links).
    ASSERT_EQ(std::system(("cd '" + dir +
                           "' && rm -rf unpacked/fonts && mkdir -p outside && echo mine > "
                           "outside/notes.txt && ln -s ../outside unpacked/fonts && ln -s "
                           "../outside/notes.txt unpacked/readme.txt")
                              .c_str()),
              0);
    std::string cfg = read_text(config);
    const std::string seven = "bundle_assets_extract_version_current = \"7\"";
    size_t at = cfg.find(seven);
    ASSERT_NE(at, std::string::npos);
    cfg.replace(at, seven.size(), "bundle_assets_extract_version_current = \"8\"");
    write_text(config, cfg);
    r = run("content.bin --max-frames=30");
    ASSERT_EQ(r.status, 0) << read_text(dir + "/stdout.txt");
    EXPECT_EQ(read_text(dir + "/outside/notes.txt"), "mine\n");
    EXPECT_FALSE(std::ifstream(dir + "/outside/menu.ttf").good());
    EXPECT_NE(r.log.find("2 archive members were not written"), std::string::npos) << r.log;
    EXPECT_NE(read_text(config).find("bundle_assets_extract_last_version = \"8\""),
              std::string::npos);
}

TEST_F(E2E, RunAheadSingleInstanceRunsTwicePerFrame)
{
    write_text(config, read_text(config) +
                           "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                           "run_ahead_secondary_instance = \"false\"\n");
    AppRun r = run("content.bin --max-frames=30");
    ASSERT_EQ(r.status, 0);
    auto lines = trace_by_instance(r.trace);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(count_prefix(lines.begin()->second, "run "), 60u);
}

// Run-ahead by two frames on a second instance, with a runtime folder of its own for the copy
// of the core; returns that folder.
std::string second_instance_run_ahead_in(const std::string &dir, const std::string &config)
{
    std::string rundir = dir + "/run";
    EXPECT_EQ(mkdir(rundir.c_str(), 0700), 0);
    write_text(config, read_text(config) +
                           "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"2\"\n"
                           "run_ahead_secondary_instance = \"true\"\n");
    return rundir;
}

TEST_F(E2E, RunAheadSecondInstanceRunsAheadAndLeavesNoCopyBehind)
{
    const std::string rundir = second_instance_run_ahead_in(dir, config);
    AppRun r = run("content.bin --max-frames=30", "XDG_RUNTIME_DIR='" + rundir + "'");
    ASSERT_EQ(r.status, 0) << read_text(dir + "/stdout.txt");
    auto lines = trace_by_instance(r.trace);
    ASSERT_EQ(lines.size(), 2u);
    std::vector<size_t> runs;
    for (auto &kv : lines)
        runs.push_back(count_prefix(kv.second, "run "));
    // The first instance runs once per frame; the second catches up once (frames - 1 more)
    // and then runs once per frame, input being unchanged.
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs[0], 30u);
    EXPECT_EQ(runs[1], 31u);
    EXPECT_EQ(find_file(rundir, "testcore.so"), "");
    DIR *d = opendir(rundir.c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            entries++;
    closedir(d);
    EXPECT_EQ(entries, 0);
}

// A core that renders through the hardware context runs ahead on a second instance as well: the
// copy's request for a context is its own (the first instance keeps the frontend's), it gets a
// context of its own and makes its objects there, and ends them before it is unloaded.
TEST_F(E2E, RunAheadOfAHardwareRenderedCoreRunsOnASecondInstance)
{
    const std::string rundir = second_instance_run_ahead_in(dir, config);
    AppRun r = run("content.bin --max-frames=30",
                   "TESTCORE_HW_RENDER=full XDG_RUNTIME_DIR='" + rundir + "'");
    ASSERT_EQ(r.status, 0) << read_text(dir + "/stdout.txt");
    auto lines = trace_by_instance(r.trace);
    ASSERT_EQ(lines.size(), 2u) << r.trace;
    std::vector<size_t> runs;
    for (auto &kv : lines)
    {
        EXPECT_EQ(count_prefix(kv.second, "hw_render full accepted"), 1u) << r.trace;
        EXPECT_EQ(count_prefix(kv.second, "context_reset"), 1u) << r.trace;
        EXPECT_EQ(count_prefix(kv.second, "context_destroy"), 1u) << r.trace;
        runs.push_back(count_prefix(kv.second, "run "));
    }
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs[0], 30u);
    EXPECT_EQ(runs[1], 31u);
    EXPECT_EQ(r.log.find("Failed to create second instance"), std::string::npos) << r.log;
}

TEST_F(E2E, RunAheadWithoutStatesFallsBackToPlainFrames)
{
    write_text(config, read_text(config) +
                           "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                           "run_ahead_secondary_instance = \"false\"\n");
    AppRun r = run("content.bin --max-frames=10", "TESTCORE_FAIL_SERIALIZE=enabled");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.log.find("testcore: deinit"), std::string::npos);
}

TEST_F(E2E, BadOptionsFailTheStart)
{
    for (const char *args : {"content.bin --sram-mode wrong", "content.bin -A 17",
                             "-d 2 content.bin", "--menu content.bin", "-F x content.bin"})
    {
        AppRun r = run(args);
        EXPECT_EQ(r.status, 1) << args;
    }
}

// A subsystem the core does not declare fails the start instead of loading the first file alone.
TEST_F(E2E, UnknownSubsystemFailsTheStart)
{
    write_text(dir + "/second.bin", "2");
    AppRun r = run("--subsystem twin content.bin second.bin");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.find("Failed to find subsystem \"twin\" in vantric implementation."),
              std::string::npos);
    EXPECT_EQ(r.trace.find("load_game"), std::string::npos) << r.trace;
}

// Started from the build folder with an empty data folder, the program takes the menus' assets the
// build laid beside its bin/ folder; QUORVANE_ASSETS_BESIDE_PROGRAM=0 (the suite's own setting)
// keeps the data folder's.
TEST_F(E2E, AnEmptyDataFolderTakesTheAssetsBesideTheProgram)
{
    const std::string taken = "[Config]: No assets in \"" + dir +
                              "/data/quorvane/assets/\"; using those beside the "
                              "program in \"" QV_ASSETS_DIR "/\".";
    // The configuration is read before the log file opens: its lines are on the standard streams.
    AppRun r = run("content.bin --max-frames=2", "QUORVANE_ASSETS_BESIDE_PROGRAM=1");
    EXPECT_EQ(r.status, 0);
    std::string out = read_text(dir + "/stdout.txt");
    EXPECT_NE(out.find(taken), std::string::npos) << out;
    r = run("content.bin --max-frames=2");
    EXPECT_EQ(r.status, 0);
    out = read_text(dir + "/stdout.txt");
    EXPECT_NE(out.find("[Config]: Loading config from"), std::string::npos) << out;
    EXPECT_EQ(out.find("beside the program"), std::string::npos) << out;
}

// With -v, a configuration file given on the command line that cannot be read is named.
TEST_F(E2E, UnreadableConfigFilesAreNamedInTheVerboseLog)
{
    std::string cmd = "cd '" + dir + "' && env XDG_DATA_HOME='" + dir +
                      "/data' '" QUORVANE_APP "' -v -L '" TESTCORE_PATH "' -c '" + dir +
                      "/missing.cfg' content.bin --max-frames=2 > '" + dir + "/stdout.txt' 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    std::string out = read_text(dir + "/stdout.txt");
    EXPECT_NE(out.find("Couldn't find config at path: \"" + dir + "/missing.cfg\""),
              std::string::npos)
        << out;

    run("--appendconfig '" + dir + "/gone.cfg' content.bin --max-frames=2");
    out = read_text(dir + "/stdout.txt");
    EXPECT_NE(out.find("Failed to append config \"" + dir + "/gone.cfg\""), std::string::npos)
        << out;
}

// A preset given with --set-shader while shaders are off is not used, and the log says so.
TEST_F(E2E, SetShaderWhileShadersAreOffIsNamedInTheLog)
{
    write_text(dir + "/look.glsl", "void main() {}\n");
    AppRun r = run("--set-shader '" + dir + "/look.glsl' content.bin --max-frames=2");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(
        r.log.find("The preset \"" + dir + "/look.glsl\" given with --set-shader is not used"),
        std::string::npos)
        << r.log;
}

// The help names the default configuration file where the program really creates it.
TEST_F(E2E, HelpNamesTheDefaultConfigWhereItIsCreated)
{
    std::string help_cmd = "'" QUORVANE_APP "' --help > '" + dir + "/help.txt' 2>&1";
    ASSERT_EQ(std::system(help_cmd.c_str()), 0);
    std::string help = read_text(dir + "/help.txt");
    EXPECT_NE(help.find("Defaults to $XDG_DATA_HOME/quorvane/quorvane.cfg"), std::string::npos)
        << help;
    EXPECT_NE(help.find("~/.local/share/quorvane/quorvane.cfg"), std::string::npos);
    EXPECT_EQ(help.find(".exe"), std::string::npos);
    // Its banner reads in order although the title goes to the other stream.
    EXPECT_EQ(help.rfind(std::string(67, '=') + "\nQuorvane: Frontend for vantric -- v", 0), 0u)
        << help;

    std::string cmd = "cd '" + dir + "' && env XDG_DATA_HOME='" + dir +
                      "/data' '" QUORVANE_APP "' -L '" TESTCORE_PATH
                      "' content.bin --max-frames=2 > '" +
                      dir + "/stdout.txt' 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    struct stat sb;
    EXPECT_EQ(stat((dir + "/data/quorvane/quorvane.cfg").c_str(), &sb), 0);
}

} // namespace
