// The whole stack, headless: while kolvinar_core runs a ROM on the renderer, quorvane_app builds
// its video driver again (a switch between window and full screen does) and so replaces the GL
// context the renderer's objects live in. The renderer must release them with the old context and
// make them again in the new one: its persistently mapped vertex buffers were written after the old
// context had freed them (a heap use after free, caught by AddressSanitizer, and a crash in an
// optimised build).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <formats/image.h>

#include "support/app_process.h"
#include "support/egl_headless.h"
#include "support/ports.h"
#include "support/testroms.h"

namespace fs = std::filesystem;

namespace
{

using testsupport::testroms_dir;

// A command over the app's UDP interface, from a socket of its own (so that no reply can be taken
// for another's); the reply, or "" when a reply is not wanted (FULLSCREEN_TOGGLE and SCREENSHOT
// have none) or none came within the hang guard. The app's socket is bound before the test learns
// its port, so a datagram waits there until the run loop reads it: one send is enough.
std::string command(int port, const std::string &cmd, bool reply_wanted)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, cmd.data(), cmd.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    pollfd p = {fd, POLLIN, 0};
    std::string reply;
    if (reply_wanted && poll(&p, 1, static_cast<int>(app_process::hang_guard.count())) > 0)
    {
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0)
        {
            reply.assign(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return reply;
}

std::string ask(int port, const std::string &cmd)
{
    return command(port, cmd, true);
}

void send(int port, const std::string &cmd)
{
    command(port, cmd, false);
}

std::vector<fs::path> pictures_in(const fs::path &dir)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
    {
        if (e.path().extension() == ".png")
        {
            out.push_back(e.path());
        }
    }
    return out;
}

// The white pixels of a screenshot (the textured ROM's arrows and tiles), or -1 while the file
// cannot be read yet (the screenshot is written on a thread).
long white_pixels(const fs::path &png)
{
    texture_image img{};
    if (!image_texture_load(&img, png.c_str()))
    {
        return -1;
    }
    long n = 0;
    for (size_t i = 0; i < static_cast<size_t>(img.width) * img.height; ++i)
    {
        const uint32_t p = img.pixels[i];
        n += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
    }
    std::free(img.pixels);
    return n;
}

// quorvane_app on a test ROM, headless, with its command interface on a port of its own and the
// core's debug lines in its log. Skips without the test ROMs or a headless GLES 3 context.
class RendererContext : public ::testing::Test
{
protected:
    const char *reset = "kolvinar: context_reset()";

    void SetUp() override
    {
        roms = testroms_dir();
        qvtest::EglHeadless egl;
        if (!egl.create(16, 16))
        {
            GTEST_SKIP() << "no headless GLES 3 context: " << egl.error();
        }
    }

