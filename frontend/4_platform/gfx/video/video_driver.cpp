// The video layer: driver records, choice, start, restart and stop of the video driver, and the
// forwarders through which the rest of the frontend reaches it.
#include "4_platform/gfx/video/video_driver.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <gfx/scaler/scaler.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <rthreads/rthreads.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/core_records.h"
#include "1_base/services/driver_list.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_fatal.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/osd_msg.h"
#include "3_core/hw_context.h"
#include "4_platform/gfx/shaders/shader_dir_list.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_display_server.h"
#include "4_platform/gfx/video/video_filter.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"

// Picks one record from video_drivers, starts it and keeps the record, its instance pointer and
// its optional poke table in the shared video state. init_video builds the filter, sizes and pixel
// converter first, then the driver, then the input, overlay and display server that depend on it;
// video_driver_deinit takes most of this down again. A core that renders through a hardware
// context can override the configured driver, and the overridden name is cached so it can be
// restored. The forwarders at the end test the state and the slot before calling, so they can be
// used with no driver running.
extern const video_driver_t video_gl;
extern const video_driver_t video_d3d11;
extern const video_driver_t video_d3d12;

static video_driver_state_t video_state;

video_driver_state_t *video_state_get_ptr(void)
{
    return &video_state;
}

// The null video driver: the registry's last video driver, which draws nothing.
static void *const video_null_instance = (void *)~(uintptr_t)0;

// The instance is an all-ones pointer that is never dereferenced. It must not be null, because
// init_video takes a null instance for a failed start. No input driver is offered, so
// video_driver_init_input has to find one.
static void *video_null_init(const video_info_t *, const input_driver **input, void **input_data)
{
    if (input)
        *input = nullptr;
    if (input_data)
        *input_data = nullptr;
    return video_null_instance;
}
static bool video_null_frame(void *, const void *, unsigned, unsigned, uint64_t, size_t,
                             const char *, video_frame_info_t *)
{
    return true;
}
static void video_null_set_nonblock(void *, bool, bool, unsigned) {}
static bool video_null_alive(void *)
{
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    // Stops being alive once the frontend's signal handler state reads 1; without a frontend
    // driver or that slot it stays alive.
    return !(drv && drv->get_signal_handler_state && drv->get_signal_handler_state() == 1);
}
static bool video_null_true(void *)
{
    return true;
}
static bool video_null_suppress_screensaver(void *, bool)
{
    return false;
}
static bool video_null_set_shader(void *, unsigned, const char *)
{
    return false;
}
static void video_null_free(void *) {}

// The values are matched to slots by position, so a change in the order of the struct must be
// repeated here. The null slots at the end are optional ones, which callers test before use.
const video_driver_t video_null = {video_null_init,
                                   video_null_frame,
                                   video_null_set_nonblock,
                                   video_null_alive,
                                   video_null_true,
                                   video_null_suppress_screensaver,
                                   video_null_true,
                                   video_null_set_shader,
                                   video_null_free,
                                   "null",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};

// Order matters: the first entry is the default when the configured name is unknown, and the
// fallback search takes the first entry that did not fail. The closing null ends the loops.
const video_driver_t *const video_drivers[] = {&video_gl, &video_d3d12, &video_d3d11, &video_null,
                                               nullptr};

// Gives the driver_list helpers one record at a time. A null return marks the end of the list,
// *ident is then left alone, and no index beyond that end may be asked for.
const void *video_driver_record(int index, const char **ident)
{
    const video_driver_t *rec = video_drivers[index];
    if (rec)
        *ident = rec->ident;
    return rec;
}

// Locks.

static mutex_handle *lock_new_or_abort(void)
{
    mutex_handle *lock = mutex_new();
    // The lock functions below quietly do nothing when a lock is missing, so going on after a
    // failed creation would mean running unguarded.
    if (!lock)
    {
        std::printf("Assertion failed at %s:%d.\n", __FILE__, __LINE__);
        std::abort();
    }
    return lock;
}

void video_driver_lock_free(void)
{
    mutex_free(video_state.display_lock);
    mutex_free(video_state.context_lock);
    // With the pointers cleared, the lock and unlock functions become no-ops.
    video_state.display_lock = nullptr;
    video_state.context_lock = nullptr;
}

void video_driver_lock_new(void)
{
    // Releases an earlier pair, so a repeated call does not leak. Neither lock may be held by
    // anyone at this point.
    video_driver_lock_free();
    video_state.display_lock = lock_new_or_abort();
    video_state.context_lock = lock_new_or_abort();
}

void video_display_lock(void)
{
    // Before video_driver_lock_new has run there is nothing to lock and the call passes through.
    // The locks must not be created or freed between a lock and its unlock, or the two would not
    // match.
    if (video_state.display_lock)
        mutex_lock(video_state.display_lock);
}

