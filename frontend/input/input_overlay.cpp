// Input overlays: the current set, its layout, alpha and page rotation.
#include "input/input_overlay.h"

#include <cstdlib>
#include <cstring>

#include "configuration/configuration.h"
#include "quorvane/command.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/host_log.h"

// Owns the current overlay and works out where its pages and controls go on the display. A layout
// turns each page's base geometry into scaled and shifted values, first for the page and then for
// its controls, which build on the page's result. Opacity goes to the active page, and rotation
// asks for another page through the command dispatcher when the page's orientation doesn't fit the
// display. The current pointer is shared, so setting or freeing an overlay must keep it valid.
static input_overlay_t *overlay_ptr;

input_overlay_t *input_overlay_get_ptr(void)
{
    return overlay_ptr;
}

void input_overlay_set_ptr(input_overlay_t *ol)
{
    // Takes ownership of the new overlay and frees the old one. Setting the same pointer again
    // must not free it, hence the comparison.
    if (overlay_ptr && overlay_ptr != ol)
        input_overlay_free(overlay_ptr);
    overlay_ptr = ol;
}

void input_overlay_free(input_overlay_t *ol)
{
    if (!ol)
        return;
    // The controls of each page go first, then the page array, then the overlay, since each is
    // reached through the next. All of it must come from the malloc family.
    for (size_t i = 0; i < ol->size; i++)
        std::free(ol->overlays[i].descs);
    std::free(ol->overlays);
    // Without this, input_overlay_get_ptr would hand out freed memory after the current overlay is
    // freed directly.
    if (ol == overlay_ptr)
        overlay_ptr = nullptr;
    std::free(ol);
}

void input_overlay_init(frontend_state_t *st)
{
    settings_t *settings = host_settings();
    // The old overlay is dropped before the settings are checked, so disabling overlays and
    // calling this again removes the one in use.
    input_overlay_free(overlay_ptr);
    overlay_ptr = nullptr;
    bool hide_in_menu = settings->bools.input_overlay_hide_in_menu && st->menu_alive;
    if (!settings->bools.input_overlay_enable || hide_in_menu || !*settings->paths.input_overlay)
        return;
    log_warn("[Overlay]: Cannot load \"%s\": overlay files are not supported in this build.\n",
             settings->paths.input_overlay);
}

// The layout result of one page.
struct overlay_layout_t
{
    // Scale 1 with separation and offset 0 leaves a page unchanged; layout_page starts from these
    // values, so an early return means no adjustment.
    float x_scale, y_scale;
    float x_separation, y_separation;
    float x_offset, y_offset;
};

static void layout_page(const overlay_t *page, const overlay_layout_desc_t *desc, float display_aspect,
                        overlay_layout_t *out)
{
    out->x_scale = out->y_scale = 1.0f;
    out->x_separation = out->y_separation = 0.0f;
    out->x_offset = out->y_offset = 0.0f;
    if (desc->auto_scale)
    {
        // Automatic scaling needs both aspect ratios. A blocked or unknown one keeps the neutral
        // layout, and the manual settings are not consulted.
        if (page->block_scale || page->aspect_ratio <= 0.0f || display_aspect <= 0.0f)
            return;
        if (display_aspect <= page->aspect_ratio)
        {
            out->y_scale = display_aspect / page->aspect_ratio;
            if (out->y_scale <= 0.0f)
                out->y_scale = 1.0f;
            // The separation undoes the squeeze at the edges. With page aspect 2.0 and display
            // 1.6, y_scale is 0.8 and y_separation 0.125; on a full-height page centred at 0.5, a
            // control at y 0 is shifted to -0.125 and lands at -0.1 + 0.1 = 0. On a display no
            // wider than it is high the controls stay packed.
            if (display_aspect > 1.0f && !page->block_y_separation)
                out->y_separation = (1.0f / out->y_scale - 1.0f) * 0.5f;
        }
        else
        {
            out->x_scale = page->aspect_ratio / display_aspect;
            if (out->x_scale <= 0.0f)
                out->x_scale = 1.0f;
            if (!page->block_x_separation)
                out->x_separation = (1.0f / out->x_scale - 1.0f) * 0.5f;
        }
        return;
    }
    bool landscape = display_aspect > 1.0f;
    float scale = landscape ? desc->scale_landscape : desc->scale_portrait;
    float adjust = landscape ? desc->aspect_adjust_landscape : desc->aspect_adjust_portrait;
    out->x_offset = landscape ? desc->x_offset_landscape : desc->x_offset_portrait;
    // The sign is turned, so a positive setting gives the page a smaller y.
    out->y_offset = -(landscape ? desc->y_offset_landscape : desc->y_offset_portrait);
    if (!page->block_x_separation)
        out->x_separation = landscape ? desc->x_separation_landscape : desc->x_separation_portrait;
    if (!page->block_y_separation)
        out->y_separation = landscape ? desc->y_separation_landscape : desc->y_separation_portrait;
    if (!page->block_scale)
    {
        // Both branches meet at the plain scale when adjust is 0. With scale 1, 0.25 gives 1.25
        // and -0.25 gives 1 / 1.25 = 0.8; the divisor is above 1 there, so it can't reach zero.
        float f = adjust >= 0.0f ? (adjust + 1.0f) * scale : scale / (1.0f - adjust);
        out->x_scale = landscape ? f : scale;
        out->y_scale = landscape ? scale : f;
    }
}

