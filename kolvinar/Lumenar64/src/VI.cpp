// The video interface: the emulated output size from the VI registers, and the update at every
// vertical interrupt that decides which frame is shown.
#include "VI.h"

#include <cmath>

#include "BufferCopy.h"
#include "Config.h"
#include "Debugger.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FBInfo.h"
#include "FrameBuffer.h"
#include "N64Regs.h"
#include "Performance.h"
#include "TextureFilterHandler.h"
#include "Textures.h"
#include "gDP.h"

VIInfo VI;

u16 VI_GetMaxBufferHeight(u16 _width)
{
    if (_width > 320 || VI.interlaced)
    {
        return VI.PAL ? 580 : 480;
    }
    return VI.PAL ? 290 : 240;
}

void VI_Reset()
{
    VI = VIInfo{};
}

void VI_UpdateSize()
{
    const bool wasInterlaced = VI.interlaced;
    if (VI.width != 0)
    {
        VI.widthPrev = VI.width;
    }

    const u32 vStart = (*REG.VI_V_START >> 16) & 0x3FF;
    const u32 vEnd = *REG.VI_V_START & 0x3FF;
    VI.real_height = vEnd > vStart ? (((vEnd - vStart) >> 1) * (*REG.VI_Y_SCALE & 0xFFF)) >> 10 : 0;
    VI.width = *REG.VI_WIDTH;
    VI.interlaced = (*REG.VI_STATUS & 0x40) != 0;
    if (VI.interlaced)
    {
        const u32 xScale = *REG.VI_X_SCALE;
        const f32 fullWidth =
            (xScale & 0x1FF) != 0 ? 640.0f : static_cast<f32>(xScale & 0xFFF) * 0.625f;
        // An x scale of 0 gives no full width: the width stays as the register has it.
        if (fullWidth > 0.0f && VI.width > fullWidth)
        {
            const u32 factor = static_cast<u32>(std::floor(VI.width / fullWidth + 0.5f));
            if (factor != 0)
            {
                VI.real_height *= factor;
                VI.width /= factor;
            }
        }
        if ((VI.real_height & 1) != 0)
        {
            --VI.real_height;
        }
    }

    VI.PAL = (*REG.VI_V_SYNC & 0x3FF) > 550;
    bool clamped = false;
    if (VI.PAL && vEnd > vStart && (vEnd - vStart) > 478)
    {
        VI.height = static_cast<u32>(VI.real_height * 1.0041841f);
        if (VI.height > 576)
        {
            VI.height = VI.real_height = 576;
            clamped = true;
        }
    }
    else
    {
        VI.height = static_cast<u32>(VI.real_height * 1.0126582f);
        if (VI.height > 480)
        {
            VI.height = VI.real_height = 480;
            clamped = true;
        }
    }
    if (!clamped && (VI.height & 1) != 0)
    {
        --VI.height;
    }

    if (config.frameBufferEmulation.enable != 0)
    {
        FrameBufferList &fbList = frameBufferList();
        FrameBuffer *pBuffer = fbList.findBuffer(VI.lastOrigin & 0xFFFFFF);
        DepthBuffer *pDepthBuffer = pBuffer != nullptr ? pBuffer->m_pDepthBuffer : nullptr;
        bool keep = false;
        if (wasInterlaced == VI.interlaced)
        {
            if (VI.width != 0)
            {
                // The first width the VI gets (none before it) changes no width: buffers a game
                // drew before the VI was set up stay.
                keep =
                    (VI.width == VI.widthPrev || VI.widthPrev == 0) &&
                    (wasInterlaced || pDepthBuffer == nullptr || VI.width == pDepthBuffer->m_width);
            }
            else
            {
                keep = wasInterlaced || pDepthBuffer == nullptr || pDepthBuffer->m_width == 0;
            }
        }
        if (!keep)
        {
            fbList.removeBuffers(VI.widthPrev);
            fbList.removeBuffers(VI.width);
            depthBufferList().destroy();
            depthBufferList().init();
        }
    }

    VI.rwidth = VI.width != 0 ? 1.0f / VI.width : 0.0f;
    VI.rheight = VI.height != 0 ? 1.0f / VI.height : 0.0f;
}

namespace
{

void showFromRDRAM(bool updated, bool cfb)
{
    if (!updated)
    {
        VI_UpdateSize();
        DisplayWindow::get().updateScale();
    }
    const u32 status = *REG.VI_STATUS;
    if (VI.height != 0 && (status & 2) != 0 && VI.width != 0)
    {
        frameBufferList().saveBuffer(*REG.VI_ORIGIN & 0xFFFFFF, G_IM_FMT_RGBA,
                                     static_cast<u16>(status & 3), static_cast<u16>(VI.width),
                                     true);
    }
    if ((status & 3) != 0)
    {
        FrameBuffer_CopyFromRDRAM(*REG.VI_ORIGIN & 0xFFFFFF, cfb);
    }
}

void show(bool cfb)
{
    FrameBufferList &fbList = frameBufferList();
    fbList.renderBuffer();
    fbList.clearBuffersChanged();
    VI.lastOrigin = *REG.VI_ORIGIN;
}

} // namespace

