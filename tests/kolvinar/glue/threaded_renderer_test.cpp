// The core on a headless GL context, driven the way a frontend drives it, with the threaded
// renderer on and off: the machine on a thread of its own must draw the same picture into the
// frontend's framebuffer, hand every frame back, and unload without a hang, more than once in
// one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "plugin/plugin.h"
#include "support/egl_headless.h"
#include "support/testroms.h"
#include "vantric.h"
#include "vantric/vantric_glue.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr unsigned kMaxRuns = 3000;

qvtest::EglHeadless *g_egl = nullptr;
const char *g_threaded = "False";
std::string g_sysdir;
vexa_hw_render_callback g_hw{};
unsigned g_hw_frames = 0;
unsigned g_frames = 0;
std::map<std::string, std::string> g_defaults; // each option's first value, as a frontend starts
std::map<std::string, std::string> g_changed;  // options the player changed while the game runs
bool g_options_updated = false;                // answered once to the next update query

std::thread::id g_frontend_thread;
// The frontend's rumble: each port's effects at the strength last set, and whether it was ever
// called on another thread than the frontend's.
std::map<std::pair<unsigned, unsigned>, uint16_t> g_rumble;
bool g_rumble_off_thread = false;
bool set_rumble(unsigned port, vexa_rumble_effect effect, uint16_t strength)
{
    g_rumble_off_thread = g_rumble_off_thread || std::this_thread::get_id() != g_frontend_thread;
    g_rumble[{port, unsigned(effect)}] = strength;
    return true;
}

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
            if (auto c = g_changed.find(var->key); c != g_changed.end())
            {
                var->value = c->second.c_str();
                return true;
            }
            const struct
            {
                const char *key;
                const char *value;
            } options[] = {
                {"kolvinar-ThreadedRenderer", g_threaded},
                {"kolvinar-43screensize", "320x240"},
                {"kolvinar-BilinearMode", "3point"},
                {"kolvinar-cpucore", "cached_interpreter"},
            };
            for (const auto &o : options)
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
        case VEXA_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool *>(data) = g_options_updated;
            g_options_updated = false;
            return true;
        case VEXA_ENVIRONMENT_GET_RUMBLE_INTERFACE:
            static_cast<vexa_rumble_interface *>(data)->set_rumble_state = set_rumble;
            return true;
        default:
            return false;
    }
}

// Every run must end in a frame: a new one in the framebuffer, or the last one again.
void video(const void *data, unsigned, unsigned, size_t)
{
    ++g_frames;
    g_hw_frames += data == VEXA_HW_FRAME_BUFFER_VALID ? 1 : 0;
}
std::vector<int16_t> g_audio;
bool g_audio_off_thread = false;
size_t audio(const int16_t *data, size_t frames)
{
    g_audio_off_thread = g_audio_off_thread || std::this_thread::get_id() != g_frontend_thread;
    g_audio.insert(g_audio.end(), data, data + 2 * frames);
    return frames;
}
void poll(void) {}
// The frontend's pad: port 0's buttons held (bits of the joypad ids). The frontend's input
// callbacks are not made for a second thread: they must only ever run on its own.
unsigned g_pad = 0;
int16_t g_stick_x = 0; // port 0's left stick
bool g_input_off_thread = false;
int16_t input(unsigned port, unsigned device, unsigned index, unsigned id)
{
    g_input_off_thread = g_input_off_thread || std::this_thread::get_id() != g_frontend_thread;
    if (port == 0 && device == VEXA_DEVICE_ANALOG && index == 0 && id == 0)
    {
        return g_stick_x;
    }
    if (port != 0 || device != VEXA_DEVICE_JOYPAD)
    {
        return 0;
    }
    if (id == VEXA_DEVICE_ID_JOYPAD_MASK)
    {
        return int16_t(g_pad);
    }
    return id < 16 && (g_pad >> id) & 1 ? 1 : 0;
}

using testsupport::testroms_dir;

void put_be32(std::vector<uint8_t> &rom, size_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
    {
        rom[at + size_t(i)] = uint8_t(word >> (24 - 8 * i));
    }
}

