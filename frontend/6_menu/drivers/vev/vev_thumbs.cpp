// vev: the right and left thumbnails of the selected entry, the save-state preview and the
// fullscreen thumbnail view.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <file/file_path.h>
#include <string/stdstring.h>

#include "6_menu/drivers/vev/vev.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/menu_state.h"

// Picks the thumbnails of the selected entry, requests their images and draws them beside the list
// or fullscreen. vev_set_thumbnail_content fills thumbnail_path_data and sets thumbnails_wanted,
// vev_update_thumbnail_image turns the path data into requests, and the draw functions go by the
// status of the thumbnails held in vev_state_t. The save-state preview has its own pair of
// functions, path first and image second. Side 0 is the right thumbnail and side 1 the left one.
bool vev_thumbnail_side_enabled(const vev_state_t *vev, int side)
{
    return vev && vev->thumbnail_path_data &&
           thumbnail_side_enabled(vev->thumbnail_path_data, side);
}

bool vev_any_thumbnail_enabled(const vev_state_t *vev)
{
    return vev_thumbnail_side_enabled(vev, 0) || vev_thumbnail_side_enabled(vev, 1);
}

// A pending thumbnail counts as shown, so it already takes its place in the layout before the
// image has arrived. Missing and unknown ones do not.
static bool shown(const thumbnail_t &t)
{
    return t.status == THUMBNAIL_STATUS_PENDING || t.status == THUMBNAIL_STATUS_AVAILABLE;
}

// The path data is left alone, so a later vev_update_thumbnail_image can request the same entry
// thumbnails again.
void vev_unload_thumbnails(vev_state_t *vev)
{
    thumbnail_reset(&vev->right_thumbnail);
    thumbnail_reset(&vev->left_thumbnail);
    thumbnail_reset(&vev->savestate_thumbnail);
}

// Requests images for the current selection from the cached playlist. The path data must already
// describe that entry, since it is passed on as it stands.
void vev_update_thumbnail_image(void *data)
{
    vev_state_t *vev = (vev_state_t *)data;
    settings_t *s = host_settings();
    if (!vev || !s || !vev->thumbnail_path_data)
        return;
    playlist_t *playlist = menu_playlist_get_cached();
    size_t sel = menu_selection_get();
    unsigned upscale = s->uints.menu_thumbnail_upscale_threshold;
    bool on_demand = s->bools.network_on_demand_thumbnails;
    // Image viewer entries use one side. Both thumbnails are reset first so that no earlier image
    // lingers on the side that is not requested. With both sides enabled the right one wins; the
    // left one is requested when the right is disabled.
    if (std::strcmp(vev->thumbnail_path_data->core_name, "imageviewer") == 0)
    {
        thumbnail_reset(&vev->right_thumbnail);
        thumbnail_reset(&vev->left_thumbnail);
        if (vev_thumbnail_side_enabled(vev, 0))
            thumbnail_request(vev->thumbnail_path_data, 0, playlist, sel, &vev->right_thumbnail,
                              upscale, on_demand);
        else if (vev_thumbnail_side_enabled(vev, 1))
            thumbnail_request(vev->thumbnail_path_data, 1, playlist, sel, &vev->left_thumbnail,
                              upscale, on_demand);
        return;
    }
    // Neither request checks here whether its side is enabled; vev_draw_thumbnails makes that
    // check before it draws.
    thumbnail_request(vev->thumbnail_path_data, 0, playlist, sel, &vev->right_thumbnail, upscale,
                      on_demand);
    thumbnail_request(vev->thumbnail_path_data, 1, playlist, sel, &vev->left_thumbnail, upscale,
                      on_demand);
}

// The index argument is ignored, because the update reads the current selection itself. Lists
// other than playlist views and the quick menu request nothing.
void vev_refresh_thumbnail_image(void *data, unsigned)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (vev && vev_any_thumbnail_enabled(vev) && (vev_in_playlist_view(vev) || vev->is_quick_menu))
        vev_update_thumbnail_image(vev);
}

void vev_set_thumbnail_system(void *data, char *system, size_t)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (vev && vev->thumbnail_path_data)
        thumbnail_set_system(vev->thumbnail_path_data, system, menu_playlist_get_cached());
}

// The buffer stays untouched when no system is set, so the caller has to initialise it beforehand.
// Otherwise the name is cut to len and terminated.
void vev_get_thumbnail_system(void *data, char *system, size_t len)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev || !vev->thumbnail_path_data || !system || !len || !*vev->thumbnail_path_data->system)
        return;
    strlcpy(system, vev->thumbnail_path_data->system, len);
}

