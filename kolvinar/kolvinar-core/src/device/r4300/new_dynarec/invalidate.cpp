/* Keeping translated code consistent with guest memory: invalidating the blocks of a written page,
   checking an invalidated block's source against its copy, and restoring verified blocks. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <string.h>

#include "device/memory/memory.h"
#include "device/rdram/rdram.h"

namespace
{

// An entry stores (host - vaddr) >> 2, so the left shift by two in mapped_host pushes bit 62 out.
// The flag can therefore change without moving the address an entry yields, and the sign bit stays
// free to mark an unmapped page.
const intptr_t TRAP_BIT = (intptr_t)1 << 62;
/* A block holds at most 4096 instructions, so it reaches at most this many pages back from the
   last page it covers. */
const int BLOCK_PAGES_BACK = 4;

char *invalid_code()
{
    return g_dr->cached_interp.invalid_code;
}

uintptr_t rdram_host()
{
    return (uintptr_t)rdram_words();
}

uint32_t rdram_pages()
{
    const size_t size = g_dr->rdram->dram_size;
    return (uint32_t)((size > 0x800000 ? 0x800000 : size) >> 12);
}

/* Host address that a memory_map entry gives for a page's virtual address. */
uintptr_t mapped_host(uint32_t vaddr, intptr_t entry)
{
    return (uintptr_t)vaddr + ((uintptr_t)entry << 2);
}

int is_tlb_mapped(uint32_t vaddr)
{
    return vaddr < 0x80000000u || vaddr >= 0xC0000000u;
}

void set_restore_candidate(uint32_t page)
{
    // The bitmap has one bit per list page: page 2049 is bit 1 of byte 256.
    dr_hot()->restore_candidate[(page >> 3) & 511] |= (unsigned char)(1u << (page & 7));
}

void reset_mini_ht()
{
    memset(dr_hot()->mini_ht, 0xFF, sizeof(dr_hot()->mini_ht));
}

/* The host address of a block's source, or 0 when its pages are no longer mapped contiguously. */
const uint8_t *block_source_host(uint32_t start_addr, uint32_t length)
{
    if (start_addr >= 0xA0000000u && start_addr < 0xA0800000u)
    {
        return (const uint8_t *)rdram_host() + (start_addr - 0xA0000000u);
    }
    if (start_addr >= 0xA4000000u && start_addr < 0xA4001000u)
    {
        return (const uint8_t *)mem_base_u32(g_dr->mem->base, 0x04000000u) +
               (start_addr - 0xA4000000u);
    }
    if (start_addr >= 0x80000000u && start_addr < 0x80800000u)
    {
        return (const uint8_t *)rdram_host() + (start_addr - 0x80000000u);
    }
    if (!is_tlb_mapped(start_addr))
    {
        return NULL;
    }
    const intptr_t m = map_entry(start_addr >> 12);
    if (m < 0)
    {
        return NULL;
    }
    // Later pages must have the same host-minus-virtual offset as the first, otherwise a single
    // memcmp over the block would run into unrelated memory. The shift drops the trap bit, so a
    // protected page and an open one still compare equal.
    const uint32_t last = (start_addr + length - 1) >> 12;
    for (uint32_t p = (start_addr >> 12) + 1; p <= last && p < 0x100000u; ++p)
    {
        if (((uintptr_t)map_entry(p) << 2) != ((uintptr_t)m << 2))
        {
            return NULL;
        }
    }
    const uint8_t *host = (const uint8_t *)mapped_host(start_addr, m);
    return host_in_guest_storage(host, length) ? host : NULL;
}

/* Pages [first, last] of a block in the numbering of the code lists; 0 when it has none. */
int block_span(const struct ll_entry *e, uint32_t *first, uint32_t *last)
{
    const uint32_t end = e->start + e->length - 1;
    if (e->vaddr >= 0x80000000u && e->vaddr < 0x80800000u)
    {
        *first = (e->start >> 12) ^ 0x80000u;
        *last = (end - 0x80000000u) >> 12;
        return 1;
    }
    if (e->vaddr >= 0x80800000u && e->vaddr < 0xC0000000u)
    {
        *first = ((e->start >> 12) & 0x7FF) + 0x800;
        *last = ((end >> 12) & 0x7FF) + 0x800;
        return 1;
    }
    const intptr_t m = map_entry(e->vaddr >> 12);
    if (m < 0)
    {
        return 0;
    }
    /* A block compiled from the cartridge ROM has no RDRAM pages. */
    const uintptr_t offset = mapped_host(e->vaddr, m) - rdram_host();
    if (offset >= ((uintptr_t)rdram_pages() << 12))
    {
        return 0;
    }
    // Offset of the entry point from the start of RDRAM; the test above keeps it within 32 bits.
    // The block may begin before its entry point, and the unsigned sums still come out right:
    // start 0x00400FF0 with entry 0x00401010 at offset 0x5010 gives 0x4FF0, page 4.
    const uint32_t o = e->vaddr - (uint32_t)rdram_host() + (uint32_t)((uintptr_t)m << 2);
    *first = (e->start - e->vaddr + o) >> 12;
    *last = (end - e->vaddr + o) >> 12;
    return 1;
}

