/*
 * Keeps the GLSL text of the built-in programs as string pieces and joins them into whole shader
 * sources; nothing here calls GL. Both public functions choose a body for the requested program,
 * put helper functions or macros ahead of it where needed, and pass it to compose, which adds the
 * shared header and, for a core context, a block of renaming macros. The two stages meet only
 * through the names of their varyings, so ask for both with the same arguments. The text has no
 * version line, and GLSL wants one ahead of everything else, so a caller that needs it must
 * prepend it.
 */
#include "4_platform/gfx/shaders/drivers/shader_glsl_sources.h"

namespace
{

// GLES 2 has dFdx and dFdy only through this extension, and the ribbon fragment stage needs them.
// GLES fragment shaders have no default float precision, so one is set here, falling back to
// mediump where highp is missing. On desktop the three qualifiers are defined away to nothing.
const char *header = "#extension GL_OES_standard_derivatives : enable\n"
                     "#ifdef GL_ES\n"
                     "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
                     "precision highp float;\n"
                     "#else\n"
                     "precision mediump float;\n"
                     "#endif\n"
                     "#else\n"
                     "#define highp\n"
                     "#define mediump\n"
                     "#define lowp\n"
                     "#endif\n";

// A desktop core context reads the GLES 2 words through these names.
const char *core_vertex = "#define attribute in\n#define varying out\n";
// Core GLSL has neither texture2D nor gl_FragColor, so a declared output takes the latter's place.
// That declaration is real code, not a preprocessor line, so an #extension line has to come before
// it, as the one in the header does.
const char *core_fragment = "#define varying in\n#define texture2D texture\nout vec4 FragColor;\n"
                            "#define gl_FragColor FragColor\n";

// The matrix applies to a flat position at depth 0. The varying tex_coord must keep the name and
// type the fragment stage declares, or the program won't link.
const char *stock_vertex = "attribute vec2 TexCoord;\n"
                           "attribute vec2 VertexCoord;\n"
                           "attribute vec4 Color;\n"
                           "uniform mat4 MVPMatrix;\n"
                           "varying vec2 tex_coord;\n"
                           "void main() {\n"
                           "  gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0);\n"
                           "  tex_coord = TexCoord;\n"
                           "}\n";

// Alpha is forced to 1.0, so whatever alpha the texture holds never reaches the blender.
const char *stock_fragment = "uniform sampler2D Texture;\n"
                             "varying vec2 tex_coord;\n"
                             "void main() {\n"
                             "  gl_FragColor = vec4(texture2D(Texture, tex_coord).rgb, 1.0);\n"
                             "}\n";

// Serves both the blend and the flat program. The flat fragment stage reads only color; a vertex
// stage may write a varying that the next stage doesn't declare.
const char *blend_vertex = "attribute vec2 TexCoord;\n"
                           "attribute vec2 VertexCoord;\n"
                           "attribute vec4 Color;\n"
                           "uniform mat4 MVPMatrix;\n"
                           "varying vec2 tex_coord;\n"
                           "varying vec4 color;\n"
                           "void main() {\n"
                           "  gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0);\n"
                           "  tex_coord = TexCoord;\n"
                           "  color = Color;\n"
                           "}\n";

// A choice of values, not a branch: a software rasteriser runs both arms of an if under a mask,
// and the masked texture read costs it more than reading the texture always and picking after.
const char *blend_fragment = "uniform sampler2D Texture;\n"
                             "uniform vec4 bgcolor;\n"
                             "varying vec2 tex_coord;\n"
                             "varying vec4 color;\n"
                             "void main() {\n"
                             "  vec4 textured = color * texture2D(Texture, tex_coord);\n"
                             "  gl_FragColor = bgcolor.a > 0.0 ? bgcolor : textured;\n"
                             "}\n";

// Takes the interpolated vertex colour, alpha included, without sampling a texture.
const char *flat_fragment = "varying vec4 color;\n"
                            "void main() {\n"
                            "  gl_FragColor = color;\n"
                            "}\n";

// Value noise in 0 to 1: hashes the eight lattice corners around x and mixes them with a smoothed
// fraction (0.25 becomes 0.15625). A step in x, y or z adds 1, 57 or 113 to the hash input, so the
// far corner is n + 171. Those offsets must agree with the formula for n, or neighbouring cells
// stop matching at their edges.
const char *noise_helpers =
    "float iqhash(float n) { return fract(sin(n) * 43758.5453); }\n"
    "float noise(vec3 x) {\n"
    "  vec3 p = floor(x);\n"
    "  vec3 f = fract(x);\n"
    "  f = f * f * (3.0 - 2.0 * f);\n"
    "  float n = p.x + p.y * 57.0 + 113.0 * p.z;\n"
    "  return mix(mix(mix(iqhash(n), iqhash(n + 1.0), f.x),\n"
    "                 mix(iqhash(n + 57.0), iqhash(n + 58.0), f.x), f.y),\n"
    "             mix(mix(iqhash(n + 113.0), iqhash(n + 114.0), f.x),\n"
    "                 mix(iqhash(n + 170.0), iqhash(n + 171.0), f.x), f.y), f.z);\n"
    "}\n";

// Repeatable: the same input gives the same value from 0 up to 1, which keeps a flake's placement
// steady from frame to frame.
const char *rand_helper =
    "float rand(vec2 co) { return fract(sin(dot(co, vec2(12.9898, 78.233))) * 43758.5453); }\n";

// Lays the mesh flat by using VertexCoord.y as depth, then raises it with waves and noise. The
// first v.y line reads v.z before the noise shifts it, so the order matters. Height stays between
// -0.625 and about 0.09, and the result goes to clip space without a matrix.
const char *ribbon_vertex_gles = "attribute vec3 VertexCoord;\n"
                                 "uniform float time;\n"
                                 "varying vec3 fragVertexEc;\n"
                                 "void main() {\n"
                                 "  vec3 v = vec3(VertexCoord.x, 0.0, VertexCoord.y);\n"
                                 "  vec3 w = v;\n"
                                 "  w.x = (v.x + time / 5.0) / 4.0;\n"
                                 "  w.z = v.z + time / 10.0;\n"
                                 "  w.y = v.y + time / 100.0;\n"
                                 "  v.y = cos(v.z * 4.0) * cos(v.z + time / 10.0 + v.x) / 8.0;\n"
                                 "  float n = noise(w * 7.0) / 15.0;\n"
                                 "  v.z += n;\n"
                                 "  v.y += n + cos(v.x * 2.0 - time / 2.0) / 5.0 - 0.3;\n"
                                 "  gl_Position = vec4(v, 1.0);\n"
                                 "  fragVertexEc = v;\n"
                                 "}\n";

// Unlike the GLES form, depth comes from VertexCoord.z and the incoming y is overwritten, so the
// mesh layout must suit the form chosen. The sine repeats every 20 units of x and every 15 units
// of time.
const char *ribbon_vertex_core =
    "attribute vec3 VertexCoord;\n"
    "uniform float time;\n"
    "varying vec3 fragVertexEc;\n"
    "void main() {\n"
    "  const float k = 2.0 * 3.14159 / 20.0;\n"
    "  const float w = 2.0 * 3.14159 / 15.0;\n"
    "  vec3 p = VertexCoord;\n"
    "  p.y = sin(k * p.x - w * time) +\n"
    "        noise(0.27 * vec3(0.4 * p.x, 3.0, 2.0 * p.z - 0.5 * time));\n"
    "  gl_Position = vec4(p, 1.0);\n"
    "  fragVertexEc = p;\n"
    "}\n";

const char *ribbon_fragment =
    "varying vec3 fragVertexEc;\n"
    "void main() {\n"
    "  vec3 normal = normalize(cross(dFdx(fragVertexEc), dFdy(fragVertexEc)));\n"
    "  float c = 1.0 - dot(normal, vec3(0.0, 0.0, 1.0));\n"
    "  c = (1.0 - cos(c * c)) / 3.0;\n"
    "  if (c < 0.0019) discard;\n"
    "  gl_FragColor = vec4(c, c, c, 1.0);\n"
    "}\n";

// Has no varyings, since its fragment stage paints one constant grey. Height runs from -0.35 to
// 0.1.
const char *ribbon_simple_vertex =
    "attribute vec3 VertexCoord;\n"
    "uniform float time;\n"
    "void main() {\n"
    "  vec3 v = vec3(VertexCoord.x, 0.0, VertexCoord.y);\n"
    "  vec3 w = v;\n"
    "  w.x = v.x + time / 2.0;\n"
    "  w.z = v.z * 3.0;\n"
    "  v.y = -cos((v.x + v.z / 3.0 + time) * 2.0) / 10.0 - noise(w) / 4.0;\n"
    "  gl_Position = vec4(v, 1.0);\n"
    "}\n";

const char *ribbon_simple_fragment =
    "void main() { gl_FragColor = vec4(0.05, 0.05, 0.05, 1.0); }\n";

// Needs rand and the macros density, base_scale and speed defined ahead of it. A cell holds a
// flake when its random value is at most 0.2 * density, so density 0.5 fills about one in ten. The
// flake's radius is base_scale / 40 of a cell (1.25 gives 0.031), and its centre stays near the
// middle, so cell edges don't cut it. Layers with a smaller s have finer, dimmer, slower flakes.
// Dividing both axes by the width keeps cells square.
const char *snow_body =
    "uniform float time;\n"
    "uniform vec2 OutputSize;\n"
    "float dots(vec2 c) {\n"
    "  vec2 cell = floor(c * 20.0);\n"
    "  float r = rand(cell);\n"
    "  if (r > 0.005 * (density * 40.0))\n"
    "    return 0.0;\n"
    "  vec2 d = fract(c * 20.0) - (vec2(fract(r * 2.0), r) + vec2(2.0, 2.0)) * 0.25;\n"
    "  float dist = clamp(length(d) * (40.0 / base_scale), 0.0, 1.0);\n"
    "  return cos(dist * (3.14159265358 * 0.5)) * 0.5;\n"
    "}\n"
    "float layer(vec2 p, float t, float s) {\n"
    "  p.x += cos(p.y * 1.2 + t * 3.14159 * 2.0 + 1.0 / s) / (8.0 / s) * 4.0;\n"
    "  p += vec2(-0.5, 1.0) * (t * 4.0 * s);\n"
    "  return dots(p / s) * (s * 0.5 + 0.5);\n"
    "}\n"
    "void main() {\n"
    "  float t = time * 0.4 * speed;\n"
    "  vec2 p = gl_FragCoord.xy / OutputSize.x;\n"
    "  float a = layer(p, t, 1.0) + layer(p, t, 0.7) + layer(p, t, 0.6) + layer(p, t, 0.5) +\n"
    "            layer(p, t, 0.4) + layer(p, t, 0.3) + layer(p, t, 0.25) + layer(p, t, 0.125);\n"
    "  a *= min(p.y * 4.0, 1.0);\n"
    "  gl_FragColor = vec4(1.0, 1.0, 1.0, a);\n"
    "}\n";

// Size, phase and column come from sines of the index, so each disc keeps them between frames. The
// fract term carries a disc from y = -1 - rad to 1 + rad, so it wraps only when fully outside the
// picture. The loop bounds are constants, as GLES 2 requires.
const char *bokeh_fragment =
    "uniform float time;\n"
    "uniform vec2 OutputSize;\n"
    "void main() {\n"
    "  float s = time * 4.0;\n"
    "  float aspect = OutputSize.x / OutputSize.y;\n"
    "  vec2 uv = -1.0 + 2.0 * gl_FragCoord.xy / OutputSize.xy;\n"
    "  uv.x *= aspect;\n"
    "  vec3 color = vec3(0.0);\n"
    "  for (int i = 0; i < 8; i++) {\n"
    "    float fi = float(i);\n"
    "    float pha = sin(fi * 546.13 + 1.0) * 0.5 + 0.5;\n"
    "    float siz = pow(sin(fi * 651.74 + 5.0) * 0.5 + 0.5, 4.0);\n"
    "    float pox = sin(fi * 321.55 + 4.1) * aspect;\n"
    "    float rad = 0.1 + 0.5 * siz + sin(pha + siz) / 4.0;\n"
    "    vec2 pos = vec2(pox + sin(s / 15.0 + pha + siz),\n"
    "                    -1.0 - rad + (2.0 + 2.0 * rad) *\n"
    "                    fract(pha + 0.3 * (s / 7.0) * (0.2 + 0.8 * siz)));\n"
    "    float dis = length(uv - pos);\n"
    "    if (dis < rad) {\n"
    "      vec3 col = mix(vec3(0.194 * sin(s / 6.0) + 0.3, 0.2, 0.3 * pha),\n"
    "                     vec3(1.1 * sin(s / 9.0) + 0.3, 0.2 * pha, 0.4), 0.5 + 0.5 * sin(fi));\n"
    "      color += col.zyx * (1.0 - smoothstep(rad * 0.15, rad, dis));\n"
    "    }\n"
    "  }\n"
    "  color *= sqrt(1.5 - 0.5 * length(uv));\n"
    "  gl_FragColor = vec4(color, 0.5);\n"
    "}\n";

// Needs rand ahead of it. A flake with z = 1 has radius 0.05, since q is a squared distance
// compared with 1/400. The column changes with floor(phase / 2) while y uses mod(phase, 2), so a
// new column is picked exactly when the flake jumps back to the top: at phase 4, y is 1 and the
// column seed becomes 2.
const char *snowflake_fragment =
    "uniform float time;\n"
    "uniform vec2 OutputSize;\n"
    "float r(float x) { return rand(vec2(x, 1.0)); }\n"
    "float flake(vec3 pos, vec2 uv, float o) {\n"
    "  vec2 d = pos.xy - uv;\n"
    "  float a = atan(d.y, d.x) + sin(time + o) * 10.0;\n"
    "  float q = d.x * d.x + d.y * d.y;\n"
    "  if (q < pos.z / 400.0) {\n"
    "    float c = 0.0;\n"
    "    if (sin(a * 8.0) < 0.0) c = 1.0;\n"
    "    if (q < pos.z / 800.0) c += 1.0;\n"
    "    return c * pos.z;\n"
    "  }\n"
    "  return 0.0;\n"
    "}\n"
    "void main() {\n"
    "  vec2 uv = 2.0 * gl_FragCoord.xy / OutputSize.xy - 1.0;\n"
    "  uv.x *= OutputSize.x / OutputSize.y;\n"
    "  float sum = 0.0;\n"
    "  for (int i = 1; i < 15; i++) {\n"
    "    float fi = float(i);\n"
    "    float o = r(fi / 3.0) * 15.0;\n"
    "    float z = r(fi + 13.0);\n"
    "    float x = 1.8 - 3.6 * (r(floor((time * ((z + 1.0) / 2.0) + o) / 2.0)) +\n"
    "                           sin(time * o / 1000.0) / 10.0);\n"
    "    float y = 1.0 - mod(time * ((z + 1.0) / 2.0) + o, 2.0);\n"
    "    sum += flake(vec3(x, y, z), uv, o);\n"
    "  }\n"
    "  gl_FragColor = vec4(sum, sum, sum, sum);\n"
    "}\n";

// The order is fixed: the extension line must precede any code, and macros affect only the text
// after them. Bodies are therefore written in GLES 2 words whichever context they are for.
std::string compose(bool core, bool vertex, const std::string &body)
{
    std::string out = header;
    if (core)
        out += vertex ? core_vertex : core_fragment;
    return out + body;
}

} // namespace

