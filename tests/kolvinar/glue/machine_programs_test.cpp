// Small MIPS programs run as a cartridge's boot code on the whole machine, through the core's
// entry points, on each CPU engine: what they read of the video interface, what the VI shows of
// the frame buffers they write, and how a guest stuck in an exception loop fares.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "boot_code_rom.h"
#include "custom/video/vi_framebuffer.h"
#include "device/device.h"
#include "main/main.h"
#include "r4300_harness.h"
#include "rdp_lists_program.h"
#include "support/damaged_roms.h"
#include "support/testroms.h"
#include "vantric.h"

namespace
{

std::string engine;
std::string sysdir;
// What the core put on the frontend's screen and in its log.
std::vector<std::string> shown;
std::vector<std::string> logged;

void log_line(enum vexa_log_level, const char *fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    logged.push_back(text);
}

bool environment(unsigned cmd, void *data)
{
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_SET_MESSAGE:
            shown.push_back(static_cast<const vexa_message *>(data)->msg);
            return true;
        case VEXA_ENVIRONMENT_GET_LOG_INTERFACE:
            static_cast<vexa_log_callback *>(data)->log = log_line;
            return true;
        case VEXA_ENVIRONMENT_GET_VARIABLE:
        {
            vexa_variable *var = static_cast<vexa_variable *>(data);
            if (std::strcmp(var->key, "kolvinar-cpucore") == 0)
            {
                var->value = engine.c_str();
                return true;
            }
            return false;
        }
        case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
            *static_cast<const char **>(data) = sysdir.c_str();
            return true;
        default:
            return false;
    }
}

void video(const void *, unsigned, unsigned, size_t) {}
size_t audio_frames = 0; // the stereo frames the core handed over
size_t audio(const int16_t *, size_t frames)
{
    audio_frames += frames;
    return frames;
}
void poll(void) {}
int16_t state(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

const char *const kEngines[] = {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"};

// A cartridge that boots through a test ROM's own boot code (header and boot code kept) into the
// program, linked at the header's entry point 0x80001000 and loaded from offset 0x1000 with the
// megabyte the boot code copies; the header's checksum is made to match, as the boot code checks
// it before it starts the program.
std::vector<uint8_t> rom_booting_into(const std::vector<uint32_t> &words)
{
    std::vector<uint8_t> rom = rom_with_boot_code({});
    std::ifstream f(testsupport::testroms_dir() / "CPUADD.N64", std::ios::binary);
    f.read(reinterpret_cast<char *>(rom.data()), 0x1000);
    rom.resize(0x101000);
    for (size_t i = 0; i < words.size() && 0x1000 + 4 * i + 4 <= rom.size(); ++i)
    {
        for (int b = 0; b < 4; ++b)
        {
            rom[0x1000 + 4 * i + b] = static_cast<uint8_t>(words[i] >> (24 - 8 * b));
        }
    }
    // The boot code's checksum (seed 0xF8CA4DDC) over the megabyte from 0x1000.
    auto word = [&](size_t i)
    {
        return (uint32_t(rom[i]) << 24) | (uint32_t(rom[i + 1]) << 16) |
               (uint32_t(rom[i + 2]) << 8) | rom[i + 3];
    };
    uint32_t t1, t2, t3, t4, t5, t6;
    t1 = t2 = t3 = t4 = t5 = t6 = 0xF8CA4DDC;
    for (size_t i = 0x1000; i < 0x101000; i += 4)
    {
        const uint32_t d = word(i);
        t4 += (t6 + d < t6) ? 1 : 0;
        t6 += d;
        t3 ^= d;
        const unsigned n = d & 31;
        const uint32_t r = n != 0 ? (d << n) | (d >> (32 - n)) : d;
        t5 += r;
        t2 ^= (t2 > d) ? r : (t6 ^ d);
        t1 += t5 ^ d;
    }
    const uint32_t crc[2] = {t6 ^ t4 ^ t3, t5 ^ t2 ^ t1};
    for (int k = 0; k < 2; ++k)
    {
        for (int b = 0; b < 4; ++b)
        {
            rom[0x10 + 4 * k + b] = static_cast<uint8_t>(crc[k] >> (24 - 8 * b));
        }
    }
    return rom;
}

// The program assembled at the boot code's address; its size fits the boot code's room.
std::vector<uint32_t> boot_program(const std::string &source)
{
    std::string log;
    std::vector<uint32_t> words = r4300test::assemble(source, 0xA4000040, &log);
    EXPECT_FALSE(words.empty()) << log;
    EXPECT_LE(words.size() * 4, 0x1000u - 0x40u);
    return words;
}

// The core with one program loaded on one engine.
class Machine
{
public:
    Machine(const std::string &cpu, const std::vector<uint32_t> &program)
        : Machine(cpu, rom_with_boot_code(program))
    {
    }
    Machine(const std::string &cpu, std::vector<uint8_t> cartridge) : rom(std::move(cartridge))
    {
        engine = cpu;
        sysdir = std::getenv("QV_TEST_HOME");
        vexa_set_environment(environment);
        vexa_set_video_refresh(video);
        vexa_set_audio_sample_batch(audio);
        vexa_set_input_poll(poll);
        vexa_set_input_state(state);
        vexa_init();
        vexa_game_info game = {nullptr, rom.data(), rom.size(), nullptr};
        loaded = vexa_load_game(&game);
    }
    ~Machine()
    {
        vexa_unload_game();
        vexa_deinit();
    }
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // The N64 byte and word at an RDRAM address.
    static uint8_t byte(uint32_t address)
    {
        return static_cast<const uint8_t *>(
            vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM))[address ^ 3];
    }
    static uint32_t word(uint32_t address)
    {
        uint32_t w;
        std::memcpy(&w,
                    static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM)) +
                        address,
                    4);
        return w;
    }

    // Runs frames until the word at `flag` reads `value`, at most `limit` frames; the frames run.
    static int run_until(uint32_t flag, uint32_t value, int limit)
    {
        int frames = 0;
        while (frames < limit && word(flag) != value)
        {
            vexa_run();
            ++frames;
        }
        return frames;
    }

    bool loaded = false;

private:
    std::vector<uint8_t> rom;
};

constexpr uint32_t kDone = 0x00300000; // the programs' completion flag
constexpr uint32_t kDoneValue = 0x600D;

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

} // namespace

