// The small texture filters on a 256x256 texture with edges, gradients and alpha: source texels
// per second of each 2x scaler and of the same-size passes (smoothing, sharpening, deposterize),
// one core, best of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "LumenarHQ/TxUtil.h"
#include "bench_target.h"
#include "bench_texture_image.h"

namespace
{

using Clock = std::chrono::steady_clock;

} // namespace

int main()
{
    const int n = 256;
    std::vector<uint32_t> src = makeTexture(n);
    std::vector<uint32_t> dst(src.size() * 4);
    TxMemBuf::getInstance()->init(n, n);
    const struct
    {
        const char *name;
        uint32_t word;
        double target; // million source texels a second, 0 for none
    } steps[] = {
        {"2x interpolating", 0x100, 20},
        {"Super 2xSaI", 0x200, 20},
        {"hq2x", 0x300, 20},
        {"lq2x", 0x400, 20},
        {"hq2xS", 0x600, 20},
        {"lq2xS", 0x700, 20},
        {"smooth 1", 0x01, 0},
        {"smooth 4", 0x04, 0},
        {"sharp 2", 0x20, 0},
        {"deposterize + 2x", 0x1100, 0},
    };
    for (const auto &s : steps)
    {
        double best = 1e30;
        for (int round = 0; round < 15; ++round)
        {
            const auto t0 = Clock::now();
            filter_8888(src.data(), n, n, dst.data(), s.word, 0);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        const double rate = n * n / best / 1e6;
        if (s.target > 0)
            bench::target("bench_filters2x", std::string(s.name) + ", 256x256 source", rate,
                          "Mtexel/s", bench::Better::Higher, s.target);
        else
            std::printf("%-18s %12.1f Mtexel/s\n", s.name, rate);
    }
    return 0;
}
