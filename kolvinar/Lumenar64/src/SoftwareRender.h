// Software depth rendering into the game's depth buffer in RDRAM.
#pragma once

#include "Types.h"

struct SPVertex;

// The triangles of `count` vertex references (three a triangle; indices into vertices, or the
// vertices in order without elements) drawn into the depth image in RDRAM where the draw writes
// depth; the largest screen y of those not culled or clipped away. Display-list triangles are
// culled by the geometry mode as the RSP culls them (by their winding on the screen); screen-space
// ones (cull false) never are.
f32 renderTriangles(const SPVertex *vertices, const u16 *elements, u32 count, bool cull = true);
// A strip of screen-space triangles (vertices i, i + 1, i + 2 for each i), never culled.
f32 renderTriangleStrip(const SPVertex *vertices, u32 count);

// One span of an RDP triangle's edge walk as the depth render takes it: x0 to x1 on the rows y0 to
// y1 (the primitives' screen pixels), with the depth of its corners (x0, y0), (x1, y0), (x0, y1)
// and (x1, y1) as the primitives' corners carry it, every corner's w at least 0.01.
struct DepthSpan
{
    f32 x0, x1, y0, y1;
    f32 z[4];
};

namespace software_depth
{

// The depth render's 16.16 fixed point: a screen value (saturated), and the first whole value at
// or above one.
inline int toFixed(f32 v)
{
    const f64 f = static_cast<f64>(v) * 65536.0;
    if (!(f > -2147483648.0))
    {
        return static_cast<int>(0x80000000u);
    }
    return f < 2147483647.0 ? static_cast<int>(f) : 0x7FFFFFFF;
}

inline int iceil(int a)
{
    return static_cast<int>((static_cast<s64>(a) + 0xFFFF) >> 16);
}

} // namespace software_depth

// The rows whose start a span from y0 to y1 reaches: none for the further sample rows of a line,
// whose spans the depth render then leaves out (their largest y still counts).
inline int depthSpanRows(f32 y0, f32 y1)
{
    using software_depth::iceil, software_depth::toFixed;
    const int rows = iceil(toFixed(y1)) - iceil(toFixed(y0));
    return rows < 0 ? -rows : rows;
}

// Draws each span as renderTriangles draws its quad unculled (an RDP triangle's), the triangles of
// the corners 0 1 2 and 1 3 2 (their w needs no near-plane clip), and answers the same largest y.
// The spans of the further sample rows of a line reach no row's start and the second triangle of a
// span on a row's start draws no width there, so neither is rasterised.
f32 renderDepthSpans(const DepthSpan *spans, u32 count);
