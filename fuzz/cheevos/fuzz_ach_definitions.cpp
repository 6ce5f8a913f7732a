// Achievement definitions from the service are outside input: the first byte picks the kind
// (trigger, value, leaderboard, rich presence), the rest is the text. Each definition that parses
// is evaluated for a few frames over memory made of the input itself; the output block is exactly
// as large as the sizing pass said, so any write past it is caught.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ach_runtime.h"

namespace
{

struct Memory
{
    const uint8_t *data;
    size_t size;
};

uint32_t peek(uint32_t address, uint32_t num_bytes, void *ud)
{
    const Memory *m = static_cast<const Memory *>(ud);
    uint32_t value = 0;
    for (uint32_t i = 0; i < num_bytes; i++)
        if ((uint64_t)address + i < m->size)
            value |= (uint32_t)m->data[address + i] << (8 * i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    Memory mem{data, size};
    const int kind = data[0] % 4;
    int need = kind == 0   ? ach_trigger_size(text.c_str())
               : kind == 1 ? ach_value_size(text.c_str())
               : kind == 2 ? ach_lboard_size(text.c_str())
                           : ach_richpresence_size(text.c_str());
    if (need < 0)
    {
        if (std::strcmp(ach_error_str(need), "Unknown error") == 0)
            abort();
        return 0;
    }
    void *block = malloc((size_t)need ? (size_t)need : 1);
    if (!block)
        return 0;
    if (kind == 0)
    {
        ach_trigger_t *t = ach_parse_trigger(block, (uint32_t)need, text.c_str());
        if (!t)
            abort(); // the sizing pass accepted it
        for (int i = 0; i < 4; i++)
            ach_trigger_test(t, peek, &mem);
    }
    else if (kind == 1)
    {
        ach_value_t *v = ach_parse_value(block, (uint32_t)need, text.c_str());
        if (!v)
            abort();
        for (int i = 0; i < 4; i++)
            ach_value_evaluate(v, peek, &mem);
    }
    else if (kind == 3)
    {
        ach_richpresence_t *rp = ach_parse_richpresence(block, (uint32_t)need, text.c_str());
        if (!rp)
            abort();
        char out[256];
        for (int i = 0; i < 4; i++)
        {
            ach_richpresence_update(rp, peek, &mem);
            ach_richpresence_get(rp->first_display, out, sizeof out, peek, &mem);
        }
    }
    else
    {
        ach_lboard_t *lb = ach_parse_lboard(block, (uint32_t)need, text.c_str());
        if (!lb)
            abort();
        int32_t value;
        char out[32];
        for (int i = 0; i < 4; i++)
        {
            ach_lboard_evaluate(lb, &value, peek, &mem);
            ach_format_value(out, sizeof out, value, i + data[size - 1] % 7);
        }
    }
    free(block);
    return 0;
}
