// The graphics drawer: brings the graphics context up to date from the RSP and RDP state and
// draws the triangle batch, DMA and screen-space primitives and lines.
#include "GraphicsDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Combiner.h"
#include "Config.h"
#include "Debugger.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FBInfo.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "N64Regs.h"
#include "PaletteTexture.h"
#include "Performance.h"
#include "PostProcessor.h"
#include "RSP.h"
#include "SoftwareRender.h"
#include "TextureFilterHandler.h"
#include "Textures.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

using namespace graphics;

// Turns queued vertices into draw calls on the graphics context, first pushing out whatever RSP
// and RDP state has changed. Indexed triangles gather in one batch, which may be held and merged
// with later batches, while a separate DMA vertex list serves unindexed triangles, screen-space
// primitives and thick lines. The triangle paths share a preparation step that flushes earlier
// queued work, applies the changed bits of gSP and gDP, and consumes the vertices' modify flags.
// With frame buffer emulation on, they then run the software depth pass and report its result to
// the buffer list. State updates clear the bits they have handled, and draws that override state
// set bits again so that the next draw restores it.
u32 rectDepthBufferCopyFrame = 0xFFFFFFFFu;

namespace
{

// The DMA vertex list never grows beyond this many vertices; more are dropped.
const u32 kMaxDMAVertices = 1u << 20;

// The triangles held across vertex loads go out once they would pass these (their elements are
// 16-bit).
const size_t kMaxHeldVertices = 8192;
// This is room for 8192 triangles. A merge is accepted only while the vertex total stays within
// the limit above, so a merged index is at most 8191 and fits the u16 casts in _appendToHeld.
const size_t kMaxHeldElements = 3 * 8192;

// Halves round upward, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
f32 roundf_(f32 v)
{
    return std::floor(v + 0.5f);
}

bool fbEmulation()
{
    return config.frameBufferEmulation.enable != 0;
}

CombinerProgram *currentCombiner()
{
    return CombinerInfo::get().getCurrent();
}

} // namespace

GraphicsDrawer::GraphicsDrawer() : triangles{}
{
    std::memset(m_rect, 0, sizeof(m_rect));
}

GraphicsDrawer::~GraphicsDrawer() = default;

void GraphicsDrawer::addTriangle(s32 v0, s32 v1, s32 v2)
{
    // The flush comes before firstIndex is taken, because drawing resets triangles.num to 0. The
    // vertices stay in their buffer, so v0, v1 and v2 still name the right ones afterwards.
    if (triangles.num + 3 > ELEMBUFF_SIZE)
    {
        drawTriangles();
    }
    const u32 firstIndex = triangles.num;
    triangles.elements[triangles.num++] = static_cast<u16>(v0);
    triangles.elements[triangles.num++] = static_cast<u16>(v1);
    triangles.elements[triangles.num++] = static_cast<u16>(v2);
    // The draw takes maxElement + 1 as its vertex count, so this has to cover the highest index in
    // the batch.
    triangles.maxElement = std::max({triangles.maxElement, v0, v1, v2});
    // The flags are gathered over the batch because it is drawn with a single viewport: one vertex
    // with MODIFY_XY makes _prepareDrawTriangle choose the screen-coordinate viewport for the
    // whole draw.
    m_modifyVertices |= triangles.vertices[v0].modify | triangles.vertices[v1].modify |
                        triangles.vertices[v2].modify;

    if ((gSP.geometryMode & G_LIGHTING) == 0)
    {
        // The flat colour fields are filled in the same two unlit cases, no shade or shade without
        // smoothing, in which _prepareDrawTriangle sets m_bFlatColors for an HLE draw. The two
        // conditions have to stay in step.
        if ((gSP.geometryMode & G_SHADE) == 0)
        {
            for (u32 i = firstIndex; i < triangles.num; ++i)
            {
                SPVertex &vtx = triangles.vertices[triangles.elements[i]];
                vtx.flat_r = gDP.primColor.r;
                vtx.flat_g = gDP.primColor.g;
                vtx.flat_b = gDP.primColor.b;
                vtx.flat_a = gDP.primColor.a;
            }
        }
        else if ((gSP.geometryMode & G_SHADING_SMOOTH) == 0)
        {
            // Bits 24 and 25 of the command word pick the corner whose colour the whole triangle
            // takes. With w1 at 0x01000000 the offset is 1, so the colour comes from v1. The
            // remainder maps the value 3 back to the first corner, which keeps the index inside
            // this triangle.
            const SPVertex &provoking =
                triangles.vertices[triangles.elements[firstIndex + ((RSP.w1 >> 24) & 3) % 3]];
            const f32 r = provoking.r, g = provoking.g, b = provoking.b, a = provoking.a;
            for (u32 i = firstIndex; i < triangles.num; ++i)
            {
                SPVertex &vtx = triangles.vertices[triangles.elements[i]];
                vtx.r = vtx.flat_r = r;
                vtx.g = vtx.flat_g = g;
                vtx.b = vtx.flat_b = b;
                vtx.a = vtx.flat_a = a;
            }
        }
    }

    if (gDP.otherMode.depthSource == G_ZS_PRIM)
    {
        for (u32 i = firstIndex; i < triangles.num; ++i)
        {
            SPVertex &vtx = triangles.vertices[triangles.elements[i]];
            // Multiplying by w cancels the later perspective division, so the depth comes out as
            // the primitive depth. For example, a depth of 0.5 with w at 4 stores 2, and 2 / 4 is
            // 0.5 again.
            vtx.z = gDP.primDepth.z * vtx.w;
        }
    }

    // Without clip control, a z of 0 lies between -w and w for any positive w, so the near and far
    // planes cannot cut the triangle. The real depth may be discarded because this mode neither
    // compares nor writes it.
    if (!Context::ClipControl && GBI.m_pCurrent != nullptr && GBI.m_pCurrent->NoN &&
        gDP.otherMode.depthCompare == 0 && gDP.otherMode.depthUpdate == 0)
    {
        for (u32 i = firstIndex; i < triangles.num; ++i)
        {
            triangles.vertices[triangles.elements[i]].z = 0.0f;
        }
    }
}

// Brings everything up to date for one draw. Pending depth clears and queued texture rectangles
// are dealt with first, since they were issued earlier and the state they rely on is about to
// change. The modify flags are read at the start and zeroed at the end, so a caller must have set
// m_modifyVertices before the call and cannot read it afterwards.
void GraphicsDrawer::_prepareDrawTriangle(DrawingState state)
{
    depthBufferList().clearPending();
    m_texrectDrawer.draw();
    const bool screenXY = (m_modifyVertices & MODIFY_XY) != 0;
    if (screenXY)
    {
        // Dropping the bit stops _updateStates from setting the RSP viewport, which
        // _updateScreenCoordsViewport would replace at once. That method raises the bit again, so
        // the next draw with ordinary vertices gets the RSP viewport back.
        gSP.changed &= ~CHANGED_VIEWPORT;
    }
    m_drawingState = state;
    if (gSP.changed != 0 || gDP.changed != 0)
    {
        _updateStates(state);
    }
    if (RSP.LLE)
    {
        m_bFlatColors = false;
    }
    else
    {
        m_bFlatColors =
            (gSP.geometryMode & G_LIGHTING) == 0 &&
            !((gSP.geometryMode & G_SHADE) != 0 && (gSP.geometryMode & G_SHADING_SMOOTH) != 0);
    }
    if (screenXY)
    {
        _updateScreenCoordsViewport();
    }
    m_modifyVertices = 0;
}

