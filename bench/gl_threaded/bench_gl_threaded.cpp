// The threaded GL wrapper on Mesa (llvmpipe, headless), on the wrapper's fixed workload at
// 640x480: frame time in direct mode (everything on one thread) and in threaded mode (a producer
// thread makes the wr* calls, this thread runs the command loop once per frame, with two
// full-screen quads a frame for fill work), each without
// and with 6 ms of emulation work per frame on the producer; and unsynced wrapped calls per
// second on the producer while a loop thread runs them.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kolvinar/gl/threaded_workload.h"
#include "support/egl_headless.h"
#include "vantric/libco/co.h"
#include "vantric/vantric_glue.h"

namespace
{

using Clock = std::chrono::steady_clock;
using opengl::FunctionWrapper;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 60;
constexpr int kPasses = 2; // full-screen quads per frame: GL work of about the emulation's 6 ms

// Emulation stand-in: spins for the given time on the calling thread.
void busy(std::chrono::microseconds duration)
{
    const auto end = Clock::now() + duration;
    volatile unsigned x = 0;
    while (Clock::now() < end)
        x = x + 1;
}

double msPerFrame(Clock::time_point start, int frames)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

double direct(qvtest::EglHeadless &gl, std::chrono::microseconds work)
{
    FunctionWrapper::setThreadedMode(0);
    workload::Output out;
    const auto start = Clock::now();
    workload::draw(
        gl.framebuffer(), kWidth, kHeight, kFrames, out, [] { ptrFinish(); },
        [work] { busy(work); }, kPasses);
    return msPerFrame(start, kFrames);
}

double threaded(qvtest::EglHeadless &gl, std::chrono::microseconds work)
{
    cothread_t loop = co_create(0x800000, lum64_thr_gl_invoke_command_loop);
    renderer_set_host(kolvinar_glue_renderer_host()); // the loop switches back through it
    FunctionWrapper::attachCommandLoop(co_active(), nullptr);
    workload::Output out;
    const auto start = Clock::now();
    std::thread producer(
        [&]
        {
            FunctionWrapper::setThreadedMode(1);
            workload::draw(
                gl.framebuffer(), kWidth, kHeight, kFrames, out, nullptr, [work] { busy(work); },
                kPasses);
        });
    threaded_gl_safe_shutdown = false;
    while (!threaded_gl_safe_shutdown)
    {
        co_switch(loop);
        ptrFinish(); // the frontend's present
    }
    producer.join();
    const double ms = msPerFrame(start, kFrames);
    co_delete(loop);
    FunctionWrapper::setThreadedMode(0);
    FunctionWrapper::detachCommandLoop();
    return ms;
}

double unsyncedCallsPerSecond()
{
    FunctionWrapper::attachCommandLoop(nullptr, nullptr);
    FunctionWrapper::setThreadedMode(1);
    std::thread consumer([] { FunctionWrapper::commandLoop(); });
    constexpr int kCalls = 3000000;
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i)
        FunctionWrapper::wrLineWidth(1.0f);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    FunctionWrapper::CoreVideo_Quit();
    consumer.join();
    FunctionWrapper::setThreadedMode(0);
    FunctionWrapper::detachCommandLoop();
    return kCalls / seconds;
}

} // namespace

int main()
{
    // llvmpipe rasterizes on the thread that makes the GL calls, as the frontend's thread does
    // its GL work, unless the caller asks for rasterizer threads.
    setenv("LP_NUM_THREADS", "0", 0);
    qvtest::EglHeadless gl;
    if (!gl.create(kWidth, kHeight))
    {
        std::printf("bench_gl_threaded: no headless GL (%s)\n", gl.error());
        return 0;
    }
    workload::loadTable();
    direct(gl, std::chrono::microseconds(0)); // warm the driver's caches
    const double d0 = direct(gl, std::chrono::microseconds(0));
    const double t0 = threaded(gl, std::chrono::microseconds(0));
    const double d6 = direct(gl, std::chrono::microseconds(6000));
    const double t6 = threaded(gl, std::chrono::microseconds(6000));
    std::printf("threaded GL wrapper, %dx%d, %d frames of the wrapper workload\n", kWidth, kHeight,
                kFrames);
    std::printf("  no producer work : direct %.2f ms/frame, threaded %.2f ms/frame "
                "(threaded/direct %.2f)\n",
                d0, t0, t0 / d0);
    std::printf(
        "  6 ms producer work: direct %.2f ms/frame, threaded %.2f ms/frame (fps ratio %.2f)\n", d6,
        t6, d6 / t6);
    std::printf("  unsynced wrapped calls: %.2f million per second\n",
                unsyncedCallsPerSecond() / 1e6);
    return 0;
}
