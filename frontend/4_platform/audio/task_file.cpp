// The file-reading task handler.
#include "4_platform/audio/task_file.h"

#include <file/nbio.h>
#include <queues/task_queue.h>

#include "4_platform/audio/audio_mixer.h"

// Relies on the sound codes being one unbroken run, from OGG at 5 to WAV at 9.
static bool is_sound(unsigned type)
{
    return type >= NBIO_TYPE_OGG && type <= NBIO_TYPE_WAV;
}

// Runs repeatedly, one step per call: the first starts the read, later ones poll and return while
// it is pending. The call that sees the read complete also passes the bytes on and, for a sound,
// hands the result to the mixer's loader.
void task_file_load_handler(queued_task *task)
{
    nbio_handle_t *nbio = (nbio_handle_t *)task->state;
    if (!nbio || !nbio->intf || !nbio->handle || task_get_cancelled(task))
    {
        task_set_finished(task, true);
        return;
    }
    if (!nbio->read_started)
    {
        nbio->intf->start_read(nbio->handle);
        nbio->read_started = true;
        return;
    }
    if (!nbio->is_finished)
    {
        if (!nbio->intf->poll(nbio->handle))
            return;
        size_t len = 0;
        const void *buf = nbio->intf->get_data(nbio->handle, &len);
        if (!nbio->on_loaded || !nbio->on_loaded(nbio, buf, len))
        {
            task_set_finished(task, true);
            return;
        }
    }
    if (!is_sound(nbio->type) || !audio_mixer_task_file_loaded(task))
        task_set_finished(task, true);
}
