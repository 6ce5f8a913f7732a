// The GLSL back end on a headless GLES 3 context: the stock programs draw the frame, sources
// with and without a version line compile as GLES wants them, uniforms are found under their
// names and the alternative prefix, earlier passes are found under every name a pass may use,
// and presets too long for the program table are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <formats/vpng.h>
#include <log/log.h>

#include "4_platform/gfx/shaders/drivers/shader_glsl.h"
#include "support/egl_headless.h"
#include "support/mesa_resident.h"

namespace
{

// Text of all log messages since the last clear. It sits at namespace scope because the log
// callback receives only the message and no pointer to the test. SetUp empties it, and tests empty
// it again before a step whose messages must be searched alone.
std::string logged;
void capture(const char *text)
{
    logged += text;
}

// Corners in triangle strip order: (0,0), (1,0), (0,1), (1,1). The same eight numbers serve as
// positions and as texture coordinates, so the texture covers the square exactly once.
const float quad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// Four RGBA vertex colours of 1, which leave a texel unchanged in programs that multiply by the
// vertex colour.
const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Orthographic projection of the unit square onto the whole target.
const float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

// Gives each test a current GLES context, a temporary folder for shaders and presets, and a
// captured log. A test stores the result of init in data, then calls draw with a program index and
// compares the one pixel it returns. Index 0 is a stock program, preset pass n is program n + 1,
// and the stock copy follows the last pass.
class GlslBackend : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs. It therefore has
        // to cope with an empty folder name, a null data and no textures.
        if (!egl.create(8, 8))
            GTEST_SKIP() << "no headless GLES 3 context: " << egl.error();
        // Set before any test calls init, because the sources are compiled to suit this context
        // version.
        gl_glsl_set_context_type(false, 3, 0);
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/qv_glsl_XXXXXX";
        dir = mkdtemp(tmpl);
        logged.clear();
        verbosity_enable();
        log_set_level(0);
        log_set_debugger_output(capture);
    }
    void TearDown() override
    {
        // The programs and textures are released here while the context still exists; egl is
        // destroyed only with the fixture, after TearDown.
        if (data)
            gl_glsl_backend.deinit(data);
        for (GLuint t : textures)
            glDeleteTextures(1, &t);
        // Detached after deinit, so messages logged during the release still reach the capture.
        log_set_debugger_output(nullptr);
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }

    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the path is returned.
        std::ofstream(path) << text;
        return path;
    }

    // A 1 x 1 texture of one colour.
    gl_tex_info texture(uint8_t r, uint8_t g, uint8_t b)
    {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        const uint8_t px[4] = {r, g, b, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        // The default minifying filter needs mipmaps. With only level 0 uploaded, the texture
        // would be incomplete and would not sample as its colour.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        // TearDown deletes the texture, so callers may pass the returned record as a temporary and
        // need not keep the name.
        textures.push_back(tex);
        gl_tex_info info{};
        info.tex = tex;
        info.input_size[0] = info.input_size[1] = 1;
        info.tex_size[0] = info.tex_size[1] = 1;
        for (int i = 0; i < 8; i++)
            info.coord[i] = quad[i];
        return info;
    }

    // Draws the unit quad through one program; the colour of the target's centre.
    std::vector<uint8_t> draw(unsigned idx, const gl_tex_info &frame, shader_params p = {})
    {
        glBindFramebuffer(GL_FRAMEBUFFER, egl.framebuffer());
        // Cleared to transparent black, so a program that draws nothing reads back as 0 0 0 0 and
        // cannot match an expected colour with alpha 255.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The program has to be current before the parameters, coordinates and matrix are set,
        // since GL writes uniforms to the program in use.
        gl_glsl_backend.use(nullptr, data, idx, true);
        // p is the function's own copy, so the caller's record never keeps a pointer to a frame
        // that may be a temporary.
        p.info = &frame;
        gl_glsl_backend.set_params(&p, data);
        // Selects unit 0 again, whichever unit set_params left active, so that the frame is bound
        // where the stock programs sample it.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, frame.tex);
        shader_coords c{quad, white, quad, nullptr, 4};
        EXPECT_TRUE(gl_glsl_backend.set_coords(data, &c));
        // The matrix maps 0 to -1 and 1 to 1 on both axes (2 * x - 1), so the unit square fills
        // the 8 x 8 target.
        EXPECT_TRUE(gl_glsl_backend.set_mvp(data, ortho));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<uint8_t> px = egl.read_rgba();
        // Byte offset of pixel (4, 4) in 8 x 8 RGBA: 4 * 8 + 4 = 36 pixels, times 4 bytes = 144.
        size_t centre = (4 * 8 + 4) * 4;
        return {px[centre], px[centre + 1], px[centre + 2], px[centre + 3]};
    }

    qvtest::EglHeadless egl;
    std::string dir;
    // Handle returned by init and owned by the test. A test that calls deinit itself must set this
    // back to null, or TearDown would release it a second time.
    void *data = nullptr;
    std::vector<GLuint> textures;
};

