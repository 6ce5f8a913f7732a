// Netplay's own costs, in-process over a socket pair:
// - the memory a host holds for its frame ring's states with a 16 MiB state while its player's
//   input comes 50 frames late (the ring's bytes held at most, and the process's peak resident);
// - an 8 MiB state compressed, sent, received and decompressed into the peer's ring;
// - one frame of input exchange (capture, send, receive, merge and the core's queries) between
//   a host and a playing client, as frames per second against a 60 Hz frame;
// and a whole session: two quorvane_app processes on the test core over loopback, both playing
// with their own scripted pads, neither limiting its frame rate, at input latency 0.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <vantric.h>

#include "5_host/netplay/netplay_private.h"
#include "5_host/runloop/host_wire.h"
#include "bench_target.h"
#include "support/app_process.h"

using clock_type = std::chrono::steady_clock;

namespace
{

// Fractional milliseconds on the steady clock, which a change of the system time does not disturb.
double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// Builds one side of a session by hand, with no handshake: a zeroed netplay_t whose single
// connection is already an active player on fd. A host gets an allocated connection array, while a
// client's pointer leads to the own_connection inside the same struct. Release it with
// netplay_instance_free.
netplay_t *instance(bool hosting, int fd)
{
    netplay_t *np = (netplay_t *)std::calloc(1, sizeof(netplay_t));
    // The zero left by calloc would be a valid descriptor, so "not listening" has to be written
    // out.
    np->listen_fd = -1;
    np->hosting = hosting;
    np->ring_size = hosting ? 124 : 62;
    np->ring = (netplay_frame *)std::calloc(np->ring_size, sizeof(netplay_frame));
    np->connections = hosting ? (netplay_connection *)std::calloc(1, sizeof(netplay_connection))
                              : &np->own_connection;
    np->connection_count = 1;
    netplay_connection *conn = &np->connections[0];
    conn->fd = fd;
    conn->active = true;
    conn->mode = NETPLAY_CONN_PLAYER;
    conn->compression = 1;
    netplay_buffer_init(&conn->send_buf, 960);
    netplay_buffer_init(&conn->recv_buf, 960);
    // One thread drives both ends, so a blocking read or write would wait for a peer that cannot
    // run.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return np;
}

// A fixed pad that ignores device and index: port 0 holds the odd ids and port 1 the even ones, so
// the two players' inputs differ.
int16_t pad_state(unsigned port, unsigned, unsigned, unsigned id)
{
    return (int16_t)((port + id) & 1);
}

// The client sends its state and the host takes it into its ring, five times over, with this one
// thread pumping both sides. The figure is the mean of the rounds, not a median. A failed or
// damaged transfer ends the process with status 1.
void bench_state_transfer(void)
{
    const size_t size = 8u << 20;
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    netplay_t *client = instance(false, sv[0]);
    netplay_t *server = instance(true, sv[1]);
    for (netplay_t *np : {client, server})
    {
        netplay_init_state_buffers(np, size);
        netplay_codec_prepare(np, 1);
    }
    // Bit 1 is client 1, the same number that indexes received_frame and received_slot below.
    server->player_mask = 0x2;
    // A state like a machine's: long zero runs between stretches of varied bytes.
    uint8_t *state = (uint8_t *)std::malloc(size);
    // A fixed seed gives the same bytes, and so the same work for the compressor, on each run.
    uint32_t x = 12345;
    for (size_t i = 0; i < size; i++)
    {
        x = x * 1103515245u + 12345u;
        // Of every three 4096-byte blocks the first is zero and the other two hold values from 0
        // to 63, so there is something to compress without the whole state being trivial.
        state[i] = (i / 4096) % 3 == 0 ? 0 : (uint8_t)(x >> 24) & 0x3F;
    }
    const int rounds = 5;
    double total = 0;
    for (int r = 0; r < rounds; r++)
    {
        // Both sides have to agree on where the state belongs: frame r, in slot r of the host's
        // ring. Frame and slot can be equal because the five rounds stay far below the ring's 124
        // slots.
        client->run_frame = (uint32_t)r;
        server->received_frame[1] = (uint32_t)r;
        server->received_slot[1] = (size_t)r;
        // This flag is how the loop below learns that the state has arrived, so it has to be down
        // before each round.
        server->rewind_needed = false;
        auto start = clock_type::now();
        netplay_send_state_to(client, state, size, 1);
        // Flushing and receiving alternate because a socket buffer need not take the whole state
        // at once; what the host reads makes room for the next flush.
        while (!server->rewind_needed)
        {
            netplay_buffer_flush(&client->own_connection.send_buf, client->own_connection.fd);
            if (!netplay_get_cmd(server, &server->connections[0], nullptr))
            {
                std::printf("state transfer failed\n");
                std::exit(1);
            }
        }
        total += ms_since(start);
        // Compared after the round's time has been added, so this check costs the figure nothing.
        if (std::memcmp(server->ring[r].state, state, size) != 0)
        {
            std::printf("state arrived damaged\n");
            std::exit(1);
        }
    }
    bench::target("bench_netplay", "8 MiB state compressed, sent, received and checked",
                  total / rounds, "ms", bench::Better::Lower, 400);
    std::free(state);
    netplay_instance_free(client);
    netplay_instance_free(server);
}

// The stand-in core of the ring bench: a 16 MiB machine whose state is written whole each time.
struct big_core
{
    uint8_t *mem;
    size_t size;
    // Counts the calls of big_run and picks the byte that each one changes.
    uint32_t frame;
} ring_core;

// Refuses a buffer of another size instead of copying part of the state.
bool big_serialize(void *data, size_t size)
{
    if (size != ring_core.size)
        return false;
    std::memcpy(data, ring_core.mem, size);
    return true;
}

// Puts back the memory alone; ring_core.frame is not part of the state and counts on through a
// rewind.
bool big_unserialize(const void *data, size_t size)
{
    if (size != ring_core.size)
        return false;
    std::memcpy(ring_core.mem, data, size);
    return true;
}

// Steps through the machine 1 MiB at a time, so a 16 MiB state changes in 16 bytes a frame. The
// offset, at most 4095, keeps each change in the first 4096 bytes of its step and inside the
// memory.
void big_run(void)
{
    // A frame changes a few bytes on pages spread over the machine.
    for (size_t i = 0; i < ring_core.size; i += 1u << 20)
        ring_core.mem[i + ring_core.frame % 4096]++;
    ring_core.frame++;
}

// Reads the VmHWM line of /proc/self/status, in KiB; strtoull skips the blanks after the
// six-character prefix and stops at the unit. The mark never falls during the process's life, so
// whatever ran earlier counts too. 0 means that the file did not open or had no such line.
uint64_t peak_resident_kib(void)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::strtoull(line + 6, nullptr, 10);
    std::fclose(f);
    return kib;
}

