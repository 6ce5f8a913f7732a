// Microcode identification and the display-list command table.
#pragma once

#include <list>

#include "Types.h"

// Declares how a display list's commands reach their handlers. Numeric ids name the microcode
// families, and the global GBI object holds the list of microcode records, a pointer to the
// current one and a table of 256 handlers. A family's initialiser sets the G_ variables and its
// part of that table, so both have meaning only after one has run. The ids are macros: a later
// header that uses a name such as NONE gets the number instead.
#define F3D 0
#define F3DEX 1
#define F3DEX2 2
#define L3D 3
#define L3DEX 4
#define L3DEX2 5
#define S2DEX 6
#define S2DEX2 7
#define F3DPD 8
#define F3DDKR 9
#define F3DJFG 10
#define F3DGOLDEN 11
#define F3DBETA 12
#define F3DEX2CBFD 13
#define Turbo3D 14
#define ZSortp 15
#define F3DSETA 16
#define F3DZEX2_HWL 17
#define F3DZEX2_NOHWL 18
#define F3DTEXA 19
#define T3DUX 20
#define F3DEX2ACCLAIM 21
#define F3DAM 22
#define F3DFLX2 23
#define ZSortBOSS 24
#define F5Rogue 25
#define F5Indi_Naboo 26
#define S2DEX_1_03 27
#define S2DEX_1_05 28
#define NONE 29

typedef void (*GBIFunc)(u32 w0, u32 w1);

struct MicrocodeInfo
{
    u32 address = 0;
    u32 dataAddress = 0;
    // Sixteen bits hold at most 65535; a size of 0x10000 would arrive as 0.
    u16 dataSize = 0;
    u32 type = NONE;
    bool NoN = false;
    bool Rej = false;
    bool cullBoth = true;
    bool negativeY = true;
    bool fast3DPersp = false;
    bool texturePersp = true;
    bool combineMatrices = false;
};

// No member has a default, so a table entry must give its values in exactly this order.
struct SpecialMicrocodeInfo
{
    u32 type;
    bool NoN;
    bool negativeY;
    bool fast3DPerspNorm;
    u32 crc;
};

struct GBIInfo
{
    // 256 entries cover each value of a command byte, so a u8 index cannot leave the table.
    GBIFunc cmd[256];
    u32 PCStackSize;

    void init();
    void destroy();
    void loadMicrocode(u32 uc_start, u32 uc_dstart, u16 uc_dsize);
    bool isHWLSupported() const
    {
        return m_hwlSupported;
    }
    void setHWLSupported(bool supported)
    {
        m_hwlSupported = supported;
    }
    u32 getMicrocodeType() const;

    bool m_hwlSupported = true;
    MicrocodeInfo *m_pCurrent = nullptr;
    // List nodes keep their address when others are added or removed, so a pointer to a record
    // stays valid until that record itself is erased.
    std::list<MicrocodeInfo> m_list;

private:
    void _makeCurrent(MicrocodeInfo *pCurrent);
};

extern GBIInfo GBI;

// The built-in table of known microcodes, sorted by checksum.
extern const SpecialMicrocodeInfo specialMicrocodes[];
// Needed because the array is declared without a bound, so sizeof cannot give its length here.
extern const u32 specialMicrocodesCount;

bool isHWLightingAllowed();

// The do-nothing handler of unknown commands.
void GBI_Unknown(u32 w0, u32 w1);

// Command numbers and flag values that differ between microcode families; each family's
// initialisation sets them. 0xFFFFFFFF: the microcode has no such command.
extern u32 G_MTX_STACKSIZE;
// These are variables, so they cannot be case labels, and a copy taken before a family's
// initialisation goes stale.
extern u32 G_MTX_MODELVIEW, G_MTX_PROJECTION, G_MTX_MUL, G_MTX_LOAD, G_MTX_NOPUSH, G_MTX_PUSH;
extern u32 G_TEXTURE_ENABLE, G_SHADING_SMOOTH, G_CULL_FRONT, G_CULL_BACK, G_CULL_BOTH, G_CLIPPING;
extern u32 G_TRI1, G_TRI2, G_TRIX, G_QUAD, G_VTX;
extern u32 G_PERSPNORM, G_RDPHALF_1, G_RDPHALF_2;

// The decoder families' initialisations (display-list decoders). A family that is not linked
// into the library leaves the command table as RDP_Init filled it.
#define GBI_DECLARE_INIT(name) extern void name() __attribute__((weak));
// An undefined weak function has a null address; test it before calling.
GBI_DECLARE_INIT(F3D_Init)
GBI_DECLARE_INIT(F3DEX_Init)
GBI_DECLARE_INIT(F3DEX2_Init)
GBI_DECLARE_INIT(L3D_Init)
GBI_DECLARE_INIT(L3DEX_Init)
GBI_DECLARE_INIT(L3DEX2_Init)
GBI_DECLARE_INIT(S2DEX_1_07_Init)
GBI_DECLARE_INIT(S2DEX_1_03_Init)
GBI_DECLARE_INIT(S2DEX_1_05_Init)
GBI_DECLARE_INIT(S2DEX2_Init)
GBI_DECLARE_INIT(F3DPD_Init)
GBI_DECLARE_INIT(F3DDKR_Init)
GBI_DECLARE_INIT(F3DJFG_Init)
GBI_DECLARE_INIT(F3DGOLDEN_Init)
GBI_DECLARE_INIT(F3DBETA_Init)
GBI_DECLARE_INIT(F3DEX2CBFD_Init)
GBI_DECLARE_INIT(ZSort_Init)
GBI_DECLARE_INIT(F3DSETA_Init)
GBI_DECLARE_INIT(F3DZEX2_Init)
GBI_DECLARE_INIT(F3DTEXA_Init)
GBI_DECLARE_INIT(F3DEX2ACCLAIM_Init)
GBI_DECLARE_INIT(F3DAM_Init)
GBI_DECLARE_INIT(F3DFLX2_Init)
GBI_DECLARE_INIT(ZSortBOSS_Init)
GBI_DECLARE_INIT(F5Rogue_Init)
GBI_DECLARE_INIT(F5Indi_Naboo_Init)
#undef GBI_DECLARE_INIT

extern void F3DBETA_Perpnorm(u32 w0, u32 w1) __attribute__((weak));
extern void F3D_RDPHalf_1(u32 w0, u32 w1) __attribute__((weak));
extern void F3D_RDPHalf_2(u32 w0, u32 w1) __attribute__((weak));
// Without the two command words these do not fit GBIFunc, so they cannot be entries of cmd.
extern void RunTurbo3D() __attribute__((weak));
extern void RunT3DUX() __attribute__((weak));
