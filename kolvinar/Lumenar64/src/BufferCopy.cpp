#include "BufferCopy.h"

u32 ColorBufferToRDRAM::m_blueNoiseIdx = 0;
ColorBufferToRDRAM& ColorBufferToRDRAM::get() { static ColorBufferToRDRAM c; return c; }
void ColorBufferToRDRAM::init() {}
void ColorBufferToRDRAM::destroy() {}
bool ColorBufferToRDRAM::copyToRDRAM(u32, bool) { return false; }
bool ColorBufferToRDRAM::copyChunkToRDRAM(u32) { return false; }
void ColorBufferToRDRAM::copyWhiteToRDRAM(FrameBuffer*) {}
u16 ColorBufferToRDRAM::_RGBAtoRGBA16(u32, u32, u32) { return 0; }
DepthBufferToRDRAM& DepthBufferToRDRAM::get() { static DepthBufferToRDRAM c; return c; }
void DepthBufferToRDRAM::init() {}
void DepthBufferToRDRAM::destroy() {}
bool DepthBufferToRDRAM::copyToRDRAM(u32) { return false; }
bool DepthBufferToRDRAM::copyChunkToRDRAM(u32) { return false; }
u16 DepthBufferToRDRAM::_FloatToUInt16(f32) { return 0; }
RDRAMtoColorBuffer& RDRAMtoColorBuffer::get() { static RDRAMtoColorBuffer c; return c; }
void RDRAMtoColorBuffer::init() {}
void RDRAMtoColorBuffer::destroy() {}
void RDRAMtoColorBuffer::addAddress(u32, u32) {}
void RDRAMtoColorBuffer::copyFromRDRAM(u32, bool) {}
void RDRAMtoColorBuffer::copyFromRDRAM(FrameBuffer*) {}
void RDRAMtoColorBuffer::reset() {}
