// The "d3d12" display record for the menu and widgets, and the "d3d12font" font renderer. Both
// draw one point sprite per rectangle or glyph into the driver's shared sprite buffer.
#include "gfx/backends/d3d12_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "configuration/configuration.h"
#include "gfx/backends/dxgi_common.h"
#include "gfx/font_backend.h"
#include "gfx/font_driver.h"
#include "gfx/gfx_display.h"

#include "host/services/host_config.h"
#include <log/log.h>

// Turns rectangles, triangle strips, menu backgrounds and text into commands on the driver's
// command list. Sprite drawing goes through one cycle: map_sprites reserves slots at
// sprite_offset, the caller fills them, unmap_sprites flushes them, the draw reads from that same
// offset, and only then is the offset advanced. Code that binds another pipeline puts
// sprite_current back afterwards, so the next draw can rely on point-sprite state. For a menu
// background, the pipeline callback must run before the draw callback, because it sets the vertex
// count. Text becomes sprites whose texture coordinates point into a glyph atlas.
static uint32_t pack_color(const float *c)
{
    // Truncates rather than rounds: 0.5 gives 127.5, stored as 127. Inputs are expected to lie in
    // 0 to 1.
    auto ch = [](float v) { return (uint32_t)(uint8_t)(v * 255.0f); };
    // Red lands in the lowest byte and alpha in the highest, so opaque red becomes 0xFF0000FF.
    return ch(c[0]) | (ch(c[1]) << 8) | (ch(c[2]) << 16) | (ch(c[3]) << 24);
}

// Maps the sprite buffer for `count` vertices at the driver's index (restarting at 0 when the
// batch would not fit); null when sprites are off or the batch is too large.
static d3d12_sprite_t *map_sprites(d3d12_driver_state *d3d, unsigned count)
{
    if (!d3d->sprites_enabled || !d3d->sprite_vbo || count == 0 || count > d3d->sprite_capacity)
        return nullptr;
    // With a capacity of 1000 and an offset of 990, a batch of 20 would end at 1010, so it starts
    // at 0 instead. At offset 980 it ends exactly at 1000 and still fits.
    if (d3d->sprite_offset + count > d3d->sprite_capacity)
        d3d->sprite_offset = 0;
    uint8_t *p = nullptr;
    // An empty read range tells Direct3D that the CPU will not read the mapped memory.
    D3D12_RANGE none = {0, 0};
    if (FAILED(d3d->sprite_vbo->Map(0, &none, (void **)&p)) || !p)
        return nullptr;
    return (d3d12_sprite_t *)p + d3d->sprite_offset;
}

// Must run before sprite_offset is advanced, since the written range is worked out from the same
// offset that map_sprites used.
static void unmap_sprites(d3d12_driver_state *d3d, unsigned count)
{
    // The range is in bytes, not sprites, hence the multiplication by the record size at both
    // ends.
    D3D12_RANGE written = {d3d->sprite_offset * sizeof(d3d12_sprite_t),
                           (d3d->sprite_offset + count) * sizeof(d3d12_sprite_t)};
    d3d->sprite_vbo->Unmap(0, &written);
}

