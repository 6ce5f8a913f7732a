// The RDP command-list interpreter and the RDP command handlers of the display-list table.
#include "RDP.h"

#include <cstring>

#include "Config.h"
#include "DisplayWindow.h"
#include "GBI.h"
#include "GuestMemory.h"
#include "N64Regs.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

// Decodes RDP commands and passes their fields to the gDP functions. Display lists reach the
// handlers through GBI.cmd, which RDP_Init() fills; RDP_Half_1() gathers a triangle command
// embedded in a display list; RDP_ProcessRDPList() copies a raw list into a ring buffer and runs
// it through LLEcmd. The last two share RDP.cmd_data and its indices, cmd_cur for the next command
// and cmd_ptr for the end of the words. A handler receives the first two words, and longer
// commands find the rest in RDP.
RDPInfo RDP;

// The words of the last LoadBlock, kept for RDP_RepeatLastLoadBlock().
static u32 lbw0, lbw1;

void RDP_Unknown(u32, u32) {}

void RDP_NoOp(u32, u32) {}

void RDP_SetCImg(u32 w0, u32 w1)
{
    // The width is stored less one. 0xFF10013F gives format 0, size 2 and width 0x13F + 1 = 320.
    gDPSetColorImage((w0 >> 21) & 0x7, (w0 >> 19) & 0x3, (w0 & 0xFFF) + 1, w1);
}

void RDP_SetZImg(u32, u32 w1)
{
    gDPSetDepthImage(w1);
}

void RDP_SetTImg(u32 w0, u32 w1)
{
    gDPSetTextureImage((w0 >> 21) & 0x7, (w0 >> 19) & 0x3, (w0 & 0xFFF) + 1, w1);
}

void RDP_SetCombine(u32 w0, u32 w1)
{
    gDPSetCombine(w0 & 0xFFFFFF, w1);
}

void RDP_SetEnvColor(u32, u32 w1)
{
    gDPSetEnvColor(w1 >> 24, (w1 >> 16) & 0xFF, (w1 >> 8) & 0xFF, w1 & 0xFF);
}

void RDP_SetPrimColor(u32 w0, u32 w1)
{
    gDPSetPrimColor((w0 >> 8) & 0x1F, w0 & 0xFF, w1 >> 24, (w1 >> 16) & 0xFF, (w1 >> 8) & 0xFF,
                    w1 & 0xFF);
}

void RDP_SetBlendColor(u32, u32 w1)
{
    gDPSetBlendColor(w1 >> 24, (w1 >> 16) & 0xFF, (w1 >> 8) & 0xFF, w1 & 0xFF);
}

void RDP_SetFogColor(u32, u32 w1)
{
    gDPSetFogColor(w1 >> 24, (w1 >> 16) & 0xFF, (w1 >> 8) & 0xFF, w1 & 0xFF);
}

void RDP_SetFillColor(u32, u32 w1)
{
    gDPSetFillColor(w1);
}

void RDP_FillRect(u32 w0, u32 w1)
{
    // In one and two cycles an RDP list's rectangle covers the pixels whose upper-left corner lies
    // within its quarter-pixel edges, as the edge walk takes them: a rectangle thinner than a pixel
    // reaches a line only where it covers the line's first quarter. Fill and copy mode take every
    // line and column a quarter reaches (the whole pixels below).
    if (RSP.LLE && gDP.otherMode.cycleType < G_CYC_COPY)
    {
        // Rounds quarter pixels up to a whole pixel: 0 gives 0, 1 to 4 give 1, 5 gives 2. A
        // rectangle from quarter 1 to quarter 3 becomes 1 to 1 and covers nothing.
        const auto corner = [](u32 quarters) { return ((quarters & 0xFFF) + 3) >> 2; };
        const u32 x0 = corner(w1 >> 12), y0 = corner(w1), x1 = corner(w0 >> 12), y1 = corner(w0);
        if (x1 > x0 && y1 > y0)
        {
            gDPFillRectangle(x0, y0, x1, y1);
        }
        return;
    }
    // The edges are 12-bit values with two fraction bits; shifting by two more drops the fraction,
    // so 0x4FC (1276 quarters) becomes 319.
    const u32 ulx = (w1 >> 14) & 0x3FF;
    const u32 uly = (w1 >> 2) & 0x3FF;
    const u32 lrx = (w0 >> 14) & 0x3FF;
    const u32 lry = (w0 >> 2) & 0x3FF;
    // Only reversed edges are dropped. Equal ones go on, since the right and lower edges here name
    // the last pixel reached.
    if (lrx < ulx || lry < uly)
    {
        return;
    }
    gDPFillRectangle(ulx, uly, lrx, lry);
}

