// Thumbnails on a running frontend: on the gl driver in a headless context a playlist entry's
// picture is streamed in, uploaded as a texture and drawn where thumbnail_draw puts it; on the
// null video driver the same request ends missing and drawing does nothing.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include <formats/vpng.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail.h"
#include "5_host/content/thumbnail_path.h"
#include "5_host/runloop/runloop.h"

namespace
{

// Runs each check on a live frontend, once per video driver, with a playlist of one entry whose
// thumbnail is a small red picture made on the spot. SetUp starts the frontend first and then
// builds the playlist, the thumbnail paths and the PNG; stream_in requests the picture and waits
// until its task is done. The test then draws into a cleared framebuffer and reads the pixels
// back. Decoding runs as a task that fills in the fixture's thumb, so this predicate is what the
// wait polls.
bool still_pending(void *data)
{
    return ((thumbnail_t *)data)->status == THUMBNAIL_STATUS_PENDING;
}

class ThumbnailsOnScreen : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        // The driver's name is part of the folder, so the gl and null runs do not share files.
        dir = std::string(h ? h : "/tmp") + "/thumbs_screen_" + GetParam();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg")
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_scale = \"4.000000\"\nvideo_font_enable = \"false\"\n"
               "video_driver = \""
            << GetParam() << "\"\nmenu_driver = \"ziva\"\n";
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        frames(2);

        settings_t *s = host_settings();
        // Changed on the live settings after the start, once test.cfg has been loaded.
        std::snprintf(s->paths.thumbnails_directory, sizeof(s->paths.thumbnails_directory), "%s/t",
                      dir.c_str());
        s->uints.menu_thumbnails = 3;
        s->uints.menu_left_thumbnails = 0;
        playlist_config_t config{};
        config.capacity = 10;
        playlist_config_set_path(&config, (dir + "/Foo.vpl").c_str());
        pl = playlist_init(&config);
        ASSERT_NE(pl, nullptr);
        playlist_entry e{};
        // The casts merely satisfy the entry's char * fields; these are string literals and must
        // not be modified or freed.
        e.path = (char *)"/roms/g.bin";
        e.label = (char *)"Game";
        e.core_path = (char *)"DETECT";
        e.core_name = (char *)"DETECT";
        ASSERT_TRUE(playlist_push(pl, &e));
        data = thumbnail_path_new();
        // Order matters: the system and the playlist entry are set first, because
        // thumbnail_update_path derives right_path from them.
        ASSERT_TRUE(thumbnail_set_system(data, "Foo", pl));
        ASSERT_TRUE(thumbnail_set_content_playlist(data, pl, 0));
        ASSERT_TRUE(thumbnail_update_path(data, 0));

        // The entry's picture: 16 x 8, pure red.
        std::string png = data->right_path;
        // The picture goes where the path code will look for it, so the folder is cut from that
        // path at its last slash instead of being spelled out.
        ASSERT_EQ(std::system(("mkdir -p '" + png.substr(0, png.rfind('/')) + "'").c_str()), 0);
        std::vector<uint8_t> bgr(16 * 8 * 3, 0);
        // Bytes are B, G, R, so starting at 2 and stepping by 3 sets red alone.
        for (size_t i = 2; i < bgr.size(); i += 3)
            bgr[i] = 0xFF;
        ASSERT_TRUE(vpng_save_image_bgr24(png.c_str(), bgr.data(), 16, 8, 16 * 3));
        // Without a fade the thumbnail is opaque as soon as it is loaded, which the alpha check of
        // 1.0 depends on.
        thumbnail_set_fade_duration(0);
    }

    void TearDown() override
    {
        // Reset while the frontend is still running, since a texture can be released only as long
        // as its GL context exists. That is why frontend_exit comes last.
        thumbnail_reset(&thumb);
        thumbnail_set_fade_duration(-1);
        playlist_free(pl);
        std::free(data);
        if (started)
            frontend_exit();
    }

    void frames(unsigned n)
    {
        for (unsigned i = 0; i < n; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
        }
    }

    // Streams the entry's thumbnail on screen past the stream delay and waits for the decode.
    void stream_in()
    {
        // A time of 10 is too short to trigger the request, so the status must not have moved. The
        // second call's 1000 takes it past the delay.
        thumbnail_process_stream(data, 10.0f, pl, 0, &thumb, true, 0, false);
        EXPECT_EQ(thumb.status, THUMBNAIL_STATUS_UNKNOWN) << "requested before the stream delay";
        thumbnail_process_stream(data, 1000.0f, pl, 0, &thumb, true, 0, false);
        // Keeps the queue going while the status is pending; on return the thumbnail is either
        // available or missing.
        task_queue_wait(still_pending, &thumb);
    }

    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
    playlist_t *pl = nullptr;
    thumbnail_path_data_t *data = nullptr;
    thumbnail_t thumb{};
};

