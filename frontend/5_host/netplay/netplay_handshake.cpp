// The netplay connection header and the handshake that follows it: nicknames, the password,
// content and core information, and the server's SYNC that seats a new client.
#include "5_host/netplay/netplay_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/random.h>

#include <encodings/utf.h>
#include <hash/vhash.h>
#include <log/log.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "5_host/state/autosave.h"

namespace
{

// Carries a new connection from its first header to a seated client, one step per call.
// netplay_handshake picks the receiver for conn->mode; each receiver reads one message, sends the
// reply and sets the mode that chooses the next. Both sides swap headers and nicks, the host
// checks a password if it has one and sends its INFO, the client compares it and answers with its
// own, and the host's SYNC ends the exchange. A receiver that finds too few bytes reports a short
// read and is run again from the first byte of its message. Passwords, core details and callbacks
// come from the shared local_info, which must be filled in before the first step.
netplay_local_info local_info;

// The generator behind the password salts. Peers only ever see its outputs.
uint32_t salt_state = 1;

// The receivers return a bare false on failure, so each reason has to be told here, in the log and
// on screen, before they return.
void show_error(uint32_t id)
{
    const char *text = msg_text_get(id);
    log_error("%s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

// For differences the handshake tolerates: callers go on after this, where after show_error they
// give the connection up.
void show_warning(uint32_t id)
{
    const char *text = msg_text_get(id);
    log_warn("%s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

void show_info(const char *text)
{
    log_info("%s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

// Copies a fixed-size text field from a peer, always terminated.
void copy_field(char *dst, const char *src, size_t size)
{
    // Reads all `size` bytes of src, whatever they hold, so src must be that long and size at
    // least 1. The last byte is overwritten: a peer that fills the field without a terminator
    // loses its final character.
    std::memcpy(dst, src, size);
    dst[size - 1] = '\0';
}

bool passwords_set(void)
{
    // Null and empty both count as no password. One of the two being set is enough to make the
    // host send a salt and ask for a password, even when that one only admits spectators.
    return (local_info.password && *local_info.password) ||
           (local_info.spectate_password && *local_info.spectate_password);
}

// Compares two hashes without stopping at the first difference.
bool same_hash(const char *a, const char *b)
{
    unsigned diff = 0;
    // Differences pile up in diff through OR, so one unequal byte anywhere leaves it nonzero.
    // Exactly NETPLAY_PASS_HASH_LEN bytes are compared and no terminator is looked for, since the
    // hash arrives without one.
    for (size_t i = 0; i < NETPLAY_PASS_HASH_LEN; i++)
        diff |= (unsigned char)a[i] ^ (unsigned char)b[i];
    return diff == 0;
}

bool send_nick(netplay_t *netplay, netplay_connection *conn)
{
    // The zeroed buffer goes out at its full length, because recv_nick refuses any other size; a
    // longer nick is cut to leave room for the terminator.
    char nick[NETPLAY_NICK_LEN] = {0};
    std::snprintf(nick, sizeof(nick), "%s", netplay->nick);
    return netplay_send_cmd(netplay, conn, NETPLAY_CMD_NICK, nick, sizeof(nick)) &&
           netplay_buffer_flush(&conn->send_buf, conn->fd);
}

// Sends the payload recv_info takes apart: the CRC in network order, then the core name and core
// version in fields of NETPLAY_NICK_LEN bytes each. It leaves the connection in AWAIT_INFO, which
// is right for a host that speaks first; the client, which answers second, sets AWAIT_SYNC over it
// afterwards.
bool send_info(netplay_t *netplay, netplay_connection *conn)
{
    uint8_t payload[4 + 2 * NETPLAY_NICK_LEN] = {0};
    uint32_t crc = htonl(local_info.content_crc);
    std::memcpy(payload, &crc, 4);
    std::snprintf((char *)payload + 4, NETPLAY_NICK_LEN, "%s", local_info.core_name);
    std::snprintf((char *)payload + 4 + NETPLAY_NICK_LEN, NETPLAY_NICK_LEN, "%s",
                  local_info.core_version);
    if (!netplay_send_cmd(netplay, conn, NETPLAY_CMD_INFO, payload, sizeof(payload)) ||
        !netplay_buffer_flush(&conn->send_buf, conn->fd))
        return false;
    conn->mode = NETPLAY_CONN_AWAIT_INFO;
    return true;
}

// Checks the host's own nick as well as those of connected peers. Connections still in the
// handshake are passed over, and `conn` itself is left out so that a client does not clash with
// its own name.
bool nick_taken(const netplay_t *netplay, const netplay_connection *conn, const char *nick)
{
    if (std::strncmp(nick, netplay->nick, NETPLAY_NICK_LEN) == 0)
        return true;
    for (size_t i = 0; i < netplay->connection_count; i++)
    {
        const netplay_connection *other = &netplay->connections[i];
        if (other != conn && other->active && other->mode >= NETPLAY_CONN_CONNECTED &&
            std::strncmp(nick, other->nick, NETPLAY_NICK_LEN) == 0)
            return true;
    }
    return false;
}

// Runs on both sides once SYNC is through, after conn->mode and conn->nick have their final
// values, because the message shows that nick.
void announce(netplay_t *netplay, netplay_connection *conn)
{
    char text[256];
    if (netplay->hosting)
    {
        char host[NI_MAXHOST];
        int family = conn->address.ss_family;
        // Other address families, and addresses that cannot be turned into text, get the message
        // without an address. NI_NUMERICHOST keeps this to formatting the number, with no name
        // lookup to hold up the game.
        if ((family == AF_INET || family == AF_INET6) &&
            getnameinfo((const struct sockaddr *)&conn->address, sizeof(conn->address), host,
                        sizeof(host), nullptr, 0, NI_NUMERICHOST) == 0)
            std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_GOT_CONNECTION_FROM_84),
                          conn->nick, host);
        else
            std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_GOT_CONNECTION_FROM), conn->nick);
        log_info("%s %u\n", msg_text_get(MSG_ID_CONNECTION_SLOT),
                 (unsigned)(conn - netplay->connections));
        // The newcomer holds no state of the running game, so one is marked to be sent, unless the
        // core's quirks rule out states or their transfer.
        if (!(netplay->quirks & (NETPLAY_QUIRK_NO_STATES | NETPLAY_QUIRK_NO_TRANSFER)))
            netplay->state_send_pending = true;
    }
    else
    {
        netplay->connected = true;
        std::snprintf(text, sizeof(text), "%s: \"%s\"", msg_text_get(MSG_ID_CONNECTED_TO),
                      conn->nick);
    }
    show_info(text);
    // Only the stall for want of a peer ends here; a stall for another reason stays in force.
    if (netplay->stall == NETPLAY_STALL_NO_PEER)
        netplay->stall = NETPLAY_STALL_NONE;
}

// The SYNC payload without its save RAM.
struct sync_fixed
{
    uint32_t frame;
    uint32_t client;
    uint32_t device_types[NETPLAY_MAX_DEVICES];
    uint8_t device_share[NETPLAY_MAX_DEVICES];
    uint32_t device_clients[NETPLAY_MAX_DEVICES];
    char nick[NETPLAY_NICK_LEN];
};
// The struct is sent and received as it lies in memory, so padding or a changed limit would move
// the fields for the peer. The build stops here instead.
static_assert(sizeof(sync_fixed) == 184, "the SYNC payload's fixed part is 184 bytes");

// Seats the client on the host's side: sends the current frame, the client's number, the device
// tables, its final nick and the save RAM, then makes it a spectator. Playing is a separate
// request, which the client makes at the end of recv_sync.
bool send_sync(netplay_t *netplay, netplay_connection *conn)
{
    size_t sram_size = 0;
    autosave_lock();
    void *sram = local_info.save_ram ? local_info.save_ram(&sram_size) : nullptr;
    autosave_unlock();
    // Without save RAM the size must be zero too, since it goes into the command's length and the
    // client would wait for bytes that never come.
    if (!sram)
        sram_size = 0;

    sync_fixed fixed;
    std::memset(&fixed, 0, sizeof(fixed));
    fixed.frame = htonl(netplay->local_frame);
    uint32_t client = netplay_connection_client(netplay, conn);
    // The top bit of the client number carries the pause: client 3 joining a paused game is sent
    // 0x80000003, and recv_sync splits it again.
    if (netplay->paused_here || netplay->paused_remote)
        client |= 0x80000000u;
    fixed.client = htonl(client);
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        fixed.device_types[d] = htonl(netplay->device_types[d]);
        fixed.device_clients[d] = htonl(netplay->device_clients[d]);
    }
    std::memcpy(fixed.device_share, netplay->device_share, sizeof(fixed.device_share));

    // A nick already in use gets a number: "name (2)", "name (3)", ...
    char nick[NETPLAY_NICK_LEN];
    std::memcpy(nick, conn->nick, sizeof(nick));
    size_t base_len = strnlen(conn->nick, NETPLAY_NICK_LEN - 1);
    // 27 bytes and the four of " (2)" make 31. A suffix with two digits is five bytes long, and
    // the check on `keep` below shortens the base further when the field would overflow.
    if (base_len > 27)
        base_len = 27;
    // Each round builds the name from conn->nick, which stays unchanged until the loop is over, so
    // suffixes do not pile up. The search ends after 99, and the last name tried is then used even
    // if it is taken.
    for (int d = 2; nick_taken(netplay, conn, nick) && d < 100; d++)
    {
        char suffix[8];
        int suffix_len = std::snprintf(suffix, sizeof(suffix), " (%d)", d);
        size_t keep = base_len;
        if (keep + (size_t)suffix_len > NETPLAY_NICK_LEN - 1)
            keep = NETPLAY_NICK_LEN - 1 - (size_t)suffix_len;
        // The cut keeps whole UTF-8 characters.
        std::memset(nick, 0, sizeof(nick));
        keep = utf8cpy(nick, keep + 1, conn->nick, (size_t)-1);
        // The suffix is copied without its terminator: the field was zeroed just before, and
        // `keep` leaves at least one zero byte at the end.
        std::memcpy(nick + keep, suffix, (size_t)suffix_len);
    }
    std::memcpy(conn->nick, nick, sizeof(nick));
    std::memcpy(fixed.nick, nick, sizeof(nick));

    // The length covers the fixed part and the save RAM but not the two head words; recv_sync
    // subtracts the fixed part to learn how much save RAM follows.
    uint32_t head[2] = {htonl(NETPLAY_CMD_SYNC), htonl((uint32_t)(sizeof(fixed) + sram_size))};
    // Room for the whole command is asked for before its first byte goes in, so a refusal here
    // leaves no half-written SYNC behind.
    if (!netplay_buffer_reserve(&conn->send_buf, conn->fd,
                                sizeof(head) + sizeof(fixed) + sram_size) ||
        !netplay_buffer_send(&conn->send_buf, conn->fd, head, sizeof(head)) ||
        !netplay_buffer_send(&conn->send_buf, conn->fd, &fixed, sizeof(fixed)))
        return false;
    autosave_lock();
    bool ok = sram_size == 0 || netplay_buffer_send(&conn->send_buf, conn->fd, sram, sram_size);
    autosave_unlock();
    if (!ok || !netplay_buffer_flush(&conn->send_buf, conn->fd))
        return false;
    conn->mode = NETPLAY_CONN_SPECTATOR;
    conn->heard_since = netplay_time_usec();
    announce(netplay, conn);
    return true;
}

bool recv_header(netplay_t *netplay, netplay_connection *conn, netplay_recv_result *short_read)
{
    uint32_t magic;
    netplay_recv_result r = netplay_recv_exact(conn, &magic, sizeof(magic));
    if (r == NETPLAY_RECV_ERROR)
    {
        show_error(MSG_ID_FAILED_TO_RECEIVE_HEADER_FROM_CLIENT);
        return false;
    }
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    // The magic is read and compared on its own, as bytes and so without regard to byte order. A
    // peer of another kind is turned away after four bytes, without waiting for the other twenty.
    if (std::memcmp(&magic, "QVNP", 4) != 0)
    {
        show_error(MSG_ID_NETPLAY_PEER_NOT_QUORVANE);
        return false;
    }
    uint32_t rest[5];
    r = netplay_recv_exact(conn, rest, sizeof(rest));
    if (r == NETPLAY_RECV_ERROR)
    {
        show_error(MSG_ID_FAILED_TO_RECEIVE_HEADER_FROM_CLIENT);
        return false;
    }
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    uint32_t platform = ntohl(rest[0]);
    uint32_t compression = ntohl(rest[1]);
    uint32_t salt = ntohl(rest[2]);
    uint32_t protocol = ntohl(rest[3]);
    uint32_t impl = ntohl(rest[4]);
    if (protocol <= 4)
    {
        show_error(MSG_ID_NETPLAY_PEER_OLD_VERSION);
        return false;
    }
    // A different build is only warned about; the protocol number above decides whether the two
    // can talk. Both reads are finished by now, so a header that arrives in pieces does not repeat
    // the warning.
    if (impl != netplay_impl_magic())
        show_warning(MSG_ID_NETPLAY_PEER_DIFFERENT_VERSION);
    uint32_t own_platform = netplay_platform_magic();
    if (netplay->quirks & NETPLAY_QUIRK_ENDIAN)
    {
        // Bit 0x40000000 is the one netplay_platform_magic sets on big-endian machines. A core
        // that only minds byte order needs just this bit to agree, while the platform quirk below
        // compares the whole word.
        if ((platform & 0x40000000u) != (own_platform & 0x40000000u))
        {
            log_error("Endianness mismatch with an endian-sensitive core.\n");
            show_error(MSG_ID_NETPLAY_NO_INTER_ARCHITECTURE_SYSTEMS);
            return false;
        }
    }
    else if ((netplay->quirks & NETPLAY_QUIRK_PLATFORM) && platform != own_platform)
    {
        log_error("Platform mismatch with a platform-sensitive core.\n");
        show_error(MSG_ID_NETPLAY_NO_INTER_ARCHITECTURE);
        return false;
    }
    // Only bit 0 of the peer's word is used, the one netplay_send_header sets.
    conn->compression = compression & 1u;
    if (!netplay_codec_prepare(netplay, conn->compression))
    {
        log_error("Failed to allocate compression transcoder!\n");
        return false;
    }

    // Only the client takes the salt from the header. The host stored its own in
    // netplay_send_header and must keep it, or recv_password would hash with a different salt than
    // the client did.
    if (!netplay->hosting)
        conn->salt = salt;
    if (!send_nick(netplay, conn))
        return false;
    conn->mode = NETPLAY_CONN_AWAIT_NICK;
    // The host expects the nick before the password, whenever the user answers the prompt.
    if (!netplay->hosting && salt &&
        (!local_info.ask_password || !local_info.ask_password(netplay, conn)))
        return false;
    return true;
}

// Here the two sides part: the client goes on to wait for the host's INFO, while the host asks for
// a password or, with none set, lets the peer play and sends its INFO at once.
bool recv_nick(netplay_t *netplay, netplay_connection *conn, netplay_recv_result *short_read)
{
    const uint32_t failure = netplay->hosting ? MSG_ID_FAILED_TO_GET_NICKNAME_FROM_CLIENT
                                              : MSG_ID_FAILED_TO_RECEIVE_NICKNAME_FROM_HOST;
    uint32_t head[2];
    netplay_recv_result r = netplay_recv_exact(conn, head, sizeof(head));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    // The size is checked against the fixed field before the payload is read, so a length chosen
    // by the peer never decides how much is copied into `nick`.
    if (r == NETPLAY_RECV_ERROR || ntohl(head[0]) != NETPLAY_CMD_NICK ||
        ntohl(head[1]) != NETPLAY_NICK_LEN)
    {
        show_error(failure);
        return false;
    }
    char nick[NETPLAY_NICK_LEN];
    r = netplay_recv_exact(conn, nick, sizeof(nick));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    if (r == NETPLAY_RECV_ERROR)
    {
        show_error(failure);
        return false;
    }
    // Terminate first, then clean: the cleaned nick is what later goes to the log, the screen and
    // the comparison in nick_taken.
    copy_field(conn->nick, nick, sizeof(conn->nick));
    netplay_clean_nick(conn->nick, sizeof(conn->nick));

    if (!netplay->hosting)
    {
        conn->mode = NETPLAY_CONN_AWAIT_INFO;
        return true;
    }
    if (passwords_set())
    {
        conn->mode = NETPLAY_CONN_AWAIT_PASSWORD;
        return true;
    }
    conn->may_play = true;
    return send_info(netplay, conn);
}

// Reads the client's hash and compares it with hashes made here from conn->salt and the host's
// passwords. Accepting it leads to send_info; refusing it ends the connection without a reply,
// which recv_info on the client reports as a wrong password.
bool recv_password(netplay_t *netplay, netplay_connection *conn, netplay_recv_result *short_read)
{
    // After a wrong password from this address the next one waits, unread, for its turn.
    if (!netplay_auth_may_check(netplay, conn))
        return (*short_read = NETPLAY_RECV_SHORT), true;
    uint32_t head[2];
    netplay_recv_result r = netplay_recv_exact(conn, head, sizeof(head));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    if (r == NETPLAY_RECV_ERROR || ntohl(head[0]) != NETPLAY_CMD_PASSWORD ||
        ntohl(head[1]) != NETPLAY_PASS_HASH_LEN)
    {
        show_error(MSG_ID_FAILED_TO_GET_NICKNAME_FROM_CLIENT);
        return false;
    }
    char received[NETPLAY_PASS_HASH_LEN];
    r = netplay_recv_exact(conn, received, sizeof(received));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    if (r == NETPLAY_RECV_ERROR)
    {
        show_error(MSG_ID_FAILED_TO_GET_NICKNAME_FROM_CLIENT);
        return false;
    }
    bool accepted = false;
    char hash[NETPLAY_PASS_HASH_LEN + 1];
    if (local_info.password && *local_info.password)
    {
        netplay_password_hash(hash, conn->salt, local_info.password);
        // The play password also grants may_play; the spectator password below only admits the
        // peer and leaves that flag as it was. If both passwords are the same text, the peer may
        // play.
        if (same_hash(hash, received))
            accepted = conn->may_play = true;
    }
    if (local_info.spectate_password && *local_info.spectate_password)
    {
        netplay_password_hash(hash, conn->salt, local_info.spectate_password);
        if (same_hash(hash, received))
            accepted = true;
    }
    std::memset(hash, 0, sizeof(hash));
    if (!accepted)
    {
        netplay_auth_failed(netplay, conn);
        return false;
    }
    netplay_auth_passed(netplay, conn);
    return send_info(netplay, conn);
}

bool recv_info(netplay_t *netplay, netplay_connection *conn, netplay_recv_result *short_read)
{
    uint32_t head[2];
    netplay_recv_result r = netplay_recv_exact(conn, head, sizeof(head));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    if (r == NETPLAY_RECV_ERROR || ntohl(head[0]) != NETPLAY_CMD_INFO)
    {
        log_error("Failed to receive netplay info.\n");
        // A host hangs up on a wrong password instead of sending its INFO: the client answered a
        // salted header, so that is what the user is told rather than a bare disconnection.
        if (r == NETPLAY_RECV_ERROR && !netplay->hosting && conn->salt)
        {
            const char *text = host_msg(29, "Incorrect password");
            log_error("%s\n", text);
            osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
        }
        return false;
    }
    uint32_t size = ntohl(head[1]);
    // An empty INFO is answered with our own and the connection stays in AWAIT_INFO, so the peer's
    // filled one is still expected afterwards.
    if (size == 0)
        return send_info(netplay, conn);
    if (size != 4 + 2 * NETPLAY_NICK_LEN)
    {
        log_error("Invalid NETPLAY_CMD_INFO payload size.\n");
        return false;
    }
    uint8_t payload[4 + 2 * NETPLAY_NICK_LEN];
    r = netplay_recv_exact(conn, payload, sizeof(payload));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    if (r == NETPLAY_RECV_ERROR)
    {
        log_error("Failed to receive netplay info payload.\n");
        return false;
    }
    uint32_t crc;
    std::memcpy(&crc, payload, 4);
    crc = ntohl(crc);
    char core_name[NETPLAY_NICK_LEN];
    char core_version[NETPLAY_NICK_LEN];
    copy_field(core_name, (const char *)payload + 4, sizeof(core_name));
    copy_field(core_version, (const char *)payload + 4 + NETPLAY_NICK_LEN, sizeof(core_version));
    // Another core ends the handshake, while another core version or content CRC only brings a
    // warning. Both names went through fields of the same length, so the comparison is bounded by
    // that length.
    if (std::strncmp(core_name, local_info.core_name, NETPLAY_NICK_LEN) != 0)
    {
        show_error(MSG_ID_NETPLAY_PEER_DIFFERENT_CORE);
        return false;
    }
    if (std::strncmp(core_version, local_info.core_version, NETPLAY_NICK_LEN) != 0)
        show_warning(MSG_ID_NETPLAY_PEER_DIFFERENT_CORE_VERSION);
    // A local CRC of 0 means there is nothing to compare with, so no warning is given.
    if (local_info.content_crc && local_info.content_crc != crc)
        show_warning(MSG_ID_CONTENT_CRC32S_DIFFER);

    // The client answers the host's INFO with its own, and the host, on receiving that, has all it
    // needs for SYNC. AWAIT_SYNC has to be set after send_info, which sets AWAIT_INFO itself.
    if (!netplay->hosting)
    {
        if (!send_info(netplay, conn))
            return false;
        conn->mode = NETPLAY_CONN_AWAIT_SYNC;
        return true;
    }
    return send_sync(netplay, conn);
}

// Takes the host's SYNC in two stages: everything is read and the client number checked first, and
// only then are the session's cursors, device tables, nick and save RAM replaced. A short read in
// the first stage can therefore be retried from the start.
bool recv_sync(netplay_t *netplay, netplay_connection *conn, netplay_recv_result *short_read)
{
    uint32_t head[2];
    netplay_recv_result r = netplay_recv_exact(conn, head, sizeof(head));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    if (r == NETPLAY_RECV_ERROR)
    {
        show_error(MSG_ID_FAILED_TO_RECEIVE_THE_SYNCHRONIZATION_DATA);
        return false;
    }
    uint32_t size = ntohl(head[1]);
    // The whole command must fit the receive ring, or it could never be read.
    if (ntohl(head[0]) != NETPLAY_CMD_SYNC || size < sizeof(sync_fixed) ||
        (uint64_t)size + sizeof(head) >= conn->recv_buf.capacity)
    {
        log_error("%s\n", msg_text_get(MSG_ID_FAILED_TO_RECEIVE_SRAM_DATA_FROM_HOST));
        return false;
    }
    sync_fixed fixed;
    r = netplay_recv_exact(conn, &fixed, sizeof(fixed));
    if (r == NETPLAY_RECV_SHORT)
        return (*short_read = NETPLAY_RECV_SHORT), true;
    if (r == NETPLAY_RECV_ERROR)
    {
        show_error(MSG_ID_FAILED_TO_RECEIVE_SRAM_DATA_FROM_HOST);
        return false;
    }
    // The host's save RAM is taken whole before anything changes, so a command cut short changes
    // nothing and the bytes after it belong to the next command.
    size_t sram_len = size - sizeof(sync_fixed);
    // At least one byte is allocated, so that null means failure and not a host without save RAM.
    // Every return from here to the final free has to release the buffer.
    uint8_t *sram = (uint8_t *)std::malloc(sram_len ? sram_len : 1);
    if (!sram)
        return false;
    r = netplay_recv_exact(conn, sram, sram_len);
    if (r != NETPLAY_RECV_OK)
    {
        std::free(sram);
        if (r == NETPLAY_RECV_SHORT)
            return (*short_read = NETPLAY_RECV_SHORT), true;
        show_error(MSG_ID_FAILED_TO_RECEIVE_SRAM_DATA_FROM_HOST);
        return false;
    }

    uint32_t frame = ntohl(fixed.frame);
    uint32_t client = ntohl(fixed.client);
    bool paused = (client & 0x80000000u) != 0;
    client &= ~0x80000000u;
    // The host itself plays as client 0, so a newcomer can't be given that number. The upper bound
    // matters because client numbers serve as array indices and bit positions.
    if (client == 0 || client >= NETPLAY_MAX_CLIENTS)
    {
        std::free(sram);
        log_error("[netplay] The host assigned an invalid client number %u.\n", client);
        return netplay_send_nak(netplay, conn);
    }

    if (paused)
        netplay->paused_remote = true;
    netplay->self_client = client;
    // The client has no history before this frame, so every cursor starts at the host's frame, in
    // the slot local_slot already points to. A cursor left behind would refer to frames this side
    // never had.
    netplay->local_frame = netplay->run_frame = netplay->confirmed_frame = netplay->complete_frame =
        netplay->host_frame = frame;
    netplay->run_slot = netplay->confirmed_slot = netplay->complete_slot = netplay->host_slot =
        netplay->local_slot;
    for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
    {
        netplay->received_slot[c] = netplay->local_slot;
        netplay->received_frame[c] = frame;
    }
    // Slots filled earlier may carry higher frame numbers. With confirmed_frame now 500, a slot
    // still occupied by frame 600 would make netplay_frame_prepare refuse it, so all are released
    // before the call below.
    for (size_t i = 0; i < netplay->ring_size; i++)
        netplay->ring[i].occupied = false;
    netplay_frame *local = &netplay->ring[netplay->local_slot];
    if (!netplay_frame_prepare(netplay, local, frame))
    {
        std::free(sram);
        return false;
    }
    local->local_done = true;

    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        uint32_t type = ntohl(fixed.device_types[d]);
        netplay->device_types[d] = type;
        if ((type & VEXA_DEVICE_MASK) == VEXA_DEVICE_KEYBOARD)
            netplay->has_keyboard = true;
        if (local_info.set_port_device)
            local_info.set_port_device(d, type);
    }
    std::memcpy(netplay->device_share, fixed.device_share, sizeof(netplay->device_share));
    netplay->self_devices = 0;
    netplay->player_mask = 0;
    netplay->slave_mask = 0;
    std::memset(netplay->client_devices, 0, sizeof(netplay->client_devices));
    // The message lists the clients of each device; client_devices is the same table turned round,
    // and player_mask is the union. If device 0 has mask 6, clients 1 and 2 each get bit 0 and
    // player_mask gains 6.
    for (uint32_t d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        uint32_t mask = ntohl(fixed.device_clients[d]);
        netplay->device_clients[d] = mask;
        netplay->player_mask |= mask;
        for (uint32_t c = 0; c < NETPLAY_MAX_CLIENTS; c++)
            if (mask & (1u << c))
                netplay->client_devices[c] |= 1u << d;
    }

    char nick[NETPLAY_NICK_LEN];
    copy_field(nick, fixed.nick, sizeof(nick));
    netplay_clean_nick(nick, sizeof(nick));
    // The host may have added a number to a nick in use or changed characters in it. Its version
    // is adopted, so that both sides know this client by the same name, and the user is told.
    if (std::strncmp(nick, netplay->nick, NETPLAY_NICK_LEN) != 0)
    {
        std::memcpy(netplay->nick, nick, sizeof(nick));
        char text[128];
        std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_YOUR_NICKNAME_CHANGED_TO), nick);
        show_info(text);
    }

    // The host's save RAM is used for the session only: the client's own is kept and put back
    // when the session ends.
    autosave_lock();
    size_t own_size = 0;
    void *own = local_info.save_ram ? local_info.save_ram(&own_size) : nullptr;
    // Both sizes must agree, or neither buffer is touched and the client plays on with its own
    // save RAM.
    if (own && own_size && own_size == sram_len)
    {
        // A copy from an earlier SYNC is kept: by then the core's memory holds a host's data, and
        // saving it again would lose the player's own.
        if (!netplay->own_save_ram)
        {
            netplay->own_save_ram = (uint8_t *)std::malloc(own_size);
            if (netplay->own_save_ram)
            {
                std::memcpy(netplay->own_save_ram, own, own_size);
                netplay->own_save_ram_size = own_size;
            }
        }
        // Without a kept copy, as when the allocation failed, the host's data is not written,
        // since the player's own could not be put back.
        if (netplay->own_save_ram)
            std::memcpy(own, sram, sram_len);
    }
    autosave_unlock();
    std::free(sram);

    netplay->local_mode = NETPLAY_CONN_SPECTATOR;
    conn->mode = NETPLAY_CONN_PLAYER;
    announce(netplay, conn);
    // A host that is paused when the client joins holds the game until it resumes: say so, or the
    // client shows a still picture with nothing but the connection message.
    if (paused)
    {
        char text[128];
        std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_NETPLAY_PEER_PAUSED), conn->nick);
        log_info("[netplay] %s\n", text);
        osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
    }
    if (!local_info.start_as_spectator)
        return netplay_request_mode(netplay, NETPLAY_CONN_PLAYER);
    return true;
}

} // namespace

