// What the player reads in each language: the labels of the bind list, the captions of the
// controls help and the state messages come from the current language's table wherever that
// table has the text, and from English everywhere else.
#include "configuration/configuration.h"
#include "configuration/input_binds.h"
#include "host/state/savestate_cmd.h"
#include "menu/menu_driver.h"
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// The text a language shows for an id: its own where it has one, English otherwise.
std::string shown(uint32_t lang, uint32_t id)
{
    const char *own = msg_text_lang(lang, id);
    return std::strcmp(own, "null") != 0 ? own : msg_text_en(id);
}

struct LanguageRestorer
{
    ~LanguageRestorer()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    }
};

std::string controls_help()
{
    menu_dialog_t *dialog = menu_dialog_get_ptr();
    dialog->current_type = MENU_HELP_CONTROLS;
    char text[8192] = "";
    menu_help_text_build(dialog, text, sizeof(text), 0);
    dialog->current_type = MENU_HELP_NONE;
    return text;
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
    size_t translated_labels = 0;
    for (uint32_t lang = 0; lang < MSG_LANGUAGE_LAST; lang++)
    {
        SCOPED_TRACE(lang);
        *msg_language_get_ptr() = lang;
        for (unsigned i = 0; i < INPUT_BIND_COUNT; i++)
        {
            const uint32_t id = input_bind_desc_get(i)->label;
            ASSERT_LT(id, 5000u) << i;
            ASSERT_STRNE(msg_text_en(id), "null") << "bind " << i << " has no English label";
            EXPECT_EQ(input_bind_desc_get_label(i), shown(lang, id)) << "bind " << i;
            translated_labels +=
                lang != MSG_LANGUAGE_ENGLISH && std::strcmp(msg_text_lang(lang, id), "null") != 0;
        }

        const std::string help = controls_help();
        size_t at = 0;
        for (uint32_t id : captions)
        {
            const std::string caption = "[" + shown(lang, id) + "]: ";
            const size_t found = help.find(caption, at);
            EXPECT_NE(found, std::string::npos) << caption << " in\n" << help;
            if (found != std::string::npos)
                at = found + caption.size();
        }

        char msg[256] = "";
        command_undo_load_state(msg, sizeof(msg));
        EXPECT_EQ(msg, shown(lang, MSG_ID_NO_STATE_HAS_BEEN_LOADED_YET));
    }
    EXPECT_GT(translated_labels, 0u);

    *msg_language_get_ptr() = MSG_LANGUAGE_GERMAN;
    EXPECT_STREQ(input_bind_desc_get_label(2), "Select-Taste");
    const std::string de = controls_help();
    EXPECT_NE(de.find("[Bestätigen]: "), std::string::npos) << de;
    EXPECT_NE(de.find("[Zurück]: "), std::string::npos) << de;
    EXPECT_EQ(de.find("[Confirm]"), std::string::npos) << de;

    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    EXPECT_STREQ(input_bind_desc_get_label(0), "B Button (Down)");
    EXPECT_STREQ(input_bind_desc_get_label(INPUT_BIND_COUNT), nullptr);
    const std::string en = controls_help();
    EXPECT_NE(en.find("[Scroll Up]: "), std::string::npos) << en;
    EXPECT_NE(en.find("[Toggle Keyboard]: "), std::string::npos) << en;
}
