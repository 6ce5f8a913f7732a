// The power-state task.
#include "1_base/tasks/task_powerstate.h"

#include <cstdlib>

#include <queues/task_queue.h>

#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"

namespace
{

// The record travels with the task: the push allocates it zeroed, the handler fills it, and the
// completion copies it out and frees it. Without a driver or its hook it stays zeroed, so the
// completion stores 0 and 0.
struct powerstate_record
{
    int percent;
    int state;
};

int battery_percent;
int power_state;

void task_power_state_handler(queued_task *task)
{
    powerstate_record *record = (powerstate_record *)task->state;
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    if (drv && drv->get_powerstate)
    {
        int seconds = 0;
        record->state = drv->get_powerstate(&seconds, &record->percent);
    }
    // Ownership moves from the task's state to its data before the task is marked finished, so the
    // completion finds the record there.
    task->state = nullptr;
    task_set_data(task, record);
    task_set_finished(task, true);
}

void task_power_state_cb(queued_task *task, void *task_data, void *, const char *)
{
    powerstate_record *record = (powerstate_record *)task_data;
    if (record)
    {
        battery_percent = record->percent;
        power_state = record->state;
        std::free(record);
    }
    // The record is freed by now, so the task must not keep a pointer to it.
    task_set_data(task, nullptr);
}

} // namespace

bool task_push_power_state(void)
{
    powerstate_record *record = (powerstate_record *)std::calloc(1, sizeof(*record));
    queued_task *task = record ? task_init() : nullptr;
    if (!task)
    {
        std::free(record);
        return false;
    }
    task->handler = task_power_state_handler;
    task->callback = task_power_state_cb;
    task->state = record;
    task->mute = true;
    // A refused push leaves both blocks with this function, which frees them here.
    if (!task_queue_push(task))
    {
        std::free(record);
        std::free(task);
        return false;
    }
    return true;
}

void frontend_power_state_store(int state, int percent)
{
    power_state = state;
    battery_percent = percent;
}

int frontend_power_state_get(int *percent)
{
    if (percent)
        *percent = battery_percent;
    return power_state;
}
