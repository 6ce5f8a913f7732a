// Guest instructions per host second of the pure and the cached interpreter and the recompiler on
// CPU-bound loops, and the ratio to the console's own rate (93.75 MHz, two Count cycles per
// instruction); the Mandelbrot test ROM from power-on to frame 240 on each; every test ROM and the
// ROMs the benchmarks make for 240 frames on each engine (times real time, the first frame's cost,
// the share of host time in reads of the registers outside RDRAM); and on the recompiler, the host
// time of a frame of a guest stuck returning into a TLB refill against a normal frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <x86intrin.h>

#include "bench_target.h"
#include "device/device.h"
#include "device/memory/memory.h"
#include "device/r4300/new_dynarec/dynarec_internal.h"
#include "main/main.h"
#include "r4300_harness.h"
#include "support/damaged_roms.h"
#include "vantric.h"

using namespace r4300test;

namespace
{

struct Loop
{
    const char *name;
    std::vector<uint32_t> words; // placed at 0x80001000
    uint64_t setup;              // instructions before the loop (and the two of the exit)
    uint64_t per_iteration;
};

// 16,777,216 iterations (enough that the engines' own start-up, the recompiler's translation cache
// above all, is small beside the loop) of integer arithmetic with a store, a load and a branch.
const uint64_t ITERATIONS = 1ull << 24;
const Loop integer_loop = {
    "integer",
    {0x3c080100, 0x3c048000, 0x34848000, 0x25290003, 0x01495026, 0x00095880, 0x016a6021, 0xac8c0000,
     0x8c8d0000, 0x01a97023, 0x01cc782b, 0x2508ffff, 0x1500fff6, 0x030fc021, 0x3c1bbff0,
     0xaf600000},
    3 + 2,
    11,
};

// As many iterations of single-precision arithmetic, a compare and a conversion.
const Loop float_loop = {
    "float",
    {0x3c080100, 0x3c093f80, 0x44890000, 0x3c0a3f00, 0x448a1000, 0x46020102, 0x46022180, 0x46003201,
     0x4602403c, 0x46004286, 0x2508ffff, 0x1500fff9, 0x46003321, 0x3c1bbff0, 0xaf600000},
    5 + 2,
    8,
};

double run_once(const Loop &loop, unsigned mode)
{
    TestMachine m(mode == EMUMODE_DYNAREC);
    m.power_on(mode);
    for (size_t i = 0; i < loop.words.size(); ++i)
    {
        m.write_word(0x1000 + uint32_t(4 * i), loop.words[i]);
    }
    const auto t0 = std::chrono::steady_clock::now();
    m.run_prepared(mode, 0x7FFFFFFF);
    const auto t1 = std::chrono::steady_clock::now();
    if (m.guard_hit)
    {
        std::fprintf(stderr, "loop did not finish\n");
        return 0;
    }
    const double instructions = double(loop.setup + loop.per_iteration * ITERATIONS);
    return instructions / std::chrono::duration<double>(t1 - t0).count();
}

// The Mandelbrot test ROM through the core's entry points: emulated seconds per host second.
const char *rom_cpu_option = "cached_interpreter";

bool rom_environment(unsigned cmd, void *data)
{
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_GET_VARIABLE:
        {
            auto *var = static_cast<vexa_variable *>(data);
            if (std::strcmp(var->key, "kolvinar-cpucore") == 0)
            {
                var->value = rom_cpu_option;
                return true;
            }
            return false;
        }
        case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
            *static_cast<const char **>(data) = "/tmp";
            return true;
        case VEXA_ENVIRONMENT_SET_PIXEL_FORMAT:
        case VEXA_ENVIRONMENT_SET_VARIABLES:
        case VEXA_ENVIRONMENT_SET_CONTROLLER_INFO:
        case VEXA_ENVIRONMENT_SET_SUBSYSTEM_INFO:
        case VEXA_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            return true;
        default:
            return false;
    }
}

void rom_video(const void *, unsigned, unsigned, size_t) {}

size_t rom_audio(const int16_t *, size_t frames)
{
    return frames;
}

void rom_poll(void) {}

