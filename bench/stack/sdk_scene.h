// A scene as a game built with the console's SDK draws it, one F3DEX2 graphics task a frame: a
// camera from the SDK's perspective and look-at matrices, a flat textured ground (fogged, drawn
// first with a depth write and no depth compare), and on it closed objects wound counter-clockwise
// seen from outside and drawn with back-face culling and the depth buffer: a lit cube the CPU
// turns each frame, a cube textured in two cycles from a texture with mip-maps, and a lit, fogged
// octahedron further away; over them a sprite of the 2D overlay. The options change only what the
// picture must not depend on: culling on or off, and whether the objects compare depth.
#ifndef BENCH_STACK_SDK_SCENE_H
#define BENCH_STACK_SDK_SCENE_H

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sdk_rom.h"

namespace sdk_scene
{

using sdk::Gdp;
using sdk::Gsp;

struct Options
{
    bool cull = true;          // back faces culled (gm_cull_back) on the ground and the objects
    bool depth_compare = true; // the objects test depth (else they only write it)
};

constexpr uint32_t kSky = sdk::rgba5551(232, 96, 248);
constexpr uint32_t kFogColour = 0x9098A0FFu;
// The frames over which the CPU turns the lit cube; it stays at the last angle after them.
constexpr unsigned kTurnFrames = 20;

// The camera: the eye above and in front of the scene, looking at a point above its middle, with
// a 45-degree field of view; the projection's perspective normalisation in *norm where given.
inline sdk::Mtx viewing()
{
    return sdk::look_at({0, 220, 560}, {0, 40, 0}, {0, 1, 0});
}
inline sdk::Mtx projection(uint16_t *norm = nullptr)
{
    return sdk::perspective(45, 4.0 / 3.0, 50, 2500, 1.0, norm);
}

// Where a world point lies on the 320 x 240 screen (y down), and its w.
inline std::array<double, 3> screen(const std::array<double, 3> &p)
{
    const auto c = sdk::transform(p, viewing() * projection());
    return {160 + c[0] / c[3] * 160, 120 - c[1] / c[3] * 120, c[3]};
}

// The ground's far edge; above its row on the screen lies only the sky.
constexpr double kGroundFar = -1200, kGroundNear = 1200, kGroundHalfWidth = 2400;

// An object on the ground: the centre of its base and its half size along x and z.
struct Placed
{
    double x, z, half;
};
inline std::array<Placed, 3> objects()
{
    return {Placed{-150, 0, 40}, Placed{150, -40, 64}, Placed{0, -500, 60}};
}

// The overlay's sprite: 32 x 32 texels at (16, 192), a frame of kFrameTexel around a cross of
// kCrossTexel, transparent between them.
constexpr uint32_t kSpriteX = 16, kSpriteY = 192, kSpriteSize = 32;
constexpr uint16_t kFrameTexel = 0xFFC1, kCrossTexel = 0xF801; // yellow, red (opaque)
inline uint16_t sprite_texel(uint32_t x, uint32_t y)
{
    if (x < 2 || y < 2 || x >= kSpriteSize - 2 || y >= kSpriteSize - 2)
    {
        return kFrameTexel;
    }
    if ((x >= 14 && x < 18) || (y >= 14 && y < 18))
    {
        return kCrossTexel;
    }
    return 0; // alpha 0
}

namespace detail
{

inline std::vector<uint8_t> texels(uint32_t size, uint16_t (*texel)(uint32_t, uint32_t, uint32_t),
                                   uint32_t level)
{
    std::vector<uint8_t> out(size * size * 2);
    for (uint32_t y = 0; y < size; ++y)
    {
        for (uint32_t x = 0; x < size; ++x)
        {
            sdk::put16(out, 2 * (y * size + x), texel(x, y, level));
        }
    }
    return out;
}

// A box's display list: four vertices and two triangles a face; lit ones carry the face's normal,
// others the colour, textured ones 0..repeat texels across each face.
inline void draw_box(sdk_rom::Image &image, std::vector<sdk::Gfx> &dl, double hx, double hy,
                     double hz, bool lit, std::array<uint8_t, 4> colour, double repeat)
{
    const std::vector<sdk::Face> faces = sdk::box(hx, hy, hz);
    std::vector<sdk::Vtx> vs;
    for (const sdk::Face &f : faces)
    {
        const double st[4][2] = {{0, repeat}, {repeat, repeat}, {repeat, 0}, {0, 0}};
        for (int k = 0; k < 4; ++k)
        {
            sdk::Vtx v{int16_t(std::lround(f.corner[k][0])), int16_t(std::lround(f.corner[k][1])),
                       int16_t(std::lround(f.corner[k][2])), st[k][0], st[k][1]};
            for (int i = 0; i < 4; ++i)
            {
                v.c[i] = lit && i < 3 ? uint8_t(f.normal[i]) : colour[i];
            }
            vs.push_back(v);
        }
    }
    const uint32_t at = image.place(sdk::vertices(vs));
    for (uint32_t half = 0; half < 2; ++half)
    {
        dl.push_back(Gsp::vertex(at + half * 12 * 16, 12, 0));
        for (uint32_t q = 0; q < 3; ++q)
        {
            const uint32_t b = 4 * q;
            dl.push_back(Gsp::tri2(b, b + 1, b + 2, b, b + 2, b + 3));
        }
    }
}

// An octahedron of radius r, lit: eight faces, each with its own three vertices and normal.
inline void draw_octahedron(sdk_rom::Image &image, std::vector<sdk::Gfx> &dl, double r)
{
    std::vector<sdk::Vtx> vs;
    for (int sy : {1, -1})
    {
        // Around the axis, counter-clockwise seen from above; the lower faces the other way round.
        const double ring[5][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}, {1, 0}};
        for (int k = 0; k < 4; ++k)
        {
            const double *a = ring[sy > 0 ? k : k + 1], *b = ring[sy > 0 ? k + 1 : k];
            const double n[3] = {(a[0] + b[0]), sy * 1.0, (a[1] + b[1])};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const double p[3][3] = {
                {a[0] * r, 0, a[1] * r}, {b[0] * r, 0, b[1] * r}, {0, sy * r, 0}};
            for (const auto &c : p)
            {
                sdk::Vtx v{int16_t(std::lround(c[0])), int16_t(std::lround(c[1])),
                           int16_t(std::lround(c[2]))};
                for (int i = 0; i < 3; ++i)
                {
                    v.c[i] = uint8_t(int8_t(std::lround(n[i] / len * 127)));
                }
                vs.push_back(v);
            }
        }
    }
    dl.push_back(Gsp::vertex(image.place(sdk::vertices(vs)), 24, 0));
    for (uint32_t t = 0; t < 8; t += 2)
    {
        dl.push_back(Gsp::tri2(3 * t, 3 * t + 1, 3 * t + 2, 3 * t + 3, 3 * t + 4, 3 * t + 5));
    }
}

// The ground: a grid of 400-unit squares facing up, in strips of two rows of vertices, its
// texture repeating every 200 units, a little darker towards the back.
inline void draw_ground(sdk_rom::Image &image, std::vector<sdk::Gfx> &dl)
{
    const int columns = 12, rows = 6;
    const double step_x = 2 * kGroundHalfWidth / columns,
                 step_z = (kGroundNear - kGroundFar) / rows;
    for (int r = 0; r < rows; ++r)
    {
        std::vector<sdk::Vtx> vs;
        for (int edge = 0; edge < 2; ++edge)
        {
            const double z = kGroundFar + (r + edge) * step_z;
            for (int c = 0; c <= columns; ++c)
            {
                const double x = -kGroundHalfWidth + c * step_x;
                sdk::Vtx v{int16_t(x), 0, int16_t(z), (x + kGroundHalfWidth) / 200 * 32,
                           (z - kGroundFar) / 200 * 32};
                const uint8_t shade = uint8_t(190 + 10 * (r + edge));
                v.c[0] = v.c[1] = v.c[2] = shade;
                vs.push_back(v);
            }
        }
        dl.push_back(Gsp::vertex(image.place(sdk::vertices(vs)), 2 * (columns + 1), 0));
        // Far row a, near row b: a[c], b[c], b[c + 1] and a[c], b[c + 1], a[c + 1] are
        // counter-clockwise seen from above.
        for (int c = 0; c < columns; ++c)
        {
            const uint32_t a = c, b = columns + 1 + c;
            dl.push_back(Gsp::tri2(a, b, b + 1, a, b + 1, a + 1));
        }
    }
}

inline uint16_t ground_texel(uint32_t x, uint32_t y, uint32_t)
{
    return ((x / 8 + y / 8) & 1) != 0 ? sdk::rgba5551(110, 190, 80) : sdk::rgba5551(70, 140, 60);
}

// The mip-mapped texture's level `level` (32 x 32 at level 0): stripes whose colour tells the
// level apart, each level the one above it averaged.
inline uint16_t striped_texel(uint32_t x, uint32_t, uint32_t level)
{
    const uint32_t r = 255 - 40 * level, b = 60 + 40 * level;
    return ((x >> (2 - std::min(level, 2u))) & 1) != 0 ? sdk::rgba5551(r, 200, b)
                                                       : sdk::rgba5551(r / 2, 90, b / 2);
}

inline uint16_t sprite(uint32_t x, uint32_t y, uint32_t)
{
    return sprite_texel(x, y);
}

inline sdk::Gfx matrix_of(sdk_rom::Image &image, const sdk::Mtx &m, bool of_projection, bool load)
{
    return Gsp::matrix(image.place(sdk::fixed(m)), of_projection, load, false);
}

} // namespace detail

