// Damaged ROM images never hang the programs that run them: kolvinar-run and quorvane_app on
// kolvinar_core each end a 30-frame run within a few seconds, on every CPU engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/damaged_roms.h"
#include "support/run_with_deadline.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

fs::path testroms_dir()
{
    for (fs::path p : {fs::path(QV_TESTROMS_DIR), fs::path(QV_SOURCE_DIR) / ".." / ".." / "shared" / "testroms"})
    {
        if (fs::is_directory(p))
        {
            return p;
        }
    }
    return {};
}

std::vector<uint8_t> read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string read_text(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void write_file(const fs::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
}

class DamagedRoms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path roms = testroms_dir();
        if (roms.empty())
        {
            GTEST_SKIP() << "test ROM folder not found";
        }
        dir = fs::path(std::getenv("QV_TEST_HOME")) /
              ("damaged_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::vector<uint8_t> good = read_file(roms / "CPUADD.N64");
        ASSERT_FALSE(good.empty());
        for (const damaged_roms::Damage& d : damaged_roms::all())
        {
            const std::vector<uint8_t> rom = damaged_roms::make(good, d);
            const fs::path path = dir / (std::string(d.name) + ".z64");
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), rom.size());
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

// The engines of one image run side by side, each child with its own deadline.
TEST_F(DamagedRoms, KolvinarRunEndsThirtyFramesOnEveryEngine)
{
    const std::vector<std::string> cpus = {"pure", "cached", "dynarec"};
    for (const Image& image : images)
    {
        std::vector<deadline_child::Child> children;
        for (const std::string& cpu : cpus)
        {
            children.push_back(deadline_child::start({KOLVINAR_RUN, "--frames", "30", "--cpu", cpu, image.path.string()},
                                                     {}, (dir / (image.name + "_" + cpu + ".txt")).string()));
        }
        for (size_t i = 0; i < cpus.size(); ++i)
        {
            SCOPED_TRACE(image.name + " on " + cpus[i]);
            const deadline_child::Result r = deadline_child::wait(children[i], 10s);
            const std::string text = read_text(dir / (image.name + "_" + cpus[i] + ".txt"));
            ASSERT_TRUE(r.ended) << "still running after " << r.seconds << " s";
            ASSERT_TRUE(r.exited) << "ended by signal " << r.status << ":\n" << text;
            // The machine either ran its 30 frames or stopped itself (and said so).
            if (r.status == 0)
            {
                EXPECT_NE(text.find("frames 30 "), std::string::npos) << text;
            }
            else
            {
                EXPECT_EQ(r.status, 1) << text;
                EXPECT_NE(text.find("the machine stopped"), std::string::npos) << text;
            }
        }
    }
}

TEST_F(DamagedRoms, QuorvaneAppEndsThirtyFramesOnEveryEngine)
{
    const std::vector<std::string> engines = {"dynamic_recompiler", "pure_interpreter"};
    const fs::path cfg = dir / "app.cfg";
    write_file(cfg, "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n");
    for (const std::string& engine : engines)
    {
        const fs::path options = dir / ("data_" + engine) / "quorvane" / "config" / "Kolvinar-Next";
        fs::create_directories(options);
        write_file(options / "Kolvinar-Next.opt", "kolvinar-cpucore = \"" + engine + "\"\n");
    }
    for (const Image& image : images)
    {
        std::vector<deadline_child::Child> children;
        for (const std::string& engine : engines)
        {
            const std::string base = (dir / (image.name + "_" + engine)).string();
            children.push_back(deadline_child::start(
                {QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(), image.path.string(), "--max-frames=30", "-v",
                 "--log-file=" + base + ".log"},
                {"XDG_DATA_HOME=" + (dir / ("data_" + engine)).string(), "DISPLAY=", "WAYLAND_DISPLAY="},
                base + "_app.txt"));
        }
        for (size_t i = 0; i < engines.size(); ++i)
        {
            SCOPED_TRACE(image.name + " with " + engines[i]);
            const std::string base = (dir / (image.name + "_" + engines[i])).string();
            const deadline_child::Result r = deadline_child::wait(children[i], 20s);
            ASSERT_TRUE(r.ended) << "still running after " << r.seconds << " s";
            ASSERT_TRUE(r.exited) << "ended by signal " << r.status << ":\n" << read_text(base + "_app.txt");
            EXPECT_EQ(r.status, 0) << read_text(base + "_app.txt");
            const std::string log = read_text(base + ".log");
            const std::string started =
                std::string("Starting R4300 emulator: ") + (engines[i] == "pure_interpreter" ? "Pure" : "Cached");
            EXPECT_NE(log.find(started), std::string::npos) << "the engine did not start:\n" << log;
        }
    }
}
