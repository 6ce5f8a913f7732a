// The geometry state of the emulated RSP: segments, matrices, lights, viewport, texture scale,
// geometry mode; vertex processing; triangles and display-list control.
#pragma once

#include <cmath>

#include "Types.h"
#include "gDP.h"

#define CHANGED_VIEWPORT 0x01
#define CHANGED_MATRIX 0x02
#define CHANGED_TEXTURE 0x04
#define CHANGED_GEOMETRYMODE 0x08
#define CHANGED_FOGPOSITION 0x10
#define CHANGED_LIGHT 0x20
#define CHANGED_LOOKAT 0x40
#define CHANGED_HW_LIGHT 0x100

#define G_SHADE 0x00000004
#define G_ACCLAIM_LIGHTING 0x00000080
#define G_LIGHTING 0x00020000
#define G_TEXTURE_GEN 0x00040000
#define G_TEXTURE_GEN_LINEAR 0x00080000
#define G_POINT_LIGHTING 0x00400000
#define G_ZBUFFER 0x00000001

// Vertex buffer indices the microcode vertex commands may use, and the buffer's size.
#define VERTBUFF_SIZE 256
#define MICROCODE_VERTICES 80

#define CLIP_NEGX 0x01
#define CLIP_POSX 0x02
#define CLIP_NEGY 0x04
#define CLIP_POSY 0x08
#define CLIP_W 0x10
#define CLIP_ALL 0x1F

#define MODIFY_XY 0x000000FF
#define MODIFY_Z 0x0000FF00
#define MODIFY_RGBA 0xFF000000
#define MODIFY_ALL 0xFFFFFFFF

struct SPVertex
{
    f32 x, y, z, w;
    f32 nx, ny, nz, __pad0;
    f32 r, g, b, a;
    f32 flat_r, flat_g, flat_b, flat_a;
    f32 s, t;
    u32 modify;
    u8 HWLight;
    u8 clip;
    s16 flag;
};
static_assert(sizeof(SPVertex) == 80, "the vertex record is 80 bytes");

// The 8-byte vertex of the software-geometry microcodes, as its host-order words hold it.
struct SWVertex
{
    s16 y;
    s16 x;
    u16 flag;
    s16 z;
};

// The geometry mode's fog bit: the vertices carry their fog in the shade's alpha, which the
// program mixes the fog colour in by where the legacy blender is on.
constexpr u32 kGeometryModeFog = 0x10000;

struct gSPInfo
{
    u32 segment[16];

    struct
    {
        u32 modelViewi, stackSize, billboard;
        f32 modelView[32][4][4];
        f32 projection[4][4];
        f32 combined[4][4];
    } matrix;

    u32 objRendermode;
    u32 vertexColorBase;
    u32 vertexi;

    struct Light
    {
        f32 rgb[12][3];
        f32 rgb2[12][3];
        f32 xyz[12][3];
        f32 i_xyz[12][3];
        f32 pos_xyzw[12][4];
        f32 ca[12], la[12], qa[12];
    } lights;

    struct LookAt
    {
        f32 rgb[2][3];
        f32 xyz[2][3];
        f32 i_xyz[2][3];
        f32 pos_xyzw[2][4];
        f32 ca[2], la[2], qa[2];
    } lookat;

    u32 numLights;
    bool lookatEnable;

    struct
    {
        f32 scales, scalet;
        u32 level, on, tile;
    } texture;

    gDPTile *textureTile[2];

    struct Viewport
    {
        f32 vscale[4];
        f32 vtrans[4];
        f32 x, y, width, height;
        f32 nearz, farz;
    } viewport;

    struct
    {
        s16 multiplier, offset;
        f32 multiplierf, offsetf;
    } fog;

    struct
    {
        u32 address, width, height, format, size, palette;
        f32 imageX, imageY, scaleW, scaleH;
        u8 clampS, clampT;
    } bgImage;

    u32 geometryMode;
    u32 changed;

    struct
    {
        u8 sid;
        u32 flag;
        u32 addr;
    } selectDL;

    u32 status[4];

    struct
    {
        u32 vtx, mtx, tex_offset, tex_shift, tex_count;
    } DMAOffsets;

    u32 DMAIO_address;
    u32 tri_num;
    u32 clipRatio;

    struct
    {
        u32 vertexNormalBase;
        f32 vertexCoordMod[16];
        bool advancedLighting;
    } cbfd;

    u32 textureCoordScaleOrg;
    u32 textureCoordScale[2];
};

extern gSPInfo gSP;
extern bool g_ConkerUcode;

