// The audio layer driven through a capture driver: what the core's callbacks, silence and
// rewinding make the driver write, the gain and mute, rate control, and a run of the host on the
// test core.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/audio/audio_drivers.h"
#include "4_platform/audio/audio_dspfilter.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_bits.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/recording.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "7_app/app_view.h"

namespace
{

// Records every write as int16 stereo samples (float writes are converted back).
struct capture_t
{
    std::vector<int16_t> samples;
    bool use_float = false;
    bool fail_writes = false;
    bool fail_start = false;
    bool fail_init = false;
    size_t avail = 0;
    size_t buffer = 0;
    unsigned rate_seen = 0;
    int writes = 0;
} capture;

void *cap_init(const char *, unsigned rate, unsigned, unsigned, unsigned *)
{
    capture.rate_seen = rate;
    return capture.fail_init ? nullptr : &capture;
}
bool cap_start(void *data, bool)
{
    return !((capture_t *)data)->fail_start;
}
bool cap_stop(void *)
{
    return true;
}
bool cap_alive(void *)
{
    return true;
}
void cap_free(void *) {}
ssize_t cap_write(void *data, const void *buf, size_t size)
{
    capture_t *c = (capture_t *)data;
    c->writes++;
    if (c->fail_writes)
        return -1;
    if (c->use_float)
    {
        const float *f = (const float *)buf;
        for (size_t i = 0; i < size / sizeof(float); i++)
            c->samples.push_back((int16_t)std::lround(f[i] * 32768.0f));
    }
    else
    {
        const int16_t *s = (const int16_t *)buf;
        c->samples.insert(c->samples.end(), s, s + size / sizeof(int16_t));
    }
    return (ssize_t)size;
}
bool cap_use_float(void *data)
{
    return ((capture_t *)data)->use_float;
}
size_t cap_write_avail(void *data)
{
    return ((capture_t *)data)->avail;
}
size_t cap_buffer_size(void *data)
{
    return ((capture_t *)data)->buffer;
}

const audio_driver capture_driver = {
    cap_init,  cap_start,     cap_stop,        cap_alive,       nullptr, cap_free, "capture",
    cap_write, cap_use_float, cap_write_avail, cap_buffer_size, nullptr, nullptr};
const audio_driver *const capture_list[] = {&capture_driver, nullptr};

std::vector<int16_t> ramp(size_t frames, int16_t start = 1)
{
    std::vector<int16_t> v;
    for (size_t i = 0; i < frames; i++)
    {
        v.push_back((int16_t)(start + 2 * i));
        v.push_back((int16_t)(-(start + 2 * i)));
    }
    return v;
}

class AudioLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        st = frontend_state_get_ptr();
        settings = host_settings();
        host_config_set_defaults();
        capture = capture_t{};
        audio_driver_set_list(capture_list);
        std::snprintf(settings->arrays.audio_driver, sizeof(settings->arrays.audio_driver),
                      "capture");
        settings->bools.audio_rate_control = false;
        if (host_audio_muted())
            host_audio_mute_toggle();
        st->paused = false;
        st->fastmotion = false;
        st->slowmotion = false;
        video_state_get_ptr()->video_data = nullptr;
        audio_state_get_ptr()->audio_active = true;
        set_rates(44100.0, 44100);
    }
    void TearDown() override
    {
        audio_driver_deinit(audio_state_get_ptr(), settings);
        audio_driver_set_list(nullptr);
        audio_state_get_ptr()->current_audio = nullptr;
        audio_state_get_ptr()->audio_active = false;
        if (host_audio_muted())
            host_audio_mute_toggle();
    }
    // The core's rate and the output rate; the core's rate is taken as it is (no display sync).
    void set_rates(double core_rate, unsigned out_rate)
    {
        st->av_info.timing.fps = 60.0;
        st->av_info.timing.sample_rate = core_rate;
        settings->uints.audio_out_rate = out_rate;
        driver_adjust_system_rates(st, true, 60.0f, 0.05f, false, 1);
    }
    void init()
    {
        audio_driver_deinit(audio_state_get_ptr(), settings);
        ASSERT_TRUE(audio_driver_init_internal(st, settings, false));
        ASSERT_TRUE(audio_state_get_ptr()->audio_active);
        capture.samples.clear();
    }
    frontend_state_t *st = nullptr;
    settings_t *settings = nullptr;
};

