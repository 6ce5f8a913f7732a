// Emulated depth buffers, one per depth-image address, and the depth conversion table.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>

#include <list>
#include <vector>

#include "Graphics/ObjectHandle.h"
#include "Graphics/Parameter.h"
#include "Types.h"

struct CachedTexture;
struct FrameBuffer;

// The N64 depth word of entry i (0 to 0x3FFFF) of the conversion table, computed: the exponent is
// the count of leading ones of the 18 bits (at most 7), the mantissa the 11 bits after them (the
// last 11 bits from exponent 6 on), the word the two shifted up by 2. A loop over many pixels
// takes it so rather than from the 512 KiB table, whose lines it would miss.
inline u16 depthTableWord(u32 i)
{
    const u32 e = std::min<u32>(static_cast<u32>(std::countl_one(i << 14)), 7);
    const u32 shift = 6 - std::min<u32>(e, 6);
    return static_cast<u16>(((e << 11) | ((i >> shift) & 0x7FF)) << 2);
}

struct DepthBuffer
{
    DepthBuffer();
    ~DepthBuffer();
    DepthBuffer(const DepthBuffer &) = delete;
    DepthBuffer &operator=(const DepthBuffer &) = delete;

    void initDepthImageTexture(FrameBuffer *_pBuffer);
    void initDepthBufferTexture(FrameBuffer *_pBuffer);
    CachedTexture *resolveDepthBufferTexture(FrameBuffer *_pBuffer);
    CachedTexture *copyDepthBufferTexture(FrameBuffer *_pBuffer);
    void activateDepthBufferTexture(FrameBuffer *_pBuffer);
    void bindDepthImageTexture(graphics::ObjectHandle _fbo);
    void setDepthAttachment(graphics::ObjectHandle _fbo, graphics::BufferTargetParam _target);
    void copyDepthTo(FrameBuffer *_pBuffer, CachedTexture *&_pTarget);
    // Clears the GL depth through a framebuffer of the buffer's own that holds only it (made at
    // the first such clear); what was bound for drawing is bound again.
    void clearThroughOwnFramebuffer();

    u32 m_address = 0;
    u32 m_width = 0;
    bool m_cleared = false;

    CachedTexture *m_pDepthBufferTexture = nullptr;
    graphics::ObjectHandle m_depthRenderbuffer;
    u32 m_depthRenderbufferWidth = 0;
    CachedTexture *m_pDepthImageZTexture = nullptr;
    CachedTexture *m_pDepthImageDeltaZTexture = nullptr;
    graphics::ObjectHandle m_ZTextureClearFBO;
    graphics::ObjectHandle m_DeltaZTextureClearFBO;
    CachedTexture *m_pResolveDepthBufferTexture = nullptr;
    bool m_resolved = false;
    graphics::ObjectHandle m_copyFBO;
    graphics::ObjectHandle m_clearFBO;
    CachedTexture *m_pDepthBufferCopyTexture = nullptr;
    bool m_copied = false;

private:
    void _initDepthBufferTexture(FrameBuffer *_pBuffer, CachedTexture *_pTexture,
                                 bool _multisample);
    void _initDepthBufferRenderbuffer(FrameBuffer *_pBuffer);
};

class DepthBufferList
{
public:
    static DepthBufferList &get();

    void init();
    void destroy();
    void saveBuffer(u32 _address);
    void removeBuffer(u32 _address);
    // Clears the GL depth of the current frame buffer. A deferred clear waits till its depth
    // buffer is next attached to the frame buffer drawn, so that it goes with that buffer's draws
    // (a software rasteriser hands the work on each draw buffer to its threads as a pass of its
    // own, and a pass of only a clear costs what a pass costs); whatever could see that depth
    // first does the clear before it (clearPending).
    void clearBuffer(bool _deferred = false);
    // A deferred clear still waiting, done now.
    void clearPending();
    // The buffer was just attached to the current frame buffer, bound for drawing.
    void attached(DepthBuffer *_pBuffer);
    // The buffer goes: a clear it waits for goes with it.
    void forget(const DepthBuffer *_pBuffer);
    void setCleared(bool _cleared);
    DepthBuffer *findBuffer(u32 _address);
    DepthBuffer *getCurrent() const
    {
        return m_pCurrent;
    }
    const u16 *getZLUT() const
    {
        return m_pzLUT.data();
    }
    size_t size() const
    {
        return m_list.size();
    }

    DepthBuffer *m_pCurrent = nullptr;
    std::vector<u16> m_pzLUT;

private:
    DepthBufferList();
    typedef std::list<DepthBuffer> DepthBuffers;
    DepthBuffers m_list;
    DepthBuffer *m_pClearPending = nullptr;
};

inline DepthBufferList &depthBufferList()
{
    return DepthBufferList::get();
}

void DepthBuffer_Init();
void DepthBuffer_Destroy();
