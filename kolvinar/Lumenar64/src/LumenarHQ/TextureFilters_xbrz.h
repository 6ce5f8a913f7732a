// The xBRZ scaler: integer factors from 2 to 6, its colour distance and gradients.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xbrz
{

enum class ColorFormat
{
    ABGR, // alpha-aware distance and gradients
    BGR,  // alpha ignored; blended pixels get alpha 0
};

struct ScalerCfg
{
    double luminanceWeight = 1.0;
    double equalColorTolerance = 30.0;
    double dominantDirectionThreshold = 3.6;
    double steepDirectionThreshold = 2.2;
    double newTestAttribute = 0.0;
};

enum SliceType
{
    NN_SCALE_SLICE_SOURCE = 0,
    NN_SCALE_SLICE_TARGET = 1
};

// Scales source rows yFirst to yLast - 1 of src (srcWidth x srcHeight, rows packed) into trg
// ((srcWidth * factor) x (srcHeight * factor)), writing only the target rows of those source
// rows. Disjoint row ranges of one image may run at the same time. A factor outside 2 to 6 or
// an unknown format writes nothing.
void scale(size_t factor, const uint32_t *src, uint32_t *trg, int srcWidth, int srcHeight,
           ColorFormat colFmt, const ScalerCfg &cfg = ScalerCfg(), int yFirst = 0,
           int yLast = 2147483647);

// Builds the colour-distance table ahead of its first use.
void init();

bool equalColorTest(uint32_t col1, uint32_t col2, ColorFormat colFmt, double luminanceWeight,
                    double equalColorTolerance);

// Nearest-neighbour resampling to any size; pitches in bytes.
void nearestNeighborScale(const uint32_t *src, int srcWidth, int srcHeight, int srcPitch,
                          uint32_t *trg, int trgWidth, int trgHeight, int trgPitch, SliceType st,
                          int yFirst, int yLast);

} // namespace xbrz
