// Recording and streaming: output choice, the parameter record, and frame hand-over.
#include "5_host/drivers/recording.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"

#include <file/file_path.h>
#include <log/log.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Its function pointers are null. recording_init_with skips a driver without init, so this entry
// can stand in the list but never starts a recording.
const record_driver_t record_null = {nullptr, nullptr, nullptr, nullptr, nullptr, "null"};

// Non-null from a successful start until recording_deinit, together with recording_data in the
// shared state. The push functions do nothing unless both are set.
const record_driver_t *running_driver;
std::string &last_output_redacted(void)
{
    static std::string value;
    return value;
}

// Screen recording ("video_gpu_record"): the video driver's viewport read back each frame.
uint8_t *gpu_buffer;
// The viewport size at the start of the recording. The buffer is allocated for exactly this size,
// so a later frame of another size must not be read into it.
unsigned gpu_width;
unsigned gpu_height;

// Rounds up to a power of two: 1080 and 1920 both give 2048, and 0 gives 1. The upper limit stops
// the loop at the top bit, where another shift would make p zero and the loop endless.
unsigned next_pow2(unsigned v)
{
    unsigned p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

void gpu_buffer_free(void)
{
    std::free(gpu_buffer);
    gpu_buffer = nullptr;
    gpu_width = gpu_height = 0;
}

// The output text with every configured stream key hidden, so that logs never carry one.
std::string redact(const settings_t *s, const std::string &text)
{
    std::string out = text;
    const char *keys[] = {s->arrays.twitch_stream_key, s->arrays.youtube_stream_key,
                          s->arrays.facebook_stream_key};
    for (const char *key : keys)
    {
        // An empty key must be skipped: find would match it at position 0 each time and the
        // replacement loop would never end.
        if (!key || !*key)
            continue;
        size_t pos;
        while ((pos = out.find(key)) != std::string::npos)
            out.replace(pos, std::strlen(key), "********");
    }
    return out;
}

const char *record_extension(unsigned quality)
{
    if (quality <= 4)
        return "mkv";
    if (quality <= 6)
        return "webm";
    if (quality == 7)
        return "gif";
    return "png";
}

// A recording asked for that cannot start is said on screen as well as in the log: the toggle
// would otherwise do nothing visible.
void record_refused(const char *why)
{
    char text[256];
    std::snprintf(text, sizeof(text), "Recording not started: %s", why);
    osd_msg_push(text, 1, 180, true, nullptr, 0, 0);
}

} // namespace

static recording_state_t recording_st;

recording_state_t *recording_state_get_ptr(void)
{
    return &recording_st;
}

// Tried in order up to the null entry that ends the list; the first driver whose init returns a
// handle is used.
const record_driver_t *record_drivers[] = {&record_null, nullptr};

const char *recording_last_output_redacted(void)
{
    return last_output_redacted().c_str();
}

bool recording_init(settings_t *settings)
{
    return recording_init_with(settings, record_drivers);
}

