/*
 * Turns the strings, limits and extensions of the current GL context into one capability record,
 * then fits the settings and the function table to it. The order inside init matters: the version
 * comes first because later tests compare it, the renderer precedes the interlock flags, and those
 * precede the framebuffer fetch and depth compare choices. Results leave in three ways: fields of
 * GLInfo, values changed in place in `config`, and ptr entries overwritten in the shared table.
 * Hence a context must be current, and initGLFunctions must run before init or it would undo the
 * replacements.
 */
#include "Graphics/OpenGLContext/opengl_GLInfo.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "Config.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"
#include "Log.h"
#include "glsm/glsmsym.h"

namespace opengl
{

namespace
{

// Stores an address found by name into a typed table entry. The bytes are copied, so no cast
// between unrelated function pointer types is needed.
template <typename T>
void eglLookup(T &ptr, const char *name)
{
    auto addr = eglGetProcAddress(name);
    static_assert(sizeof(T) == sizeof(addr), "function pointers have one size");
    std::memcpy(&ptr, &addr, sizeof(ptr));
}

} // namespace

Renderer rendererFromString(const char *text, Renderer current)
{
    if (text == nullptr)
        return current;
    const std::string renderer(text);
    // regex_match has to cover the whole text, so "Adreno (TM) 530" matches while a text with
    // anything after the number falls through to the plain "Adreno" search. The exact models must
    // therefore be tested before it.
    if (std::regex_match(renderer, std::regex("Adreno.*530")))
        return Renderer::Adreno530;
    if (std::regex_match(renderer, std::regex("Adreno.*540")) ||
        std::regex_match(renderer, std::regex("Adreno.*6\\d\\d")))
        return Renderer::Adreno_no_bugs;
    if (renderer.find("Adreno") != std::string::npos)
        return Renderer::Adreno;
    if (renderer.find("VideoCore IV") != std::string::npos)
        return Renderer::VideoCore;
    if (renderer.find("Intel") != std::string::npos)
        return Renderer::Intel;
    if (renderer.find("PowerVR") != std::string::npos)
        return Renderer::PowerVR;
    if (renderer.find("NVIDIA Tegra") != std::string::npos)
        return Renderer::Tegra;
    return current;
}

bool isBrokenNvidiaInterlock(const char *version)
{
    if (version == nullptr)
        return true;
    const char *nvidia = std::strstr(version, "NVIDIA");
    if (nvidia == nullptr)
        return true;
    // The version number follows the word and one separator; a text that stops before it, or
    // holds no number there, counts as an unusable driver.
    const size_t remaining = std::strlen(nvidia);
    // The word and separator take 7 characters. "4.6.0 NVIDIA 390.48" leaves "390.48" to parse,
    // which passes the 390 limit; 361.00 does not.
    if (remaining <= 7)
        return true;
    char *end = nullptr;
    const double number = std::strtod(nvidia + 7, &end);
    if (end == nvidia + 7)
        return true;
    return number < 390.0;
}

void GLInfo::init()
{
    const char *versionText =
        reinterpret_cast<const char *>(FunctionWrapper::wrGetString(GL_VERSION));
    const std::string strVersion = versionText != nullptr ? versionText : "";
    isGLESX = strVersion.find("OpenGL ES") != std::string::npos;
    isGLES2 = strVersion.find("OpenGL ES 2") != std::string::npos;
    // ES 2 has no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so its numbers are set by hand.
    if (isGLES2)
    {
        majorVersion = 2;
        minorVersion = 0;
    }
    else
    {
        FunctionWrapper::wrGetIntegerv(GL_MAJOR_VERSION, &majorVersion);
        FunctionWrapper::wrGetIntegerv(GL_MINOR_VERSION, &minorVersion);
    }
    const int number = version();

    renderer = rendererFromString(
        reinterpret_cast<const char *>(FunctionWrapper::wrGetString(GL_RENDERER)), renderer);

    if (isGLES2)
    {
        imageTextures = false;
        msaa = false;
    }
    if (!isGLES2)
    {
        GLint blockSize = 0, alignment = 0;
        FunctionWrapper::wrGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &blockSize);
        FunctionWrapper::wrGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
        // A 16384-byte block holds 16384 / 64 = 256 records; 131072 bytes would give 2048 and is
        // cut to 1024. A failed query leaves 0.
        edgePlanes = unsigned(std::clamp(blockSize / 64, 0, 1024));
        if (alignment > 0 && alignment <= 4096)
            uniformBufferAlignment = alignment;
    }
    else if (isGLESX)
    {
        imageTextures = msaa = number >= 31;
    }
    else
    {
        imageTextures =
            number >= 42 || Utils::isExtensionSupported(*this, "GL_ARB_shader_image_load_store");
        msaa = true;
    }

