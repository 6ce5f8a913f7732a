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

struct input_bits_t;
struct menu_driver;

// The run loop's own state: what the command line asked of the run (the arguments as one line, a
// screenshot when the frame limit ends it, no save RAM writes, a netplay nickname of its own), the
// clock of the play-time count and the overlay's pending restore.
struct runloop_state_t
{
    char launch_arguments[4096];
    bool max_frames_screenshot;
    // Empty: the screenshot is named after the content.
    char max_frames_screenshot_path[4096];
    bool sram_save_disabled;
    bool has_set_netplay_nickname;
    // When the play time was last counted (microseconds).
    int64_t core_runtime_last;
    bool osk_linefeed;
};

runloop_state_t *runloop_state_get_ptr(void);

int frontend_iterate(void);
// What the run loop asks of the menu, which installs it at start (null: no menu): one menu frame
// while the menu is up (false: the check ends with a poll and a sleep; without a menu every such
// check does), and the menu driver the settings name (start-up fails without one).
struct run_loop_menu_hooks
{
    bool (*frame)(frontend_state_t *st, settings_t *settings, input_bits_t *bits, bool focused,
                  int64_t now);
    // Chooses the menu driver the settings name, for the menu to start with; false for none.
    bool (*select_driver)(const settings_t *settings, bool verbose);
    // Forgets the chosen driver and its data (the frontend's state is reset).
    void (*forget_driver)(void);
    // Whether nothing in the menu has changed or moves (no animation, no recent input): its
    // picture need not be drawn again soon.
    bool (*idle)(int64_t now);
};
void run_loop_set_menu_hooks(const run_loop_menu_hooks *hooks);
// Has the menu choose the driver the settings name; false without a menu.
bool run_loop_menu_driver_select(const settings_t *settings, bool verbose);
void run_loop_menu_driver_forget(void);
// Whether the menu is up and idle (false without a menu).
bool run_loop_menu_idle(const frontend_state_t *st, int64_t now);
// The least time between two menu frames in microseconds, 0 for none: an idle menu draws ten
// frames a second (the clock and a message still change); a busy one draws at the throttle's
// rate (the core's frame rate, times a fast-forward ratio above 1, or 60 without a core rate)
// when menu_throttle_framerate is on, else as fast as it can.
int64_t run_loop_menu_frame_time(bool idle, bool throttle, double core_fps, float ratio);
// The time a pass of the core's frames is paced at in microseconds when no frame limit is set
// (`limit`, the frontend's own, 0 for none), 0 for none: the core's frame rate on the null video
// driver, which has no vertical sync to wait on (fast-forward still runs unthrottled there), and
// for a frame a netplay session held back, which makes no sound and may have no vertical sync to
// wait on either, so that waiting for a peer does not spin.
int64_t run_loop_core_pace_time(bool held_back, bool fastmotion, bool null_video, int64_t limit,
                                double core_fps);
bool menu_run_core_frame(float slowmotion_ratio, bool running, int64_t now);
enum run_loop_state run_loop_check_state(frontend_state_t *st, settings_t *settings, int64_t now);
enum input_toggle_combo
{
    INPUT_COMBO_NONE = 0,
    INPUT_COMBO_DOWN_Y_L_R,
    INPUT_COMBO_L3_R3,
    INPUT_COMBO_L1_R1_START_SELECT,
    INPUT_COMBO_START_SELECT,
    INPUT_COMBO_L3_R,
    INPUT_COMBO_L_R,
    INPUT_COMBO_HOLD_START,
    INPUT_COMBO_HOLD_SELECT,
    INPUT_COMBO_DOWN_SELECT,
    INPUT_COMBO_L2_R2
};

// Whether the combo is held in the last pressed set; the two hold combos fire once every 2 s.
bool input_combo_pressed(unsigned combo, int64_t now);
// The joypad bits (0-15) of the last pressed set, for the combos.
void input_combo_set_last_pressed(uint32_t joypad_bits);

// The frame limiter step: returns 1 when it slept, 0 otherwise.
int frame_limiter_step(frontend_state_t *st, int64_t clock_now, unsigned *slept_ms);
// The D-pad binds of each port with an analog-to-D-pad mode take the axes of the chosen stick
// (mode 1 the left one, any other nonzero mode the right one) for one core frame; restore puts
// the saved axes back.
struct analog_dpad_saved
{
    uint32_t axis[16][4];
};
void runloop_analog_dpad_apply(settings_t *settings, unsigned users, analog_dpad_saved *saved);
void runloop_analog_dpad_restore(settings_t *settings, unsigned users,
                                 const analog_dpad_saved *saved);
// The play-time tick of one core frame.
void runloop_runtime_tick(frontend_state_t *st, float slowmotion_ratio, int64_t now);

// Whether losing the window's focus pauses: with pause_nonactive on, except during netplay, where
// a pause would stall the peers (two windows of one desktop take the focus from each other).
bool run_loop_focus_loss_pauses(const frontend_state_t *st, const settings_t *settings);

#endif
