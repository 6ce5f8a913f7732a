// The generic handlers: stepping at the bounds, accelerated steps, typed input, option cycling,
// reset to default, the generic value texts and the keyboard completions.
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "1_base/services/frontend_state.h"
#include "6_menu/menu_driver.h"

using namespace settings_test;

namespace
{
// Calls the generic setting handlers and checks the value behind the entry's pointer, the return
// code and the number of change notifications. Many tests wrap a hand-made entry around a local
// variable; the reset and keyboard tests take entries from a complete list, which also registers
// itself with the menu state so that completions can look entries up by name. Stepping depends on
// two pieces of shared state, the wrap-around switch in the configuration and the held time in the
// menu state, so a test sets them before it steps. The notification counter is global and has to
// be zeroed before the calls it measures.
class SettingHandlers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fresh_settings();
        // A held time left over would enlarge the steps: at 7000000 a step of 1 moves a count by
        // 10.
        menu_state_get_ptr()->action_hold_usec = 0;
    }
    // The held time lives in the shared menu state, so it is cleared again for whatever test
    // follows.
    void TearDown() override
    {
        menu_state_get_ptr()->action_hold_usec = 0;
    }
    // The handlers take no wrap argument; they go by this configuration switch, which has to be
    // set before the step.
    static void wrap(bool on)
    {
        config_get_ptr()->bools.menu_navigation_wraparound_enable = on;
    }
};

// The change handler receives just the entry, so the count is kept in a global.
int g_changes;
void count_change(setting_entry_t *)
{
    g_changes++;
}

// The bounds are filled in regardless, and the two enforce flags decide whether a step respects
// them. The entry keeps the pointer, so the variable has to outlive it.
setting_entry_t uint_entry(uint32_t *v, float step, double min, double max, bool emin, bool emax)
{
    setting_entry_t e{};
    e.type = SETTING_TYPE_UINT;
    e.value.unsigned_integer = v;
    e.step = step;
    e.min = min;
    e.max = max;
    e.enforce_min = emin;
    e.enforce_max = emax;
    e.flags = SETTING_FLAG_HAS_RANGE;
    e.size = 4;
    return e;
}
} // namespace

TEST_F(SettingHandlers, UnsignedStepsStopOrWrapAtTheEnforcedBounds)
{
    // In the last row 0xFFFFFFF0 + 100 would come out as 84 in 32 bits; the handler stops at
    // 0xFFFFFFFF instead. In the first row 2 - 5 would likewise pass below zero, so the minimum of
    // 0 is taken.
    struct
    {
        uint32_t start;
        float step;
        bool enforce_min, enforce_max, wraparound, right;
        uint32_t expected;
    } cases[] = {
        {2, 5, true, true, false, false, 0},  // no subtraction: to the minimum
        {2, 5, true, true, true, false, 10},  // ... or round to the maximum
        {2, 5, false, true, false, false, 2}, // without an enforced minimum nothing moves
        {3, 1, true, true, false, false, 2},
        {9, 5, true, true, false, true, 10},                        // past the maximum: the maximum
        {9, 5, true, true, true, true, 0},                          // ... or round to the minimum
        {9, 5, true, false, false, true, 14},                       // no enforced maximum
        {0xFFFFFFF0u, 100, false, false, false, true, 0xFFFFFFFFu}, // saturates, never wraps
    };
    for (const auto &c : cases)
    {
        wrap(c.wraparound);
        uint32_t v = c.start;
        setting_entry_t e = uint_entry(&v, c.step, 0, 10, c.enforce_min, c.enforce_max);
        // A step that cannot move the value still answers 0, as in the row that stays at 2.
        EXPECT_EQ((c.right ? setting_uint_action_right : setting_uint_action_left)(&e, 0, false),
                  0);
        EXPECT_EQ(v, c.expected) << c.start << (c.right ? " right" : " left") << " wrap "
                                 << c.wraparound;
    }
}

