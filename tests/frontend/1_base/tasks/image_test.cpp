// The image-load task: each format's pixels in the channel order asked for, the bounded upscale,
// and files that give no image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <formats/image.h>
#include <queues/task_queue.h>

#include "1_base/tasks/task_image.h"
#include "support/app_process.h"
#include "support/hostile_paths.h"

#include <log/log.h>

using app_process::read_file;
using app_process::write_file;

namespace
{

// What one run of the callback leaves behind. The called flag tells a task that ended without an
// image from one whose callback never ran, since has_image is false in both cases.
struct loaded
{
    bool called = false;
    bool has_image = false;
    unsigned width = 0, height = 0;
    bool rgba = false;
    std::vector<uint32_t> pixels;
    std::string error;
};

// Runs when the task ends, with a null task_data when there is no image. It copies the pixels into
// the vector and then frees both the pixel buffer and the image, so the caller of the queue has
// nothing to release. user_data has to stay valid until the task is over, and a null error is
// stored as an empty string.
void on_loaded(queued_task *, void *task_data, void *user_data, const char *error)
{
    loaded *l = (loaded *)user_data;
    texture_image *img = (texture_image *)task_data;
    l->called = true;
    l->error = error ? error : "";
    if (img)
    {
        l->has_image = true;
        l->width = img->width;
        l->height = img->height;
        l->rgba = img->supports_rgba;
        // The cast makes the product a size_t, so a large width times height is not cut to 32
        // bits.
        l->pixels.assign(img->pixels, img->pixels + (size_t)img->width * img->height);
        std::free(img->pixels);
        std::free(img);
    }
}

// The 3 x 2 picture every fixture holds, as ARGB words.
const uint32_t picture[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                             0xFFFFFFFF, 0xFF102030, 0xFF000000};

// Swaps red and blue and leaves alpha and green in place: 0xFF102030 splits into a = FF, r = 10, g
// = 20, b = 30 and comes back as 0xFF302010.
uint32_t to_rgba(uint32_t argb)
{
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r | g << 8 | b << 16 | a << 24;
}

const char *fixtures = R"(
import os, struct, zlib
D = os.environ['D']
px = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (16, 32, 48), (0, 0, 0)]
w, h = 3, 2
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
raw = b''.join(b'\0' + b''.join(bytes(px[y * w + x]) for x in range(w)) for y in range(h))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + \
      chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(D + '/p.png', 'wb').write(png)
rows = b''
for y in reversed(range(h)):
    row = b''.join(bytes(reversed(px[y * w + x])) for x in range(w))
    rows += row + b'\0' * ((4 - len(row) % 4) % 4)
bmp = b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54) + \
      struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0) + rows
open(D + '/p.bmp', 'wb').write(bmp)
tga = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28) + \
      b''.join(bytes(reversed(px[i])) + b'\xff' for i in range(w * h))
open(D + '/p.tga', 'wb').write(tga)
open(D + '/notpng.png', 'wb').write(b'GIF89a not a png at all')
open(D + '/p.xyz', 'wb').write(png)
tall = b'\0' + bytes([9, 9, 9])
png2 = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1, 1000, 8, 2, 0, 0, 0)) + \
       chunk(b'IDAT', zlib.compress(tall * 1000)) + chunk(b'IEND', b'')
open(D + '/tall.png', 'wb').write(png2)
small = b''.join(b'\0' + bytes([7, 7, 7]) * 40 for _ in range(30))
png3 = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 40, 30, 8, 2, 0, 0, 0)) + \
       chunk(b'IDAT', zlib.compress(small)) + chunk(b'IEND', b'')
open(D + '/small.png', 'wb').write(png3)
# 12000 x 12000 declared: only the first rows' data is there (the size alone must refuse it).
row = b'\0' + b'\0' * 36000
png4 = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 12000, 12000, 8, 2, 0, 0, 0)) + \
       chunk(b'IDAT', zlib.compress(row * 16)) + chunk(b'IEND', b'')
open(D + '/huge.png', 'wb').write(png4)
bmp2 = b'BM' + struct.pack('<IHHI', 54, 0, 0, 54) + struct.pack('<IiiHHIIiiII', 40, 9000, -9000, 1, 24, 0, 0, 0, 0, 0, 0)
open(D + '/huge.bmp', 'wb').write(bmp2)
)";

