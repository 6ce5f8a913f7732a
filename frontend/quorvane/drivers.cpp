// Driver registry, null drivers and the driver set.
#include "quorvane/aux_drivers.h"
#include "quorvane/midi_driver.h"
#include "quorvane/drivers.h"

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "quorvane/command.h"
#include "quorvane/core_impl.h"
#include "quorvane/frontend_driver.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/host_log.h"
#include "quorvane/host_msg.h"
#include "quorvane/runahead.h"

// The instance pointer of every null driver: never dereferenced.
static void *const null_instance = (void *)~(uintptr_t)0;

// The result must not be null: other functions take a null instance pointer as a driver that isn't
// running and skip it.
static void *video_null_init(void)
{
    return null_instance;
}
static bool video_null_frame(void *, const void *, unsigned, unsigned, size_t)
{
    return true;
}
static void video_null_set_nonblock(void *, bool, bool, unsigned) {}
// Alive unless the frontend driver's signal handler reports state 1. A frontend driver without
// that function, or none at all, counts as alive.
static bool video_null_alive(void *)
{
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    return !(drv && drv->get_signal_handler_state && drv->get_signal_handler_state() == 1);
}
static bool video_null_focus(void *)
{
    return true;
}
static void video_null_free(void *) {}

// The initializers go by position, so their order has to follow the members of video_driver; the
// audio and input records below work the same way.
static const video_driver video_null = {video_null_init, video_null_frame, video_null_set_nonblock,
                                        video_null_alive,  video_null_focus, video_null_free, "null"};

static void *audio_null_init(void)
{
    return null_instance;
}
static bool audio_null_start(void *, bool)
{
    return true;
}
static bool audio_null_stop(void *)
{
    return true;
}
static bool audio_null_alive(void *)
{
    return true;
}
static void audio_null_set_nonblock(void *, bool) {}
static void audio_null_free(void *) {}

static const audio_driver audio_null = {audio_null_init,  audio_null_start,        audio_null_stop, audio_null_alive,
                                        audio_null_set_nonblock, audio_null_free, "null"};

static void *input_null_init(void)
{
    return null_instance;
}
static void input_null_poll(void *) {}
static int16_t input_null_state(void *, unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}
static uint64_t input_null_caps(void *)
{
    return 0;
}
static void input_null_free(void *) {}

static const input_driver input_null = {input_null_init, input_null_poll, input_null_state, input_null_caps,
                                        input_null_free, "null"};

// Only the drivers that are built into this frontend are listed, so every name a lookup answers
// exists.
static const video_driver *const video_drivers[] = {&video_null, nullptr};
// The closing null ends the lookups. A record's position is its index, which drivers_init uses on
// these arrays directly.
static const audio_driver *const audio_drivers[] = {&audio_null, nullptr};
static const input_driver *const input_drivers[] = {&input_null, nullptr};
// Shared by the classes that have no records here and offer just this name.
static const char *const single_null_idents[] = {"null", nullptr};

// A driver class under its settings key. An entry sets either records or idents; class_ident looks
// at idents first and without them relies on records.
struct driver_class
{
    const char *key;
    const void *const *records;
    const char *const *idents;
};

// Gives the name at index, or null at the end of the list. The range isn't checked, so callers
// count up from 0 and stop at the first null.
static const char *class_ident(const driver_class *cls, int index)
{
    if (cls->idents)
        return cls->idents[index];
    const void *rec = cls->records[index];
    if (!rec)
        return nullptr;
    // The cast in the table drops the record type, so the address of the array tells which type to
    // cast back to. Whatever matches neither test is read as an input_driver, so a further class
    // with records needs its own test above that.
    if (cls->records == (const void *const *)video_drivers)
        return ((const video_driver *)rec)->ident;
    if (cls->records == (const void *const *)audio_drivers)
        return ((const audio_driver *)rec)->ident;
    return ((const input_driver *)rec)->ident;
}