/* Drops every block that covers code page `page`, whichever of its pages holds the entry points. */
void invalidate_code_page(uint32_t page)
{
    // The range is settled before the first invalidate_page call because it is read from the list
    // entries. A block on pages 5 to 7 hit by a write to page 6 may have entry points listed under
    // each of them, so the range widens to 5..7.
    uint32_t first = page, last = page;
    const uint32_t from = page >= (uint32_t)BLOCK_PAGES_BACK ? page - BLOCK_PAGES_BACK : 0;
    for (uint32_t c = from; c <= page; ++c)
    {
        for (const struct ll_entry *e = jump_in[c]; e != NULL; e = e->next)
        {
            uint32_t f, l;
            if (block_span(e, &f, &l) && f <= page && page <= l)
            {
                first = f < first ? f : first;
                last = l > last ? l : last;
            }
        }
    }
    invalidate_page(page);
    for (uint32_t p = first; p < page; ++p)
    {
        invalidate_page(p & 4095);
    }
    for (uint32_t p = page + 1; p <= last && p < 4096; ++p)
    {
        invalidate_page(p);
    }
}

void unprotect_page(uint32_t block)
{
    invalid_code()[block] = 1;
    const uint32_t w = g_dr->cp0.tlb.LUT_w[block];
    const intptr_t direct = (intptr_t)(rdram_host() - 0x80000000u) >> 2;
    if (w != 0)
    {
        const uint32_t q = w >> 12;
        /* Only a physical page inside RDRAM has a host page to open up. */
        if (q - 0x80000u < rdram_pages())
        {
            // With w = 0x80005000 for virtual page 0x00400, the entry sends 0x00400010 to RDRAM
            // offset 0x5010 and carries no trap bit. Page 0x80005 is opened as well, since both
            // pages reach the same bytes.
            map_slot(block) = (intptr_t)(((w & 0xFFFFF000u) - 0x80000000u) + rdram_host() -
                                         ((uintptr_t)block << 12)) >>
                              2;
            invalid_code()[q] = 1;
            map_slot(q) = direct;
        }
    }
    else if (block - 0x80000u <= 0x7FFu)
    {
        map_slot(block) = direct;
    }
}

} // namespace

// Builds the entry for virtual page p from the TLB lookups. No read mapping gives -1; no write
// mapping, or valid code on the page, adds the trap bit. Lookup values are based at 0x80000000, so
// 0x90000000 stands for physical 0x10000000, the start of the ROM range.
intptr_t tlb_map_entry(uint32_t p)
{
    const uint32_t r = g_dr->cp0.tlb.LUT_r[p];
    if (r == 0)
    {
        return -1;
    }
    const uint32_t phys = (r & 0xFFFFF000u) - 0x80000000u;
    const intptr_t trap = (intptr_t)1 << 62;
    if (phys < ((uintptr_t)rdram_pages() << 12))
    {
        intptr_t m = (intptr_t)(phys + rdram_host() - ((uintptr_t)p << 12)) >> 2;
        if (g_dr->cp0.tlb.LUT_w[p] == 0 || invalid_code()[p] == 0)
        {
            m |= trap;
        }
        return m;
    }
    /* A page of the cartridge ROM maps onto the ROM image, read-only. */
    if (phys >= 0x10000000u && phys < 0x10000000u + CART_ROM_MAX_SIZE)
    {
        const uint8_t *host = (const uint8_t *)mem_base_u32(g_dr->mem->base, phys);
        if (host_in_guest_storage(host, 0x1000))
        {
            return ((intptr_t)((uintptr_t)host - ((uintptr_t)p << 12)) >> 2) | trap;
        }
    }
    return -1;
}

// Returns 0 when the source still equals the copy, and the block's own address when it differs or
// its pages cannot be read as one range. Callers take zero as success.
extern "C" DR_ABI uint32_t verify_dirty(struct ll_entry *head)
{
    const uint8_t *src = block_source_host(head->start, head->length);
    if (src == NULL || memcmp(src, head->copy, head->length) != 0)
    {
        return head->vaddr;
    }
    return 0;
}

