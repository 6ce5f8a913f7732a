// Frames per second of the whole stack on Mesa's software GL: quorvane_app runs kolvinar_core with
// vsync off, so that the frontend runs as fast as the core and the GL driver allow.
//
// Cases (every run bounded by a frame count and a time limit):
//   1x headless    320 x 240 through "kolvinar-43screensize", off-screen surface: the two RDP
//                  test ROMs and the fill-list and CPU-picture ROMs, with their earlier targets
//   defaults       every ROM that draws each frame, no core option set, headless: the default
//                  640 x 480 render size and the window size video_scale gives (3 x 640 x 480,
//                  nothing clamps it headless)
//   window         defaults in an X window: an Xvfb of our own with a 640 x 480 screen (started
//                  when DISPLAY is unset, on a free display number, ended by its PID), so the
//                  default window size is clamped to the screen: a 640 x 480 window
//   split          in that window, each frame's time split into the core (the machine), the
//                  renderer's CPU side, the GL driver's work the renderer waits for and the
//                  presentation, with the GL work per pixel of the triangles drawn and the
//                  renderer's requests, draws and clears a frame: the frontend
//                  and the renderer time their parts when QUORVANE_FRAME_SPLIT and
//                  KOLVINAR_FRAME_SPLIT name a file (frontend/5_host/drivers/frame_split.h, the
//                  renderer's FrameSplit.h), the renderer waiting for the driver at the end of
//                  each request; a short and a long run take the start-up out
//   floor          in that window, each stand-in's frame rate as a share of its floor's: the
//                  frame rate of fill_floor, a minimal OpenGL ES 3 program that fills as many
//                  pixels a frame (the split's count) with flat triangles in a window of the same
//                  size; and the stand-in's shape (requests, draws, fill) beside the program's
//   vsync          in that window with vsync on: the frame time deviation of each ROM, the
//                  target for those whose unthrottled rate there is above 120, with the longest
//                  frame and the count of frames over 1.5 times the mean beside it
//   wide screen    defaults in the default window of a 1280 x 720 screen (an Xvfb of our own)
//
// The whole stack runs pinned to 4 cores, as a player's machine has them: this program pins
// itself (sched_setaffinity, which the programs it starts inherit) to the 4 least busy of the
// cores it may use, and sets LP_NUM_THREADS=4 for Mesa's software rasteriser unless it is set.
// --cores=LIST (or QV_BENCH_CORES) names the cores ("0-3,8"), "all" leaves the affinity alone.
// Beside each figure: the core alone (kolvinar-run on the same ROM with the same CPU core, no GL),
// the share of a frame's time spent outside the core, and the share of the pinned cores' time the
// hypervisor took while the figure was measured (on a virtual machine whose CPUs share the host's
// cores, work on its other CPUs or on other guests slows the pinned ones by that much and more).
//
// The RDP test ROMs draw their picture once and then idle, so on them the figure is mostly the
// presentation's. The ROMs built here draw a new picture every frame, into two frame buffers shown
// in turn: a list of fill rectangles whose colours and box move (the renderer draws every frame);
// the CPU writing every pixel (the renderer shows the frame buffer from RDRAM every frame); a cube
// of RDP fill-mode triangles turning in a 32-bit buffer; a turning triangle in fill mode (16-bit)
// and shaded (32-bit); a cube of 432 shaded, textured, depth-tested triangles a frame sent as an
// F3DEX2 display list through a graphics task, as a 3D game does; the same list fogged in 2-cycle
// mode; a cube of 1-cycle triangles in the blend colour; a scene of 300 overlapping flat and
// Gouraud triangles a frame that the CPU sends as RDP lists; and two stand-ins for 3D demos that
// feed the RDP from the CPU, each costing what its program costs (StandsFor): a scene of the
// demo's shape (84 RDP lists a frame, about 95 draws of small and large overlapping triangles in
// six render modes, 1.2 windows of fill) and a textured, depth-tested turning cube; and a game
// shaped as the console's SDK builds one (threads, a message queue woken by the VI's and the SP's
// interrupts, an idle thread that branches to itself, a graphics task a frame)
// (bench/stack/built_roms.h).
// They boot through the boot code of a test ROM (its first 4 KiB, read from the test ROM folder
// at run time) and are assembled with the mips64 binutils; without those they are reported as not
// measured. Mandelbrot32BPP320X240 computes its picture on the CPU over many frames.
//
// Start-up (loading the core, the GL context, the shaders, the boot code) is taken out by running
// each ROM for a short and a long count of frames and dividing the extra frames by the extra time.
// The first picture: the time from starting quorvane_app to the end of the frame in which the VI
// first shows a picture (that frame's number found with kolvinar-run), with warm caches (the file
// cache and, when it is on, the shader storage, filled by a run before), best of three, each run
// printed. With --first-picture only the first-picture cases run; with --window only the window's
// frame rates (the core alone not measured beside them); with --vsync only the window's frame rates
// and the vsync case; with --floor only the window's frame rates, the split and the floors. With
// --rom=TEXT beside any of the last three, only the ROMs whose label holds TEXT ("scene").
//
// Targets: at least 180 frames per second (3 times real time at 60 Hz) for each ROM at 1x
// headless, the textured-rectangle ROM at least 240; at least 120 in the 640 x 480 window at
// defaults for every ROM; at least 60 in the 1280 x 720 screen's default window; a frame time
// deviation under 5 % with vsync on; at least 200 headless at defaults on the cube; the first
// picture within 1 s of the start; each stand-in at least 0.4 of its floor in the 640 x 480
// window, and the demo-shaped scene's requests, draws and fill a frame within twice the demo's;
// the SDK-shaped game's core alone at least 15 times real time.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_target.h"
#include "built_roms.h"
#include "rom_build.h"
#include "support/app_process.h"
#include "support/xvfb.h"
#include "window_bench.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// A program of others' that a ROM built here stands for: what it was measured at in the 640 x 480
// window on 4 cores (the renderer of 2026-12-28), its frame rate, the GL's time a triangle pixel,
// and a frame's requests, draws and fill in windows of 640 x 480 (0 where not known). The stand-in
// has the program's shape (its requests, draws and fill within twice the program's, a target
// here) and, on that renderer, cost what the program cost (its frame rate and time a pixel within
// twice the program's, checked on that build).
struct StandsFor
{
    const char *program;
    double fps_low, fps_high, ns_low, ns_high;
    double requests, draws, windows;
};

