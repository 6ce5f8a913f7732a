// Loading sound files for the mixer in the background: the task reads the file through the
// non-blocking file interface, and a handler chosen by the file's extension hands the bytes to
// the mixer on the main thread. The file interface owns the bytes until the task is cleaned up;
// the records in between only borrow them, and the mixer decodes a copy.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <file/file_path.h>
#include <file/nbio.h>
#include <queues/task_queue.h>

#include "1_base/messages/messages.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/audio/task_file.h"

namespace
{

// Made by on_file_loaded and freed by load_cleanup, which frees the record but leaves buf alone.
struct loaded_data_t
{
    const void *buf; // borrowed from the file interface
    size_t size;
};

// The state of one load. It hangs on task->state from push_load until load_cleanup frees it.
struct mixer_handle_t
{
    // Has to stay the first member: task_file_load_handler casts the same task->state to
    // nbio_handle_t, which works because a struct shares its address with its first member.
    nbio_handle_t nbio;
    char *path;
    loaded_data_t *data;
    // on_file_loaded sets finished and started together. Handing the result on clears finished and
    // sets consumed, so the bytes go out once.
    bool finished;
    bool consumed;
    bool started;
    audio_mixer_load_cb_t cb;
};

// Where the stream should go. It travels as task->user_data and is freed by the task's callback,
// or by load_cleanup if no callback ran.
struct mixer_request_t
{
    unsigned slot;
    unsigned stream_type;
    unsigned selection;
};

struct mixer_result_t
{
    const void *buf; // borrowed
    size_t size;
    // A copy separate from the handle's path, because the callback frees this one and load_cleanup
    // frees the other.
    char *path;
};

struct extension_row
{
    const char *ext;
    int format;
    unsigned type;
};

// The mod, s3m and xm rows share one format and type. Names are in lower case because
// find_extension lowers the path's letters before it compares.
const extension_row extensions[] = {{"wav", AUDIO_MIXER_FORMAT_WAV, NBIO_TYPE_WAV},
                                    {"ogg", AUDIO_MIXER_FORMAT_OGG, NBIO_TYPE_OGG},
                                    {"mp3", AUDIO_MIXER_FORMAT_MP3, NBIO_TYPE_MP3},
                                    {"flac", AUDIO_MIXER_FORMAT_FLAC, NBIO_TYPE_FLAC},
                                    {"mod", AUDIO_MIXER_FORMAT_MOD, NBIO_TYPE_MOD},
                                    {"s3m", AUDIO_MIXER_FORMAT_MOD, NBIO_TYPE_MOD},
                                    {"xm", AUDIO_MIXER_FORMAT_MOD, NBIO_TYPE_MOD}};

const extension_row *find_extension(const char *path)
{
    const char *dot = path ? std::strrchr(path, '.') : nullptr;
    // A slash after the last dot means the dot belongs to a directory: "/a.b/song" leaves
    // ".b/song", so the file counts as having no extension.
    if (!dot || std::strchr(dot, '/'))
        return nullptr;
    // Room for five characters and the terminator. The longest listed name has four, so a longer
    // extension still fails to match after the cut: "flac12" becomes "flac1".
    char ext[6];
    size_t n = 0;
    for (const char *p = dot + 1; *p && n < 5; p++)
        ext[n++] = (char)(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    ext[n] = '\0';
    for (const extension_row &row : extensions)
        if (!std::strcmp(row.ext, ext))
            return &row;
    return nullptr;
}

// Called by task_file_load_handler once the poll reports the read complete; is_finished then stops
// further polling. If memory runs out, false ends the task without a result, and its callback just
// frees the request.
bool on_file_loaded(nbio_handle_t *nbio, const void *buf, size_t len)
{
    mixer_handle_t *h = (mixer_handle_t *)nbio->data;
    loaded_data_t *data = (loaded_data_t *)std::calloc(1, sizeof(*data));
    if (!data)
        return false;
    data->buf = buf;
    data->size = len;
    h->data = data;
    h->finished = true;
    h->started = true;
    nbio->is_finished = true;
    return true;
}

// The shared body of the task callbacks. It frees the result and the request whether or not the
// mixer took the stream, and a null result skips the mixer altogether.
void add_stream(queued_task *task, void *task_data, void *user_data, int format, int state)
{
    mixer_result_t *result = (mixer_result_t *)task_data;
    mixer_request_t *req = (mixer_request_t *)user_data;
    if (result && req)
    {
        audio_mixer_stream_params_t params{};
        params.buf = result->buf;
        params.bufsize = result->size;
        params.basename = result->path ? path_basename(result->path) : nullptr;
        params.slot_selection_idx = req->slot;
        params.slot_selection_type = (int)req->selection;
        params.stream_type = (int)req->stream_type;
        params.volume = 1.0f;
        params.type = format;
        params.state = state;
        params.cb = nullptr;
        if (!audio_driver_mixer_add_stream(&params))
        {
            log_warn("[audio mixer load] Could not add \"%s\" to the mixer.\n",
                     result->path ? result->path : "");
            // A file the player chose says so on screen; the menu's own sounds only in the log.
            if (req->stream_type == AUDIO_STREAM_TYPE_USER)
            {
                char msg[512];
                std::snprintf(msg, sizeof(msg), "%s: %s",
                              msg_text_get(MSG_ID_COULD_NOT_ADD_TO_THE_MIXER),
                              params.basename ? params.basename : "");
                osd_msg_push(msg, 1, 180, true, nullptr, 0, 0);
            }
        }
    }
    if (result)
        std::free(result->path);
    std::free(result);
    std::free(req);
    // Cleared so that load_cleanup, which frees whatever these two still point to, does not free
    // the records a second time.
    task->task_data = nullptr;
    task->user_data = nullptr;
}

// A task callback has no parameter for the format or the start state, so each pair gets its own
// function with both values built in.
template <int Format, int State>
void stream_handler(queued_task *task, void *task_data, void *user_data, const char *)
{
    add_stream(task, task_data, user_data, Format, State);
}

// A file of an unknown kind is read and dropped; the request is freed all the same.
void drop_handler(queued_task *task, void *task_data, void *user_data, const char *)
{
    // The null result makes add_stream skip the mixer and free just the request. It also clears
    // task->task_data, so the result is freed below through the parameter.
    add_stream(task, nullptr, user_data, 0, 0);
    mixer_result_t *result = (mixer_result_t *)task_data;
    if (result)
        std::free(result->path);
    std::free(result);
}

task_callback_t handler_for(int format, bool play)
{
    switch (format)
    {
        case AUDIO_MIXER_FORMAT_WAV:
            return play ? stream_handler<AUDIO_MIXER_FORMAT_WAV, AUDIO_STREAM_STATE_PLAYING>
                        : stream_handler<AUDIO_MIXER_FORMAT_WAV, AUDIO_STREAM_STATE_STOPPED>;
        case AUDIO_MIXER_FORMAT_OGG:
            return play ? stream_handler<AUDIO_MIXER_FORMAT_OGG, AUDIO_STREAM_STATE_PLAYING>
                        : stream_handler<AUDIO_MIXER_FORMAT_OGG, AUDIO_STREAM_STATE_STOPPED>;
        case AUDIO_MIXER_FORMAT_MP3:
            return play ? stream_handler<AUDIO_MIXER_FORMAT_MP3, AUDIO_STREAM_STATE_PLAYING>
                        : stream_handler<AUDIO_MIXER_FORMAT_MP3, AUDIO_STREAM_STATE_STOPPED>;
        case AUDIO_MIXER_FORMAT_FLAC:
            return play ? stream_handler<AUDIO_MIXER_FORMAT_FLAC, AUDIO_STREAM_STATE_PLAYING>
                        : stream_handler<AUDIO_MIXER_FORMAT_FLAC, AUDIO_STREAM_STATE_STOPPED>;
        case AUDIO_MIXER_FORMAT_MOD:
            return play ? stream_handler<AUDIO_MIXER_FORMAT_MOD, AUDIO_STREAM_STATE_PLAYING>
                        : stream_handler<AUDIO_MIXER_FORMAT_MOD, AUDIO_STREAM_STATE_STOPPED>;
        default:
            return drop_handler;
    }
}

// Runs at the end of a task, and from push_load when the queue refuses one, so cb is called in
// both cases. The file is closed here, which ends the life of the borrowed bytes; the callback
// must have used them by then.
void load_cleanup(queued_task *task)
{
    mixer_handle_t *h = (mixer_handle_t *)task->state;
    if (!h)
        return;
    std::free(h->data);
    if (h->cb)
        h->cb(task, nullptr, nullptr, nullptr);
    std::free(h->path);
    if (h->nbio.intf && h->nbio.handle)
        h->nbio.intf->close(h->nbio.handle);
    std::free(h);
    task->state = nullptr;
    // A task that never reached its handler still owns its result and request.
    mixer_result_t *result = (mixer_result_t *)task->task_data;
    if (result)
        std::free(result->path);
    std::free(result);
    std::free(task->user_data);
    task->task_data = nullptr;
    task->user_data = nullptr;
}

// Builds the task and its records and queues it. True means the load was queued, not that the
// sound reached the mixer.
bool push_load(const char *path, audio_mixer_load_cb_t cb, unsigned stream_type, unsigned selection,
               unsigned slot, bool play)
{
    if (!path || !*path)
        return false;
    const extension_row *ext = find_extension(path);
    queued_task *task = task_init();
    mixer_request_t *req = (mixer_request_t *)std::calloc(1, sizeof(*req));
    mixer_handle_t *h = (mixer_handle_t *)std::calloc(1, sizeof(*h));
    char *copy = (char *)std::malloc(4095);
    void *file = nullptr;
    // One test covers all four allocations: if any failed, file stays null and the branch below
    // frees whatever was made.
    if (task && req && h && copy)
    {
        std::snprintf(copy, 4095, "%s", path);
        file = nbio_intf->open(copy, NBIO_MODE_READ);
    }
    if (!file)
    {
        log_error("[audio mixer load] Failed to open '%s': %s.\n", path,
                  std::strerror(errno ? errno : ENOMEM));
        std::free(task);
        std::free(req);
        std::free(h);
        std::free(copy);
        return false;
    }
    req->slot = slot;
    req->stream_type = stream_type;
    req->selection = selection;
    h->path = copy;
    h->cb = cb;
    h->nbio.intf = nbio_intf;
    h->nbio.handle = file;
    // With NBIO_TYPE_NONE the handler ends the task after the read without asking for a result.
    h->nbio.type = ext ? ext->type : (unsigned)NBIO_TYPE_NONE;
    h->nbio.on_loaded = on_file_loaded;
    // Points back to the whole record, so that on_file_loaded can reach it from the nbio part.
    h->nbio.data = h;
    task->state = h;
    task->handler = task_file_load_handler;
    task->cleanup = load_cleanup;
    task->callback = ext ? handler_for(ext->format, play) : drop_handler;
    task->user_data = req;
    if (!task_queue_push(task))
    {
        load_cleanup(task);
        std::free(task);
        return false;
    }
    return true;
}

} // namespace

// Tells task_file_load_handler whether to go on: true keeps the task alive, false ends it. A
// cancelled task answers true here and is ended by the handler's own check on its next run. If no
// result can be allocated the task still ends, and the callback finds null.
bool audio_mixer_task_file_loaded(queued_task *task)
{
    mixer_handle_t *h = (mixer_handle_t *)task->state;
    if (!h || !h->started || !h->finished || h->consumed || task_get_cancelled(task))
        return true;
    mixer_result_t *result = (mixer_result_t *)std::calloc(1, sizeof(*result));
    if (result)
    {
        result->buf = h->data ? h->data->buf : nullptr;
        result->size = h->data ? h->data->size : 0;
        result->path = strdup(h->path);
        task_set_data(task, result);
    }
    h->finished = false;
    h->consumed = true;
    return false;
}

// Starts playing as soon as the mixer has the stream, in a slot the mixer picks; the slot number 0
// is just a filler.
bool audio_mixer_task_push_load_and_play(const char *path)
{
    return push_load(path, nullptr, AUDIO_STREAM_TYPE_USER, AUDIO_MIXER_SLOT_SELECTION_AUTOMATIC, 0,
                     true);
}

// Adds the stream stopped. The system flag also decides how a failure shows: add_stream puts a
// message on screen for user streams alone.
bool audio_mixer_task_push_load(const char *path, audio_mixer_load_cb_t cb, bool system,
                                int slot_selection, unsigned slot)
{
    return push_load(path, cb, system ? AUDIO_STREAM_TYPE_SYSTEM : AUDIO_STREAM_TYPE_USER,
                     (unsigned)slot_selection, slot, false);
}
