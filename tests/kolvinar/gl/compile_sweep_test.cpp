// Every kind of generated program compiles and links on Mesa under each setting that changes
// shader text, and every uniform a program uses gets a value from its uniform groups.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Graphics/OpenGLContext/GLSL/glsl_CombinerProgramImpl.h"
#include "Graphics/OpenGLContext/opengl_GLFunctions.h"
#include "gl_fixture.h"
#include "glsm/glsmsym.h"

namespace
{

std::set<std::string> &lookedUp()
{
    static std::set<std::string> names;
    return names;
}

// Stands in for the table's uniform lookup: records the names the uniform groups ask for.
GLint GL_APIENTRY recordingGetUniformLocation(GLuint program, const GLchar *name)
{
    lookedUp().insert(name);
    return vglGetUniformLocation(program, name);
}

struct Option
{
    const char *name;
    void (*set)();
    u32 bit;
};

const Option kOptions[] = {
    {"multisampling", [] { config.video.multisampling = 4; }, 0},
    {"standard bilinear", [] { config.texture.bilinearMode = 1; }, 1},
    {"halos removal", [] { config.texture.enableHalosRemoval = 1; }, 2},
    {"hardware lighting", [] { config.generalEmulation.enableHWLighting = 1; }, 3},
    {"hires noise dithering", [] { config.generalEmulation.enableHiresNoiseDithering = 1; }, 4},
    {"dithering pattern", [] { config.generalEmulation.enableDitheringPattern = 1; }, 5},
    {"dithering quantization", [] { config.generalEmulation.enableDitheringQuantization = 1; }, 6},
    {"level of detail", [] { config.generalEmulation.enableLOD = 1; }, 7},
    {"fast N64 depth compare", [] { config.frameBufferEmulation.N64DepthCompare = Config::dcFast; },
     8},
    {"compatible N64 depth compare",
     [] { config.frameBufferEmulation.N64DepthCompare = Config::dcCompatible; }, 9},
    {"legacy blending", [] { config.generalEmulation.enableLegacyBlending = 1; }, 10},
    {"fragment depth write", [] { config.generalEmulation.enableFragmentDepthWrite = 1; }, 11},
};

// The combine words of the sweep, each drawn in the cycle types it is meant for.
struct Word
{
    const char *name;
    u64 mux;
};

u64 oneCycle(int sa, int sb, int m, int a, int saA, int sbA, int mA, int aA)
{
    gDPCombine w;
    w.mux = 0;
    w.saRGB0 = w.saRGB1 = unsigned(sa);
    w.sbRGB0 = w.sbRGB1 = unsigned(sb);
    w.mRGB0 = w.mRGB1 = unsigned(m);
    w.aRGB0 = w.aRGB1 = unsigned(a);
    w.saA0 = w.saA1 = unsigned(saA);
    w.sbA0 = w.sbA1 = unsigned(sbA);
    w.mA0 = w.mA1 = unsigned(mA);
    w.aA0 = w.aA1 = unsigned(aA);
    return w.mux;
}

const Word kWords[] = {
    {"shade", oneCycle(8, 8, 31, 4, 7, 7, 7, 4)},
    {"texel0 times shade", oneCycle(1, 8, 4, 7, 1, 7, 4, 7)},
    {"both texels lerp", oneCycle(1, 2, 3, 2, 1, 2, 3, 2)},
    {"lod fraction", oneCycle(1, 2, 13, 2, 1, 2, 0, 2)},
    {"lod fraction without texture", oneCycle(3, 8, 13, 7, 3, 7, 0, 7)},
    {"noise", oneCycle(7, 8, 4, 7, 7, 7, 7, 4)},
    {"combined", oneCycle(0, 8, 4, 0, 0, 7, 4, 0)},
};

// With legacy blending a key also says whether the legacy blender table serves its mode.
u64 keyOf(u64 mux, bool rect, u32 cycleType, u32 bilerp, bool legacyTable)
{
    return mux | (u64(rect ? 1 : 0) << 56) | (u64(cycleType) << 57) | (u64(bilerp) << 59) |
           (u64(legacyTable ? 1 : 0) << 61);
}

// A draw's modes compiled in: the first blender cycle the fog colour by the shade alpha over the
// pixel, the second the blend colour by the fog alpha with the memory's terms, the magic square's
// 16-bit steps, no alpha compare; tile 0 neither mirrored nor wrapped past its coordinates' range;
// no coverage write; a triangle's 8 samples a pixel stepped by shifts.
constexpr u32 kDrawModes =
    CombinerKey::DrawModes | CombinerKey::kTile0NoMirrorBit | CombinerKey::kTile0NoRangeBit |
    CombinerKey::kNoCoverageWriteBit | 4u << CombinerKey::kSampleShiftShift |
    (1u | 3u << 1 | 2u << 3) << CombinerKey::kBlendCycleShift[0] |
    (1u | 2u << 1 | 1u << 3 | 1u << 5 | 1u << 7) << CombinerKey::kBlendCycleShift[1] |
    2u << CombinerKey::kDither16Shift;

// The draw's state fixed in the programs: cvg_x_alpha, the average filter and tile 0's own texels
// wrapped within the texture; or clamped, without cvg_x_alpha; or cvg_x_alpha alone.
constexpr u64 kFixedWraps = CombinerKey::kFixedBit | CombinerKey::kCvgXAlphaBit |
                            CombinerKey::kFilterAverageBit | CombinerKey::kTile0PlainBit |
                            CombinerKey::kTile0WrapsBit | CombinerKey::kTile0InsideBit;
constexpr u64 kFixedClamps =
    CombinerKey::kFixedBit | CombinerKey::kTile0PlainBit | CombinerKey::kTile0ClampsBit;
constexpr u64 kFixedCvg = CombinerKey::kFixedBit | CombinerKey::kCvgXAlphaBit;

class CompileSweep : public ::testing::Test
{
protected:
    void TearDown() override
    {
        backEnd.stop();
        GBI.setHWLSupported(false);
    }

