// Texture checksums and sizes, and the scratch buffers.
#include "TxUtil.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>
#include <zlib.h>

#include <streams/file_stream.h>
#include <win32/findapi.h>

#include "osal/osal_files.h"

using namespace graphics;

int bytesPerTexel(ColorFormat format)
{
    if (format == internalcolorFormat::COLOR_INDEX8)
        return 1;
    if (format == internalcolorFormat::RGBA4 || format == internalcolorFormat::RGB5_A1 ||
        format == internalcolorFormat::RGB8)
        return 2;
    if (format == internalcolorFormat::RGBA8)
        return 4;
    return 0;
}

int TxUtil::sizeofTx(int width, int height, ColorFormat format)
{
    if (width < 0 || height < 0)
        return 0;
    const int64_t bytes = static_cast<int64_t>(width) * height * bytesPerTexel(format);
    return bytes > INT_MAX ? 0 : static_cast<int>(bytes);
}

uint32 TxUtil::checksumTx(uint8 *src, int width, int height, ColorFormat format)
{
    const int n = sizeofTx(width, height, format);
    if (n == 0 || src == nullptr)
        return 0;
    return static_cast<uint32>(crc32(crc32(0L, Z_NULL, 0), src, static_cast<uInt>(n)));
}

uint32 TxUtil::CorvelCRC32(const uint8 *src, int width, int height, int size, int rowStride)
{
    if (width <= 0 || height <= 0 || size < 0 || size > 3)
        return 0;
    const int64_t bytesPerLine = (static_cast<int64_t>(width) << size) >> 1;
    uint32 crc32Ret = 0;
    for (int y = height - 1; y >= 0; --y)
    {
        uint32 word = 0;
        for (int64_t x = bytesPerLine - 4; x >= 0; x -= 4)
        {
            uint32 v;
            std::memcpy(&v, src + x, 4);
            word = v ^ static_cast<uint32>(x);
            crc32Ret = ((crc32Ret << 4) | (crc32Ret >> 28)) + word;
        }
        crc32Ret += word ^ static_cast<uint32>(y);
        src += rowStride;
    }
    return crc32Ret;
}

namespace
{

uint32 CalculateMaxCI4b(const uint8 *src, int width, int height, int rowStride)
{
    uint32 cimax = 0;
    for (int y = 0; y < height; ++y)
    {
        const uint8 *row = src + static_cast<int64_t>(y) * rowStride;
        for (int x = 0; x < width / 2; ++x)
        {
            const uint32 lo = row[x] & 0x0F;
            const uint32 hi = row[x] >> 4;
            const uint32 m = lo > hi ? lo : hi;
            if (m > cimax)
            {
                cimax = m;
                if (cimax == 15)
                    return cimax;
            }
        }
    }
    return cimax;
}

uint32 CalculateMaxCI8b(const uint8 *src, int width, int height, int rowStride)
{
    uint32 cimax = 0;
    for (int y = 0; y < height; ++y)
    {
        const uint8 *row = src + static_cast<int64_t>(y) * rowStride;
        for (int x = 0; x < width; ++x)
        {
            if (row[x] > cimax)
            {
                cimax = row[x];
                if (cimax == 255)
                    return cimax;
            }
        }
    }
    return cimax;
}

} // namespace

boolean TxUtil::CorvelCRC32_CI4(const uint8 *src, int width, int height, int rowStride,
                                uint32 *crc32, uint32 *cimax)
{
    *crc32 = CorvelCRC32(src, width, height, 0, rowStride);
    *cimax = CalculateMaxCI4b(src, width, height, rowStride);
    return 1;
}

boolean TxUtil::CorvelCRC32_CI8(const uint8 *src, int width, int height, int rowStride,
                                uint32 *crc32, uint32 *cimax)
{
    *crc32 = CorvelCRC32(src, width, height, 1, rowStride);
    *cimax = CalculateMaxCI8b(src, width, height, rowStride);
    return 1;
}

uint32 TxUtil::checksum(uint8 *src, int width, int height, int size, int rowStride)
{
    if (src == nullptr)
        return 0;
    return CorvelCRC32(src, width, height, size & 0xFF, rowStride);
}

uint64 TxUtil::checksum64(uint8 *src, int width, int height, int size, int rowStride,
                          uint8 *palette)
{
    if (src == nullptr)
        return 0;
    size &= 0xFF;
    if (size > 3)
        return 0;
    if (palette != nullptr && (size == 0 || size == 1))
    {
        uint32 crc32 = 0;
        uint32 cimax = 0;
        if (size == 0)
            CorvelCRC32_CI4(src, width, height, rowStride, &crc32, &cimax);
        else
            CorvelCRC32_CI8(src, width, height, rowStride, &crc32, &cimax);
        const uint64 palcrc = CorvelCRC32(palette, static_cast<int>(cimax) + 1, 1, 2, 2);
        return static_cast<uint64>(crc32) | (palcrc << 32);
    }
    return CorvelCRC32(src, width, height, size, rowStride);
}

