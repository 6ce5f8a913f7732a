// The hi-res texture cache: replacement textures of a hi-res texture pack, filled from its
// cache file or by walking the pack.
#pragma once

#include <memory>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "TxCache.h"
#include "TxImage.h"
#include "TxQuantize.h"
#include "TxReSample.h"

class TxHiResCache : public TxCache
{
public:
    TxHiResCache(int maxwidth, int maxheight, int maxbpp, int options, const wchar_t *cachePath,
                 const wchar_t *texPackPath, const wchar_t *ident, dispInfoFuncExt callback);
    ~TxHiResCache() override;

    // Walks the pack again: with replace false the cache is emptied first and the first file
    // met for a key wins. True when the walk ran to its end (or was aborted).
    bool load(boolean replace);
    // Saves the cache file when it is in use, not up to date, complete and not empty.
    void dump();

private:
    enum LoadResult
    {
        resOk = 0,
        resNotFound = 1,
        resError = 2
    };

    tx_wstring _getFileName() const override;
    int _getConfig() const override;
    boolean _HiResTexPackPathExists() const;
    LoadResult loadHiResTextures(const tx_wstring &dir_path, boolean replace);
    // One file of the pack: skipped silently, stored, or resError.
    LoadResult loadFile(const tx_wstring &dir_path, const tx_wstring &name,
                        const std::vector<std::pair<std::string, tx_wstring>> &entries,
                        boolean replace);
    uint8 *readImage(const tx_wstring &dir_path, const tx_wstring &name, bool png, int *width,
                     int *height, ColorFormat *format);

    int _maxwidth;
    int _maxheight;
    int _maxbpp;
    bool _abortLoad = false;
    bool _cacheDumped = false;
    std::unique_ptr<TxImage> _txImage;
    std::unique_ptr<TxQuantize> _txQuantize;
    std::unique_ptr<TxReSample> _txReSample;
    tx_wstring _texPackPath;
    // Folders on the path of the running walk (device, inode), so that a folder link that
    // leads back up is not walked again.
    std::vector<std::pair<dev_t, ino_t>> _walkPath;
};
