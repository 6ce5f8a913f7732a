// Programs of the "d3d11" driver: the compiler wrapper, the stock programs, and slang presets
// (loading, each pass through the slang pipeline to HLSL and the compiler, pass sizes, and the
// per-frame pass loop).
#include "gfx/backends/d3d11_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <formats/image.h>
#include <log/log.h>

#include "gfx/backends/dxgi_common.h"

namespace
{

// Program for ready-made vertices, tinting the texture by the vertex colour. HLSL packing puts the
// matrix in bytes 0 to 63, OutputSize at 64 and time at 72, so a block bound to b0 needs the same
// offsets. The vertex inputs have to agree with quad_layout.
const char stock_quad[] = R"(
cbuffer UBO : register(b0)
{
    float4x4 modelViewProj;
    float2 OutputSize;
    float time;
};
struct VSInput
{
    float2 position : POSITION;
    float2 texcoord : TEXCOORD0;
    float4 color : COLOR;
};
struct PSInput
{
    float4 position : SV_POSITION;
    float2 texcoord : TEXCOORD0;
    float4 color : COLOR;
};
PSInput VSMain(VSInput input)
{
    PSInput output;
    output.position = mul(modelViewProj, float4(input.position, 0.0, 1.0));
    output.texcoord = input.texcoord;
    output.color = input.color;
    return output;
}
SamplerState s0 : register(s0);
Texture2D<float4> t0 : register(t0);
float4 PSMain(PSInput input) : SV_TARGET
{
    return input.color * t0.Sample(s0, input.texcoord);
}
)";

// One point per rectangle: position and size in 0..1 from the top left, expanded into a strip.
const char stock_sprite[] = R"(
struct VSInput
{
    float4 position : POSITION;
    float4 texcoord : TEXCOORD0;
    float4 color0 : COLOR0;
    float4 color1 : COLOR1;
    float4 color2 : COLOR2;
    float4 color3 : COLOR3;
    float2 params : PARAMS;
};
struct GSInput
{
    float4 position : POSITION;
    float4 texcoord : TEXCOORD0;
    float4 color0 : COLOR0;
    float4 color1 : COLOR1;
    float4 color2 : COLOR2;
    float4 color3 : COLOR3;
};
struct PSInput
{
    float4 position : SV_POSITION;
    float2 texcoord : TEXCOORD0;
    float4 color : COLOR;
};
GSInput VSMain(VSInput input)
{
    GSInput output;
    float4 p = input.position * 2.0;
    p.xy += p.zw * (1.0 - input.params.x) * 0.5;
    p.zw *= input.params.x;
    p.w = -p.w;
    p.x = p.x - 1.0;
    p.y = 1.0 - p.y;
    output.position = p;
    output.texcoord = input.texcoord;
    output.color0 = input.color0;
    output.color1 = input.color1;
    output.color2 = input.color2;
    output.color3 = input.color3;
    return output;
}
[maxvertexcount(4)]
void GSMain(point GSInput input[1], inout TriangleStream<PSInput> stream)
{
    PSInput output;
    output.position.zw = float2(0.0, 1.0);

    output.position.xy = input[0].position.xy + input[0].position.zw * float2(1.0, 0.0);
    output.texcoord = input[0].texcoord.xy + input[0].texcoord.zw * float2(1.0, 0.0);
    output.color = input[0].color0;
    stream.Append(output);

    output.position.xy = input[0].position.xy;
    output.texcoord = input[0].texcoord.xy;
    output.color = input[0].color1;
    stream.Append(output);

    output.position.xy = input[0].position.xy + input[0].position.zw;
    output.texcoord = input[0].texcoord.xy + input[0].texcoord.zw;
    output.color = input[0].color2;
    stream.Append(output);

    output.position.xy = input[0].position.xy + input[0].position.zw * float2(0.0, 1.0);
    output.texcoord = input[0].texcoord.xy + input[0].texcoord.zw * float2(0.0, 1.0);
    output.color = input[0].color3;
    stream.Append(output);
}
SamplerState s0 : register(s0);
Texture2D<float4> t0 : register(t0);
float4 PSMain(PSInput input) : SV_TARGET
{
    return input.color * t0.Sample(s0, input.texcoord);
}
float4 PSMainA8(PSInput input) : SV_TARGET
{
    return float4(input.color.rgb, input.color.a * t0.Sample(s0, input.texcoord).a);
}
)";

