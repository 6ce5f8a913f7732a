// The generic message (bottom centre), the core's message (bottom left) and the core's progress
// bar (bottom, full width).
#include "4_platform/gfx/widgets/gfx_widgets.h"

#include <cmath>
#include <cstring>

#include <compat/strl.h>

#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// State of the two notes, which share the note_ functions below. Setting a text only raises
// `restart`; note_iterate then starts the movement, and the callbacks carry the status from RISING
// to SHOWN, FADING and HIDDEN. The progress bar has its own simpler state, with an `active` flag
// in place of a status.
note_message_state_t generic_st;
note_message_state_t core_st;
progress_message_state_t progress_st;
unsigned video_w, video_h;

// Called from every layout and setter, since either may come first, and does its work once. A
// repeat would put the generic duration back to 2000. The core note's duration is not set here, as
// each core message brings its own.
void defaults(void)
{
    static bool done;
    if (done)
        return;
    generic_st.text_colour = 0xFFFFFFFFu;
    generic_st.duration_ms = 2000;
    widgets_colour_rgb(generic_st.colour_box, 58, 58, 58);
    widgets_colour_rgb(generic_st.colour_frame, 122, 122, 122);
    core_st.text_colour = 0xE0E0E0FFu;
    widgets_colour_rgb(core_st.colour_frame, 144, 144, 144);
    widgets_colour_rgb(progress_st.colour_track, 58, 58, 58);
    widgets_colour_rgb(progress_st.colour_fill, 25, 138, 198);
    widgets_colour_rgb(progress_st.colour_fill_unknown, 0, 0, 0);
    done = true;
}

// Stops both the wait timer and the alpha animation, whose tags are the addresses of these two
// fields. Whichever is pending would otherwise still call its callback and change the status.
void kill_note(note_message_state_t *n)
{
    uintptr_t tag = (uintptr_t)&n->timer;
    anim_kill_by_tag(&tag);
    tag = (uintptr_t)&n->alpha;
    anim_kill_by_tag(&tag);
}

void note_hidden(void *userdata)
{
    note_message_state_t *n = (note_message_state_t *)userdata;
    kill_note(n);
    n->status = NOTE_HIDDEN;
}

// End of the wait: fades from full opacity to 0 where the note stands, and note_hidden then ends
// the cycle.
void note_fade(void *userdata)
{
    note_message_state_t *n = (note_message_state_t *)userdata;
    n->alpha = 1.0f;
    anim_entry_t e = {
        &n->alpha,      n, note_hidden, (uintptr_t)&n->alpha, (float)WIDGETS_ANIM_MS, 0.0f,
        EASING_OUT_QUAD};
    anim_push(&e);
    n->status = NOTE_FADING;
}

// Reached when a rise or reappearance ends, and directly from note_iterate when the note is
// already fully visible. The duration is read here, so one set during the rise still counts.
void note_wait(void *userdata)
{
    note_message_state_t *n = (note_message_state_t *)userdata;
    n->alpha = 1.0f;
    widgets_timer_start(&n->timer, (float)n->duration_ms, note_fade, n);
    n->status = NOTE_SHOWN;
}

// Starts the movement for a new text, depending on how much of the note is visible. The old status
// is saved first because the note is then stopped and marked hidden before the new step is chosen.
void note_iterate(note_message_state_t *n)
{
    if (!n->restart)
        return;
    note_status_t before = n->status;
    kill_note(n);
    n->status = NOTE_HIDDEN;
    switch (before)
    {
        case NOTE_HIDDEN:
        {
            n->alpha = 0.0f;
            anim_entry_t e = {
                &n->alpha,      n, note_wait, (uintptr_t)&n->alpha, (float)WIDGETS_ANIM_MS, 1.0f,
                EASING_OUT_QUAD};
            anim_push(&e);
            n->status = NOTE_RISING;
            break;
        }
        case NOTE_REAPPEARING:
        case NOTE_FADING:
        {
            // The time matches the opacity still missing: at alpha 0.4 it is 0.6 * 330 + 0.5, cut
            // to 198 ms, and at alpha 0 it is held to 330. A fading note thus brightens again from
            // where it is, without a jump. With less than 1 ms to go it counts as shown.
            unsigned remaining = (unsigned)std::fmin(330.0f, (1.0f - n->alpha) * 330.0f + 0.5f);
            if (n->alpha < 1.0f && remaining >= 1)
            {
                anim_entry_t e = {&n->alpha,        n,    note_wait,      (uintptr_t)&n->alpha,
                                  (float)remaining, 1.0f, EASING_OUT_QUAD};
                anim_push(&e);
                n->status = NOTE_REAPPEARING;
            }
            else
                note_wait(n);
            break;
        }
        default:
            // A note already shown keeps its place and full opacity, and only its wait begins
            // afresh.
            note_wait(n);
            break;
    }
    n->restart = false;
}

