// The concrete input and joypad drivers, the key map of the window's virtual-key codes, and
// joypad autoconfiguration.
#ifndef QUORVANE_INPUT_DRIVERS_H
#define QUORVANE_INPUT_DRIVERS_H

#include <cstdint>

#include "4_platform/input/input_driver.h"

extern const input_driver_t input_uwp;
extern const input_driver_t input_xinput;
extern const joypad_driver_t xinput_joypad;

// Replaces the platform's XInput functions for the next init of the "xinput" joypad driver (null
// restores them); for tests that script what the pads report.
struct XINPUT_STATE;
struct XINPUT_VIBRATION;
typedef uint32_t (*xinput_get_state_t)(uint32_t pad, XINPUT_STATE *state);
typedef uint32_t (*xinput_set_state_t)(uint32_t pad, XINPUT_VIBRATION *vibration);
void xinput_joypad_set_platform(xinput_get_state_t get, xinput_set_state_t set);

// The hotkey check's reads (between frames): while on, the window's keys and the XInput pads
// answer down if held now or pressed since the last check, whatever the core's polls in between
// took, so that a tap counts once for the core and once for the hotkeys. Turning it off ends the
// check and uses up the presses it saw.
void uwp_input_hotkey_reads(bool on);
void xinput_joypad_hotkey_reads(bool on);

// The key map between vexa_key codes and the window's virtual-key codes (0: none). A virtual key
// listed for two codes maps back to the later one (13 gives kp_enter).
void input_keymaps_init(void);
unsigned input_keymaps_vexa_to_vk(unsigned key);
unsigned input_keymaps_vk_to_vexa(unsigned vk);

// Autoconfiguration: a pad appeared on a port (queued as a task), or went away.
void input_autoconfigure_connect(const char *name, const char *display_name, const char *driver,
                                 unsigned port, unsigned vid, unsigned pid);
bool input_autoconfigure_disconnect(unsigned port, const char *name);
// The built-in profile, as configuration text.
const char *input_autoconfigure_builtin_profile(void);
// The score of a profile for a device: 5 name and ids, 3 ids, 2 name, 0 none.
int input_autoconfigure_score(const config_file_t *conf, const char *name, unsigned vid,
                              unsigned pid);

#endif
