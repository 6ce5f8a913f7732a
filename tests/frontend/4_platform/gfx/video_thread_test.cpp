// The threaded video wrapper around a driver of the test's own: frames are dropped rather than
// waited for when the driver is busy, a refresh rate of 0 waits for nothing, commands reach the
// video thread after the frame handed over before them, overlay alpha values follow the loaded
// images and the counts are logged once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <formats/image.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "4_platform/input/overlay_interface.h"
#include "support/app_process.h"

namespace
{

std::string logged;
std::mutex log_lock;
void capture_log(const char *text)
{
    std::lock_guard<std::mutex> g(log_lock);
    logged += text;
}

// A driver whose frames can be held on the video thread until the test lets them go.
struct Fake
{
    std::mutex m;
    std::condition_variable cv;
    bool hold = false;
    bool drawing = false;
    int frames = 0;
    int frames_at_free = -1;
    std::atomic<int> alive_calls{0};
    std::vector<std::pair<unsigned, float>> alphas;
} fake;

int fake_data;

void *fake_init(const video_info_t *, const input_driver **, void **)
{
    return &fake_data;
}

bool fake_frame(void *, const void *, unsigned, unsigned, uint64_t, size_t, const char *,
                video_frame_info_t *)
{
    std::unique_lock<std::mutex> l(fake.m);
    fake.drawing = true;
    fake.cv.notify_all();
    fake.cv.wait(l, [] { return !fake.hold; });
    fake.drawing = false;
    fake.frames++;
    fake.cv.notify_all();
    return true;
}

void fake_free(void *)
{
    std::lock_guard<std::mutex> l(fake.m);
    fake.frames_at_free = fake.frames;
}

bool fake_alive(void *)
{
    fake.alive_calls++;
    return true;
}

bool fake_false(void *, bool)
{
    return false;
}

bool fake_load(void *, const texture_image *, unsigned)
{
    return true;
}

void fake_set_alpha(void *, unsigned index, float alpha)
{
    std::lock_guard<std::mutex> l(fake.m);
    fake.alphas.push_back({index, alpha});
}

const video_overlay_interface_t fake_overlay = {nullptr, fake_load, nullptr,
                                                nullptr, nullptr,   fake_set_alpha};

void fake_overlay_interface(void *, const video_overlay_interface_t **iface)
{
    *iface = &fake_overlay;
}

video_driver_t make_driver()
{
    video_driver_t d{};
    d.init = fake_init;
    d.frame = fake_frame;
    d.free = fake_free;
    d.alive = fake_alive;
    d.suppress_screensaver = fake_false;
    d.overlay_interface = fake_overlay_interface;
    d.ident = "fake";
    return d;
}
const video_driver_t fake_driver = make_driver();

// Waits until cond holds (each change of the fake driver's state is signalled), up to the hang
// guard.
bool wait_for(const std::function<bool()> &cond)
{
    std::unique_lock<std::mutex> l(fake.m);
    return fake.cv.wait_for(l, app_process::hang_guard, cond);
}

class ThreadWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host_config_set_defaults();
        fake.hold = false;
        fake.frames = 0;
        fake.frames_at_free = -1;
        fake.alphas.clear();
        logged.clear();
        verbosity_enable();
        log_set_debugger_output(capture_log);
        video_state_get_ptr()->input_scale = 1;
        video_info_t info{};
        info.input_scale = 1;
        info.rgb32 = true;
        ASSERT_TRUE(
            video_thread_wrapper_init(&wrapper, &data, nullptr, nullptr, &fake_driver, &info));
        video_state_get_ptr()->video_data = data;
    }
    void TearDown() override
    {
        release();
        if (data)
            wrapper->free(data);
        video_state_get_ptr()->video_data = nullptr;
        log_set_debugger_output(nullptr);
    }
    void release()
    {
        std::lock_guard<std::mutex> l(fake.m);
        fake.hold = false;
        fake.cv.notify_all();
    }
    // Hands a frame over on another thread; true when the hand-over returned while the driver was
    // still held (the driver is held until release(), so a hand-over that waits for it would wait
    // out the hang guard).
    bool hand_over_returns(float refresh_rate, bool nonblock)
    {
        wrapper->set_nonblock_state(data, nonblock, false, 1);
        video_frame_info_t info{};
        info.refresh_rate = refresh_rate;
        uint32_t px[4] = {};
        std::atomic<bool> done{false};
        std::thread t(
            [&]
            {
                wrapper->frame(data, px, 2, 2, 1, 8, nullptr, &info);
                std::lock_guard<std::mutex> l(fake.m);
                done = true;
                fake.cv.notify_all();
            });
        bool returned = wait_for([&] { return done.load(); });
        release();
        t.join();
        return returned;
    }
    unsigned dropped()
    {
        unsigned pushed = 0, drops = 0;
        video_thread_get_stats(data, &pushed, &drops);
        return drops;
    }
    const video_driver_t *wrapper = nullptr;
    void *data = nullptr;
};

