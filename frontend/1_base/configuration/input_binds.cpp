// Binds, their descriptor table, defaults, configuration keys and descriptions.
#include "1_base/configuration/input_binds.h"

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <file/config_file.h>
#include <file/file_path.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"

// ---- Descriptor table
// ----------------------------------------------------------------------------

static const input_bind_desc_t bind_descs[INPUT_BIND_COUNT] = {
    {"b", MSG_ID_B_BUTTON_DOWN, 0},
    {"y", MSG_ID_Y_BUTTON_LEFT, 0},
    {"select", MSG_ID_SELECT_BUTTON, 0},
    {"start", MSG_ID_START_BUTTON, 0},
    {"up", MSG_ID_DPAD_UP, 0},
    {"down", MSG_ID_DPAD_DOWN, 0},
    {"left", MSG_ID_DPAD_LEFT, 0},
    {"right", MSG_ID_DPAD_RIGHT, 0},
    {"a", MSG_ID_A_BUTTON_RIGHT, 0},
    {"x", MSG_ID_X_BUTTON_TOP, 0},
    {"l", MSG_ID_L_BUTTON_SHOULDER, 0},
    {"r", MSG_ID_R_BUTTON_SHOULDER, 0},
    {"l2", MSG_ID_L2_BUTTON_TRIGGER, 0},
    {"r2", MSG_ID_R2_BUTTON_TRIGGER, 0},
    {"l3", MSG_ID_L3_BUTTON_THUMB, 0},
    {"r3", MSG_ID_R3_BUTTON_THUMB, 0},
    {"l_x_plus", MSG_ID_LEFT_ANALOG_X_PLUS, 0},
    {"l_x_minus", MSG_ID_LEFT_ANALOG_X_MINUS, 0},
    {"l_y_plus", MSG_ID_LEFT_ANALOG_Y_PLUS, 0},
    {"l_y_minus", MSG_ID_LEFT_ANALOG_Y_MINUS, 0},
    {"r_x_plus", MSG_ID_RIGHT_ANALOG_X_PLUS, 0},
    {"r_x_minus", MSG_ID_RIGHT_ANALOG_X_MINUS, 0},
    {"r_y_plus", MSG_ID_RIGHT_ANALOG_Y_PLUS, 0},
    {"r_y_minus", MSG_ID_RIGHT_ANALOG_Y_MINUS, 0},
    {"gun_trigger", MSG_ID_GUN_TRIGGER, 0},
    {"gun_offscreen_shot", MSG_ID_GUN_RELOAD, 0},
    {"gun_aux_a", MSG_ID_GUN_AUX_A, 0},
    {"gun_aux_b", MSG_ID_GUN_AUX_B, 0},
    {"gun_aux_c", MSG_ID_GUN_AUX_C, 0},
    {"gun_start", MSG_ID_GUN_START, 0},
    {"gun_select", MSG_ID_GUN_SELECT, 0},
    {"gun_dpad_up", MSG_ID_GUN_DPAD_UP, 0},
    {"gun_dpad_down", MSG_ID_GUN_DPAD_DOWN, 0},
    {"gun_dpad_left", MSG_ID_GUN_DPAD_LEFT, 0},
    {"gun_dpad_right", MSG_ID_GUN_DPAD_RIGHT, 0},
    {"turbo", MSG_ID_TURBO, 0},
    {"toggle_fast_forward", MSG_ID_FASTFORWARD_TOGGLE, 1},
    {"hold_fast_forward", MSG_ID_FASTFORWARD_HOLD, 2},
    {"toggle_slowmotion", MSG_ID_SLOWMOTION_TOGGLE, 1},
    {"hold_slowmotion", MSG_ID_SLOWMOTION_HOLD, 2},
    {"load_state", MSG_ID_TEXT_LOADSTATE, 1},
    {"save_state", MSG_ID_TEXT_SAVESTATE, 1},
    {"toggle_fullscreen", MSG_ID_FULLSCREEN_TOGGLE, 2},
    {"close_content", MSG_ID_CLOSE_CONTENT, 2},
    {"exit_emulator", MSG_ID_QUIT_QUORVANE_HOTKEY, 2},
    {"state_slot_increase", MSG_ID_NEXT_SAVE_STATE_SLOT, 2},
    {"state_slot_decrease", MSG_ID_PREVIOUS_SAVE_STATE_SLOT, 2},
    {"rewind", MSG_ID_TEXT_INPUT_META_REWIND, 1},
    {"movie_record_toggle", MSG_ID_RECORD_INPUT_REPLAY_TOGGLE, 2},
    {"pause_toggle", MSG_ID_PAUSE_TOGGLE, 2},
    {"frame_advance", MSG_ID_FRAMEADVANCE, 2},
    {"reset", MSG_ID_RESET_GAME, 2},
    {"shader_next", MSG_ID_NEXT_SHADER, 2},
    {"shader_prev", MSG_ID_PREVIOUS_SHADER, 2},
    {"cheat_index_plus", MSG_ID_NEXT_CHEAT_INDEX, 2},
    {"cheat_index_minus", MSG_ID_PREVIOUS_CHEAT_INDEX, 2},
    {"cheat_toggle", MSG_ID_CHEATS_TOGGLE, 2},
    {"screenshot", MSG_ID_TAKE_SCREENSHOT, 2},
    {"audio_mute", MSG_ID_MUTE_AUDIO_TOGGLE, 2},
    {"osk_toggle", MSG_ID_ONSCREEN_KEYBOARD_TOGGLE, 2},
    {"fps_toggle", MSG_ID_FPS_DISPLAY_TOGGLE, 2},
    {"send_debug_info", MSG_ID_SEND_DEBUG_INFO, 2},
    {"netplay_host_toggle", MSG_ID_NETPLAY_HOSTING_TOGGLE, 2},
    {"netplay_game_watch", MSG_ID_NETPLAY_PLAYSPECTATE_MODE_TOGGLE, 2},
    {"enable_hotkey", MSG_ID_HOTKEY_ENABLE, 2},
    {"volume_up", MSG_ID_VOLUME_UP, 2},
    {"volume_down", MSG_ID_VOLUME_DOWN, 2},
    {"overlay_next", MSG_ID_NEXT_OVERLAY, 2},
    {"disk_eject_toggle", MSG_ID_DISC_EJECT_TOGGLE, 2},
    {"disk_next", MSG_ID_NEXT_DISC, 2},
    {"disk_prev", MSG_ID_PREVIOUS_DISC, 2},
    {"grab_mouse_toggle", MSG_ID_GRAB_MOUSE_TOGGLE, 2},
    {"game_focus_toggle", MSG_ID_GAME_FOCUS_TOGGLE, 2},
    {"desktop_menu_toggle", MSG_ID_DESKTOP_MENU_TOGGLE, 2},
    {"menu_toggle", MSG_ID_MENU_TOGGLE, 1},
    {"recording_toggle", MSG_ID_RECORDING_TOGGLE, 2},
    {"streaming_toggle", MSG_ID_STREAMING_TOGGLE, 2},
    {"runahead_toggle", MSG_ID_RUNAHEAD_TOGGLE, 2},
    {"ai_service", MSG_ID_AI_SERVICE, 2},
};

