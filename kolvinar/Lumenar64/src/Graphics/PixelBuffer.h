// A buffer that receives a pixel read for later mapping.
#pragma once

#include <cstddef>

#include "Graphics/Parameter.h"

namespace graphics
{

class PixelReadBuffer
{
public:
    virtual ~PixelReadBuffer() {}
    virtual void readPixels(s32 x, s32 y, u32 width, u32 height, Parameter format,
                            Parameter type) = 0;
    // The bytes [offset, offset + range) of the last read, mapped; null when GL cannot map.
    virtual void *getDataRange(u32 offset, u32 range) = 0;
    virtual void closeReadBuffer() = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
};

} // namespace graphics
