// The N64 core's sound through the whole stack, headless: quorvane_app runs kolvinar_core on
// programs of our own (assembled with the mips64 binutils and booted as the benchmarks' ROMs are)
// and plays through its "xaudio" driver into SDL's disk audio driver, whose file holds every
// sample the frontend handed it. The programs play a tone the CPU wrote, by the audio interface's
// DMA from a KSEG0 and from a physical address, and a sound that the RSP's audio microcode makes
// from an audio list as the SDK's audio library builds one. The device plays on the wall clock:
// where the frontend fell behind, it played silence, which the checks leave out, so that they
// hold however busy the machine is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "built_roms.h"
#include "rom_build.h"
#include "support/app_process.h"
#include "support/egl_headless.h"
#include "support/testroms.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// The audio interface's rate: the video clock over AI_DACRATE_REG + 1.
constexpr unsigned kDacRate = 1520;
const double kAiRate = 48681812.0 / (kDacRate + 1);
// The rate of the frontend's output (its "audio_out_rate").
constexpr double kOutRate = 48000.0;

// What the frontend played, left and right, at kOutRate: from the first sample that is not
// silence to the last one, without the silent frames between (the device's, where the frontend
// had not yet handed it more: a sound here never holds a frame of exact zeros on both sides).
struct Heard
{
    std::vector<float> left, right;

    double seconds() const
    {
        return double(left.size()) / kOutRate;
    }

    // The left channel's pitch from its rising zero crossings between two times in the sound.
    double hz(double from, double to) const
    {
        const size_t a = std::max<size_t>(1, size_t(from * kOutRate));
        const size_t b = std::min(left.size(), size_t(to * kOutRate));
        std::vector<double> at;
        for (size_t i = a; i < b; ++i)
        {
            const float p = left[i - 1], v = left[i];
            if (p < 0.0f && v >= 0.0f)
            {
                at.push_back(double(i - 1) + p / (p - v));
            }
        }
        return at.size() < 2 ? 0.0 : double(at.size() - 1) * kOutRate / (at.back() - at.front());
    }

    // The level of a channel between two times in the sound.
    static double rms(const std::vector<float> &s, double from, double to)
    {
        const size_t a = size_t(from * kOutRate), b = std::min(s.size(), size_t(to * kOutRate));
        double sum = 0.0;
        for (size_t i = a; i < b; ++i)
        {
            sum += double(s[i]) * s[i];
        }
        return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
    }
};

Heard listen(const std::vector<float> &played)
{
    Heard h;
    const size_t frames = played.size() / 2;
    const auto silent = [&](size_t i)
    { return played[2 * i] == 0.0f && played[2 * i + 1] == 0.0f; };
    size_t first = 0, last = frames;
    while (first < frames && silent(first))
    {
        ++first;
    }
    while (last > first && silent(last - 1))
    {
        --last;
    }
    for (size_t i = first; i < last; ++i)
    {
        if (!silent(i))
        {
            h.left.push_back(played[2 * i]);
            h.right.push_back(played[2 * i + 1]);
        }
    }
    return h;
}

