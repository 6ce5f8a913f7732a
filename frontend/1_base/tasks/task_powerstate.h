// The power-state task: asks the platform driver for the battery state on the task worker; the
// completion stores it where the menu reads it.
#ifndef TASKS_TASK_POWERSTATE_H
#define TASKS_TASK_POWERSTATE_H

// Queues the task (not blocking, muted).
bool task_push_power_state(void);
// The last state and charge the task stored (0 and 0 before the first).
int frontend_power_state_get(int *percent);
// Sets what the task last stored (the state a test or a platform event reports).
void frontend_power_state_store(int state, int percent);

#endif
