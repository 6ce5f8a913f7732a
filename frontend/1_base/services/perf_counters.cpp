// Performance counters of the core and of the frontend.
#include "1_base/services/perf_counters.h"

#include "1_base/services/frontend_state.h"

#include <features/features_cpu.h>
#include <log/log.h>

namespace
{

struct counter_list
{
    vexa_perf_counter *counters[MAX_COUNTERS];
    unsigned count;
};

counter_list core_counters;
counter_list frontend_counters;

bool counting(void)
{
    return frontend_state_get_ptr()->perfcnt_enabled;
}

void log_list(const counter_list &list, const char *owner)
{
    log_info("[PERF]: Performance counters (%s):\n", owner);
    for (unsigned i = 0; i < list.count; i++)
    {
        const vexa_perf_counter *c = list.counters[i];
        if (c && c->call_cnt)
            log_info("[PERF]: Avg (%s): %llu ticks, %llu runs.\n", c->ident ? c->ident : "",
                     (unsigned long long)(c->total / c->call_cnt), (unsigned long long)c->call_cnt);
    }
}

} // namespace

void core_perf_register(vexa_perf_counter *counter)
{
    if (!counter || counter->registered || core_counters.count >= MAX_COUNTERS)
        return;
    core_counters.counters[core_counters.count++] = counter;
    counter->registered = true;
}

void core_perf_start(vexa_perf_counter *counter)
{
    if (!counter || !counting())
        return;
    counter->call_cnt++;
    counter->start = cpu_features_get_perf_counter();
}

void core_perf_stop(vexa_perf_counter *counter)
{
    if (!counter || !counting())
        return;
    counter->total += cpu_features_get_perf_counter() - counter->start;
}

void core_perf_log(void)
{
    log_list(core_counters, "vantric");
}

void perf_counters_frontend_log(void)
{
    log_list(frontend_counters, "Quorvane");
}

vexa_perf_counter **perf_counters_frontend_get(void)
{
    return frontend_counters.counters;
}

unsigned perf_counters_frontend_count(void)
{
    return frontend_counters.count;
}

vexa_perf_counter **perf_counters_core_get(void)
{
    return core_counters.counters;
}

unsigned perf_counters_core_count(void)
{
    return core_counters.count;
}

void perf_counters_core_clear(void)
{
    for (unsigned i = 0; i < MAX_COUNTERS; i++)
        core_counters.counters[i] = nullptr;
    core_counters.count = 0;
}
