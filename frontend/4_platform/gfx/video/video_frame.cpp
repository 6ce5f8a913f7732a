// The frame path: every core frame on its way to the video driver, with the frame information,
// the 0RGB1555 conversion, frame-time and frame-rate statistics, the status text and messages.
#include "4_platform/gfx/video/video_driver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <features/features_cpu.h>
#include <gfx/scaler/scaler.h>
#include <log/log.h>
#include <queues/message_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/fps_meter.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"

namespace
{

// State kept across calls by the frame path alone.
struct frame_path_state
{
    // The time fields here are in microseconds, as cpu_features_get_time_usec gives them.
    int64_t last_fps_update;
    int64_t last_frame_time;
    // Kept for frame_statistics, which divides it by 1000 to print milliseconds: 16683 is shown as
    // 16.68 ms.
    float last_frame_time_us;
    float last_fps;
    // Both memory figures are in bytes and outlive the frame, since they are read again only once
    // per memory_update_interval frames while the text is printed on every frame in between.
    uint64_t mem_total;
    uint64_t mem_used;
};

// frame_count_and_status writes this state, and frame_statistics reads it later in the same frame.
frame_path_state fps_state;
fps_meters fps_rates;

// Joins the counters into one line, with the separator only between pieces: an empty status takes
// "FPS:  59.94" as it is, and a second piece makes it "FPS:  59.94 || MEM: 512.00/1024.00MB". The
// buffer must hold a terminated string on entry. Text beyond size is cut off and the result stays
// terminated.
void status_append(char *status, size_t size, const char *piece)
{
    if (*status)
        strlcat_vexa__(status, " || ", size);
    strlcat_vexa__(status, piece, size);
}

} // namespace

// Tells whether a frame is within the square the video driver was started for. A scale of 0 counts
// as 1, so the limit is never below 256; with a scale of 4 it is 1024, so 1024x1024 fits and
// 1025x10 does not.
bool video_driver_frame_fits(unsigned width, unsigned height)
{
    video_driver_state_t *vs = video_state_get_ptr();
    unsigned limit = (vs->input_scale ? vs->input_scale : 1) * 256;
    if (width <= limit && height <= limit)
        return true;
    // A core tends to repeat the same size on each frame, so the flag keeps the log to a single
    // line instead of one per frame.
    if (!vs->oversize_logged)
    {
        vs->oversize_logged = true;
        log_error("[Video]: A %ux%u frame is larger than the %ux%u the video driver was started "
                  "for; such "
                  "frames are not shown.\n",
                  width, height, limit, limit);
    }
    return false;
}

static video_driver_menu_hooks menu_hooks;

// The hooks are copied, so the caller's struct need not outlive the call. Null clears them all,
// after which the menu draws nothing here and counts as neither idle nor covered by a screensaver.
void video_driver_set_menu_hooks(const video_driver_menu_hooks *hooks)
{
    menu_hooks = hooks ? *hooks : video_driver_menu_hooks{};
}

void video_driver_menu_frame(bool menu_is_alive, video_frame_info_t *video_info)
{
    if (menu_hooks.frame)
        menu_hooks.frame(menu_is_alive, video_info);
}

