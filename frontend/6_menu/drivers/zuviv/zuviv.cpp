// zuviv: state, layout, fonts, life cycle and the driver record.
#include "6_menu/drivers/zuviv/zuviv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <file/file_path.h>
#include <log/log.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/drivers/menu_icon_files.h"
#include "6_menu/drivers/vev/vev_shared.h"
#include "6_menu/menu_screensaver.h"

namespace
{

// zuviv_context_reset walks the texture slots and takes each file name from this table by the same
// index, so a table of another length must stop the build.
static_assert(zuviv_tab_files.size() == ZUVIV_TAB_TEXTURES, "one file for each sidebar tab");

// The language can change while the menu runs. The layout and the footer each remember the number
// they were built for, and zuviv_render compares those copies with this one. No language pointer
// counts as language 0.
unsigned user_language(void)
{
    const uint32_t *lang = msg_language_get_ptr();
    return lang ? *lang : 0;
}

// Picks word_wrap_wide over word_wrap. The four numbers are the ones wide_sample has a character
// for, so a language added here needs a sample there too, or its wide glyph width stays at 100
// percent.
bool language_is_wide(unsigned lang)
{
    return lang == 1 || lang == 10 || lang == 11 || lang == 12;
}

// One character whose width stands for the script's wide glyphs when zuviv_font_init measures a
// font. Null means the language needs no such measurement.
const char *wide_sample(unsigned lang)
{
    switch (lang)
    {
        case 1:
            return "漢";
        case 10:
            return "메";
        case 11:
            return "主";
        case 12:
            return "菜";
        default:
            return nullptr;
    }
}

// The base joined with the name: the base, a separator when the base is not empty, the name.
void join(char *out, size_t size, const char *base, const char *name)
{
    // fill_pathname_join takes the size last, while join takes it second. A null base is passed on
    // as an empty string.
    fill_pathname_join(out, base ? base : "", name, size);
}

// Releases the font but keeps the slot's vertex block, which zuviv_free releases later. An empty
// slot is left alone, so this can run before a first load or twice in a row.
void font_free(zuviv_font_t *f)
{
    if (f->font)
    {
        // The renderer is told to drop its block before the font goes, while the renderer data can
        // still be reached through the handle.
        if (f->font->renderer && f->font->renderer->bind_block)
            f->font->renderer->bind_block(f->font->renderer_data, nullptr);
        font_driver_free(f->font);
        f->font = nullptr;
    }
}

// Frees the nodes hung on the entries, not the entries or the list itself. Clearing userdata keeps
// a later pass over the same list from meeting freed nodes.
void free_node_list(file_list *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
    {
        zuviv_node_free((zuviv_entry_node_t *)list->list[i].userdata);
        list->list[i].userdata = nullptr;
    }
}

// The nodes and the action data go first, because they can only be reached through the entries
// that file_list_deinit releases. Action data is freed for the old selection list alone. On a
// freshly zeroed state both lists have size 0 and the loops do nothing.
void free_lists(zuviv_state_t *st)
{
    free_node_list(&st->selection_buf_old);
    free_node_list(&st->horizontal_list);
    for (size_t i = 0; i < st->selection_buf_old.size; i++)
    {
        std::free(st->selection_buf_old.list[i].actiondata);
        st->selection_buf_old.list[i].actiondata = nullptr;
    }
    file_list_deinit(&st->selection_buf_old);
    file_list_deinit(&st->horizontal_list);
}

// Dropping the count after a slow rebuild keeps frame times gathered before it from being mixed
// with those that follow.
void frame_time_reset(void)
{
    video_state_get_ptr()->frame_time_count = 0;
}

// Installed as the animation system's updatetime_cb. It multiplies the ticker step by half the DPI
// scale: at scale 2.0 the step is unchanged, at 1.0 it is halved.
void scale_pixel_ticker(float *increment, unsigned width, unsigned height)
{
    if (increment)
        *increment *=
            display_get_dpi_scale(display_state_get(), host_settings(), width, height) * 0.5f;
}

} // namespace

// ---- Tabs
// ----------------------------------------------------------------------------------------

