// Screenshots: the written PNG read back pixel by pixel for each source and pixel format, the
// file names, and the threaded variant with its image history entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <formats/image.h>
#include <queues/message_queue.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "5_host/content/content_playlists.h"
#include "5_host/content/screenshot.h"

namespace
{

// Calls the screenshot code directly, with no frontend running, by filling in the global state it
// reads: the cached video frame, the core's pixel format, the content paths and the settings. The
// fixture resets that state before each test and cache_frame supplies a small picture together
// with the pixels expected back. Results are checked through the files on disk, which read_png
// loads again, and through the on-screen message queue. Tests that involve tasks pump the task
// queue themselves, so they decide when a pending shot is written.
std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

bool exists(const std::string &p)
{
    struct stat sb;
    return ::stat(p.c_str(), &sb) == 0;
}

// Returns the picture as 0xRRGGBB values, top row first. On a load failure the result is empty and
// the sizes are left untouched, which is why callers start them at 0: both comparisons then fail
// instead of reading garbage.
std::vector<uint32_t> read_png(const std::string &path, unsigned *w, unsigned *h)
{
    texture_image img{};
    std::vector<uint32_t> px;
    if (!image_texture_load(&img, path.c_str()))
        return px;
    *w = img.width;
    *h = img.height;
    // The cast makes the multiplication run in size_t instead of unsigned. The pixels are copied
    // because the loader's buffer is freed on the next line.
    px.assign(img.pixels, img.pixels + (size_t)img.width * img.height);
    std::free(img.pixels);
    // Drops the top byte, which the expected values leave at zero.
    for (uint32_t &p : px)
        p &= 0xFFFFFFu;
    return px;
}

unsigned x5(unsigned c)
{
    return (c << 3) | (c >> 2);
}

unsigned x6(unsigned c)
{
    return (c << 2) | (c >> 4);
}

// Holds the frame buffer that the global video state points into, so the buffer lives as long as
// the test that uses it.
class Screenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = home() + "/shots";
        std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        settings_t *s = host_settings();
        // All boolean settings start off, and a test switches on just those it needs. Numbers and
        // paths are not reset here, so a test that changes a path may have to put it back itself.
        std::memset(&s->bools, 0, sizeof(s->bools));
        st = frontend_state_get_ptr();
        video_state_get_ptr()->frame_cache_data = nullptr;
        video_state_get_ptr()->hw_render_context_type = VEXA_HW_CONTEXT_NONE;
        st->path_content[0] = '\0';
        st->path_basename[0] = '\0';
        st->paused = st->idle = false;
        st->widgets_active = false;
        core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_XRGB8888;
        // With no core name and empty content paths, a dated file name falls back to the program's
        // name, which FileNames relies on.
        core_system_get()->info.library_name = nullptr;
        screenshot_set_video_readback(nullptr, nullptr);
    }
    void TearDown() override
    {
        // The pointer leads into the frame member, which is destroyed with the fixture, so it must
        // not stay in the global state.
        video_state_get_ptr()->frame_cache_data = nullptr;
        screenshot_set_video_readback(nullptr, nullptr);
        screenshot_set_widget_taken(nullptr);
    }

    // A 3x2 cached frame whose rows are padded; returns the expected picture (top row first).
    std::vector<uint32_t> cache_frame(unsigned format)
    {
        const unsigned w = 3, h = 2;
        core_env_get()->pixel_format = format;
        size_t bpp = format == VEXA_PIXEL_FORMAT_XRGB8888 ? 4 : 2;
        // Eight spare bytes per row: 3 * 4 + 8 = 20 for XRGB8888 and 3 * 2 + 8 = 14 for the 16-bit
        // formats.
        size_t pitch = w * bpp + 8;
        // The padding keeps the 0xEE filler, so code that walks the rows by width instead of pitch
        // picks up wrong pixels from the second row on.
        frame.assign(pitch * h, 0xEE);
        std::vector<uint32_t> expect;
        for (unsigned y = 0; y < h; y++)
            for (unsigned x = 0; x < w; x++)
            {
                // Numbers the pixels 0 to 5 in reading order; the values below differ for each, so
                // swapped pixels or rows show up.
                unsigned i = y * w + x;
                uint8_t *p = frame.data() + y * pitch + x * bpp;
                if (format == VEXA_PIXEL_FORMAT_XRGB8888)
                {
                    // Pixel 0 is 0x102030 and pixel 1 is 0x204060 + 0x0A0B0C = 0x2A4B6C.
                    uint32_t v = 0x00102030u * (i + 1) + 0x0A0B0C * i;
                    v &= 0xFFFFFF;
                    // Copied bytewise because p points into a byte buffer; the value lands in the
                    // host's byte order.
                    std::memcpy(p, &v, 4);
                    expect.push_back(v);
                }
                else if (format == VEXA_PIXEL_FORMAT_RGB565)
                {
                    // Pixel 1 has r = 8, g = 18 and b = 27, packed as 0x425B. Widened to 8 bits
                    // each that is 0x42, 0x49 and 0xDE, so 0x4249DE is expected.
                    unsigned r = (i * 5 + 3) & 31, g = (i * 11 + 7) & 63, b = (31 - i * 4) & 31;
                    uint16_t v = (uint16_t)((r << 11) | (g << 5) | b);
                    std::memcpy(p, &v, 2);
                    expect.push_back((x5(r) << 16) | (x6(g) << 8) | x5(b));
                }
                else
                {
                    // Green has 5 bits here, so red moves down to bit 10 and the top bit stays 0.
                    // Pixel 1 has r = 8, g = 8 and b = 27, packed as 0x211B and expected as
                    // 0x4242DE.
                    unsigned r = (i * 5 + 3) & 31, g = (i * 7 + 1) & 31, b = (31 - i * 4) & 31;
                    uint16_t v = (uint16_t)((r << 10) | (g << 5) | b);
                    std::memcpy(p, &v, 2);
                    expect.push_back((x5(r) << 16) | (x5(g) << 8) | x5(b));
                }
            }
        // Lends out the vector's storage: the pointer holds until the next cache_frame call
        // refills the vector or the fixture goes away.
        video_state_get_ptr()->frame_cache_data = frame.data();
        video_state_get_ptr()->frame_cache_width = w;
        video_state_get_ptr()->frame_cache_height = h;
        video_state_get_ptr()->frame_cache_pitch = pitch;
        return expect;
    }

    std::string dir;
    frontend_state_t *st = nullptr;
    std::vector<uint8_t> frame;
};

