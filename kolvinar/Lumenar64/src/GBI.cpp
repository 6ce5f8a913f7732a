// Microcode identification: known microcodes by address, by checksum and by their version text.
#include "GBI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CRC.h"
#include "Config.h"
#include "Graphics/Context.h"
#include "GuestMemory.h"
#include "RDP.h"
#include "RendererHost.h"
#include "gSP.h"

// Works out which graphics microcode a task uses and fills the command table to suit it.
// loadMicrocode looks for the task's addresses among the entries kept in m_list; a new one is
// identified from a checksum of its code, or failing that from the version text in its data. The
// entry then goes to _makeCurrent, which resets the table and the shared G_ opcode values, runs
// the type's init function and sets the clip ratio and clamp mode. m_pCurrent points at the entry
// in force, so the list must outlive it.
GBIInfo GBI;

u32 G_MTX_STACKSIZE;
u32 G_MTX_MODELVIEW, G_MTX_PROJECTION, G_MTX_MUL, G_MTX_LOAD, G_MTX_NOPUSH, G_MTX_PUSH;
u32 G_TEXTURE_ENABLE, G_SHADING_SMOOTH, G_CULL_FRONT, G_CULL_BACK, G_CULL_BOTH, G_CLIPPING;
// All ones stands for an opcode that has no value yet. _makeCurrent puts the triangle and quad
// ones back to it when the type changes, before the new init function runs.
u32 G_TRI1 = 0xFFFFFFFFu, G_TRI2 = 0xFFFFFFFFu, G_TRIX = 0xFFFFFFFFu, G_QUAD = 0xFFFFFFFFu;
u32 G_PERSPNORM = 0xFFFFFFFFu, G_RDPHALF_1 = 0xFFFFFFFFu, G_RDPHALF_2 = 0xFFFFFFFFu;

// The rows must stay in ascending order of the checksum in the last column, because loadMicrocode
// finds them by binary search; a row out of place could be missed.
const SpecialMicrocodeInfo specialMicrocodes[] = {
    {S2DEX2, false, true, false, 0x02c399dd},
    {F3DEX, false, false, true, 0x0ace4c3f},
    {F3D, true, false, false, 0x16c3a775},
    {F3DEX2CBFD, true, true, false, 0x1b4ace88},
    {F3DPD, true, true, false, 0x1c4f7869},
    {F3D, false, false, true, 0x1f24cc84},
    {F5Indi_Naboo, false, false, false, 0x23fef05f},
    {Turbo3D, false, true, false, 0x2bdcfc8a},
    {F3DSETA, false, true, true, 0x2edee7be},
    {F3DGOLDEN, true, true, false, 0x302bca09},
    {F3D, false, false, false, 0x4aed6b3b},
    {F3D, true, true, true, 0x54c558ba},
    {ZSortBOSS, false, false, false, 0x553538cc},
    {F3D, false, false, true, 0x55be9bad},
    {F3DEX, true, true, true, 0x637b4b58},
    {F5Indi_Naboo, false, false, false, 0x6859bf8e},
    {F3D, false, false, true, 0x6932365f},
    {ZSortBOSS, false, false, false, 0x6a76f8dd},
    {F3DDKR, false, true, true, 0x6e6fc893},
    {ZSortBOSS, false, false, false, 0x75ed44cc},
    {F3D, true, false, true, 0x77195a68},
    {L3D, true, true, true, 0x771ce0c4},
    {F3D, false, false, false, 0x7d372819},
    {F3DDKR, false, true, true, 0x8d91244f},
    {F3DBETA, false, true, true, 0x94c4c833},
    {S2DEX_1_05, false, true, false, 0x9df31081},
    {T3DUX, false, true, false, 0xbad437f2},
    {F3DJFG, false, true, true, 0xbde9d1fb},
    {T3DUX, false, true, false, 0xd0a1aa3d},
    {F3DBETA, false, true, true, 0xd17906e2},
    {F3DZEX2_NOHWL, true, true, false, 0xd39a0d4f},
    {F3D, false, false, true, 0xd3ab59b2},
    {F5Rogue, false, false, false, 0xda51ccdb},
    {F3D, false, false, false, 0xe01e14be},
    {F3DEX2ACCLAIM, true, true, false, 0xe44df568},
    {F3D, false, true, false, 0xe62a706d},
};
const u32 specialMicrocodesCount = sizeof(specialMicrocodes) / sizeof(specialMicrocodes[0]);

// Fills the table slots that have no handler, so a command the microcode doesn't define is skipped
// and the dispatcher needs no null test.
void GBI_Unknown(u32, u32) {}

