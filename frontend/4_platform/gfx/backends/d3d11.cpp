// The "d3d11" video driver: device on the chosen adapter, flip-model swap chain on the CoreWindow,
// the frame path, textures, the menu frame, overlays, the poke table and the hardware render
// interface for cores.
#include "4_platform/gfx/backends/d3d11_common.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <encodings/utf.h>
#include <lists/string_list.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/driver_list.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/gfx/backends/dxgi_common.h"
#include "4_platform/gfx/drawing/gfx_display.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver_stubs.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_window.h"
#include "4_platform/input/overlay_interface.h"

#include <formats/image.h>

namespace
{

// Devices kept across a driver restart while the frontend asks to keep the hardware context.
ID3D11Device *cached_device;
// d3d11_drv_free parks the device and context here instead of releasing them, and
// d3d11_drv_create_device takes them back and clears both pointers, so one side owns them at a
// time.
ID3D11DeviceContext *cached_context;
D3D_FEATURE_LEVEL cached_feature_level;

// Takes the 0..1 square to the -1..1 clip range, with the offset in the last row: x = 0 gives 2*0
// - 1 = -1 and x = 1 gives 2*1 - 1 = 1.
const float base_mvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, -0.0f, 1};

} // namespace

void d3d11_release(IUnknown *object)
{
    if (object)
        object->Release();
}

void d3d11_shader_set_release(d3d11_shader_set *set)
{
    d3d11_release_ptr(set->vs);
    d3d11_release_ptr(set->ps);
    d3d11_release_ptr(set->gs);
    d3d11_release_ptr(set->layout);
}

// A set without a geometry shader binds null, which switches that stage off. Without this, the
// stage of a set bound earlier would go on running for the next draw.
void d3d11_set_shader_set(ID3D11DeviceContext *ctx, const d3d11_shader_set *set)
{
    ctx->IASetInputLayout(set->layout);
    ctx->VSSetShader(set->vs, nullptr, 0);
    ctx->PSSetShader(set->ps, nullptr, 0);
    ctx->GSSetShader(set->gs, nullptr, 0);
}

// Textures.

DXGI_FORMAT d3d11_pick_format(ID3D11Device *device, DXGI_FORMAT wanted, UINT support)
{
    // Candidates come in order of preference, ended by DXGI_FORMAT_UNKNOWN. A format with no
    // fallback list is tried alone, in an array with the same ending so that the loop below can
    // stop.
    const DXGI_FORMAT *list = dxgi_format_fallbacks(wanted);
    DXGI_FORMAT single[2] = {wanted, DXGI_FORMAT_UNKNOWN};
    if (!list)
        list = single;
    for (; *list; list++)
    {
        UINT bits = 0;
        // All the requested support bits must be present; a format that can be sampled but not
        // rendered to is passed over when both are asked for.
        if (SUCCEEDED(device->CheckFormatSupport(*list, &bits)) && (bits & support) == support)
            return *list;
    }
    return DXGI_FORMAT_UNKNOWN;
}

// Leaves desc as it is, so a record can be released and made again from the same description.
void d3d11_texture_release(d3d11_texture_rec *t)
{
    d3d11_release_ptr(t->handle);
    d3d11_release_ptr(t->staging);
    d3d11_release_ptr(t->view);
    d3d11_release_ptr(t->rt_view);
}

// Builds the texture, its views and its staging copy from t->desc, whose size, format, usage and
// flags the caller fills in first. Whatever the record held before is released. There is no return
// value: callers look at t->handle to learn whether it worked.
void d3d11_texture_init(ID3D11Device *device, d3d11_texture_rec *t)
{
    d3d11_texture_release(t);
    t->desc.MipLevels = 1;
    t->desc.ArraySize = 1;
    t->desc.SampleDesc.Count = 1;
    t->desc.SampleDesc.Quality = 0;
    // Flags are added to desc and stay there, which is why callers that reuse a record for another
    // purpose or size set BindFlags and MiscFlags to 0 first.
    t->desc.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
    t->desc.CPUAccessFlags = t->desc.Usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
    UINT support = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_SHADER_SAMPLE;
    if (t->desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS)
    {
        // GenerateMips needs a texture that is both a render target and a shader resource.
        t->desc.BindFlags |= D3D11_BIND_RENDER_TARGET;
        unsigned count = 1;
        if (t->desc.Width > 31)
        {
            // The chain stops once the shorter side is down to 16..31 pixels. For 256x256 the
            // shifted sides start at 8 and the count goes 2, 3, 4, 5, giving levels of 256, 128,
            // 64, 32 and 16. A width of 31 or less keeps a single level.
            unsigned w = t->desc.Width >> 5, h = t->desc.Height >> 5;
            while (h > 0)
            {
                count++;
                if (w <= 1)
                    break;
                w >>= 1;
                h >>= 1;
            }
        }
        t->desc.MipLevels = count;
    }
    if (t->desc.BindFlags & D3D11_BIND_RENDER_TARGET)
        support |= D3D11_FORMAT_SUPPORT_RENDER_TARGET;
    // The chosen format replaces the wanted one in desc, so that the views match it and
    // d3d11_texture_upload knows what to convert to.
    t->desc.Format = d3d11_pick_format(device, t->desc.Format, support);

    if (FAILED(device->CreateTexture2D(&t->desc, nullptr, &t->handle)))
    {
        t->handle = nullptr;
        log_error("[D3D11]: Failed to create a %ux%u texture.\n", t->desc.Width, t->desc.Height);
        return;
    }
    D3D11_SHADER_RESOURCE_VIEW_DESC view_desc{};
    view_desc.Format = t->desc.Format;
    view_desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view_desc.Texture2D.MostDetailedMip = 0;
    // All ones means every level from the most detailed one down.
    view_desc.Texture2D.MipLevels = (UINT)-1;
    if (FAILED(device->CreateShaderResourceView(t->handle, &view_desc, &t->view)))
    {
        t->view = nullptr;
        d3d11_texture_release(t);
        log_error("[D3D11]: Failed to create a texture view.\n");
        return;
    }
    if (t->desc.BindFlags & D3D11_BIND_RENDER_TARGET)
    {
        if (FAILED(device->CreateRenderTargetView(t->handle, nullptr, &t->rt_view)))
        {
            t->rt_view = nullptr;
            d3d11_texture_release(t);
            log_error("[D3D11]: Failed to create a render-target view.\n");
            return;
        }
    }
    // A texture with generated mipmaps is a render target only for the mipmap pass: its pixels
    // come from the CPU like any other image's, so it needs the staging copy as well.
    if (!(t->desc.BindFlags & D3D11_BIND_RENDER_TARGET) ||
        (t->desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS))
    {
        // A staging texture may carry no bind flags and cannot generate mipmaps, so both are
        // cleared. One level is enough, since GenerateMips fills the smaller ones from the first.
        D3D11_TEXTURE2D_DESC desc = t->desc;
        desc.MipLevels = 1;
        desc.BindFlags = 0;
        desc.MiscFlags = 0;
        desc.Usage = D3D11_USAGE_STAGING;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(device->CreateTexture2D(&desc, nullptr, &t->staging)))
        {
            t->staging = nullptr;
            d3d11_texture_release(t);
            log_error("[D3D11]: Failed to create a staging texture.\n");
            return;
        }
    }
    // Width, height and their reciprocals. This is reached only after everything was made, so a
    // failed texture does not get new sizes here.
    t->size_data[0] = (float)t->desc.Width;
    t->size_data[1] = (float)t->desc.Height;
    t->size_data[2] = 1.0f / (float)t->desc.Width;
    t->size_data[3] = 1.0f / (float)t->desc.Height;
}

