/* State shared by the parts of the dynamic recompiler: the block being compiled (per-instruction
 * arrays, register states, stub and link records), the translation-cache lists and the run-time
 * routines that generated code calls. Everything runs on the emulation thread, without locks. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "device/r4300/r4300_core.h"

#define DR_ABI __attribute__((ms_abi))

enum
{
    MAXBLOCK = 4096,
    MAX_STUBS = 12288,
    MAX_LINKS = 4096,
    HOST_REGS = 8,
    EXCLUDE_REG = 4, /* rsp */
    HOST_BTREG = 5,  /* rbp: branch target of a block entered in a delay slot */
    HOST_CCREG = 6,  /* rsi: the cycle counter */
    HOST_TEMPREG = 15,
    CACHE_SIZE = 1 << 25,
    CACHE_MARGIN = 0x40000,
    /* Output one block may take before it is compiled again shorter (a little under the margin). */
    BLOCK_OUTPUT_LIMIT = CACHE_MARGIN - 0x4000
};

/* Register codes of a register map. */
enum
{
    PREG_HI = 32,
    PREG_LO = 33,
    PREG_FCR31 = 34,
    PREG_STATUS = 35,
    PREG_CYCLES = 36,
    PREG_INVCODE = 37,
    PREG_MEMMAP = 38,
    PREG_RAMOFS = 39,
    PREG_TEMP = 40,
    PREG_TLB = 42,
    PREG_RETHASH = 43,
    PREG_JUMPADDR = 45,
    PREG_ADDRGEN = 46,
    PREG_BTARGET = 50,
    PREG_UPPER = 64
};

/* Instruction classes. */
enum
{
    ITYPE_NONE = 0,
    ITYPE_LOAD,
    ITYPE_STORE,
    ITYPE_LOAD_LR,
    ITYPE_STORE_LR,
    ITYPE_MOVE,
    ITYPE_ALU,
    ITYPE_MULDIV,
    ITYPE_SHIFT_VAR,
    ITYPE_SHIFT_IMM,
    ITYPE_IMM,
    ITYPE_JUMP_REG,
    ITYPE_JUMP,
    ITYPE_BRANCH,
    ITYPE_BRANCH_REGIMM,
    ITYPE_COP0,
    ITYPE_COP1,
    ITYPE_COP1_MEM,
    ITYPE_BRANCH_FPU,
    ITYPE_FLOAT,
    ITYPE_FLOAT_CONV,
    ITYPE_FLOAT_CMP,
    ITYPE_SYSCALL,
    ITYPE_OTHER,
    ITYPE_SPAN,
    /* Run through the interpreter from compiled code (traps, LL/SC, BREAK, COP2 and the reserved
       encodings), with every register in memory around the call. */
    ITYPE_UNIMPL
};

/* Stub kinds. */
enum
{
    STUB_CYCLES = 1,
    STUB_COP1 = 2,
    STUB_LOAD_BYTE = 3,
    STUB_LOAD_HALF = 4,
    STUB_LOAD_WORD = 5,
    STUB_LOAD_DWORD = 6,
    STUB_LOAD_BYTE_U = 7,
    STUB_LOAD_HALF_U = 8,
    STUB_STORE_BYTE = 9,
    STUB_STORE_HALF = 10,
    STUB_STORE_WORD = 11,
    STUB_STORE_DWORD = 12,
    STUB_STORE_UNALIGNED = 13,
    STUB_INVALID_CODE = 14,
    /* An FPU instruction whose operands need the interpreter (a division by zero, a NaN in a
       signalling compare). */
    STUB_FPU_SLOW = 15
};

/* Branch outcome codes of cycle stubs; 4 is the fall-through exit of a block cut short. */
enum
{
    OUTCOME_TAKEN = 1,
    OUTCOME_NOT_TAKEN = 2,
    OUTCOME_NULLIFIED = 3,
    OUTCOME_FALLTHROUGH = 4
};

struct regstat
{
    int8_t regmap_entry[HOST_REGS];
    int8_t regmap[HOST_REGS];
    uint64_t was32;
    uint64_t is32;
    uint64_t wasdirty;
    uint64_t dirty;
    uint64_t u;
    uint64_t uu;
    uint32_t wasconst;
    uint32_t isconst;
    uint64_t constmap[HOST_REGS];
};

