// Pausing a netplay session: this frontend's pause announcements, and the pauses and resumes of
// its peers.
#include "5_host/netplay/netplay_private.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include <log/log.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"

namespace
{

// Inactive slots are skipped, so a paused flag left in one cannot keep the game held.
bool any_peer_paused(const netplay_t *netplay)
{
    for (size_t i = 0; i < netplay->connection_count; i++)
        if (netplay->connections[i].active && netplay->connections[i].paused)
            return true;
    return false;
}

void show_paused(const char *nick)
{
    char text[128];
    std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_NETPLAY_PEER_PAUSED), nick);
    log_info("[netplay] %s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

} // namespace

void netplay_send_pause_state(netplay_t *netplay, bool paused)
{
    if (!netplay)
        return;
    // Recorded before the early return below, because netplay_peer_resumed reads it later. If two
    // peers are paused when this side resumes, nothing is sent now; RESUME goes out once the last
    // of them resumes.
    netplay->paused_here = paused;
    unsigned paused_peers = 0;
    for (size_t i = 0; i < netplay->connection_count; i++)
        if (netplay->connections[i].active && netplay->connections[i].paused)
            paused_peers++;
    // Peers that are paused themselves keep the game stopped whatever this side says.
    if (paused_peers >= 2)
        return;
    // The payload has a fixed size, so the zero fill keeps stray stack bytes after the name from
    // being sent.
    char nick[NETPLAY_NICK_LEN] = {0};
    std::snprintf(nick, sizeof(nick), "%s", netplay->nick);
    if (paused)
        netplay_send_cmd_all(netplay, nullptr, NETPLAY_CMD_PAUSE, nick, sizeof(nick));
    else
        netplay_send_cmd_all(netplay, nullptr, NETPLAY_CMD_RESUME, nullptr, 0);
    netplay_flush_all(netplay, nullptr);
}

bool netplay_handle_pause(netplay_t *netplay, netplay_connection *conn, uint32_t size,
                          bool *incomplete)
{
    // Checked before reading, since exactly this many bytes go into the fixed array below.
    if (size != NETPLAY_NICK_LEN)
    {
        log_error("NETPLAY_CMD_PAUSE received invalid payload size.\n");
        return netplay_send_nak(netplay, conn);
    }
    char nick[NETPLAY_NICK_LEN];
    netplay_recv_result r = netplay_recv_exact(conn, nick, sizeof(nick));
    if (r == NETPLAY_RECV_ERROR)
    {
        log_error("Failed to receive paused nickname.\n");
        return netplay_send_nak(netplay, conn);
    }
    // No session state has changed yet, so the command can be parsed again from its start once
    // more bytes arrive.
    if (r == NETPLAY_RECV_SHORT)
    {
        *incomplete = true;
        return true;
    }
    netplay_clean_nick(nick, sizeof(nick));
    if (conn->mode != NETPLAY_CONN_PLAYER)
    {
        conn->watch_paused = true;
        return true;
    }
    conn->paused = true;
    netplay->paused_remote = true;
    if (netplay->hosting)
    {
        // The host shows and relays the name it holds for this connection, not the one in the
        // payload. A client shows the payload's name, since the host may be passing on another
        // peer's pause.
        show_paused(conn->nick);
        char relay[NETPLAY_NICK_LEN] = {0};
        std::memcpy(relay, conn->nick, sizeof(relay));
        netplay_send_cmd_all(netplay, conn, NETPLAY_CMD_PAUSE, relay, sizeof(relay));
        netplay_flush_all(netplay, conn);
    }
    else
        show_paused(nick);
    return true;
}

bool netplay_handle_resume(netplay_t *netplay, netplay_connection *conn, uint32_t size)
{
    if (size != 0)
    {
        log_error("NETPLAY_CMD_RESUME received invalid payload size.\n");
        return netplay_send_nak(netplay, conn);
    }
    // Cleared whatever the mode is now, as it may have changed since the pause.
    conn->watch_paused = false;
    netplay_peer_resumed(netplay, conn);
    return true;
}

void netplay_peer_resumed(netplay_t *netplay, netplay_connection *conn)
{
    // Cleared first, or the scan below would count this peer as still paused.
    conn->paused = false;
    // Recomputed rather than cleared: if A and B are paused and A resumes, it stays true for B.
    netplay->paused_remote = any_peer_paused(netplay);
    if (netplay->paused_remote || netplay->paused_here)
        return;
    netplay_send_cmd_all(netplay, conn, NETPLAY_CMD_RESUME, nullptr, 0);
}
