// Wi-Fi tasks.
#include "5_host/drivers/task_wifi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "1_base/messages/messages.h"
#include "5_host/drivers/aux_drivers.h"

namespace
{

// Builds queue tasks that each carry one Wi-Fi driver call, and supplies the handlers that make
// it. A push function allocates the task with a heap title and hands it to the queue, which leaves
// it to the caller to free if the push is refused. When run, a handler fetches the driver with its
// data pointer, checks that the needed operation exists, calls it and marks the task finished in
// the same pass. The connect task also owns a heap copy of the network, which its handler frees.
void finish(queued_task *task, const char *title)
{
    if (title)
    {
        task_free_title(task);
        task_set_title(task, strdup(title));
    }
    task_set_progress(task, 100);
    task_set_finished(task, true);
}

// Ends the task with the missing-driver title when the operation is absent.
bool have(queued_task *task, const void *slot)
{
    // On false the task is already finished, so the caller must return without finishing it again.
    // A missing driver is passed in as a null slot and ends the same way.
    if (slot)
        return true;
    finish(task, msg_text_get(MSG_ID_WIFI_NOT_AVAILABLE));
    return false;
}

void task_wifi_scan_handler(queued_task *task)
{
    if (!task)
        return;
    void *data = nullptr;
    const wifi_driver_t *drv = wifi_driver_get(&data);
    if (!have(task, drv ? (const void *)drv->scan : nullptr))
        return;
    drv->scan(data);
    finish(task, msg_text_get(MSG_ID_WIFI_SCAN_COMPLETE));
}

void wifi_enable(queued_task *task, bool on)
{
    if (!task)
        return;
    void *data = nullptr;
    const wifi_driver_t *drv = wifi_driver_get(&data);
    if (!have(task, drv ? (const void *)drv->enable : nullptr))
        return;
    drv->enable(data, on);
    finish(task, nullptr);
}

void task_wifi_connect_handler(queued_task *task)
{
    if (!task)
        return;
    wifi_network_info *network = (wifi_network_info *)task->user_data;
    // The handler takes the network over from the task, so that the pointer freed at the end does
    // not stay behind in user_data.
    task->user_data = nullptr;
    void *data = nullptr;
    const wifi_driver_t *drv = wifi_driver_get(&data);
    if (drv && drv->connect_ssid && network)
    {
        drv->connect_ssid(data, network);
        finish(task, nullptr);
    }
    else
        have(task, nullptr);
    std::free(network);
}

queued_task *new_task(task_handler_t handler, uint32_t title_id, task_callback_t cb)
{
    queued_task *task = task_init();
    if (!task)
        return nullptr;
    task->type = TASK_TYPE_BLOCKING;
    task->handler = handler;
    task->callback = cb;
    task->title = strdup(msg_text_get(title_id));
    return task;
}

// Accepts null, so a failed new_task() can be passed straight in and comes out as false. On a
// refused push the title and user_data are freed along with the task, so callers must not free
// them again.
bool push(queued_task *task)
{
    if (!task)
        return false;
    if (!task_queue_push(task))
    {
        std::free(task->title);
        std::free(task->user_data);
        std::free(task);
        return false;
    }
    return true;
}

} // namespace

void task_wifi_enable_handler(queued_task *task)
{
    wifi_enable(task, true);
}

void task_wifi_disable_handler(queued_task *task)
{
    wifi_enable(task, false);
}

void task_wifi_disconnect_handler(queued_task *task)
{
    if (!task)
        return;
    void *data = nullptr;
    const wifi_driver_t *drv = wifi_driver_get(&data);
    if (!have(task, drv ? (const void *)drv->connection_info : nullptr))
        return;
    wifi_network_info network;
    std::memset(&network, 0, sizeof(network));
    // When no connection is reported there is nothing to drop, and the task finishes with its
    // title unchanged.
    if (drv->connection_info(data, &network))
    {
        if (!have(task, (const void *)drv->disconnect_ssid))
            return;
        drv->disconnect_ssid(data, &network);
    }
    finish(task, nullptr);
}

bool task_push_wifi_scan(task_callback_t cb)
{
    return push(new_task(task_wifi_scan_handler, MSG_ID_SCANNING_WIRELESS_NETWORKS, cb));
}

bool task_push_wifi_enable(bool enable)
{
    return push(new_task(enable ? task_wifi_enable_handler : task_wifi_disable_handler,
                         enable ? MSG_ID_ENABLING_WIFI : MSG_ID_DISABLING_WIFI, nullptr));
}

bool task_push_wifi_disconnect(task_callback_t cb)
{
    return push(new_task(task_wifi_disconnect_handler, MSG_ID_DISCONNECTING_WIFI, cb));
}

bool task_push_wifi_connect(void *frontend_data, const wifi_network_info *network)
{
    if (!network)
        return false;
    queued_task *task = task_init();
    wifi_network_info *copy = (wifi_network_info *)std::malloc(sizeof(*copy));
    if (!task || !copy)
    {
        // Either allocation may have failed alone; free() ignores the null one.
        std::free(task);
        std::free(copy);
        return false;
    }
    std::memcpy(copy, network, sizeof(*copy));
    char title[128];
    // The title names the network, so new_task() with its fixed text does not fit here. A text
    // over 127 characters is cut.
    std::snprintf(title, sizeof(title), msg_text_get(MSG_ID_WIFI_CONNECTING), copy->ssid);
    task->type = TASK_TYPE_BLOCKING;
    task->handler = task_wifi_connect_handler;
    task->user_data = copy;
    task->frontend_data = frontend_data;
    task->title = strdup(title);
    return push(task);
}