    // Builds every program kind under the current settings; reports programs that fail.
    void sweep(const std::string &label)
    {
        GBI.setHWLSupported(true);
        gfxContext.resetCombinerProgramBuilder();
        ptrGetUniformLocation = recordingGetUniformLocation;
        const u32 tables = config.generalEmulation.enableLegacyBlending != 0 ? 2 : 1;
        for (const Word &word : kWords)
            for (u32 cycleType = 0; cycleType < 4; ++cycleType)
                for (bool rect : {false, true})
                    for (u32 bilerp : {0u, 1u, 3u})
                        for (u32 table = 0; table < tables; ++table)
                            for (u64 options :
                                 {u64(0), u64(CombinerKey::PointSampled), u64(kDrawModes),
                                  kFixedWraps, kFixedClamps | CombinerKey::PointSampled, kFixedCvg})
                            {
                                // Point-sampled draws of one and two cycles, and their blender,
                                // dither and alpha compare, have programs of their own; copy and
                                // fill fix cvg_x_alpha alone.
                                if (options != 0 && cycleType >= 2 && options != kFixedCvg)
                                    continue;
                                lookedUp().clear();
                                const CombinerKey key(
                                    keyOf(word.mux, rect, cycleType, bilerp, table != 0), false,
                                    options);
                                graphics::CombinerProgram *program = Combiner_Compile(key);
                                auto *impl = dynamic_cast<glsl::CombinerProgramImpl *>(program);
                                ASSERT_NE(impl, nullptr);
                                GLint linked = GL_FALSE;
                                glGetProgramiv(impl->getProgram(), GL_LINK_STATUS, &linked);
                                EXPECT_EQ(linked, GL_TRUE)
                                    << label << ": " << word.name << ", cycle type " << cycleType
                                    << (rect ? ", rectangle" : ", triangle") << ", bilinear "
                                    << bilerp << (table != 0 ? ", legacy blender table" : "")
                                    << (options == CombinerKey::PointSampled ? ", point-sampled"
                                        : options == kDrawModes              ? ", draw modes"
                                        : options != 0                       ? ", fixed state"
                                                                             : "");
                                if (linked == GL_TRUE)
                                    checkUniforms(impl->getProgram(), label + ": " + word.name);
                                delete program;
                            }
        ptrGetUniformLocation = vglGetUniformLocation;
    }

