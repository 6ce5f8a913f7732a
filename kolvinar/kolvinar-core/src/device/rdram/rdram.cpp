/*
 * Emulates the RDRAM modules: their data, their register files and the RDRAM interface registers.
 * Data accesses go straight to one word array, while register accesses first pick a module by
 * comparing the address with the device id held in its registers. Broadcast register writes reach
 * the installed modules together and also switch the data reader: a delay write installs the one
 * that can return zeros, a mode write restores the plain one. init_rdram must supply the array and
 * its size before poweron_rdram clears them.
 */
#include "device/rdram/rdram.h"

#include <cstring>

#include "api/callbacks.h"
#include "device/memory/memory.h"
#include "device/r4300/r4300_core.h"

// A module holds 2 MiB, so 0x800000 bytes give 4. The clamp keeps callers' indices inside regs.
static size_t module_count(const rdram *r)
{
    size_t n = r->dram_size >> 21;
    return n > size_t(RDRAM_MAX_MODULES_COUNT) ? size_t(RDRAM_MAX_MODULES_COUNT) : n;
}

// Gathers the id from its scattered places: bits 26-31 become 0-5, bit 23 becomes 6, bits 16-23
// become 7-14 and bit 7 becomes 15. A register value of 0x04000000 is id 1.
static uint16_t module_id(uint32_t d)
{
    return static_cast<uint16_t>(((d >> 26) & 0x3F) | (((d >> 23) & 1) << 6) |
                                 (((d >> 16) & 0xFF) << 7) | (((d >> 7) & 1) << 15));
}

// Register addresses (0x03Fxxxxx) carry the id in bits 10-18, so 0x03F00400 gives 1; data
// addresses use their MiB number, so 0x00200000 gives 2.
static uint32_t id_field(uint32_t address)
{
    return (address >> 20) == 0x3F ? (address >> 10) & 0x1FF : (address >> 20) & 0xF;
}

// Returns the lowest matching index, or -1 for none. After power-on the ids are all 0, so id 0
// picks module 0 until the game assigns others.
static int addressed_module(const rdram *r, uint32_t address)
{
    uint32_t id = id_field(address);
    size_t n = module_count(r);
    for (size_t m = 0; m < n; ++m)
    {
        if (module_id(r->regs[m][RDRAM_DEVICE_ID_REG]) == id)
        {
            return static_cast<int>(m);
        }
    }
    return -1;
}

void init_rdram(rdram *r, uint32_t *dram, size_t dram_size, r4300_core *r4300, memory *mem)
{
    r->dram = dram;
    r->dram_size = dram_size > RDRAM_MAX_SIZE ? RDRAM_MAX_SIZE : dram_size;
    r->r4300 = r4300;
    r->mem = mem;
}

void poweron_rdram(rdram *r)
{
    std::memset(r->regs, 0, sizeof(r->regs));
    clear_mem_range(r->dram, r->dram_size);
    DebugMessage(KV64MSG_INFO, "Initializing %u RDRAM modules for a total of %u MB",
                 static_cast<unsigned>(r->dram_size >> 21),
                 static_cast<unsigned>(r->dram_size >> 20));
    size_t n = module_count(r);
    for (size_t m = 0; m < n; ++m)
    {
        // Only installed modules get these values; the rest keep zeroed registers.
        r->regs[m][RDRAM_CONFIG_REG] = 0xB5190010;
        r->regs[m][RDRAM_DELAY_REG] = 0x230B0223;
        r->regs[m][RDRAM_MODE_REG] = 0xC4C0C0C0;
        r->regs[m][RDRAM_MIN_INTERVAL_REG] = 0x0040C0E0;
        r->regs[m][RDRAM_DEVICE_MANUF_REG] = 0x00000500;
    }
}

void read_rdram_dram(void *opaque, uint32_t address, uint32_t *value)
{
    rdram *r = static_cast<rdram *>(opaque);
    // The mask gives a 16 MiB window; words past the installed size read as 0.
    uint32_t word = (address >> 2) & 0x3FFFFF;
    *value = (size_t(word) << 2) < r->dram_size ? r->dram[word] : 0;
}

void write_rdram_dram(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rdram *r = static_cast<rdram *>(opaque);
    uint32_t word = (address >> 2) & 0x3FFFFF;
    if ((size_t(word) << 2) < r->dram_size)
    {
        masked_write(&r->dram[word], value, mask);
    }
}

