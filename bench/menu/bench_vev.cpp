// vev's menu frame on Mesa's software GL at 1280 x 720 (headless EGL): the driver's render, the
// video frame that draws the menu and a glFinish, on the main menu and on the longest list one
// level inside the settings tab (with the default ribbon background, and the main menu also
// without it), against the 3 ms budget of one frame. Median of several rounds, with the process's
// CPU time a frame beside it (the rasteriser's threads included), which a busy machine disturbs
// less than the wall time. The rasteriser runs as many threads as LP_NUM_THREADS says, by default
// one a core.
#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <formats/vpng.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/drivers/vev/vev.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"
#include "7_app/frontend_wire.h"
#include "bench_target.h"
#include "menu_bench_app.h"

namespace
{
// Frames with the animation clock stepped past every running animation.
void settle(void)
{
    for (int i = 0; i < 4; i++)
    {
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        frontend_iterate();
        anim_update(anim_get_ptr()->old_time + 5000000, false, 1.0f, 1280, 720);
    }
    frontend_state_get_ptr()->frame_limit_min_time = 0;
    frontend_iterate();
}

double frame_ms(vev_state_t *st, unsigned frames, double *cpu_ms)
{
    return menu_bench::median_ms(
        frames,
        [&]
        {
            menu_driver_vev.render(st, 1280, 720, false);
            video_driver_redraw_cached_frame();
            glFinish();
        },
        cpu_ms);
}

int act(vev_state_t *st, unsigned action)
{
    menu_entry_t entry{};
    entry.path_enabled = entry.label_enabled = true;
    menu_entry_get(&entry, 0, menu_selection_get(), nullptr, false);
    return menu_driver_vev.entry_action(st, &entry, menu_selection_get(), action);
}
} // namespace

int main()
{
    frontend_wire();
    const std::string dir = "/tmp/bench_vev_" + std::to_string(getpid());
    const std::string theme = dir + "/assets/vev/monochrome";
    const char *font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (std::system(("mkdir -p '" + theme + "/png' && cp '" + font + "' '" + theme + "/font.ttf'")
                        .c_str()) != 0)
        std::fprintf(stderr, "font not copied; texts use the fallback font\n");
    // 64 x 64 icons, as big as the theme's own would be drawn at this size.
    std::vector<uint8_t> px(64 * 64 * 3, 200);
    for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
        vpng_save_image_bgr24((theme + "/png/" + vev_icon_file_name(i)).c_str(), px.data(), 64, 64,
                              64 * 3);
    vev_state_t *st = (vev_state_t *)menu_bench::start(dir, "vev", dir + "/assets");
    if (!st)
        return 1;
    settle();
    const size_t main_size = menu_entries_get_size();
    double main_cpu = 0, plain_cpu = 0, settings_cpu = 0;
    const double main_ms = frame_ms(st, 60, &main_cpu);
    // The same without the ribbon: the gradient alone.
    settings_t *s = host_settings();
    const unsigned pipeline = s->uints.menu_shader_pipeline;
    s->uints.menu_shader_pipeline = 0;
    const double plain_ms = frame_ms(st, 60, &plain_cpu);
    s->uints.menu_shader_pipeline = pipeline;

    // The settings tab (switched as the right action of a tab's top level does), then each of its
    // lists in turn; the longest is measured.
    menu_driver_vev.list_cache(st, MENU_VIEW_HORIZONTAL, MENU_ACTION_RIGHT);
    menu_list_refresh_current();
    settle();
    const size_t tab_size = menu_entries_get_size();
    size_t longest = 0, longest_size = 0;
    for (size_t i = 0; i < tab_size; i++)
    {
        menu_selection_set(i);
        act(st, MENU_ACTION_OK);
        settle();
        if (menu_entries_get_stack_size() > 1 && menu_entries_get_size() > longest_size)
        {
            longest_size = menu_entries_get_size();
            longest = i;
        }
        if (menu_entries_get_stack_size() > 1)
            act(st, MENU_ACTION_CANCEL);
        settle();
    }
    menu_selection_set(longest);
    act(st, MENU_ACTION_OK);
    settle();
    const size_t settings_size = menu_entries_get_size();
    const double settings_ms = frame_ms(st, 60, &settings_cpu);

    const char *threads = std::getenv("LP_NUM_THREADS");
    std::printf("LP_NUM_THREADS: %s\n", threads ? threads : "unset (one rasteriser thread a core)");
    std::printf("settings tab: %zu entries\n", tab_size);
    std::printf("vev frame, main menu (%zu entries): %.3f ms (CPU %.3f ms)\n", main_size, main_ms,
                main_cpu);
    std::printf("vev frame, main menu without the ribbon: %.3f ms (CPU %.3f ms)\n", plain_ms,
                plain_cpu);
    std::printf("vev frame, longest settings list (%zu entries): %.3f ms (CPU %.3f ms)\n",
                settings_size, settings_ms, settings_cpu);
    bench::target("bench_vev", "vev frame, main menu", main_ms, "ms", bench::Better::Lower, 3.0);
    bench::target("bench_vev", "vev frame, main menu without the ribbon", plain_ms, "ms",
                  bench::Better::Lower, 3.0);
    bench::target("bench_vev", "vev frame, longest settings list", settings_ms, "ms",
                  bench::Better::Lower, 3.0);
    frontend_exit();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
