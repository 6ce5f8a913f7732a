// The texture storage file.
#include "TxFileStorage.h"

#include <cstring>
#include <vector>

#include <win32/findapi.h>
#include <zlib.h>

#include "TxUtil.h"
#include "main/util.h"
#include "osal/osal_files.h"

namespace
{

// One record's fields before its data, packed little-endian.
constexpr size_t kRecordHeader = 21;

// Writes the value's bytes as they lie in memory. The callers name the type explicitly, because
// its size is the field's width in the file.
template <typename T>
void writeValue(std::ofstream &out, T value)
{
    out.write(reinterpret_cast<const char *>(&value), sizeof(value));
}

template <typename T>
bool readValue(std::ifstream &in, T &value)
{
    in.read(reinterpret_cast<char *>(&value), sizeof(value));
    // A short read sets the stream's fail bit, so true means that the whole value arrived.
    return in.good();
}

} // namespace

// The two scratch buffers belong to the shared TxMemBuf, so it must be initialised before this
// object is made. They are only borrowed here and never freed.
TxFileStorage::TxFileStorage(uint32 options, const wchar_t *cachePath, dispInfoFuncExt callback)
    : _options(options), _callback(callback)
{
    if (cachePath != nullptr)
        _cachePath = cachePath;
    TxMemBuf *buf = TxMemBuf::getInstance();
    _gzdest0 = buf->get(0);
    _gzdest1 = buf->get(1);
    const uint32 s0 = buf->size_of(0);
    const uint32 s1 = buf->size_of(1);
    // Either buffer may be the source or the target of a compression, so the smaller size is the
    // limit for both.
    _gzdestLen = s0 < s1 ? s0 : s1;
    if (_gzdest0 == nullptr || _gzdest1 == nullptr || _gzdestLen == 0)
    {
        // Without both buffers there is nowhere to compress to. Records can still be added
        // uncompressed, but readData refuses every record while _gzdest0 is null.
        _options &= ~(COMPRESS_ENHANCED_CACHE | COMPRESS_HIRES_CACHE);
        _gzdestLen = 0;
        _gzdest0 = _gzdest1 = nullptr;
    }
}

TxFileStorage::~TxFileStorage()
{
    if (_outfile.is_open())
        _outfile.close();
    if (_infile.is_open())
        _infile.close();
}

void TxFileStorage::buildFullPath()
{
    const tx_wstring full = _cachePath + L"/" + _filename;
    char narrow[520];
    // A failed conversion leaves the path empty, and open refuses an empty path.
    _fullPath = win32_wide_to_utf8(full.c_str(), narrow, sizeof(narrow)) ? narrow : "";
}

// Keeps at most one of the two streams open. Closing the output stream first also flushes its
// records, so that a following read finds them in the file.
bool TxFileStorage::open(bool forRead)
{
    if (_infile.is_open())
        _infile.close();
    if (_outfile.is_open())
        _outfile.close();
    // The storage file is used only when it is a regular file (or not there yet): a FIFO or
    // device in its place is left alone.
    if (_fullPath.empty() || !regular_or_missing(_fullPath.c_str()))
        return false;
    if (forRead)
    {
        _infile.clear();
        _infile.open(_fullPath, std::ios::in | std::ios::binary);
        return _infile.good();
    }
    _outfile.clear();
    if (osal_path_existsA(_fullPath.c_str()))
    {
        // Opening with in and out together keeps the existing contents; out alone would truncate
        // the file and lose its records.
        _outfile.open(_fullPath, std::ios::in | std::ios::out | std::ios::binary);
        return _outfile.good();
    }
    if (osal_mkdirp(_cachePath.c_str()) != 0)
        return false;
    _outfile.open(_fullPath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!_outfile.good())
        return false;
    // A new file starts with a 12-byte header: a 4-byte config and an 8-byte index position. The
    // config of -1 makes load refuse the file until a save has written the real one, and the first
    // record goes to offset 12.
    writeValue<int32_t>(_outfile, _fakeConfig);
    _storagePos = _initialPos;
    writeValue<int64_t>(_outfile, _storagePos);
    return _outfile.good();
}

