// Driver classes, the null drivers that end every class, and the driver set.
#ifndef QUORVANE_DRIVERS_H
#define QUORVANE_DRIVERS_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "4_platform/input/input_driver.h"

enum driver_init_flags
{
    DRIVER_FLAG_AUDIO = 0x1,
    DRIVER_FLAG_VIDEO = 0x2,
    DRIVER_FLAG_INPUT = 0x4,
    DRIVER_FLAG_CAMERA = 0x8,
    DRIVER_FLAG_LOCATION = 0x10,
    DRIVER_FLAG_MENU = 0x20,
    DRIVER_FLAG_BLUETOOTH = 0x80,
    DRIVER_FLAG_WIFI = 0x100,
    DRIVER_FLAG_LED = 0x200,
    DRIVER_FLAG_MIDI = 0x400,
    DRIVERS_ALL = 0x7FF
};

// Kinds of the driver option lists.
enum driver_list_kind
{
    DRIVER_LIST_MENU = 1,
    DRIVER_LIST_CAMERA,
    DRIVER_LIST_BLUETOOTH,
    DRIVER_LIST_WIFI,
    DRIVER_LIST_LOCATION,
    DRIVER_LIST_AUDIO,
    DRIVER_LIST_AUDIO_RESAMPLER,
    DRIVER_LIST_VIDEO,
    DRIVER_LIST_INPUT,
    DRIVER_LIST_JOYPAD,
    DRIVER_LIST_NONE,
    DRIVER_LIST_RECORD,
    DRIVER_LIST_MIDI
};

enum dir_list_type
{
    DIR_LIST_NONE = 0,
    DIR_LIST_CORES,
    DIR_LIST_CORE_INFO,
    DIR_LIST_DATABASES,
    DIR_LIST_COLLECTIONS,
    DIR_LIST_PLAIN,
    DIR_LIST_SHADERS,
    DIR_LIST_AUTOCONFIG,
    DIR_LIST_RECURSIVE
};

struct frontend_state_t;
struct settings_t;
struct string_list;
struct input_driver;

// Registry.
const void *driver_find_handle(const char *class_key, int index, char *ident, size_t size);
int driver_find_index(const char *class_key, const char *ident);
bool driver_find_next(const char *class_key, char *ident, size_t size);
// The last record of a class (the first for an empty class); its ident goes into the buffer.
const void *driver_find_last(const char *class_key, char *ident, size_t size);
// The idents of a class for its setting; the total length counts every ident plus one.
struct string_list *driver_options_list(int kind, size_t *total_len);
// The same joined by "|"; null when there is nothing to join. The caller frees it.
char *driver_options_join(int kind);
struct string_list *dir_list_new_special(const char *dir, enum dir_list_type type,
                                         const char *filter, bool include_hidden);
// Selects the driver of a class by its settings value, falling back to the first driver.
int driver_select(const char *class_key, const char *what, const char *ident, bool verbose);

// What the driver set asks of the menu, which installs it at start (null: no menu, and the
// "menu_driver" class lists nothing): the menu drivers' list, the menu's bring-up on a new video
// driver (false: it could not start) and its teardown, and the explore view's icons, which live as
// long as the video driver.
struct drivers_menu_hooks
{
    const void *(*record)(int index, const char **ident);
    bool (*context_reset)(bool video_is_threaded);
    void (*deinit)(void);
    void (*icons_load)(void);
    void (*icons_unload)(void);
};
void drivers_set_menu_hooks(const drivers_menu_hooks *hooks);
// What the driver set has the commands do (command_install sets it; null, nothing): read the
// information of the core the path names, after a bring-up without the menu.
struct drivers_command_hooks
{
    void (*load_core_info)(void);
};
void drivers_set_command_hooks(const drivers_command_hooks *hooks);
void drivers_init(frontend_state_t *st, settings_t *settings, unsigned flags, bool verbose);
void drivers_uninit(unsigned flags);
// Stops and starts the drivers of the flags again, keeping the core's hardware-render request.
void video_driver_reinit(settings_t *settings, unsigned flags);
void driver_set_nonblock_state(void);
void driver_adjust_system_rates(frontend_state_t *st, bool vrr, float display_rate, float max_skew,
                                bool adaptive, unsigned swap);
// The core's frame rate the last adjustment saw (the audio input rate and whether presentation
// was forced non-blocking are the audio and video layers').
float video_driver_get_core_hz(void);

// Auxiliary driver interfaces handed to the core.
void location_interface_fill(vexa_location_callback *cb);
void camera_interface_fill(vexa_camera_callback *cb);
void midi_interface_fill(vexa_midi_interface *cb);

#endif