void d3d11_texture_upload(ID3D11DeviceContext *ctx, unsigned width, unsigned height, unsigned pitch,
                          DXGI_FORMAT format, const void *data, d3d11_texture_rec *t)
{
    // A texture that could not be made is never written.
    if (!t->handle || !t->staging || !data)
        return;
    // Clamped to the texture, so a larger image loses its right and bottom edges instead of
    // writing past the mapped memory.
    width = width < t->desc.Width ? width : t->desc.Width;
    height = height < t->desc.Height ? height : t->desc.Height;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(ctx->Map(t->staging, 0, D3D11_MAP_WRITE, 0, &mapped)) || !mapped.pData)
        return;
    // The rows of the mapped texture can be longer than the pixels need, so the driver's RowPitch
    // is passed on instead of a pitch worked out from the width.
    dxgi_convert_pixels((int)width, (int)height, format, (int)pitch, data, t->desc.Format,
                        (int)mapped.RowPitch, mapped.pData);
    ctx->Unmap(t->staging, 0);
    // Right and bottom are exclusive. Just the part written above is copied; a smaller image
    // leaves the rest of the texture as it was.
    D3D11_BOX box = {0, 0, 0, width, height, 1};
    ctx->CopySubresourceRegion(t->handle, 0, 0, 0, 0, t->staging, 0, &box);
    if (t->desc.MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS)
        ctx->GenerateMips(t->view);
}

namespace
{

// For dynamic buffers. Discarding gives the buffer new memory, so draws already queued keep
// reading the old contents and the CPU does not wait for them.
void write_buffer(ID3D11DeviceContext *ctx, ID3D11Buffer *buffer, const void *data, size_t size)
{
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (!buffer || FAILED(ctx->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)) ||
        !mapped.pData)
        return;
    std::memcpy(mapped.pData, data, size);
    ctx->Unmap(buffer, 0);
}

// An immutable buffer has to get its contents here, as it cannot be written later. With a null
// initial the buffer starts with undefined contents and must be filled before it is drawn from.
bool make_buffer(ID3D11Device *device, UINT size, D3D11_USAGE usage, UINT bind, const void *initial,
                 ID3D11Buffer **out)
{
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = size;
    desc.Usage = usage;
    desc.BindFlags = bind;
    desc.CPUAccessFlags = usage == D3D11_USAGE_DYNAMIC ? D3D11_CPU_ACCESS_WRITE : 0;
    D3D11_SUBRESOURCE_DATA data = {initial, 0, 0};
    if (FAILED(device->CreateBuffer(&desc, initial ? &data : nullptr, out)))
    {
        *out = nullptr;
        return false;
    }
    return true;
}

void d3d11_drv_set_rotation(void *data, unsigned rotation)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    d3d->rotation = rotation;
    // rotation counts quarter turns, so 1 gives 90 degrees with c = 0 and s = 1.
    float angle = (float)rotation * (float)M_PI / 2.0f;
    float c = std::cos(angle), s = std::sin(angle);
    // Applied after base_mvp, so the picture turns about the centre of the clip range. With one
    // quarter turn the corner (1, 0) becomes (1, -1) through the base and then (1, 1): bottom
    // right moves to top right, a counterclockwise turn.
    const float rot[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Row-major product base x rot.
    for (int r = 0; r < 4; r++)
        for (int col = 0; col < 4; col++)
        {
            float v = 0;
            for (int k = 0; k < 4; k++)
                v += base_mvp[r * 4 + k] * rot[k * 4 + col];
            d3d->mvp[r * 4 + col] = v;
        }
    // Only the buffer used for the core's picture gets the turned matrix. The menu texture and the
    // sprites are drawn with d3d->ubo and stay upright.
    write_buffer(d3d->context, d3d->frame_ubo, d3d->mvp, sizeof(d3d->mvp));
}

// Row 0 of samplers is the filter in use: a copy of the pointers in row 1 (linear) or row 2
// (point), with no references of its own. The states must exist before this is called.
void d3d11_drv_set_filtering(void *data, unsigned, bool smooth, bool)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    for (int i = 0; i < 4; i++)
        d3d->samplers[0][i] = d3d->samplers[smooth ? 1 : 2][i];
}

// Works out the rectangle of the core's picture inside the window. d3d11_drv_frame calls it before
// touching the shader chain, because a change found here makes that same frame rebuild the chain.
void d3d11_drv_update_viewport(d3d11_driver_state *d3d)
{
    d3d->vp.full_width = d3d->window_width;
    d3d->vp.full_height = d3d->window_height;
    video_viewport_apply_aspect(&d3d->vp, d3d->keep_aspect);
    d3d->frame.viewport.TopLeftX = (float)d3d->vp.x;
    d3d->frame.viewport.TopLeftY = (float)d3d->vp.y;
    d3d->frame.viewport.Width = (float)d3d->vp.width;
    d3d->frame.viewport.Height = (float)d3d->vp.height;
    d3d->frame.viewport.MinDepth = 0.0f;
    d3d->frame.viewport.MaxDepth = 1.0f;
    // Has to be compared before output_size is overwritten below, or a change would go unnoticed
    // and the passes would keep targets of the old size.
    if (d3d->shader_preset && (d3d->frame.output_size[0] != (float)d3d->vp.width ||
                               d3d->frame.output_size[1] != (float)d3d->vp.height))
        d3d->resize_chain = true;
    d3d->resize_viewport = false;
    d3d->frame.output_size[0] = (float)d3d->vp.width;
    d3d->frame.output_size[1] = (float)d3d->vp.height;
    // An empty viewport gives 0 instead of a division by zero.
    d3d->frame.output_size[2] = d3d->vp.width ? 1.0f / (float)d3d->vp.width : 0.0f;
    d3d->frame.output_size[3] = d3d->vp.height ? 1.0f / (float)d3d->vp.height : 0.0f;
}

// Sets the viewport and scissor that cover the whole window, used for the layers on top. The
// picture's own rectangle is d3d->frame.viewport, set by d3d11_drv_update_viewport.
void set_window_size(d3d11_driver_state *d3d, unsigned width, unsigned height)
{
    d3d->window_width = width;
    d3d->window_height = height;
    d3d->viewport.TopLeftX = 0;
    d3d->viewport.TopLeftY = 0;
    d3d->viewport.Width = (float)width;
    d3d->viewport.Height = (float)height;
    d3d->viewport.MinDepth = 0;
    d3d->viewport.MaxDepth = 0;
    d3d->scissor = {0, 0, (LONG)width, (LONG)height};
    d3d->ubo_values.output_size[0] = (float)width;
    d3d->ubo_values.output_size[1] = (float)height;
}

// The video layer's context record while this driver runs.
uint32_t d3d_get_flags(void *)
{
    return (1u << VIDEO_CAP_MENU_FRAME_FILTERING) | (1u << VIDEO_CAP_SHADERS_SLANG);
}

// Filled in by a function run at start-up, so the members not named here stay null.
const video_context_driver_t d3d11_context_record = []
{
    video_context_driver_t r{};
    r.get_metrics = uwp_get_display_metrics;
    r.ident = "d3d11";
    r.get_flags = d3d_get_flags;
    return r;
}();

// Also the first step of loading a new set. With a count of zero it does nothing to the textures,
// so it can be called on a state that has no overlays.
void d3d11_free_overlays(d3d11_driver_state *d3d)
{
    for (unsigned i = 0; i < d3d->overlays.count; i++)
        d3d11_texture_release(&d3d->overlays.textures[i]);
    std::free(d3d->overlays.textures);
    d3d->overlays.textures = nullptr;
    d3d->overlays.count = 0;
    d3d11_release_ptr(d3d->overlays.vbo);
}

