// A small vector painter for the menu's pictures: shapes are signed distance functions in a unit
// box (0,0 top left to 1,1 bottom right), painted with analytic anti-aliasing onto an RGBA canvas.
#ifndef QV_TOOLS_ASSETS_RASTER_H
#define QV_TOOLS_ASSETS_RASTER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace assets
{

// Signed distance in unit-box coordinates: negative inside, positive outside.
using shape = std::function<float(float x, float y)>;

struct rgba
{
    float r, g, b, a;
};

rgba hex(uint32_t rrggbb, float alpha = 1.0f);

// Primitives.
shape circle(float cx, float cy, float r);
shape ring(float cx, float cy, float r, float width);
shape box(float cx, float cy, float half_w, float half_h, float radius = 0.0f);
shape frame(float cx, float cy, float half_w, float half_h, float radius, float width);
shape segment(float ax, float ay, float bx, float by, float width);
shape polygon(std::vector<float> xy);
// A ring's part from angle a0 to a1 (radians, 0 to the right, growing clockwise on screen).
shape arc(float cx, float cy, float r, float width, float a0, float a1);

// Combinations.
shape unite(std::vector<shape> parts);
shape cut(shape from, shape hole);
shape intersect(shape a, shape b);
shape grown(shape s, float by);

// Glyph masks drawn from a TrueType face; the face is loaded once by the caller.
class glyph_face
{
public:
    bool load(const std::string &path);
    bool loaded() const
    {
        return !data.empty();
    }
    // Coverage (0..1) of `text` drawn centred on (cx, cy) with cap height `height`, all in
    // pixels, into a w x h mask.
    std::vector<float> text_mask(const std::string &text, float cx, float cy, float height,
                                 unsigned w, unsigned h) const;
    bool has(uint32_t code) const;
    // The glyph as a 10 x 10 cell of 0 or 1 (row by row): drawn at a pixel height of 10 with the
    // baseline at the rounded ascent, centred across, a pixel set from a coverage of 80 of 255 (at
    // this size half coverage loses the thin strokes). A code point the face lacks gives an empty
    // cell.
    void cell10(uint32_t code, uint8_t out[100]) const;

private:
    struct face_info;
    std::vector<uint8_t> data;
    std::shared_ptr<face_info> info;
};

class canvas
{
public:
    canvas(unsigned w, unsigned h);
    unsigned width() const
    {
        return w;
    }
    unsigned height() const
    {
        return h;
    }

    // Paints the inside of s in c over what is there.
    void paint(const shape &s, rgba c);
    // Paints a coverage mask (w x h) in c.
    void paint_mask(const std::vector<float> &mask, rgba c);
    void erase_mask(const std::vector<float> &mask);
    // Vertical gradient from top to bottom over the whole canvas.
    void fill_vertical(rgba top, rgba bottom);

    // 8-bit RGBA rows from the top, straight (not premultiplied) alpha.
    std::vector<uint8_t> pixels() const;

private:
    void blend(size_t i, float cover, rgba c);
    unsigned w, h;
    std::vector<float> px; // premultiplied r, g, b, a
};

// RGBA PNG in memory; empty on failure.
std::vector<uint8_t> png_encode(const std::vector<uint8_t> &rgba_rows, unsigned w, unsigned h);

} // namespace assets

#endif
