// The generic handlers of setting entries: value texts, LEFT and RIGHT per type, toggles, reset to
// default, the text parser and the keyboard path, drop-down lists and refresh-rate application.
#include "6_menu/settings/setting_entry.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <file/file_path.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/audio/audio_driver.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/drivers.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/settings_services.h"

// ---- Shared helpers --------------------------------------------------------------------------

static void copy_text(char *buf, size_t len, const char *text)
{
    if (!buf || len == 0)
        return;
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    if (n > len - 1)
        n = len - 1;
    std::memmove(buf, text, n);
    buf[n] = '\0';
}

bool setting_wraparound_enabled(void)
{
    const settings_t *s = host_settings();
    return s && s->bools.menu_navigation_wraparound_enable;
}

int64_t setting_action_hold_time(void)
{
    return menu_state_get_ptr()->action_hold_usec;
}

void setting_list_refresh(void)
{
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
}

void setting_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!buf || len == 0)
        return;
    buf[0] = '\0';
    if (e && e->get_string_representation)
        e->get_string_representation(e, buf, len);
    buf[len - 1] = '\0';
}

// ---- Value texts -----------------------------------------------------------------------------

void setting_bool_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.boolean)
        copy_text(buf, len, *e->value.boolean ? e->on_label : e->off_label);
}

void setting_int_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.integer && len)
        std::snprintf(buf, len, "%d", *e->value.integer);
}

void setting_uint_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.unsigned_integer && len)
        std::snprintf(buf, len, "%u", *e->value.unsigned_integer);
}

void setting_hex_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.unsigned_integer && len)
        std::snprintf(buf, len, "%u (%08X)", *e->value.unsigned_integer,
                      *e->value.unsigned_integer);
}

void setting_size_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.sizet && len)
        std::snprintf(buf, len, "%" PRIu64, *e->value.sizet >> 20);
}

void setting_float_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.fraction || !len)
        return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(buf, len, e->value_format ? e->value_format : "%f",
                  static_cast<double>(*e->value.fraction));
#pragma GCC diagnostic pop
}

void setting_uint_msg_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.unsigned_integer)
        copy_text(buf, len, msg_text_get(*e->value.unsigned_integer + e->index_offset));
}

void setting_rumble_port_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer)
        return;
    // Ports 1-16 are the number texts; every other value rumbles on all of them.
    uint32_t port = *e->value.unsigned_integer;
    copy_text(buf, len,
              msg_text_get(port < 16 ? MSG_ID_RUMBLE_PORT_1 + port : MSG_ID_RUMBLE_PORT_ALL));
}

void setting_gpu_index_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.integer || !len)
        return;
    int index = *e->value.integer;
    unsigned api = video_driver_get_api_id();
    unsigned count = 0;
    const char *name = nullptr;
    // Vulkan and the Direct3D 10, 11 and 12 drivers register adapter names.
    if ((api == 9 || api == 5 || api == 6 || api == 7) && index >= 0)
        name = video_driver_get_adapter_name(api, static_cast<unsigned>(index), &count);
    if (name && *name && static_cast<unsigned>(index) < count)
        std::snprintf(buf, len, "%d - %s", index, name);
    else
        std::snprintf(buf, len, "%d", index);
}

void setting_path_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.string && buf && len)
    {
        fill_short_pathname_representation(buf, e->value.string, len);
        buf[len - 1] = '\0';
    }
}

void setting_dir_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.string)
        copy_text(buf, len, *e->value.string ? e->value.string : e->empty_text);
}

void setting_string_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.string)
        copy_text(buf, len, e->value.string);
}

void setting_action_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e)
        copy_text(buf, len, "...");
}

void setting_no_string(setting_entry_t *, char *, size_t) {}

// ---- Numeric adjusters -----------------------------------------------------------------------

float setting_accelerated_step(float step, int64_t hold)
{
    static const struct
    {
        int64_t upto;
        float factor;
    } steps[] = {{3000000, 1.0f},      {6000000, 5.0f},     {9000000, 10.0f},
                 {12000000, 100.0f},   {15000000, 1000.0f}, {18000000, 10000.0f},
                 {21000000, 100000.0f}};
    float factor = 1000000.0f;
    for (const auto &s : steps)
        if (hold <= s.upto)
        {
            factor = s.factor;
            break;
        }
    if (factor == 1.0f)
        return step;
    float scaled = step * factor;
    return scaled > step ? scaled : step;
}

