/*
 * Checks that the table of performance counters takes each counter once and stops at its limit,
 * and that start and stop count only while the shared frontend state enables it.
 */
#include "1_base/services/frontend_state.h"
#include "1_base/services/perf_counters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

TEST(PerfCounters, RegistrationIsBoundedAndOnce)
{
    perf_counters_core_clear();
    std::vector<vexa_perf_counter> counters(MAX_COUNTERS + 1);
    core_perf_register(&counters[0]);
    core_perf_register(&counters[0]);
    EXPECT_EQ(perf_counters_core_count(), 1u);
    // counters[0] is already in, so MAX_COUNTERS new ones compete for MAX_COUNTERS - 1 places and
    // the last stays unregistered.
    for (auto &c : counters)
        core_perf_register(&c);
    EXPECT_EQ(perf_counters_core_count(), (unsigned)MAX_COUNTERS);
    EXPECT_TRUE(counters[MAX_COUNTERS - 1].registered);
    EXPECT_FALSE(counters[MAX_COUNTERS].registered);
    EXPECT_EQ(perf_counters_core_get()[MAX_COUNTERS - 1], &counters[MAX_COUNTERS - 1]);
    core_perf_log();
    // The table keeps pointers into the local vector, so it is emptied before the vector is
    // destroyed.
    perf_counters_core_clear();
    EXPECT_EQ(perf_counters_core_count(), 0u);
}

TEST(PerfCounters, TimedOnlyWhileCountingIsOn)
{
    frontend_state_t *st = frontend_state_get_ptr();
    vexa_perf_counter c{};
    c.ident = "work";
    st->perfcnt_enabled = false;
    core_perf_start(&c);
    core_perf_stop(&c);
    EXPECT_EQ(c.call_cnt, 0u);
    EXPECT_EQ(c.total, 0u);

    st->perfcnt_enabled = true;
    for (int i = 0; i < 2; i++)
    {
        core_perf_start(&c);
        // Gives each pass a measurable length, so total cannot stay zero.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        core_perf_stop(&c);
    }
    EXPECT_EQ(c.call_cnt, 2u);
    EXPECT_GT(c.total, 0u);
    st->perfcnt_enabled = false;
}

} // namespace