    // The MSAA level the settings ask for may be more than the GL can make: the frame buffers
    // would stay incomplete and nothing would show. It is lowered to the largest the GL takes.
    if (config.video.multisampling != 0)
    {
        GLint limit = 0;
        if (msaa)
        {
            GLint colors = 0, depths = 0;
            FunctionWrapper::wrGetIntegerv(GL_MAX_SAMPLES, &limit);
            FunctionWrapper::wrGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colors);
            FunctionWrapper::wrGetIntegerv(GL_MAX_DEPTH_TEXTURE_SAMPLES, &depths);
            limit = std::min(limit, std::min(colors, depths));
        }
        u32 level = config.video.multisampling;
        // Halving keeps a power of two: 16 with a limit of 4 goes 16, 8, 4. With a limit of 0 it
        // stops at 1, which the next test turns into 0, meaning off.
        while (level > 1 && level > u32(std::max(limit, 0)))
            level >>= 1;
        if (level < 2)
            level = 0;
        if (level != config.video.multisampling)
            LOG(LOG_WARNING, "MSAA level %u is more than this GL takes: using %u",
                config.video.multisampling, level);
        config.video.multisampling = level;
    }

    const bool brokenInterlock =
        renderer == Renderer::Tegra && isBrokenNvidiaInterlock(versionText);
    fragment_interlock =
        Utils::isExtensionSupported(*this, "GL_ARB_fragment_shader_interlock") && !brokenInterlock;
    // At most one of the three ordering flags ends up set, with ARB preferred to NV and NV to
    // INTEL.
    fragment_interlockNV = Utils::isExtensionSupported(*this, "GL_NV_fragment_shader_interlock") &&
                           !fragment_interlock && !brokenInterlock;
    fragment_ordering = Utils::isExtensionSupported(*this, "GL_INTEL_fragment_shader_ordering") &&
                        !fragment_interlock && !fragment_interlockNV;
    const bool imagePath =
        imageTextures && (fragment_interlock || fragment_interlockNV || fragment_ordering);

    if (isGLES2)
    {
        config.generalEmulation.enableHybridFilter = 0;
        config.generalEmulation.enableFragmentDepthWrite = 0;
    }

    if (!isGLESX && number >= 44)
        bufferStorage = true;
    else
        bufferStorage = Utils::isExtensionSupported(*this, "GL_ARB_buffer_storage") ||
                        Utils::isExtensionSupported(*this, "GL_EXT_buffer_storage");
    texStorage = (!isGLESX && number >= 42) || (isGLESX && number >= 30) ||
                 Utils::isExtensionSupported(*this, "GL_ARB_texture_storage");
    shaderStorage = false;
    if (config.generalEmulation.enableShadersStorage != 0)
    {
        const bool allowed =
            isGLESX
                ? (number >= 30 || Utils::isExtensionSupported(*this, "GL_OES_get_program_binary"))
                : (number >= 41 || Utils::isExtensionSupported(*this, "GL_ARB_get_program_binary"));
        if (allowed)
        {
            // A driver may offer the program binary calls yet list no format, and then nothing
            // could be saved. A failed query leaves 0 and has the same effect.
            GLint formats = 0;
            FunctionWrapper::wrGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
            shaderStorage = formats > 0;
        }
    }

    bool indexedDrawBuffers = true;
    if (isGLESX)
    {
        indexedDrawBuffers =
            number >= 32 || Utils::isExtensionSupported(*this, "GL_EXT_draw_buffers_indexed");
        if (bufferStorage)
        {
            // The state machine's wrapper calls the extension entry point it looked up.
            ptrBufferStorage = vglBufferStorage;
        }
        // Enablei and Disablei are core from ES 3.2 on, so up to 3.1 they need replacements.
        // Without them both become null, and callers must not use them.
        if (number <= 31)
        {
            if (indexedDrawBuffers && vglHasIndexedEnable())
            {
                ptrEnablei = vglEnablei;
                ptrDisablei = vglDisablei;
            }
            else
            {
                ptrEnablei = nullptr;
                ptrDisablei = nullptr;
            }
        }
    }

    if (isGLES2)
    {
        if (shaderStorage)
        {
            eglLookup(ptrProgramBinary, "glProgramBinaryOES");
            eglLookup(ptrGetProgramBinary, "glGetProgramBinaryOES");
            // The OES extension has no counterpart to this call, so callers have to accept null
            // here.
            ptrProgramParameteri = nullptr;
        }
        if (config.frameBufferEmulation.copyToRDRAM > Config::ctSync)
            config.frameBufferEmulation.copyToRDRAM = Config::ctDisable;
        // Both extensions are required; missing either one switches the setting off.
        if (config.generalEmulation.enableLOD != 0 &&
            (!Utils::isExtensionSupported(*this, "GL_EXT_shader_texture_lod") ||
             !Utils::isExtensionSupported(*this, "GL_OES_standard_derivatives")))
            config.generalEmulation.enableLOD = 0;
        depthTexture = Utils::isExtensionSupported(*this, "GL_OES_depth_texture");
    }
    else
    {
        depthTexture = true;
    }

    noPerspective = Utils::isExtensionSupported(*this, "GL_NV_shader_noperspective_interpolation");
    fetch_depth =
        Utils::isExtensionSupported(*this, "GL_ARM_shader_framebuffer_fetch_depth_stencil");
    texture_barrier =
        isGLESX ? false
                : (number >= 45 || Utils::isExtensionSupported(*this, "GL_ARB_texture_barrier"));
    texture_barrierNV = Utils::isExtensionSupported(*this, "GL_NV_texture_barrier");

    // Framebuffer fetch is reported just when the image path is not available, so the two are
    // never both chosen.
    ext_fetch = Utils::isExtensionSupported(*this, "GL_EXT_shader_framebuffer_fetch") && !isGLES2 &&
                indexedDrawBuffers && !imagePath;

    // The colour copies to RDRAM would then make their texture an external EGL image, which only a
    // reader of hardware buffers reads; the readers here read pixel buffers, and GLES cannot attach
    // an external texture to a framebuffer at all (the copy framebuffer stayed incomplete and every
    // scaled copy read zeros). The copies keep plain 2D textures whatever EGL offers.
    eglImage = false;
    eglImageFramebuffer = false;

    // A reference, so the assignments below change the setting itself. On ES 2 neither image
    // textures nor fetch is available, and either kind of depth compare ends as dcDisable.
    u32 &compare = config.frameBufferEmulation.N64DepthCompare;
    if (compare == Config::dcFast)
    {
        if (!imagePath && !ext_fetch)
            compare = Config::dcDisable;
    }
    else if (compare != Config::dcDisable)
    {
        if (!imageTextures)
            compare = Config::dcDisable;
    }

    if (isGLESX)
    {
        // eglGetProcAddress may return an address for a function the context does not support, so
        // a pointer that is not null does not prove the extension is there.
        eglLookup(ptrDebugMessageCallback, "glDebugMessageCallbackKHR");
        eglLookup(ptrDebugMessageControl, "glDebugMessageControlKHR");
    }
}

} // namespace opengl