// A program polls VI_CURRENT_REG for three fields, marking each value it reads in a table. The
// counter counts half-lines from 0 to VI_V_SYNC_REG, two a line: with an odd number of half-lines a
// field (an even VI_V_SYNC_REG) every other field reads the odd values, whatever the interlace bit
// of VI_STATUS_REG; with an even number, only even values come. It counts whether or not the game
// asks for the VI interrupt, and a slower polling loop still sees every line.
TEST(MachinePrograms, VideoCurrentLineShowsEveryHalfLine)
{
    struct Case
    {
        const char *name;
        uint32_t status, v_intr, v_sync;
        unsigned pad; // instructions of other work in each turn of the polling loop
    };
    const Case cases[] = {
        {"525 half-lines, interlaced, no VI interrupt", 0x3243, 0x3FF, 0x20C, 0},
        {"525 half-lines, interlaced, interrupt at 0x200", 0x3243, 0x200, 0x20C, 0},
        {"525 half-lines, progressive picture", 0x3003, 0x3FF, 0x20C, 0},
        {"526 half-lines, interlace bit set", 0x3243, 0x200, 0x20D, 0},
        {"526 half-lines, no VI interrupt, a slow loop", 0x3003, 0x3FF, 0x20D, 300},
        {"625 half-lines, interlaced", 0x3243, 0x3FF, 0x270, 0},
    };
    for (const Case &c : cases)
    {
        std::string pad;
        for (unsigned i = 0; i < c.pad; ++i)
        {
            pad += "    addiu $s0, $s0, 1\n";
        }
        const std::vector<uint32_t> program = boot_program(R"(
    lui $t0, 0xA440
    li $t1, )" + hex(c.status) + R"(
    sw $t1, 0($t0)
    li $t1, )" + hex(c.v_intr) + R"(
    sw $t1, 0xC($t0)
    li $t1, )" + hex(c.v_sync) + R"(
    sw $t1, 0x18($t0)
    lui $t2, 0xA010       # the table of values seen, 0x400 bytes
    li $t3, 0x400
1:  sb $zero, 0($t2)
    addiu $t3, $t3, -1
    bnez $t3, 1b
    addiu $t2, $t2, 1
    lui $t2, 0xA010
    mfc0 $s1, $9          # three fields of polling
    li $s2, 2500000
2:  lw $t5, 0x10($t0)
    andi $t5, $t5, 0x3FF
    addu $t6, $t2, $t5
    li $t7, 1
    sb $t7, 0($t6)
)" + pad + R"(
    mfc0 $t8, $9
    subu $t8, $t8, $s1
    sltu $t8, $t8, $s2
    bnez $t8, 2b
    nop
    lui $t2, 0xA030
    li $t1, 0x600D
    sw $t1, 0($t2)
3:  b 3b
    nop
)");
        for (const char *cpu : kEngines)
        {
            SCOPED_TRACE(std::string(c.name) + " on " + cpu);
            Machine m(cpu, program);
            ASSERT_TRUE(m.loaded);
            Machine::run_until(kDone, kDoneValue, 30);
            ASSERT_EQ(Machine::word(kDone), kDoneValue) << "the program did not end";
            std::string missing, unexpected;
            for (uint32_t v = 0; v < 0x400; ++v)
            {
                const bool want =
                    (v & 1) == 0 ? v <= c.v_sync : (c.v_sync & 1) == 0 && v < c.v_sync;
                const bool seen = Machine::byte(0x100000 + v) != 0;
                if (want && !seen && missing.size() < 80)
                {
                    missing += hex(v) + " ";
                }
                if (!want && seen && unexpected.size() < 80)
                {
                    unexpected += hex(v) + " ";
                }
            }
            EXPECT_EQ(missing, "") << "values never read";
            EXPECT_EQ(unexpected, "") << "values the counter never holds";
        }
    }
}