// Picks the destination, fills the parameters and offers them to the drivers in turn. False means
// nothing was started: silently when recording is not enabled, otherwise with a message in the log
// on most paths, and for two of them on screen too.
bool recording_init_with(settings_t *settings, const record_driver_t *const *drivers)
{
    recording_state_t *rec = recording_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->recording_enabled)
        return false;
    if (st->core_type == CORE_TYPE_DUMMY)
    {
        log_warn("[recording] %s\n", "Using vantric dummy core. Skipping recording.");
        return false;
    }
    // A core that renders in hardware is accepted only with GPU recording on, where the picture
    // can be read back from the viewport instead of taken from the core.
    if (!settings->bools.video_gpu_record && core_env_get()->hw_render.context_type != 0)
    {
        log_warn("[recording] %s.\n",
                 "Vantric core is hardware rendered. Must use post-shaded recording as well.");
        record_refused("this core draws with the GPU; turn on \"Use GPU Recording\".");
        return false;
    }
    const vexa_system_av_info *av = &st->av_info;
    log_info("[recording] %s: FPS: %.4f, Sample rate: %.4f\n", "Custom timing given",
             (float)av->timing.fps, (float)av->timing.sample_rate);

    // An explicit record_path wins, even while streaming. Next comes the configured stream URL, or
    // a local UDP address on the configured port when that is empty. A plain recording gets a
    // dated file name built from the content's name, or from the core's library name when there is
    // none.
    std::string output;
    if (*st->globals.record_path)
        output = st->globals.record_path;
    else if (rec->streaming_enabled)
    {
        if (*settings->paths.video_stream_url)
            output = settings->paths.video_stream_url;
        else
            output = "udp://127.0.0.1:" + std::to_string(settings->uints.video_stream_port);
    }
    else
    {
        const char *base = host_path_basename(st->path_basename);
        if (!base || !*base)
            base = core_system_get()->info.library_name ? core_system_get()->info.library_name : "";
        char file[4096];
        fill_str_dated_filename(file, base, record_extension(settings->uints.video_record_quality),
                                sizeof(file));
        const char *dir = config_frontend_get()->recording_output_directory;
        // Without a configured directory the bare file name is used, which is relative to the
        // working directory.
        output = *dir ? std::string(dir) + "/" + file : std::string(file);
    }

    record_params params = {};
    params.fps = av->timing.fps;
    params.samplerate = av->timing.sample_rate;
    // Points into the local string output, which must stay unchanged until the drivers have been
    // tried and is gone when this function returns.
    params.filename = output.c_str();
    // An explicit config file takes the place of the quality preset, which then stays 0 from the
    // initialisation above.
    if (*st->globals.record_config)
        params.config = st->globals.record_config;
    else
    {
        params.config = rec->streaming_enabled ? settings->paths.video_stream_config
                                               : settings->paths.video_record_config;
        params.preset = rec->streaming_enabled ? settings->uints.video_stream_quality
                                               : settings->uints.video_record_quality;
    }
    params.audio_resampler = settings->arrays.audio_resampler;
    params.out_width = av->geometry.base_width;
    params.out_height = av->geometry.base_height;
    params.fb_width = av->geometry.max_width;
    params.fb_height = av->geometry.max_height;
    params.channels = 2;
    params.video_record_scale_factor = settings->uints.video_record_scale_factor;
    params.video_stream_scale_factor = settings->uints.video_stream_scale_factor;
    params.video_record_threads = settings->uints.video_record_threads;
    params.streaming_mode = settings->uints.streaming_mode;
    // Follows the core's pixel format for raw frames. The viewport branch below replaces it with
    // 1, for the three bytes per pixel of the read-back.
    params.pix_fmt = core_env_get()->pixel_format == VEXA_PIXEL_FORMAT_XRGB8888 ? 2 : 0;
    params.video_gpu_record = settings->bools.video_gpu_record;
    // Depends on the output size, so it is called again after each change of out_width and
    // out_height. A forced ratio takes precedence; otherwise 640x480 gives about 1.33, and a zero
    // height gives 0 instead of a division by zero.
    auto recompute_aspect = [&]()
    {
        if (settings->bools.video_force_aspect && settings->floats.video_aspect_ratio > 0.0f)
            params.aspect_ratio = settings->floats.video_aspect_ratio;
        else
            params.aspect_ratio =
                params.out_height ? (float)params.out_width / (float)params.out_height : 0.0f;
    };
    recompute_aspect();
    // recording_push_video takes a non-null gpu_buffer as the sign to read the viewport, so one
    // left from an earlier start must go before the mode is chosen.
    gpu_buffer_free();
    if (settings->bools.video_gpu_record && video_driver_can_read_viewport())
    {
        video_viewport_t vp = {};
        if (!video_driver_get_viewport_info(&vp) || !vp.width || !vp.height)
        {
            log_error("[recording] Failed to get viewport information from video driver. Cannot "
                      "start recording "
                      "...\n");
            return false;
        }
        params.out_width = vp.width;
        params.out_height = vp.height;
        // The output keeps the exact viewport size while the frame buffer size is rounded up:
        // 1920x1080 gives 2048x2048.
        params.fb_width = next_pow2(vp.width);
        params.fb_height = next_pow2(vp.height);
        recompute_aspect();
        params.pix_fmt = 1;
        log_info("[recording] %s %u x %u\n", "Detected viewport of", vp.width, vp.height);
        // The cast comes first so that the product is computed in size_t. A 1920x1080 viewport
        // takes 6220800 bytes.
        gpu_buffer = (uint8_t *)std::malloc((size_t)vp.width * vp.height * 3);
        if (!gpu_buffer)
            return false;
        gpu_width = vp.width;
        gpu_height = vp.height;
    }
    else if (rec->record_width || rec->record_height)
    {
        params.out_width = rec->record_width;
        params.out_height = rec->record_height;
        recompute_aspect();
    }

    // Stream URLs carry the service's secret key: the log shows them with the key hidden.
    last_output_redacted() = redact(settings, output);
    log_info("[recording] %s %s @ %ux%u. (FB size: %ux%u pix_fmt: %u)\n", "Recording to",
             last_output_redacted().c_str(), params.out_width, params.out_height, params.fb_width,
             params.fb_height, (unsigned)params.pix_fmt);

    for (int i = 0; drivers[i]; i++)
    {
        if (!drivers[i]->init)
            continue;
        void *data = drivers[i]->init(&params);
        if (data)
        {
            running_driver = drivers[i];
            rec->recording_data = data;
            return true;
        }
    }
    log_error("[recording] %s\n", "Failed to start recording.");
    record_refused("no recording driver can write a recording.");
    // No driver took the job, so the buffer that the viewport branch may have allocated is
    // released here; recording_deinit would return early without a running driver.
    gpu_buffer_free();
    return false;
}

