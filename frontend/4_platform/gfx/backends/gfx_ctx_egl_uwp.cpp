// "egl_uwp": the OpenGL ES context on the application's core window through EGL.
#include <cstdlib>
#include <cstring>

#include <GLES2/gl2.h>
#include <egl/egl_uwp.h>

#include <dynamic/dylib.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/driver_list.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver_stubs.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_window.h"

namespace
{

using uwp_egl::eglChooseConfig;
using uwp_egl::eglCreateContext;
using uwp_egl::eglCreateWindowSurface;
using uwp_egl::eglDestroyContext;
using uwp_egl::eglDestroySurface;
using uwp_egl::eglGetConfigAttrib;
using uwp_egl::eglGetConfigs;
using uwp_egl::eglGetCurrentContext;
using uwp_egl::eglGetError;
using uwp_egl::eglGetProcAddress;
using uwp_egl::eglInitialize;
using uwp_egl::eglMakeCurrent;
using uwp_egl::eglSwapBuffers;
using uwp_egl::eglSwapInterval;
using uwp_egl::eglTerminate;

// The handle that egl_uwp_init returns and the other slots receive as their first argument. It
// carries the swap interval alone; the display, contexts and surface are in the process-wide egl
// below, so two handles would share them.
struct egl_uwp_ctx_data
{
    // The last interval asked for, whether or not a surface existed to take it. It starts at 0
    // from calloc, and egl_uwp_set_video_mode applies it to each new surface.
    int interval;
};

// EGL binds one current context per thread and the frontend has one window: the EGL state is
// kept once per process.
struct egl_state
{
    // Set only once eglInitialize has succeeded, so EGL_NO_DISPLAY means that nothing is up, and
    // the other functions test it before they touch EGL.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    EGLContext context = EGL_NO_CONTEXT;
    // Shares its objects with context. It exists only if use_hw_ctx was already set when
    // create_gles_context ran.
    EGLContext hw_context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    // Written by egl_uwp_bind_hw_render even while there is no display. egl_teardown leaves it
    // alone, so the wish carries over to the next context.
    bool use_hw_ctx = false;
    // The library that egl_uwp_get_proc_address searches: loaded at init if not yet open, closed
    // by release_gles.
    dylib_t gles = nullptr;
};

egl_state egl;

// Pairs of name and value ended by EGL_NONE. eglChooseConfig reads the sizes as minimums, so a
// config with a 24-bit depth buffer also satisfies the 16 asked for here.
const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_SURFACE_TYPE,
                                 EGL_WINDOW_BIT,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 16,
                                 EGL_NONE};
const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
const EGLint surface_attribs[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};

// One ANGLE renderer to try: a label for the log and the attribute list for its display.
struct platform_display
{
    const char *label;
    // The longest row holds three pairs and the terminator, 3 * 2 + 1 = 7; a row with a fourth
    // pair needs a larger array.
    EGLint attribs[7];
};

// Tried from top to bottom, and the first one that initializes is kept, so the order is the
// preference: full Direct3D 11, then feature level 9_3, then the WARP software renderer.
const platform_display platform_displays[] = {
    {"D3D11 Backend",
     {EGL_PLATFORM_ANGLE_TYPE_ANGLE, EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE, EGL_NONE}},
    {"D3D11 FL9_3 Backend",
     {EGL_PLATFORM_ANGLE_TYPE_ANGLE, EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE,
      EGL_PLATFORM_ANGLE_MAX_VERSION_MAJOR_ANGLE, 9, EGL_PLATFORM_ANGLE_MAX_VERSION_MINOR_ANGLE, 3,
      EGL_NONE}},
    {"D3D11 WARP Software Render Backend",
     {EGL_PLATFORM_ANGLE_TYPE_ANGLE, EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE,
      EGL_PLATFORM_ANGLE_DEVICE_TYPE_ANGLE, EGL_PLATFORM_ANGLE_DEVICE_TYPE_WARP_ANGLE, EGL_NONE}},
};

