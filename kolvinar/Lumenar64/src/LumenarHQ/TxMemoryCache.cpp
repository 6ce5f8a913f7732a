// The in-memory cache storage and its gzip cache file.
#include "TxMemoryCache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <zlib.h>

#include "TxUtil.h"
#include "main/util.h"
#include "osal/osal_files.h"

namespace
{

// One record's fields before its data, packed little-endian.
constexpr size_t kRecordHeader = 29;

// Copies bytes in the machine's own order. memcpy is needed because record fields are not aligned:
// the size sits at offset 25.
void put32(uint8 *p, uint32 v)
{
    std::memcpy(p, &v, 4);
}

uint32 get32(const uint8 *p)
{
    uint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// gzwrite returns 0 on error, so an empty block is answered before the call and a short count is a
// failure.
bool gzwriteAll(gzFile file, const void *data, size_t len)
{
    return len == 0 || gzwrite(file, data, static_cast<unsigned>(len)) == static_cast<int>(len);
}

} // namespace

// Compression works in two buffers owned by TxMemBuf, so they are never freed here, and other
// users of that instance can overwrite them.
TxMemoryCache::TxMemoryCache(uint32 options, uint64 cacheLimit, dispInfoFuncExt callback)
    : _options(options), _callback(callback), _cacheLimit(cacheLimit)
{
    if ((_options & (COMPRESS_ENHANCED_CACHE | COMPRESS_HIRES_CACHE)) != 0)
    {
        TxMemBuf *buf = TxMemBuf::getInstance();
        _gzdest0 = buf->get(0);
        _gzdest1 = buf->get(1);
        const uint32 s0 = buf->size_of(0);
        const uint32 s1 = buf->size_of(1);
        // Either buffer may become the target, so the smaller size is the limit for both.
        _gzdestLen = s0 < s1 ? s0 : s1;
        if (_gzdest0 == nullptr || _gzdest1 == nullptr || _gzdestLen == 0)
        {
            // Without usable buffers the cache goes on uncompressed; clearing the bits keeps add
            // from using null targets.
            _options &= ~(COMPRESS_ENHANCED_CACHE | COMPRESS_HIRES_CACHE);
            _gzdest0 = _gzdest1 = nullptr;
            _gzdestLen = 0;
        }
    }
}

TxMemoryCache::~TxMemoryCache()
{
    clear();
}

// The first texture stored for a key wins; a second one is refused. A dataSize of 0 means raw
// texels, whose size is worked out here and which may be compressed; a positive one means a block
// to be stored exactly as it is, with info->format already describing it. The cache keeps its own
// copy.
bool TxMemoryCache::add(Checksum checksum, LHQTexInfo *info, int dataSize)
{
    if (!checksum || info == nullptr || info->data == nullptr ||
        _cache.count(checksum._checksum) != 0)
        return false;
    uint32 format = info->format;
    uint8 *source = info->data;
    if (dataSize == 0)
    {
        dataSize = TxUtil::sizeofTx(info->width, info->height, ColorFormat(format));
        if (dataSize == 0)
            return false;
        if ((_options & (COMPRESS_ENHANCED_CACHE | COMPRESS_HIRES_CACHE)) != 0)
        {
            // get hands out expanded texels in _gzdest0, so data from there must be compressed
            // into the other buffer or it would overwrite its own input.
            uint8 *dest = info->data == _gzdest0 ? _gzdest1 : _gzdest0;
            uLongf destLen = _gzdestLen;
            // If compression fails, for example because the result does not fit, source and
            // dataSize still describe the raw texels and those are stored.
            if (compress2(dest, &destLen, info->data, static_cast<uLong>(dataSize), 1) == Z_OK)
            {
                dataSize = static_cast<int>(destLen);
                source = dest;
                // The top bit of the format marks a compressed block; get and load test it.
                format |= 0x80000000u;
            }
        }
    }
    else if (dataSize < 0)
    {
        return false;
    }

    const uint64 stored = static_cast<uint64>(dataSize);
    if (_cacheLimit != 0)
    {
        // total counts the new block in advance. With a limit of 100, 90 held and 30 coming, it is
        // 120; dropping an entry of 25 brings it to 95, and _totalSize becomes 65 until the block
        // is stored.
        uint64 total = _totalSize + stored;
        if (total > _cacheLimit)
        {
            // The front of the list holds the key unused for longest, as add and get both put keys
            // at the back.
            auto itList = _cachelist.begin();
            while (itList != _cachelist.end() && total > _cacheLimit)
            {
                auto itMap = _cache.find(*itList);
                if (itMap != _cache.end())
                {
                    total -= static_cast<uint64>(itMap->second->size);
                    std::free(itMap->second->info.data);
                    delete itMap->second;
                    _cache.erase(itMap);
                }
                ++itList;
            }
            // Done after the loop in one go, so itList stays valid while it walks.
            _cachelist.erase(_cachelist.begin(), itList);
        }
        // Set before the allocation, so the count matches the entries left even if malloc fails.
        _totalSize = total - stored;
    }

    uint8 *block = static_cast<uint8 *>(std::malloc(static_cast<size_t>(dataSize)));
    if (block == nullptr)
        return false;
    std::memcpy(block, source, static_cast<size_t>(dataSize));
    TXCACHE *entry = new TXCACHE;
    entry->info = *info;
    entry->info.data = block;
    entry->info.format = format;
    entry->size = dataSize;
    if (_cacheLimit != 0)
    {
        _cachelist.push_back(checksum._checksum);
        // The entry remembers its place in the list, so get and del can unlink it without a
        // search. With no limit the list stays empty and this field is unused.
        entry->it = std::prev(_cachelist.end());
    }
    _cache.insert(std::make_pair(checksum._checksum, entry));
    _totalSize += stored;
    return true;
}

// An uncompressed hit points info->data at the cache's own block, valid until that entry is
// dropped. A compressed hit points it at _gzdest0, valid until the next use of that buffer. The
// caller frees neither.
bool TxMemoryCache::get(Checksum checksum, LHQTexInfo *info)
{
    if (!checksum || _cache.empty() || info == nullptr)
        return false;
    auto itMap = _cache.find(checksum._checksum);
    if (itMap == _cache.end())
        return false;
    TXCACHE *entry = itMap->second;
    *info = entry->info;
    if (_cacheLimit != 0)
    {
        // Moves the key to the back, so a texture just used is the last to be evicted.
        _cachelist.erase(entry->it);
        _cachelist.push_back(checksum._checksum);
        entry->it = std::prev(_cachelist.end());
    }
    if ((info->format & 0x80000000u) == 0)
        return true;
    if (_gzdest0 == nullptr)
        return false;
    const uint32 format = info->format & 0x7FFFFFFFu;
    uLongf destLen = _gzdestLen;
    // The expanded length must equal the size computed from width, height and format; otherwise a
    // reader trusting those fields could run past the texels.
    if (uncompress(_gzdest0, &destLen, entry->info.data, static_cast<uLong>(entry->size)) != Z_OK ||
        destLen !=
            static_cast<uLongf>(TxUtil::sizeofTx(info->width, info->height, ColorFormat(format))))
        return false;
    // The mark is removed only from the caller's copy; the entry stays compressed.
    info->format = format;
    info->data = _gzdest0;
    return true;
}

bool TxMemoryCache::del(Checksum checksum)
{
    if (!checksum || _cache.empty())
        return false;
    auto itMap = _cache.find(checksum._checksum);
    if (itMap == _cache.end())
        return false;
    // The list is empty when there is no limit, and then the entry's iterator was never set.
    if (!_cachelist.empty())
        _cachelist.erase(itMap->second->it);
    std::free(itMap->second->info.data);
    _totalSize -= static_cast<uint64>(itMap->second->size);
    delete itMap->second;
    _cache.erase(itMap);
    return true;
}

// Unlike get, this leaves the eviction order as it is. Key 0 is never found, since add refuses it.
bool TxMemoryCache::isCached(Checksum checksum)
{
    return _cache.count(checksum._checksum) != 0;
}

// Blocks and entries are held by raw pointers, so they must be freed before the map forgets them.
void TxMemoryCache::clear()
{
    for (auto &item : _cache)
    {
        std::free(item.second->info.data);
        delete item.second;
    }
    _cache.clear();
    _cachelist.clear();
    _totalSize = 0;
}

// Writes the config word, then for each entry a 29-byte record followed by its block as held,
// compressed or not. An empty cache writes nothing and leaves an existing file alone.
bool TxMemoryCache::save(const wchar_t *path, const wchar_t *filename, int config)
{
    if (_cache.empty())
        return false;
    osal_mkdirp(path);
    const std::string full = txJoinPath(path, filename);
    if (full.empty())
        return false;
    // The data goes to a temporary file that is renamed over the old one only when complete, so a
    // failed save leaves the earlier cache file in place.
    const std::string temporary = txTemporaryPath(full);
    gzFile file = gzopen(temporary.c_str(), "wb1");
    if (file == nullptr)
        return false;
    uint8 word[4];
    put32(word, static_cast<uint32>(config));
    bool ok = gzwriteAll(file, word, 4);
    int written = 0;
    for (auto it = _cache.begin(); ok && it != _cache.end(); ++it)
    {
        const LHQTexInfo &info = it->second->info;
        uint8 record[kRecordHeader];
        // Offsets: key 0, width 8, height 12, format 16, texture format 20, pixel type 22, hi-res
        // flag 24, size 25. load reads the same places, so both must change together.
        std::memcpy(record, &it->first, 8);
        put32(record + 8, static_cast<uint32>(info.width));
        put32(record + 12, static_cast<uint32>(info.height));
        put32(record + 16, info.format);
        std::memcpy(record + 20, &info.texture_format, 2);
        std::memcpy(record + 22, &info.pixel_type, 2);
        record[24] = info.is_hires_tex;
        put32(record + 25, static_cast<uint32>(it->second->size));
        ok = gzwriteAll(file, record, sizeof(record)) &&
             gzwriteAll(file, info.data, static_cast<size_t>(it->second->size));
        if (ok && _callback != nullptr)
            _callback(L"Total textures saved to HDD: %d\n", ++written);
    }
    // gzclose writes out what is still buffered, so a full disk may show only here.
    if (gzclose(file) != Z_OK)
        ok = false;
    if (ok && std::rename(temporary.c_str(), full.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

// Adds to what the cache already holds, and an entry already there wins over the file's. Records
// read before a damaged one stay in the cache even though the result is then false.
bool TxMemoryCache::load(const wchar_t *path, const wchar_t *filename, int config, bool force)
{
    const std::string full = txJoinPath(path, filename);
    if (full.empty())
        return false;
    // Only a regular file is read: a FIFO or device in its place is passed over.
    const int fd = open_regular_file(full.c_str());
    if (fd < 0)
        return false;
    // On success the gzFile takes over the descriptor and gzclose closes it; on failure it must
    // still be closed here.
    gzFile file = gzdopen(fd, "rb");
    if (file == nullptr)
    {
        ::close(fd);
        return false;
    }
    bool damaged = false;
    uint8 word[4];
    if (gzread(file, word, 4) != 4)
    {
        gzclose(file);
        return false;
    }
    // A file written under other settings is refused unless force is set.
    if (static_cast<int>(get32(word)) != config && !force)
    {
        gzclose(file);
        return false;
    }
    for (;;)
    {
        uint8 record[kRecordHeader];
        const int got = gzread(file, record, sizeof(record));
        // Only an end exactly between two records is a normal end; a partial record counts as
        // damage.
        if (got == 0 && gzeof(file))
            break;
        if (got != static_cast<int>(sizeof(record)))
        {
            damaged = true;
            break;
        }
        uint64 checksum;
        std::memcpy(&checksum, record, 8);
        LHQTexInfo info{};
        info.width = static_cast<int>(get32(record + 8));
        info.height = static_cast<int>(get32(record + 12));
        info.format = get32(record + 16);
        std::memcpy(&info.texture_format, record + 20, 2);
        std::memcpy(&info.pixel_type, record + 22, 2);
        info.is_hires_tex = record[24];
        const int dataSize = static_cast<int>(get32(record + 25));
        // Runs before the size is used for malloc and gzread, as these numbers come straight from
        // the file.
        if (checksum == 0 ||
            !txCheckStoredTexture(info.width, info.height, info.format, dataSize, _gzdestLen))
        {
            damaged = true;
            break;
        }
        uint8 *data = static_cast<uint8 *>(std::malloc(static_cast<size_t>(dataSize)));
        if (data == nullptr)
        {
            // When memory runs out, only this texture is skipped: moving past its block puts the
            // stream at the next record.
            if (gzseek(file, dataSize, SEEK_CUR) < 0)
            {
                damaged = true;
                break;
            }
            continue;
        }
        if (gzread(file, data, static_cast<unsigned>(dataSize)) != dataSize)
        {
            std::free(data);
            damaged = true;
            break;
        }
        info.data = data;
        // A compressed block is passed with its size and kept as it is. A raw one is passed with
        // 0, so add computes the size and compresses it if the present options ask for that.
        add(checksum, &info, (info.format & 0x80000000u) != 0 ? dataSize : 0);
        // add made its own copy or refused the texture, so this buffer is freed either way.
        std::free(data);
        if (_callback != nullptr && (_cache.size() % 100 == 0 || gzeof(file)))
            _callback(L"[%d] total mem:%.02fmb - %ls\n", static_cast<int>(_cache.size()),
                      static_cast<double>(static_cast<float>(_totalSize) * 0.000001f), filename);
    }
    gzclose(file);
    return !damaged && !_cache.empty();
}
