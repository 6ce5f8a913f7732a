// The Turkish tables: label keys before texts, the hotkey block, the English fallback, the
// entries chosen by the settings and the two-step audio/video topic.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "help_ask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Puts English back when the scope ends, not whatever language was set before, so two guards must
// not overlap. The destructor also runs when a failed ASSERT leaves the test early.
struct TurkishGuard
{
    TurkishGuard()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_TURKISH;
    }
    ~TurkishGuard()
    {
        *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    }
};

using answer = help_answer;

// Reads the shared language at the moment of the call, so the answer is Turkish only while a
// TurkishGuard is alive.
answer ask(uint32_t id, const char *start, size_t size)
{
    return ask_help(*msg_language_get_ptr(), id, start, size);
}

// Names English in the call instead of reading the shared language, so expected texts can be built
// while TurkishGuard is active.
std::string english_help(uint32_t id)
{
    return ask_help(MSG_LANGUAGE_ENGLISH, id, "", 8192).text;
}

// Expected when there is nothing to explain and the buffer starts empty; a buffer holding "x"
// keeps it.
const char *const kNoInfo = "Bilgi Yok";
} // namespace

TEST(TurkishTables, KeysFirstAndEnglishWhereTurkishHasNoText)
{
    // Both English texts must be fetched and copied before the guard switches the language, or the
    // comparisons below would compare Turkish lookups with themselves.
    const std::string en_video = msg_text_get(3828);
    const std::string en_audio = msg_text_get(79);
    TurkishGuard g;
    // msg_text_lang asks the Turkish table alone, where "null" means no text; msg_text_get then
    // goes on to English.
    EXPECT_STREQ(msg_text_lang(MSG_LANGUAGE_TURKISH, 3828), "null");
    EXPECT_EQ(msg_text_get(3828), en_video);
    // 79 carries a sentence of its own in English, which Turkish does not translate.
    EXPECT_EQ(msg_text_get(79), en_audio);
    // Hotkey ids start at 399, so id 420 has key number 420 - 399 = 21. Keys stay untranslated.
    EXPECT_STREQ(msg_text_get(420), "input_hotkey_binds_21");
    EXPECT_STREQ(msg_text_get(3363), "AÇIK");
}

TEST(TurkishTables, HelpKindsBuffersAndSizes)
{
    TurkishGuard g;
    const std::string own435 = "Hızlı ileri sarma ile \nnormal hız arasında geçiş yapar.";
    struct
    {
        const char *what;
        uint32_t id;
        const char *start;
        int result;
        std::string text;
    } const cases[] = {
        {"own text", 435, "", 0, own435},
        {"own text over a filled buffer", 435, "x", 0, own435},
        {"hotkey English explains, Turkish does not", 476, "", 0, kNoInfo},
        {"hotkey without help keeps the buffer", 400, "x", 0, "x"},
        {"no Turkish help: English writes", 808, "", 0, english_help(808)},
        {"no help anywhere", 1, "", -1, kNoInfo},
        {"no help anywhere keeps the buffer", 1, "x", -1, "x"},
        {"English copy", 805, "", 0, english_help(805)},
    };
    for (const auto &c : cases)
    {
        const answer a = ask(c.id, c.start, 8192);
        EXPECT_EQ(a.result, c.result) << c.what;
        EXPECT_EQ(a.text, c.text) << c.what;
        // A smaller buffer holds the first size-1 bytes of what was written, or is left as it was;
        // size 0 touches nothing.
        const bool kept = c.text == c.start;
        // Size 1 leaves an empty string, size 2 one byte and size 64 up to 63 bytes. The cut
        // counts bytes, so it may split a Turkish letter.
        for (size_t size : {1u, 2u, 64u})
            EXPECT_EQ(ask(c.id, c.start, size).text, kept ? c.text : c.text.substr(0, size - 1))
                << c.what << " at " << size;
        // The result is the same at size 0: it tells whether the id has help, not whether anything
        // was written.
        const answer none = ask(c.id, c.start, 0);
        EXPECT_EQ(none.text, c.start) << c.what << " at size 0";
        EXPECT_EQ(none.result, c.result) << c.what << " at size 0";
    }
}

