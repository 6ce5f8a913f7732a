// The Japanese help table: the no-information block, the ids left to English, the entries chosen
// by the settings, and the composed entries, whose Japanese formats embed Japanese texts.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/messages/msg_lang.h"
#include "help_ask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const uint32_t ja = MSG_LANGUAGE_JAPANESE;
const char *const kNoInfo = "情報はありません。";

help_answer ask(uint32_t id, const char *start, size_t size)
{
    return ask_help(ja, id, start, size);
}

std::string english(uint32_t id)
{
    return ask_help(MSG_LANGUAGE_ENGLISH, id, "", 8192).text;
}

// The Japanese table alone, without the catalogue's English fallback.
help_answer ask_table(uint32_t id, const char *start)
{
    char buf[8192];
    std::strcpy(buf, start);
    const uint32_t saved = *msg_language_get_ptr();
    *msg_language_get_ptr() = ja;
    const int r = msg_help_lang(ja, id, buf, sizeof(buf));
    *msg_language_get_ptr() = saved;
    return {r, buf};
}
} // namespace

TEST(JapaneseHelp, NoInformationAndFallback)
{
    struct
    {
        const char *what;
        uint32_t id;
        const char *start;
        int table_result; // the Japanese table's own answer
        std::string table_text;
        std::string shown; // what the catalogue leaves in the buffer
    } const cases[] = {
        {"hotkey without help", 400, "", 0, kNoInfo, kNoInfo},
        {"hotkey keeps a filled buffer", 400, "x", 0, "x", "x"},
        {"hotkey English explains", 442, "", 0, kNoInfo, kNoInfo},
        {"hotkey English explains, 476", 476, "", 0, kNoInfo, kNoInfo},
        {"left to English", 808, "", -1, kNoInfo,
         "Turbo Mode.\n \nSelects the general behavior of turbo mode."},
        {"left to English, filled", 1058, "x", -1, "x", english(1058)},
        {"outside every table", 5000, "", -1, kNoInfo, kNoInfo},
        {"outside every table, filled", 4294967295u, "x", -1, "x", "x"},
        {"Japanese text", 3031, "x", 0, "本当に終了しますか？", "本当に終了しますか？"},
        {"English copy", 367, "", 0, english(367), english(367)},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        const help_answer own = ask_table(c.id, c.start);
        EXPECT_EQ(own.result, c.table_result);
        EXPECT_EQ(own.text, c.table_text);
        const help_answer shown = ask(c.id, c.start, 8192);
        EXPECT_EQ(shown.text, c.shown);
    }
}

TEST(JapaneseHelp, EntriesFollowTheSettings)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    const std::string opengl = "OpenGL Driver.\n \nThis driver allows cores drawing through GL";
    struct
    {
        char *field;
        const char *ident;
        uint32_t id;
        std::string starts;
        bool whole; // the answer is exactly `starts`
    } const cases[] = {
        {s->arrays.video_driver, "gl", 3067, opengl, false},
        {s->arrays.video_driver, "GL", 3067, "Current Video driver.", true},
        {s->arrays.video_driver, "d3d11", 3067, "Current Video driver.", true},
        {s->arrays.audio_resampler, "sinc", 3061, "Windowed SINC implementation.", true},
        {s->arrays.audio_resampler, "", 3061, kNoInfo, true},
        {s->arrays.input_driver, "udev", 3070, "udev Input driver.\n", false},
        {s->arrays.input_driver, "uwp", 3070,
         "Input driver.\n \nDepending on video driver, it might \nforce a different input driver.",
         true},
    };
    for (const auto &c : cases)
    {
        std::strcpy(c.field, c.ident);
        const help_answer a = ask(c.id, "", 8192);
        EXPECT_EQ(a.result, 0) << c.ident;
        if (c.whole)
            EXPECT_EQ(a.text, c.starts) << c.ident;
        else
            EXPECT_EQ(a.text.rfind(c.starts, 0), 0u) << c.ident << ": " << a.text;
    }
    *s = saved;
}

TEST(JapaneseHelp, ComposedEntriesEmbedJapaneseTexts)
{
    // Each entry holds the Japanese names of the ids it embeds, in the format's order.
    const struct
    {
        uint32_t id;
        std::vector<const char *> parts;
    } cases[] = {
        {2347, {"[ファイルブラウザー]", "[コアをロード]"}},
        {4375,
         {"Quorvaneはそれだけでは", "[コアをロード]",
          "[オンラインアップデーター]→[コアダウンローダー]", "[コア]"}},
        {4381, {"[設定]→[OSDオーバーレイ]", "[メニュー表示中にオーバーレイを隠す]"}},
        {4385,
         {"Quorvaneは独自の方法で", "a) [設定]→[ビデオ]で[ビデオのスレッド化]",
          "b) [設定]→[ビデオ]で[推定画面リフレッシュレート]"}},
        {4389,
         {"[コンテンツを取り込む]", "[ディレクトリをスキャン]", "[ファイルをスキャン]",
          "[コンテンツをロード]→[プレイリスト]"}},
    };
    for (const auto &c : cases)
    {
        const help_answer a = ask(c.id, "x", 8192);
        EXPECT_EQ(a.result, 0) << c.id;
        size_t at = 0;
        for (const char *part : c.parts)
        {
            at = a.text.find(part, at);
            ASSERT_NE(at, std::string::npos)
                << c.id << " lacks " << part << " in order: " << a.text;
        }
        EXPECT_EQ(a.text.find('%'), std::string::npos) << c.id;
        // A short buffer holds the start of the whole answer; with no room nothing moves.
        for (size_t size : {1u, 64u, 200u})
            EXPECT_EQ(ask(c.id, "", size).text, a.text.substr(0, size - 1))
                << c.id << " at " << size;
        char untouched[4] = "abc";
        EXPECT_EQ(msg_help_get(c.id, untouched, 0), 0);
        EXPECT_STREQ(untouched, "abc");
    }
}

TEST(JapaneseHelp, CutsCountBytesInsideALetter)
{
    // 4385 at 64 bytes: the first 63 bytes of the lead, which end inside a three-byte letter, and
    // nothing of the formatted part.
    const std::string whole = ask(4385, "", 8192).text;
    const std::string lead = whole.substr(0, whole.find("a) "));
    ASSERT_GT(lead.size(), 63u);
    const help_answer cut = ask(4385, "", 64);
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.text, lead.substr(0, 63));
    EXPECT_EQ(static_cast<unsigned char>(lead[63]) & 0xC0, 0x80)
        << "the cut should fall inside a letter";
    // The same for a plain Japanese entry: two bytes of the first three-byte letter.
    EXPECT_EQ(ask(3031, "", 3).text, std::string("本").substr(0, 2));
}
