// Driver registry, null drivers and the driver set.
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/aux_drivers.h"
#include "5_host/drivers/midi_driver.h"

#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "1_base/services/driver_list.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/shaders/shader_dir_list.h"
#include "4_platform/input/input_bits.h"
#include "5_host/drivers/recording.h"

#include <audio/audio_resampler.h>
#include <compat/strl.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>

#include "1_base/messages/messages.h"
#include "2_catalogues/core_info/core_info.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"

// The instance pointer of every null driver: never dereferenced.
static void *const null_instance = (void *)~(uintptr_t)0;

// Only the drivers that are built into this frontend are listed, so every name a lookup answers
// exists.
static const char *const single_null_idents[] = {"null", nullptr};

// One class of the registry: its records and their idents, by index (null past the end).
struct driver_class
{
    const char *key;
    driver_list_fn record;
    int kind; // driver_list_kind of the option lists
    bool list_null;
};

static drivers_menu_hooks menu_hooks;

void drivers_set_menu_hooks(const drivers_menu_hooks *hooks)
{
    menu_hooks = hooks ? *hooks : drivers_menu_hooks{};
}

static drivers_command_hooks command_hooks;

void drivers_set_command_hooks(const drivers_command_hooks *hooks)
{
    command_hooks = hooks ? *hooks : drivers_command_hooks{};
}

static const void *menu_record(int index, const char **ident)
{
    return menu_hooks.record ? menu_hooks.record(index, ident) : nullptr;
}

static const void *null_record(int index, const char **ident)
{
    *ident = single_null_idents[index];
    return *ident;
}

static const void *resampler_record(int index, const char **ident)
{
    const vexa_resampler_t *rec = resampler_drivers[index];
    if (rec)
        *ident = rec->ident;
    return rec;
}

static const void *record_record(int index, const char **ident)
{
    const record_driver_t *rec = record_drivers[index];
    if (rec)
        *ident = rec->ident;
    return rec;
}

static const void *midi_record(int index, const char **ident)
{
    // The MIDI class has exactly one entry.
    if (index != 0)
        return nullptr;
    *ident = midi_null.ident;
    return &midi_null;
}

static const driver_class driver_classes[] = {
    {"video_driver", video_driver_record, DRIVER_LIST_VIDEO, false},
    {"audio_driver", audio_driver_record, DRIVER_LIST_AUDIO, true},
    {"audio_resampler_driver", resampler_record, DRIVER_LIST_AUDIO_RESAMPLER, true},
    {"input_driver", input_driver_record, DRIVER_LIST_INPUT, false},
    {"input_joypad_driver", joypad_driver_record, DRIVER_LIST_JOYPAD, false},
    {"menu_driver", menu_record, DRIVER_LIST_MENU, false},
    {"camera_driver", null_record, DRIVER_LIST_CAMERA, true},
    {"location_driver", null_record, DRIVER_LIST_LOCATION, true},
    {"bluetooth_driver", null_record, DRIVER_LIST_BLUETOOTH, true},
    {"wifi_driver", null_record, DRIVER_LIST_WIFI, true},
    {"record_driver", record_record, DRIVER_LIST_RECORD, true},
    {"midi_driver", midi_record, DRIVER_LIST_MIDI, true},
};

static const driver_class *driver_class_find(const char *key)
{
    if (!key)
        return nullptr;
    for (const driver_class &cls : driver_classes)
        if (std::strcmp(cls.key, key) == 0)
            return &cls;
    return nullptr;
}

const void *driver_find_handle(const char *class_key, int index, char *ident, size_t size)
{
    const driver_class *cls = driver_class_find(class_key);
    return driver_list_handle(cls ? cls->record : nullptr, index, ident, size);
}

int driver_find_index(const char *class_key, const char *ident)
{
    const driver_class *cls = driver_class_find(class_key);
    return driver_list_index(cls ? cls->record : nullptr, ident);
}