// Only the host is real here: the player is the other end of the socket pair, into which this
// function writes raw input commands. Each turn runs one host frame, empties what the host sent
// and notes the bytes its states hold.
void bench_ring_memory(void)
{
    const size_t size = 16u << 20;
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    netplay_t *np = instance(true, sv[1]);
    // Lets the draining loop below end when the socket is empty instead of waiting for more.
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    netplay_local_info *info = netplay_local_info_get();
    *info = netplay_local_info{};
    // netplay saves, restores and runs the core through these hooks. The struct is shared by the
    // process, so it is cleared before use and again at the end.
    info->serialize = big_serialize;
    info->unserialize = big_unserialize;
    info->run_core = big_run;
    ring_core.size = size;
    ring_core.mem = (uint8_t *)std::calloc(1, size);
    // Writing to each page makes the machine's memory resident, as a running core's would be;
    // pages from calloc may not be until they are touched.
    std::memset(ring_core.mem, 1, size);
    netplay_init_state_buffers(np, size);
    np->frontend_callbacks.state = pad_state;
    np->local_mode = NETPLAY_CONN_PLAYER;
    np->device_types[0] = np->device_types[1] = VEXA_DEVICE_JOYPAD;
    // Device 0 belongs to client 0, the host, and device 1 to client 1. device_clients and
    // client_devices are the two directions of one mapping and have to agree.
    np->device_clients[0] = 0x1;
    np->device_clients[1] = 0x2;
    np->client_devices[0] = 0x1;
    np->client_devices[1] = 0x2;
    np->self_devices = 0x1;
    np->player_mask = 0x3;
    netplay_poll_settings settings = {};
    uint64_t most_held = 0;
    // Six batches of 50 and one more frame: the last batch, frames 250 to 299, goes out at f =
    // 300, so the host can still take it in before the loop ends.
    const uint32_t frames = 301;
    auto start = clock_type::now();
    for (uint32_t f = 0; f < frames; f++)
    {
        // The player is silent for 50 frames and then sends them all at once: at f = 100 it sends
        // frames 50 to 99. Until then the host has to be able to go back to the first of them.
        if (f % 50 == 0 && f > 0)
            for (uint32_t g = f - 50; g < f; g++)
            {
                // One command in network byte order: its number, the length of what follows (12
                // bytes, three words), and then those words, with the frame first. The last word
                // is 4 in frames 1, 6, 11 and so on, so the late input is not constant.
                uint32_t words[5] = {htonl(NETPLAY_CMD_INPUT), htonl(12), htonl(g), 0,
                                     htonl(g % 5 == 1 ? 4 : 0)};
                // A short write would leave the host in the middle of a command, so anything but
                // the full 20 bytes ends the run.
                if (write(sv[0], words, sizeof(words)) != (ssize_t)sizeof(words))
                {
                    std::printf("ring bench: input not sent\n");
                    std::exit(1);
                }
            }
        // big_run takes the core's place between the two sync calls, which wrap each frame of the
        // host.
        netplay_sync_pre_frame(np, false, &settings);
        big_run();
        netplay_sync_post_frame(np, false);
        // Nobody else reads what the host sends; left alone it would fill the socket.
        char sink[4096];
        while (read(sv[0], sink, sizeof(sink)) > 0)
        {
        }
        // Taken after each frame and kept as a maximum, because the amount can drop once late
        // input arrives.
        uint64_t held = netplay_state_bytes_held(np);
        most_held = held > most_held ? held : most_held;
    }
    double ms = ms_since(start);
    // The memory figures count only if the host really took in all the late input; with frames 0
    // to 299 received, it has to stand at 300.
    if (np->confirmed_frame != frames - 1)
    {
        std::printf("ring bench: the host confirmed frame %u of %u\n", np->confirmed_frame,
                    frames - 1);
        std::exit(1);
    }
    std::printf("ring bench: %u frames in %.0f ms, %.0f MiB of states held at most\n", frames, ms,
                most_held / 1048576.0);
    // For scale: 50 whole copies of a 16 MiB state would take 800 MiB, so the target cannot be met
    // by keeping a full state for each late frame.
    bench::target("bench_netplay",
                  "host ring's state bytes held at most, 16 MiB state, player 50 frames late",
                  most_held / 1048576.0, "MiB", bench::Better::Lower, 256);
    bench::target("bench_netplay",
                  "host process peak resident, 16 MiB state, player 50 frames late",
                  peak_resident_kib() / 1024.0, "MiB", bench::Better::Lower, 400);
    *info = netplay_local_info{};
    // The hooks are already cleared here, so nothing later can reach the machine's memory through
    // them once it is freed.
    netplay_instance_free(np);
    std::free(ring_core.mem);
    close(sv[0]);
}

