// The Vietnamese help table: the no-information block with the English line, the ids left to
// English, the entries chosen by the settings (udev with a text of its own), and the composed
// entries, English formats that embed the Vietnamese texts.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "help_ask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
const uint32_t vi = MSG_LANGUAGE_VIETNAMESE;
const char *const kNoInfo = "No Information Available";

help_answer ask(uint32_t id, const char *start, size_t size)
{
    return ask_help(vi, id, start, size);
}

// The English help table's own answer while the language is Vietnamese, so that composed
// entries embed the same texts.
std::string english_here(uint32_t id)
{
    char buf[8192] = "";
    const uint32_t saved = *msg_language_get_ptr();
    *msg_language_get_ptr() = vi;
    msg_help_en(id, buf, sizeof(buf));
    *msg_language_get_ptr() = saved;
    return buf;
}

size_t count(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}
} // namespace

TEST(VietnameseHelp, NoInformationAndFallback)
{
    struct
    {
        const char *what;
        uint32_t id;
        const char *start;
        int result;
        std::string text;
    } const cases[] = {
        {"hotkey English explains", 437, "", 0, kNoInfo},
        {"hotkey keeps a filled buffer", 471, "x", 0, "x"},
        {"just below the hotkeys", 398, "", -1, kNoInfo},
        {"just above the hotkeys", 479, "", -1, kNoInfo},
        {"no help anywhere, filled", 1, "x", -1, "x"},
        {"left to English", 1875, "", 0, english_here(1875)},
        {"English copy", 3031, "", 0, "Are you sure you want to quit?"},
        {"Vietnamese", 441, "x", 0, "Bật/tắt toàn màn hình."},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        const help_answer a = ask(c.id, c.start, 8192);
        EXPECT_EQ(a.result, c.result);
        EXPECT_EQ(a.text, c.text);
    }
    // 1875 has no Vietnamese entry: the table declines and English writes.
    char buf[64] = "";
    EXPECT_EQ(msg_help_lang(vi, 1875, buf, sizeof(buf)), -1);
    // Entries that share one text, and two that English shares and this table does not.
    const std::vector<std::vector<uint32_t>> shared = {
        {367, 473},
        {439, 2511},
        {441, 1292},
        {444, 445},
        {453, 454, 455},
        {456, 2615},
        {457, 2472},
        {464, 2813},
        {465, 2814},
        {468, 469},
        {2559, 2560, 2561, 2562, 2563, 2564, 2565, 2566},
        {2795, 2798},
        {3010, 3013}};
    for (const auto &ids : shared)
        for (uint32_t id : ids)
            EXPECT_EQ(ask(id, "", 8192).text, ask(ids[0], "", 8192).text)
                << id << " and " << ids[0];
    EXPECT_NE(ask(470, "", 8192).text, ask(3008, "", 8192).text);
}

TEST(VietnameseHelp, EntriesFollowTheSettings)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    const std::string general =
        "Input driver.\n \nDepending on video driver, it might \nforce a different input driver.";

    std::strcpy(s->arrays.video_driver, "d3d11");
    EXPECT_EQ(ask(3067, "", 8192).text, "Current Video driver.");
    std::strcpy(s->arrays.video_driver, "gl");
    EXPECT_EQ(ask(3067, "", 8192).text, english_here(3067));
    std::strcpy(s->arrays.audio_resampler, "nearest");
    const help_answer resampler = ask(3061, "", 8192);
    EXPECT_EQ(resampler.result, 0);
    EXPECT_EQ(resampler.text, kNoInfo);
    std::strcpy(s->arrays.audio_resampler, "cc");
    EXPECT_EQ(ask(3061, "", 8192).text, "Convoluted Cosine implementation.");

    std::strcpy(s->arrays.input_driver, "xinput");
    EXPECT_EQ(ask(3070, "", 8192).text, general);
    EXPECT_EQ(ask(3070, "", 6).text, "Input");
    std::strcpy(s->arrays.input_driver, "linuxraw");
    EXPECT_EQ(ask(3070, "", 8192).text, english_here(3070));
    // udev says more than English: the English text, then running without X and force feedback.
    std::strcpy(s->arrays.input_driver, "udev");
    const std::string udev = ask(3070, "", 8192).text, en_udev = english_here(3070);
    ASSERT_EQ(udev.rfind(en_udev, 0), 0u) << udev;
    const std::string more = udev.substr(en_udev.size());
    EXPECT_NE(more.find("without X"), std::string::npos) << more;
    EXPECT_NE(more.find("Force feedback"), std::string::npos) << more;
    *s = saved;
}

TEST(VietnameseHelp, ComposedEntriesEmbedVietnameseTexts)
{
    const std::string sync = ask(4385, "", 8192).text;
    EXPECT_EQ(count(sync, "'Thiết lập' -> 'Video Driver'"), 2u) << sync;
    EXPECT_NE(sync.find("'Estimated Screen Refresh Rate'"), std::string::npos) << sync;
    EXPECT_EQ(sync, english_here(4385));
    const std::string lead = sync.substr(0, sync.find("a) "));
    ASSERT_GT(lead.size(), 63u);
    const help_answer cut = ask(4385, "", 64);
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.text, lead.substr(0, 63));

    // 4375 is the English format with "tải" for "load" in its three places.
    std::string want = english_here(4375);
    for (const auto &r :
         {std::pair<std::string, std::string>{"\nload a program", "\ntải a program"},
          {"To load a core", "To tải a core"},
          {"'Load Core'", "'Tải Core'"}})
    {
        const size_t at = want.find(r.first);
        ASSERT_NE(at, std::string::npos) << r.first;
        want.replace(at, r.first.size(), r.second);
    }
    const std::string core = ask(4375, "", 8192).text;
    EXPECT_EQ(core, want);
    EXPECT_NE(core.find("'Trình cập nhật trực tuyến' -> '"), std::string::npos) << core;

    const std::string scan = ask(4389, "", 8192).text;
    EXPECT_NE(scan.find("go to 'Nhập nội dung'"), std::string::npos) << scan;
    EXPECT_NE(scan.find("'Tải nội dung' -> 'Danh sách phát'"), std::string::npos) << scan;
}
