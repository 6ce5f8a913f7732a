// The "xaudio" driver over SDL's device-less "dummy" driver: ring sizes, partial and blocking
// writes, and a full ring in non-blocking mode.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_drivers.h"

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
    // A blocking write of a second of sound waits while the ring is full and takes it all.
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

} // namespace
