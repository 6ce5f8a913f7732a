// The F5Indi_Naboo decoder: its command table, the chained display-list blocks with the per-level
// link table, the pending sub-display list and the small state handlers. The microcode keeps its
// parameters in DMEM, so every parameter write is mirrored into the emulated DMEM.
#include "F5Indi_Naboo.h"

#include <cstdlib>
#include <ctime>

#include "GuestMemory.h"
#include "RDP.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

// Turns display-list commands into gSP and gDP state while keeping the microcode's parameters in
// emulated DMEM, where later commands read them back. The init function fills the opcode table,
// and handlers are reached through it, either from the main loop or through F5INDI_Dispatch.
// Display lists are chains of blocks whose 8-byte header names the next block; RSP.PC holds the
// position and RSP.F5DL the successor for each nesting level, so both must be updated together. A
// pending sub-list named in DMEM runs in a nested loop just before the commands that depend on it.
u32 wallClock()
{
    return static_cast<u32>(std::time(nullptr));
}

// Not null at any time, because F5INDI_SetClock puts wallClock back when it is given null.
F5ClockFunc g_clock = wallClock;

// Upper bound on the commands of one sub-display list, and the nesting depth of commands that
// the decoder itself dispatches (sub-lists, render-mode pairs).
constexpr u32 kMaxSubListCommands = 1u << 16;
constexpr u32 kMaxDispatchDepth = 4;
u32 g_dispatchDepth = 0;
// Set while F5INDI_RunSubDL is looping, so a command inside the sub-list that asks for another run
// returns at once.
bool g_inSubList = false;

IndiData g_indiData;
NabooData g_nabooData;

u32 G_F5_SETDLISTADDR, G_F5_JUMPDL, G_F5_TEXTUREDPOLYGONS, G_F5_TEXRECT;

} // namespace

extern void F5INDI_ResetParticleClock();

u32 F5_Word(u32 offset)
{
    return guest::dmemWord(offset);
}
u16 F5_Half(u32 offset)
{
    return guest::dmemHalf(offset);
}
u8 F5_Byte(u32 offset)
{
    return guest::dmemByte(offset);
}
s16 F5_S16(u32 offset)
{
    return guest::dmemS16(offset);
}
s8 F5_S8(u32 offset)
{
    return guest::dmemS8(offset);
}
void F5_SetWord(u32 offset, u32 v)
{
    guest::dmemSetWord(offset, v);
}
void F5_SetHalf(u32 offset, u16 v)
{
    guest::dmemSetHalf(offset, v);
}
void F5_SetByte(u32 offset, u8 v)
{
    guest::dmemSetByte(offset, v);
}

u8 F5_HostByte(u32 offset)
{
    // The XOR by 3 reverses the byte order within a word: host byte 0 is big-endian byte 3, and
    // host byte 5 is byte 6.
    return guest::dmemByte(offset ^ 3u);
}
u16 F5_HostHalf(u32 offset)
{
    // Each byte is converted on its own, so a halfword may straddle two words: host offset 3
    // combines DMEM bytes 0 and 7.
    return static_cast<u16>(F5_HostByte(offset) | (F5_HostByte(offset + 1) << 8));
}
u32 F5_HostWord(u32 offset)
{
    // Byte order within a word does not change the value of an aligned word, so no offset
    // conversion is needed here.
    return guest::dmemWord(offset);
}
void F5_SetHostByte(u32 offset, u8 v)
{
    guest::dmemSetByte(offset ^ 3u, v);
}
void F5_SetHostHalf(u32 offset, u16 v)
{
    F5_SetHostByte(offset, static_cast<u8>(v & 0xFF));
    F5_SetHostByte(offset + 1, static_cast<u8>(v >> 8));
}
void F5_SetHostWord(u32 offset, u32 v)
{
    guest::dmemSetWord(offset, v);
}

void F5_CopyToDMEM(u32 address, u32 dmemOffset, u32 length)
{
    // The start wraps into the 4 KB of DMEM but the length does not: offset 0xFF0 with length 0x40
    // copies 0x10 bytes.
    dmemOffset &= 0xFFF;
    if (dmemOffset + length > 0x1000)
    {
        length = 0x1000 - dmemOffset;
    }
    length = guest::rdramClip(address, length);
    for (u32 i = 0; i < length; ++i)
    {
        guest::dmemSetByte(dmemOffset + i, guest::rdramByte(address + i));
    }
}

