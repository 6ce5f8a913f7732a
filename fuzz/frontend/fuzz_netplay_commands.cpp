// The netplay command reader on arbitrary peer bytes. The first byte picks the side and the
// connection's mode (handshake steps or a connected player); the rest arrives over a socket pair
// in pieces whose sizes the second byte picks, and the reader runs until it refuses the peer or
// has consumed everything.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vantric.h>

#include "5_host/netplay/netplay_private.h"

namespace
{

uint8_t sram[16];

void *fuzz_save_ram(size_t *size)
{
    *size = sizeof(sram);
    return sram;
}

const int modes[] = {NETPLAY_CONN_AWAIT_HEADER,   NETPLAY_CONN_AWAIT_NICK,
                     NETPLAY_CONN_AWAIT_PASSWORD, NETPLAY_CONN_AWAIT_INFO,
                     NETPLAY_CONN_AWAIT_SYNC,     NETPLAY_CONN_SPECTATOR,
                     NETPLAY_CONN_SLAVE,          NETPLAY_CONN_PLAYER};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 60000)
        return 0;
    bool hosting = data[0] & 0x80;
    int mode = modes[data[0] % (sizeof(modes) / sizeof(modes[0]))];
    size_t piece = 1 + data[1] % 64;
    bool with_password = data[0] & 0x40;
    data += 2;
    size -= 2;

    netplay_local_info *info = netplay_local_info_get();
    std::memset(info, 0, sizeof(*info));
    std::strcpy(info->core_name, "testcore");
    std::strcpy(info->core_version, "1.0");
    info->password = with_password ? "secret" : nullptr;
    info->save_ram = fuzz_save_ram;

    netplay_t *np = (netplay_t *)std::calloc(1, sizeof(netplay_t));
    np->listen_fd = -1;
    np->hosting = hosting;
    np->ring_size = hosting ? 124 : 62;
    np->ring = (netplay_frame *)std::calloc(np->ring_size, sizeof(netplay_frame));
    np->local_mode = hosting ? NETPLAY_CONN_PLAYER : NETPLAY_CONN_SPECTATOR;
    std::strcpy(np->nick, "Fuzz");
    // Client 1 plays a joypad and an analog pad, the server a keyboard.
    np->device_types[0] = VEXA_DEVICE_JOYPAD;
    np->device_types[1] = VEXA_DEVICE_ANALOG;
    np->device_types[2] = VEXA_DEVICE_KEYBOARD;
    np->client_devices[1] = 0x3;
    np->client_devices[0] = 0x4;
    np->device_clients[0] = np->device_clients[1] = 0x2;
    np->device_clients[2] = 0x1;
    np->player_mask = 0x3;
    if (hosting)
        np->connections = (netplay_connection *)std::calloc(1, sizeof(netplay_connection));
    else
        np->connections = &np->own_connection;
    np->connection_count = 1;
    netplay_connection *conn = &np->connections[0];
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        std::abort();
    fcntl(sv[0], F_SETFL, O_NONBLOCK);
    fcntl(sv[1], F_SETFL, O_NONBLOCK);
    conn->fd = sv[0];
    conn->active = true;
    conn->mode = mode;
    conn->salt = 0x1234;
    netplay_buffer_init(&conn->send_buf, 4096);
    netplay_buffer_init(&conn->recv_buf, 1024);

    size_t at = 0;
    for (int round = 0; round < 100000 && conn->active; round++)
    {
        if (at < size)
        {
            size_t n = size - at < piece ? size - at : piece;
            ssize_t w = write(sv[1], data + at, n);
            if (w > 0)
                at += (size_t)w;
        }
        size_t start = conn->recv_buf.start;
        if (!netplay_get_cmd(np, conn, nullptr))
            break;
        // Drop what the reader answered, so that its socket never fills.
        if (conn->active)
            netplay_buffer_flush(&conn->send_buf, conn->fd);
        char sink[4096];
        while (read(sv[1], sink, sizeof(sink)) > 0)
        {
        }
        // Everything was offered and the reader consumed nothing more: it waits for bytes that
        // never come.
        if (at >= size && conn->active && conn->recv_buf.start == start)
            break;
    }
    netplay_instance_free(np);
    close(sv[1]);
    return 0;
}