// Logs the calling thread's EGL error. eglGetError also resets the error, so this belongs right
// after the failed call: another EGL call in between replaces the code. A code without a case is
// logged as Unknown beside its hexadecimal value.
void egl_report_error(void)
{
    EGLint code = eglGetError();
    const char *name = "Unknown";
    switch (code)
    {
        case 0x3000:
            name = "EGL_SUCCESS";
            break;
        case 0x3002:
            name = "EGL_BAD_ACCESS";
            break;
        case 0x3003:
            name = "EGL_BAD_ALLOC";
            break;
        case 0x3004:
            name = "EGL_BAD_ATTRIBUTE";
            break;
        case 0x3005:
            name = "EGL_BAD_CONFIG";
            break;
        case 0x3006:
            name = "EGL_BAD_CONTEXT";
            break;
        case 0x3007:
            name = "EGL_BAD_CURRENT_SURFACE";
            break;
        case 0x3008:
            name = "EGL_BAD_DISPLAY";
            break;
        case 0x3009:
            name = "EGL_BAD_MATCH";
            break;
        case 0x300A:
            name = "EGL_BAD_NATIVE_PIXMAP";
            break;
        case 0x300B:
            name = "EGL_BAD_NATIVE_WINDOW";
            break;
        case 0x300C:
            name = "EGL_BAD_PARAMETER";
            break;
        case 0x300D:
            name = "EGL_BAD_SURFACE";
            break;
        default:
            break;
    }
    log_error("[EGL]: #0x%x, %s\n", (unsigned)code, name);
}

typedef EGLDisplay(EGLAPIENTRY *get_platform_display_t)(EGLenum, void *, const EGLint *);

// Builds the state in the order EGL needs: display, config, context, optional shared context,
// window surface, and then makes it current. A failure returns at once and leaves what was already
// made in egl; egl_uwp_set_video_mode then calls egl_teardown, which tests each handle before
// destroying it.
bool create_gles_context(void)
{
    for (const platform_display &pd : platform_displays)
    {
        log_info("[ANGLE] Trying %s...\n", pd.label);
        get_platform_display_t get_display =
            (get_platform_display_t)eglGetProcAddress("eglGetPlatformDisplayEXT");
        // The entry point belongs to an extension. Without it no row can succeed, and the loop
        // ends with display still unset.
        if (!get_display)
            continue;
        EGLDisplay dpy = get_display(EGL_PLATFORM_ANGLE_ANGLE, EGL_DEFAULT_DISPLAY, pd.attribs);
        if (dpy == EGL_NO_DISPLAY)
            continue;
        EGLint major = 0, minor = 0;
        // A display may be handed out for a renderer that cannot start, so only a successful
        // eglInitialize settles the choice; otherwise the display is terminated and the next row
        // gets its turn.
        if (eglInitialize(dpy, &major, &minor))
        {
            egl.display = dpy;
            log_info("[EGL]: EGL version: %d.%d\n", major, minor);
            break;
        }
        eglTerminate(dpy);
    }
    if (egl.display == EGL_NO_DISPLAY)
    {
        egl_report_error();
        return false;
    }

    EGLint count = 0;
    // With a null array the call only reports how many configs exist, which sizes the array for
    // the real query.
    if (!eglGetConfigs(egl.display, nullptr, 0, &count) || count < 1)
    {
        log_error("[EGL]: No configs to choose from.\n");
        egl_report_error();
        return false;
    }
    EGLConfig *configs = (EGLConfig *)std::malloc(sizeof(EGLConfig) * (size_t)count);
    if (!configs)
        return false;
    EGLint matched = 0;
    // eglChooseConfig succeeds even when nothing matches, so the number of matches has to be
    // tested as well.
    if (!eglChooseConfig(egl.display, config_attribs, configs, count, &matched) || matched == 0)
    {
        std::free(configs);
        log_error("[EGL]: No EGL configs with appropriate attributes.\n");
        egl_report_error();
        return false;
    }
    // A config is a handle that belongs to the display, so it outlives the array it was read from.
    egl.config = configs[0];
    std::free(configs);

    EGLint visual = 0;
    if (!eglGetConfigAttrib(egl.display, egl.config, EGL_NATIVE_VISUAL_ID, &visual))
    {
        log_error("[EGL]: egl_get_native_visual_id failed.\n");
        return false;
    }

    egl.context = eglCreateContext(egl.display, egl.config, EGL_NO_CONTEXT, context_attribs);
    if (egl.context == EGL_NO_CONTEXT)
    {
        egl_report_error();
        return false;
    }
    egl.hw_context = EGL_NO_CONTEXT;
    if (egl.use_hw_ctx)
    {
        // Passing egl.context as the share context lets both see the same textures: what a core
        // draws through this one can be sampled by the driver in the other.
        egl.hw_context = eglCreateContext(egl.display, egl.config, egl.context, context_attribs);
        log_info("[EGL]: Created shared context: %p.\n", (void *)egl.hw_context);
        if (egl.hw_context == EGL_NO_CONTEXT)
        {
            egl_report_error();
            return false;
        }
    }

    winrt_ui::CoreWindow *window = uwp_get_core_window();
    egl.surface = eglCreateWindowSurface(egl.display, egl.config, (EGLNativeWindowType)window,
                                         surface_attribs);
    if (egl.surface == EGL_NO_SURFACE)
        return false;
    // From here on GL calls work on this thread; before it there is no current context for them.
    if (!eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context))
        return false;
    log_info("[EGL]: Current context: %p.\n", (void *)eglGetCurrentContext());
    log_info("[EGL]: Drawing into %s.\n", uwp_egl::platform_in_use() == uwp_egl::platform::x11
                                              ? "the X11 window"
                                              : "an off-screen surface of the window's size");
    return true;
}

