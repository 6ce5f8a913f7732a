// The GL objects of each kind that the current context holds, counted by their names: a draw or
// swap path that makes an object a frame and never deletes it shows up as a count that grows with
// the frames, whatever the driver does with the memory behind it.
#pragma once

#include <GLES3/gl3.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace qvtest
{

struct gl_object_counts
{
    unsigned buffers = 0, textures = 0, framebuffers = 0, renderbuffers = 0, vertex_arrays = 0,
             queries = 0, programs = 0, shaders = 0;

    bool operator==(const gl_object_counts &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const gl_object_counts &c)
{
    return os << c.buffers << " buffers, " << c.textures << " textures, " << c.framebuffers
              << " framebuffers, " << c.renderbuffers << " renderbuffers, " << c.vertex_arrays
              << " vertex arrays, " << c.queries << " queries, " << c.programs << " programs, "
              << c.shaders << " shaders";
}

// Counts the names of each kind up to `margin` past the next one it hands out (a driver that
// hands out the lowest free name may have objects above it).
inline gl_object_counts gl_live_objects(unsigned margin = 4096)
{
    gl_object_counts c;
    auto count = [margin](unsigned *out, GLuint next, GLboolean (*is)(GLuint))
    {
        for (GLuint name = 1; name < next + margin; name++)
            *out += is(name) == GL_TRUE;
    };
    GLuint next = 0;
    glGenBuffers(1, &next);
    count(&c.buffers, next, [](GLuint n) { return glIsBuffer(n); });
    glDeleteBuffers(1, &next);
    glGenTextures(1, &next);
    count(&c.textures, next, [](GLuint n) { return glIsTexture(n); });
    glDeleteTextures(1, &next);
    glGenFramebuffers(1, &next);
    count(&c.framebuffers, next, [](GLuint n) { return glIsFramebuffer(n); });
    glDeleteFramebuffers(1, &next);
    glGenRenderbuffers(1, &next);
    count(&c.renderbuffers, next, [](GLuint n) { return glIsRenderbuffer(n); });
    glDeleteRenderbuffers(1, &next);
    glGenVertexArrays(1, &next);
    count(&c.vertex_arrays, next, [](GLuint n) { return glIsVertexArray(n); });
    glDeleteVertexArrays(1, &next);
    glGenQueries(1, &next);
    count(&c.queries, next, [](GLuint n) { return glIsQuery(n); });
    glDeleteQueries(1, &next);
    // Programs and shaders share one set of names.
    next = glCreateShader(GL_VERTEX_SHADER);
    count(&c.programs, next, [](GLuint n) { return glIsProgram(n); });
    count(&c.shaders, next, [](GLuint n) { return glIsShader(n); });
    glDeleteShader(next);
    return c;
}

// While it lives, contexts made have Mesa's software rasteriser draw each frame inside its flush
// (no rasteriser threads): what the driver keeps between frames then does not hang on how far its
// threads have got, and the live heap after a frame is the same in every run.
struct rasterise_in_flush
{
    rasterise_in_flush()
    {
        const char *threads = std::getenv("LP_NUM_THREADS");
        had = threads != nullptr;
        before = threads ? threads : "";
        setenv("LP_NUM_THREADS", "0", 1);
    }
    ~rasterise_in_flush()
    {
        if (had)
            setenv("LP_NUM_THREADS", before.c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
    }
    rasterise_in_flush(const rasterise_in_flush &) = delete;
    rasterise_in_flush &operator=(const rasterise_in_flush &) = delete;
    bool had = false;
    std::string before;
};

} // namespace qvtest
