// The threaded GL wrapper on a recording GL table: every entry point of the table is a fake that
// records its call. The same calls made in direct mode and in threaded mode (a consumer thread
// running the command loop) must reach "GL" as the same sequence, with the same data, even
// though the caller overwrites every array right after each call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"

using opengl::FunctionWrapper;
using opengl::PoolBufferPointer;
using opengl::RingBufferPool;

namespace
{

struct Call
{
    std::string name;
    std::vector<uint64_t> args;
    std::string data; // bytes GL read through a pointer argument, where the fake knows how many
    bool operator==(const Call &o) const
    {
        return name == o.name && args == o.args && data == o.data;
    }
};

std::mutex g_mutex;
std::vector<Call> g_calls;
GLuint g_nextName = 1;
std::map<const void *, std::string> g_names;

template <typename T>
uint64_t word(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return value != nullptr ? 1 : 0; // addresses differ between runs; null or not is kept
    else if constexpr (std::is_floating_point_v<T>)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
    else
        return static_cast<uint64_t>(value);
}

void record(const std::string &name, std::vector<uint64_t> args, std::string data = {})
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.push_back({name, std::move(args), std::move(data)});
}

std::string bytes(const void *p, size_t n)
{
    return p != nullptr ? std::string(static_cast<const char *>(p), n) : std::string("<null>");
}