TEST_P(ThumbnailsOnScreen, StreamedThumbnailIsDrawnOnlyWithTextures)
{
    // The same body serves both drivers; the null one takes the early return below.
    const bool gl = std::string(GetParam()) == "gl";
    stream_in();
    if (!gl)
    {
        EXPECT_EQ(thumb.status, THUMBNAIL_STATUS_MISSING);
        EXPECT_EQ(thumb.texture, 0u);
        // Nothing to draw with: a no-op, whatever the thumbnail claims.
        thumb.status = THUMBNAIL_STATUS_AVAILABLE;
        thumb.width = 16;
        thumb.height = 8;
        thumb.alpha = 1.0f;
        thumbnail_draw(nullptr, 640, 480, &thumb, 0, 0, 64, 64, THUMBNAIL_ALIGN_CENTRE, 1.0f, 1.0f,
                       nullptr);
        // Undoes the pretence, so neither the next frame nor TearDown sees an available thumbnail
        // that has no texture.
        thumb.status = THUMBNAIL_STATUS_MISSING;
        frames(1);
        return;
    }
    ASSERT_EQ(thumb.status, THUMBNAIL_STATUS_AVAILABLE);
    EXPECT_NE(thumb.texture, 0u);
    EXPECT_EQ(thumb.width, 16u);
    EXPECT_EQ(thumb.height, 8u);
    EXPECT_FLOAT_EQ(thumb.alpha, 1.0f);
    video_viewport_t vp{};
    ASSERT_TRUE(video_driver_get_viewport_info(&vp));

    // A 64 x 64 box at (8, 8) from the top-left: the 2:1 picture fills 64 x 32 of it, centred,
    // so rows 24-55 are red and the box's top and bottom quarters keep the cleared black.
    const unsigned W = vp.width, H = vp.height;
    // The furthest sample is at x = 76, beyond the box's right edge at 72, so a smaller viewport
    // would put it out of bounds.
    ASSERT_GE(W, 80u);
    ASSERT_GE(H, 80u);
    glViewport(0, 0, (GLsizei)W, (GLsizei)H);
    // The scissor test limits glClear too, so a rectangle left over from the frontend's drawing
    // would leave old pixels behind.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    thumbnail_draw(nullptr, W, H, &thumb, 8, 8, 64, 64, THUMBNAIL_ALIGN_CENTRE, 1.0f, 1.0f,
                   nullptr);
    std::vector<uint8_t> px((size_t)W * H * 4);
    // Read straight after the draw, with no frontend_iterate in between that could paint over it.
    glReadPixels(0, 0, (GLsizei)W, (GLsizei)H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto at = [&](unsigned x, unsigned y_top)
    {
        // GL returns the bottom row first, so y_top = 0 maps to row H - 1. The result is 0xRRGGBB
        // without alpha.
        const uint8_t *p = &px[((size_t)(H - 1 - y_top) * W + x) * 4];
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    };
    EXPECT_EQ(at(40, 40), 0xFF0000u);
    // This and the next sample lie just inside opposite corners of the picture, which covers x 8
    // to 71 and y 24 to 55, so a shift or wrong scale of a few pixels is caught.
    EXPECT_EQ(at(9, 26), 0xFF0000u);
    EXPECT_EQ(at(70, 53), 0xFF0000u);
    EXPECT_EQ(at(40, 12), 0x000000u);
    EXPECT_EQ(at(40, 60), 0x000000u);
    // Right of the box, so the picture must not spill over sideways.
    EXPECT_EQ(at(76, 40), 0x000000u);

    // Half the alpha blends the picture over the black.
    glClear(GL_COLOR_BUFFER_BIT);
    thumbnail_draw(nullptr, W, H, &thumb, 8, 8, 64, 64, THUMBNAIL_ALIGN_CENTRE, 0.5f, 1.0f,
                   nullptr);
    glReadPixels(0, 0, (GLsizei)W, (GLsizei)H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // 255 * 0.5 is 127.5; the tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR((int)(at(40, 40) >> 16), 128, 2);

    // Off screen the texture is released.
    thumbnail_process_stream(data, 10.0f, pl, 0, &thumb, false, 0, false);
    EXPECT_EQ(thumb.status, THUMBNAIL_STATUS_UNKNOWN);
    EXPECT_EQ(thumb.texture, 0u);
    // One more frame shows that the frontend keeps running after the texture is gone.
    frames(1);
}

// The value is both the video_driver written to test.cfg and the switch for what the test expects.
INSTANTIATE_TEST_SUITE_P(VideoDrivers, ThumbnailsOnScreen, ::testing::Values("gl", "null"));

} // namespace