unsigned zuviv_build_tabs(const settings_t *s, uint8_t tabs[9])
{
    // The result is the index of the last tab, not the number of tabs. With everything shown, nine
    // slots are filled and 8 is returned; kiosk mode then drops the settings and add tabs, giving
    // 6. With everything hidden, the main menu alone gives 0. Null settings also give 0, with the
    // main tab already written.
    unsigned n = 0;
    tabs[n++] = ZUVIV_TAB_MAIN;
    if (!s)
        return 0;
    const bool kiosk = s->bools.kiosk_mode_enable;
    if (s->bools.content_show_settings && !kiosk)
        tabs[n++] = ZUVIV_TAB_SETTINGS;
    if (s->bools.content_show_favorites)
        tabs[n++] = ZUVIV_TAB_FAVORITES;
    if (s->bools.content_show_history)
        tabs[n++] = ZUVIV_TAB_HISTORY;
    if (s->bools.content_show_images)
        tabs[n++] = ZUVIV_TAB_IMAGES;
    if (s->bools.content_show_music)
        tabs[n++] = ZUVIV_TAB_MUSIC;
    if (s->bools.content_show_netplay)
        tabs[n++] = ZUVIV_TAB_NETPLAY;
    if (s->bools.content_show_add && !kiosk)
        tabs[n++] = ZUVIV_TAB_ADD;
    if (s->bools.content_show_explore)
        tabs[n++] = ZUVIV_TAB_EXPLORE;
    return n - 1;
}

// Rows 0 to tab_count are system tabs and later rows are playlists, because tab_count is the last
// tab's index. With tab_count 6, row 6 is looked up in tabs and row 7 is the first playlist. The
// range test must come before the lookup, since tabs has only nine slots.
bool zuviv_row_is_content_tab(const zuviv_state_t *st, size_t row)
{
    if (!st)
        return false;
    if (row > st->tab_count)
        return true;
    switch (st->tabs[row])
    {
        case ZUVIV_TAB_HISTORY:
        case ZUVIV_TAB_FAVORITES:
        case ZUVIV_TAB_MUSIC:
        case ZUVIV_TAB_IMAGES:
            return true;
        default:
            return false;
    }
}

// ---- Fonts and layout
// ------------------------------------------------------------------------------

bool zuviv_font_init(zuviv_font_t *f, bool threaded, const char *path, float size)
{
    if (!f)
        return false;
    // The old font goes before the new one is made, so a slot never holds two. If loading then
    // fails, the slot has no font, the function returns false and the estimates below stay in
    // place.
    font_free(f);
    // Estimates from the size alone, for text that has to be placed without a font. Size 24 gives
    // a glyph width of 18 and a line height of 24.
    f->glyph_width = (int)(size * 0.75f + 0.5f);
    f->line_height = (int)(size + 0.5f);
    f->wideglyph_width = 100;
    f->font = display_font_init(display_state_get(), path, size, threaded);
    if (!f->font)
        return false;
    // A measured width replaces the estimate only when it is positive, so a font that cannot
    // measure "a" leaves the slot with a usable glyph width.
    int a = font_driver_get_message_width(f->font, "a", 1, 1.0f);
    if (a > 0)
        f->glyph_width = a;
    const char *sample = wide_sample(user_language());
    if (sample && a > 0)
    {
        // The wide width is a percentage of the width of "a": with "a" at 12 pixels and the sample
        // at 24, it becomes 200. The test on a above also keeps this division from dividing by
        // zero.
        int w = font_driver_get_message_width(f->font, sample, std::strlen(sample), 1.0f);
        if (w > 0)
            f->wideglyph_width = w * 100 / a;
    }
    f->line_height = font_driver_get_line_height(f->font, 1.0f);
    f->line_ascender = font_driver_get_line_ascender(f->font, 1.0f);
    f->line_centre_offset = font_driver_get_line_centre_offset(f->font, 1.0f);
    return true;
}

