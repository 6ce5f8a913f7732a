// zuviv's menu frame on Mesa's software GL at 1280 x 720 (headless EGL): the driver's render, the
// video frame that draws the menu and a glFinish, on the main menu and on the settings tab's list,
// against the 3 ms budget of one frame. Median of several rounds.
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/drivers/zuviv/zuviv.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"
#include "7_app/frontend_wire.h"
#include "bench_target.h"
#include "menu_bench_app.h"

namespace
{
void settle(void)
{
    for (int i = 0; i < 6; i++)
    {
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        frontend_iterate();
        usleep(150000);
    }
}

// with_menu off: the same video frame with the menu not drawn, the share of the video layer.
double frame_ms(zuviv_state_t *st, unsigned frames, bool with_menu = true)
{
    frontend_state_t *fs = frontend_state_get_ptr();
    return menu_bench::median_ms(frames,
                                 [&]
                                 {
                                     if (with_menu)
                                         menu_driver_zuviv.render(st, 1280, 720, false);
                                     fs->menu_alive = with_menu;
                                     video_driver_redraw_cached_frame();
                                     fs->menu_alive = true;
                                     glFinish();
                                 });
}
} // namespace

int main()
{
    frontend_wire();
    const std::string dir = "/tmp/bench_zuviv_" + std::to_string(getpid());
    const std::string assets = dir + "/assets";
    const char *regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char *bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (std::system(("mkdir -p '" + assets + "/zuviv' && cp '" + regular + "' '" + assets +
                     "/zuviv/regular.ttf' && cp '" + bold + "' '" + assets + "/zuviv/bold.ttf'")
                        .c_str()) != 0)
        std::fprintf(stderr, "fonts not copied; texts use the fallback font\n");
    zuviv_state_t *st = (zuviv_state_t *)menu_bench::start(dir, "zuviv", assets);
    if (!st)
        return 1;
    settle();
    const size_t main_size = menu_entries_get_size();
    const double main_ms = frame_ms(st, 60);
    const double bare_ms = frame_ms(st, 60, false);

    // The settings tab: left into the sidebar, down to the settings row, right back to the list.
    menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_LEFT);
    menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_DOWN);
    menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_RIGHT);
    settle();
    const size_t settings_size = menu_entries_get_size();
    const double settings_ms = frame_ms(st, 60);

    std::printf("video frame without the menu: %.3f ms\n", bare_ms);
    std::printf("main menu %zu entries, settings list %zu entries\n", main_size, settings_size);
    bench::target("bench_zuviv", "zuviv frame, main menu", main_ms, "ms", bench::Better::Lower,
                  3.0);
    bench::target("bench_zuviv", "zuviv frame, settings list", settings_ms, "ms",
                  bench::Better::Lower, 3.0);
    frontend_exit();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
