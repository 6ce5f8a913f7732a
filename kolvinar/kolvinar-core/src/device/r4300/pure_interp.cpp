/* The pure interpreter: fetches, decodes and executes one instruction at a time. */

#include "device/r4300/pure_interp.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "device/r4300/fpu.h"
#include "device/r4300/r4300_core.h"
#include "device/r4300/r4300_machine.h"

#define PCADDR (r4300->interp_PC.addr)
#define ADD_TO_PC(x) (r4300->interp_PC.addr += 4u * (x))
#define ADD_TO_PC_SHARED(x) ADD_TO_PC(x)

#define RS_OF(op) (((op) >> 21) & 31)
#define RT_OF(op) (((op) >> 16) & 31)
#define RD_OF(op) (((op) >> 11) & 31)
#define SA_OF(op) (((op) >> 6) & 31)

#define rrs (r4300->new_dynarec_hot_state.regs[RS_OF(op)])
#define rrt (r4300->new_dynarec_hot_state.regs[RT_OF(op)])
#define rrd (r4300->new_dynarec_hot_state.regs[RD_OF(op)])
#define rsa (SA_OF(op))
#define rfs (RD_OF(op))
#define RRT_IS_R0 (RT_OF(op) == 0)
#define irs (r4300->new_dynarec_hot_state.regs[RS_OF(op)])
#define irt (r4300->new_dynarec_hot_state.regs[RT_OF(op)])
#define iimmediate ((int16_t)(op & 0xFFFF))
#define IRT_IS_R0 (RT_OF(op) == 0)
#define jinst_index (op & 0x3FFFFFFu)
#define lfbase (RS_OF(op))
#define lfft (RT_OF(op))
#define lfoffset ((int16_t)(op & 0xFFFF))
#define cffs (RD_OF(op))
#define cfft (RT_OF(op))
#define cffd (SA_OF(op))

#define DECLARE_INSTRUCTION(name)                                                                  \
    [[maybe_unused]] static void name(struct r4300_core *r4300, [[maybe_unused]] uint32_t op)

/* The word after a branch, read without raising anything; none when it has no storage. */
static const uint32_t *peek_code(struct r4300_core *r4300, uint32_t address)
{
    if ((address & 0xC0000000u) != 0x80000000u)
    {
        address = tlb_lookup_quiet(&r4300->cp0.tlb, address, 2);
        if (address == 0)
        {
            return NULL;
        }
    }
    return mem_base_code_u32(r4300->mem->base, address & 0x1FFFFFFCu);
}

static void idle_skip(struct r4300_core *r4300)
{
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;
    r4300_update_count(r4300);
    if (hot->cycle_count < 0)
    {
        hot->cp0_regs[CP0_COUNT_REG] -= (uint32_t)hot->cycle_count;
        hot->cycle_count = 0;
    }
}

static inline int is_idle_loop(struct r4300_core *r4300, uint32_t op, uint32_t target)
{
    if ((op >> 26) == 0 || target != PCADDR)
    {
        return 0; /* JR and JALR are never idle loops */
    }
    const uint32_t *next = peek_code(r4300, PCADDR + 4);
    return next != NULL && *next == 0;
}

/* The loop last looked at: its branch, its words and whether they poll. A loop that does not is
   not looked at again while it is the last one (its words changed into a polling loop only lose
   the skip). */
static struct
{
    uint32_t head;
    uint32_t branch;
    uint32_t words[POLL_LOOP_MAX_WORDS];
    int polls;
} last_loop = {0xFFFFFFFFu, 0xFFFFFFFFu, {0}, 0};

/* A backward branch from `branch` went back to `head`, its events taken. */
static void loop_turn(struct r4300_core *r4300, uint32_t head, uint32_t branch)
{
    const size_t n = (branch - head) / 4 + 2;
    if (last_loop.head == head && last_loop.branch == branch && !last_loop.polls)
    {
        return;
    }
    uint32_t words[POLL_LOOP_MAX_WORDS];
    for (size_t k = 0; k < n; ++k)
    {
        const uint32_t *w = peek_code(r4300, head + 4 * (uint32_t)k);
        if (w == NULL)
        {
            return;
        }
        words[k] = *w;
    }
    if (last_loop.head != head || last_loop.branch != branch ||
        memcmp(words, last_loop.words, 4 * n) != 0)
    {
        last_loop.head = head;
        last_loop.branch = branch;
        memcpy(last_loop.words, words, 4 * n);
        last_loop.polls = poll_loop_recognize(words, n);
    }
    if (last_loop.polls)
    {
        poll_turn(r4300, head, (uint32_t)n * r4300->cp0.count_per_op);
    }
}

