// Ending the frontend on a stop request while a core frame may not return.
//
// The run loop brackets every core frame with exit_guard_frame_enter/leave. After an interrupt
// or terminate signal the platform driver gives the main thread a short grace to notice the
// request between frames and run the ordinary exit. When the main thread is still inside a core
// frame after that grace (the core hangs or its frames are very slow), the exit is taken over:
// exit_guard_take_over() holds the main thread at the end of that frame for good, and
// exit_guard_emergency_exit() does the exit work that keeps the player's data (save RAM, and the
// configuration when "config_save_on_exit" is set) from the other thread and ends the process.
#ifndef QUORVANE_EXIT_GUARD_H
#define QUORVANE_EXIT_GUARD_H

// Main thread, around each core frame (nested brackets count once). Leaving a frame whose exit
// was taken over never returns.
void exit_guard_frame_enter(void);
void exit_guard_frame_leave(void);

// Any thread: true when the main thread was inside a core frame and is now held there; from then
// on only exit_guard_emergency_exit may follow.
bool exit_guard_take_over(void);

// After a successful take-over: writes the save RAM and, when "config_save_on_exit" is set, the
// configuration, flushes the log and ends the process with status 0.
[[noreturn]] void exit_guard_emergency_exit(void);

#endif
