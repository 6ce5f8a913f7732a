// Numbered commands: every user action of the frontend ends in command_dispatch.
#ifndef QUORVANE_COMMAND_H
#define QUORVANE_COMMAND_H

#include <vantric.h>

#include "1_base/services/command_request.h"

struct settings_t;
struct frontend_state_t;
struct core_system_t;

// Runs one command and answers whether it did what was asked (the layers below the commands ask
// through their hook records, which end here). The table's no-op commands answer
// true; a number outside the table answers false. Where this build cannot do the work yet the
// answer says so: COMMAND_DSP_FILTER_INIT with a filter named (no DSP filter host yet) and
// COMMAND_SHADERS_APPLY (no shader back end yet) answer false. The save commands answer the
// save's result.
bool command_dispatch(enum command_id cmd, void *data);
bool widgets_is_active(void);

// Volume steps in dB (clamped to -80 ... 12); the result is the new linear gain.
float command_audio_volume_step(settings_t *settings, float step, bool widgets_active, bool mute);
float command_mixer_volume_step(settings_t *settings, float step);
// Hands every described port its device (the port's device setting for the first users ports).
void command_controllers_init(core_system_t *sys, unsigned users);
bool command_disk_append_image(core_system_t *sys, const char *path);
// The input driver grabs or releases the mouse; false when it cannot.
bool input_mouse_grab(frontend_state_t *st);
bool input_mouse_release(void);
// Re-initialises the drivers of the set (driver_init_flags).
void command_reinit(unsigned flags);
// The orderly quit: the automatic state is saved, the overrides, the remaps and the running shader
// preset are given up and the menu steps aside; the run loop ends on the shutdown request it
// raises.
bool frontend_quit(void);
// Shows the pause state (and the last frame again while paused).
void pause_state_apply(void);
// Forgets everything kept about the core.
void core_system_reset(void);
// The audio and mixer gains (linear factors).
float command_audio_gain(void);
float command_mixer_gain(void);

// The commands' own state: the open command interfaces (stdin in the first slot, the network in
// the second; null where closed), the on-screen keyboard's toggle and a close of the content that
// the menu is still to carry out.
struct command_state_t
{
    void *command_handles[3];
    bool osk_enabled;
    bool close_content_pending;
};

command_state_t *command_state_get_ptr(void);

// Has the commands answer the lower layers' requests (frontend_wire() calls it).
void command_install(void);

#endif
