// Netplay's TCP side: the per-connection send and receive rings, the listening or connecting
// socket, the acceptance of clients into the slot array, and hanging a connection up.
#include "5_host/netplay/netplay_private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <log/log.h>
#include <net/net_socket.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"

namespace
{

// Input goes out in small commands once a frame: each is sent at once instead of waiting for the
// peer's acknowledgement of the one before.
void no_delay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

size_t buffer_free(const netplay_buffer *buf)
{
    if (buf->capacity == 0)
        return 0;
    return buf->capacity - netplay_buffer_held(buf) - 1;
}

// One receive into [from, to) of the ring: bytes taken, 0 when nothing was pending, -1 when the
// peer closed or the socket failed.
ptrdiff_t recv_part(netplay_buffer *buf, int fd, size_t from, size_t to)
{
    if (to <= from)
        return 0;
    int64_t n = socket_receive(fd, buf->data + from, to - from);
    if (n == -1)
        return 0;
    if (n <= 0)
        return -1;
    return (ptrdiff_t)n;
}

// Receives what the socket holds into the free part of a receive ring; false when the peer closed
// or the socket failed.
bool receive_into(netplay_buffer *buf, int fd)
{
    ptrdiff_t got;
    if (buf->end < buf->start)
    {
        got = recv_part(buf, fd, buf->end, buf->start - 1);
        if (got < 0)
            return false;
        buf->end += (size_t)got;
        return true;
    }
    size_t limit = buf->start == 0 ? buf->capacity - 1 : buf->capacity;
    got = recv_part(buf, fd, buf->end, limit);
    if (got < 0)
        return false;
    buf->end += (size_t)got;
    if (buf->end == buf->capacity)
    {
        buf->end = 0;
        if (buf->start > 1)
        {
            got = recv_part(buf, fd, 0, buf->start - 1);
            if (got < 0)
                return false;
            buf->end = (size_t)got;
        }
    }
    return true;
}

void show_message(const char *text)
{
    log_info("[netplay] %s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

// Opens a listening socket on the first result of the family that listens.
int listen_on(int family, uint16_t port)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(nullptr, service, &hints, &res) != 0 || !res)
        return -1;
    int fd = -1;
    for (struct addrinfo *ai = res; ai && fd < 0; ai = ai->ai_next)
    {
        int s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s < 0)
            continue;
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        struct sockaddr_in6 any6;
        const struct sockaddr *addr = ai->ai_addr;
        socklen_t addr_len = ai->ai_addrlen;
        if (ai->ai_family == AF_INET6)
        {
            // One listener for both families: IPv4 peers arrive as mapped addresses.
            int zero = 0;
            setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof(zero));
            std::memset(&any6, 0, sizeof(any6));
            any6.sin6_family = AF_INET6;
            any6.sin6_port = htons(port);
            any6.sin6_addr = in6addr_any;
            addr = (const struct sockaddr *)&any6;
            addr_len = sizeof(any6);
        }
        if (bind(s, addr, addr_len) == 0 && listen(s, 1024) == 0)
            fd = s;
        else
            close(s);
    }
    freeaddrinfo(res);
    return fd;
}

// Connects within NETPLAY_CONNECT_TIMEOUT_MS: a host that never answers (an address that drops
// the attempt, a listener whose queue is full) would otherwise hold the frontend for the
// system's whole retry time. The socket is left blocking, as it was.
bool connect_bounded(int fd, const struct sockaddr *addr, socklen_t len)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    bool ok = socket_connect_timeout(fd, addr, len, NETPLAY_CONNECT_TIMEOUT_MS);
    if (!ok && errno == ETIMEDOUT)
        log_error("[netplay] The host did not take the connection within %d ms.\n",
                  NETPLAY_CONNECT_TIMEOUT_MS);
    return fcntl(fd, F_SETFL, flags) == 0 && ok;
}

