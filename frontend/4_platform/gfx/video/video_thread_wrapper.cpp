// The threaded video wrapper: one video thread owns the wrapped driver; the main thread hands it
// command packets (and waits for their answers) and frames (which it does not wait for).
#include "4_platform/gfx/video/video_thread_wrapper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <features/features_cpu.h>
#include <formats/image.h>
#include <log/log.h>
#include <rthreads/rthreads.h>

#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/overlay_interface.h"

namespace
{

// Runs a video driver on a thread of its own behind the same driver table the frontend calls
// directly. Calls that need an answer become a packet which the loop takes, handles and replies to
// while the sender sleeps; frames are copied into one buffer and drawn later, or dropped if the
// previous one is still waiting. Menu texture, overlay alpha and state changes are only recorded
// and reach the driver with the next draw. Start-up creates the thread and then sends the init
// command; shutdown sends the free command, joins the thread and only then releases the locks.
struct thread_video_t
{
    // Time in microseconds at which the last handover in thread_frame ended; the next frame's
    // deadline counts from here.
    int64_t last_time;
    // Guards the command slot, the updated flag of the frame and the answers copied out after a
    // draw. The driver's frame call runs without it, so these can still be read while a frame is
    // drawn.
    mutex_handle *lock;
    // Guards alpha_mod, alpha_mods and alpha_update. It may be taken while frame_lock is held, as
    // thread_draw_frame does; taking the two in the opposite order could deadlock.
    mutex_handle *alpha_lock;
    // Held for a whole draw and by the setters of the menu texture, so a texture cannot be
    // reallocated while the driver reads it. A setter may therefore wait for one draw to end.
    mutex_handle *frame_lock;
    // Wakes the main thread: a command was answered or a frame was drawn. Both events share it, so
    // each waiter checks its own condition again.
    cond_handle *cond_cmd;
    // Wakes the video thread: a command or a frame has arrived.
    cond_handle *cond_thread;
    thread_handle *thread;
    video_info_t info;
    const video_driver_t *driver;
    // The wrapped driver's own tables, to which the wrapper's overlay and poke functions forward;
    // null until the frontend asks for the interface.
    const video_overlay_interface_t *overlay;
    const video_poke_interface_t *poke;
    void *driver_data;
    const input_driver **input;
    void **input_data;
    // One opacity per overlay image, alpha_mods of them, kept here until the next draw passes them
    // on.
    float *alpha_mod;
    unsigned alpha_mods;
    bool alpha_update;
    void (*send_and_wait)(thread_video_t *thr, video_thread_packet *pkt);

    struct
    {
        void *frame;
        // Bytes allocated for the texture, which can exceed what the present picture uses, since
        // the block is never shrunk.
        size_t frame_cap;
        unsigned width;
        unsigned height;
        float alpha;
        bool frame_updated;
        bool rgb32;
        bool enable;
        bool full_screen;
    } texture;

    unsigned hit_count;
    unsigned miss_count;
    // The viewport as the driver last reported it, and below it the one last told to a caller. A
    // read-back goes ahead only if the driver's present viewport equals the latter.
    video_viewport_t vp;
    video_viewport_t read_vp;

    // The single command slot, used for the question and then for its answer. It holds one packet,
    // so a second sender must not start before the first has its reply.
    video_thread_packet cmd_data;
    unsigned send_cmd;
    unsigned reply_cmd;

    // This wrapper's own copy of the driver table, with the slots cleared that the wrapped driver
    // cannot serve. The frontend gets a pointer into this struct, so it lasts only as long as the
    // wrapper.
    video_driver_t video_thread;

    struct
    {
        uint64_t count;
        uint8_t *buffer;
        unsigned width;
        unsigned height;
        size_t pitch;
        size_t buffer_size;
        char msg[255];
        // True from handover until the draw has ended. While it is set the main thread leaves the
        // buffer and its sizes alone, which lets the video thread read them without the lock.
        bool updated;
        // Set on the video thread around a read-back, so that a frame call made from inside it
        // goes straight to the driver.
        bool within_thread;
    } frame;

