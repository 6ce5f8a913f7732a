// The decoders' command-table framework and the F3D decoder.
#include "F3D.h"

#include "RDP.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

// Fills the GBI handler table that turns opcodes into calls on the gSP and gDP functions. An init
// function calls GBI_BeginInit for the flag values and call-stack depth, then GBI_Install, which
// writes both the opcode globals below and GBI.cmd. Each handler then receives the two command
// words w0 and w1, cuts its fields out by shift and mask, and passes them on. Values that must
// last until a later command go into gDP.half_1 and gDP.half_2. The globals hold whatever the last
// install stored, so they are valid only for the family now in force.
u32 G_SPNOOP, G_MTX, G_RESERVED0, G_MOVEMEM, G_VTX, G_RESERVED1, G_DL, G_RESERVED2, G_RESERVED3;
u32 G_SPRITE2D_BASE, G_RDPHALF_CONT, G_CLEARGEOMETRYMODE, G_SETGEOMETRYMODE, G_ENDDL;
u32 G_SETOTHERMODE_L, G_SETOTHERMODE_H, G_TEXTURE, G_MOVEWORD, G_POPMTX, G_CULLDL;
u32 G_LOAD_UCODE, G_BRANCH_Z, G_MODIFYVTX, G_LINE3D, G_SPECIAL_1, G_SPECIAL_2, G_SPECIAL_3;
u32 G_DMA_IO, G_GEOMETRYMODE, G_SELECT_DL, G_MV_VIEWPORT;

// A later row wins over an earlier one for the same opcode or number, which lets a family install
// a base table and then lay its own rows over it. Nothing is cleared here: slots and numbers that
// no row names keep their former values.
void GBI_Install(const GBICommand *rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (rows[i].number != nullptr)
        {
            *rows[i].number = rows[i].opcode;
        }
        // The mask keeps the index within 0-255, while the number stored above keeps the full
        // opcode.
        GBI.cmd[rows[i].opcode & 0xFF] = rows[i].handler;
    }
}

// Tests each row against the list, so the table's order decides the install order. A listed opcode
// that has no row is skipped silently.
void GBI_InstallOpcodes(const GBICommand *rows, size_t count, std::initializer_list<u32> opcodes)
{
    for (size_t i = 0; i < count; ++i)
    {
        for (u32 op : opcodes)
        {
            if (rows[i].opcode == op)
            {
                GBI_Install(&rows[i], 1);
            }
        }
    }
}

// The matrix values are bits of the parameter that F3D_Mtx passes to gSPMatrix: 0x03 is projection
// plus load, without a push.
void GBI_SetF3DFlags()
{
    G_MTX_STACKSIZE = 10;
    G_MTX_MODELVIEW = 0x00;
    G_MTX_PROJECTION = 0x01;
    G_MTX_MUL = 0x00;
    G_MTX_LOAD = 0x02;
    G_MTX_NOPUSH = 0x00;
    G_MTX_PUSH = 0x04;
    G_TEXTURE_ENABLE = 0x00000002;
    G_SHADING_SMOOTH = 0x00000200;
    G_CULL_FRONT = 0x00001000;
    G_CULL_BACK = 0x00002000;
    G_CULL_BOTH = 0x00003000;
    G_CLIPPING = 0x00000000;
    G_MV_VIEWPORT = 0x80;
}

// Projection and push swap places against the F3D set: parameter 0x01 means projection there and
// push here. The set must therefore match the installed table.
void GBI_SetF3DEX2Flags()
{
    G_MTX_STACKSIZE = 18;
    G_MTX_MODELVIEW = 0x00;
    G_MTX_PROJECTION = 0x04;
    G_MTX_MUL = 0x00;
    G_MTX_LOAD = 0x02;
    G_MTX_NOPUSH = 0x00;
    G_MTX_PUSH = 0x01;
    G_TEXTURE_ENABLE = 0x00000000;
    G_SHADING_SMOOTH = 0x00200000;
    G_CULL_FRONT = 0x00000200;
    G_CULL_BACK = 0x00000400;
    G_CULL_BOTH = 0x00000600;
    G_CLIPPING = 0x00800000;
    G_MV_VIEWPORT = 8;
}

// stackSize is the display-list depth and is independent of the matrix stack size in the flag set:
// F3DEX takes the F3D flags (matrix stack 10) with a depth of 18.
void GBI_BeginInit(bool f3dex2Flags, u32 stackSize)
{
    gSPSetupFunctions();
    if (f3dex2Flags)
    {
        GBI_SetF3DEX2Flags();
    }
    else
    {
        GBI_SetF3DFlags();
    }
    GBI.PCStackSize = stackSize;
}

u32 GBI_Resolve(u32 segmented)
{
    return RSP_SegmentToPhysical(segmented);
}

