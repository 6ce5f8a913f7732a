// Software depth rendering: triangles scan-converted into the game's depth buffer in RDRAM, in
// the N64's 16-bit depth format, beside the GPU drawing.
#include "SoftwareRender.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Config.h"
#include "DepthBuffer.h"
#include "GBI.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

using software_depth::iceil;
using software_depth::toFixed;

struct vertexclip
{
    f32 x, y, z;
    int visible;
};

struct vertexi
{
    int x, y, z;
};

inline int imul16(int a, int b)
{
    return static_cast<int>((static_cast<s64>(a) * b) >> 16);
}

inline int prestep(int y)
{
    return static_cast<int>(((static_cast<s64>(y) + 0xFFFF) & ~0xFFFFll) - y);
}

f32 LeftClip, RightClip, BotClip, TopClip;

int ClipPolygon(vertexclip ***final, vertexclip *vbp, int numVertices)
{
    if (numVertices < 1)
    {
        return 0;
    }
    static vertexclip *vp1[12];
    static vertexclip *vp2[12];
    LeftClip = gSP.viewport.x;
    RightClip = gSP.viewport.x + gSP.viewport.width;
    BotClip = gSP.viewport.y;
    TopClip = gSP.viewport.y + gSP.viewport.height;

    int n = std::min(numVertices, 10);
    for (int i = 0; i < n; ++i)
    {
        vp1[i] = &vbp[i];
    }
    vp1[n] = vp1[0];
    int next = n; // next free entry of vbp
    auto newVertex = [&]() -> vertexclip * { return &vbp[next++]; };

    auto yCode = [](f32 y)
    {
        int c = 0;
        if (y < BotClip)
        {
            c |= 8;
        }
        if (y > TopClip)
        {
            c |= 4;
        }
        return c;
    };

    // One pass against one edge: x edges for codes 1 and 2, y edges for 4 and 8.
    auto pass = [&](vertexclip **in, int count, vertexclip **out, int code, f32 edge, bool xEdge)
    {
        int k = 0;
        for (int i = 0; i < count && k < 10; ++i)
        {
            vertexclip *p = in[i];
            vertexclip *q = in[i + 1];
            const bool pIn = (p->visible & code) == 0;
            const bool qIn = (q->visible & code) == 0;
            if (pIn)
            {
                out[k++] = p;
            }
            if (pIn != qIn && k < 10 && next < 40)
            {
                vertexclip *v = newVertex();
                if (xEdge)
                {
                    const f32 t = (edge - p->x) / (q->x - p->x);
                    v->x = edge;
                    v->y = p->y * (1.0f - t) + q->y * t;
                    v->z = p->z * (1.0f - t) + q->z * t;
                    v->visible = yCode(v->y);
                }
                else
                {
                    const f32 t = (edge - p->y) / (q->y - p->y);
                    v->y = edge;
                    v->x = p->x * (1.0f - t) + q->x * t;
                    v->z = p->z * (1.0f - t) + q->z * t;
                    v->visible = 0;
                }
                out[k++] = v;
            }
        }
        return k;
    };

    n = pass(vp1, n, vp2, 2, RightClip, true);
    if (n == 0)
    {
        return 0;
    }
    vp2[n] = vp2[0];
    n = pass(vp2, n, vp1, 1, LeftClip, true);
    if (n == 0)
    {
        return 0;
    }
    vp1[n] = vp1[0];
    n = pass(vp1, n, vp2, 4, TopClip, false);
    if (n == 0)
    {
        return 0;
    }
    vp2[n] = vp2[0];
    n = pass(vp2, n, vp1, 8, BotClip, false);
    *final = vp1;
    return n;
}

// Scan conversion state.
const vertexi *start_vtx;
const vertexi *end_vtx;
const vertexi *right_vtx;
const vertexi *left_vtx;
const vertexi *max_vtx;
int right_height, left_height;
int right_x, right_dxdy, left_x, left_dxdy;
int left_z, left_dzdy;

