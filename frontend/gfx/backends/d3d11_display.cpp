// The "d3d11" menu display record and the "d3d11font" renderer. Both draw one sprite point per
// rectangle or glyph into the shared sprite buffer, between the sprite set-up and the present of
// a frame.
#include "gfx/backends/d3d11_common.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <log/log.h>

#include "configuration/configuration.h"
#include "gfx/backends/dxgi_common.h"
#include "gfx/font_backend.h"
#include "gfx/gfx_display.h"
#include "host/services/host_config.h"

namespace
{

// Packs four floats into one word with red in the lowest byte, the byte order that the sprite
// layout's R8G8B8A8_UNORM colours are read in. The product is cut, not rounded: 0.5 gives 127 and
// 1.0 gives 255. Inputs are expected in 0..1, because the mask keeps just the low eight bits.
uint32_t pack_color(const float *c)
{
    auto ch = [](float v) { return (uint32_t)(v * 255.0f) & 0xFFu; };
    return ch(c[0]) | (ch(c[1]) << 8) | (ch(c[2]) << 16) | (ch(c[3]) << 24);
}

// Draws one record in one of three ways: a menu background whose vertices
// d3d11_display_draw_pipeline has already bound, a single sprite point that the geometry stage
// expands, or a strip of textured vertices. The last two share the sprite buffer and end with the
// sprite program and the point-list topology bound, which the next sprite or line of text relies
// on.
void d3d11_display_draw(display_draw_record *draw, void *data, unsigned, unsigned)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d || !draw || !draw->texture)
        return;
    ID3D11DeviceContext *ctx = d3d->context;
    UINT sprite_stride = sizeof(d3d11_sprite_vertex), offset = 0;
    if (draw->pipeline_id >= D3D11_PIPELINE_SNOWFLAKE && draw->pipeline_id <= D3D11_PIPELINE_RIBBON)
    {
        d3d11_shader_set *set = &d3d->shaders[draw->pipeline_id];
        // Menu backgrounds that were not built are skipped.
        if (!set->vs || !set->ps)
            return;
        d3d11_set_shader_set(ctx, set);
        ctx->Draw((UINT)draw->vertex_count, 0);
        // The background draw ran with its own program and vertex buffer, and possibly with
        // blend_pipeline, so the blend state, program and buffer that sprite draws expect are put
        // back here.
        ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
        d3d11_set_shader_set(ctx, &d3d->sprites.shader);
        ctx->IASetVertexBuffers(0, 1, &d3d->sprites.vbo, &sprite_stride, &offset);
        return;
    }
    // A record that lacks one of the three vertex arrays is drawn as a plain rectangle, which
    // takes one slot in the buffer.
    unsigned count = 1;
    if (draw->coords && draw->coords->vertex && draw->coords->tex_coord && draw->coords->color)
        count = draw->coords->vertices;
    if (!d3d->sprites.enabled || count == 0 || count > (unsigned)d3d->sprites.capacity)
        return;
    // A batch has to be contiguous because Draw takes one start index. With a capacity of 100, an
    // offset of 90 and 20 vertices, 110 does not fit, so the batch starts again at slot 0. The
    // check above has already refused batches larger than the whole buffer.
    if (d3d->sprites.offset + (int)count > d3d->sprites.capacity)
        d3d->sprites.offset = 0;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // NO_OVERWRITE keeps the records that earlier draws placed in the buffer, so writing has to
    // start at the current offset and stay within count slots.
    if (FAILED(ctx->Map(d3d->sprites.vbo, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped)) ||
        !mapped.pData)
        return;
    d3d11_sprite_vertex *v = (d3d11_sprite_vertex *)mapped.pData + d3d->sprites.offset;
    if (count == 1)
    {
        float w = d3d->viewport.Width, h = d3d->viewport.Height;
        v->pos[0] = draw->x / w;
        // draw->y counts from the bottom of the viewport while the sprite program counts from the
        // top, so the top edge is what remains above the rectangle. With h = 1080, y = 100 and
        // height = 50 it is 930 / 1080, about 0.861.
        v->pos[1] = (h - draw->y - (float)draw->height) / h;
        v->pos[2] = (float)draw->width / w;
        v->pos[3] = (float)draw->height / h;
        v->coords[0] = 0;
        v->coords[1] = 0;
        v->coords[2] = 1;
        v->coords[3] = 1;
        // The program multiplies the size by this value, so a zero would collapse the rectangle;
        // zero is therefore read as "no scaling".
        v->params[0] = draw->scale_factor != 0.0f ? draw->scale_factor : 1.0f;
        v->params[1] = draw->rotation;
        static const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        // This path reads 16 floats, four RGBA corners, so a colour array given without vertices
        // still has to hold four entries.
        const float *c = draw->coords && draw->coords->color ? draw->coords->color : white;
        // The order is reversed to suit the corners that the geometry stage emits: colours 0 to 3
        // go to top right, top left, bottom right and bottom left. The first colour of the record
        // therefore lands at the bottom left and the last at the top right.
        v->colors[3] = pack_color(c + 0);
        v->colors[2] = pack_color(c + 4);
        v->colors[1] = pack_color(c + 8);
        v->colors[0] = pack_color(c + 12);
    }
    else
    {
        // The textured-quad program's layout, one record per sprite stride.
        for (unsigned i = 0; i < count; i++)
        {
            // Eight floats fill the first 32 bytes of the slot, at the offsets the quad layout
            // reads: position at 0, texture coordinate at 8, colour at 16. The rest of the slot is
            // left alone, and the step stays one sprite vertex because the bound buffer keeps the
            // sprite stride.
            float *rec = (float *)(v + i);
            rec[0] = draw->coords->vertex[i * 2];
            rec[1] = draw->coords->vertex[i * 2 + 1];
            rec[2] = draw->coords->tex_coord[i * 2];
            rec[3] = draw->coords->tex_coord[i * 2 + 1];
            std::memcpy(rec + 4, draw->coords->color + i * 4, 4 * sizeof(float));
        }
        d3d11_set_shader_set(ctx, &d3d->shaders[D3D11_PIPELINE_TEXTURED_QUAD]);
        ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    }
    // The buffer has to be unmapped before the draw, since Direct3D 11 does not let the GPU use a
    // resource that is still mapped.
    ctx->Unmap(d3d->sprites.vbo, 0);
    d3d11_texture_rec *tex = (d3d11_texture_rec *)draw->texture;
    ctx->PSSetShaderResources(0, 1, &tex->view);
    ctx->PSSetSamplers(0, 1, &tex->sampler);
    ctx->Draw(count, (UINT)d3d->sprites.offset);
    d3d->sprites.offset += (int)count;
    // The strip path replaced the sprite program, so it is put back; the single-point path did not
    // change it.
    if (count > 1)
        d3d11_set_shader_set(ctx, &d3d->sprites.shader);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
}

