// Binds in their configuration forms, the default binds, key names, descriptions and the pads'
// name indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <file/config_file.h>

#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/services/host_config.h"

namespace
{

// Each test begins from the default binds; the helpers go through the configuration reader and
// writer, so a test can state a bind as the text a user's file would hold.
class Binds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host_config_set_defaults();
        input_config_reset_binds();
    }
    // Reads the text as a configuration into the binds.
    void read(const std::string &text)
    {
        // Parses from memory. A failed ASSERT leaves only this helper, not the calling test, which
        // then goes on with the binds as they were.
        config_file_t *conf = config_file_new_from_string(text.c_str(), nullptr);
        ASSERT_NE(conf, nullptr);
        input_config_read_binds(conf);
        config_file_free(conf);
    }
    // What the writer puts under a key for a bind.
    std::string written(const char *key)
    {
        // Starts from an empty configuration, so whatever is found under the key was put there by
        // the save of port 0's call.
        config_file_t *conf = config_file_new_alloc();
        input_config_save_user_binds(conf, 0);
        struct config_entry_list *e = config_get_entry(conf, key);
        std::string v = e && e->value ? e->value : "<none>";
        config_file_free(conf);
        return v;
    }
};

struct value_case
{
    const char *key;
    const char *value;
    // Row number in the port's bind table, for example 0 for b, 4 for up and 12 for l2. The three
    // expected fields below are all compared, so a value that sets one of them must leave the
    // others at NO_BTN or AXIS_NONE.
    unsigned id;
    uint32_t joykey, joyaxis, mbutton;
};

TEST_F(Binds, ValuesReadAndWrittenBack)
{
    // A hat packs its direction into high bits and its number into the low ones: h2down is 0x4000
    // | 2 = 0x4002. An axis keeps the positive direction in the low half and the negative in the
    // high half, with 0xFFFF for the unused one: +4 is 0xFFFF0004 and -1 is 0x0001FFFF.
    const value_case cases[] = {
        {"input_player1_up_btn", "h0up", 4, 0x8000, AXIS_NONE, NO_BTN},
        {"input_player1_down_btn", "h2down", 5, 0x4002, AXIS_NONE, NO_BTN},
        {"input_player1_a_btn", "0x0A", 8, 10, AXIS_NONE, NO_BTN},
        {"input_player1_l2_axis", "+4", 12, NO_BTN, 0xFFFF0004u, NO_BTN},
        {"input_player1_r2_axis", "-1", 13, NO_BTN, 0x0001FFFFu, NO_BTN},
        {"input_player1_b_mbtn", "wd", 0, NO_BTN, AXIS_NONE, 5},
        {"input_player1_y_mbtn", "3", 1, NO_BTN, AXIS_NONE, 6},
        {"input_player1_x_mbtn", "whu", 9, NO_BTN, AXIS_NONE, 7},
    };
    for (const value_case &c : cases)
    {
        SCOPED_TRACE(c.key);
        input_config_reset_binds();
        read(std::string(c.key) + " = \"" + c.value + "\"\n");
        const input_bind_t &b = input_binds_get(0)[c.id];
        EXPECT_EQ(b.joykey, c.joykey);
        EXPECT_EQ(b.joyaxis, c.joyaxis);
        EXPECT_EQ(b.mbutton, c.mbutton);
        std::string back = written(c.key);
        // Hexadecimal is accepted on reading, but the writer uses decimal, so 0x0A comes back as
        // 10. The other values come back exactly as they were given.
        if (std::strcmp(c.value, "0x0A") == 0)
            EXPECT_EQ(back, "10");
        else
            EXPECT_EQ(back, c.value);
    }
}

