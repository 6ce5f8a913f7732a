// The whole stack as a player runs it: quorvane_app with kolvinar_core at the default settings
// (vertical sync on, sound on), in a 640 x 480 window on an Xvfb of our own, the app pinned to
// four cores with Mesa's software rasteriser told to use four threads.
//
// Cases (frames per second of the frame loop as the frontend times it (QUORVANE_FRAME_SPLIT): the
// extra frames of a long run over a short one, divided by the extra time of their loops, so that
// neither the start-up nor the quit counts; both take seconds that move from run to run on a busy
// machine, more than the frames measured):
//   sound        a ROM whose CPU draws a new picture every frame, drawn at 1280 x 960 (the
//                rasteriser holds it below the display's rate): sound off, sound on with ALSA's
//                null PCM as the default device (an ~/.asoundrc of our own), and sound on with a
//                PulseAudio null sink (our own pulseaudio daemon, started here with its socket in
//                our folder, `pactl load-module module-null-sink`, ended by its PID). Target: sound
//                on reaches at least 90 % of sound off.
//   fast-forward sound on (ALSA's null PCM), normal play against fast-forward (the FAST_FORWARD
//                command on standard input at the start) on a ROM whose CPU draws a new picture
//                every frame: at the defaults, where fast-forward runs past the display's rate,
//                and drawn at 2560 x 1920, where the rasteriser holds both far below it. Target:
//                fast-forward at least 95 % of normal play (the spread of the runs; it should never
//                be slower).
// The runs of the cases being compared alternate, each figure the best of its runs. QV_BENCH_APP
// and QV_BENCH_CORE name other builds to measure; QV_BENCH_CPUS the cores (e.g. "4-7").
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench_target.h"
#include "support/app_process.h"
#include "support/xvfb.h"
#include "window_bench.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

using window_bench::four_cores;
using window_bench::load;
using window_bench::program;

const std::string app_path = program("QV_BENCH_APP", QUORVANE_APP);
const std::string core_path = program("QV_BENCH_CORE", KOLVINAR_CORE);

// A way of running the app: its configuration lines, its core options, its environment and
// what it reads on standard input.
struct Way
{
    std::string name;
    std::string config;
    std::string options;
    std::vector<std::string> env;
    std::string input;
};

struct Bench
{
    fs::path dir;
    std::string display;
    std::string cpus;
    fs::path rom;
    unsigned short_run = 60, long_run = 300;
};

// The frame loop of one run as the frontend timed it: the frames after the first and their
// seconds; no frames when the app failed.
struct Loop
{
    double frames = 0, seconds = 0;
};

Loop read_loop(const fs::path &file)
{
    std::istringstream text(app_process::read_file(file.string()));
    std::string line;
    while (std::getline(text, line))
    {
        std::istringstream in(line);
        std::string who;
        Loop l;
        if (in >> who && who == "frontend" && in >> l.frames >> l.seconds && l.seconds > 0)
            return l;
    }
    return {};
}

// The frame loop of one run of `frames` frames.
Loop run_loop(const Bench &b, const Way &w, unsigned frames)
{
    const fs::path data = b.dir / "data";
    fs::remove_all(data);
    const fs::path options = data / "quorvane" / "config" / "Kolvinar-Next";
    fs::create_directories(options);
    app_process::write_file((options / "Kolvinar-Next.opt").string(), w.options);
    const std::string cfg = (b.dir / "app.cfg").string();
    app_process::write_file(cfg, "load_dummy_on_core_shutdown = \"false\"\n"
                                 "config_save_on_exit = \"false\"\nstdin_cmd_enable = \"true\"\n" +
                                     w.config);
    const std::string input = (b.dir / "input.txt").string();
    app_process::write_file(input, w.input);
    const fs::path split = b.dir / "split.txt";
    fs::remove(split);
    std::vector<std::string> env = {"XDG_DATA_HOME=" + data.string(),
                                    "DISPLAY=" + b.display,
                                    "WAYLAND_DISPLAY=",
                                    "LP_NUM_THREADS=4",
                                    "HOME=" + (b.dir / "home").string(),
                                    "QUORVANE_FRAME_SPLIT=" + split.string()};
    env.insert(env.end(), w.env.begin(), w.env.end());
    // Standard input from the file: the shell's redirection, as app_process opens only the output.
    app_process::Process app({"/bin/sh", "-c", "exec taskset -c \"$0\" \"$@\" < \"$QV_INPUT\"",
                              b.cpus, app_path, "-L", core_path, "-c", cfg, b.rom.string(),
                              "--max-frames=" + std::to_string(frames)},
                             (b.dir / (w.name + ".txt")).string(),
                             [&]
                             {
                                 env.push_back("QV_INPUT=" + input);
                                 return env;
                             }());
    if (!app.started() || !app.wait_exit(180s) || app.exit_code() != 0)
        return {};
    return read_loop(split);
}