void F5_CopyToRDRAM(u32 dmemOffset, u32 address, u32 length)
{
    dmemOffset &= 0xFFF;
    if (dmemOffset + length > 0x1000)
    {
        length = 0x1000 - dmemOffset;
    }
    length = guest::rdramClip(address, length);
    for (u32 i = 0; i < length; ++i)
    {
        guest::rdramSetByte(address + i, guest::dmemByte(dmemOffset + i));
    }
}

void F5INDI_SetClock(F5ClockFunc clock)
{
    g_clock = clock != nullptr ? clock : wallClock;
    // Times from two different clocks can't be compared, so the particle start time is taken
    // afresh at the next particle command.
    F5INDI_ResetParticleClock();
}

u32 F5INDI_Now()
{
    return g_clock();
}

IndiData &getIndiData()
{
    return g_indiData;
}

NabooData &getNabooData()
{
    return g_nabooData;
}

bool F5_VertexIndex(u32 address, u32 &index)
{
    if (address < 0x600)
    {
        return false;
    }
    // Addresses inside a record round down to it: both 0x628 and 0x630 give index 1. The index is
    // written even when it is too large, so callers must test the result before using it.
    index = (address - 0x600) / 40;
    return index < MICROCODE_VERTICES;
}

u32 F5_ReadSWVertices(u32 dmemOffset, u32 count, SWVertex *out)
{
    if (count > MICROCODE_VERTICES)
    {
        count = MICROCODE_VERTICES;
    }
    for (u32 i = 0; i < count; ++i)
    {
        const u32 r = dmemOffset + 8 * i;
        out[i].x = F5_S16(r + 0);
        out[i].y = F5_S16(r + 2);
        out[i].z = F5_S16(r + 4);
        out[i].flag = F5_Half(r + 6);
    }
    return count;
}

void F5_AddPositionOffsets(SWVertex *v, u32 count)
{
    const u16 x0 = F5_Half(0x128), y0 = F5_Half(0x12A), z0 = F5_Half(0x12C);
    for (u32 i = 0; i < count; ++i)
    {
        // The sum is formed from unsigned halves and cut back to 16 bits, so 32767 + 1 becomes
        // -32768 as in 16-bit hardware arithmetic.
        v[i].x = static_cast<s16>(static_cast<u16>(v[i].x) + x0);
        v[i].y = static_cast<s16>(static_cast<u16>(v[i].y) + y0);
        v[i].z = static_cast<s16>(static_cast<u16>(v[i].z) + z0);
    }
}

void F5INDI_Dispatch(u32 w0, u32 w1)
{
    // Handlers can dispatch again from inside a dispatched command; the command that would be the
    // fifth level deep is dropped, which bounds the recursion.
    if (g_dispatchDepth >= kMaxDispatchDepth)
    {
        return;
    }
    ++g_dispatchDepth;
    GBI.cmd[w0 >> 24](w0, w1);
    --g_dispatchDepth;
}

namespace
{

// After a call or branch: the header of the block just entered names its successor.
void updateF5DL()
{
    // The link table is used for levels 0 to 9, so a deeper level gets no successor.
    if (RSP.PCi < 10)
    {
        RSP.F5DL[RSP.PCi] = guest::rdramWord(RSP.PC[RSP.PCi]) & 0x00FFFFFF;
    }
}

} // namespace