// Runs after a draw when frame buffer emulation is on. maxY is what the software depth pass
// returned for the same vertices. The depth buffer is marked dirty only if depth is copied by
// software rendering and the mode writes depth; a depth image address without a buffer is ignored.
void GraphicsDrawer::_drawTrianglesBookkeeping(f32 maxY)
{
    frameBufferList().setBufferChanged(maxY);
    if (config.frameBufferEmulation.copyDepthToRDRAM == Config::cdSoftwareRender &&
        gDP.otherMode.depthUpdate != 0)
    {
        FrameBuffer *pDepthBuffer = frameBufferList().findBuffer(gDP.depthImageAddress);
        if (pDepthBuffer != nullptr)
        {
            pDepthBuffer->setDirty();
        }
    }
}

void GraphicsDrawer::_drawIndexedTriangles(SPVertex *vertices, u32 verticesCount, u16 *elements,
                                           u32 elementsCount)
{
    _prepareDrawTriangle(DrawingState::Triangle);

    Context::DrawTriangleParameters params;
    params.mode = drawmode::TRIANGLES;
    params.elementsType = datatype::UNSIGNED_SHORT;
    params.verticesCount = verticesCount;
    params.elementsCount = elementsCount;
    params.flatColors = m_bFlatColors;
    params.vertices = vertices;
    params.elements = elements;
    // The program is fetched after the preparation, because _updateStates may have selected
    // another one. The same holds for m_bFlatColors above.
    params.combiner = currentCombiner();
    gfxContext.drawTriangles(params);
    g_debugger.addTriangles(params);

    if (fbEmulation())
    {
        _drawTrianglesBookkeeping(renderTriangles(vertices, elements, elementsCount));
    }
}

// Both totals are checked as they would be after the merge. With 8000 vertices held, a batch whose
// highest index is 191 just fits, as 8000 + 191 + 1 is 8192, while 192 is refused.
bool GraphicsDrawer::_heldTakesTriangles() const
{
    return m_heldVertices.size() + static_cast<size_t>(triangles.maxElement) + 1 <=
               kMaxHeldVertices &&
           m_heldElements.size() + triangles.num <= kMaxHeldElements;
}

// Copies vertices 0 to maxElement, used by a triangle or not, so the indices need just one offset:
// with 100 vertices held, the triangle 0, 1, 2 becomes 100, 101, 102. The copy frees the vertex
// buffer for the next load. The flags are assigned and not combined, so callers append only to an
// empty held batch or to one whose flags are equal.
void GraphicsDrawer::_appendToHeld()
{
    const u16 base = static_cast<u16>(m_heldVertices.size());
    m_heldVertices.insert(m_heldVertices.end(), triangles.vertices,
                          triangles.vertices + triangles.maxElement + 1);
    for (u32 i = 0; i < triangles.num; ++i)
    {
        m_heldElements.push_back(static_cast<u16>(base + triangles.elements[i]));
    }
    m_heldModify = m_modifyVertices;
    m_modifyVertices = 0;
    triangles.num = 0;
    triangles.maxElement = 0;
}

void GraphicsDrawer::_drawHeld()
{
    // The held triangles' own modify flags for their draw; those of the triangles since stay.
    const u32 modify = m_modifyVertices;
    m_modifyVertices = m_heldModify;
    _drawIndexedTriangles(m_heldVertices.data(), static_cast<u32>(m_heldVertices.size()),
                          m_heldElements.data(), static_cast<u32>(m_heldElements.size()));
    // The preparation zeroed m_modifyVertices, so the saved flags are put back for the triangles
    // still waiting in the current batch.
    m_modifyVertices = modify;
    m_heldVertices.clear();
    m_heldElements.clear();
    m_heldModify = 0;
}

void GraphicsDrawer::holdTriangles()
{
    if (triangles.num == 0)
    {
        return;
    }
    // With lighting on the GPU a draw takes its light count from its first vertex: such
    // triangles are drawn as they come, as are those that would be dropped.
    if (isHWLightingAllowed() || (fbEmulation() && frameBufferList().getCurrent() == nullptr))
    {
        drawTriangles();
        return;
    }
    // When the new batch cannot join, the held one is drawn first, which keeps the triangles in
    // the order they were issued. The new batch then starts the next held one.
    if (hasHeldTriangles() && (m_modifyVertices != m_heldModify || !_heldTakesTriangles()))
    {
        _drawHeld();
    }
    _appendToHeld();
}

void GraphicsDrawer::drawTriangles()
{
    // With emulation on and no current buffer there is no target, so the current batch and the
    // held one are both dropped rather than kept for a later buffer.
    if (fbEmulation() && frameBufferList().getCurrent() == nullptr)
    {
        triangles.num = 0;
        triangles.maxElement = 0;
        m_heldVertices.clear();
        m_heldElements.clear();
        return;
    }
    if (hasHeldTriangles())
    {
        // One draw for the held triangles and these when their vertices' flags agree.
        if (triangles.num > 0 && m_modifyVertices == m_heldModify && _heldTakesTriangles())
        {
            // Appending empties the current batch, so after the held draw the check on
            // triangles.num returns and nothing is drawn twice.
            _appendToHeld();
        }
        _drawHeld();
    }
    if (triangles.num == 0)
    {
        triangles.maxElement = 0;
        return;
    }
    _drawIndexedTriangles(triangles.vertices, static_cast<u32>(triangles.maxElement) + 1,
                          triangles.elements, triangles.num);
    triangles.num = 0;
    triangles.maxElement = 0;
}

void GraphicsDrawer::drawDMATriangles(u32 numVtx)
{
    if (numVtx == 0 || (fbEmulation() && frameBufferList().getCurrent() == nullptr))
    {
        m_dmaVerticesNum = 0;
        return;
    }
    // A caller may ask for more vertices than were added; the excess would be stale entries from
    // an earlier list, so the count is cut to what this list holds.
    numVtx = std::min<u32>(numVtx, m_dmaVerticesNum);
    _prepareDrawTriangle(DrawingState::Triangle);
    Context::DrawTriangleParameters params;
    params.mode = drawmode::TRIANGLES;
    params.flatColors = m_bFlatColors;
    params.verticesCount = numVtx;
    params.vertices = m_dmaVertices.data();
    params.combiner = currentCombiner();
    gfxContext.drawTriangles(params);
    g_debugger.addTriangles(params);
    m_dmaVerticesNum = 0;
    m_dmaEdges.clear();
    clearEdgeDepthSpans();
    if (fbEmulation())
    {
        // Resetting m_dmaVerticesNum does not erase the vector, so the depth pass can still read
        // the vertices that were just drawn. They stay valid until the next list overwrites them.
        _drawTrianglesBookkeeping(renderTriangles(m_dmaVertices.data(), nullptr, numVtx));
    }
}