class ImageLoad : public ::testing::Test
{
protected:
    // The folder is emptied first so that nothing from an earlier test remains, and D is set
    // before Python starts because the child process inherits the environment.
    void SetUp() override
    {
        dir = app_process::test_home() + "/image_load";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        setenv("D", dir.c_str(), 1);
        write_file(dir + "/make.py", fixtures);
        ASSERT_EQ(std::system(("python3 '" + dir + "/make.py'").c_str()), 0);
        task_queue_set_threaded(false);
        task_queue_init(false, nullptr);
    }
    // Waits for what is still queued before the queue is shut down, so no task outlives the test.
    void TearDown() override
    {
        task_queue_wait(nullptr, nullptr);
        task_queue_shutdown(0, nullptr);
    }
    // Runs one load to its end and returns what the callback recorded. The task holds the address
    // of the local l, so the wait must come before the return. The push is checked with
    // EXPECT_TRUE because the ASSERT macros can't be used in a function that returns a value.
    loaded load(const std::string &name, bool rgba, unsigned threshold = 0)
    {
        loaded l;
        EXPECT_TRUE(
            task_push_image_load((dir + "/" + name).c_str(), rgba, threshold, on_loaded, &l));
        task_queue_wait(nullptr, nullptr);
        return l;
    }
    std::string dir;
};

TEST_F(ImageLoad, EveryFormatInTheAskedChannelOrder)
{
    for (const char *name : {"p.png", "p.bmp", "p.tga"})
        for (bool rgba : {false, true})
        {
            loaded l = load(name, rgba);
            ASSERT_TRUE(l.has_image) << name;
            EXPECT_EQ(l.rgba, rgba) << name;
            // The size checks are assertions because the loop below reads six pixels, and a
            // smaller picture would put it past the end of the vector.
            ASSERT_EQ(l.width, 3u) << name;
            ASSERT_EQ(l.height, 2u) << name;
            for (int i = 0; i < 6; i++)
                EXPECT_EQ(l.pixels[i], rgba ? to_rgba(picture[i]) : picture[i])
                    << name << " pixel " << i;
        }
}

// A JPEG comes out as the reader decodes it, in the asked order.
TEST_F(ImageLoad, JpegMatchesTheReader)
{
    std::string jpg = std::string(QV_SOURCE_DIR) + "/fuzz/corpus/jpeg/baseline_rst.jpg";
    // The reference decode, made without the task. Its pixels are compared as they are for ARGB
    // and through to_rgba for RGBA.
    texture_image direct{};
    ASSERT_TRUE(image_texture_load(&direct, jpg.c_str()));
    for (bool rgba : {false, true})
    {
        loaded l;
        ASSERT_TRUE(task_push_image_load(jpg.c_str(), rgba, 0, on_loaded, &l));
        task_queue_wait(nullptr, nullptr);
        ASSERT_TRUE(l.has_image);
        ASSERT_EQ(l.width, direct.width);
        ASSERT_EQ(l.height, direct.height);
        // Mismatches are counted, so a wrong decode gives one failure and not one for each pixel.
        size_t differ = 0;
        for (size_t i = 0; i < l.pixels.size(); i++)
            differ += l.pixels[i] != (rgba ? to_rgba(direct.pixels[i]) : direct.pixels[i]);
        EXPECT_EQ(differ, 0u);
    }
    std::free(direct.pixels);
}

TEST_F(ImageLoad, UpscaleIsBounded)
{
    // 40 x 30 with a threshold of 256: scale 9 (256 / 30 = 8.53).
    loaded small = load("small.png", false, 256);
    // The factor is rounded up: 9 x 40 = 360 and 9 x 30 = 270, so the shorter side reaches the
    // threshold.
    EXPECT_EQ(small.width, 360u);
    EXPECT_EQ(small.height, 270u);
    // 1 x 1000: a scale of 256 would make 256 x 256000; the larger side stays within 4096.
    loaded tall = load("tall.png", false, 256);
    ASSERT_TRUE(tall.has_image);
    // 4096 / 1000 leaves a whole factor of 4, giving 4 x 4000; a factor of 5 would already make
    // 5000 rows.
    EXPECT_EQ(tall.width, 4u);
    EXPECT_EQ(tall.height, 4000u);
    // A factor of 1 means no upscale: here both sides are past the threshold, and below one side
    // is zero.
    EXPECT_EQ(image_upscale_factor(512, 512, 256), 1u);
    EXPECT_EQ(image_upscale_factor(0, 10, 256), 1u);
}

