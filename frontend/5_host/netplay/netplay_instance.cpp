// Creation and release of the netplay instance: its sockets, connection slots, frame ring and
// buffers.
#include "5_host/netplay/netplay_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <net/net_socket.h>

// Builds a netplay instance for either role and tears it down again. A null server makes it a
// host, which listens and starts with no connection slots; otherwise it connects out and its
// single slot is the connection embedded in the instance. Setup runs as a chain in which each step
// needs the one before: sockets, frame ring, state buffers, connection buffers, then the client's
// header. A failure at any of these steps hands the half-built instance to the same release
// function that ends a normal session.
netplay_t *netplay_instance_new(const char *server, uint16_t port, const char *nick,
                                uint64_t quirks, size_t state_size)
{
    netplay_t *netplay = (netplay_t *)std::calloc(1, sizeof(netplay_t));
    if (!netplay)
        return nullptr;
    // calloc leaves 0 here, which is a valid descriptor; -1 keeps the release from closing one
    // that was never opened.
    netplay->listen_fd = -1;
    netplay->port = port;
    netplay->hosting = server == nullptr;
    netplay->crc_checking = true;
    netplay->quirks = quirks;
    netplay->local_mode = netplay->hosting ? NETPLAY_CONN_SPECTATOR : NETPLAY_CONN_NONE;
    netplay->own_connection.fd = -1;
    if (!netplay->hosting)
    {
        netplay->connections = &netplay->own_connection;
        netplay->connection_count = 1;
    }
    std::snprintf(netplay->nick, sizeof(netplay->nick), "%s", nick && *nick ? nick : "Anonymous");
    netplay_clean_nick(netplay->nick, sizeof(netplay->nick));

    bool ok = network_init() && netplay_init_tcp(netplay, server, port);
    if (ok)
    {
        netplay->ring_size = netplay->hosting ? 124 : 62;
        netplay->ring = (netplay_frame *)std::calloc(netplay->ring_size, sizeof(netplay_frame));
        ok = netplay->ring != nullptr;
    }
    // States are prepared now when the core can give them, so that the connections' buffers are
    // sized for a whole compressed state (the host's save RAM in SYNC included) from the start.
    if (ok && state_size && !(quirks & (NETPLAY_QUIRK_NO_STATES | NETPLAY_QUIRK_LATE_INIT)))
        ok = netplay_init_state_buffers(netplay, state_size);
    // Must follow the state buffers, because the size comes from zbuffer_size: with none prepared
    // it is 0 + 960 bytes. A host has no slots yet, so this only records the size for clients
    // accepted later.
    ok = ok && netplay_size_buffers(netplay);
    if (ok && !netplay->hosting)
    {
        ok = netplay_send_header(netplay, &netplay->own_connection);
        netplay->own_connection.mode = NETPLAY_CONN_AWAIT_HEADER;
        netplay->local_mode = NETPLAY_CONN_AWAIT_HEADER;
        netplay->handshake_since = netplay_time_usec();
    }
    if (ok)
        ok = socket_set_nonblock(netplay->hosting ? netplay->listen_fd : netplay->own_connection.fd,
                                 true);
    if (!ok)
    {
        netplay_instance_free(netplay);
        return nullptr;
    }
    return netplay;
}

void netplay_instance_free(netplay_t *netplay)
{
    if (!netplay)
        return;
    netplay_restore_save_ram(netplay);
    if (netplay->listen_fd >= 0)
        close(netplay->listen_fd);
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        // A slot that was zeroed but never used has fd 0, so the active flag has to be checked as
        // well.
        if (conn->active && conn->fd >= 0)
            close(conn->fd);
        netplay_buffer_free(&conn->send_buf);
        netplay_buffer_free(&conn->recv_buf);
    }
    // A client's table points into the instance itself and goes with it; only a host's table has
    // its own allocation.
    if (netplay->connections != &netplay->own_connection)
        std::free(netplay->connections);
    if (netplay->ring)
    {
        netplay_free_states(netplay);
        for (size_t i = 0; i < netplay->ring_size; i++)
            netplay_frame_free(netplay, &netplay->ring[i]);
        std::free(netplay->ring);
    }
    std::free(netplay->zbuffer);
    netplay_codec_free(&netplay->plain_codec);
    netplay_codec_free(&netplay->zlib_codec);
    std::free(netplay);
}
