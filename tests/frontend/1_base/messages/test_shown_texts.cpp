// What the player reads in each language: the labels of the bind list, the captions of the
// controls help and the state messages come from the current language's table wherever that
// table has the text, and from English everywhere else.
#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "5_host/state/savestate_cmd.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The text a language shows for an id: its own where it has one, English otherwise.
std::string shown(uint32_t lang, uint32_t id)
{
    // An id the language has no text for is answered with the string "null", not a null pointer,
    // so the test is a string compare. For such an id the result is the English text.
    const char *own = msg_text_lang(lang, id);
    return std::strcmp(own, "null") != 0 ? own : msg_text_en(id);
}

// Puts the shared language setting back to English when the test's scope ends. That includes the
// early return of a failed ASSERT, which would otherwise leave the last tested language set for
// the tests that follow.
struct LanguageRestorer
{
    ~LanguageRestorer()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    }
};

// Builds the controls help in whatever language is current, so the caller sets the language first.
std::string controls_help()
{
    // The dialog is shared state: its type selects the controls help for the build and goes back
    // to MENU_HELP_NONE afterwards, so no help screen stays selected after the call.
    menu_dialog_t *dialog = menu_dialog_get_ptr();
    dialog->current_type = MENU_HELP_CONTROLS;
    char text[8192] = "";
    menu_help_text_build(dialog, text, sizeof(text), 0);
    dialog->current_type = MENU_HELP_NONE;
    return text;
}

// Runs a setting's text handler on one value without a real setting behind it. The entry points at
// the by-value parameter, so that pointer holds only until this function returns.
std::string value_text(setting_get_string_t handler, uint32_t value)
{
    setting_entry_t e{};
    e.value.unsigned_integer = &value;
    char buf[64] = "";
    handler(&e, buf, sizeof(buf));
    return buf;
}
} // namespace

TEST(ShownTexts, BindLabelsControlsHelpAndStateMessagesFollowTheLanguage)
{
    LanguageRestorer restore;
    // The controls help's captions, in the order the screen lists them.
    const uint32_t captions[] = {MSG_ID_CONTROLS_SCROLL_UP,
                                 MSG_ID_CONTROLS_SCROLL_DOWN,
                                 MSG_ID_CONFIRM,
                                 MSG_ID_BACK,
                                 MSG_ID_CONTROLS_INFO,
                                 MSG_ID_CONTROLS_START,
                                 MSG_ID_CONTROLS_TOGGLE_MENU,
                                 MSG_ID_CONTROLS_QUIT,
                                 MSG_ID_CONTROLS_TOGGLE_KEYBOARD};
    // Counts the labels that come from a table other than English. Without it the loop would also
    // pass if every language fell back to English for every label.
    size_t translated_labels = 0;
    for (uint32_t lang = 0; lang < MSG_LANGUAGE_LAST; lang++)
    {
        SCOPED_TRACE(lang);
        *msg_language_get_ptr() = lang;
        for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
        {
            // A failed ASSERT leaves the whole test here, because a bad id or a missing English
            // label would make the comparison below meaningless.
            const uint32_t id = input_bind_desc_get(i)->label;
            ASSERT_LT(id, 5000u) << i;
            ASSERT_STRNE(msg_text_en(id), "null") << "bind " << i << " has no English label";
            EXPECT_EQ(input_bind_desc_get_label(i), shown(lang, id)) << "bind " << i;
            translated_labels +=
                lang != MSG_LANGUAGE_ENGLISH && std::strcmp(msg_text_lang(lang, id), "null") != 0;
        }

        const std::string help = controls_help();
        // Each search starts behind the previous match, so the captions must appear in the listed
        // order and not merely be present. A missing caption leaves the position alone, and the
        // ones after it are still looked for.
        size_t at = 0;
        for (uint32_t id : captions)
        {
            const std::string caption = "[" + shown(lang, id) + "]: ";
            const size_t found = help.find(caption, at);
            EXPECT_NE(found, std::string::npos) << caption << " in\n" << help;
            if (found != std::string::npos)
                at = found + caption.size();
        }

        // The expected answer is the one for an undo with nothing loaded, so this step relies on
        // no state having been loaded earlier in the process.
        char msg[256] = "";
        command_undo_load_state(msg, sizeof(msg));
        EXPECT_EQ(msg, shown(lang, MSG_ID_NO_STATE_HAS_BEEN_LOADED_YET));
    }
    EXPECT_GT(translated_labels, 0u);

    *msg_language_get_ptr() = MSG_LANGUAGE_GERMAN;
    // The loop compares against the same tables the code reads, so a wrong text there would agree
    // with itself. These literals pin a few texts independently.
    EXPECT_STREQ(input_bind_desc_get_label(2), "Select-Taste");
    const std::string de = controls_help();
    EXPECT_NE(de.find("[Bestätigen]: "), std::string::npos) << de;
    EXPECT_NE(de.find("[Zurück]: "), std::string::npos) << de;
    // The translated caption has to replace the English one, not stand beside it.
    EXPECT_EQ(de.find("[Confirm]"), std::string::npos) << de;

    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    EXPECT_STREQ(input_bind_desc_get_label(0), "B Button (Down)");
    // INPUT_BIND_COUNT is one past the last bind. EXPECT_STREQ against nullptr passes only for a
    // null pointer, so an empty label would fail.
    EXPECT_STREQ(input_bind_desc_get_label(INPUT_BIND_COUNT), nullptr);
    const std::string en = controls_help();
    EXPECT_NE(en.find("[Scroll Up]: "), std::string::npos) << en;
    EXPECT_NE(en.find("[Toggle Keyboard]: "), std::string::npos) << en;
}

