// The "d3d12" display record for the menu and widgets, and the "d3d12font" font renderer. Both
// draw one point sprite per rectangle or glyph into the driver's shared sprite buffer; the
// renderer's text layout is the one both Direct3D drivers share (d3d_common/d3d_font).
#include "4_platform/gfx/backends/d3d12_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "4_platform/gfx/backends/d3d_common/d3d_font.h"
#include "4_platform/gfx/backends/d3d_common/d3d_sprites.h"
#include "4_platform/gfx/backends/dxgi_common.h"
#include "4_platform/gfx/drawing/gfx_display.h"
#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/fonts/font_driver.h"

#include "1_base/services/host_config.h"
#include <log/log.h>

// Maps the sprite buffer for `count` vertices at the driver's index (restarting at 0 when the
// batch would not fit); null when sprites are off or the batch is too large.
static d3d12_sprite_t *map_sprites(d3d12_driver_state *d3d, unsigned count)
{
    // An empty batch is refused here as well as an oversized one, so callers need no zero check of
    // their own: a font line of length 0 simply gets null back.
    if (!d3d->sprites_enabled || !d3d->sprite_vbo || count == 0 || count > d3d->sprite_capacity)
        return nullptr;
    // Restarting moves sprite_offset itself, so callers must read it after this call, not before.
    // With a capacity of 1000 and an offset of 990, a batch of 20 goes to 0, while a batch of 10
    // still fits at 990.
    if (d3d->sprite_offset + count > d3d->sprite_capacity)
        d3d->sprite_offset = 0;
    uint8_t *p = nullptr;
    // An empty read range tells Direct3D that the CPU will only write through this pointer.
    D3D12_RANGE none = {0, 0};
    if (FAILED(d3d->sprite_vbo->Map(0, &none, (void **)&p)) || !p)
        return nullptr;
    return (d3d12_sprite_t *)p + d3d->sprite_offset;
}

// Closes a successful map_sprites call. It must run before sprite_offset is advanced, because the
// written range is worked out from that offset.
static void unmap_sprites(d3d12_driver_state *d3d, unsigned count)
{
    // The range is in bytes and its end is exclusive: offset 100 with 4 sprites covers bytes 100 *
    // sizeof up to 104 * sizeof. A count of 0 gives an empty range, meaning nothing was written.
    D3D12_RANGE written = {d3d->sprite_offset * sizeof(d3d12_sprite_t),
                           (d3d->sprite_offset + count) * sizeof(d3d12_sprite_t)};
    d3d->sprite_vbo->Unmap(0, &written);
}

// Draws one record in one of three ways: a menu background through its own pipeline, a single
// point sprite, or a multi-vertex quad through the stock pipeline. Whichever is taken, the sprite
// pipeline, the point list topology and the sprite vertex buffer are bound again on the way out,
// since later sprite and font draws rely on finding them there.
static void d3d12_display_draw(display_draw_record *draw, void *data, unsigned, unsigned)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    // The texture check comes before the pipeline test, so a background record needs a non-null
    // texture too, although its draw never reads it.
    if (!d3d || !draw || !draw->texture)
        return;
    ID3D12GraphicsCommandList *cmd = d3d->cmd;
    if (draw->pipeline_id >= D3D12_MENU_PIPELINE_FIRST &&
        draw->pipeline_id <= D3D12_MENU_PIPELINE_LAST)
    {
        // Backgrounds that were not built (another menu driver at start-up) are skipped.
        ID3D12PipelineState *pipe = d3d->menu_pipes[draw->pipeline_id - D3D12_MENU_PIPELINE_FIRST];
        // d3d12_display_draw_pipeline leaves vertex_count at 0 when it could not prepare the
        // geometry, which ends the draw here.
        if (!pipe || !draw->vertex_count)
            return;
        cmd->SetPipelineState(pipe);
        cmd->DrawInstanced((UINT)draw->vertex_count, 1, 0, 0);
        // The background bound its own topology and vertex buffer, so all three pieces of sprite
        // state are put back.
        cmd->SetPipelineState(d3d->sprite_current);
        cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
        cmd->IASetVertexBuffers(0, 1, &d3d->sprite_vbo_view);
        return;
    }
    d3d12_texture_rec *tex = (d3d12_texture_rec *)draw->texture;
    if (!tex->handle)
        return;
    // A record lacking any of the three coordinate arrays counts as one sprite. With all three
    // present the vertex count decides: 4 takes the quad path, 1 still becomes a sprite, and 0
    // makes map_sprites return null so nothing is drawn.
    unsigned count = 1;
    if (draw->coords && draw->coords->vertex && draw->coords->tex_coord && draw->coords->color)
        count = draw->coords->vertices;
    d3d12_sprite_t *v = map_sprites(d3d, count);
    if (!v)
        return;
    if (count == 1)
    {
        d3d_sprite_from_draw(v, draw, d3d->chain_viewport.Width, d3d->chain_viewport.Height);
        // A scale factor of 0 is taken as unset and drawn at normal size.
        v->scaling = draw->scale_factor != 0.0f ? draw->scale_factor : 1.0f;
        v->rotation = draw->rotation;
    }
    else
    {
        d3d_sprite_quad_vertices(v, draw, count);
        cmd->SetPipelineState(d3d->stock_pipe);
        cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        // The stock vertex shader multiplies positions by the matrix in this constant buffer, so
        // it has to be bound for the quad path.
        cmd->SetGraphicsRootConstantBufferView(2, d3d->ubo_address);
    }
    unmap_sprites(d3d, count);
    // The upload is recorded into the same command list ahead of the draw, so the draw samples the
    // new pixels. The pipeline is set again afterwards so that the draw does not depend on what
    // the upload left bound.
    if (tex->dirty)
    {
        d3d12_texture_upload(cmd, tex, d3d);
        cmd->SetPipelineState(count == 1 ? d3d->sprite_current : d3d->stock_pipe);
    }
    cmd->SetGraphicsRootDescriptorTable(0, tex->gpu_descriptor[0]);
    // A texture with no sampler of its own falls back to the edge-wrapping one from samplers[1].
    cmd->SetGraphicsRootDescriptorTable(1, tex->sampler.ptr ? tex->sampler
                                                            : d3d->samplers[1][D3D12_WRAP_EDGE]);
    cmd->DrawInstanced(count, 1, d3d->sprite_offset, 0);
    // Advanced only after the draw, because the map, the unmap and the draw must all agree on the
    // same starting offset.
    d3d->sprite_offset += count;
    if (count > 1)
    {
        cmd->SetPipelineState(d3d->sprite_current);
        cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
        cmd->IASetVertexBuffers(0, 1, &d3d->sprite_vbo_view);
    }
}

