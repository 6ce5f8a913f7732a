// The public lobby: the room announcement form, the relay answer of the lobby, and the room list
// the menu fetches.
#ifndef QUORVANE_NETPLAY_LOBBY_H
#define QUORVANE_NETPLAY_LOBBY_H

#include <cstddef>
#include <cstdint>

struct netplay_room
{
    netplay_room *next;
    int32_t port;
    int32_t mitm_port;
    uint32_t game_crc;
    int32_t host_method;
    char country[3];
    char version[33];
    char nickname[33];
    char subsystem_name[256];
    char core_name[256];
    char frontend[256];
    char core_version[256];
    char game_name[256];
    char address[256];
    char mitm_address[256];
    bool has_password;
    bool has_spectate_password;
    bool lan;
    bool fixed;
};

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
// Posts the announce form as a muted HTTP task; the reply goes to netplay_announce_reply on the
// main thread. False when the form does not fit or the task cannot be queued.
bool netplay_announce_post(const netplay_announce_info *info);
// Announces the running frontend's game (its nick, core, content, port and passwords' presence).
bool netplay_announce(void);
// The lobby's reply: a relay it names is joined as a client, but only when this frontend asked
// for one. True when it was followed.
bool netplay_announce_reply(const char *reply, size_t len);

// Replaces the room list with the rooms of the JSON text.
void netplay_rooms_parse(const char *text);
// True when the last text parsed was not valid JSON (the rooms read before the fault stay).
bool netplay_rooms_parse_failed(void);
netplay_room *netplay_room_get_list(void);
size_t netplay_rooms_count(void);
void netplay_rooms_free(void);

#endif