// A bind id is a position in bind_descs, so the row order there is the id numbering that
// port0_default_keys and the bind arrays rely on. Moving or inserting a row shifts the ids after
// it. An id past the end gives null here.
const input_bind_desc_t *input_bind_desc_get(unsigned id)
{
    return id < INPUT_BIND_COUNT ? &bind_descs[id] : nullptr;
}

// Both meta values in the table, 1 and 2, count as meta. The answer decides how a bind is stored:
// meta binds exist once, under the "input" prefix and for port 0 only, while the rest are kept per
// player.
bool input_bind_desc_is_meta(unsigned id)
{
    return id < INPUT_BIND_COUNT && bind_descs[id].meta != 0;
}

// The base name is the middle part of the configuration keys, so renaming one in the table makes
// files written earlier lose that bind on loading.
const char *input_bind_desc_get_base_name(unsigned id)
{
    return id < INPUT_BIND_COUNT ? bind_descs[id].base : nullptr;
}

// The label is looked up through msg_text_get on each call instead of being cached. An id out of
// range gives null, which callers must handle before printing.
const char *input_bind_desc_get_label(unsigned id)
{
    return id < INPUT_BIND_COUNT ? msg_text_get(bind_descs[id].label) : nullptr;
}

// Reverse of input_bind_desc_get_base_name by a linear, case-sensitive search. It returns the id,
// or -1 for null or an unknown name, so the result must be tested before it is used as an unsigned
// id.
int input_bind_desc_find(const char *base)
{
    if (!base)
        return -1;
    for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
        if (std::strcmp(bind_descs[i].base, base) == 0)
            return (int)i;
    return -1;
}

// ---- Key names
// -----------------------------------------------------------------------------------

struct key_name_row
{
    // Matched exactly, including case, and also the text written to the configuration file.
    const char *name;
    // Keys that print a character carry its ASCII code, for example comma is 44 and space is 32.
    // Codes from 256 up belong to keys such as the keypad and arrows.
    unsigned key;
};

