/* Loads and stores: address generation, the RDRAM fast path or the TLB lookup, the slow-path
 * stubs, and the dirty-entry and compiled-code checks. */

#include "device/r4300/new_dynarec/x64/assem_x64.h"

// Instructions whose address goes through address_generation, the unaligned and Coprocessor 1
// accesses included. The test is used there twice: for the instruction being translated, and for
// the one after it, whose constant address may be prepared early.
static inline int mem_class(int t)
{
    return t == ITYPE_LOAD || t == ITYPE_STORE || t == ITYPE_LOAD_LR || t == ITYPE_STORE_LR ||
           t == ITYPE_COP1_MEM;
}

/* Address register of a load or store: its address-generation register, else the first free. */
static int agen_reg(const struct regstat *i_regs, int i)
{
    // The parity of i picks the register, so neighbouring instructions use different ones and the
    // address of instruction i + 1 can be put in place while instruction i still uses its own. The
    // result is -1 when there is no free register either.
    int ra = get_reg(i_regs->regmap, PREG_ADDRGEN + (i & 1));
    if (ra < 0)
    {
        ra = get_reg(i_regs->regmap, -1);
    }
    return ra;
}

/* The low address bits a halfword, word or doubleword access must leave clear: the VR4300
   answers a misaligned access with an address error, which the slow path raises. */
static uint32_t access_mask(int op)
{
    // The cases are MIPS major opcodes: LH, LHU and SH give 1; LW, LWU, SW, LWC1 and SWC1 give 3;
    // LDC1, LD, SDC1 and SD give 7. Byte accesses and the left/right forms fall to the default,
    // since every address is legal for them. An address A is misaligned when A & mask is not zero:
    // 0x80001002 passes for LH (mask 1) but not for LW (mask 3).
    switch (op)
    {
        case 0x21:
        case 0x25:
        case 0x29:
            return 1;
        case 0x23:
        case 0x27:
        case 0x2B:
        case 0x31:
        case 0x39:
            return 3;
        case 0x35:
        case 0x37:
        case 0x3D:
        case 0x3F:
            return 7;
        default:
            return 0;
    }
}

// Sets the zero flag from the chosen low bits of r. Registers 0 to 3 (al, cl, dl, bl) have a low
// byte that x86 can name without a REX prefix, so they take the short byte test; from 4 up the
// same encoding would mean ah, ch, dh or bh, and the full-width test is used.
static void test_low_bits(int r, int bits)
{
    if (r < 4)
    {
        emit_testimm8(r, bits);
    }
    else
    {
        emit_testimm(r, bits);
    }
}

/* A branch to the access's stub when the address in r is misaligned (0 when no test is due). */
static intptr_t misaligned_site(int i, int r)
{
    const uint32_t mask = access_mask(opcode[i]);
    if (mask == 0)
    {
        return 0;
    }
    test_low_bits(r, (int)mask);
    return emit_jcc_site(CC_NE);
}

// Constant address of instruction i as its address register should hold it. LDL and LDR read the
// whole aligned doubleword, so 0x80001235 becomes 0x80001230 here. The byte offset is not lost:
// loadlr_assemble_x64 takes the shift from the full known address.
static uint32_t agen_imm(int i, uint32_t a)
{
    if (opcode[i] == 0x1A || opcode[i] == 0x1B)
    {
        return a & ~7u;
    }
    /* The other accesses keep the address as it is: a misaligned one faults in its slow path. */
    return a;
}

// Emits the code that puts the address of instruction i in its address register, before the load
// or store itself is assembled. `entry` tells what the host registers already hold on entry, so an
// address or a base that is in place is not produced again; with NULL nothing is assumed and the
// value is emitted.
void address_generation(int i, const struct regstat *i_regs, const int8_t entry[])
{
    if (mem_class(itype[i]))
    {
        int ra;
        // These loads have their address in PREG_TEMP, the register that later receives the loaded
        // value. For the Coprocessor 1 loads this leaves the address-generation register free for
        // the pointer to the FPU register.
        if (itype[i] == ITYPE_LOAD_LR ||
            (itype[i] == ITYPE_COP1_MEM && (opcode[i] == 0x31 || opcode[i] == 0x35)))
        {
            ra = get_reg(i_regs->regmap, PREG_TEMP);
        }
        else
        {
            ra = agen_reg(i_regs, i);
        }
        if (ra >= 0)
        {
            const int agr = PREG_ADDRGEN + (i & 1);
            const int rs = get_reg(i_regs->regmap, rs1[i]);
            const int offset = imm[i];
            const int c = rs >= 0 && ((i_regs->wasconst >> rs) & 1);
            if (rs1[i] == 0)
            {
                // entry[ra] equals agr when the previous instruction has already prepared this
                // constant address through the block at the end of this method.
                if (entry == NULL || entry[ra] != agr)
                {
                    emit_movimm(agen_imm(i, (uint32_t)offset), ra);
                }
            }
            else if (rs < 0)
            {
                // The base has no host register of its own, so it is loaded from the CPU state
                // into ra and the offset is added in place. The load is skipped when ra already
                // holds the base on entry.
                if (entry == NULL || entry[ra] != rs1[i])
                {
                    emit_loadreg(rs1[i], ra);
                }
                if (offset != 0)
                {
                    emit_addimm(ra, offset, ra);
                }
            }
            else if (c)
            {
                if (entry == NULL || entry[ra] != agr)
                {
                    emit_movimm(agen_imm(i, (uint32_t)constmap[i][rs] + (uint32_t)offset), ra);
                }
            }
            else if (offset != 0)
            {
                // With a zero offset nothing is emitted and ra stays unset: the assemblers then
                // use rs itself as the address. Their condition (not constant, imm 0, base in a
                // register) must stay in step with this chain of cases.
                emit_addimm(rs, offset, ra);
            }
        }
    }
    /* The next instruction's constant address, prepared in its own address register. */
    if (i + 1 < slen && mem_class(itype[i + 1]))
    {
        const int ra = get_reg(i_regs->regmap, PREG_ADDRGEN + ((i + 1) & 1));
        if (ra >= 0)
        {
            // Only an address known at translation time is prepared here, because instruction i
            // may still change the base register. The base is therefore looked up in the state of
            // instruction i + 1, while the destination comes from the register map of instruction
            // i, during which the code runs.
            const int rs = get_reg(regs[i + 1].regmap, rs1[i + 1]);
            if (rs1[i + 1] == 0)
            {
                emit_movimm(agen_imm(i + 1, (uint32_t)imm[i + 1]), ra);
            }
            else if (rs >= 0 && ((regs[i + 1].wasconst >> rs) & 1))
            {
                emit_movimm(agen_imm(i + 1, (uint32_t)constmap[i + 1][rs] + (uint32_t)imm[i + 1]),
                            ra);
            }
        }
    }
}