// A program waits for five vertical interrupts (polling MI_INTR_REG) and keeps the Count at each,
// as a game's clock reads it: from one to the next a field of the TV standard goes by in Count
// units, which tick at 46.875 MHz (half the processor's pipeline clock) whatever the video clock,
// so that a game's clock keeps time with the fields shown, interlaced or not.
TEST(MachinePrograms, CountFromOneVerticalInterruptToTheNextIsAField)
{
    struct Case
    {
        const char *name;
        char country; // the header's country code: 'E' NTSC, 'P' PAL
        uint32_t status, v_sync;
        uint32_t field; // Count units
    };
    const Case cases[] = {
        {"NTSC, 526 half-lines, progressive", 'E', 0x3003, 0x20D, 46875000 / 60},
        {"NTSC, 525 half-lines, interlaced", 'E', 0x3243, 0x20C, 46875000 / 60},
        {"PAL, 626 half-lines, progressive", 'P', 0x3003, 0x271, 46875000 / 50},
        {"PAL, 625 half-lines, interlaced", 'P', 0x3243, 0x270, 46875000 / 50},
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> rom = rom_with_boot_code(boot_program(R"(
    lui $t0, 0xA440
    li $t1, )" + hex(c.status) + R"(
    sw $t1, 0($t0)
    li $t1, 0x200
    sw $t1, 0xC($t0)
    li $t1, )" + hex(c.v_sync) + R"(
    sw $t1, 0x18($t0)
    lui $a1, 0xA430
    lui $t2, 0xA010       # the Counts, one word an interrupt
    li $t3, 5
1:  lw $t4, 8($a1)
    andi $t4, $t4, 8
    beqz $t4, 1b
    nop
    mfc0 $t5, $9
    sw $t5, 0($t2)
    sw $zero, 0x10($t0)   # the interrupt seen
    addiu $t3, $t3, -1
    bnez $t3, 1b
    addiu $t2, $t2, 4
    lui $t2, 0xA030
    li $t1, 0x600D
    sw $t1, 0($t2)
2:  b 2b
    nop
)"));
        rom[0x3E] = static_cast<uint8_t>(c.country);
        for (const char *cpu : kEngines)
        {
            SCOPED_TRACE(std::string(c.name) + " on " + cpu);
            Machine m(cpu, rom);
            ASSERT_TRUE(m.loaded);
            Machine::run_until(kDone, kDoneValue, 30);
            ASSERT_EQ(Machine::word(kDone), kDoneValue) << "the program did not end";
            for (uint32_t k = 1; k < 5; ++k)
            {
                const uint32_t apart =
                    Machine::word(0x100000 + 4 * k) - Machine::word(0x100000 + 4 * (k - 1));
                // The polling loop sees the interrupt within a few of its turns.
                EXPECT_NEAR(double(apart), double(c.field), 64.0)
                    << "interrupts " << k - 1 << " and " << k;
            }
        }
    }
}

// A program keeps the audio interface's queue full, a buffer at each field whose queue has room,
// as games do: on every engine the sound goes on, a second of it (the core's 44.1 kHz) a second of
// fields. The frame bound falls on the next interrupt's Count wherever a field lasts at least the
// bound's frame, as with "kolvinar-virefresh": a recompiler whose event handlers saw the block's
// entry counter would queue the vertical interrupt again ahead of the bound due at its Count, sort
// that bound, and with it the buffer's end, as the latest event of all, and stop the sound after a
// few buffers.
TEST(MachinePrograms, AudioBuffersQueuedEachFieldPlayOn)
{
    const std::vector<uint32_t> program = boot_program(R"(
    lui $t0, 0xA440
    li $t1, 0x200
    sw $t1, 0xC($t0)
    li $t1, 0x20D
    sw $t1, 0x18($t0)
    lui $a1, 0xA450
    li $t1, 1520          # 32 kHz
    sw $t1, 0x10($a1)
    li $t1, 15
    sw $t1, 0x14($a1)
    li $t1, 1
    sw $t1, 0x8($a1)
    li $t2, 0x200
1:  lw $t1, 0x10($t0)     # the field's line 0x200 comes and goes
    bne $t1, $t2, 1b
    nop
2:  lw $t1, 0x10($t0)
    beq $t1, $t2, 2b
    nop
    lw $t3, 0xC($a1)      # full: nothing this field
    bltz $t3, 1b
    nop
    lui $t4, 0x0020
    sw $t4, 0($a1)
    li $t4, 0x1000        # 1024 frames, 32 ms
    b 1b
    sw $t4, 4($a1)
)");
    for (const char *cpu : kEngines)
    {
        SCOPED_TRACE(cpu);
        Machine m(cpu, program);
        ASSERT_TRUE(m.loaded);
        for (int frame = 0; frame < 30; ++frame)
        {
            vexa_run();
        }
        audio_frames = 0;
        for (int frame = 0; frame < 60; ++frame)
        {
            vexa_run();
        }
        EXPECT_NEAR(double(audio_frames), 44100.0, 44100.0 * 0.03);
    }
}

// A guest whose exception handler returns straight into the fault it came from (an instruction
// fetch from, or a load of, an address no TLB entry maps) still runs its frames in emulated
// time: each frame ends after a frame's worth of Count, the clock neither stands still (a frontend
// waiting for ever) nor leaps.
TEST(MachinePrograms, AGuestStuckInAnExceptionLoopRunsItsFrames)
{
    struct Case
    {
        const char *name;
        std::vector<uint32_t> program;
        uint32_t bad_address, epc;
    };
    const Case cases[] = {
        {"fetch from unmapped memory",
         std::vector<uint32_t>(std::begin(damaged_roms::kUnmappedEntryLoop),
                               std::end(damaged_roms::kUnmappedEntryLoop)),
         0x00400000, 0x00400000},
        {"load from unmapped memory", boot_program(R"(
    lui $t0, 0x8000
    lui $t1, 0x4200
    ori $t1, $t1, 0x0018
    sw $t1, 0($t0)
    sw $zero, 4($t0)
    sw $t1, 0x180($t0)
    sw $zero, 0x184($t0)
    lui $t4, 0xC000
1:  lw $t3, 0x10($t4)
    b 1b
    nop
)"),
         0xC0000010, 0xA4000060},
    };
    for (const Case &c : cases)
    {
        for (const char *cpu : kEngines)
        {
            SCOPED_TRACE(std::string(c.name) + " on " + cpu);
            Machine m(cpu, c.program);
            ASSERT_TRUE(m.loaded);
            vexa_run();
            const uint32_t *cp0 = r4300_cp0_regs(&g_dev.r4300.cp0);
            const uint32_t start = cp0[CP0_COUNT_REG];
            for (int frame = 0; frame < 30; ++frame)
            {
                vexa_run();
                ASSERT_TRUE(g_EmulatorRunning) << "the machine stopped in frame " << frame;
            }
            const uint32_t frame = g_dev.r4300.cp0.frame_bound_delay;
            const uint32_t ran = cp0[CP0_COUNT_REG] - start;
            EXPECT_GE(ran, 29 * frame) << "Count ran " << ran;
            EXPECT_LE(ran, 31 * frame) << "Count ran " << ran;
            EXPECT_EQ(cp0[CP0_BADVADDR_REG], c.bad_address);
            EXPECT_EQ(cp0[CP0_EPC_REG], c.epc);
            EXPECT_EQ((cp0[CP0_CAUSE_REG] >> 2) & 0x1F, 2u)
                << "not a TLB refill on a load or fetch";
        }
    }
}

// A program draws a 640x480 32-bit frame buffer with byte stores on the even lines and halfword
// stores on the odd ones, each line its own colour, and shows it as a 640x480 interlaced picture:
// the lower field one line down, its origin set every field when VI_CURRENT_REG reaches a line
// near the end of the field. After every field the VI's picture shows each line at its row.
TEST(MachinePrograms, InterlacedFrameBufferShowsEveryLineAtItsRow)
{
    const std::vector<uint32_t> program = boot_program(R"(
    lui $a0, 0xA010           # the frame buffer at 0x00100000
    li $s0, 0                 # line
6:  andi $t2, $s0, 0xFF       # red: the line's low bits, green: its high bits
    srl $t3, $s0, 8
    ori $t3, $t3, 0x10
    li $t4, 640
    andi $t5, $s0, 1
    bnez $t5, 2f
    li $t6, 0x77
1:  sb $t2, 0($a0)
    sb $t3, 1($a0)
    sb $t6, 2($a0)
    sb $zero, 3($a0)
    addiu $t4, $t4, -1
    bnez $t4, 1b
    addiu $a0, $a0, 4
    b 3f
    nop
2:  sll $t7, $t2, 8
    or $t7, $t7, $t3
    li $t6, 0x7700
7:  sh $t7, 0($a0)
    sh $t6, 2($a0)
    addiu $t4, $t4, -1
    bnez $t4, 7b
    addiu $a0, $a0, 4
3:  addiu $s0, $s0, 1
    slti $t5, $s0, 480
    bnez $t5, 6b
    nop
    lui $t0, 0xA440           # 640x480 interlaced, 32-bit pixels
    li $t1, 0x243
    sw $t1, 0($t0)
    li $s2, 0x00100000
    li $s3, 0x00100A00        # one line (2,560 bytes) down
    sw $s2, 4($t0)
    li $t1, 640
    sw $t1, 8($t0)
    li $t1, 0x200
    sw $t1, 0xC($t0)
    li $t1, 0x03E52239
    sw $t1, 0x14($t0)
    li $t1, 0x20D
    sw $t1, 0x18($t0)
    li $t1, 0xC15
    sw $t1, 0x1C($t0)
    li $t1, 0x0C150C15
    sw $t1, 0x20($t0)
    li $t1, 0x006C02EC
    sw $t1, 0x24($t0)
    li $t1, 0x002501FF
    sw $t1, 0x28($t0)
    li $t1, 0x000E0204
    sw $t1, 0x2C($t0)
    li $t1, 0x400
    sw $t1, 0x30($t0)
    li $t1, 0x800
    sw $t1, 0x34($t0)
    lui $t2, 0xA030
    li $t1, 0x600D
    sw $t1, 0($t2)
    li $t2, 0x1E2
4:  lw $t1, 0x10($t0)         # wait for the line
    bne $t1, $t2, 4b
    nop
    lw $t1, 4($t0)            # the other field's origin
    bne $t1, $s2, 5f
    nop
    b 8f
    sw $s3, 4($t0)
5:  sw $s2, 4($t0)
8:  lw $t1, 0x10($t0)         # wait for the line to pass
    beq $t1, $t2, 8b
    nop
    b 4b
    nop
)");
    for (const char *cpu : kEngines)
    {
        SCOPED_TRACE(cpu);
        Machine m(cpu, program);
        ASSERT_TRUE(m.loaded);
        Machine::run_until(kDone, kDoneValue, 40);
        ASSERT_EQ(Machine::word(kDone), kDoneValue) << "the program did not draw its frame buffer";
        for (int field = 0; field < 8; ++field)
        {
            vexa_run();
            if (field < 2)
            {
                continue; // both fields shown once
            }
            vi_frame frame;
            ASSERT_TRUE(vi_read_frame(&g_dev, &frame));
            ASSERT_EQ(frame.width, 640u);
            ASSERT_EQ(frame.height, 480u);
            for (unsigned row = 0; row < 480; ++row)
            {
                const uint32_t want = ((row & 0xFF) << 16) | (((row >> 8) | 0x10) << 8) | 0x77;
                for (unsigned col : {0u, 333u, 639u})
                {
                    ASSERT_EQ(frame.pixels[size_t(row) * 640 + col], want)
                        << "field " << field << ": row " << row << " column " << col
                        << " shows another line";
                }
            }
        }
    }
}

// A fetch from an address that no TLB entry covers takes the refill vector (0x80000000); one
// that an entry covers with its page invalid takes the general vector (0x80000180). Each vector
// counts its visits and returns into the fault.
TEST(MachinePrograms, TlbMissTakesTheRefillVectorOnlyOutsideTheEntries)
{
    struct Case
    {
        const char *name;
        uint32_t entry_hi; // 0: no entry written
        bool refill;
    };
    const Case cases[] = {
        {"no entry", 0, true},
        {"an entry with both pages invalid", 0x00400000, false},
        {"an entry elsewhere", 0x00800000, true},
    };
    for (const Case &c : cases)
    {
        const std::vector<uint32_t> program = boot_program(R"(
    lui $t0, 0x8000
    la $t1, 1f                # the handlers below, copied to both vectors
    li $t2, 5
2:  lw $t3, 0($t1)
    sw $t3, 0($t0)
    lw $t3, 20($t1)
    sw $t3, 0x180($t0)
    addiu $t1, $t1, 4
    addiu $t2, $t2, -1
    bnez $t2, 2b
    addiu $t0, $t0, 4
    li $t1, )" + hex(c.entry_hi) + R"(
    beqz $t1, 3f
    nop
    mtc0 $zero, $0            # Index 0
    mtc0 $zero, $5            # PageMask: 4 KiB pages
    mtc0 $zero, $2            # EntryLo0 and EntryLo1: invalid
    mtc0 $zero, $3
    mtc0 $t1, $10             # EntryHi
    nop
    tlbwi
    nop
3:  lui $t2, 0x0040
    jr $t2
    nop
1:  lui $k0, 0xA031           # refill vector: count at 0x310000
    lw $k1, 0($k0)
    addiu $k1, $k1, 1
    sw $k1, 0($k0)
    eret
    lui $k0, 0xA031           # general vector: count at 0x310004
    lw $k1, 4($k0)
    addiu $k1, $k1, 1
    sw $k1, 4($k0)
    eret
)");
        for (const char *cpu : kEngines)
        {
            SCOPED_TRACE(std::string(c.name) + " on " + cpu);
            Machine m(cpu, program);
            ASSERT_TRUE(m.loaded);
            vexa_run();
            vexa_run();
            ASSERT_TRUE(g_EmulatorRunning);
            const uint32_t refills = Machine::word(0x310000), general = Machine::word(0x310004);
            EXPECT_EQ(refills != 0, c.refill) << refills << " refills";
            EXPECT_EQ(general != 0, !c.refill) << general << " at the general vector";
        }
    }
}

// A handler that returns (ERET) straight into an address no page maps: every return faults
// again, and each engine takes the same exceptions with the same CP0 state. Both handlers count
// their visits and, on the last one, record Count, EPC, Cause, BadVAddr, Context, EntryHi and
// Status, then map the address onto a page of RDRAM holding code that ends the program, so the
// next return runs there. The engines agree with the pure interpreter on everything recorded,
// Count at the first and the last visit included.
TEST(MachinePrograms, EretToAnUnmappedAddressFaultsAgainEveryTime)
{
    constexpr int kVisits = 20000; // enough Count to cross the frame's events
    struct Case
    {
        const char *name;
        uint32_t target;
        bool invalid_entry; // a TLB entry covers the target with its pages invalid
        bool exl_first;     // the first fault comes from a jump taken with EXL already set
        uint32_t refills, general;
    };
    const Case cases[] = {
        {"user segment, no entry", 0x00400000, false, false, kVisits, 0},
        {"user segment, an invalid entry", 0x00400000, true, false, 0, kVisits},
        {"kernel mapped segment, no entry", 0xC0002000, false, false, kVisits, 0},
        {"first fault with EXL set", 0x00400000, false, true, kVisits - 1, 1},
    };
    // The handler for one vector; `slot` is its own visit counter at 0x310000.
    const auto handler = [](int slot, uint32_t target)
    {
        const std::string s = std::to_string(slot);
        return R"(
    lui $k0, 0xA031
    mfc0 $t0, $9              # Count on entry
    lw $k1, )" +
               s + R"(($k0)
    addiu $k1, $k1, 1
    sw $k1, )" +
               s + R"(($k0)
    lw $k1, 8($k0)            # visits of both vectors
    addiu $k1, $k1, 1
    sw $k1, 8($k0)
    li $t1, 1
    bne $k1, $t1, 1f
    nop
    sw $t0, 0x10($k0)
1:  li $t1, )" +
               std::to_string(kVisits) + R"(
    bne $k1, $t1, 2f
    nop
    sw $t0, 0x14($k0)
    mfc0 $t2, $14
    sw $t2, 0x18($k0)
    mfc0 $t2, $13
    sw $t2, 0x1C($k0)
    mfc0 $t2, $8
    sw $t2, 0x20($k0)
    mfc0 $t2, $4
    sw $t2, 0x24($k0)
    mfc0 $t2, $10
    sw $t2, 0x28($k0)
    mfc0 $t2, $12
    sw $t2, 0x2C($k0)
    mtc0 $zero, $0            # entry 0: the even page onto RDRAM 0x200000
    mtc0 $zero, $5
    li $t2, 0x801F
    mtc0 $t2, $2
    mtc0 $zero, $3
    li $t2, )" +
               hex(target) + R"(
    mtc0 $t2, $10
    nop
    tlbwi
    nop
