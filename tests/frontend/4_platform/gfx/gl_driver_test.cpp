// The "gl" driver with the frontend running in this process on the test core (headless EGL):
// read-back, viewport placement, integer scaling, the on-screen message and the widgets, GPU
// recording, frames too large for the driver's buffers, shader changes it cannot honour and the
// menu's first frame on the driver that closing the content starts.
#include <algorithm>
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <formats/image.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/backends/gl_common.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/overlay_interface.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/recording.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"
#include "core_message_box.h"
#include "support/frame_clock.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::string logged;
void capture_log(const char *text)
{
    logged += text;
}

// The test core's pixel (x, y) of frame n (XRGB8888).
void pattern_rgb(unsigned x, unsigned y, unsigned n, uint8_t *r, uint8_t *g, uint8_t *b)
{
    *r = (uint8_t)(x * 255u / 96);
    *g = (uint8_t)(y * 255u / 64);
    *b = (uint8_t)(n & 0xFF);
}

class GlDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/gl_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        logged.clear();
        verbosity_enable();
        log_set_debugger_output(capture_log);
    }

    void start(const std::string &extra = "")
    {
        // The first value of a key counts: the test's own settings come first.
        std::ofstream(dir + "/test.cfg")
            << extra
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_scale = \"1.000000\"\nvideo_smooth = \"false\"\n"
               "video_font_enable = \"false\"\nvideo_driver = \"gl\"\nmenu_driver = \"bitgui\"\n";
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        ASSERT_NE(video_state_get_ptr()->current_video, nullptr);
    }

    // The frontend without content: the main menu on the GL driver.
    void start_menu_only()
    {
        std::ofstream(dir + "/test.cfg")
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_driver = \"gl\"\nmenu_driver = \"bitgui\"\n"
               "menu_enable_widgets = \"false\"\nvideo_vsync = \"false\"\n";
        args = {"quorvane_app", "-c", dir + "/test.cfg", "-s", dir, "-S", dir};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        ASSERT_NE(video_state_get_ptr()->current_video, nullptr);
        if (!frontend_state_get_ptr()->menu_alive)
            menu_state_enter();
        ASSERT_TRUE(frontend_state_get_ptr()->menu_alive);
    }

    // The frontend at scale 2 after its first frame, and the GL driver's overlay interface.
    const video_overlay_interface_t *start_for_overlay()
    {
        start("video_scale = \"2.000000\"\n");
        frames(1);
        const video_overlay_interface_t *ov = nullptr;
        video_driver_state_t *vst = video_state_get_ptr();
        vst->current_video->overlay_interface(vst->video_data, &ov);
        return ov;
    }

    void frames(unsigned n)
    {
        for (unsigned i = 0; i < n; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
        }
    }

    // The displayed viewport read back: B, G, R per pixel, bottom row first.
    std::vector<uint8_t> read(bool idle, video_viewport_t *vp_out = nullptr)
    {
        video_viewport_t vp{};
        EXPECT_TRUE(video_driver_get_viewport_info(&vp));
        if (vp_out)
            *vp_out = vp;
        std::vector<uint8_t> buf((size_t)vp.width * vp.height * 3, 0xAB);
        EXPECT_TRUE(video_driver_read_viewport(buf.data(), idle));
        return buf;
    }

    // The displayed viewport read back as read() does, once its size is the one given (else a
    // failure and a buffer of that size that matches no picture).
    std::vector<uint8_t> read_sized(unsigned width, unsigned height)
    {
        video_viewport_t vp{};
        std::vector<uint8_t> buf = read(false, &vp);
        if (vp.width == width && vp.height == height)
            return buf;
        ADD_FAILURE() << "viewport " << vp.width << " x " << vp.height;
        return std::vector<uint8_t>((size_t)width * height * 3, 0xAB);
    }

    // Pixels of a read-back that differ from the pattern of frame n scaled by an integer factor.
    unsigned mismatches(const std::vector<uint8_t> &buf, unsigned width, unsigned height,
                        unsigned n, unsigned scale = 1)
    {
        unsigned bad = 0;
        for (unsigned row = 0; row < height; row++)
            for (unsigned x = 0; x < width; x++)
            {
                unsigned y = height - 1 - row; // bottom row first
                uint8_t r, g, b;
                pattern_rgb(x / scale, y / scale, n, &r, &g, &b);
                const uint8_t *px = &buf[((size_t)row * width + x) * 3];
                if (px[0] != b || px[1] != g || px[2] != r)
                    bad++;
            }
        return bad;
    }

    // The frontend's clock from here on moves only by frame_clock::step and its own sleeps.
    void drive_clock()
    {
        frame_clock::install();
        driven = true;
    }

    // Frames on the driven clock, one 60 Hz step each, while `busy` holds: at most two seconds'
    // worth, every animation of the widgets being far shorter.
    template <typename Busy>
    void frames_while(Busy busy)
    {
        for (int i = 0; i < 120 && busy(); i++)
        {
            frame_clock::step();
            frames(1);
        }
    }

    // The running driver with a copy of its context driver in place (the test sets what the copy
    // counts) and its surface taken for a window's; TearDown puts both back.
    gl_driver_state *as_window(video_context_driver_t &copy)
    {
        gl_driver_state *gl = (gl_driver_state *)video_state_get_ptr()->video_data;
        if (!gl)
            return nullptr;
        windowed = gl;
        real_ctx = gl->ctx_driver;
        real_unseen = gl->surface_unseen;
        copy = *real_ctx;
        gl->ctx_driver = &copy;
        gl->surface_unseen = false;
        return gl;
    }

    void TearDown() override
    {
        if (windowed)
        {
            windowed->ctx_driver = real_ctx;
            windowed->surface_unseen = real_unseen;
        }
        if (started)
            frontend_exit();
        if (driven)
            frame_clock::remove();
        log_set_debugger_output(nullptr);
        unsetenv("TESTCORE_PIXEL_FORMAT");
        unsetenv("TESTCORE_MESSAGE");
        unsetenv("TESTCORE_HW_RENDER");
        unsetenv("TESTCORE_HW_TOP_LEFT");
        unsetenv("TESTCORE_DUPE");
    }

    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
    bool driven = false;
    gl_driver_state *windowed = nullptr;
    const video_context_driver_t *real_ctx = nullptr;
    bool real_unseen = false;
};

