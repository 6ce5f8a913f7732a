// The netplay instance record, its connections and buffers, the frame ring's slots, and the
// functions the netplay files call of each other.
#ifndef QUORVANE_NETPLAY_PRIVATE_H
#define QUORVANE_NETPLAY_PRIVATE_H

#include <cstddef>
#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>

#include "5_host/netplay/netplay.h"

#define NETPLAY_PROTOCOL_VERSION 5
#define NETPLAY_MAX_CLIENTS 32
#define NETPLAY_MAX_DEVICES 16
#define NETPLAY_NICK_LEN 32
#define NETPLAY_PASS_LEN 128
#define NETPLAY_PASS_HASH_LEN 64
// The largest INPUT command: its header plus the frame and client words and 16 devices of at
// most 5 words each.
#define NETPLAY_INPUT_MAX_WORDS (2 + 2 + NETPLAY_MAX_DEVICES * 5)
// How long bytes queued for a peer may wait without the socket taking any of them: a peer that
// stops reading is hung up after it (the frame loop never waits for a socket).
#define NETPLAY_SEND_TIMEOUT_US 10000000u
// Peers' requests for a state are answered at most once in this time, and only once the last
// state left every peer's queue for its socket (any number of requests in between make one
// answer). A peer's queue holds at most one state: a peer whose last one still waits there when
// another must go out (a join, a loaded state, a reset) is hung up.
#define NETPLAY_STATE_REQUEST_INTERVAL_US 1000000ull
// The most a peer's send queue grows to for one command larger than the queue (a host's save RAM
// in SYNC): a command beyond it hangs the peer up.
#define NETPLAY_SEND_QUEUE_GROW_MAX (64u << 20)
// A server takes a player's input for at most this many frames beyond its own frame: later input
// waits in the connection's queue (a peer that sends it cannot make the server hold it, nor the
// ring's frames the server still needs).
#define NETPLAY_INPUT_AHEAD_MAX 60
// How long a client waits for the host to take its connection before it gives up.
#define NETPLAY_CONNECT_TIMEOUT_MS 5000
// Password guessing: after a wrong password the next password from that address is checked only
// once this delay has passed, and each further wrong one doubles it up to the maximum; an address
// quiet for NETPLAY_AUTH_FORGET_US starts over. An address may hold this many connections that are
// still joining; a further one takes the place of the one of them that waited longest.
#define NETPLAY_AUTH_DELAY_US 1000000ull
#define NETPLAY_AUTH_DELAY_MAX_US 300000000ull
#define NETPLAY_AUTH_FORGET_US 3600000000ull
#define NETPLAY_AUTH_RECORDS 64
#define NETPLAY_MAX_JOINING_PER_ADDRESS 4
// Seats: one address holds at most this many connections, joining or seated. A spectator that has
// sent nothing for NETPLAY_SPECTATOR_IDLE_US is idle: a newcomer that finds its address's seats
// or the whole server taken gets the seat of the idle spectator heard from longest ago.
#define NETPLAY_MAX_SEATS_PER_ADDRESS 8
#define NETPLAY_SPECTATOR_IDLE_US 10000000ull
// The ring's frames keep their input for the ring's whole length, but full states only within a
// byte budget (0 in the instance's state_budget: this default): at least NETPLAY_STATES_MIN of
// them, at most one a frame. The frames that need a state keep it first: the newest one at or
// before the confirmed frame, from which every replay starts; then those the confirmed cursor has
// yet to reach, spread over that window when it is longer than the budget; older frames keep
// theirs for late CRC checks while room is left.
#define NETPLAY_STATE_BUDGET_DEFAULT (160ull << 20)
#define NETPLAY_STATES_MIN 4

