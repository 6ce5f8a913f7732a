// Value texts of particular settings: the enumerated choices of setting_value_texts.def and the
// formatted texts (units, offsets, special words, masks, date styles, names from elsewhere).
#include "6_menu/settings/setting_entry.h"

#include <cstdio>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "5_host/drivers/drivers.h"
#include "6_menu/settings/settings_services.h"

// Writes the text for a setting's current value into the caller's buffer. Ready-made text goes
// through the bounded copy here, which does nothing for a null buffer, zero length or null text,
// and otherwise ends the result with a zero byte. Enumerated settings share one row table: each
// generated handler finds its row range once, and enum_text_get picks the row for the value. The
// other handlers format values themselves, with units, offsets or special words. A handler given a
// null entry leaves the buffer untouched, so earlier content stays.
void setting_copy_text(char *buf, size_t len, const char *text)
{
    if (!buf || len == 0 || !text)
        return;
    size_t n = std::strlen(text);
    // One byte is kept for the terminator: with len 4, "NATIVE" becomes "NAT". The early return on
    // len 0 keeps len - 1 from wrapping around.
    if (n > len - 1)
        n = len - 1;
    // memmove allows text to overlap buf, for example when it points into the same buffer.
    std::memmove(buf, text, n);
    buf[n] = '\0';
}

// ---- Enumerated texts ------------------------------------------------------------------------

namespace
{
// One line of the .def table, tying a number of one setting to its text. The text comes either
// from the message catalogue or from a literal.
struct enum_row
{
    // The setting's name, made from the macro argument by #handler, so it has to match the name
    // given to SETTING_ENUM_TEXT_DEFINE exactly.
    const char *handler;
    uint32_t value;
    // Message id; 0 means that the text is in fixed.
    uint32_t msg;
    const char *fixed;
    // Marks the fallback row. Its value is a filler 0 that is not compared, so it does not catch a
    // real 0.
    bool other;
};

// The three macros give the same .def lines their meaning as table rows and are undefined right
// after the include.
const enum_row enum_rows[] = {
#define VT_MSG(handler, value, msg) {#handler, value, msg, nullptr, false},
#define VT_FIXED(handler, value, text) {#handler, value, 0, text, false},
#define VT_OTHER(handler, msg) {#handler, 0, msg, nullptr, true},
#include "6_menu/settings/setting_value_texts.def"
#undef VT_MSG
#undef VT_FIXED
#undef VT_OTHER
};

// The first row of each setting and its row count, found once.
struct enum_span
{
    size_t first;
    size_t count;
};

// Only the first index and the number of matches are kept, so all rows of one setting must stand
// together in the .def file. Rows of another setting in between would fall inside the range and
// push the last ones out. An unknown name gives an empty range.
enum_span find_span(const char *handler)
{
    enum_span span = {0, 0};
    size_t n = sizeof(enum_rows) / sizeof(enum_rows[0]);
    for (size_t i = 0; i < n; i++)
        if (std::strcmp(enum_rows[i].handler, handler) == 0)
        {
            if (span.count == 0)
                span.first = i;
            span.count++;
        }
    return span;
}

// An exact match returns at once, wherever the fallback row stands in the range. If two rows list
// the same value the first one wins; if two fallback rows exist the last one does.
void enum_text_get(const enum_span &span, uint32_t value, char *buf, size_t len)
{
    const enum_row *other = nullptr;
    for (size_t i = span.first; i < span.first + span.count; i++)
    {
        const enum_row &r = enum_rows[i];
        if (r.other)
        {
            other = &r;
            continue;
        }
        if (r.value == value)
        {
            setting_copy_text(buf, len, r.msg ? msg_text_get(r.msg) : r.fixed);
            return;
        }
    }
    // A number the setting does not list: the "other" text, or nothing.
    if (other)
        setting_copy_text(buf, len, msg_text_get(other->msg));
}
} // namespace