TEST_F(GlDriver, ReadViewportIsTheFrameInBgrBottomRowFirstAlsoWhenIdle)
{
    start();
    frames(5);
    video_viewport_t vp{};
    std::vector<uint8_t> buf = read(false, &vp);
    ASSERT_EQ(vp.width, 96u);
    ASSERT_EQ(vp.height, 64u);
    EXPECT_EQ(mismatches(buf, 96, 64, 5), 0u);
    // Idle (paused): the last frame is drawn again for the read, not left to chance.
    std::vector<uint8_t> idle = read(true);
    EXPECT_EQ(mismatches(idle, 96, 64, 5), 0u);
}

TEST_F(GlDriver, IntegerScalingDoublesEveryPixel)
{
    start("video_scale = \"2.000000\"\nvideo_scale_integer = \"true\"\n");
    frames(3);
    video_viewport_t vp{};
    std::vector<uint8_t> buf = read(false, &vp);
    ASSERT_EQ(vp.full_width, 192u);
    ASSERT_EQ(vp.full_height, 128u);
    ASSERT_EQ(vp.width, 192u);
    ASSERT_EQ(vp.height, 128u);
    EXPECT_EQ(mismatches(buf, 192, 128, 3, 2), 0u);
}

// A hardware core's frame with smoothing on: shown pixel for pixel it is the core's picture
// exactly, and once the viewport scales it (a 16:9 band in the 3:2 window) it is filtered again:
// rows of the band fall between the picture's rows and blend them.
TEST_F(GlDriver, AHardwareFrameShownPixelForPixelIsExactAndAScaledOneIsFilteredAgain)
{
    setenv("TESTCORE_HW_RENDER", "full", 1);
    start("video_smooth = \"true\"\nvideo_force_aspect = \"true\"\n");
    frames(3);
    EXPECT_EQ(mismatches(read_sized(96, 64), 96, 64, 3), 0u);

    host_settings()->uints.aspect_ratio_index = 1; // 16:9
    video_driver_set_aspect_ratio();
    frames(2);
    const std::vector<uint8_t> buf = read_sized(96, 54);
    // Green is the picture's row (y * 255 / 64): a row sampled nearest shows one of those values.
    unsigned blended = 0;
    for (unsigned row = 0; row < 54; row++)
    {
        const uint8_t green = buf[((size_t)row * 96 + 10) * 3 + 1];
        bool a_picture_row = false;
        for (unsigned y = 0; y < 64; y++)
            a_picture_row = a_picture_row || green == (uint8_t)(y * 255u / 64);
        blended += a_picture_row ? 0 : 1;
    }
    EXPECT_GT(blended, 10u);
}

// The context's swaps and waits without a swap, counted; the wait answers `can_wait`.
struct PaceCount
{
    unsigned swaps = 0, waits = 0;
    bool can_wait = true;
};
PaceCount pace_count;

// A hardware core whose every other frame draws nothing (a null frame): the repeat is not drawn
// again, and where swaps wait for the display it still takes its refresh, so that a game whose
// picture stands still keeps the display's pace. Each case runs ten frames in a window's surface
// at a swap interval: every frame swaps or waits, and a context that cannot wait presents the
// repeat. Without vertical sync a repeat neither swaps nor waits.
TEST_F(GlDriver, ARepeatNotPresentedStillTakesItsRefreshUnderVerticalSync)
{
    setenv("TESTCORE_HW_RENDER", "full", 1);
    setenv("TESTCORE_DUPE", "enabled", 1);
    start();
    frames(2);
    video_driver_state_t *vst = video_state_get_ptr();
    video_context_driver_t counting;
    ASSERT_NE(as_window(counting), nullptr);
    counting.swap_buffers = [](void *) { pace_count.swaps++; };
    counting.keep_pace = [](void *)
    {
        pace_count.waits++;
        return pace_count.can_wait;
    };

    struct Case
    {
        bool vsync, can_wait;
        unsigned swaps, waits; // over ten frames, five of them repeats
    } cases[] = {
        {true, true, 5, 5},
        {true, false, 10, 5},
        {false, true, 5, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.vsync ? "vsync" : "no vsync") +
                     (c.can_wait ? ", waits" : ", cannot wait"));
        vst->current_video->set_nonblock_state(vst->video_data, !c.vsync, false, 1);
        frames(2); // a drawn frame and its repeat under the new interval
        pace_count = PaceCount{};
        pace_count.can_wait = c.can_wait;
        frames(10);
        EXPECT_EQ(pace_count.swaps, c.swaps);
        EXPECT_EQ(pace_count.waits, c.waits);
    }
}

