// The "xaudio" driver over SDL's device-less "dummy" driver: ring sizes, partial and blocking
// writes, a full ring in non-blocking mode, and a device that starts playing late.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <xaudio2/xaudio2.h>

#include "4_platform/audio/audio_drivers.h"

namespace
{

struct Driver
{
    void *data = nullptr;
    Driver(unsigned rate, unsigned latency)
    {
        unsigned new_rate = 0;
        data = audio_xa.init(nullptr, rate, latency, 0, &new_rate);
        EXPECT_EQ(new_rate, 0u);
    }
    ~Driver()
    {
        if (data)
            audio_xa.free(data);
    }
};

TEST(XAudio, RingSizesHoldWholeFrames)
{
    struct
    {
        unsigned rate, latency;
        size_t total, buffer;
    } cases[] = {
        // Rings below 2048 frames are raised to it: a smaller one cannot queue the device's next
        // block of up to 1024 frames while one plays, and every block underran.
        {48000, 5, 16384, 1024},  // 8 ms would be 384 frames
        {48000, 40, 16384, 1024}, // 1920 frames
        {1000, 64, 16384, 1024},  // 64 frames
        {48000, 43, 16512, 1032}, // 2064 frames: kept
        {48000, 64, 24576, 1536},
        {44100, 64, 22528, 1408},  // 2822 frames: 1411 bytes a buffer would split a frame
        {22050, 100, 17536, 1096}, // 2205 frames
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.rate * 1000 + c.latency);
        Driver d(c.rate, c.latency);
        ASSERT_NE(d.data, nullptr);
        EXPECT_EQ(audio_xa.buffer_size(d.data), c.total);
        EXPECT_EQ(c.buffer % 8, 0u);
        // Fifteen of the sixteen buffers can be queued.
        EXPECT_EQ(audio_xa.write_avail(d.data), 15 * c.buffer);
        EXPECT_TRUE(audio_xa.use_float(d.data));
    }
}

TEST(XAudio, WritesFillBuffersBeforeSubmitting)
{
    Driver d(48000, 64);
    ASSERT_NE(d.data, nullptr);
    std::vector<float> samples(48000 * 2, 0.25f);
    // Ten bytes fill part of the first buffer: nothing is submitted.
    EXPECT_EQ(audio_xa.write(d.data, samples.data(), 10), 10);
    EXPECT_EQ(audio_xa.write_avail(d.data), 15u * 1536);
    // A blocking write of a second of sound takes it all.
    EXPECT_EQ(audio_xa.write(d.data, samples.data(), samples.size() * 4),
              (ssize_t)(samples.size() * 4));
    EXPECT_TRUE(audio_xa.alive(d.data));
    EXPECT_TRUE(audio_xa.stop(d.data));
    EXPECT_FALSE(audio_xa.alive(d.data));
    EXPECT_TRUE(audio_xa.start(d.data, false));
    EXPECT_EQ(audio_xa.write(d.data, samples.data(), 0), 0);
}

TEST(XAudio, NonBlockingWritesStopAtAFullRing)
{
    // Two-second latency: each buffer plays for 125 ms, so the ring stays full for a while.
    Driver d(48000, 2000);
    ASSERT_NE(d.data, nullptr);
    audio_xa.set_nonblock_state(d.data, true);
    size_t avail = audio_xa.write_avail(d.data);
    std::vector<float> samples(avail / 4 + 1000, 0.0f);
    EXPECT_EQ(audio_xa.write(d.data, samples.data(), samples.size() * 4), (ssize_t)avail);
    EXPECT_EQ(audio_xa.write_avail(d.data), 0u);
    EXPECT_EQ(audio_xa.write(d.data, samples.data(), 64), 0);
}

// Stereo frames numbered from `first` (both channels), as the device's output shows them.
std::vector<float> numbered(size_t frames, float first)
{
    std::vector<float> out(frames * 2);
    for (size_t i = 0; i < frames; i++)
        out[2 * i] = out[2 * i + 1] = first + (float)i;
    return out;
}

// The left channel of what the device played, its silence left out.
std::vector<float> sounding(const std::vector<float> &played)
{
    std::vector<float> out;
    for (size_t i = 0; i < played.size(); i += 2)
        if (played[i] != 0.0f)
            out.push_back(played[i]);
    return out;
}

