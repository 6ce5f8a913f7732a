/*
 * Builds the GL programs for fog from depth, texture rectangles, frame-buffer copies, picture
 * correction, anti-aliasing and text, joining header parts with text that is fixed here or picked
 * by GL features and settings. A factory method makes a program object, whose constructor
 * assembles the sources, and passes it to create, which sets the starting uniforms. Drawing then
 * starts with activate, which makes the program current and in some classes refreshes uniforms
 * from gDP or from the shown frame buffer. The programs share one CachedUseProgram for their
 * switches, and a switch that leaves one of them current also marks gDP.changed. Settings are read
 * while a program is created, so a later change to them needs a new program.
 */
#include "Graphics/OpenGLContext/GLSL/glsl_FixedPrograms.h"

#include <algorithm>
#include <string>

#include "Config.h"
#include "FrameBuffer.h"
#include "Graphics/OpenGLContext/GLSL/glsl_Utils.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/Parameters.h"
#include "N64Regs.h"
#include "PaletteTexture.h"
#include "Textures.h"
#include "gDP.h"

namespace glsl
{

namespace
{

using opengl::FunctionWrapper;

// Or-ed into gDP.changed wherever a program from here is left current. Paths that end with no
// program current, such as create and setTextColor, do not set it.
constexpr u32 kCombineChanged = 0x40;

// ---- shared vertex parts ----

const char *const kVertexRectNocolor = "IN highp vec4 aRectPosition;\n"
                                       "void main()\n{\n  gl_Position = aRectPosition;\n}\n";

// Positions pass through unchanged, so the vertices must already be in clip space. IN and OUT are
// not GLSL words: the vertex header has to define them.
const char *const kVertexTexturedRect =
    "IN highp vec4 aRectPosition;\nIN highp vec2 aTexCoord0;\n"
    "OUT mediump vec2 vTexCoord0;\n"
    "void main()\n{\n  gl_Position = aRectPosition;\n  vTexCoord0 = aTexCoord0;\n}\n";

// The marker colour shared by the two texture-rectangle programs: the clear program fills with it,
// and the draw program discards a texel equal to it, so spots nothing was drawn over stay out of
// the result. Both must use this same text, or the comparison in texFilter no longer matches what
// was cleared.
const char *const kTestColor =
    "lowp vec4 uTestColor = vec4(4.0/255.0, 2.0/255.0, 1.0/255.0, 0.0);\n";

// The header followed by a part; extension lines that open the part go right after the
// header's version line, ahead of every other token.
std::string withExtensions(const std::string &header, const std::string &part)
{
    // With the header "#version V\n#define A\n" and a part "#extension E\nvoid main...", the
    // result is the version line, the extension line, the define and then the rest of the part.
    // GLSL wants #version first and #extension ahead of ordinary code, so plain joining would put
    // the extension too late.
    std::string extensions;
    size_t pos = 0;
    // Only extension lines at the very start of the part are found; one that follows any other
    // text stays where it is. pos never passes part.size(), so compare does not throw, and at the
    // end of the text it compares an empty string and the loop stops.
    while (part.compare(pos, 10, "#extension") == 0)
    {
        const size_t end = part.find('\n', pos);
        const size_t next = end == std::string::npos ? part.size() : end + 1;
        extensions += part.substr(pos, next - pos);
        pos = next;
    }
    if (extensions.empty())
        return header + part;
    const size_t versionEnd = header.find('\n');
    // A header without a line break has no version line to split after, so the extensions go ahead
    // of all of it.
    if (versionEnd == std::string::npos)
        return extensions + header + part.substr(pos);
    return header.substr(0, versionEnd + 1) + extensions + header.substr(versionEnd + 1) +
           part.substr(pos);
}

// A program assembled from the header parts and its own texts.
template <class Base>
class SpecialShader : public Base
{
public:
    // Both headers are dereferenced and must not be null, while fragmentEnd may be. The parts are
    // only read here, so the finished program no longer needs them.
    SpecialShader(opengl::CachedUseProgram *useProgram, const ShaderPart *vertexHeader,
                  const std::string &vertex, const ShaderPart *fragmentHeader,
                  const std::string &fragment, const ShaderPart *fragmentEnd)
        : m_useProgram(useProgram)
    {
        const std::string vertexSource = vertexHeader->text() + vertex;
        std::string fragmentSource = withExtensions(fragmentHeader->text(), fragment);
        // A fragment passed with an end part leaves main open, as kCopyPlain does, and the end
        // part has to close it. With nullptr the fragment must bring its own closing brace.
        if (fragmentEnd != nullptr)
            fragmentSource += fragmentEnd->text();
        m_program = graphics::ObjectHandle(
            Utils::createRectShaderProgram(vertexSource.c_str(), fragmentSource.c_str()));
    }

    ~SpecialShader() override
    {
        // GL puts off deleting a program while it is current, so it is released first. This also
        // means that destroying any of these objects leaves no program current, whichever one was
        // in use before.
        m_useProgram->useProgram(graphics::ObjectHandle::null);
        FunctionWrapper::wrDeleteProgram(u32(m_program));
    }

    void activate() override
    {
        m_useProgram->useProgram(m_program);
        // Or-ed in, so that other change bits already pending are kept.
        gDP.changed |= kCombineChanged;
    }

    GLint location(const char *name) const
    {
        return FunctionWrapper::wrGetUniformLocation(u32(m_program), name);
    }
    // glUniform calls write to the current program, so this one must be current; create sees to
    // that for its init step. A name that is not an active uniform gives -1 and is skipped.
    void setInt(const char *name, GLint value) const
    {
        const GLint loc = location(name);
        if (loc >= 0)
            FunctionWrapper::wrUniform1i(loc, value);
    }

