/*
 * Turns assembly source into words with the GNU cross tools and runs them on an emulated processor
 * with a small memory map around it. The handlers get their TestMachine through the opaque pointer
 * and work on its one memory block. A run goes through load, power_on, run_prepared and capture;
 * it ends when the program stores to the exit window or when the guard event fires, both of which
 * set the core's stop flag. The debug callback is shared by all machines and points at one of them
 * at a time.
 */
#include "r4300_harness.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

#include "api/callbacks.h"

namespace r4300test
{

// With noreorder the delay slots stay as written, and noat lets programs use $at themselves, as
// the exception handler in programs.h does. EXIT overwrites $k1.
static const char *const prelude = R"(
    .set noreorder
    .set noat
    .set mips3
    .macro EXIT
    lui $k1, 0xBFF0
    sw $zero, 0($k1)
    .endm
    .text
    .globl _start
_start:
)";

static std::string tool(const char *name)
{
    return std::string("mips64-linux-gnuabi64-") + name;
}

bool have_assembler()
{
    return std::system((tool("as") + " --version > /dev/null 2>&1").c_str()) == 0 &&
           std::system((tool("ld") + " --version > /dev/null 2>&1").c_str()) == 0;
}

// Returns an empty vector on failure. The log is filled only when a tool fails, not when the
// temporary directory cannot be made.
std::vector<uint32_t> assemble(const std::string &source, uint32_t org, std::string *log)
{
    char dir[] = "/tmp/r4300asmXXXXXX";
    if (mkdtemp(dir) == nullptr)
    {
        return {};
    }
    const std::string d = dir;
    {
        // The inner scope closes the file, so its text is on disk before the assembler opens it.
        std::ofstream s(d + "/p.s");
        s << prelude << source << "\n";
    }
    char org_text[16];
    std::snprintf(org_text, sizeof(org_text), "0x%08X", org);
    // The && chain stops at the first tool that fails, and all three write to one log. -Ttext
    // links at org, so labels resolve to the addresses the program runs at.
    const std::string cmd =
        tool("as") + " -EB -march=vr4300 -mabi=32 -o " + d + "/p.o " + d + "/p.s > " + d +
        "/log 2>&1 && " + tool("ld") + " -EB -m elf32btsmip -Ttext=" + org_text + " -e _start -o " +
        d + "/p.elf " + d + "/p.o >> " + d + "/log 2>&1 && " + tool("objcopy") +
        " -O binary -j .text " + d + "/p.elf " + d + "/p.bin >> " + d + "/log 2>&1";
    const int rc = std::system(cmd.c_str());
    std::vector<uint32_t> words;
    if (rc == 0)
    {
        std::ifstream b(d + "/p.bin", std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(b)),
                                         std::istreambuf_iterator<char>());
        // Pads with zero bytes to whole words, 5 bytes becoming 8, so that the loop below never
        // reads past the end.
        bytes.resize((bytes.size() + 3) & ~size_t(3));
        for (size_t i = 0; i < bytes.size(); i += 4)
        {
            // The image is big-endian: bytes 3C 08 80 00 become 0x3C088000 whatever the host's
            // order.
            words.push_back((uint32_t(bytes[i]) << 24) | (uint32_t(bytes[i + 1]) << 16) |
                            (uint32_t(bytes[i + 2]) << 8) | bytes[i + 3]);
        }
    }
    else if (log != nullptr)
    {
        std::ifstream l(d + "/log");
        std::stringstream ss;
        ss << l.rdbuf();
        *log = ss.str();
    }
    std::system(("rm -rf " + d).c_str());
    return words;
}

static uint32_t *word_at(uint8_t *block, uint32_t phys)
{
    return reinterpret_cast<uint32_t *>(block + phys);
}

static void ram_read(void *opaque, uint32_t address, uint32_t *value)
{
    auto *m = static_cast<TestMachine *>(opaque);
    *value = (address < RDRAM_MAX_SIZE) ? *word_at(m->block, address) : 0;
}

static void ram_write(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    auto *m = static_cast<TestMachine *>(opaque);
    if (address < RDRAM_MAX_SIZE)
    {
        masked_write(word_at(m->block, address), value, mask);
    }
}

// The mask keeps a word-aligned offset within 8 KiB, so the window repeats: 0x04000040 and
// 0x04002040 both reach offset 0x40.
static void sp_read(void *opaque, uint32_t address, uint32_t *value)
{
    auto *m = static_cast<TestMachine *>(opaque);
    *value = *word_at(m->block, MB_RSP_MEM + (address & 0x1FFC));
}

