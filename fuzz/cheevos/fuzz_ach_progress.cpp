// A progress block comes from a save-state file: outside input. The reader runs against a runtime
// with direct, indirect and alternative-group achievements and must end with 0 or -25 only.
#include <cstdint>
#include <cstdlib>

#include "ach_runtime.h"

static uint32_t peek(uint32_t address, uint32_t, void *)
{
    return address & 0xFF;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ach_runtime_t rt;
    ach_runtime_init(&rt);
    ach_runtime_activate_achievement(&rt, 1, "0xH10=1(5)_d0xH11=3");
    ach_runtime_activate_achievement(&rt, 2, "I:0xH13_0xH00=9(4)SP:0xH01=2_0xH02=2");
    ach_runtime_activate_achievement(&rt, 3, "");
    ach_runtime_do_frame(&rt, nullptr, nullptr, peek, nullptr);
    int ret = ach_runtime_progress_deserialize(&rt, data, size);
    if (ret != ACH_OK && ret != ACH_INVALID_STATE)
        abort();
    ach_runtime_do_frame(&rt, nullptr, nullptr, peek, nullptr);
    ach_runtime_destroy(&rt);
    return 0;
}
