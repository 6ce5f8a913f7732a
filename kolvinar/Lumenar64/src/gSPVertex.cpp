// Vertex loading and processing: transform into clip space, clip codes, lighting and texture
// coordinate generation.
#include <algorithm>
#include <cmath>

#include "3DMath.h"
#include "Config.h"
#include "DisplayWindow.h"
#include "GBI.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

// When the comparison fails, as it does with a NaN in a, b is returned, so a cap against 1 turns a
// NaN into 1.
inline f32 minf(f32 a, f32 b)
{
    return a < b ? a : b;
}

// Light and look-at directions in object space, refreshed before vertices are lit.
void updateLights()
{
    if ((gSP.changed & CHANGED_LIGHT) != 0)
    {
        // The inverse transform carries the directions into object space, so the lighting loops
        // can take dot products with normals exactly as loaded. One transform per light here
        // replaces one per vertex.
        InverseTransformVectorNormalizeN(gSP.lights.xyz, gSP.lights.i_xyz,
                                         gSP.matrix.modelView[gSP.matrix.modelViewi],
                                         gSP.numLights);
        gSP.changed &= ~CHANGED_LIGHT;
        gSP.changed |= CHANGED_HW_LIGHT;
    }
    // While texture generation is off the look-at flag stays set, so the refresh is postponed
    // until a load that needs it.
    if ((gSP.geometryMode & G_TEXTURE_GEN) != 0 && (gSP.changed & CHANGED_LOOKAT) != 0)
    {
        if (gSP.lookatEnable)
        {
            InverseTransformVectorNormalizeN(gSP.lookat.xyz, gSP.lookat.i_xyz,
                                             gSP.matrix.modelView[gSP.matrix.modelViewi], 2);
        }
        gSP.changed &= ~CHANGED_LOOKAT;
    }
}

// Bounds the colour from above only. The callers add light onto a base colour, so a sum such as
// 0.7 + 0.5 has to be brought back to 1.
void clampColor(SPVertex &vtx)
{
    vtx.r = minf(vtx.r, 1.0f);
    vtx.g = minf(vtx.g, 1.0f);
    vtx.b = minf(vtx.b, 1.0f);
}

// Two routes. With hardware lighting the vertex carries its normal in r, g, b and the light count
// in HWLight; otherwise the colour is summed here from object-space directions and HWLight is 0.
void lightStandard(SPVertex &vtx, u32 index)
{
    if (isHWLightingAllowed())
    {
        // setColorOrNormal puts the raw signed normal bytes in r, g, b when its hwlBranch argument
        // is true. Their scale does not matter, because the transform normalizes the result.
        f32 n[3] = {vtx.r, vtx.g, vtx.b};
        TransformVectorNormalize(n, gSP.matrix.modelView[gSP.matrix.modelViewi]);
        vtx.r = n[0];
        vtx.g = n[1];
        vtx.b = n[2];
        vtx.HWLight = static_cast<u8>(gSP.numLights);
        return;
    }
    // Vertices with an odd index take the second colour set, even ones the first. The light
    // directions are shared by both.
    const f32(*colors)[3] = (index & 1) != 0 ? gSP.lights.rgb2 : gSP.lights.rgb;
    // The entry just after the last light is the base colour, added whatever the normal is.
    // Capping the count at 11 makes index 11 the highest one read.
    const u32 numLights = std::min<u32>(gSP.numLights, 11);
    f32 r = colors[numLights][0], g = colors[numLights][1], b = colors[numLights][2];
    const f32 normal[3] = {vtx.nx, vtx.ny, vtx.nz};
    for (u32 i = 0; i < numLights; ++i)
    {
        const f32 d = DotProduct(normal, gSP.lights.i_xyz[i]);
        // A light behind the surface gives a negative product and must not darken the sum. With a
        // base of 0.2, a light of 0.5 and d = 0.8, the channel becomes 0.6.
        if (d > 0.0f)
        {
            r += colors[i][0] * d;
            g += colors[i][1] * d;
            b += colors[i][2] * d;
        }
    }
    vtx.r = r;
    vtx.g = g;
    vtx.b = b;
    clampColor(vtx);
    vtx.HWLight = 0;
}