static const driver_class driver_classes[] = {
    {"video_driver", (const void *const *)video_drivers, nullptr},
    {"audio_driver", (const void *const *)audio_drivers, nullptr},
    {"input_driver", (const void *const *)input_drivers, nullptr},
    {"input_joypad_driver", nullptr, single_null_idents},
    {"menu_driver", nullptr, single_null_idents},
    {"camera_driver", nullptr, single_null_idents},
    {"location_driver", nullptr, single_null_idents},
    {"bluetooth_driver", nullptr, single_null_idents},
    {"wifi_driver", nullptr, single_null_idents},
    {"record_driver", nullptr, single_null_idents},
    {"midi_driver", nullptr, single_null_idents},
};

// Keys are compared with case, unlike the driver names in driver_find_index.
static const driver_class *driver_class_find(const char *key)
{
    if (!key)
        return nullptr;
    for (const driver_class &cls : driver_classes)
        if (std::strcmp(cls.key, key) == 0)
            return &cls;
    return nullptr;
}

// Answers the entry at index and copies its name to ident, cut to size; null means an unknown
// class or an index out of range. For a class without records the result is the name string, so it
// shows that the entry exists but must not be cast to a driver.
const void *driver_find_handle(const char *class_key, int index, char *ident, size_t size)
{
    const driver_class *cls = driver_class_find(class_key);
    if (!cls || index < 0)
        return nullptr;
    int count = 0;
    // Counting first keeps a large index from reading past the terminator: index 5 in a list of
    // one stops at count 1.
    while (class_ident(cls, count))
        count++;
    if (index >= count)
        return nullptr;
    const char *id = class_ident(cls, index);
    if (ident && size)
        std::snprintf(ident, size, "%s", id);
    return cls->records ? cls->records[index] : (const void *)cls->idents[index];
}

// Asks driver_find_handle for one index after another until none is left. Case is ignored, so
// "NULL" finds "null"; an unknown class, an unknown name or a null ident gives -1.
int driver_find_index(const char *class_key, const char *ident)
{
    char buf[256];
    for (int i = 0;; i++)
    {
        buf[0] = '\0';
        if (!driver_find_handle(class_key, i, buf, sizeof(buf)) || !*buf)
            return -1;
        if (ident && strcasecmp(buf, ident) == 0)
            return i;
    }
}

// Replaces ident in place with the name that follows it. At the last entry ident stays as it is
// and the result is still true; false is for a null or unknown name and for "null" itself.
bool driver_find_next(const char *class_key, char *ident, size_t size)
{
    int i = ident ? driver_find_index(class_key, ident) : -1;
    if (i >= 0 && std::strcmp(ident, "null") != 0)
    {
        char buf[256];
        if (driver_find_handle(class_key, i + 1, buf, sizeof(buf)))
            std::snprintf(ident, size, "%s", buf);
        return true;
    }
    log_warn("%s (current one: \"%s\").\n", host_msg(HOST_MSG_NO_ID, "Could not find any next driver"), ident ? ident : "");
    return false;
}

// The result can index the class's array directly: an unknown name falls back to 0, and each list
// here has a first entry. With verbose set, the names on offer are logged before the fallback.
int driver_select(const char *class_key, const char *what, const char *ident, bool verbose)
{
    int i = driver_find_index(class_key, ident);
    if (i >= 0)
        return i;
    if (verbose)
    {
        log_error("Couldn't find any %s named \"%s\"\n", what, ident ? ident : "");
        log_output("Available %ss are:\n", what);
        char buf[256];
        for (int d = 0; driver_find_handle(class_key, d, buf, sizeof(buf)); d++)
            log_output("\t%s\n", buf);
        log_warn("Going to default to first %s...\n", what);
    }
    return 0;
}

// Finds the first video driver not named like the failed one. With "null" as the only record, a
// failed "null" leaves no candidate and gives a null pointer, while another name gives "null".
const char *video_driver_fallback_name(const char *failed)
{
    char buf[256];
    for (int i = 0; driver_find_handle("video_driver", i, buf, sizeof(buf)); i++)
    {
        // The name is returned from the static record, because buf ends with this function.
        if (!failed || strcasecmp(buf, failed) != 0)
            return ((const video_driver *)driver_find_handle("video_driver", i, nullptr, 0))->ident;
    }
    return nullptr;
}

