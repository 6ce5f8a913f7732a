// The device core's format table on the real context: what CheckFormatSupport will answer, and
// that each format, uploaded in Direct3D's byte layout, samples as Direct3D's components through
// shaders from the compiler, with row 0 on top.
#include "gles_host.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using qv_gles::support1_render_target;
using qv_gles::support1_shader_sample;
using qv_gles::support1_texture2d;

// Builds a new core for each test, so framebuffers and other state cached by one test do not reach
// the next. A failed assertion in SetUp makes GoogleTest skip the test body, so the tests use core
// without checking it again.
class GlesCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core = qv_gles::device_core::create();
        ASSERT_TRUE(core);
    }
    std::shared_ptr<qv_gles::device_core> core;
};

TEST_F(GlesCore, FormatSupportComesFromTheContext)
{
    const uint32_t tex_sample = support1_texture2d | support1_shader_sample;
    // Bits in has must all be set and bits in lacks must all be clear. A bit in neither is left
    // open, as with render target support for the 16-bit float format, which depends on the
    // context. For the unknown format, ~0u demands that no bit is set.
    struct want
    {
        DXGI_FORMAT format;
        uint32_t has, lacks;
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, tex_sample | support1_render_target, 0},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, tex_sample | support1_render_target, 0},
        {DXGI_FORMAT_B5G6R5_UNORM, tex_sample | support1_render_target, 0},
        // Swizzled formats sample right but would render the stored channels.
        {DXGI_FORMAT_B8G8R8A8_UNORM, tex_sample, support1_render_target},
        {DXGI_FORMAT_B8G8R8X8_UNORM, tex_sample, support1_render_target},
        {DXGI_FORMAT_A8_UNORM, tex_sample, support1_render_target},
        {DXGI_FORMAT_B4G4R4A4_UNORM, tex_sample, support1_render_target},
        // Integer formats are never filtered.
        {DXGI_FORMAT_R8G8B8A8_UINT, support1_texture2d | support1_render_target,
         support1_shader_sample},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, tex_sample, 0},
        {DXGI_FORMAT_UNKNOWN, 0, ~0u},
    };
    for (const want &w : cases)
    {
        uint32_t s = core->format_support1(w.format);
        EXPECT_EQ(s & w.has, w.has) << "format " << w.format;
        EXPECT_EQ(s & w.lacks, 0u) << "format " << w.format;
    }
    // Typed stores follow the same split as rendering: a shader store writes the channels as they
    // are stored, so the BGRA format, which is swizzled only when sampled, must not offer them.
    EXPECT_TRUE(core->format_support2(DXGI_FORMAT_R8G8B8A8_UNORM) &
                qv_gles::support2_uav_typed_store);
    EXPECT_FALSE(core->format_support2(DXGI_FORMAT_B8G8R8A8_UNORM) &
                 qv_gles::support2_uav_typed_store);
}

// Passes positions through with no flip of its own, so the orientation seen in the result comes
// from the compiled GLSL and the upload.
const char *const quad_vs = R"(
struct Out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
Out main(float2 pos : POSITION, float2 uv : TEXCOORD0) { Out o; o.pos = float4(pos, 0, 1); o.uv = uv; return o; }
)";
const char *const quad_ps = R"(
Texture2D tex : register(t0);
SamplerState smp : register(s0);
struct Out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };
float4 main(Out i) : SV_TARGET { return tex.Sample(smp, i.uv); }
)";

