/*
 * Keeps the table of input binds for each user and converts it to and from configuration text.
 * Loading builds a key from the user's prefix, the bind's name and a suffix, then parses the value
 * into the table; saving builds the same keys and writes the values back. Loading changes only
 * binds whose key is present and readable, so input_config_reset_binds has to run first when
 * defaults are wanted. The tables are shared and have no lock.
 */
#include "configuration/input_binds.h"

#include "configuration/config_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The position is the bind's index in g_binds and the text is part of the configuration key, so
// reordering or renaming an entry changes which saved settings are found.
const char *const input_bind_names[CONFIG_BINDS_PER_USER] = {
    "b",         "y",         "select",    "start",        "up",
    "down",      "left",      "right",     "a",            "x",
    "l",         "r",         "l2",        "r2",           "l3",
    "r3",        "l_x_plus",  "l_x_minus", "l_y_plus",     "l_y_minus",
    "r_x_plus",  "r_x_minus", "r_y_plus",  "r_y_minus",    "gun_trigger",
    "gun_offscreen_shot",     "gun_aux_a", "gun_aux_b",    "gun_aux_c",
    "gun_start", "gun_select", "gun_dpad_up", "gun_dpad_down", "gun_dpad_left",
    "gun_dpad_right",         "turbo"};

static input_bind_t g_binds[CONFIG_MAX_USERS][CONFIG_BINDS_PER_USER];
static input_device_info_t g_devices[CONFIG_MAX_USERS];

// Gives the live row of CONFIG_BINDS_PER_USER entries, not a copy: writes through it change what
// is saved later. Null for a user out of range.
input_bind_t *input_binds_get(unsigned user)
{
    return user < CONFIG_MAX_USERS ? g_binds[user] : nullptr;
}

input_device_info_t *input_device_info_get(unsigned user)
{
    return user < CONFIG_MAX_USERS ? &g_devices[user] : nullptr;
}

void input_config_reset_binds(void)
{
    // Every bind becomes valid, carries its own index and has no button, axis or mouse button
    // assigned.
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
        for (unsigned i = 0; i < CONFIG_BINDS_PER_USER; i++)
            g_binds[u][i] = {true, static_cast<uint16_t>(i), INPUT_BIND_NO_BTN, INPUT_BIND_AXIS_NONE,
                             INPUT_BIND_NO_BTN};
}

static void user_prefix(unsigned user, char *buf, size_t size)
{
    // Users count from 0 in the code but from 1 in the keys: user 0 gives "input_player1".
    std::snprintf(buf, size, "input_player%u", user + 1);
}

// Plain buttons are stored as their number, below 0x8000. Hat directions have the top bit set, the
// hat number in bits 8 to 14 and one direction bit in the low four: "h1left" becomes 0x8000 |
// 0x100 | 4 = 0x8104. On false, *out is left unchanged.
static bool parse_button(const char *v, uint16_t *out)
{
    if (!std::strcmp(v, "nul"))
    {
        *out = INPUT_BIND_NO_BTN;
        return true;
    }
    if (v[0] == 'h')
    {
        char *end = nullptr;
        long hat = std::strtol(v + 1, &end, 10);
        if (end == v + 1 || hat < 0 || hat > 127)
            return false;
        // The order fixes the direction bits (up 1, down 2, left 4, right 8) and must match the
        // list in input_config_save_bind_button.
        static const char *const dirs[] = {"up", "down", "left", "right"};
        for (unsigned d = 0; d < 4; d++)
            if (!std::strcmp(end, dirs[d]))
            {
                *out = static_cast<uint16_t>(0x8000u | (hat << 8) | (1u << d));
                return true;
            }
        return false;
    }
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    // The upper limit keeps a plain number from being taken for a hat.
    if (end == v || *end || n < 0 || n >= 0x8000)
        return false;
    *out = static_cast<uint16_t>(n);
    return true;
}

static bool parse_axis(const char *v, uint32_t *out)
{
    if (!std::strcmp(v, "nul"))
    {
        *out = INPUT_BIND_AXIS_NONE;
        return true;
    }
    // The sign is required, as it selects the half of the axis: "+3" is stored as 3 and "-3" as
    // 0x10003, with bit 16 marking the negative side.
    if (v[0] != '+' && v[0] != '-')
        return false;
    char *end = nullptr;
    long n = std::strtol(v + 1, &end, 10);
    if (end == v + 1 || *end || n < 0 || n > 0xFFFF)
        return false;
    *out = static_cast<uint32_t>(n) | (v[0] == '-' ? 0x10000u : 0u);
    return true;
}