TEST_F(SettingHandlers, SignedAndFloatStepsHonourTheirBounds)
{
    wrap(false);
    int32_t i = -1;
    setting_entry_t ie{};
    ie.type = SETTING_TYPE_INT;
    ie.value.integer = &i;
    ie.step = 1;
    // The minimum is negative, so the lower bound is tested on the far side of zero.
    ie.min = -1;
    ie.max = 999;
    ie.enforce_min = ie.enforce_max = true;
    setting_int_action_left(&ie, 0, false);
    EXPECT_EQ(i, -1);
    wrap(true);
    // With wrap-around on, a step left from -1 lands on 999, and the step right after it returns
    // to -1.
    setting_int_action_left(&ie, 0, false);
    EXPECT_EQ(i, 999);
    setting_int_action_right(&ie, 0, false);
    EXPECT_EQ(i, -1);

    // An overlay scale at 2 does not move up, at 0 not down.
    wrap(false);
    float f = 2.0f;
    setting_entry_t fe{};
    fe.type = SETTING_TYPE_FLOAT;
    fe.value.fraction = &f;
    fe.step = 0.005f;
    fe.min = 0;
    fe.max = 2;
    fe.enforce_min = fe.enforce_max = true;
    // 2.0 + 0.005 would exceed the maximum, so the value stays at exactly 2.
    setting_float_action_right(&fe, 0, false);
    EXPECT_FLOAT_EQ(f, 2.0f);
    f = 0.0f;
    setting_float_action_left(&fe, 0, false);
    EXPECT_FLOAT_EQ(f, 0.0f);
}

TEST_F(SettingHandlers, HeldStepsAccelerateForCountsButNotForFloats)
{
    menu_state_t *ms = menu_state_get_ptr();
    // The held time is in microseconds and the first threshold is exclusive: 3000000 still gives a
    // step of 1, and 3000001 gives 5. A negative step comes back unchanged.
    struct
    {
        float step;
        int64_t hold;
        float expected;
    } cases[] = {{1, 0, 1},          {1, 3000000, 1},     {1, 3000001, 5},  {1, 7000000, 10},
                 {1, 12000000, 100}, {1, 21000001, 1e6f}, {-2, 7000000, -2}};
    for (const auto &c : cases)
        EXPECT_FLOAT_EQ(setting_accelerated_step(c.step, c.hold), c.expected) << c.hold;

    // After seven seconds held, the count goes from 0 to 10 in one step, while the float below
    // moves by its plain step of 0.5.
    ms->action_hold_usec = 7000000;
    uint32_t v = 0;
    setting_entry_t e = uint_entry(&v, 1, 0, 1000, true, true);
    setting_uint_action_right(&e, 0, false);
    EXPECT_EQ(v, 10u);
    float f = 0;
    setting_entry_t fe{};
    fe.type = SETTING_TYPE_FLOAT;
    fe.value.fraction = &f;
    fe.step = 0.5f;
    setting_float_action_right(&fe, 0, false);
    EXPECT_FLOAT_EQ(f, 0.5f);

    // The rewind buffer moves in steps of the step setting within 1 MiB and 1 GiB.
    ms->action_hold_usec = 0;
    // One MiB below the maximum, a step of 10 MiB overshoots and is cut to 1 GiB. The step left
    // from 2 MiB falls short of the minimum and ends at 1 MiB.
    uint64_t size = 1073741824u - 1048576u;
    setting_entry_t se{};
    se.type = SETTING_TYPE_SIZE;
    se.value.sizet = &size;
    se.step = 10485760.0f;
    se.min = 1048576;
    se.max = 1073741824;
    se.enforce_min = se.enforce_max = true;
    wrap(false);
    setting_size_action_right(&se, 0, false);
    EXPECT_EQ(size, 1073741824u);
    size = 2097152;
    setting_size_action_left(&se, 0, false);
    EXPECT_EQ(size, 1048576u);
}

