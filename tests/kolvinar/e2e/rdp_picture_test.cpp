// The whole stack, headless: quorvane_app runs kolvinar_core on the RDP test ROMs, the renderer
// draws through its GL back end into the GL driver's off-screen surface, and the screenshot taken
// at the last frame must show the ROM's reference picture, within a little per channel (colour
// conversion on the GPU) in all but a few pixels, and with a high PSNR.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <formats/image.h>

#include "support/app_process.h"
#include "support/egl_headless.h"
#include "support/mesa_resident.h"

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

struct Picture
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> rgb; // 0x00RRGGBB, rows from the top
};

bool load_png(const fs::path& path, Picture* out)
{
    texture_image img{};
    if (!image_texture_load(&img, path.c_str()))
    {
        return false;
    }
    out->width = img.width;
    out->height = img.height;
    out->rgb.assign(img.pixels, img.pixels + static_cast<size_t>(img.width) * img.height);
    std::free(img.pixels);
    for (uint32_t& p : out->rgb)
    {
        p &= 0xFFFFFFu;
    }
    return true;
}

struct Difference
{
    int largest = 0;        // largest difference of one channel
    size_t outside = 0;     // pixels with a channel more than the tolerance away
    double psnr = INFINITY; // over all channels, peak 255
    std::string first;      // the first pixel outside, for the failure message
};

Difference compare(const Picture& got, const Picture& want, int tolerance)
{
    Difference d;
    double squares = 0;
    for (size_t i = 0; i < want.rgb.size(); ++i)
    {
        int worst = 0;
        for (int shift : {16, 8, 0})
        {
            const int a = (got.rgb[i] >> shift) & 0xFF;
            const int b = (want.rgb[i] >> shift) & 0xFF;
            worst = std::max(worst, std::abs(a - b));
            squares += double(a - b) * (a - b);
        }
        d.largest = std::max(d.largest, worst);
        if (worst > tolerance)
        {
            if (d.outside++ == 0)
            {
                char text[96];
                std::snprintf(text, sizeof(text), "(%zu, %zu): %06X, expected %06X", i % want.width, i / want.width,
                              got.rgb[i], want.rgb[i]);
                d.first = text;
            }
        }
    }
    if (squares > 0)
    {
        d.psnr = 10.0 * std::log10(255.0 * 255.0 * 3.0 * want.rgb.size() / squares);
    }
    return d;
}

struct Case
{
    const char* rom;    // file name in the test ROM folder; the PNG has its base name
    int tolerance;      // per channel
    double outside;     // largest share of pixels beyond the tolerance
    double min_psnr;    // dB
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.rom;
}

class RdpPicture : public ::testing::TestWithParam<Case>
{
};

