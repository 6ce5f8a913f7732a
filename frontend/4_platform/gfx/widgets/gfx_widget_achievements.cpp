// Achievement pop-ups (queued, shown one at a time at the top left), leaderboard trackers and
// challenge indicators (bottom right). The achievements module may call in from other threads, so
// each keeps its own lock; badge textures are loaded and unloaded outside the locks.
#include "4_platform/gfx/widgets/gfx_widgets.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <compat/strl.h>

#include "1_base/messages/messages.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// Pushes fill a ring of pop-ups, and the entry at read_index is drawn each frame while a chain of
// callbacks moves it: slide in, unfold, wait, fold, slide out, release, then start the next.
// Trackers and challenge indicators instead sit in arrays without gaps and are drawn until their
// id is removed. Setters, callbacks and frame hooks meet in popup and board, each guarded by its
// own lock. The init hooks create those locks, so they come before any push.
achievement_popup_state_t popup;
leaderboard_display_state_t board;
// Tint for the badges and icons; both frame hooks set its alpha to 1 before drawing.
float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// If the animation cannot be queued, the callback runs at once. Without that the chain would stop
// and the current pop-up would never be released, blocking those behind it.
void push_anim(float *subject, float target, void (*cb)(void *))
{
    anim_entry_t e = {
        subject, nullptr,        cb, widgets_state_get()->anim_tag, (float)WIDGETS_ANIM_MS,
        target,  EASING_OUT_QUAD};
    if (!anim_push(&e) && cb)
        cb(nullptr);
}

// Declared ahead because popup_end starts the next entry, which closes the cycle.
void popup_show(void);

// Takes the current entry out; the caller holds the lock and unloads the badge afterwards.
uintptr_t popup_release_current(void)
{
    achievement_popup_entry_t *e = &popup.queue[popup.read_index];
    uintptr_t badge = e->badge;
    std::free(e->title);
    // A null title is what marks a slot as empty, for the push, the frame hook and the clearing
    // loop alike.
    e->title = nullptr;
    e->badge = 0;
    popup.read_index = (popup.read_index + 1) % WIDGETS_POPUP_QUEUE;
    return badge;
}

// Last step of the chain. The next entry is started under the same lock as the release, so a push
// cannot slip in between, see an empty queue and start the animation a second time.
void popup_end(void *)
{
    uintptr_t badge;
    {
        widgets_lock_guard guard(popup.lock);
        badge = popup_release_current();
        if (popup.queue[popup.read_index].title)
            popup_show();
    }
    if (badge)
        video_driver_texture_unload(&badge);
}

// With the box folded, only the badge square is left, and it moves up by its full height to leave
// the screen.
void popup_fold_end(void *)
{
    push_anim(&popup.y, -(float)popup.height, popup_end);
}

void popup_timer_end(void *)
{
    push_anim(&popup.unfold, 0.0f, popup_fold_end);
}

// The timer starts together with the unfolding, not after it, so the waiting time includes the
// opening animation. No lock is taken here, since popup_show can reach this callback through
// push_anim while its caller holds it.
void popup_slide_end(void *)
{
    push_anim(&popup.unfold, 1.0f, nullptr);
    widgets_timer_start(&popup.timer, 4330.0f, popup_timer_end, nullptr);
}

// The caller holds the lock and the entry at read_index has a title. The width covers the wider of
// the two texts plus padding on both sides, so texts of 180 and 240 with a padding of 10 give 260.
// The square for the badge, as wide as the pop-up is high, comes on top of that.
void popup_show(void)
{
    widgets_state_t *state = widgets_state_get();
    popup.height = (uint32_t)(state->font_regular.line_height * 4.0f);
    int a = widgets_text_width(&state->font_regular, msg_text_get(MSG_ID_ACHIEVEMENT_UNLOCKED));
    int b = widgets_text_width(&state->font_regular, popup.queue[popup.read_index].title);
    popup.width = (uint32_t)(a > b ? a : b) + 2 * state->padding;
    popup.unfold = 0.0f;
    popup.y = -(float)popup.height;
    push_anim(&popup.y, 0.0f, popup_slide_end);
}

