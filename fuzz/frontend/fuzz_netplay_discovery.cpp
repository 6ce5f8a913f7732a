// The LAN discovery readers on arbitrary datagrams: the answer parser, and the subnet rule on the
// address text a query carries.
#include <cstdint>
#include <cstring>

#include "5_host/netplay/netplay_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    netplay_host host;
    if (netplay_discovery_parse_answer(data, size, &host))
    {
        // Every text of the record is terminated within its field.
        if (std::strlen(host.nick) >= sizeof(host.nick) ||
            std::strlen(host.content) >= sizeof(host.content) ||
            std::strlen(host.subsystem_name) >= sizeof(host.subsystem_name))
            __builtin_trap();
    }
    if (size >= 44)
    {
        char theirs[33];
        std::memcpy(theirs, data + 12, 32);
        theirs[32] = '\0';
        netplay_discovery_interface_matches(theirs, "192.168.1.5");
        netplay_discovery_interface_matches(theirs, "127.0.0.1");
    }
    return 0;
}