// Stores the text and width of the five footer hints, so that they need not be measured again for
// every frame. It has to run again whenever the footer font or the language changes.
void zuviv_measure_footer_labels(zuviv_state_t *st)
{
    if (!st)
        return;
    static const unsigned ids[5] = {1909, 1910, 2258, 211, 212};
    zuviv_font_t *f = &st->fonts[ZUVIV_FONT_FOOTER];
    // Without a footer font the labels are measured with the on-screen message font. When that is
    // missing too, or cannot measure, the width is the byte count times the glyph width: 6 bytes
    // at 14 pixels make 84.
    font_handle_t *font = f->font ? f->font : font_driver_get_osd();
    for (int i = 0; i < 5; i++)
    {
        const char *text = msg_text_get(ids[i]);
        if (!text)
            text = "";
        int w = font ? font_driver_get_message_width(font, text, std::strlen(text), 1.0f) : -1;
        if (w < 0 || !font)
            w = (int)std::strlen(text) * f->glyph_width;
        // Only the pointer is kept, so the label relies on the message text staying in place until
        // the next measurement.
        st->footer_labels[i].text = text;
        st->footer_labels[i].width = w;
    }
    st->footer_language = user_language();
}

// Derives each pixel size from the DPI scale, reloads the six fonts and marks the rows for a new
// layout. The row positions themselves are computed later, in zuviv_render, where the entry count
// is known.
void zuviv_update_layout(zuviv_state_t *st, settings_t *settings, bool threaded)
{
    if (!st)
        return;
    unsigned w = st->width, h = st->height;
    const float s = display_get_dpi_scale(display_state_get(), settings, w, h);
    st->scale = s;
    // The product is cut, not rounded: at scale 1.25 the header is 108 pixels, from 108.75.
    auto px = [s](float f) { return (int)(s * f); };
    st->header_height = px(87);
    st->footer_height = px(78);
    st->list_padding_depth1 = px(60);
    st->list_padding_deeper = px(150);
    st->list_padding_vertical = px(20);
    st->entry_height = px(50);
    st->sublabel_gap = px(8);
    st->entry_icon_size = px(46);
    st->entry_icon_padding = px(15);
    st->sidebar_width_expanded = px(408);
    st->sidebar_padding_h = px(40);
    st->sidebar_padding_v = px(20);
    st->sidebar_entry_gap = px(10);
    st->sidebar_entry_height = px(50);
    st->sidebar_icon_size = px(46);
    st->sidebar_icon_padding = px(15);
    // At scale 1.0 this is 46 + 80 + 30 = 156 pixels: one icon with the padding on both sides. It
    // uses the sizes assigned just above, so it must stay below them.
    st->sidebar_width_collapsed =
        st->sidebar_icon_size + 2 * st->sidebar_padding_h + 2 * st->sidebar_icon_padding;
    st->bar_cap_height = px(28);
    st->pointer_cursor_size = px(64);
    st->thumbnail_bar_width =
        st->sidebar_width_expanded - st->sidebar_icon_padding - st->sidebar_icon_size;
    st->fullscreen_margin = px(48);
    // Line widths are rounded, and px1 never falls below 1 so that thin lines do not vanish on
    // small screens. At scale 0.5 the four are 1, 2, 2 and 3; at 1.5 they are 2, 4, 5 and 8.
    st->px1 = s > 1.0f ? (int)(s + 0.5f) : 1;
    st->px2 = 2 * st->px1;
    st->px3 = (int)(3.0f * s + 0.5f);
    st->px5 = (int)(5.0f * s + 0.5f);
    st->pointer_threshold = (int16_t)(3.0f * s);
    // The state starts zeroed, so 0 means that no width was set yet. A width already in use, such
    // as the collapsed one, survives a new layout.
    if (st->sidebar_width == 0.0f)
        st->sidebar_width = (float)st->sidebar_width_expanded;

    // Fonts: the package's fallback fonts for scripts the theme fonts do not cover.
    const unsigned lang = user_language();
    // Recorded with the fonts so that zuviv_render can see when the language has moved on and this
    // function must run again.
    st->font_language = lang;
    st->word_wrap = language_is_wide(lang) ? word_wrap_wide : word_wrap;
    char pkg[ZUVIV_PATH_MAX], bold[ZUVIV_PATH_MAX], regular[ZUVIV_PATH_MAX];
    join(pkg, sizeof(pkg), settings ? settings->paths.assets_directory : "", "pkg");
    const char *fallback = app_language_fallback_font(lang);
    if (fallback)
    {
        // A fallback is a single file, so the title loses its bold face and shares the font of the
        // other slots.
        join(bold, sizeof(bold), pkg, fallback);
        join(regular, sizeof(regular), pkg, fallback);
    }
    else
    {
        join(bold, sizeof(bold), st->assets_dir, "bold.ttf");
        join(regular, sizeof(regular), st->assets_dir, "regular.ttf");
    }
    // The results are gathered with &=, which does not short-circuit, so one font that fails does
    // not keep the others from loading.
    bool ok = zuviv_font_init(&st->fonts[ZUVIV_FONT_TITLE], threaded, bold, 36.0f * s);
    ok &= zuviv_font_init(&st->fonts[ZUVIV_FONT_FOOTER], threaded, regular, 18.0f * s);
    ok &= zuviv_font_init(&st->fonts[ZUVIV_FONT_TIME], threaded, regular, 22.0f * s);
    ok &= zuviv_font_init(&st->fonts[ZUVIV_FONT_ENTRIES_LABEL], threaded, regular, 24.0f * s);
    ok &= zuviv_font_init(&st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL], threaded, regular, 18.0f * s);
    ok &= zuviv_font_init(&st->fonts[ZUVIV_FONT_SIDEBAR], threaded, regular, 24.0f * s);
    // The flag is only ever cleared here. zuviv_context_reset sets it before calling, and can then
    // report fonts and textures together.
    if (!ok)
        st->assets_complete = false;

    // The labels are measured with the footer font, so this has to follow the font loading above.
    zuviv_measure_footer_labels(st);
    zuviv_sidebar_reset(st, settings, h);
    st->layout_dirty = true;
}

