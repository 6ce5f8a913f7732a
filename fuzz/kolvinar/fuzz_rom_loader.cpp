// ROM images of any length and content through the loader (byte order, header, catalogue).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/memory/memory.h"
#include "main/main.h"
#include "main/rom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = false;
    if (!ready)
    {
        ready = true;
        uint8_t *block =
            static_cast<uint8_t *>(std::aligned_alloc(0x10000, (MB_MAX_SIZE + 0xFFFF) & ~0xFFFFu));
        g_mem_base = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(block) | 1);
        romdatabase_open();
    }
    open_rom(data, static_cast<unsigned int>(size));
    // The same bytes as catalogue text.
    std::string text(reinterpret_cast<const char *>(data), size);
    romdatabase_open_text(text.c_str());
    // Every bucket of the checksum index is walked, so that a node linked twice shows at once.
    for (uint32_t bucket = 0; bucket < 256; ++bucket)
        ini_search_by_crc(bucket << 24, 0);
    return 0;
}
