// The load-content animation: the screen darkens, the system's icon fades in at the centre, moves
// left while the content's and the system's names fade in beside it, holds and fades out.
#include "4_platform/gfx/widgets/gfx_widgets.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/paths.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// All the state of the single load animation, shared by the hooks, the animation callbacks and
// widgets_content_load_start_with. The status runs IDLE, PENDING, ICON_IN, EXPAND, HOLD, FADE and
// back to IDLE. A start sets PENDING, load_iterate then measures the names and begins the fade-in,
// and from there each step's end callback sets the next status and starts the next step.
// load_frame reads the status to decide what is drawn and where.
load_anim_state_t la;
bool colours_done;

// Runs its body once, on the first layout. load_frame writes the alphas it needs before drawing,
// so what lasts from here is the RGB part of each colour and the three opacities.
void colours_init(void)
{
    if (colours_done)
        return;
    widgets_colour_fill(la.colour_background, 0, 0, 0, 1);
    widgets_colour_fill(la.colour_panel, 80 / 255.0f, 80 / 255.0f, 80 / 255.0f, 1);
    widgets_colour_fill(la.colour_top_shadow, 0, 0, 0, 0);
    widgets_colour_fill(la.colour_bottom_shadow, 0, 0, 0, 0);
    widgets_colour_fill(la.colour_left_fade, 0, 0, 0, 0);
    widgets_colour_fill(la.colour_right_fade, 0, 0, 0, 0);
    widgets_colour_fill(la.colour_icon, 224 / 255.0f, 224 / 255.0f, 224 / 255.0f, 1);
    // Text colours are packed with alpha in the low byte. load_frame replaces that byte and keeps
    // the upper 24 bits.
    la.content_colour = 0xE0E0E0FFu;
    la.system_colour = 0xCFCFCFFFu;
    la.background_opacity = 0.95f;
    la.panel_opacity = 0.5f;
    la.shadow_opacity = 0.4f;
    colours_done = true;
}

// True only for a regular file, so a directory of that name does not count. With a null or empty
// `dir` the name is used alone and resolves against the working directory.
bool file_exists(const char *dir, const char *file)
{
    char path[4096];
    if (dir && *dir)
        fill_pathname_join(path, dir, file, sizeof(path));
    else
        strlcpy(path, file, sizeof(path));
    struct stat sb;
    return stat(path, &sb) == 0 && S_ISREG(sb.st_mode);
}

// A handle of 0 means no texture is held, which lets reset, load_icon and the context hook call
// this in any order or twice.
void unload_icon(void)
{
    if (la.icon_texture)
        video_driver_texture_unload(&la.icon_texture);
    la.icon_texture = 0;
}

// Drops the old texture first so that its handle is not overwritten while still loaded. When there
// is no icon or loading fails the handle ends as 0, and load_frame then draws a plain square
// instead.
void load_icon(void)
{
    unload_icon();
    if (la.has_icon && !display_load_texture_file(la.icon_file, la.icon_dir, &la.icon_texture, 2,
                                                  nullptr, nullptr))
        la.icon_texture = 0;
}

void kill_all(void)
{
    // These match the tags push gives its animations: the address of the float being animated. The
    // wait timer is killed by its own address.
    uintptr_t tags[3] = {(uintptr_t)&la.wait_timer, (uintptr_t)&la.alpha, (uintptr_t)&la.slide};
    for (uintptr_t &t : tags)
        anim_kill_by_tag(&t);
}

void reset(void)
{
    // Animations go first: a timer or fade left running would later call its end callback and move
    // the status on from IDLE. The display, icon directory and layout values are kept, because
    // other hooks set them and a new start relies on them.
    kill_all();
    la.status = LOAD_ANIM_IDLE;
    la.alpha = la.slide = 0.0f;
    la.content_name[0] = la.system_name[0] = la.icon_file[0] = '\0';
    la.has_icon = false;
    la.content_width = la.system_width = 0;
    unload_icon();
}

// Animates `subject` to `target` in `ms` milliseconds, tagged with its own address for kill_all.
// If the animation cannot be queued the callback runs at once, so the chain still advances to its
// end instead of staying in one status. The callbacks here ignore their argument, hence the null.
void push(float *subject, float target, float ms, int easing, void (*cb)(void *))
{
    anim_entry_t e = {subject, nullptr, cb, (uintptr_t)subject, ms, target, easing};
    if (!anim_push(&e) && cb)
        cb(nullptr);
}