const StandsFor demo_3d = {"the CPU-fed 3D demo", 99, 124, 28, 31, 86, 95, 1.16};
const StandsFor demo_cube = {"the CPU-fed turning cube", 197, 253, 16, 16, 0, 0, 0};

struct Rom
{
    std::string label;
    fs::path path;                         // empty when it could not be made
    std::string missing;                   // why, then
    double target_fps;                     // at 1x headless; 0 for none there
    const StandsFor *stands_for = nullptr; // a stand-in's program: its floor is measured too
    double core_goal = 0; // the core alone's target in times real time (60 frames a second)
};

// The programs measured: QV_BENCH_APP and QV_BENCH_CORE name others (an older build, to compare in
// alternating runs), else the ones built with this benchmark.
std::string program(const char *variable, const char *built)
{
    const char *v = std::getenv(variable);
    return v != nullptr && *v != '\0' ? v : built;
}

const std::string app_path = program("QV_BENCH_APP", QUORVANE_APP);
const std::string core_path = program("QV_BENCH_CORE", KOLVINAR_CORE);
const std::string run_path = program("QV_BENCH_RUN", QV_BINARY_DIR "/bin/kolvinar-run");

// One way of running the app: its data folder (configuration and core options), and its display.
struct Mode
{
    std::string name;
    fs::path data;
    std::string display; // empty: headless
    unsigned short_run, long_run, repeats;
};

// Seconds for one run of the given count of frames; negative when the app failed. With split
// named, the frontend and the renderer add their shares of the frames to that file.
double run_seconds(const fs::path &dir, const Mode &mode, const fs::path &rom, unsigned frames,
                   const fs::path &split = {})
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (mode.data / "data").string(),
                                    "DISPLAY=" + mode.display,
                                    "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"};
    if (!split.empty())
    {
        env.push_back("QUORVANE_FRAME_SPLIT=" + split.string());
        env.push_back("KOLVINAR_FRAME_SPLIT=" + split.string());
    }
    app_process::Process app({app_path, "-L", core_path, "-c", (mode.data / "app.cfg").string(),
                              rom.string(), "--max-frames=" + std::to_string(frames)},
                             (dir / "app.txt").string(), env);
    if (!app.started() || !app.wait_exit(120s) || app.exit_code() != 0)
    {
        return -1.0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_of(const fs::path &dir, const Mode &mode, const fs::path &rom, unsigned frames)
{
    double best = -1.0;
    for (unsigned i = 0; i < mode.repeats; ++i)
    {
        const double s = run_seconds(dir, mode, rom, frames);
        if (s < 0)
        {
            return -1.0;
        }
        best = best < 0 ? s : std::min(best, s);
    }
    return best;
}

// Frames per second of the whole stack in the mode (start-up taken out), or NaN with *why set.
double stack_fps(const fs::path &dir, const Mode &mode, const fs::path &rom, std::string *why)
{
    const double a = best_of(dir, mode, rom, mode.short_run);
    const double b = best_of(dir, mode, rom, mode.long_run);
    if (a < 0 || b < 0)
    {
        *why = "quorvane_app failed (see " + (dir / "app.txt").string() + ")";
        return NAN;
    }
    // Frames that are not drawn again (an unchanged picture) can cost less than the start-up
    // varies from run to run: the figure is then the bound that 50 ms of extra time gives.
    const double least = 0.05;
    if (b - a < least)
    {
        std::printf("(the extra %u frames took less than %.0f ms more: a lower bound follows)\n",
                    mode.long_run - mode.short_run, least * 1000);
    }
    return (mode.long_run - mode.short_run) / std::max(b - a, least);
}

// kolvinar-run: the core alone, no GL, with the CPU core the app runs by default. Its last line
// gives the host seconds of the frames it ran; NaN when it failed.
struct CoreRun
{
    bool ok = false;
    double host_seconds = 0;
};

CoreRun run_core(const fs::path &dir, const fs::path &rom, unsigned frames,
                 const std::string &png = "")
{
    std::vector<std::string> args = {run_path, "--cpu", "dynarec", "--frames",
                                     std::to_string(frames)};
    if (!png.empty())
    {
        args.insert(args.end(), {"--png", png});
    }
    args.push_back(rom.string());
    const fs::path out = dir / "core.txt";
    app_process::Process run(args, out.string(), {"TMPDIR=" + dir.string()});
    CoreRun r;
    if (!run.started() || !run.wait_exit(120s) || run.exit_code() != 0)
    {
        return r;
    }
    std::istringstream text(app_process::read_file(out.string()));
    std::string line, last;
    while (std::getline(text, line))
    {
        if (line.rfind("frames ", 0) == 0)
        {
            last = line;
        }
    }
    const size_t at = last.find(" host ");
    if (at == std::string::npos)
    {
        return r;
    }
    r.host_seconds = std::strtod(last.c_str() + at + 6, nullptr);
    r.ok = true;
    return r;
}

double core_fps(const fs::path &dir, const fs::path &rom)
{
    const unsigned frames = 600;
    double best = NAN;
    for (int i = 0; i < 2; ++i)
    {
        const CoreRun r = run_core(dir, rom, frames);
        if (!r.ok || r.host_seconds <= 0)
        {
            return NAN;
        }
        const double fps = frames / r.host_seconds;
        best = std::isnan(best) ? fps : std::max(best, fps);
    }
    return best;
}

// The number of the first frame after which the VI shows a picture (kolvinar-run's PNG), up to
// 600; 0 when none does.
unsigned first_picture_frame(const fs::path &dir, const fs::path &rom)
{
    const std::string png = (dir / "first.png").string();
    for (unsigned frames = 1; frames <= 600; frames = frames < 8 ? frames + 1 : frames * 2)
    {
        if (run_core(dir, rom, frames, png).ok)
        {
            // The count is within a factor of 2: narrow it down.
            unsigned lo = frames < 8 ? frames - 1 : frames / 2, hi = frames;
            while (hi - lo > 1)
            {
                const unsigned mid = (lo + hi) / 2;
                (run_core(dir, rom, mid, png).ok ? hi : lo) = mid;
            }
            return hi;
        }
    }
    return 0;
}

// Seconds from starting the app until it has shown the given frame: with --max-frames-ss it logs
// a line when that frame has been shown, before its screenshot and its exit work.
double first_picture_seconds(const fs::path &dir, const Mode &mode, const fs::path &rom,
                             unsigned frame)
{
    const std::string log = (dir / "first.txt").string();
    const auto start = std::chrono::steady_clock::now();
    app_process::Process app(
        {app_path, "-v", "-L", core_path, "-c", (mode.data / "app.cfg").string(), rom.string(),
         "--max-frames=" + std::to_string(frame), "--max-frames-ss",
         "--max-frames-ss-path=" + (dir / "first-shot.png").string()},
        log,
        {"XDG_DATA_HOME=" + (mode.data / "data").string(), "DISPLAY=" + mode.display,
         "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"});
    if (!app.started() ||
        !app_process::wait_until(
            [&]
            {
                return app_process::read_file(log).find("Taking a screenshot before exiting") !=
                           std::string::npos ||
                       app.ended();
            },
            60s))
    {
        return -1.0;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (app_process::read_file(log).find("Taking a screenshot before exiting") == std::string::npos)
    {
        return -1.0;
    }
    app.wait_exit(60s);
    return seconds;
}

// ---- Our own X server ----

std::string find_in_path(const char *name)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':'))
    {
        const fs::path p = fs::path(d.empty() ? "." : d) / name;
        if (::access(p.c_str(), X_OK) == 0)
        {
            return p.string();
        }
    }
    return "";
}