    graphics::ObjectHandle m_program;
    // Not owned. It is used up to the destructor, so it must outlive the program object.
    opengl::CachedUseProgram *m_useProgram;
};

typedef SpecialShader<graphics::ShaderProgram> PlainShader;

// Creation: the program is current while its constant uniforms are set, then none is.
template <class Program, class Init>
Program *create(Program *program, opengl::CachedUseProgram *useProgram, Init init)
{
    // Uniform values are stored in the program object and survive switching away, so what init
    // sets here needs no repeating in activate. Init must run between the two switches, since
    // before the first one its values would land in another program or fail.
    useProgram->useProgram(program->m_program);
    init(*program);
    // A new program is therefore not ready to draw with until its activate is called. The object
    // itself passes to the caller, as nothing here keeps or deletes it.
    useProgram->useProgram(graphics::ObjectHandle::null);
    return program;
}

// ---- depth fog ----

std::string shadowMapFragment(const opengl::GLInfo &glinfo)
{
    // This setting picks where get_alpha reads depth. When off, depth comes from the
    // framebuffer-fetch built-in or else from the uDepthImage texture; when on, from the image at
    // binding 2 or else from the second colour output, depthZ.
    const bool compare = config.frameBufferEmulation.N64DepthCompare != Config::dcDisable;
    std::string s;
    // Has to stay the first text added, because withExtensions only moves lines that open the
    // part.
    if (!compare && glinfo.fetch_depth)
        s += "#extension GL_ARM_shader_framebuffer_fetch_depth_stencil : enable\n";
    s += "uniform highp usampler2D uZlutImage;\nuniform highp usampler2D uTlutImage;\n"
         "uniform sampler2D uDepthImage;\nuniform lowp vec4 uFogColor;\n";
    if (compare)
    {
        if (glinfo.imageTextures)
            s +=
                "layout(binding = 2, r32f) highp uniform restrict readonly image2D uDepthImageZ;\n";
        // depthZ is declared inout so that the shader can read the value already in that
        // attachment. The explicit locations keep the colour at output 0 and the depth at output
        // 1.
        if (glinfo.ext_fetch)
            s += "layout(location = 0) OUT lowp vec4 fragColor;\nlayout(location = 1) inout highp "
                 "vec4 depthZ;\n";
        else
            s += "OUT lowp vec4 fragColor;\n";
    }
    else
    {
        s += "OUT lowp vec4 fragColor;\n";
    }
    s += "lowp float get_alpha()\n{\n";
    // These branches must agree with the declarations above, since each one names a variable that
    // exists only in its own case. Image textures are tested first, so depthZ is read only without
    // them.
    if (!compare)
        s += glinfo.fetch_depth
                 ? "  highp float bufZ = gl_LastFragDepthARM;\n"
                 : "  highp float bufZ = texelFetch(uDepthImage, ivec2(gl_FragCoord.xy), 0).r;\n";
    else if (glinfo.imageTextures)
        s += "  highp float bufZ = imageLoad(uDepthImageZ, ivec2(gl_FragCoord.xy)).r;\n";
    else
        s += "  highp float bufZ = depthZ.r;\n";
    // Depth is scaled to 18 bits and split into a cell of a 512 by 512 table. A bufZ of 0.5 gives
    // iZ 131071, so y0 is 255 and x0 is 511; anything above 0.999 takes the last cell, 511 and
    // 511. The table's value, divided by 65532, becomes an index from 0 to 255 into the palette
    // row, and the high byte of that entry is the fog's alpha: 0x8000 gives 128/255, about 0.5.
    s += "  highp int iZ = bufZ > 0.999 ? 262143 : int(floor(bufZ * 262143.0));\n"
         "  mediump int y0 = clamp(iZ / 512, 0, 511);\n"
         "  mediump int x0 = iZ - 512 * y0;\n"
         "  highp uint iN64z = texelFetch(uZlutImage, ivec2(x0, y0), 0).r;\n"
         "  highp float n64z = clamp(float(iN64z) / 65532.0, 0.0, 1.0);\n"
         "  highp int index = min(255, int(n64z * 255.0));\n"
         "  highp uint iAlpha = texelFetch(uTlutImage, ivec2(index, 0), 0).r;\n"
         "  return float(iAlpha >> 8u) / 255.0;\n}\n"
         "void main()\n{\n  fragColor = vec4(uFogColor.rgb, get_alpha());\n}\n";
    return s;
}

// Draws the fog colour with an alpha looked up from each pixel's depth. The picture below shows
// through by the blending that activate sets, so the program needs both its lookup textures and
// that blend mode.
class ShadowMapShader : public PlainShader
{
public:
    ShadowMapShader(const opengl::GLInfo &glinfo, opengl::CachedUseProgram *useProgram,
                    const ShaderPart *vertexHeader, const ShaderPart *fragmentHeader,
                    opengl::CachedBlending *blending)
        : PlainShader(useProgram, vertexHeader, kVertexRectNocolor, fragmentHeader,
                      shadowMapFragment(glinfo), nullptr),
          m_blending(blending)
    {
    }

    // The base call comes first, because the uniform writes after it go to the current program.
    // The fog colour is sent on each activation, as it may have changed since the last one.
    void activate() override
    {
        PlainShader::activate();
        // Reads four floats in a row starting at r, so the colour's members must stay adjacent and
        // in order. The shader uses only the first three.
        FunctionWrapper::wrUniform4fv(m_locFog, 1, &gDP.fogColor.r);
        FunctionWrapper::wrUniform1i(m_locZlut, GLint(u32(graphics::textureIndices::ZLUTTex)));
        FunctionWrapper::wrUniform1i(m_locTlut, GLint(u32(graphics::textureIndices::PaletteTex)));
        FunctionWrapper::wrUniform1i(m_locDepthImage, 0);
        // Through the blending cache, so that the renderer's next blend change is not skipped.
        m_blending->setBlending(graphics::blend::SRC_ALPHA, graphics::blend::ONE_MINUS_SRC_ALPHA);
        g_paletteTexture.update();
        g_zlutTexture.update();
    }

