// Emulated frame buffers: one host framebuffer object per colour image the game sets.
#pragma once

#include <array>
#include <cstddef>

#include <list>
#include <vector>

#include "Graphics/ObjectHandle.h"
#include "Types.h"

struct CachedTexture;
struct DepthBuffer;
struct FrameBufferInfo;

struct FrameBuffer
{
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer &) = delete;
    FrameBuffer &operator=(const FrameBuffer &) = delete;

    void init(u32 _address, u16 _format, u16 _size, u16 _width, bool _cfb);
    void updateEndAddress();
    void setBufferClearParams(u32 _fillcolor, s32 _ulx, s32 _uly, s32 _lrx, s32 _lry);
    void copyRdram();
    // The shadow: the words of the buffer's RDRAM (the lines the VI shows) as the renderer last
    // knew them, its own writes there included. A word that differs from it was written by the
    // CPU since.
    void takeRdramShadow();
    // Takes the pixels the CPU wrote since the shadow into the buffer object, as the picture of
    // the CPU's writes after the RDP's (text printed over a drawn screen); true when there were
    // any. One compare of the shown lines when there were none.
    bool takeInCpuWrites();
    // An 8-bit image's buffer object starts as RDRAM's bytes (its known bytes): a byte the buffer
    // object holds otherwise was drawn since.
    void takeRdramBytes();
    // The bytes the CPU wrote into an 8-bit image since they were known, taken into its buffer
    // object; true when there were any.
    bool takeInCpuBytes();
    void setDirty();
    bool isValid(bool _forceCheck) const;
    bool isAuxiliary() const;
    void resolveMultisampledTexture(bool _bForce = false);
    void copyDepthTexture();
    CachedTexture *getTexture(u32 _t);
    CachedTexture *getTextureBG(u32 _t);
    CachedTexture *getColorFbTexture()
    {
        return m_pTexture;
    }
    u32 stride() const
    {
        return (m_width << m_size) >> 1;
    }

    u32 m_startAddress = 0;
    u32 m_endAddress = 0;
    u32 m_size = 0;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_originX = 0;
    u32 m_originY = 0;
    u32 m_swapCount = 0;
    f32 m_scale = 1.0f;
    bool m_copiedToRdram = false;
    bool m_fingerprint = false;
    bool m_cleared = false;
    // Whether the alpha of every pixel holds its coverage as the RDP keeps it: since a fill of the
    // whole buffer or a whole picture from RDRAM, every draw wrote its coverage (gDPCoverageWrite).
    bool m_coverageKept = false;
    // Whether a pixel of partial coverage may have been written since: a fill whose coverage bits
    // are not all set, or a draw of the coverage its alpha gives.
    bool m_partialCoverage = false;
    // Whether a fully covered pixel may be in the buffer: false only after a whole picture from
    // RDRAM without one, until the next draw. The VI's filter moves a pixel of partial coverage
    // towards the fully covered pixels around it, so without any it leaves the picture as it is.
    bool m_fullCoverage = true;
    bool m_changed = false;
    bool m_cfb = false;
    bool m_isDepthBuffer = false;
    bool m_isPauseScreen = false;
    bool m_isOBScreen = false;
    bool m_isMainBuffer = false;
    bool m_readable = false;
    bool m_copied = false;

    struct
    {
        u32 uls, ult;
    } m_loadTileOrigin = {0, 0};
    u32 m_loadType = 0;

    graphics::ObjectHandle m_FBO;
    CachedTexture *m_pTexture = nullptr;
    graphics::ObjectHandle m_depthFBO;
    CachedTexture *m_pDepthTexture = nullptr;
    DepthBuffer *m_pDepthBuffer = nullptr;

    graphics::ObjectHandle m_resolveFBO;
    CachedTexture *m_pResolveTexture = nullptr;
    bool m_resolved = false;

    graphics::ObjectHandle m_SubFBO;
    CachedTexture *m_pSubTexture = nullptr;

    graphics::ObjectHandle m_copyFBO;
    CachedTexture *m_pFrameBufferCopyTexture = nullptr;

    std::vector<u8> m_RdramCopy;
    std::vector<u32> m_rdramShadow;
    // An 8-bit image's bytes as its buffer object held them when it last agreed with RDRAM, a line
    // of m_width bytes after another.
    std::vector<u8> m_knownBytes;

    struct
    {
        u32 fillcolor = 0;
        s32 ulx = 0, uly = 0, lrx = 0, lry = 0;
    } m_clearParams;

    mutable u32 m_validityChecked = 0xFFFFFFFFu;

