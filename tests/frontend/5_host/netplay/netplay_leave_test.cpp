// A player leaving a three-player session while its input runs ahead of the server's frame: the
// server, the remaining client and the leaver's input, each on a deterministic stand-in core of
// its own, joined by socket pairs. Both remaining games must stay one game. And the memory a long
// session holds.
#include <map>
#include <string>
#include <vector>

#include "netplay_fixture.h"
#include "support/allocation_probe.h"

#include <vantric.h>

#ifdef QV_ALLOCATION_PROBE
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#else
inline size_t __sanitizer_get_current_allocated_bytes(void)
{
    return 0;
}
#endif

namespace
{

// One side's stand-in core: its state, and the state after each frame it ran (a replay writes
// over the frames it runs again).
struct side
{
    netplay_t *np = nullptr;
    uint32_t client = 0;
    struct
    {
        uint32_t acc;
        uint32_t frame;
    } core{};
    std::map<uint32_t, uint32_t> after;
    bool record = true;
};

side *running;

// The pad of a client at a frame: different for every client and most frames.
uint32_t pad(uint32_t client, uint32_t frame)
{
    return ((frame * 2654435761u) >> (client * 7 + 3)) & 0x3Fu;
}

void run_core(void)
{
    uint32_t p[3];
    for (unsigned port = 0; port < 3; port++)
        p[port] = (uint16_t)netplay_input_state_lookup(running->np, port, VEXA_DEVICE_JOYPAD, 0,
                                                       VEXA_DEVICE_ID_JOYPAD_MASK);
    running->core.acc = running->core.acc * 31 + p[0] + 7 * p[1] + 13 * p[2] + running->core.frame;
    running->core.frame++;
    if (running->record)
        running->after[running->core.frame] = running->core.acc;
}

bool serialize(void *data, size_t size)
{
    if (size != sizeof(running->core))
        return false;
    std::memcpy(data, &running->core, size);
    return true;
}

bool unserialize(const void *data, size_t size)
{
    if (size != sizeof(running->core))
        return false;
    std::memcpy(&running->core, data, size);
    return true;
}

int16_t local_pad(unsigned port, unsigned device, unsigned, unsigned id)
{
    if (port != 0 || device != VEXA_DEVICE_JOYPAD || id >= 16)
        return 0;
    return (int16_t)((pad(running->client, running->np->local_frame) >> id) & 1u);
}

// A seated player of a session of three joypad players, client c on device c; a server holds
// one connection a client.
netplay_t *seat(bool hosting, uint32_t client, const std::vector<int> &fds)
{
    netplay_t *np = (netplay_t *)std::calloc(1, sizeof(netplay_t));
    np->listen_fd = -1;
    np->hosting = hosting;
    np->ring_size = hosting ? 124 : 62;
    np->ring = (netplay_frame *)std::calloc(np->ring_size, sizeof(netplay_frame));
    std::snprintf(np->nick, sizeof(np->nick), "Player%u", client);
    np->connections =
        hosting ? (netplay_connection *)std::calloc(fds.size(), sizeof(netplay_connection))
                : &np->own_connection;
    np->connection_count = fds.size();
    for (size_t i = 0; i < fds.size(); i++)
    {
        netplay_connection *conn = &np->connections[i];
        conn->fd = fds[i];
        conn->active = true;
        conn->mode = NETPLAY_CONN_PLAYER;
        std::snprintf(conn->nick, sizeof(conn->nick), "Player%zu", hosting ? i + 1 : 0);
        netplay_buffer_init(&conn->send_buf, 1 << 16);
        netplay_buffer_init(&conn->recv_buf, 1 << 16);
    }
    np->local_mode = NETPLAY_CONN_PLAYER;
    np->self_client = client;
    np->self_devices = 1u << client;
    for (uint32_t c = 0; c < 3; c++)
    {
        np->device_types[c] = VEXA_DEVICE_JOYPAD;
        np->client_devices[c] = 1u << c;
        np->device_clients[c] = 1u << c;
    }
    np->player_mask = 0x7;
    np->frontend_callbacks.state = local_pad;
    netplay_init_state_buffers(np, sizeof(side::core));
    return np;
}

int pair(int *other)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    set_nonblock(sv[0]);
    set_nonblock(sv[1]);
    *other = sv[1];
    return sv[0];
}

// Reads and drops what the server sent the leaver.
void drain(int fd)
{
    char buf[4096];
    while (read(fd, buf, sizeof(buf)) > 0)
    {
    }
}

void send_words(int fd, const std::vector<uint32_t> &words)
{
    std::vector<uint32_t> be;
    for (uint32_t w : words)
        be.push_back(htonl(w));
    ASSERT_EQ(write(fd, be.data(), be.size() * 4), (ssize_t)(be.size() * 4));
}

// One frame of a side: held back or run, as the frontend's loop does it.
bool frame(side &s, const netplay_poll_settings &settings)
{
    running = &s;
    bool lost = false;
    if (!netplay_pre_frame(s.np, false, &settings, &lost))
        return false;
    run_core();
    netplay_post_frame(s.np, &lost);
    return true;
}