void fade_end(void *)
{
    reset();
}

void hold_end(void *)
{
    // The fade has to start from full opacity, and alpha may hold something else if the fade-in
    // could not be queued.
    la.alpha = 1.0f;
    la.status = LOAD_ANIM_FADE;
    push(&la.alpha, 0.0f, 433.0f, EASING_OUT_QUAD, fade_end);
}

void expand_end(void *)
{
    la.status = LOAD_ANIM_HOLD;
    widgets_timer_start(&la.wait_timer, 1000.0f, hold_end, nullptr);
}

void icon_in_end(void *)
{
    // load_frame interpolates both x positions by `slide`, so it must be 0 before EXPAND is first
    // drawn, or the icon would jump.
    la.slide = 0.0f;
    la.status = LOAD_ANIM_EXPAND;
    push(&la.slide, 1.0f, 666.0f, EASING_IN_OUT_QUAD, expand_end);
}

// The icon file for a system or database name: its file-name part only, and never "." or "..",
// since the name comes from a playlist.
bool icon_file_for(const char *name, char *out, size_t size)
{
    const char *base = path_basename(name);
    // A name ending in a slash leaves an empty base. On false `out` is untouched, and the caller
    // goes on to its next choice of icon.
    if (!base || !*base || !std::strcmp(base, ".") || !std::strcmp(base, ".."))
        return false;
    std::snprintf(out, size, "%s.png", base);
    return true;
}

// Cuts the string in place at the last dot of its file-name part: "game.tar.gz" becomes
// "game.tar". A dot in a directory, as in "a.b/c", is ignored, and a leading dot, as in ".name",
// is kept so the result is never emptied.
void remove_last_extension(char *s)
{
    char *slash = std::strrchr(s, '/');
    char *bslash = std::strrchr(s, '\\');
    char *name = slash > bslash ? slash : bslash;
    name = name ? name + 1 : s;
    char *dot = std::strrchr(name, '.');
    if (dot && dot != name)
        *dot = '\0';
}

bool ends_with(const char *s, const char *tail)
{
    size_t a = std::strlen(s), b = std::strlen(tail);
    return a >= b && !std::strcmp(s + a - b, tail);
}

void load_init(display_state_t *display, anim_state_t *, bool, bool)
{
    la.display = display;
}

void load_free(void)
{
    reset();
}

void load_context_reset(bool, unsigned, unsigned, bool, const char *, const char *,
                        const char *theme_icon_dir, const char *)
{
    // The directory is stored because widgets_content_load_start_with looks for icons in it. The
    // icon is then loaded again, so that an animation under way gets a texture in the new context.
    strlcpy(la.icon_dir, theme_icon_dir ? theme_icon_dir : "", sizeof(la.icon_dir));
    load_icon();
}

void load_context_destroy(void)
{
    // Only the texture goes; the names, icon file and status stay, which is what lets
    // load_context_reset bring the icon back.
    unload_icon();
}

void load_layout(widgets_state_t *state, bool, const char *, const char *)
{
    colours_init();
    unsigned W = state->layout_width, H = state->layout_height, P = state->padding;
    float B = state->font_bold.line_height, R = state->font_regular.line_height;
    la.panel_width = W;
    la.panel_x = 0.0f;
    la.margin = P;
    la.left_fade_x = 0.0f;
    la.right_fade_x = (float)W - (float)P;
    // With line heights of 40 and 30 the icon is (70 * 1.6 + 0.5) = 112 pixels. With a padding of
    // 20 the panel is 152 high, and on a 1920 by 1080 screen the icon starts at x 904, y 484 and
    // the panel at y 464.
    la.icon_size = (uint32_t)((B + R) * 1.6f + 0.5f);
    la.panel_height = la.icon_size + 2 * P;
    la.icon_x_from = ((float)W - (float)la.icon_size) / 2.0f;
    la.icon_y = ((float)H - (float)la.icon_size) / 2.0f;
    la.panel_y = ((float)H - (float)la.panel_height) / 2.0f;
    la.shadow_height = (uint32_t)((float)la.panel_height * 0.3f);
    la.top_shadow_y = la.panel_y - (float)la.shadow_height;
    la.bottom_shadow_y = la.panel_y + (float)la.panel_height;
    la.text_x_from = (float)(la.icon_size + P) + la.icon_x_from;
    // The two names are centred at 30% and 70% of the icon's height, each corrected by its own
    // font's offset.
    la.content_y = (float)la.icon_size * 0.3f + la.icon_y + state->font_bold.line_centre_offset;
    la.system_y = (float)la.icon_size * 0.7f + la.icon_y + state->font_regular.line_centre_offset;
}