// The frame's display list into the colour image at cfb (the two lists share everything but it).
inline std::vector<sdk::Gfx> display_list(uint32_t cfb, uint32_t scene_list)
{
    using namespace sdk;
    std::vector<Gfx> dl = {
        Gdp::pipe_sync(),
        Gsp::cycle_type(cyc_fill),
        Gdp::scissor(0, 0, sdk_rom::kWidth, sdk_rom::kHeight),
        Gdp::depth_image(sdk_rom::kDepthBuffer),
        Gdp::color_image(sdk_rom::kDepthBuffer, sdk_rom::kWidth),
        Gdp::fill_color(0xFFFCFFFCu),
        Gdp::fill_rectangle(0, 0, sdk_rom::kWidth - 1, sdk_rom::kHeight - 1),
        Gdp::pipe_sync(),
        Gdp::color_image(cfb, sdk_rom::kWidth),
        Gdp::fill_color(kSky << 16 | kSky),
        Gdp::fill_rectangle(0, 0, sdk_rom::kWidth - 1, sdk_rom::kHeight - 1),
        Gdp::pipe_sync(),
        Gsp::display_list(scene_list),
        Gdp::full_sync(),
        Gsp::end(),
    };
    return dl;
}

// The scene's objects (everything after the clears), shared by both frame buffers' lists.
inline uint32_t objects_list(sdk_rom::Image &image, const Options &o, uint32_t turned_matrix)
{
    using namespace sdk;
    uint16_t norm = 0;
    const Mtx camera_projection = projection(&norm);
    const uint32_t cull = o.cull ? gm_cull_back : 0;
    const uint32_t solid = o.depth_compare ? rm_zb_opa_surf(2) : rm_zupd_opa_surf(2);
    const uint32_t solid1 = o.depth_compare ? rm_zb_opa_surf(1) : rm_zupd_opa_surf(1);
    const uint32_t lights = image.place(lights1({48, 48, 64}, {170, 160, 140}, {40, 90, 60}));

    const uint32_t ground_tex = image.place(detail::texels(32, detail::ground_texel, 0));
    uint32_t mip[4];
    for (uint32_t l = 0; l < 4; ++l)
    {
        mip[l] = image.place(detail::texels(32 >> l, detail::striped_texel, l));
    }
    const uint32_t sprite_tex = image.place(detail::texels(kSpriteSize, detail::sprite, 0));

    std::vector<Gfx> dl = {
        Gsp::viewport(image.place(sdk::viewport(sdk_rom::kWidth, sdk_rom::kHeight))),
        detail::matrix_of(image, camera_projection, true, true),
        detail::matrix_of(image, viewing(), true, false),
        Gsp::persp_normalize(norm),
        Gsp::clear_geometry(0xFFFFFFFFu),
        Gsp::set_geometry(gm_shade | gm_smooth | gm_zbuffer | gm_clipping | cull),
        Gsp::texture_persp(tp_persp),
        Gsp::texture_filter(tf_bilerp),
        Gdp::fog_color(kFogColour),
        Gsp::fog_position(960, 1000),
    };
    auto add = [&](const std::vector<Gfx> &more) { dl.insert(dl.end(), more.begin(), more.end()); };

    // The ground: texel times shade, fogged; depth written, not compared.
    add({detail::matrix_of(image, identity(), false, true), Gsp::cycle_type(cyc_2cycle),
         Gsp::texture_lod(0), Gsp::set_geometry(gm_fog), Gsp::texture(0xFFFF, 0xFFFF, 0, 0, true),
         set_combine(cc_modulate_rgb, cc_pass2),
         Gsp::render_mode(rm_fog_shade_a, rm_zupd_opa_surf(2))});
    add(Gdp::load_texture_block(ground_tex, 32, 32, 0, 0, 0));
    detail::draw_ground(image, dl);
    add({Gdp::pipe_sync(), Gsp::clear_geometry(gm_fog)});

    // The lit cube the CPU turns: shade only, one cycle, the depth buffer.
    const auto objs = objects();
    add({Gsp::matrix(turned_matrix, false, true, false), Gsp::cycle_type(cyc_1cycle),
         Gsp::texture(0xFFFF, 0xFFFF, 0, 0, false), set_combine(cc_shade, cc_shade),
         Gsp::render_mode(solid1, solid)});
    add(Gsp::set_lights1(lights));
    add({Gsp::set_geometry(gm_lighting)});
    detail::draw_box(image, dl, objs[0].half, 40, objs[0].half, true, {255, 255, 255, 255}, 0);
    add({Gdp::pipe_sync(), Gsp::clear_geometry(gm_lighting)});

    // The textured cube: trilinear between mip-map levels in the first cycle, times the shade in
    // the second.
    add({detail::matrix_of(image, rotate_y(30) * translate(objs[1].x, 50, objs[1].z), false, true),
         Gsp::cycle_type(cyc_2cycle), Gsp::texture_lod(tl_lod),
         Gsp::texture(0xFFFF, 0xFFFF, 3, 0, true), set_combine(cc_trilerp, cc_modulate_rgb2),
         Gsp::render_mode(rm_pass, solid)});
    uint32_t tmem = 0;
    for (uint32_t l = 0; l < 4; ++l)
    {
        add(Gdp::load_texture_block(mip[l], 32 >> l, 32 >> l, tmem, l, l));
        tmem += (32 >> l) * (32 >> l) * 2 / 8;
    }
    detail::draw_box(image, dl, objs[1].half, 50, objs[1].half, false, {235, 225, 215, 255}, 96);
    add({Gdp::pipe_sync(), Gsp::texture_lod(0)});

    // The octahedron far back: lit and fogged, in two cycles.
    add({detail::matrix_of(image, translate(objs[2].x, 60, objs[2].z), false, true),
         Gsp::texture(0xFFFF, 0xFFFF, 0, 0, false), set_combine(cc_shade, cc_pass2),
         Gsp::render_mode(rm_fog_shade_a, solid), Gsp::set_geometry(gm_lighting | gm_fog)});
    detail::draw_octahedron(image, dl, objs[2].half);
    add({Gdp::pipe_sync(), Gsp::clear_geometry(gm_lighting | gm_fog)});

    // The overlay: the sprite's texels as they are over the picture, its transparent ones letting
    // the scene through.
    add({Gsp::cycle_type(cyc_1cycle), Gsp::texture_persp(0), Gsp::texture_filter(0),
         set_combine(cc_decal_rgba, cc_decal_rgba),
         Gsp::render_mode(rm_xlu_surf(1), rm_xlu_surf(2))});
    add(Gdp::load_texture_block(sprite_tex, kSpriteSize, kSpriteSize, 0, 0, 0));
    add(Gsp::texture_rectangle(kSpriteX * 4, kSpriteY * 4, (kSpriteX + kSpriteSize) * 4,
                               (kSpriteY + kSpriteSize) * 4, 0, 0, 0, 1 << 10, 1 << 10));
    add({Gdp::pipe_sync(), Gsp::end()});
    return image.place(dl);
}

// The program: a task a frame for each frame buffer, the CPU turning the lit cube.
inline sdk_rom::Program program(const Options &o)
{
    sdk_rom::Program p;
    const sdk_rom::Microcode f3dex2 = sdk_rom::version_text_microcode(
        p.image, "RSP Gfx ucode F3DEX       fifo 2.08  SDK scene", 1);
    p.animation.matrix = p.image.place(sdk::fixed(sdk::identity()));
    p.animation.base = sdk::translate(objects()[0].x, 52, objects()[0].z);
    p.animation.bob = 8;
    for (unsigned k = 0; k < kTurnFrames; ++k)
    {
        p.animation.degrees.push_back(20.0 + 3.0 * k);
    }
    const uint32_t objs = objects_list(p.image, o, p.animation.matrix);
    for (int b = 0; b < 2; ++b)
    {
        const uint32_t list = p.image.place(display_list(sdk_rom::kFrameBuffers[b], objs));
        p.tasks[b].push_back({f3dex2, list});
    }
    return p;
}

} // namespace sdk_scene

#endif