#define DECLARE_JUMP(name, destination, condition, link, likely, cop1)                             \
    static void name(struct r4300_core *r4300, [[maybe_unused]] uint32_t op)                       \
    {                                                                                              \
        if ((cop1) && r4300_cop1_unusable(r4300))                                                  \
        {                                                                                          \
            return;                                                                                \
        }                                                                                          \
        const uint32_t branch_address = PCADDR;                                                    \
        const int take_jump = (condition);                                                         \
        const uint32_t jump_target = (destination);                                                \
        int64_t *const link_register = (link);                                                     \
        if (take_jump && is_idle_loop(r4300, op, jump_target))                                     \
        {                                                                                          \
            idle_skip(r4300);                                                                      \
        }                                                                                          \
        if (link_register != NULL && link_register != &r4300->new_dynarec_hot_state.regs[0])       \
        {                                                                                          \
            *link_register = SE32(PCADDR + 8);                                                     \
        }                                                                                          \
        if (!(likely) || take_jump)                                                                \
        {                                                                                          \
            ADD_TO_PC(1);                                                                          \
            r4300->delay_slot = 1;                                                                 \
            InterpretOpcode(r4300);                                                                \
            r4300_update_count(r4300);                                                             \
            r4300->delay_slot = 0;                                                                 \
            if (take_jump && !r4300->skip_jump)                                                    \
            {                                                                                      \
                PCADDR = jump_target;                                                              \
            }                                                                                      \
        }                                                                                          \
        else                                                                                       \
        {                                                                                          \
            ADD_TO_PC(2);                                                                          \
            r4300_update_count(r4300);                                                             \
        }                                                                                          \
        r4300->cp0.last_addr = PCADDR;                                                             \
        if (r4300->new_dynarec_hot_state.cycle_count >= 0)                                         \
        {                                                                                          \
            gen_interrupt(r4300);                                                                  \
        }                                                                                          \
        if (take_jump && PCADDR == jump_target &&                                                  \
            branch_address - jump_target <= 4 * (POLL_LOOP_MAX_WORDS - 2) &&                       \
            r4300_poll_skip_enabled && !r4300->new_dynarec_hot_state.stop)                         \
        {                                                                                          \
            loop_turn(r4300, jump_target, branch_address);                                         \
        }                                                                                          \
    }

#include "device/r4300/mips_instructions.def"

static void reserved(struct r4300_core *r4300, uint32_t op)
{
    DebugMessage(KV64MSG_ERROR, "reserved opcode: %X:%X", PCADDR, op);
    r4300->new_dynarec_hot_state.stop = 1;
}

static void not_implemented(struct r4300_core *r4300, uint32_t op)
{
    DebugMessage(KV64MSG_ERROR, "NI() @ 0x%X", PCADDR);
    DebugMessage(KV64MSG_ERROR, "opcode not implemented: %X:%X", PCADDR, op);
    r4300->new_dynarec_hot_state.stop = 1;
}

typedef void (*pure_op)(struct r4300_core *, uint32_t);

static const pure_op special_table[64] = {
    SLL,      reserved, SRL,   SRA,      SLLV,     reserved, SRLV,
    SRAV,     JR,       JALR,  reserved, reserved, SYSCALL,  not_implemented,
    reserved, SYNC,     MFHI,  MTHI,     MFLO,     MTLO,     DSLLV,
    reserved, DSRLV,    DSRAV, MULT,     MULTU,    DIV,      DIVU,
    DMULT,    DMULTU,   DDIV,  DDIVU,    ADD,      ADDU,     SUB,
    SUBU,     AND,      OR,    XOR,      NOR,      reserved, reserved,
    SLT,      SLTU,     DADD,  DADDU,    DSUB,     DSUBU,    TGE,
    TGEU,     TLT,      TLTU,  TEQ,      reserved, TNE,      reserved,
    DSLL,     reserved, DSRL,  DSRA,     DSLL32,   reserved, DSRL32,
    DSRA32,
};

static const pure_op regimm_table[32] = {
    BLTZ,     BGEZ,     BLTZL,    BGEZL,    reserved, reserved, reserved, reserved,
    TGEI,     TGEIU,    TLTI,     TLTIU,    TEQI,     reserved, TNEI,     reserved,
    BLTZAL,   BGEZAL,   BLTZALL,  BGEZALL,  reserved, reserved, reserved, reserved,
    reserved, reserved, reserved, reserved, reserved, reserved, reserved, reserved,
};