// Runs quorvane_app on the ROM for 60 frames into a 320 x 240 window and reads the screenshot and
// the reference picture. Skips when there is no test ROM folder or no headless GL.
void run_rom(const char* rom_file, Picture* got, Picture* want, const std::string& extra_options = "")
{
    const fs::path roms = testroms_dir();
    if (roms.empty())
    {
        GTEST_SKIP() << "test ROM folder not found";
    }
    {
        qvtest::EglHeadless egl;
        if (!egl.create(16, 16))
        {
            GTEST_SKIP() << "no headless GLES 3 context: " << egl.error();
        }
    }
    const std::string name = fs::path(rom_file).stem().string();
    const fs::path rom = roms / rom_file;
    ASSERT_TRUE(load_png(roms / (name + ".png"), want)) << "reference picture unreadable";
    ASSERT_EQ(want->width, 320u);
    ASSERT_EQ(want->height, 240u);

    const fs::path dir = fs::path(app_process::test_home()) / ("rdp_" + name + (extra_options.empty() ? "" : "_opt"));
    fs::remove_all(dir);
    const fs::path data = dir / "data";
    const fs::path options = data / "quorvane" / "config" / "Kolvinar-Next";
    fs::create_directories(options);
    // The renderer's output size is the core option; the frontend keeps nothing between runs.
    app_process::write_file((options / "Kolvinar-Next.opt").string(), std::string("kolvinar-43screensize = \"320x240\"\n") + extra_options);
    const fs::path cfg = dir / "app.cfg";
    app_process::write_file(cfg.string(), "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                                          "video_font_enable = \"false\"\nvideo_smooth = \"false\"\nvideo_scale = \"1.000000\"\n");
    const fs::path shot = dir / "shot.png";
    const std::string log = (dir / "app.log").string();
    // The leak checker's thread-stopping step crashes at this app's exit when it runs as a child
    // of a test (see damaged_roms_test.cpp), so the child runs without it.
    app_process::Process app({QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(), rom.string(), "--max-frames=60",
                              "--max-frames-ss", "--max-frames-ss-path=" + shot.string(), "-v", "--log-file=" + log},
                             (dir / "app.txt").string(),
                             {"XDG_DATA_HOME=" + data.string(), "DISPLAY=", "WAYLAND_DISPLAY=",
                              "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.wait_exit(120s)) << "still running after 120 s";
    ASSERT_EQ(app.exit_code(), 0) << app_process::read_file((dir / "app.txt").string());
    // The picture came from the renderer's hardware context, not from the frame buffer the CPU wrote.
    const std::string text = app_process::read_file(log);
    ASSERT_NE(text.find("Using HW render"), std::string::npos) << text;
    ASSERT_TRUE(load_png(shot, got)) << "no screenshot written:\n" << text;
    ASSERT_EQ(got->width, want->width);
    ASSERT_EQ(got->height, want->height);
}

} // namespace

TEST_P(RdpPicture, ScreenshotOfQuorvaneAppEqualsReference)
{
    const Case& c = GetParam();
    Picture got, want;
    run_rom(c.rom, &got, &want);
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    const Difference d = compare(got, want, c.tolerance);
    const size_t limit = static_cast<size_t>(c.outside * want.rgb.size());
    EXPECT_LE(d.outside, limit) << d.outside << " pixels differ by more than " << c.tolerance << ", the first at "
                                << d.first << " (largest difference " << d.largest << ")";
    EXPECT_GE(d.psnr, c.min_psnr) << "largest difference " << d.largest;
}

// What the whole picture check above does not yet reach: inside the flat areas of both ROMs the
// colours are the renderer's, as drawn on the GPU. (They were the frame buffer's words read back
// from RDRAM with each 5-bit channel shifted up by 3, when the renderer dropped the frame it drew
// before the VI had a width, and showed the CPU's frame buffer instead.)
TEST(RdpPictureAreas, FlatAreasShowTheColoursTheRdpDrew)
{
    struct Point
    {
        const char* rom;
        unsigned x, y;
    };
    const Point points[] = {
        {"FillRectangle16BPP320X240.N64", 230, 180},          // the second fill rectangle
        {"FillRectangle16BPP320X240.N64", 100, 200},          // the clear
        {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 20, 120}, // the background fill
    };
    std::string last;
    Picture got, want;
    for (const Point& p : points)
    {
        SCOPED_TRACE(std::string(p.rom) + " at " + std::to_string(p.x) + ", " + std::to_string(p.y));
        if (last != p.rom)
        {
            run_rom(p.rom, &got, &want);
            if (HasFatalFailure() || IsSkipped())
            {
                return;
            }
            last = p.rom;
        }
        const size_t i = static_cast<size_t>(p.y) * want.width + p.x;
        for (int shift : {16, 8, 0})
        {
            EXPECT_NEAR((got.rgb[i] >> shift) & 0xFF, (want.rgb[i] >> shift) & 0xFF, 1)
                << std::hex << got.rgb[i] << " for " << want.rgb[i];
        }
    }
}

// The threaded-renderer option must not stop the game (it once kept the machine from ever handing
// a frame back): the same colours reach the screen.
TEST(RdpPictureAreas, ThreadedRendererOptionShowsTheSameColours)
{
    Picture got, want;
    run_rom("FillRectangle16BPP320X240.N64", &got, &want, "kolvinar-ThreadedRenderer = \"True\"\n");
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    for (const auto& [x, y] : {std::pair<unsigned, unsigned>{230, 180}, {100, 200}})
    {
        const size_t i = static_cast<size_t>(y) * want.width + x;
        for (int shift : {16, 8, 0})
        {
            EXPECT_NEAR((got.rgb[i] >> shift) & 0xFF, (want.rgb[i] >> shift) & 0xFF, 1) << x << ", " << y;
        }
    }
}

// Both ROMs: within 8 of 255 per channel with at most 0.5 % of the pixels beyond; the textured
// one also by 40 dB over the whole picture. (An exact fill picture cannot hold: the GPU turns a
// 5-bit channel c into c / 31 of 255 where the reference expands it as (c << 3) | (c >> 2), one
// step apart for some values.)
//
// Not yet met, so the cases are disabled (run them with --gtest_also_run_disabled_tests):
// - the frame display shows what the video interface scans out, as a television would: the
//   ROMs' VI registers give 237 lines starting at line 0 and hide the first 8 and last 7
//   half-pixels of a line, so the picture is 4 pixels narrower on the left and 3 lines shorter
//   at the bottom than the frame buffer the reference PNGs hold;
// - a fill colour of two different 16-bit pixels (the fill ROM's striped rectangle) is drawn in
//   one colour by the GPU fill.
INSTANTIATE_TEST_SUITE_P(DISABLED_TestRoms, RdpPicture,
                         ::testing::Values(Case{"FillRectangle16BPP320X240.N64", 8, 0.005, 0.0},
                                           Case{"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 8, 0.005, 40.0}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return fs::path(info.param.rom).stem().string().substr(0, 4) == "Fill" ? "Fill"
                                                                                                   : "Texture";
                         });
