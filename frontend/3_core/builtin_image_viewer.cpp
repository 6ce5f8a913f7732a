// The image viewer core: shows an image file and pages through the images of its folder.
#include "3_core/builtin_cores.h"

#include <file/file_path.h>
#include <formats/image.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Shows one picture at a time and pages through the pictures of the same folder by joypad or
// slideshow. iv_load_game lists the folder, finds the opened file in it and loads it into
// iv_image. iv_run then polls the input, asks image_viewer_move for the next index, loads that
// picture when the index changes and hands the pixels to the video callback. The environment
// callback has to be set before a load, which fails without it. All state sits in file statics, so
// there is one viewer at a time.
#define IMAGE_VIEWER_EXTENSIONS "jpg|jpeg|png|bmp|tga"

static vexa_environment_t iv_environ;
static vexa_video_refresh_t iv_video;
static vexa_input_poll_t iv_poll;
static vexa_input_state_t iv_input_state;
static vexa_log_printf_t iv_log;
static texture_image iv_image;
static string_list *iv_list;
static int iv_index;
static bool iv_slideshow;
// The buttons held in the previous frame, so that iv_run reacts to a press once and not for as
// long as it is held.
static uint16_t iv_prev_buttons;
// Raised by a successful load and lowered once iv_run has reported the new size.
static bool iv_geometry_changed;
static unsigned iv_frames;

// The first matching case wins. Left and right move by one, down goes back five and up goes
// forward five, stopping at the ends. With 12 images, up from 3 gives 8 and up from 8 gives 11,
// the last; down from 7 gives 2 and down from 4 gives 0.
int image_viewer_move(int index, int count, uint16_t pressed, bool slideshow_step)
{
    const int last = count - 1;
    if (count <= 0)
        return -1;
    bool up = pressed & (1u << VEXA_DEVICE_ID_JOYPAD_UP);
    bool down = pressed & (1u << VEXA_DEVICE_ID_JOYPAD_DOWN);
    bool left = pressed & (1u << VEXA_DEVICE_ID_JOYPAD_LEFT);
    bool right = pressed & (1u << VEXA_DEVICE_ID_JOYPAD_RIGHT);
    if (left && index > 0)
        return index - 1;
    // The slideshow does not wrap: on the last image this case fails and, with no button pressed,
    // the result is -1.
    if ((right || slideshow_step) && index < last)
        return index + 1;
    if (down && index - 5 > 0)
        return index - 5;
    if (up && index + 5 < last)
        return index + 5;
    if (down)
        return 0;
    if (up)
        return last;
    return -1;
}

static void iv_free_image(void)
{
    std::free(iv_image.pixels);
    iv_image.pixels = nullptr;
    iv_image.width = 0;
    iv_image.height = 0;
}

static bool iv_load_image(const char *path)
{
    // The old pixels go first, because the load writes into the same struct and their pointer
    // would be lost. A failed load therefore leaves no picture to show.
    iv_free_image();
    iv_image.supports_rgba = false;
    if (!image_texture_load(&iv_image, path))
        return false;
    iv_geometry_changed = true;
    return iv_image.pixels != nullptr;
}

static void iv_init(void)
{
    vexa_log_callback log = {};
    // Logging is optional: the pointer stays null when the frontend offers no log interface, and
    // each use tests for it.
    iv_log = nullptr;
    if (iv_environ && iv_environ(VEXA_ENVIRONMENT_GET_LOG_INTERFACE, &log))
        iv_log = log.log;
    // Clears the struct without freeing, so iv_unload must have run before a second init.
    std::memset(&iv_image, 0, sizeof(iv_image));
}

// Serves as both unload_game and deinit. Both pointers are null afterwards, so the second call
// finds nothing left to release.
static void iv_unload(void)
{
    iv_free_image();
    if (iv_list)
        dir_list_free(iv_list);
    iv_list = nullptr;
}

static unsigned iv_api_version(void)
{
    return 1;
}

static void iv_get_system_info(vexa_system_info *info)
{
    std::memset(info, 0, sizeof(*info));
    info->library_name = "image display";
    info->library_version = "v0.1";
    info->valid_extensions = IMAGE_VIEWER_EXTENSIONS;
    info->need_fullpath = true;
    info->block_extract = false;
}