void popup_clear(void)
{
    // Still -1 when nothing was pushed since the init, so there is nothing to release.
    if (popup.read_index < 0)
        return;
    uintptr_t badges[WIDGETS_POPUP_QUEUE] = {};
    {
        widgets_lock_guard guard(popup.lock);
        // Each release moves read_index on, so the condition looks at the next slot every time.
        // The bound keeps n inside badges when the ring is full.
        for (int n = 0; n < WIDGETS_POPUP_QUEUE && popup.queue[popup.read_index].title; n++)
            badges[n] = popup_release_current();
    }
    for (uintptr_t &b : badges)
        if (b)
            video_driver_texture_unload(&b);
}

void popup_init(display_state_t *, anim_state_t *, bool, bool)
{
    // The memset would wipe the pointer, so an existing lock is carried over and a repeated init
    // does not make a second one.
    std::mutex *lock = popup.lock;
    std::memset(&popup, 0, sizeof(popup));
    popup.read_index = -1;
    // Made here, on the main thread: a first push may come from any thread.
    popup.lock = lock ? lock : new (std::nothrow) std::mutex();
}

void popup_free(void)
{
    // Clearing takes the lock, so it has to come before the delete.
    popup_clear();
    delete popup.lock;
    popup.lock = nullptr;
}

void popup_frame(void *data, widgets_state_t *state)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    if (popup.read_index < 0)
        return;
    widgets_lock_guard guard(popup.lock);
    const achievement_popup_entry_t *e = &popup.queue[popup.read_index];
    if (!e->title)
        return;
    display_state_t *display = state->display;
    void *ud = info->userdata;
    unsigned w = info->width, h = info->height;
    widgets_set_alpha(state->colour_backdrop, 0.75f);
    widgets_set_alpha(white, 1.0f);
    // Shifts the text left by half of the hidden width, which keeps it centred in the visible
    // part: at 400 wide and half unfolded, 200 pixels show and the shift is 100. The cast keeps it
    // on whole pixels.
    float d = (float)(int)((1.0f - popup.unfold) * (float)popup.width / 2.0f);
    if (e->badge)
        widgets_blit_icon(ud, display, w, h, popup.height, popup.height, e->badge, 0, popup.y, 0.0f,
                          1.0f, white);
    else
    {
        display_draw_quad(display, ud, w, h, 0, (int)popup.y, popup.height, popup.height, w, h,
                          state->colour_backdrop);
        if (state->icons[WIDGET_ICON_ACHIEVEMENT])
        {
            if (display->driver->blend_begin)
                display->driver->blend_begin(ud);
            widgets_blit_icon(ud, display, w, h, popup.height, popup.height,
                              state->icons[WIDGET_ICON_ACHIEVEMENT], 0, popup.y, 0.0f, 1.0f, white);
            if (display->driver->blend_end)
                display->driver->blend_end(ud);
        }
    }
    // A fully open box needs no clipping; the margin absorbs float error at the end of the
    // animation.
    bool clip = popup.unfold < 0.99f || popup.unfold > 1.01f;
    if (clip)
        display_scissor_begin(display, ud, w, h, (int)popup.height, 0,
                              (unsigned)((float)popup.width * popup.unfold), popup.height);
    display_draw_quad(display, ud, w, h, (int)popup.height, (int)popup.y, popup.width, popup.height,
                      w, h, state->colour_backdrop);
    float x = (float)(popup.height + state->padding) - d;
    widgets_draw_text(&state->font_regular, msg_text_get(MSG_ID_ACHIEVEMENT_UNLOCKED), x,
                      popup.y + state->font_regular.line_height + state->font_regular.line_ascender,
                      w, h, 0x878787FFu, TEXT_ALIGN_LEFT, true);
    widgets_draw_text(&state->font_regular, e->title, x,
                      (float)popup.height + popup.y - state->font_regular.line_height -
                          state->font_regular.line_descender,
                      w, h, 0xD8EEFFFFu, TEXT_ALIGN_LEFT, true);
    if (clip)
    {
        // The text has to be flushed while the scissor is still active, or it would be drawn
        // unclipped.
        widgets_font_flush(w, h, &state->font_regular);
        if (display->driver->scissor_end)
            display->driver->scissor_end(ud, w, h);
    }
}

