// F5Indi_Naboo triangles: the long triangle commands that colour their vertices from the DMEM
// colour table and carry or compute texture coordinates, and the second game's textured polygon
// strips walked from DMEM index tables.
#include <cmath>

#include "DisplayWindow.h"
#include "F5Indi_Naboo.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

// Fetches a command word beyond w0 and w1 from RDRAM, or 0 when the address does not fit.
u32 commandWord(u32 address)
{
    return guest::rdramFits(address, 4) ? guest::rdramWord(address) : 0;
}

// The computed texture coordinates of one vertex (s in the high half, t in the low half).
u32 calcST(u32 word)
{
    // The low byte of the word is a byte offset into the vertex records at 0x170, the area
    // genTerrain also writes.
    const u32 p = 0x170 + (word & 0xFF);
    const s32 x = F5_S16(p), y = F5_S16(p + 2), z = F5_S16(p + 4);
    const s32 *m = getIndiData().mtx_st_adjust;
    // One component of the position transformed by the matrix, minus a vector from DMEM in 16.16.
    // The sums are unsigned so that overflow wraps, and only the result is read as signed.
    auto row = [&](u32 c, u32 sub)
    {
        const u32 v = static_cast<u32>(m[c]) * static_cast<u32>(x) +
                      static_cast<u32>(m[4 + c]) * static_cast<u32>(y) +
                      static_cast<u32>(m[8 + c]) * static_cast<u32>(z) +
                      static_cast<u32>(m[12 + c]) - (static_cast<u32>(F5_Half(sub)) << 16);
        return static_cast<s32>(v);
    };
    const s32 X1 = row(0, 0xF0), Y1 = row(1, 0xF2), Z1 = row(2, 0xF4);
    auto square = [](s32 v) { return static_cast<u64>(static_cast<s64>(v) * v) >> 16; };
    u64 R = square(X1) + square(Y1) + square(Z1);
    // A squared length that needs more than 32 bits is replaced by a large value that keeps its
    // low half, so D stays within 16 bits.
    if (R > 0xFFFFFFFFull)
    {
        R = (R & 0xFFFF) | 0x7FFF0000;
    }
    const u32 D = static_cast<u32>(std::sqrt(static_cast<f64>(R)));
    // A position at the origin of the subtracted vector gives D = 0: the largest step.
    const u32 V = D == 0 ? 0xFFFFFFFFu : 0xFFFFFFFFu / (D * 768u);
    // V divides by the vector's length, so S depends on direction only and reaches a third of the
    // half at 0xEC. For X1 = 0x10000 alone, D = 256 and V = 21845; with 1536 at 0xEC the high half
    // of S is 511.
    const u32 S = static_cast<u32>((static_cast<s64>(X1) * V) >> 16) * F5_Half(0xEC);
    const u32 T = static_cast<u32>((static_cast<s64>(Y1) * V) >> 16) * F5_Half(0xEE);
    return (S & 0xFFFF0000u) | (T >> 16);
}

void setColor(SPVertex &v, u32 c)
{
    v.r = ((c >> 24) & 0xFF) * (1.0f / 255.0f);
    v.g = ((c >> 16) & 0xFF) * (1.0f / 255.0f);
    v.b = ((c >> 8) & 0xFF) * (1.0f / 255.0f);
    v.a = (c & 0xFF) * (1.0f / 255.0f);
}

// Draws the collected vertices with adjusted culling and restores the geometry mode afterwards.
// Untextured batches are not culled; a textured batch with both cull bits set keeps back-face
// culling only, since both together would remove every triangle.
void drawBatch(bool textured)
{
    const u32 saved = gSP.geometryMode;
    if (!textured)
    {
        gSP.geometryMode &= ~G_CULL_BOTH;
    }
    else if ((gSP.geometryMode & G_CULL_BOTH) == G_CULL_BOTH)
    {
        gSP.geometryMode &= ~G_CULL_FRONT;
    }
    GraphicsDrawer &d = drawer();
    d.drawDMATriangles(d.getDMAVerticesCount());
    gSP.geometryMode = saved;
}

} // namespace

