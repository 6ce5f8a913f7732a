// The idle main menu's cost: quorvane_app in this process, headless on the gl driver without
// vertical sync, the menu open and nothing pressed; the run loop turns for five seconds and the
// process's CPU time (every thread's) over the wall time is the menu's share of one core. Both the
// pixel menu (bitgui) and the default menu (zuviv, with its fonts) are measured, each in a child
// process of its own so that each starts the frontend afresh, with the window focused and without
// the focus (the video driver answering that its window lost it, "pause_nonactive" on as by
// default).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "bench_target.h"
#include "menu_bench_app.h"

#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "7_app/frontend_wire.h"

namespace
{
double cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

bool no_focus(void *)
{
    return false;
}

// The share of a core in percent, or a negative number when the menu did not start.
double measure(const char *driver, bool focused)
{
    frontend_wire();
    const std::string dir =
        "/tmp/bench_menu_idle_" + std::string(driver) + "_" + std::to_string(getpid());
    const std::string assets = dir + "/assets";
    std::string setup = "mkdir -p '" + assets + "/zuviv'";
    const char *regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char *bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (access(regular, R_OK) == 0 && access(bold, R_OK) == 0)
        setup += std::string(" && cp '") + regular + "' '" + assets +
                 "/zuviv/regular.ttf' && cp '" + bold + "' '" + assets + "/zuviv/bold.ttf'";
    if (std::system(setup.c_str()) != 0)
        return -1.0;
    if (!menu_bench::start(dir, driver, assets))
        return -1.0;
    // The window without the focus: the driver's own record with the focus answered no.
    static video_driver_t unfocused;
    video_driver_state_t *vst = video_state_get_ptr();
    if (!focused)
    {
        if (!vst->current_video)
            return -1.0;
        unfocused = *vst->current_video;
        unfocused.focus = no_focus;
        vst->current_video = &unfocused;
    }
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
    std::printf("idle %s menu%s: %.1f %% of a core, %.1f loop passes a second over %.1f s\n",
                driver, focused ? "" : " without focus", share, iterations / wall, wall);
    std::fflush(stdout);
    frontend_exit();
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0)
        std::fprintf(stderr, "%s not removed\n", dir.c_str());
    return share;
}
} // namespace

int main()
{
    int status = 0;
    for (const auto &[driver, focused] : {std::pair<const char *, bool>{"bitgui", true},
                                          {"zuviv", true},
                                          {"bitgui", false},
                                          {"zuviv", false}})
    {
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        const pid_t pid = fork();
        if (pid < 0)
            return 1;
        if (pid == 0)
        {
            close(fds[0]);
            const double share = measure(driver, focused);
            const ssize_t n = write(fds[1], &share, sizeof(share));
            _exit(n == (ssize_t)sizeof(share) && share >= 0 ? 0 : 1);
        }
        close(fds[1]);
        double share = -1.0;
        const bool got = read(fds[0], &share, sizeof(share)) == (ssize_t)sizeof(share);
        close(fds[0]);
        int child = 0;
        waitpid(pid, &child, 0);
        const std::string what = std::string("idle main menu (") + driver +
                                 (focused ? "" : ", window without focus") +
                                 "), CPU share of one core over 5 s";
        if (!got || share < 0 || !WIFEXITED(child) || WEXITSTATUS(child) != 0)
        {
            bench::not_measured("bench_menu_idle", what, "the menu did not start", "%",
                                bench::Better::Lower, 10.0);
            status = 1;
            continue;
        }
        bench::target("bench_menu_idle", what, share, "%", bench::Better::Lower, 10.0);
    }
    return status;
}
