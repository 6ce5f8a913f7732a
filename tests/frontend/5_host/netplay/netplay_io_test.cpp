// The send and receive rings over a socket pair, and the listening, connecting, accepting and
// hang-up of real loopback connections.
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "1_base/services/osd_msg.h"
#include "netplay_fixture.h"
#include "support/app_process.h"

#include <log/log.h>
#include <net/net_socket.h>
#include <queues/message_queue.h>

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
    ASSERT_TRUE(netplay_buffer_flush(&p.buf, p.fd[0]));
    EXPECT_EQ(p.drain(), "abcdefgh");
    EXPECT_EQ(p.buf.start, 0u);
    EXPECT_EQ(p.buf.end, 0u);
}

TEST(NetplayBuffer, DataLargerThanTheRingIsQueuedWholeAfterWhatWasQueued)
{
    ring_pair p(16);
    ASSERT_TRUE(netplay_buffer_send(&p.buf, p.fd[0], "head:", 5));
    std::string big(100, '\0');
    for (size_t i = 0; i < big.size(); i++)
        big[i] = (char)('A' + i % 26);
    ASSERT_TRUE(netplay_buffer_send(&p.buf, p.fd[0], big.data(), big.size()));
    ASSERT_TRUE(netplay_buffer_flush(&p.buf, p.fd[0]));
    EXPECT_EQ(p.drain(), "head:" + big);
    EXPECT_EQ(netplay_buffer_held(&p.buf), 0u);
}