enum netplay_cmd
{
    NETPLAY_CMD_ACK = 0x0000,
    NETPLAY_CMD_NAK = 0x0001,
    NETPLAY_CMD_DISCONNECT = 0x0002,
    NETPLAY_CMD_INPUT = 0x0003,
    NETPLAY_CMD_NOINPUT = 0x0004,
    NETPLAY_CMD_NICK = 0x0020,
    NETPLAY_CMD_PASSWORD = 0x0021,
    NETPLAY_CMD_INFO = 0x0022,
    NETPLAY_CMD_SYNC = 0x0023,
    NETPLAY_CMD_SPECTATE = 0x0024,
    NETPLAY_CMD_PLAY = 0x0025,
    NETPLAY_CMD_MODE = 0x0026,
    NETPLAY_CMD_MODE_REFUSED = 0x0027,
    NETPLAY_CMD_CRC = 0x0040,
    NETPLAY_CMD_REQUEST_SAVESTATE = 0x0041,
    NETPLAY_CMD_LOAD_SAVESTATE = 0x0042,
    NETPLAY_CMD_PAUSE = 0x0043,
    NETPLAY_CMD_RESUME = 0x0044,
    NETPLAY_CMD_STALL = 0x0045,
    NETPLAY_CMD_RESET = 0x0046
};

enum netplay_stall_reason
{
    NETPLAY_STALL_NONE = 0,
    NETPLAY_STALL_AHEAD = 1,
    NETPLAY_STALL_AWAIT_HOST = 2,
    NETPLAY_STALL_LATENCY = 3,
    NETPLAY_STALL_HOST_ORDER = 4,
    NETPLAY_STALL_NO_PEER = 5,
    // A server holds its frames for a player that stays behind it without gaining ground (a
    // machine no faster than the server's cannot catch up by running fast); it is not sent.
    NETPLAY_STALL_PLAYER_BEHIND = 6
};

enum netplay_quirk
{
    NETPLAY_QUIRK_NO_STATES = 0x01,
    NETPLAY_QUIRK_NO_TRANSFER = 0x02,
    NETPLAY_QUIRK_LATE_INIT = 0x04,
    NETPLAY_QUIRK_ENDIAN = 0x08,
    NETPLAY_QUIRK_PLATFORM = 0x10
};

// One direction of a connection: a ring of bytes. On the receive side `start` is the beginning of
// the command being parsed and `read` how far the parser has taken bytes. On the send side the
// ring is the peer's bounded queue: `waiting_since` is when the peer last took bytes while some
// still wait for it, in the ring or in the socket's send queue (0 while none wait), and `refused`
// says a send found no room, or the peer took nothing for NETPLAY_SEND_TIMEOUT_US: it takes less
// than it is sent. `handed` counts the bytes given to the socket, `taken` those of them the peer
// had taken at the last flush (where the system tells; else bytes leaving the ring count as taken).
// `closed` says the peer closed its side or the socket failed: nothing more is received, and what
// the ring already holds is still handed out.
struct netplay_buffer
{
    uint8_t *data;
    size_t capacity;
    size_t start;
    size_t end;
    size_t read;
    uint64_t waiting_since;
    uint64_t handed;
    uint64_t taken;
    bool refused;
    bool closed;
};

struct netplay_connection
{
    uint64_t stall_since;
    struct sockaddr_storage address;
    netplay_buffer send_buf;
    netplay_buffer recv_buf;
    int fd;
    uint32_t leave_frame;
    uint32_t compression;
    int32_t stall_frames;
    uint32_t salt;
    int32_t stall;
    int32_t mode;
    char nick[NETPLAY_NICK_LEN];
    bool paused;
    bool may_play;
    bool active;
    // On a server, a joining client: when its handshake last moved on (0: no limit is kept).
    uint64_t handshake_since;
    // On a server, when the peer last sent a byte (or was seated as a spectator).
    uint64_t heard_since;
    // Hung up without a message (a joining connection that gave way to a newer one).
    bool quiet_hangup;
    // A spectator or slave announced a pause: it holds nobody's game (it is not `paused`), but it
    // reads nothing until it resumes, so its queue is given time as a paused player's is.
    bool watch_paused;
    // Where the last state queued for this peer ends in its byte stream (netplay_buffer_total):
    // the state still waits in the queue while fewer bytes were handed to the socket.
    uint64_t state_end;
    // On a server, a player that trails it: since when, by how many frames then (0: it does not).
    uint64_t behind_since;
    uint32_t behind_gap;
    // On a server, a player that left: its devices, whose input of the frames before leave_frame
    // still goes to the other peers.
    uint32_t leave_devices;
};