// The step of d (a difference of 16.16 values, kept in 64 bits: depths near both ends of the
// range lie more than an int apart) over dy.
int edgeSlope(s64 d, int dy, int height)
{
    if (dy == 0)
    {
        return 0;
    }
    if (height == 1)
    {
        const s64 inv = 0x40000000ll / dy;
        return static_cast<int>((d * inv) >> 14);
    }
    return static_cast<int>((d << 16) / dy);
}

// Each edge walks from the top vertex to the bottom one (max_vtx) and ends there: stepping on
// past it would wrap round the polygon and start the same triangle again below itself.
bool RightSection()
{
    for (int guard = 0; guard < 16; ++guard)
    {
        if (right_vtx == max_vtx)
        {
            return false;
        }
        const vertexi *v1 = right_vtx;
        const vertexi *v2 = right_vtx > start_vtx ? right_vtx - 1 : end_vtx;
        right_vtx = v2;
        const int height = iceil(v2->y) - iceil(v1->y);
        if (height > 0)
        {
            const int dy = v2->y - v1->y;
            right_dxdy = edgeSlope(static_cast<s64>(v2->x) - v1->x, dy, height);
            right_x = v1->x + imul16(prestep(v1->y), right_dxdy);
            right_height = height;
            return true;
        }
    }
    return false;
}

bool LeftSection()
{
    for (int guard = 0; guard < 16; ++guard)
    {
        if (left_vtx == max_vtx)
        {
            return false;
        }
        const vertexi *v1 = left_vtx;
        const vertexi *v2 = left_vtx < end_vtx ? left_vtx + 1 : start_vtx;
        left_vtx = v2;
        const int height = iceil(v2->y) - iceil(v1->y);
        if (height > 0)
        {
            const int dy = v2->y - v1->y;
            left_dxdy = edgeSlope(static_cast<s64>(v2->x) - v1->x, dy, height);
            left_dzdy = edgeSlope(static_cast<s64>(v2->z) - v1->z, dy, height);
            const int step = prestep(v1->y);
            left_x = v1->x + imul16(step, left_dxdy);
            left_z = v1->z + imul16(step, left_dzdy);
            left_height = height;
            return true;
        }
    }
    return false;
}