static float shift(float v, float separation)
{
    // Controls move away from the middle, and the narrow band around 0.5 keeps centred ones in
    // place despite rounding.
    if (v < 0.4999f)
        return v - separation;
    if (v > 0.5001f)
        return v + separation;
    return v;
}

void input_overlay_set_layout(input_overlay_t *ol, const overlay_layout_desc_t *layout)
{
    if (!ol || !layout)
        return;
    ol->layout = *layout;
    frontend_state_t *st = frontend_state_get_ptr();
    // A zero height gives aspect 0 instead of a division by zero; automatic scaling then does
    // nothing and manual layout uses the portrait values.
    float display_aspect = st->video_height ? (float)st->video_width / (float)st->video_height : 0.0f;
    for (size_t i = 0; i < ol->size; i++)
    {
        overlay_t *page = &ol->overlays[i];
        overlay_layout_t lay;
        layout_page(page, layout, display_aspect, &lay);
        page->mod_w = lay.x_scale * page->w;
        page->mod_h = lay.y_scale * page->h;
        // Scaling works around the page centre, which only the offset moves: with centre 0.5, x 0
        // and scale 0.5 the result is 0.25.
        page->mod_x = (page->x - page->center_x) * lay.x_scale + page->center_x + lay.x_offset;
        page->mod_y = (page->y - page->center_y) * lay.y_scale + page->center_y + lay.y_offset;
        for (size_t d = 0; d < page->size; d++)
        {
            overlay_desc_t *desc = &page->descs[d];
            // Shifts start from the base position, not from the last result, so applying a layout
            // repeatedly doesn't add up.
            desc->x_shift = shift(desc->x, lay.x_separation);
            desc->y_shift = shift(desc->y, lay.y_separation);
            desc->mod_w = 2.0f * desc->range_x * page->mod_w;
            desc->mod_h = 2.0f * desc->range_y * page->mod_h;
            // The ranges are half sizes: the size doubles them, and subtracting one turns the
            // centre into the corner. The page values must be set before this.
            desc->mod_x = desc->x_shift * page->mod_w + page->mod_x - desc->range_x * page->mod_w;
            desc->mod_y = desc->y_shift * page->mod_h + page->mod_y - desc->range_y * page->mod_h;
        }
    }
}

void input_overlay_apply_alpha(input_overlay_t *ol, float opacity)
{
    if (!ol)
        return;
    // The opacity is kept even without an active page, but only the active page's alpha is
    // changed.
    ol->opacity = opacity;
    if (ol->active)
        ol->active->alpha = opacity;
}

void input_overlay_load_active(float opacity, input_overlay_t *ol)
{
    if (!ol)
        return;
    input_overlay_apply_alpha(ol, opacity);
}

void input_overlay_auto_rotate(bool enabled, input_overlay_t *ol)
{
    if (!enabled || !ol || !ol->alive || !ol->active)
        return;
    const char *name = ol->active->name;
    bool page_landscape;
    // The orientation comes from the page's name. A name with both words counts as landscape, and
    // one with neither is never rotated.
    if (std::strstr(name, "landscape"))
        page_landscape = true;
    else if (std::strstr(name, "portrait"))
        page_landscape = false;
    else
        return;
    frontend_state_t *st = frontend_state_get_ptr();
    bool display_portrait = st->video_height >= st->video_width;
    // Equal values mean a mismatch: a landscape page on a portrait display, or the reverse. A
    // square display counts as portrait.
    if (page_landscape != display_portrait)
        return;
    const char *want = display_portrait ? "portrait" : "landscape";
    for (size_t d = 0; d < ol->active->size; d++)
    {
        const overlay_desc_t *desc = &ol->active->descs[d];
        if (std::strstr(desc->next_index_name, want))
        {
            // The target is set before the command runs. The first control whose target name
            // contains the wanted word wins, and the return keeps it to one page change per call;
            // without a match the page stays.
            ol->next_index = desc->next_index;
            command_dispatch(COMMAND_OVERLAY_NEXT, nullptr);
            return;
        }
    }
}
