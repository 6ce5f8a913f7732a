// Performance counters that a core registers and times through the performance interface.
#ifndef QV_PERF_COUNTERS_H
#define QV_PERF_COUNTERS_H

#include <vantric.h>

#define MAX_COUNTERS 64

void core_perf_register(vexa_perf_counter *counter);
void core_perf_start(vexa_perf_counter *counter);
void core_perf_stop(vexa_perf_counter *counter);
void core_perf_log(void);

vexa_perf_counter **perf_counters_frontend_get(void);
unsigned perf_counters_frontend_count(void);
vexa_perf_counter **perf_counters_core_get(void);
unsigned perf_counters_core_count(void);
// Forgets the core's counters (the counters themselves belong to the core).
void perf_counters_core_clear(void);
// Logs the frontend's own counters.
void perf_counters_frontend_log(void);

#endif
