/* Sockets: start of the socket layer, a one-shot UDP text sender, a bounded connect, send-all for
 * non-blocking stream sockets, what a stream socket's send queue still holds, and the list of the
 * machine's network interfaces. */
#ifndef QV_NET_SOCKET_H
#define QV_NET_SOCKET_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct net_ifinfo_entry
    {
        char *name;
        char *host;
    };

    typedef struct net_interface_list
    {
        struct net_ifinfo_entry *entries;
        unsigned count;
    } net_interface_list;

    /* Starts the socket layer once; true on every call after the first success. */
    bool network_init(void);
    /* Sends the message's bytes in one datagram to every address of host:port. */
    bool udp_send_packet(const char *host, uint16_t port, const char *msg);
    /* Sends until all bytes are out; stops early (with the count so far) when the socket would
     * block or a send moves nothing; -1 on another failure. Never raises SIGPIPE. */
    int64_t socket_send_all(int fd, const void *data, size_t len);
    /* Receive without raising signals: >0 bytes, 0 peer closed, -1 would block, -2 failure. */
    int64_t socket_receive(int fd, void *data, size_t len);
    bool socket_set_nonblock(int fd, bool nonblock);
    /* Connects the socket within timeout_ms and leaves it non-blocking: a peer that drops the
     * handshake would otherwise hold the caller for the system's own connect timeout (minutes).
     * On failure errno is ETIMEDOUT when the peer never answered. */
    bool socket_connect_timeout(int fd, const struct sockaddr *addr, socklen_t len, int timeout_ms);
    /* The bytes a TCP socket was given that its peer has not yet taken (sent and not yet
     * acknowledged, or not yet sent); false for other sockets and where the system does not tell. A
     * socket takes bytes for a peer that reads nothing until its buffers are full: only this count
     * shows that the peer reads. */
    bool socket_unacked_bytes(int fd, size_t *bytes);

    bool net_interfaces_get(net_interface_list *list);
    void net_interfaces_free(net_interface_list *list);
    bool net_interfaces_check_port(uint16_t port);

#ifdef __cplusplus
}
#endif

#endif
