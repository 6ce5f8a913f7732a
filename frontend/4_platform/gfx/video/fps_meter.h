// The rate the FPS display shows: frames over the last whole second, one meter for the game and
// one for the menu, so that a menu visit neither shows the menu's rate in the game nor counts the
// menu's frames (or the time spent in it) into the game's.
#ifndef QUORVANE_GFX_FPS_METER_H
#define QUORVANE_GFX_FPS_METER_H

#include <cstdint>

struct fps_meter
{
    int64_t window_start; // microseconds
    unsigned frames;      // frames shown since window_start
    float rate;           // the last whole second's rate
    bool has_rate;
    bool running;
};

struct fps_meters
{
    fps_meter game;
    fps_meter menu;
};

// One frame shown at `now` (microseconds), in the menu or in the game. The other meter stops: its
// next frame begins a new second. Returns the meter of this frame.
const fps_meter *fps_meters_frame(fps_meters *m, bool in_menu, int64_t now);
void fps_meters_reset(fps_meters *m);

#endif
