// The GL state machine on Mesa's real OpenGL ES: the core's state survives the frontend's use of
// the shared context, the frontend gets its defaults back, and the wrappers' caches and deferred
// bindings do what the core relies on.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "glsm/glsm.h"
#include "glsm/glsmsym.h"
#include "support/egl_headless.h"

// Runs the wrappers against a live headless context and checks them from outside. The fixture
// creates the context, initialises the state machine through the environment callback, then resets
// it and sets it up, in that order. The tests change state with vgl calls and read it back with
// plain gl calls, which go past the wrappers' record, so a plain call also serves to play the
// frontend or to plant a value the record does not know. GLSM_CTL_STATE_UNBIND hands the context
// to the frontend and GLSM_CTL_STATE_BIND takes it back. The callbacks carry no user pointer, so
// they reach the current fixture through globals.
extern uint32_t EnableFBEmulation;

namespace
{

// Borrowed from the fixture: set in SetUp before the first control command, null again after
// TearDown. current_framebuffer dereferences it unchecked, so it may run only between the two.
qvtest::EglHeadless *g_egl = nullptr;
// The structure the state machine handed to environment(), not a copy and not owned here. SetUp
// reads from it what the core asked for.
vexa_hw_render_callback *g_accepted = nullptr;

uintptr_t current_framebuffer()
{
    return g_egl->framebuffer();
}

vexa_proc_address_t proc_address(const char *sym)
{
    return reinterpret_cast<vexa_proc_address_t>(qvtest::EglHeadless::proc(sym));
}

// Accepts the hardware render request alone and refuses every other command. It fills both
// callbacks into the caller's own structure, which is how the state machine learns them.
bool environment(unsigned cmd, void *data)
{
    if (cmd != VEXA_ENVIRONMENT_SET_HW_RENDER)
        return false;
    g_accepted = static_cast<vexa_hw_render_callback *>(data);
    g_accepted->get_current_framebuffer = current_framebuffer;
    g_accepted->get_proc_address = proc_address;
    return true;
}

GLint get_int(GLenum pname)
{
    // A failed query leaves the variable untouched, so it shows as -1 and matches none of the
    // expected values.
    GLint value = -1;
    glGetIntegerv(pname, &value);
    return value;
}

// Creates the program through the wrapper, so that the uniform cache can learn of it, and does the
// rest with plain GL. It binds nothing; callers choose between vglUseProgram and glUseProgram. A
// failed link is reported, but the name is still returned.
GLuint make_program(const char *fragment_body)
{
    const char *vs = "#version 300 es\nin vec4 aPos;\nvoid main() { gl_Position = aPos; }\n";
    // The version directive must be the first line of the source, so bodies are passed without
    // one. The string has to outlive the loop, which holds a pointer into it.
    std::string fs = std::string("#version 300 es\nprecision mediump float;\n") + fragment_body;
    GLuint program = vglCreateProgram();
    for (auto [type, text] :
         {std::pair<GLenum, const char *>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs.c_str()}})
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // A shader still attached is only marked for deletion, so the program can link with it
        // afterwards.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

// A texture-backed framebuffer of the core's own, made through the wrappers.
struct CoreTarget
{
    GLuint fbo = 0, color = 0, depth = 0;
    // Leaves the new framebuffer bound in the wrappers and no 2D texture on the active unit. Tests
    // that need another binding must set it after this call.
    void make(int w, int h)
    {
        vglGenFramebuffers(1, &fbo);
        vglGenTextures(1, &color);
        vglBindTexture(GL_TEXTURE_2D, color);
        // A plain call, which gives storage to whatever GL itself has bound. It therefore relies
        // on vglBindTexture having reached GL at once, unlike a framebuffer binding.
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
        vglBindTexture(GL_TEXTURE_2D, 0);
        vglBindFramebuffer(GL_FRAMEBUFFER, fbo);
        vglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        // Asked through the wrapper because the framebuffer binding may not have reached GL yet. A
        // failed ASSERT returns from make() alone; the calling test goes on.
        ASSERT_EQ(vglCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
};

// Binds the read framebuffer behind the wrappers and leaves it so, while the draw binding stays.
// Check GL_READ_FRAMEBUFFER_BINDING before calling this, not after.
std::array<uint8_t, 4> pixel_of(GLuint fbo, int x, int y)
{
    std::array<uint8_t, 4> p{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

class Glsm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(egl.create(64, 64)) << egl.error();
        // Must precede the control commands, since the callbacks they may use go through this
        // pointer.
        g_egl = &egl;
        glsm_ctx_params_t params{};
        params.environ_cb = environment;
        params.stencil = false;
        ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &params));
        // Shows that the init command reached environment(); the next checks dereference the
        // pointer.
        ASSERT_NE(g_accepted, nullptr);
        EXPECT_EQ(g_accepted->context_type, VEXA_HW_CONTEXT_OPENGLES3);
        EXPECT_TRUE(g_accepted->depth && g_accepted->bottom_left_origin &&
                    g_accepted->cache_context);
        ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_RESET, nullptr));
        ASSERT_TRUE(glsm_ctl(GLSM_CTL_STATE_SETUP, nullptr));
        EnableFBEmulation = 1;
    }
    void TearDown() override
    {
        // The context is a member and is destroyed after TearDown, so the global would otherwise
        // dangle.
        g_egl = nullptr;
    }
    // GoogleTest builds a new fixture object for each test, so every test starts with a new
    // context.
    qvtest::EglHeadless egl;
};