/* A known address served by the fast path (else an inline call with no check). */
static int memtarget(uint32_t a)
{
    // As signed numbers, 0x80000000 to 0x807FFFFF are the lowest values there are, so one
    // comparison selects exactly the KSEG0 view of the 8 MB of RDRAM. 0x80001000 passes;
    // 0x00001000 is positive and 0xA0001000 is larger than 0x80800000, so both fail.
    if (!using_tlb)
    {
        return (int32_t)a < (int32_t)0x80800000;
    }
    // In TLB mode the mapped segments may use the direct path too, since tlb_lookup tests their
    // page at run time. What is left out is 0x80800000 to 0xBFFFFFFF: the rest of KSEG0 above
    // RDRAM, and all of KSEG1.
    return !(a >= 0x80800000u && a <= 0xBFFFFFFFu);
}

// Register holding the distance from a KSEG0 address to its host address. Without an allocated
// register the value is loaded into HOST_TEMPREG, so the caller must have finished with that
// register before this call and must leave it alone until the access has been emitted.
static int direct_map_reg(const struct regstat *i_regs)
{
    int m = get_reg(i_regs->regmap, PREG_RAMOFS);
    if (m < 0)
    {
        emit_readptr_rip(&dr_hot()->ram_offset, HOST_TEMPREG);
        m = HOST_TEMPREG;
    }
    return m;
}

/* TLB-mode lookup of the page of `a` (or of the known address A); returns the map register,
   which then holds (host - virtual) of the page. */
static int tlb_lookup(const struct regstat *i_regs, int a, int c, uint32_t A, int store,
                      intptr_t *jaddr)
{
    // A map entry holds the page's offset divided by 4, with its top bits left for flags; the
    // shift left by 2 both restores the offset and pushes the flags out. *jaddr stays 0 when no
    // run-time test is emitted, and the callers then create no stub for it.
    struct new_dynarec_hot_state *h = dr_hot();
    const int m = get_reg(i_regs->regmap, PREG_TLB);
    if (m < 0)
    {
        compile_fatal("No TLB map register at %x", start);
    }
    *jaddr = 0;
    if (!c)
    {
        int base = get_reg(i_regs->regmap, PREG_MEMMAP);
        if (base < 0)
        {
            emit_lea_rip(h->memory_map, HOST_TEMPREG);
            base = HOST_TEMPREG;
        }
        // The page number is built in m, so the address register keeps its value for the access
        // and for the slow path.
        emit_shrimm(a, 12, m);
        emit_readdword_dualindexedx8(base, m, m);
    }
    else if (!store && A >= 0x80000000u && A < 0x80800000u)
    {
        // A load from a known RDRAM address needs neither the map nor a test. A store to the same
        // address still goes through the map entry, because that entry can refuse writes.
        emit_readptr_rip(&h->ram_offset, m);
        return m;
    }
    else
    {
        emit_readptr_rip(&h->memory_map[A >> 12], m);
    }
    if (!store)
    {
        // A load tests bit 63 of the entry and goes to the slow path when it is set. The test has
        // to come before the shift, which discards that bit.
        emit_test64(m, m);
        *jaddr = emit_jcc_site(CC_S);
        emit_shlimm64(m, 2, m);
    }
    else
    {
        // A store uses the shift itself as its test: x86 leaves the last bit shifted out in the
        // carry flag, which for a shift by 2 is bit 62. A page with only bit 62 set can thus be
        // read directly while its writes take the slow path.
        emit_shlimm64(m, 2, m);
        *jaddr = emit_jcc_site(CC_B);
    }
    return m;
}

static const void *read_helper(int kind, int i)
{
    // LDL and LDR need no such case: their address has been rounded down to a doubleword before it
    // gets here, so the ordinary doubleword routine serves them.
    if (opcode[i] == 0x22 || opcode[i] == 0x26)
    {
        return (const void *)read_word_lr_new; /* LWL and LWR: any address */
    }
    switch (kind)
    {
        case STUB_LOAD_BYTE:
        case STUB_LOAD_BYTE_U:
            return (const void *)read_byte_new;
        case STUB_LOAD_HALF:
        case STUB_LOAD_HALF_U:
            return (const void *)read_hword_new;
        case STUB_LOAD_WORD:
            return (const void *)read_word_new;
        default:
            return (const void *)read_dword_new;
    }
}

static const void *write_helper(int kind)
{
    switch (kind)
    {
        case STUB_STORE_BYTE:
            return (const void *)write_byte_new;
        case STUB_STORE_HALF:
            return (const void *)write_hword_new;
        case STUB_STORE_WORD:
            return (const void *)write_word_new;
        default:
            return (const void *)write_dword_new;
    }
}

/* The result of a slow read into its register. */
static void read_result(int kind, int t, int th)
{
    struct new_dynarec_hot_state *h = dr_hot();
    // No destination (r0, or a register that is not allocated): the call has still been made for
    // its side effects and exceptions, and its result is dropped.
    if (t < 0)
    {
        return;
    }
    switch (kind)
    {
        case STUB_LOAD_BYTE:
            emit_movsbl_rip(&h->rdword, t);
            break;
        case STUB_LOAD_BYTE_U:
            emit_movzbl_rip(&h->rdword, t);
            break;
        case STUB_LOAD_HALF:
            emit_movswl_rip(&h->rdword, t);
            break;
        case STUB_LOAD_HALF_U:
            emit_movzwl_rip(&h->rdword, t);
            break;
        case STUB_LOAD_WORD:
            emit_readword_rip(&h->rdword, t);
            break;
        default:
            emit_readword_rip(&h->rdword, t);
            if (th >= 0)
            {
                // rdword is a 64-bit host value and x86 is little-endian, so the high word lies at
                // +4. In RDRAM the two words lie the other way round; compare the direct
                // doubleword load in load_assemble.
                emit_readword_rip((const char *)&h->rdword + 4, th);
            }
            break;
    }
}

/* Arguments of a memory routine: ecx = the address after the access (+1 in a delay slot),
   edx = the cycle counter, r8d = the instruction's cycles not yet counted. */
static void memory_call_args(const int8_t regmap[], int i, int ds, int adj)
{
    int cc = get_reg(regmap, PREG_CYCLES);
    if (cc < 0)
    {
        emit_readword_rip(&dr_hot()->cycle_count, EDX);
        cc = EDX;
    }
    // Instruction addresses are multiples of 4, which leaves bit 0 free for the delay-slot mark.
    // With start 0x80001000 and i = 3 the routine gets 0x80001010, or 0x80001011 in a delay slot.
    emit_movimm(start + (uint32_t)i * 4 + 4 + (ds ? 1 : 0), ECX);
    if (cc != EDX)
    {
        emit_mov(cc, EDX);
    }
    // adj counts the instructions before this one, and the + 1 adds the access itself. With adj 4
    // and 2 cycles per instruction, r8d is (4 + 1) * 2 = 10.
    emit_movimm((uint32_t)((adj + 1) * (int)count_per_op()), R8);
}

