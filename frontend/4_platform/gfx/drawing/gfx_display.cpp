// The growable vertex array of the text and menu drawing, and the choice of a back end's record.
#include "4_platform/gfx/drawing/gfx_display.h"

#include <cstdlib>
#include <cstring>

// Finds a drawing back end by its ident, and keeps vertices in four parallel float arrays that
// share one count and one capacity. Append has resize enlarge the arrays when needed, then copies
// the new vertices behind those already held. Free returns everything to the empty state, from
// which append can start again.
static const display_driver_interface *const display_ctx_list[] = {
    &gfx_display_ctx_gl, &gfx_display_ctx_d3d12, &gfx_display_ctx_d3d11, nullptr};

const display_driver_interface *gfx_display_driver_get(const char *video_ident)
{
    if (!video_ident)
        return nullptr;
    for (int i = 0; display_ctx_list[i]; i++)
        if (std::strcmp(display_ctx_list[i]->ident, video_ident) == 0)
            return display_ctx_list[i];
    return nullptr;
}

bool display_coord_array_resize(display_coord_array *ca, unsigned capacity)
{
    if (!ca || capacity == 0)
        return false;
    // Floats per vertex, in the order of the pointers below; a capacity of 8 gives the colour
    // array 8 * 4 = 32 floats.
    static const size_t widths[4] = {2, 4, 2, 2};
    const float **arrays[4] = {&ca->coords.vertex, &ca->coords.color, &ca->coords.tex_coord,
                               &ca->coords.lut_tex_coord};
    for (int i = 0; i < 4; i++)
    {
        // With a null pointer realloc acts as malloc, so the first growth needs no separate path.
        // Each result is stored at once because the old block may be gone.
        void *grown =
            std::realloc((void *)*arrays[i], (size_t)capacity * widths[i] * sizeof(float));
        if (!grown)
        {
            // A first allocation that fails leaves the array empty.
            if (ca->allocated == 0)
                display_coord_array_free(ca);
            return false;
        }
        *arrays[i] = (const float *)grown;
    }
    ca->allocated = capacity;
    return true;
}

bool display_coord_array_append(display_coord_array *ca, const display_coords *coords,
                                unsigned count)
{
    if (!ca || !coords)
        return false;
    if (count > coords->vertices)
        count = coords->vertices;
    if (count == 0)
        return true;
    unsigned needed = ca->coords.vertices + count;
    if (needed >= ca->allocated)
    {
        // Capacity goes up to a power of two: 4 vertices held plus 3 new ones need 7, so cap runs
        // 1, 2, 4, 8.
        unsigned cap = 1;
        while (cap < needed)
            cap <<= 1;
        if (!display_coord_array_resize(ca, cap))
            return false;
    }
    unsigned base = ca->coords.vertices;
    std::memcpy((float *)ca->coords.vertex + base * 2, coords->vertex, count * 2 * sizeof(float));
    std::memcpy((float *)ca->coords.color + base * 4, coords->color, count * 4 * sizeof(float));
    std::memcpy((float *)ca->coords.tex_coord + base * 2, coords->tex_coord,
                count * 2 * sizeof(float));
    std::memcpy((float *)ca->coords.lut_tex_coord + base * 2, coords->lut_tex_coord,
                count * 2 * sizeof(float));
    // The count rises only after all four copies, so a failed resize leaves it unchanged.
    ca->coords.vertices += count;
    return true;
}

void display_coord_array_free(display_coord_array *ca)
{
    if (!ca)
        return;
    std::free((void *)ca->coords.vertex);
    std::free((void *)ca->coords.color);
    std::free((void *)ca->coords.tex_coord);
    std::free((void *)ca->coords.lut_tex_coord);
    // Null pointers let a later resize allocate afresh and make a repeated free harmless.
    ca->coords.vertex = ca->coords.color = ca->coords.tex_coord = ca->coords.lut_tex_coord =
        nullptr;
    ca->coords.vertices = 0;
    ca->allocated = 0;
}