// Generates one text handler per setting name. The static span makes the table search run only on
// the first call of each handler. The name comparison singles out analog_dpad_mode, whose value is
// reduced to 0 to 2 as in its LEFT and RIGHT handlers, so a stored 4 shows the text of 1.
#define SETTING_ENUM_TEXT_DEFINE(name)                                                             \
    void setting_##name##_get_string(setting_entry_t *e, char *buf, size_t len)                    \
    {                                                                                              \
        static const enum_span span = find_span(#name);                                            \
        if (!e || !e->value.unsigned_integer)                                                      \
            return;                                                                                \
        uint32_t v = *e->value.unsigned_integer;                                                   \
        if (std::strcmp(#name, "analog_dpad_mode") == 0)                                           \
            v %= 3u;                                                                               \
        enum_text_get(span, v, buf, len);                                                          \
    }
SETTING_ENUM_TEXTS(SETTING_ENUM_TEXT_DEFINE)
#undef SETTING_ENUM_TEXT_DEFINE

// ---- Formatted texts -------------------------------------------------------------------------

void setting_state_slot_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.integer || !buf || !len)
        return;
    int n = std::snprintf(buf, len, "%d", *e->value.integer);
    // snprintf returns the length it wanted to write, so n must be below len before buf + n is
    // used as the place for the suffix. With len 8, "-1" takes 2 characters and the suffix is cut
    // to fit the 6 bytes left.
    if (*e->value.integer == -1 && n >= 0 && static_cast<size_t>(n) < len)
        setting_copy_text(buf + n, len - static_cast<size_t>(n), " (Auto)");
}

void setting_percentage_get_string(setting_entry_t *e, char *buf, size_t len)
{
    // The cast shows a wrapped negative as such: a stored 4294967291 reads "-5%".
    if (e && e->value.unsigned_integer && buf && len)
        std::snprintf(buf, len, "%d%%", static_cast<int>(*e->value.unsigned_integer));
}

void setting_color_component_get_string(setting_entry_t *e, char *buf, size_t len)
{
    // Scales a fraction from 0 to 1 up to 0 to 255 and drops the decimals: 0.5 gives 127.5 and
    // shows 127.
    if (e && e->value.fraction && buf && len)
        std::snprintf(buf, len, "%d", static_cast<int>(*e->value.fraction * 255.0f));
}

// The mask has a fixed length, so the text does not give away how long the stored string is.
static const char password_mask[] = "********";

void setting_password_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.string || !buf || !len)
        return;
    const settings_t *s = host_settings();
    // A stored token counts as a set password too, so the mask also appears when the password
    // string itself is empty.
    bool set = *e->value.string || (s && s->arrays.cheevos_token[0]);
    setting_copy_text(buf, len, set ? password_mask : "");
}

void setting_masked_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.string)
        setting_copy_text(buf, len, *e->value.string ? password_mask : "");
}

// Recognises a secret entry by its text handler alone. A new masking handler has to be added to
// this test, or its entries will not be reported as secret.
bool setting_is_secret(const setting_entry_t *e)
{
    return e && (e->get_string_representation == setting_masked_get_string ||
                 e->get_string_representation == setting_password_get_string);
}

// The 26 date and time styles, in the catalogue from MSG_ID_TIMEDATE_STYLE_0 on.
static const char *timedate_style_text(uint32_t style)
{
    // Plain addition, so the style messages must keep consecutive ids in style order. The callers
    // keep style within 0 to 25.
    return msg_text_get(MSG_ID_TIMEDATE_STYLE_0 + style);
}

// Works on the finished text in place, so it has to run after the style text is copied. It
// replaces each '-' in the buffer: with separator 1, "Y-M-D" becomes "Y/M/D".
static void apply_date_separator(char *buf, size_t len)
{
    const settings_t *s = host_settings();
    unsigned sep = s ? s->uints.menu_timedate_date_separator : 0;
    // Values other than 1 and 2 mean '-', which the texts already contain, so nothing is left to
    // do then.
    char with = sep == 1 ? '/' : sep == 2 ? '.' : '-';
    if (with == '-' || !buf || !len)
        return;
    for (size_t i = 0; i < len && buf[i]; i++)
        if (buf[i] == '-')
            buf[i] = with;
}