bool connect_to(netplay_t *netplay, const char *server, uint16_t port)
{
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(server, service, &hints, &res) != 0 || !res)
        return false;
    netplay_connection *conn = &netplay->own_connection;
    bool ok = false;
    for (struct addrinfo *ai = res; ai && !ok; ai = ai->ai_next)
    {
        int s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s < 0)
            continue;
        if (connect_bounded(s, ai->ai_addr, ai->ai_addrlen))
        {
            no_delay(s);
            conn->active = true;
            conn->fd = s;
            std::memset(&conn->address, 0, sizeof(conn->address));
            ok = true;
        }
        else
            close(s);
    }
    freeaddrinfo(res);
    if (!ok)
        log_error("Failed to set up netplay sockets.\n");
    return ok;
}

// The joining connection (below the connected modes) whose handshake last moved on longest ago;
// one that waits for a password a person types is taken only when no other joins.
netplay_connection *longest_idle_joiner(netplay_t *netplay)
{
    netplay_connection *best = nullptr;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *c = &netplay->connections[i];
        if (!c->active || c->mode < NETPLAY_CONN_AWAIT_HEADER || c->mode >= NETPLAY_CONN_CONNECTED)
            continue;
        if (!best)
        {
            best = c;
            continue;
        }
        bool typing = c->mode == NETPLAY_CONN_AWAIT_PASSWORD;
        bool best_typing = best->mode == NETPLAY_CONN_AWAIT_PASSWORD;
        if (typing != best_typing ? best_typing : c->handshake_since < best->handshake_since)
            best = c;
    }
    return best;
}

} // namespace

bool netplay_buffer_init(netplay_buffer *buf, size_t capacity)
{
    std::memset(buf, 0, sizeof(*buf));
    buf->data = (uint8_t *)std::malloc(capacity ? capacity : 1);
    if (!buf->data)
        return false;
    buf->capacity = capacity;
    return true;
}

void netplay_buffer_free(netplay_buffer *buf)
{
    std::free(buf->data);
    std::memset(buf, 0, sizeof(*buf));
}

size_t netplay_buffer_held(const netplay_buffer *buf)
{
    if (buf->end >= buf->start)
        return buf->end - buf->start;
    return buf->capacity - buf->start + buf->end;
}

bool netplay_buffer_reserve(netplay_buffer *buf, int fd, size_t len)
{
    if (buf->capacity == 0)
        return false;
    if (buffer_free(buf) >= len)
        return true;
    if (!netplay_buffer_flush(buf, fd))
        return false;
    // Larger than the whole ring (a host's save RAM in SYNC beside a core whose states size the
    // rings small): the ring grows to hold it.
    if (len >= buf->capacity)
    {
        size_t grown = netplay_buffer_held(buf) + len + 1;
        if (grown > NETPLAY_SEND_QUEUE_GROW_MAX || !netplay_buffer_resize(buf, grown))
        {
            buf->refused = true;
            return false;
        }
    }
    if (buffer_free(buf) >= len)
        return true;
    buf->refused = true;
    return false;
}

bool netplay_buffer_send(netplay_buffer *buf, int fd, const void *bytes, size_t len)
{
    if (!netplay_buffer_reserve(buf, fd, len))
        return false;
    if (len == 0)
        return true;
    const uint8_t *p = (const uint8_t *)bytes;
    size_t first = buf->capacity - buf->end;
    if (first > len)
        first = len;
    std::memcpy(buf->data + buf->end, p, first);
    if (first < len)
        std::memcpy(buf->data, p + first, len - first);
    buf->end = (buf->end + len) % buf->capacity;
    return true;
}

bool netplay_buffer_flush(netplay_buffer *buf, int fd)
{
    size_t before = netplay_buffer_held(buf);
    uint64_t taken_before = buf->taken;
    while (buf->start != buf->end)
    {
        size_t stop = buf->end > buf->start ? buf->end : buf->capacity;
        size_t len = stop - buf->start;
        int64_t sent = socket_send_all(fd, buf->data + buf->start, len);
        if (sent < 0)
            return false;
        buf->start = (buf->start + (size_t)sent) % buf->capacity;
        buf->handed += (uint64_t)sent;
        if ((size_t)sent < len)
            break;
    }
    if (buf->start == buf->end)
        buf->start = buf->end = 0;
    // The socket's buffers take minutes of frames for a peer that reads nothing: only the bytes
    // the peer took show that it reads. Where the system does not tell, bytes that leave the ring
    // count as taken.
    size_t unacked = 0;
    bool told = socket_unacked_bytes(fd, &unacked) && unacked <= buf->handed;
    if (told)
        buf->taken = buf->handed - unacked;
    bool waiting = buf->start != buf->end || (told && unacked > 0);
    bool moved = told ? buf->taken > taken_before : netplay_buffer_held(buf) < before;
    if (!waiting)
        buf->waiting_since = 0;
    else if (buf->waiting_since == 0 || moved)
        buf->waiting_since = netplay_time_usec();
    return true;
}