    // Filled in by createShadowMapShader. GL ignores a write to location -1, so a uniform the
    // chosen text does not use, such as uDepthImage when depth comes from elsewhere, needs no
    // check in activate. uDepthImageZ has no entry because its layout fixes its binding.
    int m_locFog = -1, m_locZlut = -1, m_locTlut = -1, m_locDepthImage = -1;

private:
    opengl::CachedBlending *m_blending;
};

// ---- texture-rectangle drawer ----

std::string texrectFilterText(const opengl::GLInfo &glinfo)
{
    const bool gles2 = glinfo.isGLES2;
    std::string s;
    // GLES2 has no textureSize, so the size comes in through uTextureSize and must be set with
    // setTextureSize. The macros let the shared text compile there: below version 130 IN becomes
    // varying and OUT becomes nothing, which turns fragColor into an ordinary global.
    if (gles2)
        s += "#if (__VERSION__ > 120)\n# define IN in\n# define OUT out\n#else\n# define IN "
             "varying\n# define OUT\n"
             "#endif // __VERSION__ > 120\nuniform mediump vec2 uTextureSize;\n";
    // cleanTexel replaces marker components of a neighbour with those of the centre texel, so the
    // marker does not bleed into the edges of a drawn area. In texFilter, offset is the place
    // between four texel centres; when its parts add up to 1 or more, both lose 1, which moves the
    // base to the opposite corner. For example (0.75, 0.75) becomes (-0.25, -0.25). o1 and o2 then
    // reach the next texel in x and in y.
    s += std::string(kTestColor) +
         "uniform lowp int uEnableAlphaTest;\n"
         "lowp vec4 cleanTexel(in lowp vec4 c, in lowp vec4 s)\n{\n"
         "  return c * vec4(equal(s, uTestColor)) + s * vec4(notEqual(s, uTestColor));\n}\n"
         "lowp vec4 texFilter(in sampler2D tex, in mediump vec2 texCoord)\n{\n"
         "  lowp vec4 c = texture2D(tex, texCoord);\n"
         "  if (c == uTestColor) discard;\n"
         "  if (uEnableAlphaTest == 1 && !(c.a > 0.0)) discard;\n" +
         (gles2 ? "  mediump vec2 texSize = uTextureSize;\n"
                : "  mediump vec2 texSize = vec2(textureSize(tex, 0));\n") +
         "  mediump vec2 offset = fract(texCoord * texSize - vec2(0.5));\n"
         "  offset -= step(1.0, offset.x + offset.y);\n"
         "  mediump vec2 o1 = vec2(offset.x - sign(offset.x), offset.y);\n"
         "  mediump vec2 o2 = vec2(offset.x, offset.y - sign(offset.y));\n";
    // Mode 1 blends all four texels; any other value blends three. At offset (0.25, 0.5) the
    // three-texel form weighs c0, c1 and c2 by 0.25, 0.25 and 0.5, while the four-texel form gives
    // 0.375, 0.125, 0.375 and 0.125. Either branch also closes texFilter.
    if (config.texture.bilinearMode == 1)
        s += "  lowp vec4 p0q0 = cleanTexel(c, texture2D(tex, texCoord - offset / texSize));\n"
             "  lowp vec4 p1q0 = cleanTexel(c, texture2D(tex, texCoord - o1 / texSize));\n"
             "  lowp vec4 p0q1 = cleanTexel(c, texture2D(tex, texCoord - o2 / texSize));\n"
             "  lowp vec4 p1q1 = cleanTexel(c, texture2D(tex, texCoord - vec2(o1.x, o2.y) / "
             "texSize));\n"
             "  mediump vec2 interp = abs(offset);\n"
             "  return mix(mix(p0q0, p1q0, interp.x), mix(p0q1, p1q1, interp.x), interp.y);\n}\n";
    else
        s += "  lowp vec4 c0 = cleanTexel(c, texture2D(tex, texCoord - offset / texSize));\n"
             "  lowp vec4 c1 = cleanTexel(c, texture2D(tex, texCoord - o1 / texSize));\n"
             "  lowp vec4 c2 = cleanTexel(c, texture2D(tex, texCoord - o2 / texSize));\n"
             "  return c0 + abs(offset.x) * (c1 - c0) + abs(offset.y) * (c2 - c0);\n}\n";
    return s;
}

// Decides whether the draw text writes gl_FragDepth. If it does not, uPrimDepth is declared but
// unused, its location is -1, and activate leaves the depth alone.
bool texrectWritesDepth()
{
    return config.generalEmulation.enableFragmentDepthWrite != 0 &&
           config.frameBufferEmulation.N64DepthCompare == 0;
}

std::string texrectDrawText(const opengl::GLInfo &glinfo)
{
    // OUT is empty in this version of the language, so fragColor is only a variable here and must
    // be copied to gl_FragColor to reach the screen.
    if (glinfo.isGLES2)
        return "uniform sampler2D uTex0;\nIN mediump vec2 vTexCoord0;\nOUT lowp vec4 fragColor;\n"
               "void main()\n{\n  fragColor = texFilter(uTex0, vTexCoord0);\n  gl_FragColor = "
               "fragColor;\n}\n";
    std::string s =
        "uniform sampler2D uTex0;\nuniform highp float uPrimDepth;\nin mediump vec2 vTexCoord0;\n"
        "out lowp vec4 fragColor;\nvoid main()\n{\n  fragColor = texFilter(uTex0, vTexCoord0);\n";
    if (texrectWritesDepth())
        s += "  gl_FragDepth = uPrimDepth;\n";
    return s + "}\n";
}

// Draws the collected rectangle picture through texFilter, leaving out texels that still hold the
// marker colour. Its setters may be called at any time, because each one makes the program current
// before writing.
class TexrectDrawerShaderDraw : public SpecialShader<graphics::TexrectDrawerShaderProgram>
{
public:
    TexrectDrawerShaderDraw(const opengl::GLInfo &glinfo, opengl::CachedUseProgram *useProgram,
                            const ShaderPart *vertexHeader, const ShaderPart *fragmentHeader)
        : SpecialShader(useProgram, vertexHeader, kVertexTexturedRect, fragmentHeader,
                        texrectFilterText(glinfo) + texrectDrawText(glinfo), nullptr)
    {
    }

