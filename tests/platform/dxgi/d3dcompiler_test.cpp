// The HLSL compiler: a table of small programs, one or more per target, that must compile with
// the reflection the stand-ins bind by, and whose GLSL must compile and link on the real GLES
// context; broken texts that must fail with the compiler's message.
#include "gles_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace
{

// The mvp block sits at b0, which the table below expects at binding 0 for the vertex stage. The
// three semantics are what the reflection must list as inputs, in this order.
const char *const stock_vs = R"(
cbuffer Uniforms : register(b0) { float4x4 mvp; };
struct VSOut { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 color : COLOR; };
VSOut main(float4 pos : POSITION, float2 uv : TEXCOORD0, float4 color : COLOR)
{ VSOut o; o.pos = mul(mvp, pos); o.uv = uv; o.color = color; return o; }
)";

// One texture read through one sampler must come back as a single t0/s0 pair. The
// missing-entry-point case, the unsupported-target case and the file test reuse this text, so its
// entry has to stay named main.
const char *const stock_ps = R"(
Texture2D tex : register(t0);
SamplerState smp : register(s0);
struct VSOut { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 color : COLOR; };
float4 main(VSOut i) : SV_TARGET { return i.color * tex.Sample(smp, i.uv); }
)";

// A point becomes a quad, as the sprite path does.
const char *const sprite_gs = R"(
struct VSOut { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 color : COLOR; };
[maxvertexcount(4)]
void main(point VSOut p[1], inout TriangleStream<VSOut> s)
{
    VSOut o = p[0];
    o.pos = p[0].pos + float4(-0.1, 0.1, 0, 0); o.uv = float2(0, 0); s.Append(o);
    o.pos = p[0].pos + float4(0.1, 0.1, 0, 0); o.uv = float2(1, 0); s.Append(o);
    o.pos = p[0].pos + float4(-0.1, -0.1, 0, 0); o.uv = float2(0, 1); s.Append(o);
    o.pos = p[0].pos + float4(0.1, -0.1, 0, 0); o.uv = float2(1, 1); s.Append(o);
}
)";

// A shader pass: two TEXCOORD inputs, two textures through one sampler, a block at b1.
const char *const pass_vs = R"(
struct Out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
Out main(float2 pos : TEXCOORD0, float2 uv : TEXCOORD1)
{ Out o; o.pos = float4(pos * 2.0 - 1.0, 0.0, 1.0); o.uv = uv; return o; }
)";
// Each texture and sampler pair needs its own GL unit, even where the sampler is shared: t0/s1 and
// t2/s1 must be reflected as two entries. The gap at t1 and the block at b1 show that registers
// are reported as written, not renumbered from zero.
const char *const pass_ps = R"(
cbuffer Push : register(b1) { float4 SourceSize; float4 OutputSize; uint FrameCount; };
Texture2D Source : register(t0);
Texture2D LUT : register(t2);
SamplerState shared_sampler : register(s1);
struct Out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
float4 main(Out i) : SV_TARGET
{ return Source.Sample(shared_sampler, i.uv) * LUT.Sample(shared_sampler, i.uv * SourceSize.zw) + float(FrameCount) * OutputSize; }
)";

// The source is read with Load and no SamplerState, so its reflected sampler register is
// UINT32_MAX rather than a real s-register. The numthreads values come back as local_size 8, 8, 1.
const char *const mip_cs = R"(
Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);
cbuffer Params : register(b0) { uint2 size; };
[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    if (id.x >= size.x || id.y >= size.y) return;
    int3 p = int3(id.xy * 2, 0);
    dst[id.xy] = (src.Load(p) + src.Load(p + int3(1, 0, 0)) + src.Load(p + int3(0, 1, 0)) + src.Load(p + int3(1, 1, 0))) * 0.25;
}
)";

// The tests of this suite share one core, so the context is set up once. They call GL directly
// with no further setup and so rely on create() having left a context current.
class D3DCompiler : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        core = qv_gles::device_core::create();
    }
    // Drops the suite's reference here, while the test run is still going, rather than at static
    // destruction when the process exits.
    static void TearDownTestSuite()
    {
        core.reset();
    }
    static std::shared_ptr<qv_gles::device_core> core;
};
std::shared_ptr<qv_gles::device_core> D3DCompiler::core;

// The part of a vertex input that a test can fix in advance. Locations are the compiler's choice,
// so they are checked for being distinct and not for their values.
struct input_want
{
    const char *semantic;
    uint32_t index;
};

