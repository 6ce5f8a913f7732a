// Drawing for the menu and the on-screen text on the "gl" driver: the display record and the
// "GL raster" font renderer, which turns UTF-8 text into textured triangles from a glyph atlas.
#include "4_platform/gfx/backends/gl_common.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include <encodings/utf.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/gfx_display.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_backend.h"

namespace
{

// The vertex at y 0 is paired with v 1 and the one at y 1 with v 0, so an image stored top row
// first stands upright in a space where y points up. The order of the four corners suits a
// triangle strip.
const float display_vertexes[8] = {0, 0, 1, 0, 0, 1, 1, 1};
const float display_tex_coords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
// Animation clock shared by the menu pipelines. It advances with each pipeline draw rather than
// with time: two such draws in a frame move it by 0.02.
float pipeline_time;

// Four vertices, every one at full alpha, over the white texture.
bool quad_is_opaque(const display_draw_record *draw, const display_coords *coords)
{
    // Only a plain quad qualifies. The texture must be the white one, since another texture could
    // bring alpha of its own into the result.
    if (coords->vertices != 4 || !draw->texture || draw->texture != display_white_texture())
        return false;
    // gl_display_draw substitutes white_color for missing colours, and that is taken as opaque
    // here.
    if (!coords->color)
        return true;
    // Colours are four floats a vertex, so alpha sits at indices 3, 7, 11 and 15. The negated
    // comparison also rejects a NaN, which then takes the blended path.
    for (int i = 0; i < 4; i++)
        if (!(coords->color[i * 4 + 3] >= 1.0f))
            return false;
    return true;
}

// Draws one record with whichever program is in use: gl_display_blend_begin or
// gl_display_draw_pipeline must have selected it beforehand. The record's own viewport is set and
// left in force afterwards.
void gl_display_draw(display_draw_record *draw, void *data, unsigned, unsigned)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!draw || !gl || !gl->shader)
        return;
    display_coords *coords = draw->coords;
    if (!coords)
        return;
    // The defaults are written into the caller's coords, so they remain there after the draw. They
    // hold four vertices; a record with more must bring its own arrays.
    if (!coords->vertex)
        coords->vertex = display_vertexes;
    if (!coords->tex_coord)
        coords->tex_coord = display_tex_coords;
    if (!coords->lut_tex_coord)
        coords->lut_tex_coord = display_tex_coords;
    glViewport((GLint)draw->x, (GLint)draw->y, (GLsizei)draw->width, (GLsizei)draw->height);
    glBindTexture(GL_TEXTURE_2D, (GLuint)draw->texture);
    shader_coords sc = {coords->vertex, coords->color ? coords->color : gl->white_color,
                        coords->tex_coord, coords->lut_tex_coord, coords->vertices};
    gl->shader->set_coords(gl->shader_data, &sc);
    gl->shader->set_mvp(gl->shader_data,
                        draw->matrix_data ? (const float *)draw->matrix_data : gl->mvp_no_rot);
    // Any prim_type other than 1 or 2 falls through to points.
    GLenum mode = draw->prim_type == 1   ? GL_TRIANGLE_STRIP
                  : draw->prim_type == 2 ? GL_TRIANGLES
                                         : GL_POINTS;
    // An opaque quad of the white texture blends to exactly its own colour: drawn without
    // blending it costs no read of the target, and a software rasteriser can drop what lies under.
    const bool unblended =
        !draw->pipeline_id && quad_is_opaque(draw, coords) && glIsEnabled(GL_BLEND);
    // The white texture multiplies by one: the flat program draws the same colours without
    // reading it, which on a software rasteriser costs a fraction of a textured fill.
    const bool flat = gl->display_blending && !draw->pipeline_id && draw->texture &&
                      draw->texture == display_white_texture();
    if (flat)
    {
        // Uniforms belong to a program in GL, so after the switch the coordinates and matrix are
        // sent again; those sent above went to the program that was in use then.
        gl->shader->use(gl, gl->shader_data, VIDEO_SHADER_STOCK_FLAT, true);
        gl->shader->set_coords(gl->shader_data, &sc);
        gl->shader->set_mvp(gl->shader_data,
                            draw->matrix_data ? (const float *)draw->matrix_data : gl->mvp_no_rot);
    }
    if (unblended)
        glDisable(GL_BLEND);
    glDrawArrays(mode, 0, (GLsizei)coords->vertices);
    if (unblended)
        glEnable(GL_BLEND);
    // The stock blend program has to return here because display_blending stays true, and the next
    // textured draw relies on it without selecting a program itself.
    if (flat)
        gl->shader->use(gl, gl->shader_data, VIDEO_SHADER_STOCK_BLEND, true);
    gl->coords.color = gl->white_color;
}

