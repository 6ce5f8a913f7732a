// The lobby content search: finds content matching a room's game in the playlists, loads it with
// the room's core and connects to the room's address ("host|port").
#ifndef TASKS_TASK_NETPLAY_CRC_SCAN_H
#define TASKS_TASK_NETPLAY_CRC_SCAN_H

#include <cstdint>

// True when the search was queued.
bool task_push_netplay_crc_scan(uint32_t crc, const char *name, const char *hostname,
                                const char *core_name, const char *subsystem);

#endif