void log_compile_error(ID3DBlob *errors)
{
    // The compiler may fail without producing a message blob, for instance when a source file
    // cannot be opened; an empty text is logged then.
    const char *text = errors && errors->GetBufferPointer() ? (const char *)errors->GetBufferPointer() : "";
    log_error("D3DCompile failed :\n%s\n", text);
}

// Compiles one stage; false (logged) on failure.
bool compile_stage(const char *src, size_t size, const char *name, const char *entry, const char *target,
                   ID3DBlob **out)
{
    ID3DBlob *errors = nullptr;
    HRESULT hr;
    *out = nullptr;
    if (src)
        hr = D3DCompile(src, size, name, nullptr, nullptr, entry, target, 0, 0, out, &errors);
    else
    {
        // Without source text, name is taken as the path of a file to compile; with source text it
        // just labels the messages.
        std::wstring wide(name, name + std::strlen(name));
        hr = D3DCompileFromFile(wide.c_str(), nullptr, nullptr, entry, target, 0, 0, out, &errors);
    }
    if (FAILED(hr))
    {
        // Logged before the release, because the text lives inside the blob.
        log_compile_error(errors);
        d3d11_release(errors);
        d3d11_release_ptr(*out);
        return false;
    }
    // A successful compile can also return a blob holding warnings, so it is released here as
    // well.
    d3d11_release(errors);
    return true;
}

// Writes text to path through a temporary name renamed into place; logs a failed write.
void write_dump(const char *path, const char *text)
{
    // The text goes to a neighbouring temporary file first, so a failed write does not leave a
    // partial dump under the final name.
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    bool ok = f != nullptr;
    if (f)
    {
        size_t len = text ? std::strlen(text) : 0;
        ok = std::fwrite(text ? text : "", 1, len, f) == len;
        // fclose comes first in the condition so that the file is closed even after a short write.
        // Its result counts too, because buffered data may reach the disk no earlier than this.
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok)
        ok = std::rename(tmp.c_str(), path) == 0;
    if (!ok)
    {
        std::remove(tmp.c_str());
        log_error("[D3D11]: Could not write \"%s\".\n", path);
    }
}

} // namespace

// Compiles the stages whose entry name is given and creates their device objects in out. A stage
// without an entry leaves its field alone, so two calls can fill one set, as the preset loader
// does with its separate vertex and pixel texts. On false, out may still hold the objects that did
// succeed, and the caller has to release them.
bool d3d11_compile_shader(ID3D11Device *device, const char *src, size_t size, const char *name, const char *vs_entry,
                          const char *ps_entry, const char *gs_entry, const D3D11_INPUT_ELEMENT_DESC *layout,
                          unsigned layout_count, d3d11_shader_set *out)
{
    if (src && !size)
        size = std::strlen(src);
    ID3DBlob *vs = nullptr, *ps = nullptr, *gs = nullptr;
    bool ok = true;
    // A failure does not stop the remaining stages, so one call logs the errors of them all.
    if (vs_entry && !compile_stage(src, size, name, vs_entry, "vs_4_0", &vs))
        ok = false;
    if (ps_entry && !compile_stage(src, size, name, ps_entry, "ps_4_0", &ps))
        ok = false;
    if (gs_entry && !compile_stage(src, size, name, gs_entry, "gs_4_0", &gs))
        ok = false;
    if (vs)
    {
        if (FAILED(device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &out->vs)))
        {
            out->vs = nullptr;
            ok = false;
        }
        // Direct3D checks the layout against the input signature in the vertex bytecode, so it has
        // to be created while that blob is still alive.
        if (layout && FAILED(device->CreateInputLayout(layout, layout_count, vs->GetBufferPointer(),
                                                       vs->GetBufferSize(), &out->layout)))
        {
            out->layout = nullptr;
            ok = false;
        }
    }
    if (ps && FAILED(device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &out->ps)))
    {
        out->ps = nullptr;
        ok = false;
    }
    if (gs && FAILED(device->CreateGeometryShader(gs->GetBufferPointer(), gs->GetBufferSize(), nullptr, &out->gs)))
    {
        out->gs = nullptr;
        ok = false;
    }
    // The device objects do not depend on the blobs once created.
    d3d11_release(vs);
    d3d11_release(ps);
    d3d11_release(gs);
    return ok;
}