// A bound reached on LEFT goes to max with wrap-around, else to min; on RIGHT the other way round.
static double lower_bound_target(const setting_entry_t *e)
{
    return setting_wraparound_enabled() ? e->max : e->min;
}
static double upper_bound_target(const setting_entry_t *e)
{
    return setting_wraparound_enabled() ? e->min : e->max;
}

static int32_t to_int32(double v)
{
    if (!(v >= static_cast<double>(INT32_MIN)))
        return INT32_MIN;
    if (v >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

static uint32_t to_uint32(double v)
{
    if (!(v >= 0.0))
        return 0;
    if (v >= static_cast<double>(UINT32_MAX))
        return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

static uint64_t to_uint64(double v)
{
    if (!(v >= 0.0))
        return 0;
    if (v >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(v);
}

int setting_int_action_left(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.integer)
        return -1;
    double v = static_cast<double>(*e->value.integer) - static_cast<double>(e->step);
    if (e->enforce_min && v < e->min)
        v = lower_bound_target(e);
    *e->value.integer = to_int32(v);
    return 0;
}

int setting_int_action_right(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.integer)
        return -1;
    double v = static_cast<double>(*e->value.integer) + static_cast<double>(e->step);
    if (e->enforce_max && v > e->max)
        v = upper_bound_target(e);
    *e->value.integer = to_int32(v);
    return 0;
}

int setting_uint_action_left(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.unsigned_integer)
        return -1;
    double old = *e->value.unsigned_integer;
    double step = setting_accelerated_step(e->step, setting_action_hold_time());
    bool subtracted = !(step > old);
    double v = subtracted ? old - step : old;
    if (e->enforce_min && (!subtracted || v < e->min))
        v = lower_bound_target(e);
    *e->value.unsigned_integer = to_uint32(v);
    return 0;
}

int setting_uint_action_right(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.unsigned_integer)
        return -1;
    double step = setting_accelerated_step(e->step, setting_action_hold_time());
    double v = static_cast<double>(*e->value.unsigned_integer) + step;
    if (e->enforce_max && v > e->max)
        v = upper_bound_target(e);
    *e->value.unsigned_integer = to_uint32(v);
    return 0;
}

int setting_size_action_left(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.sizet)
        return -1;
    uint64_t old = *e->value.sizet;
    double step = setting_accelerated_step(e->step, setting_action_hold_time());
    bool subtracted = !(step > static_cast<double>(old));
    uint64_t v = subtracted ? old - to_uint64(step) : old;
    if (e->enforce_min && (!subtracted || static_cast<double>(v) < e->min))
        v = to_uint64(lower_bound_target(e));
    *e->value.sizet = v;
    return 0;
}

int setting_size_action_right(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.sizet)
        return -1;
    double step = setting_accelerated_step(e->step, setting_action_hold_time());
    uint64_t add = to_uint64(step);
    uint64_t v = *e->value.sizet > UINT64_MAX - add ? UINT64_MAX : *e->value.sizet + add;
    if (e->enforce_max && static_cast<double>(v) > e->max)
        v = to_uint64(upper_bound_target(e));
    *e->value.sizet = v;
    return 0;
}

int setting_float_action_left(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.fraction)
        return -1;
    double v = static_cast<double>(*e->value.fraction - e->step);
    if (e->enforce_min && v < e->min)
        v = lower_bound_target(e);
    *e->value.fraction = static_cast<float>(v);
    return 0;
}

int setting_float_action_right(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.fraction)
        return -1;
    double v = static_cast<double>(*e->value.fraction + e->step);
    if (e->enforce_max && v > e->max)
        v = upper_bound_target(e);
    *e->value.fraction = static_cast<float>(v);
    return 0;
}

int setting_uint_action_left_refresh(setting_entry_t *e, size_t selection, bool flag)
{
    int ret = setting_uint_action_left(e, selection, flag);
    setting_list_refresh();
    return ret;
}

int setting_uint_action_right_refresh(setting_entry_t *e, size_t selection, bool flag)
{
    int ret = setting_uint_action_right(e, selection, flag);
    setting_list_refresh();
    return ret;
}

// ---- Option cycling --------------------------------------------------------------------------

