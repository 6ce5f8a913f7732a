// What a game built with the console's SDK puts in RDRAM for the RSP: its matrices made as the
// SDK's math library makes them (right-handed, the camera looking down -z, row vectors) and its
// F3DEX2 display-list commands as the SDK's macros encode them. Header only, no dependencies:
// tests and benchmarks build their display lists, vertices and matrices with it on the host.
#ifndef BENCH_STACK_SDK_GBI_H
#define BENCH_STACK_SDK_GBI_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace sdk
{

// ---- Matrices ----

// [row][column]; a point is a row vector: v' = v * M.
struct Mtx : std::array<std::array<double, 4>, 4>
{
};

inline Mtx identity()
{
    Mtx m{};
    for (int i = 0; i < 4; ++i)
    {
        m[i][i] = 1;
    }
    return m;
}

// a * b: b applied after a.
inline Mtx operator*(const Mtx &a, const Mtx &b)
{
    Mtx r{};
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            for (int k = 0; k < 4; ++k)
            {
                r[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return r;
}

// The perspective of a vertical field of view in degrees; *norm (where given) takes the value the
// SDK hands the RSP's perspective normalisation.
inline Mtx perspective(double fovy, double aspect, double near, double far, double scale = 1.0,
                       uint16_t *norm = nullptr)
{
    const double half = fovy * std::acos(-1.0) / 360.0;
    const double cot = std::cos(half) / std::sin(half);
    Mtx m = identity();
    m[0][0] = cot / aspect;
    m[1][1] = cot;
    m[2][2] = (near + far) / (near - far);
    m[2][3] = -1;
    m[3][2] = 2 * near * far / (near - far);
    m[3][3] = 0;
    for (auto &row : m)
    {
        for (double &v : row)
        {
            v *= scale;
        }
    }
    if (norm != nullptr)
    {
        const double n = near + far <= 2.0 ? 65535.0 : 2.0 * 65536.0 / (near + far);
        *norm = n < 1.0 ? 1 : static_cast<uint16_t>(n);
    }
    return m;
}

// A camera at eye looking at `at`, `up` giving the picture's upward direction.
inline Mtx look_at(std::array<double, 3> eye, std::array<double, 3> at, std::array<double, 3> up)
{
    auto normalised = [](std::array<double, 3> v, double sign)
    {
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double &c : v)
        {
            c *= sign / len;
        }
        return v;
    };
    auto cross = [](const std::array<double, 3> &a, const std::array<double, 3> &b)
    {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    // The look vector points from the target back to the eye: the camera looks down its -z.
    const auto look = normalised({at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]}, -1.0);
    const auto right = normalised(cross(up, look), 1.0);
    const auto upward = normalised(cross(look, right), 1.0);
    Mtx m = identity();
    for (int i = 0; i < 3; ++i)
    {
        m[i][0] = right[i];
        m[i][1] = upward[i];
        m[i][2] = look[i];
    }
    auto dot = [&](const std::array<double, 3> &a)
    { return eye[0] * a[0] + eye[1] * a[1] + eye[2] * a[2]; };
    m[3][0] = -dot(right);
    m[3][1] = -dot(upward);
    m[3][2] = -dot(look);
    return m;
}

inline Mtx ortho(double l, double r, double b, double t, double n, double f)
{
    Mtx m = identity();
    m[0][0] = 2 / (r - l);
    m[1][1] = 2 / (t - b);
    m[2][2] = -2 / (f - n);
    m[3][0] = -(r + l) / (r - l);
    m[3][1] = -(t + b) / (t - b);
    m[3][2] = -(f + n) / (f - n);
    return m;
}

inline Mtx translate(double x, double y, double z)
{
    Mtx m = identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

// A turn by `degrees` about the y axis (counter-clockwise seen from above).
inline Mtx rotate_y(double degrees)
{
    const double a = degrees * std::acos(-1.0) / 180.0;
    Mtx m = identity();
    m[0][0] = std::cos(a);
    m[0][2] = -std::sin(a);
    m[2][0] = std::sin(a);
    m[2][2] = std::cos(a);
    return m;
}

// A point through a matrix: x, y, z, w.
inline std::array<double, 4> transform(const std::array<double, 3> &p, const Mtx &m)
{
    std::array<double, 4> r{};
    for (int j = 0; j < 4; ++j)
    {
        r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
    }
    return r;
}

// ---- Shapes ----

// The faces of a box centred on the origin, each a quad wound counter-clockwise seen from outside:
// for the outward normal n, corners c - u - v, c + u - v, c + u + v, c - u + v with u x v = n.
struct Face
{
    std::array<std::array<double, 3>, 4> corner;
    std::array<int8_t, 3> normal;
};
inline std::vector<Face> box(double hx, double hy, double hz)
{
    std::vector<Face> faces;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int sign : {1, -1})
        {
            std::array<double, 3> n{}, u{}, v{};
            n[axis] = sign;
            // u along the next axis, v = n x u.
            u[(axis + 1) % 3] = 1;
            v = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
            const double h[3] = {hx, hy, hz};
            Face f{};
            const double su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k)
            {
                for (int i = 0; i < 3; ++i)
                {
                    f.corner[k][i] = (n[i] + su[k] * u[i] + sv[k] * v[i]) * h[i];
                }
            }
            f.normal = {int8_t(n[0] * 127), int8_t(n[1] * 127), int8_t(n[2] * 127)};
            faces.push_back(f);
        }
    }
    return faces;
}