// Takes a snapshot of settings and state for one frame, so that the driver needs to look only at
// info. With the threaded driver the display lock is held from here to the end; a return added in
// between would have to release it.
void video_driver_build_frame_info(video_frame_info_t *info)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    video_driver_state_t *vs = video_state_get_ptr();
    bool threaded = video_driver_is_threaded();
    if (threaded)
        video_display_lock();

    // Clearing comes first because not every field is assigned below. The statistics text and its
    // font pointer stay empty unless frame_statistics fills them, so that function has to run
    // after this one.
    std::memset(info, 0, sizeof(*info));
    info->userdata = vst->video_data;
    // With threading on, video_data belongs to the thread wrapper, while a driver's frame code
    // expects its own data. The wrapper's pointer stays in place only when there is no inner
    // driver data yet.
    if (threaded && vst->video_data)
    {
        void *inner = video_thread_get_ptr_data(vst->video_data);
        if (inner)
            info->userdata = inner;
    }
    info->widgets_userdata = widgets_state_get();
    info->disp_userdata = display_state_get();
    const video_viewport_t *custom = video_viewport_get_custom();
    info->custom_vp_x = custom->x;
    info->custom_vp_y = custom->y;
    info->custom_vp_width = custom->width;
    info->custom_vp_height = custom->height;
    info->custom_vp_full_width = custom->full_width;
    info->custom_vp_full_height = custom->full_height;
    info->crt_switch_center_adjust = settings->ints.crt_switch_center_adjust;
    info->crt_switch_porch_adjust = settings->ints.crt_switch_porch_adjust;
    info->hard_sync_frames = settings->uints.video_hard_sync_frames;
    info->aspect_ratio_idx = settings->uints.aspect_ratio_index;
    info->max_swapchain_images = settings->uints.video_max_swapchain_images;
    info->monitor_index = settings->uints.video_monitor_index;
    info->crt_switch_resolution = settings->uints.crt_switch_resolution;
    info->crt_switch_resolution_super = settings->uints.crt_switch_resolution_super;
    info->width = st->video_width;
    info->height = st->video_height;
    info->vev_theme = settings->uints.vev_theme;
    info->vev_color_theme = settings->uints.vev_menu_color_theme;
    info->menu_shader_pipeline = settings->uints.menu_shader_pipeline;
    info->dudarozudi_color_theme = settings->uints.dudarozudi_menu_color_theme;
    info->zuviv_color_theme = settings->uints.zuviv_menu_color_theme;
    info->black_frame_insertion = settings->uints.video_black_frame_insertion;
    info->fps_update_interval = settings->uints.fps_update_interval;
    info->memory_update_interval = settings->uints.memory_update_interval;
    info->menu_wallpaper_opacity = settings->floats.menu_wallpaper_opacity;
    info->menu_framebuffer_opacity = settings->floats.menu_framebuffer_opacity;
    info->menu_header_opacity = settings->floats.menu_header_opacity;
    info->menu_footer_opacity = settings->floats.menu_footer_opacity;
    info->refresh_rate = settings->floats.video_refresh_rate;
    info->font_msg_pos_x = settings->floats.video_message_pos_x;
    info->font_msg_pos_y = settings->floats.video_message_pos_y;
    info->font_msg_color_r = settings->floats.video_msg_color_r;
    info->font_msg_color_g = settings->floats.video_msg_color_g;
    info->font_msg_color_b = settings->floats.video_msg_color_b;
    info->vev_alpha_factor = (float)settings->uints.vev_alpha_factor;
    info->widgets_active = st->widgets_active;
    info->menu_mouse_enable = settings->bools.menu_mouse_enable;
    widgets_state_t *widgets = widgets_state_get();
    info->widgets_is_paused = widgets->paused;
    info->widgets_is_fast_forwarding = widgets->fast_forward;
    info->widgets_is_rewinding = widgets->rewinding;
    info->input_menu_swap_ok_cancel_buttons = settings->bools.menu_swap_ok_cancel_buttons;
    info->input_driver_nonblock_state = st->input_nonblock;
    info->input_driver_grab_mouse_state = vst->mouse_grabbed;
    info->hard_sync = settings->bools.video_hard_sync;
    info->fps_show = settings->bools.fps_show;
    info->memory_show = settings->bools.memory_show;
    info->statistics_show = settings->bools.statistics_show;
    info->framecount_show = settings->bools.framecount_show;
    // Read before frame_core_status runs, so on the frame where the message expires this is still
    // true although no text is added. video_driver_frame therefore also checks that the status
    // text is not empty.
    info->core_status_msg_show = core_env_get()->status_set;
    info->post_filter_record = settings->bools.video_post_filter_record;
    info->windowed_fullscreen = settings->bools.video_windowed_fullscreen;
    info->fullscreen = settings->bools.video_fullscreen || vst->fullscreen_forced;
    info->font_enable = settings->bools.video_font_enable;
    info->use_rgba = vs->use_rgba;
    info->content_running = st->core.game_loaded;
    info->vev_shadows_enable = settings->bools.vev_shadows_enable;
    info->battery_level_enable = settings->bools.menu_battery_level_enable;
    info->timedate_enable = settings->bools.menu_timedate_enable;
    info->runloop_is_slowmotion = st->slowmotion;
    info->runloop_is_paused = st->paused;
    info->menu_is_alive = st->menu_alive;
    info->menu_render_count = 0;
    // The idle hook is reached only with the menu open and no content loaded, and it is also what
    // fills in menu_render_count. In every other case the count keeps the 0 set just above, so
    // that assignment must stay first.
    info->menu_is_idle = st->menu_alive && !st->core.game_loaded && menu_hooks.idle &&
                         menu_hooks.idle(&info->menu_render_count);
    info->menu_screensaver_active =
        menu_hooks.screensaver_active && menu_hooks.screensaver_active();
    info->msg_bgcolor_enable = settings->bools.video_msg_bgcolor_enable;
    info->crt_switch_hires_menu = settings->bools.crt_switch_hires_menu;

    if (threaded)
        video_display_unlock();
}

