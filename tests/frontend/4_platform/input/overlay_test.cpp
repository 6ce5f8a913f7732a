// Input overlays: the loader on configurations; the layout and the LED alpha as the video
// driver's overlay interface receives them; an overlay fixture whose touches change what the test
// core reads, with a stand-in for that interface; an overlay's images drawn by the GL driver over
// the frame. A broken descriptor fails the load of the real program with the loader's message.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <file/config_file.h>
#include <formats/vpng.h>
#include <log/log.h>
#include <queues/task_queue.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/drivers/uwp_input.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"
#include "5_host/commands/command.h"
#include "5_host/runloop/runloop.h"

namespace
{

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

std::string fixture(const char *name)
{
    return std::string(QV_SOURCE_DIR) + "/tests/fixtures/overlay/" + name;
}

overlay_task_data_t *load_text(const std::string &text)
{
    config_file_t *conf = config_file_new_from_string(text.c_str(), "/tmp/overlay.cfg");
    EXPECT_NE(conf, nullptr);
    overlay_task_data_t *data = input_overlay_load_config_now("/tmp/overlay.cfg", conf);
    config_file_free(conf);
    return data;
}

void free_data(overlay_task_data_t *data)
{
    if (!data)
        return;
    input_overlay_free_overlays(data->overlays, data->size);
    std::free(data);
}

TEST(OverlayLoader, DescriptorsOfANormalizedPage)
{
    overlay_task_data_t *d =
        load_text("overlays = 3\n"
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
    EXPECT_EQ(ab.button_mask[0], (1u << 8) | (1u << 0));
    const overlay_desc_t &space = d->overlays[0].descs[1];
    EXPECT_EQ(space.type, OVERLAY_TYPE_KEYBOARD);
    EXPECT_EQ(space.key, (unsigned)VEXAK_SPACE);
    EXPECT_FLOAT_EQ(space.range_y, 0.05f);
    // An unknown bind name takes a bit no bind uses; overlay_next without a target goes to the
    // following page, from the last one back to the first.
    const overlay_desc_t &next = d->overlays[2].descs[0];
    EXPECT_TRUE((next.button_mask[2] >> (79 - 64)) & 1u);
    EXPECT_TRUE((next.button_mask[2] >> (67 - 64)) & 1u);
    EXPECT_EQ(next.next_index, 0u);
    EXPECT_EQ(d->overlays[0].descs[0].next_index, 1u);
    EXPECT_FLOAT_EQ(d->overlays[1].aspect_ratio, 1.7777778f);
    free_data(d);
}

TEST(OverlayLoader, BrokenConfigurationsFailTheLoad)
{
    const char *broken[] = {
        // A stick must be radial.
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
        "overlay0_desc0 = \"analog_left, 0.2, 0.8, rect, 0.1, 0.1\"\n",
        // Too few tokens, a missing descriptor, an unknown hit area.
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\noverlay0_desc0 = "
        "\"a,0.1,0.1,rect,0.1\"\n",
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 2\noverlay0_desc0 = "
        "\"a,0.1,0.1,rect,0.1,0.1\"\n",
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\noverlay0_desc0 = "
        "\"a,0.1,0.1,oval,0.1,0.1\"\n",
        // Pixel coordinates without a page image.
        "overlays = 1\noverlay0_descs = 1\noverlay0_desc0 = \"a,10,10,rect,5,5\"\n",
        // A rectangle of three values, a missing count, a target that names no page.
        "overlays = 1\noverlay0_descs = 0\noverlay0_rect = \"0,0,1\"\n",
        "overlays = 2\noverlay0_descs = 0\n",
        "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
        "overlay0_desc0 = \"overlay_next,0.1,0.1,rect,0.1,0.1\"\noverlay0_desc0_next_target = "
        "\"elsewhere\"\n",
        // Counts no file could fill: more pages or descriptors than the file has entries.
        "overlays = 4000000000\n",
        "overlays = 1\noverlay0_descs = 0xFFFFFFFFFFFF\n",
        "overlays = 0\n",
        "overlays = -1\n",
    };
    for (const char *text : broken)
        EXPECT_EQ(load_text(text), nullptr) << text;
}

std::vector<std::string> g_shown;
void keep_shown(const void *, const char *msg, unsigned, bool)
{
    g_shown.push_back(msg ? msg : "");
}

// A file that does not load is named on screen, once: one the loader refuses at once (no pages)
// and one whose task fails later; the log alone told the player nothing.
TEST(OverlayLoader, AFileThatDoesNotLoadIsNamedOnScreen)
{
    frontend_state_t *st = frontend_state_get_ptr();
    st->widgets_active = true;
    osd_msg_set_widgets_push(keep_shown);
    g_shown.clear();
    std::string dir = home() + "/overlay_named";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/garbage.cfg") << "not an overlay\n";
    overlay_layout_desc_t layout{};
    EXPECT_FALSE(task_push_overlay_load((dir + "/garbage.cfg").c_str(), input_overlay_loaded, false,
                                        false, true, 0.7f, &layout));
    EXPECT_FALSE(task_push_overlay_load((dir + "/absent.cfg").c_str(), input_overlay_loaded, false,
                                        false, true, 0.7f, &layout));
    settings_t *s = host_settings();
    std::snprintf(s->paths.input_overlay, sizeof(s->paths.input_overlay), "%s/late.cfg",
                  dir.c_str());
    input_overlay_loaded(nullptr, nullptr, nullptr, "overlay load failed");
    // The next menu close loads the same file again: the log has it, the screen not twice.
    input_overlay_loaded(nullptr, nullptr, nullptr, "overlay load failed");
    osd_msg_set_widgets_push(nullptr);
    st->widgets_active = false;
    s->paths.input_overlay[0] = '\0';
    EXPECT_EQ(g_shown, (std::vector<std::string>{"Failed to load overlay: garbage.cfg",
                                                 "Failed to load overlay: absent.cfg",
                                                 "Failed to load overlay: late.cfg"}));
}

TEST(OverlayLoader, PageHeadersAreReadAQuarterAtATime)
{
    // Ten pages: the loader still finds every one of them, each with its own name.
    std::string text = "overlays = 10\n";
    for (int p = 0; p < 10; p++)
        text += "overlay" + std::to_string(p) + "_descs = 0\noverlay" + std::to_string(p) +
                "_name = \"p" + std::to_string(p) + "\"\n";
    overlay_task_data_t *d = load_text(text);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->size, 10u);
    EXPECT_STREQ(d->overlays[9].name, "p9");
    free_data(d);
}

// A solid-colour PNG of 4 x 4 pixels.
void write_png(const std::string &path, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> bgr;
    for (int i = 0; i < 16; i++)
        bgr.insert(bgr.end(), {b, g, r});
    ASSERT_TRUE(vpng_save_image_bgr24(path.c_str(), bgr.data(), 4, 4, 4 * 3));
}

TEST(OverlayLoader, ImagesAreDecodedInTheByteOrderTheVideoDriverUploads)
{
    std::string dir = home() + "/overlay_rgba";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    write_png(dir + "/red.png", 255, 0, 0);
    const struct
    {
        bool rgba;
        uint32_t red;
    } cases[] = {{false, 0xFFFF0000u}, {true, 0xFF0000FFu}};
    video_driver_state_t *vs = video_state_get_ptr();
    bool saved = vs->use_rgba;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.rgba);
        vs->use_rgba = c.rgba;
        overlay_task_data_t *d = load_text(
            "overlays = 1\noverlay0_normalized = true\noverlay0_overlay = \"" + dir +
            "/red.png\"\noverlay0_descs = 1\noverlay0_desc0 = \"a,0.5,0.5,rect,0.1,0.1\"\n"
            "overlay0_desc0_overlay = \"" +
            dir + "/red.png\"\n");
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->overlays[0].load_images_size, 2u);
        for (unsigned i = 0; i < 2; i++)
            EXPECT_EQ(d->overlays[0].load_images[i].pixels[0], c.red) << "image " << i;
        free_data(d);
    }
    vs->use_rgba = saved;
}

