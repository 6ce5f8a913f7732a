// The start of a game with a hi-res texture pack of 100,000 small files: the enhancer's start as
// it was (every file read before the game runs) against the start that only lists the pack, whose
// files are then read in steps of a few milliseconds a frame; and the steps' cost.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_target.h"
#include "txfilter.h"

namespace
{

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int kFiles = 100000;
constexpr int kHiresLoading = 0x00020000;
constexpr int kInSteps = 0x08000000;

// The pack, made once beside this program: one 4x4 PNG under kFiles names.
bool makePack(const fs::path &dir)
{
    const fs::path made = dir.parent_path() / "made";
    if (fs::exists(made))
        return true;
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<uint32_t> px(16, 0xFF336699u);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr))
        return false;
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, px.data(), 0, nullptr))
        return false;
    for (int i = 0; i < kFiles; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "PACK#%08X#0#3_all.png", 0x10000000 + i);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(size));
    }
    std::ofstream(made) << "made\n";
    return true;
}

} // namespace

int main()
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path base = fs::path(self).parent_path() / "bench_hires_pack_files";
    if (!makePack(base / "pack" / "PACK"))
    {
        std::fprintf(stderr, "bench_hires_pack: the pack could not be made\n");
        return 1;
    }
    const std::wstring cache = (base / "cache").wstring(), pack = (base / "pack").wstring();
    fs::create_directories(base / "cache");

    // As it was: the start reads every file.
    auto start = Clock::now();
    const bool whole = txfilter_init(1024, 1024, 32, kHiresLoading, 0, cache.c_str(), cache.c_str(),
                                     pack.c_str(), L"PACK", nullptr) != 0;
    const double wholeMs = msSince(start);
    txfilter_shutdown();

    // In steps: the start lists the pack; steps of 16 files read it.
    start = Clock::now();
    const bool stepped = txfilter_init(1024, 1024, 32, kHiresLoading | kInSteps, 0, cache.c_str(),
                                       cache.c_str(), pack.c_str(), L"PACK", nullptr) != 0;
    const double listMs = msSince(start);
    int read = 0, total = 0;
    std::vector<double> stepMs;
    start = Clock::now();
    for (;;)
    {
        const auto step = Clock::now();
        const int more = txfilter_load_step(16, &read, &total);
        stepMs.push_back(msSince(step));
        if (more == 0)
            break;
    }
    const double stepsMs = msSince(start);
    txfilter_shutdown();
    if (!whole || !stepped || read != kFiles || total != kFiles)
    {
        std::fprintf(stderr, "bench_hires_pack: the pack was not read (%d of %d files)\n", read,
                     total);
        return 1;
    }
    std::sort(stepMs.begin(), stepMs.end());
    const double medianStepMs = stepMs[stepMs.size() / 2];
    std::printf("whole start %.0f ms; listing %.0f ms, %zu steps %.0f ms in all, median step "
                "%.3f ms, longest %.2f ms\n",
                wholeMs, listMs, stepMs.size(), stepsMs, medianStepMs, stepMs.back());

    const char *name = "bench_hires_pack";
    bench::target(name, "start with 100,000 pack files read in steps", listMs, "ms",
                  bench::Better::Lower, 1000);
    bench::target(name, "a step of 16 files, median", medianStepMs, "ms", bench::Better::Lower, 2);
    return 0;
}
