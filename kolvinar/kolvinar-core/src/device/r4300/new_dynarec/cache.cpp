/* Reset and teardown of the translation cache's bookkeeping: the page tables translated code
   reads, the hash table, the interpreter-call record and the x87 rounding words. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <string.h>

#include "device/memory/memory.h"
#include "main/rom.h"

extern int using_tlb;

namespace
{

const intptr_t TRAP_BIT = (intptr_t)1 << 62;

} // namespace

void tlb_speed_hacks(void)
{
    if (memcmp(ROM_HEADER.Name, "GOLDENEYE", 9) != 0)
    {
        return;
    }
    uint32_t offset;
    switch (((const uint8_t *)&ROM_HEADER.Country_code)[0])
    {
        case 'J':
            offset = 0x34B70;
            break;
        case 'P':
            offset = 0x329F0;
            break;
        case 'E':
            offset = 0x34B30;
            break;
        default:
            return;
    }
    const uintptr_t rom = (uintptr_t)mem_base_u32(g_dr->mem->base, 0x10000000u);
    /* Guest 0x7F000000 on reads the ROM image from the offset; writes there trap. */
    const intptr_t entry = (intptr_t)((rom + offset - 0x7F000000u) >> 2) | TRAP_BIT;
    for (uint32_t p = 0x7F000; p < 0x80000; ++p)
    {
        map_slot(p) = entry;
    }
}

bool memory_map_whole = false;

void fill_memory_map(void)
{
    intptr_t *map = dr_hot()->memory_map;
    fill_mem_range(map, 0xFF, 0x80000u * sizeof(*map));
    fill_mem_range(map + 0x80800u, 0xFF, (0x100000u - 0x80800u) * sizeof(*map));
    memory_map_whole = true;
}

void dynarec_reset_state(uint8_t *cache_rw, uint8_t *cache_rx)
{
    struct new_dynarec_hot_state *hot = dr_hot();
    hot->fake_pc.f.r.rs = &hot->rs;
    hot->fake_pc.f.r.rt = &hot->rt;
    hot->fake_pc.f.r.rd = &hot->rd;
    hot->pc = &hot->fake_pc;

    base_addr = cache_rw;
    base_addr_rx = cache_rx;
    out = cache_rw;

    char *invalid_code = g_dr->cached_interp.invalid_code;
    memset(invalid_code + 0x80000, 1, 0x800);

    clear_table(hash_table, sizeof(hash_table));
    copy_size = 0;
    memset(hot->mini_ht, 0xFF, sizeof(hot->mini_ht));
    expirep = 16384;
    hot->pending_exception = 0;
    stop_after_jal = 1;
    using_tlb = 0;
    memset(hot->restore_candidate, 0, sizeof(hot->restore_candidate));
    hot->invc_ptr = invalid_code;

    const intptr_t direct = (intptr_t)((uintptr_t)rdram_words() - 0x80000000u) >> 2;
    memory_map_whole = false;
    for (uint32_t p = 0x80000u; p < 0x80800u; ++p)
    {
        hot->memory_map[p] = direct;
    }
    tlb_speed_hacks();
    hot->ram_offset = (intptr_t)((uintptr_t)rdram_words() - 0x80000000u);

    /* x87 control words for FCR31's four rounding modes, at 53-bit precision: D-format results
       are rounded once, as the FPU rounds them (64-bit precision rounded them twice); S results
       are the same at either precision. */
    hot->rounding_modes[0] = 0x23F;
    hot->rounding_modes[1] = 0xE3F;
    hot->rounding_modes[2] = 0xA3F;
    hot->rounding_modes[3] = 0x63F;
}

void dynarec_release_lists(void)
{
    for (auto &head : jump_in)
    {
        ll_clear(&head);
    }
    for (auto &head : jump_out)
    {
        ll_clear(&head);
    }
    for (auto &head : jump_dirty)
    {
        ll_clear(&head);
    }
}