// The requested driver is used if it is known and isn't the one that failed; otherwise the first
// other driver is taken.
const char *video_driver_fallback_choose(const char *requested, const char *failed)
{
    if (requested && driver_find_index("video_driver", requested) >= 0 &&
        !(failed && strcasecmp(requested, failed) == 0))
        return requested;
    return video_driver_fallback_name(failed);
}

// Stores another driver's name in the configuration, saves it and ends the process with status 1,
// so a later start can read the new name. Without a candidate the settings stay as they are, but
// the process still ends.
void video_driver_fallback_and_exit(const char *ident)
{
    settings_t *settings = host_settings();
    const char *name = video_driver_fallback_choose(ident, settings->arrays.video_driver);
    if (name)
    {
        settings->modified = true;
        // name can't be the destination buffer itself: the choice above turns down a requested
        // name equal to the failed one, and that is this setting.
        std::snprintf(settings->arrays.video_driver, sizeof(settings->arrays.video_driver), "%.31s", name);
        command_dispatch(COMMAND_SAVE_CONFIG, nullptr);
    }
    std::exit(1);
}

// Presses from the command interface, counted as held for one frame.
static std::bitset<256> pressed_binds;

void input_driver_press_bind(unsigned bind_id)
{
    // Ids from 256 up don't fit the bitset and are dropped; input_driver_bind_pressed reads them
    // as not pressed.
    if (bind_id < 256)
        pressed_binds.set(bind_id);
}

bool input_driver_bind_pressed(unsigned bind_id)
{
    return bind_id < 256 && pressed_binds.test(bind_id);
}

// A press lasts until this runs, so it belongs once in each frame, after the binds have been read.
void input_driver_clear_pressed(void)
{
    pressed_binds.reset();
}

// Counts frames and not single samples, and leaves out those that arrive while run-ahead has audio
// suspended.
static uint64_t audio_frames_received;

uint64_t audio_driver_frames_received(void)
{
    return audio_frames_received;
}

// Counts the frame, remembers it for video_driver_redraw_cached_frame, passes it to the driver and
// ages the status message. With video inactive none of this happens.
void video_driver_frame(const void *data, unsigned width, unsigned height, size_t pitch)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->video_active)
        return;
    st->video_frame_count++;
    st->frame_time_count++;
    // Null data means a repeated frame, so the earlier pointer is kept. The cache holds the
    // pointer and no copy of the pixels.
    if (data)
        st->frame_cache_data = data;
    st->frame_cache_width = width;
    st->frame_cache_height = height;
    st->frame_cache_pitch = pitch;
    if (st->current_video && st->current_video->frame)
        st->current_video->frame(st->video_data, data, width, height, pitch);

    core_env_state *env = core_env_get();
    // The fps test guards the division below; without a valid rate the message doesn't age.
    if (env->status_set && st->av_info.timing.fps > 0.0)
    {
        // A frame lasts 1000 / fps milliseconds: at 50 fps each one takes off 20, so a duration of
        // 100 ends with the fifth frame.
        env->status_duration -= (float)(1000.0 / st->av_info.timing.fps);
        if (env->status_duration <= 0.0f)
        {
            env->status_set = false;
            env->status_msg[0] = '\0';
        }
    }
}

void video_driver_redraw_cached_frame(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The recording pointer is set aside during the callback, so the repeated frame isn't seen as
    // one to record, and is put back afterwards.
    void *rec = st->recording_data;
    st->recording_data = nullptr;
    // The hardware marker isn't the address of any pixels, so null is passed in its place, as for
    // a repeated frame.
    if (st->core.inited && st->core_cb.frame)
        st->core_cb.frame(st->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID ? nullptr : st->frame_cache_data,
                          st->frame_cache_width, st->frame_cache_height, st->frame_cache_pitch);
    st->recording_data = rec;
}

void audio_driver_sample(int16_t, int16_t)
{
    if (runahead_audio_suspended())
        return;
    audio_frames_received++;
}