struct ll_entry *get_dirty(uint32_t vaddr, uint32_t flags)
{
    struct ll_entry *e = jump_dirty[dirty_page_of(vaddr)];
    for (; e != NULL; e = e->next)
    {
        // The cheap tests come first, so the byte compare runs just for an entry that could be
        // used. A bit set in both reg32 and flags rules an entry out.
        if (e->vaddr == vaddr && (e->reg32 & flags) == 0 && !expired(e->addr, 0) &&
            verify_dirty(e) == 0)
        {
            break;
        }
    }
    if (e == NULL)
    {
        return NULL;
    }
    const uint32_t page = vaddr >> 12;
    // From here on stores to the page must trap again, or a change to the restored code would go
    // unnoticed. The physical alias is treated the same way below, because a store through it
    // reaches the same bytes.
    invalid_code()[page] = 0;
    map_trap(page, TRAP_BIT);
    const uint32_t r = g_dr->cp0.tlb.LUT_r[page];
    if (dirty_page_of(vaddr) < 2048 && r != 0 && (r >> 12) - 0x80000u < rdram_pages())
    {
        invalid_code()[r >> 12] = 0;
        map_trap(r >> 12, TRAP_BIT);
    }
    set_restore_candidate((uint32_t)dirty_page_of(vaddr));
    return e;
}

// Promotes dirty blocks that verify to clean entries, which get_clean hands out without comparing
// the source. This requires that a store to any covered page traps, so the pages of the whole
// block are checked: 0x20 bytes from 0x80012FF0 involve both 0x80012 and 0x80013.
extern "C" DR_ABI void clean_blocks(uint32_t page)
{
    for (struct ll_entry *e = jump_dirty[page & 4095]; e != NULL; e = e->next)
    {
        if (invalid_code()[e->vaddr >> 12] != 0 || expired(e->addr, 0) || verify_dirty(e) != 0)
        {
            continue;
        }
        const uint32_t first = e->start >> 12;
        const uint32_t last = (e->start + e->length - 1) >> 12;
        int protected_pages = 1;
        if (e->vaddr >= 0x80000000u && e->vaddr < 0x80800000u)
        {
            for (uint32_t p = first; p <= last; ++p)
            {
                protected_pages &= invalid_code()[p] == 0;
            }
        }
        else if (is_tlb_mapped(e->vaddr))
        {
            for (uint32_t p = first; p <= last && protected_pages; ++p)
            {
                const intptr_t m = map_entry(p);
                // For an unmapped page m is -1 and this address means nothing; the m >= 0 test
                // below fails before the offset is used as an index.
                const uintptr_t host = mapped_host(p << 12, m);
                const uintptr_t offset = host - rdram_host();
                /* A page that maps outside RDRAM has no alias to check: the block stays dirty. */
                protected_pages = m >= 0 && offset < ((uintptr_t)rdram_pages() << 12) &&
                                  invalid_code()[p] == 0 &&
                                  invalid_code()[0x80000u + (offset >> 12)] == 0;
            }
        }
        else
        {
            protected_pages = 0;
        }
        if (!protected_pages || expired(e->clean_addr, 0))
        {
            continue;
        }
        struct ll_entry *n = ll_add(&jump_in[code_page_of(e->vaddr)], e->vaddr, e->clean_addr,
                                    e->copy, e->reg32, e->start, e->length);
        // hash_hit compares addresses alone, so an entry with reg32 requirements must not be put
        // in the table. Slots are replaced, not filled: an address absent from the table stays
        // absent.
        if (e->reg32 == 0)
        {
            struct ll_entry **bin = hash_bin(e->vaddr);
            for (int k = 0; k < 2; ++k)
            {
                if (bin[k] != NULL && bin[k]->vaddr == e->vaddr)
                {
                    bin[k] = n;
                }
            }
        }
    }
}

extern "C" DR_ABI void invalidate_block(uint32_t block)
{
    block &= 0xFFFFF;
    invalidate_code_page((uint32_t)code_page_of(block << 12));
    /* The two direct-mapped views of RDRAM share their code: a store through one drops the blocks
       compiled from the other. */
    if (block - 0x80000u <= 0x7FFu || block - 0xA0000u <= 0x7FFu)
    {
        // Page 0x80012 pairs with 0xA0012, for example; their code pages are 0x12 and 0x812.
        const uint32_t other = block ^ 0x20000u;
        invalidate_code_page((uint32_t)code_page_of(other << 12));
        unprotect_page(other);
    }
    unprotect_page(block);
    reset_mini_ht();
}

void invalidate_all_pages(void)
{
    for (uint32_t p = 0; p < 4096; ++p)
    {
        invalidate_page(p);
    }
    for (uint32_t p = 0; p < 0x100000u; ++p)
    {
        // dirty_page_of can file a page under its low 11 bits or under 2048 plus those bits, so
        // both candidates are marked.
        if (invalid_code()[p] == 0)
        {
            set_restore_candidate(p & 2047);
            set_restore_candidate(2048 + (p & 2047));
        }
    }
    reset_mini_ht();
    for (uint32_t p = 0; p < 0x100000u; ++p)
    {
        // Addresses 0x80000000 to 0xBFFFFFFF do not go through the TLB, so their entries are kept.
        if (p >= 0x80000u && p < 0xC0000u)
        {
            continue;
        }
        map_slot(p) = tlb_map_entry(p);
    }
    tlb_speed_hacks();
}