// Derives the refresh rate from the stored intervals between frames. On false the outputs are left
// untouched, so callers set them beforehand; each output pointer may be null. The deviation is a
// fraction of the mean, not a percentage: a mean of 16667 us with a sigma of 167 us gives about
// 59.999 Hz and 0.010.
bool video_monitor_estimate_refresh_rate(double *refresh_rate, double *deviation,
                                         unsigned *sample_points)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (video_driver_is_threaded())
        return false;
    // The samples form a ring of 2048 entries while the counter keeps growing, hence the cap.
    // Their order does not matter to a mean or a deviation, so the ring is read from index 0
    // wherever the newest entry lies.
    uint64_t n = vst->frame_time_count < 2048 ? vst->frame_time_count : 2048;
    // The variance below divides by n - 1, so a single sample would divide by zero.
    if (n < 2)
        return false;
    const int64_t *samples = vst->frame_time_samples;
    int64_t sum = 0;
    for (uint64_t i = 0; i < n; i++)
        sum += samples[i];
    // A mean of zero would make the rate infinite; the whole-number division also gives 0 when the
    // intervals average less than one microsecond.
    int64_t mean = sum / (int64_t)n;
    if (mean <= 0)
        return false;
    double sq = 0.0;
    for (uint64_t i = 0; i < n; i++)
    {
        double d = (double)(samples[i] - mean);
        sq += d * d;
    }
    double sigma = std::sqrt(sq / (double)(n - 1));
    if (refresh_rate)
        *refresh_rate = 1000000.0 / (double)mean;
    if (deviation)
        *deviation = sigma / (double)mean;
    if (sample_points)
        *sample_points = (unsigned)n;
    return true;
}

void video_driver_log_monitor_refresh_rate(frontend_state_t *st)
{
    // 4096 is two full turns of the 2048-entry ring, so the intervals measured just after the
    // start have been overwritten by the time a rate is logged.
    if (video_state_get_ptr()->frame_time_count < 4096)
    {
        log_info("[Video]: Does not have enough samples for monitor refresh rate estimation. "
                 "Requires to run "
                 "for at least %u frames.\n",
                 4096u);
        return;
    }
    double rate = 0.0, deviation = 0.0;
    unsigned points = 0;
    // Nothing is logged when the estimate refuses, as it does with the threaded driver. The number
    // of points printed is at most 2048, however long the session was.
    if (video_monitor_estimate_refresh_rate(&rate, &deviation, &points))
        log_info(
            "[Video]: Average monitor Hz: %.6f Hz. (%.3f %% frame time deviation, based on %u last "
            "samples).\n",
            rate, deviation * 100.0, points);
}