void RDP_SetTile(u32 w0, u32 w1)
{
    // Line length and TMEM address count 64-bit words. In w1 the T fields lie above the S fields,
    // and each pair is passed T first: clamp and mirror, then mask, then shift.
    gDPSetTile((w0 >> 21) & 0x7, (w0 >> 19) & 0x3, (w0 >> 9) & 0x1FF, w0 & 0x1FF, (w1 >> 24) & 0x7,
               (w1 >> 20) & 0xF, (w1 >> 18) & 0x3, (w1 >> 8) & 0x3, (w1 >> 14) & 0xF,
               (w1 >> 4) & 0xF, (w1 >> 10) & 0xF, w1 & 0xF);
}

void RDP_LoadTile(u32 w0, u32 w1)
{
    gDPLoadTile((w1 >> 24) & 0x7, (w0 >> 12) & 0xFFF, w0 & 0xFFF, (w1 >> 12) & 0xFFF, w1 & 0xFFF);
}

void RDP_LoadBlock(u32 w0, u32 w1)
{
    lbw0 = w0;
    lbw1 = w1;
    gDPLoadBlock((w1 >> 24) & 0x7, (w0 >> 12) & 0xFFF, w0 & 0xFFF, (w1 >> 12) & 0xFFF, w1 & 0xFFF);
}

// Only the command's words are kept, so the repeat uses the gDP state of the moment, not that of
// the first load.
void RDP_RepeatLastLoadBlock()
{
    RDP_LoadBlock(lbw0, lbw1);
}

void RDP_SetTileSize(u32 w0, u32 w1)
{
    gDPSetTileSize((w1 >> 24) & 0x7, (w0 >> 12) & 0xFFF, w0 & 0xFFF, (w1 >> 12) & 0xFFF,
                   w1 & 0xFFF);
}

void RDP_LoadTLUT(u32 w0, u32 w1)
{
    gDPLoadTLUT((w1 >> 24) & 0x7, (w0 >> 12) & 0xFFF, w0 & 0xFFF, (w1 >> 12) & 0xFFF, w1 & 0xFFF);
}

void RDP_SetOtherMode(u32 w0, u32 w1)
{
    gDPSetOtherMode(w0 & 0xFFFFFF, w1);
}

void RDP_SetPrimDepth(u32, u32 w1)
{
    gDPSetPrimDepth(static_cast<u16>(w1 >> 16), static_cast<u16>(w1 & 0xFFFF));
}

void RDP_SetScissor(u32 w0, u32 w1)
{
    gDPSetScissor((w1 >> 24) & 0x3, static_cast<s16>((w0 >> 12) & 0xFFF),
                  static_cast<s16>(w0 & 0xFFF), static_cast<s16>((w1 >> 12) & 0xFFF),
                  static_cast<s16>(w1 & 0xFFF));
}

void RDP_SetConvert(u32 w0, u32 w1)
{
    // The third coefficient straddles the words: its upper 4 bits end w0 and its lower 5 begin w1.
    // With 10 and 22 there it is 10 * 32 + 22 = 342.
    gDPSetConvert((w0 >> 13) & 0x1FF, (w0 >> 4) & 0x1FF, ((w0 << 5) & 0x1E0) | (w1 >> 27),
                  (w1 >> 18) & 0x1FF, (w1 >> 9) & 0x1FF, w1 & 0x1FF);
}

void RDP_SetKeyR(u32, u32 w1)
{
    gDPSetKeyR((w1 >> 8) & 0xFF, w1 & 0xFF, (w1 >> 16) & 0xFFF);
}

void RDP_SetKeyGB(u32 w0, u32 w1)
{
    gDPSetKeyGB(w1 >> 24, (w1 >> 16) & 0xFF, (w0 >> 12) & 0xFFF, (w1 >> 8) & 0xFF, w1 & 0xFF,
                w0 & 0xFFF);
}

void RDP_FullSync(u32, u32)
{
    gDPFullSync();
}

// The load, pipe and tile syncs need no work, as the handlers are called one after another in list
// order.
static void RDP_LoadSync(u32, u32) {}

static void RDP_PipeSync(u32, u32) {}

