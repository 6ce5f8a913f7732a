// The colour combiner as generated shaders draw it, against a CPU model of the RDP's
// (A - B) * C + D written from the combiner's input tables, with its wrap and clamp rules.
#include <gtest/gtest.h>

#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "PaletteTexture.h"
#include "combiner_scene.h"

namespace
{

using namespace scene;

// Side in pixels of the square picture. The back end's start, the viewport and scissor in draw,
// and the loop over the cleared pixels all take it, so they have to agree.
constexpr int kSize = 16;

// The back end and the two textures are static, shared by the suite's tests, so GL and renderer
// state carries over from one test to the next. Tests that draw therefore call setState first,
// which rewrites the modes, colours, tiles and current textures.
class CombinerPixels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        backEnd = new gltest::GLBackEnd;
        // A fatal assertion leaves only this function. The textures then stay null, which is why
        // the teardown tests each one before deleting it.
        ASSERT_TRUE(startWithCombiners(*backEnd, kSize)) << backEnd->error();
        texture[0] = makeTexture(kTex0, 0);
        texture[1] = makeTexture(kTex1, 1);
    }

    static void TearDownTestSuite()
    {
        // Programs and textures are GL objects, so they go while the back end that holds their
        // context still exists; it is deleted last.
        Combiner_Destroy();
        for (auto &t : texture)
        {
            if (t)
            {
                gfxContext.deleteTexture(t->name);
                t.reset();
            }
        }
        // setState stored raw pointers to the two textures here. They are cleared because the
        // textures have just been freed.
        TextureCache::get().current[0] = TextureCache::get().current[1] = nullptr;
        delete backEnd;
        backEnd = nullptr;
    }

    static gltest::GLBackEnd *backEnd;
    static std::unique_ptr<CachedTexture> texture[2];
};

gltest::GLBackEnd *CombinerPixels::backEnd = nullptr;
std::unique_ptr<CachedTexture> CombinerPixels::texture[2];

TEST_F(CombinerPixels, EveryRowMatchesTheModel)
{
    for (const Row &row : kRows)
    {
        SCOPED_TRACE(row.name);
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
        setState(row.cycleType, combineWord(row.c0, row.c1), texture[0].get(), texture[1].get());
        draw(row.triangles, kSize);
        // Checked after the draw, because draw's update() is what selects the program for this
        // combine word.
        ASSERT_TRUE(glsl::CombinerProgramImpl::isLinked(CombinerInfo::get().getCurrent()))
            << "the row's program did not link";
        std::string message;
        // The model allows each channel to be off by one step of 255, which absorbs rounding
        // differences between the GPU and the CPU.
        EXPECT_TRUE(matchesModel(row, backEnd->egl.read_rgba(), message)) << message;
    }
}

TEST_F(CombinerPixels, ClearingTheColourBufferClears)
{
    gfxContext.clearColorBuffer(0.2f, 0.4f, 0.6f, 0.8f);
    const std::vector<uint8_t> pixels = backEnd->egl.read_rgba();
    for (int p = 0; p < kSize * kSize; ++p)
    {
        // The four clear values fall on whole steps (0.2 * 255 = 51, 0.4 * 255 = 102), so equality
        // is exact here, with no tolerance.
        ASSERT_EQ(pixels[size_t(p) * 4 + 0], 51);
        ASSERT_EQ(pixels[size_t(p) * 4 + 1], 102);
        ASSERT_EQ(pixels[size_t(p) * 4 + 2], 153);
        ASSERT_EQ(pixels[size_t(p) * 4 + 3], 204);
    }
}

TEST_F(CombinerPixels, DepthFogBlendingGoesThroughTheBlendCache)
{
    // The same pair is set again below. Had the fog combiner changed GL behind the cache, the
    // cache would still hold this pair, skip the second call and leave GL_SRC_ALPHA in place.
    gfxContext.setBlending(graphics::blend::ONE, graphics::blend::ZERO);
    CombinerInfo::get().setDepthFogCombiner();
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    // The renderer's next blend change is made, not skipped as already set.
    gfxContext.setBlending(graphics::blend::ONE, graphics::blend::ZERO);
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_ONE);
}

