// F3DGOLDEN and F3DPD: F3D with packed triangles; F3DPD also loads colour-index vertices.
#include "F3D.h"
#include "gSP.h"

// Builds two command tables, each by installing the shared F3D rows first and then a few of its
// own that send particular opcodes to different handlers.
u32 G_GOLDEN_MOVEWORD, G_VTXCOLORBASE;

void F3DPD_Vtx(u32 w0, u32 w1)
{
    // The count is stored minus one, so w0 = 0x04350000 loads 4 vertices starting at index 5.
    gSPCIVertex(w1, ((w0 >> 20) & 0x0F) + 1, (w0 >> 16) & 0x0F);
}

void F3DPD_VtxColorBase(u32, u32 w1)
{
    gSPSetVertexColorBase(w1);
}

void F3DGOLDEN_Init()
{
    GBI_BeginInit(false, 10);
    GBI_Install(F3D_Commands, F3D_CommandCount);
    G_POPMTX = 0xFFFFFFFF;
    static const GBICommand rows[] = {
        {&G_TRIX, 0xB1, F3D_TriX},
        {&G_GOLDEN_MOVEWORD, 0xBD, F3D_MoveWord},
    };
    GBI_Install(rows);
}

void F3DPD_Init()
{
    GBI_BeginInit(false, 10);
    GBI_Install(F3D_Commands, F3D_CommandCount);
    static const GBICommand rows[] = {
        {&G_VTX, 0x04, F3DPD_Vtx},
        {&G_VTXCOLORBASE, 0x07, F3DPD_VtxColorBase},
        {&G_TRIX, 0xB1, F3D_TriX},
    };
    GBI_Install(rows);
    gSPSetDMAOffsets(0, 0);
}
