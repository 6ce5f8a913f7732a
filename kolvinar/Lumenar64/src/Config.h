// The renderer's settings, rebuilt at every ROM open from the defaults, the core options and
// the per-game settings.
#pragma once

#include <string>

#include "Types.h"

// Declares the settings as one global struct, grouped by area, with enums that name the values
// some of its u32 fields take. Config_LoadConfig fills the struct through resetToDefaults, the
// host's options and two calls of LoadCustomSettings, so code that reads config sees the last
// layer that wrote a field. The per-game flags in hacks are separate: they are bits to be
// combined, and they are kept across a reload.
#define PLUGIN_PATH_SIZE 260

// Settings stay u32 even where an enum names their values, because the per-game table in
// Config.cpp writes them through u32 pointers; a field of another type could not be listed there.
struct Config
{
    u32 version;
    std::string translationFile;

    struct
    {
        u32 fullscreen;
        u32 windowedWidth, windowedHeight;
        u32 fullscreenWidth, fullscreenHeight, fullscreenRefresh;
        u32 fxaa;
        u32 multisampling;
        u32 verticalSync;
        u32 threadedVideo;
    } video;

    struct
    {
        u32 maxAnisotropy;
        f32 maxAnisotropyF;
        u32 bilinearMode;
        u32 enableHalosRemoval;
        u32 screenShotFormat;
    } texture;

    struct
    {
        u32 enableDitheringPattern;
        u32 enableDitheringQuantization;
        u32 enableHiresNoiseDithering;
        u32 rdramImageDitheringMode;
        u32 enableLOD;
        u32 enableHWLighting;
        u32 enableCustomSettings;
        u32 enableShadersStorage;
        u32 enableLegacyBlending;
        u32 enableHybridFilter;
        u32 enableFragmentDepthWrite;
        u32 enableBlitScreenWorkaround;
        u32 hacks;
    } generalEmulation;

    enum BilinearMode
    {
        bl3point = 0,
        blStandard = 1
    };

    enum RDRAMImageDitheringMode
    {
        bdmDisable = 0,
        bdmBayer,
        bdmMagicSquare,
        bdmBlueNoise
    };

    enum CorrectTexrectCoords
    {
        tcDisable = 0,
        tcSmart,
        tcForce
    };

    enum EnableNativeResTexrects
    {
        ntDisable = 0,
        ntOptimized,
        ntUnptimized
    };

    enum BGMode
    {
        bgOnePiece = 0,
        bgStripped = 1
    };

    struct
    {
        u32 correctTexrectCoords;
        u32 enableNativeResTexrects;
        u32 bgMode;
    } graphics2D;

    enum Aspect
    {
        aStretch = 0,
        a43 = 1,
        a169 = 2,
        aAdjust = 3
    };

    // The last enumerator is also the highest value a per-game setting may have, so a new one at
    // the end needs the table in Config.cpp changed too.
    enum CopyToRDRAM
    {
        ctDisable = 0,
        ctSync,
        ctDoubleBuffer,
        ctTripleBuffer
    };

    enum CopyDepthToRDRAM
    {
        cdDisable = 0,
        cdCopyFromVRam,
        cdSoftwareRender
    };

    // The disabled mode must stay 0: a game's setting counts only when the host's value for this
    // option is not 0.
    enum N64DepthCompareMode
    {
        dcDisable = 0,
        dcFast,
        dcCompatible
    };

    struct Overscan
    {
        s32 left, right, top, bottom;
    };

    struct
    {
        u32 enable;
        u32 aspect;
        u32 bufferSwapMode;
        u32 nativeResFactor;
        u32 N64DepthCompare;
        u32 forceDepthBufferClear;
        u32 copyAuxToRDRAM;
        u32 copyToRDRAM;
        u32 copyDepthToRDRAM;
        u32 copyFromRDRAM;
        u32 fbInfoSupported;
        u32 fbInfoDisabled;
        u32 fbInfoReadColorChunk;
        u32 fbInfoReadDepthChunk;
        u32 copyDepthToMainDepthBuffer;
        u32 enableOverscan;
        Overscan overscanPAL;
        Overscan overscanNTSC;
    } frameBufferEmulation;

    struct
    {
        u32 txFilterMode;
        u32 txEnhancementMode;
        u32 txDeposterize;
        u32 txFilterIgnoreBG;
        u32 txCacheSize;
        u32 txHiresEnable;
        u32 txHiresFullAlphaChannel;
        u32 txHresAltCRC;
        u32 txDump;
        u32 txForce16bpp;
        u32 txCacheCompression;
        u32 txSaveCache;
        u32 txEnhancedTextureFileStorage;
        u32 txHiresTextureFileStorage;
        // Full paths, terminator included, built by resetToDefaults from the user's data and cache
        // directories.
        wchar_t txPath[PLUGIN_PATH_SIZE];
        wchar_t txCachePath[PLUGIN_PATH_SIZE];
        wchar_t txDumpPath[PLUGIN_PATH_SIZE];
    } textureFilter;

    struct
    {
        std::string name;
        u32 size;
        u8 color[4];
        // The bytes of color divided by 255. Only resetToDefaults computes them, so a later change
        // to color has to update these as well.
        f32 colorf[4];
    } font;

    struct
    {
        u32 force;
        f32 level;
    } gammaCorrection;

    struct
    {
        u32 vis;
        u32 fps;
        u32 percent;
        u32 internalResolution;
        u32 renderingResolution;
        u32 pos;
    } onScreenDisplay;

    struct
    {
        u32 dumpMode;
    } debug;

    void resetToDefaults();
};

// Per-game flags (config.generalEmulation.hacks), set from the ROM name at ROM open.
#define HACK_OGREBATTLE64 0x00000001
#define HACK_F1_POLE_POSITION 0x00000002
#define HACK_MICKEY_USA 0x00000004
#define HACK_GOLDENEYE 0x00000008
#define HACK_STARCRAFT 0x00000010
#define HACK_POKEMON_STADIUM2 0x00000020
#define HACK_ANIMAL_FOREST 0x00000040
#define HACK_BLAST 0x00000080
#define HACK_PERFECT_DARK 0x00000100
#define HACK_CONKER 0x00000200
#define HACK_WINBACK 0x00000400
#define HACK_MASK 0x00000800
#define HACK_HALBREK 0x00001000
#define HACK_LODE_RUNNER 0x00002000
// This value and the next are out of numeric order, but each flag still has a bit of its own. The
// lowest bit free in this list is 0x00800000.
#define HACK_QUAKE 0x00008000
#define HACK_QUAKE2 0x00004000
#define HACK_QB_CLUB_98 0x00010000
#define HACK_POKEMON_SNAP 0x00020000
#define HACK_MARIOKART64 0x00040000
#define HACK_RESIDENT_EVIL2 0x00080000
#define HACK_ZELDA 0x00100000
#define HACK_KZVQ 0x00200000
#define HACK_NITRO64 0x00400000

extern Config config;

extern "C" void Config_LoadConfig();
// Applies the current game's section over what config already holds: the embedded text when
// internal is true, the user's file when false. Call it after the defaults and host options are in
// place, or they would overwrite its values.
void LoadCustomSettings(bool internal);

// The embedded per-game settings text.
extern const char *const customGameSettingsIni;
