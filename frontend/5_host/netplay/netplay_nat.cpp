// NAT traversal of a server: the common library's port routine is asked to open the listening
// port on every network interface, as a background task; the result is announced on the main
// thread. The task works on a record of its own, so that a session that ends meanwhile is never
// written to.
#include "5_host/netplay/netplay_private.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <netdb.h>

#include <log/log.h>
#include <net/net_socket.h>
#include <queues/task_queue.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"

namespace
{

struct nat_task_data
{
    netplay_nat_record record;
    uint16_t port;
};

void nat_handler(queued_task *task)
{
    nat_task_data *data = (nat_task_data *)task->state;
    std::memset(&data->record, 0, sizeof(data->record));
    // The routine maps nothing in this build; the record then holds no outside address.
    net_interfaces_check_port(data->port);
    task_set_progress(task, 100);
    task->state = nullptr;
    task_set_data(task, data);
    task_set_finished(task, true);
}

void nat_done(queued_task *, void *task_data, void *, const char *)
{
    const nat_task_data *data = (const nat_task_data *)task_data;
    netplay_t *netplay = netplay_get();
    if (!data || !netplay || !netplay->nat_pending || netplay_is_reentered())
        return;
    netplay_nat_finished(netplay, &data->record);
}

void nat_cleanup(queued_task *task)
{
    std::free(task->task_data);
    std::free(task->state);
    task->task_data = nullptr;
    task->state = nullptr;
}

} // namespace

bool netplay_nat_text(const netplay_nat_record *nat, char *out, size_t size)
{
    const sockaddr *addr = nullptr;
    socklen_t len = 0;
    if (nat->have_inet4)
    {
        addr = (const sockaddr *)&nat->ext_inet4_addr;
        len = sizeof(nat->ext_inet4_addr);
    }
    else if (nat->have_inet6)
    {
        addr = (const sockaddr *)&nat->ext_inet6_addr;
        len = sizeof(nat->ext_inet6_addr);
    }
    if (!addr)
    {
        std::snprintf(out, size, "%s", msg_text_get(MSG_ID_PORT_MAPPING_FAILED));
        return true;
    }
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (getnameinfo(addr, len, host, sizeof(host), port, sizeof(port),
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return false;
    std::snprintf(out, size, "%s: %s:%s", msg_text_get(MSG_ID_PORT_MAPPING_SUCCESSFUL), host, port);
    return true;
}

void netplay_announce_nat(netplay_t *netplay)
{
    char text[512];
    if (!netplay_nat_text(&netplay->nat, text, sizeof(text)))
        return;
    log_info("[netplay] %s\n", text);
    osd_msg_push(text, 1, 180, false, nullptr, 0, 0);
}

void netplay_nat_finished(netplay_t *netplay, const netplay_nat_record *result)
{
    if (result)
        netplay->nat = *result;
    netplay->nat_pending = false;
    netplay_announce_nat(netplay);
}

bool netplay_start_nat(netplay_t *netplay)
{
    std::memset(&netplay->nat, 0, sizeof(netplay->nat));
    netplay->nat_pending = true;
    nat_task_data *data = (nat_task_data *)std::calloc(1, sizeof(nat_task_data));
    queued_task *task = data ? task_init() : nullptr;
    if (task)
    {
        data->port = netplay->port;
        task->type = TASK_TYPE_BLOCKING;
        task->state = data;
        task->handler = nat_handler;
        task->callback = nat_done;
        task->cleanup = nat_cleanup;
        task->mute = true;
        if (task_queue_push(task))
            return true;
        std::free(task);
    }
    std::free(data);
    // Refused (another blocking task is queued) or out of memory: no result would ever come, so
    // the failure is told now and nothing stays pending.
    netplay_nat_finished(netplay, nullptr);
    return false;
}
