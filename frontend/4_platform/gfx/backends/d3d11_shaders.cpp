// Programs of the "d3d11" driver: the compiler wrapper, the stock programs, and slang presets
// (loading, each pass through the slang pipeline to HLSL and the compiler, pass sizes, and the
// per-frame pass loop).
#include "4_platform/gfx/backends/d3d11_common.h"
#include "4_platform/gfx/backends/d3d_common/d3d_shaders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <formats/image.h>
#include <log/log.h>

#include "4_platform/gfx/backends/dxgi_common.h"

namespace
{

// The textured quad. Its constant block must match d3d11_uniform field by field: 64 bytes of
// matrix, 8 of output size and 4 of time, with the C++ side padding the total to 80. The sampled
// texel is multiplied by the vertex colour, so white leaves the texture unchanged.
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

// The menu's background programs (vev only). All read the stock constant block.
#define D3D11_MENU_UBO                                                                             \
    "cbuffer UBO : register(b0)\n"                                                                 \
    "{\n"                                                                                          \
    "    float4x4 modelViewProj;\n"                                                                \
    "    float2 OutputSize;\n"                                                                     \
    "    float time;\n"                                                                            \
    "};\n"

// Smooth 3D noise in the range 0 to 1, placed in front of both ribbon programs. Each corner of the
// unit cell around x gets a hash, and the eight are blended by the smoothed fraction. Steps in x,
// y and z add 1, 57 and 113 to the hash index, so the corner (1, 1, 1) is n + 171.
const char menu_noise[] = R"(
float iqhash(float n)
{
    return frac(sin(n) * 43758.5453);
}
float noise(float3 x)
{
    float3 p = floor(x);
    float3 f = frac(x);
    f = f * f * (3.0 - 2.0 * f);
    float n = p.x + p.y * 57.0 + 113.0 * p.z;
    return lerp(lerp(lerp(iqhash(n + 0.0), iqhash(n + 1.0), f.x), lerp(iqhash(n + 57.0), iqhash(n + 58.0), f.x), f.y),
                lerp(lerp(iqhash(n + 113.0), iqhash(n + 114.0), f.x), lerp(iqhash(n + 170.0), iqhash(n + 171.0), f.x),
                     f.y),
                f.z);
}
)";

// The full ribbon. The vertex stage bends the flat mesh with a cosine wave and noise, and writes
// clip space directly without the matrix. The pixel stage takes the surface normal from screen
// derivatives of the bent position. A part facing the viewer has a dot product of 1 and comes out
// black; a dot product of 0 gives (1 - cos 1) / 13, about 0.035, so the ribbon is only a faint
// grey added at its folds.
const char menu_ribbon[] = R"(
struct PSInput
{
    float4 position : SV_POSITION;
    float3 vEC : TEXCOORD0;
};
float wave(float3 x)
{
    return cos(x.z * 4.0) * cos(x.z + time / 10.0 + x.x);
}
PSInput VSMain(float2 position : POSITION)
{
    float3 v = float3(position.x, 0.0, 1.0 - position.y);
    v.y = wave(v) / 8.0;
    float3 m = v;
    m.x = (m.x - time / 5.0) / 4.0;
    m.z -= time / 10.0;
    m.y -= time / 100.0;
    float n = noise(m * 7.0);
    v.z -= n / 15.0;
    v.y -= n / 15.0 + cos(v.x * 2.0 - time / 2.0) / 5.0 - 0.3;
    v.y = -v.y;
    PSInput o;
    o.position = float4(v.x, v.y, 0.0, 1.0);
    o.vEC = v;
    return o;
}
float4 PSMain(PSInput input) : SV_TARGET
{
    float3 normal = normalize(cross(ddx(input.vEC), ddy(input.vEC)));
    float c = 1.0 - dot(normal, float3(0.0, 0.0, 1.0));
    c = (1.0 - cos(c * c)) / 13.0;
    return float4(c, c, c, 1.0);
}
)";

