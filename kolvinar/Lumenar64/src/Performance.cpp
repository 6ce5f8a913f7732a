/*
 * Counts VIs and frames and turns them into rates about twice a second; increaseVICount() closes
 * the interval for both, and nothing is counted unless reset() found a display option on.
 */
#include "Performance.h"

#include "Config.h"
#include "VI.h"

Performance perf;

void Performance::reset()
{
    m_vi = 0;
    m_frames = 0;
    m_fps = 0;
    m_vis = 0;
    m_enabled = config.onScreenDisplay.fps != 0 || config.onScreenDisplay.vis != 0 ||
                config.onScreenDisplay.percent != 0;
    if (m_enabled)
    {
        m_startTime = std::chrono::steady_clock::now();
    }
}

void Performance::increaseVICount()
{
    if (!m_enabled)
    {
        return;
    }
    ++m_vi;
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_startTime).count();
    if (elapsed >= 500000000)
    {
        const f32 seconds = static_cast<f32>(elapsed) / 1.0e9f;
        m_vis = m_vi / seconds;
        m_fps = m_frames / seconds;
        m_vi = 0;
        m_frames = 0;
        m_startTime = now;
    }
}

void Performance::increaseFramesCount()
{
    if (m_enabled)
    {
        ++m_frames;
    }
}

// Full speed gives 100 in both systems: 50 VIs / 0.5 for PAL, 60 / 0.6 otherwise.
f32 Performance::getPercent() const
{
    return m_vis / (VI.PAL ? 0.5f : 0.6f);
}
