// The window the renderer shows its frames in, as the back end drives it: whether its GL calls go
// to the threaded command loop, the swap at the end of a frame, and the reads of its pixels. The
// back end defines these beside graphics::Context.
#pragma once

#include "Types.h"

namespace graphics
{
namespace window
{

// True while the GL calls go to the threaded command loop (a swap then ends every frame).
bool threaded();
// Sends the GL calls to the command loop (1) or makes them directly (0).
void setThreadedMode(u32 threaded);
// Lets go of the window: the command loop drains.
void quit();
// Presents the back buffer once the frame's commands are queued.
void swapBuffers();
// Looks for a GL error (and reports it).
void checkError();
// The buffer reads come from (a GL buffer name) and a change of it.
s32 readBuffer();
void setReadBuffer(s32 buffer);
// Reads width x height RGBA bytes from (x, y) of the framebuffer bound for reading, rows packed.
void readPixels(s32 x, s32 y, s32 width, s32 height, void *rgba);

} // namespace window
} // namespace graphics