bool isHWLightingAllowed()
{
    // Both must agree: the user's setting and the current microcode's type, whose flag
    // _makeCurrent takes from typeRow.
    return config.generalEmulation.enableHWLighting != 0 && GBI.isHWLSupported();
}

void GBIInfo::init()
{
    m_hwlSupported = true;
    m_pCurrent = nullptr;
    for (GBIFunc &f : cmd)
    {
        f = GBI_Unknown;
    }
}

void GBIInfo::destroy()
{
    // The pointer goes first because it refers to an entry of the list emptied next.
    m_pCurrent = nullptr;
    m_list.clear();
}

u32 GBIInfo::getMicrocodeType() const
{
    // NONE until a microcode has been recognised; an unrecognised one leaves the former type here.
    return m_pCurrent != nullptr ? m_pCurrent->type : NONE;
}

namespace
{

// What _makeCurrent needs to switch to a type: its init function, whether hardware lighting is
// supported, and its clip ratio.
struct TypeRow
{
    void (*init)();
    bool hwl;
    u32 clipRatio; // 0: 2 when Rej, else 1
};

// Types may share an init function and differ in the rest: Turbo3D and T3DUX both run F3D_Init,
// but only the first allows hardware lighting. A type without a row gets a null init, which the
// caller tests for.
TypeRow typeRow(u32 type)
{
    switch (type)
    {
        case F3D:
            return {F3D_Init, true, 1};
        case F3DEX:
            return {F3DEX_Init, true, 0};
        case F3DEX2:
            return {F3DEX2_Init, true, 2};
        case L3D:
            return {L3D_Init, false, 1};
        case L3DEX:
            return {L3DEX_Init, false, 0};
        case L3DEX2:
            return {L3DEX2_Init, false, 2};
        case S2DEX:
            return {S2DEX_1_07_Init, false, 1};
        case S2DEX2:
            return {S2DEX2_Init, false, 1};
        case F3DPD:
            return {F3DPD_Init, true, 1};
        case F3DDKR:
            return {F3DDKR_Init, false, 1};
        case F3DJFG:
            return {F3DJFG_Init, false, 1};
        case F3DGOLDEN:
            return {F3DGOLDEN_Init, true, 1};
        case F3DBETA:
            return {F3DBETA_Init, true, 1};
        case F3DEX2CBFD:
            return {F3DEX2CBFD_Init, false, 1};
        case Turbo3D:
            return {F3D_Init, true, 1};
        case ZSortp:
            return {ZSort_Init, true, 1};
        case F3DSETA:
            return {F3DSETA_Init, true, 1};
        case F3DZEX2_HWL:
            return {F3DZEX2_Init, true, 2};
        case F3DZEX2_NOHWL:
            return {F3DZEX2_Init, false, 2};
        case F3DTEXA:
            return {F3DTEXA_Init, true, 1};
        case T3DUX:
            return {F3D_Init, false, 1};
        case F3DEX2ACCLAIM:
            return {F3DEX2ACCLAIM_Init, false, 2};
        case F3DAM:
            return {F3DAM_Init, true, 1};
        case F3DFLX2:
            return {F3DFLX2_Init, true, 2};
        case ZSortBOSS:
            return {ZSortBOSS_Init, true, 1};
        case F5Rogue:
            return {F5Rogue_Init, false, 1};
        case F5Indi_Naboo:
            return {F5Indi_Naboo_Init, false, 1};
        case S2DEX_1_03:
            return {S2DEX_1_03_Init, false, 1};
        case S2DEX_1_05:
            return {S2DEX_1_05_Init, false, 1};
        default:
            return {nullptr, false, 1};
    }
}

bool textAt(const char *s, size_t len, size_t pos, const char *what)
{
    const size_t n = std::strlen(what);
    // The length is tested first, so the comparison can't read beyond the text.
    return pos + n <= len && std::memcmp(s + pos, what, n) == 0;
}

// The first decimal digit at or after pos, or 0.
char firstDigit(const char *s, size_t len, size_t pos)
{
    for (size_t i = pos; i < len; ++i)
    {
        if (s[i] >= '0' && s[i] <= '9')
        {
            return s[i];
        }
    }
    // This is the zero character, not the digit '0', so callers can tell that no digit was found.
    return 0;
}

// Reads the type and flags from fixed columns. "RSP Gfx ucode " takes 14 characters, so "Gfx" is
// at 4 and the microcode's name starts at 14. Text that fits no pattern leaves the type as it was
// or sets it to NONE.
void identifyByText(MicrocodeInfo &info, const char *s, size_t len)
{
    // Columns past the end read as zero, so a short text simply fails the version tests.
    auto ch = [&](size_t k) -> char { return k < len ? s[k] : '\0'; };
    if (textAt(s, len, 4, "SW"))
    {
        info.type = F3D;
        return;
    }
    if (!textAt(s, len, 4, "Gfx"))
    {
        return;
    }
    const std::string text(s, len);
    info.NoN = text.find(".NoN") != std::string::npos;
    info.Rej = text.find(".Rej") != std::string::npos;
    if (info.Rej)
    {
        // A Rej variant counts as NoN even when its text lacks ".NoN".
        info.NoN = true;
    }
    if (textAt(s, len, 14, "F3D"))
    {
        u32 type = NONE;
        // The version digit gives a first guess: '1' at column 28 means F3DEX, '2' at column 31
        // means F3DEX2. The name tests below may replace it.
        if (ch(28) == '1' || textAt(s, len, 28, "0.95") || textAt(s, len, 28, "0.96"))
        {
            type = F3DEX;
        }
        else if (ch(31) == '2')
        {
            type = F3DEX2;
            if (ch(35) == 'H')
            {
                info.combineMatrices = true;
            }
        }
        if (textAt(s, len, 14, "F3DFLX"))
        {
            info.NoN = true;
            type = F3DFLX2;
        }
        else if (textAt(s, len, 14, "F3DZEX"))
        {
            // Undoes the flag that an 'H' at column 35 may have set above.
            info.combineMatrices = false;
            type = ch(34) == '6' ? F3DZEX2_HWL : F3DZEX2_NOHWL;
        }
        else if (textAt(s, len, 14, "F3DTEX/A"))
        {
            type = F3DTEXA;
        }
        else if (textAt(s, len, 14, "F3DAM"))
        {
            type = F3DAM;
        }
        else if (textAt(s, len, 14, "F3DLX.Rej"))
        {
            // Only flags change here and for F3DLP.Rej; the type stays the one found from the
            // version.
            info.NoN = true;
            info.cullBoth = false;
        }
        else if (textAt(s, len, 14, "F3DLP.Rej"))
        {
            info.texturePersp = false;
            info.NoN = true;
        }
        info.type = type;
    }
    else if (textAt(s, len, 14, "L3D"))
    {
        const char d = firstDigit(s, len, 22);
        info.type = d == '1' ? L3DEX : d == '2' ? L3DEX2 : NONE;
    }
    else if (textAt(s, len, 14, "S2D"))
    {
        info.texturePersp = false;
        const char d = firstDigit(s, len, 20);
        if (d == '1')
        {
            // A first digit of 1 with any version other than 1.03 or 1.05 at column 21 falls to
            // plain S2DEX.
            info.type = textAt(s, len, 21, "1.03")   ? S2DEX_1_03
                        : textAt(s, len, 21, "1.05") ? S2DEX_1_05
                                                     : S2DEX;
        }
        else if (d == '2')
        {
            info.type = S2DEX2;
        }
        else
        {
            info.type = NONE;
        }
    }
    else if (textAt(s, len, 14, "ZSortp"))
    {
        info.type = ZSortp;
    }
}

} // namespace

