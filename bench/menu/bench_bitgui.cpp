// The pixel menu's frame: render into the 320 x 240 frame buffer and the hand-over (with the
// video driver's upload left out, as a no-op), on a main-menu sized list and on a long settings
// list, against the 1.5 ms budget of one frame. Median of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/drivers/bitgui/bitgui.h"
#include "6_menu/menu_driver.h"
#include "7_app/frontend_wire.h"

namespace
{
using clock_type = std::chrono::steady_clock;

// Reports a fixed 1280 x 720 window. The zero initialisation comes first, so each field not set
// here reads as zero.
void viewport_info(void *, video_viewport_t *vp)
{
    *vp = video_viewport_t{};
    vp->width = vp->full_width = 1280;
    vp->height = vp->full_height = 720;
}

void texture_frame(void *, const void *, bool, unsigned, unsigned, float) {}

// Runs seven rounds of the given number of frames and returns the median of the per-frame
// averages, which is the fourth of the seven sorted values. A single slow round therefore does not
// shift the result.
double frame_ms(void *drv, unsigned frames)
{
    std::vector<double> rounds;
    for (int r = 0; r < 7; r++)
    {
        auto t0 = clock_type::now();
        for (unsigned f = 0; f < frames; f++)
        {
            // The selection moves down one row a frame and wraps: with 12 entries, frame 11
            // selects row 11 and frame 12 row 0. The list must hold at least one entry, or the
            // remainder divides by zero.
            menu_state_get_ptr()->selection_ptr = f % menu_entries_get_size();
            menu_driver_bitgui.navigation_set(drv, true);
            // Set again on each pass, so that no frame depends on the state the previous one left
            // the flag in.
            menu_state_get_ptr()->framebuffer_dirty = true;
            menu_driver_bitgui.render(drv, 1280, 720, false);
            menu_driver_bitgui.set_texture(drv);
        }
        rounds.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count() /
                         frames);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}
} // namespace

int main()
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_wire();
    config_settings_reset();
    config_set_defaults(config_frontend_get());
    *msg_language_get_ptr() = 0;
    video_driver_t video{};
    video.ident = "gl";
    video.viewport_info = viewport_info;
    video_poke_interface_t poke{};
    poke.set_texture_frame = texture_frame;
    // Only the address is used, as a driver handle that is not null; both stubs above ignore it.
    static int video_data;
    // The video state keeps pointers to these locals of main, so they must outlive each call into
    // the menu driver.
    vst->current_video = &video;
    vst->video_data = &video_data;
    vst->poke = &poke;
    menu_state_get_ptr()->menu_driver_ctx = &menu_driver_bitgui;

    void *drv = nullptr;
    menu_handle_t *menu = (menu_handle_t *)menu_driver_bitgui.init(&drv, false);
    if (!menu)
    {
        std::fprintf(stderr, "bitgui did not start\n");
        return 1;
    }
    menu_state_get_ptr()->menu_userdata = drv;
    menu_state_get_ptr()->menu_list = menu_list_new(&menu_driver_bitgui);
    menu_entries_append(menu_entries_get_menu_stack_ptr(), nullptr, "main_menu", 0, 0, 0, 0);
    file_list *list = menu_entries_get_selection_buf_ptr();
    for (int i = 0; i < 12; i++)
        menu_entries_append(list, ("Main menu entry " + std::to_string(i)).c_str(), "", 0, 0, 0, 0);
    const double main_ms = frame_ms(drv, 500);
    // Adds 188 rows to the 12 already there, making 200. The main-menu measurement has to come
    // before this, as both share one list.
    for (int i = 12; i < 200; i++)
        menu_entries_append(list, ("A setting with a long name " + std::to_string(i)).c_str(), "",
                            0, 0, 0, 0);
    const double long_ms = frame_ms(drv, 500);

    bench::target("bench_bitgui", "bitgui frame (render and hand-over), main menu", main_ms, "ms",
                  bench::Better::Lower, 1.5);
    bench::target("bench_bitgui", "bitgui frame (render and hand-over), 200-entry list", long_ms,
                  "ms", bench::Better::Lower, 1.5);
    // The list is released while the driver's data still exists; the two blocks from init go last.
    menu_list_free(&menu_driver_bitgui, menu_state_get_ptr()->menu_list);
    menu_driver_bitgui.free(drv);
    std::free(drv);
    std::free(menu);
    return 0;
}
