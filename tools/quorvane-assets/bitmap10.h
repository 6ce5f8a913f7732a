// bitgui's 10 x 10 bitmap font files: 13 bytes a glyph for each code point of a range, pixel
// (x, y) at bit y * 10 + x counted from the least significant bit of the first byte.
#ifndef QV_TOOLS_ASSETS_BITMAP10_H
#define QV_TOOLS_ASSETS_BITMAP10_H

#include <cstdint>
#include <vector>

#include "raster.h"

namespace assets
{

std::vector<uint8_t> bitmap10_font(const glyph_face &face, uint32_t first, uint32_t last);

} // namespace assets

#endif