static void iv_get_system_av_info(vexa_system_av_info *info)
{
    std::memset(info, 0, sizeof(*info));
    // The size comes from the loaded image, so it is 0 x 0 until a load has succeeded.
    info->geometry.base_width = info->geometry.max_width = iv_image.width;
    info->geometry.base_height = info->geometry.max_height = iv_image.height;
    info->geometry.aspect_ratio = 0.0f;
    info->timing.fps = 60.0;
    info->timing.sample_rate = 44100.0;
}

static void iv_set_environment(vexa_environment_t cb)
{
    static const vexa_variable none[] = {{nullptr, nullptr}};
    iv_environ = cb;
    cb(VEXA_ENVIRONMENT_SET_VARIABLES, (void *)none);
}

static void iv_set_video_refresh(vexa_video_refresh_t cb)
{
    iv_video = cb;
}

static void iv_set_input_poll(vexa_input_poll_t cb)
{
    iv_poll = cb;
}

static void iv_set_input_state(vexa_input_state_t cb)
{
    iv_input_state = cb;
}

static void iv_set_audio_sample(vexa_audio_sample_t) {}
static void iv_set_audio_sample_batch(vexa_audio_sample_batch_t) {}
static void iv_set_controller_port_device(unsigned, unsigned) {}
static void iv_nothing(void) {}
static void iv_cheat_set(unsigned, bool, const char *) {}

static size_t iv_serialize_size(void)
{
    return 0;
}

static bool iv_serialize(void *, size_t)
{
    return false;
}

static bool iv_unserialize(const void *, size_t)
{
    return false;
}

static bool iv_load_game_special(unsigned, const vexa_game_info *, size_t)
{
    return false;
}

static unsigned iv_get_region(void)
{
    return 0;
}

static void *iv_get_memory_data(unsigned)
{
    return nullptr;
}

static size_t iv_get_memory_size(unsigned)
{
    return 0;
}

static bool iv_load_game(const vexa_game_info *info)
{
    if (!info || !info->path)
        return false;
    // path_basedir cuts the string in place, and info->path is const, so it works on a copy.
    char *dir = strdup(info->path);
    if (!dir)
        return false;
    iv_slideshow = false;
    path_basedir(dir);
    if (iv_list)
        dir_list_free(iv_list);
    iv_list = string_list_new();
    if (iv_list &&
        dir_list_append(iv_list, dir, IMAGE_VIEWER_EXTENSIONS, false, true, false, false))
    {
        // Sorting comes before the search below, since iv_index is a position in the sorted list.
        dir_list_sort(iv_list, false);
    }
    else if (iv_list)
    {
        dir_list_free(iv_list);
        iv_list = nullptr;
    }
    std::free(dir);

    // Each load starts at the opened image's place in the listing (the first when not listed),
    // so the index always lies inside the current list.
    iv_index = 0;
    if (iv_list)
    {
        const char *name = path_basename(info->path);
        // The bare name is compared as well as the full path, because the listing may spell the
        // directory part differently from the opened path.
        for (size_t i = 0; i < iv_list->size; i++)
        {
            const char *entry = iv_list->elems[i].data;
            if (std::strcmp(entry, info->path) == 0 || std::strcmp(path_basename(entry), name) == 0)
            {
                iv_index = (int)i;
                break;
            }
        }
    }

    unsigned fmt = VEXA_PIXEL_FORMAT_XRGB8888;
    if (!iv_environ || !iv_environ(VEXA_ENVIRONMENT_SET_PIXEL_FORMAT, &fmt))
    {
        if (iv_log)
            iv_log(VEXA_LOG_INFO, "XRGB8888 is not supported.\n");
        return false;
    }
    if (iv_load_image(info->path))
        return true;
    // The frontend says only that the content did not load: the reason goes on screen from here.
    char text[512];
    std::snprintf(text, sizeof(text),
                  "Cannot show \"%s\": it is not a picture the image viewer can read.",
                  path_basename(info->path));
    if (iv_log)
        iv_log(VEXA_LOG_ERROR, "%s\n", text);
    vexa_message msg = {text, 180};
    iv_environ(VEXA_ENVIRONMENT_SET_MESSAGE, &msg);
    return false;
}