// Prepares a menu background but does not draw it: it binds the vertices, stores their number in
// draw->vertex_count and refreshes the constants. d3d11_display_draw then issues the draw from
// that count, so this call has to come first for the same record.
void d3d11_display_draw_pipeline(display_draw_record *draw, display_coord_array *ca, void *data,
                                 unsigned, unsigned)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d || !draw || draw->pipeline_id < D3D11_PIPELINE_SNOWFLAKE ||
        draw->pipeline_id > D3D11_PIPELINE_RIBBON)
        return;
    ID3D11DeviceContext *ctx = d3d->context;
    if (draw->pipeline_id <= D3D11_PIPELINE_SNOW_SIMPLE)
    {
        // Programs up to SNOW_SIMPLE cover a plain quad, so the four vertices of the frame's own
        // buffer serve them.
        UINT stride = sizeof(d3d11_vertex), offset = 0;
        ctx->IASetVertexBuffers(0, 1, &d3d->frame.vbo, &stride, &offset);
        draw->vertex_count = 4;
    }
    else
    {
        if (!ca || !ca->coords.vertex || !ca->coords.vertices)
            return;
        // The buffer is built from the first coordinate array and kept. It is immutable, so a
        // later array is not uploaded, although its vertex count is still the one drawn; callers
        // have to pass the same geometry while this buffer lives.
        if (!d3d->menu_pipeline_vbo)
        {
            D3D11_BUFFER_DESC desc{};
            desc.ByteWidth = ca->coords.vertices * 2 * sizeof(float);
            desc.Usage = D3D11_USAGE_IMMUTABLE;
            desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
            D3D11_SUBRESOURCE_DATA init = {ca->coords.vertex, 0, 0};
            if (FAILED(d3d->device->CreateBuffer(&desc, &init, &d3d->menu_pipeline_vbo)))
            {
                // The null pointer makes the next call try the creation again.
                d3d->menu_pipeline_vbo = nullptr;
                return;
            }
        }
        UINT stride = 2 * sizeof(float), offset = 0;
        ctx->IASetVertexBuffers(0, 1, &d3d->menu_pipeline_vbo, &stride, &offset);
        draw->vertex_count = ca->coords.vertices;
        ctx->OMSetBlendState(d3d->blend_pipeline, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    }
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // Time advances per call, not by a clock: a hundred calls add about 1.0, so the animation
    // speed follows how often backgrounds are prepared.
    d3d->ubo_values.time += 0.01f;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(ctx->Map(d3d->ubo, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)) && mapped.pData)
    {
        std::memcpy(mapped.pData, &d3d->ubo_values, sizeof(d3d->ubo_values));
        ctx->Unmap(d3d->ubo, 0);
    }
}

