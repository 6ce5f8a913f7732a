// Decodes arbitrary bytes as a JPEG image; a decoded image must have a pixel block whose size
// the reader could allocate.
#include <formats/image.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    texture_image img = {};
    if (image_texture_load_buffer(IMAGE_TYPE_JPEG, data, size, &img, 24, 16, 8, 0))
    {
        if (!img.pixels || !img.width || !img.height ||
            (uint64_t)img.width * img.height * 4 >= IMAGE_MAX_BYTES)
            abort();
        volatile uint32_t last = img.pixels[(size_t)img.width * img.height - 1];
        (void)last;
    }
    free(img.pixels);
    return 0;
}
