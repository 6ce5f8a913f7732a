// The video layer: the records through which the frontend drives a graphics back end, the per-frame
// information, driver choice, start, restart and stop, the frame path and its statistics.
#ifndef GFX_VIDEO_DRIVER_H
#define GFX_VIDEO_DRIVER_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

struct frontend_state_t;
struct settings_t;
struct input_driver;
struct texture_image;
struct font_params;
struct video_shader_t;
struct scaler_ctx;
struct string_list;
struct mutex_handle;
// What a driver offers input overlays (4_platform/input/overlay_interface.h).
struct video_overlay_interface_t;

// Capability bits reported by a driver's poke get_flags, else by its context driver.
enum video_cap_flags
{
    VIDEO_CAP_SWAPCHAIN_IMAGES = 3,
    VIDEO_CAP_HARD_SYNC = 4,
    VIDEO_CAP_BLACK_FRAME_INSERTION = 5,
    VIDEO_CAP_MENU_FRAME_FILTERING = 6,
    VIDEO_CAP_ADAPTIVE_VSYNC = 7,
    VIDEO_CAP_SHADERS_GLSL = 8,
    VIDEO_CAP_SHADERS_CG = 9,
    VIDEO_CAP_SHADERS_HLSL = 10,
    VIDEO_CAP_SHADERS_SLANG = 11
};

// The rectangle that shows the frame inside the window's drawable area.
struct video_viewport_t
{
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    uint32_t full_width;
    uint32_t full_height;
};

// What init_video hands to a driver's init.
struct video_info_t
{
    const char *font_path;
    uintptr_t parent;
    int32_t swap_interval;
    uint32_t width;
    uint32_t height;
    // Textures must hold input_scale x 256 pixels per side.
    uint32_t input_scale;
    float font_size;
    bool adaptive_vsync;
    bool smooth;
    bool ctx_scaling;
    bool is_threaded;
    bool rgb32;
    bool fullscreen;
    bool vsync;
    bool force_aspect;
    bool font_enable;
};

// Placement and colours of one text on screen.
struct font_params
{
    int32_t drop_x;
    int32_t drop_y;
    // Red in the highest byte, then green, blue, alpha.
    uint32_t color;
    float x;
    float y;
    float scale;
    float drop_mod;
    float drop_alpha;
    int32_t text_align; // 0 left, 1 right, 2 centre
    bool full_screen;
};

enum text_alignment
{
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_RIGHT,
    TEXT_ALIGN_CENTER
};

// The information every frame carries to the driver, built fresh per frame.
struct video_frame_info_t
{
    void *userdata;
    void *widgets_userdata;
    void *disp_userdata;
    int32_t custom_vp_x;
    int32_t custom_vp_y;
    int32_t crt_switch_center_adjust;
    int32_t crt_switch_porch_adjust;
    unsigned hard_sync_frames;
    unsigned aspect_ratio_idx;
    unsigned max_swapchain_images;
    unsigned monitor_index;
    unsigned crt_switch_resolution;
    unsigned crt_switch_resolution_super;
    unsigned width;
    unsigned height;
    unsigned vev_theme;
    unsigned vev_color_theme;
    unsigned menu_shader_pipeline;
    unsigned dudarozudi_color_theme;
    unsigned zuviv_color_theme;
    unsigned custom_vp_width;
    unsigned custom_vp_height;
    unsigned custom_vp_full_width;
    unsigned custom_vp_full_height;
    unsigned black_frame_insertion;
    unsigned fps_update_interval;
    unsigned memory_update_interval;
    float menu_wallpaper_opacity;
    float menu_framebuffer_opacity;
    float menu_header_opacity;
    float menu_footer_opacity;
    // The rows at the frame's bottom that the menu driver's footer takes in this frame (its frame
    // step sets them; 0 without a menu or a footer): the widgets at the bottom stand above them.
    unsigned menu_footer_height;
    float refresh_rate;
    float font_msg_pos_x;
    float font_msg_pos_y;
    float font_msg_color_r;
    float font_msg_color_g;
    float font_msg_color_b;
    float vev_alpha_factor;
    font_params *osd_stat_params_ptr;
    font_params osd_stat_params;
    char stat_text[512];
    bool widgets_active;
    bool menu_mouse_enable;
    bool widgets_is_paused;
    bool widgets_is_fast_forwarding;
    bool widgets_is_rewinding;
    bool input_menu_swap_ok_cancel_buttons;
    bool input_driver_nonblock_state;
    bool input_driver_grab_mouse_state;
    bool hard_sync;
    bool fps_show;
    bool memory_show;
    bool statistics_show;
    bool framecount_show;
    bool core_status_msg_show;
    bool post_filter_record;
    bool windowed_fullscreen;
    bool fullscreen;
    bool font_enable;
    bool use_rgba;
    bool content_running;
    bool vev_shadows_enable;
    bool battery_level_enable;
    bool timedate_enable;
    bool runloop_is_slowmotion;
    bool runloop_is_paused;
    bool menu_is_alive;
    // The menu without content is idle: nothing moves, nothing was pressed for a second and its
    // frame buffer is clean, so its picture is the last one drawn.
    bool menu_is_idle;
    unsigned menu_render_count;
    bool menu_screensaver_active;
    bool msg_bgcolor_enable;
    bool crt_switch_hires_menu;
};

