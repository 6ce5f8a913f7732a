// The "d3d12" video driver: start-up, the per-frame command list, slang presets, overlays, the
// poke table and the driver record.
#include "4_platform/gfx/backends/d3d12_common.h"
#include "4_platform/gfx/backends/d3d_common/d3d_shaders.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <formats/image.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/gfx/backends/dxgi_common.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_driver_stubs.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_window.h"
#include "4_platform/input/overlay_interface.h"

// Vertex of the frame and menu quads, 32 bytes: position at 0, texture coordinate at 8, colour at
// 16. The menu pipelines reuse this table with a shorter element count, so POSITION and TEXCOORD
// have to stay its first two entries.
static const D3D12_INPUT_ELEMENT_DESC stock_layout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA,
     0},
};

// One vertex describes a whole sprite in 56 bytes: position rectangle, texture rectangle, four
// packed colours and two floats. The geometry stage of the sprite program works from that single
// point, which is why d3d12_drv_frame draws an overlay with a vertex count of 1. The overlay
// functions write this data through d3d12_sprite_t, so its fields and these offsets have to agree.
static const D3D12_INPUT_ELEMENT_DESC sprite_layout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16,
     D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 32, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 36, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"COLOR", 2, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 40, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"COLOR", 3, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 44, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"PARAMS", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 48, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
};

// Slang passes read the same frame quad buffer as the stock pipeline, but take the position as
// TEXCOORD0 and the texture coordinate as TEXCOORD1. The colour at offset 16 of each vertex is
// left unread; the stride comes from the bound buffer view.
static const D3D12_INPUT_ELEMENT_DESC pass_layout[] = {
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
};

// Fills the blend state of target 0 in full, whether blending is on or not, so it can be called
// again on the same description to switch modes. With blending on, a source alpha of 0.25 gives
// 0.25 of the source plus 0.75 of what is already there.
static void set_blend(D3D12_GRAPHICS_PIPELINE_STATE_DESC *desc, bool enable)
{
    D3D12_RENDER_TARGET_BLEND_DESC &b = desc->BlendState.RenderTarget[0];
    b.BlendEnable = enable;
    b.SrcBlend = D3D12_BLEND_SRC_ALPHA;
    b.DestBlend = D3D12_BLEND_INV_SRC_ALPHA;
    b.BlendOp = D3D12_BLEND_OP_ADD;
    b.SrcBlendAlpha = D3D12_BLEND_SRC_ALPHA;
    b.DestBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
    b.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    b.LogicOp = D3D12_LOGIC_OP_NOOP;
    // The callers start from a zeroed description, where the write mask is 0 and no colour channel
    // would be written.
    b.RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
}

static void release(IUnknown *p)
{
    if (p)
        p->Release();
}

// Releases and clears the pointer in one step, so running a teardown path twice, or over members
// that were never created, does nothing the second time.
template <class T>
static void release_ptr(T **p)
{
    if (*p)
        (*p)->Release();
    *p = nullptr;
}

// Pipelines.

// The menu backgrounds, ribbon (62) down to snowflake (57). The ribbons take the mesh positions
// alone and add their colour (one, one); the others cover the frame quad with alpha blending.
static bool d3d12_init_menu_pipelines(d3d12_driver_state *d3d)
{
    // Counting down with an unsigned id ends properly because the first id is above zero. A
    // failure part-way leaves the pipelines made so far in menu_pipes, where d3d12_drv_free
    // releases them.
    for (unsigned id = D3D12_MENU_PIPELINE_LAST; id >= D3D12_MENU_PIPELINE_FIRST; id--)
    {
        std::string text;
        bool quad = false;
        if (!d3d_menu_program_text(id, &text, &quad))
            return false;
        ID3DBlob *vs = nullptr, *ps = nullptr;
        bool ok =
            d3d12_compile(text.c_str(), text.size(), "menu_pipeline", "VSMain", "vs_5_0", &vs) &&
            d3d12_compile(text.c_str(), text.size(), "menu_pipeline", "PSMain", "ps_5_0", &ps);
        if (ok)
        {
            D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
            desc.pRootSignature = d3d->default_rs;
            // Two elements give the quad programs position and texture coordinate; one element
            // leaves the ribbon programs with the position alone.
            desc.InputLayout = {stock_layout, quad ? 2u : 1u};
            desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
            desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
            set_blend(&desc, true);
            // This has to follow set_blend, which would otherwise put the alpha factors back. Only
            // the colour factors change; the alpha channel keeps the ones set_blend chose.
            if (!quad)
            {
                desc.BlendState.RenderTarget[0].SrcBlend = D3D12_BLEND_ONE;
                desc.BlendState.RenderTarget[0].DestBlend = D3D12_BLEND_ONE;
            }
            // The slot is the distance from the first id, so id 57 lands in slot 0 and id 62 in
            // slot 5.
            ok = d3d12_create_pipeline(d3d->device, vs, ps, nullptr, &desc,
                                       &d3d->menu_pipes[id - D3D12_MENU_PIPELINE_FIRST]);
        }
        release(vs);
        release(ps);
        if (!ok)
            return false;
    }
    return true;
}

// Builds every fixed pipeline in one chain: ok carries the first failure forward, later steps are
// skipped, and the shader blobs are released on both paths. Needs default_rs and compute_rs, so
// the root signatures must exist before it runs. Pipelines already made stay in the driver state
// for d3d12_drv_free.
static bool d3d12_init_pipelines(d3d12_driver_state *d3d)
{
    ID3DBlob *vs = nullptr, *ps = nullptr, *gs = nullptr, *ps_a8 = nullptr, *cs = nullptr;
    bool ok = d3d12_compile(d3d12_stock_hlsl, 0, "stock", "VSMain", "vs_5_0", &vs) &&
              d3d12_compile(d3d12_stock_hlsl, 0, "stock", "PSMain", "ps_5_0", &ps);
    if (ok)
    {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = d3d->default_rs;
        desc.InputLayout = {stock_layout, 3};
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        set_blend(&desc, true);
        ok = d3d12_create_pipeline(d3d->device, vs, ps, nullptr, &desc, &d3d->stock_pipe);
    }
    release(vs);
    release(ps);
    // vs and ps are used again for the sprite program. Without the reset, a failed stock step
    // would skip the sprite compilation and the releases further down would hit the same blobs a
    // second time.
    vs = ps = nullptr;
    ok = ok && d3d12_compile(d3d_sprite_hlsl, 0, "sprite", "VSMain", "vs_5_0", &vs) &&
         d3d12_compile(d3d_sprite_hlsl, 0, "sprite", "PSMain", "ps_5_0", &ps) &&
         d3d12_compile(d3d_sprite_hlsl, 0, "sprite", "GSMain", "gs_4_0", &gs) &&
         d3d12_compile(d3d_sprite_hlsl, 0, "sprite", "PSMainA8", "ps_5_0", &ps_a8);
    if (ok)
    {
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = d3d->default_rs;
        desc.InputLayout = {sprite_layout, 7};
        // The topology type is fixed in the pipeline and has to match the point list that
        // d3d12_drv_frame sets before sprites are drawn; the quad pipelines use the triangle type
        // with a strip.
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        // The three sprite pipelines share one description: opaque first, then blended, then
        // blended with the PSMainA8 pixel shader for text. Only the blend state and the pixel
        // shader differ between them.
        set_blend(&desc, false);
        ok = d3d12_create_pipeline(d3d->device, vs, ps, gs, &desc, &d3d->sprite_pipe);
        set_blend(&desc, true);
        ok = ok && d3d12_create_pipeline(d3d->device, vs, ps, gs, &desc, &d3d->sprite_pipe_blend);
        ok = ok && d3d12_create_pipeline(d3d->device, vs, ps_a8, gs, &desc, &d3d->sprite_pipe_font);
    }
    release(vs);
    release(ps);
    release(gs);
    release(ps_a8);
    // The choice is made once, at start-up: under another menu driver the menu_pipes entries stay
    // null for the life of this driver state.
    if (ok && std::strcmp(host_settings()->arrays.menu_driver, "vev") == 0)
        ok = d3d12_init_menu_pipelines(d3d);
    ok = ok && d3d12_compile(d3d12_mipmap_hlsl, 0, "mipmap", "CSMain", "cs_5_0", &cs);
    if (ok)
    {
        D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = d3d->compute_rs;
        desc.CS = {cs->GetBufferPointer(), cs->GetBufferSize()};
        ok = SUCCEEDED(d3d->device->CreateComputePipelineState(
                 &desc, qv_uuidof<ID3D12PipelineState>(), (void **)&d3d->mipmap_pipe)) &&
             d3d->mipmap_pipe;
    }
    release(cs);
    d3d->sprite_current = d3d->sprite_pipe_blend;
    return ok;
}

// Presets.

