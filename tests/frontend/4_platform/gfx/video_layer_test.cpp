// The video layer without a graphics device: viewport and aspect arithmetic, pointer translation,
// driver choice, the frame path with its status text and statistics, the context glue and the
// display server, the filter hosts and the vertex array.
#include <gtest/gtest.h>

#include "5_host/content/task_content.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <file/config_file.h>
#include <log/log.h>
#include <queues/message_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/gfx_display.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_display_server.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_filter.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "5_host/drivers/recording.h"

namespace
{

// Holds what capture_log has collected since the last clear. SetUp empties it for each test, and a
// test that checks two phases clears it again in between, so that a message from the first phase
// cannot satisfy a check on the second.
std::string logged;
void capture_log(const char *text)
{
    logged += text;
}

// Works on state reached through shared accessors (settings, frontend state, core system, video
// state), not on objects of its own. A value that SetUp does not set again therefore has to be put
// back by the test that changed it, which is why many tests end with a few resetting lines.
class VideoLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host_config_set_defaults();
        s = host_settings();
        st = frontend_state_get_ptr();
        // A geometry left by an earlier test would otherwise take part in the aspect and scaling
        // results of the next one.
        std::memset(&st->av_info, 0, sizeof(st->av_info));
        core_system_get()->rotation = 0;
        logged.clear();
        verbosity_enable();
        log_set_debugger_output(capture_log);
    }
    void TearDown() override
    {
        log_set_debugger_output(nullptr);
        // Tests install drivers that belong to them, so the pointers are dropped here before
        // another test could call through them.
        video_state_get_ptr()->current_video = nullptr;
        video_state_get_ptr()->video_data = nullptr;
        video_state_get_ptr()->poke = nullptr;
    }
    // Sets base and maximum size to the same values. The default aspect of 0 stands for a core
    // that names none; the ratio then comes from the size, so 320 x 240 gives 4:3.
    void geometry(unsigned w, unsigned h, float aspect = 0.0f)
    {
        st->av_info.geometry.base_width = st->av_info.geometry.max_width = w;
        st->av_info.geometry.base_height = st->av_info.geometry.max_height = h;
        st->av_info.geometry.aspect_ratio = aspect;
    }
    settings_t *s = nullptr;
    frontend_state_t *st = nullptr;
};

// One row: window size, wanted aspect, the integer scaling setting and the keep-aspect argument,
// then the rectangle expected. The offsets are signed because a viewport may start outside the
// window.
struct AspectCase
{
    unsigned full_w, full_h;
    float aspect;
    bool integer;
    bool keep;
    int x, y;
    unsigned w, h;
};

TEST_F(VideoLayer, ViewportFollowsTheAspectAndIntegerScaling)
{
    geometry(320, 240);
    // In the first row the height limits: 1080 * 1.3333 rounds to 1440, and (1920 - 1440) / 2 =
    // 240 is left on each side. In the second the width limits: 1280 / 1.7778 rounds to 720, with
    // (1024 - 720) / 2 = 152 above. For integer scaling the base is 320 x 240: the window holds it
    // 6 times across and 4 times down, so keeping the aspect uses 4 for both sides (1280 x 960),
    // and dropping it uses 6 and 4 (1920 x 960).
    const AspectCase cases[] = {
        {1920, 1080, 1.3333f, false, true, 240, 0, 1440, 1080}, // pillarbox
        {1280, 1024, 1.7778f, false, true, 0, 152, 1280, 720},  // letterbox
        {1920, 1080, 1.7778f, false, true, 0, 0, 1920, 1080},   // within 0.0001: whole window
        {1920, 1080, 1.3333f, false, false, 0, 0, 1920, 1080},  // no keep aspect: whole window
        {1920, 1080, 1.3333f, true, true, 320, 60, 1280, 960},  // integer 4x
        {1920, 1080, 1.3333f, true, false, 0, 60, 1920, 960},   // integer, each side on its own
        {200, 100, 1.3333f, true, true, 0, 0, 200, 100}, // smaller than the base: whole window
    };
    for (const AspectCase &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.full_w) + "x" + std::to_string(c.full_h) + " " +
                     std::to_string(c.aspect));
        s->bools.video_scale_integer = c.integer;
        video_driver_set_aspect_ratio_value(c.aspect);
        video_viewport_t vp{};
        vp.full_width = c.full_w;
        vp.full_height = c.full_h;
        video_viewport_apply_aspect(&vp, c.keep);
        EXPECT_EQ(vp.x, c.x);
        EXPECT_EQ(vp.y, c.y);
        EXPECT_EQ(vp.width, c.w);
        EXPECT_EQ(vp.height, c.h);
    }
    // An aspect so small that the base width rounds to 0 scales by a base width of 1 (twice, as
    // the height allows) instead of dividing by zero.
    video_viewport_t vp{};
    // The base width is 240 * 0.0001 = 0.024, which rounds to 0 and is raised to 1. The height
    // allows 480 / 240 = 2, hence a width of 2, centred at (640 - 2) / 2 = 319.
    video_viewport_get_scaled_integer(&vp, 640, 480, 0.0001f, true);
    EXPECT_EQ(vp.width, 2u);
    EXPECT_EQ(vp.height, 480u);
    EXPECT_EQ(vp.x, 319);
}

