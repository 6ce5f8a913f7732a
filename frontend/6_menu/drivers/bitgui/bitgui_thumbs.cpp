// bitgui's pictures: playlist thumbnails (found, loaded in the background, shrunk and packed into
// 16-bit pixels, drawn inline beside the list or alone over the screen) and the particle effects
// drawn over the background.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <formats/image.h>
#include <gfx/scaler/scaler.h>
#include <lists/file_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "1_base/tasks/task_image.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/task_pl_thumbnail_download.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/drivers/bitgui/bitgui.h"
#include "winrt/storage/vfs_uwp.h"

// ---- Random source ---------------------------------------------------------------------------

static uint32_t g_rand_state = 1;

// A given seed gives the same run of numbers, as the state is one shared 32-bit value that each
// effect below draws from in turn.
void bitgui_rand_seed(unsigned seed)
{
    g_rand_state = seed;
}

int bitgui_rand(void)
{
    // The product is meant to wrap at 32 bits. The result comes from bits 16 to 30, so it runs
    // from 0 to 32767: state 1 becomes 1103527590 and yields 16838.
    g_rand_state = g_rand_state * 1103515245u + 12345u;
    return (int)((g_rand_state >> 16) & 0x7FFF);
}

// ---- Thumbnails ------------------------------------------------------------------------------

void bitgui_thumbnail_clear(bitgui_thumbnail_t *t)
{
    t->width = t->height = 0;
    t->valid = false;
    t->path[0] = '\0';
}

// Also true while a right-side picture is still queued, so the fullscreen view counts as shown
// before its pixels have arrived.
bool bitgui_fullscreen_shown(const bitgui_state_t *st)
{
    return st->show_fullscreen_thumbnail && st->entry_has_thumbnail &&
           (st->fs_thumbnail.valid || st->thumbnail_queue_size > 0);
}

// The flag is read under the display lock and copied out, so the lock is released before the
// caller starts its image load.
static bool video_uses_rgba(void)
{
    video_display_lock();
    bool rgba = video_state_get_ptr()->use_rgba;
    video_display_unlock();
    return rgba;
}

// Side 0 is the right picture, any other value the left. A mode of 2 or more asks for the picture
// whatever the settings say, mode 0 leaves it to the menu setting for that side, and mode 1 turns
// it off.
static bool side_wanted(const thumbnail_path_data_t *d, int side, const settings_t *s)
{
    const int mode = side == 0 ? d->right_mode : d->left_mode;
    if (mode >= 2)
        return true;
    if (mode == 0)
        return (side == 0 ? s->uints.menu_thumbnails : s->uints.menu_left_thumbnails) != 0;
    return false;
}

// Returns true when the picture is loading or was already asked for, and false when there is no
// path, no file or no task. Only a file that can't be found sets missing, which lets the caller
// tell that case from a load that failed to start.
static bool bitgui_thumbnail_request(bitgui_state_t *, bitgui_thumbnail_t *thumb, unsigned side,
                                     unsigned *queue, const char *path, bool *missing)
{
    if (!path || !*path)
    {
        bitgui_thumbnail_clear(thumb);
        return false;
    }
    // The stored path marks what was last asked for, so selecting the same entry again neither
    // reloads the file nor blanks the picture. Clearing the thumbnail is therefore what forces a
    // reload.
    if (std::strcmp(thumb->path, path) == 0)
        return true;
    // Clearing first drops the valid flag, so the previous entry's picture isn't drawn under the
    // new path while the new one loads.
    bitgui_thumbnail_clear(thumb);
    std::snprintf(thumb->path, sizeof(thumb->path), "%s", path);
    if (!vfs_uwp_stat(path, nullptr))
    {
        *missing = true;
        return false;
    }
    // The channel order is settled here, at request time. The callback carries the side, and the
    // queue counter goes up only once the task is accepted, to be matched by one decrement when
    // the result comes in.
    if (task_push_image_load(path, video_uses_rgba(), 0,
                             side ? menu_left_thumbnail_loaded : menu_thumbnail_loaded, nullptr))
    {
        (*queue)++;
        return true;
    }
    return false;
}

