// The idle main menu's cost: quorvane_app in this process, headless on the gl driver without
// vertical sync, the pixel menu open and nothing pressed; the run loop turns for five seconds and
// the process's CPU time (every thread's) over the wall time is the menu's share of one core.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

#include "bench_target.h"
#include "menu_bench_app.h"

#include "app/frontend_wire.h"
#include "host/runloop/lifecycle.h"
#include "host/runloop/runloop.h"

namespace
{
double cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}
} // namespace

int main()
{
    frontend_wire();
    const std::string dir = "/tmp/bench_menu_idle_" + std::to_string(getpid());
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0)
        return 1;
    if (!menu_bench::start(dir, "bitgui", dir + "/assets"))
        return 1;
    // The menu's first frames and the idle second it waits for.
    using clock_type = std::chrono::steady_clock;
    auto settle_end = clock_type::now() + std::chrono::milliseconds(1500);
    while (clock_type::now() < settle_end)
        frontend_iterate();

    const double seconds = 5.0;
    unsigned iterations = 0;
    const double c0 = cpu_seconds();
    const auto t0 = clock_type::now();
    auto end = t0 + std::chrono::duration<double>(seconds);
    while (clock_type::now() < end)
    {
        frontend_iterate();
        iterations++;
    }
    const double wall = std::chrono::duration<double>(clock_type::now() - t0).count();
    const double share = (cpu_seconds() - c0) / wall * 100.0;
    std::printf("idle menu: %.1f %% of a core, %.1f loop passes a second over %.1f s\n", share,
                iterations / wall, wall);
    frontend_exit();
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0)
        std::fprintf(stderr, "%s not removed\n", dir.c_str());
    bench::target("bench_menu_idle", "idle main menu, CPU share of one core over 5 s", share, "%",
                  bench::Better::Lower, 10.0);
    return 0;
}
