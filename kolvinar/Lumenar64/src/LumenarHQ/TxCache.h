// The common base of the two texture caches: one storage (memory cache or storage file) chosen
// from the options word, and the save and load that name the cache file.
#pragma once

#include <memory>

#include "TxInternal.h"

class TxCache
{
public:
    virtual ~TxCache();

    bool add(Checksum checksum, LHQTexInfo *info, int dataSize = 0)
    {
        return _pImpl->add(checksum, info, dataSize);
    }
    bool get(Checksum checksum, LHQTexInfo *info)
    {
        return _pImpl->get(checksum, info);
    }
    bool del(Checksum checksum)
    {
        return _pImpl->del(checksum);
    }
    bool isCached(Checksum checksum)
    {
        return _pImpl->isCached(checksum);
    }
    void clear()
    {
        _pImpl->clear();
    }
    bool empty() const
    {
        return _pImpl->empty();
    }
    uint32 getOptions() const
    {
        return _pImpl->getOptions();
    }
    void setOptions(uint32 options)
    {
        _pImpl->setOptions(options);
    }
    uint64 size() const
    {
        return _pImpl->size();
    }
    uint64 totalSize() const
    {
        return _pImpl->totalSize();
    }
    uint64 cacheLimit() const
    {
        return _pImpl->cacheLimit();
    }

    bool save();
    bool load(bool force);

protected:
    TxCache(uint32 options, uint64 cachesize, const wchar_t *cachePath, const wchar_t *ident,
            dispInfoFuncExt callback);

    virtual tx_wstring _getFileName() const = 0;
    virtual int _getConfig() const = 0;

    std::unique_ptr<TxCacheImpl> _pImpl;
    tx_wstring _ident;
    tx_wstring _cachePath;
    dispInfoFuncExt _callback;
};

// The ident of a game as it may appear in a path: '/', '\', control characters and a leading
// '.' are replaced by '_'; any other name stays as it is.
tx_wstring txPathSafeIdent(const wchar_t *ident);
