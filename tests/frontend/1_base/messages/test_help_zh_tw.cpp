// The Traditional Chinese help table: Chinese hotkey and settings texts, the no-information block,
// English where the table keeps it or has nothing, the setting-chosen entries and the composed
// ones.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "help_ask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const uint32_t tw = MSG_LANGUAGE_CHINESE_TRADITIONAL;
const char *const kNoInfo = "沒有可用的訊息。";

help_answer ask(uint32_t id, const char *start, size_t size)
{
    return ask_help(tw, id, start, size);
}
} // namespace

TEST(TraditionalChineseHelp, KindsAndBuffers)
{
    const std::string en1875 = ask_help(MSG_LANGUAGE_ENGLISH, 1875, "", 8192).text;
    const std::string en805 = ask_help(MSG_LANGUAGE_ENGLISH, 805, "", 8192).text;
    struct
    {
        const char *what;
        uint32_t id;
        const char *start;
        int result;
        std::string text;
    } const cases[] = {
        {"Chinese hotkey text", 441, "", 0, "切換全螢幕。"},
        {"hotkey English explains, Chinese does not", 437, "", 0, kNoInfo},
        {"no-information hotkey keeps a filled buffer", 460, "x", 0, "x"},
        {"below the hotkey range", 398, "", -1, kNoInfo},
        {"above the hotkey range", 479, "", -1, kNoInfo},
        {"no Chinese entry: English writes", 1875, "", 0, en1875},
        {"kept in English", 805, "", 0, en805},
        {"no help anywhere keeps the buffer", 1, "x", -1, "x"},
    };
    for (const auto &c : cases)
    {
        const help_answer a = ask(c.id, c.start, 8192);
        EXPECT_EQ(a.result, c.result) << c.what;
        EXPECT_EQ(a.text, c.text) << c.what;
    }
    EXPECT_FALSE(en1875.empty());
    // Cuts count bytes, so they may fall inside a three-byte character.
    EXPECT_EQ(ask(441, "", 2).text, std::string("切").substr(0, 1));
}

TEST(TraditionalChineseHelp, SettingChosenAndComposed)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    std::strcpy(s->arrays.video_driver, "d3d11");
    EXPECT_EQ(ask(3067, "", 8192).text, "當前視訊驅動.");
    std::strcpy(s->arrays.video_driver, "d3d");
    EXPECT_EQ(ask(3067, "", 8192).text.rfind("Direct3D 視訊驅動.\n", 0), 0u);
    std::strcpy(s->arrays.audio_resampler, "nearest");
    EXPECT_EQ(ask(3061, "", 8192).text, kNoInfo);
    EXPECT_EQ(ask(3061, "", 8192).result, 0);
    std::strcpy(s->arrays.input_driver, "xinput");
    EXPECT_EQ(
        ask(3070, "", 8192).text,
        "Input driver.\n \nDepending on video driver, it might \nforce a different input driver.");
    // The udev text here says more than the English one.
    std::strcpy(s->arrays.input_driver, "udev");
    const std::string udev = ask(3070, "", 8192).text;
    const std::string udev_en = ask_help(MSG_LANGUAGE_ENGLISH, 3070, "", 8192).text;
    EXPECT_EQ(udev.rfind(udev_en, 0), 0u) << udev;
    EXPECT_GT(udev.size(), udev_en.size());
    *s = saved;

    // The sync entry keeps the English lead; a short buffer holds only its start.
    const std::string lead =
        "Quorvane relies on synchronizing audio and video against the display's refresh rate.";
    EXPECT_EQ(ask(4385, "", 64).text, lead.substr(0, 63));
    const std::string scan = ask(4389, "", 8192).text;
    for (const char *t :
         {"「匯入遊戲」", "「掃瞄文件夾」", "「掃瞄檔案」", "「載入遊戲內容」", "「遊戲列表」"})
        EXPECT_NE(scan.find(t), std::string::npos) << t << " in " << scan;
    // 3798 has no Traditional Chinese text, so the English one is embedded.
    const std::string cores = ask(4375, "", 8192).text;
    EXPECT_NE(cores.find("「線上更新程式」->「核心下載器」"), std::string::npos) << cores;
    EXPECT_NE(cores.find("「Cores」"), std::string::npos) << cores;
}
