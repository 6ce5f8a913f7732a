// The battery and charging state of the machine, read from the kernel's power-supply classes.
#ifndef APP_HOST_POWER_STATE_H
#define APP_HOST_POWER_STATE_H

enum frontend_powerstate
{
    FRONTEND_POWERSTATE_NONE = 0,
    FRONTEND_POWERSTATE_NO_SOURCE,
    FRONTEND_POWERSTATE_CHARGING,
    FRONTEND_POWERSTATE_CHARGED,
    FRONTEND_POWERSTATE_ON_POWER_SOURCE
};

// From the folders of root (each with "type", "status", "capacity", "online"): 1 without a
// battery, 2 charging, 3 charged (full, or mains power that is not charging), 4 on battery;
// 0 when root cannot be read. *percent is the first battery's charge (-1 when none), *seconds
// is -1 (the remaining time is not known).
int power_state_read(const char *root, int *seconds, int *percent);

#endif