// The cheaper ribbon: the same kind of moving mesh, but in one flat grey, with no normals to work
// out per pixel.
const char menu_ribbon_simple[] = R"(
float4 VSMain(float2 position : POSITION) : SV_POSITION
{
    float3 v = float3(position.x, 0.0, position.y);
    float3 m = v;
    m.x += time / 2.0;
    m.z = v.z * 3.0;
    v.y = -(cos((v.x + v.z / 3.0 + time) * 2.0) / 10.0 + noise(m) / 4.0);
    return float4(v.x, v.y, 0.0, 1.0);
}
float4 PSMain() : SV_TARGET
{
    return float4(0.05, 0.05, 0.05, 1.0);
}
)";

// The quad of the pixel-position backgrounds (snow, bokeh, snowflake).
const char menu_quad_vs[] = R"(
struct PSInput
{
    float4 position : SV_POSITION;
    float2 texcoord : TEXCOORD0;
};
PSInput VSMain(float2 position : POSITION, float2 texcoord : TEXCOORD0)
{
    PSInput o;
    o.position = mul(modelViewProj, float4(position, 0.0, 1.0));
    o.texcoord = texcoord;
    return o;
}
)";

// Needs baseScale, density and speed defined ahead of it; d3d_menu_program_text supplies them. The
// screen is cut into cells and a cell holds a flake when its hash is at most 0.2 * density, so
// density 0.7 fills about 14 percent of them. A flake fades from its centre to nothing at
// baseScale / 40 of a cell. Eight layers of different scale and speed are summed into the alpha of
// a white pixel.
const char menu_snow[] = R"(
float rand(float2 co)
{
    return frac(sin(dot(co, float2(12.9898, 78.233))) * 43758.5453);
}
float dots(float2 c)
{
    float2 cell = floor(c * 20.0);
    float r = rand(cell);
    if (r > 0.005 * (density * 40.0))
        return 0.0;
    float2 d = frac(c * 20.0) - (float2(frac(r * 2.0), r) + 2.0) * 0.25;
    return cos(clamp(length(d) * (40.0 / baseScale), 0.0, 1.0) * (3.14159265358 * 0.5)) * 0.5;
}
float layer(float2 pos, float t, float s)
{
    pos.x += cos(pos.y * 1.2 + t * 3.14159 * 2.0 + 1.0 / s) / (8.0 / s) * 4.0;
    pos += t * s * float2(-0.5, 1.0) * 4.0;
    return dots(pos / s) * (s * 0.5 + 0.5);
}
float4 PSMain(PSInput input) : SV_TARGET
{
    float t = time * 0.4 * speed;
    float2 pos = input.position.xy / OutputSize.xx;
    pos.y = 1.0 - pos.y;
    float a = layer(pos, t, 1.0) + layer(pos, t, 0.7) + layer(pos, t, 0.6) + layer(pos, t, 0.5) +
              layer(pos, t, 0.4) + layer(pos, t, 0.3) + layer(pos, t, 0.25) + layer(pos, t, 0.125);
    a *= min(pos.y * 4.0, 1.0);
    return float4(1.0, 1.0, 1.0, a);
}
)";

// Eight soft discs whose size, phase and column come from sines of their index, so no state is
// kept between frames. Each moves from one radius beyond one edge to one radius beyond the other,
// so the jump when frac wraps happens out of view. Alpha is a constant 0.5.
const char menu_bokeh[] = R"(
float4 PSMain(PSInput input) : SV_TARGET
{
    float2 uv = -1.0 + 2.0 * input.position.xy / OutputSize;
    uv.x *= OutputSize.x / OutputSize.y;
    float3 color = float3(0.0, 0.0, 0.0);
    float speed = time * 4.0;
    for (int i = 0; i < 8; i++)
    {
        float fi = (float)i;
        float pha = sin(fi * 546.13 + 1.0) * 0.5 + 0.5;
        float siz = pow(sin(fi * 651.74 + 5.0) * 0.5 + 0.5, 4.0);
        float pox = sin(fi * 321.55 + 4.1) * OutputSize.x / OutputSize.y;
        float rad = 0.1 + 0.5 * siz + sin(pha + siz) / 4.0;
        float2 pos = float2(pox + sin(speed / 15.0 + pha + siz),
                            -1.0 - rad + (2.0 + 2.0 * rad) * frac(pha + 0.3 * (speed / 7.0) * (0.2 + 0.8 * siz)));
        float dis = length(uv - pos);
        if (dis < rad)
        {
            float3 col = lerp(float3(0.194 * sin(speed / 6.0) + 0.3, 0.2, 0.3 * pha),
                              float3(1.1 * sin(speed / 9.0) + 0.3, 0.2 * pha, 0.4), 0.5 + 0.5 * sin(fi));
            color += col.zyx * (1.0 - smoothstep(rad * 0.15, rad, dis));
        }
    }
    color *= sqrt(1.5 - 0.5 * length(uv));
    return float4(color, 0.5);
}
)";