static void d3d12_display_draw(display_draw_record *draw, void *data, unsigned, unsigned)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !draw || !draw->texture)
        return;
    ID3D12GraphicsCommandList *cmd = d3d->cmd;
    if (draw->pipeline_id >= D3D12_MENU_PIPELINE_FIRST &&
        draw->pipeline_id <= D3D12_MENU_PIPELINE_LAST)
    {
        // Backgrounds that were not built (another menu driver at start-up) are skipped.
        ID3D12PipelineState *pipe = d3d->menu_pipes[draw->pipeline_id - D3D12_MENU_PIPELINE_FIRST];
        // d3d12_display_draw_pipeline leaves the count at zero when it could not prepare the
        // background, which ends the draw here.
        if (!pipe || !draw->vertex_count)
            return;
        cmd->SetPipelineState(pipe);
        cmd->DrawInstanced((UINT)draw->vertex_count, 1, 0, 0);
        // The background changed the pipeline, topology and vertex buffer; all three go back to
        // the point-sprite setup that later draws assume.
        cmd->SetPipelineState(d3d->sprite_current);
        cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
        cmd->IASetVertexBuffers(0, 1, &d3d->sprite_vbo_view);
        return;
    }
    d3d12_texture_rec *tex = (d3d12_texture_rec *)draw->texture;
    if (!tex->handle)
        return;
    unsigned count = 1;
    // The caller's vertex count is used only when positions, texture coordinates and colours are
    // all present. Otherwise the draw falls back to one sprite covering the given rectangle.
    if (draw->coords && draw->coords->vertex && draw->coords->tex_coord && draw->coords->color)
        count = draw->coords->vertices;
    d3d12_sprite_t *v = map_sprites(d3d, count);
    if (!v)
        return;
    if (count == 1)
    {
        float w = d3d->chain_viewport.Width, h = d3d->chain_viewport.Height;
        v->pos[0] = draw->x / w;
        // The caller measures y upwards from the bottom edge, while the sprite stores its top edge
        // measured downwards. With h = 1000, y = 100 and height = 50, the result is 850 / 1000 =
        // 0.85.
        v->pos[1] = (h - draw->y - (float)draw->height) / h;
        v->pos[2] = (float)draw->width / w;
        v->pos[3] = (float)draw->height / h;
        v->coords[0] = 0;
        v->coords[1] = 0;
        v->coords[2] = 1;
        v->coords[3] = 1;
        // A scale factor of zero counts as not set and becomes 1, since the shader multiplies the
        // size by it and the sprite would vanish.
        v->scaling = draw->scale_factor != 0.0f ? draw->scale_factor : 1.0f;
        v->rotation = draw->rotation;
        static const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        // A supplied colour array must hold sixteen floats here, four for each corner, even though
        // only one sprite is drawn.
        const float *c = draw->coords && draw->coords->color ? draw->coords->color : white;
        // The four corner colours are stored in reverse order, the caller's first one going into
        // the last slot.
        v->colors[3] = pack_color(c + 0);
        v->colors[2] = pack_color(c + 4);
        v->colors[1] = pack_color(c + 8);
        v->colors[0] = pack_color(c + 12);
    }
    else
    {
        // The textured-quad program's vertex layout, read with the sprite stride.
        for (unsigned i = 0; i < count; i++)
        {
            // Each vertex takes a whole sprite slot but fills only its first eight floats:
            // position, texture coordinate, colour. Equal strides let both kinds of draw share the
            // buffer and count sprite_offset in the same unit.
            float *rec = (float *)&v[i];
            rec[0] = draw->coords->vertex[i * 2];
            rec[1] = draw->coords->vertex[i * 2 + 1];
            rec[2] = draw->coords->tex_coord[i * 2];
            rec[3] = draw->coords->tex_coord[i * 2 + 1];
            std::memcpy(rec + 4, draw->coords->color + i * 4, 4 * sizeof(float));
        }
        cmd->SetPipelineState(d3d->stock_pipe);
        cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        // The stock vertex shader multiplies positions by the matrix in the base constants, so
        // they have to be bound for this path.
        cmd->SetGraphicsRootConstantBufferView(2, d3d->ubo_address);
    }
    unmap_sprites(d3d, count);
    // The upload is recorded ahead of the draw so that the draw samples the new pixels. The
    // pipeline is set again afterwards, so the draw does not depend on what the upload left bound.
    if (tex->dirty)
    {
        d3d12_texture_upload(cmd, tex, d3d);
        cmd->SetPipelineState(count == 1 ? d3d->sprite_current : d3d->stock_pipe);
    }
    cmd->SetGraphicsRootDescriptorTable(0, tex->gpu_descriptor[0]);
    // A texture without a sampler of its own falls back to one of the driver's edge-wrap samplers.
    cmd->SetGraphicsRootDescriptorTable(1, tex->sampler.ptr ? tex->sampler
                                                            : d3d->samplers[1][D3D12_WRAP_EDGE]);
    cmd->DrawInstanced(count, 1, d3d->sprite_offset, 0);
    // Advanced only now, because the unmap and the draw above both needed the start of this batch.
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
    // Cleared first, so that each early return below makes the following draw skip itself.
    draw->vertex_count = 0;
    // A background that was not built leaves the sprite state as it is (its draw is skipped).
    if (!d3d->menu_pipes[draw->pipeline_id - D3D12_MENU_PIPELINE_FIRST])
        return;
    ID3D12GraphicsCommandList *cmd = d3d->cmd;
    // Ids up to 60 use the four-vertex frame quad, and higher ones use the caller's ribbon mesh.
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
            // Two floats make 8 bytes per vertex, so a mesh of 100 vertices takes 800 bytes. If a
            // later call brings 150 vertices, the limit below still gives 800 / 8 = 100.
            UINT size = (UINT)(ca->coords.vertices * 2 * sizeof(float));
            D3D12_VERTEX_BUFFER_VIEW view{};
            view.BufferLocation =
                d3d12_create_upload_buffer(d3d->device, size, &d3d->menu_pipeline_vbo);
            view.SizeInBytes = size;
            view.StrideInBytes = 2 * sizeof(float);
            void *p = nullptr;
            D3D12_RANGE none = {0, 0};
            // On failure the buffer is released and the pointer cleared, so the next call tries
            // again instead of drawing from an unfilled buffer.
            if (!view.BufferLocation || FAILED(d3d->menu_pipeline_vbo->Map(0, &none, &p)) || !p)
            {
                if (d3d->menu_pipeline_vbo)
                    d3d->menu_pipeline_vbo->Release();
                d3d->menu_pipeline_vbo = nullptr;
                return;
            }
            std::memcpy(p, ca->coords.vertex, size);
            d3d->menu_pipeline_vbo->Unmap(0, nullptr);
            // The view is stored only once the mesh has been copied, so the saved view describes a
            // filled buffer.
            d3d->menu_pipeline_vbo_view = view;
        }
        cmd->IASetVertexBuffers(0, 1, &d3d->menu_pipeline_vbo_view);
        // The mesh is kept from the first draw: never draw more vertices than it holds.
        draw->vertex_count =
            std::min<size_t>(ca->coords.vertices, d3d->menu_pipeline_vbo_view.SizeInBytes / 8);
    }
    cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // Time moves by a fixed step per prepared background, not by the clock: 100 calls add about
    // 1.0, whatever the frame rate.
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

