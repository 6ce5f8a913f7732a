// The CPU test ROMs, run through kolvinar-run with both interpreters and the recompiler, must
// leave exactly the picture of their reference PNGs on the VI.
#include <gtest/gtest.h>

#include "support/testroms.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Image
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;
};

bool read_png(const std::string &path, Image *img)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    img->width = image.width;
    img->height = image.height;
    img->rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, img->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

using testsupport::testroms_dir;

int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of `size` bytes, starting with the big-endian ROM magic when `magic` is set.
void write_rom(const fs::path &path, size_t size, char fill, bool magic)
{
    std::vector<char> data(size, fill);
    if (magic)
        data[0] = char(0x80), data[1] = 0x37, data[2] = 0x12, data[3] = 0x40;
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

std::string quoted(const fs::path &p)
{
    return "'" + p.string() + "'";
}

} // namespace

class TestRom : public ::testing::TestWithParam<std::tuple<const char *, const char *>>
{
};

TEST_P(TestRom, PictureEqualsReference)
{
    fs::path dir = testroms_dir();
    auto [name, cpu] = GetParam();
    fs::path out = fs::path(std::getenv("QV_TEST_HOME")) / (std::string(name) + "_" + cpu + ".png");
    std::string cmd = std::string(KOLVINAR_RUN) + " --frames 30 --cpu " + cpu + " --png " +
                      quoted(out) + " " + quoted(dir / (std::string(name) + ".N64")) +
                      " > /dev/null";
    ASSERT_EQ(run(cmd), 0) << cmd;

    Image got, want;
    ASSERT_TRUE(read_png(out.string(), &got));
    ASSERT_TRUE(read_png((dir / (std::string(name) + ".png")).string(), &want));
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    size_t differing = 0;
    for (size_t i = 0; i < want.rgb.size(); i += 3)
    {
        if (got.rgb[i] != want.rgb[i] || got.rgb[i + 1] != want.rgb[i + 1] ||
            got.rgb[i + 2] != want.rgb[i + 2])
        {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    CpuTests, TestRom,
    ::testing::Combine(::testing::Values("CPUADD", "CPUADDU", "CPUAND", "CPUDIV", "CPUMULT",
                                         "CPUSLL", "CPUSW", "CPULW", "CP1ADD", "CP1MUL", "CP1CVT",
                                         "FrameBufferCPU32BPP640X480"),
                       ::testing::Values("pure", "cached", "dynarec")));

// HelloWorldCPU16BPP320X240's reference holds the picture one row lower than the console shows it
// (COP0Register's reference, taken on a console with the same video timing, and the RDP ROMs' show
// frame buffer line 0 on row 0): row y + 1 of the reference is row y of the picture, exactly, and
// the rows below the 237 active lines are black.
TEST(KolvinarRun, HelloWorldShowsTheReferenceOneRowHigher)
{
    fs::path dir = testroms_dir();
    for (const char *cpu : {"pure", "cached", "dynarec"})
    {
        fs::path out =
            fs::path(std::getenv("QV_TEST_HOME")) / (std::string("HelloWorld_") + cpu + ".png");
        std::string cmd = std::string(KOLVINAR_RUN) + " --frames 30 --cpu " + cpu + " --png " +
                          quoted(out) + " " + quoted(dir / "HelloWorldCPU16BPP320X240.N64") +
                          " > /dev/null";
        ASSERT_EQ(run(cmd), 0) << cmd;
        Image got, want;
        ASSERT_TRUE(read_png(out.string(), &got));
        ASSERT_TRUE(read_png((dir / "HelloWorldCPU16BPP320X240.png").string(), &want));
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        const size_t row = size_t(got.width) * 3;
        size_t differing = 0, lit_below = 0;
        for (unsigned y = 0; y < got.height; ++y)
        {
            for (size_t i = 0; i < row; i += 3)
            {
                const uint8_t *a = &got.rgb[y * row + i];
                if (y >= 237)
                {
                    lit_below += (a[0] | a[1] | a[2]) != 0 ? 1 : 0;
                }
                else
                {
                    differing += std::memcmp(a, &want.rgb[(y + 1) * row + i], 3) != 0 ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(differing, 0u) << cpu;
        EXPECT_EQ(lit_below, 0u) << cpu;
    }
}

// The recompiler computes the Mandelbrot set's frame exactly as the pure interpreter does.
TEST(KolvinarRun, RecompilerDrawsThePureInterpretersMandelbrotFrame)
{
    fs::path dir = testroms_dir();
    Image frames[2];
    const char *cpus[2] = {"pure", "dynarec"};
    for (int k = 0; k < 2; ++k)
    {
        fs::path out =
            fs::path(std::getenv("QV_TEST_HOME")) / (std::string("Mandelbrot_") + cpus[k] + ".png");
        std::string cmd = std::string(KOLVINAR_RUN) + " --frames 40 --cpu " + cpus[k] + " --png " +
                          quoted(out) + " " + quoted(dir / "Mandelbrot32BPP320X240.N64") +
                          " > /dev/null";
        ASSERT_EQ(run(cmd), 0) << cmd;
        ASSERT_TRUE(read_png(out.string(), &frames[k]));
    }
    ASSERT_EQ(frames[0].width, frames[1].width);
    ASSERT_EQ(frames[0].height, frames[1].height);
    EXPECT_TRUE(frames[0].rgb == frames[1].rgb) << "the frames differ";
}

// The rest of the collection boots and runs with both interpreters and the recompiler. It stays out
// of the picture comparison for these reasons:
// - FillRectangle, Cycle1TextureRectangle: the pictures are drawn by the RDP (the renderer's).
// - COP0Register: the picture prints power-on leftovers of a real console (Index 0x3F, EntryLo0/1,
//   Context, Count some seconds after power-on) that a simulated boot does not reproduce.
// - Mandelbrot32BPP320X240: its reference shows the 237 active lines (V_START 0x0025..0x01FF,
//   Y_SCALE 1.0) stretched onto 240 rows, where the television (and COP0Register's reference,
//   whose VI registers are the same) shows them one for one from the top. Rows aside, about 200
//   points on the set's boundary carry another iteration count than the single-precision loop
//   computes, and the set is complete only after some 100 frames.
TEST(KolvinarRun, EveryTestRomBootsAndRuns)
{
    fs::path dir = testroms_dir();
    for (const char *name : {"COP0Register", "Mandelbrot32BPP320X240", "FillRectangle16BPP320X240",
                             "Cycle1TextureRectangle16BPPRGBA16B320X240"})
    {
        for (const char *cpu : {"pure", "cached", "dynarec"})
        {
            std::string cmd = std::string(KOLVINAR_RUN) + " --frames 30 --cpu " + cpu + " " +
                              quoted(dir / (std::string(name) + ".N64")) + " > /dev/null";
            EXPECT_EQ(run(cmd), 0) << cmd;
        }
    }
}

// COP0Register prints each CP0 register on a line of 8 pixels (register n from row 16 + 8 n in the
// left half, register 16 + n in the right half, on the same rows as in the reference, which was
// taken on a console) with its verdict.
// The lines of the registers the console's boot leaves with known values match the reference
// exactly: Compare, Status, EPC, PRId, Config, PErr, CacheErr, TagLo, TagHi and ErrorEPC, all
// with a pass. The reference's Cause line (B0008078: the timer bit raised by the boot code's
// zeroing of Count then Compare, exception code 30) is not the console's, which reads B000007C;
// the ROM checks only Cause's reserved bits, so there only its verdict (from x = 80 of the line)
// is compared, and the processor's tests check the value itself.
TEST(KolvinarRun, Cop0RegistersShowTheConsolesValues)
{
    fs::path dir = testroms_dir();
    for (const char *cpu : {"pure", "cached", "dynarec"})
    {
        fs::path out =
            fs::path(std::getenv("QV_TEST_HOME")) / (std::string("COP0Register_") + cpu + ".png");
        std::string cmd = std::string(KOLVINAR_RUN) + " --frames 30 --cpu " + cpu + " --png " +
                          quoted(out) + " " + quoted(dir / "COP0Register.N64") + " > /dev/null";
        ASSERT_EQ(run(cmd), 0) << cmd;
        Image got, want;
        ASSERT_TRUE(read_png(out.string(), &got));
        ASSERT_TRUE(read_png((dir / "COP0Register.png").string(), &want));
        ASSERT_EQ(got.width, 320u);
        ASSERT_EQ(want.width, 320u);
        ASSERT_EQ(got.height, want.height);
        for (unsigned reg : {11u, 12u, 13u, 14u, 15u, 16u, 26u, 27u, 28u, 29u, 30u})
        {
            const unsigned line = reg % 16;
            const unsigned x0 = reg < 16 ? 0 : 160;
            const unsigned from = reg == 13 ? x0 + 80 : x0; // Cause: the verdict alone
            size_t differing = 0;
            for (unsigned y = 16 + 8 * line; y < 16 + 8 * line + 8; ++y)
            {
                for (unsigned x = from; x < x0 + 160; ++x)
                {
                    const size_t a = (size_t(y) * got.width + x) * 3;
                    const size_t b = (size_t(y) * want.width + x) * 3;
                    differing += std::memcmp(&got.rgb[a], &want.rgb[b], 3) != 0 ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0u) << "register " << reg << " on " << cpu;
        }
    }
}

TEST(KolvinarRun, RefusesBadRoms)
{
    fs::path home = std::getenv("QV_TEST_HOME");
    fs::path shortrom = home / "short.z64";
    fs::path badorder = home / "badorder.z64";
    ASSERT_NO_FATAL_FAILURE(write_rom(shortrom, 1000, 0, true));
    ASSERT_NO_FATAL_FAILURE(write_rom(badorder, 8192, 0x11, false));
    for (const fs::path &p : {home / "missing.z64", shortrom, badorder})
    {
        EXPECT_NE(run(std::string(KOLVINAR_RUN) + " --frames 1 " + quoted(p) + " 2> /dev/null"), 0)
            << p;
    }
    // A file larger than the cartridge (here sparse) and an endless one are refused without being
    // read to their end; a folder cannot be read at all.
    fs::path large = home / "large.z64";
    ASSERT_NO_FATAL_FAILURE(write_rom(large, 4096, 0, true));
    fs::resize_file(large, 0x4000000 + 1);
    const struct
    {
        std::string args;
        int status;
        const char *says;
    } cases[] = {
        {quoted(large), 1, "ROM too large (more than the 67108864 bytes of the cartridge)"},
        {"/dev/zero", 1, "ROM too large"},
        {quoted(home), 1, "cannot read ROM"},
        {"--frames 99999999999999999999 " + quoted(large), 2, "bad frame count"},
        {"--frames '' " + quoted(large), 2, "bad frame count"},
        {quoted(large) + " " + quoted(large), 2, "usage:"},
    };
    fs::path out = home / "refused.txt";
    for (const auto &c : cases)
    {
        EXPECT_EQ(run("timeout 60 " + std::string(KOLVINAR_RUN) + " --frames 1 " + c.args + " > " +
                      quoted(out) + " 2>&1"),
                  c.status)
            << c.args;
        std::ifstream f(out);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args << ": " << text;
    }
    fs::remove(large);
}

// A core that cannot start (here: its memory block cannot be had) refuses the ROM at once instead
// of going on to open it.
TEST(KolvinarRun, RefusesTheRomWhenTheCoreCannotStart)
{
    fs::path dir = testroms_dir();
    fs::path out = fs::path(std::getenv("QV_TEST_HOME")) / "no_memory.txt";
    const char *asan = std::getenv("ASAN_OPTIONS");
    // The sanitizer runtime checks that it comes first; the preloaded library needs no checking.
    std::string options = std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    std::string cmd = "ASAN_OPTIONS='" + options + "' LD_PRELOAD='" NO_LARGE_MAPS "' " +
                      std::string(KOLVINAR_RUN) + " --verbose --frames 2 " +
                      quoted(dir / "CPUADD.N64") + " > " + quoted(out) + " 2>&1";
    EXPECT_EQ(run(cmd), 1) << cmd;
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("kolvinar: failed to initialize core (err=7)"), std::string::npos) << text;
    EXPECT_NE(text.find("the core refused the ROM"), std::string::npos) << text;
    EXPECT_EQ(text.find("kolvinar: failed to load ROM"), std::string::npos) << "the load went on:\n"
                                                                            << text;
}