// Takes down whatever create_gles_context managed to make, in part or in full. A second call finds
// no display and merely resets the handles again.
void egl_teardown(void)
{
    if (egl.display != EGL_NO_DISPLAY)
    {
        if (egl.context != EGL_NO_CONTEXT)
        {
            glFlush();
            glFinish();
        }
        // EGL puts off the destruction of a context or surface that is still current, so
        // everything is unbound before the destroy calls.
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (egl.context != EGL_NO_CONTEXT)
            eglDestroyContext(egl.display, egl.context);
        if (egl.hw_context != EGL_NO_CONTEXT)
            eglDestroyContext(egl.display, egl.hw_context);
        if (egl.surface != EGL_NO_SURFACE)
            eglDestroySurface(egl.display, egl.surface);
        eglTerminate(egl.display);
    }
    // The handles go back to their empty values because the guards in the swap, pace and bind
    // functions, and the display test in create_gles_context, rely on them.
    egl.display = EGL_NO_DISPLAY;
    egl.config = nullptr;
    egl.context = EGL_NO_CONTEXT;
    egl.hw_context = EGL_NO_CONTEXT;
    egl.surface = EGL_NO_SURFACE;
}

void release_gles(void)
{
    if (!egl.gles)
        return;
    dylib_close(egl.gles);
    egl.gles = nullptr;
    // Empties the loader's error text, so a message that closing may have left is not taken for a
    // later failure.
    dylib_error_text[0] = '\0';
}

// Makes no EGL object: those come with egl_uwp_set_video_mode. A library that does not load is no
// failure here; egl_uwp_get_proc_address then answers null for every name.
void *egl_uwp_init(void *)
{
    egl_uwp_ctx_data *data = (egl_uwp_ctx_data *)std::calloc(1, sizeof(*data));
    if (!data)
        return nullptr;
    if (!egl.gles)
        egl.gles = dylib_load("libGLESv2.dll");
    return data;
}

// The contexts go before the library. Pointers obtained from egl_uwp_get_proc_address must not be
// used after this call.
void egl_uwp_destroy(void *data)
{
    if (!data)
        return;
    egl_teardown();
    release_gles();
    std::free(data);
}

unsigned egl_uwp_get_api(void *)
{
    return GFX_CTX_OPENGL_ES_API;
}

// Accepts OpenGL ES and nothing else. The version asked for is ignored, since context_attribs
// fixes the client version.
bool egl_uwp_bind_api(void *, unsigned api, unsigned, unsigned)
{
    return api == GFX_CTX_OPENGL_ES_API;
}

// Records the interval first and applies it only where a context is current, because
// eglSwapInterval acts on the current context's surface. A call made before the video mode is set
// therefore just leaves its value for egl_uwp_set_video_mode.
void egl_uwp_swap_interval(void *data, int interval)
{
    egl_uwp_ctx_data *ctx = (egl_uwp_ctx_data *)data;
    if (!ctx || ctx->interval == interval)
        return;
    ctx->interval = interval;
    if (egl.display != EGL_NO_DISPLAY && eglGetCurrentContext() != EGL_NO_CONTEXT &&
        !eglSwapInterval(egl.display, interval))
    {
        log_error("[EGL]: eglSwapInterval(%i) failed.\n", interval);
        egl_report_error();
    }
}

// A window that refuses the size is only logged; the result depends on the GL context alone. After
// a failure the handle itself stays allocated, so egl_uwp_destroy must still be called for it.
bool egl_uwp_set_video_mode(void *data, unsigned width, unsigned height, bool fullscreen)
{
    if (!win32_set_video_mode(width, height, fullscreen))
        log_error("[UWP EGL]: win32_set_video_mode failed.\n");
    if (create_gles_context())
    {
        // The interval asked for before there was a context (the driver asks first) applies to
        // the new surface, which would otherwise keep EGL's default of 1.
        if (data && !eglSwapInterval(egl.display, ((egl_uwp_ctx_data *)data)->interval))
        {
            log_error("[EGL]: eglSwapInterval(%i) failed.\n", ((egl_uwp_ctx_data *)data)->interval);
            egl_report_error();
        }
        return true;
    }
    log_error("[UWP EGL]: create_gles_context failed.\n");
    if (data)
    {
        egl_teardown();
        release_gles();
    }
    return false;
}

