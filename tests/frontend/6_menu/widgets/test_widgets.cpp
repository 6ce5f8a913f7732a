// The widget message stack on a fixed clock: admission one box per stack move, expiry, task
// boxes and the pending ring; and the boxes' draws through a recording display record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <lists/string_list.h>

#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/commands/command.h"
#include "5_host/commands/command_interface.h"
#include "5_host/content/task_content.h"

namespace
{

// A fixed-width font: 10 pixels a character, lines 20 high.
int fake_width(void *, const char *msg, size_t len, float scale)
{
    size_t n = 0;
    for (size_t i = 0; i < len && msg[i]; i++)
        n += ((unsigned char)msg[i] & 0xC0) != 0x80;
    return (int)(n * 10 * scale);
}
bool fake_metrics(void *, font_line_metrics_t *m)
{
    m->height = 20;
    m->ascender = 15;
    m->descender = 5;
    return true;
}
const font_renderer_t fake_renderer = {nullptr, nullptr, nullptr,    "fake",      nullptr,
                                       nullptr, nullptr, fake_width, fake_metrics};
font_handle_t fake_font = {&fake_renderer, nullptr, 20};

struct quad
{
    float x, y;
    unsigned w, h;
    uintptr_t texture;
};
std::vector<quad> quads;
void rec_draw(display_draw_record *d, void *, unsigned, unsigned)
{
    quads.push_back({d->x, d->y, d->width, d->height, d->texture});
}
const display_driver_interface recording = {
    rec_draw, nullptr, nullptr,
    nullptr,  nullptr, nullptr,
    nullptr,  nullptr, GFX_VIDEO_DRIVER_GENERIC,
    "rec",    false,   nullptr,
    nullptr,
};

const unsigned W = 1280, H = 720;

struct Widgets : ::testing::Test
{
    widgets_state_t *w = widgets_state_get();
    display_state_t display = {};
    int64_t now = 1000000;
    settings_t *s = host_settings();

    void SetUp() override
    {
        anim_free();
        display_set_dpi_override(0.0f);
        font_driver_set_osd(&fake_font);
        s->floats.menu_widget_scale_factor_windowed = 1.0f;
        s->bools.menu_widget_scale_auto = false;
        osd_msg_queue_init();
        ASSERT_TRUE(widgets_init(w, &display, anim_get_ptr(), s, (uintptr_t)&display, false, W, H,
                                 false, "", ""));
        frontend_state_get_ptr()->widgets_active = true;
        frame();
    }
    void TearDown() override
    {
        frontend_state_get_ptr()->widgets_active = false;
        widgets_context_destroy(w);
        widgets_deinit(w);
        osd_msg_queue_deinit();
        font_driver_set_osd(nullptr);
        display_set_dpi_override(-1.0f);
        anim_free();
    }
    // One frame of 1/60 s: the animation clock, then the widgets' iterate step.
    void frame()
    {
        now += 16667;
        anim_update(now, false, 1.0f, W, H);
        widgets_iterate(w, &display, s, W, H, false, "", "", false);
    }
    // What a frame of W x H hands the widgets to draw through the display.
    video_frame_info_t frame_info()
    {
        video_frame_info_t info = {};
        info.widgets_userdata = w;
        info.disp_userdata = &display;
        info.width = W;
        info.height = H;
        return info;
    }
    std::string text(size_t i)
    {
        return i < w->visible_count && w->visible[i] ? w->visible[i]->text : "<none>";
    }
};

} // namespace

TEST_F(Widgets, LayoutFollowsTheBoxFont)
{
    // 1280 x 720 with no DPI: scale 0.666; the fake font's metrics do not scale.
    EXPECT_EQ(w->padding, 13u);
    EXPECT_EQ(w->bar_height, 33u);
    EXPECT_EQ(w->box_height, (uint32_t)(20 * 2.5f * 1.4492754f));
    EXPECT_EQ(w->box_gap, w->box_height / 3);
    EXPECT_FALSE(w->has_box_icons);
    EXPECT_EQ(w->box_left, w->box_gap);
}

