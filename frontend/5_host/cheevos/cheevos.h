// Achievements: the frontend's integration of the achievements runtime.
//
// The hardcore-mode state that the host's checks read, the achievement address space over the
// running core's memory, and — once the load sequence (cheevos_load.h) has activated a game's
// definitions from the service's patch data — the per-frame evaluation with its awards,
// leaderboard attempts and submissions, pings, reset, unload and the progress block in save
// states. Requests go to the service at "cheevos_request_url".
//
// Hardcore mode is active while "cheevos_enable" and "cheevos_hardcore_mode_enable" are both set
// and hardcore has not been paused (by the toggle command, a cheat or a disallowed setting).
#ifndef QUORVANE_CHEEVOS_H
#define QUORVANE_CHEEVOS_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "5_host/cheevos/cheevos_json.h"
#include "5_host/cheevos/cheevos_request.h"
#include "ach_runtime.h"

struct cheevos_http_request_t;
struct file_list;

// Longest badge name kept for download and loading.
#define CHEEVOS_BADGE_NAME_MAX 32u

enum
{
    CHEEVOS_MENU_BUCKET_LOCKED = 1,
    CHEEVOS_MENU_BUCKET_UNLOCKED = 2,
    CHEEVOS_MENU_BUCKET_UNSUPPORTED = 3,
    CHEEVOS_MENU_BUCKET_RECENTLY_UNLOCKED = 4,
    CHEEVOS_MENU_BUCKET_ACTIVE_CHALLENGE = 5,
    CHEEVOS_MENU_BUCKET_ALMOST_THERE = 6
};

// One row of the achievements list: the achievement (null for a section header) and the
// message id of its label text.
struct cheevos_menu_item_t
{
    cheevos_achievement_t *cheevo;
    uint32_t label;
};

// What the achievements have the commands do; the commands install it
// (cheevos_set_command_hooks, from command_install). A member left out does nothing.
struct cheevos_command_hooks
{
    // The core is reset (hardcore mode came on with a game running).
    void (*reset)(void);
    // The rewind buffer is made (as the settings have it) or dropped.
    void (*rewind_init)(void);
    void (*rewind_deinit)(void);
};
void cheevos_set_command_hooks(const cheevos_command_hooks *hooks);
// The installed record, every member callable.
const cheevos_command_hooks &cheevos_commands(void);

// What the main thread does at its next frame for the load sequence (cheevos_state_t's
// pending_command).
enum cheevos_pending
{
    CHEEVOS_PENDING_NONE = 0,
    CHEEVOS_PENDING_REWIND_INIT,
    CHEEVOS_PENDING_REWIND_DEINIT
};

struct cheevos_state_t
{
    // Hardcore mode has been switched off for this session without changing the settings.
    bool hardcore_paused;
    // Whether the running game's achievements, leaderboards and rewind were last set up for
    // hardcore mode (a change of the settings is compared with it).
    bool hardcore_applied;
    // The running game's achievements, leaderboards or rich presence are active.
    bool loaded;
    // Frames the per-frame step has evaluated since the game was (re)started.
    uint64_t frames;

    ach_runtime_t runtime;
    cheevos_patchdata_t patchdata;
    ach_memory_regions_t memory;
    // What the main thread has the commands do at the next frame (a cheevos_pending value, 0
    // none); written by the load sequence.
    std::atomic<int> pending_command;
    char token[CHEEVOS_TOKEN_SIZE];
    char hash[33];
    bool core_supports_achievements;
    bool leaderboards_enabled;
    bool leaderboard_notifications;
    bool leaderboard_trackers;
    // When the next ping is due (microseconds of the frontend's clock).
    int64_t next_ping;
    // The achievements list's rows, kept from the first population until unload.
    cheevos_menu_item_t *menu_items;
    uint32_t menu_count;
    uint32_t menu_capacity;
};

cheevos_state_t *cheevos_state_get(void);

// True while hardcore mode is in force (read by the run loop, rewind, state commands and the
// command interface).
bool cheevos_hardcore_active(void);

// Per-frame step on the running core.
void cheevos_do_frame(void);
// Restarts the achievements of the running game after a core reset.
void cheevos_reset_game(bool widgets_ready);
// Drops the achievements of the running game; a paused hardcore mode is resumed for the next one.
void cheevos_unload(void);
// Switches hardcore mode between paused and active.
void cheevos_toggle_hardcore(cheevos_state_t *state);
// After a change of "cheevos_enable" or "cheevos_hardcore_mode_enable": a paused hardcore mode
// that the settings want resumes, and the running game follows hardcore mode switched on or off,
// as after a resume or a pause; then the leaderboard switches follow.
void cheevos_follow_hardcore_setting(void);
// Pauses hardcore mode when it is active (after a cheat was applied).
void cheevos_pause_hardcore(void);
// Pauses hardcore mode when a core option in force is one the achievements disallow for the
// running core; returns true when it paused hardcore mode.
bool cheevos_check_disallowed_settings(void);
// Derives the leaderboard switches from "cheevos_leaderboards_enable" and hardcore mode.
void cheevos_apply_leaderboard_setting(void);