// An Xvfb with one screen of the given size on a display number it takes as free itself, started
// without resetting at its last client's exit; the destructor ends it (this process's child, by
// its PID). display is empty when none could be started, and why says why.
struct OwnXServer
{
    testsupport::Xvfb server;
    std::string display, why;

    OwnXServer(const char *screen)
    {
        if (find_in_path("Xvfb").empty())
        {
            why = "Xvfb is not installed";
        }
        else if (!server.start(screen, true))
        {
            why = "Xvfb did not start";
        }
        else
        {
            display = server.display();
        }
    }
};

// ---- ROMs that draw every frame ----

// The RDP list: the whole screen filled in a colour that changes every frame, then a 64 x 64 box
// in the opposite colour that moves every frame. The CPU writes the frame buffer, the colours and
// the box's corners into the list (through the uncached segment) and hands it to the RDP.
const char *const draw_rdp = R"(
    .macro DRAW
    lui   $t1, %hi(list)
    addiu $t1, $t1, %lo(list)
    lui   $t9, 0x2000
    addu  $t1, $t1, $t9
    sw    $s1, 4($t1)
    li    $t2, 0x0843
    multu $s0, $t2
    mflo  $t2
    ori   $t2, $t2, 1
    andi  $t2, $t2, 0xFFFF
    sll   $t3, $t2, 16
    or    $t2, $t2, $t3
    sw    $t2, 28($t1)
    nor   $t3, $t2, $zero
    li    $t4, 0x00010001
    or    $t3, $t3, $t4
    sw    $t3, 44($t1)
    sll   $t4, $s0, 2
    andi  $t4, $t4, 0xFF
    sll   $t5, $s0, 1
    li    $t6, 176
    divu  $zero, $t5, $t6
    mfhi  $t5
    sll   $t6, $t4, 14
    sll   $t7, $t5, 2
    or    $t6, $t6, $t7
    sw    $t6, 52($t1)
    addiu $t4, $t4, 63
    addiu $t5, $t5, 63
    sll   $t6, $t4, 14
    sll   $t7, $t5, 2
    or    $t6, $t6, $t7
    lui   $t7, 0x3600
    or    $t6, $t6, $t7
    sw    $t6, 48($t1)
    lui   $t0, 0xA410
    lui   $t2, 0x1FFF
    ori   $t2, $t2, 0xFFFF
    and   $t1, $t1, $t2
    sw    $t1, 0($t0)
    addiu $t1, $t1, list_end - list
    sw    $t1, 4($t0)
    .endm
)";
const char *const rdp_list = R"(
    .align 3
list:
    .word 0x3F10013F, 0          # colour image: RGBA 16-bit, 320 wide (its address set per frame)
    .word 0x2D000000, 0x005003C0 # scissor 0,0 - 320,240
    .word 0x2F300000, 0          # other modes: fill
    .word 0x37000000, 0          # fill colour of the screen
    .word 0x364FC3BC, 0          # fill rectangle 0,0 - 319,239
    .word 0x37000000, 0          # fill colour of the box
    .word 0x36000000, 0          # fill rectangle of the box
    .word 0x29000000, 0          # full sync
list_end:
)";

Rom built_rom(const fs::path &roms, const fs::path &dir, const std::string &label, const char *file,
              const char *name, const std::string &source, double target_fps)
{
    Rom r{label, {}, {}, target_fps};
    r.path = rom_build::build(roms, dir, file, name, source, &r.missing);
    return r;
}

// A data folder for a mode: the app's configuration (vsync off, the emulation not held to the
// sound's pace, no on-screen text) and the core options (none at defaults).
Mode make_mode(const fs::path &dir, const std::string &name, const std::string &options,
               unsigned short_run, unsigned long_run, unsigned repeats, bool vsync = false)
{
    Mode m{name, dir / name, "", short_run, long_run, repeats};
    const fs::path folder = m.data / "data" / "quorvane" / "config" / "Kolvinar-Next";
    fs::create_directories(folder);
    if (!options.empty())
    {
        app_process::write_file((folder / "Kolvinar-Next.opt").string(), options);
    }
    app_process::write_file(
        (m.data / "app.cfg").string(),
        std::string("load_dummy_on_core_shutdown = \"false\"\nconfig_save_on_exit = \"false\"\n"
                    "video_vsync = \"") +
            (vsync ? "true" : "false") +
            "\"\naudio_sync = \"false\"\nvideo_font_enable = \"false\"\nfps_show = \"false\"\n");
    return m;
}

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f %%", share * 100.0);
    return text;
}

