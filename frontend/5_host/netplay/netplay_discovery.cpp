// LAN discovery over UDP: queries, answers and the host list.
#include "5_host/netplay/netplay_discovery.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <log/log.h>
#include <net/net_socket.h>
#include <queues/task_queue.h>

#include "5_host/netplay/netplay_private.h"

namespace
{

// Both are -1 while closed. client_fd sends queries and collects the answers on a port the system
// picks, while answer_fd listens for other peers' queries on discovery_port.
int client_fd = -1;
int answer_fd = -1;
uint16_t discovery_port = NETPLAY_DEFAULT_PORT;
// Emptying the list only resets its size. The array is kept for the next scan and freed in
// netplay_discovery_shutdown.
netplay_host_list host_list;
// Where queries go (network order): the broadcast address unless a test names another.
uint32_t query_target = INADDR_BROADCAST;
// The answer socket could not be opened: calls since (it is tried again every so many), and
// whether that was said.
unsigned open_failures;
bool open_failure_told;
const unsigned OPEN_RETRY_CALLS = 600;

// Field offsets of the 524-byte packet.
enum
{
    // Each text field ends where the next one starts: 32 bytes each, except the content name,
    // which has 256 (204 to 460). The last field runs from 492 to the packet's end at 524.
    OFF_MAGIC = 0,
    OFF_PROTOCOL = 4,
    OFF_PORT = 8,
    OFF_ADDRESS = 12,
    OFF_VERSION = 44,
    OFF_NICK = 76,
    OFF_FRONTEND = 108,
    OFF_CORE = 140,
    OFF_CORE_VERSION = 172,
    OFF_CONTENT = 204,
    OFF_CRC = 460,
    OFF_SUBSYSTEM = 492
};

// Copied bytewise, so the position in the packet needs no alignment.
void put_u32(uint8_t *p, uint32_t v)
{
    v = htonl(v);
    std::memcpy(p, &v, 4);
}

uint32_t get_u32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

// Cuts text that is too long and always ends it with a zero: in a 32-byte field, 31 characters
// survive. Null is written as an empty text. The bytes behind the text are left alone, so the
// builders clear the packet first.
void put_text(uint8_t *field, size_t size, const char *text)
{
    std::snprintf((char *)field, size, "%s", text ? text : "");
}

// The field comes off the network and may lack its closing zero, so the search stops at the
// field's size. A full 32-byte field read into a 32-byte buffer loses its last character. dst_size
// must not be 0, or the subtraction would wrap.
void get_text(char *dst, size_t dst_size, const uint8_t *field, size_t size)
{
    size_t n = strnlen((const char *)field, size);
    if (n >= dst_size)
        n = dst_size - 1;
    std::memcpy(dst, field, n);
    dst[n] = '\0';
}

// Port 0 lets the system choose one. The null host together with AI_PASSIVE gives the wildcard
// address, so the socket receives on all interfaces. Returns -1 on any failure.
int open_udp(uint16_t port)
{
    if (!network_init())
        return -1;
    char service[8];
    std::snprintf(service, sizeof(service), "%hu", port);
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(nullptr, service, &hints, &res) != 0 || !res)
        return -1;
    int fd = socket(res->ai_family, res->ai_socktype, res->ai_protocol);
    if (fd >= 0)
    {
        int one = 1;
        // Has to be set before bind to have an effect on it.
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
            bind(fd, res->ai_addr, res->ai_addrlen) != 0)
        {
            close(fd);
            // Failure is noted in fd instead of returning, so that the address list below is freed
            // on this path too.
            fd = -1;
        }
    }
    freeaddrinfo(res);
    return fd;
}

// Lines about datagrams anybody may send are written for the first few and then for every
// power-of-two-th, with the count, so that a flood of them does not flood the log.
struct datagram_lines
{
    unsigned long long invalid;
    unsigned long long answered;
};
datagram_lines datagram_seen;

bool line_due(unsigned long long *count)
{
    unsigned long long n = ++*count;
    return n <= 8 || (n & (n - 1)) == 0;
}