static void RDP_TileSync(u32, u32) {}

// For the triangle handlers w0 and w1 are only the head of the command; its edge, shade, texture
// and depth words follow in RDP.cmd_data from cmd_cur on.
static void RDP_TriFill(u32 w0, u32 w1)
{
    gDPTriFill(w0, w1);
}
static void RDP_TriFillZ(u32 w0, u32 w1)
{
    gDPTriFillZ(w0, w1);
}
static void RDP_TriTxtr(u32 w0, u32 w1)
{
    gDPTriTxtr(w0, w1);
}
static void RDP_TriTxtrZ(u32 w0, u32 w1)
{
    gDPTriTxtrZ(w0, w1);
}
static void RDP_TriShade(u32 w0, u32 w1)
{
    gDPTriShade(w0, w1);
}
static void RDP_TriShadeZ(u32 w0, u32 w1)
{
    gDPTriShadeZ(w0, w1);
}
static void RDP_TriShadeTxtr(u32 w0, u32 w1)
{
    gDPTriShadeTxtr(w0, w1);
}
static void RDP_TriShadeTxtrZ(u32 w0, u32 w1)
{
    gDPTriShadeTxtrZ(w0, w1);
}

namespace
{

// The two words of the display-list command at an address, zero outside RDRAM.
void commandAt(u32 address, u32 &w0, u32 &w1)
{
    if (guest::rdramFits(address, 8))
    {
        w0 = guest::rdramWord(address);
        w1 = guest::rdramWord(address + 4);
    }
    else
    {
        w0 = w1 = 0;
    }
}

// A texture rectangle needs four words, but a display list gives the handler two. The start
// coordinates (w2) and steps (w3) come from RDP in a raw list, otherwise from what follows in the
// display list, and pc has to move past that or it would be run as commands.
void texRect(u32 w0, u32 w1, bool flip)
{
    u32 w2, w3;
    if (RSP.LLE)
    {
        w2 = RDP.w2;
        w3 = RDP.w3;
    }
    else
    {
        u32 &pc = RSP.PC[RSP.PCi];
        u32 n0, n1, a0, a1;
        commandAt(pc, n0, n1);
        commandAt(pc + 8, a0, a1);
        const u32 nextByte = n0 >> 24;
        const u32 afterByte = a0 >> 24;
        if (nextByte == G_RDPHALF_1 && afterByte == G_RDPHALF_2)
        {
            // Two half commands carry one word each in their second word, 16 bytes together.
            w2 = n1;
            w3 = a1;
            pc += 16;
        }
        else if (nextByte == 0xF1 || nextByte == 0xB3)
        {
            // A lone half command brings only the steps, so S and T start at 0.
            w2 = 0;
            w3 = n1;
            pc += 8;
        }
        else
        {
            // No half command follows, so the words are plain data: the next 8 bytes, or for the
            // two microcodes below the 8 after those.
            pc += 8;
            if ((config.generalEmulation.hacks & HACK_WINBACK) != 0)
            {
                return;
            }
            const u32 type = GBI.getMicrocodeType();
            if (type == F5Rogue || type == F5Indi_Naboo)
            {
                w2 = a0;
                w3 = a1;
            }
            else
            {
                w2 = n0;
                w3 = n1;
            }
        }
    }

    RDP.w0 = w0;
    RDP.w1 = w1;
    const u32 lrx = (w0 >> 12) & 0xFFF;
    const u32 lry = w0 & 0xFFF;
    const u32 ulx = (w1 >> 12) & 0xFFF;
    const u32 uly = w1 & 0xFFF;
    // Tested only after pc has moved, so a dropped rectangle still leaves the display list at its
    // next command.
    if (lrx < ulx || lry < uly)
    {
        return;
    }
    // The steps are signed with 10 fraction bits: 0x0400 is 1.0 and 0xFC00 is -1.0.
    const f32 dsdx = static_cast<f32>(static_cast<s16>(w3 >> 16)) / 1024.0f;
    const f32 dtdy = static_cast<f32>(static_cast<s16>(w3 & 0xFFFF)) / 1024.0f;
    const s16 s = static_cast<s16>(w2 >> 16);
    const s16 t = static_cast<s16>(w2 & 0xFFFF);
    const u32 tile = (w1 >> 24) & 0x7;
    // Copy mode works on whole pixels, so the quarters are cut off: an edge of 42 becomes 10 here
    // and 10.5 in the other modes.
    if (gDP.otherMode.cycleType == G_CYC_COPY)
    {
        gDPTextureRectangle(static_cast<f32>(ulx >> 2), static_cast<f32>(uly >> 2),
                            static_cast<f32>(lrx >> 2), static_cast<f32>(lry >> 2), tile, s, t,
                            dsdx, dtdy, flip);
    }
    else
    {
        gDPTextureRectangle(ulx * 0.25f, uly * 0.25f, lrx * 0.25f, lry * 0.25f, tile, s, t, dsdx,
                            dtdy, flip);
    }
}

} // namespace

