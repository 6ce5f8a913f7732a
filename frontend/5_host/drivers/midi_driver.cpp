// MIDI: the null driver and the assembly of single bytes from a core into whole messages.
#include "5_host/drivers/midi_driver.h"

#include "1_base/configuration/configuration.h"

#include <lists/string_list.h>
#include <log/log.h>
#include <string/stdstring.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

bool null_get_avail(string_list *list)
{
    union string_list_elem_attr attr = {};
    return string_list_append(list, "Null", attr);
}

void *null_init(const char *, const char *)
{
    // The value is never dereferenced. It has to be non-null because midi_driver_init_with takes
    // null for failure, and the other functions take a null midi.data for "not initialised".
    return (void *)-1;
}

void null_free(void *) {}

bool null_set_device(void *, const char *name)
{
    // Null is the request to disable the device, which the set functions below send in place of
    // "Off".
    return !name || std::strcmp(name, "Null") == 0;
}

bool null_read(void *, midi_event_t *)
{
    return false;
}

bool null_write(void *, const midi_event_t *)
{
    return true;
}

bool null_flush(void *)
{
    return true;
}

struct midi_state
{
    const midi_driver_t *driver;
    void *data;
    string_list *inputs;
    string_list *outputs;
    midi_event_t in_ev;
    midi_event_t out_ev;
    // Index of the next unread byte in in_ev; once it reaches data_size, the next read asks the
    // driver for a new event.
    int in_pos;
    // Byte count at which out_ev is complete. It stays 0 during a system-exclusive message, which
    // no size can match once a byte is stored.
    int expected;
    bool input_enabled;
    bool output_enabled;
    // Set by a successful write_out_event and cleared by a successful flush, so midi_driver_flush
    // can skip the driver when nothing waits.
    bool output_pending;
    settings_t *settings;
};

midi_state midi;

// Expected length of a message by its status byte; 0 for the open system-exclusive message.
int midi_message_length(uint8_t status)
{
    // The caller passes status bytes from 0x80 up. For instance 0x90 gives 3 (status and two data
    // bytes), 0xC5 gives 2, and 0xF8 falls to the default of 1.
    if (status < 0xC0)
        return 3;
    if (status < 0xE0)
        return 2;
    if (status < 0xF0)
        return 3;
    switch (status)
    {
        case 0xF0:
            return 0;
        case 0xF1:
        case 0xF3:
            return 2;
        case 0xF2:
            return 3;
        default:
            return 1;
    }
}

// Compares without regard to case. The result points into the list and lasts as long as the list
// does; a null list or an unknown name gives null.
const char *find_device(string_list *list, const char *name)
{
    for (size_t i = 0; list && i < list->size; i++)
        if (string_is_equal_noncase(list->elems[i].data, name))
            return list->elems[i].data;
    return nullptr;
}

bool write_out_event(void)
{
    if (!midi.driver->write(midi.data, &midi.out_ev))
        return false;
    midi.output_pending = true;
    return true;
}

} // namespace

const midi_driver_t midi_null = {"null",     null_get_avail,  null_get_avail,  null_init,
                                 null_free,  null_set_device, null_set_device, null_read,
                                 null_write, null_flush};

bool midi_driver_init(settings_t *settings)
{
    return midi_driver_init_with(&midi_null, settings);
}

