// The EGL stand-in without a window system: the window context driver's platform request lands
// on Mesa's surfaceless platform, its window configuration and surface become a pbuffer of the
// window's size, swaps present nothing but still hand the frame to the driver, and the GLES library
// opens under its platform name with extension entry points found through EGL.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <egl/egl_uwp.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <dlfcn.h>
#include <unistd.h>

#include <win32/dylib.h>
#include <winrt/ui/core_application.h>

namespace
{

typedef EGLDisplay(EGLAPIENTRY *get_platform_display_t)(EGLenum, void *, const EGLint *);

// The display the window context driver asks for (ANGLE on Direct3D 11), or none.
EGLDisplay angle_d3d11_display(get_platform_display_t *entry = nullptr)
{
    auto get_display =
        (get_platform_display_t)uwp_egl::eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (entry)
        *entry = get_display;
    if (!get_display)
        return EGL_NO_DISPLAY;
    const EGLint d3d11[] = {EGL_PLATFORM_ANGLE_TYPE_ANGLE, EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE,
                            EGL_NONE};
    return get_display(EGL_PLATFORM_ANGLE_ANGLE, EGL_DEFAULT_DISPLAY, d3d11);
}

TEST(EglStandIn, AngleRequestBecomesASurfacelessPbufferOfTheWindowsSize)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    winrt_ui::CoreWindow window;
    ASSERT_TRUE(window.IsHeadless());
    ASSERT_TRUE(window.TryResizeView(96, 64));

    get_platform_display_t get_display = nullptr;
    EGLDisplay dpy = angle_d3d11_display(&get_display);
    ASSERT_NE(get_display, nullptr);
    ASSERT_NE(dpy, EGL_NO_DISPLAY);
    EXPECT_EQ(uwp_egl::platform_in_use(), uwp_egl::platform::surfaceless);
    ASSERT_TRUE(uwp_egl::eglInitialize(dpy, nullptr, nullptr));

    const EGLint attribs[] = {EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES2_BIT,
                              EGL_SURFACE_TYPE,
                              EGL_WINDOW_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              8,
                              EGL_DEPTH_SIZE,
                              16,
                              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint matched = 0;
    ASSERT_TRUE(uwp_egl::eglChooseConfig(dpy, attribs, &config, 1, &matched));
    ASSERT_EQ(matched, 1);
    EGLint surface_type = 0;
    ASSERT_TRUE(uwp_egl::eglGetConfigAttrib(dpy, config, EGL_SURFACE_TYPE, &surface_type));
    EXPECT_TRUE(surface_type & EGL_PBUFFER_BIT);

    const EGLint ctx_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = uwp_egl::eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attribs);
    ASSERT_NE(ctx, EGL_NO_CONTEXT);
    const EGLint surface_attribs[] = {EGL_RENDER_BUFFER, EGL_BACK_BUFFER, EGL_NONE};
    EGLSurface surface =
        uwp_egl::eglCreateWindowSurface(dpy, config, (EGLNativeWindowType)&window, surface_attribs);
    ASSERT_NE(surface, EGL_NO_SURFACE);
    EGLint w = 0, h = 0;
    ASSERT_TRUE(eglQuerySurface(dpy, surface, EGL_WIDTH, &w));
    ASSERT_TRUE(eglQuerySurface(dpy, surface, EGL_HEIGHT, &h));
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 64);
    ASSERT_TRUE(uwp_egl::eglMakeCurrent(dpy, surface, surface, ctx));
    EXPECT_EQ(uwp_egl::eglGetCurrentContext(), ctx);
    EXPECT_TRUE(uwp_egl::eglSwapBuffers(dpy, surface));
    EXPECT_EQ(uwp_egl::eglGetError(), EGL_SUCCESS);

    // The software (WARP) list goes to the surfaceless platform as well.
    const EGLint warp[] = {EGL_PLATFORM_ANGLE_TYPE_ANGLE, EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE,
                           EGL_PLATFORM_ANGLE_DEVICE_TYPE_ANGLE,
                           EGL_PLATFORM_ANGLE_DEVICE_TYPE_WARP_ANGLE, EGL_NONE};
    EXPECT_EQ(get_display(EGL_PLATFORM_ANGLE_ANGLE, EGL_DEFAULT_DISPLAY, warp), dpy);

    // Mesa's own error codes pass through.
    EXPECT_FALSE(uwp_egl::eglMakeCurrent(dpy, surface, surface, (EGLContext)&window));
    EXPECT_EQ(uwp_egl::eglGetError(), EGL_BAD_CONTEXT);

    uwp_egl::eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    uwp_egl::eglDestroySurface(dpy, surface);
    uwp_egl::eglDestroyContext(dpy, ctx);
    uwp_egl::eglTerminate(dpy);
}

