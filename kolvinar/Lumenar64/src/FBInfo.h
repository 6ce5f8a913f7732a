// The frame-buffer information interface: the machine's reports of CPU reads and writes of the
// renderer's frame buffers.
#pragma once

#include "Types.h"

struct FrameBuffer;

struct FrameBufferModifyEntry
{
    unsigned int addr;
    unsigned int val;
    unsigned int size;
};

namespace FBInfo
{

class FBInfo
{
public:
    void Write(u32 addr, u32 size);
    void WriteList(FrameBufferModifyEntry *plist, u32 size);
    void Read(u32 addr);
    void GetInfo(void *pinfo);
    bool isSupported() const
    {
        return m_supported;
    }
    void reset();

private:
    struct BuffersArray
    {
        const FrameBuffer *buf[6] = {};
        bool contains(const FrameBuffer *p) const;
        bool add(const FrameBuffer *p);
        void clear();
    };
    BuffersArray m_writeBuffers;
    BuffersArray m_readBuffers;
    bool m_supported = false;
};

extern FBInfo fbInfo;

} // namespace FBInfo