int16_t rom_input(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

std::vector<unsigned char> read_rom(const char *name)
{
    const char *dir = std::getenv("QV_TESTROMS_DIR");
    const std::string path = std::string(dir != nullptr ? dir : QV_TESTROMS_DIR) + "/" + name;
    std::vector<unsigned char> rom;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
    {
        return rom;
    }
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    {
        rom.insert(rom.end(), buf, buf + n);
    }
    std::fclose(f);
    return rom;
}

// Runs `measure` in a child process, so that each measurement starts from a fresh core, and returns
// the number it wrote back, or `failed` when the child did not write one.
template <typename Measure>
double in_child(double failed, Measure measure)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        return failed;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        const double value = measure();
        const ssize_t w = write(fds[1], &value, sizeof(value));
        _exit(w == sizeof(value) ? 0 : 1);
    }
    close(fds[1]);
    double value = failed;
    if (pid < 0 || read(fds[0], &value, sizeof(value)) != sizeof(value))
    {
        value = failed;
    }
    close(fds[0]);
    if (pid > 0)
    {
        waitpid(pid, nullptr, 0);
    }
    return value;
}

// The same for a record of figures (trivially copyable); `failed` when the child wrote none.
template <typename Figures, typename Measure>
Figures figures_in_child(const Figures &failed, Measure measure)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        return failed;
    }
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        const Figures value = measure();
        const ssize_t w = write(fds[1], &value, sizeof(value));
        _exit(w == sizeof(value) ? 0 : 1);
    }
    close(fds[1]);
    Figures value = failed;
    if (pid < 0 || read(fds[0], &value, sizeof(value)) != sizeof(value))
    {
        value = failed;
    }
    close(fds[0]);
    if (pid > 0)
    {
        waitpid(pid, nullptr, 0);
    }
    return value;
}

// The core on `cpu`, with the recompiler's mask of register-map refinements `refine`.
void start_core(const char *cpu, int refine)
{
    rom_cpu_option = cpu;
    refine_passes_enabled = refine;
    vexa_set_environment(rom_environment);
    vexa_set_video_refresh(rom_video);
    vexa_set_audio_sample_batch(rom_audio);
    vexa_set_input_poll(rom_poll);
    vexa_set_input_state(rom_input);
    vexa_init();
}

// Emulated seconds per host second of `frames` frames of the Mandelbrot ROM on `cpu`.
double rom_ratio(const char *cpu, const std::vector<unsigned char> &rom, long frames, int refine)
{
    return in_child(
        0,
        [&]
        {
            start_core(cpu, refine);
            vexa_game_info game = {"Mandelbrot32BPP320X240.N64", rom.data(), rom.size(), nullptr};
            double ratio = 0;
            if (vexa_load_game(&game))
            {
                vexa_system_av_info av;
                vexa_get_system_av_info(&av);
                const auto t0 = std::chrono::steady_clock::now();
                for (long i = 0; i < frames; ++i)
                {
                    vexa_run();
                }
                const double host =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                ratio = (frames / av.timing.fps) / host;
                vexa_unload_game();
            }
            vexa_deinit();
            return ratio;
        });
}

// `only`, when given, names the one engine to measure (for profiling).
void bench_rom(const char *only)
{
    const std::vector<unsigned char> rom = read_rom("Mandelbrot32BPP320X240.N64");
    if (rom.empty())
    {
        std::printf("bench_r4300 Mandelbrot: the test ROM is missing, skipped\n");
        return;
    }
    struct Engine
    {
        const char *cpu;
        int refine;
        const char *label;
    };
    const Engine engines[] = {
        {"pure_interpreter", REFINE_ALL, "pure_interpreter"},
        {"cached_interpreter", REFINE_ALL, "cached_interpreter"},
        {"dynamic_recompiler", 0, "dynarec, no map refinements"},
        {"dynamic_recompiler", REFINE_ALL, "dynamic_recompiler"},
    };
    for (const Engine &e : engines)
    {
        if (only != nullptr && std::strcmp(only, e.label) != 0)
        {
            continue;
        }
        double best = 0;
        for (int rep = 0; rep < 3; ++rep)
        {
            const double r = rom_ratio(e.cpu, rom, 240, e.refine);
            best = r > best ? r : best;
        }
        std::printf("bench_r4300 Mandelbrot %-28s %.2f emulated seconds per host second\n", e.label,
                    best);
        if (std::strcmp(e.label, "dynamic_recompiler") == 0)
        {
            bench::target("bench_r4300",
                          "Mandelbrot on the recompiler, power-on to frame 240 (best of 3)", best,
                          "x", bench::Better::Higher, 60);
        }
    }
}

