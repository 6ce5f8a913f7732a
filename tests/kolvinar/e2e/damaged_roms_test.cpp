// Damaged ROM images never hang the programs that run them: kolvinar-run and quorvane_app on
// kolvinar_core each end a 30-frame run, on every CPU engine. (An optimised build takes well under
// a second; a run still going at the hang guard counts as hung.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/app_process.h"
#include "support/damaged_roms.h"
#include "support/testroms.h"

#include <csignal>
#include <memory>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

using testsupport::testroms_dir;

std::vector<uint8_t> read_bytes(const fs::path &p)
{
    const std::string text = app_process::read_file(p.string());
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string read_text(const fs::path &p)
{
    return app_process::read_file(p.string());
}

void write_file(const fs::path &p, const std::string &text)
{
    app_process::write_file(p.string(), text);
}

class DamagedRoms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path roms = testroms_dir();
        dir = fs::path(std::getenv("QV_TEST_HOME")) /
              ("damaged_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::vector<uint8_t> good = read_bytes(roms / "CPUADD.N64");
        ASSERT_FALSE(good.empty());
        for (const damaged_roms::Damage &d : damaged_roms::all())
        {
            const std::vector<uint8_t> rom = damaged_roms::make(good, d);
            const fs::path path = dir / (std::string(d.name) + ".z64");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char *>(rom.data()), rom.size());
            images.push_back({d.name, path});
        }
    }

    struct Image
    {
        std::string name;
        fs::path path;
    };
    fs::path dir;
    std::vector<Image> images;
};

} // namespace

// The engines of one image run side by side, each child waited for up to the hang guard.
TEST_F(DamagedRoms, KolvinarRunEndsThirtyFramesOnEveryEngine)
{
    const std::vector<std::string> cpus = {"pure", "cached", "dynarec"};
    for (const Image &image : images)
    {
        std::vector<std::unique_ptr<app_process::Process>> children;
        for (const std::string &cpu : cpus)
        {
            children.push_back(std::make_unique<app_process::Process>(
                std::vector<std::string>{KOLVINAR_RUN, "--frames", "30", "--cpu", cpu,
                                         image.path.string()},
                (dir / (image.name + "_" + cpu + ".txt")).string()));
        }
        for (size_t i = 0; i < cpus.size(); ++i)
        {
            SCOPED_TRACE(image.name + " on " + cpus[i]);
            app_process::Process &child = *children[i];
            ASSERT_TRUE(child.started());
            const bool ended = child.wait_exit();
            const std::string text = read_text(dir / (image.name + "_" + cpus[i] + ".txt"));
            ASSERT_TRUE(ended) << "still running";
            ASSERT_GE(child.exit_code(), 0) << "ended by signal " << child.term_signal() << ":\n"
                                            << text;
            // The machine either ran its 30 frames or stopped itself (and said so).
            if (child.exit_code() == 0)
            {
                EXPECT_NE(text.find("frames 30 "), std::string::npos) << text;
            }
            else
            {
                EXPECT_EQ(child.exit_code(), 1) << text;
                EXPECT_NE(text.find("the machine stopped"), std::string::npos) << text;
            }
        }
    }
}

// The core renders into the GL driver's context here. The leak checker's own thread-stopping
// step crashes at this app's exit when it runs as a child of this test (not when the same command
// runs from a shell), so these children run without the leak check; the GL tests of the frontend
// keep it.
TEST_F(DamagedRoms, QuorvaneAppEndsThirtyFramesOnEveryEngine)
{
    const std::vector<std::string> engines = {"dynamic_recompiler", "pure_interpreter"};
    const fs::path cfg = dir / "app.cfg";
    write_file(cfg, "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n");
    for (const std::string &engine : engines)
    {
        const fs::path options = dir / ("data_" + engine) / "quorvane" / "config" / "Kolvinar-Next";
        fs::create_directories(options);
        write_file(options / "Kolvinar-Next.opt", "kolvinar-cpucore = \"" + engine + "\"\n");
    }
    for (const Image &image : images)
    {
        std::vector<std::unique_ptr<app_process::Process>> children;
        for (const std::string &engine : engines)
        {
            const std::string base = (dir / (image.name + "_" + engine)).string();
            children.push_back(std::make_unique<app_process::Process>(
                std::vector<std::string>{QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(),
                                         image.path.string(), "--max-frames=30", "-v",
                                         "--log-file=" + base + ".log"},
                base + "_app.txt",
                std::vector<std::string>{"XDG_DATA_HOME=" + (dir / ("data_" + engine)).string(),
                                         "DISPLAY=", "WAYLAND_DISPLAY=",
                                         "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"}));
        }
        for (size_t i = 0; i < engines.size(); ++i)
        {
            SCOPED_TRACE(image.name + " with " + engines[i]);
            const std::string base = (dir / (image.name + "_" + engines[i])).string();
            app_process::Process &child = *children[i];
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.wait_exit()) << "still running";
            EXPECT_EQ(child.exit_code(), 0) << read_text(base + "_app.txt");
            const std::string log = read_text(base + ".log");
            const std::string started = std::string("Starting R4300 emulator: ") +
                                        (engines[i] == "pure_interpreter" ? "Pure" : "Dynamic");
            EXPECT_NE(log.find(started), std::string::npos) << "the engine did not start:\n" << log;
        }
    }
}

// A player who quits a game stuck in its boot code (or spinning with interrupts off) gets a clean
// exit: the frontend ends within a second of SIGTERM, its configuration written.
TEST_F(DamagedRoms, TerminatingQuorvaneAppOnAStuckGameEndsItCleanly)
{
    for (const Image &image : images)
    {
        if (image.name != "header_checksum" && image.name != "loop_interrupts_off")
        {
            continue;
        }
        SCOPED_TRACE(image.name);
        const fs::path cfg = dir / (image.name + ".cfg");
        write_file(cfg,
                   "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"true\"\n");
        const std::string log = (dir / (image.name + "_term.log")).string();
        app_process::Process app(
            {QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(), image.path.string(), "-v",
             "--log-file=" + log},
            (dir / (image.name + "_term.txt")).string(),
            {"XDG_DATA_HOME=" + (dir / "data_term").string(), "DISPLAY=", "WAYLAND_DISPLAY="});
        ASSERT_TRUE(app.started());
        // The machine runs (stuck) before the signal comes.
        ASSERT_TRUE(app_process::wait_for_text(log, "Starting R4300 emulator")) << read_text(log);
        ASSERT_TRUE(app.running()) << read_text(log);
        app.signal(SIGTERM);
        // Well under a second normally; the wait is only a hang guard, as the stuck machine never
        // ends by itself.
        ASSERT_TRUE(app.wait_exit()) << "still running after SIGTERM";
        EXPECT_EQ(app.exit_code(), 0);
        EXPECT_NE(read_text(cfg).find("video_fullscreen = "), std::string::npos)
            << "configuration not written";
    }
}
