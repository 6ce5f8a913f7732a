// Slang sources: the reader with its includes and line directives, the pragmas, the stage
// split; and whole passes through compilation, reflection and HLSL, with the reflection
// checked against the reference tools' reading of the same SPIR-V.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <log/log.h>

#include "4_platform/gfx/shaders/drivers/slang_preprocess.h"
#include "4_platform/gfx/shaders/drivers/slang_process.h"
#include "4_platform/gfx/shaders/video_shader.h"

namespace
{

std::string logged;
// Appends rather than replaces, since one failing call may log several messages and the tests
// search the whole text for a fragment.
void capture(const char *text)
{
    logged += text;
}

class SlangTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array and not a pointer to a literal. The result points into this local array;
        // assigning it to dir makes the copy that outlives SetUp.
        char tmpl[] = "/tmp/qv_slang_XXXXXX";
        dir = mkdtemp(tmpl);
        logged.clear();
        verbosity_enable();
        log_set_level(0);
        // The sink goes in after the string is cleared, so a test starts with an empty log
        // whatever the one before it wrote.
        log_set_debugger_output(capture);
    }
    void TearDown() override
    {
        log_set_debugger_output(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Returns the full path for handing straight to the reader. The temporary stream is destroyed
    // at the end of its statement, so the text is flushed and the file closed before the path is
    // used. Binary mode keeps the \r\n endings some tests depend on. Directories in the name are
    // not created.
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir;
};

// ---- Reader, pragmas and stages --------------------------------------------------------

TEST_F(SlangTest, ReaderExpandsIncludesAndKeepsLineNumbers)
{
    write("inc/common.h", "");
    // The header can be created only once its directory exists, so the write that gives it content
    // follows this call.
    mkdir((dir + "/inc").c_str(), 0755);
    // The header has no newline after its last line, which checks that an unterminated line is
    // still read.
    write("inc/common.h", "// common\n#pragma parameter a \"A\" 1.0 0.0 2.0\nfloat shared_value;");
    std::string main = write("main.slang", "#version 450\r\n// line 2\r\n// line 3\r\n// line 4\r\n"
                                           "#include \"inc/common.h\"\r\n#endif\r\nlast");
    slang_lines_t lines;
    ASSERT_TRUE(slang_read_shader_file(main.c_str(), &lines, true)) << logged;
    const slang_lines_t expect = {
        "#version 450",
        "#extension GL_GOOGLE_cpp_style_line_directive : require",
        "#line 2 \"main.slang\"",
        "// line 2",
        "// line 3",
        "// line 4",
        "#line 1 \"common.h\"",
        "// common",
        "#pragma parameter a \"A\" 1.0 0.0 2.0",
        "#line 3 \"common.h\"",
        "float shared_value;",
        "#line 6 \"main.slang\"",
        "#endif",
        "#line 7 \"main.slang\"",
        "last",
    };
    EXPECT_EQ(lines, expect);

    // Each row has one defect and a fragment of the message it must log. In the last row loop_a.h
    // and loop_b.h include each other, so the reader has to stop by itself instead of recursing
    // without end.
    const struct
    {
        const char *name, *text, *error;
    } bad[] = {
        {"comment.slang", "// no version\n#version 450\n",
         "First line of the shader must contain a valid #version"},
        {"noquote.slang", "#version 450\n#include <x.h>\n",
         "Invalid include statement \"#include <x.h>\""},
        {"empty.slang", "#version 450\n#include \"\"\n", "Invalid include statement"},
        {"missing.slang", "#version 450\n#include \"nope.h\"\n", "Failed to open shader file"},
        {"loop.slang", "#version 450\n#include \"loop_a.h\"\n", "include cycle is likely"},
    };
    write("loop_a.h", "#include \"loop_b.h\"\n");
    write("loop_b.h", "#include \"loop_a.h\"\n");
    for (const auto &c : bad)
    {
        logged.clear();
        slang_lines_t l;
        EXPECT_FALSE(slang_read_shader_file(write(c.name, c.text).c_str(), &l, true)) << c.name;
        EXPECT_NE(logged.find(c.error), std::string::npos) << c.name << ": " << logged;
    }
    slang_lines_t l;
    // An empty file has no first line to hold a #version. Just the failure is checked here, not
    // the message.
    EXPECT_FALSE(slang_read_shader_file(write("zero.slang", "").c_str(), &l, true));
}

TEST_F(SlangTest, Pragmas)
{
    // A name made up of blanks does not count as a name, so a second one may follow. Repeating a
    // parameter is accepted when all its values agree and refused when one differs, here the
    // minimum of 0.5 against 1.0. Format names are case-sensitive, and a second format is refused
    // even when it repeats the first.
    const struct
    {
        slang_lines_t lines;
        bool ok;
        const char *error;
    } cases[] = {
        {{"#pragma name first", "#pragma name second"}, false, "multiple names"},
        {{"#pragma name   ", "#pragma name second"}, true, nullptr},
        {{"#pragma parameter g \"G\" 2.2 1.0 3.0", "#pragma parameter g \"G\" 2.2 1.0 3.0"},
         true,
         nullptr},
        {{"#pragma parameter g \"G\" 2.2 1.0 3.0", "#pragma parameter g \"G\" 2.2 0.5 3.0"},
         false,
         "Duplicate parameters found for \"g\""},
        {{"#pragma parameter g \"G\" 2.2"}, false, "Invalid #pragma parameter line"},
        {{"#pragma format R16G16B16A16_SFLOAT"}, true, nullptr},
        {{"#pragma format r16g16b16a16_sfloat"},
         false,
         "Failed to find format \"r16g16b16a16_sfloat\""},
        {{"#pragma format R8_UNORM", "#pragma format R8_UNORM"}, false, "format multiple times"},
    };
    for (const auto &c : cases)
    {
        logged.clear();
        // A fresh result for each row, because a name, format or parameter left from the row
        // before would count as a repeat.
        slang_meta_t meta;
        EXPECT_EQ(slang_parse_pragmas(c.lines, &meta), c.ok) << c.lines[0];
        if (c.error)
        {
            EXPECT_NE(logged.find(c.error), std::string::npos) << c.lines[0];
        }
    }
    slang_meta_t meta;
    ASSERT_TRUE(
        slang_parse_pragmas({"#pragma parameter g \"Gamma\" 2.2 1.0 3.0", "#pragma name  main_pass",
                             "#pragma format R16G16B16A16_SFLOAT", "#pragma stage vertex"},
                            &meta));
    ASSERT_EQ(meta.parameters.size(), 1u);
    EXPECT_FLOAT_EQ(meta.parameters[0].step, 0.2f);
    EXPECT_EQ(meta.parameters[0].desc, "Gamma");
    EXPECT_EQ(meta.name, "main_pass");
    EXPECT_EQ(meta.rt_format, 21);
}

TEST_F(SlangTest, StagesKeepEveryLine)
{
    const slang_lines_t lines = {
        "#version 450",           "shared;",        "#pragma stage vertex",
        "vertex only;",           "#pragma name x", "#pragma parameter p \"P\" 1 0 2",
        "#pragma stage fragment", "fragment only;", "#pragma format R8_UNORM"};
    EXPECT_EQ(slang_build_stage_source(lines, "vertex"),
              "#version 450\nshared;\n\nvertex only;\n\n#pragma parameter p \"P\" 1 0 2\n\n\n\n");
    EXPECT_EQ(slang_build_stage_source(lines, "fragment"),
              "#version 450\nshared;\n\n\n\n\n\nfragment only;\n\n");
    EXPECT_EQ(slang_build_stage_source({}, "vertex"), "");
}

TEST_F(SlangTest, ParametersMergeIntoThePreset)
{
    std::unique_ptr<video_shader_t> shader(new video_shader_t());
    slang_meta_t a, b;
    // Parameter h is in both lists with equal values, so merging both gives three entries and not
    // four. The order of first appearance is kept, which puts k at index 2.
    ASSERT_TRUE(slang_parse_pragmas(
        {"#pragma parameter g \"G\" 2.2 1.0 3.0", "#pragma parameter h \"H\" 0 0 1"}, &a));
    ASSERT_TRUE(slang_parse_pragmas(
        {"#pragma parameter h \"H\" 0 0 1", "#pragma parameter k \"K\" 5 0 9"}, &b));
    ASSERT_TRUE(slang_merge_parameters(a, shader.get()));
    ASSERT_TRUE(slang_merge_parameters(b, shader.get()));
    ASSERT_EQ(shader->num_parameters, 3u);
    EXPECT_STREQ(shader->parameters[2].id, "k");
    EXPECT_FLOAT_EQ(shader->parameters[2].current, 5.0f);
    slang_meta_t clash;
    // The new parameter m comes before the conflicting g on purpose: m can be added before the
    // conflict is found, so the unchanged count shows that a failed merge leaves nothing behind.
    ASSERT_TRUE(slang_parse_pragmas(
        {"#pragma parameter m \"M\" 0 0 1", "#pragma parameter g \"G\" 2.2 1.0 4.0"}, &clash));
    EXPECT_FALSE(slang_merge_parameters(clash, shader.get()));
    EXPECT_EQ(shader->num_parameters, 3u); // "m" was taken back
}

// ---- Whole passes --------------------------------------------------------------------

// A small JSON tree, enough for the reference tool's reflection output.
struct Json
{
    std::map<std::string, Json> obj;
    std::vector<Json> arr;
    std::string str;
    double num = 0;

    // Recursive descent over a zero-terminated text. The pointer is taken by reference, so after a
    // nested call the caller continues right behind the value just read. The node does not record
    // its kind: the caller reads the field it expects, and the others stay empty or 0. Strings are
    // copied up to the next quote without interpreting escapes.
    static Json parse(const char *&p)
    {
        Json j;
        while (std::isspace((unsigned char)*p))
            p++;
        if (*p == '{')
        {
            p++;
            for (;;)
            {
                while (std::isspace((unsigned char)*p) || *p == ',')
                    p++;
                if (*p == '}' || !*p)
                {
                    // Steps over the closing brace, but stays on the terminator when the text ends
                    // early, so the enclosing calls see the end too and stop.
                    p += *p ? 1 : 0;
                    break;
                }
                // A key is read as an ordinary value and its string taken; a key that is not a
                // quoted string becomes the empty key.
                std::string key = parse(p).str;
                while (std::isspace((unsigned char)*p) || *p == ':')
                    p++;
                j.obj[key] = parse(p);
            }
        }
        else if (*p == '[')
        {
            p++;
            for (;;)
            {
                while (std::isspace((unsigned char)*p) || *p == ',')
                    p++;
                if (*p == ']' || !*p)
                {
                    p += *p ? 1 : 0;
                    break;
                }
                j.arr.push_back(parse(p));
            }
        }
        else if (*p == '"')
        {
            for (p++; *p && *p != '"'; p++)
                j.str += *p;
            p += *p ? 1 : 0;
        }
        else
        {
            char *end = nullptr;
            j.num = std::strtod(p, &end);
            // When strtod can read no number, end stays at p and one character is skipped instead.
            // That way the enclosing loops make progress on unexpected text, and at the terminator
            // nothing is skipped.
            p = end > p ? end : p + (*p ? 1 : 0);
        }
        return j;
    }
};

// Reads global.MVP, so it compiles only behind a uniform block that has this member and the
// instance name global; pass_source supplies both.
const char *vertex_stage =
    "#pragma stage vertex\n"
    "layout(location = 0) in vec4 Position;\n"
    "layout(location = 1) in vec2 TexCoord;\n"
    "layout(location = 0) out vec2 vTexCoord;\n"
    "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n";

// A pass: the uniform buffer's members (shared by both stages), the push-constant members, and
// the fragment's declarations and colour.
std::string pass_source(const std::string &ubo, const std::string &push, const std::string &decls,
                        const std::string &colour, const std::string &pragmas = "")
{
    std::string s = "#version 450\n" + pragmas;
    s += "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; " + ubo + " } global;\n";
    // GLSL does not allow a block without members, so an empty list leaves the push-constant block
    // out entirely.
    if (!push.empty())
        s += "layout(push_constant) uniform Push { " + push + " } params;\n";
    s += vertex_stage;
    s += "#pragma stage fragment\nlayout(location = 0) in vec2 vTexCoord;\nlayout(location = 0) "
         "out vec4 FragColor;\n";
    s += decls + "void main() { FragColor = " + colour + "; }\n";
    return s;
}

class SlangPass : public SlangTest
{
protected:
    void SetUp() override
    {
        SlangTest::SetUp();
        shader.reset(new video_shader_t());
        // These counts set the limits the tests probe: three passes allow feedback indices 0 to 2,
        // and one lookup texture allows index 0. The alias lets a shader sample pass 0 under the
        // name first.
        shader->passes = 3;
        shader->feedback_pass = -1;
        std::snprintf(shader->pass[0].alias, sizeof(shader->pass[0].alias), "%s", "first");
        shader->luts = 1;
        std::snprintf(shader->lut[0].id, sizeof(shader->lut[0].id), "%s", "noise");
        shader->lut[0].wrap = SHADER_WRAP_REPEAT;
        // An indexed semantic is found at base plus index times stride. With strides of 8 and 16
        // the 64 slots of a row hold indices 0 to 63. The arrays stay uninitialised because the
        // tests compare addresses and do not read the contents.
        for (int s = 0; s < SLANG_NUM_TEXTURE_SEMANTICS; s++)
        {
            map.textures[s].image = images[s];
            map.textures[s].image_stride = 8;
            map.textures[s].size = sizes[s];
            map.textures[s].size_stride = 16;
        }
        for (int i = 0; i < SLANG_NUM_BASE_SEMANTICS; i++)
            map.uniforms[i] = &values[i];
    }
    void TearDown() override
    {
        // Our own results are released before the base fixture removes the directory. The loop
        // covers the whole pass array, not just the three passes in use; slots without a text hold
        // null, which free ignores.
        slang_pass_semantics_free(&out);
        for (auto &p : shader->pass)
        {
            std::free(p.vertex);
            std::free(p.fragment);
        }
        SlangTest::TearDown();
    }
    // Replaces the result of the previous call, so pointers obtained from uniform or texture must
    // not be used after another call. The preset is kept: parameters, aliases, feedback flags and
    // history size carry over, and some tests depend on that.
    bool process(unsigned index, const std::string &source)
    {
        slang_pass_semantics_free(&out);
        out = {};
        // The texts of an earlier run are the caller's to free.
        std::free(shader->pass[index].vertex);
        std::free(shader->pass[index].fragment);
        std::snprintf(shader->pass[index].path, sizeof(shader->pass[index].path), "%s",
                      write("pass" + std::to_string(index) + ".slang", source).c_str());
        return slang_process_pass(shader.get(), index, SHADER_TYPE_HLSL, 50, &map, &out);
    }
    // Looks in one buffer of the last processed pass and returns null when the id is absent, so
    // tests assert on the pointer before they read through it wherever presence is in question.
    const slang_uniform_binding_t *uniform(int buffer, const char *id)
    {
        for (unsigned i = 0; i < out.cbuffers[buffer].uniform_count; i++)
            if (!std::strcmp(out.cbuffers[buffer].uniforms[i].id, id))
                return &out.cbuffers[buffer].uniforms[i];
        return nullptr;
    }
    // Searches by the id the reflection assigned, which can differ from the name in the shader: a
    // sampler called first is listed as PassOutput0.
    const slang_texture_binding_t *texture(const char *id)
    {
        for (unsigned i = 0; i < out.texture_count; i++)
            if (!std::strcmp(out.textures[i].id, id))
                return &out.textures[i];
        return nullptr;
    }
    // The reference tools' reflection of one stage of the pass last processed.
    Json reference(unsigned index, const char *stage)
    {
        slang_lines_t lines;
        EXPECT_TRUE(slang_read_shader_file(shader->pass[index].path, &lines, true));
        std::string base = dir + "/ref_" + stage;
        // glslangValidator takes the shader stage from the file extension. strcmp gives 0 on a
        // match, hence the order of the two choices.
        std::string src = base + (std::strcmp(stage, "vertex") ? ".frag" : ".vert");
        std::ofstream(src) << slang_build_stage_source(lines, stage);
        std::string cmd = "glslangValidator -V -o '" + base + ".spv' '" + src +
                          "' > /dev/null && spirv-cross '" + base + ".spv' --reflect --output '" +
                          base + ".json'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(base + ".json");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        const char *p = text.c_str();
        return Json::parse(p);
    }

    std::unique_ptr<video_shader_t> shader;
    slang_semantics_map_t map{};
    slang_pass_semantics_t out{};
    uint8_t images[SLANG_NUM_TEXTURE_SEMANTICS][8 * 64];
    uint8_t sizes[SLANG_NUM_TEXTURE_SEMANTICS][16 * 64];
    float values[SLANG_NUM_BASE_SEMANTICS][16];
};

TEST_F(SlangPass, ReflectionMatchesTheReferenceTools)
{
    // Uses pass 1 so that an earlier pass exists for the alias first to refer to. The source mixes
    // semantics, parameters and samplers across both blocks.
    ASSERT_TRUE(process(
        1,
        pass_source("vec4 OutputSize; vec4 SourceSize; float gamma;",
                    "vec4 OriginalSize; uint FrameCount; int FrameDirection; float gain;",
                    "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
                    "layout(set = 0, binding = 3) uniform sampler2D Original;\n"
                    "layout(set = 0, binding = 4) uniform sampler2D first;\n"
                    "layout(set = 0, binding = 5) uniform sampler2D noise;\n",
                    "texture(Source, vTexCoord) * global.gamma * params.gain + "
                    "texture(Original, vTexCoord) * global.SourceSize.x + texture(first, vTexCoord)"
                    " + texture(noise, vTexCoord) + global.OutputSize * params.OriginalSize * "
                    "float(params.FrameCount) * float(params.FrameDirection)",
                    "#pragma parameter gamma \"Gamma\" 2.2 1.0 3.0\n"
                    "#pragma parameter gain \"Gain\" 1.0 0.0 2.0\n")))
        << logged;
    ASSERT_NE(shader->pass[1].vertex, nullptr);
    ASSERT_NE(shader->pass[1].fragment, nullptr);
    EXPECT_NE(std::string(shader->pass[1].fragment).find("Texture2D"), std::string::npos);
    EXPECT_EQ(shader->num_parameters, 2u);

    Json frag = reference(1, "fragment"), vert = reference(1, "vertex");
    ASSERT_EQ(frag.obj["ubos"].arr.size(), 1u);
    ASSERT_EQ(frag.obj["push_constants"].arr.size(), 1u);
    // Rounds up to a multiple of 16, the size of one HLSL constant register: 100 becomes 112, and
    // 28 becomes 32.
    const auto round16 = [](unsigned n) { return (n + 15) & ~15u; };
    // The end of a block from the reference's member offsets and types.
    const std::map<std::string, unsigned> type_sizes = {
        {"mat4", 64}, {"vec4", 16}, {"float", 4}, {"uint", 4}, {"int", 4}};
    // Takes the largest offset plus size over the members. In UBO, MVP ends at 64, the two vec4 at
    // 80 and 96, and gamma at 100. In Push the vec4 ends at 16 and three scalars bring it to 28. A
    // member type not in the table makes at() throw, so a new type needs an entry there.
    auto block_end = [&](const std::string &name)
    {
        unsigned end = 0;
        for (auto &type : frag.obj["types"].obj)
            if (type.second.obj["name"].str == name)
                for (Json &m : type.second.obj["members"].arr)
                    end = std::max(end, (unsigned)m.obj["offset"].num +
                                            type_sizes.at(m.obj["type"].str));
        return end;
    };
    EXPECT_EQ(block_end("UBO"), (unsigned)frag.obj["ubos"].arr[0].obj["block_size"].num);
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_UBO].size, round16(block_end("UBO")));
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_PC].size, round16(block_end("Push")));
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_UBO].binding, 0u);
    // The source gives the push-constant block no binding; in HLSL it becomes a constant buffer
    // and is expected at 1, beside the uniform block at 0.
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_PC].binding, 1u);
    // Both blocks are declared before the stages split, so both stages hold them.
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_UBO].stage_mask, 3u);
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_PC].stage_mask, 3u);

    // Every member the reference tools see, at the offset they give, in the block they name.
    unsigned members = 0;
    for (Json *stage : {&frag, &vert})
        for (auto &type : stage->obj["types"].obj)
        {
            const std::string &block = type.second.obj["name"].str;
            if (block != "UBO" && block != "Push")
                continue; // the built-in output block
            int buffer = block == "Push" ? SLANG_CBUFFER_PC : SLANG_CBUFFER_UBO;
            for (Json &m : type.second.obj["members"].arr)
            {
                const slang_uniform_binding_t *u = uniform(buffer, m.obj["name"].str.c_str());
                ASSERT_NE(u, nullptr) << m.obj["name"].str;
                EXPECT_EQ(u->offset, (size_t)m.obj["offset"].num) << m.obj["name"].str;
                members++;
            }
        }
    // Guards against an empty comparison: if the reference named its blocks differently, the loop
    // would skip them all and pass without checking anything.
    EXPECT_EQ(members, 2u * (4u + 4u)); // both stages declare both blocks of four members
    EXPECT_EQ(uniform(SLANG_CBUFFER_UBO, "MVP")->size, 64u);
    EXPECT_EQ(uniform(SLANG_CBUFFER_UBO, "MVP")->data, (void *)values[SLANG_SEMANTIC_MVP]);
    EXPECT_EQ(uniform(SLANG_CBUFFER_UBO, "gamma")->data, (void *)&shader->parameters[0].current);
    EXPECT_EQ(uniform(SLANG_CBUFFER_PC, "OriginalSize")->data,
              (void *)sizes[SLANG_TEXTURE_ORIGINAL]);
    // The entry right behind the last uniform has null data, so a reader can walk the list without
    // the count.
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_UBO]
                  .uniforms[out.cbuffers[SLANG_CBUFFER_UBO].uniform_count]
                  .data,
              nullptr);

    // Every sampler at the reference binding; the alias reads pass 0's output and the lookup
    // texture comes with its own wrap mode.
    ASSERT_EQ(out.texture_count, frag.obj["textures"].arr.size());
    // Translates a sampler name in the source to the id in the result. Only the alias differs; it
    // resolves to the output of pass 0.
    const std::map<std::string, std::string> ids = {{"Source", "Source"},
                                                    {"Original", "Original"},
                                                    {"first", "PassOutput0"},
                                                    {"noise", "noise"}};
    for (Json &t : frag.obj["textures"].arr)
    {
        const slang_texture_binding_t *b = texture(ids.at(t.obj["name"].str).c_str());
        ASSERT_NE(b, nullptr) << t.obj["name"].str;
        EXPECT_EQ(b->binding, (unsigned)t.obj["binding"].num) << t.obj["name"].str;
        // Samplers are declared in the fragment part alone and show mask 2, while the blocks
        // shared by both stages show 3.
        EXPECT_EQ(b->stage_mask, 2u);
    }
    EXPECT_EQ(texture("PassOutput0")->texture, (void *)images[SLANG_TEXTURE_PASS_OUTPUT]);
    EXPECT_EQ(texture("noise")->wrap, SHADER_WRAP_REPEAT);
    EXPECT_EQ(out.format, SLANG_FORMAT_R8G8B8A8_UNORM);
}

