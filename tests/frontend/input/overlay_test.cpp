// Input overlays: the loader on configurations, the layout and hit tests, and an overlay fixture
// whose touches change what the test core reads, with a stand-in for the video driver's overlay
// interface. A broken descriptor fails the load of the real program with the loader's message.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <file/config_file.h>
#include <queues/task_queue.h>

#include "app_host/uwp_input.h"
#include "input/input_overlay.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/runloop.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

// Builds the path from the source directory, so the result does not depend on the working
// directory.
std::string fixture(const char *name)
{
    return std::string(QV_SOURCE_DIR) + "/tests/fixtures/overlay/" + name;
}

// Parses the text in memory; the path is only the name the configuration goes by. Gives null when
// the loader refuses the text, otherwise data that the caller hands to free_data. The
// configuration is freed before returning, so the checks read the loaded data without it.
overlay_task_data_t *load_text(const std::string &text)
{
    config_file_t *conf = config_file_new_from_string(text.c_str(), "/tmp/overlay.cfg");
    EXPECT_NE(conf, nullptr);
    overlay_task_data_t *data = input_overlay_load_config_now("/tmp/overlay.cfg", conf);
    config_file_free(conf);
    return data;
}

// Accepts null, the result of a failed load. The pages go first, because their pointer and count
// are in the record freed after them.
void free_data(overlay_task_data_t *data)
{
    if (!data)
        return;
    input_overlay_free_overlays(data->overlays, data->size);
    std::free(data);
}

TEST(OverlayLoader, DescriptorsOfANormalizedPage)
{
    overlay_task_data_t *d = load_text("overlays = 3\n"
                                       "overlay0_normalized = true\noverlay0_descs = 2\n"
                                       "overlay0_desc0 = \"a|b, 0.1, 0.9, radial, 0.05, 0.05\"\n"
                                       "overlay0_desc1 = \"vexak_space,0.5,0.5,rect,0.1,0.05\"\n"
                                       "overlay1_descs = 0\n"
                                       "overlay2_normalized = true\noverlay2_descs = 1\n"
                                       "overlay2_desc0 = \"overlay_next|nosuch,0.5,0.5,rect,0.1,0.1\"\n");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->size, 3u);
    const overlay_desc_t &ab = d->overlays[0].descs[0];
    EXPECT_EQ(ab.type, OVERLAY_TYPE_BUTTONS);
    EXPECT_EQ(ab.hitbox, OVERLAY_HITBOX_RADIAL);
    EXPECT_FLOAT_EQ(ab.x, 0.1f);
    EXPECT_FLOAT_EQ(ab.y, 0.9f);
    // "a|b" joins two binds in one descriptor: a is bit 8 and b is bit 0, giving 0x101.
    EXPECT_EQ(ab.button_mask[0], (1u << 8) | (1u << 0));
    const overlay_desc_t &space = d->overlays[0].descs[1];
    // A key name in place of a bind makes a keyboard descriptor, which carries a key code.
    EXPECT_EQ(space.type, OVERLAY_TYPE_KEYBOARD);
    EXPECT_EQ(space.key, (unsigned)VEXAK_SPACE);
    EXPECT_FLOAT_EQ(space.range_y, 0.05f);
    // An unknown bind name takes a bit no bind uses; overlay_next without a target goes to the
    // following page, from the last one back to the first.
    const overlay_desc_t &next = d->overlays[2].descs[0];
    // Each mask word holds 32 bits, so word 2 covers bits 64 to 95: bit 79 is its bit 15 and bit
    // 67 its bit 3.
    EXPECT_TRUE((next.button_mask[2] >> (79 - 64)) & 1u);
    EXPECT_TRUE((next.button_mask[2] >> (67 - 64)) & 1u);
    // Page 2 is the last of three, so its next page is (2 + 1) % 3 = 0, while page 0 leads to page
    // 1.
    EXPECT_EQ(next.next_index, 0u);
    EXPECT_EQ(d->overlays[0].descs[0].next_index, 1u);
    // Page 1 sets no aspect ratio and gets 16:9.
    EXPECT_FLOAT_EQ(d->overlays[1].aspect_ratio, 1.7777778f);
    free_data(d);
}

