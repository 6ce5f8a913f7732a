// zuviv's colour themes, the background opacity over running content, the theme textures, the
// icon file table and the icon beside every entry.
#include <cstring>

#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "6_menu/drivers/menu_driver_paths.h"
#include "6_menu/drivers/menu_icon_files.h"
#include "6_menu/drivers/zuviv/zuviv.h"
#include "6_menu/lists/menu_explore.h"
#include <file/file_path.h>

namespace
{

// One colour array: the two lower vertices, then the two upper ones (RGB, with their alphas).
struct grad_t
{
    // Packed as 0xRRGGBB. fill() reads the low 24 bits and takes the alphas from the two floats
    // below, so a digit pair added for alpha would be lost.
    uint32_t bottom;
    uint32_t top;
    float bottom_alpha;
    float top_alpha;
};

constexpr grad_t flat(uint32_t c, float a = 1.0f)
{
    return {c, c, a, a};
}

constexpr grad_t grad(uint32_t bottom, uint32_t top, float ab = 1.0f, float at = 1.0f)
{
    return {bottom, top, ab, at};
}

// The rows of k_desc are filled by position, so the order of these members is the order of the
// values in each row. A member moved or inserted here shifts the values after it in all eight
// rows.
struct theme_desc_t
{
    const char *dir;
    grad_t background, background_opacity, line, fill, border, entries_border, entries_icon,
        sidebar_icon, msg_bg;
    // Unlike the colours above, the text colours carry their alpha in the low byte: 0x333333FF is
    // opaque 0x333333. The thumbnail bar relies on this when it replaces that byte to fade its
    // texts.
    uint32_t text, selected, sublabel, tint;
    grad_t bar, bar_top, bar_bottom, cursor_a, cursor_b;
};

// A row's position is its theme number. Row 1, "dark", is also what zuviv_theme_get() returns for
// a number out of range, so reordering the rows changes the fallback too. A row too many does not
// compile, while a row too few leaves a null directory name.
const theme_desc_t k_desc[ZUVIV_THEME_COUNT] = {
    {"light", flat(0xEBEBEB), grad(0xB0B0B0, 0xEBEBEB), flat(0x2B2B2B), flat(0xFFFFFF),
     flat(0x10BEC5), flat(0xCDCDCD), flat(0x333333), flat(0x374CFF), flat(0xF0F0F0), 0x333333FF,
     0x374CFFFF, 0x878787FF, 0x00EBEBEB, flat(0xF0F0F0), grad(0xF0F0F0, 0xEBEBEB),
     grad(0xEBEBEB, 0xF0F0F0), flat(0x50EFD9), flat(0x0DB6D5)},
    {"dark", flat(0x2D2D2D), flat(0x2D2D2D), flat(0xFFFFFF), flat(0x212227), flat(0x2DA3CB),
     flat(0x51514F), flat(0xFFFFFF), flat(0x00D9AE), flat(0x464646), 0xFFFFFFFF, 0x00FFC5FF,
     0x9F9FA1FF, 0x00FFFFFF, flat(0x333333), grad(0x333333, 0x2E2E2E), grad(0x2E2E2E, 0x333333),
     flat(0x198AC6), flat(0x89F1F2)},
    {"nord", flat(0x2E3440), flat(0x2E3440), flat(0xD8DEE9), flat(0x232730), flat(0x73A1BE),
     flat(0x4C566A), flat(0xE5E9F0), flat(0xA9C791), flat(0x434C5E), 0xECEFF4FF, 0xA9C791FF,
     0x8FBCBBFF, 0x00ECEFF4, flat(0x353C4A), grad(0x353C4A, 0x313845, 1.0f, 0.9f),
     grad(0x313845, 0x353C4A, 0.9f, 1.0f), flat(0x5E81AC), flat(0x88C0D0)},
    {"gruvbox_dark", flat(0x282828), flat(0x282828), flat(0xD5C4A1), flat(0x1D2021), flat(0xD75D0E),
     flat(0x665C54), flat(0xEBDBB2), flat(0x8EC07C), flat(0x32302F), 0xEBDBB2FF, 0x8EC07CFF,
     0xD79921FF, 0x00EBDBB2, flat(0x32302F), grad(0x32302F, 0x2B2B2B, 1.0f, 0.9f),
     grad(0x2B2B2B, 0x32302F, 0.9f, 1.0f), flat(0xAF3A03), flat(0xFE8019)},
    {"boysenberry", flat(0x31000C), flat(0x451924), flat(0x85535F), flat(0x4E2A35), flat(0xD599FF),
     flat(0x73434C), flat(0xFEBCFF), flat(0xD599FF), flat(0x32302F), 0xFEBCFFFF, 0xFEBCFFFF,
     0xD599FFFF, 0x00FEBCFF, flat(0x451924), grad(0x451924, 0x31000C), grad(0x31000C, 0x451924),
     flat(0x50EFD9), flat(0x0DB6D5)},
    {"hacking_the_kernel", flat(0x001100), flat(0x001100), flat(0x17C936), flat(0x003400),
     flat(0x1BDA3C), flat(0x008C00, 0.1f), flat(0x00FF00), flat(0x8EC07C), flat(0x0D0E0F),
     0x00E528FF, 0x83FF83FF, 0x53E63DFF, 0x0000E528, flat(0x002200), flat(0x002200),
     grad(0x001100, 0x002200), flat(0x008C00), flat(0x00E000)},
    {"twilight_zone", flat(0x020004), flat(0x020004), flat(0x5B5069), flat(0x232038),
     flat(0x9B61CC), flat(0xC27AFF), flat(0xFFFFFF), flat(0xB78CC8), flat(0xB78CC8), 0xFDFCFEFF,
     0xB78CC8FF, 0x9A6C99FF, 0x00FDFCFE, flat(0x020004), flat(0x020004), flat(0x020004),
     flat(0xC3A0E0), flat(0x9B61CC)},
    {"dracula", flat(0x282A36), flat(0x282A36), flat(0x44475A), flat(0x44475A), flat(0xBD93F9),
     flat(0x44475A), flat(0xF8F8F2), flat(0xF8F8F2), flat(0x6272A4), 0xF8F8F2FF, 0xFF79C6FF,
     0xBD93F9FF, 0x00F8F8F2, flat(0x44475A), flat(0x44475A), flat(0x44475A), flat(0xC3A0E0),
     flat(0x9B61CC)},
};

// Expands one description into 16 floats, four vertices of red, green, blue and alpha. For
// 0x2DA3CB each vertex starts 45/255, 163/255, 203/255, about 0.18, 0.64, 0.80. The caller's array
// must have room for all 16.
void fill(float *out, const grad_t &g)
{
    const uint32_t v[2] = {g.bottom, g.top};
    const float a[2] = {g.bottom_alpha, g.top_alpha};
    for (int vert = 0; vert < 4; vert++)
    {
        const int half = vert / 2; // 0 the two lower vertices, 1 the two upper ones
        out[vert * 4 + 0] = (float)((v[half] >> 16) & 0xFF) / 255.0f;
        out[vert * 4 + 1] = (float)((v[half] >> 8) & 0xFF) / 255.0f;
        out[vert * 4 + 2] = (float)(v[half] & 0xFF) / 255.0f;
        out[vert * 4 + 3] = a[half];
    }
}

// The records and the arrays their pointers name, built once.
struct theme_store_t
{
    // The themes point into the two arrays below, so those must live as long as the records. A
    // copy of this object would still point into the object it was copied from, which is why it is
    // handed out by reference.
    zuviv_theme_t themes[ZUVIV_THEME_COUNT];
    float opacity[ZUVIV_THEME_COUNT][16];
    float bar[ZUVIV_THEME_COUNT][5][16];

