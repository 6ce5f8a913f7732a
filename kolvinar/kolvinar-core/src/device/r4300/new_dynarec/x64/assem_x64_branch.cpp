/* Cycle accounting at branches and its stubs, J/JAL and JR/JALR, delay slots, system calls,
 * instructions run through the interpreter, and the COP0 instructions. */

#include "device/r4300/new_dynarec/x64/assem_x64.h"

#include "api/callbacks.h"

// Emits x86-64 code for the R4300 instructions that leave straight-line execution or call C
// helpers. An assembler takes an instruction index and the register map at that point, emits at
// the shared output pointer, and leaves forward jumps to the linker or to stubs. At a branch,
// do_cc emits the cycle check and queues a stub that do_ccstub later fills in, so both must agree
// on what has already been added to the counter. Jumps run the delay slot through ds_assemble
// before they reconcile registers and leave. The global is_delayslot tells the assemblers which
// address and write-back a faulting instruction needs.
static void counter_to_edx(const int8_t map[])
{
    if (map[HOST_CCREG] == PREG_CYCLES)
    {
        emit_mov(ESI, EDX);
    }
    else
    {
        emit_readword_rip(&dr_hot()->cycle_count, EDX);
    }
}

/* COP0 */

void cop0_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    struct new_dynarec_hot_state *h = dr_hot();
    // Bits 0-2 and 8-11 stand for rax, rcx, rdx and r8-r11, which a callee may overwrite in the
    // Windows x64 calling convention. The counter's rsi is outside the mask because callees
    // preserve it.
    uint32_t list = host_reglist(map) & 0xF07;
    // The counter register lags behind inside a block: ccadj holds the instructions not yet added,
    // and the helpers get that lag as a separate argument.
    const int diff = (int)count_per_op() * ccadj[i];
    const int copr = (int)((source[i] >> 11) & 31);
    switch (opcode2[i])
    {
        case 0: /* MFC0 */
        {
            const int t = rt1[i] ? get_reg(map, rt1[i]) : -1;
            // With r0 as destination, or no host register given to the result, the read has no
            // visible effect and no code is emitted.
            if (t < 0)
            {
                return;
            }
            // The old value of the destination is about to be replaced, so it needs no saving.
            list &= ~(1u << t);
            save_regs(list);
            emit_movimm((uint32_t)copr, ECX);
            counter_to_edx(map);
            emit_movimm((uint32_t)diff, R8);
            emit_call((const void *)MFC0_new);
            restore_regs(list);
            // The result travels through memory and is read after restore_regs, so restoring the
            // saved registers cannot overwrite it.
            emit_readword_rip(&h->rt, t);
            return;
        }
        case 4: /* MTC0 */
        {
            const int s = get_reg(map, rs1[i]);
            if (s < 0)
            {
                compile_fatal("No source register for MTC0 at %x", start + i * 4);
            }
            save_regs(list);
            // The source goes to memory before the arguments are loaded, since s may itself be
            // ecx, edx or r8.
            emit_writeword_rip(s, &h->rt);
            counter_to_edx(map);
            emit_movimm((uint32_t)copr, ECX);
            emit_movimm((uint32_t)diff, R8);
            // A Status write passes the address of the following instruction, other registers the
            // address of this one. With start 0x80001000 and i = 3, Status gives 0x80001010 and
            // Compare 0x8000100C.
            emit_movimm(start + (uint32_t)i * 4 + (copr == CP0_STATUS_REG ? 4 : 0), R9);
            emit_call((const void *)MTC0_new);
            restore_regs(list);
            /* An interrupt the write enables, or an end of the run, leaves through do_interrupt. */
            emit_pending_exception_check(i_regs, !is_delayslot, i);
            if ((copr == CP0_COUNT_REG || copr == CP0_COMPARE_REG || copr == CP0_STATUS_REG) &&
                map[HOST_CCREG] == PREG_CYCLES)
            {
                // The call leaves the host register with the count from before it, so the count is
                // read again from its home.
                emit_loadreg(PREG_CYCLES, HOST_CCREG);
            }
            // A write to Status can switch the FPU on or off, so what was known about COP1 being
            // usable no longer holds for the instructions after this one.
            cop1_usable = 0;
            return;
        }
        case 0x10:
            break;
        default:
            return;
    }
    switch (source[i] & 0x3F)
    {
        case 0x01:
            save_regs(list);
            emit_call((const void *)TLBR_new);
            restore_regs(list);
            break;
        case 0x02:
        case 0x06:
            save_regs(list);
            emit_movimm(start + (uint32_t)i * 4, ECX);
            counter_to_edx(map);
            emit_movimm((uint32_t)diff, R8);
            emit_call((source[i] & 0x3F) == 0x02 ? (const void *)TLBWI_new
                                                 : (const void *)TLBWR_new);
            restore_regs(list);
            break;
        case 0x08:
            save_regs(list);
            emit_call((const void *)TLBP_new);
            restore_regs(list);
            break;
        case 0x18:
            if (is_delayslot)
            {
                // Must come before eax is loaded below, as eax may still hold a dirty guest
                // register.
                wb_dirtys(map, i_regs->is32, i_regs->dirty);
            }
            if (map[HOST_CCREG] != PREG_CYCLES)
            {
                emit_loadreg(PREG_CYCLES, HOST_CCREG);
            }
            emit_addimm(HOST_CCREG, diff, HOST_CCREG);
            emit_movimm(start + (uint32_t)i * 4, EAX);
            // A jump, not a call: control does not return here, so the outstanding cycles have to
            // be in the counter by now.
            emit_jmp((const void *)jump_eret);
            break;
        default:
            break;
    }
}