void note_positions(note_message_state_t *n, float *box_y, float *text_y, float *a)
{
    *a = n->alpha;
    // Only the first appearance moves. Alpha serves as progress too: with the box going from y
    // 1082 to 1020, alpha 0.5 puts it at 1051. Reappearing and fading notes stay at the final
    // place and change opacity alone.
    if (n->status == NOTE_RISING)
    {
        *box_y = n->box_y_from + (n->box_y_to - n->box_y_from) * *a;
        *text_y = n->text_y_from + (n->text_y_to - n->text_y_from) * *a;
    }
    else
    {
        *box_y = n->box_y_to;
        *text_y = n->text_y_to;
        if (n->status == NOTE_SHOWN)
            *a = 1.0f;
    }
}

// The note at its place in this frame, above the menu's footer: its box in `colour` (its alpha
// and the frame's `opacity` times the note's), framed above, on the right and, with `framed_left`,
// on the left, and its text.
void note_frame(video_frame_info_t *info, widgets_state_t *state, note_message_state_t *n,
                float *colour, float opacity, bool framed_left)
{
    if (n->status == NOTE_HIDDEN)
        return;
    float box_y, text_y, a;
    note_positions(n, &box_y, &text_y, &a);
    if (a <= 0.0f)
        return;
    box_y -= (float)info->menu_footer_height;
    text_y -= (float)info->menu_footer_height;
    display_state_t *display = state->display;
    void *ud = info->userdata;
    unsigned w = info->width, h = info->height;
    // Alpha is written into the colour before each draw. The core note passes the shared backdrop
    // colour, so the value left there by another widget must not be relied on.
    widgets_set_alpha(colour, opacity * a);
    widgets_set_alpha(n->colour_frame, opacity * a);
    int bx = (int)n->box_x, by = (int)box_y, b = (int)n->border;
    int left = framed_left ? b : 0;
    display_draw_quad(display, ud, w, h, bx, by, n->width, n->height, w, h, colour);
    // The top line also spans the side lines, which closes the corners. A box at x 100, 400 wide
    // with a border of 4 on both sides gets a line from 96 to 504. There is no line below.
    display_draw_quad(display, ud, w, h, bx - left, by - b, n->width + n->border + (unsigned)left,
                      n->border, w, h, n->colour_frame);
    if (framed_left)
        display_draw_quad(display, ud, w, h, bx - b, by, n->border, n->height, w, h,
                          n->colour_frame);
    display_draw_quad(display, ud, w, h, bx + (int)n->width, by, n->border, n->height, w, h,
                      n->colour_frame);
    // The text colour's low byte is its alpha, so it is replaced by the note's opacity.
    widgets_draw_text(&state->font_box, n->message, n->text_x, text_y, w, h,
                      (n->text_colour & 0xFFFFFF00u) | (uint32_t)(a * 255.0f), TEXT_ALIGN_LEFT,
                      true);
    if (state->visible_count)
        widgets_font_flush(w, h, &state->font_box);
}

void note_set_text(note_message_state_t *n, const char *text)
{
    strlcpy(n->message, text, sizeof(n->message));
    // While the note is still rising the new text simply takes the old one's place and the rise
    // goes on. Otherwise note_iterate is asked to show it again or renew its wait.
    if (n->status != NOTE_RISING)
        n->restart = true;
}