// The pieces of a "|"-joined text, empty pieces left out.
struct option_piece
{
    const char *text;
    size_t len;
};

static bool next_piece(const char **cursor, option_piece *out)
{
    const char *p = *cursor;
    while (*p == '|')
        p++;
    if (!*p)
        return false;
    const char *end = std::strchr(p, '|');
    out->text = p;
    out->len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    *cursor = p + out->len;
    return true;
}

static int options_step(setting_entry_t *e, bool forward)
{
    if (!e || !e->value.string || !e->values)
        return -1;
    size_t n = 0, match = SIZE_MAX;
    size_t value_len = std::strlen(e->value.string);
    option_piece p;
    for (const char *c = e->values; next_piece(&c, &p); n++)
        if (match == SIZE_MAX && p.len == value_len &&
            std::memcmp(p.text, e->value.string, p.len) == 0)
            match = n;
    if (n == 0 || match == SIZE_MAX)
        return -1;
    size_t target = forward ? (match + 1) % n : (match + n - 1) % n;
    size_t i = 0;
    for (const char *c = e->values; next_piece(&c, &p); i++)
        if (i == target)
            break;
    if (e->size)
    {
        size_t len = p.len < e->size - 1 ? p.len : e->size - 1;
        std::memmove(e->value.string, p.text, len);
        e->value.string[len] = '\0';
    }
    if (e->change_handler)
        e->change_handler(e);
    return 0;
}

int setting_string_options_action_left(setting_entry_t *e, size_t, bool)
{
    return options_step(e, false);
}

int setting_string_options_action_right(setting_entry_t *e, size_t, bool)
{
    return options_step(e, true);
}

// ---- OK, SELECT and START --------------------------------------------------------------------

int setting_bool_action_toggle(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.boolean)
        return -1;
    setting_set_from_string(e, *e->value.boolean ? "false" : "true");
    return 0;
}

int setting_bool_action_toggle_refresh(setting_entry_t *e, size_t selection, bool flag)
{
    int ret = setting_bool_action_toggle(e, selection, flag);
    setting_list_refresh();
    return ret;
}

int setting_action_trigger(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    if (e->command)
        e->command_triggered = true;
    return 0;
}

int setting_action_run_command(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    if (e->command)
        command_dispatch(static_cast<command_id>(e->command), nullptr);
    return 0;
}

int setting_bind_action_ok(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    return menu_bind_capture_start(1, e) ? 0 : -1;
}

int setting_bind_all_action_ok(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    return menu_bind_capture_start(2, e) ? 0 : -1;
}

static int dropdown(setting_entry_t *e, size_t selection, unsigned kind)
{
    if (!e)
        return -1;
    char path[16];
    std::snprintf(path, sizeof(path), "%d", static_cast<int>(e->label_msg));
    entry_ok_push_list(path, nullptr, e->name, 0, selection, selection, kind);
    return 0;
}

int setting_action_ok_dropdown(setting_entry_t *e, size_t selection, bool)
{
    return dropdown(e, selection, MENU_LIST_DROPDOWN);
}

int setting_action_ok_dropdown_special(setting_entry_t *e, size_t selection, bool)
{
    return dropdown(e, selection, MENU_LIST_DROPDOWN_SPECIAL);
}

int setting_action_ok_dropdown_device_type(setting_entry_t *e, size_t selection, bool)
{
    return dropdown(e, selection, MENU_LIST_DROPDOWN_INPUT_DEVICE_TYPE);
}

int setting_action_ok_dropdown_device_index(setting_entry_t *e, size_t selection, bool)
{
    return dropdown(e, selection, MENU_LIST_DROPDOWN_INPUT_DEVICE_INDEX);
}

int setting_action_ok_input(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    menu_input_ctx_line_t line = {};
    line.label = e->short_description;
    line.label_setting = e->name;
    line.masked = setting_is_secret(e);
    switch (e->type)
    {
        case SETTING_TYPE_UINT:
        case SETTING_TYPE_SIZE:
            line.cb = setting_input_numeric_done;
            break;
        case SETTING_TYPE_STRING:
        case SETTING_TYPE_STRING_OPTIONS:
            line.cb = setting_input_string_done;
            break;
        case SETTING_TYPE_HEX:
            line.cb = setting_input_hex_done;
            break;
        default:
            break;
    }
    return menu_input_dialog_start(&line) ? 0 : -1;
}