static void d3d12_free_preset(d3d12_driver_state *d3d)
{
    if (!d3d->shader_preset)
        return;
    // Goes over all slots instead of the preset's pass count, because a load that stopped half-way
    // may have filled just some of them. The memset also clears the target views, which the
    // feedback swap may have exchanged.
    for (unsigned i = 0; i < D3D12_MAX_PASSES; i++)
    {
        d3d12_pass_rec &p = d3d->pass[i];
        release_ptr(&p.pipe);
        for (int b = 0; b < SLANG_CBUFFER_MAX; b++)
            release_ptr(&p.buffers[b]);
        d3d12_texture_free(&p.rt);
        d3d12_texture_free(&p.feedback);
        slang_pass_semantics_free(&p.semantics);
        std::memset(&p, 0, sizeof(p));
    }
    for (d3d12_texture_rec &t : d3d->luts)
        d3d12_texture_free(&t);
    // Starts at 1: slot 0 holds the current game picture, which the stock pipeline goes on showing
    // after the preset is gone.
    for (unsigned i = 1; i < D3D12_MAX_FRAME_TEXTURES; i++)
        d3d12_texture_free(&d3d->frame_texture[i]);
    std::free(d3d->shader_preset);
    d3d->shader_preset = nullptr;
    d3d->luts_pending = false;
}

// Number of past frames to keep, 0 without a preset. Slot 0 of frame_texture is the current frame,
// so the past ones can take at most D3D12_MAX_FRAME_TEXTURES - 1 slots and a larger request is cut
// to that.
static unsigned d3d12_history_size(const d3d12_driver_state *d3d)
{
    if (!d3d->shader_preset || d3d->shader_preset->history_size <= 0)
        return 0;
    int h = d3d->shader_preset->history_size;
    return h > D3D12_MAX_FRAME_TEXTURES - 1 ? D3D12_MAX_FRAME_TEXTURES - 1 : (unsigned)h;
}

// Writes to a neighbouring .tmp file and renames it at the end, so a write that stops short does
// not leave a partial file under the final name. A null text gives an empty file. The buffer of
// 4200 bytes leaves room for the suffix after the callers' 4096-byte paths.
static bool write_dump(const char *path, const char *text)
{
    char tmp[4200];
    std::snprintf(tmp, sizeof(tmp), "%s.tmp", path);
    FILE *f = std::fopen(tmp, "w");
    bool ok = f != nullptr;
    if (f)
    {
        size_t n = text ? std::strlen(text) : 0;
        ok = std::fwrite(text ? text : "", 1, n, f) == n;
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok)
        ok = std::rename(tmp, path) == 0;
    if (!ok)
    {
        std::remove(tmp);
        log_error("[D3D12]: Could not write %s.\n", path);
    }
    return ok;
}

// Replaces the current preset. The old one is freed before the new path is looked at, so an empty
// path (answer true), a type other than Slang and a failed load (answer false) all end with the
// stock pipeline. Loading makes pipelines, constant buffers and look-up textures; the pass targets
// wait for d3d12_resize_chain, since their sizes depend on the game picture and the viewport.
static bool d3d12_drv_set_shader(void *data, unsigned type, const char *path)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return false;
    // Frames already submitted may still use the resources that the next call destroys.
    d3d12_wait_gpu(d3d);
    d3d12_free_preset(d3d);
    if (!path || !*path)
        return true;
    if (type != SHADER_TYPE_SLANG)
    {
        log_warn("[D3D12]: Only Slang shaders are supported. Falling back to stock.\n");
        return false;
    }
    d3d->shader_preset = (video_shader_t *)std::calloc(1, sizeof(video_shader_t));
    if (!d3d->shader_preset || !video_shader_load_preset(path, d3d->shader_preset))
        goto error;
    // The loops below index fixed arrays by pass and by look-up texture, so both counts have to be
    // checked before either loop starts.
    if (d3d->shader_preset->passes > D3D12_MAX_PASSES || d3d->shader_preset->luts > 16)
        goto error;
    for (unsigned i = 0; i < d3d->shader_preset->passes; i++)
    {
        d3d12_pass_rec &pass = d3d->pass[i];
        slang_semantics_map_t map{};
        // Each entry gives an address and a stride for indexed use. Stride 0 means a single
        // texture. With the stride of a texture record, history 2 resolves to frame_texture[2];
        // with the stride of a pass record, pass output 1 resolves to pass[1].rt.
        map.textures[SLANG_TEXTURE_ORIGINAL] = {&d3d->frame_texture[0], 0,
                                                d3d->frame_texture[0].size_data, 0};
        // The first pass reads the game picture, each later one the output of the pass before it.
        d3d12_texture_rec *source = i ? &d3d->pass[i - 1].rt : &d3d->frame_texture[0];
        map.textures[SLANG_TEXTURE_SOURCE] = {source, 0, source->size_data, 0};
        map.textures[SLANG_TEXTURE_ORIGINAL_HISTORY] = {
            &d3d->frame_texture[0], sizeof(d3d12_texture_rec), d3d->frame_texture[0].size_data,
            sizeof(d3d12_texture_rec)};
        map.textures[SLANG_TEXTURE_PASS_OUTPUT] = {&d3d->pass[0].rt, sizeof(d3d12_pass_rec),
                                                   d3d->pass[0].rt.size_data,
                                                   sizeof(d3d12_pass_rec)};
        map.textures[SLANG_TEXTURE_PASS_FEEDBACK] = {&d3d->pass[0].feedback, sizeof(d3d12_pass_rec),
                                                     d3d->pass[0].feedback.size_data,
                                                     sizeof(d3d12_pass_rec)};
        map.textures[SLANG_TEXTURE_USER] = {&d3d->luts[0], sizeof(d3d12_texture_rec),
                                            d3d->luts[0].size_data, sizeof(d3d12_texture_rec)};
        // The bindings keep these addresses, and d3d12_run_passes copies from them every frame.
        // They point into the driver state itself, so values changed later, such as the rotation
        // matrix or the viewport size, reach the shaders without loading the preset again.
        map.uniforms[SLANG_SEMANTIC_MVP] = &d3d->mvp;
        map.uniforms[SLANG_SEMANTIC_OUTPUT] = pass.rt.size_data;
        map.uniforms[SLANG_SEMANTIC_FINAL_VIEWPORT] = d3d->output_size;
        map.uniforms[SLANG_SEMANTIC_FRAME_COUNT] = &pass.frame_count;
        map.uniforms[SLANG_SEMANTIC_FRAME_DIRECTION] = &pass.frame_direction;
        if (!slang_process_pass(d3d->shader_preset, i, SHADER_TYPE_HLSL, 50, &map, &pass.semantics))
            goto error;
        video_shader_pass_t &sp = d3d->shader_preset->pass[i];
        char vs_path[4096], ps_path[4096];
        std::snprintf(vs_path, sizeof(vs_path), "%s.vs.hlsl", sp.path);
        std::snprintf(ps_path, sizeof(ps_path), "%s.ps.hlsl", sp.path);
        ID3DBlob *vs = nullptr, *ps = nullptr;
        // Both stages are compiled even if the first fails, so that one attempt reports errors for
        // both. The translated sources are then dumped beside the pass file, under names ending in
        // .vs.hlsl and .ps.hlsl.
        bool vs_ok = d3d12_compile(sp.vertex, 0, vs_path, "main", "vs_5_0", &vs);
        bool ps_ok = d3d12_compile(sp.fragment, 0, ps_path, "main", "ps_5_0", &ps);
        if (!vs_ok || !ps_ok)
        {
            write_dump(vs_path, sp.vertex);
            write_dump(ps_path, sp.fragment);
        }
        std::free(sp.vertex);
        std::free(sp.fragment);
        sp.vertex = sp.fragment = nullptr;
        bool made = false;
        if (vs_ok && ps_ok)
        {
            D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
            desc.pRootSignature = d3d->slang_rs;
            desc.InputLayout = {pass_layout, 2};
            desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
            set_blend(&desc, false);
            // The last pass can be drawn straight into the back buffer, so it takes the format
            // that the stock pipeline uses there. Earlier passes take the format their shader
            // asked for, with R8G8B8A8 where that has no DXGI match.
            desc.RTVFormats[0] = i + 1 == d3d->shader_preset->passes
                                     ? DXGI_FORMAT_R8G8B8A8_UNORM
                                     : pass_format_to_dxgi((int)pass.semantics.format);
            if (desc.RTVFormats[0] == DXGI_FORMAT_UNKNOWN)
                desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
            made = d3d12_create_pipeline(d3d->device, vs, ps, nullptr, &desc, &pass.pipe);
        }
        release(vs);
        release(ps);
        if (!made)
            goto error;
        // Output and feedback get a render target view each, because the two records trade places
        // every frame and either may be the one drawn to.
        pass.rt.rt_view = d3d->pass_rtv[i][0];
        pass.feedback.rt_view = d3d->pass_rtv[i][1];
        pass.rt.srv_heap = pass.feedback.srv_heap = &d3d->srv_heap;
        pass.textures = d3d->pass_srv_table[i];
        pass.samplers = d3d->pass_sampler_table[i];
        for (int b = 0; b < SLANG_CBUFFER_MAX; b++)
            if (pass.semantics.cbuffers[b].size)
            {
                // An address of 0 is how a failed buffer creation shows. Only constant buffers
                // with a size get one; the others stay null and are skipped when the frame is
                // drawn.
                pass.buffer_address[b] = d3d12_create_upload_buffer(
                    d3d->device, pass.semantics.cbuffers[b].size, &pass.buffers[b]);
                if (!pass.buffer_address[b])
                    goto error;
            }
    }
    for (unsigned i = 0; i < d3d->shader_preset->luts; i++)
    {
        const video_shader_lut_t &lut = d3d->shader_preset->lut[i];
        texture_image image{};
        // R8G8B8A8 words: red in the lowest byte.
        image.supports_rgba = true;
        if (!image_texture_load(&image, lut.path))
        {
            log_error("[D3D12]: Could not load the look-up texture %s.\n", lut.path);
            goto error;
        }
        d3d12_texture_rec &t = d3d->luts[i];
        t.desc.Width = image.width;
        t.desc.Height = image.height;
        t.desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        t.desc.MipLevels = lut.mipmap ? 0xFFFF : 1;
        t.srv_heap = &d3d->srv_heap;
        // The pixels are handed over here, but copying them to the GPU needs an open command list.
        // luts_pending leaves that step to the next frame that brings a picture.
        bool ok = d3d12_texture_init(d3d->device, &t);
        if (ok)
            d3d12_texture_update(image.width, image.height, 0, DXGI_FORMAT_R8G8B8A8_UNORM,
                                 image.pixels, &t);
        std::free(image.pixels);
        if (!ok)
            goto error;
    }
    d3d->luts_pending = d3d->shader_preset->luts > 0;
    // Both flags are picked up by d3d12_drv_frame: the pass targets get their sizes and the
    // history slots their textures with the next game picture.
    d3d->resize_chain = true;
    d3d->init_history = true;
    return true;

