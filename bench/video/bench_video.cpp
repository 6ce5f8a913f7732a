// The frontend's own cost per frame on Mesa's software GL: the video layer and the GL driver
// without a core, on a 640 x 480 surfaceless surface with vsync off. Each measured frame ends with
// the swap and a glFinish, so that the GPU work counts.
//   - a 320 x 240 XRGB8888 software frame with the stock shader (target: at most 1 ms)
//   - a 320 x 240 hardware-rendered frame (target: at most 1 ms)
//   - the tests' two-pass preset at 640 x 480 (target: at least 400 frames per second)
//   - with threaded video, the main thread's hand-over of a software frame (target: at most 0.2 ms)
// Figures are medians over 2000 frames after 200 frames of warm-up.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "5_host/runloop/host_wire.h"
#include "5_host/runloop/lifecycle.h"
#include "support/two_pass_preset.h"

namespace
{

const unsigned warmup = 200;
const unsigned measured = 2000;

struct Setup
{
    bool hardware = false;
    bool threaded = false;
    std::string preset;
};

// Starts the video layer for a 320 x 240 core in a 640 x 480 window.
bool start(const Setup &setup)
{
    video_driver_state_t *vst = video_state_get_ptr();
    host_config_set_defaults();
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "gl");
    s->floats.video_scale = 2.0f;
    s->bools.video_vsync = false;
    s->bools.video_font_enable = false;
    s->bools.video_smooth = false;
    s->bools.menu_enable_widgets = false;
    s->bools.fps_show = false;
    *video_driver_get_threaded_ptr() = setup.threaded;
    std::memset(&st->av_info, 0, sizeof(st->av_info));
    st->av_info.geometry.base_width = st->av_info.geometry.max_width = 320;
    st->av_info.geometry.base_height = st->av_info.geometry.max_height = 240;
    st->av_info.timing.fps = 60.0;
    core_env_state *env = core_env_get();
    env->pixel_format = VEXA_PIXEL_FORMAT_XRGB8888;
    std::memset(&env->hw_render, 0, sizeof(env->hw_render));
    if (setup.hardware)
    {
        env->hw_render.context_type = VEXA_HW_CONTEXT_OPENGLES3;
        env->hw_render.version_major = 3;
        env->hw_render.bottom_left_origin = true;
    }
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
    if (!setup.preset.empty() &&
        !vst->current_video->set_shader(vst->video_data, SHADER_TYPE_GLSL, setup.preset.c_str()))
        return false;
    // Nonblocking presentation: vsync off.
    vst->current_video->set_nonblock_state(vst->video_data, true, false, 0);
    return vst->video_data != nullptr;
}

void stop()
{
    frontend_state_t *st = frontend_state_get_ptr();
    video_driver_deinit(st);
    video_driver_lock_free();
    video_state_get_ptr()->current_video = nullptr;
}

// Median microseconds per frame; finish waits for the GPU after each frame. mean_out gets the mean.
double median_us(const void *frame, size_t pitch, bool finish, double *mean_out = nullptr)
{
    std::vector<double> times;
    void *video_data = video_state_get_ptr()->video_data;
    for (unsigned i = 0; i < warmup + measured; i++)
    {
        // With threaded video each hand-over waits (outside the measurement) until the video
        // thread drew the last frame, so that every measured hand-over copies a frame.
        while (video_thread_frame_pending(video_data))
            std::this_thread::yield();
        auto t0 = std::chrono::steady_clock::now();
        video_driver_frame(frame, 320, 240, pitch);
        if (finish)
            glFinish();
        auto t1 = std::chrono::steady_clock::now();
        if (i >= warmup)
            times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    double sum = 0.0;
    for (double t : times)
        sum += t;
    if (mean_out)
        *mean_out = sum / (double)times.size();
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char *what, double value, const char *unit, bench::Better better, double goal)
{
    bench::target("bench_video", what, value, unit, better, goal);
}

} // namespace

int main()
{
    host_wire();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<uint32_t> frame(320 * 240);
    for (unsigned y = 0; y < 240; y++)
        for (unsigned x = 0; x < 320; x++)
            frame[y * 320 + x] = (x << 16) | (y << 8) | ((x ^ y) & 0xFF);

    if (!start({}))
        return std::printf("the GL driver did not start\n"), 1;
    double soft = median_us(frame.data(), 320 * 4, true);
    stop();
    report("software 320x240 XRGB8888, stock shader, per frame", soft / 1000.0, "ms",
           bench::Better::Lower, 1.0);

    Setup hw;
    hw.hardware = true;
    if (!start(hw))
        return std::printf("the GL driver did not start for a hardware-rendered core\n"), 1;
    double hard = median_us(VEXA_HW_FRAME_BUFFER_VALID, 0, true);
    stop();
    report("hardware-rendered 320x240, per frame", hard / 1000.0, "ms", bench::Better::Lower, 1.0);

    // The preset's files go beside the program (the build folder).
    char exe[4096] = "";
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = n > 0 ? std::string(exe, (size_t)n) : std::string("./bench_video");
    dir = dir.substr(0, dir.find_last_of('/')) + "/bench_video_preset";
    std::system(("mkdir -p '" + dir + "'").c_str());
    if (!twopass::write_files(dir))
        return std::printf("the preset could not be written\n"), 1;
    Setup preset;
    preset.preset = dir + "/second.glslp";
    if (!start(preset))
        return std::printf("the two-pass preset did not apply\n"), 1;
    double pass = median_us(frame.data(), 320 * 4, true);
    stop();
    double fps = 1000000.0 / pass;
    report("two-pass GLSL preset at 640x480", fps, "frames/s", bench::Better::Higher, 400);

    Setup threaded;
    threaded.threaded = true;
    if (!start(threaded))
        return std::printf("threaded video did not start\n"), 1;
    double mean = 0.0;
    double handover = median_us(frame.data(), 320 * 4, false, &mean);
    unsigned pushed = 0, dropped = 0;
    video_thread_get_stats(video_state_get_ptr()->video_data, &pushed, &dropped);
    stop();
    report("threaded video, main thread's hand-over per frame (median)", handover / 1000.0, "ms",
           bench::Better::Lower, 0.2);
    std::printf(
        "%-58s %10.3f ms   (%u frames handed over, %u dropped while the video thread drew)\n",
        "threaded video, main thread's hand-over per frame (mean)", mean / 1000.0, pushed, dropped);
    return 0;
}
