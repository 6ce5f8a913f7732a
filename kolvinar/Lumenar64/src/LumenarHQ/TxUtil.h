// Texture checksums and sizes, the upload fields of a texture record, and the enhancer's
// scratch buffers.
#pragma once

#include <string>
#include <vector>

#include "TxInternal.h"

class TxUtil
{
public:
    // Bytes of a width x height texture in an internal colour format; 0 for an unknown format,
    // a negative side or a size past 2^31 - 1.
    static int sizeofTx(int width, int height, ColorFormat format);
    // CRC-32 of the texture's bytes; 0 when its size is 0.
    static uint32 checksumTx(uint8 *src, int width, int height, ColorFormat format);
    // The row checksum of an N64 texture in its own layout; 0 when src is null.
    static uint32 checksum(uint8 *src, int width, int height, int size, int rowStride);
    // The pack key: row checksum in the low half, for colour-indexed textures with a palette the
    // palette checksum in the high half. size may carry the N64 format in bits 8-15 (only the
    // low byte is the size code); a size code above 3 gives 0.
    static uint64 checksum64(uint8 *src, int width, int height, int size, int rowStride,
                             uint8 *palette);
    static uint32 getNumberofProcessors()
    {
        return 1;
    }

private:
    static uint32 CorvelCRC32(const uint8 *src, int width, int height, int size, int rowStride);
    static boolean CorvelCRC32_CI4(const uint8 *src, int width, int height, int rowStride,
                                   uint32 *crc32, uint32 *cimax);
    static boolean CorvelCRC32_CI8(const uint8 *src, int width, int height, int rowStride,
                                   uint32 *crc32, uint32 *cimax);
};

// Fills format, texture_format and pixel_type of info from an internal colour format.
void setTextureFormat(ColorFormat internalFormat, LHQTexInfo *info);

// Bytes a texel of an internal colour format takes; 0 for an unknown one.
int bytesPerTexel(ColorFormat format);

// The two shared scratch buffers (each big enough for the largest texture in 32-bit texels)
// and the growable per-thread buffers. One instance in the process.
class TxMemBuf
{
public:
    static TxMemBuf *getInstance();
    ~TxMemBuf();

    boolean init(int maxwidth, int maxheight);
    void shutdown();
    uint8 *get(uint32 num) const
    {
        return num < 2 ? _tex[num] : nullptr;
    }
    uint32 size_of(uint32 num) const
    {
        return num < 2 ? _size[num] : 0;
    }
    // At least size words for slot num of a thread, or null (no such slot, out of memory, or
    // a request for 0 words on a slot that was never grown).
    uint32 *getThreadBuf(uint32 threadIdx, uint32 num, uint32 size);

private:
    TxMemBuf() = default;
    TxMemBuf(const TxMemBuf &) = delete;
    TxMemBuf &operator=(const TxMemBuf &) = delete;

    uint8 *_tex[2] = {nullptr, nullptr};
    uint32 _size[2] = {0, 0};
    std::vector<std::vector<uint32>> _bufs;
};

// Checks the fields of a texture read from a cache file before any of it is used: sides from 1
// to TX_MAX_SIDE, a known format, a compressed block (bit 31 of format) of 1 to compressedLimit
// bytes, an uncompressed block of exactly the texture's bytes.
bool txCheckStoredTexture(int width, int height, uint32 format, int64_t dataSize,
                          uint32 compressedLimit);

// The UTF-8 path dir + "/" + name; empty when the name's UTF-8 form needs 260 bytes or more.
std::string txJoinPath(const wchar_t *dir, const wchar_t *name);

// A temporary name beside path for a file that is renamed into place when complete.
std::string txTemporaryPath(const std::string &path);