// Prepares a menu effect but draws nothing: it picks the blend factors, selects the program and
// sends its uniforms. The draw itself is gl_display_draw on the same record, where a non-zero
// pipeline_id keeps the effect's program from being replaced by the flat one.
void gl_display_draw_pipeline(display_draw_record *draw, display_coord_array *ca, void *data,
                              unsigned, unsigned)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    if (!draw || !gl || !gl->shader)
        return;
    draw->x = 0;
    draw->y = 0;
    if (ca)
        draw->coords = &ca->coords;
    // With no matrix in the record, gl_display_draw falls back to mvp_no_rot.
    draw->matrix_data = nullptr;
    // These two effects add their light to the target (source + destination); the others mix by
    // alpha. The factors stay set after the call, until something such as gl_display_blend_begin
    // sets them again.
    if (draw->pipeline_id == VIDEO_SHADER_MENU_2 || draw->pipeline_id == VIDEO_SHADER_MENU)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (draw->pipeline_id >= VIDEO_SHADER_MENU_6 && draw->pipeline_id <= VIDEO_SHADER_MENU)
    {
        // The stock blend program is about to be replaced. If the flag stayed true, a later draw
        // of the white texture would take the flat path and leave the stock program selected in
        // place of this one.
        gl->display_blending = false;
        gl->shader->use(gl, gl->shader_data, draw->pipeline_id, true);
        pipeline_time += 0.01f;
        shader_uniform_info uniform = {};
        uniform.type = UNIFORM_1F;
        uniform.name = "time";
        uniform.lookup_by_name = true;
        uniform.shader_idx = draw->pipeline_id;
        uniform.f[0] = pipeline_time;
        gl->shader->set_uniform_parameter(gl->shader_data, &uniform);
        if (draw->pipeline_id <= VIDEO_SHADER_MENU_3)
        {
            // The same record is reused for a second uniform: type, name and values are
            // overwritten, while shader_idx and the lookup by name carry over from "time".
            uniform.type = UNIFORM_2F;
            uniform.name = "OutputSize";
            uniform.f[0] = (float)draw->width;
            uniform.f[1] = (float)draw->height;
            gl->shader->set_uniform_parameter(gl->shader_data, &uniform);
        }
    }
}

// Opens a span of blended draws. Without a shader only the GL blend state changes and
// display_blending keeps its value, so the flat path is offered only once the stock program has
// really been selected.
void gl_display_blend_begin(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (gl && gl->shader)
    {
        gl->shader->use(gl, gl->shader_data, VIDEO_SHADER_STOCK_BLEND, true);
        gl->display_blending = true;
    }
}

void gl_display_blend_end(void *data)
{
    glDisable(GL_BLEND);
    if (data)
        ((gl_driver_state *)data)->display_blending = false;
}

// The pointer leads into the driver state itself: it shows later changes of the matrix and is
// valid only as long as that state is.
const void *gl_display_get_default_mvp(void *data)
{
    gl_driver_state *gl = (gl_driver_state *)data;
    return gl ? gl->mvp_no_rot : nullptr;
}

const float *gl_display_get_default_vertices(void)
{
    return display_vertexes;
}

const float *gl_display_get_default_tex_coords(void)
{
    return display_tex_coords;
}

bool gl_display_font_init_first(void **font_handle, void *video_data, const char *font_path,
                                float font_size, bool is_threaded)
{
    // The handle is stored even when creation fails, so the caller finds null there along with the
    // false result.
    font_handle_t *font = font_driver_init_first(video_data, font_path, font_size, true,
                                                 is_threaded, FONT_DRIVER_RENDER_OPENGL_API);
    *font_handle = font;
    return font != nullptr;
}

void gl_display_scissor_begin(void *, unsigned, unsigned video_height, int x, int y, unsigned width,
                              unsigned height)
{
    // Callers count y from the top of the window while GL counts from the bottom, so the box is
    // turned over. With a window 720 high, y 100 and height 50, the lower edge is 720 - 100 - 50 =
    // 570.
    glScissor(x, (GLint)video_height - y - (GLint)height, (GLsizei)width, (GLsizei)height);
    glEnable(GL_SCISSOR_TEST);
}