// One input record of a ring frame: `words` input words of one client for one device.
struct netplay_input_entry
{
    netplay_input_entry *next;
    uint32_t client;
    uint32_t words;
    bool in_use;
    uint32_t *data;
};

struct netplay_frame
{
    netplay_input_entry *merged[NETPLAY_MAX_DEVICES];
    netplay_input_entry *actual[NETPLAY_MAX_DEVICES];
    // The state before this frame runs, or null when the frame holds none (netplay_frame_state).
    void *state;
    uint32_t frame;
    uint32_t crc;
    netplay_input_entry *predicted[NETPLAY_MAX_DEVICES];
    bool local_done;
    bool client_done[NETPLAY_MAX_CLIENTS];
    bool occupied;
};

// What the port routine learned of this host's outside addresses.
struct netplay_nat_record
{
    int fd_count;
    bool request_outstanding;
    bool have_inet4;
    struct sockaddr_in ext_inet4_addr;
    bool have_inet6;
    struct sockaddr_in6 ext_inet6_addr;
};

// One sending address a server heard wrong passwords or too many joining connections from.
struct netplay_auth_record
{
    uint8_t key[8];
    uint8_t family;
    bool in_use;
    uint32_t failures;
    uint32_t refusals;
    // No password of this address is checked before this time.
    uint64_t next_check;
    uint64_t last_event;
};

struct trans_stream_backend;

// One compression kind for state transfer: its compressor and decompressor with their streams.
struct netplay_codec
{
    const trans_stream_backend *compression_backend;
    void *compression_stream;
    const trans_stream_backend *decompression_backend;
    void *decompression_stream;
};

struct netplay_t
{
    uint64_t catch_up_timer;
    uint64_t stall_since;
    // A joining client: when its handshake last moved on (0: no limit is kept).
    uint64_t handshake_since;
    uint64_t frame_run_times[120];
    uint64_t frame_run_time_sum;
    uint64_t frame_run_time_avg;
    netplay_connection own_connection;
    int listen_fd;
    uint32_t self_client;
    netplay_connection *connections;
    size_t connection_count;
    uint32_t player_mask;
    uint32_t slave_mask;
    uint32_t client_devices[NETPLAY_MAX_CLIENTS];
    uint32_t device_clients[NETPLAY_MAX_DEVICES];
    uint32_t self_devices;
    uint32_t desync_depth;
    uint32_t device_types[NETPLAY_MAX_DEVICES];
    core_callbacks frontend_callbacks;
    netplay_frame *ring;
    size_t ring_size;
    netplay_codec plain_codec;
    netplay_codec zlib_codec;
    uint64_t state_size;
    // State buffers: how many exist (held by frames or free), the free ones, and the byte budget
    // (0: NETPLAY_STATE_BUDGET_DEFAULT).
    size_t states_allocated;
    void **states_free;
    size_t states_free_count;
    uint64_t state_budget;
    uint8_t *zbuffer;
    uint64_t zbuffer_size;
    uint64_t packet_buffer_size;
    size_t local_slot;
    uint32_t local_frame;
    size_t run_slot;
    uint32_t run_frame;
    size_t confirmed_slot;
    uint32_t confirmed_frame;
    size_t complete_slot;
    uint32_t complete_frame;
    size_t received_slot[NETPLAY_MAX_CLIENTS];
    uint32_t received_frame[NETPLAY_MAX_CLIENTS];
    size_t host_slot;
    uint32_t host_frame;
    size_t resim_slot;
    uint32_t resim_frame;
    uint32_t wait_passes;
    uint32_t frame_run_time_pos;
    int32_t latency_frames;
    int32_t crc_interval;
    uint32_t catch_up_gap;
    // When a server began to hold its frames for a player behind it.
    uint64_t player_wait_since;
    int32_t stall;
    int32_t local_mode;
    uint16_t port;
    uint8_t device_share[NETPLAY_MAX_DEVICES];
    char nick[NETPLAY_NICK_LEN];
    bool nat_enabled;
    bool nat_pending;
    bool has_keyboard;
    bool replaying;
    bool poll_pending;
    bool rewind_needed;
    bool reset_pending;
    uint64_t quirks;
    // A peer asked for a state that the request interval holds back, and when a state last went
    // out to answer one (or a joining client).
    bool state_requested;
    uint64_t state_sent_at;
    bool state_send_pending;
    bool state_request_sent;
    bool paused_here;
    bool paused_remote;
    bool stateless;
    bool catching_up;
    bool crc_seen_match;
    bool crc_checking;
    bool hosting;
    bool connected;
    netplay_nat_record nat;
    // The client's own save RAM, kept while the host's is in use for the session and put back
    // when the session ends.
    uint8_t *own_save_ram;
    size_t own_save_ram_size;
    // Stateless mode: the frame to run waits for its input (it is held back frame after frame),
    // since when (0: not waiting), and the half-second passes of that wait logged so far.
    bool awaiting_input;
    uint64_t input_wait_since;
    uint32_t input_wait_logged;
    // A server's record of the addresses wrong passwords came from.
    netplay_auth_record auth_records[NETPLAY_AUTH_RECORDS];
    // Connections refused for want of a seat (the log tells of every 64th).
    uint32_t seat_refusals;
};