// FillRectangle draws its picture once, then spins at 0x800010CC. This copy spins in a loop of
// its own at 0x80001200 (zeros in the ROM) instead, which reads controller 1 through the PIF over
// and over: the SI DMA puts the PIF's 64 bytes, the controller's answer at +4, at RDRAM 0x300000.
constexpr uint32_t kPadAnswer = 0x300004;
constexpr uint32_t kCheatWord = 0x300100; // past the SI block, written by the tests' cheats only
std::vector<uint8_t> pad_reading(std::vector<uint8_t> rom)
{
    put_be32(rom, 0x10CC, 0x08000480); // j 0x80001200
    static const uint32_t loop[] = {
        0x3C05A480, // lui   a1, 0xA480         SI
        0x8CA80018, // lw    t0, 0x18(a1)       until the last DMA has ended (and copied its block)
        0x31080001, // andi  t0, t0, 1
        0x1500FFFD, // bnez  t0, -3
        0x00000000, // nop
        0x3C04BFC0, // lui   a0, 0xBFC0         PIF RAM
        0x3C08FF01, // lui   t0, 0xFF01
        0x35080401, // ori   t0, t0, 0x0401     channel 1: 1 byte out, 4 in, "read the buttons"
        0xAC8807C0, // sw    t0, 0x7C0(a0)
        0x2408FFFF, // addiu t0, zero, -1
        0xAC8807C4, // sw    t0, 0x7C4(a0)      the answer's 4 bytes
        0x3C08FE00, // lui   t0, 0xFE00
        0xAC8807C8, // sw    t0, 0x7C8(a0)      end of the commands
        0x34080001, // ori   t0, zero, 1
        0xAC8807FC, // sw    t0, 0x7FC(a0)      the PIF takes the commands
        0x3C080030, // lui   t0, 0x0030
        0xACA80000, // sw    t0, 0(a1)          SI_DRAM_ADDR = 0x00300000
        0x3C081FC0, // lui   t0, 0x1FC0
        0x350807C0, // ori   t0, t0, 0x07C0
        0xACA80004, // sw    t0, 4(a1)          SI_PIF_ADDR_RD64B: the PIF runs them
        0x08000480, // j     0x80001200
        0x00000000, // nop
    };
    for (size_t i = 0; i < std::size(loop); ++i)
    {
        put_be32(rom, 0x1200 + 4 * i, loop[i]);
    }
    // The boot code checks the first megabyte of the program against the header's checksum.
    uint32_t t1, t2, t3, t4, t5, t6;
    t1 = t2 = t3 = t4 = t5 = t6 = 0xF8CA4DDC;
    for (size_t i = 0x1000; i < 0x101000; i += 4)
    {
        const uint32_t d = uint32_t(rom[i]) << 24 | uint32_t(rom[i + 1]) << 16 |
                           uint32_t(rom[i + 2]) << 8 | rom[i + 3];
        t4 += t6 + d < t6 ? 1 : 0;
        t6 += d;
        t3 ^= d;
        const uint32_t r = d << (d & 31) | (d & 31 ? d >> (32 - (d & 31)) : 0);
        t5 += r;
        t2 ^= t2 > d ? r : t6 ^ d;
        t1 += t5 ^ d;
    }
    put_be32(rom, 0x10, t6 ^ t4 ^ t3);
    put_be32(rom, 0x14, t5 ^ t2 ^ t1);
    return rom;
}

// A word of RDRAM in a saved state, found through the boot code the machine copied to 0x1000
// (RDRAM is kept in the host's order, one 32-bit word at a time).
uint32_t state_rdram_word(const std::vector<uint8_t> &state, const std::vector<uint8_t> &rom,
                          uint32_t address)
{
    uint8_t code[16];
    for (size_t i = 0; i < sizeof(code); ++i)
    {
        code[i] = rom[0x1000 + (i & ~size_t(3)) + 3 - (i & 3)];
    }
    auto at = std::search(state.begin(), state.end(), std::begin(code), std::end(code));
    EXPECT_NE(at, state.end()) << "no RDRAM found in the state";
    if (at == state.end() || size_t(state.end() - at) < address - 0x1000 + 4)
    {
        return 0;
    }
    uint32_t word = 0;
    std::memcpy(&word, &*at + (address - 0x1000), 4);
    return word;
}

// Runs until the game has presented n more frames: enough for the machine to have run a whole
// frame since the last run's input and options.
void run_presented(unsigned n)
{
    const unsigned before = g_hw_frames;
    for (unsigned runs = 0; runs < kMaxRuns && g_hw_frames < before + n; ++runs)
    {
        vexa_run();
    }
    EXPECT_GE(g_hw_frames, before + n) << "the game stopped presenting frames";
}

