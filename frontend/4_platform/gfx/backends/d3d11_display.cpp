// The "d3d11" menu display record and the "d3d11font" renderer. Both draw one sprite point per
// rectangle or glyph into the shared sprite buffer, between the sprite set-up and the present of
// a frame; the renderer's text layout is the one both Direct3D drivers share (d3d_common/d3d_font).
#include "4_platform/gfx/backends/d3d11_common.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/backends/d3d_common/d3d_font.h"
#include "4_platform/gfx/backends/d3d_common/d3d_sprites.h"
#include "4_platform/gfx/backends/dxgi_common.h"
#include "4_platform/gfx/drawing/gfx_display.h"
#include "4_platform/gfx/fonts/font_backend.h"

namespace
{

// Maps the sprite buffer for `count` vertices at the driver's offset (restarting at 0 when the
// batch would not fit); null when sprites are off, the batch is empty or too large, or the map
// fails.
d3d11_sprite_vertex *map_sprites(d3d11_driver_state *d3d, unsigned count)
{
    // A batch larger than the whole buffer could not fit even from offset 0, so it is refused here
    // rather than split.
    if (!d3d->sprites.enabled || count == 0 || count > (unsigned)d3d->sprites.capacity)
        return nullptr;
    // The offset counts vertices, not bytes. With a capacity of 16384 and an offset of 16380, a
    // batch of 8 would end at 16388, so it starts again at 0; a batch of 4 ends exactly at 16384
    // and still fits.
    if (d3d->sprites.offset + (int)count > d3d->sprites.capacity)
        d3d->sprites.offset = 0;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // NO_OVERWRITE keeps what the buffer already holds, which earlier draws of the frame may still
    // read. The caller must unmap before it draws, and must move the offset on itself after the
    // draw, because the draw needs the old offset as its first vertex.
    if (FAILED(d3d->context->Map(d3d->sprites.vbo, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped)) ||
        !mapped.pData)
        return nullptr;
    return (d3d11_sprite_vertex *)mapped.pData + d3d->sprites.offset;
}

// Draws one menu element in one of three ways: a background program, a single sprite point, or a
// triangle strip of the caller's own vertices. The sprite path binds neither shaders nor vertex
// buffer, so it relies on the sprite set and the sprite buffer being bound already; the other two
// put back what they replaced once they have drawn.
void d3d11_display_draw(display_draw_record *draw, void *data, unsigned, unsigned)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d || !draw || !draw->texture)
        return;
    ID3D11DeviceContext *ctx = d3d->context;
    UINT sprite_stride = sizeof(d3d11_sprite_vertex), offset = 0;
    // For a background, d3d11_display_draw_pipeline must have run first with the same record: it
    // binds the vertex buffer and topology, updates the constants and fills in vertex_count.
    if (draw->pipeline_id >= D3D11_PIPELINE_SNOWFLAKE && draw->pipeline_id <= D3D11_PIPELINE_RIBBON)
    {
        d3d11_shader_set *set = &d3d->shaders[draw->pipeline_id];
        // Menu backgrounds that were not built are skipped.
        if (!set->vs || !set->ps)
            return;
        d3d11_set_shader_set(ctx, set);
        ctx->Draw((UINT)draw->vertex_count, 0);
        // The ribbons are drawn with blend_pipeline, so normal blending has to come back along
        // with the sprite shaders and the sprite buffer before the next element.
        ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
        d3d11_set_shader_set(ctx, &d3d->sprites.shader);
        ctx->IASetVertexBuffers(0, 1, &d3d->sprites.vbo, &sprite_stride, &offset);
        return;
    }
    // Without a complete set of positions, texture coordinates and colours the element is treated
    // as one rectangle, which takes a single point.
    unsigned count = 1;
    if (draw->coords && draw->coords->vertex && draw->coords->tex_coord && draw->coords->color)
        count = draw->coords->vertices;
    d3d11_sprite_vertex *v = map_sprites(d3d, count);
    if (!v)
        return;
    if (count == 1)
    {
        d3d_sprite_from_draw(v, draw, d3d->viewport.Width, d3d->viewport.Height);
        // A scale of 0 counts as not set and becomes 1.
        v->params[0] = draw->scale_factor != 0.0f ? draw->scale_factor : 1.0f;
        v->params[1] = draw->rotation;
    }
    else
    {
        // These vertices share the sprite buffer, so the bound stride stays at 56 bytes; the
        // quad's input layout reads only the first 32 of each (8 position, 8 texcoord, 16 colour).
        d3d_sprite_quad_vertices(v, draw, count);
        d3d11_set_shader_set(ctx, &d3d->shaders[D3D11_PIPELINE_TEXTURED_QUAD]);
        ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    }
    ctx->Unmap(d3d->sprites.vbo, 0);
    d3d11_texture_rec *tex = (d3d11_texture_rec *)draw->texture;
    ctx->PSSetShaderResources(0, 1, &tex->view);
    ctx->PSSetSamplers(0, 1, &tex->sampler);
    ctx->Draw(count, (UINT)d3d->sprites.offset);
    d3d->sprites.offset += (int)count;
    if (count > 1)
        d3d11_set_shader_set(ctx, &d3d->sprites.shader);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
}