void setting_timedate_style_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer)
        return;
    uint32_t style = *e->value.unsigned_integer;
    if (style < 26)
        setting_copy_text(buf, len, timedate_style_text(style));
    apply_date_separator(buf, len);
}

void setting_last_played_style_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer)
        return;
    // The date styles without the four that show only a time.
    uint32_t style = *e->value.unsigned_integer;
    // Styles 0 to 13 map straight across, and 14 to 21 skip two entries and become 16 to 23. That
    // leaves out 14, 15, 24 and 25 of the full list.
    if (style <= 13)
        setting_copy_text(buf, len, timedate_style_text(style));
    else if (style <= 21)
        setting_copy_text(buf, len, timedate_style_text(style + 2));
    apply_date_separator(buf, len);
}

void setting_monitor_index_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer || !buf || !len)
        return;
    // 0 stands for automatic choice; other numbers are shown as stored.
    if (*e->value.unsigned_integer == 0)
        setting_copy_text(buf, len, "0 (Auto)");
    else
        std::snprintf(buf, len, "%u", *e->value.unsigned_integer);
}

void setting_crt_super_resolution_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer || !buf || !len)
        return;
    uint32_t v = *e->value.unsigned_integer;
    // 0 and 1 are mode words here, not widths; numbers from 2 on are printed.
    if (v == 0)
        setting_copy_text(buf, len, "NATIVE");
    else if (v == 1)
        setting_copy_text(buf, len, "DYNAMIC");
    else
        std::snprintf(buf, len, "%d", static_cast<int>(v));
}

void setting_port_get_string(setting_entry_t *e, char *buf, size_t len)
{
    // Ports are stored from 0 and shown from 1, so a stored 0 reads "1".
    if (e && e->value.unsigned_integer && buf && len)
        std::snprintf(buf, len, "%u", *e->value.unsigned_integer + 1u);
}

void setting_touch_scale_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.unsigned_integer && buf && len)
        std::snprintf(buf, len, "x%d", static_cast<int>(*e->value.unsigned_integer));
}

// Shared by the autosave and screensaver texts, where 0 means switched off rather than zero
// seconds.
static void seconds_text(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer || !buf || !len)
        return;
    if (*e->value.unsigned_integer == 0)
        setting_copy_text(buf, len, msg_text_get(MSG_ID_TEXT_OFF));
    else
        std::snprintf(buf, len, "%u %s", *e->value.unsigned_integer,
                      msg_text_get(MSG_ID_SECONDS_LOWER));
}

void setting_autosave_interval_get_string(setting_entry_t *e, char *buf, size_t len)
{
    seconds_text(e, buf, len);
}

void setting_screensaver_timeout_get_string(setting_entry_t *e, char *buf, size_t len)
{
    seconds_text(e, buf, len);
}

void setting_aspect_ratio_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.unsigned_integer)
        setting_copy_text(buf, len, video_driver_get_aspect_ratio_name(*e->value.unsigned_integer));
}

void setting_language_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && e->value.unsigned_integer)
        setting_copy_text(buf, len, msg_text_get(msg_language_name_id(*e->value.unsigned_integer)));
}

void setting_cheevos_leaderboards_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e)
        return;
    // This setting is a string, not a number. A null or unlisted string keeps the preset
    // "disabled" message.
    const char *v = e->value.string;
    uint32_t msg = MSG_ID_LEADERBOARDS_DISABLED;
    if (v && std::strcmp(v, "true") == 0)
        msg = MSG_ID_LEADERBOARDS_ENABLED;
    else if (v && std::strcmp(v, "trackers") == 0)
        msg = MSG_ID_LEADERBOARDS_TRACKERS_ONLY;
    else if (v && std::strcmp(v, "notifications") == 0)
        msg = MSG_ID_LEADERBOARDS_NOTIFICATIONS_ONLY;
    setting_copy_text(buf, len, msg_text_get(msg));
}