TEST_F(VideoLayer, CustomViewportAndItsIntegerScaling)
{
    geometry(320, 240);
    s->uints.aspect_ratio_index = ASPECT_RATIO_CUSTOM;
    s->uints.custom_viewport_x = 10;
    s->uints.custom_viewport_y = 20;
    s->uints.custom_viewport_width = 300;
    s->uints.custom_viewport_height = 200;
    video_viewport_t vp{};
    vp.full_width = 640;
    vp.full_height = 480;
    // The window is 640 x 480, yet the rectangle comes back as configured: with the custom index
    // the stored position and size replace the aspect arithmetic.
    video_viewport_apply_aspect(&vp, true);
    EXPECT_EQ(vp.x, 10);
    EXPECT_EQ(vp.y, 20);
    EXPECT_EQ(vp.width, 300u);
    // Integer scaling centres the custom rectangle; a larger one than the window gets negative
    // offsets.
    s->uints.custom_viewport_width = 700;
    // The configured position 10, 20 plays no part here: x = (640 - 700) / 2 = -30 and y = (480 -
    // 200) / 2 = 140.
    video_viewport_get_scaled_integer(&vp, 640, 480, 1.0f, true);
    EXPECT_EQ(vp.x, -30);
    EXPECT_EQ(vp.y, 140);
    // Index and rectangle go back to 0, so that no custom size is left for tests that expect the
    // normal aspect handling.
    s->uints.aspect_ratio_index = 0;
    s->uints.custom_viewport_x = s->uints.custom_viewport_y = 0;
    s->uints.custom_viewport_width = s->uints.custom_viewport_height = 0;
}

TEST_F(VideoLayer, CustomAspectWithoutACustomSizeKeepsTheCoresAspect)
{
    // "Custom" chosen before the custom viewport was ever given a size (it starts at 0 x 0): the
    // picture is fitted at the core's aspect, with and without integer scaling, not drawn 0 x 0.
    geometry(320, 240);
    // Only the position is set and the size stays at 0 x 0, which is what marks the custom
    // viewport as not yet usable.
    s->uints.aspect_ratio_index = ASPECT_RATIO_CUSTOM;
    s->uints.custom_viewport_x = 10;
    s->uints.custom_viewport_y = 20;
    video_driver_set_aspect_ratio();
    // The core's geometry names no aspect (0), so 4:3 is worked out from 320 / 240.
    EXPECT_NEAR(video_driver_get_aspect_ratio(), 4.0f / 3.0f, 0.001f);
    const struct
    {
        bool integer;
        int x, y;
        // The same rectangles as for a plain 4:3 picture: 1440 x 1080 when fitted, and 4 times 320
        // x 240 with integer scaling. The custom position 10, 20 must not show up in either.
        unsigned w, h;
    } cases[] = {{false, 240, 0, 1440, 1080}, {true, 320, 60, 1280, 960}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.integer ? "integer" : "fitted");
        s->bools.video_scale_integer = c.integer;
        video_viewport_t vp{};
        vp.full_width = 1920;
        vp.full_height = 1080;
        video_viewport_apply_aspect(&vp, true);
        EXPECT_EQ(vp.x, c.x);
        EXPECT_EQ(vp.y, c.y);
        EXPECT_EQ(vp.width, c.w);
        EXPECT_EQ(vp.height, c.h);
    }
    s->bools.video_scale_integer = false;
    s->uints.aspect_ratio_index = 0;
    s->uints.custom_viewport_x = s->uints.custom_viewport_y = 0;
}

