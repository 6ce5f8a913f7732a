// The GL back end's rules that need no GL: GPU families from renderer texts, extension lists,
// combine-mode decoding and the storage files' text.
#include <gtest/gtest.h>

#include "Combiner.h"
#include "Graphics/OpenGLContext/GLSL/glsl_ShaderStorageFormat.h"
#include "Graphics/OpenGLContext/opengl_GLInfo.h"
#include "Graphics/OpenGLContext/opengl_Utils.h"

namespace
{

using opengl::Renderer;

TEST(GLRules, RendererFamilies)
{
    const struct
    {
        const char *text;
        Renderer expected;
    } cases[] = {
        {"Adreno (TM) 530", Renderer::Adreno530},
        {"Adreno (TM) 540", Renderer::Adreno_no_bugs},
        {"Adreno (TM) 630", Renderer::Adreno_no_bugs},
        {"Adreno (TM) 506", Renderer::Adreno},
        {"Adreno (TM) 530 v2", Renderer::Adreno},
        {"VideoCore IV HW", Renderer::VideoCore},
        {"Mesa Intel(R) UHD Graphics 620", Renderer::Intel},
        {"PowerVR Rogue GE8320", Renderer::PowerVR},
        {"NVIDIA Tegra X1", Renderer::Tegra},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", Renderer::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(opengl::rendererFromString(c.text, Renderer::Other), c.expected) << c.text;
    EXPECT_EQ(opengl::rendererFromString(nullptr, Renderer::Intel), Renderer::Intel);
}

TEST(GLRules, NvidiaInterlockNeedsDriver390)
{
    EXPECT_TRUE(opengl::isBrokenNvidiaInterlock("OpenGL ES 3.2 NVIDIA 384.00"));
    EXPECT_FALSE(opengl::isBrokenNvidiaInterlock("OpenGL ES 3.2 NVIDIA 390.10"));
    EXPECT_TRUE(opengl::isBrokenNvidiaInterlock("OpenGL ES 3.2 NVIDIA"));
    EXPECT_TRUE(opengl::isBrokenNvidiaInterlock("OpenGL ES 3.2 NVIDIA beta"));
    EXPECT_TRUE(opengl::isBrokenNvidiaInterlock("OpenGL ES 3.2"));
}

TEST(GLRules, ExtensionListsMatchWholeNames)
{
    const char *list = "GL_OES_depth_texture_cube_map GL_EXT_a GL_OES_depth_texture";
    EXPECT_TRUE(opengl::Utils::isNameInList(list, "GL_OES_depth_texture"));
    EXPECT_TRUE(opengl::Utils::isNameInList(list, "GL_EXT_a"));
    EXPECT_FALSE(
        opengl::Utils::isNameInList("GL_OES_depth_texture_cube_map", "GL_OES_depth_texture"));
    EXPECT_FALSE(opengl::Utils::isNameInList(list, ""));
    EXPECT_FALSE(opengl::Utils::isNameInList(list, "GL_EXT_a GL_OES_depth_texture"));
    EXPECT_FALSE(opengl::Utils::isNameInList(nullptr, "GL_EXT_a"));
}

// Decoded stages, written as op codes and operands.
std::vector<std::vector<s32>> ops(const CombinerStage &stage)
{
    std::vector<std::vector<s32>> out;
    for (s32 i = 0; i < stage.numOps; ++i)
        out.push_back({stage.op[i].op, stage.op[i].param1, stage.op[i].param2, stage.op[i].param3});
    return out;
}

TEST(GLRules, CombineWordsDecode)
{
    Combiner color, alpha;
    // Copy: both cycles texel 0, identical, so one stage.
    Combiner_Decode(CombinerKey(kCopyModeMux | (u64(1) << 56) | (u64(2) << 57), false), color,
                    alpha);
    EXPECT_EQ(color.numStages, 1);
    EXPECT_EQ(ops(color.stage[0]), (std::vector<std::vector<s32>>{{OpLoad, InputTexel0, -1, -1}}));
    EXPECT_EQ(ops(alpha.stage[0]),
              (std::vector<std::vector<s32>>{{OpLoad, InputTexel0Alpha, -1, -1}}));
    // Fill: shade.
    Combiner_Decode(CombinerKey(kFillModeMux | (u64(1) << 56) | (u64(3) << 57), false), color,
                    alpha);
    EXPECT_EQ(ops(color.stage[0]), (std::vector<std::vector<s32>>{{OpLoad, InputShade, -1, -1}}));
    EXPECT_EQ(ops(alpha.stage[0]),
              (std::vector<std::vector<s32>>{{OpLoad, InputShadeAlpha, -1, -1}}));

    auto oneCycle = [](int sa, int sb, int m, int a)
    {
        gDPCombine w;
        w.mux = 0;
        w.saRGB1 = unsigned(sa);
        w.sbRGB1 = unsigned(sb);
        w.mRGB1 = unsigned(m);
        w.aRGB1 = unsigned(a);
        w.saA1 = w.sbA1 = w.mA1 = w.aA1 = 7;
        return CombinerKey(w.mux, false);
    };
    const struct
    {
        const char *name;
        CombinerKey key;
        std::vector<std::vector<s32>> expected;
    } cases[] = {
        {"lerp", oneCycle(1, 3, 4, 3), {{OpLerp, InputTexel0, InputPrimitive, InputShade}}},
        {"one times env", oneCycle(6, 8, 5, 7), {{OpLoad, InputEnvironment, -1, -1}}},
        {"one times env plus shade",
         oneCycle(6, 8, 5, 4),
         {{OpLoad, InputEnvironment, -1, -1}, {OpAdd, InputShade, -1, -1}}},
        // The words' first cycle, all combined there, gives 0.
        {"combined of a first cycle of 0 is zero in one cycle",
         oneCycle(0, 8, 4, 4),
         {{OpLoad, InputShade, -1, -1}}},
        {"raw C 16-31 is zero", oneCycle(1, 8, 20, 7), {{OpLoad, InputZero, -1, -1}}},
        {"raw A 8-15 is zero", oneCycle(12, 8, 4, 5), {{OpLoad, InputEnvironment, -1, -1}}},
        {"full form",
         oneCycle(1, 5, 4, 3),
         {{OpLoad, InputTexel0, -1, -1},
          {OpSub, InputEnvironment, -1, -1},
          {OpMul, InputShade, -1, -1},
          {OpAdd, InputPrimitive, -1, -1}}},
    };
    for (const auto &c : cases)
    {
        Combiner_Decode(c.key, color, alpha);
        EXPECT_EQ(ops(color.stage[0]), c.expected) << c.name;
    }
    // One cycle whose words set both cycles alike and read combined: the first stage is the
    // words' first cycle (its combined input 0), the second reads its result, as C signed.
    gDPCombine alike;
    alike.mux = 0;
    alike.saRGB0 = alike.saRGB1 = 1; // texel 0
    alike.sbRGB0 = alike.sbRGB1 = 8; // 0
    alike.mRGB0 = alike.mRGB1 = 7;   // combined alpha
    alike.aRGB0 = alike.aRGB1 = 7;   // 0
    alike.saA0 = alike.saA1 = alike.sbA0 = alike.sbA1 = alike.mA0 = alike.mA1 = 7;
    alike.aA0 = alike.aA1 = 1; // texel 0 alpha
    Combiner_Decode(CombinerKey(alike.mux, false), color, alpha);
    ASSERT_EQ(color.numStages, 2);
    ASSERT_EQ(alpha.numStages, 2);
    EXPECT_EQ(ops(color.stage[0]), (std::vector<std::vector<s32>>{{OpLoad, InputZero, -1, -1}}));
    EXPECT_EQ(ops(alpha.stage[0]),
              (std::vector<std::vector<s32>>{{OpLoad, InputTexel0Alpha, -1, -1}}));
    EXPECT_EQ(ops(color.stage[1]),
              (std::vector<std::vector<s32>>{{OpLoad, InputTexel0, -1, -1},
                                             {OpMul, InputCombinedAlphaC, -1, -1}}));
    // Triangles and rectangles are different programs.
    EXPECT_NE(CombinerKey(kCopyModeMux | (u64(1) << 56), false), CombinerKey(kCopyModeMux, false));
}

TEST(GLRules, StorageFileNamesAndKeysFiles)
{
    EXPECT_EQ(glsl::storage::storageFileBaseName("abc", true, "keys"),
              "Lumenar64.ed3dba39.GLES.keys");
    using glsl::storage::StoredKey;
    // Keys of one word that differ in their options are two keys, each kept with its options.
    const std::string text =
        glsl::storage::formatKeysFile(true, {{0x1F00000000000001ull, 0}, {5, 1}, {5, 0}});
    EXPECT_EQ(text, "0x00000009\n0x00000001\n0x00000003\n0x0000000000000005 0x0000000000000000\n"
                    "0x0000000000000005 0x0000000000000001\n"
                    "0x1f00000000000001 0x0000000000000000\n");
    glsl::storage::KeysFile keys;
    ASSERT_TRUE(glsl::storage::parseKeysFile(text, keys));
    EXPECT_EQ(keys.keys, (std::vector<StoredKey>{{5, 0}, {5, 1}, {0x1F00000000000001ull, 0}}));
    EXPECT_EQ(keys.hwlSupported, 1u);
    // Another version is refused (the last one's options were 32 bits); a count larger than the
    // keys present reads what is there, up to a line that is not a key with its options (of 64
    // bits).
    EXPECT_FALSE(glsl::storage::parseKeysFile("0x00000008\n0x0\n0x1\n0x10 0x0\n", keys));
    ASSERT_TRUE(glsl::storage::parseKeysFile("0x9\n0x0\n0xffffffff\n0x10 0x1\n"
                                             "0x11 0x2000000100000000\n0x12 0x10000000000000000\n"
                                             "0x20 0x0\n",
                                             keys));
    EXPECT_EQ(keys.keys, (std::vector<StoredKey>{{0x10, 1}, {0x11, 0x2000000100000000ull}}));
    ASSERT_TRUE(glsl::storage::parseKeysFile("0x9\n0x0\n0x2\n0x10\n0x20 0x0\n", keys));
    EXPECT_TRUE(keys.keys.empty()) << "a key without its options";
    EXPECT_FALSE(glsl::storage::parseKeysFile("", keys));
}

TEST(GLRules, ShadersFileRecordsAreBounded)
{
    std::string file = glsl::storage::formatShadersHeader(7, "R", "V");
    file += std::string("\x02\x00\x00\x00", 4);
    const char record[] = "\x01\x00\x00\x00\x00\x00\x00\x00"
                          "\x01\x00\x00\x00\x02\x00\x00\x00"
                          "\x00\x00\x00\x00"
                          "\x01\x00\x00\x00"
                          "\x03\x00\x00\x00"
                          "abc";
    file.append(record, sizeof(record) - 1);
    file.append("\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                "\x01\x00\x00\x00\xff\xff\xff\x7f",
                28);
    glsl::storage::ShadersFileReader reader(file.data(), file.size());
    glsl::storage::ShadersHeader header;
    ASSERT_TRUE(reader.readHeader(header));
    EXPECT_EQ(header.optionsBits, 7u);
    EXPECT_EQ(header.renderer, "R");
    EXPECT_EQ(header.count, 2u);
    glsl::storage::ShaderRecord rec;
    ASSERT_TRUE(reader.readRecord(rec));
    EXPECT_EQ(rec.key, (glsl::storage::StoredKey{1, 0x200000001ull}));
    EXPECT_EQ(std::string(rec.binary, rec.length), "abc");
    EXPECT_FALSE(reader.readRecord(rec)) << "a length past the end of the file";
}

} // namespace
