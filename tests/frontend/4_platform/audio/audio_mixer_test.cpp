// The mixer: WAV decoding to float stereo at the output rate, voices and slots, stop callbacks,
// and loading sound files in the background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <queues/task_queue.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/audio/audio_mixer.h"

namespace
{

// Appends the low 16 bits of x, low byte first as WAV files store numbers: 0x1234 becomes 34 12.
// Higher bits are dropped, which put32 relies on staying out of the way by masking and shifting
// first.
void put16(std::vector<uint8_t> &v, uint32_t x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}
// Low half first, so that the four bytes end up little-endian as a whole: 48000 (0xBB80) becomes
// 80 BB 00 00.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

// A canonical WAV file of the given samples (interleaved, 8-bit unsigned or 16-bit signed).
std::vector<uint8_t> wav(unsigned bits, unsigned channels, unsigned rate,
                         const std::vector<int> &samples)
{
    std::vector<uint8_t> data;
    for (int s : samples)
    {
        // A negative 16-bit sample keeps its two's complement bits through the casts: -32768
        // becomes 0x8000, stored as 00 80.
        if (bits == 8)
            data.push_back((uint8_t)s);
        else
            put16(data, (uint32_t)(uint16_t)(int16_t)s);
    }
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 8 + 16 for the format
    // chunk and 8 for the data chunk's header make 36, plus the samples.
    put32(v, 36 + (uint32_t)data.size());
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The length of the format chunk: the six fields from here to the bits per sample take 2 + 2 +
    // 4 + 4 + 2 + 2 bytes.
    put32(v, 16);
    // Format tag 1 is uncompressed PCM.
    put16(v, 1);
    put16(v, channels);
    put32(v, rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 48000 gives 192000 and 4.
    put32(v, rate * channels * bits / 8);
    put16(v, channels * bits / 8);
    // This field lies at byte offset 34 of the file; RefusesWhatItCannotPlay patches it there, so
    // the layout above must not shift.
    put16(v, bits);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, (uint32_t)data.size());
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// The mixer's state belongs to the process, not to the fixture, so each test drops the voices
// before and after itself and starts from default settings with the output at 48000 Hz. The
// expected frame counts below depend on that rate.
class Mixer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host_config_set_defaults();
        audio_mixer_deinit();
        audio_mixer_set_output_rate(48000);
    }
    void TearDown() override
    {
        audio_mixer_deinit();
    }
    // Adds a file's bytes at full volume and returns whether the mixer took them. The slot number
    // is meant for manual selection; fields not set here stay zero.
    bool add(const std::vector<uint8_t> &file, int stream_type, int state,
             int format = AUDIO_MIXER_FORMAT_WAV,
             int selection = AUDIO_MIXER_SLOT_SELECTION_AUTOMATIC, unsigned slot = 0)
    {
        audio_mixer_stream_params_t p{};
        p.buf = file.data();
        p.bufsize = file.size();
        p.basename = "sound.wav";
        p.slot_selection_type = selection;
        p.slot_selection_idx = slot;
        p.stream_type = stream_type;
        p.volume = 1.0f;
        p.type = format;
        p.state = state;
        return audio_driver_mixer_add_stream(&p);
    }
    // The struct starts zeroed, so a slot the mixer reports nothing for reads as having no sound.
    audio_mixer_slot_info_t info(unsigned slot)
    {
        audio_mixer_slot_info_t i{};
        audio_mixer_slot_info(slot, &i);
        return i;
    }
};