// Runs every ROM in the mode; prints each figure beside the core alone's, and the target line
// when goal > 0 (the ROM's own 1x target when goal is negative).
struct Figure
{
    double fps = NAN;
    std::string why; // when fps is NaN
};

std::vector<Figure> run_mode(const fs::path &dir, const Mode &mode, const std::vector<Rom> &table,
                             const std::vector<double> &core, double goal,
                             const std::string &target_text)
{
    std::printf("-- %s\n", mode.name.c_str());
    std::vector<Figure> figures(table.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const Rom &r = table[i];
        const double g = goal < 0 ? r.target_fps : goal;
        const std::string what = target_text + ", " + r.label;
        if (r.path.empty())
        {
            figures[i].why = r.missing;
            std::printf("%s: %s\n", r.label.c_str(), r.missing.c_str());
            if (g > 0)
            {
                bench::not_measured("bench_stack", what, r.missing, "frames/s",
                                    bench::Better::Higher, g);
            }
            continue;
        }
        std::string why;
        const window_bench::CpuUse before = window_bench::pinned_use();
        const double fps = stack_fps(dir, mode, r.path, &why);
        const std::string stolen = window_bench::steal(before, window_bench::pinned_use());
        figures[i] = {fps, why};
        if (std::isnan(fps))
        {
            std::printf("%s: %s\n", r.label.c_str(), why.c_str());
            if (g > 0)
            {
                bench::not_measured("bench_stack", what, why, "frames/s", bench::Better::Higher, g);
            }
            continue;
        }
        std::string beside = "core alone not measured";
        if (!std::isnan(core[i]))
        {
            beside = "core alone " + bench::figure(core[i]) + " frames per second, " +
                     percent(std::max(0.0, 1.0 - fps / core[i])) + " of the frame outside the core";
        }
        std::printf("%s: %.0f frames per second, %.1f times real time (%s; %s)\n", r.label.c_str(),
                    fps, fps / 60.0, beside.c_str(), stolen.c_str());
        if (g > 0)
        {
            bench::target("bench_stack", what, fps, "frames/s", bench::Better::Higher, g);
        }
    }
    return figures;
}

void first_picture(const fs::path &dir, const Mode &mode, const Rom &r, const std::string &what)
{
    const double goal = 1.0;
    if (r.path.empty())
    {
        bench::not_measured("bench_stack", what, r.missing, "s", bench::Better::Lower, goal);
        return;
    }
    const unsigned frame = first_picture_frame(dir, r.path);
    if (frame == 0)
    {
        bench::not_measured("bench_stack", what, "the VI shows no picture in 600 frames", "s",
                            bench::Better::Lower, goal);
        return;
    }
    first_picture_seconds(dir, mode, r.path, frame); // warms the shader storage and the file cache
    double best = -1.0;
    std::string runs;
    for (int i = 0; i < 3; ++i)
    {
        const double s = first_picture_seconds(dir, mode, r.path, frame);
        if (s < 0)
        {
            bench::not_measured("bench_stack", what,
                                "quorvane_app failed (see " + (dir / "first.txt").string() + ")",
                                "s", bench::Better::Lower, goal);
            return;
        }
        best = best < 0 ? s : std::min(best, s);
        char run[32];
        std::snprintf(run, sizeof(run), "%s%.3f", runs.empty() ? "" : ", ", s);
        runs += run;
    }
    std::printf("%s, %s: first picture (frame %u) %.3f s after the start (runs %s s)\n",
                mode.name.c_str(), r.label.c_str(), frame, best, runs.c_str());
    bench::target("bench_stack", what, best, "s", bench::Better::Lower, goal);
}

// ---- The frame's time split ----

// The shares the frontend and the renderer add to the split file (see frontend/5_host/drivers/
// frame_split.h and the renderer's FrameSplit.h): seconds over the frames after the first.
struct Split
{
    bool ok = false;
    double frames = 0, loop = 0, run = 0, picture = 0, deviation = 0;
    double longest = 0, over = 0; // the longest frame (seconds), the frames over 1.5 x the mean
    double cpu = 0, gl = 0, pixels = 0;
    double requests = 0, draws = 0, clears = 0; // the renderer's, over the whole run
};

Split read_split(const fs::path &file)
{
    Split s;
    bool frontend = false, renderer = false;
    std::istringstream text(app_process::read_file(file.string()));
    std::string line;
    while (std::getline(text, line))
    {
        std::istringstream in(line);
        std::string who;
        in >> who;
        if (who == "frontend")
        {
            frontend =
                static_cast<bool>(in >> s.frames >> s.loop >> s.run >> s.picture >> s.deviation);
            in >> s.longest >> s.over;
        }
        else if (who == "renderer")
        {
            renderer = static_cast<bool>(in >> s.requests >> s.cpu >> s.gl >> s.pixels);
            in >> s.draws >> s.clears;
        }
    }
    s.ok = frontend && renderer && s.frames > 0;
    return s;
}

Split split_run(const fs::path &dir, const Mode &mode, const fs::path &rom, unsigned frames)
{
    const fs::path file = dir / "split.txt";
    fs::remove(file);
    if (run_seconds(dir, mode, rom, frames, file) < 0)
    {
        return {};
    }
    return read_split(file);
}

// The frame's time per part, from a short and a long run whose difference takes the start-up
// out: the core (the machine: the runs' time less the renderer's and the picture's), the
// renderer's CPU side, the GL driver's work it waits for, and the presentation (the frontend's
// video pass, the swap and all it does between runs), with what the renderer asked of the driver
// a frame. Prints one line a ROM and answers each ROM's frame (not ok where not measured).
struct FrameShape
{
    bool ok = false;
    double pixels = 0, requests = 0, draws = 0, clears = 0; // a frame
    double gl_ns = 0;                                       // of GL a triangle pixel
};

