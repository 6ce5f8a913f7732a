#include "FrameBuffer.h"

void FrameBuffer_Init()
{

}

void FrameBuffer_Destroy()
{

}

void FrameBuffer_ActivateBufferTexture(u32, u32)
{

}

void FrameBuffer_ActivateBufferTextureBG(u32, u32)
{

}

bool FrameBuffer_CopyToRDRAM(u32, bool)
{
    return false;
}

bool FrameBuffer_CopyChunkToRDRAM(u32)
{
    return false;
}

bool FrameBuffer_CopyDepthBuffer(u32)
{
    return false;
}

bool FrameBuffer_CopyDepthBufferChunk(u32)
{
    return false;
}

void FrameBuffer_CopyFromRDRAM(u32, bool)
{

}

void FrameBuffer_AddAddress(u32, u32)
{

}

u32 cutHeight(u32, u32, u32)
{
    return 0;
}

void calcCoordsScales(const FrameBuffer*, f32&, f32&)
{

}
FrameBuffer::FrameBuffer() {}
FrameBuffer::~FrameBuffer() {}
void FrameBuffer::init(u32, u16, u16, u16, bool) {}
void FrameBuffer::updateEndAddress() {}
void FrameBuffer::setBufferClearParams(u32, s32, s32, s32, s32) {}
void FrameBuffer::copyRdram() {}
void FrameBuffer::setDirty() {}
bool FrameBuffer::isValid(bool) const { return true; }
bool FrameBuffer::isAuxiliary() const { return false; }
void FrameBuffer::resolveMultisampledTexture(bool) {}
void FrameBuffer::copyDepthTexture() {}
CachedTexture* FrameBuffer::getTexture(u32) { return m_pTexture; }
CachedTexture* FrameBuffer::getTextureBG(u32) { return m_pTexture; }
void RdpUpdate::init() {}
bool RdpUpdate::update(RdpUpdateResult&) { return false; }
void OverscanBuffer::init() {}
void OverscanBuffer::destroy() {}
void OverscanBuffer::setInputBuffer(const FrameBuffer*) {}
void OverscanBuffer::activate() {}
void OverscanBuffer::draw(u32, bool) {}
s32 OverscanBuffer::getHOffset() const { return 0; }
s32 OverscanBuffer::getVOffset() const { return 0; }
f32 OverscanBuffer::getScaleX() const { return 1; }
f32 OverscanBuffer::getScaleY(u32) const { return 1; }
FrameBufferList& FrameBufferList::get() { static FrameBufferList l; return l; }
void FrameBufferList::init() {}
void FrameBufferList::destroy() {}
void FrameBufferList::saveBuffer(u32, u16, u16, u16, bool) {}
void FrameBufferList::removeIntersections() {}
void FrameBufferList::updateCurrentBufferEndAddress() {}
void FrameBufferList::removeBuffer(u32) {}
void FrameBufferList::removeBuffers(u32) {}
void FrameBufferList::removeAux() {}
void FrameBufferList::copyAux() {}
void FrameBufferList::depthBufferCopyRdram() {}
void FrameBufferList::fillRDRAM(s32, s32, s32, s32) {}
void FrameBufferList::setBufferChanged(f32) {}
void FrameBufferList::clearBuffersChanged() {}
void FrameBufferList::setCurrentDrawBuffer() const {}
void FrameBufferList::attachDepthBuffer() {}
void FrameBufferList::clearDepthBuffer(DepthBuffer*) {}
void FrameBufferList::renderBuffer() {}
void FrameBufferList::fillBufferInfo(FrameBufferInfo*, u32) {}
FrameBuffer* FrameBufferList::findBuffer(u32) { return nullptr; }
FrameBuffer* FrameBufferList::getBuffer(u32) { return nullptr; }
FrameBuffer* FrameBufferList::findTmpBuffer(u32) { return nullptr; }
bool FrameBufferList::isFboMode() const { return true; }