TEST_F(SlangPass, ResourceChecksAndSemantics)
{
    const std::string plain_ubo = "vec4 OutputSize;";
    auto sampler = [](const std::string &name, int binding)
    {
        return "layout(set = 0, binding = " + std::to_string(binding) + ") uniform sampler2D " +
               name + ";\n";
    };
    // Rows sit just past a limit where there is one. The uniform block already owns binding 0. The
    // push block has a mat4 and three vec4, 112 bytes, then a vec4 to 128 and a uint to 132.
    // History has slots 0 to 63, so 64 is refused. The index 4294967295 is the largest 32-bit
    // unsigned value, where adding one would wrap to 0 and could slip through a range test.
    const struct
    {
        const char *what;
        std::string source;
        bool ok;
        const char *log;
    } cases[] = {
        {"non-causal output",
         pass_source(plain_ubo, "", sampler("PassOutput1", 2), "texture(PassOutput1, vTexCoord)"),
         false,
         "Non causal filter chain detected. Shader is trying to use output from pass #1, but this "
         "shader is "
         "pass #1."},
        {"binding in use",
         pass_source(plain_ubo, "", sampler("Source", 0), "texture(Source, vTexCoord)"), false,
         "Binding 0 is already in use."},
        {"binding out of range",
         pass_source(plain_ubo, "", sampler("Source", 16), "texture(Source, vTexCoord)"), false,
         "Binding 16 is out of range."},
        {"push constants of 132 bytes",
         pass_source(
             plain_ubo,
             "mat4 pad0; vec4 pad1; vec4 pad2; vec4 pad3; vec4 OriginalSize; uint FrameCount;", "",
             "global.OutputSize * params.OriginalSize * float(params.FrameCount)"),
         false, "Exceeded maximum size of 128 bytes"},
        {"feedback beyond the passes",
         pass_source(plain_ubo, "", sampler("PassFeedback3", 2),
                     "texture(PassFeedback3, vTexCoord)"),
         false, "Texture name 'PassFeedback3' not found in semantic map"},
        {"lookup texture beyond the preset's",
         pass_source(plain_ubo, "", sampler("User1", 2), "texture(User1, vTexCoord)"), false,
         "Texture name 'User1' not found in semantic map"},
        {"history beyond 63",
         pass_source(plain_ubo, "", sampler("OriginalHistory64", 2),
                     "texture(OriginalHistory64, vTexCoord)"),
         false, "Texture name 'OriginalHistory64' not found in semantic map"},
        {"a huge index",
         pass_source(plain_ubo, "", sampler("OriginalHistory4294967295", 2),
                     "texture(OriginalHistory4294967295, vTexCoord)"),
         false, "not found in semantic map"},
        {"size of feedback beyond the passes",
         pass_source("vec4 PassFeedbackSize7;", "", "", "global.PassFeedbackSize7"), false,
         "Unknown semantic found."},
        {"unknown member", pass_source("vec4 Whatever;", "", "", "global.Whatever"), false,
         "Unknown semantic found."},
        {"signed frame count",
         pass_source("int FrameCount;", "", "", "vec4(float(global.FrameCount))"), false,
         "Underlying type of semantic is invalid."},
        {"texture size of another type",
         pass_source("vec2 SourceSize;", "", "", "global.SourceSize.xyxy"), false,
         "Underlying type of texture semantic is invalid."},
    };
    for (const auto &c : cases)
    {
        logged.clear();
        EXPECT_EQ(process(1, c.source), c.ok) << c.what << "\n" << logged;
        EXPECT_NE(logged.find(c.log), std::string::npos) << c.what << "\n" << logged;
        if (!c.ok)
        {
            // A failed pass must leave no text behind, not even from the stage that compiled.
            EXPECT_EQ(shader->pass[1].vertex, nullptr) << c.what;
            EXPECT_EQ(shader->pass[1].fragment, nullptr) << c.what;
        }
    }
    // The log was last cleared at the start of the final row, so this checks the general message
    // that follows the specific one in that row.
    EXPECT_NE(logged.find("Failed to reflect SPIR-V"), std::string::npos);
}

