// The demo that sends its RDP lists through the command registers (rdp_lists_program.h), run
// through the core's entry points on a headless GL context with the renderer drawing: it gets
// through every list within a bounded number of frames, and the picture the frontend is given
// shows the cells its last frame's lists drew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "boot_code_rom.h"
#include "frame_buffer_programs.h"
#include "r4300_harness.h"
#include "rdp_lists_program.h"
#include "support/egl_headless.h"
#include "vantric.h"

namespace
{

constexpr int kWidth = 320;
constexpr int kHeight = 240;

qvtest::EglHeadless *g_egl = nullptr;
const char *g_cpu = nullptr;
std::string g_sysdir;
vexa_hw_render_callback g_hw{};
unsigned g_hw_frames = 0;
std::map<std::string, std::string> g_defaults;
// Options a case sets over the core's defaults.
std::map<std::string, std::string> g_options;

uintptr_t current_framebuffer(void)
{
    return g_egl->framebuffer();
}

vexa_proc_address_t proc_address(const char *sym)
{
    return reinterpret_cast<vexa_proc_address_t>(qvtest::EglHeadless::proc(sym));
}

bool environment(unsigned cmd, void *data)
{
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_GET_VARIABLE:
        {
            vexa_variable *var = static_cast<vexa_variable *>(data);
            const struct
            {
                const char *key;
                const char *value;
            } options[] = {
                {"kolvinar-ThreadedRenderer", "False"},
                {"kolvinar-43screensize", "320x240"},
                {"kolvinar-BilinearMode", "3point"},
                {"kolvinar-cpucore", g_cpu},
            };
            for (const auto &o : options)
            {
                if (std::strcmp(var->key, o.key) == 0)
                {
                    var->value = o.value;
                    return true;
                }
            }
            if (auto o = g_options.find(var->key); o != g_options.end())
            {
                var->value = o->second.c_str();
                return true;
            }
            auto d = g_defaults.find(var->key);
            var->value = d != g_defaults.end() ? d->second.c_str() : nullptr;
            return var->value != nullptr;
        }
        case VEXA_ENVIRONMENT_SET_VARIABLES:
            // "Description; first|second|...": the first value is the default.
            for (auto *v = static_cast<const vexa_variable *>(data); v->key != nullptr; ++v)
            {
                std::string text = v->value != nullptr ? v->value : "";
                const size_t start = text.find("; ");
                text = start == std::string::npos ? std::string() : text.substr(start + 2);
                g_defaults[v->key] = text.substr(0, text.find('|'));
            }
            return true;
        case VEXA_ENVIRONMENT_SET_HW_RENDER:
        {
            auto *hw = static_cast<vexa_hw_render_callback *>(data);
            hw->get_current_framebuffer = current_framebuffer;
            hw->get_proc_address = proc_address;
            g_hw = *hw;
            return true;
        }
        case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
            *static_cast<const char **>(data) = g_sysdir.c_str();
            return true;
        default:
            return false;
    }
}

void video(const void *data, unsigned, unsigned, size_t)
{
    g_hw_frames += data == VEXA_HW_FRAME_BUFFER_VALID ? 1 : 0;
}
size_t audio(const int16_t *, size_t frames)
{
    return frames;
}
void poll(void) {}
int16_t input(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

uint32_t ram_word(uint32_t address)
{
    uint32_t w;
    std::memcpy(
        &w, static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM)) + address,
        4);
    return w;
}

// The program's boot-code cartridge, or an empty one (with the assembler's log as a failure).
std::vector<uint8_t> rom_of(const std::string &source)
{
    std::string log;
    const std::vector<uint32_t> program = r4300test::assemble(source, 0xA4000040, &log);
    EXPECT_FALSE(program.empty()) << log;
    EXPECT_LE(program.size() * 4, 0x1000u - 0x40u);
    return program.empty() ? std::vector<uint8_t>() : rom_with_boot_code(program);
}

// A pixel of the picture as the frontend shows it (0xRRGGBB), from the top left; the
// framebuffer's rows come bottom row first (GL's order) unless the core asked for a top-left
// origin.
uint32_t pixel(const std::vector<uint8_t> &rgba, unsigned x, unsigned y)
{
    const size_t row = g_hw.bottom_left_origin ? kHeight - 1 - y : y;
    const size_t i = (row * kWidth + x) * 4;
    return uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
}

