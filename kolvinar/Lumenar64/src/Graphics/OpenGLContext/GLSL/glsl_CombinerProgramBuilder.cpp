// The combiner program builder: shader parts, the combiner expressions and program assembly.
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramBuilder.h"

#include <cctype>
#include <sstream>

#include "Config.h"
#include "GBI.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramUniformFactory.h"
#include "Graphics/OpenGLContext/GLSL/glsl_EdgeCoverage.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderParts.h"
#include "Graphics/OpenGLContext/GLSL/glsl_Utils.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/OpenGLContext/opengl_CachedFunctions.h"
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"

namespace glsl
{

u32 g_cycleType = 0;
TextureConvert g_textureConvert;

// ---- shared frame texts ----

std::string noPerspectiveQualifier(const opengl::GLInfo &glinfo)
{
    return (!glinfo.isGLESX || glinfo.noPerspective) ? "noperspective " : "";
}

static std::string versionLine(const opengl::GLInfo &glinfo)
{
    std::string line = "#version " + std::to_string(glinfo.majorVersion) +
                       std::to_string(glinfo.minorVersion) + "0";
    return line + (glinfo.isGLESX ? " es \n" : " core \n");
}

std::string vertexHeaderText(const opengl::GLInfo &glinfo)
{
    std::string s;
    switch (flavourOf(glinfo))
    {
        case Flavour::GLES2:
            s = "#version 100\t\t\n"
                "#if (__VERSION__ > 120)\n# define IN in\n# define OUT out\n#else\n# define IN "
                "attribute\n"
                "# define OUT varying\n#endif // __VERSION__ > 120\n";
            break;
        case Flavour::GLES3:
            s = versionLine(glinfo) + "# define IN in\n# define OUT out\n";
            if (glinfo.noPerspective)
                s += "#extension GL_NV_shader_noperspective_interpolation : enable\n"
                     "noperspective OUT highp float vZCoord;\n"
                     "uniform lowp int uClampMode;\n";
            break;
        case Flavour::GL:
            s = versionLine(glinfo) + "# define IN in\n# define OUT out\n";
            break;
    }
    return s + "uniform highp float uClipRatio; \n";
}

std::string fragmentHeaderText(const opengl::GLInfo &glinfo)
{
    std::string s;
    const u32 compare = config.frameBufferEmulation.N64DepthCompare;
    switch (flavourOf(glinfo))
    {
        case Flavour::GLES2:
            s = "#version 100 \n";
            if (config.generalEmulation.enableLOD)
                s += "#extension GL_EXT_shader_texture_lod : enable \n#extension "
                     "GL_OES_standard_derivatives : enable \n";
            s += "#if (__VERSION__ > 120)\n# define IN in\n# define OUT out\n# define texture2D "
                 "texture\n#else\n"
                 "# define IN varying\n# define OUT\n#endif // __VERSION__ > 120\n"
                 "precision highp float;\n";
            break;
        case Flavour::GLES3:
            s = versionLine(glinfo);
            if (glinfo.noPerspective)
                s += "#extension GL_NV_shader_noperspective_interpolation : enable\n";
            if (compare == Config::dcFast)
            {
                if (glinfo.imageTextures && glinfo.fragment_interlockNV)
                    s += "#extension GL_NV_fragment_shader_interlock : "
                         "enable\nlayout(pixel_interlock_ordered) in;\n";
                else if (glinfo.ext_fetch)
                    s += "#extension GL_EXT_shader_framebuffer_fetch : enable\n";
            }
            s += "# define IN in\n# define OUT out\n# define texture2D texture\nprecision highp "
                 "float;\n";
            break;
        case Flavour::GL:
            s = versionLine(glinfo);
            if (compare != Config::dcDisable)
            {
                if (glinfo.imageTextures)
                {
                    if (glinfo.version() < 42)
                        s += "#extension GL_ARB_shader_image_load_store : enable\n"
                             "#extension GL_ARB_shading_language_420pack : enable\n";
                    if (glinfo.fragment_interlock)
                        s += "#extension GL_ARB_fragment_shader_interlock : "
                             "enable\nlayout(pixel_interlock_ordered) in;\n";
                    else if (glinfo.fragment_interlockNV)
                        s += "#extension GL_NV_fragment_shader_interlock : "
                             "enable\nlayout(pixel_interlock_ordered) in;\n";
                    else if (glinfo.fragment_ordering)
                        s += "#extension GL_INTEL_fragment_shader_ordering : enable\n";
                }
                else if (glinfo.ext_fetch)
                {
                    s += "#extension GL_EXT_shader_framebuffer_fetch : enable\n";
                }
            }
            s += "# define IN in\n# define OUT out\n# define texture2D texture\n";
            break;
    }
    s += "#define STVEC(pos) (step(float(pos) - 0.5, vec4(0.0, 1.0, 2.0, 3.0)) - "
         "step(float(pos) + 0.5, vec4(0.0, 1.0, 2.0, 3.0)))\n";
    return s;
}

std::string fragmentEndText(const opengl::GLInfo &glinfo)
{
    if (glinfo.isGLES2)
        return "  gl_FragColor = fragColor; \n}\n\n";
    return "}\n\n";
}

// ---- the builder's parts ----

struct CombinerProgramBuilder::Parts
{
    TextPart vertexHeader, vertexEnd, vertexRect, vertexTexturedRect, vertexTriangle,
        vertexTexturedTriangle;
    TextPart fragmentHeader, globalsTex, globalsNotex, fragmentMain, fragmentMain2Cycle,
        fragmentMainEnd;
    // Triangle programs: main opening with the edge coverage (in copy and fill modes by the reach
    // rule), and its functions, by the key's sample shift plus one (0 for the uniform's count).
    TextPart fragmentMainEdges, fragmentMain2CycleEdges, fragmentMainReachEdges;
    static constexpr int kSampleShifts = 5;
    std::string edgeCornerFunctions[kSampleShifts], edgeReachFunctions[kSampleShifts],
        edgeCountedFunctions[kSampleShifts];
    std::string signExtendColorC, signExtendAlphaC, signExtendColorABD, signExtendAlphaABD, clamp,
        alphaTest;
    // callDitherNoNoise: for keys whose mode dithers without noise. ditherValues (and its
    // NoNoise twin) come ahead of the combiner: the pixel's dither thresholds, among them
    // alphaDitherValue, which the alpha compare adds to the alpha as the dither does (0.5 adds
    // nothing); empty where the program dithers no alpha.
    std::string blender1, blender2, blendAlpha1, blendAlpha2, legacyBlender, callDither,
        callDitherNoNoise, ditherValues, ditherValuesNoNoise, fragmentBlendMux;
    // writeColor16: the 16-bit colour image's steps taken of the blender's result (not in GLES 2),
    // by rdpColor16 (or its NoNoise twin).
    std::string headerDither, shaderDither, writeColor16, rdpColor16, rdpColor16NoNoise;
    std::string headerNoise, shaderNoise;
    std::string headerWriteDepth, shaderWriteDepth, headerDepthCompare, shaderN64DepthCompare,
        shaderN64DepthRender;
    std::string callN64Depth, renderTarget, headerCalcLight, shaderCalcLight;
    // Texture parts: the engine, the filters and readers, multisampled and copy-mode readers, LOD.
    // textureEngine holds what each tile's engine (textureEngineFunction) calls. The Point twins
    // serve the keys of point-sampled draws: readTex fetches the nearest texel without the filter.
    std::string textureEngine, textureEngineTex0, textureEngineTex1;
    // mipmapPoint: the level of detail of point-sampled draws, each level's nearest texel.
    std::string texFilterFunctions, texPointFunctions, yuvFunctions, readTexMS, readTexCopyMode,
        mipmap, mipmapPoint;
};

namespace
{

std::string globalsText(const opengl::GLInfo &glinfo, bool textured)
{
    const Flavour flavour = flavourOf(glinfo);
    const u32 compare = config.frameBufferEmulation.N64DepthCompare;
    std::string s;
    if (textured)
        s += "uniform sampler2D uTex0;\nuniform sampler2D uTex1;\n";
    s +=
        "uniform highp vec4 uFogColor;\nuniform highp vec4 uCenterColor;\nuniform highp vec4 "
        "uScaleColor;\n"
        "uniform highp vec4 uBlendColor;\nuniform highp vec4 uEnvColor;\nuniform highp vec4 "
        "uPrimColor;\n"
        "uniform highp float uPrimLod;\nuniform highp float uK4;\nuniform highp float uK5;\n"
        "uniform lowp int uAlphaCompareMode;\nuniform lowp ivec2 uFbMonochrome;\nuniform lowp "
        "ivec2 uFbFixedAlpha;\n"
        "uniform lowp int uEnableAlphaTest;\nuniform lowp int uCvgXAlpha;\nuniform lowp int "
        "uAlphaCvgSel;\nuniform lowp int uCoverageWrite;\n"
        "uniform highp float uAlphaTestValue;\nuniform lowp int uDepthSource;\nuniform highp float "
        "uPrimDepth;\n"
        "uniform highp vec2 uScreenScale;\n";
    if (textured)
        s += "uniform highp vec2 uTexClamp0;\nuniform highp vec2 uTexClamp1;\nuniform highp vec2 "
             "uTexWrap0;\n"
             "uniform highp vec2 uTexWrap1;\nuniform highp vec2 uTexWrapEn0;\nuniform highp vec2 "
             "uTexWrapEn1;\n"
             "uniform highp vec2 uTexMirrorEn0;\nuniform highp vec2 uTexMirrorEn1;\nuniform highp "
             "vec2 uTexClampEn0;\n"
             "uniform highp vec2 uTexClampEn1;\nuniform highp vec2 uTexClampAt0;\nuniform highp "
             "vec2 uTexClampAt1;\n";
    if (textured)
        s += "highp vec2 texCoord0;\nhighp vec2 texCoord1;\nhighp vec2 tcData0[5];\nhighp vec2 "
             "tcData1[5];\n";
    if (flavour == Flavour::GLES2)
    {
        s += "lowp int nCurrentTile;\n";
    }
    else
    {
        s += "uniform sampler2D uDepthTex;\nuniform lowp int uAlphaDitherMode;\nuniform lowp int "
             "uColorDitherMode;\n"
             "uniform lowp int uRenderTarget;\nuniform highp vec2 uDepthScale;\n";
        if (compare != Config::dcDisable)
            s += "uniform lowp int uEnableDepthCompare;\n";
    }
    if (textured && config.video.multisampling != 0 && flavour != Flavour::GLES2)
        s += "uniform lowp ivec2 uMSTexEnabled;\nuniform lowp sampler2DMS uMSTex0;\nuniform lowp "
             "sampler2DMS uMSTex1;\n";
    s += "IN highp vec4 vShadeColorW;\nIN highp float vShadeW;\n";
    if (textured)
        s += "IN highp vec2 vTexCoord0;\nIN highp vec2 vTexCoord1;\nIN highp vec2 vLodTexCoord;\n";
    s += "IN highp float vNumLights;\n";
    if (compare == Config::dcFast && glinfo.ext_fetch && flavour != Flavour::GLES2)
        s +=
            "layout(location = 0) OUT highp vec4 fragColor;\nlayout(location = 1) inout highp vec4 "
            "depthZ;\n"
            "layout(location = 2) inout highp vec4 depthDeltaZ;\n";
    else
        s += "OUT highp vec4 fragColor;\n";
    return s;
}

// edges: a triangle program with edge records, by the rule given.
std::string mainText(const opengl::GLInfo &glinfo, bool twoCycle, bool edges,
                     EdgeRule rule = EdgeRule::Corner)
{
    std::string s = "void main() \n{\n";
    if (edges)
        s += edgeCoverageCall(glinfo.edgePlanes);
    if (!glinfo.isGLES2)
        s += "  highp float fragDepth = writeDepth(); \n";
    if (twoCycle)
        s += "  highp vec4 vec_color, combined_color, combined_c;\n  highp float alpha1, alpha2;\n"
             "  highp vec3 color1, color2, input_color;\n";
    else
        s += "  highp vec4 vec_color;\n  highp float alpha1;\n  highp vec3 color1, input_color;\n";
    // The RDP steps the shade linearly across the screen, in every triangle: the microcodes hand
    // it planes in screen space. The vertex shader hands it over as the shade times w and w.
    s += "  highp vec4 shadeColor = vShadeColorW / vShadeW;\n";
    if (edges)
        s += edgeShadeColor(rule) + edgePrimColor();
    // The combiner's sums are 9-bit: the RDP keeps a sum to the nearest step, modulo 512. As a
    // result, 256 to 383 saturate to 255 and 384 to 511 (the negative sums) give 0; read back by
    // the next cycle, 384 up are negative as A, B or D and 256 up as C. WRAP9 takes the steps v
    // (whole numbers) into lo .. lo + 511 at once: from -128 that is the value as A, B or D, and
    // clamped to 0-255 the saturated sum; from -256 the value as C. Every term is a whole number
    // well inside a float's bits and 1/512 a power of two, so the wrap is exact in any precision.
    // The programs compute their colours as highp: half precision (which a software rasteriser
    // gives lowp and mediump floats) holds a colour c / 255 to 11 bits only, and its sums then
    // miss the RDP's nearest step; single precision holds every term to well under a step.
    s += "#define WRAP9(v, lo) ((v) - 512.0 * floor(((v) - (lo)) * (1.0 / 512.0)))\n";
    return s;
}

// ---- vertex shaders ----

std::string vertexRectText(const opengl::GLInfo &glinfo, bool textured)
{
    std::string s = "IN highp vec4 aRectPosition;\n";
    if (textured)
        s += "IN highp vec2 aTexCoord0;\nIN highp vec2 aTexCoord1;\nOUT highp vec2 vTexCoord0;\n"
             "OUT highp vec2 vTexCoord1;\nOUT highp vec2 vLodTexCoord;\n";
    s += "OUT highp vec4 vShadeColor;\nOUT highp vec4 vShadeColorW;\nOUT highp float vShadeW;\n"
         "OUT highp float vNumLights;\nuniform highp vec4 uRectColor;\n"
         "void main()\n{\n  gl_Position = aRectPosition;\n  vShadeColor = uRectColor;\n"
         "  vShadeColorW = uRectColor * aRectPosition.w;\n  vShadeW = aRectPosition.w;\n"
         "  vNumLights = 0.0;\n";
    if (textured)
        s += "  vTexCoord0 = aTexCoord0;\n  vTexCoord1 = aTexCoord1;\n  vLodTexCoord = "
             "aTexCoord0;\n";
    return s;
}

std::string vertexTriangleText(const opengl::GLInfo &glinfo, bool textured)
{
    std::string s =
        "IN highp vec4 aPosition;\nIN highp vec4 aColor;\nIN highp float aNumLights;\nIN "
        "highp vec4 aModify;\n";
    if (textured)
        s += "IN highp vec2 aTexCoord;\n";
    s += "uniform lowp int uFogUsage;\nuniform highp vec2 uFogScale;\nuniform highp vec2 "
         "uScreenCoordsScale;\n";
    if (textured)
        s += "uniform int uTexturePersp;\nuniform lowp int uTextureFilterMode;\nuniform highp "
             "vec2 uTexScale;\n"
             "uniform highp vec2 uTexOffset[2];\nuniform highp vec2 uCacheScale[2];\n"
             "uniform highp vec2 uCacheOffset[2];\nuniform highp vec2 uCacheShiftScale[2];\n"
             "uniform lowp ivec2 uCacheFrameBuffer;\nOUT highp vec2 vTexCoord0;\nOUT highp vec2 "
             "vTexCoord1;\n"
             "OUT highp vec2 vLodTexCoord;\n";
    if (hasEdgeCoverage(glinfo))
        s += edgeVertexDeclarations();
    s += "OUT highp float vNumLights;\nOUT highp vec4 vShadeColor;\nOUT highp vec4 vShadeColorW;\n"
         "OUT highp float vShadeW;\n"
         "void main()\n{\n  gl_Position = aPosition;\n  vShadeColor = aColor;\n"
         "  vNumLights = aNumLights;\n";
    if (hasEdgeCoverage(glinfo))
        s += edgeVertexCopy();
    if (textured)
    {
        s += "  highp vec2 texCoord = aTexCoord * uTexScale;\n"
             "  if (uTexturePersp == 0 && aModify[2] == 0.0) texCoord *= 0.5;\n";
        s += cacheTexCoordsText("vTexCoord", true);
        s += "  vLodTexCoord = texCoord;\n";
    }
    s += "  if (aModify != vec4(0.0)) {\n"
         "    if (aModify[0] != 0.0) {\n"
         "      gl_Position.xy = gl_Position.xy * uScreenCoordsScale + vec2(-1.0, 1.0);\n"
         "      gl_Position.xy *= gl_Position.w;\n"
         "    }\n"
         "    if (aModify[1] != 0.0) gl_Position.z *= gl_Position.w;\n"
         "    if (aModify[3] != 0.0) vNumLights = 0.0;\n"
         "  }\n"
         "  gl_Position.y = -gl_Position.y;\n"
         "  if (uFogUsage > 0) {\n"
         "    highp float fp;\n"
         "    if (aPosition.z < -aPosition.w && aModify[1] == 0.0) fp = -uFogScale.s + "
         "uFogScale.t;\n"
         "    else fp = aPosition.z / aPosition.w * uFogScale.s + uFogScale.t;\n"
         "    fp = clamp(fp, 0.0, 1.0);\n"
         "    if (uFogUsage == 1) vShadeColor.a = fp;\n"
         "    else vShadeColor.rgb = vec3(fp);\n"
         "  }\n"
         // The RDP steps the shade linearly across the screen. It is taken that way through the
         // perspective-correct interpolation, as the shade times w over w (a constant factor of w
         // cancels): unlike a varying without the perspective divide, that stays exact where GL
         // clips the triangle.
         "  vShadeColorW = vShadeColor * gl_Position.w;\n  vShadeW = gl_Position.w;\n";
    return s;
}

std::string vertexEndText(const opengl::GLInfo &glinfo)
{
    std::string s;
    if (!glinfo.isGLESX)
        s += "  gl_ClipDistance[0] = gl_Position.w - gl_Position.z;\n";
    else if (config.generalEmulation.enableFragmentDepthWrite && glinfo.noPerspective)
        s += "  vZCoord = gl_Position.z / gl_Position.w;\n  if (uClampMode > 0) gl_Position.z = "
             "0.0;\n";
    s += "  gl_Position.zw *= vec2(uClipRatio);\n}\n";
    return s;
}

// ---- blending, dithering, noise ----

// A pixel written to a 16-bit colour image keeps five bits a channel. The RDP takes the blender's
// 8-bit channel c to c >> 3, one step higher where its low three bits exceed the dither value of
// the pixel (so that the steps average to c / 8), and 31 at most: uDither16 is the colour dither
// mode of such a write (0 the magic square, 1 the Bayer matrix, each a 4 x 4 pattern of the
// values 0-7 by the pixel's column and line, 2 noise, 3 none: truncation), -1 where the pixel is
// written otherwise (the quantization option off, a 32-bit image, a blend with the frame buffer's
// colour). The five bits are kept widened to eight, (q << 3) | (q >> 2), as the frame
// buffer's copy in RDRAM and its texels read them back. The patterns' three bits, high first, are
// bits of the column x and the line y within the pattern (x0, y0 the low bits, x1, y1 the high
// ones): x0 ^ y0, x0 ^ y1, x1 ^ y1 for the magic square and x0 ^ y0, y1, x1 ^ y1 for the Bayer
// matrix, worked out at once in place of a table look-up for each pixel. With c = 8 a + r and d
// whole numbers, a + (r > d) is floor((c + 7 - d) / 8). A program whose mode dithers without
// noise leaves the noise out: a software rasteriser would fetch it for every pixel. mode is the
// dither mode's expression: the uniform, or the mode a key compiles in (its choices fold away).
std::string rdpColor16Function(bool noise, const std::string &mode = "uDither16")
{
    return "void rdpColor16(inout highp vec3 color)\n{\n"
           "  if (" +
           mode +
           " < 0) return;\n"
           "  highp vec3 c = color * 255.0 + 0.5;\n"
           "  c = floor(c);\n"
           "  highp float d = 7.0;\n"
           "  if (" +
           mode +
           " < 2) {\n"
           "    highp ivec2 p = ivec2(floor(gl_FragCoord.xy / uScreenScale)) & 3;\n"
           "    highp ivec2 h = p >> 1;\n"
           "    highp int t = ((p.x ^ p.y) & 1) << 2 | (h.x ^ h.y);\n"
           "    d = float(t | (" +
           mode + " == 0 ? (p.x ^ h.y) & 1 : h.y) << 1);\n" +
           (noise ? "  } else if (" + mode +
                        " == 2) {\n"
                        "    d = min(floor(snoise() * 8.0), 7.0);\n"
                  : std::string()) +
           "  }\n"
           "  highp vec3 q = min(floor((c + (7.0 - d)) * 0.125), 31.0);\n"
           "  color = (q * 8.0 + floor(q * 0.25)) / 255.0;\n"
           "}\n";
}

// One blender cycle (n "1" or "2") from the tables of makeBlendParts' fragmentBlendMux, whose
// column 0 holds the cycle's input colour: P * A + M * B with force blend, else P.
std::string tableBlenderCycle(const std::string &n)
{
    const std::string mux = "uBlendMux" + n;
    return "  if (uForceBlendCycle" + n +
           " != 0) {\n"
           "    muxA[0] = clampedColor.a;\n"
           "    muxB[0] = 1.0 - MUXA(" +
           mux +
           "[1]);\n"
           "    highp vec4 blend" +
           n + " = MUXPM(" + mux + "[0]) * MUXA(" + mux + "[1]) + MUXPM(" + mux + "[2]) * MUXB(" +
           mux + "[3]);\n    clampedColor.rgb = clamp(blend" + n +
           ".rgb, 0.0, 1.0);\n"
           "  } else clampedColor.rgb = (MUXPM(" +
           mux + "[0])).rgb;\n";
}

// The same cycle with each input selected: P and M from the input colour, 0 (the frame buffer's
// colour is not read), the blend colour and the fog colour; A from the input alpha, the fog
// colour's alpha, the shade alpha and 0; B from 1 - A, 1, 1 and 0.
// sel holds the selectors' expressions (P, A, M, B) and blends whether the cycle blends: the
// uniforms, or the values a key compiles in, whose choices fold away.
std::string selectBlenderCycle(const std::string (&sel)[4], const std::string &blends)
{
    return "  {\n"
           "    lowp int s0 = " +
           sel[0] + ", s1 = " + sel[1] + ", s2 = " + sel[2] + ", s3 = " + sel[3] +
           ";\n"
           "    highp vec3 p = s0 == 0 ? clampedColor.rgb : s0 == 2 ? uBlendColor.rgb : s0 == 3 ? "
           "uFogColor.rgb : vec3(0.0);\n"
           "    highp vec3 m = s2 == 0 ? clampedColor.rgb : s2 == 2 ? uBlendColor.rgb : s2 == 3 ? "
           "uFogColor.rgb : vec3(0.0);\n"
           "    highp float a = s1 == 0 ? clampedColor.a : s1 == 1 ? uFogColor.a : s1 == 2 ? "
           "shadeColor.a : 0.0;\n"
           "    highp float b = s3 == 0 ? 1.0 - a : s3 == 3 ? 0.0 : 1.0;\n"
           "    highp vec3 sum = p * a + m * b;\n"
           "    highp vec3 blended = clamp(sum, 0.0, 1.0);\n"
           "    clampedColor.rgb = " +
           blends + " ? blended : p;\n  }\n";
}

std::string selectBlenderCycle(const std::string &n)
{
    const std::string mux = "uBlendMux" + n;
    return selectBlenderCycle({mux + "[0]", mux + "[1]", mux + "[2]", mux + "[3]"},
                              "uForceBlendCycle" + n + " != 0");
}

// A key's compiled blender (CombinerKey::DrawModes): each cycle with its selectors as constants (a
// cycle that passes its input colour is left out), then the alpha the last cycle leaves, which is
// the shade alpha where that cycle blends by it.
std::string compiledBlender(const CombinerKey &key, u32 cycles)
{
    std::string s;
    for (u32 i = 0; i < cycles; ++i)
    {
        const bool blends = key.blendCycleBlends(i);
        if (!blends && key.blendCycleSelector(i, 0) == 0)
            continue;
        std::string sel[4];
        for (u32 k = 0; k < 4; ++k)
            sel[k] = std::to_string(key.blendCycleSelector(i, k));
        s += selectBlenderCycle(sel, blends ? "true" : "false");
    }
    const u32 last = cycles - 1;
    if (key.blendCycleBlends(last) && key.blendCycleSelector(last, 1) == 2)
        s += "  clampedColor.a = shadeColor.a;\n";
    return s;
}

// The coverage an anti-aliased draw that does not blend leaves in the colour buffer's alpha
// (gDPCoverageWrite): full coverage is 7 in the top three bits of the alpha byte; with cvg_x_alpha
// the pixel's eighths are (alpha * 8 + 4) / 256 of its alpha byte, and clamp writes them less one.
const char *const kCoverageWrite =
    "  if (uCoverageWrite == 1) fragColor.a = 224.0 / 255.0;\n"
    "  else if (uCoverageWrite == 2) fragColor.a = max(floor((floor(fragColor.a * 255.0 + 0.5) * "
    "8.0 + 4.0) / 256.0) - 1.0, 0.0) * 32.0 / 255.0;\n";
// The same where the program counts the pixel's coverage (edgeCvg, 1-8): clamp writes it less one
// (in a draw that blends, uCvgDest's bit 2, the coverage itself, which the blend adds to the
// memory's) and zap full coverage; with cvg_x_alpha the coverage is (alpha * coverage + 4) / 256 of
// the alpha byte.
const char *const kCountedCoverageWrite =
    "  if (uCoverageWrite == 1) fragColor.a = float((uCvgDest & 3) == 2 ? 7 : edgeCvg - 1 + "
    "(uCvgDest >> 2)) * 32.0 / 255.0;\n"
    "  else if (uCoverageWrite == 2) fragColor.a = float(max(((int(floor(fragColor.a * 255.0 + "
    "0.5)) * edgeCvg + 4) >> 8) - 1, 0)) * 32.0 / 255.0;\n";

// Programs that read the colour buffer's pixel (gDPCoverageFetched) blend and write the memory's
// coverage as the RDP does, the context's blending off. memColor is the pixel, memCvg its coverage
// (the top three bits of the alpha byte) and memAlpha that as the blender's memory alpha;
// pixelCvg is the pixel's coverage (with cvg_x_alpha (alpha * coverage + 4) / 256), and with
// alpha_cvg_sel it is the blender's pixel alpha too (in eighths, at most 255).
const char *const kFetchedPixel =
    "  highp vec4 memColor = fragColor;\n"
    "  lowp int memCvg = int(floor(memColor.a * 255.0 + 0.5)) >> 5;\n"
    "  highp float memAlpha = float(memCvg * 32) / 255.0;\n"
    "  lowp int pixelCvg = uCvgXAlpha != 0 ? (int(floor(clampedColor.a * 255.0 + 0.5)) * edgeCvg "
    "+ 4) >> 8 : edgeCvg;\n"
    "  highp float pixelAlpha = uAlphaCvgSel != 0 ? float(min(pixelCvg * 32, 255)) / 255.0 : "
    "clampedColor.a;\n"
    "  bool pixelBlends = true;\n";

// One cycle's blender of such a program: P and M select the pixel, the memory, the blend or the
// fog colour; A the pixel's, the fog's or the shade's alpha or 0; B 1 - A, the memory's alpha, 1
// or 0. The first of two cycles blends as force_blend says; the last one blends where force_blend
// is set or, anti-aliased, where the pixel's and the memory's coverage sum to less than full, and
// there without force_blend the sum is divided by A + B. Elsewhere the cycle passes P.
std::string fetchedBlenderCycle(const std::string &n, bool last)
{
    const std::string mux = "uBlendMux" + n;
    const std::string force = "uForceBlendCycle" + n + " != 0";
    std::string s = "  {\n"
                    "    lowp int s0 = " +
                    mux + "[0], s1 = " + mux + "[1], s2 = " + mux + "[2], s3 = " + mux +
                    "[3];\n"
                    "    highp vec3 p = s0 == 0 ? clampedColor.rgb : s0 == 1 ? memColor.rgb : s0 "
                    "== 2 ? uBlendColor.rgb : uFogColor.rgb;\n"
                    "    highp vec3 m = s2 == 0 ? clampedColor.rgb : s2 == 1 ? memColor.rgb : s2 "
                    "== 2 ? uBlendColor.rgb : uFogColor.rgb;\n"
                    "    highp float a = s1 == 0 ? pixelAlpha : s1 == 1 ? uFogColor.a : s1 == 2 ? "
                    "shadeColor.a : 0.0;\n"
                    "    highp float b = s3 == 0 ? 1.0 - a : s3 == 1 ? memAlpha : s3 == 2 ? 1.0 : "
                    "0.0;\n"
                    "    highp vec3 sum = p * a + m * b;\n";
    if (!last)
        return s + "    clampedColor.rgb = " + force + " ? clamp(sum, 0.0, 1.0) : p;\n  }\n";
    return s + "    pixelBlends = " + force +
           " || pixelCvg + memCvg < 8;\n"
           "    highp vec3 divided = a + b > 0.0 ? sum / (a + b) : m;\n"
           "    clampedColor.rgb = !pixelBlends ? p : clamp(" +
           force + " ? sum : divided, 0.0, 1.0);\n  }\n";
}

// The memory's coverage such a program writes: clamp the sum of the pixel's and the memory's up
// to full where the pixel blends, else the pixel's less one; wrap the sum modulo 8; zap full; save
// the memory's.
const char *const kFetchedCoverageWrite =
    "  lowp int cvgDest = uCvgDest & 3;\n"
    "  lowp int cvgWritten = cvgDest == 0 ? (pixelBlends ? min(pixelCvg + memCvg, 7) : "
    "max(pixelCvg - 1, 0)) : cvgDest == 1 ? (pixelCvg + memCvg) & 7 : cvgDest == 2 ? 7 : "
    "memCvg;\n"
    "  fragColor.a = float(cvgWritten) * 32.0 / 255.0;\n";

// The header and globals of such a program: the fragment colour is read as well as written.
std::string fetchedHeader(std::string header)
{
    const std::string extension = "#extension GL_EXT_shader_framebuffer_fetch : enable\n";
    if (header.find(extension) == std::string::npos)
        header.insert(header.find('\n') + 1, extension);
    return header;
}

std::string fetchedGlobals(std::string globals)
{
    const std::string plain = "OUT highp vec4 fragColor;\n", layout = "layout(location = 0) ";
    const size_t at = globals.find(plain);
    if (at == std::string::npos)
        return globals;
    const bool located =
        at >= layout.size() && globals.compare(at - layout.size(), layout.size(), layout) == 0;
    globals.replace(at, plain.size(),
                    (located ? std::string() : layout) + "inout highp vec4 fragColor;\n");
    return globals;
}

void makeBlendParts(const opengl::GLInfo &glinfo, CombinerProgramBuilder::Parts &p)
{
    const bool gles2 = glinfo.isGLES2;
    // Programs for the legacy blender table and for the blender emulated here are both made when
    // the legacy option is on; the key tells which one a program is.
    p.legacyBlender = "  if (uFogUsage == 1) fragColor.rgb = mix(fragColor.rgb, uFogColor.rgb, "
                      "vShadeColorW.a / vShadeW);\n";
    // The mux selectors are two-bit fields (0-3). GLSL ES 1.00 cannot index a local array with
    // a uniform, so it selects from the tables by a one-hot vector.
    if (gles2)
    {
        p.fragmentBlendMux =
            "  highp mat4 muxPM = mat4(vec4(0.0), vec4(0.0), uBlendColor, uFogColor);\n"
            "  highp vec4 muxA = vec4(0.0, uFogColor.a, shadeColor.a, 0.0);\n"
            "  highp vec4 muxB = vec4(0.0, 1.0, 1.0, 0.0);\n";
        p.blender1 = "#define MUXA(pos) dot(muxA, STVEC(pos))\n"
                     "#define MUXB(pos) dot(muxB, STVEC(pos))\n"
                     "#define MUXPM(pos) (muxPM * STVEC(pos))\n"
                     "  muxPM[0] = clampedColor;\n" +
                     tableBlenderCycle("1");
        p.blender2 = "  muxPM[0] = clampedColor;\n"
                     "  muxPM[1] = vec4(0.0);\n" +
                     tableBlenderCycle("2");
    }
    else
    {
        // Later versions select each input by its selector: a software rasteriser runs both
        // sides of a branch, and selecting the three colour channels costs it less than reading
        // the tables.
        p.fragmentBlendMux.clear();
        p.blender1 = selectBlenderCycle("1");
        p.blender2 = selectBlenderCycle("2");
    }
    // The fixed-function factors of the memory colour's term take A as the source alpha: where
    // the last cycle's A is the shade alpha, the pixel leaves with it.
    p.blendAlpha1 =
        "  if (uForceBlendCycle1 != 0 && uBlendMux1[1] == 2) clampedColor.a = shadeColor.a;\n";
    p.blendAlpha2 =
        "  if (uForceBlendCycle2 != 0 && uBlendMux2[1] == 2) clampedColor.a = shadeColor.a;\n";

    if (gles2)
    {
        p.headerNoise = "highp float snoise();\n";
        p.shaderNoise = "uniform sampler2D uTexNoise;\nhighp float snoise()\n{\n"
                        "  highp vec2 texSize = vec2(640.0, 580.0);\n"
                        "  highp vec2 coord = gl_FragCoord.xy / uScreenScale / texSize;\n"
                        "  return texture2D(uTexNoise, coord).r;\n}\n";
        return;
    }
    p.headerNoise = "highp float snoise();\n";
    p.shaderNoise = "uniform sampler2D uTexNoise;\nhighp float snoise()\n{\n"
                    "  ivec2 coord = ivec2(gl_FragCoord.xy / uScreenScale);\n"
                    "  return texelFetch(uTexNoise, coord, 0).r;\n}\n";

    p.headerDither =
        "uniform lowp int uDither16;\n"
        "void quantizeRGB(inout highp vec3 color);\nvoid quantizeA(inout highp float alpha);\n"
        "void rdpColor16(inout highp vec3 color);\n"
        "void colorDither(in highp vec3 ditherValue, inout highp vec3 color);\n"
        "void alphaDither(in highp float ditherValue, inout highp float alpha);\n"
        "highp vec3 snoiseRGB();\nhighp float snoiseA();\n";
    const bool quantize = config.generalEmulation.enableDitheringQuantization != 0;
    const std::string mult = config.generalEmulation.enableHiresNoiseDithering
                                 ? "  highp float mult = 1.0 + step(2.0, uScreenScale.x);\n"
                                 : "  highp float mult = 1.0;\n";
    p.shaderDither =
        std::string("void quantizeRGB(inout highp vec3 color)\n{\n") +
        (quantize ? "  color = round(color * 32.0) / 32.0;\n" : "") + "}\n" +
        "void quantizeA(inout highp float alpha)\n{\n" +
        (quantize ? "  alpha = round(alpha * 32.0) / 32.0;\n" : "") + "}\n" +
        "void colorDither(in highp vec3 ditherValue, inout highp vec3 color)\n{\n"
        "  if (uDither16 >= 0) return;\n"
        "  color = clamp(color + 7.0 / 255.0 * (ditherValue - 0.5), 0.0, 1.0);\n"
        "  quantizeRGB(color);\n}\n"
        "void alphaDither(in highp float ditherValue, inout highp float alpha)\n{\n"
        "  alpha = clamp(alpha + 7.0 / 255.0 * (ditherValue - 0.5), 0.0, 1.0);\n"
        "  quantizeA(alpha);\n}\n"
        "highp vec3 snoiseRGB()\n{\n  highp vec2 texSize = vec2(640.0, 580.0);\n" +
        mult +
        "  highp vec2 coordR = mult * ((gl_FragCoord.xy) / uScreenScale / texSize);\n"
        "  highp vec2 coordG = mult * ((gl_FragCoord.xy + vec2(0.0, 290.0)) / uScreenScale / "
        "texSize);\n"
        "  highp vec2 coordB = mult * ((gl_FragCoord.xy + vec2(320.0, 0.0)) / uScreenScale / "
        "texSize);\n"
        "  return vec3(texture(uTexNoise, coordR).r, texture(uTexNoise, coordG).r, "
        "texture(uTexNoise, coordB).r);\n}\n"
        "highp float snoiseA()\n{\n  highp vec2 texSize = vec2(640.0, 580.0);\n" +
        mult +
        "  return texture(uTexNoise, mult * gl_FragCoord.xy / uScreenScale / texSize).r;\n}\n";
    // The noise dither of colour and alpha (mode 2), which keys of modes without noise leave out.
    const std::string colorNoise =
        "if (uColorDitherMode == 2) colorDither(snoiseRGB(), clampedColor.rgb);\n";
    const std::string alphaNoise = "  if (uAlphaDitherMode == 2) alphaDitherValue = snoiseA();\n";
    if (config.generalEmulation.enableDitheringPattern)
    {
        const std::string thresholds =
            "  highp float divider = 1.0 + step(3.0, uScreenScale.x);\n"
            "  mediump ivec2 position = ivec2(mod((gl_FragCoord.xy - 0.5) / divider, 4.0));\n"
            "  highp mat4 bayer = mat4(0.0, 12.0, 3.0, 15.0, 8.0, 4.0, 11.0, 7.0, 2.0, 14.0, 1.0, "
            "13.0, 10.0, 6.0, "
            "9.0, 5.0) / 16.0;\n"
            "  highp mat4 mSquare = mat4(0.0, 11.0, 12.0, 7.0, 14.0, 5.0, 2.0, 9.0, 3.0, 8.0, "
            "15.0, "
            "4.0, 13.0, 6.0, "
            "1.0, 10.0) / 16.0;\n"
            "  highp float bayerThreshold = bayer[position.y][position.x];\n"
            "  highp float mSquareThreshold = mSquare[position.y][position.x];\n"
            "  bool squareFirst = uColorDitherMode == 0 || uColorDitherMode == 2;\n"
            "  highp float alphaDitherValue = uAlphaDitherMode == 0 ? (squareFirst ? "
            "mSquareThreshold : bayerThreshold) : uAlphaDitherMode == 1 ? (squareFirst ? "
            "bayerThreshold : mSquareThreshold) : 0.5;\n";
        p.ditherValues = thresholds + alphaNoise;
        p.ditherValuesNoNoise = thresholds;
        const std::string colorPattern =
            "  if (uColorDitherMode == 0) colorDither(vec3(mSquareThreshold), clampedColor.rgb);\n"
            "  else if (uColorDitherMode == 1) colorDither(vec3(bayerThreshold), "
            "clampedColor.rgb);\n";
        p.callDither =
            colorPattern + "  else " + colorNoise +
            "  if (uAlphaDitherMode != 3) alphaDither(alphaDitherValue, clampedColor.a);\n";
        p.callDitherNoNoise =
            colorPattern +
            "  if (uAlphaDitherMode < 2) alphaDither(alphaDitherValue, clampedColor.a);\n";
    }
    else
    {
        p.ditherValues = "  highp float alphaDitherValue = 0.5;\n" + alphaNoise;
        p.ditherValuesNoNoise.clear();
        p.callDither =
            "  " + colorNoise +
            "  if (uAlphaDitherMode == 2) alphaDither(alphaDitherValue, clampedColor.a);\n";
        p.callDitherNoNoise.clear();
    }
    p.writeColor16 = "  rdpColor16(clampedColor.rgb);\n";
    p.rdpColor16 = rdpColor16Function(true);
    p.rdpColor16NoNoise = rdpColor16Function(false);
}

// ---- depth and lighting ----

void makeDepthParts(const opengl::GLInfo &glinfo, CombinerProgramBuilder::Parts &p)
{
    const u32 compare = config.frameBufferEmulation.N64DepthCompare;
    const bool depthWrite = config.generalEmulation.enableFragmentDepthWrite != 0;
    const bool npGLES3 = glinfo.isGLESX && !glinfo.isGLES2 && glinfo.noPerspective;

    p.headerCalcLight =
        "void calc_light(in highp float fLights, in highp vec3 input_color, out highp "
        "vec3 output_color);\n";
    p.shaderCalcLight =
        "uniform highp vec3 uLightDirection[12];\nuniform highp vec3 uLightColor[12];\n"
        "void calc_light(in highp float fLights, in highp vec3 input_color, out highp vec3 "
        "output_color)\n{\n"
        "  output_color = input_color;\n"
        "  lowp int nLights = int(floor(fLights + 0.5));\n"
        "  if (nLights <= 0) return;\n"
        "  nLights = min(nLights, 11);\n"
        "  output_color = uLightColor[nLights];\n"
        "  for (int i = 0; i < 11; i++) {\n"
        "    if (i >= nLights) break;\n"
        "    highp float intensity = max(dot(input_color, uLightDirection[i]), 0.0);\n"
        "    output_color += intensity * uLightColor[i];\n"
        "  }\n"
        "  output_color = clamp(output_color, 0.0, 1.0);\n}\n";
    if (glinfo.isGLES2)
        return;

    if (npGLES3)
        p.headerWriteDepth =
            "noperspective IN highp float vZCoord;\nuniform highp float uPolygonOffset;\n"
            "uniform lowp int uClampMode;\n";
    p.headerWriteDepth += "highp float writeDepth();\n";

    if (!depthWrite && compare == Config::dcDisable)
    {
        p.shaderWriteDepth = "highp float writeDepth()\n{\n  return 0.0;\n}\n";
    }
    else
    {
        // A triangle program whose record has depth planes writes their depth (EDGE_DEPTH, from
        // the edge parts); other programs the primitives'.
        std::string depth = "#ifndef EDGE_DEPTH\n#define EDGE_DEPTH(z) (z)\n#endif\n";
        if (npGLES3)
            depth += "  if (uClampMode == 1 && vZCoord > 1.0) discard;\n"
                     "  highp float FragDepth = uDepthSource != 0 ? uPrimDepth : "
                     "clamp((EDGE_DEPTH(vZCoord) - uPolygonOffset) * uDepthScale.s + "
                     "uDepthScale.t, 0.0, "
                     "1.0);\n";
        else
            depth += "  highp float FragDepth = uDepthSource != 0 ? uPrimDepth : "
                     "clamp(EDGE_DEPTH(gl_FragCoord.z * 2.0 - 1.0) * uDepthScale.s + "
                     "uDepthScale.t, 0.0, "
                     "1.0);\n";
        if ((config.generalEmulation.hacks & 0x80000) != 0)
            p.shaderWriteDepth =
                "uniform highp usampler2D uZlutImage;\nhighp float writeDepth()\n{\n" + depth +
                "  highp int iZ = FragDepth > 0.999 ? 262143 : int(floor(FragDepth * 262143.0));\n"
                "  mediump int y0 = clamp(iZ / 512, 0, 511);\n"
                "  mediump int x0 = iZ - 512 * y0;\n"
                "  highp uint iN64z = texelFetch(uZlutImage, ivec2(x0, y0), 0).r;\n"
                "  return clamp(float(iN64z) / 65532.0, 0.0, 1.0);\n}\n";
        else
            p.shaderWriteDepth =
                "highp float writeDepth()\n{\n" + depth + "  return FragDepth;\n}\n";
    }

    if (depthWrite)
        p.renderTarget = "  if (uRenderTarget != 0) {\n"
                         "    if (uRenderTarget > 1) {\n"
                         "      ivec2 coord = ivec2(gl_FragCoord.xy);\n"
                         "      if (fragDepth >= texelFetch(uDepthTex, coord, 0).r) discard;\n"
                         "    }\n"
                         "    fragDepth = fragColor.r;\n"
                         "  }\n"
                         "  gl_FragDepth = fragDepth;\n";

    if (compare == Config::dcDisable)
        return;
    const bool images = glinfo.imageTextures;
    p.headerDepthCompare = "uniform lowp int uEnableDepth;\nuniform lowp int uDepthMode;\n"
                           "uniform lowp int uEnableDepthUpdate;\nuniform highp float uDeltaZ;\n"
                           "bool depth_compare(highp float curZ);\nbool depth_render(highp float "
                           "Z, highp float curZ);\n";
    if (images)
        p.headerDepthCompare +=
            "layout(binding = 2, r32f) highp uniform restrict image2D uDepthImageZ;\n"
            "layout(binding = 3, r32f) highp uniform restrict image2D uDepthImageDeltaZ;\n";
    std::string begin, end;
    if (images)
    {
        if (glinfo.fragment_interlock)
        {
            begin = "  beginInvocationInterlockARB();\n";
            end = "  endInvocationInterlockARB();\n";
        }
        else if (glinfo.fragment_interlockNV)
        {
            begin = "  beginInvocationInterlockNV();\n";
            end = "  endInvocationInterlockNV();\n";
        }
        else if (glinfo.fragment_ordering)
        {
            begin = "  beginFragmentShaderOrderingINTEL();\n";
        }
    }
    p.callN64Depth = "  bool should_discard = false;\n" + begin +
                     "  if (uRenderTarget != 0) { if (!depth_render(fragColor.r, fragDepth)) "
                     "should_discard = true; }\n"
                     "  else if (!depth_compare(fragDepth)) should_discard = true;\n" +
                     end + "  if (should_discard) discard;\n";
    const std::string load =
        images ? "  highp vec4 depthZ = imageLoad(uDepthImageZ, coord);\n"
                 "  highp vec4 depthDeltaZ = imageLoad(uDepthImageDeltaZ, coord);\n"
               : "";
    const std::string store =
        images ? "    imageStore(uDepthImageZ, coord, vec4(curZ, 1.0, 1.0, 1.0));\n"
                 "    imageStore(uDepthImageDeltaZ, coord, vec4(dz, 1.0, 1.0, 1.0));\n"
               : "    depthZ.r = curZ;\n    depthDeltaZ.r = dz;\n";
    p.shaderN64DepthCompare =
        "bool depth_compare(highp float curZ)\n{\n"
        "  if (uEnableDepth == 0) return true;\n"
        "  ivec2 coord = ivec2(gl_FragCoord.xy);\n" +
        load +
        "  highp float bufZ = depthZ.r;\n"
        "  highp float dz, dzMin;\n"
        "  if (uDepthSource == 1) {\n    dzMin = dz = uDeltaZ;\n  } else {\n"
        "    dz = 4.0 * fwidth(curZ);\n    dzMin = min(dz, depthDeltaZ.r);\n  }\n"
        "  bool bInfront = curZ < bufZ;\n"
        "  bool bFarther = (curZ + dzMin) >= bufZ;\n"
        "  bool bNearer = (curZ - dzMin) <= bufZ;\n"
        "  bool bMax = bufZ == 1.0;\n"
        "  bool bRes = false;\n"
        "  if (uDepthMode == 1) bRes = bMax || bNearer;\n"
        "  else if (uDepthMode == 0 || uDepthMode == 2) bRes = bMax || bInfront;\n"
        "  else if (uDepthMode == 3) bRes = bFarther && bNearer && !bMax;\n"
        "  bRes = bRes || (uEnableDepthCompare == 0);\n"
        "  if (uEnableDepthUpdate != 0 && bRes) {\n" +
        store + "  }\n  return bRes;\n}\n";
    p.shaderN64DepthRender =
        "bool depth_render(highp float Z, highp float curZ)\n{\n"
        "  ivec2 coord = ivec2(gl_FragCoord.xy);\n"
        "  if (uEnableDepthCompare != 0) {\n" +
        std::string(images ? "    highp vec4 depthZ = imageLoad(uDepthImageZ, coord);\n" : "") +
        "    if (curZ >= depthZ.r) return false;\n  }\n" +
        std::string(images ? "  imageStore(uDepthImageZ, coord, vec4(Z, 1.0, 1.0, 1.0));\n"
                             "  imageStore(uDepthImageDeltaZ, coord, vec4(0.0, 1.0, 1.0, 1.0));\n"
                           : "  depthZ.r = Z;\n  depthDeltaZ.r = 0.0;\n") +
        "  return true;\n}\n";
}

// ---- texture sampling ----

std::string readTexBody(const opengl::GLInfo &glinfo, const std::string &fetch0, bool copyMode)
{
    // Monochrome modes and the fixed alpha of frame-buffer textures, on texColor.
    std::string s;
    if (glinfo.isGLES2)
    {
        s = "  if (fbMonochrome == 1) texColor = vec4(texColor.r);\n"
            "  else if (fbMonochrome == 2) texColor.rgb = vec3(dot(vec3(0.2126, 0.7152, 0.0722), "
            "texColor.rgb));\n";
        if (!copyMode)
            s += "  if (fbFixedAlpha == 1) texColor.a = 0.825;\n";
    }
    else
    {
        s = "  if (fbMonochrome == 1) texColor = vec4(texColor.r);\n"
            "  else if (fbMonochrome == 2) texColor.rgb = vec3(dot(vec3(0.2126, 0.7152, 0.0722), "
            "texColor.rgb));\n"
            "  else if (fbMonochrome == 3) {\n"
            "    texColor.rgb = vec3(dot(vec3(0.2126, 0.7152, 0.0722), texColor.rgb));\n"
            "    texColor.a = 0.0;\n  }\n"
            "  if (fbFixedAlpha == 1) texColor.a = 0.825;\n";
    }
    (void)fetch0;
    return s + "  return texColor;\n}\n";
}

// How a tile's program addresses its texels: as its uniforms say, or with wraps on both axes and
// no clamp or mirror (Wraps; WrapsInside where the wraps, powers of two, lie within the texture),
// or clamps on both and no wrap or mirror (Clamps), as its key holds.
enum class TileAddress
{
    Uniforms,
    Wraps,
    WrapsInside,
    Clamps
};

// Tile n's texture engine: its coordinates clamped, then the texels' mirrored and wrapped as its
// uniforms say and wrapped into the texture, the nearest texel's (point) or the filter's four and
// its fractions. A tile that does not mirror (mirror false) or shift a coordinate past its 16 bits
// (range false) leaves out those steps, which its uniforms would otherwise switch off at every
// pixel; so does one whose key fixes its addressing (the wrap of a whole texel by its mask is the
// same number whether or not the uniforms' enables multiply it). A whole texel wrapped by a power
// of two within the texture is already one of its texels, which the wrap into it leaves as it is.
std::string textureEngineFunction(int i, bool point, bool mirror, bool range,
                                  TileAddress addressing = TileAddress::Uniforms)
{
    const std::string n = std::to_string(i);
    const std::string address =
        addressing == TileAddress::Wraps || addressing == TileAddress::WrapsInside
            ? "mod(%s, uTexWrap" + n + ")"
        : addressing == TileAddress::Clamps ? "%s"
        : mirror ? "wrapMirror(%s, uTexWrap" + n + ", uTexWrapEn" + n + ", uTexMirrorEn" + n + ")"
                 : "wrapTile(%s, uTexWrap" + n + ", uTexWrapEn" + n + ")";
    const auto at = [&](const std::string &tc)
    {
        std::string s = address;
        return s.replace(s.find("%s"), 2, tc);
    };
    // A coordinate shifted left keeps 16 bits: where the tile gives a range, it wraps into it
    // around the tile's origin.
    std::string s = "void textureEngine" + n +
                    "(in highp vec2 tcIn, out highp vec2 tcData[5])\n{\n"
                    "  highp vec2 texCoord = tcIn;\n";
    if (range)
        s += "  highp vec2 range = max(uTexRange" + n +
             ", vec2(1.0));\n"
             "  texCoord += step(1.0, uTexRange" +
             n + ") * (mod(texCoord + uTexOrigin" + n +
             " + 0.5 * range, range) - 0.5 * range - uTexOrigin" + n + " - texCoord);\n";
    // The filter's far texels are clamped as well (where the coordinate was, they get no weight),
    // so that the texture's wrap of a column past its width does not move their row.
    const std::string clamped = ", uTexClamp" + n + ", uTexClampAt" + n + ", uTexClampEn" + n + ")";
    const bool clamps = addressing == TileAddress::Uniforms || addressing == TileAddress::Clamps;
    const auto inTexture = [&](const std::string &tc) {
        return addressing == TileAddress::WrapsInside ? tc
                                                      : "wrap2D(" + tc + ", uTexSize" + n + ")";
    };
    if (clamps)
        s += "  texCoord = clampTile(texCoord" + clamped + ";\n";
    s += "  highp vec2 tcBase = floor(texCoord);\n"
         "  highp vec2 tc00 = " +
         at("tcBase") + ";\n";
    const std::string nearestCoords = "  tcData[0] = " + inTexture("tc00") + ";\n";
    if (point)
        return s + nearestCoords + "}\n";
    return s + "  highp vec2 tc11 = " +
           at(clamps ? "clampTile(tcBase + vec2(1.0)" + clamped : "tcBase + vec2(1.0)") + ";\n" +
           nearestCoords + "  tcData[3] = " + inTexture("tc11") +
           ";\n"
           "  tcData[1] = vec2(tcData[0].s, tcData[3].t);\n"
           "  tcData[2] = vec2(tcData[3].s, tcData[0].t);\n"
           // The filter weighs the texels by the five bits of fraction that the 10.5 coordinate
           // holds.
           "  tcData[4] = floor((texCoord - tcBase) * 32.0) / 32.0;\n}\n";
}

void makeTextureParts(const opengl::GLInfo &glinfo, CombinerProgramBuilder::Parts &p)
{
    const bool gles2 = glinfo.isGLES2;
    const std::string engineCommon =
        "uniform highp vec2 uTexSize0;\nuniform highp vec2 uTexSize1;\n"
        "uniform highp vec2 uTexRange0;\nuniform highp vec2 uTexRange1;\n"
        "uniform highp vec2 uTexOrigin0;\nuniform highp vec2 uTexOrigin1;\n"
        // The clamp as the RDP compares: a coordinate below the tile's origin is texel 0, one
        // whose coordinate has reached the tile's far bound (vClampAt from the origin, below 0
        // where that bound lies before the origin) the last texel vClamp, with no fraction.
        "highp vec2 clampTile(in highp vec2 texCoord, in highp vec2 vClamp, in highp vec2 "
        "vClampAt,\n"
        "                     in highp vec2 vClampEn)\n{\n"
        "  highp vec2 clamped = step(0.0, texCoord) * mix(texCoord, vClamp, step(vClampAt, "
        "texCoord));\n"
        "  return texCoord + vClampEn * (clamped - texCoord);\n}\n"
        "highp vec2 wrapMirror(in highp vec2 vTexCoord, in highp vec2 vWrap, in highp vec2 "
        "vWrapEn,\n"
        "                      in highp vec2 vMirrorEn)\n{\n"
        "  highp vec2 texCoord = vTexCoord;\n"
        "  highp vec2 vMirror = step(vWrap, mod(texCoord, 2.0 * vWrap));\n"
        "  texCoord += vMirrorEn * vMirror * (mod(-texCoord - 1.0, vWrap) - texCoord);\n"
        "  texCoord += vWrapEn * (mod(texCoord, vWrap) - texCoord);\n"
        "  return texCoord;\n}\n"
        "highp vec2 wrapTile(in highp vec2 vTexCoord, in highp vec2 vWrap, in highp vec2 "
        "vWrapEn)\n{\n"
        "  return vTexCoord + vWrapEn * (mod(vTexCoord, vWrap) - vTexCoord);\n}\n"
        "highp vec2 wrap2D(in highp vec2 tc, in highp vec2 size)\n{\n"
        "  highp float ds = floor(tc.s / size.s);\n"
        "  highp float dt = floor((tc.t + ds) / size.t);\n"
        "  return vec2(tc.s - ds * size.s, tc.t + ds - dt * size.t);\n}\n";
    p.textureEngine = engineCommon;
    p.textureEngineTex0 = "  textureEngine0(vTexCoord0, tcData0); \n";
    p.textureEngineTex1 = "  textureEngine1(vTexCoord1, tcData1); \n";

    const bool standard = config.texture.bilinearMode == 1;
    const bool halos = config.texture.enableHalosRemoval != 0 && !gles2;
    std::string fetch, premultiply, unpremultiply;
    std::string nearest;
    if (gles2)
    {
        nearest = "highp vec2 currentTextureSize() { return nCurrentTile == 0 ? uTextureSize[0] : "
                  "uTextureSize[1]; }\n"
                  "highp vec4 texNearest(in sampler2D tex, in highp vec2 tcData[5])\n{\n"
                  "  return texture2D(tex, (tcData[0] + 0.5) / currentTextureSize());\n}\n";
        fetch = "texture2D(tex, (tcData[K] + 0.5) / currentTextureSize())";
    }
    else
    {
        nearest = "highp vec4 texNearest(in sampler2D tex, in highp vec2 tcData[5])\n{\n"
                  "  return texelFetch(tex, ivec2(tcData[0]), 0);\n}\n";
        fetch = "texelFetch(tex, ivec2(tcData[K]), 0)";
    }
    // The filter takes the first texel from its caller, which fetches it for the nearest texel
    // as well: a software rasteriser runs both sides of a branch.
    std::string filter = "uniform lowp int uTextureFilterMode;\n"
                         "highp vec4 texFilter(in sampler2D tex, in highp vec2 tcData[5], in highp "
                         "vec4 c00)\n{\n"
                         "  highp vec2 f = tcData[4];\n";
    for (int k = 1; k < 4; ++k)
    {
        std::string f = fetch;
        f.replace(f.find('K'), 1, std::to_string(k));
        static const char *names[4] = {"c00", "c01", "c10", "c11"};
        filter += std::string("  highp vec4 ") + names[k] + " = " + f + ";\n";
    }
    if (halos)
        filter += "  if (uEnableAlphaTest == 1) {\n    c00.rgb *= c00.a;\n    c01.rgb *= c01.a;\n"
                  "    c10.rgb *= c10.a;\n    c11.rgb *= c11.a;\n  }\n";
    if (standard)
        filter += "  highp vec4 c0 = c00 + f.s * (c10 - c00);\n  highp vec4 c1 = c01 + f.s * (c11 "
                  "- c01);\n"
                  "  highp vec4 result = c0 + f.t * (c1 - c0);\n";
    else
        // The RDP's three-point filter on the fractions. With the mid-texel bit as well (average,
        // filter mode 3) a coordinate on the middle of four texels, both 5-bit fractions one half,
        // takes the average of the four.
        filter += "  highp vec4 c0 = c00 + f.s * (c10 - c00) + f.t * (c01 - c00);\n"
                  "  highp vec4 c1 = c11 + (1.0 - f.s) * (c01 - c11) + (1.0 - f.t) * (c10 - c11);\n"
                  "  highp vec4 result = c0 + step(1.0, f.s + f.t) * (c1 - c0);\n"
                  "  if (uTextureFilterMode == 3 && floor(f * 32.0 + 1.0 / 256.0) == vec2(16.0))\n"
                  "    result = 0.25 * (c00 + c01 + c10 + c11);\n";
    if (halos)
        filter += "  if (uEnableAlphaTest == 1 && result.a > 0.0) result.rgb /= result.a;\n";
    filter += "  return result;\n}\n";
    const std::string readTex =
        std::string("highp vec4 readTex(in sampler2D tex, in highp vec2 tcData[5], in lowp int "
                    "fbMonochrome, in lowp int fbFixedAlpha)\n{\n"
                    "  highp vec4 texColor") +
        (gles2 ? " = texNearest(tex, tcData);\n"
               : " = texelFetch(tex, fbMonochrome == 3 ? ivec2(gl_FragCoord.xy) : "
                 "ivec2(tcData[0]), 0);\n");
    const std::string filterCall =
        gles2 ? "  if (uTextureFilterMode != 0) texColor = texFilter(tex, tcData, texColor);\n"
              : "  if (fbMonochrome != 3 && uTextureFilterMode != 0) texColor = texFilter(tex, "
                "tcData, texColor);\n";
    const std::string body = readTexBody(glinfo, "", false);
    p.texFilterFunctions = nearest + filter + readTex + filterCall + body;
    p.texPointFunctions = nearest + readTex + body;

    // The texture filter's conversion (tiles the key marks as unfiltered): of the texel it fetches,
    // or with convert set of the first cycle's texel. A YUV texel comes from the fetch as
    // (U - 128, V - 128, Y, Y), filtered or not; the first cycle's texel is already so. The
    // products of the factors (2 K + 1, up to 511) and a chroma (up to 255 from 0) pass 2^15: they
    // are taken in high precision, where a medium one may keep 16 bits.
    p.yuvFunctions = "uniform lowp int uTextureConvert;\nuniform highp ivec4 uConvertParams;\n"
                     "highp int convertTerm(in highp int v)\n{\n"
                     "  return int(floor(float(v + 128) / 256.0));\n}\n";
    p.yuvFunctions +=
        std::string("highp vec4 YUV_Convert(in sampler2D tex, in highp vec2 tcData[5], in lowp int "
                    "convert, "
                    "in lowp int format, in highp vec4 prev)\n{\n"
                    "  highp vec4 texColor = convert != 0 ? prev : ") +
        (gles2 ? "texture2D(tex, (tcData[0] + 0.5) / uTextureSize[nCurrentTile])"
               : "texelFetch(tex, ivec2(tcData[0]), 0)") +
        ";\n"
        "  highp ivec4 c = ivec4(floor(texColor * 255.0 + 0.5));\n"
        "  if (convert == 0 && format == 1) {\n    c.r -= 128;\n    c.g -= 128;\n  }\n"
        "  mediump ivec4 yuv;\n"
        "  yuv.r = c.b + convertTerm(uConvertParams[0] * c.g);\n"
        "  yuv.g = c.b + convertTerm(uConvertParams[1] * c.r + uConvertParams[2] * c.g);\n"
        "  yuv.b = c.b + convertTerm(uConvertParams[3] * c.r);\n"
        "  yuv.a = c.b;\n"
        "  return vec4(yuv) / 255.0;\n}\n";

    if (!gles2 && config.video.multisampling != 0)
    {
        p.readTexMS =
            "uniform lowp int uMSAASamples;\n"
            "highp vec4 sampleMS(in lowp sampler2DMS mstex, in mediump ivec2 ipos)\n{\n"
            "  highp vec4 texel = vec4(0.0);\n"
            "  for (int i = 0; i < uMSAASamples; ++i) texel += texelFetch(mstex, ipos, i);\n"
            "  return texel / float(max(uMSAASamples, 1));\n}\n"
            "highp vec4 readTexMS(in lowp sampler2DMS mstex, in highp vec2 tcData[5], in lowp int "
            "fbMonochrome, "
            "in lowp int fbFixedAlpha)\n{\n"
            "  mediump ivec2 ipos = fbMonochrome == 3 ? ivec2(gl_FragCoord.xy) : "
            "ivec2(tcData[0]);\n"
            "  highp vec4 texColor = sampleMS(mstex, ipos);\n" +
            readTexBody(glinfo, "", false);
    }

    if (gles2)
        p.readTexCopyMode =
            "highp vec4 readTexCopy(in sampler2D tex, in highp vec2 tcData[5], in lowp int "
            "fbMonochrome, "
            "in lowp int fbFixedAlpha)\n{\n"
            "  highp vec4 texColor = texture2D(tex, (tcData[0] + 0.5) / uTextureSize[0]);\n" +
            readTexBody(glinfo, "", true);
    else
        p.readTexCopyMode = "highp vec4 readTexCopy(in sampler2D tex, in highp vec2 tcData[5], in "
                            "lowp int fbMonochrome, "
                            "in lowp int fbFixedAlpha)\n{\n"
                            "  highp vec4 texColor = fbMonochrome == 3 ? texelFetch(tex, "
                            "ivec2(gl_FragCoord.xy), 0) : "
                            "texelFetch(tex, ivec2(tcData[0]), 0);\n" +
                            readTexBody(glinfo, "", false);

    // Level of detail: tile 1's texture holds the mip chain. A point-sampled draw takes each
    // level's nearest texel (mipPoint), others filter it.
    std::string mip, mipPoint;
    if (gles2)
    {
        mipPoint =
            "highp vec4 readTexLod(in sampler2D tex, in highp vec2 tcData[5], in highp float lod, "
            "in highp vec2 size)\n{\n"
            "  return texture2DLodEXT(tex, (tcData[0] + 0.5) / size, lod);\n}\n";
        mip =
            "highp vec4 readTexLod(in sampler2D tex, in highp vec2 tcData[5], in highp float lod, "
            "in highp vec2 size)\n{\n"
            "  highp vec2 f = tcData[4];\n"
            "  highp vec4 c00 = texture2DLodEXT(tex, (tcData[0] + 0.5) / size, lod);\n"
            "  highp vec4 c01 = texture2DLodEXT(tex, (tcData[1] + 0.5) / size, lod);\n"
            "  highp vec4 c10 = texture2DLodEXT(tex, (tcData[2] + 0.5) / size, lod);\n"
            "  highp vec4 c11 = texture2DLodEXT(tex, (tcData[3] + 0.5) / size, lod);\n"
            "  highp vec4 c0 = c00 + f.s * (c10 - c00);\n  highp vec4 c1 = c01 + f.s * (c11 - "
            "c01);\n"
            "  return c0 + f.t * (c1 - c0);\n}\n";
        const char *const define = "#define READ_TEX_MIPMAP(tex, tcData, lod, tile) "
                                   "readTexLod(tex, tcData, lod, uTextureSize[tile])\n";
        mip += define;
        mipPoint += define;
    }
    else
    {
        const std::string head =
            "highp vec4 readTexLod(in sampler2D tex, in highp vec2 tcData[5], in highp float "
            "lod)\n{\n"
            "  mediump int level = int(lod);\n"
            "  highp vec2 scale = vec2(textureSize(tex, level)) / vec2(textureSize(tex, 0));\n";
        mipPoint = head + "  return texelFetch(tex, ivec2(tcData[0] * scale), level);\n}\n";
        mip = head + "  highp vec2 f = tcData[4];\n"
                     "  highp vec4 c00 = texelFetch(tex, ivec2(tcData[0] * scale), level);\n"
                     "  highp vec4 c01 = texelFetch(tex, ivec2(tcData[1] * scale), level);\n"
                     "  highp vec4 c10 = texelFetch(tex, ivec2(tcData[2] * scale), level);\n"
                     "  highp vec4 c11 = texelFetch(tex, ivec2(tcData[3] * scale), level);\n";
        if (standard)
            mip +=
                "  highp vec4 c0 = c00 + f.s * (c10 - c00);\n  highp vec4 c1 = c01 + f.s * (c11 - "
                "c01);\n"
                "  return c0 + f.t * (c1 - c0);\n}\n";
        else
            mip +=
                "  highp vec4 c0 = c00 + f.s * (c10 - c00) + f.t * (c01 - c00);\n"
                "  highp vec4 c1 = c11 + (1.0 - f.s) * (c01 - c11) + (1.0 - f.t) * (c10 - c11);\n"
                "  return c0 + step(1.0, f.s + f.t) * (c1 - c0);\n}\n";
        const char *const define =
            "#define READ_TEX_MIPMAP(tex, tcData, lod, tile) readTexLod(tex, tcData, lod)\n";
        mip += define;
        mipPoint += define;
    }
    // What follows the level's reader is the same for both.
    const size_t levels = mip.size();
    mip += "uniform lowp int uMaxTile;\nuniform highp float uMinLod;\n";
    if (!config.generalEmulation.enableLOD)
    {
        mip += "highp float mipmap(out highp vec4 readtex0, out highp vec4 readtex1)\n{\n"
               "  readtex0 = READ_TEX_MIPMAP(uTex0, tcData0, 0.0, 0);\n"
               "  readtex1 = READ_TEX_MIPMAP(uTex1, tcData1, 0.0, 1);\n"
               "  if (uMaxTile == 0) return 1.0;\n"
               "  return uMinLod;\n}\n";
    }
    else
    {
        mip +=
            std::string("uniform lowp int uEnableLod;\nuniform lowp int uTextureDetail;\n"
                        "highp float mipmap(out highp vec4 readtex0, out highp vec4 readtex1)\n{\n"
                        "  readtex0 = READ_TEX_MIPMAP(uTex0, tcData0, 0.0, 0);\n"
                        "  readtex1 = READ_TEX_MIPMAP(uTex1, tcData1, 0.0, 1);\n"
                        "  highp float fMaxTile = float(uMaxTile);\n"
                        "  highp vec2 dx = abs(dFdx(vLodTexCoord)) * uScreenScale;\n") +
            (gles2 ? "  highp vec2 dy = abs(dFdy(vLodTexCoord)) * uScreenScale;\n"
                     "  highp float lod = max(dx.x + dx.y, dy.x + dy.y);\n"
                   : "  highp float lod = max(dx.x, dx.y);\n") +
            "  bool magnify = lod < 1.0;\n"
            "  highp float lod_tile = magnify ? 0.0 : floor(log2(floor(lod)));\n"
            "  bool distant = lod > 128.0 || lod_tile >= fMaxTile;\n"
            "  highp float lod_frac = fract(lod / pow(2.0, lod_tile));\n"
            "  if (magnify) lod_frac = max(lod_frac, uMinLod);\n"
            "  if (uTextureDetail == 0) {\n"
            "    if (distant) lod_frac = 1.0;\n"
            "    else if (magnify) lod_frac = 0.0;\n"
            "  }\n"
            "  if (magnify && (uTextureDetail == 1 || uTextureDetail == 3)) lod_frac = 1.0 - "
            "lod_frac;\n"
            "  if (uMaxTile == 0) {\n"
            "    if (uEnableLod != 0) {\n"
            "      if (uTextureDetail < 2) readtex1 = readtex0;\n"
            "      else if (!magnify) readtex0 = readtex1;\n"
            "    }\n"
            "    return lod_frac;\n"
            "  }\n"
            "  if (uEnableLod == 0) return lod_frac;\n" +
            (gles2 ? "  lod_tile = min(lod_tile, fMaxTile);\n"
                   : "  lod_tile = min(lod_tile, fMaxTile - 1.0);\n") +
            "  highp float lod_tile_m1 = max(0.0, lod_tile - 1.0);\n"
            "  highp float lod_tile_p1 = min(fMaxTile - 1.0, lod_tile + 1.0);\n"
            "  highp vec4 lodT = READ_TEX_MIPMAP(uTex1, tcData1, lod_tile, 1);\n"
            "  highp vec4 lodT_m1 = READ_TEX_MIPMAP(uTex1, tcData1, lod_tile_m1, 1);\n"
            "  highp vec4 lodT_p1 = READ_TEX_MIPMAP(uTex1, tcData1, lod_tile_p1, 1);\n"
            "  if (lod_tile < 1.0) {\n"
            "    if (magnify) {\n"
            "      if (uTextureDetail == 0) readtex1 = readtex0;\n"
            "    } else if (uTextureDetail >= 2) {\n"
            "      readtex0 = lodT;\n      readtex1 = lodT_p1;\n"
            "    }\n"
            "  } else {\n"
            "    if (uTextureDetail >= 2) {\n      readtex0 = lodT;\n      readtex1 = lodT_p1;\n"
            "    } else {\n      readtex0 = lodT_m1;\n      readtex1 = lodT;\n    }\n"
            "  }\n"
            "  return lod_frac;\n}\n";
    }
    p.mipmap = mip;
    p.mipmapPoint = mipPoint + mip.substr(levels);
}

} // namespace

// ---- combiner expressions ----

namespace
{

const char *const ColorInput[] = {"combined_color.rgb",
                                  "readtex0.rgb",
                                  "readtex1.rgb",
                                  "uPrimColor.rgb",
                                  "vec_color.rgb",
                                  "uEnvColor.rgb",
                                  "uCenterColor.rgb",
                                  "uScaleColor.rgb",
                                  "vec3(combined_color.a)",
                                  "vec3(readtex0.a)",
                                  "vec3(readtex1.a)",
                                  "vec3(uPrimColor.a)",
                                  "vec3(vec_color.a)",
                                  "vec3(uEnvColor.a)",
                                  "vec3(lod_frac)",
                                  "vec3(uPrimLod)",
                                  "vec3(0.5 + 0.5*snoise())",
                                  "vec3(uK4)",
                                  "vec3(uK5)",
                                  "vec3(256.0 / 255.0)",
                                  "vec3(0.0)",
                                  "vec3(0.5)"};
const char *const AlphaInput[] = {"combined_color.a",
                                  "readtex0.a",
                                  "readtex1.a",
                                  "uPrimColor.a",
                                  "vec_color.a",
                                  "uEnvColor.a",
                                  "uCenterColor.a",
                                  "uScaleColor.a",
                                  "combined_color.a",
                                  "readtex0.a",
                                  "readtex1.a",
                                  "uPrimColor.a",
                                  "vec_color.a",
                                  "uEnvColor.a",
                                  "lod_frac",
                                  "uPrimLod",
                                  "0.5 + 0.5*snoise()",
                                  "uK4",
                                  "uK5",
                                  "(256.0 / 255.0)",
                                  "0.0",
                                  "0.5"};
constexpr int kInputCount = 22;
// The RDP's 1.0 as A, B or D is 256 steps, and its products (A - B) C are taken over 256: a C of
// 255 leaves a little less than A - B.
const char *const kProduct = " * (255.0 / 256.0)";

const char *inputText(const char *const *table, s32 code)
{
    if (code == InputCombinedC)
        return table == ColorInput ? "combined_c.rgb" : "combined_c.a";
    if (code == InputCombinedAlphaC)
        return table == ColorInput ? "vec3(combined_c.a)" : "combined_c.a";
    return code >= 0 && code < kInputCount ? table[code] : table[InputZero];
}

CombinerInputs compileStage(const CombinerStage &stage, const char *const *table,
                            std::stringstream &out)
{
    CombinerInputs inputs;
    bool bracketOpen = false;
    const s32 numOps = stage.numOps < 0 ? 0 : (stage.numOps > 6 ? 6 : stage.numOps);
    for (s32 i = 0; i < numOps; ++i)
    {
        const CombinerOp &op = stage.op[i];
        switch (op.op)
        {
            case OpLoad:
                out << "(" << inputText(table, op.param1) << " ";
                bracketOpen = true;
                break;
            case OpSub:
                out << "- " << inputText(table, op.param1);
                if (bracketOpen)
                    out << ")";
                bracketOpen = false;
                break;
            case OpAdd:
                out << "+ " << inputText(table, op.param1);
                if (bracketOpen)
                    out << ")";
                bracketOpen = false;
                break;
            case OpMul:
                out << (bracketOpen ? ")*" : "*") << "(" << inputText(table, op.param1) << kProduct
                    << ")";
                bracketOpen = false;
                break;
            case OpLerp:
                out << "mix(" << inputText(table, op.param2) << "," << inputText(table, op.param1)
                    << "," << inputText(table, op.param3) << kProduct << ")";
                inputs.addInput(op.param1);
                inputs.addInput(op.param2);
                inputs.addInput(op.param3);
                break;
            default:
                break;
        }
        if (op.op != OpLerp && op.param1 >= 0)
            inputs.addInput(op.param1);
    }
    if (bracketOpen)
        out << ")";
    out << ";\n";
    return inputs;
}

void replaceParams(CombinerStage &stage, s32 from, s32 to)
{
    for (CombinerOp &op : stage.op)
        for (s32 *p : {&op.param1, &op.param2, &op.param3})
            if (*p == from)
                *p = to;
}

void swapParams(CombinerStage &stage, s32 a, s32 b)
{
    for (CombinerOp &op : stage.op)
        for (s32 *p : {&op.param1, &op.param2, &op.param3})
        {
            if (*p == a)
                *p = b;
            else if (*p == b)
                *p = a;
        }
}

void correctSecondStageParams(CombinerStage &stage)
{
    swapParams(stage, InputTexel0, InputTexel1);
    swapParams(stage, InputTexel0Alpha, InputTexel1Alpha);
}

// The first cycle's result as the second reads it: as A, B and D, and as C.
const char *const kCombinedForTheSecondCycle =
    "  highp vec4 firstSteps = vec4(color1, alpha1) * 255.0 + 0.5;\n"
    "  firstSteps = floor(firstSteps);\n"
    "  combined_color = WRAP9(firstSteps, -128.0) / 255.0;\n"
    "  combined_c = WRAP9(firstSteps, -256.0) / 255.0;\n";
const char *const kClamp =
    "  highp vec4 cmbSteps = cmbRes * 255.0 + 0.5;\n"
    "  cmbSteps = floor(cmbSteps);\n"
    "  highp vec4 clampedColor = clamp(WRAP9(cmbSteps, -128.0), 0.0, 255.0) / "
    "255.0;\n";
// The alpha test, with its value from noise (compare mode 3) unless the key's mode compares
// without noise.
const char *const kAlphaTestValue =
    "    highp float alphaTestValue = (uAlphaCompareMode == 3) ? snoise() : uAlphaTestValue;\n";
const char *const kAlphaTestValueNoNoise = "    highp float alphaTestValue = uAlphaTestValue;\n";
// The alpha compared: an eighth for the coverage, else the first cycle's alpha, which the alpha
// dither moves first where the program dithers alpha.
const char *const kAlphaTestValueOf = "    highp float alphaValue;\n"
                                      "    if ((uAlphaCvgSel != 0) && (uCvgXAlpha == 0)) {\n"
                                      "      alphaValue = 0.125;\n"
                                      "    } else {\n"
                                      "      highp float alphaSteps = alpha1 * 255.0 + 0.5;\n"
                                      "      alphaSteps = floor(alphaSteps);\n"
                                      "      alphaValue = clamp(WRAP9(alphaSteps, -128.0), 0.0, "
                                      "255.0) / 255.0;\n";
const char *const kAlphaTestDither =
    "      alphaValue = clamp(alphaValue + 7.0 / 255.0 * (alphaDitherValue - 0.5), 0.0, 1.0);\n";
// Copy mode into an 8-bit colour image with the TLUT on: a word of eight pixels holds the four
// palette entries of texels s .. s + 3, pixels 2 k and 2 k + 1 the high and the low byte of entry
// k, and the alpha compare keeps pair k where byte 4 + k of the word (entry 2 + k / 2's high or
// low byte) reaches the threshold. The pixel's place in its word is tile 1's s (0-8 over the word),
// its entry the texel fetched at its s (which runs half a texel a pixel). An entry comes from the
// texture as an RGBA 5551 colour: its 16 bits are taken back from the channels.
const char *const kCopyEntryByte =
    "highp float copyEntryByte(in highp vec4 texel, in highp float low)\n{\n"
    "  highp vec4 c = floor(texel * vec4(31.0, 31.0, 31.0, 1.0) + 0.5);\n"
    "  highp float word = c.r * 2048.0 + c.g * 64.0 + c.b * 2.0 + c.a;\n"
    "  highp float high = floor(word / 256.0);\n"
    "  return (low != 0.0 ? word - 256.0 * high : high) / 255.0;\n}\n";
const char *const kCopyEntryBytes =
    "  highp float wordPixel = min(floor(vTexCoord1.s), 7.0);\n"
    "  highp float wordPair = floor(wordPixel / 2.0);\n"
    "  highp vec2 tcCompared[5];\n"
    "  textureEngine0(vTexCoord0 + vec2(2.0 - wordPair + floor(wordPair / 2.0), 0.0), "
    "tcCompared);\n"
    "  highp vec4 comparedTexel = readTexCopy(uTex0, tcCompared, uFbMonochrome[0], "
    "uFbFixedAlpha[0]);\n"
    "  readtex0 = vec4(vec3(copyEntryByte(readtex0, wordPixel - 2.0 * wordPair)),\n"
    "                  copyEntryByte(comparedTexel, mod(wordPair, 2.0)));\n";
const char *const kAlphaTestRest = "    }\n"
                                   "    highp float alphaCompared = alphaValue;\n"
                                   "    if (alphaCompared < alphaTestValue) discard;\n"
                                   "  }\n";

} // namespace

CombinerInputs CombinerProgramBuilder::compileCombiner(const CombinerKey &key, Combiner &color,
                                                       Combiner &alpha, std::string &strShader,
                                                       bool ditherComparedAlpha)
{
    const u32 cycleType = key.getCycleType();
    if (cycleType == 1)
    {
        replaceParams(color.stage[0], InputCombined, InputHalf);
        replaceParams(alpha.stage[0], InputCombined, InputHalf);
    }
    else
    {
        if (cycleType >= 2)
        {
            // Copy and fill have no earlier cycle to combine with.
            for (CombinerStage *stage : {&color.stage[0], &alpha.stage[0]})
            {
                replaceParams(*stage, InputCombined, InputZero);
                replaceParams(*stage, InputCombinedAlpha, InputZero);
            }
        }
        // One cycle's texel 1 is its texel 0, in the first cycle's result too.
        const s32 stages = cycleType == 0 && color.numStages == 2 ? 2 : 1;
        for (s32 i = 0; i < stages; ++i)
        {
            replaceParams(color.stage[i], InputTexel1, InputTexel0);
            replaceParams(color.stage[i], InputTexel1Alpha, InputTexel0Alpha);
            replaceParams(alpha.stage[i], InputTexel1, InputTexel0);
            replaceParams(alpha.stage[i], InputTexel1Alpha, InputTexel0Alpha);
        }
    }

    std::stringstream out;
    CombinerInputs inputs;
    const CombinerStage *colorStage = &color.stage[0], *alphaStage = &alpha.stage[0];
    if (cycleType == 0 && color.numStages == 2)
    {
        // One cycle whose combine reads the first cycle's result: that result first, then the
        // combine in alpha1 and color1 as any one-cycle program has it.
        out << "  alpha1 = ";
        inputs += compileStage(alpha.stage[0], AlphaInput, out);
        out << "  color1 = ";
        inputs += compileStage(color.stage[0], ColorInput, out);
        out << "  highp vec4 combined_color, combined_c;\n" << kCombinedForTheSecondCycle;
        colorStage = &color.stage[1];
        alphaStage = &alpha.stage[1];
    }
    out << "  alpha1 = ";
    inputs += compileStage(*alphaStage, AlphaInput, out);

    // A key with the draw's modes says whether the draw compares alpha at all.
    if (cycleType <= 2 && (!key.hasDrawModes() || key.alphaCompares()))
        out << "  if (uEnableAlphaTest != 0) {\n"
            << (key.isNoiseFreeKey() ? kAlphaTestValueNoNoise : kAlphaTestValue)
            << kAlphaTestValueOf << (ditherComparedAlpha ? kAlphaTestDither : "") << kAlphaTestRest;

    out << "  color1 = ";
    inputs += compileStage(*colorStage, ColorInput, out);

    if (cycleType == 1)
    {
        out << kCombinedForTheSecondCycle;
        if (alpha.numStages == 2)
        {
            correctSecondStageParams(alpha.stage[1]);
            out << "  alpha2 = ";
            inputs += compileStage(alpha.stage[1], AlphaInput, out);
        }
        else
        {
            out << "  alpha2 = alpha1;\n";
        }
        out << "  highp float cvgAlpha = alpha2;\n"
               "  if (uCvgXAlpha != 0 && cvgAlpha < 0.125) discard;\n";
        if (color.numStages == 2)
        {
            correctSecondStageParams(color.stage[1]);
            out << "  color2 = ";
            inputs += compileStage(color.stage[1], ColorInput, out);
        }
        else
        {
            out << "  color2 = color1;\n";
        }
        out << "  highp vec4 cmbRes = vec4(color2, alpha2);\n";
    }
    else
    {
        if (cycleType <= 2)
            out << "  highp float cvgAlpha = alpha1;\n"
                   "  if (uCvgXAlpha != 0 && cvgAlpha < 0.125) discard;\n";
        out << "  highp vec4 cmbRes = vec4(color1, alpha1);\n";
    }

    if (cycleType <= 1)
        out << kClamp;
    else
        out << "  highp vec4 cmbSum = cmbRes;\n  highp vec4 clampedColor = clamp(cmbSum, 0.0, "
               "1.0);\n";

    strShader = out.str();
    return inputs;
}

// ---- the builder ----

namespace
{

u32 compileVertexShader(const std::string &text)
{
    using opengl::FunctionWrapper;
    const GLuint shader = FunctionWrapper::wrCreateShader(GL_VERTEX_SHADER);
    const char *source = text.c_str();
    FunctionWrapper::wrShaderSource(shader, 1, &source, nullptr);
    FunctionWrapper::wrCompileShader(shader);
    if (!Utils::checkShaderCompileStatus(shader))
        Utils::logErrorShader(GL_VERTEX_SHADER, text);
    return shader;
}

} // namespace

CombinerProgramBuilder::CombinerProgramBuilder(const opengl::GLInfo &glinfo,
                                               opengl::CachedUseProgram *useProgram)
    : m_glInfo(glinfo), m_parts(new Parts),
      m_uniformFactory(new CombinerProgramUniformFactory(glinfo)), m_useProgram(useProgram),
      m_combinerOptionsBits(graphics::CombinerProgram::getShaderCombinerOptionsBits())
{
    Parts &p = *m_parts;
    p.vertexHeader.set(vertexHeaderText(glinfo));
    p.vertexEnd.set(vertexEndText(glinfo));
    p.vertexRect.set(vertexRectText(glinfo, false));
    p.vertexTexturedRect.set(vertexRectText(glinfo, true));
    p.vertexTriangle.set(vertexTriangleText(glinfo, false));
    p.vertexTexturedTriangle.set(vertexTriangleText(glinfo, true));
    p.fragmentHeader.set(fragmentHeaderText(glinfo));
    p.globalsTex.set(globalsText(glinfo, true));
    p.globalsNotex.set(globalsText(glinfo, false));
    p.fragmentMain.set(mainText(glinfo, false, false));
    p.fragmentMain2Cycle.set(mainText(glinfo, true, false));
    const bool edges = hasEdgeCoverage(glinfo);
    p.fragmentMainEdges.set(mainText(glinfo, false, edges));
    p.fragmentMain2CycleEdges.set(mainText(glinfo, true, edges));
    p.fragmentMainReachEdges.set(mainText(glinfo, false, edges, EdgeRule::Reach));
    if (edges)
    {
        for (int i = 0; i < Parts::kSampleShifts; ++i)
        {
            p.edgeCornerFunctions[i] =
                edgeFragmentFunctions(EdgeRule::Corner, glinfo.edgePlanes, i - 1);
            p.edgeReachFunctions[i] =
                edgeFragmentFunctions(EdgeRule::Reach, glinfo.edgePlanes, i - 1);
            p.edgeCountedFunctions[i] =
                edgeFragmentFunctions(EdgeRule::Counted, glinfo.edgePlanes, i - 1);
        }
    }
    p.fragmentMainEnd.set(fragmentEndText(glinfo));
    makeBlendParts(glinfo, p);
    makeDepthParts(glinfo, p);
    makeTextureParts(glinfo, p);

    auto vertex = [&p](const TextPart &body)
    { return p.vertexHeader.text() + body.text() + p.vertexEnd.text(); };
    m_vertexShaderRect = compileVertexShader(vertex(p.vertexRect));
    m_vertexShaderTriangle = compileVertexShader(vertex(p.vertexTriangle));
    m_vertexShaderTexturedRect = compileVertexShader(vertex(p.vertexTexturedRect));
    m_vertexShaderTexturedTriangle = compileVertexShader(vertex(p.vertexTexturedTriangle));
}

CombinerProgramBuilder::~CombinerProgramBuilder()
{
    for (u32 shader : {m_vertexShaderRect, m_vertexShaderTriangle, m_vertexShaderTexturedRect,
                       m_vertexShaderTexturedTriangle})
        opengl::FunctionWrapper::wrDeleteShader(shader);
}

const ShaderPart *CombinerProgramBuilder::getVertexShaderHeader() const
{
    return &m_parts->vertexHeader;
}

const ShaderPart *CombinerProgramBuilder::getFragmentShaderHeader() const
{
    return &m_parts->fragmentHeader;
}

const ShaderPart *CombinerProgramBuilder::getFragmentShaderEnd() const
{
    return &m_parts->fragmentMainEnd;
}

bool CombinerProgramBuilder::isObsolete() const
{
    return graphics::CombinerProgram::getShaderCombinerOptionsBits() != m_combinerOptionsBits;
}

CombinerInputs CombinerProgramBuilder::_assemble(Combiner &color, Combiner &alpha,
                                                 const CombinerKey &key, std::stringstream &out,
                                                 bool &hwLighting)
{
    const Parts &p = *m_parts;
    g_cycleType = key.getCycleType();
    g_textureConvert.m_mode = key.getBilerp();
    const u32 C = key.getCycleType();
    const std::string &ditherValues =
        C <= 1 ? (key.isNoiseFreeKey() ? p.ditherValuesNoNoise : p.ditherValues) : std::string();
    std::string body;
    CombinerInputs inputs = compileCombiner(key, color, alpha, body, !ditherValues.empty());
    const bool L = inputs.usesLOD();
    const bool T = inputs.usesTexture();
    const bool R = key.isRectKey();
    const bool legacy = key.isLegacyBlenderKey();
    const bool H = !R && isHWLightingAllowed() && inputs.usesShadeColor();
    if (H)
        inputs.addInput(InputHwLight);
    // In two cycles the second cycle's conversion may take the first cycle's texel (convert_one, a
    // uniform): texel 0 is fetched for it.
    if (C == 1 && inputs.usesTile(1) && !g_textureConvert.getBilerp1())
        inputs.addInput(InputTexel0);
    const bool tile0 = inputs.usesTile(0);
    const bool tile1 = inputs.usesTile(1);
    const bool ms = !m_glInfo.isGLES2 && config.video.multisampling != 0;
    hwLighting = H;
    // Textured triangle programs of one and two cycles take a record's texture coordinates from
    // its planes.
    const bool planeTexCoords = T && C < 2 && !R && !key.isEdgeFreeKey() &&
                                hasEdgeCoverage(m_glInfo) && m_glInfo.edgePlanes != 0;

    // A point-sampled draw's program leaves out the filter, its call and the coordinates and
    // fractions only the filter reads (level-of-detail programs filter their levels whatever the
    // mode).
    const bool point = key.isPointSampledKey() && C < 2;
    const bool pointEngine = point && !L;
    // A level-of-detail draw whose filter converts tile 0's texel (bi_lerp0 clear) converts it as
    // other draws do (the levels' filter leaves it as it is).
    const bool lodConverts =
        L && C < 2 && inputs.usesTile(0) && !g_textureConvert.getBilerp0() && !m_glInfo.isGLES2;

    const bool fetched = key.isCoverageFetchedKey() && C <= 1 && !legacy;
    const TileAddress tile0Address =
        !key.fixesTexture()                       ? TileAddress::Uniforms
        : key.fixes(CombinerKey::kTile0InsideBit) ? TileAddress::WrapsInside
        : key.fixes(CombinerKey::kTile0WrapsBit)  ? TileAddress::Wraps
        : key.fixes(CombinerKey::kTile0ClampsBit) ? TileAddress::Clamps
                                                  : TileAddress::Uniforms;
    // A key with the draw's modes has its blender and dither compiled in (GLES 2 keeps the
    // blender's tables and has no 16-bit steps).
    const bool drawModes = key.hasDrawModes() && C <= 1 && !legacy && !fetched && !m_glInfo.isGLES2;
    if (fetched)
    {
        out << fetchedHeader(p.fragmentHeader.text());
        out << fetchedGlobals(T ? p.globalsTex.text() : p.globalsNotex.text());
    }
    else
    {
        out << p.fragmentHeader.text();
        out << (T ? p.globalsTex.text() : p.globalsNotex.text());
    }
    if (legacy)
        out << "uniform lowp int uFogUsage;\n";
    else
        out << "uniform lowp ivec4 uBlendMux1;\nuniform lowp int uForceBlendCycle1;\n";
    if (C == 1 && !legacy)
        out << "uniform lowp ivec4 uBlendMux2;\nuniform lowp int uForceBlendCycle2;\n";
    if (C <= 1)
        out << p.headerDither;
    out << p.headerNoise << p.headerWriteDepth << p.headerDepthCompare;
    if (T)
    {
        // Functions are defined here, ahead of main, so they need no separate declarations.
        if (ms && (C >= 2 || g_textureConvert.useTextureFiltering()))
            out << p.readTexMS;
        out << p.textureEngine
            << textureEngineFunction(0, pointEngine, key.tile0Mirrors(), key.tile0Ranges(),
                                     tile0Address)
            << textureEngineFunction(1, pointEngine, true, true);
        if (m_glInfo.isGLES2)
            out << "uniform highp vec2 uTextureSize[2];\n";
        if (L)
        {
            out << (point ? p.mipmapPoint : p.mipmap);
            if (lodConverts)
                out << "uniform lowp ivec2 uTextureFormat;\n" << p.yuvFunctions;
        }
        else if (C < 2)
        {
            out << "uniform lowp ivec2 uTextureFormat;\n";
            if (g_textureConvert.useTextureFiltering())
                out << (point ? p.texPointFunctions : p.texFilterFunctions);
            if (g_textureConvert.useYUVCoversion())
                out << p.yuvFunctions;
        }
        else
        {
            out << p.readTexCopyMode;
            if (key.copiesEntryBytes())
                out << kCopyEntryByte;
        }
    }
    if (H)
        out << p.headerCalcLight;
    if (R || key.isEdgeFreeKey())
        out << (C == 1 ? p.fragmentMain2Cycle.text() : p.fragmentMain.text());
    else
    {
        const int k = key.sampleShift();
        const int shift = k >= -1 && k < Parts::kSampleShifts - 1 ? k + 1 : 0;
        out << (C >= 2                       ? p.edgeReachFunctions[shift]
                : key.isCoverageCountedKey() ? p.edgeCountedFunctions[shift]
                                             : p.edgeCornerFunctions[shift]);
        if (planeTexCoords)
            out << edgeTextureFunctions(!point,
                                        out.str().find("uniform lowp int uTextureFilterMode;") ==
                                            std::string::npos);
        out << (C == 1   ? p.fragmentMain2CycleEdges.text()
                : C >= 2 ? p.fragmentMainReachEdges.text()
                         : p.fragmentMainEdges.text());
    }
    if (C < 2)
        out << p.fragmentBlendMux;
    if (planeTexCoords)
        out << edgeTexCoordsCall();
    if (T)
    {
        if (tile0)
            out << p.textureEngineTex0;
        if (tile1)
            out << p.textureEngineTex1;
        if (L)
        {
            out << "  highp vec4 readtex0, readtex1;\n  highp float lod_frac = mipmap(readtex0, "
                   "readtex1);\n";
            if (lodConverts)
                out << "  readtex0 = YUV_Convert(uTex0, tcData0, 0, uTextureFormat[0], "
                       "vec4(0.0));\n";
        }
        else if (C < 2)
        {
            const bool gles2 = m_glInfo.isGLES2;
            if (tile0)
            {
                if (gles2)
                    out << "  nCurrentTile = 0; \n";
                if (g_textureConvert.getBilerp0())
                {
                    if (ms)
                        out << "  highp vec4 readtex0 = uMSTexEnabled[0] == 0 ? readTex(uTex0, "
                               "tcData0, uFbMonochrome[0], "
                               "uFbFixedAlpha[0]) : readTexMS(uMSTex0, tcData0, uFbMonochrome[0], "
                               "uFbFixedAlpha[0]);\n";
                    else
                        out << "  highp vec4 readtex0 = readTex(uTex0, tcData0, uFbMonochrome[0], "
                               "uFbFixedAlpha[0]);\n";
                    out << "  if (uTextureFormat[0] == 1) readtex0.rg -= vec2(128.0 / 255.0);\n";
                    // One cycle converts as a second cycle would: with bi_lerp1 clear a YUV texel
                    // is converted, the filtered one with convert_one (filter and convert).
                    if (C == 0 && !g_textureConvert.getBilerp1())
                        out << "  if (uTextureFormat[0] == 1) readtex0 = YUV_Convert(uTex0, "
                               "tcData0, uTextureConvert, "
                               "1, readtex0);\n";
                }
                else
                {
                    out << "  highp vec4 readtex0 = YUV_Convert(uTex0, tcData0, 0, "
                           "uTextureFormat[0], vec4(0.0));\n";
                }
            }
            else
            {
                out << "  highp vec4 readtex0;\n";
            }
            if (tile1)
            {
                if (gles2)
                    out << "  nCurrentTile = 1; \n";
                if (g_textureConvert.getBilerp1())
                {
                    if (ms)
                        out << "  highp vec4 readtex1 = uMSTexEnabled[1] == 0 ? readTex(uTex1, "
                               "tcData1, uFbMonochrome[1], "
                               "uFbFixedAlpha[1]) : readTexMS(uMSTex1, tcData1, uFbMonochrome[1], "
                               "uFbFixedAlpha[1]);\n";
                    else
                        out << "  highp vec4 readtex1 = readTex(uTex1, tcData1, uFbMonochrome[1], "
                               "uFbFixedAlpha[1]);\n";
                    out << "  if (uTextureFormat[1] == 1) readtex1.rg -= vec2(128.0 / 255.0);\n";
                }
                else
                {
                    out << "  highp vec4 readtex1 = YUV_Convert(uTex1, tcData1, uTextureConvert, "
                           "uTextureFormat[1], "
                           "readtex0);\n";
                }
            }
        }
        else
        {
            if (ms)
                out << "  highp vec4 readtex0 = uMSTexEnabled[0] == 0 ? readTexCopy(uTex0, "
                       "tcData0, "
                       "uFbMonochrome[0], "
                       "uFbFixedAlpha[0]) : readTexMS(uMSTex0, tcData0, uFbMonochrome[0], "
                       "uFbFixedAlpha[0]);\n";
            else
                out << "  highp vec4 readtex0 = readTexCopy(uTex0, tcData0, uFbMonochrome[0], "
                       "uFbFixedAlpha[0]);\n";
            if (key.copiesEntryBytes())
                out << kCopyEntryBytes;
        }
    }
    if (L && !T)
    {
        // Without a texture there are no coordinates to derive a level of detail from.
        out << "  highp float lod_frac = 0.0;\n";
    }
    if (H)
        out << "  calc_light(vNumLights, shadeColor.rgb, input_color);\n";
    else
        out << "  input_color = shadeColor.rgb;\n";
    out << "  vec_color = vec4(input_color, shadeColor.a);\n";
    out << ditherValues << body;
    if (C <= 1)
    {
        out << (key.isNoiseFreeKey() ? p.callDitherNoNoise : p.callDither);
        if (legacy)
        {
            out << "  fragColor = clampedColor;\n" << p.legacyBlender;
        }
        else if (fetched)
        {
            out << kFetchedPixel << fetchedBlenderCycle("1", C == 0);
            if (C == 1)
                out << fetchedBlenderCycle("2", true);
            out << p.writeColor16;
            out << "  fragColor = clampedColor;\n";
        }
        else if (drawModes)
        {
            out << compiledBlender(key, C == 1 ? 2 : 1);
            if (key.dither16() != -1)
                out << p.writeColor16;
            out << "  fragColor = clampedColor;\n";
        }
        else
        {
            out << p.blender1;
            if (C == 1)
                out << p.blender2;
            out << (C == 1 ? p.blendAlpha2 : p.blendAlpha1);
            out << p.writeColor16;
            out << "  fragColor = clampedColor;\n";
        }
        if (key.writesCoverage())
            out << (fetched                      ? kFetchedCoverageWrite
                    : key.isCoverageCountedKey() ? kCountedCoverageWrite
                                                 : kCoverageWrite);
    }
    else
    {
        out << "  fragColor = clampedColor;\n";
        if (legacy)
            out << p.legacyBlender;
    }
    out << "\n";
    out << (config.frameBufferEmulation.N64DepthCompare != Config::dcDisable ? p.callN64Depth
                                                                             : p.renderTarget);
    out << p.fragmentMainEnd.text();
    if (H)
        out << p.shaderCalcLight;
    out << p.shaderNoise;
    if (C < 2)
    {
        out << p.shaderDither;
        if (drawModes && key.dither16() >= 0)
            out << rdpColor16Function(!key.isNoiseFreeKey(), std::to_string(key.dither16()));
        else
            out << (key.isNoiseFreeKey() ? p.rdpColor16NoNoise : p.rdpColor16);
    }
    out << p.shaderWriteDepth << p.shaderN64DepthCompare << p.shaderN64DepthRender;
    return inputs;
}

namespace
{

// Replaces every use of a uniform (its name followed by suffix, "[0]" for an element) with value.
void replaceUses(std::string &text, const std::string &use, const std::string &value)
{
    for (size_t at = text.find(use); at != std::string::npos; at = text.find(use, at))
    {
        const char before = at > 0 ? text[at - 1] : ' ';
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_')
        {
            at += use.size();
            continue;
        }
        text.replace(at, use.size(), value);
        at += value.size();
    }
}

// A program whose key fixes the draw's state (CombinerKey::kFixedBit) takes it as constants:
// cvg_x_alpha; with a texture, the filter and, where tile 0 takes its own texels, that texture's
// monochrome, fixed alpha, YUV format and frame buffer (none of them). The compiler folds them and
// the branches they decide.
std::string fixedStateText(std::string text, const CombinerKey &key)
{
    if (!key.hasFixedState())
        return text;
    const auto constant = [&text](const std::string &declaration, const std::string &value)
    {
        const std::string uniform = "uniform " + declaration + ";";
        const size_t at = text.find(uniform);
        if (at != std::string::npos)
            text.replace(at, uniform.size(), "const " + declaration + " = " + value + ";");
    };
    constant("lowp int uCvgXAlpha", key.fixes(CombinerKey::kCvgXAlphaBit) ? "1" : "0");
    if (!key.fixesTexture())
        return text;
    constant("lowp int uTextureFilterMode", key.isPointSampledKey()                     ? "0"
                                            : key.fixes(CombinerKey::kFilterAverageBit) ? "3"
                                                                                        : "2");
    if (key.fixes(CombinerKey::kTile0PlainBit))
        for (const char *use : {"uFbMonochrome[0]", "uFbFixedAlpha[0]", "uTextureFormat[0]",
                                "uCacheFrameBuffer[0]", "uMSTexEnabled[0]"})
            replaceUses(text, use, "0");
    return text;
}

} // namespace

std::string CombinerProgramBuilder::fragmentShaderText(Combiner &color, Combiner &alpha,
                                                       const CombinerKey &key,
                                                       CombinerInputs *inputsOut)
{
    std::stringstream out;
    bool hw = false;
    CombinerInputs inputs = _assemble(color, alpha, key, out, hw);
    if (inputsOut != nullptr)
        *inputsOut = inputs;
    return fixedStateText(out.str(), key);
}

graphics::CombinerProgram *CombinerProgramBuilder::buildCombinerProgram(Combiner &color,
                                                                        Combiner &alpha,
                                                                        const CombinerKey &key)
{
    using opengl::FunctionWrapper;
    std::stringstream ss;
    bool hw = false;
    const CombinerInputs inputs = _assemble(color, alpha, key, ss, hw);
    const std::string text = fixedStateText(ss.str(), key);
    const bool R = key.isRectKey();
    const bool T = inputs.usesTexture();

    const GLuint fragmentShader = FunctionWrapper::wrCreateShader(GL_FRAGMENT_SHADER);
    const char *source = text.c_str();
    FunctionWrapper::wrShaderSource(fragmentShader, 1, &source, nullptr);
    FunctionWrapper::wrCompileShader(fragmentShader);
    bool ok = Utils::checkShaderCompileStatus(fragmentShader);
    if (!ok)
        Utils::logErrorShader(GL_FRAGMENT_SHADER, text);

    const GLuint program = FunctionWrapper::wrCreateProgram();
    Utils::locateAttributes(program, R, T);
    if (R)
        FunctionWrapper::wrAttachShader(program,
                                        T ? m_vertexShaderTexturedRect : m_vertexShaderRect);
    else
        FunctionWrapper::wrAttachShader(program, T ? m_vertexShaderTexturedTriangle
                                                   : m_vertexShaderTriangle);
    FunctionWrapper::wrAttachShader(program, fragmentShader);
    if (CombinerInfo::get().isShaderCacheSupported() && ptrProgramParameteri != nullptr)
        FunctionWrapper::wrProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    FunctionWrapper::wrLinkProgram(program);
    FunctionWrapper::wrDeleteShader(fragmentShader);
    ok = Utils::checkProgramLinkStatus(program) && ok;

    UniformGroups uniforms;
    if (ok)
        m_uniformFactory->buildUniforms(program, inputs, key, uniforms);
    return new CombinerProgramImpl(key, program, m_useProgram, inputs, std::move(uniforms), ok);
}

} // namespace glsl

// ---- the option bits ----

u32 graphics::CombinerProgram::getShaderCombinerOptionsBits()
{
    const u32 values[] = {
        config.video.multisampling != 0 ? 1u : 0u,
        config.texture.bilinearMode,
        config.texture.enableHalosRemoval,
        config.generalEmulation.enableHWLighting,
        config.generalEmulation.enableHiresNoiseDithering,
        config.generalEmulation.enableDitheringPattern,
        config.generalEmulation.enableDitheringQuantization,
        config.generalEmulation.enableLOD,
        config.frameBufferEmulation.N64DepthCompare == Config::dcFast ? 1u : 0u,
        config.frameBufferEmulation.N64DepthCompare == Config::dcCompatible ? 1u : 0u,
        config.generalEmulation.enableLegacyBlending,
        config.generalEmulation.enableFragmentDepthWrite,
    };
    u32 bits = 0;
    for (u32 i = 0; i < 12; ++i)
        bits |= values[i] << i;
    return bits;
}