TEST(OverlayLoader, BrokenConfigurationsFailTheLoad)
{
    // One defect in any page must fail the load as a whole. A full descriptor has six values:
    // name, x, y, hit area and two ranges.
    const char *broken[] = {
        // A stick must be radial.
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
        "overlay0_desc0 = \"analog_left, 0.2, 0.8, rect, 0.1, 0.1\"\n",
        // Too few tokens, a missing descriptor, an unknown hit area.
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\noverlay0_desc0 = \"a,0.1,0.1,rect,0.1\"\n",
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 2\noverlay0_desc0 = \"a,0.1,0.1,rect,0.1,0.1\"\n",
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\noverlay0_desc0 = \"a,0.1,0.1,oval,0.1,0.1\"\n",
        // Pixel coordinates without a page image.
        "overlays = 1\noverlay0_descs = 1\noverlay0_desc0 = \"a,10,10,rect,5,5\"\n",
        // A rectangle of three values, a missing count, a target that names no page.
        "overlays = 1\noverlay0_descs = 0\noverlay0_rect = \"0,0,1\"\n",
        "overlays = 2\noverlay0_descs = 0\n",
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
        "overlay0_desc0 = \"overlay_next,0.1,0.1,rect,0.1,0.1\"\noverlay0_desc0_next_target = \"elsewhere\"\n",
        // Counts no file could fill: more pages or descriptors than the file has entries.
        "overlays = 4000000000\n",
        "overlays = 1\noverlay0_descs = 0xFFFFFFFFFFFF\n",
        "overlays = 0\n",
        "overlays = -1\n",
    };
    for (const char *text : broken)
        EXPECT_EQ(load_text(text), nullptr) << text;
}

TEST(OverlayLoader, PageHeadersAreReadAQuarterAtATime)
{
    // Ten pages: the loader still finds every one of them, each with its own name.
    std::string text = "overlays = 10\n";
    // Every page gets a count of 0 and a name made from its number, so page 9 is "p9" and finding
    // it shows that reading went on to the last page.
    for (int p = 0; p < 10; p++)
        text += "overlay" + std::to_string(p) + "_descs = 0\noverlay" + std::to_string(p) + "_name = \"p" +
                std::to_string(p) + "\"\n";
    overlay_task_data_t *d = load_text(text);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->size, 10u);
    EXPECT_STREQ(d->overlays[9].name, "p9");
    free_data(d);
}

// ---- The fixture on the running frontend ---------------------------------------------------------

struct fake_iface_state
{
    // The last state the frontend asked for, checked once the overlay is up.
    bool enabled = false;
    unsigned loads = 0;
} fake;

void fake_enable(void *, bool on)
{
    fake.enabled = on;
}
// Reports success, so the frontend goes on as if the page images were on the GPU.
bool fake_load(void *, const texture_image *, unsigned)
{
    fake.loads++;
    return true;
}
void fake_geom(void *, unsigned, float, float, float, float) {}
void fake_full_screen(void *, bool) {}
void fake_alpha(void *, unsigned, float) {}

// fake_geom fills two entries because both have the same signature and nothing here looks at the
// geometry.
const video_overlay_interface_t fake_iface = {fake_enable, fake_load, fake_geom, fake_geom, fake_full_screen, fake_alpha};

bool fake_source(const video_overlay_interface_t **iface, void **data)
{
    *iface = &fake_iface;
    *data = &fake;
    // True says that an interface is there. The functions ignore the data pointer and use the
    // global record.
    return true;
}

// One step of the touch script with what the core must read in the frame that follows.
struct touch_step
{
    float x, y; // page coordinates; below 0: no touch
    // Expected button bits and left stick x as the core's trace reports them.
    unsigned bits;
    int lx;
};