TEST_F(Screenshot, CachedFrameIsWrittenPixelExactInEveryFormat)
{
    for (unsigned format :
         {VEXA_PIXEL_FORMAT_XRGB8888, VEXA_PIXEL_FORMAT_RGB565, VEXA_PIXEL_FORMAT_0RGB1555})
    {
        SCOPED_TRACE(format);
        std::vector<uint32_t> expect = cache_frame(format);
        // Each format gets its own file, so a picture left by an earlier pass cannot satisfy a
        // later one.
        std::string path = dir + "/shot" + std::to_string(format) + ".png";
        ASSERT_TRUE(screenshot_take(nullptr, path.c_str(), false, false, true, false));
        unsigned w = 0, h = 0;
        EXPECT_EQ(read_png(path, &w, &h), expect);
        EXPECT_EQ(w, 3u);
        EXPECT_EQ(h, 2u);
    }
}

// A fake GPU read-back: a 2x2 viewport delivered bottom row first.
const uint8_t gpu_rows[12] = {1, 2, 3, 4, 5, 6, /* bottom */ 7, 8, 9, 10, 11, 12 /* top */};
// The callbacks are plain functions, so their call counts live at namespace scope and a test must
// zero them before use.
int readback_calls;
int texture_disabled;
bool fake_viewport_info(void *, unsigned *w, unsigned *h)
{
    *w = 2;
    *h = 2;
    return true;
}
bool fake_read_viewport(void *, uint8_t *buf, bool)
{
    readback_calls++;
    // Twelve bytes are 2 x 2 pixels of 3 bytes, with no padding between rows.
    std::memcpy(buf, gpu_rows, sizeof(gpu_rows));
    return true;
}
bool failing_read_viewport(void *, uint8_t *, bool)
{
    return false;
}
void fake_texture_enable(void *, bool enable, bool)
{
    // Counts the calls that switch the texture off; calls that switch it on are ignored.
    if (!enable)
        texture_disabled++;
}