// What the handshake compares and sends of this frontend: its content and core, and the
// passwords a server asks for. The instance's owner fills it in; tests set it directly.
struct netplay_local_info
{
    uint32_t content_crc;
    char core_name[NETPLAY_NICK_LEN];
    char core_version[NETPLAY_NICK_LEN];
    const char *password;
    const char *spectate_password;
    bool start_as_spectator;
    // Serialises the running core into `size` bytes, or loads such a state; false when it cannot.
    bool (*serialize)(void *data, size_t size);
    bool (*unserialize)(const void *data, size_t size);
    // Runs one core frame, or resets the core.
    void (*run_core)(void);
    void (*reset_core)(void);
    // The running core's save RAM (null and 0 when it has none) and its port devices.
    void *(*save_ram)(size_t *size);
    void (*set_port_device)(unsigned port, unsigned type);
    // Turns the frontend's fast-forward on or off (frames run unthrottled while it is on).
    void (*set_fast_forward)(bool on);
    // Asks the user for the host's password; the answer goes to netplay_handshake_password. False
    // when no prompt can be shown.
    bool (*ask_password)(netplay_t *netplay, netplay_connection *conn);
};
netplay_local_info *netplay_local_info_get(void);

// Buffers and sockets.
bool netplay_buffer_init(netplay_buffer *buf, size_t capacity);
void netplay_buffer_free(netplay_buffer *buf);
size_t netplay_buffer_held(const netplay_buffer *buf);
// Makes room for `len` more bytes without waiting: what the socket takes at once goes out, and
// data larger than the whole ring grows it to hold that data. When there is still no room,
// `refused` is set and the result is false (the caller hangs the peer up).
bool netplay_buffer_reserve(netplay_buffer *buf, int fd, size_t len);
// Queues bytes for the socket without waiting; nothing is queued when there is no room
// (netplay_buffer_reserve).
bool netplay_buffer_send(netplay_buffer *buf, int fd, const void *bytes, size_t len);
// Hands the socket what it takes without waiting; false on a socket error.
bool netplay_buffer_flush(netplay_buffer *buf, int fd);
// Receives what the socket holds into the ring, then hands out up to `len` bytes from `read` on:
// the count handed out, or -1 once the peer has closed and the ring holds fewer than `len`.
ptrdiff_t netplay_buffer_recv(netplay_buffer *buf, int fd, void *dst, size_t len);
bool netplay_buffer_resize(netplay_buffer *buf, size_t capacity);
// The bytes ever queued on a send ring (those handed to the socket and those still held).
uint64_t netplay_buffer_total(const netplay_buffer *buf);
// Takes exactly `len` bytes of the command being parsed: all of them, too few so far (the caller
// rewinds and waits), or a receive error.
enum netplay_recv_result
{
    NETPLAY_RECV_OK,
    NETPLAY_RECV_SHORT,
    NETPLAY_RECV_ERROR
};
netplay_recv_result netplay_recv_exact(netplay_connection *conn, void *dst, size_t len);
// The parser gives back what it read of an incomplete command, or consumes a finished one.
void netplay_recv_reset(netplay_connection *conn);
void netplay_recv_flush(netplay_connection *conn);
bool netplay_size_buffers(netplay_t *netplay);
bool netplay_init_tcp(netplay_t *netplay, const char *server, uint16_t port);
bool netplay_accept_client(netplay_t *netplay);
void netplay_hangup(netplay_t *netplay, netplay_connection *conn);
// A connection's client number: its slot index + 1 on the server, 0 for the client's own link.
uint32_t netplay_connection_client(const netplay_t *netplay, const netplay_connection *conn);

