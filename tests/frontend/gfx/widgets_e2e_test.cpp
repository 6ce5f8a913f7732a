// quorvane_app headless on the test core with a core message: with the widgets on, the screenshot
// differs from the one without on-screen text only inside the message box at the bottom left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <formats/image.h>

namespace
{

std::string test_home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct shot
{
    texture_image img{};
    ~shot()
    {
        std::free(img.pixels);
    }
};

class WidgetsE2E : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = test_home() + "/widgets_e2e";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/data'").c_str()), 0);
        std::ofstream(dir + "/content.bin") << std::string(100, 'c');
    }

    // 60 frames of at least 10 ms each (the message has risen fully after 330 ms), then a
    // screenshot.
    bool run(const std::string &name, bool widgets)
    {
        std::ofstream(dir + "/test.cfg") << "config_save_on_exit = \"false\"\nvideo_scale = \"8.000000\"\n"
                                            "video_smooth = \"false\"\nvideo_font_enable = \""
                                         << (widgets ? "true" : "false")
                                         << "\"\nmenu_enable_widgets = \"true\"\n"
                                            "video_msg_bgcolor_enable = \"false\"\nmenu_driver = \"bitgui\"\n";
        std::string png = dir + "/" + name + ".png";
        std::string cmd = "cd '" + dir + "' && env XDG_DATA_HOME='" + dir +
                          "/data' DISPLAY= WAYLAND_DISPLAY= TESTCORE_FRAME_MS=10 "
                          "TESTCORE_MESSAGE='Hello from the core' '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c '" +
                          dir + "/test.cfg' content.bin --max-frames=60 --max-frames-ss --max-frames-ss-path='" +
                          png + "' -v --log-file='" + dir + "/" + name + ".log' > /dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        log = read_text(dir + "/" + name + ".log");
        return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
    }

    std::string dir;
    std::string log;
};

} // namespace

TEST_F(WidgetsE2E, CoreMessageBoxChangesOnlyItsCorner)
{
    ASSERT_TRUE(run("on", true)) << log;
    EXPECT_NE(log.find("[Display]: Found display driver: \"gl\"."), std::string::npos) << log;
    ASSERT_TRUE(run("off", false)) << log;

    shot on, off;
    ASSERT_TRUE(image_texture_load(&on.img, (dir + "/on.png").c_str()));
    ASSERT_TRUE(image_texture_load(&off.img, (dir + "/off.png").c_str()));
    ASSERT_EQ(on.img.width, off.img.width);
    ASSERT_EQ(on.img.height, off.img.height);
    unsigned w = on.img.width, h = on.img.height;
    ASSERT_GE(w, 640u);

    // The bounding box of the differing pixels.
    unsigned x0 = w, y0 = h, x1 = 0, y1 = 0, count = 0;
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++)
            if ((on.img.pixels[y * w + x] & 0xFFFFFFu) != (off.img.pixels[y * w + x] & 0xFFFFFFu))
            {
                count++;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    ASSERT_GT(count, 0u) << "the widgets drew nothing";
    // The core message box: at the left edge and the bottom of the screen, two text lines high,
    // narrower than the screen. Nothing else changed.
    EXPECT_EQ(x0, 0u);
    EXPECT_EQ(y1, h - 1);
    EXPECT_LT(x1, w / 2);
    EXPECT_GT(y0, h * 3 / 4);
    // Inside the box most pixels are the darkened backdrop.
    EXPECT_GT(count, (x1 - x0 + 1) * (y1 - y0 + 1) / 2);
}
