// vev: icon themes and their files, the fallbacks for missing icons, playlist icons, the
// wallpaper, the colour themes and the icon each entry shows.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <file/file_path.h>
#include <formats/image.h>
#include <string/stdstring.h>

#include "6_menu/drivers/menu_driver_paths.h"
#include "6_menu/drivers/menu_icon_files.h"
#include "6_menu/drivers/vev/vev.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/tasks/task_image.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/cheevos/cheevos_json.h"
#include "6_menu/lists/menu_explore.h"

#include <log/log.h>

// The loops below index vev_icon_files with icon numbers up to VEV_ICON_COUNT - 1, so a number
// added without a file must stop the build. Only the length is checked: two rows in the wrong
// order would still pass.
static_assert(vev_icon_files.size() == VEV_ICON_COUNT, "one file for each of vev's icons");

// An icon number past the table gives null, so a caller that takes numbers from outside has to
// test the result.
const char *vev_icon_file_name(unsigned icon)
{
    return icon < VEV_ICON_COUNT ? vev_icon_files[icon] : nullptr;
}

const char *vev_icon_theme_name(void)
{
    // Several numbers share a folder: 0 and 9 use monochrome, 10 and 11 use automatic. What tells
    // such a pair apart is the tint that set_item_color picks.
    static const char *const names[] = {"monochrome", "flatui",     "vexaactive", "pixel",
                                        "neoactive",  "systematic", "dot-art",    "custom",
                                        "vexasystem", "monochrome", "automatic",  "automatic"};
    settings_t *s = host_settings();
    unsigned theme = s ? s->uints.vev_theme : 0;
    // A theme number past the table falls back to monochrome, the same folder that theme 0 gives
    // while there are no settings yet.
    return theme < sizeof(names) / sizeof(names[0]) ? names[theme] : "monochrome";
}

// ---- Colour themes ------------------------------------------------------------------------------

#define C(v) ((v) / 255.0f)
// Each use expands to four floats, one corner's colour with alpha 1: RGB(255, 0, 0) becomes 1, 0,
// 0, 1. FRC does the same for parts that are already between 0 and 1.
#define RGB(r, g, b) C(r), C(g), C(b), 1.0f
#define FRC(r, g, b) r, g, b, 1.0f

// Corners in the display layer's vertex order: bottom left, bottom right, top left, top right.
static const float kGradients[20][16] = {
    {RGB(171, 70, 59), RGB(171, 70, 59), RGB(190, 80, 69), RGB(190, 80, 69)},
    {RGB(20, 13, 20), RGB(20, 13, 20), RGB(92, 44, 92), RGB(148, 90, 148)},
    {RGB(44, 62, 80), RGB(44, 62, 80), RGB(44, 62, 80), RGB(44, 62, 80)},
    {RGB(174, 123, 44), RGB(205, 174, 84), RGB(58, 43, 24), RGB(58, 43, 24)},
    {RGB(1, 2, 67), RGB(1, 73, 183), RGB(1, 93, 194), RGB(3, 162, 254)},
    {RGB(102, 134, 58), RGB(122, 131, 52), RGB(82, 101, 35), RGB(63, 95, 30)},
    {RGB(23, 18, 41), RGB(30, 72, 114), RGB(52, 88, 110), RGB(69, 125, 140)},
    {1.0f, 0.0f, 0.1f, 1.0f, 1.0f, 0.1f, 0.0f, 1.0f, FRC(0.1f, 0.0f, 0.1f), FRC(0.1f, 0.0f, 0.1f)},
    {FRC(0.1f, 0.1f, 0.1f), FRC(0.1f, 0.1f, 0.1f), FRC(0.0f, 0.0f, 0.0f), FRC(0.0f, 0.0f, 0.0f)},
    {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)},
    {RGB(171, 70, 59), RGB(171, 70, 59), RGB(190, 80, 69), RGB(190, 80, 69)},
    {RGB(221, 241, 254), RGB(135, 206, 250), RGB(255, 255, 255), RGB(170, 200, 252)},
    {RGB(20, 13, 20), RGB(30, 72, 114), RGB(255, 255, 255), FRC(0.1f, 0.0f, 0.1f)},
    {RGB(209, 255, 82), RGB(146, 232, 66), RGB(82, 101, 35), RGB(63, 95, 30)},
    {RGB(63, 63, 1), RGB(174, 174, 1), RGB(191, 194, 1), RGB(254, 221, 3)},
    {RGB(40, 20, 91), RGB(160, 140, 211), RGB(107, 92, 177), RGB(84, 71, 132)},
    {RGB(255, 191, 171), RGB(119, 49, 28), RGB(148, 10, 36), RGB(206, 126, 110)},
    {RGB(231, 53, 53), RGB(242, 138, 97), RGB(236, 97, 76), RGB(255, 125, 3)},
    {RGB(66, 183, 229), RGB(29, 164, 255), RGB(176, 255, 247), RGB(174, 240, 255)},
    {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(32, 32, 32)},
};

