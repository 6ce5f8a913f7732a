// The records the entry callbacks and the lists share: the list pushes' picks and the netplay
// rooms.
#include "menu/lists/menu_shared_state.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "netplay/netplay_discovery.h"
#include "netplay/netplay_lobby.h"

// Keeps the menu's shared callback record and builds the netplay room list from two sources, the
// lobby rooms last handed in and the LAN hosts that discovery reports. menu_netplay_rooms_rebuild
// joins them, lobby rooms first, and both menu_netplay_rooms and menu_netplay_lobby_rooms_set call
// it. menu_netplay_room_at reads the list as last built, so an index belongs to that build, and a
// room pointer must not be kept across a rebuild.
static menu_cbs_state_t g_cbs_state;

menu_cbs_state_t *menu_cbs_state_get(void)
{
    return &g_cbs_state;
}

namespace
{
std::vector<netplay_room> &g_lobby_rooms(void)
{
    // A static inside the function is constructed on first use, so callers running during static
    // initialisation still find a valid vector.
    static std::vector<netplay_room> value;
    return value;
}
std::vector<netplay_room> &g_rooms(void)
{
    static std::vector<netplay_room> value;
    return value;
}

// Copies at most max characters of a field of src_size bytes (terminated or not) into dst.
void copy_text(char *dst, size_t size, const char *src, size_t src_size, size_t max)
{
    // The limit is lowered to max plus the terminator: with max 32 and a 64-byte field, size
    // becomes 33 and at most 32 characters are written.
    if (max + 1 < size)
        size = max + 1;
    // strnlen stops at the field's end, and the precision passed to snprintf keeps it from reading
    // further when the field has no terminator.
    size_t n = src ? strnlen(src, src_size) : 0;
    std::snprintf(dst, size, "%.*s", (int)n, src ? src : "");
}

// One room per LAN host, as the lobby's rooms are.
netplay_room lan_room(const netplay_host &h)
{
    netplay_room room{};
    copy_text(room.nickname, sizeof(room.nickname), h.nick, sizeof(h.nick), 32);
    copy_text(room.address, sizeof(room.address), h.address, sizeof(h.address), 64);
    copy_text(room.core_name, sizeof(room.core_name), h.core, sizeof(h.core), 255);
    copy_text(room.frontend, sizeof(room.frontend), h.frontend, sizeof(h.frontend), 255);
    copy_text(room.core_version, sizeof(room.core_version), h.core_version, sizeof(h.core_version),
              255);
    copy_text(room.game_name, sizeof(room.game_name), h.content, sizeof(h.content), 255);
    copy_text(room.version, sizeof(room.version), h.version, sizeof(h.version), 32);
    copy_text(room.subsystem_name, sizeof(room.subsystem_name), h.subsystem_name,
              sizeof(h.subsystem_name), 255);
    room.port = (int32_t)h.port;
    room.game_crc = (uint32_t)h.content_crc;
    room.lan = true;
    return room;
}
} // namespace

netplay_host_list *menu_netplay_lan_hosts(void)
{
    netplay_host_list *hosts = nullptr;
    // Without a discovery port or polled answers there is no host list, and callers treat null as
    // no LAN hosts.
    if (!netplay_discovery_client_port() || !netplay_discovery_poll_answers())
        return nullptr;
    if (!netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES, &hosts))
        return nullptr;
    return hosts;
}

void menu_netplay_rooms_rebuild(void)
{
    netplay_host_list *hosts = menu_netplay_lan_hosts();
    // Works on a copy; appending to g_lobby_rooms itself would add the LAN hosts again at every
    // rebuild.
    std::vector<netplay_room> rooms = g_lobby_rooms();
    for (size_t i = 0; hosts && i < hosts->size; i++)
        rooms.push_back(lan_room(hosts->hosts[i]));
    g_rooms().swap(rooms);
}

void menu_netplay_lobby_rooms_set(const netplay_room *rooms, size_t count)
{
    // A null rooms pointer gives an empty range whatever count says, which clears the lobby rooms.
    g_lobby_rooms().assign(rooms, rooms + (rooms ? count : 0));
    menu_netplay_rooms_rebuild();
}

const netplay_room *menu_netplay_rooms(size_t *count)
{
    menu_netplay_rooms_rebuild();
    if (count)
        *count = g_rooms().size();
    return g_rooms().empty() ? nullptr : g_rooms().data();
}

const netplay_room *menu_netplay_room_at(size_t i)
{
    // Does not rebuild, so the index still matches the rows made from the last build; one past the
    // end gives null.
    return i < g_rooms().size() ? &g_rooms()[i] : nullptr;
}