/* System calls and instructions run through the interpreter */

void syscall_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    if (is_delayslot)
    {
        wb_dirtys(map, i_regs->is32, i_regs->dirty);
    }
    if (map[HOST_CCREG] != PREG_CYCLES)
    {
        emit_loadreg(PREG_CYCLES, HOST_CCREG);
    }
    // In a delay slot the address passed is that of the branch, one instruction earlier, as MIPS
    // restarts at the branch after such an exception. With start 0x80000000 and i = 5 that is
    // 0x80000010 instead of 0x80000014.
    emit_movimm(start + (uint32_t)(i - (is_delayslot ? 1 : 0)) * 4, EAX);
    emit_addimm(HOST_CCREG, ccadj[i] * (int)count_per_op(), HOST_CCREG);
    emit_jmp(is_delayslot ? (const void *)jump_syscall_ds : (const void *)jump_syscall);
}

// Falls back to the C interpreter for one instruction: registers go to memory, interpret_new runs,
// and the map is loaded again. That makes it independent of which registers the instruction reads
// or writes.
void interp_assemble(int i, const struct regstat *i_regs)
{
    const int8_t *map = i_regs->regmap;
    struct new_dynarec_hot_state *h = dr_hot();
    /* The interpreter sees every register in memory: constants not yet in their registers first
       take their values. */
    load_all_consts(map, i_regs->is32, i_regs->dirty, i_regs->isconst, i);
    wb_dirtys(map, i_regs->is32, i_regs->dirty);
    // The empty list is enough because dirty values are already in memory and load_all_regs
    // fetches everything mapped after the call.
    save_regs(0);
    emit_movimm(source[i], ECX);
    // Instruction addresses are multiples of 4, so bit 0 is free to carry the delay-slot flag:
    // 0x80000010 becomes 0x80000011.
    emit_movimm(start + (uint32_t)i * 4 + (is_delayslot ? 1 : 0), EDX);
    if (map[HOST_CCREG] == PREG_CYCLES)
    {
        emit_mov(ESI, R8);
    }
    else
    {
        emit_readword_rip(&h->cycle_count, R8);
    }
    emit_movimm((uint32_t)(ccadj[i] * (int)count_per_op()), R9);
    emit_call((const void *)interpret_new);
    restore_regs(0);
    if (map[HOST_CCREG] == PREG_CYCLES)
    {
        // Done before the exception test, so the path into do_interrupt also has the current count
        // in the register.
        emit_loadreg(PREG_CYCLES, HOST_CCREG);
    }
    emit_cmpmem_imm_byte(&h->pending_exception, 0);
    const intptr_t ok = emit_jcc_site(CC_E);
    emit_jmp((const void *)do_interrupt);
    set_jump_target(ok, (intptr_t)out);
    /* The instruction may have written any register's home. */
    load_all_regs(map);
    cop1_usable = 0;
}

/* Cycle accounting */