// Rows with a frame count are already at the output rate, so their length and first frame are
// checked exactly; mono input must show up in both channels. Rows with 0 are resampled and checked
// by approximate length and by level.
TEST_F(Mixer, DecodesWavToStereoFloatsAtTheOutputRate)
{
    struct
    {
        unsigned bits, channels, rate;
        std::vector<int> samples;
        float first_left, first_right;
        size_t frames; // 0: about samples x 48000 / rate
    } cases[] = {
        {16, 2, 48000, {32767, -32768, 0, 0}, 1.0f, -1.0f, 2},
        {16, 1, 48000, {-32768, 32767, 0}, -1.0f, -1.0f, 3},
        {8, 1, 48000, {255, 0}, 1.0f, 1.0f, 2},
        {8, 2, 48000, {0, 255, 128, 128}, -1.0f, 1.0f, 2},
        {8, 1, 22050, std::vector<int>(2205, 128), 0.0f, 0.0f, 0},
        {16, 2, 44100, std::vector<int>(8820, 1000), 0.0f, 0.0f, 0},
    };
    for (const auto &c : cases)
    {
        // Packs the row into one number for the failure message: 8-bit mono at 22050 reads
        // 8122050.
        SCOPED_TRACE(c.bits * 1000000 + c.channels * 100000 + c.rate);
        std::vector<uint8_t> file = wav(c.bits, c.channels, c.rate, c.samples);
        audio_mixer_sound_t *s = audio_mixer_load_wav(file.data(), file.size());
        ASSERT_NE(s, nullptr);
        size_t in_frames = c.samples.size() / c.channels;
        if (c.frames)
        {
            EXPECT_EQ(s->frames, c.frames);
            EXPECT_NEAR(s->samples[0], c.first_left, 1e-4);
            EXPECT_NEAR(s->samples[1], c.first_right, 1e-4);
        }
        else
        {
            // Resampled: the length follows the ratio, and a steady signal stays where it was.
            double want = (double)in_frames * 48000.0 / c.rate;
            // Both resampled rows last a tenth of a second, so 4800 frames are wanted, give or
            // take 96 + 64.
            EXPECT_NEAR((double)s->frames, want, want * 0.02 + 64);
            // Decoding spreads the whole integer range over -1 to 1, so the midpoint is not
            // exactly zero: 128 of 255 gives about 0.004, and 1000 as 16-bit gives about 0.031.
            float steady = c.bits == 8 ? 128.0f / 255.0f * 2.0f - 1.0f
                                       : (1000.0f + 32768.0f) / 65535.0f * 2.0f - 1.0f;
            // The middle is checked because a resampler's filter can disturb the level near either
            // end.
            size_t mid = s->frames / 2;
            EXPECT_NEAR(s->samples[mid * 2], steady, 0.01);
            EXPECT_NEAR(s->samples[mid * 2 + 1], steady, 0.01);
        }
        audio_mixer_destroy(s);
    }
}

TEST_F(Mixer, RefusesWhatItCannotPlay)
{
    std::vector<uint8_t> good = wav(16, 2, 48000, {1, 2, 3, 4});
    std::vector<uint8_t> bad_bits = good;
    // Overwrites the low byte of the bits per sample, 16 becoming 24, and leaves the rest of the
    // header intact.
    bad_bits[34] = 24;
    std::vector<uint8_t> three = wav(16, 3, 48000, {1, 2, 3});
    std::vector<uint8_t> slow = wav(16, 1, 2000, {1, 2, 3});   // would need more than sixteen times
    // Sixteen times 48000 is 768000, so this is the first whole rate past the limit; 2000 above
    // would need a factor of 24.
    std::vector<uint8_t> fast = wav(16, 1, 768001, {1, 2, 3}); // and the other way
    std::vector<uint8_t> empty = wav(16, 2, 48000, {});
    for (const auto *f : {&bad_bits, &three, &slow, &fast, &empty})
        EXPECT_EQ(audio_mixer_load_wav(f->data(), f->size()), nullptr);
    // Twenty bytes end right after the format chunk's length, before any of its fields.
    EXPECT_EQ(audio_mixer_load_wav(good.data(), 20), nullptr);
    // Only WAV is decoded: another format is refused by the add.
    EXPECT_FALSE(
        add(good, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_PLAYING, AUDIO_MIXER_FORMAT_OGG));
    EXPECT_FALSE(add(good, AUDIO_STREAM_TYPE_NONE, AUDIO_STREAM_STATE_PLAYING));
    EXPECT_FALSE(add(good, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_NONE));
    // A refused add must leave no voice behind.
    EXPECT_FALSE(audio_mixer_is_active());
    EXPECT_TRUE(audio_mixer_extension_supported("WAV"));
    EXPECT_FALSE(audio_mixer_extension_supported("ogg"));
}

// User streams fill slots 0 to 15 and a system stream goes to slot 16 even when those are full.
// The sounds are added stopped, since occupying a slot does not depend on playing.
TEST_F(Mixer, UserAndSystemSlots)
{
    std::vector<uint8_t> f = wav(16, 1, 48000, std::vector<int>(10, 100));
    for (unsigned i = 0; i < 16; i++)
        ASSERT_TRUE(add(f, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_STOPPED));
    EXPECT_FALSE(add(f, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_STOPPED));
    EXPECT_TRUE(add(f, AUDIO_STREAM_TYPE_SYSTEM, AUDIO_STREAM_STATE_STOPPED));
    EXPECT_TRUE(info(16).has_sound);
    EXPECT_FALSE(info(17).has_sound);
    EXPECT_TRUE(audio_mixer_is_active());
    // Every other user slot is taken, so the next automatic add can only land in the one freed
    // here.
    audio_mixer_remove_stream(3);
    EXPECT_FALSE(info(3).has_sound);
    EXPECT_TRUE(add(f, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_STOPPED));
    EXPECT_TRUE(info(3).has_sound);
}