const void *driver_find_last(const char *class_key, char *ident, size_t size)
{
    int count = 0;
    while (driver_find_handle(class_key, count, nullptr, 0))
        count++;
    return driver_find_handle(class_key, count > 0 ? count - 1 : 0, ident, size);
}

bool driver_find_next(const char *class_key, char *ident, size_t size)
{
    int i = ident ? driver_find_index(class_key, ident) : -1;
    if (i >= 0 && std::strcmp(ident, "null") != 0)
    {
        char buf[256];
        if (driver_find_handle(class_key, i + 1, buf, sizeof(buf)))
            strlcpy_vexa__(ident, buf, size);
        return true;
    }
    log_warn("%s (current one: \"%s\").\n", msg_text_get(MSG_ID_COULD_NOT_FIND_ANY_NEXT_DRIVER),
             ident ? ident : "");
    return false;
}

// The class of a driver list kind, or null for a kind no class has.
static const driver_class *driver_class_of(int kind)
{
    const driver_class *cls = nullptr;
    if (kind != DRIVER_LIST_NONE)
        for (const driver_class &c : driver_classes)
            if (c.kind == kind)
                cls = &c;
    return cls;
}

struct string_list *driver_options_list(int kind, size_t *total_len)
{
    if (!total_len || kind < DRIVER_LIST_MENU || kind > DRIVER_LIST_MIDI)
        return nullptr;
    const driver_class *cls = driver_class_of(kind);
    return driver_list_options(cls ? cls->record : nullptr, cls && cls->list_null, total_len);
}

char *driver_options_join(int kind)
{
    if (kind < DRIVER_LIST_MENU || kind > DRIVER_LIST_MIDI)
        return nullptr;
    const driver_class *cls = driver_class_of(kind);
    return driver_list_join(cls ? cls->record : nullptr, cls && cls->list_null);
}

struct string_list *dir_list_new_special(const char *dir, enum dir_list_type type,
                                         const char *filter, bool include_hidden)
{
    char ext_shaders[255] = "";
    char ext_cores[8192] = "";
    const char *exts = nullptr;
    bool recursive = false;
    switch (type)
    {
        case DIR_LIST_CORES:
            exts = "so";
            break;
        case DIR_LIST_RECURSIVE:
            recursive = true;
            [[fallthrough]];
        case DIR_LIST_CORE_INFO:
        {
            core_info_list_t *list = nullptr;
            if (core_info_get_list(&list) && list && list->all_ext)
            {
                strlcpy_vexa__(ext_cores, list->all_ext, sizeof(ext_cores));
                exts = ext_cores;
            }
            break;
        }
        case DIR_LIST_DATABASES:
            exts = "vdb";
            break;
        case DIR_LIST_COLLECTIONS:
            exts = "vpl";
            break;
        case DIR_LIST_PLAIN:
        case DIR_LIST_AUTOCONFIG:
            exts = filter;
            break;
        case DIR_LIST_SHADERS:
            if (!video_shader_dir_extensions(ext_shaders, sizeof(ext_shaders)))
                return nullptr;
            exts = ext_shaders;
            break;
        case DIR_LIST_NONE:
        default:
            return nullptr;
    }
    return dir_list_new(dir, exts, false, include_hidden, false, recursive);
}

int driver_select(const char *class_key, const char *what, const char *ident, bool verbose)
{
    const driver_class *cls = driver_class_find(class_key);
    return driver_list_select(cls ? cls->record : nullptr, what, ident, verbose);
}

void video_driver_reinit(settings_t *settings, unsigned flags)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    core_env_state *env = core_env_get();
    vexa_hw_render_callback saved = env->hw_render;
    const void *negotiation = env->hw_negotiation;
    unsigned type = vst->hw_render_context_type;
    drivers_uninit(flags);
    env->hw_render = saved;
    env->hw_negotiation = negotiation;
    vst->hw_render_context_type = type;
    drivers_init(st, settings, flags, host_log_verbose());
}

void location_interface_fill(vexa_location_callback *cb)
{
    cb->start = location_driver_start;
    cb->stop = location_driver_stop;
    cb->get_position = location_driver_get_position;
    cb->set_interval = location_driver_set_interval;
}

