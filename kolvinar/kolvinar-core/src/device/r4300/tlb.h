#pragma once

#include <stdint.h>

struct r4300_core;

struct tlb_entry
{
    int16_t mask;
    uint32_t vpn2;
    uint8_t g;
    uint8_t asid;
    uint32_t pfn_even;
    uint8_t c_even;
    uint8_t d_even;
    uint8_t v_even;
    uint32_t pfn_odd;
    uint8_t c_odd;
    uint8_t d_odd;
    uint8_t v_odd;
    uint8_t r;

    uint32_t start_even;
    uint32_t end_even;
    uint32_t phys_even;
    uint32_t start_odd;
    uint32_t end_odd;
    uint32_t phys_odd;
};

enum
{
    TLB_ENTRIES_COUNT = 32,
    TLB_LUT_SIZE = 0x100000
};

struct tlb
{
    struct tlb_entry entries[TLB_ENTRIES_COUNT];
    uint32_t LUT_r[TLB_LUT_SIZE];
    uint32_t LUT_w[TLB_LUT_SIZE];
    /* Non-zero once anything but zeros may have been entered in the lookup tables. */
    int lut_written;
    /* The lowest and the highest address that any entry covers, valid or not (kept by
       tlb_entries_changed): a refill outside them needs no look at the entries. */
    uint32_t covered_low;
    uint32_t covered_high;
};

/* Set by the machine from the "kolvinar-IgnoreTLBExceptions" option (0, 1 or 2). */
extern int IgnoreTLBExceptions;
/* The recompiler's flag: non-zero once it has seen code use the TLB. */
extern int using_tlb;

void poweron_tlb(struct tlb *tlb);
/* To be called after any change of the entries. */
void tlb_entries_changed(struct tlb *tlb);
void tlb_unmap(struct tlb *tlb, unsigned int index);
void tlb_map(struct tlb *tlb, unsigned int index);

/* Translated address (0x80000000 | physical) or 0; w: 0 load, 1 store, 2 fetch. */
uint32_t virtual_to_physical_address(struct r4300_core *r4300, uint32_t address, int w);

/* Same lookup without raising any exception (look-ahead reads). */
static inline uint32_t tlb_lookup_quiet(const struct tlb *tlb, uint32_t address, int w)
{
    const uint32_t page = address >> 12;
    const uint32_t e = (w == 1) ? tlb->LUT_w[page] : tlb->LUT_r[page];
    return e ? ((e & 0xFFFFF000u) | (address & 0xFFFu)) : 0;
}

void TLBWrite(struct r4300_core *r4300, unsigned int index);
void tlb_probe(struct r4300_core *r4300);
void tlb_read(struct r4300_core *r4300);
void tlb_write_random(struct r4300_core *r4300);
uint32_t cp0_random_value(struct r4300_core *r4300);
