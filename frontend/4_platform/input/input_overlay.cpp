// Input overlays: the current set, its layout, alpha, polling, page rotation and the LED driver
// that lights overlay images.
#include "4_platform/input/input_overlay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include <file/file_path.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_state.h"

// Loads an overlay set, lays out its pages on the display and turns touches into buttons, keys and
// stick values. One current set is shared through overlay_ptr: a load task ends in
// input_overlay_loaded, which builds the set and makes it current, replacing the previous one. The
// poll then merges the fingers, reports key changes as events and redraws alpha and positions
// through the video driver's interface. Layout values must be computed before they are sent or
// polled, and page changes go through input_overlay_next. LED states make single images
// transparent when alpha is applied.
static input_overlay_t *overlay_ptr;
static overlay_interface_source_t interface_source;

input_overlay_t *input_overlay_get_ptr(void)
{
    return overlay_ptr;
}

// Takes ownership of the set and frees the previous one. Passing the current pointer again frees
// nothing, and null drops the current set.
void input_overlay_set_ptr(input_overlay_t *ol)
{
    if (overlay_ptr && overlay_ptr != ol)
        input_overlay_free(overlay_ptr);
    overlay_ptr = ol;
}

// A source set here takes full precedence: get_interface does not fall back to the video hooks
// even when the source finds nothing.
void input_overlay_set_interface_source(overlay_interface_source_t source)
{
    interface_source = source;
}

static input_overlay_video_hooks video_hooks;

void input_overlay_set_video_hooks(const input_overlay_video_hooks *hooks)
{
    video_hooks = hooks ? *hooks : input_overlay_video_hooks{};
}

const input_overlay_video_hooks *input_overlay_video_hooks_get(void)
{
    return &video_hooks;
}

static bool get_interface(const video_overlay_interface_t **iface, void **data)
{
    *iface = nullptr;
    *data = nullptr;
    if (interface_source)
        return interface_source(iface, data) && *iface;
    return video_hooks.interface && video_hooks.interface(iface, data) && *iface;
}

// ---- Freeing
// -------------------------------------------------------------------------------------

void input_overlay_free_overlays(overlay_t *overlays, size_t count)
{
    // The pixels of the controls' images are freed through the page's image list. Freeing them
    // from the descriptors as well would free them twice.
    if (!overlays)
        return;
    for (size_t i = 0; i < count; i++)
    {
        overlay_t *page = &overlays[i];
        // Every image of a page is in its image list (the page image first), each once.
        if (page->load_images)
            for (unsigned j = 0; j < page->load_images_size; j++)
                std::free(page->load_images[j].pixels);
        else
            std::free(page->image.pixels);
        std::free(page->load_images);
        std::free(page->descs);
    }
    std::free(overlays);
}

void input_overlay_free(input_overlay_t *ol)
{
    if (!ol)
        return;
    // Keys reach the core as events: one still held by a finger is let go, or the core would
    // keep it down after the overlay is gone (a pad plugged in, the video restarted).
    for (unsigned k = 0; k < INPUT_KEY_LAST; k++)
        if (input_overlay_state_key(&ol->overlay_state, k))
            input_keyboard_event(false, k, 0, 0, VEXA_DEVICE_POINTER);
    input_overlay_free_overlays(ol->overlays, ol->size);
    // The driver's overlay is switched off, and the shared pointer cleared if it names this set,
    // before the memory goes, so that overlay_ptr never points at a freed set.
    if (ol->iface && ol->iface->enable)
        ol->iface->enable(ol->iface_data, false);
    if (ol == overlay_ptr)
        overlay_ptr = nullptr;
    std::free(ol);
}

// ---- Showing and loading
// -------------------------------------------------------------------------

void overlay_layout_desc_from_settings(const settings_t *s, overlay_layout_desc_t *l)
{
    l->scale_landscape = s->floats.input_overlay_scale_landscape;
    l->aspect_adjust_landscape = s->floats.input_overlay_aspect_adjust_landscape;
    l->x_separation_landscape = s->floats.input_overlay_x_separation_landscape;
    l->y_separation_landscape = s->floats.input_overlay_y_separation_landscape;
    l->x_offset_landscape = s->floats.input_overlay_x_offset_landscape;
    l->y_offset_landscape = s->floats.input_overlay_y_offset_landscape;
    l->scale_portrait = s->floats.input_overlay_scale_portrait;
    l->aspect_adjust_portrait = s->floats.input_overlay_aspect_adjust_portrait;
    l->x_separation_portrait = s->floats.input_overlay_x_separation_portrait;
    l->y_separation_portrait = s->floats.input_overlay_y_separation_portrait;
    l->x_offset_portrait = s->floats.input_overlay_x_offset_portrait;
    l->y_offset_portrait = s->floats.input_overlay_y_offset_portrait;
    l->touch_scale = (float)s->uints.input_touch_scale;
    l->auto_scale = s->bools.input_overlay_auto_scale;
}