// Unaligned and Coprocessor 1 loads receive the raw memory value in PREG_TEMP. The code after the
// stub's return point then merges it into rt or stores it to the FPU register, the same way for
// both paths.
static int load_target(int i)
{
    return (itype[i] == ITYPE_LOAD_LR || itype[i] == ITYPE_COP1_MEM) ? (int)PREG_TEMP : rt1[i];
}

// Slow path of a load. The stub record holds the kind [0], the branch to patch [1], the return
// address [2], the instruction [3], the address register [4], the register state [5], the cycle
// adjustment [6], the registers to preserve [7] and an optional second branch [8], the
// misalignment test.
void do_readstub(int n)
{
    const intptr_t *st = stubs[n];
    const int kind = (int)st[0];
    const int i = (int)st[3];
    const int b = (int)st[4];
    const struct regstat *i_regs = (const struct regstat *)st[5];
    const int adj = (int)st[6];
    const uint32_t reglist = (uint32_t)st[7];
    set_jump_target(st[1], (intptr_t)out);
    if (st[8] != 0)
    {
        set_jump_target(st[8], (intptr_t)out);
    }
    // The address is stored while its register is still intact, since the argument set-up and the
    // call may overwrite it.
    emit_writeword_rip(b, &dr_hot()->address);
    save_caller_regs(reglist);
    memory_call_args(i_regs->regmap, i, i_regs != &regs[i], adj);
    emit_call(read_helper(kind, i));
    restore_caller_regs(reglist);
    // The order matters from here on. The saved registers come back first, or restoring them could
    // overwrite the loaded value; the exception check precedes read_result, so a load that faults
    // leaves its target register unchanged.
    emit_pending_exception_check(i_regs, i_regs == &regs[i], i);
    const int target = load_target(i);
    const int t = (target == 0) ? -1 : get_reg(i_regs->regmap, target);
    const int th = (target == 0) ? -1 : get_reg(i_regs->regmap, target | 64);
    read_result(kind, t, th);
    emit_jmp((const void *)st[2]);
}

// The slow read for an address known at translation time to miss the direct path, or to be
// misaligned. It is emitted in line with no branch or return jump, as there is no fast path to go
// back to. A delay slot is recognised by its register map not being the one in regs[i].
static void inline_readstub(int kind, int i, uint32_t addr, const int8_t regmap[], int target,
                            int adj, uint32_t reglist)
{
    const int ds = regmap != regs[i].regmap;
    emit_movimm_rip(addr, &dr_hot()->address);
    save_caller_regs(reglist);
    memory_call_args(regmap, i, ds, adj);
    emit_call(read_helper(kind, i));
    restore_caller_regs(reglist);
    // Signed, this range takes in 0xC0000000 to 0xFFFFFFFF and 0 to 0x7FFFFFFF, the TLB-mapped
    // segments where a read can miss. An aligned read from KSEG0 or KSEG1, such as 0xA4400000,
    // needs no check, which saves code on device reads.
    if ((int32_t)addr >= (int32_t)0xC0000000 || (addr & access_mask(opcode[i])) != 0)
    {
        emit_pending_exception_check(ds ? &branch_regs[i - 1] : &regs[i], !ds, i);
    }
    const int t = (target == 0) ? -1 : get_reg(regmap, target);
    const int th = (target == 0) ? -1 : get_reg(regmap, target | 64);
    read_result(kind, t, th);
}

/* The value of a slow write into `wword`, or `wdword` for a doubleword. */
static void write_value(int kind, int tl, int th)
{
    struct new_dynarec_hot_state *h = dr_hot();
    if (kind == STUB_STORE_DWORD)
    {
        emit_writeword_rip(tl, &h->wdword);
        emit_writeword_rip(th >= 0 ? th : tl, (const char *)&h->wdword + 4);
    }
    else
    {
        emit_writeword_rip(tl, &h->wword);
    }
}

// After a slow write the cycle register takes the count from memory instead of the value restored
// from before the call. This must follow restore_caller_regs, which would otherwise put the old
// count back. The read stubs keep the register they had.
static void reload_cycles(const int8_t regmap[])
{
    const int cc = get_reg(regmap, PREG_CYCLES);
    if (cc >= 0)
    {
        emit_loadreg(PREG_CYCLES, cc);
    }
}

// c1ls_assemble has already copied the FPU register's bits to PREG_TEMP, so the store stub finds
// every value in a host register.
static int store_source(int i)
{
    return itype[i] == ITYPE_COP1_MEM ? (int)PREG_TEMP : rs2[i];
}

// Slow path of a store, with the same stub record as do_readstub. The address and the value both
// go to memory before the registers are saved and the arguments built, because the routine reads
// them from the CPU state and not from registers.
void do_writestub(int n)
{
    const intptr_t *st = stubs[n];
    const int kind = (int)st[0];
    const int i = (int)st[3];
    const int b = (int)st[4];
    const struct regstat *i_regs = (const struct regstat *)st[5];
    const int adj = (int)st[6];
    const uint32_t reglist = (uint32_t)st[7];
    set_jump_target(st[1], (intptr_t)out);
    if (st[8] != 0)
    {
        set_jump_target(st[8], (intptr_t)out);
    }
    const int src = store_source(i);
    const int tl = get_reg(i_regs->regmap, src);
    const int th = get_reg(i_regs->regmap, src | 64);
    if (tl < 0)
    {
        compile_fatal("No value register for the store at %x", start + i * 4);
    }
    emit_writeword_rip(b, &dr_hot()->address);
    write_value(kind, tl, th);
    save_caller_regs(reglist);
    memory_call_args(i_regs->regmap, i, i_regs != &regs[i], adj);
    emit_call(write_helper(kind));
    restore_caller_regs(reglist);
    emit_pending_exception_check(i_regs, i_regs == &regs[i], i);
    reload_cycles(i_regs->regmap);
    emit_jmp((const void *)st[2]);
}

static void inline_writestub(int kind, int i, uint32_t addr, const int8_t regmap[], int source_reg,
                             int adj, uint32_t reglist)
{
    const int ds = regmap != regs[i].regmap;
    const int tl = get_reg(regmap, source_reg);
    const int th = get_reg(regmap, source_reg | 64);
    if (tl < 0)
    {
        compile_fatal("No value register for the store at %x", start + i * 4);
    }
    emit_movimm_rip(addr, &dr_hot()->address);
    write_value(kind, tl, th);
    save_caller_regs(reglist);
    memory_call_args(regmap, i, ds, adj);
    emit_call(write_helper(kind));
    restore_caller_regs(reglist);
    /* A write may raise an exception, an interrupt (MI registers) or end the run (the routine
       then reports a pending exception too). */
    emit_pending_exception_check(ds ? &branch_regs[i - 1] : &regs[i], !ds, i);
    reload_cycles(regmap);
}