void video_display_unlock(void)
{
    if (video_state.display_lock)
        mutex_unlock(video_state.display_lock);
}

void video_context_lock(void)
{
    if (video_state.context_lock)
        mutex_lock(video_state.context_lock);
}

void video_context_unlock(void)
{
    if (video_state.context_lock)
        mutex_unlock(video_state.context_lock);
}

vexa_hw_render_callback *video_driver_get_hw_render(void)
{
    // Points into the core's environment and takes no lock; the caller sees later changes to the
    // record.
    return &core_env_get()->hw_render;
}

unsigned video_driver_hw_context_type(void)
{
    // The type is copied while the context lock is held, and the copy is returned after the lock
    // is released.
    video_context_lock();
    unsigned type = core_env_get()->hw_render.context_type;
    video_context_unlock();
    return type;
}

bool *video_driver_get_threaded_ptr(void)
{
    // This is the configured wish, not the outcome: video_driver_is_threaded can still answer
    // false while it is true.
    return &config_outside_get()->video_threaded;
}

bool video_driver_is_threaded(void)
{
    // A core with a hardware context is never run threaded, whatever the setting says. The context
    // lock is taken briefly, and only when the setting is on.
    return config_outside_get()->video_threaded &&
           video_driver_hw_context_type() == VEXA_HW_CONTEXT_NONE;
}

// Choosing the driver.

void video_driver_save_as_cached(settings_t *settings, const char *ident)
{
    // The configured name has to be copied before it is overwritten below. Restore before saving
    // again: a second save would replace the user's choice in the cache with the forced name.
    log_info("[Video]: \"%s\" saved as cached driver.\n", settings->arrays.video_driver);
    strlcpy_vexa__(video_state.cached_driver, settings->arrays.video_driver,
                   sizeof(video_state.cached_driver));
    settings->modified = true;
    strlcpy_vexa__(settings->arrays.video_driver, ident ? ident : "",
                   sizeof(video_state.cached_driver));
}

void video_driver_restore_cached(settings_t *settings)
{
    // An empty cache means that no driver was forced, so the setting is left as it is.
    if (!*video_state.cached_driver)
        return;
    settings->modified = true;
    strlcpy_vexa__(settings->arrays.video_driver, video_state.cached_driver,
                   sizeof(settings->arrays.video_driver));
    // Emptied so that a second restore cannot overwrite a choice made later.
    video_state.cached_driver[0] = '\0';
    log_info("[Video]: Restored video driver to \"%s\".\n", settings->arrays.video_driver);
}

static const video_driver_t *video_driver_by_ident(const char *ident)
{
    // The comparison is exact, including case. Null means that the driver is not in the list.
    for (int i = 0; video_drivers[i]; i++)
        if (std::strcmp(video_drivers[i]->ident, ident) == 0)
            return video_drivers[i];
    return nullptr;
}

// Hardware contexts by driver name. A configuration may name a driver this list lacks ("glcore",
// "vulkan"): it gets the answers for the API it names.

const char *video_driver_for_hw_context(unsigned type, unsigned major)
{
    // Takes in every context type numbered between the two, so it relies on the OpenGL types being
    // consecutive.
    if (type >= VEXA_HW_CONTEXT_OPENGL && type <= VEXA_HW_CONTEXT_OPENGLES_VERSION)
        return "gl";
    // Direct3D is matched on the major version too: 11 gives "d3d11", while 12 gives null and
    // leaves the configured driver in place.
    if (type == VEXA_HW_CONTEXT_DIRECT3D && major == 11)
        return "d3d11";
    return nullptr;
}

bool video_driver_renders_hw_context(const char *ident, unsigned type, unsigned major)
{
    // Asks about a name rather than the list, so "glcore" and "vulkan" can get true here although
    // video_driver_for_hw_context never returns them.
    if (type >= VEXA_HW_CONTEXT_OPENGL && type <= VEXA_HW_CONTEXT_OPENGLES_VERSION)
        return !std::strcmp(ident, "gl") || !std::strcmp(ident, "glcore");
    if (type == VEXA_HW_CONTEXT_VULKAN)
        return !std::strcmp(ident, "vulkan");
    return type == VEXA_HW_CONTEXT_DIRECT3D && !std::strcmp(ident, "d3d11") && major == 11;
}

unsigned video_driver_preferred_hw_context(const char *ident)
{
    if (!std::strcmp(ident, "glcore"))
        return VEXA_HW_CONTEXT_OPENGL_CORE;
    if (!std::strcmp(ident, "gl"))
        return VEXA_HW_CONTEXT_OPENGL;
    if (!std::strcmp(ident, "vulkan"))
        return VEXA_HW_CONTEXT_VULKAN;
    // Only the first three letters count, so "d3d11" and "d3d12" both prefer Direct3D.
    if (!std::strncmp(ident, "d3d", 3))
        return VEXA_HW_CONTEXT_DIRECT3D;
    return VEXA_HW_CONTEXT_NONE;
}

