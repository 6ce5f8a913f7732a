// The whole stack, headless: quorvane_app runs kolvinar_core on the RDP test ROMs, the renderer
// draws through its GL back end into the GL driver's off-screen surface, and the screenshot taken
// at the last frame must show the ROM's reference picture, within a little per channel (colour
// conversion on the GPU) in all but a few pixels, and with a high PSNR.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "support/testroms.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

using testsupport::testroms_dir;

struct Picture
{
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> rgb; // 0x00RRGGBB, rows from the top
};

bool load_png(const fs::path &path, Picture *out)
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
    for (uint32_t &p : out->rgb)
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

// What the frame display shows of a reference picture. Both ROMs set the same NTSC video mode:
// V_START 0x025..0x1FF with Y scale 1.0 gives 237 active lines, shown one for one from the top
// with the last 3 rows of the 240-row output black; H_START 0x06C..0x2EC at X scale 0.5 shows the
// 320 pixels of a line one for one across the 320 columns. The reference
// instead holds those 237 lines stretched onto its 240 rows, and not evenly: its copy of each
// rectangle drawn one texel to a pixel has exactly as many rows as the rectangle has lines, and
// line l sits on row l at line 8, on row l + 1 from line 28 to 91, on l + 2 from line 98 to 199 and
// on l + 3 at line 229 in the textured ROM, the shift growing in three of its empty bands (an even
// stretch would grow it every 80 rows, inside the rectangles), and the fill ROM's two rectangles
// gain two rows and one. So each line is compared with the reference row that the stretch gives
// it, found as the stretch that fits the picture best: the shift from line to row starts at 0 or
// more, never shrinks, grows by at most a row from one line to the next and stays within the 3
// extra rows. The rectangles' own lines are checked apart (they start on the lines the ROM gives
// them), so the freedom here cannot hide a picture out of place.
constexpr unsigned kActiveLines = 237;
constexpr unsigned kExtraRows = 3;

Picture as_displayed(const Picture &got, const Picture &reference, int tolerance)
{
    Picture out = reference;
    std::fill(out.rgb.begin(), out.rgb.end(), 0u);
    const unsigned w = reference.width;
    const unsigned lines = std::min(kActiveLines, reference.height - kExtraRows);
    constexpr unsigned kShifts = kExtraRows + 1;
    // The cost of showing line l from row l + s: its pixels beyond the tolerance, then its squared
    // difference, which only breaks ties.
    const auto cost = [&](unsigned line, unsigned shift)
    {
        double beyond = 0, squares = 0;
        for (unsigned x = 0; x < w; ++x)
        {
            const uint32_t a = got.rgb[size_t(line) * w + x];
            const uint32_t b = reference.rgb[size_t(line + shift) * w + x];
            int worst = 0;
            for (int bit : {16, 8, 0})
            {
                const int d = int((a >> bit) & 0xFF) - int((b >> bit) & 0xFF);
                worst = std::max(worst, std::abs(d));
                squares += double(d) * d;
            }
            beyond += worst > tolerance;
        }
        return beyond + squares / (255.0 * 255.0 * 3.0 * w);
    };
    // Best total cost of lines 0..l ending at each shift, and the shift of the line before.
    std::vector<std::array<double, kShifts>> best(lines);
    std::vector<std::array<unsigned, kShifts>> from(lines);
    for (unsigned l = 0; l < lines; ++l)
    {
        for (unsigned s = 0; s < kShifts; ++s)
        {
            double before = 0;
            unsigned prev = s;
            if (l > 0)
            {
                before = best[l - 1][s];
                if (s > 0 && best[l - 1][s - 1] < before)
                {
                    before = best[l - 1][s - 1];
                    prev = s - 1;
                }
            }
            best[l][s] = before + cost(l, s);
            from[l][s] = prev;
        }
    }
    unsigned s = 0;
    for (unsigned k = 1; k < kShifts; ++k)
    {
        if (best[lines - 1][k] < best[lines - 1][s])
        {
            s = k;
        }
    }
    for (unsigned l = lines; l-- > 0;)
    {
        for (unsigned x = 0; x < w; ++x)
        {
            out.rgb[size_t(l) * w + x] = reference.rgb[size_t(l + s) * w + x];
        }
        s = from[l][s];
    }
    return out;
}