error:
    // Pass resources are stored in the driver state as soon as they are made, so this one call
    // undoes a load that failed at any step.
    d3d12_free_preset(d3d);
    return false;
}

// One axis of a pass's output size: from the previous size, absolute, or from the viewport.
static unsigned pass_axis(shader_scale_type_t type, unsigned prev, float scale, unsigned absolute,
                          unsigned viewport)
{
    switch (type)
    {
        case SHADER_SCALE_SOURCE:
            return (unsigned)((float)prev * scale);
        case SHADER_SCALE_ABSOLUTE:
            return absolute;
        default:
            return (unsigned)((float)viewport * scale);
    }
}

// Sizes the passes in order, with width and height carried from one to the next. For a 320 x 240
// picture, a first pass at source scale 2 gives 640 x 480; a last pass without a scale of its own
// then takes the viewport size. The caller has freed the old targets, and the GPU is idle from the
// wait at the start of the frame.
static void d3d12_resize_chain(d3d12_driver_state *d3d, unsigned width, unsigned height)
{
    video_shader_t *preset = d3d->shader_preset;
    unsigned vw = d3d->vp.width, vh = d3d->vp.height;
    for (unsigned i = 0; i < preset->passes; i++)
    {
        const video_shader_pass_t &sp = preset->pass[i];
        d3d12_pass_rec &pass = d3d->pass[i];
        // A pass without a valid scale keeps the size of the pass before it, except for the last
        // one, which fills the viewport.
        if (sp.fbo.valid)
        {
            width = pass_axis(sp.fbo.type_x, width, sp.fbo.scale_x, sp.fbo.abs_x, vw);
            height = pass_axis(sp.fbo.type_y, height, sp.fbo.scale_y, sp.fbo.abs_y, vh);
            if (!width)
                width = vw;
            if (!height)
                height = vh;
        }
        else if (i + 1 == preset->passes)
        {
            width = vw;
            height = vh;
        }
        log_info("[D3D12]: Updating framebuffer size %u x %u.\n", width, height);
        // A last pass that matches the viewport exactly needs no texture in between. Leaving its
        // handle null tells d3d12_run_passes to hand the draw to its caller. The size values are
        // still filled in, because the shader's output size uniform reads them from this record.
        if (i + 1 == preset->passes && width == vw && height == vh)
        {
            d3d12_texture_free(&pass.rt);
            pass.rt.desc.Width = width;
            pass.rt.desc.Height = height;
            pass.rt.size_data[0] = (float)width;
            pass.rt.size_data[1] = (float)height;
            pass.rt.size_data[2] = 1.0f / (float)width;
            pass.rt.size_data[3] = 1.0f / (float)height;
            continue;
        }
        pass.viewport = {0, 0, (float)width, (float)height, 0.0f, 1.0f};
        pass.scissor = {0, 0, (LONG)width, (LONG)height};
        DXGI_FORMAT fmt = pass_format_to_dxgi((int)pass.semantics.format);
        if (fmt == DXGI_FORMAT_UNKNOWN)
            fmt = DXGI_FORMAT_R8G8B8A8_UNORM;
        pass.rt.desc.Width = width;
        pass.rt.desc.Height = height;
        pass.rt.desc.MipLevels = 1;
        pass.rt.desc.Format = fmt;
        pass.rt.desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        if (!d3d12_texture_init(d3d->device, &pass.rt))
            log_error("[D3D12]: Could not create the target of pass %u.\n", i);
        // The feedback texture copies the whole description of the target, since the two are
        // swapped and each must be able to stand in for the other.
        if (sp.feedback)
        {
            pass.feedback.desc = pass.rt.desc;
            if (!d3d12_texture_init(d3d->device, &pass.feedback))
                log_error("[D3D12]: Could not create the feedback texture of pass %u.\n", i);
        }
    }
    d3d->resize_chain = false;
}

// Viewport and rotation.

static void d3d12_update_viewport(d3d12_driver_state *d3d)
{
    d3d->vp.full_width = d3d->chain_width;
    d3d->vp.full_height = d3d->chain_height;
    video_viewport_apply_aspect(&d3d->vp, d3d->keep_aspect);
    d3d->frame_viewport = {(float)d3d->vp.x,
                           (float)d3d->vp.y,
                           (float)d3d->vp.width,
                           (float)d3d->vp.height,
                           0.0f,
                           1.0f};
    // The right and bottom edges are positions, not sizes: a viewport at x 240 with width 1440
    // ends at 1680.
    d3d->frame_scissor = {0, 0, (LONG)(d3d->vp.x + (int)d3d->vp.width),
                          (LONG)(d3d->vp.y + (int)d3d->vp.height)};
    // Pass sizes can depend on the viewport, so a change marks the chain for resizing. The
    // comparison has to come before output_size is overwritten below.
    if (d3d->shader_preset && (d3d->output_size[0] != (float)d3d->vp.width ||
                               d3d->output_size[1] != (float)d3d->vp.height))
        d3d->resize_chain = true;
    d3d->output_size[0] = (float)d3d->vp.width;
    d3d->output_size[1] = (float)d3d->vp.height;
    // The reciprocals are set to 0 for an empty viewport, which avoids a division by zero.
    d3d->output_size[2] = d3d->vp.width ? 1.0f / (float)d3d->vp.width : 0.0f;
    d3d->output_size[3] = d3d->vp.height ? 1.0f / (float)d3d->vp.height : 0.0f;
    d3d->resize_viewport = false;
}

// Maps 0..1 to -1..1 on x and y, with the last four values as the translation: x = 0 gives -1 and
// x = 1 gives 2 - 1 = 1.
static const float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, -0.0f, 1};

// Turns the game picture by rotation quarter turns. The product applies ortho first and the turn
// second, so the picture turns about its centre. The result goes to two places: mvp for the slang
// passes and frame_ubo for the stock pipeline. The menu has its own buffer, ubo, and stays
// upright. Without frame_ubo nothing is changed, so d3d12_drv_init calls this after creating it.
static void d3d12_drv_set_rotation(void *data, unsigned rotation)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !d3d->frame_ubo)
        return;
    // frame_ubo is rewritten in place, so a frame still being drawn must finish with it first.
    d3d12_wait_gpu(d3d);
    d3d->rotation = rotation;
    // For rotation 1 the angle is a quarter circle, so c is about 0 and s is 1: the corner (1, 0),
    // which ortho puts at (1, -1), ends up at (1, 1).
    float a = (float)rotation * (float)M_PI / 2.0f, c = std::cos(a), s = std::sin(a);
    const float rot[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 4; k++)
        {
            float v = 0;
            for (int j = 0; j < 4; j++)
                v += ortho[r * 4 + j] * rot[j * 4 + k];
            out[r * 4 + k] = v;
        }
    std::memcpy(d3d->mvp.mvp, out, sizeof(out));
    void *p = nullptr;
    D3D12_RANGE none = {0, 0};
    if (SUCCEEDED(d3d->frame_ubo->Map(0, &none, &p)) && p)
    {
        std::memcpy(p, out, sizeof(out));
        D3D12_RANGE written = {0, sizeof(out)};
        d3d->frame_ubo->Unmap(0, &written);
    }
}

// Row 0 of samplers is the chosen set that the picture and the overlays use; rows 1 and 2 hold the
// smooth and the sharp samplers. Switching copies handles and creates nothing, but
// d3d12_create_samplers must have filled the rows first.
static void d3d12_drv_set_filtering(void *data, unsigned, bool smooth, bool)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return;
    for (int w = 0; w < D3D12_WRAP_COUNT; w++)
        d3d->samplers[0][w] = d3d->samplers[smooth ? 1 : 2][w];
}

// Device loss: logged once; the frame answers false and video restarts on the run loop's next pass.

static void d3d12_reinit_handler(queued_task *task)
{
    task_set_finished(task, true);
}

static void d3d12_reinit_callback(queued_task *, void *, void *, const char *)
{
    video_driver_restart();
    // The failed frame switched video off; the restarted driver takes frames again.
    video_state_get_ptr()->video_active = true;
}