// Fourteen flakes, each tested against the pixel in turn. The height wraps through fmod(..., 2)
// and the column is hashed from the floor of the same value divided by 2, so a flake picks a new
// column exactly when it returns to the top. z sets both the fall speed and the size; the sine of
// eight times the angle cuts the arms, and the inner half of the area gets a solid core.
const char menu_snowflake[] = R"(
float rand(float2 co)
{
    return frac(sin(dot(co, float2(12.9898, 78.233))) * 43758.5453);
}
float4 PSMain(PSInput input) : SV_TARGET
{
    float atime = (time + 1.0) / 4.0;
    float2 p = input.position.xy / OutputSize * 2.0 - 1.0;
    p.x *= OutputSize.x / OutputSize.y;
    p.y = -p.y;
    float c = 0.0;
    for (int i = 1; i < 15; i++)
    {
        float fi = (float)i;
        float o = rand(float2(fi / 3.0, 1.0)) * 15.0;
        float z = rand(float2(fi + 13.0, 1.0));
        float x = 1.8 - 3.6 * (rand(float2(floor((time * (z + 1.0) / 2.0 + o) / 2.0), 1.0)) + sin(time * o / 1000.0) / 10.0);
        float y = 1.0 - fmod(time * (z + 1.0) / 2.0 + o, 2.0);
        float2 d = p - float2(x, y);
        float d2 = dot(d, d);
        if (d2 < z / 400.0)
        {
            float a = atan(d.y / d.x) + sin(atime + o) * 10.0;
            c += z * ((sin(a * 8.0) < 0.0 ? 1.0 : 0.0) + (d2 < z / 800.0 ? 1.0 : 0.0));
        }
    }
    return float4(c, c, c, c);
}
)";

void log_compile_error(ID3DBlob *errors)
{
    // The compiler can fail without producing a message, for instance when a file cannot be
    // opened, so a missing blob is logged as empty text.
    const char *text =
        errors && errors->GetBufferPointer() ? (const char *)errors->GetBufferPointer() : "";
    log_error("D3DCompile failed :\n%s\n", text);
}

// Compiles one stage; false (logged) on failure.
bool compile_stage(const char *src, size_t size, const char *name, const char *entry,
                   const char *target, ID3DBlob **out)
{
    ID3DBlob *errors = nullptr;
    HRESULT hr;
    *out = nullptr;
    // With source text, name only labels the compiler's messages. Without it, name is the path of
    // the file to compile.
    if (src)
        hr = D3DCompile(src, size, name, nullptr, nullptr, entry, target, 0, 0, out, &errors);
    else
    {
        std::wstring wide(name, name + std::strlen(name));
        hr = D3DCompileFromFile(wide.c_str(), nullptr, nullptr, entry, target, 0, 0, out, &errors);
    }
    // On failure *out is null again, so callers can decide by the pointer alone whether a stage
    // exists.
    if (FAILED(hr))
    {
        log_compile_error(errors);
        d3d11_release(errors);
        d3d11_release_ptr(*out);
        return false;
    }
    // A successful compile can still return a blob of warnings, which has to be released too.
    d3d11_release(errors);
    return true;
}