// Draws the DMA list with coordinates that are already in screen space, either as separate
// triangles or as a strip. It overrides the clip ratio, culling and, for some programs, blending,
// and hands them back at the end. The vertex list, edge records, planes and depth spans are used
// up by the call, so they must be built again for the next draw.
void GraphicsDrawer::drawScreenSpaceTriangle(u32 numVtx, DrawModeParam mode)
{
    numVtx = std::min<u32>(numVtx, m_dmaVerticesNum);
    // Vertices added after the last one with a record take zero flags.
    const bool edges = !m_dmaEdges.empty();
    if (edges)
    {
        m_dmaEdges.resize(std::max<size_t>(numVtx, m_dmaEdges.size()));
    }
    if (numVtx == 0 || (fbEmulation() && frameBufferList().getCurrent() == nullptr))
    {
        m_dmaVerticesNum = 0;
        m_dmaEdges.clear();
        clearEdgeDepthSpans();
        return;
    }
    const u32 clipRatio = gSP.clipRatio;
    // A ratio of 1 makes the viewport exactly as large as the buffer. The saved ratio returns at
    // the end, where the viewport bit left by _updateScreenCoordsViewport makes the next ordinary
    // draw recompute its viewport with it.
    gSP.clipRatio = 1;
    for (u32 i = 0; i < numVtx; ++i)
    {
        SPVertex &vtx = m_dmaVertices[i];
        vtx.modify = MODIFY_ALL;
        // The flags are rebuilt from zero against the viewport size. A vertex exactly on an edge
        // counts as inside: with a width of 320, an x of 320 sets no flag and 320.5 sets
        // CLIP_POSX.
        vtx.clip = 0;
        if (vtx.x < 0.0f)
        {
            vtx.clip |= CLIP_NEGX;
        }
        if (vtx.x > gSP.viewport.width)
        {
            vtx.clip |= CLIP_POSX;
        }
        if (vtx.y < 0.0f)
        {
            vtx.clip |= CLIP_NEGY;
        }
        if (vtx.y > gSP.viewport.height)
        {
            vtx.clip |= CLIP_POSY;
        }
    }
    m_modifyVertices = MODIFY_ALL;
    // The geometry mode bit is withheld so that _updateStates leaves culling alone, as this draw
    // switches it off itself further down. The bit is raised at the end so that the next draw
    // applies the real cull mode.
    gSP.changed &= ~CHANGED_GEOMETRYMODE;
    // The programs learn from a uniform that the draw has records: it is brought up to date for
    // every such draw, with the state or not. (A program left with it set draws the vertices of a
    // later draw as they are: their records are zero.)
    m_drawEdges = edges;
    if (edges)
    {
        // Triangles with records take a program of their own (the combiner key says whether a
        // draw has them): the program is chosen again even when no other state changed.
        gDP.changed |= DPCHG_COMBINE;
    }
    _prepareDrawTriangle(DrawingState::ScreenSpaceTriangle);
    if (edges)
    {
        CombinerInfo::get().updateParameters();
    }
    gfxContext.enable(enable::CULL_FACE, false);
    // A program that reads the pixel blends it itself; the blend stays the mode's for other draws.
    const bool fetched = edges && gDPCoverageFetched();
    if (fetched)
    {
        gfxContext.enable(enable::BLEND, false);
    }

    Context::DrawTriangleParameters params;
    params.mode = mode;
    params.flatColors = m_bFlatColors;
    params.verticesCount = numVtx;
    params.vertices = m_dmaVertices.data();
    params.combiner = currentCombiner();
    params.edges = edges ? m_dmaEdges.data() : nullptr;
    params.planes = edges ? m_dmaPlanes.data() : nullptr;
    params.planesCount = edges ? static_cast<u32>(m_dmaPlanes.size()) : 0;
    gfxContext.drawTriangles(params);
    if (fetched)
    {
        gfxContext.enable(enable::BLEND, gDPDrawBlends());
    }
    ++m_screenSpaceDraws;
    g_debugger.addTriangles(params);
    m_dmaVerticesNum = 0;
    if (fbEmulation())
    {
        const bool spans = edges && (edgeDepthSpanCount() != 0 || !m_edgeDepthQuads.empty());
        // Screen-space triangles are the RDP's or the renderer's own: the geometry mode culls none.
        f32 maxY;
        // Where edge spans or quads were recorded, they replace the plain vertices in the software
        // depth pass. The largest of the two results and m_edgeDepthSkippedY is kept, so rows that
        // only the skipped part reached are still reported.
        if (spans)
        {
            maxY = std::max({renderDepthSpans(m_edgeDepthSpans.data(),
                                              static_cast<u32>(m_edgeDepthSpans.size())),
                             renderTriangles(m_edgeDepthQuads.data(), nullptr,
                                             static_cast<u32>(m_edgeDepthQuads.size()), false),
                             m_edgeDepthSkippedY});
        }
        else if (mode == drawmode::TRIANGLE_STRIP)
        {
            maxY = renderTriangleStrip(m_dmaVertices.data(), numVtx);
        }
        else
        {
            maxY = renderTriangles(m_dmaVertices.data(), nullptr, numVtx, false);
        }
        _drawTrianglesBookkeeping(maxY);
    }
    m_dmaEdges.clear();
    m_dmaPlanes.clear();
    clearEdgeDepthSpans();
    m_drawEdges = false;
    gSP.changed |= CHANGED_GEOMETRYMODE;
    gSP.clipRatio = clipRatio;
}

// Hands out the next slot and counts it as used at once, so the caller has to fill it. The
// reference is meant for immediate use: a later call may grow the vector and move its contents.
SPVertex &GraphicsDrawer::getCurrentDMAVertex()
{
    if (m_dmaVerticesNum == 0)
    {
        // A new list: the edge records of one that was dropped go.
        m_dmaEdges.clear();
    }
    if (m_dmaVerticesNum >= m_dmaVertices.size())
    {
        if (m_dmaVertices.size() >= kMaxDMAVertices)
        {
            // Full: the vertex lands in a slot that is overwritten and never drawn.
            static SPVertex scratch;
            return scratch;
        }
        // The size at least doubles, starting from 64 and stopping at the limit: 0 becomes 64,
        // then 128, then 256. This keeps the number of reallocations low for long lists.
        m_dmaVertices.resize(
            std::min<size_t>(kMaxDMAVertices, std::max<size_t>(64, m_dmaVertices.size() * 2)));
    }
    return m_dmaVertices[m_dmaVerticesNum++];
}

