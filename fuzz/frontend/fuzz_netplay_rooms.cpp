// The lobby's room-list reader on arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "5_host/netplay/netplay_lobby.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    netplay_rooms_parse(text.c_str());
    const std::vector<netplay_room> &rooms = netplay_rooms();
    for (const netplay_room &r : rooms)
        if (r.nickname.size() > 32 || r.game_name.size() > 255 || r.country.size() > 2)
            __builtin_trap();
    if (rooms.size() > size || rooms.size() > NETPLAY_ROOMS_MAX)
        __builtin_trap(); // more rooms than bytes or than the limit
    char address[64];
    unsigned port;
    netplay_announce_reply_relay(text.c_str(), text.size(), true, address, sizeof(address), &port);
    netplay_rooms_free();
    return 0;
}