// Host and client play in lockstep in one thread. Each frame captures both inputs, carries them
// over the socket, merges them and asks for the buttons as a core would. No core runs and no state
// is saved, so the figure is the input path alone.
void bench_input_exchange(void)
{
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    netplay_t *client = instance(false, sv[0]);
    netplay_t *server = instance(true, sv[1]);
    for (netplay_t *np : {client, server})
    {
        np->device_types[0] = np->device_types[1] = VEXA_DEVICE_JOYPAD;
        np->device_clients[0] = 0x1;
        np->device_clients[1] = 0x2;
        np->client_devices[0] = 0x1;
        np->client_devices[1] = 0x2;
        np->player_mask = 0x3;
        np->local_mode = NETPLAY_CONN_PLAYER;
        np->frontend_callbacks.state = pad_state;
    }
    // The client is number 1 and plays device 1; the host keeps the number 0 that calloc gave it.
    client->self_client = 1;
    client->self_devices = 0x2;
    server->self_devices = 0x1;
    const uint32_t frames = 200000;
    auto start = clock_type::now();
    for (uint32_t f = 0; f < frames; f++)
    {
        for (netplay_t *np : {server, client})
        {
            // The counters are set by hand because the pre and post frame calls are not used. The
            // rings differ in size, so the same frame may sit in different slots: frame 100 is
            // slot 100 on the host and 38 on the client.
            np->local_frame = np->run_frame = f;
            np->local_slot = np->run_slot = f % np->ring_size;
            // Stays 30 frames behind (70 at frame 100, 0 up to frame 30), well within the smaller
            // ring of 62 slots.
            np->confirmed_frame = f > 30 ? f - 30 : 0;
            netplay_capture_local_input(np, false);
        }
        // Up to four passes over both ends, stopping early after one in which neither side had
        // anything to read.
        bool had = true;
        for (int pass = 0; pass < 4 && had; pass++)
        {
            had = false;
            netplay_get_cmd(server, &server->connections[0], &had);
            netplay_get_cmd(client, &client->own_connection, &had);
        }
        for (netplay_t *np : {server, client})
        {
            // The merge has to come before the queries, which ask each side for 16 ids on both
            // ports, 32 lookups a frame.
            netplay_resolve_input(np, np->run_slot, false);
            for (unsigned port = 0; port < 2; port++)
                for (unsigned id = 0; id < 16; id++)
                    netplay_input_state_lookup(np, port, VEXA_DEVICE_JOYPAD, 0, id);
        }
    }
    // 200,000 frames in 2000 ms would be 10 us a frame, or 0.06 % of the 16,666.7 us that a 60 Hz
    // frame lasts.
    double ms = ms_since(start);
    double per_frame_us = ms * 1000.0 / frames;
    std::printf(
        "input exchange, both sides: %.0f frames/s, %.2f us per frame = %.3f %% of a 60 Hz frame\n",
        frames / (ms / 1000.0), per_frame_us, per_frame_us / 16666.7 * 100.0);
    // Each side is asked how far the other's input has come; a fast loop whose input fell behind
    // would give a meaningless rate.
    if (server->received_frame[1] < frames - 1 || client->received_frame[0] < frames - 1)
    {
        std::printf("input did not keep up: host has %u, client %u\n", server->received_frame[1],
                    client->received_frame[0]);
        std::exit(1);
    }
    netplay_instance_free(client);
    netplay_instance_free(server);
}

