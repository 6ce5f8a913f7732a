// The achievements service's answers are outside input: the lookup, the patch-data reader and
// the unlock-list reader take any text; a patch that reads is well formed in every record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "5_host/cheevos/cheevos_json.h"

static void on_unlock(uint32_t, void *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    char value[32];
    if (cheevos_json_get_value(text.c_str(), CHEEVOS_JSON_KEY_TOKEN, value, sizeof(value)) == 0 &&
        strlen(value) >= sizeof(value))
        abort();
    cheevos_patchdata_t patch;
    if (cheevos_json_parse_patchdata(text.c_str(), &patch) == 0)
    {
        for (uint32_t i = 0; i < patch.core_count; i++)
            if (patch.core[i].memaddr && (!patch.core[i].title || !patch.core[i].badge))
                abort();
        for (uint32_t i = 0; i < patch.leaderboard_count; i++)
            if (patch.leaderboards[i].mem && !patch.leaderboards[i].title)
                abort();
        cheevos_free_patchdata(&patch);
    }
    else if (patch.core || patch.title)
    {
        abort();
    }
    cheevos_json_parse_unlocks(text.c_str(), on_unlock, nullptr);
    return 0;
}