void setTextureFormat(ColorFormat internalFormat, LHQTexInfo *info)
{
    info->format = static_cast<uint32>(internalFormat);
    info->texture_format = static_cast<uint16>(static_cast<uint32>(colorFormat::RGBA));
    info->pixel_type = static_cast<uint16>(static_cast<uint32>(datatype::UNSIGNED_BYTE));
    if (internalFormat == internalcolorFormat::RGB8)
    {
        info->texture_format =
            static_cast<uint16>(static_cast<uint32>(colorFormat::RED_GREEN_BLUE));
        info->pixel_type = static_cast<uint16>(static_cast<uint32>(datatype::UNSIGNED_SHORT_5_6_5));
    }
    else if (internalFormat == internalcolorFormat::RGBA4)
    {
        info->pixel_type =
            static_cast<uint16>(static_cast<uint32>(datatype::UNSIGNED_SHORT_4_4_4_4));
    }
    else if (internalFormat == internalcolorFormat::RGB5_A1)
    {
        info->pixel_type =
            static_cast<uint16>(static_cast<uint32>(datatype::UNSIGNED_SHORT_5_5_5_1));
    }
}

TxMemBuf *TxMemBuf::getInstance()
{
    static TxMemBuf instance;
    return &instance;
}

TxMemBuf::~TxMemBuf()
{
    shutdown();
}

boolean TxMemBuf::init(int maxwidth, int maxheight)
{
    const int64_t size = static_cast<int64_t>(maxwidth) * maxheight * 4;
    if (maxwidth <= 0 || maxheight <= 0 || size > INT_MAX)
    {
        shutdown();
        return 0;
    }
    for (int i = 0; i < 2; ++i)
    {
        if (_tex[i] == nullptr)
        {
            _tex[i] = static_cast<uint8 *>(std::malloc(static_cast<size_t>(size)));
            if (_tex[i] == nullptr)
            {
                shutdown();
                return 0;
            }
            _size[i] = static_cast<uint32>(size);
        }
    }
    try
    {
        if (_bufs.empty())
            _bufs.resize(2);
    }
    catch (const std::bad_alloc &)
    {
        shutdown();
        return 0;
    }
    return 1;
}

void TxMemBuf::shutdown()
{
    for (int i = 0; i < 2; ++i)
    {
        std::free(_tex[i]);
        _tex[i] = nullptr;
        _size[i] = 0;
    }
    _bufs.clear();
    _bufs.shrink_to_fit();
}

uint32 *TxMemBuf::getThreadBuf(uint32 threadIdx, uint32 num, uint32 size)
{
    const uint64 idx = static_cast<uint64>(num) + 2ull * threadIdx;
    if (idx >= _bufs.size())
        return nullptr;
    std::vector<uint32> &buf = _bufs[static_cast<size_t>(idx)];
    if (size > buf.size())
    {
        try
        {
            buf.resize(size, 0);
        }
        catch (const std::bad_alloc &)
        {
            return nullptr;
        }
    }
    return buf.empty() ? nullptr : buf.data();
}

bool txCheckStoredTexture(int width, int height, uint32 format, int64_t dataSize,
                          uint32 compressedLimit)
{
    if (width < 1 || height < 1 || width > TX_MAX_SIDE || height > TX_MAX_SIDE)
        return false;
    const int texels = TxUtil::sizeofTx(width, height, ColorFormat(format & 0x7FFFFFFFu));
    if (texels == 0)
        return false;
    if ((format & 0x80000000u) != 0)
        return dataSize >= 1 && dataSize <= static_cast<int64_t>(compressedLimit);
    return dataSize == texels;
}

std::string txJoinPath(const wchar_t *dir, const wchar_t *name)
{
    char narrow[260];
    if (name == nullptr || !win32_wide_to_utf8(name, narrow, sizeof(narrow)))
        return std::string();
    std::string path = osal_to_utf8(dir);
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + narrow;
}

std::string txTemporaryPath(const std::string &path)
{
    // Unique for each write, also between threads of one process; empty when the name cannot be
    // made, which the callers' open then refuses.
    std::string out(path.size() + 64, '\0');
    if (!filestream_temp_path(path.c_str(), &out[0], out.size()))
        return std::string();
    out.resize(std::strlen(out.c_str()));
    return out;
}