bool readable(int fd)
{
    // The timeout of 0 makes this a mere look at the socket, so the loops built on it end as soon
    // as nothing is waiting.
    struct pollfd pfd = {fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
}

// Sends one query per local interface, each carrying that interface's address, since the answering
// side compares this address with its own to find a common network. True means the interfaces
// could be listed, not that a query got out.
bool send_query(void)
{
    net_interface_list ifaces;
    if (!net_interfaces_get(&ifaces))
        return false;
    struct sockaddr_in broadcast;
    std::memset(&broadcast, 0, sizeof(broadcast));
    broadcast.sin_family = AF_INET;
    broadcast.sin_port = htons(discovery_port);
    broadcast.sin_addr.s_addr = query_target;
    int one = 1;
    // Sending to a broadcast address is refused without this option. A failure is only logged, and
    // the sends are still tried.
    if (setsockopt(client_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0)
        log_warn("[Discovery] Failed to set netplay discovery port to broadcast\n");
    for (unsigned i = 0; i < ifaces.count; i++)
    {
        uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE];
        netplay_discovery_build_query(packet, ifaces.entries[i].host);
        ssize_t sent = sendto(client_fd, packet, sizeof(packet), 0,
                              (const struct sockaddr *)&broadcast, sizeof(broadcast));
        // Also catches the -1 of a failed send. One interface that cannot send does not keep the
        // others from trying.
        if (sent < 8)
            log_warn("[Discovery] Failed to send netplay discovery query (error: %d)\n", errno);
    }
    net_interfaces_free(&ifaces);
    return true;
}

// A host is known by its IPv4 address and port together. A repeated answer replaces the earlier
// entry, so scanning again refreshes names and content without doubling the line.
bool append_host(const netplay_host *host)
{
    for (size_t i = 0; i < host_list.size; i++)
    {
        netplay_host *known = &host_list.hosts[i];
        if (known->addr.sin_addr.s_addr == host->addr.sin_addr.s_addr &&
            known->addr.sin_port == host->addr.sin_port)
        {
            *known = *host;
            return true;
        }
    }
    // A full list drops the newcomer but still reports success, because false would make
    // netplay_discovery_poll_answers give up. Known hosts were already updated above.
    if (host_list.size >= NETPLAY_DISCOVERY_MAX_HOSTS)
        return true;
    if (host_list.size == host_list.allocated)
    {
        // Grows 2, 4, 8 and so on. The result goes to a variable of its own, so that the old array
        // is not lost when the allocation fails.
        size_t allocated = host_list.allocated ? host_list.allocated * 2 : 2;
        netplay_host *grown =
            (netplay_host *)std::realloc(host_list.hosts, allocated * sizeof(netplay_host));
        if (!grown)
            return false;
        host_list.hosts = grown;
        host_list.allocated = allocated;
    }
    host_list.hosts[host_list.size++] = *host;
    return true;
}

} // namespace

// Queries use the new port from the next send on. An answer socket that is already open stays
// bound to the old one until shutdown.
void netplay_discovery_set_port(uint16_t port)
{
    discovery_port = port;
}

void netplay_discovery_port_from_environment(void)
{
    // The whole text must be a number from 1 to 65535. Unset, empty, "70000" and "5000x" all give
    // the default port, which also replaces a port set earlier.
    const char *text = std::getenv("QUORVANE_NETPLAY_DISCOVERY_PORT");
    char *end = nullptr;
    unsigned long port = text && *text ? std::strtoul(text, &end, 10) : 0;
    discovery_port =
        port > 0 && port < 65536 && end && !*end ? (uint16_t)port : NETPLAY_DEFAULT_PORT;
}

void netplay_discovery_set_query_target(const char *ipv4)
{
    struct in_addr a;
    // inet_pton already delivers network order, so only the broadcast constant is converted. Null
    // or text that is no IPv4 address goes back to broadcasting.
    query_target = ipv4 && inet_pton(AF_INET, ipv4, &a) == 1 ? a.s_addr : htonl(INADDR_BROADCAST);
}