// Takes the object-space position as an argument because vtx.x, y and z already hold transformed
// values when processOne gets here. Lights with a nonzero ca are treated as points with falloff,
// the others as plain directions.
void lightPositional(SPVertex &vtx, const f32 model[3])
{
    vtx.HWLight = 0;
    const u32 numLights = std::min<u32>(gSP.numLights, 11);
    f32 r = gSP.lights.rgb[numLights][0], g = gSP.lights.rgb[numLights][1],
        b = gSP.lights.rgb[numLights][2];
    // Light positions are compared with the vertex after the modelview transform, so the vertex is
    // brought into that space first.
    f32 P[4] = {model[0], model[1], model[2], 1.0f};
    gSPTransformVector(P, gSP.matrix.modelView[gSP.matrix.modelViewi]);
    const f32 normal[3] = {vtx.nx, vtx.ny, vtx.nz};
    for (u32 i = 0; i < numLights; ++i)
    {
        f32 intensity;
        if (gSP.lights.ca[i] != 0.0f)
        {
            f32 L[3] = {gSP.lights.pos_xyzw[i][0] - P[0], gSP.lights.pos_xyzw[i][1] - P[1],
                        gSP.lights.pos_xyzw[i][2] - P[2]};
            // Depth counts double under the root: an offset of (3, 4, 0) gives 5, while (0, 0, 5)
            // gives about 7.07.
            const f32 d = std::sqrt(L[0] * L[0] + L[1] * L[1] + 2.0f * L[2] * L[2]);
            // Written as a negation so that a NaN is skipped along with zero; d is a divisor
            // below.
            if (!(d > 0.0f))
            {
                continue;
            }
            // The normal is still in object space, so the vector to the light is taken back there
            // before the dot product. d keeps the length measured before this step.
            gSPInverseTransformVector(L, gSP.matrix.modelView[gSP.matrix.modelViewi]);
            for (f32 &c : L)
            {
                // The factor 4 makes the direction saturate early: a component of 10 at d = 100
                // becomes 0.4, and one of 25 or more becomes 1.
                c = std::clamp(4.0f * c / d, -1.0f, 1.0f);
            }
            const f32 c = std::clamp(DotProduct(L, normal), -1.0f, 1.0f);
            const f32 f = std::floor(d);
            // Falloff uses the whole-number distance. With f = 100, la = 0 and qa = 16 the bracket
            // is 200, the added term is 20000 / 65536, and c is divided by about 1.305.
            intensity = c / (1.0f + f * (2.0f * gSP.lights.la[i] + 0.125f * gSP.lights.qa[i] * f) /
                                        65536.0f);
        }
        else
        {
            intensity = DotProduct(normal, gSP.lights.i_xyz[i]);
        }
        if (intensity > 0.0f)
        {
            r += gSP.lights.rgb[i][0] * intensity;
            g += gSP.lights.rgb[i][1] * intensity;
            b += gSP.lights.rgb[i][2] * intensity;
        }
    }
    vtx.r = r;
    vtx.g = g;
    vtx.b = b;
    clampColor(vtx);
}

// Adds light on top of the colour already in the vertex, so it works both after another lighting
// step and on a plain vertex colour. Here ca is a radius, and entries with a negative ca are
// skipped.
void lightAcclaim(SPVertex &vtx)
{
    for (u32 i = 2; i < 10; ++i)
    {
        if (gSP.lights.ca[i] < 0.0f)
        {
            continue;
        }
        // The distance is the sum of the absolute differences per axis, not a straight line, so a
        // light's reach is a diamond shape.
        const f32 distance = std::fabs(gSP.lights.pos_xyzw[i][0] - vtx.x) +
                             std::fabs(gSP.lights.pos_xyzw[i][1] - vtx.y) +
                             std::fabs(gSP.lights.pos_xyzw[i][2] - vtx.z);
        if (distance < gSP.lights.ca[i])
        {
            // The contribution falls linearly to zero at the radius. With ca = 100, distance 60
            // and la = 0.01, k is 0.4.
            const f32 k = (gSP.lights.ca[i] - distance) * gSP.lights.la[i];
            vtx.r += gSP.lights.rgb[i][0] * k;
            vtx.g += gSP.lights.rgb[i][1] * k;
            vtx.b += gSP.lights.rgb[i][2] * k;
        }
    }
    clampColor(vtx);
    vtx.HWLight = 0;
}