// Commands.
bool netplay_send_cmd(netplay_t *netplay, netplay_connection *conn, uint32_t cmd,
                      const void *payload, size_t size);
void netplay_send_cmd_all(netplay_t *netplay, netplay_connection *except, uint32_t cmd,
                          const void *payload, size_t size);
void netplay_flush_all(netplay_t *netplay, netplay_connection *except);
// Flushes every active connection without waiting and hangs up, with a message, each peer whose
// queue has not moved for NETPLAY_SEND_TIMEOUT_US (a peer that announced a pause is given time
// until it resumes).
void netplay_flush_queues(netplay_t *netplay);
bool netplay_send_nak(netplay_t *netplay, netplay_connection *conn);
bool netplay_get_cmd(netplay_t *netplay, netplay_connection *conn, bool *had_input);
bool netplay_send_input_frame(netplay_t *netplay, netplay_frame *frame, netplay_connection *only,
                              netplay_connection *except, uint32_t client, bool slave);
bool netplay_send_local_input(netplay_t *netplay, netplay_connection *conn);
bool netplay_send_stall(netplay_t *netplay, netplay_connection *conn, uint32_t frames);
// PAUSE and RESUME from a peer (payload size as received); false: hang the connection up.
bool netplay_handle_pause(netplay_t *netplay, netplay_connection *conn, uint32_t size,
                          bool *incomplete);
bool netplay_handle_resume(netplay_t *netplay, netplay_connection *conn, uint32_t size);
// A paused peer resumed or went away.
void netplay_peer_resumed(netplay_t *netplay, netplay_connection *conn);

// The connection header and the handshake.
uint32_t netplay_impl_magic(void);
uint32_t netplay_platform_magic(void);
uint32_t netplay_new_salt(void);
// The 64 lowercase hex digits of SHA-256 over "%08X" of the salt followed by the password.
void netplay_password_hash(char out[NETPLAY_PASS_HASH_LEN + 1], uint32_t salt,
                           const char *password);
bool netplay_send_header(netplay_t *netplay, netplay_connection *conn);
// Makes a nickname from a peer fit to show and log: terminated within `size` bytes, control
// characters replaced by '?', and a UTF-8 sequence cut off at its end dropped.
void netplay_clean_nick(char *nick, size_t size);
// One handshake step of a connection below the connected modes.
bool netplay_handshake(netplay_t *netplay, netplay_connection *conn, bool *had_input);
bool netplay_handshake_password(netplay_t *netplay, netplay_connection *conn, const char *password);
// Puts the client's own save RAM back after the host's was used for the session.
void netplay_restore_save_ram(netplay_t *netplay);

// A server's guard against password guessing (netplay_auth.cpp): whether a password of the
// connection's address may be checked now, a wrong one (logged, never the password itself, and the
// address's next check delayed), a right one (the address starts over), and whether an address may
// open one more joining connection (null) or which of its joining connections gives way to the
// new one. The address as text for messages.
bool netplay_auth_may_check(netplay_t *netplay, const netplay_connection *conn);
void netplay_auth_failed(netplay_t *netplay, const netplay_connection *conn);
void netplay_auth_passed(netplay_t *netplay, const netplay_connection *conn);
netplay_connection *netplay_auth_joiner_to_replace(netplay_t *netplay,
                                                   const struct sockaddr_storage *addr);
// The connections (joining or seated) that addr holds.
unsigned netplay_auth_seats_of(const netplay_t *netplay, const struct sockaddr_storage *addr);
// The spectator of addr (any address when null) that has been idle longest, at least
// NETPLAY_SPECTATOR_IDLE_US; null when none is.
netplay_connection *netplay_idle_spectator(netplay_t *netplay, const struct sockaddr_storage *addr);
void netplay_address_text(const struct sockaddr_storage *addr, char *out, size_t size);