static const core_video_context_query video_hw_contexts = {video_driver_renders_hw_context,
                                                           video_driver_preferred_hw_context,
                                                           video_driver_for_hw_context};

bool video_driver_find_driver(frontend_state_t *st, settings_t *settings, bool verbose)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // One copy taken under the lock keeps the context type and version consistent with each other,
    // and the rest of the choice runs without holding it.
    video_context_lock();
    vexa_hw_render_callback hwr = core_env_get()->hw_render;
    video_context_unlock();

    if (hwr.context_type != VEXA_HW_CONTEXT_NONE)
    {
        // Null when no listed driver is tied to this context, as with Vulkan; the configured name
        // then decides below.
        const char *needed = video_driver_for_hw_context(hwr.context_type, hwr.version_major);
        if (needed && std::strcmp(needed, "gl") == 0)
        {
            vst->current_video = nullptr;
            log_info("[Video]: Using HW render, OpenGL driver forced.\n");
            if (std::strcmp(settings->arrays.video_driver, "gl") != 0)
            {
                // With "d3d11" configured and a core that wants OpenGL, "d3d11" goes into the
                // cache, "gl" becomes the setting and the search ends here.
                video_driver_save_as_cached(settings, "gl");
                vst->current_video = video_driver_by_ident("gl");
                return true;
            }
            log_info("[Video]: Using configured \"%s\" driver for GL HW render.\n",
                     settings->arrays.video_driver);
        }
        else if (needed)
        {
            log_info("[Video]: Using HW render, %s driver forced.\n", needed);
            if (std::strcmp(settings->arrays.video_driver, needed) != 0)
                video_driver_save_as_cached(settings, needed);
            const video_driver_t *drv = video_driver_by_ident(needed);
            // A driver that is not built in leaves the configured driver the choice.
            if (drv)
            {
                vst->current_video = drv;
                return true;
            }
        }
    }

    // Reached without a hardware context, with "gl" already configured for an OpenGL one, or when
    // no forced driver was found.
    int i = driver_list_index(video_driver_record, settings->arrays.video_driver);
    if (i >= 0)
    {
        vst->current_video =
            (const video_driver_t *)driver_list_handle(video_driver_record, i, nullptr, 0);
        return true;
    }
    if (verbose)
    {
        log_error("Couldn't find any %s named \"%s\"\n", "video driver",
                  settings->arrays.video_driver);
        log_output("Available %ss are:\n", "video driver");
        for (int d = 0; video_drivers[d]; d++)
            log_output("\t%s\n", video_drivers[d]->ident);
        log_warn("Going to default to first %s...\n", "video driver");
    }
    // An unknown name ends at the first record, "gl", whether or not verbose printed the list. The
    // setting keeps the unknown name.
    vst->current_video = video_drivers[0];
    return true;
}

const char *video_driver_get_ident(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (!vst->current_video)
        return nullptr;
    // When threaded, current_video is the wrapper, so the name of the driver inside it is asked
    // for. The wrapper's own name is the answer only if it has no inner driver.
    if (video_driver_is_threaded() && vst->video_data)
    {
        const video_driver_t *inner = video_thread_get_ptr_driver(vst->video_data);
        if (inner)
            return inner->ident;
    }
    return vst->current_video->ident;
}

char *video_driver_get_ident_list(void)
{
    return driver_list_join(video_driver_record, false);
}

// Sizes and rates.

void video_driver_set_size(unsigned width, unsigned height)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Read once, so that the lock and the unlock follow the same answer even if the setting
    // changes in between. The lock keeps width and height together for a reader on the other
    // thread.
    bool threaded = video_driver_is_threaded();
    if (threaded)
        video_display_lock();
    st->video_width = width;
    st->video_height = height;
    if (threaded)
        video_display_unlock();
}

void video_driver_get_size(unsigned *width, unsigned *height)
{
    frontend_state_t *st = frontend_state_get_ptr();
    bool threaded = video_driver_is_threaded();
    if (threaded)
        video_display_lock();
    // Either pointer may be null when the caller wants just one of the two.
    if (width)
        *width = st->video_width;
    if (height)
        *height = st->video_height;
    if (threaded)
        video_display_unlock();
}

void video_driver_set_refresh_rate(float hz)
{
    // Records the rate in the settings and reports it; no call here changes the mode of the
    // display.
    settings_t *settings = host_settings();
    char msg[128];
    std::snprintf(msg, sizeof(msg), "[Video]: Setting refresh rate to: %.3f Hz.", (double)hz);
    if (settings->bools.notification_show_refresh_rate)
        osd_msg_push(msg, 1, 180, false, nullptr, 0, 0);
    log_info("%s\n", msg);
    settings->floats.video_refresh_rate = hz;
    settings->modified = true;
}