    // Starts the app in a fresh folder under the test home (with a "shots" folder for screenshots)
    // and waits for the core's first context.
    void start(const std::string &name, const std::string &rom,
               const std::string &extra_config = "")
    {
        dir = fs::path(app_process::test_home()) / name;
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "shots");
        const fs::path cfg = dir / "app.cfg";
        app_process::write_file(
            cfg.string(),
            "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
            "video_font_enable = \"false\"\nvantric_log_level = \"0\"\n"
            "network_cmd_enable = \"true\"\nnetwork_cmd_port = \"0\"\n" +
                extra_config);
        log = (dir / "app.log").string();
        out = (dir / "app.txt").string();
        // The leak checker's thread-stopping step crashes at this app's exit when it runs as a
        // child of a test (see damaged_roms_test.cpp), so the child runs without it.
        app = std::make_unique<app_process::Process>(
            std::vector<std::string>{QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(),
                                     (roms / rom).string(), "-v", "--log-file=" + log},
            out,
            std::vector<std::string>{
                "XDG_DATA_HOME=" + (dir / "data").string(),
                "DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
        ASSERT_TRUE(app->started());
        // The command interface binds a port of the system's choice, read back from the app.
        port = (int)command_port_of(*app);
        ASSERT_NE(port, 0) << app_process::read_file(log);
        ASSERT_TRUE(app_process::wait_for_text(log, reset)) << app_process::read_file(log);
    }

    // Switches between window and full screen once and waits until the core has had its context
    // reset `times` times in all (the switch builds the video driver again, and the core gets the
    // new context before the pass that read the command ends).
    void switch_screen_mode(size_t times)
    {
        send(port, "FULLSCREEN_TOGGLE");
        ASSERT_TRUE(app_process::wait_until(
            [&] {
                return app_process::count_of(app_process::read_file(log), reset) >= times ||
                       app->ended();
            }))
            << app_process::read_file(out);
        ASSERT_TRUE(app->running()) << app_process::read_file(out);
    }

    void stop()
    {
        app->signal(SIGTERM);
        ASSERT_TRUE(app->wait_exit()) << "still running after the hang guard";
        EXPECT_EQ(app->exit_code(), 0) << app_process::read_file(out);
    }

    fs::path roms;
    fs::path dir;
    int port = 0;
    std::string log;
    std::string out;
    std::unique_ptr<app_process::Process> app;
};

} // namespace

TEST_F(RendererContext, TheRendererFollowsTheFrontendIntoANewContext)
{
    start("renderer_context", "FillRectangle16BPP320X240.N64");
    if (HasFatalFailure())
    {
        return;
    }
    // Each toggle builds the video driver again, and the core gets a new context; the game goes
    // on drawing in between.
    for (size_t times = 2; times <= 3; ++times)
    {
        switch_screen_mode(times);
        if (HasFatalFailure())
        {
            return;
        }
        // Frames drawn in the new context.
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_NE(ask(port, "VERSION"), "") << app_process::read_file(out);
        }
    }
    ASSERT_TRUE(app->running()) << app_process::read_file(out);
    stop();
    const std::string text = app_process::read_file(log);
    EXPECT_NE(text.find("kolvinar: the renderer's objects go with the context"), std::string::npos)
        << text;
    EXPECT_NE(text.find("kolvinar: the renderer's objects are made in the new context"),
              std::string::npos);
}

// A still picture the game drew once survives the change of context. The textured ROM draws its
// rectangles once, at the renderer's default of twice the resolution, and then only loops; its
// textures exist in the renderer's colour buffer alone (only fills reach RDRAM as they are drawn),
// and that buffer goes with the old context. After the switch the screen showed the background
// fill without a single rectangle.
//
// The app's replies do not count the game's frames: while the machine starts, the run loop answers
// many commands before the game's first frame, and later on a loaded machine. So screenshots are
// taken one after another until one shows the picture; after the switch likewise, until the
// picture is back (the ROM never draws it again). Only the hang guard bounds either wait.
TEST_F(RendererContext, AStillPictureComesBackInTheNewContext)
{
    const fs::path shots =
        fs::path(app_process::test_home()) / "renderer_context_picture" / "shots";
    start("renderer_context_picture", "Cycle1TextureRectangle16BPPRGBA16B320X240.N64",
          "screenshot_directory = \"" + shots.string() + "\"\n");
    if (HasFatalFailure())
    {
        return;
    }
    // The screenshots already written; a new one is the file not among them (names of the same
    // second are told apart by a number, so their order is not the order of their names).
    std::vector<fs::path> taken;
    // A screenshot of the screen as it is now, once its file reads: its white pixels (-1 when no
    // new file could be read).
    const auto shot = [&]() -> long
    {
        send(port, "SCREENSHOT");
        long white = -1;
        app_process::wait_until(
            [&]
            {
                for (const fs::path &file : pictures_in(shots))
                {
                    if (std::find(taken.begin(), taken.end(), file) == taken.end())
                    {
                        white = white_pixels(file);
                        if (white >= 0)
                        {
                            taken.push_back(file);
                            return true;
                        }
                    }
                }
                return app->ended();
            });
        return white;
    };
    // Screenshots until one has at least `least` white pixels (or the app ended); the white pixels
    // of the last.
    const auto picture_with = [&](long least) -> long
    {
        long white = -1;
        app_process::wait_until(
            [&]
            {
                white = shot();
                return white >= least || app->ended();
            });
        return white;
    };
    ASSERT_NE(ask(port, "VERSION"), "") << app_process::read_file(out);
    const long before = picture_with(1000);
    ASSERT_GT(before, 1000) << "no textured rectangles on any screenshot";

    switch_screen_mode(2);
    if (HasFatalFailure())
    {
        return;
    }
    const long after = picture_with(before * 8 / 10);
    EXPECT_GE(after, before * 8 / 10)
        << "white pixels before the switch " << before << ", after " << after;
    stop();
}