void F5INDI_RunSubDL()
{
    const u32 address = F5_Word(0x58C) & 0x00FFFFFF;
    // A sub-list never starts another one, and a level must be left for it in the link table.
    if (address == 0 || g_inSubList || RSP.PCi + 1 >= 10)
    {
        return;
    }
    g_inSubList = true;
    const u32 level = RSP.PCi + 1;
    RSP.PCi = level;
    // Execution starts after the 8-byte header, whose first word is kept below as the link to the
    // next block.
    RSP.PC[level] = address + 8;
    RSP.F5DL[level] = guest::rdramWord(address) & 0x00FFFFFF;
    // The loop also stops when the RSP halts, when a command returns below the sub-list's own
    // level, or when the task's work budget is spent, so a list without an end marker still
    // terminates.
    for (u32 n = 0; n < kMaxSubListCommands && !RSP.halt && RSP.PCi >= level && RSP.PCi < 18 &&
                    guest::spendTaskWork();
         ++n)
    {
        // The position is read anew each time because commands may call, jump or step past
        // parameter words.
        const u32 pc = RSP.PC[RSP.PCi];
        if (!guest::rdramFits(pc, 8))
        {
            break;
        }
        RSP.w0 = guest::rdramWord(pc);
        RSP.w1 = guest::rdramWord(pc + 4);
        RSP.cmd = RSP.w0 >> 24;
        // This exact end marker stops the loop before dispatch, so the end-of-list handler does
        // not run for it.
        if (RSP.w0 == 0xB8000000u && RSP.w1 == 0xFFFFFFFFu)
        {
            break;
        }
        RSP.nextCmd = guest::rdramFits(pc + 8, 4) ? guest::rdramWord(pc + 8) >> 24 : 0;
        F5INDI_Dispatch(RSP.w0, RSP.w1);
        if (RSP.PCi >= 18)
        {
            break;
        }
        RSP.PC[RSP.PCi] += 8;
        // A following 0xBD ends the sub-list after the current command, whose two words are left
        // in DMEM at 0xE58.
        if (RSP.nextCmd == 0xBD)
        {
            F5_SetWord(0xE58, RSP.w0);
            F5_SetWord(0xE5C, RSP.w1);
            break;
        }
    }
    // Clearing the address makes the list run once; the next run needs a new address in DMEM.
    F5_SetWord(0x58C, 0);
    RSP.PCi = RSP.PCi > 0 && RSP.PCi < 18 ? RSP.PCi - 1 : 0;
    g_inSubList = false;
}

void F5INDI_SetDListAddr(u32 w0, u32 w1)
{
    // Sets up the stream that copySegmented reads: 0xFD4 is the read position past the header,
    // 0xFD8 the next block and 0xFDC the bytes left, at most 511.
    F5_SetWord(0xFD4, w1 + 8);
    F5_SetWord(0xFD8, guest::rdramWord(w1 & 0x00FFFFFF));
    F5_SetWord(0xFDC, w0 & 0x1FF);
}

void F5INDI_DList(u32, u32 w1)
{
    gSPDisplayList(w1);
    // Must follow the call, since it reads the header at the level and position that the call has
    // just set.
    updateF5DL();
}

void F5INDI_BranchDList(u32, u32 w1)
{
    gSPBranchList(w1);
    updateF5DL();
}

void F5INDI_JumpDL(u32, u32)
{
    if (RSP.PCi >= 10)
    {
        return;
    }
    // The position moves first because the new successor is read from the header it now points to.
    // The usual step of 8 after a command then skips that header.
    RSP.PC[RSP.PCi] = RSP.F5DL[RSP.PCi];
    RSP.F5DL[RSP.PCi] = guest::rdramWord(RSP.PC[RSP.PCi]) & 0x00FFFFFF;
}

void F5INDI_EndDisplayList(u32, u32)
{
    gSPEndDisplayList();
}

void F5INDI_ClearGeometryMode(u32, u32 w1)
{
    // The command carries the bits to keep.
    gSPClearGeometryMode(~w1);
}

void F5INDI_SetOtherMode(u32 w0, u32 w1)
{
    // The signed shift makes a run of n + 1 ones from the top and the second shift moves it into
    // place: n = 1 with a shift of 10 gives 0xC0000000 >> 10 = 0x00300000.
    const u32 mask =
        static_cast<u32>(static_cast<s32>(0x80000000u) >> (w0 & 0x1F)) >> ((w0 >> 8) & 0x1F);
    switch ((w0 >> 16) & 7)
    {
        case 0:
            // w1 is not masked, so it must already lie within the field or it sets bits outside
            // it.
            gDP.otherMode.h = (gDP.otherMode.h & ~mask) | w1;
            if ((mask & 0x00300000) != 0)
            {
                gDP.changed |= DPCHG_CYCLE_TYPE;
            }
            break;
        case 4:
            gDP.otherMode.l = (gDP.otherMode.l & ~mask) | w1;
            if ((mask & 0x00000003) != 0)
            {
                gDP.changed |= DPCHG_ALPHA_COMPARE;
            }
            if ((mask & 0xFFFFFFF8) != 0)
            {
                gDP.changed |= DPCHG_RENDER_MODE;
            }
            break;
        default:
            break;
    }
}