bool recording_deinit(void)
{
    recording_state_t *rec = recording_state_get_ptr();
    if (!running_driver || !rec->recording_data)
        return false;
    // finalize comes before free because it still needs the handle. Both are optional in a driver
    // record.
    if (running_driver->finalize)
        running_driver->finalize(rec->recording_data);
    if (running_driver->free)
        running_driver->free(rec->recording_data);
    // Clearing both makes later pushes return at once, and a second call here returns false.
    running_driver = nullptr;
    rec->recording_data = nullptr;
    gpu_buffer_free();
    return true;
}

void recording_push_video(frontend_state_t *st, const void *data, unsigned width, unsigned height,
                          size_t pitch, bool idle)
{
    recording_state_t *rec = recording_state_get_ptr();
    if (!running_driver || !rec->recording_data || !running_driver->push_video)
        return;
    // With a buffer, the picture passed in is ignored and the viewport is read instead, so the
    // recording shows what is on screen.
    if (gpu_buffer)
    {
        video_viewport_t vp = {};
        if (video_driver_get_viewport_info(&vp) && vp.width && vp.height)
        {
            if (vp.width != gpu_width || vp.height != gpu_height)
            {
                log_warn("[recording] %s\n", "Recording terminated due to resize.");
                osd_msg_push("Recording terminated due to resize.", 1, 180, true, nullptr, 0, 0);
                // The driver was started with a fixed size, so a resize ends the recording. Both
                // flags are cleared because recording_deinit leaves them alone, and a set
                // recording_enabled would let recording_init start again.
                st->recording_enabled = false;
                rec->streaming_enabled = false;
                recording_deinit();
                // recording_deinit has freed gpu_buffer, so nothing below may run for this frame.
                return;
            }
            // A failed read-back drops this one frame and the recording goes on.
            if (!video_driver_read_viewport(gpu_buffer, idle))
                return;
            // The read-back holds the picture bottom row first.
            record_video_data video = {gpu_buffer + (size_t)gpu_width * (gpu_height - 1) * 3,
                                       gpu_width, gpu_height, -3 * (int)gpu_width, false};
            // The record starts at the last row in memory and steps backwards, which turns the
            // picture upright without a copy. At 1920x1080 the start is byte 6215040 and the pitch
            // is -5760.
            running_driver->push_video(rec->recording_data, &video);
            return;
        }
        log_warn("[recording] %s \n", "Viewport size calculation failed! Will continue using raw "
                                      "data. This will probably not work right...");
        // Without the buffer this frame and the later ones take the raw path below, for the rest
        // of the recording.
        gpu_buffer_free();
    }
    // A null picture is still passed on, marked by the last field, so the driver is told of a
    // frame that brought no new pixels.
    record_video_data video = {data, width, height, (int)pitch, data == nullptr};
    running_driver->push_video(rec->recording_data, &video);
}

void recording_push_audio(frontend_state_t *st, const int16_t *samples, size_t frames)
{
    recording_state_t *rec = recording_state_get_ptr();
    if (!running_driver || !rec->recording_data || !running_driver->push_audio || !samples ||
        frames == 0)
        return;
    // The samples are passed by pointer without a copy, and their count is in frames.
    record_audio_data audio = {samples, frames};
    running_driver->push_audio(rec->recording_data, &audio);
}

// The audio and video layers hand every frame they play or show to the running recording.
void recording_install(void)
{
    // The hooks can be set before a recording exists, since both functions return early while no
    // driver is running.
    audio_driver_set_record_hook(recording_push_audio);
    video_driver_set_record_hook(recording_push_video);
}

void streaming_url_update(settings_t *settings)
{
    // The prefixes and the keys below share one order, and streaming_mode 0 to 2 is the index into
    // both, so the two lists must change together.
    static const char *const prefixes[] = {"rtmp://live.twitch.tv/app/",
                                           "rtmp://a.rtmp.youtube.com/live2/",
                                           "rtmps://live-api-s.facebook.com:443/rtmp/"};
    const char *keys[] = {settings->arrays.twitch_stream_key, settings->arrays.youtube_stream_key,
                          settings->arrays.facebook_stream_key};
    unsigned mode = settings->uints.streaming_mode;
    char *url = settings->paths.video_stream_url;
    size_t size = sizeof(settings->paths.video_stream_url) < 8192
                      ? sizeof(settings->paths.video_stream_url)
                      : 8192;
    if (mode <= 2)
    {
        // With an empty key the stored URL is left as it was. Modes above 3 leave it alone as
        // well, which keeps a URL the user entered.
        if (*keys[mode])
            std::snprintf(url, size, "%s%s", prefixes[mode], keys[mode]);
    }
    else if (mode == 3)
    {
        std::snprintf(url, size, "udp://%s:%u", "127.0.0.1", settings->uints.video_stream_port);
    }
}
