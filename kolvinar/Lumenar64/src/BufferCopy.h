// Copies between emulated buffers and RDRAM: colour and depth back to RDRAM, and pictures the CPU
// drew in RDRAM into the emulated colour buffers.
#pragma once

#include <memory>
#include <vector>

#include "Graphics/ColorBufferReader.h"
#include "Graphics/ObjectHandle.h"
#include "Graphics/PixelBuffer.h"
#include "Types.h"

struct CachedTexture;
struct FrameBuffer;

// RGBA rows of n x width pixels, n rows a line, taken down to width x lines as the GL's linear
// filter samples them at each N64 pixel's centre (the copy to RDRAM of a buffer drawn n times the
// N64's size): the one texel there at an odd n, and at an even n the four around it, a pair on
// each of the two rows averaged and the two averages averaged, each rounding halves up (so the
// software rasteriser's blit gives them).
void scaleDownAsLinearBlit(const u8 *src, size_t srcWidth, u32 n, u32 width, u32 lines, u8 *dst);

class ColorBufferToRDRAM
{
public:
    static ColorBufferToRDRAM &get();
    virtual ~ColorBufferToRDRAM() = default;

    void init();
    void destroy();
    bool copyToRDRAM(u32 _address, bool _sync);
    // As copyToRDRAM of the whole buffer, with its pixels read and scaled on the CPU: no program
    // runs in the context (for the copy made as the context goes).
    bool copyToRDRAMWithoutDrawing(u32 _address);
    bool copyChunkToRDRAM(u32 _address);
    void copyWhiteToRDRAM(FrameBuffer *_pBuffer);

    // A pixel's 16-bit word. Its low bit, the coverage bit, is set for any alpha but 0, or, where
    // the alpha holds the pixel's coverage (_coverage), for the top of its three bits, as the RDP
    // keeps it (the other two lie outside the word).
    static u16 _RGBAtoRGBA16(u32 _c, u32 x, u32 y, bool _coverage = false);
    static u32 m_blueNoiseIdx;

private:
    ColorBufferToRDRAM() = default;
    bool _prepareCopy(u32 &_startAddress);
    void _copy(u32 _startAddress, u32 _endAddress, bool _sync);
    // The lines [y0, y0 + lines) of a buffer drawn at m_cpuScale times the N64's size, read as
    // they are and taken down to the N64's size here: the pixels the scaled copy's blit gives.
    const u8 *_readScaledOnCpu(const FrameBuffer &buffer, u32 y0, u32 lines);
    void _writePixels(FrameBuffer &buffer, const u8 *pixels, u32 y0, u32 lines, u32 count,
                      u32 startAddress);
    void _destroyFBTexure();

    CachedTexture *m_pTexture = nullptr;
    graphics::ObjectHandle m_FBO;
    FrameBuffer *m_pCurFrameBuffer = nullptr;
    u32 m_frameCount = 0xFFFFFFFFu;
    u32 m_startAddress = 0xFFFFFFFFu;
    u32 m_lastBufferWidth = 0xFFFFFFFFu;
    const u32 m_allowedRealWidths[3] = {320, 480, 640};
    std::unique_ptr<graphics::ColorBufferReader> m_bufferReader;
    // The whole-number scale of the buffer whose copy is taken down here rather than blitted
    // (0: blitted, or at the N64's size), its first column, and the pixels read and taken down.
    u32 m_cpuScale = 0;
    u32 m_cpuX0 = 0;
    bool m_lastOnCpu = false;
    std::vector<u8> m_cpuRead;
    std::vector<u8> m_cpuPixels;
};

class DepthBufferToRDRAM
{
public:
    static DepthBufferToRDRAM &get();

    void init();
    void destroy();
    bool copyToRDRAM(u32 _address);
    bool copyChunkToRDRAM(u32 _address);
    static u16 _FloatToUInt16(f32 _z);

private:
    DepthBufferToRDRAM() = default;
    bool _prepareCopy(u32 &_startAddress, bool _copyChunk);
    bool _copy(u32 _startAddress, u32 _endAddress);

    graphics::ObjectHandle m_FBO;
    std::unique_ptr<graphics::PixelReadBuffer> m_pbuf;
    u32 m_frameCount = 0xFFFFFFFFu;
    CachedTexture *m_pColorTexture = nullptr;
    CachedTexture *m_pDepthTexture = nullptr;
    FrameBuffer *m_pCurFrameBuffer = nullptr;
};

class RDRAMtoColorBuffer
{
public:
    static RDRAMtoColorBuffer &get();

    void init();
    void destroy();
    void addAddress(u32 _address, u32 _size);
    void copyFromRDRAM(u32 _address, bool _bCFB);
    void copyFromRDRAM(FrameBuffer *_pBuffer);
    void reset();

private:
    RDRAMtoColorBuffer() = default;
    void _copyFromRDRAM(u32 _lines, bool _fullAlpha);
    // Whether the picture of _lines lines can be drawn into the buffer by the plain copy.
    bool _plainCopyFits(const FrameBuffer *_pBuffer, u32 _lines) const;
    bool _drawPlainCopy(FrameBuffer *_pBuffer, u32 _width, u32 _lines, bool _opaque);
    void _drawCopyModeRect(FrameBuffer *_pBuffer, u32 _width, u32 _lines);

    FrameBuffer *m_pCurBuffer = nullptr;
    CachedTexture *m_pTexture = nullptr;
    std::vector<u32> m_vecAddress;
    u8 *m_pbuf = nullptr;

    // The last picture put into a buffer, with that draw's count and the texture count: the same
    // pixels for the same buffer, with nothing drawn into it and no texture changed since, are
    // already there.
    struct Uploaded
    {
        const FrameBuffer *buffer = nullptr;
        u32 address = 0, width = 0, lines = 0;
        u64 drawWork = 0, textureWork = 0;
        std::vector<u8> pixels;
    };
    Uploaded m_uploaded;
};