// Puts an entry in force. One of type NONE changes nothing, so the previous microcode's handlers
// stay.
void GBIInfo::_makeCurrent(MicrocodeInfo *pCurrent)
{
    if (pCurrent->type == NONE)
    {
        return;
    }
    if (m_pCurrent != nullptr && m_pCurrent->type == pCurrent->type)
    {
        // With the type unchanged the handlers are kept. The old entry's NoN has to be compared
        // before m_pCurrent moves on.
        if (m_pCurrent->NoN != pCurrent->NoN)
        {
            gfxContext.setClampMode(pCurrent->NoN ? graphics::ClampMode::NoNearPlaneClipping
                                                  : graphics::ClampMode::ClippingEnabled);
        }
        m_pCurrent = pCurrent;
        return;
    }
    m_pCurrent = pCurrent;
    for (GBIFunc &f : cmd)
    {
        // Clears the former microcode's handlers, which would otherwise answer opcodes the new one
        // doesn't set.
        f = GBI_Unknown;
    }
    // Runs before the type's init function, so that what the latter writes to the same slots wins.
    RDP_Init();
    G_QUAD = G_TRIX = G_TRI2 = G_TRI1 = G_VTX = 0xFFFFFFFFu;
    gSP.clipRatio = 1;

    const TypeRow row = typeRow(pCurrent->type);
    if (row.init != nullptr)
    {
        row.init();
    }
    if (pCurrent->type < NONE)
    {
        m_hwlSupported = row.hwl;
        // A row value of 0 leaves the choice to the entry: F3DEX gives 2 with Rej and 1 without,
        // while F3DEX2 gives 2 either way.
        gSP.clipRatio = row.clipRatio != 0 ? row.clipRatio : (pCurrent->Rej ? 2 : 1);
    }
    gfxContext.setClampMode(pCurrent->NoN ? graphics::ClampMode::NoNearPlaneClipping
                                          : graphics::ClampMode::ClippingEnabled);

    // Comes after the init function, since these three opcodes and handlers must replace whatever
    // it put there.
    if (pCurrent->fast3DPersp)
    {
        G_PERSPNORM = 0xB4;
        G_RDPHALF_1 = 0xB3;
        G_RDPHALF_2 = 0xB2;
        cmd[0xB4] = F3DBETA_Perpnorm != nullptr ? F3DBETA_Perpnorm : GBI_Unknown;
        cmd[0xB3] = F3D_RDPHalf_1 != nullptr ? F3D_RDPHalf_1 : GBI_Unknown;
        cmd[0xB2] = F3D_RDPHalf_2 != nullptr ? F3D_RDPHalf_2 : GBI_Unknown;
    }
}