// Also called by d3d11_drv_init when a step fails, so it has to cope with a half-built state. The
// record comes zeroed from calloc, which leaves everything not yet made null.
void d3d11_drv_free(void *data)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    // Sends the commands still queued to the device before the objects they use are let go.
    if (d3d->context)
        d3d->context->Flush();
    d3d11_free_overlays(d3d);
    d3d11_free_shader_preset(d3d);
    font_driver_free_osd();

    for (auto &t : d3d->frame.texture)
        d3d11_texture_release(&t);
    d3d11_texture_release(&d3d->menu.texture);
    d3d11_release_ptr(d3d->frame.vbo);
    d3d11_release_ptr(d3d->menu.vbo);
    d3d11_release_ptr(d3d->sprites.vbo);
    d3d11_release_ptr(d3d->menu_pipeline_vbo);
    d3d11_shader_set_release(&d3d->sprites.shader);
    d3d11_shader_set_release(&d3d->sprites.shader_font);
    for (auto &s : d3d->shaders)
        d3d11_shader_set_release(&s);
    d3d11_release_ptr(d3d->ubo);
    d3d11_release_ptr(d3d->frame_ubo);
    d3d11_release_ptr(d3d->blend_enable);
    d3d11_release_ptr(d3d->blend_disable);
    d3d11_release_ptr(d3d->blend_pipeline);
    d3d11_release_ptr(d3d->raster_state);
    d3d11_release_ptr(d3d->scissor_enabled);
    // Starts at row 1: row 0 holds copies of pointers from rows 1 and 2, and releasing it too
    // would drop each of those references twice.
    for (int i = 1; i < 3; i++)
        for (int k = 0; k < 4; k++)
            d3d11_release_ptr(d3d->samplers[i][k]);
    d3d11_release_ptr(d3d->swap_chain);

    if (d3d->context)
    {
        // Nothing the driver made stays bound.
        ID3D11ShaderResourceView *none_views[16] = {};
        ID3D11SamplerState *none_samplers[16] = {};
        ID3D11Buffer *none_buffers[14] = {};
        d3d->context->PSSetShaderResources(0, 16, none_views);
        d3d->context->PSSetSamplers(0, 16, none_samplers);
        d3d->context->PSSetConstantBuffers(0, 14, none_buffers);
        d3d->context->VSSetConstantBuffers(0, 14, none_buffers);
        d3d->context->IASetVertexBuffers(0, 1, none_buffers, nullptr, nullptr);
        d3d->context->IASetInputLayout(nullptr);
        d3d->context->VSSetShader(nullptr, nullptr, 0);
        d3d->context->PSSetShader(nullptr, nullptr, 0);
        d3d->context->GSSetShader(nullptr, nullptr, 0);
        d3d->context->OMSetRenderTargets(0, nullptr, nullptr);
        d3d->context->OMSetBlendState(nullptr, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
        d3d->context->RSSetState(nullptr);
    }
    // The references move to the cache and are not released, so the next driver start can go on
    // with the same device and a core's hardware objects survive. Both must exist, since
    // d3d11_drv_create_device takes them as a pair.
    if (video_state_get_ptr()->cache_context && d3d->device && d3d->context)
    {
        cached_device = d3d->device;
        cached_context = d3d->context;
        cached_feature_level = d3d->supported_feature_level;
    }
    else
    {
        d3d11_release_ptr(d3d->context);
        d3d11_release_ptr(d3d->device);
    }
    for (unsigned i = 0; i < d3d->adapter_count; i++)
        d3d11_release_ptr(d3d->adapters[i]);
    d3d11_release_ptr(d3d->factory);
    if (d3d->gpu_list)
    {
        video_driver_state_t *vs = video_state_get_ptr();
        // The video layer was given this same pointer, so its entries are cleared before the list
        // is freed; otherwise they would point to freed memory.
        for (auto &e : vs->gpu_list)
            if (e.list == d3d->gpu_list)
                e.list = nullptr;
        string_list_free(d3d->gpu_list);
    }
    std::free(d3d);
}

// Adapters: the factory's list, logged and published, and the chosen one.
bool d3d11_enumerate_adapters(d3d11_driver_state *d3d)
{
    // d3d11_drv_init goes on after a false answer: with no adapter chosen, the device is made on
    // the default hardware one.
    if (FAILED(CreateDXGIFactory1(qv_uuidof<IDXGIFactory1>(), (void **)&d3d->factory)) ||
        !d3d->factory)
    {
        d3d->factory = nullptr;
        return false;
    }
    d3d->gpu_list = string_list_new();
    // Bounded: the stand-in answers one adapter, a real system a handful.
    for (UINT i = 0; i < 256; i++)
    {
        IDXGIAdapter1 *adapter = nullptr;
        if (FAILED(d3d->factory->EnumAdapters1(i, &adapter)) || !adapter)
            break;
        DXGI_ADAPTER_DESC1 desc{};
        char name[256] = "";
        if (SUCCEEDED(adapter->GetDesc1(&desc)))
        {
            // The field holds 128 characters. Ending it by force keeps the conversion from reading
            // past it if the name fills it.
            desc.Description[127] = 0;
            char *utf8 = utf16_to_utf8_string_alloc(desc.Description);
            if (utf8)
            {
                std::snprintf(name, sizeof(name), "%s", utf8);
                std::free(utf8);
            }
        }
        log_info("[D3D11]: Found GPU at index %d: %s\n", (int)i, name);
        if (d3d->gpu_list)
        {
            union string_list_elem_attr attr;
            attr.i = 0;
            // Every adapter gets an entry, even with an empty name, so positions in this list
            // match the adapter indexes for the GPU setting.
            string_list_append(d3d->gpu_list, name, attr);
        }
        // The array takes over the reference from EnumAdapters1. Adapters beyond D3D11_MAX_GPUS
        // are listed by name but released at once.
        if (d3d->adapter_count < D3D11_MAX_GPUS)
            d3d->adapters[d3d->adapter_count++] = adapter;
        else
            adapter->Release();
    }
    video_driver_state_t *vs = video_state_get_ptr();
    for (auto &e : vs->gpu_list)
        if (e.api == 6)
            e.list = d3d->gpu_list;

    int index = 0;
    dxgi_gpu_index_choose(host_settings()->ints.d3d11_gpu_index, d3d->adapter_count, "D3D11",
                          &index);
    // Borrowed from the adapters array, which holds the reference; d3d11_drv_free releases it
    // there.
    d3d->current_adapter = d3d->adapter_count ? d3d->adapters[index] : nullptr;
    if (d3d->gpu_list && (size_t)index < d3d->gpu_list->size)
        std::snprintf(vs->current_gpu_name, sizeof(vs->current_gpu_name), "%.127s",
                      d3d->gpu_list->elems[index].data);
    return true;
}

bool d3d11_drv_create_device(d3d11_driver_state *d3d, const video_info_t *video)
{
    // A kept device is used as it is, whatever adapter was chosen this time. The cache is emptied
    // right away, so a failure further on releases the device once, through d3d11_drv_free.
    if (cached_device && cached_context)
    {
        d3d->device = cached_device;
        d3d->context = cached_context;
        d3d->supported_feature_level = cached_feature_level;
        cached_device = nullptr;
        cached_context = nullptr;
    }
    else
    {
        static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                   D3D_FEATURE_LEVEL_10_0};
        // The device goes on the adapter the GPU index chose.
        IDXGIAdapter *adapter = d3d->current_adapter;
        // Direct3D refuses a named adapter together with the hardware driver type, so UNKNOWN goes
        // with an adapter and HARDWARE with none.
        HRESULT hr =
            D3D11CreateDevice(adapter, adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE,
                              nullptr, 0, levels, 3, D3D11_SDK_VERSION, &d3d->device,
                              &d3d->supported_feature_level, &d3d->context);
        if (FAILED(hr))
        {
            log_error("[D3D11]: D3D11CreateDevice failed.\n");
            d3d->device = nullptr;
            d3d->context = nullptr;
            return false;
        }
    }
    IDXGIDevice *dxgi_device = nullptr;
    IDXGIAdapter *adapter = nullptr;
    IDXGIFactory2 *factory = nullptr;
    // The swap chain has to come from the factory behind the device, which matters for a device
    // from the cache, so it is found by going from the device to its adapter and on to the
    // adapter's parent. The first failure stops the chain and leaves the later pointers null,
    // which d3d11_release accepts.
    bool ok =
        SUCCEEDED(d3d->device->QueryInterface(qv_uuidof<IDXGIDevice>(), (void **)&dxgi_device)) &&
        SUCCEEDED(dxgi_device->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->GetParent(qv_uuidof<IDXGIFactory2>(), (void **)&factory));
    if (ok)
    {
        DXGI_SWAP_CHAIN_DESC1 desc{};
        desc.Width = video->width;
        desc.Height = video->height;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.Stereo = 0;
        // The flip model does not allow multisampled buffers and needs at least two of them.
        desc.SampleDesc.Count = 1;
        desc.SampleDesc.Quality = 0;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        // Has to be given again on every ResizeBuffers call, and is needed for the tearing flag
        // that d3d11_drv_frame passes to Present when vsync is off.
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
        ok = SUCCEEDED(factory->CreateSwapChainForCoreWindow(
            d3d->device, (IUnknown *)uwp_get_core_window(), &desc, nullptr, &d3d->swap_chain));
        if (!ok)
        {
            d3d->swap_chain = nullptr;
            log_error("[D3D11]: CreateSwapChainForCoreWindow failed.\n");
        }
    }
    d3d11_release(factory);
    d3d11_release(adapter);
    d3d11_release(dxgi_device);
    return ok;
}