// Works on free space, so large values mean a nearly empty buffer. Entry 0 is skipped. For a
// buffer of 4000 and five entries whose last four are 500, 1000, 3000 and 3500, the average is
// 2000 and the saturation 50 %. Two of four reach the high mark of 3000 and two are at or below
// the low mark of 1000, so both shares are 50 %. The deviation is 1471, or 36.78 %.
bool audio_compute_buffer_statistics_from(const unsigned *free_samples, uint64_t count,
                                          size_t buffer_size, audio_statistics *stats)
{
    // Three entries are the least that work: one is skipped, and the variance divides by n - 2.
    if (!stats || !free_samples || count < 3 || buffer_size == 0)
        return false;
    uint64_t n = count >= 8192 ? 8192 : count;
    // This is the full number of writes counted, which may exceed the 8192 entries the figures are
    // computed from.
    stats->samples = (unsigned)count;
    uint64_t accum = 0;
    for (uint64_t i = 1; i < n; i++)
        accum += free_samples[i];
    uint64_t avg = accum / (n - 1);
    double var = 0.0;
    for (uint64_t i = 1; i < n; i++)
    {
        double d = (double)avg - (double)free_samples[i];
        var += d * d;
    }
    // The deviation is divided in floating point; as integers it would always come to 0.
    double stddev = (double)(unsigned)std::sqrt(var / (double)(n - 2));
    // Free space of three quarters or more means little sound is left to play, so it counts
    // towards underrun; a quarter or less means the next write may have to wait, so it counts
    // towards blocking.
    uint64_t low_water = buffer_size / 4;
    uint64_t high_water = (3 * buffer_size) / 4;
    uint64_t underrun = 0, blocking = 0;
    for (uint64_t i = 1; i < n; i++)
    {
        if (free_samples[i] >= high_water)
            underrun++;
        if (free_samples[i] <= low_water)
            blocking++;
    }
    stats->average_buffer_saturation = (float)((1.0 - (double)avg / (double)buffer_size) * 100.0);
    stats->std_deviation_percentage = (float)(stddev / (double)buffer_size * 100.0);
    stats->close_to_underrun = (float)(100.0 * (double)underrun / (double)(n - 1));
    stats->close_to_blocking = (float)(100.0 * (double)blocking / (double)(n - 1));
    return true;
}

// Fetches the audio driver's history and hands it on as unsigned values. Without a history it
// returns false and leaves stats as it was, which is why frame_statistics passes a zeroed struct.
bool audio_compute_buffer_statistics(audio_statistics *stats)
{
    const int32_t *history = nullptr;
    uint64_t count = 0;
    size_t buffer_size = 0;
    audio_driver_get_write_avail_history(&history, &count, &buffer_size);
    if (!history)
        return false;
    // Being static, the array keeps 32 KiB off the stack, but it is shared by all calls, so two
    // threads must not run this function at once.
    static unsigned free_samples[8192];
    const uint64_t n = count < 8192 ? count : 8192;
    // A negative entry becomes 0. Converted directly it would turn into a huge unsigned number and
    // be counted as close to underrun.
    for (uint64_t i = 0; i < n; i++)
        free_samples[i] = history[i] > 0 ? (unsigned)history[i] : 0u;
    return audio_compute_buffer_statistics_from(free_samples, count, buffer_size, stats);
}

