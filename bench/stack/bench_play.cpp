// The whole stack as a player runs it: quorvane_app with kolvinar_core at the default settings
// (vertical sync on, sound on), in a 640 x 480 window on an Xvfb of our own, the app pinned to
// four cores with Mesa's software rasteriser told to use four threads.
//
// The ROM: built here (bench/stack/built_roms.h, as bench_stack builds its ROMs), its CPU draws a
// new picture every frame and it plays a tone through the audio interface as a game plays its
// sound, so that sound on carries the core's samples through the frontend's resampler, rate
// control and blocking writes to the device. (The RDP test ROMs play no sound: with them, sound on
// only opened a device that played silence.)
//
// Frames per second of the frame loop as the frontend times it (QUORVANE_FRAME_SPLIT): the extra
// frames of a long run over a short one, divided by the extra time of their loops, so that neither
// the start-up nor the quit counts; both take seconds that move from run to run on a busy machine,
// more than the frames measured. The start: the short run's frames after the first over its loop's
// time, which holds what the first second of a game waits for (the slowest of the short runs: a
// sound device that starts late stalls some starts and not others).
// Cases, sound off against sound on with ALSA's null PCM as the default device (an ~/.asoundrc of
// our own) and with a PulseAudio null sink (our own pulseaudio daemon, started here with its
// socket in our folder, `pactl load-module module-null-sink`, ended by its PID):
//   sound        at the defaults, where the display's rate (60 Hz) paces sound off: sound on keeps
//                that pace, at the start and after it. Target: at least 90 % of sound off.
//   sound's cost vsync off and drawn large: at the first of 2560 x 1920, 3840 x 2880 and
//                5120 x 3840 where the rasteriser holds sound off below 80 % of the content's rate
//                (60 Hz), so that neither the display nor the sound's blocking writes pace it and
//                the figure is what sound costs the frame (a faster machine needs a larger picture
//                for that; the case's own runs of sound off decide, a larger size following when
//                they run faster than the probe's). Target: at least 90 % of sound off; not
//                measured when sound off runs above 80 % of the content's rate at the largest size.
//   fast-forward sound on (ALSA's null PCM), normal play against fast-forward (the FAST_FORWARD
//                command on standard input at the start): at the defaults, where fast-forward runs
//                past the display's rate, and drawn at the same large size, where the rasteriser
//                holds both below it. Target: fast-forward at least 95 % of normal play (the spread
//                of the runs; it should never be slower).
// The runs of the ways being compared alternate, each loop from the best of its runs.
// QV_BENCH_APP and QV_BENCH_CORE name other builds to measure; QV_BENCH_CPUS the cores (e.g.
// "4-7").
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
#include "built_roms.h"
#include "rom_build.h"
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

// A way's frames per second: of the loop (the long run's extra frames over the short run's, the
// best of each) and of the slowest short run's loop alone (the start, where a stall in any run
// shows). NaN when its app failed.
struct Rate
{
    double loop = NAN, start = NAN;
};

