#include "DepthBuffer.h"

void DepthBuffer_Init()
{

}

void DepthBuffer_Destroy()
{

}
DepthBuffer::DepthBuffer() {}
DepthBuffer::~DepthBuffer() {}
void DepthBuffer::initDepthImageTexture(FrameBuffer*) {}
void DepthBuffer::initDepthBufferTexture(FrameBuffer*) {}
CachedTexture* DepthBuffer::resolveDepthBufferTexture(FrameBuffer*) { return m_pDepthBufferTexture; }
CachedTexture* DepthBuffer::copyDepthBufferTexture(FrameBuffer*) { return m_pDepthBufferCopyTexture; }
void DepthBuffer::activateDepthBufferTexture(FrameBuffer*) {}
void DepthBuffer::bindDepthImageTexture(graphics::ObjectHandle) {}
void DepthBuffer::setDepthAttachment(graphics::ObjectHandle, graphics::BufferTargetParam) {}
void DepthBuffer::copyDepthTo(FrameBuffer*, CachedTexture*&) {}
DepthBufferList::DepthBufferList() {}
DepthBufferList& DepthBufferList::get() { static DepthBufferList l; return l; }
void DepthBufferList::init() {}
void DepthBufferList::destroy() {}
void DepthBufferList::saveBuffer(u32) {}
void DepthBufferList::removeBuffer(u32) {}
void DepthBufferList::clearBuffer() {}
void DepthBufferList::setCleared(bool) {}
DepthBuffer* DepthBufferList::findBuffer(u32) { return nullptr; }
