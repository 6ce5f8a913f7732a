// The statistics box for the menu drivers' header tests: widgets whose box, at the top right of a
// 1280 x 720 frame, is wider than any header's right margin whatever the text measures.
#ifndef TESTS_MENU_DRIVERS_STATS_BOX_FIXTURE_H
#define TESTS_MENU_DRIVERS_STATS_BOX_FIXTURE_H

#include <cstdio>
#include <string>

#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"

struct StatsBoxFixture
{
    // One row of a table: whether the widgets are on, what the box shows and the battery.
    struct row
    {
        bool widgets, fps, frames, battery;
    };

    explicit StatsBoxFixture(unsigned padding, unsigned bar_height)
    {
        widgets.padding = padding;
        widgets.bar_height = bar_height;
        std::snprintf(widgets.stats_text, sizeof(widgets.stats_text), "FPS: 59.94 || Frames: 1234");
    }

    // The frame information for a row, and the box it shows (false when none shows).
    video_frame_info_t frame(const row &r)
    {
        video_frame_info_t info{};
        info.width = 1280;
        info.height = 720;
        info.widgets_active = r.widgets;
        info.widgets_userdata = &widgets;
        info.fps_show = r.fps;
        info.framecount_show = r.frames;
        box = r.widgets && widgets_stats_box(&widgets, &info, &bx, &by, &bw, &bh);
        return info;
    }

    static std::string what(const row &r)
    {
        return std::string(r.widgets ? "widgets" : "no widgets") + (r.fps ? ", fps" : "") +
               (r.frames ? ", frames" : "") + (r.battery ? ", battery" : "");
    }

    widgets_state_t widgets{};
    bool box = false;
    int bx = 0, by = 0;
    unsigned bw = 0, bh = 0;
};

// The rows every driver's header runs: the box by frame rate or frame count, with and without the
// battery, widgets off, and widgets on with nothing to show.
inline const StatsBoxFixture::row kStatsBoxRows[] = {
    {true, true, false, false}, {true, true, false, true},   {true, false, true, true},
    {false, true, false, true}, {true, false, false, false}, {true, false, false, true},
};

#endif