// A gamepad counts as connected when port 0's device has a non-empty name.
static bool overlay_hidden(const frontend_state_t *st, bool hide_in_menu, bool hide_when_gamepad)
{
    const input_device_info_t *pad0 = input_device_info_get(0);
    return (hide_in_menu && st->menu_alive) || (hide_when_gamepad && pad0 && pad0->name[0]);
}

void input_overlay_init(frontend_state_t *st)
{
    settings_t *settings = host_settings();
    // The current set goes before the checks below, so a disabled or hidden overlay leaves none
    // behind.
    input_overlay_free(overlay_ptr);
    overlay_ptr = nullptr;
    bool hide_in_menu = settings->bools.input_overlay_hide_in_menu;
    bool hide_pad = settings->bools.input_overlay_hide_when_gamepad_connected;
    if (!settings->bools.input_overlay_enable || overlay_hidden(st, hide_in_menu, hide_pad) ||
        !*settings->paths.input_overlay)
        return;
    overlay_layout_desc_t layout;
    overlay_layout_desc_from_settings(settings, &layout);
    // The load runs as a task, so the hide flags, opacity and layout travel with it and come back
    // to input_overlay_loaded.
    task_push_overlay_load(settings->paths.input_overlay, input_overlay_loaded, hide_in_menu,
                           hide_pad, settings->bools.input_overlay_enable,
                           settings->floats.input_overlay_opacity, &layout);
}

// The file whose failure was last shown: the overlay is loaded again each time the menu closes,
// and the same broken file is named on screen only once.
static std::string &g_failed_overlay(void)
{
    static std::string value;
    return value;
}

void input_overlay_load_failed(const char *path)
{
    log_error("[Overlay]: Failed to load overlay \"%s\".\n", path ? path : "");
    // The log gets every failure, the screen only a path other than the last one shown. A
    // successful load clears the stored path, so a later failure of the same file is shown again.
    if (g_failed_overlay() == (path ? path : ""))
        return;
    g_failed_overlay() = path ? path : "";
    char msg[512];
    std::snprintf(msg, sizeof(msg), "%s: %s", msg_text_get(MSG_ID_FAILED_TO_LOAD_OVERLAY),
                  path_basename(path ? path : ""));
    osd_msg_push(msg, 1, 180, true, nullptr, 0, 0);
}

// Owns the task's data from here on. Each way out either frees the pages or hands them to the new
// set, and then frees the container.
void input_overlay_loaded(queued_task *, void *task_data, void *, const char *error)
{
    overlay_task_data_t *data = (overlay_task_data_t *)task_data;
    if (error || !data)
    {
        // The loader logged why; the player is told that the file they chose did not load.
        if (error)
            input_overlay_load_failed(host_settings()->paths.input_overlay);
        return;
    }
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    const video_overlay_interface_t *iface = nullptr;
    void *iface_data = nullptr;
    // Checked again because the menu may have opened or a pad appeared while the task ran.
    bool hidden = overlay_hidden(st, data->hide_in_menu, data->hide_when_gamepad_connected);
    // The interface is looked up only for an enabled, visible set with pages. Otherwise iface
    // stays null and the next test drops the data, which also keeps an empty set away from
    // overlays[0] and the modulo by size below.
    if (!data->enable || (!hidden && (data->size == 0 || !get_interface(&iface, &iface_data))))
        log_info("Overlay interface is not present in video driver, or not enabled.\n");
    if (!data->enable || hidden || !iface)
    {
        input_overlay_free_overlays(data->overlays, data->size);
        std::free(data);
        return;
    }
    // The set this one replaces goes first: freeing it switches the driver's overlay off, which
    // must not happen after the new set has switched it on (two loads can finish back to back).
    input_overlay_set_ptr(nullptr);
    input_overlay_t *ol = (input_overlay_t *)std::calloc(1, sizeof(*ol));
    if (!ol)
    {
        input_overlay_free_overlays(data->overlays, data->size);
        std::free(data);
        return;
    }
    ol->overlays = data->overlays;
    ol->size = data->size;
    // A set that names no active page starts with its first.
    ol->active = data->active ? data->active : &data->overlays[0];
    ol->iface = iface;
    ol->iface_data = iface_data;
    input_overlay_load_active(data->opacity, ol);
    ol->enable = data->enable;
    if (iface->enable)
        iface->enable(iface_data, data->enable);
    // input_overlay_load_active has already sent positions, but from a set without a layout. This
    // computes the real ones and sends them again.
    input_overlay_set_layout(ol, &data->layout);
    // The index is the active page's place in the array. The next page wraps round: with 3 pages,
    // index 2 leads to 0.
    ol->index = (size_t)(ol->active - ol->overlays);
    ol->alive = true;
    ol->next_index = (ol->index + 1) % ol->size;
    input_overlay_set_ptr(ol);
    // Just the container is freed, as the pages now belong to the set.
    std::free(data);
    g_failed_overlay().clear();

    if (!settings->bools.input_overlay_show_mouse_cursor && video_hooks.hide_mouse)
        video_hooks.hide_mouse();
    // Must follow input_overlay_set_ptr and the alive flag: rotation tests alive and switches
    // pages through the current set.
    if (settings->bools.input_overlay_auto_rotate)
        input_overlay_auto_rotate(settings->bools.input_overlay_enable, ol);
}

