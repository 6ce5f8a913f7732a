// The Greek help table: Greek hotkey texts, the no-information block, English elsewhere, and the
// English composed and setting-chosen entries with Greek texts embedded.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "help_ask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using answer = help_answer;

answer ask(uint32_t language, uint32_t id, const char *start, size_t size)
{
    return ask_help(language, id, start, size);
}

const char *const kNoInfo = "Δεν υπάρχουν διαθέσιμες πληροφορίες.";
} // namespace

TEST(GreekHelp, KindsAndBuffers)
{
    const uint32_t el = MSG_LANGUAGE_GREEK, en = MSG_LANGUAGE_ENGLISH;
    struct
    {
        const char *what;
        uint32_t id;
        const char *start;
        int result;
        std::string text;
    } const cases[] = {
        {"Greek hotkey text", 453, "", 0, "Κόλπα."},
        {"hotkey English explains, Greek does not", 442, "", 0, kNoInfo},
        {"no-information hotkey keeps a filled buffer", 460, "x", 0, "x"},
        {"no Greek help: English writes", 808, "", 0, ask(en, 808, "", 8192).text},
        {"English copy", 367, "", 0, ask(en, 367, "", 8192).text},
        {"no help anywhere", 1, "x", -1, "x"},
    };
    for (const auto &c : cases)
    {
        const answer a = ask(el, c.id, c.start, 8192);
        EXPECT_EQ(a.result, c.result) << c.what;
        EXPECT_EQ(a.text, c.text) << c.what;
    }
    // Cuts count bytes, so they may fall inside a two-byte Greek letter.
    const std::string long463 = ask(el, 463, "", 8192).text;
    ASSERT_GT(long463.size(), 99u);
    EXPECT_EQ(ask(el, 463, "", 100).text, long463.substr(0, 99));
    EXPECT_EQ(ask(el, 453, "", 2).text, std::string("Κ").substr(0, 1));
}

TEST(GreekHelp, EnglishFormatsWithGreekTexts)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    std::strcpy(s->arrays.audio_resampler, "sinc");
    EXPECT_EQ(ask(MSG_LANGUAGE_GREEK, 3061, "", 10).text, "Windowed ");
    std::strcpy(s->arrays.audio_resampler, "nearest");
    EXPECT_EQ(ask(MSG_LANGUAGE_GREEK, 3061, "", 8192).text, kNoInfo);
    std::strcpy(s->arrays.video_driver, "d3d11");
    EXPECT_EQ(ask(MSG_LANGUAGE_GREEK, 3067, "", 8192).text, "Current Video driver.");
    *s = saved;

    const std::string sync = ask(MSG_LANGUAGE_GREEK, 4385, "", 8192).text;
    EXPECT_NE(sync.find("'Ρυθμίσεις' -> 'Βίντεο'"), std::string::npos) << sync;
    EXPECT_EQ(sync.rfind("Quorvane relies on", 0), 0u) << sync;
    const std::string scan = ask(MSG_LANGUAGE_GREEK, 4389, "", 8192).text;
    EXPECT_NE(scan.find("'Εισαγωγή Περιεχομένου'"), std::string::npos) << scan;
}
