// Thumbnail requests, streaming and drawing.
#include "5_host/content/thumbnail.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <compat/strl.h>
#include <file/file_path.h>
#include <formats/image.h>
#include <queues/task_queue.h>
#include <string/stdstring.h>

#include "1_base/tasks/task_image.h"
#include "5_host/content/task_pl_thumbnail_download.h"
#include "5_host/content/thumbnail_path.h"

namespace
{

// Takes a thumbnail from a file path to a picture on screen. A request resets the thumbnail and
// starts an image decode, handle_upload turns the decoded pixels into a texture, thumbnail_fade_in
// raises its alpha, and thumbnail_draw fits it into a box. The streaming functions take the
// elapsed time on each call and make the request once an UNKNOWN thumbnail has been on screen long
// enough. The shared state holds the timings and a list id; each decode carries the id it started
// under, so results for an earlier list are dropped. Textures and animation go through installed
// tables, which may be null.
struct thumbnail_state_t
{
    uint64_t list_id;
    float stream_delay;
    float fade_duration;
    bool fade_missing;
};

thumbnail_state_t thumb_state = {0, 83.333336f, 166.66667f, false};
// Null until a table is installed and again after it is taken away, so every use checks both the
// table and the entry it needs.
const thumbnail_video_ops *video_ops;
void *video_data;
const thumbnail_anim_ops *anim_ops;
// Image name of the last on-demand download, kept so that repeated requests for the same missing
// picture do not start a download each time.
char last_download_name[4096];

// Travels with one decode. push_image allocates it and frees it if the task cannot start; after
// that handle_upload owns it.
struct thumbnail_upload_request
{
    uint64_t list_id;
    // Borrowed pointer: it is followed only while list_id still matches, so the thumbnail must
    // outlive the request or thumbnail_cancel_pending must run first.
    thumbnail_t *thumbnail;
};

void fade_done(void *userdata)
{
    ((thumbnail_t *)userdata)->fading = false;
}

// Completion callback of the decode. It owns both the image and the request and frees them whether
// or not the result is still wanted.
void handle_upload(queued_task *, void *task_data, void *user_data, const char *)
{
    texture_image *image = (texture_image *)task_data;
    thumbnail_upload_request *req = (thumbnail_upload_request *)user_data;
    // The id is compared before the thumbnail is touched, because after a cancel the pointer may
    // no longer be valid. The PENDING test then drops results for a thumbnail that scrolled away
    // and went back to UNKNOWN.
    bool current = req && req->list_id == thumb_state.list_id &&
                   req->thumbnail->status == THUMBNAIL_STATUS_PENDING;
    if (current)
    {
        thumbnail_t *t = req->thumbnail;
        thumbnail_reset(t);
        // MISSING is the outcome unless the upload below succeeds, which covers a failed decode,
        // an empty image and absent video operations alike.
        t->status = THUMBNAIL_STATUS_MISSING;
        if (image && image->width && image->height && video_ops && video_ops->texture_load &&
            video_ops->texture_load(video_data, image, 2, &t->texture))
        {
            t->width = image->width;
            t->height = image->height;
            t->status = THUMBNAIL_STATUS_AVAILABLE;
        }
    }
    if (image)
    {
        std::free(image->pixels);
        std::free(image);
    }
    if (current)
        thumbnail_fade_in(req->thumbnail);
    std::free(req);
}

bool push_image(const char *path, thumbnail_t *thumbnail, unsigned upscale_threshold)
{
    thumbnail_upload_request *req = (thumbnail_upload_request *)std::calloc(1, sizeof(*req));
    if (!req)
        return false;
    req->list_id = thumb_state.list_id;
    req->thumbnail = thumbnail;
    // The pixel order is asked for before decoding, so the decoder can write pixels in the layout
    // the driver takes. Without video operations it is false.
    bool rgba = video_ops && video_ops->rgba && video_ops->rgba(video_data);
    if (!task_push_image_load(path, rgba, upscale_threshold, handle_upload, req))
    {
        std::free(req);
        return false;
    }
    thumbnail->status = THUMBNAIL_STATUS_PENDING;
    return true;
}

// Ends a stream whose playlist entry cannot be used. The status leaves UNKNOWN, so the next frame
// does not try again. Alpha is set after the reset, which zeroes it.
void set_missing_visible(thumbnail_t *t)
{
    thumbnail_reset(t);
    t->status = THUMBNAIL_STATUS_MISSING;
    t->alpha = 1.0f;
}

} // namespace

