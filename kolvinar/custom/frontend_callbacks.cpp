/*
 * Holds the one frontend record that the back ends read, starting with a default whose entries
 * answer none, so the current pointer is never null.
 */
#include "custom/frontend_callbacks.h"

#include <cassert>

namespace
{

vexa_environment_t no_environment(void)
{
    return nullptr;
}
vexa_input_state_t no_input_state(void)
{
    return nullptr;
}
vexa_audio_sample_batch_t no_audio_batch(void)
{
    return nullptr;
}
const struct vexa_rumble_interface no_rumble_interface = {nullptr};
const struct vexa_rumble_interface *no_rumble(void)
{
    return &no_rumble_interface;
}

const backends_frontend no_frontend = {no_environment, no_input_state, no_audio_batch, no_rumble};

const backends_frontend *current = &no_frontend;

} // namespace

void backends_set_frontend(const backends_frontend *frontend)
{
    if (frontend == nullptr)
    {
        current = &no_frontend;
        return;
    }
    assert(frontend->environment && frontend->input_state && frontend->audio_batch &&
           frontend->rumble);
    // Only the pointer is kept, so the caller's record must stay alive and in place while it is
    // current.
    current = frontend;
}

const backends_frontend &backends_frontend_get(void)
{
    return *current;
}