// A peer that never reads: the socket takes what fits, the ring holds what follows, and a send
// for which there is no room fails at once without queueing any of its bytes. Once the peer
// reads, everything accepted arrives whole and in order, and the queue's clock stops.
TEST(NetplayBuffer, ASendThatFindsTheQueueFullFailsAtOnceAndQueuesNothing)
{
    ring_pair p(4096);
    int small = 4096;
    setsockopt(p.fd[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    std::string accepted;
    char piece[100];
    bool refused = false;
    for (int i = 0; i < 100000 && !refused; i++)
    {
        std::memset(piece, 'a' + i % 26, sizeof(piece));
        size_t held = netplay_buffer_held(&p.buf);
        if (netplay_buffer_send(&p.buf, p.fd[0], piece, sizeof(piece)))
            accepted.append(piece, sizeof(piece));
        else
        {
            refused = true;
            EXPECT_EQ(netplay_buffer_held(&p.buf), held);
        }
        if (i % 8 == 0)
            ASSERT_TRUE(netplay_buffer_flush(&p.buf, p.fd[0]));
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(p.buf.refused);
    EXPECT_NE(p.buf.waiting_since, 0u);
    EXPECT_GT(netplay_buffer_held(&p.buf) + sizeof(piece), p.buf.capacity - 1);

    std::string got;
    for (int i = 0; i < 1000 && got.size() < accepted.size(); i++)
    {
        ASSERT_TRUE(netplay_buffer_flush(&p.buf, p.fd[0]));
        got += p.drain();
    }
    EXPECT_EQ(got, accepted);
    EXPECT_EQ(p.buf.waiting_since, 0u);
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
    server->connections =
        (netplay_connection *)std::calloc(server->connection_count, sizeof(netplay_connection));
    for (size_t i = 0; i < server->connection_count; i++)
    {
        server->connections[i].active = true;
        server->connections[i].fd = -1;
    }
    netplay_t *client =
        netplay_instance_new("127.0.0.1", listening_port(server->listen_fd), "Late", 0);
    ASSERT_NE(client, nullptr);
    struct pollfd pfd = {server->listen_fd, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, (int)app_process::hang_guard.count()), 1);
    EXPECT_FALSE(netplay_accept_client(server));
    EXPECT_EQ(server->connection_count, (size_t)NETPLAY_MAX_CLIENTS - 1);
    // The refused client sees its connection closed.
    char byte;
    struct pollfd cfd = {client->own_connection.fd, POLLIN, 0};
    ASSERT_EQ(poll(&cfd, 1, (int)app_process::hang_guard.count()), 1);
    EXPECT_EQ(
        netplay_buffer_recv(&client->own_connection.recv_buf, client->own_connection.fd, &byte, 1),
        -1);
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

// A host over loopback driven frame by frame, on a stand-in core whose states do not compress.
struct loopback_host
{
    static bool noise_state(void *data, size_t size)
    {
        static uint32_t x = 2463534242u;
        uint8_t *p = (uint8_t *)data;
        for (size_t i = 0; i < size; i++)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            p[i] = (uint8_t)x;
        }
        return true;
    }
    static void no_frame(void) {}

    netplay_t *np = nullptr;
    uint16_t port = 0;
    unsigned turns = 0;  // turns of the loop
    unsigned frames = 0; // turns in which the core frame ran
    std::vector<std::string> shown;

    explicit loopback_host(size_t state_size)
    {
        netplay_local_info *info = netplay_local_info_get();
        *info = netplay_local_info{};
        std::snprintf(info->core_name, sizeof(info->core_name), "testcore");
        std::snprintf(info->core_version, sizeof(info->core_version), "1.0");
        info->serialize = noise_state;
        info->run_core = no_frame;
        osd_msg_queue_init();
        np = netplay_instance_new(nullptr, 0, "Host", 0, state_size);
        if (np)
            port = listening_port(np->listen_fd);
    }
    ~loopback_host()
    {
        netplay_instance_free(np);
        osd_msg_queue_deinit();
        *netplay_local_info_get() = netplay_local_info{};
    }
    // One turn of the frontend's loop: true when the core frame ran.
    bool frame()
    {
        bool lost = false;
        netplay_poll_settings settings = {};
        turns++;
        bool ran = netplay_pre_frame(np, false, &settings, &lost);
        if (ran)
        {
            netplay_post_frame(np, &lost);
            frames++;
        }
        message_queue_entry entry;
        while (message_queue_extract(osd_msg_queue_get(), &entry))
            shown.push_back(entry.msg);
        return ran;
    }
    netplay_connection *peer(const char *nick) const
    {
        for (size_t i = 0; i < np->connection_count; i++)
            if (np->connections[i].active && std::strcmp(np->connections[i].nick, nick) == 0)
                return &np->connections[i];
        return nullptr;
    }
    bool showed(const std::string &text) const
    {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
};

// A joining peer played by the test on a TCP socket: it sends its whole handshake at once (header,
// nick, and the INFO of the host's core) and then reads, or never reads, what the host sends.
struct tcp_peer
{
    int fd = -1;
    std::string got;

    // `from` is the loopback address it connects from (127.0.0.1 unless given): the host tells
    // peers apart by their addresses.
    tcp_peer(uint16_t port, const char *nick, bool send_handshake = true, int receive_buffer = 0,
             const char *from = nullptr)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer)
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof(receive_buffer));
        if (from)
        {
            struct sockaddr_in local = {};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            EXPECT_EQ(bind(fd, (struct sockaddr *)&local, sizeof(local)), 0) << from;
        }
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        EXPECT_EQ(connect(fd, (struct sockaddr *)&a, sizeof(a)), 0);
        set_nonblock(fd);
        if (!send_handshake)
            return;
        std::vector<uint32_t> w = {0,
                                   0x00040004,
                                   1,
                                   0,
                                   NETPLAY_PROTOCOL_VERSION,
                                   netplay_impl_magic(),
                                   NETPLAY_CMD_NICK,
                                   NETPLAY_NICK_LEN};
        std::string bytes;
        for (uint32_t v : w)
        {
            uint32_t b = htonl(v);
            bytes.append((const char *)&b, 4);
        }
        std::memcpy(&bytes[0], "QVNP", 4);
        bytes += field(nick);
        for (uint32_t v : {(uint32_t)NETPLAY_CMD_INFO, 68u, 0u})
        {
            uint32_t b = htonl(v);
            bytes.append((const char *)&b, 4);
        }
        bytes += field("testcore") + field("1.0");
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    ~tcp_peer()
    {
        if (fd >= 0)
            close(fd);
    }
    static std::string field(const char *text)
    {
        std::string f(NETPLAY_NICK_LEN, '\0');
        std::memcpy(&f[0], text, std::strlen(text));
        return f;
    }
    void read_all()
    {
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof(buf))) > 0)
            got.append(buf, (size_t)n);
    }
    // The numbers of the whole commands received after the host's 24-byte header.
    std::vector<uint32_t> commands() const
    {
        std::vector<uint32_t> out;
        for (size_t at = 24; at + 8 <= got.size();)
        {
            uint32_t cmd = word_at(got.substr(at, 8), 0);
            uint32_t size = word_at(got.substr(at, 8), 1);
            if (at + 8 + size > got.size())
                break;
            out.push_back(cmd);
            at += 8 + size;
        }
        return out;
    }
    size_t count(uint32_t cmd) const
    {
        std::vector<uint32_t> c = commands();
        return (size_t)std::count(c.begin(), c.end(), cmd);
    }
};

