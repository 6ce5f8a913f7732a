/*
 * Checks message lookup by number: short texts, label keys, help texts written to a caller's
 * buffer, and file type codes found from word hashes. The lookups read a process-wide current
 * language and the functions registered for it, and some help texts also read the shared settings.
 * Tests that need another language select it through a scoped guard, and those that register
 * functions unregister them at the end. The remaining lookups run unguarded and count on English
 * being current.
 */
#include "configuration/configuration.h"
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Selects a language for one scope. The destructor sets English rather than the previous value, so
// an inner guard would not bring back an outer one's language.
struct LanguageGuard
{
    explicit LanguageGuard(uint32_t lang)
    {
        *msg_language_get_ptr() = lang;
    }
    ~LanguageGuard()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    }
};

const char *hebrew_text(uint32_t id)
{
    // A missing text is reported here as the string "null", while german_text returns a null
    // pointer; the dispatch test expects both to lead to the English text.
    return id == MSG_ID_TEXT_SETTINGS ? "הגדרות" : "null";
}

const char *german_text(uint32_t id)
{
    // Like the real tables: label-key identifiers have no translation here.
    return id == MSG_ID_NO_INFORMATION_AVAILABLE ? "Keine Informationen verfügbar" : nullptr;
}

int german_help(uint32_t id, char *buf, size_t size)
{
    // The -1 makes the caller look elsewhere: for id 0 the expected result is german_text's
    // no-information message.
    if (id != 435)
        return -1;
    std::snprintf(buf, size, "Schnellvorlauf umschalten.");
    return 0;
}
} // namespace

TEST(Messages, EnglishLookupTable)
{
    // The ids sit on the edges of table ranges and in their gaps. Bind keys are numbered from 399,
    // so 478 gives 478 - 399 = 79. An unknown id yields the string "null", whereas 2715 exists
    // with an empty text.
    struct
    {
        uint32_t id;
        const char *text;
    } const cases[] = {
        {0, "Unknown"},
        {398, "null"},
        {399, "input_hotkey_binds_0"},
        {478, "input_hotkey_binds_79"},
        {479, "menu_scale_factor"},
        {1728, "quick_menu_show_start_recording"},
        {1761, "quick_menu_show_start_recording"},
        {2715, ""},
        {3316, "main_menu"},
        {3317, "null"},
        {3318, "Main Menu"},
        {3363, "ON"},
        {4360, "No Information Available"},
        {4999, "Scan complete: "},
        {5000, "null"},
        {0xFFFFFFFFu, "null"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(msg_text_get(c.id), c.text) << c.id;
    EXPECT_EQ(static_cast<uint32_t>(MSG_ID_KEY_MAIN_MENU), 3316u);
    EXPECT_EQ(static_cast<uint32_t>(MSG_ID_TEXT_MAIN_MENU), 3318u);
}

TEST(Messages, InputBindKeysShareOneBuffer)
{
    const char *first = msg_label_key_get(400);
    msg_label_key_get(401);
    // The pointer came from id 400, which is bind 1, yet it now reads bind 2 because the second
    // call rewrote the same buffer. A caller must copy a bind key before asking for another.
    EXPECT_STREQ(first, "input_hotkey_binds_2");
}

TEST(Messages, LanguageDispatchFallsBackToEnglish)
{
    msg_register_language(MSG_LANGUAGE_HEBREW, hebrew_text, nullptr);
    msg_register_language(MSG_LANGUAGE_GERMAN, german_text, german_help);
    {
        LanguageGuard g(MSG_LANGUAGE_HEBREW);
        EXPECT_STREQ(msg_text_get(MSG_ID_TEXT_SETTINGS), "הגדרות");
        EXPECT_STREQ(msg_text_get(MSG_ID_TEXT_MAIN_MENU), "Main Menu");
    }
    {
        LanguageGuard g(MSG_LANGUAGE_GERMAN);
        EXPECT_STREQ(msg_text_get(MSG_ID_KEY_MAIN_MENU), "main_menu");
        // Neither German nor English has 5000, so the fallback ends in the string "null", not a
        // null pointer.
        EXPECT_STREQ(msg_text_get(5000), "null");
    }
    {
        LanguageGuard g(MSG_LANGUAGE_ESPERANTO);
        EXPECT_STREQ(msg_text_get(4629), "Forigi ludliston");
        EXPECT_STREQ(msg_text_get(MSG_ID_TEXT_MAIN_MENU), "Main Menu");
    }
    {
        // A language number with no texts of its own still gets English.
        LanguageGuard g(24);
        EXPECT_STREQ(msg_text_get(MSG_ID_TEXT_MAIN_MENU), "Main Menu");
    }
    // Registrations outlast the guards, so they are cleared here to keep later tests from seeing
    // these functions.
    msg_register_language(MSG_LANGUAGE_HEBREW, nullptr, nullptr);
    msg_register_language(MSG_LANGUAGE_GERMAN, nullptr, nullptr);
}

TEST(Messages, HelpBuffersFallbacksAndLanguages)
{
    char buf[8192];
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(435, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "Toggles between fast-forwarding and \nnormal speed.");

    // In English a failed lookup fills only an empty buffer: "x" survives the first call, and the
    // message appears once the buffer is cleared.
    std::strcpy(buf, "x");
    EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
    EXPECT_STREQ(buf, "x");
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
    EXPECT_STREQ(buf, "No Information Available");
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(399, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "No Information Available");

    char small[2] = {'q', 'q'};
    // Size 0 must leave the buffer untouched, and size 1 has room for the terminator alone; both
    // still return 0.
    EXPECT_EQ(msg_help_get(435, small, 0), 0);
    EXPECT_EQ(small[0], 'q');
    EXPECT_EQ(msg_help_get(435, small, 1), 0);
    EXPECT_EQ(small[0], '\0');

    char cut[64] = "";
    EXPECT_EQ(msg_help_get(4385, cut, sizeof(cut)), 0);
    // The text is cut to 63 characters plus the terminator, and truncation is not reported as an
    // error.
    EXPECT_EQ(std::strlen(cut), 63u);
    EXPECT_EQ(std::string(cut).rfind("Quorvane relies on", 0), 0u);

    {
        LanguageGuard g(MSG_LANGUAGE_DUTCH);
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(2097, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "Welkom bij Quorvane\n");
        // The buffer still holds the welcome text here, so in Dutch the failure message replaces
        // existing content, unlike in English.
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "Geen informatie beschikbaar.");
        EXPECT_EQ(msg_help_get(435, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "Toggles between fast-forwarding and \nnormal speed.");
    }
    {
        LanguageGuard g(MSG_LANGUAGE_ESPERANTO);
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "No Information Available");
    }
    msg_register_language(MSG_LANGUAGE_GERMAN, german_text, german_help);
    {
        LanguageGuard g(MSG_LANGUAGE_GERMAN);
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(435, buf, sizeof(buf)), 0);
        EXPECT_STREQ(buf, "Schnellvorlauf umschalten.");
        buf[0] = '\0';
        EXPECT_EQ(msg_help_get(0, buf, sizeof(buf)), -1);
        EXPECT_STREQ(buf, "Keine Informationen verfügbar");
    }
    msg_register_language(MSG_LANGUAGE_GERMAN, nullptr, nullptr);
}

