// Turns the emulated RSP and RDP state into draw calls of the graphics context.
#pragma once

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "DrawingState.h"
#include "Graphics/Context.h"
#include "SoftwareRender.h"
#include "TexrectDrawer.h"
#include "TextDrawer.h"
#include "Types.h"
#include "gSP.h"

struct FrameBuffer;
struct CachedTexture;

#define ELEMBUFF_SIZE 1024

class GraphicsDrawer
{
public:
    GraphicsDrawer();
    ~GraphicsDrawer();

    void addTriangle(s32 v0, s32 v1, s32 v2);
    void drawTriangles();
    // In place of drawTriangles where the next command only loads vertices: the triangles so far
    // keep copies of their vertices and go out in one draw with the ones after the load (the
    // display-list loop draws them before any command that is neither a load nor a triangle).
    void holdTriangles();
    bool hasHeldTriangles() const
    {
        return !m_heldElements.empty();
    }
    void drawDMATriangles(u32 numVtx);
    void drawScreenSpaceTriangle(u32 numVtx, graphics::DrawModeParam mode);
    void drawLine(s32 v0, s32 v1, f32 width);
    void drawRect(s32 ulx, s32 uly, s32 lrx, s32 lry);

    struct TexturedRectParams
    {
        f32 ulx, uly, lrx, lry;
        f32 dsdx, dtdy;
        s16 s, t;
        bool flip, forceAjustScale, texrectCmd;
        const FrameBuffer *pBuffer;
        // A copy-mode rectangle whose words of wordPixels pixels start at texels of their own: the
        // s (10.5, the tile's shift taken) of the word at ulx + wordPixels n is wordS[n], and the
        // pixels of a word show the four texels from its s on (dsdx is 4 / wordPixels). Null
        // where s runs on along the line. With entryBytes (words of eight pixels into an 8-bit
        // colour image, the texels palette entries) each vertex's tile-1 s is its pixel in the
        // word, 0-8, from which the program picks an entry's byte.
        const s16 *wordS = nullptr;
        u32 words = 0;
        u32 wordPixels = 4;
        bool entryBytes = false;
        TexturedRectParams(f32 _ulx, f32 _uly, f32 _lrx, f32 _lry, f32 _dsdx, f32 _dtdy, s16 _s,
                           s16 _t, bool _flip, bool _forceAjustScale, bool _texrectCmd,
                           const FrameBuffer *_pBuffer)
            : ulx(_ulx), uly(_uly), lrx(_lrx), lry(_lry), dsdx(_dsdx), dtdy(_dtdy), s(_s), t(_t),
              flip(_flip), forceAjustScale(_forceAjustScale), texrectCmd(_texrectCmd),
              pBuffer(_pBuffer)
        {
        }
        TexturedRectParams()
            : TexturedRectParams(0, 0, 0, 0, 0, 0, 0, 0, false, false, false, nullptr)
        {
        }
    };
    void drawTexturedRect(const TexturedRectParams &params);
    void correctTexturedRectParams(TexturedRectParams &params);

    struct CopyRectParams
    {
        s32 srcX0 = 0, srcY0 = 0, srcX1 = 0, srcY1 = 0;
        u32 srcWidth = 0, srcHeight = 0;
        s32 dstX0 = 0, dstY0 = 0, dstX1 = 0, dstY1 = 0;
        u32 dstWidth = 0, dstHeight = 0;
        bool invertX = false, invertY = false;
        CachedTexture *tex[2] = {nullptr, nullptr};
        graphics::ShaderProgram *combiner = nullptr;
        graphics::TextureParam filter;
        // Blends the copy over the buffer by the source's alpha (a picture whose pixels are
        // opaque or fully transparent leaves the buffer's own pixels under the transparent ones).
        bool blendByAlpha = false;
    };
    void copyTexturedRect(const CopyRectParams &params);

    struct BlitOrCopyRectParams : public CopyRectParams
    {
        graphics::ObjectHandle readBuffer;
        graphics::ObjectHandle drawBuffer;
        graphics::BlitMaskParam mask;
    };
    void blitOrCopyTexturedRect(const BlitOrCopyRectParams &params);

    // A deferred clear waits for the next frame buffer drawn (DepthBufferList::clearBuffer).
    void clearDepthBuffer(bool deferred = false);
    void clearColorBuffer(f32 *color);

    bool isRejected(s32 v0, s32 v1, s32 v2) const;
    void updateScissor(FrameBuffer *pBuffer) const;

    void drawText(const char *pText, f32 x, f32 y);
    void drawOSD() {}
    void showMessage(const std::string &, u32) {}