// Makes the fixed sampler, blend and rasterizer states. The descriptions are changed step by step
// and reused, so each state inherits the settings made before it and the order of the calls
// matters. On failure, the caller frees what was already made.
bool d3d11_make_states(d3d11_driver_state *d3d)
{
    ID3D11Device *dev = d3d->device;
    D3D11_SAMPLER_DESC sd{};
    sd.MaxAnisotropy = 1;
    sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sd.MinLOD = -3.4028235e38f;
    sd.MaxLOD = 3.4028235e38f;
    // The position here is the second index of samplers: 0 border, 1 clamp, 2 wrap, 3 mirror. The
    // border colour is left at zero, so samples outside a picture are transparent black.
    static const D3D11_TEXTURE_ADDRESS_MODE wraps[4] = {
        D3D11_TEXTURE_ADDRESS_BORDER, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_WRAP,
        D3D11_TEXTURE_ADDRESS_MIRROR};
    for (int f = 1; f < 3; f++)
        for (int w = 0; w < 4; w++)
        {
            sd.Filter = f == 1 ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_MIP_POINT;
            sd.AddressU = sd.AddressV = sd.AddressW = wraps[w];
            if (FAILED(dev->CreateSamplerState(&sd, &d3d->samplers[f][w])))
            {
                d3d->samplers[f][w] = nullptr;
                return false;
            }
        }

    D3D11_BLEND_DESC bd{};
    D3D11_RENDER_TARGET_BLEND_DESC &rt = bd.RenderTarget[0];
    rt.BlendEnable = 1;
    rt.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    rt.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    rt.BlendOp = D3D11_BLEND_OP_ADD;
    rt.SrcBlendAlpha = D3D11_BLEND_SRC_ALPHA;
    rt.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    if (FAILED(dev->CreateBlendState(&bd, &d3d->blend_enable)))
        return false;
    // Source and target colours are added at full strength here; the alpha factors set above still
    // apply.
    rt.SrcBlend = D3D11_BLEND_ONE;
    rt.DestBlend = D3D11_BLEND_ONE;
    if (FAILED(dev->CreateBlendState(&bd, &d3d->blend_pipeline)))
        return false;
    // Made last, because the factors no longer matter once blending is off.
    rt.BlendEnable = 0;
    if (FAILED(dev->CreateBlendState(&bd, &d3d->blend_disable)))
        return false;

    D3D11_RASTERIZER_DESC rd{};
    rd.FillMode = D3D11_FILL_SOLID;
    rd.CullMode = D3D11_CULL_NONE;
    rd.DepthClipEnable = 0;
    if (FAILED(dev->CreateRasterizerState(&rd, &d3d->raster_state)))
        return false;
    // The same state with the scissor test on, for the layers drawn over the picture.
    rd.ScissorEnable = 1;
    return SUCCEEDED(dev->CreateRasterizerState(&rd, &d3d->scissor_enabled));
}

void *d3d11_drv_init(const video_info_t *video, const input_driver **input, void **input_data)
{
    if (input)
        *input = nullptr;
    if (input_data)
        *input_data = nullptr;
    d3d11_driver_state *d3d = (d3d11_driver_state *)std::calloc(1, sizeof(*d3d));
    if (!d3d)
        return nullptr;
    // Remembered so that texture calls can tell whether they already run on the thread that owns
    // the device.
    d3d->thread = pthread_self();
    auto fail = [&]() -> void *
    {
        d3d11_drv_free(d3d);
        video_driver_fallback_and_exit("gl");
    };

    if (!win32_set_video_mode(video->width, video->height, video->fullscreen))
    {
        log_error("[D3D11]: win32_set_video_mode failed.\n");
        return fail();
    }
    if (input && input_data)
        input_driver_init_for_window(host_settings()->arrays.input_joypad_driver, input,
                                     input_data);

    // Adapters come first, so that the device is made on the one the GPU index names.
    d3d11_enumerate_adapters(d3d);
    if (!d3d11_drv_create_device(d3d, video))
        return fail();

    unsigned width = video->width, height = video->height;
    video_driver_set_size(width, height);
    set_window_size(d3d, width, height);
    d3d->resize_viewport = true;
    d3d->keep_aspect = video->force_aspect;
    d3d->vsync = video->vsync;

    d3d->frame.format = video->rgb32 ? DXGI_FORMAT_B8G8R8X8_UNORM : DXGI_FORMAT_B5G6R5_UNORM;
    // A small first texture, so there is something to bind before any frame arrives.
    // d3d11_drv_frame makes it again at the real size.
    d3d->frame.texture[0].desc.Width = 4;
    d3d->frame.texture[0].desc.Height = 4;
    d3d->frame.texture[0].desc.Format = d3d->frame.format;
    d3d->frame.texture[0].desc.Usage = D3D11_USAGE_DEFAULT;
    d3d11_texture_init(d3d->device, &d3d->frame.texture[0]);
    if (!d3d->frame.texture[0].handle)
        return fail();

    std::memcpy(d3d->ubo_values.mvp, base_mvp, sizeof(base_mvp));
    if (!make_buffer(d3d->device, sizeof(d3d11_uniform), D3D11_USAGE_DYNAMIC,
                     D3D11_BIND_CONSTANT_BUFFER, &d3d->ubo_values, &d3d->ubo) ||
        !make_buffer(d3d->device, sizeof(d3d11_uniform), D3D11_USAGE_DYNAMIC,
                     D3D11_BIND_CONSTANT_BUFFER, &d3d->ubo_values, &d3d->frame_ubo))
        return fail();
    // Needs frame_ubo to exist, since it writes the matrix straight into it.
    d3d11_drv_set_rotation(d3d, 0);

    if (!d3d11_make_states(d3d))
        return fail();
    // Has to follow d3d11_make_states, as it copies sampler pointers made there; before that, row
    // 0 would be filled with nulls.
    d3d11_drv_set_filtering(d3d, 0, video->smooth, video->ctx_scaling);

    // A triangle strip: bottom left, top left, bottom right, top right. Position y grows upwards
    // and texture y downwards, so position (0, 0) is paired with texture (0, 1).
    const d3d11_vertex quad[4] = {{{0, 0}, {0, 1}, {1, 1, 1, 1}},
                                  {{0, 1}, {0, 0}, {1, 1, 1, 1}},
                                  {{1, 0}, {1, 1}, {1, 1, 1, 1}},
                                  {{1, 1}, {1, 0}, {1, 1, 1, 1}}};
    if (!make_buffer(d3d->device, sizeof(quad), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER,
                     quad, &d3d->frame.vbo) ||
        !make_buffer(d3d->device, sizeof(quad), D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, quad,
                     &d3d->menu.vbo))
        return fail();
    d3d->sprites.capacity = D3D11_SPRITE_CAPACITY;
    if (!make_buffer(d3d->device, sizeof(d3d11_sprite_vertex) * D3D11_SPRITE_CAPACITY,
                     D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, nullptr, &d3d->sprites.vbo))
        return fail();

    if (!d3d11_init_stock_shaders(d3d,
                                  std::strcmp(host_settings()->arrays.menu_driver, "vev") == 0))
        return fail();

    if (!font_driver_get_osd())
    {
        font_handle_t *font = font_driver_init_first(
            d3d, video->font_path && *video->font_path ? video->font_path : nullptr,
            video->font_size, false, video->is_threaded, FONT_DRIVER_RENDER_D3D11_API);
        // A missing font is logged but does not stop the driver from starting.
        if (!font)
            log_error("[Font]: Failed to initialize OSD font.\n");
        font_driver_set_osd(font);
    }

    video_context_driver_set(&d3d11_context_record);

    const char *preset = video_shader_get_preset_path();
    if (preset && *preset)
    {
        // The directory is cut off first, so that a dot in a folder name is not taken for the
        // extension: "/a.b/crt" leaves "crt" and gives an empty type.
        const char *base = std::strrchr(preset, '/');
        base = base ? base + 1 : preset;
        const char *dot = std::strrchr(base, '.');
        d3d11_drv_set_shader(d3d, video_shader_parse_type(dot ? dot + 1 : ""), preset);
    }

    const vexa_hw_render_callback *hwr = video_driver_get_hw_render();
    // Offered only to a core that asked for a Direct3D 11 context. The device and context are lent
    // without an added reference, and otherwise hw_iface_available stays false from calloc.
    if (hwr && hwr->context_type == VEXA_HW_CONTEXT_DIRECT3D && hwr->version_major == 11)
    {
        d3d->hw_iface.interface_type = VEXA_HW_RENDER_INTERFACE_D3D11;
        d3d->hw_iface.interface_version = VEXA_HW_RENDER_INTERFACE_D3D11_VERSION;
        d3d->hw_iface.handle = d3d;
        d3d->hw_iface.device = d3d->device;
        d3d->hw_iface.context = d3d->context;
        d3d->hw_iface.featureLevel = d3d->supported_feature_level;
        d3d->hw_iface.D3DCompile = D3DCompile;
        d3d->hw_iface_available = true;
    }
    return d3d;
}

