// The display-list interpreter: reads the task header, installs the microcode's decoder and walks
// the display list command by command.
#include "RSP.h"

#include <cstring>

#include "3DMath.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FBInfo.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "N64Regs.h"
#include "PluginAPI.h"
#include "TextureFilterHandler.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"

RSPInfo RSP;

namespace
{
const u32 kSpStatusYielded = 0x100;
const u32 kSpStatusTaskDone = 0x200;
const u32 kSpStatusSig4 = 0x800;
} // namespace
// Two 16-bit halves, 0xFFFC each by default. RSP_Init sets it again at each start, so a value
// chosen for one game does not stay for the next.
u32 DepthClearColor = 0xFFFCFFFC;

// Bits 24 to 27 choose one of 16 segment bases and the low bits are the offset. RDRAMSize is used
// as a mask (0x7FFFFF by default), so the sum wraps within RDRAM. With segment[6] = 0x200000,
// address 0x06001000 gives 0x201000.
u32 RSP_SegmentToPhysical(u32 segaddr)
{
    return (gSP.segment[(segaddr >> 24) & 0x0F] + (segaddr & RDRAMSize)) & RDRAMSize;
}

void RSP_CheckDLCounter()
{
    if (RSP.count != -1)
    {
        --RSP.count;
        if (RSP.count == 0)
        {
            if (RSP.PCi > 0)
            {
                --RSP.PCi;
            }
            RSP.count = -1;
        }
    }
}

namespace
{

// The top byte of the word at an RDRAM address, read only when the word lies inside RDRAM.
u32 commandByteAt(u32 address)
{
    return guest::rdramFits(address, 4) ? guest::rdramWord(address) >> 24 : 0;
}

// A count of -1 means no limit. Otherwise it falls by one after each command, and at 0 the walk
// returns to the calling list, if there is one. As this runs after the handler, a count set by a
// handler also counts that handler's own command.
void countStep()
{
    if (RSP.count != -1)
    {
        --RSP.count;
        if (RSP.count == 0)
        {
            RSP.count = -1;
            if (RSP.PCi > 0)
            {
                --RSP.PCi;
            }
        }
    }
}

// Walks the list at the current stack level until a handler sets halt, the level or address leaves
// its range, or the step bound is reached. The bound ends a list that branches back to itself for
// ever.
void standardLoop()
{
    for (u32 steps = 0; !RSP.halt && steps < guest::kMaxTaskCommands; ++steps)
    {
        // PC has 18 entries, so the level must be checked before it is used as an index.
        if (RSP.PCi >= 18)
        {
            break;
        }
        const u32 pc = RSP.PC[RSP.PCi];
        if (!guest::rdramFits(pc, 8))
        {
            break;
        }
        RSP.w0 = guest::rdramWord(pc);
        RSP.w1 = guest::rdramWord(pc + 4);
        RSP.cmd = RSP.w0 >> 24;
        // Advanced before the handler runs: a handler that calls another list leaves the return
        // address behind in this entry, and one that branches can simply overwrite it.
        RSP.PC[RSP.PCi] = pc + 8;
        // With a count of 1 this is the last command of the level and countStep will pop it, so
        // the command that follows is the caller's and not the one at pc + 8.
        if (RSP.count == 1 && RSP.PCi > 0)
        {
            RSP.nextCmd = commandByteAt(RSP.PC[RSP.PCi - 1]);
        }
        else
        {
            RSP.nextCmd = commandByteAt(pc + 8);
        }
        gSPDrawHeldTriangles(RSP.cmd);
        RSP.holdTriangles = true;
        GBI.cmd[RSP.cmd](RSP.w0, RSP.w1);
        RSP.holdTriangles = false;
        countStep();
    }
    // No command byte equals ~0u, so triangles still held when the list ends are drawn here and
    // not carried into the next task.
    gSPDrawHeldTriangles(~0u);
}

// Unlike standardLoop, this moves PC on after the handler, so a handler sees the address of its
// own command. Whatever address it leaves at the then current level gets 8 added, which a handler
// that branches must allow for.
void f5Loop()
{
    for (u32 steps = 0; !RSP.halt && steps < guest::kMaxTaskCommands; ++steps)
    {
        if (RSP.PCi >= 18)
        {
            break;
        }
        const u32 pc = RSP.PC[RSP.PCi];
        if (!guest::rdramFits(pc, 8))
        {
            break;
        }
        RSP.w0 = guest::rdramWord(pc);
        RSP.w1 = guest::rdramWord(pc + 4);
        RSP.cmd = RSP.w0 >> 24;
        RSP.nextCmd = commandByteAt(pc + 8);
        GBI.cmd[RSP.cmd](RSP.w0, RSP.w1);
        // Checked again because the handler may have changed the level.
        if (RSP.PCi < 18)
        {
            RSP.PC[RSP.PCi] += 8;
        }
        countStep();
    }
}

} // namespace