void load_iterate(widgets_state_t *state, unsigned width, unsigned, bool, const char *,
                  const char *, bool)
{
    // Does work only in the one call after a start. Measuring waits until here because the fonts
    // come with `state`, which the start function does not receive.
    if (la.status != LOAD_ANIM_PENDING)
        return;
    load_icon();
    la.content_width = (uint32_t)widgets_text_width(&state->font_bold, la.content_name);
    la.system_width = (uint32_t)widgets_text_width(&state->font_regular, la.system_name);
    uint32_t m = la.content_width > la.system_width ? la.content_width : la.system_width;
    // Signed 64-bit arithmetic, since a long name makes this negative and unsigned values would
    // wrap. With width 1920, padding 20, icon 112 and a widest name of 600 it gives (1920 - 60 -
    // 112 - 600) / 2 = 574, and the text then starts at 706.
    int64_t to =
        ((int64_t)width - 3 * (int64_t)state->padding - (int64_t)la.icon_size - (int64_t)m) / 2;
    // A name 2000 wide would give -126, so the icon stops at the left padding and the text runs
    // off to the right.
    if (to < (int64_t)state->padding)
        to = state->padding;
    la.icon_x_to = (float)to;
    la.text_x_to = (float)(la.icon_size + state->padding) + la.icon_x_to;
    la.alpha = 0.0f;
    la.status = LOAD_ANIM_ICON_IN;
    push(&la.alpha, 1.0f, 466.0f, EASING_OUT_QUAD, icon_in_end);
}