// ---- Life cycle
// ---------------------------------------------------------------------------------------

void *zuviv_init(void **userdata, bool)
{
    // Two objects come out of this: the menu handle as the return value and the driver state
    // through userdata. Fonts and the driver's own textures are left to zuviv_context_reset. After
    // any failure *userdata is null, unless userdata or the settings were missing to begin with.
    settings_t *settings = host_settings();
    if (!userdata || !settings)
        return nullptr;
    *userdata = nullptr;
    menu_handle_t *menu = (menu_handle_t *)std::calloc(1, sizeof(menu_handle_t));
    // Zeroed memory matters beyond tidiness: empty lists, texture ids of 0 and a sidebar width of
    // 0 are all read later as "not set yet".
    zuviv_state_t *st = (zuviv_state_t *)std::calloc(1, sizeof(zuviv_state_t));
    // One allocation may have succeeded while the other failed. Both are passed to free, which
    // ignores null.
    if (!menu || !st)
    {
        std::free(menu);
        std::free(st);
        return nullptr;
    }
    unsigned w = 0, h = 0;
    video_driver_get_size(&w, &h);
    for (float &c : st->white)
        c = 1.0f;
    st->width = w;
    st->height = h;
    st->scale = display_get_dpi_scale(display_state_get(), settings, w, h);
    st->sidebar_visible = true;
    st->first_frame = true;
    st->sidebar_text_alpha = 1.0f;

    st->thumbnail_path_data = thumbnail_path_new();
    st->screensaver = screensaver_new();
    if (!st->thumbnail_path_data || !st->screensaver)
    {
        // The driver frees what it made; the caller frees nothing after a failed init.
        std::free(st->thumbnail_path_data);
        screensaver_free(st->screensaver);
        free_lists(st);
        std::free(st);
        std::free(menu);
        return nullptr;
    }
    st->metadata_override = 1.0f;
    thumbnail_set_stream_delay(83.333336f);
    thumbnail_set_fade_duration(166.66667f);
    thumbnail_set_fade_missing(false);

    // The cast is lossless, as the result is at most 8.
    st->tab_count = (uint8_t)zuviv_build_tabs(settings, st->tabs);
    menu_state_get_ptr()->prevent_populate = false;
    display_set_framebuffer_dims(w, h, 0);
    // The widgets may have made it already: a second one would replace theirs, never unloaded.
    if (!display_white_texture())
        display_white_texture_init();

    // The driver's own files lie in zuviv, zuviv/png and zuviv/png/sidebar below the assets
    // directory. The entry icons come from vev/monochrome/png, so this driver also needs the vev
    // assets to be installed.
    const char *assets = settings->paths.assets_directory;
    join(st->assets_dir, sizeof(st->assets_dir), assets, "zuviv");
    join(st->png_dir, sizeof(st->png_dir), st->assets_dir, "png");
    join(st->sidebar_dir, sizeof(st->sidebar_dir), st->png_dir, "sidebar");
    char tmp[ZUVIV_PATH_MAX], tmp2[ZUVIV_PATH_MAX];
    join(tmp, sizeof(tmp), assets, "vev");
    join(tmp2, sizeof(tmp2), tmp, "monochrome");
    join(st->icons_dir, sizeof(st->icons_dir), tmp2, "png");

    zuviv_build_playlist_tabs(st, settings);
    zuviv_set_theme(st, settings->uints.zuviv_menu_color_theme);
    zuviv_sidebar_update_collapse(st, settings, false);

    // This hook belongs to the shared animation state, not to the driver, which is why zuviv_free
    // has to take it out again.
    anim_get_ptr()->updatetime_cb = scale_pixel_ticker;
    // zuviv_update_layout makes the same choice, but runs only at the first context reset; until
    // then this keeps the pointer from being null.
    st->word_wrap = language_is_wide(user_language()) ? word_wrap_wide : word_wrap;
    *userdata = st;
    return menu;
}