// Builds the three stock programs and stops at the first failure, leaving those already built in
// the driver state for its owner to release.
bool d3d11_init_stock_shaders(d3d11_driver_state *d3d, bool menu_backgrounds)
{
    // Two floats, two floats and four floats put the fields at bytes 0, 8 and 16. The strip path
    // of d3d11_display_draw writes its vertices to these same offsets.
    static const D3D11_INPUT_ELEMENT_DESC quad_layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // Four packed colours fill bytes 0 to 15, followed by position, texture rectangle and
    // parameters, 56 bytes in total. The order of the elements is free, but the offsets have to
    // match d3d11_sprite_vertex.
    static const D3D11_INPUT_ELEMENT_DESC sprite_layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 2, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 3, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"PARAMS", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 48, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    if (!d3d11_compile_shader(d3d->device, stock_quad, 0, "stock_quad", "VSMain", "PSMain", nullptr, quad_layout, 3,
                              &d3d->shaders[D3D11_PIPELINE_TEXTURED_QUAD]))
        return false;
    // The vertex stage scales around the centre: a sprite at x 0.4 with width 0.2 and scale 0.5
    // ends up between -0.1 and 0.1 in clip space, still centred on 0.5 of the screen. It also
    // negates the height, because clip space points up while sprite positions count down.
    if (!d3d11_compile_shader(d3d->device, stock_sprite, 0, "stock_sprite", "VSMain", "PSMain", "GSMain",
                              sprite_layout, 7, &d3d->sprites.shader))
        return false;
    // An A8 texture samples as zero in red, green and blue, so this entry takes the colour from
    // the vertex and uses the texture for alpha alone.
    if (!d3d11_compile_shader(d3d->device, stock_sprite, 0, "stock_sprite_a8", "VSMain", "PSMainA8", "GSMain",
                              sprite_layout, 7, &d3d->sprites.shader_font))
        return false;
    // The menu background programs (ids 57-62) are not built into this driver: the display
    // record skips their draws.
    (void)menu_backgrounds;
    return true;
}

// Presets.

void d3d11_free_shader_preset(d3d11_driver_state *d3d)
{
    // A null preset means there is nothing to release, so repeated calls do no harm. A partly
    // loaded preset may be passed too, which is how the loader cleans up after a failure.
    if (!d3d->shader_preset)
        return;
    // The second bound matters when the loader rejects a preset for having too many passes: the
    // count is then larger than the pass array.
    for (unsigned i = 0; i < d3d->shader_preset->passes && i < D3D11_MAX_PASSES; i++)
    {
        d3d11_pass_rec &p = d3d->pass[i];
        d3d11_shader_set_release(&p.shader);
        for (auto &b : p.buffers)
            d3d11_release_ptr(b);
        d3d11_texture_release(&p.rt);
        d3d11_texture_release(&p.feedback);
        slang_pass_semantics_free(&p.semantics);
        std::free(d3d->shader_preset->pass[i].vertex);
        std::free(d3d->shader_preset->pass[i].fragment);
        d3d->shader_preset->pass[i].vertex = nullptr;
        d3d->shader_preset->pass[i].fragment = nullptr;
        // Clears the released pointers and semantics, so the next preset starts from zeroed
        // records and the null tests in the pass loop hold.
        std::memset(&p, 0, sizeof(p));
    }
    for (unsigned i = 0; i < d3d->shader_preset->luts && i < GFX_MAX_TEXTURES; i++)
    {
        d3d11_texture_release(&d3d->luts[i]);
        std::memset(&d3d->luts[i], 0, sizeof(d3d->luts[i]));
    }
    // Starts at 1 because slot 0 is the current frame, the input of the first pass, which outlives
    // the preset.
    for (unsigned i = 1; i < D3D11_MAX_FRAME_TEXTURES; i++)
    {
        d3d11_texture_release(&d3d->frame.texture[i]);
        std::memset(&d3d->frame.texture[i], 0, sizeof(d3d->frame.texture[i]));
    }
    std::free(d3d->shader_preset);
    d3d->shader_preset = nullptr;
    d3d->init_history = false;
    d3d->resize_chain = false;
}