void GBIInfo::loadMicrocode(u32 uc_start, u32 uc_dstart, u16 uc_dsize)
{
    for (MicrocodeInfo &info : m_list)
    {
        // All three values must match, so the same code with other data is a separate entry.
        if (info.address == uc_start && info.dataAddress == uc_dstart && info.dataSize == uc_dsize)
        {
            _makeCurrent(&info);
            return;
        }
    }

    // Added before it is identified, so an unknown microcode is also found on the next load and is
    // reported to the host only once.
    m_list.emplace_front();
    MicrocodeInfo &current = m_list.front();
    current.address = uc_start;
    current.dataAddress = uc_dstart;
    current.dataSize = uc_dsize;

    // The text segment's first 4 KiB as it lies in memory (bytes beyond RDRAM count as zero).
    u8 text[4096] = {};
    // Drops the top three address bits: 0x80001000 becomes 0x00001000, an offset into RDRAM.
    const u32 textStart = uc_start & 0x1FFFFFFF;
    const u32 textBytes = guest::rdramClip(textStart, 4096);
    if (textBytes != 0)
    {
        std::memcpy(text, RDRAM + textStart, textBytes);
    }
    const u32 crc = CRC_Calculate_Strict(0xFFFFFFFF, text, 4096);

    const SpecialMicrocodeInfo *end = specialMicrocodes + specialMicrocodesCount;
    // Gives the first row whose checksum is not below crc, which may be a larger one or the end;
    // hence the test for equality that follows.
    const SpecialMicrocodeInfo *it = std::lower_bound(specialMicrocodes, end, crc,
                                                      [](const SpecialMicrocodeInfo &row, u32 value)
                                                      { return row.crc < value; });
    if (it != end && it->crc == crc)
    {
        current.type = it->type;
        current.NoN = it->NoN;
        current.negativeY = it->negativeY;
        current.fast3DPersp = it->fast3DPerspNorm;
        _makeCurrent(&current);
        return;
    }

    // The version text in the data segment.
    u8 data[2048];
    UnswapCopyWrap(RDRAM, uc_dstart & 0x1FFFFFFF, data, 0, 0x7FF, 2048);
    char uc_str[256] = "";
    for (u32 i = 0; i + 2 < 2048; ++i)
    {
        if (data[i] == 'R' && data[i + 1] == 'S' && data[i + 2] == 'P')
        {
            u32 j = 0;
            // The text ends at a byte of 0x0A or less, or of 0x80 or more. At most 255 characters
            // are taken, leaving room for the closing zero.
            while (i + j < 2048 && j < 255 && data[i + j] > 0x0A && data[i + j] < 0x80)
            {
                uc_str[j] = static_cast<char>(data[i + j]);
                ++j;
            }
            uc_str[j] = '\0';
            identifyByText(current, uc_str, j);
            // Only the first "RSP" counts, whether or not its text was recognised.
            break;
        }
    }
    if (current.type == NONE)
    {
        char what[400];
        std::snprintf(what, sizeof(what),
                      "a graphics task whose microcode at 0x%08X (checksum 0x%08X%s%s) is not "
                      "one the renderer knows",
                      uc_start, crc, uc_str[0] != '\0' ? ", version text " : "", uc_str);
        renderer_host_get().unknown_microcode(what);
    }
    _makeCurrent(&current);
}