ptrdiff_t netplay_buffer_recv(netplay_buffer *buf, int fd, void *dst, size_t len)
{
    if (buf->capacity == 0)
        return -1;
    // A peer may send its last commands and close at once: the close is noted, and the commands
    // already in the ring are still parsed before the connection is hung up.
    if (!buf->closed && !receive_into(buf, fd))
        buf->closed = true;

    uint8_t *out = (uint8_t *)dst;
    size_t copied = 0;
    while (copied < len && buf->read != buf->end)
    {
        size_t stop = buf->end > buf->read ? buf->end : buf->capacity;
        size_t n = stop - buf->read;
        if (n > len - copied)
            n = len - copied;
        std::memcpy(out + copied, buf->data + buf->read, n);
        copied += n;
        buf->read += n;
        if (buf->read == buf->capacity)
            buf->read = 0;
    }
    if (buf->closed && copied < len)
        return -1;
    return (ptrdiff_t)copied;
}

bool netplay_buffer_resize(netplay_buffer *buf, size_t capacity)
{
    size_t held = netplay_buffer_held(buf);
    if (capacity <= held)
        return false;
    uint8_t *data = (uint8_t *)std::malloc(capacity);
    if (!data)
        return false;
    size_t read_distance =
        buf->read >= buf->start ? buf->read - buf->start : buf->capacity - buf->start + buf->read;
    size_t first = buf->end >= buf->start ? held : buf->capacity - buf->start;
    if (held)
    {
        std::memcpy(data, buf->data + buf->start, first);
        if (first < held)
            std::memcpy(data + first, buf->data, held - first);
    }
    std::free(buf->data);
    buf->data = data;
    buf->capacity = capacity;
    buf->start = 0;
    buf->end = held;
    buf->read = read_distance;
    return true;
}

uint64_t netplay_buffer_total(const netplay_buffer *buf)
{
    return buf->handed + netplay_buffer_held(buf);
}

netplay_recv_result netplay_recv_exact(netplay_connection *conn, void *dst, size_t len)
{
    // New bytes from the socket move the buffer's end (what is read again after a short read
    // does not): the peer was heard.
    size_t end_before = conn->recv_buf.end;
    ptrdiff_t n = netplay_buffer_recv(&conn->recv_buf, conn->fd, dst, len);
    if (n < 0)
        return NETPLAY_RECV_ERROR;
    if (conn->recv_buf.end != end_before)
        conn->heard_since = netplay_time_usec();
    return (size_t)n < len ? NETPLAY_RECV_SHORT : NETPLAY_RECV_OK;
}

void netplay_recv_reset(netplay_connection *conn)
{
    conn->recv_buf.read = conn->recv_buf.start;
}

void netplay_recv_flush(netplay_connection *conn)
{
    conn->recv_buf.start = conn->recv_buf.read;
}

bool netplay_size_buffers(netplay_t *netplay)
{
    netplay->packet_buffer_size = netplay->zbuffer_size + 960;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *conn = &netplay->connections[i];
        if (!conn->active)
            continue;
        if (!conn->send_buf.data)
        {
            if (!netplay_buffer_init(&conn->send_buf, netplay->packet_buffer_size))
                return false;
            if (!netplay_buffer_init(&conn->recv_buf, netplay->packet_buffer_size))
                return false;
        }
        else if (!netplay_buffer_resize(&conn->send_buf, netplay->packet_buffer_size) ||
                 !netplay_buffer_resize(&conn->recv_buf, netplay->packet_buffer_size))
            return false;
    }
    return true;
}

