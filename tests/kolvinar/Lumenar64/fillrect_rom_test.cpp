// The fill-rectangle test ROM run on the whole machine, in-process, with the renderer drawing on
// the recording graphics context: its fills reach RDRAM through the renderer's own RDRAM fill, so
// the picture the VI scans out of RDRAM must be the reference PNG exactly.
//
// The reference shows the VI's 237 active lines (V_START 0x025..0x1FF, Y scale 1.0) stretched
// onto 240 rows, each row the nearest line; the test reads the frame buffer the same way rather
// than through the machine's own VI reader, which shows such lines one for one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <string>
#include <vector>

#include "Lumenar64.h"
#include "device/device.h"
#include "lumenar64/recording_context.h"
#include "main/main.h"
#include "plugin/plugin.h"
#include "support/testroms.h"
#include "vantric.h"

namespace fs = std::filesystem;

namespace
{

std::string sysdir;

bool environment(unsigned cmd, void *data)
{
    switch (cmd)
    {
        case VEXA_ENVIRONMENT_GET_VARIABLE:
        {
            vexa_variable *var = static_cast<vexa_variable *>(data);
            if (std::strcmp(var->key, "kolvinar-cpucore") == 0)
            {
                var->value = "cached_interpreter";
                return true;
            }
            if (std::strcmp(var->key, "kolvinar-EnableFBEmulation") == 0)
            {
                var->value = "True";
                return true;
            }
            return false;
        }
        case VEXA_ENVIRONMENT_SYSTEM_DIRECTORY:
            *static_cast<const char **>(data) = sysdir.c_str();
            return true;
        default:
            return false; // no hardware context either: the test attaches the renderer itself
    }
}

void video(const void *, unsigned, unsigned, size_t) {}
size_t audio_batch(const int16_t *, size_t frames)
{
    return frames;
}
void poll(void) {}
int16_t state(unsigned, unsigned, unsigned, unsigned)
{
    return 0;
}

using testsupport::testroms_dir;

bool read_png(const fs::path &path, unsigned *width, unsigned *height, std::vector<uint8_t> *rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    *width = image.width;
    *height = image.height;
    rgb->resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

} // namespace

TEST(FillRectangleRom, FrameBufferInRdramEqualsReference)
{
    fs::path dir = testroms_dir();
    std::ifstream f(dir / "FillRectangle16BPP320X240.N64", std::ios::binary);
    std::vector<uint8_t> rom((std::istreambuf_iterator<char>(f)), {});
    ASSERT_FALSE(rom.empty());
    unsigned width = 0, height = 0;
    std::vector<uint8_t> want;
    ASSERT_TRUE(read_png(dir / "FillRectangle16BPP320X240.png", &width, &height, &want));

    sysdir = std::getenv("QV_TEST_HOME");
    recording::reset();
    vexa_set_environment(environment);
    vexa_set_video_refresh(video);
    vexa_set_audio_sample_batch(audio_batch);
    vexa_set_input_poll(poll);
    vexa_set_input_state(state);
    vexa_init();
    vexa_game_info game = {nullptr, rom.data(), rom.size(), nullptr};
    ASSERT_TRUE(vexa_load_game(&game));

    // Without a hardware context the glue left the renderer out; attach it before the machine
    // starts, so that the ROM's open reaches it.
    gfx = *lum64_plugin_functions(); // the renderer's graphics table, as the machine binds it
    ASSERT_EQ(plugin_start_gfx(), KV64ERR_SUCCESS);
    ASSERT_EQ(plugin_start_rsp(), KV64ERR_SUCCESS);

    for (int i = 0; i < 30; ++i)
    {
        vexa_run();
    }

    const uint32_t *regs = g_dev.vi.regs;
    const uint32_t origin = regs[VI_ORIGIN_REG] & 0xFFFFFF;
    const uint32_t stride = regs[VI_WIDTH_REG] & 0xFFF;
    const uint32_t vStart = (regs[VI_V_START_REG] >> 16) & 0x3FF,
                   vEnd = regs[VI_V_START_REG] & 0x3FF;
    const uint32_t lines = ((vEnd - vStart) / 2 * (regs[VI_Y_SCALE_REG] & 0xFFF)) / 1024;
    EXPECT_EQ(regs[VI_STATUS_REG] & 3, 2u) << "a 16-bit picture";
    EXPECT_EQ(lines, 237u);
    const std::vector<uint8_t> ram(
        static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM)),
        static_cast<const uint8_t *>(vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM)) +
            vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM));
    EXPECT_FALSE(recording::log().rects.empty()) << "the fills went through the renderer";
    vexa_unload_game();
    vexa_deinit();
    gfx = gfx_plugin_functions{};

    ASSERT_EQ(stride, width);
    ASSERT_LE(origin + size_t(lines) * stride * 2, ram.size());
    const auto expand = [](uint32_t five) { return (five << 3) | (five >> 2); };
    size_t differing = 0;
    std::string first;
    for (unsigned y = 0; y < height; ++y)
    {
        const uint32_t line = (y * lines + height / 2) / height;
        for (unsigned x = 0; x < width; ++x)
        {
            // RDRAM is held in host-order 32-bit words: a 16-bit pixel sits at its address ^ 2.
            const uint32_t address = (origin + 2 * (line * stride + x)) ^ 2;
            uint16_t c;
            std::memcpy(&c, &ram[address], 2);
            const uint32_t p =
                expand(c >> 11) << 16 | expand((c >> 6) & 31) << 8 | expand((c >> 1) & 31);
            const size_t i = size_t(y) * width + x;
            const uint32_t w =
                uint32_t(want[3 * i]) << 16 | uint32_t(want[3 * i + 1]) << 8 | want[3 * i + 2];
            if (p != w && differing++ < 8)
            {
                char text[64];
                std::snprintf(text, sizeof(text), " (%u,%u) %06X for %06X", x, y, p, w);
                first += text;
            }
        }
    }
    EXPECT_EQ(differing, 0u) << "first differences:" << first;
}