// Readies a menu background draw: its vertex buffer (the frame quad, or the ribbon mesh uploaded
// once), the next time value in the base constants, and the vertex count for the draw that follows.
static void d3d12_display_draw_pipeline(display_draw_record *draw, display_coord_array *ca,
                                        void *data, unsigned, unsigned)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !draw || draw->pipeline_id < D3D12_MENU_PIPELINE_FIRST ||
        draw->pipeline_id > D3D12_MENU_PIPELINE_LAST)
        return;
    // Cleared first so that each early return below leaves a count of 0, which d3d12_display_draw
    // treats as nothing to draw.
    draw->vertex_count = 0;
    // A background that was not built leaves the sprite state as it is (its draw is skipped).
    if (!d3d->menu_pipes[draw->pipeline_id - D3D12_MENU_PIPELINE_FIRST])
        return;
    ID3D12GraphicsCommandList *cmd = d3d->cmd;
    // Ids up to 60 cover the frame with a four-vertex strip, that is two triangles; higher ids use
    // the mesh passed in `ca`.
    if (draw->pipeline_id <= 60)
    {
        cmd->IASetVertexBuffers(0, 1, &d3d->frame_vbo_view);
        draw->vertex_count = 4;
    }
    else
    {
        if (!ca || !ca->coords.vertex || !ca->coords.vertices)
            return;
        if (!d3d->menu_pipeline_vbo)
        {
            // Each mesh vertex is two floats, 8 bytes, so 100 vertices need 800 bytes. The limit
            // further down divides by the same 8 to get the 100 back.
            UINT size = (UINT)(ca->coords.vertices * 2 * sizeof(float));
            D3D12_VERTEX_BUFFER_VIEW view{};
            view.BufferLocation =
                d3d12_create_upload_buffer(d3d->device, size, &d3d->menu_pipeline_vbo);
            view.SizeInBytes = size;
            view.StrideInBytes = 2 * sizeof(float);
            void *p = nullptr;
            D3D12_RANGE none = {0, 0};
            // On failure the buffer is released and the pointer cleared, so the next call tries
            // again. The view is stored in the driver only once the copy has succeeded.
            if (!view.BufferLocation || FAILED(d3d->menu_pipeline_vbo->Map(0, &none, &p)) || !p)
            {
                if (d3d->menu_pipeline_vbo)
                    d3d->menu_pipeline_vbo->Release();
                d3d->menu_pipeline_vbo = nullptr;
                return;
            }
            std::memcpy(p, ca->coords.vertex, size);
            d3d->menu_pipeline_vbo->Unmap(0, nullptr);
            d3d->menu_pipeline_vbo_view = view;
        }
        cmd->IASetVertexBuffers(0, 1, &d3d->menu_pipeline_vbo_view);
        // The mesh is kept from the first draw: never draw more vertices than it holds.
        draw->vertex_count =
            std::min<size_t>(ca->coords.vertices, d3d->menu_pipeline_vbo_view.SizeInBytes / 8);
    }
    cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // Time moves by 0.01 per prepared background, so animation speed follows how often this is
    // called rather than a clock.
    d3d->ubo_values.time += 0.01f;
    void *p = nullptr;
    D3D12_RANGE none = {0, 0};
    if (SUCCEEDED(d3d->ubo->Map(0, &none, &p)) && p)
    {
        std::memcpy(p, &d3d->ubo_values, sizeof(d3d->ubo_values));
        d3d->ubo->Unmap(0, nullptr);
    }
    cmd->SetGraphicsRootConstantBufferView(2, d3d->ubo_address);
}