struct video_poke_interface_t
{
    uint32_t (*get_flags)(void *data);
    uintptr_t (*load_texture)(void *data, void *image, bool threaded, unsigned filter_type);
    void (*unload_texture)(void *data, bool threaded, uintptr_t id);
    void (*set_video_mode)(void *data, unsigned width, unsigned height, bool fullscreen);
    float (*get_refresh_rate)(void *data);
    void (*set_filtering)(void *data, unsigned index, bool smooth, bool ctx_scaling);
    void (*get_video_output_size)(void *data, unsigned *width, unsigned *height);
    void (*get_video_output_prev)(void *data);
    void (*get_video_output_next)(void *data);
    uintptr_t (*get_current_framebuffer)(void *data);
    vexa_proc_address_t (*get_proc_address)(void *data, const char *sym);
    void (*set_aspect_ratio)(void *data, unsigned aspect_ratio_idx);
    void (*apply_state_changes)(void *data);
    void (*set_texture_frame)(void *data, const void *frame, bool rgb32, unsigned width,
                              unsigned height, float alpha);
    void (*set_texture_enable)(void *data, bool enable, bool full_screen);
    void (*set_osd_msg)(void *data, const char *msg, const font_params *params, void *font);
    void (*show_mouse)(void *data, bool state);
    void (*grab_mouse_toggle)(void *data);
    video_shader_t *(*get_current_shader)(void *data);
    bool (*get_current_software_framebuffer)(void *data, vexa_framebuffer *framebuffer);
    bool (*get_hw_render_interface)(void *data, const vexa_hw_render_interface **iface);
};

// A graphics back end. Every slot but init, alive, suppress_screensaver and ident may be empty.
struct video_driver_t
{
    void *(*init)(const video_info_t *video, const input_driver **input, void **input_data);
    bool (*frame)(void *data, const void *frame, unsigned width, unsigned height,
                  uint64_t frame_count, size_t pitch, const char *msg,
                  video_frame_info_t *video_info);
    void (*set_nonblock_state)(void *data, bool toggle, bool adaptive_vsync,
                               unsigned swap_interval);
    bool (*alive)(void *data);
    bool (*focus)(void *data);
    bool (*suppress_screensaver)(void *data, bool enable);
    bool (*has_windowed)(void *data);
    bool (*set_shader)(void *data, unsigned type, const char *path);
    void (*free)(void *data);
    const char *ident;
    void (*set_viewport)(void *data, unsigned vp_width, unsigned vp_height, bool force_full,
                         bool allow_rotate);
    void (*set_rotation)(void *data, unsigned rotation);
    void (*viewport_info)(void *data, video_viewport_t *vp);
    bool (*read_viewport)(void *data, uint8_t *buffer, bool is_idle);
    void *(*read_frame_raw)(void *data, unsigned *width, unsigned *height, size_t *pitch);
    void (*overlay_interface)(void *data, const video_overlay_interface_t **iface);
    void (*poke_interface)(void *data, const video_poke_interface_t **iface);
    unsigned (*wrap_type_to_enum)(unsigned type);
    bool (*supports_widgets)(void *data);
};

// The 0RGB1555 to RGB565 converter of the frame path.
struct video_pixel_scaler_t
{
    scaler_ctx *scaler;
    void *scaler_out;
};

// Graphics API ids of the GPU list table.
struct video_gpu_list_entry_t
{
    unsigned api;
    string_list *list;
};