// Writes text to path through a temporary name renamed into place; logs a failed write.
void write_dump(const char *path, const char *text)
{
    // Writing beside the target and renaming at the end means a write that fails halfway never
    // leaves a truncated file under the real name.
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    bool ok = f != nullptr;
    if (f)
    {
        // Null text gives an empty file.
        size_t len = text ? std::strlen(text) : 0;
        ok = std::fwrite(text ? text : "", 1, len, f) == len;
        // fclose comes first in the condition so the file is closed even after a short write. Its
        // result counts because buffered data may fail to reach the disk only at that point.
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

// Joins the parts of one menu program in the order HLSL needs: the constant block first, then
// helpers or constants, then the stages that use them. quad is true for ids up to 60, whose
// vertices have a position and a texcoord; the ribbons have a position only. An unknown id gives
// false and leaves text alone.
bool d3d_menu_program_text(unsigned id, std::string *text, bool *quad)
{
    const std::string ubo = D3D11_MENU_UBO;
    // Both snow programs share one source and differ only in these constants. The simple one has
    // smaller flakes (a radius of 1.25 / 40 of a cell against 3.5 / 40), fewer of them, and moves
    // more slowly.
    const std::string snow_simple =
        "static const float baseScale = 1.25;\nstatic const float density = 0.5;\n"
        "static const float speed = 0.15;\n";
    const std::string snow =
        "static const float baseScale = 3.5;\nstatic const float density = 0.7;\n"
        "static const float speed = 0.25;\n";
    *quad = id <= D3D11_PIPELINE_SNOW_SIMPLE;
    switch (id)
    {
        case D3D11_PIPELINE_RIBBON:
            *text = ubo + menu_noise + menu_ribbon;
            return true;
        case D3D11_PIPELINE_RIBBON_SIMPLE:
            *text = ubo + menu_noise + menu_ribbon_simple;
            return true;
        case D3D11_PIPELINE_SNOW_SIMPLE:
            *text = ubo + snow_simple + menu_quad_vs + menu_snow;
            return true;
        case D3D11_PIPELINE_SNOW:
            *text = ubo + snow + menu_quad_vs + menu_snow;
            return true;
        case D3D11_PIPELINE_BOKEH:
            *text = ubo + menu_quad_vs + menu_bokeh;
            return true;
        case D3D11_PIPELINE_SNOWFLAKE:
            *text = ubo + menu_quad_vs + menu_snowflake;
            return true;
        default:
            return false;
    }
}

// Compiles the stages whose entry name is given and creates their objects in out. Members of out
// for stages not asked for are left as they are, so a set can be filled by several calls, as the
// preset loader does with separate vertex and pixel sources. On failure, objects already made stay
// in out and the owner of the set must release them.
bool d3d11_compile_shader(ID3D11Device *device, const char *src, size_t size, const char *name,
                          const char *vs_entry, const char *ps_entry, const char *gs_entry,
                          const D3D11_INPUT_ELEMENT_DESC *layout, unsigned layout_count,
                          d3d11_shader_set *out)
{
    // A size of 0 means the source is a null-terminated string.
    if (src && !size)
        size = std::strlen(src);
    ID3DBlob *vs = nullptr, *ps = nullptr, *gs = nullptr;
    // A failed stage does not stop the others, so one call logs the errors of every stage.
    bool ok = true;
    if (vs_entry && !compile_stage(src, size, name, vs_entry, "vs_4_0", &vs))
        ok = false;
    if (ps_entry && !compile_stage(src, size, name, ps_entry, "ps_4_0", &ps))
        ok = false;
    if (gs_entry && !compile_stage(src, size, name, gs_entry, "gs_4_0", &gs))
        ok = false;
    if (vs)
    {
        if (FAILED(device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                              &out->vs)))
        {
            out->vs = nullptr;
            ok = false;
        }
        // Direct3D checks the layout against the input signature in the compiled vertex shader, so
        // it can only be created while that blob is alive.
        if (layout && FAILED(device->CreateInputLayout(layout, layout_count, vs->GetBufferPointer(),
                                                       vs->GetBufferSize(), &out->layout)))
        {
            out->layout = nullptr;
            ok = false;
        }
    }
    if (ps && FAILED(device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr,
                                               &out->ps)))
    {
        out->ps = nullptr;
        ok = false;
    }
    if (gs && FAILED(device->CreateGeometryShader(gs->GetBufferPointer(), gs->GetBufferSize(),
                                                  nullptr, &out->gs)))
    {
        out->gs = nullptr;
        ok = false;
    }
    // The device objects do not need the bytecode once they are created.
    d3d11_release(vs);
    d3d11_release(ps);
    d3d11_release(gs);
    return ok;
}

