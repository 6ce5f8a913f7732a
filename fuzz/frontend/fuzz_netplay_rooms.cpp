// The lobby's room-list reader on arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netplay/netplay_lobby.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    netplay_rooms_parse(text.c_str());
    size_t n = 0;
    for (netplay_room *r = netplay_room_get_list(); r && n <= size; r = r->next, n++)
        if (std::strlen(r->nickname) >= sizeof(r->nickname) ||
            std::strlen(r->game_name) >= sizeof(r->game_name))
            __builtin_trap();
    if (n > size)
        __builtin_trap(); // more rooms than bytes: the list loops
    char address[64];
    unsigned port;
    netplay_announce_reply_relay(text.c_str(), text.size(), true, address, sizeof(address), &port);
    netplay_rooms_free();
    return 0;
}
