// Wi-Fi tasks: the Wi-Fi driver's slow operations (scan, enable, disable, connect, disconnect)
// run once on the task worker. A driver without the operation (the null driver) ends the task
// with a title that says Wi-Fi is not available.
#ifndef TASKS_TASK_WIFI_H
#define TASKS_TASK_WIFI_H

#include <queues/task_queue.h>

struct wifi_network_info;

bool task_push_wifi_scan(task_callback_t cb);
bool task_push_wifi_connect(void *frontend_data, const wifi_network_info *network);
bool task_push_wifi_enable(bool enable);
bool task_push_wifi_disconnect(task_callback_t cb);

void task_wifi_enable_handler(queued_task *task);
void task_wifi_disable_handler(queued_task *task);
void task_wifi_disconnect_handler(queued_task *task);

#endif