// Returns a converter only for a 0RGB1555 core that renders in software. Null also stands for
// "nothing to convert", and frames then go on unchanged, so a caller cannot tell that from a
// failed allocation except by the format. The caller owns the result and releases it with
// video_driver_pixel_converter_free.
video_pixel_scaler_t *video_driver_pixel_converter_init(unsigned format,
                                                        const vexa_hw_render_callback *hwr,
                                                        unsigned size)
{
    if (format != VEXA_PIXEL_FORMAT_0RGB1555 ||
        (hwr && hwr->context_type != VEXA_HW_CONTEXT_NONE) || !size)
        return nullptr;
    log_warn("[Video]: 0RGB1555 pixel format is deprecated, and will be slower. For 15/16-bit, "
             "RGB565 format "
             "is preferred.\n");
    // Zeroed memory matters here: the error paths below free a half-built converter, and the
    // members not yet set must read as null.
    video_pixel_scaler_t *conv = (video_pixel_scaler_t *)std::calloc(1, sizeof(*conv));
    if (!conv)
        return nullptr;
    conv->scaler = (scaler_ctx *)std::calloc(1, sizeof(scaler_ctx));
    if (!conv->scaler)
    {
        video_driver_pixel_converter_free(conv);
        return nullptr;
    }
    scaler_ctx *s = conv->scaler;
    // Input and output have equal sizes, so the scaler changes only the pixel format. Both formats
    // take two bytes per pixel, hence the stride of size * 2.
    s->in_width = s->out_width = (int)size;
    s->in_height = s->out_height = (int)size;
    s->in_stride = s->out_stride = (int)size * 2;
    s->in_format = SCALER_PIXEL_0RGB1555;
    s->out_format = SCALER_PIXEL_RGB565;
    s->filter_kind = SCALER_FILTER_POINT;
    // The output holds size by size pixels and is never enlarged. frame_convert_0rgb1555 writes
    // whole frames into it without a check of its own, so size must be at least the longest side
    // that video_driver_frame_fits lets through.
    conv->scaler_out = std::calloc((size_t)size * size, sizeof(uint16_t));
    if (!conv->scaler_out || !scaler_ctx_generate(s))
    {
        video_driver_pixel_converter_free(conv);
        video_driver_state_t *vs = video_state_get_ptr();
        vs->filter = nullptr;
        return nullptr;
    }
    return conv;
}

// Accepts null and a converter that was only partly built. The scaler's own resources are released
// before the struct that refers to them.
void video_driver_pixel_converter_free(video_pixel_scaler_t *conv)
{
    if (!conv)
        return;
    if (conv->scaler)
    {
        scaler_ctx_release(conv->scaler);
        std::free(conv->scaler);
    }
    std::free(conv->scaler_out);
    std::free(conv);
}

static video_record_hook_t record_hook;

// There is one hook at a time: a new one replaces the last, and null turns recording off.
void video_driver_set_record_hook(video_record_hook_t record)
{
    record_hook = record;
}

// The 0RGB1555 frame converted to RGB565 in the converter's buffer, which *data and *pitch then
// name.
static void frame_convert_0rgb1555(video_driver_state_t *vs, const void **data, unsigned width,
                                   unsigned height, size_t *pitch)
{
    // The scaler was generated for the largest square; only the sizes and strides are adapted per
    // frame. The input keeps the core's pitch, which may include padding, while the output is
    // packed: a 320-pixel row with a pitch of 1024 comes out with a pitch of 640.
    scaler_ctx *s = vs->pixel_converter->scaler;
    s->in_width = s->out_width = (int)width;
    s->in_height = s->out_height = (int)height;
    s->in_stride = (int)*pitch;
    s->out_stride = (int)width * 2;
    // An unscaled conversion can go straight to the row converter and skip the filter stages; the
    // general path remains for a context that has no direct converter.
    if (s->unscaled && s->direct_converter)
        s->direct_converter(vs->pixel_converter->scaler_out, *data, (int)width, (int)height,
                            s->out_stride, s->in_stride);
    else
        scaler_ctx_scale(s, vs->pixel_converter->scaler_out, *data);
    *data = vs->pixel_converter->scaler_out;
    *pitch = (size_t)width * 2;
}