void gl_display_scissor_end(void *, unsigned video_width, unsigned video_height)
{
    glScissor(0, 0, (GLsizei)video_width, (GLsizei)video_height);
    glDisable(GL_SCISSOR_TEST);
}

// The "GL raster" font.

// The part of a glyph's atlas cell that holds ink, with a texel of margin where the cell has one,
// in texels from the cell's top-left corner (x1 and y1 past the end); empty when the cell holds
// none.
struct glyph_ink
{
    int x0, y0, x1, y1;
};

// Allocated with calloc and released with free, so no constructor runs: zero bytes must be a valid
// start for each member, which is why the ink map is held by pointer. The font owns tex, font_data
// and ink; gl and block belong to others and are not released with it.
struct gl_raster_font
{
    gl_driver_state *gl;
    GLuint tex;
    unsigned tex_width;
    unsigned tex_height;
    const font_backend_t *font_driver;
    void *font_data;
    font_atlas *atlas;
    display_coord_array *block;
    // Whether every glyph in the bound block is drawn at its atlas size on whole pixels of the
    // viewport it was laid out for (then sampling the nearest texel gives the filtered colour).
    bool block_exact;
    unsigned block_vp_width;
    unsigned block_vp_height;
    // The viewport the message being laid out will be drawn in (set by render_msg).
    unsigned layout_width;
    unsigned layout_height;
    // The filter last set on tex, kept so that gl_raster_font_draw_vertices changes the texture's
    // parameters only when the wanted filter differs.
    GLint filter;
    // Ink boxes of the cells read since the atlas last changed, by cell position.
    std::unordered_map<uint64_t, glyph_ink> *ink;
};

// Smallest power of two not below v: 300 gives 512, 512 stays 512, and 0 gives 1. The bound on p
// ends the loop at 2^31, where another shift would wrap to 0 and never finish.
unsigned next_pow2(unsigned v)
{
    unsigned p = 1;
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Expects font->tex to be bound already. The texture size was fixed at init, so the atlas must
// still fit within it. If the buffer cannot be allocated, the dirty flag is left as it was, and a
// dirty atlas is tried again at the next draw.
void gl_raster_font_upload_atlas(gl_raster_font *font)
{
    size_t size = (size_t)font->tex_width * font->tex_height * 2;
    uint8_t *buf = (uint8_t *)std::calloc(size, 1);
    if (!buf)
        return;
    for (unsigned y = 0; y < font->atlas->height; y++)
        for (unsigned x = 0; x < font->atlas->width; x++)
        {
            // Source and target rows differ in length, as the texture is rounded up to powers of
            // two. For an atlas 300 wide in a texture 512 wide, x 5 of row 2 is read at 605 and
            // written at (1024 + 5) * 2 = 2058. Texels beyond the atlas stay zero, hence
            // transparent.
            uint8_t *px = buf + ((size_t)y * font->tex_width + x) * 2;
            // Luminance is full everywhere and coverage goes to alpha, so a sample multiplied by
            // the vertex colour gives the text colour with the glyph's shape as its alpha.
            px[0] = 255;
            px[1] = font->atlas->buffer[(size_t)y * font->atlas->width + x];
        }
    // The rows are packed without gaps. A larger alignment left by an earlier upload could make GL
    // expect padding after narrow rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, (GLsizei)font->tex_width,
                 (GLsizei)font->tex_height, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, buf);
    std::free(buf);
    font->atlas->dirty = false;
    // Cells may hold other glyphs now than when their ink was read.
    if (font->ink)
        font->ink->clear();
}

