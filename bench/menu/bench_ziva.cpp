// The touch list menu on a 10,000-entry list at 1280 x 720 on Mesa's software GL (surfaceless):
//   - the render and frame slots of one menu frame, main thread CPU time, without the swap, each
//     frame ending in glFinish so that the drawing itself counts in the wall time
//     (target: under 2 ms of CPU per frame)
//   - populating the list: list_insert of every entry (target: under 50 ms)
// Figures are medians over several rounds.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/lifecycle.h"
#include "6_menu/drivers/ziva/ziva.h"
#include "6_menu/menu_driver.h"
#include "7_app/frontend_wire.h"

namespace
{

// Shared by the names, the list and the selection's wrap-around, so that a selection index stays
// inside the list.
const unsigned entries = 10000;

// CPU time of the calling thread alone, in milliseconds; the rasteriser's worker threads are not
// counted.
double thread_cpu_ms(void)
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1000.0 + (double)ts.tv_nsec / 1.0e6;
}

// Milliseconds since the steady clock's arbitrary start, so only the difference of two readings
// means something.
double wall_ms(void)
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Brings up the gl driver with no core loaded, filling in by hand the geometry, rate and pixel
// format. The defaults are loaded before the overrides, and the 640 x 360 base at scale 2 gives
// 1280 x 720. An exception from init_video becomes false.
bool start_video(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    host_config_set_defaults();
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "gl");
    std::snprintf(s->arrays.menu_driver, sizeof(s->arrays.menu_driver), "ziva");
    s->floats.video_scale = 2.0f;
    s->bools.video_vsync = false;
    s->bools.video_font_enable = false;
    s->bools.menu_enable_widgets = false;
    s->uints.dudarozudi_menu_transition_animation = 3;
    *video_driver_get_threaded_ptr() = false;
    std::memset(&st->av_info, 0, sizeof(st->av_info));
    st->av_info.geometry.base_width = st->av_info.geometry.max_width = 640;
    st->av_info.geometry.base_height = st->av_info.geometry.max_height = 360;
    st->av_info.timing.fps = 60.0;
    core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_XRGB8888;
    vst->video_active = true;
    video_driver_lock_new();
    bool threaded = false;
    try
    {
        init_video(st, s, &threaded, false);
    }
    catch (const frontend_fatal_error &)
    {
        return false;
    }
    vst->current_video->set_nonblock_state(vst->video_data, true, false, 0);
    return vst->video_data != nullptr;
}

// Sorts a copy; for five rounds it returns the third smallest, for 500 frames the upper of the two
// middle values. The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char *what, double value, double target)
{
    bench::target("bench_ziva", what, value, "ms", bench::Better::Lower, target);
}

} // namespace