TEST_F(SettingHandlers, TypedNumbersClampAndNonNumbersLeaveTheValue)
{
    // The wrap-around choice does not make a typed number wrap.
    wrap(true);
    // Whole-number parsing stops at the first foreign character, so "1e3" is 1 for an integer but
    // 1000, cut to 10, for a float. Text without digits, "nan", "-inf" and a number too large for
    // a float leave the start value instead of moving it to a bound. The size text counts bytes:
    // "5" is below 1048576 and is raised to it.
    struct
    {
        uint32_t type;
        double min, max;
        const char *text;
        double start, expected;
    } cases[] = {
        {SETTING_TYPE_UINT, 1, 65535, "70000", 80, 65535},
        {SETTING_TYPE_UINT, 1, 65535, "0", 80, 1},
        {SETTING_TYPE_UINT, 1, 65535, "-5", 80, 1},
        {SETTING_TYPE_UINT, 1, 65535, "1e3", 80, 1},
        {SETTING_TYPE_UINT, 1, 65535, "port", 80, 80},
        {SETTING_TYPE_UINT, 1, 65535, "99999999999999999999", 80, 65535},
        {SETTING_TYPE_INT, -1, 9999, "-5", 3, -1},
        {SETTING_TYPE_INT, -1, 9999, "12abc", 3, 12},
        {SETTING_TYPE_INT, -1, 9999, "-99999999999", 3, -1},
        {SETTING_TYPE_FLOAT, 0, 10, "nan", 2, 2},
        {SETTING_TYPE_FLOAT, 0, 10, "-inf", 2, 2},
        {SETTING_TYPE_FLOAT, -1e30, 1e30, "1e39", 2, 2},
        {SETTING_TYPE_FLOAT, 0, 10, "1e3", 2, 10},
        {SETTING_TYPE_FLOAT, 0, 10, "0.25", 2, 0.25},
        {SETTING_TYPE_SIZE, 1048576, 1073741824, "5", 20971520, 1048576},
    };
    for (const auto &c : cases)
    {
        uint32_t u = static_cast<uint32_t>(c.start);
        int32_t i = static_cast<int32_t>(c.start);
        float f = static_cast<float>(c.start);
        uint64_t z = static_cast<uint64_t>(c.start);
        setting_entry_t e{};
        e.type = c.type;
        e.min = c.min;
        e.max = c.max;
        e.enforce_min = e.enforce_max = true;
        e.flags = SETTING_FLAG_HAS_RANGE;
        // The four variables start from the same number, and the entry points at the one that fits
        // its type.
        e.value.ptr = c.type == SETTING_TYPE_UINT    ? static_cast<void *>(&u)
                      : c.type == SETTING_TYPE_INT   ? static_cast<void *>(&i)
                      : c.type == SETTING_TYPE_FLOAT ? static_cast<void *>(&f)
                                                     : static_cast<void *>(&z);
        e.change_handler = count_change;
        g_changes = 0;
        EXPECT_EQ(setting_set_from_string(&e, c.text), 0);
        // The mixed conditional has type float, so an expected number in the table must be exact
        // in a float. 65535 and 1048576 are; 16777217 would be read back as 16777216.
        double got = c.type == SETTING_TYPE_UINT    ? u
                     : c.type == SETTING_TYPE_INT   ? i
                     : c.type == SETTING_TYPE_FLOAT ? f
                                                    : z;
        EXPECT_DOUBLE_EQ(got, c.expected) << c.text;
        // The change handler runs once per call, even when the text was refused and the value
        // stayed.
        EXPECT_EQ(g_changes, 1) << c.text;
    }
}

TEST_F(SettingHandlers, TextsAndBooleansFromStrings)
{
    bool flag = true;
    setting_entry_t b{};
    b.type = SETTING_TYPE_BOOL;
    b.value.boolean = &flag;
    b.change_handler = count_change;
    g_changes = 0;
    setting_set_from_string(&b, "TRUE");
    setting_set_from_string(&b, "false");
    EXPECT_FALSE(flag);
    setting_set_from_string(&b, "FALSE");
    EXPECT_FALSE(flag);
    // The third call left the flag at false and was counted all the same, so notification does not
    // depend on a difference.
    EXPECT_EQ(g_changes, 3);
    EXPECT_EQ(setting_set_from_string(&b, nullptr), -1);
    EXPECT_EQ(setting_set_from_string(nullptr, "true"), -1);

    char buf[4] = "xyz";
    setting_entry_t s{};
    s.type = SETTING_TYPE_STRING;
    s.value.string = buf;
    s.size = sizeof(buf);
    setting_set_from_string(&s, "abcdef");
    // The size includes the terminator: four bytes keep three characters.
    EXPECT_STREQ(buf, "abc");
    // A size of 0 leaves no room even for a terminator, so the buffer must stay untouched.
    s.size = 0;
    setting_set_from_string(&s, "q");
    EXPECT_STREQ(buf, "abc");
}

