/* Finding translated code for a guest address: the hash bins, the clean and dirty entry lists,
   the block compiler as the last resort, and the linkers that patch a block's direct exits. */

#include "device/r4300/new_dynarec/dynarec_internal.h"

#include <stdlib.h>
#include <string.h>

#include "device/r4300/cp0.h"

namespace
{

const uint32_t ALL_FLAGS = 0xFFFFFFFFu;

/* Releases an entry's reference to its block's source copy when it holds one (a dirty entry). */
void drop_copy_reference(struct ll_entry *e)
{
    if (e->addr == e->clean_addr || e->copy == NULL)
    {
        return;
    }
    uint32_t *count = (uint32_t *)((uint8_t *)e->copy + (e->length & ~3u));
    if (*count > 0)
    {
        --*count;
    }
    if (*count == 0)
    {
        free(e->copy);
        copy_size -= e->length + 4;
    }
}

/* A fetch from an address without a mapping: raises the refill exception at the address and gives
   the address of its vector, or the code already known for it. */
uint8_t *fetch_exception(uint32_t vaddr, uint32_t *next)
{
    g_dr->delay_slot = vaddr & 1;
    TLB_refill_exception(g_dr, vaddr & ~1u, 2);
    *next = (uint32_t)dr_hot()->pcaddr;
    struct ll_entry *hit = hash_hit(*next);
    return hit != NULL ? to_rx(hit->addr) : NULL;
}

/* The dirty entry that get_addr and the unpatched linker paths hand out: slot 0 of the bin, the
   old slot 0 moving to slot 1 unless it already served this address. */
void hash_dirty_front(struct ll_entry *e)
{
    struct ll_entry **bin = hash_bin(e->vaddr);
    if (bin[0] == NULL || bin[0]->vaddr != e->vaddr)
    {
        bin[1] = bin[0];
    }
    bin[0] = e;
}

uint8_t *link_to(uint8_t *src, uint32_t vaddr, int in_delay_slot)
{
    /* Nothing is linked to a page without a mapping: the branch faults each time it is taken. */
    if (fetch_unmapped(vaddr))
    {
        return fetch_fault(vaddr);
    }
    for (;;)
    {
        struct ll_entry *e = get_clean(vaddr, ALL_FLAGS);
        if (e != NULL)
        {
            uint8_t *field = to_rw(src);
            int32_t old;
            memcpy(&old, field, 4);
            uint8_t *stub = field + 4 + old;
            const int32_t disp = (int32_t)(e->addr - (field + 4));
            memcpy(field, &disp, 4);
            add_link(vaddr, stub);
            return to_rx(e->addr);
        }
        struct ll_entry *hit = hash_hit(vaddr);
        if (hit != NULL)
        {
            return to_rx(hit->addr);
        }
        e = get_dirty(vaddr, ALL_FLAGS);
        if (e != NULL)
        {
            hash_dirty_front(e);
            return to_rx(e->clean_addr);
        }
        const uint32_t target = in_delay_slot ? (vaddr & ~7u) + 1 : vaddr;
        const int result = new_recompile_block((int)target);
        if (dr_hot()->stop)
        {
            return NULL;
        }
        if (result != 0)
        {
            return fetch_fault(vaddr);
        }
    }
}

} // namespace

uint8_t *fetch_fault(uint32_t vaddr)
{
    uint32_t next;
    uint8_t *code = fetch_exception(vaddr, &next);
    /* The vectors lie in direct-mapped memory: get_addr raises nothing more. */
    return code != NULL ? code : get_addr(next);
}

uint8_t *fetch_misaligned(uint32_t vaddr)
{
    g_dr->delay_slot = 0;
    address_error_exception(g_dr, vaddr, vaddr, 0);
    return get_addr((uint32_t)dr_hot()->pcaddr);
}

void ll_clear(struct ll_entry **head)
{
    struct ll_entry *e = *head;
    *head = NULL;
    while (e != NULL)
    {
        struct ll_entry *next = e->next;
        drop_copy_reference(e);
        free(e);
        e = next;
    }
}

int expired(const uint8_t *addr, uintptr_t margin)
{
    return ((uint64_t)(addr - out - margin) << 7) <= 0x62000000u;
}

uint8_t *check_addr(uint32_t vaddr)
{
    struct ll_entry **bin = hash_bin(vaddr);
    for (int k = 0; k < 2; ++k)
    {
        struct ll_entry *e = bin[k];
        if (e != NULL && e->vaddr == vaddr && !expired(e->addr, CACHE_MARGIN) &&
            e->addr == e->clean_addr)
        {
            return e->addr;
        }
    }
    for (struct ll_entry *e = jump_in[code_page_of(vaddr)]; e != NULL; e = e->next)
    {
        if (e->vaddr != vaddr || e->reg32 != 0)
        {
            continue;
        }
        if (expired(e->addr, 0))
        {
            return NULL;
        }
        if (bin[0] != NULL && bin[0]->vaddr == vaddr)
        {
            bin[0] = e;
        }
        else if (bin[1] != NULL && bin[1]->vaddr == vaddr)
        {
            bin[1] = e;
        }
        else
        {
            hash_fill_empty(e);
        }
        return e->addr;
    }
    return NULL;
}

