// The input a window's video driver (the Direct3D drivers, the EGL window context) starts for
// itself.
#ifndef INPUT_INPUT_WINDOW_H
#define INPUT_INPUT_WINDOW_H

#include "4_platform/input/input_driver.h"

// "xinput" when the "input_driver" setting names it, else "uwp" (the window's keyboard and pointer
// with the pads), on the joypad driver named; both outputs null when it cannot start.
void input_driver_init_for_window(const char *joypad_name, const input_driver_t **input,
                                  void **input_data);

#endif