int setting_action_start_default(setting_entry_t *e)
{
    if (!e)
        return -1;
    setting_reset_to_default(e);
    setting_list_refresh();
    return 0;
}

int setting_string_action_clear(setting_entry_t *e)
{
    if (!e)
        return -1;
    if (e->value.string && e->size)
        e->value.string[0] = '\0';
    return 0;
}

// ---- Reset and parse -------------------------------------------------------------------------

void setting_reset_to_default(setting_entry_t *e)
{
    if (!e)
        return;
    switch (e->type)
    {
        case SETTING_TYPE_BOOL:
            if (e->value.boolean)
                *e->value.boolean = e->default_value.boolean;
            break;
        case SETTING_TYPE_INT:
            if (e->value.integer)
                *e->value.integer = e->default_value.integer;
            break;
        case SETTING_TYPE_UINT:
            if (e->value.unsigned_integer)
                *e->value.unsigned_integer = e->default_value.unsigned_integer;
            break;
        case SETTING_TYPE_FLOAT:
            if (e->value.fraction)
                *e->value.fraction = e->default_value.fraction;
            break;
        case SETTING_TYPE_SIZE:
            if (e->value.sizet)
                *e->value.sizet = e->default_value.sizet;
            break;
        case SETTING_TYPE_PATH:
        case SETTING_TYPE_DIR:
        case SETTING_TYPE_STRING_OPTIONS:
            if (e->default_value.string && e->value.string && e->size)
            {
                fill_pathname_expand_special(e->value.string, e->default_value.string, e->size);
                e->value.string[e->size - 1] = '\0';
            }
            break;
        case SETTING_TYPE_STRING:
            if (e->default_value.string)
                setting_set_from_string(e, e->default_value.string);
            break;
        case SETTING_TYPE_BIND:
            if (e->value.keybind && e->default_value.keybind)
                setting_bind_copy(e->value.keybind, e->default_value.keybind);
            break;
        default:
            break;
    }
    if (e->change_handler)
        e->change_handler(e);
}

// Parses the leading decimal integer of a text the way "%d" and "%u" read it; false when the text
// has none. Values past the 64-bit range saturate.
static bool parse_integer(const char *text, bool *negative, uint64_t *magnitude)
{
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    *negative = false;
    if (*p == '+' || *p == '-')
        *negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
    {
        unsigned d = static_cast<unsigned>(*p - '0');
        v = v > (UINT64_MAX - d) / 10u ? UINT64_MAX : v * 10u + d;
    }
    *magnitude = v;
    return true;
}

static double clamp_typed(const setting_entry_t *e, double v)
{
    if (!(e->flags & SETTING_FLAG_HAS_RANGE))
        return v;
    if (e->enforce_min && v < e->min)
        return e->min;
    // Typed text never wraps: a value above the maximum stays at the maximum.
    if (e->enforce_max && v > e->max)
        return e->max;
    return v;
}

static void copy_value_text(setting_entry_t *e, const char *text)
{
    if (e->value.string && e->size)
        copy_text(e->value.string, e->size, text);
}

