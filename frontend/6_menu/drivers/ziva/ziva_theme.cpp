// Colour themes and the colour bookkeeping of the list transition fade.
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "6_menu/drivers/menu_driver_paths.h"
#include "6_menu/drivers/ziva/ziva.h"

#include <cmath>

// Holds the built-in colour themes and turns the chosen one into the packed text colours and
// per-vertex RGBA arrays kept in the ziva handle. ziva_theme_apply writes every colour at its full
// opacity and stores the theme's shadow opacities. During a list transition,
// ziva_transition_colours_apply lowers only alpha, working from transition_alpha and those stored
// opacities, and ziva_transition_colours_restore puts the full values back, so a theme must be
// applied before either runs. Separately, ziva_special_path answers path requests for the driver's
// assets, fonts, sounds and icons.
static_assert(ziva_icon_files.size() == ZIVA_ICON_COUNT, "one file for each of ziva's icons");

// A theme's position here is its index, so reordering rows changes what a stored index selects,
// and row 0 is the fallback. Colours are 0xRRGGBB and purely positional: ziva_theme_apply reads
// them by number. The five opacities are, in order, header shadow, border shadow, status bar
// shadow, selection shadow and screen fade. Rows missing against ZIVA_THEME_COUNT would still
// compile, as zeroed themes, so keep the two in step.
const ziva_theme_t ziva_themes[ZIVA_THEME_COUNT] = {
    {"Blue",
     {0xDEDEDE, 0xFFFFFF, 0x212121, 0x000000, 0x666666, 0x212121, 0x000000, 0x0069C0, 0x2196F3,
      0xF5F5F6, 0xC1D5E0, 0xE1E2E1, 0xFFFFFF, 0x242424, 0xC1D5E0, 0x9F9FA0, 0x0069C0, 0x2196F3,
      0x6EC6FF, 0x808E95, 0xBABDBE, 0x0069C0, 0x9EA7AA, 0xFFFFFF, 0xF5F5F6, 0x000000, 0x000000,
      0x000000, 0x000000, 0x0069C0, 0x9EA7AA, 0x000000, 0xF5F5F6},
     {0.3f, 0.35f, 0.45f, 0.1f, 0.75f}},
    {"Blue Grey",
     {0xDEDEDE, 0xFFFFFF, 0x212121, 0x000000, 0x666666, 0x212121, 0x000000, 0x34515E, 0x607D8B,
      0xF5F5F6, 0xE0E0E0, 0xE1E2E1, 0xFFFFFF, 0x242424, 0xE0E0E0, 0x9F9FA0, 0x34515E, 0x607D8B,
      0x8EACBB, 0xBCBCBC, 0xC7C7C7, 0x34515E, 0xAEAEAE, 0xFFFFFF, 0xF5F5F6, 0x000000, 0x000000,
      0x000000, 0x000000, 0x34515E, 0xC2C2C2, 0x000000, 0xF5F5F6},
     {0.3f, 0.35f, 0.45f, 0.2f, 0.75f}},
    {"Dark Blue",
     {0xC4C4C4, 0xFFFFFF, 0xDEDEDE, 0xFFFFFF, 0x999999, 0xDEDEDE, 0x999999, 0x000000, 0x1F1F1F,
      0x121212, 0x34515E, 0x242424, 0x1D1D1D, 0x000000, 0x1D1D1D, 0x242424, 0x90CAF9, 0x64B5F6,
      0x5D99C6, 0x4B636E, 0x607D8B, 0x6EC6FF, 0xA5B4BB, 0x000000, 0xDEDEDE, 0x000000, 0x3B3B3B,
      0x000000, 0x3B3B3B, 0x90CAF9, 0x607D8B, 0x000000, 0xDEDEDE},
     {0.3f, 0.45f, 0.8f, 0.2f, 0.75f}},
    {"Green",
     {0xDEDEDE, 0xFFFFFF, 0x212121, 0x000000, 0x666666, 0x212121, 0x000000, 0x087F23, 0x4CAF50,
      0xF5F5F6, 0xDCEDC8, 0xE1E2E1, 0xFFFFFF, 0x242424, 0xDCEDC8, 0x9F9FA0, 0x087F23, 0x4CAF50,
      0x80E27E, 0xAABB97, 0xBEC5B7, 0x087F23, 0xAEAEAE, 0xFFFFFF, 0xF5F5F6, 0x000000, 0x000000,
      0x000000, 0x000000, 0x087F23, 0xAABB97, 0x000000, 0xF5F5F6},
     {0.3f, 0.35f, 0.45f, 0.15f, 0.75f}},
    {"Red",
     {0xDEDEDE, 0xFFFFFF, 0x212121, 0x000000, 0x666666, 0x212121, 0x000000, 0xBA000D, 0xF44336,
      0xF5F5F6, 0xF8BBD0, 0xE1E2E1, 0xFFFFFF, 0x242424, 0xF8BBD0, 0x9F9FA0, 0xBA000D, 0xF44336,
      0xFF7961, 0xBF5F82, 0xC48B9F, 0xBA000D, 0xAEAEAE, 0xFFFFFF, 0xF5F5F6, 0x000000, 0x000000,
      0x000000, 0x000000, 0xBA000D, 0xBF5F82, 0x000000, 0xF5F5F6},
     {0.3f, 0.35f, 0.45f, 0.15f, 0.75f}},
    {"Yellow",
     {0x212121, 0x000000, 0x212121, 0x000000, 0x666666, 0x212121, 0x000000, 0xC8B900, 0xFFEB3B,
      0xF5F5F6, 0xFFECB3, 0xE1E2E1, 0xFFFFFF, 0x242424, 0xFFECB3, 0x9F9FA0, 0xC6A700, 0xFFEB3B,
      0xCCC5AF, 0xCAAE53, 0xCCC5AF, 0xC6A700, 0xAEAEAE, 0xFFFFFF, 0xF5F5F6, 0x000000, 0x000000,
      0x000000, 0x33311A, 0xC6A700, 0xCBBA83, 0x000000, 0xF5F5F6},
     {0.3f, 0.35f, 0.45f, 0.15f, 0.75f}},
    {"Shield",
     {0xC4C4C4, 0xFFFFFF, 0xDEDEDE, 0xFFFFFF, 0x999999, 0xDEDEDE, 0x999999, 0x000000, 0x1F1F1F,
      0x121212, 0x255D00, 0x242424, 0x1D1D1D, 0x000000, 0x1D1D1D, 0x242424, 0x7AB547, 0x85BB5C,
      0x498515, 0x33691E, 0x003D00, 0x7AB547, 0x558B2F, 0x000000, 0xDEDEDE, 0x000000, 0x3B3B3B,
      0x000000, 0x3B3B3B, 0x7AB547, 0x498515, 0x000000, 0xDEDEDE},
     {0.3f, 0.45f, 0.8f, 0.2f, 0.75f}},
    {"Dudarozudi",
     {0xDEDEDE, 0xFFFFFF, 0x212121, 0x000000, 0x666666, 0x212121, 0x000000, 0x3700B3, 0x6200EE,
      0xF5F5F6, 0xE7B9FF, 0xE1E2E1, 0xFFFFFF, 0x242424, 0xE7B9FF, 0x9F9FA0, 0x3700B3, 0x03DAC6,
      0x018786, 0x9E47FF, 0x0400BA, 0x018786, 0xAEAEAE, 0xFFFFFF, 0xF5F5F6, 0x000000, 0x000000,
      0x000000, 0x000000, 0x018786, 0x018786, 0x000000, 0xF5F5F6},
     {0.3f, 0.35f, 0.45f, 0.1f, 0.75f}},
    {"Dudarozudi Dark",
     {0xC4C4C4, 0xFFFFFF, 0xDEDEDE, 0xFFFFFF, 0x999999, 0xDEDEDE, 0x999999, 0x000000, 0x1F1F1F,
      0x121212, 0x51455E, 0x242424, 0x1D1D1D, 0x000000, 0x1D1D1D, 0x242424, 0xBB86FC, 0x03DAC5,
      0x00A895, 0xBB86FC, 0x8858C8, 0x03DAC6, 0x00A895, 0x000000, 0xDEDEDE, 0x000000, 0x3B3B3B,
      0x000000, 0x3B3B3B, 0xC89EFC, 0x03DAC6, 0x000000, 0xDEDEDE},
     {0.3f, 0.45f, 0.8f, 0.2f, 0.75f}},
    {"Zuviv Dark",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x373737,
      0x2D2D2D, 0x268C75, 0x373737, 0x333333, 0x0B0B0B, 0x333333, 0x191919, 0xFFFFFF, 0x00FFC5,
      0x00D8AE, 0x9F9FA1, 0x7D7D7D, 0x00FFC5, 0xDADADA, 0x242424, 0xDADADA, 0x000000, 0x000000,
      0x000000, 0x000000, 0x9F9F9F, 0xFFFFFF, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.8f, 0.05f, 0.75f}},
    {"Nord",
     {0xD8DEE9, 0xECEFF4, 0xD8DEE9, 0xECEFF4, 0x93E5CC, 0x93E5CC, 0x93E5CC, 0x000000, 0x4C566A,
      0x2E3440, 0x3F444F, 0x3B4252, 0x3B4252, 0x0B0B0B, 0x3F444F, 0x191D23, 0xD8DEE9, 0xA3BE8C,
      0x7E946D, 0xB48EAD, 0x8A6D84, 0xD8DEE9, 0x81A1C1, 0x242A33, 0xD8DEE9, 0x000000, 0x000000,
      0x000000, 0x000000, 0xA0A5AD, 0x81A1C1, 0x000000, 0xD8DEE9},
     {0.4f, 0.45f, 0.8f, 0.35f, 0.75f}},
    {"Gruvbox Dark",
     {0xA89984, 0xFBF1C7, 0xEBDBB2, 0xFBF1C7, 0xD79921, 0xFABD2F, 0xD79921, 0x000000, 0x504945,
      0x282828, 0x3C3836, 0x1D2021, 0x32302F, 0x0B0B0B, 0x3C3836, 0x161616, 0xA89984, 0xB8BB26,
      0x98971A, 0xFB4934, 0xCC241D, 0xBF9137, 0xA89984, 0x3C3836, 0xEBDBB2, 0x000000, 0x000000,
      0x000000, 0x000000, 0x7C6F64, 0xD5C4A1, 0x000000, 0xA89984},
     {0.4f, 0.45f, 0.8f, 0.35f, 0.75f}},
    {"Solarized Dark",
     {0x657B83, 0x93A1A1, 0x839496, 0x93A1A1, 0x2AA198, 0x2AA198, 0x2AA198, 0x000000, 0x053542,
      0x002B36, 0x073642, 0x003541, 0x073642, 0x0B0B0B, 0x073642, 0x00181E, 0x657B83, 0x859900,
      0x667500, 0x6C71C4, 0x565A9C, 0x2AA198, 0x839496, 0x00222B, 0x839496, 0x000000, 0x000000,
      0x000000, 0x000000, 0x586E75, 0x2AA198, 0x000000, 0x657B83},
     {0.4f, 0.45f, 0.8f, 0.35f, 0.75f}},
    {"Cutie Blue",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x353535,
      0x191919, 0x3399FF, 0x282828, 0x333333, 0x000000, 0x333333, 0x0E0E0E, 0xFFFFFF, 0x3399FF,
      0x454545, 0x454545, 0x414141, 0x3399FF, 0xDADADA, 0x000000, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0x000000, 0x727272, 0x727272, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.9f, 0.1f, 0.75f}},
    {"Cutie Cyan",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x353535,
      0x191919, 0x39859A, 0x282828, 0x333333, 0x000000, 0x333333, 0x0E0E0E, 0xFFFFFF, 0x39859A,
      0x454545, 0x454545, 0x414141, 0x39859A, 0xDADADA, 0x000000, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0x000000, 0x727272, 0x727272, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.9f, 0.1f, 0.75f}},
    {"Cutie Green",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x353535,
      0x191919, 0x23A367, 0x282828, 0x333333, 0x000000, 0x333333, 0x0E0E0E, 0xFFFFFF, 0x23A367,
      0x454545, 0x454545, 0x414141, 0x23A367, 0xDADADA, 0x000000, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0x000000, 0x727272, 0x727272, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.9f, 0.1f, 0.75f}},
    {"Cutie Orange",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x353535,
      0x191919, 0xCE6E1F, 0x282828, 0x333333, 0x000000, 0x333333, 0x0E0E0E, 0xFFFFFF, 0xCE6E1F,
      0x454545, 0x454545, 0x414141, 0xCE6E1F, 0xDADADA, 0x000000, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0x000000, 0x727272, 0x727272, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.9f, 0.1f, 0.75f}},
    {"Cutie Pink",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x353535,
      0x191919, 0xD16FD8, 0x282828, 0x333333, 0x000000, 0x333333, 0x0E0E0E, 0xFFFFFF, 0xD16FD8,
      0x454545, 0x454545, 0x414141, 0xD16FD8, 0xDADADA, 0x000000, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0x000000, 0x727272, 0x727272, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.9f, 0.1f, 0.75f}},
    {"Cutie Purple",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x353535,
      0x191919, 0x814FFF, 0x282828, 0x333333, 0x000000, 0x333333, 0x0E0E0E, 0xFFFFFF, 0x814FFF,
      0x454545, 0x454545, 0x414141, 0x814FFF, 0xDADADA, 0x000000, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0x000000, 0x727272, 0x727272, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.9f, 0.1f, 0.75f}},
    {"Cutie Red",
     {0xC4C4C4, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xDADADA, 0xEEEEEE, 0xDADADA, 0x000000, 0x353535,
      0x191919, 0xCB1619, 0x282828, 0x333333, 0x000000, 0x333333, 0x0E0E0E, 0xFFFFFF, 0xCB1619,
      0x454545, 0x454545, 0x414141, 0xCB1619, 0xDADADA, 0x000000, 0xFFFFFF, 0x000000, 0x000000,
      0x000000, 0x000000, 0x727272, 0x727272, 0x000000, 0xDADADA},
     {0.3f, 0.45f, 0.9f, 0.1f, 0.75f}},
    {"Virtual Boy",
     {0xE60000, 0xF00000, 0xE60000, 0xF00000, 0xE60000, 0xF00000, 0xE60000, 0x000000, 0x350000,
      0x000000, 0x400000, 0x350000, 0x400000, 0x250000, 0x400000, 0x000000, 0xE60000, 0xE60000,
      0x6B0000, 0x6B0000, 0x6B0000, 0xF00000, 0xA10000, 0x300000, 0xE60000, 0x000000, 0x000000,
      0x000000, 0xE60000, 0xA10000, 0xE60000, 0x000000, 0xE60000},
     {0.3f, 0.45f, 0.7f, 0.35f, 0.75f}},
    {"Hacking the Kernel",
     {0x00E000, 0x00E02D, 0x00E000, 0x00E02D, 0x83FF83, 0x83FF83, 0x83FF83, 0x000000, 0x003400,
      0x000000, 0x022F1C, 0x002200, 0x022F1C, 0x001100, 0x022F1C, 0x002200, 0x008C00, 0x89DE00,
      0x4A8500, 0x04804C, 0x02663C, 0x00E02D, 0x008C00, 0x000000, 0x00E000, 0x000000, 0x08ED8D,
      0x000000, 0x00FF00, 0x008C00, 0x006F00, 0x000000, 0x008C00},
     {0.8f, 0.2f, 1.0f, 0.12f, 0.85f}},
};