// Matrices and viewport.
void RSP_LoadMatrix(f32 mtx[4][4], u32 address);
void gSPMatrix(u32 matrix, u8 param);
void gSPDMAMatrix(u32 matrix, u8 index, u8 multiply);
void gSPForceMatrix(u32 mptr);
void gSPCombineMatrices(u32 mode);
void gSPPopMatrix(u32 param);
void gSPPopMatrixN(u32 param, u32 num);
void gSPInsertMatrix(u32 where, u32 num);
void gSPViewport(u32 v);
// Where a transformed vertex (clip coordinates x, y over w) lands on the screen, y growing
// downward, as the back end draws it and as the RSP places it: a viewport's negative scale has
// turned the vertex's x or y already (gSPProcessVertex), so its size is taken here.
inline f32 gSPScreenX(f32 x, f32 w)
{
    return x / w * std::fabs(gSP.viewport.vscale[0]) + gSP.viewport.vtrans[0];
}
inline f32 gSPScreenY(f32 y, f32 w)
{
    return gSP.viewport.vtrans[1] - y / w * std::fabs(gSP.viewport.vscale[1]);
}
void gSPClipRatio(u32 r);
void gSPSegment(s32 seg, s32 base);
void gSPSetStatus(u32 sid, u32 val);
void gSPSetDMAOffsets(u32 mtxoffset, u32 vtxoffset);
void gSPSetDMATexOffset(u32 addr);
void gSPSetVertexColorBase(u32 base);
void gSPPerspNormalize(u16 scale);
void gSPLoadUcodeEx(u32 uc_start, u32 uc_dstart, u16 uc_dsize);

// Lights, look-at, fog and texture.
void gSPLight(u32 l, s32 n);
void gSPLightCBFD(u32 l, s32 n);
void gSPLightAcclaim(u32 l, s32 n);
void gSPLightColor(u32 lightNum, u32 packedColor);
void gSPNumLights(s32 n);
void gSPLookAt(u32 l, u32 n);
void gSPFogFactor(s16 fm, s16 fo);
void gSPTexture(f32 sc, f32 tc, u32 level, u32 tile, u32 on);

// Vertices.
void gSPVertex(u32 a, u32 n, u32 v0);
void gSPCIVertex(u32 a, u32 n, u32 v0);
void gSPDMAVertex(u32 a, u32 n, u32 v0);
void gSPCBFDVertex(u32 a, u32 n, u32 v0);
void gSPF3DAMVertex(u32 a, u32 n, u32 v0);
void gSPT3DUXVertex(u32 a, u32 n, u32 ci);
void gSPSWVertex(const SWVertex *vertices, u32 n, const bool *verticesToProcess);
void gSPSWVertex(const SWVertex *vertices, u32 v0, u32 n);
template <u32 VNUM>
void gSPProcessVertex(u32 v, SPVertex *spVtx);
void gSPLightVertex(SPVertex &vtx);

// Triangles, lines and display-list control.
void gSPTriangle(s32 v0, s32 v1, s32 v2);
void gSP1Triangle(s32 v0, s32 v1, s32 v2);
void gSP2Triangles(s32 v00, s32 v01, s32 v02, s32 flag0, s32 v10, s32 v11, s32 v12, s32 flag1);
void gSP4Triangles(s32 v00, s32 v01, s32 v02, s32 v10, s32 v11, s32 v12, s32 v20, s32 v21, s32 v22,
                   s32 v30, s32 v31, s32 v32);
void gSP1Quadrangle(s32 v0, s32 v1, s32 v2, s32 v3);
void gSPFlushTriangles();
// Before the display-list loop runs a command (and after its last, with ~0u): triangles held
// across vertex loads are drawn unless the command is another load or a triangle.
void gSPDrawHeldTriangles(u32 cmd);
void gSPNoOp();
void gSPLine3D(s32 v0, s32 v1, s32 flag);
void gSPLineW3D(s32 v0, s32 v1, s32 wd, s32 flag);
// A triangle command of a line microcode: the line microcodes draw a display list's triangles as
// a wire frame, the triangle's three edges as lines of the width wd of their own line command.
void gSPWireTriangle(s32 v0, s32 v1, s32 v2, s32 wd);
void gSPDMATriangles(u32 tris, u32 n);
void gSPDisplayList(u32 dl);
void gSPBranchList(u32 dl);
void gSPBranchLessZ(u32 branchdl, u32 vtx, u32 zval);
void gSPBranchLessW(u32 branchdl, u32 vtx, u32 wval);
void gSPDlistCount(u32 count, u32 v);
void gSPEndDisplayList();
void gSPCullDisplayList(u32 v0, u32 vn);
u32 gSPCullVertices(u32 v0, u32 vn);
void gSPGeometryMode(u32 clear, u32 set);
void gSPSetGeometryMode(u32 mode);
void gSPClearGeometryMode(u32 mode);
void gSPSetOtherMode_H(u32 length, u32 shift, u32 data);
void gSPSetOtherMode_L(u32 length, u32 shift, u32 data);
void gSPSetupFunctions();
void gSPModifyVertex(u32 vtx, u32 where, u32 val);
void gSPSprite2DBase(u32 base);

// Vector transforms used by the positional lighting; replaceable by a decoder.
extern void (*gSPTransformVector)(float vtx[4], float mtx[4][4]);
extern void (*gSPInverseTransformVector)(float vec[3], float mtx[4][4]);