// Builds the font in dependent steps: the backend supplies the atlas, the atlas gives the texture
// size, and the upload fills the texture that is still bound from its creation. A null result
// means that nothing was kept.
void *gl_raster_font_init(void *data, const char *font_path, float font_size, bool is_threaded)
{
    gl_raster_font *font = (gl_raster_font *)std::calloc(1, sizeof(*font));
    if (!font)
        return nullptr;
    font->gl = (gl_driver_state *)data;
    if (!font_backend_create_default(&font->font_driver, &font->font_data, font_path, font_size))
    {
        log_warn("Couldn't initialize font renderer.\n");
        std::free(font);
        return nullptr;
    }
    if (is_threaded && font->gl && font->gl->ctx_driver && font->gl->ctx_driver->make_current)
        font->gl->ctx_driver->make_current(false);
    glGenTextures(1, &font->tex);
    glBindTexture(GL_TEXTURE_2D, font->tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    font->filter = GL_LINEAR;
    // A failed allocation is tolerated: with no map, glyph_ink_box scans the cell each time
    // instead of remembering it.
    font->ink = new (std::nothrow) std::unordered_map<uint64_t, glyph_ink>();
    font->atlas = font->font_driver->get_atlas(font->font_data);
    font->tex_width = next_pow2(font->atlas->width);
    font->tex_height = next_pow2(font->atlas->height);
    gl_raster_font_upload_atlas(font);
    // Gives the binding back to the driver's current frame texture, which creating the font had
    // displaced.
    if (font->gl)
        glBindTexture(GL_TEXTURE_2D, font->gl->texture[font->gl->tex_index]);
    return font;
}

// Each part goes back the way it was obtained: font_data through its backend, the map by delete,
// the record by free. A bound block is left to its owner.
void gl_raster_font_free(void *data, bool is_threaded)
{
    gl_raster_font *font = (gl_raster_font *)data;
    if (!font)
        return;
    if (font->font_driver && font->font_data)
        font->font_driver->free(font->font_data);
    if (is_threaded && font->gl && font->gl->ctx_driver && font->gl->ctx_driver->make_current)
        font->gl->ctx_driver->make_current(true);
    glDeleteTextures(1, &font->tex);
    delete font->ink;
    std::free(font);
}

// Falls back to the question mark for a code point the font lacks. The result is still null when
// that is missing too, so callers check it. Measuring and drawing both come through here, which
// keeps aligned text in step with its measured width.
const font_glyph *glyph_or_question(gl_raster_font *font, uint32_t code)
{
    const font_glyph *g = font->font_driver->get_glyph(font->font_data, code);
    if (!g)
        g = font->font_driver->get_glyph(font->font_data, '?');
    return g;
}

// Sums the pen advances in unscaled texels and truncates once after scaling, so rounding does not
// build up per glyph. A newline gets no special treatment; gl_raster_font_render_message passes
// one line at a time when the font has line metrics.
int gl_raster_font_get_message_width(void *data, const char *msg, size_t msg_len, float scale)
{
    gl_raster_font *font = (gl_raster_font *)data;
    if (!font || !font->font_driver || !font->font_driver->get_glyph || !font->font_data || !msg)
        return 0;
    int delta_x = 0;
    const char *p = msg;
    const char *end = msg + msg_len;
    while (p < end && *p)
    {
        uint32_t code = utf8_walk(&p);
        const font_glyph *g = glyph_or_question(font, code);
        if (g)
            delta_x += g->advance_x;
    }
    return (int)((float)delta_x * scale);
}

// A glyph's cell is as big as the font's largest glyph, and most of it is empty: a quad over the
// whole cell blends transparent texels, which change nothing but cost a software rasteriser as
// much as ink. The quad covers the ink box instead; the texel of margin keeps the filtered fringe
// of scaled text. A cell that does not lie inside the atlas is drawn whole.
glyph_ink glyph_ink_box(gl_raster_font *font, const font_glyph *g)
{
    const glyph_ink whole = {0, 0, g->width, g->height};
    const font_atlas *atlas = font->atlas;
    // The sign tests come first because the sums are made unsigned: a negative offset would turn
    // into a huge number and could wrap back into range.
    if (!atlas || !atlas->buffer || g->width <= 0 || g->height <= 0 || g->atlas_offset_x < 0 ||
        g->atlas_offset_y < 0 || (unsigned)g->atlas_offset_x + (unsigned)g->width > atlas->width ||
        (unsigned)g->atlas_offset_y + (unsigned)g->height > atlas->height)
        return whole;
    // A glyph drawn into the atlas since its last upload may have taken the place of one read
    // before: nothing read then is kept (the upload forgets it too), nor anything read now.
    const uint64_t key = (uint64_t)(uint32_t)g->atlas_offset_x << 32 | (uint32_t)g->atlas_offset_y;
    if (font->ink && atlas->dirty)
        font->ink->clear();
    else if (font->ink)
    {
        auto it = font->ink->find(key);
        if (it != font->ink->end())
            return it->second;
    }
    // The box starts inside out, so the first inked texel sets all the edges. In a 16 by 16 cell
    // with ink in columns 3 to 7 and rows 4 to 11, the scan ends at x0 3, x1 8, y0 4, y1 12, and
    // the margin makes it {2, 3, 9, 13}.
    int x0 = g->width, y0 = g->height, x1 = 0, y1 = 0;
    for (int y = 0; y < g->height; y++)
    {
        const uint8_t *row =
            atlas->buffer + (size_t)(g->atlas_offset_y + y) * atlas->width + g->atlas_offset_x;
        for (int x = 0; x < g->width; x++)
            if (row[x])
            {
                x0 = x < x0 ? x : x0;
                x1 = x + 1 > x1 ? x + 1 : x1;
                y0 = y < y0 ? y : y0;
                // Rows are visited in rising order, so the latest row with ink is the lowest one
                // and needs no comparison.
                y1 = y + 1;
            }
    }
    // An x1 still at 0 means that no ink was found. The empty box is remembered like any other,
    // and gl_raster_font_render_line then only moves the pen.
    glyph_ink box = {0, 0, 0, 0};
    if (x1 > 0)
        box = {x0 > 0 ? x0 - 1 : 0, y0 > 0 ? y0 - 1 : 0, x1 < g->width ? x1 + 1 : x1,
               y1 < g->height ? y1 + 1 : y1};
    if (font->ink && !atlas->dirty)
        (*font->ink)[key] = box;
    return box;
}

// exact: the glyphs are unscaled and on whole pixels, so each pixel centre falls on a texel centre
// and the nearest texel is what filtering would give, for a quarter of the texel reads.
void gl_raster_font_draw_vertices(gl_raster_font *font, const display_coords *coords, bool exact)
{
    gl_driver_state *gl = font->gl;
    // Looking up glyphs during layout can change the atlas, so the upload waits until now, when
    // the text about to be drawn has been laid out.
    if (font->atlas->dirty)
    {
        glBindTexture(GL_TEXTURE_2D, font->tex);
        gl_raster_font_upload_atlas(font);
    }
    const GLint filter = exact ? GL_NEAREST : GL_LINEAR;
    if (filter != font->filter)
    {
        glBindTexture(GL_TEXTURE_2D, font->tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        font->filter = filter;
    }
    shader_coords sc = {coords->vertex, coords->color, coords->tex_coord, coords->lut_tex_coord,
                        coords->vertices};
    gl->shader->set_coords(gl->shader_data, &sc);
    gl->shader->set_mvp(gl->shader_data, gl->mvp_no_rot);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)coords->vertices);
}