    theme_store_t()
    {
        for (unsigned i = 0; i < ZUVIV_THEME_COUNT; i++)
        {
            const theme_desc_t &d = k_desc[i];
            zuviv_theme_t &t = themes[i];
            // Zeroes the texture ids in particular. The loader unloads a non-zero id before it
            // loads, so an uninitialised one would be passed to the video driver as if it were a
            // texture.
            std::memset(&t, 0, sizeof(t));
            fill(t.background, d.background);
            // This colour goes into its own array, reached by a plain float pointer. That lets
            // zuviv_apply_background_opacity() rewrite the alphas later through the const theme
            // the state holds.
            fill(opacity[i], d.background_opacity);
            t.background_opacity = opacity[i];
            fill(t.header_footer_line, d.line);
            fill(t.selection_fill, d.fill);
            fill(t.selection_border, d.border);
            fill(t.entries_border, d.entries_border);
            fill(t.entries_icon, d.entries_icon);
            fill(t.sidebar_selected_icon, d.sidebar_icon);
            fill(t.message_background, d.msg_bg);
            t.text = d.text;
            t.selected_text = d.selected;
            t.sublabel_text = d.sublabel;
            t.screensaver_tint = d.tint;
            // The order here must match the indices used just below: 0 to 2 are the bar colours, 3
            // and 4 the cursor colours.
            const grad_t *bars[5] = {&d.bar, &d.bar_top, &d.bar_bottom, &d.cursor_a, &d.cursor_b};
            for (int k = 0; k < 5; k++)
                fill(bar[i][k], *bars[k]);
            t.bar = bar[i][0];
            t.bar_top = bar[i][1];
            t.bar_bottom = bar[i][2];
            t.cursor_a = bar[i][3];
            t.cursor_b = bar[i][4];
            t.directory = d.dir;
        }
    }
};

// Built on the first call and kept until the program ends, so theme pointers stay valid. The
// reference is not const because loading and unloading write texture ids into the records.
theme_store_t &store()
{
    static theme_store_t s;
    return s;
}

// Both remember the last value applied, whichever state it was applied to. The opacity starts at
// -1, outside the range 0 to 1, so it can be told apart from an opacity that was really set.
unsigned g_last_theme = 0;
float g_last_opacity = -1.0f;

// zuviv_icon_name() checks its number against ZUVIV_ICON_COUNT and then indexes the file table.
// Equal sizes keep that index inside the table.
static_assert(zuviv_icon_files.size() == ZUVIV_ICON_COUNT, "one file for each of zuviv's icons");

// Label ids and the icon each shows.
struct label_icon_t
{
    // Ids are packed to the left and the rest of the row is zero, which ends the scan. A row may
    // use all 16 places and then has no zero, as the first row for icon 69 does. More ids for the
    // same icon go into another row.
    unsigned icon;
    unsigned ids[16];
};

// Searched from the top, so if an id were entered twice the earlier row would win.
const label_icon_t k_label_icons[] = {
    {63, {704, 1963, 1984, 1987, 3564}},
    {38, {710, 1869}},
    {69, {713, 823, 824, 825, 826, 827, 828, 829, 830, 831, 832, 833, 834, 835, 836, 837}},
    {69, {838, 2311, 3319}},
    {18, {1319, 1884, 2514, 2517, 2591, 3923}},
    {82, {1638}},
    {68, {1761, 3877}},
    {14,
     {1764, 1770, 2386, 2469, 2579, 2585, 2762, 3600, 3633, 3736, 4022, 4025, 4028, 4043, 4949}},
    {84, {1767}},
    {22, {1842, 2433}},
    {34, {1860}},
    {36, {1863}},
    {37, {1866, 1902, 1936, 1939}},
    {40, {1872, 2252, 2314, 3304, 3693}},
    {35, {1875, 1878}},
    {39, {1881, 3461, 3516, 3522, 3591, 3597, 3606, 3609, 3865, 4013, 4080, 4396}},
    {73, {1945, 3491}},
    {64, {1948}},
    {57, {1951}},
    {66, {1957, 3540}},
    {20, {1960}},
    {74, {1969}},
    {32, {1972, 2255, 2268, 2283, 3455, 4016, 4083, 4399, 4952}},
    {75, {1975}},
    {31, {1981, 2271, 2347}},
    {10, {2012}},
    {62, {2081, 2084, 2087, 2090, 4376, 4382, 4386, 4924}},
    {29, {2274, 2765, 2993, 3022, 3497, 3503, 3886, 3951, 4031, 4390}},
    {79, {2302, 2344, 4019, 4077, 4086, 4402}},
    {0, {2305}},
    {24, {2308, 3681}},
    {26, {2317, 2323, 2326, 2427, 2609, 3657}},
    {81, {2320, 3977}},
    {61, {2329, 2332, 2335, 3567}},
    {60, {2368, 2990}},
    {13, {2377, 2714, 3458}},
    {6, {2383}},
    {16, {2508, 2576, 2582, 2795, 3627}},
    {17, {2511, 2570, 2600, 2603, 2798, 3630, 3698, 3701, 3704, 3707, 4002}},
    {59, {2567, 3494}},
    {106, {2699, 2702, 2756, 2759}},
    {11, {2786}},
    {110, {2789, 3002}},
    {109, {2999}},
    {65, {3025, 3874, 3971, 4040, 4068, 4074, 4393}},
    {15, {3100, 4037}},
    {33, {3313}},
    {115, {3325}},
    {85, {3500}},
    {25, {3506, 3663, 3669, 3672, 3678}},
    {53, {3558, 3561, 3594}},
    {27, {3570, 3573}},
    {23, {3684}},
    {41, {3694}},
    {77, {3823}},
    {67, {3826}},
    {58, {3847}},
    {70, {3859}},
    {76, {3862}},
    {71, {3871}},
    {80, {3883}},
    {78, {3911}},
    {105, {3962, 3989}},
    {72, {3974}},
    {83, {3983}},
    {30, {4046}},
    {28, {4049}},
};

// Returns false and leaves *icon untouched when no row names the label. Id 0 is turned away first
// because zero is the padding of the rows and cannot stand for a label.
bool label_icon(unsigned label_id, unsigned *icon)
{
    if (!label_id)
        return false;
    for (const auto &row : k_label_icons)
        for (unsigned id : row.ids)
        {
            // Leaves this row only; the search goes on with the next one.
            if (!id)
                break;
            if (id == label_id)
            {
                *icon = row.icon;
                return true;
            }
        }
    return false;
}

// Bind position (0-23) to its icon.
const unsigned k_bind_icons[24] = {86,  87,  88, 89, 100, 98, 97, 99, 95, 96, 101, 102,
                                   103, 104, 94, 94, 90,  91, 92, 93, 90, 91, 92,  93};
// Pad bind id (B, Y, Select, Start, up, down, left, right, A, X, L, R, L2, R2, L3, R3, axes) to
// position.
const unsigned k_bind_order[24] = {4,  5,  6,  7,  8,  0,  9,  1,  2,  3,  10, 11,
                                   12, 13, 14, 15, 19, 18, 17, 16, 23, 22, 21, 20};

struct type_icon_t
{
    // Both ends belong to the range; a single type is written with first equal to last.
    unsigned first, last, icon;
};

const type_icon_t k_type_icons[] = {
    {1, 1, 31},        {20, 20, 31},        {32, 32, 31},       {2, 2, 32},
    {6, 6, 39},        {99, 99, 39},        {7, 7, 13},         {149, 149, 13},
    {9, 10, 26},       {158, 158, 26},      {19, 19, 33},       {21, 22, 37},
    {30, 30, 40},      {31, 31, 19},        {185, 185, 19},     {33, 33, 41},
    {40, 40, 38},      {41, 41, 36},        {148, 148, 10},     {153, 153, 10},
    {168, 168, 10},    {7780, 7780, 10},    {7782, 7782, 10},   {150, 151, 14},
    {162, 162, 14},    {152, 152, 22},      {154, 154, 23},     {155, 155, 24},
    {157, 157, 25},    {159, 159, 16},      {160, 160, 17},     {161, 161, 28},
    {163, 163, 29},    {7787, 7787, 29},    {171, 171, 108},    {172, 172, 15},
    {178, 178, 20},    {179, 179, 21},      {181, 181, 6},      {182, 182, 7},
    {183, 183, 8},     {7781, 7781, 111},   {7783, 7783, 111},  {7784, 7784, 69},
    {7785, 7785, 113}, {7786, 7786, 112},   {7788, 7788, 65},   {7813, 7823, 114},
    {7824, 7824, 115}, {10433, 10433, 107}, {10439, 10441, 53},
};

// Tries the table first and the computed ranges after it, so a table row overrides a range that
// also covers its type. A type found nowhere gets ZUVIV_ICON_SUBSETTING, which
// zuviv_entry_has_icon() reads as having no icon of its own.
unsigned type_icon(unsigned type)
{
    for (const auto &r : k_type_icons)
        if (type >= r.first && type <= r.last)
            return r.icon;
    if (type >= 0x40000 && type <= 0x7FFFF)
        return 57;
    // 24 types in a row map straight onto the 24 positions: 7789 gives position 0, icon 86, and
    // 7812 gives position 23, icon 93.
    if (type >= 7789 && type <= 7812)
        return k_bind_icons[type - 7789];
    if (type >= 7825 && type <= 10402)
    {
        // The count restarts at 8210. That type lies 385 after 7825, and 385 leaves 1 when divided
        // by 24, so with a single base every icon from 8210 on would be one bind off.
        const unsigned base = type >= 8210 ? 8210 : 7825;
        const unsigned j = (type - base) % 24;
        // Looks the table up backwards, from bind to position. For type 7829, j is 4, which stands
        // at position 0, so the icon is 86. For type 8210, j is 0, found at position 5, so the
        // icon is 98. Each value from 0 to 23 occurs once in k_bind_order, so there is one match.
        for (unsigned k = 0; k < 24; k++)
            if (k_bind_order[k] == j)
                return k_bind_icons[k];
        return ZUVIV_ICON_SUBSETTING;
    }
    if (type >= 10403 && type <= 10419)
        return 69;
    return ZUVIV_ICON_SUBSETTING;
}

} // namespace