// A lost device: logged once, the frame answers false and video restarts on the next pass of the
// run loop.
bool d3d11_device_lost(d3d11_driver_state *d3d, HRESULT hr)
{
    // Any other result, success or failure, answers false, so callers still have to check hr
    // themselves.
    if (hr != DXGI_ERROR_DEVICE_REMOVED && hr != DXGI_ERROR_DEVICE_RESET)
        return false;
    if (!d3d->device_lost_logged)
    {
        d3d->device_lost_logged = true;
        log_error("[D3D11]: Device lost (0x%08X), restarting video.\n", (unsigned)hr);
        video_driver_queue_reinit();
    }
    return true;
}

// Binds what sprite and text drawing expects: the whole-window viewport, one point per sprite and
// the shared sprite buffer. It is called again after the overlays, which bind a buffer of their
// own.
void draw_sprites_setup(d3d11_driver_state *d3d)
{
    ID3D11DeviceContext *ctx = d3d->context;
    UINT stride = sizeof(d3d11_sprite_vertex), offset = 0;
    ctx->RSSetViewports(1, &d3d->viewport);
    d3d11_set_shader_set(ctx, &d3d->sprites.shader);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    ctx->VSSetConstantBuffers(0, 1, &d3d->ubo);
    ctx->PSSetConstantBuffers(0, 1, &d3d->ubo);
    ctx->IASetVertexBuffers(0, 1, &d3d->sprites.vbo, &stride, &offset);
    // Opens the stretch of the frame in which d3d11_drv_set_osd_msg may draw; the end of
    // d3d11_drv_frame closes it.
    d3d->sprites.enabled = true;
}