TEST_F(ThreadWrapper, BusyDriverMakesTheNextFrameDropWithoutWaiting)
{
    fake.hold = true;
    uint32_t px[4] = {};
    video_frame_info_t info{};
    info.refresh_rate = 60.0f;
    wrapper->set_nonblock_state(data, true, false, 1);
    ASSERT_TRUE(wrapper->frame(data, px, 2, 2, 1, 8, nullptr, &info));
    ASSERT_TRUE(wait_for([] { return fake.drawing; }));
    // Nonblock: the second frame is dropped at once while the first is being drawn.
    ASSERT_TRUE(hand_over_returns(60.0f, true));
    EXPECT_EQ(dropped(), 1u);
    ASSERT_TRUE(wait_for([] { return fake.frames == 1 && !fake.drawing; }));
}

TEST_F(ThreadWrapper, ARefreshRateOfZeroWaitsForNothing)
{
    fake.hold = true;
    uint32_t px[4] = {};
    video_frame_info_t info{};
    ASSERT_TRUE(wrapper->frame(data, px, 2, 2, 1, 8, nullptr, &info));
    ASSERT_TRUE(wait_for([] { return fake.drawing; }));
    // With vsync and a refresh rate of 0 there is no frame period: the busy driver's next frame is
    // dropped without a wait (the hand-over returns while the driver is still held).
    fake.hold = true;
    EXPECT_TRUE(hand_over_returns(0.0f, false));
    EXPECT_EQ(dropped(), 1u);
}

// The driver is stopped right after a frame was handed over, before the video thread took it:
// the frame still reaches the driver, before it stops.
TEST_F(ThreadWrapper, TheLastFrameHandedOverIsDrawnBeforeTheDriverStops)
{
    uint32_t px[4] = {};
    video_frame_info_t info{};
    wrapper->set_nonblock_state(data, true, false, 1);
    ASSERT_TRUE(wrapper->frame(data, px, 2, 2, 1, 8, nullptr, &info));
    wrapper->free(data);
    data = nullptr;
    std::lock_guard<std::mutex> l(fake.m);
    EXPECT_EQ(fake.frames_at_free, 1);
}

TEST_F(ThreadWrapper, AliveWhilePausedAsksTheVideoThread)
{
    int before = fake.alive_calls.load();
    frontend_state_get_ptr()->paused = false;
    EXPECT_TRUE(wrapper->alive(data));
    EXPECT_EQ(fake.alive_calls.load(), before);
    frontend_state_get_ptr()->paused = true;
    EXPECT_TRUE(wrapper->alive(data));
    EXPECT_EQ(fake.alive_calls.load(), before + 1);
    frontend_state_get_ptr()->paused = false;
}

TEST_F(ThreadWrapper, OverlayAlphaValuesFollowTheLoadedImages)
{
    const video_overlay_interface_t *ov = nullptr;
    wrapper->overlay_interface(data, &ov);
    ASSERT_NE(ov, nullptr);
    texture_image images[3] = {};
    ASSERT_TRUE(ov->load(data, images, 3));
    ov->set_alpha(data, 1, 0.25f);
    ov->set_alpha(data, 7, 0.5f); // no such image: ignored
    uint32_t px[4] = {};
    video_frame_info_t info{};
    wrapper->set_nonblock_state(data, true, false, 1);
    ASSERT_TRUE(wrapper->frame(data, px, 2, 2, 1, 8, nullptr, &info));
    ASSERT_TRUE(wait_for([] { return fake.frames == 1; }));
    {
        std::lock_guard<std::mutex> l(fake.m);
        ASSERT_EQ(fake.alphas.size(), 3u);
        EXPECT_FLOAT_EQ(fake.alphas[0].second, 1.0f);
        EXPECT_FLOAT_EQ(fake.alphas[1].second, 0.25f);
        EXPECT_FLOAT_EQ(fake.alphas[2].second, 1.0f);
        fake.alphas.clear();
    }
    // Loading no images leaves no values to apply.
    ASSERT_TRUE(ov->load(data, nullptr, 0));
    ASSERT_TRUE(wrapper->frame(data, px, 2, 2, 2, 8, nullptr, &info));
    ASSERT_TRUE(wait_for([] { return fake.frames == 2; }));
    std::lock_guard<std::mutex> l(fake.m);
    EXPECT_TRUE(fake.alphas.empty());
}

TEST_F(ThreadWrapper, CountsAreLoggedOnceWhenItStops)
{
    uint32_t px[4] = {};
    video_frame_info_t info{};
    wrapper->set_nonblock_state(data, true, false, 1);
    ASSERT_TRUE(wrapper->frame(data, px, 2, 2, 1, 8, nullptr, &info));
    ASSERT_TRUE(wait_for([] { return fake.frames == 1; }));
    wrapper->free(data);
    data = nullptr;
    std::lock_guard<std::mutex> g(log_lock);
    size_t first = logged.find("Threaded video stats: Frames pushed: 1, Frames dropped: 0.");
    EXPECT_NE(first, std::string::npos) << logged;
    EXPECT_EQ(logged.find("Threaded video stats", first + 1), std::string::npos);
}

} // namespace
