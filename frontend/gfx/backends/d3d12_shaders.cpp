// The "d3d12" driver's stock program texts: the textured quad, the point-sprite program with its
// alpha-only variant, and the mipmap compute program.
#include "gfx/backends/d3d12_common.h"

// Holds HLSL sources as strings, each with its own entry points and register layout, which the
// code that builds the pipelines must match. The two drawing programs tint a sampled texture with
// a vertex colour; the compute program filters one texture level into another. This first one
// takes ready-made vertices and transforms them by the matrix in the constants at b0. The field
// order of UBO has to agree with the block that the CPU copies into that buffer.
const char d3d12_stock_hlsl[] = R"(
struct UBO
{
    float4x4 modelViewProj;
    float2 OutputSize;
    float time;
};
cbuffer uboBuffer : register(b0) { UBO global; };
Texture2D<float4> t0 : register(t0);
SamplerState s0 : register(s0);
struct PSInput
{
    float4 position : SV_POSITION;
    float2 texcoord : TEXCOORD0;
    float4 color : COLOR;
};
PSInput VSMain(float4 position : POSITION, float2 texcoord : TEXCOORD0, float4 color : COLOR)
{
    PSInput result;
    result.position = mul(global.modelViewProj, position);
    result.texcoord = texcoord;
    result.color = color;
    return result;
}
float4 PSMain(PSInput input) : SV_TARGET
{
    return input.color * t0.Sample(s0, input.texcoord);
}
)";

// The vertex stage turns a rectangle in 0 to 1 units, y downwards, into clip space, and the
// geometry stage expands it into a four-vertex strip. Scaling keeps the centre fixed: x = 0.25 and
// width = 0.5 double to 0.5 and 1.0; a scale of 0.5 makes them 0.75 and 0.5, so the centre stays
// at 1.0. Colours 0 to 3 go to the top right, top left, bottom right and bottom left. PSMainA8
// takes only alpha from the texture, so a glyph atlas shapes the text while the vertex supplies
// its colour.
const char d3d12_sprite_hlsl[] = R"(
Texture2D<float4> t0 : register(t0);
SamplerState s0 : register(s0);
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
    float scaling = input.params.x;
    p.xy += p.zw * (1.0 - scaling) * 0.5;
    p.zw *= scaling;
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
void GSMain(point GSInput p[1], inout TriangleStream<PSInput> triStream)
{
    PSInput output;
    output.position.zw = float2(0.0, 1.0);
    output.position.xy = p[0].position.xy + float2(1.0, 0.0) * p[0].position.zw;
    output.texcoord = p[0].texcoord.xy + float2(1.0, 0.0) * p[0].texcoord.zw;
    output.color = p[0].color0;
    triStream.Append(output);
    output.position.xy = p[0].position.xy + float2(0.0, 0.0) * p[0].position.zw;
    output.texcoord = p[0].texcoord.xy + float2(0.0, 0.0) * p[0].texcoord.zw;
    output.color = p[0].color1;
    triStream.Append(output);
    output.position.xy = p[0].position.xy + float2(1.0, 1.0) * p[0].position.zw;
    output.texcoord = p[0].texcoord.xy + float2(1.0, 1.0) * p[0].texcoord.zw;
    output.color = p[0].color2;
    triStream.Append(output);
    output.position.xy = p[0].position.xy + float2(0.0, 1.0) * p[0].position.zw;
    output.texcoord = p[0].texcoord.xy + float2(0.0, 1.0) * p[0].texcoord.zw;
    output.color = p[0].color3;
    triStream.Append(output);
}
float4 PSMain(PSInput input) : SV_TARGET
{
    return input.color * t0.Sample(s0, input.texcoord);
}
float4 PSMainA8(PSInput input) : SV_TARGET
{
    return float4(input.color.rgb, input.color.a * t0.Sample(s0, input.texcoord).a);
}
)";

const char d3d12_mipmap_hlsl[] = R"(
Texture2D<float4> t0 : register(t0);
RWTexture2D<float4> u0 : register(u0);
SamplerState s0 : register(s0);
cbuffer CB : register(b0)
{
    uint src_level;
    float texel_w;
    float texel_h;
};
[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID)
{
    const float w[4] = {0.090845, 0.409155, 0.409155, 0.090845};
    float2 texel = float2(texel_w, texel_h);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int a = 0; a < 4; a++)
    {
        for (int b = 0; b < 4; b++)
        {
            float2 uv = texel * (float2(id.xy) + 0.5 * float2(a - 0.5, b - 0.5));
            float4 c = t0.SampleLevel(s0, uv, src_level);
            c.rgb *= c.a;
            sum += c * (w[a] * w[b]);
        }
    }
    if (sum.a > 0.0)
        sum.rgb /= sum.a;
    u0[id.xy] = sum;
}
)";
