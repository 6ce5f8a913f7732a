// The core's sound through the "xaudio" driver to the device: the test core's 1 kHz sine as the
// device plays it, and rate control holding the buffer's fill against devices that play at, below
// and above their rate. The frontend runs in this process on a clock the test drives, and SDL's
// dummy device plays on the same clock, so the results do not depend on how busy the machine is.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <queues/task_queue.h>
#include <xaudio2/xaudio2.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "4_platform/audio/audio_driver.h"
#include "5_host/drivers/drivers.h"
#include "5_host/runloop/runloop.h"

namespace
{

const double out_rate = 48000.0;

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::string fresh_dir(const std::string &name)
{
    std::string dir = home() + "/" + name;
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    return dir;
}

// The settings every run shares: the display runs at the core's rate, so that the core's audio is
// taken at its own rate. The null video driver paces frames at the core's rate as a display would,
// sleeping on the frontend's clock.
const char base_config[] =
    "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
    "video_driver = \"null\"\n"
    "video_refresh_rate = \"60.000000\"\naudio_out_rate = \"48000\"\n";

// The frontend's clock: only its sleeps let time pass, and the device plays what became due
// meanwhile at `device_speed` times the output rate.
struct driven_clock
{
    static inline int64_t usec = 0;
    static inline double device_speed = 1.0;
    static inline double owed = 0.0; // device frames due but not yet handed over
    static inline std::vector<float> *played = nullptr;

    static int64_t now()
    {
        return usec;
    }
    static void sleep(unsigned ms)
    {
        usec += (int64_t)ms * 1000;
        owed += ms * out_rate / 1000.0 * device_speed;
        size_t frames = (size_t)owed;
        owed -= (double)frames;
        qv_xaudio2_test::play(frames, played);
    }
};

// Runs the frontend in this process on the test core for a number of core frames, recording per
// frame the fill the core was told and the resampling ratio.
struct rate_run
{
    std::vector<unsigned> occupancy;
    std::vector<double> ratio;
    double base_ratio = 0.0;
    float delta = 0.0f;
};

rate_run run_for(const std::string &name, const std::string &extra_config, unsigned frames,
                 double device_speed, std::vector<float> *played = nullptr)
{
    rate_run out;
    std::string dir = fresh_dir(name);
    std::ofstream(dir + "/test.cfg") << base_config << extra_config;
    std::string trace = dir + "/trace.txt";
    setenv("TESTCORE_TRACE", trace.c_str(), 1);
    driven_clock::usec = 1000000000;
    driven_clock::device_speed = device_speed;
    driven_clock::owed = 0.0;
    driven_clock::played = played;
    host_clock_set(driven_clock::now, driven_clock::sleep);
    qv_xaudio2_test::drive_clock(true);
    std::vector<std::string> args = {"quorvane_app",   "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     dir + "/game.bin"};
    std::vector<char *> argv;
    EXPECT_EQ(inproc::start_frontend(args, argv), 0);
    out.base_ratio = host_settings()->uints.audio_out_rate / audio_driver_get_input_rate();
    out.delta = config_outside_get()->audio_rate_control_delta;
    // Bounded: a loop that stops running core frames fails instead of hanging.
    for (unsigned i = 0; i < frames * 4 && inproc::sysram_u32(0x08) < frames; i++)
    {
        uint32_t before = inproc::sysram_u32(0x08);
        if (frontend_iterate() == -1)
            break;
        task_queue_check();
        if (inproc::sysram_u32(0x08) != before)
            out.ratio.push_back(audio_driver_get_source_ratio());
    }
    EXPECT_GE(inproc::sysram_u32(0x08), frames);
    frontend_exit();
    qv_xaudio2_test::drive_clock(false);
    host_clock_set(nullptr, nullptr);
    driven_clock::played = nullptr;
    unsetenv("TESTCORE_TRACE");

    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
    {
        unsigned active = 0, occ = 0, under = 0;
        size_t at = line.find(" audio_status ");
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, " audio_status active=%u occupancy=%u underrun=%u",
                        &active, &occ, &under) == 3)
            out.occupancy.push_back(active ? occ : 1000);
    }
    return out;
}

