// Achievements: what the core host needs of the achievements client.
//
// This build has no achievements runtime and no connection to an achievements service: no
// achievement set is ever loaded, so the frame step evaluates nothing and there are no per-core
// setting restrictions to compare. What is real is the hardcore-mode state that the host's
// checks read: hardcore mode is active while "cheevos_enable" and "cheevos_hardcore_mode_enable"
// are both set and hardcore has not been paused (by the toggle command or a disallowed setting).
#ifndef QUORVANE_CHEEVOS_H
#define QUORVANE_CHEEVOS_H

#include <cstddef>
#include <cstdint>

struct cheevos_state_t
{
    // Hardcore mode has been switched off for this session without changing the settings.
    bool hardcore_paused;
    // An achievement set is loaded for the running game (never in this build).
    bool loaded;
    // Frames the per-frame step has seen since the game was (re)started.
    uint64_t frames;
};

cheevos_state_t *cheevos_state_get(void);

// True while hardcore mode is in force (read by the run loop, rewind, state commands and the
// command interface).
bool cheevos_hardcore_active(void);

// Per-frame step on the running core.
void cheevos_do_frame(void);
// Restarts the achievements of the running game after a core reset.
void cheevos_reset_game(bool widgets_ready);
// Drops the achievements of the running game; a paused hardcore mode is resumed for the next one.
void cheevos_unload(void);
// Switches hardcore mode between paused and active.
void cheevos_toggle_hardcore(cheevos_state_t *state);
// Pauses hardcore mode when a core option in force is one the achievements disallow for the
// running core; returns true when it paused hardcore mode.
bool cheevos_check_disallowed_settings(void);

// A 32-bit address of the core's memory map (or, without a map, of its system RAM) as a pointer
// into that memory; null when no region holds the address. avail, when given, receives how many
// bytes may be read from the pointer.
uint8_t *cheevos_address_to_pointer(uint32_t address, size_t *avail = nullptr);

// The texture of an achievement's badge (locked or unlocked picture); false when there is none.
bool cheevos_get_badge_texture(const char *badge, bool locked, uintptr_t *texture);

#endif
