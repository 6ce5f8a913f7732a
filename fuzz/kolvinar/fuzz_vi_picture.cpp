// The VI's picture of RDRAM under any registers a game may set (the registers and the fields'
// records from the input, then the refresh rate, the rest RDRAM): the reader must stay inside
// RDRAM and its frame, whatever the origin, widths, scales and anti-alias mode.
#include <cstdint>
#include <cstring>
#include <vector>

#include "custom/video/vi_framebuffer.h"
#include "device/rcp/vi/vi_controller.h"

namespace
{

uint32_t take32(const uint8_t *&data, size_t &size)
{
    uint32_t v = 0;
    const size_t n = size < 4 ? size : 4;
    if (n == 0)
        return 0;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vi_controller vi{};
    for (uint32_t &r : vi.regs)
        r = take32(data, size);
    for (vi_field_record &f : vi.fields)
    {
        const uint32_t seen = take32(data, size);
        f.seen = (seen & 1) != 0;
        f.origin = take32(data, size);
        f.y_scale = take32(data, size);
    }
    vi.expected_refresh_rate = (take32(data, size) & 1) != 0 ? 50 : 60;
    // RDRAM as a buffer of its own size, so that a read past its end is caught.
    std::vector<uint8_t> dram(size);
    if (size != 0)
        std::memcpy(dram.data(), data, size);
    vi_frame frame;
    if (vi_read_frame(&vi, dram.data(), dram.size(), &frame) &&
        frame.pixels.size() != size_t(frame.width) * frame.height)
        __builtin_trap();
    return 0;
}