// Blending is chosen by swapping the whole pipeline. sprite_current records the choice, because
// the quad, background and font draws bind pipelines of their own and then return to whatever it
// names.
static void d3d12_display_blend_begin(void *data)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !d3d->sprites_enabled)
        return;
    d3d->sprite_current = d3d->sprite_pipe_blend;
    d3d->cmd->SetPipelineState(d3d->sprite_current);
}

static void d3d12_display_blend_end(void *data)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !d3d->sprites_enabled)
        return;
    d3d->sprite_current = d3d->sprite_pipe;
    d3d->cmd->SetPipelineState(d3d->sprite_current);
}

// The rectangle's right and bottom edges are exclusive: x 10 with width 100 gives 10 to 110. A
// zero width or height is ignored, leaving the previous rectangle in force.
static void d3d12_display_scissor_begin(void *data, unsigned, unsigned, int x, int y,
                                        unsigned width, unsigned height)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !d3d->sprites_enabled || !width || !height)
        return;
    D3D12_RECT r = {x, y, x + (LONG)width, y + (LONG)height};
    d3d->cmd->RSSetScissorRects(1, &r);
}

// Direct3D 12 has no switch to turn scissoring off, so ending it means setting a rectangle that
// covers the whole video size.
static void d3d12_display_scissor_end(void *data, unsigned video_width, unsigned video_height)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !d3d->sprites_enabled)
        return;
    D3D12_RECT r = {0, 0, (LONG)video_width, (LONG)video_height};
    d3d->cmd->RSSetScissorRects(1, &r);
}

// The handle is written even when creation fails, so the caller then sees both a null handle and a
// false result.
static bool d3d12_display_font_init(void **font_handle, void *video_data, const char *font_path,
                                    float font_size, bool is_threaded)
{
    font_handle_t *font = font_driver_init_first(video_data, font_path, font_size, true,
                                                 is_threaded, FONT_DRIVER_RENDER_D3D12_API);
    *font_handle = font;
    return font != nullptr;
}

// The entries are positional, so their order must follow the members of display_driver_interface.
const display_driver_interface gfx_display_ctx_d3d12 = {
    d3d12_display_draw,
    d3d12_display_draw_pipeline,
    d3d12_display_blend_begin,
    d3d12_display_blend_end,
    nullptr,
    nullptr,
    nullptr,
    d3d12_display_font_init,
    GFX_VIDEO_DRIVER_DIRECT3D12,
    "d3d12",
    true,
    d3d12_display_scissor_begin,
    d3d12_display_scissor_end,
};

// The font renderer.

struct d3d12_font_t
{
    // Holds the glyph atlas as a single-channel alpha image; upload_atlas refreshes it from the
    // face.
    d3d12_texture_rec texture;
    d3d_font_face face;
    // Set at creation and replaced by the driver passed to each message draw. The line callback
    // and the free both reach the device through it.
    d3d12_driver_state *d3d;
};

// The pen in whole pixels, and a line's offset multiplied out in one.
static const d3d_font_rounding k_rounding = {true, true};

// Also used by d3d12_font_init to clean up when the texture cannot be created. The wait for the
// GPU must come before the texture is freed, since submitted commands may still be sampling it.
static void d3d12_font_free(void *data, bool)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    if (!font)
        return;
    d3d_font_face_free(&font->face);
    if (font->d3d)
        d3d12_wait_gpu(font->d3d);
    d3d12_texture_free(&font->texture);
    std::free(font);
}

// Hands the atlas pixels to the texture and marks the atlas as up to date. The copy on the command
// list is left to d3d12_font_render_line. The width doubles as the row pitch because A8 takes one
// byte per pixel.
static void upload_atlas(d3d12_font_t *font)
{
    font_atlas *atlas = font->face.atlas;
    d3d12_texture_update(atlas->width, atlas->height, atlas->width, DXGI_FORMAT_A8_UNORM,
                         atlas->buffer, &font->texture);
    atlas->dirty = false;
}