// Takes at most 1024 frames a call and returns how many: of 1500 offered, 1024 are taken and the
// caller still has 476. While audio is suspended the frames are reported as taken but not counted,
// so the caller doesn't offer them again.
size_t audio_driver_sample_batch(const int16_t *, size_t frames)
{
    if (frames > 1024)
        frames = 1024;
    if (!runahead_audio_suspended())
        audio_frames_received += frames;
    return frames;
}

void input_driver_poll(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->current_input && st->current_input->poll)
        st->current_input->poll(st->input_data);
}

int16_t input_driver_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Blocked input and a missing driver both read as 0, the same as nothing pressed.
    if (st->block_core_input || !st->current_input || !st->current_input->input_state)
        return 0;
    return st->current_input->input_state(st->input_data, port, device, index, id);
}

void video_driver_destroy_hw_context(void)
{
    core_env_state *env = core_env_get();
    // The callback has to run before the memset, which erases it. The memset also drops
    // context_reset, so drivers_init has nothing to call until hw_render is filled again.
    if (env->hw_render.context_destroy)
        env->hw_render.context_destroy();
    std::memset(&env->hw_render, 0, sizeof(env->hw_render));
    frontend_state_get_ptr()->hw_render_context_type = 0;
}

uintptr_t video_driver_get_current_framebuffer(void)
{
    return 0;
}

vexa_proc_address_t video_driver_get_proc_address(const char *)
{
    return nullptr;
}

void video_driver_set_aspect_ratio(void) {}

bool video_driver_set_rotation(unsigned)
{
    // The null video driver has no rotation.
    return false;
}

// Having no video driver at all counts as the null driver too.
bool video_driver_is_null(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return !st->current_video || std::strcmp(st->current_video->ident, "null") == 0;
}

float video_driver_get_refresh_rate(void)
{
    return 0.0f;
}

// A missing driver, or one without an alive function, counts as alive, so the lack of video alone
// doesn't look like a closed display.
bool video_driver_alive(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return !st->current_video || !st->current_video->alive || st->current_video->alive(st->video_data);
}

bool video_driver_focus(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return !st->current_video || !st->current_video->focus || st->current_video->focus(st->video_data);
}

// Stops a driver only if it has an instance and reports that it is running. The result is dropped
// here, while audio_driver_command_stop makes the same tests and returns it.
void audio_driver_stop_if_alive(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->current_audio && st->audio_context_data && st->current_audio->alive &&
        st->current_audio->alive(st->audio_context_data) && st->current_audio->stop)
        st->current_audio->stop(st->audio_context_data);
}

bool audio_driver_start_for_thread_waits(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->current_audio || !st->current_audio->start || !st->audio_context_data)
        return false;
    return st->current_audio->start(st->audio_context_data, false);
}

bool audio_driver_command_start(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->current_audio || !st->current_audio->start || !st->audio_context_data)
        return false;
    // Passes on whether a shutdown was requested; audio_driver_start_for_thread_waits always
    // passes false here.
    return st->current_audio->start(st->audio_context_data, st->shutdown_requested);
}

bool audio_driver_command_stop(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->current_audio && st->current_audio->stop && st->audio_context_data && st->current_audio->alive &&
        st->current_audio->alive(st->audio_context_data))
        return st->current_audio->stop(st->audio_context_data);
    return false;
}

void audio_driver_write_silence(void) {}

// The result tells whether the driver could be asked, and caps may be null for that alone. The
// null driver returns true with *caps set to 0.
bool input_driver_get_capabilities(uint64_t *caps)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->current_input || !st->input_data || !st->current_input->get_capabilities)
        return false;
    if (caps)
        *caps = st->current_input->get_capabilities(st->input_data);
    return true;
}

bool input_driver_set_rumble(unsigned, enum vexa_rumble_effect, uint16_t)
{
    return false;
}

bool input_driver_set_sensor_state(unsigned, enum vexa_sensor_action, unsigned)
{
    return false;
}

