/*
 * Checks the decoding of processor features and the clock functions. Decoding runs against
 * FakeCpu, whose callbacks answer from a table, so processors other than the one running the test
 * can be described; one test then asks the real processor. The clock tests compare tick conversion
 * with 128-bit arithmetic, and compare the time functions with system clocks read around them.
 */
#include <features/features_cpu.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <string.h>
#include <thread>
#include <time.h>

namespace
{
// A processor described by its CPUID leaves and its XCR0.
struct FakeCpu
{
    // Leaf number to register values, in the order EAX, EBX, ECX, EDX.
    std::map<unsigned, std::array<uint32_t, 4>> leaves;
    uint64_t xcr0 = 0;
    // Lets a test prove that the control register was not read at all, which the feature bits
    // alone cannot show.
    bool xgetbv_called = false;

    static void cpuid(void *ctx, int leaf, int, int regs[4])
    {
        FakeCpu *cpu = static_cast<FakeCpu *>(ctx);
        auto it = cpu->leaves.find((unsigned)leaf);
        // A leaf missing from the table reads as four zeros, and the subleaf is ignored.
        for (int i = 0; i < 4; i++)
            regs[i] = it == cpu->leaves.end() ? 0 : (int)it->second[i];
    }
    static uint64_t xgetbv(void *ctx, unsigned)
    {
        FakeCpu *cpu = static_cast<FakeCpu *>(ctx);
        cpu->xgetbv_called = true;
        return cpu->xcr0;
    }
    uint64_t features()
    {
        // The source holds a pointer to this object, which the static callbacks cast back.
        cpu_features_cpuid_source src = {this, cpuid, xgetbv};
        return cpu_features_from_cpuid(&src);
    }
};

// Leaf 0 carries the highest basic leaf in EAX and the vendor name in EBX, EDX, ECX, in that
// order. "GenuineIntel" is therefore stored as "Genu" in slot 1, "ineI" in slot 3 and "ntel" in
// slot 2.
FakeCpu make_cpu(const char *vendor, unsigned max_leaf, uint32_t ecx1, uint32_t edx1)
{
    FakeCpu cpu;
    std::array<uint32_t, 4> l0 = {max_leaf, 0, 0, 0};
    memcpy(&l0[1], vendor, 4);
    memcpy(&l0[3], vendor + 4, 4);
    memcpy(&l0[2], vendor + 8, 4);
    cpu.leaves[0] = l0;
    cpu.leaves[1] = {0, 0, ecx1, edx1};
    return cpu;
}

constexpr uint32_t bit(int n)
{
    return 1u << n;
}

TEST(CpuFeatures, BitsFromProcessorIdentification)
{
    struct Case
    {
        const char *name;
        const char *vendor;
        unsigned max_leaf;
        uint32_t ecx1, edx1;
        // The AVX cases depend on this: 0x7 includes bit 2, the saved YMM state, while 0x3 lacks
        // it and has to hide AVX although the processor announces it.
        uint64_t xcr0;
        uint32_t ebx7;
        uint32_t ext_edx; // leaf 0x80000001, present when non-zero
        uint64_t expected;
    } cases[] = {
        {"no leaf 1", "GenuineIntel", 0, ~0u, ~0u, 0x7, ~0u, ~0u, 0},
        {"basic edx", "AuthenticAMD", 1, 0, bit(15) | bit(23) | bit(25) | bit(26), 0, 0, 0,
         CPU_FEATURE_CMOV | CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_MMXEXT |
             CPU_FEATURE_SSE2},
        {"basic ecx", "AuthenticAMD", 1, bit(0) | bit(9) | bit(19) | bit(20) | bit(23) | bit(25), 0,
         0, 0, 0,
         CPU_FEATURE_SSE3 | CPU_FEATURE_SSSE3 | CPU_FEATURE_SSE4 | CPU_FEATURE_SSE42 |
             CPU_FEATURE_POPCNT | CPU_FEATURE_AES},
        {"movbe on intel", "GenuineIntel", 1, bit(22), 0, 0, 0, 0, CPU_FEATURE_MOVBE},
        {"movbe elsewhere", "AuthenticAMD", 1, bit(22), 0, 0, 0, 0, 0},
        {"avx with ymm saved", "GenuineIntel", 1, bit(27) | bit(28), 0, 0x7, 0, 0, CPU_FEATURE_AVX},
        {"avx without ymm saved", "GenuineIntel", 1, bit(27) | bit(28), 0, 0x3, 0, 0, 0},
        {"avx2 with leaf 7", "GenuineIntel", 7, 0, 0, 0, bit(5), 0, CPU_FEATURE_AVX2},
        {"avx2 without leaf 7", "GenuineIntel", 6, 0, 0, 0, bit(5), 0, 0},
        {"extended mmx", "AuthenticAMD", 1, 0, 0, 0, 0, bit(22) | bit(23),
         CPU_FEATURE_MMX | CPU_FEATURE_MMXEXT},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeCpu cpu = make_cpu(c.vendor, c.max_leaf, c.ecx1, c.edx1);
        cpu.xcr0 = c.xcr0;
        // Leaf 7 is filled in even when max_leaf is lower. The case with max_leaf 6 thus has the
        // AVX2 bit in the table and still expects 0, which shows that the limit is respected.
        cpu.leaves[7] = {0, c.ebx7, 0, 0};
        if (c.ext_edx)
        {
            // EAX of leaf 0x80000000 names the highest extended leaf, so it has to be present for
            // the next one to count as available.
            cpu.leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
            cpu.leaves[0x80000001u] = {0, 0, 0, c.ext_edx};
        }
        EXPECT_EQ(cpu.features(), c.expected);
    }
}

TEST(CpuFeatures, ControlRegisterReadOnlyWhenTheSystemSavesState)
{
    // Without OSXSAVE the instruction would fault: it must not be used.
    FakeCpu cpu = make_cpu("GenuineIntel", 1, bit(28), 0);
    // This value would permit AVX if it were read, so a missing AVX flag shows that bit 27 was
    // decisive.
    cpu.xcr0 = 0x7;
    EXPECT_EQ(cpu.features() & CPU_FEATURE_AVX, 0u);
    EXPECT_FALSE(cpu.xgetbv_called);
}

TEST(CpuFeatures, RealProcessorHasTheX86_64Baseline)
{
    uint64_t f = cpu_features_get();
    EXPECT_TRUE(f & CPU_FEATURE_SSE);
    EXPECT_TRUE(f & CPU_FEATURE_SSE2);
    EXPECT_TRUE(f & CPU_FEATURE_CMOV);
    const uint64_t never = CPU_FEATURE_VMX | CPU_FEATURE_VMX128 | CPU_FEATURE_NEON |
                           CPU_FEATURE_VFPU | CPU_FEATURE_PS | CPU_FEATURE_VFPV3 |
                           CPU_FEATURE_VFPV4 | CPU_FEATURE_ASIMD;
    EXPECT_EQ(f & never, 0u);
}

TEST(CpuClock, TicksToMicrosecondsIsExactAndDoesNotOverflow)
{
    const int64_t freqs[] = {1000000000, 10000000, 3579545, 1};
    // INT64_MAX / 1000000 + 1 is the smallest count whose product with 1000000 no longer fits in
    // 64 bits, so a plain multiplication would fail from there on.
    const int64_t counts[] = {
        0, 1, 999, 123456789012345, INT64_MAX / 1000000 + 1, INT64_MAX / 1000, INT64_MAX};
    for (int64_t f : freqs)
    {
        for (int64_t c : counts)
        {
            // The quotient is cut, not rounded: 999 ticks at 3579545 Hz are 279.08 microseconds
            // and have to give 279.
            __int128 exact = (__int128)c * 1000000 / f;
            // Such a result cannot be returned in 64 bits, for instance INT64_MAX ticks at 1 Hz,
            // so nothing is expected of it.
            if (exact > INT64_MAX)
                continue;
            SCOPED_TRACE(testing::Message() << c << " ticks at " << f << " Hz");
            EXPECT_EQ(cpu_features_ticks_to_usec(c, f), (int64_t)exact);
        }
    }
    // A frequency of zero gives 0 instead of a division by zero.
    EXPECT_EQ(cpu_features_ticks_to_usec(100, 0), 0);
}

TEST(CpuClock, TimeIsMonotonicAndInMicroseconds)
{
    int64_t prev = cpu_features_get_time_usec();
    EXPECT_GT(prev, 0);
    for (int i = 0; i < 1000; i++)
    {
        int64_t now = cpu_features_get_time_usec();
        // Equal readings are allowed, since two calls may fall within the same microsecond.
        ASSERT_GE(now, prev);
        prev = now;
    }
    // The wall clock starts before the measured span and stops after it, so wall is the longer of
    // the two. The upper limit still grants 1000 microseconds for differences between the clocks.
    auto wall_start = std::chrono::steady_clock::now();
    int64_t start = cpu_features_get_time_usec();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t elapsed = cpu_features_get_time_usec() - start;
    int64_t wall = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - wall_start)
                       .count();
    EXPECT_GE(elapsed, 20000);
    EXPECT_LE(elapsed, wall + 1000);
}

TEST(CpuClock, PerfCounterCountsMicrosecondsOfTheSystemClock)
{
    // The fine real-time clock on both sides: time() may read a coarser clock that lags behind.
    auto realtime_us = []
    {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
    };
    int64_t before = realtime_us();
    uint64_t counter = cpu_features_get_perf_counter();
    int64_t after = realtime_us();
    // Microseconds since 1601: far beyond 32 bits, so it cannot wrap after 72 minutes.
    int64_t unix_us = (int64_t)counter - 11644473600LL * 1000000;
    // The counter counts whole milliseconds, so it may sit up to 1 ms before the first reading.
    EXPECT_GE(unix_us, before - 1000);
    // No slack is needed on this side, because cutting to whole milliseconds only moves the
    // counter back.
    EXPECT_LE(unix_us, after);
    EXPECT_EQ(counter % 1000, 0u);
    EXPECT_GE(cpu_features_get_perf_counter(), counter);
}
} // namespace
