// Program texts both Direct3D drivers compile.
#include "4_platform/gfx/backends/d3d_common/d3d_shaders.h"

// Turns each point into a textured rectangle. VSMain doubles the 0..1 position and size to clip
// units, shrinks or grows the rectangle about its centre by params.x, and flips the vertical axis,
// which is why the height turns negative. With x 0.25, width 0.5 and scaling 0.5, the left edge
// lands at -0.25 and the width is 0.5, still centred on 0. GSMain then emits top right, top left,
// bottom right and bottom left, taking color0 to color3 in that order, so whoever fills the sprite
// record must store its corner colours the same way.
const char d3d_sprite_hlsl[] = R"(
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