// A server, a client and the raw socket of a third player, each side on its own stand-in core.
struct session
{
    netplay_local_info *info = netplay_local_info_get();
    test_clock clock;
    netplay_poll_settings settings = {};
    int leaver_fd = -1;
    side host, client;
    unsigned host_held = 0;

    session()
    {
        *info = netplay_local_info{};
        info->serialize = serialize;
        info->unserialize = unserialize;
        info->run_core = run_core;
        int client_fd;
        int host_to_leaver = pair(&leaver_fd);
        int host_to_client = pair(&client_fd);
        host.np = seat(true, 0, {host_to_leaver, host_to_client});
        client.np = seat(false, 2, {client_fd});
        client.client = 2;
    }
    ~session()
    {
        if (leaver_fd >= 0)
            close(leaver_fd);
        netplay_instance_free(host.np);
        netplay_instance_free(client.np);
        *info = netplay_local_info{};
    }
    // The third player's input of frames [first, last], sent at once.
    void third_player_sends(uint32_t first, uint32_t last)
    {
        std::vector<uint32_t> words;
        for (uint32_t f = first; f <= last; f++)
            words.insert(words.end(), {NETPLAY_CMD_INPUT, 12, f, 1, pad(1, f)});
        send_words(leaver_fd, words);
    }
    // A frame of the client, then one of the server.
    void frames()
    {
        clock.advance(16667);
        frame(client, settings);
        host_held += frame(host, settings) ? 0 : 1;
        if (leaver_fd >= 0)
            drain(leaver_fd);
    }
};

struct leave_case
{
    uint32_t ahead; // frames of input the leaver sent beyond the server's frame before it left
};

class NetplayLeave : public ::testing::TestWithParam<leave_case>
{
};

// The leaver's input reaches every remaining side up to the frame it left at (or no side takes
// it): the remaining client's game stays the server's at every frame, nobody is held back for
// long, and nobody else is hung up.
TEST_P(NetplayLeave, ThePlayersThatStayKeepOneGame)
{
    const uint32_t ahead = GetParam().ahead;
    session s;
    const uint32_t leave_at = 100, after = 700;
    for (uint32_t tick = 0; tick < leave_at + after; tick++)
    {
        // The leaver keeps pace with the server, then sends its input further ahead and goes
        // once the server has taken that input.
        if (tick < leave_at)
            s.third_player_sends(tick, tick + 1 == leave_at ? tick + ahead : tick);
        if (tick == leave_at + 1)
        {
            send_words(s.leaver_fd, {NETPLAY_CMD_DISCONNECT, 0});
            drain(s.leaver_fd);
            close(s.leaver_fd);
            s.leaver_fd = -1;
        }
        s.frames();
    }

    side &host = s.host, &client = s.client;
    EXPECT_TRUE(client.np->own_connection.active) << "the client was hung up";
    EXPECT_TRUE(host.np->connections[1].active) << "the server hung the client up";
    EXPECT_FALSE(host.np->connections[0].active);
    EXPECT_EQ(host.np->player_mask, 0x5u);
    EXPECT_EQ(client.np->player_mask, 0x5u);
    EXPECT_LE(s.host_held, 60u) << "frames the server held back";
    // Both ran on; every frame that both have confirmed is the same game on both.
    uint32_t confirmed = std::min(host.np->confirmed_frame, client.np->confirmed_frame);
    EXPECT_GT(confirmed, leave_at + ahead);
    unsigned differ = 0;
    uint32_t first = 0;
    for (uint32_t f = 1; f <= confirmed; f++)
        if (host.after[f] != client.after[f] && differ++ == 0)
            first = f;
    EXPECT_EQ(differ, 0u) << "from frame " << first;
}

INSTANTIATE_TEST_SUITE_P(Ahead, NetplayLeave,
                         ::testing::Values(leave_case{0}, leave_case{3}, leave_case{30},
                                           leave_case{60}, leave_case{300}),
                         [](const ::testing::TestParamInfo<leave_case> &p)
                         { return "by_" + std::to_string(p.param.ahead) + "_frames"; });

// A long session holds no more memory than a shorter one: the live heap of all three sides (the
// allocator's count of live bytes, not the resident size) after a stretch of frames, and after
// one twice as long, differs by less than a page.
TEST(NetplayMemory, ALongerSessionHoldsNoMoreMemory)
{
    if (!allocation_probe::available())
        GTEST_SKIP() << "counting live bytes needs the address sanitizer's allocator";
    session s;
    s.host.record = s.client.record = false;
    uint32_t tick = 0;
    auto run = [&](uint32_t ticks)
    {
        for (uint32_t end = tick + ticks; tick < end; tick++)
        {
            s.third_player_sends(tick, tick);
            s.frames();
        }
    };
    // The ring and the state buffers fill within the first frames.
    run(600);
    std::vector<size_t> live;
    for (uint32_t stretch : {3000u, 6000u})
    {
        run(stretch);
        live.push_back(__sanitizer_get_current_allocated_bytes());
    }
    EXPECT_TRUE(s.client.np->own_connection.active);
    EXPECT_LT(live[1] > live[0] ? live[1] - live[0] : 0, 4096u)
        << live[0] << " bytes, then " << live[1];
}

} // namespace
