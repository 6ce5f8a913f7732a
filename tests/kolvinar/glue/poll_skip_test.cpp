// The skip of polling loops changes nothing a program can tell: each test ROM and each polling
// program below runs on each engine with the skip and without it, and at every frame's end (a
// vertical interrupt, or a frame's worth of Count without one) Count, the program counter and the
// whole of RDRAM are the same, and so are the values read from the registers outside RDRAM (what
// each address gave, a repeat of the value it gave last left out: the turns skipped read only
// such repeats); on the interpreters the registers too (the recompiler leaves the home of a
// register that is dead where an event is taken as it was, and a loop it skips is compiled with
// its branch in order, so the dead registers' homes may differ). A run with the skip that skipped
// nothing would prove nothing, so each case says whether its loops are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"
#include "device/memory/memory.h"
#include "device/r4300/poll_loop.h"
#include "main/main.h"
#include "r4300_harness.h"
#include "support/damaged_roms.h"
#include "support/testroms.h"
#include "vantric.h"

namespace
{

const char *engine = "pure_interpreter";
std::string sysdir;

bool environment(unsigned cmd, void *data)
{
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_GET_VARIABLE:
        {
            vexa_variable *var = static_cast<vexa_variable *>(data);
            if (std::strcmp(var->key, "kolvinar-cpucore") == 0)
            {
                var->value = engine;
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
size_t audio(const int16_t *, size_t frames)
{
    return frames;
}
void input_poll(void) {}
int16_t input_state(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

// The reads of the registers outside RDRAM, through the core's own handlers.
struct ReadLog
{
    std::map<uint32_t, uint32_t> last;
    std::vector<std::pair<uint32_t, uint32_t>>
        changes; // (address, value) where a value differs from the last
};
ReadLog *read_log = nullptr;
mem_handler original[0x2000];

void logged_read(void *opaque, uint32_t address, uint32_t *value)
{
    const mem_handler &h = original[(address >> 16) & 0x1FFF];
    h.read32(opaque, address, value);
    const auto it = read_log->last.find(address);
    if (it == read_log->last.end() || it->second != *value)
    {
        read_log->last[address] = *value;
        read_log->changes.emplace_back(address, *value);
    }
}

// What a frame's end shows.
struct Frame
{
    uint32_t count = 0;
    uint32_t pc = 0;
    uint64_t regs = 0;
    uint64_t ram = 0;
    size_t changes = 0; // read changes up to here
};

uint64_t hash_words(const void *data, size_t bytes)
{
    uint64_t h = 0xCBF29CE484222325ull;
    const uint64_t *w = static_cast<const uint64_t *>(data);
    for (size_t i = 0; i < bytes / 8; ++i)
    {
        h = (h ^ w[i]) * 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h;
}

struct Outcome
{
    bool loaded = false;
    std::vector<Frame> frames;
    ReadLog reads;
    uint64_t skips = 0;
};

Outcome run(const std::vector<uint8_t> &rom, const char *cpu, bool skip, int frames)
{
    Outcome r;
    engine = cpu;
    r4300_poll_skip_enabled = skip ? 1 : 0;
    const char *home = std::getenv("QV_TEST_HOME");
    sysdir = home != nullptr ? home : "/tmp";
    vexa_set_environment(environment);
    vexa_set_video_refresh(video);
    vexa_set_audio_sample_batch(audio);
    vexa_set_input_poll(input_poll);
    vexa_set_input_state(input_state);
    vexa_init();
    vexa_game_info game = {nullptr, rom.data(), rom.size(), nullptr};
    r.loaded = vexa_load_game(&game);
    if (r.loaded)
    {
        read_log = &r.reads;
        const uint8_t *ram =
            static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM));
        const size_t ram_size = vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM);
        for (int f = 0; f < frames && (f == 0 || g_EmulatorRunning); ++f)
        {
            vexa_run();
            Frame fr;
            fr.count = r4300_cp0_regs(&g_dev.r4300.cp0)[CP0_COUNT_REG];
            fr.pc = *r4300_pc(&g_dev.r4300);
            fr.regs = hash_words(r4300_regs(&g_dev.r4300), 32 * sizeof(int64_t)) ^
                      hash_words(r4300_mult_hi(&g_dev.r4300), 8) * 3 ^
                      hash_words(r4300_mult_lo(&g_dev.r4300), 8) * 5;
            fr.ram = hash_words(ram, ram_size);
            fr.changes = r.reads.changes.size();
            r.frames.push_back(fr);
            if (f == 0)
            {
                // The machine is put together in the first frame: its reads are logged from the
                // second on.
                for (uint32_t p = 0x0400; p < 0x0490; ++p)
                {
                    original[p] = g_dev.mem.handlers[p];
                    g_dev.mem.handlers[p].read32 = logged_read;
                }
            }
        }
        r.skips = g_dev.r4300.poll.skips;
        vexa_unload_game();
        read_log = nullptr;
    }
    vexa_deinit();
    r4300_poll_skip_enabled = 1;
    return r;
}

std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

std::vector<uint8_t> test_rom(const char *name)
{
    std::ifstream f(testsupport::testroms_dir() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A cartridge whose boot code (run from SP memory at 0xA4000040) is the program.
std::vector<uint8_t> boot_rom(const std::vector<uint32_t> &words)
{
    std::vector<uint8_t> rom = test_rom("CPUADD.N64");
    if (rom.size() < 0x1000)
    {
        return {};
    }
    rom.resize(0x1000);
    std::fill(rom.begin() + 0x40, rom.end(), 0);
    if (words.size() * 4 > 0x1000 - 0x40)
    {
        return {};
    }
    damaged_roms::put_boot_code(rom, words);
    return rom;
}

std::vector<uint8_t> program_rom(const std::string &source)
{
    std::string log;
    const std::vector<uint32_t> words = r4300test::assemble(source, 0xA4000040, &log);
    return words.empty() ? std::vector<uint8_t>() : boot_rom(words);
}

// Each polling program logs what its loops waited for into a table at 0xA0100000: the value that
// ended the wait and Count just after (8 bytes an entry, 512 entries round). `LOG` takes the value
// in $t3; $s0 counts the entries.
const char *const kLog = R"(
    .macro LOG
    mfc0 $t4, $9
    andi $t5, $s0, 0x1FF
    sll $t5, $t5, 3
    lui $t6, 0xA010
    addu $t5, $t5, $t6
    sw $t3, 0($t5)
    sw $t4, 4($t5)
    addiu $s0, $s0, 1
    .endm
    li $s0, 0
)";

// The VI counts 526 half-lines a field; the program waits for each change of the line, then
// for a line that the next wait names.
const char *const kVideoLines = R"(
    lui $t0, 0xA440
    li $t1, 0x3FF
    sw $t1, 0xC($t0)          # no VI interrupt
    li $t1, 0x20D
    sw $t1, 0x18($t0)
    li $s1, 0x40
1:  lw $t2, 0x10($t0)
2:  lw $t3, 0x10($t0)         # the next line
    beq $t3, $t2, 2b
    nop
    LOG
3:  lw $t3, 0x10($t0)         # a named line
    andi $t3, $t3, 0x3FE
    bne $t3, $s1, 3b
    nop
    LOG
    addiu $s1, $s1, 0x46
    b 1b
    andi $s1, $s1, 0x1FE
)";

// The VI's interrupt bit in MI_INTR, with interrupts off: each field's bit is waited for, then
// cleared.
const char *const kInterruptBit = R"(
    lui $t0, 0xA440
    li $t1, 0x100
    sw $t1, 0xC($t0)
    li $t1, 0x20D
    sw $t1, 0x18($t0)
    lui $t7, 0xA430
1:  lw $t3, 8($t7)            # MI_INTR
    andi $t3, $t3, 0x8
    beqz $t3, 1b
    nop
    LOG
    b 1b
    sw $zero, 0x10($t0)       # the VI interrupt acknowledged
)";

// A word of RDRAM that the VI interrupt's handler counts up, waited for by the program.
const char *const kHandlerWrites = R"(
    lui $t0, 0x8000           # the handler, at the general vector
    la $t1, 9f
    li $t2, 7
2:  lw $t3, 0($t1)
    sw $t3, 0x180($t0)
    addiu $t1, $t1, 4
    addiu $t2, $t2, -1
    bnez $t2, 2b
    addiu $t0, $t0, 4
    lui $t0, 0xA440
    li $t1, 0x180
    sw $t1, 0xC($t0)
    li $t1, 0x20D
    sw $t1, 0x18($t0)
    lui $t7, 0xA430
    li $t1, 0x80              # MI mask: VI
    sw $t1, 0xC($t7)
    mfc0 $t1, $12
    ori $t1, $t1, 0x401       # IP2 and IE
    mtc0 $t1, $12
    lui $a2, 0xA030
    lw $t2, 0x100($a2)
1:  lw $t3, 0x100($a2)        # the handler's count
    beq $t3, $t2, 1b
    nop
    LOG
    b 1b
    move $t2, $t3
9:  lui $k0, 0xA440
    sw $zero, 0x10($k0)
    lui $k0, 0xA030
    lw $k1, 0x100($k0)
    addiu $k1, $k1, 1
    sw $k1, 0x100($k0)
    eret
)";

// AI_LEN counting down through a buffer, each step waited for; the buffer is given again at 0.
const char *const kAudioLength = R"(
    lui $t0, 0xA450
    li $t1, 0x3FFF
    sw $t1, 0x10($t0)         # AI_DACRATE
    li $t1, 0xF
    sw $t1, 0x14($t0)         # AI_BITRATE
    li $t1, 1
    sw $t1, 8($t0)            # AI_CONTROL: DMA on
    lui $t1, 0x0020
    sw $t1, 0($t0)
1:  li $t1, 0x800
    sw $t1, 4($t0)            # AI_LEN: the buffer starts
    lw $t2, 4($t0)
2:  lw $t3, 4($t0)
    beq $t3, $t2, 2b
    nop
    LOG
    bnez $t3, 2b
    move $t2, $t3
    b 1b
    nop
)";