// Anonymous resident memory of this process in bytes: the heap where queued commands would pile
// up. Pages of the mapped libraries are left out: on a busy machine the kernel drops and reads
// them back as it likes.
size_t anon_resident_bytes()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    size_t kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %zu kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib * 1024;
}

// A window's swap ends the frame in the driver; the pbuffer's must too. Without that, the
// commands of every frame stay queued in the driver and the program grows by megabytes a second
// (a headless run whose core shows no new picture).
TEST(EglStandIn, PbufferSwapsDoNotLetFramesPileUpInTheDriver)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    winrt_ui::CoreWindow window;
    ASSERT_TRUE(window.TryResizeView(1024, 768));
    EGLDisplay dpy = angle_d3d11_display();
    ASSERT_NE(dpy, EGL_NO_DISPLAY);
    ASSERT_TRUE(uwp_egl::eglInitialize(dpy, nullptr, nullptr));
    const EGLint attribs[] = {EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES2_BIT,
                              EGL_SURFACE_TYPE,
                              EGL_WINDOW_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint matched = 0;
    ASSERT_TRUE(uwp_egl::eglChooseConfig(dpy, attribs, &config, 1, &matched));
    ASSERT_EQ(matched, 1);
    const EGLint ctx_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = uwp_egl::eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attribs);
    ASSERT_NE(ctx, EGL_NO_CONTEXT);
    EGLSurface surface =
        uwp_egl::eglCreateWindowSurface(dpy, config, (EGLNativeWindowType)&window, nullptr);
    ASSERT_NE(surface, EGL_NO_SURFACE);
    ASSERT_TRUE(uwp_egl::eglMakeCurrent(dpy, surface, surface, ctx));

    // Each frame clears a part of the surface (a command for each of its tiles, where a clear of
    // the whole surface would only restart the frame) and swaps.
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 1, 1000, 700);
    auto frames = [&](int n)
    {
        for (int i = 0; i < n; i++)
        {
            glClearColor((float)(i & 1), 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            uwp_egl::eglSwapBuffers(dpy, surface);
        }
    };
    // Frames that pile up in the driver grow the program in every stretch of frames. What the
    // driver keeps for the frames it has in hand at once (more of them while its threads lag on
    // a busy machine) is bounded: it grows in one stretch, not in both.
    frames(200);
    const size_t start = anon_resident_bytes();
    frames(1500);
    const size_t middle = anon_resident_bytes();
    frames(1500);
    const size_t end = anon_resident_bytes();
    ASSERT_GT(start, 0u);
    const size_t first = middle > start ? middle - start : 0,
                 second = end > middle ? end - middle : 0;
    EXPECT_LT(std::min(first, second), (size_t)32 * 1024 * 1024)
        << "grew by " << first / 1024 << " KiB, then by " << second / 1024 << " KiB";

    uwp_egl::eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    uwp_egl::eglDestroySurface(dpy, surface);
    uwp_egl::eglDestroyContext(dpy, ctx);
    uwp_egl::eglTerminate(dpy);
}

TEST(EglStandIn, GlesLibraryOpensUnderItsPlatformName)
{
    HMODULE gles = LoadPackagedLibrary(L"libGLESv2.dll", 0);
    ASSERT_NE(gles, nullptr);
    EXPECT_NE(GetProcAddress(gles, "glClear"), nullptr);
    // An extension entry point the library does not export is found through EGL.
    EXPECT_NE(GetProcAddress(gles, "glEGLImageTargetTexture2DOES"), nullptr);
    EXPECT_EQ(GetProcAddress(gles, nullptr), nullptr);
    FreeLibrary(gles);
}

} // namespace
