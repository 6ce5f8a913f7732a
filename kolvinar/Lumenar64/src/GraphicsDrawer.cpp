#include "GraphicsDrawer.h"

bool (*texturedRectSpecial)(const GraphicsDrawer::TexturedRectParams& params) = nullptr;
u32 rectDepthBufferCopyFrame = 0xFFFFFFFFu;

GraphicsDrawer::GraphicsDrawer() : triangles{} {}
GraphicsDrawer::~GraphicsDrawer() {}
void GraphicsDrawer::addTriangle(s32, s32, s32) {}
void GraphicsDrawer::drawTriangles() {}
void GraphicsDrawer::drawDMATriangles(u32) {}
void GraphicsDrawer::drawScreenSpaceTriangle(u32, graphics::DrawModeParam) {}
void GraphicsDrawer::drawLine(s32, s32, f32) {}
void GraphicsDrawer::drawRect(s32, s32, s32, s32) {}
void GraphicsDrawer::drawTexturedRect(const TexturedRectParams&) {}
void GraphicsDrawer::correctTexturedRectParams(TexturedRectParams&) {}
void GraphicsDrawer::copyTexturedRect(const CopyRectParams&) {}
void GraphicsDrawer::blitOrCopyTexturedRect(const BlitOrCopyRectParams&) {}
void GraphicsDrawer::clearDepthBuffer() {}
void GraphicsDrawer::clearColorBuffer(f32*) {}
bool GraphicsDrawer::isRejected(s32, s32, s32) const { return false; }
void GraphicsDrawer::updateScissor(FrameBuffer*) const {}
void GraphicsDrawer::drawText(const char*, f32, f32) {}
SPVertex& GraphicsDrawer::getCurrentDMAVertex() { m_dmaVertices.resize(1); return m_dmaVertices[0]; }
void GraphicsDrawer::setDMAVerticesSize(u32) {}
void GraphicsDrawer::_initData() {}
void GraphicsDrawer::_destroyData() {}
void GraphicsDrawer::_updateStates(DrawingState) const {}
void GraphicsDrawer::_setBlendMode() const {}
void GraphicsDrawer::_updateDepthCompare() const {}
void GraphicsDrawer::_updateScreenCoordsViewport(const FrameBuffer*) const {}