// Answers true for both device loss codes and false for any other result, which the caller then
// judges itself. The restart goes through the task queue because the caller is still inside
// d3d12_drv_frame and uses the state that a restart replaces.
static bool d3d12_check_lost(d3d12_driver_state *d3d, HRESULT hr)
{
    if (hr != DXGI_ERROR_DEVICE_REMOVED && hr != DXGI_ERROR_DEVICE_RESET)
        return false;
    // device_lost makes later frames return early and keeps a second restart from being queued. It
    // stays set until this driver state is replaced.
    if (!d3d->device_lost)
    {
        d3d->device_lost = true;
        log_error("[D3D12]: The device was lost (0x%08X); restarting video.\n", (unsigned)hr);
        queued_task *task = (queued_task *)std::calloc(1, sizeof(*task));
        if (task)
        {
            task->handler = d3d12_reinit_handler;
            task->callback = d3d12_reinit_callback;
            task->mute = 1;
            // A task that the queue refuses still belongs to this function and is freed here.
            if (!task_queue_push(task))
                std::free(task);
        }
    }
    return true;
}

// Frame.

static void d3d12_bind_quad(d3d12_driver_state *d3d, ID3D12PipelineState *pipe,
                            ID3D12RootSignature *root)
{
    d3d->cmd->SetPipelineState(pipe);
    d3d->cmd->SetGraphicsRootSignature(root);
}