TEST_F(SettingHandlers, OptionsCycleThroughTheListAndRefuseUnknownValues)
{
    char value[4] = "c";
    setting_entry_t e{};
    e.type = SETTING_TYPE_STRING_OPTIONS;
    e.value.string = value;
    e.size = sizeof(value);
    // The empty option between the two bars is skipped when stepping, which is why left from "b"
    // reaches "a".
    e.values = "a||b|c|longer";
    e.change_handler = count_change;
    g_changes = 0;
    EXPECT_EQ(setting_string_options_action_right(&e, 0, false), 0);
    // Right from "c" picks "longer", cut to three characters by the four-byte buffer.
    EXPECT_STREQ(value, "lon");
    std::strcpy(value, "a");
    EXPECT_EQ(setting_string_options_action_left(&e, 0, false), 0);
    // Left from the first option goes round to the last, without the wrap-around switch being set
    // here.
    EXPECT_STREQ(value, "lon");
    std::strcpy(value, "b");
    EXPECT_EQ(setting_string_options_action_left(&e, 0, false), 0);
    EXPECT_STREQ(value, "a");
    EXPECT_EQ(g_changes, 3);
    std::strcpy(value, "zz");
    // With the current text not among the options there is no position to step from: the answer is
    // -1, the text stays and no change is reported.
    EXPECT_EQ(setting_string_options_action_right(&e, 0, false), -1);
    EXPECT_STREQ(value, "zz");
    e.values = "";
    EXPECT_EQ(setting_string_options_action_right(&e, 0, false), -1);
    EXPECT_EQ(g_changes, 3);
}

TEST_F(SettingHandlers, ResetToDefaultCopiesByTypeAndExpandsPaths)
{
    built_list built;
    setting_entry_t *nick = built.find("netplay_nickname");
    ASSERT_NE(nick, nullptr);
    std::strcpy(nick->value.string, "someone");
    // The entry's own handler is kept aside so that the counting one is in place only during the
    // reset.
    setting_change_handler_t saved = nick->change_handler;
    nick->change_handler = count_change;
    g_changes = 0;
    setting_reset_to_default(nick);
    // Once inside the parse, once after.
    EXPECT_EQ(g_changes, 2);
    EXPECT_STREQ(nick->value.string, "");
    nick->change_handler = saved;

    setting_entry_t *filter = built.find("video_filter");
    ASSERT_NE(filter, nullptr);
    // The default is replaced on the entry itself, which belongs to this test's list and
    // disappears with it.
    filter->default_value.string = "~/filters/x.filt";
    setting_reset_to_default(filter);
    // The tilde is replaced by HOME, which has to be set in the environment for this check.
    EXPECT_EQ(std::string(filter->value.string),
              std::string(std::getenv("HOME")) + "/filters/x.filt");
}

TEST_F(SettingHandlers, GenericValueTextsAndTheirTruncation)
{
    uint64_t size = 20971520;
    setting_entry_t se{};
    se.type = SETTING_TYPE_SIZE;
    se.value.sizet = &size;
    se.get_string_representation = setting_size_get_string;
    // The text is in whole MiB, rounded down: 20971520 / 1048576 is 20, and one byte less than a
    // MiB gives 0.
    EXPECT_EQ(value_text(&se), "20");
    size = 1048575;
    EXPECT_EQ(value_text(&se), "0");

    uint32_t v = 255;
    setting_entry_t he{};
    he.value.unsigned_integer = &v;
    he.get_string_representation = setting_hex_get_string;
    EXPECT_EQ(value_text(&he), "255 (000000FF)");
    // A length of 4 leaves three characters and the terminator.
    EXPECT_EQ(value_text(&he, 4), "255");
    char one[1] = {'x'};
    setting_hex_get_string(&he, one, 1);
    // With room for one byte only the terminator is written; with a length of 0, below, nothing
    // is.
    EXPECT_EQ(one[0], '\0');
    char none[1] = {'x'};
    setting_hex_get_string(&he, none, 0);
    EXPECT_EQ(none[0], 'x');

    char path[64] = "/games/filters/crt-royale.filt";
    setting_entry_t pe{};
    pe.value.string = path;
    pe.get_string_representation = setting_path_get_string;
    // Both the directory and the extension are dropped.
    EXPECT_EQ(value_text(&pe), "crt-royale");

    char dir[16] = "";
    setting_entry_t de{};
    de.value.string = dir;
    de.empty_text = "<Default>";
    de.get_string_representation = setting_dir_get_string;
    EXPECT_EQ(value_text(&de), "<Default>");

    uint32_t handler = 1;
    setting_entry_t me{};
    me.value.unsigned_integer = &handler;
    // The number is shown as a message text, with this offset as the base of the message id.
    me.index_offset = MSG_ID_CHEAT_HANDLER_EMULATOR;
    me.get_string_representation = setting_uint_msg_get_string;
    EXPECT_EQ(value_text(&me), "Quorvane");
}

