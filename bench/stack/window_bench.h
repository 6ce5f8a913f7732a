// What the window benchmarks of the stack share: the programs they run (another build named in
// the environment), the four cores they pin the app to, and the machine's load for their lines.
#ifndef BENCH_STACK_WINDOW_BENCH_H
#define BENCH_STACK_WINDOW_BENCH_H

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace window_bench
{

inline std::string program(const char *variable, const char *built)
{
    const char *v = std::getenv(variable);
    return v != nullptr && *v != '\0' ? v : built;
}

// The first four cores this process may run on, as a taskset list (QV_BENCH_CPUS names others).
inline std::string four_cores()
{
    if (const char *v = std::getenv("QV_BENCH_CPUS"); v != nullptr && *v != '\0')
        return v;
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return "0-3";
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 4; cpu++)
        if (CPU_ISSET(cpu, &set))
        {
            if (n++)
                list += ',';
            list += std::to_string(cpu);
        }
    return list;
}

inline std::string load()
{
    double avg[3] = {0, 0, 0};
    if (getloadavg(avg, 3) < 1)
        return "load unknown";
    char text[64];
    std::snprintf(text, sizeof(text), "load %.1f %.1f %.1f", avg[0], avg[1], avg[2]);
    return text;
}

} // namespace window_bench

#endif