// Looked up in order: the first row of a name or a code wins.
static const key_name_row key_names[] = {
    {"left", 276},        {"right", 275},
    {"up", 273},          {"down", 274},
    {"enter", 13},        {"kp_enter", 271},
    {"tab", 9},           {"insert", 277},
    {"del", 127},         {"end", 279},
    {"home", 278},        {"rshift", 303},
    {"shift", 304},       {"ctrl", 306},
    {"alt", 308},         {"space", 32},
    {"escape", 27},       {"add", 270},
    {"subtract", 269},    {"kp_plus", 270},
    {"kp_minus", 269},    {"f1", 282},
    {"f2", 283},          {"f3", 284},
    {"f4", 285},          {"f5", 286},
    {"f6", 287},          {"f7", 288},
    {"f8", 289},          {"f9", 290},
    {"f10", 291},         {"f11", 292},
    {"f12", 293},         {"num0", 48},
    {"num1", 49},         {"num2", 50},
    {"num3", 51},         {"num4", 52},
    {"num5", 53},         {"num6", 54},
    {"num7", 55},         {"num8", 56},
    {"num9", 57},         {"pageup", 280},
    {"pagedown", 281},    {"keypad0", 256},
    {"keypad1", 257},     {"keypad2", 258},
    {"keypad3", 259},     {"keypad4", 260},
    {"keypad5", 261},     {"keypad6", 262},
    {"keypad7", 263},     {"keypad8", 264},
    {"keypad9", 265},     {"period", 46},
    {"capslock", 301},    {"numlock", 300},
    {"backspace", 8},     {"multiply", 268},
    {"divide", 267},      {"print_screen", 316},
    {"scroll_lock", 302}, {"tilde", 96},
    {"backquote", 96},    {"pause", 19},
    {"quote", 39},        {"comma", 44},
    {"minus", 45},        {"slash", 47},
    {"semicolon", 59},    {"equals", 61},
    {"leftbracket", 91},  {"backslash", 92},
    {"rightbracket", 93}, {"kp_period", 266},
    {"kp_equals", 272},   {"rctrl", 305},
    {"ralt", 307},        {"caret", 94},
    {"underscore", 95},   {"exclaim", 33},
    {"quotedbl", 34},     {"hash", 35},
    {"dollar", 36},       {"ampersand", 38},
    {"leftparen", 40},    {"rightparen", 41},
    {"asterisk", 42},     {"plus", 43},
    {"colon", 58},        {"less", 60},
    {"greater", 62},      {"question", 63},
    {"at", 64},           {"f13", 294},
    {"f14", 295},         {"f15", 296},
    {"rmeta", 309},       {"lmeta", 310},
    {"lsuper", 311},      {"rsuper", 312},
    {"mode", 313},        {"compose", 314},
    {"help", 315},        {"sysreq", 317},
    {"break", 318},       {"menu", 319},
    {"power", 320},       {"euro", 321},
    {"undo", 322},        {"clear", 12},
    {"oem102", 323},      {"nul", 0},
};