void camera_interface_fill(vexa_camera_callback *cb)
{
    cb->start = camera_driver_start;
    cb->stop = camera_driver_stop;
}

void midi_interface_fill(vexa_midi_interface *cb)
{
    cb->input_enabled = midi_driver_input_enabled;
    cb->output_enabled = midi_driver_output_enabled;
    cb->read = midi_driver_read;
    cb->write = midi_driver_write;
    cb->flush = midi_driver_flush;
}

static float video_core_hz;

float video_driver_get_core_hz(void)
{
    return video_core_hz;
}

void driver_set_nonblock_state(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    audio_state_t *aus = audio_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    bool enable = st->input_nonblock;
    if (vst->video_active && vst->video_data && vst->current_video &&
        vst->current_video->set_nonblock_state)
        vst->current_video->set_nonblock_state(
            vst->video_data,
            enable || !settings->bools.video_vsync || video_driver_forced_nonblock(),
            video_driver_test_flag(7) && settings->bools.video_adaptive_vsync,
            settings->uints.video_swap_interval);
    if (aus->audio_active && aus->audio_context_data && aus->current_audio &&
        aus->current_audio->set_nonblock_state)
        aus->current_audio->set_nonblock_state(aus->audio_context_data,
                                               settings->bools.audio_sync ? enable : true);
    aus->audio_chunk_size = enable ? aus->audio_chunk_nonblock_size : aus->audio_chunk_block_size;
}

void driver_adjust_system_rates(frontend_state_t *st, bool vrr, float display_rate, float max_skew,
                                bool adaptive, unsigned swap)
{
    video_driver_state_t *vst = video_state_get_ptr();
    double fps = st->av_info.timing.fps;
    double sample_rate = st->av_info.timing.sample_rate;
    if (sample_rate > 0.0)
    {
        float rate = (float)sample_rate;
        if (!vrr && swap > 0)
        {
            float target = display_rate / (float)swap;
            float skew = (float)std::fabs(1.0 - fps / target);
            if (skew <= max_skew && fps > 0.0)
                rate = (float)((double)(target * (float)sample_rate) / fps);
        }
        audio_driver_set_input_rate(rate);
        log_info("[Audio]: Set audio input rate to: %.2f Hz.\n", (double)rate);
    }
    video_driver_set_forced_nonblock(false);
    if (fps > 0.0)
    {
        video_core_hz = (float)fps;
        double reference = display_rate;
        bool deviates = vrr;
        if (!vrr)
        {
            float skew = (float)std::fabs(1.0 - fps / reference);
            if (skew > max_skew)
            {
                log_info("[Video]: Timings deviate too much. Will not adjust. (Display = %.2f Hz, "
                         "Game = %.2f Hz)\n",
                         (double)display_rate, fps);
                deviates = true;
            }
        }
        if (deviates)
        {
            if (fps > reference)
            {
                video_driver_set_forced_nonblock(true);
                log_info("[Video]: Game FPS > Monitor FPS. Cannot rely on VSync.\n");
                if (vst->video_data && vst->current_video && vst->current_video->set_nonblock_state)
                    vst->current_video->set_nonblock_state(
                        vst->video_data, true, video_driver_test_flag(7) && adaptive, swap);
            }
            return;
        }
    }
    if (vst->video_data)
        driver_set_nonblock_state();
}