// The context's answers to a frame that asks to be shown from a framebuffer at the swap.
struct ShownFramebuffer
{
    unsigned asked = 0, framebuffer = 0;
    bool shows = true, top_row_first = false;
};
ShownFramebuffer shown_framebuffer;

// A framebuffer of the current context read as read() reads: B, G, R per pixel, bottom row first.
std::vector<uint8_t> read_framebuffer(GLuint framebuffer, unsigned width, unsigned height)
{
    std::vector<uint8_t> rgba((size_t)width * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> bgr((size_t)width * height * 3);
    for (size_t i = 0; i < (size_t)width * height; i++)
    {
        bgr[i * 3] = rgba[i * 4 + 2];
        bgr[i * 3 + 1] = rgba[i * 4 + 1];
        bgr[i * 3 + 2] = rgba[i * 4];
    }
    return bgr;
}

// Rows of B, G, R pixels in the other order.
std::vector<uint8_t> rows_turned_over(const std::vector<uint8_t> &bgr, unsigned width,
                                      unsigned height)
{
    std::vector<uint8_t> out(bgr.size());
    const size_t stride = size_t(width) * 3;
    for (unsigned row = 0; row < height; row++)
        std::copy_n(&bgr[row * stride], stride, &out[(height - 1 - row) * stride]);
    return out;
}

// A hardware core's frame drawn pixel for pixel over a window's whole surface: where the surface
// can show the core's framebuffer at the swap, the frame is not drawn into the surface (it keeps
// the colour it was cleared to) and the framebuffer named holds the frame exactly, named as
// holding its top row first where the core said its framebuffer's origin is the top left; where
// the surface cannot, the frame is drawn into the surface as before, turned over for such a core.
// A frame the viewport scales (a 16:9 band) is drawn and does not ask.
class GlDriverOrigin : public GlDriver, public ::testing::WithParamInterface<bool>
{
};

TEST_P(GlDriverOrigin, APixelForPixelHardwareFrameIsShownFromTheCoresFramebufferWithoutADraw)
{
    const bool top_left = GetParam();
    setenv("TESTCORE_HW_RENDER", "full", 1);
    if (top_left)
        setenv("TESTCORE_HW_TOP_LEFT", "1", 1);
    start("video_force_aspect = \"true\"\n");
    frames(2);
    video_context_driver_t counting;
    ASSERT_NE(as_window(counting), nullptr);
    counting.show_framebuffer_at_swap = [](void *, unsigned framebuffer, bool top_row_first)
    {
        shown_framebuffer.asked++;
        shown_framebuffer.framebuffer = framebuffer;
        shown_framebuffer.top_row_first = top_row_first;
        return shown_framebuffer.shows;
    };

    const std::vector<uint8_t> magenta_surface = []
    {
        std::vector<uint8_t> bgr((size_t)96 * 64 * 3);
        for (size_t i = 0; i < bgr.size(); i += 3)
        {
            bgr[i] = 255;
            bgr[i + 1] = 0;
            bgr[i + 2] = 255;
        }
        return bgr;
    }();
    unsigned frame = 2;
    for (bool shows : {true, false})
    {
        SCOPED_TRACE(shows ? "the surface shows the framebuffer" : "the surface shows itself");
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 96, 64);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        shown_framebuffer = ShownFramebuffer{};
        shown_framebuffer.shows = shows;
        frames(1);
        frame++;
        EXPECT_EQ(shown_framebuffer.asked, 1u);
        EXPECT_EQ(shown_framebuffer.top_row_first, top_left);
        const std::vector<uint8_t> surface = read_framebuffer(0, 96, 64);
        if (shows)
        {
            EXPECT_EQ(surface, magenta_surface);
            EXPECT_EQ(
                mismatches(read_framebuffer(shown_framebuffer.framebuffer, 96, 64), 96, 64, frame),
                0u);
        }
        else
            EXPECT_EQ(
                mismatches(top_left ? rows_turned_over(surface, 96, 64) : surface, 96, 64, frame),
                0u);
    }

    host_settings()->uints.aspect_ratio_index = 1; // 16:9
    video_driver_set_aspect_ratio();
    frames(1);
    shown_framebuffer = ShownFramebuffer{};
    frames(2);
    EXPECT_EQ(shown_framebuffer.asked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Origins, GlDriverOrigin, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info)
                         { return info.param ? "TopLeft" : "BottomLeft"; });

unsigned idle_swaps = 0;

