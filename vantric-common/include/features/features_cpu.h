/* Processor features, the common microsecond clock and the system-clock tick counter. */
#ifndef QV_FEATURES_CPU_H
#define QV_FEATURES_CPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* Feature bits, as the plug-in interface numbers them. */
#define CPU_FEATURE_SSE (1ULL << 0)
#define CPU_FEATURE_SSE2 (1ULL << 1)
#define CPU_FEATURE_VMX (1ULL << 2)
#define CPU_FEATURE_VMX128 (1ULL << 3)
#define CPU_FEATURE_AVX (1ULL << 4)
#define CPU_FEATURE_NEON (1ULL << 5)
#define CPU_FEATURE_SSE3 (1ULL << 6)
#define CPU_FEATURE_SSSE3 (1ULL << 7)
#define CPU_FEATURE_MMX (1ULL << 8)
#define CPU_FEATURE_MMXEXT (1ULL << 9)
#define CPU_FEATURE_SSE4 (1ULL << 10)
#define CPU_FEATURE_SSE42 (1ULL << 11)
#define CPU_FEATURE_AVX2 (1ULL << 12)
#define CPU_FEATURE_VFPU (1ULL << 13)
#define CPU_FEATURE_PS (1ULL << 14)
#define CPU_FEATURE_AES (1ULL << 15)
#define CPU_FEATURE_VFPV3 (1ULL << 16)
#define CPU_FEATURE_VFPV4 (1ULL << 17)
#define CPU_FEATURE_POPCNT (1ULL << 18)
#define CPU_FEATURE_MOVBE (1ULL << 19)
#define CPU_FEATURE_CMOV (1ULL << 20)
#define CPU_FEATURE_ASIMD (1ULL << 21)

    /* Microseconds of the performance counter; 0 when the counter cannot be read. */
    int64_t cpu_features_get_time_usec(void);
    /* Microseconds (millisecond resolution) of the system clock; only differences mean anything. */
    uint64_t cpu_features_get_perf_counter(void);
    /* The feature bits of the running processor. */
    uint64_t cpu_features_get(void);

    /* Counter ticks at a frequency to microseconds without overflowing for large counts. */
    int64_t cpu_features_ticks_to_usec(int64_t count, int64_t frequency);

    /* Where cpu_features_from_cpuid reads the processor's identification from. */
    typedef struct cpu_features_cpuid_source
    {
        void *ctx;
        /* regs receives EAX, EBX, ECX, EDX of the leaf and sub-leaf. */
        void (*cpuid)(void *ctx, int leaf, int subleaf, int regs[4]);
        /* The extended control register. */
        uint64_t (*xgetbv)(void *ctx, unsigned xcr);
    } cpu_features_cpuid_source;

    uint64_t cpu_features_from_cpuid(const cpu_features_cpuid_source *src);

#ifdef __cplusplus
}
#endif

#endif
