// Binds: what one physical control of a port stands for (a joypad button or hat direction, a
// joypad half-axis, a keyboard key, a mouse button), the table of the 79 bind ids with their
// configuration names and labels, the default binds, the per-port and autoconfigured bind arrays,
// the text forms of binds in configuration files and the menu's description of a bind.
#ifndef QUORVANE_INPUT_BINDS_H
#define QUORVANE_INPUT_BINDS_H

#include <cstddef>
#include <cstdint>

struct config_file;
typedef struct config_file config_file_t;

#define INPUT_MAX_PORTS 16u
// Bind ids of a port: joypad 0-15, half-axes 16-23, light gun 24-34, turbo 35, hotkeys 36-78.
#define INPUT_BIND_COUNT 79u
#define INPUT_BIND_PORT_ROWS 36u
#define INPUT_BIND_ANALOG_FIRST 16u
#define INPUT_BIND_TURBO 35u
#define INPUT_BIND_HOTKEY_FIRST 36u
#define INPUT_BIND_ENABLE_HOTKEY 64u
#define INPUT_BIND_OVERLAY_NEXT 67u
#define INPUT_BIND_GAME_FOCUS_TOGGLE 72u
// vexa_key codes run below this.
#define INPUT_KEY_LAST 324u

#define NO_BTN 0xFFFFu
#define AXIS_NONE 0xFFFFFFFFu
// A half-axis: positive n keeps n in the low half with the high half all ones, negative n keeps
// n in the high half with the low half all ones.
#define AXIS_POS(n) (0xFFFF0000u | (uint32_t)(n))
#define AXIS_NEG(n) ((((uint32_t)(n)) << 16) | 0xFFFFu)
#define AXIS_IS_POS(a) ((a) != AXIS_NONE && ((a)&0xFFFF0000u) == 0xFFFF0000u)
#define AXIS_IS_NEG(a) ((a) != AXIS_NONE && ((a)&0xFFFFu) == 0xFFFFu)
#define AXIS_POS_GET(a) ((a)&0xFFFFu)
#define AXIS_NEG_GET(a) (((a) >> 16) & 0xFFFFu)
// A hat direction: the direction in bits 12-15, the hat number in bits 0-11.
#define HAT_RIGHT_MASK 0x1000u
#define HAT_LEFT_MASK 0x2000u
#define HAT_DOWN_MASK 0x4000u
#define HAT_UP_MASK 0x8000u
#define GET_HAT(k) ((k)&0x0FFFu)
#define GET_HAT_DIR(k) ((k)&0xF000u)
#define JOYKEY_IS_HAT(k) ((k) != NO_BTN && GET_HAT_DIR(k) != 0)

// One bind. Labels are the names a profile gives the button or axis (empty when none).
struct input_bind_t
{
    char joykey_label[64];
    char joyaxis_label[64];
    uint32_t joyaxis;
    uint32_t orig_joyaxis;
    uint32_t saved_joyaxis;
    uint32_t label_id;
    uint32_t key; // vexa_key, 0 none
    uint16_t id;
    uint16_t mbutton; // VEXA_DEVICE_ID_MOUSE_* or NO_BTN
    uint16_t joykey;
    uint16_t orig_joykey;
    bool valid;
};

// What autoconfiguration found out about the pad behind a joypad index.
struct input_device_info_t
{
    int32_t name_index;
    uint16_t vid;
    uint16_t pid;
    char joypad_driver[32];
    char name[256];
    char display_name[256];
    char config_path[4096];
    char config_name[4096];
    bool autoconfigured;
};

// One row of the bind descriptor table.
struct input_bind_desc_t
{
    const char *base;
    uint32_t label; // catalogue id of the text shown for the bind
    uint8_t meta;   // 0 per-port bind; nonzero a hotkey of port 0
};

const input_bind_desc_t *input_bind_desc_get(unsigned id);
bool input_bind_desc_is_meta(unsigned id);
const char *input_bind_desc_get_base_name(unsigned id);
const char *input_bind_desc_get_label(unsigned id);
// The id of the row with this base name, or -1.
int input_bind_desc_find(const char *base);

// The 79 binds of a port (null past the last port), and the table of the 16 ports' arrays that
// every query passes along.
input_bind_t *input_binds_get(unsigned port);
const input_bind_t *const *input_binds_table(void);
// The autoconfigured binds and the device record of a joypad index (null past the last pad).
input_bind_t *input_autoconf_binds_get(unsigned pad);
input_device_info_t *input_device_info_get(unsigned pad);

// The default binds of a port: the first user's table, and the one the other users share (null
// past the last port).
const input_bind_t *input_binds_defaults(unsigned port);

// Keys used by any bind.
bool input_key_is_bound(unsigned key);
void input_key_set_bound(unsigned key, bool bound);

// Key names: the code of a name (0 and a log line when unknown) and the name of a code (the
// letter for 'a'-'z', else the first table name; null when the code has none).
unsigned input_config_key_from_name(const char *name);
const char *input_config_key_to_name(unsigned key);

void input_config_reset_binds(void);
void input_config_read_binds(const config_file_t *conf);
void input_config_save_user_binds(config_file_t *conf, unsigned port);
void input_config_save_bind_button(config_file_t *conf, const char *prefix, const char *base,
                                   const input_bind_t *bind, bool write_nul);
void input_config_save_bind_axis(config_file_t *conf, const char *prefix, const char *base,
                                 const input_bind_t *bind, bool write_nul);
void input_config_save_bind_mbtn(config_file_t *conf, const char *prefix, const char *base,
                                 const input_bind_t *bind, bool write_nul);

// Single values in their configuration forms; false leaves the bind as it was.
bool input_config_parse_joykey(const char *value, input_bind_t *bind);
bool input_config_parse_joyaxis(const char *value, input_bind_t *bind);
void input_config_parse_mouse_button(const char *value, input_bind_t *bind);

void input_config_read_autoconf_binds(unsigned pad, const config_file_t *conf);
void input_config_reset_autoconf_binds(unsigned pad);
void input_config_set_device_config_path(unsigned pad, const char *path);
void input_config_set_device_name_indexes(void);
// Clears the device record of a joypad index.
void input_config_clear_device(unsigned pad);

// The menu's text of a bind, with the pad's autoconfigured bind as the fallback.
void input_bind_get_description(char *buf, const input_bind_t *bind, const input_bind_t *auto_bind,
                                size_t size);

#endif