void egl_uwp_get_video_size(void *, unsigned *width, unsigned *height)
{
    // Only the size is wanted, so the quit and resize answers end in locals.
    bool quit = false, resize = false;
    uwp_check_window(nullptr, &quit, &resize, width, height);
}

bool egl_uwp_has_focus(void *)
{
    return uwp_has_focus();
}

void egl_uwp_swap_buffers(void *)
{
    if (egl.display != EGL_NO_DISPLAY && egl.surface != EGL_NO_SURFACE)
        eglSwapBuffers(egl.display, egl.surface);
}

bool egl_uwp_keep_pace(void *)
{
    return egl.display != EGL_NO_DISPLAY && egl.surface != EGL_NO_SURFACE &&
           uwp_egl::keep_pace(egl.surface);
}

bool egl_uwp_show_framebuffer_at_swap(void *, unsigned framebuffer, bool top_row_first)
{
    return egl.display != EGL_NO_DISPLAY && egl.surface != EGL_NO_SURFACE &&
           uwp_egl::show_framebuffer_at_swap(egl.surface, framebuffer, top_row_first);
}

void egl_uwp_input_driver(void *, const char *joypad_name, const input_driver **input,
                          void **input_data)
{
    input_driver_init_for_window(joypad_name, input, input_data);
}

// Null means that the library or the name is missing. gl_init stores such results as they are, and
// the null pointer later marks the feature as absent.
vexa_proc_address_t egl_uwp_get_proc_address(const char *sym)
{
    if (!egl.gles || !sym)
        return nullptr;
    return (vexa_proc_address_t)dylib_proc(egl.gles, sym);
}

uint32_t egl_uwp_get_flags(void *)
{
    // GLSL only: slang presets are for the Direct3D drivers.
    uint32_t flags = 1u << 8;
    // Which platform is in use matters only once a surface exists, so this bit can change after
    // egl_uwp_set_video_mode; gl_init asks for the flags again at that point.
    if (egl.surface != EGL_NO_SURFACE &&
        uwp_egl::platform_in_use() == uwp_egl::platform::surfaceless)
        flags |= 1u << GFX_CTX_FLAGS_SURFACE_UNSEEN;
    return flags;
}

// Switches the thread between the core's context and the driver's, both on the same surface.
// Before there is a surface it only records the wish that create_gles_context reads.
void egl_uwp_bind_hw_render(void *, bool enable)
{
    egl.use_hw_ctx = enable;
    if (egl.display != EGL_NO_DISPLAY && egl.surface != EGL_NO_SURFACE)
        eglMakeCurrent(egl.display, egl.surface, egl.surface,
                       enable ? egl.hw_context : egl.context);
}

void uwp_check_window_ctx(void *data, bool *quit, bool *resize, unsigned *width, unsigned *height)
{
    uwp_check_window(data, quit, resize, width, height);
}

} // namespace

// The initializers are positional, so their order must follow the struct. A null slot is an
// operation this context lacks, which callers have to test for, as gl.cpp does with
// get_refresh_rate.
const video_context_driver_t gfx_ctx_egl_uwp = {
    egl_uwp_init,
    egl_uwp_destroy,
    egl_uwp_get_api,
    egl_uwp_bind_api,
    egl_uwp_swap_interval,
    egl_uwp_set_video_mode,
    egl_uwp_get_video_size,
    nullptr, // get_refresh_rate
    nullptr, // get_video_output_size
    nullptr, // get_video_output_prev
    nullptr, // get_video_output_next
    uwp_get_display_metrics,
    nullptr, // window_aspect
    nullptr, // frame_notify
    uwp_check_window_ctx,
    stub_return_false,
    egl_uwp_has_focus,
    nullptr, // suppress_screensaver
    true,
    egl_uwp_swap_buffers,
    egl_uwp_input_driver,
    egl_uwp_get_proc_address,
    nullptr, // image_target_init
    nullptr, // image_target_write
    uwp_show_mouse_cursor,
    "egl_uwp",
    egl_uwp_get_flags,
    nullptr, // set_flags
    egl_uwp_bind_hw_render,
    nullptr,
    nullptr, // make_current
    egl_uwp_keep_pace,
    egl_uwp_show_framebuffer_at_swap,
};