void RDP_TexRect(u32 w0, u32 w1)
{
    texRect(w0, w1, false);
}

void RDP_TexRectFlip(u32 w0, u32 w1)
{
    texRect(w0, w1, true);
}

// Command lengths in bytes, indexed by the low six bits of the command byte. A triangle takes 32,
// plus 64 for shade, 64 for texture and 16 for depth, so 0xCF takes 176.
static const u32 CmdLength[64] = {
    8,  8,  8,  8,   8,  8,   8,   8,   // 0xC0-0xC7
    32, 48, 96, 112, 96, 112, 160, 176, // 0xC8-0xCF
    8,  8,  8,  8,   8,  8,   8,   8,   // 0xD0-0xD7
    8,  8,  8,  8,   8,  8,   8,   8,   // 0xD8-0xDF
    8,  8,  8,  8,   16, 16,  8,   8,   // 0xE0-0xE7
    8,  8,  8,  8,   8,  8,   8,   8,   // 0xE8-0xEF
    8,  8,  8,  8,   8,  8,   8,   8,   // 0xF0-0xF7
    8,  8,  8,  8,   8,  8,   8,   8,   // 0xF8-0xFF
};

// Indexed like CmdLength, and the two must agree: the length decides where the next command
// starts.
static GBIFunc LLEcmd[64] = {
    RDP_NoOp,          RDP_Unknown,      RDP_Unknown,       RDP_Unknown,      RDP_Unknown,
    RDP_Unknown,       RDP_Unknown,      RDP_Unknown,       RDP_TriFill,      RDP_TriFillZ,
    RDP_TriTxtr,       RDP_TriTxtrZ,     RDP_TriShade,      RDP_TriShadeZ,    RDP_TriShadeTxtr,
    RDP_TriShadeTxtrZ, RDP_Unknown,      RDP_Unknown,       RDP_Unknown,      RDP_Unknown,
    RDP_Unknown,       RDP_Unknown,      RDP_Unknown,       RDP_Unknown,      RDP_Unknown,
    RDP_Unknown,       RDP_Unknown,      RDP_Unknown,       RDP_Unknown,      RDP_Unknown,
    RDP_Unknown,       RDP_Unknown,      RDP_Unknown,       RDP_Unknown,      RDP_Unknown,
    RDP_Unknown,       RDP_TexRect,      RDP_TexRectFlip,   RDP_LoadSync,     RDP_PipeSync,
    RDP_TileSync,      RDP_FullSync,     RDP_SetKeyGB,      RDP_SetKeyR,      RDP_SetConvert,
    RDP_SetScissor,    RDP_SetPrimDepth, RDP_SetOtherMode,  RDP_LoadTLUT,     RDP_Unknown,
    RDP_SetTileSize,   RDP_LoadBlock,    RDP_LoadTile,      RDP_SetTile,      RDP_FillRect,
    RDP_SetFillColor,  RDP_SetFogColor,  RDP_SetBlendColor, RDP_SetPrimColor, RDP_SetEnvColor,
    RDP_SetCombine,    RDP_SetTImg,      RDP_SetZImg,       RDP_SetCImg};

void RDP_Init()
{
    GBI.cmd[0] = RDP_NoOp;
    GBI.cmd[0xC0] = RDP_NoOp;
    // Triangle codes do nothing when met directly in a display list; there they arrive word by
    // word through RDP_Half_1().
    for (u32 i = 0xC8; i <= 0xCF; ++i)
    {
        GBI.cmd[i] = RDP_Unknown;
    }
    for (u32 i = 0xE4; i <= 0xFF; ++i)
    {
        GBI.cmd[i] = LLEcmd[i - 0xC0];
    }
    GBI.cmd[0xF1] = RDP_Unknown;
    RDP.w0 = RDP.w1 = RDP.w2 = RDP.w3 = 0;
    RDP.cmd_ptr = RDP.cmd_cur = 0;
}