// Cartridge-to-RDRAM DMAs by the PI and PIF-to-RDRAM DMAs by the SI, each waited for through its
// busy bit.
const char *const kDmaBusy = R"(
    lui $t0, 0xA460
    lui $t7, 0xA480
1:  lui $t1, 0x0020
    sw $t1, 0($t0)            # PI_DRAM_ADDR
    lui $t1, 0x1000
    sw $t1, 4($t0)            # PI_CART_ADDR
    li $t1, 0x7FFF
    sw $t1, 0xC($t0)          # PI_WR_LEN
2:  lw $t3, 0x10($t0)         # PI_STATUS
    andi $t3, $t3, 1
    bnez $t3, 2b
    nop
    LOG
    lui $t1, 0x0030
    sw $t1, 0($t7)            # SI_DRAM_ADDR
    lui $t1, 0x1FC0
    ori $t1, $t1, 0x07C0
    sw $t1, 4($t7)            # SI_PIF_ADDR_RD64B
3:  lw $t3, 0x18($t7)         # SI_STATUS
    andi $t3, $t3, 1
    bnez $t3, 3b
    nop
    LOG
    b 1b
    nop
)";

// A wait for a line that also reads SP_SEMAPHORE (a read that sets it): nothing is skipped.
const char *const kSemaphoreRead = R"(
    lui $t0, 0xA440
    li $t1, 0x3FF
    sw $t1, 0xC($t0)
    li $t1, 0x20D
    sw $t1, 0x18($t0)
    lui $t7, 0xA404
    li $s1, 0x100
