/* Page numbers of the block lists, list entries and the two-way hash table. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <stdlib.h>

namespace
{

// Keeps pages 0 to 2048 and folds the rest into 2048..4095 by their low 11 bits: 0x20012 becomes
// 0x812.
inline uint32_t folded(uint32_t p)
{
    return p > 2048 ? 2048 + (p & 2047) : p;
}

inline uint32_t lut_r(uint32_t vaddr)
{
    return g_dr->cp0.tlb.LUT_r[vaddr >> 12];
}

} // namespace

int code_page_of(uint32_t vaddr)
{
    // The XOR sends 0x80000000..0xBFFFFFFF to pages 0..0x3FFFF, so a larger p is an address that
    // goes through the TLB. If it maps to 0x80005000, the block is listed under physical page 5,
    // next to blocks compiled from the direct view.
    uint32_t p = (vaddr >> 12) ^ 0x80000u;
    if (p > 0x3FFFF && lut_r(vaddr) != 0)
    {
        p = (lut_r(vaddr) >> 12) ^ 0x80000u;
    }
    return (int)folded(p);
}

int dirty_page_of(uint32_t vaddr)
{
    uint32_t p = (vaddr >> 12) ^ 0x80000u;
    if (p > 0x3FFFF && lut_r(vaddr) != 0)
    {
        // Unlike code_page_of, this keeps the virtual page number, so the block is still found
        // after the mapping moves to another physical page.
        p &= 2047;
    }
    return (int)folded(p);
}

struct ll_entry *ll_add(struct ll_entry **head, uint32_t vaddr, uint8_t *addr, uint32_t *copy,
                        uint32_t reg32, uint32_t start_addr, uint32_t length)
{
    struct ll_entry *e = (struct ll_entry *)dynarec_alloc(sizeof(struct ll_entry));
    if (e == NULL)
    {
        /* Nothing has been registered: the block is dropped and the machine stops. */
        compile_fatal("Out of memory for the recompiler's block lists");
    }
    e->addr = addr;
    e->clean_addr = addr;
    e->copy = copy;
    e->next = *head;
    e->vaddr = vaddr;
    e->reg32 = reg32;
    e->start = start_addr;
    e->length = length;
    *head = e;
    return e;
}

struct ll_entry **hash_bin(uint32_t vaddr)
{
    return hash_table[(vaddr ^ (vaddr >> 16)) & 0xFFFF];
}

struct ll_entry *hash_hit(uint32_t vaddr)
{
    struct ll_entry **bin = hash_bin(vaddr);
    if (bin[0] != NULL && bin[0]->vaddr == vaddr)
    {
        return bin[0];
    }
    if (bin[1] != NULL && bin[1]->vaddr == vaddr)
    {
        return bin[1];
    }
    return NULL;
}

void hash_insert_front(struct ll_entry *e)
{
    struct ll_entry **bin = hash_bin(e->vaddr);
    // The previous occupant of slot 1 drops out of the table; its list entry is not touched.
    bin[1] = bin[0];
    bin[0] = e;
}

int hash_fill_empty(struct ll_entry *e)
{
    struct ll_entry **bin = hash_bin(e->vaddr);
    for (int k = 0; k < 2; ++k)
    {
        if (bin[k] == NULL)
        {
            bin[k] = e;
            return 1;
        }
    }
    return 0;
}

void remove_hash(uint32_t vaddr)
{
    struct ll_entry **bin = hash_bin(vaddr);
    // Slot 1 goes first: if both slots held vaddr, moving slot 1 into slot 0 before this test
    // would leave a copy behind.
    if (bin[1] != NULL && bin[1]->vaddr == vaddr)
    {
        bin[1] = NULL;
    }
    if (bin[0] != NULL && bin[0]->vaddr == vaddr)
    {
        bin[0] = bin[1];
        bin[1] = NULL;
    }
}

struct ll_entry *get_clean(uint32_t vaddr, uint32_t flags)
{
    for (struct ll_entry *e = jump_in[code_page_of(vaddr)]; e != NULL; e = e->next)
    {
        if (e->vaddr == vaddr && (e->reg32 & flags) == 0)
        {
            return e;
        }
    }
    return NULL;
}