static void cop0(struct r4300_core *r4300, uint32_t op)
{
    switch (RS_OF(op))
    {
        case 0:
        case 1: /* DMFC0: the CP0 registers are kept as 32 bits, whose sign extension reads as the
                   upper half */
            MFC0(r4300, op);
            return;
        case 4:
        case 5: /* DMTC0: the low 32 bits are written */
            MTC0(r4300, op);
            return;
        case 16:
            switch (op & 0x3F)
            {
                case 1:
                    TLBR(r4300, op);
                    return;
                case 2:
                    TLBWI(r4300, op);
                    return;
                case 6:
                    TLBWR(r4300, op);
                    return;
                case 8:
                    TLBP(r4300, op);
                    return;
                case 24:
                    ERET(r4300, op);
                    return;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    reserved(r4300, op);
}

static const pure_op cop1_s_table[64] = {
    ADD_S,     SUB_S,     MUL_S,    DIV_S,     SQRT_S,    ABS_S,     MOV_S,    NEG_S,
    ROUND_L_S, TRUNC_L_S, CEIL_L_S, FLOOR_L_S, ROUND_W_S, TRUNC_W_S, CEIL_W_S, FLOOR_W_S,
    reserved,  reserved,  reserved, reserved,  reserved,  reserved,  reserved, reserved,
    reserved,  reserved,  reserved, reserved,  reserved,  reserved,  reserved, reserved,
    reserved,  CVT_D_S,   reserved, reserved,  CVT_W_S,   CVT_L_S,   reserved, reserved,
    reserved,  reserved,  reserved, reserved,  reserved,  reserved,  reserved, reserved,
    C_F_S,     C_UN_S,    C_EQ_S,   C_UEQ_S,   C_OLT_S,   C_ULT_S,   C_OLE_S,  C_ULE_S,
    C_SF_S,    C_NGLE_S,  C_SEQ_S,  C_NGL_S,   C_LT_S,    C_NGE_S,   C_LE_S,   C_NGT_S,
};

static const pure_op cop1_d_table[64] = {
    ADD_D,     SUB_D,     MUL_D,    DIV_D,     SQRT_D,    ABS_D,     MOV_D,    NEG_D,
    ROUND_L_D, TRUNC_L_D, CEIL_L_D, FLOOR_L_D, ROUND_W_D, TRUNC_W_D, CEIL_W_D, FLOOR_W_D,
    reserved,  reserved,  reserved, reserved,  reserved,  reserved,  reserved, reserved,
    reserved,  reserved,  reserved, reserved,  reserved,  reserved,  reserved, reserved,
    CVT_S_D,   reserved,  reserved, reserved,  CVT_W_D,   CVT_L_D,   reserved, reserved,
    reserved,  reserved,  reserved, reserved,  reserved,  reserved,  reserved, reserved,
    C_F_D,     C_UN_D,    C_EQ_D,   C_UEQ_D,   C_OLT_D,   C_ULT_D,   C_OLE_D,  C_ULE_D,
    C_SF_D,    C_NGLE_D,  C_SEQ_D,  C_NGL_D,   C_LT_D,    C_NGE_D,   C_LE_D,   C_NGT_D,
};

static void cop1(struct r4300_core *r4300, uint32_t op)
{
    const unsigned int funct = op & 0x3F;
    switch (RS_OF(op))
    {
        case 0:
            MFC1(r4300, op);
            return;
        case 1:
            DMFC1(r4300, op);
            return;
        case 2:
            CFC1(r4300, op);
            return;
        case 4:
            MTC1(r4300, op);
            return;
        case 5:
            DMTC1(r4300, op);
            return;
        case 6:
            CTC1(r4300, op);
            return;
        case 8:
            switch (RT_OF(op) & 3)
            {
                case 0:
                    BC1F(r4300, op);
                    return;
                case 1:
                    BC1T(r4300, op);
                    return;
                case 2:
                    BC1FL(r4300, op);
                    return;
                default:
                    BC1TL(r4300, op);
                    return;
            }
        case 16:
            cop1_s_table[funct](r4300, op);
            return;
        case 17:
            cop1_d_table[funct](r4300, op);
            return;
        case 20:
            if (funct == 32)
            {
                CVT_S_W(r4300, op);
                return;
            }
            if (funct == 33)
            {
                CVT_D_W(r4300, op);
                return;
            }
            break;
        case 21:
            if (funct == 32)
            {
                CVT_S_L(r4300, op);
                return;
            }
            if (funct == 33)
            {
                CVT_D_L(r4300, op);
                return;
            }
            break;
        default:
            break;
    }
    reserved(r4300, op);
}

static void special(struct r4300_core *r4300, uint32_t op)
{
    special_table[op & 0x3F](r4300, op);
}

static void regimm(struct r4300_core *r4300, uint32_t op)
{
    regimm_table[RT_OF(op)](r4300, op);
}

static const pure_op main_table[64] = {
    special,  regimm,   J,        JAL,   BEQ,      BNE,    BLEZ, BGTZ,  ADDI,     ADDIU,
    SLTI,     SLTIU,    ANDI,     ORI,   XORI,     LUI,    cop0, cop1,  reserved, reserved,
    BEQL,     BNEL,     BLEZL,    BGTZL, DADDI,    DADDIU, LDL,  LDR,   reserved, reserved,
    reserved, reserved, LB,       LH,    LWL,      LW,     LBU,  LHU,   LWR,      LWU,
    SB,       SH,       SWL,      SW,    SDL,      SDR,    SWR,  CACHE, LL,       LWC1,
    reserved, reserved, LLD,      LDC1,  reserved, LD,     SC,   SWC1,  reserved, reserved,
    SCD,      SDC1,     reserved, SD,
};

/* Host words of the physical page last fetched from (only pages with storage throughout). */
static uint32_t fetch_page = 0xFFFFFFFFu;
static const uint32_t *fetch_words = NULL;

static const uint32_t *fetch_physical(struct r4300_core *r4300, uint32_t phys)
{
    const uint32_t page = phys & 0x1FFFF000u;
    if (page == fetch_page)
    {
        return fetch_words + ((phys & 0xFFCu) >> 2);
    }
    const uint32_t *first = mem_base_code_u32(r4300->mem->base, page);
    const uint32_t *last = mem_base_code_u32(r4300->mem->base, page + 0xFFC);
    if (first != NULL && last == first + 0x3FF)
    {
        fetch_page = page;
        fetch_words = first;
        return first + ((phys & 0xFFCu) >> 2);
    }
    return mem_base_code_u32(r4300->mem->base, phys & 0x1FFFFFFCu);
}

void InterpretOpcode(struct r4300_core *r4300)
{
    const uint32_t pc = PCADDR;
    const uint32_t *code;

    if ((pc & 3) != 0)
    {
        /* A fetch from a misaligned address: an address error whose EPC is the address. */
        address_error_exception(r4300, pc, pc, 0);
        skip_fetch_fault_turns(r4300, pc);
        return;
    }
    if ((pc & 0xC0000000u) == 0x80000000u)
    {
        code = fetch_physical(r4300, pc);
    }
    else
    {
        code = fast_mem_access(r4300, pc);
        if (code == NULL && PCADDR != pc)
        {
            /* the TLB refill exception moved the PC to its vector */
            skip_fetch_fault_turns(r4300, pc);
            return;
        }
    }
    if (code == NULL)
    {
        /* Nothing can ever be fetched here: stop instead of retrying the same address for ever. */
        DebugMessage(KV64MSG_ERROR, "Instruction fetch from %08X failed: no memory or TLB mapping",
                     pc);
        r4300->new_dynarec_hot_state.stop = 1;
        return;
    }

    const uint32_t op = *code;
    main_table[op >> 26](r4300, op);
    r4300->new_dynarec_hot_state.regs[0] = 0;
}

void run_pure_interpreter(struct r4300_core *r4300)
{
    struct new_dynarec_hot_state *hot = &r4300->new_dynarec_hot_state;

    hot->stop = 0;
    hot->pc = &r4300->interp_PC;
    fetch_page = 0xFFFFFFFFu;
    last_loop.head = last_loop.branch = 0xFFFFFFFFu;
    r4300->cp0.last_addr = 0xA4000040;
    r4300->interp_PC.addr = 0xA4000040;

    while (!hot->stop)
    {
        const uint32_t pc = PCADDR;
        InterpretOpcode(r4300);
        /* Straight-line code that runs on into the next page checks for due events there (a jump
           has just checked them itself), as the cached interpreter does where it runs off the end
           of a decoded run: code without a branch cannot hold events off for ever. */
        if (r4300->serve_events && !r4300->skip_jump && !hot->stop)
        {
            /* A run of exception entries without a branch: the due events are served at the
               vector (r4300_core.exceptions_unserved). */
            r4300->serve_events = 0;
            r4300_update_count(r4300);
            if (hot->cycle_count >= 0)
            {
                gen_interrupt(r4300);
            }
        }
        else if ((pc & 0xFFCu) == 0xFFCu && PCADDR == pc + 4 && r4300->cp0.last_addr != PCADDR &&
                 !hot->stop)
        {
            r4300_update_count(r4300);
            r4300->cp0.last_addr = PCADDR;
            if (hot->cycle_count >= 0)
            {
                gen_interrupt(r4300);
            }
        }
    }
}