s32 GBI_Trunc(f64 v)
{
    // NaN alone differs from itself. It would fail both range tests below and reach the cast,
    // which C++ leaves undefined for values that do not fit.
    if (!(v == v))
    {
        return 0;
    }
    if (v >= 2147483647.0)
    {
        return 0x7FFFFFFF;
    }
    if (v <= -2147483648.0)
    {
        return static_cast<s32>(0x80000000u);
    }
    return static_cast<s32>(v);
}

void F3D_SPNoOp(u32, u32)
{
    gSPNoOp();
}

void F3D_Mtx(u32 w0, u32 w1)
{
    // The low half of w0 is the transfer length. A matrix is 16 elements of 4 bytes, so any other
    // length is ignored.
    if ((w0 & 0xFFFF) != 64)
    {
        return;
    }
    gSPMatrix(w1, static_cast<u8>(w0 >> 16));
}

void F3D_Reserved0(u32, u32) {}

void F3D_MoveMem(u32 w0, u32 w1)
{
    const u32 index = (w0 >> 16) & 0xFF;
    switch (index)
    {
        case 0x80:
            gSPViewport(w1);
            break;
        case 0x82:
            gSPLookAt(w1, 1);
            break;
        case 0x84:
            gSPLookAt(w1, 0);
            break;
        case 0x86:
        case 0x88:
        case 0x8A:
        case 0x8C:
        case 0x8E:
        case 0x90:
        case 0x92:
        case 0x94:
            // Light records follow the two look-at records in steps of 2: 0x86 is light 1 and 0x94
            // is light 8.
            gSPLight(w1, static_cast<s32>((index - 0x84) >> 1));
            break;
        case 0x9E:
            gSPForceMatrix(w1);
            // The three following commands carry the rest of the matrix for the RSP.
            RSP.PC[RSP.PCi] += 24;
            break;
        default:
            break;
    }
}

void F3D_Vtx(u32 w0, u32 w1)
{
    // The count is stored less one, so 1 to 16 vertices load: w0 0x04310000 loads 4 vertices from
    // slot 1.
    gSPVertex(w1, ((w0 >> 20) & 0x0F) + 1, (w0 >> 16) & 0x0F);
}

void F3D_Reserved1(u32, u32) {}

void F3D_DList(u32 w0, u32 w1)
{
    switch ((w0 >> 16) & 0xFF)
    {
        case 0:
            gSPDisplayList(w1);
            break;
        case 1:
            gSPBranchList(w1);
            break;
        default:
            break;
    }
}

void F3D_Reserved2(u32, u32) {}

void F3D_Reserved3(u32, u32) {}

void F3D_Sprite2D_Base(u32, u32 w1)
{
    gSPSprite2DBase(w1);
}

void F3D_RDPHalf_Cont(u32, u32) {}

void F3D_RDPHalf_2(u32, u32 w1)
{
    gDP.half_2 = w1;
}

void F3D_RDPHalf_1(u32, u32 w1)
{
    // F3DEX_Branch_Z and F3DEX_Load_uCode read this value later, so it must be stored before
    // either of them runs.
    gDP.half_1 = w1;
    RDP_Half_1(w1);
}

void F3D_Quad(u32, u32 w1)
{
    // Indices are stored times ten: w1 0x000A141E names vertices 0, 1, 2 and 3.
    gSP1Quadrangle(((w1 >> 24) & 0xFF) / 10, ((w1 >> 16) & 0xFF) / 10, ((w1 >> 8) & 0xFF) / 10,
                   (w1 & 0xFF) / 10);
}

void F3D_ClearGeometryMode(u32, u32 w1)
{
    gSPClearGeometryMode(w1);
}

void F3D_SetGeometryMode(u32, u32 w1)
{
    gSPSetGeometryMode(w1);
}

void F3D_EndDL(u32, u32)
{
    gSPEndDisplayList();
}

void F3D_SetOtherMode_L(u32 w0, u32 w1)
{
    gSPSetOtherMode_L(w0 & 0xFF, (w0 >> 8) & 0xFF, w1);
}

void F3D_SetOtherMode_H(u32 w0, u32 w1)
{
    gSPSetOtherMode_H(w0 & 0xFF, (w0 >> 8) & 0xFF, w1);
}

void F3D_Texture(u32 w0, u32 w1)
{
    // The scales are 16-bit fractions: 0x8000 gives 0.5, and 0xFFFF stays just below 1.
    gSPTexture(static_cast<f32>((w1 >> 16) & 0xFFFF) / 65536.0f,
               static_cast<f32>(w1 & 0xFFFF) / 65536.0f, (w0 >> 11) & 0x07, (w0 >> 8) & 0x07,
               w0 & 0xFF);
}

