// The texture filter dispatcher over arbitrary texels and filter words, into destinations of
// exactly the size the step asks for (texture sides from 4 to 67, as the enhancer passes them).
#include <cstdint>
#include <cstring>
#include <vector>

#include "LumenarHQ/TextureFilters.h"
#include "LumenarHQ/TxUtil.h"

namespace
{

uint32 scaleOf(uint32 word)
{
    switch (word & ENHANCEMENT_FIELD)
    {
        case HQ4X_ENHANCEMENT:
            return 4;
        case BRZ3X_ENHANCEMENT:
            return 3;
        case BRZ4X_ENHANCEMENT:
            return 4;
        case BRZ5X_ENHANCEMENT:
            return 5;
        case BRZ6X_ENHANCEMENT:
            return 6;
        case NO_ENHANCEMENT:
        case 0xD00:
        case 0xE00:
        case 0xF00:
            return 1;
        default:
            return 2;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    static bool scratch = TxMemBuf::getInstance()->init(80, 80) != 0;
    (void)scratch;
    const uint32 w = 4 + (data[0] & 63);
    const uint32 h = 4 + (data[1] & 63);
    const uint32 word = (static_cast<uint32>(data[2]) | static_cast<uint32>(data[3]) << 8) & 0x1FFF;
    data += 4;
    size -= 4;
    std::vector<uint32> src(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < src.size() * 4 && size > 0; ++i)
        reinterpret_cast<uint8 *>(src.data())[i] = data[i % size];
    const std::vector<uint32> before = src;
    const uint32 scale = scaleOf(word);
    std::vector<uint32> dest(src.size() * scale * scale);
    filter_8888(src.data(), w, h, dest.data(), word, 0);
    if (src != before)
        __builtin_trap(); // the source is never written
    return 0;
}