struct ll_entry
{
    uint8_t *addr;       /* writable view */
    uint8_t *clean_addr; /* writable view */
    uint32_t *copy;
    struct ll_entry *next;
    uint32_t vaddr;
    uint32_t reg32;
    uint32_t start;
    uint32_t length;
};

/* An internal inconsistency or a resource limit met while compiling: the block is dropped. */
struct compile_abort
{
    int fatal; /* 0: the block was too long for its records or the cache margin, compile it shorter
                */
};

/* Results of new_recompile_block. */
enum
{
    COMPILE_OK = 0,
    COMPILE_NO_MAPPING = 1,
    COMPILE_STOPPED = 2
};

/* The processor whose code is compiled. */
extern struct r4300_core *g_dr;

/* Decoded block. */
extern uint8_t itype[MAXBLOCK];
extern uint8_t opcode[MAXBLOCK];
extern uint8_t opcode2[MAXBLOCK];
extern uint8_t rs1[MAXBLOCK];
extern uint8_t rs2[MAXBLOCK];
extern uint8_t rt1[MAXBLOCK];
extern uint8_t rt2[MAXBLOCK];
extern uint8_t us1[MAXBLOCK];
extern uint8_t us2[MAXBLOCK];
extern uint8_t dep1[MAXBLOCK];
extern uint8_t dep2[MAXBLOCK];
extern uint8_t lt1[MAXBLOCK];
extern int32_t imm[MAXBLOCK];
extern uint32_t ba[MAXBLOCK];
extern int8_t likely[MAXBLOCK];
extern uint8_t bt[MAXBLOCK];
extern int8_t ooo[MAXBLOCK];
extern int8_t is_ds[MAXBLOCK];
extern int8_t minimum_free_regs[MAXBLOCK];
extern int32_t ccadj[MAXBLOCK];
extern uint64_t unneeded_reg[MAXBLOCK];
extern uint64_t unneeded_reg_upper[MAXBLOCK];
extern uint64_t branch_unneeded_reg[MAXBLOCK];
extern uint64_t branch_unneeded_reg_upper[MAXBLOCK];
extern uint64_t p32[MAXBLOCK];
extern uint64_t pr32[MAXBLOCK];
extern uint64_t requires_32bit[MAXBLOCK];
extern uint32_t needed_reg[MAXBLOCK];
extern uint32_t will_dirty[MAXBLOCK];
extern uint32_t wont_dirty[MAXBLOCK];
extern struct regstat regs[MAXBLOCK];
extern struct regstat branch_regs[MAXBLOCK];
extern int8_t regmap_pre[MAXBLOCK][HOST_REGS];
extern uint64_t constmap[MAXBLOCK][HOST_REGS];
extern uint8_t *instr_addr[MAXBLOCK];

extern uint32_t start;
extern const uint32_t *source;
extern uint32_t pagelimit;
extern int slen;
extern int block_entry_ds; /* the block starts in a delay slot (address with bit 0 set) */

/* A stub record: kind, jump site, return, five arguments, and a second jump site (0: none). */
extern intptr_t stubs[MAX_STUBS][9];
extern int stubcount;
extern intptr_t link_addr[MAX_LINKS][3];
extern int linkcount;

extern int is_delayslot;
extern int cop1_usable;
extern uint32_t stop_after_jal;
/* The refinements of the register maps that run after the allocation (a mask of REFINE_*; all
   of them unless a test switches some off). */
enum
{
    REFINE_CULL = 1,
    REFINE_LOOPS = 2,
    REFINE_POINTERS = 4,
    REFINE_PRELOAD = 8,
    REFINE_ALL = 15
};
extern int refine_passes_enabled;
/* For tests: while writeback_counting is set, blocks compiled count each register write-back
   they execute in writebacks_executed (the count leaves flags and registers as they were). */
extern int writeback_counting;
extern uint64_t writebacks_executed;

/* Translation cache and lists. */
extern uint8_t *out;
extern uint8_t *base_addr;
extern uint8_t *base_addr_rx;
extern uint8_t *block_out_begin;
extern struct ll_entry *jump_in[4096];
extern struct ll_entry *jump_out[4096];
extern struct ll_entry *jump_dirty[4096];
extern struct ll_entry *hash_table[65536][2];
extern uint32_t copy_size;
extern int expirep;