TEST_F(VideoLayer, SquarePixelCoreAndConfigEntries)
{
    // The label and the value are both derived from the size. 256 x 224 divided by 32 gives 8:7.
    // With a rotation of 1 the sides change places, so 320 x 240 becomes 3:4, or 0.75. 320 x 160
    // is labelled 4:2 (divided by 80) and has the value 2.
    struct Case
    {
        unsigned w, h, rotation;
        const char *name;
        float value;
    } cases[] = {{256, 224, 0, "1:1 PAR (8:7 DAR)", 8.0f / 7.0f},
                 {320, 240, 1, "1:1 PAR (3:4 DAR)", 0.75f},
                 {320, 160, 0, "1:1 PAR (4:2 DAR)", 2.0f}};
    for (const Case &c : cases)
    {
        // The rotation is read from the core system and is not an argument, so it has to be set
        // before the call.
        core_system_get()->rotation = c.rotation;
        video_driver_set_square_pixel_aspect(c.w, c.h);
        EXPECT_STREQ(aspectratio_lut[ASPECT_RATIO_SQUARE].name, c.name);
        EXPECT_FLOAT_EQ(aspectratio_lut[ASPECT_RATIO_SQUARE].value, c.value);
    }
    core_system_get()->rotation = 0;
    geometry(256, 224, 0.0f);
    // With a negative configured aspect and a core that names none, both the core entry and the
    // config entry fall back to base width over base height, 256 / 224.
    s->floats.video_aspect_ratio = -1.0f;
    video_viewport_update_from_geometry(s, &st->av_info.geometry, 0);
    EXPECT_FLOAT_EQ(aspectratio_lut[ASPECT_RATIO_CORE].value, 256.0f / 224.0f);
    EXPECT_FLOAT_EQ(aspectratio_lut[ASPECT_RATIO_CONFIG].value, 256.0f / 224.0f);
    // A hand-edited index past the table is taken as 4:3 after start-up too.
    s->uints.aspect_ratio_index = 30;
    // Here the setting itself is corrected: index 30 is written back as 0, the 4:3 entry, so later
    // readers of the setting do not index past the table.
    video_driver_set_aspect_ratio();
    EXPECT_EQ(s->uints.aspect_ratio_index, 0u);
    EXPECT_FLOAT_EQ(video_driver_get_aspect_ratio(), 1.3333f);
}

TEST_F(VideoLayer, PointerTranslation)
{
    // The picture covers x 100 to 900 and y 50 to 650 of a 1000 x 700 window. Positions are scaled
    // to -32767..32767, and -32768 is kept apart to mean "outside". Each axis is judged on its
    // own: at (-1, 350) both x results are -32768, while y is 300 of 600 in the viewport and 350
    // of 700 in the window, which is 0 in both. At (100, 50) the viewport results are its first
    // edge, -32767, and the window x is 6553 - 32767 = -26214.
    video_viewport_t vp{100, 50, 800, 600, 1000, 700};
    struct Case
    {
        int px, py;
        int16_t vx, vy, sx, sy;
    } cases[] = {
        {0, 0, -32768, -32768, -32767, -32767},
        {1000, 700, -32768, -32768, 32767, 32767},
        {-1, 350, -32768, ((300 * 65534) / 600) - 32767, -32768, 0},
        {100, 50, -32767, -32767, (100 * 65534) / 1000 - 32767, (50 * 65534) / 700 - 32767}};
    for (const Case &c : cases)
    {
        int16_t vx, vy, sx, sy;
        ASSERT_TRUE(video_viewport_translate_coords(&vp, c.px, c.py, &vx, &vy, &sx, &sy));
        EXPECT_EQ(vx, c.vx) << c.px;
        EXPECT_EQ(vy, c.vy) << c.py;
        EXPECT_EQ(sx, c.sx) << c.px;
        EXPECT_EQ(sy, c.sy) << c.py;
    }
    // A viewport of width 0 would make the scaling divide by zero. The call answers false and
    // leaves the output at its old value, so a caller must check the result before it uses the
    // coordinates.
    video_viewport_t empty{0, 0, 0, 600, 1000, 700};
    int16_t untouched = 7;
    EXPECT_FALSE(
        video_viewport_translate_coords(&empty, 1, 1, &untouched, nullptr, nullptr, nullptr));
    EXPECT_EQ(untouched, 7);
}

TEST_F(VideoLayer, InputScaleAndWindowSize)
{
    vexa_game_geometry g{};
    g.max_width = 640;
    g.max_height = 480;
    // The results fit the larger side taken up to a power of two and counted in units of 256: 640
    // goes to 1024, which is 4 units, and 256 is exactly 1. A size of 0 still gives 1, so buffers
    // sized by this scale do not vanish.
    EXPECT_EQ(video_driver_input_scale(&g), 4u);
    g.max_width = 256;
    g.max_height = 224;
    EXPECT_EQ(video_driver_input_scale(&g), 1u);
    g.max_width = g.max_height = 0;
    EXPECT_EQ(video_driver_input_scale(&g), 1u);

    g.base_width = 320;
    g.base_height = 240;
    unsigned w = 0, h = 0;
    // With the forced aspect off, the window is the base size times the scale: 320 * 3 = 960 and
    // 240 * 3 = 720.
    s->floats.video_scale = 3.0f;
    s->bools.video_force_aspect = false;
    video_driver_window_size(s, &g, 1.3333f, false, &w, &h);
    EXPECT_EQ(w, 960u);
    EXPECT_EQ(h, 720u);
    // A forced resolution takes the place of the scaled size. As both configured sides are 0, the
    // expected result is the fallback of 3840 x 2160.
    s->bools.video_force_resolution = true;
    s->uints.video_fullscreen_x = s->uints.video_fullscreen_y = 0;
    video_driver_window_size(s, &g, 1.3333f, false, &w, &h);
    EXPECT_EQ(w, 3840u);
    EXPECT_EQ(h, 2160u);
    s->bools.video_force_resolution = false;
}