TEST_F(Screenshot, GpuReadBackTurnsBottomUpRowsIntoTopDown)
{
    // Static because the screenshot code is handed the table's address, which must stay valid
    // after this statement.
    static const screenshot_video_readback ops = {fake_viewport_info, fake_read_viewport, nullptr,
                                                  fake_texture_enable};
    screenshot_set_video_readback(&ops, nullptr);
    // A hardware-rendered core gets the read-back even with GPU screenshots off, since the
    // driver cannot read raw frames.
    video_state_get_ptr()->hw_render_context_type = VEXA_HW_CONTEXT_OPENGL;
    readback_calls = texture_disabled = 0;
    std::string path = dir + "/gpu.png";
    ASSERT_TRUE(screenshot_take(nullptr, path.c_str(), false, true, true, false));
    EXPECT_EQ(readback_calls, 1);
    EXPECT_EQ(texture_disabled, 1);
    unsigned w = 0, h = 0;
    // Bytes are B, G, R: the top row is the one last in memory.
    std::vector<uint32_t> expect = {0x090807, 0x0C0B0A, 0x030201, 0x060504};
    // The first six bytes in memory, 1 to 6, become 0x030201 and 0x060504 and must end up as the
    // last row.
    EXPECT_EQ(read_png(path, &w, &h), expect);
}

// All the attempts that name a file use the same path, so the single check at the end shows that
// none of them left a file behind.
TEST_F(Screenshot, NoPictureGivesFalseAndNoFile)
{
    video_driver_state_t *vst = video_state_get_ptr();
    std::string path = dir + "/none.png";
    // Hardware frame with the null video driver: nothing can read it back.
    vst->hw_render_context_type = VEXA_HW_CONTEXT_OPENGL;
    vst->frame_cache_data = VEXA_HW_FRAME_BUFFER_VALID;
    EXPECT_FALSE(screenshot_take(nullptr, path.c_str(), false, true, true, false));
    // A failing read-back.
    static const screenshot_video_readback ops = {fake_viewport_info, failing_read_viewport,
                                                  nullptr, nullptr};
    screenshot_set_video_readback(&ops, nullptr);
    EXPECT_FALSE(screenshot_take(nullptr, path.c_str(), false, true, true, false));
    screenshot_set_video_readback(nullptr, nullptr);
    // No frame at all, no names at all, and a pitch shorter than a row.
    vst->hw_render_context_type = VEXA_HW_CONTEXT_NONE;
    // With the context type back at none, the refusals below come from the cached frame or the
    // names and not from a hardware picture.
    vst->frame_cache_data = nullptr;
    EXPECT_FALSE(screenshot_take(nullptr, path.c_str(), false, false, true, false));
    cache_frame(VEXA_PIXEL_FORMAT_XRGB8888);
    // The frame is valid here, so the empty names are the sole reason for the refusal.
    EXPECT_FALSE(screenshot_take("", "", false, false, false, false));
    // A row needs 3 * 4 = 12 bytes, so 8 is too short.
    vst->frame_cache_pitch = 8;
    EXPECT_FALSE(screenshot_take(nullptr, path.c_str(), false, false, true, false));
    EXPECT_FALSE(exists(path));
}

// The screenshot command with nothing to capture (no content in the menu) says so on screen.
TEST_F(Screenshot, TheCommandSaysWhenNoPictureCanBeTaken)
{
    std::snprintf(host_settings()->paths.screenshot_directory,
                  sizeof(host_settings()->paths.screenshot_directory), "%s", dir.c_str());
    // The queue must exist before the command runs, because the command reports its failure
    // through it.
    osd_msg_queue_init();
    EXPECT_FALSE(command_dispatch(COMMAND_TAKE_SCREENSHOT, nullptr));
    ASSERT_EQ(osd_msg_waiting_count(), 1u);
    // The one waiting message is read in place at index 1 and not pulled, so the deinit below
    // finds it still queued.
    EXPECT_STREQ(osd_msg_queue_get()->elems[1]->msg, "Failed to take screenshot.");
    osd_msg_queue_deinit();
}