TEST_F(Widgets, FiveMessagesEnterOnePerStackMoveAndTheFifthAfterTheFirstLeft)
{
    // Three on-screen messages of the frontend and two from the command interface.
    for (int i = 0; i < 3; i++)
        osd_msg_push(("message " + std::to_string(i)).c_str(), 1, 120, true, nullptr, 0, 0);
    s->bools.stdin_cmd_enable = false;
    s->bools.network_cmd_enable = false;
    cmd_iface_frontend_init();
    cmd_iface_t iface{};
    cmd_iface_parse_line(&iface, "SHOW_MSG message 3");
    cmd_iface_parse_line(&iface, "SHOW_MSG message 4");
    cmd_iface_deinit(command_state_get_ptr()->command_handles);
    ASSERT_EQ(widgets_pending_count(w), 5u);

    // The frame at which each message first shows, and the one at which the first has left.
    std::vector<int64_t> entered(5, 0);
    int64_t first_gone = 0;
    for (int f = 0; f < 60 * 6 && !entered[4]; f++)
    {
        frame();
        EXPECT_LE(w->visible_count, 4u);
        bool first_visible = false;
        for (size_t i = 0; i < w->visible_count; i++)
        {
            int n = text(i).back() - '0';
            if (!entered[n])
                entered[n] = now;
            first_visible |= n == 0;
        }
        if (entered[0] && !first_visible && !first_gone)
            first_gone = now;
    }
    for (int i = 0; i < 5; i++)
        ASSERT_NE(entered[i], 0) << i;
    // One box per stack move of 330 ms.
    for (size_t i = 1; i < 4; i++)
        EXPECT_GE(entered[i] - entered[i - 1], 330000) << i;
    // The first stays its 2 s plus 660 ms, then fades out over 330 ms; only then the fifth enters.
    ASSERT_NE(first_gone, 0);
    EXPECT_GE(first_gone - entered[0], (2000 + 660 + 330) * 1000);
    EXPECT_GE(entered[4], first_gone);
    EXPECT_EQ(text(w->visible_count - 1), "message 4");
    EXPECT_EQ(text(0), "message 1");
}

TEST_F(Widgets, TaskBoxFollowsItsTaskAndLeavesThreeSecondsAfterItEnds)
{
    queued_task task = {};
    char title[] = "Scanning", title2[] = "Scanning folder";
    task.title = title;
    task.progress = 0;
    widgets_message_push(w, &task, nullptr, 0, false);
    frame();
    ASSERT_EQ(w->visible_count, 1u);
    widget_message_t *box = w->visible[0];
    EXPECT_EQ(task.frontend_data, box);
    EXPECT_EQ(w->visible_task_count, 1u);

    // A plain message goes above the task box.
    widgets_message_push(w, nullptr, "plain", 100000, false);
    for (int f = 0; f < 60 && w->visible_count < 2; f++)
        frame();
    ASSERT_EQ(w->visible_count, 2u);
    EXPECT_EQ(text(0), "plain");
    EXPECT_EQ(w->visible[1], box);

    task.title = title2;
    task.progress = 50;
    widgets_message_push(w, &task, nullptr, 0, false);
    EXPECT_EQ(widgets_pending_count(w), 0u);
    EXPECT_EQ(box->title_count, 2);
    EXPECT_EQ(box->progress, 50);
    for (int f = 0; f < 60; f++)
        frame();
    EXPECT_STREQ(box->text, "Scanning folder"); // after the 660 ms title slide

    task.finished = 1;
    task.progress = 100;
    widgets_message_push(w, &task, nullptr, 0, false);
    frame();
    int64_t finished_at = now;
    while (w->visible_count == 2 && now - finished_at < 5000000)
        frame();
    EXPECT_EQ(w->visible_count, 1u);
    EXPECT_EQ(w->visible_task_count, 0u);
    // 3 s to expire, then the 330 ms fade.
    EXPECT_GE(now - finished_at, (3000 + 330) * 1000 - 16667);
    EXPECT_LE(now - finished_at, (3000 + 330) * 1000 + 2 * 16667);
    // The box of a finished task leaves the task alone.
    EXPECT_EQ(task.frontend_data, (void *)box);
}

