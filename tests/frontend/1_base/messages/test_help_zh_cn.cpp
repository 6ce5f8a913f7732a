// The Simplified Chinese help table: the no-information block, the setting-chosen entries and the
// composed entries, whose formats are Chinese and embed Chinese texts.
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "help_ask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const uint32_t cn = MSG_LANGUAGE_CHINESE_SIMPLIFIED;
const char *const kNoInfo = "没有可用的信息。";

help_answer ask(uint32_t id, const char *start, size_t size)
{
    return ask_help(cn, id, start, size);
}
} // namespace

TEST(SimplifiedChineseHelp, NoInformationAndFallback)
{
    struct
    {
        uint32_t id;
        const char *start;
        int result;
        std::string text;
    } const cases[] = {
        {437, "", 0, kNoInfo},  // English explains this hotkey, Chinese does not
        {460, "x", 0, "x"},     // no-information hotkey keeps a filled buffer
        {398, "", -1, kNoInfo}, // just outside the hotkey range
        {479, "", -1, kNoInfo},
        {1, "x", -1, "x"},                                                // no help anywhere
        {808, "", 0, ask_help(MSG_LANGUAGE_ENGLISH, 808, "", 8192).text}, // English writes
        {1875, "", 0, "将此条目添加到收藏夹。"},
    };
    for (const auto &c : cases)
    {
        const help_answer a = ask(c.id, c.start, 8192);
        EXPECT_EQ(a.result, c.result) << c.id;
        EXPECT_EQ(a.text, c.text) << c.id;
    }
}

TEST(SimplifiedChineseHelp, SettingChosenAndComposed)
{
    settings_t *s = config_get_ptr();
    ASSERT_NE(s, nullptr);
    const settings_t saved = *s;
    std::strcpy(s->arrays.video_driver, "d3d11");
    EXPECT_EQ(ask(3067, "", 8192).text, "当前视频驱动.");
    std::strcpy(s->arrays.video_driver, "gl");
    EXPECT_EQ(ask(3067, "", 8192).text.rfind("OpenGL视频驱动.\n", 0), 0u);
    std::strcpy(s->arrays.audio_resampler, "nearest");
    EXPECT_EQ(ask(3061, "", 8192).text, kNoInfo);
    EXPECT_EQ(ask(3061, "", 8192).result, 0);
    *s = saved;

    const std::string sync = ask(4385, "", 8192).text;
    EXPECT_NE(sync.find("「设置」->「视频」"), std::string::npos) << sync;
    EXPECT_NE(sync.find("「估计的屏幕刷新率」"), std::string::npos) << sync;
    // A buffer shorter than the introduction holds its start alone, terminated.
    const std::string cut = ask(4385, "", 40).text;
    EXPECT_EQ(cut, sync.substr(0, 39));
    const std::string scan = ask(4389, "", 8192).text;
    for (const char *t :
         {"「导入内容」", "「扫描目录」", "「扫描文件」", "「加载内容」", "「播放列表」"})
        EXPECT_NE(scan.find(t), std::string::npos) << t << " in " << scan;
    EXPECT_NE(ask(4375, "", 8192).text.find("「在线更新程序」->「核心下载器」"), std::string::npos);
    EXPECT_NE(ask(4381, "", 8192).text.find("「在菜单中隐藏遮罩」"), std::string::npos);
}