    void activate() override
    {
        m_useProgram->useProgram(m_program);
        if (m_primDepthLoc >= 0)
        {
            // Without bit 0x4 in otherMode.l the depth is 0, whatever primDepth holds.
            const GLfloat depth = (gDP.otherMode.l & 0x4) != 0 ? gDP.primDepth.z : 0.0f;
            // m_depth mirrors the value held in the program, so an unchanged depth costs no GL
            // call. Both start at 0, since GL clears uniforms at link time. Writing the uniform
            // anywhere else would break the match.
            if (depth != m_depth)
            {
                m_depth = depth;
                FunctionWrapper::wrUniform1f(m_primDepthLoc, depth);
            }
        }
        gDP.changed |= kCombineChanged;
    }

    void setTextureSize(u32 width, u32 height) override
    {
        // Only the GLES2 text declares uTextureSize. Elsewhere this returns before switching, so
        // neither the current program nor gDP.changed is touched.
        if (m_textureSizeLoc < 0)
            return;
        m_useProgram->useProgram(m_program);
        FunctionWrapper::wrUniform2f(m_textureSizeLoc, GLfloat(width), GLfloat(height));
        gDP.changed |= kCombineChanged;
    }

    // The shader compares with exactly 1, so any other value turns the test off. When on, texels
    // whose alpha is 0 are discarded. The program stays current afterwards.
    void setEnableAlphaTest(int enable) override
    {
        m_useProgram->useProgram(m_program);
        FunctionWrapper::wrUniform1i(m_enableAlphaTestLoc, enable);
        gDP.changed |= kCombineChanged;
    }

