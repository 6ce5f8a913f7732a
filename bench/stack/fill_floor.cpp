// The floor of a scene's frame rate: a minimal OpenGL ES 3 program that fills as many pixels a
// frame as the scene draws, with flat triangles and a fragment program that only writes a uniform
// colour, in an X window of the same size (EGL's window surface, swap interval 0), and prints its
// frames per second. bench_stack runs it beside each scene; what the scene reaches of it is what
// the scene's own work leaves of what the GL driver can fill.
//
//   fill_floor --pixels=N [--size=640x480] [--frames=SHORT,LONG]
//
// Each frame clears the window and draws N pixels: whole-window quads, then a band of the
// window's width for the rest, each draw in a colour of its own. The frames from SHORT to LONG
// are timed (the GL's work finished at both ends), which takes the start-up out. Prints
//   fill_floor <frames per second> <pixels a frame>
// and exits 0, or prints why it could not and exits 1. Every loop is bounded by its frame count.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

int fail(const char *why)
{
    std::printf("fill_floor: %s\n", why);
    return 1;
}

GLuint compile(GLenum kind, const char *text)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

} // namespace

int main(int argc, char **argv)
{
    double pixels = -1;
    int width = 640, height = 480;
    unsigned short_run = 60, long_run = 660;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind("--pixels=", 0) == 0)
            pixels = std::strtod(a.c_str() + 9, nullptr);
        else if (a.rfind("--size=", 0) == 0 &&
                 std::sscanf(a.c_str() + 7, "%dx%d", &width, &height) == 2)
            continue;
        else if (a.rfind("--frames=", 0) == 0 &&
                 std::sscanf(a.c_str() + 9, "%u,%u", &short_run, &long_run) == 2)
            continue;
        else
            return fail(("unknown option " + a).c_str());
    }
    if (!(pixels >= 0) || width < 16 || height < 16 || width > 8192 || height > 8192 ||
        short_run >= long_run || long_run > 100000 || pixels > 64.0 * width * height)
        return fail("usage: fill_floor --pixels=N [--size=WxH] [--frames=SHORT,LONG]");

    Display *x = XOpenDisplay(nullptr);
    if (x == nullptr)
        return fail("no X display");
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, unsigned(width),
                                              unsigned(height), 0, 0, 0);
    XStoreName(x, window, "fill_floor");
    XMapWindow(x, window);
    XSync(x, False);

    EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) ||
        !eglBindAPI(EGL_OPENGL_ES_API))
        return fail("EGL did not start on the X display");
    // The driver's first configuration of a window: the largest colour first, as EGL sorts them.
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    if (!eglChooseConfig(display, config_attribs, &config, 1, &configs) || configs < 1)
        return fail("no EGL configuration for an OpenGL ES 3 window");
    const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
    EGLSurface surface =
        eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    if (context == EGL_NO_CONTEXT || surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(display, surface, surface, context))
        return fail("no OpenGL ES 3 context on the window");
    eglSwapInterval(display, 0);

    const GLuint vs =
        compile(GL_VERTEX_SHADER, "#version 300 es\n"
                                  "in vec2 position;\n"
                                  "void main() { gl_Position = vec4(position, 0, 1); }\n");
    const GLuint fs = compile(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                                  "precision mediump float;\n"
                                                  "uniform vec4 colour;\n"
                                                  "out vec4 result;\n"
                                                  "void main() { result = colour; }\n");
    if (vs == 0 || fs == 0)
        return fail("the programs did not compile");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return fail("the program did not link");
    glUseProgram(program);
    const GLint colour = glGetUniformLocation(program, "colour");

    // Whole-window quads, then a band from the bottom for the rest (in rows of the window's width).
    const double window_pixels = double(width) * height;
    const unsigned whole = unsigned(pixels / window_pixels);
    const double band = (pixels - whole * window_pixels) / window_pixels * 2.0 - 1.0;
    std::vector<float> vertices;
    auto quad = [&](float top)
    {
        const float q[] = {-1, -1, 1, -1, 1, top, -1, -1, 1, top, -1, top};
        vertices.insert(vertices.end(), q, q + 12);
    };
    for (unsigned i = 0; i < whole; ++i)
        quad(1.0f);
    if (band > -1.0)
        quad(float(band));
    const GLsizei draws = GLsizei(vertices.size() / 12);
    GLuint buffer = 0, array = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glViewport(0, 0, width, height);

    std::chrono::steady_clock::time_point start;
    for (unsigned frame = 0; frame < long_run; ++frame)
    {
        if (frame == short_run)
        {
            glFinish();
            start = std::chrono::steady_clock::now();
        }
        glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        for (GLsizei d = 0; d < draws; ++d)
        {
            glUniform4f(colour, float((frame + d) % 7) / 7.0f, 0.5f, float(d % 3) / 3.0f, 1.0f);
            glDrawArrays(GL_TRIANGLES, d * 6, 6);
        }
        if (!eglSwapBuffers(display, surface))
            return fail("the swap failed");
        for (int events = 0; events < 64 && XPending(x) > 0; ++events)
        {
            XEvent event;
            XNextEvent(x, &event);
        }
    }
    glFinish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fill_floor %.1f %.0f\n", (long_run - short_run) / seconds, pixels);

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, surface);
    eglDestroyContext(display, context);
    eglTerminate(display);
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    return 0;
}
