// What the driver set hands a core: the video driver's frame, the audio driver's samples, the
// input driver's state and poll (as the poll type in effect asks), and one run of the core.
#ifndef QUORVANE_CORE_CALLBACKS_H
#define QUORVANE_CORE_CALLBACKS_H

#include <cstdint>

#include "1_base/services/core_types.h"

bool core_callbacks_init(core_callbacks *cbs);
void core_input_poll_cb(void);
int16_t core_input_state_late_poll_cb(unsigned port, unsigned device, unsigned index, unsigned id);
// One frame of the core; false when the session in front of it (below) held the frame back.
bool core_run(void);

// A session that stands in front of the core's frames (netplay registers it): before a frame,
// whether the core runs it (false holds it back and shows the last picture again), and after the
// frame ran. Without it every frame runs.
struct core_frame_hooks
{
    bool (*pre_frame)(void);
    void (*post_frame)(void);
};
void core_run_set_frame_hooks(const core_frame_hooks *hooks);

#endif
