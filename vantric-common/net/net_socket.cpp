/* The socket layer over BSD sockets. Sends use MSG_NOSIGNAL so that a peer that went away gives
 * an error result instead of ending the process. */
#include <net/net_socket.h>

#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/sockios.h>
#endif

static bool network_started;

bool network_init(void)
{
    if (network_started)
    {
        return true;
    }
    /* BSD sockets need no start; the flag keeps the once-only contract. */
    network_started = true;
    return true;
}

bool udp_send_packet(const char *host, uint16_t port, const char *msg)
{
    struct addrinfo hints;
    struct addrinfo *res = NULL;
    char port_buf[16];
    bool ok = true;
    size_t len = msg ? strlen(msg) : 0;

    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    snprintf(port_buf, sizeof(port_buf), "%hu", port);
    if (getaddrinfo(host, port_buf, &hints, &res) != 0)
    {
        return false;
    }
    for (struct addrinfo *it = res; it; it = it->ai_next)
    {
        int fd = socket(it->ai_family, it->ai_socktype, it->ai_protocol);
        if (fd < 0)
        {
            ok = false;
            break;
        }
        ssize_t sent = sendto(fd, msg ? msg : "", len, MSG_NOSIGNAL, it->ai_addr, it->ai_addrlen);
        close(fd);
        if (sent < 0 || (size_t)sent != len)
        {
            ok = false;
        }
    }
    freeaddrinfo(res);
    return ok;
}

int64_t socket_send_all(int fd, const void *data_, size_t len)
{
    const uint8_t *data = (const uint8_t *)data_;
    int64_t sent = 0;
    while ((size_t)sent < len)
    {
        ssize_t n = send(fd, data + sent, len - (size_t)sent, MSG_NOSIGNAL);
        if (n > 0)
        {
            sent += n;
            continue;
        }
        if (n == 0)
        {
            return sent;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            return sent;
        }
        return -1;
    }
    return sent;
}

int64_t socket_receive(int fd, void *data, size_t len)
{
    for (;;)
    {
        ssize_t n = recv(fd, data, len, MSG_NOSIGNAL);
        if (n >= 0)
        {
            return n;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
        {
            return -1;
        }
        return -2;
    }
}

bool socket_set_nonblock(int fd, bool nonblock)
{
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
    {
        return false;
    }
    flags = nonblock ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

bool socket_connect_timeout(int fd, const struct sockaddr *addr, socklen_t len, int timeout_ms)
{
    if (!socket_set_nonblock(fd, true))
    {
        return false;
    }
    if (connect(fd, addr, len) == 0)
    {
        return true;
    }
    if (errno != EINPROGRESS && errno != EINTR)
    {
        return false;
    }
    struct pollfd pfd = {fd, POLLOUT, 0};
    int ready;
    do
    {
        ready = poll(&pfd, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
    {
        errno = ETIMEDOUT;
        return false;
    }
    int err = 0;
    socklen_t err_len = sizeof(err);
    if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) != 0)
    {
        return false;
    }
    errno = err;
    return err == 0;
}

bool socket_unacked_bytes(int fd, size_t *bytes)
{
#if defined(__linux__) && defined(SIOCOUTQ) && defined(SO_PROTOCOL)
    /* TCP counts bytes here; a local stream socket counts the memory its queued buffers take. */
    int protocol = 0;
    socklen_t len = sizeof(protocol);
    if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0 || protocol != IPPROTO_TCP)
    {
        return false;
    }
    int n = 0;
    if (ioctl(fd, SIOCOUTQ, &n) != 0 || n < 0)
    {
        return false;
    }
    *bytes = (size_t)n;
    return true;
#else
    (void)fd;
    (void)bytes;
    return false;
#endif
}

void net_interfaces_free(net_interface_list *list)
{
    if (!list)
    {
        return;
    }
    for (unsigned i = 0; i < list->count; i++)
    {
        free(list->entries[i].name);
        free(list->entries[i].host);
    }
    free(list->entries);
    list->entries = NULL;
    list->count = 0;
}

bool net_interfaces_get(net_interface_list *list)
{
    struct ifaddrs *addrs = NULL;
    list->entries = NULL;
    list->count = 0;
    if (getifaddrs(&addrs) != 0)
    {
        return false;
    }
    for (struct ifaddrs *it = addrs; it; it = it->ifa_next)
    {
        if (!it->ifa_addr ||
            (it->ifa_addr->sa_family != AF_INET && it->ifa_addr->sa_family != AF_INET6))
        {
            continue;
        }
        char host[4096];
        socklen_t alen = it->ifa_addr->sa_family == AF_INET ? sizeof(struct sockaddr_in)
                                                            : sizeof(struct sockaddr_in6);
        if (getnameinfo(it->ifa_addr, alen, host, sizeof(host), NULL, 0, NI_NUMERICHOST) != 0)
        {
            continue;
        }
        void *grown = realloc(list->entries, sizeof(*list->entries) * (list->count + 1));
        if (!grown)
        {
            net_interfaces_free(list);
            freeifaddrs(addrs);
            return false;
        }
        list->entries = (struct net_ifinfo_entry *)grown;
        char name[4096];
        snprintf(name, sizeof(name), "%s", it->ifa_name ? it->ifa_name : "");
        list->entries[list->count].name = strdup(name);
        list->entries[list->count].host = strdup(host);
        if (!list->entries[list->count].name || !list->entries[list->count].host)
        {
            free(list->entries[list->count].name);
            free(list->entries[list->count].host);
            net_interfaces_free(list);
            freeifaddrs(addrs);
            return false;
        }
        list->count++;
    }
    freeifaddrs(addrs);
    return true;
}

bool net_interfaces_check_port(uint16_t port)
{
    net_interface_list list;
    char port_buf[16];
    if (!net_interfaces_get(&list))
    {
        return false;
    }
    snprintf(port_buf, sizeof(port_buf), "%hu", port);
    for (unsigned i = 0; i < list.count; i++)
    {
        const char *host = list.entries[i].host;
        if (strcmp(host, "127.0.0.1") == 0 || strcmp(host, "::1") == 0)
        {
            continue;
        }
        struct addrinfo hints;
        struct addrinfo *res = NULL;
        memset(&hints, 0, sizeof(hints));
        hints.ai_family = AF_INET;
        if (getaddrinfo(host, port_buf, &hints, &res) == 0)
        {
            freeaddrinfo(res);
        }
    }
    net_interfaces_free(&list);
    /* There is no port-forwarding protocol to ask. */
    return false;
}
