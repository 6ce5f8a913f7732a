// The input layer on scripted XInput pads: the built-in profile, turbo, remaps, analog values,
// the keyboard mapper, hot-plugging, the hotkey gate, key events and the text line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <file/config_file.h>
#include <queues/task_queue.h>
#include <xinput/xinput.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_drivers.h"
#include "4_platform/input/input_state.h"
#include "6_menu/menu_driver.h"

namespace
{

struct scripted_pad
{
    bool connected;
    DWORD error;
    XINPUT_GAMEPAD gp;
};

scripted_pad pads[4];
// Buttons pressed and released again since a pad's last query: the platform reports them once.
WORD tapped[4];
WORD motors[4][2];
std::vector<std::string> notices;
struct key_event
{
    bool down;
    unsigned code;
};
std::vector<key_event> core_keys;

DWORD fake_get(uint32_t i, XINPUT_STATE *s)
{
    std::memset(s, 0, sizeof(*s));
    if (i >= 4)
        return ERROR_BAD_ARGUMENTS;
    if (!pads[i].connected)
        return ERROR_DEVICE_NOT_CONNECTED;
    s->Gamepad = pads[i].gp;
    s->Gamepad.wButtons = (WORD)(s->Gamepad.wButtons | tapped[i]);
    tapped[i] = 0;
    return pads[i].error;
}

DWORD fake_set(uint32_t i, XINPUT_VIBRATION *v)
{
    motors[i][0] = v->wLeftMotorSpeed;
    motors[i][1] = v->wRightMotorSpeed;
    return ERROR_SUCCESS;
}

void notice(queued_task *, const char *msg, unsigned, unsigned, bool)
{
    notices.push_back(msg);
}

void core_key(bool down, unsigned code, uint32_t, uint16_t)
{
    core_keys.push_back({down, code});
}

class Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        st = frontend_state_get_ptr();
        settings = host_settings();
        host_config_set_defaults();
        input_config_reset_binds();
        std::memset(pads, 0, sizeof(pads));
        std::memset(tapped, 0, sizeof(tapped));
        std::memset(motors, 0, sizeof(motors));
        std::memset(&input_state_get_ptr()->input_mapper, 0,
                    sizeof(input_state_get_ptr()->input_mapper));
        notices.clear();
        core_keys.clear();
        input_state_get_ptr()->current_input = &input_null;
        input_state_get_ptr()->input_data = (void *)&input_null;
        input_state_get_ptr()->block_core_input = false;
        st->flush_input_frames = 0;
        st->menu_alive = false;
        st->game_focus_enabled = false;
        input_state_get_ptr()->keyboard_mapping_blocked = false;
        input_state_get_ptr()->input_hotkey_block_counter = 0;
        core_host_state_get_ptr()->key_event_cb = core_key;
        for (unsigned p = 0; p < 16; p++)
        {
            input_state_get_ptr()->input_turbo_enable[p] = 0;
            input_state_get_ptr()->input_turbo_hold[p] = 0;
            input_state_get_ptr()->input_turbo_on[p] = false;
        }
        task_queue_init(false, notice);
        xinput_joypad_set_platform(fake_get, fake_set);
        pads[0].connected = true;
        plug();
    }
    void TearDown() override
    {
        if (input_state_get_ptr()->joypad && input_state_get_ptr()->joypad->destroy)
            input_state_get_ptr()->joypad->destroy();
        input_state_get_ptr()->joypad = nullptr;
        core_host_state_get_ptr()->key_event_cb = nullptr;
        input_state_get_ptr()->current_input = nullptr;
        input_state_get_ptr()->input_data = nullptr;
        xinput_joypad_set_platform(nullptr, nullptr);
        task_queue_shutdown(0, nullptr);
    }
    // Starts the joypad driver and lets autoconfiguration finish.
    void plug()
    {
        input_state_get_ptr()->joypad =
            joypad_driver_init("xinput", input_state_get_ptr()->input_data);
        ASSERT_NE(input_state_get_ptr()->joypad, nullptr);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 8; i++)
            task_queue_check();
    }
    void hold(unsigned pad, WORD buttons)
    {
        pads[pad].gp.wButtons = buttons;
    }
    int16_t button(unsigned id, unsigned port = 0)
    {
        return input_driver_state(port, VEXA_DEVICE_JOYPAD, 0, id);
    }
    int16_t analog(unsigned index, unsigned id, unsigned port = 0)
    {
        return input_driver_state(port, VEXA_DEVICE_ANALOG, index, id);
    }
    frontend_state_t *st = nullptr;
    settings_t *settings = nullptr;
};

