// MIDI message assembly and device choice, through a driver that records what it is given.
#include "1_base/configuration/configuration.h"
#include "5_host/drivers/midi_driver.h"

#include <gtest/gtest.h>

#include <lists/string_list.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// What the recorder was given, in globals because its callbacks get no test object. Tests clear
// the events before a check; flushes is not reset, so it counts from the start of the program.
std::vector<std::vector<uint8_t>> events;
std::string opened_input, opened_output;
int flushes;

bool rec_inputs(string_list *l)
{
    union string_list_elem_attr a = {};
    return string_list_append(l, "Synth In", a);
}

bool rec_outputs(string_list *l)
{
    union string_list_elem_attr a = {};
    return string_list_append(l, "Synth Out", a);
}

void *rec_init(const char *in, const char *out)
{
    opened_input = in ? in : "";
    opened_output = out ? out : "";
    // Any pointer that is not null will do as the instance; no callback looks behind it.
    return (void *)1;
}

void rec_free(void *) {}

bool rec_set(void *, const char *)
{
    return true;
}

// There is always a message to read, so a failing read in a test comes from the input being off,
// not from a lack of data.
bool rec_read(void *, midi_event_t *ev)
{
    static const uint8_t bytes[] = {0x90, 0x40, 0x7F};
    std::memcpy(ev->data, bytes, sizeof bytes);
    ev->data_size = sizeof bytes;
    return true;
}

bool rec_write(void *, const midi_event_t *ev)
{
    // The bytes are copied, so the record does not depend on the event after this call returns.
    events.emplace_back(ev->data, ev->data + ev->data_size);
    return true;
}

bool rec_flush(void *)
{
    flushes++;
    return true;
}

const midi_driver_t recorder = {"null",  rec_inputs, rec_outputs, rec_init,  rec_free,
                                rec_set, rec_set,    rec_read,    rec_write, rec_flush};

settings_t *fresh_settings(const char *driver, const char *in, const char *out, unsigned volume)
{
    // One object serves every call: a new call wipes the settings returned earlier.
    static settings_t s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.arrays.midi_driver, sizeof s.arrays.midi_driver, "%s", driver);
    std::snprintf(s.arrays.midi_input, sizeof s.arrays.midi_input, "%s", in);
    std::snprintf(s.arrays.midi_output, sizeof s.arrays.midi_output, "%s", out);
    s.uints.midi_volume = volume;
    return &s;
}

TEST(MidiDriver, DeviceChoiceAndVolume)
{
    // The volume goes out as a 14-bit value, low seven bits first. 100 gives 0x7F 0x7F, the
    // maximum of 16383; 50 gives 0x00 0x40, which is 64 x 128 = 8192, half the range.
    struct
    {
        unsigned volume;
        uint8_t lo, hi;
    } volumes[] = {{100, 0x7F, 0x7F}, {50, 0x00, 0x40}, {0, 0, 0}};
    for (const auto &v : volumes)
    {
        events.clear();
        settings_t *s = fresh_settings("null", "synth in", "Synth Out", v.volume);
        ASSERT_TRUE(midi_driver_init_with(&recorder, s));
        EXPECT_EQ(opened_input, "synth in") << "matched ignoring case, handed on as written";
        EXPECT_EQ(opened_output, "Synth Out");
        // Opening an output sends a single message, the master volume.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0],
                  (std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x04, 0x01, v.lo, v.hi, 0xF7}));
        midi_driver_free();
    }

    // An unknown driver falls back to "null" and a missing input to "Off". Both are written back
    // to the settings, which are then marked as modified.
    settings_t *s = fresh_settings("fancy", "Missing", "Off", 100);
    ASSERT_TRUE(midi_driver_init(s));
    EXPECT_STREQ(s->arrays.midi_driver, "null");
    EXPECT_STREQ(s->arrays.midi_input, "Off");
    EXPECT_TRUE(s->modified);
    EXPECT_FALSE(midi_driver_input_enabled());
    EXPECT_FALSE(midi_driver_output_enabled());
    EXPECT_FALSE(midi_driver_write(0x90, 0));
    midi_driver_free();
    EXPECT_FALSE(midi_driver_flush());
}

TEST(MidiDriver, AssemblesWholeMessages)
{
    settings_t *s = fresh_settings("null", "Off", "Synth Out", 100);
    ASSERT_TRUE(midi_driver_init_with(&recorder, s));
    // Drops the volume message sent by the start, leaving only what is written below.
    events.clear();
    using V = std::vector<uint8_t>;
    // Data bytes before any status byte are only collected, then dropped.
    for (uint8_t b : {0x10, 0x20, 0xF0, 0x7E, 0xF7, 0x90, 0x3C, 0x64, 0x01, 0xC0, 0x05, 0x01, 0x02,
                      0x90, 0x3C, 0x64, 0x11, 0x12, 0x13, 0xF0, 0x01, 0x02, 0x80, 0x3C, 0x00})
        ASSERT_TRUE(midi_driver_write(b, 1));
    // The length set by the last status byte stays in force. After 0x90 the lone 0x01 is short of
    // three bytes and is dropped at 0xC0; after 0xC0 0x05 the pair 0x01 0x02 is complete at two. A
    // system-exclusive message cut off by 0x80 is sent without its 0xF7.
    const std::vector<V> expected = {
        {0xF0, 0x7E, 0xF7}, {0x90, 0x3C, 0x64}, {0xC0, 0x05},       {0x01, 0x02},
        {0x90, 0x3C, 0x64}, {0x11, 0x12, 0x13}, {0xF0, 0x01, 0x02}, {0x80, 0x3C, 0x00},
    };
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(midi_driver_flush());
    EXPECT_EQ(flushes, 1);
    EXPECT_TRUE(midi_driver_flush());
    EXPECT_EQ(flushes, 1) << "nothing pending";

    events.clear();
    EXPECT_TRUE(midi_driver_all_sounds_off());
    ASSERT_EQ(events.size(), 16u);
    // One message goes to each of the 16 channels; the last has status 0xBF, controller 120 and
    // value 0.
    EXPECT_EQ(events[15], (V{0xBF, 120, 0}));

    // An endless system-exclusive message stops at the buffer size.
    ASSERT_TRUE(midi_driver_write(0xF0, 0));
    bool ok = true;
    // The opening 0xF0 takes one place, so this many data bytes cannot all fit and a write must
    // fail before the loop runs out.
    for (int i = 0; i < MIDI_DRIVER_BUF_SIZE && ok; i++)
        ok = midi_driver_write(0x01, 0);
    EXPECT_FALSE(ok);
    uint8_t byte = 0;
    EXPECT_FALSE(midi_driver_read(&byte)) << "input is off";
    midi_driver_free();
}

} // namespace
