// The machine's reports of CPU reads and writes of the renderer's frame buffers.
#include "FBInfo.h"

#include <cstring>

#include "Config.h"
#include "DepthBuffer.h"
#include "FrameBuffer.h"
#include "RSP.h"
#include "VI.h"
#include "plugin/plugin.h"

namespace FBInfo
{

// One instance carries the state between calls: GetInfo starts a new round by emptying both buffer
// lists, and Write and Read fill them until the next GetInfo.
FBInfo fbInfo;

bool FBInfo::BuffersArray::contains(const FrameBuffer *p) const
{
    // Entries are packed from the front, so the first null ends the list.
    for (const FrameBuffer *b : buf)
    {
        if (b == nullptr)
        {
            return false;
        }
        if (b == p)
        {
            return true;
        }
    }
    return false;
}

// A buffer already listed counts as added; false comes back when six other buffers fill the array.
bool FBInfo::BuffersArray::add(const FrameBuffer *p)
{
    for (const FrameBuffer *&b : buf)
    {
        if (b == p)
        {
            return true;
        }
        if (b == nullptr)
        {
            b = p;
            return true;
        }
    }
    return false;
}

void FBInfo::BuffersArray::clear()
{
    for (const FrameBuffer *&b : buf)
    {
        b = nullptr;
    }
}

void FBInfo::reset()
{
    m_writeBuffers.clear();
    m_readBuffers.clear();
    m_supported = false;
}

void FBInfo::Write(u32 addr, u32 size)
{
    const u32 address = RSP_SegmentToPhysical(addr);
    const FrameBuffer *pBuffer = frameBufferList().findBuffer(address);
    if (pBuffer == nullptr)
    {
        return;
    }
    // Listed so that Read leaves this buffer alone for the rest of the round: copying the
    // renderer's picture down would overwrite what the CPU has just written.
    m_writeBuffers.add(pBuffer);
    FrameBuffer_AddAddress(address, size);
}

void FBInfo::WriteList(FrameBufferModifyEntry *, u32) {}

void FBInfo::Read(u32 addr)
{
    const u32 address = RSP_SegmentToPhysical(addr);
    const FrameBuffer *pBuffer = frameBufferList().findBuffer(address);
    if (pBuffer == nullptr || m_writeBuffers.contains(pBuffer))
    {
        return;
    }
    const bool alreadyRead = m_readBuffers.contains(pBuffer);
    if (pBuffer->m_isDepthBuffer)
    {
        // With a chunk setting of 0 the whole buffer is copied at its first read of the round;
        // otherwise each reported read copies the chunk for its address.
        if (config.frameBufferEmulation.fbInfoReadDepthChunk == 0)
        {
            if (!alreadyRead)
            {
                FrameBuffer_CopyDepthBuffer(address);
                m_readBuffers.add(pBuffer);
            }
        }
        else
        {
            FrameBuffer_CopyDepthBufferChunk(address);
            m_readBuffers.add(pBuffer);
        }
        return;
    }
    if (config.frameBufferEmulation.fbInfoReadColorChunk == 0)
    {
        if (!alreadyRead)
        {
            FrameBuffer_CopyToRDRAM(address, true);
            m_readBuffers.add(pBuffer);
        }
    }
    else
    {
        FrameBuffer_CopyChunkToRDRAM(address);
        m_readBuffers.add(pBuffer);
    }
}

void FBInfo::GetInfo(void *pinfo)
{
    if (pinfo == nullptr)
    {
        return;
    }
    FrameBufferInfo *info = static_cast<FrameBufferInfo *>(pinfo);
    // The caller's memory must hold six entries; those left at zero describe no buffer.
    std::memset(info, 0, sizeof(FrameBufferInfo) * 6);
    if (config.frameBufferEmulation.fbInfoDisabled != 0)
    {
        return;
    }
    // A current depth buffer takes entry 0, which leaves 5 for the colour buffers; without one
    // they may use 6.
    u32 idx = 0;
    DepthBuffer *pDepthBuffer = depthBufferList().getCurrent();
    if (pDepthBuffer != nullptr)
    {
        info[0].addr = pDepthBuffer->m_address;
        info[0].size = 2;
        info[0].width = pDepthBuffer->m_width;
        info[0].height = VI.real_height;
        idx = 1;
    }
    frameBufferList().fillBufferInfo(&info[idx], 6 - idx);
    m_writeBuffers.clear();
    m_readBuffers.clear();
    m_supported = true;
}

} // namespace FBInfo
