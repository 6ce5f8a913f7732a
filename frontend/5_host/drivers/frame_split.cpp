/*
 * Measures how long each run of the core takes and how much of it goes to the video driver, then
 * appends one summary line to a file. The caller brackets a run with the begin and end functions,
 * and the picture call is timed between them, all adding to one shared state. The end of the first
 * run is the zero point, so that run's own times are dropped. Writing the line clears the state
 * but keeps the path.
 */
#include "5_host/drivers/frame_split.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "1_base/services/host_sys.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// The split's counts; times in microseconds.
struct frame_split_state
{
    bool looked = false;
    std::string path; // empty: off
    uint64_t runs = 0;
    int64_t first_end = 0, last_end = 0;
    int64_t run_start = 0;
    int64_t run_total = 0, picture_total = 0; // over the runs after the first
    // The frame times (end to end) after the first settle_frames, for their deviation and the
    // frames far over their mean.
    std::vector<double> timed;
};

const uint64_t settle_frames = 30;

// Made at its first use: the program runs no code of ours before main.
frame_split_state &split_state(void)
{
    static frame_split_state state;
    return state;
}

} // namespace

bool frame_split_enabled(void)
{
    frame_split_state &g_split = split_state();
    if (!g_split.looked)
    {
        g_split.looked = true;
        const char *path = std::getenv("QUORVANE_FRAME_SPLIT");
        if (path != nullptr)
            g_split.path = path;
    }
    return !g_split.path.empty();
}

void frame_split_run_begin(void)
{
    frame_split_state &g_split = split_state();
    g_split.run_start = host_time_usec();
}

void frame_split_run_end(void)
{
    frame_split_state &g_split = split_state();
    const int64_t now = host_time_usec();
    if (g_split.runs == 0)
    {
        g_split.first_end = now;
        // The picture time of the first run was added before its end, so it is thrown away here to
        // match run_total.
        g_split.picture_total = 0;
    }
    else
    {
        g_split.run_total += now - g_split.run_start;
        // runs still excludes the run now ending, so the first time kept is the one from the end
        // of run 31 to the end of run 32.
        if (g_split.runs > settle_frames)
            g_split.timed.push_back((double)(now - g_split.last_end));
    }
    g_split.last_end = now;
    ++g_split.runs;
}

void frame_split_video_frame(const void *data, unsigned width, unsigned height, size_t pitch)
{
    frame_split_state &g_split = split_state();
    const int64_t start = host_time_usec();
    video_driver_frame(data, width, height, pitch);
    g_split.picture_total += host_time_usec() - start;
}

void frame_split_write(void)
{
    frame_split_state &g_split = split_state();
    if (g_split.path.empty() || g_split.runs < 2)
        return;
    if (FILE *f = std::fopen(g_split.path.c_str(), "a"))
    {
        double sum = 0, squares = 0, longest = 0;
        for (double t : g_split.timed)
        {
            sum += t;
            squares += t * t;
            longest = t > longest ? t : longest;
        }
        const double n = (double)g_split.timed.size(), mean = n > 0 ? sum / n : 0;
        double deviation = 0;
        if (n > 1 && sum > 0)
        {
            // Sample variance from the running sums: 10000 and 20000 give a mean of 15000, a
            // variance of 50000000 and a deviation of about 0.47. Rounding can push it slightly
            // below zero, hence the test before the root.
            const double variance = (squares - n * mean * mean) / (n - 1);
            deviation = variance > 0 ? std::sqrt(variance) / mean : 0;
        }
        unsigned long long over = 0;
        for (double t : g_split.timed)
            over += t > 1.5 * mean;
        std::fprintf(f, "frontend %llu %.6f %.6f %.6f %.6f %.6f %llu\n",
                     (unsigned long long)(g_split.runs - 1),
                     (double)(g_split.last_end - g_split.first_end) / 1e6,
                     (double)g_split.run_total / 1e6, (double)g_split.picture_total / 1e6,
                     deviation, longest / 1e6, over);
        std::fclose(f);
    }
    // The fresh state would lose the path, so it is carried over, and looked is set to keep the
    // environment from being read again.
    const std::string path = g_split.path;
    g_split = frame_split_state();
    g_split.looked = true;
    g_split.path = path;
}
