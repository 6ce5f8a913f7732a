// Capability bits of the video context for tests that run without a video driver: a context
// record whose get_flags answers the bits is made the current context (0 removes it).
#pragma once

#include <cstdint>

#include "4_platform/gfx/video/video_context_driver.h"

namespace qvtest
{

inline uint32_t &video_caps_bits()
{
    static uint32_t bits;
    return bits;
}

inline uint32_t video_caps_get_flags(void *)
{
    return video_caps_bits();
}

inline void set_video_caps(uint32_t bits)
{
    video_caps_bits() = bits;
    if (!bits)
    {
        video_context_driver_destroy();
        return;
    }
    static video_context_driver_t record = []
    {
        video_context_driver_t r{};
        r.get_flags = video_caps_get_flags;
        r.ident = "test caps";
        return r;
    }();
    video_context_driver_set(&record);
}

} // namespace qvtest