// The frame ring.
size_t netplay_next_slot(const netplay_t *netplay, size_t slot);
size_t netplay_prev_slot(const netplay_t *netplay, size_t slot);
uint32_t netplay_expected_input_size(const netplay_t *netplay, uint32_t devices);
uint32_t netplay_device_words(uint32_t type);
bool netplay_frame_prepare(netplay_t *netplay, netplay_frame *frame, uint32_t frame_num);
void netplay_frame_free(netplay_t *netplay, netplay_frame *frame);
// The frame's state buffer: the one it holds, or a free one, or a new one within the budget, or
// the one of the frame that needs its state least (null without a state size or memory).
void *netplay_frame_state(netplay_t *netplay, netplay_frame *frame);
// The frame gives its state buffer back (a frame prepared for another number does so itself).
void netplay_frame_drop_state(netplay_t *netplay, netplay_frame *frame);
// How many state buffers the budget allows for the state size, and the bytes of those that exist.
size_t netplay_state_limit(const netplay_t *netplay);
uint64_t netplay_state_bytes_held(const netplay_t *netplay);
// Frees every state buffer (the state size changed, or the instance goes).
void netplay_free_states(netplay_t *netplay);
// The client's entry for the device with that many words: the one it has, or a free one of that
// size taken for it, or a new one; null when an in-use entry of the client has another size or
// memory runs out.
netplay_input_entry *netplay_input_entry_take(netplay_input_entry **list, uint32_t client,
                                              uint32_t words);
netplay_input_entry *netplay_input_entry_find(netplay_input_entry *list, uint32_t client,
                                              uint32_t words);
void netplay_update_complete(netplay_t *netplay);

void netplay_jump_to_local(netplay_t *netplay);

// Input: capture of this frontend's input, merging several players' input for one device, and
// the answers to the core's input queries.
// The key index (1-136) of a key code, 0 when the code carries no netplay key.
uint32_t netplay_key_index(unsigned code);
bool netplay_capture_local_input(netplay_t *netplay, bool input_blocked);
netplay_input_entry *netplay_find_client_input(netplay_t *netplay, netplay_frame *frame,
                                               uint32_t device, uint32_t client);
bool netplay_resolve_input(netplay_t *netplay, size_t slot, bool resim);
int16_t netplay_input_state_lookup(netplay_t *netplay, unsigned port, unsigned device,
                                   unsigned index, unsigned id);

// State transfer, resets and CRC checks.
// Gives the codec slot of that compression kind (1: zlib, 0: plain) its streams on first use.
bool netplay_codec_prepare(netplay_t *netplay, uint32_t compression);
void netplay_codec_free(netplay_codec *codec);
// Takes the core's state size: the compression scratch space, every ring frame's state buffer
// and the connections' buffers follow it.
bool netplay_init_state_buffers(netplay_t *netplay, size_t state_size);
uint32_t netplay_state_crc(const netplay_t *netplay, const netplay_frame *frame);
bool netplay_send_state_to(netplay_t *netplay, const void *state, size_t size,
                           uint32_t compression);
// Whether the last state queued for some connected peer still waits in its queue.
bool netplay_state_in_flight(const netplay_t *netplay);
// Turns a request held back by the request interval into a pending state send once it is due.
void netplay_state_requests_due(netplay_t *netplay);
bool netplay_send_crc(netplay_t *netplay, netplay_frame *frame);
bool netplay_request_state(netplay_t *netplay);
void netplay_check_frame_crc(netplay_t *netplay, netplay_frame *frame);
// The receive side of LOAD_SAVESTATE, RESET, CRC and REQUEST_SAVESTATE. The result is the
// command's outcome: 1 done, 0 incomplete (rewind and wait), -1 refused (hang up).
int netplay_handle_state_cmd(netplay_t *netplay, netplay_connection *conn, uint32_t cmd,
                             uint32_t size);

// The clock of the handshake and stall time-outs and the catch-up watch, in microseconds: the
// system's monotonic clock, or the one a test hands over (null: the system's again). The fields
// that keep its times read 0 as "not running".
uint64_t netplay_time_usec(void);
void netplay_time_set_source(uint64_t (*source)(void));