// Hands out the shared object itself, not a copy, so what a caller writes through the pointer is
// what the next handshake step uses.
netplay_local_info *netplay_local_info_get(void)
{
    return &local_info;
}

uint32_t netplay_impl_magic(void)
{
    const char *version = QUORVANE_VERSION;
    size_t n = std::strlen(version);
    uint32_t x = 0;
    // XORs each character in, shifted by its position, so the order counts as well. For "1.0":
    // 0x31 ^ 0x5C ^ 0xC0 = 0xAD, and with the length mixed in below as 5 << 3 = 0x28 the result is
    // 0x85.
    for (size_t i = 0; i < n; i++)
        x ^= (uint32_t)(unsigned char)version[i] << (i % 16);
    return x ^ (5u << (n % 16));
}

uint32_t netplay_platform_magic(void)
{
    const uint16_t probe = 1;
    // If the low byte of the 16-bit 1 comes first in memory, the machine is little-endian.
    bool little = *(const uint8_t *)&probe == 1;
    return little ? 0x00040004u : 0x40040004u;
}

uint32_t netplay_new_salt(void)
{
    // The value 1 marks a generator that has not been seeded, which is why a seed of 1 is turned
    // into 2. The clock is used only when getrandom does not deliver all four bytes.
    if (salt_state == 1)
    {
        uint32_t seed = 0;
        if (getrandom(&seed, sizeof(seed), 0) != (ssize_t)sizeof(seed))
            seed = (uint32_t)time(nullptr);
        salt_state = seed == 1 ? 2 : seed;
    }
    uint32_t out[3];
    for (uint32_t &o : out)
    {
        salt_state = salt_state * 1103515245u + 12345u;
        o = (salt_state >> 16) & 0x7FFFu;
    }
    // Each output has 15 bits, so three of them fill 32: the lowest two bits of the first, then 15
    // and 15. Outputs 3, 1 and 2 give 0xC0008002.
    uint32_t salt = (out[0] << 30) | (out[1] << 15) | out[2];
    // A salt of 0 in the header tells the client that no password is wanted, so it must not come
    // out of here.
    return salt ? salt : 1;
}

