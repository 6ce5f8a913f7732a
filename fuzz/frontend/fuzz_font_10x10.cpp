// The 10 x 10 bitmap font loader over arbitrary file contents: the first byte picks the language,
// the rest is the file (plain, or a "#VZIPv" stream that is inflated while it is read).
#include "4_platform/gfx/fonts/font_backend.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const unsigned languages[] = {0, 1, 9, 10, 11, 12, 3};
    static const char *const names[] = {"eng", "jpn", "rus", "kor", "chn", "chn", "eng"};
    unsigned pick = data[0] % 7;
    static const std::string dir = "fuzz_font_10x10." + std::to_string(getpid());
    static bool made = std::system(("mkdir -p '" + dir + "'").c_str()) == 0;
    if (!made)
        return 0;
    std::string path = dir + "/bitmap10x10_" + names[pick] + ".bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    bitmap_font *font = bitmap_font_lut_load_10x10_from(dir.c_str(), languages[pick]);
    if (font)
    {
        size_t count = (size_t)font->glyph_max - font->glyph_min + 1;
        unsigned ink = 0;
        for (size_t i = 0; i < count; i++)
            for (unsigned b = 0; b < 100; b++)
                ink += font->lut[i][b];
        (void)ink;
        bitmap_font_lut_free(font);
    }
    std::remove(path.c_str());
    return 0;
}