// One UTF-8 code point from p (at most 4 bytes, never past the terminator).
uint32_t decode_utf8(const char **p)
{
    return utf8_walk(p);
}

// Turns one line into quads of two triangles, in fractions of the layout viewport with y pointing
// up. Glyphs are gathered up to 64 at a time in stack arrays; each full batch is appended to the
// bound block or drawn at once.
void gl_raster_font_render_line(gl_raster_font *font, const char *msg, size_t msg_len, float scale,
                                const float color[4], float pos_x, float pos_y, int text_align)
{
    gl_driver_state *gl = font->gl;
    const int chunk = 64;
    float font_tex_coords[2 * 6 * 64];
    float font_vertex[2 * 6 * 64];
    float font_color[4 * 6 * 64];
    float font_lut_tex_coord[2 * 6 * 64];
    // A viewport size of 0 is replaced by 1 so that the inverses below stay finite.
    unsigned vp_w = font->layout_width ? font->layout_width : 1;
    unsigned vp_h = font->layout_height ? font->layout_height : 1;
    // The start is rounded to a whole pixel, so at scale 1 each glyph edge, built from integer
    // offsets, is on a whole pixel too. The nearest filter for exact text depends on this.
    int x = (int)roundf(pos_x * (float)vp_w);
    int y = (int)roundf(pos_y * (float)vp_h);
    float inv_tex_w = 1.0f / (float)font->tex_width;
    float inv_tex_h = 1.0f / (float)font->tex_height;
    float inv_w = 1.0f / (float)vp_w;
    float inv_h = 1.0f / (float)vp_h;
    if (text_align == TEXT_ALIGN_RIGHT)
        x -= gl_raster_font_get_message_width(font, msg, msg_len, scale);
    else if (text_align == TEXT_ALIGN_CENTER)
        x -= (int)((float)gl_raster_font_get_message_width(font, msg, msg_len, scale) / 2.0f);
    // The driver's table holds four vertices of two floats, so its eight values are repeated
    // across the batch; without a table the coordinates are zero.
    for (int i = 0; i < 2 * 6 * chunk; i++)
        font_lut_tex_coord[i] = gl->coords.lut_tex_coord ? gl->coords.lut_tex_coord[i % 8] : 0.0f;

    const char *p = msg;
    const char *end = msg + msg_len;
    int delta_x = 0, delta_y = 0;
    while (p < end && *p)
    {
        unsigned count = 0;
        while (p < end && *p && count < (unsigned)chunk)
        {
            uint32_t code = decode_utf8(&p);
            const font_glyph *g = glyph_or_question(font, code);
            if (!g)
                continue;
            const glyph_ink ink = glyph_ink_box(font, g);
            if (ink.x1 <= ink.x0 || ink.y1 <= ink.y0)
            {
                // Nothing to draw (a space): the pen moves on.
                delta_x += g->advance_x;
                delta_y -= g->advance_y;
                continue;
            }
            // Offsets and pen are in texels, scaled before the start pixel is added. With x 64,
            // draw offset 1, ink.x0 0, pen 10, scale 1 and a viewport 640 wide, left is (11 + 64)
            // / 640 = 0.1171875.
            float left = ((float)(g->draw_offset_x + ink.x0 + delta_x) * scale + (float)x) * inv_w;
            float right = ((float)(g->draw_offset_x + ink.x1 + delta_x) * scale + (float)x) * inv_w;
            // Cell rows count downwards while y points up, so rows are subtracted: the ink's last
            // edge, y1, gives the bottom and y0 the top. The texture coordinates follow the same
            // pairing, v1 with bottom and v0 with top.
            float bottom =
                ((float)(delta_y - ink.y1 - g->draw_offset_y) * scale + (float)y) * inv_h;
            float top = ((float)(delta_y - ink.y0 - g->draw_offset_y) * scale + (float)y) * inv_h;
            float u0 = (float)(g->atlas_offset_x + ink.x0) * inv_tex_w;
            float u1 = (float)(g->atlas_offset_x + ink.x1) * inv_tex_w;
            float v0 = (float)(g->atlas_offset_y + ink.y0) * inv_tex_h;
            float v1 = (float)(g->atlas_offset_y + ink.y1) * inv_tex_h;
            float quad_v[12] = {left,  bottom, right, bottom, left,  top,
                                right, top,    left,  top,    right, bottom};
            float quad_t[12] = {u0, v1, u1, v1, u0, v0, u1, v0, u0, v0, u1, v1};
            std::memcpy(&font_vertex[count * 12], quad_v, sizeof(quad_v));
            std::memcpy(&font_tex_coords[count * 12], quad_t, sizeof(quad_t));
            for (int k = 0; k < 6; k++)
                std::memcpy(&font_color[count * 24 + k * 4], color, 4 * sizeof(float));
            count++;
            delta_x += g->advance_x;
            delta_y -= g->advance_y;
        }
        // An empty batch arises only when the rest of the line was blank or had no glyphs; the
        // outer condition then ends the loop.
        if (!count)
            continue;
        display_coords coords = {font_vertex, font_color, font_tex_coords, font_lut_tex_coord,
                                 count * 6};
        if (font->block)
        {
            // The first text in an empty block fixes the viewport that later text is compared
            // with. A single draw has a single filter, so one scaled message, or one laid out for
            // another size, makes the whole block use linear filtering.
            if (!font->block->coords.vertices)
            {
                font->block_exact = true;
                font->block_vp_width = vp_w;
                font->block_vp_height = vp_h;
            }
            if (scale != 1.0f || vp_w != font->block_vp_width || vp_h != font->block_vp_height)
                font->block_exact = false;
            display_coord_array_append(font->block, &coords, coords.vertices);
        }
        else
            gl_raster_font_draw_vertices(font, &coords, scale == 1.0f);
    }
}