    bool apply_state_changes;
    bool alive;
    bool focus;
    bool suppress_screensaver;
    bool has_windowed;
    bool nonblock;
    bool is_idle;
};

// Every wrapper started; the frontend runs at most one.
thread_video_t *live_wrapper;

// Puts the answer in the slot the question came in. Clearing send_cmd stops the loop from running
// the same command twice, and setting reply_cmd to the packet's type releases the sender.
void thread_reply(thread_video_t *thr, const video_thread_packet *pkt)
{
    mutex_lock(thr->lock);
    thr->cmd_data = *pkt;
    thr->reply_cmd = pkt->type;
    thr->send_cmd = VIDEO_THREAD_CMD_NONE;
    cond_signal(thr->cond_cmd);
    mutex_unlock(thr->lock);
}

// Clears the old reply type along with posting the command. Otherwise, of two rotation commands in
// a row, the second would find the first one's reply still standing and return before it was
// carried out.
void thread_send_packet(thread_video_t *thr, const video_thread_packet *pkt)
{
    mutex_lock(thr->lock);
    thr->cmd_data = *pkt;
    thr->send_cmd = pkt->type;
    thr->reply_cmd = VIDEO_THREAD_CMD_NONE;
    cond_signal(thr->cond_thread);
    mutex_unlock(thr->lock);
}

// The packet's type on entry is the reply waited for. The loop is needed because a finished frame
// signals the same condition, and that wake-up must not pass for an answer.
void thread_wait_reply(thread_video_t *thr, video_thread_packet *pkt)
{
    mutex_lock(thr->lock);
    while (pkt->type != thr->reply_cmd)
        cond_wait(thr->cond_cmd, thr->lock);
    *pkt = thr->cmd_data;
    thr->cmd_data.type = VIDEO_THREAD_CMD_NONE;
    mutex_unlock(thr->lock);
}

// Blocks until the video thread has replied, so pointers in the packet need to live only until
// this returns. It must not be called on the video thread, which would then wait for itself for
// ever.
void thread_send_and_wait_user(thread_video_t *thr, video_thread_packet *pkt)
{
    thread_send_packet(thr, pkt);
    thread_wait_reply(thr, pkt);
}

// Runs on the video thread just before a draw. The caller either holds frame_lock or, during a
// read-back, has the main thread waiting for the reply, so the texture fields stay still
// meanwhile.
void thread_apply_pending_state(thread_video_t *thr)
{
    // The picture is uploaded only when a new one was set, whereas the on/off state below is
    // passed on with each draw.
    if (thr->poke && thr->poke->set_texture_frame && thr->texture.frame_updated)
    {
        thr->poke->set_texture_frame(thr->driver_data, thr->texture.frame, thr->texture.rgb32,
                                     thr->texture.width, thr->texture.height, thr->texture.alpha);
        thr->texture.frame_updated = false;
    }
    if (thr->poke && thr->poke->set_texture_enable)
        thr->poke->set_texture_enable(thr->driver_data, thr->texture.enable,
                                      thr->texture.full_screen);
    // The alpha values have their own lock, so changing an overlay's opacity does not have to wait
    // for a whole frame to be drawn.
    mutex_lock(thr->alpha_lock);
    if (thr->alpha_update)
    {
        if (thr->overlay && thr->overlay->set_alpha)
            for (unsigned i = 0; i < thr->alpha_mods; i++)
                thr->overlay->set_alpha(thr->driver_data, i, thr->alpha_mod[i]);
        thr->alpha_update = false;
    }
    mutex_unlock(thr->alpha_lock);
    // However many requests came since the last draw, the driver applies its state once.
    if (thr->apply_state_changes)
    {
        if (thr->poke && thr->poke->apply_state_changes)
            thr->poke->apply_state_changes(thr->driver_data);
        thr->apply_state_changes = false;
    }
}

// Handles one command on the video thread; false when the thread must end.
bool thread_handle_packet(thread_video_t *thr, video_thread_packet *pkt)
{
    const video_overlay_interface_t *ov = thr->overlay;
    const video_poke_interface_t *poke = thr->poke;
    switch (pkt->type)
    {
        // The driver is created here so that it starts on the thread that will draw with it. The
        // viewport is read at once, giving thread_viewport_info an answer before the first frame.
        case VIDEO_THREAD_CMD_INIT:
            thr->driver_data = thr->driver->init(&thr->info, thr->input, thr->input_data);
            pkt->result_b = thr->driver_data != nullptr;
            if (thr->driver_data && thr->driver->viewport_info)
                thr->driver->viewport_info(thr->driver_data, &thr->vp);
            thread_reply(thr, pkt);
            return true;
        case VIDEO_THREAD_CMD_FREE:
            if (thr->driver_data && thr->driver->free)
                thr->driver->free(thr->driver_data);
            thr->driver_data = nullptr;
            // The reply goes out before the thread ends; thread_free still has to join it before
            // the locks can be destroyed.
            thread_reply(thr, pkt);
            return false;
        case VIDEO_THREAD_CMD_SET_SHADER:
            pkt->result_b =
                thr->driver->set_shader &&
                thr->driver->set_shader(thr->driver_data, pkt->data.shader_type, pkt->data.path);
            break;
        case VIDEO_THREAD_CMD_ALIVE:
            pkt->result_b = thr->driver->alive && thr->driver->alive(thr->driver_data);
            break;
        case VIDEO_THREAD_CMD_SET_ROTATION:
            if (thr->driver->set_rotation)
                thr->driver->set_rotation(thr->driver_data, pkt->data.value);
            break;
        case VIDEO_THREAD_CMD_READ_VIEWPORT:
        {
            // Zeroed first because the comparison below covers the whole struct, byte for byte,
            // and a driver may not fill all of it.
            video_viewport_t vp = {};
            if (thr->driver->viewport_info)
                thr->driver->viewport_info(thr->driver_data, &vp);
            pkt->result_b = false;
            // The main thread sized the buffer from the viewport it read last; a changed one would
            // not fit.
            if (thr->driver->read_viewport && std::memcmp(&vp, &thr->read_vp, sizeof(vp)) == 0)
            {
                // Without this flag, a frame sent from inside the driver's read-back would be
                // queued for the very thread that is busy here, and with the menu texture on it
                // would wait for itself.
                thr->frame.within_thread = true;
                pkt->result_b =
                    thr->driver->read_viewport(thr->driver_data, pkt->data.buffer, thr->is_idle);
                thr->frame.within_thread = false;
            }
            break;
        }
        case VIDEO_THREAD_CMD_OVERLAY_ENABLE:
            if (ov && ov->enable)
                ov->enable(thr->driver_data, pkt->data.flag);
            break;
        case VIDEO_THREAD_CMD_OVERLAY_LOAD:
        {
            pkt->result_b =
                ov && ov->load && ov->load(thr->driver_data, pkt->data.images, pkt->data.num);
            // The opacity list follows the number of images: loading 3 gives three entries of 1.0,
            // and loading 0 frees the list, after which thread_overlay_set_alpha ignores any
            // index.
            mutex_lock(thr->alpha_lock);
            if (pkt->data.num == 0)
            {
                std::free(thr->alpha_mod);
                thr->alpha_mod = nullptr;
                thr->alpha_mods = 0;
            }
            else
            {
                float *mods = (float *)std::realloc(thr->alpha_mod, pkt->data.num * sizeof(float));
                if (mods)
                {
                    thr->alpha_mod = mods;
                    thr->alpha_mods = pkt->data.num;
                    for (unsigned i = 0; i < pkt->data.num; i++)
                        mods[i] = 1.0f;
                }
            }
            // Makes the next draw send the fresh values to the driver.
            thr->alpha_update = true;
            mutex_unlock(thr->alpha_lock);
            break;
        }
        case VIDEO_THREAD_CMD_OVERLAY_TEX_GEOM:
            if (ov && ov->tex_geom)
                ov->tex_geom(thr->driver_data, pkt->data.index, pkt->data.x, pkt->data.y,
                             pkt->data.w, pkt->data.h);
            break;
        case VIDEO_THREAD_CMD_OVERLAY_VERTEX_GEOM:
            if (ov && ov->vertex_geom)
                ov->vertex_geom(thr->driver_data, pkt->data.index, pkt->data.x, pkt->data.y,
                                pkt->data.w, pkt->data.h);
            break;
        case VIDEO_THREAD_CMD_OVERLAY_FULL_SCREEN:
            if (ov && ov->full_screen)
                ov->full_screen(thr->driver_data, pkt->data.flag);
            break;
        case VIDEO_THREAD_CMD_POKE_SET_VIDEO_MODE:
            if (poke && poke->set_video_mode)
                poke->set_video_mode(thr->driver_data, pkt->data.width, pkt->data.height,
                                     pkt->data.flag);
            break;
        case VIDEO_THREAD_CMD_POKE_SET_FILTERING:
            if (poke && poke->set_filtering)
                poke->set_filtering(thr->driver_data, pkt->data.index, pkt->data.smooth,
                                    pkt->data.ctx_scaling);
            break;
        case VIDEO_THREAD_CMD_POKE_SET_ASPECT_RATIO:
            if (poke && poke->set_aspect_ratio)
                poke->set_aspect_ratio(thr->driver_data, pkt->data.value);
            break;
        case VIDEO_THREAD_CMD_FONT_INIT:
            // The font's set-up function is the caller's, but it runs here on the video thread. A
            // missing function counts as failure.
            pkt->result_b = pkt->data.font_init &&
                            pkt->data.font_init(pkt->data.font_renderer, pkt->data.font_data,
                                                pkt->data.font_video_data, pkt->data.font_path,
                                                pkt->data.font_size, pkt->data.font_api,
                                                pkt->data.font_threaded);
            break;
        case VIDEO_THREAD_CMD_CUSTOM_COMMAND:
            // Runs any function the caller supplies on the video thread and carries its int back;
            // a null function gives 0.
            pkt->result_i = pkt->data.method ? pkt->data.method(pkt->data.method_data) : 0;
            break;
        case VIDEO_THREAD_CMD_POKE_SHOW_MOUSE:
            if (poke && poke->show_mouse)
                poke->show_mouse(thr->driver_data, pkt->data.flag);
            break;
        case VIDEO_THREAD_CMD_POKE_GRAB_MOUSE_TOGGLE:
            if (poke && poke->grab_mouse_toggle)
                poke->grab_mouse_toggle(thr->driver_data);
            break;
        // Nobody waits for an empty command, so none is answered.
        case VIDEO_THREAD_CMD_NONE:
            return true;
        // An unknown command still gets a reply below, since its sender would otherwise sleep for
        // ever.
        default:
            break;
    }
    thread_reply(thr, pkt);
    return true;
}

// Draws the frame handed over and takes the driver's answers.
void thread_draw_frame(thread_video_t *thr)
{
    // Held over both the pending state and the draw, so the menu texture given to the driver
    // cannot be replaced halfway through the frame.
    mutex_lock(thr->frame_lock);
    thread_apply_pending_state(thr);
    video_frame_info_t info;
    video_driver_build_frame_info(&info);
    // The frame fields are read without the main lock, relying on thread_frame not touching them
    // while updated is set. An empty message is passed as null.
    bool ret = thr->driver->frame &&
               thr->driver->frame(thr->driver_data, thr->frame.buffer, thr->frame.width,
                                  thr->frame.height, thr->frame.count, thr->frame.pitch,
                                  *thr->frame.msg ? thr->frame.msg : nullptr, &info);
    mutex_unlock(thr->frame_lock);

    // A failed draw reports the driver as neither alive nor focused, without asking it.
    bool alive = ret && thr->driver->alive(thr->driver_data);
    // A driver with no focus query counts as focused, and one with no windowed query as able to
    // run in a window.
    bool focus = ret && (!thr->driver->focus || thr->driver->focus(thr->driver_data));
    bool has_windowed =
        !thr->driver->has_windowed || (ret && thr->driver->has_windowed(thr->driver_data));
    // Starts from the known viewport, so a driver without viewport_info keeps the one it had.
    video_viewport_t vp = thr->vp;
    if (thr->driver->viewport_info)
        thr->driver->viewport_info(thr->driver_data, &vp);

    // The answers and the cleared flag are published together: whoever sees the frame as drawn
    // also sees the state that belongs to it. The signal wakes a thread_frame waiting for room.
    mutex_lock(thr->lock);
    thr->alive = alive;
    thr->focus = focus;
    thr->has_windowed = has_windowed;
    thr->vp = vp;
    thr->frame.updated = false;
    cond_signal(thr->cond_cmd);
    mutex_unlock(thr->lock);
}

// Sleeps until there is a command or a frame, copies what it needs under the lock and works after
// letting go of it. Handling a packet with the lock held would block, because thread_reply takes
// it again.
void video_thread_loop(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    for (;;)
    {
        mutex_lock(thr->lock);
        while (thr->send_cmd == VIDEO_THREAD_CMD_NONE && !thr->frame.updated)
            cond_wait(thr->cond_thread, thr->lock);
        bool updated = thr->frame.updated;
        video_thread_packet pkt = thr->cmd_data;
        // The type comes from send_cmd, not from the slot, so a wake-up for a frame alone yields
        // an empty command and nothing is handled.
        pkt.type = thr->send_cmd;
        mutex_unlock(thr->lock);

        // A frame that waits beside a command was handed over before it (the main thread waits
        // for each command, never for a frame): it is drawn first, so that a read-back sees the
        // last frame and the last frame before the driver stops reaches the screen.
        if (updated)
            thread_draw_frame(thr);
        // Only the free command makes the handler return false, and that ends the thread.
        if (pkt.type != VIDEO_THREAD_CMD_NONE && !thread_handle_packet(thr, &pkt))
            return;
    }
}

// Accepts a pointer only if it is the running wrapper. The public functions can thus be given the
// data of an unwrapped driver, which is compared but never read, and they then do nothing or
// return an empty value.
thread_video_t *as_thread(void *data)
{
    return data && data == live_wrapper ? (thread_video_t *)data : nullptr;
}

// The wrapper's driver slots.

void *thread_init_never(const video_info_t *, const input_driver **, void **)
{
    log_error("Sanity check fail! Threaded mustn't be reinit.\n");
    std::abort();
}

// Hands over a frame without waiting for it to be drawn, unless the menu texture is shown. It
// returns true for a dropped frame too; false comes from a null wrapper or, during a read-back,
// from the driver.
bool thread_frame(void *data, const void *frame, unsigned width, unsigned height,
                  uint64_t frame_count, size_t pitch, const char *msg, video_frame_info_t *info)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return false;
    if (thr->frame.within_thread)
    {
        // The wrapped driver's read-back re-sends the frame from the video thread.
        thread_apply_pending_state(thr);
        return thr->driver->frame && thr->driver->frame(thr->driver_data, frame, width, height,
                                                        frame_count, pitch, msg, info);
    }