void note_free(note_message_state_t *n)
{
    // The animations hold pointers to this note, so they are stopped before its status is cleared.
    kill_note(n);
    n->status = NOTE_HIDDEN;
    n->restart = false;
}

// Generic message.

void generic_widths(widgets_state_t *state, unsigned W)
{
    // Used by both the layout and the setter, since the width depends on the screen and on the
    // text. The box is at least min_width and at most the screen's width.
    note_message_state_t *n = &generic_st;
    int tw = *n->message ? widgets_text_width(&state->font_box, n->message) : 0;
    unsigned want = *n->message ? (unsigned)tw + 2 * n->text_pad : 2 * n->text_pad;
    if (want < n->min_width)
        want = n->min_width;
    n->width = want < W ? want : W;
    n->box_x = ((float)W - (float)n->width) / 2.0f;
    // Centred on the screen, but never starting left of the padding: a text wider than the screen
    // shows its beginning and runs off on the right.
    float tx = ((float)W - (float)tw) / 2.0f;
    n->text_x = tx < (float)n->text_pad ? (float)n->text_pad : tx;
}

void generic_layout(widgets_state_t *state, bool, const char *, const char *)
{
    defaults();
    note_message_state_t *n = &generic_st;
    unsigned W = state->layout_width, H = state->layout_height;
    video_w = W;
    video_h = H;
    float L = state->font_box.line_height;
    n->text_pad = (uint32_t)(L * 0.6666667f + 0.5f);
    n->border = 2 * state->hairline;
    n->height = (uint32_t)(L * 2.0f);
    // The width is based on a 4:3 area of the screen's height. At 1920 by 1080 with line height 30
    // and hairline 1, the padding is 20 and the border 2, so it is 1920 - 84 - 480 = 1356. On a
    // screen narrower than 4:3 the last term is 0.
    float min_w = (float)W - 2.0f * (float)(2 * n->text_pad + n->border) -
                  std::fmax(0.0f, (float)W - (float)H * 1.3333334f);
    n->min_width = min_w > 0 ? (uint32_t)min_w : 0;
    if (n->min_width > W)
        n->min_width = W;
    // Must follow the padding and minimum width above, as it reads both.
    generic_widths(state, W);
    // The start lies one border below the screen's edge, which keeps the top line out of sight
    // too.
    n->box_y_from = (float)(H + n->border);
    n->box_y_to = (float)H - (float)n->height;
    n->text_y_from = (float)n->height / 2.0f + n->box_y_from + state->font_box.line_centre_offset;
    n->text_y_to = (float)n->height / 2.0f + n->box_y_to + state->font_box.line_centre_offset;
}

void generic_iterate(widgets_state_t *, unsigned, unsigned, bool, const char *, const char *, bool)
{
    note_iterate(&generic_st);
}

void generic_frame(void *data, widgets_state_t *state)
{
    note_frame((video_frame_info_t *)data, state, &generic_st, generic_st.colour_box, 1.0f, true);
}

void generic_free(void)
{
    note_free(&generic_st);
}

// Core message.

void core_layout(widgets_state_t *state, bool, const char *, const char *)
{
    defaults();
    note_message_state_t *n = &core_st;
    unsigned H = state->layout_height;
    float L = state->font_box.line_height;
    n->height = (uint32_t)(L * 2.0f);
    n->border = state->hairline;
    n->box_x = 0.0f;
    n->text_pad = (uint32_t)(L * 0.6666667f + 0.5f);
    n->text_x = (float)n->text_pad;
    n->box_y_from = (float)(H + state->hairline);
    n->box_y_to = (float)H - (float)n->height;
    n->text_y_from = (float)n->height / 2.0f + n->box_y_from + state->font_box.line_centre_offset;
    n->text_y_to = (float)n->height / 2.0f + n->box_y_to + state->font_box.line_centre_offset;
    // The font may have changed, so a text already set is measured again. With no text the width
    // is left for widgets_core_message_set.
    if (*n->message)
        n->width = 2 * n->text_pad + (uint32_t)widgets_text_width(&state->font_box, n->message);
}

void core_iterate(widgets_state_t *, unsigned, unsigned, bool, const char *, const char *, bool)
{
    note_iterate(&core_st);
}