// Runs the host until the peer of that nick is seated; false when it never is.
bool seat(loopback_host &host, const char *nick, const std::vector<tcp_peer *> &readers)
{
    for (int i = 0; i < 500; i++)
    {
        host.frame();
        for (tcp_peer *r : readers)
            r->read_all();
        netplay_connection *conn = host.peer(nick);
        if (conn && conn->mode >= NETPLAY_CONN_CONNECTED)
            return true;
        struct pollfd pfd = {host.np->listen_fd, POLLIN, 0};
        poll(&pfd, 1, 10);
    }
    return false;
}

// Each reading of this clock is a microsecond later than the one before, as a real clock moves on
// between two readings.
uint64_t ticking_clock()
{
    static uint64_t usec = 50000000;
    return usec++;
}

// A peer whose queue keeps bytes after a flush is given the time-out from then on: the flush's
// own reading of the clock, later than the one the caller took before it, is no reason to hang up.
TEST(NetplayStuckPeer, AQueueLeftWaitingByAFlushIsGivenTheTimeOut)
{
    netplay_time_set_source(ticking_clock);
    {
        raw_session s(true, NETPLAY_CONN_SPECTATOR, 256 * 1024);
        int small = 4096;
        setsockopt(s.conn->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        setsockopt(s.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        std::string bytes(128 * 1024, 'x');
        ASSERT_TRUE(netplay_buffer_send(&s.conn->send_buf, s.conn->fd, bytes.data(), bytes.size()));
        for (int i = 0; i < 3; i++)
        {
            netplay_flush_queues(s.np);
            ASSERT_TRUE(s.conn->active) << "hung up at flush " << i;
            EXPECT_GT(netplay_buffer_held(&s.conn->send_buf), 0u);
        }
    }
    netplay_time_set_source(nullptr);
}

// A peer that joins and never reads again does not hold the host's frames: while its queue stays
// stuck the host runs on and later joiners are seated; a state for which its queue has no room
// hangs it up at once, with a message naming it, and the peers that read get everything.
TEST(NetplayStuckPeer, APeerThatStopsReadingIsHungUpWithoutHoldingTheFrames)
{
    // Netplay's clock stands still: the stuck peer goes for want of room, never because the turns
    // took longer than the send time-out on a slow machine.
    test_clock clock;
    const size_t state_size = 64 * 1024;
    loopback_host host(state_size);
    ASSERT_NE(host.np, nullptr);
    tcp_peer good(host.port, "good");
    ASSERT_TRUE(seat(host, "good", {&good}));
    tcp_peer stuck(host.port, "stuck", true, 2048);
    ASSERT_TRUE(seat(host, "stuck", {&good}));
    int small = 4096;
    setsockopt(host.peer("stuck")->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));

    // Its first state does not fit the sockets: the rest waits in its queue, and the host goes on.
    for (int i = 0; i < 30; i++)
    {
        ASSERT_TRUE(host.frame());
        good.read_all();
    }
    ASSERT_TRUE(host.peer("stuck"));
    EXPECT_NE(host.peer("stuck")->send_buf.waiting_since, 0u);

    // Every join sends every peer a state; a few of them are more than its queue holds.
    std::vector<std::unique_ptr<tcp_peer>> joiners;
    const char *nicks[] = {"j1", "j2", "j3", "j4"};
    std::vector<tcp_peer *> readers = {&good};
    for (const char *nick : nicks)
    {
        joiners.emplace_back(new tcp_peer(host.port, nick));
        readers.push_back(joiners.back().get());
        ASSERT_TRUE(seat(host, nick, readers)) << nick;
        for (int i = 0; i < 10; i++)
        {
            host.frame();
            for (tcp_peer *r : readers)
                r->read_all();
        }
    }
    // No frame was held back, the stuck peer's included.
    EXPECT_EQ(host.frames, host.turns);
    EXPECT_FALSE(host.peer("stuck"));
    EXPECT_TRUE(host.showed("Netplay peer \"stuck\" stopped taking data"));
    EXPECT_TRUE(host.showed("\"stuck\" has disconnected"));
    // The readers got every state sent since they joined, whole.
    EXPECT_GE(good.count(NETPLAY_CMD_LOAD_SAVESTATE), 1u + 4u);
    for (auto &j : joiners)
    {
        EXPECT_EQ(j->commands().at(2), (uint32_t)NETPLAY_CMD_SYNC);
        EXPECT_GE(j->count(NETPLAY_CMD_LOAD_SAVESTATE), 1u);
    }
    EXPECT_TRUE(host.peer("good"));
}

// A peer whose queue has not moved for the time-out is hung up, with a message; one that
// announced a pause is given time until it resumes: a paused player, and a spectator whose pause
// holds nobody else's game (it reads nothing while paused all the same).
TEST(NetplayStuckPeer, AQueueThatDoesNotMoveForTheTimeOutHangsThePeerUp)
{
    // Netplay's clock, far enough on for the times below.
    test_clock clock(60000000);
    const uint64_t now = clock.now();
    enum pause_kind
    {
        NOT_PAUSED,
        PAUSED_PLAYER,
        PAUSED_SPECTATOR
    };
    for (pause_kind kind : {NOT_PAUSED, PAUSED_PLAYER, PAUSED_SPECTATOR})
    {
        const bool paused = kind != NOT_PAUSED;
        SCOPED_TRACE(kind == NOT_PAUSED      ? "not paused"
                     : kind == PAUSED_PLAYER ? "a paused player"
                                             : "a paused spectator");
        loopback_host host(64 * 1024);
        ASSERT_NE(host.np, nullptr);
        tcp_peer good(host.port, "good");
        ASSERT_TRUE(seat(host, "good", {&good}));
        tcp_peer stuck(host.port, "stuck", true, 2048);
        ASSERT_TRUE(seat(host, "stuck", {&good}));
        netplay_connection *conn = host.peer("stuck");
        int small = 4096;
        setsockopt(conn->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        for (int i = 0; i < 5; i++)
            ASSERT_TRUE(host.frame());
        ASSERT_TRUE(conn->active);
        ASSERT_NE(conn->send_buf.waiting_since, 0u);
        if (kind == PAUSED_PLAYER)
            conn->paused = true;
        if (kind == PAUSED_SPECTATOR)
        {
            ASSERT_EQ(conn->mode, NETPLAY_CONN_SPECTATOR);
            std::string pause = std::string("\0\0\0\x43\0\0\0\x20", 8) + tcp_peer::field("stuck");
            ASSERT_EQ(write(stuck.fd, pause.data(), pause.size()), (ssize_t)pause.size());
            ASSERT_TRUE(host.frame());
            EXPECT_FALSE(host.np->paused_remote);
        }
        // The queue's clock is set back before each turn: a turn in which the sockets still took
        // a few bytes restarts it, but they cannot take bytes for ever.
        for (int turn = 0; turn < 100 && conn->active; turn++)
        {
            conn->send_buf.waiting_since = now - NETPLAY_SEND_TIMEOUT_US - 1000000;
            ASSERT_TRUE(host.frame());
        }
        EXPECT_EQ(conn->active, paused);
        EXPECT_EQ(host.showed("Netplay peer \"stuck\" stopped taking data"), !paused);
        if (paused)
            EXPECT_GE(conn->send_buf.waiting_since, now);
        good.read_all();
        EXPECT_TRUE(host.peer("good"));
    }
}

// A seated peer that reads nothing while the host sends it only a frame's input at a time: the
// sockets take those bytes for minutes, so the host's own queue stays empty. The peer is hung up
// once it has taken nothing for the time-out, with a message naming it; a peer that reads keeps
// its seat however long the turns take.
TEST(NetplayStuckPeer, APeerThatTakesNothingIsHungUpWhileItsSocketStillTakesBytes)
{
    test_clock clock;
    loopback_host host(64);
    ASSERT_NE(host.np, nullptr);
    tcp_peer good(host.port, "good");
    ASSERT_TRUE(seat(host, "good", {&good}));
    tcp_peer stuck(host.port, "stuck", true, 2048);
    ASSERT_TRUE(seat(host, "stuck", {&good}));
    netplay_connection *conn = host.peer("stuck");
    ASSERT_NE(conn, nullptr);

    // Turns until the socket holds more than the peer's receive buffer can: the peer's window is
    // shut and the socket still takes what the host sends, its own queue empty.
    size_t unacked = 0;
    for (int i = 0; i < 20000 && unacked < 16 * 1024; i++)
    {
        ASSERT_TRUE(host.frame());
        good.read_all();
        ASSERT_TRUE(socket_unacked_bytes(conn->fd, &unacked));
    }
    ASSERT_GE(unacked, 16u * 1024) << "the host sent the peer too little";
    EXPECT_EQ(netplay_buffer_held(&conn->send_buf), 0u);

    // Turns two seconds apart: the peer goes within a few of them past the time-out, the reader
    // stays.
    for (int turn = 0; turn < 20 && host.peer("stuck"); turn++)
    {
        clock.advance(2000000);
        host.frame();
        good.read_all();
    }
    EXPECT_FALSE(host.peer("stuck"));
    EXPECT_TRUE(host.showed("Netplay peer \"stuck\" stopped taking data"));
    EXPECT_TRUE(host.peer("good"));
}

// Connections that never send their header fill every slot; a player that joins then takes the
// slot of the one that has waited longest (a joiner typing its password is kept), and the rest
// keep theirs until their own time-out.
TEST(NetplayStuckPeer, SilentConnectionsDoNotKeepAPlayerOut)
{
    // Netplay's clock stands still: however long the connections take to be seated, none of them
    // reaches its handshake time-out.
    test_clock clock;
    loopback_host host(0);
    ASSERT_NE(host.np, nullptr);
    // Each from an address of its own: one address holds only a few joining connections.
    std::vector<std::unique_ptr<tcp_peer>> silent;
    for (int i = 0; i < NETPLAY_MAX_CLIENTS - 1; i++)
    {
        std::string from = "127.0.1." + std::to_string(10 + i);
        silent.emplace_back(new tcp_peer(host.port, "", false, 0, from.c_str()));
    }
    size_t seated = 0;
    for (int i = 0; i < 2000 && seated < silent.size(); i++)
    {
        host.frame();
        seated = 0;
        for (size_t c = 0; c < host.np->connection_count; c++)
            seated += host.np->connections[c].active;
        if (seated < silent.size())
        {
            struct pollfd pfd = {host.np->listen_fd, POLLIN, 0};
            poll(&pfd, 1, 10);
        }
    }
    ASSERT_EQ(seated, silent.size());
    // The first two have waited longest; the first of them is typing a password.
    netplay_connection *typing = &host.np->connections[0];
    netplay_connection *oldest = &host.np->connections[1];
    uint64_t first = host.np->connections[2].handshake_since;
    for (size_t c = 2; c < host.np->connection_count; c++)
        first = std::min(first, host.np->connections[c].handshake_since);
    typing->mode = NETPLAY_CONN_AWAIT_PASSWORD;
    typing->handshake_since = first - 2;
    oldest->handshake_since = first - 1;

    tcp_peer player(host.port, "player");
    ASSERT_TRUE(seat(host, "player", {}));
    EXPECT_EQ(host.peer("player"), oldest);
    EXPECT_TRUE(typing->active);
    size_t still = 0;
    for (size_t c = 0; c < host.np->connection_count; c++)
        still +=
            host.np->connections[c].active && host.np->connections[c].mode < NETPLAY_CONN_CONNECTED;
    EXPECT_EQ(still, silent.size() - 1);
}

// Spectators that finish the handshake and then only read: one address holds only a few seats,
// and a newcomer that finds its address's seats or the whole server taken gets the seat of the
// spectator idle longest, once it has been idle a while; until then it is refused.
TEST(NetplayStuckPeer, IdleSpectatorsDoNotKeepAPlayerOut)
{
    test_clock clock;
    loopback_host host(0);
    ASSERT_NE(host.np, nullptr);
    std::vector<std::unique_ptr<tcp_peer>> peers;
    std::vector<tcp_peer *> readers;
    auto join = [&](const std::string &nick, const char *from)
    {
        peers.emplace_back(new tcp_peer(host.port, nick.c_str(), true, 0, from));
        readers.push_back(peers.back().get());
    };
    // Frames until the peer is seated, or a bounded number of them.
    auto seated = [&](const std::string &nick)
    {
        for (int i = 0; i < 60; i++)
        {
            host.frame();
            for (tcp_peer *r : readers)
                r->read_all();
            netplay_connection *conn = host.peer(nick.c_str());
            if (conn && conn->mode >= NETPLAY_CONN_CONNECTED)
                return true;
            struct pollfd pfd = {host.np->listen_fd, POLLIN, 0};
            poll(&pfd, 1, 5);
        }
        return false;
    };
    auto active = [&]
    {
        size_t n = 0;
        for (size_t c = 0; c < host.np->connection_count; c++)
            n += host.np->connections[c].active;
        return n;
    };

    // Every seat a spectator's: first from other addresses, a second later from one address
    // up to its limit. The next one from that address, and one from anywhere, are refused
    // while the spectators are fresh.
    for (int i = 0; active() < NETPLAY_MAX_CLIENTS - 1 - NETPLAY_MAX_SEATS_PER_ADDRESS; i++)
    {
        std::string from = "127.0.5." + std::to_string(1 + i / NETPLAY_MAX_SEATS_PER_ADDRESS);
        join("b" + std::to_string(i), from.c_str());
        ASSERT_TRUE(seated("b" + std::to_string(i))) << i;
    }
    clock.advance(1000000);
    for (unsigned i = 0; i < NETPLAY_MAX_SEATS_PER_ADDRESS; i++)
    {
        join("a" + std::to_string(i), "127.0.4.1");
        ASSERT_TRUE(seated("a" + std::to_string(i))) << i;
    }
    ASSERT_EQ(active(), (size_t)NETPLAY_MAX_CLIENTS - 1);
    join("a-extra", "127.0.4.1");
    EXPECT_FALSE(seated("a-extra"));
    join("early", "127.0.6.1");
    EXPECT_FALSE(seated("early"));
    EXPECT_EQ(active(), (size_t)NETPLAY_MAX_CLIENTS - 1);

    // Idle a while: the player gets the seat of the spectator heard from longest ago.
    clock.advance(NETPLAY_SPECTATOR_IDLE_US);
    join("player", "127.0.6.1");
    ASSERT_TRUE(seated("player"));
    EXPECT_EQ(host.peer("player")->mode, NETPLAY_CONN_SPECTATOR);
    EXPECT_EQ(active(), (size_t)NETPLAY_MAX_CLIENTS - 1);
    EXPECT_EQ(host.peer("b0"), nullptr);
    // An address at its limit gets a seat only from an idle spectator of its own.
    join("a-late", "127.0.4.1");
    ASSERT_TRUE(seated("a-late"));
    EXPECT_EQ(host.peer("a0"), nullptr);
    EXPECT_NE(host.peer("b1"), nullptr);
    EXPECT_NE(host.peer("player"), nullptr);
    EXPECT_EQ(active(), (size_t)NETPLAY_MAX_CLIENTS - 1);
}

// One address holds at most a few connections that are still joining: a further one takes the
// place of the one of them that waited longest, which is closed without a message, and the log
// tells of it only at the first and every power-of-two-th time. Other addresses are not touched.
TEST(NetplayGuessing, AnAddressHoldsAFewJoiningConnectionsAtMost)
{
    test_clock clock;
    loopback_host host(0);
    ASSERT_NE(host.np, nullptr);
    std::string log;
    static std::string *sink;
    sink = &log;
    verbosity_enable();
    log_set_debugger_output([](const char *text) { *sink += text; });
    tcp_peer other(host.port, "", false, 0, "127.0.2.1");
    std::vector<std::unique_ptr<tcp_peer>> flood;
    const size_t total = NETPLAY_MAX_JOINING_PER_ADDRESS + 5;
    for (size_t i = 0; i < total; i++)
    {
        flood.emplace_back(new tcp_peer(host.port, "", false, 0, "127.0.2.2"));
        // Seated one after the other, a moment apart.
        for (int turn = 0; turn < 500; turn++)
        {
            size_t joining = 0;
            for (size_t c = 0; c < host.np->connection_count; c++)
                joining += host.np->connections[c].active;
            if (joining == std::min(i + 2, (size_t)NETPLAY_MAX_JOINING_PER_ADDRESS + 1))
                break;
            host.frame();
            struct pollfd pfd = {host.np->listen_fd, POLLIN, 0};
            poll(&pfd, 1, 10);
        }
        clock.advance(1000);
    }
    for (int turn = 0; turn < 20; turn++)
        host.frame();
    log_set_debugger_output(nullptr);
    size_t active = 0;
    for (size_t c = 0; c < host.np->connection_count; c++)
        active += host.np->connections[c].active;
    EXPECT_EQ(active,
              NETPLAY_MAX_JOINING_PER_ADDRESS + 1u); // the flood's newest and the other address
    // The flood's oldest were closed, its newest are open; the other address kept its connection.
    // Past the host's header, a closed connection reads its end.
    auto closed = [](tcp_peer &p)
    {
        char b[256];
        ssize_t n;
        while ((n = read(p.fd, b, sizeof(b))) > 0)
            ;
        return n == 0;
    };
    for (size_t i = 0; i < total; i++)
    {
        SCOPED_TRACE(i);
        // A connection still open has the host's header waiting in it.
        EXPECT_EQ(closed(*flood[i]), i < total - NETPLAY_MAX_JOINING_PER_ADDRESS);
    }
    EXPECT_FALSE(closed(other));
    size_t told = 0;
    for (size_t at = log.find("already has"); at != std::string::npos;
         at = log.find("already has", at + 1))
        told++;
    EXPECT_EQ(told, 3u) << log; // the 1st, 2nd and 4th of the 5 replacements
    EXPECT_EQ(log.find("has disconnected"), std::string::npos) << log;
}

// A spectator asking for a state a hundred times a second: the host answers at most once a second
// and only once the last state was taken, so its queue never holds more than one state; a peer
// that stops reading is not sent a second one.
TEST(NetplayStateRequests, AFloodOfRequestsIsAnsweredAtABoundedRate)
{
    test_clock clock;
    const size_t state_size = 256 * 1024;
    loopback_host host(state_size);
    ASSERT_NE(host.np, nullptr);
    for (bool reads : {true, false})
    {
        SCOPED_TRACE(reads ? "the spectator reads" : "the spectator stops reading");
        std::string nick = reads ? "asker" : "hoarder";
        tcp_peer asker(host.port, nick.c_str(), true, 4096);
        ASSERT_TRUE(seat(host, nick.c_str(), {&asker}));
        netplay_connection *conn = host.peer(nick.c_str());
        ASSERT_NE(conn, nullptr);
        int small = 4096;
        setsockopt(conn->fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
        // Its join's state first.
        for (int i = 0; i < 200 && reads && asker.count(NETPLAY_CMD_LOAD_SAVESTATE) == 0; i++)
        {
            host.frame();
            asker.read_all();
        }
        size_t before = asker.count(NETPLAY_CMD_LOAD_SAVESTATE);
        size_t most_held = 0;
        // Three seconds of frames, each with one request.
        uint32_t req[2] = {htonl(NETPLAY_CMD_REQUEST_SAVESTATE), 0};
        for (int frame = 0; frame < 300 && host.peer(nick.c_str()); frame++)
        {
            ASSERT_EQ(write(asker.fd, req, sizeof(req)), (ssize_t)sizeof(req));
            clock.advance(10000);
            host.frame();
            if (host.peer(nick.c_str()))
                most_held =
                    std::max(most_held, netplay_buffer_held(&host.peer(nick.c_str())->send_buf));
            if (reads)
                asker.read_all();
        }
        EXPECT_LE(most_held, state_size + 16 * 1024) << "more than one state queued";
        if (reads)
        {
            for (int i = 0; i < 50; i++)
            {
                host.frame();
                asker.read_all();
            }
            size_t answered = asker.count(NETPLAY_CMD_LOAD_SAVESTATE) - before;
            EXPECT_GE(answered, 2u);
            EXPECT_LE(answered, 4u); // once a second, for three seconds
        }
        else
        {
            // Its queue holds what the socket did not take of one state, and no more is queued.
            ASSERT_NE(host.peer(nick.c_str()), nullptr);
            EXPECT_GT(netplay_buffer_held(&host.peer(nick.c_str())->send_buf), 0u);
        }
    }
}

} // namespace
