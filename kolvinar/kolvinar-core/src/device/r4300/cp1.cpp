#include "device/r4300/cp1.h"

#include <fenv.h>
#include <string.h>

#include "device/r4300/r4300_core.h"

void init_cp1(struct cp1 *cp1, struct new_dynarec_hot_state *hot)
{
    cp1->new_dynarec_hot_state = hot;
}

void poweron_cp1(struct cp1 *cp1)
{
    memset(cp1->regs, 0, sizeof(cp1->regs));
    cp1->new_dynarec_hot_state->fcr0 = 0x511;
    cp1->new_dynarec_hot_state->fcr31 = 0;
    cp1->logged = 0;
    set_fpr_pointers(cp1, 0x04000000u);
    update_x86_rounding_mode(cp1);
}

union cp1_reg *r4300_cp1_regs(struct cp1 *cp1)
{
    return cp1->regs;
}

float **r4300_cp1_regs_simple(struct cp1 *cp1)
{
    return cp1->new_dynarec_hot_state->cp1_regs_simple;
}

double **r4300_cp1_regs_double(struct cp1 *cp1)
{
    return cp1->new_dynarec_hot_state->cp1_regs_double;
}

uint32_t **r4300_cp1_regs_word(struct cp1 *cp1)
{
    return cp1->new_dynarec_hot_state->cp1_regs_word;
}

uint32_t *r4300_cp1_fcr0(struct cp1 *cp1)
{
    return &cp1->new_dynarec_hot_state->fcr0;
}

uint32_t *r4300_cp1_fcr31(struct cp1 *cp1)
{
    return &cp1->new_dynarec_hot_state->fcr31;
}

void set_fpr_pointers(struct cp1 *cp1, uint32_t newStatus)
{
    struct new_dynarec_hot_state *hot = cp1->new_dynarec_hot_state;

    /* FR set: 32 registers of 64 bits. FR clear: 16 of them, addressed by even numbers; an odd
       number names the even register in arithmetic and in the doubleword moves, and the upper
       half of it in the word moves. */
    const int fr = (newStatus & 0x04000000u) != 0;
    for (int i = 0; i < 32; ++i)
    {
        union cp1_reg *r = &cp1->regs[fr ? i : (i & ~1)];
        hot->cp1_regs_simple[i] = &r->float32[0];
        hot->cp1_regs_double[i] = &r->float64;
        hot->cp1_regs_word[i] = &r->word[fr ? 0 : (i & 1)];
    }
}

void update_x86_rounding_mode(struct cp1 *cp1)
{
    static const uint32_t modes[4] = {0x033F, 0x0F3F, 0x0B3F, 0x073F};
    cp1->rounding_mode = modes[cp1->new_dynarec_hot_state->fcr31 & 3];
}

/* The direction last set on the host (-1: unknown). Setting it is costly, so it is set only on
 * change. */
int cp1_host_rm = -1;

void cp1_set_host_rounding(uint32_t fcr31)
{
    static const int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    const int rm = (int)(fcr31 & 3);
    if (rm != cp1_host_rm)
    {
        fesetround(modes[rm]);
        cp1_host_rm = rm;
    }
}

void cp1_forget_host_rounding(void)
{
    cp1_host_rm = -1;
}