// Each way's rate, runs alternating between the ways.
std::vector<Rate> compare(const Bench &b, const std::vector<Way> &ways, unsigned repeats)
{
    std::vector<Loop> shortest(ways.size(), Loop{0, INFINITY}),
        longest(ways.size(), Loop{0, INFINITY}), slowest_start(ways.size(), Loop{0, 0});
    std::vector<bool> failed(ways.size(), false);
    // Each way's time on the pinned cores, and what the hypervisor took of it.
    std::vector<window_bench::CpuUse> used(ways.size());
    for (unsigned r = 0; r < repeats; r++)
        for (size_t i = 0; i < ways.size(); i++)
        {
            const window_bench::CpuUse before = window_bench::pinned_use();
            const Loop s = run_loop(b, ways[i], b.short_run);
            const Loop l = run_loop(b, ways[i], b.long_run);
            const window_bench::CpuUse after = window_bench::pinned_use();
            used[i].running += after.running - before.running;
            used[i].stolen += after.stolen - before.stolen;
            if (s.frames <= 0 || l.frames <= s.frames)
                failed[i] = true;
            if (s.seconds < shortest[i].seconds)
                shortest[i] = s;
            if (s.seconds > slowest_start[i].seconds)
                slowest_start[i] = s;
            if (l.seconds < longest[i].seconds)
                longest[i] = l;
        }
    std::vector<Rate> rates(ways.size());
    for (size_t i = 0; i < ways.size(); i++)
    {
        if (!failed[i])
        {
            rates[i].loop = (longest[i].frames - shortest[i].frames) /
                            std::max(longest[i].seconds - shortest[i].seconds, 0.05);
            rates[i].start = slowest_start[i].frames / slowest_start[i].seconds;
        }
        std::printf("  %-40s %s frames a second, %s in its first %u frames (slowest; %s)\n",
                    ways[i].name.c_str(), bench::figure(rates[i].loop).c_str(),
                    bench::figure(rates[i].start).c_str(), b.short_run,
                    window_bench::steal({}, used[i]).c_str());
    }
    std::fflush(stdout);
    return rates;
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

// The target of one figure against another in percent; not measured when either run failed.
void percent_target(const std::string &what, double measured, double against, double goal)
{
    if (std::isnan(measured) || std::isnan(against))
        bench::not_measured("bench_play", what, "the app failed (see " QV_BINARY_DIR "/bench_play)",
                            "%", bench::Better::Higher, goal);
    else
        bench::target("bench_play", what, measured / against * 100.0, "%", bench::Better::Higher,
                      goal);
}

const char *const sound_goal = "sound on against sound off, 640 x 480 window";
const char *const ff_goal = "fast-forward against normal play, 640 x 480 window, vsync on";
const char *const devices[] = {"ALSA null PCM", "PulseAudio null sink"};

// The sound cases: sound off, then sound on with each device; the targets of the devices measured.
// False, with no targets, when sound off was not held at or below `content_share_max` of the
// content's rate and `last_try` is not set (a larger picture is to be tried).
bool sound_case(const Bench &b, const OwnPulse &pulse, const std::string &config,
                const std::string &options, const std::string &label, bool start_too,
                double content_share_max, bool last_try, int &status)
{
    const std::string on = config + "audio_enable = \"true\"\n";
    std::vector<Way> ways = {
        {"sound off", config + "audio_enable = \"false\"\n", options, {}, ""},
        {"sound on, ALSA null PCM", on, options, {"SDL_AUDIODRIVER=alsa"}, ""}};
    if (!pulse.server.empty())
        ways.push_back({"sound on, PulseAudio null sink",
                        on,
                        options,
                        {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + pulse.server},
                        ""});
    std::printf("-- sound, %s (%s, %s)\n", label.c_str(), b.rom.filename().c_str(), load().c_str());
    const std::vector<Rate> rates = compare(b, ways, 3);
    status |= std::isnan(rates[0].loop) || std::isnan(rates[1].loop);
    const double off = rates[0].loop;
    std::string held;
    if (content_share_max > 0 && off > 60.0 * content_share_max)
    {
        held = "sound off ran at " + bench::figure(off) +
               " frames a second, not held below the content's rate by the rasteriser";
        if (!last_try)
        {
            std::printf("  %s: a larger picture follows\n", held.c_str());
            return false;
        }
    }
    for (size_t d = 0; d < 2; d++)
    {
        const std::string what = std::string(sound_goal) + ", " + label + ", " + devices[d];
        const std::string why = d + 1 < ways.size() ? held : pulse.why;
        if (!why.empty())
        {
            bench::not_measured("bench_play", what, why, "%", bench::Better::Higher, 90);
            if (start_too)
                bench::not_measured("bench_play", what + ", first frames", why, "%",
                                    bench::Better::Higher, 90);
            continue;
        }
        percent_target(what, rates[d + 1].loop, off, 90);
        if (start_too)
            percent_target(what + ", first frames", rates[d + 1].start, rates[0].start, 90);
    }
    return true;
}

const char *const large_sizes[] = {"2560x1920", "3840x2880", "5120x3840"};
const size_t large_count = sizeof(large_sizes) / sizeof(large_sizes[0]);

std::string size_option(size_t i)
{
    return std::string("kolvinar-43screensize = \"") + large_sizes[i] + "\"\n";
}

// The first of the large sizes at which a run of sound off, vsync off, is held at or below
// `content_share_max` of the content's rate (the largest when none is).
size_t held_size(const Bench &b, double content_share_max)
{
    for (size_t i = 0; i + 1 < large_count; i++)
    {
        std::printf("-- the size for the large cases: %s (%s)\n", large_sizes[i], load().c_str());
        const Way off = {"sound off, vsync off",
                         "video_vsync = \"false\"\naudio_enable = \"false\"\n",
                         size_option(i),
                         {},
                         ""};
        const double rate = compare(b, {off}, 1)[0].loop;
        if (!std::isnan(rate) && rate <= 60.0 * content_share_max)
            return i;
    }
    return large_count - 1;
}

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
    std::string why;
    if (x.start())
        b.rom = rom_build::build(QV_TESTROMS_DIR, b.dir, "cpu_picture_tone.z64", "BENCH CPU TONE",
                                 built_roms::cpu_picture_and_tone(), &why);
    else
        why = "Xvfb did not start";
    if (b.rom.empty())
    {
        for (const char *label : {"at defaults", "vsync off, drawn large"})
            for (const char *device : devices)
                bench::not_measured("bench_play",
                                    std::string(sound_goal) + ", " + label + ", " + device, why,
                                    "%", bench::Better::Higher, 90);
        for (const char *label : {"at defaults", "drawn large"})
            bench::not_measured("bench_play", std::string(ff_goal) + ", " + label, why, "%",
                                bench::Better::Higher, 95);
        return 1;
    }
    b.display = x.display();
    std::printf("bench_play: cores %s, %s\n", b.cpus.c_str(), load().c_str());
    int status = 0;
    std::string large;
    {
        OwnPulse pulse(b.dir);
        b.short_run = 60;
        b.long_run = 300;
        sound_case(b, pulse, "", "", "at defaults", true, 0, true, status);
        b.short_run = 20;
        b.long_run = 100;
        // The probe's size, or a larger one when the case's own runs of sound off go faster
        // (the machine's load moves between runs).
        for (size_t i = held_size(b, 0.8); i < large_count; i++)
        {
            large = size_option(i);
            std::printf("-- drawn at %s\n", large_sizes[i]);
            if (sound_case(b, pulse, "video_vsync = \"false\"\n", large, "vsync off, drawn large",
                           false, 0.8, i + 1 == large_count, status))
                break;
        }
    }

    // Fast-forward, sound on: at the defaults and drawn large.
    const std::string on = "audio_enable = \"true\"\n";
    const std::vector<std::string> alsa_env = {"SDL_AUDIODRIVER=alsa"};
    for (const auto &[label, options, short_run, long_run] :
         {std::tuple<const char *, std::string, unsigned, unsigned>{"at defaults", "", 60, 300},
          {"drawn large", large, 10, 40}})
    {
        b.short_run = short_run;
        b.long_run = long_run;
        std::printf("-- fast-forward, %s (%s, %s)\n", label, b.rom.filename().c_str(),
                    load().c_str());
        const std::vector<Way> ways = {{"normal play", on, options, alsa_env, ""},
                                       {"fast-forward", on, options, alsa_env, "FAST_FORWARD\n"}};
        const std::vector<Rate> rates = compare(b, ways, 3);
        percent_target(std::string(ff_goal) + ", " + label, rates[1].loop, rates[0].loop, 95);
        status |= std::isnan(rates[0].loop) || std::isnan(rates[1].loop);
    }
    std::printf("bench_play: done, %s\n", load().c_str());
    return status;
}