std::string g_log;

// A button whose picture is missing or damaged still loads and presses, without a picture; the
// log names the file instead of leaving the player with an invisible button and no word why, and
// likewise a bind name that presses nothing.
TEST(OverlayLoader, WhatAButtonLoadsWithoutIsNamedInTheLog)
{
    std::string dir = home() + "/overlay_bad_image";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    write_png(dir + "/good.png", 255, 0, 0);
    std::ifstream good(dir + "/good.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 40u);
    std::ofstream(dir + "/damaged.png", std::ios::binary) << bytes.substr(0, 40);
    bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { g_log += text; });
    for (const char *name : {"absent.png", "damaged.png"})
    {
        SCOPED_TRACE(name);
        g_log.clear();
        overlay_task_data_t *d =
            load_text("overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
                      "overlay0_desc0 = \"a,0.5,0.5,rect,0.1,0.1\"\noverlay0_desc0_overlay = \"" +
                      dir + "/" + name + "\"\n");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->overlays[0].load_images_size, 0u);
        EXPECT_EQ(d->overlays[0].descs[0].image.pixels, nullptr);
        EXPECT_EQ(d->overlays[0].descs[0].button_mask[0], 1u << 8);
        EXPECT_NE(g_log.find("Failed to load image: " + dir + "/" + name), std::string::npos)
            << g_log;
        free_data(d);
    }
    // A bind name the frontend does not know: the control loads and presses nothing, as the log
    // says.
    g_log.clear();
    overlay_task_data_t *d =
        load_text("overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
                  "overlay0_desc0 = \"a|eightway_dpad,0.5,0.5,rect,0.1,0.1\"\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->overlays[0].descs[0].button_mask[0], 1u << 8);
    EXPECT_NE(g_log.find("Unknown bind \"eightway_dpad\" in a|eightway_dpad"), std::string::npos)
        << g_log;
    EXPECT_EQ(g_log.find("Unknown bind \"a\""), std::string::npos) << g_log;
    free_data(d);
    log_set_debugger_output(nullptr);
    if (!was_verbose)
        verbosity_disable();
}

