// The filter dispatcher with the deposterize pre-pass and the same-size sharpen and smooth
// filters. Every channel, alpha included, is filtered alike.
#include "TextureFilters.h"

#include "TextureFilters_xbrz.h"
#include "TxUtil.h"

namespace
{

// One deposterize decision for a channel with neighbours a and b along the pass.
inline uint32 deposterizeChannel(uint32 a, uint32 b, uint32 c)
{
    const uint32 T = 8;
    // The texel changes only when it equals one neighbour and the other is at most T away, which
    // marks a small step between flat areas. With a = 100, b = 106 and c = 100 the result is 103;
    // with b = 109 the step counts as a real edge and c stays 100.
    if (a != b)
    {
        if ((c == a && (b > c ? b - c : c - b) <= T) || (c == b && (a > c ? a - c : c - a) <= T))
            return (a + b) >> 1;
    }
    return c;
}

inline uint32 deposterizePixel(uint32 a, uint32 b, uint32 c)
{
    // Each byte is decided on its own and put back in its place; an average of two bytes fits in a
    // byte, so nothing carries into the next channel.
    uint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= deposterizeChannel((a >> shift) & 0xFF, (b >> shift) & 0xFF, (c >> shift) & 0xFF)
               << shift;
    return out;
}

inline const uint8 *bytesOf(const uint32 *p)
{
    return reinterpret_cast<const uint8 *>(p);
}

// The rows' and, when columns is set, the first and last texels' copies that the 3x3 kernels leave
// as they are.
void copyBorders(const uint32 *src, size_t w, size_t h, uint32 *dest, bool columns)
{
    // Both h - 1 and w - 1 are unsigned, so callers must rule out an empty image first. With one
    // row, both copies write the same texels.
    for (size_t x = 0; x < w; ++x)
    {
        dest[x] = src[x];
        dest[(h - 1) * w + x] = src[(h - 1) * w + x];
    }
    if (!columns)
        return;
    for (size_t y = 1; y + 1 < h; ++y)
    {
        dest[y * w] = src[y * w];
        dest[y * w + w - 1] = src[y * w + w - 1];
    }
}

} // namespace

// Each texel is judged by its unfiltered left and right neighbours, so out must not be the same
// buffer as data. The end texels lack a neighbour and are copied; w must be at least 1 when there
// are rows.
void deposterizeH(const uint32 *data, uint32 *out, int w, int rows)
{
    for (int y = 0; y < rows; ++y)
    {
        const uint32 *in = data + static_cast<size_t>(y) * w;
        uint32 *o = out + static_cast<size_t>(y) * w;
        o[0] = in[0];
        for (int x = 1; x < w - 1; ++x)
            o[x] = deposterizePixel(in[x - 1], in[x + 1], in[x]);
        if (w > 1)
            o[w - 1] = in[w - 1];
    }
}

void deposterizeV(const uint32 *data, uint32 *out, int w, int h, int rows)
{
    // The image is walked in strips of 32 columns, which keeps the rows above and below close in
    // the cache on wide images. A width of 70 gives columns 0-31, 32-63 and 64-69.
    const int strip = 32;
    for (int x0 = 0; x0 < w; x0 += strip)
    {
        const int x1 = x0 + strip < w ? x0 + strip : w;
        for (int y = 0; y < rows; ++y)
        {
            const uint32 *in = data + static_cast<size_t>(y) * w;
            uint32 *o = out + static_cast<size_t>(y) * w;
            // The first and last rows have no neighbour on one side. The test uses h, not rows,
            // because the image's height decides which row is last.
            if (y == 0 || y >= h - 1)
            {
                for (int x = x0; x < x1; ++x)
                    o[x] = in[x];
                continue;
            }
            for (int x = x0; x < x1; ++x)
                o[x] = deposterizePixel(in[x - w], in[x + w], in[x]);
        }
    }
}