// Replaces the current preset. The old one is dropped before path or type is looked at, so an
// empty path returns true with no preset, and a failed load returns false with no preset rather
// than the former one.
bool d3d11_drv_set_shader(void *data, unsigned type, const char *path)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return false;
    // Submits the queued commands before the objects they refer to are released.
    d3d->context->Flush();
    d3d11_free_shader_preset(d3d);
    if (!path || !*path)
        return true;
    if (type != SHADER_TYPE_SLANG)
    {
        log_warn("[D3D11]: Only Slang shaders are supported. Falling back to stock.\n");
        return false;
    }
    // Zeroed memory lets the failure path run at once: a count of zero skips the loops, and null
    // text pointers can be passed to free.
    d3d->shader_preset = (video_shader_t *)std::calloc(1, sizeof(video_shader_t));
    if (!d3d->shader_preset)
        return false;
    // Shared exit for the steps below; it also undoes the passes and textures finished before the
    // failing one.
    auto fail = [&]() {
        d3d11_free_shader_preset(d3d);
        return false;
    };
    if (!video_shader_load_preset(path, d3d->shader_preset))
        return fail();
    video_shader_t *preset = d3d->shader_preset;
    if (preset->passes > D3D11_MAX_PASSES)
        return fail();

    // Inputs are matched by semantic index, so the vertex program generated for a pass reads bytes
    // 0 to 7 as TEXCOORD0 and bytes 8 to 15 as TEXCOORD1.
    static const D3D11_INPUT_ELEMENT_DESC pass_layout[] = {
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    for (unsigned i = 0; i < preset->passes; i++)
    {
        d3d11_pass_rec &p = d3d->pass[i];
        // The map takes addresses, not values. The pass loop reads through them in each frame, so
        // it picks up views and sizes that are recreated or swapped later; the records they point
        // into therefore have to stay where they are in the driver state.
        slang_semantics_map_t map{};
        auto tex = [&](slang_texture_semantic_t s, d3d11_texture_rec *t, size_t stride) {
            map.textures[s].image = &t->view;
            map.textures[s].image_stride = stride;
            map.textures[s].size = t->size_data;
            map.textures[s].size_stride = stride;
        };
        tex(SLANG_TEXTURE_ORIGINAL, &d3d->frame.texture[0], 0);
        tex(SLANG_TEXTURE_SOURCE, i ? &d3d->pass[i - 1].rt : &d3d->frame.texture[0], 0);
        tex(SLANG_TEXTURE_ORIGINAL_HISTORY, &d3d->frame.texture[0], sizeof(d3d11_texture_rec));
        // The stride is the distance between neighbouring records: two strides past
        // pass[0].rt.view lies pass[2].rt.view. The single textures above use a stride of zero.
        tex(SLANG_TEXTURE_PASS_OUTPUT, &d3d->pass[0].rt, sizeof(d3d11_pass_rec));
        tex(SLANG_TEXTURE_PASS_FEEDBACK, &d3d->pass[0].feedback, sizeof(d3d11_pass_rec));
        tex(SLANG_TEXTURE_USER, &d3d->luts[0], sizeof(d3d11_texture_rec));
        map.uniforms[SLANG_SEMANTIC_MVP] = d3d->mvp;
        // This points into the pass's target record, so size_data has to be filled even for a pass
        // that gets no texture of its own.
        map.uniforms[SLANG_SEMANTIC_OUTPUT] = p.rt.size_data;
        map.uniforms[SLANG_SEMANTIC_FINAL_VIEWPORT] = d3d->frame.output_size;
        map.uniforms[SLANG_SEMANTIC_FRAME_COUNT] = &p.frame_count;
        map.uniforms[SLANG_SEMANTIC_FRAME_DIRECTION] = &p.frame_direction;
        if (!slang_process_pass(preset, i, SHADER_TYPE_HLSL, 40, &map, &p.semantics))
            return fail();

        // These names label compile errors and double as the dump files' paths, next to the pass's
        // source.
        char vs_path[4096], ps_path[4096];
        std::snprintf(vs_path, sizeof(vs_path), "%s.vs.hlsl", preset->pass[i].path);
        std::snprintf(ps_path, sizeof(ps_path), "%s.ps.hlsl", preset->pass[i].path);
        const char *vs_text = preset->pass[i].vertex;
        const char *ps_text = preset->pass[i].fragment;
        bool ok = vs_text && d3d11_compile_shader(d3d->device, vs_text, 0, vs_path, "main", nullptr, nullptr,
                                                  pass_layout, 2, &p.shader);
        // ok stands last so that the pixel stage is compiled, and its errors logged, even when the
        // vertex stage has failed.
        ok = ps_text && d3d11_compile_shader(d3d->device, ps_text, 0, ps_path, nullptr, "main", nullptr, nullptr, 0,
                                             &p.shader) &&
             ok;
        if (!ok)
        {
            // Saves the generated HLSL so that the logged errors can be looked up in it. A missing
            // text gives an empty file.
            write_dump(vs_path, vs_text);
            write_dump(ps_path, ps_text);
        }
        // The text is not needed once compiled. Setting the pointers to null keeps
        // d3d11_free_shader_preset from freeing them a second time.
        std::free(preset->pass[i].vertex);
        std::free(preset->pass[i].fragment);
        preset->pass[i].vertex = nullptr;
        preset->pass[i].fragment = nullptr;
        if (!p.shader.vs || !p.shader.ps || !p.shader.layout)
            return fail();
        for (int b = 0; b < SLANG_CBUFFER_MAX; b++)
        {
            // A block of size zero gets no buffer, and its null slot makes the pass loop skip it.
            if (!p.semantics.cbuffers[b].size)
                continue;
            D3D11_BUFFER_DESC desc{};
            desc.ByteWidth = p.semantics.cbuffers[b].size;
            // The pass loop maps these buffers with WRITE_DISCARD, which requires dynamic usage
            // and CPU write access.
            desc.Usage = D3D11_USAGE_DYNAMIC;
            desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
            if (FAILED(d3d->device->CreateBuffer(&desc, nullptr, &p.buffers[b])))
            {
                p.buffers[b] = nullptr;
                return fail();
            }
        }
    }

    for (unsigned i = 0; i < preset->luts && i < GFX_MAX_TEXTURES; i++)
    {
        texture_image image{};
        image.supports_rgba = true;
        if (!image_texture_load(&image, preset->lut[i].path))
        {
            log_error("[D3D11]: Failed to load texture image from: \"%s\"\n", preset->lut[i].path);
            return fail();
        }
        d3d11_texture_rec &t = d3d->luts[i];
        t.desc.Width = image.width;
        t.desc.Height = image.height;
        t.desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        t.desc.Usage = D3D11_USAGE_DEFAULT;
        t.desc.BindFlags = 0;
        t.desc.MiscFlags = preset->lut[i].mipmap ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
        d3d11_texture_init(d3d->device, &t);
        d3d11_texture_upload(d3d->context, image.width, image.height, 0, DXGI_FORMAT_R8G8B8A8_UNORM, image.pixels, &t);
        // The decoded pixels belong to this function and are freed before the texture is checked,
        // so the failure path does not leak them.
        std::free(image.pixels);
        if (!t.handle)
            return fail();
    }
    // The targets are not created here, since their sizes depend on the viewport. The flags mark
    // the work as pending, and d3d11_drv_resize_chain clears the first one.
    d3d->resize_chain = true;
    d3d->init_history = true;
    return true;
}