int setting_set_from_string(setting_entry_t *e, const char *text)
{
    if (!e || !text)
        return -1;
    bool negative = false;
    uint64_t magnitude = 0;
    switch (e->type)
    {
        case SETTING_TYPE_BOOL:
            if (e->value.boolean)
            {
                if (std::strcmp(text, "true") == 0)
                    *e->value.boolean = true;
                else if (std::strcmp(text, "false") == 0)
                    *e->value.boolean = false;
            }
            break;
        case SETTING_TYPE_INT:
            if (e->value.integer && parse_integer(text, &negative, &magnitude))
            {
                double v =
                    negative ? -static_cast<double>(magnitude) : static_cast<double>(magnitude);
                *e->value.integer = to_int32(clamp_typed(e, to_int32(v)));
            }
            break;
        case SETTING_TYPE_UINT:
            // A negative number is below every unsigned value: it goes to the minimum when the
            // entry enforces one and is refused otherwise, instead of wrapping to a huge value.
            if (e->value.unsigned_integer && parse_integer(text, &negative, &magnitude))
            {
                if (negative && magnitude)
                {
                    if ((e->flags & SETTING_FLAG_HAS_RANGE) && e->enforce_min)
                        *e->value.unsigned_integer = to_uint32(e->min);
                }
                else
                    *e->value.unsigned_integer =
                        to_uint32(clamp_typed(e, to_uint32(static_cast<double>(magnitude))));
            }
            break;
        case SETTING_TYPE_SIZE:
            if (e->value.sizet && parse_integer(text, &negative, &magnitude))
            {
                if (negative && magnitude)
                {
                    if ((e->flags & SETTING_FLAG_HAS_RANGE) && e->enforce_min)
                        *e->value.sizet = to_uint64(e->min);
                }
                else
                {
                    double v = static_cast<double>(magnitude);
                    double c = clamp_typed(e, v);
                    *e->value.sizet = c == v ? magnitude : to_uint64(c);
                }
            }
            break;
        case SETTING_TYPE_FLOAT:
            if (e->value.fraction)
            {
                char *end = nullptr;
                errno = 0;
                float v = std::strtof(text, &end);
                // Not a number, or one a float cannot hold: the value stays as it is.
                if (end != text && std::isfinite(v))
                    *e->value.fraction = static_cast<float>(clamp_typed(e, static_cast<double>(v)));
            }
            break;
        case SETTING_TYPE_ACTION:
        case SETTING_TYPE_PATH:
        case SETTING_TYPE_DIR:
        case SETTING_TYPE_STRING:
        case SETTING_TYPE_STRING_OPTIONS:
            copy_value_text(e, text);
            break;
        default:
            break;
    }
    if (e->change_handler)
        e->change_handler(e);
    return 0;
}

// ---- Keyboard completions --------------------------------------------------------------------

void setting_input_numeric_done(void *, const char *text)
{
    if (text && *text)
    {
        setting_entry_t *e = setting_find_by_name(menu_input_dialog_get_label_setting_buffer());
        if (e)
            setting_set_from_string(e, text);
    }
    menu_input_dialog_end();
}

void setting_input_string_done(void *, const char *text)
{
    const char *label = menu_input_dialog_get_label_setting_buffer();
    if (text && *text && label && *label)
    {
        setting_entry_t *e = setting_find_by_name(label);
        if (e)
        {
            setting_set_from_string(e, text);
            setting_notify_change(e);
        }
    }
    menu_input_dialog_end();
}

void setting_input_hex_done(void *, const char *text)
{
    if (text && *text)
    {
        setting_entry_t *e = setting_find_by_name(menu_input_dialog_get_label_setting_buffer());
        if (e && e->value.unsigned_integer)
        {
            const char *digits = *text == '#' ? text + 1 : text;
            *e->value.unsigned_integer = static_cast<uint32_t>(std::strtoul(digits, nullptr, 16));
        }
    }
    menu_input_dialog_end();
}

// ---- Refresh rates ---------------------------------------------------------------------------

void setting_refresh_rate_apply(float rate)
{
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    bool vrr = s->bools.vrr_runloop_enable;
    float refresh = s->floats.video_refresh_rate;
    float skew = s->floats.audio_max_timing_skew;
    bool adaptive = s->bools.video_adaptive_vsync;
    unsigned swap = s->uints.video_swap_interval;

    video_driver_set_refresh_rate(rate);
    double input_rate = audio_driver_get_input_rate();
    if (input_rate > 0.0)
        audio_driver_set_source_ratio(static_cast<double>(s->uints.audio_out_rate) / input_rate);
    driver_adjust_system_rates(st, vrr, refresh, skew, adaptive, swap);
    command_dispatch(COMMAND_VIDEO_SET_BLOCKING_STATE, nullptr);
}

int setting_refresh_rate_auto_action_ok(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    double rate = 0.0, deviation = 0.0;
    unsigned samples = 0;
    if (video_monitor_estimate_refresh_rate(&rate, &deviation, &samples))
        setting_refresh_rate_apply(static_cast<float>(rate));
    if (e->command)
        e->command_triggered = true;
    return 0;
}

int setting_refresh_rate_polled_action_ok(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    float rate = video_driver_get_refresh_rate();
    if (rate == 0.0f)
        return -1;
    setting_refresh_rate_apply(rate);
    if (e->command)
        e->command_triggered = true;
    return 0;
}