void F5INDI_SetOtherMode_Conditional(u32 w0, u32 w1)
{
    // The command applies when its bit 23 equals the whole DMEM word 0x11C, so a word other than 0
    // or 1 blocks both forms.
    if (((w0 >> 23) & 1) != F5_Word(0x11C))
    {
        return;
    }
    F5INDI_SetOtherMode(w0, w1);
}

void F5INDI_Texture(u32 w0, u32 w1)
{
    F3D_Texture(w0, w1);
    F5_SetWord(0x148, w0);
    // Bit 1 of the command is also the texture-enable bit of the geometry mode; the other mode
    // bits are kept.
    gSP.geometryMode = (gSP.geometryMode & ~2u) | (w0 & 2u);
}

void F5INDI_MoveWord(u32 w0, u32 w1)
{
    const u32 offset = w0 & 0xFFF;
    // The write happens for every offset, since values without a case below, such as the position
    // offsets at 0x128, are read straight from DMEM later.
    F5_SetWord(offset, w1);
    switch (offset)
    {
        case 0x004:
        case 0x00C:
        case 0x014:
        case 0x01C:
            gSPClipRatio(w1);
            break;
        case 0x14C:
            gSPPerspNormalize(static_cast<u16>(w1 & 0xFFFF));
            break;
        case 0x160:
            // Signed 16.16 fixed point: 0x00018000 becomes 1.5.
            gSP.fog.multiplierf = static_cast<f32>(static_cast<s32>(w1)) / 65536.0f;
            gSP.changed |= CHANGED_FOGPOSITION;
            break;
        case 0x164:
            gSP.fog.offsetf = static_cast<f32>(static_cast<s32>(w1)) / 65536.0f;
            gSP.changed |= CHANGED_FOGPOSITION;
            break;
        default:
            break;
    }
}

void F5INDI_Texrect(u32 w0, u32 w1)
{
    // State set by the pending sub-list has to be in place before the rectangle is drawn.
    F5INDI_RunSubDL();
    RDP_TexRect(w0, w1);
}

void F5Indi_Naboo_Init()
{
    std::srand(F5INDI_Now());
    gSPSetupFunctions();
    G_MTX_STACKSIZE = 10;
    G_MTX_MODELVIEW = 0;
    G_MTX_PROJECTION = 1;
    G_MTX_MUL = 0;
    G_MTX_LOAD = 2;
    G_MTX_NOPUSH = 0;
    G_MTX_PUSH = 4;
    G_CULL_FRONT = 0x1000;
    G_CULL_BACK = 0x2000;
    G_CULL_BOTH = 0x3000;
    G_CLIPPING = 0;
    G_MV_VIEWPORT = 0x80;
    G_SHADING_SMOOTH = 4;
    G_TEXTURE_ENABLE = 2;
    // Matches the limit of 10 levels that the link-table checks use.
    GBI.PCStackSize = 10;
    static const GBICommand rows[] = {
        {&G_SPNOOP, 0x00, F3D_SPNoOp},
        {&G_MOVEMEM, 0x01, F5INDI_MoveMem},
        {&G_F5_SETDLISTADDR, 0x02, F5INDI_SetDListAddr},
        {&G_RESERVED1, 0x05, F5INDI_GeometryGen},
        {&G_DL, 0x06, F5INDI_DList},
        {&G_RESERVED2, 0x07, F5INDI_BranchDList},
        {&G_TRI2, 0xB4, F5INDI_Tri},
        {&G_F5_JUMPDL, 0xB5, F5INDI_JumpDL},
        {&G_CLEARGEOMETRYMODE, 0xB6, F5INDI_ClearGeometryMode},
        {&G_SETGEOMETRYMODE, 0xB7, F3D_SetGeometryMode},
        {&G_ENDDL, 0xB8, F5INDI_EndDisplayList},
        {&G_SETOTHERMODE_L, 0xB9, F5INDI_SetOtherMode_Conditional},
        {&G_SETOTHERMODE_H, 0xBA, F5INDI_SetOtherMode},
        {&G_TEXTURE, 0xBB, F5INDI_Texture},
        {&G_MOVEWORD, 0xBC, F5INDI_MoveWord},
        {&G_F5_TEXTUREDPOLYGONS, 0xBE, F5NABOO_TexturedPolygons},
        {&G_TRI1, 0xBF, F5INDI_Tri},
        {&G_F5_TEXRECT, 0xE4, F5INDI_Texrect},
    };
    GBI_Install(rows);
}