// Frames per second of each way (the first frames taken out), runs alternating between the ways;
// NaN for a way whose app failed.
std::vector<double> compare(const Bench &b, const std::vector<Way> &ways, unsigned repeats)
{
    std::vector<Loop> shortest(ways.size(), Loop{0, INFINITY}),
        longest(ways.size(), Loop{0, INFINITY});
    std::vector<bool> failed(ways.size(), false);
    for (unsigned r = 0; r < repeats; r++)
        for (size_t i = 0; i < ways.size(); i++)
        {
            const Loop s = run_loop(b, ways[i], b.short_run);
            const Loop l = run_loop(b, ways[i], b.long_run);
            if (s.frames <= 0 || l.frames <= s.frames)
                failed[i] = true;
            if (s.seconds < shortest[i].seconds)
                shortest[i] = s;
            if (l.seconds < longest[i].seconds)
                longest[i] = l;
        }
    std::vector<double> fps(ways.size(), NAN);
    for (size_t i = 0; i < ways.size(); i++)
    {
        if (!failed[i])
            fps[i] = (longest[i].frames - shortest[i].frames) /
                     std::max(longest[i].seconds - shortest[i].seconds, 0.05);
        std::printf("  %-40s %s frames a second\n", ways[i].name.c_str(),
                    bench::figure(fps[i]).c_str());
    }
    std::fflush(stdout);
    return fps;
}

// Our own PulseAudio daemon with a null sink as its default, its socket in `dir`; ended by its PID.
struct OwnPulse
{
    std::unique_ptr<app_process::Process> daemon;
    std::string server, why;

    explicit OwnPulse(const fs::path &dir)
    {
        const fs::path run = dir / "pulse";
        fs::create_directories(run / "home");
        const std::string socket = (run / "native").string();
        const std::vector<std::string> env = {"HOME=" + (run / "home").string(),
                                              "XDG_RUNTIME_DIR=" + run.string(),
                                              "XDG_CONFIG_HOME=" + (run / "home").string()};
        daemon = std::make_unique<app_process::Process>(
            std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "--daemonize=no",
                                     "--exit-idle-time=-1", "--disable-shm=yes",
                                     "--load=module-native-protocol-unix socket=" + socket +
                                         " auth-anonymous=1"},
            (run / "daemon.txt").string(), env);
        if (!daemon->started() || access("/usr/bin/pactl", X_OK) != 0)
        {
            why = "pulseaudio or pactl is not installed";
            return;
        }
        if (!app_process::wait_until([&] { return fs::exists(socket) || daemon->ended(); }, 20s) ||
            daemon->ended())
        {
            why = "pulseaudio did not start (see " + (run / "daemon.txt").string() + ")";
            return;
        }
        server = "unix:" + socket;
        for (const char *step :
             {"load-module module-null-sink sink_name=bench_null", "set-default-sink bench_null"})
        {
            const std::string cmd = std::string("PULSE_SERVER='") + server + "' pactl " + step +
                                    " >> '" + (run / "pactl.txt").string() + "' 2>&1";
            if (std::system(cmd.c_str()) != 0)
            {
                why = std::string("pactl ") + step + " failed";
                server.clear();
                return;
            }
        }
    }
    ~OwnPulse()
    {
        if (daemon && daemon->running())
        {
            daemon->signal(SIGTERM);
            daemon->wait_exit(10s);
        }
    }
};

} // namespace

