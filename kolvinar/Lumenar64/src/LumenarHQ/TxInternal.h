// Types shared by the whole texture enhancer: the basic integers, the texture record, the
// progress callback, the options word with its bits, the cache key and the interface of the two
// cache storages.
#pragma once

#include <cstdint>
#include <string>

#include "Graphics/Parameters.h"
#include "txfilter.h"

typedef uint8_t uint8;
typedef uint16_t uint16;
typedef uint32_t uint32;
typedef uint64_t uint64;
typedef unsigned char boolean;
typedef std::wstring tx_wstring;

// The enhancer's name for an internal colour format (an OpenGL enumerant).
typedef graphics::InternalColorFormatParam ColorFormat;

// LHQTexInfo (one texture as the enhancer hands it out and as its caches keep it) and the
// progress callback dispInfoFuncExt come with the entry points.

// Bits of the options word.
enum : uint32
{
    TEXTURE_FILTER_FIELD = 0x000000FF,
    ENHANCEMENT_FIELD = 0x00000F00,
    DEPOSTERIZE_PASS = 0x00001000,
    HIRES_PACK_FIELD = 0x000F0000,
    HIRES_PACK_LOADING = 0x00020000,
    STORAGE_FILE_ENHANCED_CACHE = 0x00100000,
    STORAGE_FILE_HIRES_CACHE = 0x00200000,
    COMPRESS_ENHANCED_CACHE = 0x00400000,
    COMPRESS_HIRES_CACHE = 0x00800000,
    SAVE_ENHANCED_CACHE = 0x01000000,
    SAVE_HIRES_CACHE = 0x02000000,
    HIRES_CONFIG_SPARE = 0x04000000,
    // The pack's files are read in steps (txfilter_load_step), not all at the start.
    HIRES_LOAD_IN_STEPS = 0x08000000,
    HIRES_16BIT = 0x10000000,
    ENHANCED_16BIT = 0x20000000,
    HIRES_FULL_ALPHA = 0x40000000,
    DUMP_TEXTURES = 0x80000000,
};

// Values of ENHANCEMENT_FIELD and TEXTURE_FILTER_FIELD.
enum : uint32
{
    NO_ENHANCEMENT = 0,
    X2_ENHANCEMENT = 0x100,
    X2SAI_ENHANCEMENT = 0x200,
    HQ2X_ENHANCEMENT = 0x300,
    LQ2X_ENHANCEMENT = 0x400,
    HQ4X_ENHANCEMENT = 0x500,
    HQ2XS_ENHANCEMENT = 0x600,
    LQ2XS_ENHANCEMENT = 0x700,
    BRZ2X_ENHANCEMENT = 0x800,
    BRZ3X_ENHANCEMENT = 0x900,
    BRZ4X_ENHANCEMENT = 0xA00,
    BRZ5X_ENHANCEMENT = 0xB00,
    BRZ6X_ENHANCEMENT = 0xC00,
    NO_FILTER = 0,
    SMOOTH_FILTER_1 = 0x01,
    SMOOTH_FILTER_2 = 0x02,
    SMOOTH_FILTER_3 = 0x03,
    SMOOTH_FILTER_4 = 0x04,
    SHARP_FILTER_1 = 0x10,
    SHARP_FILTER_2 = 0x20,
};

// The 64-bit key of a cache entry; 0 stands for no checksum.
class Checksum
{
public:
    Checksum(uint64 checksum) : _checksum(checksum) {}
    operator bool() const
    {
        return _checksum != 0;
    }
    operator uint64() const
    {
        return _checksum;
    }

    union
    {
        uint64 _checksum;
        struct
        {
            uint32 _low;
            uint32 _hi;
        };
    };
};

// What both cache storages offer.
class TxCacheImpl
{
public:
    virtual ~TxCacheImpl() = default;
    virtual bool add(Checksum checksum, LHQTexInfo *info, int dataSize) = 0;
    virtual bool get(Checksum checksum, LHQTexInfo *info) = 0;
    virtual bool save(const wchar_t *path, const wchar_t *filename, int config) = 0;
    virtual bool load(const wchar_t *path, const wchar_t *filename, int config, bool force) = 0;
    virtual bool del(Checksum checksum) = 0;
    virtual bool isCached(Checksum checksum) = 0;
    virtual void clear() = 0;
    virtual bool empty() const = 0;
    virtual uint32 getOptions() const = 0;
    virtual void setOptions(uint32 options) = 0;
    virtual uint64 size() const = 0;
    virtual uint64 totalSize() const = 0;
    virtual uint64 cacheLimit() const = 0;
};

// The largest width and height the enhancer handles.
constexpr int TX_MAX_SIDE = 4096;