// ---- Layout
// --------------------------------------------------------------------------------------

struct overlay_layout_t
{
    // Scales are factors of the page's size about its centre. Separation moves controls away from
    // the middle in page units, and offsets move the whole page in display units.
    float x_scale, y_scale;
    float x_separation, y_separation;
    float x_offset, y_offset;
};

// Works out one page's scale, separation and offset. The neutral values come first, so an early
// return leaves the page as it was designed.
static void layout_page(const overlay_t *page, const overlay_layout_desc_t *desc,
                        float display_aspect, overlay_layout_t *out)
{
    out->x_scale = out->y_scale = 1.0f;
    out->x_separation = out->y_separation = 0.0f;
    out->x_offset = out->y_offset = 0.0f;
    if (desc->auto_scale)
    {
        if (page->block_scale || page->aspect_ratio <= 0.0f || display_aspect <= 0.0f)
            return;
        // The display is narrower than the page, so the height shrinks. A 16:9 page on a 4:3
        // display gets y_scale 0.75 and separation (1 / 0.75 - 1) * 0.5 = 0.167, which carries
        // controls at the page's edges back to the display's edges.
        if (display_aspect <= page->aspect_ratio)
        {
            out->y_scale = display_aspect / page->aspect_ratio;
            if (out->y_scale <= 0.0f)
                out->y_scale = 1.0f;
            if (display_aspect > 1.0f && !page->block_y_separation)
                out->y_separation = (1.0f / out->y_scale - 1.0f) * 0.5f;
        }
        else
        {
            // The mirrored case: a 4:3 page on a 16:9 display gets x_scale 0.75 and an x
            // separation of 0.167.
            out->x_scale = page->aspect_ratio / display_aspect;
            if (out->x_scale <= 0.0f)
                out->x_scale = 1.0f;
            if (!page->block_x_separation)
                out->x_separation = (1.0f / out->x_scale - 1.0f) * 0.5f;
        }
        return;
    }
    // A square display counts as portrait here, as it does in input_overlay_auto_rotate.
    bool landscape = display_aspect > 1.0f;
    float scale = landscape ? desc->scale_landscape : desc->scale_portrait;
    float adjust = landscape ? desc->aspect_adjust_landscape : desc->aspect_adjust_portrait;
    out->x_offset = landscape ? desc->x_offset_landscape : desc->x_offset_portrait;
    // Negated because y grows downward, so a positive setting moves the page up.
    out->y_offset = -(landscape ? desc->y_offset_landscape : desc->y_offset_portrait);
    if (!page->block_x_separation)
        out->x_separation = landscape ? desc->x_separation_landscape : desc->x_separation_portrait;
    if (!page->block_y_separation)
        out->y_separation = landscape ? desc->y_separation_landscape : desc->y_separation_portrait;
    if (!page->block_scale)
    {
        // Equal steps either way are inverse factors: 0.5 gives 1.5 * scale and -0.5 gives scale /
        // 1.5. The divisor is above 1 for negative values, so it cannot be zero. The factor
        // stretches the width in landscape and the height in portrait.
        float f = adjust >= 0.0f ? (adjust + 1.0f) * scale : scale / (1.0f - adjust);
        out->x_scale = landscape ? f : scale;
        out->y_scale = landscape ? scale : f;
    }
}

// Pushes a coordinate away from the middle and leaves centred controls alone. With a separation of
// 0.1, 0.2 becomes 0.1, 0.5 stays and 0.8 becomes 0.9.
static float shift(float v, float separation)
{
    if (v < 0.4999f)
        return v - separation;
    if (v > 0.5001f)
        return v + separation;
    return v;
}

// Sends the active page's rectangles to the driver. Index 0 is the page image, which comes first
// in the image list, and each control uses its own image_index.
static void set_vertex_geom(input_overlay_t *ol)
{
    if (!ol->active || !ol->iface || !ol->iface->vertex_geom)
        return;
    overlay_t *page = ol->active;
    if (page->image.pixels)
        ol->iface->vertex_geom(ol->iface_data, 0, page->mod_x, page->mod_y, page->mod_w,
                               page->mod_h);
    for (size_t d = 0; d < page->size; d++)
    {
        const overlay_desc_t *desc = &page->descs[d];
        if (desc->image.pixels)
            ol->iface->vertex_geom(ol->iface_data, desc->image_index, desc->mod_x, desc->mod_y,
                                   desc->mod_w, desc->mod_h);
    }
}