int main()
{
    frontend_wire();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!start_video())
        return std::printf("the GL driver did not start\n"), 1;
    menu_state_t *ms = menu_state_get_ptr();
    // Needs the video driver running, because the record looked up is the one that belongs to it.
    if (!display_driver_find(display_state_get()))
        return std::printf("no display record for the GL driver\n"), 1;
    void *zv = nullptr;
    // init hands back two things: the menu as its result and the driver's own state through zv.
    // The driver's other slots take zv, so both are checked.
    void *menu = menu_driver_ziva.init(&zv, false);
    if (!menu || !zv)
        return std::printf("the menu driver did not start\n"), 1;
    // The menu_entries calls below take no driver or menu argument and work on the shared menu
    // state, so the driver, its state and the list are put there first.
    menu_state_get_ptr()->menu_driver_ctx = &menu_driver_ziva;
    menu_state_get_ptr()->menu_userdata = zv;
    ms->menu_list = menu_list_new(&menu_driver_ziva);
    if (!ms->menu_list)
        return std::printf("no menu list\n"), 1;
    menu_driver_ziva.context_reset(zv, false);

    file_list *list = menu_entries_get_selection_buf_ptr();
    // The names are built ahead so that string building stays out of the populate time. Entry 10
    // becomes "Game number 10 (Region) [Revision 3]", as 10 % 7 is 3.
    std::vector<std::string> names;
    for (unsigned i = 0; i < entries; i++)
        names.push_back("Game number " + std::to_string(i) + " (Region) [Revision " +
                        std::to_string(i % 7) + "]");
    for (unsigned i = 0; i < entries; i++)
        menu_entries_append(list, names[i].c_str(), "", 0, 32, 0, i);

    std::vector<double> populate;
    for (int round = 0; round < 5; round++)
    {
        // Clearing comes before the clock is read: each round times the inserts alone and starts
        // from a cleared list. What the last round inserted is what the frames below draw.
        menu_driver_ziva.list_clear(list);
        const double t0 = wall_ms();
        for (unsigned i = 0; i < entries; i++)
            menu_driver_ziva.list_insert(zv, list, names[i].c_str(), nullptr, "", i, 32);
        populate.push_back(wall_ms() - t0);
    }
    menu_driver_ziva.populate_entries(zv, "", "deferred_playlist_list", 0);
    // The first render after populate lays out every entry box (the sublabel of each is read).
    const double l0 = wall_ms();
    // Timed apart and reported on its own line, so this one-off cost does not fall into the frame
    // loop.
    menu_driver_ziva.render(zv, 1280, 720, false);
    const double layout = wall_ms() - l0;

    video_frame_info_t info;
    video_driver_build_frame_info(&info);
    info.width = 1280;
    info.height = 720;
    info.menu_is_alive = true;
    std::vector<double> cpu, wall;
    for (unsigned f = 0; f < 600; f++)
    {
        // Jumps 37 entries a frame and wraps: frame 270 selects 9990, frame 271 selects 27. The
        // list is thus drawn at many places, not just at its top.
        ms->selection_ptr = (f * 37) % entries;
        // Called before the clocks are read, so the frame figures hold what the move makes render
        // and frame do, but not the call itself.
        if (f % 10 == 0)
            menu_driver_ziva.navigation_set(zv, true);
        const double c0 = thread_cpu_ms(), w0 = wall_ms();
        menu_driver_ziva.render(zv, 1280, 720, false);
        menu_driver_ziva.frame(zv, &info);
        // Read before glFinish, so the CPU figure ends with the two slots; the wall time goes on
        // until the drawing is done.
        const double c1 = thread_cpu_ms();
        glFinish();
        const double w1 = wall_ms();
        // The first 100 frames are warm-up; 500 samples remain.
        if (f >= 100)
        {
            cpu.push_back(c1 - c0);
            wall.push_back(w1 - w0);
        }
    }
    // zv is the driver's ziva_handle_t. Printing its layout shows whether the frames really had a
    // list, a font and a display record to draw with.
    ziva_handle_t *h = (ziva_handle_t *)zv;
    std::printf(
        "laid out: content %.0f px, entries %zu-%zu on screen, list font %s, display record %s\n",
        h->content_height, h->first_visible, h->last_visible,
        h->font_list.font ? "made" : "missing",
        display_state_get()->driver ? display_state_get()->driver->ident : "none");
    report("populate: list_insert of 10,000 entries", median(populate), 50.0);
    std::printf("%-62s %9.3f ms (once per list build)\n",
                "first render after populate: entry-box layout", layout);
    // Only this and the populate time are held against a target; the layout and wall times are
    // printed for scale.
    report("render + frame slots, main thread CPU, per frame", median(cpu), 2.0);
    std::printf("%-62s %9.3f ms (with the GPU work of software GL)\n",
                "render + frame slots + glFinish, wall, per frame", median(wall));
    // The context's resources are released through the handle, so this comes before the handle is
    // freed.
    menu_driver_ziva.context_destroy(zv);
    menu_driver_ziva.free(zv);
    return 0;
}
