// The bind capture's record: the binds being captured (begin to last), the timers, and the pads'
// state the capture compares. The menu's input runs the capture (input/menu_bind.cpp); the bind
// settings set its range.
#ifndef MENU_MENU_BIND_STATE_H
#define MENU_MENU_BIND_STATE_H

#include <cstdint>

#include "1_base/configuration/input_binds.h"

struct menu_bind_port_state_t
{
    int16_t axes[32];
    uint16_t hats[4];
    bool mbuttons[32];
    bool buttons[219];
};

struct menu_bind_axis_state_t
{
    int16_t rested_axes[32];
    int16_t locked_axes[32];
};

struct menu_bind_state_t
{
    struct
    {
        int64_t current;
        int64_t timeout;
        int64_t timeout_end;
    } timer_timeout, timer_hold;
    input_bind_t *output;
    input_bind_t buffer;
    menu_bind_port_state_t state[16];
    menu_bind_axis_state_t axis_state[16];
    unsigned begin;
    unsigned last;
    unsigned user;
    unsigned port;
    bool skip;
};

menu_bind_state_t *menu_bind_state_get_ptr(void);

#endif