TEST_F(Input, TheBuiltInProfileMapsThePad)
{
    const input_device_info_t *dev = input_device_info_get(0);
    EXPECT_STREQ(dev->name, "XInput Controller");
    EXPECT_TRUE(dev->autoconfigured);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("XInput Controller configured in port #1"), std::string::npos)
        << notices.back();

    struct
    {
        WORD buttons;
        unsigned bind;
    } table[] = {{XINPUT_GAMEPAD_A, 0},
                 {XINPUT_GAMEPAD_B, 8},
                 {XINPUT_GAMEPAD_X, 1},
                 {XINPUT_GAMEPAD_Y, 9},
                 {XINPUT_GAMEPAD_START, 3},
                 {XINPUT_GAMEPAD_BACK, 2},
                 {XINPUT_GAMEPAD_DPAD_UP, 4},
                 {XINPUT_GAMEPAD_DPAD_LEFT, 6},
                 {XINPUT_GAMEPAD_LEFT_SHOULDER, 10},
                 {XINPUT_GAMEPAD_RIGHT_THUMB, 15}};
    for (const auto &row : table)
    {
        hold(0, row.buttons);
        input_driver_poll();
        EXPECT_EQ(button(VEXA_DEVICE_ID_JOYPAD_MASK), (int16_t)(1 << row.bind)) << row.bind;
        EXPECT_EQ(button(row.bind), 1) << row.bind;
    }
    // Triggers are half-axes: fully pressed reads as the L2 button and as a full analog button.
    hold(0, 0);
    pads[0].gp.bLeftTrigger = 255;
    input_driver_poll();
    EXPECT_EQ(button(12), 1);
    EXPECT_EQ(input_driver_state(0, VEXA_DEVICE_ANALOG, VEXA_DEVICE_INDEX_ANALOG_BUTTON, 12),
              32767);
    EXPECT_EQ(input_state_get_ptr()->joypad->axis(0, AXIS_NEG(4)), 0);
}

TEST_F(Input, SticksAndTheirRemaps)
{
    pads[0].gp.sThumbLX = -32768;
    pads[0].gp.sThumbLY = 32767; // up
    input_driver_poll();
    EXPECT_EQ(analog(0, 0), -32767);
    EXPECT_EQ(analog(0, 1), -32767); // the core's Y grows downwards
    EXPECT_EQ(input_state_get_ptr()->joypad->axis(0, AXIS_POS(0)), 0);

    // Deadzone: a stick at the deadzone reads nothing; a full one keeps its value.
    settings->floats.input_analog_deadzone = 0.2f;
    pads[0].gp.sThumbLY = 0;
    pads[0].gp.sThumbLX = (SHORT)(0.2f * 32767);
    input_driver_poll();
    EXPECT_EQ(analog(0, 0), 0);
    pads[0].gp.sThumbLX = 32767;
    input_driver_poll();
    EXPECT_EQ(analog(0, 0), 32767);
    settings->floats.input_analog_deadzone = 0.0f;

    // A stick that drives the d-pad reads nothing as a stick.
    settings->uints.input_analog_dpad_mode[0] = 1;
    EXPECT_EQ(analog(0, 0), 0);
    settings->uints.input_analog_dpad_mode[0] = 0;

    // The pad's X button (bind y) remapped to L_X-: full left without an analog value.
    pads[0].gp.sThumbLX = 0;
    settings->uints.input_remap_ids[0][1] = 17;
    hold(0, XINPUT_GAMEPAD_X);
    input_driver_poll();
    EXPECT_EQ(analog(0, 0), -0x7FFF);
    EXPECT_EQ(button(1), 0);

    // The stick and a remapped analog value add up: the trigger (L2, an analog button) remapped
    // to L_X+ on top of the stick's own value.
    settings->uints.input_remap_ids[0][1] = 1;
    settings->uints.input_remap_ids[0][12] = 16;
    hold(0, 0);
    pads[0].gp.bLeftTrigger = 150;
    pads[0].gp.sThumbLX = 10000;
    input_driver_poll();
    EXPECT_EQ(analog(0, 0), 10000 + 150 * 32767 / 255);
    EXPECT_EQ(button(12), 0);
    // ... and are clamped to the range.
    pads[0].gp.sThumbLX = 30000;
    input_driver_poll();
    EXPECT_EQ(analog(0, 0), 0x7FFF);
}