    unsigned bpp = thr->info.rgb32 ? 4 : 2;
    // A null frame or the hardware marker carries no pixels to copy. The buffer then keeps its
    // earlier contents, while size, count and message are still updated.
    bool pixels = frame && frame != VEXA_HW_FRAME_BUFFER_VALID;
    // A frame larger than the buffer made at start is not copied; the previous one is drawn again.
    if (pixels && !video_driver_frame_fits(width, height))
        return true;

    mutex_lock(thr->lock);
    // In blocking mode a frame still pending gets until one refresh period after the last
    // handover. At 60 Hz the period is 16667 us: with last_time 1000000 the target is 1016667, and
    // at 1010000 the wait is 6667 / 1000 = 6 ms.
    if (!thr->nonblock && info && info->refresh_rate > 0.0f)
    {
        int64_t target = thr->last_time + (int64_t)roundf(1000000.0f / info->refresh_rate);
        // Checked again after each wake-up with the time left worked out anew, so early wake-ups
        // do not stretch the deadline.
        while (thr->frame.updated)
        {
            int64_t left = target - cpu_features_get_time_usec();
            if (left <= 0)
                break;
            uint32_t ms = (uint32_t)(left / 1000);
            // Less than a millisecond left, say 400 us, would divide to 0; one millisecond is
            // waited instead.
            if (ms < 1)
                ms = 1;
            if (!cond_wait_timeout(thr->cond_cmd, thr->lock, ms))
                break;
        }
    }
    // The previous frame is still undrawn, so this one is dropped and counted; overwriting the
    // buffer now could change it under the driver.
    if (thr->frame.updated)
        thr->miss_count++;
    else
    {
        if (pixels)
        {
            // Rows are packed without the source's padding: 256 pixels of 2 bytes take 512 bytes
            // here even if the source pitch is 1024. The pitch stored below is therefore the
            // packed one.
            size_t row = (size_t)width * bpp;
            const uint8_t *src = (const uint8_t *)frame;
            for (unsigned y = 0; y < height; y++)
                std::memcpy(thr->frame.buffer + (size_t)y * row, src + (size_t)y * pitch, row);
        }
        thr->frame.updated = true;
        thr->frame.width = width;
        thr->frame.height = height;
        thr->frame.count = frame_count;
        thr->frame.pitch = (size_t)width * bpp;
        if (msg)
        {
            std::strncpy(thr->frame.msg, msg, sizeof(thr->frame.msg) - 1);
            thr->frame.msg[sizeof(thr->frame.msg) - 1] = '\0';
        }
        else
            thr->frame.msg[0] = '\0';
        cond_signal(thr->cond_thread);
        // While the menu texture shows, every frame is drawn before the next one comes.
        while (thr->texture.enable && thr->frame.updated)
            cond_wait(thr->cond_cmd, thr->lock);
        thr->hit_count++;
    }
    mutex_unlock(thr->lock);
    // Taken after any waiting, so the next deadline is measured from the end of this handover and
    // not from the earlier target.
    thr->last_time = cpu_features_get_time_usec();
    return true;
}