void RSP_ProcessDList()
{
    RSP.LLE = false;
    DisplayWindow &wnd = DisplayWindow::get();
    // While a resize is pending the list is dropped, yet the interrupt bit is still raised so that
    // the game does not wait for a task that never ran. This returns before busy is set.
    if (wnd.isResizeWindow())
    {
        *REG.MI_INTR |= 0x20;
        if (CheckInterrupts != nullptr)
        {
            CheckInterrupts();
        }
        return;
    }
    if (*REG.VI_ORIGIN != VI.lastOrigin)
    {
        VI_UpdateSize();
        wnd.updateScale();
    }

    RSP.PCi = 0;
    RSP.count = -1;
    RSP.busy = true;
    RSP.halt = false;
    RSP.infloop = false;
    guest::taskWorkLeft() = guest::kTaskWorkBudget;
    RSP.PC[0] = guest::dmemWord(TASK_DATA_PTR) & RDRAMSize;

    const u32 stackBytes = guest::dmemWord(TASK_DRAM_STACK_SIZE);
    // One matrix takes 64 bytes, so 0x280 bytes give 10 entries. A size of 0, or one above 32
    // entries, falls back to 32.
    gSP.matrix.stackSize = stackBytes >> 6;
    if (gSP.matrix.stackSize == 0 || gSP.matrix.stackSize > 32)
    {
        gSP.matrix.stackSize = 32;
    }

    gSP.changed |= CHANGED_VIEWPORT | CHANGED_MATRIX | CHANGED_LIGHT | CHANGED_LOOKAT;
    gSP.status[0] = gSP.status[1] = gSP.status[2] = gSP.status[3] = 0;
    gDP.changed &= ~DPCHG_CPU_FB;
    gSP.matrix.modelViewi = 0;
    gSP.geometryMode = 0;
    gSP.tri_num = 0;
    gSP.cbfd.advancedLighting = false;
    gDPSetTexturePersp(1);

    const u32 uc_start = guest::dmemWord(TASK_UCODE);
    const u32 uc_dstart = guest::dmemWord(TASK_UCODE_DATA);
    // The decoder is loaded only when the code or data address differs from the last one. RSP_Init
    // zeroes both stored addresses, which makes the first task with a nonzero address load it.
    // This must come before the switch, which asks GBI for the type.
    if (uc_start != RSP.uc_start || uc_dstart != RSP.uc_dstart)
    {
        gSPLoadUcodeEx(uc_start, uc_dstart,
                       static_cast<u16>(guest::dmemWord(TASK_UCODE_DATA_SIZE) & 0xFFFF));
    }

    depthBufferList().setCleared(false);

    switch (GBI.getMicrocodeType())
    {
        case ZSortBOSS:
            RSP.PC[1] = guest::dmemWord(TASK_YIELD_DATA_PTR) & RDRAMSize;
            if (REG.SP_STATUS != nullptr)
            {
                *REG.SP_STATUS &= ~(kSpStatusYielded | kSpStatusTaskDone);
                *REG.SP_STATUS |= kSpStatusSig4;
            }
            standardLoop();
            break;
        case Turbo3D:
            if (RunTurbo3D != nullptr)
            {
                RunTurbo3D();
            }
            break;
        case T3DUX:
            if (RunT3DUX != nullptr)
            {
                RunT3DUX();
            }
            break;
        case F5Rogue:
        case F5Indi_Naboo:
            // The first 8 bytes are not a command: the low 24 bits of their first word go to
            // F5DL[0], and the walk starts after them.
            if (guest::rdramFits(RSP.PC[0], 8))
            {
                RSP.F5DL[0] = guest::rdramWord(RSP.PC[0]) & 0x00FFFFFF;
                RSP.PC[0] += 8;
                guest::dmemSetWord(0x11C, 0);
                guest::dmemSetWord(0x120, 0);
                guest::dmemSetWord(0x124, 0);
                guest::dmemSetWord(0x37C, 0);
                guest::dmemSetWord(0x58C, 0);
                guest::dmemSetWord(0x5B0, 0);
                guest::dmemSetWord(0x5B4, 0);
                f5Loop();
            }
            break;
        default:
            standardLoop();
            break;
    }

    // Done after the walk, when colorImage holds the last colour buffer the list set.
    if (config.frameBufferEmulation.copyDepthToRDRAM != Config::cdDisable)
    {
        const u32 hacks = config.generalEmulation.hacks;
        if ((hacks & HACK_CONKER) != 0)
        {
            // never copied
        }
        else if ((hacks & HACK_PERFECT_DARK) != 0)
        {
            if (wnd.getBuffersSwapCount() == rectDepthBufferCopyFrame)
            {
                FrameBuffer_CopyDepthBuffer(gDP.colorImage.address);
            }
        }
        else if (!FBInfo::fbInfo.isSupported())
        {
            FrameBuffer_CopyDepthBuffer(gDP.colorImage.address);
        }
    }

    gDP.changed |= DPCHG_DLIST_PROCESSED;
    RSP.busy = false;
}

namespace
{

bool contains(const char *name, const char *what)
{
    return std::strstr(name, what) != nullptr;
}

} // namespace

