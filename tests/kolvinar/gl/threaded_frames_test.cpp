// The threaded GL wrapper on Mesa: a producer thread draws a fixed workload through the wr*
// calls while this thread holds the GL context and switches into the command-loop co-thread
// once per frame, as the core glue does. Every frame must come out byte-equal to the same
// workload drawn in direct mode, and the hand-offs must end cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "support/egl_headless.h"
#include "vantric/libco/co.h"

using opengl::FunctionWrapper;

namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kFrames = 8;

void loadTable()
{
#define LOAD(type, name) ptr##name = reinterpret_cast<type>(eglGetProcAddress("gl" #name));
	OPENGL_FUNCTION_TABLE(LOAD)
#undef LOAD
}

template <typename T>
void scribble(std::vector<T>& v)
{
	std::memset(v.data(), 0x5A, v.size() * sizeof(T));
}

const char* kVertex = R"(#version 300 es
in vec2 aPos;
in vec2 aUV;
out vec2 vUV;
void main() { vUV = aUV; gl_Position = vec4(aPos, 0.0, 1.0); })";
const char* kFragment = R"(#version 300 es
precision mediump float;
uniform vec4 uColor[2];
uniform sampler2D uTex;
in vec2 vUV;
out vec4 fragColor;
void main() { fragColor = uColor[0] * texture(uTex, vUV) + uColor[1]; })";

struct Output
{
	std::vector<std::vector<uint8_t>> frames;
	std::vector<std::vector<uint8_t>> mapped;
	std::vector<GLint> viewports;
	bool linked = false;
};

GLuint compile(GLenum type, const char* source)
{
	GLuint shader = FunctionWrapper::wrCreateShader(type);
	std::vector<char> text(source, source + std::strlen(source) + 1);
	const GLchar* strings[] = {text.data()};
	FunctionWrapper::wrShaderSource(shader, 1, strings, nullptr);
	scribble(text);
	FunctionWrapper::wrCompileShader(shader);
	return shader;
}