// Splits the message at newlines and lays out each part below the last. Without line metrics there
// is no line height to step by, so the message goes through as a single line.
void gl_raster_font_render_message(gl_raster_font *font, const char *msg, float scale,
                                   const float color[4], float pos_x, float pos_y, int text_align)
{
    font_line_metrics_t metrics;
    if (!font->font_driver->get_line_metrics ||
        !font->font_driver->get_line_metrics(font->font_data, &metrics))
    {
        gl_raster_font_render_line(font, msg, std::strlen(msg), scale, color, pos_x, pos_y,
                                   text_align);
        return;
    }
    // The height becomes a fraction of the viewport, the unit of pos_y. A height of 20 at scale 1
    // in a viewport 720 high gives about 0.0278, so the third line starts about 0.0556 below the
    // first.
    float line_height =
        metrics.height * scale / (float)(font->layout_height ? font->layout_height : 1);
    for (int lines = 0;; lines++)
    {
        const char *delim = std::strchr(msg, '\n');
        size_t len = delim ? (size_t)(delim - msg) : std::strlen(msg);
        gl_raster_font_render_line(font, msg, len, scale, color, pos_x,
                                   pos_y - (float)lines * line_height, text_align);
        if (!delim)
            break;
        msg = delim + 1;
    }
}