2:  eret
)";
    };
    for (const Case &c : cases)
    {
        std::string setup;
        if (c.invalid_entry)
        {
            setup += R"(
    mtc0 $zero, $0
    mtc0 $zero, $5
    mtc0 $zero, $2
    mtc0 $zero, $3
    mtc0 $t4, $10
    nop
    tlbwi
    nop
)";
        }
        if (c.exl_first)
        {
            setup += R"(
    mtc0 $t4, $14             # EPC: the target, Status: EXL
    mfc0 $t1, $12
    ori $t1, $t1, 2
    mtc0 $t1, $12
    nop
)";
        }
        const std::vector<uint32_t> program = boot_program(R"(
    la $a0, 5f                # the refill handler to 0x80000000
    la $a1, 6f
    lui $a2, 0x8000
    jal 9f
    nop
    la $a0, 6f                # the general one to 0x80000180
    la $a1, 7f
    li $a2, 0x80000180
    jal 9f
    nop
    la $a0, 7f                # the program's end to 0x80200000
    la $a1, 8f
    lui $a2, 0x8020
    jal 9f
    nop
    li $t4, )" + hex(c.target) + R"(
)" + setup + R"(
    jr $t4
    nop
9:  lw $t0, 0($a0)            # copies [a0, a1) to a2
    sw $t0, 0($a2)
    addiu $a0, $a0, 4
    bne $a0, $a1, 9b
    addiu $a2, $a2, 4
    jr $ra
    nop
5:
)" + handler(0, c.target) + R"(
6:
)" + handler(4, c.target) + R"(
7:  lui $k0, 0xA030
    li $k1, 0x600D
    sw $k1, 0($k0)
3:  b 3b
    nop
8:
)");
        struct Seen
        {
            uint32_t words[12];
        };
        const char *const names[12] = {"refills",
                                       "general",
                                       "visits",
                                       "unused",
                                       "Count at the first visit",
                                       "Count at the last visit",
                                       "EPC",
                                       "Cause",
                                       "BadVAddr",
                                       "Context",
                                       "EntryHi",
                                       "Status"};
        Seen reference = {};
        for (const char *cpu : kEngines)
        {
            SCOPED_TRACE(std::string(c.name) + " on " + cpu);
            Machine m(cpu, program);
            ASSERT_TRUE(m.loaded);
            Machine::run_until(kDone, kDoneValue, 10);
            ASSERT_TRUE(g_EmulatorRunning);
            ASSERT_EQ(Machine::word(kDone), kDoneValue)
                << "the program never left the exception loop";
            Seen seen;
            for (int k = 0; k < 12; ++k)
            {
                seen.words[k] = Machine::word(0x310000 + 4 * k);
            }
            EXPECT_EQ(seen.words[0], c.refills);
            EXPECT_EQ(seen.words[1], c.general);
            EXPECT_EQ(seen.words[6], c.target) << "EPC";
            EXPECT_EQ((seen.words[7] >> 2) & 0x1F, 2u) << "Cause: not a TLB exception on a fetch";
            EXPECT_EQ(seen.words[7] & 0x80000000u, 0u) << "Cause: BD";
            EXPECT_EQ(seen.words[8], c.target) << "BadVAddr";
            EXPECT_EQ(seen.words[9] & 0x007FFFF0u, (c.target >> 9) & 0x007FFFF0u)
                << "Context: BadVPN2";
            EXPECT_EQ(seen.words[10], c.target & 0xFFFFE000u) << "EntryHi";
            EXPECT_NE(seen.words[11] & 2u, 0u) << "Status: EXL";
            const uint32_t ran = seen.words[5] - seen.words[4];
            EXPECT_GE(ran, uint32_t(kVisits - 1) * 2u)
                << "Count ran " << ran << ": less than an ERET a visit";
            if (std::strcmp(cpu, kEngines[0]) == 0)
            {
                reference = seen;
                continue;
            }
            for (int k = 0; k < 12; ++k)
            {
                EXPECT_EQ(hex(seen.words[k]), hex(reference.words[k]))
                    << names[k] << " differs from the pure interpreter's";
            }
        }
    }
}