TEST_F(SlangPass, AcceptedEdgesSetTheirFlags)
{
    // Feedback of the pass itself, the last history index, 128 and 100 bytes of push constants,
    // a pass name that becomes the alias, and the float format without a format pragma.
    shader->pass[1].fbo.fp_fbo = true;
    ASSERT_TRUE(process(
        1,
        pass_source("vec4 OutputSize;",
                    "mat4 pad0; vec4 pad1; vec4 pad2; vec4 pad3; vec4 OriginalHistorySize63;",
                    "layout(set = 0, binding = 2) uniform sampler2D PassFeedback1;\n"
                    "layout(set = 0, binding = 3) uniform sampler2D OriginalHistory63;\n",
                    "texture(PassFeedback1, vTexCoord) + texture(OriginalHistory63, vTexCoord) * "
                    "global.OutputSize * params.OriginalHistorySize63",
                    "#pragma name middle\n")))
        << logged;
    EXPECT_TRUE(shader->pass[1].feedback);
    EXPECT_FALSE(shader->pass[0].feedback);
    EXPECT_EQ(shader->history_size, 63);
    // 64 bytes of matrix and four vec4 of 16 make exactly 128, the largest size accepted.
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_PC].size, 128u);
    EXPECT_STREQ(shader->pass[1].alias, "middle");
    EXPECT_EQ(out.format, SLANG_FORMAT_R16G16B16A16_SFLOAT);
    ASSERT_NE(texture("OriginalHistory63"), nullptr);
    // Index 63 times the stride of 8 gives byte 504, the start of the last slot in the 512-byte
    // row.
    EXPECT_EQ(texture("OriginalHistory63")->texture,
              (void *)(images[SLANG_TEXTURE_ORIGINAL_HISTORY] + 63 * 8));
    ASSERT_NE(uniform(SLANG_CBUFFER_PC, "OriginalHistorySize63"), nullptr);
    EXPECT_EQ(uniform(SLANG_CBUFFER_PC, "OriginalHistorySize63")->offset, 112u);

    // Depends on the run above: middle became the alias of pass 1 there, and pass 2 can sample
    // that pass by name only because the preset kept it.
    ASSERT_TRUE(process(
        2,
        pass_source("vec4 OutputSize;", "mat4 pad0; vec4 pad1; vec4 OriginalSize; uint FrameCount;",
                    "layout(set = 0, binding = 2) uniform sampler2D middle;\n",
                    "texture(middle, vTexCoord) * global.OutputSize * params.OriginalSize * "
                    "float(params.FrameCount)")))
        << logged;
    EXPECT_EQ(out.cbuffers[SLANG_CBUFFER_PC].size, 112u); // 100 bytes, rounded up
    EXPECT_EQ(texture("PassOutput1")->binding, 2u);       // the alias taken from pass 1's name

    // Two passes up to this one with the same alias make it fail.
    std::snprintf(shader->pass[2].alias, sizeof(shader->pass[2].alias), "%s", "first");
    // Pass 0 already carries the alias first. The source itself has nothing else to object to, so
    // the duplicate is what makes it fail.
    EXPECT_FALSE(process(2, pass_source("vec4 OutputSize;", "", "", "global.OutputSize")));
}

TEST_F(SlangPass, ParameterClashAcrossPassesFailsTheLaterPass)
{
    ASSERT_TRUE(
        process(0, pass_source("vec4 OutputSize; float g;", "", "", "global.OutputSize * global.g",
                               "#pragma parameter g \"G\" 0.5 0.0 1.0\n")))
        << logged;
    logged.clear();
    // The definitions differ just in their maximum, 1.0 against 2.0. The one from pass 0 is still
    // in the preset, so the conflict appears when pass 1 is merged, although each source is valid
    // alone.
    EXPECT_FALSE(
        process(1, pass_source("vec4 OutputSize; float g;", "", "", "global.OutputSize * global.g",
                               "#pragma parameter g \"G\" 0.5 0.0 2.0\n")));
    EXPECT_NE(logged.find("Duplicate parameters found for \"g\""), std::string::npos);
}

} // namespace