// Releases what the state owns in ordinary memory; textures and fonts belong to
// zuviv_context_destroy. The state block itself is not freed here, so the pointers are cleared
// once their targets are gone.
void zuviv_free(void *data)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (st)
    {
        // Animations go first. They write to floats inside the state, and anim_kill_within removes
        // those whose target lies in this block of memory before anything it holds is torn down.
        zuviv_stop_cursor_pulse();
        anim_kill_within(st, sizeof(*st));
        for (auto &f : st->fonts)
            display_coord_array_free(&f.block);
        free_lists(st);
        std::free(st->msgbox);
        st->msgbox = nullptr;
        std::free(st->thumbnail_path_data);
        st->thumbnail_path_data = nullptr;
        screensaver_free(st->screensaver);
        st->screensaver = nullptr;
    }
    // The hook is cleared only while it is still this driver's, so one installed by other code in
    // the meantime is kept.
    if (anim_get_ptr()->updatetime_cb == scale_pixel_ticker)
        anim_get_ptr()->updatetime_cb = nullptr;
    if (display_white_texture())
        display_white_texture_free();
    // The on-screen message font is not owned by the menu and lives on after it, so it must not
    // stay bound to a vertex block that belonged to this driver.
    font_handle_t *osd = font_driver_get_osd();
    if (osd && osd->renderer && osd->renderer->bind_block)
        osd->renderer->bind_block(osd->renderer_data, nullptr);
}

// The missing file named by its joined path (the directory, one separator, the file).
static void log_missing(const char *dir, const char *file)
{
    char path[ZUVIV_PATH_MAX];
    join(path, sizeof(path), dir, file);
    log_warn("[ZUVIV] Asset missing: %s\n", path);
}

// Loads the entry icons in two passes: the whole list of names is handed over for prefetching,
// then each file is loaded into its slot. A missing file leaves 0 in its slot, is logged and marks
// the assets incomplete, and the loop goes on.
static void load_icons(zuviv_state_t *st)
{
    const char *names[ZUVIV_ICON_COUNT];
    for (unsigned i = 0; i < ZUVIV_ICON_COUNT; i++)
        names[i] = zuviv_icon_name(i);
    display_prefetch_texture_files(st->icons_dir, names, ZUVIV_ICON_COUNT);
    for (unsigned i = 0; i < ZUVIV_ICON_COUNT; i++)
    {
        // A context reset can come without a destroy before it, so an id still held is unloaded
        // before its slot is reused.
        if (st->icons[i])
            video_driver_texture_unload(&st->icons[i]);
        st->icons[i] = 0;
        if (!display_load_texture_file(zuviv_icon_name(i), st->icons_dir, &st->icons[i], 2, nullptr,
                                       nullptr))
        {
            st->icons[i] = 0;
            st->assets_complete = false;
            log_missing(st->icons_dir, zuviv_icon_name(i));
        }
    }
}