// Runs quorvane_app on the program for `frames` frames with SDL's disk audio driver: *played
// gets the samples the frontend handed SDL (stereo, 32-bit floats at kOutRate), and stays empty
// when the run failed. Skips without headless GL.
void play(const std::string &name, const std::string &source, unsigned frames,
          std::vector<float> *played)
{
    played->clear();
    {
        qvtest::EglHeadless egl;
        if (!egl.create(16, 16))
        {
            GTEST_SKIP() << "no headless GLES 3 context: " << egl.error();
        }
    }
    const fs::path dir = fs::path(app_process::test_home()) / ("sound_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string why;
    const fs::path rom = rom_build::build(testsupport::testroms_dir(), dir, "program.z64",
                                          "SOUND TEST", source, &why);
    if (rom.empty())
    {
        ADD_FAILURE() << why;
        return;
    }
    // The frontend's pitch follows the core's rate alone: no rate control (which moves it with
    // the fill of the device's buffer, as the wall clock has it) and a display at the core's 60
    // frames a second. Blocking writes keep every sample the core gives.
    const fs::path cfg = dir / "app.cfg";
    app_process::write_file(cfg.string(),
                            "load_dummy_on_core_shutdown = \"false\"\n"
                            "config_save_on_exit = \"false\"\nvideo_font_enable = \"false\"\n"
                            "audio_driver = \"xaudio\"\naudio_out_rate = \"48000\"\n"
                            "audio_sync = \"true\"\naudio_rate_control = \"false\"\n"
                            "video_refresh_rate = \"60.000000\"\n");
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string log = (dir / "app.log").string();
    const fs::path raw = dir / "played.raw";
    // The leak checker's thread-stopping step crashes at this app's exit when it runs as a child
    // of a test (see damaged_roms_test.cpp), so the child runs without it.
    app_process::Process app(
        {QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(), rom.string(),
         "--max-frames=" + std::to_string(frames), "-v", "--log-file=" + log},
        (dir / "app.txt").string(),
        {"XDG_DATA_HOME=" + data.string(), "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=disk",
         "SDL_DISKAUDIOFILE=" + raw.string(), "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
    EXPECT_TRUE(app.started());
    if (!app.wait_exit(120s))
    {
        ADD_FAILURE() << "still running after 120 s";
        return;
    }
    EXPECT_EQ(app.exit_code(), 0) << app_process::read_file((dir / "app.txt").string());
    const std::vector<uint8_t> bytes = rom_build::read_file(raw);
    played->resize(bytes.size() / sizeof(float));
    std::memcpy(played->data(), bytes.data(), played->size() * sizeof(float));
    EXPECT_FALSE(played->empty()) << "the disk driver wrote nothing:\n"
                                  << app_process::read_file(log);
}

// A buffer queued as the system library's osAiSetNextBuffer queues it: $t0 its address, $t1 its
// length, $a1 the audio interface's registers. A buffer that ends on an 8 KiB boundary makes the
// interface start the next one 0x2000 bytes on; $s3 notes that, and the next address is moved
// back to make up for it.
const char *const kAiQueue = R"(
    move  $t2, $t0
    beqz  $s3, 7f
    nop
    addiu $t2, $t2, -0x2000
7:  addu  $t3, $t0, $t1
    andi  $t3, $t3, 0x1FFF
    sltiu $s3, $t3, 1
    sw    $t2, 0x00($a1)
    sw    $t1, 0x04($a1)
)";

// The audio interface's registers set once (rate, 16 bits, DMA on) as the first frame's work, and
// $s2, the count of buffers queued, and $s3 cleared; $a1 points at the registers.
const std::string kAiSetup = R"(
    lui   $a1, 0xA450
    bnez  $s0, 4f
    nop
    li    $t0, )" + std::to_string(kDacRate) +
                             R"(
    sw    $t0, 0x10($a1)
    li    $t0, 15
    sw    $t0, 0x14($a1)
    li    $t0, 1
    sw    $t0, 0x08($a1)
    li    $s2, 0
    li    $s3, 0
4:
)";

// ---- A tone by the audio interface's DMA ----

// One buffer of 1024 stereo frames, 16 periods of a sine of 64 samples (500.1 Hz at the AI's
// rate), the left at 0x3000 and the right at half that; and as long a buffer of silence.
constexpr unsigned kToneFrames = 1024;
constexpr unsigned kTonePeriod = 64;
constexpr unsigned kToneBuffers = 16; // 0.512 s
// Buffers of silence before the tone (0.768 s). Until the device has played a buffer, the driver
// drops what its ring cannot hold (a sound server may start a stream seconds after it opened);
// SDL's disk driver plays its first one as soon as its thread runs, which on a busy machine may
// be later than the ring's 43 ms: the silence lets it start before the tone comes.
constexpr unsigned kLeadBuffers = 24;

std::string tone_data()
{
    const double pi = std::acos(-1.0);
    std::string out = "\n    .align 3\ntone:\n";
    char line[64];
    for (unsigned i = 0; i < kToneFrames; ++i)
    {
        const double s = std::sin(2 * pi * i / kTonePeriod);
        const auto l = int16_t(std::lround(0x3000 * s)), r = int16_t(std::lround(0x1800 * s));
        std::snprintf(line, sizeof(line), "    .word 0x%04X%04X\n", uint16_t(l), uint16_t(r));
        out += line;
    }
    return out + "    .align 3\nsilence:\n    .space " + std::to_string(kToneFrames * 4) + "\n";
}