void do_cc(int i, const int8_t i_regmap[], int *adj, uint32_t addr, int taken, int invert)
{
    (void)i_regmap;
    // The counter runs upward and an event is due once it is no longer negative. The caller gets
    // in adj the lag the target's code will itself account for later; a nonzero adj means the
    // caller still has to correct the counter, unless invert is set.
    const int cpo = (int)count_per_op();
    if (internal_branch(branch_regs[i].is32, ba[i]))
    {
        const int t = (int)((ba[i] - start) >> 2);
        *adj = is_ds[t] ? -1 : ccadj[t];
    }
    else
    {
        *adj = 0;
    }
    const int count = ccadj[i];
    intptr_t jaddr;
    intptr_t ret;
    int a;
    if (taken == 1 && ba[i] == start + (uint32_t)i * 4 && source[i + 1] == 0)
    {
        /* An idle loop: the counter moves to the next event at once, as the interpreters' idle
           skip does: max(counter, 0) plus the loop's own two instructions, every round. */
        if (count != 0)
        {
            // Emitted ahead of the return point, so the cycles before the loop are added once and
            // not again on each round.
            emit_addimm(HOST_CCREG, count * cpo, HOST_CCREG);
        }
        ret = (intptr_t)out;
        // Shifting right by 31 and inverting gives a mask of zeros for a negative count and of
        // ones otherwise. A count of -300 becomes 0, a count of 6 stays 6, and with 2 cycles per
        // instruction they leave as 4 and 10.
        emit_mov(ESI, HOST_TEMPREG);
        emit_sarimm(HOST_TEMPREG, 31, HOST_TEMPREG);
        emit_not(HOST_TEMPREG, HOST_TEMPREG);
        emit_and(ESI, HOST_TEMPREG, ESI);
        emit_addimm(HOST_CCREG, 2 * cpo, HOST_CCREG);
        // The jump to the stub is unconditional, and the stub returns to the masking step above,
        // so the loop repeats until an event sends execution elsewhere.
        jaddr = emit_jmp_site();
        a = 0;
    }
    else if (*adj == 0 || invert)
    {
        // The 2 covers the branch and its delay slot. The register is updated for good here, so
        // the stub gets a = 0 and has nothing to add or take back.
        emit_addimm_and_set_flags(cpo * (count + 2), HOST_CCREG);
        jaddr = emit_jcc_site(CC_NS);
        ret = (intptr_t)out;
        a = 0;
    }
    else
    {
        // Tests the sum without changing the register. With 2 cycles per instruction and count = 3
        // the comparison is against -10: a count of -8 would reach 2 and goes to the stub, -12
        // would reach -2 and runs on. The stub gets a = 5 to apply the addition for itself.
        emit_cmpimm(HOST_CCREG, -cpo * (count + 2));
        jaddr = emit_jcc_site(CC_NS);
        ret = (intptr_t)out;
        a = count + 2;
    }
    // An address of -1 tells do_ccstub to work out the destination at run time; it cannot clash
    // with a real target, which is a multiple of 4.
    add_stub(STUB_CYCLES, jaddr, ret, a, i, (intptr_t)(int32_t)addr, taken, 0);
}

/* Work registers of the branch re-evaluation: the first three (rsp and rsi excluded) holding
   neither operand. */
static void branch_work_regs(int i, int *A, int *B, int *N)
{
    int found[3] = {-1, -1, -1};
    int n = 0;
    for (int hr = 0; hr < HOST_REGS && n < 3; ++hr)
    {
        if (hr == EXCLUDE_REG || hr == HOST_CCREG)
        {
            continue;
        }
        // Masking with 63 drops the flag for the upper half, so registers holding either half of
        // an operand are passed over. Other guest values may be overwritten, which is allowed
        // because do_ccstub saves the registers before evaluate_branch runs.
        const int c = branch_regs[i].regmap[hr] & 63;
        if (branch_regs[i].regmap[hr] >= 0 && (c == rs1[i] || c == rs2[i]))
        {
            continue;
        }
        found[n++] = hr;
    }
    *A = found[0];
    *B = found[1];
    *N = found[2];
}

static void compare_or_test(int x, int y)
{
    if (y >= 0)
    {
        emit_cmp(x, y);
    }
    else
    {
        // A missing second operand stands for r0, and testing a register with itself sets the
        // flags as a comparison with zero does.
        emit_test(x, x);
    }
}

