// The image viewer core bound as the host binds it, driven through its entry points.
#include "1_base/configuration/configuration.h"
#include "3_core/builtin_cores.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Up and down move by five and stop at the ends, so in a list of 12, up from 10 gives 11 and down
// from 3 gives 0; left and right move by one. Left wins over right, right wins over down, and a
// slide step goes one forward.
TEST(ImageViewer, MovesThroughTwelveImages)
{
    const uint16_t up = 1u << VEXA_DEVICE_ID_JOYPAD_UP, down = 1u << VEXA_DEVICE_ID_JOYPAD_DOWN,
                   left = 1u << VEXA_DEVICE_ID_JOYPAD_LEFT,
                   right = 1u << VEXA_DEVICE_ID_JOYPAD_RIGHT;
    struct
    {
        int index;
        int count;
        uint16_t pressed;
        bool slide;
        // -1 means there is no move to make, as for left at 0 or right at 11 of 12. Up in a list
        // of one gives 0, the index it started from, instead.
        int next;
    } cases[] = {
        {0, 12, up, false, 5},
        {5, 12, up, false, 10},
        {10, 12, up, false, 11},
        {3, 12, down, false, 0},
        {8, 12, down, false, 3},
        {0, 12, left, false, -1},
        {4, 12, left, false, 3},
        {11, 12, right, false, -1},
        {4, 12, right, false, 5},
        {4, 12, 0, true, 5},
        {11, 12, 0, true, -1},
        {4, 12, left | right, false, 3},
        {4, 12, right | down, false, 5},
        {0, 0, right, false, -1},
        {0, 1, up, false, 0},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(image_viewer_move(c.index, c.count, c.pressed, c.slide), c.next)
            << c.index << "/" << c.count << " pressed " << c.pressed << " slide " << c.slide;
    }
}