    GLint m_enableAlphaTestLoc = -1;
    GLint m_textureSizeLoc = -1;
    GLint m_primDepthLoc = -1;
    GLfloat m_depth = 0.0f;
};

std::string texrectClearText(const opengl::GLInfo &glinfo)
{
    if (glinfo.isGLES2)
        return std::string(kTestColor) + "void main()\n{\n  gl_FragColor = uTestColor;\n}\n";
    return std::string("out lowp vec4 fragColor;\n") + kTestColor +
           "void main()\n{\n  fragColor = uTestColor;\n}\n";
}

// ---- frame-buffer copies ----

const char *const kCopyPlain =
    "IN mediump vec2 vTexCoord0;\nuniform sampler2D uTex0;\nOUT lowp vec4 fragColor;\n"
    "void main()\n{\n  fragColor = texture2D(uTex0, vTexCoord0);\n";
// Does not declare uTex0, because the hybrid filter's text already does; it must be placed after
// that text. The plain variant declares the sampler itself.
const char *const kCopyHybrid = "IN mediump vec2 vTexCoord0;\nOUT lowp vec4 fragColor;\n"
                                "void main()\n{\n  fragColor = hybridFilter(uTex0, vTexCoord0);\n";
// The second texture's red channel becomes the fragment's depth, so colour and depth are copied in
// one draw.
const char *const kCopyDepthPlain =
    "IN mediump vec2 vTexCoord0;\nuniform sampler2D uTex0;\nuniform sampler2D uTex1;\n"
    "OUT lowp vec4 fragColor;\n"
    "void main()\n{\n  fragColor = texture2D(uTex0, vTexCoord0);\n"
    "  gl_FragDepth = texture2D(uTex1, vTexCoord0).r;\n";
// As with the colour-only hybrid copy, uTex0 comes from the filter's text, and only uTex1 is
// declared here. Depth is read directly, not through the hybrid filter.
const char *const kCopyDepthHybrid =
    "IN mediump vec2 vTexCoord0;\nuniform sampler2D uTex1;\nOUT lowp vec4 fragColor;\n"
    "void main()\n{\n  fragColor = hybridFilter(uTex0, vTexCoord0);\n"
    "  gl_FragDepth = texture2D(uTex1, vTexCoord0).r;\n";

// ---- post-processing and text ----

const char *const kGammaCorrection =
    "IN mediump vec2 vTexCoord0;\nuniform sampler2D uTex0;\n"
    "uniform lowp float uGammaCorrectionLevel;\nOUT lowp vec4 fragColor;\n"
    "void main()\n{\n  fragColor = texture2D(uTex0, vTexCoord0);\n"
    "  fragColor.rgb = pow(fragColor.rgb, vec3(1.0 / uGammaCorrectionLevel));\n";
// Turns the picture by 180 degrees: the pixel at (0.25, 0.1) reads the texture at (0.75, 0.9).
const char *const kOrientationCorrection =
    "IN mediump vec2 vTexCoord0;\nuniform sampler2D uTex0;\nOUT lowp vec4 fragColor;\n"
    "void main()\n{\n  fragColor = texture2D(uTex0, vec2(1.0 - vTexCoord0.x, 1.0 - "
    "vTexCoord0.y));\n";
// The glyph's strength is in the red channel. The power lifts its middle values, 0.25 to about
// 0.46, while 0 and 1 stay put, and the result scales all four components of uColor, alpha
// included.
const char *const kTextDraw =
    "IN mediump vec2 vTexCoord0;\nuniform sampler2D uTex0;\nuniform lowp vec4 uColor;\n"
    "OUT lowp vec4 fragColor;\n"
    "void main()\n{\n  fragColor = pow(texture2D(uTex0, vTexCoord0).r, 1.0 / 1.8) * uColor;\n";

// The VI's anti-alias filter (modes 0 and 1) on a 32-bit picture, by the rule of the core's own
// picture of RDRAM (custom/video's vi_read_frame): a pixel whose coverage, the top three bits of
// its alpha byte, is partial holds the colour of the surface in front; the colour behind it is
// estimated from the fully covered pixels around it (one column either side on the lines above and
// below, two columns either side on its own line), with the pixel's own among them, as the second
// largest plus the second smallest of each channel less the pixel's; the pixel moves towards it by
// (d * (7 - coverage) + 4) / 8 of their difference d. uPixelStep is one N64 pixel in texture
// coordinates; neighbours outside the picture count as not covered.
const char *const kViAntiAlias =
    "IN mediump vec2 vTexCoord0;\nuniform sampler2D uTex0;\nuniform highp vec2 uPixelStep;\n"
    "OUT lowp vec4 fragColor;\n"
    "highp float coverageOf(lowp float a)\n{\n  return floor(floor(a * 255.0 + 0.5) / 32.0);\n}\n"
    "void take(highp vec2 offset, inout highp vec3 lo1, inout highp vec3 lo2, inout highp vec3 "
    "hi1, inout highp vec3 hi2, inout highp float n)\n{\n"
    "  highp vec2 at = vTexCoord0 + offset * uPixelStep;\n"
    "  if (at.x < 0.0 || at.y < 0.0 || at.x > 1.0 || at.y > 1.0) return;\n"
    "  lowp vec4 t = texture2D(uTex0, at);\n"
    "  if (coverageOf(t.a) < 7.0) return;\n"
    "  highp vec3 v = floor(t.rgb * 255.0 + 0.5);\n"
    "  lo2 = min(lo2, max(lo1, v));\n  lo1 = min(lo1, v);\n"
    "  hi2 = max(hi2, min(hi1, v));\n  hi1 = max(hi1, v);\n"
    "  n += 1.0;\n}\n"
    "void main()\n{\n  fragColor = texture2D(uTex0, vTexCoord0);\n"
    "  highp float cvg = coverageOf(fragColor.a);\n"
    "  if (cvg < 7.0) {\n"
    "    highp vec3 c = floor(fragColor.rgb * 255.0 + 0.5);\n"
    "    highp vec3 lo1 = c, lo2 = vec3(255.0), hi1 = c, hi2 = vec3(0.0);\n"
    "    highp float n = 1.0;\n"
    "    take(vec2(-1.0, -1.0), lo1, lo2, hi1, hi2, n);\n"
    "    take(vec2(1.0, -1.0), lo1, lo2, hi1, hi2, n);\n"
    "    take(vec2(-2.0, 0.0), lo1, lo2, hi1, hi2, n);\n"
    "    take(vec2(2.0, 0.0), lo1, lo2, hi1, hi2, n);\n"
    "    take(vec2(-1.0, 1.0), lo1, lo2, hi1, hi2, n);\n"
    "    take(vec2(1.0, 1.0), lo1, lo2, hi1, hi2, n);\n"
    "    highp vec3 towards = n > 1.0 ? lo2 + hi2 - 2.0 * c : vec3(0.0);\n"
    "    fragColor.rgb = clamp(c + floor((towards * (7.0 - cvg) + 4.0) / 8.0), 0.0, 255.0) / "
    "255.0;\n"
    "  }\n";

// Needs no texture coordinates: it derives them from the position, -1 to 0 and 1 to 1, so the
// rectangle has to cover the whole clip space to show the whole texture. The four corner
// coordinates lie one texel away diagonally.
const char *const kFXAAVertex =
    "precision mediump float;\n"
    "OUT vec2 v_rgbNW;\nOUT vec2 v_rgbNE;\nOUT vec2 v_rgbSW;\nOUT vec2 v_rgbSE;\nOUT vec2 v_rgbM;\n"
    "uniform vec2 uTextureSize;\nIN highp vec4 aRectPosition;\n"
    "void main()\n{\n  gl_Position = aRectPosition;\n"
    "  vec2 uv = (aRectPosition.xy + vec2(1.0)) * 0.5;\n"
    "  vec2 p = uv * uTextureSize;\n  vec2 inv = 1.0 / uTextureSize;\n"
    "  v_rgbNW = (p + vec2(-1.0, -1.0)) * inv;\n  v_rgbNE = (p + vec2(1.0, -1.0)) * inv;\n"
    "  v_rgbSW = (p + vec2(-1.0, 1.0)) * inv;\n  v_rgbSE = (p + vec2(1.0, 1.0)) * inv;\n"
    "  v_rgbM = p * inv;\n}\n";
// Finds an edge from the brightness of four diagonal neighbours and blurs along it. dir is held to
// 8 texels each way; rgbA samples at a sixth of it on either side, and rgbB adds samples at half
// of it, so at most 4 texels away. If rgbB's brightness leaves the range of the neighbourhood it
// has crossed another edge, and rgbA is used. gl_FragCoord is divided by uTextureSize, so the
// output must match the texture pixel for pixel.
const char *const kFXAAFragment =
    "#ifndef FXAA_REDUCE_MIN\n#define FXAA_REDUCE_MIN (1.0/ 128.0)\n#endif\n"
    "#ifndef FXAA_REDUCE_MUL\n#define FXAA_REDUCE_MUL (1.0 / 8.0)\n#endif\n"
    "#ifndef FXAA_SPAN_MAX\n#define FXAA_SPAN_MAX 8.0\n#endif\n"
    "precision mediump float;\n"
    "IN vec2 v_rgbNW;\nIN vec2 v_rgbNE;\nIN vec2 v_rgbSW;\nIN vec2 v_rgbSE;\nIN vec2 v_rgbM;\n"
    "uniform vec2 uTextureSize;\nuniform sampler2D uTex0;\n"
    "vec4 fxaa(vec2 fragCoord)\n{\n"
    "  mediump vec2 inverseVP = 1.0 / uTextureSize;\n"
    "  vec3 rgbNW = texture2D(uTex0, v_rgbNW).xyz;\n  vec3 rgbNE = texture2D(uTex0, v_rgbNE).xyz;\n"
    "  vec3 rgbSW = texture2D(uTex0, v_rgbSW).xyz;\n  vec3 rgbSE = texture2D(uTex0, v_rgbSE).xyz;\n"
    "  vec4 texColor = texture2D(uTex0, v_rgbM);\n  vec3 rgbM = texColor.xyz;\n"
    "  vec3 luma = vec3(0.299, 0.587, 0.114);\n"
    "  float lumaNW = dot(rgbNW, luma);\n  float lumaNE = dot(rgbNE, luma);\n"
    "  float lumaSW = dot(rgbSW, luma);\n  float lumaSE = dot(rgbSE, luma);\n  float lumaM = "
    "dot(rgbM, luma);\n"
    "  float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));\n"
    "  float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));\n"
    "  mediump vec2 dir;\n"
    "  dir.x = -((lumaNW + lumaNE) - (lumaSW + lumaSE));\n"
    "  dir.y = ((lumaNW + lumaSW) - (lumaNE + lumaSE));\n"
    "  float dirReduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * (0.25 * FXAA_REDUCE_MUL), "
    "FXAA_REDUCE_MIN);\n"
    "  float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + dirReduce);\n"
    "  dir = min(vec2(FXAA_SPAN_MAX, FXAA_SPAN_MAX), max(vec2(-FXAA_SPAN_MAX, -FXAA_SPAN_MAX), dir "
    "* rcpDirMin)) * "
    "inverseVP;\n"
    "  vec3 rgbA = 0.5 * (texture2D(uTex0, fragCoord * inverseVP + dir * (1.0 / 3.0 - 0.5)).xyz +\n"
    "                     texture2D(uTex0, fragCoord * inverseVP + dir * (2.0 / 3.0 - 0.5)).xyz);\n"
    "  vec3 rgbB = rgbA * 0.5 + 0.25 * (texture2D(uTex0, fragCoord * inverseVP + dir * -0.5).xyz "
    "+\n"
    "                                   texture2D(uTex0, fragCoord * inverseVP + dir * 0.5).xyz);\n"
    "  float lumaB = dot(rgbB, luma);\n"
    "  if ((lumaB < lumaMin) || (lumaB > lumaMax)) return vec4(rgbA, texColor.a);\n"
    "  return vec4(rgbB, texColor.a);\n}\n"
    "OUT lowp vec4 fragColor;\n"
    "void main()\n{\n  fragColor = fxaa(gl_FragCoord.xy);\n";

// A post-processing program with a two-component uniform taken from the buffer the VI shows, set
// again when it changes.
class ShownBufferShader : public PlainShader
{
public:
    ShownBufferShader(opengl::CachedUseProgram *useProgram, const ShaderPart *vertexHeader,
                      const std::string &vertex, const ShaderPart *fragmentHeader,
                      const std::string &fragment, const ShaderPart *fragmentEnd)
        : PlainShader(useProgram, vertexHeader, vertex, fragmentHeader, fragment, fragmentEnd)
    {
    }