template <auto *P, typename F>
struct Fake;
template <auto *P, typename R, typename... A>
struct Fake<P, R (*)(A...)>
{
    static R call(A... a)
    {
        record(g_names[P], {word(a)...});
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

// State a few fakes answer from.
struct VertexState
{
    bool enabled = false;
    GLint size = 0;
    GLsizei stride = 0;
    const char *pointer = nullptr;
};
std::map<GLuint, VertexState> g_attribs;
std::vector<char> g_mapped(4096);

std::string vertexBytes(GLint first, GLsizei count, const std::vector<uint32_t> *indices)
{
    std::string out;
    for (auto &[index, a] : g_attribs)
    {
        if (!a.enabled || a.pointer == nullptr)
            continue;
        auto add = [&](uint32_t v)
        { out.append(a.pointer + size_t(v) * a.stride, size_t(a.size) * 4); };
        if (indices != nullptr)
            for (uint32_t v : *indices)
                add(v);
        else
            for (GLsizei k = 0; k < count; ++k)
                add(uint32_t(first + k));
    }
    return out;
}

void installFakes()
{
#define INSTALL(type, name)                                                                        \
    g_names[&ptr##name] = #name;                                                                   \
    ptr##name = &Fake<&ptr##name, type>::call;
    OPENGL_FUNCTION_TABLE(INSTALL)
#undef INSTALL
    ptrGenTextures = [](GLsizei n, GLuint *names)
    {
        for (GLsizei i = 0; i < n; ++i)
            names[i] = g_nextName++;
        record("GenTextures", {uint64_t(n)});
    };
    ptrCreateProgram = []() -> GLuint
    {
        record("CreateProgram", {});
        return 40 + g_nextName++;
    };
    // Answers how many calls GL has seen: a query that overtook earlier calls answers less.
    ptrGetIntegerv = [](GLenum pname, GLint *data)
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        *data = static_cast<GLint>(g_calls.size());
        g_calls.push_back({"GetIntegerv", {pname}, {}});
    };
    ptrGetError = []() -> GLenum
    {
        record("GetError", {});
        return GL_INVALID_OPERATION;
    };
    ptrCheckFramebufferStatus = [](GLenum target) -> GLenum
    {
        record("CheckFramebufferStatus", {target});
        return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    };
    ptrFenceSync = [](GLenum condition, GLbitfield flags) -> GLsync
    {
        record("FenceSync", {condition, flags});
        return reinterpret_cast<GLsync>(uintptr_t(0x5000));
    };
    ptrDeleteTextures = [](GLsizei n, const GLuint *t)
    { record("DeleteTextures", {uint64_t(n)}, bytes(t, n * 4u)); };
    ptrDrawBuffers = [](GLsizei n, const GLenum *b)
    { record("DrawBuffers", {uint64_t(n)}, bytes(b, n * 4u)); };
    ptrUniform4fv = [](GLint l, GLsizei n, const GLfloat *v) {
        record("Uniform4fv", {uint64_t(l), uint64_t(n)}, bytes(v, n * 16u));
    };
    ptrUniform3fv = [](GLint l, GLsizei n, const GLfloat *v) {
        record("Uniform3fv", {uint64_t(l), uint64_t(n)}, bytes(v, n * 12u));
    };
    ptrClearBufferfv = [](GLenum b, GLint d, const GLfloat *v) {
        record("ClearBufferfv", {b, uint64_t(d)}, bytes(v, b == GL_COLOR ? 16 : 4));
    };
    ptrBufferData = [](GLenum t, GLsizeiptr s, const void *d, GLenum u) {
        record("BufferData", {t, uint64_t(s), u}, bytes(d, size_t(s)));
    };
    ptrBufferSubData = [](GLenum t, GLintptr o, GLsizeiptr s, const void *d) {
        record("BufferSubData", {t, uint64_t(o), uint64_t(s)}, bytes(d, size_t(s)));
    };
    // RGB bytes read by GL under alignment 4 and row length 5 (set in the table below).
    ptrTexSubImage2D = [](GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f,
                          GLenum ty, const void *p)
    {
        record("TexSubImage2D",
               {t, uint64_t(l), uint64_t(x), uint64_t(y), uint64_t(w), uint64_t(h), f, ty},
               bytes(p, size_t(16 * (h - 1) + 3 * w)));
    };
    ptrShaderSource = [](GLuint s, GLsizei n, const GLchar *const *str, const GLint *len)
    {
        std::string all;
        for (GLsizei i = 0; i < n; ++i)
            all +=
                len != nullptr && len[i] >= 0 ? std::string(str[i], len[i]) : std::string(str[i]);
        record("ShaderSource", {s, uint64_t(n)}, all);
    };
    ptrBindAttribLocation = [](GLuint p, GLuint i, const GLchar *name) {
        record("BindAttribLocation", {p, i}, name);
    };
    ptrEnableVertexAttribArray = [](GLuint i)
    {
        g_attribs[i].enabled = true;
        record("EnableVertexAttribArray", {i});
    };
    ptrDisableVertexAttribArray = [](GLuint i)
    {
        g_attribs[i].enabled = false;
        record("DisableVertexAttribArray", {i});
    };
    // Where GL points an attribute differs between the modes (the client array, or the loop's
    // copy of it), so only the vertex bytes each draw reads are recorded.
    ptrVertexAttribPointer =
        [](GLuint i, GLint size, GLenum, GLboolean, GLsizei stride, const void *p)
    {
        g_attribs[i].size = size;
        g_attribs[i].stride = stride;
        g_attribs[i].pointer = static_cast<const char *>(p);
    };
    ptrDrawArrays = [](GLenum m, GLint f, GLsizei c) {
        record("DrawArrays", {m, uint64_t(f), uint64_t(c)}, vertexBytes(f, c, nullptr));
    };
    ptrDrawElements = [](GLenum m, GLsizei c, GLenum t, const void *p)
    {
        std::vector<uint32_t> indices;
        for (GLsizei k = 0; k < c; ++k)
            indices.push_back(t == GL_UNSIGNED_SHORT ? static_cast<const uint16_t *>(p)[k]
                                                     : static_cast<const uint8_t *>(p)[k]);
        record("DrawElements", {m, uint64_t(c), t}, vertexBytes(0, 0, &indices));
    };
    ptrMapBufferRange = [](GLenum t, GLintptr o, GLsizeiptr l, GLbitfield a) -> void *
    {
        record("MapBufferRange", {t, uint64_t(o), uint64_t(l), a});
        return g_mapped.data() + o;
    };
    ptrUnmapBuffer = [](GLenum t) -> GLboolean
    {
        record("UnmapBuffer", {t}, bytes(g_mapped.data(), g_mapped.size()));
        return GL_TRUE;
    };
}

// Runs the loop on a thread of its own (no frontend co-thread: the loop never hands back).
class Consumer
{
public:
    void start()
    {
        m_thread = std::thread([] { FunctionWrapper::commandLoop(); });
    }
    // Ends the loop through the wrapper's own shutdown.
    void stop()
    {
        FunctionWrapper::CoreVideo_Quit();
        m_thread.join();
    }

private:
    std::thread m_thread;
};

class ThreadedWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installFakes();
        FunctionWrapper::attachCommandLoop(nullptr, nullptr);
        reset();
    }
    void TearDown() override
    {
        FunctionWrapper::setThreadedMode(0);
        FunctionWrapper::detachCommandLoop();
    }