// Drops the translated code on a page just written to. The record differs from the memory stubs:
// [3] is the register list and [4] the host register holding the page number, which picks the
// matching entry of invalidate_block_reg. The mask 0xF07 limits saving to eax, ecx, edx and r8 to
// r11.
void do_invstub(int n)
{
    const intptr_t *st = stubs[n];
    set_jump_target(st[1], (intptr_t)out);
    const uint32_t reglist = (uint32_t)st[3] & 0xF07;
    save_regs(reglist);
    emit_call((const void *)invalidate_block_reg[st[4]]);
    restore_regs(reglist);
    emit_jmp((const void *)st[2]);
}

/* SWL, SWR, SDL and SDR outside the direct path: the routine merges the bytes into the word or
   doubleword through the memory handlers. */
void do_unalignedwritestub(int n)
{
    const intptr_t *st = stubs[n];
    const int i = (int)st[3];
    const int b = (int)st[4];
    const struct regstat *i_regs = (const struct regstat *)st[5];
    const int adj = (int)st[6];
    const uint32_t reglist = (uint32_t)st[7];
    set_jump_target(st[1], (intptr_t)out);
    const int tl = get_reg(i_regs->regmap, rs2[i]);
    const int th = get_reg(i_regs->regmap, rs2[i] | 64);
    if (tl < 0)
    {
        compile_fatal("No value register for the store at %x", start + i * 4);
    }
    emit_writeword_rip(b, &dr_hot()->address);
    // The doubleword form is used for SWL and SWR as well, so one routine finds its value in the
    // same place for all four instructions.
    write_value(STUB_STORE_DWORD, tl, th);
    save_caller_regs(reglist);
    memory_call_args(i_regs->regmap, i, i_regs != &regs[i], adj);
    // The opcode tells the routine which of the four stores to perform. It goes in r9 because
    // memory_call_args fills ecx, edx and r8.
    emit_movimm(opcode[i], R9);
    emit_call((const void *)write_lr_new);
    restore_caller_regs(reglist);
    emit_pending_exception_check(i_regs, i_regs == &regs[i], i);
    reload_cycles(i_regs->regmap);
    emit_jmp((const void *)st[2]);
}

// Emits an entry that first runs verify_code on `head`, whose 64-bit address the two opcode bytes
// load into rcx. The returned pointer is the entry just past that check: it loads the registers
// instruction i expects and jumps to its code.
uint8_t *do_dirty_stub(int i, struct ll_entry *head)
{
    output_byte(0x48);
    output_byte(0xB9);
    output_w64((uint64_t)(uintptr_t)head);
    emit_call((const void *)verify_code);
    uint8_t *entry = out;
    load_regs_entry(i);
    // load_regs_entry emitted nothing, so the entry would be a lone jump; the instruction's own
    // address is returned instead.
    if (out == entry)
    {
        entry = instr_addr[i];
    }
    emit_jmp(instr_addr[i]);
    return entry;
}

/* Loads */

static int load_kind(int op)
{
    // LWU shares the word kind with LW. load_assemble clears the upper half afterwards, which is
    // the difference between the two.
    switch (op)
    {
        case 0x20:
            return STUB_LOAD_BYTE;
        case 0x24:
            return STUB_LOAD_BYTE_U;
        case 0x21:
            return STUB_LOAD_HALF;
        case 0x25:
            return STUB_LOAD_HALF_U;
        case 0x37:
            return STUB_LOAD_DWORD;
        default:
            return STUB_LOAD_WORD;
    }
}

/* The known address of instruction i, when its base is r0 or a known constant. */
static int known_address(int i, const struct regstat *i_regs, int s, uint32_t *A)
{
    // Returns 1 and sets *A when the address is known; otherwise *A is left alone. The sum wraps
    // at 32 bits, so a negative offset works: base 0x80010000 with offset -0x7FF0 gives
    // 0x80008010.
    if (rs1[i] == 0)
    {
        *A = (uint32_t)imm[i];
        return 1;
    }
    if (s >= 0 && ((i_regs->wasconst >> s) & 1))
    {
        *A = (uint32_t)constmap[i][s] + (uint32_t)imm[i];
        return 1;
    }
    return 0;
}

void load_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    int tl = get_reg(map, rt1[i]);
    int th = get_reg(map, rt1[i] | 64);
    const int s = get_reg(map, rs1[i]);
    const int temp = agen_reg(i_regs, i);
    const uint32_t reglist = host_reglist(map);
    const int kind = load_kind(opcode[i]);
    if (rt1[i] == 0)
    {
        tl = th = -1;
    }
    uint32_t A = 0;
    const int c = known_address(i, i_regs, s, &A);
    if (c && (!memtarget(A) || (A & access_mask(opcode[i])) != 0))
    {
        inline_readstub(kind, i, A, map, rt1[i], ccadj[i], reglist);
        if (opcode[i] == 0x27 && th >= 0)
        {
            emit_zeroreg(th);
        }
        return;
    }
    int a = (!c && imm[i] == 0 && s >= 0) ? s : temp;
    if (a < 0)
    {
        compile_fatal("No address register for the load at %x", start + i * 4);
    }
    intptr_t jaddr = 0;
    intptr_t jmis = 0;
    int m;
    const int stub_a = a;
    if (!using_tlb)
    {
        if (!c)
        {
            // A signed-overflow trick tests the range with one compare. a - 0x800000 overflows
            // exactly for 0x80000000 to 0x807FFFFF, where a negative number turns positive:
            // 0x80001000 gives 0x7F801000. Neither 0xA0001000 nor 0x00001000 overflows, so both
            // branch to the stub.
            emit_cmpimm(a, 0x800000);
            jaddr = emit_jcc_site(CC_NO);
            jmis = misaligned_site(i, a);
        }
        m = direct_map_reg(i_regs);
    }
    else
    {
        if (!c)
        {
            jmis = misaligned_site(i, a);
        }
        m = tlb_lookup(i_regs, a, c, A, 0, &jaddr);
    }
    if (tl >= 0)
    {
        int r = a;
        int x = 0;
        switch (opcode[i])
        {
            case 0x20:
            case 0x24:
                if (c)
                {
                    // RDRAM is kept as 32-bit words in host order, so the byte at big-endian
                    // offset 0 of a word is found at offset 3, and so on. For a known address the
                    // correction becomes a displacement: A = 0x80001001 should read 0x80001002, so
                    // x = 1.
                    x = (int)((A ^ 3) - A);
                }
                else
                {
                    // The flipped address may overwrite the plain one when a is temp. That is fine
                    // at this point, because the branches to the stub, which needs the plain
                    // address, have already been emitted.
                    emit_xorimm(a, 3, temp);
                    r = temp;
                }
                if (opcode[i] == 0x20)
                {
                    emit_movsbl_indexed_tlb(x, r, m, tl);
                }
                else
                {
                    emit_movzbl_indexed_tlb(x, r, m, tl);
                }
                break;
            case 0x21:
            case 0x25:
                if (c)
                {
                    // The same correction for halfwords, which swap places within their word:
                    // offset 0 is found at 2 and offset 2 at 0.
                    x = (int)((A ^ 2) - A);
                }
                else
                {
                    emit_xorimm(a, 2, temp);
                    r = temp;
                }
                if (opcode[i] == 0x21)
                {
                    emit_movswl_indexed_tlb(x, r, m, tl);
                }
                else
                {
                    emit_movzwl_indexed_tlb(x, r, m, tl);
                }
                break;
            case 0x37:
                if (th >= 0)
                {
                    // The high word comes first in memory. It is also loaded first because tl can
                    // be the address register itself, as in LD r4, 0(r4); tl may be overwritten
                    // only by the last read.
                    emit_readword_indexed_tlb(0, r, m, th);
                }
                emit_readword_indexed_tlb(4, r, m, tl);
                break;
            default:
                emit_readword_indexed_tlb(0, r, m, tl);
                break;
        }
    }
    if (jaddr)
    {
        // The return address is taken before the LWU step below, so the slow path also passes
        // through the clearing of the upper half.
        add_stub(kind, jaddr, (intptr_t)out, i, stub_a, (intptr_t)i_regs, ccadj[i], reglist);
        add_stub_site(jmis);
    }
    if (opcode[i] == 0x27 && th >= 0)
    {
        emit_zeroreg(th);
    }
}