// Plays touches on the window one core frame at a time, notes the frame numbers, and compares them
// with the core's trace after the frontend has exited.
TEST(OverlayFixture, TouchesReachTheCore)
{
    std::string dir = home() + "/overlay";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg") << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                                        "audio_enable = \"false\"\ninput_overlay_enable = \"true\"\n"
                                        "input_overlay_hide_in_menu = \"false\"\ninput_overlay = \""
                                     << fixture("two_pages.cfg") << "\"\n";
    std::string trace = dir + "/trace.txt";
    setenv("TESTCORE_TRACE", trace.c_str(), 1);
    // Set before the start, so the overlay finds the fake when it loads. The hook is global and is
    // therefore put back to null after the exit.
    input_overlay_set_interface_source(fake_source);
    winrt_ui::CoreWindow window; // headless, 640 x 480
    ASSERT_TRUE(window.IsHeadless());
    uwp_input_reset();
    std::vector<std::string> args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);

    uint32_t touch_id = 1;
    bool touching = false;
    // Turns page coordinates into a pointer event in window pixels: 0.20, 0.50 on 640 x 480 is
    // 128, 240. A negative x lifts the finger, and the next touch then gets a new id. Without a
    // lift the id stays the same, so a second position is a move of the same finger.
    auto touch = [&](float x, float y) {
        winrt_ui::PointerEventArgs a{(int32_t)(x * window.Width()), (int32_t)(y * window.Height()), 0, 0, 0};
        a.device = winrt_ui::PointerDeviceType::Touch;
        if (x < 0.0f)
        {
            // With no finger down there is nothing to lift, and no event is sent.
            if (!touching)
                return;
            a.pointer_id = touch_id++;
            a.in_contact = false;
            touching = false;
        }
        else
        {
            a.pointer_id = touch_id;
            a.in_contact = true;
            touching = true;
        }
        uwp_on_pointer(a);
    };
    // Runs the loop until the core's frame counter changes, as one pass need not run the core. The
    // limit of 200 passes keeps a stuck core from hanging the test. Queued tasks are served after
    // each pass, which lets the overlay load make progress.
    auto frame = [&]() {
        uint32_t before = inproc::sysram_u32(0x08);
        for (int i = 0; i < 200 && inproc::sysram_u32(0x08) == before; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            if (frontend_iterate() == -1)
                break;
            task_queue_check();
        }
    };
    // The overlay may come up some frames after the start, so the test waits for it, at most 100
    // frames.
    for (int i = 0; i < 100 && !(input_overlay_get_ptr() && input_overlay_get_ptr()->alive); i++)
        frame();
    input_overlay_t *ol = input_overlay_get_ptr();
    ASSERT_NE(ol, nullptr);
    EXPECT_TRUE(fake.enabled);
    EXPECT_EQ(ol->size, 2u);

    // Each step: the touch, then a frame; the core reads during it.
    const touch_step steps[] = {
        {0.20f, 0.50f, 1u << 8, 0},  // the radial "a" button
        {0.23f, 0.53f, 1u << 8, 0},  // still inside its circle
        {-1, -1, 0, 0},
        {0.58f, 0.50f, 0, 32767},    // four fifths of the stick's range, saturating at half: full right
        {-1, -1, 0, 0},
        {0.80f, 0.20f, 0, 0},        // the "g" key
        {-1, -1, 0, 0},
    };
    std::vector<unsigned> bits;
    std::vector<int> lx;
    // The number of the next frame. Each step runs exactly one, so step i is read back at first +
    // i.
    uint32_t first = inproc::sysram_u32(0x08) + 1;
    for (const touch_step &s : steps)
    {
        // The touch comes before the frame, so that the frame's input poll already sees it.
        touch(s.x, s.y);
        frame();
    }
    // overlay_next: the second page, whose start button the finger still on the glass does not
    // press until it is lifted.
    touch(0.80f, 0.80f);
    // Several frames give the page switch time to take effect before the active page is checked.
    for (int i = 0; i < 3; i++)
        frame();
    EXPECT_EQ(ol->active, &ol->overlays[1]);
    // Still the same finger, now moved onto the second page's button; the core must see no button
    // in this frame.
    touch(0.50f, 0.50f);
    frame();
    uint32_t blocked_frame = inproc::sysram_u32(0x08);
    touch(-1, -1);
    frame();
    // After a lift and a frame without touch, the same spot is a new press and has to count.
    touch(0.50f, 0.50f);
    frame();
    uint32_t start_frame = inproc::sysram_u32(0x08);
    touch(-1, -1);
    frame();
    frontend_exit();
    input_overlay_set_interface_source(nullptr);
    unsetenv("TESTCORE_TRACE");

    std::ifstream in(trace);
    std::string line, keys;
    // Indexed by frame number up to the last frame of interest. The 0xFFFF stays where the trace
    // has no line for a frame, so a missing line fails the comparison instead of passing as no
    // buttons.
    std::vector<std::pair<unsigned, int>> seen(start_frame + 1, {0xFFFFu, 0});
    while (std::getline(in, line))
    {
        unsigned frame_no = 0, b = 0;
        int x = 0, y = 0, rx = 0, ry = 0;
        size_t at = line.find(" run ");
        // Takes a line only if all six values were read and the frame fits the vector; later
        // frames, such as the one after the last lift, are skipped.
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, " run frame=%u input=%x lx=%d ly=%d rx=%d ry=%d", &frame_no, &b, &x, &y, &rx,
                        &ry) == 6 &&
            frame_no <= start_frame)
            seen[frame_no] = {b, x};
        // Keeps the text from "key" onwards, so the searches below do not depend on what precedes
        // it.
        if (line.find(" key ") != std::string::npos)
            keys += line.substr(line.find(" key ") + 1) + "\n";
    }
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++)
    {
        SCOPED_TRACE(i);
        // For step 0 this is 1 << 8, which the trace writes in hexadecimal as 100.
        EXPECT_EQ(seen[first + i].first, steps[i].bits);
        EXPECT_EQ(seen[first + i].second, steps[i].lx);
    }
    EXPECT_EQ(seen[blocked_frame].first, 0u);
    // Bit 3 is the start button of the second page.
    EXPECT_EQ(seen[start_frame].first, 1u << 3);
    // Code 103 is "g": one step touched the key and the next lifted the finger, so both a press
    // and a release must arrive.
    EXPECT_NE(keys.find("key down=1 code=103 "), std::string::npos) << keys;
    EXPECT_NE(keys.find("key down=0 code=103 "), std::string::npos) << keys;
}

