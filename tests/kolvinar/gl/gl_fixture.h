// The renderer's GL back end on Mesa's real OpenGL ES, headless: an EGL context with a
// framebuffer standing in for the frontend's, the state machine set up as the core's glue does
// it, and the graphics context started on it.
#pragma once

#include <string>
#include <vector>

#include "Combiner.h"
#include "Config.h"
#include "GBI.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "RSP.h"
#include "Textures.h"
#include "gDP.h"
#include "gSP.h"
#include "glsm/glsm.h"
#include "support/egl_headless.h"
#include "vantric/vantric_glue.h"

extern uint32_t EnableFBEmulation;

namespace gltest
{

inline qvtest::EglHeadless *&currentEgl()
{
    static qvtest::EglHeadless *egl = nullptr;
    return egl;
}

inline std::string &systemDirectory()
{
    static std::string dir;
    return dir;
}

inline uintptr_t currentFramebuffer()
{
    return currentEgl() != nullptr ? currentEgl()->framebuffer() : 0;
}

inline vexa_proc_address_t procAddress(const char *sym)
{
    return reinterpret_cast<vexa_proc_address_t>(qvtest::EglHeadless::proc(sym));
}

// The frontend: it accepts the hardware context and names the system folder.
inline bool environment(unsigned cmd, void *data)
{
    if (cmd == VEXA_ENVIRONMENT_SET_HW_RENDER)
    {
        auto *hw = static_cast<vexa_hw_render_callback *>(data);
        hw->get_current_framebuffer = currentFramebuffer;
        hw->get_proc_address = procAddress;
        return true;
    }
    if (cmd == VEXA_ENVIRONMENT_SYSTEM_DIRECTORY && !systemDirectory().empty())
    {
        *static_cast<const char **>(data) = systemDirectory().c_str();
        return true;
    }
    return false;
}

// Renderer settings that keep generated pictures deterministic: no dithering, no storage.
inline void plainConfig()
{
    config.resetToDefaults();
    config.generalEmulation.enableDitheringPattern = 0;
    config.generalEmulation.enableDitheringQuantization = 0;
    config.generalEmulation.enableShadersStorage = 0;
    config.generalEmulation.enableFragmentDepthWrite = 0;
    config.generalEmulation.enableLOD = 0;
    config.generalEmulation.hacks = 0;
    config.frameBufferEmulation.N64DepthCompare = Config::dcDisable;
}

// Hands the core's GL state machine the headless context (the frontend's part in a run): the
// context is made current, reset, set up and bound. False when the state machine refuses it.
inline bool bindCoreState(qvtest::EglHeadless &egl)
{
    currentEgl() = &egl;
    environ_cb = environment;
    renderer_set_host(kolvinar_glue_renderer_host());
    glsm_ctx_params_t params{};
    params.environ_cb = environment;
    if (!glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &params))
        return false;
    glsm_ctl(GLSM_CTL_STATE_CONTEXT_RESET, nullptr);
    glsm_ctl(GLSM_CTL_STATE_SETUP, nullptr);
    glsm_ctl(GLSM_CTL_STATE_BIND, nullptr);
    return true;
}

// The RGBA bytes of the frontend's framebuffer at a screen position (y from the top).
inline std::vector<u8> screenPixel(s32 x, s32 y, s32 height)
{
    gfxContext.bindFramebuffer(graphics::bufferTarget::READ_FRAMEBUFFER,
                               graphics::ObjectHandle::defaultFramebuffer);
    opengl::FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<u8> p(4, 0);
    opengl::FunctionWrapper::wrReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                          p.data());
    return p;
}

class GLBackEnd
{
public:
    // Starts EGL, the state machine and the graphics context; false with a reason in error().
    bool start(int width, int height)
    {
        if (!egl.create(width, height))
        {
            m_error = egl.error();
            return false;
        }
        EnableFBEmulation = 1;
        if (!bindCoreState(egl))
        {
            m_error = "the hardware context was refused";
            return false;
        }
        graphics::ObjectHandle::defaultFramebuffer = graphics::ObjectHandle(egl.framebuffer());
        gfxContext.init();
        m_started = true;
        return true;
    }

    void stop()
    {
        if (!m_started)
            return;
        gfxContext.destroy();
        glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
        m_started = false;
        currentEgl() = nullptr;
    }

    ~GLBackEnd()
    {
        stop();
    }
    const char *error() const
    {
        return m_error;
    }

    qvtest::EglHeadless egl;

private:
    bool m_started = false;
    const char *m_error = "";
};

} // namespace gltest