/* The branch's outcome again, into a register: the target or the fall-through address. */
static int evaluate_branch(int i)
{
    const int8_t *map = branch_regs[i].regmap;
    int s1l = get_reg(map, rs1[i]);
    int s1h = get_reg(map, rs1[i] | 64);
    int s2l = get_reg(map, rs2[i]);
    int s2h = get_reg(map, rs2[i] | 64);
    // A lone r0 operand is moved to the second place, so the code below needs to handle a missing
    // register there alone.
    if (rs1[i] == 0)
    {
        s1l = s2l;
        s1h = s2h;
        s2l = s2h = -1;
    }
    else if (rs2[i] == 0)
    {
        s2l = s2h = -1;
    }
    if (((branch_regs[i].is32 >> rs1[i]) & 1) && ((branch_regs[i].is32 >> rs2[i]) & 1))
    {
        // When both operands are sign-extended 32-bit values, the low words decide the comparison
        // and the upper halves are ignored.
        s1h = s2h = -1;
    }
    int A, B, N;
    branch_work_regs(i, &A, &B, &N);
    const uint32_t T = ba[i];
    const uint32_t F = start + (uint32_t)i * 4 + 8;
    if (itype[i] == ITYPE_BRANCH)
    {
        if (s1l < 0)
        {
            /* both operands r0: BEQ/BLEZ always taken, BNE/BGTZ never */
            emit_movimm((opcode[i] & 1) ? F : T, A);
            return A;
        }
        // The mask drops bit 4, which marks the likely forms: 0x15 (BNEL) and 0x05 (BNE) both give
        // 5.
        switch (opcode[i] & 0x2F)
        {
            case 4:
            case 5:
                if ((opcode[i] & 0x2F) == 4)
                {
                    // A starts as the outcome for equal operands and B holds the one for unequal
                    // operands, so a difference in either half moves B into A.
                    emit_mov2imm_compact((int)T, A, (int)F, B);
                }
                else
                {
                    emit_mov2imm_compact((int)F, A, (int)T, B);
                }
                if (s1h >= 0)
                {
                    compare_or_test(s1h, s2h);
                    emit_cmovne_reg(B, A);
                }
                compare_or_test(s1l, s2l);
                emit_cmovne_reg(B, A);
                return A;
            case 6:
                emit_mov2imm_compact((int)T, B, (int)F, A);
                emit_cmpimm(s1l, 1);
                if (s1h >= 0)
                {
                    // For 64 bits, the low word first picks taken if it is zero, a nonzero upper
                    // word then overrides that with not taken, and a negative one finally picks
                    // taken. For 0x0000000100000000 the steps give T, F, F: greater than zero, so
                    // no branch. The copy sits between compare and cmov because mov leaves the
                    // flags alone.
                    emit_mov(A, N);
                    emit_cmovb_reg(B, A);
                    emit_test(s1h, s1h);
                    emit_cmovne_reg(N, A);
                    emit_cmovs_reg(B, A);
                }
                else
                {
                    emit_cmovl_reg(B, A);
                }
                return A;
            default:
                emit_mov2imm_compact((int)T, A, (int)F, N);
                emit_cmpimm(s1l, 1);
                if (s1h >= 0)
                {
                    // The mirror image of the case above: A goes to F for a zero low word, back to
                    // T for a nonzero upper word, and to F for a negative one.
                    emit_mov(A, B);
                    emit_cmovb_reg(N, A);
                    emit_test(s1h, s1h);
                    emit_cmovne_reg(B, A);
                    emit_cmovs_reg(N, A);
                }
                else
                {
                    emit_cmovl_reg(N, A);
                }
                return A;
        }
    }
    if (itype[i] == ITYPE_BRANCH_REGIMM)
    {
        if (s1l < 0)
        {
            emit_movimm((opcode2[i] & 1) ? T : F, A);
            return A;
        }
        // The mask ignores bits 1 and 4, the likely and link variants, so the four less-than-zero
        // forms 0x00, 0x02, 0x10 and 0x12 share this arm.
        if ((opcode2[i] & 0x2D) == 0)
        {
            emit_mov2imm_compact((int)T, B, (int)F, A);
        }
        else
        {
            emit_mov2imm_compact((int)T, A, (int)F, B);
        }
        // The sign is in the upper half when one is mapped, otherwise in the low word.
        const int r = s1h >= 0 ? s1h : s1l;
        emit_test(r, r);
        emit_cmovs_reg(B, A);
        return A;
    }
    /* BC1T / BC1F on FCR31's condition bit */
    if (s1l < 0)
    {
        compile_fatal("No FCR31 register for the branch at %x", start + i * 4);
    }
    // Bit 16 of the instruction separates branch-if-true from branch-if-false; swapping the two
    // constants lets both use the same test of bit 23.
    if (source[i] & 0x10000)
    {
        emit_mov2imm_compact((int)T, B, (int)F, A);
    }
    else
    {
        emit_mov2imm_compact((int)T, A, (int)F, B);
    }
    emit_testimm(s1l, 0x800000);
    emit_cmovne_reg(B, A);
    return A;
}

// Finds the register with the jump target after the delay slot has run. The condition must stay
// the same as in rjump_assemble, which makes the copy this relies on.
static int jump_register(int i)
{
    const int8_t *map = branch_regs[i].regmap;
    if (rs1[i] != 0 && (rs1[i] == rt1[i + 1] || rs1[i] == rt2[i + 1]))
    {
        return get_reg(map, PREG_JUMPADDR);
    }
    return get_reg(map, rs1[i]);
}

