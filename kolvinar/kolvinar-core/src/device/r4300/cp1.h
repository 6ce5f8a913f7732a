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
    struct new_dynarec_hot_state* new_dynarec_hot_state;
};

#define FCR31_CMP_BIT 0x00800000u

void init_cp1(struct cp1* cp1, struct new_dynarec_hot_state* hot);
void poweron_cp1(struct cp1* cp1);

union cp1_reg* r4300_cp1_regs(struct cp1* cp1);
float** r4300_cp1_regs_simple(struct cp1* cp1);
double** r4300_cp1_regs_double(struct cp1* cp1);
uint32_t* r4300_cp1_fcr0(struct cp1* cp1);
uint32_t* r4300_cp1_fcr31(struct cp1* cp1);

void set_fpr_pointers(struct cp1* cp1, uint32_t newStatus);
void update_x86_rounding_mode(struct cp1* cp1);

/* Sets the host rounding direction from FCR31 (before rounding-dependent FPU operations). */
void cp1_set_host_rounding(uint32_t fcr31);
/* To be called when something else may have changed the host rounding direction. */
void cp1_forget_host_rounding(void);
