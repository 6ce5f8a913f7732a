// Services of other parts of the frontend that the settings call and that the tree does not have
// yet, under the names those parts give them. settings_services.cpp holds their least forms: they
// answer failure (or nothing) for what they cannot do, and go when the real ones land.
#ifndef MENU_SETTINGS_SETTINGS_SERVICES_H
#define MENU_SETTINGS_SETTINGS_SERVICES_H

#include <cstddef>
#include <cstdint>

#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_display_server.h"
#include "4_platform/gfx/video/video_driver.h"

// ---- Video layer -----------------------------------------------------------------------------
// The driver, viewport, refresh-rate and display-server calls are the video layer's own
// (4_platform/gfx/video/video_driver.h, 4_platform/gfx/video/video_display_server.h,
// 4_platform/gfx/video/video_context_driver.h); these are what it does not offer yet.

// Forgets the recorded frame times of the estimate.
void video_monitor_reset_samples(void);
// The adapter names the active driver registered for a graphics API id (null/0 when none).
const char *video_driver_get_adapter_name(unsigned api, unsigned index, unsigned *count);
// The name of an entry of the video layer's aspect-ratio table (0-23; 23 is "Custom"), or null.
const char *video_driver_get_aspect_ratio_name(unsigned index);
// Marks the refresh-rate estimate as shown.
void video_monitor_set_estimate_shown(void);
// The custom aspect ratio (the value of the "Custom" entry of the aspect-ratio table).
void video_driver_set_custom_aspect_ratio(float value);
float video_driver_get_custom_aspect_ratio(void);
// Filtering through the running driver's poke interface; false without one.
bool video_driver_set_filtering(unsigned index, bool smooth, bool ctx_scaling);

// ---- Audio layer -----------------------------------------------------------------------------

bool *audio_driver_get_mute_flag_ptr(unsigned which);
float *audio_driver_get_rate_control_delta_ptr(void);
void audio_driver_load_menu_sounds(void);
char *audio_driver_get_ident_list(void);

// ---- Input layer -----------------------------------------------------------------------------

char *input_driver_get_ident_list(void);
char *joypad_driver_get_ident_list(void);
unsigned *input_driver_get_max_users_ptr(void);
float *input_driver_get_axis_threshold_ptr(void);

// ---- Content and tasks -----------------------------------------------------------------------

void manual_content_scan_scrub_file_exts(char *file_exts);
// True when the path ends in dat or xml and names a non-empty file; its size in *size.
bool logiqx_dat_path_is_valid(const char *path, uint64_t *size);
// Free memory reported by the platform (0 when it cannot tell).
uint64_t frontend_driver_get_free_memory(void);
// The Wi-Fi radio switch, queued as a background task with the given title.
bool task_push_wifi_switch(bool enable, const char *title);

// ---- Achievements ----------------------------------------------------------------------------

void cheevos_apply_leaderboard_setting(void);

// ---- Platform --------------------------------------------------------------------------------

// The core-library extension; false when the platform has none.
bool frontend_get_core_extension(char *buf, size_t size);
// Camera, Bluetooth, Wi-Fi, location and recording driver idents joined by "|" (caller frees).
char *camera_driver_get_options(void);
char *bluetooth_driver_get_options(void);
char *wifi_driver_get_options(void);
char *location_driver_get_options(void);
char *record_driver_get_options(void);

#endif