// Lays out every page, not just the active one, so that a page switch needs no new layout. It has
// to run again when the display's size changes, because the aspect ratio is read here.
void input_overlay_set_layout(input_overlay_t *ol, const overlay_layout_desc_t *layout)
{
    if (!ol || !layout)
        return;
    ol->layout = *layout;
    frontend_state_t *st = frontend_state_get_ptr();
    // A height of 0 gives aspect 0: auto scaling then leaves pages unscaled, and the manual
    // settings use their portrait values.
    float display_aspect =
        st->video_height ? (float)st->video_width / (float)st->video_height : 0.0f;
    for (size_t i = 0; i < ol->size; i++)
    {
        overlay_t *page = &ol->overlays[i];
        overlay_layout_t lay;
        layout_page(page, layout, display_aspect, &lay);
        page->mod_w = lay.x_scale * page->w;
        page->mod_h = lay.y_scale * page->h;
        // Scales about the page's centre. With x 0, width 1, centre 0.5 and scale 0.75, mod_x is
        // 0.125 and mod_w 0.75, so both margins are equal.
        page->mod_x = (page->x - page->center_x) * lay.x_scale + page->center_x + lay.x_offset;
        page->mod_y = (page->y - page->center_y) * lay.y_scale + page->center_y + lay.y_offset;
        for (size_t d = 0; d < page->size; d++)
        {
            overlay_desc_t *desc = &page->descs[d];
            desc->x_shift = shift(desc->x, lay.x_separation);
            desc->y_shift = shift(desc->y, lay.y_separation);
            // Ranges are half sizes, hence the factor 2. A range_x of 0.05 on a mod_w of 0.75
            // makes an image 0.075 wide, and mod_x is its left edge, half that width left of the
            // control's centre.
            desc->mod_w = 2.0f * desc->range_x * page->mod_w;
            desc->mod_h = 2.0f * desc->range_y * page->mod_h;
            desc->mod_x = desc->x_shift * page->mod_w + page->mod_x - desc->range_x * page->mod_w;
            desc->mod_y = desc->y_shift * page->mod_h + page->mod_y - desc->range_y * page->mod_h;
        }
    }
    set_vertex_geom(ol);
}

// ---- Alpha and the active page
// -------------------------------------------------------------------

void input_overlay_apply_alpha(input_overlay_t *ol, float opacity)
{
    if (!ol)
        return;
    ol->opacity = opacity;
    if (!ol->active || !ol->iface || !ol->iface->set_alpha)
        return;
    for (unsigned i = 0; i < ol->active->load_images_size; i++)
    {
        // State 2 is a mapped LED that is off, so its image is made fully transparent. States are
        // kept for the first 32 images, and later ones use the plain opacity.
        float alpha = i < 32 && input_overlay_led_state(i) == 2 ? 0.0f : opacity;
        ol->iface->set_alpha(ol->iface_data, i, alpha);
    }
}

void input_overlay_load_active(float opacity, input_overlay_t *ol)
{
    if (!ol || !ol->active)
        return;
    // The images go to the driver first, because the alpha and position calls after it address
    // them by index in this list.
    if (ol->iface && ol->iface->load)
        ol->iface->load(ol->iface_data, ol->active->load_images, ol->active->load_images_size);
    input_overlay_apply_alpha(ol, opacity);
    set_vertex_geom(ol);
    if (ol->iface && ol->iface->full_screen)
        ol->iface->full_screen(ol->iface_data, ol->active->full_screen);
}

bool input_overlay_next(settings_t *settings, bool check_rotation)
{
    input_overlay_t *ol = input_overlay_get_ptr();
    if (!ol || !ol->overlays || ol->size == 0)
        return false;
    // The index may come from a touched control or from rotation, so one that is out of range
    // falls back to the first page.
    size_t next = ol->next_index < ol->size ? ol->next_index : 0;
    ol->index = next;
    ol->active = &ol->overlays[next];
    input_overlay_load_active(settings->floats.input_overlay_opacity, ol);
    // The finger that asked for this page may still be down on a control of the new one. Blocking
    // ignores touches until a finger presses no button or all input ends, or one touch could flip
    // through several pages.
    ol->blocked = true;
    ol->next_index = (next + 1) % ol->size;
    if (settings->bools.input_overlay_auto_rotate && check_rotation)
        input_overlay_auto_rotate(settings->bools.input_overlay_enable, ol);
    return true;
}