// Unlike lightStandard and lightPositional, this scales the loaded vertex colour by the light sum
// instead of replacing it, so r, g, b must hold a colour on entry.
void lightCBFD(SPVertex &vtx, bool advanced)
{
    vtx.HWLight = 0;
    // A negative flag marks a vertex whose colour is kept as loaded.
    if (vtx.flag < 0)
    {
        return;
    }
    const f32 *m = gSP.cbfd.vertexCoordMod;
    // vtx.x, y and z are the transformed coordinates by now. Elements 8 to 10 of the array are
    // offsets and 12 to 14 scales that bring them into the space of the light positions.
    const f32 P[3] = {(vtx.x + m[8]) * m[12], (vtx.y + m[9]) * m[13], (vtx.z + m[10]) * m[14]};
    const u32 numLights = std::min<u32>(gSP.numLights, 11);
    f32 sum[3] = {gSP.lights.rgb[numLights][0], gSP.lights.rgb[numLights][1],
                  gSP.lights.rgb[numLights][2]};
    const f32 normal[3] = {vtx.nx, vtx.ny, vtx.nz};
    // The point lights end at numLights - 2, since the last light is handled apart as a direction
    // in advanced mode. The index is signed so that zero or one light gives a negative start and
    // the loop is skipped.
    s32 first = static_cast<s32>(numLights) - 2;
    if (advanced && numLights > 0)
    {
        const u32 dl = numLights - 1;
        const f32 d = minf(DotProduct(gSP.lights.i_xyz[dl], normal), 1.0f);
        if (d > 0.0f)
        {
            for (int c = 0; c < 3; ++c)
            {
                sum[c] += gSP.lights.rgb[dl][c] * d;
            }
        }
        if (numLights <= 1)
        {
            first = -1;
        }
    }
    for (s32 j = first; j >= 0; --j)
    {
        const f32 dx = P[0] - gSP.lights.pos_xyzw[j][0];
        const f32 dy = P[1] - gSP.lights.pos_xyzw[j][1];
        const f32 dz = P[2] - gSP.lights.pos_xyzw[j][2];
        const f32 len2 = dx * dx + dy * dy + dz * dz;
        if (!(len2 > 0.0f))
        {
            continue;
        }
        // Strength falls with the squared distance and is capped at 1 below. With ca = 0.5 and a
        // distance of 200 it is 16384 / 40000, about 0.41.
        f32 e = gSP.lights.ca[j] * 32768.0f / len2;
        if (advanced)
        {
            e = minf(e, 1.0f);
            if ((gSP.geometryMode & G_POINT_LIGHTING) != 0)
            {
                // The product turns negative for a light behind the surface; the test for e <= 0
                // below then drops that light.
                e *= minf(DotProduct(gSP.lights.i_xyz[j], normal), 1.0f);
            }
        }
        else if (e >= 1.0f)
        {
            e = 1.0f;
        }
        if (e <= 0.0f)
        {
            continue;
        }
        for (int c = 0; c < 3; ++c)
        {
            sum[c] += gSP.lights.rgb[j][c] * e;
        }
    }
    // Capping the sum before the multiplication means light cannot raise a channel above its
    // loaded value.
    vtx.r *= minf(sum[0], 1.0f);
    vtx.g *= minf(sum[1], 1.0f);
    vtx.b *= minf(sum[2], 1.0f);
}