void netplay_password_hash(char out[NETPLAY_PASS_HASH_LEN + 1], uint32_t salt, const char *password)
{
    char text[8 + NETPLAY_PASS_LEN];
    // The salt always takes eight hex digits, so 0x1A2B becomes "00001A2B", and the password
    // starts at a fixed place over the terminator. Both sides must build the same text, including
    // the cut at NETPLAY_PASS_LEN - 1 characters, or the hashes differ.
    std::snprintf(text, 9, "%08X", salt);
    std::snprintf(text + 8, NETPLAY_PASS_LEN, "%s", password ? password : "");
    sha256_hash(out, (const uint8_t *)text, (uint32_t)std::strlen(text));
    std::memset(text, 0, sizeof(text));
}

bool netplay_send_header(netplay_t *netplay, netplay_connection *conn)
{
    uint32_t header[6];
    std::memcpy(&header[0], "QVNP", 4);
    header[1] = htonl(netplay_platform_magic());
    header[2] = htonl(1);
    // The salt is reset for every header and stays 0 on a client or an open host. A host with a
    // password keeps the one it sends, since recv_password needs it to check the answer.
    conn->salt = 0;
    if (netplay->hosting && passwords_set())
        conn->salt = netplay_new_salt();
    header[3] = htonl(conn->salt);
    header[4] = htonl(NETPLAY_PROTOCOL_VERSION);
    header[5] = htonl(netplay_impl_magic());
    return netplay_buffer_send(&conn->send_buf, conn->fd, header, sizeof(header)) &&
           netplay_buffer_flush(&conn->send_buf, conn->fd);
}