// In fullscreen view the right path loads into the fullscreen buffer and the left path is skipped.
// Both right-side buffers share one queue counter, so a request for one also outdates a pending
// request for the other.
void bitgui_thumbnails_load(bitgui_state_t *st, bool on_demand)
{
    thumbnail_path_data_t *d = st->thumbnail_path_data;
    bool missing = false;
    if (d && *d->right_path)
        st->entry_has_thumbnail = bitgui_thumbnail_request(
            st, st->show_fullscreen_thumbnail ? &st->fs_thumbnail : &st->thumbnail, 0,
            &st->thumbnail_queue_size, d->right_path, &missing);
    if (d && !st->show_fullscreen_thumbnail && *d->left_path)
        st->entry_has_left_thumbnail = bitgui_thumbnail_request(
            st, &st->left_thumbnail, 1, &st->left_thumbnail_queue_size, d->left_path, &missing);
    // Cleared even when nothing could be loaded, so a delayed request is carried out once and not
    // retried on later frames.
    st->thumbnail_load_pending = false;
    st->force_redraw = true;
    // The download is asked for only after a file was found missing, and it needs a system name.
    if (missing && on_demand && d && *d->system)
        task_push_pl_entry_thumbnail_download(d->system, menu_playlist_get_cached(),
                                              (unsigned)menu_state_get_ptr()->selection_ptr, false,
                                              true);
}

// Works out the picture paths for the selected entry, then loads them at once or leaves a timed
// request. The has-thumbnail flags are reset before the early returns, so leaving a playlist or
// turning pictures off doesn't keep the last entry's state.
void bitgui_thumbnails_scan(bitgui_state_t *st, bool force)
{
    settings_t *s = host_settings();
    st->entry_has_thumbnail = st->entry_has_left_thumbnail = false;
    st->thumbnail_load_pending = false;
    if (!s || !st->thumbnail_path_data)
        return;
    if (!(st->show_fullscreen_thumbnail || s->bools.bitgui_inline_thumbnails) || !st->is_playlist)
        return;
    menu_state_t *ms = menu_state_get_ptr();
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t sel = ms->selection_ptr, index = sel;
    playlist_t *playlist = nullptr;
    // For this entry type the position in the playlist comes from the entry itself, as it can
    // differ from the row in the displayed list. For other types the playlist stays null and the
    // row number is used.
    if (list && sel < list->size && list->list[sel].type == 32)
    {
        playlist = menu_playlist_get_cached();
        index = list->list[sel].entry_idx;
    }
    thumbnail_path_data_t *d = st->thumbnail_path_data;
    if (!thumbnail_set_content_playlist(d, playlist, index))
        return;
    bool any = false;
    // The path is updated only for a side that is wanted. The left side also needs inline
    // thumbnails, since the fullscreen view shows just the right picture.
    if (side_wanted(d, 0, s) && thumbnail_update_path(d, 0))
        any = true;
    if (s->bools.bitgui_inline_thumbnails && side_wanted(d, 1, s) && thumbnail_update_path(d, 1))
        any = true;
    if (!any)
        return;
    if (s->uints.bitgui_thumbnail_delay == 0 || force)
        bitgui_thumbnails_load(st, s->bools.network_on_demand_thumbnails);
    else
    {
        // Only the request and its time are recorded here. Each new scan restarts the wait, so
        // scrolling quickly through a list doesn't start a load for each row passed.
        st->thumbnail_load_pending = true;
        st->thumbnail_request_time = ms->current_time;
    }
}