// Each number holds one text, and the settings that show those texts ask for that number: the
// numbers 1 to 16 at 4772-4787, the menu's scale factors and aspect ratios at 4412-4429, "OFF"
// at 4430 (aspect lock) and 4434 (particle effect), and "Information" at 4602.
TEST(ShownTexts, NumbersScaleFactorsAndOffWordsHoldTheirOwnIds)
{
    LanguageRestorer restore;
    // Port 0 pairs id 4772 with "1" and port 15 pairs id 4787 with "16": the text is one higher
    // than the offset.
    for (uint32_t port = 0; port < 16; port++)
        EXPECT_EQ(msg_text_en(4772 + port), std::to_string(port + 1));
    const char *scales[] = {"Auto", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"};
    for (uint32_t i = 0; i < 9; i++)
        EXPECT_STREQ(msg_text_en(4412 + i), scales[i]);
    const char *ratios[] = {"4:3",
                            "16:9",
                            "16:9 (Centered)",
                            "16:10",
                            "16:10 (Centered)",
                            "3:2",
                            "3:2 (Centered)",
                            "5:3",
                            "5:3 (Centered)"};
    for (uint32_t i = 0; i < 9; i++)
        EXPECT_STREQ(msg_text_en(4421 + i), ratios[i]);
    EXPECT_STREQ(msg_text_en(4430), "OFF");
    EXPECT_STREQ(msg_text_en(4434), "OFF");
    EXPECT_STREQ(msg_text_en(4602), "Information");

    // Pairs a handler and a raw value with the id whose text it must show. The upscale level
    // counts from 1, so level 1 gives 4412 and level 9 gives 4420, while the aspect ratio counts
    // from 0, so 8 gives 4429. Rumble port values 16 and 40 both show the text for all ports, so
    // values past the sixteen single ports share one answer.
    struct
    {
        setting_get_string_t handler;
        uint32_t value;
        uint32_t id;
    } users[] = {
        {setting_rumble_port_get_string, 0, 4772},
        {setting_rumble_port_get_string, 15, 4787},
        {setting_rumble_port_get_string, 16, MSG_ID_RUMBLE_PORT_ALL},
        {setting_rumble_port_get_string, 40, MSG_ID_RUMBLE_PORT_ALL},
        {setting_bitgui_upscale_level_get_string, 1, 4412},
        {setting_bitgui_upscale_level_get_string, 9, 4420},
        {setting_bitgui_aspect_ratio_get_string, 0, 4421},
        {setting_bitgui_aspect_ratio_get_string, 8, 4429},
        {setting_bitgui_aspect_ratio_lock_get_string, 0, 4430},
        {setting_bitgui_aspect_ratio_lock_get_string, 3, 4433},
        {setting_bitgui_particle_effect_get_string, 0, 4434},
        {setting_share_digital_get_string, 2, MSG_ID_SHARE_DIGITAL_SHARE},
    };
    for (uint32_t lang = 0; lang < MSG_LANGUAGE_LAST; lang++)
    {
        SCOPED_TRACE(lang);
        *msg_language_get_ptr() = lang;
        // The expected text goes through the same fallback to English, so a handler that kept a
        // fixed English word would fail in any language that translates it.
        for (const auto &u : users)
            EXPECT_EQ(value_text(u.handler, u.value), shown(lang, u.id)) << u.id;
    }
    // French and German read the numbers and ratios as English does; both translate OFF.
    for (uint32_t lang : {MSG_LANGUAGE_FRENCH, MSG_LANGUAGE_GERMAN})
    {
        // "null" here means the table holds no row of its own, which is what sends these ids to
        // English: "1", "16", "x2" and "4:3".
        for (uint32_t id : {4772u, 4787u, 4413u, 4421u})
            EXPECT_STREQ(msg_text_lang(lang, id), "null") << lang << " " << id;
        EXPECT_STRNE(msg_text_lang(lang, 4430), "null") << lang;
        EXPECT_STRNE(msg_text_lang(lang, 4434), "null") << lang;
    }
    EXPECT_STREQ(msg_text_lang(MSG_LANGUAGE_VIETNAMESE, 4602), "Thông tin");
    EXPECT_STREQ(msg_text_lang(MSG_LANGUAGE_GERMAN, 4434), "AUS");
}
