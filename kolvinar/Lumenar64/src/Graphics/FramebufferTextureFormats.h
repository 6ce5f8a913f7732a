// The texture formats the back end uses for the renderer's frame buffers.
#pragma once

#include "Graphics/Parameter.h"

namespace graphics
{

struct FramebufferTextureFormats
{
    virtual ~FramebufferTextureFormats() {}
    virtual void init() = 0;

    // The colour buffers.
    InternalColorFormatParam colorInternalFormat;
    ColorFormatParam colorFormat;
    DatatypeParam colorType;
    u32 colorFormatBytes = 0;

    // The 8-bit (intensity) buffers.
    InternalColorFormatParam monochromeInternalFormat;
    ColorFormatParam monochromeFormat;
    DatatypeParam monochromeType;
    u32 monochromeFormatBytes = 0;

    // The depth buffers.
    InternalColorFormatParam depthInternalFormat;
    ColorFormatParam depthFormat;
    DatatypeParam depthType;
    u32 depthFormatBytes = 0;

    // The image-texture copy of depth.
    InternalColorFormatParam depthImageInternalFormat;
    ColorFormatParam depthImageFormat;
    DatatypeParam depthImageType;
    u32 depthImageFormatBytes = 0;

    // The depth lookup table.
    InternalColorFormatParam lutInternalFormat;
    ColorFormatParam lutFormat;
    DatatypeParam lutType;
    u32 lutFormatBytes = 0;

    // The noise texture.
    InternalColorFormatParam noiseInternalFormat;
    ColorFormatParam noiseFormat;
    DatatypeParam noiseType;
    u32 noiseFormatBytes = 0;
};

} // namespace graphics