// Switches to a page of the display's orientation when the active page's name states the other
// one. Names with neither word are left alone.
void input_overlay_auto_rotate(bool enabled, input_overlay_t *ol)
{
    if (!enabled || !ol || !ol->alive || !ol->active)
        return;
    const char *name = ol->active->name;
    bool page_landscape;
    if (std::strstr(name, "landscape"))
        page_landscape = true;
    else if (std::strstr(name, "portrait"))
        page_landscape = false;
    else
        return;
    frontend_state_t *st = frontend_state_get_ptr();
    bool display_portrait = st->video_height >= st->video_width;
    // The flags have opposite senses, so being unequal means the page already fits: a landscape
    // page on a landscape display gives true and false, and returns.
    if (page_landscape != display_portrait)
        return;
    const char *want = display_portrait ? "portrait" : "landscape";
    // The target is found through the active page's own controls. If none leads to a page with the
    // wanted word in its name, the page stays.
    for (size_t d = 0; d < ol->active->size; d++)
    {
        const overlay_desc_t *desc = &ol->active->descs[d];
        if (std::strstr(desc->next_index_name, want))
        {
            ol->next_index = desc->next_index;
            // Passing false stops input_overlay_next from calling back into this function.
            input_overlay_next(host_settings(), false);
            return;
        }
    }
}

// ---- Polling
// -------------------------------------------------------------------------------------

static void state_set_button(input_overlay_state_t *s, unsigned id)
{
    // Ids beyond the state's words are dropped. Id 37 lands in word 1, bit 5.
    if (id < 32 * OVERLAY_BUTTON_WORDS)
        s->buttons[id >> 5] |= 1u << (id & 31);
}

static bool state_any_button(const input_overlay_state_t *s)
{
    for (uint32_t w : s->buttons)
        if (w)
            return true;
    return false;
}

static float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// One touch at (x, y), -0x7fff..0x7fff, against the active page.
static void poll_page(input_overlay_t *ol, input_overlay_state_t *out, int16_t x, int16_t y,
                      float touch_scale)
{
    // A page of zero size cannot be hit, and the test keeps the divisions below away from zero.
    overlay_t *page = ol->active;
    if (!page || page->mod_w == 0.0f || page->mod_h == 0.0f)
        return;
    // Maps the touch to 0..1 across the display and then into the page's own space. With mod_x
    // 0.125 and mod_w 0.75, a touch at x 0 becomes about (0.5 - 0.125) / 0.75 = 0.5, the page's
    // middle.
    float px = (((float)x + 32767.0f) / 65535.0f - page->mod_x) / page->mod_w * touch_scale;
    float py = (((float)y + 32767.0f) / 65535.0f - page->mod_y) / page->mod_h * touch_scale;
    for (size_t d = 0; d < page->size; d++)
    {
        overlay_desc_t *desc = &page->descs[d];
        float dx = px - desc->x_shift, dy = py - desc->y_shift;
        bool hit;
        // The hit test uses the range left by the last poll, which range_mod scales for a control
        // in use. That lets a pressed control keep a finger that slides past its normal edge.
        if (desc->hitbox == OVERLAY_HITBOX_RECT)
            hit = std::fabs(dx) <= desc->range_x_mod && std::fabs(dy) <= desc->range_y_mod;
        else
        {
            // An ellipse is hit when the squared distances, each measured in its own range, add up
            // to 1 or less: dx 0.05 and dy 0.08 with ranges of 0.1 give 0.25 + 0.64 = 0.89, a hit.
            // A zero range gives infinity and so no hit.
            float ex = desc->range_x_mod != 0.0f ? dx / desc->range_x_mod : INFINITY;
            float ey = desc->range_y_mod != 0.0f ? dy / desc->range_y_mod : INFINITY;
            hit = ex * ex + ey * ey <= 1.0f;
        }
        if (!hit)
            continue;
        desc->updated = true;
        switch (desc->type)
        {
            case OVERLAY_TYPE_BUTTONS:
                // One control may press several buttons, and overlapping controls add to each
                // other, so the masks are merged.
                for (unsigned w = 0; w < OVERLAY_BUTTON_WORDS; w++)
                    out->buttons[w] |= desc->button_mask[w];
                // Touching such a control only chooses the page. The switch itself happens in
                // input_overlay_next.
                if ((desc->button_mask[INPUT_BIND_OVERLAY_NEXT >> 5] >>
                     (INPUT_BIND_OVERLAY_NEXT & 31)) &
                    1u)
                    ol->next_index = desc->next_index;
                break;
            case OVERLAY_TYPE_KEYBOARD:
                if (desc->key < INPUT_KEY_LAST)
                    out->keys[desc->key >> 5] |= 1u << (desc->key & 31);
                break;
            case OVERLAY_TYPE_ANALOG_LEFT:
            case OVERLAY_TYPE_ANALOG_RIGHT:
            {
                unsigned base = desc->type == OVERLAY_TYPE_ANALOG_LEFT ? 0 : 2;
                // Full deflection comes at this fraction of the range. With range 0.2 and
                // saturation 0.5, a dx of 0.05 gives 0.5 (16383) and 0.1 gives 1. The clamp keeps
                // larger values within int16_t. The unscaled range is used, so a held stick keeps
                // its scale.
                float sat = desc->analog_saturate_pct > 0.0f ? desc->analog_saturate_pct : 1.0f;
                float ax = desc->range_x != 0.0f ? dx / desc->range_x / sat : 0.0f;
                float ay = desc->range_y != 0.0f ? dy / desc->range_y / sat : 0.0f;
                out->analog[base] = (int16_t)(clampf(ax, -1.0f, 1.0f) * 32767.0f);
                out->analog[base + 1] = (int16_t)(clampf(ay, -1.0f, 1.0f) * 32767.0f);
                break;
            }
            default:
                break;
        }
        if (desc->movable)
        {
            // The image follows the finger up to the control's range. The offset is turned into
            // display units here, since it is later added to mod_x and mod_y.
            desc->delta_x = clampf(dx, -desc->range_x, desc->range_x) * page->mod_w;
            desc->delta_y = clampf(dy, -desc->range_y, desc->range_y) * page->mod_h;
        }
    }
    // While blocked, a touch that presses a button loses everything it polled, keys and sticks
    // included. The first touch without a button lifts the block.
    if (state_any_button(out) && ol->blocked)
        std::memset(out, 0, sizeof(*out));
    else if (!state_any_button(out))
        ol->blocked = false;
}

