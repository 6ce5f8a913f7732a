// The dummy core: keeps the run loop going with a plain frame when no core or content is loaded.
#include "3_core/builtin_cores.h"

#include <cstdlib>
#include <cstring>

// Supplies a minimal builtin core and the switch that binds builtin cores by type.
// builtin_core_bind fills the entry-point table with the functions here, or passes the table on to
// the image viewer. The frontend then hands in its callbacks, dummy_init builds one plain frame,
// and dummy_run sends that same frame on each call. The callbacks, the frame and its size are file
// statics, so there is one dummy core at a time, and dummy_init has to run before the frame or its
// size is used.
static vexa_environment_t dummy_environ;
static vexa_video_refresh_t dummy_video;
static vexa_input_poll_t dummy_poll;
// Owned here: allocated by dummy_init, released by dummy_deinit, and merely lent to the video
// callback.
static uint16_t *dummy_frame;
static unsigned dummy_width = 320;
static unsigned dummy_height = 240;
// Null until registered. dummy_init reads it, so a query registered later takes effect at the next
// init.
static unsigned (*g_frame_width_query)(void);

void builtin_core_set_frame_width_query(unsigned (*query)(void))
{
    g_frame_width_query = query;
}

static void dummy_init(void)
{
    dummy_width = 320;
    dummy_height = 240;
    // A width of 0 from the query, or no query at all, keeps 320; the height stays 240 either way.
    if (unsigned wanted = g_frame_width_query ? g_frame_width_query() : 0)
        dummy_width = wanted;
    // A repeated init may bring another width, so the old frame is released before a new one is
    // allocated. At 320 x 240 with two bytes per pixel that is 153600 bytes.
    std::free(dummy_frame);
    dummy_frame = (uint16_t *)std::malloc(sizeof(uint16_t) * dummy_width * dummy_height);
    if (dummy_frame)
        for (unsigned i = 0; i < dummy_width * dummy_height; i++)
            dummy_frame[i] = 0x0080;
}

static void dummy_deinit(void)
{
    std::free(dummy_frame);
    dummy_frame = nullptr;
}

static unsigned dummy_api_version(void)
{
    return 1;
}

static void dummy_get_system_info(vexa_system_info *info)
{
    std::memset(info, 0, sizeof(*info));
    info->library_name = "";
    info->library_version = "";
    info->valid_extensions = "";
}

static void dummy_get_system_av_info(vexa_system_av_info *info)
{
    float rate = 0.0f;
    // Falls back to 60 when there is no callback, when it does not answer, or when it answers zero
    // or less, so fps is not left at 0.
    if (!dummy_environ || !dummy_environ(VEXA_ENVIRONMENT_GET_TARGET_REFRESH_RATE, &rate) ||
        rate <= 0.0f)
        rate = 60.0f;
    std::memset(info, 0, sizeof(*info));
    info->timing.fps = rate;
    info->timing.sample_rate = 48000.0;
    info->geometry.base_width = info->geometry.max_width = dummy_width;
    info->geometry.base_height = info->geometry.max_height = dummy_height;
    info->geometry.aspect_ratio = (float)dummy_width / (float)dummy_height;
}

static void dummy_set_environment(vexa_environment_t cb)
{
    // The callback is kept for the later refresh rate question and also called at once, so it must
    // not be null.
    dummy_environ = cb;
    unsigned fmt = VEXA_PIXEL_FORMAT_RGB565;
    cb(VEXA_ENVIRONMENT_SET_PIXEL_FORMAT, &fmt);
}

static void dummy_set_video_refresh(vexa_video_refresh_t cb)
{
    dummy_video = cb;
}

static void dummy_set_audio_sample(vexa_audio_sample_t) {}
static void dummy_set_audio_sample_batch(vexa_audio_sample_batch_t) {}

static void dummy_set_input_poll(vexa_input_poll_t cb)
{
    dummy_poll = cb;
}

static void dummy_set_input_state(vexa_input_state_t) {}
static void dummy_set_controller_port_device(unsigned, unsigned) {}
static void dummy_nothing(void) {}

static void dummy_run(void)
{
    if (dummy_poll)
        dummy_poll();
    // The last argument is the row length in bytes: 320 pixels of RGB565 make 640.
    if (dummy_video)
        dummy_video(dummy_frame, dummy_width, dummy_height, (size_t)dummy_width * 2);
}

static size_t dummy_serialize_size(void)
{
    return 0;
}

static bool dummy_serialize(void *, size_t)
{
    return false;
}

static bool dummy_unserialize(const void *, size_t)
{
    return false;
}

static void dummy_cheat_set(unsigned, bool, const char *) {}

static bool dummy_load_game(const vexa_game_info *)
{
    return false;
}

static bool dummy_load_game_special(unsigned, const vexa_game_info *, size_t)
{
    return false;
}

static unsigned dummy_get_region(void)
{
    return 0;
}

static void *dummy_get_memory_data(unsigned)
{
    return nullptr;
}

static size_t dummy_get_memory_size(unsigned)
{
    return 0;
}

// A type that is not builtin returns false with the table untouched.
bool builtin_core_bind(enum core_type type, core_entry_points *core)
{
    if (type == CORE_TYPE_IMAGE_VIEWER)
        return builtin_image_viewer_bind(core);
    if (type != CORE_TYPE_DUMMY)
        return false;
    // Each entry is assigned by hand, so an entry point added to the table needs a line here too,
    // or it keeps whatever the caller had in it.
    core->vexa_init = dummy_init;
    core->vexa_deinit = dummy_deinit;
    core->vexa_api_version = dummy_api_version;
    core->vexa_get_system_info = dummy_get_system_info;
    core->vexa_get_system_av_info = dummy_get_system_av_info;
    core->vexa_set_environment = dummy_set_environment;
    core->vexa_set_video_refresh = dummy_set_video_refresh;
    core->vexa_set_audio_sample = dummy_set_audio_sample;
    core->vexa_set_audio_sample_batch = dummy_set_audio_sample_batch;
    core->vexa_set_input_poll = dummy_set_input_poll;
    core->vexa_set_input_state = dummy_set_input_state;
    core->vexa_set_controller_port_device = dummy_set_controller_port_device;
    core->vexa_reset = dummy_nothing;
    core->vexa_run = dummy_run;
    core->vexa_serialize_size = dummy_serialize_size;
    core->vexa_serialize = dummy_serialize;
    core->vexa_unserialize = dummy_unserialize;
    core->vexa_cheat_reset = dummy_nothing;
    core->vexa_cheat_set = dummy_cheat_set;
    core->vexa_load_game = dummy_load_game;
    core->vexa_load_game_special = dummy_load_game_special;
    core->vexa_unload_game = dummy_nothing;
    core->vexa_get_region = dummy_get_region;
    core->vexa_get_memory_data = dummy_get_memory_data;
    core->vexa_get_memory_size = dummy_get_memory_size;
    return true;
}