// Controller 1's answer as the frontend reads it in the machine's memory between two runs.
BUTTONS pad_answer(void)
{
    BUTTONS keys{};
    const auto *ram = static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
    EXPECT_NE(ram, nullptr);
    if (ram != nullptr && vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM) >= kPadAnswer + 4)
    {
        uint32_t word = 0;
        std::memcpy(&word, ram + kPadAnswer, 4);
        keys.Value = __builtin_bswap32(word);
    }
    return keys;
}

struct Game
{
    std::vector<uint8_t> picture;
    unsigned hw_frames = 0; // runs that ended in a frame the renderer drew
};

class ThreadedRenderer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_egl.create(kWidth, kHeight, 3, 2))
        {
            GTEST_SKIP() << "no headless GL: " << m_egl.error();
        }
        g_egl = &m_egl;
        g_frontend_thread = std::this_thread::get_id();
        g_sysdir = std::getenv("QV_TEST_HOME");
        std::ifstream f(testroms_dir() / "FillRectangle16BPP320X240.N64", std::ios::binary);
        m_rom.assign(std::istreambuf_iterator<char>(f), {});
        ASSERT_FALSE(m_rom.empty());
    }

    void TearDown() override
    {
        g_egl = nullptr;
    }

    // One game from load to unload, as the frontend runs it: the context is handed over after
    // the load and taken back before the unload. The threaded renderer runs until it has
    // presented `frames` frames (at most kMaxRuns runs: the runs while its renderer starts
    // present nothing, then it swaps every frame); the direct one runs `frames` runs, one
    // emulated frame each, presenting the frames that changed and repeating the others. Then
    // `during` runs before the unload.
    Game play(const char *threaded, unsigned frames, const std::function<void()> &during = nullptr)
    {
        g_threaded = threaded;
        g_frames = g_hw_frames = 0;
        // Nothing of the last game's picture may stand in for this one's.
        glBindFramebuffer(GL_FRAMEBUFFER, m_egl.framebuffer());
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        g_hw = vexa_hw_render_callback{};
        vexa_set_environment(environment);
        vexa_set_video_refresh(video);
        vexa_set_audio_sample_batch(audio);
        vexa_set_input_poll(poll);
        vexa_set_input_state(input);
        vexa_init();
        vexa_game_info game = {nullptr, m_rom.data(), m_rom.size(), nullptr};
        Game run;
        EXPECT_TRUE(vexa_load_game(&game));
        EXPECT_NE(g_hw.context_reset, nullptr) << "the core asked for no hardware context";
        if (g_hw.context_reset != nullptr)
        {
            g_hw.context_reset();
        }
        unsigned runs = 0;
        const bool direct = std::string(threaded) == "False";
        for (; runs < kMaxRuns && (direct ? runs < frames : g_hw_frames < frames); ++runs)
        {
            vexa_run();
        }
        EXPECT_EQ(g_frames, runs) << "every run ends in a frame";
        if (during)
        {
            during();
        }
        run.hw_frames = g_hw_frames;
        // The frontend shows what the framebuffer holds (a repeated frame shows it again).
        run.picture = g_egl->read_rgba();
        if (g_hw.context_destroy != nullptr)
        {
            g_hw.context_destroy();
        }
        vexa_unload_game();
        vexa_deinit();
        return run;
    }

    // Pixels that are not the clear colour: a picture that is one flat colour has none.
    static size_t coloured(const std::vector<uint8_t> &rgba)
    {
        size_t n = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        {
            n += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0 ? 1 : 0;
        }
        return n;
    }

    qvtest::EglHeadless m_egl;
    std::vector<uint8_t> m_rom;
};

} // namespace

