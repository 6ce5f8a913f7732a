#include "gSP.h"

gSPInfo gSP;
bool g_ConkerUcode = false;
static void transformVector(float[4], float[4][4]) {}
static void inverseTransformVector(float[3], float[4][4]) {}
void (*gSPTransformVector)(float vtx[4], float mtx[4][4]) = transformVector;
void (*gSPInverseTransformVector)(float vec[3], float mtx[4][4]) = inverseTransformVector;

void RSP_LoadMatrix(f32[4][4], u32)
{

}

void gSPMatrix(u32, u8)
{

}

void gSPDMAMatrix(u32, u8, u8)
{

}

void gSPForceMatrix(u32)
{

}

void gSPCombineMatrices(u32)
{

}

void gSPPopMatrix(u32)
{

}

void gSPPopMatrixN(u32, u32)
{

}

void gSPInsertMatrix(u32, u32)
{

}

void gSPViewport(u32)
{

}

void gSPClipRatio(u32)
{

}

void gSPSegment(s32, s32)
{

}

void gSPSetStatus(u32, u32)
{

}

void gSPSetDMAOffsets(u32, u32)
{

}

void gSPSetDMATexOffset(u32)
{

}

void gSPSetVertexColorBase(u32)
{

}

void gSPPerspNormalize(u16)
{

}

void gSPLoadUcodeEx(u32, u32, u16)
{

}

void gSPLight(u32, s32)
{

}

void gSPLightCBFD(u32, s32)
{

}

void gSPLightAcclaim(u32, s32)
{

}

void gSPLightColor(u32, u32)
{

}

void gSPNumLights(s32)
{

}

void gSPLookAt(u32, u32)
{

}

void gSPFogFactor(s16, s16)
{

}

void gSPTexture(f32, f32, u32, u32, u32)
{

}

void gSPVertex(u32, u32, u32)
{

}

void gSPCIVertex(u32, u32, u32)
{

}

void gSPDMAVertex(u32, u32, u32)
{

}

void gSPCBFDVertex(u32, u32, u32)
{

}

void gSPF3DAMVertex(u32, u32, u32)
{

}

void gSPT3DUXVertex(u32, u32, u32)
{

}

void gSPSWVertex(const SWVertex*, u32, const bool*)
{

}

void gSPSWVertex(const SWVertex*, u32, u32)
{

}

void gSPLightVertex(SPVertex&)
{

}

void gSPTriangle(s32, s32, s32)
{

}

void gSP1Triangle(s32, s32, s32)
{

}

void gSP2Triangles(s32, s32, s32, s32, s32, s32, s32, s32)
{

}

void gSP4Triangles(s32, s32, s32, s32, s32, s32, s32, s32, s32, s32, s32, s32)
{

}

void gSP1Quadrangle(s32, s32, s32, s32)
{

}

void gSPFlushTriangles()
{

}

void gSPNoOp()
{

}

void gSPLine3D(s32, s32, s32)
{

}

void gSPLineW3D(s32, s32, s32, s32)
{

}

void gSPDMATriangles(u32, u32)
{

}

void gSPDisplayList(u32)
{

}

void gSPBranchList(u32)
{

}

void gSPBranchLessZ(u32, u32, u32)
{

}

void gSPBranchLessW(u32, u32, u32)
{

}

void gSPDlistCount(u32, u32)
{

}

void gSPEndDisplayList()
{

}

void gSPCullDisplayList(u32, u32)
{

}

u32 gSPCullVertices(u32, u32)
{
    return 0;
}

void gSPGeometryMode(u32, u32)
{

}

void gSPSetGeometryMode(u32)
{

}

void gSPClearGeometryMode(u32)
{

}

void gSPSetOtherMode_H(u32, u32, u32)
{

}

void gSPSetOtherMode_L(u32, u32, u32)
{

}

void gSPSetupFunctions()
{

}

void gSPModifyVertex(u32, u32, u32)
{

}

void gSPSprite2DBase(u32)
{

}
template <u32 VNUM>
void gSPProcessVertex(u32, SPVertex*)
{
}
template void gSPProcessVertex<1>(u32, SPVertex*);
template void gSPProcessVertex<4>(u32, SPVertex*);