// The video layer's own state: the running driver and its instance, the frames counted, the
// core's last frame (kept for redraws and screenshots), the hardware context the core asked for,
// the command line's forced full screen and shader, and the driver's internals. The output size
// (video_width x video_height) stays in frontend_state_t, where the input layer reads it.
struct video_driver_state_t
{
    const video_driver_t *current_video;
    void *video_data;
    // The driver is up and its frames are shown (init_video to video_driver_deinit).
    bool video_active;
    uint64_t video_frame_count;
    uint64_t frame_time_count;
    // The core's last frame: its pixels (VEXA_HW_FRAME_BUFFER_VALID for a hardware frame, null
    // for none), size and pitch.
    const void *frame_cache_data;
    unsigned frame_cache_width;
    unsigned frame_cache_height;
    size_t frame_cache_pitch;
    unsigned hw_render_context_type;
    bool fullscreen_forced;
    bool mouse_grabbed;
    char cli_shader_path[4096];
    bool cli_shader_disable;
    // A frame shown again (a redraw, the paused frame) is not handed to the recording.
    bool record_suspended;
    const video_poke_interface_t *poke;
    mutex_handle *display_lock;
    mutex_handle *context_lock;
    bool cache_context;
    bool cache_context_ack;
    char cached_driver[32];
    video_pixel_scaler_t *pixel_converter;
    int64_t frame_time_samples[2048];
    float aspect_ratio;
    bool started_fullscreen;
    bool use_rgba;
    // The CPU filter slot: always empty in this frontend.
    void *filter;
    void *filter_buffer;
    unsigned filter_scale;
    unsigned filter_bpp;
    bool filter_rgb32;
    video_gpu_list_entry_t gpu_list[4];
    char gpu_device_string[128];
    char gpu_api_version_string[128];
    char current_gpu_name[128];
    // Input scale of the running driver; frames larger than 256 x scale per side are refused.
    unsigned input_scale;
    bool oversize_logged;
};

video_driver_state_t *video_state_get_ptr(void);

// The driver list: "gl", then "null", then a terminating null entry.
extern const video_driver_t *const video_drivers[];
extern const video_driver_t video_null;
// The list as the driver registry reads it (1_base/services/driver_list.h): the record at an index
// and its ident, null past the end.
const void *video_driver_record(int index, const char **ident);

// Texture side of the running driver in units of 256 pixels: the next power of two of the core's
// largest side, divided by 256, at least 1.
unsigned video_driver_input_scale(const vexa_game_geometry *geom);
// The window size init_video asks for.
void video_driver_window_size(const settings_t *settings, const vexa_game_geometry *geom,
                              float aspect, bool fullscreen, unsigned *width, unsigned *height);

// The hardware contexts the drivers render, by driver name: the driver that renders a context
// (null for none), whether the named driver renders it, and the context it prefers
// (VEXA_HW_CONTEXT_NONE for none). The core's environment asks these.
const char *video_driver_for_hw_context(unsigned type, unsigned major);
bool video_driver_renders_hw_context(const char *ident, unsigned type, unsigned major);
unsigned video_driver_preferred_hw_context(const char *ident);

// Choosing, starting, stopping.
bool video_driver_find_driver(frontend_state_t *st, settings_t *settings, bool verbose);
bool init_video(frontend_state_t *st, settings_t *settings, bool *threaded, bool verbose);
void video_driver_deinit(frontend_state_t *st);
// A driver that lost its device asks for a video restart; the run loop's next pass takes it.
void video_driver_queue_reinit(void);
bool video_driver_take_queued_reinit(void);
// What the video layer asks of the commands, which install it at start (null: nothing is done):
// restarting the driver set at once (a full re-initialisation) and saving the configuration.
struct video_driver_command_hooks
{
    void (*restart)(void);
    void (*save_config)(void);
};
void video_driver_set_command_hooks(const video_driver_command_hooks *hooks);
// Restarts the driver set at once (a driver that lost its device).
void video_driver_restart(void);
// The video driver the frontend falls back to when the configured one cannot start; always a
// driver that exists, never the one that failed.
const char *video_driver_fallback_name(const char *failed);
// A graphics back end that cannot start saves a driver to use next time and ends the process.
// The requested name is saved only when such a driver exists; otherwise another existing one.
const char *video_driver_fallback_choose(const char *requested, const char *failed);
[[noreturn]] void video_driver_fallback_and_exit(const char *ident);
// Whether the last adjustment to the display found the game faster than the display, so that
// presentation cannot follow vsync (the driver set adjusts it).
void video_driver_set_forced_nonblock(bool forced);
bool video_driver_forced_nonblock(void);
void video_driver_save_as_cached(settings_t *settings, const char *ident);
void video_driver_restore_cached(settings_t *settings);
void video_driver_lock_new(void);
void video_driver_lock_free(void);
void video_driver_init_input(const input_driver *remembered, settings_t *settings, bool verbose);
void video_display_lock(void);
void video_display_unlock(void);
void video_context_lock(void);
void video_context_unlock(void);

