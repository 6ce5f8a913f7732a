// Physical memory map of the machine: one handler per 64 KiB page of the 32-bit physical
// address space, and the memory block that holds every emulated memory.
#pragma once

#include <cstddef>
#include <cstdint>

enum
{
    KV64P_MEM_NOMEM = 0,
    KV64P_MEM_NOTHING = 1,
    KV64P_MEM_RDRAM = 2,
    KV64P_MEM_RDRAMREG = 3,
    KV64P_MEM_RSPMEM = 4,
    KV64P_MEM_RSPREG = 5,
    KV64P_MEM_RSP = 6,
    KV64P_MEM_DP = 7,
    KV64P_MEM_DPS = 8,
    KV64P_MEM_VI = 9,
    KV64P_MEM_AI = 10,
    KV64P_MEM_PI = 11,
    KV64P_MEM_RI = 12,
    KV64P_MEM_SI = 13,
    KV64P_MEM_FLASHRAMSTAT = 14,
    KV64P_MEM_ROM = 15,
    KV64P_MEM_PIF = 16,
    KV64P_MEM_MI = 17,
    KV64P_MEM_BREAKPOINT = 18,
};

// Sizes and offsets of the compact memory block layout.
#define MB_MAX_SIZE_FULL 0x20000000u
#define MB_MAX_SIZE 0x4C02800u
#define MB_RDRAM_DRAM 0x0u
#define MB_CART_ROM 0x800000u
#define MB_RSP_MEM 0x4800000u
#define MB_DD_ROM 0x4802000u
#define MB_PIF_MEM 0x4C02000u

#define RDRAM_MAX_SIZE 0x800000u
#define CART_ROM_MAX_SIZE 0x4000000u
#define DD_ROM_MAX_SIZE 0x400000u
#define SP_MEM_SIZE 0x2000u
#define PIF_ROM_SIZE 1984u
#define PIF_RAM_SIZE 64u

typedef void (*mem_read32_fn)(void *opaque, uint32_t address, uint32_t *value);
typedef void (*mem_write32_fn)(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

struct mem_handler
{
    void *opaque;
    mem_read32_fn read32;
    mem_write32_fn write32;
};

struct mem_mapping
{
    uint32_t begin;
    uint32_t end;
    int type;
    mem_handler handler;
};

struct memory
{
    mem_handler handlers[0x10000];
    void *base;
};

// Memory block: allocated once at core start-up. Bit 0 of the returned pointer is set for the
// compact layout.
void *init_mem_base(void);
void release_mem_base(void *mem_base);
// Clears `size` bytes at p. Whole pages that lie inside the mapped block are handed back to the
// system instead (they read as zeros and are committed again only when touched); anything else
// is cleared in place.
void clear_mem_range(void *p, size_t size);
// Clears a table of `size` bytes at p (not of the memory block): its whole pages are handed back to
// the system (they read as zeros and cost nothing until touched again), the edges cleared.
void clear_table(void *p, size_t size);
// Fills `size` bytes at p with `byte`, the whole pages inside first made present in one request
// to the system (a first touch of a large zeroed table page by page costs a fault a page).
void fill_mem_range(void *p, int byte, size_t size);

// Host pointer to the 32-bit word of a physical address inside the block, or null when the
// block has no storage for that address.
uint32_t *mem_base_u32(void *mem_base, uint32_t address);
// The same for an instruction fetch: only the memories that code can run from (RDRAM, the RSP
// memories, the cartridge and 64DD ROMs, PIF memory) answer, in both layouts; elsewhere null, so
// that a jump into an address where no memory answers ends instead of running through empty
// host memory.
uint32_t *mem_base_code_u32(void *mem_base, uint32_t address);

void init_memory(memory *mem, const mem_mapping *mappings, size_t count, void *base);
void apply_mem_mapping(memory *mem, const mem_mapping *mapping);

// The handler for a physical address (page (address >> 16) AND 0x1FFF as the processor uses it).
static inline const mem_handler *mem_get_handler(const memory *mem, uint32_t address)
{
    return &mem->handlers[(address >> 16) & 0x1FFF];
}

static inline void mem_read32(const memory *mem, uint32_t address, uint32_t *value)
{
    const mem_handler *h = mem_get_handler(mem, address);
    h->read32(h->opaque, address & 0x1FFFFFFC, value);
}

// The PI's external bus: the 64DD, the cartridge domains and the ROM, up to the PIF.
#define MEM_PI_BUS_BEGIN 0x05000000u
#define MEM_PI_BUS_END 0x1FC00000u

// The word a load of a byte or a halfword at physical address `address` picks its lanes from.
// Elsewhere that is the word holding the address; the PI bus answers such a load with the high
// half of the bus word at the address rounded to the nearer word (up from a halfword offset of 2),
// repeated in both halves: halfwords at 0, 2, 4, 6 of a ROM that starts 80371240 0000000F
// 80001000 read 8037 0000 0000 8000, its bytes at 0 to 3 read 80 37 00 00.
static inline void mem_read_narrow(const memory *mem, uint32_t address, uint32_t *value)
{
    const uint32_t phys = address & 0x1FFFFFFF;
    if (phys >= MEM_PI_BUS_BEGIN && phys < MEM_PI_BUS_END)
    {
        uint32_t word = 0;
        mem_read32(mem, (phys + 2) & ~3u, &word);
        *value = (word & 0xFFFF0000u) | (word >> 16);
        return;
    }
    mem_read32(mem, address, value);
}

static inline void mem_write32(const memory *mem, uint32_t address, uint32_t value, uint32_t mask)
{
    const mem_handler *h = mem_get_handler(mem, address);
    h->write32(h->opaque, address & 0x1FFFFFFC, value, mask);
}

// Open bus: reads answer the low 16 address bits in both halves, writes are ignored.
void read_open_bus(void *opaque, uint32_t address, uint32_t *value);
void write_open_bus(void *opaque, uint32_t address, uint32_t value, uint32_t mask);

static inline void masked_write(uint32_t *dst, uint32_t value, uint32_t mask)
{
    *dst = (*dst & ~mask) | (value & mask);
}