// ---- RDRAM contents, big-endian ----

inline void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    if (b.size() < at + 2)
    {
        b.resize(at + 2);
    }
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

inline void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

// The 64-byte fixed-point matrix the RSP loads: the whole parts of the 16 entries (s15.16, row by
// row, truncated as a C cast truncates) as halfwords, then their fractions.
inline std::vector<uint8_t> fixed(const Mtx &m)
{
    std::vector<uint8_t> out(64);
    for (int i = 0; i < 16; ++i)
    {
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(m[i / 4][i % 4] * 65536.0));
        put16(out, 2 * i, v >> 16);
        put16(out, 32 + 2 * i, v & 0xFFFF);
    }
    return out;
}

// A vertex: position, texture coordinates in texels (stored S10.5) and a colour (or a normal in
// the first three bytes when lit).
struct Vtx
{
    int16_t x, y, z;
    double s = 0, t = 0;
    uint8_t c[4] = {255, 255, 255, 255};
};

inline std::vector<uint8_t> vertices(const std::vector<Vtx> &vs)
{
    std::vector<uint8_t> out(16 * vs.size());
    for (size_t i = 0; i < vs.size(); ++i)
    {
        const Vtx &v = vs[i];
        const size_t a = 16 * i;
        put16(out, a, uint16_t(v.x));
        put16(out, a + 2, uint16_t(v.y));
        put16(out, a + 4, uint16_t(v.z));
        put16(out, a + 8, uint16_t(int16_t(std::lround(v.s * 32))));
        put16(out, a + 10, uint16_t(int16_t(std::lround(v.t * 32))));
        put32(out, a + 12, uint32_t(v.c[0]) << 24 | uint32_t(v.c[1]) << 16 | v.c[2] << 8 | v.c[3]);
    }
    return out;
}

// The viewport of a w x h screen, depth 0..0x3FF, in the record's quarter pixels.
inline std::vector<uint8_t> viewport(int w, int h, int x_scale_sign = 1)
{
    std::vector<uint8_t> out(16);
    const int v[8] = {x_scale_sign * w * 2, h * 2, 511, 0, w * 2, h * 2, 511, 0};
    for (int i = 0; i < 8; ++i)
    {
        put16(out, 2 * i, uint16_t(int16_t(v[i])));
    }
    return out;
}

// One directional light and the ambient one (a Lights1 record: the ambient colour, then the
// light's colour and its direction as signed bytes).
inline std::vector<uint8_t> lights1(std::array<uint8_t, 3> ambient, std::array<uint8_t, 3> colour,
                                    std::array<int8_t, 3> direction)
{
    std::vector<uint8_t> out(24, 0);
    for (int i = 0; i < 3; ++i)
    {
        out[i] = out[4 + i] = ambient[i];
        out[8 + i] = out[12 + i] = colour[i];
        out[16 + i] = uint8_t(direction[i]);
    }
    return out;
}

