// Netplay instances on one end of a socket pair, the other end played by the test as a raw peer.
#ifndef TESTS_NETPLAY_FIXTURE_H
#define TESTS_NETPLAY_FIXTURE_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <log/log.h>

#include "5_host/netplay/netplay_private.h"

inline void set_nonblock(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// An instance with one connection whose socket is `conn_fd`; the test talks on `peer`.
struct raw_session
{
    netplay_t *np = nullptr;
    netplay_connection *conn = nullptr;
    int peer = -1;

    raw_session(bool hosting, int mode, size_t capacity = 4096)
    {
        np = (netplay_t *)std::calloc(1, sizeof(netplay_t));
        np->listen_fd = -1;
        np->hosting = hosting;
        np->crc_checking = true;
        np->ring_size = hosting ? 124 : 62;
        np->ring = (netplay_frame *)std::calloc(np->ring_size, sizeof(netplay_frame));
        std::snprintf(np->nick, sizeof(np->nick), "%s", hosting ? "Host" : "Guest");
        if (hosting)
        {
            np->connections = (netplay_connection *)std::calloc(1, sizeof(netplay_connection));
            np->local_mode = NETPLAY_CONN_SPECTATOR;
        }
        else
            np->connections = &np->own_connection;
        np->connection_count = 1;
        conn = &np->connections[0];
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        set_nonblock(sv[0]);
        set_nonblock(sv[1]);
        conn->fd = sv[0];
        conn->active = true;
        conn->mode = mode;
        netplay_buffer_init(&conn->send_buf, capacity);
        netplay_buffer_init(&conn->recv_buf, capacity);
        peer = sv[1];
    }
    ~raw_session()
    {
        netplay_instance_free(np);
        close(peer);
    }

    // Big-endian words from the peer.
    void send_words(std::initializer_list<uint32_t> words) const
    {
        std::vector<uint32_t> be;
        for (uint32_t w : words)
            be.push_back(htonl(w));
        send_bytes(be.data(), be.size() * 4);
    }
    void send_bytes(const void *p, size_t n) const
    {
        ASSERT_EQ(write(peer, p, n), (ssize_t)n);
    }
    // Everything the instance has queued so far (handed to the socket as the peer reads it).
    std::string received() const
    {
        std::string out;
        char buf[4096];
        for (bool more = true; more;)
        {
            if (conn->active)
                netplay_buffer_flush(&conn->send_buf, conn->fd);
            ssize_t n;
            more = false;
            while ((n = read(peer, buf, sizeof(buf))) > 0)
            {
                out.append(buf, (size_t)n);
                more = true;
            }
        }
        return out;
    }
    bool get_cmd()
    {
        bool had_input = false;
        return netplay_get_cmd(np, conn, &had_input);
    }
};

// Netplay's clock while it lives: it stands still until the test moves it, and starts young (a
// few seconds, as on a machine booted just now) unless told otherwise.
struct test_clock
{
    static inline uint64_t usec = 0;
    explicit test_clock(uint64_t start = 3000000)
    {
        usec = start;
        netplay_time_set_source(now);
    }
    ~test_clock()
    {
        netplay_time_set_source(nullptr);
    }
    static uint64_t now()
    {
        return usec;
    }
    void advance(uint64_t us)
    {
        usec += us;
    }
};

// What the log receives while it lives, every level written.
struct log_capture
{
    static inline std::string lines;
    bool was_verbose;
    log_capture() : was_verbose(verbosity_is_enabled())
    {
        lines.clear();
        verbosity_enable();
        log_set_debugger_output(take);
    }
    ~log_capture()
    {
        log_set_debugger_output(nullptr);
        if (!was_verbose)
            verbosity_disable();
    }
    static void take(const char *text)
    {
        lines += text;
    }
    // How many lines hold the text.
    static size_t count(const std::string &text)
    {
        size_t n = 0;
        for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
            n++;
        return n;
    }
};

inline uint32_t word_at(const std::string &s, size_t index)
{
    uint32_t w;
    std::memcpy(&w, s.data() + index * 4, 4);
    return ntohl(w);
}

#endif