bool netplay_init_tcp(netplay_t *netplay, const char *server, uint16_t port)
{
    if (server)
        return connect_to(netplay, server, port);
    int fd = listen_on(AF_INET6, port);
    if (fd < 0)
        fd = listen_on(AF_INET, port);
    if (fd < 0)
    {
        log_error("Failed to set up netplay sockets.\n");
        return false;
    }
    netplay->listen_fd = fd;
    return true;
}

uint32_t netplay_connection_client(const netplay_t *netplay, const netplay_connection *conn)
{
    if (!netplay->hosting || conn == &netplay->own_connection)
        return 0;
    return (uint32_t)(conn - netplay->connections) + 1;
}

bool netplay_accept_client(netplay_t *netplay)
{
    if (netplay->listen_fd < 0)
        return false;
    struct pollfd pfd = {netplay->listen_fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN))
        return false;

    struct sockaddr_storage addr;
    socklen_t addr_len = sizeof(addr);
    int fd = accept(netplay->listen_fd, (struct sockaddr *)&addr, &addr_len);
    if (fd < 0)
    {
        log_error("%s\n", msg_text_get(MSG_ID_FAILED_TO_INITIALIZE_NETPLAY));
        return false;
    }
    if (!socket_set_nonblock(fd, true))
    {
        close(fd);
        return false;
    }
    no_delay(fd);
    // One address holds a bounded number of joining connections.
    netplay_connection *gives_way = netplay_auth_joiner_to_replace(netplay, &addr);
    if (gives_way)
    {
        gives_way->quiet_hangup = true;
        netplay_hangup(netplay, gives_way);
    }
    else if (netplay_auth_seats_of(netplay, &addr) >= NETPLAY_MAX_SEATS_PER_ADDRESS)
    {
        // An address with all its seats taken gets one more only from an idle spectator of its own.
        netplay_connection *idle = netplay_idle_spectator(netplay, &addr);
        char where[NI_MAXHOST];
        netplay_address_text(&addr, where, sizeof(where));
        if (!idle)
        {
            if (netplay->seat_refusals++ % 64 == 0)
                log_warn("[netplay] %s already holds %u seats; a connection was refused.\n", where,
                         (unsigned)NETPLAY_MAX_SEATS_PER_ADDRESS);
            close(fd);
            return false;
        }
        log_warn("[netplay] %s already holds %u seats; its idle spectator gives way.\n", where,
                 (unsigned)NETPLAY_MAX_SEATS_PER_ADDRESS);
        netplay_hangup(netplay, idle);
    }

    size_t slot = netplay->connection_count;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        const netplay_connection *c = &netplay->connections[i];
        if (!c->active && c->mode != NETPLAY_CONN_LEAVING)
        {
            slot = i;
            break;
        }
    }
    // Client numbers are slot index + 1 and end at 31. A full server gives the newcomer the slot
    // of the joining connection that has waited longest for its next handshake step, so that
    // connections that never finish their handshake cannot keep players out.
    // Then, when no connection is joining, the spectator that has been idle longest.
    if (slot >= NETPLAY_MAX_CLIENTS - 1)
    {
        netplay_connection *idle = longest_idle_joiner(netplay);
        if (idle)
            log_warn("[netplay] The netplay server is full; the joining connection that waited "
                     "longest makes room.\n");
        else if ((idle = netplay_idle_spectator(netplay, nullptr)) != nullptr)
            log_warn("[netplay] The netplay server is full; the spectator idle longest makes "
                     "room.\n");
        else
        {
            if (netplay->seat_refusals++ % 64 == 0)
                log_warn("[netplay] The netplay server is full; a connection was refused.\n");
            close(fd);
            return false;
        }
        netplay_hangup(netplay, idle);
        slot = (size_t)(idle - netplay->connections);
    }
    if (slot == netplay->connection_count)
    {
        size_t count = netplay->connection_count ? netplay->connection_count * 2 : 1;
        if (count > NETPLAY_MAX_CLIENTS - 1)
            count = NETPLAY_MAX_CLIENTS - 1;
        netplay_connection *grown = (netplay_connection *)std::realloc(
            netplay->connections, count * sizeof(netplay_connection));
        if (!grown)
        {
            close(fd);
            return false;
        }
        std::memset(grown + netplay->connection_count, 0,
                    (count - netplay->connection_count) * sizeof(netplay_connection));
        netplay->connections = grown;
        netplay->connection_count = count;
    }

    netplay_connection *conn = &netplay->connections[slot];
    std::memset(conn, 0, sizeof(*conn));
    conn->active = true;
    conn->fd = fd;
    std::memcpy(&conn->address, &addr, sizeof(addr));
    conn->mode = NETPLAY_CONN_AWAIT_HEADER;
    conn->handshake_since = netplay_time_usec();
    conn->heard_since = conn->handshake_since;
    if (!netplay_buffer_init(&conn->send_buf, netplay->packet_buffer_size) ||
        !netplay_buffer_init(&conn->recv_buf, netplay->packet_buffer_size))
    {
        netplay_buffer_free(&conn->send_buf);
        netplay_buffer_free(&conn->recv_buf);
        conn->active = false;
        conn->mode = NETPLAY_CONN_NONE;
        close(fd);
        return false;
    }
    if (!netplay_send_header(netplay, conn))
        netplay_hangup(netplay, conn);
    return true;
}