// Draws `format` texels (1 wide, 2 high: top then bottom) over a 1x2 RGBA8 target and answers the
// target's rows, top first.
std::vector<uint8_t> draw_through(qv_gles::device_core &core, DXGI_FORMAT format,
                                  const void *texels, size_t pitch)
{
    // Failures are added by hand because GoogleTest's ASSERT macros need a function returning
    // void. The empty vector tells the caller that nothing was drawn, and the caller asserts the
    // size before splitting it.
    qv_shader_reflection vs, ps;
    std::string log;
    if (!compile_hlsl(quad_vs, "main", "vs_5_0", &vs, &log) ||
        !compile_hlsl(quad_ps, "main", "ps_5_0", &ps, &log))
    {
        ADD_FAILURE() << log;
        return {};
    }
    GLuint prog = link_program({&vs, &ps}, &log);
    if (!prog)
    {
        ADD_FAILURE() << log;
        return {};
    }
    const qv_gles::format_info *f = qv_gles::format_lookup(format);
    GLuint tex = 0, target = 0;
    glGenTextures(1, &tex);
    // The texture goes on the unit that the reflection assigned. No sampler uniform is set
    // anywhere in this function, so the unit must already be fixed in the program.
    glActiveTexture(GL_TEXTURE0 + ps.samplers.at(0).unit);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Neither call is given the texture's name, so both work on the texture bound to the active
    // unit, and the two lines above must come first. The upload takes rows at the given pitch, top
    // row first.
    EXPECT_TRUE(qv_gles::create_storage(f, 1, 1, 2));
    EXPECT_TRUE(qv_gles::upload_rect(f, 0, 0, 0, 1, 2, texels, pitch));
    // Nearest filtering makes each target pixel take exactly one texel, so the bytes can be
    // compared without any blending between the two rows.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Leaves the source's unit before binding the target. Binding on the same unit would replace
    // the source texture, and the draw would then sample the image it is rendering to.
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 2);
    glBindFramebuffer(GL_FRAMEBUFFER, core.framebuffer_for(target));
    glViewport(0, 0, 1, 2);

    // Direct3D's top-left corner (-1, 1) takes uv (0, 0), the texture's top row.
    const float verts[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    GLuint vbo = 0, vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(verts), verts, GL_STATIC_DRAW);
    // Locations come from the reflection and are matched by semantic, because the compiler chooses
    // them. With a buffer bound, the pointer argument is a byte offset into it: 0 for POSITION, 8
    // for the uv.
    for (const qv_shader_input &in : vs.inputs)
    {
        glEnableVertexAttribArray(in.location);
        glVertexAttribPointer(in.location, 2, GL_FLOAT, GL_FALSE, 16,
                              (const void *)(uintptr_t)(in.semantic == "POSITION" ? 0 : 8));
    }
    glUseProgram(prog);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<uint8_t> out(8);
    // GL returns row y = 0 first, and nothing is flipped here, so Direct3D's top row must have
    // been rendered at y = 0. A row is 4 bytes, which meets the default pack alignment, so 8 bytes
    // hold both rows.
    glReadPixels(0, 0, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, out.data());

    // The framebuffer is unbound and the core forgets the texture before it is deleted. GL may
    // hand the same name out again for the next case, which must not meet a framebuffer made for
    // the old texture.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    core.forget_texture(target);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &tex);
    glDeleteTextures(1, &target);
    glDeleteProgram(prog);
    return out;
}

TEST_F(GlesCore, FormatsSampleAsDirect3DComponentsTopRowFirst)
{
    struct sample_case
    {
        const char *what;
        DXGI_FORMAT format;
        // Packed 16-bit texels are little endian. For B4G4R4A4, bytes 0x21, 0x43 form 0x4321:
        // alpha 4, red 3, green 2, blue 1. A 4-bit value n widens to n * 17, so the result is
        // 0x33, 0x22, 0x11, 0x44.
        std::vector<uint8_t> top, bottom; // texels in Direct3D byte order
        // Always RGBA as the shader sees it, with Direct3D's defaults for absent channels: R8
        // reads green and blue as 0 and alpha as 255, while A8 reads its colour as 0.
        std::vector<uint8_t> want_top, want_bottom;
    } cases[] = {
        {"R8G8B8A8",
         DXGI_FORMAT_R8G8B8A8_UNORM,
         {10, 20, 30, 40},
         {50, 60, 70, 80},
         {10, 20, 30, 40},
         {50, 60, 70, 80}},
        {"B8G8R8A8",
         DXGI_FORMAT_B8G8R8A8_UNORM,
         {10, 20, 30, 40},
         {1, 2, 3, 4},
         {30, 20, 10, 40},
         {3, 2, 1, 4}},
        {"B8G8R8X8 ignores its top byte",
         DXGI_FORMAT_B8G8R8X8_UNORM,
         {10, 20, 30, 0},
         {1, 2, 3, 7},
         {30, 20, 10, 255},
         {3, 2, 1, 255}},
        {"A8", DXGI_FORMAT_A8_UNORM, {0x80}, {0x10}, {0, 0, 0, 0x80}, {0, 0, 0, 0x10}},
        {"R8", DXGI_FORMAT_R8_UNORM, {0x80}, {0x10}, {0x80, 0, 0, 255}, {0x10, 0, 0, 255}},
        {"B5G6R5",
         DXGI_FORMAT_B5G6R5_UNORM,
         {0x00, 0xF8},
         {0x1F, 0x00},
         {255, 0, 0, 255},
         {0, 0, 255, 255}},
        {"B5G5R5A1",
         DXGI_FORMAT_B5G5R5A1_UNORM,
         {0x00, 0xFC},
         {0x1F, 0x00},
         {255, 0, 0, 255},
         {0, 0, 255, 0}},
        {"B4G4R4A4",
         DXGI_FORMAT_B4G4R4A4_UNORM,
         {0x21, 0x43},
         {0x0F, 0xF0},
         {0x33, 0x22, 0x11, 0x44},
         {0, 0, 0xFF, 0xFF}},
    };
    for (const sample_case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rows padded to 8 bytes, as a mapped texture's pitch may be.
        std::vector<uint8_t> texels(16, 0xCD);
        // The rows start at bytes 0 and 8, whatever the texel size. The bytes between keep the
        // 0xCD filler, so an upload that ignored the pitch would take filler as the second row and
        // fail the comparison.
        std::memcpy(texels.data(), c.top.data(), c.top.size());
        std::memcpy(texels.data() + 8, c.bottom.data(), c.bottom.size());
        std::vector<uint8_t> got = draw_through(*core, c.format, texels.data(), 8);
        ASSERT_EQ(got.size(), 8u);
        std::vector<uint8_t> top(got.begin(), got.begin() + 4), bottom(got.begin() + 4, got.end());
        EXPECT_EQ(top, c.want_top);
        EXPECT_EQ(bottom, c.want_bottom);
    }
}

} // namespace