// The quad and the two sprite sets are required. The backgrounds are built only when asked for;
// otherwise their slots are not filled, and d3d11_display_draw skips a background that has no
// shaders.
bool d3d11_init_stock_shaders(d3d11_driver_state *d3d, bool menu_backgrounds)
{
    // Offsets follow d3d11_vertex: position at 0, texcoord at 8, colour at 16.
    static const D3D11_INPUT_ELEMENT_DESC quad_layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // Offsets follow d3d11_sprite_vertex: four packed colours at 0, 4, 8 and 12, position at 16,
    // coords at 32, params at 48. Any change to that struct must be repeated here.
    static const D3D11_INPUT_ELEMENT_DESC sprite_layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 32, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 4, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 2, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 3, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"PARAMS", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 48, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    if (!d3d11_compile_shader(d3d->device, stock_quad, 0, "stock_quad", "VSMain", "PSMain", nullptr,
                              quad_layout, 3, &d3d->shaders[D3D11_PIPELINE_TEXTURED_QUAD]))
        return false;
    if (!d3d11_compile_shader(d3d->device, d3d_sprite_hlsl, 0, "stock_sprite", "VSMain", "PSMain",
                              "GSMain", sprite_layout, 7, &d3d->sprites.shader))
        return false;
    // Differs from the set above only in its pixel entry, which lets render_line switch to text by
    // changing the pixel shader alone.
    if (!d3d11_compile_shader(d3d->device, d3d_sprite_hlsl, 0, "stock_sprite_a8", "VSMain",
                              "PSMainA8", "GSMain", sprite_layout, 7, &d3d->sprites.shader_font))
        return false;
    if (!menu_backgrounds)
        return true;
    static const D3D11_INPUT_ELEMENT_DESC ribbon_layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    static const unsigned ids[] = {D3D11_PIPELINE_RIBBON,      D3D11_PIPELINE_RIBBON_SIMPLE,
                                   D3D11_PIPELINE_SNOW_SIMPLE, D3D11_PIPELINE_SNOW,
                                   D3D11_PIPELINE_BOKEH,       D3D11_PIPELINE_SNOWFLAKE};
    // The quad programs use the first two elements of quad_layout, since their vertex stage takes
    // no colour.
    for (unsigned id : ids)
    {
        std::string text;
        bool quad = false;
        if (!d3d_menu_program_text(id, &text, &quad) ||
            !d3d11_compile_shader(d3d->device, text.c_str(), text.size(), "menu_pipeline", "VSMain",
                                  "PSMain", nullptr, quad ? quad_layout : ribbon_layout,
                                  quad ? 2 : 1, &d3d->shaders[id]))
            return false;
    }
    return true;
}

// Presets.

void d3d11_free_shader_preset(d3d11_driver_state *d3d)
{
    // With no preset loaded there is nothing to free, so it can be called at any time, also on the
    // way out of a failed load.
    if (!d3d->shader_preset)
        return;
    // The pass count is limited here as well, because a preset with too many passes is refused
    // only after it has been read, and is then freed through this loop.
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
        // Clearing the record gives the next preset a clean start: the loader and the resize code
        // rely on null pointers to tell what exists.
        std::memset(&p, 0, sizeof(p));
    }
    for (unsigned i = 0; i < d3d->shader_preset->luts && i < GFX_MAX_TEXTURES; i++)
    {
        d3d11_texture_release(&d3d->luts[i]);
        std::memset(&d3d->luts[i], 0, sizeof(d3d->luts[i]));
    }
    // Starts at 1 because entry 0 is the current frame, which is needed with or without a preset.
    for (unsigned i = 1; i < D3D11_MAX_FRAME_TEXTURES; i++)
    {
        d3d11_texture_release(&d3d->frame.texture[i]);
        std::memset(&d3d->frame.texture[i], 0, sizeof(d3d->frame.texture[i]));
    }
    std::free(d3d->shader_preset);
    d3d->shader_preset = nullptr;
    // Both requests belonged to the preset that has just gone.
    d3d->init_history = false;
    d3d->resize_chain = false;
}