// What an overlay may hold is bounded: a page of more than 512 descriptors is refused (one of
// 512 loads), and an image wider than 4096 pixels is refused from its header, before it is
// decoded: its control works without it, and the log names it.
TEST(OverlayLoader, WhatAnOverlayMayHoldIsBounded)
{
    for (unsigned count : {512u, 513u, 10000u})
    {
        SCOPED_TRACE(count);
        std::string text =
            "overlays = 1\noverlay0_normalized = true\noverlay0_descs = " + std::to_string(count) +
            "\n";
        for (unsigned i = 0; i < count; i++)
            text += "overlay0_desc" + std::to_string(i) + " = \"a,0.5,0.5,rect,0.01,0.01\"\n";
        overlay_task_data_t *d = load_text(text);
        EXPECT_EQ(d != nullptr, count <= 512);
        free_data(d);
    }

    std::string dir = home() + "/overlay_bounds";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::vector<uint8_t> bgr((size_t)4097 * 3, 0x80);
    ASSERT_TRUE(vpng_save_image_bgr24((dir + "/wide.png").c_str(), bgr.data(), 4097, 1, 4097 * 3));
    bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    g_log.clear();
    log_set_debugger_output([](const char *text) { g_log += text; });
    overlay_task_data_t *d =
        load_text("overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
                  "overlay0_desc0 = \"a,0.5,0.5,rect,0.1,0.1\"\noverlay0_desc0_overlay = \"" +
                  dir + "/wide.png\"\n");
    log_set_debugger_output(nullptr);
    if (!was_verbose)
        verbosity_disable();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->overlays[0].descs[0].image.pixels, nullptr);
    EXPECT_EQ(d->overlays[0].descs[0].button_mask[0], 1u << 8);
    EXPECT_NE(g_log.find("is 4097 x 1 pixels: more than an overlay may hold"), std::string::npos)
        << g_log;
    free_data(d);
}

// What the layout and alpha passes hand to the video driver's overlay interface, by image index.
struct recorded_geom
{
    float rect[2][4];
    float alpha[2];
} recorded;

void record_geom(void *, unsigned image, float x, float y, float w, float h)
{
    if (image < 2)
    {
        float r[4] = {x, y, w, h};
        std::memcpy(recorded.rect[image], r, sizeof(r));
    }
}
void record_alpha(void *, unsigned image, float alpha)
{
    if (image < 2)
        recorded.alpha[image] = alpha;
}
void ignore_enable(void *, bool) {}
const video_overlay_interface_t recording_iface = {ignore_enable, nullptr, nullptr,
                                                   record_geom,   nullptr, record_alpha};

// A page with its image and one button with its image at (0.2, 0.2), 0.1 each way.
input_overlay_t *recorded_overlay(const std::string &dir, float page_aspect)
{
    write_png(dir + "/page.png", 10, 20, 30);
    write_png(dir + "/button.png", 40, 50, 60);
    overlay_task_data_t *d =
        load_text("overlays = 1\noverlay0_normalized = true\noverlay0_overlay = \"" + dir +
                  "/page.png\"\noverlay0_aspect_ratio = " + std::to_string(page_aspect) +
                  "\noverlay0_descs = 1\noverlay0_desc0 = \"a,0.2,0.2,rect,0.1,0.1\"\n"
                  "overlay0_desc0_overlay = \"" +
                  dir + "/button.png\"\n");
    if (!d)
        return nullptr;
    input_overlay_t *ol = (input_overlay_t *)std::calloc(1, sizeof(*ol));
    ol->overlays = d->overlays;
    ol->size = d->size;
    ol->active = &ol->overlays[0];
    ol->iface = &recording_iface;
    std::free(d);
    return ol;
}

TEST(OverlayLayout, PagesAreScaledAndSeparatedForTheDisplay)
{
    std::string dir = home() + "/overlay_layout";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    struct
    {
        const char *what;
        bool auto_scale;
        unsigned width, height;
        float page_aspect, scale, aspect_adjust, x_separation, x_offset, y_offset;
        float page[4], button[4];
    } cases[] = {
        // 16:9 on 4:3: y scale 0.75, and the button moves up by the y separation of 1/6.
        {"auto, wide page",
         true,
         640,
         480,
         16.0f / 9.0f,
         1,
         0,
         0,
         0,
         0,
         {0, 0.125f, 1, 0.75f},
         {0.1f, 0.075f, 0.2f, 0.15f}},
        // 4:3 on 16:9: x scale 0.75 and x separation 1/6.
        {"auto, narrow page",
         true,
         1280,
         720,
         4.0f / 3.0f,
         1,
         0,
         0,
         0,
         0,
         {0.125f, 0, 0.75f, 1},
         {0.075f, 0.1f, 0.15f, 0.2f}},
        // Landscape by hand: scale 0.5 stretched to 1.0 across, offsets right and up.
        {"manual, landscape",
         false,
         640,
         480,
         16.0f / 9.0f,
         0.5f,
         1.0f,
         0.05f,
         0.1f,
         0.2f,
         {0.1f, 0.05f, 1, 0.5f},
         {0.15f, 0.1f, 0.2f, 0.1f}},
        // Portrait by hand: a negative adjust divides the height's scale.
        {"manual, portrait",
         false,
         480,
         640,
         16.0f / 9.0f,
         0.8f,
         -1.0f,
         0,
         0,
         0,
         {0.1f, 0.3f, 0.8f, 0.4f},
         {0.18f, 0.34f, 0.16f, 0.08f}},
    };
    frontend_state_t *st = frontend_state_get_ptr();
    unsigned saved_w = st->video_width, saved_h = st->video_height;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        input_overlay_t *ol = recorded_overlay(dir, c.page_aspect);
        ASSERT_NE(ol, nullptr);
        ASSERT_EQ(ol->overlays[0].descs[0].image_index, 1u);
        overlay_layout_desc_t layout{};
        layout.auto_scale = c.auto_scale;
        layout.touch_scale = 1.0f;
        (c.width > c.height ? layout.scale_landscape : layout.scale_portrait) = c.scale;
        (c.width > c.height ? layout.aspect_adjust_landscape : layout.aspect_adjust_portrait) =
            c.aspect_adjust;
        (c.width > c.height ? layout.x_separation_landscape : layout.x_separation_portrait) =
            c.x_separation;
        (c.width > c.height ? layout.x_offset_landscape : layout.x_offset_portrait) = c.x_offset;
        (c.width > c.height ? layout.y_offset_landscape : layout.y_offset_portrait) = c.y_offset;
        st->video_width = c.width;
        st->video_height = c.height;
        recorded = recorded_geom{};
        input_overlay_set_layout(ol, &layout);
        for (int i = 0; i < 4; i++)
        {
            EXPECT_NEAR(recorded.rect[0][i], c.page[i], 1e-5) << "page " << i;
            EXPECT_NEAR(recorded.rect[1][i], c.button[i], 1e-5) << "button " << i;
        }
        input_overlay_free(ol);
    }
    st->video_width = saved_w;
    st->video_height = saved_h;
}