TEST_F(AudioLayer, BatchFramesComeOutInOrderWithTheGain)
{
    struct
    {
        float volume_db;
        bool use_float;
        double factor;
    } cases[] = {
        {0.0f, false, 1.0}, {0.0f, true, 1.0}, {-6.0206f, false, 0.5}, {-6.0206f, true, 0.5}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.volume_db << " dB, float " << c.use_float);
        settings->floats.audio_volume = c.volume_db;
        capture.use_float = c.use_float;
        init();
        std::vector<int16_t> in = ramp(300, 1000);
        EXPECT_EQ(audio_driver_sample_batch(in.data(), 300), 300u);
        ASSERT_EQ(capture.samples.size(), in.size());
        for (size_t i = 0; i < in.size(); i++)
            ASSERT_NEAR(capture.samples[i], in[i] * c.factor, 1.0) << "sample " << i;
    }
}

TEST_F(AudioLayer, VolumeStepChangesTheOutputGain)
{
    init();
    std::vector<int16_t> in(2 * 64, 8000);
    audio_driver_sample_batch(in.data(), 64);
    ASSERT_EQ(capture.samples.front(), 8000);
    // Twelve steps of -0.5 dB: 10^(-6/20) of the level.
    for (int i = 0; i < 12; i++)
        command_audio_volume_step(settings, -0.5f, false, false);
    capture.samples.clear();
    audio_driver_sample_batch(in.data(), 64);
    ASSERT_FALSE(capture.samples.empty());
    EXPECT_NEAR(capture.samples.front(), 8000.0 * std::pow(10.0, -6.0 / 20.0), 1.0);
    EXPECT_NEAR(audio_driver_get_volume_gain(), std::pow(10.0, -6.0 / 20.0), 1e-4);
}

TEST_F(AudioLayer, MuteWritesSilence)
{
    // Mute always silences; the fast-forward mute only while fast-forwarding.
    struct
    {
        bool mute, ff_mute, fastmotion, silent;
    } cases[] = {{true, false, false, true},
                 {false, true, true, true},
                 {false, true, false, false},
                 {false, false, true, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mute << c.ff_mute << c.fastmotion);
        settings->bools.audio_fastforward_mute = c.ff_mute;
        init();
        if (c.mute != host_audio_muted())
            host_audio_mute_toggle();
        st->fastmotion = c.fastmotion;
        std::vector<int16_t> in = ramp(100, 500);
        audio_driver_sample_batch(in.data(), 100);
        // The samples are still written, as zeros when silenced.
        ASSERT_EQ(capture.samples.size(), in.size());
        bool all_zero = true;
        for (int16_t s : capture.samples)
            all_zero = all_zero && s == 0;
        EXPECT_EQ(all_zero, c.silent);
        st->fastmotion = false;
        if (host_audio_muted())
            host_audio_mute_toggle();
    }
}

