// The enhanced-texture cache.
#include "TxTexCache.h"

TxTexCache::TxTexCache(int options, int cachesize, const wchar_t *cachePath, const wchar_t *ident,
                       dispInfoFuncExt callback)
    : TxCache(static_cast<uint32>(options) & 0xFF5FFFFFu,
              static_cast<uint64>(cachesize < 0 ? 0 : cachesize), cachePath, ident, callback)
{
    if (_cachePath.empty() || _ident.empty())
        setOptions(getOptions() & 0xFEEFFFFFu);
    if ((getOptions() & (SAVE_ENHANCED_CACHE | STORAGE_FILE_ENHANCED_CACHE)) != 0)
    {
        _cacheDumped = TxCache::load(false);
        if (!_cacheDumped)
            clear();
    }
}

bool TxTexCache::add(uint64 checksum, LHQTexInfo *info)
{
    const bool added = TxCache::add(checksum, info, 0);
    if (added)
        _cacheDumped = false;
    return added;
}

void TxTexCache::dump()
{
    if ((getOptions() & (SAVE_ENHANCED_CACHE | STORAGE_FILE_ENHANCED_CACHE)) != 0 && !_cacheDumped)
        _cacheDumped = save();
}

tx_wstring TxTexCache::_getFileName() const
{
    tx_wstring name = _ident + L"_MEMORYCACHE." +
                      ((getOptions() & STORAGE_FILE_ENHANCED_CACHE) != 0 ? L"hts" : L"htc");
    for (wchar_t &c : name)
        if (c == L':')
            c = L'-';
    return name;
}

int TxTexCache::_getConfig() const
{
    return static_cast<int>(getOptions() & 0x20500FFFu);
}