// The frame time and rate of this frame (the first resets the meters), and the counters the
// settings show (frame rate, frame count, memory) appended to the status text.
static void frame_count_and_status(const frontend_state_t *st, const settings_t *settings,
                                   int64_t now, char *status, size_t status_size)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const fps_meter *rate = fps_meters_frame(&fps_rates, st->menu_alive, now);
    // The first frame has no predecessor, so no interval is stored; one measured against an old
    // timestamp would distort the refresh estimate. The early return also means that frame count
    // and memory first appear on the second frame.
    if (vst->video_frame_count == 0)
    {
        fps_meters_reset(&fps_rates);
        fps_meters_frame(&fps_rates, st->menu_alive, now);
        fps_state.last_fps_update = now;
        fps_state.last_frame_time = now;
        if (settings->bools.fps_show)
            strlcpy_vexa__(status, msg_text_get(MSG_ID_NOT_AVAILABLE), status_size);
        return;
    }

    float frame_time = (float)(now - fps_state.last_frame_time);
    fps_state.last_frame_time = now;
    fps_state.last_frame_time_us = frame_time;
    // The counter only grows and its remainder picks the slot: with 2049 samples stored, the next
    // goes to slot 1 and replaces the oldest. The increment must follow the write, because the
    // estimate treats every slot below the count as filled.
    vst->frame_time_samples[vst->frame_time_count % 2048] = (int64_t)frame_time;
    vst->frame_time_count++;

    if (settings->bools.fps_show)
    {
        char piece[32];
        if (rate->has_rate)
            std::snprintf(piece, sizeof(piece), "FPS: %6.2f", (double)rate->rate);
        else
            std::snprintf(piece, sizeof(piece), "FPS: %s", msg_text_get(MSG_ID_NOT_AVAILABLE));
        status_append(status, status_size, piece);
    }
    if (settings->bools.framecount_show)
    {
        char piece[64];
        std::snprintf(piece, sizeof(piece), "%s: %llu", msg_text_get(MSG_ID_FRAMES),
                      (unsigned long long)vst->video_frame_count);
        status_append(status, status_size, piece);
    }
    if (settings->bools.memory_show)
    {
        // A zero interval is taken as 1 so that nothing divides by it.
        unsigned interval =
            settings->uints.memory_update_interval ? settings->uints.memory_update_interval : 1;
        // With an interval of 60 the figures are read on frames 60, 120 and so on, and the text
        // repeats the last ones in between.
        if (vst->video_frame_count % interval == 0)
        {
            // The platform driver's figures: nothing without a total, and all of it in use
            // when it cannot tell what is used.
            const frontend_driver_t *drv = st->frontend_driver;
            fps_state.mem_total = drv && drv->get_total_memory ? drv->get_total_memory() : 0;
            fps_state.mem_used = fps_state.mem_total;
            // No null check on drv is needed here, since a total other than zero can only have
            // come from a driver that exists.
            if (fps_state.mem_total && drv->get_used_memory)
                fps_state.mem_used = drv->get_used_memory();
        }
        char piece[64];
        // 1048576 is the number of bytes in a mebibyte, so 536870912 bytes print as 512.00.
        std::snprintf(piece, sizeof(piece), "MEM: %.2f/%.2fMB",
                      (double)fps_state.mem_used / 1048576.0,
                      (double)fps_state.mem_total / 1048576.0);
        status_append(status, status_size, piece);
    }
    // The last known rate is kept while the meter has none, so the statistics text does not drop
    // to 0 in the meantime.
    if (rate->has_rate)
        fps_state.last_fps = rate->rate;
    fps_state.last_fps_update = now;
}

// The core's status message, appended to the status text until its time runs out.
static void frame_core_status(char *status, size_t status_size)
{
    core_env_state *env = core_env_get();
    if (!env->status_set)
        return;
    osd_msg_lock();
    // The time is taken off before the test, so a message whose time has run out is not shown once
    // more. With 20 ms left and 16 ms per frame, the first frame leaves 4 ms and shows it; the
    // second comes to -12 ms and clears it.
    env->status_duration -= anim_frame_delta_ms();
    if (env->status_duration < 0.0f)
    {
        // Text, priority and duration are reset together with the flag, all under the message
        // lock, so that no part of the old message carries over to the next one.
        env->status_msg[0] = '\0';
        env->status_prio = 0;
        env->status_duration = 0.0f;
        env->status_set = false;
    }
    else
        status_append(status, status_size, env->status_msg);
    osd_msg_unlock();
}