// Points the path data at the selected content. The flag thumbnails_wanted drops to false first,
// so a branch that returns without raising it leaves the thumbnails off. Playlists and the
// database manager take the content from the selected item and act on an empty text; other lists
// need a text.
void vev_set_thumbnail_content(void *data, const char *text)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev || !vev->thumbnail_path_data)
        return;
    vev->thumbnails_wanted = false;
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t sel = menu_selection_get();
    // An index past the end gives a null item, for example selection 5 in a list of 5, and the
    // branches below test for that.
    file_list_item *item = list && sel < list->size ? &list->list[sel] : nullptr;
    if (vev->is_playlist)
    {
        if (text && *text)
            return;
        // The playlist is addressed by the item's entry_idx, not by its row in the menu. Items of
        // another type pass a null playlist, and thumbnails_wanted is raised for them as well.
        if (item && item->type == 32)
            thumbnail_set_content_playlist(vev->thumbnail_path_data, menu_playlist_get_cached(),
                                           item->entry_idx);
        else
            thumbnail_set_content_playlist(vev->thumbnail_path_data, nullptr, 0);
        vev->thumbnails_wanted = true;
        return;
    }
    if (vev->is_db_manager_list)
    {
        if (text && *text)
            return;
        if (item && item->path && *item->path)
            thumbnail_set_content(vev->thumbnail_path_data, item->path);
        vev->thumbnails_wanted = true;
        return;
    }
    if (!text || !*text)
        return;
    if (std::strcmp(text, "imageviewer") == 0)
    {
        // The full path comes from the node in the item's userdata and the name from the item
        // itself. If either is absent or empty, nothing is set and the flag stays false.
        const vev_entry_node_t *node = item ? (const vev_entry_node_t *)item->userdata : nullptr;
        if (node && node->fullpath && *node->fullpath && item->path && *item->path)
        {
            thumbnail_set_content_image(vev->thumbnail_path_data, node->fullpath, item->path);
            vev->thumbnails_wanted = true;
        }
        return;
    }
    thumbnail_set_content(vev->thumbnail_path_data, text);
    vev->thumbnails_wanted = true;
}

// Works out the preview file for row i. The former path is saved before it is cleared, because
// vev_update_savestate_thumbnail_image compares the two to notice a change. The new path stays
// empty unless the quick menu is open, the setting is on, the row is a state entry and the file
// exists.
void vev_update_savestate_thumbnail_path(void *data, unsigned i)
{
    vev_state_t *vev = (vev_state_t *)data;
    settings_t *s = host_settings();
    if (!vev || !s)
        return;
    strlcpy(vev->prev_savestate_thumbnail_path, vev->savestate_thumbnail_path,
            sizeof(vev->prev_savestate_thumbnail_path));
    vev->savestate_thumbnail_path[0] = '\0';
    if (!vev->is_quick_menu || !s->bools.savestate_thumbnail_enable)
        return;
    file_list *list = menu_entries_get_selection_buf_ptr();
    if (!list || i >= list->size || !list->list[i].label)
        return;
    const char *label = list->list[i].label;
    // strcmp answers 0 for a match, so this returns when the label is none of the three.
    if (std::strcmp(label, "state_slot") && std::strcmp(label, "savestate") &&
        std::strcmp(label, "loadstate"))
        return;
    const char *state = frontend_state_get_ptr()->globals.name_savestate;
    if (!*state)
        return;
    // With the state name "game.state", slot 3 gives "game.state3.png", slot 0 gives
    // "game.state.png" and a negative slot gives "game.state.auto.png".
    std::string path = state;
    int slot = s->ints.state_slot;
    if (slot > 0)
        path += std::to_string(slot);
    else if (slot < 0)
        path += ".auto";
    path += ".png";
    // A path that does not fit with its terminator is refused instead of cut, since a shortened
    // name would refer to a different file.
    if (path.size() < sizeof(vev->savestate_thumbnail_path) && path_is_valid(path.c_str()))
        strlcpy(vev->savestate_thumbnail_path, path.c_str(), sizeof(vev->savestate_thumbnail_path));
}