// Replaces the current preset. The old one is freed before the new one is read, so a failed load
// leaves no preset at all rather than the previous one. An empty path is a plain request for no
// preset and succeeds.
bool d3d11_drv_set_shader(void *data, unsigned type, const char *path)
{
    d3d11_driver_state *d3d = (d3d11_driver_state *)data;
    if (!d3d)
        return false;
    d3d->context->Flush();
    d3d11_free_shader_preset(d3d);
    if (!path || !*path)
        return true;
    if (type != SHADER_TYPE_SLANG)
    {
        log_warn("[D3D11]: Only Slang shaders are supported. Falling back to stock.\n");
        return false;
    }
    // Zeroed memory matters: after a failure the preset is freed as a whole, including passes that
    // were never reached, whose text pointers must then be null.
    d3d->shader_preset = (video_shader_t *)std::calloc(1, sizeof(video_shader_t));
    if (!d3d->shader_preset)
        return false;
    auto fail = [&]()
    {
        d3d11_free_shader_preset(d3d);
        return false;
    };
    if (!video_shader_load_preset(path, d3d->shader_preset))
        return fail();
    video_shader_t *preset = d3d->shader_preset;
    if (preset->passes > D3D11_MAX_PASSES)
        return fail();

    // Position and texcoord of the vertex, offsets 0 and 8, are both handed over as TEXCOORD,
    // numbered 0 and 1, which is how the translated HLSL names its inputs.
    static const D3D11_INPUT_ELEMENT_DESC pass_layout[] = {
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    for (unsigned i = 0; i < preset->passes; i++)
    {
        d3d11_pass_rec &p = d3d->pass[i];
        slang_semantics_map_t map{};
        // Hands the slang code addresses, not values: where the view pointer and the size are
        // stored. They are read again at each draw, so textures can be recreated or swapped later
        // without repeating this step, as long as the records themselves stay in place. The stride
        // is the distance to the next texture of the same kind, and 0 means there is just one.
        auto tex = [&](slang_texture_semantic_t s, d3d11_texture_rec *t, size_t stride)
        {
            map.textures[s].image = &t->view;
            map.textures[s].image_stride = stride;
            map.textures[s].size = t->size_data;
            map.textures[s].size_stride = stride;
        };
        tex(SLANG_TEXTURE_ORIGINAL, &d3d->frame.texture[0], 0);
        // The first pass reads the frame itself; each later one reads the output of the pass
        // before it.
        tex(SLANG_TEXTURE_SOURCE, i ? &d3d->pass[i - 1].rt : &d3d->frame.texture[0], 0);
        tex(SLANG_TEXTURE_ORIGINAL_HISTORY, &d3d->frame.texture[0], sizeof(d3d11_texture_rec));
        // Outputs and feedback textures sit inside the pass records, so stepping from one to the
        // next takes a whole d3d11_pass_rec.
        tex(SLANG_TEXTURE_PASS_OUTPUT, &d3d->pass[0].rt, sizeof(d3d11_pass_rec));
        tex(SLANG_TEXTURE_PASS_FEEDBACK, &d3d->pass[0].feedback, sizeof(d3d11_pass_rec));
        tex(SLANG_TEXTURE_USER, &d3d->luts[0], sizeof(d3d11_texture_rec));
        // The uniforms are bound by address too; d3d11_run_passes updates the frame count and
        // direction before it copies them.
        map.uniforms[SLANG_SEMANTIC_MVP] = d3d->mvp;
        map.uniforms[SLANG_SEMANTIC_OUTPUT] = p.rt.size_data;
        map.uniforms[SLANG_SEMANTIC_FINAL_VIEWPORT] = d3d->frame.output_size;
        map.uniforms[SLANG_SEMANTIC_FRAME_COUNT] = &p.frame_count;
        map.uniforms[SLANG_SEMANTIC_FRAME_DIRECTION] = &p.frame_direction;
        if (!slang_process_pass(preset, i, SHADER_TYPE_HLSL, 40, &map, &p.semantics))
            return fail();

        char vs_path[4096], ps_path[4096];
        std::snprintf(vs_path, sizeof(vs_path), "%s.vs.hlsl", preset->pass[i].path);
        std::snprintf(ps_path, sizeof(ps_path), "%s.ps.hlsl", preset->pass[i].path);
        const char *vs_text = preset->pass[i].vertex;
        const char *ps_text = preset->pass[i].fragment;
        bool ok = vs_text && d3d11_compile_shader(d3d->device, vs_text, 0, vs_path, "main", nullptr,
                                                  nullptr, pass_layout, 2, &p.shader);
        // The compile call stands before ok so that the pixel shader is compiled, and its errors
        // logged, even when the vertex shader has failed.
        ok = ps_text &&
             d3d11_compile_shader(d3d->device, ps_text, 0, ps_path, nullptr, "main", nullptr,
                                  nullptr, 0, &p.shader) &&
             ok;
        // The generated HLSL exists only in memory, so on failure it is written next to the shader
        // source, where it can be compared with the logged errors.
        if (!ok)
        {
            write_dump(vs_path, vs_text);
            write_dump(ps_path, ps_text);
        }
        std::free(preset->pass[i].vertex);
        std::free(preset->pass[i].fragment);
        preset->pass[i].vertex = nullptr;
        preset->pass[i].fragment = nullptr;
        // The objects decide, not ok: both stages and the layout are needed to draw the pass.
        if (!p.shader.vs || !p.shader.ps || !p.shader.layout)
            return fail();
        for (int b = 0; b < SLANG_CBUFFER_MAX; b++)
        {
            // A size of 0 means the pass does not use this block. d3d11_run_passes skips it
            // because its buffer stays null.
            if (!p.semantics.cbuffers[b].size)
                continue;
            D3D11_BUFFER_DESC desc{};
            desc.ByteWidth = p.semantics.cbuffers[b].size;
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
        d3d11_texture_upload(d3d->context, image.width, image.height, 0, DXGI_FORMAT_R8G8B8A8_UNORM,
                             image.pixels, &t);
        // Freed before the check so that the failure path does not leak the pixels.
        std::free(image.pixels);
        if (!t.handle)
            return fail();
    }
    // The pass targets are not made here, as their sizes depend on the frame and the viewport. The
    // flag asks for them, and d3d11_drv_resize_chain clears it.
    d3d->resize_chain = true;
    d3d->init_history = true;
    return true;
}

// Works out the size of each pass and rebuilds its textures. width and height start as the source
// size and then carry the size of the previous pass, so a pass scaled by its source multiplies
// what came before: a 256 x 224 frame with two passes at scale 2 gives 512 x 448, then 1024 x 896.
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
            auto axis =
                [](shader_scale_type_t type, float scale, unsigned abs, unsigned prev, unsigned vp)
            {
                unsigned v;
                switch (type)
                {
                    case SHADER_SCALE_SOURCE:
                        v = (unsigned)((float)prev * scale);
                        break;
                    case SHADER_SCALE_ABSOLUTE:
                        v = abs;
                        break;
                    default:
                        v = (unsigned)((float)vp * scale);
                        break;
                }
                // A result of 0, from a tiny scale or an absolute size that was not given, falls
                // back to the viewport, since a texture cannot be empty.
                return v ? v : vp;
            };
            width = axis(sp.fbo.type_x, sp.fbo.scale_x, sp.fbo.abs_x, width, vp_w);
            height = axis(sp.fbo.type_y, sp.fbo.scale_y, sp.fbo.abs_y, height, vp_h);
        }
        else if (i == preset->passes - 1)
        {
            // A last pass without a size of its own fills the viewport. An earlier pass without
            // one keeps the size of the pass before it.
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
        // A last pass that matches the viewport exactly gets no texture, and its null handle is
        // what makes d3d11_run_passes stop there. Its size is still filled in, as width, height
        // and their reciprocals, because the pass's output-size uniform points at it.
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
        // Feedback needs a second texture with the same description, because the two change places
        // every frame.
        if (sp.feedback)
        {
            p.feedback.desc = p.rt.desc;
            d3d11_texture_init(d3d->device, &p.feedback);
        }
    }
    d3d->resize_chain = false;
}