// Emits the slow path of a cycle check: write back what the event may need, publish the resume
// address in pcaddr, call cc_event, then either leave for the address it returns or go back to the
// main path. The entries of st are in the order of the add_stub arguments.
void do_ccstub(int n)
{
    const intptr_t *st = stubs[n];
    const int a = (int)st[3];
    const int i = (int)st[4];
    const int32_t c = (int32_t)st[5];
    const int outcome = (int)st[6];
    const int cpo = (int)count_per_op();
    struct new_dynarec_hot_state *h = dr_hot();
    set_jump_target(st[1], (intptr_t)out);
    const int internal = internal_branch(branch_regs[i].is32, ba[i]);
    const int t = internal ? (int)((ba[i] - start) >> 2) : 0;
    if (outcome == OUTCOME_NULLIFIED)
    {
        // The delay slot did not run on this path, so the registers are described by regs[i] and
        // not by branch_regs[i].
        wb_dirtys(regs[i].regmap, regs[i].is32, regs[i].dirty);
    }
    else if (outcome == OUTCOME_TAKEN)
    {
        if (internal)
        {
            const uint64_t is32 = branch_regs[i].is32;
            for (int hr = 0; hr < HOST_REGS; ++hr)
            {
                // Picks values that stay in the same host register at the target and are dirty on
                // both sides. The jump carries them over without a store, so their homes are out
                // of date if the event leaves.
                const int code = branch_regs[i].regmap[hr];
                if (hr == EXCLUDE_REG || code <= 0 || code == PREG_CYCLES ||
                    code != regs[t].regmap_entry[hr])
                {
                    continue;
                }
                if (!((regs[t].dirty >> hr) & 1) || !((branch_regs[i].dirty >> hr) & 1))
                {
                    continue;
                }
                // Skips a value known as 32 bits here for which the target still needs a separate
                // upper half.
                if (((is32 & ~regs[t].was32 & ~unneeded_reg_upper[t]) >> (code & 63)) & 1)
                {
                    continue;
                }
                if (code < 64)
                {
                    if (code < PREG_STATUS)
                    {
                        if (((is32 >> code) & 1) && code >= 1 && code <= PREG_LO)
                        {
                            // A 32-bit value has no upper half in a register, so the store has to
                            // fill the home's upper word with the sign as well.
                            emit_storereg_sext(code, hr);
                        }
                        else
                        {
                            emit_storereg(code, hr);
                        }
                    }
                }
                else if (!((is32 >> (code & 63)) & 1))
                {
                    emit_storereg(code, hr);
                }
            }
        }
    }
    else if (outcome != OUTCOME_FALLTHROUGH)
    {
        wb_dirtys(branch_regs[i].regmap, branch_regs[i].is32, branch_regs[i].dirty);
    }
    /* Every host register is kept across the event: the homes are only as current as a leave
       through the event's exception needs (a value the path overwrites before it needs it in
       memory is left in its register alone), and the code after the stub goes on with the
       registers it had. */
    const uint32_t kept = 0xFFFu & ~(1u << EXCLUDE_REG) & ~(1u << HOST_CCREG);
    // Has to precede the address computation below, which uses eax and the work registers freely.
    // The counter is left out of the mask so that restore_regs does not bring back an old count.
    save_regs(kept);
    int jump_reg = -1;
    if (c != -1)
    {
        emit_movimm((uint32_t)c, EAX);
        emit_writeword_rip(EAX, &h->pcaddr);
    }
    else if (itype[i] == ITYPE_JUMP_REG)
    {
        jump_reg = jump_register(i);
        if (jump_reg < 0)
        {
            compile_fatal("No jump register at %x", start + i * 4);
        }
        emit_writeword_rip(jump_reg, &h->pcaddr);
    }
    else if (itype[i] == ITYPE_BRANCH || itype[i] == ITYPE_BRANCH_REGIMM ||
             itype[i] == ITYPE_BRANCH_FPU)
    {
        const int r = evaluate_branch(i);
        emit_writeword_rip(r, &h->pcaddr);
    }
    else
    {
        compile_fatal("Unknown branch type in do_ccstub");
    }
    if (a)
    {
        // The event sees the count with this branch included. On the way back the same amount is
        // taken off, since the main path adds its own corrected figure after the check.
        emit_addimm(HOST_CCREG, cpo * a, HOST_CCREG);
    }
    emit_call((const void *)cc_event);
    /* rax: where the event's handlers sent execution (an exception, a state load, the stop), with
       the counter as they left it, or null to go on here. */
    emit_test64(EAX, EAX);
    const intptr_t go_on = emit_jcc_site(CC_E);
    // This path bypasses restore_regs: the saved register values are given up, and the homes
    // written above are what remains.
    emit_addimm64(128);
    emit_jmpreg(EAX);
    set_jump_target(go_on, (intptr_t)out);
    if (a)
    {
        emit_addimm(HOST_CCREG, -cpo * a, HOST_CCREG);
    }
    restore_regs(kept);
    // For conditional checks this is the point just after the check; for register jumps it is the
    // lookup routine, as rjump_assemble passes that as the return point.
    emit_jmp((const void *)st[2]);
}