// The next waiting on-screen message: handed to the widgets, or into msg for the driver's font.
static void frame_take_message(const frontend_state_t *st, const settings_t *settings, char *msg,
                               size_t msg_size)
{
    // The count is checked first so that a frame without messages does not take the lock. At most
    // one message is taken per call; the others wait for later frames. With neither widgets nor
    // the font enabled, the messages stay in the queue.
    if (osd_msg_waiting_count() <= 0)
        return;
    osd_msg_lock();
    message_queue *queue = osd_msg_queue_get();
    if (queue)
    {
        if (st->widgets_active)
        {
            message_queue_entry *entry =
                (message_queue_entry *)std::malloc(sizeof(message_queue_entry));
            // Message durations count frames at 60 per second, while the widgets want
            // milliseconds: 180 frames become 3000.
            if (entry && message_queue_extract(queue, entry))
                widgets_message_push(widgets_state_get(), nullptr, entry->msg,
                                     (unsigned)roundf((float)entry->duration / 60.0f * 1000.0f),
                                     st->menu_alive);
            std::free(entry);
        }
        else if (settings->bools.video_font_enable)
        {
            // The text is copied into msg while the lock is still held, so the driver can draw it
            // later without touching the queue.
            const char *text = message_queue_pull(queue);
            if (text)
                strlcpy_vexa__(msg, text, msg_size);
        }
    }
    osd_msg_unlock();
}

// The statistics shown over the picture: video, audio, the core's geometry and timing.
static void frame_statistics(const frontend_state_t *st, video_frame_info_t *info)
{
    // Both estimates may fail, for example with the threaded driver or before enough samples
    // exist. Their results are therefore zeroed first, and the text then shows 0 for them. The
    // frame rate printed comes from the frame-rate meter, not from the refresh estimate.
    video_driver_state_t *vst = video_state_get_ptr();
    double rate = 0.0, deviation = 0.0;
    unsigned points = 0;
    video_monitor_estimate_refresh_rate(&rate, &deviation, &points);
    audio_statistics audio = {};
    audio_compute_buffer_statistics(&audio);
    font_params *p = &info->osd_stat_params;
    p->x = 0.01f;
    p->y = 0.95f;
    p->scale = 1.0f;
    p->drop_x = -2;
    p->drop_y = -2;
    p->drop_mod = 0.3f;
    p->drop_alpha = 1.0f;
    p->color = 0xFFFFFFFFu;
    p->full_screen = true;
    p->text_align = TEXT_ALIGN_LEFT;
    // This points into the same struct, so a plain copy of info would still refer to the
    // original's parameters and must not outlive it.
    info->osd_stat_params_ptr = p;
    const vexa_game_geometry *g = &st->av_info.geometry;
    std::snprintf(
        info->stat_text, sizeof(info->stat_text),
        "Video Statistics:\n -Frame rate: %6.2f fps\n -Frame time: %6.2f ms\n -Frame time "
        "deviation: "
        "%.3f %%\n -Frame count: %llu\n -Viewport: %d x %d x %3.2f\nAudio Statistics:\n "
        "-Average "
        "buffer saturation: %.2f %%\n -Standard deviation: %.2f %%\n -Time spent close to "
        "underrun: "
        "%.2f %%\n -Time spent close to blocking: %.2f %%\n -Sample count: %d\nCore "
        "Geometry:\n "
        "-Size: %u x %u\n -Max Size: %u x %u\n -Aspect: %3.2f\nCore Timing:\n -FPS: %3.2f\n "
        "-Sample Rate: %6.2f\n",
        (double)fps_state.last_fps, (double)fps_state.last_frame_time_us / 1000.0,
        deviation * 100.0, (unsigned long long)vst->video_frame_count, (int)info->width,
        (int)info->height, (double)info->refresh_rate, (double)audio.average_buffer_saturation,
        (double)audio.std_deviation_percentage, (double)audio.close_to_underrun,
        (double)audio.close_to_blocking, (int)audio.samples, g->base_width, g->base_height,
        g->max_width, g->max_height, (double)g->aspect_ratio, st->av_info.timing.fps,
        st->av_info.timing.sample_rate);
}