TEST_F(D3DCompiler, EveryTargetCompilesWithItsReflection)
{
    ASSERT_TRUE(core);
    // What one program must reflect. Samplers are written as texture register, sampler register,
    // unit, so {2, 1, 17} means t2 through s1 on unit 17. Inputs are listed for the vertex
    // programs; the pixel, geometry and compute programs expect an empty list.
    struct program_case
    {
        const char *what, *text, *entry, *target;
        qv_shader_stage stage;
        std::vector<input_want> inputs;
        std::vector<qv_shader_sampler> samplers;
        // The binding is the register moved by a base for the stage: b0 of the vertex stage stays
        // at 0, while b1 of the pixel stage lands at 17.
        std::vector<std::pair<uint32_t, uint32_t>> cbuffers; // register, binding
        std::vector<qv_shader_uav> uavs;
    } cases[] = {
        {"stock vertex 4.0",
         stock_vs,
         "main",
         "vs_4_0",
         qv_shader_stage::vertex,
         {{"POSITION", 0}, {"TEXCOORD", 0}, {"COLOR", 0}},
         {},
         {{0, 0}},
         {}},
        {"stock pixel 4.0",
         stock_ps,
         "main",
         "ps_4_0",
         qv_shader_stage::pixel,
         {},
         {{0, 0, 16}},
         {},
         {}},
        {"sprite geometry 4.0",
         sprite_gs,
         "main",
         "gs_4_0",
         qv_shader_stage::geometry,
         {},
         {},
         {},
         {}},
        {"pass vertex 5.0",
         pass_vs,
         "main",
         "vs_5_0",
         qv_shader_stage::vertex,
         {{"TEXCOORD", 0}, {"TEXCOORD", 1}},
         {},
         {},
         {}},
        {"pass pixel 5.0",
         pass_ps,
         "main",
         "ps_5_0",
         qv_shader_stage::pixel,
         {},
         {{0, 1, 16}, {2, 1, 17}},
         {{1, 17}},
         {}},
        {"mip compute 5.0",
         mip_cs,
         "main",
         "cs_5_0",
         qv_shader_stage::compute,
         {},
         {{0, UINT32_MAX, 0}},
         {{0, 0}},
         {{0, 0}}},
    };
    for (const program_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        qv_shader_reflection r;
        std::string error;
        ASSERT_TRUE(compile_hlsl(c.text, c.entry, c.target, &r, &error)) << error;
        EXPECT_EQ(r.stage, c.stage);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. GLSL needs its #version line ahead of all other code.
        EXPECT_EQ(r.glsl.rfind("#version 320 es", 0), 0u);

        // The sizes are asserted, not just expected, because the loops below index both lists by
        // the same i and would run past the shorter one.
        ASSERT_EQ(r.inputs.size(), c.inputs.size());
        std::vector<uint32_t> locations;
        for (size_t i = 0; i < c.inputs.size(); i++)
        {
            EXPECT_EQ(r.inputs[i].semantic, c.inputs[i].semantic);
            EXPECT_EQ(r.inputs[i].semantic_index, c.inputs[i].index);
            locations.push_back(r.inputs[i].location);
        }
        // std::unique drops only neighbouring duplicates, so the list is sorted first. Locations
        // 1, 0, 1 become 0, 1, 1, and unique then returns an iterator before end(), which fails
        // the check. With no repeats it returns end().
        std::sort(locations.begin(), locations.end());
        EXPECT_EQ(std::unique(locations.begin(), locations.end()), locations.end())
            << "two inputs share a location";

        ASSERT_EQ(r.samplers.size(), c.samplers.size());
        for (size_t i = 0; i < c.samplers.size(); i++)
        {
            // Pairs are searched for and not compared by position, so the compiler may list
            // samplers in whatever order it likes.
            bool found = false;
            for (const qv_shader_sampler &s : r.samplers)
                found |= s.texture_register == c.samplers[i].texture_register &&
                         s.sampler_register == c.samplers[i].sampler_register;
            EXPECT_TRUE(found) << "t" << c.samplers[i].texture_register << "/s"
                               << c.samplers[i].sampler_register;
            // The unit is held to a lower bound: it must not fall below the stage's base, where it
            // could take a unit belonging to another stage. Since the sizes match, the index i
            // visits each reflected sampler once.
            EXPECT_GE(r.samplers[i].unit, qv_shader_stage_binding_base(c.stage));
        }
        // Constant buffers, unlike samplers, are compared by position and with their exact
        // binding, since a caller binds its buffer to that number. A size of zero would mean that
        // the block's layout was not reflected.
        ASSERT_EQ(r.cbuffers.size(), c.cbuffers.size());
        for (size_t i = 0; i < c.cbuffers.size(); i++)
        {
            EXPECT_EQ(r.cbuffers[i].reg, c.cbuffers[i].first);
            EXPECT_EQ(r.cbuffers[i].binding, c.cbuffers[i].second);
            EXPECT_GT(r.cbuffers[i].size, 0u);
        }
        ASSERT_EQ(r.uavs.size(), c.uavs.size());
        for (size_t i = 0; i < c.uavs.size(); i++)
            EXPECT_EQ(r.uavs[i].reg, c.uavs[i].reg);
        if (c.stage == qv_shader_stage::compute)
        {
            EXPECT_EQ(r.local_size[0], 8u);
            EXPECT_EQ(r.local_size[1], 8u);
            EXPECT_EQ(r.local_size[2], 1u);
        }

        // The text is real GLSL ES for this context.
        std::string log;
        // A compute shader makes a complete program by itself, so it can be linked here. The
        // graphics stages are only compiled in this test and are linked in combinations by the
        // next one.
        GLuint prog = c.stage == qv_shader_stage::compute ? link_program({&r}, &log) : 0;
        if (c.stage == qv_shader_stage::compute)
        {
            EXPECT_NE(prog, 0u) << log;
            glDeleteProgram(prog);
        }
        else
        {
            // Indexed by the numeric value of the stage, so the order must follow qv_shader_stage:
            // vertex 0, pixel 1, geometry 2. Compute never reaches this branch.
            static const GLenum kinds[] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER,
                                           GL_GEOMETRY_SHADER};
            GLuint sh = glCreateShader(kinds[(int)c.stage]);
            const char *p = r.glsl.c_str();
            glShaderSource(sh, 1, &p, nullptr);
            glCompileShader(sh);
            GLint ok = 0;
            glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
            // Zero filled and read with one byte held back, so the text stays terminated even when
            // the driver writes no log.
            char buf[2048] = {};
            glGetShaderInfoLog(sh, sizeof(buf) - 1, nullptr, buf);
            EXPECT_TRUE(ok) << buf << "\n" << r.glsl;
            glDeleteShader(sh);
        }
    }
}

