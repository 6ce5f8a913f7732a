// The texture enhancer: hi-res replacements from texture packs, enhanced (upscaled, filtered,
// reduced) copies kept in a cache, pack keys, and texture dumps. At most one exists, in
// txFilter; the txfilter_* entry points create, drive and destroy it.
#pragma once

#include <memory>

#include "TxHiResCache.h"
#include "TxImage.h"
#include "TxInternal.h"
#include "TxQuantize.h"
#include "TxTexCache.h"

class TxFilter
{
public:
    TxFilter(int maxwidth, int maxheight, int maxbpp, int options, int cachesize,
             const wchar_t *texCachePath, const wchar_t *texDumpPath, const wchar_t *texPackPath,
             const wchar_t *ident, dispInfoFuncExt callback);
    ~TxFilter();

    // False when construction stopped at a missing directory: such an enhancer is not kept.
    bool complete() const
    {
        return _txTexCache != nullptr && _txHiResCache != nullptr;
    }

    boolean filter(uint8 *src, int srcwidth, int srcheight, ColorFormat srcformat, uint64 g64crc,
                   LHQTexInfo *info);
    boolean hirestex(uint64 g64crc, uint64 r_crc64, uint16 *palette, LHQTexInfo *info);
    uint64 checksum64(uint8 *src, int width, int height, int size, int rowStride, uint8 *palette);
    boolean dmptx(uint8 *src, int width, int height, int rowStridePixel, ColorFormat gfmt,
                  uint16 n64fmt, uint64 r_crc64);
    boolean reloadhirestex();
    // Reads up to maxFiles more files of a pack read in steps; true while files remain. read and
    // total count the pack's files.
    bool loadStep(size_t maxFiles, size_t *read, size_t *total);
    void dumpcache();

private:
    void clear();
    // The scratch buffer a step writes to when it reads from source.
    uint8 *destinationFor(const uint8 *source) const
    {
        return source == _tex1 ? _tex2 : _tex1;
    }

    int _numcore = 1;
    uint8 *_tex1 = nullptr;
    uint8 *_tex2 = nullptr;
    int _maxwidth = 0;
    int _maxheight = 0;
    int _maxbpp = 0;
    int _options = 0;
    int _cacheSize = 0;
    tx_wstring _ident;
    tx_wstring _dumpPath;
    std::unique_ptr<TxQuantize> _txQuantize;
    std::unique_ptr<TxTexCache> _txTexCache;
    std::unique_ptr<TxHiResCache> _txHiResCache;
    std::unique_ptr<TxImage> _txImage;
    boolean _initialized = 0;
};

extern TxFilter *txFilter;