void input_config_load_binds(const config_file_t *conf)
{
    char prefix[32], key[128];
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
    {
        user_prefix(u, prefix, sizeof(prefix));
        for (unsigned i = 0; i < CONFIG_BINDS_PER_USER; i++)
        {
            input_bind_t *b = &g_binds[u][i];
            const char *v;
            std::snprintf(key, sizeof(key), "%s_%s_btn", prefix, input_bind_names[i]);
            // The parse result is ignored on purpose of the fallback: an unreadable value, like a
            // missing key, keeps the bind as it was.
            if ((v = config_get_value(conf, key)))
                parse_button(v, &b->joykey);
            std::snprintf(key, sizeof(key), "%s_%s_axis", prefix, input_bind_names[i]);
            if ((v = config_get_value(conf, key)))
                parse_axis(v, &b->joyaxis);
            std::snprintf(key, sizeof(key), "%s_%s_mbtn", prefix, input_bind_names[i]);
            if ((v = config_get_value(conf, key)))
                parse_button(v, &b->mbutton);
        }
    }
}

void input_config_save_bind_button(config_file_t *conf, const char *prefix, const char *base, const input_bind_t *bind)
{
    char key[128], val[32];
    std::snprintf(key, sizeof(key), "%s_%s_btn", prefix, base);
    if (bind->joykey == INPUT_BIND_NO_BTN)
        std::snprintf(val, sizeof(val), "nul");
    else if (bind->joykey & 0x8000u)
    {
        static const char *const dirs[] = {"up", "down", "left", "right"};
        unsigned bits = bind->joykey & 0xFu, d = 0;
        // Takes the lowest direction bit set; stopping at 3 keeps the index inside dirs. For
        // 0x8104 the low bits are 4, so d ends at 2 and the text is "h1left".
        while (d < 3 && !(bits & (1u << d)))
            d++;
        std::snprintf(val, sizeof(val), "h%u%s", (bind->joykey >> 8) & 0x7Fu, dirs[d]);
    }
    else
        std::snprintf(val, sizeof(val), "%u", bind->joykey);
    config_set_string(conf, key, val);
}

void input_config_save_bind_axis(config_file_t *conf, const char *prefix, const char *base, const input_bind_t *bind)
{
    char key[128], val[32];
    std::snprintf(key, sizeof(key), "%s_%s_axis", prefix, base);
    if (bind->joyaxis == INPUT_BIND_AXIS_NONE)
        std::snprintf(val, sizeof(val), "nul");
    else
        std::snprintf(val, sizeof(val), "%c%u", (bind->joyaxis & 0x10000u) ? '-' : '+', bind->joyaxis & 0xFFFFu);
    config_set_string(conf, key, val);
}

void input_config_save_bind_mbtn(config_file_t *conf, const char *prefix, const char *base, const input_bind_t *bind)
{
    char key[128], val[32];
    std::snprintf(key, sizeof(key), "%s_%s_mbtn", prefix, base);
    if (bind->mbutton == INPUT_BIND_NO_BTN)
        std::snprintf(val, sizeof(val), "nul");
    else
        std::snprintf(val, sizeof(val), "%u", bind->mbutton);
    config_set_string(conf, key, val);
}

void input_config_save_user_binds(config_file_t *conf, unsigned user)
{
    if (user >= CONFIG_MAX_USERS)
        return;
    char prefix[32];
    user_prefix(user, prefix, sizeof(prefix));
    for (unsigned i = 0; i < CONFIG_BINDS_PER_USER; i++)
    {
        const input_bind_t *b = &g_binds[user][i];
        // An invalid bind is skipped whole, so keys already in conf for it stay as they are.
        if (!b->valid)
            continue;
        input_config_save_bind_button(conf, prefix, input_bind_names[i], b);
        input_config_save_bind_axis(conf, prefix, input_bind_names[i], b);
        input_config_save_bind_mbtn(conf, prefix, input_bind_names[i], b);
    }
}