void d3d11_display_blend_begin(void *data)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (d3d)
        d3d->context->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
}

void d3d11_display_blend_end(void *data)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (d3d)
        d3d->context->OMSetBlendState(d3d->blend_disable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
}

void d3d11_display_scissor_begin(void *data, unsigned, unsigned, int x, int y, unsigned width,
                                 unsigned height)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    // An empty rectangle leaves the previous scissor in force instead of clipping everything away.
    if (!d3d || !width || !height)
        return;
    // Right and bottom are exclusive edges, not sizes: x = 10 with width 100 gives right = 110.
    d3d->scissor = {x, y, (LONG)(x + (int)width), (LONG)(y + (int)height)};
    d3d->context->RSSetScissorRects(1, &d3d->scissor);
}

void d3d11_display_scissor_end(void *data, unsigned video_width, unsigned video_height)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    d3d->scissor = {0, 0, (LONG)video_width, (LONG)video_height};
    d3d->context->RSSetScissorRects(1, &d3d->scissor);
}

bool d3d11_display_font_init(void **font_handle, void *video_data, const char *font_path,
                             float font_size, bool is_threaded)
{
    font_handle_t *font = font_driver_init_first(video_data, font_path, font_size, true,
                                                 is_threaded, FONT_DRIVER_RENDER_D3D11_API);
    *font_handle = font;
    return font != nullptr;
}

// The font renderer.

struct d3d11_font_rec
{
    // Embedded, not pointed to, so it lives and dies with the record; calloc in d3d11_font_init
    // gives it a zeroed description.
    d3d11_texture_rec texture;
    const font_backend_t *backend;
    void *backend_data;
    // Obtained from the backend and not released by this renderer; it must not be used once
    // backend_data has been freed.
    font_atlas *atlas;
    d3d11_driver_state *d3d;
};

void upload_atlas(d3d11_font_rec *font)
{
    // A8 takes one byte per texel, so the atlas width also serves as the row pitch. Clearing the
    // flag afterwards lets later lines skip the upload until the atlas is marked dirty again.
    d3d11_texture_upload(font->d3d->context, font->atlas->width, font->atlas->height,
                         font->atlas->width, DXGI_FORMAT_A8_UNORM, font->atlas->buffer,
                         &font->texture);
    font->atlas->dirty = false;
}