// The workload; onSwap runs after each swap in direct mode (the frame is then complete).
void workload(GLuint framebuffer, Output& out, const std::function<void()>& onSwap)
{
	GLuint program = FunctionWrapper::wrCreateProgram();
	GLuint vs = compile(GL_VERTEX_SHADER, kVertex);
	GLuint fs = compile(GL_FRAGMENT_SHADER, kFragment);
	FunctionWrapper::wrAttachShader(program, vs);
	FunctionWrapper::wrAttachShader(program, fs);
	std::vector<char> name = {'a', 'U', 'V', 0};
	FunctionWrapper::wrBindAttribLocation(program, 3, name.data());
	scribble(name);
	name = {'a', 'P', 'o', 's', 0};
	FunctionWrapper::wrBindAttribLocation(program, 1, name.data());
	scribble(name);
	FunctionWrapper::wrLinkProgram(program);
	GLint status = 0;
	FunctionWrapper::wrGetProgramiv(program, GL_LINK_STATUS, &status);
	out.linked = status == GL_TRUE;
	const GLint colorLoc = FunctionWrapper::wrGetUniformLocation(program, "uColor");
	const GLint texLoc = FunctionWrapper::wrGetUniformLocation(program, "uTex");

	GLuint texture = 0;
	FunctionWrapper::wrGenTextures(1, &texture);
	FunctionWrapper::wrActiveTexture(GL_TEXTURE0);
	FunctionWrapper::wrBindTexture(GL_TEXTURE_2D, texture);
	FunctionWrapper::wrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	FunctionWrapper::wrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	FunctionWrapper::wrTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 5, 3, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr);

	GLuint packs[2] = {};
	FunctionWrapper::wrGenBuffers(2, packs);
	for (GLuint pack : packs) {
		FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
		FunctionWrapper::wrBufferData(GL_PIXEL_PACK_BUFFER, 256, nullptr, GL_STREAM_READ);
	}
	FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

	const GLsizei stride = 32;
	for (int f = 0; f < kFrames; ++f) {
		FunctionWrapper::wrBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
		FunctionWrapper::wrViewport(0, 0, kWidth - f, kHeight);
		GLint viewport[4] = {};
		FunctionWrapper::wrGetIntegerv(GL_VIEWPORT, viewport);
		out.viewports.push_back(viewport[2]);
		FunctionWrapper::wrClearColor(0.1f * f, 0.2f, 0.3f, 1.0f);
		FunctionWrapper::wrClear(GL_COLOR_BUFFER_BIT);
		FunctionWrapper::wrUseProgram(program);
		std::vector<GLfloat> colors = {1.0f, 1.0f, 1.0f, 1.0f, 0.05f * f, 0.0f, 0.0f, 0.0f};
		FunctionWrapper::wrUniform4fv(colorLoc, 2, colors.data());
		scribble(colors);
		FunctionWrapper::wrUniform1i(texLoc, 0);
		// A 16-bit texture of odd width: rows of 10 bytes, padded to 12 by the unpack alignment.
		std::vector<uint16_t> texels(6 * 3);
		for (size_t i = 0; i < texels.size(); ++i)
			texels[i] = static_cast<uint16_t>(0x1234 * (i + 1) + 0x0841 * f);
		FunctionWrapper::wrTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 5, 3, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
		                                 texels.data());
		scribble(texels);

		// Client arrays: position at offset 0, texture coordinate at 8.
		std::vector<float> vertices(70002 * stride / 4, 4.0f); // off screen unless set below
		auto vertex = [&](size_t i, float x, float y, float u, float v) {
			float* p = &vertices[i * stride / 4];
			p[0] = x, p[1] = y, p[2] = u, p[3] = v;
		};
		const float s = 0.05f * f;
		vertex(0, -1.0f + s, -1.0f, 0, 0), vertex(1, 0.0f, -1.0f, 1, 0), vertex(2, -1.0f, 0.0f + s, 0, 1);
		const char* base = reinterpret_cast<const char*>(vertices.data());
		FunctionWrapper::wrVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, base);
		FunctionWrapper::wrVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, base + 8);
		FunctionWrapper::wrEnableVertexAttribArray(1);
		FunctionWrapper::wrEnableVertexAttribArray(3);
		FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 0, 3);
		vertex(3, 0.2f, 0.2f, 0, 0), vertex(4, 0.9f, 0.2f + s, 1, 1), vertex(5, 0.2f, 0.9f, 0, 1);
		std::vector<uint16_t> indices = {3, 4, 5};
		FunctionWrapper::wrDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices.data());
		scribble(indices);
		vertex(3, 4, 4, 4, 4), vertex(4, 4, 4, 4, 4), vertex(5, 4, 4, 4, 4);
		// More vertex bytes than the loop's first block holds; only the last triangle shows.
		vertex(69999, -0.5f, 0.5f, 0, 0), vertex(70000, 0.0f, 0.9f - s, 1, 0), vertex(70001, -0.9f, 0.9f, 0, 1);
		FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 0, 70002);
		scribble(vertices);

		// An asynchronous read into one pack buffer, a read mapping of the other.
		FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, packs[f % 2]);
		FunctionWrapper::wrReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, packs[(f + 1) % 2]);
		const auto* p = static_cast<const uint8_t*>(
			FunctionWrapper::wrMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, 256, GL_MAP_READ_BIT));
		out.mapped.emplace_back(p, p + 256);
		FunctionWrapper::wrUnmapBuffer(GL_PIXEL_PACK_BUFFER);
		FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

		FunctionWrapper::WaitForSwapBuffersQueued();
		FunctionWrapper::CoreVideo_GL_SwapBuffers();
		if (onSwap)
			onSwap();
	}
	FunctionWrapper::wrDisableVertexAttribArray(1);
	FunctionWrapper::wrDisableVertexAttribArray(3);
	FunctionWrapper::wrDeleteTextures(1, &texture);
	FunctionWrapper::wrDeleteBuffers(2, packs);
	FunctionWrapper::wrDeleteProgram(program);
	FunctionWrapper::wrDeleteShader(vs);
	FunctionWrapper::wrDeleteShader(fs);
	FunctionWrapper::CoreVideo_Quit();
}

bool g_savestateComplete = true;