// Waiting pop-ups are dropped along with their badge textures and are not shown again in a later
// context.
void popup_context_destroy(void)
{
    popup_clear();
}

// Leaderboard trackers and challenge indicators.

void board_init(display_state_t *, anim_state_t *, bool, bool)
{
    // Kept across the memset in the same way as the pop-up lock.
    std::mutex *lock = board.lock;
    std::memset(&board, 0, sizeof(board));
    board.lock = lock ? lock : new (std::nothrow) std::mutex();
}

void board_clear(void)
{
    widgets_lock_guard guard(board.lock);
    board.tracker_count = 0;
    board.challenge_count = 0;
}

void board_free(void)
{
    board_clear();
    delete board.lock;
    board.lock = nullptr;
}

// Sizes follow the shorter window side: at 1920 x 1080, e is 16, so indicators are 64 pixels wide
// and start at x = 1840, then 1760, at y = 1000. Trackers stack upwards from there, or from the
// bottom edge when there are no indicators.
void board_frame(void *data, widgets_state_t *state)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    widgets_lock_guard guard(board.lock);
    if (!board.tracker_count && !board.challenge_count)
        return;
    display_state_t *display = state->display;
    void *ud = info->userdata;
    unsigned W = info->width, H = info->height;
    unsigned e = (W < H ? W : H) / 64;
    unsigned bh = (unsigned)(state->font_regular.line_height + 4.0f);
    int y = (int)H;
    widgets_set_alpha(state->colour_backdrop, 0.75f);
    widgets_set_alpha(white, 1.0f);
    if (board.challenge_count)
    {
        unsigned s = 4 * e;
        y = (int)H - (int)(5 * e);
        for (unsigned i = 0; i < board.challenge_count; i++)
        {
            float x = (float)W - (float)(5 * e * (i + 1));
            if (board.challenges[i].badge)
                widgets_blit_icon(ud, display, W, H, s, s, board.challenges[i].badge, x, (float)y,
                                  0.0f, 1.0f, white);
            else if (state->icons[WIDGET_ICON_ACHIEVEMENT])
            {
                if (display->driver->blend_begin)
                    display->driver->blend_begin(ud);
                widgets_blit_icon(ud, display, W, H, s, s, state->icons[WIDGET_ICON_ACHIEVEMENT], x,
                                  (float)y, 0.0f, 1.0f, white);
                if (display->driver->blend_end)
                    display->driver->blend_end(ud);
            }
        }
    }
    for (unsigned i = 0; i < board.tracker_count; i++)
    {
        // With a box height of 24 and e at 16, each tracker sits 40 pixels above the last: 960,
        // then 920 over a row of indicators. The first in the array is the lowest.
        int box_y = y - (int)(bh + e);
        int x = (int)W - board.trackers[i].width - (int)e;
        display_draw_quad(display, ud, W, H, x, box_y, (unsigned)board.trackers[i].width, bh, W, H,
                          state->colour_backdrop);
        widgets_draw_text(&state->font_regular, board.trackers[i].text, (float)(x + 3),
                          (float)(box_y + (int)bh - 2) - state->font_regular.line_descender, W, H,
                          0xD8EEFFFFu, TEXT_ALIGN_LEFT, true);
        y = box_y;
    }
}

} // namespace

const widget_hooks_t widget_achievement_popup_hooks = {
    popup_init, popup_free, nullptr, popup_context_destroy, nullptr, nullptr, popup_frame,
};
const widget_hooks_t widget_leaderboard_hooks = {
    board_init, board_free, nullptr, board_clear, nullptr, nullptr, board_frame,
};

// Hands out the live state without locking; code that touches the queue through it has to hold
// popup.lock.
achievement_popup_state_t *widgets_achievement_popup_get(void)
{
    return &popup;
}

leaderboard_display_state_t *widgets_leaderboard_get(void)
{
    return &board;
}

// Loads a badge by name into a texture handle. While none is set, badges stay 0 and the frame
// hooks draw the achievement icon instead.
static widgets_badge_source_t badge_source;

void widgets_set_badge_source(widgets_badge_source_t source)
{
    badge_source = source;
}

