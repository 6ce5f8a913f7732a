// What the GL of the frontend's context is and can do, found once per context start.
#pragma once

#include <GLES3/gl32.h>

namespace opengl
{

enum class Renderer
{
    Adreno530 = 0,
    Adreno_no_bugs = 1,
    Adreno = 2,
    VideoCore = 3,
    Intel = 4,
    PowerVR = 5,
    Tegra = 6,
    Other = 7,
};

struct GLInfo
{
    GLint majorVersion = 0;
    GLint minorVersion = 0;
    bool isGLES2 = false;
    bool isGLESX = false;
    bool imageTextures = false;
    bool bufferStorage = false;
    bool texStorage = false;
    bool shaderStorage = false;
    bool msaa = false;
    bool depthTexture = false;
    bool noPerspective = false;
    bool fetch_depth = false;
    bool texture_barrier = false;
    bool texture_barrierNV = false;
    bool fragment_interlock = false;
    bool fragment_interlockNV = false;
    bool fragment_ordering = false;
    bool ext_fetch = false;
    bool eglImage = false;
    bool eglImageFramebuffer = false;
    // The plane records (64 bytes each) a uniform block holds for the triangle programs, at most
    // 1024; and the alignment of a uniform buffer range's start in bytes.
    unsigned edgePlanes = 0;
    GLint uniformBufferAlignment = 256;
    Renderer renderer = Renderer::Other;

    // Fills the record from the current context; switches off renderer settings this GL
    // cannot serve and installs extension variants of some entry points.
    void init();

    // major * 10 + minor.
    int version() const
    {
        return majorVersion * 10 + minorVersion;
    }
};

// The GPU family from a GL_RENDERER text; `current` when no rule applies.
Renderer rendererFromString(const char *text, Renderer current);
// Whether the NVIDIA driver version in a GL_VERSION text is too old for fragment interlock
// (also when the text names no readable version).
bool isBrokenNvidiaInterlock(const char *version);

} // namespace opengl