/* Stores */

static int store_kind(int op)
{
    switch (op)
    {
        case 0x28:
            return STUB_STORE_BYTE;
        case 0x29:
            return STUB_STORE_HALF;
        case 0x3F:
            return STUB_STORE_DWORD;
        default:
            return STUB_STORE_WORD;
    }
}

/* shr temp, 12; cmp byte [invalid_code + temp], 1; jne to the invalidation stub */
static void compiled_code_check(const struct regstat *i_regs, int temp, uint32_t reglist)
{
    // temp must hold the address written; it is turned into the page number and is lost as an
    // address. An entry of 1 means the page has no valid translated code, and the stub is skipped.
    // The low bits do not matter, so an address flipped for a byte or halfword lane gives the same
    // page.
    int inv = get_reg(i_regs->regmap, PREG_INVCODE);
    if (inv < 0)
    {
        emit_lea_rip(g_dr->cached_interp.invalid_code, HOST_TEMPREG);
        inv = HOST_TEMPREG;
    }
    emit_shrimm(temp, 12, temp);
    emit_cmpmem_indexed_byte(temp, inv, 1);
    const intptr_t jinv = emit_jcc_site(CC_NE);
    add_stub(STUB_INVALID_CODE, jinv, (intptr_t)out, reglist, temp, 0, 0, 0);
}

void store_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    const int tl = get_reg(map, rs2[i]);
    const int th = get_reg(map, rs2[i] | 64);
    const int s = get_reg(map, rs1[i]);
    const int temp = agen_reg(i_regs, i);
    const uint32_t reglist = host_reglist(map);
    const int kind = store_kind(opcode[i]);
    if (tl < 0)
    {
        compile_fatal("No value register for the store at %x", start + i * 4);
    }
    uint32_t A = 0;
    const int c = known_address(i, i_regs, s, &A);
    if (c && (!memtarget(A) || (A & access_mask(opcode[i])) != 0))
    {
        inline_writestub(kind, i, A, map, rs2[i], ccadj[i], reglist);
        return;
    }
    if (temp < 0)
    {
        compile_fatal("No address register for the store at %x", start + i * 4);
    }
    int a = (!c && imm[i] == 0 && s >= 0) ? s : temp;
    intptr_t jaddr = 0;
    intptr_t jmis = 0;
    int m;
    if (!using_tlb)
    {
        if (!c)
        {
            if (a == s)
            {
                // The address is needed in temp even when the base register could serve directly:
                // compiled_code_check destroys it after the store, and the guest's register must
                // not change.
                emit_mov(s, temp);
            }
            /* RDRAM through KSEG1 (0xA0000000-0xA07FFFFF) is its KSEG0 view with bit 29 set:
               a store there is a store to the KSEG0 address (the invalidation drops the blocks of
               both views), so both take the direct path. A misaligned address goes to the slow
               path, which raises its address error; the direct access takes the KSEG0 address. */
            emit_andimm(temp, ~0x20000000, HOST_TEMPREG);
            emit_cmpimm(HOST_TEMPREG, 0x800000);
            jaddr = emit_jcc_site(CC_NO);
            a = temp;
            jmis = misaligned_site(i, a);
            // Both branches are behind, so the stub sees the address as the program gave it, while
            // the direct path goes on with the KSEG0 form: 0xA0001234 becomes 0x80001234. The move
            // also frees HOST_TEMPREG, which direct_map_reg may need on the next step.
            emit_mov(HOST_TEMPREG, temp);
        }
        m = direct_map_reg(i_regs);
    }
    else
    {
        if (!c)
        {
            jmis = misaligned_site(i, a);
        }
        m = tlb_lookup(i_regs, a, c, A, 1, &jaddr);
    }
    const int b = using_tlb ? a : temp;
    int x = 0;
    switch (opcode[i])
    {
        case 0x28:
        case 0x29:
        {
            const int lane = opcode[i] == 0x28 ? 3 : 2;
            int r = temp;
            if (c)
            {
                x = (int)((A ^ (uint32_t)lane) - A);
                r = a;
            }
            else
            {
                emit_xorimm(a, lane, temp);
            }
            if (opcode[i] == 0x28)
            {
                emit_writebyte_indexed_tlb(tl, x, r, m);
            }
            else
            {
                emit_writehword_indexed_tlb(tl, x, r, m);
            }
            break;
        }
        case 0x3F:
            emit_writeword_indexed_tlb(th >= 0 ? th : tl, 0, a, m);
            emit_writeword_indexed_tlb(tl, 4, a, m);
            break;
        default:
            emit_writeword_indexed_tlb(tl, 0, a, m);
            break;
    }
    if (!using_tlb)
    {
        compiled_code_check(i_regs, temp, reglist);
    }
    if (jaddr)
    {
        // The return address lies after the compiled-code check, so a store that took the slow
        // path does not run that check.
        add_stub(kind, jaddr, (intptr_t)out, i, b, (intptr_t)i_regs, ccadj[i], reglist);
        add_stub_site(jmis);
    }
}

/* Unaligned loads */