std::string glsl_builtin_vertex(glsl_builtin_t which, bool core_profile)
{
    switch (which)
    {
        case GLSL_BUILTIN_BLEND:
        case GLSL_BUILTIN_FLAT:
            return compose(core_profile, true, blend_vertex);
        // Helpers go first because GLSL needs a function declared before its use.
        case GLSL_BUILTIN_RIBBON:
            return compose(core_profile, true,
                           std::string(noise_helpers) +
                               (core_profile ? ribbon_vertex_core : ribbon_vertex_gles));
        case GLSL_BUILTIN_RIBBON_SIMPLE:
            return compose(core_profile, true, std::string(noise_helpers) + ribbon_simple_vertex);
        case GLSL_BUILTIN_STOCK:
            return compose(core_profile, true, stock_vertex);
        default:
            // The full-screen effects draw with the stock vertex stage in its GLES form.
            return compose(false, true, stock_vertex);
    }
}

// Pairs with glsl_builtin_vertex. The full-screen effects ignore core_profile here as they do
// there, so both stages keep attribute, varying and gl_FragColor and need a language version that
// accepts those words.
std::string glsl_builtin_fragment(glsl_builtin_t which, bool core_profile)
{
    switch (which)
    {
        case GLSL_BUILTIN_STOCK:
            return compose(core_profile, false, stock_fragment);
        case GLSL_BUILTIN_BLEND:
            return compose(core_profile, false, blend_fragment);
        case GLSL_BUILTIN_FLAT:
            return compose(core_profile, false, flat_fragment);
        case GLSL_BUILTIN_RIBBON:
            return compose(core_profile, false, ribbon_fragment);
        case GLSL_BUILTIN_RIBBON_SIMPLE:
            return compose(core_profile, false, ribbon_simple_fragment);
        // Both snow programs share one body and differ only in these macros, which must come
        // before it. Here about 10% of cells hold a flake; the modern values give 14% and flakes
        // 2.8 times as wide within a cell.
        case GLSL_BUILTIN_SNOW:
            return compose(
                false, false,
                std::string("#define base_scale 1.25\n#define density 0.5\n#define speed 0.15\n") +
                    rand_helper + snow_body);
        case GLSL_BUILTIN_SNOW_MODERN:
            return compose(
                false, false,
                std::string("#define base_scale 3.5\n#define density 0.7\n#define speed 0.25\n") +
                    rand_helper + snow_body);
        case GLSL_BUILTIN_BOKEH:
            return compose(false, false, bokeh_fragment);
        case GLSL_BUILTIN_SNOWFLAKE:
            return compose(false, false, std::string(rand_helper) + snowflake_fragment);
    }
    // Reached only by a value without a case above; the result then lacks even the header.
    return "";
}