void video_driver_set_gpu_device_string(const char *str)
{
    // Null empties the string, and a long text is cut to the size of the field.
    strlcpy_vexa__(video_state.gpu_device_string, str ? str : "",
                   sizeof(video_state.gpu_device_string));
}

void video_driver_set_gpu_api_version_string(const char *str)
{
    strlcpy_vexa__(video_state.gpu_api_version_string, str ? str : "",
                   sizeof(video_state.gpu_api_version_string));
}

// Starting and stopping.

static std::atomic<bool> video_reinit_queued;

void video_driver_queue_reinit(void)
{
    // Several requests queued before the next take count as one.
    video_reinit_queued = true;
}

bool video_driver_take_queued_reinit(void)
{
    // Reads and clears in one atomic step, so a request is handed out once and one queued at the
    // same moment is not lost.
    return video_reinit_queued.exchange(false);
}

static void video_driver_init_gpu_list(void)
{
    // The numbers agree with video_context_api: 9 is Vulkan, and 5, 6 and 7 are Direct3D 10, 11
    // and 12. Only the api field of each entry is written.
    static const unsigned apis[4] = {9, 5, 6, 7};
    for (int i = 0; i < 4; i++)
        video_state.gpu_list[i].api = apis[i];
}

void video_driver_init_input(const input_driver *remembered, settings_t *settings, bool verbose)
{
    input_state_t *ins = input_state_get_ptr();
    // The video driver may already have brought its own input driver, which then stays.
    if (ins->current_input)
        return;
    log_warn("[Video]: Graphics driver did not initialize an input driver. Attempting to pick a "
             "suitable "
             "driver.\n");
    // The driver that was current before the video driver started is preferred over a new search.
    if (remembered)
        ins->current_input = remembered;
    else
        find_input_driver(input_state_get_ptr(), settings, verbose);
    if (!input_driver_init(input_state_get_ptr(), settings))
    {
        log_error("[Video]: Cannot initialize input driver. Exiting ...\n");
        frontend_fatal("video_driver_init_input()");
    }
}