static void d3d12_display_blend_begin(void *data)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !d3d->sprites_enabled)
        return;
    // Remembered as well as bound, because text and strip draws switch pipelines and return to
    // whatever sprite_current holds.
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

static void d3d12_display_scissor_begin(void *data, unsigned, unsigned, int x, int y,
                                        unsigned width, unsigned height)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    // An empty rectangle is ignored, which leaves the previous scissor in force rather than hiding
    // everything.
    if (!d3d || !d3d->sprites_enabled || !width || !height)
        return;
    // Direct3D takes edges, not sizes: x = 10 with width = 100 gives a right edge of 110.
    D3D12_RECT r = {x, y, x + (LONG)width, y + (LONG)height};
    d3d->cmd->RSSetScissorRects(1, &r);
}

static void d3d12_display_scissor_end(void *data, unsigned video_width, unsigned video_height)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !d3d->sprites_enabled)
        return;
    // Opens the scissor to the full video size; an earlier, narrower rectangle is not restored, so
    // nested begin and end pairs do not stack.
    D3D12_RECT r = {0, 0, (LONG)video_width, (LONG)video_height};
    d3d->cmd->RSSetScissorRects(1, &r);
}

static bool d3d12_display_font_init(void **font_handle, void *video_data, const char *font_path,
                                    float font_size, bool is_threaded)
{
    // The handle is written even when creation fails, so the caller then finds null in it as well
    // as getting false.
    font_handle_t *font = font_driver_init_first(video_data, font_path, font_size, true,
                                                 is_threaded, FONT_DRIVER_RENDER_D3D12_API);
    *font_handle = font;
    return font != nullptr;
}