void setting_refresh_rate_auto_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !buf || !len)
        return;
    double rate = 0.0, deviation = 0.0;
    unsigned samples = 0;
    if (video_monitor_estimate_refresh_rate(&rate, &deviation, &samples))
    {
        // The deviation is a fraction and is shown as a percentage: 0.012 reads "1.2%".
        std::snprintf(buf, len, "%.3f Hz (%.1f%% dev, %u samples)", rate, deviation * 100.0,
                      samples);
        // Reported only when an estimate was really written, not for the "not available" text.
        video_monitor_set_estimate_shown();
    }
    else
        setting_copy_text(buf, len, msg_text_get(MSG_ID_NOT_AVAILABLE));
}

// The entry is only checked for null; the rate comes from the video driver on each call.
void setting_refresh_rate_polled_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (e && buf && len)
        std::snprintf(buf, len, "%.3f Hz", static_cast<double>(video_driver_get_refresh_rate()));
}

// ---- Cheat search ----------------------------------------------------------------------------

static void format_value_twice(setting_entry_t *e, uint32_t format_msg, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer || !buf || !len)
        return;
    unsigned v = *e->value.unsigned_integer;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format comes from the message catalogue, which is why the compiler warning is switched
    // off around this line. It must take unsigned numbers, two at most; printf-style functions
    // ignore a spare argument, so a message that shows the value once works too.
    std::snprintf(buf, len, msg_text_get(format_msg), v, v);
#pragma GCC diagnostic pop
}

void setting_cheat_search_exact_get_string(setting_entry_t *e, char *buf, size_t len)
{
    format_value_twice(e, MSG_ID_EQUAL_TO, buf, len);
}

void setting_cheat_search_eqplus_get_string(setting_entry_t *e, char *buf, size_t len)
{
    format_value_twice(e, MSG_ID_EQUAL_TO_BEFORE, buf, len);
}

void setting_cheat_search_eqminus_get_string(setting_entry_t *e, char *buf, size_t len)
{
    format_value_twice(e, MSG_ID_EQUAL_TO_BEFORE_4797, buf, len);
}

// For comparisons whose text is fixed and needs no number, so only the entry itself has to exist.
#define CHEAT_COMPARISON_TEXT(name, msg)                                                           \
    void setting_cheat_search_##name##_get_string(setting_entry_t *e, char *buf, size_t len)       \
    {                                                                                              \
        if (e)                                                                                     \
            setting_copy_text(buf, len, msg_text_get(msg));                                        \
    }
CHEAT_COMPARISON_TEXT(lt, MSG_ID_LESS_THAN_BEFORE)
CHEAT_COMPARISON_TEXT(gt, MSG_ID_GREATER_THAN_BEFORE)
CHEAT_COMPARISON_TEXT(lte, MSG_ID_LESS_THAN_OR_EQUAL_TO_BEFORE)
CHEAT_COMPARISON_TEXT(gte, MSG_ID_GREATER_THAN_OR_EQUAL_TO_BEFORE)
CHEAT_COMPARISON_TEXT(eq, MSG_ID_EQUAL_TO_BEFORE_TEXT)
CHEAT_COMPARISON_TEXT(neq, MSG_ID_NOT_EQUAL_TO_BEFORE)
#undef CHEAT_COMPARISON_TEXT

void setting_cheat_browse_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.unsigned_integer || !buf || !len)
        return;
    // The entry's value is copied into a local, so the call below works on the copy and the
    // setting stays as it is. Prev and curr start at 0 and print as 0 unless the call fills them.
    unsigned address = *e->value.unsigned_integer, mask = 0, prev = 0, curr = 0;
    const cheat_manager_t *cm = cheat_manager_get();
    // Without a cheat manager the match index falls back to 0.
    cheat_manager_match_action(3, cm ? cm->match_idx : 0, &address, &mask, &prev, &curr);
    std::snprintf(buf, len, "Prev: %u Curr: %u", prev, curr);
}
