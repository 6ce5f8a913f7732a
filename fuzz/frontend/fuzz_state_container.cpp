// The save-state container reader on arbitrary bytes, against a core that copies what it is
// given; then a container is written and read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "1_base/services/frontend_state.h"
#include "5_host/content/task_content.h"
#include "5_host/state/task_save.h"

namespace
{

std::vector<uint8_t> core_state(24, 7);

size_t fuzz_size(void)
{
    return core_state.size();
}

bool fuzz_serialize(void *data, size_t size)
{
    if (size < core_state.size())
        return false;
    std::memcpy(data, core_state.data(), core_state.size());
    return true;
}

bool fuzz_unserialize(const void *data, size_t size)
{
    if (size == 0 || size > 1u << 20)
        return false;
    core_state.assign((const uint8_t *)data, (const uint8_t *)data + size);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    frontend_state_t *st = frontend_state_get_ptr();
    st->core.vexa_serialize_size = fuzz_size;
    st->core.vexa_serialize = fuzz_serialize;
    st->core.vexa_unserialize = fuzz_unserialize;
    // The reader works on exactly the bytes given: a heap copy lets the sanitizer see any read
    // past them.
    uint8_t *copy = (uint8_t *)std::malloc(size ? size : 1);
    if (!copy)
        return 0;
    if (size)
        std::memcpy(copy, data, size);
    content_deserialize_state(copy, size);
    std::free(copy);

    size_t out_size = 0;
    void *out = content_serialize_state_alloc(&out_size);
    if (out)
    {
        std::vector<uint8_t> before = core_state;
        if (!content_deserialize_state(out, out_size) || core_state != before)
            std::abort();
        std::free(out);
    }
    return 0;
}