// The damaged game whose vectors hold a lone ERET returning into the same fault: from one turn
// to the next nothing changes but Count (the ERET's own time), and each frame ends at the ERET
// whose Count reaches the frame's end. After each frame Count and the exception state are the
// pure interpreter's on every engine. (Status is compared without EXL: a frame that ends between
// the ERET and the fault of the fetch after it finds the cached interpreter past the fault, as it
// raises the fault within the ERET's jump; the other two have yet to take it.)
TEST(MachinePrograms, ALoneEretReturningIntoTheFaultEndsEachFrameWhereTheInterpretersDo)
{
    const std::vector<uint32_t> program(std::begin(damaged_roms::kUnmappedEntryLoop),
                                        std::end(damaged_roms::kUnmappedEntryLoop));
    const int regs[] = {CP0_COUNT_REG,   CP0_EPC_REG,     CP0_CAUSE_REG, CP0_BADVADDR_REG,
                        CP0_CONTEXT_REG, CP0_ENTRYHI_REG, CP0_STATUS_REG};
    const char *const names[] = {"Count",   "EPC",     "Cause", "BadVAddr",
                                 "Context", "EntryHi", "Status"};
    constexpr int kFrames = 4;
    uint32_t reference[kFrames][7] = {};
    for (const char *cpu : kEngines)
    {
        SCOPED_TRACE(cpu);
        Machine m(cpu, program);
        ASSERT_TRUE(m.loaded);
        for (int frame = 0; frame < kFrames; ++frame)
        {
            vexa_run();
            ASSERT_TRUE(g_EmulatorRunning) << "the machine stopped in frame " << frame;
            const uint32_t *cp0 = r4300_cp0_regs(&g_dev.r4300.cp0);
            EXPECT_EQ(cp0[CP0_EPC_REG], 0x00400000u);
            EXPECT_EQ((cp0[CP0_CAUSE_REG] >> 2) & 0x1F, 2u) << "not a TLB refill on a fetch";
            for (int k = 0; k < 7; ++k)
            {
                const uint32_t value =
                    cp0[regs[k]] & (regs[k] == CP0_STATUS_REG ? ~uint32_t(CP0_STATUS_EXL) : ~0u);
                if (std::strcmp(cpu, kEngines[0]) == 0)
                {
                    reference[frame][k] = value;
                }
                else
                {
                    EXPECT_EQ(hex(value), hex(reference[frame][k]))
                        << names[k] << " after frame " << frame
                        << " differs from the pure interpreter's";
                }
            }
        }
    }
}

