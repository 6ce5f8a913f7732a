// The "d3d12" driver's stock program texts: the textured quad and the mipmap compute program (the
// sprite program is the one both drivers share).
#include "4_platform/gfx/backends/d3d12_common.h"

// The UBO block mirrors ubo_values, which the display code copies in as raw bytes, so the two
// layouts must stay in step: the matrix at byte 0, OutputSize at 64 and time at 72. The pixel
// shader multiplies the sample by the vertex colour, so white leaves the texture unchanged.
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

// Each output texel blends 16 samples, at offsets -0.25, 0.25, 0.75 and 1.25 on each axis, centred
// on the texel's middle at 0.5. The four weights add up to 1, so a flat area keeps its value.
// Colour is multiplied by alpha before summing and divided out afterwards, which stops transparent
// texels from bleeding their colour into the edges; the test on sum.a avoids dividing by zero.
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