    static void reset()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_calls.clear();
        g_nextName = 1;
        g_attribs.clear();
        std::fill(g_mapped.begin(), g_mapped.end(), 0);
    }

    // Runs body in direct mode, then in threaded mode, and answers both recordings.
    static std::pair<std::vector<Call>, std::vector<Call>>
    bothModes(const std::function<void()> &body)
    {
        FunctionWrapper::setThreadedMode(0);
        reset();
        body();
        std::vector<Call> direct = g_calls;

        FunctionWrapper::setThreadedMode(1);
        Consumer consumer;
        consumer.start();
        reset();
        body();
        FunctionWrapper::wrFinish();
        consumer.stop();
        FunctionWrapper::setThreadedMode(0);
        std::vector<Call> threaded = g_calls;
        // The threaded run ends with the finish that drained it.
        EXPECT_FALSE(threaded.empty());
        if (!threaded.empty() && threaded.back().name == "Finish")
            threaded.pop_back();
        return {direct, threaded};
    }
};

// Every call's data is overwritten right after the call: GL must still see the old bytes.
template <typename T, size_t N>
void scribble(T (&array)[N])
{
    std::memset(array, 0xA5, sizeof(array));
}

TEST_F(ThreadedWrapper, SameCallsAndDataInBothModes)
{
    std::vector<GLint> answers;
    auto body = [&answers]
    {
        FunctionWrapper::wrEnable(3);
        FunctionWrapper::wrBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        FunctionWrapper::wrBlendFunc(GL_ONE, GL_ZERO); // a second object of the same class
        FunctionWrapper::wrClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        FunctionWrapper::wrViewport(1, 2, 300, 200);
        FunctionWrapper::wrDepthMask(GL_TRUE);
        FunctionWrapper::wrBindBuffer(GL_PIXEL_PACK_BUFFER, 7);
        GLint seen = 0;
        FunctionWrapper::wrGetIntegerv(GL_VIEWPORT, &seen); // in order: sees every call before it
        answers.push_back(seen);
        if (FunctionWrapper::isThreaded())
        {
            // The binding is mirrored on both sides (the loop's once it has run).
            EXPECT_EQ(opengl::GlBindBufferCommand::m_boundBuffers[GL_PIXEL_PACK_BUFFER], 7u);
            EXPECT_EQ(opengl::GlBindBufferCommand::m_boundBuffersRender[GL_PIXEL_PACK_BUFFER], 7u);
        }
        GLuint textures[3] = {};
        FunctionWrapper::wrGenTextures(3, textures);
        answers.push_back(GLint(textures[0] + textures[1] + textures[2]));
        GLuint deleted[3] = {4, 5, 6};
        FunctionWrapper::wrDeleteTextures(3, deleted);
        scribble(deleted);
        GLenum bufs[2] = {GL_COLOR_ATTACHMENT0, GL_NONE};
        FunctionWrapper::wrDrawBuffers(2, bufs);
        scribble(bufs);
        GLfloat v4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        FunctionWrapper::wrUniform4fv(2, 2, v4);
        scribble(v4);
        GLfloat v3[6] = {9, 8, 7, 6, 5, 4};
        FunctionWrapper::wrUniform3fv(3, 2, v3);
        scribble(v3);
        GLfloat colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        FunctionWrapper::wrClearBufferfv(GL_COLOR, 0, colour);
        scribble(colour);
        GLfloat depth[4] = {0.5f, 9, 9, 9};
        FunctionWrapper::wrClearBufferfv(GL_DEPTH, 0, depth);
        scribble(depth);
        char data[5] = {1, 2, 3, 4, 5};
        FunctionWrapper::wrBufferSubData(GL_UNIFORM_BUFFER, 8, 5, data);
        scribble(data);
        FunctionWrapper::wrBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STREAM_READ);
        // An RGB upload with rows of 5 pixels at alignment 4: GL reads 16 bytes per row.
        unsigned char pixels[16 * 2 + 9];
        for (size_t i = 0; i < sizeof(pixels); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7);
        FunctionWrapper::wrPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        FunctionWrapper::wrPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
        FunctionWrapper::wrTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 3, 3, GL_RGB, GL_UNSIGNED_BYTE,
                                         pixels);
        scribble(pixels);
        FunctionWrapper::wrPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        char source[] = "void main() {}";
        const GLchar *sources[2] = {source, source};
        const GLint lengths[2] = {4, -1}; // a negative length reads up to the terminator
        FunctionWrapper::wrShaderSource(11, 2, sources, lengths);
        scribble(source);
        char name[] = "aPosition";
        FunctionWrapper::wrBindAttribLocation(12, 0, name);
        scribble(name);
        answers.push_back(GLint(FunctionWrapper::wrCreateProgram()));
        answers.push_back(GLint(FunctionWrapper::wrGetError()));
        answers.push_back(GLint(FunctionWrapper::wrCheckFramebufferStatus(GL_FRAMEBUFFER)));
        answers.push_back(FunctionWrapper::wrFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) !=
                          nullptr);
        // A write mapping made at once on the caller's side, sent at the unmap.
        char *mapped = static_cast<char *>(FunctionWrapper::wrMapBufferRange(
            GL_ARRAY_BUFFER, 256, 1024, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT));
        for (int i = 0; i < 1024; ++i)
            mapped[i] = static_cast<char>(i * 3);
        answers.push_back(FunctionWrapper::wrUnmapBuffer(GL_ARRAY_BUFFER));
        FunctionWrapper::wrClear(GL_COLOR_BUFFER_BIT);
    };
    auto [direct, threaded] = bothModes(body);
    ASSERT_EQ(answers.size() % 2, 0u);
    const size_t half = answers.size() / 2;
    EXPECT_EQ(std::vector<GLint>(answers.begin(), answers.begin() + half),
              std::vector<GLint>(answers.begin() + half, answers.end()));
    EXPECT_EQ(answers[0], 7) << "GetIntegerv saw every earlier call";
    ASSERT_EQ(half, 7u);
    EXPECT_EQ(answers[1], 1 + 2 + 3) << "all three names written before the call returned";
    EXPECT_EQ(answers[3], GL_INVALID_OPERATION) << "GL's error, not a constant";
    EXPECT_EQ(answers[4], GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT);
    EXPECT_EQ(answers[6], GL_TRUE);
    ASSERT_EQ(direct.size(), threaded.size());
    for (size_t i = 0; i < direct.size(); ++i)
        EXPECT_TRUE(direct[i] == threaded[i])
            << "call " << i << ": " << direct[i].name << " vs " << threaded[i].name;
}