private:
    void _initTexture(u16 _width, u16 _height, u16 _format, u16 _size, CachedTexture *_pTexture);
    void _setAndAttachTexture(graphics::ObjectHandle _fbo, CachedTexture *_pTexture, u32 _t,
                              bool _multisampling);
    bool _initSubTexture(u32 _t);
    CachedTexture *_getSubTexture(u32 _t);
    CachedTexture *_copyFrameBufferTexture();
    void _destroyFramebuffers();
};

// The VI interpretation state and its result (frame display).
struct RdpUpdateResult
{
    u32 vi_vres = 0, vi_hres = 0, vi_v_start = 0, vi_h_start = 0, vi_x_start = 0, vi_y_start = 0;
    u32 vi_x_add = 0, vi_y_add = 0, vi_width = 0, vi_origin = 0, vi_minhpass = 0, vi_maxhpass = 0;
    bool vi_lowerfield = false, vi_fsaa = false, vi_divot = false, vi_ispal = false,
         vi_interlaced = false;
};

class RdpUpdate
{
public:
    void init();
    bool update(RdpUpdateResult &_result);

    s32 oldvstart = 0;
    u32 prevvicurrent = 0;
    bool prevwasblank = false;
    bool prevserrate = false;
    bool oldlowerfield = false;
    s32 emucontrolsvicurrent = -1;
};

// A colour texture of the frame buffers' format, width x height (holding the RGBA pixels given,
// or undefined ones), made the colour target of fbo (left bound for drawing).
CachedTexture *addColourTarget(graphics::ObjectHandle fbo, u16 width, u16 height, u16 format,
                               u16 size, const void *pixels = nullptr);

class OverscanBuffer
{
public:
    void init();
    void destroy();
    void setInputBuffer(const FrameBuffer *_pBuffer);
    void activate();
    // _rowsPerLine: buffer rows a VI line shows, 2 for an interlaced frame shown whole.
    void draw(u32 _fullHeight, bool _PAL, u32 _rowsPerLine = 1);
    s32 getHOffset() const;
    s32 getVOffset() const;
    f32 getScaleX() const;
    f32 getScaleY(u32 _fullHeight) const;
    bool isEnabled() const
    {
        return m_enabled;
    }
    u32 getDrawingWidth() const
    {
        return m_drawingWidth;
    }
    u32 getBufferWidth() const
    {
        return m_bufferWidth;
    }
    u32 getBufferHeight() const
    {
        return m_bufferHeight;
    }

private:
    s32 m_hOffset = 0;
    s32 m_vOffset = 0;
    f32 m_scale = 1.0f;
    u32 m_drawingWidth = 0;
    u32 m_bufferWidth = 0;
    u32 m_bufferHeight = 0;
    bool m_enabled = false;
    graphics::ObjectHandle m_FBO;
    CachedTexture *m_pTexture = nullptr;
    CachedTexture *m_pDepthTexture = nullptr;
};

class FrameBufferList
{
public:
    static FrameBufferList &get();

    void init();
    void destroy();
    void saveBuffer(u32 _address, u16 _format, u16 _size, u16 _width, bool _cfb);
    void removeIntersections();
    void updateCurrentBufferEndAddress();
    void removeBuffer(u32 _address);
    void removeBuffers(u32 _width);
    void removeAux();
    void copyAux();
    void depthBufferCopyRdram();
    void fillRDRAM(s32 ulx, s32 uly, s32 lrx, s32 lry);
    void setBufferChanged(f32 _maxY);
    void clearBuffersChanged();
    void setCurrentDrawBuffer() const;
    void attachDepthBuffer();
    void clearDepthBuffer(DepthBuffer *_pDepthBuffer);
    void renderBuffer();
    // Without frame-buffer emulation the picture exists only in the screen-size buffer, which
    // goes with the GL context: it is read back before the context goes and put into the buffer
    // made in the new one, shown at the next screen update.
    void keepScreenPicture();
    void restoreScreenPicture();
    void fillBufferInfo(FrameBufferInfo *_pinfo, u32 _size);