// Draws from back to front: the core's picture, the menu texture, the menu's own drawing or the
// statistics, overlays, widgets, then the message. A null or empty frame uploads nothing and shows
// the last picture again.
bool d3d11_drv_frame(void *data, const void *frame, unsigned width, unsigned height,
                     uint64_t frame_count, size_t pitch, const char *msg,
                     video_frame_info_t *video_info)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d || !d3d->swap_chain)
        return false;
    ID3D11DeviceContext *ctx = d3d->context;

    if (d3d->resize)
    {
        // Zeros and UNKNOWN mean: keep the buffer count and format, and take the size from the
        // window. The call fails while a reference to a back buffer is held, which is why the view
        // is made and released within each frame.
        HRESULT hr = d3d->swap_chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN,
                                                    DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING);
        if (d3d11_device_lost(d3d, hr))
            return false;
        if (FAILED(hr))
            log_error("[D3D11]: ResizeBuffers failed (0x%08X).\n", (unsigned)hr);
        // A failed resize other than a lost device is logged and the frame goes on with the new
        // sizes; clearing the flag avoids trying again on every frame.
        set_window_size(d3d, video_info->width, video_info->height);
        d3d->resize = false;
        d3d->resize_viewport = true;
        video_driver_set_size(video_info->width, video_info->height);
    }

    ID3D11Texture2D *back_buffer = nullptr;
    ID3D11RenderTargetView *rtv = nullptr;
    // The tests run in order, so a later one is skipped once an earlier one fails. The back buffer
    // may already be held at that point, hence its release below.
    if (FAILED(
            d3d->swap_chain->GetBuffer(0, qv_uuidof<ID3D11Texture2D>(), (void **)&back_buffer)) ||
        !back_buffer || FAILED(d3d->device->CreateRenderTargetView(back_buffer, nullptr, &rtv)) ||
        !rtv)
    {
        d3d11_release(back_buffer);
        // A removed device answers its Create* calls with the loss.
        HRESULT hr = d3d->swap_chain->Present(0, 0);
        d3d11_device_lost(d3d, hr);
        return false;
    }
    // Done before the picture is handled, so that a changed output size sets resize_chain in time
    // for this frame.
    d3d11_drv_update_viewport(d3d);

    // With a hardware core, frame is a marker and not a pointer to pixels; the picture is found on
    // the device context instead.
    bool hardware = frame == VEXA_HW_FRAME_BUFFER_VALID;
    if (frame && width && height)
    {
        d3d11_texture_rec &tex0 = d3d->frame.texture[0];
        ID3D11Texture2D *hw_texture = nullptr;
        if (hardware)
        {
            ID3D11ShaderResourceView *hw_view = nullptr;
            // The core leaves its picture bound at pixel shader slot 0. This call and GetResource
            // each add a reference, and QueryInterface adds one for hw_texture, so all three are
            // released again.
            ctx->PSGetShaderResources(0, 1, &hw_view);
            // No view at slot 0: keep the last frame.
            if (hw_view)
            {
                D3D11_SHADER_RESOURCE_VIEW_DESC hw_desc{};
                hw_view->GetDesc(&hw_desc);
                ID3D11Resource *res = nullptr;
                hw_view->GetResource(&res);
                if (res)
                {
                    res->QueryInterface(qv_uuidof<ID3D11Texture2D>(), (void **)&hw_texture);
                    res->Release();
                }
                // A region copy needs matching formats, so texture 0 takes over the core's. The
                // history textures have to follow, which init_history brings about below.
                if (hw_texture && hw_desc.Format != tex0.desc.Format)
                {
                    tex0.desc.Format = hw_desc.Format;
                    tex0.desc.Width = width;
                    tex0.desc.Height = height;
                    tex0.desc.Usage = D3D11_USAGE_DEFAULT;
                    d3d11_texture_init(d3d->device, &tex0);
                    d3d->init_history = true;
                }
                hw_view->Release();
            }
        }
        if (!hardware || hw_texture)
        {
            // The sizes of the passes can depend on the picture's, so a new picture size rebuilds
            // the chain as well.
            if (d3d->shader_preset && (tex0.desc.Width != width || tex0.desc.Height != height))
                d3d->resize_chain = true;
            if (d3d->resize_chain)
                for (unsigned i = 0; i < d3d->shader_preset->passes; i++)
                {
                    // The old targets go before anything new is made. Clearing the whole record
                    // also drops the old description, so nothing of it carries over when the chain
                    // is built again.
                    d3d11_texture_release(&d3d->pass[i].rt);
                    d3d11_texture_release(&d3d->pass[i].feedback);
                    std::memset(&d3d->pass[i].rt, 0, sizeof(d3d->pass[i].rt));
                    std::memset(&d3d->pass[i].feedback, 0, sizeof(d3d->pass[i].feedback));
                }
            // Slot 0 holds the current picture and the older ones follow, so at most
            // D3D11_MAX_FRAME_TEXTURES - 1 slots are left for history, whatever the preset asks
            // for.
            int history = d3d->shader_preset ? d3d->shader_preset->history_size : 0;
            if (history > D3D11_MAX_FRAME_TEXTURES - 1)
                history = D3D11_MAX_FRAME_TEXTURES - 1;
            if (history > 0)
            {
                if (d3d->init_history)
                {
                    // One more than history, because slot 0 is made here too. All get the same
                    // size and format so they can change places later.
                    for (int i = 0; i <= history; i++)
                    {
                        d3d11_texture_rec &t = d3d->frame.texture[i];
                        t.desc.Width = width;
                        t.desc.Height = height;
                        t.desc.Format = tex0.desc.Format ? tex0.desc.Format : d3d->frame.format;
                        t.desc.Usage = D3D11_USAGE_DEFAULT;
                        t.desc.BindFlags = 0;
                        t.desc.MiscFlags = 0;
                        d3d11_texture_init(d3d->device, &t);
                    }
                    d3d->init_history = false;
                }
                else
                {
                    // Every picture moves one slot back and the oldest comes to the front to be
                    // overwritten. With a history of 2, slots A, B, C become C, A, B. The records
                    // are moved without touching reference counts, as each texture still ends up
                    // in exactly one slot.
                    d3d11_texture_rec oldest = d3d->frame.texture[history];
                    for (int i = history; i > 0; i--)
                        d3d->frame.texture[i] = d3d->frame.texture[i - 1];
                    d3d->frame.texture[0] = oldest;
                }
            }
            // Checked after the move, since tex0 names slot 0 and the texture that has just
            // arrived there may have another size.
            if (tex0.desc.Width != width || tex0.desc.Height != height)
            {
                tex0.desc.Width = width;
                tex0.desc.Height = height;
                tex0.desc.Usage = D3D11_USAGE_DEFAULT;
                tex0.desc.BindFlags = 0;
                tex0.desc.MiscFlags = 0;
                if (!hardware)
                    tex0.desc.Format = d3d->frame.format;
                d3d11_texture_init(d3d->device, &tex0);
            }
            // Comes after texture 0 has its final size and before the new picture is copied in.
            if (d3d->resize_chain)
                d3d11_drv_resize_chain(d3d, width, height);
            if (hardware)
            {
                // Stays on the GPU: the core's texture is copied, because the core may draw into
                // it again while the history still needs this picture.
                D3D11_BOX box = {0, 0, 0, width, height, 1};
                if (tex0.handle)
                    ctx->CopySubresourceRegion(tex0.handle, 0, 0, 0, 0, hw_texture, 0, &box);
            }
            else
                d3d11_texture_upload(ctx, width, height, (unsigned)pitch, d3d->frame.format, frame,
                                     &tex0);
        }
        d3d11_release(hw_texture);
    }

    // Set before the shader passes run, so that they draw the quad as a strip, without blending or
    // scissoring.
    UINT stride = sizeof(d3d11_vertex), offset = 0;
    ctx->RSSetState(d3d->raster_state);
    ctx->OMSetBlendState(d3d->blend_disable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ctx->IASetVertexBuffers(0, 1, &d3d->frame.vbo, &stride, &offset);

    // The texture left to put on screen. Without a preset it is the core's picture; with one,
    // d3d11_run_passes decides, and null means the last pass still has to be drawn.
    d3d11_texture_rec *left = &d3d->frame.texture[0];
    if (d3d->shader_preset)
        left = d3d11_run_passes(d3d, frame_count, video_info->widgets_is_rewinding, rtv);

    // The passes render into their own textures, so the back buffer is bound again before it is
    // cleared and drawn to.
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    ctx->ClearRenderTargetView(rtv, d3d->clearcolor);
    ctx->RSSetViewports(1, &d3d->frame.viewport);
    if (left && left->view)
    {
        // The quad, topology and shaders are bound again for the same reason: the passes may have
        // left others in place.
        ctx->IASetVertexBuffers(0, 1, &d3d->frame.vbo, &stride, &offset);
        ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        d3d11_set_shader_set(ctx, &d3d->shaders[D3D11_PIPELINE_TEXTURED_QUAD]);
        ctx->PSSetShaderResources(0, 1, &left->view);
        ctx->PSSetSamplers(0, 1, &d3d->samplers[0][0]);
        // The buffer with the rotated matrix, so this is where the screen rotation takes effect.
        ctx->VSSetConstantBuffers(0, 1, &d3d->frame_ubo);
        ctx->Draw(4, 0);
    }
    else if (!left && d3d->shader_preset)
    {
        // The last pass draws itself into the back buffer (its program and bindings are set).
        ctx->Draw(4, 0);
    }

    // From here on come the layers over the picture, which need alpha blending and are cut to the
    // window.
    ctx->RSSetState(d3d->scissor_enabled);
    ctx->RSSetScissorRects(1, &d3d->scissor);
    ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);

    if (d3d->menu.enabled && d3d->menu.texture.handle)
    {
        // Without fullscreen, the menu stays in the picture's viewport, which is still set from
        // above.
        if (d3d->menu.fullscreen)
            ctx->RSSetViewports(1, &d3d->viewport);
        ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        d3d11_set_shader_set(ctx, &d3d->shaders[D3D11_PIPELINE_TEXTURED_QUAD]);
        ctx->IASetVertexBuffers(0, 1, &d3d->menu.vbo, &stride, &offset);
        // The unrotated matrix, so that the menu stays upright when the picture is turned.
        ctx->VSSetConstantBuffers(0, 1, &d3d->ubo);
        ctx->PSSetShaderResources(0, 1, &d3d->menu.texture.view);
        ctx->PSSetSamplers(0, 1, &d3d->menu.texture.sampler);
        ctx->Draw(4, 0);
    }

    draw_sprites_setup(d3d);
    // The menu drivers that draw through the display layer (vev, zuviv, ziva) enable no menu
    // frame: the menu's own frame step runs whenever the menu is alive, as under "gl".
    if (video_info->menu_is_alive)
        video_driver_menu_frame(video_info->menu_is_alive, video_info);
    else if (video_info->statistics_show && video_info->osd_stat_params_ptr)
    {
        // Statistics show only while the menu is not alive. The viewport, blending and buffer are
        // set here directly, so the text does not depend on what was drawn before it.
        ctx->RSSetViewports(1, &d3d->viewport);
        ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
        UINT sprite_stride = sizeof(d3d11_sprite_vertex);
        ctx->IASetVertexBuffers(0, 1, &d3d->sprites.vbo, &sprite_stride, &offset);
        font_driver_render_msg(d3d, video_info->stat_text, video_info->osd_stat_params_ptr,
                               nullptr);
    }

    if (d3d->overlays.enabled && d3d->overlays.count)
    {
        ctx->RSSetViewports(1, d3d->overlays.fullscreen ? &d3d->viewport : &d3d->frame.viewport);
        ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
        d3d11_set_shader_set(ctx, &d3d->sprites.shader);
        ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
        UINT sprite_stride = sizeof(d3d11_sprite_vertex);
        ctx->IASetVertexBuffers(0, 1, &d3d->overlays.vbo, &sprite_stride, &offset);
        ctx->PSSetSamplers(0, 1, &d3d->samplers[0][0]);
        for (unsigned i = 0; i < d3d->overlays.count; i++)
        {
            // An overlay image without pixels has no texture but keeps its slot, so that i still
            // matches its vertex in the buffer.
            if (!d3d->overlays.textures[i].view)
                continue;
            ctx->PSSetShaderResources(0, 1, &d3d->overlays.textures[i].view);
            ctx->Draw(1, i);
        }
        // Puts the sprite buffer and viewport back for the widgets and the message that follow.
        draw_sprites_setup(d3d);
    }

    if (video_info->widgets_active)
    {
        ctx->RSSetViewports(1, &d3d->viewport);
        widgets_frame(video_info);
    }

    if (msg && *msg)
    {
        ctx->RSSetViewports(1, &d3d->viewport);
        ctx->OMSetBlendState(d3d->blend_enable, nullptr, D3D11_DEFAULT_SAMPLE_MASK);
        UINT sprite_stride = sizeof(d3d11_sprite_vertex);
        ctx->IASetVertexBuffers(0, 1, &d3d->sprites.vbo, &sprite_stride, &offset);
        font_driver_render_msg(d3d, msg, nullptr, nullptr);
    }
    d3d->sprites.enabled = false;

    // Nothing of this frame stays bound: the next frame may render into a texture read here, and
    // the swap chain's buffers are resized only when no one holds them.
    ID3D11ShaderResourceView *none = nullptr;
    ctx->PSSetShaderResources(0, 1, &none);
    ctx->OMSetRenderTargets(0, nullptr, nullptr);
    // The tearing flag is valid only with a sync interval of 0, so it goes with vsync off; with
    // vsync on, Present waits for one vertical blank.
    HRESULT hr = d3d->vsync ? d3d->swap_chain->Present(1, 0)
                            : d3d->swap_chain->Present(0, DXGI_PRESENT_ALLOW_TEARING);
    rtv->Release();
    back_buffer->Release();
    if (d3d11_device_lost(d3d, hr))
        return false;
    return SUCCEEDED(hr);
}