static void sp_write(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    auto *m = static_cast<TestMachine *>(opaque);
    masked_write(word_at(m->block, MB_RSP_MEM + (address & 0x1FFC)), value, mask);
}

static void exit_write(void *opaque, uint32_t, uint32_t, uint32_t)
{
    auto *m = static_cast<TestMachine *>(opaque);
    *r4300_stop(m->r4300) = 1;
}

// The stored value is the destination of a 64-byte copy. With a power-of-two RDRAM size the mask
// aligns it down to 64 bytes, 0x80001234 giving 0x1200, so the copy ends inside RDRAM.
static void dma_write(void *opaque, uint32_t, uint32_t value, uint32_t)
{
    auto *m = static_cast<TestMachine *>(opaque);
    const uint32_t dst = value & (RDRAM_MAX_SIZE - 64) & ~3u;
    std::memcpy(word_at(m->block, dst), word_at(m->block, DMA_SOURCE_PHYS), 64);
    // The memcpy goes around the engines, so code they hold for these bytes must be dropped, under
    // both the cached and the uncached address.
    invalidate_r4300_cached_code(m->r4300, 0x80000000u | dst, 64);
    invalidate_r4300_cached_code(m->r4300, 0xA0000000u | dst, 64);
}

static void rom_read(void *opaque, uint32_t address, uint32_t *value)
{
    auto *m = static_cast<TestMachine *>(opaque);
    // Unsigned, so an address below ROM_PHYS wraps to a large offset and also reads 0.
    const uint32_t offset = address - ROM_PHYS;
    *value = (offset < ROM_TEST_BYTES) ? *mem_base_u32(m->mem->base, address & ~3u) : 0;
}

// Ends a program that never reaches EXIT; callers tell the two endings apart by guard_hit.
static void guard_event(void *opaque)
{
    auto *m = static_cast<TestMachine *>(opaque);
    m->guard_hit = true;
    remove_interrupt_event(&m->r4300->cp0);
    *r4300_stop(m->r4300) = 1;
}

static void log_sink(void *context, int level, const char *message)
{
    if (level == KV64MSG_ERROR)
    {
        static_cast<TestMachine *>(context)->errors.push_back(message);
    }
}

namespace
{

alignas(4096) r4300_core static_record;
bool static_record_taken = false;

// Sizes are rounded up to whole 4096-byte pages, 4097 giving 8192; the destructor unmaps with the
// same constants.
constexpr size_t BLOCK_BYTES = (MB_MAX_SIZE + 4095) & ~size_t(4095);
constexpr size_t RECORD_BYTES = (sizeof(r4300_core) + 4095) & ~size_t(4095);

// Fresh zeroed pages, touched only where a program reaches them (as the core maps its own memory
// block). Through the allocator each machine would clear and poison tens of megabytes: a test
// that powers on hundreds of machines spent most of its time there.
void *map_zeroed(size_t bytes)
{
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
    {
        std::fprintf(stderr, "no memory for a test machine\n");
        std::abort();
    }
    return p;
}

} // namespace

TestMachine::TestMachine(bool use_static_cpu) : static_cpu(use_static_cpu)
{
    if (static_cpu)
    {
        // The last machine's record is left as it was; a fresh one starts from zero.
        if (static_record_taken)
        {
            std::fprintf(stderr, "one machine with the static processor record at a time\n");
            std::abort();
        }
        static_record_taken = true;
        // Bytes from extra_memory onwards are not cleared.
        std::memset(static_cast<void *>(&static_record), 0, offsetof(r4300_core, extra_memory));
        r4300 = &static_record;
    }
    else
    {
        r4300_allocation = map_zeroed(RECORD_BYTES);
        r4300 = static_cast<r4300_core *>(r4300_allocation);
    }
    mem = static_cast<memory *>(std::calloc(1, sizeof(memory)));
    block = static_cast<uint8_t *>(map_zeroed(BLOCK_BYTES));

    // Open bus goes in first as the default; the windows below then replace their own entries. One
    // entry covers 64 KiB, so 0x04000040 is served by entry 0x0400.
    for (auto &h : mem->handlers)
    {
        h = mem_handler{this, read_open_bus, write_open_bus};
    }
    for (uint32_t p = 0; p < (RDRAM_MAX_SIZE >> 16); ++p)
    {
        mem->handlers[p] = mem_handler{this, ram_read, ram_write};
    }
    mem->handlers[0x0400] = mem_handler{this, sp_read, sp_write};
    mem->handlers[EXIT_PHYS >> 16] = mem_handler{this, read_open_bus, exit_write};
    mem->handlers[DMA_PHYS >> 16] = mem_handler{this, read_open_bus, dma_write};
    mem->handlers[ROM_PHYS >> 16] = mem_handler{this, rom_read, write_open_bus};
    // The block is page aligned, which leaves its lowest bit free for a tag. mem->base is
    // therefore not a plain pointer, and accesses go through mem_base_u32.
    mem->base = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(block) | 1);
    mi.r4300 = r4300;
    SetDebugCallback(log_sink, this);
}