// The depth fog and copy programs, and the depth look-up table, are made at their first use,
// not at the renderer's start: each is then a linked program (made once), and making one between
// two draws of a combiner leaves that combiner drawing as before.
TEST_F(CombinerPixels, SpecialProgramsAreMadeAtTheirFirstUse)
{
    using Special = CombinerInfo::Special;
    CombinerInfo &info = CombinerInfo::get();
    // Earlier tests of the suite may already have made some of these programs or the table, so
    // both are torn down and set up again to get a fresh start.
    Combiner_Destroy();
    g_zlutTexture.destroy();
    Combiner_Init();
    g_zlutTexture.init();
    for (int i = 0; i < int(Special::Count); ++i)
        EXPECT_FALSE(info.isSpecialMade(Special(i))) << "program " << i << " made at the start";
    EXPECT_FALSE(g_zlutTexture.isMade());

    // Row 7 is "shade": D selects the shade and the product is zero, so the picture is flat
    // kShade. Rows are taken by position, so inserting one before it in kRows changes what is
    // drawn here.
    const Row &row = kRows[7];
    auto drawRow = [&]
    {
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
        setState(row.cycleType, combineWord(row.c0, row.c1), texture[0].get(), texture[1].get());
        draw(row.triangles, kSize);
        std::string message;
        EXPECT_TRUE(matchesModel(row, backEnd->egl.read_rgba(), message)) << message;
    };
    // Puts the row's combiner in use before any special program exists, so the later draws have to
    // come back to it.
    drawRow();

    const struct
    {
        Special which;
        graphics::ShaderProgram *(CombinerInfo::*get)();
    } copies[] = {
        {Special::UpscaleCopy, &CombinerInfo::getTexrectUpscaleCopyProgram},
        {Special::ColorAndDepthUpscaleCopy,
         &CombinerInfo::getTexrectColorAndDepthUpscaleCopyProgram},
        {Special::DownscaleCopy, &CombinerInfo::getTexrectDownscaleCopyProgram},
        {Special::ColorAndDepthDownscaleCopy,
         &CombinerInfo::getTexrectColorAndDepthDownscaleCopyProgram},
    };
    for (const auto &copy : copies)
    {
        SCOPED_TRACE(int(copy.which));
        graphics::ShaderProgram *program = (info.*copy.get)();
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(info.isSpecialMade(copy.which));
        EXPECT_EQ((info.*copy.get)(), program) << "made a second time";
        // Binds the copy program in GL, so the status read below is that of the program really in
        // use. The drawRow that follows must then bind the combiner's own program again.
        program->activate();
        GLint current = 0, linked = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        ASSERT_NE(current, 0);
        glGetProgramiv(GLuint(current), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        drawRow();
    }

    // Still unmade after the four copies, so making those does not bring the fog program along.
    EXPECT_FALSE(info.isSpecialMade(Special::DepthFog));
    info.setDepthFogCombiner();
    EXPECT_TRUE(info.isSpecialMade(Special::DepthFog));
    ASSERT_NE(info.getCurrent(), nullptr);
    // The table is expected only where integer textures are supported; without them it must stay
    // unmade.
    EXPECT_EQ(g_zlutTexture.isMade(), graphics::Context::IntegerTextures)
        << "the depth fog program samples the table";
    // setDepthFogCombiner also changed the blend function, but draw turns blending off, so the
    // model still applies.
    drawRow();
}

// The blender's first cycle in the shader: (P * A + M * B) over the combined colour, memory
// (zero without frame-buffer reads), the blend colour and the fog colour, with each selector
// reaching each of its four inputs. Without a forced blend the first input passes unchanged.
TEST_F(CombinerPixels, ShaderBlenderSelectsEachInput)
{
    const RGBA blend = {0.1f, 0.8f, 0.45f, 0.5f}, fog = {0.7f, 0.2f, 0.35f, 0.25f};
    struct Case
    {
        int m1a, m1b, m2a, m2b;
        bool force;
    };
    // Selectors are in the order P, A, M, B. For {2, 1, 3, 0}, P is the blend colour, A the fog
    // alpha 0.25, M the fog colour and B is 1 - 0.25 = 0.75, so red is 0.1 * 0.25 + 0.7 * 0.75 =
    // 0.55, drawn as 140.
    const Case cases[] = {{0, 0, 1, 0, true}, {2, 1, 3, 0, true}, {3, 2, 0, 1, true},
                          {1, 3, 2, 2, true}, {0, 3, 3, 3, true}, {2, 0, 0, 0, false},
                          {3, 0, 0, 0, false}};
    const Row &shadeRow = kRows[7];
    const Vec4 combined = vec(kShade);
    // Indexed by the P and M selectors: combined colour, memory, blend colour, fog colour.
    const Vec4 pm[4] = {combined, {{0, 0, 0, 0}}, vec(blend), vec(fog)};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "selectors " << c.m1a << c.m1b << c.m2a << c.m2b << " forced " << c.force);
        // Has to come before the blender fields are set, since it zeroes the whole of otherMode.
        setState(shadeRow.cycleType, combineWord(shadeRow.c0, shadeRow.c1), texture[0].get(),
                 texture[1].get());
        gDP.blendColor.r = blend.r, gDP.blendColor.g = blend.g, gDP.blendColor.b = blend.b,
        gDP.blendColor.a = blend.a;
        gDP.fogColor.r = fog.r, gDP.fogColor.g = fog.g, gDP.fogColor.b = fog.b,
        gDP.fogColor.a = fog.a;
        gDP.otherMode.c1_m1a = u32(c.m1a);
        gDP.otherMode.c1_m1b = u32(c.m1b);
        gDP.otherMode.c1_m2a = u32(c.m2a);
        gDP.otherMode.c1_m2b = u32(c.m2b);
        gDP.otherMode.forceBlender = c.force ? 1 : 0;
        const float a[4] = {combined.v[3], fog.a, kShade.a, 0.0f};
        // Entry 0 is the complement of whichever A was selected, so this table depends on the case
        // and is rebuilt for each one.
        const float b[4] = {1.0f - a[c.m1b], 1.0f, 1.0f, 0.0f};
        gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
        draw(false, kSize);
        const std::vector<uint8_t> pixels = backEnd->egl.read_rgba();
        for (int ch = 0; ch < 3; ++ch)
        {
            float want = pm[c.m1a].v[ch];
            if (c.force)
                want = std::fmin(
                    std::fmax(pm[c.m1a].v[ch] * a[c.m1b] + pm[c.m2a].v[ch] * b[c.m2b], 0.0f), 1.0f);
            // Only the first pixel is read, as the rectangle covers the picture with a single flat
            // colour.
            ASSERT_NEAR(pixels[size_t(ch)], std::lround(want * 255.0f), 1) << "channel " << ch;
        }
        ASSERT_NEAR(pixels[3], std::lround(combined.v[3] * 255.0f), 1)
            << "the blender leaves alpha";
    }
    // Clears the forced blend and its selectors, so they do not reach a later test that draws or
    // reads state without setState.
    gDP.otherMode._u64 = 0;
}

