/*
 * Counts the frames shown in a window of at least one second and turns them into a rate when the
 * window closes. Each frame feeds one of two meters and stops the other, which keeps its last rate
 * but starts a new window on its next frame.
 */
#include "4_platform/gfx/video/fps_meter.h"

#include <cstring>

static constexpr int64_t one_second_us = 1000000;

static void meter_frame(fps_meter *m, int64_t now)
{
    if (!m->running || now < m->window_start)
    {
        // The first frame after a stop (or a clock that went back) starts the second.
        m->window_start = now;
        m->frames = 0;
        m->running = true;
        return;
    }
    m->frames++;
    int64_t span = now - m->window_start;
    if (span >= one_second_us)
    {
        // Dividing by the real span corrects for a window that runs over: 61 frames in 1016667
        // microseconds give about 60.
        m->rate = (float)((double)m->frames * 1000000.0 / (double)span);
        m->has_rate = true;
        m->window_start = now;
        m->frames = 0;
    }
}

const fps_meter *fps_meters_frame(fps_meters *m, bool in_menu, int64_t now)
{
    fps_meter *on = in_menu ? &m->menu : &m->game;
    fps_meter *off = in_menu ? &m->game : &m->menu;
    off->running = false;
    meter_frame(on, now);
    return on;
}

void fps_meters_reset(fps_meters *m)
{
    std::memset(m, 0, sizeof(*m));
}
