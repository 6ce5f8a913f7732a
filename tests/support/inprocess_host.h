// The frontend started inside the test process (the tests drive its run loop themselves), and a
// look into the running core's system RAM.
#ifndef QV_TEST_INPROCESS_HOST_H
#define QV_TEST_INPROCESS_HOST_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "3_core/core_impl.h"
#include "5_host/runloop/lifecycle.h"
#include "7_app/app_view.h"

namespace inproc
{

// Starts the frontend on these arguments (the program name first) and returns frontend_entry's
// result. The frontend keeps pointers into args: both vectors must outlive the run.
inline int start_frontend(std::vector<std::string> &args, std::vector<char *> &argv)
{
    argv.clear();
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    uwp_set_launch_arguments((int)argv.size() - 1, argv.data());
    return frontend_entry();
}

// A little-endian 32-bit field of the running core's system RAM; all ones when there is none.
inline uint32_t sysram_u32(unsigned offset)
{
    core_memory_request mem{nullptr, 0, VEXA_MEMORY_SYSTEM_RAM};
    if (!core_get_memory(&mem) || !mem.data || mem.size < offset + 4)
        return 0xFFFFFFFFu;
    uint32_t v;
    std::memcpy(&v, (const uint8_t *)mem.data + offset, 4);
    return v;
}

} // namespace inproc

#endif