TEST_F(AudioLayer, SettingsListAccessors)
{
    char *idents = audio_driver_get_ident_list();
    // The idents of the list the init chooses from: here the fixture's capture driver alone.
    ASSERT_NE(idents, nullptr);
    EXPECT_STREQ(idents, "capture");
    std::free(idents);
    EXPECT_EQ(audio_driver_get_mute_flag_ptr(0), nullptr);
    EXPECT_EQ(audio_driver_get_mute_flag_ptr(4), nullptr);
    EXPECT_NE(audio_driver_get_mute_flag_ptr(2), audio_driver_get_mute_flag_ptr(3));

    // The audio mute flag is the one the flush reads.
    init();
    bool *mute = audio_driver_get_mute_flag_ptr(3);
    ASSERT_NE(mute, nullptr);
    *mute = true;
    std::vector<int16_t> in = ramp(100, 500);
    audio_driver_sample_batch(in.data(), 100);
    *mute = false;
    ASSERT_EQ(capture.samples.size(), in.size());
    for (int16_t v : capture.samples)
        ASSERT_EQ(v, 0);

    float *delta = audio_driver_get_rate_control_delta_ptr();
    ASSERT_NE(delta, nullptr);
    EXPECT_FLOAT_EQ(*delta, 0.005f);
}

TEST_F(AudioLayer, BatchTakesAtMost1024FramesACall)
{
    init();
    std::vector<int16_t> in = ramp(3000);
    EXPECT_EQ(audio_driver_sample_batch(in.data(), 3000), 1024u);
    ASSERT_EQ(capture.samples.size(), 2048u);
    EXPECT_EQ(capture.samples[2047], in[2047]);
    // The core calls again for the rest.
    EXPECT_EQ(audio_driver_sample_batch(in.data() + 2048, 3000 - 1024), 1024u);
    EXPECT_EQ(capture.samples.size(), 4096u);
}

TEST_F(AudioLayer, SingleFramesAreWrittenAChunkAtATime)
{
    init();
    ASSERT_EQ(audio_state_get_ptr()->audio_chunk_size, 512u);
    std::vector<int16_t> in = ramp(256);
    for (size_t i = 0; i < 255; i++)
        audio_driver_sample(in[2 * i], in[2 * i + 1]);
    EXPECT_TRUE(capture.samples.empty());
    audio_driver_sample(in[510], in[511]);
    EXPECT_EQ(capture.samples, in);
}

TEST_F(AudioLayer, NothingIsWrittenWhilePausedOrInactive)
{
    init();
    std::vector<int16_t> in = ramp(10);
    st->paused = true;
    EXPECT_EQ(audio_driver_sample_batch(in.data(), 10), 10u);
    audio_driver_write_silence();
    st->paused = false;
    audio_state_get_ptr()->audio_active = false;
    EXPECT_EQ(audio_driver_sample_batch(in.data(), 10), 10u);
    EXPECT_EQ(capture.writes, 0);
}

TEST_F(AudioLayer, WriteSilenceWritesOneFrameOfZeros)
{
    init();
    capture.samples.assign(4, 7);
    audio_driver_write_silence();
    // 44100 Hz at 60 fps: 735 stereo frames.
    ASSERT_EQ(capture.samples.size(), 4u + 1470u);
    for (size_t i = 4; i < capture.samples.size(); i++)
        ASSERT_EQ(capture.samples[i], 0);
}

TEST_F(AudioLayer, RewindPlaysTheGatheredFramesBackwards)
{
    init();
    // Two frames staged by the single-frame callback, then a rewind step with frames from both
    // rewind callbacks.
    audio_driver_sample(1, -1);
    audio_driver_sample(2, -2);
    audio_driver_setup_rewind();
    audio_driver_sample_rewind(3, -3);
    const int16_t batch[] = {4, -4, 5, -5};
    EXPECT_EQ(audio_driver_sample_batch_rewind(batch, 2), 2u);
    EXPECT_TRUE(capture.samples.empty());
    audio_driver_flush_rewind();
    const std::vector<int16_t> want = {5, -5, 4, -4, 3, -3, 2, -2, 1, -1};
    EXPECT_EQ(capture.samples, want);
    // Played once only.
    audio_driver_flush_rewind();
    EXPECT_EQ(capture.samples.size(), want.size());
}