    void activate() override
    {
        PlainShader::activate();
        // When there is no VI origin, no such uniform or, below, no buffer or texture for the
        // address, the program stays current with the last value sent.
        if (REG.VI_ORIGIN == nullptr || m_location < 0)
            return;
        // Only the low 24 bits of the register are used as the address: 0x80100000 looks up
        // 0x100000.
        const FrameBuffer *buffer = FrameBufferList::get().findBuffer(*REG.VI_ORIGIN & 0xFFFFFF);
        if (buffer == nullptr || buffer->m_pTexture == nullptr)
            return;
        f32 x = 0.0f, y = 0.0f;
        valueOf(*buffer, x, y);
        // Skips the GL call while the value stays the same. The comparison starts from 0 and 0,
        // which is also what GL gives a newly linked uniform, so the first real size or step is
        // sent.
        if (x == m_x && y == m_y)
            return;
        m_x = x;
        m_y = y;
        FunctionWrapper::wrUniform2f(m_location, x, y);
    }

    // The uniform's name, its value not yet set.
    void locate(const char *name)
    {
        m_location = location(name);
        m_x = m_y = 0.0f;
    }

protected:
    // Called only with a buffer whose m_pTexture is not null, so overrides may read the texture
    // without a check. It must depend on the buffer alone for the comparison in activate to be
    // meaningful.
    virtual void valueOf(const FrameBuffer &buffer, f32 &x, f32 &y) const = 0;

private:
    GLint m_location = -1;
    f32 m_x = 0.0f, m_y = 0.0f;
};

// FXAA, with the size of the shown buffer's texture.
class FXAAShader : public ShownBufferShader
{
public:
    FXAAShader(opengl::CachedUseProgram *useProgram, const ShaderPart *vertexHeader,
               const ShaderPart *fragmentHeader, const ShaderPart *fragmentEnd)
        : ShownBufferShader(useProgram, vertexHeader, kFXAAVertex, fragmentHeader, kFXAAFragment,
                            fragmentEnd)
    {
    }

protected:
    void valueOf(const FrameBuffer &buffer, f32 &x, f32 &y) const override
    {
        x = buffer.m_pTexture->width;
        y = buffer.m_pTexture->height;
    }
};

// The VI's anti-alias filter, with one N64 pixel of the shown buffer in texture coordinates.
class ViAntiAliasShader : public ShownBufferShader
{
public:
    ViAntiAliasShader(opengl::CachedUseProgram *useProgram, const ShaderPart *vertexHeader,
                      const ShaderPart *fragmentHeader, const ShaderPart *fragmentEnd)
        : ShownBufferShader(useProgram, vertexHeader, kVertexTexturedRect, fragmentHeader,
                            kViAntiAlias, fragmentEnd)
    {
    }

protected:
    void valueOf(const FrameBuffer &buffer, f32 &x, f32 &y) const override
    {
        // One N64 pixel covers m_scale texels, so with a scale of 4 and a texture 1280 wide the
        // step is 4/1280, or 1/320. The lower bound of 1 prevents a division by zero for a texture
        // without a size.
        x = buffer.m_scale / std::max<f32>(1.0f, buffer.m_pTexture->width);
        y = buffer.m_scale / std::max<f32>(1.0f, buffer.m_pTexture->height);
    }
};

class TextDrawerShader : public SpecialShader<graphics::TextDrawerShaderProgram>
{
public:
    TextDrawerShader(opengl::CachedUseProgram *useProgram, const ShaderPart *vertexHeader,
                     const ShaderPart *fragmentHeader, const ShaderPart *fragmentEnd)
        : SpecialShader(useProgram, vertexHeader, kVertexTexturedRect, fragmentHeader, kTextDraw,
                        fragmentEnd)
    {
    }