// The rotation is kept out of the viewport here, matching mvp_no_rot, with which the text is
// drawn. gl_raster_font_restore_viewport allows it again for what follows.
void gl_raster_font_setup_viewport(gl_raster_font *font, bool full_screen)
{
    gl_driver_state *gl = font->gl;
    gl_set_viewport(gl, gl->video_width, gl->video_height, full_screen, false);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glBindTexture(GL_TEXTURE_2D, font->tex);
    if (gl->shader && gl->shader->use)
        gl->shader->use(gl, gl->shader_data, VIDEO_SHADER_STOCK_BLEND, true);
}

void gl_raster_font_restore_viewport(gl_raster_font *font, bool full_screen)
{
    gl_driver_state *gl = font->gl;
    glBindTexture(GL_TEXTURE_2D, gl->texture[gl->tex_index]);
    glDisable(GL_BLEND);
    gl_set_viewport(gl, gl->video_width, gl->video_height, full_screen, true);
}

// Entry point for text. It takes position, colour and shadow from params or, without them, from
// the settings, then lays the message out. With a block bound nothing is drawn until
// gl_raster_font_flush_block; otherwise viewport and blending are set up and put back around the
// draw.
void gl_raster_font_render_msg(void *video_data, void *data, const char *msg,
                               const font_params *params)
{
    gl_raster_font *font = (gl_raster_font *)data;
    settings_t *settings = host_settings();
    if (!font || !msg || !*msg)
        return;
    if (!font->gl)
        font->gl = (gl_driver_state *)video_data;
    if (!font->gl || !font->gl->shader)
        return;
    float x, y, scale, drop_mod, drop_alpha;
    int drop_x, drop_y, align;
    bool full_screen;
    float color[4];
    if (params)
    {
        x = params->x;
        y = params->y;
        scale = params->scale;
        full_screen = params->full_screen;
        align = params->text_align;
        drop_x = params->drop_x;
        drop_y = params->drop_y;
        drop_mod = params->drop_mod;
        drop_alpha = params->drop_alpha;
        // The colour is packed as red, green, blue, alpha from the highest byte down: 0xFF800000
        // gives 1.0, 0.502, 0.0 and an alpha of 0, which is then raised to 1.
        color[0] = (float)((params->color >> 24) & 0xFF) / 255.0f;
        color[1] = (float)((params->color >> 16) & 0xFF) / 255.0f;
        color[2] = (float)((params->color >> 8) & 0xFF) / 255.0f;
        color[3] = (float)(params->color & 0xFF) / 255.0f;
        // An alpha of 0 from given parameters counts as opaque.
        if (color[3] <= 0.0f)
            color[3] = 1.0f;
    }
    else
    {
        x = settings->floats.video_message_pos_x;
        y = settings->floats.video_message_pos_y;
        scale = 1.0f;
        full_screen = true;
        align = TEXT_ALIGN_LEFT;
        color[0] = settings->floats.video_msg_color_r;
        color[1] = settings->floats.video_msg_color_g;
        color[2] = settings->floats.video_msg_color_b;
        color[3] = 1.0f;
        drop_x = -2;
        drop_y = -2;
        drop_mod = 0.3f;
        drop_alpha = 1.0f;
    }
    // One flag serves the whole block, so the last message gathered decides the viewport used at
    // the flush.
    if (font->block)
        font->block->full_screen = full_screen;
    else
        gl_raster_font_setup_viewport(font, full_screen);
    // A message is laid out for the viewport it is drawn in. Drawn at once, that is the one just
    // set. Gathered in a block, it is drawn at the flush, which sets the whole window again for
    // full-screen text: the viewport in force now may be the picture's, narrower than the window,
    // or the window's before a resize, and laying out for it would stretch the text.
    if (font->block && full_screen)
    {
        font->layout_width = font->gl->video_width;
        font->layout_height = font->gl->video_height;
    }
    else
    {
        font->layout_width = font->gl->vp.width;
        font->layout_height = font->gl->vp.height;
    }
    if (font->font_driver)
    {
        // The shadow goes first so that the text covers it. Offsets are in pixels before scaling:
        // -2 at scale 1 in a viewport 1280 wide shifts x by -0.0015625, two pixels to the left,
        // and a negative drop_y shifts down.
        if (drop_x || drop_y)
        {
            float shadow[4] = {color[0] * drop_mod, color[1] * drop_mod, color[2] * drop_mod,
                               color[3] * drop_alpha};
            unsigned vp_w = font->layout_width ? font->layout_width : 1;
            unsigned vp_h = font->layout_height ? font->layout_height : 1;
            gl_raster_font_render_message(font, msg, scale, shadow,
                                          x + scale * (float)drop_x / (float)vp_w,
                                          y + scale * (float)drop_y / (float)vp_h, align);
        }
        gl_raster_font_render_message(font, msg, scale, color, x, y, align);
    }
    if (!font->block)
        gl_raster_font_restore_viewport(font, false);
}