void drivers_init(frontend_state_t *st, settings_t *settings, unsigned flags, bool verbose)
{
    video_driver_state_t *vst = video_state_get_ptr();
    bool font_enable = settings->bools.video_font_enable;
    bool widgets_enable = settings->bools.menu_enable_widgets;
    st->widgets_persisting = true;
    st->menu_data_own = true;

    if (flags & (DRIVER_FLAG_AUDIO | DRIVER_FLAG_VIDEO))
        driver_adjust_system_rates(
            st, settings->bools.vrr_runloop_enable, settings->floats.video_refresh_rate,
            settings->floats.audio_max_timing_skew, settings->bools.video_adaptive_vsync,
            settings->uints.video_swap_interval);

    if (flags & DRIVER_FLAG_VIDEO)
    {
        video_driver_state_t *vs = video_state_get_ptr();
        vst->frame_time_count = 0;
        video_driver_lock_new();
        vs->filter = nullptr;
        vs->filter_buffer = nullptr;
        vs->filter_scale = 0;
        vs->filter_bpp = 0;
        vs->filter_rgb32 = false;
        vst->frame_cache_data = nullptr;
        bool threaded_video = false;
        init_video(st, settings, &threaded_video, verbose);
        core_env_state *env = core_env_get();
        if (!vs->cache_context_ack && env->hw_render.context_reset)
            env->hw_render.context_reset();
        vs->cache_context_ack = false;
        st->frame_time_last = 0;
    }

    bool threaded = video_driver_is_threaded() && st->video_threaded;

    if (flags & DRIVER_FLAG_AUDIO)
    {
        audio_driver_init_internal(st, settings,
                                   core_env_get()->audio_callback.callback != nullptr);
        if (audio_state_get_ptr()->audio_active)
            audio_driver_load_menu_sounds();
    }

    // Camera, bluetooth, wifi and location, each only when no instance exists.
    aux_drivers_init(settings, flags);

    core_info_init_current_core();

    display_state_t *display = display_state_get();
    display_driver_find(display);
    if ((flags & DRIVER_FLAG_VIDEO) && menu_hooks.icons_load)
        menu_hooks.icons_load();
    if (font_enable && widgets_enable && video_driver_supports_widgets())
        st->widgets_active = widgets_init(
            widgets_state_get(), display, anim_get_ptr(), settings, (uintptr_t)&st->widgets_active,
            threaded, st->video_width, st->video_height,
            settings->bools.video_fullscreen || vst->fullscreen_forced,
            settings->paths.assets_directory, settings->paths.video_font_path);

    if ((flags & DRIVER_FLAG_VIDEO) && (flags & DRIVER_FLAG_MENU))
    {
        if (menu_hooks.context_reset && !menu_hooks.context_reset(threaded))
            log_error("Unable to init menu driver.\n");
    }
    else
    {
        core_info_reload(settings);
        if (command_hooks.load_core_info)
            command_hooks.load_core_info();
    }

    if ((flags & (DRIVER_FLAG_AUDIO | DRIVER_FLAG_VIDEO)) && st->input_nonblock)
        driver_set_nonblock_state();

    if (flags & DRIVER_FLAG_LED)
        led_driver_init_overlay(settings);

    if (flags & DRIVER_FLAG_MIDI)
        midi_driver_init(settings);
}

void drivers_uninit(unsigned flags)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    core_info_deinit_list();
    core_info_free_current_core();
    if (st->widgets_active)
    {
        widgets_context_destroy(widgets_state_get());
        if (!st->widgets_persisting)
            widgets_deinit(widgets_state_get());
    }
    st->widgets_active = false;

    if ((flags & DRIVER_FLAG_MENU) && menu_hooks.deinit)
        menu_hooks.deinit();

    aux_drivers_uninit(flags);

    if (flags & DRIVER_FLAG_LED)
        led_driver_free();

    if (flags & (DRIVER_FLAG_VIDEO | DRIVER_FLAG_INPUT))
    {
        if (menu_hooks.icons_unload)
            menu_hooks.icons_unload();
        video_driver_deinit(st);
        video_driver_lock_free();
        vst->video_data = nullptr;
        vst->frame_cache_data = nullptr;
    }
    if (flags & DRIVER_FLAG_AUDIO)
        audio_driver_deinit(audio_state_get_ptr(), host_settings());
    if (flags & DRIVER_FLAG_INPUT)
        input_state_get_ptr()->input_data = nullptr;
    if (flags & DRIVER_FLAG_AUDIO)
        audio_state_get_ptr()->audio_context_data = nullptr;

    if (flags & DRIVER_FLAG_MIDI)
        midi_driver_free();
}