/* The allocator of list entries and source copies (a failure stops the machine cleanly). */
extern void *(*dynarec_alloc)(size_t size);

extern const uint32_t const_zero;
extern const uint32_t const_one;

static inline struct new_dynarec_hot_state *dr_hot(void)
{
    return &g_dr->new_dynarec_hot_state;
}

static inline uint32_t count_per_op(void)
{
    return g_dr->cp0.count_per_op;
}

/* Executable view of a cache address (and back). */
static inline uint8_t *to_rx(uint8_t *p)
{
    return p - base_addr + base_addr_rx;
}
static inline uint8_t *to_rw(uint8_t *p)
{
    return p - base_addr_rx + base_addr;
}
static inline int in_cache(const uint8_t *p)
{
    return p >= base_addr && p < base_addr + CACHE_SIZE;
}

/* Logs once at error level, stops the machine and drops the block being compiled. */
[[noreturn]] void compile_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The block's records or output overflowed: compile it again shorter. */
[[noreturn]] void compile_too_long(void);

/* Register-state operations. */
int get_reg(const int8_t regmap[], int r);
int get_reg2(const int8_t map1[], const int8_t map2[], int r);
int count_free_regs(const int8_t regmap[]);
void dirty_reg(struct regstat *cur, int r);
void clear_const(struct regstat *cur, int r);
void set_const(struct regstat *cur, int r, uint64_t value);
int is_const(const struct regstat *cur, int r);
uint64_t get_const(const struct regstat *cur, int r);
void clear_all_regs(int8_t regmap[]);

/* Liveness and write-back analysis. */
void unneeded_registers(int istart, int iend, int r);
int needed_again(int r, int i);
void provisional_32bit(void);
void provisional_r32(void);
void clean_registers(int istart, int iend, int wr);

/* Allocation. */
void alloc_reg(struct regstat *cur, int i, int r);
void alloc_reg64(struct regstat *cur, int i, int r);
void alloc_reg_temp(struct regstat *cur, int i, int r);
void alloc_x64_reg(struct regstat *cur, int i, int r, int hr);
void alloc_all(struct regstat *cur, int i);
void alloc_cc(struct regstat *cur, int i);
void delayslot_alloc(struct regstat *cur, int i);
void class_alloc(struct regstat *cur, int i);
/* The whole block's allocation; ds_entry: instruction 0 runs as a delay slot. */
void allocate_block(int ds_entry);

/* Decoding: the start address (COMPILE_NO_MAPPING for an unmapped TLB page) and the block. */
int classify_start(uint32_t addr);
void decode_block(int max_len);
/* The head (an instruction of this block before it, not a delay slot) of the polling loop whose
   branch is instruction i, with its delay slot in the block; -1 for any other instruction. The
   allocation assembles such a branch in order, so that its taken path can end the turn. */
int poll_loop_head(int i);

/* Refinement of the register maps. */
void cull_registers(void);
void loop_preallocate(void);
void cache_pointers(void);
void preload_operands(void);

/* Emission helpers of the x86-64 back end used by the block assembler. */
void emit_loadreg(int r, int hr);
void emit_storereg(int r, int hr);
void emit_sarimm(int rs, int imm, int rt);
void emit_addimm(int rs, int imm, int rt);
void emit_addimm_and_set_flags(int imm, int rt);
void emit_movimm(uint32_t imm, int rt);
void emit_zeroreg(int rt);
void emit_mov(int rs, int rt);
void emit_mov2imm_compact(int imm1, int rt1, int imm2, int rt2);
void emit_cmpimm(int rs, int imm);
void emit_cmp(int rs, int rt);
void emit_test(int rs, int rt);
void emit_testimm(int rs, int imm);
void emit_cmovne_reg(int rs, int rt);
void emit_cmovl_reg(int rs, int rt);
void emit_cmovb_reg(int rs, int rt);
void emit_cmovs_reg(int rs, int rt);
void emit_jmp(const void *target);
void emit_jeq(const void *target);
void emit_jne(const void *target);
void emit_jl(const void *target);
void emit_jge(const void *target);
void emit_jb(const void *target);
void emit_jae(const void *target);
void emit_js(const void *target);
void emit_jns(const void *target);
void emit_call(const void *target);
void emit_writeword_rip(int rt, const void *addr);
void emit_readword_rip(const void *addr, int rt);
void emit_movimm_rip(uint32_t imm, const void *addr);
void emit_cmpmem_imm_byte(const void *addr, int imm);
void set_jump_target(intptr_t site, intptr_t target);
void add_stub(int kind, intptr_t jump, intptr_t ret, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
              intptr_t e);
