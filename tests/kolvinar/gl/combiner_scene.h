// A scene for drawing combiner programs: fixed colours and flat 2 x 2 textures, a table of
// combine words, a CPU model of the combiner and the helpers that draw one row.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DrawingState.h"
#include "gl_fixture.h"

namespace scene
{

struct RGBA
{
    float r, g, b, a;
};

// The state every row draws with.
inline const RGBA kTex0 = {0.2f, 0.6f, 0.8f, 0.4f};
inline const RGBA kTex1 = {0.9f, 0.3f, 0.1f, 0.7f};
inline const RGBA kPrim = {0.5f, 0.25f, 0.75f, 0.6f};
inline const RGBA kShade = {0.3f, 0.7f, 0.2f, 0.9f};
inline const RGBA kEnv = {0.8f, 0.4f, 0.6f, 0.2f};
inline const RGBA kCenter = {0.1f, 0.2f, 0.3f, 0.4f};
inline const RGBA kScale = {0.6f, 0.5f, 0.4f, 0.3f};
inline const float kPrimLod = 0.35f;
inline const int kK4 = 100, kK5 = 180;

// One cycle's sixteen raw fields, as the combine command holds them.
struct Fields
{
    int saRGB, sbRGB, mRGB, aRGB, saA, sbA, mA, aA;
};

inline u64 combineWord(const Fields &c0, const Fields &c1)
{
    gDPCombine w;
    w.mux = 0;
    w.saRGB0 = c0.saRGB;
    w.sbRGB0 = c0.sbRGB;
    w.mRGB0 = c0.mRGB;
    w.aRGB0 = c0.aRGB;
    w.saA0 = c0.saA;
    w.sbA0 = c0.sbA;
    w.mA0 = c0.mA;
    w.aA0 = c0.aA;
    w.saRGB1 = c1.saRGB;
    w.sbRGB1 = c1.sbRGB;
    w.mRGB1 = c1.mRGB;
    w.aRGB1 = c1.aRGB;
    w.saA1 = c1.saA;
    w.sbA1 = c1.sbA;
    w.mA1 = c1.mA;
    w.aA1 = c1.aA;
    return w.mux;
}

// ---- the CPU model ----

// The RDP's 1.0 as A, B or D: 256 steps of 1/255.
constexpr float kOne = 256.0f / 255.0f;
// Its products (A - B) C are taken over 256.
constexpr float kProductScale = 255.0f / 256.0f;

struct Vec4
{
    float v[4];
};

struct ModelInputs
{
    Vec4 combined; // as A, B and D
    Vec4 tex0, tex1;
    bool hasCombined;
    Vec4 combinedC; // as C
};

inline Vec4 vec(const RGBA &c)
{
    return {{c.r, c.g, c.b, c.a}};
}

// A texel as an RGBA8 texture returns it.
inline Vec4 texel(const RGBA &c)
{
    auto q = [](float x) { return float(std::lround(x * 255.0f)) / 255.0f; };
    return {{q(c.r), q(c.g), q(c.b), q(c.a)}};
}

inline Vec4 splat(float x)
{
    return {{x, x, x, x}};
}

// What a raw field selects, for colour (component i of rgb) and alpha. `combinedZero` is the
// first cycle's combined input (0 in one-cycle mode, 0.5 in two-cycle mode).
inline float colorInput(const char *field, int raw, const ModelInputs &in, int i)
{
    const std::string f(field);
    auto comb = [&]() { return in.combined.v[i]; };
    if (f == "saRGB")
    {
        switch (raw)
        {
            case 0:
                return comb();
            case 1:
                return in.tex0.v[i];
            case 2:
                return in.tex1.v[i];
            case 3:
                return vec(kPrim).v[i];
            case 4:
                return vec(kShade).v[i];
            case 5:
                return vec(kEnv).v[i];
            case 6:
                return kOne;
            default:
                return 0.0f; // 7 is noise (not used here), 8-15 zero
        }
    }
    if (f == "sbRGB")
    {
        switch (raw)
        {
            case 0:
                return comb();
            case 1:
                return in.tex0.v[i];
            case 2:
                return in.tex1.v[i];
            case 3:
                return vec(kPrim).v[i];
            case 4:
                return vec(kShade).v[i];
            case 5:
                return vec(kEnv).v[i];
            case 6:
                return vec(kCenter).v[i];
            case 7:
                return float(kK4) * (1.0f / 255.0f);
            default:
                return 0.0f;
        }
    }
    if (f == "mRGB")
    {
        switch (raw)
        {
            case 0:
                return in.combinedC.v[i];
            case 1:
                return in.tex0.v[i];
            case 2:
                return in.tex1.v[i];
            case 3:
                return vec(kPrim).v[i];
            case 4:
                return vec(kShade).v[i];
            case 5:
                return vec(kEnv).v[i];
            case 6:
                return vec(kScale).v[i];
            case 7:
                return in.combinedC.v[3];
            case 8:
                return in.tex0.v[3];
            case 9:
                return in.tex1.v[3];
            case 10:
                return kPrim.a;
            case 11:
                return kShade.a;
            case 12:
                return kEnv.a;
            case 14:
                return kPrimLod;
            case 15:
                return float(kK5) * (1.0f / 255.0f);
            default:
                return 0.0f; // 13 is the LOD fraction (not used here), 16-31 zero
        }
    }
    // aRGB
    switch (raw)
    {
        case 0:
            return comb();
        case 1:
            return in.tex0.v[i];
        case 2:
            return in.tex1.v[i];
        case 3:
            return vec(kPrim).v[i];
        case 4:
            return vec(kShade).v[i];
        case 5:
            return vec(kEnv).v[i];
        case 6:
            return kOne;
        default:
            return 0.0f;
    }
}

inline float alphaInput(bool isC, int raw, const ModelInputs &in)
{
    switch (raw)
    {
        case 0:
            return isC ? 0.0f : in.combined.v[3]; // C: LOD fraction (not used here)
        case 1:
            return in.tex0.v[3];
        case 2:
            return in.tex1.v[3];
        case 3:
            return kPrim.a;
        case 4:
            return kShade.a;
        case 5:
            return kEnv.a;
        case 6:
            return isC ? kPrimLod : kOne;
        default:
            return 0.0f;
    }
}

inline float glslMod(float x, float y)
{
    return x - y * std::floor(x / y);
}

// A sum as the RDP keeps it: to the nearest step, in 9 bits.
inline float nine(float x)
{
    return glslMod(std::floor(x * 255.0f + 0.5f), 512.0f);
}

// The 9-bit result as a colour: 256 to 383 saturate, 384 up (negative) give 0.
inline float clamp9(float x)
{
    const float n = nine(x);
    return n >= 384.0f ? 0.0f : std::fmin(n / 255.0f, 1.0f);
}

// The first cycle's result read by the second: negative from 384 up as A, B or D, from 256 up as
// C.
inline float signExtend9(float x, bool asC)
{
    const float n = nine(x);
    return (n >= (asC ? 256.0f : 384.0f) ? n - 512.0f : n) / 255.0f;
}

inline Vec4 evalCycle(const Fields &f, const ModelInputs &in)
{
    Vec4 out;
    for (int i = 0; i < 3; ++i)
        out.v[i] = (colorInput("saRGB", f.saRGB, in, i) - colorInput("sbRGB", f.sbRGB, in, i)) *
                       colorInput("mRGB", f.mRGB, in, i) * kProductScale +
                   colorInput("aRGB", f.aRGB, in, i);
    out.v[3] = (alphaInput(false, f.saA, in) - alphaInput(false, f.sbA, in)) *
                   alphaInput(true, f.mA, in) * kProductScale +
               alphaInput(false, f.aA, in);
    return out;
}

inline Vec4 model(int cycleType, const Fields &c0, const Fields &c1)
{
    Vec4 result;
    if (cycleType == 2)
        result = texel(kTex0);
    else if (cycleType == 3)
        result = vec(kShade);
    else if (cycleType == 0)
    {
        // One cycle: the second cycle's fields, no combined input, texel 1 reads tile 0.
        ModelInputs in{splat(0.0f), texel(kTex0), texel(kTex0), false, splat(0.0f)};
        result = evalCycle(c1, in);
    }
    else
    {
        ModelInputs first{splat(0.5f), texel(kTex0), texel(kTex1), false, splat(0.5f)};
        const Vec4 c = evalCycle(c0, first);
        // The second cycle reads the first's result signed: as A, B and D, and as C.
        Vec4 asABD, asC;
        for (int i = 0; i < 4; ++i)
        {
            asABD.v[i] = signExtend9(c.v[i], false);
            asC.v[i] = signExtend9(c.v[i], true);
        }
        // Identical cycles are decoded as one; otherwise the second cycle reads the tiles the
        // other way round.
        const bool same = c0.saRGB == c1.saRGB && c0.sbRGB == c1.sbRGB && c0.mRGB == c1.mRGB &&
                          c0.aRGB == c1.aRGB && c0.saA == c1.saA && c0.sbA == c1.sbA &&
                          c0.mA == c1.mA && c0.aA == c1.aA;
        ModelInputs second{asABD, texel(kTex1), texel(kTex0), true, asC};
        result = same ? c : evalCycle(c1, second);
    }
    for (float &x : result.v)
        x = cycleType <= 1 ? clamp9(x) : std::fmin(std::fmax(x, 0.0f), 1.0f);
    return result;
}

// ---- the table ----

struct Row
{
    const char *name;
    int cycleType;
    Fields c0, c1;
    bool triangles = false;
};

// Field values: colour A/B 8 and colour C 16 and colour/alpha D 7 mean zero; 6 is one for A/D.
constexpr int Z = 31; // a colour C field of zero
inline const Fields kSame = {8, 8, Z, 7, 7, 7, 7, 7};

inline const Row kRows[] = {
    {"copy", 2, kSame, kSame},
    {"fill", 3, kSame, kSame},
    // (texel0 - prim) * shade + prim, alpha texel0 * prim: the lerp example.
    {"lerp texel0 prim shade", 0, kSame, {1, 3, 4, 3, 1, 7, 3, 7}},
    // (one - zero) * env + zero and + shade.
    {"one times env", 0, kSame, {6, 8, 5, 7, 7, 7, 7, 5}},
    {"one times env plus shade", 0, kSame, {6, 8, 5, 4, 6, 7, 4, 7}},
    {"texel0 only", 0, kSame, {8, 8, Z, 1, 7, 7, 7, 1}},
    {"texel1 reads tile 0 in one cycle", 0, kSame, {2, 8, 4, 7, 2, 7, 4, 7}},
    {"shade", 0, kSame, {8, 8, Z, 4, 7, 7, 7, 4}},
    {"prim times env alpha", 0, kSame, {3, 8, 12, 7, 3, 7, 5, 7}},
    {"env minus key center times key scale", 0, kSame, {5, 6, 6, 7, 5, 7, 6, 7}},
    {"prim LOD fraction", 0, kSame, {6, 8, 14, 7, 6, 7, 6, 7}},
    {"K4 and K5", 0, kSame, {6, 7, 15, 7, 6, 7, 3, 7}},
    {"texel0 alpha as colour", 0, kSame, {6, 8, 8, 7, 7, 7, 7, 1}},
    {"shade alpha times prim", 0, kSame, {3, 8, 11, 7, 4, 7, 3, 7}},
    {"combined is zero in one cycle", 0, kSame, {0, 8, 4, 0, 0, 7, 4, 0}},
    {"reaches 1.5 and clamps to one", 0, kSame, {6, 8, 3, 3, 6, 7, 3, 3}},
    {"reaches 1.6 and wraps below zero", 0, kSame, {6, 8, 1, 1, 6, 7, 1, 1}},
    {"below zero clamps to zero", 0, kSame, {8, 3, 4, 7, 7, 3, 4, 7}},
    {"below -0.51 wraps above one", 0, kSame, {8, 5, 5, 7, 7, 7, 7, 7}},
    // Two cycles.
    {"two cycle texel0 then times shade", 1, {1, 8, 4, 7, 1, 7, 4, 7}, {0, 8, 4, 7, 0, 7, 4, 7}},
    {"two cycle texel0 and texel1 swap", 1, {1, 2, 3, 2, 1, 2, 3, 2}, {1, 8, 5, 2, 1, 7, 5, 2}},
    {"two cycle combined alpha", 1, {3, 8, 5, 4, 3, 7, 5, 4}, {0, 8, 7, 5, 0, 7, 3, 7}},
    {"two cycle first cycle combined is one half",
     1,
     {0, 8, 4, 7, 0, 7, 4, 7},
     {0, 8, 6, 0, 0, 7, 6, 0}},
    {"two cycle identical cycles", 1, {1, 8, 4, 7, 1, 7, 4, 7}, {1, 8, 4, 7, 1, 7, 4, 7}},
    {"two cycle C zero wraps the first cycle",
     1,
     {6, 8, 5, 6, 6, 7, 5, 6},
     {0, 8, 0, 7, 0, 7, 3, 7}},
    {"two cycle D zero wraps the first cycle",
     1,
     {6, 8, 5, 6, 6, 7, 5, 6},
     {0, 8, 4, 0, 0, 7, 4, 0}},
    {"two cycle lod fraction of prim", 1, {3, 8, 14, 7, 3, 7, 6, 7}, {0, 8, 4, 3, 0, 7, 4, 3}},
    // Triangles: the shade is the vertex colour.
    {"triangle shade", 0, kSame, {8, 8, Z, 4, 7, 7, 7, 4}, true},
    {"triangle texel0 times shade", 0, kSame, {1, 8, 4, 7, 1, 7, 4, 7}, true},
    {"triangle two cycle", 1, {1, 8, 4, 7, 1, 7, 4, 7}, {0, 5, 3, 5, 0, 7, 3, 7}, true},
};

inline std::unique_ptr<CachedTexture> makeTexture(const RGBA &c, u32 unit)
{
    const graphics::ObjectHandle name =
        gfxContext.createTexture(graphics::textureTarget::TEXTURE_2D);
    std::array<u8, 16> texels;
    for (int i = 0; i < 4; ++i)
    {
        texels[i * 4 + 0] = u8(std::lround(c.r * 255.0f));
        texels[i * 4 + 1] = u8(std::lround(c.g * 255.0f));
        texels[i * 4 + 2] = u8(std::lround(c.b * 255.0f));
        texels[i * 4 + 3] = u8(std::lround(c.a * 255.0f));
    }
    graphics::Context::InitTextureParams params;
    params.handle = name;
    params.textureUnitIndex = graphics::TextureUnitParam(unit);
    params.target = graphics::textureTarget::TEXTURE_2D;
    params.width = params.height = 2;
    params.format = graphics::colorFormat::RGBA;
    params.internalFormat = graphics::internalcolorFormat::RGBA8;
    params.dataType = graphics::datatype::UNSIGNED_BYTE;
    params.data = texels.data();
    gfxContext.init2DTexture(params);
    graphics::Context::TexParameters tp;
    tp.handle = name;
    tp.textureUnitIndex = graphics::TextureUnitParam(unit);
    tp.target = graphics::textureTarget::TEXTURE_2D;
    tp.magFilter = graphics::textureParameters::FILTER_NEAREST;
    tp.minFilter = graphics::textureParameters::FILTER_NEAREST;
    tp.wrapS = tp.wrapT = graphics::textureParameters::WRAP_CLAMP_TO_EDGE;
    tp.maxMipmapLevel = graphics::Parameter(0);
    gfxContext.setTextureParameters(tp);
    auto texture = std::make_unique<CachedTexture>(name);
    texture->width = texture->height = 2;
    texture->size = 2;
    texture->textureBytes = 16;
    return texture;
}

// The back end started on a square picture with the plain settings, and the combiners set up;
// false with the reason in the back end's error().
inline bool startWithCombiners(gltest::GLBackEnd &backEnd, int size)
{
    gltest::plainConfig();
    if (!backEnd.start(size, size))
        return false;
    Combiner_Init();
    return true;
}

inline void setState(int cycleType, u64 mux, CachedTexture *tex0, CachedTexture *tex1)
{
    gDP.otherMode._u64 = 0;
    gDP.otherMode.cycleType = u32(cycleType);
    gDP.otherMode.bi_lerp0 = 1;
    gDP.otherMode.bi_lerp1 = 1;
    gDP.otherMode.colorDither = 3;
    gDP.otherMode.alphaDither = 3;
    gDP.otherMode.texturePersp = 1;
    gDP.combine.mux = mux;
    auto set = [](gDPInfo::Color &dst, const RGBA &c)
    {
        dst.r = c.r;
        dst.g = c.g;
        dst.b = c.b;
        dst.a = c.a;
    };
    set(gDP.primColor, kPrim);
    gDP.primColor.l = kPrimLod;
    set(gDP.envColor, kEnv);
    set(gDP.rectColor, kShade);
    set(gDP.key.center, kCenter);
    set(gDP.key.scale, kScale);
    gDP.convert.k4 = kK4;
    gDP.convert.k5 = kK5;
    for (int t = 0; t < 2; ++t)
    {
        gDPTile &tile = gDP.tiles[t];
        tile = gDPTile();
        tile.size = 2;
        tile.flrs = tile.flrt = 1.0f;
        gSP.textureTile[t] = &tile;
    }
    gSP.texture.scales = gSP.texture.scalet = 1.0f;
    gSP.texture.level = 0;
    gSP.clipRatio = 1;
    TextureCache::get().current[0] = tex0;
    TextureCache::get().current[1] = tex1;
}

inline void draw(bool triangles, int size, u8 hwLight = 0)
{
    gfxContext.enable(graphics::enable::BLEND, false);
    gfxContext.enable(graphics::enable::DEPTH_TEST, false);
    gfxContext.enable(graphics::enable::CULL_FACE, false);
    gfxContext.setViewport(0, 0, size, size);
    gfxContext.setScissor(0, 0, size, size);
    CombinerInfo &info = CombinerInfo::get();
    info.setPolygonMode(triangles ? DrawingState::Triangle : DrawingState::TexRect);
    info.update();
    info.updateParameters();
    if (!triangles)
    {
        RectVertex v[4] = {{-1, -1, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f},
                           {1, -1, 0, 1, 1.5f, 0.5f, 1.5f, 0.5f},
                           {-1, 1, 0, 1, 0.5f, 1.5f, 0.5f, 1.5f},
                           {1, 1, 0, 1, 1.5f, 1.5f, 1.5f, 1.5f}};
        graphics::Context::DrawRectParameters p;
        p.mode = graphics::drawmode::TRIANGLE_STRIP;
        p.texrect = true;
        p.verticesCount = 4;
        p.vertices = v;
        p.combiner = info.getCurrent();
        gfxContext.drawRects(p);
        return;
    }
    SPVertex v[4] = {};
    const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        v[i].x = xy[i][0];
        v[i].y = xy[i][1];
        v[i].z = 0.0f;
        v[i].w = 1.0f;
        v[i].r = v[i].flat_r = kShade.r;
        v[i].g = v[i].flat_g = kShade.g;
        v[i].b = v[i].flat_b = kShade.b;
        v[i].a = v[i].flat_a = kShade.a;
        v[i].s = 0.5f + float(i & 1);
        v[i].t = 0.5f + float(i >> 1);
        v[i].HWLight = hwLight;
    }
    graphics::Context::DrawTriangleParameters p;
    p.mode = graphics::drawmode::TRIANGLE_STRIP;
    p.verticesCount = 4;
    p.vertices = v;
    p.combiner = info.getCurrent();
    gfxContext.drawTriangles(p);
}

// The model's pixel for a row; false with a message when a pixel of the picture differs.
inline bool matchesModel(const Row &row, const std::vector<uint8_t> &pixels, std::string &message)
{
    const Vec4 expected = model(row.cycleType, row.c0, row.c1);
    for (size_t p = 0; p < pixels.size() / 4; ++p)
        for (int c = 0; c < 4; ++c)
        {
            const int want = int(std::lround(expected.v[c] * 255.0f));
            const int got = pixels[p * 4 + size_t(c)];
            if (std::abs(want - got) > 1)
            {
                char text[128];
                std::snprintf(text, sizeof(text), "pixel %zu channel %d: drawn %d, model %d", p, c,
                              got, want);
                message = text;
                return false;
            }
        }
    return true;
}

} // namespace scene