// Returns 0 while the socket is closed or its address cannot be read. The port was picked by the
// system, so it has to be asked for.
uint16_t netplay_discovery_client_port(void)
{
    struct sockaddr_in addr;
    socklen_t len = sizeof(addr);
    if (client_fd < 0 || getsockname(client_fd, (struct sockaddr *)&addr, &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

void netplay_discovery_build_query(uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE],
                                   const char *address)
{
    // Clears the unused fields too, so no leftover stack bytes go out on the network.
    std::memset(packet, 0, NETPLAY_DISCOVERY_PACKET_SIZE);
    std::memcpy(packet + OFF_MAGIC, "QVNQ", 4);
    put_u32(packet + OFF_PROTOCOL, NETPLAY_PROTOCOL_VERSION);
    put_text(packet + OFF_ADDRESS, 32, address);
}

// The address given is the answering side's own on the common network, and the port is the one its
// game listens on, not the discovery port.
void netplay_discovery_build_answer(uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE],
                                    const char *address, uint16_t port, const char *nick,
                                    const netplay_discovery_game *game)
{
    std::memset(packet, 0, NETPLAY_DISCOVERY_PACKET_SIZE);
    std::memcpy(packet + OFF_MAGIC, "QVNS", 4);
    put_u32(packet + OFF_PROTOCOL, NETPLAY_PROTOCOL_VERSION);
    put_u32(packet + OFF_PORT, port);
    put_text(packet + OFF_ADDRESS, 32, address);
    put_text(packet + OFF_VERSION, 32, game->version);
    put_text(packet + OFF_NICK, 32, nick);
    put_text(packet + OFF_FRONTEND, 32, game->frontend);
    put_text(packet + OFF_CORE, 32, game->core);
    put_text(packet + OFF_CORE_VERSION, 32, game->core_version);
    put_text(packet + OFF_CONTENT, 256, game->content && *game->content ? game->content : "N/A");
    // The checksum travels as signed decimal text: 0xFFFFFFFF is written as "-1".
    std::snprintf((char *)packet + OFF_CRC, 32, "%d", (int32_t)game->content_crc);
    put_text(packet + OFF_SUBSYSTEM, 32,
             game->subsystem && *game->subsystem ? game->subsystem : "N/A");
}

// Fills in what the packet holds and leaves the socket address zeroed for the caller, who knows
// the sender.
bool netplay_discovery_parse_answer(const uint8_t *data, size_t len, netplay_host *host)
{
    // The length is tested first, which keeps the fixed offsets read below inside the data.
    if (len != NETPLAY_DISCOVERY_PACKET_SIZE || std::memcmp(data + OFF_MAGIC, "QVNS", 4) != 0 ||
        get_u32(data + OFF_PROTOCOL) != NETPLAY_PROTOCOL_VERSION)
        return false;
    std::memset(host, 0, sizeof(*host));
    host->port = get_u32(data + OFF_PORT);
    char crc[32];
    get_text(crc, sizeof(crc), data + OFF_CRC, 32);
    // Read as 64 bits and then cut to 32, so that "-1" and "4294967295" both give the same
    // checksum bits.
    host->content_crc = (int32_t)(uint32_t)std::strtoll(crc, nullptr, 10);
    get_text(host->address, sizeof(host->address), data + OFF_ADDRESS, 32);
    get_text(host->nick, sizeof(host->nick), data + OFF_NICK, 32);
    get_text(host->frontend, sizeof(host->frontend), data + OFF_FRONTEND, 32);
    get_text(host->core, sizeof(host->core), data + OFF_CORE, 32);
    get_text(host->core_version, sizeof(host->core_version), data + OFF_CORE_VERSION, 32);
    get_text(host->version, sizeof(host->version), data + OFF_VERSION, 32);
    get_text(host->content, sizeof(host->content), data + OFF_CONTENT, 256);
    get_text(host->subsystem_name, sizeof(host->subsystem_name), data + OFF_SUBSYSTEM, 32);
    return true;
}

bool netplay_discovery_interface_matches(const char *query_address, const char *interface_address)
{
    const char *dot = std::strrchr(query_address, '.');
    if (!dot || std::strstr(interface_address, "127.0.0.1"))
        return false;
    size_t prefix = (size_t)(dot - query_address);
    return std::strncmp(interface_address, query_address, prefix) == 0 &&
           interface_address[prefix] == '.';
}

bool netplay_discovery_open_client(void)
{
    if (client_fd >= 0)
        return true;
    // Port 0, so that a client can scan while another process on the machine holds the discovery
    // port.
    client_fd = open_udp(0);
    if (client_fd < 0)
    {
        log_error("[Discovery] Failed to initialize netplay advertisement client socket.\n");
        return false;
    }
    return true;
}

// Logs nothing itself: the callers differ in how often they report a failure.
bool netplay_discovery_open_server(void)
{
    if (answer_fd >= 0)
        return true;
    answer_fd = open_udp(discovery_port);
    return answer_fd >= 0;
}

bool netplay_discovery_query_waiting(void)
{
    if (answer_fd < 0)
    {
        // With no failure on record the socket is tried at once. A failure sets the count to 1, so
        // the next 599 calls return here and the 600th tries again.
        if (open_failures && open_failures++ % OPEN_RETRY_CALLS != 0)
            return false;
        if (!netplay_discovery_open_server())
        {
            if (!open_failure_told)
                log_error("[Discovery] Failed to initialize netplay advertisement socket\n");
            open_failure_told = true;
            open_failures = 1;
            return false;
        }
        open_failures = 0;
    }
    return readable(answer_fd);
}

// Needs the client socket to be open for every request. `out` is written only when answers were
// collected, and it points at this module's own list, which later scans change and the caller must
// not free.
bool netplay_discovery_ctl(enum netplay_discovery_req req, netplay_host_list **out)
{
    if (client_fd < 0)
        return false;
    switch (req)
    {
        case NETPLAY_DISCOVERY_CTL_LAN_SEND_QUERY:
            return send_query();
        case NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES:
            if (!netplay_discovery_poll_answers())
                return false;
            if (out)
                *out = &host_list;
            return true;
        case NETPLAY_DISCOVERY_CTL_LAN_CLEAR_RESPONSES:
            host_list.size = 0;
            return true;
    }
    return false;
}

bool netplay_discovery_poll_answers(void)
{
    if (client_fd < 0)
        return false;
    // Bounded: a peer flooding answers cannot hold the main thread.
    for (int i = 0; i < 1024 && readable(client_fd); i++)
    {
        // The spare byte exposes datagrams that are too long: one of 600 bytes yields 525 and
        // fails the length test, where a buffer of exactly 524 would have cut it to a valid size.
        uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE + 1];
        struct sockaddr_storage src;
        socklen_t src_len = sizeof(src);
        ssize_t n =
            recvfrom(client_fd, packet, sizeof(packet), 0, (struct sockaddr *)&src, &src_len);
        if (n < 0)
            break;
        netplay_host host;
        if (!netplay_discovery_parse_answer(packet, (size_t)n, &host))
            continue;
        if (src.ss_family != AF_INET)
            continue;
        log_warn("[Discovery] Using IPv4 for discovery\n");
        // The address is taken from the datagram's sender and not from the text in the packet,
        // while the port comes from the packet, since the sender's port is only that of its
        // discovery socket.
        std::memcpy(&host.addr, &src, sizeof(host.addr));
        host.addr.sin_port = htons((uint16_t)host.port);
        host.addrlen = sizeof(host.addr);
        if (!append_host(&host))
            return false;
    }
    return true;
}

