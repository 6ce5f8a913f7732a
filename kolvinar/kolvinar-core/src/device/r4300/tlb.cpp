/*
 * Turns the 32 TLB entries into two flat page tables, LUT_r for loads and fetches and LUT_w for
 * stores, so that a translation is one array read. TLBWrite takes an entry out of the tables,
 * refills it from the CP0 registers and enters it again, while tlb_read and tlb_probe work on the
 * entries themselves. Around a replacement, decoded pages are hashed and marked invalid, then made
 * valid again if the new mapping shows the same bytes. Entries, tables and covered range have to
 * change together.
 */
#include "device/r4300/tlb.h"

#include <string.h>

#include <xxhash.h>

#include "device/r4300/r4300_core.h"
#include "device/r4300/r4300_machine.h"

int IgnoreTLBExceptions = 0;

void tlb_entries_changed(struct tlb *tlb)
{
    // The inverted start values leave low above high if no half covers anything. Zeroed entries
    // still cover address 0, since 0 <= 0.
    uint32_t low = 0xFFFFFFFFu;
    uint32_t high = 0;
    for (int i = 0; i < TLB_ENTRIES_COUNT; ++i)
    {
        const struct tlb_entry *e = &tlb->entries[i];
        const uint32_t halves[2][2] = {{e->start_even, e->end_even}, {e->start_odd, e->end_odd}};
        for (int h = 0; h < 2; ++h)
        {
            if (halves[h][0] <= halves[h][1]) /* a half that ends before it starts covers nothing */
            {
                low = halves[h][0] < low ? halves[h][0] : low;
                high = halves[h][1] > high ? halves[h][1] : high;
            }
        }
    }
    tlb->covered_low = low;
    tlb->covered_high = high;
}

void poweron_tlb(struct tlb *tlb)
{
    memset(tlb->entries, 0, sizeof(tlb->entries));
    tlb_entries_changed(tlb);
    /* Tables that never held anything but zeros (the first power-on) are left alone: clearing
       them would commit their 8 MiB for nothing. */
    if (tlb->lut_written)
    {
        memset(tlb->LUT_r, 0, sizeof(tlb->LUT_r));
        memset(tlb->LUT_w, 0, sizeof(tlb->LUT_w));
        tlb->lut_written = 0;
    }
}

/* Page walks run over page numbers in 64 bits so that a range ending at 0xFFFFFFFF terminates. */

static void unmap_half(struct tlb *tlb, uint32_t start, uint32_t end, int valid, int dirty)
{
    // The entry must still be as it was when mapped: its flags tell which tables hold its pages.
    // end is the last byte of the half (0x...FFF), so a < end still reaches the last page.
    if (!valid || start >= end)
    {
        return;
    }
    for (uint64_t a = start; a < end; a += 0x1000)
    {
        tlb->LUT_r[a >> 12] = 0;
        if (dirty)
        {
            tlb->LUT_w[a >> 12] = 0;
        }
    }
}

static void map_half(struct tlb *tlb, uint32_t start, uint32_t end, uint32_t phys, int valid,
                     int dirty)
{
    if (!valid || start >= end)
    {
        return;
    }
    // A range wholly inside 0x80000000-0xBFFFFFFF (KSEG0 and KSEG1) is not translated through the
    // TLB, so it gets no table entries.
    if (!(start < 0x80000000u || end > 0xBFFFFFFFu))
    {
        return;
    }
    if (phys > 0x1FFFFFFFu)
    {
        return;
    }
    tlb->lut_written = 1;
    for (uint64_t a = start; a < end; a += 0x1000)
    {
        // Bit 31 keeps the value non-zero even for physical page 0, as 0 means unmapped. With
        // start 0x00400000 and phys 0x00200000, the second page gets 0x80201FFF; lookups replace
        // the low 12 bits with the page offset.
        const uint32_t value = 0x80000000u | (uint32_t)(phys + (a - start) + 0xFFF);
        tlb->LUT_r[a >> 12] = value;
        if (dirty)
        {
            tlb->LUT_w[a >> 12] = value;
        }
    }
}

void tlb_unmap(struct tlb *tlb, unsigned int index)
{
    const struct tlb_entry *e = &tlb->entries[index % TLB_ENTRIES_COUNT];
    unmap_half(tlb, e->start_even, e->end_even, e->v_even, e->d_even);
    unmap_half(tlb, e->start_odd, e->end_odd, e->v_odd, e->d_odd);
}

void tlb_map(struct tlb *tlb, unsigned int index)
{
    const struct tlb_entry *e = &tlb->entries[index % TLB_ENTRIES_COUNT];
    map_half(tlb, e->start_even, e->end_even, e->phys_even, e->v_even, e->d_even);
    map_half(tlb, e->start_odd, e->end_odd, e->phys_odd, e->v_odd, e->d_odd);
}