void *d3d11_font_init(void *data, const char *font_path, float font_size, bool)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return nullptr;
    d3d11_font_rec *font = (d3d11_font_rec *)std::calloc(1, sizeof(*font));
    if (!font)
        return nullptr;
    font->d3d = d3d;
    if (!font_backend_create_default(&font->backend, &font->backend_data, font_path, font_size))
    {
        log_warn("Couldn't initialize font renderer.\n");
        std::free(font);
        return nullptr;
    }
    font->atlas = font->backend->get_atlas(font->backend_data);
    font->texture.desc.Width = font->atlas->width;
    font->texture.desc.Height = font->atlas->height;
    font->texture.desc.Format = DXGI_FORMAT_A8_UNORM;
    font->texture.desc.Usage = D3D11_USAGE_DEFAULT;
    // The table is indexed by filter and then wrap, as in the pass loop of the slang presets.
    font->texture.sampler = d3d->samplers[1][0];
    d3d11_texture_init(d3d->device, &font->texture);
    upload_atlas(font);
    return font;
}

void d3d11_font_free(void *data, bool)
{
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    if (!font)
        return;
    if (font->backend && font->backend->free)
        font->backend->free(font->backend_data);
    d3d11_texture_release(&font->texture);
    std::free(font);
}

// The next code point of text[0..len) at *i, or 0 at the end (a sequence cut short ends it).
uint32_t next_code(const char *text, size_t len, size_t *i)
{
    const unsigned char *s = (const unsigned char *)text;
    if (*i >= len)
        return 0;
    unsigned c = s[*i];
    // The lead byte alone decides the length, and the check below makes sure that many bytes exist
    // before they are read. For the two bytes C3 A9 the result is (3 << 6) | 0x29 = 0xE9; for E2
    // 82 AC it is 0x20AC.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (*i + n > len)
    {
        *i = len;
        return 0;
    }
    uint32_t code;
    switch (n)
    {
        case 1:
            code = c;
            break;
        case 2:
            code = ((c & 0x1Fu) << 6) | (s[*i + 1] & 0x3Fu);
            break;
        case 3:
            code = ((c & 0x0Fu) << 12) | ((s[*i + 1] & 0x3Fu) << 6) | (s[*i + 2] & 0x3Fu);
            break;
        default:
            code = ((c & 0x07u) << 18) | ((s[*i + 1] & 0x3Fu) << 12) | ((s[*i + 2] & 0x3Fu) << 6) |
                   (s[*i + 3] & 0x3Fu);
            break;
    }
    *i += n;
    return code;
}

const font_glyph *glyph_for(d3d11_font_rec *font, uint32_t code)
{
    const font_glyph *g = font->backend->get_glyph(font->backend_data, code);
    // A code point without a glyph is shown as a question mark. The result can still be null when
    // the backend lacks that one too, so callers test it.
    return g ? g : font->backend->get_glyph(font->backend_data, '?');
}

int d3d11_font_message_width(void *data, const char *msg, size_t len, float scale)
{
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    if (!font || !msg)
        return 0;
    int width = 0;
    for (size_t i = 0; i < len;)
    {
        uint32_t code = next_code(msg, len, &i);
        // Zero alone does not mean the end, since a zero byte inside the text decodes to zero as
        // well; the index tells the two apart.
        if (!code && i >= len)
            break;
        if (const font_glyph *g = glyph_for(font, code))
            width += g->advance_x;
    }
    // Advances are summed in unscaled units and cut to an integer once, at the end: 7 + 8 + 9 at
    // scale 1.5 gives 36.
    return (int)((float)width * scale);
}

const font_glyph *d3d11_font_get_glyph(void *data, uint32_t code)
{
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    return font && font->backend->get_glyph ? font->backend->get_glyph(font->backend_data, code)
                                            : nullptr;
}

bool d3d11_font_line_metrics(void *data, font_line_metrics_t *metrics)
{
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    return font && font->backend->get_line_metrics &&
           font->backend->get_line_metrics(font->backend_data, metrics);
}