// ---- F3DEX2 commands ----

using Gfx = std::pair<uint32_t, uint32_t>;

// Geometry-mode bits.
constexpr uint32_t gm_zbuffer = 0x1, gm_shade = 0x4, gm_cull_front = 0x200, gm_cull_back = 0x400,
                   gm_fog = 0x10000, gm_lighting = 0x20000, gm_smooth = 0x200000,
                   gm_clipping = 0x800000;

// Other-mode fields (high word) and their values.
constexpr uint32_t cyc_1cycle = 0, cyc_2cycle = 1u << 20, cyc_copy = 2u << 20, cyc_fill = 3u << 20;
constexpr uint32_t tp_persp = 1u << 19, tl_lod = 1u << 16, tf_bilerp = 2u << 12, tc_filt = 6u << 9,
                   cd_disable = 3u << 6, ad_disable = 3u << 4;

// Render-mode bits (low word) and the blender's inputs.
constexpr uint32_t aa_en = 0x8, z_cmp = 0x10, z_upd = 0x20, im_rd = 0x40, cvg_dst_clamp = 0,
                   cvg_dst_full = 0x200, zmode_opa = 0, zmode_xlu = 0x800, cvg_x_alpha = 0x1000,
                   alpha_cvg_sel = 0x2000, force_bl = 0x4000;
// The blender's inputs: the colours P and M, the alphas A and B.
constexpr uint32_t bl_clr_in = 0, bl_clr_mem = 1, bl_clr_fog = 3;
constexpr uint32_t bl_a_in = 0, bl_a_shade = 2, bl_0 = 3;
constexpr uint32_t bl_1ma = 0, bl_1 = 2;
// The blender's formula for the first cycle (c = 1) or the second (c = 2).
constexpr uint32_t blend(int c, uint32_t p, uint32_t a, uint32_t m, uint32_t b)
{
    return c == 1 ? p << 30 | a << 26 | m << 22 | b << 18 : p << 28 | a << 24 | m << 20 | b << 16;
}
// The render modes games use, for either cycle.
constexpr uint32_t rm_zb_opa_surf(int c)
{
    return z_cmp | z_upd | cvg_dst_full | alpha_cvg_sel | zmode_opa |
           blend(c, bl_clr_in, bl_0, bl_clr_in, bl_1);
}
// The same without the depth compare: depth written, never tested (a floor drawn first, a sky).
constexpr uint32_t rm_zupd_opa_surf(int c)
{
    return z_upd | cvg_dst_full | alpha_cvg_sel | zmode_opa |
           blend(c, bl_clr_in, bl_0, bl_clr_in, bl_1);
}
constexpr uint32_t rm_opa_surf(int c)
{
    return cvg_dst_clamp | force_bl | zmode_opa | blend(c, bl_clr_in, bl_0, bl_clr_in, bl_1);
}
constexpr uint32_t rm_xlu_surf(int c)
{
    return im_rd | cvg_dst_full | force_bl | zmode_opa |
           blend(c, bl_clr_in, bl_a_in, bl_clr_mem, bl_1ma);
}
constexpr uint32_t rm_aa_zb_xlu_line(int c)
{
    return aa_en | z_cmp | im_rd | cvg_dst_clamp | cvg_x_alpha | alpha_cvg_sel | force_bl |
           zmode_xlu | blend(c, bl_clr_in, bl_a_in, bl_clr_mem, bl_1ma);
}
constexpr uint32_t rm_fog_shade_a = blend(1, bl_clr_fog, bl_a_shade, bl_clr_in, bl_1ma);
constexpr uint32_t rm_pass = blend(1, bl_clr_in, bl_0, bl_clr_in, bl_1);

// Combiner inputs: colour (a, b, c, d) and alpha (a, b, c, d) of each cycle. The zeros are 0 in
// every slot once cut to the slot's width; the alpha's LOD fraction is its c slot's 0.
constexpr uint32_t cc_combined = 0, cc_texel0 = 1, cc_texel1 = 2, cc_primitive_in = 3,
                   cc_shade_in = 4, cc_environment = 5, cc_lod_fraction = 13, cc_0 = 31;