TEST(TurkishTables, HelpFollowsTheSettings)
{
    TurkishGuard g;
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    // The field pointers in the table point into the live settings, so the whole struct is saved
    // here and written back at the end.
    const settings_t saved = *s;
    struct
    {
        uint32_t id;
        char *field;
        const char *ident;
        const char *start;
        const char *text;
    } const cases[] = {
        {3061, s->arrays.audio_resampler, "sinc", "", "Pencereli SINC uygulaması."},
        {3061, s->arrays.audio_resampler, "cc", "", "Kıvrımlı kosinüs uygulaması."},
        {3061, s->arrays.audio_resampler, "nearest", "", kNoInfo},
        {3061, s->arrays.audio_resampler, "nearest", "x", "x"},
        {3067, s->arrays.video_driver, "gl", "", "OpenGL sürücüsü.\n"},
        {3067, s->arrays.video_driver, "GL", "", "Geçerli Video sürücüsü."},
        {3067, s->arrays.video_driver, "d3d11", "", "Geçerli Video sürücüsü."},
        {3067, s->arrays.video_driver, "drm", "", "Düz DRM video sürücüsü."},
        {3070, s->arrays.input_driver, "udev", "", "udev giriş sürücüsü."},
        {3070, s->arrays.input_driver, "linuxraw", "", "linuxraw giriş sürücüsü."},
        {3070, s->arrays.input_driver, "xinput", "", "Giriş sürücüsü.\n \nVideo sürücüsüne bağlı"},
    };
    for (const auto &c : cases)
    {
        // strcpy checks no length, so a driver name added to the table must fit its settings
        // array.
        std::strcpy(c.field, c.ident);
        const answer a = ask(c.id, c.start, 8192);
        EXPECT_EQ(a.result, 0) << c.ident;
        // rfind from position 0 tests for a prefix, so long entries need only their opening words
        // in the table.
        EXPECT_EQ(a.text.rfind(c.text, 0), 0u) << c.ident << ": " << a.text;
    }
    // The prefix test above would accept extra text after this sentence; here the general text
    // must be the entire answer.
    std::strcpy(s->arrays.video_driver, "d3d11");
    EXPECT_EQ(ask(3067, "", 8192).text, "Geçerli Video sürücüsü.");
    *s = saved;
}

TEST(TurkishTables, AudioVideoTopicLeadThenFormattedPart)
{
    TurkishGuard g;
    const answer whole = ask(4385, "", 1024);
    EXPECT_EQ(whole.result, 0);
    const size_t split = whole.text.find("a) ");
    ASSERT_NE(split, std::string::npos) << whole.text;
    const std::string lead = whole.text.substr(0, split);
    // The lead must be longer than the 99 bytes that a buffer of 100 can hold, so that the short
    // call below ends inside it.
    ASSERT_GT(lead.size(), 99u);
    // Turkish "Ayarlar" with the English "Video", twice, and the Turkish refresh-rate label.
    const std::string path = "'Ayarlar' -> '" + std::string(msg_text_get(3828)) + "'";
    const size_t first = whole.text.find(path);
    ASSERT_NE(first, std::string::npos) << whole.text;
    EXPECT_NE(whole.text.find(path, first + 1), std::string::npos);
    EXPECT_NE(whole.text.find("'Tahmini Ekran Yenileme Hızı'"), std::string::npos);
    // Equal answers at 1024 and 8192 show that the smaller buffer did not cut the text examined
    // above.
    EXPECT_EQ(whole.text, ask(4385, "", 8192).text);
    EXPECT_EQ(ask(4385, "", 100).text, lead.substr(0, 99));

    const answer scan = ask(4389, "", 8192);
    EXPECT_NE(scan.text.find("'İçerik İçe Aktar'"), std::string::npos) << scan.text;
    EXPECT_NE(scan.text.find("'Oynatma Listeleri'"), std::string::npos) << scan.text;
}
