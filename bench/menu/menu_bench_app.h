// The menu benchmarks' start-up: quorvane_app in this process, headless on the gl driver at
// 1280 x 720 with the given menu driver and assets folder, the menu open; and the median of seven
// timed rounds.
#ifndef BENCH_MENU_MENU_BENCH_APP_H
#define BENCH_MENU_MENU_BENCH_APP_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "1_base/services/frontend_state.h"
#include "5_host/runloop/lifecycle.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"
#include "7_app/app_view.h"

namespace menu_bench
{
// The running menu driver's state, or null (with a line on stderr) when the frontend did not start
// or another driver runs.
inline void *start(const std::string &dir, const char *driver, const std::string &assets)
{
    setenv("DISPLAY", "", 1);
    setenv("WAYLAND_DISPLAY", "", 1);
    std::ofstream(dir + "/bench.cfg")
        << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
           "video_driver = \"gl\"\nmenu_driver = \""
        << driver
        << "\"\nvideo_vsync = \"false\"\n"
           "video_font_enable = \"false\"\nmenu_enable_widgets = \"false\"\n"
           "video_window_save_positions = \"true\"\n"
           "video_windowed_position_width = \"1280\"\n"
           "video_windowed_position_height = \"720\"\n"
           "assets_directory = \""
        << assets << "\"\n";
    std::vector<std::string> args = {"quorvane_app", "-c", dir + "/bench.cfg", "-s", dir,
                                     "-S",           dir};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    uwp_set_launch_arguments((int)argv.size() - 1, argv.data());
    if (frontend_entry() != 0)
    {
        std::fprintf(stderr, "the frontend did not start\n");
        return nullptr;
    }
    if (!frontend_state_get_ptr()->menu_alive)
        menu_state_enter();
    void *st = menu_state_get_ptr()->menu_userdata;
    const char *ident = menu_driver_ident_get();
    if (!st || !ident || std::strcmp(ident, driver) != 0)
    {
        std::fprintf(stderr, "%s is not the running menu\n", driver);
        frontend_exit();
        return nullptr;
    }
    return st;
}

// Milliseconds per call of one_frame, the median of seven rounds of `frames` calls. With cpu_ms,
// also the process's CPU time per call (every thread's, the software rasteriser's workers too),
// median of the same rounds: the work a frame costs, which a busy machine stretches far less than
// the wall time.
template <typename F>
double median_ms(unsigned frames, F one_frame, double *cpu_ms = nullptr)
{
    using clock_type = std::chrono::steady_clock;
    auto cpu_now = []
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
    };
    std::vector<double> rounds, cpu;
    for (int r = 0; r < 7; r++)
    {
        const double c0 = cpu_now();
        auto t0 = clock_type::now();
        for (unsigned f = 0; f < frames; f++)
            one_frame();
        rounds.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count() /
                         frames);
        cpu.push_back((cpu_now() - c0) / frames);
    }
    std::sort(rounds.begin(), rounds.end());
    std::sort(cpu.begin(), cpu.end());
    if (cpu_ms)
        *cpu_ms = cpu[cpu.size() / 2];
    return rounds[rounds.size() / 2];
}
} // namespace menu_bench

#endif
