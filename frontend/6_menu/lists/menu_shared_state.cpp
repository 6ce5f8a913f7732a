// The records the entry callbacks and the lists share: the list pushes' picks and the netplay
// rooms.
#include "6_menu/lists/menu_shared_state.h"

#include <cstring>
#include <string>
#include <vector>

#include "5_host/netplay/netplay_discovery.h"
#include "5_host/netplay/netplay_lobby.h"

static menu_cbs_state_t g_cbs_state;

menu_cbs_state_t *menu_cbs_state_get(void)
{
    return &g_cbs_state;
}

namespace
{
// The shown list: the lobby's rooms first, then one room per LAN host. The lobby's rooms are held
// here only (taken over from the parser, not copied); a rebuild replaces the LAN rooms after them.
std::vector<netplay_room> &g_rooms(void)
{
    static std::vector<netplay_room> value;
    return value;
}
size_t g_lobby_room_count;

// At most max characters of a field of src_size bytes (terminated or not).
std::string text_of(const char *src, size_t src_size, size_t max)
{
    return std::string(src, strnlen(src, src_size < max ? src_size : max));
}

// One room per LAN host, as the lobby's rooms are.
netplay_room lan_room(const netplay_host &h)
{
    netplay_room room;
    room.nickname = text_of(h.nick, sizeof(h.nick), 32);
    room.address = text_of(h.address, sizeof(h.address), 64);
    room.core_name = text_of(h.core, sizeof(h.core), 255);
    room.frontend = text_of(h.frontend, sizeof(h.frontend), 255);
    room.core_version = text_of(h.core_version, sizeof(h.core_version), 255);
    room.game_name = text_of(h.content, sizeof(h.content), 255);
    room.version = text_of(h.version, sizeof(h.version), 32);
    room.subsystem_name = text_of(h.subsystem_name, sizeof(h.subsystem_name), 255);
    room.port = (int32_t)h.port;
    room.game_crc = (uint32_t)h.content_crc;
    room.lan = true;
    return room;
}
} // namespace

netplay_host_list *menu_netplay_lan_hosts(void)
{
    netplay_host_list *hosts = nullptr;
    if (!netplay_discovery_client_port() || !netplay_discovery_poll_answers())
        return nullptr;
    if (!netplay_discovery_ctl(NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES, &hosts))
        return nullptr;
    return hosts;
}

void menu_netplay_rooms_rebuild(void)
{
    netplay_host_list *hosts = menu_netplay_lan_hosts();
    std::vector<netplay_room> &rooms = g_rooms();
    rooms.resize(g_lobby_room_count);
    for (size_t i = 0; hosts && i < hosts->size; i++)
        rooms.push_back(lan_room(hosts->hosts[i]));
}

void menu_netplay_lobby_rooms_set(std::vector<netplay_room> &&rooms)
{
    g_rooms().swap(rooms);
    g_lobby_room_count = g_rooms().size();
    std::vector<netplay_room>().swap(rooms);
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
    return i < g_rooms().size() ? &g_rooms()[i] : nullptr;
}