// Draws the preset's passes, each into its own target, and leaves in running the texture to be
// shown. It sets running to null when the last pass has no target: pipeline, tables and constant
// buffers of that pass are then still bound, and the caller draws it into the back buffer.
static void d3d12_run_passes(d3d12_driver_state *d3d, d3d12_texture_rec **running,
                             uint64_t frame_count)
{
    ID3D12GraphicsCommandList *cmd = d3d->cmd;
    video_shader_t *preset = d3d->shader_preset;
    cmd->SetGraphicsRootSignature(d3d->slang_rs);
    // What was drawn last frame becomes this frame's feedback input, and the older texture is
    // drawn over. Whole records are swapped, so handle, target view and sizes move together, while
    // the bindings go on pointing at the same two slots.
    for (unsigned i = 0; i < preset->passes; i++)
        if (preset->pass[i].feedback)
        {
            d3d12_texture_rec t = d3d->pass[i].rt;
            d3d->pass[i].rt = d3d->pass[i].feedback;
            d3d->pass[i].feedback = t;
        }
    for (unsigned i = 0; i < preset->passes; i++)
    {
        d3d12_pass_rec &pass = d3d->pass[i];
        const video_shader_pass_t &sp = preset->pass[i];
        cmd->SetPipelineState(pass.pipe);
        // A modulus of 60 turns frame 125 into 5; a modulus of 0 leaves the count as it is, cut to
        // 32 bits.
        pass.frame_count =
            (uint32_t)(sp.frame_count_mod ? frame_count % sp.frame_count_mod : frame_count);
        pass.frame_direction = video_driver_frame_reversed() ? -1 : 1;
        // Buffers are refilled every frame from the addresses bound at load time. Each exists once
        // per pass, so this relies on the GPU wait at the start of the frame.
        for (int b = 0; b < SLANG_CBUFFER_MAX; b++)
        {
            const slang_cbuffer_t &cb = pass.semantics.cbuffers[b];
            if (!pass.buffers[b] || !cb.uniforms)
                continue;
            uint8_t *p = nullptr;
            D3D12_RANGE none = {0, 0};
            if (FAILED(pass.buffers[b]->Map(0, &none, (void **)&p)) || !p)
                continue;
            // The list ends at an entry of size 0. Entries without data, or reaching past the end
            // of the buffer, are left out.
            for (const slang_uniform_binding_t *u = cb.uniforms; u->size; u++)
                if (u->data && u->offset + u->size <= cb.size)
                    std::memcpy(p + u->offset, u->data, u->size);
            D3D12_RANGE written = {0, cb.size};
            pass.buffers[b]->Unmap(0, &written);
            // Root parameters 2 and 3 are the constant buffers and 0 and 1 the texture and sampler
            // tables; slang_rs has to keep this order.
            cmd->SetGraphicsRootConstantBufferView(b == SLANG_CBUFFER_UBO ? 2 : 3,
                                                   pass.buffer_address[b]);
        }
        UINT srv_stride = d3d->srv_heap.stride, sampler_stride = d3d->sampler_heap.stride;
        // Views and samplers are written anew each frame, since the history shift and the feedback
        // swap change which resource a slot holds. The list ends at a null texture.
        for (const slang_texture_binding_t *t = pass.semantics.textures; t && t->texture; t++)
        {
            if (t->binding >= D3D12_MAX_TEXTURES)
                continue;
            d3d12_texture_rec *tex = (d3d12_texture_rec *)t->texture;
            // A shader's binding number is its place in the pass's own stretch of the heap:
            // binding 3 with a stride of 32 bytes lies 96 bytes after the start.
            D3D12_CPU_DESCRIPTOR_HANDLE srv = {d3d->pass_srv_cpu[i].ptr +
                                               (SIZE_T)t->binding * srv_stride};
            D3D12_SHADER_RESOURCE_VIEW_DESC view{};
            view.Format = tex->desc.Format;
            view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
            view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
            view.Texture2D.MipLevels = tex->desc.MipLevels ? tex->desc.MipLevels : 1;
            d3d->device->CreateShaderResourceView(tex->handle, &view, srv);
            D3D12_SAMPLER_DESC sd{};
            sd.Filter = t->filter == SHADER_FILTER_NEAREST ? D3D12_FILTER_MIN_MAG_MIP_POINT
                                                           : D3D12_FILTER_MIN_MAG_MIP_LINEAR;
            sd.AddressU = sd.AddressV = sd.AddressW =
                t->wrap == SHADER_WRAP_EDGE              ? D3D12_TEXTURE_ADDRESS_MODE_CLAMP
                : t->wrap == SHADER_WRAP_REPEAT          ? D3D12_TEXTURE_ADDRESS_MODE_WRAP
                : t->wrap == SHADER_WRAP_MIRRORED_REPEAT ? D3D12_TEXTURE_ADDRESS_MODE_MIRROR
                                                         : D3D12_TEXTURE_ADDRESS_MODE_BORDER;
            sd.MaxAnisotropy = 1;
            sd.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
            sd.MinLOD = -3.4028235e38f;
            sd.MaxLOD = 3.4028235e38f;
            d3d->device->CreateSampler(
                &sd, {d3d->pass_sampler_cpu[i].ptr + (SIZE_T)t->binding * sampler_stride});
        }
        cmd->SetGraphicsRootDescriptorTable(0, pass.textures);
        cmd->SetGraphicsRootDescriptorTable(1, pass.samplers);
        // Checked after all binding is done, because the caller's draw depends on the state set
        // above.
        if (!pass.rt.handle)
        {
            *running = nullptr;
            return;
        }
        // Between passes a target rests in the shader resource state. It has to return there after
        // the draw, as the next pass, or the feedback read in the next frame, samples it.
        d3d12_transition(cmd, pass.rt.handle, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                         D3D12_RESOURCE_STATE_RENDER_TARGET);
        cmd->OMSetRenderTargets(1, &pass.rt.rt_view, FALSE, nullptr);
        cmd->RSSetViewports(1, &pass.viewport);
        cmd->RSSetScissorRects(1, &pass.scissor);
        cmd->DrawInstanced(4, 1, 0, 0);
        d3d12_transition(cmd, pass.rt.handle, D3D12_RESOURCE_STATE_RENDER_TARGET,
                         D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        *running = &pass.rt;
    }
}

// Describes and creates one game picture slot. The current and the past frames all go through
// here, which gives them the same format and lets d3d12_drv_frame move records between slots.
static bool d3d12_frame_texture_init(d3d12_driver_state *d3d, d3d12_texture_rec *t, unsigned width,
                                     unsigned height)
{
    t->desc.Width = width;
    t->desc.Height = height;
    t->desc.MipLevels = 1;
    t->desc.Format = d3d->frame_format;
    t->desc.Flags = D3D12_RESOURCE_FLAG_NONE;
    t->srv_heap = &d3d->srv_heap;
    return d3d12_texture_init(d3d->device, t);
}

// Records and submits one frame, in a fixed order: swap chain resize, picture upload, shader
// passes, picture, menu texture, menu and text sprites, overlays, widgets, message, present. Later
// stages rely on the state set by earlier ones. Without new pixels the last picture is drawn
// again. Answers false if the device is lost or a resize or the present fails.
static bool d3d12_drv_frame(void *data, const void *frame, unsigned width, unsigned height,
                            uint64_t frame_count, size_t pitch, const char *msg,
                            video_frame_info_t *video_info)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || d3d->device_lost)
        return false;
    // There is a single command allocator, and buffers, descriptors and textures are rewritten in
    // place below. All of that requires the previous frame to have left the GPU.
    d3d12_wait_gpu(d3d);

    if (d3d->resize_pending)
    {
        // ResizeBuffers fails while references to the back buffers are held, so they go first and
        // d3d12_take_back_buffers fetches the new ones afterwards.
        for (int i = 0; i < 2; i++)
            release_ptr(&d3d->renderTargets[i]);
        // The zeros and the unknown format keep the buffer count and format and take the size from
        // the window. The tearing flag has to be repeated, or presenting without vsync would be
        // refused.
        HRESULT hr = d3d->swapchain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN,
                                                   DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING);
        if (d3d12_check_lost(d3d, hr))
            return false;
        if (FAILED(hr) || !d3d12_take_back_buffers(d3d))
        {
            log_error("[D3D12]: Could not resize the swap chain (0x%08X).\n", (unsigned)hr);
            return false;
        }
        // d3d12_drv_alive only reported the new size to the frontend; it comes back here through
        // video_info.
        d3d->chain_width = video_info ? video_info->width : d3d->chain_width;
        d3d->chain_height = video_info ? video_info->height : d3d->chain_height;
        d3d->chain_viewport.Width = (float)d3d->chain_width;
        d3d->chain_viewport.Height = (float)d3d->chain_height;
        d3d->chain_scissor.right = (LONG)d3d->chain_width;
        d3d->chain_scissor.bottom = (LONG)d3d->chain_height;
        d3d->ubo_values.output_size[0] = (float)d3d->chain_width;
        d3d->ubo_values.output_size[1] = (float)d3d->chain_height;
        d3d->resize_pending = false;
        d3d->resize_viewport = true;
        video_driver_set_size(d3d->chain_width, d3d->chain_height);
    }

    ID3D12GraphicsCommandList *cmd = d3d->cmd;
    d3d->allocator->Reset();
    cmd->Reset(d3d->allocator, d3d->stock_pipe);
    // A reset command list has no heaps bound, and the descriptor tables set further down point
    // into these two.
    ID3D12DescriptorHeap *heaps[2] = {d3d->srv_heap.handle, d3d->sampler_heap.handle};
    cmd->SetDescriptorHeaps(2, heaps);
    d3d12_update_viewport(d3d);
    cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);

    // VEXA_HW_FRAME_BUFFER_VALID is a marker and not an address of pixels, so it must not reach
    // the copy below.
    if (frame && frame != VEXA_HW_FRAME_BUFFER_VALID && width && height)
    {
        if (d3d->luts_pending && d3d->shader_preset)
        {
            for (unsigned i = 0; i < d3d->shader_preset->luts; i++)
                d3d12_texture_upload(cmd, &d3d->luts[i], d3d);
            d3d->luts_pending = false;
        }
        d3d12_texture_rec *ft = d3d->frame_texture;
        bool size_changed = ft[0].desc.Width != width || ft[0].desc.Height != height;
        // Passes scaled from their source depend on the picture size, so a new size rebuilds the
        // whole chain. The old targets are freed here and made again below, once the picture's
        // slot is settled.
        if (d3d->shader_preset && size_changed)
            d3d->resize_chain = true;
        if (d3d->resize_chain && d3d->shader_preset)
            for (unsigned i = 0; i < d3d->shader_preset->passes; i++)
            {
                d3d12_texture_free(&d3d->pass[i].rt);
                d3d12_texture_free(&d3d->pass[i].feedback);
            }
        unsigned history = d3d12_history_size(d3d);
        if (history)
        {
            // First picture after a preset load: the past slots get textures of the current size,
            // and shifting starts with the next picture.
            if (d3d->init_history)
            {
                for (unsigned i = 1; i <= history; i++)
                    d3d12_frame_texture_init(d3d, &ft[i], width, height);
                d3d->init_history = false;
            }
            else
            {
                // The oldest texture is reused for the new picture. With a history of 2, slots (A,
                // B, C) become (C, A, B), and C is then overwritten.
                d3d12_texture_rec oldest = ft[history];
                std::memmove(&ft[1], &ft[0], sizeof(d3d12_texture_rec) * history);
                ft[0] = oldest;
                // The reused texture can be from before a size change. After going from 320 x 240
                // to 640 x 480, the next frame finds slot 0 at the new size, but the shift brings
                // in an old 320 x 240 texture that has to be made again.
                size_changed = ft[0].desc.Width != width || ft[0].desc.Height != height;
            }
        }
        if (size_changed || !ft[0].handle)
            d3d12_frame_texture_init(d3d, &ft[0], width, height);
        if (d3d->resize_chain && d3d->shader_preset)
            d3d12_resize_chain(d3d, width, height);
        if (ft[0].handle)
        {
            d3d12_texture_update(width, height, (unsigned)pitch, d3d->frame_format, frame, &ft[0]);
            d3d12_texture_upload(cmd, &ft[0], d3d);
        }
    }
    cmd->IASetVertexBuffers(0, 1, &d3d->frame_vbo_view);

    d3d12_texture_rec *running = d3d->frame_texture[0].handle ? &d3d->frame_texture[0] : nullptr;
    bool last_pass_direct = false;
    // Passes also run when no new picture came, so shaders driven by the frame count keep moving.
    if (d3d->shader_preset && running)
    {
        d3d12_run_passes(d3d, &running, frame_count);
        last_pass_direct = running == nullptr;
    }
    // Shows the picture, or the last pass's texture, through the stock pipeline with the rotated
    // matrix. It is skipped if the last pass draws directly, since binding anything here would
    // replace that pass's state.
    if (running)
    {
        d3d12_bind_quad(d3d, d3d->stock_pipe, d3d->default_rs);
        cmd->SetGraphicsRootDescriptorTable(0, running->gpu_descriptor[0]);
        cmd->SetGraphicsRootDescriptorTable(1, d3d->samplers[0][D3D12_WRAP_BORDER]);
        cmd->SetGraphicsRootConstantBufferView(2, d3d->frame_ubo_address);
    }

    // The swap chain has two buffers, which the mask keeps as the index range. The index is read
    // each frame, after any resize.
    d3d->back_buffer_index = d3d->swapchain->GetCurrentBackBufferIndex() & 1;
    ID3D12Resource *back = d3d->renderTargets[d3d->back_buffer_index];
    d3d12_transition(cmd, back, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    cmd->OMSetRenderTargets(1, &d3d->desc_handle[d3d->back_buffer_index], FALSE, nullptr);
    cmd->ClearRenderTargetView(d3d->desc_handle[d3d->back_buffer_index], d3d->clearcolor, 0,
                               nullptr);
    cmd->RSSetViewports(1, &d3d->frame_viewport);
    cmd->RSSetScissorRects(1, &d3d->frame_scissor);
    if (running || last_pass_direct)
        cmd->DrawInstanced(4, 1, 0, 0);

    // A direct last pass leaves its own pipeline and root signature bound; the menu and all
    // sprites expect default_rs.
    d3d12_bind_quad(d3d, d3d->stock_pipe, d3d->default_rs);
    if (d3d->menu_enabled && d3d->menu_texture.handle)
    {
        if (d3d->menu_texture.dirty)
        {
            d3d12_texture_upload(cmd, &d3d->menu_texture, d3d);
            // Set again so that the draw does not depend on what the upload left bound.
            cmd->SetPipelineState(d3d->stock_pipe);
        }
        // ubo holds the matrix without rotation, which keeps the menu upright when the game
        // picture is turned.
        cmd->SetGraphicsRootConstantBufferView(2, d3d->ubo_address);
        if (d3d->menu_full_screen)
        {
            cmd->RSSetViewports(1, &d3d->chain_viewport);
            cmd->RSSetScissorRects(1, &d3d->chain_scissor);
        }
        cmd->SetGraphicsRootDescriptorTable(0, d3d->menu_texture.gpu_descriptor[0]);
        cmd->SetGraphicsRootDescriptorTable(1, d3d->menu_texture.sampler);
        cmd->IASetVertexBuffers(0, 1, &d3d->menu_vbo_view);
        cmd->DrawInstanced(4, 1, 0, 0);
    }

    // From here on everything is drawn as sprites: point list, sprite buffer and the full window
    // as viewport. sprites_enabled opens the span in which d3d12_set_osd_msg may draw, since the
    // command list is recording and this state is bound.
    d3d->sprite_current = d3d->sprite_pipe_blend;
    cmd->SetPipelineState(d3d->sprite_current);
    cmd->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
    d3d->sprites_enabled = true;
    cmd->RSSetViewports(1, &d3d->chain_viewport);
    cmd->RSSetScissorRects(1, &d3d->chain_scissor);
    cmd->IASetVertexBuffers(0, 1, &d3d->sprite_vbo_view);

    // The menu drivers that draw through the display layer (vev, zuviv, ziva) enable no menu
    // frame: the menu's own frame step runs whenever the menu is alive, as under "d3d11".
    if (video_info && video_info->menu_is_alive)
        video_driver_menu_frame(true, video_info);
    else if (video_info && video_info->statistics_show && video_info->osd_stat_params_ptr)
        font_driver_render_msg(d3d, video_info->stat_text, video_info->osd_stat_params_ptr,
                               nullptr);

    if (d3d->overlays_enabled && d3d->overlay_count)
    {
        if (d3d->overlays_full_screen)
        {
            cmd->RSSetViewports(1, &d3d->chain_viewport);
            cmd->RSSetScissorRects(1, &d3d->chain_scissor);
        }
        else
        {
            cmd->RSSetViewports(1, &d3d->frame_viewport);
            cmd->RSSetScissorRects(1, &d3d->frame_scissor);
        }
        cmd->IASetVertexBuffers(0, 1, &d3d->overlay_vbo_view);
        cmd->SetPipelineState(d3d->sprite_pipe_blend);
        cmd->SetGraphicsRootDescriptorTable(1, d3d->samplers[0][D3D12_WRAP_BORDER]);
        for (unsigned i = 0; i < d3d->overlay_count; i++)
        {
            d3d12_texture_rec &t = d3d->overlay_textures[i];
            // An image that could not be loaded keeps its slot without a texture. Skipping it,
            // instead of packing the list, keeps i equal to the sprite's place in the overlay
            // buffer.
            if (!t.handle)
                continue;
            if (t.dirty)
            {
                d3d12_texture_upload(cmd, &t, d3d);
                cmd->SetPipelineState(d3d->sprite_pipe_blend);
            }
            cmd->SetGraphicsRootDescriptorTable(0, t.gpu_descriptor[0]);
            cmd->DrawInstanced(1, 1, i, 0);
        }
        // Puts back what the widgets and the message expect: the window viewport and the shared
        // sprite buffer.
        cmd->RSSetViewports(1, &d3d->chain_viewport);
        cmd->RSSetScissorRects(1, &d3d->chain_scissor);
        cmd->IASetVertexBuffers(0, 1, &d3d->sprite_vbo_view);
    }

    if (video_info && video_info->widgets_active)
        widgets_frame(video_info);

    if (msg && *msg)
    {
        font_handle_t *osd = font_driver_get_osd();
        if (osd && osd->renderer && osd->renderer->render_msg)
            osd->renderer->render_msg(d3d, osd->renderer_data, msg, nullptr);
    }
    d3d->sprites_enabled = false;

    // Present requires the back buffer in this state, so the transition is the last command before
    // the list is closed.
    d3d12_transition(cmd, back, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
    cmd->Close();
    ID3D12CommandList *lists[1] = {cmd};
    d3d->queue->ExecuteCommandLists(1, lists);
    // With vsync the sync interval is 1. The tearing flag is valid only with an interval of 0,
    // which is why the two calls differ in both arguments.
    HRESULT hr = d3d->vsync ? d3d->swapchain->Present(1, 0)
                            : d3d->swapchain->Present(0, DXGI_PRESENT_ALLOW_TEARING);
    if (d3d12_check_lost(d3d, hr))
        return false;
    return SUCCEEDED(hr);
}

// Textures of the menu and the poke table.

static void d3d12_drv_set_menu_frame(void *data, const void *frame, bool rgb32, unsigned width,
                                     unsigned height, float alpha)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !frame || !width || !height)
        return;
    DXGI_FORMAT fmt = rgb32 ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_PRIVATE_A4R4G4B4;
    d3d12_texture_rec &t = d3d->menu_texture;
    if (!t.handle || t.desc.Width != width || t.desc.Height != height)
    {
        // The old texture may still be in use by the last frame, so replacing it has to wait; a
        // picture of the same size goes into the existing one.
        d3d12_wait_gpu(d3d);
        t.desc.Width = width;
        t.desc.Height = height;
        t.desc.MipLevels = 1;
        t.desc.Format = fmt;
        t.desc.Flags = D3D12_RESOURCE_FLAG_NONE;
        t.srv_heap = &d3d->srv_heap;
        if (!d3d12_texture_init(d3d->device, &t))
            return;
    }
    d3d->menu_alpha = alpha;
    d3d12_vertex_t *v = nullptr;
    D3D12_RANGE none = {0, 0};
    // The menu's opacity sits in the alpha of the quad's four vertex colours, which the blended
    // stock pipeline applies.
    if (SUCCEEDED(d3d->menu_vbo->Map(0, &none, (void **)&v)) && v)
    {
        for (int i = 0; i < 4; i++)
            v[i].color[3] = alpha;
        d3d->menu_vbo->Unmap(0, nullptr);
    }
    // Rows are taken as packed without padding: 640 pixels are 2560 bytes at 32 bits and 1280 at
    // 16 bits.
    d3d12_texture_update(width, height, width * (rgb32 ? 4 : 2), fmt, frame, &t);
    // Chosen anew with every picture, so a changed menu filter setting shows with the next one.
    t.sampler = d3d->samplers[host_settings()->bools.menu_linear_filter ? 1 : 2][D3D12_WRAP_BORDER];
}