using rgba = std::vector<uint8_t>;

TEST_F(GlslBackend, StockProgramsDrawTheFrameOpaque)
{
    data = gl_glsl_backend.init(nullptr, "");
    ASSERT_NE(data, nullptr);
    EXPECT_NE(logged.find("[GL]: Stock GLSL shaders will be used."), std::string::npos);
    // One stock pass: program 1 runs it and program 2 is the stock copy.
    EXPECT_EQ(gl_glsl_backend.num_shaders(data), 1u);
    gl_tex_info frame = texture(10, 200, 30);
    // The frame's three channels differ, so swapped channels would show up as well as a wrong
    // texture.
    for (unsigned idx : {0u, 1u, 2u})
        EXPECT_EQ(draw(idx, frame), (rgba{10, 200, 30, 255})) << "program " << idx;
    uint32_t flags = 0;
    gl_glsl_backend.get_flags(&flags);
    // Compared as a whole value: the GLSL bit must be set and no other.
    EXPECT_EQ(flags, 1u << VIDEO_CAP_SHADER_GLSL);
    EXPECT_EQ(gl_glsl_backend.get_prev_textures(data), 0u);
}

TEST_F(GlslBackend, VersionLinesFollowWhatGlesAccepts)
{
    // The same body in the GLES 1.00 words, and in the GLES 3 words that desktop 1.30 and later
    // use.
    const std::string es100 =
        "#ifdef VERTEX\n"
        "attribute vec2 VertexCoord;\nuniform mat4 MVPMatrix;\n"
        "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); }\n"
        "#else\nprecision mediump float;\n"
        "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n#endif\n";
    // The first line is the version line. Later cases cut it off at the first newline, either to
    // put "#version 130" in its place or to leave the source with no version at all.
    const std::string es300 =
        "#version 300 es\n#ifdef VERTEX\n"
        "in vec2 VertexCoord;\nuniform mat4 MVPMatrix;\n"
        "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); }\n"
        "#else\nprecision mediump float;\nout vec4 FragColor;\n"
        "void main() { FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n#endif\n";
    const struct
    {
        const char *name;
        std::string source;
        const char *log; // the version line logged, or null for none
    } cases[] = {
        {"none.glsl", es100, nullptr},
        {"v120.glsl", "// a comment before the version is dropped\n#version 120\n" + es100,
         "version 100."},
        {"v130.glsl", "#version 130\n" + es300.substr(es300.find('\n') + 1), "version 300 es."},
        {"v300.glsl", es300, "version 300 es."},
    };
    gl_tex_info frame = texture(0, 0, 0);
    for (const auto &c : cases)
    {
        logged.clear();
        data = gl_glsl_backend.init(nullptr, write(c.name, c.source).c_str());
        ASSERT_NE(data, nullptr) << c.name << "\n" << logged;
        // A source without a version line must log no version; the others must log the GLES
        // version their own was turned into: 120 becomes 100, and 130 becomes 300 es.
        if (c.log)
            EXPECT_NE(logged.find(std::string("[GLSL]: Using GLSL ") + c.log), std::string::npos)
                << c.name;
        else
            EXPECT_EQ(logged.find("[GLSL]: Using GLSL version"), std::string::npos) << c.name;
        // 0.5 in an 8-bit channel is 127.5, which is stored as 128.
        EXPECT_EQ(draw(1, frame), (rgba{255, 128, 0, 255})) << c.name;
        gl_glsl_backend.deinit(data);
        data = nullptr;
    }
    // GLES 3 words without a version line do not compile: the pass fails and init gives up.
    std::string bare = es300.substr(es300.find('\n') + 1);
    // The result is not kept in data because null is expected; the loop has already released every
    // earlier instance.
    EXPECT_EQ(gl_glsl_backend.init(nullptr, write("bare.glsl", bare).c_str()), nullptr);
    EXPECT_NE(logged.find("Failed to create GL program #0."), std::string::npos);
}

