// What the video interface shows, read straight from RDRAM (used where no renderer draws).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct device;
struct vi_controller;

struct vi_frame
{
    unsigned int width;
    unsigned int height;
    unsigned int bpp;             // 16 or 32
    std::vector<uint32_t> pixels; // 0x00RRGGBB
};

// The picture that a television shows of the VI's output, sampled at the frame buffer's own
// resolution: the field's active video (640 pixel clocks from 0x6C and 240 lines from half-line
// 0x25 for NTSC and MPAL, where their standard modes start; from 0x80 and 288 lines from half-line
// 0x2F for PAL) with the active area that H_START/V_START place in it, the frame buffer scaled into
// that by X_SCALE/Y_SCALE (2.10 fixed point, offsets in their upper halves) and 16- or 32-bit
// colour. The width is the frame buffer pixels across the window (at most 640), each column
// showing the pixel under its middle; a progressive picture has a row per line, two when it is
// wider than 400 pixels, so that the picture keeps the television's shape. An interlaced picture
// (STATUS bit 6) weaves both fields into twice the lines from its first active line: from the
// upper of the two fields as they were last shown (each may have its own origin and Y offset),
// half a field line step per row. So a standard mode's frame buffer line 0 is row 0 of the
// picture, progressive or interlaced. Outside the active area the picture is black, and so is any
// pixel that lies outside RDRAM. In anti-alias modes 0 and 1 (STATUS bits 8-9) a 32-bit pixel whose
// coverage (the top three bits of its alpha byte) is partial shows the VI's blend with the colour
// behind it, estimated from the fully covered pixels around it; 16-bit pixels keep the low two
// bits of their coverage outside the word, which RDRAM here does not hold, and are shown as they
// are, as are all pixels in modes 2 and 3. The divot and dither filters are not applied. False when
// the VI shows nothing (blank mode, no width or no active area).
bool vi_read_frame(const vi_controller *vi, const uint8_t *dram, size_t dram_size, vi_frame *frame);
bool vi_read_frame(const device *dev, vi_frame *frame);
