// State slot commands and automatic states.
#ifndef QUORVANE_SAVESTATE_CMD_H
#define QUORVANE_SAVESTATE_CMD_H

#include <cstddef>

struct frontend_state_t;
struct frontend_globals_t;
struct settings_t;

// What the current slot is asked for: its state loaded or saved, or the last load or save undone.
enum state_slot_action
{
    STATE_SLOT_LOAD,
    STATE_SLOT_SAVE,
    STATE_SLOT_UNDO_LOAD,
    STATE_SLOT_UNDO_SAVE
};
bool command_state_slot(enum state_slot_action action);
void command_undo_load_state(char *msg, size_t size);
void command_undo_save_state(char *msg, size_t size);
bool savestate_auto_save_on_close(bool auto_save, frontend_globals_t *globals, unsigned core_type);
void savestate_auto_load(const char *stem);
void savestate_find_last_slot(settings_t *settings, frontend_globals_t *globals);
void savestate_prune_oldest(frontend_globals_t *globals, unsigned max_keep, bool show_hidden);
// Tells the state tasks to report each state file they write (the slot bookkeeping).
void savestate_install_hooks(void);
// The file of the current slot.
void savestate_slot_path(char *out, size_t size, int slot);

#endif