TEST_F(AudioLayer, RewindBufferKeepsItsNewestFramesWhenFull)
{
    init();
    audio_driver_setup_rewind();
    std::vector<int16_t> in = ramp(3000);
    EXPECT_EQ(audio_driver_sample_batch_rewind(in.data(), 3000), 3000u);
    audio_driver_flush_rewind();
    // 4096 samples hold the first 2048 frames, played last one first.
    ASSERT_EQ(capture.samples.size(), 4096u);
    EXPECT_EQ(capture.samples[0], in[2 * 2047]);
    EXPECT_EQ(capture.samples[4094], in[0]);
    EXPECT_EQ(capture.samples[4095], in[1]);
}

TEST_F(AudioLayer, DifferentRatesAreResampled)
{
    set_rates(32000.0, 48000);
    init();
    EXPECT_EQ(capture.rate_seen, 48000u);
    std::vector<int16_t> in(2 * 800, 12000);
    size_t in_frames = 0;
    for (int i = 0; i < 20; i++)
    {
        audio_driver_sample_batch(in.data(), 800);
        in_frames += 800;
    }
    double out_frames = (double)capture.samples.size() / 2.0;
    EXPECT_NEAR(out_frames, in_frames * 1.5, 64.0);
    // After the filter's start-up the steady level comes through.
    EXPECT_NEAR(capture.samples[capture.samples.size() - 2], 12000, 200);
}

TEST_F(AudioLayer, RateControlFollowsTheDriversFreeSpace)
{
    settings->bools.audio_rate_control = true;
    config_outside_get()->audio_rate_control_delta = 0.005f;
    capture.buffer = 8000;
    struct
    {
        size_t avail;
        double ratio;
    } cases[] = {{4000, 1.0}, {0, 1.0 - 0.005}, {8000, 1.0 + 0.005}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.avail);
        init();
        capture.avail = c.avail;
        std::vector<int16_t> in = ramp(64);
        audio_driver_sample_batch(in.data(), 64);
        EXPECT_NEAR(audio_driver_get_source_ratio(), c.ratio, 1e-9);
    }
}

// The statistics display reads the free space the rate control saw at each flush (it showed no
// samples and 0 % everywhere, whatever the driver's buffer did).
TEST_F(AudioLayer, StatisticsReadTheFreeSpaceOfEveryRateControlledFlush)
{
    settings->bools.audio_rate_control = true;
    config_outside_get()->audio_rate_control_delta = 0.005f;
    capture.buffer = 8000;
    init();
    audio_statistics stats = {};
    EXPECT_FALSE(audio_compute_buffer_statistics(&stats));
    // A quarter of the buffer free: three quarters full, at the blocking mark every time.
    capture.avail = 2000;
    std::vector<int16_t> in = ramp(64);
    for (int i = 0; i < 10; i++)
        audio_driver_sample_batch(in.data(), 64);
    ASSERT_TRUE(audio_compute_buffer_statistics(&stats));
    EXPECT_EQ(stats.samples, 10u);
    EXPECT_FLOAT_EQ(stats.average_buffer_saturation, 75.0f);
    EXPECT_FLOAT_EQ(stats.close_to_blocking, 100.0f);
    EXPECT_FLOAT_EQ(stats.close_to_underrun, 0.0f);
}

TEST_F(AudioLayer, InputRateTooLowForTheResamplerTurnsAudioOff)
{
    // Sixteen times below the output rate: the resampler cannot raise it that far.
    set_rates(3000.0, 48000);
    audio_driver_init_internal(st, settings, false);
    EXPECT_FALSE(audio_state_get_ptr()->audio_active);
    std::vector<int16_t> in = ramp(16);
    EXPECT_EQ(audio_driver_sample_batch(in.data(), 16), 16u);
    EXPECT_EQ(capture.writes, 0);
}

