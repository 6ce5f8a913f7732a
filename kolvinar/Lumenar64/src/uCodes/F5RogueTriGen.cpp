// The F5Rogue triangle generators: small height-field patches built from height and colour
// tables, with edges matched to coarser neighbours and inner points pulled towards their
// neighbours, drawn back to front by average depth.
#include <algorithm>
#include <vector>

#include "DisplayWindow.h"
#include "F5Rogue.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "gSP.h"

namespace
{

// Turns one command and its inline words into a height-field patch: a 5 by 5 grid, a 3 by 3 grid
// or a single quadrangle. The entry handler gathers the words and picks a generator. A grid
// generator reads points from the tables, adjusts edges and inner points, loads the vertex slots
// and only then sorts and draws its triangles, since their depth comes from the loaded slots.
// Points are numbered along x first but vertices along z first, so one number names different
// places in the two orders.
struct SWRSTriangle
{
    u32 V0, V1, V2;
    int avrgZ;
};

// Larger depth sorts first. The strict comparison makes equal depths equivalent, as the sort
// requires.
bool SWRSTriangleCompare(const SWRSTriangle &a, const SWRSTriangle &b)
{
    return a.avrgZ > b.avrgZ;
}

// Two triangles for each of the 16 cells, given as vertex numbers, not point numbers. After
// sorting, this order survives only among triangles of equal average depth.
const u32 TriGen0000_defaultTriangleOrder[32][3] = {
    {0, 6, 1},    {0, 5, 6},    {1, 7, 2},    {1, 6, 7},    {2, 8, 3},    {5, 11, 6},
    {2, 7, 8},    {5, 10, 11},  {3, 9, 4},    {3, 8, 9},    {6, 12, 7},   {6, 11, 12},
    {10, 16, 11}, {7, 13, 8},   {10, 15, 16}, {7, 12, 13},  {8, 14, 9},   {11, 17, 12},
    {8, 13, 14},  {11, 16, 17}, {15, 21, 16}, {12, 18, 13}, {15, 20, 21}, {12, 17, 18},
    {13, 19, 14}, {16, 22, 17}, {16, 21, 22}, {13, 18, 19}, {17, 23, 18}, {17, 22, 23},
    {18, 24, 19}, {18, 23, 24},
};

// The same for the 4 cells of the 3 by 3 grid.
const u32 TriGen0001_defaultTriangleOrder[8][3] = {
    {0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2}, {3, 6, 7}, {3, 7, 4}, {4, 7, 8}, {4, 8, 5},
};

// One grid point: its height (already times 16) and colour bytes R, G, B, A.
struct Point
{
    s16 h;
    u8 c[4];
};

// Replaces p by the midpoint of a and b, in height and colour; its old values are lost.
void average(Point &p, const Point &a, const Point &b)
{
    p.h = static_cast<s16>((a.h + b.h) / 2);
    for (u32 k = 0; k < 4; ++k)
    {
        p.c[k] = static_cast<u8>((a.c[k] + b.c[k]) >> 1);
    }
}

// Moves p towards the midpoint of a and b by weight / 65536. With heights p 0, a 32, b 64 and
// weight 0x8000 the result is 24, half way to 48. A point that average has just set is already the
// midpoint, so it stays put apart from rounding.
void weighted(Point &p, const Point &a, const Point &b, u32 weight)
{
    if (weight == 0)
    {
        return;
    }
    const s64 w = weight;
    p.h = static_cast<s16>((p.h * (65536 - w) + ((w * (a.h + b.h)) >> 1)) >> 16);
    for (u32 k = 0; k < 4; ++k)
    {
        p.c[k] = static_cast<u8>((p.c[k] * (65536 - w) + ((w * (a.c[k] + b.c[k])) >> 1)) >> 16);
    }
}

// The command's two words and the eight inline words after them; hi and lo split a word into its
// 16-bit fields.
struct Command
{
    u32 c[10];
    u32 word(u32 k) const
    {
        return c[k];
    }
    u32 hi(u32 k) const
    {
        return c[k] >> 16;
    }
    u32 lo(u32 k) const
    {
        return c[k] & 0xFFFF;
    }
};

u32 wordAt(u32 address)
{
    return guest::rdramFits(address, 4) ? guest::rdramWord(address) : 0;
}

// Works on a copy and keeps the height. Red comes from the top byte, as k = 0 shifts by 24.
Point colorPoint(Point p, u32 colorWord)
{
    for (u32 k = 0; k < 4; ++k)
    {
        p.c[k] = static_cast<u8>(colorWord >> (24 - 8 * k));
    }
    return p;
}

// Builds the vertices of an N by N grid (vertex v = N m + k takes point m + N k), loads them and
// gives them their colours and texture coordinates.
void loadGrid(const Command &cmd, const Point *points, u32 N)
{
    const s16 x0 = static_cast<s16>(cmd.hi(8));
    const s16 z0 = static_cast<s16>(cmd.hi(9));
    const s16 step = static_cast<s16>(cmd.lo(9));
    // The base height is scaled by 16 like the table heights; the sum below is cut to 16 bits and
    // wraps.
    const u16 yBase = static_cast<u16>((cmd.word(8) & 0xFFF) * 16);
    const s16 o = static_cast<s16>(cmd.lo(7));
    // Room for the largest grid, so N must not exceed 5.
    SWVertex v[25];
    for (u32 m = 0; m < N; ++m)
    {
        for (u32 k = 0; k < N; ++k)
        {
            // For N = 5, m = 1 and k = 2 fill vertex 7 from point 11, at x0 + step and z0 + 2 *
            // step.
            SWVertex &s = v[N * m + k];
            s.x = static_cast<s16>(x0 + m * step);
            s.y = static_cast<s16>(yBase + static_cast<u16>(points[m + N * k].h));
            s.z = static_cast<s16>(z0 + k * step);
            s.flag = 0;
        }
    }
    gSPSWVertex(v, N * N, nullptr);
    GraphicsDrawer &d = drawer();
    for (u32 m = 0; m < N; ++m)
    {
        for (u32 k = 0; k < N; ++k)
        {
            // The load above was given positions alone, so colours and coordinates are written
            // into the slots afterwards.
            SPVertex &out = d.getVertex(N * m + k);
            const Point &p = points[m + N * k];
            out.r = p.c[0] / 255.0f;
            out.g = p.c[1] / 255.0f;
            out.b = p.c[2] / 255.0f;
            out.a = p.c[3] / 255.0f;
            s16 S, T;
            // t runs against z: row k = 0 gets (N - 1) * o and the last row gets 0.
            F3DSWRS_ScaleST(static_cast<s16>(m * o), static_cast<s16>((N - 1 - k) * o), S, T);
            out.s = S / 16.0f;
            out.t = T / 16.0f;
        }
    }
}

// Depth after the viewport transform, scaled by 32768 so that averages can be compared as
// integers. The slot must already be loaded.
int screenDepth(u32 v)
{
    const SPVertex &s = drawer().getVertex(v);
    return GBI_Trunc((s.z / s.w * gSP.viewport.vscale[2] + gSP.viewport.vtrans[2]) * 32768.0f);
}

void drawSorted(std::vector<SWRSTriangle> &tris)
{
    for (SWRSTriangle &t : tris)
    {
        // The three depths are summed in 64 bits, so the sum cannot overflow before the division.
        t.avrgZ = static_cast<int>(
            (static_cast<s64>(screenDepth(t.V0)) + screenDepth(t.V1) + screenDepth(t.V2)) / 3);
    }
    // A stable sort keeps the order of insertion for equal depths, so the edge triangles, which
    // the generators add first, stay ahead of the cell triangles.
    std::stable_sort(tris.begin(), tris.end(), SWRSTriangleCompare);
    for (const SWRSTriangle &t : tris)
    {
        gSP1Triangle(static_cast<s32>(t.V0), static_cast<s32>(t.V1), static_cast<s32>(t.V2));
    }
    drawer().drawTriangles();
}

void triGen0000(const Command &cmd, u32 w1)
{
    const u32 heights = cmd.word(2) & 0x00FFFFFF;
    const u32 colors = cmd.word(3) & 0x00FFFFFF;
    Point g[25];
    for (u32 i = 0; i < 25; ++i)
    {
        // Height bytes are signed: -3 becomes -48.
        g[i].h = static_cast<s16>(guest::rdramS8(heights + i) * 16);
        g[i] = colorPoint(g[i], wordAt(colors + 4 * i));
    }
    std::vector<SWRSTriangle> tris;
    auto add = [&](u32 a, u32 b, u32 c) { tris.push_back({a, b, c, 0}); };
    const u32 p5 = cmd.hi(5), p3 = cmd.lo(5), p4 = cmd.hi(6), p1 = cmd.lo(6), p2 = cmd.hi(7);
    // A flag of 1 straightens this edge to match a neighbour with half as many steps: points 1 and
    // 3 become midpoints, and two thin triangles cover gaps along the seam. g takes point numbers
    // and add takes vertex numbers, so edge points 0 to 4 are vertices 0, 5, 10, 15 and 20. The
    // other three edges follow the same pattern.
    if (((w1 >> 8) & 0xFF) == 1)
    {
        average(g[1], g[0], g[2]);
        average(g[3], g[2], g[4]);
        add(0, 10, 5);
        add(10, 20, 15);
    }
    weighted(g[1], g[0], g[2], p1);
    weighted(g[3], g[2], g[4], p1);
    if ((w1 & 0xFF) == 1)
    {
        average(g[21], g[20], g[22]);
        average(g[23], g[22], g[24]);
        add(4, 9, 14);
        add(14, 19, 24);
    }
    weighted(g[21], g[20], g[22], p2);
    weighted(g[23], g[22], g[24], p2);
    if (((w1 >> 24) & 0xFF) == 1)
    {
        average(g[5], g[0], g[10]);
        average(g[15], g[10], g[20]);
        add(0, 1, 2);
        add(2, 3, 4);
    }
    weighted(g[5], g[0], g[10], p3);
    weighted(g[15], g[10], g[20], p3);
    if (((w1 >> 16) & 0xFF) == 1)
    {
        average(g[9], g[4], g[14]);
        average(g[19], g[14], g[24]);
        add(22, 24, 23);
        add(20, 22, 21);
    }
    weighted(g[9], g[4], g[14], p4);
    weighted(g[19], g[14], g[24], p4);
    // Each row names a target and the two points it is pulled between. The sources lie on even
    // rows and columns, which no step changes, so the order of the rows does not matter. As the
    // weight nears 65536, the inner points close in on the shape of a 3 by 3 grid.
    static const u32 pond5[8][3] = {{6, 0, 12},   {7, 2, 12},   {8, 2, 14},   {11, 10, 12},
                                    {13, 12, 14}, {16, 10, 22}, {17, 12, 22}, {18, 12, 24}};
    for (const auto &r : pond5)
    {
        weighted(g[r[0]], g[r[1]], g[r[2]], p5);
    }
    // The points must be final here, because the slots are filled from them.
    loadGrid(cmd, g, 5);
    for (const auto &t : TriGen0000_defaultTriangleOrder)
    {
        add(t[0], t[1], t[2]);
    }
    drawSorted(tris);
}

void triGen0001(const Command &cmd, u32 w1)
{
    const u32 heights = cmd.word(2) & 0x00FFFFFF;
    const u32 colors = cmd.word(3) & 0x00FFFFFF;
    const u32 heightLength = cmd.hi(4);
    const u32 colorLength = cmd.lo(4);
    // Every second row and column of the full tables. Rows beyond the tables' lengths are not
    // read; their points stay flat and black.
    Point j[9] = {};
    // Each length gets a margin and is cut to a multiple of 16. With height length 0 and a table
    // aligned to 8 bytes the limit is 16: row 1 at offset 10 is read, row 2 at 20 is not. The
    // first row is read whatever the lengths.
    const s32 heightLimit = static_cast<s32>((heightLength + 22) & 0xFF0);
    const s32 colorLimit =
        (static_cast<s32>((colorLength + 19) & 0xFF0) - static_cast<s32>(colors & 7)) / 4;
    for (u32 k = 0; k < 3; ++k)
    {
        const bool readHeights = k == 0 || static_cast<s32>((heights & 7) + 10 * k) < heightLimit;
        const bool readColors = k == 0 || static_cast<s32>(10 * k) < colorLimit;
        for (u32 m = 0; m < 3; ++m)
        {
            if (readHeights)
            {
                // Table rows are 5 entries wide, so two rows down is 10 entries: k = 2 and m = 1
                // read entry 22.
                j[m + 3 * k].h = static_cast<s16>(guest::rdramS8(heights + 10 * k + 2 * m) * 16);
            }
            if (readColors)
            {
                j[m + 3 * k] = colorPoint(j[m + 3 * k], wordAt(colors + 4 * (10 * k + 2 * m)));
            }
        }
    }
    std::vector<SWRSTriangle> tris;
    auto add = [&](u32 a, u32 b, u32 c) { tris.push_back({a, b, c, 0}); };
    const u32 p5 = cmd.hi(5), p3 = cmd.lo(5), p4 = cmd.hi(6), p1 = cmd.lo(6), p2 = cmd.hi(7);
    // The edge flag is 2 for this grid, not 1, and one thin triangle spans the edge's three
    // vertices.
    if (((w1 >> 8) & 0xFF) == 2)
    {
        average(j[1], j[0], j[2]);
        add(0, 6, 3);
    }
    weighted(j[1], j[0], j[2], p1);
    if ((w1 & 0xFF) == 2)
    {
        average(j[7], j[6], j[8]);
        add(2, 5, 8);
    }
    weighted(j[7], j[6], j[8], p2);
    if (((w1 >> 24) & 0xFF) == 2)
    {
        average(j[3], j[0], j[6]);
        add(0, 1, 2);
    }
    weighted(j[3], j[0], j[6], p3);
    if (((w1 >> 16) & 0xFF) == 2)
    {
        average(j[5], j[2], j[8]);
        add(6, 8, 7);
    }
    weighted(j[5], j[2], j[8], p4);
    // The centre is pulled between corners 0 and 8, the diagonal along which cells are split.
    weighted(j[4], j[0], j[8], p5);
    loadGrid(cmd, j, 3);
    for (const auto &t : TriGen0001_defaultTriangleOrder)
    {
        add(t[0], t[1], t[2]);
    }
    drawSorted(tris);
}

// One cell whose data is all in the command: four heights from w1 and word 2, four colours from
// words 3 to 6. Unlike table heights, these are added without scaling.
void triGen02(const Command &cmd, u32 w1)
{
    const s16 x0 = static_cast<s16>(cmd.hi(8));
    const s16 z0 = static_cast<s16>(cmd.hi(9));
    const s16 step = static_cast<s16>(cmd.lo(9));
    const u16 yBase = static_cast<u16>((cmd.word(8) & 0xFFF) * 16);
    const s16 o = static_cast<s16>(cmd.lo(7));
    const u16 h[4] = {static_cast<u16>(w1 >> 16), static_cast<u16>(w1 & 0xFFFF),
                      static_cast<u16>(cmd.hi(2)), static_cast<u16>(cmd.lo(2))};
    SWVertex v[4];
    for (u32 i = 0; i < 4; ++i)
    {
        // Bit 0 of i steps along x and bit 1 along z, so corner 3 is displaced on both axes.
        v[i].x = static_cast<s16>(x0 + ((i & 1) != 0 ? step : 0));
        v[i].z = static_cast<s16>(z0 + ((i & 2) != 0 ? step : 0));
        v[i].y = static_cast<s16>(yBase + h[i]);
        v[i].flag = 0;
    }
    gSPSWVertex(v, 4, nullptr);
    const s16 st[4][2] = {{0, o}, {o, o}, {0, 0}, {o, 0}};
    GraphicsDrawer &d = drawer();
    for (u32 i = 0; i < 4; ++i)
    {
        SPVertex &out = d.getVertex(i);
        F3DSWRS_SetColor(out, cmd.word(3 + i));
        s16 S, T;
        F3DSWRS_ScaleST(st[i][0], st[i][1], S, T);
        out.s = S / 16.0f;
        out.t = T / 16.0f;
    }
    const SPVertex &v1 = d.getVertex(1);
    const SPVertex &v2 = d.getVertex(2);
    if (v2.z / v2.w > v1.z / v1.w)
    {
        gSP2Triangles(0, 1, 3, 0, 0, 3, 2, 0);
    }
    else
    {
        gSP2Triangles(0, 3, 2, 0, 0, 1, 3, 0);
    }
    d.drawTriangles();
}

} // namespace

// Reads the command and its 32 inline bytes as ten words and hands them to a generator. An unknown
// kind draws nothing, but its inline bytes are still skipped.
void F3DSWRS_TriGen(u32 w0, u32 w1)
{
    const u32 A = RSP.PCi < 18 ? RSP.PC[RSP.PCi] : 0;
    Command cmd;
    for (u32 k = 0; k < 10; ++k)
    {
        cmd.c[k] = wordAt(A + 4 * k);
    }
    // While a patch is generated, the next command reads as another triangle; the real value is
    // put back before returning, so the following command is still seen correctly.
    const u32 savedNext = RSP.nextCmd;
    RSP.nextCmd = G_TRI1;
    const u32 kind = (w0 >> 8) & 0xFF;
    const u32 variant = w0 & 0xFF;
    if (kind == 0 && variant == 0)
    {
        triGen0000(cmd, w1);
    }
    else if (kind == 0 && variant == 1)
    {
        triGen0001(cmd, w1);
    }
    else if (kind == 2)
    {
        triGen02(cmd, w1);
    }
    RSP.nextCmd = savedNext;
    if (RSP.PCi < 18)
    {
        RSP.PC[RSP.PCi] += 32;
    }
}
