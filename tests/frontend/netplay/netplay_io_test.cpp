// The send and receive rings over a socket pair, and the listening, connecting, accepting and
// hang-up of real loopback connections.
#include <netinet/in.h>

#include <chrono>
#include <string>

#include "netplay_fixture.h"

namespace
{

struct ring_pair
{
    int fd[2];
    netplay_buffer buf;

    explicit ring_pair(size_t capacity)
    {
        socketpair(AF_UNIX, SOCK_STREAM, 0, fd);
        set_nonblock(fd[0]);
        set_nonblock(fd[1]);
        netplay_buffer_init(&buf, capacity);
    }
    ~ring_pair()
    {
        netplay_buffer_free(&buf);
        close(fd[0]);
        close(fd[1]);
    }
    std::string drain() const
    {
        std::string out;
        char tmp[1024];
        ssize_t n;
        while ((n = read(fd[1], tmp, sizeof(tmp))) > 0)
            out.append(tmp, (size_t)n);
        return out;
    }
    void put(const std::string &s) const
    {
        ASSERT_EQ(write(fd[1], s.data(), s.size()), (ssize_t)s.size());
    }
    std::string take(size_t n)
    {
        std::string out(n, '\0');
        ptrdiff_t got = netplay_buffer_recv(&buf, fd[0], out.data(), n);
        out.resize(got < 0 ? 0 : (size_t)got);
        return out;
    }
};

TEST(NetplayBuffer, QueuedBytesGoOutInOrderAcrossTheWrap)
{
    ring_pair p(16);
    // An empty ring whose offsets sit near the end, as a partial flush leaves them.
    p.buf.start = p.buf.end = 12;
    ASSERT_TRUE(netplay_buffer_send(&p.buf, p.fd[0], "abcdefgh", 8));
    EXPECT_EQ(p.buf.end, 4u);
    EXPECT_EQ(p.drain(), "");
    ASSERT_TRUE(netplay_buffer_flush(&p.buf, p.fd[0], false));
    EXPECT_EQ(p.drain(), "abcdefgh");
    EXPECT_EQ(p.buf.start, 0u);
    EXPECT_EQ(p.buf.end, 0u);
}

TEST(NetplayBuffer, DataLargerThanTheRingIsSentDirectlyAfterWhatWasQueued)
{
    ring_pair p(16);
    ASSERT_TRUE(netplay_buffer_send(&p.buf, p.fd[0], "head:", 5));
    std::string big(100, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)('A' + i % 26);
    ASSERT_TRUE(netplay_buffer_send(&p.buf, p.fd[0], big.data(), big.size()));
    EXPECT_EQ(netplay_buffer_held(&p.buf), 0u);
    EXPECT_EQ(p.drain(), "head:" + big);
}

TEST(NetplayBuffer, BlockingSendGivesUpOnAPeerThatNeverReads)
{
    ring_pair p(64);
    int small = 4096;
    setsockopt(p.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    std::string huge(8 << 20, 'x');
    EXPECT_FALSE(netplay_buffer_send(&p.buf, p.fd[0], huge.data(), huge.size()));
}

TEST(NetplayBuffer, ReceiveWrapsAndHandsOutBytesInOrder)
{
    ring_pair p(16);
    p.put("0123456789");
    EXPECT_EQ(p.take(10), "0123456789");
    netplay_buffer *b = &p.buf;
    b->start = b->read; // the command is consumed
    p.put("abcdefghij");
    // Six bytes fit up to the end, four more after the wrap, below the start at 10.
    EXPECT_EQ(p.take(10), "abcdefghij");
    EXPECT_EQ(b->end, 4u);
    EXPECT_EQ(b->read, 4u);
}

TEST(NetplayBuffer, AFullReceiveRingStillHandsOutWhatItHolds)
{
    ring_pair p(8);
    p.put("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(p.take(3), "ABC");
    EXPECT_EQ(netplay_buffer_held(&p.buf), 7u); // full: capacity - 1
    // Nothing more comes from the socket, but the held bytes after the read position do.
    EXPECT_EQ(p.take(10), "DEFG");
    EXPECT_EQ(p.take(1), "");
    // Once consumed, the ring takes the rest.
    p.buf.start = p.buf.read;
    EXPECT_EQ(p.take(5), "HIJKL");
}

TEST(NetplayBuffer, ResizeUnwrapsAndKeepsTheReadDistance)
{
    ring_pair p(16);
    p.put("0123456789");
    p.take(10);
    p.buf.start = p.buf.read = 10;
    p.put("abcdefghij");
    EXPECT_EQ(p.take(3), "abc"); // parsing has begun: read is 3 past start, and the held part wraps
    ASSERT_FALSE(netplay_buffer_resize(&p.buf, 8)); // would lose held bytes
    EXPECT_EQ(p.buf.capacity, 16u);
    ASSERT_TRUE(netplay_buffer_resize(&p.buf, 64));
    EXPECT_EQ(p.buf.start, 0u);
    EXPECT_EQ(p.buf.end, 10u);
    EXPECT_EQ(p.buf.read, 3u);
    EXPECT_EQ(p.take(7), "defghij");
    p.buf.read = p.buf.start; // a rewind re-reads the command from its start
    EXPECT_EQ(p.take(10), "abcdefghij");
}

TEST(NetplayBuffer, APeerThatClosedIsAReceiveError)
{
    ring_pair p(16);
    p.put("xy");
    close(p.fd[1]);
    p.fd[1] = -1;
    // What arrived before the close is handed out; the close shows at the next receive.
    EXPECT_EQ(p.take(2), "xy");
    p.buf.start = p.buf.read;
    char out[8];
    EXPECT_EQ(netplay_buffer_recv(&p.buf, p.fd[0], out, 2), -1);
}

uint16_t listening_port(int fd)
{
    struct sockaddr_storage addr;
    socklen_t len = sizeof(addr);
    getsockname(fd, (struct sockaddr *)&addr, &len);
    if (addr.ss_family == AF_INET6)
        return ntohs(((struct sockaddr_in6 *)&addr)->sin6_port);
    return ntohs(((struct sockaddr_in *)&addr)->sin_port);
}

// Accepts on the server until a slot appears; bounded.
bool accept_one(netplay_t *server)
{
    for (int i = 0; i < 500; i++)
    {
        if (netplay_accept_client(server))
            return true;
        struct pollfd pfd = {server->listen_fd, POLLIN, 0};
        poll(&pfd, 1, 20);
    }
    return false;
}

TEST(NetplaySockets, AnIPv4ClientReachesTheServerAndIsSeatedInSlotOne)
{
    netplay_t *server = netplay_instance_new(nullptr, 0, "", 0);
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->nick, "Anonymous");
    uint16_t port = listening_port(server->listen_fd);
    netplay_t *client = netplay_instance_new("127.0.0.1", port, "Guest", 0);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->own_connection.mode, NETPLAY_CONN_AWAIT_HEADER);
    EXPECT_EQ(client->local_mode, NETPLAY_CONN_AWAIT_HEADER);

    ASSERT_TRUE(accept_one(server));
    ASSERT_EQ(server->connection_count, 1u);
    netplay_connection *conn = &server->connections[0];
    EXPECT_TRUE(conn->active);
    EXPECT_EQ(conn->mode, NETPLAY_CONN_AWAIT_HEADER);
    EXPECT_EQ(netplay_connection_client(server, conn), 1u);
    EXPECT_EQ(conn->send_buf.capacity, server->packet_buffer_size);

    // A hung-up player's slot is held until its leave is announced; the next client gets another.
    conn->mode = NETPLAY_CONN_PLAYER;
    server->player_mask = 0x3;
    server->client_devices[1] = 0x2;
    server->device_clients[1] = 0x2;
    server->received_frame[1] = 77;
    netplay_hangup(server, conn);
    EXPECT_FALSE(conn->active);
    EXPECT_EQ(conn->mode, NETPLAY_CONN_LEAVING);
    EXPECT_EQ(conn->leave_frame, 77u);
    EXPECT_EQ(server->player_mask, 0x1u);
    EXPECT_EQ(server->client_devices[1], 0u);
    EXPECT_EQ(server->device_clients[1], 0u);

    netplay_t *second = netplay_instance_new("127.0.0.1", port, "Second", 0);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(accept_one(server));
    EXPECT_EQ(server->connection_count, 2u);
    EXPECT_TRUE(server->connections[1].active);

    netplay_instance_free(second);
    netplay_instance_free(client);
    netplay_instance_free(server);
}

TEST(NetplaySockets, AConnectionBeyondClientNumber31IsRefused)
{
    netplay_t *server = netplay_instance_new(nullptr, 0, "Host", 0);
    ASSERT_NE(server, nullptr);
    // 31 seated clients (numbers 1-31).
    server->connection_count = NETPLAY_MAX_CLIENTS - 1;
    server->connections = (netplay_connection *)std::calloc(server->connection_count, sizeof(netplay_connection));
    for (size_t i = 0; i < server->connection_count; i++)
    {
        server->connections[i].active = true;
        server->connections[i].fd = -1;
    }
    netplay_t *client = netplay_instance_new("127.0.0.1", listening_port(server->listen_fd), "Late", 0);
    ASSERT_NE(client, nullptr);
    struct pollfd pfd = {server->listen_fd, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 5000), 1);
    EXPECT_FALSE(netplay_accept_client(server));
    EXPECT_EQ(server->connection_count, (size_t)NETPLAY_MAX_CLIENTS - 1);
    // The refused client sees its connection closed.
    char byte;
    struct pollfd cfd = {client->own_connection.fd, POLLIN, 0};
    ASSERT_EQ(poll(&cfd, 1, 5000), 1);
    EXPECT_EQ(netplay_buffer_recv(&client->own_connection.recv_buf, client->own_connection.fd, &byte, 1), -1);
    for (size_t i = 0; i < server->connection_count; i++)
        server->connections[i].active = false;
    netplay_instance_free(client);
    netplay_instance_free(server);
}