std::vector<FrameShape> frame_split(const fs::path &dir, const Mode &mode,
                                    const std::vector<Rom> &table)
{
    std::vector<FrameShape> shapes(table.size());
    std::printf("-- %s: the frame's time split (the renderer waits for the driver at the end of "
                "each request)\n",
                mode.name.c_str());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const Rom &r = table[i];
        if (r.path.empty())
        {
            continue;
        }
        const window_bench::CpuUse before = window_bench::pinned_use();
        const Split a = split_run(dir, mode, r.path, mode.short_run);
        const window_bench::CpuUse between = window_bench::pinned_use();
        const Split b = split_run(dir, mode, r.path, mode.long_run);
        const window_bench::CpuUse after = window_bench::pinned_use();
        const std::string stolen = window_bench::steal(before, after);
        if (!a.ok || !b.ok || b.frames <= a.frames)
        {
            std::printf("%s: split not measured (see %s)\n", r.label.c_str(),
                        (dir / "app.txt").string().c_str());
            continue;
        }
        const double n = b.frames - a.frames, ms = 1000.0 / n;
        const double run = b.run - a.run, picture = b.picture - a.picture, cpu = b.cpu - a.cpu,
                     gl = b.gl - a.gl, loop = b.loop - a.loop, pixels = b.pixels - a.pixels;
        const double core = std::max(0.0, run - picture - cpu - gl);
        char per_pixel[64] = "no triangles";
        if (pixels > 0)
        {
            std::snprintf(per_pixel, sizeof(per_pixel), "%.0f pixels, %.1f ns a pixel", pixels / n,
                          gl / pixels * 1e9);
        }
        // The time the pinned cores ran over the extra frames (every thread of the stack, the X
        // server's too), which the hypervisor's share does not lengthen as it does the others.
        const double busy =
            ((after.running - between.running) - (between.running - before.running)) /
            double(::sysconf(_SC_CLK_TCK));
        FrameShape &shape = shapes[i];
        shape = {true,
                 pixels / n,
                 (b.requests - a.requests) / n,
                 (b.draws - a.draws) / n,
                 (b.clears - a.clears) / n,
                 pixels > 0 ? gl / pixels * 1e9 : 0};
        std::printf("%s: %.2f ms a frame: core %.2f, renderer CPU %.2f, GL %.2f (%s), "
                    "presentation %.2f; the cores ran %.2f ms a frame (%s); a frame %.1f "
                    "requests, %.1f draws, %.1f clears\n",
                    r.label.c_str(), loop * ms, core * ms, cpu * ms, gl * ms, per_pixel,
                    std::max(0.0, loop - run + picture) * ms, std::max(0.0, busy) * ms,
                    stolen.c_str(), shape.requests, shape.draws, shape.clears);
    }
    return shapes;
}

// ---- The floor: the minimal program's fill of a scene's pixels ----

const std::string floor_path = program("QV_BENCH_FLOOR", FILL_FLOOR);

// fill_floor's frames per second for the pixels a frame in the display's 640 x 480 window (best of
// three runs), or NaN with *why set.
double floor_fps(const fs::path &dir, const std::string &display, double pixels, std::string *why)
{
    double best = NAN;
    for (int i = 0; i < 3; ++i)
    {
        const fs::path out = dir / "floor.txt";
        app_process::Process run({floor_path, "--pixels=" + std::to_string(std::lround(pixels)),
                                  "--size=640x480", "--frames=60,660"},
                                 out.string(), {"DISPLAY=" + display});
        if (!run.started() || !run.wait_exit(120s) || run.exit_code() != 0)
        {
            *why = "fill_floor failed (see " + out.string() + ")";
            return NAN;
        }
        double fps = NAN;
        const std::string text = app_process::read_file(out.string());
        if (std::sscanf(text.c_str(), "fill_floor %lf", &fps) != 1 || !(fps > 0))
        {
            *why = "fill_floor printed no frame rate (see " + out.string() + ")";
            return NAN;
        }
        best = std::isnan(best) ? fps : std::max(best, fps);
    }
    return best;
}

// "99-124" or "16".
std::string range(double low, double high)
{
    char text[64];
    if (low == high)
        std::snprintf(text, sizeof(text), "%g", low);
    else
        std::snprintf(text, sizeof(text), "%g-%g", low, high);
    return text;
}

// For each stand-in: its frame rate in the window as a share of its floor's (the minimal
// program filling the pixels its frame draws, as the split counted them), a target; and its
// frame's shape beside the program's, the larger of each pair over the smaller a target.
void floors(const fs::path &dir, const std::string &display, const std::vector<Rom> &table,
            const std::vector<Figure> &unthrottled, const std::vector<FrameShape> &shapes)
{
    std::printf("-- 640 x 480 window: the stand-ins beside their floor (fill_floor: as many pixels "
                "a frame as flat triangles, a minimal GL program)\n");
    const double goal = 0.4, window = 640.0 * 480.0;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const Rom &r = table[i];
        if (r.stands_for == nullptr)
        {
            continue;
        }
        const StandsFor &p = *r.stands_for;
        const std::string what = "640 x 480 window, " + r.label + ": share of its floor";
        const double fps = i < unthrottled.size() ? unthrottled[i].fps : NAN;
        if (r.path.empty() || std::isnan(fps) || i >= shapes.size() || !shapes[i].ok)
        {
            bench::not_measured("bench_stack", what,
                                r.path.empty() ? r.missing : "the scene was not measured", "",
                                bench::Better::Higher, goal);
            continue;
        }
        const FrameShape &shape = shapes[i];
        std::string why;
        const window_bench::CpuUse before = window_bench::pinned_use();
        const double floor = floor_fps(dir, display, shape.pixels, &why);
        const std::string stolen = window_bench::steal(before, window_bench::pinned_use());
        if (std::isnan(floor))
        {
            bench::not_measured("bench_stack", what, why, "", bench::Better::Higher, goal);
            continue;
        }
        std::printf("%s: %.0f frames per second against its floor's %.0f (%.0f pixels a frame, "
                    "%.2f windows; %s, %s): %.2f of the floor\n",
                    r.label.c_str(), fps, floor, shape.pixels, shape.pixels / window,
                    stolen.c_str(), window_bench::load().c_str(), fps / floor);
        std::printf("  stands for %s (%s frames per second, %s ns of GL a pixel on the renderer of "
                    "2026-12-28): here %.0f frames per second, %.1f ns a pixel, a frame %.1f "
                    "requests, %.1f draws, %.2f windows of fill",
                    p.program, range(p.fps_low, p.fps_high).c_str(),
                    range(p.ns_low, p.ns_high).c_str(), fps, shape.gl_ns, shape.requests,
                    shape.draws, shape.pixels / window);
        if (p.requests > 0)
        {
            std::printf(" (%s: %g, %g, %g)", p.program, p.requests, p.draws, p.windows);
        }
        std::printf("\n");
        bench::target("bench_stack", what, fps / floor, "", bench::Better::Higher, goal);
        if (p.requests > 0)
        {
            // The larger of the two figures over the smaller, the worst of the three.
            auto apart = [](double a, double b)
            { return a > 0 && b > 0 ? std::max(a / b, b / a) : INFINITY; };
            const double worst =
                std::max({apart(shape.requests, p.requests), apart(shape.draws, p.draws),
                          apart(shape.pixels / window, p.windows)});
            bench::target("bench_stack",
                          r.label + ": requests, draws and fill a frame apart from " + p.program +
                              "'s (the larger over the smaller)",
                          worst, "times", bench::Better::Lower, 2);
        }
    }
}

