// Screenshots: choosing the picture (GPU read-back, the cached frame, a raw frame), naming the
// file and writing it as PNG, at once or through a background task.
#include "5_host/content/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>
#include <formats/vpng.h>
#include <gfx/scaler/scaler.h>
#include <log/log.h>
#include <queues/task_queue.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/content_playlists.h"
#include "5_host/drivers/drivers.h"
#include "5_host/state/task_save.h"

namespace
{

// Largest width x height whose 3-byte pixels stay countable in 32 bits.
const uint64_t SCREENSHOT_MAX_PIXELS = 0x55555556ull;
// The scaler handles frames below this size on each side.
const unsigned SCREENSHOT_MAX_SIDE = 32768;

// Carries one shot from the chosen picture to the finished PNG. screenshot_take picks a source,
// screenshot_dump fills this state and names the file, and screenshot_dump_direct converts and
// writes it, either at once or inside a task. The state owns userbuf and out_buffer, whereas frame
// is borrowed and may point into userbuf. The pitch is signed: frame is the picture's bottom row,
// and adding the pitch moves up one row. In a task the handler writes the file, then the
// completion callback records it and frees the state.
struct screenshot_task_state
{
    scaler_ctx scaler;
    uint8_t *out_buffer;
    const uint8_t *frame;
    void *userbuf;
    int pitch;
    unsigned width;
    unsigned height;
    unsigned pixel_format;
    char filename[QV_PATH_MAX];
    char shotname[256];
    bool bgr24;
    bool silent;
    bool is_idle;
    bool is_paused;
    bool history_list_enable;
    bool widgets_ready;
    bool written;
};

bool str_empty(const char *s)
{
    return !s || !*s;
}

// A name from outside (a core's library name) used as a file name: separators are replaced.
void make_file_name_safe(char *name)
{
    for (char *p = name; *p; p++)
        if (*p == '/' || *p == '\\')
            *p = '_';
    // With the separators gone, these two names would still mean a folder: "." becomes "_" and
    // ".." becomes "_.".
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        name[0] = '_';
}

enum scaler_pixel_format scaler_format_for(const screenshot_task_state *state)
{
    // A viewport read-back is already 24-bit, so the core's pixel format does not apply to it.
    if (state->bgr24)
        return SCALER_PIXEL_BGR24;
    switch (state->pixel_format)
    {
        case VEXA_PIXEL_FORMAT_XRGB8888:
            return SCALER_PIXEL_ARGB8888;
        case VEXA_PIXEL_FORMAT_0RGB1555:
            return SCALER_PIXEL_0RGB1555;
        default:
            return SCALER_PIXEL_RGB565;
    }
}

size_t bytes_per_pixel(unsigned pixel_format)
{
    // Must agree with scaler_format_for: 4 bytes for XRGB8888, and 2 for the formats treated as
    // 0RGB1555 or RGB565. The pitch checks and the row copy rely on it.
    return pixel_format == VEXA_PIXEL_FORMAT_XRGB8888 ? 4 : 2;
}

void state_free(screenshot_task_state *state)
{
    if (!state)
        return;
    // Frees the state with everything it owns. Buffers released earlier must have been set to
    // null, as the handler and screenshot_dump_direct do, or they would be freed twice.
    scaler_ctx_release(&state->scaler);
    std::free(state->out_buffer);
    std::free(state->userbuf);
    std::free(state);
}

bool screenshot_dump_direct(screenshot_task_state *state)
{
    scaler_ctx *scaler = &state->scaler;
    scaler->in_format = scaler_format_for(state);
    // Starts at the picture's top row and walks with the opposite pitch, so the output is
    // top-down. For a cached frame of 240 rows and 1024 bytes per row, frame is data + 239 * 1024
    // and the pitch is -1024; start is then data again and the step is +1024.
    const uint8_t *start = state->frame + (ptrdiff_t)state->pitch * (ptrdiff_t)(state->height - 1);
    video_frame_convert_to_bgr24(scaler, state->out_buffer, start, (int)state->width,
                                 (int)state->height, -state->pitch);
    // Has to be read before the scaler is released. If no direct conversion was set up, the output
    // buffer does not hold the picture and no file is written.
    bool converted = scaler->unscaled && scaler->direct_converter;
    scaler_ctx_release(scaler);
    bool ok = converted && vpng_save_image_bgr24(state->filename, state->out_buffer, state->width,
                                                 state->height, (int)(state->width * 3));
    std::free(state->out_buffer);
    // Cleared because state_free frees this pointer as well.
    state->out_buffer = nullptr;
    if (!ok)
        log_error("[Screenshot]: Failed to write \"%s\".\n", state->filename);
    return ok;
}

void push_image_history(const screenshot_task_state *state)
{
    playlist_t *history = playlist_get_image_history();
    if (!history)
        return;
    playlist_entry entry;
    std::memset(&entry, 0, sizeof(entry));
    char path[QV_PATH_MAX];
    // The same core texts that content_history_push records for an image, kept in writable arrays
    // because the entry's fields are non-const.
    char core_path[] = "builtin";
    char core_name[] = "imageviewer";
    strlcpy_vexa__(path, state->filename, sizeof(path));
    entry.path = path;
    entry.core_path = core_path;
    entry.core_name = core_name;
    if (playlist_push(history, &entry))
        playlist_write_file(history);
}

void task_screenshot_handler(queued_task *task)
{
    screenshot_task_state *state = (screenshot_task_state *)task->state;
    // The handler does its work in two passes. The first writes the file and sets the progress to
    // 100; the next one, or the first after a cancel, marks the task finished and drops the source
    // pixels.
    if (!task_get_cancelled(task) && task_get_progress(task) != 100)
    {
        // The image history belongs to the main thread: the completion callback records the file.
        state->written = screenshot_dump_direct(state);
        task_set_progress(task, 100);
        if (!state->written)
        {
            osd_msg_push(msg_text_get(MSG_ID_FAILED_TO_TAKE_SCREENSHOT), 1,
                         state->is_paused ? 1 : 180, true, nullptr, 0, 0);
        }
        task_free_title(task);
        return;
    }
    task_set_finished(task, true);
    task_free_title(task);
    std::free(state->userbuf);
    state->userbuf = nullptr;
}

void task_screenshot_cb(queued_task *task, void *, void *, const char *)
{
    screenshot_task_state *state = (screenshot_task_state *)task->state;
    if (!state)
        return;
    // A savestate thumbnail is silent, so it reaches neither the image history nor the widgets.
    // The history switch is the value stored when the shot was taken.
    if (state->written && !state->silent && state->history_list_enable)
        push_image_history(state);
    screenshot_widget_taken_t widget_taken = screenshot_widget_taken_get();
    if (state->written && !state->silent && state->widgets_ready && widget_taken)
        widget_taken(state->shotname, state->filename);
    state_free(state);
    // The cleanup function also frees task->state. Null makes that second call do nothing.
    task->state = nullptr;
}

void task_screenshot_cleanup(queued_task *task)
{
    state_free((screenshot_task_state *)task->state);
    task->state = nullptr;
}

// Fills state->filename (and shotname); false when the folder cannot be made.
bool screenshot_name(screenshot_task_state *state, const char *screenshot_dir,
                     const char *name_base, bool savestate, bool full_path)
{
    // A full path is taken as it stands: no extension is added and no folder is created.
    if (full_path)
    {
        strlcpy_vexa__(state->filename, name_base, sizeof(state->filename));
        strlcpy_vexa__(state->shotname, path_basename(state->filename), sizeof(state->shotname));
        return true;
    }
    // The thumbnail goes next to the state file and screenshot_dir is not used: "/s/game.state"
    // gives "/s/game.state.png".
    if (savestate)
    {
        strlcpy_vexa__(state->filename, name_base, sizeof(state->filename));
        strlcat_vexa__(state->filename, ".png", sizeof(state->filename));
        strlcpy_vexa__(state->shotname, path_basename(state->filename), sizeof(state->shotname));
        return true;
    }

    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    char dir[QV_PATH_MAX];
    strlcpy_vexa__(dir, screenshot_dir ? screenshot_dir : "", sizeof(dir));
    // With "/shots" as the folder and "/roms/snes/game" as the content, the shot goes to
    // "/shots/snes".
    if (dir[0] && settings->bools.sort_screenshots_by_content_enable && st->path_basename[0])
    {
        char parent[QV_PATH_MAX];
        // A folder named "." or ".." would leave the screenshot folder: such content is not sorted.
        if (fill_pathname_parent_dir_name(parent, st->path_basename, sizeof(parent)) &&
            std::strcmp(parent, ".") != 0 && std::strcmp(parent, "..") != 0)
            fill_pathname_join(dir, dir, parent, sizeof(dir));
    }

    if (settings->bools.auto_screenshot_filename)
    {
        char base[QV_PATH_MAX];
        // With content loaded, the dated name starts with the base name of name_base; otherwise
        // with the core's library name, or "Quorvane" if it has none.
        if (st->path_content[0])
            strlcpy_vexa__(base, path_basename(name_base), sizeof(base));
        else
        {
            const char *lib = core_system_get()->info.library_name;
            strlcpy_vexa__(base, str_empty(lib) ? "Quorvane" : lib, sizeof(base));
            make_file_name_safe(base);
        }
        fill_str_dated_filename(state->shotname, base, "png", sizeof(state->shotname));
    }
    else
    {
        strlcpy_vexa__(state->shotname, path_basename(name_base), 256);
        strlcat_vexa__(state->shotname, ".png", sizeof(state->shotname));
    }

    // Runs after the sorting above and replaces its result: the file then goes to the folder part
    // of name_base.
    if (!dir[0] || settings->bools.screenshots_in_content_dir)
    {
        strlcpy_vexa__(dir, name_base, sizeof(dir));
        path_basedir(dir);
    }
    state->filename[0] = '\0';
    // If name_base has no folder part either, the bare file name is used.
    if (dir[0])
        fill_pathname_join(state->filename, dir, state->shotname, sizeof(state->filename));
    else
        strlcpy_vexa__(state->filename, state->shotname, sizeof(state->filename));

    // Dated names tell seconds apart only: a second shot within the same second gets a number
    // instead of replacing the first.
    if (settings->bools.auto_screenshot_filename && path_is_valid(state->filename))
    {
        // The number goes before the extension, so the extension is cut off first: "shot.png" is
        // followed by "shot-2.png", then "shot-3.png". Names that are not dated skip this step and
        // keep their name even if the file exists.
        char stem[sizeof(state->shotname)];
        strlcpy_vexa__(stem, state->shotname, sizeof(stem));
        char *ext = std::strrchr(stem, '.');
        if (ext)
            *ext = '\0';
        for (unsigned n = 2; n < 1000 && path_is_valid(state->filename); n++)
        {
            char numbered[sizeof(state->shotname)];
            int len = std::snprintf(numbered, sizeof(numbered), "%s-%u.png", stem, n);
            if (len < 0 || (size_t)len >= sizeof(numbered))
                break;
            strlcpy_vexa__(state->shotname, numbered, sizeof(state->shotname));
            if (dir[0])
                fill_pathname_join(state->filename, dir, state->shotname, sizeof(state->filename));
            else
                strlcpy_vexa__(state->filename, state->shotname, sizeof(state->filename));
        }
    }

    // The folder is made last because the steps above may still change it.
    if (dir[0] && !path_is_directory(dir) && !path_mkdir(dir))
    {
        log_error("[Screenshot]: Cannot create the folder \"%s\".\n", dir);
        return false;
    }
    return true;
}

// Takes ownership of userbuf in every case.
bool screenshot_dump(const char *screenshot_dir, const char *name_base, const void *frame,
                     unsigned width, unsigned height, int pitch, bool bgr24, void *userbuf,
                     bool savestate, bool is_idle, bool is_paused, bool full_path, bool use_thread,
                     unsigned pixel_format)
{
    // Both sides and the product are checked before anything is allocated, so width * 3 fits an
    // int and the buffer sizes below stay in range. A refused frame still releases userbuf,
    // because the caller has already given it up.
    if (!frame || !width || !height || width >= SCREENSHOT_MAX_SIDE ||
        height >= SCREENSHOT_MAX_SIDE || (uint64_t)width * height >= SCREENSHOT_MAX_PIXELS)
    {
        std::free(userbuf);
        return false;
    }
    screenshot_task_state *state = (screenshot_task_state *)std::calloc(1, sizeof(*state));
    if (!state)
    {
        std::free(userbuf);
        return false;
    }
    state->frame = (const uint8_t *)frame;
    state->userbuf = userbuf;
    state->pitch = pitch;
    state->width = width;
    state->height = height;
    state->pixel_format = pixel_format;
    state->bgr24 = bgr24;
    state->silent = savestate;
    state->is_idle = is_idle;
    state->is_paused = is_paused;
    settings_t *settings = host_settings();
    // Copied into the state so that the handler and the callback work with the values of this
    // moment.
    state->history_list_enable = settings->bools.history_list_enable;
    state->widgets_ready = frontend_state_get_ptr()->widgets_active;

    if (!screenshot_name(state, screenshot_dir, name_base, savestate, full_path))
    {
        state_free(state);
        return false;
    }
    // Three bytes per pixel without padding, which matches the width * 3 row size given to the PNG
    // writer.
    state->out_buffer = (uint8_t *)std::calloc((size_t)width * height, 3);
    if (!state->out_buffer)
    {
        state_free(state);
        return false;
    }

    // Without a task there is no completion callback, so the file is written but no image history
    // entry or widget notice follows.
    if (!use_thread)
    {
        bool ok = screenshot_dump_direct(state);
        state_free(state);
        return ok;
    }

    // The core's frame is only valid until it runs again: a task works on its own copy.
    if (!state->userbuf)
    {
        size_t row = (size_t)width * (bgr24 ? 3 : bytes_per_pixel(pixel_format));
        uint8_t *copy = (uint8_t *)std::malloc(row * height);
        if (!copy)
        {
            state_free(state);
            return false;
        }
        // Rows are copied in the order the pitch walks them, bottom row first. A 320-pixel RGB565
        // row becomes 640 bytes with no padding, so the copy takes a positive pitch of 640 and the
        // conversion still finds the top row at its end.
        for (unsigned y = 0; y < height; y++)
            std::memcpy(copy + (size_t)y * row, state->frame + (ptrdiff_t)y * pitch, row);
        state->userbuf = copy;
        state->frame = copy;
        state->pitch = (int)row;
    }

    queued_task *task = task_init();
    if (!task)
    {
        state_free(state);
        return false;
    }
    task->type = TASK_TYPE_BLOCKING;
    // From here the task refers to the state. Once the queue has accepted the task, this function
    // must not touch either of them again.
    task->state = state;
    task->handler = task_screenshot_handler;
    task->cleanup = task_screenshot_cleanup;
    task->mute = savestate;
    // The callback records the image history entry and hands the file to the widgets.
    task->callback = task_screenshot_cb;
    // The title is the on-screen notice, so it is left out for thumbnails and when the widgets are
    // active.
    if (!savestate && !state->widgets_ready && settings->bools.notification_show_screenshot)
        task->title = strdup(msg_text_get(MSG_ID_TAKING_SCREENSHOT));
    if (!task_queue_push(task))
    {
        // Another blocking task (a state save, an earlier shot) still runs: the shot is refused
        // (the screenshot command says so on screen; a state's thumbnail is only logged).
        log_error("[Screenshot]: Busy with another task, \"%s\" was not taken.\n", state->filename);
        // The queue did not take the task, so its title, the task and the state are released here.
        std::free(task->title);
        std::free(task);
        state_free(state);
        return false;
    }
    return true;
}

bool take_screenshot_viewport(const char *screenshot_dir, const char *name_base, bool savestate,
                              bool is_idle, bool is_paused, bool full_path, bool use_thread,
                              unsigned pixel_format)
{
    void *readback_data = nullptr;
    const screenshot_video_readback *readback_ops = screenshot_video_readback_get(&readback_data);
    // Comes before the redraw, so that the frame read back is drawn with the new setting.
    if (readback_ops->set_texture_enable)
        readback_ops->set_texture_enable(readback_data, false, false);
    if (!is_idle)
        video_driver_redraw_cached_frame();
    unsigned width = 0;
    unsigned height = 0;
    if (!readback_ops->viewport_info(readback_data, &width, &height) || !width || !height)
    {
        log_error("[Screenshot]: The video driver reports an empty viewport.\n");
        return false;
    }
    // The same limits as in screenshot_dump, tested here as well because this buffer is allocated
    // before that function is called.
    if (width >= SCREENSHOT_MAX_SIDE || height >= SCREENSHOT_MAX_SIDE ||
        (uint64_t)width * height >= SCREENSHOT_MAX_PIXELS)
        return false;
    uint8_t *buffer = (uint8_t *)std::malloc((size_t)width * height * 3);
    if (!buffer)
        return false;
    if (!readback_ops->read_viewport(readback_data, buffer, is_idle))
    {
        std::free(buffer);
        log_error("[Screenshot]: Reading back the viewport failed.\n");
        return false;
    }
    // The buffer is passed both as the frame and as userbuf, so screenshot_dump owns it from here
    // on, even when it fails.
    return screenshot_dump(screenshot_dir, name_base, buffer, width, height, (int)(width * 3), true,
                           buffer, savestate, is_idle, is_paused, full_path, use_thread,
                           pixel_format);
}

bool take_screenshot_choice(const char *screenshot_dir, const char *name_base, bool savestate,
                            bool is_paused, bool is_idle, bool has_valid_framebuffer,
                            bool full_path, bool use_thread)
{
    video_driver_state_t *vst = video_state_get_ptr();
    settings_t *settings = host_settings();
    unsigned pixel_format = core_env_get()->pixel_format;
    void *readback_data = nullptr;
    const screenshot_video_readback *ops = screenshot_video_readback_get(&readback_data);

    bool can_read_viewport = ops && ops->viewport_info && ops->read_viewport;
    bool hw_context = vst->hw_render_context_type != VEXA_HW_CONTEXT_NONE;
    bool has_raw = ops && ops->read_frame_raw;
    // The viewport is read when the setting asks for it, or when a hardware context has no raw
    // read-back to offer. Otherwise the choice falls to the cached frame or the raw frame,
    // depending on has_valid_framebuffer.
    if (can_read_viewport && (settings->bools.video_gpu_screenshot || (hw_context && !has_raw)))
        return take_screenshot_viewport(screenshot_dir, name_base, savestate, is_idle, is_paused,
                                        full_path, use_thread, pixel_format);

    if (!has_valid_framebuffer)
    {
        const uint8_t *data = (const uint8_t *)vst->frame_cache_data;
        // VEXA_HW_FRAME_BUFFER_VALID is a marker for a frame held by the GPU, not an address that
        // can be read.
        if (!data || data == (const uint8_t *)VEXA_HW_FRAME_BUFFER_VALID)
        {
            log_error("[Screenshot]: No frame to take a screenshot of.\n");
            return false;
        }
        unsigned height = vst->frame_cache_height;
        size_t pitch = vst->frame_cache_pitch;
        // The pitch has to fit an int because it is passed on negated, and has to cover a whole
        // row: 320 pixels of XRGB8888 need at least 1280 bytes, or reading a row would run past
        // it.
        if (!height || !pitch || pitch > (size_t)INT32_MAX ||
            pitch < (size_t)vst->frame_cache_width * bytes_per_pixel(pixel_format))
        {
            log_error("[Screenshot]: The cached frame's pitch is shorter than its rows.\n");
            return false;
        }
        // Passes the address of the last row with a negative pitch, which gives this top-down
        // frame the bottom-up form screenshot_dump expects. No buffer is handed over, so a task
        // makes its own copy.
        return screenshot_dump(screenshot_dir, name_base, data + (ptrdiff_t)(height - 1) * pitch,
                               vst->frame_cache_width, height, -(int)pitch, false, nullptr,
                               savestate, is_idle, is_paused, full_path, use_thread, pixel_format);
    }

    if (has_raw)
    {
        unsigned width = 0;
        unsigned height = 0;
        size_t pitch = 0;
        void *buffer = ops->read_frame_raw(readback_data, &width, &height, &pitch);
        if (!buffer)
            return false;
        // Until screenshot_dump is called the raw buffer belongs to this function, so each refusal
        // frees it.
        if (!height || !pitch || pitch > (size_t)INT32_MAX)
        {
            std::free(buffer);
            return false;
        }
        // The raw frame is freed once written, so it never becomes the cached frame.
        if (pitch < (size_t)width * bytes_per_pixel(pixel_format))
        {
            std::free(buffer);
            return false;
        }
        return screenshot_dump(screenshot_dir, name_base,
                               (const uint8_t *)buffer + (ptrdiff_t)(height - 1) * pitch, width,
                               height, -(int)pitch, false, buffer, savestate, is_idle, is_paused,
                               full_path, use_thread, pixel_format);
    }

    log_error("[Screenshot]: The video driver cannot read back a hardware-rendered frame.\n");
    return false;
}

} // namespace