void thread_set_nonblock_state(void *data, bool state, bool, unsigned)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (thr)
        thr->nonblock = state;
}

bool thread_alive(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return false;
    // The stored answer is renewed only by a draw. While paused it could be out of date, so the
    // driver is asked through a command instead.
    if (frontend_state_get_ptr()->paused)
    {
        video_thread_packet pkt = {};
        pkt.type = VIDEO_THREAD_CMD_ALIVE;
        thread_send_and_wait_user(thr, &pkt);
        return pkt.result_b;
    }
    mutex_lock(thr->lock);
    bool ret = thr->alive;
    mutex_unlock(thr->lock);
    return ret;
}

bool thread_focus(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return false;
    mutex_lock(thr->lock);
    bool ret = thr->focus;
    mutex_unlock(thr->lock);
    return ret;
}

bool thread_suppress_screensaver(void *data, bool)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return false;
    mutex_lock(thr->lock);
    bool ret = thr->suppress_screensaver;
    mutex_unlock(thr->lock);
    return ret;
}

bool thread_has_windowed(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return false;
    mutex_lock(thr->lock);
    bool ret = thr->has_windowed;
    mutex_unlock(thr->lock);
    return ret;
}

bool thread_set_shader(void *data, unsigned type, const char *path)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return false;
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_SET_SHADER;
    pkt.data.shader_type = type;
    pkt.data.path = path;
    thread_send_and_wait_user(thr, &pkt);
    return pkt.result_b;
}