#undef C
#undef RGB
#undef FRC

const float *vev_gradient_colors(unsigned theme)
{
    // Themes past the last row take row 0. Row 10 repeats row 0's colours, but draw_background
    // never paints a gradient for theme 10; it uses the wallpaper or black instead. The returned
    // table is constant, so whoever needs another alpha copies the 16 floats first.
    if (theme == 0 || theme == 10 || theme >= 20)
        return kGradients[0];
    return kGradients[theme];
}

// One RGBA colour for each of an icon's four corners, shared by every icon draw. The colour parts
// change when the icons are loaded; the alpha parts are overwritten by vev_frame and draw_entry,
// so code that draws with this array sets its alpha first and can't rely on what the last draw
// left.
static float g_item_color[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

float *vev_item_color(void)
{
    return g_item_color;
}

static void set_item_color(unsigned icon_theme)
{
    // Themes 9 and 11 tint the icons black, 0 and 10 slightly below white, and the other themes
    // use plain white.
    float v = (icon_theme == 9 || icon_theme == 11)   ? 0.0f
              : (icon_theme == 0 || icon_theme == 10) ? 0.95f
                                                      : 1.0f;
    for (int i = 0; i < 4; i++)
    {
        // Corner i owns floats i * 4 to i * 4 + 3; for corner 2 these are 8, 9 and 10 for the
        // colour and 11 for the alpha.
        g_item_color[i * 4] = g_item_color[i * 4 + 1] = g_item_color[i * 4 + 2] = v;
        g_item_color[i * 4 + 3] = 1.0f;
    }
}

bool vev_video_rgba(void)
{
    // The flag is copied while the display lock is held and the lock is released before returning,
    // so callers can go on to slow image work without holding it.
    video_display_lock();
    bool rgba = video_state_get_ptr()->use_rgba;
    video_display_unlock();
    return rgba;
}

// ---- Icons --------------------------------------------------------------------------------------

static bool load_icon(const char *dir, const char *file, uintptr_t *tex)
{
    // On a theme change the slot still holds the previous theme's texture. It is released before
    // the load overwrites the handle, since nothing else remembers it.
    if (*tex)
        video_driver_texture_unload(tex);
    return display_load_texture_file(file, dir, tex, 2, nullptr, nullptr);
}

// Fills the texture slots in icon order. A missing file is replaced by a substitute where one
// makes sense; a critical one sets assets_missing, which makes vev_frame and draw_entry leave out
// the icons and draw texts alone. Missing keyboard and dialog pictures (KEY to DIALOG_SLICE) are
// simply skipped.
void vev_load_icons(vev_state_t *vev, const char *icon_dir)
{
    settings_t *s = host_settings();
    // Theme 7 is the "custom" folder, which may be incomplete: for most icons a file that is
    // missing along with its substitute isn't critical there.
    const bool custom = s && s->uints.vev_theme == 7;
    // Cleared before each load, so that a complete theme brings the icons back after an incomplete
    // one.
    vev->assets_missing = false;
    display_white_texture_free();
    display_white_texture_init();
    for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
    {
        if (load_icon(icon_dir, vev_icon_files[i], &vev->textures[i]))
            continue;
        log_warn("[VEV] Asset missing: %s%s\n", icon_dir, vev_icon_files[i]);
        bool critical = false;
        // A missing battery level shows the full battery instead, and is critical only when that
        // fails too outside the custom theme. The test relies on the levels being consecutive icon
        // numbers.
        if (i >= VEV_ICON_BATTERY_80 && i <= VEV_ICON_BATTERY_20)
            critical =
                !load_icon(icon_dir, vev_icon_files[VEV_ICON_BATTERY_FULL], &vev->textures[i]) &&
                !custom;
        else if (i >= VEV_ICON_KEY && i <= VEV_ICON_DIALOG_SLICE)
            continue;
        else
        {
            bool fallback =
                load_icon(icon_dir, vev_icon_files[VEV_ICON_SUBSETTING], &vev->textures[i]);
            // Most icons can be stood in for by the subsetting icon. The arrow, the clock to
            // charging battery range, the pointer and the two default icons can't: they are
            // critical even when the substitute loaded, and in the custom theme as well.
            if (!fallback && !custom)
            {
                osd_msg_push(msg_missing_assets(s ? s->paths.assets_directory : nullptr).c_str(), 1,
                             256, false, nullptr, 0, 0);
                critical = true;
            }
            else if (i == VEV_ICON_ARROW ||
                     (i >= VEV_ICON_CLOCK && i <= VEV_ICON_BATTERY_CHARGING) ||
                     i == VEV_ICON_POINTER || i == VEV_ICON_DEFAULT ||
                     i == VEV_ICON_DEFAULT_CONTENT)
                critical = true;
        }
        if (critical)
        {
            // Returning here leaves the tab nodes and the tint untouched; vev_frame doesn't draw
            // the tab row while assets_missing is set.
            vev->assets_missing = true;
            log_warn("[VEV] Critical asset missing, no icons will be drawn\n");
            return;
        }
    }
    // The nodes keep copies of the texture handles, so they have to be refreshed after every load:
    // load_icon has released the textures they pointed to. The explore tab shares the main menu's
    // icon.
    vev->main_menu_node.icon = vev->textures[VEV_ICON_MAIN_MENU];
    vev->settings_tab_node.icon = vev->textures[VEV_ICON_SETTINGS];
    vev->history_tab_node.icon = vev->textures[VEV_ICON_HISTORY];
    vev->favorites_tab_node.icon = vev->textures[VEV_ICON_FAVORITES];
    vev->music_tab_node.icon = vev->textures[VEV_ICON_MUSICS];
    vev->images_tab_node.icon = vev->textures[VEV_ICON_IMAGES];
    vev->add_tab_node.icon = vev->textures[VEV_ICON_ADD];
    vev->netplay_tab_node.icon = vev->textures[VEV_ICON_NETPLAY];
    vev->explore_tab_node.icon = vev->textures[VEV_ICON_MAIN_MENU];
    for (vev_entry_node_t *n :
         {&vev->main_menu_node, &vev->settings_tab_node, &vev->history_tab_node,
          &vev->favorites_tab_node, &vev->music_tab_node, &vev->images_tab_node, &vev->add_tab_node,
          &vev->netplay_tab_node, &vev->explore_tab_node})
    {
        n->alpha = vev->layout.c_active_alpha;
        n->zoom = vev->layout.c_active_zoom;
    }
    set_item_color(s ? s->uints.vev_theme : 0);
}

void vev_load_wallpaper(const char *icon_dir)
{
    settings_t *s = host_settings();
    if (!s)
        return;
    // The loader needs the driver's channel order when it is started, so it is read here and
    // passed along with the task.
    bool rgba = vev_video_rgba();
    if (*s->paths.menu_wallpaper)
    {
        if (path_is_valid(s->paths.menu_wallpaper))
            task_push_image_load(s->paths.menu_wallpaper, rgba, 0, menu_wallpaper_loaded, nullptr);
        // A chosen wallpaper ends the search even when its file doesn't exist; the theme's bg.png
        // is used only when no wallpaper is set.
        return;
    }
    if (!icon_dir || !*icon_dir)
        return;
    char path[4096];
    fill_pathname_join(path, icon_dir, "bg.png", sizeof(path));
    if (path_is_valid(path))
        task_push_image_load(path, rgba, 0, menu_wallpaper_loaded, nullptr);
}

bool vev_load_image(void *userdata, void *data, menu_image_kind_t kind)
{
    vev_state_t *vev = (vev_state_t *)userdata;
    if (!vev)
        return false;
    // Other image kinds, and a wallpaper without data, change nothing and still report success.
    // Only a null userdata gives false.
    if (kind == MENU_IMAGE_WALLPAPER && data)
    {
        // The old wallpaper is released first, as its handle is about to be overwritten.
        if (vev->textures_bg)
            video_driver_texture_unload(&vev->textures_bg);
        display_white_texture_free();
        video_driver_texture_load(data, 2, &vev->textures_bg);
        display_white_texture_init();
    }
    return true;
}

static bool load_texture_file(const char *path, uintptr_t *tex)
{
    texture_image image = {};
    // Set before decoding, since the pixels must come out in the channel order that the driver
    // will read.
    image.supports_rgba = vev_video_rgba();
    if (!image_texture_load(&image, path))
        return false;
    uintptr_t fresh = 0;
    bool ok = video_driver_texture_load(&image, 2, &fresh);
    // The decoded pixels are freed whether or not the upload worked; from here on only the texture
    // is needed.
    std::free(image.pixels);
    // A failed upload leaves the caller's handle as it was, so an earlier icon stays usable.
    if (ok)
        *tex = fresh;
    return ok;
}

// A playlist's own icon, or the default one, which is loaded once and shared by every playlist
// without an icon of its own (a folder of many playlists would otherwise load it for each).
static void load_playlist_texture(const char *dir, const char *file, const char *fallback,
                                  uintptr_t *shared, uintptr_t *tex)
{
    char path[4096];
    fill_pathname_join(path, dir, file, sizeof(path));
    uintptr_t fresh = 0;
    if (path_is_valid(path))
    {
        // A playlist's own file that exists but can't be loaded keeps the icon it had; the default
        // is for playlists with no file at all.
        if (!load_texture_file(path, &fresh))
            return;
    }
    else
    {
        // The first playlist without an icon loads the default and later ones copy the handle: 40
        // such playlists cost one texture.
        if (!*shared)
        {
            fill_pathname_join(path, dir, fallback, sizeof(path));
            if (!load_texture_file(path, shared))
                return;
        }
        fresh = *shared;
    }
    // A texture is released only if this node alone owns it. Releasing the shared default here
    // would take the icon away from every other playlist that shows it.
    if (*tex && *tex != *shared && *tex != fresh)
        video_driver_texture_unload(tex);
    *tex = fresh;
}

static bool is_playlist_path(const char *path)
{
    if (!path)
        return false;
    size_t n = std::strlen(path);
    // Something must come before the extension: "a.vpl" passes and ".vpl" doesn't. The comparison
    // is case sensitive.
    return n > 4 && std::strcmp(path + n - 4, ".vpl") == 0;
}

void vev_load_playlist_icons(vev_state_t *vev)
{
    char icon_dir[4096];
    fill_pathname_app_special(icon_dir, sizeof(icon_dir), 11);
    for (size_t i = 0; i < vev->horizontal_list.size; i++)
    {
        file_list_item &item = vev->horizontal_list.list[i];
        vev_entry_node_t *node = (vev_entry_node_t *)item.userdata;
        // A playlist seen for the first time gets its node here. Items that aren't playlist files
        // keep their node too, but no icon is looked up for them.
        if (!node)
            node = vev_horizontal_node_new(vev, i);
        if (!node || !is_playlist_path(item.path))
            continue;
        // "Puzzle.vpl" leads to "Puzzle.png" for the tab and "Puzzle-content.png" for its entries.
        // The second buffer is larger so that the longest name still fits with its suffix: 1023 +
        // 12 characters and the terminator.
        char name[1024], file[1100];
        strlcpy(name, path_basename(item.path), sizeof(name));
        path_remove_extension(name);
        strlcpy(file, name, sizeof(file));
        strlcat(file, ".png", sizeof(file));
        load_playlist_texture(icon_dir, file, "default.png", &vev->playlist_default_icons[0],
                              &node->icon);
        strlcpy(file, name, sizeof(file));
        strlcat(file, "-content.png", sizeof(file));
        load_playlist_texture(icon_dir, file, "default-content.png",
                              &vev->playlist_default_icons[1], &node->content_icon);
    }
    // Below the top level the whole screen sits two icon sizes further left.
    vev->x = vev->depth <= 1 ? 0.0f : (float)(-2 * vev->icon_size);
    // Brings the selected tab to the first tab's column. vev_frame places tab p at (p + 1)
    // spacings plus this offset, so with tab 3 selected it lands at 4 - 3 = 1 spacing.
    vev->categories_x_pos =
        -(float)vev->categories_selection_ptr * vev->layout.icon_spacing_horizontal;
    // Comes last, since the loop above may have created nodes that need their state too.
    vev_reset_tab_nodes(vev);
}

// Releases the playlists' own icons first and the two defaults once at the end. The order matters:
// the nodes are compared with the default handles, which must still be there for a shared icon to
// be recognised.
void vev_unload_playlist_icons(vev_state_t *vev)
{
    for (size_t i = 0; i < vev->horizontal_list.size; i++)
    {
        vev_entry_node_t *node = (vev_entry_node_t *)vev->horizontal_list.list[i].userdata;
        if (!node)
            continue;
        if (node->icon && node->icon != vev->playlist_default_icons[0])
            video_driver_texture_unload(&node->icon);
        if (node->content_icon && node->content_icon != vev->playlist_default_icons[1])
            video_driver_texture_unload(&node->content_icon);
        // Cleared so that the next load doesn't try to release handles that are already gone.
        node->icon = node->content_icon = 0;
    }
    for (uintptr_t &t : vev->playlist_default_icons)
    {
        if (t)
            video_driver_texture_unload(&t);
        t = 0;
    }
}

// ---- Entry icons --------------------------------------------------------------------------------

struct label_icon
{
    // The message number of an entry's label. An entry without a label has 0, which both lookups
    // refuse to match.
    unsigned id;
    unsigned icon;
};

// Searched from the top, and the number lookup stops at its first match, so with a repeated id the
// earlier row decides.
static const label_icon kLabelIcons[] = {
#include "vev_label_icons.inc"
};

static int icon_by_type(unsigned type)
{
    static const struct
    {
        // Both ends belong to the range: 10403 to 10419 all give icon 68. The ranges don't
        // overlap, so the order of the rows doesn't matter; a new row should keep it that way.
        unsigned lo, hi;
        unsigned icon;
    } rows[] = {{1, 1, 31},        {20, 20, 31},       {2, 2, 32},          {6, 6, 39},
                {99, 99, 39},      {7, 7, 13},         {149, 149, 13},      {9, 10, 26},
                {158, 158, 26},    {19, 19, 33},       {21, 22, 37},        {30, 30, 40},
                {31, 31, 19},      {185, 185, 19},     {33, 33, 41},        {40, 40, 38},
                {41, 41, 36},      {150, 151, 14},     {162, 162, 14},      {152, 152, 22},
                {154, 154, 23},    {155, 155, 24},     {157, 157, 25},      {159, 159, 16},
                {160, 160, 17},    {161, 161, 28},     {163, 163, 29},      {168, 168, 10},
                {7780, 7780, 10},  {171, 171, 112},    {172, 172, 15},      {178, 178, 20},
                {179, 179, 21},    {181, 181, 6},      {182, 182, 7},       {183, 183, 8},
                {7781, 7781, 104}, {10403, 10419, 68}, {10433, 10433, 111}, {10439, 10441, 117}};
    for (const auto &r : rows)
        if (type >= r.lo && type <= r.hi)
            return (int)r.icon;
    return -1;
}

// Input entries: the icon of a bind slot offset.
static int icon_by_bind(unsigned type)
{
    static const struct
    {
        unsigned type, icon;
    } fixed[] = {{7782, 10},  {7783, 104}, {7784, 68}, {7785, 106},
                 {7786, 105}, {7787, 29},  {7788, 64}, {7824, 108}};
    for (const auto &f : fixed)
        if (type == f.type)
            return (int)f.icon;
    if (type >= 7813 && type <= 7823)
        return 107;
    unsigned o;
    // These 24 types are the slot offsets in order: 7789 is 0 and 7812 is 23.
    if (type >= 7789 && type <= 7812)
        o = type - 7789;
    else if (type >= 7825 && type <= 10402)
    {
        static const unsigned order[24] = {4,  5,  6,  7,  8,  0,  9,  1,  2,  3,  10, 11,
                                           12, 13, 14, 15, 19, 18, 17, 16, 23, 22, 21, 20};
        // Two runs of types repeat the same 24 slots, each counted from its own start. One base
        // wouldn't do for both: 8210 - 7825 is 385, one more than 16 * 24, so every slot of the
        // second run would be off by one.
        unsigned base = type < 8210 ? 7825 : 8210;
        unsigned r = (type - base) % 24;
        o = 0;
        // order lists which bind stands at each slot, so the loop searches it backwards. Type 7830
        // has r = 5, found at k = 1, which gives icon 86. The table holds each number from 0 to 23
        // once, so there is always exactly one match.
        for (unsigned k = 0; k < 24; k++)
            if (order[k] == r)
                o = k;
    }
    else
        return -1;
    static const unsigned icons[24] = {85,  86,  87, 88, 99, 97, 96, 98, 94, 95, 100, 101,
                                       102, 103, 93, 93, 89, 90, 91, 92, 89, 90, 91,  92};
    return (int)icons[o];
}

// The first rule that applies wins: label, type table, current tab, achievement, bind, check mark,
// default. A checked entry therefore shows the check mark only when its type has no icon of its
// own.
int vev_entry_icon_number(const vev_state_t *vev, unsigned label_id, unsigned type, bool checked)
{
    if (label_id)
        for (const label_icon &r : kLabelIcons)
            if (r.id == label_id)
                return (int)r.icon;
    int icon = icon_by_type(type);
    if (icon >= 0)
        return icon;
    if (type == 32)
    {
        switch (vev_tab_id(vev, vev->categories_selection_ptr))
        {
            case VEV_TAB_FAVORITES:
                return 34;
            case VEV_TAB_MUSIC:
                return 36;
            case VEV_TAB_IMAGES:
                return 37;
            default:
                return 31;
        }
    }
    // vev_entry_icon answers these types itself unless their label has an icon; this number serves
    // callers that want no texture.
    if (type >= 0x40000 && type <= 0x7FFFF)
        return 56;
    if (type >= 7782 && type <= 10402)
    {
        icon = icon_by_bind(type);
        if (icon >= 0)
            return icon;
    }
    if (checked)
        return VEV_ICON_CHECK;
    return type == 148 ? VEV_ICON_SETTING : VEV_ICON_SUBSETTING;
}

uintptr_t vev_entry_icon(vev_state_t *vev, const vev_entry_node_t *playlist_node, unsigned label_id,
                         unsigned type, bool checked)
{
    // An icon chosen by label outranks the textures found at run time, so the explore, playlist
    // and achievement cases below are tried only without one.
    bool by_label = false;
    for (const label_icon &r : kLabelIcons)
        if (label_id && r.id == label_id)
            by_label = true;
    // An explore entry shows its system's icon when the explore view has one.
    if (!by_label && label_id == MSG_ID_KEY_EXPLORE_ITEM)
        if (uintptr_t tex = explore_get_entry_icon(type))
            return tex;
    // This may be 0 for a playlist whose icon couldn't be loaded; draw_icon then draws nothing.
    if (!by_label && type == 32 && playlist_node)
        return playlist_node->content_icon;
    if (!by_label && type >= 0x40000 && type <= 0x7FFFF)
    {
        // An achievement: its badge, "menu_achievements.png" without one, "menu_info.png" past the
        // list.
        uintptr_t badge;
        if (!cheevos_menu_entry_badge(type - 0x40000, &badge))
            return vev->textures[60];
        if (badge)
            return badge;
        return vev->textures[56];
    }
    int icon = vev_entry_icon_number(vev, label_id, type, checked);
    // Icon numbers from the tables are checked against the texture array, and one outside it gives
    // 0, no texture.
    return icon >= 0 && icon < VEV_ICON_COUNT ? vev->textures[icon] : 0;
}

// Its theme's folder (9) with the icons (11), the font (12, the chosen one, else the package font
// of the user's script, else the theme's), the monochrome icons the other drivers share (14), and,
// in use, its theme's sounds and icons.
bool vev_special_path(std::string &out, unsigned kind)
{
    settings_t *settings = host_settings();
    switch (kind)
    {
        case 9:
            out = settings->paths.assets_directory;
            app_path_join(out, "vev");
            app_path_join(out, vev_icon_theme_name());
            return true;
        case 11:
            app_special_get(out, 9);
            app_path_join(out, "png");
            out = app_path_trailing(out);
            return true;
        case 12:
            if (*settings->paths.vev_font)
                out = settings->paths.vev_font;
            else if (const char *font = app_language_fallback_font(host_user_language()))
            {
                app_special_get(out, 3);
                app_path_join(out, font);
            }
            else
            {
                app_special_get(out, 9);
                app_path_join(out, "font.ttf");
            }
            return true;
        case 14:
            out = settings->paths.assets_directory;
            app_path_join(out, "vev");
            app_path_join(out, "monochrome");
            app_path_join(out, "png");
            out = app_path_trailing(out);
            return true;
        case 16:
            app_special_get(out, 9);
            // Without a theme folder there is no sounds folder; appending to an empty path would
            // name "/sounds" at the file system's root.
            if (out.empty())
                return false;
            out += "/sounds";
            return true;
        case 17:
            app_special_get(out, 11);
            return true;
        default:
            // For a kind that vev doesn't provide, out is left as it was.
            return false;
    }
}
