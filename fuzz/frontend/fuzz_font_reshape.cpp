// Right-to-left shaping of on-screen text over arbitrary bytes (taken as UTF-8).
#include "4_platform/gfx/fonts/font_driver.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char buffer[64];
    char *out = font_driver_reshape_msg(text.data(), buffer);
    // The shaped text never grows past twice the input.
    if (std::strlen(out) > 2 * std::strlen(text.data()))
        std::abort();
    if (out != buffer)
        std::free(out);
    for (size_t i = 0; i + 1 < text.size(); i++)
        font_driver_arabic_replacement(text.data() + i, text.data());
    return 0;
}