/* The merge of LWL/LWR: t holds the aligned word, f the shift (8 x byte offset). */
static void lwlr_merge(int i, int t, int f, int tl)
{
    // Shifts the memory word into position and keeps the bytes of tl it does not cover. LWL at
    // byte offset 1 with word 0x11223344 and tl 0xAABBCCDD: f = 8, the word becomes 0x22334400,
    // the kept mask is 0x000000FF and the result is 0x223344DD. LWR at the same offset shifts
    // right by 16 and gives 0xAABB1122.
    const int left = opcode[i] == 0x22;
    emit_andimm(f, 24, f);
    if (!left)
    {
        // For 0, 8, 16 and 24, the exclusive or with 24 equals 24 - f, the right shift LWR needs.
        emit_xorimm(f, 24, f);
    }
    // x86 takes a variable shift count in cl, and here it is already there. One scratch register,
    // not the one holding the word, is borrowed through the stack to build the mask.
    if (f == ECX)
    {
        const int r = (t == EDX) ? EBX : EDX;
        emit_pushreg(r);
        emit_movimm(0xFFFFFFFFu, r);
        if (left)
        {
            emit_shlcl(r);
            emit_shlcl(t);
        }
        else
        {
            emit_shrcl(r);
            emit_shrcl(t);
        }
        emit_mov(r, ECX);
        emit_not(ECX, ECX);
        emit_popreg(r);
    }
    else
    {
        // The count moves to cl and the old rcx waits in f. The exchange is 64 bits wide because
        // rcx may hold a full host value such as a pointer.
        emit_xchg64(ECX, f);
        int r = EBP;
        while (r == f || r == t || r == ESP)
        {
            ++r;
        }
        // If the word was in ecx, the exchange has just moved it to f, so it is shifted there and
        // returns to ecx with the move below.
        const int word = (t == ECX) ? f : t;
        emit_pushreg(r);
        emit_movimm(0xFFFFFFFFu, r);
        if (left)
        {
            emit_shlcl(r);
            emit_shlcl(word);
        }
        else
        {
            emit_shrcl(r);
            emit_shrcl(word);
        }
        emit_not(r, r);
        // ecx must get its value back before f is reused for the mask, since f holds the only
        // copy.
        emit_mov64(f, ECX);
        emit_mov(r, f);
        emit_popreg(r);
    }
    emit_and(f, tl, tl);
    emit_or(t, tl, tl);
}

// LWL, LWR, LDL and LDR: f takes the shift count, t (with t2 for a doubleword) the aligned memory
// value, and the two are then merged into rt. Words are merged in line and doublewords by a helper
// routine.
void loadlr_assemble_x64(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    struct new_dynarec_hot_state *h = dr_hot();
    const int tl = (rt1[i] == 0) ? -1 : get_reg(map, rt1[i]);
    const int th = (rt1[i] == 0) ? -1 : get_reg(map, rt1[i] | 64);
    const int s = get_reg(map, rs1[i]);
    const int t = get_reg(map, PREG_TEMP);
    const int t2 = get_reg(map, PREG_TEMP | 64);
    const int f = get_reg(map, -1);
    const int dword = opcode[i] == 0x1A || opcode[i] == 0x1B;
    const uint32_t mask = dword ? 7 : 3;
    if (t < 0 || f < 0)
    {
        compile_fatal("No temporary for the unaligned load at %x", start + i * 4);
    }
    // f is a free register that the map does not list, yet its shift count has to survive the slow
    // path's call, so it is added by hand.
    const uint32_t reglist = host_reglist(map) | (1u << f);
    uint32_t A = 0;
    const int c = known_address(i, i_regs, s, &A);
    const int a = (!c && imm[i] == 0 && s >= 0) ? s : t;
    if (c)
    {
        emit_movimm((A & mask) * 8, f);
    }
    else
    {
        // This is eight times the whole address; the merge masks it down later. It must be emitted
        // before t receives the aligned address, because a and t can be the same register.
        emit_lea8(a, f);
    }
    if (c && !memtarget(A))
    {
        /* As on the other path, a word is read through its own address (a fault reports it). */
        inline_readstub(dword ? STUB_LOAD_DWORD : STUB_LOAD_WORD, i, dword ? A & ~mask : A, map,
                        PREG_TEMP, ccadj[i], reglist);
    }
    else
    {
        intptr_t jaddr = 0;
        int m;
        /* A doubleword is read aligned (the slow path too); a word through its own address. */
        const int checked = dword ? t : a;
        if (dword)
        {
            emit_andimm(a, -8, t);
        }
        if (!using_tlb)
        {
            if (!c)
            {
                emit_cmpimm(checked, 0x800000);
                jaddr = emit_jcc_site(CC_NO);
            }
            m = direct_map_reg(i_regs);
        }
        else
        {
            m = tlb_lookup(i_regs, checked, c, A, 0, &jaddr);
        }
        if (dword)
        {
            if (t2 >= 0)
            {
                // t is the address as well as the destination of the low word, so the high word is
                // read first.
                emit_readword_indexed_tlb(0, t, m, t2);
            }
            emit_readword_indexed_tlb(4, t, m, t);
        }
        else
        {
            // Rounding down to the word happens after the lookup and its branch, so the stub still
            // gets the unrounded address in a.
            emit_andimm(a, -4, t);
            emit_readword_indexed_tlb(0, t, m, t);
        }
        if (jaddr)
        {
            add_stub(dword ? STUB_LOAD_DWORD : STUB_LOAD_WORD, jaddr, (intptr_t)out, i, checked,
                     (intptr_t)i_regs, ccadj[i], reglist);
        }
    }
    // With no destination there is nothing to merge; the read above was emitted for the exceptions
    // it can raise.
    if (tl < 0)
    {
        return;
    }
    if (!dword)
    {
        lwlr_merge(i, t, f, tl);
        return;
    }
    emit_andimm(f, 56, f);
    // These registers need no saving around the merge: f, t and t2 are finished with once copied
    // to memory, and tl and th receive the result after the call.
    uint32_t keep = host_reglist(map) & ~(1u << f) & ~(1u << tl) & ~(1u << t);
    if (th >= 0)
    {
        keep &= ~(1u << th);
    }
    if (t2 >= 0)
    {
        keep &= ~(1u << t2);
    }
    save_caller_regs(keep);
    // ldl_merge and ldr_merge work through memory: rd carries the shift in bits, rs the doubleword
    // read, and rt the old register value, which the result replaces.
    emit_writeword_rip(f, &h->rd);
    emit_writeword_rip(t, &h->rs);
    if (t2 >= 0)
    {
        emit_writeword_rip(t2, (const char *)&h->rs + 4);
    }
    emit_writeword_rip(tl, &h->rt);
    if (th >= 0)
    {
        emit_writeword_rip(th, (const char *)&h->rt + 4);
    }
    emit_call(opcode[i] == 0x1A ? (const void *)ldl_merge : (const void *)ldr_merge);
    restore_caller_regs(keep);
    emit_readword_rip(&h->rt, tl);
    if (th >= 0)
    {
        emit_readword_rip((const char *)&h->rt + 4, th);
    }
}

/* Unaligned stores */