TEST(OverlayLayout, AnImageWhoseLedIsOffIsTransparent)
{
    std::string dir = home() + "/overlay_led";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    input_overlay_t *ol = recorded_overlay(dir, 16.0f / 9.0f);
    ASSERT_NE(ol, nullptr);
    settings_t *settings = host_settings();
    std::snprintf(settings->arrays.led_driver, sizeof(settings->arrays.led_driver), "overlay");
    for (int &m : settings->uints.led_map)
        m = -1;
    settings->uints.led_map[3] = 1; // LED 3 lights the button's image
    led_driver_init_overlay(settings);
    struct
    {
        int led_state; // -1: as the driver starts
        float page, button;
    } steps[] = {{-1, 0.7f, 0.0f}, {1, 0.7f, 0.7f}, {0, 0.7f, 0.0f}, {1, 0.7f, 0.7f}};
    for (const auto &step : steps)
    {
        SCOPED_TRACE(step.led_state);
        if (step.led_state >= 0)
            led_driver_set_led(3, step.led_state);
        recorded = recorded_geom{};
        input_overlay_apply_alpha(ol, 0.7f);
        EXPECT_FLOAT_EQ(recorded.alpha[0], step.page);
        EXPECT_FLOAT_EQ(recorded.alpha[1], step.button);
    }
    // The LED states outlive the driver: the last step left the image lit for the tests after.
    led_driver_free();
    settings->arrays.led_driver[0] = '\0';
    input_overlay_free(ol);
}

// ---- The fixture on the running frontend
// ---------------------------------------------------------

struct fake_iface_state
{
    bool enabled = false;
    unsigned loads = 0;
} fake;

void fake_enable(void *, bool on)
{
    fake.enabled = on;
}
bool fake_load(void *, const texture_image *, unsigned)
{
    fake.loads++;
    return true;
}
void fake_geom(void *, unsigned, float, float, float, float) {}
void fake_full_screen(void *, bool) {}
void fake_alpha(void *, unsigned, float) {}

const video_overlay_interface_t fake_iface = {fake_enable, fake_load,        fake_geom,
                                              fake_geom,   fake_full_screen, fake_alpha};

bool fake_source(const video_overlay_interface_t **iface, void **data)
{
    *iface = &fake_iface;
    *data = &fake;
    return true;
}

const char kTwoButtons[] = "overlays = 1\noverlay0_normalized = true\noverlay0_descs = 2\n"
                           "overlay0_desc0 = \"a,0.25,0.5,rect,0.1,0.1\"\n"
                           "overlay0_desc1 = \"b,0.75,0.5,rect,0.1,0.1\"\n";

// Hands a loaded configuration to the completion, as the loading task does.
input_overlay_t *install_overlay(const char *text)
{
    overlay_task_data_t *d = load_text(text);
    if (!d)
        return nullptr;
    d->enable = true;
    d->opacity = 0.7f;
    d->layout.scale_landscape = d->layout.scale_portrait = 1.0f;
    d->layout.touch_scale = 1.0f;
    input_overlay_loaded(nullptr, d, nullptr, nullptr);
    return input_overlay_get_ptr();
}

// Two loads that finish back to back (the menu closed while the first was being handed over):
// the second set replaces the first, and the driver's overlay stays on for it.
TEST(OverlayFixture, ASetThatReplacesAnotherLeavesTheDriversOverlayOn)
{
    input_overlay_set_interface_source(fake_source);
    for (int i = 0; i < 2; i++)
    {
        SCOPED_TRACE(i);
        fake.loads = 0;
        ASSERT_NE(install_overlay(kTwoButtons), nullptr);
        EXPECT_EQ(fake.loads, 1u);
        EXPECT_TRUE(fake.enabled);
    }
    input_overlay_free(input_overlay_get_ptr());
    EXPECT_FALSE(fake.enabled);
    input_overlay_set_interface_source(nullptr);
}