bool TxFileStorage::openForRead()
{
    if (_outfile.is_open() || !_infile.is_open())
        return open(true);
    // An earlier read may have left end-of-file or fail bits set, and these would make the next
    // seek or read fail.
    _infile.clear();
    return true;
}

bool TxFileStorage::openForWrite()
{
    if (_infile.is_open() || !_outfile.is_open())
        return open(false);
    return _outfile.good();
}

// Writes one record at the current put position: 21 bytes of fields, then the data. The field
// order and widths must match the offsets in readData.
bool TxFileStorage::writeData(uint32 dataSize, const LHQTexInfo &info)
{
    if (info.data == nullptr || dataSize == 0)
        return false;
    writeValue<int32_t>(_outfile, info.width);
    writeValue<int32_t>(_outfile, info.height);
    writeValue<uint32>(_outfile, info.format);
    writeValue<uint16>(_outfile, info.texture_format);
    writeValue<uint16>(_outfile, info.pixel_type);
    writeValue<uint8>(_outfile, info.is_hires_tex);
    writeValue<uint32>(_outfile, dataSize);
    _outfile.write(reinterpret_cast<const char *>(info.data), dataSize);
    return _outfile.good();
}

// Appends a record at _storagePos and notes its offset in the index. A checksum already present is
// refused, so stored records are not replaced. A dataSize of 0 means plain pixels, whose size is
// worked out here and which may be compressed; a positive one means that the data is stored just
// as given.
bool TxFileStorage::add(Checksum checksum, LHQTexInfo *info, int dataSize)
{
    if (!checksum || info == nullptr || info->data == nullptr ||
        _storage.count(checksum._checksum) != 0)
        return false;
    if (!openForWrite())
        return false;
    if (!_dirty)
    {
        // The file is unfinished until the next save writes its index.
        _outfile.seekp(4, std::ios::beg);
        // After a load or save, _storagePos is where the index begins, so the first new record
        // overwrites that index. The position of -1 must be on its way to the file before that
        // happens, or the header would name an index that is gone.
        writeValue<int64_t>(_outfile, -1);
        _outfile.flush();
        if (!_outfile.good())
            return false;
    }
    // The changes to format and data go into a copy, so the caller's info keeps describing the
    // plain pixels.
    LHQTexInfo stored = *info;
    if (dataSize == 0)
    {
        dataSize = TxUtil::sizeofTx(info->width, info->height, ColorFormat(info->format));
        if (dataSize == 0)
            return false;
        if ((_options & (COMPRESS_ENHANCED_CACHE | COMPRESS_HIRES_CACHE)) != 0)
        {
            // The texture may itself lie in a scratch buffer, so the compressed bytes go to the
            // other one.
            uint8 *dest = info->data == _gzdest0 ? _gzdest1 : _gzdest0;
            uLongf destLen = _gzdestLen;
            // Level 1 is zlib's fastest. If the result doesn't fit the buffer, the call fails and
            // the record is stored uncompressed.
            if (compress2(dest, &destLen, info->data, static_cast<uLong>(dataSize), 1) == Z_OK)
            {
                stored.data = dest;
                dataSize = static_cast<int>(destLen);
                // The top bit of the stored format marks zlib data; readData tests it and strips
                // it again.
                stored.format |= 0x80000000u;
            }
        }
    }
    else if (dataSize < 0)
    {
        return false;
    }
    _outfile.seekp(_storagePos, std::ios::beg);
    if (!writeData(static_cast<uint32>(dataSize), stored) || !_outfile.good())
    {
        _outfile.clear();
        return false;
    }
    // The index and _storagePos move on only after a complete write, so a failed record has no
    // entry and the next one is written over it. With 100 data bytes at offset 12, _storagePos
    // becomes 12 + 21 + 100 = 133.
    _storage[checksum._checksum] = _storagePos;
    _storagePos = static_cast<int64_t>(_outfile.tellp());
    _dirty = true;
    _totalSize += static_cast<uint64>(dataSize);
    return true;
}