uint32_t virtual_to_physical_address(struct r4300_core *r4300, uint32_t address, int w)
{
    const struct tlb *tlb = &r4300->cp0.tlb;
    const uint32_t page = address >> 12;
    // Pages without the dirty bit are absent from LUT_w, so a store to one misses although a load
    // from it succeeds.
    const uint32_t e = (w == 1) ? tlb->LUT_w[page] : tlb->LUT_r[page];
    if (e != 0)
    {
        return (e & 0xFFFFF000u) | (address & 0xFFFu);
    }

    int raise;
    // 0 raises on every miss, 1 spares only the dynarec while using_tlb is still 0, and other
    // values never raise. The result is 0 either way, so callers must take 0 as no translation.
    switch (IgnoreTLBExceptions)
    {
        case 0:
            raise = 1;
            break;
        case 1:
            raise = !(r4300->emumode == EMUMODE_DYNAREC && using_tlb == 0);
            break;
        default:
            raise = 0;
            break;
    }
    if (raise)
    {
        TLB_refill_exception(r4300, address, w);
    }
    return 0;
}

/* Hash of an RDRAM page holding decoded code; 0 when the page lies outside RDRAM. */
static uint64_t hash_rdram_page(struct r4300_core *r4300, uint32_t lut_value)
{
    // Keeps the page's offset within 8 MiB: 0x80201FFF gives 0x201000.
    const uint32_t offset = lut_value & 0x7FF000u;
    if (r4300->rdram == NULL || r4300->rdram->dram == NULL ||
        (size_t)offset + 0x1000 > r4300->rdram->dram_size)
    {
        return 0;
    }
    return XXH3_64bits((const unsigned char *)r4300->rdram->dram + offset, 0x1000);
}

// Runs before the mapping changes, because it reads the old one from LUT_r. Each page with valid
// code gets the hash of the RDRAM behind it and is marked invalid; a hash of 0 means that the
// record must not be reused.
static void save_half_hashes(struct r4300_core *r4300, uint32_t start, uint32_t end, int valid)
{
    struct cached_interp *ci = &r4300->cached_interp;
    const struct tlb *tlb = &r4300->cp0.tlb;
    if (!valid)
    {
        return;
    }
    for (uint64_t p = start >> 12; p <= (uint64_t)(end >> 12); ++p)
    {
        struct precomp_block *b = ci->blocks[p];
        if (!ci->invalid_code[p])
        {
            const uint32_t phys = tlb->LUT_r[p];
            const uint32_t pp = (phys >> 12) & 0xFFFFF;
            // LUT values carry bit 31, so pp is the page's KSEG0 alias and pp + 0x20000 its KSEG1
            // alias (0x80201 and 0xA0201). If either is marked invalid, the decoded code may no
            // longer match memory and gets no hash.
            if (ci->invalid_code[pp] || ci->invalid_code[(pp + 0x20000) & 0xFFFFF])
            {
                if (b != NULL)
                {
                    b->xxhash = 0;
                }
            }
            else if (b != NULL)
            {
                b->xxhash = hash_rdram_page(r4300, phys);
            }
            ci->invalid_code[p] = 1;
        }
        else if (b != NULL)
        {
            // The page was already invalid before this replacement, so an older hash is dropped.
            // Writes of an invalid entry in between do not get here and keep the hash.
            b->xxhash = 0;
        }
    }
}

// Counterpart of save_half_hashes, run once LUT_r holds the new mapping. Decoded code is used
// again only if the page now mapped has the same bytes as the one hashed.
static void revalidate_half(struct r4300_core *r4300, uint32_t start, uint32_t end, int valid)
{
    struct cached_interp *ci = &r4300->cached_interp;
    const struct tlb *tlb = &r4300->cp0.tlb;
    if (!valid)
    {
        return;
    }
    for (uint64_t p = start >> 12; p <= (uint64_t)(end >> 12); ++p)
    {
        struct precomp_block *b = ci->blocks[p];
        if (b != NULL && b->xxhash != 0 && tlb->LUT_r[p] != 0 &&
            b->xxhash == hash_rdram_page(r4300, tlb->LUT_r[p]))
        {
            ci->invalid_code[p] = 0;
        }
    }
}

