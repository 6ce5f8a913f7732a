// The filter dispatcher, in the form this tree has until the small filters are built.
//
// Built: plain pixel doubling (0x100), hq4x (0x500) and xBRZ at 2x to 6x (0x800 to 0xC00).
// Not built yet:
//   - 2xSaI (0x200), hq2x (0x300), lq2x (0x400), hq2xS (0x600) and lq2xS (0x700) double the
//     pixels plainly instead, so the result has the planned size and a defined image;
//   - the smoothing filters (0x01 to 0x04) and the sharpening filters (0x10, 0x20) copy the
//     image unchanged;
//   - the deposterize pass (0x1000) is skipped.
// Any other filter value writes nothing, as the full dispatcher does.
#include <cstring>

#include "TextureFilters.h"
#include "TextureFilters_xbrz.h"

namespace {

void doublePixels(const uint32* src, uint32 width, uint32 height, uint32* dest)
{
	const size_t outWidth = static_cast<size_t>(width) * 2;
	for (uint32 y = 0; y < height; ++y) {
		const uint32* in = src + static_cast<size_t>(y) * width;
		uint32* out = dest + static_cast<size_t>(y) * 2 * outWidth;
		for (uint32 x = 0; x < width; ++x) {
			out[2 * x] = in[x];
			out[2 * x + 1] = in[x];
		}
		std::memcpy(out + outWidth, out, outWidth * 4);
	}
}

} // namespace

void filter_8888(uint32* src, uint32 srcwidth, uint32 srcheight, uint32* dest, uint32 filter, uint32)
{
	const uint32 enhancement = filter & ENHANCEMENT_FIELD;
	switch (enhancement) {
	case X2_ENHANCEMENT:
	case X2SAI_ENHANCEMENT:
	case HQ2X_ENHANCEMENT:
	case LQ2X_ENHANCEMENT:
	case HQ2XS_ENHANCEMENT:
	case LQ2XS_ENHANCEMENT:
		doublePixels(src, srcwidth, srcheight, dest);
		return;
	case HQ4X_ENHANCEMENT:
		hq4x_8888(reinterpret_cast<unsigned char*>(src), reinterpret_cast<unsigned char*>(dest),
		          static_cast<int>(srcwidth), static_cast<int>(srcheight), static_cast<int>(srcwidth),
		          static_cast<int>(srcwidth * 16));
		return;
	case BRZ2X_ENHANCEMENT:
	case BRZ3X_ENHANCEMENT:
	case BRZ4X_ENHANCEMENT:
	case BRZ5X_ENHANCEMENT:
	case BRZ6X_ENHANCEMENT: {
		xbrz::ScalerCfg cfg;
		cfg.luminanceWeight = 1.0;
		cfg.equalColorTolerance = 30.0;
		cfg.dominantDirectionThreshold = 3.6;
		cfg.steepDirectionThreshold = 2.2;
		cfg.newTestAttribute = 0.0;
		xbrz::scale(((enhancement - BRZ2X_ENHANCEMENT) >> 8) + 2, src, dest, static_cast<int>(srcwidth),
		            static_cast<int>(srcheight), xbrz::ColorFormat::ABGR, cfg, 0, 2147483647);
		return;
	}
	default:
		break;
	}
	switch (filter & TEXTURE_FILTER_FIELD) {
	case SMOOTH_FILTER_1:
	case SMOOTH_FILTER_2:
	case SMOOTH_FILTER_3:
	case SMOOTH_FILTER_4:
	case SHARP_FILTER_1:
	case SHARP_FILTER_2:
		std::memcpy(dest, src, static_cast<size_t>(srcwidth) * srcheight * 4);
		return;
	default:
		return;
	}
}