static unsigned next_pow2(unsigned v)
{
    // 0 and 1 give 1, 240 gives 256, and 256 stays 256. The second loop test stops at the top bit,
    // since one more shift would give 0 and the loop would never end for larger values.
    unsigned p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

unsigned video_driver_input_scale(const vexa_game_geometry *geom)
{
    // The scale counts blocks of 256 pixels along the longer side, rounded up to a power of two.
    // 640x480 gives 1024 / 256 = 4 and 320x240 gives 512 / 256 = 2; a longest side of 100 gives
    // 128 / 256 = 0, which is raised to 1.
    unsigned max_dim = geom->max_width > geom->max_height ? geom->max_width : geom->max_height;
    unsigned scale = max_dim ? next_pow2(max_dim) / 256 : 1;
    return scale < 1 ? 1 : scale;
}

void video_driver_window_size(const settings_t *settings, const vexa_game_geometry *geom,
                              float aspect, bool fullscreen, unsigned *width, unsigned *height)
{
    // Fullscreen sizes are passed on as configured, zeros included; init_video then logs just
    // "fullscreen".
    if (fullscreen)
    {
        *width = settings->uints.video_fullscreen_x;
        *height = settings->uints.video_fullscreen_y;
    }
    else if (settings->bools.video_window_save_positions &&
             (settings->uints.video_windowed_position_width ||
              settings->uints.video_windowed_position_height))
    {
        *width = settings->uints.video_windowed_position_width;
        *height = settings->uints.video_windowed_position_height;
    }
    else
    {
        // With forced aspect the width follows from the height: a 256x224 picture at aspect 4:3
        // gives 298.67, rounded to 299, and at scale 3 the window is 897x672. Without it the base
        // width would give 768x672.
        float base_w = settings->bools.video_force_aspect
                           ? roundf((float)geom->base_height * aspect)
                           : (float)geom->base_width;
        *width = (unsigned)roundf(base_w * settings->floats.video_scale);
        *height = (unsigned)roundf((float)geom->base_height * settings->floats.video_scale);
    }
    // Overrides whichever branch ran above. Each side falls back by itself, so a setting of 0 by
    // 1080 gives 3840x1080.
    if (settings->bools.video_force_resolution)
    {
        *width = settings->uints.video_fullscreen_x ? settings->uints.video_fullscreen_x : 3840;
        *height = settings->uints.video_fullscreen_y ? settings->uints.video_fullscreen_y : 2160;
    }
}

bool init_video(frontend_state_t *st, settings_t *settings, bool *threaded_out, bool verbose)
{
    video_driver_state_t *vst = video_state_get_ptr();
    input_state_t *ins = input_state_get_ptr();
    const vexa_game_geometry *geom = &st->av_info.geometry;
    const core_system_t *sys = core_system_get();
    static uint16_t dummy_pixels[32];

    // The steps from here depend on each other: the filter decides the input scale, and the scale
    // sizes the pixel converter and is passed to the driver.
    video_driver_init_gpu_list();
    if (*settings->paths.video_filter)
        video_driver_init_filter(settings);

    // A running filter brings its own scale; otherwise it follows from the largest picture the
    // core may send.
    unsigned scale = video_state.filter ? video_state.filter_scale : video_driver_input_scale(geom);
    video_state.input_scale = scale;
    video_state.oversize_logged = false;

    video_viewport_update_from_geometry(settings, geom, sys->rotation);
    // The index must be within range before it is used on the table below.
    if (settings->uints.aspect_ratio_index > ASPECT_RATIO_END)
        settings->uints.aspect_ratio_index = 0;
    video_state.aspect_ratio = aspectratio_lut[settings->uints.aspect_ratio_index].value;

    unsigned width = 0, height = 0;
    // A forced fullscreen counts for this start without changing the user's setting.
    bool fullscreen = settings->bools.video_fullscreen || vst->fullscreen_forced;
    video_driver_window_size(settings, geom, video_state.aspect_ratio, fullscreen, &width, &height);
    if (width && height)
        log_info("[Video]: Video @ %ux%u\n", width, height);
    else
        log_info("[Video]: Video @ fullscreen\n");

    // The converter of an earlier start is released before its pointer is replaced. The new one is
    // sized in pixels: scale 4 gives 1024.
    video_driver_pixel_converter_free(video_state.pixel_converter);
    video_state.pixel_converter = video_driver_pixel_converter_init(
        core_env_get()->pixel_format, &core_env_get()->hw_render, scale * 256);

    // Zeroed first, so fields not filled in below hold zero rather than leftovers.
    video_info_t info = {};
    info.font_path = settings->paths.video_font_path;
    info.parent = 0;
    info.swap_interval = (int32_t)settings->uints.video_swap_interval;
    info.width = width;
    info.height = height;
    info.input_scale = scale;
    info.font_size = settings->floats.video_font_size;
    info.adaptive_vsync = settings->bools.video_adaptive_vsync;
    info.smooth = settings->bools.video_smooth;
    info.ctx_scaling = settings->bools.video_ctx_scaling;
    info.is_threaded = video_driver_is_threaded();
    // The driver receives the filter's output when there is one, so the filter's pixel format
    // counts and not the core's.
    info.rgb32 = video_state.filter ? video_state.filter_rgb32
                                    : core_env_get()->pixel_format == VEXA_PIXEL_FORMAT_XRGB8888;
    info.fullscreen = fullscreen;
    info.vsync = settings->bools.video_vsync && !video_driver_forced_nonblock();
    info.force_aspect = settings->bools.video_force_aspect;
    info.font_enable = settings->bools.video_font_enable;

    video_state.started_fullscreen = fullscreen;
    vst->video_frame_count = 0;
    // Taken before the video driver starts, for video_driver_init_input to fall back on.
    const input_driver *remembered = ins->current_input;
    video_driver_find_driver(st, settings, verbose);

    const input_driver *input = nullptr;
    void *input_data = nullptr;
    bool threaded = vst->current_video && info.is_threaded;
    // Keeps what was really started, because the setting can change before video_driver_deinit has
    // to know.
    st->video_threaded = threaded;
    if (!threaded)
    {
        if (threaded_out)
            *threaded_out = false;
        if (vst->current_video)
            vst->video_data = vst->current_video->init(&info, &input, &input_data);
    }
    else
    {
        if (threaded_out)
            *threaded_out = true;
        log_info("[Video]: Starting threaded video driver ...\n");
        const video_driver_t *wrapper = nullptr;
        void *data = nullptr;
        // The chosen driver goes in as the inner one. The wrapper then takes its place in
        // current_video, so the rest of the frontend calls the wrapper without knowing it.
        if (!video_thread_wrapper_init(&wrapper, &data, &input, &input_data, vst->current_video,
                                       &info))
        {
            log_error("[Video]: Cannot open threaded video driver ... Exiting ...\n");
            frontend_fatal("init_video()");
        }
        vst->current_video = wrapper;
        vst->video_data = data;
    }
    // A driver shows success by returning a non-null instance, even one that keeps no state.
    if (!vst->current_video || !vst->video_data)
    {
        log_error("[Video]: Cannot open video driver ... Exiting ...\n");
        vst->video_data = nullptr;
        frontend_fatal("init_video()");
    }
    if (input)
    {
        // The video driver's own input driver: the joypad driver starts beside it.
        ins->current_input = input;
        ins->input_data = input_data;
        if (input_data)
            ins->joypad = joypad_driver_init(settings->arrays.input_joypad_driver, input_data);
    }

    // Cleared first, so that a driver without the interface leaves it null and the forwarders do
    // not use a table from an earlier driver.
    video_state.poke = nullptr;
    if (vst->current_video->poke_interface)
        vst->current_video->poke_interface(vst->video_data, &video_state.poke);

    // Only a custom viewport with no width or no height is filled in. The window size serves as
    // the starting value, which the driver may replace before it is stored in the settings.
    video_viewport_t *custom = video_viewport_get_custom();
    if (vst->current_video->viewport_info && (!custom->width || !custom->height))
    {
        custom->width = width;
        custom->height = height;
        vst->current_video->viewport_info(vst->video_data, custom);
        video_viewport_store_custom(settings);
    }

    // The user's and the core's rotation add up and wrap to 0 to 3: 3 + 2 gives 1.
    if (vst->current_video->set_rotation)
        vst->current_video->set_rotation(vst->video_data,
                                         (settings->uints.video_rotation + sys->rotation) % 4);

    // Called without testing the slot, so every driver record has to provide it; the null driver
    // does so with a stub.
    vst->current_video->suppress_screensaver(vst->video_data,
                                             settings->bools.suspend_screensaver_enable);

    // Has to follow the step that takes over the video driver's own input driver, or a second one
    // would be started.
    video_driver_init_input(remembered, settings, verbose);

    // The overlay is rebuilt for each start, so that it belongs to the driver now running.
    input_overlay_free(input_overlay_get_ptr());
    input_overlay_set_ptr(nullptr);
    input_overlay_init(st);

    if (!st->core.game_loaded)
    {
        // Gives the frame cache a small picture to show with no game loaded: 4 pixels of 2 bytes
        // make the pitch of 8, and 4 rows need 32 of the array's 64 bytes. The array is static
        // because the pointer outlives this call.
        vst->frame_cache_data = dummy_pixels;
        vst->frame_cache_width = 4;
        vst->frame_cache_height = 4;
        vst->frame_cache_pitch = 8;
    }

    video_context_driver_ensure_metrics();

    video_display_server_init(0);
    // The null server has no orientation slot, so while it is current the setting has no effect.
    if (settings->uints.screen_orientation && video_display_server_can_set_orientation())
        video_display_server_set_screen_orientation(settings->uints.screen_orientation);

    // A grab that was in force before a restart is applied again to the new input driver.
    // Otherwise a fullscreen start hides the pointer, and grabs it unless the fullscreen is a
    // window; setting mouse_grabbed makes the next start take the first branch.
    if (vst->mouse_grabbed)
    {
        video_driver_hide_mouse();
        if (ins->current_input && ins->current_input->grab_mouse)
            ins->current_input->grab_mouse(ins->input_data, true);
    }
    else if (video_state.started_fullscreen)
    {
        video_driver_hide_mouse();
        if (!settings->bools.video_windowed_fullscreen)
        {
            if (ins->current_input && ins->current_input->grab_mouse)
                ins->current_input->grab_mouse(ins->input_data, true);
            vst->mouse_grabbed = true;
        }
    }
    return true;
}

void video_driver_deinit(frontend_state_t *st)
{
    video_driver_state_t *vst = video_state_get_ptr();
    input_state_t *ins = input_state_get_ptr();
    // Worked out before anything is torn down, as is had_driver, because the values they come from
    // are cleared below.
    bool threaded = video_driver_is_threaded() && st->video_threaded;
    bool had_driver = vst->video_data != nullptr;
    input_overlay_free(input_overlay_get_ptr());
    input_overlay_set_ptr(nullptr);
    // With cache_context set, the core's context is not destroyed here. The call comes while the
    // video driver is still running.
    if (!video_state.cache_context)
        video_driver_destroy_hw_context();
    // Input data that is the video driver's own instance goes with the video driver.
    if (ins->input_data == vst->video_data)
        ins->input_data = nullptr;
    input_driver_deinit(input_state_get_ptr());
    if (vst->video_data && vst->current_video && vst->current_video->free)
        vst->current_video->free(vst->video_data);
    // have_driver answers false from here on. current_video keeps its record, so the driver's name
    // can still be asked for.
    vst->video_data = nullptr;
    video_driver_pixel_converter_free(video_state.pixel_converter);
    video_state.pixel_converter = nullptr;
    video_softfilter_free((video_softfilter_t *)video_state.filter);
    video_state.filter = nullptr;
    std::free(video_state.filter_buffer);
    video_state.filter_buffer = nullptr;
    video_state.poke = nullptr;
    shader_dir_list_free(shader_dir_list_get_ptr(),
                         host_settings()->bools.video_shader_remember_last_dir);
    // Logged only after a driver really ran without the wrapper.
    if (had_driver && !threaded)
        video_driver_log_monitor_refresh_rate(st);
    st->video_threaded = false;
}

// A driver without the slot (the null driver) draws no overlay.
bool video_driver_overlay_interface(const video_overlay_interface_t **iface, void **data)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Both results are cleared before the tests, so a caller that gets false never holds old
    // pointers. data may be null, iface may not.
    if (iface)
        *iface = nullptr;
    if (data)
        *data = nullptr;
    if (!iface || !vst->current_video || !vst->video_data || !vst->current_video->overlay_interface)
        return false;
    vst->current_video->overlay_interface(vst->video_data, iface);
    // A driver can have the slot and still decline by leaving the pointer null.
    if (!*iface)
        return false;
    if (data)
        *data = vst->video_data;
    return true;
}