// Whether video runs behind the threaded wrapper (flag on and no hardware context asked for).
bool video_driver_is_threaded(void);
bool *video_driver_get_threaded_ptr(void);
// The hardware-render context type the core asked for, read under the context lock.
unsigned video_driver_hw_context_type(void);
// The core's hardware-render request (the host's copy).
vexa_hw_render_callback *video_driver_get_hw_render(void);

const char *video_driver_get_ident(void);
// The "|"-joined idents of the video class; the caller frees it.
char *video_driver_get_ident_list(void);
void video_driver_set_size(unsigned width, unsigned height);
void video_driver_get_size(unsigned *width, unsigned *height);
void video_driver_set_refresh_rate(float hz);
void video_driver_set_gpu_device_string(const char *str);
void video_driver_set_gpu_api_version_string(const char *str);

// Forwarders: false, 0 or null without driver, data or slot.
bool video_driver_has_windowed(void);
bool video_driver_supports_widgets(void);
bool video_driver_can_read_viewport(void);
bool video_driver_read_viewport(uint8_t *buffer, bool is_idle);
bool video_driver_get_viewport_info(video_viewport_t *vp);
void video_driver_show_mouse(void);
void video_driver_hide_mouse(void);
// The running driver's overlay interface and its data (the threaded wrapper's when video runs
// threaded); false when it has none.
bool video_driver_overlay_interface(const video_overlay_interface_t **iface, void **data);
void video_driver_apply_state_changes(void);
bool video_driver_get_current_shader(video_shader_t **shader);
float video_driver_get_refresh_rate(void);
bool video_driver_alive(void);
bool video_driver_focus(void);
bool video_driver_set_rotation(unsigned rotation);
bool video_driver_is_null(void);
bool video_driver_set_viewport(unsigned width, unsigned height, bool force_full, bool allow_rotate);
void video_driver_set_texture_enable(bool enable, bool full_screen);
void video_driver_set_texture_frame(const void *frame, bool rgb32, unsigned width, unsigned height,
                                    float alpha);

// Whether the frames shown run backwards (while rewinding): the shaders' frame direction. The
// rewind sets it.
void video_driver_set_frame_reversed(bool reversed);
bool video_driver_frame_reversed(void);

// What the video layer asks of the menu, which installs it at start (null: no menu): whether its
// screensaver shows (frames then carry no messages), and the menu driver's frame step, which the
// back ends run while the menu is alive.
struct video_driver_menu_hooks
{
    bool (*screensaver_active)(void);
    void (*frame)(bool menu_is_alive, video_frame_info_t *video_info);
    // Whether the menu is idle, and the count of its renders so far.
    bool (*idle)(unsigned *render_count);
};
void video_driver_set_menu_hooks(const video_driver_menu_hooks *hooks);
// The menu driver's frame step; nothing without a menu.
void video_driver_menu_frame(bool menu_is_alive, video_frame_info_t *video_info);

// Frame path. A running recording gets the frames as they are shown through the hook it installs
// at start.
typedef void (*video_record_hook_t)(frontend_state_t *st, const void *data, unsigned width,
                                    unsigned height, size_t pitch, bool idle);
void video_driver_set_record_hook(video_record_hook_t record);
void video_driver_frame(const void *data, unsigned width, unsigned height, size_t pitch);
void video_driver_build_frame_info(video_frame_info_t *info);
void video_driver_redraw_cached_frame(void);
bool video_monitor_estimate_refresh_rate(double *refresh_rate, double *deviation,
                                         unsigned *sample_points);
void video_driver_log_monitor_refresh_rate(frontend_state_t *st);
video_pixel_scaler_t *video_driver_pixel_converter_init(unsigned format,
                                                        const vexa_hw_render_callback *hwr,
                                                        unsigned size);
void video_driver_pixel_converter_free(video_pixel_scaler_t *scaler);
bool video_driver_texture_load(void *image, unsigned filter_type, uintptr_t *id);
bool video_driver_texture_unload(uintptr_t *id);
// Whether a frame of this size fits the buffers made for the running driver (logged once when not).
bool video_driver_frame_fits(unsigned width, unsigned height);

struct audio_statistics
{
    unsigned samples;
    float average_buffer_saturation;
    float std_deviation_percentage;
    float close_to_underrun;
    float close_to_blocking;
};
bool audio_compute_buffer_statistics(audio_statistics *stats);
// The buffer statistics from a given sample set (count c, buffer size b).
bool audio_compute_buffer_statistics_from(const unsigned *free_samples, uint64_t count,
                                          size_t buffer_size, audio_statistics *stats);

// Answers the core's hardware context queries and draws the input overlays (frontend_wire()
// calls it).
void video_driver_install(void);

#endif