float input_driver_get_sensor_input(unsigned, unsigned)
{
    return 0.0f;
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

void led_driver_set_led(int, int) {}

void midi_interface_fill(vexa_midi_interface *cb)
{
    cb->input_enabled = midi_driver_input_enabled;
    cb->output_enabled = midi_driver_output_enabled;
    cb->read = midi_driver_read;
    cb->write = midi_driver_write;
    cb->flush = midi_driver_flush;
}

// Carries input_nonblock over to the active video and audio drivers; each is skipped if it has no
// instance or no function for it.
void driver_set_nonblock_state(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    bool enable = st->input_nonblock;
    // Video blocks in one case only: input_nonblock is off and vsync is on.
    if (st->video_active && st->video_data && st->current_video && st->current_video->set_nonblock_state)
        st->current_video->set_nonblock_state(st->video_data, enable || !settings->bools.video_vsync,
                                              settings->bools.video_adaptive_vsync,
                                              settings->uints.video_swap_interval);
    // With audio_sync off the audio driver never blocks, whatever input_nonblock says.
    if (st->audio_active && st->audio_context_data && st->current_audio && st->current_audio->set_nonblock_state)
        st->current_audio->set_nonblock_state(st->audio_context_data, settings->bools.audio_sync ? enable : true);
    // Set even when no audio driver is running, so the size matches the current mode in any case.
    st->audio_chunk_size = enable ? st->audio_chunk_nonblock_size : st->audio_chunk_block_size;
}

// Brings up the classes named in flags. The input driver is selected and started in the video
// branch, right after the video driver.
void drivers_init(frontend_state_t *st, settings_t *settings, unsigned flags, bool verbose)
{
    st->widgets_persisting = true;
    st->menu_data_own = true;
    if (flags & DRIVER_FLAG_MIDI)
        midi_driver_init(settings);
    aux_drivers_init(settings, flags);
    if (flags & DRIVER_FLAG_VIDEO)
    {
        st->frame_time_count = 0;
        // Forgets the old frame, so a redraw before the first new frame passes null and not a
        // stale pointer.
        st->frame_cache_data = nullptr;
        int vi = driver_select("video_driver", "video driver", settings->arrays.video_driver, verbose);
        st->current_video = video_drivers[vi];
        st->video_data = st->current_video->init();
        int ii = driver_select("input_driver", "input driver", settings->arrays.input_driver, verbose);
        st->current_input = input_drivers[ii];
        st->input_data = st->current_input->init();
        core_env_state *env = core_env_get();
        // The core can create its graphics objects only once a video driver is up, so its callback
        // runs after the init above.
        if (env->hw_render.context_reset)
            env->hw_render.context_reset();
        st->frame_time_last = 0;
    }
    if (flags & DRIVER_FLAG_AUDIO)
    {
        int ai = driver_select("audio_driver", "audio driver", settings->arrays.audio_driver, verbose);
        st->current_audio = audio_drivers[ai];
        st->audio_context_data = st->current_audio->init();
    }
    // This comes last because driver_set_nonblock_state skips drivers that have no instance yet.
    if ((flags & (DRIVER_FLAG_AUDIO | DRIVER_FLAG_VIDEO)) && st->input_nonblock)
        driver_set_nonblock_state();
}

void drivers_uninit(unsigned flags)
{
    frontend_state_t *st = frontend_state_get_ptr();
    st->widgets_active = false;
    if (flags & DRIVER_FLAG_MIDI)
        midi_driver_free();
    aux_drivers_uninit(flags);
    if (flags & (DRIVER_FLAG_VIDEO | DRIVER_FLAG_INPUT))
    {
        if (st->current_video && st->video_data && st->current_video->free)
            st->current_video->free(st->video_data);
        if (st->current_input && st->input_data && st->current_input->free)
            st->current_input->free(st->input_data);
        st->video_data = nullptr;
        st->frame_cache_data = nullptr;
    }
    if ((flags & DRIVER_FLAG_AUDIO) && st->current_audio && st->audio_context_data)
    {
        if (st->current_audio->free)
            st->current_audio->free(st->audio_context_data);
    }
    if (flags & DRIVER_FLAG_VIDEO)
        st->video_data = nullptr;
    if (flags & DRIVER_FLAG_INPUT)
        st->input_data = nullptr;
    // The other audio functions test this pointer before they call the driver, so null keeps them
    // off the freed instance; current_audio itself stays set.
    if (flags & DRIVER_FLAG_AUDIO)
        st->audio_context_data = nullptr;
}
