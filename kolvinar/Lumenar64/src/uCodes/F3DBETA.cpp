// F3DBETA: F3D with vertex indices stored times five, double triangles and a perspective
// normalisation command.
#include "F3D.h"
#include "gSP.h"

// Decodes vertex indices by dividing bytes by 5, so 0x0F is vertex 3. The init function installs
// the F3D table first and then its own rows, which replace the vertex, triangle and half-word
// handlers.
void F3DBETA_Vtx(u32 w0, u32 w1)
{
    gSPVertex(w1, (w0 >> 9) & 0x7F, ((w0 >> 16) & 0xFF) / 5);
}

void F3DBETA_Tri1(u32, u32 w1)
{
    gSP1Triangle(((w1 >> 16) & 0xFF) / 5, ((w1 >> 8) & 0xFF) / 5, (w1 & 0xFF) / 5);
}

void F3DBETA_Tri2(u32 w0, u32 w1)
{
    gSP2Triangles(((w0 >> 16) & 0xFF) / 5, ((w0 >> 8) & 0xFF) / 5, (w0 & 0xFF) / 5, 0,
                  ((w1 >> 16) & 0xFF) / 5, ((w1 >> 8) & 0xFF) / 5, (w1 & 0xFF) / 5, 0);
}

void F3DBETA_Quad(u32, u32 w1)
{
    gSP1Quadrangle(((w1 >> 24) & 0xFF) / 5, ((w1 >> 16) & 0xFF) / 5, ((w1 >> 8) & 0xFF) / 5,
                   (w1 & 0xFF) / 5);
}

void F3DBETA_Perpnorm(u32, u32 w1)
{
    gSPPerspNormalize(static_cast<u16>(w1 & 0xFFFF));
}

void F3DBETA_Init()
{
    GBI_BeginInit(false, 10);
    GBI_Install(F3D_Commands, F3D_CommandCount);
    // Opcode 0xB2 carries G_RDPHALF_2 here, so the number left by the F3D table is replaced with
    // one that no opcode byte can equal.
    G_RDPHALF_CONT = 0xFFFFFFFF;
    static const GBICommand rows[] = {
        {&G_VTX, 0x04, F3DBETA_Vtx},
        {&G_TRI2, 0xB1, F3DBETA_Tri2},
        {&G_RDPHALF_2, 0xB2, F3D_RDPHalf_2},
        {&G_RDPHALF_1, 0xB3, F3D_RDPHalf_1},
        {&G_PERSPNORM, 0xB4, F3DBETA_Perpnorm},
        {&G_QUAD, 0xB5, F3DBETA_Quad},
        {&G_TRI1, 0xBF, F3DBETA_Tri1},
    };
    GBI_Install(rows);
}