// Any number is accepted: one past the last theme gives theme 1. The pointer is into the shared
// store, so its opacity alphas and texture ids can change after it has been fetched.
const zuviv_theme_t *zuviv_theme_get(unsigned number)
{
    return &store().themes[number < ZUVIV_THEME_COUNT ? number : 1];
}

// Expects a 16-float colour array and writes elements 3, 7, 11 and 15. All four vertices get the
// same alpha, so a gradient in alpha is flattened.
void zuviv_set_colour_alpha(float *colour, float alpha)
{
    for (int v = 0; v < 4; v++)
        colour[v * 4 + 3] = alpha;
}

// Copies the colours whose alpha the drawing code may change into the state, so the theme itself
// keeps its own values. st->white must be filled before this runs. Textures are not touched, since
// zuviv_load_theme_textures() loads them for all themes.
void zuviv_set_theme(zuviv_state_t *st, unsigned number)
{
    if (!st)
        return;
    const zuviv_theme_t *t = zuviv_theme_get(number);
    st->theme = t;
    std::memcpy(st->colour_selection_border, t->selection_border,
                sizeof(st->colour_selection_border));
    std::memcpy(st->colour_selection_fill, t->selection_fill, sizeof(st->colour_selection_fill));
    std::memcpy(st->colour_entries_border, t->entries_border, sizeof(st->colour_entries_border));
    std::memcpy(st->colour_entries_icon, t->entries_icon, sizeof(st->colour_entries_icon));
    std::memcpy(st->colour_message_bg, t->message_background, sizeof(st->colour_message_bg));
    std::memcpy(st->colour_check, st->white, sizeof(st->colour_check));
    std::memcpy(st->colour_cursor_tint, st->white, sizeof(st->colour_cursor_tint));
    zuviv_start_cursor_pulse(st);
    // Keeps the number as it was asked for, even when the theme in use is the fallback.
    g_last_theme = number;
}