void netplay_hangup(netplay_t *netplay, netplay_connection *conn)
{
    if (!netplay || !conn || !conn->active)
        return;

    char text[128];
    bool quiet = conn->quiet_hangup;
    conn->quiet_hangup = false;
    // A peer that stopped taking what it is sent is named as the cause.
    if (!quiet && conn->send_buf.refused)
    {
        log_warn("[netplay] %zu bytes wait for the peer in a queue of %zu: it is disconnected.\n",
                 netplay_buffer_held(&conn->send_buf), conn->send_buf.capacity);
        if (conn->nick[0])
            std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_NETPLAY_PEER_STOPPED_TAKING_DATA),
                          conn->nick);
        else
            std::snprintf(text, sizeof(text), "%s",
                          msg_text_get(MSG_ID_A_NETPLAY_PEER_STOPPED_TAKING_DATA));
        show_message(text);
    }
    if (!netplay->hosting)
    {
        std::snprintf(text, sizeof(text), "%s", msg_text_get(MSG_ID_NETPLAY_DISCONNECTED));
        netplay->connected = false;
    }
    else if (conn->nick[0])
        std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_HAS_DISCONNECTED), conn->nick);
    else
        std::snprintf(text, sizeof(text), "%s",
                      msg_text_get(MSG_ID_NETPLAY_CLIENT_HAS_DISCONNECTED));
    if (!quiet)
        show_message(text);

    close(conn->fd);
    conn->fd = -1;
    conn->active = false;
    netplay_buffer_free(&conn->send_buf);
    netplay_buffer_free(&conn->recv_buf);

    if (netplay->hosting)
    {
        if (conn->mode == NETPLAY_CONN_SLAVE || conn->mode == NETPLAY_CONN_PLAYER)
        {
            uint32_t client = netplay_connection_client(netplay, conn);
            conn->mode = NETPLAY_CONN_LEAVING;
            conn->leave_frame = netplay->received_frame[client];
            conn->leave_devices = netplay->client_devices[client];
            netplay->player_mask &= ~(1u << client);
            netplay->slave_mask &= ~(1u << client);
            netplay->client_devices[client] = 0;
            for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
                netplay->device_clients[d] &= ~(1u << client);
        }
        else
            conn->mode = NETPLAY_CONN_NONE;
    }
    else
    {
        uint32_t self = 1u << netplay->self_client;
        netplay->player_mask &= self;
        netplay->local_mode = NETPLAY_CONN_NONE;
        for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
            if (c != netplay->self_client)
                netplay->client_devices[c] = 0;
        for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
            netplay->device_clients[d] &= self;
        netplay->stall = NETPLAY_STALL_NONE;
    }

    if (conn->paused)
        netplay_peer_resumed(netplay, conn);
}