// A demo that sends its RDP lists through the command registers and polls DPC_CURRENT until it
// reaches DPC_END runs to its end without a renderer as it would with one: the machine walks
// each list to its end (the lists split inside a triangle command included) and raises the DP
// interrupt at each list's full sync, never at the words inside the triangle that look like one.
TEST(MachinePrograms, RdpListsSentThroughTheCommandRegistersAllEndWithoutARenderer)
{
    const std::vector<uint32_t> program = boot_program(rdplists::program());
    for (const char *cpu : kEngines)
    {
        SCOPED_TRACE(cpu);
        Machine m(cpu, program);
        ASSERT_TRUE(m.loaded);
        const int frames =
            Machine::run_until(rdplists::kDone, rdplists::kDoneValue, 4 * rdplists::kFrames);
        EXPECT_EQ(Machine::word(rdplists::kListsRun), rdplists::kLists)
            << "after " << frames << " frames";
        EXPECT_EQ(Machine::word(rdplists::kFramesShown), rdplists::kFrames);
        ASSERT_EQ(Machine::word(rdplists::kDone), rdplists::kDoneValue);
        EXPECT_EQ(Machine::word(rdplists::kDpInterrupts), rdplists::kSyncedLists)
            << "a DP interrupt a full sync";
        EXPECT_EQ(Machine::word(rdplists::kEarlyDpInterrupts), 0u)
            << "a triangle's words taken for a full sync";
        EXPECT_EQ(g_dev.dp.dpc_regs[DPC_CURRENT_REG], g_dev.dp.dpc_regs[DPC_END_REG]);
    }
}

// Through the cartridge's own boot code, on each engine, the program the boot code starts reads
// what the console shows there: Cause as power-on left it (the boot code's zeroing of Count then
// Compare raises no timer bit), PI_CART_ADDR at the word after the boot code's last read of the
// cartridge (the entry point at 0x10000008), the DRAM address where the boot code's megabyte
// ended and no interrupt pending. Halfword and byte loads from the header read the high half of
// the nearer word. A transfer to a KSEG0 DRAM address then leaves the whole address counted on
// past the data, and the interrupt bit standing until the program clears it.
TEST(MachinePrograms, BootLeavesCauseAndThePiAsTheConsoleDoes)
{
    std::string log;
    const std::vector<uint32_t> program = r4300test::assemble(R"(
    lui $s0, 0xA030
    mfc0 $t0, $13
    sw $t0, 4($s0)
    lui $s1, 0xA460
    lw $t0, 4($s1)
    sw $t0, 8($s0)
    lw $t0, 0($s1)
    sw $t0, 12($s0)
    lw $t0, 16($s1)
    sw $t0, 16($s0)
    lui $a0, 0xB000
    .irp n, 0, 2, 4, 6, 8, 10
    lhu $t0, \n($a0)
    sw $t0, 0x20 + 2 * \n($s0)
    .endr
    .irp n, 0, 1, 2, 3, 4, 5
    lbu $t0, \n($a0)
    sw $t0, 0x40 + 4 * \n($s0)
    .endr
    lui $t0, 0x8002
    ori $t0, $t0, 0x4000
    sw $t0, 0($s1)
    lui $t0, 0x1000
    sw $t0, 4($s1)
    li $t0, 0x407
    sw $t0, 12($s1)
1:  lw $t0, 16($s1)
    andi $t0, $t0, 3
    bnez $t0, 1b
    nop
    lw $t0, 16($s1)
    sw $t0, 0x60($s0)
    lw $t0, 0($s1)
    sw $t0, 0x64($s0)
    li $t0, 2
    sw $t0, 16($s1)
    lw $t0, 16($s1)
    sw $t0, 0x68($s0)
    li $t0, 0x600D
    sw $t0, 0($s0)
2:  b 2b
    nop
)",
                                                              0x80001000, &log);
    ASSERT_FALSE(program.empty()) << log;
    const std::vector<uint8_t> rom = rom_booting_into(program);
    const struct
    {
        uint32_t offset, value;
        const char *what;
    } expected[] = {
        {0x04, 0xB000007C, "Cause"},
        {0x08, 0x1000000C, "PI_CART_ADDR"},
        {0x0C, 0x00101000, "PI_DRAM_ADDR"},
        {0x10, 0, "PI_STATUS"},
        {0x20, 0x8037, "halfword at 0"},
        {0x24, 0x0000, "halfword at 2"},
        {0x28, 0x0000, "halfword at 4"},
        {0x2C, 0x8000, "halfword at 6"},
        {0x30, 0x8000, "halfword at 8"},
        {0x34, 0x0000, "halfword at 10"},
        {0x40, 0x80, "byte at 0"},
        {0x44, 0x37, "byte at 1"},
        {0x48, 0x00, "byte at 2"},
        {0x4C, 0x00, "byte at 3"},
        {0x50, 0x00, "byte at 4"},
        {0x54, 0x00, "byte at 5"},
        {0x60, 0x8, "PI_STATUS after a transfer"},
        {0x64, 0x00024408, "PI_DRAM_ADDR after it"},
        {0x68, 0, "PI_STATUS after clearing the interrupt"},
    };
    for (const char *cpu : kEngines)
    {
        SCOPED_TRACE(cpu);
        Machine m(cpu, rom);
        ASSERT_TRUE(m.loaded);
        ASSERT_LT(Machine::run_until(kDone, kDoneValue, 60), 60) << "the program did not finish";
        for (const auto &e : expected)
        {
            EXPECT_EQ(Machine::word(kDone + e.offset), e.value)
                << e.what << ": " << hex(Machine::word(kDone + e.offset));
        }
    }
}

