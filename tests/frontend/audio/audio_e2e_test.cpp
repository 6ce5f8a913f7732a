// The core's sound through the "xaudio" driver and SDL's device-less drivers: the test core's
// 1 kHz sine as the disk driver writes it, and rate control holding the buffer's fill.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <queues/task_queue.h>

#include "audio/audio_driver.h"
#include "configuration/configuration.h"
#include "quorvane/drivers.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/runloop.h"

namespace
{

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

// The settings both tests share: the display runs at the core's rate, so that the core's audio
// is taken at its own rate. The null video driver paces frames at the core's rate as a display
// would; the GL driver's off-screen surface has no vertical sync, so headless it would leave
// blocking audio as the only pace and the buffer full.
const char base_config[] = "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                           "video_driver = \"null\"\n"
                           "video_refresh_rate = \"60.000000\"\naudio_out_rate = \"48000\"\n";

TEST(AudioE2E, SineReachesTheDeviceWhole)
{
    std::string dir = fresh_dir("audio_sine");
    std::ofstream(dir + "/test.cfg") << base_config << "audio_latency = \"256\"\n";
    std::string raw = dir + "/out.raw";
    std::string cmd = "cd '" + dir + "' && env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw +
                      "' TESTCORE_AUDIO=sine '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c '" + dir +
                      "/test.cfg' game.bin --max-frames=240 -v --log-file='" + dir + "/log.txt' > '" + dir +
                      "/stdout.txt' 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;

    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> s(bytes.size() / sizeof(float));
    std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
    size_t frames = s.size() / 2;
    const double rate = 48000.0;

    // The sound: from the first sample that is not silence to the last one.
    size_t first = 0, last = frames;
    while (first < frames && std::fabs(s[first * 2]) < 1e-3f)
        first++;
    while (last > first && std::fabs(s[(last - 1) * 2]) < 1e-3f)
        last--;
    ASSERT_GT(last - first, (size_t)(2.5 * rate)) << "frames written: " << frames;
    size_t from = first + (size_t)(0.1 * rate), to = last - 480;

    for (unsigned ch = 0; ch < 2; ch++)
    {
        SCOPED_TRACE(ch);
        // No gap: a sine at half scale is near zero only at its crossings, for a fraction of a sample.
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
        EXPECT_LT(longest, 3u) << "silent frames up to " << longest_at << " of " << from << ".." << to;
        ASSERT_GT(crossings.size(), 100u);
        double hz = (double)(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
        EXPECT_NEAR(hz, 1000.0, 5.0);
        double rms = std::sqrt(sum_sq / (double)(to - from));
        double db = 20.0 * std::log10(rms / (0.5 / std::sqrt(2.0)));
        EXPECT_NEAR(db, 0.0, 0.5) << rms;
    }
}

// Runs the frontend in this process on the test core for a number of core frames at the core's
// own pace, recording per frame the fill the core was told and the resampling ratio.
struct rate_run
{
    std::vector<unsigned> occupancy;
    std::vector<double> ratio;
    std::vector<double> when; // seconds since the start, per core frame
    double base_ratio = 0.0;
    float delta = 0.0f;
};

rate_run run_for(const std::string &name, const std::string &extra_config, unsigned frames)
{
    rate_run out;
    std::string dir = fresh_dir(name);
    std::ofstream(dir + "/test.cfg") << base_config << extra_config;
    std::string trace = dir + "/trace.txt";
    setenv("TESTCORE_TRACE", trace.c_str(), 1);
    std::vector<std::string> args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", dir + "/game.bin"};
    std::vector<char *> argv;
    EXPECT_EQ(inproc::start_frontend(args, argv), 0);
    out.base_ratio = host_settings()->uints.audio_out_rate / audio_driver_get_input_rate();
    out.delta = config_outside_get()->audio_rate_control_delta;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::seconds(frames / 60 + 20);
    while (inproc::sysram_u32(0x08) < frames && std::chrono::steady_clock::now() < deadline)
    {
        uint32_t before = inproc::sysram_u32(0x08);
        if (frontend_iterate() == -1)
            break;
        task_queue_check();
        if (inproc::sysram_u32(0x08) != before)
        {
            out.ratio.push_back(audio_driver_get_source_ratio());
            out.when.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    EXPECT_GE(inproc::sysram_u32(0x08), frames);
    frontend_exit();
    unsetenv("TESTCORE_TRACE");

    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
    {
        unsigned active = 0, occ = 0, under = 0;
        size_t at = line.find(" audio_status ");
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, " audio_status active=%u occupancy=%u underrun=%u", &active, &occ, &under) == 3)
            out.occupancy.push_back(active ? occ : 1000);
    }
    return out;
}

void expect_held(const rate_run &r)
{
    ASSERT_GT(r.occupancy.size(), 540u);
    ASSERT_GE(r.when.size(), 600u);
    // The check means something only while the frontend made its frames on time: on a machine
    // too busy for that, the buffer drains for want of sound, whatever the rate control does.
    double late = (r.when[599] - r.when[59]) / 9.0 - 1.0;
    if (late > 0.02)
        GTEST_SKIP() << "the frontend ran " << late * 100.0 << "% behind real time";
    std::string outside;
    for (size_t i = 60; i < r.occupancy.size(); i++)
        if (r.occupancy[i] < 25 || r.occupancy[i] > 75)
            outside += std::to_string(i) + ":" + std::to_string(r.occupancy[i]) + " ";
    EXPECT_TRUE(outside.empty()) << outside;
    for (double ratio : r.ratio)
    {
        EXPECT_LE(ratio, r.base_ratio * (1.0 + r.delta) + 1e-9);
        EXPECT_GE(ratio, r.base_ratio * (1.0 - r.delta) - 1e-9);
    }
}

TEST(AudioE2E, RateControlHoldsTheBuffer)
{
    rate_run r = run_for("audio_rate", "audio_latency = \"256\"\n", 600);
    expect_held(r);
}

TEST(AudioE2E, RateControlFollowsASlowDevice)
{
    // The device plays 0.5% slower than it says. The ratio moves the production by at most the
    // delta, and takes all of it only at a full or an empty ring: with the default delta of 0.5%
    // the fill would settle at a full ring. A delta of 2% meets the slowness a quarter of the way
    // from the middle.
    setenv("QV_TEST_AUDIO_CLOCK_SCALE", "0.995", 1);
    rate_run r = run_for("audio_rate_slow", "audio_latency = \"256\"\naudio_rate_control_delta = \"0.020000\"\n", 600);
    unsetenv("QV_TEST_AUDIO_CLOCK_SCALE");
    expect_held(r);
}

} // namespace