TEST_F(ThreadedRenderer, DrawsTheSamePictureAsTheDirectRendererAndUnloadsTwice)
{
    constexpr unsigned kFrames = 40;
    const Game direct = play("False", kFrames);
    ASSERT_GE(direct.hw_frames, 1u) << "the renderer did not present its picture";
    ASSERT_LT(direct.hw_frames, kFrames) << "an unchanged frame was drawn again";
    ASSERT_GT(coloured(direct.picture), 0u);

    // Loaded twice in one process: the second load starts from what the first unload left.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE("threaded pass " + std::to_string(pass));
        const Game threaded = play("True", kFrames);
        EXPECT_EQ(threaded.hw_frames, kFrames)
            << "the threaded renderer did not present its frames";
        ASSERT_EQ(threaded.picture.size(), direct.picture.size());
        EXPECT_TRUE(threaded.picture == direct.picture) << "the threaded picture differs";
        EXPECT_FALSE(opengl::FunctionWrapper::isThreaded())
            << "the wrapper stays threaded after unload";
        EXPECT_TRUE(threaded_gl_safe_shutdown) << "the command loop did not finish";
    }

    // And the renderer on the emulation co-thread again afterwards.
    const Game again = play("False", kFrames);
    EXPECT_TRUE(again.picture == direct.picture);
}

// The machine makes its sound on the emulation thread; the frontend gets it on its own thread,
// in order, at the end of a run.
TEST_F(ThreadedRenderer, SoundMadeOnTheEmulationThreadReachesTheFrontendOnItsThread)
{
    std::vector<int16_t> sound(2 * 300);
    for (size_t i = 0; i < sound.size(); ++i)
    {
        sound[i] = int16_t(i * 7 - 1000);
    }
    play("True", 2,
         [&]
         {
             g_audio.clear();
             g_audio_off_thread = false;
             std::thread machine(
                 [&]
                 {
                     EXPECT_EQ(audio_batch_cb(sound.data(), 100), 100u);
                     EXPECT_EQ(audio_batch_cb(sound.data() + 200, 200), 200u);
                 });
             machine.join();
             vexa_run();
             EXPECT_FALSE(g_audio_off_thread)
                 << "the frontend's audio callback ran on another thread";
             ASSERT_GE(g_audio.size(), sound.size());
             EXPECT_TRUE(std::equal(sound.begin(), sound.end(),
                                    g_audio.end() - std::ptrdiff_t(sound.size())));
         });
    EXPECT_TRUE(threaded_gl_safe_shutdown);
}

// A frontend may reset its context while the game runs (the context itself is kept): the
// renderer on the emulation thread is left alone, and the game goes on presenting frames.
TEST_F(ThreadedRenderer, AContextResetWhileTheGameRunsLeavesTheRendererAlone)
{
    play("True", 2,
         []
         {
             g_hw.context_reset();
             const unsigned before = g_hw_frames;
             for (unsigned runs = 0; runs < kMaxRuns && g_hw_frames < before + 5; ++runs)
             {
                 vexa_run();
             }
             EXPECT_GE(g_hw_frames, before + 5) << "no frames after the reset";
         });
    EXPECT_TRUE(threaded_gl_safe_shutdown);
}

// A reset asked for on the frontend's thread is taken by the machine on its own thread: the game
// starts again and draws its picture again. The game blanks its picture for a while after the
// reset and draws it again some 60 to 80 frames later; each run is one of the machine's frames,
// and it presents at most one.
TEST_F(ThreadedRenderer, AResetRestartsTheGameOnItsThread)
{
    const Game direct = play("False", 40);
    // How many frames a game takes to draw depends on how fast its boot runs (a frame without a
    // vertical interrupt ends after a frame's worth of time): the runs go on until the picture
    // is there, is gone after the reset, and is back, each within kMaxRuns.
    const Game reset =
        play("True", 10,
             [&direct]
             {
                 auto run_until = [](const std::function<bool()> &done)
                 {
                     unsigned runs = 0;
                     for (; runs < kMaxRuns && !done(); ++runs)
                     {
                         vexa_run();
                     }
                     return runs < kMaxRuns;
                 };
                 auto drawn = [&direct] { return g_egl->read_rgba() == direct.picture; };
                 ASSERT_TRUE(run_until(drawn)) << "the game never drew its picture";
                 vexa_reset();
                 EXPECT_TRUE(run_until([&drawn] { return !drawn(); }))
                     << "the picture stayed: the game did not start again";
                 EXPECT_TRUE(run_until(drawn)) << "the picture did not come back after the reset";
             });
    EXPECT_TRUE(reset.picture == direct.picture);
    EXPECT_TRUE(threaded_gl_safe_shutdown);
}