void core_frame(void *data, widgets_state_t *state)
{
    // At the left edge: no frame on that side, the backdrop's colour three quarters opaque.
    note_frame((video_frame_info_t *)data, state, &core_st, state->colour_backdrop, 0.75f, false);
}

void core_free(void)
{
    note_free(&core_st);
}

// Progress message.

void progress_fade_end(void *)
{
    // `active` stays true until the fade is over, so until then the message is drawn and its
    // priority still holds off lower ones.
    progress_st.active = false;
}

// Called when the message's time is up. If the fade cannot be queued the message is removed at
// once, as nothing else would clear `active`.
void progress_fade(void *)
{
    anim_entry_t e = {
        &progress_st.alpha,     nullptr, progress_fade_end, (uintptr_t)&progress_st.alpha,
        (float)WIDGETS_ANIM_MS, 0.0f,    EASING_OUT_QUAD};
    if (!anim_push(&e))
        progress_st.active = false;
}

void progress_layout(widgets_state_t *state, bool, const char *, const char *)
{
    defaults();
    progress_message_state_t *p = &progress_st;
    unsigned W = state->layout_width, H = state->layout_height;
    float R = state->font_regular.line_height;
    p->width = W;
    p->height = (uint32_t)(R * 3.3f + 0.5f);
    p->box_x = 0.0f;
    p->box_y = (float)H - (float)p->height;
    p->text_x = (float)W / 2.0f;
    p->text_y = (float)H - R + state->font_regular.line_centre_offset;
    p->track_x = (float)state->padding;
    p->track_width = W > 2 * state->padding ? W - 2 * state->padding : 0;
    p->track_height = (uint32_t)(R * 0.7f + 0.5f);
    // Centres the track in the part of the box above the text, for which 1.5 line heights are
    // kept. With height 1080 and line height 20 the box is 66 high and the track 14, so the track
    // starts at (66 - 30) / 2 + 1014 - 7 = 1025.
    p->track_y = ((float)p->height - R * 1.5f) / 2.0f + (float)(H - p->height) -
                 (float)p->track_height / 2.0f;
    p->fill_height = (uint32_t)(R * 0.5f + 0.5f);
    // Half the difference in height is the gap on every side of the fill. For a track of 14 and a
    // fill of 10 it is 2, so a track 1880 wide leaves 1876 for the fill.
    float o = ((float)p->track_height - (float)p->fill_height) / 2.0f;
    p->fill_x = (float)state->padding + o;
    p->fill_y = p->track_y + o;
    unsigned inset = (unsigned)(2.0f * o + 0.5f);
    p->fill_max_width = p->track_width > inset ? p->track_width - inset : 0;
}

void progress_frame(void *data, widgets_state_t *state)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    progress_message_state_t *p = &progress_st;
    if (!p->active)
        return;
    display_state_t *display = state->display;
    void *ud = info->userdata;
    unsigned w = info->width, h = info->height;
    float a = p->alpha;
    // Above the menu's footer.
    const float lift = (float)info->menu_footer_height;
    widgets_set_alpha(state->colour_backdrop, 0.75f * a);
    display_draw_quad(display, ud, w, h, (int)p->box_x, (int)(p->box_y - lift), p->width, p->height,
                      w, h, state->colour_backdrop);
    widgets_set_alpha(p->colour_track, a);
    display_draw_quad(display, ud, w, h, (int)p->track_x, (int)(p->track_y - lift), p->track_width,
                      p->track_height, w, h, p->colour_track);
    // A value from 0 up is a percentage; a negative one means the progress is unknown, and the
    // whole fill area is drawn in its own colour.
    if (p->progress >= 0)
    {
        // At 25 percent of 1876 pixels this is 469. The cap matters because an int8_t can hold up
        // to 127, which would run past the track.
        unsigned fw = (unsigned)((float)p->progress / 100.0f * (float)p->fill_max_width + 0.5f);
        if (fw > p->fill_max_width)
            fw = p->fill_max_width;
        widgets_set_alpha(p->colour_fill, a);
        display_draw_quad(display, ud, w, h, (int)p->fill_x, (int)(p->fill_y - lift), fw,
                          p->fill_height, w, h, p->colour_fill);
    }
    else
    {
        widgets_set_alpha(p->colour_fill_unknown, a);
        display_draw_quad(display, ud, w, h, (int)p->fill_x, (int)(p->fill_y - lift),
                          p->fill_max_width, p->fill_height, w, h, p->colour_fill_unknown);
    }
    widgets_draw_text(&state->font_regular, p->message, p->text_x, p->text_y - lift, w, h,
                      0xFFFFFF00u | (uint32_t)(a * 255.0f), TEXT_ALIGN_CENTER, true);
    if (state->visible_count)
        widgets_font_flush(w, h, &state->font_regular);
}

