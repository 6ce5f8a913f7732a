// A CRT-like aperture mask: the output columns take turns at red, green and blue, and the two
// other channels of a column are dimmed to MASK_DIM, as behind the stripes of a tube's grille.
// BRIGHTNESS lifts the picture back towards the light the mask takes away.
#pragma parameter MASK_DIM "Mask Dimming" 0.5 0.0 1.0 0.05
#pragma parameter BRIGHTNESS "Brightness" 1.0 1.0 2.0 0.05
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
uniform float MASK_DIM;
uniform float BRIGHTNESS;
#else
#define MASK_DIM 0.5
#define BRIGHTNESS 1.0
#endif
uniform sampler2D Texture;
varying vec2 uv;
void main()
{
    vec3 colour = texture2D(Texture, uv).rgb;
    float column = mod(floor(gl_FragCoord.x), 3.0);
    vec3 mask = vec3(MASK_DIM);
    if (column < 0.5)
        mask.r = 1.0;
    else if (column < 1.5)
        mask.g = 1.0;
    else
        mask.b = 1.0;
    gl_FragColor = vec4(min(colour * mask * BRIGHTNESS, vec3(1.0)), 1.0);
}
#endif