// Turns configuration text into a key code. Both "nul" and an unknown name give 0, the code for no
// key, but only the unknown name logs a warning. An empty string also ends in that warning, so
// input_config_read_binds filters it out beforehand.
unsigned input_config_key_from_name(const char *name)
{
    if (!name)
        return 0;
    // Single letters have no rows in key_names and are settled here, in either case. Setting bit
    // 0x20 lowers the letter: "Z" is 0x5A and becomes 0x7A, which is "z". A single digit is not
    // accepted this way; its name is "num5", for example.
    if (name[0] && !name[1] &&
        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return (unsigned)(name[0] | 0x20);
    for (const key_name_row &row : key_names)
        if (std::strcmp(row.name, name) == 0)
            return row.key;
    log_warn("[Input]: Key name \"%s\" not found.\n", name);
    return 0;
}

// Gives one fixed name per code even where key_names has aliases, because the search stops at the
// first row: 270 becomes "add", never "kp_plus", and 96 becomes "tilde". Reordering such rows
// changes what is saved. Code 0 gives "nul", and a code without a row gives null.
const char *input_config_key_to_name(unsigned key)
{
    static const char letters[26][2] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                        "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                        "s", "t", "u", "v", "w", "x", "y", "z"};
    if (key >= 'a' && key <= 'z')
        return letters[key - 'a'];
    for (const key_name_row &row : key_names)
        if (row.key == key)
            return row.name;
    return nullptr;
}

// ---- Bind arrays
// ---------------------------------------------------------------------------------

static input_bind_t port_binds[INPUT_MAX_PORTS][INPUT_BIND_COUNT];
// Binds read from a joypad's own profile, indexed by pad. They are kept apart from port_binds so
// that the user's binds are not overwritten and can take precedence in descriptions.
static input_bind_t autoconf_binds[INPUT_MAX_PORTS][INPUT_BIND_COUNT];
static input_device_info_t devices[INPUT_MAX_PORTS];
// One row pointer per port into port_binds. The arrays are static, so the pointers stay valid and
// later edits to the binds show through them. A null first entry means the table has not been
// filled yet.
static const input_bind_t *bind_table[INPUT_MAX_PORTS];
// One bit per key code, set while some port bind uses that key. Bit 0 stays clear, since 0 means
// no key.
static std::bitset<INPUT_KEY_LAST> bound_keys;

input_bind_t *input_binds_get(unsigned port)
{
    return port < INPUT_MAX_PORTS ? port_binds[port] : nullptr;
}

// Fills the row pointers on first use, so a caller may ask for the table before
// input_config_reset_binds has run.
const input_bind_t *const *input_binds_table(void)
{
    if (!bind_table[0])
        for (unsigned p = 0; p < INPUT_MAX_PORTS; p++)
            bind_table[p] = port_binds[p];
    return bind_table;
}

input_bind_t *input_autoconf_binds_get(unsigned pad)
{
    return pad < INPUT_MAX_PORTS ? autoconf_binds[pad] : nullptr;
}

input_device_info_t *input_device_info_get(unsigned pad)
{
    return pad < INPUT_MAX_PORTS ? &devices[pad] : nullptr;
}

// The range test must come first, because bitset::test throws on an index outside the set.
bool input_key_is_bound(unsigned key)
{
    return key < INPUT_KEY_LAST && bound_keys.test(key);
}

// Port 0's default keys, by bind id.
struct default_key_row
{
    // Position in bind_descs, for example 36 is toggle_fast_forward and 74 is menu_toggle. Binds
    // not listed start without a key.
    unsigned id;
    // Resolved by input_config_key_from_name, so a misspelt name here shows up as a logged warning
    // and leaves the bind without a key.
    const char *name;
};

static const default_key_row port0_default_keys[] = {
    {0, "z"},       {1, "a"},     {2, "rshift"},    {3, "enter"}, {4, "up"},           {5, "down"},
    {6, "left"},    {7, "right"}, {8, "x"},         {9, "s"},     {10, "q"},           {11, "w"},
    {36, "space"},  {37, "l"},    {39, "e"},        {40, "f4"},   {41, "f2"},          {42, "f"},
    {44, "escape"}, {45, "f7"},   {46, "f6"},       {47, "r"},    {48, "o"},           {49, "p"},
    {50, "k"},      {51, "h"},    {52, "m"},        {53, "n"},    {54, "y"},           {55, "t"},
    {56, "u"},      {57, "f8"},   {58, "f9"},       {59, "f12"},  {60, "f3"},          {61, "f10"},
    {63, "i"},      {65, "add"},  {66, "subtract"}, {71, "f11"},  {72, "scroll_lock"}, {73, "f5"},
    {74, "f1"},
};

// Puts a bind into the unbound state. Zeroing alone is not enough: 0 is a real button number, as a
// "_btn" value of "0" parses to it, so the button, axis and mouse fields need their explicit
// "none" markers afterwards. The memset also empties the labels and sets the keyboard key to 0.
static void bind_reset(input_bind_t *b, unsigned id, bool valid)
{
    std::memset(b, 0, sizeof(*b));
    b->id = (uint16_t)id;
    b->valid = valid;
    b->joykey = b->orig_joykey = NO_BTN;
    b->joyaxis = b->orig_joyaxis = b->saved_joyaxis = AXIS_NONE;
    b->mbutton = NO_BTN;
}

// Unbinds only what a profile supplies, the button, the axis and their labels. The id, the valid
// flag and the other fields set by bind_reset are kept, so this is no replacement for the full
// reset in input_config_reset_binds.
void input_config_reset_autoconf_binds(unsigned pad)
{
    if (pad >= INPUT_MAX_PORTS)
        return;
    for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
    {
        input_bind_t *b = &autoconf_binds[pad][i];
        b->joykey = NO_BTN;
        b->joyaxis = AXIS_NONE;
        b->joykey_label[0] = '\0';
        b->joyaxis_label[0] = '\0';
    }
}

void input_config_clear_device(unsigned pad)
{
    if (pad < INPUT_MAX_PORTS)
        std::memset(&devices[pad], 0, sizeof(devices[pad]));
}

// Builds two templates on the first call and returns one of them: the first for port 0, the second
// shared by all other ports. The result is therefore a reference copy for comparing or restoring,
// untouched by changes to the live binds. A port out of range gives null.
const input_bind_t *input_binds_defaults(unsigned port)
{
    static input_bind_t defaults[2][INPUT_BIND_COUNT];
    static bool made = false;
    if (!made)
    {
        // Port 0 has all binds valid; the other ports only those below INPUT_BIND_PORT_ROWS. This
        // must match the rule in input_config_reset_binds, or the templates would differ from
        // freshly reset binds.
        for (unsigned t = 0; t < 2; t++)
            for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
                bind_reset(&defaults[t][i], i, t == 0 || i < INPUT_BIND_PORT_ROWS);
        for (const default_key_row &row : port0_default_keys)
            defaults[0][row.id].key = input_config_key_from_name(row.name);
        made = true;
    }
    return port < INPUT_MAX_PORTS ? defaults[port == 0 ? 0 : 1] : nullptr;
}

// Lets code that changes a bind directly keep bound_keys in step with it. Key 0 is ignored because
// many binds may have no key, and marking it would make "no key" look bound.
void input_key_set_bound(unsigned key, bool bound)
{
    if (key != 0 && key < INPUT_KEY_LAST)
        bound_keys.set(key, bound);
}

// Returns ports, autoconfiguration binds and devices to their starting state. The set of bound
// keys is only emptied here; input_config_read_binds marks the keys in force, defaults included,
// as it goes through the binds.
void input_config_reset_binds(void)
{
    for (unsigned p = 0; p < INPUT_MAX_PORTS; p++)
        for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
            bind_reset(&port_binds[p][i], i, p == 0 || i < INPUT_BIND_PORT_ROWS);
    for (const default_key_row &row : port0_default_keys)
        port_binds[0][row.id].key = input_config_key_from_name(row.name);
    bound_keys.reset();
    for (unsigned p = 0; p < INPUT_MAX_PORTS; p++)
    {
        input_config_clear_device(p);
        for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
            bind_reset(&autoconf_binds[p][i], i, true);
        bind_table[p] = port_binds[p];
    }
}

// ---- Reading
// -------------------------------------------------------------------------------------

// The value of a key, or null when it is missing or 64 characters or longer.
static const char *bind_value(const config_file_t *conf, const char *key)
{
    // The returned text belongs to conf, so it must be used or copied before the entry changes or
    // conf is freed.
    struct config_entry_list *e = config_get_entry(conf, key);
    if (!e || !e->value || std::strlen(e->value) >= 64)
        return nullptr;
    return e->value;
}

// Accepts "nul", a hat such as "h0up", or a plain button number. False means the bind was left as
// it was, which is how a key missing from the file keeps the value already in force.
bool input_config_parse_joykey(const char *v, input_bind_t *bind)
{
    if (!v)
        return false;
    if (std::strcmp(v, "nul") == 0)
    {
        bind->joykey = NO_BTN;
        return true;
    }
    // For "h1left", strtoul reads hat 1 and leaves end at "left", which picks the direction mask;
    // the two are then combined into one joykey. The whole rest must match, so "h1leftx" is
    // refused before the bind is touched.
    if (v[0] == 'h' && v[1] >= '0' && v[1] <= '9')
    {
        char *end = nullptr;
        unsigned long hat = std::strtoul(v + 1, &end, 10);
        unsigned dir;
        if (!std::strcmp(end, "up"))
            dir = HAT_UP_MASK;
        else if (!std::strcmp(end, "down"))
            dir = HAT_DOWN_MASK;
        else if (!std::strcmp(end, "left"))
            dir = HAT_LEFT_MASK;
        else if (!std::strcmp(end, "right"))
            dir = HAT_RIGHT_MASK;
        else
            return false;
        bind->joykey = (uint16_t)(GET_HAT(hat) | dir);
        return true;
    }
    // Base 0 accepts the C prefixes: "12" is button 12, "0x10" is 16 and "010" is octal 8.
    bind->joykey = (uint16_t)std::strtoull(v, nullptr, 0);
    return true;
}

// Expects a sign and an axis number: "+2" is the positive half of axis 2, "-2" the negative half.
// A missing value, a lone sign or an unsigned number returns false and changes nothing.
bool input_config_parse_joyaxis(const char *v, input_bind_t *bind)
{
    if (!v)
        return false;
    if (std::strcmp(v, "nul") == 0)
    {
        bind->joyaxis = AXIS_NONE;
        return true;
    }
    if (std::strlen(v) < 2 || (v[0] != '+' && v[0] != '-'))
        return false;
    // The axis number is held to 16 bits before AXIS_POS or AXIS_NEG packs it with its direction.
    uint32_t n = (uint32_t)std::strtol(v + 1, nullptr, 0) & 0xFFFFu;
    bind->joyaxis = v[0] == '+' ? AXIS_POS(n) : AXIS_NEG(n);
    // Only a real axis is copied to saved_joyaxis; "nul" above clears joyaxis and leaves the saved
    // one alone.
    bind->saved_joyaxis = bind->joyaxis;
    return true;
}

struct mbtn_row
{
    const char *text;
    uint16_t id;
};

// Configuration text and the stored button id. The ids do not follow the texts, since the wheel
// takes 4, 5, 7 and 8: button "3" is id 6. The table is used both for reading and for writing, so
// a row added here works in both directions.
static const mbtn_row mbtn_names[] = {{"1", 2},  {"2", 3},  {"3", 6},   {"4", 9},  {"5", 10},
                                      {"wu", 4}, {"wd", 5}, {"whu", 7}, {"whd", 8}};

// A null value keeps the current button. Any other text first clears it, so "nul" needs no row of
// its own and an unknown text also ends as unbound.
void input_config_parse_mouse_button(const char *v, input_bind_t *bind)
{
    if (!v)
        return;
    bind->mbutton = NO_BTN;
    for (const mbtn_row &row : mbtn_names)
        if (std::strcmp(row.text, v) == 0)
            bind->mbutton = row.id;
}

// Ports count from 0 but players in the file count from 1. Port 0's "b" button is stored as
// "input_player1_b_btn", while a meta bind has no player number, as in "input_menu_toggle_btn".
static void bind_prefix(unsigned port, unsigned id, char *buf, size_t size)
{
    if (input_bind_desc_is_meta(id))
        std::snprintf(buf, size, "input");
    else
        std::snprintf(buf, size, "input_player%u", port + 1);
}

// Lays the file's values over the binds already in force, so input_config_reset_binds should run
// first when the defaults are the wanted base. Missing keys keep their present value, and "nul" is
// the way a file removes a default.
void input_config_read_binds(const config_file_t *conf)
{
    if (!conf)
        return;
    char prefix[32], key[160];
    for (unsigned p = 0; p < INPUT_MAX_PORTS; p++)
        for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
        {
            // Meta keys carry no player number, so reading them for other ports would copy the
            // same hotkeys to every port.
            if (p != 0 && input_bind_desc_is_meta(i))
                continue;
            input_bind_t *b = &port_binds[p][i];
            const char *base = bind_descs[i].base;
            bind_prefix(p, i, prefix, sizeof(prefix));
            // The old key's mark is dropped before the key may change, and the key finally in
            // force is marked below, even when the file gave no new one.
            if (b->key < INPUT_KEY_LAST)
                bound_keys.reset(b->key);
            std::snprintf(key, sizeof(key), "%s_%s", prefix, base);
            const char *v = bind_value(conf, key);
            // An empty value is treated like a missing one and keeps the current key; only "nul"
            // clears it.
            if (v && *v)
                b->key = input_config_key_from_name(v);
            if (b->key < INPUT_KEY_LAST && b->key != 0)
                bound_keys.set(b->key);
            std::snprintf(key, sizeof(key), "%s_%s_btn", prefix, base);
            input_config_parse_joykey(bind_value(conf, key), b);
            std::snprintf(key, sizeof(key), "%s_%s_btn_label", prefix, base);
            if ((v = bind_value(conf, key)) && *v)
                std::snprintf(b->joykey_label, sizeof(b->joykey_label), "%s", v);
            std::snprintf(key, sizeof(key), "%s_%s_axis", prefix, base);
            input_config_parse_joyaxis(bind_value(conf, key), b);
            std::snprintf(key, sizeof(key), "%s_%s_axis_label", prefix, base);
            if ((v = bind_value(conf, key)) && *v)
                std::snprintf(b->joyaxis_label, sizeof(b->joyaxis_label), "%s", v);
            std::snprintf(key, sizeof(key), "%s_%s_mbtn", prefix, base);
            input_config_parse_mouse_button(bind_value(conf, key), b);
        }
}

// Profile keys have no player number, even for binds that are not meta: "input_b_btn" rather than
// "input_player1_b_btn". Keyboard and mouse values are not read. Whatever the profile lacks stays
// as it was, so run input_config_reset_autoconf_binds first to keep an earlier pad's values out.
void input_config_read_autoconf_binds(unsigned pad, const config_file_t *conf)
{
    if (pad >= INPUT_MAX_PORTS || !conf)
        return;
    char key[160];
    for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
    {
        input_bind_t *b = &autoconf_binds[pad][i];
        const char *base = bind_descs[i].base;
        const char *v;
        std::snprintf(key, sizeof(key), "input_%s_btn", base);
        input_config_parse_joykey(bind_value(conf, key), b);
        std::snprintf(key, sizeof(key), "input_%s_btn_label", base);
        if ((v = bind_value(conf, key)) && *v)
            std::snprintf(b->joykey_label, sizeof(b->joykey_label), "%s", v);
        std::snprintf(key, sizeof(key), "input_%s_axis", base);
        input_config_parse_joyaxis(bind_value(conf, key), b);
        std::snprintf(key, sizeof(key), "input_%s_axis_label", base);
        if ((v = bind_value(conf, key)) && *v)
            std::snprintf(b->joyaxis_label, sizeof(b->joyaxis_label), "%s", v);
    }
}

// ---- Writing
// -------------------------------------------------------------------------------------

static const char *hat_word(unsigned joykey)
{
    // Only a single direction has a word. Anything else gives null, and callers then fall back to
    // the plain number.
    switch (GET_HAT_DIR(joykey))
    {
        case HAT_UP_MASK:
            return "up";
        case HAT_DOWN_MASK:
            return "down";
        case HAT_LEFT_MASK:
            return "left";
        case HAT_RIGHT_MASK:
            return "right";
        default:
            return nullptr;
    }
}

// Writes the form input_config_parse_joykey reads back, such as "h0up" or "12". For an unbound
// button, write_nul decides between an explicit "nul", which overrides a default on loading, and
// writing nothing, which leaves any value conf already holds.
void input_config_save_bind_button(config_file_t *conf, const char *prefix, const char *base,
                                   const input_bind_t *bind, bool write_nul)
{
    char key[160], val[32];
    std::snprintf(key, sizeof(key), "%s_%s_btn", prefix, base);
    // Tested before the formatting below, which would otherwise write the marker as if it were a
    // real button or hat.
    if (bind->joykey == NO_BTN)
    {
        if (write_nul)
            config_set_string(conf, key, "nul");
        return;
    }
    const char *dir = hat_word(bind->joykey);
    if (JOYKEY_IS_HAT(bind->joykey) && dir)
        std::snprintf(val, sizeof(val), "h%u%s", GET_HAT(bind->joykey), dir);
    else
        std::snprintf(val, sizeof(val), "%llu", (unsigned long long)bind->joykey);
    config_set_string(conf, key, val);
}

// Counterpart of input_config_parse_joyaxis: the sign is the direction, so the negative half of
// axis 1 is written as "-1". The sign is written for positive axes too, because the parser refuses
// a number without one.
void input_config_save_bind_axis(config_file_t *conf, const char *prefix, const char *base,
                                 const input_bind_t *bind, bool write_nul)
{
    char key[160], val[32];
    std::snprintf(key, sizeof(key), "%s_%s_axis", prefix, base);
    if (bind->joyaxis == AXIS_NONE)
    {
        if (write_nul)
            config_set_string(conf, key, "nul");
        return;
    }
    if (AXIS_IS_NEG(bind->joyaxis))
        std::snprintf(val, sizeof(val), "-%u", AXIS_NEG_GET(bind->joyaxis));
    else
        std::snprintf(val, sizeof(val), "+%u", AXIS_POS_GET(bind->joyaxis));
    config_set_string(conf, key, val);
}

// Looks the id up in mbtn_names in reverse. An id without a row counts as unbound and is written
// as "nul" or left out.
void input_config_save_bind_mbtn(config_file_t *conf, const char *prefix, const char *base,
                                 const input_bind_t *bind, bool write_nul)
{
    char key[160];
    std::snprintf(key, sizeof(key), "%s_%s_mbtn", prefix, base);
    for (const mbtn_row &row : mbtn_names)
        if (row.id == bind->mbutton)
        {
            config_set_string(conf, key, row.text);
            return;
        }
    if (write_nul)
        config_set_string(conf, key, "nul");
}

// Uses the same prefixes and the same meta rule as input_config_read_binds, and the two must stay
// alike for a saved file to load again. Labels are read there but not written here.
void input_config_save_user_binds(config_file_t *conf, unsigned port)
{
    if (!conf || port >= INPUT_MAX_PORTS)
        return;
    char prefix[32], key[160];
    for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
    {
        if (port != 0 && input_bind_desc_is_meta(i))
            continue;
        const input_bind_t *b = &port_binds[port][i];
        // Ports other than 0 hold rows they do not use, marked invalid by the reset; skipping them
        // keeps those out of the file.
        if (!b->valid)
            continue;
        bind_prefix(port, i, prefix, sizeof(prefix));
        const char *base = bind_descs[i].base;
        std::snprintf(key, sizeof(key), "%s_%s", prefix, base);
        const char *name = input_config_key_to_name(b->key);
        // A bind without a key is written as "nul", the name of code 0, so that loading removes
        // the default key instead of keeping it.
        config_set_string(conf, key, name ? name : "");
        input_config_save_bind_button(conf, prefix, base, b, true);
        input_config_save_bind_axis(conf, prefix, base, b, true);
        input_config_save_bind_mbtn(conf, prefix, base, b, true);
    }
}

// ---- Devices
// -------------------------------------------------------------------------------------

void input_config_set_device_config_path(unsigned pad, const char *path)
{
    if (pad >= INPUT_MAX_PORTS || !path)
        return;
    char parent[4096];
    if (!fill_pathname_parent_dir_name(parent, path, sizeof(parent)))
        return;
    std::snprintf(devices[pad].config_path, sizeof(devices[pad].config_path), "%s/%s", parent,
                  path_basename(path));
}

// Numbers devices that share a name so they can be told apart; a unique name keeps 0. With the
// names A, B, A, A the indexes become 1, 0, 2, 3. Call it again after a device is added, removed
// or renamed, as it starts over from zero.
void input_config_set_device_name_indexes(void)
{
    for (unsigned i = 0; i < INPUT_MAX_PORTS; i++)
        devices[i].name_index = 0;
    for (unsigned i = 0; i < INPUT_MAX_PORTS; i++)
    {
        // An index already set means an earlier pass numbered this whole group. Without the skip,
        // the second A would start a new count and overwrite the numbers.
        if (!devices[i].name[0] || devices[i].name_index != 0)
            continue;
        int32_t counter = 1;
        for (unsigned j = i + 1; j < INPUT_MAX_PORTS; j++)
        {
            if (std::strcmp(devices[i].name, devices[j].name) != 0)
                continue;
            // Runs only at the first duplicate found, so the first device takes 1 just before its
            // twin takes 2.
            if (devices[i].name_index == 0)
                devices[i].name_index = counter++;
            devices[j].name_index = counter++;
        }
    }
}

// ---- Description
// ---------------------------------------------------------------------------------

static void append(char *buf, size_t size, const char *text)
{
    // Needs a terminated buf. Text that does not fit is cut short, and a full buffer is left
    // unchanged.
    size_t len = std::strlen(buf);
    if (len + 1 < size)
        std::snprintf(buf + len, size - len, "%s", text);
}

// Prefers the profile's or user's label when labels are shown. Otherwise a hat with a single
// direction gets its number and word, and everything else, including a hat without such a word, is
// shown as the raw number.
static void describe_button(char *out, size_t size, const char *prefix, const input_bind_t *b,
                            bool label_show)
{
    const char *na = msg_text_get(2300);
    bool hat = JOYKEY_IS_HAT(b->joykey);
    if (label_show && b->joykey_label[0])
        std::snprintf(out, size, "%s%s %s", prefix, b->joykey_label, hat ? "(hat)" : "(btn)");
    else if (hat && hat_word(b->joykey))
        std::snprintf(out, size, "%sHat #%u %s (%s)", prefix, GET_HAT(b->joykey),
                      hat_word(b->joykey), na);
    else
        std::snprintf(out, size, "%s%u (%s)", prefix, (unsigned)b->joykey, na);
}

static void describe_axis(char *out, size_t size, const char *prefix, const input_bind_t *b,
                          bool label_show)
{
    if (label_show && b->joyaxis_label[0])
        std::snprintf(out, size, "%s%s (axis)", prefix, b->joyaxis_label);
    else if (AXIS_IS_NEG(b->joyaxis))
        std::snprintf(out, size, "%s-%u (%s)", prefix, AXIS_NEG_GET(b->joyaxis),
                      msg_text_get(2300));
    else
        std::snprintf(out, size, "%s+%u (%s)", prefix, AXIS_POS_GET(b->joyaxis),
                      msg_text_get(2300));
}

// Builds one line from up to three parts: joypad, keyboard and mouse, joined with ", ". The result
// is never empty for a usable buffer, since "---" stands for a null bind or one with nothing
// bound.
void input_bind_get_description(char *buf, const input_bind_t *bind, const input_bind_t *auto_bind,
                                size_t size)
{
    if (!buf || !size)
        return;
    buf[0] = '\0';
    if (!bind)
    {
        std::snprintf(buf, size, "---");
        return;
    }
    bool label_show = config_get_ptr()->bools.input_descriptor_label_show;
    char part[512] = "";
    // Only the first match is shown. The user's own button or axis wins over the profile's, and a
    // button wins over an axis; the "Auto: " prefix tells the reader that the value comes from the
    // profile.
    if (bind->joykey != NO_BTN)
        describe_button(part, sizeof(part), "", bind, label_show);
    else if (bind->joyaxis != AXIS_NONE)
        describe_axis(part, sizeof(part), "", bind, label_show);
    else if (auto_bind && auto_bind->joykey != NO_BTN)
        describe_button(part, sizeof(part), "Auto: ", auto_bind, label_show);
    else if (auto_bind && auto_bind->joyaxis != AXIS_NONE)
        describe_axis(part, sizeof(part), "Auto: ", auto_bind, label_show);
    append(buf, size, part);

    const char *key_name = bind->key ? input_config_key_to_name(bind->key) : nullptr;
    if (key_name && std::strcmp(key_name, "nul") != 0)
    {
        char key_text[128];
        // Message 862 serves as the format string, so its text in each language must take exactly
        // one string argument.
        std::snprintf(key_text, sizeof(key_text), msg_text_get(862), key_name);
        if (*buf)
            append(buf, size, ", ");
        append(buf, size, key_text);
    }

    // Uses the same ids as mbtn_names, each with its message number. A mouse button added there
    // also needs a row here, or it would be saved and loaded but missing from the description.
    static const struct
    {
        uint16_t id;
        uint32_t msg;
    } mouse_texts[] = {{2, 863}, {3, 864}, {6, 865}, {9, 866}, {10, 867},
                       {4, 868}, {5, 869}, {7, 870}, {8, 871}};
    for (const auto &m : mouse_texts)
        if (m.id == bind->mbutton)
        {
            if (*buf)
                append(buf, size, ", ");
            append(buf, size, msg_text_get(m.msg));
        }

    if (!*buf)
        std::snprintf(buf, size, "---");
}