1:  lw $t2, 0x1C($t7)         # SP_SEMAPHORE
    lw $t3, 0x10($t0)
    bne $t3, $s1, 1b
    nop
    LOG
    sw $zero, 0x1C($t7)
    b 1b
    xori $s1, $s1, 0x80
)";

enum class Skips
{
    Some, // its loops are skipped on every engine
    None, // nothing may be skipped
    Any // a ROM that computes for long: the slower engines may not reach its wait in the frames run
};

struct Case
{
    std::string name;
    std::vector<uint8_t> rom;
    int frames;
    Skips skips;
    bool polls_rdram = false; // its loops read RDRAM alone (no register read to log)
};

std::vector<Case> cases()
{
    std::vector<Case> list;
    const std::pair<const char *, Skips> roms[] = {
        {"CPUADD.N64", Skips::Some},
        {"CPUADDU.N64", Skips::Some},
        {"CPUAND.N64", Skips::Some},
        {"CPUDIV.N64", Skips::Some},
        {"CPULW.N64", Skips::Some},
        {"CPUMULT.N64", Skips::Some},
        {"CPUSLL.N64", Skips::Some},
        {"CPUSW.N64", Skips::Some},
        {"CP1ADD.N64", Skips::Some},
        {"CP1CVT.N64", Skips::Some},
        {"CP1MUL.N64", Skips::Some},
        {"COP0Register.N64", Skips::Some},
        {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", Skips::Some},
        {"FillRectangle16BPP320X240.N64", Skips::Some},
        {"FrameBufferCPU32BPP640X480.N64", Skips::Some},
        {"HelloWorldCPU16BPP320X240.N64", Skips::None}, // it ends in a jump to itself
        {"Mandelbrot32BPP320X240.N64", Skips::Any},
    };
    for (const auto &[name, skips] : roms)
    {
        std::string id = name;
        id = id.substr(0, id.find('.'));
        list.push_back({id, test_rom(name), 24, skips});
    }
    const std::pair<const char *, const char *> programs[] = {
        {"VideoLines", kVideoLines},
        {"InterruptBit", kInterruptBit},
        {"HandlerWrites", kHandlerWrites},
        {"AudioLength", kAudioLength},
        {"DmaBusy", kDmaBusy},
    };
    for (const auto &[name, body] : programs)
    {
        list.push_back({name, program_rom(std::string(kLog) + body), 12, Skips::Some,
                        std::strcmp(name, "HandlerWrites") == 0});
    }
    list.push_back(
        {"SemaphoreRead", program_rom(std::string(kLog) + kSemaphoreRead), 6, Skips::None});
    // A guest whose vectors return straight into a fetch fault (a TLB refill at every return).
    list.push_back({"UnmappedEntryLoop",
                    boot_rom(std::vector<uint32_t>(std::begin(damaged_roms::kUnmappedEntryLoop),
                                                   std::end(damaged_roms::kUnmappedEntryLoop))),
                    6, Skips::None});
    return list;
}

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

const char *const kEngines[] = {"pure_interpreter", "cached_interpreter", "dynamic_recompiler"};

class PollSkip : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(PollSkip, ChangesNothingTheProgramSees)
{
    const Case &c = GetParam();
    ASSERT_FALSE(c.rom.empty()) << "the ROM could not be made";
    for (const char *cpu : kEngines)
    {
        SCOPED_TRACE(c.name + " on " + cpu);
        const Outcome plain = run(c.rom, cpu, false, c.frames);
        const Outcome skipped = run(c.rom, cpu, true, c.frames);
        ASSERT_TRUE(plain.loaded && skipped.loaded);
        EXPECT_EQ(plain.skips, 0u) << "the switch did not turn the skip off";
        if (c.skips == Skips::Some)
        {
            EXPECT_GT(skipped.skips, 0u) << "no loop was skipped";
        }
        else if (c.skips == Skips::None)
        {
            EXPECT_EQ(skipped.skips, 0u) << "a loop was skipped";
        }
        const bool interpreter = std::strcmp(cpu, "dynamic_recompiler") != 0;
        ASSERT_EQ(plain.frames.size(), size_t(c.frames));
        if (c.skips == Skips::Some && !c.polls_rdram)
        {
            EXPECT_FALSE(plain.reads.changes.empty()) << "no register read was logged";
        }
        ASSERT_EQ(skipped.frames.size(), plain.frames.size());
        for (size_t f = 0; f < plain.frames.size(); ++f)
        {
            const Frame &a = plain.frames[f];
            const Frame &b = skipped.frames[f];
            SCOPED_TRACE("frame " + std::to_string(f));
            ASSERT_EQ(b.count, a.count) << "Count";
            ASSERT_EQ(b.pc, a.pc) << "program counter";
            if (interpreter)
            {
                ASSERT_EQ(b.regs, a.regs) << "registers";
            }
            ASSERT_EQ(b.ram, a.ram) << "RDRAM";
            ASSERT_EQ(b.changes, a.changes) << "number of register values read";
            for (size_t k = f == 0 ? 0 : plain.frames[f - 1].changes; k < a.changes; ++k)
            {
                ASSERT_EQ(skipped.reads.changes[k], plain.reads.changes[k])
                    << "read " << k << " of " << hex(plain.reads.changes[k].first);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RomsAndPrograms, PollSkip, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info)
                         { return info.param.name; });
