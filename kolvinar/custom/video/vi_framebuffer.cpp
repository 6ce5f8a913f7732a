#include "custom/video/vi_framebuffer.h"

#include <cstring>

#include "device/device.h"

static unsigned int expand5(unsigned int v)
{
    return (v << 3) | (v >> 2);
}

bool vi_read_frame(const device* dev, vi_frame* frame)
{
    const uint32_t* regs = dev->vi.regs;
    unsigned int type = regs[VI_STATUS_REG] & 3;
    if (type < 2)
    {
        return false;
    }
    unsigned int stride = regs[VI_WIDTH_REG] & 0xFFF;
    if (stride == 0)
    {
        return false;
    }
    unsigned int h_start = (regs[VI_H_START_REG] >> 16) & 0x3FF;
    unsigned int h_end = regs[VI_H_START_REG] & 0x3FF;
    unsigned int v_start = (regs[VI_V_START_REG] >> 16) & 0x3FF;
    unsigned int v_end = regs[VI_V_START_REG] & 0x3FF;
    unsigned int x_scale = regs[VI_X_SCALE_REG] & 0xFFF;
    unsigned int y_scale = regs[VI_Y_SCALE_REG] & 0xFFF;

    unsigned int width = (h_end > h_start && x_scale != 0) ? ((h_end - h_start) * x_scale + 512) / 1024 : stride;
    unsigned int height = (v_end > v_start && y_scale != 0) ? (((v_end - v_start) / 2) * y_scale + 512) / 1024 : 0;
    if (width == 0 || width > stride)
    {
        width = stride;
    }
    if (height == 0)
    {
        height = width * 3 / 4;
    }
    // Round to the usual picture sizes (the blanking makes the active area a few lines short).
    unsigned int expected = width * 3 / 4;
    if (height < expected && expected - height <= 8)
    {
        height = expected;
    }
    if (height > 1024)
    {
        return false;
    }

    // The picture is the visible window of the TV field, which starts at half-line 0x23 of
    // an NTSC field (0x2D of a PAL one); active video that starts later leaves black lines at
    // the top of a progressive picture.
    bool interlaced = (regs[VI_STATUS_REG] & 0x40) != 0;
    unsigned int window_start = dev->vi.expected_refresh_rate == 50 ? 0x2D : 0x23;
    unsigned int top = (!interlaced && v_start > window_start) ? (v_start - window_start) / 2 : 0;
    if (top >= height)
    {
        top = 0;
    }

    unsigned int bytes = type == 2 ? 2 : 4;
    uint32_t origin = regs[VI_ORIGIN_REG] & 0xFFFFFF;
    uint64_t end = uint64_t(origin) + uint64_t(stride) * (height - top) * bytes;
    const rdram* r = &dev->rdram;
    if (r->dram == nullptr || end > r->dram_size)
    {
        return false;
    }
    const uint8_t* mem = reinterpret_cast<const uint8_t*>(r->dram);
    frame->width = width;
    frame->height = height;
    frame->bpp = bytes * 8;
    frame->pixels.assign(size_t(width) * height, 0);
    for (unsigned int y = top; y < height; ++y)
    {
        for (unsigned int x = 0; x < width; ++x)
        {
            uint32_t a = origin + ((y - top) * stride + x) * bytes;
            uint32_t rgb = 0;
            if (bytes == 2)
            {
                uint16_t p;
                std::memcpy(&p, mem + (a ^ 2), 2);
                rgb = (expand5((p >> 11) & 31) << 16) | (expand5((p >> 6) & 31) << 8) | expand5((p >> 1) & 31);
            }
            else
            {
                uint32_t p;
                std::memcpy(&p, mem + a, 4);
                rgb = p >> 8;
            }
            frame->pixels[size_t(y) * width + x] = rgb;
        }
    }
    return true;
}