TEST_F(Binds, MalformedValuesLeaveTheBind)
{
    // Gives two binds good values first, so that the next read can be seen to keep them.
    read("input_player1_up_btn = \"h0up\"\ninput_player1_l2_axis = \"+4\"\n");
    // Three malformed values: a hat direction that does not exist, an axis without its sign, and a
    // button number of 70 digits.
    read("input_player1_up_btn = \"h0sideways\"\ninput_player1_l2_axis = \"4\"\n"
         "input_player1_a_btn = \"" +
         std::string(70, '1') + "\"\n");
    // The pointer is taken once and used again after the later reads, so it must point at the live
    // table and not at a copy.
    const input_bind_t *p = input_binds_get(0);
    EXPECT_EQ(p[4].joykey, 0x8000u);
    EXPECT_EQ(p[12].joyaxis, 0xFFFF0004u);
    EXPECT_EQ(p[8].joykey, NO_BTN);
    // A mouse value that is none of the names clears the mouse button; "nul" clears a button.
    read("input_player1_b_mbtn = \"1\"\n");
    // The button set by the line before makes the clearing visible; without it NO_BTN could simply
    // be the state after the reset.
    read("input_player1_b_mbtn = \"left\"\ninput_player1_up_btn = \"nul\"\n");
    EXPECT_EQ(p[0].mbutton, NO_BTN);
    EXPECT_EQ(p[4].joykey, NO_BTN);
}

TEST_F(Binds, KeysByNameForPortsAndHotkeys)
{
    // Mixes a key name in upper case, a named key, a hotkey, a hotkey wrongly given to port 1 and
    // an unknown name. Player numbers in the text count from 1, the tables from 0.
    read("input_player2_a = \"X\"\ninput_player1_b = \"kp_enter\"\ninput_toggle_fast_forward = "
         "\"tilde\"\n"
         "input_player2_toggle_fast_forward = \"f\"\ninput_player1_y = \"nosuchkey\"\n");
    EXPECT_EQ(input_binds_get(1)[8].key, (unsigned)'x');
    EXPECT_EQ(input_binds_get(0)[0].key, 271u);
    EXPECT_EQ(input_binds_get(0)[36].key, 96u);
    // Hotkeys exist for port 0 only; an unknown name gives no key.
    EXPECT_FALSE(input_binds_get(1)[36].valid);
    // The row exists in port 1's table but is not valid, so the "f" in the text is not taken.
    EXPECT_EQ(input_binds_get(1)[36].key, 0u);
    EXPECT_EQ(input_binds_get(0)[1].key, 0u);
    // Looks a key up over the binds rather than in one row: 271 is found because b now holds it.
    EXPECT_TRUE(input_key_is_bound(271));
    EXPECT_FALSE(input_key_is_bound('z')); // b's default key was replaced
    EXPECT_EQ(written("input_player1_b"), "kp_enter");
    EXPECT_EQ(written("input_toggle_fast_forward"), "tilde");
    EXPECT_EQ(written("input_player1_y"), "nul");
}

TEST_F(Binds, DefaultsOfPortZeroAndTheOthers)
{
    struct
    {
        unsigned id;
        const char *name;
    } defaults[] = {{0, "z"},       {3, "enter"}, {8, "x"},  {36, "space"},
                    {44, "escape"}, {65, "add"},  {74, "f1"}};
    // Expected keys are given by name and resolved by the same lookup the reader's names use,
    // which keeps key numbers out of the list.
    for (const auto &d : defaults)
        EXPECT_EQ(input_binds_get(0)[d.id].key, input_config_key_from_name(d.name)) << d.id;
    EXPECT_EQ(input_binds_get(0)[INPUT_BIND_ENABLE_HOTKEY].key, 0u);
    for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
    {
        EXPECT_TRUE(input_binds_get(0)[i].valid);
        // Port 3 has only the first INPUT_BIND_PORT_ROWS rows valid, and none of its rows has a
        // default key; port 0 has every row valid.
        EXPECT_EQ(input_binds_get(3)[i].valid, i < INPUT_BIND_PORT_ROWS) << i;
        EXPECT_EQ(input_binds_get(3)[i].key, 0u);
    }
    EXPECT_STREQ(input_bind_desc_get_base_name(72), "game_focus_toggle");
    EXPECT_EQ(input_bind_desc_find("overlay_next"), 67);
    EXPECT_TRUE(input_bind_desc_is_meta(74));
    EXPECT_FALSE(input_bind_desc_is_meta(35));
}