// A task's box shows its hourglass while the task runs, then the check when the task did its work
// and the failure mark when it failed ("Task failed" beside it); never the other two.
TEST_F(Widgets, TaskBoxIconSaysHowTheTaskEnded)
{
    display.driver = &recording;
    // Stand-in handles: an icon is known by the texture its quad is drawn with. They are no
    // textures, so the teardown must not unload them.
    struct fake_icons
    {
        widgets_state_t *w;
        ~fake_icons()
        {
            std::memset(w->icons, 0, sizeof(w->icons));
        }
    } guard{w};
    for (int i = 0; i < WIDGET_ICON_COUNT; i++)
        w->icons[i] = 0x1000 + (uintptr_t)i;
    char error[] = "disk full";
    struct
    {
        const char *name;
        bool finished;
        char *error;
        widget_icon_t icon;
    } cases[] = {{"running", false, nullptr, WIDGET_ICON_HOURGLASS},
                 {"done", true, nullptr, WIDGET_ICON_CHECK},
                 {"failed", true, error, WIDGET_ICON_FAILED}};
    const widget_icon_t task_icons[] = {WIDGET_ICON_HOURGLASS, WIDGET_ICON_CHECK,
                                        WIDGET_ICON_FAILED};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        queued_task task = {};
        char title[] = "Saving state";
        task.title = title;
        widgets_message_push(w, &task, nullptr, 0, false);
        task.finished = c.finished;
        task.error = c.error;
        widgets_message_push(w, &task, nullptr, 0, false);
        for (int f = 0; f < 30; f++)
            frame();
        ASSERT_EQ(w->visible_count, 1u);
        EXPECT_EQ(w->visible[0]->failed, c.error != nullptr);

        video_frame_info_t info = frame_info();
        quads.clear();
        widgets_frame(&info);
        for (widget_icon_t icon : task_icons)
        {
            size_t drawn = 0;
            for (const quad &q : quads)
                drawn += q.texture == w->icons[icon];
            EXPECT_EQ(drawn, icon == c.icon ? 1u : 0u) << "icon " << icon;
        }
        // The box leaves before the next case: 3 s after the end, a running task when it ends.
        task.finished = 1;
        widgets_message_push(w, &task, nullptr, 0, false);
        for (int f = 0; f < 60 * 5 && w->visible_count; f++)
            frame();
        ASSERT_EQ(w->visible_count, 0u);
    }
}

TEST_F(Widgets, AFullRingStillTakesTheLastUpdateOfAShownTask)
{
    queued_task task = {};
    char title[] = "Download";
    task.title = title;
    widgets_message_push(w, &task, nullptr, 0, false);
    frame();
    ASSERT_EQ(w->visible_count, 1u);
    widget_message_t *box = w->visible[0];
    // Wait until the stack stands still, then fill the ring without stepping.
    for (int f = 0; f < 60; f++)
        frame();
    for (int i = 0; i < WIDGETS_PENDING_MAX + 1; i++)
        widgets_message_push(w, nullptr, ("m" + std::to_string(i)).c_str(), 1000, false);
    EXPECT_EQ(widgets_pending_count(w), (size_t)WIDGETS_PENDING_MAX); // the 33rd was dropped
    task.finished = 1;
    widgets_message_push(w, &task, nullptr, 0, false);
    EXPECT_TRUE(box->finished);
    frame();
    EXPECT_TRUE(box->expiry_started);
}

TEST_F(Widgets, LongMessagesWrapIntoTwoLines)
{
    // box_max_w is the width less the paddings; 200 characters are 2000 pixels.
    std::string longtext;
    for (int i = 0; i < 40; i++)
        longtext += "word ";
    longtext.pop_back();
    widgets_message_push(w, nullptr, longtext.c_str(), 1000, false);
    frame();
    ASSERT_EQ(w->visible_count, 1u);
    widget_message_t *msg = w->visible[0];
    EXPECT_EQ(msg->text_height, 40u);
    EXPECT_NE(std::strchr(msg->text, '\n'), nullptr);
    uint32_t tw = (uint32_t)longtext.size() * 10;
    uint32_t limit = std::min(w->box_max_w, tw - tw / 4);
    EXPECT_EQ(msg->box_width, w->padding / 2 + limit);
}

