/*
 * Packs each glyph's 100 cell bytes into single bits; since 100 bits fill 12.5 bytes, the top four
 * bits of every glyph's last byte stay zero.
 */
#include "bitmap10.h"

namespace assets
{

std::vector<uint8_t> bitmap10_font(const glyph_face &face, uint32_t first, uint32_t last)
{
    std::vector<uint8_t> out((size_t)(last - first + 1) * 13, 0);
    uint8_t cell[100];
    for (uint32_t c = first; c <= last; c++)
    {
        face.cell10(c, cell);
        uint8_t *glyph = &out[(size_t)(c - first) * 13];
        for (unsigned bit = 0; bit < 100; bit++)
            if (cell[bit])
                glyph[bit / 8] |= (uint8_t)(1u << (bit % 8));
    }
    return out;
}

} // namespace assets