void VI_UpdateScreen()
{
    perf.increaseVICount();
    // A hi-res texture pack is read a part a frame; once it is read whole, the textures made
    // meanwhile are made again with their replacements.
    if (TFH.loadStep())
    {
        textureCache().remake();
    }
    DisplayWindow &wnd = DisplayWindow::get();
    if (wnd.changeWindow() || wnd.resizeWindow())
    {
        return;
    }
    wnd.saveScreenshot();
    g_debugger.checkDebugState();

    bool updated = false;
    if (*REG.VI_ORIGIN != VI.lastOrigin)
    {
        VI_UpdateSize();
        wnd.updateScale();
        perf.increaseFramesCount();
        updated = true;
    }

    if (config.frameBufferEmulation.enable == 0)
    {
        // The screen-size buffer holds the last picture drawn: it is shown at every update, as
        // the VI shows its frame buffer whether or not the program drew since (a frame that is
        // not handed over leaves the frontend nothing to show).
        frameBufferList().renderBuffer();
        gDP.changed &= ~DPCHG_DLIST_PROCESSED;
        VI.lastOrigin = *REG.VI_ORIGIN;
    }
    else
    {
        const u32 swapMode = config.frameBufferEmulation.bufferSwapMode;
        FrameBuffer *pBuffer = frameBufferList().findBuffer(*REG.VI_ORIGIN & 0xFFFFFF);
        if (pBuffer != nullptr && pBuffer->m_cfb &&
            pBuffer->m_startAddress != (*REG.VI_ORIGIN & 0xFFFFFF))
        {
            // The VI moved its origin into a buffer taken from RDRAM (a program scrolling the
            // background it wrote): the picture is the RDRAM from the new origin, as for a buffer
            // not seen before, and not the old copy's lines from there on.
            pBuffer = nullptr;
        }
        if (pBuffer != nullptr && pBuffer->m_size < G_IM_SIZ_16b)
        {
            // The VI shows 16- or 32-bit pixels: an 8-bit colour image under its origin is seen as
            // its bytes in pairs (or fours), read from RDRAM, where the picture drawn since the
            // last copy is put first.
            if (!pBuffer->m_copiedToRdram)
            {
                ColorBufferToRDRAM::get().copyToRDRAM(pBuffer->m_startAddress, true);
            }
            pBuffer = nullptr;
        }
        if (pBuffer != nullptr && !pBuffer->m_cfb &&
            pBuffer->m_startAddress == (*REG.VI_ORIGIN & 0xFFFFFF))
        {
            // What the CPU wrote to the shown buffer after the RDP drew it joins the picture (a
            // buffer taken from RDRAM is taken from it again below).
            pBuffer->takeInCpuWrites();
        }
        bool cfb = false;
        bool skipChoice = false;
        if (pBuffer == nullptr)
        {
            gDP.changed |= DPCHG_CPU_FB;
            if (swapMode <= 2)
            {
                showFromRDRAM(updated, true);
                show(true);
            }
            skipChoice = true;
        }
        else
        {
            bool forceCfb = false;
            if (!FBInfo::fbInfo.isSupported() &&
                (config.generalEmulation.hacks & HACK_RESIDENT_EVIL2) == 0 &&
                !pBuffer->isValid(true))
            {
                gDP.changed |= DPCHG_CPU_FB;
                if ((config.generalEmulation.hacks & HACK_ANIMAL_FOREST) != 0 ||
                    config.frameBufferEmulation.copyToRDRAM != Config::ctDisable)
                {
                    forceCfb = true;
                }
                else
                {
                    pBuffer->copyRdram();
                }
            }
            cfb = forceCfb || (gDP.changed & DPCHG_CPU_FB) != 0;
        }

        if (!skipChoice)
        {
            bool showFrame = false;
            switch (swapMode)
            {
                case 0:
                    showFrame = true;
                    break;
                case 1:
                    showFrame = cfb || *REG.VI_ORIGIN != VI.lastOrigin;
                    break;
                case 2:
                    showFrame = cfb || gDP.colorImage.changed != 0;
                    break;
                default:
                    break;
            }
            if (showFrame)
            {
                if (cfb)
                {
                    if (pBuffer->m_width != VI.width)
                    {
                        showFromRDRAM(updated, cfb);
                    }
                    else if ((*REG.VI_STATUS & 3) != 0)
                    {
                        if (!updated)
                        {
                            VI_UpdateSize();
                        }
                        FrameBuffer_CopyFromRDRAM(*REG.VI_ORIGIN & 0xFFFFFF, cfb);
                    }
                }
                else if ((*REG.VI_STATUS & 3) != 0)
                {
                    if (!updated)
                    {
                        VI_UpdateSize();
                    }
                    FrameBuffer_CopyFromRDRAM(*REG.VI_ORIGIN & 0xFFFFFF, cfb);
                }
                show(cfb);
            }
        }
    }

    if (VI.lastOrigin == 0xFFFFFFFFu)
    {
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
    }
}
