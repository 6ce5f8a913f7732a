// A player's keys on the frontend running in the test's process: each key a tap (its press and
// its release) through the window's key handler, as the window's events hand them on, and the
// frontend's own loop (its frames, its pace and its background tasks) run between the taps for as
// long as the player waits, on a frame clock the loop's own sleeps move (support/frame_clock.h).
#ifndef TESTS_MENU_DRIVERS_PLAYER_KEYS_H
#define TESTS_MENU_DRIVERS_PLAYER_KEYS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include <queues/task_queue.h>

#include "host/runloop/runloop.h"
#include "input/drivers/uwp_input.h"
#include "input/input_drivers.h"
#include "support/frame_clock.h"

namespace player_keys
{

// The loop's passes for this many milliseconds of the frame clock. A pass that slept not at all
// (a frame limit of 0) moves the clock a millisecond, so that the wait always ends.
inline void wait_ms(unsigned ms)
{
    const int64_t end = frame_clock::now() + (int64_t)ms * 1000;
    while (frame_clock::now() < end)
    {
        const int64_t before = frame_clock::now();
        ASSERT_NE(frontend_iterate(), -1);
        task_queue_check();
        if (frame_clock::now() == before)
            frame_clock::sleep(1);
    }
}

// The loop's passes until the condition holds, at most this many milliseconds of the clock.
inline bool wait_until(const std::function<bool()> &done, unsigned ms = 10000)
{
    for (unsigned waited = 0; waited < ms; waited += 50)
    {
        if (done())
            return true;
        wait_ms(50);
    }
    return done();
}

// A tap of a key (a VEXAK_ code): pressed and let go between two passes of the loop.
inline void tap(unsigned key)
{
    const uint32_t vk = input_keymaps_vexa_to_vk(key);
    uwp_on_key({true, vk, 0, 0});
    uwp_on_key({false, vk, 0, 0});
}

// Taps in order, each followed by this long a wait.
inline void taps(std::initializer_list<unsigned> keys, unsigned gap_ms = 400)
{
    for (unsigned k : keys)
    {
        tap(k);
        wait_ms(gap_ms);
    }
}

} // namespace player_keys

#endif
