// The widgets' frame on Mesa's software GL at 1280 x 720: four message boxes (one of them a
// task's progress box), the core's message and the paused indicator, drawn through the gl display
// record. Measured: the CPU time of widgets_frame on this thread (target: under 1 ms), and, for
// scale, the wall time of the same frame with a glFinish. Medians over 2000 frames after 200 of
// warm-up.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <queues/task_queue.h>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/runloop/lifecycle.h"
#include "7_app/frontend_wire.h"

namespace
{

// CPU time of the calling thread alone, in microseconds: 2 s and 500,000 ns read as 2,000,500.
// Work done on the rasteriser's own threads is not in it.
double thread_cpu_us(void)
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the two middle values, index 1000 of 2000; an empty vector has no element to return.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_wire();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The defaults come first, since they would overwrite the choices made below.
    host_config_set_defaults();
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "gl");
    // Twice the 640 x 360 base geometry set below gives the 1280 x 720 frame.
    s->floats.video_scale = 2.0f;
    s->bools.video_vsync = false;
    s->bools.video_font_enable = true;
    s->bools.fps_show = false;
    std::memset(&st->av_info, 0, sizeof(st->av_info));
    st->av_info.geometry.base_width = st->av_info.geometry.max_width = 640;
    st->av_info.geometry.base_height = st->av_info.geometry.max_height = 360;
    st->av_info.timing.fps = 60.0;
    core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_XRGB8888;
    vst->video_active = true;
    video_driver_lock_new();
    bool threaded = false;
    // A failed start shows in two ways, an exception or a null video_data, and both end the run
    // before the driver is used.
    try
    {
        init_video(st, s, &threaded, false);
    }
    catch (const frontend_fatal_error &)
    {
        return std::printf("the GL driver did not start\n"), 1;
    }
    if (!vst->video_data)
        return std::printf("the GL driver did not start\n"), 1;
    vst->current_video->set_nonblock_state(vst->video_data, true, false, 0);
    unsigned w = st->video_width, h = st->video_height;

    widgets_state_t *ws = widgets_state_get();
    // The flag's address goes in, not its value; the flag itself is raised only once the widgets
    // have started.
    if (!widgets_init(ws, display_state_get(), anim_get_ptr(), s, (uintptr_t)&st->widgets_active,
                      false, w, h, false, s->paths.assets_directory, s->paths.video_font_path))
        return std::printf("the widgets did not start\n"), 1;
    st->widgets_active = true;

    queued_task task = {};
    char title[] = "Scanning the content folder";
    task.title = title;
    task.progress = 40;
    widgets_message_push(ws, &task, nullptr, 0, false);
    for (int i = 0; i < 3; i++)
        widgets_message_push(ws, nullptr,
                             ("A message box of the stack, number " + std::to_string(i)).c_str(),
                             3600000, false);
    widgets_core_message_set(ws, "The core's message", 3600000);
    // A simulated clock in microseconds: 240 steps of 16,667 pass about 4 s of animation without
    // waiting, so the measured frames come after the boxes' opening movement.
    int64_t now = 1000000;
    for (int f = 0; f < 240; f++)
    {
        anim_update(now += 16667, false, 1.0f, w, h);
        widgets_iterate(ws, display_state_get(), s, w, h, false, s->paths.assets_directory,
                        s->paths.video_font_path, false);
    }
    std::printf("visible boxes: %u (task boxes %u)\n", (unsigned)ws->visible_count,
                ws->visible_task_count);

    // Built once and reused for each frame; the paused flag is forced on because nothing here
    // pauses a core.
    video_frame_info_t info;
    video_driver_build_frame_info(&info);
    info.widgets_is_paused = true;
    std::vector<double> cpu, wall;
    for (unsigned i = 0; i < 2200; i++)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        auto t0 = std::chrono::steady_clock::now();
        // The CPU clock is read right around widgets_frame, inside the wall clock's span, so the
        // CPU figure leaves glFinish out.
        double c0 = thread_cpu_us();
        widgets_frame(&info);
        double c1 = thread_cpu_us();
        // Waits for the drawing to end. Without it the wall time would cover little more than
        // issuing the commands, and one frame's work could run into the next.
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        if (i >= 200)
        {
            cpu.push_back(c1 - c0);
            wall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    // The samples are in microseconds, hence the division by 1000 for the figures in ms.
    double c = median(cpu), wl = median(wall);
    bench::target("bench_widgets", "widgets_frame CPU time at 1280x720, per frame", c / 1000.0,
                  "ms", bench::Better::Lower, 1.0);
    std::printf("%-58s %10.3f ms\n", "widgets_frame with glFinish (wall), per frame", wl / 1000.0);

    // The task is marked finished before the widgets go, and the widgets go while the GL driver
    // still runs. The video lock, made before the driver, is freed after it.
    task.finished = 1;
    widgets_context_destroy(ws);
    widgets_deinit(ws);
    st->widgets_active = false;
    video_driver_deinit(st);
    video_driver_lock_free();
    return 0;
}