// One cached frame serves every shot, as only the resulting paths matter. The steps build on each
// other: settings turned on in one stay on for the next unless reset.
TEST_F(Screenshot, FileNames)
{
    settings_t *s = host_settings();
    cache_frame(VEXA_PIXEL_FORMAT_XRGB8888);
    std::string shots = dir + "/screens";
    std::string content_dir = dir + "/roms/snes";
    // Just the folder is created. Game.sfc itself never exists, since the content path is used for
    // its name alone.
    ASSERT_EQ(std::system(("mkdir -p '" + content_dir + "'").c_str()), 0);
    std::string content = content_dir + "/Game.sfc";
    std::string base = content_dir + "/Game";

    // A state thumbnail: the state path followed by ".png".
    std::string state = dir + "/Game.state3";
    ASSERT_TRUE(screenshot_take(shots.c_str(), state.c_str(), true, false, false, false));
    EXPECT_TRUE(exists(state + ".png"));

    // Plain name: the name base's file name in the screenshot folder, which is created.
    ASSERT_TRUE(screenshot_take(shots.c_str(), base.c_str(), false, false, false, false));
    EXPECT_TRUE(exists(shots + "/Game.png"));

    // Next to the content.
    s->bools.screenshots_in_content_dir = true;
    ASSERT_TRUE(screenshot_take(shots.c_str(), base.c_str(), false, false, false, false));
    EXPECT_TRUE(exists(content_dir + "/Game.png"));
    // Turned off again so that the next shot goes to the screenshot folder and not beside the
    // content.
    s->bools.screenshots_in_content_dir = false;

    // Sorted by the content's folder, with a dated name.
    std::strcpy(st->path_content, content.c_str());
    std::strcpy(st->path_basename, base.c_str());
    s->bools.sort_screenshots_by_content_enable = true;
    s->bools.auto_screenshot_filename = true;
    ASSERT_TRUE(screenshot_take(shots.c_str(), base.c_str(), false, false, false, false));
    std::string listing;
    {
        // The sorting adds a subfolder named after the content's folder, here snes.
        FILE *p = popen(("ls '" + shots + "/snes'").c_str(), "r");
        char buf[256];
        while (p && fgets(buf, sizeof(buf), p))
            listing += buf;
        if (p)
            pclose(p);
    }
    const std::string six = "[0-9][0-9][0-9][0-9][0-9][0-9]";
    // The whole listing, with its newline, is matched against one name, so this also shows that
    // the folder holds a single file. The digits are matched as a pattern because the time of the
    // shot is not known beforehand.
    EXPECT_EQ(fnmatch(("Game-" + six + "-" + six + ".png\n").c_str(), listing.c_str(), 0), 0)
        << listing;

    // Without content the base is the core's name, or the program's; a name with separators
    // stays inside the folder.
    st->path_content[0] = '\0';
    st->path_basename[0] = '\0';
    std::string other = dir + "/other";
    // Dated names are still switched on, so the x passed here does not appear in the result.
    ASSERT_TRUE(screenshot_take(other.c_str(), "x", false, false, false, false));
    core_system_get()->info.library_name = "../Test/Core";
    ASSERT_TRUE(screenshot_take(other.c_str(), "x", false, false, false, false));
    listing.clear();
    // The -A option is needed because the second name starts with dots, which a plain ls would
    // hide.
    FILE *p = popen(("ls -A '" + other + "'").c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof(buf), p))
        listing += buf;
    if (p)
        pclose(p);
    // Each slash of the core's name becomes an underscore, giving .._Test_Core. Both files sit
    // directly in the folder, as there is no content to sort by.
    EXPECT_EQ(fnmatch(("[.][.]_Test_Core-" + six + "-" + six + ".png\nQuorvane-" + six + "-" + six +
                       ".png\n")
                          .c_str(),
                      listing.c_str(), 0),
              0)
        << listing;
    core_system_get()->info.library_name = nullptr;
}

// Gives one entry per file, hidden ones included, without the newline. A missing folder yields an
// empty list, so a comparison with expected names fails cleanly.
std::vector<std::string> listing_of(const std::string &folder)
{
    std::vector<std::string> names;
    FILE *p = popen(("ls -A '" + folder + "'").c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof(buf), p))
    {
        std::string n = buf;
        if (!n.empty() && n.back() == '\n')
            n.pop_back();
        names.push_back(n);
    }
    if (p)
        pclose(p);
    return names;
}

TEST_F(Screenshot, DatedShotsInOneSecondEachKeepTheirFile)
{
    settings_t *s = host_settings();
    s->bools.auto_screenshot_filename = true;
    std::string shots = dir + "/dated";
    std::string base = dir + "/Game";
    std::strcpy(st->path_content, (base + ".bin").c_str());
    std::vector<uint32_t> expect = cache_frame(VEXA_PIXEL_FORMAT_XRGB8888);
    // Three shots in quick succession would normally share one time stamp, so their names need
    // something more to differ.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(screenshot_take(shots.c_str(), base.c_str(), false, false, false, false));
    std::vector<std::string> names = listing_of(shots);
    ASSERT_EQ(names.size(), 3u);
    const std::string six = "[0-9][0-9][0-9][0-9][0-9][0-9]";
    for (const std::string &n : names)
    {
        // Later shots of the same second end in -2 or -3. The plain form is accepted for any of
        // them, since the clock may tick between two shots.
        EXPECT_TRUE(fnmatch(("Game-" + six + "-" + six + ".png").c_str(), n.c_str(), 0) == 0 ||
                    fnmatch(("Game-" + six + "-" + six + "-[23].png").c_str(), n.c_str(), 0) == 0)
            << n;
        unsigned w = 0, h = 0;
        // Reading each file back shows that all three hold the full picture.
        EXPECT_EQ(read_png(shots + "/" + n, &w, &h), expect) << n;
    }
}