// The host seconds a frame of `rom` takes on the recompiler, averaged over `frames` frames after
// two frames of start-up, in a child process (a fresh core); a negative value when it did not run.
double recompiler_frame_seconds(const std::vector<unsigned char> &rom, long frames)
{
    return in_child(
        -1,
        [&]
        {
            start_core("dynamic_recompiler", REFINE_ALL);
            vexa_game_info game = {nullptr, rom.data(), rom.size(), nullptr};
            double seconds = -1;
            if (vexa_load_game(&game))
            {
                vexa_run();
                vexa_run();
                const uint32_t *cp0 = r4300_cp0_regs(&g_dev.r4300.cp0);
                const uint32_t count = cp0[CP0_COUNT_REG];
                const auto t0 = std::chrono::steady_clock::now();
                for (long i = 0; i < frames; ++i)
                {
                    vexa_run();
                }
                seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                    double(frames);
                // Only frames the machine ran through count: one that stopped would look fast.
                const double ran = double(cp0[CP0_COUNT_REG] - count);
                if (!g_EmulatorRunning ||
                    ran < 0.9 * double(frames) * g_dev.r4300.cp0.frame_bound_delay)
                {
                    seconds = -1;
                }
                vexa_unload_game();
            }
            vexa_deinit();
            return seconds;
        });
}

// A game whose code runs into unmapped memory, its exception vectors returning straight into the
// fault (a TLB refill at every return), against the same cartridge running normally: the host time
// of a frame of each on the recompiler, and their ratio. Goal: the stuck guest's frame costs no
// more than a normal one.
void bench_exception_loop()
{
    const char *what = "recompiler, frame of a guest stuck in a TLB refill loop / normal frame";
    const std::vector<unsigned char> good = read_rom("CPUADD.N64");
    if (good.size() < 0x1000)
    {
        bench::not_measured("bench_r4300", what, "CPUADD.N64 missing", "", bench::Better::Lower,
                            1.0);
        return;
    }
    const auto with_boot_code = [&good](const std::vector<uint32_t> &words)
    {
        std::vector<unsigned char> rom = good;
        for (size_t i = 0; i < words.size(); ++i)
        {
            for (int b = 0; b < 4; ++b)
            {
                rom[0x40 + 4 * i + b] = (unsigned char)(words[i] >> (24 - 8 * b));
            }
        }
        return rom;
    };
    // The damaged game: ERET at both vectors, a jump to 0x00400000.
    const std::vector<unsigned char> stuck = with_boot_code(std::vector<uint32_t>(
        std::begin(damaged_roms::kUnmappedEntryLoop), std::end(damaged_roms::kUnmappedEntryLoop)));
    // The same loop with a handler that counts its visits at 0x00310000 before its ERET (no goal:
    // every turn runs).
    const uint32_t counting_handler[] = {
        0x3C1AA031, // lui $k0, 0xA031
        0x8F5B0000, // lw $k1, 0($k0)
        0x277B0001, // addiu $k1, $k1, 1
        0xAF5B0000, // sw $k1, 0($k0)
        0x42000018, // eret
    };
    std::vector<uint32_t> boot = {0x3C088000}; // lui $t0, 0x8000
    for (size_t i = 0; i < std::size(counting_handler); ++i)
    {
        const uint32_t w = counting_handler[i];
        boot.push_back(0x3C090000 | (w >> 16));               // lui $t1, hi
        boot.push_back(0x35290000 | (w & 0xFFFF));            // ori $t1, $t1, lo
        boot.push_back(0xAD090000 | uint32_t(4 * i));         // sw $t1, 4i($t0)
        boot.push_back(0xAD090000 | uint32_t(0x180 + 4 * i)); // sw $t1, 0x180+4i($t0)
    }
    boot.insert(boot.end(), {0x3C0A0040, 0x01400008, 0x00000000}); // lui $t2, 0x0040; jr $t2; nop
    const std::vector<unsigned char> counting = with_boot_code(boot);

    const long frames = 60;
    double normal = -1, looping = -1, counted = -1;
    const auto keep_best = [](double &best, double t)
    { best = t > 0 && (best < 0 || t < best) ? t : best; };
    for (int rep = 0; rep < 3; ++rep)
    {
        keep_best(normal, recompiler_frame_seconds(good, frames));
        keep_best(looping, recompiler_frame_seconds(stuck, frames));
        keep_best(counted, recompiler_frame_seconds(counting, frames));
    }
    if (normal <= 0 || looping <= 0)
    {
        bench::not_measured("bench_r4300", what, "a ROM did not run its frames", "",
                            bench::Better::Lower, 1.0);
        return;
    }
    std::printf("bench_r4300 exception loop: %.2f us a frame, normal frame %.2f us (%ld frames, "
                "best of 3 runs)\n",
                looping * 1e6, normal * 1e6, frames);
    if (counted > 0)
    {
        std::printf("bench_r4300 exception loop, a handler that counts its visits: %.2f us a frame "
                    "(%.2f normal frames)\n",
                    counted * 1e6, counted / normal);
    }
    bench::target("bench_r4300", what, looping / normal, "", bench::Better::Lower, 1.0);
}

