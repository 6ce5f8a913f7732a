// The in-memory cache storage: a private copy of every texture, zlib-compressed when the
// options ask for it, within an optional byte limit (least recently used textures go first),
// saved to and loaded from one gzip cache file.
#pragma once

#include <list>
#include <map>

#include "TxInternal.h"

class TxMemoryCache : public TxCacheImpl
{
public:
    TxMemoryCache(uint32 options, uint64 cacheLimit, dispInfoFuncExt callback);
    ~TxMemoryCache() override;

    bool add(Checksum checksum, LHQTexInfo *info, int dataSize) override;
    bool get(Checksum checksum, LHQTexInfo *info) override;
    // Writes the cache file under a temporary name and renames it into place; false when the
    // cache is empty or the file cannot be written (no partial file stays).
    bool save(const wchar_t *path, const wchar_t *filename, int config) override;
    // False when the file is missing, tagged with another word (without force), damaged in any
    // field, or yields no entry.
    bool load(const wchar_t *path, const wchar_t *filename, int config, bool force) override;
    bool del(Checksum checksum) override;
    bool isCached(Checksum checksum) override;
    void clear() override;
    bool empty() const override
    {
        return _cache.empty();
    }
    uint32 getOptions() const override
    {
        return _options;
    }
    void setOptions(uint32 options) override
    {
        _options = options;
    }
    uint64 size() const override
    {
        return _cache.size();
    }
    uint64 totalSize() const override
    {
        return _totalSize;
    }
    uint64 cacheLimit() const override
    {
        return _cacheLimit;
    }

private:
    struct TXCACHE
    {
        int size;
        LHQTexInfo info;
        std::list<uint64>::iterator it;
    };

    uint32 _options;
    dispInfoFuncExt _callback;
    uint64 _cacheLimit;
    uint64 _totalSize = 0;
    std::map<uint64, TXCACHE *> _cache;
    std::list<uint64> _cachelist;
    uint8 *_gzdest0 = nullptr;
    uint8 *_gzdest1 = nullptr;
    uint32 _gzdestLen = 0;
};