// A pass that shows two uniforms as its colour: red and green from one, blue from another.
std::string show(const std::string &decls, const std::string &rg, const std::string &b)
{
    // Dividing by 255 makes a value n from 0 to 255 read back as byte n. rg must be a vec2
    // expression and b a float. The declarations follow the precision line, as float uniforms in a
    // GLES fragment shader need a default precision.
    return "#ifdef VERTEX\nattribute vec2 VertexCoord;\nattribute vec2 TexCoord;\nuniform mat4 "
           "MVPMatrix;\n"
           "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); }\n"
           "#else\nprecision mediump float;\n" +
           decls + "void main() { gl_FragColor = vec4((" + rg + ") / 255.0, (" + b +
           ") / 255.0, 1.0); }\n#endif\n";
}

TEST_F(GlslBackend, UniformsAreFoundUnderTheirNamesAndTheAlternativePrefix)
{
    // Only the texture size uses the "ruby" prefix; the other two uniforms use their plain names,
    // so one draw covers both ways of lookup.
    std::string src =
        show("uniform vec2 rubyTextureSize;\nuniform vec2 OutputSize;\nuniform float FrameCount;\n",
             "rubyTextureSize", "FrameCount + OutputSize.x");
    std::string preset =
        write("p.glslp", "shaders = 1\nshader0 = one.glsl\nframe_count_mod0 = 7\n");
    // The preset names this file relative to its own folder. It may be written after the preset,
    // because nothing is read until init.
    write("one.glsl", src);
    data = gl_glsl_backend.init(nullptr, preset.c_str());
    ASSERT_NE(data, nullptr) << logged;
    shader_params p{};
    p.tex_width = 32;
    p.tex_height = 16;
    p.out_width = 100;
    p.frame_counter = 24; // 24 mod 7 = 3
    // Red and green are the texture size, 32 and 16. Blue is 3 + 100 = 103; without the modulo it
    // would be 24 + 100 = 124.
    EXPECT_EQ(draw(1, texture(0, 0, 0), p), (rgba{32, 16, 103, 255}));
}

TEST_F(GlslBackend, EarlierPassesAnswerToEveryNameAPassMayUse)
{
    // Pass 2 (program 3) reads pass 0 as "Pass1", as "PassPrev2" and by its alias, and the
    // frame as "PassPrev3" (the same as "Orig").
    const struct
    {
        const char *sampler;
        rgba expect;
    } cases[] = {
        {"Pass1Texture", {1, 0, 0, 255}},     {"PassPrev2Texture", {1, 0, 0, 255}},
        {"firstTexture", {1, 0, 0, 255}},     {"Pass2Texture", {2, 0, 0, 255}},
        {"PassPrev1Texture", {2, 0, 0, 255}}, {"PassPrev3Texture", {9, 0, 0, 255}},
        {"OrigTexture", {9, 0, 0, 255}},
    };
    // Each texture has its own red value: 1 for pass 0, 2 for pass 1 and 9 for the frame. The byte
    // read back therefore tells which one the name reached. "PassPrev" counts backwards from the
    // reading pass, so from pass 2 number 1 is pass 1, number 2 is pass 0 and number 3 is the
    // frame.
    for (const auto &c : cases)
    {
        std::string src =
            std::string("#ifdef VERTEX\nattribute vec2 VertexCoord;\nuniform mat4 MVPMatrix;\n"
                        "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); }\n"
                        "#else\nprecision mediump float;\nuniform sampler2D ") +
            c.sampler + ";\nvoid main() { gl_FragColor = texture2D(" + c.sampler +
            ", vec2(0.5)); }\n#endif\n";
        write("read.glsl", src);
        // The first two passes are only compiled, never drawn; the textures in fbo_info stand for
        // their output.
        write("plain.glsl", show("", "vec2(0.0)", "0.0"));
        std::string preset =
            write("chain.glslp", "shaders = 3\nshader0 = plain.glsl\nalias0 = first\n"
                                 "shader1 = plain.glsl\nshader2 = read.glsl\n");
        data = gl_glsl_backend.init(nullptr, preset.c_str());
        ASSERT_NE(data, nullptr) << logged;
        gl_tex_info passes[2] = {texture(1, 0, 0), texture(2, 0, 0)};
        shader_params p{};
        // Ordered by pass: entry 0 is the output of pass 0. The array must outlive the draw, since
        // p holds only a pointer to it.
        p.fbo_info = passes;
        p.fbo_info_cnt = 2;
        EXPECT_EQ(draw(3, texture(9, 0, 0), p), c.expect) << c.sampler;
        gl_glsl_backend.deinit(data);
        data = nullptr;
    }
}