// Derives texture coordinates from the normal, except for F3DFLX2, where the normal picks an alpha
// value and s and t stay untouched.
void textureGen(SPVertex &vtx)
{
    const f32 normal[3] = {vtx.nx, vtx.ny, vtx.nz};
    if (GBI.getMicrocodeType() == F3DFLX2)
    {
        // The product selects a byte from a table in guest memory: 0.5 gives 64, and adding 128
        // reads byte 192. The signed step is needed because offsets run from about -128 upwards.
        const s16 offset = static_cast<s16>(DotProduct(normal, gSP.lookat.i_xyz[0]) * 128.0f);
        vtx.a =
            guest::rdramByte(gSP.DMAIO_address + static_cast<u32>(static_cast<s32>(offset) + 128)) *
            0.0039215689f;
        return;
    }
    f32 x, y;
    if (gSP.lookatEnable)
    {
        x = DotProduct(normal, gSP.lookat.i_xyz[0]);
        y = DotProduct(normal, gSP.lookat.i_xyz[1]);
    }
    else
    {
        // With no look-at vectors, the normal turned by the modelview matrix supplies x and y
        // directly.
        f32 n[3] = {normal[0] * 128.0f, normal[1] * 128.0f, normal[2] * 128.0f};
        TransformVectorNormalize(n, gSP.matrix.modelView[gSP.matrix.modelViewi]);
        x = n[0];
        y = n[1];
    }
    if ((gSP.geometryMode & G_TEXTURE_GEN_LINEAR) != 0)
    {
        // Maps the angle instead of the cosine: x = -1 gives 0, x = 0 gives about 512 and x = 1
        // about 1024. The clamp matters because rounding can push x just past 1, where acos
        // returns NaN.
        vtx.s = std::acos(-std::clamp(x, -1.0f, 1.0f)) * 325.9493f;
        vtx.t = std::acos(-std::clamp(y, -1.0f, 1.0f)) * 325.9493f;
    }
    else
    {
        // Covers the same 0 to 1024 range as the branch above, but in proportion to x and y.
        vtx.s = (x + 1.0f) * 512.0f;
        vtx.t = (y + 1.0f) * 512.0f;
    }
}

// Takes one loaded vertex from object space to its final state in place. The order matters:
// position adjustments come before the clip codes, which must describe the final coordinates, and
// lighting comes last. gSP.matrix.combined must be current, which gSPProcessVertex sees to.
void processOne(SPVertex *spVtx, u32 v)
{
    SPVertex &vtx = spVtx[v];
    // Kept because x, y and z are overwritten next and lightPositional still needs the
    // untransformed position.
    const f32 model[3] = {vtx.x, vtx.y, vtx.z};
    vtx.modify = 0;
    const f32(*c)[4] = gSP.matrix.combined;
    const f32 x = model[0], y = model[1], z = model[2];
    // The vertex is a row vector with an implied w of 1, so row 3 of the matrix is the
    // translation.
    vtx.x = x * c[0][0] + y * c[1][0] + z * c[2][0] + c[3][0];
    vtx.y = x * c[0][1] + y * c[1][1] + z * c[2][1] + c[3][1];
    vtx.z = x * c[0][2] + y * c[1][2] + z * c[2][2] + c[3][2];
    vtx.w = x * c[0][3] + y * c[1][3] + z * c[2][3] + c[3][3];

    DisplayWindow &wnd = DisplayWindow::get();
    // Integer arithmetic: for a VI width of 320 the limit is 313, so a colour image of 314 or
    // wider is adjusted.
    if (wnd.isAdjustScreen() && (VI.width * 98) / 100 < gDP.colorImage.width)
    {
        vtx.x *= wnd.getAdjustScale();
        // Scaling w by the same factor leaves x / w as it was and changes y / w and z / w instead.
        if (gSP.matrix.projection[3][2] == -1.0f)
        {
            vtx.w *= wnd.getAdjustScale();
        }
    }
    // A negative viewport scale means a mirrored axis. The flip is made here so that the clip
    // codes agree with it.
    if (gSP.viewport.vscale[0] < 0.0f)
    {
        vtx.x = -vtx.x;
    }
    if (gSP.viewport.vscale[1] < 0.0f)
    {
        vtx.y = -vtx.y;
    }
    // In billboard mode the other vertices are offsets from vertex 0, whose transformed position
    // must already be in slot 0. Vertex 0 itself is excluded, or it would be added to itself.
    if (gSP.matrix.billboard != 0 && v != 0)
    {
        vtx.x += spVtx[0].x;
        vtx.y += spVtx[0].y;
        vtx.z += spVtx[0].z;
        vtx.w += spVtx[0].w;
    }

    // The tests are strict, so a point exactly on an edge (x = w) counts as inside. With a
    // negative w both sides can be set at once: x = 0 and w = -1 gives CLIP_NEGX and CLIP_POSX as
    // well as CLIP_W.
    vtx.clip = 0;
    if (vtx.x < -vtx.w)
    {
        vtx.clip |= CLIP_NEGX;
    }
    if (vtx.x > vtx.w)
    {
        vtx.clip |= CLIP_POSX;
    }
    if (vtx.y < -vtx.w)
    {
        vtx.clip |= CLIP_NEGY;
    }
    if (vtx.y > vtx.w)
    {
        vtx.clip |= CLIP_POSY;
    }
    if (vtx.w < 0.01f)
    {
        vtx.clip |= CLIP_W;
    }

    // Texture generation depends on normals, which are loaded only in lighting mode, so it is
    // nested here. The last branch clears HWLight so that a reused slot does not keep an old light
    // count.
    if ((gSP.geometryMode & G_LIGHTING) != 0)
    {
        if (!g_ConkerUcode)
        {
            if ((gSP.geometryMode & G_POINT_LIGHTING) == 0)
            {
                lightStandard(vtx, v);
            }
            else
            {
                lightPositional(vtx, model);
            }
        }
        else
        {
            lightCBFD(vtx, gSP.cbfd.advancedLighting);
        }
        if ((gSP.geometryMode & G_ACCLAIM_LIGHTING) != 0)
        {
            lightAcclaim(vtx);
        }
        if ((gSP.geometryMode & G_TEXTURE_GEN) != 0)
        {
            textureGen(vtx);
        }
    }
    else if ((gSP.geometryMode & G_ACCLAIM_LIGHTING) != 0)
    {
        lightAcclaim(vtx);
    }
    else
    {
        vtx.HWLight = 0;
    }
}