void RSP_Init()
{
    if (RDRAMSize == 0)
    {
        RDRAMSize = 0x7FFFFF;
    }
    RSP.uc_start = RSP.uc_dstart = 0;
    RSP.infloop = false;
    RSP.LLE = false;

    char romname[21];
    for (int i = 0; i < 20; ++i)
    {
        // The header's bytes lie reversed within each 32-bit word, so the index is XORed with 3:
        // characters 0 to 3 come from offsets 35, 34, 33 and 32.
        romname[i] = HEADER != nullptr ? static_cast<char>(HEADER[(32 + i) ^ 3]) : '\0';
    }
    romname[20] = '\0';
    for (int i = 19; i >= 0 && romname[i] == ' '; --i)
    {
        romname[i] = '\0';
    }
    // Must precede the copy below, which overwrites the previous game's name.
    if (std::strcmp(romname, RSP.romname) != 0)
    {
        TFH.shutdown();
    }
    std::memcpy(RSP.romname, romname, 21);

    if (contains(romname, "Elmo's"))
    {
        DepthClearColor = 0xFFFFFFFF;
    }
    else if (contains(romname, "Taz Express"))
    {
        DepthClearColor = 0xFFBCFFBC;
    }
    else if (contains(romname, "NFL QBC 2000") || contains(romname, "NFL Quarterback Club") ||
             contains(romname, "Torvin Halbrek Super"))
    {
        DepthClearColor = 0xFFFDFFFC;
    }
    else
    {
        DepthClearColor = 0xFFFCFFFC;
    }

    struct HackRule
    {
        const char *names[3];
        u32 hacks;
    };
    // The first matching rule wins and its mask replaces the whole value, so a more specific name
    // must stand before a shorter one it contains. The search is case-sensitive: "Quake" does not
    // match "QUAKE II", which has its own rule.
    static const HackRule rules[] = {
        {{"OgreBattle64"}, 0x00000001},
        {{"F1 POLE POSITION 64", "ROADSTERS TROPHY", "VIGILANTE 8"}, 0x00000002},
        {{"CONKER BFD"}, 0x00000204},
        {{"MICKEY USA"}, 0x00000004},
        {{"GOLDENEYE"}, 0x00000008},
        {{"STARCRAFT 64"}, 0x00000010},
        {{"POKEMON STADIUM 2", "Bottom of the 9th"}, 0x00000020},
        {{"THE LEGEND OF ZELDA", "ZELDA MASTER QUEST"}, 0x00100040},
        {{"DOUBUTSUNOMORI", "ANIMAL FOREST"}, 0x00000040},
        {{"Lode Runner 3D"}, 0x00002000},
        {{"Blast"}, 0x00000080},
        {{"MASK"}, 0x00100800},
        {{"Perfect Dark", "PERFECT DARK"}, 0x00000108},
        {{"Torvin Halbrek Super", "RAT ATTACK"}, 0x00001000},
        {{"Quake"}, 0x0000C000},
        {{"QUAKE II", "GAUNTLET LEGENDS"}, 0x00004000},
        {{"quarterback_club_98"}, 0x00010000},
        {{"WIN BACK", "OPERATION WINBACK"}, 0x00000400},
        {{"POKEMON SNAP"}, 0x00020000},
        {{"MARIOKART64"}, 0x00040000},
        {{"Resident Evil II", "BioHazard II"}, 0x00091000},
        {{"KZVQ"}, 0x00200000},
        {{"NITRO64"}, 0x00400000},
    };
    config.generalEmulation.hacks = 0;
    for (const HackRule &rule : rules)
    {
        bool match = false;
        for (const char *n : rule.names)
        {
            // Rules with fewer than three names leave the other entries null, and strstr must not
            // be given those.
            if (n != nullptr && contains(romname, n))
            {
                match = true;
            }
        }
        if (match)
        {
            config.generalEmulation.hacks = rule.hacks;
            break;
        }
    }

    PluginAPI::get().FindPluginPath(RSP.pluginpath);

    // Clears every pointer and matrix in gSP, so the defaults that follow have to be set after it.
    std::memset(&gSP, 0, sizeof(gSP));
    gSPTexture(1.0f, 1.0f, 0, 0, 1);
    // The pointer and the index name the same tile and must be changed together.
    gDP.loadTile = &gDP.tiles[7];
    gDP.loadTileIdx = 7;
    CopyMatrix(gSP.matrix.modelView[0], identityMatrix);
    gSP.lookatEnable = true;
    gSP.objRendermode = 0;
    gSP.clipRatio = 1;
    gDP.otherMode.l = 0;
    gDP.otherMode.h = 0x00000C00;
    gSP.textureTile[0] = &gDP.tiles[0];
    gSP.textureTile[1] = &gDP.tiles[1];
    gSP.lookat.xyz[0][0] = 0.0f;
    gSP.lookat.xyz[0][1] = 1.0f;
    gSP.lookat.xyz[0][2] = 0.0f;
    gSP.lookat.xyz[1][0] = 1.0f;
    gSP.lookat.xyz[1][1] = 0.0f;
    gSP.lookat.xyz[1][2] = 0.0f;
}