// A program that starts a graphics task, as the libraries do, whose display list the machine has
// no renderer for, then waits a bounded time for the DP interrupt in MI_INTR. The interrupt comes
// at the end of the task when the list sends a full sync, in either generation of the F3D family's
// numbering (the second named by the microcode's data: by its name, or by the version 2 of its
// version text, as F3DEX names itself in that generation), through a call into a list at a
// segment the list sets; a list without a full sync raises none. The SP interrupt of the task's
// end comes in either case.
TEST(MachinePrograms, AGraphicsTaskWithoutARendererRaisesTheDpInterruptAtItsFullSync)
{
    struct Case
    {
        const char *name;
        const char *ucode;           // the text in the microcode's data
        std::vector<uint32_t> list;  // at 0x00200000
        std::vector<uint32_t> inner; // at 0x00200100
        bool dp;
    };
    const char *const first = "F3DEX.NoN", *const second = "F3DEX2.Rej";
    const Case cases[] = {
        {"F3D: a full sync, then the end", first, {0xE9000000, 0, 0xB8000000, 0}, {}, true},
        {"F3DEX2: a call into segment 6, which syncs",
         second,
         {0xDB060018, 0x00200100, 0xDE000000, 0x06000000, 0xDF000000, 0},
         {0xE7000000, 0, 0xE9000000, 0, 0xDF000000, 0},
         true},
        // Its triangles' 0x06 is the first generation's call: read so, the walk would take the
        // second triangle's indices for the list's own address and call it from itself until the
        // depth bound, never coming to the sync.
        {"F3DEX named fifo 2.05: two triangles, then a full sync",
         "RSP Gfx ucode F3DEX       fifo 2.05  Yoshitaka Yasumoto 1998",
         {0x06000204, 0x00200000, 0xE9000000, 0, 0xDF000000, 0},
         {},
         true},
        {"F3D: a branch to a list that syncs",
         first,
         {0x06010000, 0x00200100, 0xB8000000, 0},
         {0xE9000000, 0, 0xB8000000, 0},
         true},
        {"F3D: a pipe sync only", first, {0xE7000000, 0, 0xB8000000, 0}, {}, false},
        {"F3DEX2: a list that branches to itself ends at the walk's bound",
         second,
         {0xDE010000, 0x00200000},
         {},
         false},
        {"F3D named fifo 1.23: calls without end end at the depth bound",
         "RSP Gfx ucode F3DEX       fifo 1.23  Yoshitaka Yasumoto 1996",
         {0x06000000, 0x00200000},
         {},
         false},
    };
    for (const Case &c : cases)
    {
        std::string stores;
        auto store = [&](uint32_t base, const std::vector<uint32_t> &words)
        {
            for (size_t i = 0; i < words.size(); ++i)
            {
                stores += "    li $t1, " + hex(words[i]) + "\n    sw $t1, " +
                          std::to_string(base + 4 * i) + "($t0)\n";
            }
        };
        store(0, c.list);
        store(0x100, c.inner);
        // The microcode's data: its text, in big-endian words.
        std::vector<uint32_t> text;
        for (size_t i = 0; c.ucode[i] != '\0'; ++i)
        {
            if (i % 4 == 0)
            {
                text.push_back(0);
            }
            text.back() |= uint32_t(uint8_t(c.ucode[i])) << (24 - 8 * (i % 4));
        }
        store(0x1000, text);
        const std::vector<uint32_t> program = boot_program(R"(
    lui $a0, 0xA404           # SP
    lui $a1, 0xA430           # MI
    lui $a3, 0xA030           # the results
    sw $zero, 0($a3)
    sw $zero, 4($a3)
    sw $zero, 8($a3)
    lui $t0, 0xA020
)" + stores + R"(
    lui $t0, 0xA400           # the task at the end of DMEM
    li $t1, 1                 # graphics
    sw $t1, 0xFC0($t0)
    sw $zero, 0xFC4($t0)
    li $t1, 0x00202000
    sw $t1, 0xFC8($t0)
    li $t1, 0xD0
    sw $t1, 0xFCC($t0)
    li $t1, 0x00202100
    sw $t1, 0xFD0($t0)
    li $t1, 0x1000
    sw $t1, 0xFD4($t0)
    li $t1, 0x00201000
    sw $t1, 0xFD8($t0)
    li $t1, 0x800
    sw $t1, 0xFDC($t0)
    li $t1, 0x00203000
    sw $t1, 0xFE0($t0)
    li $t1, 0x400
    sw $t1, 0xFE4($t0)
    sw $zero, 0xFE8($t0)
    sw $zero, 0xFEC($t0)
    li $t1, 0x00200000
    sw $t1, 0xFF0($t0)
    li $t1, 0x100
    sw $t1, 0xFF4($t0)
    sw $zero, 0xFF8($t0)
    sw $zero, 0xFFC($t0)
    li $t1, 0x125             # SP_STATUS: clear halt, broke and single step, set interrupt on break
    sw $t1, 0x10($a0)
    li $t2, 1000000           # wait for the DP interrupt, a bounded time
1:  lw $t1, 8($a1)
    andi $t1, $t1, 0x20
    bnez $t1, 2f
    nop
    addiu $t2, $t2, -1
    bnez $t2, 1b
    nop
    b 3f
    nop
2:  li $t1, 1
    sw $t1, 4($a3)
3:  lw $t1, 8($a1)            # MI_INTR as it stands
    sw $t1, 8($a3)
    li $t1, 0x600D
    sw $t1, 0($a3)
4:  b 4b
    nop
)");
        for (const char *cpu : kEngines)
        {
            SCOPED_TRACE(std::string(c.name) + " on " + cpu);
            Machine m(cpu, program);
            ASSERT_TRUE(m.loaded);
            const int frames = Machine::run_until(kDone, kDoneValue, 30);
            ASSERT_EQ(Machine::word(kDone), kDoneValue)
                << "the program did not end after " << frames << " frames";
            EXPECT_EQ(Machine::word(0x00300004), c.dp ? 1u : 0u) << "the DP interrupt";
            EXPECT_EQ(Machine::word(0x00300008) & 0x20, c.dp ? 0x20u : 0u);
            EXPECT_EQ(Machine::word(0x00300008) & 0x1, 0x1u)
                << "the SP interrupt of the task's end";
        }
    }
}

