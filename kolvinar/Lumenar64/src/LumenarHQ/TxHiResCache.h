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
    // Reads up to maxFiles more files of a pack whose reading runs in steps (HIRES_LOAD_IN_STEPS
    // at construction); true while files remain. Once all are read, the cache file is saved
    // where the options ask for it.
    bool loadStep(size_t maxFiles);
    bool loading() const
    {
        return _next < _pending.size();
    }
    // The files of the running or last reading: read so far, and in all.
    size_t filesRead() const
    {
        return _next;
    }
    size_t filesTotal() const
    {
        return _pending.size();
    }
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
    // Lists the pack: its folders, and each file to read in walk order. resOk when it holds
    // something to read.
    LoadResult startLoad(boolean replace);
    LoadResult listFolder(const tx_wstring &dir_path);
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
    // The pack's listing: each folder with its entries (lower-cased narrow name, own name), and
    // the files to read as (folder, entry); _next is the next one.
    struct Folder
    {
        tx_wstring path;
        std::vector<std::pair<std::string, tx_wstring>> entries;
    };
    std::vector<Folder> _folders;
    std::vector<std::pair<uint32, uint32>> _pending;
    size_t _next = 0;
    boolean _replace = 0;
    bool _saveWhenRead = false;
    bool _loadFailed = false;
};