// Puts the page at rest when nothing is touched or lit: normal hit ranges, moved images back in
// place, the page-switch block lifted and plain alpha.
static void overlay_clear(input_overlay_t *ol, float opacity)
{
    overlay_t *page = ol->active;
    if (!page)
        return;
    for (size_t d = 0; d < page->size; d++)
    {
        overlay_desc_t *desc = &page->descs[d];
        desc->range_x_mod = desc->range_x;
        desc->range_y_mod = desc->range_y;
        desc->updated = false;
        desc->delta_x = desc->delta_y = 0.0f;
        if (desc->movable && desc->image.pixels && ol->iface && ol->iface->vertex_geom)
            ol->iface->vertex_geom(ol->iface_data, desc->image_index, desc->mod_x, desc->mod_y,
                                   desc->mod_w, desc->mod_h);
    }
    ol->blocked = false;
    input_overlay_apply_alpha(ol, opacity);
}

// Applies the poll's outcome to the page and then resets the per-poll marks, so the next poll
// starts from zero. It must run after the touches and highlights have set them.
static void overlay_post_poll(input_overlay_t *ol, float opacity, bool highlighted)
{
    overlay_t *page = ol->active;
    // Sets the base alpha for all images first. The highlight below then overrides single ones,
    // and in the other order it would be lost.
    input_overlay_apply_alpha(ol, opacity);
    for (size_t d = 0; d < page->size; d++)
    {
        overlay_desc_t *desc = &page->descs[d];
        desc->range_x_mod = desc->range_x;
        desc->range_y_mod = desc->range_y;
        if (desc->updated)
        {
            // Takes effect in the next poll's hit test: a range of 0.1 with range_mod 1.5 accepts
            // touches up to 0.15 until the control is no longer in use.
            desc->range_x_mod = desc->range_x * desc->range_mod;
            desc->range_y_mod = desc->range_y * desc->range_mod;
            if (highlighted && desc->image.pixels && ol->iface && ol->iface->set_alpha)
                ol->iface->set_alpha(ol->iface_data, desc->image_index, opacity * desc->alpha_mod);
        }
        if (desc->movable && desc->image.pixels && ol->iface && ol->iface->vertex_geom)
            ol->iface->vertex_geom(ol->iface_data, desc->image_index, desc->mod_x + desc->delta_x,
                                   desc->mod_y + desc->delta_y, desc->mod_w, desc->mod_h);
        desc->delta_x = desc->delta_y = 0.0f;
        desc->updated = false;
    }
}

static uint16_t key_modifiers(const input_overlay_state_t *s)
{
    uint16_t mod = 0;
    if (input_overlay_state_key(s, VEXAK_RSHIFT) || input_overlay_state_key(s, VEXAK_LSHIFT))
        mod |= VEXAKMOD_SHIFT;
    if (input_overlay_state_key(s, VEXAK_RCTRL) || input_overlay_state_key(s, VEXAK_LCTRL))
        mod |= VEXAKMOD_CTRL;
    if (input_overlay_state_key(s, VEXAK_RALT) || input_overlay_state_key(s, VEXAK_LALT))
        mod |= VEXAKMOD_ALT;
    if (input_overlay_state_key(s, VEXAK_RMETA) || input_overlay_state_key(s, VEXAK_LMETA))
        mod |= VEXAKMOD_META;
    return mod;
}

// Whether every button of a descriptor's mask is pressed in a state.
static bool desc_buttons_all(const overlay_desc_t *desc, const input_overlay_state_t *s)
{
    // Without this flag a control with an empty mask would count as fully pressed, since no bit of
    // it is missing.
    bool any = false;
    for (unsigned w = 0; w < OVERLAY_BUTTON_WORDS; w++)
    {
        if ((s->buttons[w] & desc->button_mask[w]) != desc->button_mask[w])
            return false;
        any = any || desc->button_mask[w];
    }
    return any;
}