static void iv_run(void)
{
    if (iv_poll)
        iv_poll();
    // Without a list the count is 0 and image_viewer_move returns -1, so the opened picture simply
    // stays.
    int count = iv_list ? (int)iv_list->size : 0;
    // Taken before the Y button is handled, so a slideshow switched on in this frame steps in a
    // later one. At the reported 60 frames per second, 120 frames are two seconds.
    bool slideshow_step = iv_slideshow && iv_frames % 120 == 0;

    uint16_t buttons = 0;
    if (iv_input_state)
        for (unsigned id = 0; id < 16; id++)
            if (iv_input_state(0, VEXA_DEVICE_JOYPAD, 0, id))
                buttons |= (uint16_t)(1u << id);
    // Keeps the bits that are set now and were clear before: held 0b0011 after 0b0001 gives
    // 0b0010.
    uint16_t pressed = buttons & (uint16_t)~iv_prev_buttons;
    iv_prev_buttons = buttons;
    if (pressed & (1u << VEXA_DEVICE_ID_JOYPAD_Y))
        iv_slideshow = !iv_slideshow;

    if (iv_index >= count)
        iv_index = count > 0 ? count - 1 : 0;
    int next = image_viewer_move(iv_index, count, pressed, slideshow_step);
    // Down on the first image returns 0 again, and the comparison spares loading the same file
    // once more. A move also implies a non-empty list, so iv_list is not null below.
    if (next >= 0 && next != iv_index)
    {
        iv_index = next;
        if (!iv_load_image(iv_list->elems[next].data) && iv_environ)
            iv_environ(VEXA_ENVIRONMENT_SHUTDOWN, nullptr);
    }

    // Sent ahead of the frame, so the frontend knows the new size before pixels of that size
    // arrive.
    if (iv_geometry_changed && iv_environ)
    {
        vexa_game_geometry geom = {};
        geom.base_width = geom.max_width = iv_image.width;
        geom.base_height = geom.max_height = iv_image.height;
        geom.aspect_ratio = 0.0f;
        iv_environ(VEXA_ENVIRONMENT_SET_GEOMETRY, &geom);
        iv_geometry_changed = false;
    }
    // XRGB8888 takes four bytes per pixel, hence a row length of four times the width.
    if (iv_video && iv_image.pixels)
        iv_video(iv_image.pixels, iv_image.width, iv_image.height, (size_t)iv_image.width * 4);
    iv_frames++;
}

bool builtin_image_viewer_bind(core_entry_points *core)
{
    core->vexa_init = iv_init;
    core->vexa_deinit = iv_unload;
    core->vexa_api_version = iv_api_version;
    core->vexa_get_system_info = iv_get_system_info;
    core->vexa_get_system_av_info = iv_get_system_av_info;
    core->vexa_set_environment = iv_set_environment;
    core->vexa_set_video_refresh = iv_set_video_refresh;
    core->vexa_set_audio_sample = iv_set_audio_sample;
    core->vexa_set_audio_sample_batch = iv_set_audio_sample_batch;
    core->vexa_set_input_poll = iv_set_input_poll;
    core->vexa_set_input_state = iv_set_input_state;
    core->vexa_set_controller_port_device = iv_set_controller_port_device;
    core->vexa_reset = iv_nothing;
    core->vexa_run = iv_run;
    core->vexa_serialize_size = iv_serialize_size;
    core->vexa_serialize = iv_serialize;
    core->vexa_unserialize = iv_unserialize;
    core->vexa_cheat_reset = iv_nothing;
    core->vexa_cheat_set = iv_cheat_set;
    core->vexa_load_game = iv_load_game;
    core->vexa_load_game_special = iv_load_game_special;
    core->vexa_unload_game = iv_unload;
    core->vexa_get_region = iv_get_region;
    core->vexa_get_memory_data = iv_get_memory_data;
    core->vexa_get_memory_size = iv_get_memory_size;
    return true;
}
