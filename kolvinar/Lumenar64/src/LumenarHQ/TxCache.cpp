// The cache front.
#include "TxCache.h"

#include "TxFileStorage.h"
#include "TxMemoryCache.h"

// Either storage option selects TxFileStorage, which takes no size limit; without one,
// TxMemoryCache gets cachesize. The path and cleaned ident are kept here because save and load
// pass _cachePath and the name from _getFileName to the storage later.
TxCache::TxCache(uint32 options, uint64 cachesize, const wchar_t *cachePath, const wchar_t *ident,
                 dispInfoFuncExt callback)
    : _callback(callback)
{
    if (cachePath != nullptr)
        _cachePath = cachePath;
    _ident = txPathSafeIdent(ident);
    if ((options & (STORAGE_FILE_ENHANCED_CACHE | STORAGE_FILE_HIRES_CACHE)) != 0)
        _pImpl.reset(new TxFileStorage(options, cachePath, callback));
    else
        _pImpl.reset(new TxMemoryCache(options, cachesize, callback));
}

TxCache::~TxCache() = default;

bool TxCache::save()
{
    const int config = _getConfig();
    const tx_wstring filename = _getFileName();
    return _pImpl->save(_cachePath.c_str(), filename.c_str(), config);
}

bool TxCache::load(bool force)
{
    const int config = _getConfig();
    const tx_wstring filename = _getFileName();
    return _pImpl->load(_cachePath.c_str(), filename.c_str(), config, force);
}

// A null ident becomes an empty string. A dot is replaced only in first place, so "../A" becomes
// "_._A": one path component that can't lead to a parent folder.
tx_wstring txPathSafeIdent(const wchar_t *ident)
{
    tx_wstring out = ident != nullptr ? ident : L"";
    for (size_t i = 0; i < out.size(); ++i)
    {
        const wchar_t c = out[i];
        if (c == L'/' || c == L'\\' || static_cast<uint32>(c) < 0x20 || c == 0x7F ||
            (i == 0 && c == L'.'))
            out[i] = L'_';
    }
    return out;
}