TEST_F(VideoLayer, UnknownDriverNameFallsBackToGlWithTheList)
{
    video_driver_state_t *vst = video_state_get_ptr();
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "nosuch");
    ASSERT_TRUE(video_driver_find_driver(st, s, true));
    ASSERT_NE(vst->current_video, nullptr);
    EXPECT_STREQ(vst->current_video->ident, "gl");
    EXPECT_NE(logged.find("Couldn't find any video driver named \"nosuch\""), std::string::npos)
        << logged;
    // The searches for the names start at the heading of the list, so that only the list is looked
    // at. The order matters because the fallback takes the first entry: "gl" has to stand before
    // "null".
    size_t list = logged.find("Available video drivers are:");
    ASSERT_NE(list, std::string::npos);
    EXPECT_NE(logged.find("\tgl\n", list), std::string::npos);
    EXPECT_LT(logged.find("\tgl\n", list), logged.find("\tnull\n", list));
    EXPECT_NE(logged.find("Going to default to first video driver..."), std::string::npos);
    // The setting is not rewritten.
    EXPECT_STREQ(s->arrays.video_driver, "nosuch");
}

TEST_F(VideoLayer, GlCoreForcesGlAndTheConfiguredDriverComesBack)
{
    core_env_state *env = core_env_get();
    // The name must differ from "gl", or there would be nothing to save and later bring back.
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "d3d11");
    env->hw_render.context_type = VEXA_HW_CONTEXT_OPENGLES3;
    ASSERT_TRUE(video_driver_find_driver(st, s, false));
    EXPECT_STREQ(video_state_get_ptr()->current_video->ident, "gl");
    // Unlike the fallback for an unknown name, this path overwrites the setting. The user's choice
    // survives only in the cached name until video_driver_restore_cached writes it back.
    EXPECT_STREQ(s->arrays.video_driver, "gl");
    EXPECT_NE(logged.find("[Video]: \"d3d11\" saved as cached driver."), std::string::npos)
        << logged;
    video_driver_restore_cached(s);
    EXPECT_STREQ(s->arrays.video_driver, "d3d11");
    // Already "gl": the configured-driver message, and the driver from the normal lookup.
    logged.clear();
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "gl");
    ASSERT_TRUE(video_driver_find_driver(st, s, false));
    EXPECT_NE(logged.find("[Video]: Using configured \"gl\" driver for GL HW render."),
              std::string::npos);
    // SetUp does not reset the context type. Left as it is, it would make later driver lookups and
    // the CPU filter test see a hardware-rendering core.
    env->hw_render.context_type = VEXA_HW_CONTEXT_NONE;
}

// A video driver that records what the frame path hands it.
struct FrameSeen
{
    // Only the pointer is kept, not the pixels, so a test that reads through it must do so while
    // the frame or the converter's buffer still exists.
    const void *data = nullptr;
    unsigned width = 0, height = 0;
    size_t pitch = 0;
    uint64_t count = 0;
    std::string msg;
    int calls = 0;
} seen;

// Stands in for a driver's frame call. The text is copied because the caller's buffer need not
// outlive the call, and a null message is stored as an empty string. Returning true reports the
// frame as shown.
bool fake_frame(void *, const void *frame, unsigned width, unsigned height, uint64_t count,
                size_t pitch, const char *msg, video_frame_info_t *)
{
    seen.data = frame;
    seen.width = width;
    seen.height = height;
    seen.pitch = pitch;
    seen.count = count;
    seen.msg = msg ? msg : "";
    seen.calls++;
    return true;
}

// The structure starts zeroed, so every callback except frame is null. Code under test that begins
// to use another callback needs it filled in here.
video_driver_t make_fake()
{
    video_driver_t d{};
    d.frame = fake_frame;
    d.ident = "fake";
    return d;
}
const video_driver_t fake_video = make_fake();
// Only its address is used, as a driver handle that is not null; fake_frame ignores it.
int fake_instance;