// Keeps record i paired with vertex i. If three plain vertices came first, the count is 4 after
// this one, the records are padded to 3 and the new record lands at index 3. The early return on a
// full list matters for this pairing, since the scratch vertex would not advance the count.
void GraphicsDrawer::addEdgeVertex(const SPVertex &vertex, const TriangleEdges &edges)
{
    if (m_dmaVerticesNum >= kMaxDMAVertices)
    {
        return;
    }
    getCurrentDMAVertex() = vertex;
    // Vertices that came without a record take zero flags (drawn as they are).
    m_dmaEdges.resize(m_dmaVerticesNum - 1);
    m_dmaEdges.push_back(edges);
}

// Returns the index of the stored planes within the current list. While no vertex has been added,
// a call starts the planes afresh, so the vertices of one record have to follow before the next
// record is added: two calls in a row on an empty list both return 0 and leave just the second
// record.
u32 GraphicsDrawer::addEdgePlanes(const TrianglePlanes &planes)
{
    if (m_dmaVerticesNum == 0)
    {
        // A new list: the plane records of one that was dropped go.
        m_dmaPlanes.clear();
    }
    m_dmaPlanes.push_back(planes);
    return static_cast<u32>(m_dmaPlanes.size() - 1);
}

// Rounds the buffer's scale to a whole number from 1 to 8: 2.5 gives 3, 0.4 rounds to 0 and is
// raised to 1, and 12 is cut to 8. Without a buffer the result is 1.
u32 GraphicsDrawer::edgeSamples(const FrameBuffer *pBuffer)
{
    return static_cast<u32>(
        std::clamp(std::lround(pBuffer != nullptr ? pBuffer->m_scale : 1.0f), 1l, 8l));
}

// Writes four values: the buffer's origin in target pixels, then the factors that turn target
// pixels into sample units across and down. For a buffer 320 wide at scale 2.5, W is 800 and there
// are 3 samples, so the factor is 3 * 320 / 800 = 1.2. An empty width or height gives a factor of
// 0 instead of a division by zero.
void GraphicsDrawer::getEdgeScreen(f32 *out) const
{
    // As _updateScreenCoordsViewport places the buffer (with a clip ratio of 1) and the
    // triangle programs scale screen coordinates into it.
    DisplayWindow &wnd = DisplayWindow::get();
    const FrameBuffer *pCurrent = frameBufferList().getDrawBuffer();
    f32 X = 0.0f, Y = 0.0f, W, H;
    u32 bufferWidth;
    if (pCurrent != nullptr)
    {
        bufferWidth = pCurrent->m_width;
        const f32 scale = pCurrent->m_scale;
        X = roundf_(pCurrent->m_originX * scale);
        Y = roundf_(pCurrent->m_originY * scale);
        W = roundf_(bufferWidth * scale);
        H = roundf_(VI_GetMaxBufferHeight(static_cast<u16>(bufferWidth)) * scale);
    }
    else
    {
        bufferWidth = VI.width;
        W = roundf_(VI.width * wnd.getScaleX());
        H = roundf_(VI.height * wnd.getScaleY());
    }
    const f32 bufferHeight = static_cast<f32>(VI_GetMaxBufferHeight(static_cast<u16>(bufferWidth)));
    const f32 n = static_cast<f32>(edgeSamples(pCurrent));
    out[0] = X;
    out[1] = Y;
    out[2] = W > 0.0f ? n * static_cast<f32>(bufferWidth) / W : 0.0f;
    out[3] = H > 0.0f ? n * bufferHeight / H : 0.0f;
}

// Only enlarges the storage and never shrinks it; the number of vertices in use stays as it was.
// Calling it before a list is filled avoids reallocation while the vertices are added, up to the
// limit.
void GraphicsDrawer::setDMAVerticesSize(u32 size)
{
    size = std::min(size, kMaxDMAVertices);
    if (m_dmaVertices.size() < size)
    {
        m_dmaVertices.resize(size);
    }
}

void GraphicsDrawer::drawLine(s32 v0, s32 v1, f32 width)
{
    depthBufferList().clearPending();
    m_texrectDrawer.draw();
    if (fbEmulation() && frameBufferList().getCurrent() == nullptr)
    {
        return;
    }
    DisplayWindow &wnd = DisplayWindow::get();
    // The width arrives in N64 pixels and is scaled to target pixels before it is compared with
    // the widest line the context can draw. A line of width 2 at a window scale of 4 asks for 8
    // pixels.
    const f32 lineWidth = config.frameBufferEmulation.nativeResFactor != 0
                              ? width * config.frameBufferEmulation.nativeResFactor
                              : width * wnd.getScaleX();
    if (lineWidth > m_maxLineWidth)
    {
        // Half the unscaled width is passed on, because the thick line is built in N64 screen
        // coordinates and the viewport does the scaling.
        _drawThickLine(v0, v1, width * 0.5f);
        return;
    }
    const bool screenXY = (triangles.vertices[v0].modify & MODIFY_XY) != 0;
    if (screenXY)
    {
        gSP.changed &= ~CHANGED_VIEWPORT;
    }
    if (gSP.changed != 0 || gDP.changed != 0)
    {
        _updateStates(DrawingState::Line);
    }
    m_drawingState = DrawingState::Line;
    if (screenXY)
    {
        _updateScreenCoordsViewport();
    }
    // The two ends need not be neighbours in the vertex buffer, so they are copied into a pair
    // that the context can read in sequence.
    SPVertex vertexBuf[2] = {triangles.vertices[v0], triangles.vertices[v1]};
    gfxContext.drawLine(lineWidth, vertexBuf);
}