// Covers content that doesn't fit its name and a PNG under an extension that names no image type.
// Both still reach the callback, with no error text; only the missing file reports one.
TEST_F(ImageLoad, FilesWithoutAnImage)
{
    for (const char *name : {"notpng.png", "p.xyz"})
    {
        loaded l = load(name, false);
        EXPECT_TRUE(l.called) << name;
        EXPECT_FALSE(l.has_image) << name;
        EXPECT_EQ(l.error, "") << name;
    }
    loaded missing = load("missing.png", false);
    EXPECT_FALSE(missing.has_image);
    EXPECT_EQ(missing.error, "Task canceled.");
}

// The header gives the size before anything is decoded; an image past the task's bounds (a
// 12000 x 12000 thumbnail, a BMP of 9000 rows) is refused with a line in the log.
TEST_F(ImageLoad, OversizedImagesAreRefusedFromTheirHeader)
{
    // Static because the log hook is a plain function pointer, and a lambda converts to one only
    // if it captures nothing.
    static std::string logged;
    const bool was_verbose = verbosity_is_enabled();
    verbosity_enable();
    log_set_debugger_output([](const char *text) { logged += text; });
    const struct
    {
        const char *name;
        // The BMP header declares a height of -9000, meaning rows stored top first, and the
        // message gives it without the sign.
        const char *said;
    } cases[] = {{"huge.png", "is 12000 x 12000 pixels"}, {"huge.bmp", "is 9000 x 9000 pixels"}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case so that a line logged for the previous file can't satisfy the
        // search.
        logged.clear();
        loaded l = load(c.name, false);
        EXPECT_TRUE(l.called);
        EXPECT_FALSE(l.has_image);
        EXPECT_NE(logged.find(c.said), std::string::npos) << logged;
    }
    // The checks in the loop are EXPECTs, so a failure still gets here and the hook and verbosity
    // are put back for later tests.
    log_set_debugger_output(nullptr);
    if (!was_verbose)
        verbosity_disable();

    // These four pin two separate bounds. 8193 x 1 has few pixels and fails on its side alone,
    // while 8192 x 8192 fails on its area, as a side of 8192 passes with 4096 rows.
    EXPECT_TRUE(image_dimensions_allowed(7680, 4320));
    EXPECT_TRUE(image_dimensions_allowed(8192, 4096));
    EXPECT_FALSE(image_dimensions_allowed(8193, 1));
    EXPECT_FALSE(image_dimensions_allowed(8192, 8192));
    // What each header declares, as the decoders find it.
    for (const char *name : {"p.png", "p.bmp", "p.tga"})
    {
        std::string bytes = read_file(dir + "/" + name);
        unsigned w = 0, h = 0;
        int type = image_texture_get_type(name);
        ASSERT_TRUE(
            image_header_dimensions(type, (const uint8_t *)bytes.data(), bytes.size(), &w, &h))
            << name;
        EXPECT_EQ(w, 3u) << name;
        EXPECT_EQ(h, 2u) << name;
        // Ten bytes end before the width in all three formats: it starts at offset 16 in the PNG,
        // 18 in the BMP and 12 in the TGA.
        EXPECT_FALSE(image_header_dimensions(type, (const uint8_t *)bytes.data(), 10, &w, &h))
            << name;
    }
    std::string jpg = read_file(std::string(QV_SOURCE_DIR) + "/fuzz/corpus/jpeg/baseline_rst.jpg");
    // For the JPEG the expected size comes from a full decode, whose pixels the test has to free.
    texture_image direct{};
    ASSERT_TRUE(image_texture_load(
        &direct, (std::string(QV_SOURCE_DIR) + "/fuzz/corpus/jpeg/baseline_rst.jpg").c_str()));
    unsigned w = 0, h = 0;
    ASSERT_TRUE(
        image_header_dimensions(IMAGE_TYPE_JPEG, (const uint8_t *)jpg.data(), jpg.size(), &w, &h));
    EXPECT_EQ(w, direct.width);
    EXPECT_EQ(h, direct.height);
    std::free(direct.pixels);
}

// An image path that is no regular file ends the task at once without an image.
TEST_F(ImageLoad, NonRegularPathsEndWithoutAnImage)
{
    hostile::paths made;
    for (hostile::kind k :
         {hostile::FIFO_SILENT_WRITER, hostile::LINK_TO_DEV_ZERO, hostile::FOLDER})
    {
        SCOPED_TRACE(hostile::name(k));
        ASSERT_TRUE(made.make(k, dir + "/bad.png"));
        loaded l = load("bad.png", false);
        EXPECT_TRUE(l.called);
        EXPECT_FALSE(l.has_image);
        // Each kind is made under the same name, so the path is cleared for the next one; the
        // recursive form also removes a folder.
        std::system(("rm -rf '" + dir + "/bad.png'").c_str());
    }
}

} // namespace