// Does not return null: an index outside the table, such as -1, yields row 0, "Blue". The pointer
// refers to static data, so the caller must not free it.
const ziva_theme_t *ziva_theme_get(int index)
{
    if (index < 0 || index >= ZIVA_THEME_COUNT)
        index = 0;
    return &ziva_themes[index];
}

namespace
{

// Writes 16 floats: four vertices of R, G, B, A, sharing one colour but each with its own alpha,
// which is how the shadows get their gradients. The top byte of rgb is ignored. For example
// 0x2196F3 gives 33/255, 150/255 and 243/255, about 0.129, 0.588 and 0.953.
void fill(float *c, uint32_t rgb, float a0, float a1, float a2, float a3)
{
    const float r = (float)((rgb >> 16) & 0xFF) / 255.0f;
    const float g = (float)((rgb >> 8) & 0xFF) / 255.0f;
    const float b = (float)(rgb & 0xFF) / 255.0f;
    const float a[4] = {a0, a1, a2, a3};
    for (int v = 0; v < 4; v++)
    {
        c[v * 4 + 0] = r;
        c[v * 4 + 1] = g;
        c[v * 4 + 2] = b;
        c[v * 4 + 3] = a[v];
    }
}

// Alpha is the fourth float of each vertex, hence indices 3, 7, 11 and 15. RGB stays untouched, so
// fading never loses the theme colour.
void set_alpha(float *c, float a0, float a1, float a2, float a3)
{
    c[3] = a0;
    c[7] = a1;
    c[11] = a2;
    c[15] = a3;
}

void set_alpha(float *c, float a)
{
    set_alpha(c, a, a, a, a);
}

// Arrays whose alpha follows the transition.
const int faded_arrays[] = {ZC_LIST_HL_BG, ZC_LIST_ICON,     ZC_SWITCH_ON, ZC_SWITCH_ON_BG,
                            ZC_SWITCH_OFF, ZC_SWITCH_OFF_BG, ZC_SCROLLBAR, ZC_DIVIDER};
// Both lists drive apply and restore alike. Restore sets these entries to full alpha, so an entry
// whose normal alpha is below 1 doesn't belong here and needs its own handling, as the shadows
// have.
const int faded_texts[] = {ZF_LIST, ZF_LIST_HL, ZF_HINT, ZF_HINT_HL};

// The left shadow is transparent at vertices 0 and 2 and carries the opacity at 1 and 3; the right
// one mirrors it. The result is computed from the stored opacity rather than the current alpha, so
// repeated calls don't compound. With an opacity of 0.35 and a factor of 0.5, b is 0.175.
void set_gradients(ziva_handle_t *zv, float factor)
{
    const float b = zv->border_shadow_opacity * factor;
    set_alpha(zv->colour[ZC_BORDER_SHADOW_LEFT], 0, b, 0, b);
    set_alpha(zv->colour[ZC_BORDER_SHADOW_RIGHT], b, 0, b, 0);
}

} // namespace