void d3d11_drv_set_nonblock(void *data, bool toggle, bool, unsigned)
{
    // toggle true means not to wait for the display, so it turns vsync off from the next Present
    // on.
    if (data)
        ((d3d11_driver_state *)data)->vsync = !toggle;
}

bool d3d11_drv_alive(void *data)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    bool quit = false, resize = false;
    unsigned width = 0, height = 0;
    uwp_check_window(nullptr, &quit, &resize, &width, &height);
    if (d3d)
    {
        // Kept set until a frame has dealt with it, so a later check that reports no change does
        // not lose a pending resize.
        d3d->resize = d3d->resize || resize;
        // A size of zero is not stored, so the last usable one stays in force.
        if (resize && width && height)
        {
            d3d->window_width = width;
            d3d->window_height = height;
            video_driver_set_size(width, height);
        }
    }
    return !quit;
}

bool d3d11_drv_focus(void *)
{
    return uwp_has_focus();
}

void d3d11_drv_viewport_info(void *data, video_viewport_t *vp)
{
    // A copy of the rectangle as of the last frame, because d3d11_drv_update_viewport runs while a
    // frame is drawn.
    if (data && vp)
        *vp = ((d3d11_driver_state *)data)->vp;
}

// Menu frame, textures, on-screen text.

void d3d11_drv_set_menu_frame(void *data, const void *frame, bool rgb32, unsigned width,
                              unsigned height, float)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d || !frame || !width || !height)
        return;
    // The menu hands over either 32-bit pixels or 16-bit ones with four bits per channel. This is
    // the source format; the upload converts it to whatever the texture holds.
    DXGI_FORMAT format =
        rgb32 ? DXGI_FORMAT_B8G8R8A8_UNORM : (DXGI_FORMAT)DXGI_FORMAT_PRIVATE_A4R4G4B4;
    d3d11_texture_rec &t = d3d->menu.texture;
    // Made again for a new size only. A change of pixel format alone needs no new texture, since
    // the upload converts from the format it is given.
    if (!t.handle || t.desc.Width != width || t.desc.Height != height)
    {
        t.desc.Width = width;
        t.desc.Height = height;
        t.desc.Format = format;
        t.desc.Usage = D3D11_USAGE_DEFAULT;
        t.desc.BindFlags = 0;
        t.desc.MiscFlags = 0;
        d3d11_texture_init(d3d->device, &t);
    }
    d3d11_texture_upload(d3d->context, width, height, 0, format, frame, &t);
    // Chosen on each call, so a change to the menu filter setting takes effect with the next menu
    // frame. It picks from the fixed rows and does not follow the filter used for the core's
    // picture.
    t.sampler = d3d->samplers[host_settings()->bools.menu_linear_filter ? 1 : 2][0];
}

void d3d11_drv_set_menu_enable(void *data, bool state, bool full_screen)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    d3d->menu.enabled = state;
    d3d->menu.fullscreen = full_screen;
}

// The returned id is the address of the texture record, and 0 means failure. The caller owns it
// until it is passed to d3d11_unload_texture_now.
uintptr_t d3d11_load_texture_now(void *data, void *image_data, unsigned filter_type)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    texture_image *image = (texture_image *)image_data;
    if (!d3d || !image || !image->pixels || !image->width || !image->height)
        return 0;
    d3d11_texture_rec *t = (d3d11_texture_rec *)std::calloc(1, sizeof(*t));
    if (!t)
        return 0;
    t->desc.Width = image->width;
    t->desc.Height = image->height;
    t->desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    t->desc.Usage = D3D11_USAGE_DEFAULT;
    // Filter types 2 and 3 have mipmaps. The flag has to be set before d3d11_texture_init, which
    // works out the number of levels from it.
    if (filter_type == 2 || filter_type == 3)
        t->desc.MiscFlags = D3D11_RESOURCE_MISC_GENERATE_MIPS;
    d3d11_texture_init(d3d->device, t);
    if (!t->handle)
    {
        std::free(t);
        return 0;
    }
    d3d11_texture_upload(d3d->context, image->width, image->height, 0, DXGI_FORMAT_B8G8R8A8_UNORM,
                         image->pixels, t);
    // Types 0 and 2 sample linearly, 1 and 3 by nearest point, all clamped at the edges.
    t->sampler = d3d->samplers[(filter_type == 0 || filter_type == 2) ? 1 : 2][1];
    return (uintptr_t)t;
}

void d3d11_unload_texture_now(uintptr_t id)
{
    d3d11_texture_rec *t = (d3d11_texture_rec *)id;
    if (!t)
        return;
    d3d11_texture_release(t);
    std::free(t);
}

// With threaded video, textures are made and released on the video thread that owns the device.
struct d3d11_texture_job
{
    void *data;
    void *image;
    unsigned filter;
    // Filled in by the load job and read by the unload job.
    uintptr_t id;
};

int d3d11_load_texture_job(void *p)
{
    d3d11_texture_job *job = (d3d11_texture_job *)p;
    job->id = d3d11_load_texture_now(job->data, job->image, job->filter);
    return job->id != 0;
}

int d3d11_unload_texture_job(void *p)
{
    d3d11_unload_texture_now(((d3d11_texture_job *)p)->id);
    return 1;
}

// The thread is the one that ran d3d11_drv_init. Code already on it does the work directly and
// does not send a job to itself.
bool on_device_thread(void *data)
{
    return data && pthread_equal(((d3d11_driver_state *)data)->thread, pthread_self());
}

uintptr_t d3d11_drv_load_texture(void *data, void *image, bool threaded, unsigned filter_type)
{
    if (!threaded || on_device_thread(data))
        return d3d11_load_texture_now(data, image, filter_type);
    // The job lives on this stack and its id is read right after the call, so the call must not
    // return before the job has run on the video thread.
    d3d11_texture_job job = {data, image, filter_type, 0};
    video_thread_texture_load(&job, d3d11_load_texture_job);
    return job.id;
}

void d3d11_drv_unload_texture(void *data, bool threaded, uintptr_t id)
{
    if (!id)
        return;
    if (!threaded || on_device_thread(data))
    {
        d3d11_unload_texture_now(id);
        return;
    }
    d3d11_texture_job job = {data, nullptr, 0, id};
    video_thread_texture_load(&job, d3d11_unload_texture_job);
}

void d3d11_drv_set_osd_msg(void *data, const char *msg, const font_params *params, void *font)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    // Text can be drawn only while a frame is being built and the sprite state is bound; at other
    // times the message is dropped.
    if (d3d && d3d->sprites.enabled)
        font_driver_render_msg(d3d, msg, params, (font_handle_t *)font);
}