class FramePath : public VideoLayer
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since it fills in s and st, which the lines below use.
        VideoLayer::SetUp();
        seen = FrameSeen();
        osd_msg_queue_init();
        video_state_get_ptr()->current_video = &fake_video;
        video_state_get_ptr()->video_data = &fake_instance;
        video_state_get_ptr()->video_active = true;
        // The frame path treats the first frame specially, so both counters start at 0 for every
        // test to begin at that frame.
        video_state_get_ptr()->video_frame_count = 0;
        video_state_get_ptr()->frame_time_count = 0;
        st->widgets_active = false;
        // This format reaches the driver without conversion, so seen.data can be compared with the
        // pointer the test passed in.
        core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_XRGB8888;
        video_state_get_ptr()->input_scale = 1;
        s->bools.fps_show = s->bools.framecount_show = s->bools.memory_show = false;
    }
    void TearDown() override
    {
        osd_msg_queue_deinit();
        VideoLayer::TearDown();
    }
    // The status text the frame path pushed as an on-screen message (its newest one).
    std::string status()
    {
        message_queue *q = osd_msg_queue_get();
        // Pulling is what lets a test call this once just to discard the text of its first frame.
        // A missing queue or message gives an empty string.
        const char *m = q ? message_queue_pull(q) : nullptr;
        return m ? m : "";
    }
};

// A content load shows its notice on a frame before the old core goes (the old picture stayed
// up for seconds with nothing said).
TEST_F(FramePath, AContentLoadShowsItsNoticeAtOnce)
{
    s->bools.video_font_enable = true;
    std::snprintf(st->path_content, sizeof(st->path_content), "%s", "/roms/some game.z64");
    // The start-up itself is stood in for: it records what the screen showed when it began.
    static int calls_at_start;
    // These are static because a lambda has to capture nothing to turn into the plain function
    // pointer the hooks hold, and a local static can be used without capturing it.
    static std::string msg_at_start;
    static const content_lifecycle_hooks no_start = {[](int, char **)
                                                     {
                                                         calls_at_start = seen.calls;
                                                         msg_at_start = seen.msg;
                                                         return false;
                                                     },
                                                     nullptr};
    content_set_lifecycle_hooks(&no_start);
    content_load_info info{};
    EXPECT_FALSE(content_load_with_current_core(&info, false));
    EXPECT_EQ(calls_at_start, 1);
    EXPECT_EQ(msg_at_start, "Loading some game.z64...");
    content_set_lifecycle_hooks(nullptr);
    st->path_content[0] = '\0';
}

// A frame shown again (the cached frame redrawn, the paused frame) reaches the driver but not the
// recording; the next frame of the core is recorded again.
int recorded_frames;
void count_recorded(frontend_state_t *, const void *, unsigned, unsigned, size_t, bool)
{
    recorded_frames++;
}

TEST_F(FramePath, AFrameShownAgainIsNotRecorded)
{
    video_driver_state_t *vst = video_state_get_ptr();
    uint32_t px[4] = {};
    // The core callbacks and the inited flag are changed so that the redraw can run with no real
    // core behind it. Both are saved here and restored at the end.
    core_callbacks saved = st->core_cb;
    bool inited = st->core.inited;
    st->core_cb.frame = video_driver_frame;
    st->core.inited = true;
    vst->frame_cache_data = px;
    vst->frame_cache_width = vst->frame_cache_height = 2;
    vst->frame_cache_pitch = 8;
    recorded_frames = 0;
    video_driver_set_record_hook(count_recorded);
    video_driver_frame(px, 2, 2, 8);
    EXPECT_EQ(recorded_frames, 1);
    int calls = seen.calls;
    video_driver_redraw_cached_frame();
    EXPECT_EQ(seen.calls, calls + 1);
    EXPECT_EQ(recorded_frames, 1);
    // The redraw must lift the suspension again when it is done, or the next real frame would be
    // missing from the recording.
    EXPECT_FALSE(vst->record_suspended);
    video_driver_frame(px, 2, 2, 8);
    EXPECT_EQ(recorded_frames, 2);
    // The normal recording hook goes back in, and the cached pointer is cleared because it refers
    // to px, which ends with this test.
    video_driver_set_record_hook(recording_push_video);
    vst->frame_cache_data = nullptr;
    st->core.inited = inited;
    st->core_cb = saved;
}

TEST_F(FramePath, FirstFrameShowsNotAvailableAndRecordsNoFrameTime)
{
    video_driver_state_t *vst = video_state_get_ptr();
    s->bools.fps_show = true;
    uint32_t px[4] = {};
    video_driver_frame(px, 2, 2, 8);
    // A frame time is the interval between two frames, so the first frame has none: the count
    // stays at 0 and the text is "N/A". The second frame supplies the first sample.
    EXPECT_EQ(vst->frame_time_count, 0u);
    EXPECT_EQ(status(), "N/A");
    video_driver_frame(px, 2, 2, 8);
    EXPECT_EQ(vst->frame_time_count, 1u);
}

