// The whole stack run on a ROM as a player runs it, headless: quorvane_app starts kolvinar_core
// on the ROM with the core options given, its renderer draws through the GL back end into the
// GL driver's off-screen surface, and the frontend's screenshot of the last frame comes back as
// a picture. Needs QUORVANE_APP and KOLVINAR_CORE defined to the programs' paths.
#ifndef TESTS_SUPPORT_STACK_SHOT_H
#define TESTS_SUPPORT_STACK_SHOT_H

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <formats/image.h>

#include "support/app_process.h"

namespace stack_shot
{

namespace fs = std::filesystem;

// A picture's pixels as 0x00RRGGBB, rows from the top.
struct Picture
{
    unsigned width = 0, height = 0;
    std::vector<uint32_t> rgb;

    uint32_t at(unsigned x, unsigned y) const
    {
        return rgb[size_t(y) * width + x];
    }
};

inline bool read_png(const fs::path &path, Picture *out)
{
    texture_image image{};
    if (!image_texture_load(&image, path.c_str()))
    {
        return false;
    }
    const size_t n = size_t(image.width) * image.height;
    *out =
        Picture{image.width, image.height, std::vector<uint32_t>(image.pixels, image.pixels + n)};
    std::free(image.pixels);
    for (uint32_t &p : out->rgb)
    {
        p &= 0xFFFFFFu;
    }
    return true;
}

// quorvane_app run on a ROM for `frames` frames in a width x height window, with the core options
// (lines of the core's option file) given and its home in dir, started at construction; several
// runs go at once.
class Run
{
public:
    Run(const fs::path &rom, const fs::path &dir, const std::string &options, unsigned frames,
        unsigned width = 320, unsigned height = 240)
        : m_dir(dir), m_width(width), m_height(height)
    {
        fs::remove_all(dir);
        const fs::path data = dir / "data";
        const fs::path option_dir = data / "quorvane" / "config" / "Kolvinar-Next";
        fs::create_directories(option_dir);
        app_process::write_file((option_dir / "Kolvinar-Next.opt").string(),
                                "kolvinar-43screensize = \"" + std::to_string(width) + "x" +
                                    std::to_string(height) + "\"\n" + options);
        const fs::path cfg = dir / "app.cfg";
        app_process::write_file(cfg.string(),
                                "config_save_on_exit = \"false\"\n"
                                "load_dummy_on_core_shutdown = \"false\"\n"
                                "video_font_enable = \"false\"\nvideo_smooth = \"false\"\n"
                                "video_scale = \"1.000000\"\n");
        // The child runs without the leak checker, whose thread-stopping step crashes at this
        // program's exit under a test (see damaged_roms_test.cpp).
        m_app = std::make_unique<app_process::Process>(
            std::vector<std::string>{QUORVANE_APP, "-L", KOLVINAR_CORE, "-c", cfg.string(),
                                     rom.string(), "--max-frames=" + std::to_string(frames),
                                     "--max-frames-ss", "--max-frames-ss-path=" + png().string(),
                                     "-v", "--log-file=" + (dir / "app.log").string()},
            (dir / "app.txt").string(),
            std::vector<std::string>{
                "XDG_DATA_HOME=" + data.string(),
                "DISPLAY=", "WAYLAND_DISPLAY=", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"});
    }

    // Waits for the run's end; the screenshot of its last frame in *shot. "" when it ran, else
    // what went wrong.
    std::string finish(Picture *shot)
    {
        using namespace std::chrono_literals;
        if (!m_app->started())
        {
            return "quorvane_app did not start";
        }
        if (!m_app->wait_exit(120s))
        {
            return "quorvane_app still running after 120 s";
        }
        if (m_app->exit_code() != 0)
        {
            return "quorvane_app ended with " + std::to_string(m_app->exit_code()) + ":\n" +
                   app_process::read_file((m_dir / "app.txt").string());
        }
        const std::string log = app_process::read_file((m_dir / "app.log").string());
        if (log.find("Using HW render") == std::string::npos)
        {
            return "the picture did not come from the renderer's GL context:\n" + log;
        }
        if (!read_png(png(), shot) || shot->width != m_width || shot->height != m_height)
        {
            return "no screenshot of " + std::to_string(m_width) + " x " +
                   std::to_string(m_height) + ":\n" + log;
        }
        return "";
    }

    fs::path png() const
    {
        return m_dir / "shot.png";
    }

private:
    fs::path m_dir;
    unsigned m_width, m_height;
    std::unique_ptr<app_process::Process> m_app;
};

} // namespace stack_shot

#endif