static bool overlay_rgba(void)
{
    video_display_lock();
    bool rgba = video_state.use_rgba;
    video_display_unlock();
    return rgba;
}

// Input overlays draw through the running driver.
static const input_overlay_video_hooks overlay_video_hooks = {
    video_driver_overlay_interface, video_driver_hide_mouse, overlay_rgba};
void video_driver_install(void)
{
    // Hands function tables to the core environment and the input overlay, which can then ask
    // about contexts or draw without calling this layer by name.
    core_environment_set_video_context_query(&video_hw_contexts);
    input_overlay_set_video_hooks(&overlay_video_hooks);
}

static video_driver_command_hooks command_hooks;

void video_driver_set_command_hooks(const video_driver_command_hooks *hooks)
{
    // The table is copied, so the caller's need not stay alive. Null removes both hooks.
    command_hooks = hooks ? *hooks : video_driver_command_hooks{};
}

void video_driver_restart(void)
{
    // Without a hook the request is dropped; the restart itself is the work of whoever installed
    // it.
    if (command_hooks.restart)
        command_hooks.restart();
}

const char *video_driver_fallback_name(const char *failed)
{
    char buf[256];
    for (int i = 0; driver_list_handle(video_driver_record, i, buf, sizeof(buf)); i++)
    {
        // Case is ignored. A failed "gl" gives "d3d12", and a null name gives the first driver.
        // The record's own string is returned, because buf ends with this function.
        if (!failed || strcasecmp(buf, failed) != 0)
            return ((const video_driver_t *)driver_list_handle(video_driver_record, i, nullptr, 0))
                ->ident;
    }
    return nullptr;
}