// Processes vertices v0 .. v0 + n - 1: four at a time while four remain, then one by one.
void processVertices(u32 v0, u32 n)
{
    // Taken from slot 0, not v0, because the index passed on is absolute and billboards look back
    // at slot 0.
    SPVertex *spVtx = drawer().getVertexPtr(0);
    const u32 end = v0 + n;
    u32 v = v0;
    // With v0 = 2 and n = 6, vertices 2 to 5 go as one group and 6 and 7 singly.
    for (; v + 4 <= end; v += 4)
    {
        gSPProcessVertex<4>(v, spVtx);
    }
    for (; v < end; ++v)
    {
        gSPProcessVertex<1>(v, spVtx);
    }
}

// The sum is made in 64 bits because it could wrap in 32: n = 0xFFFFFFFF with v0 = 2 would come
// out as 1 and pass.
bool vertexRangeOK(u32 n, u32 v0)
{
    return static_cast<u64>(n) + v0 <= MICROCODE_VERTICES;
}

// The same three bytes are a signed normal in lighting mode and an unsigned colour otherwise; the
// fourth is alpha in both cases.
void setColorOrNormal(SPVertex &vtx, u8 c0, u8 c1, u8 c2, u8 c3, bool hwlBranch)
{
    if ((gSP.geometryMode & G_LIGHTING) != 0)
    {
        // The factor is 1 / 127, so a byte of 127 becomes 1.0 and -128 comes out slightly below
        // -1.
        vtx.nx = static_cast<s8>(c0) * 0.007874016f;
        vtx.ny = static_cast<s8>(c1) * 0.007874016f;
        vtx.nz = static_cast<s8>(c2) * 0.007874016f;
        if (hwlBranch && isHWLightingAllowed())
        {
            vtx.r = static_cast<s8>(c0);
            vtx.g = static_cast<s8>(c1);
            vtx.b = static_cast<s8>(c2);
        }
    }
    else
    {
        vtx.r = c0 * 0.0039215689f;
        vtx.g = c1 * 0.0039215689f;
        vtx.b = c2 * 0.0039215689f;
    }
    vtx.a = c3 * 0.0039215689f;
}

} // namespace