// A width x 1 uncompressed 24-bit BMP, every pixel pure red.
void write_bmp(const std::string &path, unsigned width)
{
    // BMP rows are padded to a multiple of four bytes: width 3 needs 9 bytes and takes 12, width 2
    // needs 6 and takes 8.
    const unsigned row = (width * 3 + 3) & ~3u;
    // The pixels follow a 14-byte file header and a 40-byte info header.
    const unsigned size = 54 + row;
    std::vector<uint8_t> b(size, 0);
    auto le32 = [&](size_t off, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[off + i] = (uint8_t)(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    le32(2, size);
    le32(10, 54);
    le32(14, 40);
    le32(18, width);
    le32(22, 1);
    b[26] = 1;
    b[28] = 24;
    le32(34, row);
    // Pixels are stored blue, green, red, so the third byte of each is the red one.
    for (unsigned x = 0; x < width; x++)
        b[54 + x * 3 + 2] = 0xFF;
    std::ofstream(path, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
}

// A width x 1 RGB PNG, every pixel pure green.
void write_png(const std::string &path, unsigned width)
{
    // A PNG row starts with a filter byte, left 0 for no filter, which shifts the RGB triples by
    // one.
    std::vector<uint8_t> raw(1 + width * 3, 0);
    for (unsigned x = 0; x < width; x++)
        raw[1 + x * 3 + 1] = 0xFF;
    uLongf zlen = compressBound((uLong)raw.size());
    std::vector<uint8_t> z(zlen);
    compress2(z.data(), &zlen, raw.data(), (uLong)raw.size(), 6);
    // compress2 put the real length in zlen; the spare room from compressBound must not end up in
    // the IDAT chunk.
    z.resize(zlen);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char *type, const std::vector<uint8_t> &data)
    {
        // The length counts the data alone, while the CRC further down covers the type and the
        // data.
        uint32_t n = (uint32_t)data.size();
        for (int i = 3; i >= 0; i--)
            out.push_back((uint8_t)(n >> (8 * i)));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        uint32_t crc = (uint32_t)crc32(0, body.data(), (uInt)body.size());
        for (int i = 3; i >= 0; i--)
            out.push_back((uint8_t)(crc >> (8 * i)));
    };
    // Height 1, 8 bits per channel, colour type 2 (RGB), no interlacing. Only the low 16 bits of
    // the width are filled in.
    std::vector<uint8_t> ihdr = {0, 0, 0, 0, 0, 0, 0, 1, 8, 2, 0, 0, 0};
    ihdr[2] = (uint8_t)(width >> 8);
    ihdr[3] = (uint8_t)width;
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream(path, std::ios::binary)
        .write((const char *)out.data(), (std::streamsize)out.size());
}

// The callbacks take no user pointer, so what they record, and the buttons tap() holds down, live
// in globals.
unsigned last_width;
uint32_t last_pixel;
uint16_t held;
int shutdowns;

bool env(unsigned cmd, void *)
{
    if (cmd == VEXA_ENVIRONMENT_SHUTDOWN)
        shutdowns++;
    return cmd == VEXA_ENVIRONMENT_SET_PIXEL_FORMAT || cmd == VEXA_ENVIRONMENT_SET_GEOMETRY ||
           cmd == VEXA_ENVIRONMENT_SET_VARIABLES || cmd == VEXA_ENVIRONMENT_SHUTDOWN;
}

// A frame without pixels sets the width to 0, so the width checks also prove that the latest frame
// carried a picture.
void video(const void *data, unsigned width, unsigned, size_t)
{
    last_width = data ? width : 0;
    if (data)
        std::memcpy(&last_pixel, data, 4);
}

void poll_cb() {}

int16_t input(unsigned port, unsigned device, unsigned, unsigned id)
{
    return port == 0 && device == VEXA_DEVICE_JOYPAD && (held & (1u << id));
}

// Presses a button for one frame, then releases it for one.
void tap(core_entry_points &core, unsigned id)
{
    held = (uint16_t)(1u << id);
    core.vexa_run();
    // The checks after a tap see this second frame, so the new image must still be shown once the
    // button is up.
    held = 0;
    core.vexa_run();
}

TEST(ImageViewer, EachLoadStartsAtTheOpenedImage)
{
    const char *home = std::getenv("QV_TEST_HOME");
    std::string dir = std::string(home ? home : "/tmp") + "/viewer";
    ASSERT_EQ(std::system(
                  ("rm -rf '" + dir + "' && mkdir -p '" + dir + "/big' '" + dir + "/one'").c_str()),
              0);
    // Sorted without regard to case: a(2) B(3) c(4) d(5, a PNG).
    write_bmp(dir + "/big/a.bmp", 2);
    // Each image has its own width, which tells the test which one is shown. The capital B
    // matters: sorted by byte value it would come before a, and one step back from c would show
    // width 2.
    write_bmp(dir + "/big/B.bmp", 3);
    write_bmp(dir + "/big/c.bmp", 4);
    write_png(dir + "/big/d.png", 5);
    write_bmp(dir + "/one/only.bmp", 7);

    core_entry_points core{};
    ASSERT_TRUE(builtin_core_bind(CORE_TYPE_IMAGE_VIEWER, &core));
    core.vexa_set_environment(env);
    core.vexa_set_video_refresh(video);
    core.vexa_set_input_poll(poll_cb);
    core.vexa_set_input_state(input);
    core.vexa_init();
    vexa_system_info info{};
    core.vexa_get_system_info(&info);
    EXPECT_STREQ(info.valid_extensions, "jpg|jpeg|png|bmp|tga");
    EXPECT_TRUE(info.need_fullpath);

    std::string c_path = dir + "/big/c.bmp";
    vexa_game_info game{};
    // The struct only borrows the characters, so the string has to outlive the load call.
    game.path = c_path.c_str();
    ASSERT_TRUE(core.vexa_load_game(&game));
    core.vexa_run();
    EXPECT_EQ(last_width, 4u);
    tap(core, VEXA_DEVICE_ID_JOYPAD_LEFT);
    EXPECT_EQ(last_width, 3u) << "one back from the opened image";
    // From B at index 1, five forward would be 6, past the last index, 3.
    tap(core, VEXA_DEVICE_ID_JOYPAD_UP);
    EXPECT_EQ(last_width, 5u) << "five forward clamps to the last";
    EXPECT_EQ(last_pixel & 0x00FFFFFFu, 0x0000FF00u) << "the PNG's green pixels as XRGB8888";
    core.vexa_unload_game();

    // A folder with a single image after the index stood at 3: nothing past the list is read.
    std::string only = dir + "/one/only.bmp";
    game.path = only.c_str();
    ASSERT_TRUE(core.vexa_load_game(&game));
    tap(core, VEXA_DEVICE_ID_JOYPAD_LEFT);
    tap(core, VEXA_DEVICE_ID_JOYPAD_RIGHT);
    EXPECT_EQ(last_width, 7u);
    core.vexa_unload_game();

    // Loading the first image again starts from it.
    std::string a_path = dir + "/big/a.bmp";
    game.path = a_path.c_str();
    ASSERT_TRUE(core.vexa_load_game(&game));
    tap(core, VEXA_DEVICE_ID_JOYPAD_RIGHT);
    EXPECT_EQ(last_width, 3u);
    EXPECT_EQ(shutdowns, 0);

    // A broken file in the listing asks the frontend to shut the content down.
    std::ofstream(dir + "/big/bb.bmp") << "not an image";
    // The listing has to be read again to include the new file, which sorts between B and c; from
    // a, the second step right reaches it.
    core.vexa_unload_game();
    ASSERT_TRUE(core.vexa_load_game(&game));
    tap(core, VEXA_DEVICE_ID_JOYPAD_RIGHT);
    tap(core, VEXA_DEVICE_ID_JOYPAD_RIGHT);
    EXPECT_EQ(shutdowns, 1);
    core.vexa_deinit();

    std::string missing = dir + "/big/none.bmp";
    game.path = missing.c_str();
    EXPECT_FALSE(core.vexa_load_game(&game));
    core.vexa_unload_game();
}

} // namespace