// Reads the record at the current get position. On success info.data points into a scratch buffer,
// so the pixels last only until something else writes to that buffer.
bool TxFileStorage::readData(LHQTexInfo &info)
{
    uint8 header[kRecordHeader];
    _infile.read(reinterpret_cast<char *>(header), sizeof(header));
    if (!_infile.good())
        return false;
    uint32 dataSize;
    // The fields are packed, with dataSize at offset 17, so they are copied out bytewise instead
    // of being read through a possibly misaligned pointer.
    std::memcpy(&info.width, header, 4);
    std::memcpy(&info.height, header + 4, 4);
    std::memcpy(&info.format, header + 8, 4);
    std::memcpy(&info.texture_format, header + 12, 2);
    std::memcpy(&info.pixel_type, header + 14, 2);
    info.is_hires_tex = header[16];
    std::memcpy(&dataSize, header + 17, 4);
    // The size comes from the file and must be checked before the read, which would otherwise run
    // past the end of _gzdest0.
    if (dataSize == 0 || _gzdest0 == nullptr || dataSize > _gzdestLen)
        return false;
    if (!txCheckStoredTexture(info.width, info.height, info.format, dataSize, _gzdestLen))
        return false;
    _infile.read(reinterpret_cast<char *>(_gzdest0), dataSize);
    if (!_infile.good())
        return false;
    if ((info.format & 0x80000000u) == 0)
    {
        info.data = _gzdest0;
        return true;
    }
    const uint32 format = info.format & 0x7FFFFFFFu;
    uLongf destLen = _gzdestLen;
    // The unpacked length must equal the size implied by width, height and format, because users
    // of the texture derive its extent from those fields.
    if (uncompress(_gzdest1, &destLen, _gzdest0, dataSize) != Z_OK ||
        destLen !=
            static_cast<uLongf>(TxUtil::sizeofTx(info.width, info.height, ColorFormat(format))))
        return false;
    info.format = format;
    info.data = _gzdest1;
    return true;
}

bool TxFileStorage::get(Checksum checksum, LHQTexInfo *info)
{
    if (!checksum || _storage.empty() || info == nullptr)
        return false;
    auto it = _storage.find(checksum._checksum);
    if (it == _storage.end())
        return false;
    if (!openForRead())
        return false;
    _infile.seekg(it->second, std::ios::beg);
    if (!_infile.good())
    {
        _infile.clear();
        return false;
    }
    const bool ok = readData(*info);
    // A failed read leaves error bits on the open stream; clearing them keeps one bad record from
    // spoiling later lookups.
    if (!ok)
        _infile.clear();
    return ok;
}

bool TxFileStorage::save(const wchar_t *, const wchar_t *filename, int config)
{
    // The first save or load fixes the file name; names passed later are ignored, as is the path
    // argument.
    if (_filename.empty())
    {
        _filename = filename != nullptr ? filename : L"";
        buildFullPath();
    }
    if (!_dirty)
        return true;
    if (_storage.empty() || _storagePos == 0)
        return false;
    if (!openForWrite())
        return false;
    // The index first, then the header that names it: a save cut short leaves the file marked
    // unfinished.
    _outfile.seekp(_storagePos, std::ios::beg);
    // The index is a 4-byte count followed by 16 bytes per texture: the checksum and the record's
    // offset.
    writeValue<int32_t>(_outfile, static_cast<int32_t>(_storage.size()));
    if (_callback != nullptr)
        _callback(L"Saving texture storage...\n");
    for (const auto &item : _storage)
    {
        writeValue<uint64>(_outfile, item.first);
        writeValue<int64_t>(_outfile, item.second);
    }
    _outfile.flush();
    _outfile.seekp(0, std::ios::beg);
    writeValue<int32_t>(_outfile, config);
    writeValue<int64_t>(_outfile, _storagePos);
    _outfile.flush();
    bool ok = _outfile.good();
    // Closing can still report a failed write, so its result counts too. The stream is cleared
    // afterwards so that it can be opened again.
    _outfile.close();
    ok = ok && !_outfile.fail();
    _outfile.clear();
    if (!ok)
        return false;
    _dirty = false;
    if (_callback != nullptr)
        _callback(L"Done\n");
    return true;
}