class ThreadedFrames : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (!m_gl.create(kWidth, kHeight))
			GTEST_SKIP() << "no headless GL: " << m_gl.error();
		loadTable();
	}
	void TearDown() override
	{
		FunctionWrapper::setThreadedMode(0);
		FunctionWrapper::detachCommandLoop();
	}

	// The glue's part: a co-thread for the loop, entered once per frame until it has finished;
	// then the emulation thread is joined. Answers how often the loop handed control back.
	int runThreaded(const std::function<void()>& producerBody, const std::function<void()>& afterSwitch)
	{
		cothread_t loop = co_create(0x800000, lum64_thr_gl_invoke_command_loop);
		EXPECT_NE(loop, nullptr);
		FunctionWrapper::attachCommandLoop(co_active(), [] { return g_savestateComplete; });
		std::thread producer([&] {
			FunctionWrapper::setThreadedMode(1);
			producerBody();
		});
		int returns = 0;
		threaded_gl_safe_shutdown = false;
		while (!threaded_gl_safe_shutdown) {
			const uint64_t presented = FunctionWrapper::framesPresented();
			co_switch(loop);
			++returns;
			EXPECT_LE(FunctionWrapper::swapBuffersQueued(), FunctionWrapper::MAX_SWAP + 1);
			// The loop also hands back after a while without a swap (a slow producer).
			if (FunctionWrapper::framesPresented() != presented && afterSwitch)
				afterSwitch();
		}
		producer.join();
		co_delete(loop);
		return returns;
	}

	qvtest::EglHeadless m_gl;
};

TEST_F(ThreadedFrames, SameFramesAsDirectMode)
{
	Output direct;
	FunctionWrapper::setThreadedMode(0);
	workload(m_gl.framebuffer(), direct, [&] { direct.frames.push_back(m_gl.read_rgba()); });
	ASSERT_TRUE(direct.linked);
	ASSERT_EQ(direct.frames.size(), size_t(kFrames));

	Output threaded;
	const int returns = runThreaded([&] { workload(m_gl.framebuffer(), threaded, nullptr); },
	                                [&] { threaded.frames.push_back(m_gl.read_rgba()); });
	EXPECT_GE(returns, kFrames + 1) << "a hand-back at each swap and at the end";
	EXPECT_TRUE(threaded.linked);
	ASSERT_EQ(threaded.frames.size(), size_t(kFrames));
	for (int f = 0; f < kFrames; ++f) {
		EXPECT_TRUE(direct.frames[f] == threaded.frames[f]) << "frame " << f;
		EXPECT_EQ(threaded.viewports[f], kWidth - f);
	}
	// The frames differ from one another, so equality means something.
	EXPECT_FALSE(direct.frames[0] == direct.frames[kFrames - 1]);
	// A read mapping answers at once with the bytes of an earlier read of that buffer (zeros
	// before the first), never torn or stale beyond what direct mode mapped before.
	for (int f = 0; f < kFrames; ++f) {
		const auto& bytes = threaded.mapped[f];
		bool known = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
		for (int g = 0; g <= f && !known; ++g)
			known = bytes == direct.mapped[g];
		EXPECT_TRUE(known) << "frame " << f;
	}
	EXPECT_TRUE(threaded.mapped.back() != threaded.mapped.front());
}

// While a save-state job is pending the loop hands control back after every step.
TEST_F(ThreadedFrames, PendingSavestateHandsBackAfterEveryStep)
{
	g_savestateComplete = false;
	const int returns = runThreaded(
		[] {
			FunctionWrapper::wrClearColor(0, 0, 0, 1);
			FunctionWrapper::wrClear(GL_COLOR_BUFFER_BIT);
			GLuint name = 0;
			FunctionWrapper::wrGenTextures(1, &name);
			FunctionWrapper::wrDeleteTextures(1, &name);
			FunctionWrapper::CoreVideo_Quit();
		},
		nullptr);
	g_savestateComplete = true;
	// Reset, two state calls, the generation with its wake-up entry, the deletion, quit and
	// shutdown: at least one hand-back each.
	EXPECT_GE(returns, 8);
}

} // namespace
