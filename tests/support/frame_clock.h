// A clock for the frontend running in the test process that moves only when the test steps it
// (a 60 Hz frame at a time) and by the frontend's own sleeps, so that animations advance by the
// frames run and not by how fast the machine runs them.
#ifndef QV_TEST_FRAME_CLOCK_H
#define QV_TEST_FRAME_CLOCK_H

#include <cstdint>

#include "1_base/services/host_sys.h"
#include "4_platform/gfx/drawing/menu_animation.h"

namespace frame_clock
{

inline int64_t usec = 0;
constexpr int64_t FRAME_USEC = 16667;

inline int64_t now()
{
    return usec;
}

inline void sleep(unsigned ms)
{
    usec += (int64_t)ms * 1000;
}

// From the system clock's present time on, so that the animation engine, which keeps the last
// time it saw for the whole process, never sees time run backwards.
inline void install()
{
    usec = host_time_usec();
    host_clock_set(now, sleep);
}

inline void step()
{
    usec += FRAME_USEC;
}

// Back to the system clock. The driven clock may have run ahead of it; the animation engine is
// cleared so that the next run does not take that for time running backwards.
inline void remove()
{
    host_clock_set(nullptr, nullptr);
    anim_free();
}

} // namespace frame_clock

#endif