void load_frame(void *data, widgets_state_t *state)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    // Nothing is drawn while the menu is alive, but the animation is not paused.
    if (la.status == LOAD_ANIM_IDLE || info->menu_is_alive)
        return;
    // These values serve PENDING, which falls to the default case: background and panel are drawn,
    // with neither icon nor text.
    float bg = 1, ia = 0, ta = 0, ix = la.icon_x_from, tx = la.text_x_from;
    switch (la.status)
    {
        case LOAD_ANIM_ICON_IN:
            ia = la.alpha;
            break;
        case LOAD_ANIM_EXPAND:
            ia = 1;
            ta = la.slide;
            ix = la.icon_x_from + (la.icon_x_to - la.icon_x_from) * la.slide;
            tx = la.text_x_from + (la.text_x_to - la.text_x_from) * la.slide;
            break;
        case LOAD_ANIM_HOLD:
            ia = ta = 1;
            ix = la.icon_x_to;
            tx = la.text_x_to;
            break;
        case LOAD_ANIM_FADE:
            if (la.alpha <= 0.0f)
                return;
            bg = ia = ta = la.alpha;
            ix = la.icon_x_to;
            tx = la.text_x_to;
            break;
        default:
            break;
    }
    display_state_t *display = la.display ? la.display : state->display;
    void *ud = info->userdata;
    unsigned W = info->width, H = info->height;
    widgets_set_alpha(la.colour_background, la.background_opacity * bg);
    display_draw_quad(display, ud, W, H, 0, 0, W, H, W, H, la.colour_background);
    // Default quad vertices run bottom-left, bottom-right, top-left, top-right.
    float shadow = la.shadow_opacity * bg;
    // Alpha is every fourth float. The top shadow is dark at its bottom vertices and the bottom
    // shadow at its top ones, so both fade out away from the panel.
    la.colour_top_shadow[3] = la.colour_top_shadow[7] = shadow;
    la.colour_bottom_shadow[11] = la.colour_bottom_shadow[15] = shadow;
    display_draw_quad(display, ud, W, H, (int)la.panel_x, (int)la.top_shadow_y, la.panel_width,
                      la.shadow_height, W, H, la.colour_top_shadow);
    display_draw_quad(display, ud, W, H, (int)la.panel_x, (int)la.bottom_shadow_y, la.panel_width,
                      la.shadow_height, W, H, la.colour_bottom_shadow);
    widgets_set_alpha(la.colour_panel, la.panel_opacity * bg);
    display_draw_quad(display, ud, W, H, (int)la.panel_x, (int)la.panel_y, la.panel_width,
                      la.panel_height, W, H, la.colour_panel);
    if (ia > 0.0f)
    {
        widgets_set_alpha(la.colour_icon, ia);
        // Without a texture, a square in the icon's colour takes the same place and fade.
        if (la.icon_texture)
        {
            if (display->driver->blend_begin)
                display->driver->blend_begin(ud);
            widgets_blit_icon(ud, display, W, H, la.icon_size, la.icon_size, la.icon_texture, ix,
                              la.icon_y, 0.0f, 1.0f, la.colour_icon);
            if (display->driver->blend_end)
                display->driver->blend_end(ud);
        }
        else
            display_draw_quad(display, ud, W, H, (int)ix, (int)la.icon_y, la.icon_size,
                              la.icon_size, W, H, la.colour_icon);
    }
    if (ta > 0.0f)
    {
        // An opacity of 0.5 gives 127 for the low alpha byte.
        uint32_t a = (uint32_t)(ta * 255.0f);
        la.content_colour = (la.content_colour & 0xFFFFFF00u) | a;
        la.system_colour = (la.system_colour & 0xFFFFFF00u) | a;
        widgets_draw_text(&state->font_bold, la.content_name, tx, la.content_y, W, H,
                          la.content_colour, TEXT_ALIGN_LEFT, true);
        widgets_draw_text(&state->font_regular, la.system_name, tx, la.system_y, W, H,
                          la.system_colour, TEXT_ALIGN_LEFT, true);
        // The width left between the text's start and the right margin. A name wider than this is
        // flushed now, so that the right edge fade drawn below covers its end.
        float room = (float)W - (float)la.margin - tx;
        if (state->visible_count || (float)la.content_width > room)
            widgets_font_flush(W, H, &state->font_bold);
        if (state->visible_count || (float)la.system_width > room)
            widgets_font_flush(W, H, &state->font_regular);
    }
    if (bg > 0.0f)
    {
        // Opaque at the screen's edges.
        widgets_colour_fill(la.colour_left_fade, 0, 0, 0, 0);
        widgets_colour_fill(la.colour_right_fade, 0, 0, 0, 0);
        la.colour_left_fade[3] = la.colour_left_fade[11] = bg;
        la.colour_right_fade[7] = la.colour_right_fade[15] = bg;
        display_draw_quad(display, ud, W, H, (int)la.left_fade_x, (int)la.panel_y, la.margin,
                          la.panel_height, W, H, la.colour_left_fade);
        display_draw_quad(display, ud, W, H, (int)la.right_fade_x, (int)la.panel_y, la.margin,
                          la.panel_height, W, H, la.colour_right_fade);
    }
}

} // namespace

const widget_hooks_t widget_load_content_hooks = {
    load_init,   load_free,    load_context_reset, load_context_destroy,
    load_layout, load_iterate, load_frame,
};

load_anim_state_t *widgets_load_content_get(void)
{
    return &la;
}