// Prepares a background but does not draw it; d3d11_display_draw does that with the vertex_count
// left in the record. Ids outside the background range are ignored.
void d3d11_display_draw_pipeline(display_draw_record *draw, display_coord_array *ca, void *data,
                                 unsigned, unsigned)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d || !draw || draw->pipeline_id < D3D11_PIPELINE_SNOWFLAKE ||
        draw->pipeline_id > D3D11_PIPELINE_RIBBON)
        return;
    ID3D11DeviceContext *ctx = d3d->context;
    // Ids 57 to 60 (snowflake, bokeh and both snows) compute their picture per pixel and need only
    // the four corners of the frame's quad. The two ribbons, 61 and 62, bend a real mesh.
    if (draw->pipeline_id <= D3D11_PIPELINE_SNOW_SIMPLE)
    {
        UINT stride = sizeof(d3d11_vertex), offset = 0;
        ctx->IASetVertexBuffers(0, 1, &d3d->frame.vbo, &stride, &offset);
        draw->vertex_count = 4;
    }
    else
    {
        if (!ca || !ca->coords.vertex || !ca->coords.vertices)
            return;
        // The mesh is uploaded once, on first use, into an immutable buffer holding two floats per
        // vertex. Later calls bind that same buffer but take the vertex count from their own
        // coordinates, so the mesh is expected to stay the same.
        if (!d3d->menu_pipeline_vbo)
        {
            D3D11_BUFFER_DESC desc{};
            desc.ByteWidth = ca->coords.vertices * 2 * sizeof(float);
            desc.Usage = D3D11_USAGE_IMMUTABLE;
            desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
            D3D11_SUBRESOURCE_DATA init = {ca->coords.vertex, 0, 0};
            if (FAILED(d3d->device->CreateBuffer(&desc, &init, &d3d->menu_pipeline_vbo)))
            {
                // Left null so that the next call tries again.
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
    // The animation clock advances per call, not by real time: 60 calls add 0.6, whatever the
    // frame rate.
    d3d->ubo_values.time += 0.01f;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // DISCARD drops the old contents, so the whole block is written again, matrix and output size
    // included, although only the time has changed.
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
    // An empty rectangle leaves the previous scissor in force.
    if (!d3d || !width || !height)
        return;
    // Direct3D wants edges rather than a size: x 100 with width 300 gives a right edge of 400.
    d3d->scissor = {x, y, (LONG)(x + (int)width), (LONG)(y + (int)height)};
    d3d->context->RSSetScissorRects(1, &d3d->scissor);
}

void d3d11_display_scissor_end(void *data, unsigned video_width, unsigned video_height)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    // Clipping is ended by widening the rectangle to the full video size; the rasterizer state is
    // not touched.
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
    // The record is released with std::free, which runs no destructors, so its members must stay
    // plain data.
    d3d11_texture_rec texture;
    d3d_font_face face;
    d3d11_driver_state *d3d;
};

const d3d_font_rounding k_rounding = {false, false};

// Copies the whole atlas to the texture. At one byte per pixel the pitch equals the width.
// Clearing the dirty flag lets render_line skip the upload until the atlas changes again.
void upload_atlas(d3d11_font_rec *font)
{
    font_atlas *atlas = font->face.atlas;
    d3d11_texture_upload(font->d3d->context, atlas->width, atlas->height, atlas->width,
                         DXGI_FORMAT_A8_UNORM, atlas->buffer, &font->texture);
    atlas->dirty = false;
}

void *d3d11_font_init(void *data, const char *font_path, float font_size, bool)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return nullptr;
    d3d11_font_rec *font = d3d_font_new<d3d11_font_rec>(d3d, font_path, font_size);
    if (!font)
        return nullptr;
    // The format and usage must be set before d3d11_texture_init, which works from the
    // description, and the texture must exist before the first upload. The sampler comes from the
    // driver's shared table and is not created for this font.
    font->texture.desc.Format = DXGI_FORMAT_A8_UNORM;
    font->texture.desc.Usage = D3D11_USAGE_DEFAULT;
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
    d3d_font_face_free(&font->face);
    d3d11_texture_release(&font->texture);
    std::free(font);
}