// Builds a rectangle around the line and draws it as a four-vertex strip. fWidth is half the
// line's width, the distance from the centre line to each long side. The DMA list is restarted
// here, so vertices already waiting in it are discarded.
void GraphicsDrawer::_drawThickLine(s32 v0, s32 v1, f32 fWidth)
{
    if ((gSP.geometryMode & G_LIGHTING) == 0)
    {
        if ((gSP.geometryMode & G_SHADE) == 0)
        {
            for (s32 v : {v0, v1})
            {
                SPVertex &vtx = triangles.vertices[v];
                vtx.flat_r = gDP.primColor.r;
                vtx.flat_g = gDP.primColor.g;
                vtx.flat_b = gDP.primColor.b;
                vtx.flat_a = gDP.primColor.a;
            }
        }
        else if ((gSP.geometryMode & G_SHADING_SMOOTH) == 0)
        {
            const s32 pv =
                std::min<s32>(v0 + static_cast<s32>((RSP.w1 >> 24) & 3), VERTBUFF_SIZE - 1);
            const SPVertex &provoking = triangles.vertices[pv];
            for (s32 v : {v0, v1})
            {
                SPVertex &vtx = triangles.vertices[v];
                vtx.r = vtx.flat_r = provoking.r;
                vtx.g = vtx.flat_g = provoking.g;
                vtx.b = vtx.flat_b = provoking.b;
                vtx.a = vtx.flat_a = provoking.a;
            }
        }
    }

    // Each end appears twice, as corners 0 and 1 for v0 and corners 2 and 3 for v1. In that order
    // the strip's triangles 0-1-2 and 1-2-3 fill the rectangle.
    const s32 src[4] = {v0, v0, v1, v1};
    m_dmaVerticesNum = 0;
    SPVertex *points[4];
    for (u32 i = 0; i < 4; ++i)
    {
        SPVertex &dst = getCurrentDMAVertex();
        dst = triangles.vertices[src[i]];
        // A w of zero is replaced by 1 to avoid dividing by zero. The viewport transform is
        // applied here in full, and w is then set to 1 so that no further perspective division
        // changes the result.
        const f32 w = dst.w != 0.0f ? dst.w : 1.0f;
        const f32 X = gSPScreenX(dst.x, w);
        const f32 Y = gSPScreenY(dst.y, w);
        const f32 Z = dst.z * gSP.viewport.vscale[2] / w + gSP.viewport.vtrans[2];
        dst.x = X;
        dst.y = Y;
        dst.z = Z;
        dst.w = 1.0f;
        points[i] = &dst;
    }
    if (m_dmaVerticesNum < 4)
    {
        m_dmaVerticesNum = 0;
        return;
    }
    const f32 X0 = points[0]->x, Y0 = points[0]->y, X1 = points[2]->x, Y1 = points[2]->y;
    const f32 h = fWidth;
    // A level line spreads up and down: from (10, 20) to (50, 20) with h at 2, the corners lie at
    // y 18 and 22. A line of no length also ends up here, so the slanted case below never divides
    // by a zero length.
    if (std::fabs(Y0 - Y1) < 0.0001f)
    {
        points[0]->y = Y0 - h;
        points[1]->y = Y0 + h;
        points[2]->y = Y0 - h;
        points[3]->y = Y0 + h;
    }
    else if (std::fabs(X0 - X1) < 0.0001f)
    {
        points[0]->x = X0 - h;
        points[1]->x = X0 + h;
        points[2]->x = X1 - h;
        points[3]->x = X1 + h;
    }
    else
    {
        // The direction is scaled to length h and turned by a right angle to give the offset. From
        // (0, 0) to (30, 40) with h at 5, the length is 50 and dx, dy become 3 and 4, so the
        // corners are (4, -3), (-4, 3), (34, 37) and (26, 43).
        f32 dx = X1 - X0, dy = Y1 - Y0;
        const f32 len = std::sqrt(dx * dx + dy * dy);
        dx = dx / len * h;
        dy = dy / len * h;
        points[0]->x = X0 + dy;
        points[0]->y = Y0 - dx;
        points[1]->x = X0 - dy;
        points[1]->y = Y0 + dx;
        points[2]->x = X1 + dy;
        points[2]->y = Y1 - dx;
        points[3]->x = X1 - dy;
        points[3]->y = Y1 + dx;
    }
    drawScreenSpaceTriangle(4, drawmode::TRIANGLE_STRIP);
}

// Applies only to microcodes with Rej set and a clip ratio of at least 2. One vertex outside the
// enlarged scissor box is enough to reject the triangle, even if the rest of it would be visible.
bool GraphicsDrawer::isRejected(s32 v0, s32 v1, s32 v2) const
{
    if (GBI.m_pCurrent == nullptr || !GBI.m_pCurrent->Rej || gSP.clipRatio < 2)
    {
        return false;
    }
    static f32 rejectBox[4] = {0, 0, 0, 0}; // ulx, uly, lrx, lry
    // The box is kept between calls and rebuilt only when DPCHG_CLIP_RECT is set, so a scissor
    // change has to raise that bit to be seen here. A scissor of 0 to 320 by 0 to 240 with a ratio
    // of 2 gives k = 0.5 and a box of -160 to 480 by -120 to 360.
    if ((gDP.changed & DPCHG_CLIP_RECT) != 0)
    {
        const f32 w = gDP.scissor.lrx - gDP.scissor.ulx;
        const f32 h = gDP.scissor.lry - gDP.scissor.uly;
        const f32 k = (static_cast<f32>(gSP.clipRatio) - 1.0f) * 0.5f;
        rejectBox[0] = gDP.scissor.ulx - w * k;
        rejectBox[1] = gDP.scissor.uly - h * k;
        rejectBox[2] = gDP.scissor.lrx + w * k;
        rejectBox[3] = gDP.scissor.lry + h * k;
        gDP.changed &= ~DPCHG_CLIP_RECT;
    }
    for (s32 v : {v0, v1, v2})
    {
        const SPVertex &vtx = triangles.vertices[v];
        // Vertices already in screen coordinates must not be projected again, and a w of zero
        // cannot be divided by. Such vertices never reject the triangle, and if all three are of
        // this kind it is kept.
        if ((vtx.modify & MODIFY_XY) != 0 || vtx.w == 0.0f)
        {
            continue;
        }
        const f32 sx = gSPScreenX(vtx.x, vtx.w);
        const f32 sy = gSPScreenY(vtx.y, vtx.w);
        if (sx < rejectBox[0] || sx > rejectBox[2] || sy < rejectBox[1] || sy > rejectBox[3])
        {
            return true;
        }
    }
    return false;
}

// The RSP culls a triangle by the sign of the cross product of its screen coordinates after the
// viewport (the screen's y growing downward): a front face is one that runs counter-clockwise on
// the screen. The back end draws N64 row y at its window row y, so the picture lies upside down in
// GL's window coordinates (y growing upward there) and a front face runs clockwise to GL: the
// N64's back faces are GL's front ones. A mirrored viewport mirrors the window coordinates too, as
// it mirrors the RSP's screen coordinates.
void GraphicsDrawer::_updateCullFace() const
{
    const u32 mode = gSP.geometryMode & G_CULL_BOTH;
    if (mode != 0)
    {
        gfxContext.enable(enable::CULL_FACE, true);
        // Both faces are dropped only for microcodes that have cullBoth set. For others the two
        // bits together fall through to the next test, which matches because G_CULL_BACK is among
        // them, and only back faces are culled.
        if (mode == G_CULL_BOTH && GBI.m_pCurrent != nullptr && GBI.m_pCurrent->cullBoth)
        {
            gfxContext.cullFace(cullMode::FRONT_AND_BACK);
        }
        else if ((gSP.geometryMode & G_CULL_BACK) == G_CULL_BACK)
        {
            gfxContext.cullFace(cullMode::FRONT);
        }
        else
        {
            gfxContext.cullFace(cullMode::BACK);
        }
    }
    else
    {
        gfxContext.enable(enable::CULL_FACE, false);
    }
}

