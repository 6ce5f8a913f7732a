// F3DDKR and F3DJFG: F3D with vertices, triangles and matrices fetched by DMA with offsets.
#include "F3D.h"
#include "gSP.h"

// Decodes commands that point at blocks of matrices, vertices and triangles. Vertex loads can
// append: gSP.vertexi holds the next free slot, grows with each load and returns to 0 after a
// triangle command. The billboard flag set by the move-word handler shifts where an appending load
// starts.
u32 G_DMA_MTX, G_DMA_TEX_OFFSET, G_DMA_VTX, G_DMA_TRI, G_DMA_DL, G_DMA_OFFSETS;

void F3DDKR_DMA_Mtx(u32 w0, u32 w1)
{
    if ((w0 & 0xFFFF) != 64)
    {
        return;
    }
    // A non-zero index in bits 16-19 is used with bit 23 as a flag. Otherwise bits 22-23 select
    // the matrix: w0 0x01800040 selects matrix 2.
    const u32 index = (w0 >> 16) & 0x0F;
    if (index != 0)
    {
        gSPDMAMatrix(w1, static_cast<u8>(index), static_cast<u8>((w0 >> 23) & 1));
    }
    else
    {
        gSPDMAMatrix(w1, static_cast<u8>((w0 >> 22) & 3), 0);
    }
}

void F3DDKR_DMA_Tex_Offset(u32, u32 w1)
{
    gSPSetDMATexOffset(w1);
}

namespace
{

void dmaVertices(u32 w0, u32 w1, u32 n)
{
    u32 base;
    // Bit 16 clear restarts at slot 0; set, it appends after the earlier loads.
    if ((w0 & 0x00010000) == 0)
    {
        gSP.vertexi = 0;
        base = 0;
    }
    else if (gSP.matrix.billboard != 0)
    {
        // Slot 0 keeps the billboard origin.
        gSP.vertexi = 1;
        base = 1;
    }
    else
    {
        base = gSP.vertexi;
    }
    gSPDMAVertex(w1, n, base + ((w0 >> 9) & 0x1F));
    // The slot offset in bits 9-13 is not added here; only the count moves the next start.
    gSP.vertexi += n;
}

} // namespace

void F3DDKR_DMA_Vtx(u32 w0, u32 w1)
{
    // This count is stored less one, while F3DJFG_DMA_Vtx takes the same field as it stands.
    dmaVertices(w0, w1, ((w0 >> 19) & 0x1F) + 1);
}

void F3DJFG_DMA_Vtx(u32 w0, u32 w1)
{
    dmaVertices(w0, w1, (w0 >> 19) & 0x1F);
}

void F3DDKR_DMA_Tri(u32 w0, u32 w1)
{
    gSPDMATriangles(w1, (w0 >> 4) & 0xFFF);
    gSP.vertexi = 0;
}

void F3DDKR_DMA_DList(u32 w0, u32 w1)
{
    gSPDlistCount((w0 >> 16) & 0xFF, w1);
}

void F3DDKR_MoveWord(u32 w0, u32 w1)
{
    switch (w0 & 0xFF)
    {
        case 0x02:
            gSP.matrix.billboard = w1 & 1;
            break;
        case 0x0A:
            // Selecting another matrix (0x80 gives 2) makes the combined matrix stale, so it is
            // marked changed.
            gSP.changed |= CHANGED_MATRIX;
            gSP.matrix.modelViewi = (w1 >> 6) & 3;
            break;
        default:
            F3D_MoveWord(w0, w1);
            break;
    }
}

void F3DDKR_DMA_Offsets(u32 w0, u32 w1)
{
    gSPSetDMAOffsets(w0 & 0x00FFFFFF, w1 & 0x00FFFFFF);
}

void F3DDKR_Init()
{
    GBI_BeginInit(false, 10);
    GBI_InstallOpcodes(
        F3D_Commands, F3D_CommandCount,
        {0x00, 0x03, 0x06, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBE});
    static const GBICommand rows[] = {
        {&G_DMA_MTX, 0x01, F3DDKR_DMA_Mtx},
        {&G_DMA_TEX_OFFSET, 0x02, F3DDKR_DMA_Tex_Offset},
        {&G_DMA_VTX, 0x04, F3DDKR_DMA_Vtx},
        {&G_DMA_TRI, 0x05, F3DDKR_DMA_Tri},
        {&G_DMA_DL, 0x07, F3DDKR_DMA_DList},
        {&G_MOVEWORD, 0xBC, F3DDKR_MoveWord},
        {&G_DMA_OFFSETS, 0xBF, F3DDKR_DMA_Offsets},
    };
    GBI_Install(rows);
    // Clears the offsets, so that none set earlier carry over.
    gSPSetDMAOffsets(0, 0);
}

void F3DJFG_Init()
{
    F3DDKR_Init();
    static const GBICommand rows[] = {{&G_DMA_VTX, 0x04, F3DJFG_DMA_Vtx}};
    GBI_Install(rows);
}