TEST_F(Binds, KeyNamesTakeTheFirstRow)
{
    // Two names share key 96. Both can be read, but the way back gives one name only, "tilde", so
    // a file written from a bind set with "backquote" holds "tilde".
    EXPECT_EQ(input_config_key_from_name("backquote"), 96u);
    EXPECT_STREQ(input_config_key_to_name(96), "tilde");
    EXPECT_STREQ(input_config_key_to_name(270), "add");
    EXPECT_STREQ(input_config_key_to_name('q'), "q");
    // A key number without a name gives a null pointer, which a caller has to check before using
    // it as text.
    EXPECT_EQ(input_config_key_to_name(250), nullptr);
    EXPECT_EQ(input_config_key_from_name("Q"), (unsigned)'q');
}

TEST_F(Binds, Descriptions)
{
    char buf[256];
    // Works on a copy, so the edits below do not reach the shared table. Port 3 has no default
    // keys, which makes this an unbound row.
    input_bind_t b = input_binds_get(3)[0];
    input_bind_get_description(buf, &b, nullptr, sizeof(buf));
    EXPECT_STREQ(buf, "---");
    input_bind_t autob = b;
    // The bind itself has no button or axis, so the autoconfigured one is described, marked
    // "Auto:". N/A stands where a label would be.
    autob.joyaxis = AXIS_NEG(1);
    input_bind_get_description(buf, &b, &autob, sizeof(buf));
    EXPECT_STREQ(buf, "Auto: -1 (N/A)");
    // With a hat of its own the bind no longer shows the autoconfigured axis, although it is still
    // passed in. Key and mouse button are added after it, separated by commas.
    b.joykey = HAT_LEFT_MASK | 1;
    b.key = 'w';
    b.mbutton = 4;
    input_bind_get_description(buf, &b, &autob, sizeof(buf));
    EXPECT_STREQ(buf, "Hat #1 left (N/A), (Key: w), Mouse Wheel Up");
    // A label takes the place of the hat's number and direction, leaving only the kind of input in
    // brackets.
    std::strcpy(b.joykey_label, "Trigger");
    input_bind_get_description(buf, &b, nullptr, sizeof(buf));
    EXPECT_STREQ(buf, "Trigger (hat), (Key: w), Mouse Wheel Up");
}

TEST_F(Binds, NameIndexesOfLikePads)
{
    const char *names[] = {"XInput Controller", "Other Pad", "XInput Controller",
                           "XInput Controller"};
    for (unsigned i = 0; i < 4; i++)
        std::strcpy(input_device_info_get(i)->name, names[i]);
    // A name found once gets index 0. Equal names are numbered from 1 in slot order, so slots 0, 2
    // and 3 get 1, 2 and 3, and the pad between them does not break the count.
    input_config_set_device_name_indexes();
    EXPECT_EQ(input_device_info_get(0)->name_index, 1);
    EXPECT_EQ(input_device_info_get(1)->name_index, 0);
    EXPECT_EQ(input_device_info_get(2)->name_index, 2);
    EXPECT_EQ(input_device_info_get(3)->name_index, 3);
}

TEST_F(Binds, AutoconfiguredBindsFromAProfile)
{
    // Profile keys carry no player number; the slot comes from the call. The "-0" shows that the
    // sign counts even for axis 0.
    config_file_t *conf = config_file_new_from_string(
        "input_b_btn = \"0\"\ninput_b_btn_label = \"Cross\"\ninput_l_x_minus_axis = \"-0\"\n",
        nullptr);
    input_config_read_autoconf_binds(2, conf);
    config_file_free(conf);
    // Read after the configuration was freed, so the label must be held in the bind itself.
    const input_bind_t *a = input_autoconf_binds_get(2);
    // Button 0 is a real button; an unbound row holds NO_BTN instead, as the reset below shows.
    EXPECT_EQ(a[0].joykey, 0u);
    EXPECT_STREQ(a[0].joykey_label, "Cross");
    EXPECT_EQ(a[17].joyaxis, AXIS_NEG(0));
    input_config_reset_autoconf_binds(2);
    EXPECT_EQ(a[0].joykey, NO_BTN);
    EXPECT_STREQ(a[0].joykey_label, "");
    // A slot number past the last one gives a null pointer.
    EXPECT_EQ(input_autoconf_binds_get(16), nullptr);
}

} // namespace