// Fits the source into max_w by max_h with its proportions kept. On success the caller owns
// out->pixels and must release it with free; on failure out is left untouched.
bool bitgui_image_downscale(unsigned method, unsigned max_w, unsigned max_h,
                            const texture_image *src, texture_image *out)
{
    if (!src || !src->pixels || !src->width || !src->height || !max_w || !max_h)
        return false;
    const unsigned sw = src->width, sh = src->height;
    unsigned w, h;
    // The relatively longer side takes its full limit and the other follows: 512x384 into 100x100
    // compares 1.33 with 1, so the width becomes 100 and the height 100 * 384 / 512 = 75.
    if ((float)sw / (float)sh > (float)max_w / (float)max_h)
    {
        w = max_w;
        h = (unsigned)((uint64_t)max_w * sh / sw);
        // A very flat picture would round down to no rows: 2000x1 into 100x100 gives 100 * 1 /
        // 2000 = 0, which is raised to 1 so that the divisions below stay valid.
        h = h < 1 ? 1 : h > max_h ? max_h : h;
    }
    else
    {
        h = max_h;
        w = (unsigned)((uint64_t)max_h * sw / sh);
        w = w < 1 ? 1 : w > max_w ? max_w : w;
    }
    uint32_t *px = (uint32_t *)std::calloc((size_t)w * h, sizeof(uint32_t));
    if (!px)
        return false;
    if (method == 0)
    {
        // Method 0 picks the nearest source pixel with 16.16 fixed-point steps. From 512 to 100
        // columns the step is 335544, so column 99 reads source column 506. The steps round down,
        // so the last index stays inside the source.
        const uint64_t ys = ((uint64_t)sh << 16) / h, xs = ((uint64_t)sw << 16) / w;
        for (unsigned y = 0; y < h; y++)
        {
            const uint32_t *row = src->pixels + (size_t)((y * ys) >> 16) * sw;
            for (unsigned x = 0; x < w; x++)
                px[(size_t)y * w + x] = row[(x * xs) >> 16];
        }
    }
    else
    {
        // Strides are in bytes, hence four per pixel. Method 1 filters bilinearly and any higher
        // number uses the slower sinc filter.
        scaler_ctx ctx{};
        ctx.in_width = (int)sw;
        ctx.in_height = (int)sh;
        ctx.in_stride = (int)(sw * 4);
        ctx.out_width = (int)w;
        ctx.out_height = (int)h;
        ctx.out_stride = (int)(w * 4);
        ctx.in_format = SCALER_PIXEL_ARGB8888;
        ctx.out_format = SCALER_PIXEL_ARGB8888;
        ctx.filter_kind = method == 1 ? SCALER_FILTER_BILINEAR : SCALER_FILTER_SINC;
        if (!scaler_ctx_generate(&ctx))
        {
            // The context is released after a failed setup too, as some of its tables may already
            // have been allocated.
            scaler_ctx_release(&ctx);
            std::free(px);
            return false;
        }
        scaler_ctx_scale(&ctx, px, src->pixels);
        scaler_ctx_release(&ctx);
    }
    out->pixels = px;
    out->width = w;
    out->height = h;
    // Scaling leaves the channel order alone, so the flag must travel with the pixels for the
    // later conversion to be right.
    out->supports_rgba = src->supports_rgba;
    return true;
}

// Swaps the lowest and third bytes and keeps alpha and green in place: 0xFF112233 becomes
// 0xFF332211. Pixels already in ARGB order pass through unchanged.
static inline uint32_t to_argb(uint32_t px, bool rgba)
{
    return rgba ? (px & 0xFF00FF00u) | ((px & 0xFFu) << 16) | ((px >> 16) & 0xFFu) : px;
}

// Turns a loaded image into the 16-bit pixels that the draw functions copy. The image stays the
// caller's; only the scaled copy made here is freed.
void bitgui_thumbnail_process(bitgui_state_t *st, bitgui_thumbnail_t *thumb, unsigned *queue,
                              const texture_image *image)
{
    // The count drops before the image is checked, so an unusable one still settles its request.
    // With two requests pending, the first arrival lowers the count to 1 and is dropped, and the
    // second lowers it to 0 and is kept.
    if (*queue > 0)
    {
        (*queue)--;
        // A newer request for this side is on its way: only the last one is shown.
        if (*queue > 0)
            return;
    }
    if (!image || !image->pixels || !image->width || !image->height || !thumb->data)
        return;
    texture_image scaled{};
    const texture_image *pic = image;
    // Smaller pictures keep their own size and are never enlarged. After this step the picture is
    // within max_width by max_height, which is the room that thumb->data must have.
    if (image->width > thumb->max_width || image->height > thumb->max_height)
    {
        settings_t *s = host_settings();
        if (!bitgui_image_downscale(s ? s->uints.bitgui_thumbnail_downscaler : 0, thumb->max_width,
                                    thumb->max_height, image, &scaled))
            return;
        pic = &scaled;
    }
    thumb->width = pic->width;
    thumb->height = pic->height;
    const size_t n = (size_t)pic->width * pic->height;
    for (size_t i = 0; i < n; i++)
        thumb->data[i] = bitgui_pack(to_argb(pic->pixels[i], pic->supports_rgba));
    // Set only after the size and pixels are in place, because the draw functions take this flag
    // as leave to read them.
    thumb->valid = true;
    st->force_redraw = true;
    // The pointer is still null when no scaling was needed, and free accepts that.
    std::free(scaled.pixels);
}

