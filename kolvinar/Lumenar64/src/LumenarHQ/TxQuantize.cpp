// Pixel format conversion.
#include "TxQuantize.h"

#include <cstring>
#include <new>
#include <vector>

#include "TxUtil.h"

using namespace graphics;

namespace
{

const uint8 Five2Eight[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                              90,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                              181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
const uint8 One2Eight[2] = {0, 255};

inline uint16 read16(const void *base, size_t i)
{
    uint16 v;
    std::memcpy(&v, static_cast<const uint8 *>(base) + i * 2, 2);
    return v;
}

inline void write16(void *base, size_t i, uint16 v)
{
    std::memcpy(static_cast<uint8 *>(base) + i * 2, &v, 2);
}

inline uint32 read32(const void *base, size_t i)
{
    uint32 v;
    std::memcpy(&v, static_cast<const uint8 *>(base) + i * 4, 4);
    return v;
}

inline void write32(void *base, size_t i, uint32 v)
{
    std::memcpy(static_cast<uint8 *>(base) + i * 4, &v, 4);
}

inline uint32 rgba(uint32 r, uint32 g, uint32 b, uint32 a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

size_t pixelCount(int width, int height)
{
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// Floyd-Steinberg reduction of one channel value, units of 1/10000 of a level.
struct Diffusion
{
    std::vector<int> errR, errG, errB;
    explicit Diffusion(int width) : errR(width, 0), errG(width, 0), errB(width, 0) {}
};

// bits: 4, 5 or 6. Returns the field; updates err and carry.
inline int diffuse(int b, int x, std::vector<int> &err, int &carry, int bits)
{
    int value = b * 10000 + err[x] + static_cast<int>((static_cast<int64_t>(carry) * 4375) / 10000);
    err[x] = carry / 16;
    int clamped = value < 0 ? 0 : (value > 2550000 ? 2550000 : value);
    int field;
    int level;
    if (bits == 5)
    {
        field = static_cast<int>((static_cast<int64_t>(clamped) * 31) / 2550000);
        level = (field << 3) | (field >> 2);
    }
    else if (bits == 6)
    {
        field = static_cast<int>((static_cast<int64_t>(clamped) * 63) / 2550000);
        level = (field << 2) | (field >> 4);
    }
    else
    {
        field = clamped / 170000;
        level = field * 17;
    }
    const int error = value - level * 10000;
    if (x >= 1)
        err[x - 1] += static_cast<int>((static_cast<int64_t>(error) * 1875) / 10000);
    err[x] += static_cast<int>((static_cast<int64_t>(error) * 3125) / 10000);
    carry = error;
    return field;
}

enum class Target
{
    RGB565,
    ARGB1555,
    ARGB4444
};

bool errorDiffuse(const uint32 *src, uint32 *dest, int width, int height, Target target)
{
    if (width <= 0 || height <= 0)
        return true;
    Diffusion *d;
    try
    {
        d = new Diffusion(width);
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
    const int rbits = target == Target::ARGB4444 ? 4 : 5;
    const int gbits = target == Target::RGB565 ? 6 : (target == Target::ARGB4444 ? 4 : 5);
    for (int y = 0; y < height; ++y)
    {
        int carryR = 0, carryG = 0, carryB = 0;
        const size_t row = static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
        {
            const uint32 p = read32(src, row + x);
            const int r = diffuse(p & 0xFF, x, d->errR, carryR, rbits);
            const int g = diffuse((p >> 8) & 0xFF, x, d->errG, carryG, gbits);
            const int b = diffuse((p >> 16) & 0xFF, x, d->errB, carryB, rbits);
            const uint32 a = p >> 24;
            uint32 out;
            if (target == Target::RGB565)
                out = (r << 11) | (g << 5) | b;
            else if (target == Target::ARGB1555)
                out = (r << 11) | (g << 6) | (b << 1) | (a != 0 ? 1 : 0);
            else
                out = (r << 12) | (g << 8) | (b << 4) | (a >> 4);
            write16(dest, row + x, static_cast<uint16>(out));
        }
    }
    delete d;
    return true;
}

} // namespace

TxQuantize::TxQuantize() : _numcore(static_cast<int>(TxUtil::getNumberofProcessors())) {}

boolean TxQuantize::quantize(uint8 *src, uint8 *dest, int width, int height, ColorFormat srcformat,
                             ColorFormat destformat, boolean fastQuantizer)
{
    uint32 *s = reinterpret_cast<uint32 *>(src);
    uint32 *d = reinterpret_cast<uint32 *>(dest);
    if (destformat == internalcolorFormat::RGBA8)
    {
        if (srcformat == internalcolorFormat::RGB5_A1)
            ARGB1555_ARGB8888(s, d, width, height);
        else if (srcformat == internalcolorFormat::RGBA4)
            ARGB4444_ARGB8888(s, d, width, height);
        else if (srcformat == internalcolorFormat::RGB8)
            RGB565_ARGB8888(s, d, width, height);
        else
            return 0;
        return 1;
    }
    if (srcformat != internalcolorFormat::RGBA8)
        return 0;
    if (destformat == internalcolorFormat::RGB5_A1)
    {
        if (fastQuantizer)
            ARGB8888_ARGB1555(s, d, width, height);
        else if (!ARGB8888_ARGB1555_ErrD(s, d, width, height))
            return 0;
    }
    else if (destformat == internalcolorFormat::RGBA4)
    {
        if (fastQuantizer)
            ARGB8888_ARGB4444(s, d, width, height);
        else if (!ARGB8888_ARGB4444_ErrD(s, d, width, height))
            return 0;
    }
    else if (destformat == internalcolorFormat::RGB8)
    {
        if (fastQuantizer)
            ARGB8888_RGB565(s, d, width, height);
        else if (!ARGB8888_RGB565_ErrD(s, d, width, height))
            return 0;
    }
    else
    {
        return 0;
    }
    return 1;
}

void TxQuantize::ARGB1555_ARGB8888(uint32 *src, uint32 *dest, int width, int height)
{
    const size_t n = pixelCount(width, height);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32 p = read16(src, i);
        write32(dest, i,
                rgba(Five2Eight[(p >> 11) & 31], Five2Eight[(p >> 6) & 31],
                     Five2Eight[(p >> 1) & 31], One2Eight[p & 1]));
    }
}

void TxQuantize::ARGB4444_ARGB8888(uint32 *src, uint32 *dest, int width, int height)
{
    const size_t n = pixelCount(width, height);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32 p = read16(src, i);
        write32(
            dest, i,
            rgba(((p >> 12) & 15) * 17, ((p >> 8) & 15) * 17, ((p >> 4) & 15) * 17, (p & 15) * 17));
    }
}

void TxQuantize::RGB565_ARGB8888(uint32 *src, uint32 *dest, int width, int height)
{
    const size_t n = pixelCount(width, height);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32 p = read16(src, i);
        const uint32 r = (p >> 11) & 31;
        const uint32 g = (p >> 5) & 63;
        const uint32 b = p & 31;
        write32(dest, i, rgba((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255));
    }
}

void TxQuantize::ARGB8888_ARGB1555(uint32 *src, uint32 *dest, int width, int height)
{
    const size_t n = pixelCount(width, height);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32 p = read32(src, i);
        const uint32 r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF, a = p >> 24;
        write16(dest, i,
                static_cast<uint16>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) |
                                    (a != 0 ? 1 : 0)));
    }
}

