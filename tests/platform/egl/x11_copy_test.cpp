// A software rasteriser's window under Xvfb: the window context driver's surface is a pbuffer
// whose frames a thread copies into the X11 window. What the X server then shows is each frame
// right side up, a resized window's frames at its new size, and the program's GL state as it was.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <egl/egl_uwp.h>

#include <GLES3/gl3.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include <winrt/ui/core_application.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "../../../platform/egl/x11_picture_sink.h"
#include "support/allocation_probe.h"
#include "support/gl_objects.h"

// What the X server shows of the window at (x, y), y from the top, as RGB; empty when headless.
std::vector<uint8_t> window_pixel(winrt_ui::CoreWindow &window, int x, int y);

namespace
{

typedef EGLDisplay(EGLAPIENTRY *get_platform_display_t)(EGLenum, void *, const EGLint *);

EGLDisplay window_display()
{
    auto get_display =
        (get_platform_display_t)uwp_egl::eglGetProcAddress("eglGetPlatformDisplayEXT");
    const EGLint d3d11[] = {EGL_PLATFORM_ANGLE_TYPE_ANGLE, EGL_PLATFORM_ANGLE_TYPE_D3D11_ANGLE,
                            EGL_NONE};
    return get_display ? get_display(EGL_PLATFORM_ANGLE_ANGLE, EGL_DEFAULT_DISPLAY, d3d11)
                       : EGL_NO_DISPLAY;
}

// The window context driver's display, context and window surface, torn down in its order.
struct WindowGl
{
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLContext ctx = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;

    bool make(winrt_ui::CoreWindow &window)
    {
        dpy = window_display();
        if (dpy == EGL_NO_DISPLAY || !uwp_egl::eglInitialize(dpy, nullptr, nullptr))
            return false;
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_ES3_BIT,
                                  EGL_SURFACE_TYPE,
                                  EGL_WINDOW_BIT,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_NONE};
        EGLConfig config = nullptr;
        EGLint matched = 0;
        if (!uwp_egl::eglChooseConfig(dpy, attribs, &config, 1, &matched) || matched != 1)
            return false;
        const EGLint ctx_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
        eglBindAPI(EGL_OPENGL_ES_API);
        ctx = uwp_egl::eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctx_attribs);
        surface =
            uwp_egl::eglCreateWindowSurface(dpy, config, (EGLNativeWindowType)&window, nullptr);
        return ctx != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE &&
               uwp_egl::eglMakeCurrent(dpy, surface, surface, ctx);
    }
    ~WindowGl()
    {
        if (dpy == EGL_NO_DISPLAY)
            return;
        uwp_egl::eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (ctx != EGL_NO_CONTEXT)
            uwp_egl::eglDestroyContext(dpy, ctx);
        if (surface != EGL_NO_SURFACE)
            uwp_egl::eglDestroySurface(dpy, surface);
        uwp_egl::eglTerminate(dpy);
    }
};

// The whole surface in one colour, and its top rows (GL's last ones) in another.
void paint(int width, int height, const float rgb[3], int top_rows, const float top[3])
{
    glViewport(0, 0, width, height);
    glClearColor(rgb[0], rgb[1], rgb[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, height - top_rows, width, top_rows);
    glClearColor(top[0], top[1], top[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

// A framebuffer of the current context whose colour is a texture of the size given, bound to
// `target`; both deleted at the end (the framebuffer unbound from reading first).
struct TextureFramebuffer
{
    GLuint fbo = 0, tex = 0;
    TextureFramebuffer(int width, int height, GLenum target)
    {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(target, fbo);
        glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    }
    ~TextureFramebuffer()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &tex);
    }
};

const float red[3] = {1, 0, 0}, green[3] = {0, 1, 0}, blue[3] = {0, 0, 1}, white[3] = {1, 1, 1};
const std::vector<uint8_t> kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kWhite{255, 255, 255};

class X11Copy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.TryResizeView(96, 64));
        ASSERT_FALSE(window.IsHeadless()) << "no X display";
        ASSERT_TRUE(gl.make(window));
        if (!uwp_egl::copies_into_window(gl.surface))
            GTEST_SKIP() << "the GL driver draws in hardware: its window surface is used";
    }

    winrt_ui::CoreWindow window;
    WindowGl gl;
};

struct Spot
{
    int x, y; // from the window's top left
    std::vector<uint8_t> rgb;
};