static void d3d12_drv_set_menu_enable(void *data, bool state, bool full_screen)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return;
    d3d->menu_enabled = state;
    d3d->menu_full_screen = full_screen;
}

// Makes a texture and returns its record's address as the id, 0 on failure. filter combines two
// choices: 0 is smooth, 1 sharp, 2 smooth with mipmaps, 3 sharp with mipmaps. Each record is also
// entered in loaded, which lets d3d12_unload_texture_now recognise its ids and d3d12_drv_free
// release those left over.
static uintptr_t d3d12_load_texture_now(void *data, void *image_data, unsigned filter)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    const texture_image *image = (const texture_image *)image_data;
    if (!d3d || !image || !image->pixels || !image->width || !image->height)
        return 0;
    d3d12_texture_rec *t = (d3d12_texture_rec *)std::calloc(1, sizeof(*t));
    if (!t)
        return 0;
    t->desc.Width = image->width;
    t->desc.Height = image->height;
    t->desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    t->desc.MipLevels = filter == 2 || filter == 3 ? 0xFFFF : 1;
    t->srv_heap = &d3d->srv_heap;
    if (!d3d12_texture_init(d3d->device, t))
    {
        std::free(t);
        return 0;
    }
    // The list doubles from 16 to 32, 64 and so on. It holds pointers, so growing moves the list
    // but not the records, and ids already given out stay valid. If it cannot grow, the old list
    // is untouched and just the new texture is given up.
    if (d3d->loaded_count == d3d->loaded_capacity)
    {
        unsigned cap = d3d->loaded_capacity ? d3d->loaded_capacity * 2 : 16;
        d3d12_texture_rec **grown =
            (d3d12_texture_rec **)std::realloc(d3d->loaded, cap * sizeof(*grown));
        if (!grown)
        {
            d3d12_texture_free(t);
            std::free(t);
            return 0;
        }
        d3d->loaded = grown;
        d3d->loaded_capacity = cap;
    }
    d3d->loaded[d3d->loaded_count++] = t;
    d3d12_texture_update(image->width, image->height, 0, DXGI_FORMAT_B8G8R8A8_UNORM, image->pixels,
                         t);
    t->sampler = d3d->samplers[filter == 0 || filter == 2 ? 1 : 2][D3D12_WRAP_EDGE];
    return (uintptr_t)t;
}

// Arguments and result of one load or unload, carried to the video thread through a single
// pointer. A load fills in id; an unload reads it.
struct d3d12_texture_job
{
    void *data;
    void *image;
    unsigned filter;
    uintptr_t id;
};

static int d3d12_texture_job_run(void *job)
{
    d3d12_texture_job *j = (d3d12_texture_job *)job;
    j->id = d3d12_load_texture_now(j->data, j->image, j->filter);
    return j->id != 0;
}

// With threaded video the device lives on the video thread: the load runs there.
static uintptr_t d3d12_drv_load_texture(void *data, void *image_data, bool threaded,
                                        unsigned filter)
{
    if (!threaded)
        return d3d12_load_texture_now(data, image_data, filter);
    // The job is on this function's stack and its id is read right after the call, so the call
    // must return only once the job has run.
    d3d12_texture_job job = {data, image_data, filter, 0};
    video_thread_texture_load(&job, d3d12_texture_job_run);
    return job.id;
}

// Looks the id up by comparing addresses before touching what it points to, so an unknown id is
// ignored without being read.
static void d3d12_unload_texture_now(void *data, uintptr_t id)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d || !id)
        return;
    // An id this driver did not hand out (one of an earlier start) is not ours to free.
    d3d12_texture_rec *t = (d3d12_texture_rec *)id;
    for (unsigned i = 0; i < d3d->loaded_count; i++)
        if (d3d->loaded[i] == t)
        {
            // The last entry fills the gap, which changes the order of the list; nothing here
            // depends on that order.
            d3d->loaded[i] = d3d->loaded[--d3d->loaded_count];
            d3d12_wait_gpu(d3d);
            d3d12_texture_free(t);
            std::free(t);
            return;
        }
}

static int d3d12_unload_job_run(void *job)
{
    d3d12_texture_job *j = (d3d12_texture_job *)job;
    d3d12_unload_texture_now(j->data, j->id);
    return 1;
}

static void d3d12_drv_unload_texture(void *data, bool threaded, uintptr_t id)
{
    if (!threaded)
    {
        d3d12_unload_texture_now(data, id);
        return;
    }
    d3d12_texture_job job = {data, nullptr, 0, id};
    video_thread_texture_load(&job, d3d12_unload_job_run);
}

static uint32_t d3d12_get_flags(void *)
{
    return 0x840;
}

// The index is not used: any call turns aspect keeping on, and the next frame's
// d3d12_update_viewport works out the rectangle.
static void d3d12_set_aspect_ratio(void *data, unsigned)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return;
    d3d->keep_aspect = true;
    d3d->resize_viewport = true;
}

static void d3d12_apply_state_changes(void *data)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d)
        d3d->resize_viewport = true;
}

// Text asked for outside the sprite stage of d3d12_drv_frame is dropped, as there is then no
// recording list with the sprite state bound.
static void d3d12_set_osd_msg(void *data, const char *msg, const font_params *params, void *font)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d && d3d->sprites_enabled)
        font_driver_render_msg(d3d, msg, params, (font_handle_t *)font);
}

static void d3d12_show_mouse(void *data, bool state)
{
    uwp_show_mouse_cursor(data, state);
}

