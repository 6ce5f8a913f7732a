// The demo that sends its RDP lists through the command registers (rdp_lists_program.h), run
// through the core's entry points on a headless GL context with the renderer drawing: it gets
// through every list within a bounded number of frames, and the picture the frontend is given
// shows the cells its last frame's lists drew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "boot_code_rom.h"
#include "r4300_harness.h"
#include "rdp_lists_program.h"
#include "support/egl_headless.h"
#include "vantric.h"

namespace
{

constexpr int kWidth = 320;
constexpr int kHeight = 240;

qvtest::EglHeadless* g_egl = nullptr;
const char* g_cpu = nullptr;
std::string g_sysdir;
vexa_hw_render_callback g_hw{};
unsigned g_hw_frames = 0;
std::map<std::string, std::string> g_defaults;

uintptr_t current_framebuffer(void)
{
    return g_egl->framebuffer();
}

vexa_proc_address_t proc_address(const char* sym)
{
    return reinterpret_cast<vexa_proc_address_t>(qvtest::EglHeadless::proc(sym));
}

bool environment(unsigned cmd, void* data)
{
    switch (cmd)
    {
    case VEXA_ENVIRONMENT_GET_VARIABLE:
    {
        vexa_variable* var = static_cast<vexa_variable*>(data);
        const struct
        {
            const char* key;
            const char* value;
        } options[] = {
            {"kolvinar-ThreadedRenderer", "False"},
            {"kolvinar-43screensize", "320x240"},
            {"kolvinar-BilinearMode", "3point"},
            {"kolvinar-cpucore", g_cpu},
        };
        for (const auto& o : options)
        {
            if (std::strcmp(var->key, o.key) == 0)
            {
                var->value = o.value;
                return true;
            }
        }
        auto d = g_defaults.find(var->key);
        var->value = d != g_defaults.end() ? d->second.c_str() : nullptr;
        return var->value != nullptr;
    }
    case VEXA_ENVIRONMENT_SET_VARIABLES:
        // "Description; first|second|...": the first value is the default.
        for (auto* v = static_cast<const vexa_variable*>(data); v->key != nullptr; ++v)
        {
            std::string text = v->value != nullptr ? v->value : "";
            const size_t start = text.find("; ");
            text = start == std::string::npos ? std::string() : text.substr(start + 2);
            g_defaults[v->key] = text.substr(0, text.find('|'));
        }
        return true;
    case VEXA_ENVIRONMENT_SET_HW_RENDER:
    {
        auto* hw = static_cast<vexa_hw_render_callback*>(data);
        hw->get_current_framebuffer = current_framebuffer;
        hw->get_proc_address = proc_address;
        g_hw = *hw;
        return true;
    }
    case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
        *static_cast<const char**>(data) = g_sysdir.c_str();
        return true;
    default:
        return false;
    }
}

void video(const void* data, unsigned, unsigned, size_t)
{
    g_hw_frames += data == VEXA_HW_FRAME_BUFFER_VALID ? 1 : 0;
}
size_t audio(const int16_t*, size_t frames)
{
    return frames;
}
void poll(void)
{
}
int16_t input(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

uint32_t ram_word(uint32_t address)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t*>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM)) + address, 4);
    return w;
}

// A pixel of the picture as the frontend shows it (0xRRGGBB), from the top left; the
// framebuffer's rows come bottom row first.
uint32_t pixel(const std::vector<uint8_t>& rgba, unsigned x, unsigned y)
{
    const size_t i = (size_t(kHeight - 1 - y) * kWidth + x) * 4;
    return uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
}

bool near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 8 || d < -8)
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
    unsigned runs = 0, hw_frames = 0;
    std::vector<uint8_t> picture;
};

Outcome play(qvtest::EglHeadless& egl, const std::vector<uint8_t>& rom, const char* cpu)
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
        constexpr unsigned kRunLimit = 4 * rdplists::kFrames;
        for (; out.runs < kRunLimit && ram_word(rdplists::kDone) != rdplists::kDoneValue; ++out.runs)
        {
            vexa_run();
        }
        vexa_run(); // the frame the program showed last is presented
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
    const std::vector<uint32_t> program = r4300test::assemble(rdplists::program(), 0xA4000040, &log);
    ASSERT_FALSE(program.empty()) << log;
    ASSERT_LE(program.size() * 4, 0x1000u - 0x40u);
    const std::vector<uint8_t> rom = rom_with_boot_code(program);

    for (const char* cpu : {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"})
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
            for (const auto& [px, py, colour] :
                 {std::tuple{x + 16, y + 16, want}, std::tuple{x + 4, y + 4, want}, std::tuple{x + 27, y + 27, want},
                  std::tuple{x + 16, y - 4, rdplists::kBackground}})
            {
                const uint32_t got = pixel(out.picture, px, py);
                if (!near(got, colour) && wrong.size() < 400)
                {
                    wrong += "(" + std::to_string(px) + "," + std::to_string(py) + ") " + hex(got) + " for " +
                             hex(colour) + "; ";
                }
            }
        }
        EXPECT_EQ(wrong, "");
    }
    g_egl = nullptr;
}
