// The display-list decoders on the real GL back end (Mesa's OpenGL ES, EGL surfaceless): the
// renderer's GL fixture with a machine whose microcode the test chooses, drawing into a 320 x 240
// headless window.
#pragma once

#include <memory>
#include <vector>

#include "Config.h"
#include "gl_renderer_fixture.h"
#include "ucode_fixture.h"

using glrender::kColour;
using glrender::kDepth;
const u32 kList = 0x1000;
// The combine mode of the shade colour in both cycles.
const u64 kShade = 0x00FFFFFFFFFE793Cull;

class DecodersOnGL : public glrender::RendererOnGL
{
protected:
    void SetUp() override
    {
        RendererOnGL::SetUp();
        m = static_cast<ucode::Machine *>(r.get());
    }

    // A fresh machine, its VI showing the colour image at kColour.
    void restart()
    {
        startRenderer(320, 240);
        m = static_cast<ucode::Machine *>(r.get());
    }

    std::unique_ptr<harness::Renderer> openRenderer(bool) override
    {
        return std::make_unique<ucode::Machine>();
    }

    ucode::Machine *m = nullptr;
};

// The depth image cleared with a fill of the depth clear colour, then the colour image.
inline std::vector<ucode::Command> clearedFrame(u64 combine, u32 otherModeH, u32 otherModeL)
{
    return {ucode::setScissor(0, 0, 320, 240),
            ucode::setZImg(kDepth),
            ucode::setCImg(kDepth),
            ucode::setOtherMode(3u << 20, 0),
            {0xF7000000u, DepthClearColor},
            {0xF6000000u | ((319u * 4) << 12) | (239u * 4), 0},
            ucode::setCImg(kColour),
            ucode::setOtherMode(otherModeH, otherModeL),
            ucode::setCombine(combine)};
}
