// Save states: any bytes behind a valid header (magic, version, this ROM's MD5) must load
// without touching memory outside the machine.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "main/savestates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    device *dev = fuzz_machine();
    static std::vector<uint8_t> state(SAVESTATE_SIZE);
    std::fill(state.begin(), state.end(), 0);
    // The input is laid over the body of a full-size state; its first four bytes choose the
    // version and its length how much of the state is handed over.
    std::memcpy(state.data(), "KVS+SAVE", 8);
    uint32_t version = 0x00010600;
    if (size >= 4)
    {
        std::memcpy(&version, data, 4);
        version = 0x00010000 | (version & 0x0700);
        data += 4;
        size -= 4;
    }
    uint32_t be = __builtin_bswap32(version);
    std::memcpy(state.data() + 8, &be, 4);
    std::memcpy(state.data() + 12, ROM_SETTINGS.MD5, 32);
    size_t body = size < SAVESTATE_SIZE - 44 ? size : SAVESTATE_SIZE - 44;
    if (body != 0)
    {
        std::memcpy(state.data() + 44, data, body);
    }
    // Most of the bytes land in RDRAM and the TLB tables; the small extension block matters
    // most, so the tail of the input is laid over it too.
    if (size > 64)
    {
        size_t ext = size - 64 < 4096 ? size - 64 : 4096;
        std::memcpy(state.data() + 16789316, data + 64, ext);
    }
    savestates_load_kv64p(dev, state.data(), state.size());
    savestates_load_kv64p(dev, state.data(), 44 + body);
    return 0;
}
