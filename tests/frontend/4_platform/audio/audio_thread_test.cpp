// The audio-thread wrapper around a scripted driver: creation, start, stop, the alive query, a
// write error and freeing, each bounded by a deadline so that a hang fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "1_base/services/frontend_state.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_drivers.h"
#include "support/app_process.h"

namespace
{

std::atomic<int> inits, frees, starts, stops, callbacks, writes;
std::atomic<bool> fail_init, fail_writes, core_on;
const audio_driver *wrapper;
void *wrapper_data;

void *fake_init(const char *, unsigned, unsigned, unsigned, unsigned *)
{
    inits++;
    return fail_init ? nullptr : (void *)&inits;
}
bool fake_start(void *, bool)
{
    starts++;
    return true;
}
bool fake_stop(void *)
{
    stops++;
    return true;
}
void fake_free(void *)
{
    frees++;
}
ssize_t fake_write(void *, const void *, size_t size)
{
    writes++;
    // A blocking driver would wait here for room; this one takes a short break.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fail_writes ? -1 : (ssize_t)size;
}
bool fake_float(void *)
{
    return true;
}

audio_driver make_fake()
{
    audio_driver d{};
    d.init = fake_init;
    d.start = fake_start;
    d.stop = fake_stop;
    d.free = fake_free;
    d.write = fake_write;
    d.use_float = fake_float;
    d.ident = "fake";
    return d;
}
const audio_driver fake = make_fake();

// The core's audio callback: one write through the wrapper, as the batch callback would.
void core_audio(void)
{
    callbacks++;
    static const float silence[64] = {};
    wrapper->write(wrapper_data, silence, sizeof(silence));
}
void core_set_state(bool on)
{
    core_on = on;
}

// Runs f on another thread and answers whether it returned within the hang guard. A call that
// hangs is left behind on its detached thread, so that the test fails instead of hanging too.
template <typename F>
bool returns_in_time(F f)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ready = done->get_future();
    std::thread(
        [f, done]() mutable
        {
            f();
            done->set_value();
        })
        .detach();
    return ready.wait_for(app_process::hang_guard) == std::future_status::ready;
}

template <typename Cond>
bool eventually(Cond c)
{
    auto end = std::chrono::steady_clock::now() + app_process::hang_guard;
    while (std::chrono::steady_clock::now() < end)
    {
        if (c())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class AudioThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inits = frees = starts = stops = callbacks = writes = 0;
        fail_init = fail_writes = false;
        core_on = false;
        frontend_state_get_ptr()->paused = false;
        frontend_state_get_ptr()->menu_alive = false;
        core_env_get()->audio_callback = {core_audio, core_set_state};
        wrapper = nullptr;
        wrapper_data = nullptr;
    }
    void TearDown() override
    {
        core_env_get()->audio_callback = {nullptr, nullptr};
    }
    bool create()
    {
        unsigned new_rate = 0;
        return audio_init_thread(&wrapper, &wrapper_data, nullptr, 48000, &new_rate, 64, 0, &fake);
    }
};

TEST_F(AudioThread, FailingDriverInitFailsTheWrapper)
{
    fail_init = true;
    EXPECT_FALSE(create());
    EXPECT_EQ(wrapper, nullptr);
    EXPECT_EQ(wrapper_data, nullptr);
    EXPECT_EQ(inits, 1);
}

TEST_F(AudioThread, FreedBeforeTheFirstStart)
{
    ASSERT_TRUE(create());
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(returns_in_time([] { wrapper->free(wrapper_data); }));
    EXPECT_EQ(frees, 1);
}

TEST_F(AudioThread, StartStopAndAlive)
{
    ASSERT_TRUE(create());
    EXPECT_TRUE(wrapper->use_float(wrapper_data));
    EXPECT_TRUE(wrapper->start(wrapper_data, false));
    EXPECT_TRUE(core_on);
    EXPECT_TRUE(eventually([] { return callbacks > 3; }));
    bool alive = false;
    EXPECT_TRUE(returns_in_time([&] { alive = wrapper->alive(wrapper_data); }));
    EXPECT_TRUE(alive);

    EXPECT_TRUE(returns_in_time([] { wrapper->stop(wrapper_data); }));
    EXPECT_FALSE(core_on);
    EXPECT_GE(stops, 1);
    // Asking whether it is alive leaves a stopped thread stopped.
    EXPECT_TRUE(returns_in_time([&] { alive = wrapper->alive(wrapper_data); }));
    EXPECT_FALSE(alive);
    int seen = callbacks;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(callbacks, seen);

    EXPECT_TRUE(wrapper->start(wrapper_data, false));
    EXPECT_TRUE(eventually([&] { return callbacks > seen; }));
    // Freed while stopped (as for the menu): the waiting thread ends.
    EXPECT_TRUE(returns_in_time([] { wrapper->stop(wrapper_data); }));
    EXPECT_TRUE(returns_in_time([] { wrapper->free(wrapper_data); }));
    EXPECT_EQ(frees, 1);
}

TEST_F(AudioThread, WriteErrorEndsTheThread)
{
    ASSERT_TRUE(create());
    wrapper->start(wrapper_data, false);
    EXPECT_TRUE(eventually([] { return writes > 0; }));
    fail_writes = true;
    // The thread leaves its loop and frees the driver.
    EXPECT_TRUE(eventually([] { return frees == 1; }));
    bool alive = true;
    EXPECT_TRUE(returns_in_time([&] { alive = wrapper->alive(wrapper_data); }));
    EXPECT_FALSE(alive);
    EXPECT_TRUE(returns_in_time([] { wrapper->stop(wrapper_data); }));
    EXPECT_TRUE(returns_in_time([] { wrapper->start(wrapper_data, false); }));
    EXPECT_TRUE(returns_in_time([] { wrapper->free(wrapper_data); }));
    EXPECT_EQ(frees, 1);
}

TEST_F(AudioThread, HeldWhileThePauseLasts)
{
    ASSERT_TRUE(create());
    frontend_state_get_ptr()->paused = true;
    wrapper->start(wrapper_data, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(callbacks, 0);
    frontend_state_get_ptr()->paused = false;
    EXPECT_TRUE(eventually([] { return callbacks > 0; }));
    EXPECT_TRUE(returns_in_time([] { wrapper->free(wrapper_data); }));
}

} // namespace