template <u32 VNUM>
void gSPProcessVertex(u32 v, SPVertex *spVtx)
{
    // The combined matrix is rebuilt lazily, once after a matrix change, before the first vertex
    // that uses it. Later calls reuse it until the flag is raised again.
    if ((gSP.changed & CHANGED_MATRIX) != 0)
    {
        MultMatrix(gSP.matrix.projection, gSP.matrix.modelView[gSP.matrix.modelViewi],
                   gSP.matrix.combined);
        gSP.changed &= ~CHANGED_MATRIX;
    }
    for (u32 k = 0; k < VNUM; ++k)
    {
        processOne(spVtx, v + k);
    }
}

// The template body lives in a source file, so the sizes other files may link against have to be
// instantiated here.
template void gSPProcessVertex<1>(u32 v, SPVertex *spVtx);
template void gSPProcessVertex<4>(u32 v, SPVertex *spVtx);

// Relights a vertex without transforming it. Light directions are not refreshed here, so those
// left by the last updateLights are used, and index 0 selects the first colour set.
void gSPLightVertex(SPVertex &vtx)
{
    if (!g_ConkerUcode)
    {
        lightStandard(vtx, 0);
    }
    else
    {
        lightCBFD(vtx, gSP.cbfd.advancedLighting);
    }
}

// Loads 16-byte records: position at 0, texture coordinates at 8, colour or normal at 12. If the
// slots or the guest memory range do not fit, it returns before any vertex is changed.
void gSPVertex(u32 a, u32 n, u32 v0)
{
    if (!vertexRangeOK(n, v0))
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(a);
    if (!guest::rdramFits(address, static_cast<u64>(n) * 16))
    {
        return;
    }
    if ((gSP.geometryMode & G_LIGHTING) != 0)
    {
        // Has to come before processVertices, which reads the object-space directions.
        updateLights();
    }
    for (u32 i = 0; i < n; ++i)
    {
        const u32 r = address + i * 16;
        SPVertex &vtx = drawer().getVertex(v0 + i);
        vtx.x = guest::rdramS16(r + 0);
        vtx.y = guest::rdramS16(r + 2);
        vtx.z = guest::rdramS16(r + 4);
        // Texture coordinates have five fraction bits, so a stored 64 becomes 2.0.
        vtx.s = guest::rdramS16(r + 8) * 0.03125f;
        vtx.t = guest::rdramS16(r + 10) * 0.03125f;
        setColorOrNormal(vtx, guest::rdramByte(r + 12), guest::rdramByte(r + 13),
                         guest::rdramByte(r + 14), guest::rdramByte(r + 15), true);
    }
    processVertices(v0, n);
}

// Loads 12-byte records that hold a reference into a shared colour table in place of a colour of
// their own.
void gSPCIVertex(u32 a, u32 n, u32 v0)
{
    if (!vertexRangeOK(n, v0))
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(a);
    if (!guest::rdramFits(address, static_cast<u64>(n) * 12))
    {
        return;
    }
    if ((gSP.geometryMode & G_LIGHTING) != 0)
    {
        updateLights();
    }
    for (u32 i = 0; i < n; ++i)
    {
        const u32 r = address + i * 12;
        SPVertex &vtx = drawer().getVertex(v0 + i);
        vtx.x = guest::rdramS16(r + 0);
        vtx.y = guest::rdramS16(r + 2);
        vtx.z = guest::rdramS16(r + 4);
        vtx.s = guest::rdramS16(r + 8) * 0.03125f;
        vtx.t = guest::rdramS16(r + 10) * 0.03125f;
        // The colour table entry as host bytes 3, 2, 1, 0 (the N64 bytes of an aligned entry).
        const u32 c = gSP.vertexColorBase + guest::rdramByte(r + 7);
        // Byte 7 of the record is added to the table base unscaled, so it is a byte offset and not
        // an entry number. The mask keeps each index from passing RDRAMSize.
        setColorOrNormal(vtx, RDRAM[(c + 3) & RDRAMSize], RDRAM[(c + 2) & RDRAMSize],
                         RDRAM[(c + 1) & RDRAMSize], RDRAM[c & RDRAMSize], true);
    }
    processVertices(v0, n);
}

