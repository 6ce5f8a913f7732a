/*
 * Checks the socket helpers against real kernel objects: a UDP receiver on the loopback address, a
 * Unix stream pair and the host's interface list. Each test builds its own objects and shares no
 * variable with the others.
 */
#include <net/net_socket.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads it
// back; the caller closes the descriptor.
int bound_udp(uint16_t *port)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    *port = ntohs(a.sin_port);
    return fd;
}

TEST(Sockets, UdpSendPacket)
{
    ASSERT_TRUE(network_init());
    ASSERT_TRUE(network_init());
    uint16_t port = 0;
    int fd = bound_udp(&port);
    ASSERT_TRUE(udp_send_packet("127.0.0.1", port, "PAUSE_TOGGLE"));
    ASSERT_TRUE(udp_send_packet("127.0.0.1", port, ""));
    char buf[64];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, (size_t)std::max<ssize_t>(n, 0)), "PAUSE_TOGGLE");
    // An empty message still travels as a datagram of length 0, so 0 means received here, not
    // closed.
    n = recv(fd, buf, sizeof buf, 0);
    EXPECT_EQ(n, 0);
    close(fd);
    EXPECT_FALSE(udp_send_packet("no-such-host.invalid", 1, "x"));
}

TEST(Sockets, SendAllStopsOnFullBufferAndClosedPeer)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_TRUE(socket_set_nonblock(sv[0], true));
    std::vector<char> big(8 * 1024 * 1024, 'x');
    EXPECT_EQ(socket_send_all(sv[0], big.data(), 0), 0);
    // Nobody reads sv[1], so the buffers fill and the non-blocking send returns a partial count.
    int64_t sent = socket_send_all(sv[0], big.data(), big.size());
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, (int64_t)big.size());
    char b;
    // Nothing was written towards sv[0]: no data gives -1, not 0.
    EXPECT_EQ(socket_receive(sv[0], &b, 1), -1);
    /* A closed peer is an error result, not a SIGPIPE that ends the test. */
    close(sv[1]);
    EXPECT_EQ(socket_send_all(sv[0], "abc", 3), -1);
    close(sv[0]);
}

TEST(Sockets, InterfaceList)
{
    net_interface_list list;
    ASSERT_TRUE(net_interfaces_get(&list));
    bool loopback = false;
    for (unsigned i = 0; i < list.count; i++)
    {
        ASSERT_NE(list.entries[i].name, nullptr);
        loopback |= strcmp(list.entries[i].host, "127.0.0.1") == 0;
    }
    EXPECT_TRUE(loopback);
    net_interfaces_free(&list);
    EXPECT_EQ(list.count, 0u);
    net_interfaces_free(nullptr);
    EXPECT_FALSE(net_interfaces_check_port(55435));
}

} // namespace