void read_rdram_dram_corrupted(void *opaque, uint32_t address, uint32_t *value)
{
    rdram *r = static_cast<rdram *>(opaque);
    read_rdram_dram(opaque, address, value);
    // An address that no module answers to reads as 0, whatever the array holds there.
    int m = addressed_module(r, address);
    if (m < 0)
    {
        *value = 0;
        return;
    }
    // These mode bits are stored inverted. The six cc bits are then collected from bits 6, 14, 22,
    // 7, 15 and 23. A stored 0x40C0C0C0 becomes 0x80000000: bit 31 is set and cc is 0, so the read
    // gives 0. The power-on value becomes 0x04000000 and lets the data through.
    uint32_t mode = r->regs[m][RDRAM_MODE_REG] ^ 0xC0C0C0C0;
    uint32_t cc = ((mode >> 6) & 1) | (((mode >> 14) & 1) << 1) | (((mode >> 22) & 1) << 2) |
                  (((mode >> 7) & 1) << 3) | (((mode >> 15) & 1) << 4) | (((mode >> 23) & 1) << 5);
    if ((mode & 0x80000000u) && cc == 0)
    {
        *value = 0;
    }
}

static uint32_t rdram_reg(uint32_t address)
{
    return (address >> 2) & 0xFF;
}

void read_rdram_regs(void *opaque, uint32_t address, uint32_t *value)
{
    rdram *r = static_cast<rdram *>(opaque);
    uint32_t reg = rdram_reg(address);
    // Bit 19 marks a broadcast and lies just above the id bits. A read needs a single module to
    // answer.
    if (address & 0x80000)
    {
        DebugMessage(KV64MSG_WARNING, "Reading from broadcast address is unsupported %08x",
                     address);
        *value = 0;
        return;
    }
    int m = addressed_module(r, address);
    if (m < 0 || reg >= RDRAM_REGS_COUNT)
    {
        *value = 0;
        return;
    }
    *value = r->regs[m][reg];
    // Undoes the stored inversion: the power-on 0xC4C0C0C0 reads as 0x04000000.
    if (reg == RDRAM_MODE_REG)
    {
        *value ^= 0xC0C0C0C0;
    }
}

// Only the reader changes; writes use the same handler in both mappings. A size of 0 must return
// early, as size - 1 would wrap.
static void map_dram(rdram *r, mem_read32_fn reader)
{
    if (r->mem == nullptr || r->dram_size == 0)
    {
        return;
    }
    mem_mapping m = {
        0, static_cast<uint32_t>(r->dram_size - 1), KV64P_MEM_RDRAM, {r, reader, write_rdram_dram}};
    apply_mem_mapping(r->mem, &m);
}

void write_rdram_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    rdram *r = static_cast<rdram *>(opaque);
    uint32_t reg = rdram_reg(address);
    if (reg >= RDRAM_REGS_COUNT)
    {
        return;
    }
    if (address & 0x80000)
    {
        if (reg == RDRAM_DELAY_REG)
        {
            map_dram(r, read_rdram_dram_corrupted);
        }
        else if (reg == RDRAM_MODE_REG)
        {
            map_dram(r, read_rdram_dram);
            // General register 20 is taken as the size the boot code found. A mismatch is only
            // logged.
            uint32_t ipl3_size = static_cast<uint32_t>(r4300_regs(r->r4300)[20]) & 0x0FFFFFFF;
            if (ipl3_size != r->dram_size)
            {
                DebugMessage(KV64MSG_ERROR, "IPL3 detected %u MB of RDRAM != %u MB",
                             ipl3_size >> 20, static_cast<unsigned>(r->dram_size >> 20));
            }
        }
        size_t n = module_count(r);
        for (size_t m = 0; m < n; ++m)
        {
            masked_write(&r->regs[m][reg], value, mask);
        }
        return;
    }
    int m = addressed_module(r, address);
    if (m >= 0)
    {
        // Writing the device id register changes which addresses this module answers to from then
        // on.
        masked_write(&r->regs[m][reg], value, mask);
    }
}

void init_ri(ri_controller *ri, rdram *r)
{
    ri->rdram = r;
}

void poweron_ri(ri_controller *ri)
{
    std::memset(ri->regs, 0, sizeof(ri->regs));
}

void read_ri_regs(void *opaque, uint32_t address, uint32_t *value)
{
    ri_controller *ri = static_cast<ri_controller *>(opaque);
    // Offsets past the last register read as 0, and writes to them are dropped.
    uint32_t reg = (address & 0xFFFF) >> 2;
    *value = reg < RI_REGS_COUNT ? ri->regs[reg] : 0;
}

void write_ri_regs(void *opaque, uint32_t address, uint32_t value, uint32_t mask)
{
    ri_controller *ri = static_cast<ri_controller *>(opaque);
    uint32_t reg = (address & 0xFFFF) >> 2;
    if (reg < RI_REGS_COUNT)
    {
        masked_write(&ri->regs[reg], value, mask);
    }
}