TestMachine::~TestMachine()
{
    // Detached first, because the sink holds a pointer to this machine.
    SetDebugCallback(nullptr, nullptr);
    munmap(block, BLOCK_BYTES);
    std::free(mem);
    if (static_cpu)
    {
        static_record_taken = false;
    }
    else
    {
        munmap(r4300_allocation, RECORD_BYTES);
    }
}

// Words go straight into memory, past the handlers and without invalidating any cached code.
void TestMachine::load(uint32_t phys, const std::vector<uint32_t> &words)
{
    for (size_t i = 0; i < words.size(); ++i)
    {
        write_word(phys + uint32_t(4 * i), words[i]);
    }
}

uint32_t TestMachine::read_word(uint32_t phys) const
{
    return *mem_base_u32(mem->base, phys);
}

void TestMachine::write_word(uint32_t phys, uint32_t value)
{
    *mem_base_u32(mem->base, phys) = value;
}

void TestMachine::power_on(unsigned emumode, unsigned count_per_op)
{
    interrupt_handler handlers[CP0_INTERRUPT_HANDLERS_COUNT] = {};
    handlers[0] = {this, guard_event};
    handlers[1] = {r4300, compare_int_handler};
    handlers[2] = {r4300, check_int_handler};
    handlers[5] = {&r4300->cp0, special_int_handler};

    // Another machine may have been built or destroyed since the constructor ran, so the callback
    // is claimed again for this one.
    SetDebugCallback(log_sink, this);
    // The core's RDRAM record and the handlers share the same block, so both see the same
    // contents.
    rdram_record.dram = reinterpret_cast<uint32_t *>(block);
    rdram_record.dram_size = RDRAM_MAX_SIZE;
    rdram_record.r4300 = r4300;
    rdram_record.mem = mem;
    init_r4300(r4300, mem, &mi, &rdram_record, handlers, emumode, count_per_op, 0, 0);
    poweron_r4300(r4300);

    // Boot stub: jump to the program at 0x80001000.
    write_word(0x04000040, 0x3C088000); // lui t0, 0x8000
    // This address matches the .org 0x1000 in program(); the two must change together.
    write_word(0x04000044, 0x35081000); // ori t0, t0, 0x1000
    write_word(0x04000048, 0x01000008); // jr t0
    write_word(0x0400004C, 0x00000000); // nop
}

// Needs power_on first. It is separate from run so that a test can write memory in between, as the
// cartridge load test does with its header.
void TestMachine::run_prepared(unsigned emumode, uint32_t guard_delay)
{
    r4300->emumode = emumode;
    guard_hit = false;
    // Any queued VI_INT is dropped so that only the guard, handler 0, uses that event. The delay
    // is in Count units: 20000000 at 2 per instruction allows about ten million instructions.
    remove_event(&r4300->cp0.q, VI_INT);
    add_interrupt_event(&r4300->cp0, VI_INT, guard_delay);
    run_r4300(r4300);
}

void TestMachine::run(unsigned emumode, unsigned count_per_op, uint32_t guard_delay)
{
    power_on(emumode, count_per_op);
    run_prepared(emumode, guard_delay);
}

// Everything is copied, so the result outlives the machine.
ArchState capture(const TestMachine &m)
{
    ArchState s{};
    r4300_core *r = m.r4300;
    std::memcpy(s.regs, r4300_regs(r), sizeof(s.regs));
    s.hi = *r4300_mult_hi(r);
    s.lo = *r4300_mult_lo(r);
    std::memcpy(s.cp0, r4300_cp0_regs(&r->cp0), sizeof(s.cp0));
    for (int i = 0; i < 32; ++i)
    {
        s.fpr[i] = r4300_cp1_regs(&r->cp1)[i].dword;
    }
    s.fcr31 = *r4300_cp1_fcr31(&r->cp1);
    // A null pc pointer is reported as 0 instead of being followed.
    s.pc = (r->new_dynarec_hot_state.pc != nullptr) ? *r4300_pc(r) : 0;
    s.llbit = r->llbit;
    // Takes the first 0x8000 words, 128 KiB; stores at or above physical 0x20000 do not show in
    // the state.
    s.ram.assign(reinterpret_cast<const uint32_t *>(m.block),
                 reinterpret_cast<const uint32_t *>(m.block) + 0x8000);
    return s;
}

} // namespace r4300test
