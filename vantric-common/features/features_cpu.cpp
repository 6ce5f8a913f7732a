// Processor features from CPUID, the microsecond clock and the system-clock tick counter.
#include <features/features_cpu.h>

#include <win32/clock.h>
#include <win32/intrin.h>

#include <atomic>
#include <string.h>

// Caches the counter frequency, with 0 meaning not asked yet. Relaxed order is enough: the
// frequency is fixed while the system runs, so threads racing here store the same value.
static std::atomic<int64_t> cpu_features_frequency{0};

int64_t cpu_features_ticks_to_usec(int64_t count, int64_t frequency)
{
    if (frequency <= 0)
        return 0;
    // Whole seconds and the remainder are scaled apart, because count * 1000000 could overflow.
    // 25000000 ticks at 10000000 per second give 2000000 + 500000 microseconds.
    return (count / frequency) * 1000000 + ((count % frequency) * 1000000) / frequency;
}

int64_t cpu_features_get_time_usec(void)
{
    LARGE_INTEGER count;
    int64_t freq = cpu_features_frequency.load(std::memory_order_relaxed);
    if (freq == 0)
    {
        LARGE_INTEGER f;
        if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0)
            return 0;
        freq = f.QuadPart;
        cpu_features_frequency.store(freq, std::memory_order_relaxed);
    }
    if (!QueryPerformanceCounter(&count))
        return 0;
    return cpu_features_ticks_to_usec(count.QuadPart, freq);
}

// Microseconds since 1601 in UTC, in steps of 1000. It follows the system clock, so it can jump
// when the clock is set.
uint64_t cpu_features_get_perf_counter(void)
{
    SYSTEMTIME st;
    FILETIME ft;
    GetSystemTime(&st);
    if (!SystemTimeToFileTime(&st, &ft))
        return 0;
    uint64_t ticks = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    uint64_t secs = ticks / 10000000u;
    return (secs * 1000u + st.wMilliseconds) * 1000u;
}

// Builds the feature mask from whatever src answers, so it need not be the running processor.
// Returns 0 if leaf 1 is not available.
uint64_t cpu_features_from_cpuid(const cpu_features_cpuid_source *src)
{
    int regs[4];
    uint64_t cpu = 0;

    src->cpuid(src->ctx, 0, 0, regs);
    const unsigned max_flag = (unsigned)regs[0];
    char vendor[13];
    // The vendor text is spread over EBX, EDX and ECX in that order, while regs holds EAX, EBX,
    // ECX, EDX.
    memcpy(vendor + 0, &regs[1], 4);
    memcpy(vendor + 4, &regs[3], 4);
    memcpy(vendor + 8, &regs[2], 4);
    vendor[12] = '\0';
    if (max_flag < 1)
        return 0;

    src->cpuid(src->ctx, 1, 0, regs);
    const uint32_t ecx = (uint32_t)regs[2];
    const uint32_t edx = (uint32_t)regs[3];
    if (edx & (1u << 15))
        cpu |= CPU_FEATURE_CMOV;
    if (edx & (1u << 23))
        cpu |= CPU_FEATURE_MMX;
    if (edx & (1u << 25))
        cpu |= CPU_FEATURE_SSE | CPU_FEATURE_MMXEXT;
    if (edx & (1u << 26))
        cpu |= CPU_FEATURE_SSE2;
    if (ecx & (1u << 0))
        cpu |= CPU_FEATURE_SSE3;
    if (ecx & (1u << 9))
        cpu |= CPU_FEATURE_SSSE3;
    if (ecx & (1u << 19))
        cpu |= CPU_FEATURE_SSE4;
    if (ecx & (1u << 20))
        cpu |= CPU_FEATURE_SSE42;
    if (ecx & (1u << 23))
        cpu |= CPU_FEATURE_POPCNT;
    if (ecx & (1u << 25))
        cpu |= CPU_FEATURE_AES;
    if ((ecx & (1u << 22)) && strcmp(vendor, "GenuineIntel") == 0)
        cpu |= CPU_FEATURE_MOVBE;

    // AVX needs the processor's support and the operating system's saving of XMM and YMM state.
    const uint32_t avx_flags = (1u << 27) | (1u << 28);
    // Bit 27 says the system has enabled XGETBV, which would fault without it, so both bits are
    // tested before the call.
    if ((ecx & avx_flags) == avx_flags)
    {
        uint64_t xcr0 = src->xgetbv(src->ctx, 0);
        if ((xcr0 & 0x6) == 0x6)
            cpu |= CPU_FEATURE_AVX;
    }

    // Leaf 7 may be asked for only if leaf 0 reported it.
    if (max_flag >= 7)
    {
        src->cpuid(src->ctx, 7, 0, regs);
        if ((uint32_t)regs[1] & (1u << 5))
            cpu |= CPU_FEATURE_AVX2;
    }

    src->cpuid(src->ctx, (int)0x80000000u, 0, regs);
    // Compared as unsigned, since extended leaf numbers are negative as int.
    if ((unsigned)regs[0] >= 0x80000001u)
    {
        src->cpuid(src->ctx, (int)0x80000001u, 0, regs);
        const uint32_t ext_edx = (uint32_t)regs[3];
        if (ext_edx & (1u << 23))
            cpu |= CPU_FEATURE_MMX;
        if (ext_edx & (1u << 22))
            cpu |= CPU_FEATURE_MMXEXT;
    }
    return cpu;
}

static void cpu_features_hw_cpuid(void *ctx, int leaf, int subleaf, int regs[4])
{
    (void)ctx;
    win32_cpuidex(regs, leaf, subleaf);
}

static uint64_t cpu_features_hw_xgetbv(void *ctx, unsigned xcr)
{
    (void)ctx;
    return win32_xgetbv(xcr);
}

uint64_t cpu_features_get(void)
{
    // Both callbacks ignore the context, so null will do.
    const cpu_features_cpuid_source hw = {nullptr, cpu_features_hw_cpuid, cpu_features_hw_xgetbv};
    return cpu_features_from_cpuid(&hw);
}
