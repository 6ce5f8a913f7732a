// One iteration of the run loop and the frame limiter.
#ifndef QUORVANE_RUNLOOP_H
#define QUORVANE_RUNLOOP_H

#include <cstdint>

struct frontend_state_t;
struct settings_t;

enum run_loop_state
{
    RUN_LOOP_ITERATE = 0,
    RUN_LOOP_POLLED_AND_SLEEP,
    RUN_LOOP_MENU_ITERATE,
    RUN_LOOP_END,
    RUN_LOOP_QUIT
};

int frontend_iterate(void);
bool menu_run_core_frame(float slowmotion_ratio, bool running, int64_t now);
enum run_loop_state run_loop_check_state(frontend_state_t *st, settings_t *settings, int64_t now);
// The frame limiter step: returns 1 when it slept, 0 otherwise.
int frame_limiter_step(frontend_state_t *st, int64_t clock_now, unsigned *slept_ms);
// The play-time tick of one core frame.
void runloop_runtime_tick(frontend_state_t *st, float slowmotion_ratio, int64_t now);

#endif