// Marks the controls to light up. Mode 1 shows the overlay's own state, mode 2 what the chosen
// port reports, and other modes show nothing. Returns whether any control was lit.
static bool highlight_inputs(input_overlay_t *ol, const settings_t *settings)
{
    unsigned mode = settings->uints.input_overlay_show_inputs;
    if (mode != 1 && mode != 2)
        return false;
    unsigned port = settings->uints.input_overlay_show_inputs_port;
    overlay_t *page = ol->active;
    bool found = false;
    for (size_t d = 0; d < page->size; d++)
    {
        overlay_desc_t *desc = &page->descs[d];
        bool lit = false;
        switch (desc->type)
        {
            case OVERLAY_TYPE_BUTTONS:
                if (mode == 1)
                    lit = desc_buttons_all(desc, &ol->overlay_state);
                else
                {
                    // The port's buttons are gathered into an overlay state, so that
                    // desc_buttons_all judges both modes alike.
                    input_overlay_state_t phys{};
                    for (unsigned id = 0; id < INPUT_BIND_PORT_ROWS; id++)
                        if (input_driver_state(port, VEXA_DEVICE_JOYPAD, 0, id))
                            state_set_button(&phys, id);
                    lit = desc_buttons_all(desc, &phys);
                }
                break;
            case OVERLAY_TYPE_ANALOG_LEFT:
            case OVERLAY_TYPE_ANALOG_RIGHT:
            {
                unsigned index = desc->type == OVERLAY_TYPE_ANALOG_LEFT ? 0 : 1;
                int16_t ax, ay;
                if (mode == 1)
                {
                    ax = ol->overlay_state.analog[index * 2];
                    ay = ol->overlay_state.analog[index * 2 + 1];
                }
                else
                {
                    ax = input_driver_state(port, VEXA_DEVICE_ANALOG, index, 0);
                    ay = input_driver_state(port, VEXA_DEVICE_ANALOG, index, 1);
                    // In mode 2 no finger sets the offset, so it is taken from the stick's
                    // position, and a movable control's image follows the stick.
                    desc->delta_x = (float)ax * desc->range_x / 2.0f / 32768.0f;
                    desc->delta_y = (float)ay * desc->range_y / 2.0f / 32768.0f;
                }
                lit = ax != 0 || ay != 0;
                break;
            }
            case OVERLAY_TYPE_KEYBOARD:
                lit = mode == 1 ? input_overlay_state_key(&ol->overlay_state, desc->key)
                                : input_driver_state(port, VEXA_DEVICE_KEYBOARD, 0, desc->key) != 0;
                break;
            default:
                break;
        }
        if (lit)
        {
            // Uses the same mark as a touch, so a lit control also gets the scaled hit range in
            // overlay_post_poll.
            desc->updated = true;
            found = true;
        }
    }
    return found;
}