// Receives finished image loads and hands them on by kind. Null data means a failed load and
// returns false.
bool bitgui_load_image(void *userdata, void *data, menu_image_kind_t kind)
{
    bitgui_state_t *st = (bitgui_state_t *)userdata;
    settings_t *s = host_settings();
    const texture_image *image = (const texture_image *)data;
    if (!st || !s)
        return false;
    if (!image)
    {
        // A failed load must still be counted off. Otherwise the counter would never return to
        // zero, and later pictures for that side would be dropped as outdated.
        unsigned *q = kind == MENU_IMAGE_THUMBNAIL        ? &st->thumbnail_queue_size
                      : kind == MENU_IMAGE_LEFT_THUMBNAIL ? &st->left_thumbnail_queue_size
                                                          : nullptr;
        if (q && *q > 0)
            (*q)--;
        return false;
    }
    switch (kind)
    {
        case MENU_IMAGE_WALLPAPER:
            bitgui_wallpaper_process(st, image);
            break;
        case MENU_IMAGE_THUMBNAIL:
            // The view at the time of arrival decides which buffer is filled, not the view at the
            // time of the request.
            if (st->show_fullscreen_thumbnail)
                bitgui_thumbnail_process(st, &st->fs_thumbnail, &st->thumbnail_queue_size, image);
            else if (!s->bools.bitgui_inline_thumbnails)
            {
                // With inline pictures off the image is discarded, but its request is still
                // counted off.
                if (st->thumbnail_queue_size > 0)
                    st->thumbnail_queue_size--;
            }
            else
                bitgui_thumbnail_process(st, &st->thumbnail, &st->thumbnail_queue_size, image);
            break;
        case MENU_IMAGE_LEFT_THUMBNAIL:
            bitgui_thumbnail_process(st, &st->left_thumbnail, &st->left_thumbnail_queue_size,
                                     image);
            break;
        default:
            break;
    }
    return true;
}

// Centres the picture in the frame and crops it evenly where it is larger. The size check matters
// because W is also used as the row length of the frame buffer.
void bitgui_draw_fullscreen_thumbnail(bitgui_state_t *st, unsigned W, unsigned H)
{
    const bitgui_thumbnail_t *t = &st->fs_thumbnail;
    if (!t->valid || !t->data || !st->frame_buf.data || W != st->frame_buf.width ||
        H != st->frame_buf.height)
        return;
    const unsigned iw = t->width, ih = t->height;
    // On each axis one of the two offsets is zero. In a frame 320 wide, a 256-pixel picture starts
    // at x 32, while a 400-pixel one skips its first 40 columns and shows 320.
    const unsigned x0 = iw < W ? (W - iw) / 2 : 0, y0 = ih < H ? (H - ih) / 2 : 0;
    const unsigned sx = iw > W ? (iw - W) / 2 : 0, sy = ih > H ? (ih - H) / 2 : 0;
    const unsigned cw = iw < W ? iw : W, chh = ih < H ? ih : H;
    for (unsigned y = 0; y < chh; y++)
        std::memcpy(st->frame_buf.data + (size_t)(y0 + y) * W + x0,
                    t->data + (size_t)(sy + y) * iw + sx, cw * sizeof(uint16_t));
    // A side's shadow is drawn only where the picture is smaller than the frame on that axis, as a
    // picture that fills it leaves no margin to darken.
    if (st->shadow_enable)
    {
        if (iw < W)
            bitgui_fill_rect(st->frame_buf.data, W, H, x0 + iw, y0 + 2, W - iw < 2 ? W - iw : 2,
                             ih + 2 >= H ? H - 2 : ih, st->colors.shadow);
        if (ih < H)
            bitgui_fill_rect(st->frame_buf.data, W, H, x0 + 2, y0 + ih, iw + 2 >= W ? W - 2 : iw,
                             H - ih < 2 ? H - ih : 2, st->colors.shadow);
    }
}