// The input driver's touches for the overlay's poll: index, down, position on the page.
struct fake_touch
{
    bool down;
    float x, y;
} g_touches[3];

int16_t touch_state(void *, const joypad_driver_t *, const joypad_driver_t *, const joypad_info_t *,
                    const input_bind_t *const *, bool, unsigned, unsigned device, unsigned index,
                    unsigned id)
{
    if (device != VEXA_DEVICE_POINTER || index >= 3)
        return 0;
    const fake_touch &t = g_touches[index];
    switch (id)
    {
        case VEXA_DEVICE_ID_POINTER_X:
            return (int16_t)(t.x * 65535.0f - 32767.0f);
        case VEXA_DEVICE_ID_POINTER_Y:
            return (int16_t)(t.y * 65535.0f - 32767.0f);
        case VEXA_DEVICE_ID_POINTER_PRESSED:
            return t.down;
        default:
            return 0;
    }
}

// An overlay installed on a 640 x 480 display, polled from g_touches through a stand-in input
// driver; the frontend's state comes back as it was at the end.
struct touched_overlay
{
    frontend_state_t *st = frontend_state_get_ptr();
    unsigned saved_w = st->video_width, saved_h = st->video_height;
    const input_driver_t *saved_input = input_state_get_ptr()->current_input;
    vexa_keyboard_event_t saved_cb = core_host_state_get_ptr()->key_event_cb;
    input_driver_t drv{};
    input_overlay_t *ol = nullptr;

    explicit touched_overlay(const char *text)
    {
        st->video_width = 640;
        st->video_height = 480;
        std::memset(g_touches, 0, sizeof(g_touches));
        input_overlay_set_interface_source(fake_source);
        ol = install_overlay(text);
        drv.input_state = touch_state;
        input_state_get_ptr()->current_input = &drv;
    }
    void poll()
    {
        input_poll_overlay(host_settings(), ol, 0.7f, 0, 0.5f);
    }
    ~touched_overlay()
    {
        std::memset(g_touches, 0, sizeof(g_touches));
        if (ol)
            input_overlay_free(ol);
        input_state_get_ptr()->current_input = saved_input;
        core_host_state_get_ptr()->key_event_cb = saved_cb;
        input_overlay_set_interface_source(nullptr);
        st->video_width = saved_w;
        st->video_height = saved_h;
    }
};

// A lifted finger keeps its place in the driver's table until a new one takes it, so a finger
// still down after it must go on pressing its button.
TEST(OverlayFixture, EveryFingerDownPressesItsButton)
{
    touched_overlay t(kTwoButtons);
    ASSERT_NE(t.ol, nullptr);
    const unsigned a = 1u << 8, b = 1u << 0;
    const struct
    {
        fake_touch touches[3];
        unsigned bits;
    } steps[] = {
        {{{true, 0.25f, 0.5f}, {true, 0.75f, 0.5f}, {false, 0, 0}}, a | b},
        {{{false, 0.25f, 0.5f}, {true, 0.75f, 0.5f}, {false, 0, 0}}, b},
        {{{false, 0, 0}, {false, 0, 0}, {true, 0.25f, 0.5f}}, a},
        {{{false, 0, 0}, {false, 0, 0}, {false, 0, 0}}, 0},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++)
    {
        SCOPED_TRACE(i);
        std::memcpy(g_touches, steps[i].touches, sizeof(g_touches));
        t.poll();
        EXPECT_EQ(t.ol->overlay_state.buttons[0], steps[i].bits);
    }
}

// A finger on the bars beside the game comes as -0x8000 (outside the viewport), which as a
// position lies just left of (or above) the page: a button whose area reaches over the page's
// edge must not take it, whichever side of the game the finger is on.
TEST(OverlayFixture, AFingerBesideTheGameIsOnNoControl)
{
    touched_overlay t("overlays = 1\noverlay0_normalized = true\noverlay0_descs = 2\n"
                      "overlay0_desc0 = \"left,0.02,0.5,rect,0.05,0.6\"\n"
                      "overlay0_desc1 = \"up,0.5,0.02,rect,0.6,0.05\"\n");
    ASSERT_NE(t.ol, nullptr);
    const float outside = -1.0f / 65535.0f; // gives -0x8000
    const struct
    {
        float x, y;
        unsigned bits;
    } cases[] = {
        {0.01f, 0.5f, 1u << 6}, // on the left button, inside the game
        {outside, 0.5f, 0},
        {0.5f, outside, 0},
        {0.5f, 0.01f, 1u << 4},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.x);
        std::memset(g_touches, 0, sizeof(g_touches));
        g_touches[0] = {true, c.x, c.y};
        t.poll();
        EXPECT_EQ(t.ol->overlay_state.buttons[0], c.bits);
    }
}

std::vector<std::string> g_key_events;
void keep_key(bool down, unsigned code, uint32_t, uint16_t)
{
    g_key_events.push_back((down ? "down " : "up ") + std::to_string(code));
}