void Rasterize(vertexi *vtx, int vertices, int dzdx)
{
    if (vertices < 3)
    {
        return;
    }
    DepthBuffer *pDepthBuffer = depthBufferList().getCurrent();
    if (pDepthBuffer == nullptr || pDepthBuffer->m_width == 0)
    {
        return;
    }
    const u32 depthBufferWidth = pDepthBuffer->m_width;

    start_vtx = vtx;
    end_vtx = vtx + vertices - 1;
    const vertexi *min_vtx = vtx;
    max_vtx = vtx;
    for (const vertexi *v = vtx + 1; v <= end_vtx; ++v)
    {
        if (v->y < min_vtx->y)
        {
            min_vtx = v;
        }
        if (v->y > max_vtx->y)
        {
            max_vtx = v;
        }
    }
    left_vtx = right_vtx = min_vtx;
    if (!RightSection() || !LeftSection())
    {
        return;
    }

    int y = iceil(min_vtx->y);
    const int scissorLry = static_cast<int>(gDP.scissor.lry);
    const int scissorUly = static_cast<int>(gDP.scissor.uly);
    const int scissorUlx = static_cast<int>(gDP.scissor.ulx);
    const int scissorLrx = static_cast<int>(gDP.scissor.lrx);
    if (y >= scissorLry)
    {
        return;
    }
    s64 row = static_cast<s64>(y) * depthBufferWidth;
    const u32 base = gDP.depthImageAddress;
    for (int lines = 0; lines < 4096; ++lines)
    {
        const int x1 = std::max(iceil(left_x), scissorUlx);
        int count;
        if (scissorLrx > iceil(right_x))
        {
            count = iceil(right_x) - x1;
        }
        else
        {
            count = static_cast<int>(gDP.scissor.lrx - 1.0f - static_cast<f32>(x1));
        }
        if (count > 0 && y >= scissorUly)
        {
            // Kept in 64 bits: a triangle seen nearly edge-on has a depth slope that runs past
            // the range of an int within a span; its depth index is clamped below.
            s64 z = static_cast<s64>(left_z) + imul16((x1 << 16) - left_x, dzdx);
            // The span's pixels that lie in RDRAM (at or after its start, with the whole word of
            // depth inside it) are one run of its columns k0 .. k1 - 1.
            const s64 n = std::min(count, 4096);
            const s64 p0 = row + x1;
            const s64 room = static_cast<s64>(RDRAMSize) - base - 2;
            const s64 lastP = room >= 0 ? room / 2 : -1;
            const s64 k0 = std::clamp<s64>(-p0, 0, n);
            const s64 k1 = std::clamp<s64>(lastP - p0 + 1, k0, n);
            z += k0 * dzdx;
            for (s64 k = k0; k < k1; ++k, z += dzdx)
            {
                const u32 address = base + 2 * static_cast<u32>(p0 + k);
                const int idx = static_cast<int>(std::clamp<s64>(z / 8192, 0, 0x3FFFF));
                const u16 code = depthTableWord(static_cast<u32>(idx));
                if (code < guest::rdramHalf(address))
                {
                    guest::rdramSetHalf(address, code);
                }
            }
        }
        ++y;
        if (y >= scissorLry)
        {
            return;
        }
        if (--right_height <= 0)
        {
            if (!RightSection())
            {
                return;
            }
        }
        else
        {
            right_x += right_dxdy;
        }
        if (--left_height <= 0)
        {
            if (!LeftSection())
            {
                return;
            }
        }
        else
        {
            left_x += left_dxdy;
            left_z += left_dzdy;
        }
        row += depthBufferWidth;
    }
}

// Whether the draw's depth goes into the depth image in RDRAM by this render.
bool writesDepth()
{
    return depthBufferList().getCurrent() != nullptr &&
           config.frameBufferEmulation.copyDepthToRDRAM == Config::cdSoftwareRender &&
           gDP.otherMode.depthUpdate != 0;
}

// A triangle's facing (its first three vertices, on the screen with y growing downward): forward
// when it runs counter-clockwise as seen, the RSP's front.
bool forwardOf(const vertexclip *v)
{
    const f32 area = (v[0].x - v[1].x) * (v[2].y - v[1].y) - (v[0].y - v[1].y) * (v[2].x - v[1].x);
    return area >= 0.0f;
}

// Whether the geometry mode culls a display-list triangle of that facing. The RSP culls; the
// RDP's own triangles are never culled.
bool culledBy(bool forward)
{
    if (RSP.LLE)
    {
        return false;
    }
    const u32 cull = gSP.geometryMode & G_CULL_BOTH;
    return (cull != 0 && cull == G_CULL_FRONT && forward) ||
           (cull != 0 && cull == G_CULL_BACK && !forward);
}

// The depth's step a pixel along x, 16.16, of the plane through the three corners.
int depthSlope(const f64 (&X)[3], const f64 (&Y)[3], const f64 (&Z)[3])
{
    const f64 d = (X[0] - X[2]) * (Y[1] - Y[2]) - (X[1] - X[2]) * (Y[0] - Y[2]);
    if (!(d * d > 0.0))
    {
        return 0;
    }
    const f64 v = ((Z[0] - Z[2]) * (Y[1] - Y[2]) - (Z[1] - Z[2]) * (Y[0] - Y[2])) / d * 65536.0;
    return v > -2147483648.0 && v < 2147483647.0 ? static_cast<int>(v) : 0;
}