/* One case (byte offset k) of SWL/SWR on the word w = temp - k, value v. */
static void swlr_case(int left, int k, int temp, int m, int v, int rotate)
{
    // The displacement -k takes temp back to the start of its word, where host offset 3 is the
    // first big-endian byte. SWL with k = 1 and v = 0x11223344 rotates to 0x44112233, writes
    // halfword 0x2233 at w, rotates on, and writes byte 0x11 at w + 2. The rotations of each case
    // add up to 32, so the guest register ends unchanged. They are skipped for r0.
    const int w = -k;
    if (left)
    {
        switch (k)
        {
            case 0:
                emit_writeword_indexed_tlb(v, w, temp, m);
                break;
            case 1:
                if (rotate)
                {
                    emit_rorimm(v, 8, v);
                }
                emit_writehword_indexed_tlb(v, w, temp, m);
                if (rotate)
                {
                    emit_rorimm(v, 16, v);
                }
                emit_writebyte_indexed_tlb(v, w + 2, temp, m);
                if (rotate)
                {
                    emit_rorimm(v, 8, v);
                }
                break;
            case 2:
                if (rotate)
                {
                    emit_rorimm(v, 16, v);
                }
                emit_writehword_indexed_tlb(v, w, temp, m);
                if (rotate)
                {
                    emit_rorimm(v, 16, v);
                }
                break;
            default:
                if (rotate)
                {
                    emit_rorimm(v, 24, v);
                }
                emit_writebyte_indexed_tlb(v, w, temp, m);
                if (rotate)
                {
                    emit_rorimm(v, 8, v);
                }
                break;
        }
    }
    else
    {
        switch (k)
        {
            case 0:
                emit_writebyte_indexed_tlb(v, w + 3, temp, m);
                break;
            case 1:
                emit_writehword_indexed_tlb(v, w + 2, temp, m);
                break;
            case 2:
                emit_writebyte_indexed_tlb(v, w + 1, temp, m);
                if (rotate)
                {
                    emit_rorimm(v, 8, v);
                }
                emit_writehword_indexed_tlb(v, w + 2, temp, m);
                if (rotate)
                {
                    emit_rorimm(v, 24, v);
                }
                break;
            default:
                emit_writeword_indexed_tlb(v, w, temp, m);
                break;
        }
    }
}

void storelr_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    const int tl = get_reg(map, rs2[i]);
    const int th = get_reg(map, rs2[i] | 64);
    const int s = get_reg(map, rs1[i]);
    const int temp = agen_reg(i_regs, i);
    const int u0 = get_reg(map, PREG_TEMP);
    const uint32_t reglist = host_reglist(map);
    const int op = opcode[i];
    const int dword = op == 0x2C || op == 0x2D;
    const int left = op == 0x2A || op == 0x2C;
    if (tl < 0 || temp < 0)
    {
        compile_fatal("No registers for the unaligned store at %x", start + i * 4);
    }
    uint32_t A = 0;
    const int c = known_address(i, i_regs, s, &A);
    const int a = (!c && imm[i] == 0 && s >= 0) ? s : temp;
    intptr_t jaddr = 0;
    int m;
    if (!using_tlb)
    {
        if (!c)
        {
            emit_cmpimm(a, 0x800000);
            // The copy sits between the compare and its branch on purpose: a mov leaves the flags
            // alone, and the stub reads the address from temp.
            if (a != temp)
            {
                emit_mov(a, temp);
            }
            jaddr = emit_jcc_site(CC_NO);
        }
        else if (!memtarget(A))
        {
            // The known address cannot use the direct path, so an unconditional jump leads to the
            // stub, which returns after the direct code.
            jaddr = emit_jmp_site();
        }
        m = direct_map_reg(i_regs);
    }
    else
    {
        m = tlb_lookup(i_regs, a, c, A, 1, &jaddr);
        if (a != temp)
        {
            emit_mov(a, temp);
        }
    }
    const int rotate = rs2[i] != 0;
    /* The partial word takes the high half for SDL, the low half for SDR and SWL/SWR. */
    const int v = (dword && left && th >= 0) ? th : tl;
    if (dword && rs2[i] != 0 && u0 < 0)
    {
        compile_fatal("No temporary for the unaligned store at %x", start + i * 4);
    }
    // For r0 both words are zero, so tl can serve as the other word and no temporary is needed.
    const int u = (rs2[i] == 0) ? tl : u0;
    const int hi = th >= 0 ? th : tl;
    /* One case of the dispatch on the two low address bits; SDL/SDR also leave the other word
       of the doubleword (V >> 8k, or V >> 8(k + 1)) in u. */
    auto emit_case = [&](int k)
    {
        swlr_case(left, k, temp, m, v, rotate);
        if (dword && rs2[i] != 0)
        {
            // Low 32 bits of the shifted doubleword, for V = 0x1122334455667788. SDL at offset 1
            // fills the following word with V >> 8, which is 0x44556677; SDR at offset 4 (k = 0)
            // fills the preceding word with the same value. A shift of 32 is just the high word
            // and is copied, because the 32-bit double shift cannot express it.
            const int shift = left ? 8 * k : 8 * (k + 1);
            if (shift == 0)
            {
                emit_mov(tl, u);
            }
            else if (shift == 32)
            {
                emit_mov(hi, u);
            }
            else
            {
                emit_shrdimm(tl, hi, shift, u);
            }
        }
    };
    // The four cases are chosen at run time from bit 1 and then bit 0 of the address, and each
    // path jumps to the common end except the last, which falls through.
    test_low_bits(temp, 2);
    const intptr_t j23 = emit_jcc_site(CC_NE);
    test_low_bits(temp, 1);
    const intptr_t j1 = emit_jcc_site(CC_NE);
    emit_case(0);
    const intptr_t done0 = emit_jmp_site();
    set_jump_target(j1, (intptr_t)out);
    emit_case(1);
    const intptr_t done1 = emit_jmp_site();
    set_jump_target(j23, (intptr_t)out);
    test_low_bits(temp, 1);
    const intptr_t j3 = emit_jcc_site(CC_NE);
    emit_case(2);
    const intptr_t done2 = emit_jmp_site();
    set_jump_target(j3, (intptr_t)out);
    emit_case(3);
    set_jump_target(done0, (intptr_t)out);
    set_jump_target(done1, (intptr_t)out);
    set_jump_target(done2, (intptr_t)out);
    if (dword)
    {
        test_low_bits(temp, 4);
        // The other word is touched only if the access crosses into it: SDL continues into the
        // second word when it starts in the first, and SDR reaches back to the first when its
        // address lies in the second.
        const intptr_t over = emit_jcc_site(left ? CC_NE : CC_E);
        // Rounding temp keeps it in the same page, so it still serves compiled_code_check below.
        emit_andimm(temp, -4, temp);
        emit_writeword_indexed_tlb(u, left ? 4 : -4, temp, m);
        set_jump_target(over, (intptr_t)out);
    }
    if (!using_tlb)
    {
        compiled_code_check(i_regs, temp, reglist);
    }
    if (jaddr)
    {
        add_stub(STUB_STORE_UNALIGNED, jaddr, (intptr_t)out, i, using_tlb ? a : temp,
                 (intptr_t)i_regs, ccadj[i], reglist);
    }
}