void TxQuantize::ARGB8888_ARGB4444(uint32 *src, uint32 *dest, int width, int height)
{
    const size_t n = pixelCount(width, height);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32 p = read32(src, i);
        const uint32 r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF, a = p >> 24;
        write16(
            dest, i,
            static_cast<uint16>(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4)));
    }
}

void TxQuantize::ARGB8888_RGB565(uint32 *src, uint32 *dest, int width, int height)
{
    const size_t n = pixelCount(width, height);
    for (size_t i = 0; i < n; ++i)
    {
        const uint32 p = read32(src, i);
        const uint32 r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        write16(dest, i, static_cast<uint16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)));
    }
}

bool TxQuantize::ARGB8888_ARGB1555_ErrD(uint32 *src, uint32 *dest, int width, int height)
{
    return errorDiffuse(src, dest, width, height, Target::ARGB1555);
}

bool TxQuantize::ARGB8888_ARGB4444_ErrD(uint32 *src, uint32 *dest, int width, int height)
{
    return errorDiffuse(src, dest, width, height, Target::ARGB4444);
}

bool TxQuantize::ARGB8888_RGB565_ErrD(uint32 *src, uint32 *dest, int width, int height)
{
    return errorDiffuse(src, dest, width, height, Target::RGB565);
}

void TxQuantize::P8_16BPP(uint32 *src, uint32 *dest, int width, int height, uint32 *palette)
{
    const size_t n = pixelCount(width, height);
    const uint8 *indices = reinterpret_cast<const uint8 *>(src);
    for (size_t i = 0; i < n; ++i)
    {
        const uint16 c = read16(palette, indices[i]);
        write16(dest, i, static_cast<uint16>((c >> 1) | ((c & 1) << 15)));
    }
}
