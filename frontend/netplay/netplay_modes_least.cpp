// Play and spectate: the server's own switch while no peer is connected. Mode requests between
// peers (PLAY, SPECTATE and the MODE announcements) are not built yet, so a client stays a
// spectator and a server with peers keeps its mode; both say so.
#include "netplay/netplay_private.h"

#include <cstdio>

#include <log/log.h>

#include "quorvane/host_msg.h"
#include "quorvane/osd_msg.h"

namespace
{

void show(const char *text)
{
    log_info("%s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

bool any_peer_connected(const netplay_t *netplay)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
        if (netplay->connections[i].active && netplay->connections[i].mode >= NETPLAY_CONN_AWAIT_HEADER)
            return true;
    return false;
}

void server_spectate(netplay_t *netplay)
{
    uint32_t devices = netplay->client_devices[0];
    for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
        if (devices & (1u << d))
            netplay->device_clients[d] &= ~1u;
    netplay->client_devices[0] = 0;
    netplay->player_mask &= ~1u;
    netplay->self_devices = 0;
    netplay->local_mode = NETPLAY_CONN_SPECTATOR;
    show(host_msg(HOST_MSG_NO_ID, "You have left the game"));
}

void server_play(netplay_t *netplay)
{
    // The lowest configured device nobody plays; the search ends at the first unconfigured one.
    int device = -1;
    for (unsigned d = 0; d < NETPLAY_MAX_DEVICES && netplay->device_types[d]; d++)
        if (!netplay->device_clients[d])
        {
            device = (int)d;
            break;
        }
    if (device < 0)
    {
        show(host_msg(HOST_MSG_NO_ID, "There are no free player slots"));
        return;
    }
    netplay->device_share[device] = 0;
    netplay->received_slot[0] = netplay->local_slot;
    netplay->received_frame[0] = netplay->local_frame;
    netplay->self_devices = 1u << device;
    netplay->local_mode = NETPLAY_CONN_PLAYER;
    netplay->player_mask |= 1u;
    netplay->client_devices[0] = 1u << device;
    netplay->device_clients[device] |= 1u;
    char text[128];
    std::snprintf(text, sizeof(text), host_msg(HOST_MSG_NO_ID, "You have joined as player %u"),
                  (unsigned)device + 1);
    show(text);
}

} // namespace

void netplay_toggle_play_spectate(netplay_t *netplay)
{
    if (!netplay->hosting || any_peer_connected(netplay))
    {
        show(host_msg(HOST_MSG_NO_ID, "Cannot switch to play mode"));
        return;
    }
    if (netplay->local_mode == NETPLAY_CONN_PLAYER)
        server_spectate(netplay);
    else
        server_play(netplay);
}