Difference compare(const Picture &got, const Picture &want, int tolerance)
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
                std::snprintf(text, sizeof(text), "(%zu, %zu): %06X, expected %06X", i % want.width,
                              i / want.width, got.rgb[i], want.rgb[i]);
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
    const char *rom; // file name in the test ROM folder; the PNG has its base name
    int tolerance;   // per channel
    double outside;  // largest share of pixels beyond the tolerance
    double min_psnr; // dB
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.rom;
}

class RdpPicture : public ::testing::TestWithParam<Case>
{
};

// Runs quorvane_app on the ROM for 60 frames into a window of the reference's size and reads the
// screenshot and the reference picture. Skips when there is no headless GL.
void run_rom(const char *rom_file, Picture *got, Picture *want,
             const std::string &extra_options = "", unsigned scale = 1,
             const std::string &app_config = "")
{
    const fs::path roms = testroms_dir();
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
    ASSERT_TRUE((want->width == 320u && want->height == 240u) ||
                (want->width == 640u && want->height == 480u));

    const fs::path dir =
        fs::path(app_process::test_home()) /
        ("rdp_" + name + (extra_options.empty() ? "" : "_opt") +
         (scale == 1 ? "" : "_x" + std::to_string(scale)) + (app_config.empty() ? "" : "_app"));
    fs::remove_all(dir);
    const fs::path data = dir / "data";
    const fs::path options = data / "quorvane" / "config" / "Kolvinar-Next";
    fs::create_directories(options);
    // A runtime folder of the run's own, where run-ahead puts its copy of the core.
    const fs::path run = dir / "run";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    // The renderer's output size is the core option; the frontend keeps nothing between runs. The
    // references come from the console, so filtered textures use its three-point filter.
    app_process::write_file((options / "Kolvinar-Next.opt").string(),
                            "kolvinar-43screensize = \"" + std::to_string(want->width * scale) +
                                "x" + std::to_string(want->height * scale) +
                                "\"\nkolvinar-BilinearMode = \"3point\"\n" + extra_options);
    const fs::path cfg = dir / "app.cfg";
    app_process::write_file(
        cfg.string(),
        app_config + "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                     "video_font_enable = \"false\"\nvideo_smooth = \"false\"\nvideo_scale = "
                     "\"1.000000\"\n");
    const fs::path shot = dir / "shot.png";
    const std::string log = (dir / "app.log").string();
    // The leak checker's thread-stopping step crashes at this app's exit when it runs as a child
    // of a test (see damaged_roms_test.cpp), so the child runs without it.
    app_process::Process app(
        {QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(), rom.string(), "--max-frames=60",
         "--max-frames-ss", "--max-frames-ss-path=" + shot.string(), "-v", "--log-file=" + log},
        (dir / "app.txt").string(),
        {"XDG_DATA_HOME=" + data.string(), "XDG_RUNTIME_DIR=" + run.string(),
         "DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.wait_exit(120s)) << "still running after 120 s";
    ASSERT_EQ(app.exit_code(), 0) << app_process::read_file((dir / "app.txt").string());
    // The picture came from the renderer's hardware context, not from the frame buffer the CPU
    // wrote.
    const std::string text = app_process::read_file(log);
    ASSERT_NE(text.find("Using HW render"), std::string::npos) << text;
    ASSERT_TRUE(load_png(shot, got)) << "no screenshot written:\n" << text;
    ASSERT_EQ(got->width, want->width * scale);
    ASSERT_EQ(got->height, want->height * scale);
}

} // namespace

TEST_P(RdpPicture, ScreenshotOfQuorvaneAppEqualsReference)
{
    const Case &c = GetParam();
    Picture got, want;
    run_rom(c.rom, &got, &want);
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    const Difference d = compare(got, as_displayed(got, want, c.tolerance), c.tolerance);
    const size_t limit = static_cast<size_t>(c.outside * want.rgb.size());
    EXPECT_LE(d.outside, limit) << d.outside << " pixels differ by more than " << c.tolerance
                                << ", the first at " << d.first << " (largest difference "
                                << d.largest << ")";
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
        const char *rom;
        unsigned x, y;
    };
    const Point points[] = {
        {"FillRectangle16BPP320X240.N64", 230, 180},                // the second fill rectangle
        {"FillRectangle16BPP320X240.N64", 100, 200},                // the clear
        {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 20, 120}, // the background fill
    };
    std::string last;
    Picture got, want;
    for (const Point &p : points)
    {
        SCOPED_TRACE(std::string(p.rom) + " at " + std::to_string(p.x) + ", " +
                     std::to_string(p.y));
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

// With frame-buffer emulation off the renderer draws into one buffer of the screen's size, shown
// at every frame: both ROMs' pictures reach the screenshot (they were black: the ROMs draw before
// they set the VI up, which left the buffer unmade and the drawing without a scale, and a frame
// was handed over only after a list was drawn).
TEST(RdpPictureAreas, WithoutBufferEmulationTheRdpPictureIsShown)
{
    struct Point
    {
        const char *rom;
        unsigned x, y;
    };
    const Point points[] = {
        {"FillRectangle16BPP320X240.N64", 230, 180},
        {"FillRectangle16BPP320X240.N64", 100, 200},
        {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 20, 120},
        {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 258,
         185}, // inside the flipped 32 x 32 arrow
    };
    std::string last;
    Picture got, want;
    for (const Point &p : points)
    {
        SCOPED_TRACE(std::string(p.rom) + " at " + std::to_string(p.x) + ", " +
                     std::to_string(p.y));
        if (last != p.rom)
        {
            run_rom(p.rom, &got, &want, "kolvinar-EnableFBEmulation = \"False\"\n");
            if (HasFatalFailure() || IsSkipped())
            {
                return;
            }
            last = p.rom;
        }
        const size_t i = static_cast<size_t>(p.y) * want.width + p.x;
        for (int shift : {16, 8, 0})
        {
            EXPECT_NEAR((got.rgb[i] >> shift) & 0xFF, (want.rgb[i] >> shift) & 0xFF, 8)
                << std::hex << got.rgb[i] << " for " << want.rgb[i];
        }
    }
}

// A CPU test ROM draws its 640 x 480 32-bit picture with an interlaced VI mode whose lines are two
// buffer rows apart: at 640 x 480 the screenshot shows every row of it, as the reference does
// (one field stretched over the screen doubled every other row and blurred the text), and every
// column of it.
TEST(RdpPictureAreas, InterlacedCpuPictureShowsEveryRow)
{
    Picture got, want;
    run_rom("CPUADD.N64", &got, &want);
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    size_t outside = 0;
    std::string first;
    for (unsigned y = 0; y < want.height; ++y)
    {
        for (unsigned x = 0; x < want.width; ++x)
        {
            const uint32_t a = got.rgb[size_t(y) * got.width + x],
                           b = want.rgb[size_t(y) * want.width + x];
            int worst = 0;
            for (int shift : {16, 8, 0})
            {
                worst =
                    std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            }
            if (worst > 8 && outside++ == 0)
            {
                first = std::to_string(x) + ", " + std::to_string(y);
            }
        }
    }
    EXPECT_EQ(outside, 0u) << "the first at " << first;
}

// The fill ROM's two rectangles lie on the lines the ROM gives them (8-139 and 129-229), because
// the frame display shows the lines one for one: the first and last lines of each, and the lines
// just outside, seen down one column of each.
TEST(RdpPictureAreas, FillRectanglesLieOnTheirLines)
{
    Picture got, want;
    run_rom("FillRectangle16BPP320X240.N64", &got, &want);
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    struct Edge
    {
        unsigned x, y;
        bool inside;
    };
    const Edge edges[] = {{100, 7, false},   {100, 8, true},   {100, 139, true}, {100, 140, false},
                          {300, 128, false}, {300, 129, true}, {300, 229, true}, {300, 230, false}};
    for (const Edge &e : edges)
    {
        const uint32_t px = got.rgb[size_t(e.y) * got.width + e.x];
        EXPECT_EQ(px != 0u, e.inside)
            << "column " << e.x << ", line " << e.y << ": " << std::hex << px;
    }
}

// At twice the resolution (the option's default of 640 x 480) the fill ROM, which draws before it
// sets the VI up, shows the same picture in 2 x 2 blocks: its frame buffers get the scale of the
// screen, so the columns of each rectangle and the dither of the first one are the reference's
// (drawn at no scale and stretched, the first columns were lost and the dither blurred).
TEST(RdpPictureAreas, TwiceTheResolutionShowsTheSameColumns)
{
    Picture got, want;
    run_rom("FillRectangle16BPP320X240.N64", &got, &want, "", 2);
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    struct Point
    {
        unsigned x, y;
    };
    // The first rectangle's edges and dither at line 100, the second's edges at line 200.
    const Point points[] = {{15, 100},  {16, 100},  {17, 100},  {18, 100},  {178, 100}, {179, 100},
                            {180, 100}, {158, 200}, {159, 200}, {309, 200}, {310, 200}};
    for (const Point &p : points)
    {
        const uint32_t w = want.rgb[size_t(p.y) * want.width + p.x];
        for (unsigned dy = 0; dy < 2; ++dy)
            for (unsigned dx = 0; dx < 2; ++dx)
            {
                const uint32_t g = got.rgb[size_t(2 * p.y + dy) * got.width + 2 * p.x + dx];
                for (int shift : {16, 8, 0})
                {
                    EXPECT_NEAR((g >> shift) & 0xFF, (w >> shift) & 0xFF, 8)
                        << p.x << ", " << p.y << " (" << dx << ", " << dy << "): " << std::hex << g
                        << " for " << w;
                }
            }
    }
}

// The threaded-renderer option must not stop the game (it once kept the machine from ever handing
// a frame back): the machine runs on a thread of its own and the same colours reach the screen.
TEST(RdpPictureAreas, ThreadedRendererOptionShowsTheSameColours)
{
    Picture got, want;
    run_rom("FillRectangle16BPP320X240.N64", &got, &want, "kolvinar-ThreadedRenderer = \"True\"\n");
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    // The colours came from the renderer on the emulation thread, not from a fallback to the
    // frontend's thread.
    const std::string log = app_process::read_file(
        (fs::path(app_process::test_home()) / "rdp_FillRectangle16BPP320X240_opt" / "app.log")
            .string());
    EXPECT_NE(log.find("threaded renderer: the emulation runs on a thread of its own"),
              std::string::npos)
        << log;
    for (const auto &[x, y] : {std::pair<unsigned, unsigned>{230, 180}, {100, 200}})
    {
        const size_t i = static_cast<size_t>(y) * want.width + x;
        for (int shift : {16, 8, 0})
        {
            EXPECT_NEAR((got.rgb[i] >> shift) & 0xFF, (want.rgb[i] >> shift) & 0xFF, 1)
                << x << ", " << y;
        }
    }
}

// Run-ahead on a second instance of the N64 core, with the machine on the co-thread or on a
// thread of its own (the threaded renderer): the copy renders in a context and frame buffer of its
// own, its machine starts (the state it takes before its first frame needs one) and stops with the
// first instance's, the frames it shows reach the screen with the colours the RDP drew, and the
// copy of the core is gone once the program has quit.
TEST(RdpPictureAreas, RunAheadOnASecondInstanceShowsTheSameColours)
{
    for (const char *threaded : {"False", "True"})
    {
        SCOPED_TRACE(std::string("threaded renderer ") + threaded);
        Picture got, want;
        run_rom("FillRectangle16BPP320X240.N64", &got, &want,
                std::string("kolvinar-ThreadedRenderer = \"") + threaded + "\"\n", 1,
                "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"1\"\n"
                "run_ahead_secondary_instance = \"true\"\n");
        if (HasFatalFailure() || IsSkipped())
        {
            return;
        }
        const fs::path dir =
            fs::path(app_process::test_home()) / "rdp_FillRectangle16BPP320X240_opt_app";
        const std::string log = app_process::read_file((dir / "app.log").string());
        EXPECT_NE(log.find("[GL]: A second instance renders through a context of its own"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Failed to create second instance"), std::string::npos) << log;
        EXPECT_EQ(log.find("Run-Ahead has been disabled"), std::string::npos) << log;
        size_t starts = 0, ends = 0;
        for (size_t at = 0; (at = log.find("Starting R4300 emulator", at)) != std::string::npos;
             at++)
        {
            starts++;
        }
        for (size_t at = 0; (at = log.find("R4300 emulator finished", at)) != std::string::npos;
             at++)
        {
            ends++;
        }
        EXPECT_EQ(starts, 2u) << log;
        EXPECT_EQ(ends, 2u) << log;
        EXPECT_TRUE(fs::is_empty(dir / "run")) << (*fs::directory_iterator(dir / "run")).path();
        for (const auto &[x, y] : {std::pair<unsigned, unsigned>{230, 180}, {100, 200}})
        {
            const size_t i = static_cast<size_t>(y) * want.width + x;
            for (int shift : {16, 8, 0})
            {
                EXPECT_NEAR((got.rgb[i] >> shift) & 0xFF, (want.rgb[i] >> shift) & 0xFF, 1)
                    << x << ", " << y;
            }
        }
    }
}

// The textured ROM's rectangles drawn one texel to a pixel (plain, flipped, and the one whose tile
// mirrors its texture), each seen on its own: it starts on the line the ROM gives it, because the
// frame display shows the lines one for one, and every row of it shows the reference's texels,
// counted from the row where the reference's copy of the rectangle starts. (Where the reference
// puts a rectangle is left to the whole picture check above: its rows do not follow one even
// stretch of the lines, see the frame display's mapping at the top.)
TEST(RdpPictureAreas, UnscaledTextureRectanglesShowTheReferenceTexels)
{
    struct Rect
    {
        unsigned x0, x1; // columns, the right one excluded
        unsigned line;   // first line, as the ROM sets it
        unsigned lines;
        const char *what;
    };
    const Rect rects[] = {
        {212, 276, 28, 64, "32x32 tile mirrored in s and t, masks 16"},
        {72, 80, 122, 8, "8x8"},
        {72, 80, 192, 8, "8x8 flipped"},
        {152, 168, 114, 16, "16x16"},
        {152, 168, 184, 16, "16x16 flipped"},
        {244, 276, 98, 32, "32x32"},
        {244, 276, 168, 32, "32x32 flipped"},
    };
    Picture got, want;
    run_rom("Cycle1TextureRectangle16BPPRGBA16B320X240.N64", &got, &want);
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    const auto differ = [](uint32_t a, uint32_t b)
    {
        for (int shift : {16, 8, 0})
        {
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
            {
                return true;
            }
        }
        return false;
    };
    // The first row near the rectangle's line where its columns leave the picture's background.
    const auto first_row = [&](const Picture &p, const Rect &r)
    {
        const uint32_t background = p.rgb[size_t(120) * p.width + 20];
        for (unsigned y = r.line - 2; y < r.line + 6; ++y)
        {
            for (unsigned x = r.x0; x < r.x1; ++x)
            {
                if (differ(p.rgb[size_t(y) * p.width + x], background))
                {
                    return y;
                }
            }
        }
        return 0u;
    };
    for (const Rect &r : rects)
    {
        SCOPED_TRACE(std::string(r.what) + " at line " + std::to_string(r.line));
        const unsigned top = first_row(got, r);
        ASSERT_EQ(top, r.line);
        const unsigned ref_top = first_row(want, r);
        ASSERT_NE(ref_top, 0u) << "rectangle not found in the reference";
        size_t outside = 0;
        std::string first;
        for (unsigned i = 0; i < r.lines; ++i)
        {
            for (unsigned x = r.x0; x < r.x1; ++x)
            {
                const uint32_t a = got.rgb[size_t(top + i) * got.width + x];
                const uint32_t b = want.rgb[size_t(ref_top + i) * want.width + x];
                if (differ(a, b) && outside++ == 0)
                {
                    char text[96];
                    std::snprintf(text, sizeof(text), "row %u column %u: %06X, expected %06X", i, x,
                                  a, b);
                    first = text;
                }
            }
        }
        EXPECT_EQ(outside, 0u) << "the first at " << first;
    }
}

// Both ROMs: within 8 of 255 per channel with at most 0.5 % of the pixels beyond, against the
// reference as the frame display shows it. (An exact fill picture cannot hold: the GPU turns a
// 5-bit channel c into c / 31 of 255 where the reference expands it as (c << 3) | (c >> 2), one
// step apart for some values.) The textured one also by PSNR over the whole picture: outside the
// two rectangles magnified twice (s and t steps of 0.5, or a tile shift of 1) it matches to 0
// pixels beyond 8, while in those a pixel half-way between two texels carries about a quarter of
// the far texel's colour in the reference (0x42 between opaque black and white, 0x9C7300 between
// red and a clear texel over the yellow) though half of its alpha, where the three-point filter
// gives half of both (0x80, 0xBD7300).
INSTANTIATE_TEST_SUITE_P(TestRoms, RdpPicture,
                         ::testing::Values(Case{"FillRectangle16BPP320X240.N64", 8, 0.005, 50.0},
                                           Case{"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 8,
                                                0.005, 38.0}),
                         [](const ::testing::TestParamInfo<Case> &info)
                         { return std::string(info.index == 0 ? "Fill" : "Texture"); });

// With the texture filter or enhancement on, the renderer keeps a texture cache that it writes out
// when the game closes, after the frontend has taken its GL context away: the game still ends
// cleanly, with its picture.
TEST(RdpPictureAreas, FilteredTexturesEndTheGameCleanly)
{
    for (const char *option : {"kolvinar-txFilterMode = \"Sharp filtering 2\"\n",
                               "kolvinar-txEnhancementMode = \"6xBRZ\"\n"})
    {
        SCOPED_TRACE(option);
        Picture got, want;
        run_rom("Cycle1TextureRectangle16BPPRGBA16B320X240.N64", &got, &want, option);
        if (HasFatalFailure() || IsSkipped())
        {
            return;
        }
        EXPECT_EQ(got.width, 320u);
    }
}

// An MSAA level beyond what the GL takes (Mesa's software GL takes 4) still shows the picture,
// at the largest level the GL has.
TEST(RdpPictureAreas, MsaaLevelBeyondTheGlsLimitStillShowsThePicture)
{
    Picture got, want;
    run_rom("Cycle1TextureRectangle16BPPRGBA16B320X240.N64", &got, &want,
            "kolvinar-MultiSampling = \"16\"\n");
    if (HasFatalFailure() || IsSkipped())
    {
        return;
    }
    const Difference d = compare(got, as_displayed(got, want, 8), 8);
    EXPECT_LE(d.outside, static_cast<size_t>(0.005 * want.rgb.size()))
        << "the first at " << d.first;
    EXPECT_GE(d.psnr, 38.0) << "largest difference " << d.largest;
}