TEST_F(FramePath, StatusPiecesInOrderAndZeroIntervalsAreTakenAsOne)
{
    s->bools.fps_show = s->bools.framecount_show = s->bools.memory_show = true;
    s->uints.fps_update_interval = 0;
    s->uints.memory_update_interval = 0;
    uint32_t px[4] = {};
    video_driver_frame(px, 2, 2, 8);
    // Throws away the "N/A" of the first frame, so that the next call reads the text of the
    // second.
    status();
    video_driver_frame(px, 2, 2, 8);
    std::string text = status();
    // The second frame is shown with "Frames: 1", because the number counts the frames before it.
    // Looking for the separators as well fixes the order: FPS first, then frames, then memory.
    size_t fps = text.find("FPS: "), frames = text.find(" || Frames: 1"),
           mem = text.find(" || MEM: ");
    EXPECT_EQ(fps, 0u) << text;
    EXPECT_NE(frames, std::string::npos) << text;
    EXPECT_NE(mem, std::string::npos) << text;
    EXPECT_LT(frames, mem);
}

// The memory piece shows the platform driver's figures (it showed 0.00/0.00MB whatever the
// driver reported).
uint64_t total_64_mib()
{
    return 64ull << 20;
}
uint64_t used_16_mib()
{
    return 16ull << 20;
}

TEST_F(FramePath, MemoryPieceShowsThePlatformDriversFigures)
{
    s->bools.memory_show = true;
    // With an interval of 1 the figures are read again on each frame, so every case below sees its
    // own callbacks and not the previous figures.
    s->uints.memory_update_interval = 1;
    frontend_driver_t drv{};
    drv.get_total_memory = total_64_mib;
    drv.get_used_memory = used_16_mib;
    const frontend_driver_t *saved = st->frontend_driver;
    // A driver that cannot tell the used memory is shown as using all of it (64.00/64.00). One
    // that cannot tell the total gives zeros for both, even though 16 MB are reported as used.
    struct Cases
    {
        uint64_t (*total)(void);
        uint64_t (*used)(void);
        const char *piece;
    } cases[] = {
        {total_64_mib, used_16_mib, "MEM: 16.00/64.00MB"},
        {total_64_mib, nullptr, "MEM: 64.00/64.00MB"},
        {nullptr, used_16_mib, "MEM: 0.00/0.00MB"},
    };
    uint32_t px[4] = {};
    // The first frame has no frame time yet and shows "N/A".
    video_driver_frame(px, 2, 2, 8);
    status();
    for (const Cases &c : cases)
    {
        drv.get_total_memory = c.total;
        drv.get_used_memory = c.used;
        st->frontend_driver = &drv;
        video_driver_frame(px, 2, 2, 8);
        std::string text = status();
        EXPECT_NE(text.find(c.piece), std::string::npos) << text << " for " << c.piece;
    }
    // drv lives on this test's stack, so the frontend state must not go on pointing to it.
    st->frontend_driver = saved;
}

TEST_F(FramePath, NullFrameKeepsTheCachedDataAndHardwareFramesAreNotConverted)
{
    video_driver_state_t *vst = video_state_get_ptr();
    uint32_t px[4] = {1, 2, 3, 4};
    video_driver_frame(px, 2, 2, 8);
    // A null frame means the last picture is repeated. The cache keeps its data pointer but takes
    // the new width and pitch, and the driver receives the null itself.
    video_driver_frame(nullptr, 3, 1, 12);
    EXPECT_EQ(vst->frame_cache_data, px);
    EXPECT_EQ(vst->frame_cache_width, 3u);
    EXPECT_EQ(vst->frame_cache_pitch, 12u);
    EXPECT_EQ(seen.data, nullptr);
    core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_0RGB1555;
    video_driver_state_t *vs = video_state_get_ptr();
    vs->pixel_converter = video_driver_pixel_converter_init(VEXA_PIXEL_FORMAT_0RGB1555,
                                                            &core_env_get()->hw_render, 256);
    ASSERT_NE(vs->pixel_converter, nullptr);
    // This value is a marker for a frame that is already on the graphics side, not an address of
    // pixels. It has to pass by the converter, which would otherwise read from it.
    video_driver_frame(VEXA_HW_FRAME_BUFFER_VALID, 2, 2, 0);
    EXPECT_EQ(seen.data, VEXA_HW_FRAME_BUFFER_VALID);
    // A software 0RGB1555 frame goes out converted, 2 bytes per pixel.
    uint16_t rgb1555[4] = {0x7C00, 0x03E0, 0x001F, 0x7FFF};
    video_driver_frame(rgb1555, 2, 2, 4);
    ASSERT_EQ(seen.data, vs->pixel_converter->scaler_out);
    // 0x7C00 is full 5-bit red and moves up to 0xF800. 0x03E0 is full 5-bit green, 31, and widens
    // to 63 of 6 bits, 0x07E0. White fills all 16 bits.
    const uint16_t *out = (const uint16_t *)seen.data;
    EXPECT_EQ(out[0], 0xF800);
    EXPECT_EQ(out[1], 0x07E0);
    EXPECT_EQ(out[3], 0xFFFF);
    // Freed only after the checks, because seen.data points into the converter's output. The
    // pointer is then cleared so that later frames do not use it.
    video_driver_pixel_converter_free(vs->pixel_converter);
    vs->pixel_converter = nullptr;
}