// The order matters: the driver is freed on its own thread, the join makes sure that thread no
// longer uses the struct, and only then do the buffers, locks and the struct itself go.
void thread_free(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return;
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_FREE;
    thread_send_and_wait_user(thr, &pkt);
    thread_join(thr->thread);
    std::free(thr->texture.frame);
    std::free(thr->frame.buffer);
    mutex_free(thr->frame_lock);
    mutex_free(thr->lock);
    cond_free(thr->cond_cmd);
    cond_free(thr->cond_thread);
    std::free(thr->alpha_mod);
    mutex_free(thr->alpha_lock);
    log_info("Threaded video stats: Frames pushed: %u, Frames dropped: %u.\n", thr->hit_count,
             thr->miss_count);
    // From here on as_thread refuses the old pointer.
    if (live_wrapper == thr)
        live_wrapper = nullptr;
    delete thr;
}

void thread_set_viewport(void *data, unsigned width, unsigned height, bool force_full,
                         bool allow_rotate)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return;
    mutex_lock(thr->lock);
    if (thr->driver->set_viewport && thr->driver_data)
        thr->driver->set_viewport(thr->driver_data, width, height, force_full, allow_rotate);
    mutex_unlock(thr->lock);
}

void thread_set_rotation(void *data, unsigned rotation)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return;
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_SET_ROTATION;
    pkt.data.value = rotation;
    thread_send_and_wait_user(thr, &pkt);
}

// Besides answering, it remembers what it told the caller. A read-back must follow this call, with
// its buffer sized from this answer; if the driver's viewport has changed since,
// thread_read_viewport returns false.
void thread_viewport_info(void *data, video_viewport_t *vp)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return;
    mutex_lock(thr->lock);
    *vp = thr->vp;
    thr->read_vp = thr->vp;
    mutex_unlock(thr->lock);
}

bool thread_read_viewport(void *data, uint8_t *buffer, bool is_idle)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (!thr)
        return false;
    // Stored before the packet is sent; the lock taken in sending makes it visible to the video
    // thread.
    thr->is_idle = is_idle;
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_READ_VIEWPORT;
    pkt.data.buffer = buffer;
    thread_send_and_wait_user(thr, &pkt);
    return pkt.result_b;
}

// Overlay table.

