// The FPS display's rate on a stepped clock: the last whole second's frames from the first second
// on, and the game's own rate after a menu visit.
#include <gtest/gtest.h>

#include <cstdint>

#include "4_platform/gfx/video/fps_meter.h"

namespace
{

// Shows `count` frames at `fps` from `*now` on (microseconds), advancing the clock.
const fps_meter *run_frames(fps_meters *m, bool in_menu, int64_t *now, unsigned count, double fps)
{
    const fps_meter *r = nullptr;
    for (unsigned i = 0; i < count; i++)
    {
        r = fps_meters_frame(m, in_menu, *now);
        *now += (int64_t)(1000000.0 / fps);
    }
    return r;
}

TEST(FpsMeter, LastSecondsRateFromTheFirstSecondOn)
{
    fps_meters m;
    fps_meters_reset(&m);
    int64_t now = 5000000;
    // Half a second in: nothing whole to tell yet.
    const fps_meter *r = run_frames(&m, false, &now, 6, 12.0);
    EXPECT_FALSE(r->has_rate);
    // One second in (at 12 fps, long before any 256th frame): 12.
    r = run_frames(&m, false, &now, 8, 12.0);
    ASSERT_TRUE(r->has_rate);
    EXPECT_NEAR(r->rate, 12.0, 0.1);
    // The rate follows the last second, not the whole run.
    r = run_frames(&m, false, &now, 60, 30.0);
    EXPECT_NEAR(r->rate, 30.0, 0.5);
}

TEST(FpsMeter, AMenuVisitDoesNotShowInTheGamesRate)
{
    fps_meters m;
    fps_meters_reset(&m);
    int64_t now = 0;
    const fps_meter *r = run_frames(&m, false, &now, 40, 11.0);
    EXPECT_NEAR(r->rate, 11.0, 0.2);
    // Three seconds of menu at 300 fps: the menu's meter says 300.
    r = run_frames(&m, true, &now, 900, 300.0);
    EXPECT_NEAR(r->rate, 300.0, 3.0);
    // Back in the game: its own rate at once, and after a second still 11, the menu's frames and
    // time counted nowhere.
    r = run_frames(&m, false, &now, 1, 11.0);
    EXPECT_NEAR(r->rate, 11.0, 0.2);
    r = run_frames(&m, false, &now, 12, 11.0);
    EXPECT_NEAR(r->rate, 11.0, 0.2);
}

} // namespace