bool near(uint32_t a, uint32_t b, int tolerance = 8)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
        {
            return false;
        }
    }
    return true;
}

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%06X", v);
    return text;
}

// One run of the program on an engine: the counters it keeps and the last picture presented.
struct Outcome
{
    uint32_t lists = 0, frames = 0, dp = 0, early = 0;
    bool done = false;
    unsigned runs = 0, hw_frames = 0;
    std::vector<uint8_t> picture;
};

// Runs frames until the word at `done` holds `done_value` (at most `run_limit`), then `after` more.
Outcome play(qvtest::EglHeadless &egl, const std::vector<uint8_t> &rom, const char *cpu,
             uint32_t done = rdplists::kDone, uint32_t done_value = rdplists::kDoneValue,
             unsigned run_limit = 4 * rdplists::kFrames, unsigned after = 1)
{
    g_cpu = cpu;
    g_hw = vexa_hw_render_callback{};
    g_hw_frames = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, egl.framebuffer());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    vexa_set_environment(environment);
    vexa_set_video_refresh(video);
    vexa_set_audio_sample_batch(audio);
    vexa_set_input_poll(poll);
    vexa_set_input_state(input);
    vexa_init();
    Outcome out;
    vexa_game_info game = {nullptr, rom.data(), rom.size(), nullptr};
    EXPECT_TRUE(vexa_load_game(&game));
    EXPECT_NE(g_hw.context_reset, nullptr) << "the core asked for no hardware context";
    if (g_hw.context_reset != nullptr)
    {
        g_hw.context_reset();
        for (; out.runs < run_limit && ram_word(done) != done_value; ++out.runs)
        {
            vexa_run();
        }
        for (unsigned i = 0; i < after; ++i)
        {
            vexa_run(); // the frame the program showed last is presented
        }
        out.done = ram_word(done) == done_value;
        out.lists = ram_word(rdplists::kListsRun);
        out.frames = ram_word(rdplists::kFramesShown);
        out.dp = ram_word(rdplists::kDpInterrupts);
        out.early = ram_word(rdplists::kEarlyDpInterrupts);
        out.picture = egl.read_rgba();
        out.hw_frames = g_hw_frames;
        g_hw.context_destroy();
    }
    vexa_unload_game();
    vexa_deinit();
    return out;
}

} // namespace