// Overwrites the handle's colours with full-opacity values, including any alpha lowered by a
// running transition, until ziva_transition_colours_apply runs again. A null handle is ignored.
void ziva_theme_apply(ziva_handle_t *zv, int index)
{
    if (!zv)
        return;
    const ziva_theme_t *t = ziva_theme_get(index);
    // Repeats the range check of ziva_theme_get, so that the recorded index names the theme really
    // applied. The two fallbacks must stay the same.
    zv->theme_index = (index < 0 || index >= ZIVA_THEME_COUNT) ? 0 : index;
    // Text colours are packed as 0xRRGGBBAA, unlike the float arrays: 0xDEDEDE becomes 0xDEDEDEFF.
    // The transition code relies on alpha being the low byte.
    for (int i = 0; i < ZF_COUNT; i++)
        zv->font_colour[i] = (t->colour[i] << 8) | 0xFF;
    zv->screensaver_tint = t->colour[24];
    fill(zv->colour[ZC_SYS_BAR_ICON], t->colour[0], 1, 1, 1, 1);
    fill(zv->colour[ZC_HEADER_ICON], t->colour[1], 1, 1, 1, 1);
    // Theme colours 7 to 23 map onto consecutive arrays.
    for (int c = 7; c <= 23; c++)
        fill(zv->colour[ZC_SYS_BAR_BG + (c - 7)], t->colour[c], 1, 1, 1, 1);
    // The other four opacities are kept in the handle because later code rescales from them; the
    // header shadow's is needed only here.
    const float header = t->opacity[0];
    zv->border_shadow_opacity = t->opacity[1];
    zv->status_shadow_opacity = t->opacity[2];
    zv->marker_shadow_opacity = t->opacity[3];
    zv->screen_fade_opacity = t->opacity[4];
    fill(zv->colour[ZC_HEADER_SHADOW], t->colour[25], 0, 0, header, header);
    fill(zv->colour[ZC_BORDER_SHADOW_LEFT], t->colour[26], 1, 1, 1, 1);
    fill(zv->colour[ZC_BORDER_SHADOW_RIGHT], t->colour[26], 1, 1, 1, 1);
    // Must follow the assignment of border_shadow_opacity, which it reads. It replaces the alphas
    // of 1 that the two fills above have just written.
    set_gradients(zv, 1.0f);
    const float st = zv->status_shadow_opacity, mk = zv->marker_shadow_opacity;
    fill(zv->colour[ZC_STATUS_BAR_SHADOW], t->colour[27], 0, 0, st, st);
    fill(zv->colour[ZC_SEL_SHADOW_TOP], t->colour[28], 0, 0, mk, mk);
    fill(zv->colour[ZC_SEL_SHADOW_BOTTOM], t->colour[28], mk, mk, 0, 0);
    fill(zv->colour[ZC_SCROLLBAR], t->colour[29], 1, 1, 1, 1);
    fill(zv->colour[ZC_DIVIDER], t->colour[30], 1, 1, 1, 1);
    // Shares theme colour 30 with ZC_DIVIDER, but has its own array, so the transition can fade
    // the list divider without touching this one.
    fill(zv->colour[ZC_NAV_DIVIDER], t->colour[30], 1, 1, 1, 1);
    const float fade = zv->screen_fade_opacity;
    fill(zv->colour[ZC_SCREEN_FADE], t->colour[31], fade, fade, fade, fade);
    fill(zv->colour[ZC_MISSING_THUMB_ICON], t->colour[32], 1, 1, 1, 1);
}