    // Every active uniform is one the uniform groups look up, so it is never left unset.
    void checkUniforms(GLuint program, const std::string &what)
    {
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            char name[128];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, GLuint(i), sizeof(name), &length, &size, &type, name);
            std::string uniform(name, size_t(length));
            // The special programs' images are bound by layout, not by a value; a uniform block's
            // members take theirs from the buffer bound to the block.
            const GLuint index = GLuint(i);
            GLint block = -1;
            glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
            if (type == GL_IMAGE_2D || block >= 0)
                continue;
            EXPECT_TRUE(lookedUp().count(uniform) != 0)
                << what << ": " << uniform << " is never given a value";
        }
    }

    bool startWith(void (*configure)())
    {
        gltest::plainConfig();
        if (configure != nullptr)
            configure();
        return backEnd.start(8, 8);
    }

    gltest::GLBackEnd backEnd;
};

TEST_F(CompileSweep, DefaultSettings)
{
    ASSERT_TRUE(startWith(nullptr)) << backEnd.error();
    sweep("default settings");
}

TEST_F(CompileSweep, EachOptionBitAlone)
{
    ASSERT_TRUE(startWith(nullptr)) << backEnd.error();
    backEnd.stop();
    for (const Option &option : kOptions)
    {
        SCOPED_TRACE(option.name);
        ASSERT_TRUE(startWith(option.set)) << backEnd.error();
        const u32 bits = graphics::CombinerProgram::getShaderCombinerOptionsBits();
        if ((bits & (1u << option.bit)) == 0)
        {
            // The context start switched the setting off: this GL cannot serve it.
            std::printf("[  SKIPPED ] %s: switched off at context start (the GL lacks the features "
                        "it needs)\n",
                        option.name);
        }
        else
        {
            sweep(option.name);
        }
        backEnd.stop();
    }
}

TEST_F(CompileSweep, AllOptionBitsTogether)
{
    for (u32 exclusive : {8u, 9u})
    {
        ASSERT_TRUE(startWith(nullptr)) << backEnd.error();
        backEnd.stop();
        gltest::plainConfig();
        for (const Option &option : kOptions)
            if (option.bit != (exclusive == 8 ? 9u : 8u))
                option.set();
        ASSERT_TRUE(backEnd.start(8, 8)) << backEnd.error();
        const u32 bits = graphics::CombinerProgram::getShaderCombinerOptionsBits();
        for (const Option &option : kOptions)
            if (option.bit != (exclusive == 8 ? 9u : 8u) && (bits & (1u << option.bit)) == 0)
                std::printf("[  SKIPPED ] %s (with all others): switched off at context start\n",
                            option.name);
        sweep(exclusive == 8 ? "all options, fast depth compare"
                             : "all options, compatible depth compare");
        backEnd.stop();
    }
}

TEST_F(CompileSweep, SpecialProgramsLink)
{
    config.generalEmulation.enableHybridFilter = 1;
    ASSERT_TRUE(startWith(
        []
        {
            config.generalEmulation.enableHybridFilter = 1;
            config.generalEmulation.enableFragmentDepthWrite = 1;
        }))
        << backEnd.error();
    struct Made
    {
        const char *name;
        graphics::ShaderProgram *program;
    } made[] = {
        {"depth fog", gfxContext.createDepthFogShader()},
        {"texrect draw", gfxContext.createTexrectDrawerDrawShader()},
        {"texrect clear", gfxContext.createTexrectDrawerClearShader()},
        {"upscale copy", gfxContext.createTexrectUpscaleCopyShader()},
        {"colour and depth upscale copy", gfxContext.createTexrectColorAndDepthUpscaleCopyShader()},
        {"downscale copy", gfxContext.createTexrectDownscaleCopyShader()},
        {"colour and depth downscale copy",
         gfxContext.createTexrectColorAndDepthDownscaleCopyShader()},
        {"gamma correction", gfxContext.createGammaCorrectionShader()},
        {"orientation correction", gfxContext.createOrientationCorrectionShader()},
        {"FXAA", gfxContext.createFXAAShader()},
        {"VI anti-alias", gfxContext.createViAntiAliasShader()},
        {"text", gfxContext.createTextDrawerShader()},
    };
    for (const Made &m : made)
    {
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.program, nullptr);
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0) << "a special program stayed current after its creation";
        m.program->activate();
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        ASSERT_NE(current, 0);
        GLint linked = GL_FALSE;
        glGetProgramiv(GLuint(current), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        EXPECT_TRUE(m.program->usesTile(0));
        EXPECT_FALSE(m.program->usesTile(1));
        delete m.program;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, 0);
    }
}

} // namespace