unsigned zuviv_last_theme(void)
{
    return g_last_theme;
}

float zuviv_last_opacity(void)
{
    return g_last_opacity;
}

// Writes into the current theme's array in the shared store. Other themes keep the alphas they
// had, so after a change of theme the opacity has to be applied again to reach the new one.
void zuviv_apply_background_opacity(zuviv_state_t *st, float opacity)
{
    if (!st || !st->theme)
        return;
    float *c = st->theme->background_opacity;
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    // The upper edge reaches full alpha at 0.9, while the lower edge stays at 0 up to 0.6 and then
    // climbs to 1. An opacity of 0.6 gives top 0.67 and bottom 0; 0.9 gives 1 and 0.75; 1.0 gives
    // 1 for both.
    const float top = clamp(opacity / 0.9f), bottom = clamp(2.5f * opacity - 1.5f);
    c[3] = c[7] = bottom;
    c[11] = c[15] = top;
    // The value is stored before clamping, and only when there was a theme to apply it to.
    g_last_opacity = opacity;
}

// Loads the four textures of every theme, not just the current one, so a change of theme needs no
// loading. st->png_dir must be set. A file that fails does not stop the others: the result is
// false, but whatever did load stays usable.
bool zuviv_load_theme_textures(zuviv_state_t *st)
{
    if (!st)
        return false;
    bool ok = true;
    for (unsigned i = 0; i < ZUVIV_THEME_COUNT; i++)
    {
        zuviv_theme_t &t = store().themes[i];
        char dir[ZUVIV_PATH_MAX];
        fill_pathname_join(dir, st->png_dir, t.directory, sizeof(dir));
        struct
        {
            const char *name;
            uintptr_t *id;
        } files[] = {{"switch.png", &t.switch_tex},
                     {"check.png", &t.check_tex},
                     {"cursor_noborder.png", &t.cursor_noborder_tex},
                     {"cursor_static.png", &t.cursor_static_tex}};
        for (auto &f : files)
        {
            // A second call replaces the textures, so the old one is released first; overwriting
            // its id would leak it.
            if (*f.id)
                video_driver_texture_unload(f.id);
            *f.id = 0;
            if (!display_load_texture_file(f.name, dir, f.id, 2, nullptr, nullptr))
            {
                *f.id = 0;
                ok = false;
            }
        }
    }
    return ok;
}

