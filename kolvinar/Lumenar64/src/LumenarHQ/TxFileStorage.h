// The texture storage file: textures kept in one file on disk, with only an index from
// checksum to record offset in memory.
#pragma once

#include <fstream>
#include <string>
#include <unordered_map>

#include "TxInternal.h"

class TxFileStorage : public TxCacheImpl
{
public:
    TxFileStorage(uint32 options, const wchar_t *cachePath, dispInfoFuncExt callback);
    ~TxFileStorage() override;

    bool add(Checksum checksum, LHQTexInfo *info, int dataSize) override;
    bool get(Checksum checksum, LHQTexInfo *info) override;
    // Writes the index behind the last record, then the header; false when a write or the
    // close fails.
    bool save(const wchar_t *path, const wchar_t *filename, int config) override;
    // False for a missing, never saved, unfinished or foreign file, and for a header or index
    // that does not lie within the file.
    bool load(const wchar_t *path, const wchar_t *filename, int config, bool force) override;
    bool del(Checksum) override
    {
        return false;
    }
    bool isCached(Checksum checksum) override
    {
        return _storage.count(checksum._checksum) != 0;
    }
    void clear() override;
    bool empty() const override
    {
        return _storage.empty();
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
        return _storage.size();
    }
    uint64 totalSize() const override
    {
        return _totalSize;
    }
    uint64 cacheLimit() const override
    {
        return 0;
    }

private:
    typedef std::unordered_map<uint64, int64_t> StorageMap;

    bool open(bool forRead);
    bool writeData(uint32 dataSize, const LHQTexInfo &info);
    bool readData(LHQTexInfo &info);
    void buildFullPath();
    bool openForRead();
    bool openForWrite();

    static const int _fakeConfig = -1;
    static const int64_t _initialPos = 12;

    uint32 _options;
    tx_wstring _cachePath;
    tx_wstring _filename;
    std::string _fullPath;
    dispInfoFuncExt _callback;
    uint64 _totalSize = 0;
    StorageMap _storage;
    uint8 *_gzdest0 = nullptr;
    uint8 *_gzdest1 = nullptr;
    uint32 _gzdestLen = 0;
    std::ifstream _infile;
    std::ofstream _outfile;
    int64_t _storagePos = 0;
    bool _dirty = false;
};
