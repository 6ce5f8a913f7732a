// What a server keeps of the addresses its joining connections come from: wrong passwords slow the
// next attempt of that address down, and no address holds more than a few joining connections.
#include "5_host/netplay/netplay_private.h"

#include <cstdio>
#include <cstring>

#include <netdb.h>

#include <log/log.h>

namespace
{

// The part of an address that names its sender: an IPv4 address (IPv4 peers of the dual-stack
// listener arrive as mapped IPv6 addresses), or the network of an IPv6 one (its first 64 bits,
// which one machine usually holds whole). Anything else (a local socket) is one sender.
void address_key(const struct sockaddr_storage *addr, uint8_t key[8], uint8_t *family)
{
    std::memset(key, 0, 8);
    *family = 0;
    if (addr->ss_family == AF_INET)
    {
        std::memcpy(key, &((const struct sockaddr_in *)addr)->sin_addr, 4);
        *family = 4;
    }
    else if (addr->ss_family == AF_INET6)
    {
        const struct in6_addr *a = &((const struct sockaddr_in6 *)addr)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(a))
        {
            std::memcpy(key, a->s6_addr + 12, 4);
            *family = 4;
        }
        else
        {
            std::memcpy(key, a->s6_addr, 8);
            *family = 6;
        }
    }
}

bool same_sender(const struct sockaddr_storage *a, const struct sockaddr_storage *b)
{
    uint8_t ka[8], kb[8], fa, fb;
    address_key(a, ka, &fa);
    address_key(b, kb, &fb);
    return fa == fb && std::memcmp(ka, kb, 8) == 0;
}

// The record of the connection's sender; with `create` a new one is made when none is kept,
// taking the place of the record that went longest without news when all are in use.
netplay_auth_record *record_of(netplay_t *netplay, const struct sockaddr_storage *addr, bool create)
{
    uint8_t key[8], family;
    address_key(addr, key, &family);
    uint64_t now = netplay_time_usec();
    netplay_auth_record *oldest = nullptr;
    for (netplay_auth_record &r : netplay->auth_records)
    {
        if (r.in_use && r.family == family && std::memcmp(r.key, key, 8) == 0)
        {
            // A sender quiet for long starts over.
            if (r.failures && now - r.last_event > NETPLAY_AUTH_FORGET_US)
                r.failures = 0, r.next_check = 0;
            return &r;
        }
        if (!oldest || !r.in_use || (oldest->in_use && r.last_event < oldest->last_event))
            oldest = &r;
    }
    if (!create || !oldest)
        return nullptr;
    *oldest = netplay_auth_record{};
    oldest->in_use = true;
    oldest->family = family;
    std::memcpy(oldest->key, key, 8);
    oldest->last_event = now;
    return oldest;
}

} // namespace

void netplay_address_text(const struct sockaddr_storage *addr, char *out, size_t size)
{
    if (!size)
        return;
    int family = addr->ss_family;
    socklen_t len = family == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
    if ((family != AF_INET && family != AF_INET6) ||
        getnameinfo((const struct sockaddr *)addr, len, out, (socklen_t)size, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        std::snprintf(out, size, "%s", "a local peer");
}

bool netplay_auth_may_check(netplay_t *netplay, const netplay_connection *conn)
{
    netplay_auth_record *r = record_of(netplay, &conn->address, false);
    return !r || netplay_time_usec() >= r->next_check;
}

void netplay_auth_failed(netplay_t *netplay, const netplay_connection *conn)
{
    netplay_auth_record *r = record_of(netplay, &conn->address, true);
    if (!r)
        return;
    uint64_t now = netplay_time_usec();
    if (r->failures < 32)
        r->failures++;
    uint64_t delay = NETPLAY_AUTH_DELAY_US << (r->failures - 1 < 16 ? r->failures - 1 : 16);
    if (delay > NETPLAY_AUTH_DELAY_MAX_US)
        delay = NETPLAY_AUTH_DELAY_MAX_US;
    r->next_check = now + delay;
    r->last_event = now;
    char where[NI_MAXHOST];
    netplay_address_text(&conn->address, where, sizeof(where));
    log_warn("[netplay] Wrong password from %s (\"%s\"), %u in a row: its next password is checked "
             "in %u ms.\n",
             where, conn->nick, r->failures, (unsigned)(delay / 1000));
}

void netplay_auth_passed(netplay_t *netplay, const netplay_connection *conn)
{
    netplay_auth_record *r = record_of(netplay, &conn->address, false);
    if (r)
        *r = netplay_auth_record{};
}

netplay_connection *netplay_auth_joiner_to_replace(netplay_t *netplay,
                                                   const struct sockaddr_storage *addr)
{
    unsigned joining = 0;
    netplay_connection *oldest = nullptr;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *c = &netplay->connections[i];
        if (!c->active || c->mode < NETPLAY_CONN_AWAIT_HEADER ||
            c->mode >= NETPLAY_CONN_CONNECTED || !same_sender(&c->address, addr))
            continue;
        joining++;
        if (!oldest || c->handshake_since < oldest->handshake_since)
            oldest = c;
    }
    if (joining < NETPLAY_MAX_JOINING_PER_ADDRESS)
        return nullptr;
    // Told once at first and then at every power of two, so that a flood of connections does not
    // flood the log.
    netplay_auth_record *r = record_of(netplay, addr, true);
    uint32_t replaced = r ? ++r->refusals : 1;
    if (r)
        r->last_event = netplay_time_usec();
    if ((replaced & (replaced - 1)) == 0)
    {
        char where[NI_MAXHOST];
        netplay_address_text(addr, where, sizeof(where));
        log_warn("[netplay] %s already has %u connections joining: the one that waited longest "
                 "gives way to a new "
                 "one (%u so far).\n",
                 where, joining, replaced);
    }
    return oldest;
}

unsigned netplay_auth_seats_of(const netplay_t *netplay, const struct sockaddr_storage *addr)
{
    unsigned seats = 0;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        const netplay_connection *c = &netplay->connections[i];
        seats += c->active && same_sender(&c->address, addr);
    }
    return seats;
}

netplay_connection *netplay_idle_spectator(netplay_t *netplay, const struct sockaddr_storage *addr)
{
    uint64_t now = netplay_time_usec();
    netplay_connection *best = nullptr;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        netplay_connection *c = &netplay->connections[i];
        if (!c->active || c->mode != NETPLAY_CONN_SPECTATOR ||
            (addr && !same_sender(&c->address, addr)) || now < c->heard_since ||
            now - c->heard_since < NETPLAY_SPECTATOR_IDLE_US)
            continue;
        if (!best || c->heard_since < best->heard_since)
            best = c;
    }
    return best;
}