// The main menu without content, idle (nothing moves, nothing pressed for a second): its frames
// are not drawn or presented again but for one a second, and a change (the menu's picture built
// again, a message, a key press) is presented on the frame it comes in.
TEST_F(GlDriver, AnIdleMenuIsPresentedOnlyWhenItChangesOrOnceASecond)
{
    drive_clock();
    start_menu_only();
    auto idle = []
    {
        video_frame_info_t info;
        video_driver_build_frame_info(&info);
        return info.menu_is_idle;
    };
    video_driver_state_t *vst = video_state_get_ptr();
    gl_driver_state *gl = (gl_driver_state *)vst->video_data;
    ASSERT_NE(gl, nullptr);
    const video_context_driver_t *real = gl->ctx_driver;
    video_context_driver_t counting = *real;
    counting.swap_buffers = [](void *) { idle_swaps++; };
    gl->ctx_driver = &counting;

    struct Case
    {
        const char *what;
        void (*change)();
    } cases[] = {
        {"the menu built its picture again",
         [] { menu_state_get_ptr()->framebuffer_dirty = true; }},
        {"a message", [] { osd_msg_push("a message", 1, 1, true, nullptr, 0, 0); }},
        {"a key press", [] { input_driver_press_bind(BIND_DOWN); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        frames_while([&] { return !idle(); });
        ASSERT_TRUE(idle()) << "the menu did not go idle";
        // A new picture, and the first idle frame after it, are presented; then nine repeats
        // are not, and the tenth is.
        menu_state_get_ptr()->framebuffer_dirty = true;
        idle_swaps = 0;
        frames(2);
        EXPECT_EQ(idle_swaps, 2u);
        idle_swaps = 0;
        frames(9);
        EXPECT_EQ(idle_swaps, 0u);
        frames(1);
        EXPECT_EQ(idle_swaps, 1u);

        idle_swaps = 0;
        c.change();
        frames(1);
        EXPECT_EQ(idle_swaps, 1u);
    }
    gl->ctx_driver = real;
}

TEST_F(GlDriver, LetterboxedFrameSitsWhereTheAspectArithmeticPutsIt)
{
    // A 3:2 window (its saved size) showing 16:9: a full-width band of 108 rows, 10 below and
    // above.
    start("video_window_save_positions = \"true\"\nvideo_windowed_position_width = \"192\"\n"
          "video_windowed_position_height = \"128\"\naspect_ratio_index = "
          "\"1\"\nvideo_force_aspect = \"true\"\n");
    frames(2);
    video_viewport_t vp{};
    std::vector<uint8_t> buf = read(false, &vp);
    EXPECT_EQ(vp.full_width, 192u);
    EXPECT_EQ(vp.full_height, 128u);
    EXPECT_EQ(vp.x, 0);
    EXPECT_EQ(vp.y, 10); // counted from the top
    EXPECT_EQ(vp.width, 192u);
    EXPECT_EQ(vp.height, 108u);
    EXPECT_EQ(buf.size(), 192u * 108u * 3u);
}

TEST_F(GlDriver, CustomAspectWithoutACustomSizeShowsTheFrameAtTheCoresAspect)
{
    // "Custom" chosen while the custom viewport has no size (a hardware-rendering core leaves it at
    // 0 x 0 at start-up): in a 2:1 window the 3:2 frame is pillarboxed (144 x 96 at x 24) and shows
    // the core's picture, instead of a viewport of nothing.
    start("video_window_save_positions = \"true\"\nvideo_windowed_position_width = \"192\"\n"
          "video_windowed_position_height = \"96\"\nvideo_force_aspect = \"true\"\n");
    frames(1);
    settings_t *s = host_settings();
    s->uints.custom_viewport_x = s->uints.custom_viewport_y = 0;
    s->uints.custom_viewport_width = s->uints.custom_viewport_height = 0;
    s->uints.aspect_ratio_index = ASPECT_RATIO_CUSTOM;
    video_driver_set_aspect_ratio();
    frames(2);
    video_viewport_t vp{};
    std::vector<uint8_t> buf = read(false, &vp);
    EXPECT_EQ(vp.full_width, 192u);
    EXPECT_EQ(vp.full_height, 96u);
    EXPECT_EQ(vp.x, 24);
    EXPECT_EQ(vp.y, 0);
    ASSERT_EQ(vp.width, 144u);
    ASSERT_EQ(vp.height, 96u);
    // 96 x 64 shown at 1.5 times: the pixel at the viewport's centre is the pattern's centre.
    const uint8_t *px = &buf[((size_t)48 * 144 + 72) * 3];
    uint8_t r, g, b;
    pattern_rgb(48, 32, 3, &r, &g, &b);
    EXPECT_NEAR(px[2], r, 8);
    EXPECT_NEAR(px[1], g, 8);
}

TEST_F(GlDriver, OnScreenMessageChangesPixelsOnlyInsideItsRectangle)
{
    start("video_font_enable = \"true\"\nvideo_font_size = \"20.000000\"\nvideo_scale = "
          "\"4.000000\"\n"
          "video_message_pos_x = \"0.100000\"\nvideo_message_pos_y = "
          "\"0.100000\"\nmenu_enable_widgets = \"false\"\n"
          "fps_show = \"false\"\n");
    frames(2);
    video_viewport_t vp{};
    std::vector<uint8_t> before = read(false, &vp);
    ASSERT_EQ(vp.width, 384u);
    osd_msg_push("Hello", 1, 600, true, nullptr, 0, 0);
    // Not idle: the same core frame is presented again, now with the message.
    std::vector<uint8_t> after = read(false);
    ASSERT_EQ(before.size(), after.size());
    // The bitmap font at size 20 has cells of 10 x 20 pixels (advance 12), 8 rows above the
    // baseline at (38, 26) from the bottom left; the shadow is 2 pixels left and down.
    unsigned changed = 0;
    int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1;
    for (unsigned row = 0; row < vp.height; row++)
        for (unsigned x = 0; x < vp.width; x++)
        {
            size_t i = ((size_t)row * vp.width + x) * 3;
            if (std::memcmp(&before[i], &after[i], 3) != 0)
            {
                changed++;
                min_x = std::min(min_x, (int)x);
                max_x = std::max(max_x, (int)x);
                min_y = std::min(min_y, (int)row);
                max_y = std::max(max_y, (int)row);
            }
        }
    ASSERT_GT(changed, 0u) << "the message drew nothing";
    int base_x = 38, base_y = 26;
    EXPECT_GE(min_x, base_x - 2);
    EXPECT_LE(max_x, base_x + 5 * 12);
    EXPECT_GE(min_y, base_y - 4 - 2);
    EXPECT_LE(max_y, base_y + 16);
}

TEST_F(GlDriver, WidgetMessagesAreDrawnAsBoxesOverTheFrame)
{
    drive_clock();
    start("video_font_enable = \"true\"\nvideo_font_size = \"20.000000\"\nvideo_scale = "
          "\"4.000000\"\n"
          "menu_enable_widgets = \"true\"\nfps_show = \"false\"\n");
    ASSERT_TRUE(frontend_state_get_ptr()->widgets_active);
    frames(2);
    std::vector<uint8_t> before = read(false);
    // With the widgets running, the message goes to their stack and enters it on the next frame,
    // then rises into place (a 330 ms move).
    osd_msg_push("Widget text", 1, 6000, true, nullptr, 0, 0);
    frames(1);
    EXPECT_EQ(osd_msg_waiting_count(), 0u);
    widgets_state_t *w = widgets_state_get();
    ASSERT_EQ(w->visible_count, 1u);
    frames_while([&] { return w->moving; });
    ASSERT_FALSE(w->moving);
    std::vector<uint8_t> after = read(false);
    const std::vector<uint8_t> &plain = before;
    // The core's frame moved on by one since the picture without the message: only its blue
    // changed, so red and green show the text, which stays in the bottom quarter.
    unsigned changed_low = 0, changed_high = 0;
    const unsigned width = 384, height = 256;
    for (unsigned row = 0; row < height; row++)
        for (unsigned x = 0; x < width; x++)
        {
            size_t i = ((size_t)row * width + x) * 3;
            bool differs = after[i + 1] != plain[i + 1] || after[i + 2] != plain[i + 2];
            (row < height / 4 ? changed_low : changed_high) += differs;
        }
    EXPECT_GT(changed_low, 0u) << "the message text was not drawn";
    EXPECT_EQ(changed_high, 0u);
}

// The notification's icon: drawn in the info blue (18, 172, 248) beside the box when the assets
// folder holds the widget icons, and left out (the box alone) when it does not.
TEST_F(GlDriver, WidgetMessageBoxCarriesItsIconWhenTheAssetsAreThere)
{
    drive_clock();
    for (bool assets : {true, false})
    {
        SCOPED_TRACE(assets ? "with the assets" : "without them");
        std::string dir_line = std::string("assets_directory = \"") +
                               (assets ? QV_ASSETS_DIR : "/nonexistent") + "\"\n";
        start(dir_line + "video_font_enable = \"true\"\nvideo_scale = "
                         "\"4.000000\"\nmenu_enable_widgets = \"true\"\n"
                         "fps_show = \"false\"\n");
        widgets_state_t *w = widgets_state_get();
        ASSERT_TRUE(frontend_state_get_ptr()->widgets_active);
        EXPECT_EQ(w->has_box_icons, assets);
        frames(2);
        std::vector<uint8_t> before = read(false);
        osd_msg_push("Widget text", 1, 6000, true, nullptr, 0, 0);
        frames(1);
        frames_while([&] { return w->moving; });
        ASSERT_FALSE(w->moving);
        std::vector<uint8_t> after = read(false);
        unsigned blue = 0;
        for (size_t i = 0; i + 2 < after.size(); i += 3)
        {
            auto near = [](const uint8_t *px) {
                return std::abs(px[2] - 18) < 24 && std::abs(px[1] - 172) < 24 &&
                       std::abs(px[0] - 248) < 24;
            };
            blue += near(&after[i]) && !near(&before[i]);
        }
        if (assets)
            EXPECT_GT(blue, 50u) << "the box's icon is not drawn";
        else
            EXPECT_EQ(blue, 0u);
        frontend_exit();
        started = false;
    }
}

// The core's message through the widgets: once its box has risen, it and its text are where the
// widget lays them out, over the core's frame and nowhere else.
TEST_F(GlDriver, TheCoresMessageRisesIntoItsBoxAtTheBottomLeft)
{
    setenv("TESTCORE_MESSAGE", "HELLO", 1);
    drive_clock();
    start("video_font_enable = \"true\"\nmenu_enable_widgets = \"true\"\nfps_show = \"false\"\n");
    ASSERT_TRUE(frontend_state_get_ptr()->widgets_active);
    const note_message_state_t *note = widgets_core_message_get();
    frames_while([&] { return note->status != NOTE_SHOWN; });
    ASSERT_EQ(note->status, NOTE_SHOWN);
    video_viewport_t vp{};
    std::vector<uint8_t> buf = read(false, &vp);
    ASSERT_EQ(vp.width, 96u);
    ASSERT_EQ(vp.height, 64u);
    const unsigned frame = inproc::sysram_u32(0x08);
    core_message_box::expect_drawn(
        "HELLO",
        [&](int x, int y)
        {
            const uint8_t *p = &buf[((size_t)(63 - y) * 96 + x) * 3]; // B, G, R, bottom row first
            return core_message_box::rgb{p[2], p[1], p[0]};
        },
        [&](int x, int y)
        {
            uint8_t r, g, b;
            pattern_rgb(x, y, frame, &r, &g, &b);
            return core_message_box::rgb{r, g, b};
        });
}

TEST_F(GlDriver, OverlayCoversTheRectangleItIsGiven)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const video_overlay_interface_t *ov = start_for_overlay();
    ASSERT_NE(ov, nullptr);
    uint32_t white = 0xFFFFFFFFu;
    texture_image image{&white, 1, 1, false};
    ASSERT_TRUE(ov->load(vst->video_data, &image, 1));
    // The left half of the top half, y measured from the top.
    ov->vertex_geom(vst->video_data, 0, 0.0f, 0.0f, 0.5f, 0.5f);
    ov->vertex_geom(vst->video_data, 5, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_NE(logged.find("[GL]: Invalid overlay id: 5"), std::string::npos);
    ov->full_screen(vst->video_data, true);
    ov->enable(vst->video_data, true);
    std::vector<uint8_t> buf = read(false);
    unsigned white_in = 0, white_out = 0;
    for (unsigned row = 0; row < 128; row++)
        for (unsigned x = 0; x < 192; x++)
        {
            const uint8_t *px = &buf[((size_t)row * 192 + x) * 3];
            bool is_white = px[0] == 255 && px[1] == 255 && px[2] == 255;
            bool inside = x < 96 && row >= 64; // rows bottom first: the top half is rows 64 and up
            (inside ? white_in : white_out) += is_white;
        }
    EXPECT_EQ(white_in, 96u * 64u);
    EXPECT_EQ(white_out, 0u);
    ov->enable(vst->video_data, false);
    EXPECT_TRUE(ov->load(vst->video_data, nullptr, 0));
}

// An overlay of several images of different sizes (drawn from one texture in one call): each
// rectangle shows its own image's colour to its edges, with nothing of a neighbour's bleeding in
// through the filtering.
TEST_F(GlDriver, OverlayImagesOfDifferentSizesEachCoverTheirRectangle)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const video_overlay_interface_t *ov = start_for_overlay();
    ASSERT_NE(ov, nullptr);
    // Colours that read the same in RGBA and BGRA order.
    const uint32_t white = 0xFFFFFFFFu, green = 0xFF00FF00u, magenta = 0xFFFF00FFu;
    std::vector<uint32_t> a(1, white), b(2 * 2, green), c(16 * 16, magenta);
    texture_image images[3] = {
        {a.data(), 1, 1, false}, {b.data(), 2, 2, false}, {c.data(), 16, 16, false}};
    ASSERT_TRUE(ov->load(vst->video_data, images, 3));
    // Top left quarter, top right quarter, bottom half (y from the top).
    ov->vertex_geom(vst->video_data, 0, 0.0f, 0.0f, 0.5f, 0.5f);
    ov->vertex_geom(vst->video_data, 1, 0.5f, 0.0f, 0.5f, 0.5f);
    ov->vertex_geom(vst->video_data, 2, 0.0f, 0.5f, 1.0f, 0.5f);
    ov->full_screen(vst->video_data, true);
    ov->enable(vst->video_data, true);
    std::vector<uint8_t> buf = read(false);
    unsigned wrong = 0;
    for (unsigned row = 0; row < 128; row++)
        for (unsigned x = 0; x < 192; x++)
        {
            const uint8_t *px = &buf[((size_t)row * 192 + x) * 3]; // B, G, R; bottom row first
            uint32_t want = row < 64 ? magenta : x < 96 ? white : green;
            wrong += px[0] != (want & 0xFF) || px[1] != ((want >> 8) & 0xFF) ||
                     px[2] != ((want >> 16) & 0xFF);
        }
    EXPECT_EQ(wrong, 0u);
    ov->enable(vst->video_data, false);
    EXPECT_TRUE(ov->load(vst->video_data, nullptr, 0));
}

std::vector<std::vector<uint8_t>> recorded;
unsigned recorded_width, recorded_height;
int record_instance;
void *rec_init(const record_params *)
{
    return &record_instance;
}
bool rec_push_video(void *, const record_video_data *video)
{
    recorded_width = video->width;
    recorded_height = video->height;
    // Rows arrive top first through a negative pitch over the bottom-up read-back; they are kept
    // bottom row first, as read_viewport gives them.
    std::vector<uint8_t> frame((size_t)video->width * video->height * 3);
    for (unsigned y = 0; y < video->height; y++)
        std::memcpy(&frame[(size_t)(video->height - 1 - y) * video->width * 3],
                    (const uint8_t *)video->data + (ptrdiff_t)y * video->pitch,
                    (size_t)video->width * 3);
    recorded.push_back(std::move(frame));
    return true;
}
const record_driver_t recorder = {rec_init, nullptr, rec_push_video, nullptr, nullptr, "test"};
const record_driver_t *const recorders[] = {&recorder, nullptr};

TEST_F(GlDriver, GpuRecordingHandsTheViewportsPixelsEveryFrame)
{
    start("video_gpu_record = \"true\"\n");
    frontend_state_t *st = frontend_state_get_ptr();
    st->recording_enabled = true;
    // Restarted with recording on, the driver reads each frame into its pixel-pack buffers.
    command_dispatch(COMMAND_REINIT, nullptr);
    recorded.clear();
    ASSERT_TRUE(recording_init_with(host_settings(), recorders));
    frames(30);
    recording_deinit();
    st->recording_enabled = false;
    ASSERT_EQ(recorded.size(), 30u);
    EXPECT_EQ(recorded_width, 96u);
    EXPECT_EQ(recorded_height, 64u);
    // Each frame handed over is a whole picture of the test core (its frame number is the blue of
    // every pixel), and the pictures follow the core's frames.
    unsigned previous = recorded.front()[0];
    for (size_t i = 0; i < recorded.size(); i++)
    {
        unsigned n = recorded[i][0];
        EXPECT_EQ(mismatches(recorded[i], 96, 64, n), 0u) << "frame " << i;
        EXPECT_LE(n - previous, 1u) << "frame " << i;
        previous = n;
    }
    // Through the pixel-pack buffers a frame reaches the recording one frame later.
    EXPECT_GE(previous, 29u);
}

TEST_F(GlDriver, FramesLargerThanTheBuffersAreRefusedOnceAndThePreviousShows)
{
    video_driver_state_t *vst = video_state_get_ptr();
    struct Case
    {
        const char *format;
        const char *extra;
    };
    const Case cases[] = {
        {"xrgb8888", ""}, {"0rgb1555", ""}, {"xrgb8888", "video_threaded = \"true\"\n"}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.format) + " " + c.extra);
        setenv("TESTCORE_PIXEL_FORMAT", c.format, 1);
        logged.clear();
        start(c.extra);
        frames(4);
        // A core frame of 300 x 300 against buffers made for 256 x 256.
        std::vector<uint32_t> big(300 * 300, 0x00FF00FFu);
        unsigned pitch = std::strcmp(c.format, "xrgb8888") == 0 ? 300 * 4 : 300 * 2;
        for (int i = 0; i < 3; i++)
            video_driver_frame(big.data(), 300, 300, pitch);
        // Handed to the driver (or the threaded wrapper) directly, the frame is refused there too.
        video_frame_info_t info;
        video_driver_build_frame_info(&info);
        EXPECT_TRUE(vst->current_video->frame(vst->video_data, big.data(), 300, 300, 99, pitch,
                                              nullptr, &info));
        EXPECT_EQ(logged.find("larger than the 256x256"), logged.rfind("larger than the 256x256"))
            << logged;
        EXPECT_NE(logged.find("A 300x300 frame is larger than the 256x256"), std::string::npos);
        std::vector<uint8_t> buf = read(true);
        if (std::strcmp(c.format, "xrgb8888") == 0)
        {
            // A whole picture of one of the core's frames (threaded video may have dropped the
            // last one), none of the refused frame.
            unsigned shown = buf[0];
            EXPECT_GE(shown, 1u);
            EXPECT_LE(shown, 4u);
            EXPECT_EQ(mismatches(buf, 96, 64, shown), 0u);
        }
        frontend_exit();
        started = false;
    }
}