TEST(NetplaySockets, AClientWithoutAServerFailsToStart)
{
    netplay_t *server = netplay_instance_new(nullptr, 0, "Host", 0);
    ASSERT_NE(server, nullptr);
    uint16_t port = listening_port(server->listen_fd);
    netplay_instance_free(server); // nothing listens there any more
    EXPECT_EQ(netplay_instance_new("127.0.0.1", port, "Guest", 0), nullptr);
}

// A host whose queue of connections is full drops the attempt without an answer: the client
// gives up after its time-out instead of the system's retries of about two minutes.
TEST(NetplaySockets, AClientGivesUpOnAHostThatNeverTakesTheConnection)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, (struct sockaddr *)&a, sizeof(a)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    uint16_t port = listening_port(listener);
    a.sin_port = htons(port);
    // The queue holds one connection that nobody accepts.
    int first = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(first, (struct sockaddr *)&a, sizeof(a)), 0);

    auto start = std::chrono::steady_clock::now();
    netplay_t *client = netplay_instance_new("127.0.0.1", port, "Guest", 0);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(client, nullptr);
    netplay_instance_free(client);
    // Well past the time-out, far short of the retries.
    EXPECT_LT(waited, std::chrono::seconds(60));
    close(first);
    close(listener);
}

TEST(NetplaySockets, AClientHangUpResetsItsView)
{
    raw_session s(false, NETPLAY_CONN_PLAYER);
    s.np->self_client = 2;
    s.np->player_mask = 0x7;
    s.np->client_devices[0] = 1;
    s.np->client_devices[2] = 2;
    s.np->device_clients[0] = 0x1;
    s.np->device_clients[1] = 0x4;
    s.np->connected = true;
    s.np->local_mode = NETPLAY_CONN_PLAYER;
    s.np->stall = NETPLAY_STALL_AHEAD;
    netplay_hangup(s.np, s.conn);
    EXPECT_FALSE(s.conn->active);
    EXPECT_FALSE(s.np->connected);
    EXPECT_EQ(s.np->player_mask, 0x4u);
    EXPECT_EQ(s.np->local_mode, NETPLAY_CONN_NONE);
    EXPECT_EQ(s.np->client_devices[0], 0u);
    EXPECT_EQ(s.np->client_devices[2], 2u);
    EXPECT_EQ(s.np->device_clients[0], 0u);
    EXPECT_EQ(s.np->device_clients[1], 0x4u);
    EXPECT_EQ(s.np->stall, NETPLAY_STALL_NONE);
    // A second hang-up of the same connection does nothing.
    netplay_hangup(s.np, s.conn);
}

} // namespace