// The entries are positional and must keep the order of the interface's fields, including the null
// ones.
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
    d3d12_texture_rec texture;
    const font_backend_t *backend;
    void *backend_data;
    // Obtained from the backend, and not freed separately by d3d12_font_free.
    font_atlas *atlas;
    // Set at creation and replaced by d3d12_font_render_msg whenever it is given a driver state.
    d3d12_driver_state *d3d;
};

static void d3d12_font_free(void *data, bool)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    if (!font)
        return;
    if (font->backend && font->backend_data && font->backend->free)
        font->backend->free(font->backend_data);
    // Submitted commands may still sample the atlas texture, so the GPU has to finish before the
    // texture is released.
    if (font->d3d)
        d3d12_wait_gpu(font->d3d);
    d3d12_texture_free(&font->texture);
    std::free(font);
}

static void *d3d12_font_init(void *video_data, const char *font_path, float font_size, bool)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)video_data;
    if (!d3d || !d3d->device)
        return nullptr;
    // Zeroed memory matters: d3d12_font_free tests these fields, and texture fields not set below
    // start at zero. It also has to be released with std::free.
    d3d12_font_t *font = (d3d12_font_t *)std::calloc(1, sizeof(*font));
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
    font->texture.desc.MipLevels = 1;
    font->texture.srv_heap = &d3d->srv_heap;
    font->texture.sampler = d3d->samplers[1][D3D12_WRAP_BORDER];
    if (!d3d12_texture_init(d3d->device, &font->texture))
    {
        // By now the backend exists too, so the full cleanup is needed, not just freeing the block
        // as above.
        d3d12_font_free(font, false);
        return nullptr;
    }
    // A8 uses one byte per pixel, so the atlas width also serves as the row pitch.
    d3d12_texture_update(font->atlas->width, font->atlas->height, font->atlas->width,
                         DXGI_FORMAT_A8_UNORM, font->atlas->buffer, &font->texture);
    font->atlas->dirty = false;
    return font;
}

// Characters the font lacks are shown as a question mark. The result can still be null when that
// glyph is missing too, so callers must check it.
static const font_glyph *d3d12_font_glyph(d3d12_font_t *font, uint32_t code)
{
    const font_glyph *g = font->backend->get_glyph(font->backend_data, code);
    if (!g)
        g = font->backend->get_glyph(font->backend_data, '?');
    return g;
}

// The next code point of a UTF-8 text, or false at its end.
static bool next_code(const char *&p, const char *end, uint32_t *code)
{
    if (p >= end)
        return false;
    unsigned char c = (unsigned char)*p;
    // The lead byte gives the sequence length: 0x41 means one byte, 0xC3 two, 0xE2 three and 0xF0
    // four.
    unsigned n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text stops the decoding, so no byte past the end is
    // read.
    if ((size_t)(end - p) < n)
        return false;
    uint32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // Each following byte adds six bits. For C3 A9, the lead leaves 3, and (3 << 6) | 0x29 gives
    // 0xE9.
    for (unsigned i = 1; i < n; i++)
        v = (v << 6) | ((unsigned char)p[i] & 0x3F);
    p += n;
    *code = v;
    return true;
}

static int d3d12_font_message_width(void *data, const char *msg, size_t len, float scale)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    if (!font || !msg)
        return 0;
    int width = 0;
    const char *p = msg, *end = msg + len;
    uint32_t code;
    while (next_code(p, end, &code))
        if (const font_glyph *g = d3d12_font_glyph(font, code))
            width += g->advance_x;
    return (int)((float)width * scale);
}