// Prepares the colours for drawing one faded frame. Each alpha is set outright from
// transition_alpha, so calling it again with a new value needs no restore in between. Restore
// tests transition_alpha too, so the value must still be below 1 when that runs, or the faded
// alphas stay.
void ziva_transition_colours_apply(ziva_handle_t *zv)
{
    const float a = zv->transition_alpha;
    // Written as a negation so that a NaN also counts as no fade; restore uses the same test and
    // skips the same cases.
    if (!(a < 1.0f))
        return;
    const float clamped = a < 0.0f ? 0.0f : a;
    // Rounds to the nearest byte, halves upwards: 0.5 gives 127.5 and so 128. Clamping first
    // matters, since a negative value would wrap when converted to unsigned and spill into the RGB
    // bits.
    const uint32_t byte = (uint32_t)std::lround(clamped * 255.0f);
    for (int t : faded_texts)
        zv->font_colour[t] = (zv->font_colour[t] & 0xFFFFFF00u) | byte;
    for (int c : faded_arrays)
        set_alpha(zv->colour[c], clamped);
    // The border shadows fade only while the list is also displaced horizontally in the landscape
    // layout; otherwise they keep their full gradient.
    if (zv->landscape_optimization && zv->transition_x != 0.0f)
        set_gradients(zv, clamped);
    // Only the desktop view fades its side bar and status bar. The shadow's alpha is scaled rather
    // than set: 0.45 at half fade becomes 0.225, keeping the gradient's shape.
    if (zv->view == ZIVA_VIEW_DESKTOP)
    {
        set_alpha(zv->colour[ZC_SIDE_BAR_BG], clamped);
        set_alpha(zv->colour[ZC_STATUS_BAR_BG], clamped);
        const float st = zv->status_shadow_opacity * clamped;
        set_alpha(zv->colour[ZC_STATUS_BAR_SHADOW], 0, 0, st, st);
    }
    if (zv->transparent_bg)
    {
        const float mk = zv->marker_shadow_opacity * clamped;
        set_alpha(zv->colour[ZC_SEL_SHADOW_TOP], 0, 0, mk, mk);
        set_alpha(zv->colour[ZC_SEL_SHADOW_BOTTOM], mk, mk, 0, 0);
    }
}