    SPVertex &getVertex(u32 v)
    {
        return triangles.vertices[v];
    }
    SPVertex *getVertexPtr(u32 v)
    {
        return triangles.vertices + v;
    }
    SPVertex &getCurrentDMAVertex();
    u32 getDMAVerticesCount() const
    {
        return m_dmaVerticesNum;
    }
    SPVertex *getDMAVerticesData()
    {
        return m_dmaVertices.data();
    }
    void setDMAVerticesSize(u32 size);
    // A vertex of an RDP triangle with the triangle's edge record: while every DMA vertex came
    // this way, the next screen-space draw hands the records to the back end.
    void addEdgeVertex(const SPVertex &vertex, const TriangleEdges &edges);
    // A triangle's plane records for the draw being made: the index its edge records give it.
    // The draw holds at most graphics::Context::EdgePlanes of them (edgePlanesFull).
    u32 addEdgePlanes(const TrianglePlanes &planes);
    bool edgePlanesFull() const
    {
        return m_dmaPlanes.size() >= graphics::Context::EdgePlanes;
    }
    // The RDP triangles' spans as the software depth render takes them, for that draw (their
    // primitives with edge records reach beyond the pixels drawn); those with a corner whose w
    // needs a near-plane clip as the six corners of their quad's two triangles.
    std::vector<DepthSpan> &edgeDepthSpans()
    {
        return m_edgeDepthSpans;
    }
    std::vector<SPVertex> &edgeDepthQuads()
    {
        return m_edgeDepthQuads;
    }
    // A span that reaches no row's start, left out of the list (it draws nothing): counted as
    // the list's, and its largest y kept for the draw's.
    void skipEdgeDepthSpan(f32 maxY)
    {
        ++m_edgeDepthSkipped;
        m_edgeDepthSkippedY = std::max(m_edgeDepthSkippedY, maxY);
    }
    // The spans of the draw, those left out included.
    size_t edgeDepthSpanCount() const
    {
        return m_edgeDepthSpans.size() + m_edgeDepthSkipped;
    }
    // Both of a draw's span lists emptied, when the draw is done or dropped.
    void clearEdgeDepthSpans()
    {
        m_edgeDepthSpans.clear();
        m_edgeDepthQuads.clear();
        m_edgeDepthSkipped = 0;
        m_edgeDepthSkippedY = 0.0f;
    }
    // The samples a pixel along each axis at which RDP triangles are drawn into the buffer: its
    // scale, 1-8.
    static u32 edgeSamples(const FrameBuffer *pBuffer);
    // For the triangle programs: the window position of the draw buffer's origin, and the samples
    // a window pixel along x and y, as the screen-space viewport puts the buffer.
    void getEdgeScreen(f32 *out) const;
    // Whether the screen-space draw being made hands edge records to the back end.
    bool hasDrawEdges() const
    {
        return m_drawEdges;
    }
    // The screen-space draws handed to the back end since the drawer was made.
    u32 screenSpaceDraws() const
    {
        return m_screenSpaceDraws;
    }
    bool isTexrectDrawerEmpty() const
    {
        return m_texrectDrawer.isEmpty();
    }
    u32 getTrianglesCount() const
    {
        return triangles.num;
    }
    bool isClipped(s32 v0, s32 v1, s32 v2) const
    {
        return (triangles.vertices[v0].clip & triangles.vertices[v1].clip &
                triangles.vertices[v2].clip) != 0;
    }
    void setBackgroundDrawingMode(bool mode)
    {
        m_bBGMode = mode;
    }
    DrawingState getDrawingState() const
    {
        return m_drawingState;
    }
    void flushTexrects()
    {
        m_texrectDrawer.draw();
    }
    RectVertex *getRect()
    {
        return m_rect;
    }

    void _initData();
    void _destroyData();
    void _updateStates(DrawingState state) const;
    void _setBlendMode() const;
    void _legacySetBlendMode() const;
    void _updateDepthCompare() const;
    void _updateScreenCoordsViewport(const FrameBuffer *pBuffer = nullptr) const;

    DrawingState m_drawingState = DrawingState::Non;
    TexturedRectParams m_texrectParams;

    struct
    {
        SPVertex vertices[VERTBUFF_SIZE];
        u16 elements[ELEMBUFF_SIZE];
        u32 num;
        s32 maxElement;
    } triangles;

    // The triangles held across vertex loads: copies of their vertices, their elements into
    // them, and the vertices' modify flags (one draw takes one set).
    std::vector<SPVertex> m_heldVertices;
    std::vector<u16> m_heldElements;
    u32 m_heldModify = 0;

    std::vector<SPVertex> m_dmaVertices;
    u32 m_dmaVerticesNum = 0;
    std::vector<TriangleEdges> m_dmaEdges;
    std::vector<TrianglePlanes> m_dmaPlanes;
    std::vector<DepthSpan> m_edgeDepthSpans;
    std::vector<SPVertex> m_edgeDepthQuads;
    size_t m_edgeDepthSkipped = 0;
    f32 m_edgeDepthSkippedY = 0.0f;
    bool m_drawEdges = false;
    u32 m_screenSpaceDraws = 0;
    RectVertex m_rect[4];
    std::vector<RectVertex> m_fillColumns; // the odd columns of a two-pixel fill colour
    std::vector<f32> m_wordShiftS;         // of each word of a copy-mode rectangle, from s's run
    std::vector<RectVertex> m_copyWords;   // the quads of those words
    u32 m_modifyVertices = 0;
    f32 m_maxLineWidth = 1.0f;
    bool m_bFlatColors = false;
    bool m_bBGMode = false;
    TexrectDrawer m_texrectDrawer;
    TextDrawer m_textDrawer;
    std::list<std::string> m_osdMessages;
    bool m_dataInited = false;

private:
    void _prepareDrawTriangle(DrawingState state);
    void _updateCullFace() const;
    void _updateViewport(const FrameBuffer *pBuffer = nullptr) const;
    void _updateTextures() const;
    void _setSpecialTexrect() const;
    void _drawThickLine(s32 v0, s32 v1, f32 fWidth);
    void _initStates();
    bool _setUnsupportedBlendMode() const;
    void _drawTrianglesBookkeeping(f32 maxY);
    void _drawIndexedTriangles(SPVertex *vertices, u32 verticesCount, u16 *elements,
                               u32 elementsCount);
    bool _heldTakesTriangles() const;
    void _appendToHeld();
    void _drawHeld();
};

// The textured-rectangle handler chosen for the running game (null when none applies).
extern bool (*texturedRectSpecial)(const GraphicsDrawer::TexturedRectParams &params);
extern u32 rectDepthBufferCopyFrame;