bool netplay_discovery_answer(netplay_t *netplay, const netplay_discovery_game *game)
{
    net_interface_list ifaces;
    if (!net_interfaces_get(&ifaces))
        return false;
    if (!netplay_discovery_open_server())
    {
        log_error("[Discovery] Failed to initialize netplay advertisement socket\n");
        net_interfaces_free(&ifaces);
        return false;
    }
    // At most 64 queries are handled per call. Further ones stay in the socket for the next call.
    for (int i = 0; i < 64 && readable(answer_fd); i++)
    {
        uint8_t query[NETPLAY_DISCOVERY_PACKET_SIZE];
        struct sockaddr_storage src;
        socklen_t src_len = sizeof(src);
        ssize_t n = recvfrom(answer_fd, query, sizeof(query), 0, (struct sockaddr *)&src, &src_len);
        if (n < 0)
            break;
        // Eight bytes cover the magic and the protocol version read below.
        if (n < 8)
            continue;
        if (std::memcmp(query, "QVNQ", 4) != 0)
        {
            if (line_due(&datagram_seen.invalid))
                log_info("[Discovery] Invalid query (%llu so far)\n", datagram_seen.invalid);
            continue;
        }
        if (get_u32(query + OFF_PROTOCOL) != NETPLAY_PROTOCOL_VERSION)
        {
            if (line_due(&datagram_seen.invalid))
                log_info("[Discovery] Invalid protocol version (%llu invalid queries so far)\n",
                         datagram_seen.invalid);
            continue;
        }
        // The address field ends at byte 44. A query need not have the full 524 bytes, as nothing
        // behind that field is read.
        if ((size_t)n < OFF_ADDRESS + 32 || src.ss_family != AF_INET)
            continue;
        char theirs[32];
        get_text(theirs, sizeof(theirs), query + OFF_ADDRESS, 32);
        // The loop does not stop at the first match: each matching interface sends its own answer
        // with its own address.
        for (unsigned k = 0; k < ifaces.count; k++)
        {
            const char *ours = ifaces.entries[k].host;
            if (!netplay_discovery_interface_matches(theirs, ours))
                continue;
            // Asked once and used for both log lines, so that one answer counts once.
            bool told = line_due(&datagram_seen.answered);
            if (told)
                log_info("[Discovery] Query received on common interface: %s/%s (theirs / ours) \n",
                         theirs, ours);
            uint8_t answer[NETPLAY_DISCOVERY_PACKET_SIZE];
            netplay_discovery_build_answer(answer, ours, netplay->port, netplay->nick, game);
            // The answer goes back to where the query came from.
            char where[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &((struct sockaddr_in *)&src)->sin_addr, where, sizeof(where));
            if (told)
                log_info("[Discovery] Sending reply to %s (%llu answers so far)\n", where,
                         datagram_seen.answered);
            // When the socket cannot take the answer at once it is dropped, so a burst of queries
            // does not block the caller.
            sendto(answer_fd, answer, sizeof(answer), MSG_DONTWAIT, (const struct sockaddr *)&src,
                   src_len);
        }
    }
    net_interfaces_free(&ifaces);
    return true;
}