TEST_F(X11Copy, EachSwappedFrameIsShownRightSideUpAndTheNextReplacesIt)
{
    paint(96, 64, red, 16, green);
    ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
    for (const Spot &s :
         {Spot{5, 2, kGreen}, Spot{5, 15, kGreen}, Spot{5, 16, kRed}, Spot{95, 63, kRed}})
        EXPECT_EQ(window_pixel(window, s.x, s.y), s.rgb) << s.x << "," << s.y;

    // Frames swapped faster than they are shown: the last one is what the window keeps.
    for (int i = 0; i < 5; ++i)
    {
        paint(96, 64, i % 2 ? white : red, 8, green);
        ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    }
    paint(96, 64, blue, 8, white);
    ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
    EXPECT_EQ(window_pixel(window, 40, 3), kWhite);
    EXPECT_EQ(window_pixel(window, 40, 30), kBlue);

    // A resized window: the swap after the resize hands over the old frame and makes the
    // surface the window's new size, at which the next frame is shown.
    ASSERT_TRUE(window.TryResizeView(160, 120));
    ASSERT_EQ(window.Width(), 160);
    paint(96, 64, red, 4, red);
    ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    EGLint w = 0, h = 0;
    ASSERT_TRUE(uwp_egl::eglQuerySurface(gl.dpy, gl.surface, EGL_WIDTH, &w));
    ASSERT_TRUE(uwp_egl::eglQuerySurface(gl.dpy, gl.surface, EGL_HEIGHT, &h));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    paint(160, 120, blue, 10, green);
    ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
    for (const Spot &s : {Spot{150, 5, kGreen}, Spot{150, 115, kBlue}, Spot{2, 110, kBlue}})
        EXPECT_EQ(window_pixel(window, s.x, s.y), s.rgb) << s.x << "," << s.y;
}

TEST_F(X11Copy, TheSwapLeavesTheProgramsReadStateAsItWas)
{
    TextureFramebuffer read(4, 4, GL_READ_FRAMEBUFFER);
    GLuint pack = 0;
    glGenBuffers(1, &pack);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);

    paint(96, 64, green, 1, green);
    ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    GLint read_fbo = -1, pack_buffer = -1, alignment = -1, row_length = -1;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
    EXPECT_EQ(read_fbo, GLint(read.fbo));
    EXPECT_EQ(pack_buffer, GLint(pack));
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(row_length, 7);
    ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
    EXPECT_EQ(window_pixel(window, 50, 50), kGreen);

    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &pack);
}

// A framebuffer named for the swap (a texture larger than the surface) is what that swap shows,
// read from its bottom left at the surface's size and right side up (or, named as holding its
// picture top row first, with its rows as they are); the surface itself is not read. The naming
// holds for that one swap: the next shows the surface again.
TEST_F(X11Copy, AFramebufferNamedForTheSwapIsShownInItsPlaceOnce)
{
    TextureFramebuffer picture(128, 96, GL_FRAMEBUFFER);
    paint(128, 96, white, 0, white);
    paint(96, 64, blue, 16, green);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    paint(96, 64, red, 1, red);

    const auto shows_picture = [&](bool top_row_first, std::initializer_list<Spot> spots)
    {
        SCOPED_TRACE(top_row_first ? "top row first" : "bottom row first");
        ASSERT_TRUE(uwp_egl::show_framebuffer_at_swap(gl.surface, picture.fbo, top_row_first));
        ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
        ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
        for (const Spot &s : spots)
            EXPECT_EQ(window_pixel(window, s.x, s.y), s.rgb) << s.x << "," << s.y;
    };
    shows_picture(
        false, {Spot{5, 2, kGreen}, Spot{90, 15, kGreen}, Spot{5, 16, kBlue}, Spot{95, 63, kBlue}});
    GLint read_fbo = -1;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fbo);
    EXPECT_EQ(read_fbo, 0);

    ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
    EXPECT_EQ(window_pixel(window, 5, 2), kRed);
    EXPECT_EQ(window_pixel(window, 50, 50), kRed);

    shows_picture(
        true, {Spot{5, 2, kBlue}, Spot{95, 47, kBlue}, Spot{5, 48, kGreen}, Spot{90, 63, kGreen}});
}

// A window surface's swaps keep the display's pace at EGL's default interval of 1 (the
// software rasteriser's own window surface has none to keep), and do not wait at 0.
TEST_F(X11Copy, SwapsAtIntervalOneComeARefreshApart)
{
    SDL_DisplayMode mode;
    int hz = 0;
    const int index = SDL_GetWindowDisplayIndex((SDL_Window *)window.NativeWindow());
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0)
        hz = mode.refresh_rate;
    if (hz <= 0 || hz > 1000)
        hz = 60;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 7; ++i)
    {
        paint(96, 64, i % 2 ? red : blue, 1, green);
        ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    }
    // Six intervals at least between the first swap and the seventh.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(6000000 / hz));
    ASSERT_TRUE(uwp_egl::eglSwapInterval(gl.dpy, 0));
    ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
    EXPECT_EQ(window_pixel(window, 50, 50), kBlue);
}

// The window with the rasteriser drawing each frame inside its flush.
class X11CopyInline : public X11Copy
{
protected:
    qvtest::rasterise_in_flush inline_rasteriser;
};