// Makes a nick fit to show and to compare: the bytes after its end are zeroed, control characters
// become '?', and a UTF-8 character cut off at the end is removed.
void netplay_clean_nick(char *nick, size_t size)
{
    if (size == 0)
        return;
    size_t len = strnlen(nick, size - 1);
    std::memset(nick + len, 0, size - len);
    for (size_t i = 0; i < len; i++)
        if ((unsigned char)nick[i] < 0x20 || (unsigned char)nick[i] == 0x7F)
            nick[i] = '?';
    // Steps back over trailing continuation bytes to the lead byte before them. For 'a', 0xE2,
    // 0x82 it stops at 0xE2, which announces three bytes where two are left, so both are zeroed
    // and "a" remains.
    size_t lead = len;
    while (lead > 0 && ((unsigned char)nick[lead - 1] & 0xC0) == 0x80)
        lead--;
    if (lead == 0 || (unsigned char)nick[lead - 1] < 0xC0)
        return;
    lead--;
    unsigned char first = (unsigned char)nick[lead];
    size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    if (len - lead < need)
        std::memset(nick + lead, 0, size - lead);
}

// The client's answer to a salted header. conn->salt must already be the host's, and the hash is
// sent without its terminator, as recv_password expects; the local copy is wiped whether or not
// the sending worked.
bool netplay_handshake_password(netplay_t *netplay, netplay_connection *conn, const char *password)
{
    char hash[NETPLAY_PASS_HASH_LEN + 1];
    netplay_password_hash(hash, conn->salt, password);
    bool ok = netplay_send_cmd(netplay, conn, NETPLAY_CMD_PASSWORD, hash, NETPLAY_PASS_HASH_LEN) &&
              netplay_buffer_flush(&conn->send_buf, conn->fd);
    std::memset(hash, 0, sizeof(hash));
    return ok;
}