// The inner loops run over bytes with plain integer arithmetic so that the compiler turns them
// into vector code; the rows' first and last texels are copies.
void SharpFilter_8888(uint32 *src, uint32 srcwidth, uint32 srcheight, uint32 *dest, uint32 filter)
{
    // Both settings leave a flat area unchanged, as its eight neighbours sum to 8 * c: (16c - 8c)
    // / 8 and (12c - 8c) / 4 are both c. The second one sharpens harder.
    const int mul3 = filter == SHARP_FILTER_2 ? 12 : 16;
    const int shift4 = filter == SHARP_FILTER_2 ? 2 : 3;
    const size_t w = srcwidth;
    const size_t h = srcheight;
    if (w == 0 || h == 0)
        return;
    copyBorders(src, w, h, dest, true);
    for (size_t y = 1; y + 1 < h; ++y)
    {
        const uint8 *above = bytesOf(src + (y - 1) * w);
        const uint8 *row = bytesOf(src + y * w);
        const uint8 *below = bytesOf(src + (y + 1) * w);
        uint8 *out = reinterpret_cast<uint8 *>(dest + y * w);
        // The index counts bytes, so i - 4 and i + 4 are the same channel in the texels to the
        // left and right. Starting at 4 and stopping 4 short leaves the border copies alone.
        for (size_t i = 4; i + 4 < w * 4; ++i)
        {
            const int c = row[i];
            const int s = above[i - 4] + above[i] + above[i + 4] + row[i - 4] + row[i + 4] +
                          below[i - 4] + below[i] + below[i + 4];
            int v = c;
            // Only a channel brighter than the mean of its neighbours is raised. With c = 100 and
            // neighbours of 90, s is 720 and the result is 110, or 120 for the second setting. The
            // test also keeps the result from going negative, so only the upper limit is clamped.
            if (s < 8 * c)
            {
                v = (mul3 * c - s) >> shift4;
                v = v > 255 ? 255 : v;
            }
            out[i] = static_cast<uint8>(v);
        }
    }
}

void SmoothFilter_8888(uint32 *src, uint32 srcwidth, uint32 srcheight, uint32 *dest, uint32 filter)
{
    // These weights serve SMOOTH_FILTER_1. In each setting the weights add up to 1 << shift4,
    // which preserves brightness: 1 + 1 + 6 = 8 here, and 4 + 4 * 2 + 4 = 16 for SMOOTH_FILTER_4.
    // A changed weight needs a matching shift.
    int mul2 = 1, mul3 = 6, shift4 = 3;
    switch (filter)
    {
        case SMOOTH_FILTER_2:
            mul2 = 1;
            mul3 = 2;
            shift4 = 2;
            break;
        case SMOOTH_FILTER_3:
            mul2 = 1;
            mul3 = 8;
            shift4 = 4;
            break;
        case SMOOTH_FILTER_4:
            mul2 = 2;
            mul3 = 4;
            shift4 = 4;
            break;
        default:
            break;
    }
    const size_t w = srcwidth;
    const size_t h = srcheight;
    if (w == 0 || h == 0)
        return;
    // Settings 3 and 4 read all eight neighbours, so their side columns must be copied; the others
    // blend only vertically and cover the full width.
    const bool kernel3x3 = filter == SMOOTH_FILTER_3 || filter == SMOOTH_FILTER_4;
    copyBorders(src, w, h, dest, kernel3x3);
    for (size_t y = 1; y + 1 < h; ++y)
    {
        const uint8 *above = bytesOf(src + (y - 1) * w);
        const uint8 *row = bytesOf(src + y * w);
        const uint8 *below = bytesOf(src + (y + 1) * w);
        uint8 *out = reinterpret_cast<uint8 *>(dest + y * w);
        if (kernel3x3)
        {
            for (size_t i = 4; i + 4 < w * 4; ++i)
            {
                const int diag = above[i - 4] + above[i + 4] + below[i - 4] + below[i + 4];
                const int side = above[i] + row[i - 4] + row[i + 4] + below[i];
                const int v = (diag + mul2 * side + mul3 * row[i]) >> shift4;
                out[i] = static_cast<uint8>(v > 255 ? 255 : v);
            }
        }
        else if ((y & 1) == 0)
        {
            // Even rows stay as they are, and only odd inner rows are blended with the rows above
            // and below.
            for (size_t x = 0; x < w; ++x)
                dest[y * w + x] = src[y * w + x];
        }
        else
        {
            for (size_t i = 0; i < w * 4; ++i)
            {
                const int v = (mul2 * (above[i] + below[i]) + mul3 * row[i]) >> shift4;
                out[i] = static_cast<uint8>(v > 255 ? 255 : v);
            }
        }
    }
}