// Runs the real program as a process of its own and looks for the loader's messages in its log.
TEST(OverlayFixture, ABrokenDescriptorFailsTheLoad)
{
    std::string dir = home() + "/overlay_broken";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg") << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                                        "audio_enable = \"false\"\ninput_overlay_enable = \"true\"\n"
                                        "input_overlay = \""
                                     << fixture("broken_stick.cfg") << "\"\n";
    // The command changes into the directory first, so the short file names resolve there. The
    // frame limit ends the program by itself.
    std::string cmd = "cd '" + dir + "' && '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c test.cfg game.bin "
                      "--max-frames=20 -v --log-file=log.txt > out.txt 2>&1";
    int rc = std::system(cmd.c_str());
    // A bad overlay must not bring the program down: it still runs its frames and exits with 0.
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
    std::ifstream in(dir + "/log.txt");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first message gives the cause, the second the page it was found on.
    EXPECT_NE(log.find("[Overlay]: Analog hitbox type must be \"radial\"."), std::string::npos) << log;
    EXPECT_NE(log.find("[Overlay]: Failed to load overlay descs for overlay #0."), std::string::npos);
    // Rules out the other reason for having no overlay, a video driver without the interface; the
    // fake is not used in this process.
    EXPECT_EQ(log.find("Overlay interface is not present"), std::string::npos);
}

} // namespace