const char *video_driver_fallback_choose(const char *requested, const char *failed)
{
    // The requested driver wins if it is listed and is not the one that failed; otherwise the
    // first other driver in the list is taken.
    if (requested && driver_list_index(video_driver_record, requested) >= 0 &&
        !(failed && strcasecmp(requested, failed) == 0))
        return requested;
    return video_driver_fallback_name(failed);
}

void video_driver_fallback_and_exit(const char *ident)
{
    settings_t *settings = host_settings();
    // The driver configured now is treated as the failed one, so it is not chosen again.
    const char *name = video_driver_fallback_choose(ident, settings->arrays.video_driver);
    if (name)
    {
        settings->modified = true;
        // At most 31 characters of the name are kept.
        std::snprintf(settings->arrays.video_driver, sizeof(settings->arrays.video_driver), "%.31s",
                      name);
        // The settings must be saved before the exit below, or the next start would try the failed
        // driver again.
        if (command_hooks.save_config)
            command_hooks.save_config();
    }
    // Does not return, even when no other driver was found.
    std::exit(1);
}

// Presentation cannot follow vsync when the game runs faster than the display.
static bool forced_nonblock;

void video_driver_set_forced_nonblock(bool forced)
{
    // Only stored here; init_video reads it when it decides on vsync for the next start.
    forced_nonblock = forced;
}

bool video_driver_forced_nonblock(void)
{
    return forced_nonblock;
}

static bool frame_reversed;

void video_driver_set_frame_reversed(bool reversed)
{
    // Starting or stopping a driver does not reset this; it holds until the next call.
    frame_reversed = reversed;
}

bool video_driver_frame_reversed(void)
{
    return frame_reversed;
}

// Forwarders.

static bool have_driver(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Both tests are needed: after video_driver_deinit the record is still set but the instance is
    // gone.
    return vst->current_video && vst->video_data;
}

bool video_driver_has_windowed(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    return have_driver() && vst->current_video->has_windowed &&
           vst->current_video->has_windowed(vst->video_data);
}

bool video_driver_supports_widgets(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    return have_driver() && vst->current_video->supports_widgets &&
           vst->current_video->supports_widgets(vst->video_data);
}

