// The two-pass GLSL preset of the GL driver tests and benchmark, and a CPU model of its formulas
// over the test core's frames.
//   pass 0 ("invert.glsl", alias INV, source scale 1, nearest): 1 - frame
//   pass 1 ("mix.glsl", source scale 2, nearest), with pass 0's previous output as feedback and the
//   4 x 1 lookup texture LUT read at the output column modulo 4:
//     red   = INV.r * WEIGHT + feedback.r * (1 - WEIGHT)
//     green = INV.g * 0.5 + LUT.g * 0.5
//     blue  = LUT.b * 0.5 + feedback.b * 0.5
//   "first.glslp" leaves WEIGHT at its default 0.5; "second.glslp" references the first and sets
//   it to 0.75; "mipmap.glslp" is the first with mipmapped frame and lookup textures.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <formats/vpng.h>

namespace twopass
{

// Lookup texture colours (R, G, B), left to right.
inline const uint8_t *lut_rgb(unsigned i)
{
    static const uint8_t colours[4][3] = {
        {10, 200, 30}, {80, 60, 250}, {160, 120, 0}, {240, 20, 100}};
    return colours[i % 4];
}

inline bool write_files(const std::string &dir)
{
    uint8_t bgr[4 * 3];
    for (unsigned i = 0; i < 4; i++)
    {
        bgr[i * 3 + 0] = lut_rgb(i)[2];
        bgr[i * 3 + 1] = lut_rgb(i)[1];
        bgr[i * 3 + 2] = lut_rgb(i)[0];
    }
    if (!vpng_save_image_bgr24((dir + "/lut.png").c_str(), bgr, 4, 1, 12))
        return false;
    const char *vertex = "#if defined(VERTEX)\n"
                         "attribute vec2 VertexCoord;\n"
                         "attribute vec2 TexCoord;\n"
                         "uniform mat4 MVPMatrix;\n"
                         "varying vec2 uv;\n"
                         "void main() {\n"
                         "  gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0);\n"
                         "  uv = TexCoord;\n"
                         "}\n";
    std::ofstream(dir + "/invert.glsl")
        << vertex
        << "#elif defined(FRAGMENT)\n"
           "precision highp float;\n"
           "uniform sampler2D Texture;\n"
           "varying vec2 uv;\n"
           "void main() {\n"
           "  gl_FragColor = vec4(1.0 - texture2D(Texture, uv).rgb, 1.0);\n"
           "}\n"
           "#endif\n";
    std::ofstream(dir + "/mix.glsl")
        << "#pragma parameter WEIGHT \"Weight of the new frame\" 0.5 0.0 1.0 0.05\n"
        << vertex
        << "#elif defined(FRAGMENT)\n"
           "precision highp float;\n"
           "#ifdef PARAMETER_UNIFORM\n"
           "uniform float WEIGHT;\n"
           "#else\n"
           "#define WEIGHT 0.5\n"
           "#endif\n"
           "uniform sampler2D INVTexture;\n"
           "uniform sampler2D FeedbackTexture;\n"
           "uniform sampler2D LUT;\n"
           "varying vec2 uv;\n"
           "void main() {\n"
           "  vec3 a = texture2D(INVTexture, uv).rgb;\n"
           "  vec3 f = texture2D(FeedbackTexture, uv).rgb;\n"
           "  float i = mod(floor(gl_FragCoord.x), 4.0);\n"
           "  vec3 l = texture2D(LUT, vec2((i + 0.5) / 4.0, 0.5)).rgb;\n"
           "  gl_FragColor = vec4(a.r * WEIGHT + f.r * (1.0 - WEIGHT),\n"
           "                      a.g * 0.5 + l.g * 0.5, l.b * 0.5 + f.b * 0.5, 1.0);\n"
           "}\n"
           "#endif\n";
    std::ofstream(dir + "/first.glslp")
        << "shaders = \"2\"\n"
           "shader0 = \"invert.glsl\"\nalias0 = \"INV\"\nfilter_linear0 = \"false\"\n"
           "scale_type0 = \"source\"\nscale0 = \"1.0\"\n"
           "shader1 = \"mix.glsl\"\nfilter_linear1 = \"false\"\n"
           "scale_type1 = \"source\"\nscale1 = \"2.0\"\n"
           "feedback_pass = \"0\"\n"
           "textures = \"LUT\"\nLUT = \"lut.png\"\nLUT_linear = \"false\"\n";
    std::ofstream(dir + "/second.glslp") << "#reference \"first.glslp\"\nWEIGHT = \"0.75\"\n";
    // The same as the first with a mipmapped frame texture and lookup texture: a texture whose
    // filter wants mipmaps it does not have is incomplete and samples black.
    std::ofstream(dir + "/mipmap.glslp")
        << "shaders = \"2\"\n"
           "shader0 = \"invert.glsl\"\nalias0 = \"INV\"\nfilter_linear0 = \"false\"\n"
           "mipmap_input0 = \"true\"\n"
           "scale_type0 = \"source\"\nscale0 = \"1.0\"\n"
           "shader1 = \"mix.glsl\"\nfilter_linear1 = \"false\"\n"
           "scale_type1 = \"source\"\nscale1 = \"2.0\"\n"
           "feedback_pass = \"0\"\n"
           "textures = \"LUT\"\nLUT = \"lut.png\"\nLUT_linear = \"false\"\n"
           "LUT_mipmap = \"true\"\n";
    return true;
}

// The test core's channel values of frame n at (x, y), y from the top.
inline void frame_rgb(unsigned x, unsigned y, unsigned n, float out[3])
{
    out[0] = (float)(x * 255u / 96);
    out[1] = (float)(y * 255u / 64);
    out[2] = (float)(n & 0xFF);
}

// The preset's output at (X, Y) of the 192 x 128 picture, Y from the top, for frame n after frame
// prev (prev 0: the feedback is still cleared to zero).
inline void model_rgb(unsigned X, unsigned Y, unsigned n, unsigned prev, float weight,
                      uint8_t out[3])
{
    float cur[3], old[3] = {0, 0, 0};
    frame_rgb(X / 2, Y / 2, n, cur);
    float inv[3], fb[3];
    for (int c = 0; c < 3; c++)
        inv[c] = (255.0f - cur[c]) / 255.0f;
    if (prev)
    {
        frame_rgb(X / 2, Y / 2, prev, old);
        for (int c = 0; c < 3; c++)
            fb[c] = (255.0f - old[c]) / 255.0f;
    }
    else
        fb[0] = fb[1] = fb[2] = 0.0f;
    const uint8_t *l = lut_rgb(X % 4);
    float r = inv[0] * weight + fb[0] * (1.0f - weight);
    float g = inv[1] * 0.5f + ((float)l[1] / 255.0f) * 0.5f;
    float b = ((float)l[2] / 255.0f) * 0.5f + fb[2] * 0.5f;
    out[0] = (uint8_t)std::lround(r * 255.0f);
    out[1] = (uint8_t)std::lround(g * 255.0f);
    out[2] = (uint8_t)std::lround(b * 255.0f);
}

// Pixels of a 192 x 128 read-back (B, G, R, bottom row first) more than 1 off the model in a
// channel.
inline unsigned mismatches(const std::vector<uint8_t> &bgr_bottom_up, unsigned n, unsigned prev,
                           float weight)
{
    unsigned bad = 0;
    for (unsigned row = 0; row < 128; row++)
        for (unsigned X = 0; X < 192; X++)
        {
            uint8_t want[3];
            model_rgb(X, 127 - row, n, prev, weight, want);
            const uint8_t *px = &bgr_bottom_up[((size_t)row * 192 + X) * 3];
            if (std::abs((int)px[2] - want[0]) > 1 || std::abs((int)px[1] - want[1]) > 1 ||
                std::abs((int)px[0] - want[2]) > 1)
                bad++;
        }
    return bad;
}

} // namespace twopass