// A key held on the overlay when the overlay goes (a pad plugged in, the video restarted) is let
// go: the core would otherwise keep it down with no finger on it.
TEST(OverlayFixture, AKeyHeldWhenTheOverlayGoesIsLetGo)
{
    touched_overlay t("overlays = 1\noverlay0_normalized = true\noverlay0_descs = 1\n"
                      "overlay0_desc0 = \"vexak_g,0.5,0.5,rect,0.1,0.1\"\n");
    ASSERT_NE(t.ol, nullptr);
    core_host_state_get_ptr()->key_event_cb = keep_key;
    g_key_events.clear();
    g_touches[0] = {true, 0.5f, 0.5f};
    t.poll();
    t.poll();
    EXPECT_EQ(g_key_events, (std::vector<std::string>{"down 103"}));
    input_overlay_free(t.ol);
    t.ol = nullptr;
    EXPECT_EQ(g_key_events, (std::vector<std::string>{"down 103", "up 103"}));
}

// Runs the task queue (on its worker too, when threaded) until the overlay's load has been
// handed over, however long the machine takes.
void wait_for_overlay()
{
    task_queue_wait([](void *)
                    { return !(input_overlay_get_ptr() && input_overlay_get_ptr()->alive); },
                    nullptr);
}

struct touch_step
{
    float x, y; // page coordinates; below 0: no touch
    unsigned bits;
    int lx;
};

TEST(OverlayFixture, TouchesReachTheCore)
{
    std::string dir = home() + "/overlay";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg")
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
           "audio_enable = \"false\"\ninput_overlay_enable = \"true\"\n"
           "input_overlay_hide_in_menu = \"false\"\ninput_overlay = \""
        << fixture("two_pages.cfg") << "\"\n";
    std::string trace = dir + "/trace.txt";
    setenv("TESTCORE_TRACE", trace.c_str(), 1);
    input_overlay_set_interface_source(fake_source);
    winrt_ui::CoreWindow window; // headless, 640 x 480
    ASSERT_TRUE(window.IsHeadless());
    uwp_input_reset();
    std::vector<std::string> args = {"quorvane_app",   "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);

    uint32_t touch_id = 1;
    bool touching = false;
    auto touch = [&](float x, float y)
    {
        winrt_ui::PointerEventArgs a{(int32_t)(x * window.Width()), (int32_t)(y * window.Height()),
                                     0, 0, 0};
        a.device = winrt_ui::PointerDeviceType::Touch;
        if (x < 0.0f)
        {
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
    auto frame = [&]()
    {
        uint32_t before = inproc::sysram_u32(0x08);
        for (int i = 0; i < 200 && inproc::sysram_u32(0x08) == before; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            if (frontend_iterate() == -1)
                break;
            task_queue_check();
        }
    };
    wait_for_overlay();
    frame();
    input_overlay_t *ol = input_overlay_get_ptr();
    ASSERT_NE(ol, nullptr);
    EXPECT_TRUE(fake.enabled);
    EXPECT_EQ(ol->size, 2u);

    // Each step: the touch, then a frame; the core reads during it.
    const touch_step steps[] = {
        {0.20f, 0.50f, 1u << 8, 0}, // the radial "a" button
        {0.23f, 0.53f, 1u << 8, 0}, // still inside its circle
        {-1, -1, 0, 0},
        {0.58f, 0.50f, 0,
         32767}, // four fifths of the stick's range, saturating at half: full right
        {-1, -1, 0, 0},
        {0.80f, 0.20f, 0, 0}, // the "g" key
        {-1, -1, 0, 0},
    };
    std::vector<unsigned> bits;
    std::vector<int> lx;
    uint32_t first = inproc::sysram_u32(0x08) + 1;
    for (const touch_step &s : steps)
    {
        touch(s.x, s.y);
        frame();
    }
    // overlay_next: the second page, whose start button the finger still on the glass does not
    // press until it is lifted.
    touch(0.80f, 0.80f);
    for (int i = 0; i < 3; i++)
        frame();
    EXPECT_EQ(ol->active, &ol->overlays[1]);
    touch(0.50f, 0.50f);
    frame();
    uint32_t blocked_frame = inproc::sysram_u32(0x08);
    touch(-1, -1);
    frame();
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
    std::vector<std::pair<unsigned, int>> seen(start_frame + 1, {0xFFFFu, 0});
    while (std::getline(in, line))
    {
        unsigned frame_no = 0, b = 0;
        int x = 0, y = 0, rx = 0, ry = 0;
        size_t at = line.find(" run ");
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, " run frame=%u input=%x lx=%d ly=%d rx=%d ry=%d",
                        &frame_no, &b, &x, &y, &rx, &ry) == 6 &&
            frame_no <= start_frame)
            seen[frame_no] = {b, x};
        if (line.find(" key ") != std::string::npos)
            keys += line.substr(line.find(" key ") + 1) + "\n";
    }
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[first + i].first, steps[i].bits);
        EXPECT_EQ(seen[first + i].second, steps[i].lx);
    }
    EXPECT_EQ(seen[blocked_frame].first, 0u);
    EXPECT_EQ(seen[start_frame].first, 1u << 3);
    EXPECT_NE(keys.find("key down=1 code=103 "), std::string::npos) << keys;
    EXPECT_NE(keys.find("key down=0 code=103 "), std::string::npos) << keys;
}