/* A second jump to the stub added last. */
void add_stub_site(intptr_t jump);
void add_to_linker(intptr_t site, uint32_t target, int internal);
int internal_branch(uint64_t i_is32, uint32_t addr);

void wb_dirtys(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty);
void wb_invalidate(const int8_t pre[], const int8_t entry[], uint64_t dirty, uint64_t is32,
                   uint64_t u, uint64_t uu);
void store_regs_bt(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty, uint32_t addr);
void load_regs_bt(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty, uint32_t addr);
int match_bt(const int8_t i_regmap[], uint64_t i_is32, uint64_t i_dirty, uint32_t addr);
int get_final_value(int hr, int i, int *value);
void load_all_consts(const int8_t regmap[], uint64_t is32, uint64_t dirty, uint32_t isconst, int i);
void load_regs(const int8_t entry[], const int8_t regmap[], uint64_t is32, int rs1, int rs2);
void load_needed_regs(const int8_t i_regmap[], const int8_t next_regmap[]);
void load_regs_entry(int t);
void load_all_regs(const int8_t i_regmap[]);
void address_generation(int i, const struct regstat *i_regs, const int8_t entry[]);

void load_assemble(int i, const struct regstat *i_regs);
void store_assemble(int i, const struct regstat *i_regs);
void loadlr_assemble_x64(int i, const struct regstat *i_regs);
void storelr_assemble(int i, const struct regstat *i_regs);
void c1ls_assemble(int i, const struct regstat *i_regs);
void mov_assemble(int i, const struct regstat *i_regs);
void alu_assemble(int i, const struct regstat *i_regs);
void multdiv_assemble_x64(int i, const struct regstat *i_regs);
void shift_assemble_x64(int i, const struct regstat *i_regs);
void shiftimm_assemble(int i, const struct regstat *i_regs);
void imm16_assemble(int i, const struct regstat *i_regs);
void cop0_assemble(int i, const struct regstat *i_regs);
void cop1_assemble(int i, const struct regstat *i_regs);
void float_assemble(int i, const struct regstat *i_regs);
/* Forgets which FPU registers the xmm registers hold (a new block starts). */
void fpu_xmm_forget(void);
void fconv_assemble_x64(int i, const struct regstat *i_regs);
void fcomp_assemble(int i, const struct regstat *i_regs);
void interp_assemble(int i, const struct regstat *i_regs);
void syscall_assemble(int i, const struct regstat *i_regs);
void ujump_assemble(int i, const struct regstat *i_regs);
void cjump_assemble(int i, const struct regstat *i_regs);
void pagespan_assemble(int i, const struct regstat *i_regs);
void rjump_assemble(int i, const struct regstat *i_regs);
void ds_assemble(int i, const struct regstat *i_regs);
void ds_assemble_entry(int i);
void do_cc(int i, const int8_t i_regmap[], int *adj, uint32_t addr, int taken, int invert);

void do_ccstub(int n);
void do_readstub(int n);
void do_writestub(int n);
void do_unalignedwritestub(int n);
/* Writes the link of jump i into its delay slot's registers when the slot reads or writes it;
   answers whether the slot writes it. */
bool link_before_slot(int i, const struct regstat *i_regs);
void do_invstub(int n);
void do_cop1stub(int n);
void do_fpustub(int n);
uint8_t *do_dirty_stub(int i, struct ll_entry *head);
void emit_extjump2(intptr_t site, uint32_t target, const void *linker);
void emit_extjump(intptr_t site, uint32_t target);
void emit_extjump_ds(intptr_t site, uint32_t target);

/* Block lists and lookup. */
int code_page_of(uint32_t vaddr);
int dirty_page_of(uint32_t vaddr);
struct ll_entry *ll_add(struct ll_entry **head, uint32_t vaddr, uint8_t *addr, uint32_t *copy,
                        uint32_t reg32, uint32_t start_addr, uint32_t length);
void ll_clear(struct ll_entry **head);
/* The hash bin of an address, its hit (slot 0, then slot 1; null when neither holds the address),
   insertion at slot 0 (the old slot 0 moves to slot 1) and into the first empty slot (0 when both
   are taken: an occupied slot is never replaced). */