// Draws the passes in order, each into its own texture. A preset must be loaded, and the caller
// must already have bound a vertex buffer that fits pass_layout and a topology that makes a quad
// of four vertices; neither is set here.
d3d11_texture_rec *d3d11_run_passes(d3d11_driver_state *d3d, uint64_t frame_count, bool rewinding,
                                    ID3D11RenderTargetView *)
{
    video_shader_t *preset = d3d->shader_preset;
    ID3D11DeviceContext *ctx = d3d->context;
    // Last frame's output becomes this frame's feedback, and the older texture is free to be drawn
    // over. All swaps are done before the first draw, since a pass may read the feedback of a
    // later one. Swapping the records by value keeps their addresses, so the bindings made at load
    // stay correct.
    for (unsigned i = 0; i < preset->passes; i++)
        if (preset->pass[i].feedback)
        {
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
        // A preset can make the counter repeat: with a modulus of 60, frame 125 is seen as 5.
        p.frame_count = (uint32_t)(mod ? frame_count % mod : frame_count);
        p.frame_direction = rewinding ? -1 : 1;
        for (int b = 0; b < SLANG_CBUFFER_MAX; b++)
        {
            const slang_cbuffer_t &cb = p.semantics.cbuffers[b];
            if (!p.buffers[b] || !cb.uniforms)
                continue;
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (SUCCEEDED(ctx->Map(p.buffers[b], 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)) &&
                mapped.pData)
            {
                // The list ends at an entry of size 0. Entries without a source, or reaching past
                // the end of the block, are skipped so that the copy stays inside the mapped
                // buffer.
                for (const slang_uniform_binding_t *u = cb.uniforms; u->size; u++)
                    if (u->data && u->offset + u->size <= cb.size)
                        std::memcpy((uint8_t *)mapped.pData + u->offset, u->data, u->size);
                ctx->Unmap(p.buffers[b], 0);
            }
            // A block used by both stages is bound to each of them from the same buffer.
            if (cb.stage_mask & SLANG_STAGE_VERTEX_MASK)
                ctx->VSSetConstantBuffers(cb.binding, 1, &p.buffers[b]);
            if (cb.stage_mask & SLANG_STAGE_FRAGMENT_MASK)
                ctx->PSSetConstantBuffers(cb.binding, 1, &p.buffers[b]);
        }
        // The previous pass's target is usually this pass's source. Direct3D 11 will not bind a
        // texture for reading while it is still an output and puts null in the slot instead, so
        // the output is unbound first.
        ctx->OMSetRenderTargets(0, nullptr, nullptr);
        ID3D11ShaderResourceView *views[SLANG_NUM_BINDINGS] = {};
        ID3D11SamplerState *samplers[SLANG_NUM_BINDINGS] = {};
        for (const slang_texture_binding_t *t = p.semantics.textures; t && t->texture; t++)
        {
            if (t->binding >= SLANG_NUM_BINDINGS)
                continue;
            // Read through the stored address, so this is the view as it stands now, after any
            // resize and after the feedback swap.
            views[t->binding] = *(ID3D11ShaderResourceView **)t->texture;
            // Values outside the 3 x 4 sampler table fall back to its first entry on that axis.
            unsigned filter = (unsigned)t->filter < 3 ? (unsigned)t->filter : 0;
            unsigned wrap = (unsigned)t->wrap < 4 ? (unsigned)t->wrap : 0;
            samplers[t->binding] = d3d->samplers[filter][wrap];
        }
        // All slots are set, including the unused null ones, so that no texture from an earlier
        // pass stays bound and collides with the target below.
        ctx->PSSetShaderResources(0, SLANG_NUM_BINDINGS, views);
        ctx->PSSetSamplers(0, SLANG_NUM_BINDINGS, samplers);
        // A pass without a texture ends the loop with its shaders, constants, views and samplers
        // bound, but no render target and nothing drawn. The caller has to bind its own target and
        // viewport and issue the draw.
        if (!p.rt.handle)
            return nullptr;
        ctx->OMSetRenderTargets(1, &p.rt.rt_view, nullptr);
        ctx->RSSetViewports(1, &p.viewport);
        ctx->Draw(4, 0);
        running = &p.rt;
    }
    // The last pass had its own texture, which still has to be put on screen. With no passes at
    // all this is the frame itself.
    return running;
}