// One triangle of three vertices that needs no clip and was not culled, as renderTriangles draws
// such a triangle.
void rasterizeUnclipped(const vertexclip (&v)[3], bool forward)
{
    const f64 X[3] = {v[0].x, v[1].x, v[2].x};
    const f64 Y[3] = {v[0].y, v[1].y, v[2].y};
    const f64 Z[3] = {v[0].z, v[1].z, v[2].z};
    vertexi vdraw[3];
    for (int k = 0; k < 3; ++k)
    {
        const vertexclip &c = v[forward ? k : 2 - k];
        vdraw[k] = {toFixed(c.x), toFixed(c.y), toFixed(c.z)};
    }
    Rasterize(vdraw, 3, depthSlope(X, Y, Z));
}

} // namespace

f32 renderDepthSpans(const DepthSpan *spans, u32 count)
{
    const bool writeDepth = writesDepth();
    f32 maxY = 0.0f;
    for (u32 i = 0; i < count; ++i)
    {
        const DepthSpan &s = spans[i];
        const vertexclip q[4] = {{s.x0, s.y0, s.z[0] * 32767.0f, 0},
                                 {s.x1, s.y0, s.z[1] * 32767.0f, 0},
                                 {s.x0, s.y1, s.z[2] * 32767.0f, 0},
                                 {s.x1, s.y1, s.z[3] * 32767.0f, 0}};
        const int rows = depthSpanRows(s.y0, s.y1);
        // The second triangle's top is the point (x1, y0) when the span runs right and down.
        const bool pointTop = s.x0 < s.x1 && s.y0 < s.y1 && prestep(toFixed(s.y0)) == 0;
        for (const auto &[a, b, c] : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 3, 2}})
        {
            const vertexclip tri[3] = {q[a], q[b], q[c]};
            const bool forward = forwardOf(tri);
            maxY = std::max({maxY, tri[0].y, tri[1].y, tri[2].y});
            // A span covers no row's start (one of the further sample rows of a line), or the
            // second triangle, whose top is the point (x1, y0), draws its one row with no width
            // when y0 starts a row: nothing is drawn. Any other span is drawn as it comes.
            const bool none =
                !writeDepth || rows == 0 || (a == 1 && !forward && rows == 1 && pointTop);
            if (!none)
            {
                rasterizeUnclipped(tri, forward);
            }
        }
    }
    return maxY;
}