// Dummy devices opened while it lives play only when the test says so.
struct DrivenClock
{
    DrivenClock()
    {
        qv_xaudio2_test::drive_clock(true);
    }
    ~DrivenClock()
    {
        qv_xaudio2_test::drive_clock(false);
    }
};

struct DrivenDevice : DrivenClock, Driver
{
    DrivenDevice() : Driver(48000, 64) {}
};

// A sound server's stream can start playing a second or two after it opened: until the device has
// played a buffer, a write that finds the ring full drops the rest instead of holding the game (it
// waited until the stall limit, then failed and the game went silent). The ring's sound plays once
// the device starts, and writes queue again after it.
TEST(XAudio, ADeviceNotYetPlayingDropsWhatTheRingCannotHold)
{
    DrivenDevice d;
    ASSERT_NE(d.data, nullptr);
    const size_t ring = audio_xa.write_avail(d.data) / 8; // 15 buffers of 192 frames
    ASSERT_EQ(ring, 15u * 192);
    const std::vector<float> first = numbered(ring + 5 * 192, 1.0f);
    EXPECT_EQ(audio_xa.write(d.data, first.data(), first.size() * 4), (ssize_t)(first.size() * 4));
    EXPECT_EQ(audio_xa.write_avail(d.data), 0u);

    std::vector<float> played;
    qv_xaudio2_test::play(ring + 512, &played);
    const std::vector<float> heard = sounding(played);
    ASSERT_EQ(heard.size(), ring);
    for (size_t i = 0; i < ring; i++)
        ASSERT_EQ(heard[i], 1.0f + (float)i) << i;

    const std::vector<float> next = numbered(192, 100000.0f);
    EXPECT_EQ(audio_xa.write(d.data, next.data(), next.size() * 4), (ssize_t)(next.size() * 4));
    played.clear();
    qv_xaudio2_test::play(1024, &played);
    EXPECT_EQ(sounding(played), sounding(next));
}

// What a device not yet playing drops goes at the rate the device would have played it, up to
// 100 ms ahead, so that the game keeps its own pace while the sound starts (with the display's
// pace off, it ran ahead at whatever rate the machine gave): 75 buffers of 4 ms past a full ring
// take at least 300 - 100 - 4 ms.
TEST(XAudio, ADeviceNotYetPlayingDropsAtTheOutputRate)
{
    DrivenDevice d;
    ASSERT_NE(d.data, nullptr);
    const size_t ring = audio_xa.write_avail(d.data) / 8; // 15 buffers of 192 frames
    const std::vector<float> sound = numbered(ring + 75 * 192, 1.0f);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(audio_xa.write(d.data, sound.data(), sound.size() * 4), (ssize_t)(sound.size() * 4));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(196));
    EXPECT_EQ(audio_xa.write_avail(d.data), 0u);
}

// Once the device plays, a full ring holds the writer until the device makes room: nothing the
// game wrote is dropped.
TEST(XAudio, APlayingDeviceHoldsTheWriterAndDropsNothing)
{
    DrivenDevice d;
    ASSERT_NE(d.data, nullptr);
    const std::vector<float> start = numbered(192, 1.0f);
    ASSERT_EQ(audio_xa.write(d.data, start.data(), start.size() * 4), (ssize_t)(start.size() * 4));
    std::vector<float> played;
    qv_xaudio2_test::play(512, &played);
    ASSERT_EQ(sounding(played), sounding(start));

    // A second of sound, 17 rings' worth, from a thread of its own while the device plays on.
    const std::vector<float> second = numbered(48000, 1000.0f);
    std::atomic<bool> done{false};
    ssize_t written = 0;
    std::thread writer(
        [&]
        {
            written = audio_xa.write(d.data, second.data(), second.size() * 4);
            done = true;
        });
    played.clear();
    while (!done)
    {
        qv_xaudio2_test::play(512, &played);
        std::this_thread::yield();
    }
    writer.join();
    qv_xaudio2_test::play(48000, &played);
    EXPECT_EQ(written, (ssize_t)(second.size() * 4));
    EXPECT_EQ(sounding(played), sounding(second));
}

} // namespace
