// What the video interface shows, read straight from RDRAM (used where no renderer draws).
#pragma once

#include <cstdint>
#include <vector>

struct device;

struct vi_frame
{
    unsigned int width;
    unsigned int height;
    unsigned int bpp; // 16 or 32
    std::vector<uint32_t> pixels; // 0x00RRGGBB
};

// False when the VI shows nothing (blank mode, no width, or a frame outside RDRAM).
bool vi_read_frame(const device* dev, vi_frame* frame);