// Rebuilds everything tied to the video context: layout and fonts, then textures, then the
// transient menu state. Failures do not stop it; they collect in assets_complete and lead to one
// message near the end.
void zuviv_context_reset(void *data, bool threaded)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    settings_t *settings = host_settings();
    if (!st || !settings)
        return;
    // Must come before the layout, since a font that fails there clears the flag.
    st->assets_complete = true;
    unsigned w = 0, h = 0;
    video_driver_get_size(&w, &h);
    // A driver that reports no size yet leaves the previous width and height in force, so the
    // layout is not computed for an empty screen.
    if (w && h)
    {
        st->width = w;
        st->height = h;
    }
    zuviv_update_layout(st, settings, threaded);

    // Pairs each file with the state field that receives its texture, so both go through the same
    // unload, load and failure steps.
    struct
    {
        const char *name;
        uintptr_t *id;
    } own[] = {{"quorvane.png", &st->logo_tex}, {"cursor_border.png", &st->cursor_border_tex}};
    for (auto &t : own)
    {
        if (*t.id)
            video_driver_texture_unload(t.id);
        *t.id = 0;
        if (!display_load_texture_file(t.name, st->png_dir, t.id, 2, nullptr, nullptr))
        {
            *t.id = 0;
            st->assets_complete = false;
        }
    }
    for (unsigned i = 0; i < ZUVIV_TAB_TEXTURES; i++)
    {
        if (st->tab_tex[i])
            video_driver_texture_unload(&st->tab_tex[i]);
        st->tab_tex[i] = 0;
        if (!display_load_texture_file(zuviv_tab_files[i], st->sidebar_dir, &st->tab_tex[i], 2,
                                       nullptr, nullptr))
        {
            st->tab_tex[i] = 0;
            st->assets_complete = false;
            log_missing(st->sidebar_dir, zuviv_tab_files[i]);
        }
    }
    if (!zuviv_load_theme_textures(st))
        st->assets_complete = false;
    load_icons(st);

    // Unlike zuviv_init, which keeps an existing white texture, this replaces it, because the one
    // at hand may date from the context before the reset.
    if (display_white_texture())
        display_white_texture_free();
    display_white_texture_init();
    zuviv_load_playlist_icons(st);

    // Dialogs, the outgoing list and the wiggle are dropped and both opacities go back to full, so
    // a reset in the middle of a transition does not leave the menu half faded.
    st->dialog_wanted = st->dialog_shown = st->msgbox_active = false;
    st->cursor_in_sidebar = false;
    st->draw_old_list = false;
    st->wiggle_active = false;
    st->cursor_alpha = 1.0f;
    st->list_alpha = 1.0f;
    if (!st->assets_complete)
        osd_msg_push(msg_missing_assets(host_settings()->paths.assets_directory).c_str(), 1, 256,
                     false, nullptr, 0, 0);
    // An open playlist with a thumbnail side enabled asks for its images again, since
    // zuviv_context_destroy unloads them. Elsewhere there is nothing to restore.
    if (st->is_playlist && st->depth == 1 &&
        (zuviv_side_enabled(st, 0) || zuviv_side_enabled(st, 1)))
    {
        zuviv_set_thumbnail_content(st, nullptr);
        zuviv_update_thumbnail_image(st);
    }
    zuviv_start_cursor_pulse(st);
    if (st->screensaver)
        screensaver_context_destroy(st->screensaver);
    frame_time_reset();
}