void d3d11_drv_set_aspect_ratio(void *data, unsigned)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    d3d->keep_aspect = true;
    // The new rectangle is worked out with the next frame, not here.
    d3d->resize_viewport = true;
}

void d3d11_drv_apply_state_changes(void *data)
{
    if (data)
        ((d3d11_driver_state *)data)->resize_viewport = true;
}

video_shader_t *d3d11_drv_get_current_shader(void *data)
{
    return data ? ((d3d11_driver_state *)data)->shader_preset : nullptr;
}

bool d3d11_drv_get_hw_render_interface(void *data, const vexa_hw_render_interface **iface)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d || !iface)
        return false;
    *iface = (const vexa_hw_render_interface *)&d3d->hw_iface;
    // iface points to the record even when the answer is false, so callers have to go by the
    // return value.
    return d3d->hw_iface_available;
}

void d3d11_drv_show_mouse(void *data, bool state)
{
    uwp_show_mouse_cursor(data, state);
}

const video_poke_interface_t d3d11_poke = []
{
    video_poke_interface_t p{};
    p.get_flags = d3d_get_flags;
    p.load_texture = d3d11_drv_load_texture;
    p.unload_texture = d3d11_drv_unload_texture;
    p.set_filtering = d3d11_drv_set_filtering;
    p.set_aspect_ratio = d3d11_drv_set_aspect_ratio;
    p.apply_state_changes = d3d11_drv_apply_state_changes;
    p.set_texture_frame = d3d11_drv_set_menu_frame;
    p.set_texture_enable = d3d11_drv_set_menu_enable;
    p.set_osd_msg = d3d11_drv_set_osd_msg;
    p.show_mouse = d3d11_drv_show_mouse;
    p.get_current_shader = d3d11_drv_get_current_shader;
    p.get_hw_render_interface = d3d11_drv_get_hw_render_interface;
    return p;
}();

void d3d11_drv_poke_interface(void *, const video_poke_interface_t **iface)
{
    *iface = &d3d11_poke;
}

// Overlays.

void d3d11_overlay_enable(void *data, bool state)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return;
    d3d->overlays.enabled = state;
    // The mouse cursor is shown and hidden together with the overlay.
    uwp_show_mouse_cursor(nullptr, state);
}

void d3d11_overlay_full_screen(void *data, bool enable)
{
    if (data)
        ((d3d11_driver_state *)data)->overlays.fullscreen = enable;
}

// Calls fn on the mapped vertex of image index (nothing when the map fails).
template <class Fn>
void with_overlay_vertex(d3d11_driver_state *d3d, unsigned index, Fn fn)
{
    if (!d3d || index >= d3d->overlays.count || !d3d->overlays.vbo)
        return;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Leaves the vertices of the other images as they are, which a discarding map would not: each
    // call changes a few fields of one vertex.
    if (FAILED(d3d->context->Map(d3d->overlays.vbo, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped)) ||
        !mapped.pData)
        return;
    fn(((d3d11_sprite_vertex *)mapped.pData)[index]);
    d3d->context->Unmap(d3d->overlays.vbo, 0);
}

// Sets which part of the image is shown, as a corner with a width and height. d3d11_overlay_load
// starts with the whole image, 0, 0, 1, 1.
void d3d11_overlay_tex_geom(void *data, unsigned index, float x, float y, float w, float h)
{
    with_overlay_vertex((d3d11_driver_state *)data, index,
                        [&](d3d11_sprite_vertex &v)
                        {
                            v.coords[0] = x;
                            v.coords[1] = y;
                            v.coords[2] = w;
                            v.coords[3] = h;
                        });
}

// Sets where the image is placed, in the same corner and size form as the texture part.
void d3d11_overlay_vertex_geom(void *data, unsigned index, float x, float y, float w, float h)
{
    with_overlay_vertex((d3d11_driver_state *)data, index,
                        [&](d3d11_sprite_vertex &v)
                        {
                            v.pos[0] = x;
                            v.pos[1] = y;
                            v.pos[2] = w;
                            v.pos[3] = h;
                        });
}

void d3d11_overlay_set_alpha(void *data, unsigned index, float mod)
{
    with_overlay_vertex((d3d11_driver_state *)data, index,
                        [&](d3d11_sprite_vertex &v)
                        {
                            // The colour stays white and the alpha goes into the top byte: a mod
                            // of 0.5 gives 127.5, cut to 127, so 0x7FFFFFFF. Expects mod in 0..1.
                            uint32_t c = 0x00FFFFFFu | ((uint32_t)(mod * 255.0f) << 24);
                            for (auto &k : v.colors)
                                k = c;
                        });
}

bool d3d11_overlay_load(void *data, const texture_image *images, unsigned count)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return false;
    // The old set goes first, whatever follows, so an empty list is a way to remove the overlays
    // and counts as success.
    d3d11_free_overlays(d3d);
    if (!count || !images)
        return true;
    d3d->overlays.textures = (d3d11_texture_rec *)std::calloc(count, sizeof(d3d11_texture_rec));
    if (!d3d->overlays.textures)
        return false;
    // One vertex per image, zeroed at the start. Its index is the image's index in the overlay
    // calls and in the draw loop.
    std::vector<d3d11_sprite_vertex> verts(count);
    for (unsigned i = 0; i < count; i++)
    {
        d3d11_texture_rec &t = d3d->overlays.textures[i];
        t.desc.Width = images[i].width;
        t.desc.Height = images[i].height;
        t.desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        t.desc.Usage = D3D11_USAGE_DEFAULT;
        if (images[i].pixels && images[i].width && images[i].height)
        {
            d3d11_texture_init(d3d->device, &t);
            d3d11_texture_upload(d3d->context, images[i].width, images[i].height, 0,
                                 DXGI_FORMAT_B8G8R8A8_UNORM, images[i].pixels, &t);
        }
        // Until the geometry calls arrive, an image is opaque and covers the whole 0..1 area.
        d3d11_sprite_vertex &v = verts[i];
        for (auto &c : v.colors)
            c = 0xFFFFFFFFu;
        v.pos[2] = v.pos[3] = 1.0f;
        v.coords[2] = v.coords[3] = 1.0f;
        v.params[0] = 1.0f;
    }
    // Set before the vertex buffer is made, because d3d11_free_overlays releases as many textures
    // as count says; with 0 a failure below would leave them behind.
    d3d->overlays.count = count;
    if (!make_buffer(d3d->device, (UINT)(sizeof(d3d11_sprite_vertex) * count), D3D11_USAGE_DYNAMIC,
                     D3D11_BIND_VERTEX_BUFFER, verts.data(), &d3d->overlays.vbo))
    {
        d3d11_free_overlays(d3d);
        return false;
    }
    return true;
}

// Filled by position, so the order must follow the members of video_overlay_interface_t.
const video_overlay_interface_t d3d11_overlay = {
    d3d11_overlay_enable,      d3d11_overlay_load,        d3d11_overlay_tex_geom,
    d3d11_overlay_vertex_geom, d3d11_overlay_full_screen, d3d11_overlay_set_alpha};

void d3d11_drv_overlay_interface(void *, const video_overlay_interface_t **iface)
{
    *iface = &d3d11_overlay;
}

} // namespace

// A const object at namespace scope is private to its source file in C++. This declaration gives
// it external linkage so the driver list can refer to it.
extern const video_driver_t video_d3d11;
// Also filled by position; null marks an entry this driver does not provide, and the stubs answer
// a fixed value.
const video_driver_t video_d3d11 = {d3d11_drv_init,
                                    d3d11_drv_frame,
                                    d3d11_drv_set_nonblock,
                                    d3d11_drv_alive,
                                    d3d11_drv_focus,
                                    stub_return_false<void *, bool>,
                                    stub_return_true<void *>,
                                    d3d11_drv_set_shader,
                                    d3d11_drv_free,
                                    "d3d11",
                                    nullptr,
                                    d3d11_drv_set_rotation,
                                    d3d11_drv_viewport_info,
                                    nullptr,
                                    nullptr,
                                    d3d11_drv_overlay_interface,
                                    d3d11_drv_poke_interface,
                                    nullptr,
                                    stub_return_true<void *>};