// Must follow vev_update_savestate_thumbnail_path, which supplies both the new and the previous
// path. An empty path resets the preview.
void vev_update_savestate_thumbnail_image(void *data)
{
    vev_state_t *vev = (vev_state_t *)data;
    settings_t *s = host_settings();
    if (!vev || !s || !vev->is_quick_menu)
        return;
    if (*vev->savestate_thumbnail_path)
    {
        // The same path with a known status means the image was requested before, so the request
        // is not repeated. A status of UNKNOWN asks again even when the path has not changed.
        if (std::strcmp(vev->savestate_thumbnail_path, vev->prev_savestate_thumbnail_path) == 0 &&
            vev->savestate_thumbnail.status != THUMBNAIL_STATUS_UNKNOWN)
            return;
        thumbnail_request_file(vev->savestate_thumbnail_path, &vev->savestate_thumbnail,
                               s->uints.menu_thumbnail_upscale_threshold);
    }
    else
        thumbnail_reset(&vev->savestate_thumbnail);
}

// Begins from the closed state: the running fade is killed, the alpha is 0 and the flag is false.
// Each early return below therefore leaves the view closed.
void vev_show_fullscreen_thumbnails(vev_state_t *vev, size_t selection)
{
    // The address of the alpha field serves as the animation tag. vev_hide_fullscreen_thumbnails
    // uses the same tag, so a new fade replaces the old one and the two never write to the field
    // together.
    uintptr_t tag = (uintptr_t)&vev->fullscreen_thumbnail_alpha;
    anim_kill_by_tag(&tag);
    vev->fullscreen_thumbnail_alpha = 0.0f;
    vev->show_fullscreen_thumbnails = false;
    if (!vev->thumbnails_wanted || !vev->thumbnail_path_data)
        return;
    const int r = vev->right_thumbnail.status, l = vev->left_thumbnail.status;
    // Follows the choice made in vev_update_thumbnail_image: the right side decides if it is
    // enabled, otherwise the left one does. With both disabled the view does not open.
    if (std::strcmp(vev->thumbnail_path_data->core_name, "imageviewer") == 0)
    {
        if (vev_thumbnail_side_enabled(vev, 0))
        {
            if (r != THUMBNAIL_STATUS_AVAILABLE)
                return;
        }
        else if (!vev_thumbnail_side_enabled(vev, 1) || l != THUMBNAIL_STATUS_AVAILABLE)
            return;
    }
    else if (r == THUMBNAIL_STATUS_AVAILABLE)
    {
        // An enabled left side that is still pending holds the view back. A missing one does not,
        // and the view then opens with the right image alone.
        if (vev_thumbnail_side_enabled(vev, 1) && l != THUMBNAIL_STATUS_AVAILABLE &&
            l != THUMBNAIL_STATUS_MISSING)
            return;
    }
    else if (r == THUMBNAIL_STATUS_MISSING)
    {
        // Without a right image the left one has to be enabled and ready, or there would be
        // nothing to show.
        if (!vev_thumbnail_side_enabled(vev, 1) || l != THUMBNAIL_STATUS_AVAILABLE)
            return;
    }
    menu_entry_t entry{};
    entry.path_enabled = entry.rich_label_enabled = true;
    menu_entry_get(&entry, 0, selection, nullptr, true);
    // The rich label is preferred and the path stands in when it is empty. If both are empty the
    // view is drawn without a title band.
    strlcpy(vev->fullscreen_thumbnail_label, *entry.rich_label ? entry.rich_label : entry.path,
            sizeof(vev->fullscreen_thumbnail_label));
    anim_entry_t e{};
    e.subject = &vev->fullscreen_thumbnail_alpha;
    e.target_value = 1.0f;
    e.duration = 166.66667f;
    e.easing = EASING_OUT_QUAD;
    e.tag = tag;
    anim_push(&e);
    // vev_draw_fullscreen_thumbnails compares this with the current selection and closes the view
    // once they differ.
    vev->fullscreen_thumbnail_selection = selection;
    vev->show_fullscreen_thumbnails = true;
}

// The show flag drops at once even when a fade is asked for. Drawing depends on the alpha being
// above 0, so the fade-out remains visible after the flag is false.
void vev_hide_fullscreen_thumbnails(vev_state_t *vev, bool animate)
{
    uintptr_t tag = (uintptr_t)&vev->fullscreen_thumbnail_alpha;
    anim_kill_by_tag(&tag);
    if (animate && vev->fullscreen_thumbnail_alpha > 0)
    {
        anim_entry_t e{};
        e.subject = &vev->fullscreen_thumbnail_alpha;
        e.target_value = 0.0f;
        e.duration = 166.66667f;
        e.easing = EASING_OUT_QUAD;
        e.tag = tag;
        anim_push(&e);
    }
    else
        vev->fullscreen_thumbnail_alpha = 0.0f;
    vev->show_fullscreen_thumbnails = false;
}