// The per-frame poll of the peers: local input, their commands, input latency and stalls.
struct netplay_poll_settings
{
    unsigned latency_frames_min;
    unsigned latency_frames_range;
    bool run_ahead_enabled;
    unsigned run_ahead_frames;
};
bool netplay_poll(netplay_t *netplay, bool input_blocked, const netplay_poll_settings *settings);
// While this frontend is paused no frame runs, so nothing else reads the sockets: a server still
// takes new clients and carries their handshakes through (the sync tells a joining client that
// the game is paused, so it waits instead of timing out), and a joining client carries its own
// through, giving up on a silent host as it would while running. Connected peers wait for the
// resume; the send queues keep going out.
void netplay_serve_joining(netplay_t *netplay);
// Stateless mode's wait for the input of the frame to run, spread over the frames it holds back so
// that the frame loop never stops on it (each call waits at most NETPLAY_INPUT_WAIT_SLICE_MS): 0
// once the input is there (or with nobody to wait for), 1 while it is awaited, -1 when the peers
// sent none for 16 passes of half a second and none of them is paused.
#define NETPLAY_INPUT_WAIT_SLICE_MS 5
int netplay_wait_for_input(netplay_t *netplay);

// The synchronisation around each core frame: before it, the frame's state and the poll; after
// it, the cursors advance and frames whose input turned out different are replayed.
bool netplay_sync_pre_frame(netplay_t *netplay, bool input_blocked,
                            const netplay_poll_settings *settings);
void netplay_sync_post_frame(netplay_t *netplay, bool stalled);

// The per-frame halves reached through NETPLAY_CTL_PRE_FRAME and NETPLAY_CTL_POST_FRAME. The
// pre-frame's result says whether the core runs this frame; `lost` says the client's connection
// is gone, so that the caller ends netplay.
bool netplay_pre_frame(netplay_t *netplay, bool input_blocked,
                       const netplay_poll_settings *settings, bool *lost);
void netplay_post_frame(netplay_t *netplay, bool *lost);

// Creation and release of an instance without a core or a settings record behind it, for the
// parts that need only the sockets, buffers and ring.
// With a non-zero `state_size` (and a core whose quirks allow states now) the ring's states and the
// buffers are sized for it at once.
netplay_t *netplay_instance_new(const char *server, uint16_t port, const char *nick,
                                uint64_t quirks, size_t state_size = 0);
void netplay_instance_free(netplay_t *netplay);

// The start of a session from the running core: the netplay quirks of the core's serialisation
// quirks, the local information taken from the core, the content and the settings, and the
// server's device types of the configured ports.
uint64_t netplay_quirks_from_core(uint64_t core_quirks);
void netplay_session_prepare(const settings_t *settings);
void netplay_take_device_types(netplay_t *netplay, const settings_t *settings);
// NAT traversal of a server: the port routine runs as a background task whose result goes to the
// instance on the main thread. netplay_start_nat is false when the task could not be queued (the
// failure is announced at once); netplay_nat_finished takes a result; netplay_nat_text is the
// announcement of a record ("Port Mapping Successful: host:port" or "Port Mapping Failed").
bool netplay_start_nat(netplay_t *netplay);
void netplay_nat_finished(netplay_t *netplay, const netplay_nat_record *result);
bool netplay_nat_text(const netplay_nat_record *nat, char *out, size_t size);
void netplay_announce_nat(netplay_t *netplay);

// Play and spectate: the switch, a request for a mode (NETPLAY_CONN_SPECTATOR, _SLAVE or
// _PLAYER; a server decides its own at once), the receive side of SPECTATE, PLAY, MODE and
// MODE_REFUSED (1 done, 0 incomplete, -1 refused), and the server's delayed leave announcements.
void netplay_toggle_play_spectate(netplay_t *netplay);
bool netplay_request_mode(netplay_t *netplay, int mode);
int netplay_handle_mode_cmd(netplay_t *netplay, netplay_connection *conn, uint32_t cmd,
                            uint32_t size);
void netplay_announce_leavers(netplay_t *netplay);
// The server's input of its slaves for the local frame: what arrived from each, else its previous
// frame's, sent on to every peer.
void netplay_fill_slaves(netplay_t *netplay);

#endif