TEST_F(Input, ButtonRemapsAndTheirSwitch)
{
    // B remapped to A: A is reported while B is held, and B is not.
    settings->uints.input_remap_ids[0][0] = 8;
    hold(0, XINPUT_GAMEPAD_A);
    input_driver_poll();
    EXPECT_EQ(button(VEXA_DEVICE_ID_JOYPAD_MASK), 1 << 8);
    EXPECT_EQ(button(0), 0);
    // With remapping off the physical state is reported.
    settings->bools.input_remap_binds_enable = false;
    input_driver_poll();
    EXPECT_EQ(button(VEXA_DEVICE_ID_JOYPAD_MASK), 1 << 0);
    settings->bools.input_remap_binds_enable = true;
    // A remap to "unmapped" drops the button.
    settings->uints.input_remap_ids[0][0] = CONFIG_REMAP_NONE;
    input_driver_poll();
    EXPECT_EQ(button(VEXA_DEVICE_ID_JOYPAD_MASK), 0);
}

TEST_F(Input, TurboAlternatesByPeriodAndDuty)
{
    input_binds_get(0)[INPUT_BIND_TURBO].joykey = 2; // the pad's X button
    settings->uints.input_turbo_mode = 0;
    struct
    {
        unsigned period, duty;
        const char *pattern;
    } cases[] = {{6, 3, "111000111000"}, {4, 1, "100010001000"}, {0, 3, "111111111111"}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.period);
        settings->uints.input_turbo_period = c.period;
        settings->uints.input_duty_cycle = c.duty;
        input_state_get_ptr()->input_turbo_frame_count =
            (uint32_t)-1; // the next poll counts frame 0
        hold(0, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_X);
        std::string seen;
        for (int f = 0; f < 12; f++)
        {
            input_driver_poll();
            seen += button(0) ? '1' : '0';
        }
        EXPECT_EQ(seen, c.pattern);
        // The d-pad never gets turbo.
        hold(0, XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_X);
        input_driver_poll();
        EXPECT_EQ(button(4), 1);
        input_driver_poll();
        EXPECT_EQ(button(4), 1);
        // Releasing the button clears its turbo.
        hold(0, 0);
        input_driver_poll();
        EXPECT_EQ(button(0), 0);
        EXPECT_EQ(input_state_get_ptr()->input_turbo_enable[0], 0);
    }
}

TEST_F(Input, PortsWithoutAPadAndFlushedInput)
{
    hold(0, XINPUT_GAMEPAD_A);
    // A joypad index past the sixteen pads names no pad.
    settings->uints.input_joypad_index[1] = 16;
    settings->uints.input_joypad_index[2] = 0xFFFFFFFFu;
    input_driver_poll();
    EXPECT_EQ(button(0, 1), 0);
    EXPECT_EQ(button(VEXA_DEVICE_ID_JOYPAD_MASK, 2), 0);
    EXPECT_EQ(analog(0, 0, 2), 0);
    EXPECT_FALSE(input_driver_set_rumble(1, VEXA_RUMBLE_STRONG, 100));
    EXPECT_EQ(button(0, 0), 1);
    st->flush_input_frames = 2;
    EXPECT_EQ(button(0, 0), 0);
    st->flush_input_frames = 0;
}

TEST_F(Input, XInputErrorsAndHotPlug)
{
    // An error other than "not connected" keeps the pad, but nothing of that read counts.
    hold(0, XINPUT_GAMEPAD_A);
    pads[0].error = ERROR_ACCESS_DENIED;
    input_driver_poll();
    EXPECT_TRUE(input_state_get_ptr()->joypad->query_pad(0));
    EXPECT_EQ(button(0), 0);
    pads[0].error = ERROR_SUCCESS;
    input_driver_poll();
    EXPECT_EQ(button(0), 1);

    // Rumble: the weak effect runs the right motor.
    EXPECT_TRUE(input_driver_set_rumble(0, VEXA_RUMBLE_WEAK, 65535));
    EXPECT_EQ(motors[0][1], 65535);
    EXPECT_EQ(motors[0][0], 0);

    // Unplugged: a notice, the record cleared; plugged back: autoconfigured again, silently.
    pads[0].connected = false;
    input_driver_poll();
    settle();
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("Device disconnected from port #1"), std::string::npos)
        << notices.back();
    EXPECT_FALSE(input_device_info_get(0)->autoconfigured);
    EXPECT_EQ(button(0), 0);
    pads[0].connected = true;
    input_driver_poll();
    settle();
    EXPECT_TRUE(input_device_info_get(0)->autoconfigured);
    EXPECT_EQ(input_autoconf_binds_get(0)[8].joykey, 1u);
    input_driver_poll();
    EXPECT_EQ(button(0), 1);

    // A second pad appears on port 2.
    pads[1].connected = true;
    input_driver_poll();
    settle();
    EXPECT_NE(notices.back().find("configured in port #2"), std::string::npos) << notices.back();
}