static video_shader_t *d3d12_get_current_shader(void *data)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    return d3d ? d3d->shader_preset : nullptr;
}

// Filled by position, so the order must follow the declaration of video_poke_interface_t. A null
// entry marks a function this driver does not offer.
static const video_poke_interface_t d3d12_poke_interface = {
    d3d12_get_flags,
    d3d12_drv_load_texture,
    d3d12_drv_unload_texture,
    nullptr, // set_video_mode
    nullptr, // get_refresh_rate
    d3d12_drv_set_filtering,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    d3d12_set_aspect_ratio,
    d3d12_apply_state_changes,
    d3d12_drv_set_menu_frame,
    d3d12_drv_set_menu_enable,
    d3d12_set_osd_msg,
    d3d12_show_mouse,
    nullptr,
    d3d12_get_current_shader,
    nullptr,
    nullptr, // a core gets no Direct3D 12 render interface from this driver
};

static void d3d12_get_poke_interface(void *, const video_poke_interface_t **iface)
{
    *iface = &d3d12_poke_interface;
}

// Overlays.

static void d3d12_free_overlays(d3d12_driver_state *d3d)
{
    for (unsigned i = 0; i < d3d->overlay_count; i++)
        d3d12_texture_free(&d3d->overlay_textures[i]);
    std::free(d3d->overlay_textures);
    d3d->overlay_textures = nullptr;
    d3d->overlay_count = 0;
    release_ptr(&d3d->overlay_vbo);
}

// Returns the sprite of one overlay inside the mapped buffer, or null for a null driver, an index
// out of range or a failed map. Each non-null answer has to be paired with d3d12_unmap_overlay.
// The empty range says that the CPU will not read the buffer, so callers should write fields and
// not read them back.
static d3d12_sprite_t *d3d12_map_overlay(d3d12_driver_state *d3d, unsigned image)
{
    if (!d3d || image >= d3d->overlay_count || !d3d->overlay_vbo)
        return nullptr;
    d3d12_sprite_t *v = nullptr;
    D3D12_RANGE none = {0, 0};
    if (FAILED(d3d->overlay_vbo->Map(0, &none, (void **)&v)) || !v)
        return nullptr;
    return v + image;
}

static void d3d12_unmap_overlay(d3d12_driver_state *d3d, unsigned image)
{
    // Reports just this sprite as written: image 2 at 56 bytes each gives the range 112 to 168.
    D3D12_RANGE written = {image * sizeof(d3d12_sprite_t), (image + 1) * sizeof(d3d12_sprite_t)};
    d3d->overlay_vbo->Unmap(0, &written);
}

// Replaces the whole overlay set; an empty set unloads the old one and counts as success. Texture
// i and sprite i belong together, and the index is the one that the geometry and alpha functions
// take later.
static bool d3d12_overlay_load(void *data, const texture_image *images, unsigned count)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return false;
    d3d12_wait_gpu(d3d);
    d3d12_free_overlays(d3d);
    if (!images || !count)
        return true;
    d3d->overlay_textures = (d3d12_texture_rec *)std::calloc(count, sizeof(d3d12_texture_rec));
    if (!d3d->overlay_textures)
        return false;
    // Set before the buffer is made, so that d3d12_free_overlays covers all slots if the next
    // steps fail; slots not yet filled are zero from calloc.
    d3d->overlay_count = count;
    d3d->overlay_vbo_view.StrideInBytes = sizeof(d3d12_sprite_t);
    d3d->overlay_vbo_view.SizeInBytes = (UINT)(sizeof(d3d12_sprite_t) * count);
    d3d->overlay_vbo_view.BufferLocation = d3d12_create_upload_buffer(
        d3d->device, d3d->overlay_vbo_view.SizeInBytes, &d3d->overlay_vbo);
    d3d12_sprite_t *v = nullptr;
    D3D12_RANGE none = {0, 0};
    if (!d3d->overlay_vbo_view.BufferLocation ||
        FAILED(d3d->overlay_vbo->Map(0, &none, (void **)&v)) || !v)
    {
        d3d12_free_overlays(d3d);
        return false;
    }
    for (unsigned i = 0; i < count; i++)
    {
        d3d12_texture_rec &t = d3d->overlay_textures[i];
        t.desc.Width = images[i].width;
        t.desc.Height = images[i].height;
        t.desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        t.desc.MipLevels = 1;
        t.srv_heap = &d3d->srv_heap;
        // An image without pixels or one whose texture fails does not fail the load: its slot
        // stays empty and the frame skips it.
        if (images[i].pixels && images[i].width && images[i].height &&
            d3d12_texture_init(d3d->device, &t))
            d3d12_texture_update(images[i].width, images[i].height, 0, DXGI_FORMAT_B8G8R8A8_UNORM,
                                 images[i].pixels, &t);
        // Until the geometry calls arrive, a sprite covers the whole area with the whole texture,
        // in opaque white that leaves the image's colours as they are.
        v[i] = {{0, 0, 1, 1},
                {0, 0, 1, 1},
                {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                1.0f,
                0.0f};
    }
    d3d->overlay_vbo->Unmap(0, nullptr);
    return true;
}

static void d3d12_overlay_tex_geom(void *data, unsigned image, float x, float y, float w, float h)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d12_sprite_t *v = d3d12_map_overlay(d3d, image))
    {
        v->coords[0] = x;
        v->coords[1] = y;
        v->coords[2] = w;
        v->coords[3] = h;
        d3d12_unmap_overlay(d3d, image);
    }
}

static void d3d12_overlay_vertex_geom(void *data, unsigned image, float x, float y, float w,
                                      float h)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d12_sprite_t *v = d3d12_map_overlay(d3d, image))
    {
        v->pos[0] = x;
        v->pos[1] = y;
        v->pos[2] = w;
        v->pos[3] = h;
        d3d12_unmap_overlay(d3d, image);
    }
}

// mod is a factor from 0 to 1. It goes into the top byte of all four corner colours, leaving the
// rest white: 0.5 gives 127, so the colour is 0x7FFFFFFF.
static void d3d12_overlay_set_alpha(void *data, unsigned image, float mod)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d12_sprite_t *v = d3d12_map_overlay(d3d, image))
    {
        uint32_t c = 0x00FFFFFFu | ((uint32_t)(mod * 255.0f) << 24);
        for (uint32_t &k : v->colors)
            k = c;
        d3d12_unmap_overlay(d3d, image);
    }
}

// The mouse cursor follows the overlay: it is shown while the overlay is on and hidden when it
// goes off.
static void d3d12_overlay_enable(void *data, bool state)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return;
    d3d->overlays_enabled = state;
    uwp_show_mouse_cursor(d3d, state);
}

static void d3d12_overlay_full_screen(void *data, bool enable)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d)
        d3d->overlays_full_screen = enable;
}

static const video_overlay_interface_t d3d12_overlay_interface = {
    d3d12_overlay_enable,      d3d12_overlay_load,        d3d12_overlay_tex_geom,
    d3d12_overlay_vertex_geom, d3d12_overlay_full_screen, d3d12_overlay_set_alpha,
};

static void d3d12_get_overlay_interface(void *, const video_overlay_interface_t **iface)
{
    *iface = &d3d12_overlay_interface;
}

// Start-up and teardown.

static void d3d12_drv_free(void *data)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return;
    d3d12_wait_gpu(d3d);
    d3d12_free_overlays(d3d);
    d3d12_free_preset(d3d);
    if (font_driver_get_osd())
        font_driver_free_osd();
    // Textures the frontend did not unload are freed here; their ids mean nothing to a later
    // driver instance.
    for (unsigned i = 0; i < d3d->loaded_count; i++)
    {
        d3d12_texture_free(d3d->loaded[i]);
        std::free(d3d->loaded[i]);
    }
    std::free(d3d->loaded);
    for (d3d12_texture_rec &t : d3d->frame_texture)
        d3d12_texture_free(&t);
    d3d12_texture_free(&d3d->menu_texture);
    release_ptr(&d3d->frame_vbo);
    release_ptr(&d3d->frame_ubo);
    release_ptr(&d3d->ubo);
    release_ptr(&d3d->menu_vbo);
    release_ptr(&d3d->sprite_vbo);
    release_ptr(&d3d->stock_pipe);
    release_ptr(&d3d->sprite_pipe);
    release_ptr(&d3d->sprite_pipe_blend);
    release_ptr(&d3d->sprite_pipe_font);
    release_ptr(&d3d->mipmap_pipe);
    for (ID3D12PipelineState *&p : d3d->menu_pipes)
        release_ptr(&p);
    release_ptr(&d3d->menu_pipeline_vbo);
    release_ptr(&d3d->default_rs);
    release_ptr(&d3d->slang_rs);
    release_ptr(&d3d->compute_rs);
    for (int i = 0; i < 2; i++)
        release_ptr(&d3d->renderTargets[i]);
    d3d12_free_descriptor_heap(&d3d->rtv_heap);
    d3d12_free_descriptor_heap(&d3d->srv_heap);
    d3d12_free_descriptor_heap(&d3d->sampler_heap);
    release_ptr(&d3d->cmd);
    release_ptr(&d3d->allocator);
    release_ptr(&d3d->swapchain);
    release_ptr(&d3d->fence);
    if (d3d->fence_event)
        CloseHandle(d3d->fence_event);
    release_ptr(&d3d->queue);
    release_ptr(&d3d->factory);
    release_ptr(&d3d->device);
    for (IDXGIAdapter1 *&a : d3d->adapters)
        release_ptr(&a);
    // The published list is withdrawn before it is freed, so that the frontend is not left with a
    // pointer to freed memory.
    d3d12_publish_gpu_list(nullptr);
    if (d3d->gpu_list)
        string_list_free(d3d->gpu_list);
    std::free(d3d);
}