// Needs no state because the ids live in the shared store. Zeroing each id keeps a second call, or
// a later load, from unloading the same texture twice.
void zuviv_unload_theme_textures(void)
{
    for (unsigned i = 0; i < ZUVIV_THEME_COUNT; i++)
    {
        zuviv_theme_t &t = store().themes[i];
        uintptr_t *ids[] = {&t.switch_tex, &t.check_tex, &t.cursor_noborder_tex,
                            &t.cursor_static_tex};
        for (uintptr_t *id : ids)
        {
            if (*id)
                video_driver_texture_unload(id);
            *id = 0;
        }
    }
}

// A number past the table gives a null pointer, which callers have to be ready for.
const char *zuviv_icon_name(unsigned number)
{
    return number < ZUVIV_ICON_COUNT ? zuviv_icon_files[number] : nullptr;
}

// The label decides when the table knows it; the type is asked only otherwise. So one label shows
// the same icon whatever the type of its entry.
unsigned zuviv_entry_icon_number(unsigned label_id, unsigned type)
{
    unsigned icon;
    if (label_icon(label_id, &icon))
        return icon;
    return type_icon(type);
}

// The explore view's icon for an explore entry the label table does not name, else 0.
static uintptr_t explore_icon(unsigned label_id, unsigned type)
{
    // Filled only to satisfy label_icon(); the point is whether the label is in the table. If it
    // is, 0 is returned and the table's icon stands.
    unsigned by_label;
    if (label_id != MSG_ID_KEY_EXPLORE_ITEM || label_icon(label_id, &by_label))
        return 0;
    return explore_get_entry_icon(type);
}