void progress_free(void)
{
    // Timer and fade are stopped before `active` is cleared, so neither can act on the state
    // afterwards.
    uintptr_t tag = (uintptr_t)&progress_st.timer;
    anim_kill_by_tag(&tag);
    tag = (uintptr_t)&progress_st.alpha;
    anim_kill_by_tag(&tag);
    progress_st.active = false;
    progress_st.alpha = 0.0f;
}

} // namespace

// The slots run init, free, context reset, context destroy, layout, iterate, frame. The messages
// hold no textures, so their context slots are null.
const widget_hooks_t widget_generic_message_hooks = {
    nullptr, generic_free, nullptr, nullptr, generic_layout, generic_iterate, generic_frame,
};
const widget_hooks_t widget_core_message_hooks = {
    nullptr, core_free, nullptr, nullptr, core_layout, core_iterate, core_frame,
};
// No iterate hook is needed: the setter starts the timer itself, and the animation changes alpha.
const widget_hooks_t widget_progress_message_hooks = {
    nullptr, progress_free, nullptr, nullptr, progress_layout, nullptr, progress_frame,
};

note_message_state_t *widgets_generic_message_get(void)
{
    return &generic_st;
}

note_message_state_t *widgets_core_message_get(void)
{
    return &core_st;
}

progress_message_state_t *widgets_progress_message_get(void)
{
    return &progress_st;
}

// A null or empty text is ignored and does not hide a message already shown. The width is computed
// after the text is stored, because generic_widths measures the stored copy.
void widgets_generic_message_set(widgets_state_t *state, const char *text)
{
    if (!state || !text || !*text)
        return;
    defaults();
    note_set_text(&generic_st, text);
    generic_st.duration_ms = 2000;
    generic_widths(state, state->layout_width);
}

void widgets_core_message_set(widgets_state_t *state, const char *text, unsigned duration_ms)
{
    if (!state || !text || !*text)
        return;
    defaults();
    note_set_text(&core_st, text);
    core_st.duration_ms = duration_ms;
    // Measures the stored message, which may have been cut to fit its buffer. The padding comes
    // from the last layout, and core_layout works the width out again when that changes.
    core_st.width =
        (uint32_t)widgets_text_width(&state->font_box, core_st.message) + 2 * core_st.text_pad;
}

void widgets_progress_message_set(widgets_state_t *state, const char *text, unsigned duration_ms,
                                  unsigned priority, int8_t progress)
{
    if (!state || !text || !*text)
        return;
    defaults();
    progress_message_state_t *p = &progress_st;
    // A message of lower priority is dropped while another is active, fading included. An equal or
    // higher one replaces it, so repeated updates of the same priority get through.
    if (p->active && p->priority > priority)
        return;
    strlcpy(p->message, text, sizeof(p->message));
    p->progress = progress;
    p->priority = priority;
    // The old timer would otherwise begin the new message's fade too early, and a fade already
    // running would go on lowering the alpha set below.
    uintptr_t tag = (uintptr_t)&p->timer;
    anim_kill_by_tag(&tag);
    tag = (uintptr_t)&p->alpha;
    anim_kill_by_tag(&tag);
    widgets_timer_start(&p->timer, (float)duration_ms, progress_fade, nullptr);
    // The message appears at once at full opacity; only its end is animated. Each update also
    // starts the full duration again.
    p->alpha = 1.0f;
    p->active = true;
}