constexpr uint32_t ac_combined = 0, ac_texel0 = 1, ac_texel1 = 2, ac_primitive = 3, ac_shade = 4,
                   ac_environment = 5, ac_lod_fraction = 0, ac_0 = 7;
struct Cycle
{
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
inline Gfx set_combine(const Cycle &c0, const Cycle &c1)
{
    const uint32_t w0 = 0xFC000000u | (c0.a & 0xF) << 20 | (c0.c & 0x1F) << 15 | (c0.aa & 7) << 12 |
                        (c0.ac & 7) << 9 | (c1.a & 0xF) << 5 | (c1.c & 0x1F);
    const uint32_t w1 = (c0.b & 0xF) << 28 | (c1.b & 0xF) << 24 | (c1.aa & 7) << 21 |
                        (c1.ac & 7) << 18 | (c0.d & 7) << 15 | (c0.ab & 7) << 12 |
                        (c0.ad & 7) << 9 | (c1.d & 7) << 6 | (c1.ab & 7) << 3 | (c1.ad & 7);
    return {w0, w1};
}
constexpr Cycle cc_shade{cc_0, cc_0, cc_0, cc_shade_in, ac_0, ac_0, ac_0, ac_shade};
constexpr Cycle cc_primitive{cc_0, cc_0, cc_0, cc_primitive_in, ac_0, ac_0, ac_0, ac_primitive};
constexpr Cycle cc_modulate_rgb{cc_texel0, cc_0, cc_shade_in, cc_0, ac_0, ac_0, ac_0, ac_shade};
constexpr Cycle cc_decal_rgba{cc_0, cc_0, cc_0, cc_texel0, ac_0, ac_0, ac_0, ac_texel0};
constexpr Cycle cc_trilerp{cc_texel1, cc_texel0, cc_lod_fraction, cc_texel0,
                           ac_texel1, ac_texel0, ac_lod_fraction, ac_texel0};
constexpr Cycle cc_modulate_rgb2{cc_combined, cc_0, cc_shade_in, cc_0, ac_0, ac_0, ac_0, ac_shade};
constexpr Cycle cc_pass2{cc_0, cc_0, cc_0, cc_combined, ac_0, ac_0, ac_0, ac_combined};

// Image formats and sizes.
constexpr uint32_t im_fmt_rgba = 0, im_siz_16b = 2;

// A colour of the 16-bit frame buffer.
constexpr uint32_t rgba5551(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 1)
{
    return (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | a;
}

// The commands, as the SDK's macros of the same purpose encode them.
struct Gsp
{
    static Gfx vertex(uint32_t address, uint32_t n, uint32_t v0)
    {
        return {0x01000000u | n << 12 | (v0 + n) << 1, address};
    }
    static uint32_t tri(uint32_t a, uint32_t b, uint32_t c)
    {
        return (a * 2) << 16 | (b * 2) << 8 | c * 2;
    }
    static Gfx tri1(uint32_t a, uint32_t b, uint32_t c)
    {
        return {0x05000000u | tri(a, b, c), 0};
    }
    static Gfx tri2(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f)
    {
        return {0x06000000u | tri(a, b, c), tri(d, e, f)};
    }
    // gSPLineW3D of the line microcode; width 0 is gSPLine3D's.
    static Gfx line3d(uint32_t a, uint32_t b, uint32_t width = 0)
    {
        return {0x08000000u | (a * 2) << 16 | (b * 2) << 8 | (width & 0xFF), 0};
    }
    // Projection or modelview, loaded or multiplied, pushed or not.
    static Gfx matrix(uint32_t address, bool projection, bool load, bool push)
    {
        const uint32_t p = (projection ? 4u : 0u) | (load ? 2u : 0u) | (push ? 1u : 0u);
        return {0xDA380000u | (p ^ 1u), address};
    }
    static Gfx pop_matrix()
    {
        return {0xD8380002u, 64};
    }
    static Gfx viewport(uint32_t address)
    {
        return {0xDC080008u, address};
    }
    static Gfx light(uint32_t address, uint32_t n)
    {
        return {0xDC08000Au | ((n * 24 + 24) / 8) << 8, address};
    }
    static Gfx num_lights(uint32_t n)
    {
        return {0xDB020000u, n * 24};
    }
    // gSPSetLights1: the light record's light as light 1 and its ambient one after it.
    static std::vector<Gfx> set_lights1(uint32_t address)
    {
        return {num_lights(1), light(address + 8, 1), light(address, 2)};
    }
    static Gfx persp_normalize(uint16_t norm)
    {
        return {0xDB0E0000u, norm};
    }
    static Gfx fog_position(int min, int max)
    {
        const int fm = 128000 / (max - min), fo = (500 - min) * 256 / (max - min);
        return {0xDB080000u, uint32_t(fm) << 16 | (uint32_t(fo) & 0xFFFF)};
    }
    static Gfx geometry(uint32_t clear, uint32_t set)
    {
        return {0xD9000000u | (~clear & 0xFFFFFF), set};
    }
    static Gfx set_geometry(uint32_t set)
    {
        return geometry(0, set);
    }
    static Gfx clear_geometry(uint32_t clear)
    {
        return geometry(clear, 0);
    }
    // gSPTexture: scale (0xFFFF is one texel a texel), the levels beyond the first, tile, on.
    static Gfx texture(uint32_t s, uint32_t t, uint32_t levels, uint32_t tile, bool on)
    {
        return {0xD7000000u | (levels & 7) << 11 | (tile & 7) << 8 | (on ? 2u : 0u), s << 16 | t};
    }
    static Gfx other_mode_h(uint32_t shift, uint32_t length, uint32_t value)
    {
        return {0xE3000000u | (32 - shift - length) << 8 | (length - 1), value};
    }
    static Gfx cycle_type(uint32_t v)
    {
        return other_mode_h(20, 2, v);
    }
    static Gfx texture_lod(uint32_t v)
    {
        return other_mode_h(16, 1, v);
    }
    static Gfx texture_filter(uint32_t v)
    {
        return other_mode_h(12, 2, v);
    }
    static Gfx texture_persp(uint32_t v)
    {
        return other_mode_h(19, 1, v);
    }
    static Gfx render_mode(uint32_t c1, uint32_t c2)
    {
        return {0xE200001Cu, c1 | c2};
    }
    static Gfx load_ucode(uint32_t text, uint32_t data_size = 0x800)
    {
        return {0xDD000000u | ((data_size - 1) & 0xFFFF), text};
    }
    static Gfx rdp_half_1(uint32_t w)
    {
        return {0xE1000000u, w};
    }
    static Gfx rdp_half_2(uint32_t w)
    {
        return {0xF1000000u, w};
    }
    // gSPLoadUcode: the data segment's address goes first, in the RDP half word.
    static std::vector<Gfx> load_microcode(uint32_t text, uint32_t data)
    {
        return {rdp_half_1(data), load_ucode(text)};
    }
    // gSPTextureRectangle: corners in 10.2, s and t in 10.5, steps in 5.10.
    static std::vector<Gfx> texture_rectangle(uint32_t xl, uint32_t yl, uint32_t xh, uint32_t yh,
                                              uint32_t tile, uint32_t s, uint32_t t, uint32_t dsdx,
                                              uint32_t dtdy)
    {
        return {{0xE4000000u | (xh & 0xFFF) << 12 | (yh & 0xFFF),
                 tile << 24 | (xl & 0xFFF) << 12 | (yl & 0xFFF)},
                rdp_half_1(s << 16 | (t & 0xFFFF)),
                rdp_half_2(dsdx << 16 | (dtdy & 0xFFFF))};
    }
    static Gfx end()
    {
        return {0xDF000000u, 0};
    }
    static Gfx display_list(uint32_t address)
    {
        return {0xDE000000u, address};
    }
};

// RDP commands, as the SDK's gDP macros encode them.
struct Gdp
{
    static Gfx pipe_sync()
    {
        return {0xE7000000u, 0};
    }
    static Gfx load_sync()
    {
        return {0xE6000000u, 0};
    }
    static Gfx tile_sync()
    {
        return {0xE8000000u, 0};
    }
    static Gfx full_sync()
    {
        return {0xE9000000u, 0};
    }
    static Gfx color_image(uint32_t address, uint32_t width)
    {
        return {0xFF000000u | im_fmt_rgba << 21 | im_siz_16b << 19 | (width - 1), address};
    }
    static Gfx depth_image(uint32_t address)
    {
        return {0xFE000000u, address};
    }
    static Gfx texture_image(uint32_t address, uint32_t width)
    {
        return {0xFD000000u | im_fmt_rgba << 21 | im_siz_16b << 19 | (width - 1), address};
    }
    static Gfx scissor(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry)
    {
        return {0xED000000u | (ulx * 4) << 12 | uly * 4, (lrx * 4) << 12 | lry * 4};
    }
    static Gfx fill_color(uint32_t c)
    {
        return {0xF7000000u, c};
    }
    // gDPFillRectangle with inclusive corners.
    static Gfx fill_rectangle(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry)
    {
        return {0xF6000000u | (lrx << 14) | (lry << 2), (ulx << 14) | (uly << 2)};
    }
    static Gfx fog_color(uint32_t rgba)
    {
        return {0xF8000000u, rgba};
    }
    static Gfx prim_color(uint32_t rgba)
    {
        return {0xFA000000u, rgba};
    }
    static Gfx set_tile(uint32_t tile, uint32_t line, uint32_t tmem, uint32_t masks, uint32_t shift)
    {
        return {0xF5000000u | im_fmt_rgba << 21 | im_siz_16b << 19 | line << 9 | tmem,
                tile << 24 | masks << 14 | shift << 10 | masks << 4 | shift};
    }
    static Gfx tile_size(uint32_t tile, uint32_t w, uint32_t h)
    {
        return {0xF2000000u, tile << 24 | ((w - 1) * 4) << 12 | (h - 1) * 4};
    }
    // gDPLoadTextureBlock of a 16-bit image of w x h (powers of two) at a TMEM word, into tile,
    // its coordinates shifted down by shift and wrapping at its size.
    static std::vector<Gfx> load_texture_block(uint32_t address, uint32_t w, uint32_t h,
                                               uint32_t tmem, uint32_t tile, uint32_t shift)
    {
        const uint32_t words = std::max(1u, w * 2 / 8);
        const uint32_t dxt = ((1u << 11) + words - 1) / words;
        uint32_t mask = 0;
        while ((1u << mask) < w)
        {
            ++mask;
        }
        return {texture_image(address, 1),
                set_tile(7, 0, tmem, 0, 0),
                load_sync(),
                {0xF3000000u, 7u << 24 | (w * h - 1) << 12 | dxt},
                pipe_sync(),
                set_tile(tile, (w * 2 + 7) / 8, tmem, mask, shift),
                tile_size(tile, w, h)};
    }
};

// ---- Microcodes ----

// The last word of a microcode text of n bytes (n a multiple of 4, at least 4) that gives the
// whole text the CRC-32 `crc`, as the renderer takes it: over the text's bytes in the host's order
// of each 32-bit word of RDRAM, from the first n - 4 bytes given in that order. The CRC register is
// run backwards from the wanted value over the four bytes still unknown.
inline uint32_t checksum_word(const uint8_t *host_bytes, size_t n, uint32_t crc)
{
    auto table = [](uint32_t i)
    {
        for (int k = 0; k < 8; ++k)
        {
            i = (i & 1) != 0 ? 0xEDB88320u ^ (i >> 1) : i >> 1;
        }
        return i;
    };
    uint32_t state = 0xFFFFFFFFu;
    for (size_t i = 0; i + 4 < n; ++i)
    {
        state = table((state ^ host_bytes[i]) & 0xFF) ^ (state >> 8);
    }
    uint32_t reg = crc ^ 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k)
    {
        uint32_t index = 0;
        while ((table(index) >> 24) != (reg >> 24))
        {
            ++index;
        }
        reg = ((reg ^ table(index)) << 8) | index;
    }
    return reg ^ state;
}

} // namespace sdk

#endif