TEST_F(Glsm, ControlCommandsAnswerAsDocumented)
{
    EXPECT_TRUE(glsm_ctl(GLSM_CTL_NONE, nullptr));
    EXPECT_FALSE(glsm_ctl(GLSM_CTL_IS_IMM_VBO, nullptr));
    EXPECT_FALSE(glsm_ctl(GLSM_CTL_IMM_VBO_DRAW, nullptr));
    EXPECT_TRUE(glsm_ctl(static_cast<glsm_state_ctl>(13), nullptr));
    EXPECT_FALSE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, nullptr));
    // Zeroed parameters hold a null environ_cb, which the init command must refuse instead of
    // calling.
    glsm_ctx_params_t no_env{};
    EXPECT_FALSE(glsm_ctl(GLSM_CTL_STATE_CONTEXT_INIT, &no_env));
    glsm_ctx_proc_address_t proc{};
    ASSERT_TRUE(glsm_ctl(GLSM_CTL_PROC_ADDRESS_GET, &proc));
    // The same pointer that environment() supplied must come back, so it has passed through the
    // state machine unchanged.
    EXPECT_EQ(proc.addr, proc_address);
    EXPECT_NE(glsm_get_proc_address("glClear"), nullptr);
}

// The frontend works on the context between two core stretches; each side finds its own state.
TEST_F(Glsm, CoreStateSurvivesTheFrontendAndTheFrontendGetsDefaults)
{
    CoreTarget target;
    target.make(64, 64);
    GLuint tex[2] = {0, 0};
    vglGenTextures(2, tex);
    vglActiveTexture(GL_TEXTURE0);
    vglBindTexture(GL_TEXTURE_2D, tex[0]);
    // Unit 1 stays active with a different texture from unit 0, so that the active unit and both
    // units' bindings can be told apart after the return.
    vglActiveTexture(GL_TEXTURE1);
    vglBindTexture(GL_TEXTURE_2D, tex[1]);
    GLuint buffers[2] = {0, 0};
    vglGenBuffers(2, buffers);
    vglBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    vglBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    GLuint program = make_program("out vec4 c; void main() { c = vec4(1.0); }\n");
    vglUseProgram(program);
    // All four numbers differ, here and in the scissor box, so a swapped field would show.
    vglViewport(1, 2, 30, 40);
    vglScissor(3, 4, 20, 10);
    vglEnable(SGL_SCISSOR_TEST);
    // Takes GL's own enum and a draw buffer, where vglEnable takes an SGL index. Both must end in
    // the same record, or the bind below would not restore blending.
    vglEnablei(GL_BLEND, 0);
    vglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    vglBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    // Uses the framebuffer, so that its deferred binding is really in GL before the unbind has to
    // clear it.
    vglClear(GL_COLOR_BUFFER_BIT);

    glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(get_int(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(get_int(GL_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(get_int(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), 0);

    // The frontend draws with its own state.
    GLuint theirs[3];
    glGenTextures(1, &theirs[0]);
    glGenBuffers(2, &theirs[1]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, theirs[0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, theirs[0]);
    glBindBuffer(GL_ARRAY_BUFFER, theirs[1]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, theirs[2]);
    glBindFramebuffer(GL_FRAMEBUFFER, egl.framebuffer());
    // Blending ends up off with other factors, the opposite of the core's state, so the bind has
    // to set both again.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    GLuint their_program = make_program("out vec4 c; void main() { c = vec4(0.5); }\n");
    glUseProgram(their_program);
    glViewport(0, 0, 64, 64);
    glScissor(0, 0, 64, 64);

    glsm_ctl(GLSM_CTL_STATE_BIND, nullptr);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
    EXPECT_EQ(get_int(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[0]));
    EXPECT_EQ(get_int(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[1]));
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{1, 2, 30, 40}));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{3, 4, 20, 10}));
    // Unit 1 is read first because it should be the active one; the plain switch to unit 0 is
    // undone afterwards to keep GL in step with the record.
    EXPECT_EQ(get_int(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(tex[1]));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(get_int(GL_TEXTURE_BINDING_2D), static_cast<GLint>(tex[0]));
    glActiveTexture(GL_TEXTURE1);
    // With frame-buffer emulation the core's framebuffer comes back at its first use.
    vglClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(get_int(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(target.fbo));

    // Indexed disables reach the record too: unbind then leaves blending as it is (off).
    vglDisablei(GL_BLEND, 0);
    glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
    glsm_ctl(GLSM_CTL_STATE_BIND, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
}

TEST_F(Glsm, FramebufferBindingsAreDeferredAndZeroIsTheFrontends)
{
    CoreTarget a, b;
    a.make(64, 64);
    b.make(64, 64);
    vglBindFramebuffer(GL_FRAMEBUFFER, a.fbo);
    // Replaces the first binding before anything used it, so the clear must land in b alone.
    vglBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
    vglClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    vglClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pixel_of(b.fbo, 5, 5), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_NE(pixel_of(a.fbo, 5, 5)[0], 255);

    // Name 0 is the frontend's framebuffer, and clearing through the buffer form clears.
    vglBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLfloat green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Carries its own colour: green in the result shows that the red clear colour set earlier
    // played no part.
    vglClearBufferfv(GL_COLOR, 0, green);
    EXPECT_EQ(pixel_of(egl.framebuffer(), 7, 7), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST_F(Glsm, SameSizeBlitsBecomeImageCopiesBetweenTextureAndRenderbuffer)
{
    CoreTarget src;
    src.make(64, 64);
    vglBindFramebuffer(GL_FRAMEBUFFER, src.fbo);
    vglClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    vglClear(GL_COLOR_BUFFER_BIT);
    // The clear has just applied src.fbo, so this is the binding an image copy must leave alone.
    const GLint drawBefore = get_int(GL_DRAW_FRAMEBUFFER_BINDING);

    // Into the frontend's framebuffer, whose colour is a renderbuffer.
    vglBindFramebuffer(GL_READ_FRAMEBUFFER, src.fbo);
    vglBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    vglBlitFramebuffer(0, 0, 32, 32, 0, 0, 32, 32, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(get_int(GL_DRAW_FRAMEBUFFER_BINDING), drawBefore)
        << "an image copy binds no framebuffer";
    glFinish();
    EXPECT_EQ(pixel_of(egl.framebuffer(), 10, 10), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // Lies outside the 32x32 area copied, so it must not have turned blue.
    EXPECT_NE(pixel_of(egl.framebuffer(), 40, 40)[2], 255);

    // A scaled blit is a blit, with both bindings applied.
    vglBlitFramebuffer(0, 0, 32, 32, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    EXPECT_EQ(get_int(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(egl.framebuffer()));
    EXPECT_EQ(get_int(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(src.fbo));
    EXPECT_EQ(pixel_of(egl.framebuffer(), 40, 40), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(Glsm, UniformCacheSkipsRepeatsAndKeepsUnfittingCallsOut)
{
    GLuint program =
        make_program("uniform int uValue; out vec4 c; void main() { c = vec4(float(uValue)); }\n");
    vglUseProgram(program);
    GLint loc = glGetUniformLocation(program, "uValue");
    ASSERT_GE(loc, 0);
    GLint value = -1;

    // The first set after creation is sent even when it equals GL's default.
    glUniform1i(loc, 5);
    vglUniform1i(loc, 0);
    glGetUniformiv(program, loc, &value);
    EXPECT_EQ(value, 0);

    // A repeat is skipped: a value set behind the cache stays.
    glUniform1i(loc, 5);
    // The cache already holds 0 for this location, so nothing is sent and GL keeps the 5.
    vglUniform1i(loc, 0);
    glGetUniformiv(program, loc, &value);
    EXPECT_EQ(value, 5);

    // Locations without a slot in the cache go to GL (-1 has no effect there).
    vglUniform1i(-1, 3);
    vglUniform4f(4096, 1.0f, 2.0f, 3.0f, 4.0f);
    // Drops an error the call at location 4096 may have raised.
    glGetError();

    // Programs named beyond the cache are not cached either.
    std::vector<GLuint> filler;
    GLuint big = 0;
    // Ends on the first name of 1030 or above, which is kept out of filler and so survives the
    // deletion. The size limit stops the loop if names never get that high, and the assertion then
    // fails.
    while ((big = vglCreateProgram()) < 1030 && filler.size() < 4096)
        filler.push_back(big);
    ASSERT_GE(big, 1030u);
    for (GLuint p : filler)
        glDeleteProgram(p);
    // Built by hand because make_program would create a program of its own, with a name not under
    // the test's control.
    const char *vs = "#version 300 es\nin vec4 aPos;\nvoid main() { gl_Position = aPos; }\n";
    const char *fs = "#version 300 es\nprecision mediump float;\nuniform int uValue; out vec4 c;\n"
                     "void main() { c = vec4(float(uValue)); }\n";
    for (auto [type, text] :
         {std::pair<GLenum, const char *>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}})
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(big, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(big);
    vglUseProgram(big);
    loc = glGetUniformLocation(big, "uValue");
    vglUniform1i(loc, 7);
    // With a cache, the second 7 would count as a repeat and this 1 would stay; reading 7 shows
    // that both calls were sent.
    glUniform1i(loc, 1);
    vglUniform1i(loc, 7);
    glGetUniformiv(big, loc, &value);
    EXPECT_EQ(value, 7);
}

// Alpha factors of their own are recorded with the colour's: they come back after the frontend's
// stretch, and a later two-factor call of the same colour factors sets the alpha's back to them.
TEST_F(Glsm, SeparateAlphaFactorsAreRecordedWithTheColours)
{
    vglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    vglBlendFuncColorAlpha(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_SRC_ALPHA), GL_ZERO);
    EXPECT_EQ(get_int(GL_BLEND_DST_ALPHA), GL_ONE);

    glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
    EXPECT_EQ(get_int(GL_BLEND_SRC_ALPHA), GL_ONE);
    // Moves every factor away from the core's, so the values read after the bind must have been
    // written by it.
    glBlendFunc(GL_ONE, GL_ONE);
    glsm_ctl(GLSM_CTL_STATE_BIND, nullptr);
    EXPECT_EQ(get_int(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_SRC_ALPHA), GL_ZERO);
    EXPECT_EQ(get_int(GL_BLEND_DST_ALPHA), GL_ONE);

    // The colour factors equal the recorded ones. A repeat check on those alone would skip the
    // call and leave alpha at GL_ZERO and GL_ONE.
    vglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
    EXPECT_EQ(get_int(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    // A second round trip checks that the record, and not just GL, took the new alpha factors.
    glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
    glsm_ctl(GLSM_CTL_STATE_BIND, nullptr);
    EXPECT_EQ(get_int(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
    glsm_ctl(GLSM_CTL_STATE_UNBIND, nullptr);
}

TEST_F(Glsm, CapabilityWrappersTakeIndicesAndSkipRepeats)
{
    vglEnable(SGL_DEPTH_TEST);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST); // behind the record
    vglEnable(SGL_DEPTH_TEST);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "the repeat is skipped";
    // The wrapper answers from its record, so it still says enabled while GL has the test off.
    EXPECT_TRUE(vglIsEnabled(SGL_DEPTH_TEST));
    vglEnable(SGL_DEPTH_CLAMP); // no such capability on OpenGL ES
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // An index past the end of the table must be ignored when set and read as disabled.
    vglEnable(SGL_CAP_MAX + 3);
    EXPECT_FALSE(vglIsEnabled(SGL_CAP_MAX + 3));
}

} // namespace