bool zuviv_entry_has_icon(unsigned label_id, unsigned type)
{
    return zuviv_entry_icon_number(label_id, type) != ZUVIV_ICON_SUBSETTING ||
           explore_icon(label_id, type);
}

// Goes from the most specific picture to the most general: explore icon, playlist content icon,
// image or music icon, then the tables, with achievement badges last. The result is a texture id,
// and 0 means there is nothing to draw.
uintptr_t zuviv_entry_icon(zuviv_state_t *st, unsigned label_id, unsigned type, bool)
{
    if (!st)
        return 0;
    if (uintptr_t tex = explore_icon(label_id, type))
        return tex;
    // Sidebar positions up to and including tab_count are tabs, and playlists follow. With
    // tab_count 4, position 5 is playlist 0. The test also keeps the subtraction below from
    // wrapping under zero.
    if (type == 32 && st->sidebar_selection > st->tab_count)
    {
        // A playlist's entries show the playlist's content icon when it has one.
        const size_t k = st->sidebar_selection - st->tab_count - 1;
        const zuviv_entry_node_t *pl =
            k < st->horizontal_list.size
                ? (const zuviv_entry_node_t *)st->horizontal_list.list[k].userdata
                : nullptr;
        if (pl && pl->content_icon)
            return pl->content_icon;
    }
    else if (type == 32 && st->sidebar_selection < sizeof(st->tabs))
    {
        // The pictures of the Images tab (screenshots among them) and the songs of the Music tab
        // show what they are, not the plain file icon.
        const unsigned tab = st->tabs[st->sidebar_selection];
        // ZUVIV_ICON_COUNT stands for "no special picture" here. It fails the test below, as does
        // an icon whose texture is 0, and the entry then falls through to the tables.
        const unsigned kind = tab == ZUVIV_TAB_IMAGES  ? (unsigned)ZUVIV_ICON_IMAGE
                              : tab == ZUVIV_TAB_MUSIC ? (unsigned)ZUVIV_ICON_MUSIC
                                                       : (unsigned)ZUVIV_ICON_COUNT;
        if (kind < ZUVIV_ICON_COUNT && st->icons[kind])
            return st->icons[kind];
    }
    unsigned n = zuviv_entry_icon_number(label_id, type);
    // Label 1951 also maps to icon 57, so the icon number alone does not prove an achievement. The
    // type must be in range before 0x40000 is subtracted to get the entry's number: 0x40003 is
    // entry 3.
    if (n == 57 && type >= 0x40000 && type <= 0x7FFFF)
    {
        // An achievement shows its badge, "menu_info.png" past the list.
        uintptr_t badge;
        // Three outcomes: a failed call switches to icon 61, a badge that is there is returned at
        // once, and a successful call with badge 0 keeps icon 57.
        if (!cheevos_menu_entry_badge(type - 0x40000, &badge))
            n = 61;
        else if (badge)
            return badge;
    }
    return n < ZUVIV_ICON_COUNT ? st->icons[n] : 0;
}

// Its assets folder (13) and, in use, its sounds and the shared monochrome icons.
bool zuviv_special_path(std::string &out, unsigned kind)
{
    // Kinds not listed return false and leave the string as it was.
    switch (kind)
    {
        case 13:
            out = host_settings()->paths.assets_directory;
            app_path_join(out, "zuviv");
            return true;
        case 16:
            app_special_get(out, 13);
            // Without this test an empty folder would turn into "/sounds", a path at the root of
            // the file system.
            if (out.empty())
                return false;
            out += "/sounds";
            return true;
        case 17:
            app_special_get(out, 14);
            return true;
        default:
            return false;
    }
}
