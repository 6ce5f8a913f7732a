/* Processor identification: CPUID and XGETBV. */
#ifndef QV_WIN32_INTRIN_H
#define QV_WIN32_INTRIN_H

#include <stdint.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

/* regs receives EAX, EBX, ECX, EDX of CPUID leaf (sub-leaf subleaf). */
static inline void win32_cpuidex(int regs[4], int leaf, int subleaf)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    __cpuid_count((unsigned)leaf, (unsigned)subleaf, a, b, c, d);
    regs[0] = (int)a;
    regs[1] = (int)b;
    regs[2] = (int)c;
    regs[3] = (int)d;
#else
    (void)leaf;
    (void)subleaf;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

static inline void win32_cpuid(int regs[4], int leaf)
{
    win32_cpuidex(regs, leaf, 0);
}

/* The extended control register xcr (only valid when CPUID reports OSXSAVE). */
static inline uint64_t win32_xgetbv(unsigned xcr)
{
#if defined(__x86_64__) || defined(__i386__)
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(xcr));
    return ((uint64_t)hi << 32) | lo;
#else
    (void)xcr;
    return 0;
#endif
}

#endif