// Keeps the pointers, not copies, so the table must stay alive until it is replaced or cleared.
void thumbnail_set_video_ops(const thumbnail_video_ops *ops, void *data)
{
    video_ops = ops;
    video_data = data;
}

void thumbnail_set_anim_ops(const thumbnail_anim_ops *ops)
{
    anim_ops = ops;
}

// Drops the texture and any running fade but leaves status alone; callers set the status that fits
// right afterwards.
void thumbnail_reset(thumbnail_t *t)
{
    if (!t)
        return;
    if (t->texture && video_ops && video_ops->texture_unload)
        video_ops->texture_unload(video_data, &t->texture);
    // The animation writes to alpha through its address, so it has to be stopped before alpha is
    // zeroed, or it would go on changing the value.
    if (t->fading && anim_ops && anim_ops->kill_by_tag)
        anim_ops->kill_by_tag(&t->alpha);
    t->texture = 0;
    t->width = t->height = 0;
    t->alpha = 0.0f;
    t->delay_timer = 0.0f;
    t->fading = false;
}

void thumbnail_fade_in(thumbnail_t *t)
{
    if (!t)
        return;
    // UNKNOWN and PENDING thumbnails have nothing to show yet, and a MISSING one fades only when
    // that option is on.
    if (!(t->status == THUMBNAIL_STATUS_AVAILABLE ||
          (t->status == THUMBNAIL_STATUS_MISSING && thumb_state.fade_missing)))
        return;
    if (thumb_state.fade_duration > 0.0f && anim_ops && anim_ops->push)
    {
        t->alpha = 0.0f;
        // Set before the push, because the push may call fade_done at once when no animation can
        // start; set afterwards, the flag would stay true with no fade running.
        t->fading = true;
        anim_ops->push(&t->alpha, 1.0f, thumb_state.fade_duration, fade_done, t);
    }
    else
        t->alpha = 1.0f;
}

void thumbnail_request(thumbnail_path_data_t *path_data, int id, playlist_t *playlist, size_t index,
                       thumbnail_t *thumbnail, unsigned upscale_threshold, bool download_on_demand)
{
    if (!path_data || !thumbnail)
        return;
    thumbnail_reset(thumbnail);
    // Assume failure first: only push_image moves the status on to PENDING, so every other way
    // through ends as MISSING.
    thumbnail->status = THUMBNAIL_STATUS_MISSING;
    if ((id == 0 || id == 1) && thumbnail_side_enabled(path_data, id))
    {
        bool built = thumbnail_update_path(path_data, id);
        const char *path = id == 0 ? path_data->right_path : path_data->left_path;
        // A path that was built may still name no file. That case, and not a disabled side, is
        // what can lead to a download.
        if (built && path_is_valid(path))
            push_image(path, thumbnail, upscale_threshold);
        else if (built && download_on_demand && playlist && path_data->image_name[0] &&
                 std::strcmp(path_data->image_name, last_download_name) != 0)
        {
            // Only the latest name is remembered: requests for A, A, B, A start downloads for the
            // first A, for B and for the last A.
            strlcpy_vexa__(last_download_name, path_data->image_name, sizeof(last_download_name));
            if (path_data->system[0])
                task_push_pl_entry_thumbnail_download(path_data->system, playlist, (unsigned)index,
                                                      false, true);
        }
    }
    // A pending thumbnail gets its fade from handle_upload once the texture exists.
    if (thumbnail->status != THUMBNAIL_STATUS_PENDING)
        thumbnail_fade_in(thumbnail);
}

void thumbnail_request_file(const char *file_path, thumbnail_t *thumbnail,
                            unsigned upscale_threshold)
{
    if (!thumbnail)
        return;
    thumbnail_reset(thumbnail);
    thumbnail->status = THUMBNAIL_STATUS_MISSING;
    if (string_is_empty(file_path) || !path_is_valid(file_path))
        return;
    push_image(file_path, thumbnail, upscale_threshold);
}

