// Scan lines: the lower half of every source line is darkened by STRENGTH, as on a screen whose
// beam leaves a dark gap between the lines it draws.
#pragma parameter STRENGTH "Scan Line Darkness" 0.5 0.0 1.0 0.05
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
#ifdef PARAMETER_UNIFORM
uniform float STRENGTH;
#else
#define STRENGTH 0.5
#endif
uniform sampler2D Texture;
uniform vec2 TextureSize;
varying vec2 uv;
void main()
{
    vec3 colour = texture2D(Texture, uv).rgb;
    float gap = step(0.5, fract(uv.y * TextureSize.y));
    gl_FragColor = vec4(colour * (1.0 - STRENGTH * gap), 1.0);
}
#endif