// Draws one picture at the right edge of the text area, in the upper or lower slot. A picture that
// doesn't fit is left out whole, not clipped.
void bitgui_draw_mini_thumbnail(bitgui_state_t *st, bitgui_thumbnail_t *t, unsigned side,
                                unsigned W, unsigned H)
{
    settings_t *s = host_settings();
    if (!s || !t->valid || !t->data || !st->frame_buf.data || W != st->frame_buf.width ||
        H != st->frame_buf.height)
        return;
    const unsigned taw = st->term_width * st->font_width_stride,
                   tah = st->term_height * st->font_height_stride;
    // Both pictures are centred in a column as wide as the wider one, so they line up above each
    // other even when their widths differ.
    unsigned maxw = 0;
    if (st->thumbnail.valid)
        maxw = st->thumbnail.width;
    if (st->left_thumbnail.valid && st->left_thumbnail.width > maxw)
        maxw = st->left_thumbnail.width;
    const unsigned iw = t->width, ih = t->height, mh = t->max_height;
    // These checks also protect the unsigned subtractions below, which would wrap to huge offsets
    // if a picture were larger than its slot.
    if (taw < maxw || tah < ih || mh < ih)
        return;
    // With a text area 300 wide, a column of 100 and a picture of 60, the picture starts 300 - 20
    // - 60 = 220 from the left, which leaves 20 pixels on either side.
    const unsigned x = st->term_start_x + taw - (maxw - iw) / 2 - iw;
    // Side 0 goes on top unless the swap setting is on, which exchanges the two slots.
    const bool top = (side == 0) != s->bools.bitgui_swap_thumbnails;
    const unsigned y =
        top ? st->term_start_y + (mh - ih) / 2 : st->term_start_y + tah - (mh - ih) / 2 - ih;
    if (x + iw > W || y + ih > H)
        return;
    for (unsigned row = 0; row < ih; row++)
        std::memcpy(st->frame_buf.data + (size_t)(y + row) * W + x, t->data + (size_t)row * iw,
                    iw * sizeof(uint16_t));
    if (st->shadow_enable)
    {
        bitgui_fill_rect(st->frame_buf.data, W, H, x + iw, y + 1, 1, ih, st->colors.shadow);
        bitgui_fill_rect(st->frame_buf.data, W, H, x + 1, y + ih, iw, 1, st->colors.shadow);
    }
}

// The flag is flipped first, because both the choice of buffer to clear and the scan go by the new
// view.
void bitgui_toggle_fullscreen_thumbnail(bitgui_state_t *st)
{
    settings_t *s = host_settings();
    st->show_fullscreen_thumbnail = !st->show_fullscreen_thumbnail;
    // The buffer of the view being left is cleared along with its path, so returning to that view
    // loads the picture again. The scan is forced, so the switch doesn't wait for the thumbnail
    // delay.
    if (s && s->bools.bitgui_inline_thumbnails)
        bitgui_thumbnail_clear(st->show_fullscreen_thumbnail ? &st->thumbnail : &st->fs_thumbnail);
    bitgui_thumbnails_scan(st, true);
}

// Forces a reload of the current entry's pictures, for instance once their files have changed. All
// three paths must be cleared, or the request would take an equal path as already handled and do
// nothing.
void bitgui_refresh_thumbnail_image(void *data, unsigned)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    settings_t *s = host_settings();
    if (!st || !s || !st->thumbnail_path_data)
        return;
    if (!(st->show_fullscreen_thumbnail || s->bools.bitgui_inline_thumbnails))
        return;
    if (!side_wanted(st->thumbnail_path_data, 0, s) && !side_wanted(st->thumbnail_path_data, 1, s))
        return;
    bitgui_thumbnail_clear(&st->fs_thumbnail);
    bitgui_thumbnail_clear(&st->thumbnail);
    bitgui_thumbnail_clear(&st->left_thumbnail);
    if (st->is_playlist)
        bitgui_thumbnails_scan(st, true);
}

// ---- Particles -------------------------------------------------------------------------------

static const uint8_t rain_lengths[60] = {
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 9, 9, 10};

// Scales the number of drops with the width: 426 pixels give 217. Init and update both use it, so
// the drops that are moved are those that were set up for the same width.
static unsigned rain_count(unsigned width)
{
    unsigned n = (unsigned)((float)width / 426.0f * 0.85f * 256.0f);
    return n > (unsigned)BITGUI_PARTICLES ? (unsigned)BITGUI_PARTICLES : n;
}