TEST_F(Input, KeyboardMapperUsesOnlyRealKeys)
{
    settings->uints.input_vantric_device[0] = VEXA_DEVICE_KEYBOARD;
    settings->uints.input_keymapper_ids[0][0] = 5000;     // bind b: not a key
    settings->uints.input_keymapper_ids[0][8] = -3;       // bind a: not a key
    settings->uints.input_keymapper_ids[0][1] = (int)'g'; // bind y
    hold(0, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_X);
    input_driver_poll();
    ASSERT_EQ(core_keys.size(), 1u);
    EXPECT_TRUE(core_keys[0].down);
    EXPECT_EQ(core_keys[0].code, (unsigned)'g');
    EXPECT_EQ(input_driver_state(0, VEXA_DEVICE_KEYBOARD, 0, 'g'), 1);
    hold(0, 0);
    input_driver_poll();
    ASSERT_EQ(core_keys.size(), 2u);
    EXPECT_FALSE(core_keys[1].down);
    EXPECT_EQ(input_driver_state(0, VEXA_DEVICE_KEYBOARD, 0, 'g'), 0);
}

TEST_F(Input, HotkeyEnableGate)
{
    input_binds_get(0)[INPUT_BIND_ENABLE_HOTKEY].joykey = 5; // the right shoulder
    input_bits_t bits;
    // Each frame: the pad is read, the frontend gathers its hotkeys, then the core asks.
    auto frame = [&]()
    {
        input_driver_poll();
        input_state_get_ptr()->block_core_input = false;
        input_driver_get_pressed_hotkeys(false, 5, &bits);
    };
    hold(0, XINPUT_GAMEPAD_A);
    frame();
    EXPECT_TRUE(input_state_get_ptr()->block_hotkey);
    EXPECT_TRUE(input_bits_test(&bits, 0));
    hold(0, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_RIGHT_SHOULDER);
    std::string kept;
    for (int f = 0; f < 8; f++)
    {
        frame();
        kept += button(0) ? '1' : '0';
    }
    EXPECT_EQ(kept, "11111000");
    EXPECT_FALSE(input_state_get_ptr()->block_hotkey);
    hold(0, XINPUT_GAMEPAD_A);
    frame();
    EXPECT_EQ(input_state_get_ptr()->input_hotkey_block_counter, 0u);
    EXPECT_FALSE(input_state_get_ptr()->block_core_input);
    // Command-interface presses count once.
    input_driver_press_bind(BIND_PAUSE_TOGGLE);
    input_driver_get_pressed_hotkeys(false, 5, &bits);
    EXPECT_TRUE(input_bits_test(&bits, BIND_PAUSE_TOGGLE));
    input_driver_get_pressed_hotkeys(false, 5, &bits);
    EXPECT_FALSE(input_bits_test(&bits, BIND_PAUSE_TOGGLE));
}

// A tap of a pad button between two frames counts once for the core and once for the hotkeys,
// whether the core polls not at all, once or several times in the frame, and wherever in the
// frame the tap falls. The second of two polls in one frame used to take the tap from the
// hotkey check.
TEST_F(Input, PadTapsCountOnceForTheCoreAndOnceForTheHotkeys)
{
    input_binds_get(0)[BIND_MENU_TOGGLE].joykey = 0; // the pad's A button
    input_bits_t bits;
    for (int polls = 0; polls <= 3; polls++)
        for (int at = 0; at <= polls; at++)
        {
            settle();
            input_driver_get_pressed_hotkeys(false, 0, &bits);
            input_driver_poll();
            int core_saw = 0, hotkeys_saw = 0;
            // Three frames, the tap in the first before its poll number `at` (after the last
            // when `at` is the count), then the core's next poll.
            for (int frame = 0; frame < 3; frame++)
            {
                input_driver_get_pressed_hotkeys(false, 0, &bits);
                hotkeys_saw += input_bits_test(&bits, BIND_MENU_TOGGLE) ? 1 : 0;
                for (int p = 0; p <= polls; p++)
                {
                    if (frame == 0 && p == at)
                        tapped[0] = XINPUT_GAMEPAD_A;
                    if (p == polls)
                        break;
                    input_driver_poll();
                    core_saw += button(0) ? 1 : 0;
                }
            }
            input_driver_poll();
            core_saw += button(0) ? 1 : 0;
            EXPECT_EQ(core_saw, 1) << polls << " polls a frame, tap before poll " << at;
            EXPECT_EQ(hotkeys_saw, 1) << polls << " polls a frame, tap before poll " << at;
        }
}