// Loads packed 10-byte records without texture coordinates, so s and t keep what the slot held
// before. The DMA offset is added after the segment has been resolved.
void gSPDMAVertex(u32 a, u32 n, u32 v0)
{
    if (!vertexRangeOK(n, v0))
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(a) + gSP.DMAOffsets.vtx;
    if (!guest::rdramFits(address, static_cast<u64>(n) * 10))
    {
        return;
    }
    for (u32 i = 0; i < n; ++i)
    {
        const u32 r = address + i * 10;
        SPVertex &vtx = drawer().getVertex(v0 + i);
        vtx.x = guest::rdramS16(r + 0);
        vtx.y = guest::rdramS16(r + 2);
        vtx.z = guest::rdramS16(r + 4);
        setColorOrNormal(vtx, guest::rdramByte(r + 6), guest::rdramByte(r + 7),
                         guest::rdramByte(r + 8), guest::rdramByte(r + 9), true);
    }
    processVertices(v0, n);
}

// Loads 16-byte records that carry a colour even in lighting mode, because lightCBFD multiplies
// that colour by the light. The normal therefore comes from elsewhere.
void gSPCBFDVertex(u32 a, u32 n, u32 v0)
{
    if (!vertexRangeOK(n, v0))
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(a);
    if (!guest::rdramFits(address, static_cast<u64>(n) * 16))
    {
        return;
    }
    if ((gSP.geometryMode & G_LIGHTING) != 0)
    {
        updateLights();
    }
    for (u32 i = 0; i < n; ++i)
    {
        const u32 r = address + i * 16;
        SPVertex &vtx = drawer().getVertex(v0 + i);
        vtx.x = guest::rdramS16(r + 0);
        vtx.y = guest::rdramS16(r + 2);
        vtx.z = guest::rdramS16(r + 4);
        vtx.flag = guest::rdramS16(r + 6);
        vtx.s = guest::rdramS16(r + 8) * 0.03125f;
        vtx.t = guest::rdramS16(r + 10) * 0.03125f;
        vtx.r = guest::rdramByte(r + 12) * 0.0039215689f;
        vtx.g = guest::rdramByte(r + 13) * 0.0039215689f;
        vtx.b = guest::rdramByte(r + 14) * 0.0039215689f;
        vtx.a = guest::rdramByte(r + 15) * 0.0039215689f;
        if ((gSP.geometryMode & G_LIGHTING) != 0)
        {
            // The x and y parts of the normal sit in a separate table, two bytes per vertex,
            // indexed by destination slot and not by position in this load.
            const u32 normal = gSP.cbfd.vertexNormalBase + (v0 + i) * 2;
            vtx.nx = guest::rdramS8(normal) * 0.007874016f;
            vtx.ny = guest::rdramS8(normal + 1) * 0.007874016f;
            // The low byte of flag is the z part: 0x017F gives 127, hence 1.0. The sign of flag,
            // tested in lightCBFD, is in the other byte.
            vtx.nz = static_cast<s8>(vtx.flag & 0xFF) * 0.007874016f;
        }
    }
    processVertices(v0, n);
}

void gSPF3DAMVertex(u32 a, u32 n, u32 v0)
{
    if (!vertexRangeOK(n, v0))
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(a);
    if (!guest::rdramFits(address, static_cast<u64>(n) * 16))
    {
        return;
    }
    if ((gSP.geometryMode & G_LIGHTING) != 0)
    {
        updateLights();
    }
    // Each 32-bit word packs two signed 16-bit values. Together they form a 2 x 2 matrix for s and
    // t plus one offset for each.
    const s32 Shi = static_cast<s16>(gSP.textureCoordScaleOrg >> 16);
    const s32 Slo = static_cast<s16>(gSP.textureCoordScaleOrg & 0xFFFF);
    const s32 Thi = static_cast<s16>(gSP.textureCoordScale[1] >> 16);
    const s32 Tlo = static_cast<s16>(gSP.textureCoordScale[1] & 0xFFFF);
    const s32 So = static_cast<s16>(gSP.textureCoordScale[0] >> 16);
    const s32 To = static_cast<s16>(gSP.textureCoordScale[0] & 0xFFFF);
    for (u32 i = 0; i < n; ++i)
    {
        const u32 r = address + i * 16;
        SPVertex &vtx = drawer().getVertex(v0 + i);
        vtx.x = guest::rdramS16(r + 0);
        vtx.y = guest::rdramS16(r + 2);
        vtx.z = guest::rdramS16(r + 4);
        const s64 s = guest::rdramS16(r + 8);
        const s64 t = guest::rdramS16(r + 10);
        // Fixed-point product with rounding: s = 64, Shi = 0x4000 and t = 0 give 32, so 0x4000
        // means one half. The 64-bit operands are needed since the doubled sum can exceed 32 bits.
        // The final cast wraps to 16 bits.
        const s16 s1 =
            static_cast<s16>(So + static_cast<s32>(((s * Shi + t * Slo) * 2 + 0x8000) >> 16));
        const s16 t1 =
            static_cast<s16>(To + static_cast<s32>(((s * Thi + t * Tlo) * 2 + 0x8000) >> 16));
        vtx.s = s1 * 0.03125f;
        vtx.t = t1 * 0.03125f;
        setColorOrNormal(vtx, guest::rdramByte(r + 12), guest::rdramByte(r + 13),
                         guest::rdramByte(r + 14), guest::rdramByte(r + 15), false);
    }
    processVertices(v0, n);
}