TEST_F(Widgets, PlainBoxIsDrawnAtItsStackPlace)
{
    widgets_message_push(w, nullptr, "hello", 1000, false);
    for (int f = 0; f < 30; f++)
        frame();
    ASSERT_EQ(w->visible_count, 1u);
    widget_message_t *msg = w->visible[0];
    EXPECT_FLOAT_EQ(msg->stack_y, (float)(w->box_height + w->box_gap));

    display.driver = &recording;
    video_frame_info_t info = frame_info();
    quads.clear();
    widgets_frame(&info);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].x, (float)w->box_left);
    // Top edge H - stack_y, handed over from the bottom.
    EXPECT_EQ(quads[0].y, (float)H - ((float)H - msg->stack_y) - (float)w->box_height);
    EXPECT_EQ(quads[0].w, w->padding + msg->box_width);
    EXPECT_EQ(quads[0].h, w->box_height);

    // The screensaver hides everything.
    info.menu_screensaver_active = true;
    quads.clear();
    widgets_frame(&info);
    EXPECT_TRUE(quads.empty());
}

TEST_F(Widgets, GenericCoreAndProgressMessages)
{
    note_message_state_t *core = widgets_core_message_get();
    widgets_core_message_set(w, "from the core", 500);
    EXPECT_STREQ(core->message, "from the core");
    frame();
    EXPECT_EQ(core->status, NOTE_RISING);
    for (int f = 0; f < 25; f++)
        frame();
    EXPECT_EQ(core->status, NOTE_SHOWN);
    for (int f = 0; f < 60; f++)
        frame();
    EXPECT_EQ(core->status, NOTE_HIDDEN);
    widgets_core_message_set(w, "", 500);
    frame();
    EXPECT_EQ(core->status, NOTE_HIDDEN);

    // A second generic message during the slide-in only replaces the text.
    note_message_state_t *gen = widgets_generic_message_get();
    widgets_generic_message_set(w, "first");
    frame();
    for (int f = 0; f < 6; f++)
        frame();
    widgets_generic_message_set(w, "second");
    EXPECT_FALSE(gen->restart);
    EXPECT_STREQ(gen->message, "second");

    progress_message_state_t *p = widgets_progress_message_get();
    widgets_progress_message_set(w, "high", 1000, 5, 10);
    widgets_progress_message_set(w, "low", 1000, 2, 20);
    EXPECT_STREQ(p->message, "high");
    widgets_progress_message_set(w, "same", 1000, 5, -1);
    EXPECT_STREQ(p->message, "same");
    EXPECT_EQ(p->progress, -1);
    for (int f = 0; f < 90 && p->active; f++)
        frame();
    EXPECT_FALSE(p->active);
    widgets_progress_message_set(w, "later", 1000, 0, 30);
    EXPECT_STREQ(p->message, "later");
}

TEST_F(Widgets, VolumeShowsThreeSecondsThenFades)
{
    volume_widget_state_t *v = widgets_volume_get();
    widgets_volume_update(6.0f, false);
    EXPECT_NEAR(v->gain, 1.995f, 1e-3);
    EXPECT_EQ(v->alpha, 0.75f);
    for (int f = 0; f < 170; f++)
        frame();
    EXPECT_EQ(v->alpha, 0.75f);
    for (int f = 0; f < 30; f++)
        frame();
    EXPECT_EQ(v->alpha, 0.0f);
}

TEST_F(Widgets, ScreenshotBarWithoutAThumbnailWhenTheImageFails)
{
    screenshot_widget_state_t *shot = widgets_screenshot_get();
    unsigned saved_flash = s->uints.notification_show_screenshot_flash;
    unsigned saved_duration = s->uints.notification_show_screenshot_duration;
    bool saved_show = s->bools.notification_show_screenshot;

    // Flash off and notification off: nothing happens.
    s->uints.notification_show_screenshot_flash = 2;
    s->bools.notification_show_screenshot = false;
    widgets_screenshot_taken(w, "shot.png", "/nonexistent/shot.png");
    frame();
    EXPECT_FALSE(shot->loaded);
    EXPECT_EQ(shot->flash_alpha, 0.0f);

    // An image that cannot be read: the bar and its texts without a thumbnail.
    s->bools.notification_show_screenshot = true;
    s->uints.notification_show_screenshot_flash = 0;
    s->uints.notification_show_screenshot_duration = 3; // 1 ms, then a 220 ms slide
    widgets_screenshot_taken(w, "shot.png", "/nonexistent/shot.png");
    frame();
    EXPECT_TRUE(shot->loaded);
    EXPECT_EQ(shot->texture, 0u);
    EXPECT_EQ(shot->thumb_w, 0u);
    EXPECT_EQ(shot->thumb_h, 0u);
    EXPECT_EQ(shot->bar_h, 80u);
    EXPECT_EQ(shot->name_chars, (W - 2 * w->padding) / 10);
    EXPECT_GT(shot->flash_alpha, 0.0f);
    for (int f = 0; f < 16 && shot->loaded; f++)
        frame();
    EXPECT_FALSE(shot->loaded);
    for (int f = 0; f < 60; f++)
        frame();
    EXPECT_EQ(shot->flash_alpha, 0.0f);

    s->uints.notification_show_screenshot_flash = saved_flash;
    s->uints.notification_show_screenshot_duration = saved_duration;
    s->bools.notification_show_screenshot = saved_show;
}

