// The frontend's callbacks that the machine's input and audio back ends use, as the plug-in glue
// above them holds them. The glue hands one record in at start (backends_set_frontend, from
// vexa_init); the back ends reach the glue only through it. Each entry answers the callback the
// glue holds at the time of the call, or null when the frontend gave none. Until a record is
// handed in, every entry answers none: no input descriptors, no pads, no rumble, no sound out.
#pragma once

#include "vantric.h"

struct backends_frontend
{
    // The environment callback (the input descriptors go out through it).
    vexa_environment_t (*environment)(void);
    // The pads' state.
    vexa_input_state_t (*input_state)(void);
    // Where the resampled sound goes.
    vexa_audio_sample_batch_t (*audio_batch)(void);
    // The frontend's rumble interface (never null; its entry is null when the frontend has none).
    const struct vexa_rumble_interface *(*rumble)(void);
};

// Hands the back ends the frontend's callbacks; every entry must be set. Null puts back the
// record that answers none.
void backends_set_frontend(const backends_frontend *frontend);
// The record the back ends run with.
const backends_frontend &backends_frontend_get(void);