// The time spent in reads of the registers outside RDRAM (the core's handlers for them, timed with
// the time-stamp counter around each call) and how many there were.
uint64_t mmio_ticks = 0;
uint64_t mmio_reads = 0;
mem_handler mmio_original[0x2000];

void timed_read(void *opaque, uint32_t address, uint32_t *value)
{
    const uint64_t t0 = __rdtsc();
    const mem_handler &h = mmio_original[(address >> 16) & 0x1FFF];
    h.read32(opaque, address, value);
    mmio_ticks += __rdtsc() - t0;
    ++mmio_reads;
}

struct RomFigures
{
    double ratio;    // emulated seconds per host second over the frames
    double first_ms; // host time of the first frame and of the second
    double second_ms;
    double first_cpu_ms; // the same in the thread's processor time (the load moves it less)
    double second_cpu_ms;
    double mmio_share; // of the host time, in the reads of registers outside RDRAM
    double mmio_reads;
    double skipped; // share of Count that polling loops skipped
    double at_vi;   // share of frames that ended at a vertical interrupt
    double idling;  // share of frames that ended in a jump to itself (the engines' idle skip)
};

double thread_cpu_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Whether the processor stands at a jump to itself with an empty delay slot in RDRAM (the loop
// every engine's idle skip takes to the next event at once).
bool in_jump_to_itself()
{
    const uint32_t pc = *r4300_pc(&g_dev.r4300);
    const uint32_t offset = pc & 0x1FFFFFFFu;
    if ((pc >> 30) != 2 || offset + 8 > g_dev.rdram.dram_size)
    {
        return false;
    }
    const uint32_t *ram = g_dev.rdram.dram;
    const uint32_t word = ram[offset / 4];
    const uint32_t target = (pc & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2);
    return (word >> 26) == 2 && target == pc && ram[offset / 4 + 1] == 0;
}

// `frames` frames of `rom` on `cpu` from power-on, in a fresh core.
RomFigures rom_figures(const char *cpu, const std::vector<unsigned char> &rom, long frames)
{
    const double nan = std::nan("");
    const RomFigures failed = {nan, nan, nan, nan, nan, nan, nan, nan, nan, nan};
    return figures_in_child(
        failed,
        [&]
        {
            start_core(cpu, REFINE_ALL);
            vexa_game_info game = {nullptr, rom.data(), rom.size(), nullptr};
            RomFigures f = failed;
            if (vexa_load_game(&game))
            {
                vexa_system_av_info av;
                vexa_get_system_av_info(&av);
                const uint64_t bound_frames = main_frames_without_vi();
                const auto t0 = std::chrono::steady_clock::now();
                const uint64_t c0 = __rdtsc();
                auto t = t0;
                double cpu = thread_cpu_ms();
                long idle_frames = 0;
                for (long i = 0; i < frames; ++i)
                {
                    vexa_run();
                    const auto now = std::chrono::steady_clock::now();
                    if (i < 2)
                    {
                        (i == 0 ? f.first_ms : f.second_ms) =
                            std::chrono::duration<double, std::milli>(now - t).count();
                        const double c = thread_cpu_ms();
                        (i == 0 ? f.first_cpu_ms : f.second_cpu_ms) = c - cpu;
                        cpu = c;
                    }
                    if (i == 0)
                    {
                        // The machine is put together in the first frame: its reads are timed from
                        // the second on.
                        for (uint32_t p = 0x0400; p < 0x0490; ++p)
                        {
                            mmio_original[p] = g_dev.mem.handlers[p];
                            g_dev.mem.handlers[p].read32 = timed_read;
                        }
                    }
                    t = now;
                    idle_frames += in_jump_to_itself() ? 1 : 0;
                }
                const uint64_t ticks = __rdtsc() - c0;
                const double host = std::chrono::duration<double>(t - t0).count();
                f.ratio = g_EmulatorRunning ? (frames / av.timing.fps) / host : 0;
                f.mmio_share = ticks != 0 ? double(mmio_ticks) / double(ticks) : 0;
                f.mmio_reads = double(mmio_reads);
                // The processor's records are set up by the first frame.
                const double ran = double(r4300_cp0_regs(&g_dev.r4300.cp0)[CP0_COUNT_REG]);
                f.skipped = ran > 0 ? double(g_dev.r4300.poll.skipped) / ran : 0;
                f.at_vi = 1.0 - double(main_frames_without_vi() - bound_frames) / double(frames);
                f.idling = double(idle_frames) / double(frames);
                vexa_unload_game();
            }
            vexa_deinit();
            return f;
        });
}

// A ROM of the table: a test ROM, or one the benchmarks make.
struct TableRom
{
    std::string name;
    std::vector<unsigned char> rom;
};

std::vector<unsigned char> boot_code_rom(const std::vector<unsigned char> &good,
                                         const std::vector<uint32_t> &words)
{
    std::vector<unsigned char> rom = good;
    for (size_t i = 0; i < words.size() && 0x40 + 4 * i + 4 <= rom.size(); ++i)
    {
        for (int b = 0; b < 4; ++b)
        {
            rom[0x40 + 4 * i + b] = (unsigned char)(words[i] >> (24 - 8 * b));
        }
    }
    return rom;
}

// The ERET-at-both-vectors cartridge of the exception-loop measurement.
std::vector<unsigned char> stuck_rom(const std::vector<unsigned char> &good)
{
    return boot_code_rom(good, std::vector<uint32_t>(std::begin(damaged_roms::kUnmappedEntryLoop),
                                                     std::end(damaged_roms::kUnmappedEntryLoop)));
}

std::vector<TableRom> table_roms()
{
    std::vector<TableRom> roms;
    const char *dir = std::getenv("QV_TESTROMS_DIR");
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e :
         std::filesystem::directory_iterator(dir != nullptr ? dir : QV_TESTROMS_DIR, ec))
    {
        if (e.path().extension() == ".N64")
        {
            names.push_back(e.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string &n : names)
    {
        roms.push_back({n.substr(0, n.size() - 4), read_rom(n.c_str())});
    }
    const std::vector<unsigned char> good = read_rom("CPUADD.N64");
    if (good.size() >= 0x1000)
    {
        roms.push_back({"built: refill loop", stuck_rom(good)});
    }
    return roms;
}

// Every test ROM and the ROMs the benchmarks make, 240 frames from power-on on each engine (one
// run each on the pure interpreter, the best of three on the others). A ROM that waits on the VI
// (its frames end at vertical interrupts, and polling loops skip most of its Count or
// its frames end in a jump to itself) is held to 25
// times real time on the recompiler and 10 on the cached interpreter; every engine's first frame
// to within 5 ms of its second; the Mandelbrot ROM has its own goal (bench_rom).
void bench_rom_table(const char *only)
{
    const long frames = 240;
    struct Engine
    {
        const char *cpu;
        const char *label;
        int reps;
        double wait_goal; // for the ROMs that wait on the VI; 0: none
    };
    const Engine engines[] = {
        {"pure_interpreter", "pure", 1, 0},
        {"cached_interpreter", "cached", 3, 10},
        {"dynamic_recompiler", "dynarec", 3, 25},
    };
    double worst_first[3] = {-1e9, -1e9, -1e9}; // a failed run leaves NaN, which misses
    std::string worst_first_rom[3];
    for (const TableRom &r : table_roms())
    {
        if (only != nullptr && r.name.find(only) == std::string::npos)
        {
            continue;
        }
        for (size_t e = 0; e < std::size(engines); ++e)
        {
            const Engine &eng = engines[e];
            RomFigures best = rom_figures(eng.cpu, r.rom, frames);
            double first_extra = best.first_ms - best.second_ms;
            double first_cpu_extra = best.first_cpu_ms - best.second_cpu_ms;
            for (int rep = 1; rep < eng.reps; ++rep)
            {
                const RomFigures f = rom_figures(eng.cpu, r.rom, frames);
                best = f.ratio > best.ratio || std::isnan(best.ratio) ? f : best;
                first_extra = std::isnan(first_extra)
                                  ? f.first_ms - f.second_ms
                                  : std::min(first_extra, f.first_ms - f.second_ms);
                first_cpu_extra = std::isnan(first_cpu_extra)
                                      ? f.first_cpu_ms - f.second_cpu_ms
                                      : std::min(first_cpu_extra, f.first_cpu_ms - f.second_cpu_ms);
            }
            std::printf(
                "bench_r4300 rom %-44s %-7s %8.2fx real time  first frame %7.2f ms  second %6.2f "
                "ms  (processor time: first over second %6.2f ms)  "
                "MMIO reads %5.1f%% (%.0f)  skipped %5.1f%% of Count  %3.0f%% of frames at a VI, "
                "%3.0f%% in a jump to itself\n",
                r.name.c_str(), eng.label, best.ratio, best.first_ms, best.second_ms,
                first_cpu_extra, 100 * best.mmio_share, best.mmio_reads, 100 * best.skipped,
                100 * best.at_vi, 100 * best.idling);
            std::fflush(stdout);
            if (std::isnan(first_extra) || first_extra > worst_first[e])
            {
                worst_first[e] = first_extra;
                worst_first_rom[e] = r.name;
            }
            const bool waits = best.at_vi > 0.9 && (best.skipped > 0.5 || best.idling > 0.9) &&
                               r.name.rfind("Mandelbrot", 0) != 0;
            if (eng.wait_goal > 0 && waits)
            {
                bench::target("bench_r4300",
                              std::string(r.name) + ", waits on the VI, " + eng.label +
                                  ": emulated per host second over 240 frames",
                              best.ratio, "x", bench::Better::Higher, eng.wait_goal);
            }
        }
    }
    for (size_t e = 0; e < std::size(engines); ++e)
    {
        if (worst_first_rom[e].empty())
        {
            continue;
        }
        bench::target("bench_r4300",
                      std::string(engines[e].label) +
                          ": first frame's cost over the second's, worst ROM (" +
                          worst_first_rom[e] + ")",
                      worst_first[e], "ms", bench::Better::Lower, 5.0);
    }
}

} // namespace

// "bench_r4300 rom [engine]" measures only the Mandelbrot ROM, on one engine when named;
// "bench_r4300 exception-loop" only the frame of a guest stuck in a TLB refill loop;
// "bench_r4300 roms [part of a name]" only the table of ROMs.
int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "rom") == 0)
    {
        bench_rom(argc > 2 ? argv[2] : nullptr);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "exception-loop") == 0)
    {
        bench_exception_loop();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "roms") == 0)
    {
        bench_rom_table(argc > 2 ? argv[2] : nullptr);
        return 0;
    }
    const double real_time = 93.75e6 / 2; // instructions per second at count per op 2
    for (const Loop *loop : {&integer_loop, &float_loop})
    {
        struct Engine
        {
            unsigned mode;
            int refine;
            const char *label;
        };
        const Engine engines[] = {
            {EMUMODE_PURE_INTERPRETER, REFINE_ALL, "pure"},
            {EMUMODE_INTERPRETER, REFINE_ALL, "cached"},
            {EMUMODE_DYNAREC, 0, "dynarec, no map refinements"},
            {EMUMODE_DYNAREC, REFINE_ALL, "dynarec"},
        };
        for (const Engine &e : engines)
        {
            refine_passes_enabled = e.refine;
            double best = 0;
            for (int rep = 0; rep < 5; ++rep)
            {
                const double ips = run_once(*loop, e.mode);
                best = ips > best ? ips : best;
            }
            std::printf("bench_r4300 %-7s %-27s %8.1f M guest instructions/s  (%.2fx real time)\n",
                        loop->name, e.label, best / 1e6, best / real_time);
        }
        refine_passes_enabled = REFINE_ALL;
    }
    bench_rom(nullptr);
    bench_rom_table(nullptr);
    bench_exception_loop();
    return 0;
}