TEST_F(Widgets, AchievementPopUpsQueueEightAndShowInTurn)
{
    achievement_popup_state_t *p = widgets_achievement_popup_get();
    // The lock exists before any push, which may come from another thread.
    ASSERT_NE(p->lock, nullptr);
    EXPECT_EQ(p->read_index, -1);
    for (int i = 0; i < 9; i++)
        widgets_achievement_push(("Achievement " + std::to_string(i)).c_str(), "00000");
    int queued = 0;
    for (auto &e : p->queue)
        queued += e.title != nullptr;
    EXPECT_EQ(queued, 8);
    EXPECT_STREQ(p->queue[0].title, "Achievement 0");
    EXPECT_EQ(p->height, 80u);

    // Each slides down 330 ms, stays 4330 ms from the start of its unfold, folds 330 ms and slides
    // up 330 ms; the second follows the first.
    int64_t start = now;
    while (p->read_index == 0 && now - start < 10000000)
        frame();
    EXPECT_NEAR((double)(now - start), 5320000.0, 2 * 16667.0);
    EXPECT_EQ(p->read_index, 1);
    EXPECT_STREQ(p->queue[1].title, "Achievement 1");
    EXPECT_EQ(p->queue[0].title, nullptr);
}

TEST_F(Widgets, LeaderboardTrackersAndChallengeIndicators)
{
    leaderboard_display_state_t *b = widgets_leaderboard_get();
    widgets_leaderboard_tracker_set(1, "012345678901234567890123456789");
    EXPECT_STREQ(b->trackers[0].text, "01234567890123456789012");
    EXPECT_EQ(b->trackers[0].width, 23 * 10 + 6);
    widgets_leaderboard_tracker_set(2, "two");
    widgets_leaderboard_tracker_set(3, "three");
    widgets_leaderboard_tracker_set(1, nullptr);
    ASSERT_EQ(b->tracker_count, 2u);
    EXPECT_EQ(b->trackers[0].id, 2);
    EXPECT_EQ(b->trackers[1].id, 3);
    for (int id = 10; id < 20; id++)
        widgets_leaderboard_tracker_set(id, "more");
    EXPECT_EQ(b->tracker_count, 4u);

    for (int id = 0; id < 9; id++)
        widgets_challenge_indicator_set(id, "badge");
    EXPECT_EQ(b->challenge_count, 8u);
    widgets_challenge_indicator_set(0, nullptr);
    EXPECT_EQ(b->challenge_count, 7u);
    EXPECT_EQ(b->challenges[0].id, 1);

    // One indicator and one tracker on 1280 x 720: a 44-pixel square at (1225, 665), the
    // tracker's box ending 11 pixels above that row.
    widgets_context_destroy(w);
    EXPECT_EQ(b->tracker_count + b->challenge_count, 0u);
    widgets_challenge_indicator_set(5, "badge");
    widgets_leaderboard_tracker_set(7, "1234");
    display.driver = &recording;
    video_frame_info_t info = frame_info();
    quads.clear();
    widgets_frame(&info);
    // Without badges or the achievement icon the indicator draws nothing; the tracker's box does.
    ASSERT_EQ(quads.size(), 1u);
    unsigned bh = 20 + 4;
    EXPECT_EQ(quads[0].x, (float)(W - (4 * 10 + 6) - 11));
    EXPECT_EQ(quads[0].y, (float)H - (float)(665 - (bh + 11)) - (float)bh);
    EXPECT_EQ(quads[0].w, 46u);
}