namespace
{

// How many of the texts hold `part`.
size_t count_holding(const std::vector<std::string> &texts, const std::string &part)
{
    size_t n = 0;
    for (const std::string &t : texts)
    {
        n += t.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

// One task as a program hands it to the RSP: the header's words (from its type at DMEM 0xFC0 on)
// and the words it puts in RDRAM first (address, value).
struct RspTask
{
    std::vector<uint32_t> header;
    std::vector<std::pair<uint32_t, uint32_t>> rdram;
};

// A program that hands the RSP each task in turn, as the libraries start one (the header at the
// end of DMEM, then halt cleared with the interrupt on break), waits a bounded time for the task's
// end (the SP interrupt in MI_INTR), clears it and goes on; then it marks itself done.
std::vector<uint32_t> tasks_program(const std::vector<RspTask> &tasks)
{
    std::string body;
    for (const RspTask &t : tasks)
    {
        for (const auto &[address, value] : t.rdram)
        {
            body += "    li $t0, " + hex(0xA0000000u | address) + "\n    li $t1, " + hex(value) +
                    "\n    sw $t1, 0($t0)\n";
        }
        for (size_t i = 0; i < t.header.size(); ++i)
        {
            body += "    li $t1, " + hex(t.header[i]) + "\n    sw $t1, " +
                    std::to_string(0xFC0 + 4 * i) + "($t2)\n";
        }
        body += R"(
    li $t1, 0x125             # clear halt, broke and single step; interrupt on break
    sw $t1, 0x10($a0)
    li $t3, 1000000
1:  lw $t1, 8($a1)
    andi $t1, $t1, 1
    bnez $t1, 2f
    nop
    addiu $t3, $t3, -1
    bnez $t3, 1b
    nop
2:  li $t1, 0x8               # clear the SP interrupt
    sw $t1, 0x10($a0)
)";
    }
    return boot_program(R"(
    lui $a0, 0xA404           # SP
    lui $a1, 0xA430           # MI
    lui $a3, 0xA030           # the results
    sw $zero, 0($a3)
    lui $t2, 0xA400           # DMEM
)" + body + R"(
    li $t1, 0x600D
    sw $t1, 0($a3)
3:  b 3b
    nop
)");
}

// A program's own microcode: words of RSP code the core's tables know nothing of.
const std::vector<std::pair<uint32_t, uint32_t>> own_microcode = {{0x00202000, 0x400D2000},
                                                                  {0x00202004, 0x8C010FC0},
                                                                  {0x00202008, 0x4A02108C},
                                                                  {0x0020200C, 0x0000000D}};

// A task of type `type` on the program's own microcode at 0x00202000.
RspTask own_task(uint32_t type)
{
    return {{type, 0, 0x00201000, 0xD0, 0x00202000, 0x10, 0x00203000, 0x10, 0, 0, 0, 0, 0x00204000,
             0x40, 0, 0},
            own_microcode};
}

// An audio task of a microcode the emulation knows (by the words of its data), with an empty list.
RspTask known_audio_task(void)
{
    return {{2, 0, 0, 0, 0x00202800, 0x1000, 0x00203800, 0x800, 0, 0, 0, 0, 0x00204800, 0, 0, 0},
            {{0x00203800, 1}, {0x00203830, 0xF0000F00}, {0x00203828, 0x1E24138C}}};
}

const char kTold[] = "cannot run this program's own RSP code";

} // namespace

// A program whose tasks run its own RSP code, which the core's high-level emulation does not
// know: the player is told on the screen, and the log says what the task was, once a game run
// however many tasks come; a new start of the game tells again. Tasks of microcodes the core
// knows (an audio list; a graphics task goes to the renderer) tell nothing.
TEST(MachinePrograms, TasksOfAMicrocodeTheCoreDoesNotKnowAreToldOnceAGameRun)
{
    struct Case
    {
        const char *name;
        std::vector<RspTask> tasks;
        size_t told;
    };
    RspTask graphics = own_task(1);
    graphics.rdram.clear();
    const Case cases[] = {
        {"two tasks of the program's own microcode", {own_task(4), own_task(4)}, 1},
        {"a known audio task, then one of the program's own", {known_audio_task(), own_task(3)}, 1},
        {"known audio tasks and a graphics task",
         {known_audio_task(), graphics, known_audio_task()},
         0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> program = tasks_program(c.tasks);
        for (int start = 0; start < 2; ++start)
        {
            shown.clear();
            logged.clear();
            Machine m("pure_interpreter", program);
            ASSERT_TRUE(m.loaded);
            const int frames = Machine::run_until(kDone, kDoneValue, 30);
            ASSERT_EQ(Machine::word(kDone), kDoneValue)
                << "the program did not end after " << frames << " frames";
            vexa_run(); // the frame that hands over what the last one told
            EXPECT_EQ(count_holding(shown, kTold), c.told) << ::testing::PrintToString(shown);
            EXPECT_EQ(count_holding(logged, "the RSP was handed"), c.told)
                << ::testing::PrintToString(logged);
        }
    }
}
