// "SET_SHADER" over the UDP command interface on loopback against quorvane_app on the GL driver:
// absolute paths and paths that climb out of the shader folder apply nothing and say why; a
// relative path inside the folder applies.
#include <gtest/gtest.h>

#include "support/two_pass_preset.h"
#include "support/udp_app.h"

#include <string>

namespace
{

std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Waits until the log holds the text: the app writes it when it has read the command, however
// late that is on a loaded machine (bounded only by the hang guard).
bool log_shows(const std::string &log_path, const std::string &text)
{
    return app_process::wait_for_text(log_path, text);
}

TEST(SetShaderOverUdp, OnlyPathsInsideTheShaderFolderApply)
{
    std::string dir = udp_app::home() + "/set_shader_udp";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/shaders'").c_str()), 0);
    udp_app::write_file(dir + "/content.bin", std::string(100, 'c'));
    ASSERT_TRUE(twopass::write_files(dir + "/shaders"));
    ASSERT_TRUE(twopass::write_files(dir));
    udp_app::App app(
        dir, 0, true,
        "video_driver = \"gl\"\nvideo_shader_dir = \"" + dir +
            "/shaders\"\nvideo_shader_enable = \"true\"\nvideo_font_enable = \"false\"\n");
    ASSERT_NE(app.port(), 0) << read_text(dir + "/log.txt");
    udp_app::Client c(app.port(), &app.process());
    ASSERT_TRUE(c.wait_ready());
    std::string log = dir + "/log.txt";

    c.send("SET_SHADER " + dir + "/first.glslp");
    EXPECT_TRUE(log_shows(log, "Refused shader preset \"" + dir +
                                   "/first.glslp\": only paths relative to the "
                                   "shader folder are accepted."))
        << read_text(log);
    c.send("SET_SHADER ../first.glslp");
    EXPECT_TRUE(log_shows(
        log, "Refused shader preset \"../first.glslp\": the path leaves the shader folder."))
        << read_text(log);
    EXPECT_EQ(read_text(log).find("Applying shader"), std::string::npos)
        << "a refused path was applied";

    c.send("SET_SHADER second.glslp");
    EXPECT_TRUE(log_shows(log, "Applying shader \"" + dir + "/shaders/second.glslp\""))
        << read_text(log);
    EXPECT_EQ(read_text(log).find("[GL]: Failed to set multipass shader"), std::string::npos);
}

} // namespace
