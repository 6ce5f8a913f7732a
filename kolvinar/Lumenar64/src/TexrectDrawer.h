// Runs of adjacent texture rectangles drawn at native resolution and shown in one filtered draw.
#pragma once

#include <memory>
#include <vector>

#include "Graphics/ObjectHandle.h"
#include "Graphics/ShaderProgram.h"
#include "Types.h"
#include "gDP.h"

// Forward declarations are enough here because the class holds only pointers to these types; a
// source file that reads through them needs the full definitions.
struct CachedTexture;
struct FrameBuffer;

class TexrectDrawer
{
public:
    TexrectDrawer();
    void init();
    void destroy();
    bool addRect();
    void addBackgroundRect();
    bool draw();
    // Judged by the rectangle count alone, so the bounds, texture and buffer fields say nothing
    // about whether a run is open.
    bool isEmpty() const
    {
        return m_numRects == 0;
    }
    bool canContinue() const;

private:
    bool _lookAhead(bool checkCoordinates) const;

    struct iRect
    {
        s32 ulx = 0, uly = 0, lrx = 0, lry = 0;
    };
    iRect _getiRect(u32 w0, u32 w1) const;
    void _setViewport() const;
    void _setDrawBuffer();
    void _openBatch(bool background);

    u32 m_numRects = 0;
    u64 m_otherMode = 0;
    u64 m_mux = 0;
    f32 m_ulx = 0, m_lrx = 0, m_uly = 0, m_lry = 0, m_Z = 0;
    s32 m_ulx_i = 0, m_uly_i = 0, m_lry_i = 0;
    f32 m_max_lrx = 0, m_max_lry = 0;
    f32 m_stepY = 0, m_stepX = 0;
    graphics::ObjectHandle m_FBO;
    gDPScissor m_scissor{};
    // Plain pointers that start null and that the implicit destructor leaves alone, unlike the two
    // shader programs below, which are deleted together with the drawer or when their unique_ptr
    // is reset.
    CachedTexture *m_pTexture = nullptr;
    FrameBuffer *m_pBuffer = nullptr;
    std::unique_ptr<graphics::TexrectDrawerShaderProgram> m_programTex;
    std::unique_ptr<graphics::ShaderProgram> m_programClear;

    struct RectCoords
    {
        s32 x, y;
    };
    std::vector<RectCoords> m_vecRectCoords;
    iRect m_curRect;
};
