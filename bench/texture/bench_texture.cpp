// The texture enhancer's kernels and its cache-hit path on a 256x256 texture with edges,
// gradients and alpha: hq4x and xBRZ 4x on one core, xBRZ 4x in row stripes over all cores,
// the first xbrz::init, and txfilter_filter hits on a 64x64 texture.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "LumenarHQ/TextureFilters_xbrz.h"
#include "bench_target.h"
#include "bench_texture_image.h"
#include "txfilter.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on the steady clock, which does not jump when the system time is set.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fastest run stands for the kernel, since other work on the machine only makes a run slower.
// With runs at 0 the loop is skipped and the starting 1e30 comes back.
template <typename F>
double bestOf(int runs, F f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        f();
        best = std::min(best, msSince(start));
    }
    return best;
}

} // namespace

int main()
{
    const int n = 256;
    const auto src = makeTexture(n);
    // Scaling by 4 in both directions gives 16 output texels for one source texel: 256 * 256 * 16
    // = 1048576 texels, or 4 MiB.
    std::vector<uint32_t> out(static_cast<size_t>(n) * n * 16);

    // Timed a single time and ahead of the other xbrz calls, because a repeat would no longer be
    // the first init.
    const auto initStart = Clock::now();
    xbrz::init();
    const double initMs = msSince(initStart);

    const double hqMs =
        bestOf(20,
               [&]
               {
                   // The last argument is an output row in bytes: 1024 texels of 4 bytes are 4096
                   // = n * 16.
                   hq4x_8888(reinterpret_cast<unsigned char *>(const_cast<uint32_t *>(src.data())),
                             reinterpret_cast<unsigned char *>(out.data()), n, n, n, n * 16);
               });
    const double brzMs =
        bestOf(20, [&] { xbrz::scale(4, src.data(), out.data(), n, n, xbrz::ColorFormat::ABGR); });
    // hardware_concurrency may answer 0 when the count is unknown; the 1 keeps the division below
    // valid.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double stripesMs =
        bestOf(20,
               [&]
               {
                   // The threads are started and joined inside the measured run, so their cost is
                   // part of the figure.
                   std::vector<std::thread> threads;
                   for (unsigned c = 0; c < cores; ++c)
                   {
                       // Neighbouring stripes share a bound, so the rows are covered without gap
                       // or overlap. With 6 cores the bounds are 0, 42, 85, 128, 170, 213 and 256.
                       const int first = n * c / cores, last = n * (c + 1) / cores;
                       // first and last are captured by value, as they go out of scope before the
                       // thread may have run.
                       threads.emplace_back(
                           [&, first, last]
                           {
                               xbrz::scale(4, src.data(), out.data(), n, n, xbrz::ColorFormat::ABGR,
                                           xbrz::ScalerCfg(), first, last);
                           });
                   }
                   for (auto &t : threads)
                       t.join();
               });

    // Cache hits: a 64x64 texture upscaled once, then asked for again by its checksum. The
    // enhancer's folders go beside this program.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string dir = self.substr(0, self.find_last_of('/') + 1) + "bench_texture_cache";
    const std::wstring wdir(dir.begin(), dir.end());
    // Stays negative when the enhancer does not start, which the report below turns into a "not
    // measured" row.
    double hitsPerSecond = -1;
    if (txfilter_init(1024, 1024, 32, 0x800, 64 << 20, wdir.c_str(), wdir.c_str(), wdir.c_str(),
                      L"BENCH", nullptr))
    {
        auto small = makeTexture(64);
        LHQTexInfo info{};
        // This call is left out of the timing: it does the upscaling that the timed calls then
        // find by the same checksum.
        txfilter_filter(reinterpret_cast<uint8_t *>(small.data()), 64, 64, 0x8058, 0x1234, &info);
        const int hits = 2000000;
        int found = 0;
        const auto start = Clock::now();
        for (int i = 0; i < hits; ++i)
            found += txfilter_filter(reinterpret_cast<uint8_t *>(small.data()), 64, 64, 0x8058,
                                     0x1234, &info);
        // The rate counts the calls' answers, not the loop's rounds, so a call that answers 0
        // lowers it.
        hitsPerSecond = found / (msSince(start) / 1000.0);
        txfilter_shutdown();
    }

    const char *name = "bench_texture";
    bench::target(name, "xbrz::init", initMs, "ms", bench::Better::Lower, 150);
    bench::target(name, "hq4x of 256x256 on one core", hqMs, "ms", bench::Better::Lower, 2);
    bench::target(name, "xBRZ 4x of 256x256 on one core", brzMs, "ms", bench::Better::Lower, 6);
    bench::target(name, "xBRZ 4x of 256x256 in " + std::to_string(cores) + " stripes", stripesMs,
                  "ms", bench::Better::Lower, 1.5);
    if (hitsPerSecond < 0)
        bench::not_measured(name, "cache-hit filter of 64x64", "the enhancer did not start",
                            "hits/s", bench::Better::Higher, 1e6);
    else
        bench::target(name, "cache-hit filter of 64x64", hitsPerSecond, "hits/s",
                      bench::Better::Higher, 1e6);
    return 0;
}