// Chooses the names and icon for a new animation and leaves it PENDING for load_iterate. Whatever
// was running is cancelled first, so a false return also leaves no animation. The strings are
// copied into `la`, and nothing is kept from the list or the playlist.
bool widgets_content_load_start_with(const char *content_path, const char *core_path,
                                     core_info_list_t *list, playlist_t *playlist, bool have_menu,
                                     unsigned entry_index)
{
    reset();
    if (!content_path || !*content_path || !core_path || !*core_path ||
        !std::strcmp(core_path, "builtin") || !list)
        return false;
    core_info_t *core = core_info_find(list, core_path);
    if (!core)
        return false;

    const playlist_entry *entry = nullptr;
    if (playlist)
    {
        if (have_menu)
        {
            // The menu's index is used only if that entry really is for this content and core.
            // Otherwise the names come from the content path and the core.
            if (entry_index < playlist_size(playlist) &&
                playlist_entry_matches(playlist, entry_index, content_path, core_path))
                entry = playlist_get_index(playlist, entry_index);
        }
        else
        {
            playlist_get_entry_by_path(playlist, content_path, &entry);
            // The lookup was by content path alone, so an entry naming another core is dropped.
            // Only the start of the file name is compared: an id of "abc_libretro" accepts
            // "abc_libretro.so". An entry without a core path is kept.
            if (entry && entry->core_path && *entry->core_path && core->core_file_id.str)
            {
                char file[4096];
                fill_pathname_base(file, entry->core_path, sizeof(file));
                if (std::strncmp(file, core->core_file_id.str,
                                 std::strlen(core->core_file_id.str)) != 0)
                    entry = nullptr;
            }
        }
    }

    bool want_system_icon = false;
    if (entry)
    {
        if (entry->label && *entry->label)
            strlcpy(la.content_name, entry->label, sizeof(la.content_name));
        if (entry->db_name && *entry->db_name)
        {
            strlcpy(la.system_name, entry->db_name, sizeof(la.system_name));
            remove_last_extension(la.system_name);
        }
        else
        {
            char name[512];
            // With no database name the playlist's own file name stands for the system. History
            // and favourites lists mix systems, so their names are not used and the system name
            // stays empty.
            fill_pathname_base(name, playlist->config.path, sizeof(name));
            remove_last_extension(name);
            if (!ends_with(name, "_history") && !ends_with(name, "_favorites"))
                strlcpy(la.system_name, name, sizeof(la.system_name));
        }
        // An empty system name leaves this false, and the core's display name is shown instead.
        want_system_icon = *la.system_name != '\0';
    }
    // Reached with no entry, or with one that has no label.
    if (!*la.content_name)
    {
        fill_pathname_base(la.content_name, content_path, sizeof(la.content_name));
        remove_last_extension(la.content_name);
    }
    if (want_system_icon)
    {
        if (icon_file_for(la.system_name, la.icon_file, sizeof(la.icon_file)))
            la.has_icon = file_exists(la.icon_dir, la.icon_file);
    }
    else
        strlcpy(la.system_name,
                core->display_name && *core->display_name ? core->display_name : "Quorvane",
                sizeof(la.system_name));
    // Second choice of icon: the core's database, but only if it has exactly one non-empty name,
    // as with several there is no telling which system the content belongs to. A name equal to the
    // system name is not looked up here.
    if (!la.has_icon && core->databases_list)
    {
        const char *only = nullptr;
        size_t names = 0;
        for (size_t i = 0; i < core->databases_list->size; i++)
            if (core->databases_list->elems[i].data && *core->databases_list->elems[i].data)
            {
                names++;
                only = core->databases_list->elems[i].data;
            }
        if (names == 1 && std::strcmp(only, la.system_name) != 0 &&
            icon_file_for(only, la.icon_file, sizeof(la.icon_file)))
            la.has_icon = file_exists(la.icon_dir, la.icon_file);
    }
    // Last choice, a general icon. If this is absent too, has_icon stays false and the plain
    // square is drawn.
    if (!la.has_icon)
    {
        strlcpy(la.icon_file, "quorvane.png", sizeof(la.icon_file));
        la.has_icon = file_exists(la.icon_dir, la.icon_file);
    }
    // Set last, once the names and icon are settled, because load_iterate acts on this status.
    la.status = LOAD_ANIM_PENDING;
    return true;
}

static widgets_menu_playlist_t menu_playlist_source;

void widgets_set_menu_playlist_source(widgets_menu_playlist_t source)
{
    menu_playlist_source = source;
}

bool widgets_content_load_start(void)
{
    core_info_list_t *list = nullptr;
    core_info_get_list(&list);
    playlist_t *playlist = nullptr;
    bool have_menu = false;
    unsigned entry_index = 0;
    // Without a source the playlist stays null, and the names come from the content path and the
    // core.
    if (menu_playlist_source)
        menu_playlist_source(&playlist, &have_menu, &entry_index);
    return widgets_content_load_start_with(path_get(PATH_CONTENT), path_get(PATH_CORE), list,
                                           playlist, have_menu, entry_index);
}
