// Entering and leaving the menu, the menu driver lookup and the menu's keyboard hook.
#ifndef QUORVANE_MENU_STATE_H
#define QUORVANE_MENU_STATE_H

#include <cstdint>

#include <vantric.h>

struct settings_t;
struct menu_driver;
typedef struct menu_driver menu_driver_t;
struct menu_handle_t;

// Mixer slot of the menu's background music.
#define MENU_BGM_MIXER_SLOT 19

const menu_driver_t *menu_driver_find_driver(const settings_t *settings, bool verbose);
void menu_input_key_event(bool down, unsigned keycode, uint32_t character, uint16_t modifiers);
void menu_driver_toggle(menu_handle_t *menu, const settings_t *settings, bool on,
                        vexa_keyboard_event_t *key_event, vexa_keyboard_event_t *key_event_saved);
void menu_state_enter(void);
void menu_state_leave(bool quiet);

#endif