TEST_F(FramePath, MonitorEstimateNeedsTwoSamplesAndLogsNeedForMore)
{
    video_driver_state_t *vst = video_state_get_ptr();
    double rate = 0, dev = 0;
    unsigned points = 0;
    EXPECT_FALSE(video_monitor_estimate_refresh_rate(&rate, &dev, &points));
    int64_t *samples = vst->frame_time_samples;
    // The samples are in microseconds. Their mean is 17000, so the rate is 1000000 / 17000, about
    // 58.8 Hz. The deviations -1000, 0 and 1000 give sqrt(2000000 / 2) = 1000, reported as a share
    // of the mean, about 0.059.
    samples[0] = 16000;
    samples[1] = 17000;
    samples[2] = 18000;
    // The count tells how many samples are valid. Three are enough for an estimate but below the
    // 4096 frames the log function asks for, so it prints the request and no average.
    vst->frame_time_count = 3;
    ASSERT_TRUE(video_monitor_estimate_refresh_rate(&rate, &dev, &points));
    EXPECT_NEAR(rate, 1000000.0 / 17000.0, 1e-9);
    EXPECT_NEAR(dev, 1000.0 / 17000.0, 1e-9);
    EXPECT_EQ(points, 3u);
    video_driver_log_monitor_refresh_rate(st);
    EXPECT_NE(logged.find("Requires to run for at least 4096 frames."), std::string::npos);
    EXPECT_EQ(logged.find("Average monitor Hz"), std::string::npos);
}

TEST_F(VideoLayer, AudioStatisticsDivideTheDeviationInFloatingPoint)
{
    audio_statistics a{};
    unsigned two[2] = {1, 2};
    EXPECT_FALSE(audio_compute_buffer_statistics_from(two, 2, 100, &a));
    // Free space of 10, 30, 10, 30 (the first value is not used) in a buffer of 100.
    unsigned values[5] = {999, 10, 30, 10, 30};
    ASSERT_TRUE(audio_compute_buffer_statistics_from(values, 5, 100, &a));
    EXPECT_EQ(a.samples, 5u);
    // The free space averages 20 of 100, so the buffer is 80 % full on average.
    EXPECT_FLOAT_EQ(a.average_buffer_saturation, 80.0f);
    // sqrt(4 * 100 / 3) = 11.5 -> 11, over a buffer of 100: 11 %, not 0.
    EXPECT_FLOAT_EQ(a.std_deviation_percentage, 11.0f);
    // Two of the four values leave only 10 of 100 free and count as close to blocking, which is 50
    // %. Even the emptiest moment, with 30 free, is not near an underrun.
    EXPECT_FLOAT_EQ(a.close_to_blocking, 50.0f);
    EXPECT_FLOAT_EQ(a.close_to_underrun, 0.0f);
}

unsigned api_ctx_flags;
uint32_t api_get_flags(void *)
{
    return api_ctx_flags;
}

TEST_F(VideoLayer, ApiIdsAndCapabilityFlags)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // The whole name has to match: "vulkanx" gives 0, as does having no driver at all. "gl" and
    // "glcore" share one id.
    struct
    {
        const char *ident;
        unsigned api;
    } cases[] = {{"d3d11", 6}, {"d3d12", 7},   {"glcore", 1},
                 {"gl", 1},    {"vulkanx", 0}, {"metal", 10}};
    for (const auto &c : cases)
    {
        video_driver_t d{};
        d.ident = c.ident;
        vst->current_video = &d;
        EXPECT_EQ(video_driver_get_api_id(), c.api) << c.ident;
    }
    // The last driver was local to the loop body and no longer exists, so the pointer must be
    // cleared before the next query.
    vst->current_video = nullptr;
    EXPECT_EQ(video_driver_get_api_id(), 0u);

    // A context without set_flags keeps flags for the next query only.
    video_context_driver_t ctx{};
    ctx.get_flags = api_get_flags;
    ctx.ident = "flags";
    api_ctx_flags = 1u << 8;
    ASSERT_TRUE(video_context_driver_set(&ctx));
    // Bit 11 is held on the context's behalf and used up by the first query, so the second one
    // answers false. Bit 8 comes from get_flags each time and stays until the context is
    // destroyed.
    video_context_driver_set_flags(1u << 11);
    EXPECT_TRUE(video_driver_test_flag(11));
    EXPECT_FALSE(video_driver_test_flag(11));
    EXPECT_TRUE(video_driver_test_flag(8));
    // The copy always answers metrics, false for what it cannot tell.
    float value = 5.0f;
    // ctx has no get_metrics, yet the installed copy can be called without a null check. The value
    // is left untouched when the answer is false.
    EXPECT_FALSE(video_context_driver_get_ptr()->get_metrics(nullptr, 1, &value));
    EXPECT_EQ(value, 5.0f);
    video_context_driver_destroy();
    EXPECT_FALSE(video_driver_test_flag(8));
}