TEST_F(Mixer, VoicesMixEndAndRepeat)
{
    // About 0.25 (as 16-bit) for 4 frames, played once and looped at once.
    std::vector<uint8_t> f = wav(16, 1, 48000, std::vector<int>(4, 8191));
    // The decoder's own scaling of 8191, about 0.24999.
    float quarter = (8191.0f + 32768.0f) / 65535.0f * 2.0f - 1.0f;
    ASSERT_TRUE(add(f, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_PLAYING));
    ASSERT_TRUE(add(f, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_PLAYING_LOOPED));
    // The buffer starts at 0.1 rather than silence to show that voices are added to what is there:
    // frame 0 becomes about 0.6 with both, frame 4 (index 8) about 0.35 with the loop alone.
    std::vector<float> out(2 * 6, 0.1f);
    audio_mixer_mix(out.data(), 6, 1.0f, false);
    EXPECT_NEAR(out[0], 0.1f + 2 * quarter, 1e-5);
    // Frames 4 and 5: the single one ended (and its slot was emptied), the loop went on.
    EXPECT_NEAR(out[8], 0.1f + quarter, 1e-5);
    EXPECT_FALSE(info(0).has_sound);
    EXPECT_TRUE(info(1).playing);
    // The result is clamped, and a volume override applies to every voice.
    std::vector<float> loud(2, 0.95f);
    // The looped voice would bring 0.95 to about 1.2.
    audio_mixer_mix(loud.data(), 1, 1.0f, false);
    EXPECT_FLOAT_EQ(loud[0], 1.0f);
    std::vector<float> muted(2, 0.0f);
    audio_mixer_mix(muted.data(), 1, 0.0f, true);
    EXPECT_FLOAT_EQ(muted[0], 0.0f);

    // Stopping a looped stream keeps its sound: it can be played again.
    audio_mixer_stop_stream(1);
    EXPECT_TRUE(info(1).has_sound);
    EXPECT_EQ(info(1).state, AUDIO_STREAM_STATE_STOPPED);
    audio_mixer_play_stream(1, AUDIO_STREAM_STATE_PLAYING);
    EXPECT_TRUE(info(1).playing);
}

// When a sequential voice ends, its slot is emptied and the next one, though added as stopped,
// starts and takes over the sequential state, which carries the chain on to slot 5. The samples
// are silent because only slot states are checked.
TEST_F(Mixer, SequentialSlotsPlayOneAfterTheOther)
{
    std::vector<uint8_t> f = wav(16, 1, 48000, std::vector<int>(4, 0));
    for (unsigned slot : {3u, 4u, 5u})
        ASSERT_TRUE(add(f, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_STOPPED,
                        AUDIO_MIXER_FORMAT_WAV, AUDIO_MIXER_SLOT_SELECTION_MANUAL, slot));
    // Slot 3 is emptied so that it can be filled again with the sequential state, now that its
    // followers are in place.
    audio_mixer_remove_stream(3);
    ASSERT_TRUE(add(f, AUDIO_STREAM_TYPE_USER, AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL,
                    AUDIO_MIXER_FORMAT_WAV, AUDIO_MIXER_SLOT_SELECTION_MANUAL, 3));
    // Five frames are one more than a sound holds, so a mix runs past the end of the current
    // voice.
    std::vector<float> out(2 * 5);
    audio_mixer_mix(out.data(), 5, 1.0f, false);
    EXPECT_FALSE(info(3).has_sound);
    EXPECT_TRUE(info(4).playing);
    EXPECT_EQ(info(4).state, AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL);
    audio_mixer_mix(out.data(), 5, 1.0f, false);
    EXPECT_FALSE(info(4).has_sound);
    EXPECT_TRUE(info(5).playing);
}

// ---- Loading files
// -------------------------------------------------------------------------------

int completions;
// Counts finished load tasks whatever their outcome, since it looks at none of its arguments.
void completed(queued_task *, void *, void *, const char *)
{
    completions++;
}

std::vector<std::string> g_shown;
// Stands in for the on-screen widgets; a null message is kept as an empty string, because
// std::string cannot be built from null.
void keep_shown(const void *, const char *msg, unsigned, bool)
{
    g_shown.push_back(msg ? msg : "");
}