/* Jumps */

static void do_miniht_insert(uint32_t return_address, int rt)
{
    struct new_dynarec_hot_state *h = dr_hot();
    // Bits 4-8 of the address select one of 32 slots: 0x80001238 gives 0x30 and so slot 3. The
    // lookup in rjump_assemble uses the same bits.
    const int k = (int)((return_address & 0x1F0) >> 4);
    // This also puts the link value in its host register, so the caller needs no write_link on
    // this path.
    emit_movimm(return_address, rt);
    emit_writeword_rip(rt, &h->mini_ht[k][0]);
    // The position is recorded directly before the 64-bit load, whose constant is the host address
    // of the return point and is filled in by the linker.
    add_to_linker((intptr_t)out, return_address, 1);
    emit_movimm64_site(HOST_TEMPREG);
    output_rex(1, 1, 0, 0);
    output_byte(0x89);
    output_rip_operand(HOST_TEMPREG, &h->mini_ht[k][1], 0);
}

/* The link value of JAL/JALR into the register's host register, or straight into its home. */
static void write_link(int rt_code, int hr, uint32_t value)
{
    if (hr >= 0)
    {
        emit_movimm(value, hr);
        return;
    }
    const char *home = (const char *)&dr_hot()->regs[rt_code];
    emit_movimm_rip(value, home);
    // Homes are 64 bits wide and the link value is sign-extended: 0x80001008 gets an upper word of
    // 0xFFFFFFFF, 0x00001008 gets 0.
    emit_movimm_rip((value & 0x80000000u) ? 0xFFFFFFFFu : 0, home + 4);
}

/* Leaves for the branch target: a link record to it, or its delay-slot entry in the block. */
static void reach_target(int i, int internal)
{
    if (internal && is_ds[(ba[i] - start) >> 2])
    {
        ds_assemble_entry(i);
        return;
    }
    add_to_linker((intptr_t)out, ba[i], internal);
    emit_jmp(NULL);
}

// Handles jumps with a fixed target. The order is delay slot, write-back, link value, registers
// stored for the target, cycle check, and last the registers the target expects.
void ujump_assemble(int i, const struct regstat *i_regs)
{
    const struct regstat *bs = &branch_regs[i];
    const int cpo = (int)count_per_op();
    address_generation(i + 1, i_regs, regs[i].regmap_entry);
    const bool slot_wrote_link = link_before_slot(i, i_regs);
    ds_assemble(i + 1, i_regs);
    // The old value of the link register is about to be replaced, so it is marked as unneeded and
    // not written back. If the link was written before the slot, the bit stays clear and that
    // value is kept.
    const uint64_t link = (rt1[i] && !slot_wrote_link) ? (1ull << rt1[i]) : 0;
    wb_invalidate(regs[i].regmap, bs->regmap, regs[i].dirty, regs[i].is32, bs->u | 1 | link,
                  bs->uu | 1 | link);
    load_regs(regs[i].regmap, bs->regmap, regs[i].was32, PREG_CYCLES, PREG_CYCLES);
    if (rt1[i] == 31 && !slot_wrote_link)
    {
        const int rt = get_reg(bs->regmap, 31);
        const uint32_t R = start + (uint32_t)i * 4 + 8;
        // The hash entry needs a host address inside this block, so a return point outside it, or
        // a link without a host register, gets the plain link value.
        if (rt >= 0 && internal_branch(bs->is32, R))
        {
            do_miniht_insert(R, rt);
        }
        else
        {
            write_link(31, rt, R);
        }
    }
    store_regs_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
    int adj;
    do_cc(i, bs->regmap, &adj, ba[i], 1, 0);
    if (ba[i] == start + (uint32_t)i * 4 && source[i + 1] == 0)
    {
        return; /* an idle loop: do_cc has left for the cycle stub */
    }
    if (adj)
    {
        // With a nonzero adj, do_cc merely compared, so the addition is made here, less what the
        // target's code counts itself. With 2 cycles per instruction, ccadj[i] = 5 and adj = 3 the
        // counter rises by 8; for a delay-slot target, adj = -1, it rises by 16.
        emit_addimm(HOST_CCREG, cpo * (ccadj[i] + 2 - adj), HOST_CCREG);
    }
    const int internal = internal_branch(bs->is32, ba[i]);
    if (internal)
    {
        load_regs_bt(bs->regmap, bs->is32, bs->dirty, ba[i]);
    }
    reach_target(i, internal);
}