// The drop shadow of a thumbnail at this offset.
static thumbnail_shadow_t drop_shadow(float offset)
{
    thumbnail_shadow_t sh{};
    sh.type = THUMBNAIL_SHADOW_DROP;
    sh.alpha = 0.35f;
    sh.drop_x = sh.drop_y = offset;
    return sh;
}

// Draws either the save-state preview or the entry thumbnails, the latter placed according to
// use_ps3_layout.
void vev_draw_thumbnails(vev_state_t *vev, void *userdata, unsigned width, unsigned height,
                         bool shadows)
{
    settings_t *s = host_settings();
    if (!vev || !s)
        return;
    const vev_layout_t &l = vev->layout;
    const float isz = (float)vev->icon_size;
    // The setting is a percentage, so 80 gives 0.8.
    const float sc = (float)s->uints.menu_vev_thumbnail_scale_factor / 100.0f;
    // A is the full width of the right-hand column and X0 its left edge. By construction X0 + A is
    // width - isz / 6, which leaves a small gap at the right border.
    float A = (float)width - (float)(int)(isz / 6) - vev_scale_modifier(4) * l.margins_screen_left -
              l.icon_spacing_horizontal - (4 * l.icon_spacing_horizontal - isz / 4);
    float X0 = (float)width - isz / 6 - A;
    float K = sc * A;
    // A narrow window can make A negative. Leaving here keeps a negative width from being cast to
    // unsigned further down.
    if (K <= 0)
        return;
    // Centres the scaled box in the column: with A = 400 and sc = 0.5, K is 200 and the box begins
    // 100 right of X0.
    float L = X0 + (A - K) / 2;
    float off = std::max(l.shadow_offset, 1.5f * l.shadow_offset * vev->scale_factor);
    thumbnail_shadow_t sh = drop_shadow(off);
    const thumbnail_shadow_t *shp = shadows ? &sh : nullptr;

    // The preview takes the place of the entry thumbnails. It is centred vertically in H as well:
    // H = 800 and sc = 0.5 give a box 400 high with 200 above it.
    if (vev->is_quick_menu && shown(vev->savestate_thumbnail))
    {
        float H = (float)height - l.margins_title_top - isz / 2;
        thumbnail_draw(userdata, width, height, &vev->savestate_thumbnail, L,
                       isz / 4 + l.margins_title_top + (H - sc * H) / 2, (unsigned)K,
                       (unsigned)(sc * H), THUMBNAIL_ALIGN_CENTRE, 1.0f, 1.0f, shp);
        return;
    }
    // Outside the main and settings tabs, lists deeper than two levels show no entry thumbnails;
    // depth 2 still does.
    int tab = vev_tab_id(vev, vev->categories_selection_ptr);
    if (tab != VEV_TAB_MAIN && tab != VEV_TAB_SETTINGS && vev->depth > 2)
        return;
    float V = 0.96f * (float)height - l.margins_screen_top - isz;
    bool right = vev_thumbnail_side_enabled(vev, 0) && shown(vev->right_thumbnail);
    bool left = vev_thumbnail_side_enabled(vev, 1) && shown(vev->left_thumbnail);
    if (vev->use_ps3_layout)
    {
        if (s->bools.vev_vertical_thumbnails && right && left)
        {
            // T is the height of one of two stacked slots and Hs the scaled box inside it. With T
            // = 400 and sc = 0.5, Hs is 200 and the box sits 100 below the top of its slot. The
            // lower slot starts T plus a quarter icon further down.
            float T = ((float)height - l.margins_title_top - isz / 2 - isz / 4) / 2, Hs = sc * T;
            thumbnail_draw(userdata, width, height, &vev->right_thumbnail, L,
                           (T - Hs) / 2 + isz / 4 + l.margins_title_top, (unsigned)K, (unsigned)Hs,
                           THUMBNAIL_ALIGN_CENTRE, 1.0f, 1.0f, shp);
            thumbnail_draw(userdata, width, height, &vev->left_thumbnail, L,
                           isz / 4 + l.margins_title_top + T + (float)(int)(isz / 4) + (T - Hs) / 2,
                           (unsigned)K, (unsigned)Hs, THUMBNAIL_ALIGN_CENTRE, 1.0f, 1.0f, shp);
        }
        else if (s->bools.vev_vertical_thumbnails && (right || left))
            thumbnail_draw(userdata, width, height,
                           right ? &vev->right_thumbnail : &vev->left_thumbnail, L,
                           isz + l.margins_screen_top, (unsigned)K, (unsigned)(sc * V),
                           THUMBNAIL_ALIGN_TOP, 1.0f, 1.0f, shp);
        else
        {
            // Side by side, the right thumbnail uses the right-hand column and the left one a
            // narrower column at the left border, so both can appear together.
            if (right)
                thumbnail_draw(userdata, width, height, &vev->right_thumbnail, L,
                               isz + l.margins_screen_top, (unsigned)K, (unsigned)(sc * V),
                               THUMBNAIL_ALIGN_TOP, 1.0f, 1.0f, shp);
            if (left)
            {
                // Below the first level the left box moves down by 1.2 icons. The same amount
                // comes off its height, so at full scale its lower edge stays where it was.
                float d = vev->depth == 1 ? 0.0f : 1.2f * isz;
                thumbnail_draw(userdata, width, height, &vev->left_thumbnail,
                               isz * 3.4f * (1 - sc) / 2 + isz / 6, isz + l.margins_screen_top + d,
                               (unsigned)(sc * 3.4f * isz),
                               (unsigned)(sc * (V - l.margins_title_bottom - d)),
                               THUMBNAIL_ALIGN_TOP, 1.0f, 1.0f, shp);
            }
        }
        return;
    }
    // This layout has a single slot at the left border. The left thumbnail takes it when shown,
    // otherwise the right one does.
    if (right || left)
    {
        // With isz = 100 the box moves up by 25 at depth 1 and down by 120 on deeper levels.
        float d = vev->depth == 1 ? -0.25f * isz : 1.2f * isz;
        float V2 = V - l.margins_title_bottom - isz / 6 - d;
        // A box no taller than one icon is left out, which also keeps a negative height away from
        // the unsigned cast.
        if (V2 > isz)
            thumbnail_draw(userdata, width, height,
                           left ? &vev->left_thumbnail : &vev->right_thumbnail,
                           isz * 2.4f * (1 - sc) / 2, isz + l.margins_screen_top + d,
                           (unsigned)(sc * 2.4f * isz), (unsigned)(sc * V2), THUMBNAIL_ALIGN_TOP,
                           1.0f, 1.0f, shp);
    }
}

