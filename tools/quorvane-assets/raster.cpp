/*
 * Draws antialiased pictures from shapes, which are functions giving a point's signed distance to
 * an edge, negative inside. Builders return such functions and combinators wrap them, holding
 * their parts by value. canvas::paint samples a shape at each pixel centre, turns distance into
 * coverage and blends it into premultiplied float pixels; pixels() converts these to straight
 * 8-bit RGBA for png_encode. Text takes another path: a loaded glyph_face renders a coverage mask,
 * which the canvas paints or erases. Shape coordinates are fractions of the canvas's shorter side,
 * while masks work in pixels.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <png.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace assets
{

namespace
{

const float pi = 3.14159265358979f;

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Decodes one UTF-8 sequence; a malformed byte is taken as itself.
uint32_t next_code(const std::string &s, size_t &i)
{
    // Needs i < s.size() and always moves i on by at least one, so a decoding loop ends. The bytes
    // C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    unsigned char c = (unsigned char)s[i++];
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : extra == 1 ? c & 0x1Fu : c;
    for (int k = 0; k < extra; k++)
    {
        // The byte that breaks the sequence is not consumed, so C3 41 gives 0xC3 and then 'A'.
        if (i >= s.size() || ((unsigned char)s[i] & 0xC0) != 0x80)
            return c;
        code = (code << 6) | ((unsigned char)s[i++] & 0x3Fu);
    }
    return code;
}

} // namespace

rgba hex(uint32_t v, float alpha)
{
    return {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, alpha};
}

shape circle(float cx, float cy, float r)
{
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

// The width is centred on r: radius 0.42 and width 0.05 cover 0.395 to 0.445 from the centre.
shape ring(float cx, float cy, float r, float width)
{
    return [=](float x, float y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2; };
}

shape box(float cx, float cy, float hw, float hh, float radius)
{
    return [=](float x, float y)
    {
        // Measures from an inner box shrunk by the radius, which must not exceed either half-size.
        // For half-sizes 0.4 and 0.2 with radius 0.2, a point 0.3 above the centre has qx = -0.2
        // and qy = 0.3, giving 0.3 - 0.2 = 0.1 outside the edge.
        float qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

shape frame(float cx, float cy, float hw, float hh, float radius, float width)
{
    shape b = box(cx, cy, hw, hh, radius);
    return [=](float x, float y) { return std::fabs(b(x, y)) - width / 2; };
}

shape segment(float ax, float ay, float bx, float by, float width)
{
    return [=](float x, float y)
    {
        float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
        float len2 = ex * ex + ey * ey;
        // Clamping keeps the nearest point between the ends, which makes them round. A segment of
        // no length becomes a dot.
        float t = len2 > 0 ? clamp01((wx * ex + wy * ey) / len2) : 0.0f;
        return std::hypot(wx - ex * t, wy - ey * t) - width / 2;
    };
}

// Takes x, y pairs in one flat list and joins the last vertex to the first. Neighbouring vertices
// must differ, since each edge's squared length is a divisor below. Either winding order works.
shape polygon(std::vector<float> v)
{
    return [v](float x, float y)
    {
        size_t n = v.size() / 2;
        float d = (x - v[0]) * (x - v[0]) + (y - v[1]) * (y - v[1]);
        float s = 1.0f;
        for (size_t i = 0, j = n - 1; i < n; j = i, i++)
        {
            float ex = v[2 * j] - v[2 * i], ey = v[2 * j + 1] - v[2 * i + 1];
            float wx = x - v[2 * i], wy = y - v[2 * i + 1];
            float t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
            float bx = wx - ex * t, by = wy - ey * t;
            d = std::min(d, bx * bx + by * by);
            // Each edge crossed by a horizontal ray from the point flips the sign, so an odd
            // number of crossings means inside.
            bool c1 = y >= v[2 * i + 1], c2 = y<v[2 * j + 1], c3 = ex * wy> ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
                s = -s;
        }
        return s * std::sqrt(d);
    };
}

// Angles are radians with a0 <= a1 and grow clockwise on the picture, as y points down. The ends
// are rounded.
shape arc(float cx, float cy, float r, float width, float a0, float a1)
{
    float ax = cx + r * std::cos(a0), ay = cy + r * std::sin(a0);
    float bx = cx + r * std::cos(a1), by = cy + r * std::sin(a1);
    return [=](float x, float y)
    {
        float a = std::atan2(y - cy, x - cx);
        // Shifts the angle into the turn starting at a0. For an arc from 3 to 4, atan2 may give
        // -2.5, which becomes 3.78 and lies on the arc.
        while (a < a0)
            a += 2 * pi;
        while (a > a0 + 2 * pi)
            a -= 2 * pi;
        if (a <= a1)
            return std::fabs(std::hypot(x - cx, y - cy) - r) - width / 2;
        return std::min(std::hypot(x - ax, y - ay), std::hypot(x - bx, y - by)) - width / 2;
    };
}

shape unite(std::vector<shape> parts)
{
    return [parts](float x, float y)
    {
        // The large start value means an empty list covers nothing.
        float d = 1e9f;
        for (const shape &p : parts)
            d = std::min(d, p(x, y));
        return d;
    };
}

shape cut(shape from, shape hole)
{
    return [=](float x, float y) { return std::max(from(x, y), -hole(x, y)); };
}

shape intersect(shape a, shape b)
{
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

shape grown(shape s, float by)
{
    return [=](float x, float y) { return s(x, y) - by; };
}

struct glyph_face::face_info
{
    stbtt_fontinfo info;
};

bool glyph_face::load(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    auto fi = std::make_shared<face_info>();
    int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    // stb_truetype keeps a pointer into the font bytes instead of a copy, so they move into the
    // member before the font is initialised and must stay there while info is used.
    data = std::move(bytes);
    if (offset < 0 || !stbtt_InitFont(&fi->info, data.data(), offset))
    {
        data.clear();
        return false;
    }
    info = fi;
    return true;
}

bool glyph_face::has(uint32_t code) const
{
    // Glyph index 0 is the font's "missing glyph".
    return info && stbtt_FindGlyphIndex(&info->info, (int)code) != 0;
}

void glyph_face::cell10(uint32_t code, uint8_t out[100]) const
{
    std::fill(out, out + 100, 0);
    if (!has(code))
        return;
    const stbtt_fontinfo *fi = &info->info;
    float scale = stbtt_ScaleForPixelHeight(fi, 10.0f);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(fi, &ascent, &descent, &gap);
    int baseline = (int)std::lround(ascent * scale);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(fi, (int)code, scale, scale, &x0, &y0, &x1, &y1);
    int gw = x1 - x0, gh = y1 - y0;
    if (gw <= 0 || gh <= 0)
        return;
    std::vector<unsigned char> g((size_t)gw * gh);
    stbtt_MakeCodepointBitmap(fi, g.data(), gw, gh, gw, scale, scale, (int)code);
    // Centres the glyph across the cell; y0 is negative above the baseline. A glyph 12 wide starts
    // at -1 and loses a column on each side.
    int left = (10 - gw) / 2, top = baseline + y0;
    for (int y = 0; y < gh; y++)
        for (int x = 0; x < gw; x++)
        {
            int px = left + x, py = top + y;
            if (px >= 0 && py >= 0 && px < 10 && py < 10 && g[(size_t)y * gw + x] >= 80)
                out[py * 10 + px] = 1;
        }
}

std::vector<float> glyph_face::text_mask(const std::string &text, float cx, float cy, float height,
                                         unsigned w, unsigned h) const
{
    std::vector<float> mask((size_t)w * h, 0.0f);
    if (!info)
        return mask;
    const stbtt_fontinfo *fi = &info->info;
    int x0, y0, x1, y1;
    if (!stbtt_GetCodepointBox(fi, 'H', &x0, &y0, &x1, &y1) || y1 <= y0)
        return mask;
    // The height asked for is that of a capital H: if H is 1400 font units tall, 35 pixels give a
    // scale of 0.025.
    float scale = height / (float)(y1 - y0);

    std::vector<uint32_t> codes;
    for (size_t i = 0; i < text.size();)
        codes.push_back(next_code(text, i));
    float advance = 0;
    for (uint32_t c : codes)
    {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(fi, (int)c, &adv, &lsb);
        advance += adv * scale;
    }
    float pen = cx - advance / 2, base = cy + height / 2;
    for (uint32_t c : codes)
    {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(fi, (int)c, &adv, &lsb);
        // The fraction of the position goes into the rendering and the whole part into the
        // placement below. A pen at 10.75 renders with a shift of 0.75 and is placed from column
        // 10.
        float ox = pen - std::floor(pen), oy = base - std::floor(base);
        int bx0, by0, bx1, by1;
        stbtt_GetCodepointBitmapBoxSubpixel(fi, (int)c, scale, scale, ox, oy, &bx0, &by0, &bx1,
                                            &by1);
        int gw = bx1 - bx0, gh = by1 - by0;
        if (gw > 0 && gh > 0)
        {
            std::vector<unsigned char> g((size_t)gw * gh);
            stbtt_MakeCodepointBitmapSubpixel(fi, g.data(), gw, gh, gw, scale, scale, ox, oy,
                                              (int)c);
            int left = (int)std::floor(pen) + bx0, top = (int)std::floor(base) + by0;
            for (int y = 0; y < gh; y++)
                for (int x = 0; x < gw; x++)
                {
                    int px = left + x, py = top + y;
                    if (px < 0 || py < 0 || px >= (int)w || py >= (int)h)
                        continue;
                    float &m = mask[(size_t)py * w + px];
                    // Taking the larger value keeps overlapping glyph edges from adding up past
                    // full coverage.
                    m = std::max(m, g[(size_t)y * gw + x] / 255.0f);
                }
        }
        pen += adv * scale;
    }
    return mask;
}

canvas::canvas(unsigned w_, unsigned h_) : w(w_), h(h_), px((size_t)w_ * h_ * 4, 0.0f) {}

// Source-over blending on premultiplied colour: the stored r, g and b are already multiplied by
// alpha.
void canvas::blend(size_t i, float cover, rgba c)
{
    float a = cover * c.a;
    float *p = &px[i * 4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void canvas::paint(const shape &s, rgba c)
{
    float unit = (float)std::min(w, h);
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++)
        {
            float d = s((x + 0.5f) / unit, (y + 0.5f) / unit) * unit;
            // Makes a soft edge one pixel wide: an edge through the pixel's centre gives 0.5, half
            // a pixel inside gives 1 and half a pixel outside gives 0.
            float cover = clamp01(0.5f - d);
            if (cover > 0)
                blend((size_t)y * w + x, cover, c);
        }
}

void canvas::paint_mask(const std::vector<float> &mask, rgba c)
{
    for (size_t i = 0; i < mask.size() && i < (size_t)w * h; i++)
        if (mask[i] > 0)
            blend(i, mask[i], c);
}

void canvas::erase_mask(const std::vector<float> &mask)
{
    // Scaling all four channels alike thins the pixel without changing its colour, because the
    // colour is premultiplied.
    for (size_t i = 0; i < mask.size() && i < (size_t)w * h; i++)
        for (int k = 0; k < 4; k++)
            px[i * 4 + k] *= 1.0f - mask[i];
}

void canvas::fill_vertical(rgba top, rgba bottom)
{
    for (unsigned y = 0; y < h; y++)
    {
        float t = h > 1 ? (float)y / (float)(h - 1) : 0.0f;
        rgba c = {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                  top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
        for (unsigned x = 0; x < w; x++)
            blend((size_t)y * w + x, 1.0f, c);
    }
}

std::vector<uint8_t> canvas::pixels() const
{
    std::vector<uint8_t> out((size_t)w * h * 4);
    for (size_t i = 0; i < (size_t)w * h; i++)
    {
        const float *p = &px[i * 4];
        float a = clamp01(p[3]);
        // Divides the alpha back out, as PNG stores straight colour: a stored 0.25 at alpha 0.5
        // becomes 0.5, written as 128. Fully transparent pixels get zeros, avoiding a division by
        // zero.
        for (int k = 0; k < 3; k++)
            out[i * 4 + k] = a > 0 ? (uint8_t)std::lround(clamp01(p[k] / a) * 255.0f) : 0;
        out[i * 4 + 3] = (uint8_t)std::lround(a * 255.0f);
    }
    return out;
}

namespace
{

void png_to_vector(png_structp png, png_bytep data, png_size_t len)
{
    auto *out = (std::vector<uint8_t> *)png_get_io_ptr(png);
    out->insert(out->end(), data, data + len);
}

void png_no_flush(png_structp) {}

} // namespace

std::vector<uint8_t> png_encode(const std::vector<uint8_t> &rows, unsigned w, unsigned h)
{
    std::vector<uint8_t> out;
    if (rows.size() != (size_t)w * h * 4 || !w || !h)
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return out;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must come before the calls that write.
    // The partial output is dropped and the caller sees an empty vector.
    if (!info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, png_to_vector, png_no_flush);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < h; y++)
        png_write_row(png, (png_const_bytep)&rows[(size_t)y * w * 4]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace assets