// Save states, cheat changes and the machine's pad reads while the machine runs on its own thread:
// each reaches the machine on its thread, and what the machine sees shows in the states.
TEST_F(ThreadedRenderer, StatesCheatsAndPadsReachTheMachineOnItsThread)
{
    m_rom = pad_reading(m_rom);
    const size_t size = vexa_serialize_size();
    // Cheats act from the 60th frame on.
    play(
        "True", 70,
        [&]
        {
            BUTTONS start_up{};
            start_up.START_BUTTON = 1;
            start_up.U_DPAD = 1;
            g_pad = (1u << VEXA_DEVICE_ID_JOYPAD_START) | (1u << VEXA_DEVICE_ID_JOYPAD_UP);
            g_input_off_thread = false;
            vexa_cheat_set(0, true, "81300100 5A17 81300102 C0DE");
            run_presented(8);
            std::vector<uint8_t> first(size);
            ASSERT_TRUE(vexa_serialize(first.data(), first.size()));
            EXPECT_EQ(state_rdram_word(first, m_rom, kCheatWord), 0x5A17C0DEu)
                << "the cheat did not act";
            EXPECT_EQ(__builtin_bswap32(state_rdram_word(first, m_rom, kPadAnswer)), start_up.Value)
                << "the machine did not see the buttons held";

            g_pad = 0;
            vexa_cheat_reset();
            vexa_cheat_set(1, true, "81300100 1234 81300102 5678");
            run_presented(8);
            std::vector<uint8_t> second(size);
            ASSERT_TRUE(vexa_serialize(second.data(), second.size()));
            EXPECT_EQ(state_rdram_word(second, m_rom, kCheatWord), 0x12345678u)
                << "the new cheat did not act";
            EXPECT_EQ(state_rdram_word(second, m_rom, kPadAnswer), 0u) << "the buttons stayed held";

            // Without cheats the loaded state's word stays as it was saved.
            vexa_cheat_reset();
            ASSERT_TRUE(vexa_unserialize(first.data(), first.size()));
            std::vector<uint8_t> third(size);
            ASSERT_TRUE(vexa_serialize(third.data(), third.size()));
            EXPECT_EQ(state_rdram_word(third, m_rom, kCheatWord), 0x5A17C0DEu)
                << "the state did not load";
            EXPECT_FALSE(g_input_off_thread)
                << "the frontend's input callback ran on another thread";
        });
    EXPECT_TRUE(threaded_gl_safe_shutdown);
}

// An option change the game takes at once reaches the machine between two of its frames, the
// frontend reads the machine's memory between its runs while the machine is parked, and a rumble
// pak's rumble reaches the frontend on its own thread at the end of a run.
TEST_F(ThreadedRenderer, OptionsMemoryAndRumbleCrossBetweenTwoFrames)
{
    m_rom = pad_reading(m_rom);
    g_changed = {{"kolvinar-astick-deadzone", "0"}};
    g_stick_x = 16384;
    play("True", 8,
         []
         {
             EXPECT_GT(pad_answer().X_AXIS, 0) << "the machine did not see the stick";
             // Past the stick's position.
             g_changed["kolvinar-astick-deadzone"] = "60";
             g_options_updated = true;
             run_presented(8);
             EXPECT_EQ(pad_answer().X_AXIS, 0) << "the new dead zone did not reach the machine";

             // The frontend's rumble acts only for a port with a rumble pak.
             g_changed["kolvinar-pak1"] = "rumble";
             g_options_updated = true;
             run_presented(2);
             g_rumble.clear();
             g_rumble_off_thread = false;
             for (const rumble_action action : {RUMBLE_START, RUMBLE_STOP, RUMBLE_START})
             {
                 // The rumble pak's rumble, made where the machine runs.
                 std::thread machine(
                     [action]
                     {
                         int port = 0;
                         machine_host_get().rumble->exec(&port, action);
                     });
                 machine.join();
             }
             EXPECT_TRUE(g_rumble.empty()) << "the rumble was handed on before the run's end";
             vexa_run();
             EXPECT_FALSE(g_rumble_off_thread) << "the frontend's rumble ran on another thread";
             const std::map<std::pair<unsigned, unsigned>, uint16_t> full = {
                 {{0, VEXA_RUMBLE_STRONG}, 0xFFFF}, {{0, VEXA_RUMBLE_WEAK}, 0xFFFF}};
             EXPECT_EQ(g_rumble, full);
         });
    g_changed.clear();
    g_stick_x = 0;
    EXPECT_TRUE(threaded_gl_safe_shutdown);
}