void thread_overlay_enable(void *data, bool state)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_OVERLAY_ENABLE;
    pkt.data.flag = state;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

bool thread_overlay_load(void *data, const texture_image *images, unsigned num)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_OVERLAY_LOAD;
    pkt.data.images = images;
    pkt.data.num = num;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
    return pkt.result_b;
}

// Shared by the texture and vertex variants, which differ only in the command they pass.
void thread_overlay_geom(void *data, unsigned cmd, unsigned idx, float x, float y, float w, float h)
{
    video_thread_packet pkt = {};
    pkt.type = cmd;
    pkt.data.index = idx;
    pkt.data.x = x;
    pkt.data.y = y;
    pkt.data.w = w;
    pkt.data.h = h;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

void thread_overlay_tex_geom(void *data, unsigned idx, float x, float y, float w, float h)
{
    thread_overlay_geom(data, VIDEO_THREAD_CMD_OVERLAY_TEX_GEOM, idx, x, y, w, h);
}

void thread_overlay_vertex_geom(void *data, unsigned idx, float x, float y, float w, float h)
{
    thread_overlay_geom(data, VIDEO_THREAD_CMD_OVERLAY_VERTEX_GEOM, idx, x, y, w, h);
}

void thread_overlay_full_screen(void *data, bool enable)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_OVERLAY_FULL_SCREEN;
    pkt.data.flag = enable;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

// Does not wait: the value is stored and the next draw applies it. With 3 images loaded, index 3
// is ignored.
void thread_overlay_set_alpha(void *data, unsigned idx, float mod)
{
    thread_video_t *thr = (thread_video_t *)data;
    mutex_lock(thr->alpha_lock);
    if (idx < thr->alpha_mods)
    {
        thr->alpha_mod[idx] = mod;
        thr->alpha_update = true;
    }
    mutex_unlock(thr->alpha_lock);
}

// Filled by position, so the order must match the members of the interface.
const video_overlay_interface_t thread_overlay = {
    thread_overlay_enable,      thread_overlay_load,        thread_overlay_tex_geom,
    thread_overlay_vertex_geom, thread_overlay_full_screen, thread_overlay_set_alpha};

// The frontend receives the forwarding table, while the driver's real one is kept in the wrapper
// for the video thread to use.
void thread_get_overlay_interface(void *data, const video_overlay_interface_t **iface)
{
    thread_video_t *thr = (thread_video_t *)data;
    *iface = &thread_overlay;
    thr->overlay = nullptr;
    if (thr->driver->overlay_interface)
        thr->driver->overlay_interface(thr->driver_data, &thr->overlay);
}

// Poke table.

uint32_t thread_get_flags(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    return thr->poke && thr->poke->get_flags ? thr->poke->get_flags(thr->driver_data) : 0;
}

// Also a direct call on the caller's thread. To run a load on the video thread,
// video_thread_texture_load sends a function there.
uintptr_t thread_load_texture(void *data, void *image, bool threaded, unsigned filter)
{
    thread_video_t *thr = (thread_video_t *)data;
    return thr->poke && thr->poke->load_texture
               ? thr->poke->load_texture(thr->driver_data, image, threaded, filter)
               : 0;
}

void thread_unload_texture(void *data, bool threaded, uintptr_t id)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (thr->poke && thr->poke->unload_texture)
        thr->poke->unload_texture(thr->driver_data, threaded, id);
}

void thread_set_video_mode(void *data, unsigned width, unsigned height, bool fullscreen)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_POKE_SET_VIDEO_MODE;
    pkt.data.width = width;
    pkt.data.height = height;
    pkt.data.flag = fullscreen;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

void thread_set_filtering(void *data, unsigned index, bool smooth, bool ctx_scaling)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_POKE_SET_FILTERING;
    pkt.data.index = index;
    pkt.data.smooth = smooth;
    pkt.data.ctx_scaling = ctx_scaling;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

void thread_get_video_output_size(void *data, unsigned *width, unsigned *height)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (thr->poke && thr->poke->get_video_output_size)
        thr->poke->get_video_output_size(thr->driver_data, width, height);
}

void thread_get_video_output_prev(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (thr->poke && thr->poke->get_video_output_prev)
        thr->poke->get_video_output_prev(thr->driver_data);
}

void thread_get_video_output_next(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (thr->poke && thr->poke->get_video_output_next)
        thr->poke->get_video_output_next(thr->driver_data);
}

void thread_set_aspect_ratio(void *data, unsigned index)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_POKE_SET_ASPECT_RATIO;
    pkt.data.value = index;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

// Only leaves a note for the next draw. It can wait for a draw in progress, because that holds
// frame_lock.
void thread_apply_state_changes(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    mutex_lock(thr->frame_lock);
    thr->apply_state_changes = true;
    mutex_unlock(thr->frame_lock);
}