static void d3d12_font_render_line(d3d12_font_t *font, const char *msg, size_t len, float scale,
                                   uint32_t color, float pos_x, float pos_y, int align)
{
    d3d12_driver_state *d3d = font->d3d;
    float w = d3d->chain_viewport.Width, h = d3d->chain_viewport.Height;
    // The length in bytes is never less than the number of glyphs, so it serves as an upper limit
    // for the slots needed. A zero viewport would cause a division by zero below.
    if (!d3d->sprites_enabled || len > d3d->sprite_capacity || !w || !h)
        return;
    // pos_y counts upwards from the bottom, pixels downwards from the top: 0.1 on a viewport 1000
    // high gives 900.
    int x = (int)roundf(pos_x * w), y = (int)roundf((1.0f - pos_y) * h);
    if (align == TEXT_ALIGN_RIGHT)
        x -= d3d12_font_message_width(font, msg, len, scale);
    else if (align == TEXT_ALIGN_CENTER)
        x += d3d12_font_message_width(font, msg, len, scale) / -2;
    d3d12_sprite_t *v = map_sprites(d3d, (unsigned)len);
    if (!v)
        return;
    unsigned count = 0;
    const char *p = msg, *end = msg + len;
    uint32_t code;
    float aw = (float)font->atlas->width, ah = (float)font->atlas->height;
    while (next_code(p, end, &code))
    {
        const font_glyph *g = d3d12_font_glyph(font, code);
        if (!g)
            continue;
        // Slots are used only for glyphs that were found, which keeps the batch free of gaps.
        d3d12_sprite_t &s = v[count++];
        s.pos[0] = ((float)x + (float)g->draw_offset_x * scale) / w;
        s.pos[1] = ((float)y + (float)g->draw_offset_y * scale) / h;
        s.pos[2] = (float)g->width * scale / w;
        s.pos[3] = (float)g->height * scale / h;
        s.coords[0] = (float)g->atlas_offset_x / aw;
        s.coords[1] = (float)g->atlas_offset_y / ah;
        s.coords[2] = (float)g->width / aw;
        s.coords[3] = (float)g->height / ah;
        s.scaling = 1.0f;
        s.rotation = 0.0f;
        s.colors[0] = s.colors[1] = s.colors[2] = s.colors[3] = color;
        // The pen stays on whole pixels: an advance of 9 at scale 1.5 moves it by 13, not 13.5.
        x += (int)((float)g->advance_x * scale);
        y += (int)((float)g->advance_y * scale);
    }
    // Runs even when no glyph was written, since the successful map must be matched by an unmap.
    unmap_sprites(d3d, count);
    if (!count)
        return;
    // Checked after the glyph lookups, so that any change they make to the atlas reaches the
    // texture before this line is drawn.
    if (font->atlas->dirty)
    {
        d3d12_texture_update(font->atlas->width, font->atlas->height, font->atlas->width,
                             DXGI_FORMAT_A8_UNORM, font->atlas->buffer, &font->texture);
        font->atlas->dirty = false;
    }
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

static void d3d12_font_render_message(d3d12_font_t *font, const char *msg, float scale,
                                      uint32_t color, float x, float y, int align)
{
    font_line_metrics_t metrics;
    // Without line metrics there is no line height to step by, so the whole text is drawn as one
    // line.
    if (!font->backend->get_line_metrics ||
        !font->backend->get_line_metrics(font->backend_data, &metrics))
    {
        d3d12_font_render_line(font, msg, std::strlen(msg), scale, color, x, y, align);
        return;
    }
    float h = font->d3d->chain_viewport.Height ? font->d3d->chain_viewport.Height : 1.0f;
    for (int line = 0;; line++)
    {
        const char *delim = std::strchr(msg, '\n');
        size_t len = delim ? (size_t)(delim - msg) : std::strlen(msg);
        // Later lines move down by subtracting from y: a height of 20 at scale 1 on a viewport
        // 1000 high lowers each by 0.02. Alignment is applied to each line separately.
        d3d12_font_render_line(font, msg, len, scale, color, x,
                               y - (float)line * scale * metrics.height / h, align);
        if (!delim)
            break;
        msg = delim + 1;
    }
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
    settings_t *settings = host_settings();
    float x, y, scale, drop_mod, drop_alpha;
    int drop_x, drop_y, align;
    uint8_t r, g, b, a;
    if (params)
    {
        x = params->x;
        y = params->y;
        scale = params->scale;
        align = params->text_align;
        drop_x = params->drop_x;
        drop_y = params->drop_y;
        drop_mod = params->drop_mod;
        drop_alpha = params->drop_alpha;
        // The parameter colour has red in its top byte, the sprite in its lowest. 0xFF8000C0
        // splits into FF, 80, 00, C0 and is packed as 0xC00080FF.
        r = (uint8_t)(params->color >> 24);
        g = (uint8_t)(params->color >> 16);
        b = (uint8_t)(params->color >> 8);
        a = (uint8_t)params->color;
    }
    else
    {
        x = settings->floats.video_message_pos_x;
        y = settings->floats.video_message_pos_y;
        scale = 1.0f;
        align = TEXT_ALIGN_LEFT;
        // The offsets are in pixels before scaling; as y counts upwards, -2 and -2 put the shadow
        // below and to the left.
        drop_x = drop_y = -2;
        drop_mod = 0.3f;
        drop_alpha = 1.0f;
        r = (uint8_t)(settings->floats.video_msg_color_r * 255.0f);
        g = (uint8_t)(settings->floats.video_msg_color_g * 255.0f);
        b = (uint8_t)(settings->floats.video_msg_color_b * 255.0f);
        a = 255;
    }
    auto pack = [](unsigned cr, unsigned cg, unsigned cb, unsigned ca)
    { return (uint32_t)cr | ((uint32_t)cg << 8) | ((uint32_t)cb << 16) | ((uint32_t)ca << 24); };
    float w = font->d3d->chain_viewport.Width ? font->d3d->chain_viewport.Width : 1.0f;
    float h = font->d3d->chain_viewport.Height ? font->d3d->chain_viewport.Height : 1.0f;
    // The shadow is drawn first so that the text covers it; zero offsets on both axes turn it off.
    // With a factor of 0.3, a channel of 255 becomes 76.
    if (drop_x || drop_y)
        d3d12_font_render_message(font, msg, scale,
                                  pack((unsigned)(r * drop_mod), (unsigned)(g * drop_mod),
                                       (unsigned)(b * drop_mod), (unsigned)(a * drop_alpha)),
                                  x + scale * (float)drop_x / w, y + scale * (float)drop_y / h,
                                  align);
    d3d12_font_render_message(font, msg, scale, pack(r, g, b, a), x, y, align);
}

// Unlike d3d12_font_glyph, this substitutes no question mark, so the caller gets the backend's own
// answer for a missing character.
static const font_glyph *d3d12_font_get_glyph(void *data, uint32_t code)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    if (!font || !font->backend || !font->backend->get_glyph)
        return nullptr;
    return font->backend->get_glyph(font->backend_data, code);
}

static bool d3d12_font_line_metrics(void *data, font_line_metrics_t *metrics)
{
    d3d12_font_t *font = (d3d12_font_t *)data;
    if (!font || !font->backend || !font->backend->get_line_metrics)
        return false;
    return font->backend->get_line_metrics(font->backend_data, metrics);
}

const font_renderer_t d3d12_font = {
    d3d12_font_init, d3d12_font_free,          d3d12_font_render_msg,
    "d3d12font",     d3d12_font_get_glyph,     nullptr,
    nullptr,         d3d12_font_message_width, d3d12_font_line_metrics,
};
