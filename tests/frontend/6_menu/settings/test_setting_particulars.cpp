// The handlers of particular settings: enumerated and formatted value texts, the adjusters that
// step through drivers, relays, resolutions, viewports and per-user choices, and the change
// handlers whose effects other parts of the frontend see.
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <log/log.h>
#include <queues/task_queue.h>

#include "1_base/configuration/config_paths.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/services/command_request.h"
#include "1_base/services/frontend_state.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "6_menu/settings/settings_services.h"
#include "file/config_file.h"

using namespace settings_test;

namespace
{
// Fixture for the tests below: each starts from the state that fresh_settings sets up and leaves
// the language English and the content size at 0 by 0. The texts and adjusters depend on both, so
// a leftover value would change the results of a later test.
class SettingParticulars : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fresh_settings();
    }
    void TearDown() override
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
        // A base size of 0 is how the viewport code recognises that no content is loaded. A 320 by
        // 240 left behind by one test would make the next one snap its viewport or show a
        // multiple.
        frontend_state_get_ptr()->av_info.geometry.base_width = 0;
        frontend_state_get_ptr()->av_info.geometry.base_height = 0;
    }
};

// An entry over a plain number with a given value-text handler.
std::string text_of(setting_get_string_t handler, uint32_t value, size_t len = 256)
{
    setting_entry_t e{};
    // The entry points at this function's own parameter, so it may not outlive the call. The text
    // is returned as a string of its own.
    e.value.unsigned_integer = &value;
    e.get_string_representation = handler;
    return value_text(&e, len);
}

// Lines the log writes, captured through its debugger output.
std::mutex g_log_lock;
std::string g_log;
// Appends each piece of log output under the lock, so that output written by another thread cannot
// collide with a test reading the buffer.
void capture_log(const char *text)
{
    std::lock_guard<std::mutex> guard(g_log_lock);
    g_log += text;
}
// Hands over the captured text and empties the buffer in one locked step. Tests also call it and
// drop the result, to discard earlier lines before the ones they want to look at.
std::string take_log()
{
    std::lock_guard<std::mutex> guard(g_log_lock);
    std::string out;
    out.swap(g_log);
    return out;
}

// Ignores the message number, so whatever text is looked up in the catalogue reads "Deutsch". A
// text that stays English therefore did not come from the German table.
const char *german_text(uint32_t)
{
    return "Deutsch";
}
} // namespace