// Runs one step for the connection's mode and returns false when it cannot go on. A true return
// may also mean that the message has not fully arrived; had_input, which may be null, is set only
// when a step was completed.
bool netplay_handshake(netplay_t *netplay, netplay_connection *conn, bool *had_input)
{
    netplay_recv_result short_read = NETPLAY_RECV_OK;
    int32_t mode_before = conn->mode;
    bool ok;
    switch (conn->mode)
    {
        case NETPLAY_CONN_AWAIT_HEADER:
            ok = recv_header(netplay, conn, &short_read);
            break;
        case NETPLAY_CONN_AWAIT_NICK:
            ok = recv_nick(netplay, conn, &short_read);
            break;
        case NETPLAY_CONN_AWAIT_PASSWORD:
            // Only a host waits for a password and only a client for SYNC, so on the other side
            // these modes count as failures.
            ok = netplay->hosting && recv_password(netplay, conn, &short_read);
            break;
        case NETPLAY_CONN_AWAIT_INFO:
            ok = recv_info(netplay, conn, &short_read);
            break;
        case NETPLAY_CONN_AWAIT_SYNC:
            ok = !netplay->hosting && recv_sync(netplay, conn, &short_read);
            break;
        default:
            ok = false;
            break;
    }
    if (!ok)
        return false;
    if (short_read == NETPLAY_RECV_SHORT)
    {
        // The receiver may already have read part of the message. The reset lets the next call
        // read it again from its first byte, while the flush below gives up the bytes of a
        // finished one.
        netplay_recv_reset(conn);
        return true;
    }
    netplay_recv_flush(conn);
    if (had_input)
        *had_input = true;
    // The host's clock restarts only when the mode moves on, so a peer that repeats empty INFO
    // requests in one mode gains no time. It is 0 once the peer is connected.
    if (netplay->hosting && conn->mode != mode_before)
        conn->handshake_since = conn->mode < NETPLAY_CONN_CONNECTED ? netplay_time_usec() : 0;
    // A peer that has just been connected is given the local input right away, and failing to send
    // it fails the step.
    if (conn->mode >= NETPLAY_CONN_CONNECTED && !netplay_send_local_input(netplay, conn))
        return false;
    return true;
}

// Puts back what recv_sync set aside and clears it, so a second call does nothing and the next
// session can keep a fresh copy. If the core's save RAM is gone or has another size, nothing is
// written, but the copy is released all the same.
void netplay_restore_save_ram(netplay_t *netplay)
{
    if (!netplay->own_save_ram)
        return;
    autosave_lock();
    size_t size = 0;
    void *sram = local_info.save_ram ? local_info.save_ram(&size) : nullptr;
    if (sram && size == netplay->own_save_ram_size)
        std::memcpy(sram, netplay->own_save_ram, size);
    autosave_unlock();
    std::free(netplay->own_save_ram);
    netplay->own_save_ram = nullptr;
    netplay->own_save_ram_size = 0;
}