// _c is the first word of a triangle command. The others are the second words of the display-list
// commands that follow, up to and including the one with code 0xB3; each is consumed by moving the
// list's PC.
void RDP_Half_1(u32 _c)
{
    const u32 cmd = _c >> 24;
    if (cmd < 0xC8 || cmd > 0xCF)
    {
        return;
    }
    // The longest RDP command is 176 bytes: 44 words, one of them the first word here.
    const u32 maxWords = 44;
    RDP.cmd_cur = 0;
    RDP.cmd_ptr = 0;
    RDP.cmd_data[RDP.cmd_ptr++] = _c;
    bool complete = false;
    while (RDP.cmd_ptr < maxWords)
    {
        RSP_CheckDLCounter();
        // Checked for each fetch, because a broken list can leave RDRAM before any 0xB3 arrives;
        // the words gathered so far are then discarded.
        if (RSP.PCi >= 18 || !guest::rdramFits(RSP.PC[RSP.PCi], 8))
        {
            break;
        }
        const u32 pc = RSP.PC[RSP.PCi];
        const u32 w0 = guest::rdramWord(pc);
        const u32 w1 = guest::rdramWord(pc + 4);
        RSP.PC[RSP.PCi] = pc + 8;
        RSP.cmd = w0 >> 24;
        RDP.cmd_data[RDP.cmd_ptr++] = w1;
        if (RSP.cmd == 0xB3)
        {
            complete = true;
            break;
        }
    }
    if (!complete)
    {
        RDP.cmd_ptr = RDP.cmd_cur = 0;
        return;
    }
    RSP.cmd = (RDP.cmd_data[RDP.cmd_cur] >> 24) & 0x3F;
    RDP.w0 = RDP.cmd_data[0];
    RDP.w1 = RDP.cmd_data[1];
    RDP.w2 = RDP.cmd_data[2];
    RDP.w3 = RDP.cmd_data[3];
    LLEcmd[RSP.cmd](RDP.cmd_data[0], RDP.cmd_data[1]);
    // The display list goes on with the RSP's own drawing: the triangle is drawn now.
    LLETriangle::get()->drawPending();
    RDP.cmd_ptr = RDP.cmd_cur = 0;
}

// Runs the complete commands in the ring buffer; a command still waiting for words stays.
static void RDP_RunBufferedCommands()
{
    // Equal indices mean an empty buffer. Going back to 0 lets the next command start at the
    // front, so fewer of them wrap.
    if (RDP.cmd_ptr == RDP.cmd_cur)
    {
        RDP.cmd_ptr = RDP.cmd_cur = 0;
        return;
    }
    for (u32 steps = 0; steps < MAXCMD; ++steps)
    {
        const u32 cmd = (RDP.cmd_data[RDP.cmd_cur] >> 24) & 0x3F;
        const u32 cmdLength = CmdLength[cmd];
        // The mask gives the words waiting even after a wrap, provided MAXCMD is a power of two.
        // With cmd_cur at MAXCMD - 5 and cmd_ptr at 3, 8 words or 32 bytes wait: enough for
        // command 0xC8, not for 0xC9.
        if ((((RDP.cmd_ptr - RDP.cmd_cur) & (MAXCMD - 1)) * 4) < cmdLength)
        {
            break;
        }
        // A command that wraps has its tail copied behind the ring's end so that handlers can read
        // it in one run. If 44 words start at MAXCMD - 4, 160 bytes are copied; cmd_data needs
        // room past MAXCMD for this.
        if (RDP.cmd_cur + cmdLength / 4 > MAXCMD)
        {
            std::memcpy(RDP.cmd_data + MAXCMD, RDP.cmd_data,
                        cmdLength - (MAXCMD - RDP.cmd_cur) * 4);
        }
        RDP.w0 = RDP.cmd_data[RDP.cmd_cur + 0];
        RDP.w1 = RDP.cmd_data[RDP.cmd_cur + 1];
        RDP.w2 = RDP.cmd_data[RDP.cmd_cur + 2];
        RDP.w3 = RDP.cmd_data[RDP.cmd_cur + 3];
        RSP.cmd = cmd;
        // Told of the coming command before it runs, while the state that pending triangles were
        // issued under still stands.
        LLETriangle::get()->flush(cmd);
        LLEcmd[cmd](RDP.w0, RDP.w1);
        RDP.cmd_cur = (RDP.cmd_cur + cmdLength / 4) & (MAXCMD - 1);
        if (RDP.cmd_cur == RDP.cmd_ptr)
        {
            RDP.cmd_ptr = RDP.cmd_cur = 0;
            break;
        }
    }
}