TEST_F(AudioLayer, WriteErrorSilencesAudioUntilTheNextInit)
{
    init();
    capture.fail_writes = true;
    std::vector<int16_t> in = ramp(32);
    EXPECT_EQ(audio_driver_sample_batch(in.data(), 32), 32u);
    EXPECT_FALSE(audio_state_get_ptr()->audio_active);
    EXPECT_EQ(audio_driver_sample_batch(in.data(), 32), 32u);
    EXPECT_EQ(capture.writes, 1);
    capture.fail_writes = false;
    init();
    audio_driver_sample_batch(in.data(), 32);
    EXPECT_EQ(capture.samples, in);
}

TEST_F(AudioLayer, FailedStartLeavesTheFrontendWithoutSound)
{
    audio_state_t *aus = audio_state_get_ptr();
    init();
    EXPECT_TRUE(command_dispatch(COMMAND_AUDIO_START, nullptr));
    EXPECT_TRUE(aus->audio_active);
    capture.fail_start = true;
    EXPECT_FALSE(command_dispatch(COMMAND_AUDIO_START, nullptr));
    EXPECT_FALSE(aus->audio_active);
    std::vector<int16_t> in = ramp(8);
    EXPECT_EQ(audio_driver_sample_batch(in.data(), 8), 8u);
    EXPECT_EQ(capture.writes, 0);
}

// A device that does not open leaves the game silent, whether the core plays through its own audio
// callback (the driver then runs behind the audio thread) or not; a later init opens it again.
TEST_F(AudioLayer, DriverThatCannotOpenLeavesTheGameSilent)
{
    audio_state_t *aus = audio_state_get_ptr();
    for (bool core_callback : {false, true})
    {
        SCOPED_TRACE(core_callback ? "threaded" : "direct");
        audio_driver_deinit(audio_state_get_ptr(), settings);
        capture.fail_init = true;
        audio_driver_init_internal(st, settings, core_callback);
        EXPECT_FALSE(aus->audio_active);
        EXPECT_EQ(aus->audio_context_data, nullptr);
        std::vector<int16_t> in = ramp(64);
        EXPECT_EQ(audio_driver_sample_batch(in.data(), 64), 64u);
        EXPECT_EQ(capture.writes, 0);
        EXPECT_FALSE(command_dispatch(COMMAND_AUDIO_START, nullptr));

        capture.fail_init = false;
        audio_driver_deinit(audio_state_get_ptr(), settings);
        audio_driver_init_internal(st, settings, core_callback);
        EXPECT_TRUE(aus->audio_active);
        EXPECT_NE(aus->audio_context_data, nullptr);
    }
}

std::string g_audio_log;
void capture_audio_log(const char *text)
{
    g_audio_log += text;
}