// Finishes in a single run, whether or not a query went out. Answers arrive later and are
// collected through netplay_discovery_ctl.
void task_netplay_lan_scan_handler(queued_task *task)
{
    // Only the query goes out here: the socket and the host list belong to the main thread,
    // which opened the one and emptied the other when the scan was queued.
    if (client_fd >= 0)
        send_query();
    task_set_progress(task, 100);
    task_set_finished(task, true);
}

// True means the scan was queued and `done` is handed to the task. On false the task does not
// exist or was freed here, but the host list may already have been emptied.
bool task_push_netplay_lan_scan(void (*done)(queued_task *task, void *task_data, void *user_data,
                                             const char *error))
{
    if (!netplay_discovery_open_client())
        return false;
    host_list.size = 0;
    queued_task *task = task_init();
    if (!task)
        return false;
    task->type = TASK_TYPE_BLOCKING;
    task->handler = task_netplay_lan_scan_handler;
    task->callback = done;
    task->mute = true;
    // Another blocking task runs (a content search): this scan is not made.
    if (!task_queue_push(task))
    {
        // A task the queue did not take still belongs to this function.
        std::free(task);
        return false;
    }
    return true;
}

// May be called again at any time, as everything is put back to its closed state. The array behind
// a list handed out earlier is freed here. The port and query target stay as they were set.
void netplay_discovery_shutdown(void)
{
    if (client_fd >= 0)
        close(client_fd);
    if (answer_fd >= 0)
        close(answer_fd);
    client_fd = answer_fd = -1;
    std::free(host_list.hosts);
    host_list = netplay_host_list{};
    open_failures = 0;
    open_failure_told = false;
}