// With vsync on: the deviation of the frame times over their mean for each ROM, a target for
// those whose unthrottled rate in the window is above 120 frames a second.
void vsync_deviation(const fs::path &dir, const Mode &mode, const std::vector<Rom> &table,
                     const std::vector<Figure> &unthrottled)
{
    std::printf("-- %s\n", mode.name.c_str());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const Rom &r = table[i];
        const std::string what = "frame time deviation, vsync on, " + r.label;
        if (r.path.empty())
        {
            continue;
        }
        const bool fast = i < unthrottled.size() && unthrottled[i].fps > 120;
        const window_bench::CpuUse before = window_bench::pinned_use();
        const Split s = split_run(dir, mode, r.path, mode.long_run);
        const std::string stolen = window_bench::steal(before, window_bench::pinned_use());
        if (!s.ok && fast)
        {
            bench::not_measured("bench_stack", what,
                                "quorvane_app failed (see " + (dir / "app.txt").string() + ")", "%",
                                bench::Better::Lower, 5);
            continue;
        }
        if (!s.ok)
        {
            std::printf("%s: not measured\n", r.label.c_str());
            continue;
        }
        std::printf("%s: %.1f frames per second, frame time deviation %.2f %% (longest frame "
                    "%.1f ms, %.0f over 1.5 times the mean; %s)%s\n",
                    r.label.c_str(), s.frames / s.loop, s.deviation * 100, s.longest * 1000, s.over,
                    stolen.c_str(), fast ? "" : " (unthrottled below 120: no target)");
        if (fast)
        {
            bench::target("bench_stack", what, s.deviation * 100, "%", bench::Better::Lower, 5);
        }
    }
}

// ---- The cores the stack runs on ----

std::string load_average()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof(text), "load average %.2f, %.2f, %.2f", one, five, fifteen);
    return text;
}

// Busy and total jiffies of each CPU from /proc/stat.
std::vector<std::pair<double, double>> cpu_times()
{
    std::vector<std::pair<double, double>> times;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit((unsigned char)line[3]))
        {
            continue;
        }
        std::istringstream fields(line.substr(line.find(' ')));
        const size_t cpu = std::strtoul(line.c_str() + 3, nullptr, 10);
        double v, total = 0, idle = 0;
        for (int k = 0; fields >> v; ++k)
        {
            total += v;
            if (k == 3 || k == 4)
            {
                idle += v;
            }
        }
        if (times.size() <= cpu)
        {
            times.resize(cpu + 1, {0, 0});
        }
        times[cpu] = {total - idle, total};
    }
    return times;
}

// "0-3,6" as CPU numbers; empty when it is not such a list.
std::vector<int> parse_cpus(const std::string &text)
{
    std::vector<int> cpus;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
    {
        char *end = nullptr;
        const long a = std::strtol(part.c_str(), &end, 10);
        long b = a;
        if (end == part.c_str())
        {
            return {};
        }
        if (*end == '-')
        {
            const char *from = end + 1;
            b = std::strtol(from, &end, 10);
            if (end == from)
            {
                return {};
            }
        }
        if (*end != '\0' || a < 0 || b < a || b >= CPU_SETSIZE)
        {
            return {};
        }
        for (long c = a; c <= b; ++c)
        {
            cpus.push_back(int(c));
        }
    }
    return cpus;
}