TEST_F(SettingHandlers, KeyboardCompletionsFindTheEntryAgainAndCloseTheDialog)
{
    menu_state_t *ms = menu_state_get_ptr();
    built_list built;
    frontend_state_t *st = frontend_state_get_ptr();
    menu_handle_t handle{};
    void *saved_handle = ms->menu_handle;
    // The dialog needs a menu handle. This one is a local, so the earlier pointer has to be put
    // back before the test returns.
    ms->menu_handle = &handle;

    setting_entry_t *port = built.find("udp_stream_port");
    ASSERT_NE(port, nullptr);
    ASSERT_EQ(port->action_ok, setting_action_ok_dropdown);
    setting_entry_t *url = built.find("streaming_url");
    ASSERT_NE(url, nullptr);
    ASSERT_EQ(url->action_ok, setting_action_ok_input);
    EXPECT_EQ(url->action_ok(url, 0, false), 0);
    EXPECT_TRUE(menu_input_dialog_get_display_kb());
    // The completion callback receives only the typed text; this buffer tells it by name which
    // entry to look up.
    EXPECT_STREQ(menu_input_dialog_get_label_setting_buffer(), "streaming_url");
    EXPECT_FALSE(menu_input_dialog_is_masked());
    setting_input_string_done(nullptr, "udp://127.0.0.1:1234");
    EXPECT_STREQ(config_get_ptr()->paths.video_stream_url, "udp://127.0.0.1:1234");
    EXPECT_FALSE(menu_input_dialog_get_display_kb());
    EXPECT_STREQ(menu_input_dialog_get_label_setting_buffer(), "");
    // Closing asks for two frames of input to be flushed.
    EXPECT_EQ(st->flush_input_frames, 2u);

    // A typed port above the maximum stays at the maximum.
    menu_input_ctx_line_t line{};
    // OK on the port opens a dropdown, so the dialog is started by hand with the label and name
    // that an input would supply.
    line.label = port->short_description;
    line.label_setting = port->name;
    ASSERT_TRUE(menu_input_dialog_start(&line));
    setting_input_numeric_done(nullptr, "70000");
    EXPECT_EQ(config_get_ptr()->uints.video_stream_port, 65535u);

    // An empty text and an entry that is gone only close the dialog.
    line.label_setting = "no_such_setting";
    ASSERT_TRUE(menu_input_dialog_start(&line));
    setting_input_numeric_done(nullptr, "12");
    EXPECT_FALSE(menu_input_dialog_get_display_kb());

    uint32_t hex = 0;
    setting_entry_t *mask_entry = built.find("video_msg_bgcolor_red");
    ASSERT_NE(mask_entry, nullptr);
    uint32_t *saved = mask_entry->value.unsigned_integer;
    // Pointing the entry at a local shows the parsed number without touching the configuration;
    // the pointer is restored once the check is done.
    mask_entry->value.unsigned_integer = &hex;
    line.label_setting = "video_msg_bgcolor_red";
    ASSERT_TRUE(menu_input_dialog_start(&line));
    // The leading '#' is accepted and the digits are read as hexadecimal, so "#1F" is 31.
    setting_input_hex_done(nullptr, "#1F");
    EXPECT_EQ(hex, 0x1Fu);
    mask_entry->value.unsigned_integer = saved;

    // The secrets' typed text is shown masked, until the dialog closes.
    for (const char *name : {"netplay_password", "cheevos_password", "twitch_stream_key"})
    {
        setting_entry_t *secret = built.find(name);
        ASSERT_NE(secret, nullptr) << name;
        ASSERT_EQ(secret->action_ok, setting_action_ok_input) << name;
        EXPECT_EQ(secret->action_ok(secret, 0, false), 0) << name;
        EXPECT_TRUE(menu_input_dialog_is_masked()) << name;
        setting_input_string_done(nullptr, "typed");
        EXPECT_STREQ(secret->value.string, "typed") << name;
        // Closing clears the mask, so the next secret in the loop has to set it again itself.
        EXPECT_FALSE(menu_input_dialog_is_masked()) << name;
    }

    ms->menu_handle = saved_handle;
    EXPECT_FALSE(menu_input_dialog_start(&line));
}
