// What the Direct3D drivers feed the HLSL compiler: slang passes turned into HLSL for shader
// models 4.0 and 5.0 by the slang pipeline, compiled by D3DCompile for the drivers' targets, and
// linked into one GL program on the device core's context.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../platform/dxgi/gles_host.h"
#include "4_platform/gfx/shaders/drivers/slang_process.h"
#include "4_platform/gfx/shaders/video_shader.h"

namespace
{

// Writes this pass to a temporary file, has it translated to HLSL once per shader model, compiles
// both stages and links them through their reflection data. The pass reads uniforms from a uniform
// block and a push-constant block, and samples its source, an earlier frame and a lookup texture,
// so that these kinds of binding all go through the translation. The term multiplied by 0.0 is
// there to refer to FrameCount and OutputSize without changing the colour.
const char *const pass_text = R"(#version 450
layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; vec4 OutputSize; } global;
layout(push_constant) uniform Push { vec4 SourceSize; uint FrameCount; float WEIGHT; } params;
#pragma parameter WEIGHT "Weight" 0.5 0.0 1.0 0.05
#pragma stage vertex
layout(location = 0) in vec4 Position;
layout(location = 1) in vec2 TexCoord;
layout(location = 0) out vec2 vTexCoord;
void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }
#pragma stage fragment
layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 FragColor;
layout(set = 0, binding = 2) uniform sampler2D Source;
layout(set = 0, binding = 3) uniform sampler2D OriginalHistory1;
layout(set = 0, binding = 4) uniform sampler2D LUT;
void main()
{
    vec3 a = texture(Source, vTexCoord).rgb;
    vec3 h = texture(OriginalHistory1, vTexCoord).rgb;
    float i = mod(floor(gl_FragCoord.x), 4.0);
    vec3 l = texture(LUT, vec2((i + 0.5) / 4.0, 0.5)).rgb;
    FragColor = vec4(mix(h, a, params.WEIGHT) * l + float(params.FrameCount) * global.OutputSize.zzz * 0.0, 1.0);
}
)";

TEST(DxgiSlangHlsl, PassesOfBothShaderModelsCompileAndLink)
{
    // Linking needs a current GL context, so the core is created first and held until the test
    // ends.
    std::shared_ptr<qv_gles::device_core> core = qv_gles::device_core::create();
    ASSERT_TRUE(core);
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/qv_dxgi_slang_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/pass.slang";
    std::ofstream(path) << pass_text;

    struct model_case
    {
        unsigned model;
        const char *vs, *ps;
    } models[] = {{40, "vs_4_0", "ps_4_0"}, {50, "vs_5_0", "ps_5_0"}};
    for (const model_case &m : models)
    {
        SCOPED_TRACE(m.vs);
        // Each model starts from a fresh zeroed preset, as the translation stores its output
        // strings in it.
        std::unique_ptr<video_shader_t> shader(new video_shader_t());
        shader->passes = 1;
        // Zero would be the index of the only pass, so "no feedback" has to be set explicitly.
        shader->feedback_pass = -1;
        shader->luts = 1;
        // The id must equal the sampler name in the pass text, which is how the texture is
        // recognised as a lookup texture.
        std::snprintf(shader->lut[0].id, sizeof(shader->lut[0].id), "%s", "LUT");
        std::snprintf(shader->pass[0].path, sizeof(shader->pass[0].path), "%s", path.c_str());
        slang_semantics_map_t map = {};
        slang_pass_semantics_t out = {};
        ASSERT_TRUE(slang_process_pass(shader.get(), 0, SHADER_TYPE_HLSL, m.model, &map, &out));
        ASSERT_TRUE(shader->pass[0].vertex && shader->pass[0].fragment);

        qv_shader_reflection vs, ps;
        std::string log;
        EXPECT_TRUE(compile_hlsl(shader->pass[0].vertex, "main", m.vs, &vs, &log))
            << log << shader->pass[0].vertex;
        EXPECT_TRUE(compile_hlsl(shader->pass[0].fragment, "main", m.ps, &ps, &log))
            << log << shader->pass[0].fragment;
        // The drivers' pass input layout: TEXCOORD 0 and 1.
        ASSERT_EQ(vs.inputs.size(), 2u);
        EXPECT_EQ(vs.inputs[0].semantic, "TEXCOORD");
        EXPECT_EQ(vs.inputs[1].semantic, "TEXCOORD");
        // Either order of the two indices is accepted; they only have to differ.
        EXPECT_NE(vs.inputs[0].semantic_index, vs.inputs[1].semantic_index);
        // Source, OriginalHistory1 and LUT all contribute to the colour, so none may be missing.
        EXPECT_EQ(ps.samplers.size(), 3u);
        GLuint prog = link_program({&vs, &ps}, &log);
        EXPECT_NE(prog, 0u) << log;
        // GL ignores program 0, so this also holds after a failed link.
        glDeleteProgram(prog);

        // The semantics and the two HLSL strings are separate allocations, released before the
        // next model allocates its own.
        slang_pass_semantics_free(&out);
        std::free(shader->pass[0].vertex);
        std::free(shader->pass[0].fragment);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