// Polls the window and answers false once it wants to quit. A resize is only noted here;
// d3d12_drv_frame does the work, because the back buffers can be replaced only when the GPU is
// idle. A size with a zero side is ignored, so the old swap chain stays.
static bool d3d12_drv_alive(void *data)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (!d3d)
        return false;
    bool quit = false, resize = false;
    unsigned width = d3d->chain_width, height = d3d->chain_height;
    uwp_check_window(d3d, &quit, &resize, &width, &height);
    if (resize && width && height)
    {
        d3d->resize_pending = true;
        video_driver_set_size(width, height);
    }
    return !quit;
}

static bool d3d12_drv_focus(void *)
{
    return uwp_has_focus();
}

// The sense is inverted: asking for non-blocking means presenting without vsync. It takes effect
// at the next present.
static void d3d12_drv_set_nonblock(void *data, bool toggle, bool, unsigned)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d)
        d3d->vsync = !toggle;
}

static void d3d12_drv_viewport_info(void *data, video_viewport_t *vp)
{
    d3d12_driver_state *d3d = (d3d12_driver_state *)data;
    if (d3d && vp)
        *vp = d3d->vp;
}

static bool d3d12_get_metrics(void *data, unsigned type, float *value)
{
    return uwp_get_display_metrics(data, type, value);
}

// Answers the same value as d3d12_get_flags in the poke table, as a separate literal: changing one
// leaves the other as it was.
static uint32_t d3d12_ctx_get_flags(void *)
{
    return 0x840;
}

// Direct3D needs no context driver, but the frontend asks the current one for flags and display
// metrics. This record answers those two, and d3d12_drv_init clears its other entries.
static video_context_driver_t d3d12_fake_context;

// Builds the driver in order of dependency and returns null on failure, with everything made so
// far released. input and input_data are cleared first, so a failed start does not leave old
// values with the caller.
static void *d3d12_drv_init(const video_info_t *video, const input_driver **input,
                            void **input_data)
{
    if (input)
        *input = nullptr;
    if (input_data)
        *input_data = nullptr;
    d3d12_driver_state *d3d = (d3d12_driver_state *)std::calloc(1, sizeof(*d3d));
    if (!d3d)
        return nullptr;
    unsigned width = video->width, height = video->height;
    if (!win32_set_video_mode(width, height, video->fullscreen))
    {
        log_error("[D3D12]: win32_set_video_mode failed.\n");
        log_error("[D3D12]: Failed to init video driver.\n");
        std::free(d3d);
        return nullptr;
    }
    winrt_ui::CoreWindow *window = uwp_get_core_window();
    d3d->clearcolor[0] = d3d->clearcolor[1] = d3d->clearcolor[2] = d3d->clearcolor[3] = 0.0f;
    // The order matters: pipelines need the root signatures, and the swap chain needs the queue
    // and the window. The chain stops at the first failure, and d3d12_drv_free copes with the rest
    // being absent.
    if (!d3d12_create_device(d3d) || !d3d12_create_root_signatures_and_heaps(d3d) ||
        !d3d12_init_pipelines(d3d) || !d3d12_create_queue(d3d) || !window ||
        !d3d12_create_swap_chain(d3d, width, height, window))
    {
        log_error("[D3D12]: Failed to init video driver.\n");
        d3d12_drv_free(d3d);
        return nullptr;
    }
    d3d12_create_samplers(d3d);
    // Copies from the rows that the line above fills, so the two calls cannot be exchanged.
    d3d12_drv_set_filtering(d3d, 0, video->smooth, video->ctx_scaling);

    d3d12_create_quad_buffer(d3d->device, &d3d->frame_vbo_view, &d3d->frame_vbo);
    d3d12_create_quad_buffer(d3d->device, &d3d->menu_vbo_view, &d3d->menu_vbo);
    d3d->sprite_capacity = D3D12_SPRITE_CAPACITY;
    d3d->sprite_vbo_view.SizeInBytes = D3D12_SPRITE_CAPACITY * D3D12_SPRITE_STRIDE;
    d3d->sprite_vbo_view.StrideInBytes = D3D12_SPRITE_STRIDE;
    d3d->sprite_vbo_view.BufferLocation =
        d3d12_create_upload_buffer(d3d->device, d3d->sprite_vbo_view.SizeInBytes, &d3d->sprite_vbo);
    d3d->ubo_address = d3d12_create_upload_buffer(d3d->device, sizeof(d3d12_uniform_t), &d3d->ubo);
    d3d->frame_ubo_address =
        d3d12_create_upload_buffer(d3d->device, sizeof(d3d12_uniform_t), &d3d->frame_ubo);
    // The buffer helpers are checked together here, by their resources, before anything is mapped.
    if (!d3d->frame_vbo || !d3d->menu_vbo || !d3d->sprite_vbo || !d3d->ubo || !d3d->frame_ubo)
    {
        log_error("[D3D12]: Failed to init video driver.\n");
        d3d12_drv_free(d3d);
        return nullptr;
    }

    std::memcpy(d3d->ubo_values.mvp, ortho, sizeof(ortho));
    d3d->ubo_values.output_size[0] = (float)width;
    d3d->ubo_values.output_size[1] = (float)height;
    void *p = nullptr;
    D3D12_RANGE none = {0, 0};
    // ubo is filled once with the unrotated matrix for the menu. frame_ubo gets its contents from
    // d3d12_drv_set_rotation below.
    if (SUCCEEDED(d3d->ubo->Map(0, &none, &p)) && p)
    {
        std::memcpy(p, &d3d->ubo_values, sizeof(d3d->ubo_values));
        d3d->ubo->Unmap(0, nullptr);
    }
    // Gives mvp its starting values; the rotation call then overwrites only the matrix in it.
    std::memcpy(&d3d->mvp, &d3d->ubo_values, sizeof(d3d->mvp));
    d3d12_drv_set_rotation(d3d, 0);

    video_driver_set_size(width, height);
    d3d->resize_viewport = true;
    d3d->keep_aspect = video->force_aspect;
    d3d->vsync = video->vsync;
    d3d->frame_format = video->rgb32 ? DXGI_FORMAT_B8G8R8X8_UNORM : DXGI_FORMAT_B5G6R5_UNORM;
    // A small first texture gives the frame function something to bind before the first game
    // picture. A picture of any other size replaces it. frame_format has to be set before this.
    d3d12_frame_texture_init(d3d, &d3d->frame_texture[0], 4, 4);

    // An on-screen font that already exists is kept. A font that cannot be made is logged and
    // start-up goes on without it; the message stage of the frame checks for null.
    if (video->font_enable && !font_driver_get_osd())
    {
        font_handle_t *font = font_driver_init_first(
            d3d, video->font_path && *video->font_path ? video->font_path : nullptr,
            video->font_size, false, video->is_threaded, FONT_DRIVER_RENDER_D3D12_API);
        if (!font)
            log_warn("[Font]: Failed to initialize OSD font.\n");
        font_driver_set_osd(font);
    }

    std::memset(&d3d12_fake_context, 0, sizeof(d3d12_fake_context));
    d3d12_fake_context.get_flags = d3d12_ctx_get_flags;
    d3d12_fake_context.get_metrics = d3d12_get_metrics;
    video_context_driver_set(&d3d12_fake_context);

    const char *preset = video_shader_get_preset_path();
    if (preset && *preset)
    {
        const char *ext = video_shader_path_extension(preset);
        // Comes after the samplers, buffers and first picture texture, whose addresses and sizes
        // the preset binds. The result is not checked: if the preset fails, the driver runs with
        // the stock picture.
        d3d12_drv_set_shader(d3d, video_shader_parse_type(ext ? ext : ""), preset);
    }
    if (input && input_data)
        input_driver_init_for_window(host_settings()->arrays.input_joypad_driver, input,
                                     input_data);
    return d3d;
}

// This is the entry the driver record uses: if start-up fails, the frontend is told to fall back
// to the "gl" driver, after d3d12_drv_init has already freed its state.
static void *d3d12_drv_init_or_fall_back(const video_info_t *video, const input_driver **input,
                                         void **input_data)
{
    void *d3d = d3d12_drv_init(video, input, input_data);
    if (!d3d)
        video_driver_fallback_and_exit("gl");
    return d3d;
}

// Entries are matched by position to video_driver_t. The name string is how this driver is
// identified, and start-up goes through the falling-back wrapper instead of d3d12_drv_init.
const video_driver_t video_d3d12 = {
    d3d12_drv_init_or_fall_back,
    d3d12_drv_frame,
    d3d12_drv_set_nonblock,
    d3d12_drv_alive,
    d3d12_drv_focus,
    stub_return_false,
    stub_return_true,
    d3d12_drv_set_shader,
    d3d12_drv_free,
    "d3d12",
    nullptr,
    d3d12_drv_set_rotation,
    d3d12_drv_viewport_info,
    nullptr,
    nullptr,
    d3d12_get_overlay_interface,
    d3d12_get_poke_interface,
    nullptr,
    stub_return_true,
};