// Translates the N64 depth mode into the context's test, write mask, polygon offset and clamp
// mode. The clamp mode is left untouched for microcodes with NoN set. _updateStates calls this
// only while N64DepthCompare is disabled.
void GraphicsDrawer::_updateDepthCompare() const
{
    const bool noN = GBI.m_pCurrent != nullptr && GBI.m_pCurrent->NoN;
    // Primitive depth needs the test even when the geometry mode has no Z buffer, as its depth
    // does not come from the geometry. Copy and fill cycles go without depth altogether.
    if (((gSP.geometryMode & G_ZBUFFER) == 0 && gDP.otherMode.depthSource != G_ZS_PRIM) ||
        gDP.otherMode.cycleType >= G_CYC_COPY)
    {
        gfxContext.enable(enable::DEPTH_TEST, false);
        if (!noN)
        {
            gfxContext.setClampMode(ClampMode::NoClipping);
        }
        return;
    }
    bool polygonOffset = false;
    if (gDP.otherMode.depthCompare != 0)
    {
        switch (gDP.otherMode.depthMode)
        {
            case ZMODE_INTER:
                gfxContext.setDepthCompare(compare::LEQUAL);
                break;
            case ZMODE_DEC:
                gfxContext.setDepthCompare(compare::LEQUAL);
                // Decals lie on a surface that is already drawn, so equal depths must pass and the
                // offset set in _initStates pulls them slightly forward. Without it, rounding
                // would let the surface show through in patches.
                polygonOffset = true;
                break;
            default:
                // A primitive depth of exactly 1.0 would fail a strict comparison against a buffer
                // that also holds 1.0, so equality is allowed for that value.
                if (gDP.otherMode.depthSource == G_ZS_PRIM && gDP.primDepth.z == 1.0f)
                {
                    gfxContext.setDepthCompare(compare::LEQUAL);
                }
                else
                {
                    gfxContext.setDepthCompare(compare::LESS);
                }
                break;
        }
    }
    else
    {
        // The test stays enabled with a comparison that passes everything, because GL writes depth
        // only while the depth test is on.
        gfxContext.setDepthCompare(compare::ALWAYS);
    }
    gfxContext.enable(enable::POLYGON_OFFSET_FILL, polygonOffset);
    gfxContext.enableDepthWrite(gDP.otherMode.depthUpdate != 0);
    gfxContext.enable(enable::DEPTH_TEST, true);
    if (!noN)
    {
        gfxContext.setClampMode(ClampMode::ClippingEnabled);
    }
}

void GraphicsDrawer::_updateViewport(const FrameBuffer *pBuffer) const
{
    DisplayWindow &wnd = DisplayWindow::get();
    const FrameBuffer *pCurrent = pBuffer != nullptr ? pBuffer : frameBufferList().getDrawBuffer();
    const f32 r = static_cast<f32>(gSP.clipRatio);
    const f32 cw = static_cast<f32>(gDP.colorImage.width);
    const auto &vp = gSP.viewport;

    f32 X = vp.x;
    // A negative scale mirrors the picture, and the edge then has to move by twice the scale to
    // reach the left side. With x at 320 and a scale of -160, X becomes 0. The vertical case below
    // works alike.
    if (vp.vscale[0] < 0.0f)
    {
        X += 2.0f * vp.vscale[0];
    }
    if (wnd.isAdjustScreen() && vp.width < cw && cw != 2.0f * vp.x + vp.width &&
        (VI.width * 98) / 100 < gDP.colorImage.width)
    {
        // Only the viewport's centre is moved towards the middle of the image; its width stays.
        // For an image 320 wide, a viewport 100 wide at x 10 and an adjust scale of 0.75, the
        // centre goes from 60 to 85 and X becomes 35. A viewport already centred would not move,
        // which is why the condition leaves it out.
        X = (X + vp.width * 0.5f - cw * 0.5f) * wnd.getAdjustScale() +
            (cw * 0.5f - vp.width * 0.5f);
    }
    f32 Y = vp.y;
    if (vp.vscale[1] < 0.0f)
    {
        Y += 2.0f * vp.vscale[1];
    }
    s32 X_, Y_, W_, H_;
    if (pCurrent != nullptr)
    {
        const f32 scale = pCurrent->m_scale;
        X_ = static_cast<s32>(roundf_((X + pCurrent->m_originX) * scale));
        Y_ = static_cast<s32>(roundf_((Y + pCurrent->m_originY) * scale));
        W_ = std::max(0, static_cast<s32>(roundf_(vp.width * scale)));
        H_ = std::max(0, static_cast<s32>(roundf_(vp.height * scale)));
    }
    else
    {
        X_ = static_cast<s32>(roundf_(X * wnd.getScaleX()));
        Y_ = static_cast<s32>(vp.y * wnd.getScaleY());
        W_ = std::max(0, static_cast<s32>(roundf_(vp.width * wnd.getScaleX())));
        H_ = std::max(0, static_cast<s32>(roundf_(vp.height * wnd.getScaleY())));
    }
    // A clip ratio above 1 enlarges the viewport around its centre. With r at 2, a viewport at 0
    // that is 640 wide becomes one at -320 that is 1280 wide.
    gfxContext.setViewport(static_cast<s32>(X_ - (r - 1.0f) * W_ * 0.5f),
                           static_cast<s32>(Y_ - (r - 1.0f) * H_ * 0.5f), static_cast<s32>(r * W_),
                           static_cast<s32>(r * H_));
    gSP.changed &= ~CHANGED_VIEWPORT;
}

// Sets a viewport that covers the whole buffer, or the VI picture when there is none, for vertices
// given in screen coordinates. Call it after _updateStates, which could otherwise set the RSP
// viewport over it.
void GraphicsDrawer::_updateScreenCoordsViewport(const FrameBuffer *pBuffer) const
{
    DisplayWindow &wnd = DisplayWindow::get();
    const FrameBuffer *pCurrent = pBuffer != nullptr ? pBuffer : frameBufferList().getDrawBuffer();
    const f32 r = static_cast<f32>(gSP.clipRatio);
    s32 X, Y, W, H;
    if (pCurrent != nullptr)
    {
        u32 bufferWidth = pCurrent->m_width;
        u32 bufferHeight = VI_GetMaxBufferHeight(static_cast<u16>(bufferWidth));
        if (RSP.LLE)
        {
            // In LLE mode the viewport size is taken from the buffer, and drawScreenSpaceTriangle
            // later compares vertices against it when it sets the clip flags.
            gSP.viewport.width = static_cast<f32>(bufferWidth);
            gSP.viewport.height = static_cast<f32>(bufferHeight);
        }
        const f32 scale = pCurrent->m_scale;
        X = static_cast<s32>(roundf_(pCurrent->m_originX * scale));
        Y = static_cast<s32>(roundf_(pCurrent->m_originY * scale));
        W = static_cast<s32>(roundf_(bufferWidth * scale));
        H = static_cast<s32>(roundf_(bufferHeight * scale));
    }
    else
    {
        X = 0;
        Y = 0;
        W = static_cast<s32>(roundf_(VI.width * wnd.getScaleX()));
        H = static_cast<s32>(roundf_(VI.height * wnd.getScaleY()));
    }
    gfxContext.setViewport(static_cast<s32>(X - (r - 1.0f) * W * 0.5f),
                           static_cast<s32>(Y - (r - 1.0f) * H * 0.5f), static_cast<s32>(r * W),
                           static_cast<s32>(r * H));
    // The RSP viewport is no longer the one in force, so the bit is raised for the next ordinary
    // draw to set it again.
    gSP.changed |= CHANGED_VIEWPORT;
}