// Besides drawing, this closes the view when its conditions no longer hold, so it has to be called
// while the view is open or fading.
void vev_draw_fullscreen_thumbnails(vev_state_t *vev, void *userdata, unsigned width,
                                    unsigned height, bool shadows, unsigned color_theme,
                                    size_t selection)
{
    if (!vev || vev->fullscreen_thumbnail_alpha <= 0)
        return;
    if (!vev->thumbnails_wanted && vev->show_fullscreen_thumbnails)
    {
        vev_hide_fullscreen_thumbnails(vev, false);
        return;
    }
    // The selection has moved on. An open view is closed without a fade, and one already fading
    // out is not drawn. In the quick menu a fading view is still drawn to its end despite the
    // different selection.
    if (selection != vev->fullscreen_thumbnail_selection &&
        (vev->show_fullscreen_thumbnails || !vev->is_quick_menu))
    {
        if (vev->show_fullscreen_thumbnails)
            vev_hide_fullscreen_thumbnails(vev, false);
        return;
    }
    settings_t *s = host_settings();
    const bool vertical = s && s->bools.vev_vertical_thumbnails;
    // The setting decides which side comes first. The ready thumbnails are then packed from index
    // 0 in that order, so with one ready it is avail[0] and n is 1.
    thumbnail_t *first = vertical ? &vev->right_thumbnail : &vev->left_thumbnail;
    thumbnail_t *second = vertical ? &vev->left_thumbnail : &vev->right_thumbnail;
    thumbnail_t *avail[2];
    int n = 0;
    for (thumbnail_t *t : {first, second})
        if (t->status == THUMBNAIL_STATUS_AVAILABLE)
            avail[n++] = t;
    if (!n)
    {
        vev_hide_fullscreen_thumbnails(vev, false);
        return;
    }
    const float a = vev->fullscreen_thumbnail_alpha;
    // h is the outer margin and b the frame width; an icon size of 240 gives 120 and 40.
    const int h = vev->icon_size / 2, b = vev->icon_size / 6;
    // Height of the title band, or 0 without a label. With b = 40 and a font size of 30 it is 80 +
    // 36 = 116, so the margin of 120 still decides top.
    int m = *vev->fullscreen_thumbnail_label ? 2 * b + (int)(1.2f * vev->layout.font_size) : 0;
    int top = std::max(h, m);
    int D = (int)height - top - h;
    // E and D are the size of one slot. On a 1920 x 1080 screen with h = 120, b = 40 and top =
    // 120, two images get (1920 - 360 - 40) / 2 = 760 each in width, and D is 840.
    int E = n == 2 ? ((int)width - 3 * h - b) / 2 : (int)width - 2 * h;
    if (E <= 0 || D <= 0)
        return;
    display_state_t *display = display_state_get();
    // Four RGBA vertices of black. Their alpha is multiplied by the view's own, so the backdrop
    // fades along with the images.
    float black[16] = {0, 0, 0, 0.75f * a, 0, 0, 0, 0.75f * a,
                       0, 0, 0, 0.75f * a, 0, 0, 0, 0.75f * a};
    display_draw_quad(display, userdata, width, height, 0, 0, width, height, width, height, black);
    if (m)
    {
        // Two vertices are transparent and two are dark, which makes the title band a gradient.
        float head[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.6f * a, 0, 0, 0, 0.6f * a};
        display_draw_quad(display, userdata, width, height, 0, 0, width, (unsigned)(m - b), width,
                          height, head);
        // White with the alpha in the lowest byte: a = 0.5 gives 127, hence 0xFFFFFF7F.
        uint32_t col = 0xFFFFFF00u | (uint32_t)(a * 255.0f);
        video_driver_draw_text(vev->font ? vev->font : font_driver_get_osd(),
                               vev->fullscreen_thumbnail_label, (float)width / 2,
                               vev->layout.font_size, width, height, col, TEXT_ALIGN_CENTER, 1.0f,
                               false, 0, false);
    }
    const float *g = vev_gradient_colors(color_theme);
    float frame[16];
    for (int v = 0; v < 4; v++)
    {
        // Averages the colours of the first and fourth gradient vertices, so the frame has one
        // flat colour taken from the theme.
        for (int k = 0; k < 3; k++)
            frame[v * 4 + k] = (g[k] + g[12 + k]) / 2;
        frame[v * 4 + 3] = a;
    }
    float fw[2], fh[2];
    for (int i = 0; i < n; i++)
    {
        // A width or height of 0 is raised to 1 to avoid a division by zero.
        float sx = (float)E / (float)std::max(1u, avail[i]->width),
              sy = (float)D / (float)std::max(1u, avail[i]->height);
        // The smaller ratio fits the image without distortion: 400 x 300 in a slot of 760 x 840
        // gives 1.9 and 2.8, so it becomes 760 x 570.
        float f = std::min(sx, sy);
        fw[i] = (float)avail[i]->width * f;
        fh[i] = (float)avail[i]->height * f;
    }
    float x[2] = {(float)h, (float)(b + 2 * h + E)};
    if (n == 2)
    {
        // Moves the slots together so that the pair is centred with a gap of h + b. With slots at
        // 120 and 1040, E = 760 and fitted widths 400 and 760, they move to 120 and 860. The
        // images then span 300 to 700 and 860 to 1620, leaving 300 on both sides of a 1920 screen.
        x[0] += ((float)E - fw[1]) / 2;
        x[1] -= ((float)E - fw[0]) / 2;
    }
    thumbnail_shadow_t sh = drop_shadow((float)vev->icon_size / 24);
    for (int i = 0; i < n; i++)
    {
        // The frame starts b outside the fitted image and is 2 * b larger, so a border of b
        // remains visible once the image is drawn over it. The order of the two draw calls matters
        // for that reason.
        int fx = (int)(x[i] + ((float)E - fw[i]) / 2) - b,
            fy = (int)((float)top + ((float)D - fh[i]) / 2) - b;
        display_draw_quad(display, userdata, width, height, fx, fy, (unsigned)(fw[i] + 2 * b),
                          (unsigned)(fh[i] + 2 * b), width, height, frame);
        thumbnail_draw(userdata, width, height, avail[i], x[i], (float)top, (unsigned)E,
                       (unsigned)D, THUMBNAIL_ALIGN_CENTRE, a, 1.0f, shadows ? &sh : nullptr);
    }
}