// The copied window's pixel buffers and fences belong to its slots, not to a swap: after N swaps
// and after 2N more (some shown, some replaced by the next before they were), the GL objects are
// the same and the live heap, the driver's included, has not grown.
TEST_F(X11CopyInline, ManySwapsHoldNoMoreGlObjectsNorHeapThanFew)
{
    if (!allocation_probe::available())
        GTEST_SKIP() << "the live heap is seen through the address sanitizer only";
    ASSERT_TRUE(uwp_egl::eglSwapInterval(gl.dpy, 0));
    auto swaps = [&](int n)
    {
        for (int i = 0; i < n; ++i)
        {
            paint(96, 64, i % 2 ? red : blue, 1 + i % 8, green);
            ASSERT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
            if (i % 3 == 2)
                ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
        }
        ASSERT_TRUE(uwp_egl::wait_until_shown(gl.surface, 10000));
        glFinish();
    };
    const int n = 90;
    swaps(n);
    const qvtest::gl_object_counts after_n = qvtest::gl_live_objects();
    const size_t heap_n = allocation_probe::live_bytes();
    swaps(2 * n);
    EXPECT_EQ(qvtest::gl_live_objects(), after_n);
    const size_t heap_3n = allocation_probe::live_bytes();
    EXPECT_LT(heap_3n > heap_n ? heap_3n - heap_n : 0, (size_t)4096)
        << heap_n << " bytes live after " << n << " swaps, " << heap_3n << " after " << 3 * n;
}

// The picture sink alone, through shared memory and through plain image requests (for a server
// that cannot attach our memory): the pixels reach the window either way, and a picture larger
// than the first segment takes a larger one.
TEST(X11PictureSink, BothWaysShowTheSamePixels)
{
    winrt_ui::CoreWindow window;
    ASSERT_TRUE(window.TryResizeView(200, 150));
    ASSERT_FALSE(window.IsHeadless()) << "no X display";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo((SDL_Window *)window.NativeWindow(), &info));
    for (bool shm : {true, false})
    {
        std::string why;
        auto sink = uwp_egl::X11PictureSink::open(std::getenv("DISPLAY"),
                                                  uint32_t(info.info.x11.window), &why, shm);
        ASSERT_TRUE(sink) << why;
        EXPECT_EQ(sink->shared_memory(), shm);
        for (int size : {100, 200})
        {
            const int w = size, h = size * 3 / 4;
            uint8_t *p = sink->picture(w, h);
            ASSERT_NE(p, nullptr);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x, p += 4)
                {
                    // Blue, green, red, unused: red on the left half, green below row 10.
                    p[0] = uint8_t(shm ? 0 : 255);
                    p[1] = uint8_t(y >= 10 ? 255 : 0);
                    p[2] = uint8_t(x < w / 2 ? 255 : 0);
                    p[3] = 0;
                }
            ASSERT_TRUE(sink->show());
            const uint8_t b = shm ? 0 : 255;
            EXPECT_EQ(window_pixel(window, 1, 1), (std::vector<uint8_t>{255, 0, b})) << size;
            EXPECT_EQ(window_pixel(window, w - 1, h - 1), (std::vector<uint8_t>{0, 255, b}))
                << size;
        }
    }
}

// A window that is gone (destroyed by another client, as a window manager's forced close or a
// killed client leaves it) refuses the next picture with an error: the sink answers at once that
// nothing will show any more, either way, instead of waiting out its bound for a completion that
// never comes and answering that the picture was shown (the wait held the program's exit, which
// joins the thread that shows the pictures, a second after the window had closed).
TEST(X11PictureSink, AWindowThatIsGoneEndsTheShowing)
{
    // The window's own connection (SDL's) then meets the errors of a window that is gone too.
    XErrorHandler kept = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    for (bool shm : {true, false})
    {
        SCOPED_TRACE(shm ? "shared memory" : "plain requests");
        winrt_ui::CoreWindow window;
        ASSERT_TRUE(window.TryResizeView(64, 48));
        ASSERT_FALSE(window.IsHeadless()) << "no X display";
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo((SDL_Window *)window.NativeWindow(), &info));
        std::string why;
        auto sink = uwp_egl::X11PictureSink::open(std::getenv("DISPLAY"),
                                                  uint32_t(info.info.x11.window), &why, shm);
        ASSERT_TRUE(sink) << why;
        ASSERT_NE(sink->picture(64, 48), nullptr);
        ASSERT_TRUE(sink->show()) << "the window takes pictures while it is there";

        Display *other = XOpenDisplay(std::getenv("DISPLAY"));
        ASSERT_NE(other, nullptr);
        XDestroyWindow(other, info.info.x11.window);
        XSync(other, False);
        XCloseDisplay(other);
        ASSERT_NE(sink->picture(64, 48), nullptr);
        EXPECT_FALSE(sink->show());
    }
    XSetErrorHandler(kept);
}

TEST(X11CopySetting, ZeroKeepsTheX11WindowSurface)
{
    setenv("QV_EGL_X11_COPY", "0", 1);
    winrt_ui::CoreWindow window;
    ASSERT_TRUE(window.TryResizeView(96, 64));
    ASSERT_FALSE(window.IsHeadless()) << "no X display";
    {
        WindowGl gl;
        ASSERT_TRUE(gl.make(window));
        EXPECT_FALSE(uwp_egl::copies_into_window(gl.surface));
        EXPECT_FALSE(uwp_egl::show_framebuffer_at_swap(gl.surface, 0, false));
        paint(96, 64, blue, 1, blue);
        EXPECT_TRUE(uwp_egl::eglSwapBuffers(gl.dpy, gl.surface));
    }
    unsetenv("QV_EGL_X11_COPY");
}

} // namespace
