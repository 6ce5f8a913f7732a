// The public lobby: the room announcement form, the relay answer of the lobby, and the room list
// the menu fetches.
#ifndef QUORVANE_NETPLAY_LOBBY_H
#define QUORVANE_NETPLAY_LOBBY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One room of the lobby's list (or one LAN host shown as a room). Each text holds what the lobby
// sent, cut to its field's length: country 2, version and nickname 32, the others 255 bytes.
struct netplay_room
{
    int32_t port = 0;
    int32_t mitm_port = 0;
    uint32_t game_crc = 0;
    int32_t host_method = 0;
    std::string country;
    std::string version;
    std::string nickname;
    std::string subsystem_name;
    std::string core_name;
    std::string frontend;
    std::string core_version;
    std::string game_name;
    std::string address;
    std::string mitm_address;
    bool has_password = false;
    bool has_spectate_password = false;
    bool lan = false;
    bool fixed = false;
};

// At most this many rooms of a lobby's list are kept (the rest are named in the log), and a list
// longer than NETPLAY_ROOMS_MAX_BYTES is not read at all.
#define NETPLAY_ROOMS_MAX 1024
#define NETPLAY_ROOMS_MAX_BYTES (4u << 20)
// The most of an announcement's reply that is read: it carries two short fields.
#define NETPLAY_ANNOUNCE_REPLY_MAX_BYTES (8u << 10)

// What a host tells the lobby about its room. Null texts are sent as empty; a null game or
// subsystem as "N/A".
struct netplay_announce_info
{
    const char *nick;
    const char *core_name;
    const char *core_version;
    const char *game_name;
    const char *subsystem;
    uint32_t content_crc;
    unsigned port;
    const char *mitm_server;
    bool has_password;
    bool has_spectate_password;
    bool force_mitm;
    const char *version;
    const char *frontend;
};

#define NETPLAY_ANNOUNCE_FORM_MAX 4600

// The announce form; false when it does not fit `size` bytes.
bool netplay_announce_form(char *out, size_t size, const netplay_announce_info *info);
// The relay the lobby's reply names. Only a host that asked for a relay follows one, and only to a
// well-formed host name or address and a port of 1-65535; false otherwise.
bool netplay_announce_reply_relay(const char *reply, size_t len, bool relay_requested,
                                  char *address, size_t address_size, unsigned *port);

// The lobby server's base address (without a trailing '/'); the announcement goes to its "/add/".
void netplay_lobby_set_base(const char *base);
const char *netplay_lobby_base(void);
// Takes the base address from QUORVANE_NETPLAY_LOBBY (an http:// or https:// address) when it is
// set; true then.
bool netplay_lobby_from_environment(void);
// Posts the announce form as a muted HTTP task; the reply goes to netplay_announce_reply on the
// main thread. False when the form does not fit or the task cannot be queued.
bool netplay_announce_post(const netplay_announce_info *info);
// Announces the running frontend's game (its nick, core, content, port and passwords' presence).
bool netplay_announce(void);
// The lobby's reply: a relay it names is joined as a client, but only when this frontend asked
// for one. True when it was followed.
bool netplay_announce_reply(const char *reply, size_t len);

// Replaces the room list with the rooms of the JSON text (the first NETPLAY_ROOMS_MAX of them).
void netplay_rooms_parse(const char *text);
// True when the last text parsed was not valid JSON (the rooms read before the fault stay).
bool netplay_rooms_parse_failed(void);
// The rooms of the last text parsed, in its order.
const std::vector<netplay_room> &netplay_rooms(void);
// Hands the rooms over to the caller (the list is empty after).
std::vector<netplay_room> netplay_rooms_take(void);
size_t netplay_rooms_count(void);
void netplay_rooms_free(void);

#endif
