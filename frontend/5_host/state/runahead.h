// Run-ahead: frames shown from some frames ahead of the real emulation.
#ifndef QUORVANE_RUNAHEAD_H
#define QUORVANE_RUNAHEAD_H

#include "1_base/services/core_types.h"

void runahead_frame(unsigned frames, bool hide_warnings, bool use_secondary);
void runahead_keep_load_info(const core_load_game_info *info);
bool runahead_environment_callback(unsigned cmd, void *data);
void runahead_flags_reset(void);
// Set at program start.
void runahead_init_flags(void);

bool runahead_audio_suspended(void);
bool runahead_fast_state_request(void);
bool runahead_secondary_audio_off(void);
// A core option changed: the second instance has to see it once.
void runahead_option_updated(void);
bool runahead_secondary_exists(void);
// Whether content is loaded and initialised, which the secondary instance follows; content loading
// installs it (without it no secondary instance starts).
void runahead_set_content_query(bool (*content_inited)(void));
// Hands a port's device to the second instance while it is loaded.
void runahead_secondary_set_port_device(unsigned port, unsigned device);
// Number of vexa_run calls of each instance since the last reset of the counters (for diagnostics).
void runahead_run_counts(unsigned long *first, unsigned long *second);

// Has the audio layer drop the audio of run-ahead's unseen frames (frontend_wire() calls it).
void runahead_install(void);

#endif
