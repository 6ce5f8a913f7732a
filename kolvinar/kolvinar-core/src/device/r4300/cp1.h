#pragma once

#include <stdint.h>

struct new_dynarec_hot_state;

union cp1_reg
{
    double float64;
    float float32[2];
    uint64_t dword;
    uint32_t word[2];
};

struct cp1
{
    union cp1_reg regs[32];
    uint32_t rounding_mode;
    struct new_dynarec_hot_state *new_dynarec_hot_state;
    /* Messages about floating-point exceptions already logged since power-on (FPU_LOGGED_*). */
    uint32_t logged;
};

#define FCR31_CMP_BIT 0x00800000u

/* FCR31 exception fields: a cause bit, its enable bit (cause >> 5) and its flag bit (cause >> 10).
 */
enum
{
    FCR31_CAUSE_MASK = 0x0003F000u,
    FCR31_CAUSE_Z = 0x00008000u, /* division by zero */
    FCR31_CAUSE_V = 0x00010000u, /* invalid operation */
    FCR31_ENABLE_Z = FCR31_CAUSE_Z >> 5,
    FCR31_ENABLE_V = FCR31_CAUSE_V >> 5,
    FCR31_FLAG_Z = FCR31_CAUSE_Z >> 10,
    FCR31_FLAG_V = FCR31_CAUSE_V >> 10
};

enum
{
    FPU_LOGGED_INVALID_COMPARE = 1,
    FPU_LOGGED_DIV_S_BY_ZERO = 2,
    FPU_LOGGED_DIV_D_BY_ZERO = 4
};

void init_cp1(struct cp1 *cp1, struct new_dynarec_hot_state *hot);
void poweron_cp1(struct cp1 *cp1);

union cp1_reg *r4300_cp1_regs(struct cp1 *cp1);
float **r4300_cp1_regs_simple(struct cp1 *cp1);
double **r4300_cp1_regs_double(struct cp1 *cp1);
uint32_t **r4300_cp1_regs_word(struct cp1 *cp1);
uint32_t *r4300_cp1_fcr0(struct cp1 *cp1);
uint32_t *r4300_cp1_fcr31(struct cp1 *cp1);

void set_fpr_pointers(struct cp1 *cp1, uint32_t newStatus);
void update_x86_rounding_mode(struct cp1 *cp1);

/* Sets the host rounding direction from FCR31 (before rounding-dependent FPU operations). */
void cp1_set_host_rounding(uint32_t fcr31);
/* To be called when something else may have changed the host rounding direction. */
void cp1_forget_host_rounding(void);