// Client vertex arrays: each draw reads the vertex bytes the caller had at the call, whether it
// alternates draw kinds (two vertex blocks), draws more than the first block holds, or moves the
// lowest attribute.
TEST_F(ThreadedWrapper, ClientArrayDrawsReadTheVerticesOfTheirCall)
{
    auto body = []
    {
        const GLsizei stride = 32;
        std::vector<float> vertices(70000 * stride / 4); // 2.24 MB: more than one block
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = float(i);
        const char *base = reinterpret_cast<const char *>(vertices.data());
        FunctionWrapper::wrVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, base);
        FunctionWrapper::wrVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, base + 16);
        FunctionWrapper::wrEnableVertexAttribArray(0);
        FunctionWrapper::wrEnableVertexAttribArray(1);
        FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 6, 3);
        vertices[6 * 8] = -1; // overwritten after the call
        const uint16_t indices[] = {0, 5, 2};
        FunctionWrapper::wrDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
        vertices[5 * 8] = -2;
        FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 0, 3); // back to the other class's block
        FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 69000, 900);
        vertices[69500 * 8] = -3;
        // Disabling the lowest attribute moves the copy's start to attribute 1.
        FunctionWrapper::wrDisableVertexAttribArray(0);
        FunctionWrapper::wrDrawArrays(GL_TRIANGLES, 3, 3);
        FunctionWrapper::wrDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, indices);
        FunctionWrapper::wrEnableVertexAttribArray(0);
        const uint8_t small[] = {2, 1, 0};
        FunctionWrapper::wrDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, small);
        std::fill(vertices.begin(), vertices.end(), 0.0f);
    };
    auto [direct, threaded] = bothModes(body);
    ASSERT_EQ(direct.size(), threaded.size());
    int draws = 0;
    for (size_t i = 0; i < direct.size(); ++i)
    {
        EXPECT_TRUE(direct[i] == threaded[i]) << "call " << i << ": " << direct[i].name;
        draws += direct[i].name.rfind("Draw", 0) == 0;
    }
    EXPECT_EQ(draws, 7);
}