// Fills slots from 0 upwards. Positions come from 8-byte records and colours from a parallel array
// of 4-byte entries at ci, matched by index.
void gSPT3DUXVertex(u32 a, u32 n, u32 ci)
{
    if (n > MICROCODE_VERTICES)
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(a);
    if (!guest::rdramFits(address, static_cast<u64>(n) * 8))
    {
        return;
    }
    const u32 colors = RSP_SegmentToPhysical(ci);
    for (u32 i = 0; i < n; ++i)
    {
        const u32 r = address + i * 8;
        SPVertex &vtx = drawer().getVertex(i);
        vtx.x = guest::rdramS16(r + 0);
        vtx.y = guest::rdramS16(r + 2);
        vtx.z = guest::rdramS16(r + 4);
        vtx.s = vtx.t = 0.0f;
        const u32 c = colors + i * 4;
        setColorOrNormal(vtx, guest::rdramByte(c), guest::rdramByte(c + 1), guest::rdramByte(c + 2),
                         guest::rdramByte(c + 3), true);
    }
    processVertices(0, n);
}

// Takes positions already in host memory and leaves texture coordinates and colour as the slot has
// them. With a selection array, unselected slots are left alone and the chosen ones are processed
// singly; without one, all n go through in groups.
void gSPSWVertex(const SWVertex *vertices, u32 n, const bool *verticesToProcess)
{
    if (vertices == nullptr || n > MICROCODE_VERTICES)
    {
        return;
    }
    SPVertex *spVtx = drawer().getVertexPtr(0);
    for (u32 i = 0; i < n; ++i)
    {
        if (verticesToProcess != nullptr && !verticesToProcess[i])
        {
            continue;
        }
        SPVertex &vtx = spVtx[i];
        vtx.x = vertices[i].x;
        vtx.y = vertices[i].y;
        vtx.z = vertices[i].z;
        if (verticesToProcess != nullptr)
        {
            gSPProcessVertex<1>(i, spVtx);
            // y is negated after processing, so the clip codes describe the value before the flip.
            vtx.y = -vtx.y;
        }
    }
    if (verticesToProcess == nullptr)
    {
        processVertices(0, n);
        for (u32 i = 0; i < n; ++i)
        {
            spVtx[i].y = -spVtx[i].y;
        }
    }
}

// The same for a block starting at v0. The flip waits until the whole block has been processed and
// touches just those n slots.
void gSPSWVertex(const SWVertex *vertices, u32 v0, u32 n)
{
    if (vertices == nullptr || !vertexRangeOK(n, v0))
    {
        return;
    }
    SPVertex *spVtx = drawer().getVertexPtr(0);
    for (u32 k = 0; k < n; ++k)
    {
        SPVertex &vtx = spVtx[v0 + k];
        vtx.x = vertices[k].x;
        vtx.y = vertices[k].y;
        vtx.z = vertices[k].z;
    }
    processVertices(v0, n);
    for (u32 k = 0; k < n; ++k)
    {
        spVtx[v0 + k].y = -spVtx[v0 + k].y;
    }
}