namespace
{

// A point in the upper half of Direct3D's clip space, widened into a quad by a geometry stage,
// must land in the top rows (row 0 first), with or without the geometry stage in between.
TEST_F(GlesCore, GeometryStageKeepsDirect3DOrientation)
{
    const char *vs_text = R"(
struct V { float4 pos : SV_POSITION; float4 color : COLOR; };
V main(float2 pos : POSITION, float4 color : COLOR) { V o; o.pos = float4(pos, 0.5, 1); o.color = color; return o; }
)";
    // With the point at x = 0, the offsets of -1 and 1 stretch the quad across the full width, so
    // reading a single column is enough. The vertical offsets of 0.25 either way make it a quarter
    // of the target high.
    const char *gs_text = R"(
struct V { float4 pos : SV_POSITION; float4 color : COLOR; };
[maxvertexcount(4)]
void main(point V p[1], inout TriangleStream<V> s)
{
    V o = p[0];
    o.pos = p[0].pos + float4(-1.0, 0.25, 0, 0); s.Append(o);
    o.pos = p[0].pos + float4(1.0, 0.25, 0, 0); s.Append(o);
    o.pos = p[0].pos + float4(-1.0, -0.25, 0, 0); s.Append(o);
    o.pos = p[0].pos + float4(1.0, -0.25, 0, 0); s.Append(o);
}
)";
    const char *ps_text = R"(
