// Frames per second of the whole stack, headless on Mesa's software GL: quorvane_app runs
// kolvinar_core on each RDP test ROM at 1x (320 x 240 through "kolvinar-43screensize"), vsync off,
// so that the frontend runs as fast as the core and the GL driver allow.
// Start-up (loading the core, the GL context, the shaders, the boot code) is taken out by running
// each ROM for a short and a long count of frames and dividing the extra frames by the extra time;
// each figure is the best of three runs.
// Targets: at least 180 frames per second (3 times real time at 60 Hz) for each ROM, and the
// textured-rectangle ROM at least 240 (4 times real time).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/app_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

const unsigned short_run = 60;
const unsigned long_run = 1260;
const unsigned repeats = 3;

struct Rom
{
    const char* file;
    double target_fps;
};

// Seconds for one run of the given count of frames; negative when the app failed.
double run_seconds(const fs::path& dir, const fs::path& rom, unsigned frames)
{
    const auto start = std::chrono::steady_clock::now();
    app_process::Process app({QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", (dir / "app.cfg").string(), rom.string(),
                              "--max-frames=" + std::to_string(frames)},
                             (dir / "app.txt").string(),
                             {"XDG_DATA_HOME=" + (dir / "data").string(), "DISPLAY=", "WAYLAND_DISPLAY="});
    if (!app.started() || !app.wait_exit(300s) || app.exit_code() != 0)
    {
        return -1.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of(const fs::path& dir, const fs::path& rom, unsigned frames)
{
    double best = -1.0;
    for (unsigned i = 0; i < repeats; ++i)
    {
        const double s = run_seconds(dir, rom, frames);
        if (s < 0)
        {
            return -1.0;
        }
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

} // namespace

int main()
{
    const fs::path roms = QV_TESTROMS_DIR;
    const fs::path dir = fs::path(QV_BINARY_DIR) / "bench_stack";
    fs::remove_all(dir);
    const fs::path options = dir / "data" / "quorvane" / "config" / "Kolvinar-Next";
    fs::create_directories(options);
    app_process::write_file((options / "Kolvinar-Next.opt").string(), "kolvinar-43screensize = \"320x240\"\n");
    app_process::write_file((dir / "app.cfg").string(),
                            "load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                            "video_vsync = \"false\"\nvideo_font_enable = \"false\"\nfps_show = \"false\"\n");
    const std::vector<Rom> table = {{"FillRectangle16BPP320X240.N64", 180.0},
                                    {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 240.0}};
    bool met = true;
    for (const Rom& r : table)
    {
        const fs::path rom = roms / r.file;
        if (!fs::exists(rom))
        {
            std::printf("%s: not found\n", r.file);
            met = false;
            continue;
        }
        const double a = best_of(dir, rom, short_run);
        const double b = best_of(dir, rom, long_run);
        if (a < 0 || b < 0 || b <= a)
        {
            std::printf("%s: quorvane_app failed (see %s)\n", r.file, (dir / "app.txt").c_str());
            met = false;
            continue;
        }
        const double fps = (long_run - short_run) / (b - a);
        std::printf("%s: %.0f frames per second, %.1f times real time (start-up and %u frames %.2f s, %u frames "
                    "%.2f s; target %.0f)\n",
                    r.file, fps, fps / 60.0, short_run, a, long_run, b, r.target_fps);
        met &= fps >= r.target_fps;
    }
    if (!met)
    {
        std::printf("a target was missed\n");
    }
    return 0;
}