// Pins this process (and so every program it starts) to the cores asked for, "all" leaving its
// affinity as it is; by default the 4 of those allowed that were least busy over half a second.
// llvmpipe is told the count (LP_NUM_THREADS), unless it was set. Answers what was done, or an
// empty text with *error set.
std::string pin_cores(const std::string &asked, std::string *error)
{
    if (asked == "all")
    {
        return "not pinned (all cores allowed)";
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
    {
        *error = "the allowed cores are not known";
        return "";
    }
    std::vector<int> cpus;
    if (!asked.empty())
    {
        cpus = parse_cpus(asked);
        if (cpus.empty())
        {
            *error = "\"" + asked + "\" is not a list of cores such as 0-3,6 (or all)";
            return "";
        }
    }
    else
    {
        const auto before = cpu_times();
        ::usleep(500 * 1000);
        const auto after = cpu_times();
        std::vector<std::pair<double, int>> busy;
        for (size_t c = 0; c < after.size() && c < before.size(); ++c)
        {
            if (CPU_ISSET(c, &allowed) && after[c].second > before[c].second)
            {
                busy.push_back(
                    {(after[c].first - before[c].first) / (after[c].second - before[c].second),
                     int(c)});
            }
        }
        std::sort(busy.begin(), busy.end());
        for (size_t i = 0; i < busy.size() && i < 4; ++i)
        {
            cpus.push_back(busy[i].second);
        }
        std::sort(cpus.begin(), cpus.end());
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string list;
    for (int c : cpus)
    {
        CPU_SET(c, &set);
        list += (list.empty() ? "" : ",") + std::to_string(c);
    }
    if (cpus.empty() || ::sched_setaffinity(0, sizeof(set), &set) != 0)
    {
        *error = "could not pin to cores " + list;
        return "";
    }
    const std::string threads = std::to_string(cpus.size());
    ::setenv("LP_NUM_THREADS", threads.c_str(), 0);
    return "pinned to cores " + list + " (LP_NUM_THREADS=" + std::getenv("LP_NUM_THREADS") + ")";
}

} // namespace

int main(int argc, char **argv)
{
    // --first-picture: only the two first-picture cases; --window: only the window's frame rates,
    // their split, the floors and the vsync case; --vsync: only the window's frame rates and the
    // vsync case; --floor: only the window's frame rates, their split and the floors (each for
    // alternating runs of two builds), and with --rom=TEXT beside any but the first only for the
    // ROMs whose label holds TEXT. --cores=LIST (or QV_BENCH_CORES) names the cores to pin to,
    // "all" for none.
    std::string only, cores, rom_text;
    if (const char *c = std::getenv("QV_BENCH_CORES"))
    {
        cores = c;
    }
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind("--cores=", 0) == 0)
        {
            cores = a.substr(8);
        }
        else if (a.rfind("--rom=", 0) == 0 && a.size() > 6)
        {
            rom_text = a.substr(6);
        }
        else if (a == "--first-picture" || a == "--window" || a == "--vsync" || a == "--floor")
        {
            only = a;
        }
        else
        {
            std::fprintf(stderr, "bench_stack: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const bool only_first = only == "--first-picture";
    const bool only_vsync = only == "--vsync";
    const bool only_floor = only == "--floor";
    const bool only_window = only == "--window" || only_vsync || only_floor;
    if (!rom_text.empty() && !only_window)
    {
        std::fprintf(stderr, "bench_stack: --rom goes with --window, --vsync or --floor\n");
        return 2;
    }
    std::string pin_error;
    const std::string pinned = pin_cores(cores, &pin_error);
    if (pinned.empty())
    {
        std::fprintf(stderr, "bench_stack: %s\n", pin_error.c_str());
        return 2;
    }
    std::printf("-- the whole stack %s; %s\n", pinned.c_str(), load_average().c_str());
    const fs::path roms = QV_TESTROMS_DIR;
    const fs::path dir = fs::path(QV_BINARY_DIR) / "bench_stack";
    fs::remove_all(dir);
    fs::create_directories(dir);

    // The first table: at 1x, headless, as this benchmark always measured.
    std::vector<Rom> first;
    for (const auto &[file, target] :
         {std::pair<const char *, double>{"FillRectangle16BPP320X240.N64", 180.0},
          {"Cycle1TextureRectangle16BPPRGBA16B320X240.N64", 240.0}})
    {
        Rom r{std::string(file) + " (draws once)", roms / file, {}, target};
        if (!fs::exists(r.path))
        {
            r.path.clear();
            r.missing = "not found in " + roms.string();
        }
        first.push_back(r);
    }
    const Rom rdp = built_rom(
        roms, dir, "RDP fill list every frame", "rdp_every_frame.z64", "BENCH RDP EVERY FRAME",
        std::string(draw_rdp) + built_roms::frame_loop(2, 18) + rdp_list, 180.0);
    const Rom cpu =
        built_rom(roms, dir, "CPU picture every frame", "cpu_every_frame.z64",
                  "BENCH CPU EVERY FRAME", built_roms::cpu_picture_every_frame(), 180.0);
    first.push_back(rdp);
    first.push_back(cpu);

    // The ROMs that draw every frame, at the default settings.
    std::vector<Rom> every;
    every.push_back(built_rom(roms, dir, "cube of RDP fill triangles, 32-bit",
                              "cube_fill_triangles.z64", "BENCH CUBE TRIANGLES",
                              built_roms::cube_fill_triangles_32(), 0));
    every.push_back(built_rom(roms, dir, "turning RDP fill triangle, 16-bit", "triangle_fill.z64",
                              "BENCH TRIANGLE FILL", built_roms::rotating_triangle(false), 0));
    every.push_back(built_rom(roms, dir, "turning RDP shaded triangle, 32-bit",
                              "triangle_shade.z64", "BENCH TRIANGLE SHADE",
                              built_roms::rotating_triangle(true), 0));
    every.push_back(built_rom(
        roms, dir,
        ("display list of " + std::to_string(built_roms::display_list_triangles()) +
         " textured depth-tested triangles")
            .c_str(),
        "display_list_cube.z64", "BENCH DISPLAY LIST", built_roms::display_list_cube(), 0));
    {
        Rom m{"Mandelbrot32BPP320X240 (CPU picture)", roms / "Mandelbrot32BPP320X240.N64", {}, 0};
        if (!fs::exists(m.path))
        {
            m.path.clear();
            m.missing = "not found in " + roms.string();
        }
        every.push_back(m);
    }
    every.push_back(rdp);
    every.push_back(cpu);
    every.push_back(built_rom(roms, dir, "cube of 1-cycle triangles in the blend colour",
                              "cube_blend_colour.z64", "BENCH CUBE BLEND COLOUR",
                              built_roms::cube_blend_colour_triangles(), 0));
    every.push_back(built_rom(roms, dir,
                              "scene of " + std::to_string(built_roms::scene_triangles) +
                                  " flat and Gouraud triangles from the CPU",
                              "scene_shaded.z64", "BENCH SCENE SHADED",
                              built_roms::scene_shaded_triangles(), 0));
    every.push_back(built_rom(roms, dir,
                              "scene of " + std::to_string(built_roms::textured_scene_triangles) +
                                  " textured depth-tested RDP triangles from the CPU",
                              "scene_textured.z64", "BENCH SCENE TEXTURED",
                              built_roms::scene_textured_z_triangles(), 0));
    every.push_back(built_rom(roms, dir,
                              "demo-shaped scene: " + std::to_string(built_roms::demo_lists) +
                                  " RDP lists a frame from the CPU",
                              "demo_scene.z64", "BENCH DEMO SCENE", built_roms::demo_shaped_scene(),
                              0));
    every.back().stands_for = &demo_3d;
    every.push_back(built_rom(roms, dir,
                              "SDK-shaped game: threads, messages, an idle thread and a graphics "
                              "task a frame",
                              "sdk_shaped.z64", "BENCH SDK SHAPED",
                              built_roms::sdk_shaped_program(), 0));
    every.back().core_goal = 15;
    every.push_back(built_rom(roms, dir,
                              "demo cube: textured depth-tested RDP triangles from the CPU",
                              "demo_cube.z64", "BENCH DEMO CUBE", built_roms::demo_cube(), 0));
    every.back().stands_for = &demo_cube;
    every.push_back(built_rom(
        roms, dir,
        "display list of " + std::to_string(built_roms::display_list_triangles()) +
            " textured fogged depth-tested 2-cycle triangles",
        "display_list_fog.z64", "BENCH DISPLAY LIST FOG", built_roms::display_list_cube(true), 0));
    if (!rom_text.empty())
    {
        std::erase_if(every,
                      [&](const Rom &r) { return r.label.find(rom_text) == std::string::npos; });
        if (every.empty())
        {
            std::fprintf(stderr, "bench_stack: no ROM's label holds %s\n", rom_text.c_str());
            return 2;
        }
    }

    auto core_of = [&](const std::vector<Rom> &table)
    {
        std::vector<double> fps;
        for (const Rom &r : table)
        {
            fps.push_back(r.path.empty() ? NAN : core_fps(dir, r.path));
        }
        return fps;
    };
    const Mode defaults = make_mode(dir, "defaults headless", "", 30, 390, 2);
    std::vector<double> core_every;
    if (!only_first && !only_window)
    {
        const std::vector<double> core_first = core_of(first);
        core_every = core_of(every);
        for (size_t i = 0; i < every.size(); ++i)
        {
            const Rom &r = every[i];
            if (r.core_goal <= 0)
            {
                continue;
            }
            const std::string what = "core alone (kolvinar-run, recompiler), " + r.label;
            if (r.path.empty() || std::isnan(core_every[i]))
            {
                bench::not_measured("bench_stack", what,
                                    r.path.empty() ? r.missing : "kolvinar-run failed",
                                    "times real time", bench::Better::Higher, r.core_goal);
                continue;
            }
            std::printf("%s: the core alone %.0f frames per second, %.1f times real time (%s)\n",
                        r.label.c_str(), core_every[i], core_every[i] / 60.0,
                        window_bench::load().c_str());
            bench::target("bench_stack", what, core_every[i] / 60.0, "times real time",
                          bench::Better::Higher, r.core_goal);
        }
        const Mode one = make_mode(dir, "1x headless (320 x 240)",
                                   "kolvinar-43screensize = \"320x240\"\n", 60, 1260, 3);
        run_mode(dir, one, first, core_first, -1, "whole stack");

        const std::vector<Figure> at_defaults = run_mode(dir, defaults, every, core_every, 0, "");
        // The cube's own target at defaults headless.
        const std::string what = "defaults headless, " + every[0].label;
        if (std::isnan(at_defaults[0].fps))
        {
            bench::not_measured("bench_stack", what, at_defaults[0].why, "frames/s",
                                bench::Better::Higher, 200);
        }
        else
        {
            bench::target("bench_stack", what, at_defaults[0].fps, "frames/s",
                          bench::Better::Higher, 200);
        }
    }
    if (!only_window)
    {
        first_picture(dir, defaults, every[3],
                      "first picture, defaults headless, " + every[3].label);
    }

    Mode window = make_mode(dir, "window at defaults (640 x 480 screen)", "", 30, 390, 2);
    const char *display = std::getenv("DISPLAY");
    std::unique_ptr<OwnXServer> x;
    if (display != nullptr && *display != '\0')
    {
        window.display = display;
        window.name = "window at defaults (DISPLAY " + window.display + ")";
    }
    else
    {
        x = std::make_unique<OwnXServer>("640x480x24");
        window.display = x->display;
    }
    if (window.display.empty())
    {
        std::printf("-- %s: not measured: %s\n", window.name.c_str(), x->why.c_str());
        for (const Rom &r : every)
        {
            bench::not_measured("bench_stack", "640 x 480 window at defaults, " + r.label, x->why,
                                "frames/s", bench::Better::Higher, 120);
        }
        if (!only_window)
        {
            bench::not_measured("bench_stack",
                                "first picture, window at defaults, " + every[3].label, x->why, "s",
                                bench::Better::Lower, 1.0);
        }
        return 0;
    }
    if (!only_first)
    {
        if (core_every.empty())
        {
            core_every.assign(every.size(), NAN);
        }
        std::printf("(%s)\n", load_average().c_str());
        const std::vector<Figure> unthrottled =
            run_mode(dir, window, every, core_every, 120, "640 x 480 window at defaults");
        std::printf("(%s)\n", load_average().c_str());
        if (!only_vsync)
        {
            Mode split = window;
            split.short_run = 60;
            split.long_run = 360;
            const std::vector<FrameShape> shapes = frame_split(dir, split, every);
            std::printf("(%s)\n", load_average().c_str());
            floors(dir, window.display, every, unthrottled, shapes);
            std::printf("(%s)\n", load_average().c_str());
        }
        if (only_floor)
        {
            return 0;
        }
        Mode vsync = make_mode(dir, "window at defaults, vsync on", "", 30, 390, 1, true);
        vsync.display = window.display;
        vsync_deviation(dir, vsync, every, unthrottled);
        if (only_vsync)
        {
            std::printf("(%s)\n", load_average().c_str());
            return 0;
        }

        // The default window of a 1280 x 720 screen (its own X server whatever DISPLAY is).
        OwnXServer wide("1280x720x24");
        Mode large = make_mode(dir, "window at defaults (1280 x 720 screen)", "", 30, 390, 2);
        large.display = wide.display;
        std::printf("(%s)\n", load_average().c_str());
        if (large.display.empty())
        {
            std::printf("-- %s: not measured: %s\n", large.name.c_str(), wide.why.c_str());
            for (const Rom &r : every)
            {
                bench::not_measured("bench_stack",
                                    "1280 x 720 screen's window at defaults, " + r.label, wide.why,
                                    "frames/s", bench::Better::Higher, 60);
            }
        }
        else
        {
            run_mode(dir, large, every, core_every, 60, "1280 x 720 screen's window at defaults");
        }
        std::printf("(%s)\n", load_average().c_str());
    }
    if (!only_window)
    {
        first_picture(dir, window, every[3],
                      "first picture, window at defaults, " + every[3].label);
    }
    return 0;
}