// Copies the picture, so the caller may reuse its memory at once. A 320 x 240 picture needs 307200
// bytes with rgb32 and 153600 without.
void thread_set_texture_frame(void *data, const void *frame, bool rgb32, unsigned width,
                              unsigned height, float alpha)
{
    thread_video_t *thr = (thread_video_t *)data;
    size_t required = (size_t)width * height * (rgb32 ? 4 : 2);
    mutex_lock(thr->frame_lock);
    // The block only grows; if it cannot, the previous picture and its size stay in use.
    if (required > thr->texture.frame_cap)
    {
        void *grown = std::realloc(thr->texture.frame, required);
        if (!grown)
        {
            mutex_unlock(thr->frame_lock);
            return;
        }
        thr->texture.frame = grown;
        thr->texture.frame_cap = required;
    }
    // A null frame keeps the old pixels, though size, format and alpha still change.
    if (frame && required)
        std::memcpy(thr->texture.frame, frame, required);
    thr->texture.frame_updated = true;
    thr->texture.rgb32 = rgb32;
    thr->texture.width = width;
    thr->texture.height = height;
    thr->texture.alpha = alpha;
    mutex_unlock(thr->frame_lock);
}

// Recorded here and passed on at each draw. While enabled, it also makes thread_frame wait until
// its frame is drawn.
void thread_set_texture_enable(void *data, bool state, bool full_screen)
{
    thread_video_t *thr = (thread_video_t *)data;
    mutex_lock(thr->frame_lock);
    thr->texture.enable = state;
    thr->texture.full_screen = full_screen;
    mutex_unlock(thr->frame_lock);
}

void thread_set_osd_msg(void *data, const char *msg, const font_params *params, void *font)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (thr->poke && thr->poke->set_osd_msg)
        thr->poke->set_osd_msg(thr->driver_data, msg, params, font);
}

void thread_show_mouse(void *data, bool state)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_POKE_SHOW_MOUSE;
    pkt.data.flag = state;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

void thread_grab_mouse_toggle(void *data)
{
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_POKE_GRAB_MOUSE_TOGGLE;
    thread_send_and_wait_user((thread_video_t *)data, &pkt);
}

video_shader_t *thread_get_current_shader(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    return thr->poke && thr->poke->get_current_shader
               ? thr->poke->get_current_shader(thr->driver_data)
               : nullptr;
}

// Filled by position too. The null slots are services the wrapper does not forward, so callers
// must test a slot before using it.
const video_poke_interface_t thread_poke = {
    thread_get_flags,
    thread_load_texture,
    thread_unload_texture,
    thread_set_video_mode,
    nullptr, // get_refresh_rate
    thread_set_filtering,
    thread_get_video_output_size,
    thread_get_video_output_prev,
    thread_get_video_output_next,
    nullptr, // get_current_framebuffer
    nullptr, // get_proc_address
    thread_set_aspect_ratio,
    thread_apply_state_changes,
    thread_set_texture_frame,
    thread_set_texture_enable,
    thread_set_osd_msg,
    thread_show_mouse,
    thread_grab_mouse_toggle,
    thread_get_current_shader,
    nullptr, // get_current_software_framebuffer
    nullptr, // get_hw_render_interface
};

// A driver without poke functions yields null rather than a table whose calls would do nothing.
void thread_get_poke_interface(void *data, const video_poke_interface_t **iface)
{
    thread_video_t *thr = (thread_video_t *)data;
    if (thr->driver->poke_interface)
    {
        *iface = &thread_poke;
        thr->driver->poke_interface(thr->driver_data, &thr->poke);
    }
    else
        *iface = nullptr;
}

bool thread_supports_widgets(void *data)
{
    thread_video_t *thr = (thread_video_t *)data;
    return thr && thr->driver->supports_widgets && thr->driver->supports_widgets(thr->driver_data);
}

} // namespace

// The pattern for each wrapper's private table; video_thread_wrapper_init copies it and clears
// slots in the copy, never here.
const video_driver_t video_thread_wrapper = {
    thread_init_never,
    thread_frame,
    thread_set_nonblock_state,
    thread_alive,
    thread_focus,
    thread_suppress_screensaver,
    thread_has_windowed,
    thread_set_shader,
    thread_free,
    "Thread wrapper",
    thread_set_viewport,
    thread_set_rotation,
    thread_viewport_info,
    thread_read_viewport,
    nullptr, // read_frame_raw
    thread_get_overlay_interface,
    thread_get_poke_interface,
    nullptr, // wrap_type_to_enum
    thread_supports_widgets,
};

