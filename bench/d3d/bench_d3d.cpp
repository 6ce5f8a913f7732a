// The video drivers side by side on Mesa's software GL, headless, at 640 x 480 with vsync off:
// "gl", and "d3d11" and "d3d12" over the Direct3D layer on GLES (a driver this build lacks is
// reported as such). For each:
//   - driver start: the video layer's start (device, swap chain, stock programs), median of 5
//   - a 320 x 240 XRGB8888 software frame with the stock program, per frame
//   - the two-pass preset (pass 0 inverts with an alias; pass 1 scales 2x nearest and reads the
//     feedback and a LUT): GLSL for gl, slang for the Direct3D drivers, frames per second
// Each measured frame ends with a glFinish on the driver's context, so that the GPU work counts.
// Figures are medians over 600 frames after 60 frames of warm-up. Then the drivers' pixel
// converter on a 320 x 240 frame for the conversions uploads make, in megapixels per second.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/backends/dxgi_common.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/runloop/host_wire.h"
#include "5_host/runloop/lifecycle.h"
#include "support/two_pass_preset.h"

namespace
{

const unsigned warmup = 60;
const unsigned measured = 600;
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Starts the video layer on `driver` for a 320 x 240 core in a 640 x 480 window; false when the
// driver did not start as itself. *start_ms gets the start's time.
bool start(const char *driver, const std::string &preset, unsigned preset_type, double *start_ms)
{
    video_driver_state_t *vst = video_state_get_ptr();
    host_config_set_defaults();
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(s->arrays.video_driver, sizeof(s->arrays.video_driver), "%s", driver);
    s->floats.video_scale = 2.0f;
    s->bools.video_vsync = false;
    s->bools.video_font_enable = false;
    s->bools.video_smooth = false;
    s->bools.menu_enable_widgets = false;
    s->bools.fps_show = false;
    *video_driver_get_threaded_ptr() = false;
    std::memset(&st->av_info, 0, sizeof(st->av_info));
    st->av_info.geometry.base_width = st->av_info.geometry.max_width = 320;
    st->av_info.geometry.base_height = st->av_info.geometry.max_height = 240;
    st->av_info.timing.fps = 60.0;
    core_env_state *env = core_env_get();
    env->pixel_format = VEXA_PIXEL_FORMAT_XRGB8888;
    std::memset(&env->hw_render, 0, sizeof(env->hw_render));
    vst->video_active = true;
    video_driver_lock_new();
    bool threaded = false;
    auto t0 = clock_type::now();
    try
    {
        init_video(st, s, &threaded, false);
    }
    catch (const frontend_fatal_error &)
    {
        video_driver_lock_free();
        return false;
    }
    if (start_ms)
        *start_ms = ms_since(t0);
    if (!vst->video_data || !vst->current_video ||
        std::strcmp(vst->current_video->ident, driver) != 0)
        return false;
    if (!preset.empty() &&
        !vst->current_video->set_shader(vst->video_data, preset_type, preset.c_str()))
        return false;
    vst->current_video->set_nonblock_state(vst->video_data, true, false, 0);
    return true;
}

void stop()
{
    frontend_state_t *st = frontend_state_get_ptr();
    video_driver_deinit(st);
    video_driver_lock_free();
    video_state_get_ptr()->current_video = nullptr;
}

double median_frame_us(const std::vector<uint32_t> &frame)
{
    std::vector<double> times;
    for (unsigned i = 0; i < warmup + measured; i++)
    {
        auto t0 = clock_type::now();
        video_driver_frame(frame.data(), 320, 240, 320 * 4);
        glFinish();
        if (i >= warmup)
            times.push_back(ms_since(t0) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The preset of the GL driver's tests, written in slang for the Direct3D drivers.
bool write_slang_preset(const std::string &dir)
{
    const char *head = "#version 450\n"
                       "layout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n";
    const char *vertex =
        "#pragma stage vertex\n"
        "layout(location = 0) in vec4 Position;\n"
        "layout(location = 1) in vec2 TexCoord;\n"
        "layout(location = 0) out vec2 vTexCoord;\n"
        "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
        "#pragma stage fragment\n"
        "layout(location = 0) in vec2 vTexCoord;\n"
        "layout(location = 0) out vec4 FragColor;\n";
    std::ofstream(dir + "/invert.slang")
        << head << vertex
        << "layout(set = 0, binding = 2) uniform sampler2D Source;\n"
           "void main() { FragColor = vec4(1.0 - texture(Source, vTexCoord).rgb, 1.0); }\n";
    std::ofstream(dir + "/mix.slang")
        << head << "layout(push_constant) uniform Push { float WEIGHT; } params;\n"
        << "#pragma parameter WEIGHT \"Weight of the new frame\" 0.5 0.0 1.0 0.05\n"
        << vertex
        << "layout(set = 0, binding = 2) uniform sampler2D INV;\n"
           "layout(set = 0, binding = 3) uniform sampler2D INVFeedback;\n"
           "layout(set = 0, binding = 4) uniform sampler2D LUT;\n"
           "void main() {\n"
           "  vec3 a = texture(INV, vTexCoord).rgb;\n"
           "  vec3 f = texture(INVFeedback, vTexCoord).rgb;\n"
           "  float i = mod(floor(gl_FragCoord.x), 4.0);\n"
           "  vec3 l = texture(LUT, vec2((i + 0.5) / 4.0, 0.5)).rgb;\n"
           "  FragColor = vec4(a.r * params.WEIGHT + f.r * (1.0 - params.WEIGHT), a.g * 0.5 + l.g "
           "* 0.5,\n"
           "                   l.b * 0.5 + f.b * 0.5, 1.0);\n"
           "}\n";
    std::ofstream(dir + "/first.slangp")
        << "shaders = \"2\"\n"
           "shader0 = \"invert.slang\"\nalias0 = \"INV\"\nfilter_linear0 = \"false\"\n"
           "scale_type0 = \"source\"\nscale0 = \"1.0\"\n"
           "shader1 = \"mix.slang\"\nfilter_linear1 = \"false\"\n"
           "scale_type1 = \"source\"\nscale1 = \"2.0\"\n"
           "textures = \"LUT\"\nLUT = \"lut.png\"\nLUT_linear = \"false\"\n";
    std::ofstream(dir + "/second.slangp") << "#reference \"first.slangp\"\nWEIGHT = \"0.75\"\n";
    return (bool)std::ifstream(dir + "/second.slangp");
}

} // namespace

int main()
{
    host_wire();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<uint32_t> frame(320 * 240);
    for (unsigned y = 0; y < 240; y++)
        for (unsigned x = 0; x < 320; x++)
            frame[y * 320 + x] = (x << 16) | (y << 8) | ((x ^ y) & 0xFF);

    char exe[4096] = "";
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = n > 0 ? std::string(exe, (size_t)n) : std::string("./bench_d3d");
    dir = dir.substr(0, dir.find_last_of('/')) + "/bench_d3d_preset";
    std::system(("mkdir -p '" + dir + "'").c_str());
    if (!twopass::write_files(dir) || !write_slang_preset(dir))
        return std::printf("the presets could not be written\n"), 1;

    std::printf("%-8s %16s %22s %24s\n", "driver", "start (ms)", "stock frame (ms)",
                "two-pass preset (fps)");
    for (const char *driver : {"gl", "d3d11", "d3d12"})
    {
        std::vector<double> starts;
        bool ok = true;
        for (int i = 0; i < 5 && ok; i++)
        {
            double ms = 0.0;
            ok = start(driver, "", 0, &ms);
            starts.push_back(ms);
            stop();
        }
        if (!ok)
        {
            std::printf("%-8s %16s\n", driver, "not available in this build");
            continue;
        }
        std::sort(starts.begin(), starts.end());
        double start_ms = starts[starts.size() / 2];

        double stock = -1.0;
        if (start(driver, "", 0, nullptr))
            stock = median_frame_us(frame) / 1000.0;
        stop();

        const bool gl = std::strcmp(driver, "gl") == 0;
        std::string preset = dir + (gl ? "/second.glslp" : "/second.slangp");
        double fps = -1.0;
        if (start(driver, preset, gl ? SHADER_TYPE_GLSL : SHADER_TYPE_SLANG, nullptr))
            fps = 1000.0 / (median_frame_us(frame) / 1000.0);
        stop();
        std::printf("%-8s %16.2f %22.3f %24.0f\n", driver, start_ms, stock, fps);
    }

    const struct
    {
        const char *what;
        DXGI_FORMAT from, to;
    } conversions[] = {
        {"XRGB8888 frame, same layout (row copies)", DXGI_FORMAT_B8G8R8X8_UNORM,
         DXGI_FORMAT_B8G8R8X8_UNORM},
        {"R8G8B8A8 to B8G8R8A8", DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"B5G6R5 to B8G8R8A8", DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"menu A4R4G4B4 to B4G4R4A4", DXGI_FORMAT_PRIVATE_A4R4G4B4, DXGI_FORMAT_B4G4R4A4_UNORM},
    };
    std::vector<uint32_t> out(320 * 240);
    for (const auto &c : conversions)
    {
        std::vector<double> times;
        for (unsigned i = 0; i < 200; i++)
        {
            auto t0 = clock_type::now();
            dxgi_convert_pixels(320, 240, c.from, 0, frame.data(), c.to, 0, out.data());
            times.push_back(ms_since(t0));
        }
        std::sort(times.begin(), times.end());
        std::printf("convert %-44s %10.0f Mpixel/s\n", c.what,
                    320.0 * 240.0 / (times[times.size() / 2] * 1000.0));
    }
    return 0;
}