// Copies three vertices to the batch that drawBatch or prepareAndDrawTriangle draws later. The
// colour and depth changes are made in the vertex buffer itself, so they remain for later
// triangles that share the vertex.
bool F5INDI_AddVertices(const u32 vert[3])
{
    GraphicsDrawer &d = drawer();
    for (u32 k = 0; k < 3; ++k)
    {
        SPVertex &v = d.getVertex(vert[k]);
        if ((gSP.geometryMode & G_SHADE) == 0)
        {
            v.r = gDP.primColor.r;
            v.g = gDP.primColor.g;
            v.b = gDP.primColor.b;
            v.a = gDP.primColor.a;
        }
        if ((gDP.otherMode.l & 0x4) != 0)
        {
            // Multiplying by w cancels the later perspective division, leaving the primitive
            // depth.
            v.z = gDP.primDepth.z * v.w;
        }
        d.getCurrentDMAVertex() = v;
    }
    return true;
}

// Colours and optionally textures three or four vertices, then adds one or two triangles. Drawing
// waits for the end of a run of triangle commands, and the program counter is moved past the extra
// words.
void F5INDI_Tri(u32 w0, u32 w1)
{
    const u32 A = RSP.PCi < 18 ? RSP.PC[RSP.PCi] : 0;
    const bool textured = (w0 & 0x200) != 0;
    const bool computeST = (w0 & 0x800) != 0;
    const u32 count = RSP.cmd == 0xB4 ? 4 : 3;
    const u32 w2 = commandWord(A + 8);
    const u32 w3 = commandWord(A + 12);
    const u32 addresses[4] = {(w1 >> 16) & 0xFFF, w1 & 0xFFF, (w3 >> 16) & 0xFFF, w3 & 0xFFF};
    // The fourth vertex has its colour offset in the top byte, ahead of the other three.
    const u32 colorOffsets[4] = {(w2 >> 16) & 0xFF, (w2 >> 8) & 0xFF, w2 & 0xFF, (w2 >> 24) & 0xFF};
    u32 vert[4] = {0, 0, 0, 0};
    bool valid[4] = {false, false, false, false};
    GraphicsDrawer &d = drawer();
    // The bit is the perspective-correction mode; without it the coordinates are scaled twice as
    // large.
    const f32 scale = (gDP.otherMode.h & 0x00080000) != 0 ? 1.0f / 32.0f : 1.0f / 16.0f;
    for (u32 k = 0; k < count; ++k)
    {
        valid[k] = F5_VertexIndex(addresses[k], vert[k]);
        if (!valid[k])
        {
            continue;
        }
        SPVertex &v = d.getVertex(vert[k]);
        setColor(v, F5_Word(0xD40 + colorOffsets[k]));
        if (textured)
        {
            u32 st = commandWord(A + 16 + 4 * k);
            if (computeST)
            {
                st = calcST(st);
            }
            v.s = static_cast<s16>(st >> 16) * scale;
            v.t = static_cast<s16>(st & 0xFFFF) * scale;
        }
    }
    bool added = false;
    // A triangle with a vertex address outside the vertex buffer is left out.
    if (valid[0] && valid[1] && valid[2] && !d.isClipped(vert[0], vert[1], vert[2]))
    {
        const u32 t[3] = {vert[0], vert[1], vert[2]};
        added = F5INDI_AddVertices(t) || added;
    }
    if (count == 4 && valid[0] && valid[2] && valid[3] && !d.isClipped(vert[0], vert[2], vert[3]))
    {
        // The second half of the quadrangle shares the diagonal from corner 0 to corner 2.
        const u32 t[3] = {vert[0], vert[2], vert[3]};
        added = F5INDI_AddVertices(t) || added;
    }
    if (added)
    {
        F5INDI_RunSubDL();
    }
    // Looks ahead to the next opcode, 32 or 16 bytes on, so that consecutive triangle commands are
    // drawn in one batch.
    RSP.nextCmd = commandWord(A + (textured ? 32 : 16)) >> 24;
    if (RSP.nextCmd != G_TRI1 && RSP.nextCmd != G_TRI2)
    {
        drawBatch(textured);
    }
    if (RSP.PCi < 18)
    {
        // Adds 8 less than the command's full length: 24 of 32 bytes, or 8 of 16.
        RSP.PC[RSP.PCi] += textured ? 24 : 8;
    }
}

// The textured polygon strips.

