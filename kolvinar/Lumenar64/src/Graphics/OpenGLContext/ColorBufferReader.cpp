/*
 * Reads a rectangle of a texture back and hands it out as tightly packed rows. readPixels picks
 * the format, clips the request and calls the variant's _readPixels, which reports through
 * heightOffset and stride where its rows lie. Float colours, and rows that are not already packed,
 * go through one of the two converters into m_pixelData. The result is therefore either the
 * variant's own memory or a member buffer that the next converting call overwrites.
 */
#include "Graphics/ColorBufferReader.h"

#include <algorithm>
#include <cstring>

#include "Graphics/Context.h"
#include "Textures.h"

namespace graphics
{

ColorBufferReader::ColorBufferReader(CachedTexture *texture) : m_pTexture(texture)
{
    m_pixelData.resize(m_pTexture->textureBytes);
    m_tempPixelData.resize(m_pTexture->textureBytes);
}

const u8 *ColorBufferReader::readPixels(s32 x0, s32 y0, u32 width, u32 height, u32 size, bool sync)
{
    const FramebufferTextureFormats &fbTexFormats = gfxContext.getFramebufferTextureFormats();
    ReadColorBufferParams params;
    params.x0 = x0;
    params.y0 = y0;
    params.sync = sync;
    // Sizes 0 and 1 read in the monochrome format, larger ones in the colour format.
    if (size > 1)
    {
        params.colorFormat = fbTexFormats.colorFormat;
        params.colorType = fbTexFormats.colorType;
        params.colorFormatBytes = fbTexFormats.colorFormatBytes;
    }
    else
    {
        params.colorFormat = fbTexFormats.monochromeFormat;
        params.colorType = fbTexFormats.monochromeType;
        params.colorFormatBytes = fbTexFormats.monochromeFormatBytes;
    }
    // The request is clipped to the texture first: its rows are the texture's width long, and
    // no more rows are read than the texture's bytes hold.
    const u32 textureWidth = m_pTexture->width;
    const u32 bytesPerPixel = std::max<u32>(params.colorFormatBytes, 1);
    width = std::min(width, textureWidth);
    const u32 rowBytes = textureWidth * bytesPerPixel;
    // With 320 pixels of 4 bytes a row takes 1280 bytes, so a buffer of 307200 bytes allows 240
    // rows. A texture width of 0 allows none, and the call returns null.
    const u32 maxRows = rowBytes != 0 ? u32(m_pixelData.size() / rowBytes) : 0;
    height = std::min(height, maxRows);
    if (width == 0 || height == 0)
        return nullptr;
    params.width = width;
    params.height = height;

    u32 heightOffset = 0;
    u32 stride = 0;
    const u8 *pixelData = _readPixels(params, heightOffset, stride);
    if (pixelData == nullptr)
        return nullptr;

    if (size > 1 && params.colorType == datatype::FLOAT)
        _convertFloatTextureBuffer(pixelData, width, height, heightOffset, stride);
    else if (heightOffset == 0 && stride == width)
        // The rows lie packed as asked where the variant read them (they stay until cleanUp).
        return pixelData;
    else
        _convertIntegerTextureBuffer(pixelData, width, height, heightOffset, stride, bytesPerPixel);
    return m_pixelData.data();
}

void ColorBufferReader::_convertFloatTextureBuffer(const u8 *data, u32 width, u32 height,
                                                   u32 heightOffset, u32 stride)
{
    // The read data holds rows of `stride` pixels of four floats each.
    const size_t available = size_t(stride) * (heightOffset + height) * 16;
    const size_t bytes = std::min(available, m_tempPixelData.size());
    std::memcpy(m_tempPixelData.data(), data, bytes);
    const u32 rowBytes = width * 4;
    if (rowBytes == 0)
        return;
    height = std::min<u32>(height, u32(m_pixelData.size() / rowBytes));
    const float *floats = reinterpret_cast<const float *>(m_tempPixelData.data());
    const size_t floatCount = bytes / sizeof(float);
    for (u32 i = 0; i < height; ++i)
    {
        for (u32 j = 0; j < width * 4; ++j)
        {
            const size_t index = size_t(heightOffset + i) * stride * 4 + j;
            if (index >= floatCount)
                return;
            // The product is truncated, not rounded: 0.5 becomes 127 and 1.0 becomes 255.
            m_pixelData[size_t(i) * rowBytes + j] = u8(u32(s32(floats[index] * 255.0f)));
        }
    }
}

void ColorBufferReader::_convertIntegerTextureBuffer(const u8 *data, u32 width, u32 height,
                                                     u32 heightOffset, u32 stride,
                                                     u32 bytesPerPixel)
{
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    if (rowBytes == 0)
        return;
    height = std::min<u32>(height, u32(m_pixelData.size() / rowBytes));
    // Drops the gap between rows. With a width of 100, a stride of 320, 4 bytes per pixel and a
    // heightOffset of 2, row 0 is taken from byte 2560 and row 1 from byte 3840, and they land at
    // bytes 0 and 400.
    for (u32 i = 0; i < height; ++i)
        std::memmove(m_pixelData.data() + i * rowBytes,
                     data + size_t(heightOffset + i) * stride * bytesPerPixel, rowBytes);
}

} // namespace graphics
