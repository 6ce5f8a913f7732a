// The sprite records both Direct3D display records ("d3d11", "d3d12") fill from a display draw:
// one point sprite for a rectangle, or the textured-quad program's vertices read with the sprite
// stride. Each driver keeps its sprite buffer, its scaling and rotation fields and its draw.
#pragma once

#include <cstdint>
#include <cstring>

#include "4_platform/gfx/drawing/gfx_display.h"

// A corner colour of four floats 0..1 (R, G, B, A) as the sprites take it: R lowest.
inline uint32_t d3d_sprite_pack_color(const float *c)
{
    auto ch = [](float v) { return (uint32_t)(v * 255.0f) & 0xFFu; };
    return ch(c[0]) | (ch(c[1]) << 8) | (ch(c[2]) << 16) | (ch(c[3]) << 24);
}

// The rectangle of the draw (x, y from the bottom left, in pixels of a viewport of width x
// height) as one sprite: position and size in 0..1 from the top left, the part of the texture the
// draw's texture coordinates name (the whole texture without them), and the corner colours of
// the draw's coordinates (white without them), the top left last.
template <typename Sprite>
void d3d_sprite_from_draw(Sprite *v, const display_draw_record *draw, float width, float height)
{
    v->pos[0] = draw->x / width;
    v->pos[1] = (height - draw->y - (float)draw->height) / height;
    v->pos[2] = (float)draw->width / width;
    v->pos[3] = (float)draw->height / height;
    v->coords[0] = 0;
    v->coords[1] = 0;
    v->coords[2] = 1;
    v->coords[3] = 1;
    if (draw->coords && draw->coords->tex_coord && draw->coords->vertices >= 4)
    {
        // A strip's corners, bottom left first, with texture rows from the top: the top left
        // corner (the third) is the sprite's origin, the bottom right (the second) its far corner.
        // A nine-slice box names a part of its texture for each of its pieces.
        const float *t = draw->coords->tex_coord;
        v->coords[0] = t[4];
        v->coords[1] = t[5];
        v->coords[2] = t[2] - t[4];
        v->coords[3] = t[3] - t[5];
    }
    static const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const float *c = draw->coords && draw->coords->color ? draw->coords->color : white;
    v->colors[3] = d3d_sprite_pack_color(c + 0);
    v->colors[2] = d3d_sprite_pack_color(c + 4);
    v->colors[1] = d3d_sprite_pack_color(c + 8);
    v->colors[0] = d3d_sprite_pack_color(c + 12);
}

// The draw's `count` coordinates in the textured-quad program's layout (position, texture
// coordinate, colour), one vertex per sprite record.
template <typename Sprite>
void d3d_sprite_quad_vertices(Sprite *v, const display_draw_record *draw, unsigned count)
{
    for (unsigned i = 0; i < count; i++)
    {
        float *rec = (float *)&v[i];
        rec[0] = draw->coords->vertex[i * 2];
        rec[1] = draw->coords->vertex[i * 2 + 1];
        rec[2] = draw->coords->tex_coord[i * 2];
        rec[3] = draw->coords->tex_coord[i * 2 + 1];
        std::memcpy(rec + 4, draw->coords->color + i * 4, 4 * sizeof(float));
    }
}
