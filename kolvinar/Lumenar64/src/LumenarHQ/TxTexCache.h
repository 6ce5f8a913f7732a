// The enhanced-texture cache: textures the front has filtered or upscaled, under the source
// texture's checksum.
#pragma once

#include "TxCache.h"

class TxTexCache : public TxCache
{
public:
    TxTexCache(int options, int cachesize, const wchar_t *cachePath, const wchar_t *ident,
               dispInfoFuncExt callback);
    ~TxTexCache() override = default;

    bool add(uint64 checksum, LHQTexInfo *info);
    // Saves the cache file when it is in use and not up to date.
    void dump();

private:
    tx_wstring _getFileName() const override;
    int _getConfig() const override;

    bool _cacheDumped = false;
};