TEST_F(GlslBackend, PresetsBeyondTheProgramTableAreRefused)
{
    write("plain.glsl", show("", "vec2(0.0)", "0.0"));
    // Writes a preset of n passes that all share one source file, and returns its path.
    auto preset = [&](unsigned n)
    {
        std::string text = "shaders = " + std::to_string(n) + "\n";
        for (unsigned i = 0; i < n; i++)
            text += "shader" + std::to_string(i) + " = plain.glsl\n";
        return write("n" + std::to_string(n) + ".glslp", text);
    };
    // 56 passes would put the stock copy on the first menu program.
    EXPECT_EQ(gl_glsl_backend.init(nullptr, preset(56).c_str()), nullptr);
    EXPECT_NE(logged.find("at most 55"), std::string::npos);
    // The longest preset accepted: its passes take programs 1 to 55 and the stock copy takes 56,
    // the index drawn below.
    data = gl_glsl_backend.init(nullptr, preset(55).c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(gl_glsl_backend.num_shaders(data), 55u);
    // The stock copy follows the last pass and draws the frame.
    EXPECT_EQ(draw(56, texture(7, 8, 9)), (rgba{7, 8, 9, 255}));
}

TEST_F(GlslBackend, PassQueriesReadThePresetBehindEachIndex)
{
    write("plain.glsl", show("", "vec2(0.0)", "0.0"));
    std::string preset =
        write("q.glslp", "shaders = 2\nfeedback_pass = 1\nshader0 = plain.glsl\n"
                         "filter_linear0 = false\nwrap_mode0 = repeat\nmipmap_input0 = true\n"
                         "scale_type0 = viewport\nscale0 = 2.0\n"
                         "shader1 = plain.glsl\nfilter_linear1 = true\n");
    data = gl_glsl_backend.init(nullptr, preset.c_str());
    ASSERT_NE(data, nullptr);
    // Starts as the opposite of what pass 0 sets, so the false checked below must have been
    // written by the query. The same holds for pass 1, which has to turn it back to true.
    bool smooth = true;
    // Index 0 is the stock program and has no preset pass behind it, so the query reports no
    // filter setting.
    EXPECT_FALSE(gl_glsl_backend.filter_type(data, 0, &smooth));
    EXPECT_TRUE(gl_glsl_backend.filter_type(data, 1, &smooth));
    EXPECT_FALSE(smooth);
    EXPECT_TRUE(gl_glsl_backend.filter_type(data, 2, &smooth));
    EXPECT_TRUE(smooth);
    EXPECT_FALSE(gl_glsl_backend.filter_type(data, 3, &smooth)); // the stock copy
    EXPECT_EQ(gl_glsl_backend.wrap_type(data, 1), (unsigned)SHADER_WRAP_REPEAT);
    EXPECT_TRUE(gl_glsl_backend.mipmap_input(data, 1));
    EXPECT_FALSE(gl_glsl_backend.mipmap_input(data, 0));
    video_shader_fbo_scale_t scale{};
    gl_glsl_backend.shader_scale(data, 1, &scale);
    EXPECT_TRUE(scale.valid);
    EXPECT_EQ(scale.type_x, SHADER_SCALE_VIEWPORT);
    // The preset gives one scale for both axes; reading the vertical one shows that it reached
    // that axis too.
    EXPECT_FLOAT_EQ(scale.scale_y, 2.0f);
    // Set by hand, so that the false expected for index 0 can only come from the call.
    scale.valid = true;
    gl_glsl_backend.shader_scale(data, 0, &scale);
    EXPECT_FALSE(scale.valid);
    unsigned fb = 0;
    EXPECT_TRUE(gl_glsl_backend.get_feedback_pass(data, &fb));
    // The feedback pass is numbered as in the preset, from 0, unlike the program indices above:
    // pass 1 here is program 2.
    EXPECT_EQ(fb, 1u);
    ASSERT_NE(gl_glsl_backend.get_current_shader(data), nullptr);
    EXPECT_EQ(gl_glsl_backend.get_current_shader(data)->passes, 2u);
}

TEST_F(GlslBackend, MenuAndBlendProgramsCompile)
{
    data = gl_glsl_backend.init(nullptr, "");
    ASSERT_NE(data, nullptr);
    // Drops the messages of init, so that a "Failed" found below belongs to the menu programs.
    logged.clear();
    gl_glsl_backend.init_menu_shaders(data);
    EXPECT_EQ(logged.find("Failed"), std::string::npos) << logged;
    // Walks every index between the two constants, so it relies on the menu and stock programs
    // having consecutive numbers.
    for (unsigned idx = VIDEO_SHADER_MENU_6; idx <= VIDEO_SHADER_STOCK_FLAT; idx++)
    {
        gl_glsl_backend.use(nullptr, data, idx, true);
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_NE(current, 0) << "program " << idx;
    }
    // The blend program multiplies the texture by the vertex colour unless a background
    // colour is set.
    gl_tex_info frame = texture(200, 100, 50);
    EXPECT_EQ(draw(VIDEO_SHADER_STOCK_BLEND, frame), (rgba{200, 100, 50, 255}));
    // Its flat form draws the vertex colour (white here) and reads no texture.
    EXPECT_EQ(draw(VIDEO_SHADER_STOCK_FLAT, frame), (rgba{255, 255, 255, 255}));
    shader_uniform_info bg{};
    bg.type = UNIFORM_4F;
    bg.name = "bgcolor";
    bg.shader_idx = VIDEO_SHADER_STOCK_BLEND;
    bg.lookup_by_name = true;
    bg.f[0] = 0.0f;
    bg.f[1] = 1.0f;
    bg.f[2] = 0.0f;
    bg.f[3] = 1.0f;
    // The uniform is stored in the program object and survives the second use() inside draw, so
    // the background colour still applies there.
    gl_glsl_backend.use(nullptr, data, VIDEO_SHADER_STOCK_BLEND, true);
    gl_glsl_backend.set_uniform_parameter(data, &bg);
    EXPECT_EQ(draw(VIDEO_SHADER_STOCK_BLEND, frame), (rgba{0, 255, 0, 255}));
}

TEST_F(GlslBackend, LookupTexturesFeedbackAndPreviousFrames)
{
    // A 4 x 1 lookup texture: the pass reads its third texel.
    const uint8_t bgr[12] = {0, 0, 10, 0, 0, 20, 30, 40, 50, 0, 0, 60};
    // The bytes are in B, G, R order, so the third texel, 30 40 50, is red 50, green 40, blue 30.
    // The last argument is the row size: 4 texels * 3 bytes = 12.
    ASSERT_TRUE(vpng_save_image_bgr24((dir + "/lut.png").c_str(), bgr, 4, 1, 12));
    // 0.625 is the centre of the third of four texels: (2 + 0.5) / 4. The feedback texture adds
    // only to red and the previous frame only to green, so each source can be told apart in the
    // result.
    write("read.glsl",
          "#ifdef VERTEX\nattribute vec2 VertexCoord;\nuniform mat4 MVPMatrix;\n"
          "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); }\n"
          "#else\nprecision mediump float;\nuniform sampler2D table;\n"
          "uniform sampler2D FeedbackTexture;\nuniform sampler2D Prev3Texture;\n"
          "void main() { gl_FragColor = vec4(texture2D(table, vec2(0.625, 0.5)).rgb, 1.0) +\n"
          "  vec4(texture2D(FeedbackTexture, vec2(0.5)).r, texture2D(Prev3Texture, vec2(0.5)).g, "
          "0.0, "
          "0.0); }\n#endif\n");
    std::string preset =
        write("lut.glslp", "shaders = 1\nfeedback_pass = 0\nshader0 = read.glsl\n"
                           "textures = table\ntable = lut.png\ntable_linear = false\n");
    data = gl_glsl_backend.init(nullptr, preset.c_str());
    ASSERT_NE(data, nullptr) << logged;
    EXPECT_EQ(gl_glsl_backend.get_prev_textures(data), 4u); // "Prev3" is the fourth previous frame
    gl_tex_info feedback = texture(5, 0, 0);
    // Only the last entry has any green, so reading another previous frame would leave green at
    // 40.
    gl_tex_info prev[4] = {texture(0, 0, 0), texture(0, 0, 0), texture(0, 0, 0), texture(0, 7, 0)};
    shader_params p{};
    p.feedback_info = &feedback;
    p.prev_info = prev;
    p.prev_info_cnt = 4;
    // Red is 50 + 5 = 55, green 40 + 7 = 47, and blue stays 30 from the lookup texture alone.
    EXPECT_EQ(draw(1, texture(0, 0, 0), p), (rgba{55, 47, 30, 255}));

    // A lookup texture that cannot be read fails the preset.
    write("gone.glslp",
          "shaders = 1\nshader0 = read.glsl\ntextures = table\ntable = missing.png\n");
    logged.clear();
    // data still holds the first preset, which TearDown releases; the null expected here must not
    // overwrite it.
    EXPECT_EQ(gl_glsl_backend.init(nullptr, (dir + "/gone.glslp").c_str()), nullptr);
    EXPECT_NE(logged.find("[GL]: Failed to load LUTs."), std::string::npos);
}

TEST_F(GlslBackend, GroupTextureCoordinatesReachTheirAttributes)
{
    // "OrigTexCoord" carries the frame's own coordinates: all four corners point at the right
    // texel of a red | green texture.
    write("coords.glsl",
          "#ifdef VERTEX\nattribute vec2 VertexCoord;\nattribute vec2 OrigTexCoord;\n"
          "uniform mat4 MVPMatrix;\nvarying vec2 uv;\n"
          "void main() { gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0); uv = OrigTexCoord; "
          "}\n"
          "#else\nprecision mediump float;\nuniform sampler2D OrigTexture;\nvarying vec2 uv;\n"
          "void main() { gl_FragColor = texture2D(OrigTexture, uv); }\n#endif\n");
    data = gl_glsl_backend.init(nullptr,
                                write("c.glslp", "shaders = 1\nshader0 = coords.glsl\n").c_str());
    ASSERT_NE(data, nullptr) << logged;
    gl_tex_info frame = texture(0, 0, 0);
    const uint8_t px[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    glBindTexture(GL_TEXTURE_2D, frame.tex);
    // Replaces the 1 x 1 image with a 2 x 1 one. The nearest filters belong to the texture object
    // and stay in force, so the two texels do not blend.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // With the same point at all four corners, interpolation gives that point at every pixel. 0.75
    // is the centre of the right, green texel.
    for (int i = 0; i < 8; i += 2)
    {
        frame.coord[i] = 0.75f;
        frame.coord[i + 1] = 0.5f;
    }
    EXPECT_EQ(draw(1, frame), (rgba{0, 255, 0, 255}));
    for (int i = 0; i < 8; i += 2)
        frame.coord[i] = 0.25f;
    // This second draw is the one that tells the attributes apart. The ordinary quad coordinates
    // at the pixel read are 4.5 / 8 = 0.5625, which also falls on the green texel; only the
    // frame's own 0.25 gives red.
    EXPECT_EQ(draw(1, frame), (rgba{255, 0, 0, 255}));
}

} // namespace