bool screenshot_take(const char *screenshot_dir, const char *name_base, bool savestate,
                     bool has_valid_framebuffer, bool full_path, bool use_thread)
{
    if (str_empty(screenshot_dir) && str_empty(name_base))
        return false;
    // A full path or a state's thumbnail is named from name_base alone, so the screenshot folder
    // cannot stand in for it.
    if (str_empty(name_base) && (full_path || savestate))
        return false;
    // The functions below use the settings without testing them for null.
    if (!host_settings())
        return false;
    frontend_state_t *st = frontend_state_get_ptr();
    bool is_paused = st->paused;
    bool is_idle = st->idle;
    bool ok =
        take_screenshot_choice(screenshot_dir, name_base ? name_base : "", savestate, is_paused,
                               is_idle, has_valid_framebuffer, full_path, use_thread);
    // The viewport route may have changed what is on screen, so a paused picture is drawn again
    // whether or not the shot succeeded.
    if (is_paused && !is_idle)
        video_driver_redraw_cached_frame();
    return ok;
}

// A state file's thumbnail: the screenshot named after it, in the screenshots folder.
static void state_thumbnail(const char *state_path, bool has_valid_framebuffer)
{
    // Passing true for savestate makes the shot silent and names it after the state file; the last
    // true runs it as a task, so that saving a state does not wait for the PNG.
    screenshot_take(host_settings()->paths.screenshot_directory, state_path, true,
                    has_valid_framebuffer, false, true);
}
void screenshot_install(void)
{
    // Until this has run, state_thumbnail is not registered with the state saving code.
    task_save_state_set_thumbnail_hook(state_thumbnail);
}