int main()
{
    Bench b;
    b.dir = fs::path(QV_BINARY_DIR) / "bench_play";
    fs::remove_all(b.dir);
    fs::create_directories(b.dir / "home");
    b.cpus = four_cores();
    // ALSA's null PCM as the user's default device, over the system's configuration.
    app_process::write_file((b.dir / "home" / ".asoundrc").string(),
                            "pcm.!default {\n    type null\n}\n");

    testsupport::Xvfb x;
    const char *sound_goal_text = "sound on against sound off, 640 x 480 window, vsync on";
    const char *ff_goal_text = "fast-forward against normal play, 640 x 480 window, vsync on";
    if (!x.start())
    {
        for (const char *what : {"ALSA null PCM", "PulseAudio null sink"})
            bench::not_measured("bench_play", std::string(sound_goal_text) + ", " + what,
                                "Xvfb did not start", "%", bench::Better::Higher, 90);
        return 1;
    }
    b.display = x.display();
    std::printf("bench_play: cores %s, %s\n", b.cpus.c_str(), load().c_str());

    const std::string on = "audio_enable = \"true\"\n";
    const std::vector<std::string> alsa_env = {"SDL_AUDIODRIVER=alsa"};
    int status = 0;

    // Sound: a ROM whose CPU draws a new picture every frame, drawn at 1280 x 960 so that the
    // rasteriser holds it below the display's rate (sound does not pace it then).
    b.rom = fs::path(QV_TESTROMS_DIR) / "Mandelbrot32BPP320X240.N64";
    b.short_run = 20;
    b.long_run = 100;
    const std::string large = "kolvinar-43screensize = \"1280x960\"\n";
    {
        OwnPulse pulse(b.dir);
        std::vector<Way> ways = {{"sound off", "audio_enable = \"false\"\n", large, {}, ""},
                                 {"sound on, ALSA null PCM", on, large, alsa_env, ""}};
        if (!pulse.server.empty())
            ways.push_back({"sound on, PulseAudio null sink",
                            on,
                            large,
                            {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + pulse.server},
                            ""});
        std::printf("-- sound (%s, %s)\n", b.rom.filename().c_str(), load().c_str());
        const std::vector<double> fps = compare(b, ways, 2);
        const double off = fps[0];
        bench::target("bench_play", std::string(sound_goal_text) + ", ALSA null PCM",
                      fps[1] / off * 100.0, "%", bench::Better::Higher, 90);
        if (pulse.server.empty())
            bench::not_measured("bench_play",
                                std::string(sound_goal_text) + ", PulseAudio null sink", pulse.why,
                                "%", bench::Better::Higher, 90);
        else
            bench::target("bench_play", std::string(sound_goal_text) + ", PulseAudio null sink",
                          fps[2] / off * 100.0, "%", bench::Better::Higher, 90);
        status |= std::isnan(off) || std::isnan(fps[1]);
    }

    // Fast-forward, sound on: a ROM whose CPU draws a new picture every frame, at the defaults and
    // drawn at 2560 x 1920.
    b.rom = fs::path(QV_TESTROMS_DIR) / "Mandelbrot32BPP320X240.N64";
    for (const auto &[label, options, short_run, long_run] :
         {std::tuple<const char *, const char *, unsigned, unsigned>{"at defaults", "", 60, 300},
          {"drawn at 2560 x 1920", "kolvinar-43screensize = \"2560x1920\"\n", 10, 40}})
    {
        b.short_run = short_run;
        b.long_run = long_run;
        std::printf("-- fast-forward, %s (%s, %s)\n", label, b.rom.filename().c_str(),
                    load().c_str());
        const std::vector<Way> ways = {{"normal play", on, options, alsa_env, ""},
                                       {"fast-forward", on, options, alsa_env, "FAST_FORWARD\n"}};
        const std::vector<double> fps = compare(b, ways, 2);
        bench::target("bench_play", std::string(ff_goal_text) + ", " + label,
                      fps[1] / fps[0] * 100.0, "%", bench::Better::Higher, 95);
        status |= std::isnan(fps[0]) || std::isnan(fps[1]);
    }
    std::printf("bench_play: done, %s\n", load().c_str());
    return status;
}