// Unlike layout, this gives no question mark in place of a missing glyph: the caller gets whatever
// the backend returns for the code.
const font_glyph *gl_raster_font_get_glyph(void *data, uint32_t code)
{
    gl_raster_font *font = (gl_raster_font *)data;
    if (!font || !font->font_driver || !font->font_driver->get_glyph)
        return nullptr;
    return font->font_driver->get_glyph(font->font_data, code);
}

// The block is borrowed and must outlive its binding. Binding null returns to immediate drawing,
// and text gathered in the old block is not flushed by the change.
void gl_raster_font_bind_block(void *data, void *block)
{
    gl_raster_font *font = (gl_raster_font *)data;
    if (font)
        font->block = (display_coord_array *)block;
}

// Draws the gathered text in one call but leaves the vertices in the block. Its owner has to empty
// it, or the next flush draws them again and new text is added behind them.
void gl_raster_font_flush_block(unsigned, unsigned, void *data)
{
    gl_raster_font *font = (gl_raster_font *)data;
    if (!font || !font->block || !font->block->coords.vertices)
        return;
    gl_raster_font_setup_viewport(font, font->block->full_screen);
    // The viewport is compared after it has been set: if its size changed since layout, the glyphs
    // are stretched, no longer match texels one to one, and need linear filtering.
    const bool exact = font->block_exact && font->gl->vp.width == font->block_vp_width &&
                       font->gl->vp.height == font->block_vp_height;
    gl_raster_font_draw_vertices(font, &font->block->coords, exact);
    gl_raster_font_restore_viewport(font, font->block->full_screen);
}

bool gl_raster_font_get_line_metrics(void *data, font_line_metrics_t *metrics)
{
    gl_raster_font *font = (gl_raster_font *)data;
    if (!font || !font->font_driver || !font->font_data || !font->font_driver->get_line_metrics)
        return false;
    return font->font_driver->get_line_metrics(font->font_data, metrics);
}

} // namespace

// The entries are matched by position, so their order must follow the declaration of
// font_renderer_t. The pointer returned by init is what the other functions receive back as their
// font data.
const font_renderer_t gl_raster_font = {
    gl_raster_font_init,
    gl_raster_font_free,
    gl_raster_font_render_msg,
    "GL raster",
    gl_raster_font_get_glyph,
    gl_raster_font_bind_block,
    gl_raster_font_flush_block,
    gl_raster_font_get_message_width,
    gl_raster_font_get_line_metrics,
};

// Also filled by position. The video driver's state arrives in these functions as an untyped
// pointer, which they cast back to gl_driver_state.
const display_driver_interface gfx_display_ctx_gl = {
    gl_display_draw,
    gl_display_draw_pipeline,
    gl_display_blend_begin,
    gl_display_blend_end,
    gl_display_get_default_mvp,
    gl_display_get_default_vertices,
    gl_display_get_default_tex_coords,
    gl_display_font_init_first,
    GFX_VIDEO_DRIVER_OPENGL,
    "gl",
    false,
    gl_display_scissor_begin,
    gl_display_scissor_end,
};