// Gives back the textures and fonts but keeps the lists, selection and paths, so that
// zuviv_context_reset can bring the same menu back.
void zuviv_context_destroy(void *data)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st)
        return;
    // Takes no state because the theme textures are shared by the whole process.
    zuviv_unload_theme_textures();
    for (uintptr_t &id : st->icons)
        if (id)
            video_driver_texture_unload(&id);
    uintptr_t *own[] = {&st->logo_tex, &st->cursor_border_tex};
    for (uintptr_t *id : own)
        if (*id)
            video_driver_texture_unload(id);
    for (uintptr_t &id : st->tab_tex)
        if (id)
            video_driver_texture_unload(&id);
    // With the ids at 0, a following reset or a second destroy does not unload the same textures
    // twice.
    std::memset(st->icons, 0, sizeof(st->icons));
    std::memset(st->tab_tex, 0, sizeof(st->tab_tex));
    st->logo_tex = st->cursor_border_tex = 0;
    if (display_white_texture())
        display_white_texture_free();
    for (auto &f : st->fonts)
        font_free(&f);
    zuviv_stop_cursor_pulse();
    zuviv_unload_thumbnails(st);
    zuviv_unload_playlist_icons(st);
    if (st->screensaver)
        screensaver_context_destroy(st->screensaver);
}

// Prepares a frame without drawing the menu: it refreshes the layout if needed, copies the
// selection and pointer into the state, then runs either the screensaver or the pointer handling.
void zuviv_render(void *data, unsigned width, unsigned height, bool)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    settings_t *settings = host_settings();
    if (!st || !settings)
        return;
    const float s = display_get_dpi_scale(display_state_get(), settings, width, height);
    // Any of these changes makes the fonts or pixel sizes stale. The new values are stored before
    // the layout runs, because zuviv_update_layout reads width and height from the state.
    if (s != st->scale || width != st->width || height != st->height ||
        user_language() != st->font_language)
    {
        st->scale = s;
        st->width = width;
        st->height = height;
        zuviv_update_layout(st, settings, false);
        frame_time_reset();
    }
    // Comes after the block above, which sets the flag, so rows are placed with the new fonts in
    // the same frame. Several changes before a frame cost one pass. Without a menu list the entry
    // count is taken as 0.
    if (st->layout_dirty)
    {
        menu_state_t *ms = menu_state_get_ptr();
        zuviv_compute_layout(st, settings, ms->menu_list ? menu_entries_get_size() : 0);
        st->layout_dirty = false;
    }
    if (user_language() != st->footer_language)
        zuviv_measure_footer_labels(st);

    st->selection = menu_selection_get();
    menu_input_pointer_t p{};
    menu_input_get_pointer_state(&p);
    st->pointer.press_duration = p.press_duration;
    st->pointer.y_accel = p.y_accel;
    st->pointer.type = p.type;
    st->pointer.x = p.x;
    st->pointer.y = p.y;
    st->pointer.pressed = p.pressed;
    st->pointer.dragged = p.dragged;
    display_set_framebuffer_dims(width, height, 0);

    anim_state_t *anim = anim_get_ptr();
    if (st->screensaver_active)
    {
        screensaver_iterate(st->screensaver, display_state_get(), anim,
                            (int)settings->uints.menu_screensaver_animation,
                            settings->floats.menu_screensaver_animation_speed,
                            st->theme ? st->theme->screensaver_tint : 0xFFFFFF, width, height,
                            settings->paths.assets_directory);
        // Both flags are cleared and the function returns early, so menu animation is not reported
        // as active and pointer input does not reach the hidden menu.
        anim->animation_is_active = false;
        anim->ticker_is_active = false;
        return;
    }
    zuviv_pointer_render(st, settings, width, height);
}

// ---- Slots of the record that live here
// -----------------------------------------------------------

void zuviv_render_messagebox(void *data, const char *msg)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    // An empty message is ignored, not treated as a request to close, so a message already stored
    // stays as it is.
    if (!st || !msg || !*msg)
        return;
    // The copy is made before the old text is freed, so msg may even point at the stored message,
    // and a failed copy leaves the old one intact.
    char *copy = strdup(msg);
    if (!copy)
        return;
    std::free(st->msgbox);
    st->msgbox = copy;
    st->dialog_wanted = true;
    st->msgbox_active = true;
}

// The main menu and the load-content list hold the same entries as under vev.
int zuviv_list_push(void *data, void *userdata, menu_list_info_t *info, unsigned kind)
{
    // Arguments and result pass through unchanged, so a change to the vev lists shows up in this
    // menu as well.
    return vev_list_push(data, userdata, info, kind);
}