// Name generation runs ahead of queued work; fences and float queries stay in order.
TEST_F(ThreadedWrapper, PriorityCallsOvertakeButFencesDoNot)
{
    FunctionWrapper::setThreadedMode(1);
    reset();
    Consumer consumer;
    std::thread producer(
        []
        {
            FunctionWrapper::wrClear(GL_COLOR_BUFFER_BIT);
            FunctionWrapper::wrClear(GL_DEPTH_BUFFER_BIT);
            GLuint name = 0;
            FunctionWrapper::wrGenTextures(1, &name);
            FunctionWrapper::wrClear(GL_STENCIL_BUFFER_BIT);
            FunctionWrapper::wrFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            GLfloat value = 0;
            FunctionWrapper::wrGetFloatv(GL_LINE_WIDTH, &value);
        });
    // The producer is blocked in wrGenTextures, its clears still queued, when the loop starts.
    while (FunctionWrapper::priorityCommandsQueued() == 0)
        std::this_thread::yield();
    consumer.start();
    producer.join();
    consumer.stop();
    std::vector<std::string> names;
    for (const Call &c : g_calls)
        names.push_back(c.name);
    // The generation overtook the two clears still queued; the fence and the float query run
    // after every call before them.
    EXPECT_EQ(names, (std::vector<std::string>{"GenTextures", "Clear", "Clear", "Clear",
                                               "FenceSync", "GetFloatv"}));
}

TEST(TextureBytes, SizesAndUnpackState)
{
    struct Case
    {
        GLenum format, type;
        int width, height, bytes;
    } cases[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE, 3, 5, 60},
        {GL_RGB, GL_FLOAT, 3, 5, 180},
        {GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 3, 5, 30},
        {GL_ALPHA, GL_UNSIGNED_BYTE, 3, 5, 15},
        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 3, 5, 30},
        {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 3, 5, 60},
        {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 5, 1, 10},
        {GL_GREEN, GL_UNSIGNED_BYTE, 3, 5, -15},
        {GL_RGBA, 0x1234, 3, 5, -15},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FunctionWrapper::getTextureBytes(c.format, c.type, c.width, c.height), c.bytes)
            << std::hex << c.format << " " << c.type;

    FunctionWrapper::setThreadedMode(0);
    installFakes();
    // Alignment 4 pads a 3-pixel RGB row of 9 bytes to 12; the last row is not padded.
    EXPECT_EQ(FunctionWrapper::getTextureCopyBytes(GL_RGB, GL_UNSIGNED_BYTE, 3, 2), 21);
    FunctionWrapper::wrPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    EXPECT_EQ(FunctionWrapper::getTextureCopyBytes(GL_RGB, GL_UNSIGNED_BYTE, 3, 2), 18);
    FunctionWrapper::wrPixelStorei(GL_UNPACK_ROW_LENGTH, 8);
    EXPECT_EQ(FunctionWrapper::getTextureCopyBytes(GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 5, 3),
              2 * 16 + 10);
    EXPECT_EQ(FunctionWrapper::getTextureCopyBytes(GL_RGBA, GL_UNSIGNED_BYTE, 0, 3), 0);
    EXPECT_LT(FunctionWrapper::getTextureCopyBytes(GL_GREEN, GL_UNSIGNED_BYTE, 2, 2), 0);
    FunctionWrapper::setThreadedMode(0); // the next context starts from GL's defaults
    EXPECT_EQ(FunctionWrapper::getTextureCopyBytes(GL_RGB, GL_UNSIGNED_BYTE, 3, 2), 21);
}

// ---- the ring ----

struct RingStep
{
    enum Kind
    {
        Create,
        Release
    } kind;
    size_t size;   // Create: bytes asked for; Release: index of the copy to release
    size_t offset; // Create: where the copy lands
    size_t start, end;
};