// Undoes ziva_transition_colours_apply so that later drawing sees the theme's normal opacity. RGB
// was never changed, so only alpha needs writing and the theme need not be applied again.
void ziva_transition_colours_restore(ziva_handle_t *zv)
{
    if (!(zv->transition_alpha < 1.0f))
        return;
    // The OR sets the low byte to 255 whatever the fade left there.
    for (int t : faded_texts)
        zv->font_colour[t] |= 0xFFu;
    for (int c : faded_arrays)
        set_alpha(zv->colour[c], 1.0f);
    // From here on, apply's conditions on view, layout and background are not repeated. Writing
    // full values to something that was not faded changes nothing, and this way a condition that
    // changed since apply cannot leave a colour dimmed.
    set_gradients(zv, 1.0f);
    set_alpha(zv->colour[ZC_SIDE_BAR_BG], 1.0f);
    set_alpha(zv->colour[ZC_STATUS_BAR_BG], 1.0f);
    const float st = zv->status_shadow_opacity, mk = zv->marker_shadow_opacity;
    set_alpha(zv->colour[ZC_STATUS_BAR_SHADOW], 0, 0, st, st);
    set_alpha(zv->colour[ZC_SEL_SHADOW_TOP], 0, 0, mk, mk);
    set_alpha(zv->colour[ZC_SEL_SHADOW_BOTTOM], mk, mk, 0, 0);
}

// Its assets folder (6, 8), its font (7: the package font of the user's script, else its own) and,
// in use, its sounds and the shared monochrome icons.
bool ziva_special_path(std::string &out, unsigned kind)
{
    switch (kind)
    {
        case 6:
        case 8:
            out = host_settings()->paths.assets_directory;
            app_path_join(out, "ziva");
            return true;
        case 7:
            // A null result means that the user's language needs no special font here, and the
            // driver's own font.ttf is used.
            if (const char *font = app_language_fallback_font(host_user_language()))
            {
                app_special_get(out, 3);
                app_path_join(out, font);
            }
            else
            {
                app_special_get(out, 6);
                app_path_join(out, "font.ttf");
            }
            return true;
        case 16:
            app_special_get(out, 6);
            // Without this check an empty base folder would turn into "/sounds", a path at the
            // filesystem root.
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
