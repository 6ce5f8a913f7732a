// The load sequence of a game's achievements (identify, log in, fetch definitions and unlocks).
#ifndef QUORVANE_CHEEVOS_LOAD_H
#define QUORVANE_CHEEVOS_LOAD_H

#include <vantric.h>

// Starts the load sequence for the content just loaded into the core; true when it was queued.
bool cheevos_load(const vexa_game_info *info);
// Main thread: takes what the load task handed over (hash, token, patch data, unlock lists).
void cheevos_load_mailbox_take(void);
// Cancels a running load task and waits until it has ended.
void cheevos_load_cancel_and_wait(void);
bool cheevos_load_running(void);

#endif