void GraphicsDrawer::updateScissor(FrameBuffer *pBuffer) const
{
    DisplayWindow &wnd = DisplayWindow::get();
    f32 sx, sy;
    u32 originX = 0, originY = 0;
    if (pBuffer != nullptr)
    {
        sx = sy = pBuffer->m_scale;
        originX = pBuffer->m_originX;
        originY = pBuffer->m_originY;
    }
    else
    {
        sx = wnd.getScaleX();
        sy = wnd.getScaleY();
    }
    f32 x0 = gDP.scissor.ulx + originX;
    f32 x1 = gDP.scissor.lrx + originX;
    const f32 y0 = gDP.scissor.uly + originY;
    f32 y1 = gDP.scissor.lry + originY;
    // The right edge is taken from the VI width and the bottom edge grows by the same factor, so
    // their product is kept: with a VI width of 320, 512 by 150 becomes 320 by 240. The register
    // is checked for null and zero first because it is read and then divided by.
    if ((config.generalEmulation.hacks & HACK_RESIDENT_EVIL2) != 0 && x1 == 512.0f &&
        REG.VI_WIDTH != nullptr && *REG.VI_WIDTH != 0)
    {
        x1 = static_cast<f32>(*REG.VI_WIDTH);
        y1 *= 512.0f / x1;
    }
    const f32 cw = static_cast<f32>(gDP.colorImage.width);
    if (wnd.isAdjustScreen() && (VI.width * 98) / 100 < gDP.colorImage.width)
    {
        // Both sides are drawn in towards the middle of the image. With an image 320 wide, edges
        // at 0 and 320 and an adjust scale of 0.75, they become 40 and 280.
        x0 = (x0 - cw * 0.5f) * wnd.getAdjustScale() + cw * 0.5f;
        x1 = (x1 - cw * 0.5f) * wnd.getAdjustScale() + cw * 0.5f;
    }
    // The size comes from the scaled distance between the edges and is held at zero or above,
    // since GL refuses a negative scissor size.
    gfxContext.setScissor(static_cast<s32>(roundf_(x0 * sx)), static_cast<s32>(roundf_(y0 * sy)),
                          std::max(0, static_cast<s32>(roundf_((x1 - x0) * sx))),
                          std::max(0, static_cast<s32>(roundf_((y1 - y0) * sy))));
    gDP.changed &= ~DPCHG_SCISSOR;
}

// Needs the program that the coming draw will use, so it runs after the combiner update. A tile
// the program does not read gets the dummy texture in place of whatever an earlier draw had bound.
void GraphicsDrawer::_updateTextures() const
{
    CombinerProgram *pCurrent = currentCombiner();
    for (u32 t = 0; t < 2; ++t)
    {
        if (pCurrent != nullptr && pCurrent->usesTile(t))
        {
            textureCache().update(t);
        }
        else
        {
            textureCache().activateDummy(t);
        }
    }
    gDP.changed &= ~(DPCHG_TMEM | DPCHG_TILE);
    gSP.changed &= ~CHANGED_TEXTURE;
}

// Applies the changed state in a fixed order. The combiner comes first because the texture step
// asks the selected program which tiles it uses, and the program's parameters are sent once
// textures and blending are settled. The method is const yet clears bits in gSP and gDP, which are
// global.
void GraphicsDrawer::_updateStates(DrawingState state) const
{
    CombinerInfo &cmbInfo = CombinerInfo::get();
    cmbInfo.setPolygonMode(state);
    cmbInfo.update();

    if ((gSP.changed & CHANGED_GEOMETRYMODE) != 0)
    {
        _updateCullFace();
        gSP.changed &= ~CHANGED_GEOMETRYMODE;
    }

    if (config.frameBufferEmulation.N64DepthCompare != Config::dcDisable)
    {
        gfxContext.enable(enable::DEPTH_TEST, false);
        gfxContext.enableDepthWrite(false);
    }
    else if ((gDP.changed & (DPCHG_RENDER_MODE | DPCHG_CYCLE_TYPE)) != 0)
    {
        // The render mode and cycle type bits are left set here because the blend step further
        // down tests them too and is the one that clears them.
        _updateDepthCompare();
    }

    if ((gDP.changed & DPCHG_SCISSOR) != 0)
    {
        updateScissor(frameBufferList().getDrawBuffer());
    }

    if ((gSP.changed & CHANGED_VIEWPORT) != 0)
    {
        _updateViewport();
    }

    if ((gSP.changed & CHANGED_TEXTURE) != 0 || (gDP.changed & (DPCHG_TMEM | DPCHG_TILE)) != 0 ||
        cmbInfo.isChanged() || state == DrawingState::TexRect)
    {
        _updateTextures();
    }

    if ((gDP.changed & (DPCHG_RENDER_MODE | DPCHG_CYCLE_TYPE)) != 0)
    {
        // One of three routines sets the blending: the legacy table when it is in use, otherwise
        // the special modes, and the general routine only when those report that they did not
        // handle the mode.
        if (gDPLegacyBlenderTable())
        {
            _legacySetBlendMode();
        }
        else if (!_setUnsupportedBlendMode())
        {
            _setBlendMode();
        }
        gDP.changed &= ~(DPCHG_RENDER_MODE | DPCHG_CYCLE_TYPE);
    }

    cmbInfo.updateParameters();

    // A draw that does not write its coverage leaves pixels whose alpha is not their coverage;
    // one that writes the coverage of its alpha or the coverage it counts at triangles' edges
    // (clamp), or fills with a word whose coverage bits are not all set, may leave partial
    // coverage.
    FrameBuffer *pDrawn = frameBufferList().getCurrent();
    if (pDrawn != nullptr && gDP.otherMode.cycleType == G_CYC_FILL)
    {
        pDrawn->m_partialCoverage =
            pDrawn->m_partialCoverage || (gDP.fillColor.color & 0xE0) != 0xE0;
    }
    else if (pDrawn != nullptr && m_drawEdges && gDPCoverageFetched())
    {
        // A program that reads the pixel writes the memory's coverage in every mode.
        pDrawn->m_partialCoverage = pDrawn->m_partialCoverage || gDP.otherMode.cvgDest != 2;
    }
    else if (pDrawn != nullptr)
    {
        const u32 coverage = gDPCoverageWrite();
        // The two flags move in one direction here: m_coverageKept can only become false and
        // m_partialCoverage only true. A later draw that writes full coverage does not undo what
        // an earlier one left.
        pDrawn->m_coverageKept = pDrawn->m_coverageKept && coverage != CoverageWriteNone;
        pDrawn->m_partialCoverage = pDrawn->m_partialCoverage || coverage == CoverageWriteAlpha ||
                                    (coverage == CoverageWriteFull && m_drawEdges &&
                                     gDPCountsCoverage() && gDP.otherMode.cvgDest == 0);
    }

    // The rest deals with drawing into the depth image as if it were a colour image, where the
    // drawn values have to arrive as depth. It overrides the depth state set above, so it has to
    // stay last.
    if (config.generalEmulation.enableFragmentDepthWrite == 0 || !isCurrentColorImageDepthImage() ||
        config.frameBufferEmulation.N64DepthCompare != Config::dcDisable)
    {
        return;
    }
    FrameBuffer *pCurrent = frameBufferList().getCurrent();
    if (gDP.otherMode.cycleType <= G_CYC_2CYCLE && isDepthCompareEnabled())
    {
        if (pCurrent == nullptr || pCurrent->m_pDepthBuffer == nullptr)
        {
            return;
        }
        // The depth buffer is copied into a texture so that the program can read it while depth is
        // being written. Nearest filtering is used because a blend of neighbouring depths would
        // belong to no surface.
        CachedTexture *pDepthTexture = pCurrent->m_pDepthBuffer->copyDepthBufferTexture(pCurrent);
        if (pDepthTexture == nullptr)
        {
            return;
        }
        Context::TexParameters params;
        params.handle = pDepthTexture->name;
        params.target = textureTarget::TEXTURE_2D;
        params.textureUnitIndex = textureIndices::DepthTex;
        params.minFilter = textureParameters::FILTER_NEAREST;
        params.magFilter = textureParameters::FILTER_NEAREST;
        gfxContext.setTextureParameters(params);
    }
    else if (pCurrent == nullptr)
    {
        // With a factor of zero for the source and one for the destination, the colour target
        // stays as it is and only depth is written.
        gfxContext.enable(enable::BLEND, true);
        gfxContext.setBlending(blend::ZERO, blend::ONE);
    }
    gfxContext.enable(enable::DEPTH_TEST, true);
    gfxContext.setDepthCompare(compare::ALWAYS);
    gfxContext.enableDepthWrite(true);
    // The depth state, and possibly the blend, no longer match the render mode, so the bit is
    // raised again and the next draw sets both anew.
    gDP.changed |= DPCHG_RENDER_MODE;
}