void filter_8888(uint32 *src, uint32 srcwidth, uint32 srcheight, uint32 *dest, uint32 filter,
                 uint32 threadId)
{
    if (filter & DEPOSTERIZE_PASS)
    {
        const uint32 size = srcwidth * srcheight;
        uint32 *tex = TxMemBuf::getInstance()->getThreadBuf(threadId, 0, size);
        uint32 *buf = TxMemBuf::getInstance()->getThreadBuf(threadId, 1, size);
        // If either scratch buffer is unavailable, the pass is skipped and the unprocessed source
        // goes on to the filters.
        if (tex != nullptr && buf != nullptr)
        {
            const int w = static_cast<int>(srcwidth);
            const int h = static_cast<int>(srcheight);
            // Two rounds of a horizontal and a vertical pass alternate between the buffers, so no
            // pass reads what it is writing and the caller's source is untouched. The last pass
            // ends in tex, which then stands in for src.
            deposterizeH(src, buf, w, h);
            deposterizeV(buf, tex, w, h, h);
            deposterizeH(tex, buf, w, h);
            deposterizeV(buf, tex, w, h, h);
            src = tex;
        }
    }

    uint8 *const srcBytes = reinterpret_cast<uint8 *>(src);
    uint8 *const dstBytes = reinterpret_cast<uint8 *>(dest);
    const uint32 srcPitch = srcwidth * 4;
    // Two output texels of four bytes per source texel, for the 2x scalers; hq4x gets its own row
    // length of srcwidth * 16 bytes.
    const uint32 dstPitch = srcwidth * 8;
    const int w = static_cast<int>(srcwidth);
    const int h = static_cast<int>(srcheight);
    const uint32 enhancement = filter & ENHANCEMENT_FIELD;
    switch (enhancement)
    {
        case X2_ENHANCEMENT:
            Texture2x_32(srcBytes, srcPitch, dstBytes, dstPitch, w, h);
            return;
        case X2SAI_ENHANCEMENT:
            Super2xSaI_8888(src, dest, srcwidth, srcheight, srcwidth);
            return;
        case HQ2X_ENHANCEMENT:
            hq2x_32(srcBytes, srcPitch, dstBytes, dstPitch, w, h);
            return;
        case LQ2X_ENHANCEMENT:
            lq2x_32(srcBytes, srcPitch, dstBytes, dstPitch, w, h);
            return;
        case HQ4X_ENHANCEMENT:
            hq4x_8888(srcBytes, dstBytes, w, h, w, static_cast<int>(srcwidth * 16));
            return;
        case HQ2XS_ENHANCEMENT:
            hq2xS_32(srcBytes, srcPitch, dstBytes, dstPitch, w, h);
            return;
        case LQ2XS_ENHANCEMENT:
            lq2xS_32(srcBytes, srcPitch, dstBytes, dstPitch, w, h);
            return;
        case BRZ2X_ENHANCEMENT:
        case BRZ3X_ENHANCEMENT:
        case BRZ4X_ENHANCEMENT:
        case BRZ5X_ENHANCEMENT:
        case BRZ6X_ENHANCEMENT:
        {
            xbrz::ScalerCfg cfg;
            cfg.luminanceWeight = 1.0;
            cfg.equalColorTolerance = 30.0;
            cfg.dominantDirectionThreshold = 3.6;
            cfg.steepDirectionThreshold = 2.2;
            cfg.newTestAttribute = 0.0;
            // The factor comes from the option's distance to BRZ2X_ENHANCEMENT in steps of 0x100:
            // two steps above it gives 2 + 2 = 4. The BRZ values must therefore stay consecutive.
            // The row range from 0 to the largest int asks for the whole image.
            xbrz::scale(((enhancement - BRZ2X_ENHANCEMENT) >> 8) + 2, src, dest, w, h,
                        xbrz::ColorFormat::ABGR, cfg, 0, 2147483647);
            return;
        }
        default:
            break;
    }

    // The scaler cases return above, so a same-size filter never runs on top of a scaler.
    const uint32 mode = filter & TEXTURE_FILTER_FIELD;
    if (mode >= SMOOTH_FILTER_1 && mode <= SMOOTH_FILTER_4)
        SmoothFilter_8888(src, srcwidth, srcheight, dest, filter & 0x0F);
    else if (mode == SHARP_FILTER_1 || mode == SHARP_FILTER_2)
        SharpFilter_8888(src, srcwidth, srcheight, dest, filter & 0xF0);
}

bool filter_8888_builds(uint32 filter)
{
    if ((filter & ENHANCEMENT_FIELD) > BRZ6X_ENHANCEMENT)
        return false;
    // The field is compared as a whole, so a mix of smoothing and sharpening bits such as 0x11 is
    // refused. The deposterize bit is not examined.
    switch (filter & TEXTURE_FILTER_FIELD)
    {
        case NO_FILTER:
        case SMOOTH_FILTER_1:
        case SMOOTH_FILTER_2:
        case SMOOTH_FILTER_3:
        case SMOOTH_FILTER_4:
        case SHARP_FILTER_1:
        case SHARP_FILTER_2:
            return true;
        default:
            return false;
    }
}