TEST_F(GlDriver, ShaderTypesTheDriverCannotRunAreNotReportedApplied)
{
    video_driver_state_t *vst = video_state_get_ptr();
    start();
    frames(1);
    // Stock shader (no path): applied.
    EXPECT_TRUE(vst->current_video->set_shader(vst->video_data, SHADER_TYPE_GLSL, nullptr));
    // A slang preset falls back to the stock shader: the driver says so.
    std::ofstream(dir + "/x.slangp") << "shaders = \"1\"\nshader0 = \"x.slang\"\n";
    EXPECT_FALSE(vst->current_video->set_shader(vst->video_data, SHADER_TYPE_SLANG,
                                                (dir + "/x.slangp").c_str()));
    // The stock shader still draws.
    frames(1);
    EXPECT_EQ(mismatches(read(true), 96, 64, 2), 0u);
}

// A preset whose pass asks for far more than a frame can afford (a hundred times the window, a
// thousand times its source, 100000 pixels square) is refused with one line: the stock shader
// draws the picture, and no pass is made at the GPU's largest size. A preset of sane scales is
// applied.
TEST_F(GlDriver, PresetsAskingMoreThanAFrameAffordsAreRefusedOnce)
{
    video_driver_state_t *vst = video_state_get_ptr();
    start();
    frames(1);
    unsigned frame = 1;
    std::ofstream(dir + "/copy.glsl")
        << "#if defined(VERTEX)\nattribute vec2 VertexCoord;\nattribute vec2 TexCoord;\n"
           "uniform mat4 MVPMatrix;\nvarying vec2 uv;\nvoid main()\n{\n"
           "    gl_Position = MVPMatrix * vec4(VertexCoord, 0.0, 1.0);\n    uv = TexCoord;\n}\n"
           "#elif defined(FRAGMENT)\nprecision highp float;\nuniform sampler2D Texture;\n"
           "varying vec2 uv;\nvoid main()\n{\n"
           "    gl_FragColor = vec4(texture2D(Texture, uv).rgb, 1.0);\n}\n#endif\n";
    const struct
    {
        const char *name;
        const char *scale;
        bool applied;
    } cases[] = {
        {"viewport x100", "scale_type0 = \"viewport\"\nscale0 = \"100.0\"\n", false},
        {"source x1000", "scale_type0 = \"source\"\nscale0 = \"1000.0\"\n", false},
        {"absolute 100000",
         "scale_type0 = \"absolute\"\nscale_x0 = \"100000\"\n"
         "scale_y0 = \"100000\"\n",
         false},
        {"source x2", "scale_type0 = \"source\"\nscale0 = \"2.0\"\n", true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string preset = dir + "/big.glslp";
        std::ofstream(preset) << "shaders = \"2\"\nshader0 = \"copy.glsl\"\n"
                                 "shader1 = \"copy.glsl\"\nfilter_linear0 = \"false\"\n"
                                 "filter_linear1 = \"false\"\n"
                              << c.scale;
        logged.clear();
        EXPECT_EQ(vst->current_video->set_shader(vst->video_data, SHADER_TYPE_GLSL, preset.c_str()),
                  c.applied);
        frames(3);
        frame += 3;
        size_t refused = 0;
        for (size_t at = logged.find("is refused"); at != std::string::npos;
             at = logged.find("is refused", at + 1))
            refused++;
        EXPECT_EQ(refused, c.applied ? 0u : 1u) << logged;
        EXPECT_EQ(logged.find("exceeded maximum size"), std::string::npos) << logged;
        if (!c.applied)
            EXPECT_EQ(mismatches(read(true), 96, 64, frame), 0u);
    }
}

// What the last frame drew into the window, read as it is (read_viewport draws the frame again
// for its read, and so would hide a frame that presented nothing): R, G, B, A per pixel.
std::vector<uint8_t> window_as_presented(unsigned width, unsigned height)
{
    std::vector<uint8_t> px((size_t)width * height * 4, 0xAB);
    glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

size_t lit_pixels(const std::vector<uint8_t> &rgba)
{
    size_t n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        n += rgba[i] || rgba[i + 1] || rgba[i + 2];
    return n;
}

// Close Content from the Quick Menu restarts the frontend without content on a new video driver.
// The frame that closes it already shows the main menu over the whole window: the Quick Menu sat
// in the letterboxed picture of the 3:2 game, and the window must not keep that last picture (or
// show nothing) until a later frame draws the menu again.
TEST_F(GlDriver, ClosingContentShowsTheMainMenuOverTheWholeWindowOnTheSameFrame)
{
    drive_clock();
    start("video_window_save_positions = \"true\"\nvideo_windowed_position_width = \"640\"\n"
          "video_windowed_position_height = \"480\"\nvideo_force_aspect = \"true\"\n"
          "menu_timedate_enable = \"false\"\n");
    frontend_state_t *st = frontend_state_get_ptr();
    frames(2);
    input_driver_press_bind(BIND_MENU_TOGGLE);
    frames_while([] { return std::strcmp(menu_entries_get_label(), "quick_menu") != 0; });
    ASSERT_STREQ(menu_entries_get_label(), "quick_menu");
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t close = 0;
    while (close < list->size &&
           std::strcmp(list->list[close].label ? list->list[close].label : "", "unload_core"))
        close++;
    ASSERT_LT(close, list->size) << "no Close Content in the Quick Menu";
    menu_state_get_ptr()->selection_ptr = close;
    frame_clock::step();
    frames(1);
    video_viewport_t vp{};
    ASSERT_TRUE(video_driver_get_viewport_info(&vp));
    ASSERT_EQ(vp.full_width, 640u);
    ASSERT_LT(vp.height, 480u)
        << "the game's picture is not letterboxed: nothing tells the sizes apart";
    const std::vector<uint8_t> quick_menu = window_as_presented(640, 480);

    input_driver_press_bind(host_settings()->bools.menu_swap_ok_cancel_buttons ? BIND_B : BIND_A);
    frame_clock::step();
    frames(1);
    ASSERT_EQ(st->core_type, (unsigned)CORE_TYPE_DUMMY) << "the content was not closed";
    ASSERT_TRUE(st->menu_alive);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu");
    ASSERT_TRUE(video_driver_get_viewport_info(&vp));
    EXPECT_EQ(vp.x, 0);
    EXPECT_EQ(vp.y, 0);
    EXPECT_EQ(vp.width, 640u);
    EXPECT_EQ(vp.height, 480u);
    const std::vector<uint8_t> closing_frame = window_as_presented(640, 480);

    // The main menu as it stays: a few frames on, the picture no longer changes.
    for (int i = 0; i < 5; i++)
    {
        frame_clock::step();
        frames(1);
    }
    const std::vector<uint8_t> main_menu = window_as_presented(640, 480);
    ASSERT_GT(lit_pixels(main_menu), 640u * 480u / 2) << "the main menu does not fill the window";
    ASSERT_NE(main_menu, quick_menu);
    EXPECT_EQ(lit_pixels(closing_frame), lit_pixels(main_menu));
    EXPECT_TRUE(closing_frame == main_menu)
        << "the frame that closed the content shows something else than the main menu";
}

} // namespace