TEST(Messages, SettingsDependentHelp)
{
    settings_t *s = config_get_ptr();
    char buf[8192];
    std::strcpy(s->arrays.video_driver, "d3d11");
    buf[0] = '\0';
    EXPECT_EQ(msg_help_get(3067, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "Current Video driver.");
    std::strcpy(s->arrays.video_driver, "gl");
    // The buffer is not cleared first, so the driver's own text has to overwrite the general one.
    EXPECT_EQ(msg_help_get(3067, buf, sizeof(buf)), 0);
    EXPECT_EQ(std::string(buf).rfind("OpenGL Driver.", 0), 0u);
    std::strcpy(s->arrays.audio_resampler, "sinc");
    EXPECT_EQ(msg_help_get(3061, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "Windowed SINC implementation.");
}

TEST(Messages, FileTypeCodesFromWordHashes)
{
    // Matching depends on case: "png" and "PNG" are both known but "Png" is not, and an unknown
    // word gives 0.
    struct
    {
        const char *word;
        uint32_t code;
    } const cases[] = {
        {"png", FILE_TYPE_IMAGE_PNG}, {"PNG", FILE_TYPE_IMAGE_PNG}, {"Png", 0},  {"", 0},
        {"(DIR)", FILE_TYPE_DIRECTORY}, {"(dir)", 0}, {"No", FILE_TYPE_ON}, {"98", FILE_TYPE_COMPRESSED},
        {"Zip", 0}, {"chd", FILE_TYPE_CHD}, {"CHD", 0}, {"jpeg", FILE_TYPE_IMAGE_JPEG},
    };
    for (const auto &c : cases)
        EXPECT_EQ(file_type_from_hash(msg_hash_djb2(c.word)), c.code) << c.word;
    // With no characters to mix in, the hash stays at its djb2 starting value.
    EXPECT_EQ(msg_hash_djb2(""), 5381u);
}