struct ll_entry **hash_bin(uint32_t vaddr);
struct ll_entry *hash_hit(uint32_t vaddr);
void hash_insert_front(struct ll_entry *e);
int hash_fill_empty(struct ll_entry *e);
/* The jump_in entry for vaddr whose reg32 shares no bit with flags. */
struct ll_entry *get_clean(uint32_t vaddr, uint32_t flags);
uint8_t *check_addr(uint32_t vaddr);
void remove_hash(uint32_t vaddr);
void ll_remove_matching_addrs(struct ll_entry **head, uintptr_t addr, int shift);
void invalidate_page(uint32_t page);
int expired(const uint8_t *addr, uintptr_t margin);
void add_link(uint32_t vaddr, uint8_t *src);
void register_block_entries(void);
void expire_cache(void);
void protect_block_pages(void);
void tlb_speed_hacks(void);
void invalidate_all_pages(void);

/* The memory map is written whole only once an entry outside RDRAM's direct window (pages
   0x80000-0x807FF, written at every reset) is first written: until then every such entry reads
   as -1 (no mapping), so a machine that never maps a TLB page never writes its 8 MiB. Translated
   code reads the map only once the TLB is in use, which writes entries first. */
extern bool memory_map_whole;
void fill_memory_map(void);
static inline intptr_t map_entry(uint32_t page)
{
    page &= 0xFFFFF;
    return (memory_map_whole || page - 0x80000u < 0x800u) ? dr_hot()->memory_map[page] : -1;
}
static inline intptr_t &map_slot(uint32_t page)
{
    page &= 0xFFFFF;
    if (!memory_map_whole && page - 0x80000u >= 0x800u)
    {
        fill_memory_map();
    }
    return dr_hot()->memory_map[page];
}
/* A page whose writes must trap: nothing to do for an entry that still reads -1 (no mapping). */
static inline void map_trap(uint32_t page, intptr_t trap_bit)
{
    page &= 0xFFFFF;
    if (memory_map_whole || page - 0x80000u < 0x800u)
    {
        dr_hot()->memory_map[page] |= trap_bit;
    }
}
/* memory_map entry of TLB-mapped page p from the TLB's tables: RDRAM pages map onto RDRAM (writes
   trap on read-only pages and pages that hold code), cartridge ROM pages read-only onto the ROM
   image, anything else is unmapped (-1). */
intptr_t tlb_map_entry(uint32_t p);
uint32_t *block_source(uint32_t vaddr_start, uint32_t length);
struct ll_entry *get_dirty(uint32_t vaddr, uint32_t flags);

/* Whether nothing can be fetched at vaddr: a TLB-mapped address whose page has no translation
   onto RDRAM or the cartridge ROM (the compiler refuses to start a block there). */
static inline bool fetch_unmapped(uint32_t vaddr)
{
    return (vaddr & 0xC0000000u) != 0x80000000u && map_entry(vaddr >> 12) < 0;
}
/* Raises the TLB exception of a fetch at such an address (bit 0: the fetch is a delay slot's)
   and gives the code of the vector it took. */
uint8_t *fetch_fault(uint32_t vaddr);
/* A fetch from a misaligned address: raises the address error (EPC the address) and gives the
   code at its vector. */
uint8_t *fetch_misaligned(uint32_t vaddr);

/* Reset of the cache's bookkeeping for a cache at cache_rw (writable view) and cache_rx (executed
   view), and the release of every list entry with the source copies they held. */
void dynarec_reset_state(uint8_t *cache_rw, uint8_t *cache_rx);
void dynarec_release_lists(void);

/* Guest storage seen from the host: RDRAM's words, and whether [host, host + length) lies inside
   RDRAM, SP memory or the cartridge ROM area of the memory block. */
uint32_t *rdram_words(void);
int host_in_guest_storage(const void *host, size_t length);

/* Block compiler. */
extern "C" DR_ABI int new_recompile_block(int addr);

