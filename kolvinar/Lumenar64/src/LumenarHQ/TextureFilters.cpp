// The filter dispatcher, in the form this tree has until the small filters are built.
//
// Built: hq4x (0x500) and xBRZ at 2x to 6x (0x800 to 0xC00).
// Not built yet: the interpolating 2x scaler (0x100), Super 2xSaI (0x200), hq2x (0x300), lq2x
// (0x400), hq2xS (0x600), lq2xS (0x700), the smoothing filters (0x01 to 0x04), the sharpening
// filters (0x10, 0x20) and the deposterize pass (0x1000). filter_8888_builds tells them apart; the enhancer's front drops a request for one of
// them, and the dispatcher writes nothing for them, as for any other unknown value.
#include "TextureFilters.h"
#include "TextureFilters_xbrz.h"

void filter_8888(uint32* src, uint32 srcwidth, uint32 srcheight, uint32* dest, uint32 filter, uint32)
{
	const uint32 enhancement = filter & ENHANCEMENT_FIELD;
	switch (enhancement) {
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
}

bool filter_8888_builds(uint32 filter)
{
	switch (filter & ENHANCEMENT_FIELD) {
	case NO_ENHANCEMENT:
	case HQ4X_ENHANCEMENT:
	case BRZ2X_ENHANCEMENT:
	case BRZ3X_ENHANCEMENT:
	case BRZ4X_ENHANCEMENT:
	case BRZ5X_ENHANCEMENT:
	case BRZ6X_ENHANCEMENT:
		break;
	default:
		return false;
	}
	return (filter & (TEXTURE_FILTER_FIELD | DEPOSTERIZE_PASS)) == 0;
}
