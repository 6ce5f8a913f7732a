// The MIDI driver class: device lists, the null driver, and MIDI message assembly for cores.
#ifndef QV_MIDI_DRIVER_H
#define QV_MIDI_DRIVER_H

#include <cstddef>
#include <cstdint>

struct string_list;
struct settings_t;

struct midi_event_t
{
    uint8_t *data;
    size_t data_size;
    uint32_t delta_time;
};

struct midi_driver_t
{
    const char *ident;
    bool (*get_avail_inputs)(string_list *inputs);
    bool (*get_avail_outputs)(string_list *outputs);
    void *(*init)(const char *input, const char *output);
    void (*free)(void *data);
    bool (*set_input)(void *data, const char *input);
    bool (*set_output)(void *data, const char *output);
    bool (*read)(void *data, midi_event_t *event);
    bool (*write)(void *data, const midi_event_t *event);
    bool (*flush)(void *data);
};

#define MIDI_DRIVER_BUF_SIZE 4096

extern const midi_driver_t midi_null;

bool midi_driver_init(settings_t *settings);
// The same with a given driver record (the class's only one is midi_null).
bool midi_driver_init_with(const midi_driver_t *driver, settings_t *settings);
void midi_driver_free(void);
bool midi_driver_set_input(const char *name);
bool midi_driver_set_output(const char *name);
bool midi_driver_set_volume(unsigned percent);
bool midi_driver_all_sounds_off(void);

bool midi_driver_input_enabled(void);
bool midi_driver_output_enabled(void);
bool midi_driver_read(uint8_t *byte);
bool midi_driver_write(uint8_t byte, uint32_t delta_time);
bool midi_driver_flush(void);

#endif