void render_line(d3d11_driver_state *d3d, d3d11_font_rec *font, const char *msg, size_t len,
                 float scale, uint32_t color, float pos_x, float pos_y, int align)
{
    ID3D11DeviceContext *ctx = d3d->context;
    float ww = d3d->viewport.Width, wh = d3d->viewport.Height;
    if (ww <= 0 || wh <= 0)
        return;
    // pos_y runs from the bottom up, so it is flipped into pixels from the top: 0.25 on a height
    // of 1080 gives 810.
    int x = (int)std::roundf(pos_x * ww), y = (int)std::roundf((1.0f - pos_y) * wh);
    // len counts bytes, and a code point uses at least one byte, so it is an upper bound for the
    // glyphs. Reserving by bytes avoids decoding the text before the buffer is mapped.
    if (!d3d->sprites.enabled || len > (size_t)d3d->sprites.capacity)
        return;
    if (d3d->sprites.offset + (int)len > d3d->sprites.capacity)
        d3d->sprites.offset = 0;
    if (align == TEXT_ALIGN_RIGHT)
        x -= d3d11_font_message_width(font, msg, len, scale);
    else if (align == TEXT_ALIGN_CENTER)
        x += d3d11_font_message_width(font, msg, len, scale) / -2;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(ctx->Map(d3d->sprites.vbo, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped)) ||
        !mapped.pData)
        return;
    d3d11_sprite_vertex *v = (d3d11_sprite_vertex *)mapped.pData + d3d->sprites.offset;
    // Colour words of the parameters are R in the top byte; the sprite wants R lowest.
    uint32_t packed = ((color >> 24) & 0xFF) | (((color >> 16) & 0xFF) << 8) |
                      (((color >> 8) & 0xFF) << 16) | ((color & 0xFF) << 24);
    float fx = (float)x, fy = (float)y;
    unsigned written = 0;
    float aw = (float)font->atlas->width, ah = (float)font->atlas->height;
    for (size_t i = 0; i < len && written < len;)
    {
        uint32_t code = next_code(msg, len, &i);
        if (!code && i >= len)
            break;
        const font_glyph *g = glyph_for(font, code);
        // A glyph that is missing takes no slot and does not move the pen.
        if (!g)
            continue;
        d3d11_sprite_vertex &s = v[written++];
        s.pos[0] = (fx + (float)g->draw_offset_x * scale) / ww;
        s.pos[1] = (fy + (float)g->draw_offset_y * scale) / wh;
        s.pos[2] = (float)g->width * scale / ww;
        s.pos[3] = (float)g->height * scale / wh;
        s.coords[0] = (float)g->atlas_offset_x / aw;
        s.coords[1] = (float)g->atlas_offset_y / ah;
        s.coords[2] = (float)g->width / aw;
        s.coords[3] = (float)g->height / ah;
        s.params[0] = 1.0f;
        s.params[1] = 0.0f;
        // One word colours all four corners. A parameter colour of 0xFF8000C0 has become
        // 0xC00080FF by now, with red lowest.
        for (auto &c : s.colors)
            c = packed;
        fx += (float)g->advance_x * scale;
        fy += (float)g->advance_y * scale;
    }
    ctx->Unmap(d3d->sprites.vbo, 0);
    if (!written)
        return;
    // The glyph lookups above may have added to the atlas, so the upload comes after the loop and
    // before the draw that samples it.
    if (font->atlas->dirty)
        upload_atlas(font);
    ctx->PSSetShaderResources(0, 1, &font->texture.view);
    ctx->PSSetSamplers(0, 1, &font->texture.sampler);
    ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    // The font and sprite programs are compiled from the same source with the same vertex and
    // geometry entries, so swapping the pixel stage is enough, and the line after the draw swaps
    // it back.
    ctx->PSSetShader(d3d->sprites.shader_font.ps, nullptr, 0);
    ctx->Draw(written, (UINT)d3d->sprites.offset);
    ctx->PSSetShader(d3d->sprites.shader.ps, nullptr, 0);
    // Advances by the glyphs written, not by len, so slots reserved for multi-byte or missing
    // characters are reused.
    d3d->sprites.offset += (int)written;
}