// A 32-bit address of the core's memory map (or, without a map, of its system RAM) as a pointer
// into that memory; null when no region holds the address. avail, when given, receives how many
// bytes may be read from the pointer.
uint8_t *cheevos_address_to_pointer(uint32_t address, size_t *avail = nullptr);

// The texture of an achievement's badge (locked or unlocked picture) from the badge directory;
// false (texture 0) for a missing or unsafe name or a file that cannot be loaded.
bool cheevos_get_badge_texture(const char *badge, bool locked, uintptr_t *texture);

// The achievements menu: the list of the loaded game's achievements in sections, the hardcore
// pause menu's entries, and an entry's value and sub-label texts (entry type 0x40000 + index).
// The rows go into the list through the menu's append (menu_entries_append).
typedef bool (*cheevos_menu_append_t)(file_list *list, const char *path, const char *label,
                                      unsigned enum_idx, unsigned type, size_t directory_ptr,
                                      size_t entry_idx);
void cheevos_menu_populate(file_list *list, cheevos_menu_append_t append);
void cheevos_menu_add_hardcore_entries(file_list *list, cheevos_menu_append_t append);
bool cheevos_menu_get_state(unsigned index, char *buffer, size_t size);
bool cheevos_menu_get_sublabel(unsigned index, char *buffer, size_t size);
// Loads the badge image the achievement's bucket wants (the placeholder when it is missing).
void cheevos_menu_update_badge(cheevos_achievement_t *cheevo);
// The badge a menu draws for entry `index` of the achievements list: false for an index outside
// the list, else true with the badge texture (0 when the item has none). While only the
// placeholder is there, every 62nd request loads the badge again.
bool cheevos_menu_entry_badge(unsigned index, uintptr_t *texture);
void cheevos_menu_update_buckets(bool unofficial);
// Unloads every badge texture of the loaded game.
void cheevos_menu_free_badges(void);

// Registers the running core's memory as the achievement address space of the loaded console;
// true when some region has memory behind it.
bool cheevos_init_memory(cheevos_state_t *state);
// Little-endian value of 1 to 4 bytes at an achievement address; bytes outside the region that
// holds the first byte read as 0.
uint32_t cheevos_peek(uint32_t address, uint32_t num_bytes, void *ud);

// Parses the service's patch data and activates it: 0, or -1 when it cannot be read or the core
// exposes no memory. Sets loaded when something was activated.
int cheevos_activate_patchdata(cheevos_state_t *state, const char *response);
// The service says this achievement is unlocked in mode 1 (softcore) or 2 (hardcore).
void cheevos_unlocked_callback(uint32_t id, void *mode);
void cheevos_handle_event(const ach_runtime_event_t *event, void *ud);

// The progress block of the loaded game for save states: its size (0 when nothing is loaded),
// writing it, and restoring from one (false, with the runtime reset, when it cannot be used).
size_t cheevos_progress_size(void);
bool cheevos_progress_serialize(uint8_t *buffer, size_t size);
bool cheevos_progress_deserialize(const uint8_t *data, size_t size);
// A state without a usable progress block was loaded.
void cheevos_progress_reset(void);

enum
{
    CHEEVOS_REQUEST_PING = 0,
    CHEEVOS_REQUEST_AWARD = 1,
    CHEEVOS_REQUEST_LEADERBOARD = 2
};

// "Quorvane/<version>", then the running core's name and version.
void cheevos_get_user_agent(char *dest, size_t size);
// The request endpoint's base address ("cheevos_request_url"; empty when none is set).
const char *cheevos_request_base(void);
// Sends an award or leaderboard request to the service in the background, again after failed
// transfers and 5xx answers; false when it was not sent.
bool cheevos_send_request(const cheevos_http_request_t *request, int kind, uint32_t id);

// The offline queue: awards and leaderboard entries the service had not answered when the program
// ended, kept in CHEEVOS_OFFLINE_QUEUE_FILE in the data folder (at most CHEEVOS_OFFLINE_QUEUE_MAX
// of them, a line each) and sent again after the next login of the same player.
#define CHEEVOS_OFFLINE_QUEUE_FILE "cheevos_offline_queue.txt"
#define CHEEVOS_OFFLINE_QUEUE_MAX 1000u
#define CHEEVOS_OFFLINE_QUEUE_MAX_BYTES (256u << 10)
// The background tasks (re)started: requests may be sent.
void cheevos_send_begin(void);
// At exit, before the background tasks end: every request still outstanding goes to the queue and
// its task is cancelled, so that the exit waits for none of them; nothing is sent afterwards.
// The number kept.
size_t cheevos_send_shutdown(void);
// After a login: sends the queued requests of that player with the token in force (the queue keeps
// the others). The number sent.
size_t cheevos_send_offline_queue(const char *user, const char *token);

// Checks the core options against hardcore mode and carries the progress in save states
// (frontend_wire() calls it).
void cheevos_install(void);
// Gives the widgets the achievements' badges (frontend_wire() calls it).
void cheevos_menu_install(void);

#endif
