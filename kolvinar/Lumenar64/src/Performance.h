// Frame and VI rates for the on-screen display.
#pragma once

#include <chrono>

#include "Types.h"

// Keeps the running counts and the last finished rates, which stay 0 until a first interval ends;
// counting is off until reset() reads the display settings.
class Performance
{
public:
    void reset();
    void increaseVICount();
    void increaseFramesCount();
    f32 getFps() const
    {
        return m_fps;
    }
    f32 getVIs() const
    {
        return m_vis;
    }
    f32 getPercent() const;
    bool isEnabled() const
    {
        return m_enabled;
    }

    u32 m_vi = 0;
    u32 m_frames = 0;
    f32 m_fps = 0;
    f32 m_vis = 0;
    std::chrono::steady_clock::time_point m_startTime;
    bool m_enabled = false;
};

extern Performance perf;