void GraphicsDrawer::clearDepthBuffer(bool deferred)
{
    if (fbEmulation() && frameBufferList().getCurrent() == nullptr)
    {
        return;
    }
    depthBufferList().clearBuffer(deferred);
    // A GL depth clear obeys the depth write mask, so the mask is set afterwards to what the
    // current render mode asks for.
    gfxContext.enableDepthWrite(gDP.otherMode.depthUpdate != 0);
}

// color points to four floats in red, green, blue, alpha order; null clears to black with zero
// alpha.
void GraphicsDrawer::clearColorBuffer(f32 *color)
{
    if (color != nullptr)
    {
        gfxContext.clearColorBuffer(color[0], color[1], color[2], color[3]);
    }
    else
    {
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

void GraphicsDrawer::drawText(const char *pText, f32 x, f32 y)
{
    m_drawingState = DrawingState::Non;
    m_textDrawer.drawText(pText, x, y);
}

void GraphicsDrawer::_initStates()
{
    DisplayWindow &wnd = DisplayWindow::get();
    gfxContext.enable(enable::CULL_FACE, false);
    gfxContext.enable(enable::SCISSOR_TEST, true);
    gfxContext.enableDepthWrite(false);
    gfxContext.setDepthCompare(compare::ALWAYS);
    if (config.frameBufferEmulation.N64DepthCompare != Config::dcDisable)
    {
        gfxContext.enable(enable::DEPTH_TEST, false);
        gfxContext.enable(enable::POLYGON_OFFSET_FILL, false);
    }
    else
    {
        gfxContext.enable(enable::DEPTH_TEST, true);
        // The offset is only stored here; _updateDepthCompare switches it on for decals. Negative
        // values bring the polygons nearer to the viewer.
        gfxContext.setPolygonOffset(-3.0f, -3.0f);
    }
    gfxContext.setViewport(0, static_cast<s32>(wnd.getHeightOffset()),
                           static_cast<s32>(wnd.getScreenWidth()),
                           static_cast<s32>(wnd.getScreenHeight()));
    gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    wnd.swapBuffers();
}

// Sets up the context state, the helpers that own graphics objects, and then this class's own
// lists. It has to run before anything is drawn, and again after _destroyData.
void GraphicsDrawer::_initData()
{
    _initStates();
    _setSpecialTexrect();

    textureCache().init();
    m_textDrawer.init();
    DepthBuffer_Init();
    FrameBuffer_Init();
    Combiner_Init();
    TFH.init();
    PostProcessor::get().init();
    g_zlutTexture.init();
    g_noiseTexture.init();
    g_paletteTexture.init();
    perf.reset();
    FBInfo::fbInfo.reset();
    m_texrectDrawer.init();
    m_drawingState = DrawingState::Non;
    // drawLine compares against this limit to choose between a line of the context and a rectangle
    // of triangles.
    m_maxLineWidth = gfxContext.getMaxLineWidth();

    // With every bit set, the first draw applies all state, whatever the context holds at that
    // point.
    gSP.changed = gDP.changed = 0xFFFFFFFFu;

    std::memset(triangles.vertices, 0, sizeof(triangles.vertices));
    std::memset(triangles.elements, 0, sizeof(triangles.elements));
    triangles.num = 0;
    triangles.maxElement = 0;
    m_heldVertices.clear();
    m_heldElements.clear();
    m_heldModify = 0;
    m_dmaVerticesNum = 0;
    m_dmaEdges.clear();
    clearEdgeDepthSpans();
    m_modifyVertices = 0;
    m_dataInited = true;
}

// Releases what _initData created. Triangles still waiting are not drawn; _initData empties the
// lists when it runs again.
void GraphicsDrawer::_destroyData()
{
    m_drawingState = DrawingState::Non;
    m_texrectDrawer.destroy();
    g_paletteTexture.destroy();
    g_zlutTexture.destroy();
    g_noiseTexture.destroy();
    PostProcessor::get().destroy();
    // The texture filter is shut down only if its options changed; otherwise it stays loaded
    // through the teardown.
    if (TFH.optionsChanged())
    {
        TFH.shutdown();
    }
    Combiner_Destroy();
    FrameBuffer_Destroy();
    DepthBuffer_Destroy();
    m_textDrawer.destroy();
    textureCache().destroy();
    m_dataInited = false;
}
