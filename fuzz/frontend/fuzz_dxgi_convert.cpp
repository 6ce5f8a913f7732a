// The Direct3D drivers' pixel converter on outside sizes, formats and pitches: each buffer is
// exactly as large as the rectangle and pitch need, so any read or write outside it is caught.
// The first bytes choose width, height, both formats and both pitch paddings (one may be
// negative: the rows then run upward from the buffer's last row); the rest are the pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "4_platform/gfx/backends/dxgi_common.h"

namespace
{

const DXGI_FORMAT formats[] = {DXGI_FORMAT_R8G8B8A8_UNORM,   DXGI_FORMAT_R8_UNORM,
                               DXGI_FORMAT_A8_UNORM,         DXGI_FORMAT_B5G6R5_UNORM,
                               DXGI_FORMAT_B5G5R5A1_UNORM,   DXGI_FORMAT_B8G8R8A8_UNORM,
                               DXGI_FORMAT_B8G8R8X8_UNORM,   DXGI_FORMAT_B4G4R4A4_UNORM,
                               DXGI_FORMAT_PRIVATE_A4R4G4B4, DXGI_FORMAT_R16G16B16A16_FLOAT};
const int bytes_of[] = {4, 1, 1, 2, 2, 4, 4, 2, 2, 8};
constexpr int format_count = sizeof(formats) / sizeof(formats[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    const int width = data[0] % 70, height = data[1] % 20;
    const int sf = data[2] % format_count, df = data[3] % format_count;
    const int spad = data[4] % 9, dpad = data[5] % 9;
    const bool packed_src = data[4] & 0x80, flip_dst = data[5] & 0x80;
    data += 6;
    size -= 6;

    const int src_row = width * bytes_of[sf], dst_row = width * bytes_of[df];
    const int src_pitch = packed_src ? 0 : src_row + spad;
    const int src_step = packed_src ? src_row : src_pitch;
    const int dst_step = dst_row + dpad;
    const size_t src_size = height ? (size_t)src_step * (height - 1) + src_row : 0;
    const size_t dst_size = height ? (size_t)dst_step * (height - 1) + dst_row : 0;

    uint8_t *src = (uint8_t *)std::malloc(src_size ? src_size : 1);
    uint8_t *dst = (uint8_t *)std::malloc(dst_size ? dst_size : 1);
    for (size_t i = 0; i < src_size; i++)
        src[i] = size ? data[i % size] : (uint8_t)i;
    std::memset(dst, 0x5A, dst_size ? dst_size : 1);

    uint8_t *dst_start = flip_dst && height ? dst + (size_t)dst_step * (height - 1) : dst;
    const int dst_pitch = flip_dst ? -dst_step : dst_step;
    dxgi_convert_pixels(width, height, formats[sf], src_pitch, src, formats[df], dst_pitch,
                        dst_start);

    // An unknown format, or an empty rectangle, writes nothing.
    if (sf == format_count - 1 || df == format_count - 1 || !width || !height)
        for (size_t i = 0; i < dst_size; i++)
            if (dst[i] != 0x5A)
                std::abort();

    // Converting in place (the same buffer on both sides) must stay inside it as well.
    if (bytes_of[df] <= bytes_of[sf] && src_pitch)
        dxgi_convert_pixels(width, height, formats[sf], src_pitch, src, formats[df], src_pitch,
                            src);

    std::free(src);
    std::free(dst);
    return 0;
}