// The frontend's configuration for the GL driver's overlay tests: the test core's frame one for
// one, no font, the overlay of dir/overlay shown at the opacity given.
void write_gl_config(const std::string &dir, const char *overlay, bool threaded,
                     const char *opacity)
{
    std::ofstream(dir + "/test.cfg")
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
           "audio_enable = \"false\"\nvrr_runloop_enable = \"false\"\n"
           "video_driver = \"gl\"\nvideo_scale = \"1.000000\"\n"
           "video_threaded = \""
        << (threaded ? "true" : "false")
        << "\"\n"
           "video_smooth = \"false\"\nvideo_font_enable = \"false\"\n"
           "input_overlay_enable = \"true\"\ninput_overlay_hide_in_menu = \"false\"\n"
           "input_overlay_opacity = \""
        << opacity << "\"\ninput_overlay = \"" << dir << "/" << overlay << "\"\n";
}

// Drawn by the GL driver directly, and through the threaded video wrapper.
class OverlayDrawn : public ::testing::TestWithParam<bool>
{
};

TEST_P(OverlayDrawn, TheGlDriverDrawsThePagesImagesOverTheFrame)
{
    bool threaded = GetParam();
    std::string dir = home() + "/overlay_drawn" + (threaded ? "_threaded" : "");
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    write_png(dir + "/red.png", 255, 0, 0);
    write_png(dir + "/green.png", 0, 255, 0);
    // The page covers the middle of the screen (x 24-72, y 16-48 of 96 x 64 from the top); its
    // one button, 0.1 wide on a page half the screen wide, sits at x 43.2-52.8, y 28.8-35.2.
    std::ofstream(dir + "/drawn.cfg")
        << "overlays = 1\noverlay0_normalized = true\n"
           "overlay0_overlay = \"red.png\"\noverlay0_rect = \"0.25, 0.25, 0.5, 0.5\"\n"
           "overlay0_descs = 1\noverlay0_desc0 = \"a,0.5,0.5,rect,0.1,0.1\"\n"
           "overlay0_desc0_overlay = \"green.png\"\n";
    write_gl_config(dir, "drawn.cfg", threaded, "0.500000");
    std::vector<std::string> args = {"quorvane_app",   "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);
    EXPECT_EQ(video_driver_is_threaded(), threaded);
    frontend_state_t *st = frontend_state_get_ptr();
    auto frame = [&]()
    {
        st->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
        task_queue_check();
    };
    wait_for_overlay();
    frame();
    ASSERT_NE(input_overlay_get_ptr(), nullptr);
    frame();

    // The frame read back as R, G, B rows from the top.
    const unsigned W = 96, H = 64;
    auto read = [&]()
    {
        video_viewport_t vp{};
        EXPECT_TRUE(video_driver_get_viewport_info(&vp));
        EXPECT_EQ(vp.width, W);
        EXPECT_EQ(vp.height, H);
        std::vector<uint8_t> bgr((size_t)W * H * 3, 0), rgb((size_t)W * H * 3, 0);
        // Not idle: the core's last frame is drawn again for the read, with the overlay state
        // handed over since (through the threaded wrapper too).
        if (vp.width != W || vp.height != H || !video_driver_read_viewport(bgr.data(), false))
            return rgb;
        for (unsigned row = 0; row < H; row++)
            for (unsigned x = 0; x < W; x++)
                for (unsigned c = 0; c < 3; c++)
                    rgb[((size_t)(H - 1 - row) * W + x) * 3 + c] =
                        bgr[((size_t)row * W + x) * 3 + 2 - c];
        return rgb;
    };
    enum area
    {
        OUTSIDE,
        PAGE,
        BUTTON,
        EDGE
    };
    auto area_of = [](unsigned x, unsigned y)
    {
        auto in = [&](float x0, float y0, float x1, float y1, float margin)
        {
            return x + 0.5f >= x0 + margin && x + 0.5f <= x1 - margin && y + 0.5f >= y0 + margin &&
                   y + 0.5f <= y1 - margin;
        };
        if (in(43.2f, 28.8f, 52.8f, 35.2f, 1.0f))
            return BUTTON;
        if (in(43.2f, 28.8f, 52.8f, 35.2f, -1.0f))
            return EDGE;
        if (in(24, 16, 72, 48, 1.0f))
            return PAGE;
        if (in(24, 16, 72, 48, -1.0f))
            return EDGE;
        return OUTSIDE;
    };
    // The core's frame alone: red and green ramps across and down, one blue for the frame.
    auto is_core_frame = [&](const std::vector<uint8_t> &img, unsigned x, unsigned y)
    {
        const uint8_t *px = &img[((size_t)y * W + x) * 3];
        return px[0] == x * 255u / W && px[1] == y * 255u / H && px[2] == img[2];
    };

    std::vector<uint8_t> half = read();
    // Opaque images on the page.
    host_settings()->floats.input_overlay_opacity = 1.0f;
    frame();
    std::vector<uint8_t> opaque = read();
    // Freeing the overlay disables it in the driver.
    ASSERT_TRUE(command_dispatch(COMMAND_OVERLAY_DEINIT, nullptr));
    std::vector<uint8_t> freed = read();
    frame();
    std::vector<uint8_t> later = read();
    frontend_exit();

    // The core's value of channel c at (x, y) under a read (pixel 0, 0 lies outside the page).
    auto core = [&](const std::vector<uint8_t> &img, unsigned x, unsigned y, int c) {
        return c == 0 ? (float)(x * 255u / W) : c == 1 ? (float)(y * 255u / H) : (float)img[2];
    };
    unsigned bad_half = 0, bad_opaque = 0, bad_freed = 0, counted[4] = {};
    for (unsigned y = 0; y < H; y++)
        for (unsigned x = 0; x < W; x++)
        {
            area a = area_of(x, y);
            counted[a]++;
            bad_freed += !is_core_frame(freed, x, y) + !is_core_frame(later, x, y);
            if (a == EDGE)
                continue;
            if (a == OUTSIDE)
            {
                bad_half += !is_core_frame(half, x, y);
                bad_opaque += !is_core_frame(opaque, x, y);
                continue;
            }
            for (int c = 0; c < 3; c++)
            {
                float red = c == 0 ? 255.0f : 0.0f, green = c == 1 ? 255.0f : 0.0f;
                // Half opacity: each image blends half its colour into what lies beneath it.
                float page = 0.5f * red + 0.5f * core(half, x, y, c);
                float want = a == PAGE ? page : 0.5f * green + 0.5f * page;
                bad_half += std::fabs((float)half[((size_t)y * W + x) * 3 + c] - want) > 2.0f;
                float solid = a == PAGE ? red : green;
                bad_opaque += std::fabs((float)opaque[((size_t)y * W + x) * 3 + c] - solid) > 1.0f;
            }
        }
    EXPECT_GT(counted[PAGE], 1000u);
    EXPECT_GT(counted[BUTTON], 20u);
    EXPECT_EQ(bad_half, 0u);
    EXPECT_EQ(bad_opaque, 0u);
    EXPECT_EQ(bad_freed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Video, OverlayDrawn, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &p)
                         { return p.param ? "Threaded" : "Direct"; });

// A page image wider than any texture: it is refused from its header before it is decoded (the
// overlay with it is not loaded), and nothing is drawn over the game, least of all an incomplete
// texture, which samples as opaque black over the whole page.
TEST(OverlayDrawnBroken, AnImageTooLargeForATextureIsNotDrawn)
{
    std::string dir = home() + "/overlay_too_wide";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    const unsigned wide = 32769;
    std::vector<uint8_t> bgr((size_t)wide * 2 * 3, 0);
    for (size_t i = 2; i < bgr.size(); i += 3)
        bgr[i] = 255;
    ASSERT_TRUE(vpng_save_image_bgr24((dir + "/wide.png").c_str(), bgr.data(), wide, 2, wide * 3));
    std::ofstream(dir + "/wide.cfg")
        << "overlays = 1\noverlay0_normalized = true\noverlay0_overlay = \"wide.png\"\n"
           "overlay0_descs = 1\noverlay0_desc0 = \"a,0.5,0.5,rect,0.1,0.1\"\n";
    write_gl_config(dir, "wide.cfg", false, "1.000000");
    std::vector<std::string> args = {"quorvane_app",   "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                                     dir + "/game.bin"};
    std::vector<char *> argv;
    ASSERT_EQ(inproc::start_frontend(args, argv), 0);
    frontend_state_t *st = frontend_state_get_ptr();
    wait_for_overlay();
    for (int i = 0; i < 2; i++)
    {
        st->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
        task_queue_check();
    }
    EXPECT_EQ(input_overlay_get_ptr(), nullptr);
    const unsigned W = 96, H = 64;
    video_viewport_t vp{};
    ASSERT_TRUE(video_driver_get_viewport_info(&vp));
    ASSERT_EQ(vp.width, W);
    ASSERT_EQ(vp.height, H);
    std::vector<uint8_t> frame((size_t)W * H * 3, 0);
    ASSERT_TRUE(video_driver_read_viewport(frame.data(), false));
    frontend_exit();
    // Rows come from the bottom, as B, G, R: the core's red ramp across and green ramp down.
    unsigned wrong = 0;
    for (unsigned row = 0; row < H; row++)
        for (unsigned x = 0; x < W; x++)
        {
            const uint8_t *px = &frame[((size_t)row * W + x) * 3];
            wrong += px[2] != x * 255u / W || px[1] != (H - 1 - row) * 255u / H;
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(OverlayFixture, ABrokenDescriptorFailsTheLoad)
{
    std::string dir = home() + "/overlay_broken";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/game.bin") << std::string(64, 'x');
    std::ofstream(dir + "/test.cfg")
        << "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
           "audio_enable = \"false\"\ninput_overlay_enable = \"true\"\n"
           "input_overlay = \""
        << fixture("broken_stick.cfg") << "\"\n";
    std::string cmd = "cd '" + dir +
                      "' && '" QUORVANE_APP "' -L '" TESTCORE_PATH "' -c test.cfg game.bin "
                      "--max-frames=20 -v --log-file=log.txt > out.txt 2>&1";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
    std::ifstream in(dir + "/log.txt");
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("[Overlay]: Analog hitbox type must be \"radial\"."), std::string::npos)
        << log;
    EXPECT_NE(log.find("[Overlay]: Failed to load overlay descs for overlay #0."),
              std::string::npos);
    EXPECT_NE(
        log.find("[Overlay]: Failed to load overlay \"" + fixture("broken_stick.cfg") + "\"."),
        std::string::npos);
    EXPECT_EQ(log.find("Overlay interface is not present"), std::string::npos);
}

} // namespace