// Adds a task queue without a worker thread, so loads advance only when a test calls
// task_queue_check, and captures on-screen messages.
class MixerLoad : public Mixer
{
protected:
    void SetUp() override
    {
        Mixer::SetUp();
        g_shown.clear();
        // Messages go to the hook set on the next line while widgets count as active; TearDown
        // undoes both so that later tests do not see them.
        frontend_state_get_ptr()->widgets_active = true;
        osd_msg_set_widgets_push(keep_shown);
        task_queue_init(false, nullptr);
        const char *home = std::getenv("QV_TEST_HOME");
        dir = std::string(home ? home : "/tmp");
        completions = 0;
    }
    void TearDown() override
    {
        // Lets pending loads finish while the mixer and the message hook are still there, before
        // the queue and then the mixer are shut down.
        for (int i = 0; i < 20; i++)
            task_queue_check();
        task_queue_shutdown(0, nullptr);
        osd_msg_set_widgets_push(nullptr);
        frontend_state_get_ptr()->widgets_active = false;
        Mixer::TearDown();
    }
    std::string file(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        std::string path = dir + "/" + name;
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the path is used.
        std::ofstream(path, std::ios::binary)
            .write((const char *)bytes.data(), (std::streamsize)bytes.size());
        return path;
    }
    // A fixed number of passes, not a wait for an empty queue: a load that needed more would fail
    // the test's checks rather than hang it.
    void run_tasks()
    {
        for (int i = 0; i < 20; i++)
            task_queue_check();
    }
    std::string dir;
};

TEST_F(MixerLoad, FilesByExtension)
{
    std::vector<uint8_t> f = wav(8, 1, 22050, std::vector<int>(441, 200));
    ASSERT_TRUE(audio_mixer_task_push_load(file("Ping.WAV", f).c_str(), completed, false,
                                           AUDIO_MIXER_SLOT_SELECTION_MANUAL, 7));
    // The contents are the same valid WAV bytes, so it is the extension that decides here.
    ASSERT_TRUE(audio_mixer_task_push_load(file("tune.ogg", f).c_str(), completed, false,
                                           AUDIO_MIXER_SLOT_SELECTION_MANUAL, 8));
    ASSERT_TRUE(audio_mixer_task_push_load(file("notes.txt", f).c_str(), completed, false,
                                           AUDIO_MIXER_SLOT_SELECTION_MANUAL, 9));
    // A missing file is refused at the push itself; no task is made for it, which is why three
    // completions are expected below.
    EXPECT_FALSE(audio_mixer_task_push_load((dir + "/missing.wav").c_str(), completed, false,
                                            AUDIO_MIXER_SLOT_SELECTION_MANUAL, 10));
    run_tasks();
    EXPECT_EQ(completions, 3);
    audio_mixer_slot_info_t wav_slot = info(7);
    EXPECT_TRUE(wav_slot.has_sound);
    EXPECT_EQ(wav_slot.state, AUDIO_STREAM_STATE_STOPPED);
    EXPECT_STREQ(wav_slot.name, "Ping.WAV");
    // 441 frames at 22050 Hz become 960 at the output rate.
    EXPECT_NEAR((double)wav_slot.frames, 441.0 * 48000 / 22050, 48);
    EXPECT_FALSE(info(8).has_sound); // read, then refused: only WAV is decoded
    EXPECT_FALSE(info(9).has_sound);
    // The refused file is named on screen (a file of no known kind is not offered to the mixer).
    EXPECT_EQ(g_shown, (std::vector<std::string>{"Could not add to the mixer: tune.ogg"}));

    // Automatic selection takes the first free user slot, 0, as only slot 7 is occupied.
    ASSERT_TRUE(audio_mixer_task_push_load_and_play(file("play.wav", f).c_str()));
    run_tasks();
    EXPECT_TRUE(info(0).playing);
}

TEST_F(MixerLoad, MenuMusicStartsWhenItsTaskIsCleanedUp)
{
    frontend_state_get_ptr()->core.game_loaded = false;
    std::vector<uint8_t> f = wav(16, 2, 48000, std::vector<int>(2000, 300));
    // The mixer's own function is the completion callback here, so the music starts from it and
    // not from the load, and it chooses looped playback.
    ASSERT_TRUE(audio_mixer_task_push_load(file("bgm.wav", f).c_str(), audio_mixer_play_menu_music,
                                           true, AUDIO_MIXER_SLOT_SELECTION_MANUAL,
                                           AUDIO_MIXER_SYSTEM_SLOT_BGM));
    // The push only queues the load; nothing can play until the queue is run.
    EXPECT_FALSE(info(AUDIO_MIXER_SYSTEM_SLOT_BGM).playing);
    run_tasks();
    EXPECT_TRUE(info(AUDIO_MIXER_SYSTEM_SLOT_BGM).playing);
    EXPECT_EQ(info(AUDIO_MIXER_SYSTEM_SLOT_BGM).state, AUDIO_STREAM_STATE_PLAYING_LOOPED);
}

} // namespace
