// The wall clock's hold on a sound device: a device that discards its blocks is held to the
// output rate, and one that plays at its own rate (a little fast or slow, filling its buffer at
// the start, catching up after a stall) never waits.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include <xaudio2/device_pace.h>

namespace
{

constexpr double kRate = 48000.0;
constexpr size_t kBlock = 512;
constexpr double kBlockSeconds = kBlock / kRate;

struct Played
{
    double waited = 0; // seconds the device's thread waited
    double frames = 0; // frames handed to the device
};

// `seconds` of the wall clock with a device that spends own(block, wall, played seconds) of it on
// each block before it asks for the next.
Played play(double seconds, const std::function<double(unsigned, double, double)> &own)
{
    qv_xaudio2::device_pace pace(kRate);
    Played p;
    double wall = 0;
    for (unsigned block = 0; wall < seconds; block++)
    {
        wall += own(block, wall, p.frames / kRate);
        const double wait = pace.after_block(wall, kBlock);
        EXPECT_GE(wait, 0.0);
        wall += wait;
        p.waited += wait;
        p.frames += kBlock;
    }
    return p;
}

TEST(XAudio2DevicePace, ADeviceThatDiscardsItsBlocksTakesThemAtTheOutputRate)
{
    const Played p = play(60.0, [](unsigned, double, double) { return 0.0; });
    // A quarter of a second ahead at most, and the 0.2 % a device's clock may run fast.
    EXPECT_GE(p.frames, kRate * 60.0);
    EXPECT_LE(p.frames, kRate * (60.0 * 1.002 + 0.25) + kBlock);
    EXPECT_GT(p.waited, 59.0);

    // Held up for a second, it goes on at the output rate: the lost second is not handed out.
    const Played stalled =
        play(60.0, [](unsigned b, double, double) { return b == 2000 ? 1.0 : 0.0; });
    EXPECT_LE(stalled.frames, kRate * (59.0 * 1.002 + 0.5) + kBlock);
}

TEST(XAudio2DevicePace, ADevicePlayingAtItsOwnRateNeverWaits)
{
    const struct
    {
        const char *what;
        std::function<double(unsigned, double, double)> own;
    } cases[] = {
        {"at the output rate", [](unsigned, double, double) { return kBlockSeconds; }},
        {"its clock 0.1 % fast", [](unsigned, double, double) { return kBlockSeconds / 1.001; }},
        {"its clock 1 % slow", [](unsigned, double, double) { return kBlockSeconds * 1.01; }},
        {"a 100 ms buffer filled at the start",
         [](unsigned b, double, double) { return b < 9 ? 0.0 : kBlockSeconds; }},
        // Its thread held up for 200 ms, it takes blocks at once until it has caught up.
        {"catching up after a stall",
         [](unsigned b, double wall, double played)
         {
             if (b == 1000)
                 return 0.2;
             return b > 1000 && played < wall ? 0.0 : kBlockSeconds;
         }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play(3600.0, c.own).waited, 0.0);
    }
}

} // namespace