    FrameBuffer *findBuffer(u32 _startAddress);
    FrameBuffer *getBuffer(u32 _startAddress);
    FrameBuffer *findTmpBuffer(u32 _address);
    FrameBuffer *getCurrent() const
    {
        return m_pCurrent;
    }
    // The buffer drawing lands in: the current one, or without frame-buffer emulation the
    // screen-size buffer.
    FrameBuffer *getDrawBuffer();
    FrameBuffer *getCopyBuffer() const
    {
        return m_pCopy;
    }
    void setCopyBuffer(FrameBuffer *_FBuffer)
    {
        m_pCopy = _FBuffer;
    }
    size_t size() const
    {
        return m_list.size();
    }
    bool isFboMode() const;

    FrameBuffer *m_pCurrent = nullptr;

private:
    FrameBufferList() = default;
    void _createScreenSizeBuffer(u16 _width);
    void _renderScreenSizeBuffer();
    bool _renderFrame(const RdpUpdateResult &rdpRes);
    void _removeBuffer(std::list<FrameBuffer>::iterator itr);

public:
    struct Band
    {
        s32 x0, y0, x1, y1;
    };

private:
    // Blits black from a picture of its own over the bands of a width x height output around a
    // copy blitted into it (rows and columns as GL counts them): a copy of memory on a software
    // rasteriser, where a fill of them is a rasteriser pass of its own. False when it cannot.
    bool _blitBlackOutsideCopy(const std::array<Band, 4> &bands, u32 width, u32 height);
    void _releaseBlack();

    typedef std::list<FrameBuffer> FrameBuffers;
    FrameBuffers m_list;
    std::vector<u8> m_keptPicture; // RGBA rows from the bottom, m_keptWidth x m_keptHeight
    u32 m_keptWidth = 0;
    u32 m_keptHeight = 0;
    FrameBuffer *m_pCopy = nullptr;
    u32 m_prevColorImageHeight = 0;
    OverscanBuffer m_overscan;
    RdpUpdate m_rdpUpdate;
    graphics::ObjectHandle m_blackFBO;
    CachedTexture *m_pBlackTexture = nullptr;

    // What the last frame shown was made of, and the draw count once it was in the output:
    // the same frame with nothing drawn since is not drawn and swapped again (the frontend
    // shows the picture it has).
    struct ShownFrame
    {
        bool valid = false;
        RdpUpdateResult vi;
        const FrameBuffer *buffer = nullptr;
        u32 address = 0, width = 0, height = 0, viXScale = 0, viHStart = 0, screenWidth = 0,
            screenHeight = 0;
        f32 scale = 0.0f;
        u64 drawWork = 0;
    };
    ShownFrame m_shown;
    ShownFrame _describeFrame(const RdpUpdateResult &rdpRes, const FrameBuffer *pBuffer) const;
};

inline FrameBufferList &frameBufferList()
{
    return FrameBufferList::get();
}

void FrameBuffer_Init();
void FrameBuffer_Destroy();
void FrameBuffer_ActivateBufferTexture(u32 t, u32 frameBufferAddress);
void FrameBuffer_ActivateBufferTextureBG(u32 t, u32 frameBufferAddress);
bool FrameBuffer_CopyToRDRAM(u32 _address, bool _sync);
bool FrameBuffer_CopyChunkToRDRAM(u32 _address);
bool FrameBuffer_CopyDepthBuffer(u32 _address);
bool FrameBuffer_CopyDepthBufferChunk(u32 _address);
void FrameBuffer_CopyFromRDRAM(u32 _address, bool _bCFB);
void FrameBuffer_AddAddress(u32 address, u32 _size);

u32 cutHeight(u32 _address, u32 _height, u32 _stride);
// Rows of a texture from the top, width x lines texels from column x of line y, in the frame
// buffers' colour format or, monochrome, their byte-a-texel format.
void updateBufferTexture(CachedTexture *_pTexture, u32 _x, u32 _y, u32 _width, u32 _lines,
                         bool _monochrome, const void *_data);
void calcCoordsScales(const FrameBuffer *_pBuffer, f32 &_scaleX, f32 &_scaleY);
