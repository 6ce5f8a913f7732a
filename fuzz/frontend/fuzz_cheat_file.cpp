// The cheat file reader on arbitrary text, loaded fresh and appended.
#include "2_catalogues/content_aids/cheat_manager.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    cheat_manager_load_text(text, size, false);
    cheat_manager_load_text(text, size, true);
    for (unsigned i = 0; i < cheat_manager_get_size(); i++)
        cheat_manager_copy_to_working(i);
    cheat_manager_index_next();
    cheat_manager_free();
    return 0;
}