bool video_driver_can_read_viewport(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Both slots are required, since a picture read back is of little use without its size.
    return have_driver() && vst->current_video->read_viewport && vst->current_video->viewport_info;
}

bool video_driver_read_viewport(uint8_t *buffer, bool is_idle)
{
    // No size is passed along, so the caller must provide a buffer large enough for the viewport.
    video_driver_state_t *vst = video_state_get_ptr();
    return have_driver() && vst->current_video->read_viewport &&
           vst->current_video->read_viewport(vst->video_data, buffer, is_idle);
}

bool video_driver_get_viewport_info(video_viewport_t *vp)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (!vp || !have_driver() || !vst->current_video->viewport_info)
        return false;
    vst->current_video->viewport_info(vst->video_data, vp);
    return true;
}

void video_driver_show_mouse(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // The poke table is optional and so is each slot in it; if either is missing, the request is
    // silently dropped.
    if (vst->video_data && video_state.poke && video_state.poke->show_mouse)
        video_state.poke->show_mouse(vst->video_data, true);
}

void video_driver_hide_mouse(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (vst->video_data && video_state.poke && video_state.poke->show_mouse)
        video_state.poke->show_mouse(vst->video_data, false);
}

void video_driver_apply_state_changes(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (vst->video_data && video_state.poke && video_state.poke->apply_state_changes)
        video_state.poke->apply_state_changes(vst->video_data);
}

void video_driver_set_texture_enable(bool enable, bool full_screen)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (vst->video_data && video_state.poke && video_state.poke->set_texture_enable)
        video_state.poke->set_texture_enable(vst->video_data, enable, full_screen);
}

void video_driver_set_texture_frame(const void *frame, bool rgb32, unsigned width, unsigned height,
                                    float alpha)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (vst->video_data && video_state.poke && video_state.poke->set_texture_frame)
        video_state.poke->set_texture_frame(vst->video_data, frame, rgb32, width, height, alpha);
}

bool video_driver_get_current_shader(video_shader_t **shader)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (!shader)
        return false;
    *shader = nullptr;
    // *shader is already null here, so a false answer never leaves an old pointer behind.
    if (!vst->video_data || !video_state.poke || !video_state.poke->get_current_shader)
        return false;
    *shader = video_state.poke->get_current_shader(vst->video_data);
    return *shader != nullptr;
}

float video_driver_get_refresh_rate(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (vst->video_data && video_state.poke && video_state.poke->get_refresh_rate)
        return video_state.poke->get_refresh_rate(vst->video_data);
    // Zero means that the rate is not known.
    return 0.0f;
}

bool video_driver_alive(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // With no driver, or one without the slot, the answer is true, so a missing driver is not
    // taken for a closed window.
    return !vst->current_video || !vst->current_video->alive ||
           vst->current_video->alive(vst->video_data);
}

bool video_driver_focus(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Focus is assumed in the same way when nobody can tell.
    return !vst->current_video || !vst->current_video->focus ||
           vst->current_video->focus(vst->video_data);
}

bool video_driver_set_rotation(unsigned rotation)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (!have_driver() || !vst->current_video->set_rotation)
        return false;
    // Any number is accepted and wrapped to 0 to 3, so 5 becomes 1.
    vst->current_video->set_rotation(vst->video_data, rotation % 4);
    return true;
}

bool video_driver_set_viewport(unsigned width, unsigned height, bool force_full, bool allow_rotate)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if (!have_driver() || !vst->current_video->set_viewport)
        return false;
    // The driver's function reports nothing back, so true means that the request was passed on.
    vst->current_video->set_viewport(vst->video_data, width, height, force_full, allow_rotate);
    return true;
}

bool video_driver_is_null(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // No driver at all counts as the null driver, and the test on the left keeps ident from being
    // read through a null pointer.
    return !vst->current_video || std::strcmp(vst->current_video->ident, "null") == 0;
}

bool video_driver_texture_load(void *image, unsigned filter_type, uintptr_t *id)
{
    // On false *id is unchanged. True means that the driver was asked, and its handle is then in
    // *id.
    if (!id || !video_state.poke || !video_state.poke->load_texture)
        return false;
    *id = video_state.poke->load_texture(video_state_get_ptr()->video_data, image,
                                         video_driver_is_threaded(), filter_type);
    return true;
}

bool video_driver_texture_unload(uintptr_t *id)
{
    if (!id || !video_state.poke || !video_state.poke->unload_texture)
        return false;
    // The handle is passed by value and then zeroed in the caller's variable, so that a released
    // texture is not used again by mistake.
    video_state.poke->unload_texture(video_state_get_ptr()->video_data, video_driver_is_threaded(),
                                     *id);
    *id = 0;
    return true;
}