// The list from DPC_CURRENT to DPC_END, run to its end in pieces the ring buffer can take beside
// a command still waiting for its words, its triangles drawn by the end. DPC_CURRENT ends at
// DPC_END; the machine keeps the other registers.
void RDP_ProcessRDPList()
{
    if (DisplayWindow::get().isResizeWindow())
    {
        *REG.DPC_CURRENT = *REG.DPC_END;
        // The list is skipped during a resize, but the full sync still runs so that a game waiting
        // for the RDP can go on.
        gDPFullSync();
        return;
    }

    const u32 dpcEnd = *REG.DPC_END;
    const u32 dpcCurrent = *REG.DPC_CURRENT;
    if (dpcEnd <= dpcCurrent)
    {
        return;
    }

    // Selects the raw-list paths in RDP_FillRect() and texRect(), and stays set on return.
    RSP.LLE = true;
    const bool xbus = (*REG.DPC_STATUS & 0x1) != 0;
    // RDRAMSize acts as an address mask, which needs a value one below a power of two: 0x7FFFFF
    // gives the word mask 0x1FFFFF.
    const u32 rdramWordMask = RDRAMSize >> 2;
    u32 srcIdx = dpcCurrent >> 2;
    u32 left = (dpcEnd - dpcCurrent) >> 2;
    // Each piece leaves at most one incomplete command (under 64 words) behind, so it takes
    // nearly the whole buffer: a list of the longest length takes a few pieces.
    for (u32 pieces = 0; left > 0 && pieces < 64; ++pieces)
    {
        // One slot stays free, because a completely full ring would have equal indices and look
        // empty.
        const u32 room = MAXCMD - 1 - ((RDP.cmd_ptr - RDP.cmd_cur) & (MAXCMD - 1));
        const u32 words = left < room ? left : room;
        for (u32 i = 0; i < words; ++i, ++srcIdx)
        {
            // With bit 0 of DPC_STATUS set the list lies in DMEM and wraps at its 1024 words;
            // otherwise it is read from RDRAM.
            RDP.cmd_data[RDP.cmd_ptr] = xbus ? guest::dmemWord((srcIdx & 0x3FF) << 2)
                                             : guest::rdramWords()[srcIdx & rdramWordMask];
            RDP.cmd_ptr = (RDP.cmd_ptr + 1) & (MAXCMD - 1);
        }
        left -= words;
        RDP_RunBufferedCommands();
    }
    // The RDP has drawn the list's triangles by the time the list ends: a list that ends with
    // triangles (no sync or other command after them) has them in the picture the VI shows next.
    LLETriangle::get()->drawPending();

    gDP.changed &= ~DPCHG_CPU_FB;
    gDP.changed |= DPCHG_DLIST_PROCESSED;
    *REG.DPC_CURRENT = dpcEnd;
}

// Copies bytes out of memory that holds each 32-bit word reversed: the XOR with 3 reads offsets 0,
// 1, 2, 3 from 3, 2, 1, 0. destMask has to be one below a power of two for the target to wrap
// properly.
void UnswapCopyWrap(const u8 *src, u32 srcIdx, u8 *dest, u32 destIdx, u32 destMask, u32 numBytes)
{
    // Sources in RDRAM wrap with the installed size.
    const u32 srcMask = src == RDRAM ? RDRAMSize : 0xFFFFFFFFu;
    for (u32 k = 0; k < numBytes; ++k)
    {
        dest[(destIdx + k) & destMask] = src[((srcIdx + k) ^ 3) & srcMask];
    }
}

// Swaps the two 32-bit words of each 64-bit word in place, so two of them holding a, b, c, d
// become b, a, d, c. Indices count 32-bit words and wrap with srcMask.
void DWordInterleaveWrap(u32 *src, u32 srcIdx, u32 srcMask, u32 numQWords)
{
    for (u32 i = 0; i < numQWords; ++i)
    {
        const u32 a = srcIdx & srcMask;
        const u32 b = (srcIdx + 1) & srcMask;
        const u32 tmp = src[a];
        src[a] = src[b];
        src[b] = tmp;
        srcIdx += 2;
    }
}
