// The video driver's window read back for the drivers' pixel tests.
#ifndef TESTS_MENU_DRIVERS_WINDOW_SHOT_H
#define TESTS_MENU_DRIVERS_WINDOW_SHOT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_viewport.h"

// The viewport as RGB rows from the top; its size goes to width and height.
inline std::vector<uint8_t> window_rgb(unsigned &width, unsigned &height)
{
    video_viewport_t vp{};
    EXPECT_TRUE(video_driver_get_viewport_info(&vp));
    width = vp.width;
    height = vp.height;
    std::vector<uint8_t> bgr((size_t)vp.width * vp.height * 3, 0);
    EXPECT_TRUE(video_driver_read_viewport(bgr.data(), false));
    std::vector<uint8_t> rgb(bgr.size());
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
        {
            const uint8_t *s = &bgr[((size_t)(height - 1 - y) * width + x) * 3];
            uint8_t *d = &rgb[((size_t)y * width + x) * 3];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return rgb;
}

#endif