namespace
{

bool g_walking = false;

// The vertex named by an index of a strip record, through the vertex-address table.
bool stripVertex(u32 idx, u32 &vertex)
{
    // idx is a byte offset into a table of halves, and the ^ 1 picks the right half of a
    // host-order word. An idx of 2 reads host offset 0, which holds the second entry, 0x628.
    const u32 address = F5_HostHalf(0xD58 + 2 * (((idx >> 1) ^ 1) & 0x7FF));
    return F5_VertexIndex(address, vertex);
}

// Dispatches two consecutive 8-byte commands from DMEM. The callers pass 16 or 32, which selects
// the commands at 0xE60 or 0xE70.
void issuePair(u32 offset)
{
    const u32 o = 0xE50 + offset;
    F5INDI_Dispatch(F5_HostWord(o), F5_HostWord(o + 4));
    F5INDI_Dispatch(F5_HostWord(o + 8), F5_HostWord(o + 12));
}

void prepareAndDrawTriangle(const u32 vert[3])
{
    GraphicsDrawer &d = drawer();
    if (d.isClipped(vert[0], vert[1], vert[2]))
    {
        return;
    }
    if (!F5INDI_AddVertices(vert))
    {
        return;
    }
    const u16 f = static_cast<u16>(F5_HostHalf(0x101) | F5_HostByte(0x100));
    F5_SetHostHalf(0x102, f);
    if ((F5_Word(0x58C) & 0x00FFFFFF) == 0)
    {
        if (f != 0)
        {
            issuePair(F5_HostByte(0x100));
        }
    }
    else
    {
        // The sub display list runs first, so the mode words stored below include any changes it
        // makes.
        F5INDI_RunSubDL();
        const u32 h = gDP.otherMode.h;
        F5_SetHostWord(0xE54, gDP.otherMode.l);
        F5_SetHostWord(0xE50, (h & 0x00FFFFFF) | 0xEF000000u);
        // Builds set-other-mode commands from the current mode. The mask clears the cycle type;
        // this one then selects two-cycle mode, while the one at 0xE70 stays in one-cycle mode.
        F5_SetHostWord(0xE60, (h & 0x00CFFFFF) | 0xEF100000u);
        F5_SetHostWord(0xE70, (h & 0x00CFFFFF) | 0xEF000000u);
        if (F5_HostByte(0x102) != 0)
        {
            issuePair(F5_HostByte(0x102));
        }
    }
    d.drawDMATriangles(d.getDMAVerticesCount());
}

// Colours a triangle from the table selected by n.HH, chooses through the byte at 0x100 which
// command pair precedes it, and draws it. An index without a valid vertex abandons the triangle.
void triangleStep(u32 G)
{
    NabooData &n = getNabooData();
    const u32 offsets[3] = {0x10, 0x16, 0x14};
    u32 vert[3];
    u32 idx[3];
    u32 alphaSum = 0;
    GraphicsDrawer &d = drawer();
    const u32 table = static_cast<u16>(n.HH) & 0xFFF;
    for (u32 k = 0; k < 3; ++k)
    {
        idx[k] = (F5_HostHalf(G + offsets[k]) + n.CC) & 0xFFFF;
        if (!stripVertex(idx[k], vert[k]))
        {
            return;
        }
        // Indices count 2 bytes per vertex and colours take 4, hence 2 * idx. Host order reverses
        // the bytes, so alpha comes first.
        const u32 c = 0xB78 + table + 2 * idx[k];
        SPVertex &v = d.getVertex(vert[k]);
        v.r = F5_HostByte(c + 3) / 255.0f;
        v.g = F5_HostByte(c + 2) / 255.0f;
        v.b = F5_HostByte(c + 1) / 255.0f;
        v.a = F5_HostByte(c + 0) / 255.0f;
        alphaSum += F5_HostByte(c + 0);
    }
    if (n.HH == 0)
    {
        F5_SetHostWord(0x100, 0);
    }
    else if (alphaSum == 0)
    {
        F5_SetHostByte(0x100, 0);
    }
    else if (n.HH > 0)
    {
        F5_SetHostByte(0x100, 16);
    }
    else if (alphaSum == 765)
    {
        u32 second[3];
        u32 sum = 0;
        for (u32 k = 0; k < 3; ++k)
        {
            second[k] = F5_HostByte(0xB00 + table + 2 * idx[k]);
            sum += second[k];
        }
        if (sum != 0)
        {
            F5_SetHostByte(0x100, 16);
            for (u32 k = 0; k < 3; ++k)
            {
                d.getVertex(vert[k]).a = second[k] / 255.0f;
            }
        }
        else
        {
            d.getVertex(vert[0]).a = 0.0f;
            F5_SetHostByte(0x100, 32);
        }
    }
    else
    {
        F5_SetHostByte(0x100, 0);
    }
    prepareAndDrawTriangle(vert);
}

void drawQuad(u32 G)
{
    triangleStep(G);
    // The second triangle's indices lie 8 bytes after the first's.
    triangleStep(G + 8);
}

} // namespace