// Works out the size of each pass and recreates its targets. width and height come in as the size
// of the source and are then carried along, so the output size of one pass is the source size of
// the next.
void d3d11_drv_resize_chain(d3d11_driver_state *d3d, unsigned width, unsigned height)
{
    video_shader_t *preset = d3d->shader_preset;
    if (!preset)
        return;
    unsigned vp_w = d3d->vp.width, vp_h = d3d->vp.height;
    for (unsigned i = 0; i < preset->passes; i++)
    {
        const video_shader_pass_t &sp = preset->pass[i];
        d3d11_pass_rec &p = d3d->pass[i];
        if (sp.fbo.valid)
        {
            auto axis = [](shader_scale_type_t type, float scale, unsigned abs, unsigned prev, unsigned vp) {
                unsigned v;
                switch (type)
                {
                case SHADER_SCALE_SOURCE:
                    // A source width of 256 at scale 2 gives 512, whereas a viewport scale of 0.5
                    // on 1920 gives 960.
                    v = (unsigned)((float)prev * scale);
                    break;
                case SHADER_SCALE_ABSOLUTE:
                    v = abs;
                    break;
                default:
                    v = (unsigned)((float)vp * scale);
                    break;
                }
                // A zero, from a tiny scale or an absolute size left unset, falls back to the
                // viewport, because a texture cannot have an empty side.
                return v ? v : vp;
            };
            width = axis(sp.fbo.type_x, sp.fbo.scale_x, sp.fbo.abs_x, width, vp_w);
            // A pass without its own scale that is not the last one takes neither branch and keeps
            // the size of the pass before it.
            height = axis(sp.fbo.type_y, sp.fbo.scale_y, sp.fbo.abs_y, height, vp_h);
        }
        else if (i == preset->passes - 1)
        {
            width = vp_w;
            height = vp_h;
        }
        // A bounded size: a preset cannot ask for more than the device offers.
        if (width > 16384)
            width = 16384;
        if (height > 16384)
            height = 16384;
        log_info("[D3D11]: Updating framebuffer size %u x %u.\n", width, height);

        d3d11_texture_release(&p.rt);
        d3d11_texture_release(&p.feedback);
        // A last pass that matches the viewport exactly needs no texture, as it can be drawn
        // straight to the screen. Its size is still stored, because the output-size uniform points
        // at it, and the missing handle is what makes d3d11_run_passes return null.
        if (i == preset->passes - 1 && width == vp_w && height == vp_h)
        {
            p.rt.size_data[0] = (float)width;
            p.rt.size_data[1] = (float)height;
            p.rt.size_data[2] = 1.0f / (float)width;
            p.rt.size_data[3] = 1.0f / (float)height;
            continue;
        }
        p.viewport = {0, 0, (float)width, (float)height, 0.0f, 1.0f};
        p.rt.desc = {};
        p.rt.desc.Width = width;
        p.rt.desc.Height = height;
        p.rt.desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        p.rt.desc.Usage = D3D11_USAGE_DEFAULT;
        p.rt.desc.Format = pass_format_to_dxgi(p.semantics.format);
        d3d11_texture_init(d3d->device, &p.rt);
        if (sp.feedback)
        {
            // Feedback uses the same description as the target, because the two records trade
            // places from frame to frame.
            p.feedback.desc = p.rt.desc;
            d3d11_texture_init(d3d->device, &p.feedback);
        }
    }
    d3d->resize_chain = false;
}