namespace
{

// One core record "testcore" with the given database names.
struct one_core
{
    core_info_t info = {};
    core_info_list_t list = {};
    char path[64] = "/cores/testcore.so";
    char id[32] = "testcore";
    char display[32] = "Test Core";
    explicit one_core(std::vector<const char *> dbs)
    {
        info.path = path;
        info.display_name = display;
        info.core_file_id.str = id;
        info.core_file_id.hash = core_info_hash_string(id);
        info.databases_list = string_list_new();
        for (const char *d : dbs)
            string_list_append(info.databases_list, d, {});
        list.list = &info;
        list.count = 1;
    }
    ~one_core()
    {
        string_list_free(info.databases_list);
    }
};

} // namespace

TEST_F(Widgets, LoadContentNamesAndIcons)
{
    load_anim_state_t *la = widgets_load_content_get();
    char tmp[] = "/tmp/loadanimXXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    std::string dir = tmp;
    std::strncpy(la->icon_dir, dir.c_str(), sizeof(la->icon_dir) - 1);
    std::ofstream(dir + "/Nintendo - Nintendo 64.png") << "x";

    one_core core({"Nintendo - Nintendo 64", "Other"});
    // Refusals.
    EXPECT_FALSE(widgets_content_load_start_with("", core.path, &core.list, nullptr, false, 0));
    EXPECT_FALSE(
        widgets_content_load_start_with("/g/a.z64", "builtin", &core.list, nullptr, false, 0));
    EXPECT_FALSE(widgets_content_load_start_with("/g/a.z64", "/cores/other.so", &core.list, nullptr,
                                                 false, 0));

    playlist_config_t cfg = {};
    cfg.capacity = 10;
    std::snprintf(cfg.path, sizeof(cfg.path), "%s/content_history.vpl", dir.c_str());
    playlist_t *pl = playlist_init(&cfg);
    ASSERT_NE(pl, nullptr);
    char p1[] = "/g/Mario Kart.z64", label[] = "Mario Kart 64", db[] = "Nintendo - Nintendo 64.vdb";
    char p2[] = "/g/other.z64", bad_db[] = "../../etc/Nintendo - Nintendo 64.vdb",
         p3[] = "/g/plain.z64";
    char cp[] = "/cores/testcore.so";
    playlist_entry e = {};
    e.path = p1;
    e.label = label;
    e.db_name = db;
    e.core_path = cp;
    ASSERT_TRUE(playlist_push(pl, &e));
    e.path = p2;
    e.label = nullptr;
    e.db_name = bad_db;
    ASSERT_TRUE(playlist_push(pl, &e));
    e.path = p3;
    e.db_name = nullptr;
    ASSERT_TRUE(playlist_push(pl, &e));

    // The database name without ".vdb" names the system and, with ".png", its icon.
    ASSERT_TRUE(widgets_content_load_start_with(p1, cp, &core.list, pl, false, 0));
    EXPECT_STREQ(la->content_name, "Mario Kart 64");
    EXPECT_STREQ(la->system_name, "Nintendo - Nintendo 64");
    EXPECT_STREQ(la->icon_file, "Nintendo - Nintendo 64.png");
    EXPECT_TRUE(la->has_icon);
    EXPECT_EQ(la->status, LOAD_ANIM_PENDING);

    // A database name that climbs out of the icon folder is used as a file name only.
    ASSERT_TRUE(widgets_content_load_start_with(p2, cp, &core.list, pl, false, 0));
    EXPECT_STREQ(la->content_name, "other");
    EXPECT_STREQ(la->icon_file, "Nintendo - Nintendo 64.png");
    EXPECT_EQ(std::string(la->icon_file).find('/'), std::string::npos);

    // From the history without a database name: the core's name; the core has two databases, so
    // the icon falls back to "quorvane.png".
    ASSERT_TRUE(widgets_content_load_start_with(p3, cp, &core.list, pl, false, 0));
    EXPECT_STREQ(la->system_name, "Test Core");
    EXPECT_STREQ(la->icon_file, "quorvane.png");
    EXPECT_FALSE(la->has_icon);

    // It runs its course: icon in, expand, hold, fade: about 2.6 s.
    int64_t start = now;
    frame();
    EXPECT_EQ(la->status, LOAD_ANIM_ICON_IN);
    while (la->status != LOAD_ANIM_IDLE && now - start < 5000000)
        frame();
    EXPECT_NEAR((double)(now - start), (466 + 666 + 1000 + 433) * 1000.0, 3 * 16667.0);

    playlist_free(pl);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(Widgets, StatisticsBoxAndIndicatorsFromTheTopRight)
{
    display.driver = &recording;
    std::snprintf(w->stats_text, sizeof(w->stats_text), "%s", "60.0 fps");
    video_frame_info_t info = frame_info();
    info.fps_show = true;
    info.widgets_is_paused = true;
    info.widgets_is_fast_forwarding = true;
    quads.clear();
    widgets_frame(&info);
    ASSERT_EQ(quads.size(), 3u);
    unsigned p = w->padding, bar = w->bar_height;
    // Statistics box at the top right, then without icons the indicators as text boxes below it:
    // "Paused." at the right edge, "Fast-Forward." to its left.
    struct
    {
        unsigned x, y, w;
    } want[] = {{W - (80 + 2 * p), 0, 80 + 2 * p},
                {W - (70 + 2 * p), bar, 70 + 2 * p},
                {W - (70 + 2 * p) - (130 + 2 * p), bar, 130 + 2 * p}};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(quads[i].x, (float)want[i].x) << i;
        EXPECT_EQ(quads[i].y, (float)(H - want[i].y - bar)) << i;
        EXPECT_EQ(quads[i].w, want[i].w) << i;
        EXPECT_EQ(quads[i].h, bar) << i;
    }
}