bool midi_driver_init_with(const midi_driver_t *driver, settings_t *settings)
{
    // Drops the lists, buffers and device of an earlier initialisation, so calling this again does
    // not leak them.
    midi_driver_free();
    midi.settings = settings;
    // These are declared ahead of the first goto because C++ forbids jumping forward past an
    // initialised variable into its scope.
    union string_list_elem_attr attr = {};
    const char *input = nullptr;
    const char *output = nullptr;
    midi.inputs = string_list_new();
    midi.outputs = string_list_new();
    if (!midi.inputs || !midi.outputs || !string_list_append(midi.inputs, "Off", attr) ||
        !string_list_append(midi.outputs, "Off", attr))
        goto fail;

    // The setting does not choose the driver: the record passed in is used regardless, and a
    // setting that differs is rewritten to its ident and marked as modified.
    if (std::strcmp(settings->arrays.midi_driver, driver->ident) != 0)
    {
        log_error("[MIDI]: Unknown driver \"%s\", falling back to \"null\" driver.\n",
                  settings->arrays.midi_driver);
        std::snprintf(settings->arrays.midi_driver, sizeof(settings->arrays.midi_driver), "%.31s",
                      driver->ident);
        settings->modified = true;
    }
    // Stored before the steps that can fail, so that midi_driver_free has the driver to release a
    // handle obtained from init. Until then midi.data is null and the driver's free is not called.
    midi.driver = driver;
    if (!driver->get_avail_inputs(midi.inputs) || !driver->get_avail_outputs(midi.outputs))
        goto fail;

    if (std::strcmp(settings->arrays.midi_input, "Off") != 0)
    {
        input = find_device(midi.inputs, settings->arrays.midi_input);
        // A missing device does not fail the initialisation. The setting falls back to "Off" and
        // the pointer stays null, which leaves that direction disabled.
        if (!input)
        {
            log_warn("[MIDI]: Input device \"%s\" unavailable.\n", settings->arrays.midi_input);
            std::snprintf(settings->arrays.midi_input, sizeof(settings->arrays.midi_input), "Off");
            settings->modified = true;
        }
        else
            input = settings->arrays.midi_input;
    }
    if (std::strcmp(settings->arrays.midi_output, "Off") != 0)
    {
        output = find_device(midi.outputs, settings->arrays.midi_output);
        if (!output)
        {
            log_warn("[MIDI]: Output device \"%s\" unavailable.\n", settings->arrays.midi_output);
            std::snprintf(settings->arrays.midi_output, sizeof(settings->arrays.midi_output),
                          "Off");
            settings->modified = true;
        }
        else
            output = settings->arrays.midi_output;
    }

    midi.data = driver->init(input, output);
    if (!midi.data)
        goto fail;
    // Must be set before the volume call below, which returns at once while output_enabled is
    // false.
    midi.input_enabled = input != nullptr;
    midi.output_enabled = output != nullptr;
    midi.in_ev.data = (uint8_t *)std::malloc(MIDI_DRIVER_BUF_SIZE);
    midi.out_ev.data = (uint8_t *)std::malloc(MIDI_DRIVER_BUF_SIZE);
    if (!midi.in_ev.data || !midi.out_ev.data)
        goto fail;
    midi.in_ev.data_size = 0;
    midi.out_ev.data_size = 0;
    midi.in_pos = 0;
    midi.expected = 0;

    if (input)
        log_info("[MIDI]: Input device \"%s\".\n", input);
    if (output)
    {
        log_info("[MIDI]: Output device \"%s\".\n", output);
        midi_driver_set_volume(settings->uints.midi_volume);
    }
    return true;

fail:
    midi_driver_free();
    log_error("[MIDI]: Initialization failed.\n");
    return false;
}

void midi_driver_free(void)
{
    // The driver's handle goes first, then the lists and event buffers. Everything released is
    // reset to null or zero, so a second call does nothing, and a call after a half-finished
    // initialisation frees just what exists.
    if (midi.data && midi.driver)
        midi.driver->free(midi.data);
    midi.data = nullptr;
    if (midi.inputs)
        string_list_free(midi.inputs);
    if (midi.outputs)
        string_list_free(midi.outputs);
    midi.inputs = midi.outputs = nullptr;
    std::free(midi.in_ev.data);
    std::free(midi.out_ev.data);
    midi.in_ev = midi_event_t{};
    midi.out_ev = midi_event_t{};
    midi.input_enabled = midi.output_enabled = midi.output_pending = false;
}

bool midi_driver_set_input(const char *name)
{
    if (!midi.data)
        return false;
    // Null and "Off" both mean disable, and the driver is handed null for either. If it refuses,
    // input_enabled keeps its former value.
    bool disable = !name || std::strcmp(name, "Off") == 0;
    if (!midi.driver->set_input(midi.data, disable ? nullptr : name))
    {
        if (disable)
            log_error("[MIDI]: Failed to disable input.\n");
        else
            log_error("[MIDI]: Failed to change input device to \"%s\".\n", name);
        return false;
    }
    if (disable)
        log_info("[MIDI]: Input disabled.\n");
    else
        log_info("[MIDI]: Input device changed to \"%s\".\n", name);
    midi.input_enabled = !disable;
    return true;
}

bool midi_driver_set_output(const char *name)
{
    if (!midi.data)
        return false;
    bool disable = !name || std::strcmp(name, "Off") == 0;
    if (!midi.driver->set_output(midi.data, disable ? nullptr : name))
    {
        if (disable)
            log_error("[MIDI]: Failed to disable output.\n");
        else
            log_error("[MIDI]: Failed to change output device to \"%s\".\n", name);
        return false;
    }
    if (disable)
    {
        log_info("[MIDI]: Output disabled.\n");
        midi.output_enabled = false;
        return true;
    }
    log_info("[MIDI]: Output device changed to \"%s\".\n", name);
    midi.output_enabled = true;
    // The new device has not received the configured volume yet, so it is sent again. A failure
    // there does not undo the device change.
    if (midi.settings)
        midi_driver_set_volume(midi.settings->uints.midi_volume);
    else
        log_error("[MIDI]: Volume change failed (settings unavailable).\n");
    return true;
}