void F3D_MoveWord(u32 w0, u32 w1)
{
    const u32 offset = (w0 >> 8) & 0xFFFF;
    switch (w0 & 0xFF)
    {
        case 0:
            gSPInsertMatrix(offset, w1);
            break;
        case 2:
            // The word holds 0x80000000 plus 32 bytes for each light and one more record:
            // 0x80000040 gives 64 / 32 - 1 = 1 light.
            gSPNumLights(static_cast<s32>(((w1 - 0x80000000u) >> 5) - 1));
            break;
        case 4:
            gSPClipRatio(w1);
            break;
        case 6:
            // The offset is four times the segment number, so shifting w0 by 10 drops the index
            // byte and that factor: offset 0x18 is segment 6.
            gSPSegment(static_cast<s32>((w0 >> 10) & 0x0F), static_cast<s32>(w1 & 0x00FFFFFF));
            break;
        case 8:
            gSPFogFactor(static_cast<s16>(w1 >> 16), static_cast<s16>(w1 & 0xFFFF));
            break;
        case 10:
            // Records are 0x20 bytes apart. Only a record's first word counts, giving lights 1 to
            // 8; offset 0x04, for instance, is dropped.
            if ((offset & 0x1F) == 0 && offset <= 0xE0)
            {
                gSPLightColor(offset / 0x20 + 1, w1);
            }
            break;
        case 12:
            // The offset counts bytes in an array of 40-byte vertices: 90 is vertex 2, byte 10.
            gSPModifyVertex(offset / 40, offset % 40, w1);
            break;
        case 14:
            gSPPerspNormalize(static_cast<u16>(w1 & 0xFFFF));
            break;
        default:
            break;
    }
}

void F3D_PopMtx(u32, u32 w1)
{
    gSPPopMatrix(w1);
}

void F3D_CullDL(u32 w0, u32 w1)
{
    // Both words are byte offsets at 40 per vertex, the second one past the end: 40 and 160 test
    // vertices 1 to 3.
    gSPCullDisplayList((w0 & 0x00FFFFFF) / 40, w1 / 40 - 1);
}

void F3D_Tri1(u32, u32 w1)
{
    gSP1Triangle(((w1 >> 16) & 0xFF) / 10, ((w1 >> 8) & 0xFF) / 10, (w1 & 0xFF) / 10);
}

void F3D_TriX(u32 w0, u32 w1)
{
    // Each byte of w1 from the lowest gives two vertices and the matching nibble of w0 the third;
    // at most four triangles.
    while (w1 != 0)
    {
        gSPTriangle(static_cast<s32>(w1 & 0x0F), static_cast<s32>((w1 >> 4) & 0x0F),
                    static_cast<s32>(w0 & 0x0F));
        w1 >>= 8;
        w0 >>= 4;
    }
    // Flushed once after the loop, so the triangles of one command go out together. With w0 0x65
    // and w1 0x4321 they are (1, 2, 5) and (3, 4, 6).
    gSPFlushTriangles();
}

const GBICommand F3D_Commands[] = {
    {&G_SPNOOP, 0x00, F3D_SPNoOp},
    {&G_MTX, 0x01, F3D_Mtx},
    {&G_RESERVED0, 0x02, F3D_Reserved0},
    {&G_MOVEMEM, 0x03, F3D_MoveMem},
    {&G_VTX, 0x04, F3D_Vtx},
    {&G_RESERVED1, 0x05, F3D_Reserved1},
    {&G_DL, 0x06, F3D_DList},
    {&G_RESERVED2, 0x07, F3D_Reserved2},
    {&G_RESERVED3, 0x08, F3D_Reserved3},
    {&G_SPRITE2D_BASE, 0x09, F3D_Sprite2D_Base},
    {&G_RDPHALF_CONT, 0xB2, F3D_RDPHalf_Cont},
    {&G_RDPHALF_2, 0xB3, F3D_RDPHalf_2},
    {&G_RDPHALF_1, 0xB4, F3D_RDPHalf_1},
    {&G_QUAD, 0xB5, F3D_Quad},
    {&G_CLEARGEOMETRYMODE, 0xB6, F3D_ClearGeometryMode},
    {&G_SETGEOMETRYMODE, 0xB7, F3D_SetGeometryMode},
    {&G_ENDDL, 0xB8, F3D_EndDL},
    {&G_SETOTHERMODE_L, 0xB9, F3D_SetOtherMode_L},
    {&G_SETOTHERMODE_H, 0xBA, F3D_SetOtherMode_H},
    {&G_TEXTURE, 0xBB, F3D_Texture},
    {&G_MOVEWORD, 0xBC, F3D_MoveWord},
    {&G_POPMTX, 0xBD, F3D_PopMtx},
    {&G_CULLDL, 0xBE, F3D_CullDL},
    {&G_TRI1, 0xBF, F3D_Tri1},
};
// Exported because other files see the array without its size and so cannot use the GBI_Install
// template on it.
const size_t F3D_CommandCount = sizeof(F3D_Commands) / sizeof(F3D_Commands[0]);

void F3D_Init()
{
    GBI_BeginInit(false, 10);
    GBI_Install(F3D_Commands, F3D_CommandCount);
}
