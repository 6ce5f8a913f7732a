#pragma once

#include <stddef.h>
#include <stdint.h>

#include "device/r4300/idec.h"
#include "device/r4300/recomp_types.h"

struct r4300_core;

/* The processor whose pre-decoded code is running (handlers take no arguments). */
extern struct r4300_core *g_ci_r4300;

/* Every page's code flag set (nothing translated), no current block. */
void init_page_flags(struct cached_interp *cinterp);
void init_blocks(struct cached_interp *cinterp);
void free_blocks(struct cached_interp *cinterp);

void cached_interp_init_block(struct r4300_core *r4300, uint32_t address);
void cached_interp_free_block(struct precomp_block *block);
void cached_interp_recompile_block(struct r4300_core *r4300, const uint32_t *iw,
                                   struct precomp_block *block, uint32_t address);
void cached_interpreter_jump_to(struct r4300_core *r4300, uint32_t address);
uint32_t update_invalid_addr(struct r4300_core *r4300, uint32_t address);
void invalidate_cached_code_brenvik(struct r4300_core *r4300, uint32_t address, size_t size);
void run_cached_interpreter(struct r4300_core *r4300);

/* Sets up the cached interpreter, runs it from 0xA4000040 until the stop flag is set, frees it. */
void cached_interp_start(struct r4300_core *r4300);

enum r4300_opcode r4300_decode(struct precomp_instr *inst, struct r4300_core *r4300,
                               const struct r4300_idec *idec, uint32_t iw, uint32_t next_iw,
                               const struct precomp_block *block);

void cached_interp_FIN_BLOCK(void);
/* The slot an exception entry leaves the program counter at when the due events are to be served
   before the vector runs (r4300_core.serve_slot, whose address is the vector's). */
void cached_interp_SERVE_EVENTS(void);
void cached_interp_NOTCOMPILED(void);
void cached_interp_NOTCOMPILED2(void);
void cached_interp_NOP(void);
void cached_interp_NI(void);
void cached_interp_RESERVED(void);

/* Handlers the recompiler borrows. */
void cached_interp_MFC0(void);
void cached_interp_MTC0(void);
void cached_interp_TLBR(void);
void cached_interp_TLBWI(void);
void cached_interp_TLBWR(void);
void cached_interp_TLBP(void);
void cached_interp_DMULT(void);
void cached_interp_DMULTU(void);
void cached_interp_DDIV(void);
void cached_interp_DDIVU(void);