// Stages compiled apart link by semantics, and a cbuffer of the same register in two stages
// does not collide.
TEST_F(D3DCompiler, StagesCompiledApartLinkTogether)
{
    ASSERT_TRUE(core);
    qv_shader_reflection vs, ps, gs, pvs, pps;
    // The reflections are kept as locals because the program lists below hold pointers to them.
    // The geometry text is built for 4.0 and the others for 5.0, so linking must also work across
    // shader models.
    ASSERT_TRUE(compile_hlsl(stock_vs, "main", "vs_5_0", &vs));
    ASSERT_TRUE(compile_hlsl(stock_ps, "main", "ps_5_0", &ps));
    ASSERT_TRUE(compile_hlsl(sprite_gs, "main", "gs_4_0", &gs));
    ASSERT_TRUE(compile_hlsl(pass_vs, "main", "vs_5_0", &pvs));
    ASSERT_TRUE(compile_hlsl(pass_ps, "main", "ps_5_0", &pps));
    // Repeats the vertex shader's block, name and register included, in a pixel shader. In
    // Direct3D the two stages have separate b0 slots that may hold different buffers.
    const char *const same_block_ps = R"(
cbuffer Uniforms : register(b0) { float4x4 mvp; };
struct VSOut { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; float4 color : COLOR; };
float4 main(VSOut i) : SV_TARGET { return i.color * mvp[0]; }
)";
    qv_shader_reflection same;
    ASSERT_TRUE(compile_hlsl(same_block_ps, "main", "ps_5_0", &same));
    ASSERT_EQ(same.cbuffers.size(), 1u);
    // GL has one set of uniform block bindings for the whole program. With equal numbers here, a
    // buffer bound for one stage would replace the other stage's buffer.
    EXPECT_NE(same.cbuffers[0].binding, vs.cbuffers[0].binding);

    // The same vs and ps are linked both directly and with gs between them, so the names that the
    // stages exchange must agree in either arrangement without compiling again.
    const std::vector<std::vector<const qv_shader_reflection *>> programs = {
        {&vs, &ps}, {&vs, &gs, &ps}, {&pvs, &pps}, {&vs, &same}};
    for (const auto &p : programs)
    {
        std::string log;
        GLuint prog = link_program(p, &log);
        // A failed link is reported without ending the test, so the remaining combinations still
        // run. Deleting program 0 is silently ignored by GL.
        EXPECT_NE(prog, 0u) << log;
        glDeleteProgram(prog);
    }
}