// For rain, a and b are the position, c the length and d the fall speed. Columns are multiples of
// 3 and drops are drawn 2 wide, which keeps a one-pixel gap between neighbouring columns.
static void rain_drop(bitgui_particle_t *p, unsigned W, unsigned H)
{
    unsigned third = W / 3 ? W / 3 : 1;
    p->a = (float)((unsigned)bitgui_rand() % third * 3);
    p->b = (float)((unsigned)bitgui_rand() % (H ? H : 1));
    // The table weights the choice towards short drops: 13 of its 60 entries are 2 and just one is
    // 10.
    p->c = (float)rain_lengths[(unsigned)bitgui_rand() % 60];
    // Longer drops fall faster, with a random factor from 0.5 to 1.245: a length of 6 gives a
    // speed between 0.25 and about 0.62.
    p->d = p->c / 12.0f * ((float)((unsigned)bitgui_rand() % 150) / 200.0f + 0.5f);
}

// For the vortex, a is the distance from the centre, b the angle in radians, c the inward speed
// and d the turning speed. The added 1 keeps a new particle off the centre.
static void vortex_particle(bitgui_particle_t *p, float R)
{
    p->a = (float)bitgui_rand() / 32767.0f * R + 1.0f;
    p->b = (float)bitgui_rand() / 32767.0f * 2.0f * 3.14159265f;
    p->c = (float)((unsigned)bitgui_rand() % 100 + 1) * 0.001f;
    p->d = ((float)((unsigned)bitgui_rand() % 50 + 1) / 200.0f + 0.1f) * 0.008726646f;
}

// For stars, a and b are the position before projection, c the depth, which starts at W, and d the
// approach speed, from 1.0 to 1.19. W and H must not be zero, which both callers check.
static void star_particle(bitgui_particle_t *p, unsigned W, unsigned H)
{
    p->a = (float)((unsigned)bitgui_rand() % W);
    p->c = (float)W;
    p->b = (float)((unsigned)bitgui_rand() % H);
    p->d = (float)((unsigned)bitgui_rand() % 20) * 0.01f + 1.0f;
}

// Fills the four floats of each particle with the meaning that the chosen effect gives them, so it
// must run again when the effect or the frame size changes.
void bitgui_particles_init(bitgui_state_t *st, unsigned W, unsigned H)
{
    if (!st || !W || !H)
        return;
    const float R = std::sqrt((float)(W * W + H * H)) * 0.5f;
    switch (st->particle_effect)
    {
        case 1:
        case 2:
            for (auto &p : st->particles)
            {
                p.a = (float)((unsigned)bitgui_rand() % W);
                p.b = (float)((unsigned)bitgui_rand() % H);
                // These starting drifts are wider than the update allows, which clamps them to its
                // own limits on the first frame.
                p.c = (float)((int)((unsigned)bitgui_rand() % 64) - 16) * 0.1f;
                p.d = (float)((int)((unsigned)bitgui_rand() % 64) - 48) * 0.1f;
            }
            break;
        case 3:
            for (unsigned i = 0; i < rain_count(W); i++)
                rain_drop(&st->particles[i], W, H);
            break;
        case 4:
            for (auto &p : st->particles)
                vortex_particle(&p, R);
            break;
        case 5:
            for (auto &p : st->particles)
                star_particle(&p, W, H);
            break;
        default:
            break;
    }
}

