// Netplay: the control switch, the start and end of a session, and the core-callback hooks.
//
// netplay_init creates the one instance (host or client) over the running core, with the core's
// state size known at once, and puts the hooks in front of the frontend's own callbacks; the run
// loop's pre- and post-frame requests then drive it, and netplay_deinit gives the callbacks back.
#ifndef QUORVANE_NETPLAY_H
#define QUORVANE_NETPLAY_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "1_base/services/core_types.h"

struct settings_t;
struct frontend_state_t;

// Netplay's own flags: enabled from the request of a session (host or client) to its end, and
// in_netplay while netplay is inside a call of its own into the core (netplay_guard_enter).
struct netplay_state_t
{
    bool netplay_enabled;
    bool in_netplay;
};

netplay_state_t *netplay_state_get_ptr(void);

enum netplay_ctl_req
{
    NETPLAY_CTL_NONE = 0,
    NETPLAY_CTL_TOGGLE_PLAY_SPECTATE = 1,
    NETPLAY_CTL_POST_FRAME = 2,
    NETPLAY_CTL_PRE_FRAME = 3,
    NETPLAY_CTL_ENABLE_SERVER = 4,
    NETPLAY_CTL_ENABLE_CLIENT = 5,
    NETPLAY_CTL_DISABLE = 6,
    NETPLAY_CTL_IS_ENABLED = 7,
    NETPLAY_CTL_IS_REPLAYING = 8,
    NETPLAY_CTL_IS_SERVER = 9,
    NETPLAY_CTL_IS_CONNECTED = 10,
    NETPLAY_CTL_IS_DATA_INITED = 11,
    NETPLAY_CTL_PAUSE = 12,
    NETPLAY_CTL_UNPAUSE = 13,
    NETPLAY_CTL_LOAD_SAVESTATE = 14,
    NETPLAY_CTL_RESET = 15,
    NETPLAY_CTL_DISCONNECT = 16,
    NETPLAY_CTL_FINISHED_NAT_TRAVERSAL = 17,
    NETPLAY_CTL_DESYNC_PUSH = 18,
    NETPLAY_CTL_DESYNC_POP = 19
};

enum netplay_conn_mode
{
    NETPLAY_CONN_NONE = 0,
    NETPLAY_CONN_LEAVING = 1,
    NETPLAY_CONN_AWAIT_HEADER = 2,
    NETPLAY_CONN_AWAIT_NICK = 3,
    NETPLAY_CONN_AWAIT_PASSWORD = 4,
    NETPLAY_CONN_AWAIT_INFO = 5,
    NETPLAY_CONN_AWAIT_SYNC = 6,
    NETPLAY_CONN_CONNECTED = 7,
    NETPLAY_CONN_SPECTATOR = 8,
    NETPLAY_CONN_SLAVE = 9,
    NETPLAY_CONN_PLAYER = 10
};

#define NETPLAY_DEFAULT_PORT 55435
#define NETPLAY_HOST_MAX 510

// A state handed to NETPLAY_CTL_LOAD_SAVESTATE.
struct netplay_savestate_info
{
    const void *data;
    size_t size;
};

// The netplay instance (its record is private to the netplay files).
struct netplay_t;

// The control switch. A call made while another one runs returns true at once.
bool netplay_ctl(enum netplay_ctl_req req, void *data);
// True while a netplay_ctl call is in progress (the netplay re-entry guard is held).
bool netplay_is_reentered(void);
// Holds the re-entry guard around a call into netplay made outside netplay_ctl; false when it
// was already held.
bool netplay_guard_enter(void);
void netplay_guard_leave(void);

// Whether the hosted game was moved onto a relay server (this frontend then joins it as a client
// and goes on announcing the room); cleared when netplay ends.
void netplay_set_relayed(bool relayed);

// What netplay has the commands do; the commands install it (netplay_set_command_hooks, from
// command_install). A member left out does nothing.
struct netplay_command_hooks
{
    // The core PATH_CORE names replaces the running one (its information is read).
    void (*load_core)(void);
    // A session with "host|port": at once, or deferred to the next start of content.
    void (*connect)(const char *address, bool deferred);
    // Netplay as the settings and an armed session have it.
    void (*start)(void);
    void (*stop)(void);
    // The menu goes and the game runs.
    void (*resume)(void);
};
void netplay_set_command_hooks(const netplay_command_hooks *hooks);
// The installed record, every member callable.
const netplay_command_hooks &netplay_commands(void);
bool netplay_is_relayed(void);

// The one instance, or null.
netplay_t *netplay_get(void);

bool netplay_init(settings_t *settings, const char *server, unsigned port);
void netplay_deinit(frontend_state_t *st);
// Records the address a later client start connects to; false (and the record cleared) when
// the host is empty or the port is 0.
bool netplay_set_connect_address(const char *host, unsigned port);
// The recorded connect address: null when none is recorded.
const char *netplay_connect_address(unsigned *port);

void netplay_core_reset(netplay_t *netplay);
void netplay_load_savestate(netplay_t *netplay, const netplay_savestate_info *state, bool send);
void netplay_send_pause_state(netplay_t *netplay, bool paused);

// The callbacks installed in place of the frontend's while an instance exists.
void netplay_video_refresh_hook(const void *data, unsigned width, unsigned height, size_t pitch);
void netplay_audio_sample_hook(int16_t left, int16_t right);
size_t netplay_audio_sample_batch_hook(const int16_t *data, size_t frames);
int16_t netplay_input_state_hook(unsigned port, unsigned device, unsigned index, unsigned id);

// Puts netplay in front of each frame of the core and beside the save states (frontend_wire()
// calls it).
void netplay_install(void);

#endif