// One poll of the overlay: read the fingers, send key changes, fill in sticks from buttons and
// buttons from sticks, then update the picture. Each step reads the state the previous ones
// completed.
void input_poll_overlay(settings_t *settings, input_overlay_t *ol, float opacity,
                        unsigned analog_dpad_mode, float axis_threshold)
{
    input_state_t *ins = input_state_get_ptr();
    if (!ol || !ol->active)
        return;
    // The previous state is kept to tell which keys changed.
    input_overlay_state_t old = ol->overlay_state;
    std::memset(&ol->overlay_state, 0, sizeof(ol->overlay_state));
    bool touched = false;

    const input_driver_t *drv = ins->current_input;
    if (drv && drv->input_state)
    {
        unsigned device = ol->active->full_screen ? 0x10006u : (unsigned)VEXA_DEVICE_POINTER;
        joypad_info_t info;
        input_joypad_info_for_port(0, &info);
        const input_bind_t *const *table = input_binds_table();
        auto query = [&](unsigned index, unsigned id)
        {
            return drv->input_state(ins->input_data, ins->joypad, nullptr, &info, table,
                                    ins->keyboard_mapping_blocked, 0, device, index, id);
        };
        float touch_scale = ol->layout.touch_scale > 0.0f ? ol->layout.touch_scale : 1.0f;
        // A lifted finger leaves its entry in the driver's table, free for the next one, so the
        // fingers still down can come after it: every entry is asked.
        for (unsigned i = 0; i < 16; i++)
        {
            if (!query(i, VEXA_DEVICE_ID_POINTER_PRESSED))
                continue;
            // Set before the viewport test, so a finger on the bars still counts as a touch and
            // the page is not reset by overlay_clear.
            touched = true;
            int16_t x = query(i, VEXA_DEVICE_ID_POINTER_X);
            int16_t y = query(i, VEXA_DEVICE_ID_POINTER_Y);
            // -0x8000 marks a finger outside the viewport (on the bars beside the game): it is
            // on no control, though the value itself lies at the page's left or top edge.
            if (x == -0x8000 || y == -0x8000)
                continue;
            input_overlay_state_t polled{};
            if (ol->enable)
                poll_page(ol, &polled, x, y, touch_scale);
            else
                ol->blocked = false;
            for (unsigned w = 0; w < OVERLAY_KEY_WORDS; w++)
                ol->overlay_state.keys[w] |= polled.keys[w];
            for (unsigned w = 0; w < OVERLAY_BUTTON_WORDS; w++)
                ol->overlay_state.buttons[w] |= polled.buttons[w];
            // Fingers share the sticks: a later finger's nonzero axis replaces an earlier one,
            // while a finger off the stick leaves it alone.
            for (unsigned a = 0; a < 4; a++)
                if (polled.analog[a])
                    ol->overlay_state.analog[a] = polled.analog[a];
        }
    }

    // Computed after all fingers are merged, so that Shift under one finger applies to a letter
    // under another.
    uint16_t mod = key_modifiers(&ol->overlay_state);
    for (unsigned k = 0; k < INPUT_KEY_LAST; k++)
    {
        bool now = input_overlay_state_key(&ol->overlay_state, k);
        // Only changes are sent, so a key held over many polls gives one press and later one
        // release.
        if (now != input_overlay_state_key(&old, k))
            input_keyboard_event(now, k, 0, mod, VEXA_DEVICE_POINTER);
    }

    // Buttons 16 to 23 are axis halves in pairs, the even one positive. For axis 1, button 18
    // gives 0x7FFF, 19 gives -0x7FFF and both together give 0. A value from a touched stick wins.
    for (unsigned a = 0; a < 4; a++)
    {
        if (ol->overlay_state.analog[a] != 0)
            continue;
        int v = input_overlay_state_button(&ol->overlay_state, 16 + 2 * a) ? 0x7FFF : 0;
        if (input_overlay_state_button(&ol->overlay_state, 17 + 2 * a))
            v -= 0x7FFF;
        ol->overlay_state.analog[a] = (int16_t)v;
    }

    // Mode 1 uses the left stick and mode 2 the right to press buttons 4 to 7. With a threshold of
    // 0.5, an x of -20000 is about -0.61 and presses button 6. Axes made from buttons just above
    // count as well.
    if (analog_dpad_mode == 1 || analog_dpad_mode == 2)
    {
        unsigned base = analog_dpad_mode == 1 ? 0 : 2;
        float x = ol->overlay_state.analog[base] / 32767.0f,
              y = ol->overlay_state.analog[base + 1] / 32767.0f;
        if (x <= -axis_threshold)
            state_set_button(&ol->overlay_state, 6);
        if (x >= axis_threshold)
            state_set_button(&ol->overlay_state, 7);
        if (y <= -axis_threshold)
            state_set_button(&ol->overlay_state, 4);
        if (y >= axis_threshold)
            state_set_button(&ol->overlay_state, 5);
    }

    // Runs on the finished state, so that converted buttons and sticks are highlighted too.
    bool highlighted = highlight_inputs(ol, settings);
    if (!highlighted && !touched)
        overlay_clear(ol, opacity);
    else
        overlay_post_poll(ol, opacity, highlighted);
}

// ---- LEDs
// ----------------------------------------------------------------------------------------

#define OVERLAY_LEDS 32

// Indexed by image, not by LED: 0 is an image without an LED, 1 lit and 2 off. led_map leads from
// an LED to its image.
static int led_states[OVERLAY_LEDS];
static bool led_states_made;
static int led_map[OVERLAY_LEDS];
static bool led_overlay_active;

int input_overlay_led_state(unsigned image)
{
    // Before the states are set up, and for images past the table, the answer is 0, which leaves
    // the image at normal opacity.
    return led_states_made && image < OVERLAY_LEDS ? led_states[image] : 0;
}

void led_driver_init_overlay(settings_t *settings)
{
    led_overlay_active = settings && strcasecmp(settings->arrays.led_driver, "overlay") == 0;
    if (!led_overlay_active)
        return;
    std::memset(led_states, 0, sizeof(led_states));
    led_states_made = true;
    for (unsigned i = 0; i < OVERLAY_LEDS; i++)
    {
        led_map[i] = settings->uints.led_map[i];
        // Mapped images start as off and stay hidden until led_driver_set_led lights them. Map
        // entries outside 0..31 belong to no image.
        if (led_map[i] >= 0 && led_map[i] < OVERLAY_LEDS)
            led_states[led_map[i]] = 2;
    }
}

void led_driver_free(void)
{
    // From here on led_driver_set_led does nothing, until led_driver_init_overlay selects the
    // overlay driver again.
    led_overlay_active = false;
}

void led_driver_set_led(int led, int state)
{
    if (!led_overlay_active || led < 0 || led >= OVERLAY_LEDS)
        return;
    int image = led_map[led];
    if (image < 0 || image >= OVERLAY_LEDS)
        return;
    // Only the state is stored. The image changes when input_overlay_apply_alpha next runs, which
    // the overlay poll does. If two LEDs share an image, the last call decides.
    led_states[image] = state ? 1 : 2;
}