void F5Naboo_DrawPolygons()
{
    // The walker never re-enters itself from a command it issues.
    if (g_walking)
    {
        return;
    }
    g_walking = true;
    NabooData &n = getNabooData();
    const u32 A = RSP.PCi < 18 ? RSP.PC[RSP.PCi] : 0;
    const u32 w0 = commandWord(A);
    // 1: the resumed quadrangle of a textured-polygons command; 2a, 3: the two rows; 5: next
    // column.
    int step = 2;
    // A textured-polygons command resumes a walk that stopped at a textured quadrangle. For other
    // commands, such as the terrain generators, the walk starts at the first row.
    if ((w0 >> 24) == 0xBE)
    {
        const u32 w1 = commandWord(A + 4);
        n.HH = static_cast<s16>(w0 & 0xFFFF);
        // DD remembers the row in which the walk stopped: 16 selects the record 16 bytes before
        // EE, 0 the one at EE.
        const u32 G = static_cast<u32>(static_cast<u16>(n.EE - n.DD)) & 0xFFF;
        const u32 offsets[4] = {0x10, 0x16, 0x14, 0x1E};
        const f32 S = static_cast<s16>(w1 >> 16) / 32.0f;
        const f32 T = static_cast<s16>(w1 & 0xFFFF) / 32.0f;
        const f32 st[4][2] = {{0, T}, {S, 0}, {0, 0}, {S, T}};
        GraphicsDrawer &d = drawer();
        for (u32 k = 0; k < 4; ++k)
        {
            u32 vertex;
            if (stripVertex((F5_HostHalf(G + offsets[k]) + n.CC) & 0xFFFF, vertex))
            {
                d.getVertex(vertex).s = st[k][0];
                d.getVertex(vertex).t = st[k][1];
            }
        }
        drawQuad(G);
        // After a quadrangle of the first row the second row of the same column is still due;
        // otherwise the walk moves to the next column.
        step = n.DD == 16 ? 3 : 5;
    }
    // Each column shifts both masks left by one: the walk ends within sixteen columns.
    for (u32 columns = 0; columns < 32; ++columns)
    {
        if (step == 2)
        {
            const u16 m = n.AA;
            // The mask is shifted before its old value is tested, so a walk that stops here
            // resumes with the following bit.
            n.AA = static_cast<u16>(m << 1);
            n.DD = 16;
            if ((m & 0x80) != 0)
            {
                // Bit 7 marks a quadrangle in this column and bit 15 one that needs texture
                // coordinates. The walk then stops with its state kept in NabooData: 0x0080 draws
                // at once, 0x8080 waits for the next textured-polygons command.
                if ((m & 0x8000) != 0)
                {
                    break;
                }
                drawQuad(static_cast<u16>(n.EE - 16) & 0xFFF);
            }
            step = 3;
        }
        if (step == 3)
        {
            const u16 m = static_cast<u16>(n.BB);
            n.BB = static_cast<s16>(static_cast<u16>(m << 1));
            n.DD = 0;
            if ((m & 0x80) != 0)
            {
                if ((m & 0x8000) != 0)
                {
                    break;
                }
                drawQuad(static_cast<u16>(n.EE) & 0xFFF);
            }
        }
        n.CC = static_cast<u8>(n.CC + n.TT);
        // Only the low bytes count here, because a bit in the high byte matters only together with
        // bit 7.
        if ((static_cast<u16>(n.BB) & 0xFF) == 0 && (n.AA & 0xFF) == 0)
        {
            break;
        }
        step = 2;
    }
    g_walking = false;
}

// The arguments go unused, since the walker reads the command again from the program counter.
void F5NABOO_TexturedPolygons(u32, u32)
{
    F5Naboo_DrawPolygons();
}