TEST_F(D3DCompiler, BrokenTextsFailWithTheCompilersMessage)
{
    // The message is a fragment that must occur somewhere in the error text, which leaves the rest
    // of the wording free. Errors in the HLSL give E_FAIL, while a target the compiler does not
    // know is a bad argument and gives E_INVALIDARG.
    struct broken
    {
        const char *what, *text, *entry, *target, *message;
        HRESULT hr;
    } cases[] = {
        {"undeclared function", "float4 main() : SV_TARGET { return nowhere(1.0); }", "main",
         "ps_5_0", "nowhere", E_FAIL},
        {"syntax error", "float4 main( : SV_TARGET { return 1; }", "main", "ps_4_0", "test.hlsl",
         E_FAIL},
        {"missing entry point", stock_ps, "PSMain", "ps_5_0", "PSMain", E_FAIL},
        {"unsupported target", stock_ps, "main", "ps_6_0", "unsupported target", E_INVALIDARG},
    };
    for (const broken &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as a non-null dummy so that the null check below proves the call itself cleared
        // the output on failure. The dummy must never be dereferenced or released.
        ID3DBlob *code = reinterpret_cast<ID3DBlob *>(1), *errors = nullptr;
        // The source name given here has to appear in the message of the syntax error case. The
        // length leaves out the terminating zero, so the compiler must go by the size.
        HRESULT hr = D3DCompile(c.text, std::strlen(c.text), "test.hlsl", nullptr, nullptr, c.entry,
                                c.target, 0, 0, &code, &errors);
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(code, nullptr);
        ASSERT_NE(errors, nullptr);
        const char *text = (const char *)errors->GetBufferPointer();
        // The blob's size counts the terminating zero. This has to hold before the next line
        // builds a std::string from the bare pointer, which reads up to the first zero.
        EXPECT_EQ(text[errors->GetBufferSize() - 1], '\0');
        EXPECT_NE(std::string(text).find(c.message), std::string::npos) << text;
        errors->Release();
    }
}

TEST_F(D3DCompiler, FromFileReadsTheFileOrSaysItCannot)
{
    std::string dir = std::getenv("QV_TEST_HOME") ? std::getenv("QV_TEST_HOME") : "/tmp";
    std::string path = dir + "/stock_ps.hlsl";
    {
        // The inner scope closes the stream, which flushes the text to disk before the compiler
        // opens the file.
        std::ofstream f(path);
        f << stock_ps;
    }
    // Widens one byte at a time, which is right for plain ASCII paths but would not decode UTF-8.
    std::wstring wide(path.begin(), path.end());
    ID3DBlob *code = nullptr, *errors = nullptr;
    ASSERT_EQ(
        D3DCompileFromFile(wide.c_str(), nullptr, nullptr, "main", "ps_5_0", 0, 0, &code, &errors),
        S_OK);
    ASSERT_NE(code, nullptr);
    qv_shader_reflection r;
    // The code blob holds a serialized reflection, not Direct3D bytecode, so reading it back shows
    // that the file was really compiled.
    EXPECT_TRUE(qv_shader_reflection_read(code->GetBufferPointer(), code->GetBufferSize(), &r));
    code->Release();
    // Windows separators name the same file.
    std::wstring backslashed = wide;
    std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
    ASSERT_EQ(D3DCompileFromFile(backslashed.c_str(), nullptr, nullptr, "main", "ps_5_0", 0, 0,
                                 &code, &errors),
              S_OK);
    code->Release();

    // After the release above, code still holds its old non-null address. The null check after
    // this call therefore shows that a failed open clears the output, and the message must name
    // the path that was asked for.
    std::wstring missing = wide + L".missing";
    EXPECT_TRUE(FAILED(D3DCompileFromFile(missing.c_str(), nullptr, nullptr, "main", "ps_5_0", 0, 0,
                                          &code, &errors)));
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string((const char *)errors->GetBufferPointer()).find(".missing"),
              std::string::npos);
    errors->Release();
    std::remove(path.c_str());
}

// A plain TEST without the fixture, because writing and reading a reflection touches no GL state.
// The values are made up and need not come from a real compile.
TEST(D3DShaderReflection, TruncatedOrForeignBytesAreRefused)
{
    qv_shader_reflection r;
    r.stage = qv_shader_stage::pixel;
    r.glsl = "#version 320 es\nvoid main(){}\n";
    r.inputs.push_back({"TEXCOORD", 1, 3});
    r.samplers.push_back({2, 1, 17});
    r.cbuffers.push_back({1, 17, 48});
    std::vector<uint8_t> bytes = qv_shader_reflection_write(r);
    qv_shader_reflection back;
    ASSERT_TRUE(qv_shader_reflection_read(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.glsl, r.glsl);
    ASSERT_EQ(back.samplers.size(), 1u);
    EXPECT_EQ(back.samplers[0].unit, 17u);
    // Each shorter length, zero included, must be refused, so no field may be optional at the end
    // and a cut inside a string or a list has to be noticed.
    for (size_t n = 0; n < bytes.size(); n++)
        EXPECT_FALSE(qv_shader_reflection_read(bytes.data(), n, &back)) << "truncated at " << n;
    // Flipping one bit of the first byte while keeping the full length shows that the reader
    // checks how the data begins, not just how long it is.
    bytes[0] ^= 1;
    EXPECT_FALSE(qv_shader_reflection_read(bytes.data(), bytes.size(), &back));
}

} // namespace