static void *d3d12_font_init(void *video_data, const char *font_path, float font_size, bool)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)video_data;
    if (!d3d || !d3d->device)
        return nullptr;
    d3d12_font_t *font = d3d_font_new<d3d12_font_t>(d3d, font_path, font_size);
    if (!font)
        return nullptr;
    // The format, mip count, descriptor heap and sampler are filled in before d3d12_texture_init,
    // which creates the texture from this record.
    font->texture.desc.Format = DXGI_FORMAT_A8_UNORM;
    font->texture.desc.MipLevels = 1;
    font->texture.srv_heap = &d3d->srv_heap;
    font->texture.sampler = d3d->samplers[1][D3D12_WRAP_BORDER];
    if (!d3d12_texture_init(d3d->device, &font->texture))
    {
        d3d12_font_free(font, false);
        return nullptr;
    }
    upload_atlas(font);
    return font;
}

static int d3d12_font_message_width(void *data, const char *msg, size_t len, float scale)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    return font ? d3d_font_message_width(&font->face, msg, len, scale) : 0;
}

// Called by d3d_font_render_msg for a line of text, with the font as `user`. It writes the glyph
// sprites straight into the mapped buffer and draws them with one call.
static void d3d12_font_render_line(void *user, const char *msg, size_t len, float scale,
                                   uint32_t color, float pos_x, float pos_y, int align)
{
    d3d12_font_t *font = (d3d12_font_t *)user;
    d3d12_driver_state *d3d = font->d3d;
    float w = d3d->chain_viewport.Width, h = d3d->chain_viewport.Height;
    if (!d3d->sprites_enabled || len > d3d->sprite_capacity || !w || !h)
        return;
    // The byte length is the upper bound on glyphs, so that much room is reserved. The layout may
    // emit fewer, and only the returned count is unmapped, drawn and added to the offset.
    d3d12_sprite_t *v = map_sprites(d3d, (unsigned)len);
    if (!v)
        return;
    uint32_t packed = d3d_font_sprite_color(color);
    unsigned count =
        d3d_font_layout_line(&font->face, msg, len, scale, pos_x, pos_y, align, w, h, k_rounding,
                             [&](const d3d_font_quad &q)
                             {
                                 d3d_font_sprite_fill(v, q, packed);
                                 v->scaling = 1.0f;
                                 v->rotation = 0.0f;
                                 // Only the local pointer moves; sprite_offset still marks the
                                 // start of the line for the unmap and the draw.
                                 v++;
                             });
    // Unmapping comes before the empty check so that a line with no visible glyphs still closes
    // its mapping.
    unmap_sprites(d3d, count);
    if (!count)
        return;
    // Checked after the layout because looking up glyphs can add new ones to the atlas. The
    // sprites just written need those pixels in the texture before the draw.
    if (font->face.atlas->dirty)
        upload_atlas(font);
    ID3D12GraphicsCommandList *cmd = d3d->cmd;
    if (font->texture.dirty)
        d3d12_texture_upload(cmd, &font->texture, d3d);
    cmd->SetPipelineState(d3d->sprite_pipe_font);
    cmd->SetGraphicsRootDescriptorTable(0, font->texture.gpu_descriptor[0]);
    cmd->SetGraphicsRootDescriptorTable(1, font->texture.sampler);
    cmd->DrawInstanced(count, 1, d3d->sprite_offset, 0);
    cmd->SetPipelineState(d3d->sprite_current);
    d3d->sprite_offset += count;
}

static void d3d12_font_render_msg(void *video_data, void *data, const char *msg,
                                  const font_params *params)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    d3d12_driver_state *d3d = (d3d12_driver_state *)video_data;
    if (!font || !msg || !*msg)
        return;
    if (d3d)
        font->d3d = d3d;
    // A zero viewport dimension becomes 1 so the layout has a non-zero size to work with;
    // d3d12_font_render_line reads the real values and draws nothing in that case.
    float w = font->d3d->chain_viewport.Width ? font->d3d->chain_viewport.Width : 1.0f;
    float h = font->d3d->chain_viewport.Height ? font->d3d->chain_viewport.Height : 1.0f;
    d3d_font_render_msg(&font->face, msg, params, w, h, k_rounding, d3d12_font_render_line, font);
}

static const font_glyph *d3d12_font_get_glyph(void *data, uint32_t code)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    return font ? d3d_font_face_get_glyph(&font->face, code) : nullptr;
}

static bool d3d12_font_line_metrics(void *data, font_line_metrics_t *metrics)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    return font && d3d_font_face_line_metrics(&font->face, metrics);
}

const font_renderer_t d3d12_font = {
    d3d12_font_init, d3d12_font_free,          d3d12_font_render_msg,
    "d3d12font",     d3d12_font_get_glyph,     nullptr,
    nullptr,         d3d12_font_message_width, d3d12_font_line_metrics,
};