// Each frame that finds the interface's queue of two buffers not full queues a buffer: silence
// kLeadBuffers times, the tone 16 times, then silence: AI_DRAM_ADDR_REG is the buffer's address as
// `address` makes it from its KSEG0 address in $t0, AI_LEN_REG the value `length`.
std::string tone_program(const std::string &address, uint32_t length)
{
    char len[64];
    std::snprintf(len, sizeof(len), "    li    $t1, 0x%X\n", length);
    return std::string(R"(
    .macro DRAW
)") + kAiSetup +
           R"(
    lw    $t0, 0x0C($a1)
    bltz  $t0, 6f
    nop
    lui   $t0, %hi(silence)
    addiu $t0, $t0, %lo(silence)
    slti  $t2, $s2, )" +
           std::to_string(kLeadBuffers) + R"(
    bnez  $t2, 5f
    nop
    slti  $t2, $s2, )" +
           std::to_string(kLeadBuffers + kToneBuffers) + R"(
    beqz  $t2, 5f
    nop
    lui   $t0, %hi(tone)
    addiu $t0, $t0, %lo(tone)
5:
)" + address +
           len + kAiQueue + R"(
    addiu $s2, $s2, 1
6:
    .endm
)" + built_roms::frame_loop(2, 18) +
           tone_data();
}