// Runs the chain and returns the texture holding its result; with no passes that is the current
// frame. Null means a pass without a texture was reached: its program, uniforms and inputs are
// bound, and the caller still has to set a target and viewport and draw it. A preset must be
// loaded, and its targets sized, before the call.
d3d11_texture_rec *d3d11_run_passes(d3d11_driver_state *d3d, uint64_t frame_count, bool rewinding,
                                    ID3D11RenderTargetView *)
{
    video_shader_t *preset = d3d->shader_preset;
    ID3D11DeviceContext *ctx = d3d->context;
    for (unsigned i = 0; i < preset->passes; i++)
        if (preset->pass[i].feedback)
        {
            // Swapped before the first pass runs, so the output of the last frame becomes this
            // frame's feedback for the whole chain, and the older texture is drawn over.
            d3d11_texture_rec t = d3d->pass[i].rt;
            d3d->pass[i].rt = d3d->pass[i].feedback;
            d3d->pass[i].feedback = t;
        }
    d3d11_texture_rec *running = &d3d->frame.texture[0];
    for (unsigned i = 0; i < preset->passes; i++)
    {
        d3d11_pass_rec &p = d3d->pass[i];
        d3d11_set_shader_set(ctx, &p.shader);
        unsigned mod = preset->pass[i].frame_count_mod;
        // A modulus keeps the counter within a range: frame 130 with a modulus of 60 is seen as
        // 10. Zero means no wrapping and avoids a division by zero.
        p.frame_count = (uint32_t)(mod ? frame_count % mod : frame_count);
        p.frame_direction = rewinding ? -1 : 1;
        for (int b = 0; b < SLANG_CBUFFER_MAX; b++)
        {
            const slang_cbuffer_t &cb = p.semantics.cbuffers[b];
            if (!p.buffers[b] || !cb.uniforms)
                continue;
            D3D11_MAPPED_SUBRESOURCE mapped{};
            // WRITE_DISCARD hands out memory with undefined contents, so the uniforms are copied
            // afresh each time instead of just the changed ones.
            if (SUCCEEDED(ctx->Map(p.buffers[b], 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)) && mapped.pData)
            {
                // An entry of size zero ends the list. Entries that would run past the end of the
                // block are left out.
                for (const slang_uniform_binding_t *u = cb.uniforms; u->size; u++)
                    if (u->data && u->offset + u->size <= cb.size)
                        std::memcpy((uint8_t *)mapped.pData + u->offset, u->data, u->size);
                ctx->Unmap(p.buffers[b], 0);
            }
            if (cb.stage_mask & SLANG_STAGE_VERTEX_MASK)
                ctx->VSSetConstantBuffers(cb.binding, 1, &p.buffers[b]);
            if (cb.stage_mask & SLANG_STAGE_FRAGMENT_MASK)
                ctx->PSSetConstantBuffers(cb.binding, 1, &p.buffers[b]);
        }
        // The previous pass's target is about to be read as a texture, and Direct3D refuses such a
        // binding while the resource is still bound for output.
        ctx->OMSetRenderTargets(0, nullptr, nullptr);
        // Slots this pass does not use stay null, so the calls below also clear what an earlier
        // pass bound there.
        ID3D11ShaderResourceView *views[SLANG_NUM_BINDINGS] = {};
        ID3D11SamplerState *samplers[SLANG_NUM_BINDINGS] = {};
        for (const slang_texture_binding_t *t = p.semantics.textures; t && t->texture; t++)
        {
            if (t->binding >= SLANG_NUM_BINDINGS)
                continue;
            // texture holds the address of a view field, read at this point, so the swap above and
            // any resize are taken into account.
            views[t->binding] = *(ID3D11ShaderResourceView **)t->texture;
            // Values outside the sampler table fall back to its first entry instead of indexing
            // past the end.
            unsigned filter = (unsigned)t->filter < 3 ? (unsigned)t->filter : 0;
            unsigned wrap = (unsigned)t->wrap < 4 ? (unsigned)t->wrap : 0;
            samplers[t->binding] = d3d->samplers[filter][wrap];
        }
        ctx->PSSetShaderResources(0, SLANG_NUM_BINDINGS, views);
        ctx->PSSetSamplers(0, SLANG_NUM_BINDINGS, samplers);
        if (!p.rt.handle)
            return nullptr;
        ctx->OMSetRenderTargets(1, &p.rt.rt_view, nullptr);
        ctx->RSSetViewports(1, &p.viewport);
        // Four vertices come from the buffer bound at this point; the loop binds none itself, so
        // the caller has to set it up beforehand.
        ctx->Draw(4, 0);
        running = &p.rt;
    }
    return running;
}