bool TxFileStorage::load(const wchar_t *, const wchar_t *filename, int config, bool force)
{
    if (_filename.empty())
    {
        _filename = filename != nullptr ? filename : L"";
        buildFullPath();
    }
    if (!openForRead())
        return false;
    _infile.seekg(0, std::ios::end);
    const int64_t fileSize = static_cast<int64_t>(_infile.tellg());
    _infile.seekg(0, std::ios::beg);
    int32_t storedConfig = 0;
    int64_t storagePos = 0;
    if (!readValue(_infile, storedConfig) || !readValue(_infile, storagePos))
    {
        _infile.clear();
        return false;
    }
    // New records are to start where the old index lies; add then writes over that index and save
    // writes a new one behind them.
    _storagePos = storagePos;
    // With force a file saved under another config is accepted, but one that still holds the
    // placeholder config is not.
    if (storedConfig == _fakeConfig || (storedConfig != config && !force))
        return false;
    // The index lies behind the records, within the file.
    if (static_cast<uint64>(_storagePos) <= static_cast<uint64>(_initialPos) ||
        _storagePos > fileSize - 4)
        return false;
    _infile.seekg(_storagePos, std::ios::beg);
    int32_t count = 0;
    // The count is checked against the bytes left before the loop trusts it. In a file of 153
    // bytes with its index at 133, (153 - 133 - 4) / 16 allows one entry.
    if (!readValue(_infile, count) || count <= 0 ||
        static_cast<int64_t>(count) > (fileSize - _storagePos - 4) / 16)
    {
        _infile.clear();
        return false;
    }
    if (_callback != nullptr)
        _callback(L"Loading texture storage...\n");
    // Entries are gathered in a local map first, so an index that breaks off or holds a bad offset
    // adds nothing to _storage.
    StorageMap index;
    for (int32_t i = 0; i < count; ++i)
    {
        uint64 checksum = 0;
        int64_t offset = 0;
        // Each offset must leave room for a record's 21 field bytes before the index: with the
        // index at 133, offsets from 12 to 112 pass.
        if (!readValue(_infile, checksum) || !readValue(_infile, offset) || checksum == 0 ||
            offset < _initialPos || offset > _storagePos - static_cast<int64_t>(kRecordHeader))
        {
            _infile.clear();
            return false;
        }
        index.emplace(checksum, offset);
    }
    for (const auto &item : index)
        _storage.emplace(item.first, item.second);
    if (_callback != nullptr)
        _callback(L"Done\n");
    _dirty = false;
    return !_storage.empty();
}

// Empties the index and rewrites the file as a bare header with the placeholder config, so load
// refuses it until textures are added and saved again. Both streams are closed first, because the
// file is truncated through a separate one.
void TxFileStorage::clear()
{
    if (_storage.empty() && !osal_path_existsA(_fullPath.c_str()))
        return;
    _storage.clear();
    _dirty = false;
    _storagePos = 0;
    if (_infile.is_open())
        _infile.close();
    if (_outfile.is_open())
        _outfile.close();
    if (!regular_or_missing(_fullPath.c_str()))
        return;
    std::ofstream out(_fullPath, std::ios::out | std::ios::binary | std::ios::trunc);
    writeValue<int32_t>(out, _fakeConfig);
    _storagePos = _initialPos;
    writeValue<int64_t>(out, _storagePos);
    out.close();
}