// Call once per frame for a single thumbnail. An on-screen one is requested once its delay has run
// out; an off-screen one gives up its texture and returns to UNKNOWN, ready to stream again.
void thumbnail_process_stream(thumbnail_path_data_t *path_data, float delta_time,
                              playlist_t *playlist, size_t index, thumbnail_t *t, bool on_screen,
                              unsigned upscale_threshold, bool download_on_demand)
{
    if (!t)
        return;
    if (on_screen)
    {
        if (t->status != THUMBNAIL_STATUS_UNKNOWN)
            return;
        t->delay_timer += delta_time;
        // The wait keeps entries that only scroll past from being loaded. With the default delay
        // of 83.33 and steps of 20, four calls reach 80 and wait, and the fifth reaches 100 and
        // requests.
        if (t->delay_timer <= thumb_state.stream_delay)
            return;
        if (path_data && playlist && thumbnail_set_content_playlist(path_data, playlist, index))
            thumbnail_request(path_data, 0, playlist, index, t, upscale_threshold,
                              download_on_demand);
        else
            set_missing_visible(t);
        return;
    }
    if (t->status == THUMBNAIL_STATUS_UNKNOWN)
        t->delay_timer = 0.0f;
    else
    {
        thumbnail_reset(t);
        t->status = THUMBNAIL_STATUS_UNKNOWN;
    }
}

// Streams both sides of one entry. Each side keeps its own timer, but the path data is filled once
// per call and shared by the two requests.
void thumbnail_process_streams(thumbnail_path_data_t *path_data, float delta_time,
                               playlist_t *playlist, size_t index, thumbnail_t *right,
                               thumbnail_t *left, bool on_screen, unsigned upscale_threshold,
                               bool download_on_demand)
{
    if (!right || !left)
        return;
    if (!on_screen)
    {
        for (thumbnail_t *t : {right, left})
        {
            if (t->status != THUMBNAIL_STATUS_UNKNOWN)
            {
                thumbnail_reset(t);
                t->status = THUMBNAIL_STATUS_UNKNOWN;
            }
            else
                t->delay_timer = 0.0f;
        }
        return;
    }
    bool right_due = false, left_due = false;
    if (right->status == THUMBNAIL_STATUS_UNKNOWN)
    {
        right->delay_timer += delta_time;
        right_due = right->delay_timer > thumb_state.stream_delay;
    }
    if (left->status == THUMBNAIL_STATUS_UNKNOWN)
    {
        left->delay_timer += delta_time;
        left_due = left->delay_timer > thumb_state.stream_delay;
    }
    // Leaving here avoids the playlist lookup on frames where neither side is due.
    if (!right_due && !left_due)
        return;
    if (path_data && playlist && thumbnail_set_content_playlist(path_data, playlist, index))
    {
        if (right_due)
            thumbnail_request(path_data, 0, playlist, index, right, upscale_threshold,
                              download_on_demand);
        if (left_due)
            thumbnail_request(path_data, 1, playlist, index, left, upscale_threshold,
                              download_on_demand);
        return;
    }
    if (right_due)
        set_missing_visible(right);
    if (left_due)
        set_missing_visible(left);
}