/* Coprocessor 1 loads and stores */

void c1ls_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    struct new_dynarec_hot_state *h = dr_hot();
    const int tl = get_reg(map, PREG_TEMP);
    const int th = get_reg(map, PREG_TEMP | 64);
    const int s = get_reg(map, rs1[i]);
    const int temp = agen_reg(i_regs, i);
    const int ft = (int)((source[i] >> 16) & 31);
    const int op = opcode[i];
    const int load = op == 0x31 || op == 0x35;
    const int dbl = op == 0x35 || op == 0x3D;
    if (tl < 0 || temp < 0 || (dbl && th < 0))
    {
        compile_fatal("No registers for the FPU access at %x", start + i * 4);
    }
    const void *fpr =
        dbl ? (const void *)&h->cp1_regs_double[ft] : (const void *)&h->cp1_regs_word[ft];
    uint32_t reglist = host_reglist(map);
    if (load)
    {
        // For a load, temp holds the pointer to the FPU register. Listing it makes the stub
        // preserve it over the call, and the returned value can then be stored through it.
        reglist |= 1u << temp;
    }
    // This comes before any other code of the instruction, because the exception path writes back
    // the state as it was on entry.
    cop1_usable_check(i, i_regs);
    if (!load)
    {
        emit_readptr_rip(fpr, tl);
        if (dbl)
        {
            // tl is still the pointer here, so the high half is read before the low half replaces
            // it.
            emit_readword_indexed(4, tl, th);
        }
        emit_readword_indexed(0, tl, tl);
    }
    uint32_t A = 0;
    const int c = known_address(i, i_regs, s, &A);
    // A load can keep its address in tl, which is overwritten only by the loaded value; a store
    // already has its value there and uses temp.
    int a = (!c && imm[i] == 0 && s >= 0) ? s : (load ? tl : temp);
    const int known_misaligned = c && (A & access_mask(op)) != 0;
    intptr_t jaddr = 0;
    intptr_t jmis = 0;
    int m;
    int pointer_loaded = 0;
    if (!using_tlb)
    {
        if (!c)
        {
            emit_cmpimm(a, 0x800000);
            if (load)
            {
                // The pointer must be in temp before the branch below, because the stub returns to
                // the code that stores through it. A plain load leaves the flags of the compare
                // intact.
                emit_readptr_rip(fpr, temp);
                pointer_loaded = 1;
            }
            else if (a == s)
            {
                /* Before the branch: the slow path takes the address from temp as well. */
                emit_mov(s, temp);
                a = temp;
            }
            jaddr = emit_jcc_site(CC_NO);
            jmis = misaligned_site(i, a);
        }
        else if (!memtarget(A) || known_misaligned)
        {
            jaddr = emit_jmp_site();
        }
        m = direct_map_reg(i_regs);
    }
    else
    {
        /* A load's register pointer is read before the lookup's branch to the slow path, whose
           return stores through it. */
        if (load)
        {
            emit_readptr_rip(fpr, temp);
            pointer_loaded = 1;
        }
        jmis = c ? (known_misaligned ? emit_jmp_site() : 0) : misaligned_site(i, a);
        m = tlb_lookup(i_regs, a, c, A, !load, &jaddr);
        // The lookup emits no branch for a known RDRAM load. The misalignment jump, if there is
        // one, then takes the first place, since a stub is created only when jaddr is set.
        if (jaddr == 0)
        {
            jaddr = jmis;
            jmis = 0;
        }
    }
    if (load && !pointer_loaded)
    {
        emit_readptr_rip(fpr, temp);
    }
    const int b = a;
    if (load)
    {
        if (dbl)
        {
            // tl may be the address register, so it is written last.
            emit_readword_indexed_tlb(0, a, m, th);
            emit_readword_indexed_tlb(4, a, m, tl);
        }
        else
        {
            emit_readword_indexed_tlb(0, a, m, tl);
        }
    }
    else
    {
        if (dbl)
        {
            emit_writeword_indexed_tlb(th, 0, a, m);
            emit_writeword_indexed_tlb(tl, 4, a, m);
        }
        else
        {
            emit_writeword_indexed_tlb(tl, 0, a, m);
        }
        if (!using_tlb)
        {
            if (a != temp)
            {
                emit_mov(a, temp);
            }
            compiled_code_check(i_regs, temp, reglist);
        }
    }
    if (jaddr)
    {
        add_stub(load ? (dbl ? STUB_LOAD_DWORD : STUB_LOAD_WORD)
                      : (dbl ? STUB_STORE_DWORD : STUB_STORE_WORD),
                 jaddr, (intptr_t)out, i, b, (intptr_t)i_regs, ccadj[i], reglist);
        add_stub_site(jmis);
    }
    if (load)
    {
        if (dbl)
        {
            emit_writeword_indexed(th, 4, temp);
        }
        emit_writeword_indexed(tl, 0, temp);
    }
}

// Reached when Status shows Coprocessor 1 as unusable. Slot [6] of this record is the delay-slot
// mark, not a cycle adjustment as in the memory stubs. The stub ends by jumping to the exception
// routine and has no return to the block.
void do_cop1stub(int n)
{
    const intptr_t *st = stubs[n];
    const int i = (int)st[3];
    const struct regstat *i_regs = (const struct regstat *)st[5];
    const int ds = (int)st[6];
    set_jump_target(st[1], (intptr_t)out);
    if (!ds)
    {
        // Constants that exist only at translation time are put in their registers first, so the
        // write-back that follows stores real values.
        load_all_consts(regs[i].regmap_entry, regs[i].was32, regs[i].wasdirty, regs[i].wasconst, i);
    }
    /* The instruction has done nothing yet: the state of its entry goes to memory. */
    wb_dirtys(i_regs->regmap_entry, i_regs->was32, i_regs->wasdirty);
    if (regs[i].regmap_entry[HOST_CCREG] != PREG_CYCLES)
    {
        emit_loadreg(PREG_CYCLES, HOST_CCREG);
    }
    // An exception in a delay slot is reported at the branch before it. With i = 5 and ds = 1 this
    // is start + 16, otherwise start + 20.
    emit_movimm(start + (uint32_t)(i - ds) * 4, EAX);
    // The cycles of the instructions already run in this block are added now, since the block is
    // left here.
    emit_addimm(HOST_CCREG, ccadj[i] * (int)count_per_op(), HOST_CCREG);
    emit_jmp(ds ? (const void *)fp_exception_ds : (const void *)fp_exception);
}