// Handles jumps through a register. The target is unknown while assembling, so registers are
// stored for an outside address and execution goes through a lookup; a jump through r31 first
// tries the small return hash.
void rjump_assemble(int i, const struct regstat *i_regs)
{
    const struct regstat *bs = &branch_regs[i];
    const int cpo = (int)count_per_op();
    struct new_dynarec_hot_state *h = dr_hot();
    int rs;
    if (rs1[i] != 0 && (rs1[i] == rt1[i + 1] || rs1[i] == rt2[i + 1]))
    {
        /* the delay slot overwrites the jump register: copy the target first */
        const int j = get_reg(bs->regmap, PREG_JUMPADDR);
        if (j < 0)
        {
            compile_fatal("No jump-address register at %x", start + i * 4);
        }
        // The map before the slot is the right one here, because the copy is emitted ahead of the
        // slot's code.
        const int before = get_reg(regs[i].regmap, rs1[i]);
        if (before >= 0)
        {
            emit_mov(before, j);
        }
        else
        {
            emit_loadreg(rs1[i], j);
        }
        rs = j;
    }
    else
    {
        rs = get_reg(bs->regmap, rs1[i]);
    }
    if (rs < 0 || jump_vaddr_reg[rs] == NULL)
    {
        compile_fatal("No jump register at %x", start + i * 4);
    }
    // There is one lookup routine per host register, chosen by where the target address ends up.
    const void *vaddr_routine = (const void *)jump_vaddr_reg[rs];
    address_generation(i + 1, i_regs, regs[i].regmap_entry);
    const int h_pre = get_reg(regs[i].regmap, PREG_RETHASH);
    if (rs1[i] == 31 && h_pre >= 0)
    {
        emit_movimm(0x1F0, h_pre);
    }
    const bool slot_wrote_link = link_before_slot(i, i_regs);
    ds_assemble(i + 1, i_regs);
    const uint64_t link = (rt1[i] && !slot_wrote_link) ? (1ull << rt1[i]) : 0;
    // The jump register is taken out of the unneeded set, since its value is still to be used
    // after this write-back.
    wb_invalidate(regs[i].regmap, bs->regmap, regs[i].dirty, regs[i].is32,
                  (bs->u | 1 | link) & ~(1ull << rs1[i]), bs->uu | 1 | link);
    load_regs(regs[i].regmap, bs->regmap, regs[i].was32, rs1[i], PREG_CYCLES);
    if (rt1[i] != 0 && !slot_wrote_link)
    {
        write_link(rt1[i], get_reg(bs->regmap, rt1[i]), start + (uint32_t)i * 4 + 8);
    }
    int hash = -1;
    if (rs1[i] == 31)
    {
        hash = get_reg(bs->regmap, PREG_RETHASH);
        if (hash >= 0)
        {
            // The mask was loaded before the slot if this register already had the role then;
            // otherwise it is loaded now.
            if (regs[i].regmap[hash] != PREG_RETHASH)
            {
                emit_movimm(0x1F0, hash);
            }
            // The masked address serves directly as a byte offset, because an entry is 16 bytes:
            // 0x80001238 gives 0x30, the start of slot 3.
            emit_and(rs, hash, hash);
        }
    }
    // An address of all ones is not a multiple of 4 and lies in no block, so the registers are
    // treated as for an outside target.
    store_regs_bt(bs->regmap, bs->is32, bs->dirty, 0xFFFFFFFFu);
    emit_addimm_and_set_flags(cpo * (ccadj[i] + 2), HOST_CCREG);
    const intptr_t jaddr = emit_jcc_site(CC_NS);
    // The stub reads the destination from the jump register because the address is -1, and then
    // continues in the lookup routine without trying the return hash.
    add_stub(STUB_CYCLES, jaddr, (intptr_t)vaddr_routine, 0, i, -1, OUTCOME_TAKEN, 0);
    if (hash >= 0)
    {
        /* lea r15, [mini_ht]; cmp rs, [r15 + hash]; jne jump_vaddr; mov hash64, [r15 + hash + 8];
         * jmp hash */
        static const uint8_t cmp_op[] = {0x3B};
        static const uint8_t mov_op[] = {0x8B};
        // The slot's key is compared as 32 bits; a mismatch falls back to the full lookup, while a
        // match jumps to the host address stored 8 bytes further on.
        emit_lea_rip(h->mini_ht, HOST_TEMPREG);
        emit_mem_op(0, cmp_op, 1, rs, HOST_TEMPREG, hash, 0, 0, 0);
        emit_jne(vaddr_routine);
        emit_mem_op(1, mov_op, 1, hash, HOST_TEMPREG, hash, 0, 8, 0);
        emit_jmpreg(hash);
    }
    else
    {
        emit_jmp(vaddr_routine);
    }
}

/* Delay slots */