/* Run-time routines called from generated code (Windows x64 convention). */
extern "C"
{
    DR_ABI void read_byte_new(int pcaddr, int count, int diff);
    DR_ABI void read_hword_new(int pcaddr, int count, int diff);
    DR_ABI void read_word_new(int pcaddr, int count, int diff);
    DR_ABI void read_word_lr_new(int pcaddr, int count, int diff);
    DR_ABI void read_dword_new(int pcaddr, int count, int diff);
    DR_ABI void write_byte_new(int pcaddr, int count, int diff);
    DR_ABI void write_hword_new(int pcaddr, int count, int diff);
    DR_ABI void write_word_new(int pcaddr, int count, int diff);
    DR_ABI void write_dword_new(int pcaddr, int count, int diff);
    DR_ABI void MTC0_new(int copr, int count, int diff, int pcaddr);
    DR_ABI void MFC0_new(int copr, int count, int diff);
    DR_ABI void write_lr_new(int pcaddr, int count, int diff, int op);
    DR_ABI void ldl_merge(void);
    DR_ABI void ldr_merge(void);
    DR_ABI void TLBWI_new(int pcaddr, int count, int diff);
    DR_ABI void TLBWR_new(int pcaddr, int count, int diff);
    DR_ABI void TLBR_new(void);
    DR_ABI void TLBP_new(void);
    DR_ABI void DMULT_new(void);
    DR_ABI void DMULTU_new(void);
    DR_ABI void DDIV_new(void);
    DR_ABI void DDIVU_new(void);
    DR_ABI void interpret_new(uint32_t word, uint32_t pc, int count, int diff);
    DR_ABI void fpu_slow_new(uint32_t word, uint32_t pc, int count, int diff);

    DR_ABI uint8_t *get_addr(uint32_t vaddr);
    DR_ABI uint8_t *get_addr_ht(uint32_t vaddr);
    DR_ABI uint8_t *get_addr_32(uint32_t vaddr, uint32_t flags);
    DR_ABI uint8_t *dyna_linker(uint8_t *src, uint32_t vaddr);
    DR_ABI uint8_t *dyna_linker_ds(uint8_t *src, uint32_t vaddr);
    DR_ABI uint32_t verify_dirty(struct ll_entry *head);
    DR_ABI void invalidate_block(uint32_t block);
    DR_ABI void clean_blocks(uint32_t page);
    DR_ABI void dynarec_gen_interrupt(void);
    DR_ABI void new_dynarec_check_interrupt(void);

    /* Bodies of the hand-written exits (see linkage_x64.S). */
    DR_ABI uint8_t *dynarec_first_block(void);
    DR_ABI uint8_t *dynarec_cc_event(int cycles);
    DR_ABI int dynarec_poll_turn(int cycles);
    DR_ABI uint8_t *dynarec_do_interrupt(void);
    DR_ABI uint8_t *dynarec_jump_vaddr(uint32_t vaddr, int cycles);
    DR_ABI uint8_t *dynarec_exception(uint32_t epc, uint32_t cause, int cycles);
    DR_ABI uint8_t *dynarec_eret(int cycles, uint32_t pc);

    /* Hand-written routines (linkage_x64.S). */
    void cc_interrupt(void);
    void cc_event(void);
    void poll_turn_stub(void);
    void do_interrupt(void);
    void fp_exception(void);
    void fp_exception_ds(void);
    void jump_syscall(void);
    void jump_syscall_ds(void);
    void jump_eret(void);
    void verify_code(void);
    void dyna_stop_exit(void);
    void jump_vaddr_eax(void);
    void jump_vaddr_ecx(void);
    void jump_vaddr_edx(void);
    void jump_vaddr_ebx(void);
    void jump_vaddr_ebp(void);
    void jump_vaddr_edi(void);
    void invalidate_block_eax(void);
    void invalidate_block_ecx(void);
    void invalidate_block_edx(void);
    void invalidate_block_ebx(void);
    void invalidate_block_ebp(void);
    void invalidate_block_esi(void);
    void invalidate_block_edi(void);

    extern struct new_dynarec_hot_state *dynarec_hot;
    extern uint16_t dynarec_host_fpu_cw;
    /* The host's MXCSR while translated code runs, and the words for FCR31's rounding modes. */
    extern uint32_t dynarec_host_mxcsr;
    extern uint32_t dynarec_mxcsr_modes[4];
}

extern void (*const jump_vaddr_reg[8])(void);
extern void (*const invalidate_block_reg[8])(void);

/* Sets the x87 control word and MXCSR from FCR31's rounding mode. */
void dynarec_load_fpu_cw(void);