void ll_remove_matching_addrs(struct ll_entry **head, uintptr_t addr, int shift)
{
    const uint64_t region = (uint64_t)(addr - (uintptr_t)base_addr) >> shift;
    while (*head != NULL)
    {
        struct ll_entry *e = *head;
        const uint64_t r1 = (uint64_t)((uintptr_t)e->addr - (uintptr_t)base_addr) >> shift;
        const uint64_t r2 =
            (uint64_t)((uintptr_t)e->addr - CACHE_MARGIN - (uintptr_t)base_addr) >> shift;
        if (r1 == region || r2 == region)
        {
            drop_copy_reference(e);
            remove_hash(e->vaddr);
            *head = e->next;
            free(e);
        }
        else
        {
            head = &e->next;
        }
    }
}

void invalidate_page(uint32_t page)
{
    struct ll_entry *e = jump_in[page];
    jump_in[page] = NULL;
    while (e != NULL)
    {
        struct ll_entry *next = e->next;
        remove_hash(e->vaddr);
        free(e);
        e = next;
    }
    e = jump_out[page];
    jump_out[page] = NULL;
    while (e != NULL)
    {
        struct ll_entry *next = e->next;
        /* The stub starts with lea rcx, [rip + disp32] naming the patched branch's field. */
        uint8_t *stub = e->addr;
        int32_t disp;
        memcpy(&disp, stub + 3, 4);
        uint8_t *field = stub + 7 + disp;
        const int32_t back = (int32_t)(stub - (field + 4));
        memcpy(field, &back, 4);
        free(e);
        e = next;
    }
}

void add_link(uint32_t vaddr, uint8_t *src)
{
    ll_add(&jump_out[code_page_of(vaddr)], vaddr, src, NULL, 0, 0, 0);
}

extern "C" DR_ABI uint8_t *get_addr(uint32_t vaddr)
{
    for (;;)
    {
        /* A page without a mapping holds no block and none can be compiled there: the fetch faults
           at once, without a look through the lists or a compile that must fail. */
        if (fetch_unmapped(vaddr))
        {
            uint32_t next;
            uint8_t *code = fetch_exception(vaddr, &next);
            if (code != NULL)
            {
                return code;
            }
            vaddr = next;
            continue;
        }
        struct ll_entry *e = get_clean(vaddr, ALL_FLAGS);
        if (e != NULL)
        {
            hash_insert_front(e);
            return to_rx(e->addr);
        }
        e = get_dirty(vaddr, ALL_FLAGS);
        if (e != NULL)
        {
            hash_dirty_front(e);
            return to_rx(e->clean_addr);
        }
        const int result = new_recompile_block((int)vaddr);
        if (dr_hot()->stop)
        {
            /* The compiler stopped the machine: leave through the stop exit. */
            return (uint8_t *)dyna_stop_exit;
        }
        if (result != 0)
        {
            uint32_t next;
            uint8_t *code = fetch_exception(vaddr, &next);
            if (code != NULL)
            {
                return code;
            }
            vaddr = next;
        }
    }
}

extern "C" DR_ABI uint8_t *get_addr_ht(uint32_t vaddr)
{
    if ((vaddr & 3) != 0)
    {
        return fetch_misaligned(vaddr);
    }
    struct ll_entry *hit = hash_hit(vaddr);
    return hit != NULL ? to_rx(hit->addr) : get_addr(vaddr);
}

extern "C" DR_ABI uint8_t *get_addr_32(uint32_t vaddr, uint32_t flags)
{
    if ((vaddr & 3) != 0)
    {
        return fetch_misaligned(vaddr);
    }
    struct ll_entry *hit = hash_hit(vaddr);
    if (hit != NULL)
    {
        return to_rx(hit->addr);
    }
    if (fetch_unmapped(vaddr))
    {
        return fetch_fault(vaddr);
    }
    struct ll_entry *e = get_clean(vaddr, flags);
    if (e != NULL)
    {
        if (e->reg32 == 0)
        {
            hash_fill_empty(e);
        }
        return to_rx(e->addr);
    }
    e = get_dirty(vaddr, flags);
    if (e != NULL)
    {
        if (e->reg32 == 0)
        {
            hash_fill_empty(e);
        }
        return to_rx(e->clean_addr);
    }
    const int result = new_recompile_block((int)vaddr);
    if (dr_hot()->stop)
    {
        return (uint8_t *)dyna_stop_exit;
    }
    if (result == 0)
    {
        return get_addr(vaddr);
    }
    return fetch_fault(vaddr);
}

extern "C" DR_ABI uint8_t *dyna_linker(uint8_t *src, uint32_t vaddr)
{
    uint8_t *code = NULL;
    try
    {
        code = link_to(src, vaddr, 0);
    }
    catch (const compile_abort &)
    {
        /* The link record could not be kept: the machine has stopped. */
    }
    return code != NULL ? code : (uint8_t *)dyna_stop_exit;
}

extern "C" DR_ABI uint8_t *dyna_linker_ds(uint8_t *src, uint32_t vaddr)
{
    uint8_t *code = NULL;
    try
    {
        code = link_to(src, vaddr, 1);
    }
    catch (const compile_abort &)
    {
    }
    return code != NULL ? code : (uint8_t *)dyna_stop_exit;
}