TEST(AudioE2E, SineReachesTheDeviceWhole)
{
    std::vector<float> s;
    setenv("TESTCORE_AUDIO", "sine", 1);
    run_for("audio_sine", "audio_latency = \"256\"\n", 240, 1.0, &s);
    unsetenv("TESTCORE_AUDIO");
    size_t frames = s.size() / 2;

    // The sound: from the first sample that is not silence to the last one.
    size_t first = 0, last = frames;
    while (first < frames && std::fabs(s[first * 2]) < 1e-3f)
        first++;
    while (last > first && std::fabs(s[(last - 1) * 2]) < 1e-3f)
        last--;
    ASSERT_GT(last - first, (size_t)(3.5 * out_rate)) << "frames played: " << frames;
    size_t from = first + (size_t)(0.1 * out_rate), to = last - 480;

    for (unsigned ch = 0; ch < 2; ch++)
    {
        SCOPED_TRACE(ch);
        // No gap: a sine at half scale is near zero only at its crossings, for a fraction of a
        // sample.
        size_t run = 0, longest = 0, longest_at = 0;
        double sum_sq = 0.0;
        std::vector<double> crossings;
        for (size_t i = from; i < to; i++)
        {
            float v = s[i * 2 + ch];
            run = std::fabs(v) < 0.01f ? run + 1 : 0;
            if (run > longest)
            {
                longest = run;
                longest_at = i;
            }
            sum_sq += (double)v * v;
            float prev = s[(i - 1) * 2 + ch];
            if (prev < 0.0f && v >= 0.0f)
                crossings.push_back((double)(i - 1) + prev / (prev - v));
        }
        EXPECT_LT(longest, 3u) << "silent frames up to " << longest_at << " of " << from << ".."
                               << to;
        ASSERT_GT(crossings.size(), 100u);
        double hz =
            (double)(crossings.size() - 1) * out_rate / (crossings.back() - crossings.front());
        EXPECT_NEAR(hz, 1000.0, 5.0);
        double rms = std::sqrt(sum_sq / (double)(to - from));
        double db = 20.0 * std::log10(rms / (0.5 / std::sqrt(2.0)));
        EXPECT_NEAR(db, 0.0, 0.5) << rms;
    }
}

// The ratio moves the production by at most the delta, and takes all of it only at a full or an
// empty ring: against a device 0.5% off its rate, a delta of 2% settles the fill a quarter of the
// way from the middle towards full (slow device) or empty (fast device). Without rate control the
// fill of the ring would run to one end within the run.
TEST(AudioE2E, RateControlHoldsTheBuffer)
{
    const struct
    {
        const char *what;
        double device_speed;
        const char *delta; // empty: the default
        double settles_at; // the mean fill of the last ten seconds, in percent
    } cases[] = {
        {"a device at its rate", 1.0, "", 50.0},
        {"a device 0.5% slow", 0.995, "0.020000", 62.5},
        {"a device 0.5% fast", 1.005, "0.020000", 37.5},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string config = "audio_latency = \"256\"\n";
        if (*c.delta)
            config += std::string("audio_rate_control_delta = \"") + c.delta + "\"\n";
        const unsigned frames = 2400;
        rate_run r = run_for("audio_rate", config, frames, c.device_speed);
        ASSERT_GE(r.occupancy.size(), frames);
        ASSERT_GE(r.ratio.size(), frames);
        std::string outside;
        for (size_t i = 60; i < r.occupancy.size(); i++)
            if (r.occupancy[i] < 25 || r.occupancy[i] > 75)
                outside += std::to_string(i) + ":" + std::to_string(r.occupancy[i]) + " ";
        EXPECT_TRUE(outside.empty()) << outside;
        double sum = 0.0;
        for (size_t i = frames - 600; i < frames; i++)
            sum += r.occupancy[i];
        EXPECT_NEAR(sum / 600.0, c.settles_at, 4.0);
        std::string out_of_range;
        const double hi = r.base_ratio * (1.0 + r.delta) + 1e-9,
                     lo = r.base_ratio * (1.0 - r.delta) - 1e-9;
        for (size_t i = 0; i < r.ratio.size(); i++)
            if (r.ratio[i] > hi || r.ratio[i] < lo)
                out_of_range +=
                    std::to_string(i) + ":" + std::to_string(r.ratio[i] / r.base_ratio) + " ";
        EXPECT_TRUE(out_of_range.empty()) << out_of_range;
    }
}

} // namespace