// Copies the title and hands the badge to the queue. If the entry is dropped, because the ring is
// full or the copy fails, the badge is still owned here and is unloaded at the end.
void widgets_achievement_push(const char *title, const char *badge_name)
{
    if (!title)
        return;
    uintptr_t badge = 0;
    if (badge_name && *badge_name && badge_source)
        badge_source(badge_name, false, &badge);
    bool dropped = false;
    {
        widgets_lock_guard guard(popup.lock);
        // First push since the init: the indexes leave their unused state and the ring starts
        // empty.
        if (popup.read_index < 0)
        {
            popup.read_index = 0;
            popup.write_index = 0;
            std::memset(popup.queue, 0, sizeof(popup.queue));
        }
        achievement_popup_entry_t *e = &popup.queue[popup.write_index];
        bool start_now = false;
        // Equal indexes mean either empty or full, and the title tells which. A set title means
        // the writer has gone all the way round to the entry on screen, so the new one is dropped.
        // An empty slot means nothing is showing, so this push has to start the animation;
        // otherwise popup_end will reach it.
        if (popup.write_index == popup.read_index)
        {
            if (e->title)
                dropped = true;
            else
                start_now = true;
        }
        if (!dropped)
        {
            e->title = strdup(title);
            if (!e->title)
                dropped = true;
            else
            {
                e->badge = badge;
                popup.write_index = (popup.write_index + 1) % WIDGETS_POPUP_QUEUE;
                if (start_now)
                    popup_show();
            }
        }
    }
    if (dropped && badge)
        video_driver_texture_unload(&badge);
}

// Adds or updates the tracker with this id, or removes it when text is null. An unknown id leaves
// i at tracker_count.
void widgets_leaderboard_tracker_set(int32_t id, const char *text)
{
    widgets_state_t *state = widgets_state_get();
    widgets_lock_guard guard(board.lock);
    unsigned i = 0;
    while (i < board.tracker_count && board.trackers[i].id != id)
        i++;
    // Reached only when the table is full and the id is not in it; the call is then ignored.
    if (i >= WIDGETS_TRACKERS_MAX)
        return;
    if (text)
    {
        if (i == board.tracker_count)
        {
            board.trackers[i].id = id;
            board.tracker_count++;
        }
        strlcpy(board.trackers[i].text, text, sizeof(board.trackers[i].text));
        // Measured on the stored copy, which strlcpy may have cut short, so the box fits what is
        // drawn. The 6 leaves 3 pixels on each side, matching the x + 3 in board_frame.
        board.trackers[i].width =
            widgets_text_width(&state->font_regular, board.trackers[i].text) + 6;
    }
    else if (i < board.tracker_count)
    {
        // Closes the gap and keeps the order, so removing B from A, B, C leaves A, C.
        for (unsigned k = i; k + 1 < board.tracker_count; k++)
            board.trackers[k] = board.trackers[k + 1];
        board.tracker_count--;
    }
}

// A null badge_name removes the indicator. Whichever handle ends up without an owner is put in old
// and unloaded once the lock is released: the replaced badge, the removed one, or the new one when
// the table is full.
void widgets_challenge_indicator_set(int32_t id, const char *badge_name)
{
    uintptr_t badge = 0, old = 0;
    if (badge_name && badge_source)
        badge_source(badge_name, false, &badge);
    {
        widgets_lock_guard guard(board.lock);
        unsigned i = 0;
        while (i < board.challenge_count && board.challenges[i].id != id)
            i++;
        if (i >= WIDGETS_CHALLENGES_MAX)
            old = badge;
        else if (badge_name)
        {
            if (i == board.challenge_count)
            {
                board.challenges[i].id = id;
                // A new slot starts without a badge, so the swap below finds nothing to unload.
                board.challenges[i].badge = 0;
                board.challenge_count++;
            }
            old = board.challenges[i].badge;
            board.challenges[i].badge = badge;
        }
        else if (i < board.challenge_count)
        {
            old = board.challenges[i].badge;
            for (unsigned k = i; k + 1 < board.challenge_count; k++)
                board.challenges[k] = board.challenges[k + 1];
            board.challenge_count--;
            // The last slot's handle has moved down or is about to be unloaded, so no second copy
            // is left behind.
            board.challenges[board.challenge_count].badge = 0;
        }
    }
    if (old)
        video_driver_texture_unload(&old);
}