TEST_F(VideoLayer, NullContextDriverAndNullDisplayServer)
{
    const video_context_driver_t &n = gfx_ctx_null;
    void *data = n.init(nullptr);
    EXPECT_NE(data, nullptr);
    unsigned w = 0, h = 0;
    n.get_video_size(data, &w, &h);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    EXPECT_EQ(n.get_flags(data), 0u);
    EXPECT_EQ(n.get_api(data), 0u);
    EXPECT_TRUE(n.has_focus(data));
    EXPECT_FALSE(n.has_windowed);
    EXPECT_STREQ(video_display_server_get_ident(), "null");
    // Initialising with 0 leaves the null server in place; the two queries below then answer
    // false.
    video_display_server_init(0);
    EXPECT_STREQ(video_display_server_get_ident(), "null");
    EXPECT_FALSE(video_display_server_can_set_orientation());
    uint32_t flags = 0;
    EXPECT_FALSE(video_display_server_get_flags(&flags));
    // The GL context of the window reports GLSL presets only (no slang).
    EXPECT_EQ(gfx_ctx_egl_uwp.get_flags(nullptr), 1u << 8);
}

TEST_F(VideoLayer, CpuFilterNeverLoads)
{
    // No filter exists at this path, so the load stops at the missing config and filter stays
    // null.
    std::snprintf(s->paths.video_filter, sizeof(s->paths.video_filter), "%s/none.filt",
                  std::getenv("HOME"));
    video_driver_init_filter(s);
    EXPECT_NE(logged.find("[SoftFilter]: Did not find config: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("[Video]: Failed to load filter."), std::string::npos);
    EXPECT_EQ(video_state_get_ptr()->filter, nullptr);
    logged.clear();
    // The hardware check comes before any attempt to load, so the same path now gives only the
    // hardware message and no "Failed to load filter".
    core_env_get()->hw_render.context_type = VEXA_HW_CONTEXT_OPENGLES3;
    video_driver_init_filter(s);
    EXPECT_NE(logged.find("[Video]: Cannot use CPU filters when hardware rendering is used."),
              std::string::npos);
    EXPECT_EQ(logged.find("Failed to load filter"), std::string::npos);
    core_env_get()->hw_render.context_type = VEXA_HW_CONTEXT_NONE;
    s->paths.video_filter[0] = '\0';
}

TEST_F(VideoLayer, CoordinateArrayGrowsToPowersOfTwo)
{
    display_coord_array ca{};
    // Room for 5 vertices: 2 floats each for position and the two texture coordinates, 4 for the
    // colour. Numbering the positions lets the test recognise copied vertices.
    float v[2 * 5] = {}, c[4 * 5] = {}, t[2 * 5] = {}, l[2 * 5] = {};
    for (int i = 0; i < 10; i++)
        v[i] = (float)i;
    display_coords five = {v, c, t, l, 5};
    ASSERT_TRUE(display_coord_array_append(&ca, &five, 5));
    EXPECT_EQ(ca.allocated, 8u);
    display_coords three = five;
    three.vertices = 3;
    // 5 + 3 = 8 fills the allocation exactly and must not grow it. The next append needs 9 and
    // doubles it to 16.
    ASSERT_TRUE(display_coord_array_append(&ca, &three, 3));
    EXPECT_EQ(ca.allocated, 8u);
    EXPECT_EQ(ca.coords.vertices, 8u);
    ASSERT_TRUE(display_coord_array_append(&ca, &five, 1));
    EXPECT_EQ(ca.allocated, 16u);
    // Vertex 5 is the first one of the second append and was stored before the array grew. Finding
    // 0 and 1 there shows that growing keeps the earlier contents.
    EXPECT_EQ(ca.coords.vertex[2 * 5], 0.0f);
    EXPECT_EQ(ca.coords.vertex[2 * 5 + 1], 1.0f);
    // A count past the source's vertices is cut to them.
    ASSERT_TRUE(display_coord_array_append(&ca, &three, 100));
    // 9 vertices plus the 3 the source really has; copying the 100 asked for would read past its
    // arrays.
    EXPECT_EQ(ca.coords.vertices, 12u);
    display_coord_array_free(&ca);
    EXPECT_EQ(ca.allocated, 0u);
    EXPECT_EQ(ca.coords.vertex, nullptr);
}

} // namespace