// The highest frame a test core trace names.
unsigned last_frame(const std::string &path)
{
    std::string text = app_process::read_file(path);
    // The search runs from the end of the trace, and 10 is the length of "run frame=". A trace
    // without such a line gives 0, which the wait for the host below relies on.
    size_t at = text.rfind("run frame=");
    return at == std::string::npos ? 0
                                   : (unsigned)std::strtoul(text.c_str() + at + 10, nullptr, 10);
}

// Starts a host, then a client on the same content, and compares the frame numbers in their traces
// at two moments five seconds apart. False means that the session did not come up in time or that
// a side stood still.
bool bench_two_processes(void)
{
    const std::string dir = std::string(QV_BINARY_DIR) + "/bench_netplay_session";
    if (std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()) != 0)
        return false;
    std::string content;
    for (int i = 0; i < 700; i++)
        content += (char)(i * 13 + 7);
    app_process::write_file(dir + "/content.bin", content);
    app_process::write_file(dir + "/host.pad", "7 1\n5 0\n11 2\n3 3\n");
    app_process::write_file(dir + "/client.pad", "4 100\n9 200\n6 0\n13 300\n");
    // A port nobody listens on now.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t alen = sizeof(a);
    // The port in the address is 0, so the kernel picks a free one and getsockname reads it back.
    // The socket is closed before the host starts, as the host has to bind that port itself.
    bind(fd, (sockaddr *)&a, sizeof(a));
    getsockname(fd, (sockaddr *)&a, &alen);
    const std::string port = "--port=" + std::to_string(ntohs(a.sin_port));
    close(fd);

    // Launches one side with a folder, config, data directory and trace of its own, so that the
    // two processes share only the content. The name also picks the pad script, host.pad or
    // client.pad. The caller owns the returned Process.
    auto start = [&](const std::string &name, const std::vector<std::string> &netplay)
    {
        std::string home = dir + "/" + name;
        std::system(("mkdir -p '" + home + "'").c_str());
        app_process::write_file(
            home + "/app.cfg",
            "video_driver = \"null\"\naudio_driver = \"null\"\n"
            "config_save_on_exit = \"false\"\nnetplay_public_announce = \"false\"\n"
            "netplay_nat_traversal = \"false\"\n");
        std::vector<std::string> args = {
            QUORVANE_APP,    "-L", TESTCORE_PATH, "-c", home + "/app.cfg", dir + "/content.bin",
            "--nick=" + name};
        args.insert(args.end(), netplay.begin(), netplay.end());
        return new app_process::Process(args, home + "/out.txt",
                                        {"XDG_DATA_HOME=" + home + "/data", "TESTCORE_FPS=0",
                                         "TESTCORE_TRACE=" + home + "/trace.txt",
                                         "QUORVANE_PAD_SCRIPT=" + dir + "/" + name + ".pad"});
    };
    using namespace std::chrono_literals;
    std::unique_ptr<app_process::Process> host(start("host", {"-H", port}));
    // The client is started only once the host's trace shows it running frames.
    if (!app_process::wait_until([&] { return last_frame(dir + "/host/trace.txt") > 0; }, 30s))
        return false;
    std::unique_ptr<app_process::Process> client(start("client", {"-C", "127.0.0.1", port}));
    // Measured once the client plays (it loaded the host's state) and a second has settled it.
    if (!app_process::wait_until(
            [&]
            {
                return app_process::read_file(dir + "/client/trace.txt").find(" unserialize ") !=
                       std::string::npos;
            },
            30s))
        return false;
    std::this_thread::sleep_for(1s);
    unsigned h0 = last_frame(dir + "/host/trace.txt"), c0 = last_frame(dir + "/client/trace.txt");
    // The rate is divided by the time measured, not by the nominal 5 s, since the sleep can
    // overrun and reading the traces takes time. From frame 3000 to 15,500 in 5.0 s is 2500
    // frames/s.
    auto t0 = clock_type::now();
    std::this_thread::sleep_for(5s);
    unsigned h1 = last_frame(dir + "/host/trace.txt"), c1 = last_frame(dir + "/client/trace.txt");
    double seconds = ms_since(t0) / 1000.0;
    // Both are told to stop before either is waited for, so they shut down side by side.
    host->signal(SIGTERM);
    client->signal(SIGTERM);
    host->wait_exit(10s);
    client->wait_exit(10s);
    std::printf("two-process loopback session, both playing, latency 0, no frame limit\n");
    bench::target("bench_netplay", "two-process loopback session, host", (h1 - h0) / seconds,
                  "frames/s", bench::Better::Higher, 2000);
    bench::target("bench_netplay", "two-process loopback session, client", (c1 - c0) / seconds,
                  "frames/s", bench::Better::Higher, 2000);
    // A side whose frame number did not move fails the run, even though its rate has been printed
    // by then.
    return h1 > h0 && c1 > c0;
}

} // namespace

int main()
{
    host_wire();
    // First, while the process's peak resident is the ring's alone.
    bench_ring_memory();
    bench_state_transfer();
    bench_input_exchange();
    // The three benches above end the process themselves when they fail; this one reports back, so
    // its failure becomes the exit status here.
    if (!bench_two_processes())
    {
        std::printf("the two-process session did not run\n");
        return 1;
    }
    return 0;
}