TEST_F(SettingParticulars, EnumeratedTextsPickTheirChoiceAndKeepTheBufferForUnknownNumbers)
{
    // The numbers include the ends of the tables and numbers without a text. Colour themes 0 and 8
    // share one name, stream qualities 0 and 8 give nothing while 9 does, and rotation 4 lies just
    // past the last quarter turn, 3.
    struct
    {
        setting_get_string_t handler;
        uint32_t value;
        const char *expected;
    } cases[] = {
        {setting_zuviv_color_theme_get_string, 0, "Basic White"},
        {setting_zuviv_color_theme_get_string, 8, "Basic White"},
        {setting_zuviv_color_theme_get_string, 7, "Dracula"},
        {setting_stream_quality_get_string, 0, ""},
        {setting_stream_quality_get_string, 8, ""},
        {setting_stream_quality_get_string, 9, "Custom"},
        {setting_share_digital_get_string, 0, "None"},
        {setting_share_digital_get_string, 1, "No preference"},
        {setting_share_analog_get_string, 3, "Average"},
        {setting_analog_dpad_mode_get_string, 4, "Left Analog"},
        {setting_rotation_get_string, 3, "270 deg"},
        {setting_rotation_get_string, 4, ""},
        {setting_log_level_get_string, 2, "2 (Warning)"},
        {setting_quit_on_close_get_string, 2, "CLI"},
        {setting_crt_switch_resolution_get_string, 0, "OFF"},
        {setting_crt_switch_resolution_get_string, 3, "31 KHz, 120Hz"},
        {setting_bitgui_color_theme_get_string, 33, "Flux"},
        {setting_vev_icon_theme_get_string, 11, "Automatic Inverted"},
        {setting_menu_toggle_combo_get_string, 10, "L2 + R2"},
        {setting_thumbnails_get_string, 3, "Boxart"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_of(c.handler, c.value), c.expected) << c.value;
    // A length of 4 counts the terminator, so three characters of the theme's name remain.
    EXPECT_EQ(text_of(setting_bitgui_color_theme_get_string, 1, 4), "Cla");
}

TEST_F(SettingParticulars, CatalogueTextsFollowTheLanguageAndFixedTextsStayEnglish)
{
    msg_register_language(MSG_LANGUAGE_GERMAN, german_text, nullptr);
    *msg_language_get_ptr() = MSG_LANGUAGE_GERMAN;
    // Only the first two texts below come from the catalogue. Easing names, button letters,
    // degrees and log levels are fixed strings and must read the same in every language.
    EXPECT_EQ(text_of(setting_bitgui_color_theme_get_string, 1), "Deutsch");
    EXPECT_EQ(text_of(setting_share_digital_get_string, 2), "Deutsch");
    EXPECT_EQ(text_of(setting_vev_animation_move_get_string, 1), "Easing Out Expo");
    EXPECT_EQ(text_of(setting_turbo_button_get_string, 2), "A");
    EXPECT_EQ(text_of(setting_rotation_get_string, 1), "90 deg");
    EXPECT_EQ(text_of(setting_log_level_get_string, 0), "0 (Debug)");
    msg_register_language(MSG_LANGUAGE_GERMAN, nullptr, nullptr);
}

TEST_F(SettingParticulars, FormattedTexts)
{
    // The slot is signed: -1 is the automatic slot and gets the added word, while 0 is an ordinary
    // slot shown as a bare number.
    int32_t slot = -1;
    setting_entry_t se{};
    se.value.integer = &slot;
    se.get_string_representation = setting_state_slot_get_string;
    EXPECT_EQ(value_text(&se), "-1 (Auto)");
    // Five bytes hold four characters and the terminator, so the cut falls inside the added word
    // and the result is still a terminated string.
    EXPECT_EQ(value_text(&se, 5), "-1 (");
    slot = 0;
    EXPECT_EQ(value_text(&se), "0");

    // Half of 255 is 127.5, and the text drops the fraction instead of rounding up to 128.
    float component = 0.5f;
    setting_entry_t ce{};
    ce.value.fraction = &component;
    ce.get_string_representation = setting_color_component_get_string;
    EXPECT_EQ(value_text(&ce), "127");

    // Special numbers and plain ones side by side. Monitor 0 is automatic, port 0 is shown
    // counting from one, and the cheat texts give the number in decimal and hexadecimal, as in 10
    // (A) and 255 (FF). Number 14 appears for two date styles because each handler has its own
    // numbering.
    struct
    {
        setting_get_string_t handler;
        uint32_t value;
        const char *expected;
    } cases[] = {
        {setting_monitor_index_get_string, 0, "0 (Auto)"},
        {setting_monitor_index_get_string, 2, "2"},
        {setting_crt_super_resolution_get_string, 1, "DYNAMIC"},
        {setting_crt_super_resolution_get_string, 1280, "1280"},
        {setting_port_get_string, 0, "1"},
        {setting_touch_scale_get_string, 2, "x2"},
        {setting_autosave_interval_get_string, 0, "OFF"},
        {setting_screensaver_timeout_get_string, 10, "10 seconds"},
        {setting_aspect_ratio_get_string, 23, "Custom"},
        {setting_aspect_ratio_get_string, 1, "16:9"},
        {setting_last_played_style_get_string, 14, "YYYY-MM-DD HH:MM:SS (AM/PM)"},
        {setting_timedate_style_get_string, 14, "HH:MM:SS"},
        {setting_cheat_search_exact_get_string, 10, "Equal to 10 (A)"},
        {setting_cheat_search_eqminus_get_string, 255, "Equal to Before -255 (FF)"},
        {setting_cheat_search_neq_get_string, 3, "Not Equal to Before"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_of(c.handler, c.value), c.expected) << c.value;

    // Changed only after the table above, whose last-played row expects dashes. The separator is
    // read when the text is made, so style 2 now shows dots.
    config_get_ptr()->uints.menu_timedate_date_separator = 2;
    EXPECT_EQ(text_of(setting_timedate_style_get_string, 2), "YYYY.MM.DD");

    // The aspect names are the video layer's table, whose square-pixel entry follows the content.
    video_driver_set_square_pixel_aspect(320, 240);
    // 320 by 240 reduces to 4:3 when both are divided by 80, and that ratio appears in the entry's
    // name.
    EXPECT_EQ(text_of(setting_aspect_ratio_get_string, 21), "1:1 PAR (4:3 DAR)");
}

TEST_F(SettingParticulars, PasswordsAndKeysShowOnlyTheMask)
{
    settings_t *s = config_get_ptr();
    setting_entry_t pe{};
    pe.value.string = s->arrays.cheevos_password;
    pe.get_string_representation = setting_password_get_string;
    // With neither password nor token there is nothing to hide, so the text is empty and the user
    // can see that nothing is stored.
    s->arrays.cheevos_token[0] = '\0';
    EXPECT_EQ(value_text(&pe), "");
    // A stored token alone is enough for the mask, although the entry's own string, the password,
    // is still empty.
    std::strcpy(s->arrays.cheevos_token, "token");
    EXPECT_EQ(value_text(&pe), "********");
    std::strcpy(s->arrays.cheevos_password, "secret");
    // The token goes away again, so this time the mask can come only from the password.
    s->arrays.cheevos_token[0] = '\0';
    EXPECT_EQ(value_text(&pe), "********");

    built_list built;
    for (const char *name :
         {"youtube_stream_key", "netplay_password", "menu_disable_kiosk_mode_password"})
    {
        setting_entry_t *e = built.find(name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(value_text(e), "") << name;
        // Seven characters here and six in "secret" above give the same eight stars: the mask does
        // not reveal the length.
        std::strcpy(e->value.string, "hunter2");
        EXPECT_EQ(value_text(e), "********") << name;
    }
}

TEST_F(SettingParticulars, ViewportSizeShowsItsMultipleOnlyWithAPicture)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *s = config_get_ptr();
    st->av_info.geometry.base_width = 320;
    st->av_info.geometry.base_height = 240;
    // 960 is exactly 3 times the base width of 320. One pixel more is no whole multiple, and the
    // text falls back to the plain number.
    EXPECT_EQ(text_of(setting_viewport_width_get_string, 960), "960 (3x)");
    EXPECT_EQ(text_of(setting_viewport_width_get_string, 961), "961");
    // An odd quarter turn swaps the sides, so the width is compared with the base height: 480 /
    // 240 = 2. Against 320 it would be no whole multiple.
    s->uints.video_rotation = 1;
    EXPECT_EQ(text_of(setting_viewport_width_get_string, 480), "480 (2x)");
    s->uints.video_rotation = 0;
    // No content: no multiple, and no division by a base size of 0.
    st->av_info.geometry.base_width = 0;
    st->av_info.geometry.base_height = 0;
    EXPECT_EQ(text_of(setting_viewport_width_get_string, 640), "640");
    EXPECT_EQ(text_of(setting_viewport_height_get_string, 480), "480");
}

TEST_F(SettingParticulars, ViewportSnapsToMultiplesOfTheContentAndLeavesItWithoutContent)
{
    built_list built;
    settings_t *s = config_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    // None of these sizes is a multiple of 320 or 240 and the position is not 0, so any snapping
    // would show.
    s->uints.custom_viewport_x = 5;
    s->uints.custom_viewport_width = 700;
    s->uints.custom_viewport_height = 500;
    setting_entry_t *integer = built.find("video_scale_integer");
    setting_entry_t *rotation = built.find("video_rotation");
    ASSERT_TRUE(integer && rotation);

    // Before content loads, toggling changes nothing of the viewport.
    setting_set_from_string(integer, "true");
    EXPECT_EQ(s->uints.custom_viewport_width, 700u);
    EXPECT_EQ(s->uints.custom_viewport_x, 5u);
    setting_set_from_string(rotation, "1");
    EXPECT_EQ(s->uints.custom_viewport_height, 500u);

    st->av_info.geometry.base_width = 320;
    st->av_info.geometry.base_height = 240;
    // Written directly, without the change handler, so the rotation goes back to 0 while the
    // viewport stays as it was.
    s->uints.video_rotation = 0;
    // The setting is already on from the first part, so it is switched off first to make turning
    // it on a real change.
    setting_set_from_string(integer, "false");
    setting_set_from_string(integer, "true");
    EXPECT_EQ(s->uints.custom_viewport_x, 0u);
    // Sizes are rounded up here. 700 lies between 2 and 3 times 320 and becomes 960, 500 lies
    // between 2 and 3 times 240 and becomes 720, and the position goes to 0.
    EXPECT_EQ(s->uints.custom_viewport_width, 960u);
    EXPECT_EQ(s->uints.custom_viewport_height, 720u);
    // The custom aspect ratio has to follow the snapped size, or the picture would be drawn with
    // the proportions of the old viewport.
    EXPECT_FLOAT_EQ(video_driver_get_custom_aspect_ratio(), 960.0f / 720.0f);
    // A quarter turn: whole multiples of the turned picture, rounded down.
    setting_set_from_string(rotation, "1");
    // The turned picture is 240 wide, and 960 is already 4 times that, so the width stays.
    EXPECT_EQ(s->uints.custom_viewport_width, 960u);
    // The turned picture is 320 high, and 720 holds that twice, which gives 640. Rounding up as
    // before would have given 960.
    EXPECT_EQ(s->uints.custom_viewport_height, 640u);
}

TEST_F(SettingParticulars, ViewportStepsByThePictureWithIntegerScaling)
{
    settings_t *s = config_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    st->av_info.geometry.base_width = 320;
    st->av_info.geometry.base_height = 240;
    // The entry can stay empty, because these adjusters work on the viewport in the settings and
    // not on a value the entry points to.
    setting_entry_t e{};
    s->uints.custom_viewport_width = 700;
    s->bools.video_scale_integer = true;
    // Each step takes off one base width: 700 - 320 = 380, then 380 - 320 = 60. A third step would
    // go below zero, so the width stays at 60.
    for (uint32_t expected : {380u, 60u, 60u})
    {
        setting_viewport_width_action_left(&e, 0, false);
        EXPECT_EQ(s->uints.custom_viewport_width, expected);
    }
    // A step right adds one base width without snapping to a multiple: 60 + 320 = 380.
    setting_viewport_width_action_right(&e, 0, false);
    EXPECT_EQ(s->uints.custom_viewport_width, 380u);
    // Without integer scaling the step is a single pixel, even though content is loaded.
    s->bools.video_scale_integer = false;
    s->uints.custom_viewport_width = 700;
    setting_viewport_width_action_left(&e, 0, false);
    EXPECT_EQ(s->uints.custom_viewport_width, 699u);
    // The sizes are unsigned, so a step down from 0 must not wrap to a huge number. The height
    // ends at 1, the smallest size allowed.
    s->uints.custom_viewport_height = 0;
    setting_viewport_height_action_left(&e, 0, false);
    EXPECT_EQ(s->uints.custom_viewport_height, 1u);
}

TEST_F(SettingParticulars, DriverChoicesCycleAndSkipTheNullMenu)
{
    // The menu drivers are ziva, zuviv, bitgui, vev and the null driver, which LEFT and RIGHT skip.
    built_list built;
    setting_entry_t *menu = built.find("menu_driver");
    ASSERT_NE(menu, nullptr);
    // Puts the starting driver straight into the entry's string, makes one step left or right and
    // returns the name it lands on. The wrap-around choice is set on every call, so the cases do
    // not depend on their order.
    auto step = [&](const char *from, bool right, bool wrap)
    {
        config_get_ptr()->bools.menu_navigation_wraparound_enable = wrap;
        std::strcpy(menu->value.string, from);
        (right ? menu->action_right : menu->action_left)(menu, 0, false);
        return std::string(menu->value.string);
    };
    EXPECT_EQ(step("zuviv", true, false), "bitgui");
    // The null driver stands after vev, so wrapping has to pass over it to reach the first driver.
    // In the next case, without wrapping, vev is the end of the list.
    EXPECT_EQ(step("vev", true, true), "ziva");
    EXPECT_EQ(step("vev", true, false), "vev");
    EXPECT_EQ(step("ziva", false, true), "vev");
    // Kept as it stands: LEFT on the first driver without wrap-around selects the second.
    EXPECT_EQ(step("ziva", false, false), "zuviv");
    EXPECT_EQ(step("bitgui", false, false), "zuviv");

    // A class that keeps "null": an audio driver list of one driver and the null driver.
    static audio_driver named = {};
    // Driver and list are static because the audio code keeps using the installed list after the
    // call that sets it.
    named.ident = "only";
    const audio_driver *null_driver = nullptr;
    // The real null driver is looked up in the current list, which ends with a null pointer. This
    // must happen before the list is replaced below.
    for (const audio_driver *const *d = audio_driver_list(); *d; d++)
        if (std::strcmp((*d)->ident, "null") == 0)
            null_driver = *d;
    ASSERT_NE(null_driver, nullptr);
    static const audio_driver *list[3];
    list[0] = &named;
    list[1] = null_driver;
    list[2] = nullptr;
    // The menu list was built before this change. The steps below still follow the new drivers, so
    // the adjuster reads the list at the time of the step.
    audio_driver_set_list(list);
    setting_entry_t *audio = built.find("audio_driver");
    auto audio_step = [&](const char *from, bool wrap)
    {
        config_get_ptr()->bools.menu_navigation_wraparound_enable = wrap;
        std::strcpy(audio->value.string, from);
        audio->action_right(audio, 0, false);
        return std::string(audio->value.string);
    };
    // Unlike the menu class, this step stops on the null driver. From there it wraps to the first
    // driver or stays, depending on the setting.
    EXPECT_EQ(audio_step("only", false), std::string(list[1]->ident));
    EXPECT_EQ(audio_step(list[1]->ident, true), "only");
    EXPECT_EQ(audio_step(list[1]->ident, false), std::string(list[1]->ident));
    // Removes the two-entry list again, so that later tests do not step through it.
    audio_driver_set_list(nullptr);
}

TEST_F(SettingParticulars, RelayResolutionAndDeviceNameSteps)
{
    char relay[16] = "nyc";
    setting_entry_t r{};
    r.value.string = relay;
    // The adjuster writes the new name into the caller's buffer, so the entry has to carry the
    // buffer's size.
    r.size = sizeof(relay);
    // "nyc" is the first relay and "saopaulo" the last, so a step left from the first wraps to the
    // end and the step right wraps back.
    setting_mitm_server_action_left(&r, 0, false);
    EXPECT_STREQ(relay, "saopaulo");
    setting_mitm_server_action_right(&r, 0, false);
    EXPECT_STREQ(relay, "nyc");
    // A name that is not in the relay list has no neighbours; the step right starts over at the
    // first relay.
    std::strcpy(relay, "elsewhere");
    setting_mitm_server_action_right(&r, 0, false);
    EXPECT_STREQ(relay, "nyc");
    EXPECT_STREQ(setting_relay_location_description("montreal"), "Montreal, Canada");

    uint32_t super = 1280;
    setting_entry_t c{};
    c.value.unsigned_integer = &super;
    // The step right leaves 1280 as it is. 3840 and 0 are the two ends of the cycle, so one step
    // leads from either to the other.
    setting_crt_super_resolution_action_right(&c, 0, false);
    EXPECT_EQ(super, 1280u);
    super = 3840;
    setting_crt_super_resolution_action_right(&c, 0, false);
    EXPECT_EQ(super, 0u);
    setting_crt_super_resolution_action_left(&c, 0, false);
    EXPECT_EQ(super, 3840u);

    // No device list is filled: the device adjusters leave the value.
    char device[32] = "Off";
    setting_entry_t d{};
    d.value.string = device;
    d.size = sizeof(device);
    // With no list to step through, the adjusters return -1 for "nothing done" and must not
    // overwrite the stored name.
    EXPECT_EQ(setting_audio_device_action_right(&d, 0, false), -1);
    EXPECT_EQ(setting_midi_input_action_left(&d, 0, false), -1);
    EXPECT_STREQ(device, "Off");
}

TEST_F(SettingParticulars, PerUserIndexesAndTheDeviceTypeWithAndWithoutACore)
{
    built_list built;
    settings_t *s = config_get_ptr();
    setting_entry_t *mouse = built.find("input_player1_mouse_index");
    setting_entry_t *pad = built.find("input_player1_joypad_index");
    setting_entry_t *type = built.find("input_vantric_device_p1");
    setting_entry_t *analog = built.find("input_player2_analog_dpad_mode");
    ASSERT_TRUE(mouse && pad && type && analog);

    // Sixteen mouse indexes, 0 to 15, form a ring, so left from 0 gives 15 and right from 15 gives
    // 0.
    s->uints.input_mouse_index[0] = 0;
    mouse->action_left(mouse, 0, false);
    EXPECT_EQ(s->uints.input_mouse_index[0], 15u);
    mouse->action_right(mouse, 0, false);
    EXPECT_EQ(s->uints.input_mouse_index[0], 0u);

    // Two pads present: index 5 steps back to 1; none present: LEFT does not act.
    std::strcpy(input_device_info_get(0)->name, "Pad A");
    std::strcpy(input_device_info_get(1)->name, "Pad B");
    s->uints.input_joypad_index[0] = 5;
    // An index beyond the pads present does not count down one at a time through empty slots. From
    // 5 it goes straight to the last pad, 1.
    EXPECT_EQ(pad->action_left(pad, 0, false), 0);
    EXPECT_EQ(s->uints.input_joypad_index[0], 1u);
    // The first step goes from 1 to 2, one past the last pad, which means "Disabled". The second
    // step stays there, because this index does not wrap.
    pad->action_right(pad, 0, false);
    pad->action_right(pad, 0, false);
    EXPECT_EQ(s->uints.input_joypad_index[0], 2u);
    EXPECT_EQ(value_text(pad), "Disabled");
    s->uints.input_joypad_index[0] = 1;
    EXPECT_EQ(value_text(pad), "Pad B");
    // A pad counts as present by its name, so clearing both names removes them from the adjuster's
    // view, and also from that of later tests.
    input_device_info_get(0)->name[0] = input_device_info_get(1)->name[0] = '\0';
    EXPECT_EQ(pad->action_left(pad, 0, false), -1);

    s->uints.input_analog_dpad_mode[1] = 0;
    // The mode belongs to the second user, whose index is 1. A step left from 0 wraps to 2, and
    // START then puts back 0.
    analog->action_left(analog, 0, false);
    EXPECT_EQ(s->uints.input_analog_dpad_mode[1], 2u);
    EXPECT_EQ(analog->action_start(analog), 0);
    EXPECT_EQ(s->uints.input_analog_dpad_mode[1], 0u);

    // Without a bound core the device is stored and remembered and the core is not called.
    frontend_state_t *st = frontend_state_get_ptr();
    // A copy of all the core's entry points, put back at the end, because the lines below replace
    // some of them in the shared state.
    core_entry_points saved_core = st->core;
    st->core.symbols_inited = false;
    st->core.vexa_set_controller_port_device = nullptr;
    // Without a core's own list the cycle holds 0, 1 and 5: left from 1 gives "None", and the next
    // step wraps to 5.
    s->uints.input_vantric_device[0] = 1;
    EXPECT_EQ(type->action_left(type, 0, false), 0);
    EXPECT_EQ(s->uints.input_vantric_device[0], 0u);
    // The table of devices per port is updated even with no core to call, so it agrees with the
    // setting.
    EXPECT_EQ(core_port_devices()[0], 0u);
    EXPECT_EQ(value_text(type), "None");
    type->action_left(type, 0, false);
    EXPECT_EQ(s->uints.input_vantric_device[0], 5u);
    EXPECT_EQ(value_text(type), "VexaPad with Analog");

    // A core that describes port 0 with 1, 5 and 257: LEFT goes 1, 0, 257, 5; START applies only
    // the joypad, the configuration's default.
    static std::vector<std::pair<unsigned, unsigned>> calls;
    calls.clear();
    st->core.symbols_inited = true;
    // The entry point is a plain function pointer, so the lambda cannot capture anything and
    // records its calls in the static vector.
    st->core.vexa_set_controller_port_device = [](unsigned port, unsigned device) {
        calls.push_back({port, device});
    };
    static const vexa_controller_description descs[] = {
        {"Pad", 1}, {"Analog", 5}, {"Mouse Pad", 257}};
    static const vexa_controller_info info[2] = {{descs, 3}, {descs, 1}};
    core_system_t *sys = core_system_get();
    vexa_controller_info *saved_info = sys->controller_info;
    unsigned saved_count = sys->num_controller_info;
    // The field takes a non-const pointer, hence the cast. The arrays are static and the old
    // pointer and count are put back below, so the shared state never refers to a list that is
    // gone.
    sys->controller_info = const_cast<vexa_controller_info *>(info);
    sys->num_controller_info = 2;
    s->uints.input_vantric_device[0] = 1;
    // Device 0 is part of the cycle although the core does not describe it. Left from it wraps to
    // the last description, 257, and then goes back to 5.
    for (unsigned expected : {0u, 257u, 5u})
    {
        type->action_left(type, 0, false);
        EXPECT_EQ(s->uints.input_vantric_device[0], expected);
    }
    // The core's own name for device 5 now replaces the general "VexaPad with Analog" shown
    // without a core.
    EXPECT_EQ(value_text(type), "Analog");
    // Drops the calls made by the steps above, so that only those made by START are checked.
    calls.clear();
    EXPECT_EQ(type->action_start(type), 0);
    EXPECT_EQ(s->uints.input_vantric_device[0], 1u);
    // Needed before the loop, which would also succeed if START had never called the core.
    ASSERT_FALSE(calls.empty());
    for (const auto &call : calls)
        EXPECT_EQ(call, (std::pair<unsigned, unsigned>{0, 1}));
    sys->controller_info = saved_info;
    sys->num_controller_info = saved_count;
    st->core = saved_core;
}

TEST_F(SettingParticulars, ChangeHandlersReachTheirSubsystems)
{
    built_list built;
    settings_t *s = config_get_ptr();

    // The log level decides which lines the log writes.
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output(capture_log);
    setting_entry_t *level = built.find("frontend_log_level");
    ASSERT_NE(level, nullptr);
    setting_set_from_string(level, "3");
    // Changing the level may itself write to the log, so the capture is emptied before the two
    // test lines.
    take_log();
    log_info("quiet line\n");
    log_error("loud line\n");
    std::string written = take_log();
    EXPECT_EQ(written.find("quiet line"), std::string::npos);
    EXPECT_NE(written.find("loud line"), std::string::npos);
    // Level 3 held back the information line and level 1 lets it through, which shows that the
    // change takes effect at once and in both directions.
    setting_set_from_string(level, "1");
    log_info("quiet line\n");
    EXPECT_NE(take_log().find("quiet line"), std::string::npos);
    log_set_debugger_output(nullptr);
    if (!verbose)
        verbosity_disable();

    // Threaded video asks the task queue to run threaded.
    setting_entry_t *threaded = built.find("video_threaded");
    ASSERT_NE(threaded, nullptr);
    // A change also runs the command its entry names. With 0 there is none, and only the handler's
    // effect on the task queue is tested.
    threaded->command = 0;
    setting_set_from_string(threaded, "true");
    EXPECT_TRUE(task_queue_is_threaded());
    setting_set_from_string(threaded, "false");
    EXPECT_FALSE(task_queue_is_threaded());

    // The rewind step sets the buffer entry's step; the search size the value ranges.
    setting_entry_t *step = built.find("rewind_buffer_size_step");
    setting_set_from_string(step, "3");
    // The step is typed in units of 1048576, so 3 becomes 3145728 in the other entry. The change
    // is seen through the same built list, without building it again.
    EXPECT_FLOAT_EQ(built.find("rewind_buffer_size")->step, 3.0f * 1048576.0f);

    // A rate-control delta below the threshold turns rate control off and the working delta to
    // 0, while the setting keeps what was typed.
    setting_entry_t *delta = built.find("audio_rate_control_delta");
    setting_set_from_string(delta, "0.0004");
    EXPECT_FALSE(s->bools.audio_rate_control);
    EXPECT_FLOAT_EQ(audio_driver_get_rate_control_delta(), 0.0f);
    EXPECT_FLOAT_EQ(*delta->value.fraction, 0.0004f);
    // The result is not used. The lookup is made to show that it does not replace the typed value
    // with the working delta of 0.
    setting_find_by_name("audio_rate_control_delta");
    EXPECT_FLOAT_EQ(*delta->value.fraction, 0.0004f);
    setting_set_from_string(delta, "0.006");
    EXPECT_TRUE(s->bools.audio_rate_control);
    EXPECT_FLOAT_EQ(audio_driver_get_rate_control_delta(), 0.006f);

    // A manual-scan system name loses the characters a file name cannot hold.
    setting_entry_t *custom = built.find("manual_content_scan_system_name_custom");
    // Each of the four characters ':', '*', '|' and '?' becomes one underscore, so the name keeps
    // its length.
    setting_set_from_string(custom, "Nin:ten*do|64?");
    EXPECT_STREQ(custom->value.string, "Nin_ten_do_64_");
}

// The Manual Scan rows edit what the scan task reads: a change made in the menu reaches the next
// scan, and building the list again (each time the menu opens it) keeps it.
TEST_F(SettingParticulars, ManualScanRowsEditTheScansOwnSettings)
{
    manual_content_scan_reset();
    // Points to the scan's own settings. It is taken before the lists are built and read after
    // them, so the checks see what the scan task would see.
    manual_content_scan_settings *scan = manual_content_scan_get_ptr();
    {
        // The inner block ends the first list before the second is built, as when the menu is
        // closed and opened again.
        built_list built;
        const struct
        {
            const char *name;
            const char *value;
        } rows[] = {
            {"manual_content_scan_search_archives", "true"},
            {"manual_content_scan_search_recursively", "false"},
            {"manual_content_scan_dat_file_filter", "true"},
            {"manual_content_scan_overwrite", "true"},
            {"manual_content_scan_file_exts", "Z64, .n64"},
            {"manual_content_scan_system_name_custom", "My N64"},
        };
        for (const auto &row : rows)
        {
            setting_entry_t *e = built.find(row.name);
            ASSERT_NE(e, nullptr) << row.name;
            setting_set_from_string(e, row.value);
        }
    }
    // Building the list must not write default values over the edits, which is why the checks come
    // only after this second list.
    built_list again;
    EXPECT_TRUE(scan->search_archives);
    EXPECT_FALSE(scan->search_recursively);
    EXPECT_TRUE(scan->filter_dat_content);
    EXPECT_TRUE(scan->overwrite_playlist);
    // The typed list is put into the form the scan uses: lower case, no dots or spaces, and '|'
    // between the extensions.
    EXPECT_STREQ(scan->file_exts_custom, "z64|n64");
    EXPECT_STREQ(scan->system_name_custom, "My N64");
    manual_content_scan_reset();
}

// A WAV file of 16-bit stereo silence at 48000 Hz.
void write_silent_wav(const std::string &path, uint32_t frames)
{
    // A frame is two channels of two bytes each, so the 4800 frames used below are 19200 bytes, a
    // tenth of a second.
    uint32_t data = frames * 4;
    // WAV numbers are stored with the low byte first. Shifting the bytes out gives that order
    // whatever the machine's own byte order is.
    auto u32 = [](std::string &out, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            out += (char)((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [](std::string &out, uint32_t v)
    {
        out += (char)(v & 0xFF);
        out += (char)((v >> 8) & 0xFF);
    };
    std::string w = "RIFF";
    // The RIFF size leaves out its own first 8 bytes. What follows is 4 for "WAVE", 24 for the
    // format chunk and 8 for the data header, 36 in all, plus the samples.
    u32(w, 36 + data);
    w += "WAVEfmt ";
    u32(w, 16);
    // Format 1 is uncompressed PCM, followed by the channel count.
    u16(w, 1);
    u16(w, 2);
    u32(w, 48000);
    // Bytes per second: 48000 frames of 4 bytes, which is 192000.
    u32(w, 48000 * 4);
    u16(w, 4);
    u16(w, 16);
    w += "data";
    u32(w, data);
    w += std::string(data, '\0');
    // Binary mode keeps the bytes unchanged on every platform. The stream is a temporary, so the
    // file is closed, and complete, when the function returns.
    std::ofstream(path, std::ios::binary) << w;
}

TEST_F(SettingParticulars, TheMenuMusicSettingStartsAndStopsTheMusicAtOnce)
{
    built_list built;
    settings_t *s = config_get_ptr();
    std::filesystem::path dir =
        std::filesystem::path(std::getenv("QV_TEST_HOME") ? std::getenv("QV_TEST_HOME") : "/tmp") /
        "menu_music";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "sounds");
    // The music is found by its place under the assets directory, so both the folder and the file
    // name matter.
    write_silent_wav((dir / "sounds" / "bgm.wav").string(), 4800);
    std::snprintf(s->paths.assets_directory, sizeof(s->paths.assets_directory), "%s", dir.c_str());
    s->bools.audio_enable_menu = true;
    s->bools.audio_enable_menu_bgm = false;
    // The queue runs without a thread, so a load makes progress only when run_tasks is called. The
    // last case below depends on this to switch the music off while its load is still waiting.
    task_queue_init(false, nullptr);
    audio_mixer_deinit();
    audio_mixer_set_output_rate(48000);
    // Gives the waiting tasks up to 20 turns, which is enough for the load of this short file to
    // finish.
    auto run_tasks = []
    {
        for (int i = 0; i < 20; i++)
            task_queue_check();
    };
    // Asks the mixer for the state of the music's slot on each call, so every check sees the
    // current state and not an earlier copy.
    auto music = []
    {
        audio_mixer_slot_info_t info{};
        audio_mixer_slot_info(AUDIO_MIXER_SYSTEM_SLOT_BGM, &info);
        return info;
    };
    setting_entry_t *bgm = built.find("menu_sound_bgm");
    ASSERT_NE(bgm, nullptr);

    // Off when the menu sounds were loaded: turning it on loads the music, which then plays.
    setting_set_from_string(bgm, "true");
    run_tasks();
    EXPECT_TRUE(music().has_sound);
    EXPECT_EQ(music().state, AUDIO_STREAM_STATE_PLAYING_LOOPED);
    // Off stops it and keeps it loaded; on plays it again without a load.
    setting_set_from_string(bgm, "false");
    EXPECT_TRUE(music().has_sound);
    EXPECT_FALSE(music().playing);
    EXPECT_EQ(music().state, AUDIO_STREAM_STATE_STOPPED);
    // No tasks are run after this change, so the music can play only because it was still loaded.
    setting_set_from_string(bgm, "true");
    EXPECT_EQ(music().state, AUDIO_STREAM_STATE_PLAYING_LOOPED);
    // With the menu sounds off the setting changes nothing.
    s->bools.audio_enable_menu = false;
    // The setting does become false here, but the handler leaves the running music alone.
    setting_set_from_string(bgm, "false");
    EXPECT_EQ(music().state, AUDIO_STREAM_STATE_PLAYING_LOOPED);
    s->bools.audio_enable_menu = true;

    // Turned off again before its load ends: the music is loaded but does not play.
    audio_mixer_deinit();
    // The mixer was just emptied, so turning the music on has to load it anew. Both changes come
    // before any task runs, and the end of the load must therefore look at the setting again
    // before it starts playing.
    setting_set_from_string(bgm, "true");
    setting_set_from_string(bgm, "false");
    run_tasks();
    EXPECT_TRUE(music().has_sound);
    EXPECT_EQ(music().state, AUDIO_STREAM_STATE_STOPPED);

    audio_mixer_deinit();
    task_queue_shutdown(0, nullptr);
}

TEST_F(SettingParticulars, ChangingTheAchievementsNameEmptiesPasswordAndTokenInTheFile)
{
    std::string dir = std::string(std::getenv("XDG_DATA_HOME")) + "/cheevos";
    std::filesystem::create_directories(dir);
    std::string cfg = dir + "/quorvane.cfg";
    settings_t *s = config_get_ptr();
    std::strcpy(s->arrays.cheevos_username, "player");
    std::strcpy(s->arrays.cheevos_password, "secret");
    std::strcpy(s->arrays.cheevos_token, "token123");
    // The first save puts the password and token into the file, so the later check proves that
    // they were overwritten and not merely never written.
    ASSERT_TRUE(config_save_file(cfg.c_str()));
    built_list built;
    setting_entry_t *name = built.find("cheevos_username");
    ASSERT_NE(name, nullptr);
    // The same name still empties both.
    setting_set_from_string(name, "player");
    EXPECT_STREQ(s->arrays.cheevos_password, "");
    EXPECT_STREQ(s->arrays.cheevos_token, "");
    // The change empties the values in memory; this second save carries that into the file.
    ASSERT_TRUE(config_save_file(cfg.c_str()));
    config_file_t *file = config_file_new_from_path_to_string(cfg.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(config_get_value(file, "cheevos_username"), "player");
    // The key has to be in the file with an empty value. If it were missing there would be no
    // string to compare and the check would fail.
    EXPECT_STREQ(config_get_value(file, "cheevos_password"), "");
    EXPECT_STREQ(config_get_value(file, "cheevos_token"), "");
    config_file_free(file);
}

// After its own work a change runs the command its setting names, whichever subsystem the
// setting belongs to (or none), except where that work already did what is needed: a refresh
// rate is applied at once and its command is not run.
TEST_F(SettingParticulars, ChangesRunTheSettingsCommandUnlessTheirWorkReplacesIt)
{
    built_list built;
    settings_t *s = config_get_ptr();
    struct
    {
        const char *name;
        bool runs_command;
    } const cases[] = {
        {"video_refresh_rate_auto", false},
        {"midi_volume", true},
        {"cheevos_password", true},
        {"video_font_size", true},
    };
    for (const auto &c : cases)
    {
        setting_entry_t *e = built.find(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        // The command and flags are kept and put back after each round, because the loop lends the
        // entry a different command for the check.
        uint32_t command = e->command;
        uint64_t flags = e->flags;
        // A command whose effect shows: the frame rate display turns over.
        e->command = COMMAND_FPS_TOGGLE;
        e->flags |= SETTING_FLAG_COMMAND_ON_CHANGE;
        bool shown = s->bools.fps_show;
        // The handler is called directly and the value is not altered, so a turned display can
        // come only from the command.
        setting_general_write_handler(e);
        // The display must turn over exactly when the row says the command runs, so both a missing
        // command and an unwanted one fail.
        EXPECT_EQ(s->bools.fps_show != shown, c.runs_command) << c.name;
        s->bools.fps_show = shown;
        e->command = command;
        e->flags = flags;
    }
}

TEST_F(SettingParticulars, NoHandlerWritesASecretToTheLog)
{
    bool verbose = verbosity_is_enabled();
    verbosity_enable();
    // Level 0 lets even debug lines through, so a secret written at any level would be captured.
    log_set_level(0);
    log_set_debugger_output(capture_log);
    take_log();
    {
        built_list built;
        for (const char *name :
             {"cheevos_password", "youtube_stream_key", "twitch_stream_key", "facebook_stream_key",
              "netplay_password", "netplay_spectate_password", "menu_disable_kiosk_mode_password",
              "content_show_settings_password"})
        {
            setting_entry_t *e = built.find(name);
            ASSERT_NE(e, nullptr) << name;
            setting_set_from_string(e, "s3cr3t-value");
            // Announces the change once more on its own, so that its output is captured along with
            // that of setting the value.
            setting_notify_change(e);
        }
    }
    // Looked at only after the list is gone, so anything written while it was taken down is
    // searched too.
    EXPECT_EQ(take_log().find("s3cr3t-value"), std::string::npos);
    log_set_debugger_output(nullptr);
    log_set_level(1);
    if (!verbose)
        verbosity_disable();
}

// START on a bind entry puts back the bind's default key (the first user's table for the first
// user, the shared table for the others), drops the pad and mouse parts, and moves the key in the
// bitmap of bound keys; the user's "Reset to Default Controls" does it for the 24 pad binds.
TEST_F(SettingParticulars, BindResetsPutBackTheDefaultKeys)
{
    input_config_reset_binds();
    built_list built;
    setting_entry_t *hotkey = built.find("load_state");
    setting_entry_t *p2_a = built.find("p2_a");
    setting_entry_t *p1_a = built.find("p1_a");
    ASSERT_NE(hotkey, nullptr);
    ASSERT_NE(p2_a, nullptr);
    ASSERT_NE(p1_a, nullptr);
    // The entry points into the first user's bind table and holds no copy, so an edit through
    // either is seen by both. The position is the bind type counted from the first one.
    EXPECT_EQ(hotkey->value.keybind,
              &input_binds_get(0)[hotkey->bind_type - SETTING_BIND_TYPE_FIRST]);

    input_bind_t *b = hotkey->value.keybind;
    const unsigned f4 = input_config_key_from_name("f4");
    const unsigned g = input_config_key_from_name("g");
    // Every part of the bind gets a value other than its default, so that each part the reset
    // should restore can be checked.
    b->key = g;
    b->joykey = 3;
    b->joyaxis = AXIS_POS(1);
    b->mbutton = 2;
    // Writing the key into the bind does not touch the bitmap, so the bit is set by hand.
    // Otherwise the check that the reset clears it would prove nothing.
    input_key_set_bound(g, true);
    ASSERT_EQ(hotkey->action_start(hotkey), 0);
    EXPECT_EQ(b->key, f4);
    EXPECT_EQ(b->joykey, NO_BTN);
    EXPECT_EQ(b->joyaxis, AXIS_NONE);
    EXPECT_EQ(b->mbutton, NO_BTN);
    EXPECT_FALSE(input_key_is_bound(g));
    EXPECT_TRUE(input_key_is_bound(f4));

    // The second user's default table has no keys; the first user's "a" is on 'x'.
    p2_a->value.keybind->key = g;
    ASSERT_EQ(p2_a->action_start(p2_a), 0);
    // 0 means no key, so for this user a reset empties the bind instead of giving it the first
    // user's key.
    EXPECT_EQ(p2_a->value.keybind->key, 0u);
    // Position 8 in the table is the "a" button, the same bind that p1_a points to.
    input_binds_get(0)[8].key = g;
    input_binds_get(0)[8].joykey = 1;
    setting_entry_t reset{};
    // The reset takes the user from this field, and 0 is the first user.
    reset.index_offset = 0;
    ASSERT_EQ(setting_bind_defaults_action_ok(&reset, 0, false), 0);
    EXPECT_EQ(p1_a->value.keybind->key, input_config_key_from_name("x"));
    EXPECT_EQ(p1_a->value.keybind->joykey, NO_BTN);
    // The hotkeys past the 24 pad binds are left alone.
    EXPECT_EQ(b->key, f4);
    // The bind tables are shared by all tests, so they are left at their defaults.
    input_config_reset_binds();
}