    // rgba must point to four floats. The colour stays in the program until the next call, so it
    // can be set ahead of the draw.
    void setTextColor(float *rgba) override
    {
        m_useProgram->useProgram(m_program);
        if (m_colorLoc >= 0)
            FunctionWrapper::wrUniform4fv(m_colorLoc, 1, rgba);
        // Leaves no program current, so activate has to come after this call and before drawing.
        m_useProgram->useProgram(graphics::ObjectHandle::null);
    }

    int m_colorLoc = -1;
};

} // namespace

const std::string &getHybridTextureFilter()
{
    static const std::string text =
        "uniform sampler2D uTex0;\n"
        "mediump ivec2 get_texture_size(in sampler2D tex)\n{\n  return textureSize(tex, 0);\n}\n"
        "mediump vec2 norm2denorm(in sampler2D tex, in mediump vec2 uv)\n{\n"
        "  return uv * vec2(get_texture_size(tex)) - 0.5;\n}\n"
        "mediump vec2 denorm2norm(in sampler2D tex, in mediump vec2 denorm_uv)\n{\n"
        "  return (denorm_uv + 0.5) / vec2(get_texture_size(tex));\n}\n"
        "mediump vec4 hybridFilter(in sampler2D tex, in mediump vec2 uv)\n{\n"
        "  mediump vec2 denorm_uv = norm2denorm(tex, uv);\n"
        "  mediump vec2 uv_floor = floor(denorm_uv);\n"
        "  mediump vec2 ratio = denorm_uv - uv_floor;\n"
        "  mediump vec2 fragment_size = fwidth(denorm_uv) / 2.0;\n"
        "  mediump vec2 big = step(1.0, fragment_size);\n"
        "  mediump vec2 radius = max(min(fragment_size, vec2(0.5)), vec2(1.0e-4));\n"
        "  ratio = ratio * big + smoothstep(0.5 - radius, 0.5 + radius, ratio) * (1.0 - big);\n"
        "  return texture2D(tex, denorm2norm(tex, uv_floor + ratio));\n}\n";
    return text;
}

// Stores the reference and pointers without taking ownership, so all of them must outlive the
// factory. The program and blending caches must also outlive the programs made here, which keep
// using them.
SpecialShadersFactory::SpecialShadersFactory(const opengl::GLInfo &glinfo,
                                             opengl::CachedUseProgram *useProgram,
                                             const ShaderPart *vertexHeader,
                                             const ShaderPart *fragmentHeader,
                                             const ShaderPart *fragmentEnd,
                                             opengl::CachedBlending *blending)
    : m_glinfo(glinfo), m_vertexHeader(vertexHeader), m_fragmentHeader(fragmentHeader),
      m_fragmentEnd(fragmentEnd), m_useProgram(useProgram), m_blending(blending)
{
}

graphics::ShaderProgram *SpecialShadersFactory::createShadowMapShader() const
{
    // The fog text relies on usampler2D and texelFetch, which GLES2 lacks. Callers must be ready
    // for a null result.
    if (m_glinfo.isGLES2)
        return nullptr;
    return create(
        new ShadowMapShader(m_glinfo, m_useProgram, m_vertexHeader, m_fragmentHeader, m_blending),
        m_useProgram,
        [](ShadowMapShader &p)
        {
            p.m_locFog = p.location("uFogColor");
            p.m_locZlut = p.location("uZlutImage");
            p.m_locTlut = p.location("uTlutImage");
            p.m_locDepthImage = p.location("uDepthImage");
        });
}

graphics::TexrectDrawerShaderProgram *SpecialShadersFactory::createTexrectDrawerDrawShader() const
{
    return create(
        new TexrectDrawerShaderDraw(m_glinfo, m_useProgram, m_vertexHeader, m_fragmentHeader),
        m_useProgram,
        [](TexrectDrawerShaderDraw &p)
        {
            // The sampler's unit never changes, so it is set once here, while the other uniforms
            // keep their locations for later writes. uEnableAlphaTest is left at GL's initial 0,
            // so the alpha test is off until setEnableAlphaTest turns it on.
            p.setInt("uTex0", 0);
            p.m_textureSizeLoc = p.location("uTextureSize");
            p.m_enableAlphaTestLoc = p.location("uEnableAlphaTest");
            p.m_primDepthLoc = p.location("uPrimDepth");
            p.m_depth = 0.0f;
        });
}

graphics::ShaderProgram *SpecialShadersFactory::createTexrectDrawerClearShader() const
{
    // The init step is empty because this text takes no values from outside. Its fragment part
    // closes main itself, hence no end part.
    return create(new PlainShader(m_useProgram, m_vertexHeader, kVertexTexturedRect,
                                  m_fragmentHeader, texrectClearText(m_glinfo), nullptr),
                  m_useProgram, [](PlainShader &) {});
}

graphics::ShaderProgram *SpecialShadersFactory::createTexrectUpscaleCopyShader() const
{
    const bool hybrid = config.generalEmulation.enableHybridFilter != 0;
    // The filter's text goes first, as it declares uTex0 and defines hybridFilter, both used by
    // kCopyHybrid.
    const std::string text =
        hybrid ? getHybridTextureFilter() + kCopyHybrid : std::string(kCopyPlain);
    return create(new PlainShader(m_useProgram, m_vertexHeader, kVertexTexturedRect,
                                  m_fragmentHeader, text, m_fragmentEnd),
                  m_useProgram, [](PlainShader &p) { p.setInt("uTex0", 0); });
}

graphics::ShaderProgram *SpecialShadersFactory::createTexrectColorAndDepthUpscaleCopyShader() const
{
    // GLES2's shading language has no gl_FragDepth, so there is no depth copy and the caller gets
    // null.
    if (m_glinfo.isGLES2)
        return nullptr;
    const bool hybrid = config.generalEmulation.enableHybridFilter != 0;
    const std::string text =
        hybrid ? getHybridTextureFilter() + kCopyDepthHybrid : std::string(kCopyDepthPlain);
    return create(new PlainShader(m_useProgram, m_vertexHeader, kVertexTexturedRect,
                                  m_fragmentHeader, text, m_fragmentEnd),
                  m_useProgram,
                  [](PlainShader &p)
                  {
                      p.setInt("uTex0", 0);
                      // The depth texture must be bound to unit 1 and the colour texture to unit 0
                      // when this program draws.
                      p.setInt("uTex1", 1);
                  });
}

graphics::ShaderProgram *SpecialShadersFactory::createTexrectDownscaleCopyShader() const
{
    // Uses the plain copy whatever enableHybridFilter says; that setting affects only the upscale
    // copies.
    return create(new PlainShader(m_useProgram, m_vertexHeader, kVertexTexturedRect,
                                  m_fragmentHeader, kCopyPlain, m_fragmentEnd),
                  m_useProgram, [](PlainShader &p) { p.setInt("uTex0", 0); });
}

graphics::ShaderProgram *
SpecialShadersFactory::createTexrectColorAndDepthDownscaleCopyShader() const
{
    if (m_glinfo.isGLES2)
        return nullptr;
    return create(new PlainShader(m_useProgram, m_vertexHeader, kVertexTexturedRect,
                                  m_fragmentHeader, kCopyDepthPlain, m_fragmentEnd),
                  m_useProgram,
                  [](PlainShader &p)
                  {
                      p.setInt("uTex0", 0);
                      p.setInt("uTex1", 1);
                  });
}

graphics::ShaderProgram *SpecialShadersFactory::createGammaCorrectionShader() const
{
    return create(new PlainShader(m_useProgram, m_vertexHeader, kVertexTexturedRect,
                                  m_fragmentHeader, kGammaCorrection, m_fragmentEnd),
                  m_useProgram,
                  [](PlainShader &p)
                  {
                      p.setInt("uTex0", 0);
                      const GLint loc = p.location("uGammaCorrectionLevel");
                      // The level applies only when force is set; otherwise 2.0 is used, which
                      // turns a channel of 0.25 into 0.5. It is sent once, so a new level takes
                      // effect only in a newly created program.
                      const float level =
                          config.gammaCorrection.force != 0 ? config.gammaCorrection.level : 2.0f;
                      if (loc >= 0)
                          FunctionWrapper::wrUniform1f(loc, level);
                  });
}

graphics::ShaderProgram *SpecialShadersFactory::createOrientationCorrectionShader() const
{
    return create(new PlainShader(m_useProgram, m_vertexHeader, kVertexTexturedRect,
                                  m_fragmentHeader, kOrientationCorrection, m_fragmentEnd),
                  m_useProgram, [](PlainShader &p) { p.setInt("uTex0", 0); });
}

graphics::ShaderProgram *SpecialShadersFactory::createFXAAShader() const
{
    // uTex0 is not set here: a sampler starts at unit 0, the same unit the other programs name
    // outright. The texture size is sent on the first activate that finds a shown buffer.
    return create(new FXAAShader(m_useProgram, m_vertexHeader, m_fragmentHeader, m_fragmentEnd),
                  m_useProgram, [](FXAAShader &p) { p.locate("uTextureSize"); });
}

graphics::ShaderProgram *SpecialShadersFactory::createViAntiAliasShader() const
{
    return create(
        new ViAntiAliasShader(m_useProgram, m_vertexHeader, m_fragmentHeader, m_fragmentEnd),
        m_useProgram,
        [](ViAntiAliasShader &p)
        {
            p.setInt("uTex0", 0);
            p.locate("uPixelStep");
        });
}

graphics::TextDrawerShaderProgram *SpecialShadersFactory::createTextDrawerShader() const
{
    return create(
        new TextDrawerShader(m_useProgram, m_vertexHeader, m_fragmentHeader, m_fragmentEnd),
        m_useProgram,
        [](TextDrawerShader &p)
        {
            p.setInt("uTex0", 0);
            p.m_colorLoc = p.location("uColor");
            // Gives the text a colour before any call to setTextColor, which later replaces it.
            // colorf must hold four floats.
            if (p.m_colorLoc >= 0)
                FunctionWrapper::wrUniform4fv(p.m_colorLoc, 1, config.font.colorf);
        });
}

} // namespace glsl
