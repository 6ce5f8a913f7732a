// The lobby content search: finds content matching a room's game in the playlists, loads it with
// the room's core and connects to the room's address ("host|port").
#ifndef TASKS_TASK_NETPLAY_CRC_SCAN_H
#define TASKS_TASK_NETPLAY_CRC_SCAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "2_catalogues/database/playlist.h"

// One search: what the room asks for, what this frontend has, and what was found. Everything the
// search needs of the frontend is taken when it is queued, on the main thread.
struct netplay_crc_scan_state
{
    std::vector<std::string> playlists; // the playlist directory's files, then the history
    bool have_playlists = false;        // the playlist directory could be listed
    playlist_config_t config{};
    std::string connect;   // "host|port"
    std::string subsystem; // the room's subsystem, "N/A" or empty for a single content
    std::string room_crc;  // "%08X|crc"
    std::string names;     // the room's content name(s), "|"-separated for a subsystem
    std::string core_name;
    std::string core_path;       // the installed core of that name, empty when there is none
    std::string core_extensions; // its supported extensions, "|"-separated
    uint32_t running_crc = 0;    // the running content's CRC, 0 when none runs
    std::vector<std::string> content_paths;
    bool found = false;
    bool matches_running = false;
    bool contentless = false;
    bool connect_deferred = false; // the connect address is recorded for a later manual load
};

// True when the search was queued.
bool task_push_netplay_crc_scan(uint32_t crc, const char *name, const char *hostname,
                                const char *core_name, const char *subsystem);

// The parts of the task: the state taken from the running frontend, and the search, which fills
// in what it found and answers the task's closing title. progress receives 0-100 after each
// playlist entry (ctx passed through).
netplay_crc_scan_state *netplay_crc_scan_prepare(uint32_t crc, const char *name,
                                                 const char *hostname, const char *core_name,
                                                 const char *subsystem);
const char *netplay_crc_scan_search(netplay_crc_scan_state *state,
                                    void (*progress)(void *ctx, int percent), void *ctx);

#endif