void TLBWrite(struct r4300_core *r4300, unsigned int index)
{
    /* Only 32 entries exist: an index brought in by a state cannot reach past them. */
    index &= 0x1F;
    struct tlb *tlb = &r4300->cp0.tlb;
    struct tlb_entry *e = &tlb->entries[index];
    const uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;
    const uint32_t pc = *r4300_pc(r4300);

    // An entry whose valid half holds the running code is left entirely unchanged, registers and
    // tables included.
    if ((e->v_even && pc >= e->start_even && pc < e->end_even) ||
        (e->v_odd && pc >= e->start_odd && pc < e->end_odd))
    {
        return;
    }

    if (r4300->emumode != EMUMODE_PURE_INTERPRETER)
    {
        save_half_hashes(r4300, e->start_even, e->end_even, e->v_even);
        save_half_hashes(r4300, e->start_odd, e->end_odd, e->v_odd);
    }

    // Needs the old ranges and flags; once the fields below are overwritten, the old pages could
    // not be found and would stay mapped.
    tlb_unmap(tlb, index);

    const uint32_t lo0 = regs[CP0_ENTRYLO0_REG];
    const uint32_t lo1 = regs[CP0_ENTRYLO1_REG];
    const uint32_t hi = regs[CP0_ENTRYHI_REG];

    // The entry is global only if both EntryLo registers have bit 0 set. A lo0 of 0x801F gives pfn
    // 0x200, c 3, d 1, v 1, and thus phys_even 0x200000.
    e->g = (uint8_t)(lo0 & lo1 & 1);
    e->pfn_even = (lo0 >> 6) & 0xFFFFFF;
    e->pfn_odd = (lo1 >> 6) & 0xFFFFFF;
    e->c_even = (lo0 >> 3) & 7;
    e->c_odd = (lo1 >> 3) & 7;
    e->d_even = (lo0 >> 2) & 1;
    e->d_odd = (lo1 >> 2) & 1;
    e->v_even = (lo0 >> 1) & 1;
    e->v_odd = (lo1 >> 1) & 1;
    e->asid = (uint8_t)(hi & 0xFF);
    e->vpn2 = (hi >> 13) & 0x7FFFF;
    e->r = 0;
    e->mask = (int16_t)((regs[CP0_PAGEMASK_REG] >> 13) & 0xFFF);

    // The mask widens both halves. PageMask 0x6000 gives mask 3, so vpn2 0x200 covers
    // 0x400000-0x403FFF with the even half and 0x404000-0x407FFF with the odd one.
    e->start_even = e->vpn2 << 13;
    e->end_even = e->start_even + ((uint32_t)e->mask << 12) + 0xFFF;
    e->phys_even = e->pfn_even << 12;
    e->start_odd = e->end_even + 1;
    e->end_odd = e->start_odd + ((uint32_t)e->mask << 12) + 0xFFF;
    e->phys_odd = e->pfn_odd << 12;
    tlb_entries_changed(tlb);

    tlb_map(tlb, index);

    if (r4300->emumode != EMUMODE_PURE_INTERPRETER)
    {
        revalidate_half(r4300, e->start_even, e->end_even, e->v_even);
        revalidate_half(r4300, e->start_odd, e->end_odd, e->v_odd);
    }
}

void tlb_read(struct r4300_core *r4300)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;
    const struct tlb_entry *e = &r4300->cp0.tlb.entries[regs[CP0_INDEX_REG] & 0x1F];

    // Reverses the packing done by TLBWrite. The single g goes into both EntryLo values, so a
    // global bit that was set in only one of them reads back as 0 in both.
    regs[CP0_PAGEMASK_REG] = (uint32_t)(uint16_t)e->mask << 13;
    regs[CP0_ENTRYHI_REG] = (e->vpn2 << 13) | e->asid;
    regs[CP0_ENTRYLO0_REG] =
        (e->pfn_even << 6) | (e->c_even << 3) | (e->d_even << 2) | (e->v_even << 1) | e->g;
    regs[CP0_ENTRYLO1_REG] =
        (e->pfn_odd << 6) | (e->c_odd << 3) | (e->d_odd << 2) | (e->v_odd << 1) | e->g;
}

void tlb_probe(struct r4300_core *r4300)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;
    const uint32_t hi = regs[CP0_ENTRYHI_REG];

    // Bit 31 reports a miss and stays set unless a match overwrites the whole register. The lowest
    // matching index wins, and the valid bits play no part.
    regs[CP0_INDEX_REG] |= 0x80000000u;
    for (unsigned int i = 0; i < TLB_ENTRIES_COUNT; ++i)
    {
        const struct tlb_entry *e = &r4300->cp0.tlb.entries[i];
        // Bits set in mask are ignored: with mask 3, vpn2 0x200 matches 0x200 to 0x203. A global
        // entry matches whatever the ASID.
        if (((e->vpn2 ^ (hi >> 13)) & ~(uint32_t)(uint16_t)e->mask) == 0 &&
            (e->g || e->asid == (hi & 0xFF)))
        {
            regs[CP0_INDEX_REG] = i;
            break;
        }
    }
}

/* Random stays within Wired..31; a Wired of 32 or more (it is stored unmasked) leaves only
 * entry 31. */
uint32_t cp0_random_value(struct r4300_core *r4300)
{
    const uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;
    const uint32_t wired = regs[CP0_WIRED_REG];
    const uint32_t cpo = r4300->cp0.count_per_op ? r4300->cp0.count_per_op : 1;
    if (wired >= 31)
    {
        return 31;
    }
    // With Wired 8, Count 100 and 2 counts per op: 8 + 50 % 24 = 10. The early return above keeps
    // the divisor from reaching zero or wrapping.
    return wired + (regs[CP0_COUNT_REG] / cpo) % (32 - wired);
}

void tlb_write_random(struct r4300_core *r4300)
{
    uint32_t *regs = r4300->new_dynarec_hot_state.cp0_regs;
    // Random is derived from Count, so Count is brought up to date first.
    cp0_update_count(r4300);
    regs[CP0_RANDOM_REG] = cp0_random_value(r4300);
    TLBWrite(r4300, regs[CP0_RANDOM_REG]);
}
