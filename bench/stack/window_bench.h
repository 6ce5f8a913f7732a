// What the window benchmarks of the stack share: the programs they run (another build named in
// the environment), the four cores they pin the app to, the machine's load for their lines, and
// the time the hypervisor took from the cores they run on.
#ifndef BENCH_STACK_WINDOW_BENCH_H
#define BENCH_STACK_WINDOW_BENCH_H

#include <sched.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// The jiffies the cores this process may run on spent running (user, nice, system, irq and
// softirq) and stolen (the hypervisor ran another machine while one of them had work), from
// /proc/stat. On a virtual machine whose CPUs share the host's cores, the machine's other work
// and other guests take time from the pinned cores that neither the load average nor the cores'
// idle time shows: a frame rate measured while a large share was stolen says little of the code.
struct CpuUse
{
    double running = 0, stolen = 0;
};

inline CpuUse pinned_use()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const bool known = sched_getaffinity(0, sizeof(set), &set) == 0;
    CpuUse use;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 ||
            !std::isdigit(static_cast<unsigned char>(line[3])))
        {
            continue;
        }
        const int cpu = std::atoi(line.c_str() + 3);
        if (known && (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &set)))
        {
            continue;
        }
        std::istringstream fields(line.substr(line.find(' ')));
        double v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (double &f : v)
        {
            fields >> f;
        }
        use.running += v[0] + v[1] + v[2] + v[5] + v[6];
        use.stolen += v[7];
    }
    return use;
}

// "steal 12 %": the share of the pinned cores' time with work that the hypervisor took, between
// two readings.
inline std::string steal(const CpuUse &before, const CpuUse &after)
{
    const double running = after.running - before.running, stolen = after.stolen - before.stolen;
    if (running + stolen <= 0)
    {
        return "steal unknown";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "steal %.0f %%", 100.0 * stolen / (running + stolen));
    return text;
}

} // namespace window_bench

#endif
