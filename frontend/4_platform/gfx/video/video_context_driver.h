// Graphics context drivers: the record that binds a graphics API to the window, the "null" context
// driver, and the video layer's glue around the chosen one (capability flags, API id, the core's
// hardware context, framebuffer and function lookup).
#ifndef GFX_VIDEO_CONTEXT_DRIVER_H
#define GFX_VIDEO_CONTEXT_DRIVER_H

#include <cstdint>

#include <vantric.h>

struct video_info_t;
struct input_driver;
struct settings_t;
struct frontend_state_t;

enum video_context_api
{
    GFX_CTX_NONE = 0,
    GFX_CTX_OPENGL_API = 1,
    GFX_CTX_OPENGL_ES_API = 2,
    GFX_CTX_DIRECT3D9_API = 4,
    GFX_CTX_DIRECT3D10_API = 5,
    GFX_CTX_DIRECT3D11_API = 6,
    GFX_CTX_DIRECT3D12_API = 7,
    GFX_CTX_VULKAN_API = 9,
    GFX_CTX_METAL_API = 10
};

// Bit 1 of the context flags: a desktop core GL context.
#define GFX_CTX_FLAGS_GL_CORE_CONTEXT 1
// Bit 16 of a context's flags: its surface is never shown (an off-screen surface, no display).
#define GFX_CTX_FLAGS_SURFACE_UNSEEN 16

struct video_context_driver_t
{
    void *(*init)(void *video_driver);
    void (*destroy)(void *data);
    unsigned (*get_api)(void *data);
    bool (*bind_api)(void *video_driver, unsigned api, unsigned major, unsigned minor);
    void (*swap_interval)(void *data, int interval);
    bool (*set_video_mode)(void *data, unsigned width, unsigned height, bool fullscreen);
    void (*get_video_size)(void *data, unsigned *width, unsigned *height);
    float (*get_refresh_rate)(void *data);
    void (*get_video_output_size)(void *data, unsigned *width, unsigned *height);
    void (*get_video_output_prev)(void *data);
    void (*get_video_output_next)(void *data);
    bool (*get_metrics)(void *data, unsigned type, float *value);
    float (*window_aspect)(void *data, unsigned width, unsigned height);
    void (*frame_notify)(void *data);
    void (*check_window)(void *data, bool *quit, bool *resize, unsigned *width, unsigned *height);
    bool (*set_resize)(void *data, unsigned width, unsigned height);
    bool (*has_focus)(void *data);
    bool (*suppress_screensaver)(void *data, bool enable);
    bool has_windowed;
    void (*swap_buffers)(void *data);
    void (*input_driver)(void *data, const char *joypad_name, const ::input_driver **input,
                         void **input_data);
    vexa_proc_address_t (*get_proc_address)(const char *sym);
    bool (*image_target_init)(void *data, const video_info_t *video);
    bool (*image_target_write)(void *data, const void *frame, unsigned width, unsigned height,
                               unsigned pitch, bool rgb32, unsigned index, void **image_handle);
    void (*show_mouse)(void *data, bool state);
    const char *ident;
    uint32_t (*get_flags)(void *data);
    void (*set_flags)(void *data, uint32_t flags);
    void (*bind_hw_render)(void *data, bool enable);
    void *reserved;
    void (*make_current)(bool release);
    // A frame not presented keeps the display's pace: waits as a swap at the interval in force
    // would, showing nothing. False (or absent) when the context cannot wait without a swap.
    bool (*keep_pace)(void *data);
    // The next swap shows the colour of `framebuffer` (the surface's size, from its bottom left;
    // with top_row_first its rows hold the picture top row first) in place of the surface's: a
    // picture already drawn pixel for pixel need not be drawn into the surface. False (or absent)
    // when the surface shows only itself; then it is drawn into.
    bool (*show_framebuffer_at_swap)(void *data, unsigned framebuffer, bool top_row_first);
};

// The list: "egl_uwp", then "null", then a terminating null entry.
extern const video_context_driver_t *const gfx_ctx_drivers[];
extern const video_context_driver_t gfx_ctx_null;
extern const video_context_driver_t gfx_ctx_egl_uwp;

// Chooses and starts a context driver: the one named first, then every one in list order.
const video_context_driver_t *video_context_driver_init_first(settings_t *settings,
                                                              void *video_data, const char *ident,
                                                              unsigned api, unsigned major,
                                                              unsigned minor, bool hw_render_ctx,
                                                              void **ctx_data);
// Copies the record into the current-context copy; false for a null record.
bool video_context_driver_set(const video_context_driver_t *record);
// Empties a record in place (destroy, get_api, get_refresh_rate, has_focus and has_windowed stay).
void video_context_driver_reset(video_context_driver_t *record);
// Empties the current-context copy and forgets the context data.
void video_context_driver_destroy(void);
// The current-context copy and its data.
video_context_driver_t *video_context_driver_get_ptr(void);
void *video_context_driver_get_data(void);
// Installs the false-answering metrics stub when the current copy has none.
void video_context_driver_ensure_metrics(void);
// Flags a back end asks of its context: passed on, or kept until the next query when the context
// driver cannot take them.
void video_context_driver_set_flags(uint32_t flags);

unsigned video_driver_get_api_id(void);
// A capability bit: set in the poke table's flags, else in the context's.
bool video_driver_test_flag(unsigned bit);
void video_driver_destroy_hw_context(void);
uintptr_t video_driver_get_current_framebuffer(void);
vexa_proc_address_t video_driver_get_proc_address(const char *sym);

#endif
