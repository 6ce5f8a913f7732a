// What frontend_state_ctl asks of the layers above it, which register it: start-up the main
// deinitialisation and the reset of the run-time flags, the core options the requests about the
// loaded core's options. Before they register, those requests answer false (and the reset does
// nothing).
#ifndef QUORVANE_FRONTEND_STATE_HOOKS_H
#define QUORVANE_FRONTEND_STATE_HOOKS_H

#include <cstddef>

struct frontend_state_t;

void frontend_state_set_lifecycle_hooks(bool (*main_deinit)(void),
                                        void (*runtime_flags_reset)(void));
// ctl answers STATE_CTL_CORE_OPTIONS_COUNT, _GET_CORE_OPTIONS, _CORE_OPTION_PREV and _NEXT.
void frontend_state_set_core_options_ctl(bool (*ctl)(frontend_state_t *st, unsigned request,
                                                     void *data));

#endif