bool midi_driver_set_volume(unsigned percent)
{
    if (!midi.data || !midi.output_enabled)
        return false;
    // Scales percent to the 14-bit range of the MIDI master volume message: 100 gives 16383, and
    // higher values are capped there. 80 gives 13106, sent low seven bits first as 50 and then
    // 102.
    unsigned value = (unsigned)(percent * 163.83 + 0.5);
    if (value > 0x3FFF)
        value = 0x3FFF;
    uint8_t msg[8] = {
        0xF0, 0x7F, 0x7F, 0x04, 0x01, (uint8_t)(value & 0x7F), (uint8_t)((value >> 7) & 0x7F),
        0xF7};
    midi_event_t ev = {msg, sizeof(msg), 0};
    if (!midi.driver->write(midi.data, &ev))
    {
        log_error("[MIDI]: Volume change failed.\n");
        return false;
    }
    return true;
}

bool midi_driver_all_sounds_off(void)
{
    if (!midi.data || !midi.output_enabled)
        return false;
    bool failed = false;
    // Sends controller 120, All Sound Off, to the 16 channels with status bytes 0xB0 to 0xBF. A
    // failed write is remembered but the loop goes on, so the remaining channels are still
    // silenced.
    for (uint8_t ch = 0; ch < 16; ch++)
    {
        uint8_t msg[3] = {(uint8_t)(0xB0 + ch), 120, 0};
        midi_event_t ev = {msg, sizeof(msg), 0};
        if (!midi.driver->write(midi.data, &ev))
            failed = true;
    }
    // The flush stands first in the condition so that it runs even after a failed write; the
    // messages that did get through are then pushed out.
    if (!midi.driver->flush(midi.data) || failed)
    {
        log_error("[MIDI]: All sounds off failed.\n");
        return false;
    }
    return true;
}

bool midi_driver_input_enabled(void)
{
    return midi.input_enabled;
}

bool midi_driver_output_enabled(void)
{
    return midi.output_enabled;
}

// Hands out the driver's events one byte at a time. The driver is asked for another event once the
// current one is used up, and false means no byte was available.
bool midi_driver_read(uint8_t *byte)
{
    if (!midi.data || !midi.input_enabled || !byte)
        return false;
    if (midi.in_pos >= (int)midi.in_ev.data_size)
    {
        // Going in, data_size tells the driver how much room the buffer has; coming out, it is the
        // length of the event.
        midi.in_ev.data_size = MIDI_DRIVER_BUF_SIZE;
        if (!midi.driver->read(midi.data, &midi.in_ev))
        {
            // Puts the size back to the read position. Left at the full capacity, it would make
            // the next call return stale buffer bytes as input.
            midi.in_ev.data_size = (size_t)midi.in_pos;
            return false;
        }
        if (midi.in_ev.data_size > MIDI_DRIVER_BUF_SIZE)
            midi.in_ev.data_size = MIDI_DRIVER_BUF_SIZE;
        midi.in_pos = 0;
        if (midi.in_ev.data_size == 0)
            return false;
    }
    *byte = midi.in_ev.data[midi.in_pos++];
    return true;
}

// Collects bytes in out_ev until the message is complete, then sends it as one event. The bytes
// 0x90, 0x3C, 0x64 with times 10, 0, 0 go out at the third byte as a 3-byte event with delta_time
// 10.
bool midi_driver_write(uint8_t byte, uint32_t delta_time)
{
    if (!midi.data || !midi.output_enabled)
        return false;
    midi_event_t &ev = midi.out_ev;
    if (byte >= 0x80)
    {
        if (ev.data_size && ev.data[0] == 0xF0 && byte == 0xF7)
        {
            // 0xF7 closes the open system-exclusive message. Counting the byte about to be stored
            // makes the size match below, so F0 7E F7 is sent at size 3.
            midi.expected = (int)ev.data_size + 1;
        }
        else
        {
            // Another status byte interrupts the message in progress. An open system-exclusive
            // message is sent as far as it got; an incomplete message of another kind is discarded
            // by the reset below.
            if (ev.data_size && ev.data[0] == 0xF0)
            {
                if (!write_out_event())
                    return false;
            }
            ev.data_size = 0;
            ev.delta_time = 0;
            midi.expected = midi_message_length(byte);
        }
    }
    if (ev.data_size >= MIDI_DRIVER_BUF_SIZE)
        return false;
    ev.data[ev.data_size++] = byte;
    ev.delta_time += delta_time;
    if ((int)ev.data_size == midi.expected)
    {
        if (!write_out_event())
            return false;
        ev.data_size = 0;
        ev.delta_time = 0;
    }
    return true;
}

bool midi_driver_flush(void)
{
    if (!midi.data)
        return false;
    if (!midi.output_pending)
        return true;
    // A failed flush leaves output_pending set, so the next call tries again.
    midi.output_pending = !midi.driver->flush(midi.data);
    return !midi.output_pending;
}
