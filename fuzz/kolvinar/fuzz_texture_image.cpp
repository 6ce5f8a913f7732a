// The texture enhancer's image readers over one input: as a PNG file, then as a BMP file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "LumenarHQ/TxImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    TxImage image;
    for (int png = 0; png < 2; ++png)
    {
        FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
        if (fp == nullptr)
            return 0;
        int width = 0, height = 0;
        ColorFormat format = graphics::internalcolorFormat::NOCOLOR;
        uint8 *texels = png ? image.readPNG(fp, &width, &height, &format)
                            : image.readBMP(fp, &width, &height, &format);
        std::fclose(fp);
        if (texels != nullptr)
        {
            // Touch the last texel the result claims to hold.
            const size_t bytes = static_cast<size_t>(width) * height *
                                 (format == graphics::internalcolorFormat::RGBA8 ? 4 : 1);
            volatile uint8 last = texels[bytes - 1];
            (void)last;
            std::free(texels);
        }
    }
    return 0;
}
