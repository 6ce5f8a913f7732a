/*
 * Compares vtime_localtime with the C library's localtime_r, before and after vtime_init, for a
 * time that cannot be converted, and from four threads at once.
 */
#include <time/vtime.h>

#include <gtest/gtest.h>

#include <limits>
#include <string.h>
#include <thread>
#include <vector>

namespace
{
// Compares single fields, because a memcmp would also compare padding.
void expect_same_tm(const struct tm &a, const struct tm &b)
{
    EXPECT_EQ(a.tm_year, b.tm_year);
    EXPECT_EQ(a.tm_mon, b.tm_mon);
    EXPECT_EQ(a.tm_mday, b.tm_mday);
    EXPECT_EQ(a.tm_hour, b.tm_hour);
    EXPECT_EQ(a.tm_min, b.tm_min);
    EXPECT_EQ(a.tm_sec, b.tm_sec);
    EXPECT_EQ(a.tm_isdst, b.tm_isdst);
}

TEST(VTime, ConvertsToLocalTimeWithOrWithoutTheLock)
{
    // localtime_r need not read the zone setting itself, so it is loaded first.
    tzset();
    // 2021-07-01 12:00:00 UTC, summer time in the test's zone.
    const time_t t = 1625140800;
    struct tm expected;
    ASSERT_NE(localtime_r(&t, &expected), nullptr);

    struct tm out;
    memset(&out, 0, sizeof(out));
    EXPECT_EQ(vtime_localtime(&t, &out), &out);
    expect_same_tm(out, expected);

    vtime_init();
    // A repeated init must be harmless, and one deinit follows the pair.
    vtime_init();
    memset(&out, 0, sizeof(out));
    EXPECT_EQ(vtime_localtime(&t, &out), &out);
    expect_same_tm(out, expected);
    vtime_deinit();
}

TEST(VTime, FailedConversionLeavesTheRecordAlone)
{
    vtime_init();
    // The year of this time does not fit the int in tm_year, so the conversion fails.
    const time_t huge = std::numeric_limits<time_t>::max();
    struct tm out;
    memset(&out, 0x5A, sizeof(out));
    struct tm before = out;
    EXPECT_EQ(vtime_localtime(&huge, &out), nullptr);
    EXPECT_EQ(memcmp(&out, &before, sizeof(out)), 0);
    EXPECT_EQ(vtime_localtime(nullptr, &out), nullptr);
    vtime_deinit();
}

TEST(VTime, ConcurrentConversionsAgree)
{
    vtime_init();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int i = 0; i < 4; i++)
    {
        threads.emplace_back(
            [i, &mismatches]
            {
                for (int n = 0; n < 500; n++)
                {
                    // Threads start 100 days apart and each covers about 21 days in hourly steps,
                    // so their ranges never meet and a result taken from another thread shows up.
                    time_t t = 1000000000 + i * 86400 * 100 + n * 3600;
                    struct tm mine, ref;
                    if (!vtime_localtime(&t, &mine) || !localtime_r(&t, &ref) ||
                        mine.tm_hour != ref.tm_hour || mine.tm_mday != ref.tm_mday)
                        mismatches++;
                }
            });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches, 0);
    vtime_deinit();
}
} // namespace