static void assemble_by_type(int i, const struct regstat *i_regs)
{
    switch (itype[i])
    {
        case ITYPE_LOAD:
            load_assemble(i, i_regs);
            break;
        case ITYPE_STORE:
            store_assemble(i, i_regs);
            break;
        case ITYPE_LOAD_LR:
            loadlr_assemble_x64(i, i_regs);
            break;
        case ITYPE_STORE_LR:
            storelr_assemble(i, i_regs);
            break;
        case ITYPE_COP1_MEM:
            c1ls_assemble(i, i_regs);
            break;
        case ITYPE_MULDIV:
            multdiv_assemble_x64(i, i_regs);
            break;
        case ITYPE_MOVE:
            mov_assemble(i, i_regs);
            break;
        case ITYPE_ALU:
            alu_assemble(i, i_regs);
            break;
        case ITYPE_SHIFT_VAR:
            shift_assemble_x64(i, i_regs);
            break;
        case ITYPE_SHIFT_IMM:
            shiftimm_assemble(i, i_regs);
            break;
        case ITYPE_IMM:
            imm16_assemble(i, i_regs);
            break;
        case ITYPE_COP0:
            cop0_assemble(i, i_regs);
            break;
        case ITYPE_COP1:
            cop1_assemble(i, i_regs);
            break;
        case ITYPE_FLOAT:
            float_assemble(i, i_regs);
            break;
        case ITYPE_FLOAT_CONV:
            fconv_assemble_x64(i, i_regs);
            break;
        case ITYPE_FLOAT_CMP:
            fcomp_assemble(i, i_regs);
            break;
        case ITYPE_SYSCALL:
            syscall_assemble(i, i_regs);
            break;
        case ITYPE_UNIMPL:
            interp_assemble(i, i_regs);
            break;
        case ITYPE_NONE:
        case ITYPE_OTHER:
            break;
        default:
            // A jump in a delay slot gets a message and no code of its own.
            DebugMessage(KV64MSG_VERBOSE, "Jump in the delay slot.  This is probably a bug.");
            break;
    }
}

// The flag is set just for this one instruction. Left set, it would make later system calls report
// the address of the instruction before them.
void ds_assemble(int i, const struct regstat *i_regs)
{
    is_delayslot = 1;
    assemble_by_type(i, i_regs);
    is_delayslot = 0;
}

// Emits a separate copy of a delay-slot instruction for a branch that lands directly on it, then
// goes on to the instruction after it. The normal copy sits inside the code of the branch that
// owns the slot and cannot be entered alone.
void ds_assemble_entry(int i)
{
    const int t = (int)((ba[i] - start) >> 2);
    const struct regstat *rt = &regs[t];
    // The first copy becomes the instruction's recorded address, and later copies leave that
    // record alone.
    if (instr_addr[t] == NULL)
    {
        instr_addr[t] = out;
    }
    // The counter arrives dirty in its register but the instruction's own map gives that register
    // up, so the count is stored before it is lost.
    if (rt->regmap_entry[HOST_CCREG] == PREG_CYCLES && rt->regmap[HOST_CCREG] != PREG_CYCLES &&
        ((rt->wasdirty >> HOST_CCREG) & 1))
    {
        emit_storereg(PREG_CYCLES, HOST_CCREG);
    }
    load_regs(rt->regmap_entry, rt->regmap, rt->was32, rs1[t], rs2[t]);
    address_generation(t, rt, rt->regmap_entry);
    const int ty = itype[t];
    if (ty == ITYPE_LOAD || ty == ITYPE_STORE || ty == ITYPE_LOAD_LR || ty == ITYPE_STORE_LR ||
        ty == ITYPE_COP1_MEM)
    {
        load_regs(rt->regmap_entry, rt->regmap, rt->was32, PREG_MEMMAP, PREG_RAMOFS);
    }
    // The opcode mask matches 0x39 and 0x3D, the two COP1 stores, which need the invalidation
    // register just as the integer stores do.
    if (ty == ITYPE_STORE || ty == ITYPE_STORE_LR || (opcode[t] & 0x3B) == 0x39)
    {
        load_regs(rt->regmap_entry, rt->regmap, rt->was32, PREG_INVCODE, PREG_INVCODE);
    }
    cop1_usable = 0;
    // Entered this way, the instruction runs as an ordinary one: the branch before it was not
    // executed, so an exception must report its own address.
    is_delayslot = 0;
    assemble_by_type(t, rt);
    const uint32_t next = ba[i] + 4;
    // Registers are reconciled for the following instruction as at a taken branch, since its code
    // may expect a different map.
    store_regs_bt(rt->regmap, rt->is32, rt->dirty, next);
    const int internal = internal_branch(rt->is32, next);
    if (internal)
    {
        load_regs_bt(rt->regmap, rt->is32, rt->dirty, next);
    }
    add_to_linker((intptr_t)out, next, internal);
    emit_jmp(NULL);
}
