// The display-list decoders on the real GL back end (Mesa's OpenGL ES, EGL surfaceless): a
// machine whose renderer draws through GL into a 320 x 240 headless window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Config.h"
#include "DisplayWindow.h"
#include "VI.h"
#include "glsm/glsm.h"
#include "kolvinar/gl/gl_fixture.h"
#include "ucode_fixture.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

const u32 kColour = 0x100000;
const u32 kDepth = 0x200000;
const u32 kList = 0x1000;
// The combine mode of the shade colour in both cycles.
const u64 kShade = 0x00FFFFFFFFFE793Cull;

class DecodersOnGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!egl.create(320, 240))
        {
            GTEST_SKIP() << "no GL: " << egl.error();
        }
        ASSERT_TRUE(gltest::bindCoreState(egl));
        m_bound = true;
        vexa_screen_width = 320;
        vexa_screen_height = 240;
        EnableShadersStorage = 0;
        EnableDitheringPattern = 0;
        EnableDitheringQuantization = 0;
        EnableN64DepthCompare = 0;
        EnableFragmentDepthWrite = 1;
        m = std::make_unique<ucode::Machine>();
        config.generalEmulation.enableLOD = 0;
        m->vi320x240(kColour);
        VI_UpdateSize();
        DisplayWindow::get().updateScale();
    }

    void TearDown() override
    {
        m.reset();
        if (m_bound)
        {
            glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
        }
        gltest::currentEgl() = nullptr;
        environ_cb = nullptr;
    }

    std::vector<u8> screenPixel(s32 x, s32 y)
    {
        return gltest::screenPixel(x, y, 240);
    }

    u16 depthAt(u32 x, u32 y) const
    {
        return m->r16(kDepth + (y * 320 + x) * 2);
    }

    qvtest::EglHeadless egl;
    std::unique_ptr<ucode::Machine> m;

private:
    bool m_bound = false;
};
