// kolvinar-run [--frames N] [--cpu pure|cached|dynarec] [--png FILE] ROM
//
// Runs a ROM for N frames through the core's entry points, as a frontend would, and writes the
// picture that the VI shows as a PNG. A frame ends at a vertical interrupt, or after a frame's
// worth of time when none comes (a game that never programs the VI, a stuck boot). The last line
// reports the frames run, how many of them ended at a vertical interrupt, the emulated seconds,
// the host seconds and their ratio. The status is 1 when the machine stopped before the end or
// the VI shows no picture for --png.
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <string>
#include <vector>

#include "custom/video/vi_framebuffer.h"
#include "device/memory/memory.h"
#include "main/main.h"
#include "main/rom.h"
#include "vantric.h"

namespace
{

// This string and system_dir are globals because environment() gives the core pointers into them
// through c_str(). Such a pointer lasts only until the string changes, so main sets both before it
// registers the callback and leaves them alone afterwards.
std::string cpu_option = "cached_interpreter";
std::string system_dir;
bool verbose = false;

void log_to_stderr(enum vexa_log_level, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
}

// Answers the core's requests; cmd decides what data points to, so each case casts it to its own
// type. True means that the request was met, false that this frontend does not offer it.
bool environment(unsigned cmd, void *data)
{
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_GET_VARIABLE:
        {
            vexa_variable *var = static_cast<vexa_variable *>(data);
            // The CPU core is the only option answered; for other keys the request is declined and
            // var->value stays untouched.
            if (std::strcmp(var->key, "kolvinar-cpucore") == 0)
            {
                var->value = cpu_option.c_str();
                return true;
            }
            return false;
        }
        case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
            *static_cast<const char **>(data) = system_dir.c_str();
            return true;
        case VEXA_ENVIRONMENT_GET_LOG_INTERFACE:
            if (!verbose)
            {
                return false;
            }
            static_cast<vexa_log_callback *>(data)->log = log_to_stderr;
            return true;
        // Accepted without looking at data: nothing in this program depends on what the core
        // announces here.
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

// Frames that the core presents are dropped. The picture for --png is read from the VI state by
// vi_read_frame after the run.
void video_refresh(const void *, unsigned, unsigned, size_t) {}

// Claims every frame as consumed, so the core is never told that sound is left over.
size_t audio_batch(const int16_t *, size_t frames)
{
    return frames;
}

void input_poll(void) {}

int16_t input_state(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

bool write_png(const char *path, const vi_frame &frame)
{
    // The picture is written under a temporary name and renamed at the end, so a failed write
    // leaves an earlier file at path as it was.
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr)
    {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(tmp.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(frame.width) * 3);
    for (unsigned y = 0; y < frame.height; ++y)
    {
        for (unsigned x = 0; x < frame.width; ++x)
        {
            // Red, green and blue sit in bits 16 to 23, 8 to 15 and 0 to 7, and the casts drop the
            // rest: 0x00123456 becomes the bytes 12, 34, 56.
            uint32_t p = frame.pixels[size_t(y) * frame.width + x];
            row[3 * x] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes what is still buffered, so a full disk may show up only here; the result has
    // to be known before the rename.
    bool ok = std::fclose(f) == 0;
    if (!ok || std::rename(tmp.c_str(), path) != 0)
    {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int usage(const char *argv0)
{
    std::fprintf(stderr, "usage: %s [--frames N] [--cpu pure|cached|dynarec] [--png FILE] ROM\n",
                 argv0);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long frames = 60;
    const char *png_path = nullptr;
    const char *rom_path = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        // An option given last, without its value, fails this test and falls through to the branch
        // for a leading dash, which prints the usage.
        if (a == "--frames" && i + 1 < argc)
        {
            char *end = nullptr;
            // strtol sets errno on overflow but does not clear it on success, so an old ERANGE
            // would reject a good number. The checks below refuse an empty value, trailing text
            // such as "60x" and negatives; 0 is allowed.
            errno = 0;
            frames = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || frames < 0 || errno == ERANGE)
            {
                std::fprintf(stderr, "kolvinar-run: bad frame count: %s\n", argv[i]);
                return 2;
            }
        }
        else if (a == "--cpu" && i + 1 < argc)
        {
            std::string c = argv[++i];
            if (c == "pure")
                cpu_option = "pure_interpreter";
            else if (c == "cached")
                cpu_option = "cached_interpreter";
            else if (c == "dynarec")
                cpu_option = "dynamic_recompiler";
            else
            {
                std::fprintf(stderr, "kolvinar-run: unknown CPU core: %s\n", c.c_str());
                return 2;
            }
        }
        else if (a == "--png" && i + 1 < argc)
        {
            png_path = argv[++i];
        }
        else if (a == "--verbose")
        {
            verbose = true;
        }
        else if (!a.empty() && a[0] == '-')
        {
            return usage(argv[0]);
        }
        else if (rom_path != nullptr)
        {
            return usage(argv[0]);
        }
        else
        {
            rom_path = argv[i];
        }
    }
    if (rom_path == nullptr)
    {
        return usage(argv[0]);
    }

    FILE *f = std::fopen(rom_path, "rb");
    if (f == nullptr)
    {
        std::fprintf(stderr, "kolvinar-run: cannot open ROM: %s\n", rom_path);
        return 1;
    }
    // At most one byte more than the cartridge holds is read: a larger file (or an endless one,
    // such as a device) is refused without reading it all.
    std::vector<unsigned char> rom;
    unsigned char buf[65536];
    size_t n;
    while (rom.size() <= CART_ROM_MAX_SIZE && (n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    {
        rom.insert(rom.end(), buf, buf + n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart,
    // and it must be asked before fclose.
    const bool unreadable = std::ferror(f) != 0;
    std::fclose(f);
    if (unreadable)
    {
        std::fprintf(stderr, "kolvinar-run: cannot read ROM: %s\n", rom_path);
        return 1;
    }
    if (rom.size() > CART_ROM_MAX_SIZE)
    {
        std::fprintf(stderr,
                     "kolvinar-run: ROM too large (more than the %u bytes of the cartridge): %s\n",
                     CART_ROM_MAX_SIZE, rom_path);
        return 1;
    }
    // Comes before the byte-order check, whose message prints rom[0] to rom[3] and so needs at
    // least four bytes.
    if (rom.size() < 4096)
    {
        std::fprintf(stderr, "kolvinar-run: ROM too short (%zu bytes, at least 4096 needed): %s\n",
                     rom.size(), rom_path);
        return 1;
    }
    if (rom_image_type_of(rom.data(), rom.size()) < 0)
    {
        std::fprintf(
            stderr,
            "kolvinar-run: not an N64 ROM image (unknown byte order %02X %02X %02X %02X): %s\n",
            rom[0], rom[1], rom[2], rom[3], rom_path);
        return 1;
    }

    const char *tmp = std::getenv("TMPDIR");
    system_dir = tmp != nullptr ? tmp : "/tmp";

    // The callbacks are registered before vexa_init, so that requests made during start-up already
    // find an answer.
    vexa_set_environment(environment);
    vexa_set_video_refresh(video_refresh);
    vexa_set_audio_sample_batch(audio_batch);
    vexa_set_input_poll(input_poll);
    vexa_set_input_state(input_state);
    vexa_init();
    // The core gets a pointer into rom, which stays alive and unchanged until main returns, after
    // the game is unloaded.
    vexa_game_info game = {rom_path, rom.data(), rom.size(), nullptr};
    if (!vexa_load_game(&game))
    {
        std::fprintf(stderr, "kolvinar-run: the core refused the ROM: %s\n", rom_path);
        vexa_deinit();
        return 1;
    }
    vexa_system_av_info av;
    vexa_get_system_av_info(&av);

    auto start = std::chrono::steady_clock::now();
    // The counters are read before the run and subtracted afterwards, so frames counted earlier do
    // not enter the report.
    const uint64_t first_vi = main_vi_count();
    const uint64_t first_bound = main_frames_without_vi();
    long ran = 0;
    // The running flag is not consulted before the first call; from then on a stopped machine ends
    // the loop early.
    for (; ran < frames && (ran == 0 || g_EmulatorRunning); ++ran)
    {
        vexa_run();
    }
    double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long at_vi = static_cast<long>(main_vi_count() - first_vi);
    // Frames are counted by the machine, not by calls to vexa_run: 58 ended by the VI plus 2 ended
    // by the time limit make 60.
    const long machine_frames = at_vi + static_cast<long>(main_frames_without_vi() - first_bound);

    int status = 0;
    // With --frames 0 nothing was run, so a machine that is not running is no failure.
    if (frames > 0 && !g_EmulatorRunning)
    {
        std::fprintf(stderr, "kolvinar-run: the machine stopped after %ld of %ld frames\n",
                     machine_frames, frames);
        status = 1;
    }
    if (png_path != nullptr)
    {
        vi_frame frame;
        if (verbose)
        {
            for (int r = 0; r < VI_REGS_COUNT; ++r)
            {
                std::fprintf(stderr, "VI[%d] = %08X\n", r, g_dev.vi.regs[r]);
            }
            for (const vi_field_record &f : g_dev.vi.fields)
            {
                std::fprintf(stderr, "field: %s origin %08X y scale %08X\n",
                             f.seen ? "shown" : "not shown", f.origin, f.y_scale);
            }
        }
        // Has to happen before vexa_unload_game, while g_dev still holds the final state of the
        // run. A failure here only sets the status, so the clean-up and the summary still follow.
        if (!vi_read_frame(&g_dev, &frame))
        {
            std::fprintf(stderr, "kolvinar-run: the VI shows no picture\n");
            status = 1;
        }
        else if (!write_png(png_path, frame))
        {
            std::fprintf(stderr, "kolvinar-run: cannot write %s\n", png_path);
            status = 1;
        }
    }
    vexa_unload_game();
    vexa_deinit();

    // Emulated time is the frame count over the core's nominal rate: 120 frames at 60 per second
    // are 2 s. If the host needed 0.5 s, the ratio is 4.00, four times real time.
    double emulated = machine_frames / av.timing.fps;
    std::printf("frames %ld vi %ld emulated %.3f s host %.3f s ratio %.2f\n", machine_frames, at_vi,
                emulated, host, host > 0 ? emulated / host : 0.0);
    return status;
}