static float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Moves and draws the particles in one pass, straight into the frame buffer, so what is drawn
// after this call covers them.
void bitgui_particles_update(bitgui_state_t *st, unsigned W, unsigned H)
{
    settings_t *s = host_settings();
    if (!st || !s || !st->frame_buf.data || W != st->frame_buf.width || H != st->frame_buf.height ||
        !W || !H)
        return;
    if (st->screensaver_active && !s->bools.bitgui_particle_effect_screensaver)
        return;
    const uint16_t color =
        st->screensaver_active ? st->colors.particle_dimmed : st->colors.particle;
    // A speed of zero or nearly so counts as 1.0, so the setting can't freeze the effect.
    const float speed = s->floats.bitgui_particle_effect_speed > 0.0001f
                            ? s->floats.bitgui_particle_effect_speed
                            : 1.0f;
    // One step equals a frame at 60 per second. A frame that took 33.3 ms gives 2 at normal speed,
    // so the motion keeps its pace when frames are slow.
    const float sf = speed * anim_frame_delta_ms() / 16.666668f;
    uint16_t *fb = st->frame_buf.data;
    const int w = (int)W, h = (int)H;
    switch (st->particle_effect)
    {
        case 1:
        case 2:
            for (unsigned i = 0; i < BITGUI_PARTICLES; i++)
            {
                bitgui_particle_t &p = st->particles[i];
                // The sideways change runs from -0.09 to 0.06 and the downward one from -0.07 to
                // 0.08, so flakes wander but tend left and down within the clamped limits.
                p.c = clampf(p.c + (float)((int)((unsigned)bitgui_rand() % 16) - 9) * 0.01f, -0.4f,
                             0.1f);
                p.d = clampf(p.d + (float)((int)((unsigned)bitgui_rand() % 16) - 7) * 0.01f, -0.1f,
                             0.4f);
                // The remainder keeps its sign: at a width of 320, 320.5 wraps to 0.5, but -0.5
                // stays negative and is dealt with after the draw.
                p.a = (float)std::fmod((double)p.a + (double)p.c * sf, (double)W);
                p.b = (float)std::fmod((double)p.b + (double)p.d * sf, (double)H);
                int size = 1;
                // The index fixes the size, so a flake doesn't change size between frames. In each
                // group of eight, 0, 1, 4 and 5 are 2 pixels wide, 2, 3 and 6 are 1, and 7 is 3.
                if (st->particle_effect == 2)
                    size = !(i & 2) ? 2 : (i % 8 == 7 ? 3 : 1);
                if (!bitgui_fill_rect_signed(fb, w, h, (int)p.a, (int)p.b, size, size, color))
                {
                    // A flake that left by the left or top edge comes back at the opposite one: -3
                    // becomes 317 at a width of 320.
                    if (p.a < 0)
                        p.a += (float)W;
                    if (p.b < 0)
                        p.b += (float)H;
                }
            }
            break;
        case 3:
            for (unsigned i = 0; i < rain_count(W); i++)
            {
                bitgui_particle_t &p = st->particles[i];
                bool drawn =
                    bitgui_fill_rect_signed(fb, w, h, (int)p.a, (int)p.b, 2, (int)p.c, color);
                p.b += sf * p.d;
                if (!drawn)
                {
                    // The new drop comes with a random height, which is overwritten so that it
                    // falls in from the top instead of appearing in mid-screen.
                    rain_drop(&p, W, H);
                    p.b = 0;
                }
            }
            break;
        case 4:
        {
            const float R = std::sqrt((float)(W * W + H * H)) * 0.5f;
            for (auto &p : st->particles)
            {
                // Size grows with distance from the centre, from 1 pixel there to 5 at distance R.
                int size = (int)((1.0f - (R - p.a) / R) * 3.5f + 0.5f) + 1;
                int x = (int)(std::cos(p.b) * p.a) + w / 2, y = (int)(std::sin(p.b) * p.a) + h / 2;
                bitgui_fill_rect_signed(fb, w, h, x, y, size, size, color);
                float dr = sf * p.c, da = sf * p.d;
                if (p.a > 0 && p.a < (float)H)
                {
                    // Particles speed up as they near the centre. At half of H, f is 0.5, so the
                    // inward step is multiplied by 5 and the turn by 2.5.
                    float f = ((float)H - p.a) / (float)H;
                    dr *= 8.0f * f + 1.0f;
                    da *= 6.0f * f * f + 1.0f;
                }
                p.b += da;
                p.a -= dr;
                if (p.a <= 0)
                    vortex_particle(&p, R);
            }
            break;
        }
        case 5:
            for (auto &p : st->particles)
            {
                // The depth is a divisor below, so a star that has none left is replaced before
                // the projection and skipped for this frame.
                if (p.c <= 0)
                {
                    star_particle(&p, W, H);
                    continue;
                }
                // Dividing by depth spreads stars outward from the centre as they approach: at
                // depth W the factor is 2 and the size 1, at a quarter of W they are 8 and 4.
                const float factor = 2.0f * (float)W / p.c;
                const int size = (int)(2.0f * (float)W / (2.0f * p.c));
                int x = (int)((p.a - (float)(W / 2)) * factor) + (int)(W / 2);
                int y = (int)((p.b - (float)(H / 2)) * factor) + (int)(H / 2);
                bool drawn = bitgui_fill_rect_signed(fb, w, h, x, y, size, size, color);
                p.c -= sf * p.d;
                // A star starts afresh once it is off the screen, has reached the viewer or has
                // grown beyond 16 pixels.
                if (!drawn || p.c <= 0 || size > 16)
                    star_particle(&p, W, H);
            }
            break;
        default:
            break;
    }
    // The border is drawn again because the particles have just been painted over it.
    if (st->border_enable && !st->wallpaper_shown && !st->screensaver_active)
        bitgui_draw_border(st, fb, W, H);
}