// On each engine the program gets through every list within a bounded number of frames, with a
// DP interrupt at each full sync only, and the picture shows the cells of its last frame in their
// colours on the background, each looked at inside its edges (where scaling on the way to the
// screen cannot reach) and just above it.
TEST(RdpListsThroughTheRenderer, EveryListEndsAndThePictureShowsTheCells)
{
    qvtest::EglHeadless egl;
    if (!egl.create(kWidth, kHeight, 3, 2))
    {
        GTEST_SKIP() << "no headless GL: " << egl.error();
    }
    g_egl = &egl;
    g_sysdir = std::getenv("QV_TEST_HOME");
    std::string log;
    const std::vector<uint32_t> program =
        r4300test::assemble(rdplists::program(), 0xA4000040, &log);
    ASSERT_FALSE(program.empty()) << log;
    ASSERT_LE(program.size() * 4, 0x1000u - 0x40u);
    const std::vector<uint8_t> rom = rom_with_boot_code(program);

    for (const char *cpu : {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"})
    {
        SCOPED_TRACE(cpu);
        const Outcome out = play(egl, rom, cpu);
        EXPECT_EQ(out.lists, rdplists::kLists) << "after " << out.runs << " runs";
        EXPECT_EQ(out.frames, rdplists::kFrames);
        EXPECT_EQ(out.dp, rdplists::kSyncedLists) << "a DP interrupt a full sync";
        EXPECT_EQ(out.early, 0u) << "a DP interrupt after the first part of a list";
        ASSERT_GT(out.hw_frames, 0u) << "the renderer presented no frame";

        const unsigned last = rdplists::kFrames - 1;
        std::string wrong;
        for (unsigned j = 0; j < rdplists::kCellsPerFrame; ++j)
        {
            const unsigned x = rdplists::cell_x(j), y = rdplists::cell_y(j);
            const uint32_t want = rdplists::cell_colour(last, j);
            for (const auto &[px, py, colour] :
                 {std::tuple{x + 16, y + 16, want}, std::tuple{x + 4, y + 4, want},
                  std::tuple{x + 27, y + 27, want},
                  std::tuple{x + 16, y - 4, rdplists::kBackground}})
            {
                const uint32_t got = pixel(out.picture, px, py);
                if (!near(got, colour) && wrong.size() < 400)
                {
                    wrong += "(" + std::to_string(px) + "," + std::to_string(py) + ") " + hex(got) +
                             " for " + hex(colour) + "; ";
                }
            }
        }
        EXPECT_EQ(wrong, "");
    }
    g_egl = nullptr;
}

namespace
{

// A point of a picture and the colour it should show.
struct Expected
{
    unsigned x, y;
    uint32_t colour;
    const char *what;
};

// Runs a frame-buffer program on an engine (the cached interpreter unless another is named) to its
// done flag and a few frames more; the points of the last picture that do not show their colours,
// described.
std::string wrong_points(const std::string &source, const std::vector<Expected> &points,
                         const char *cpu = "cached_interpreter")
{
    qvtest::EglHeadless egl;
    if (!egl.create(kWidth, kHeight, 3, 2))
    {
        return std::string("skip: no headless GL: ") + egl.error();
    }
    g_egl = &egl;
    g_sysdir = std::getenv("QV_TEST_HOME");
    const std::vector<uint8_t> rom = rom_of(source);
    if (rom.empty())
    {
        g_egl = nullptr;
        return "the program did not assemble";
    }
    const Outcome out = play(egl, rom, cpu, fbprograms::kDone, fbprograms::kDoneValue, 60, 3);
    g_egl = nullptr;
    if (!out.done || out.hw_frames == 0)
    {
        return "the program did not finish in " + std::to_string(out.runs) +
               " frames, or the renderer presented none";
    }
    std::string wrong;
    for (const Expected &p : points)
    {
        const uint32_t got = pixel(out.picture, p.x, p.y);
        if (!near(got, p.colour))
        {
            wrong += std::string(p.what) + " (" + std::to_string(p.x) + "," + std::to_string(p.y) +
                     ") " + hex(got) + " for " + hex(p.colour) + "; ";
        }
    }
    return wrong;
}

// The points of the CPU's block and the RDP's rectangle, each inside and just beyond, over the
// background given.
std::vector<Expected> block_and_rectangle(uint32_t background)
{
    using namespace fbprograms;
    const unsigned cpu_x1 = kCpuX0 + kCpuSize - 1, cpu_y1 = kCpuY0 + kCpuSize - 1;
    return {
        {kCpuX0, kCpuY0, kCpuColour, "the CPU block's first pixel"},
        {(kCpuX0 + cpu_x1) / 2, (kCpuY0 + cpu_y1) / 2, kCpuColour, "the CPU block's middle"},
        {cpu_x1, cpu_y1, kCpuColour, "the CPU block's last pixel"},
        {cpu_x1 + 1, kCpuY0, background, "right of the CPU block"},
        {kCpuX0, kCpuY0 - 1, background, "above the CPU block"},
        {kRdpX0, kRdpY0, kRdpColour, "the rectangle's first pixel"},
        {(kRdpX0 + kRdpX1) / 2, (kRdpY0 + kRdpY1) / 2, kRdpColour, "the rectangle's middle"},
        {kRdpX1, kRdpY1, kRdpColour, "the rectangle's last pixel"},
        {kRdpX1 + 1, kRdpY1, background, "right of the rectangle"},
        {kRdpX0, kRdpY1 + 1, background, "below the rectangle"},
    };
}

} // namespace

// A frame buffer the VI has shown (the renderer keeps a buffer object for it) gets a block written
// by the CPU and then, at once, an RDP fill rectangle: the picture shows both, the CPU's pixels
// around the rectangle as well as the rectangle (the buffer object took in what the CPU had
// written to RDRAM before the RDP drew on it). Then the other order: an RDP list clears the
// screen and fills the rectangle, after which the CPU writes its block into the same colour image
// (as a demo prints text over what the RDP drew): the picture shows all three.
TEST(FrameBufferThroughTheRenderer, CpuPixelsAndAnRdpRectangleInEitherOrder)
{
    using namespace fbprograms;
    const struct
    {
        const char *what;
        std::string source;
        uint32_t background;
    } programs[] = {
        {"the CPU, then the RDP", cpu_then_rdp(), 0},
        {"the RDP, then the CPU", rdp_then_cpu(), kClearColour},
    };
    for (const auto &program : programs)
    {
        SCOPED_TRACE(program.what);
        const std::string wrong =
            wrong_points(program.source, block_and_rectangle(program.background));
        if (wrong.rfind("skip: ", 0) == 0)
        {
            GTEST_SKIP() << wrong.substr(6);
        }
        EXPECT_EQ(wrong, "");
    }
}

// The program's first picture: the VI set, an RDP list clears the 32-bit image and fills the
// rectangle, and at once, without waiting for the list, the CPU writes its block into the same
// image (a hardware test program printing its text); or the VI set only after the text. The picture
// shows the block and the rectangle under the default options (the recompiler, the asynchronous
// copy to RDRAM) as under others: it showed only the rectangle, the renderer having known no VI
// width when the list drew and so kept no note of RDRAM to find the CPU's words by.
TEST(FrameBufferThroughTheRenderer, CpuTextRightAfterTheFirstList)
{
    using namespace fbprograms;
    const struct
    {
        const char *what;
        std::string source;
        const char *cpu, *copy;
    } cases[] = {
        {"the VI first, the defaults", rdp_then_cpu_at_once(), "dynamic_recompiler", "Async"},
        {"the VI first, a synchronous copy", rdp_then_cpu_at_once(), "cached_interpreter", "Sync"},
        {"the VI last, no copy", rdp_then_cpu_before_vi(), "dynamic_recompiler", "Off"},
        {"the VI last, three buffers", rdp_then_cpu_before_vi(), "pure_interpreter",
         "TripleBuffer"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        g_options = {{"kolvinar-EnableCopyColorToRDRAM", c.copy}};
        const std::string wrong = wrong_points(c.source, block_and_rectangle(kClearColour), c.cpu);
        g_options.clear();
        if (wrong.rfind("skip: ", 0) == 0)
        {
            GTEST_SKIP() << wrong.substr(6);
        }
        EXPECT_EQ(wrong, "");
    }
}

// A background the CPU wrote once, scrolled by moving the VI's origin down the buffer a few lines
// a frame: the last picture shows the buffer's lines from the last origin, each on its own row
// (it showed one line repeated down the rows, or the first origin's lines).
TEST(FrameBufferThroughTheRenderer, ScrollingTheViOriginShowsEachLine)
{
    qvtest::EglHeadless egl;
    if (!egl.create(kWidth, kHeight, 3, 2))
    {
        GTEST_SKIP() << "no headless GL: " << egl.error();
    }
    g_egl = &egl;
    g_sysdir = std::getenv("QV_TEST_HOME");
    const std::vector<uint8_t> rom = rom_of(fbprograms::scrolling_origin());
    ASSERT_FALSE(rom.empty());
    const Outcome out =
        play(egl, rom, "cached_interpreter", fbprograms::kDone, fbprograms::kDoneValue, 120, 3);
    g_egl = nullptr;
    ASSERT_TRUE(out.done) << "the program did not finish in " << out.runs << " frames";
    ASSERT_GT(out.hw_frames, 0u) << "the renderer presented no frame";
    std::string wrong;
    for (unsigned row : {0u, 1u, 2u, 3u, 50u, 95u, 96u, 97u, 150u, 200u, 235u, 236u})
    {
        const uint32_t want = fbprograms::scroll_colour(fbprograms::kScrollShown + row);
        for (unsigned x : {10u, 160u, 300u})
        {
            const uint32_t got = pixel(out.picture, x, row);
            if (!near(got, want, 2) && wrong.size() < 400)
            {
                wrong += "(" + std::to_string(x) + "," + std::to_string(row) + ") " + hex(got) +
                         " for " + hex(want) + "; ";
            }
        }
    }
    EXPECT_EQ(wrong, "");
}