TEST(RingBufferPool, PlacementTable)
{
    struct Case
    {
        const char *name;
        std::vector<RingStep> steps;
    } cases[] = {
        {"rounded to four",
         {{RingStep::Create, 10, 0, 0, 12},
          {RingStep::Create, 0, 12, 0, 12},
          {RingStep::Release, 1, 0, 0, 12}}},
        {"wrap once the first copy is released",
         {{RingStep::Create, 40000, 0, 0, 40000},
          {RingStep::Create, 40000, 40000, 0, 80000},
          {RingStep::Release, 0, 0, 40000, 80000},
          {RingStep::Create, 30000, 0, 40000, 30000}}},
        {"empty ring restarts at zero",
         {{RingStep::Create, 90000, 0, 0, 90000},
          {RingStep::Release, 0, 0, 90000, 90000},
          {RingStep::Create, 95000, 0, 0, 95000}}},
        {"exactly full",
         {{RingStep::Create, 0x19000, 0, 0, 0x19000}, {RingStep::Release, 0, 0, 0x19000, 0x19000}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RingBufferPool ring(0xC800000);
        std::vector<PoolBufferPointer> copies;
        std::vector<char> source(200000, 'x');
        for (const RingStep &s : c.steps)
        {
            if (s.kind == RingStep::Create)
            {
                copies.push_back(ring.createPoolBuffer(source.data(), s.size));
                EXPECT_TRUE(copies.back().isValid());
                EXPECT_EQ(copies.back().getSize(), s.size);
                EXPECT_EQ(copies.back().getOffset(), s.offset);
            }
            else
            {
                ring.removeBufferFromPool(copies[s.size]);
            }
            EXPECT_EQ(ring.startOffset(), s.start);
            EXPECT_EQ(ring.endOffset(), s.end);
        }
    }
}

TEST(RingBufferPool, FullRingAndZeroByteCopies)
{
    RingBufferPool ring(0xC800000);
    std::vector<char> source(40000, 1);
    PoolBufferPointer a = ring.createPoolBuffer(source.data(), 40000);
    PoolBufferPointer b = ring.createPoolBuffer(source.data(), 40000);
    ring.removeBufferFromPool(a);
    PoolBufferPointer c = ring.createPoolBuffer(source.data(), 30000); // wraps to 0
    PoolBufferPointer d = ring.createPoolBuffer(source.data(), 10000); // meets the start
    EXPECT_EQ(d.getOffset(), 30000u);
    EXPECT_TRUE(ring.isFull());
    PoolBufferPointer none = ring.createPoolBuffer(source.data(), 0);
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.getOffset(), 40000u);
    EXPECT_TRUE(ring.isFull()) << "a zero-byte copy leaves a full ring full";
    ring.removeBufferFromPool(none);
    EXPECT_TRUE(ring.isFull());
    ring.removeBufferFromPool(PoolBufferPointer());
    EXPECT_TRUE(ring.isFull());
    EXPECT_EQ(ring.getBufferFromPool(PoolBufferPointer()), nullptr);
    ring.removeBufferFromPool(b);
    EXPECT_FALSE(ring.isFull());
    ring.removeBufferFromPool(c);
    ring.removeBufferFromPool(d);
    EXPECT_EQ(ring.startOffset(), ring.endOffset());
}

TEST(RingBufferPool, WaitsForRoomAndRefusesWhatNeverFits)
{
    RingBufferPool ring(0x40000);
    std::vector<char> source(0x50000, 2);
    EXPECT_FALSE(ring.createPoolBuffer(source.data(), 0x40001).isValid())
        << "refused, nothing thrown";
    EXPECT_EQ(ring.endOffset(), 0u);

    PoolBufferPointer a = ring.createPoolBuffer(source.data(), 40000);
    PoolBufferPointer b = ring.createPoolBuffer(source.data(), 40000);
    std::atomic<bool> placed{false};
    PoolBufferPointer c;
    std::thread producer(
        [&]
        {
            c = ring.createPoolBuffer(source.data(), 30000);
            placed = true;
        });
    // 22,400 bytes free: the producer waits until the oldest copy goes.
    for (int i = 0; i < 50 && !placed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(placed);
    ring.removeBufferFromPool(a);
    producer.join();
    EXPECT_EQ(c.getOffset(), 0u);
    ring.removeBufferFromPool(b);
    ring.removeBufferFromPool(c);
}

// A request larger than the storage grows it, but only once the loop holds no copy: the address
// it holds stays readable until it releases it.
TEST(RingBufferPool, GrowsOnlyWhenEveryCopyIsReleased)
{
    RingBufferPool ring(0xC800000);
    std::vector<char> first(1000);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<char>(i);
    PoolBufferPointer held = ring.createPoolBuffer(first.data(), first.size());
    const char *address = ring.getBufferFromPool(held);

    std::vector<char> big(150000, 3);
    std::atomic<bool> placed{false};
    PoolBufferPointer grown;
    std::thread producer(
        [&]
        {
            grown = ring.createPoolBuffer(big.data(), big.size());
            placed = true;
        });
    for (int i = 0; i < 50 && !placed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(placed);
    EXPECT_EQ(ring.capacity(), RingBufferPool::m_startBufferPoolSize);
    EXPECT_EQ(std::memcmp(address, first.data(), first.size()), 0); // still the old storage, intact
    ring.removeBufferFromPool(held);
    producer.join();
    EXPECT_EQ(ring.capacity(), 150000u);
    EXPECT_EQ(std::memcmp(ring.getBufferFromPool(grown), big.data(), big.size()), 0);
    ring.removeBufferFromPool(grown);
}

// ---- pools ----

struct Probe : opengl::PoolObject
{
};

TEST(CommandPool, CircularSearchAndGrowth)
{
    auto &pool = opengl::OpenGlCommandPool::get();
    const int id = pool.getNextAvailablePool();
    EXPECT_EQ(pool.getNextAvailablePool(), id + 1);
    EXPECT_EQ(pool.getAvailableObject(id), nullptr);
    EXPECT_EQ(pool.poolCursor(id), 0u);
    for (int i = 0; i < 4; ++i)
    {
        auto object = std::make_shared<Probe>();
        object->setInUse(true);
        pool.addObjectToPool(id, object);
    }
    EXPECT_EQ(pool.objectAt(id, 3)->getObjectId(), 3);
    EXPECT_EQ(pool.objectAt(id, 3)->getPoolId(), id);
    // All in use: nothing found, cursor back to 0.
    pool.setPoolCursor(id, 2);
    EXPECT_EQ(pool.getAvailableObject(id), nullptr);
    EXPECT_EQ(pool.poolCursor(id), 0u);
    // Cursor 2, object 2 in use, 3 free: object 3, cursor wraps to 0.
    pool.objectAt(id, 3)->setInUse(false);
    pool.objectAt(id, 0)->setInUse(false);
    pool.setPoolCursor(id, 2);
    EXPECT_EQ(pool.getAvailableObject(id), pool.objectAt(id, 3));
    EXPECT_EQ(pool.poolCursor(id), 0u);
    EXPECT_EQ(pool.getAvailableObject(id), pool.objectAt(id, 0));
    EXPECT_EQ(pool.poolCursor(id), 1u);
}

// The producer never runs more than two swaps ahead of the loop.
TEST_F(ThreadedWrapper, SwapsStayBoundedAndEveryCallArrives)
{
    FunctionWrapper::setThreadedMode(1);
    Consumer consumer;
    consumer.start();
    for (int frame = 0; frame < 20; ++frame)
    {
        for (int i = 0; i < 50; ++i)
            FunctionWrapper::wrLineWidth(float(i));
        FunctionWrapper::WaitForSwapBuffersQueued();
        EXPECT_LE(FunctionWrapper::swapBuffersQueued(), FunctionWrapper::MAX_SWAP);
        FunctionWrapper::CoreVideo_GL_SwapBuffers();
    }
    FunctionWrapper::wrFinish();
    consumer.stop();
    EXPECT_EQ(FunctionWrapper::swapBuffersQueued(), 0);
    size_t lineWidths = 0;
    for (const Call &c : g_calls)
        lineWidths += c.name == "LineWidth";
    EXPECT_EQ(lineWidths, 1000u);
    // Returns at once after the quit.
    FunctionWrapper::WaitForSwapBuffersQueued();
}

TEST(ThreadedMode, OnlyOneTurnsItOnAndOnlyWithALoop)
{
    FunctionWrapper::setThreadedMode(1);
    EXPECT_FALSE(FunctionWrapper::isThreaded()) << "no loop would run the commands";
    FunctionWrapper::attachCommandLoop(nullptr, nullptr);
    FunctionWrapper::setThreadedMode(1);
    EXPECT_TRUE(FunctionWrapper::isThreaded());
    FunctionWrapper::setThreadedMode(2);
    EXPECT_FALSE(FunctionWrapper::isThreaded());
    FunctionWrapper::setThreadedMode(0);
    EXPECT_FALSE(FunctionWrapper::isThreaded());
    FunctionWrapper::detachCommandLoop();
}

} // namespace
