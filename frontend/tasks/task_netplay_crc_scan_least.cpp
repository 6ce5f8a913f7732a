// Least form of the lobby content search until the netplay tasks bring the playlist search: it
// queues nothing and says so.
#include <log/log.h>

#include "tasks/task_netplay_crc_scan.h"

bool task_push_netplay_crc_scan(uint32_t, const char *name, const char *hostname, const char *,
                                const char *)
{
    log_warn("[netplay] Content search for '%s' at %s is not available in this build.\n",
             name ? name : "", hostname ? hostname : "");
    return false;
}
