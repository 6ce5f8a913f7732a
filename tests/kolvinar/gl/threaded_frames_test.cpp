// The threaded GL wrapper on Mesa: a producer thread draws a fixed workload through the wr*
// calls while this thread holds the GL context and switches into the command-loop co-thread
// once per frame, as the core glue does. Every frame must come out byte-equal to the same
// workload drawn in direct mode, and the hand-offs must end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "kolvinar/gl/threaded_workload.h"
#include "support/egl_headless.h"
#include "vantric/libco/co.h"
#include "vantric/vantric_glue.h"

using opengl::FunctionWrapper;

namespace
{

constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kFrames = 8;

using workload::Output;

void run(GLuint framebuffer, Output &out, const std::function<void()> &onSwap)
{
    workload::draw(framebuffer, kWidth, kHeight, kFrames, out, onSwap);
}

bool g_savestateComplete = true;

class ThreadedFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_gl.create(kWidth, kHeight))
            GTEST_SKIP() << "no headless GL: " << m_gl.error();
        workload::loadTable();
    }
    void TearDown() override
    {
        FunctionWrapper::setThreadedMode(0);
        FunctionWrapper::detachCommandLoop();
        renderer_set_host(nullptr);
    }

    // The glue's part: a co-thread for the loop, entered once per frame until it has finished;
    // then the emulation thread is joined. Answers how often the loop handed control back.
    int runThreaded(const std::function<void()> &producerBody,
                    const std::function<void()> &afterSwitch)
    {
        cothread_t loop = co_create(0x800000, lum64_thr_gl_invoke_command_loop);
        EXPECT_NE(loop, nullptr);
        renderer_set_host(kolvinar_glue_renderer_host()); // the loop switches back through it
        FunctionWrapper::attachCommandLoop(co_active(), [] { return g_savestateComplete; });
        std::thread producer(
            [&]
            {
                FunctionWrapper::setThreadedMode(1);
                producerBody();
            });
        int returns = 0;
        threaded_gl_safe_shutdown = false;
        while (!threaded_gl_safe_shutdown)
        {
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
    run(m_gl.framebuffer(), direct, [&] { direct.frames.push_back(m_gl.read_rgba()); });
    ASSERT_TRUE(direct.linked);
    ASSERT_EQ(direct.frames.size(), size_t(kFrames));

    Output threaded;
    const int returns = runThreaded([&] { run(m_gl.framebuffer(), threaded, nullptr); },
                                    [&] { threaded.frames.push_back(m_gl.read_rgba()); });
    EXPECT_GE(returns, kFrames + 1) << "a hand-back at each swap and at the end";
    EXPECT_TRUE(threaded.linked);
    ASSERT_EQ(threaded.frames.size(), size_t(kFrames));
    for (int f = 0; f < kFrames; ++f)
    {
        EXPECT_TRUE(direct.frames[f] == threaded.frames[f]) << "frame " << f;
        EXPECT_EQ(threaded.viewports[f], kWidth - f);
    }
    // The frames differ from one another, so equality means something.
    EXPECT_FALSE(direct.frames[0] == direct.frames[kFrames - 1]);
    // A read mapping answers at once with the bytes of an earlier read of that buffer (zeros
    // before the first), never torn or stale beyond what direct mode mapped before.
    for (int f = 0; f < kFrames; ++f)
    {
        const auto &bytes = threaded.mapped[f];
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
        []
        {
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