namespace
{

// One triangle of three vertices: near-plane clipped, projected, culled where `cull` says, and
// drawn into the depth image; the largest y of what it drew (0 when nothing).
[[gnu::always_inline]] inline f32 renderTriangle(const SPVertex *const (&vsrc)[3], bool cull,
                                                 bool writeDepth)
{
    f32 maxY = 0.0f;
    const auto &vp = gSP.viewport;
    vertexclip vclip[48];
    vertexi vdraw[12];

    // Near-plane clipping in clip space.
    struct ClipVertex
    {
        f32 x, y, z, w;
        u32 modify;
    } poly[4];
    int n = 0;
    for (u32 e = 0; e < 3; ++e)
    {
        const SPVertex &a = *vsrc[e];
        const SPVertex &b = *vsrc[(e + 1) % 3];
        const bool aIn = a.w >= 0.01f;
        const bool bIn = b.w >= 0.01f;
        if (aIn && n < 4)
        {
            poly[n++] = {a.x, a.y, a.z, a.w, a.modify};
        }
        if (aIn != bIn && n < 4)
        {
            const f32 t = a.w / (a.w - b.w);
            poly[n++] = {a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t, a.z * (1 - t) + b.z * t,
                         0.01f, 0};
        }
    }
    if (n < 3)
    {
        return maxY;
    }

    for (int k = 0; k < n; ++k)
    {
        const ClipVertex &c = poly[k];
        vertexclip &v = vclip[k];
        if ((c.modify & MODIFY_XY) != 0)
        {
            v.x = c.x;
            v.y = c.y;
        }
        else
        {
            v.x = gSPScreenX(c.x, c.w);
            v.y = gSPScreenY(c.y, c.w);
        }
        v.z = (c.modify & MODIFY_Z) != 0 ? c.z * 32767.0f
                                         : (c.z / c.w * vp.vscale[2] + vp.vtrans[2]) * 32767.0f;
        v.visible = 0;
        if (v.x > vp.width)
        {
            v.visible |= 2;
        }
        if (v.x < 0)
        {
            v.visible |= 1;
        }
        if (v.y > vp.height)
        {
            v.visible |= 4;
        }
        if (v.y < 0)
        {
            v.visible |= 8;
        }
    }

    const bool forward = n <= 3 ? forwardOf(vclip) : true;
    if (n <= 3 && cull && culledBy(forward))
    {
        return maxY;
    }

    // A triangle that needs no clip is drawn from its three corners as they are (without a
    // depth write only its lowest row is wanted).
    const bool noClip = ((vsrc[0]->clip | vsrc[1]->clip | vsrc[2]->clip) & CLIP_ALL) == 0;
    if (noClip)
    {
        maxY = std::max({maxY, vclip[0].y, vclip[1].y, vclip[2].y});
        if (writeDepth)
        {
            rasterizeUnclipped({vclip[0], vclip[1], vclip[2]}, forward);
        }
        return maxY;
    }

    const bool anyW = ((vsrc[0]->clip | vsrc[1]->clip | vsrc[2]->clip) & CLIP_W) != 0;
    f64 X[3], Y[3], Z[3];
    for (u32 k = 0; k < 3; ++k)
    {
        if (anyW)
        {
            const SPVertex &s = *vsrc[k];
            X[k] = gSPScreenX(s.x, s.w);
            Y[k] = gSPScreenY(s.y, s.w);
            Z[k] = (s.z / s.w * vp.vscale[2] + vp.vtrans[2]) * 32767.0;
        }
        else
        {
            X[k] = vclip[k].x;
            Y[k] = vclip[k].y;
            Z[k] = vclip[k].z;
        }
    }
    const int dzdx = depthSlope(X, Y, Z);

    vertexclip **final = nullptr;
    const int m = ClipPolygon(&final, vclip, n);
    if (m < 3 || final == nullptr)
    {
        return maxY;
    }
    const int count = std::min(m, 12);
    for (int k = 0; k < count; ++k)
    {
        const vertexclip &v = *final[forward ? k : count - 1 - k];
        vdraw[k] = {toFixed(v.x), toFixed(v.y), toFixed(v.z)};
        maxY = std::max(maxY, v.y);
    }
    if (writeDepth)
    {
        Rasterize(vdraw, count, dzdx);
    }
    return maxY;
}

} // namespace

f32 renderTriangles(const SPVertex *vertices, const u16 *elements, u32 count, bool cull)
{
    if (vertices == nullptr)
    {
        return 0.0f;
    }
    const bool writeDepth = writesDepth();
    f32 maxY = 0.0f;
    for (u32 i = 0; i + 2 < count; i += 3)
    {
        const SPVertex *const vsrc[3] = {&vertices[elements != nullptr ? elements[i] : i],
                                         &vertices[elements != nullptr ? elements[i + 1] : i + 1],
                                         &vertices[elements != nullptr ? elements[i + 2] : i + 2]};
        maxY = std::max(maxY, renderTriangle(vsrc, cull, writeDepth));
    }
    return maxY;
}

f32 renderTriangleStrip(const SPVertex *vertices, u32 count)
{
    if (vertices == nullptr)
    {
        return 0.0f;
    }
    const bool writeDepth = writesDepth();
    f32 maxY = 0.0f;
    for (u32 i = 0; i + 2 < count; ++i)
    {
        const SPVertex *const vsrc[3] = {&vertices[i], &vertices[i + 1], &vertices[i + 2]};
        maxY = std::max(maxY, renderTriangle(vsrc, false, writeDepth));
    }
    return maxY;
}