// What a block of code writes to the standard error stream (the process's descriptor 2).
class StderrCapture
{
public:
    explicit StderrCapture(const std::string &path) : path_(path)
    {
        std::fflush(stderr);
        saved_ = dup(2);
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        dup2(fd, 2);
        close(fd);
    }
    std::string end()
    {
        if (saved_ >= 0)
        {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        std::ifstream f(path_);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    ~StderrCapture()
    {
        end();
    }

private:
    std::string path_;
    int saved_ = -1;
};

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// Without a sound device (SDL's ALSA driver over a configuration that defines no device, as on a
// machine without a card), a start says so in one line whatever the verbosity, and says it again
// only after audio has played in between. The ALSA library's own lines never reach the standard
// error stream: they are in the verbose log, beside the layer's failure lines.
TEST_F(AudioLayer, NoSoundDeviceIsOneLineAndTheDetailsWaitForVerbose)
{
    const char *test_home = std::getenv("QV_TEST_HOME");
    const std::string dir = test_home ? test_home : "/tmp";
    const std::string alsa_conf = dir + "/no-devices.conf";
    std::ofstream(alsa_conf) << "# no devices\n";
    setenv("ALSA_CONFIG_PATH", alsa_conf.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    const audio_driver *const list[] = {&audio_xa, &capture_driver, nullptr};
    audio_driver_set_list(list);
    const bool was_verbose = verbosity_is_enabled();
    g_audio_log.clear();
    log_set_debugger_output(capture_audio_log);
    auto start = [&](const char *driver)
    {
        std::snprintf(settings->arrays.audio_driver, sizeof(settings->arrays.audio_driver), "%s",
                      driver);
        audio_driver_deinit(audio_state_get_ptr(), settings);
        audio_driver_init_internal(st, settings, false);
        return audio_state_get_ptr()->audio_active;
    };
    const std::string line = "No sound device: audio is off.\n";

    StderrCapture err(dir + "/no-device-stderr.txt");
    verbosity_disable();
    // Two starts without a device: one line.
    for (int i = 0; i < 2; i++)
        EXPECT_FALSE(start("xaudio"));
    EXPECT_EQ(g_audio_log, line);
    // Audio that started in between makes the next failure worth saying again.
    EXPECT_TRUE(start("capture"));
    start("xaudio");
    EXPECT_EQ(count_of(g_audio_log, line), 2u) << g_audio_log;
    EXPECT_EQ(g_audio_log.find("ALSA"), std::string::npos) << g_audio_log;

    // Verbose: the library's lines and the layer's own failure are in the log as well.
    verbosity_enable();
    g_audio_log.clear();
    start("xaudio");
    EXPECT_EQ(count_of(g_audio_log, line), 0u) << g_audio_log; // said already
    EXPECT_NE(g_audio_log.find("Failed to initialize audio driver."), std::string::npos)
        << g_audio_log;
    // The library is there wherever SDL's ALSA driver could start.
    if (void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose(alsa);
        EXPECT_NE(g_audio_log.find("[XAudio2]: ALSA lib "), std::string::npos) << g_audio_log;
        EXPECT_NE(g_audio_log.find("Unknown PCM default\n"), std::string::npos) << g_audio_log;
    }
    const std::string written = "\n" + err.end();
    // The ALSA library's own handler starts its lines with its name (the log's lines start with
    // their tag).
    EXPECT_EQ(written.find("\nALSA lib"), std::string::npos) << written;

    if (!was_verbose)
        verbosity_disable();
    log_set_debugger_output(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("ALSA_CONFIG_PATH");
}

// While a device plays, SDL's ALSA driver lists the devices again every few seconds, and the ALSA
// library writes a line for every card its configuration names that the machine lacks: those lines
// are not the open's and never reach the log (before, a verbose log got dozens of them every few
// seconds of play). The device here is ALSA's null PCM as the default device.
TEST_F(AudioLayer, AlsaLinesOutsideADeviceOpenAreDropped)
{
    void *alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (!alsa)
        GTEST_SKIP() << "no ALSA library";
    auto pcm_open = (int (*)(void **, const char *, int, int))dlsym(alsa, "snd_pcm_open");
    ASSERT_NE(pcm_open, nullptr);
    const char *test_home = std::getenv("QV_TEST_HOME");
    const std::string dir = test_home ? test_home : "/tmp";
    const std::string alsa_conf = dir + "/null-default.conf";
    std::ofstream(alsa_conf) << "pcm.!default { type null }\n";
    setenv("ALSA_CONFIG_PATH", alsa_conf.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    const audio_driver *const list[] = {&audio_xa, nullptr};
    audio_driver_set_list(list);
    std::snprintf(settings->arrays.audio_driver, sizeof(settings->arrays.audio_driver), "xaudio");
    const bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    g_audio_log.clear();
    log_set_debugger_output(capture_audio_log);
    StderrCapture err(dir + "/alsa-listing-stderr.txt");

    audio_driver_deinit(audio_state_get_ptr(), settings);
    audio_driver_init_internal(st, settings, false);
    EXPECT_TRUE(audio_state_get_ptr()->audio_active) << g_audio_log;
    g_audio_log.clear();
    // What a listing does: opens that fail, on a thread that is not opening the device.
    void *pcm = nullptr;
    EXPECT_LT(pcm_open(&pcm, "no_such_card_pcm", 0, 0), 0);
    std::thread([&] { EXPECT_LT(pcm_open(&pcm, "no_such_card_pcm", 0, 0), 0); }).join();
    EXPECT_EQ(g_audio_log.find("ALSA lib"), std::string::npos) << g_audio_log;
    EXPECT_EQ(("\n" + err.end()).find("\nALSA lib"), std::string::npos);
    audio_driver_deinit(audio_state_get_ptr(), settings);

    if (!was_verbose)
        verbosity_disable();
    log_set_debugger_output(nullptr);
    dlclose(alsa);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(AudioLayer, BufferOccupancyForTheCore)
{
    settings->bools.audio_rate_control = true;
    capture.buffer = 1000;
    init();
    struct
    {
        size_t avail;
        unsigned occupancy;
        bool underrun;
    } cases[] = {{800, 20, true}, {2000, 0, true}, {100, 90, false}};
    for (const auto &c : cases)
    {
        capture.avail = c.avail;
        unsigned occ = 999;
        bool under = !c.underrun;
        ASSERT_TRUE(audio_driver_buffer_occupancy(&occ, &under));
        EXPECT_EQ(occ, c.occupancy);
        EXPECT_EQ(under, c.underrun);
    }
    st->paused = true;
    EXPECT_FALSE(audio_driver_buffer_occupancy(nullptr, nullptr));
}

// A recording that keeps the audio it is handed.
std::vector<int16_t> recorded;
int record_instance;
void *rec_init(const record_params *)
{
    return &record_instance;
}
void rec_free(void *) {}
bool rec_push_audio(void *, const record_audio_data *audio)
{
    const int16_t *s = (const int16_t *)audio->data;
    recorded.insert(recorded.end(), s, s + audio->frames * 2);
    return true;
}
const record_driver_t rec_driver = {rec_init, rec_free, nullptr, rec_push_audio, nullptr, "rec"};
const record_driver_t *const rec_list[] = {&rec_driver, nullptr};

TEST_F(AudioLayer, RecordingGetsTheCoresFramesAndSilenceEvenWhilePaused)
{
    init();
    recorded.clear();
    st->recording_enabled = true;
    st->core_type = CORE_TYPE_LIBRARY;
    std::snprintf(st->globals.record_path, sizeof(st->globals.record_path), "%s", "/dev/null");
    ASSERT_TRUE(recording_init_with(settings, rec_list));
    std::vector<int16_t> in = ramp(100);
    st->paused = true;
    audio_driver_sample_batch(in.data(), 100);
    audio_driver_write_silence();
    st->paused = false;
    recording_deinit();
    st->recording_enabled = false;
    st->globals.record_path[0] = '\0';
    EXPECT_EQ(capture.writes, 0);
    ASSERT_EQ(recorded.size(), in.size() + 1470u);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), recorded.begin()));
    EXPECT_EQ(recorded.back(), 0);
}

// ---- The host on the test core
// --------------------------------------------------------------------

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

TEST(AudioDspFilter, ChainWithNoFiltersPassesSamplesThrough)
{
    std::string path = home() + "/empty.dsp";
    std::ofstream(path) << "filters = \"0\"\n";
    ASSERT_TRUE(audio_driver_dsp_filter_init(path.c_str(), 48000.0f));
    float in[4] = {0.25f, -0.5f, 1.0f, 0.0f};
    audio_dspfilter_data d{in, 2, nullptr, 0};
    audio_dspfilter_process(audio_driver_dsp_filter_get(), &d);
    EXPECT_EQ(d.output, in);
    EXPECT_EQ(d.output_frames, 2u);
    audio_driver_dsp_filter_free();

    struct Case
    {
        const char *text;
    } failing[] = {{"filters = \"1\"\nfilter0 = \"echo\"\n"},
                   {"filters = \"x\"\n"},
                   {"nothing = \"1\"\n"},
                   {"filters = \"1\"\n"}};
    for (const Case &c : failing)
    {
        std::ofstream(path) << c.text;
        EXPECT_FALSE(audio_driver_dsp_filter_init(path.c_str(), 48000.0f)) << c.text;
        EXPECT_EQ(audio_driver_dsp_filter_get(), nullptr);
    }
    EXPECT_FALSE(audio_driver_dsp_filter_init((path + ".missing").c_str(), 48000.0f));
}

class HostAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        capture = capture_t{};
        audio_driver_set_list(capture_list);
        dir = home() + "/audio_inproc";
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        cfg = dir + "/test.cfg";
        // The output at the core's rate with no display sync: samples pass unchanged.
        std::ofstream(cfg)
            << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
               "audio_driver = \"capture\"\naudio_out_rate = \"44100\"\n"
               "audio_rate_control = \"false\"\nvrr_runloop_enable = \"true\"\n"
               "rewind_enable = \"true\"\nrewind_granularity = \"1\"\n"
               "rewind_buffer_size = \"4000000\"\n";
    }
    void start()
    {
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", cfg,
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
    }
    // The samples written during one iteration of the run loop.
    std::vector<int16_t> frame(int press = -1)
    {
        capture.samples.clear();
        if (press >= 0)
            input_driver_press_bind((unsigned)press);
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        EXPECT_NE(frontend_iterate(), -1);
        return capture.samples;
    }
    void TearDown() override
    {
        if (started)
            frontend_exit();
        audio_driver_set_list(nullptr);
    }
    // The test core's square wave on the left channel: 50 frames low, 50 high, from -2000.
    static int16_t left_at(size_t i)
    {
        return ((i / 50) & 1) ? 2000 : -2000;
    }
    std::string dir, cfg;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
};

TEST_F(HostAudio, TestCoreSoundReachesTheDriverAndPlaysBackwardsWhileRewinding)
{
    start();
    frame();
    frame();
    std::vector<int16_t> out = frame();
    ASSERT_EQ(out.size(), 2u * 735u);
    for (size_t i = 0; i < 735; i++)
    {
        ASSERT_EQ(out[2 * i], left_at(i)) << i;
        ASSERT_EQ(std::abs(out[2 * i + 1]), 2000) << i;
    }

    // The rewound frame's audio is gathered, then played reversed at the start of the next frame
    // before that frame's own audio.
    std::vector<int16_t> during = frame(BIND_REWIND);
    EXPECT_TRUE(during.empty());
    std::vector<int16_t> after = frame();
    ASSERT_EQ(after.size(), 2u * 2u * 735u);
    for (size_t i = 0; i < 735; i++)
        ASSERT_EQ(after[2 * i], left_at(734 - i)) << i;
    for (size_t i = 0; i < 735; i++)
        ASSERT_EQ(after[2 * (735 + i)], left_at(i)) << i;
}

TEST_F(HostAudio, RunAheadHidesTheSoundOfItsExtraFrames)
{
    std::ofstream(cfg, std::ios::app)
        << "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"2\"\n"
           "run_ahead_secondary_instance = \"false\"\nrewind_enable = \"false\"\n";
    start();
    for (int i = 0; i < 4; i++)
        frame();
    // Each iteration runs the core twice; only one run's audio is heard.
    EXPECT_EQ(frame().size(), 2u * 735u);
    EXPECT_EQ(frame().size(), 2u * 735u);
}

TEST_F(HostAudio, MuteSilencesTheTestCore)
{
    start();
    frame();
    ASSERT_TRUE(command_dispatch(COMMAND_AUDIO_MUTE_TOGGLE, nullptr));
    std::vector<int16_t> out = frame();
    ASSERT_EQ(out.size(), 2u * 735u);
    for (int16_t s : out)
        ASSERT_EQ(s, 0);
    ASSERT_TRUE(command_dispatch(COMMAND_AUDIO_MUTE_TOGGLE, nullptr));
    out = frame();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(std::abs(out[0]), 2000);
}

} // namespace