TEST_F(Input, BoundKeysAreWithheldFromTheCore)
{
    config_file_t *conf = config_file_new_from_string("", nullptr);
    input_config_read_binds(conf); // marks the default keys as bound
    config_file_free(conf);
    struct
    {
        unsigned code;
        bool focus;
        bool reaches;
    } cases[] = {{'g', false, true},
                 {VEXAK_F1, false, false},
                 {VEXAK_RETURN, false, false},
                 {VEXAK_KP_ENTER, false, false},
                 {VEXAK_F1, true, true}};
    for (const auto &c : cases)
    {
        core_keys.clear();
        st->game_focus_enabled = c.focus;
        input_keyboard_event(true, c.code, 0, 0, VEXA_DEVICE_KEYBOARD);
        EXPECT_EQ(core_keys.size(), c.reaches ? 1u : 0u) << c.code;
    }
    st->game_focus_enabled = false;
    // With an enable_hotkey key that is not held, bound keys reach the core again.
    conf = config_file_new_from_string("input_enable_hotkey = \"tab\"\n", nullptr);
    input_config_read_binds(conf);
    config_file_free(conf);
    core_keys.clear();
    input_keyboard_event(true, VEXAK_F1, 0, 0, VEXA_DEVICE_KEYBOARD);
    EXPECT_EQ(core_keys.size(), 1u);
    input_keyboard_event(true, VEXAK_TAB, 0, 0, VEXA_DEVICE_KEYBOARD);
    EXPECT_EQ(core_keys.size(), 1u);

    // The menu's screensaver: a bound key keeps it, another key ends it (and reaches nothing).
    menu_state_t *ms = menu_state_get_ptr();
    ms->screensaver_active = true;
    input_keyboard_event(true, VEXAK_F1, 0, 0, VEXA_DEVICE_KEYBOARD);
    EXPECT_TRUE(ms->screensaver_active);
    input_keyboard_event(true, 'g', 0, 0, VEXA_DEVICE_KEYBOARD);
    EXPECT_FALSE(ms->screensaver_active);
    EXPECT_EQ(core_keys.size(), 1u);
}

std::string completed_line;
void line_done(void *, const char *text)
{
    completed_line = text ? text : "";
}

TEST_F(Input, TextLineEditing)
{
    struct
    {
        std::vector<uint32_t> chars;
        const char *text;
        bool complete;
    } cases[] = {{{'a', 'b', 8}, "a", false},
                 {{'a', 'b', 8, 13}, "a", true},
                 {{'a', 233, 8}, "a", false}, // above 127 goes in as one "?", and goes out as one
                 {{'x', 233}, "x?", false},
                 {{8, 'q', 7, 127}, "", false}};
    for (const auto &c : cases)
    {
        completed_line = "<none>";
        ASSERT_TRUE(input_keyboard_start_line(nullptr, line_done));
        EXPECT_TRUE(input_state_get_ptr()->keyboard_mapping_blocked);
        bool done = false;
        std::string text;
        for (uint32_t ch : c.chars)
        {
            if (!done)
                text = input_keyboard_line_text() ? input_keyboard_line_text() : "";
            input_keyboard_event(true, 0, ch, 0, VEXA_DEVICE_KEYBOARD);
            done = !input_state_get_ptr()->keyboard_line_active;
        }
        if (!done)
            text = input_keyboard_line_text();
        EXPECT_EQ(done, c.complete);
        EXPECT_EQ(c.complete ? completed_line : text, c.text);
        EXPECT_EQ(input_state_get_ptr()->keyboard_mapping_blocked, !c.complete);
    }
    input_state_get_ptr()->keyboard_mapping_blocked = false;
}

TEST_F(Input, AutoconfigurationScoresProfiles)
{
    struct
    {
        const char *text;
        int score;
    } cases[] = {
        {"input_device = \"Pad\"\ninput_vendor_id = \"0x45e\"\ninput_product_id = \"654\"\n", 5},
        {"input_device = \"Other\"\ninput_vendor_id = \"1118\"\ninput_product_id = \"0x28e\"\n", 3},
        {"input_device = \"Pad\"\n", 2},
        {"input_device = \"Pad\"\ninput_vendor_id = \"1118\"\n", 2},
        {"input_device = \"\"\n", 0}};
    for (const auto &c : cases)
    {
        config_file_t *conf = config_file_new_from_string(c.text, nullptr);
        EXPECT_EQ(input_autoconfigure_score(conf, "Pad", 1118, 654), c.score) << c.text;
        config_file_free(conf);
    }
}

} // namespace