// The screenshot command while an earlier shot's task still runs: refused, and said on screen;
// the earlier shot is still written.
TEST_F(Screenshot, ShotRefusedWhileAnotherRunsSaysSo)
{
    osd_msg_queue_init();
    // Tasks advance in the task_queue_check calls further down, so the first shot is certain to be
    // pending when the second command arrives.
    task_queue_init(false, nullptr);
    cache_frame(VEXA_PIXEL_FORMAT_XRGB8888);
    settings_t *s = host_settings();
    std::string shots = dir + "/busy";
    std::strcpy(s->paths.screenshot_directory, shots.c_str());
    std::strcpy(st->path_basename, (dir + "/Game").c_str());
    ASSERT_TRUE(command_dispatch(COMMAND_TAKE_SCREENSHOT, nullptr));
    // The first shot's task has not run yet: the queue holds a blocking task.
    EXPECT_FALSE(command_dispatch(COMMAND_TAKE_SCREENSHOT, nullptr));
    // The pull may give null, which the next line turns into an empty string so that the test
    // fails with a readable message.
    const char *m = message_queue_pull(osd_msg_queue_get());
    EXPECT_STREQ(m ? m : "", "Failed to take screenshot.");
    // A fixed number of rounds, so a task that never finishes cannot hang the test here.
    for (int i = 0; i < 10; i++)
        task_queue_check();
    task_queue_shutdown(0, nullptr);
    osd_msg_queue_deinit();
    // Exactly one file: the refused shot leaves nothing. Its name is plain because dated names are
    // off after SetUp.
    EXPECT_EQ(listing_of(shots), std::vector<std::string>{"Game.png"});
    // SetUp resets the boolean settings but not this path, so it is cleared by hand for the tests
    // that follow.
    s->paths.screenshot_directory[0] = '\0';
}

// The widget callback takes no user pointer, so what it receives is kept in these two strings.
std::string widget_shot;
std::string widget_file;
void on_widget(const char *shotname, const char *filename)
{
    // Assigning to a std::string copies the text, so the test can compare it after the caller's
    // buffers are gone.
    widget_shot = shotname;
    widget_file = filename;
}

TEST_F(Screenshot, ThreadedShotIsWrittenByATaskAndRecordedInTheImageHistory)
{
    settings_t *s = host_settings();
    s->bools.history_list_enable = true;
    s->uints.content_history_size = 10;
    // All three history files point into the test's folder and must be set before
    // content_history_init, so that no other history is touched.
    std::strcpy(s->paths.content_history_path, (dir + "/content_history.vpl").c_str());
    std::strcpy(s->paths.content_music_history_path, (dir + "/content_music_history.vpl").c_str());
    std::strcpy(s->paths.content_image_history_path, (dir + "/content_image_history.vpl").c_str());
    ASSERT_TRUE(content_history_init());

    task_queue_init(false, nullptr);
    std::vector<uint32_t> expect = cache_frame(VEXA_PIXEL_FORMAT_RGB565);
    std::string path = dir + "/threaded.png";
    st->widgets_active = true;
    screenshot_set_widget_taken(on_widget);
    ASSERT_TRUE(screenshot_take(nullptr, path.c_str(), false, false, true, true));
    // The task works on its own copy of the frame.
    std::memset(frame.data(), 0, frame.size());
    video_state_get_ptr()->frame_cache_data = nullptr;
    for (int i = 0; i < 10; i++)
        task_queue_check();
    task_queue_shutdown(0, nullptr);

    unsigned w = 0, h = 0;
    EXPECT_EQ(read_png(path, &w, &h), expect);
    // The callback gets the bare file name first and the full path second.
    EXPECT_EQ(widget_shot, "threaded.png");
    EXPECT_EQ(widget_file, path);
    playlist_t *images = playlist_get_image_history();
    // Fatal on failure, because the entry at index 0 is dereferenced below.
    ASSERT_EQ(playlist_size(images), 1u);
    const playlist_entry *e = playlist_get_index(images, 0);
    EXPECT_STREQ(e->path, path.c_str());
    EXPECT_STREQ(e->core_path, "builtin");
    EXPECT_STREQ(e->core_name, "imageviewer");
    // Checked before the histories are closed, so the file's presence does not depend on that
    // shutdown.
    EXPECT_TRUE(exists(dir + "/content_image_history.vpl"));
    content_history_deinit();
    s->bools.history_list_enable = false;
}

} // namespace