// data is one of three things: pixels in memory, the marker for a frame drawn through the hardware
// context, or null to repeat the previous frame. The order of the steps counts: the frame is
// cached before it is converted, and info is built before the statistics are written into it.
void video_driver_frame(const void *data, unsigned width, unsigned height, size_t pitch)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    video_driver_state_t *vs = video_state_get_ptr();
    char status[128] = "";
    char msg[256] = "";

    if (!vst->video_active)
        return;

    // One timestamp serves the whole call, so the meters and the stored intervals agree with each
    // other.
    int64_t now = cpu_features_get_time_usec();
    // The hardware marker is not an address that can be read, so size check and conversion apply
    // only where this is true.
    bool pixels = data && data != VEXA_HW_FRAME_BUFFER_VALID;
    if (pixels && !video_driver_frame_fits(width, height))
    {
        // Too large for the buffers made at start: the previous frame is shown again.
        data = nullptr;
        pixels = false;
        width = vst->frame_cache_width;
        height = vst->frame_cache_height;
        pitch = vst->frame_cache_pitch;
    }
    // A null frame leaves the last real one in the cache. What is kept is the core's own pointer,
    // not a copy, and it is taken before conversion, so a redraw starts again from the core's
    // format.
    if (data)
        vst->frame_cache_data = data;
    vst->frame_cache_width = width;
    vst->frame_cache_height = height;
    vst->frame_cache_pitch = pitch;

    if (vs->pixel_converter && pixels && core_env_get()->pixel_format == VEXA_PIXEL_FORMAT_0RGB1555)
        frame_convert_0rgb1555(vs, &data, width, height, &pitch);

    video_frame_info_t info;
    video_driver_build_frame_info(&info);

    frame_count_and_status(st, settings, now, status, sizeof(status));
    frame_core_status(status, sizeof(status));

    // The hook receives the frame after conversion, with the matching pitch.
    // video_driver_redraw_cached_frame suspends it so that a repeated picture is not recorded
    // again.
    if (record_hook && !vst->record_suspended)
        record_hook(st, data, width, height, pitch, st->idle);

    frame_take_message(st, settings, msg, sizeof(msg));

    if (settings->bools.statistics_show)
        frame_statistics(st, &info);

    // The driver's answer decides whether the video stays active. After false, later calls return
    // at the top until video_active is set again elsewhere.
    if (vst->current_video && vst->current_video->frame)
        vst->video_active =
            vst->current_video->frame(vst->video_data, data, width, height, vst->video_frame_count,
                                      pitch, info.menu_screensaver_active ? "" : msg, &info);
    // Counted after the driver call, so the first frame is number 0 throughout, which
    // frame_count_and_status relies on to reset the meters.
    vst->video_frame_count++;

    bool status_shown = settings->bools.fps_show || settings->bools.framecount_show ||
                        settings->bools.memory_show || info.core_status_msg_show;
    // The picture has already been handed over at this point, so a status pushed to the message
    // queue can be taken by a later call at the earliest.
    if (status_shown && !info.menu_screensaver_active && *status)
    {
        if (st->widgets_active)
            strlcpy_vexa__(widgets_state_get()->stats_text, status,
                           sizeof(widgets_state_get()->stats_text));
        else
            osd_msg_push(status, 2, 1, true, nullptr, 0, 0);
    }
}

// Sends the cached frame through the core's frame callback again, for when the picture must be
// drawn without running the core.
void video_driver_redraw_cached_frame(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    // The earlier value is restored instead of false, so a caller that had already suspended
    // recording finds it still suspended.
    bool suspended = vst->record_suspended;
    vst->record_suspended = true;
    if (st->core.inited && st->core_cb.frame)
        st->core_cb.frame(
            vst->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID ? nullptr : vst->frame_cache_data,
            vst->frame_cache_width, vst->frame_cache_height, vst->frame_cache_pitch);
    vst->record_suspended = suspended;
}