int d3d11_font_message_width(void *data, const char *msg, size_t len, float scale)
{
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    return font ? d3d_font_message_width(&font->face, msg, len, scale) : 0;
}

const font_glyph *d3d11_font_get_glyph(void *data, uint32_t code)
{
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    return font ? d3d_font_face_get_glyph(&font->face, code) : nullptr;
}

bool d3d11_font_line_metrics(void *data, font_line_metrics_t *metrics)
{
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    return font && d3d_font_face_line_metrics(&font->face, metrics);
}

// What a message is drawn with: the driver whose frame it is drawn in, and the font.
struct line_target
{
    d3d11_driver_state *d3d;
    d3d11_font_rec *font;
};

// Called back by d3d_font_render_msg with the line_target passed to it. Lays out one line straight
// into the mapped sprite buffer, then draws it in a single call.
void render_line(void *user, const char *msg, size_t len, float scale, uint32_t color, float pos_x,
                 float pos_y, int align)
{
    d3d11_driver_state *d3d = ((line_target *)user)->d3d;
    d3d11_font_rec *font = ((line_target *)user)->font;
    ID3D11DeviceContext *ctx = d3d->context;
    float ww = d3d->viewport.Width, wh = d3d->viewport.Height;
    if (ww <= 0 || wh <= 0)
        return;
    // Checked at full width before the cast to unsigned below, which could turn a huge length into
    // a small one.
    if (len > (size_t)d3d->sprites.capacity)
        return;
    // Room is reserved for len sprites because the real number is known only after layout.
    d3d11_sprite_vertex *v = map_sprites(d3d, (unsigned)len);
    if (!v)
        return;
    uint32_t packed = d3d_font_sprite_color(color);
    unsigned written =
        d3d_font_layout_line(&font->face, msg, len, scale, pos_x, pos_y, align, ww, wh, k_rounding,
                             [&](const d3d_font_quad &q)
                             {
                                 // Each placed glyph fills the next vertex, with scale 1 and no
                                 // rotation.
                                 d3d_font_sprite_fill(v, q, packed);
                                 v->params[0] = 1.0f;
                                 v->params[1] = 0.0f;
                                 v++;
                             });
    ctx->Unmap(d3d->sprites.vbo, 0);
    if (!written)
        return;
    // A dirty atlas holds glyphs the texture lacks, so it must be uploaded after the layout and
    // before the draw.
    if (font->face.atlas->dirty)
        upload_atlas(font);
    ctx->PSSetShaderResources(0, 1, &font->texture.view);
    ctx->PSSetSamplers(0, 1, &font->texture.sampler);
    ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    // Only the pixel shader is swapped. Both sprite sets are built from the same source with the
    // same vertex and geometry entries and input layout, so the rest stays valid, and the menu's
    // sprites get their own pixel shader back after the draw.
    ctx->PSSetShader(d3d->sprites.shader_font.ps, nullptr, 0);
    ctx->Draw(written, (UINT)d3d->sprites.offset);
    ctx->PSSetShader(d3d->sprites.shader.ps, nullptr, 0);
    // Advances by the glyphs written, not by len, so the unused part of the reservation goes to
    // the next batch.
    d3d->sprites.offset += (int)written;
}

void d3d11_font_render_msg(void *video_data, void *data, const char *msg, const font_params *params)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)video_data;
    d3d11_font_rec *font = (d3d11_font_rec *)data;
    if (!d3d || !font)
        return;
    line_target target = {d3d, font};
    d3d_font_render_msg(&font->face, msg, params, d3d->viewport.Width, d3d->viewport.Height,
                        k_rounding, render_line, &target);
}

} // namespace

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
