#pragma once

/* Floating-point helpers shared by both interpreters. */

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "device/r4300/r4300_core.h"
#include "device/r4300/r4300_machine.h"

static inline uint32_t fpu_bits32(const float *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static inline void fpu_set_bits32(float *p, uint32_t v)
{
    memcpy(p, &v, 4);
}

static inline uint64_t fpu_bits64(const double *p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

static inline void fpu_set_bits64(double *p, uint64_t v)
{
    memcpy(p, &v, 8);
}

static inline int fpu_isnan_s(float x)
{
    uint32_t b;
    memcpy(&b, &x, 4);
    return (b & 0x7FFFFFFFu) > 0x7F800000u;
}

static inline int fpu_isnan_d(double x)
{
    uint64_t b;
    memcpy(&b, &x, 8);
    return (b & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

/* Logs a message once per power-on (bit: one of FPU_LOGGED_*). */
static inline void fpu_log_once(struct r4300_core *r4300, uint32_t bit, const char *message)
{
    if ((r4300->cp1.logged & bit) == 0)
    {
        r4300->cp1.logged |= bit;
        DebugMessage(KV64MSG_ERROR, "%s", message);
    }
}

/* An exception condition of the current instruction: FCR31's cause field becomes `cause`. When
   the exception is enabled the floating-point exception is taken (the instruction writes no
   result) and 1 is returned; otherwise the flag bit is set and the instruction completes. */
static inline int fpu_exception(struct r4300_core *r4300, uint32_t cause)
{
    uint32_t *fcr31 = &r4300->new_dynarec_hot_state.fcr31;
    *fcr31 = (*fcr31 & ~FCR31_CAUSE_MASK) | cause;
    if (*fcr31 & (cause >> 5))
    {
        cp0_set_exception_cause(r4300->new_dynarec_hot_state.cp0_regs, CP0_CAUSE_EXCCODE_FPE);
        exception_general(r4300);
        return 1;
    }
    *fcr31 |= cause >> 10;
    return 0;
}

/* A signalling NaN: the quiet bit (the top fraction bit) is set, as MIPS has it (its quiet NaNs,
   such as the default 0x7FBFFFFF, have it clear). */
static inline int fpu_is_snan_s(float x)
{
    uint32_t b;
    memcpy(&b, &x, 4);
    return fpu_isnan_s(x) && (b & 0x00400000u) != 0;
}

static inline int fpu_is_snan_d(double x)
{
    uint64_t b;
    memcpy(&b, &x, 8);
    return fpu_isnan_d(x) && (b & 0x0008000000000000ull) != 0;
}

/* MIPS III compare: cond bit 0 unordered, bit 1 equal, bit 2 less, bit 3 signalling. A signalling
   NaN operand is an invalid operation in every compare, any NaN in a signalling one. Denormal
   operands compare as the values they are. Returns 1 when the floating-point exception was taken
   (the condition bit is then left as it was). */
template <typename T>
static inline int fpu_compare(struct r4300_core *r4300, T fs, T ft, unsigned int cond)
{
    uint32_t *fcr31 = &r4300->new_dynarec_hot_state.fcr31;
    const int single = sizeof(T) == 4;
    const int unordered = single ? (fpu_isnan_s((float)fs) || fpu_isnan_s((float)ft))
                                 : (fpu_isnan_d((double)fs) || fpu_isnan_d((double)ft));
    int result;
    if (unordered)
    {
        result = (int)(cond & 1);
        const int signalling = single ? (fpu_is_snan_s((float)fs) || fpu_is_snan_s((float)ft))
                                      : (fpu_is_snan_d((double)fs) || fpu_is_snan_d((double)ft));
        if ((cond & 8) || signalling)
        {
            fpu_log_once(r4300, FPU_LOGGED_INVALID_COMPARE,
                         "Invalid operation exception in C opcode");
            if (fpu_exception(r4300, FCR31_CAUSE_V))
            {
                return 1;
            }
        }
        else
        {
            *fcr31 &= ~FCR31_CAUSE_MASK;
        }
    }
    else
    {
        *fcr31 &= ~FCR31_CAUSE_MASK;
        result = ((cond & 4) && fs < ft) || ((cond & 2) && fs == ft);
    }
    if (result)
    {
        *fcr31 |= FCR31_CMP_BIT;
    }
    else
    {
        *fcr31 &= ~FCR31_CMP_BIT;
    }
    return 0;
}

enum
{
    FPU_ROUND_NEAREST = 0,
    FPU_ROUND_TRUNC = 1,
    FPU_ROUND_CEIL = 2,
    FPU_ROUND_FLOOR = 3
};

template <typename T>
static inline T fpu_round_integral(T x, int mode)
{
    const T bound = (sizeof(T) == 4) ? (T)8388608.0 : (T)4503599627370496.0;
    if (!(fabs((double)x) < (double)bound))
    {
        return x; /* already integral, infinite or NaN */
    }
    switch (mode)
    {
        case FPU_ROUND_TRUNC:
            return (T)trunc((double)x);
        case FPU_ROUND_CEIL:
            return (T)ceil((double)x);
        case FPU_ROUND_FLOOR:
            return (T)floor((double)x);
        default:
        {
            const double f = floor((double)x);
            const double d = (double)x - f;
            if (d < 0.5)
            {
                return (T)f;
            }
            if (d > 0.5)
            {
                return (T)(f + 1.0);
            }
            return (fmod(f, 2.0) == 0.0) ? (T)f : (T)(f + 1.0);
        }
    }
}

template <typename T>
static inline uint32_t fpu_to_w(T x, int mode)
{
    const double r = (double)fpu_round_integral(x, mode);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
    {
        return 0x80000000u;
    }
    return (uint32_t)(int32_t)r;
}

template <typename T>
static inline uint64_t fpu_to_l(T x, int mode)
{
    const T r = fpu_round_integral(x, mode);
    if (!((double)r >= -9223372036854775808.0 && (double)r < 9223372036854775808.0))
    {
        return 0x8000000000000000ull;
    }
    return (uint64_t)(int64_t)r;
}
