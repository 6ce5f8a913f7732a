// LAN discovery: a client broadcasts a query over UDP and hosting frontends on a common subnet
// answer with a description of their game; the answers make the host list the menu shows.
#ifndef QUORVANE_NETPLAY_DISCOVERY_H
#define QUORVANE_NETPLAY_DISCOVERY_H

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

struct netplay_t;

#define NETPLAY_DISCOVERY_PACKET_SIZE 524
// The host list keeps one entry per answering address and announced port, and at most this many:
// a machine flooding answers cannot grow it without end.
#define NETPLAY_DISCOVERY_MAX_HOSTS 64

enum netplay_discovery_req
{
    NETPLAY_DISCOVERY_CTL_LAN_SEND_QUERY = 1,
    NETPLAY_DISCOVERY_CTL_LAN_GET_RESPONSES = 2,
    NETPLAY_DISCOVERY_CTL_LAN_CLEAR_RESPONSES = 3
};

struct netplay_host
{
    struct sockaddr_in addr;
    uint32_t addrlen;
    int32_t content_crc;
    uint32_t port;
    char address[32];
    char nick[32];
    char frontend[32];
    char core[32];
    char core_version[32];
    char version[32];
    char content[256];
    char subsystem_name[256];
};

struct netplay_host_list
{
    netplay_host *hosts;
    size_t size;
    size_t allocated;
};

// What a host announces of itself besides its instance's port and nick; null texts are sent as
// empty ("N/A" for the content and the subsystem).
struct netplay_discovery_game
{
    const char *version;
    const char *frontend;
    const char *core;
    const char *core_version;
    const char *content;
    const char *subsystem;
    uint32_t content_crc;
};

bool netplay_discovery_ctl(enum netplay_discovery_req req, netplay_host_list **out);
bool netplay_discovery_poll_answers(void);
bool netplay_discovery_answer(netplay_t *netplay, const netplay_discovery_game *game);
bool netplay_discovery_open_client(void);
bool netplay_discovery_open_server(void);
// Queues the LAN scan: the client socket opens and the host list empties at once, and the task
// broadcasts the query; `done` runs on the main thread when it has. False when the socket or the
// task cannot be had.
struct queued_task;
bool task_push_netplay_lan_scan(void (*done)(queued_task *task, void *task_data, void *user_data,
                                             const char *error));
void task_netplay_lan_scan_handler(queued_task *task);
// The host's side for the running game (its core, content and CRC, worked out at the first
// query of a session): answers the queries waiting on the answer socket, each pre-frame of a server
// that no relay carries. netplay_discovery_forget_game starts the next session afresh.
bool netplay_discovery_answer_running(netplay_t *netplay);
void netplay_discovery_forget_game(void);
// Whether the answer socket is open with a datagram waiting (opening it when it is not open yet;
// a port that cannot be had is tried again only every few hundred calls, and said once).
bool netplay_discovery_query_waiting(void);
// The address LAN queries go to: the IPv4 broadcast address unless a test names another (null
// goes back to the broadcast address).
void netplay_discovery_set_query_target(const char *ipv4);
// The discovery port a session uses: 55435, or the one QUORVANE_NETPLAY_DISCOVERY_PORT names (for
// tests that run several frontends on one machine).
void netplay_discovery_port_from_environment(void);
// Closes both sockets and empties the host list.
void netplay_discovery_shutdown(void);
// The UDP port of queries and answers: 55435 unless a test moves it.
void netplay_discovery_set_port(uint16_t port);
// The local port of the client socket, 0 while it is closed.
uint16_t netplay_discovery_client_port(void);

// Packet layer, without sockets.
void netplay_discovery_build_query(uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE],
                                   const char *address);
void netplay_discovery_build_answer(uint8_t packet[NETPLAY_DISCOVERY_PACKET_SIZE],
                                    const char *address, uint16_t port, const char *nick,
                                    const netplay_discovery_game *game);
// Reads an answer into `host`; false for anything but a whole answer of this protocol.
bool netplay_discovery_parse_answer(const uint8_t *data, size_t len, netplay_host *host);
// Whether a local interface shares the querier's subnet: the interface's address begins with
// the query address's part before its last '.', followed by a '.'. Loopback never matches.
bool netplay_discovery_interface_matches(const char *query_address, const char *interface_address);

#endif
