// The renderer's share of a frame, for a benchmark: with KOLVINAR_FRAME_SPLIT naming a file, the
// renderer times each of the machine's requests (display lists, RDP lists, the VI's picture, frame
// buffer reads and writes) and, at its end, waits for the GL driver to finish the work it queued.
// Of a request's time, what the thread ran (its CPU time: the renderer's work and the driver's
// calls on this thread) is the CPU side, the rest is waiting for the driver (its rasterising
// threads, in a read-back, an upload or the wait at the end). It counts the pixels of the triangles
// it hands the driver (their area in the draw buffer's pixels: the fragments the driver shades,
// those a program discards included). The wait makes the driver's work a figure of its own (its
// cost is that of a frame whose work can no longer overlap the next request), so the mode is for
// measuring only. It also counts the draws (of triangles, rectangles and lines) and the clears
// (of a colour or depth buffer, or a fill of a rectangle) it asks of the driver. At the ROM's
// close one line is added to the file:
//   renderer <requests> <CPU seconds> <GL seconds> <triangle pixels> <draws> <clears>
#pragma once

#include <chrono>

#include "Graphics/Context.h"
#include "Types.h"

namespace frame_split
{

// At the ROM's open: on when the variable names a file (its counts start from zero).
void start();
// At the ROM's close: the line is added and the split is off.
void stop();

// Whether the split is on.
bool on();
// A draw of triangles, counted with its pixels.
void countTriangles(const graphics::Context::DrawTriangleParameters &params);
// A draw of rectangles or a line; a clear.
void countDraw();
void countClear();

// One request, timed when it is the outermost one.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    bool m_outer = false;
    std::chrono::steady_clock::time_point m_start;
    double m_thread = 0;
};

} // namespace frame_split