namespace
{

// What the screen showed of the stack when the video driver got a frame.
struct stack_seen
{
    int frames = 0;
    size_t visible = 0;
    std::string text;
    float stack_y = 0, unfold = 0;
    bool unfolded = false, unfolding = true;
} shown;

bool stack_frame(void *, const void *, unsigned, unsigned, uint64_t, size_t, const char *,
                 video_frame_info_t *)
{
    widgets_state_t *w = widgets_state_get();
    shown.frames++;
    shown.visible = w->visible_count;
    if (w->visible_count && w->visible[0])
    {
        const widget_message_t *m = w->visible[0];
        shown.text = m->text;
        shown.stack_y = m->stack_y;
        shown.unfold = m->unfold;
        shown.unfolded = m->unfolded;
        shown.unfolding = m->unfolding;
    }
    return true;
}

} // namespace

// A content load's notice is shown on the frame drawn before the old core goes, its box already in
// place: the frames that would have slid it in come only after the load.
TEST_F(Widgets, AContentLoadNoticeIsInPlaceOnTheFrameBeforeTheLoad)
{
    static video_driver_t video{};
    video.frame = stack_frame;
    video.ident = "stack";
    static int instance;
    video_driver_state_t *vst = video_state_get_ptr();
    vst->current_video = &video;
    vst->video_data = &instance;
    vst->video_active = true;
    core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_XRGB8888;
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(st->path_content, sizeof(st->path_content), "%s", "/roms/some game.z64");
    shown = stack_seen();
    static stack_seen at_start;
    static const content_lifecycle_hooks recording_start = {[](int, char **)
                                                            {
                                                                at_start = shown;
                                                                return false;
                                                            },
                                                            nullptr};
    content_set_lifecycle_hooks(&recording_start);
    content_load_info info{};
    EXPECT_FALSE(content_load_with_current_core(&info, false));
    content_set_lifecycle_hooks(nullptr);

    EXPECT_EQ(at_start.frames, 1);
    ASSERT_EQ(at_start.visible, 1u);
    EXPECT_EQ(at_start.text, "Loading some game.z64...");
    const float place = (float)(w->box_height + w->box_gap);
    EXPECT_FLOAT_EQ(at_start.stack_y, place);
    EXPECT_FLOAT_EQ(at_start.unfold, 1.0f);
    EXPECT_TRUE(at_start.unfolded);
    EXPECT_FALSE(at_start.unfolding);
    // The stack goes on from there: a later message enters at the bottom and the notice moves up
    // one place.
    osd_msg_push("next", 1, 120, true, nullptr, 0, 0);
    for (int f = 0; f < 30; f++)
        frame();
    ASSERT_EQ(w->visible_count, 2u);
    EXPECT_EQ(text(0), "Loading some game.z64...");
    EXPECT_EQ(text(1), "next");
    EXPECT_FLOAT_EQ(w->visible[0]->stack_y, 2 * place);
    EXPECT_FLOAT_EQ(w->visible[1]->stack_y, place);

    st->path_content[0] = '\0';
    vst->current_video = nullptr;
    vst->video_data = nullptr;
    vst->video_active = false;
}
