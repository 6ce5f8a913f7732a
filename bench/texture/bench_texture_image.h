// The benchmarks' test texture: a square of n x n 32-bit texels with gradients in two channels,
// a checkerboard of 16-texel squares in the third, dark diagonal lines every 37 texels and a
// half-transparent disc in the middle.
#pragma once

#include <cstdint>
#include <vector>

inline std::vector<uint32_t> makeTexture(int n)
{
    std::vector<uint32_t> t(static_cast<size_t>(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            uint32_t r = x * 255 / (n - 1), g = y * 255 / (n - 1),
                     b = ((x / 16 + y / 16) & 1) ? 255 : 0;
            uint32_t a =
                (x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2) < n * n / 9 ? 128 : 255;
            if ((x + y) % 37 == 0)
                r = g = b = 0;
            t[static_cast<size_t>(y) * n + x] = r | (g << 8) | (b << 16) | (a << 24);
        }
    return t;
}
