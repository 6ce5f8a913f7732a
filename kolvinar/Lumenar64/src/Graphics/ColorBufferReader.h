// Reads a rendered colour texture back into memory, packed row by row in the renderer's
// frame-buffer format. The back end's variants do the reading itself.
#pragma once

#include <vector>

#include "Graphics/Parameter.h"

struct CachedTexture;

namespace graphics
{

class ColorBufferReader
{
public:
    explicit ColorBufferReader(CachedTexture *texture);
    virtual ~ColorBufferReader() {}

    // Reads the rectangle with lower left corner (x0, y0) from the framebuffer bound for
    // reading. `size` is the N64 texel size code (0 4-bit ... 3 32-bit). Null when the variant
    // produced no data; otherwise width x bytes-per-pixel long rows, one after another.
    virtual const u8 *readPixels(s32 x0, s32 y0, u32 width, u32 height, u32 size, bool sync);
    // Call when done with the data returned by readPixels.
    virtual void cleanUp() = 0;

    struct ReadColorBufferParams
    {
        s32 x0 = 0;
        s32 y0 = 0;
        u32 width = 0;
        u32 height = 0;
        bool sync = false;
        ColorFormatParam colorFormat;
        DatatypeParam colorType;
        u32 colorFormatBytes = 0;
    };

protected:
    // The variant's read: the pixels, the row at which the request starts in them and the
    // distance between rows in pixels; null when there is nothing to read.
    virtual const u8 *_readPixels(const ReadColorBufferParams &params, u32 &heightOffset,
                                  u32 &stride) = 0;

    CachedTexture *m_pTexture;
    std::vector<u8> m_pixelData;
    std::vector<u8> m_tempPixelData;

private:
    void _convertFloatTextureBuffer(const u8 *data, u32 width, u32 height, u32 heightOffset,
                                    u32 stride);
    void _convertIntegerTextureBuffer(const u8 *data, u32 width, u32 height, u32 heightOffset,
                                      u32 stride, u32 bytesPerPixel);
};

} // namespace graphics