void thumbnail_draw(void *vdata, unsigned video_width, unsigned video_height, thumbnail_t *t,
                    float x, float y, unsigned width, unsigned height, int alignment, float alpha,
                    float scale_factor, const thumbnail_shadow_t *shadow)
{
    (void)vdata;
    if (!t || !width || !height || alpha <= 0.0f || scale_factor <= 0.0f || !video_ops ||
        !video_ops->draw_quad || t->status != THUMBNAIL_STATUS_AVAILABLE)
        return;
    // The caller's alpha and the fade progress multiply: 0.5 from the caller halfway through a
    // fade draws at 0.25.
    float draw_alpha = alpha * t->alpha;
    if (draw_alpha <= 0.0f)
        return;
    // Four vertices of four RGBA floats, so the alpha values sit at 3, 7, 11 and 15.
    float white[16];
    for (int i = 0; i < 16; i++)
        white[i] = 1.0f;
    if (draw_alpha < 1.0f)
        for (int i = 3; i < 16; i += 4)
            white[i] = draw_alpha;
    // Fits the picture into the box with its proportions kept. A 400x200 image in a 100x100 box is
    // wider than the box, so it becomes 100 wide and 100 / 400 * 200 = 50 high.
    float tw = (float)t->width, th = (float)t->height;
    float dw = 0.0f, dh = 0.0f;
    if (!t->width || !t->height)
        ;
    else if (tw / th > (float)width / (float)height)
    {
        dw = (float)width * scale_factor;
        dh = (float)width / tw * th * scale_factor;
    }
    else
    {
        dh = (float)height * scale_factor;
        dw = (float)height / th * tw * scale_factor;
    }
    // All early returns lie above this point, so blend_begin and blend_end stay paired.
    if (video_ops->blend_begin)
        video_ops->blend_begin(video_data);
    float px = x + ((float)width - dw) / 2.0f;
    // The caller's y runs down from the top while quads are placed from the bottom. With output
    // height 1000, y 100, a box 100 high and a picture 50 high, the result is 825, centred in the
    // box from 800 to 900.
    float py = (float)video_height - y - dh - ((float)height - dh) / 2.0f;
    // Each alignment replaces one axis only; the other keeps its centred position.
    switch (alignment)
    {
        case THUMBNAIL_ALIGN_TOP:
            py = (float)video_height - y - dh;
            break;
        case THUMBNAIL_ALIGN_BOTTOM:
            py = (float)video_height - y - (float)height;
            break;
        case THUMBNAIL_ALIGN_LEFT:
            px = x;
            break;
        case THUMBNAIL_ALIGN_RIGHT:
            px = x + (float)width - dw;
            break;
        default:
            break;
    }
    // Drawn before the picture so that it lies underneath, and faded along with it through
    // draw_alpha.
    if (shadow && shadow->type != THUMBNAIL_SHADOW_NONE && shadow->alpha > 0.0f)
    {
        float black[16] = {0};
        float a = shadow->alpha < 1.0f ? shadow->alpha * draw_alpha : draw_alpha;
        for (int i = 3; i < 16; i += 4)
            black[i] = a;
        float sx = px, sy = py, sw = dw, sh = dh;
        if (shadow->type == THUMBNAIL_SHADOW_OUTLINE)
        {
            sx -= (float)shadow->outline_width;
            sy -= (float)shadow->outline_width;
            // The origin moved out by one outline width, so the size grows by two to cover both
            // sides.
            sw += 2.0f * (float)shadow->outline_width;
            sh += 2.0f * (float)shadow->outline_width;
        }
        else
        {
            sx += shadow->drop_x;
            // Subtracted because quad coordinates grow upwards: a positive drop_y moves the shadow
            // down.
            sy -= shadow->drop_y;
        }
        if ((unsigned)sw && (unsigned)sh)
            video_ops->draw_quad(video_data, video_width, video_height, sx, sy, (unsigned)sw,
                                 (unsigned)sh, black, 0);
    }
    // Sizes are cut to whole pixels, so a side below one pixel becomes 0 and the quad is skipped.
    if ((unsigned)dw && (unsigned)dh)
        video_ops->draw_quad(video_data, video_width, video_height, px, py, (unsigned)dw,
                             (unsigned)dh, white, t->texture);
    if (video_ops->blend_end)
        video_ops->blend_end(video_data);
}

// Makes every decode in flight stale without waiting for it. Thumbnail statuses stay as they are,
// so one left PENDING is not streamed again until it returns to UNKNOWN.
void thumbnail_cancel_pending(void)
{
    thumb_state.list_id++;
}

// A negative value restores the default. Zero is kept and makes the first call with a positive
// time step request at once.
void thumbnail_set_stream_delay(float delay_ms)
{
    thumb_state.stream_delay = delay_ms < 0.0f ? 83.333336f : delay_ms;
}

// A negative value restores the default; zero turns fading off, and thumbnails then appear at full
// alpha.
void thumbnail_set_fade_duration(float duration_ms)
{
    thumb_state.fade_duration = duration_ms < 0.0f ? 166.66667f : duration_ms;
}

float thumbnail_get_fade_duration(void)
{
    return thumb_state.fade_duration;
}

void thumbnail_set_fade_missing(bool fade_missing)
{
    thumb_state.fade_missing = fade_missing;
}