void render_message(d3d11_driver_state *d3d, d3d11_font_rec *font, const char *msg, float scale,
                    uint32_t color, float x, float y, int align)
{
    if (!msg || !*msg)
        return;
    font_line_metrics_t metrics{};
    if (!d3d11_font_line_metrics(font, &metrics))
    {
        // Without metrics there is no line height to step by, so the whole text goes out as one
        // line, newlines included.
        render_line(d3d, font, msg, std::strlen(msg), scale, color, x, y, align);
        return;
    }
    float line_height = metrics.height * scale / d3d->viewport.Height;
    unsigned line = 0;
    // Bounded by the text's length.
    for (const char *p = msg;; line++)
    {
        const char *end = std::strchr(p, '\n');
        size_t len = end ? (size_t)(end - p) : std::strlen(p);
        // Positions count upwards, so later lines subtract. A height of 24 at scale 1 on 1080
        // pixels is about 0.022 per line. An empty line draws nothing but still counts, so in
        // "a\n\nb" the b sits two steps down.
        render_line(d3d, font, p, len, scale, color, x, y - (float)line * line_height, align);
        if (!end)
            break;
        p = end + 1;
    }
}

void d3d11_font_render_msg(void *video_data, void *data, const char *msg, const font_params *params)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)video_data;
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    if (!d3d || !font || !msg || !*msg)
        return;
    float x, y, scale, drop_mod, drop_alpha;
    int drop_x, drop_y, align;
    uint32_t color;
    if (params)
    {
        x = params->x;
        y = params->y;
        scale = params->scale;
        drop_x = params->drop_x;
        drop_y = params->drop_y;
        drop_mod = params->drop_mod;
        drop_alpha = params->drop_alpha;
        align = params->text_align;
        color = params->color;
    }
    else
    {
        const settings_t *settings = host_settings();
        x = settings->floats.video_message_pos_x;
        y = settings->floats.video_message_pos_y;
        scale = 1.0f;
        // With no parameters the shadow falls two pixels to the left and two down, since y counts
        // upwards.
        drop_x = -2;
        drop_y = -2;
        drop_mod = 0.3f;
        drop_alpha = 1.0f;
        align = TEXT_ALIGN_LEFT;
        uint32_t r = (uint32_t)(settings->floats.video_msg_color_r * 255.0f) & 0xFF;
        uint32_t g = (uint32_t)(settings->floats.video_msg_color_g * 255.0f) & 0xFF;
        uint32_t b = (uint32_t)(settings->floats.video_msg_color_b * 255.0f) & 0xFF;
        color = (r << 24) | (g << 16) | (b << 8) | 0xFF;
    }
    if (drop_x || drop_y)
    {
        // The shadow is the text colour darkened by drop_mod, with its alpha scaled apart: a
        // channel of 255 at 0.3 becomes 76. It is drawn before the text so that the text covers
        // it.
        uint32_t r = (uint32_t)((float)((color >> 24) & 0xFF) * drop_mod);
        uint32_t g = (uint32_t)((float)((color >> 16) & 0xFF) * drop_mod);
        uint32_t b = (uint32_t)((float)((color >> 8) & 0xFF) * drop_mod);
        uint32_t a = (uint32_t)((float)(color & 0xFF) * drop_alpha);
        uint32_t shadow = ((r & 0xFF) << 24) | ((g & 0xFF) << 16) | ((b & 0xFF) << 8) | (a & 0xFF);
        render_message(d3d, font, msg, scale, shadow,
                       x + (float)drop_x * scale / d3d->viewport.Width,
                       y + (float)drop_y * scale / d3d->viewport.Height, align);
    }
    render_message(d3d, font, msg, scale, color, x, y, align);
}

} // namespace

// The entries are matched to font_renderer_t by position, so their order has to follow that type's
// declaration; the null ones are entries this renderer does not supply.
const font_renderer_t d3d11_font = {
    d3d11_font_init, d3d11_font_free,          d3d11_font_render_msg,
    "d3d11font",     d3d11_font_get_glyph,     nullptr,
    nullptr,         d3d11_font_message_width, d3d11_font_line_metrics};

const display_driver_interface gfx_display_ctx_d3d11 = {
    d3d11_display_draw,
    d3d11_display_draw_pipeline,
    d3d11_display_blend_begin,
    d3d11_display_blend_end,
    nullptr,
    nullptr,
    nullptr,
    d3d11_display_font_init,
    GFX_VIDEO_DRIVER_DIRECT3D11,
    "d3d11",
    true,
    d3d11_display_scissor_begin,
    d3d11_display_scissor_end,
};