// Hardware lighting with the most lights a microcode sets: eleven lights and the ambient colour.
TEST(CombinerLights, ElevenLightsReadTheAmbientSlot)
{
    // The plain settings come first so that they cannot override the lighting flag set next.
    // startWithCombiners would apply them again, so the start is spelled out here.
    gltest::plainConfig();
    config.generalEmulation.enableHWLighting = 1;
    GBI.setHWLSupported(true);
    gltest::GLBackEnd backEnd;
    ASSERT_TRUE(backEnd.start(kSize, kSize)) << backEnd.error();
    Combiner_Init();
    gSP.numLights = 11;
    for (int i = 0; i < 11; ++i)
        for (int c = 0; c < 3; ++c)
        {
            // A zero direction gives a zero dot product with any normal, so these white lights add
            // nothing; one that leaked in would brighten the picture.
            gSP.lights.xyz[i][c] = 0.0f; // no light faces the surface
            gSP.lights.rgb[i][c] = 1.0f;
        }
    const float ambient[3] = {0.25f, 0.5f, 0.75f};
    for (int c = 0; c < 3; ++c)
        gSP.lights.rgb[11][c] = ambient[c];
    // Row 27 is "triangle shade", which outputs the shade alone and reads no texel, so null
    // textures will do.
    const Row &shade = kRows[27];
    setState(shade.cycleType, combineWord(shade.c0, shade.c1), nullptr, nullptr);
    gfxContext.clearColorBuffer(0.0f, 0.0f, 0.0f, 0.0f);
    // The light count goes into each vertex's HWLight, which only the triangle path of draw fills
    // in.
    draw(true, kSize, 11);
    ASSERT_TRUE(CombinerInfo::get().getCurrent()->usesHwLighting());
    const std::vector<uint8_t> pixels = backEnd.egl.read_rgba();
    // The vertices still carry kShade, so unlit drawing would give red near 77 instead of the
    // ambient 0.25 * 255, rounded to 64.
    for (size_t p = 0; p < pixels.size() / 4; ++p)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(pixels[p * 4 + size_t(c)], std::lround(ambient[c] * 255.0f), 1)
                << "pixel " << p;
    // Runs before the local back end goes out of scope, while its context can still release the
    // programs. The global lighting settings are then put back.
    Combiner_Destroy();
    GBI.setHWLSupported(false);
    gSP.numLights = 0;
}

} // namespace
