// The frontend's share of a frame, for a benchmark: with QUORVANE_FRAME_SPLIT naming a file, each
// run of the core is timed, and within it the core's picture handed to the video driver (the
// frontend's video pass and the presentation). At the game's unload one line is added to the
// file, over the frames after the first:
//   frontend <frames> <loop seconds> <run seconds> <picture seconds> <deviation> <longest> <over>
// where the loop is the time from the end of the first frame to the end of the last (all the
// frontend does between runs included), the runs' time holds the pictures', the deviation is that
// of the frame times (end to end, the first 30 frames left out) over their mean, the longest is
// the longest of those frame times in seconds, and over counts those above 1.5 times the mean.
#ifndef QUORVANE_FRAME_SPLIT_H
#define QUORVANE_FRAME_SPLIT_H

#include <cstddef>

// Whether the variable names a file; read once.
bool frame_split_enabled(void);
// Around one run of the core.
void frame_split_run_begin(void);
void frame_split_run_end(void);
// The video driver's frame, timed (the core's picture callback while the split is on).
void frame_split_video_frame(const void *data, unsigned width, unsigned height, size_t pitch);
// At the game's unload: adds the line when frames were timed, then starts again from zero.
void frame_split_write(void);

#endif
