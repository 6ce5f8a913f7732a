// Sharp bilinear: each source pixel is drawn as a sharp block of the largest whole scale that
// fits, and only the one output pixel on the seam between two blocks is blended. At a whole scale
// the picture is the nearest-neighbour one; at other scales the blocks keep an even width.
#if defined(VERTEX)
attribute vec2 VertexCoord;
attribute vec2 TexCoord;
uniform mat4 MVPMatrix;
varying vec2 uv;
void main()
{
    gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0);
    uv = TexCoord;
}
#elif defined(FRAGMENT)
precision highp float;
uniform sampler2D Texture;
uniform vec2 TextureSize;
uniform vec2 InputSize;
uniform vec2 OutputSize;
varying vec2 uv;
void main()
{
    vec2 texel = uv * TextureSize;
    vec2 scale = max(floor(OutputSize / InputSize), vec2(1.0));
    vec2 centre = fract(texel) - 0.5;
    vec2 half_block = 0.5 - 0.5 / scale;
    vec2 f = (centre - clamp(centre, -half_block, half_block)) * scale + 0.5;
    gl_FragColor = vec4(texture2D(Texture, (floor(texel) + f) / TextureSize).rgb, 1.0);
}
#endif