bool video_thread_wrapper_init(const video_driver_t **out_driver, void **out_data,
                               const input_driver **input, void **input_data,
                               const video_driver_t *driver, const video_info_t *info)
{
    // The empty parentheses zero the struct, so pointers, counters and flags start cleared.
    thread_video_t *thr = new (std::nothrow) thread_video_t();
    if (!thr || !driver)
    {
        delete thr;
        return false;
    }
    thr->lock = mutex_new();
    thr->alpha_lock = mutex_new();
    thr->frame_lock = mutex_new();
    thr->cond_cmd = cond_new();
    thr->cond_thread = cond_new();
    thr->info = *info;
    thr->driver = driver;
    thr->input = input;
    thr->input_data = input_data;
    // Assumed true until the first draw reports back; otherwise the frontend could take the window
    // for closed before any frame was shown.
    thr->alive = thr->focus = thr->suppress_screensaver = thr->has_windowed = true;
    // The buffer holds a square of 256 pixels times the input scale, with 0 taken as 1. Scale 2
    // with rgb32 gives 512 x 512 x 4 = 1048576 bytes.
    unsigned side = (info->input_scale ? info->input_scale : 1) * 256;
    thr->frame.buffer_size = (size_t)side * side * (info->rgb32 ? 4 : 2);
    thr->frame.buffer = (uint8_t *)std::malloc(thr->frame.buffer_size);
    thr->video_thread = video_thread_wrapper;
    // A cleared slot tells the frontend that the driver lacks the feature, just as the unwrapped
    // driver's own table would.
    if (!driver->read_viewport)
        thr->video_thread.read_viewport = nullptr;
    if (!driver->set_viewport)
        thr->video_thread.set_viewport = nullptr;
    if (!driver->set_rotation)
        thr->video_thread.set_rotation = nullptr;
    if (!driver->set_shader)
        thr->video_thread.set_shader = nullptr;
    if (!driver->overlay_interface)
        thr->video_thread.overlay_interface = nullptr;
    bool ok = thr->lock && thr->alpha_lock && thr->frame_lock && thr->cond_cmd &&
              thr->cond_thread && thr->frame.buffer;
    if (ok)
    {
        // Gives the buffer defined contents in case the first frame brings no pixels.
        std::memset(thr->frame.buffer, 128, thr->frame.buffer_size);
        thr->last_time = cpu_features_get_time_usec();
        live_wrapper = thr;
        thr->thread = thread_create(video_thread_loop, thr);
        ok = thr->thread != nullptr;
    }
    if (!ok)
    {
        std::free(thr->frame.buffer);
        mutex_free(thr->lock);
        mutex_free(thr->alpha_lock);
        mutex_free(thr->frame_lock);
        cond_free(thr->cond_cmd);
        cond_free(thr->cond_thread);
        live_wrapper = nullptr;
        delete thr;
        return false;
    }
    // The thread is already waiting in its loop or about to be; the driver's init runs there, and
    // this call blocks until its result is known.
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_INIT;
    thread_send_and_wait_user(thr, &pkt);
    thr->send_and_wait = thread_send_and_wait_user;
    *out_driver = &thr->video_thread;
    *out_data = thr;
    if (!pkt.result_b)
    {
        // The wrapped driver did not start: the thread is stopped and nothing stays.
        thread_free(thr);
        *out_data = nullptr;
        return false;
    }
    return true;
}

const video_driver_t *video_thread_get_ptr_driver(void *data)
{
    thread_video_t *thr = as_thread(data);
    return thr ? thr->driver : nullptr;
}

void *video_thread_get_ptr_data(void *data)
{
    thread_video_t *thr = as_thread(data);
    return thr ? thr->driver_data : nullptr;
}

// For a pointer that is not the running wrapper the packet is left as it was, so its result fields
// keep what the caller put there.
void video_thread_send_and_wait(void *data, video_thread_packet *pkt)
{
    thread_video_t *thr = as_thread(data);
    if (thr && thr->send_and_wait)
        thr->send_and_wait(thr, pkt);
}

// Finds the wrapper through the video state, since the caller has only its own data. It returns 0
// when video is not threaded, and otherwise whatever func returned on the video thread.
int video_thread_texture_load(void *data, video_thread_custom_t func)
{
    thread_video_t *thr = as_thread(video_state_get_ptr()->video_data);
    if (!thr)
        return 0;
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_CUSTOM_COMMAND;
    pkt.data.method = func;
    pkt.data.method_data = data;
    thread_send_and_wait_user(thr, &pkt);
    return pkt.result_i;
}

// Packs the arguments so that func is called with them on the video thread. The renderer pointers
// are written there, before this returns; false also means that no wrapper is running.
bool video_thread_font_init(video_thread_font_init_t func, const void **renderer,
                            void **renderer_data, void *video_data, const char *font_path,
                            float font_size, unsigned api, bool is_threaded)
{
    thread_video_t *thr = as_thread(video_state_get_ptr()->video_data);
    if (!thr)
        return false;
    video_thread_packet pkt = {};
    pkt.type = VIDEO_THREAD_CMD_FONT_INIT;
    pkt.data.font_init = func;
    pkt.data.font_renderer = renderer;
    pkt.data.font_data = renderer_data;
    pkt.data.font_video_data = video_data;
    pkt.data.font_path = font_path;
    pkt.data.font_size = font_size;
    pkt.data.font_api = api;
    pkt.data.font_threaded = is_threaded;
    thread_send_and_wait_user(thr, &pkt);
    return pkt.result_b;
}

// True from the handover until the driver has finished drawing that frame, not merely until the
// thread has picked it up.
bool video_thread_frame_pending(void *data)
{
    thread_video_t *thr = as_thread(data);
    if (!thr)
        return false;
    mutex_lock(thr->lock);
    bool pending = thr->frame.updated;
    mutex_unlock(thr->lock);
    return pending;
}

// Either pointer may be null if that number is not wanted; without a running wrapper both counts
// are 0.
void video_thread_get_stats(void *data, unsigned *pushed, unsigned *dropped)
{
    thread_video_t *thr = as_thread(data);
    if (pushed)
        *pushed = thr ? thr->hit_count : 0;
    if (dropped)
        *dropped = thr ? thr->miss_count : 0;
}