// The tone comes out whole at its pitch and for its 16 buffers' time, and each channel at its own
// level: from a physical address, from a KSEG0 one (the register keeps only the address bits),
// and with a length whose bits past the register's 18 are set (which play nothing more).
TEST(KolvinarSound, ToneByAudioDmaPlaysAtItsPitchAndLength)
{
    struct Case
    {
        const char *name;
        const char *address; // MIPS code turning the KSEG0 address in $t0 into the register's
        uint32_t length;
    };
    const Case cases[] = {
        {"physical", "    lui $t9, 0x1FFF\n    ori $t9, $t9, 0xFFFF\n    and $t0, $t0, $t9\n",
         kToneFrames * 4},
        {"kseg0", "", kToneFrames * 4},
        {"length_bits_past_18",
         "    lui $t9, 0x1FFF\n    ori $t9, $t9, 0xFFFF\n    and $t0, $t0, $t9\n",
         0x40000 | kToneFrames * 4},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> played;
        play(std::string("tone_") + c.name, tone_program(c.address, c.length), 105, &played);
        if (IsSkipped())
        {
            return;
        }
        const Heard h = listen(played);
        if (h.seconds() < 0.1)
        {
            ADD_FAILURE() << "no tone: " << h.seconds() << " s of sound";
            continue;
        }
        EXPECT_NEAR(h.seconds(), kToneBuffers * kToneFrames / kAiRate, 0.005);
        EXPECT_NEAR(h.hz(0.02, h.seconds() - 0.02), kAiRate / kTonePeriod, 0.5);
        const double left = Heard::rms(h.left, 0.02, h.seconds() - 0.02);
        const double right = Heard::rms(h.right, 0.02, h.seconds() - 0.02);
        EXPECT_NEAR(left, 0x3000 / 32768.0 / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(right / left, 0.5, 0.02);
    }
}

// ---- A sound from the RSP's audio microcode ----

// The sound as the SDK's tools store it: ADPCM, frames of 16 samples in 9 bytes (a byte of scale
// and predictor, then 16 four-bit residuals) over a codebook of order 2 with one predictor: 8
// coefficients for the sample two back, 8 for the one before, each the predictor's response at
// the frame's 8 samples, in 2.11 fixed point.
struct Adpcm
{
    int16_t book[16];
    std::vector<uint8_t> bytes;
};

// The frame's samples i of one half from its residuals, as the decoder forms them.
int16_t adpcm_sample(const int16_t *book, int16_t older, int16_t last, const int16_t *src, int i)
{
    int64_t accu = int64_t(src[i]) * 2048 + int64_t(book[i]) * older + int64_t(book[8 + i]) * last;
    for (int k = 0; k < i; ++k)
    {
        accu += int64_t(book[8 + k]) * src[i - 1 - k];
    }
    const int32_t v = int32_t(uint32_t(uint64_t(accu))) >> 11;
    return int16_t(std::clamp(v, -32768, 32767));
}

// Encodes the samples (a whole number of frames): each frame at the scale whose residuals,
// chosen one by one against the decoder's own output, come nearest.
Adpcm adpcm_encode(const std::vector<int16_t> &x, double hz, double rate)
{
    Adpcm a;
    // A resonator at the tone's frequency, a little damped: y[n] = 2 r cos(w) y[n-1] - r^2 y[n-2].
    const double w = 2 * std::acos(-1.0) * hz / rate, r = 0.999;
    const double c1 = 2 * r * std::cos(w), c2 = -r * r;
    for (int which = 0; which < 2; ++which)
    {
        double y2 = which == 0 ? 1 : 0, y1 = which == 0 ? 0 : 1;
        for (int i = 0; i < 8; ++i)
        {
            const double y = c1 * y1 + c2 * y2;
            a.book[8 * which + i] = int16_t(std::lround(y * 2048));
            y2 = y1;
            y1 = y;
        }
    }
    int16_t older = 0, last = 0;
    for (size_t f = 0; f + 16 <= x.size(); f += 16)
    {
        double best = -1;
        int best_scale = 0;
        int8_t best_codes[16] = {};
        int16_t best_out[16] = {};
        for (int scale = 0; scale <= 12; ++scale)
        {
            int8_t codes[16];
            int16_t out[16];
            double error = 0;
            for (int half = 0; half < 2; ++half)
            {
                const int16_t o = half == 0 ? older : out[6], l = half == 0 ? last : out[7];
                int16_t src[8] = {};
                for (int i = 0; i < 8; ++i)
                {
                    const int target = x[f + 8 * half + i];
                    int chosen = 0, nearest = 1 << 30;
                    for (int code = -8; code <= 7; ++code)
                    {
                        src[i] = int16_t(code * (1 << scale));
                        const int d = std::abs(adpcm_sample(a.book, o, l, src, i) - target);
                        if (d < nearest)
                        {
                            nearest = d;
                            chosen = code;
                        }
                    }
                    src[i] = int16_t(chosen * (1 << scale));
                    codes[8 * half + i] = int8_t(chosen);
                    out[8 * half + i] = adpcm_sample(a.book, o, l, src, i);
                    error += double(nearest) * nearest;
                }
            }
            if (best < 0 || error < best)
            {
                best = error;
                best_scale = scale;
                std::copy(codes, codes + 16, best_codes);
                std::copy(out, out + 16, best_out);
            }
        }
        a.bytes.push_back(uint8_t(best_scale << 4)); // predictor 0
        for (int i = 0; i < 16; i += 2)
        {
            a.bytes.push_back(uint8_t((best_codes[i] & 0xF) << 4 | (best_codes[i + 1] & 0xF)));
        }
        older = best_out[14];
        last = best_out[15];
    }
    return a;
}

// The audio list's layout, as the SDK's synthesizer lays out its DMEM buffers (offsets the
// microcode takes from its buffer area): the interleaved output, the compressed input, the
// decoder's output (its first 16 samples the frame before), the resampler's output, and the four
// buses (the main bus and the effect bus, left and right) an envelope mixer adds the voice to.
constexpr unsigned kChunk = 144; // samples a pass: 9 frames
constexpr unsigned kChunks = 4;  // passes a list: 576 samples, 18 ms
constexpr unsigned kLists = 64;  // 1.15 s
constexpr unsigned kOut = 0x000, kDecIn = 0x240, kDecOut = 0x2A0, kResOut = 0x3E0, kMainL = 0x500,
                   kMainR = 0x620, kAuxL = 0x740, kAuxR = 0x860;
constexpr uint32_t kOutBuffers = 0x200000; // RDRAM, one 2304-byte buffer a list

// Commands of the audio microcode's ABI, as the SDK's macros build them.
enum : uint32_t
{
    A_ADPCM = 1,
    A_CLEARBUFF = 2,
    A_ENVMIXER = 3,
    A_LOADBUFF = 4,
    A_RESAMPLE = 5,
    A_SAVEBUFF = 6,
    A_SEGMENT = 7,
    A_SETBUFF = 8,
    A_SETVOL = 9,
    A_LOADADPCM = 11,
    A_MIXER = 12,
    A_INTERLEAVE = 13,
};
enum : uint32_t
{
    A_INIT = 0x01,
    A_LEFT = 0x02,
    A_VOL = 0x04,
    A_AUX = 0x08,
};

std::string command(uint32_t op, uint32_t flags, uint32_t low, const std::string &w1)
{
    char line[64];
    std::snprintf(line, sizeof(line), "    .word 0x%08X, ", op << 24 | flags << 16 | low);
    return line + w1 + "\n";
}

std::string command(uint32_t op, uint32_t flags, uint32_t low, uint32_t w1)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", w1);
    return command(op, flags, low, std::string(text));
}

