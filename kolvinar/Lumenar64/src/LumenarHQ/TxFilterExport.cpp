// The enhancer's entry points. No exception leaves them: a failure answers false, 0 or nothing.
#include "TxFilter.h"

// Each function here forwards to the single TxFilter held in txFilter and turns its answer into
// plain C types. A successful txfilter_init has to come first: before it, and again after
// txfilter_shutdown, the other calls find a null pointer and answer false or 0. A pack read in
// steps is driven from outside, by calling txfilter_load_step until it answers 0.
extern "C"
{

    int txfilter_init(int maxwidth, int maxheight, int maxbpp, int options, int cachesize,
                      const wchar_t *txCachePath, const wchar_t *txDumpPath,
                      const wchar_t *texPackPath, const wchar_t *ident, dispInfoFuncExt callback)
    {
        // A second init is refused rather than replacing the enhancer, so txfilter_shutdown must
        // come in between. The limits must be positive because TxHiResCache::loadFile divides by
        // its width and height limits.
        if (txFilter != nullptr || maxwidth <= 0 || maxheight <= 0)
            return 0;
        try
        {
            TxFilter *filter = new TxFilter(maxwidth, maxheight, maxbpp, options, cachesize,
                                            txCachePath, txDumpPath, texPackPath, ident, callback);
            // A missing directory ends construction early without an exception, so the object
            // exists but lacks a cache and has to be deleted here.
            if (!filter->complete())
            {
                delete filter;
                return 0;
            }
            // Set last, so no entry point can reach an enhancer that is half built or about to be
            // deleted.
            txFilter = filter;
            return 1;
        }
        catch (...)
        {
            return 0;
        }
    }

    void txfilter_shutdown()
    {
        // The pointer is cleared before the delete, so a call arriving during destruction finds no
        // enhancer, and an exception leaves no dangling pointer.
        TxFilter *filter = txFilter;
        txFilter = nullptr;
        try
        {
            delete filter;
        }
        catch (...)
        {
        }
    }

    bool txfilter_filter(uint8_t *src, int srcwidth, int srcheight, uint16_t srcformat,
                         uint64_t g64crc, LHQTexInfo *info)
    {
        if (txFilter == nullptr)
            return false;
        try
        {
            return txFilter->filter(src, srcwidth, srcheight,
                                    ColorFormat(static_cast<uint32>(srcformat)), g64crc, info) != 0;
        }
        catch (...)
        {
            return false;
        }
    }

    bool txfilter_hirestex(uint64_t g64crc, uint64_t r_crc64, uint16_t *palette, LHQTexInfo *info)
    {
        if (txFilter == nullptr)
            return false;
        try
        {
            return txFilter->hirestex(g64crc, r_crc64, palette, info) != 0;
        }
        catch (...)
        {
            return false;
        }
    }

    uint64_t txfilter_checksum(const uint8_t *src, int width, int height, int size, int rowStride,
                               const uint8_t *palette)
    {
        if (txFilter == nullptr)
            return 0;
        try
        {
            return txFilter->checksum64(const_cast<uint8 *>(src), width, height, size, rowStride,
                                        const_cast<uint8 *>(palette));
        }
        catch (...)
        {
            return 0;
        }
    }

    bool txfilter_dmptx(uint8_t *src, int width, int height, int rowStridePixel, uint16_t gfmt,
                        uint16_t n64fmt, uint64_t r_crc64)
    {
        if (txFilter == nullptr)
            return false;
        try
        {
            return txFilter->dmptx(src, width, height, rowStridePixel,
                                   ColorFormat(static_cast<uint32>(gfmt)), n64fmt, r_crc64) != 0;
        }
        catch (...)
        {
            return false;
        }
    }

    int txfilter_load_step(int maxFiles, int *read, int *total)
    {
        *read = *total = 0;
        // A negative count is stopped here because the cast to size_t below would turn it into a
        // huge one.
        if (txFilter == nullptr || maxFiles <= 0)
            return 0;
        try
        {
            // The counts reach the caller only after loadStep returns; if it throws, both stay 0.
            size_t r = 0, t = 0;
            const bool more = txFilter->loadStep(static_cast<size_t>(maxFiles), &r, &t);
            *read = static_cast<int>(r);
            *total = static_cast<int>(t);
            return more ? 1 : 0;
        }
        catch (...)
        {
            return 0;
        }
    }
    bool txfilter_reloadhirestex()
    {
        if (txFilter == nullptr)
            return false;
        try
        {
            return txFilter->reloadhirestex() != 0;
        }
        catch (...)
        {
            return false;
        }
    }

    bool txfilter_dumpcache()
    {
        if (txFilter == nullptr)
            return false;
        try
        {
            txFilter->dumpcache();
            // True tells only that no exception occurred, not that a file was written.
            return true;
        }
        catch (...)
        {
            return false;
        }
    }

} // extern "C"