struct V { float4 pos : SV_POSITION; float4 color : COLOR; };
float4 main(V i) : SV_TARGET { return i.color; }
)";
    qv_shader_reflection vs, gs, ps;
    std::string log;
    ASSERT_TRUE(compile_hlsl(vs_text, "main", "vs_5_0", &vs, &log)) << log;
    ASSERT_TRUE(compile_hlsl(gs_text, "main", "gs_4_0", &gs, &log)) << log;
    ASSERT_TRUE(compile_hlsl(ps_text, "main", "ps_5_0", &ps, &log)) << log;
    // The geometry stage is now the last one before rasterization, so any change to the clip
    // position must be applied there and not a second time in the vertex stage.
    GLuint prog = link_program({&vs, &gs, &ps}, &log);
    ASSERT_NE(prog, 0u) << log;

    GLuint target = 0, vbo = 0, vao = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, core->framebuffer_for(target));
    glViewport(0, 0, 4, 8);
    // Cleared to zero alpha while the quad is drawn with alpha 1, so alpha alone tells covered
    // rows from untouched ones.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The point at y = 0.5 spans clip y 0.25..0.75: rows 1 and 2 of 8, counted from the top.
    const float point[] = {0.0f, 0.5f, 1, 1, 1, 1};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(point), point, GL_STATIC_DRAW);
    for (const qv_shader_input &in : vs.inputs)
    {
        bool pos = in.semantic == "POSITION";
        glEnableVertexAttribArray(in.location);
        // A vertex is 24 bytes: two floats of position, then four of colour starting at byte 8.
        glVertexAttribPointer(in.location, pos ? 2 : 4, GL_FLOAT, GL_FALSE, 24,
                              (const void *)(uintptr_t)(pos ? 0 : 8));
    }
    glUseProgram(prog);
    // The draw mode must be points to match the geometry shader's input; the triangle strip exists
    // only in its output.
    glDrawArrays(GL_POINTS, 0, 1);
    std::vector<uint8_t> rows(4 * 8 * 4);
    glReadPixels(0, 0, 4, 8, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // A row is 4 pixels of 4 bytes, so y * 16 + 3 is the alpha of its first pixel. An upside-down
    // image, or one flipped twice, would light rows 5 and 6 instead. The quad's edges fall exactly
    // on row boundaries, so no row is partly covered.
    for (int y = 0; y < 8; y++)
        EXPECT_EQ(rows[(size_t)y * 16 + 3], (y == 1 || y == 2) ? 255 : 0) << "row " << y;

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    core->forget_texture(target);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &target);
    glDeleteProgram(prog);
}

} // namespace

namespace
{

// A compute stage writes through its u0 register into an RGBA8 texture, as a mipmap pass does:
// the stored values read back as written.
TEST_F(GlesCore, ComputeStageStoresIntoAnRgba8Texture)
{
    // Dividing the ids 0 to 3 by 3.0 spreads red and green from 0 to 1 across the texture, so each
    // pixel has its own value and the corners give exact bytes.
    const char *cs_text = R"(
RWTexture2D<float4> dst : register(u0);
cbuffer Params : register(b0) { float4 colour; };
[numthreads(4, 4, 1)]
void main(uint3 id : SV_DispatchThreadID) { dst[id.xy] = colour * float4(id.x / 3.0, id.y / 3.0, 1, 1); }
)";
    qv_shader_reflection cs;
    std::string log;
    ASSERT_TRUE(compile_hlsl(cs_text, "main", "cs_5_0", &cs, &log)) << log;
    // Both lists are asserted to hold one entry, because their element 0 supplies the binding
    // numbers used below.
    ASSERT_EQ(cs.uavs.size(), 1u);
    ASSERT_EQ(cs.cbuffers.size(), 1u);
    GLuint prog = link_program({&cs}, &log);
    ASSERT_NE(prog, 0u) << log;

    GLuint tex = 0, ubo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // OpenGL ES accepts only textures with immutable storage for image access, so this has to be
    // glTexStorage2D and not glTexImage2D.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    const float colour[4] = {1.0f, 1.0f, 0.5f, 1.0f};
    glGenBuffers(1, &ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(colour), colour, GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, cs.cbuffers[0].binding, ubo);
    glBindImageTexture(cs.uavs[0].binding, tex, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    glUseProgram(prog);
    // One group of 4 x 4 threads covers the 4 x 4 texture exactly, so each pixel is written once.
    glDispatchCompute(1, 1, 1);
    // Image stores are not ordered with later GL work by themselves. The framebuffer bit makes
    // them visible to glReadPixels below, which reads through a framebuffer; without it old
    // contents could come back.
    glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);

    std::vector<uint8_t> px(4 * 4 * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, core->framebuffer_for(tex));
    glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Pixel (0, 0) has zero red and green. Its blue is 0.5 * 1, which is 127.5 of 255 and is
    // stored as 128.
    EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)),
              (std::vector<uint8_t>{0, 0, 128, 255}));
    // Pixel (3, 3) is the sixteenth, so its bytes start at 60. Both ids give 3 / 3.0 = 1, hence
    // full red and green, which shows that the dispatch reached the far corner.
    const size_t last = (3 * 4 + 3) * 4;
    EXPECT_EQ((std::vector<uint8_t>(px.begin() + last, px.begin() + last + 4)),
              (std::vector<uint8_t>{255, 255, 128, 255}));

    core->forget_texture(tex);
    glDeleteTextures(1, &tex);
    glDeleteBuffers(1, &ubo);
    glDeleteProgram(prog);
}

} // namespace