// A physical address of a label (the program is linked at KSEG0).
std::string phys(const std::string &label, uint32_t plus = 0)
{
    return label + " - 0x80000000 + " + std::to_string(plus);
}

const double kVoiceHz = 600.0;

// The audio frames of one voice, as the synthesizer builds them each frame: the codebook, then
// passes of 144 samples each loading the compressed frames (from an 8-byte aligned address, the
// decoder starting at the first frame's byte), decoding, resampling at unit pitch, mixing into
// the cleared buses through the envelope (the first pass of the first list sets the volumes: an
// attack from 0x100 to 0x6000 on the left and 0x3000 on the right, multiplied by 1.0156 each 8
// samples, dry 0x6000 and the effect bus 0x2000), the effect bus into the main bus, and the main
// bus interleaved into the list's output buffer. The CPU hands each list to the RSP as an audio
// task and plays its buffer through the audio interface.
std::string voice_program()
{
    const double pi = std::acos(-1.0);
    std::vector<int16_t> wave(kLists * kChunks * kChunk);
    for (size_t i = 0; i < wave.size(); ++i)
    {
        wave[i] = int16_t(std::lround(0x3000 * std::sin(2 * pi * kVoiceHz * double(i) / kAiRate)));
    }
    const Adpcm a = adpcm_encode(wave, kVoiceHz, kAiRate);
    char line[160];
    std::string data = "\n    .align 3\ncodebook:\n";
    for (int i = 0; i < 16; i += 8)
    {
        data += "    .half ";
        for (int k = 0; k < 8; ++k)
        {
            std::snprintf(line, sizeof(line), "%d%s", a.book[i + k], k < 7 ? ", " : "\n");
            data += line;
        }
    }
    data += "    .align 3\nsample:\n";
    for (size_t i = 0; i < a.bytes.size(); i += 9)
    {
        data += "    .byte ";
        for (size_t k = 0; k < 9; ++k)
        {
            std::snprintf(line, sizeof(line), "%u%s", a.bytes[i + k], k < 8 ? ", " : "\n");
            data += line;
        }
    }
    data += "    .align 4\nadpcm_state:\n    .space 32\nresample_state:\n    .space 32\n"
            "env_state:\n    .space 64\n";
    // The microcode as the SDK links it: a text segment and a data segment that begins as the
    // audio microcode's does (the words the RSP's task dispatch tells the microcode by).
    data += "    .align 4\nucode_text:\n    .space 4096\nucode_data:\n"
            "    .word 0x00000001\n    .space 0x24\n    .word 0x1E24138C, 0\n    .word 0xF0000F00\n"
            "    .space 2048 - 0x34\n";
    std::string table = "    .align 3\nlist_table:\n";
    const unsigned bytes = kChunk * 2;
    for (unsigned k = 0; k < kLists; ++k)
    {
        std::string list =
            command(A_SEGMENT, 0, 0, 0u) + command(A_LOADADPCM, 0, 32, phys("codebook"));
        for (unsigned c = 0; c < kChunks; ++c)
        {
            const unsigned pass = k * kChunks + c;
            const uint32_t first = A_INIT * (pass == 0);
            // The compressed frames' offset in the sample: the load starts at the 8-byte word
            // that holds it.
            const unsigned at = pass * (kChunk / 16) * 9, skew = at & 7;
            const unsigned load = (skew + kChunk / 16 * 9 + 7) & ~7u;
            list += command(A_SETBUFF, 0, kDecIn, load) +
                    command(A_LOADBUFF, 0, 0, phys("sample", at - skew)) +
                    command(A_SETBUFF, 0, kDecIn + skew, kDecOut << 16 | bytes) +
                    command(A_ADPCM, first, 0, phys("adpcm_state")) +
                    command(A_SETBUFF, 0, kDecOut + 32, kResOut << 16 | bytes) +
                    command(A_RESAMPLE, first, 0x8000, phys("resample_state")) +
                    command(A_CLEARBUFF, 0, kMainL, 4 * bytes) +
                    command(A_SETBUFF, 0, kResOut, kMainL << 16 | bytes) +
                    command(A_SETBUFF, A_AUX, kMainR, kAuxL << 16 | kAuxR);
            if (pass == 0)
            {
                list += command(A_SETVOL, A_VOL | A_LEFT, 0x100, 0u) +
                        command(A_SETVOL, A_VOL, 0x100, 0u) +
                        command(A_SETVOL, A_LEFT, 0x6000, 0x10400u) +
                        command(A_SETVOL, 0, 0x3000, 0x10400u) +
                        command(A_SETVOL, A_AUX, 0x6000, 0x2000u);
            }
            list +=
                command(A_ENVMIXER, first | A_AUX, 0, phys("env_state")) +
                command(A_MIXER, 0, 0x7FFF, kAuxL << 16 | kMainL) +
                command(A_MIXER, 0, 0x7FFF, kAuxR << 16 | kMainR) +
                command(A_SETBUFF, 0, 0, kOut << 16 | bytes) +
                command(A_INTERLEAVE, 0, 0, kMainL << 16 | kMainR) +
                command(A_SETBUFF, 0, 0, kOut << 16 | 2 * bytes) +
                command(A_SAVEBUFF, 0, 0, kOutBuffers + k * kChunks * 2 * bytes + c * 2 * bytes);
        }
        const std::string label = "alist_" + std::to_string(k);
        data += "    .align 3\n" + label + ":\n" + list + label + "_end:\n";
        table += "    .word " + phys(label) + ", " + label + "_end - " + label + ", " +
                 std::to_string(kOutBuffers + k * kChunks * 2 * bytes) + ", 0\n";
    }
    // Each frame that finds the audio interface's queue not full: the next list's task, written
    // into DMEM as the system library hands it over (type 2, the microcode's text and data
    // segments, the list), the RSP started and waited for, then its buffer queued.
    const std::string draw = std::string(built_roms::rsp_task) + R"(
    .macro DRAW
)" + kAiSetup + R"(
    lw    $t0, 0x0C($a1)
    bltz  $t0, 6f
    nop
    slti  $t0, $s2, )" + std::to_string(kLists) +
                             R"(
    beqz  $t0, 6f
    nop
    lui   $t1, %hi(list_table)
    addiu $t1, $t1, %lo(list_table)
    lui   $t9, 0x2000
    or    $t1, $t1, $t9
    sll   $t2, $s2, 4
    addu  $t1, $t1, $t2
    lw    $t3, 0($t1)
    lw    $t4, 4($t1)
    lw    $t5, 8($t1)
    RSP_TASK 2
    move  $t0, $t5
    li    $t1, )" + std::to_string(kChunks * 2 * bytes) +
                             R"(
)" + kAiQueue + R"(
    addiu $s2, $s2, 1
6:
    .endm
)";
    return draw + built_roms::frame_loop(2, 18) + data + table;
}

// The voice comes out as a sound: at its pitch, rising through its attack to its level, the
// right channel at half the left's.
TEST(KolvinarSound, AudioListOfTheAudioMicrocodePlaysItsVoice)
{
    std::vector<float> played;
    play("voice", voice_program(), 60, &played);
    if (IsSkipped())
    {
        return;
    }
    const Heard h = listen(played);
    ASSERT_GT(h.seconds(), 0.5) << "no sound, or hardly any";
    const double to = h.seconds() - 0.02;
    EXPECT_NEAR(h.hz(0.15, to), kVoiceHz, 1.0);
    // The main bus takes the voice at 0x6000 x (0x6000 + 0x2000) of 2^30: 0.75 of its 0x3000.
    const double left = Heard::rms(h.left, 0.15, to), right = Heard::rms(h.right, 0.15, to);
    EXPECT_NEAR(left, 0.75 * 0x3000 / 32768.0 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(right / left, 0.5, 0.03);
    EXPECT_LT(Heard::rms(h.left, 0.0, 0.01), 0.25 * left) << "no attack";
}

} // namespace
