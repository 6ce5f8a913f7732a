// bitgui's colours: the built-in themes, theme preset files and the wallpaper that replaces the
// background pattern.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <file/config_file.h>
#include <file/file_path.h>
#include <formats/image.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "1_base/tasks/task_image.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/drivers/bitgui/bitgui.h"
#include "6_menu/drivers/menu_driver_paths.h"
#include "winrt/storage/vfs_uwp.h"

// Built-in themes 1-33, each opaque then semi-transparent: hover, normal, title, background
// dark and light, border dark and light, shadow, particle.
static const bitgui_theme_t builtin_themes[BITGUI_THEMES][2] = {
    // 1 Classic Red
    {{0xFFFF362B, 0xFFFFFFFF, 0xFFFF362B, 0xFF1B1B1B, 0xFF363636, 0xFF6D0000, 0xFFA30000,
      0xFF000000, 0xFF7A6D6D},
     {0xFFFF362B, 0xFFFFFFFF, 0xFFFF362B, 0xC0202020, 0xC0404040, 0xC08C0000, 0xC0CC0E03,
      0xC0000000, 0xC09E8686}},
    // 2 Classic Orange
    {{0xFFF87217, 0xFFFFFFFF, 0xFFF87217, 0xFF1B1B1B, 0xFF363636, 0xFF7A1B00, 0xFFBE5200,
      0xFF000000, 0xFF7A7A6D},
     {0xFFF87217, 0xFFFFFFFF, 0xFFF87217, 0xC0202020, 0xC0404040, 0xC0962800, 0xC0E46C03,
      0xC0000000, 0xC09E9286}},
    // 3 Classic Yellow
    {{0xFFFFD801, 0xFFFFFFFF, 0xFFFFD801, 0xFF1B1B1B, 0xFF363636, 0xFF885F00, 0xFFCCA300,
      0xFF000000, 0xFF7A7A6D},
     {0xFFFFD801, 0xFFFFFFFF, 0xFFFFD801, 0xC0202020, 0xC0404040, 0xC0AC7800, 0xC0F3C60D,
      0xC0000000, 0xC0999581}},
    // 4 Classic Green
    {{0xFF64FF64, 0xFFFFFFFF, 0xFF64FF64, 0xFF1B1B1B, 0xFF363636, 0xFF1B361B, 0xFF366D36,
      0xFF000000, 0xFF6D7A6D},
     {0xFF64FF64, 0xFFFFFFFF, 0xFF64FF64, 0xC0202020, 0xC0404040, 0xC0204020, 0xC0408040,
      0xC0000000, 0xC0879E87}},
    // 5 Classic Blue
    {{0xFF48BEFF, 0xFFFFFFFF, 0xFF48BEFF, 0xFF1B1B1B, 0xFF363636, 0xFF004488, 0xFF1B7ABE,
      0xFF000000, 0xFF6D7A7A},
     {0xFF48BEFF, 0xFFFFFFFF, 0xFF48BEFF, 0xC0202020, 0xC0404040, 0xC0005BA6, 0xC02E94E2,
      0xC0000000, 0xC086949E}},
    // 6 Classic Violet
    {{0xFFD86EFF, 0xFFFFFFFF, 0xFFD86EFF, 0xFF1B1B1B, 0xFF363636, 0xFF360052, 0xFF6D1BA3,
      0xFF000000, 0xFF6D6D7A},
     {0xFFD86EFF, 0xFFFFFFFF, 0xFFD86EFF, 0xC0202020, 0xC0404040, 0xC04C0A60, 0xC0842DCE,
      0xC0000000, 0xC08E8299}},
    // 7 Classic Grey
    {{0xFFB6C1C7, 0xFFFFFFFF, 0xFFB6C1C7, 0xFF1B1B1B, 0xFF363636, 0xFF444444, 0xFF5F6D7A,
      0xFF000000, 0xFF5F6D6D},
     {0xFFB6C1C7, 0xFFFFFFFF, 0xFFB6C1C7, 0xC0202020, 0xC0404040, 0xC0505050, 0xC0798A99,
      0xC0000000, 0xC078828A}},
    // 8 Legacy Red
    {{0xFFFFBDBD, 0xFFFAF6D5, 0xFFFF948A, 0xFF7A3629, 0xFF963636, 0xFF964444, 0xFFCC5F52,
      0xFF0E0000, 0xFFCC4429},
     {0xFFFFBDBD, 0xFFFAF6D5, 0xFFFF948A, 0xC09E4137, 0xC0B34B41, 0xC0BF5E58, 0xC0F27A6F,
      0xC01F0C0A, 0xC0F75431}},
    // 9 Dark Purple
    {{0xFFF2B5D6, 0xFFE8D0CC, 0xFFC79FC2, 0xFF441B44, 0xFF522952, 0xFF6D446D, 0xFF885F88,
      0xFF0E000E, 0xFF7A6D88},
     {0xFFF2B5D6, 0xFFE8D0CC, 0xFFC79FC2, 0xC0562D56, 0xC0663A66, 0xC0885783, 0xC0A675A1,
      0xC0140A14, 0xC09786A0}},
    // 10 Midnight Blue
    {{0xFFB2D3ED, 0xFFD3DCDE, 0xFF86A1BA, 0xFF1B2936, 0xFF293644, 0xFF364452, 0xFF525F7A,
      0xFF00000E, 0xFF6D6D7A},
     {0xFFB2D3ED, 0xFFD3DCDE, 0xFF86A1BA, 0xC024374A, 0xC03C4D5E, 0xC046586A, 0xC06D7F91,
      0xC00A0F14, 0xC084849E}},
    // 11 Golden
    {{0xFFFFE666, 0xFFFFFFDC, 0xFFFFCC00, 0xFF966D00, 0xFF967A1B, 0xFFBE881B, 0xFFCCA30E,
      0xFF291B00, 0xFFCCB144},
     {0xFFFFE666, 0xFFFFFFDC, 0xFFFFCC00, 0xC0B88D0B, 0xC0BF962B, 0xC0E1AD21, 0xC0FCC717,
      0xC0382B03, 0xC0F7D15E}},
    // 12 Electric Blue
    {{0xFF7DF9FF, 0xFFDBE9F4, 0xFF86CDE0, 0xFF1B52A3, 0xFF0065D9, 0xFF2988B1, 0xFF5FA3CC,
      0xFF0E1B36, 0xFF6DA3BE},
     {0xFF7DF9FF, 0xFFDBE9F4, 0xFF86CDE0, 0xC02E69C6, 0xC0007FFF, 0xC034A5D8, 0xC070C9FF,
      0xC012294D, 0xC080C7E6}},
    // 13 Apple Green
    {{0xFFB0FC64, 0xFFD8F2CB, 0xFFA6D652, 0xFF365F36, 0xFF526D29, 0xFF526D29, 0xFF7A965F,
      0xFF0E1B0E, 0xFF88A336},
     {0xFFB0FC64, 0xFFD8F2CB, 0xFFA6D652, 0xC04F7942, 0xC0688539, 0xC0608E3A, 0xC09AB973,
      0xC01F2E19, 0xC0A3C44E}},
    // 14 Volcanic Red
    {{0xFFFFCC99, 0xFFD3D3D3, 0xFFDDADAF, 0xFF7A1B1B, 0xFF96000E, 0xFFA31B1B, 0xFFCC0000,
      0xFF290000, 0xFFBE5F36},
     {0xFFFFCC99, 0xFFD3D3D3, 0xFFDDADAF, 0xC0922724, 0xC0BD0F1E, 0xC0CE2029, 0xC0FF0000,
      0xC0330D0D, 0xC0E67D45}},
    // 15 Lagoon
    {{0xFFBCE1EB, 0xFFCFCFC4, 0xFF86C7C7, 0xFF364452, 0xFF44525F, 0xFF446D6D, 0xFF527A7A,
      0xFF0E1B1B, 0xFF7A96A3},
     {0xFFBCE1EB, 0xFFCFCFC4, 0xFF86C7C7, 0xC0495C6B, 0xC0526778, 0xC058848F, 0xC060909C,
      0xC01C2329, 0xC09FB1C7}},
    // 16 Brogrammer
    {{0xFF3498DB, 0xFFECF0F1, 0xFF2ECC71, 0xFF1B1B1B, 0xFF1B1B1B, 0xFFBE3629, 0xFFBE3629,
      0xFF000000, 0xFF525252},
     {0xFF3498DB, 0xFFECF0F1, 0xFF2ECC71, 0xC0242424, 0xC0242424, 0xC0E74C3C, 0xC0E74C3C,
      0xC0000000, 0xC0606060}},
    // 17 Dracula
    {{0xFFBD93F9, 0xFFF8F8F2, 0xFFFF79C6, 0xFF1B2936, 0xFF1B2936, 0xFF525F88, 0xFF525F88,
      0xFF000000, 0xFF525F88},
     {0xFFBD93F9, 0xFFF8F8F2, 0xFFFF79C6, 0xC02F3240, 0xC02F3240, 0xC06272A4, 0xC06272A4,
      0xC00F0F0F, 0xC06272A4}},
    // 18 Fairy Floss
    {{0xFFFFF352, 0xFFF8F8F2, 0xFFFFB8D1, 0xFF52446D, 0xFF52446D, 0xFF706087, 0xFF706087,
      0xFF1B1B29, 0xFFA388CC},
     {0xFFFFF352, 0xFFF8F8F2, 0xFFFFB8D1, 0xC0675F87, 0xC0675F87, 0xC08077A8, 0xC08077A8,
      0xC0262433, 0xC0C5A3FF}},
    // 19 Flat UI
    {{0xFF0A74B9, 0xFF2C3E50, 0xFF8E44AD, 0xFFDEEEEE, 0xFFDEEEEE, 0xFF8F9F9F, 0xFF8F9F9F,
      0xFFBECECE, 0xFFAFCEEE},
     {0xFF0A74B9, 0xFF2C3E50, 0xFF8E44AD, 0xE0ECF0F1, 0xE0ECF0F1, 0xE095A5A6, 0xE095A5A6,
      0xE0C3DBDE, 0xE0B3DFFF}},
    // 20 Gruvbox Dark
    {{0xFFFE8019, 0xFFEBDBB2, 0xFF83A598, 0xFF292929, 0xFF292929, 0xFF7A6D5F, 0xFF7A6D5F,
      0xFF000000, 0xFF7A7A0E},
     {0xFFFE8019, 0xFFEBDBB2, 0xFF83A598, 0xC03D3D3D, 0xC03D3D3D, 0xC099897A, 0xC099897A,
      0xC0000000, 0xC098971A}},
    // 21 Gruvbox Light
    {{0xFFAF3A03, 0xFF3C3836, 0xFF076678, 0xFFEEDEBE, 0xFFEEDEBE, 0xFF8F7F6F, 0xFF8F7F6F,
      0xFFCEBE9F, 0xFFCEBE9F},
     {0xFFAF3A03, 0xFF3C3836, 0xFF076678, 0xE0FBEBC7, 0xE0FBEBC7, 0xE0928374, 0xE0928374,
      0xE0D5C4A1, 0xE0D5C4A1}},
    // 22 Hacking the Kernel
    {{0xFF83FF83, 0xFF00E000, 0xFF00FF00, 0xFF000000, 0xFF000000, 0xFF005200, 0xFF005200,
      0xFF0E361B, 0xFF006D00},
     {0xFF83FF83, 0xFF00E000, 0xFF00FF00, 0xC0000000, 0xC0000000, 0xC0036303, 0xC0036303,
      0xC0154D2B, 0xC0008C00}},
    // 23 Nord
    {{0xFF8FBCBB, 0xFFD8DEE9, 0xFF81A1C1, 0xFF292936, 0xFF292936, 0xFF364452, 0xFF364452,
      0xFF000000, 0xFF446D88},
     {0xFF8FBCBB, 0xFFD8DEE9, 0xFF81A1C1, 0xC0363C4F, 0xC0363C4F, 0xC04E596E, 0xC04E596E,
      0xC0040505, 0xC05E81AC}},
    // 24 Nova
    {{0xFF7FC1CA, 0xFFC5D4DD, 0xFF9A93E1, 0xFF364452, 0xFF364452, 0xFF546370, 0xFF546370,
      0xFF0E1B1B, 0xFF6D7A88},
     {0xFF7FC1CA, 0xFFC5D4DD, 0xFF9A93E1, 0xC0485B66, 0xC0485B66, 0xC0627985, 0xC0627985,
      0xC01E272C, 0xC0889BA7}},
    // 25 One Dark
    {{0xFF98C379, 0xFFBBBBBB, 0xFFD19A66, 0xFF1B2929, 0xFF1B2929, 0xFF364452, 0xFF364452,
      0xFF000000, 0xFF44525F},
     {0xFF98C379, 0xFFBBBBBB, 0xFFD19A66, 0xC02D323B, 0xC02D323B, 0xC0495162, 0xC0495162,
      0xC007080A, 0xC05F697A}},
    // 26 Palenight
    {{0xFFC792EA, 0xFFBFC7D5, 0xFF82AAFF, 0xFF1B2936, 0xFF1B2936, 0xFF51617A, 0xFF51617A,
      0xFF00000E, 0xFF525F7A},
     {0xFFC792EA, 0xFFBFC7D5, 0xFF82AAFF, 0xC02F3347, 0xC02F3347, 0xC0697098, 0xC0697098,
      0xC00D0E14, 0xC0697098}},
    // 27 Solarized Dark
    {{0xFFB58900, 0xFF839496, 0xFF268BD2, 0xFF002936, 0xFF002936, 0xFF7A8888, 0xFF7A8888,
      0xFF000E0E, 0xFF44525F},
     {0xFFB58900, 0xFF839496, 0xFF268BD2, 0xC0003542, 0xC0003542, 0xC093A1A1, 0xC093A1A1,
      0xC000141A, 0xC0586E75}},
    // 28 Solarized Light
    {{0xFFB58900, 0xFF657B83, 0xFF268BD2, 0xFFEEDECE, 0xFFEEDECE, 0xFF8F9F9F, 0xFF8F9F9F,
      0xFFDECEBE, 0xFFEEBE9F},
     {0xFFB58900, 0xFF657B83, 0xFF268BD2, 0xE0FDEDDF, 0xE0FDEDDF, 0xE093A1A1, 0xE093A1A1,
      0xE0E0DBC9, 0xE0FFC5AD}},
    // 29 Tango Dark
    {{0xFF8AE234, 0xFFEEEEEC, 0xFF729FCF, 0xFF293636, 0xFF293636, 0xFF556160, 0xFF556160,
      0xFF0E0E0E, 0xFFA38800},
     {0xFF8AE234, 0xFFEEEEEC, 0xFF729FCF, 0xC0384042, 0xC0384042, 0xC06A767A, 0xC06A767A,
      0xC01A1A1A, 0xC0C4A000}},
    // 30 Tango Light
    {{0xFF4E9A06, 0xFF2E3436, 0xFF204A87, 0xFFDEDEDE, 0xFFDEDEDE, 0xFFBEBEBE, 0xFFBEBEBE,
      0xFFCECEBE, 0xFFEEBE6F},
     {0xFF4E9A06, 0xFF2E3436, 0xFF204A87, 0xE0EEEEEC, 0xE0EEEEEC, 0xE0C7C7C7, 0xE0C7C7C7,
      0xE0D3D7CF, 0xE0FFCA78}},
    // 31 Zenburn
    {{0xFFF0DFAF, 0xFFDCDCCC, 0xFF8FB28F, 0xFF363636, 0xFF363636, 0xFF505050, 0xFF505050,
      0xFF0E0E0E, 0xFF885F5F},
     {0xFFF0DFAF, 0xFFDCDCCC, 0xFF8FB28F, 0xC04F4F4F, 0xC04F4F4F, 0xC0636363, 0xC0636363,
      0xC01F1F1F, 0xC0AC7373}},
    // 32 Anti-Zenburn
    {{0xFF336C6C, 0xFF232333, 0xFF205070, 0xFFBEBEBE, 0xFFBEBEBE, 0xFF9F9F9F, 0xFF9F9F9F,
      0xFFAFAFAF, 0xFFAF8FAF},
     {0xFF336C6C, 0xFF232333, 0xFF205070, 0xE0C0C0C0, 0xE0C0C0C0, 0xE0A0A0A0, 0xE0A0A0A0,
      0xE0B0B0B0, 0xE0B090B0}},
    // 33 Flux
    {{0xFF6FCB9F, 0xFF666547, 0xFFFB2E01, 0xFFEEEEAF, 0xFFEEEEAF, 0xFFEEDE7F, 0xFFEEDE7F,
      0xFFEEDE7F, 0xFFEE2000},
     {0xFF6FCB9F, 0xFF666547, 0xFFFB2E01, 0xE0FFFEB3, 0xE0FFFEB3, 0xE0FFE28A, 0xE0FFE28A,
      0xE0FFE28A, 0xE0FB2E01}},
};

// Theme 4 ("Classic Green") stands in for every theme that cannot be used.
static const unsigned fallback_theme = 4;

// Themes count from 1, so theme 1 sits at index 0 of the table. Zero and anything above
// BITGUI_THEMES turn into theme 4 before the subtraction, so `theme - 1` cannot wrap. The result
// is never null and points into static constant data, so callers copy it and must not free it.
const bitgui_theme_t *bitgui_builtin_theme(unsigned theme, bool transparent)
{
    if (theme < 1 || theme > BITGUI_THEMES)
        theme = fallback_theme;
    return &builtin_themes[theme - 1][transparent ? 1 : 0];
}

// Reads a colour as an optional sign, an optional 0x and hex digits, after any leading whitespace.
// Parsing stops at the first other character and ignores the rest, so "FF00FF00 ; green" gives
// 0xFF00FF00. Text without a hex digit succeeds with 0. No alpha is added: "FF0000" yields
// 0x00FF0000. On false, `*out` keeps its old value.
bool bitgui_parse_hex_color(const char *text, uint32_t *out)
{
    if (!text || !out)
        return false;
    const char *p = text;
    while (std::isspace((unsigned char)*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The prefix is skipped only when a hex digit follows it. For "0x" alone the loop below reads
    // the zero, stops at the x and yields 0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit((unsigned char)p[2]))
        p += 2;
    // The accumulator is wider than the result so that a ninth significant digit shows up as an
    // overflow instead of wrapping. "1FFFFFFFF" is rejected, while "00FFFFFFFF" passes because
    // leading zeros add nothing.
    uint64_t v = 0;
    for (; std::isxdigit((unsigned char)*p); p++)
    {
        unsigned d = std::isdigit((unsigned char)*p)
                         ? (unsigned)(*p - '0')
                         : (unsigned)(std::tolower((unsigned char)*p) - 'a' + 10);
        v = v * 16 + d;
        if (v > 0xFFFFFFFFull)
            return false;
    }
    // A minus sign negates modulo 2^32, so "-1" becomes 0xFFFFFFFF, opaque white. The unsigned
    // subtraction keeps this well defined.
    uint32_t r = (uint32_t)v;
    *out = negative ? (uint32_t)(0u - r) : r;
    return true;
}

// Maps the aspect ratio setting to the preset key that names its wallpaper. Values 1 to 8 share a
// key in pairs; 0 and everything above 8 use the plain key.
static const char *wallpaper_key(unsigned aspect)
{
    switch (aspect)
    {
        case 1:
        case 2:
            return "bitgui_wallpaper_16_9";
        case 3:
        case 4:
            return "bitgui_wallpaper_16_10";
        case 5:
        case 6:
            return "bitgui_wallpaper_3_2";
        case 7:
        case 8:
            return "bitgui_wallpaper_5_3";
        default:
            return "bitgui_wallpaper";
    }
}

// Fails both when the key can't be read and when its value is too large for 32 bits. `*out` is
// written only on success, which lets preset_read put a default in place after a failure.
static bool read_color(const config_file_t *conf, const char *key, uint32_t *out)
{
    char text[64];
    if (!config_get_array(conf, key, text, sizeof(text)))
        return false;
    return bitgui_parse_hex_color(text, out);
}

// Reads the colours of a parsed preset; false rejects the whole file.
static bool preset_read(const config_file_t *conf, unsigned aspect, bitgui_theme_t *out,
                        char *wallpaper, size_t wallpaper_size)
{
    // Colours are gathered in a local copy, so a rejected preset leaves the caller's `*out` as it
    // was. The seven colours tested first are mandatory, and the first one that fails ends the
    // read.
    bitgui_theme_t t{};
    if (!read_color(conf, "bitgui_entry_normal_color", &t.normal) ||
        !read_color(conf, "bitgui_entry_hover_color", &t.hover) ||
        !read_color(conf, "bitgui_title_color", &t.title) ||
        !read_color(conf, "bitgui_bg_dark_color", &t.bg_dark) ||
        !read_color(conf, "bitgui_bg_light_color", &t.bg_light) ||
        !read_color(conf, "bitgui_border_dark_color", &t.border_dark) ||
        !read_color(conf, "bitgui_border_light_color", &t.border_light))
        return false;
    // Shadow and particle are optional. A missing or unreadable shadow becomes opaque black.
    if (!read_color(conf, "bitgui_shadow_color", &t.shadow))
        t.shadow = 0xFF000000u;
    // The default particle takes its alpha from the light background and its RGB from the normal
    // text colour, so both must have been read by now. With bg_light 0xC0404040 and normal
    // 0xFFFFFFFF it becomes 0xC0FFFFFF.
    if (!read_color(conf, "bitgui_particle_color", &t.particle))
        t.particle = (t.bg_light & 0xFF000000u) | (t.normal & 0x00FFFFFFu);
    // A caller that wants only the colours may pass a null buffer or a size of zero.
    if (wallpaper && wallpaper_size)
    {
        // Cleared first, so an empty string tells the callers that the preset names no wallpaper.
        wallpaper[0] = '\0';
        char name[BITGUI_PATH_MAX];
        // Only the key for this aspect is tried. A preset that sets just bitgui_wallpaper gets no
        // wallpaper at aspect 1, and that does not reject the preset.
        if (config_get_array(conf, wallpaper_key(aspect), name, sizeof(name)))
            std::snprintf(wallpaper, wallpaper_size, "%s", name);
    }
    *out = t;
    return true;
}

// Turns a relative wallpaper name into a path under `base_dir`, rewriting the buffer in place. An
// empty name, an absolute path or a null `base_dir` leaves it unchanged.
static void wallpaper_resolve(char *wallpaper, size_t size, const char *base_dir)
{
    if (!*wallpaper || path_is_absolute(wallpaper) || !base_dir)
        return;
    // The join needs its own buffer because `wallpaper` is both its input and the final
    // destination.
    char joined[BITGUI_PATH_MAX];
    fill_pathname_join(joined, base_dir, wallpaper, sizeof(joined));
    path_resolve_realpath(joined, sizeof(joined));
    std::snprintf(wallpaper, size, "%s", joined);
}

// Parses a preset held in memory. On failure `out` receives opaque theme 4 and the wallpaper is
// emptied, so the caller has usable colours either way. Unlike bitgui_theme_preset_load, it
// neither checks that the wallpaper exists nor queues it for loading.
bool bitgui_theme_preset_parse(const char *text, const char *base_dir, unsigned aspect,
                               bitgui_theme_t *out, char *wallpaper, size_t wallpaper_size)
{
    if (wallpaper && wallpaper_size)
        wallpaper[0] = '\0';
    // Null text takes the same path as text that cannot be parsed.
    config_file_t *conf = text ? config_file_new_from_string(text, nullptr) : nullptr;
    bool ok = conf && preset_read(conf, aspect, out, wallpaper, wallpaper_size);
    // The config can go before the results are used, because preset_read has copied the colours
    // and the wallpaper name into the caller's storage.
    if (conf)
        config_file_free(conf);
    if (!ok)
    {
        *out = *bitgui_builtin_theme(fallback_theme, false);
        if (wallpaper && wallpaper_size)
            wallpaper[0] = '\0';
        return false;
    }
    // Resolved only after success, when the buffer holds either a name from the preset or an empty
    // string.
    if (wallpaper && wallpaper_size)
        wallpaper_resolve(wallpaper, wallpaper_size, base_dir);
    return true;
}

// Reads the driver's pixel order under the display lock and returns a copy, so the lock is not
// held while the image task is being queued.
static bool video_uses_rgba(void)
{
    video_display_lock();
    bool rgba = video_state_get_ptr()->use_rgba;
    video_display_unlock();
    return rgba;
}

// Loads a preset file and, if asked, queues its wallpaper. `out` is filled with opaque theme 4
// before anything can fail, so it is valid after every return. True means that the colours were
// read; a missing wallpaper file does not turn it into false.
bool bitgui_theme_preset_load(bitgui_state_t *st, bitgui_theme_t *out, const char *path,
                              unsigned aspect, bool queue_wallpaper)
{
    (void)st;
    *out = *bitgui_builtin_theme(fallback_theme, false);
    if (!path || !*path || !vfs_uwp_stat(path, nullptr))
        return false;
    config_file_t *conf = config_file_new(path);
    if (!conf)
        return false;
    // Needs no initial value: preset_read empties it before it can return true, and on false it is
    // not looked at.
    char wallpaper[BITGUI_PATH_MAX];
    bool ok = preset_read(conf, aspect, out, wallpaper, sizeof(wallpaper));
    config_file_free(conf);
    if (!ok)
    {
        *out = *bitgui_builtin_theme(fallback_theme, false);
        return false;
    }
    if (*wallpaper)
    {
        // path_basedir cuts the string in place, so it works on a copy of the constant `path`.
        // Relative wallpaper names thus count from the preset's own folder.
        char dir[BITGUI_PATH_MAX];
        std::snprintf(dir, sizeof(dir), "%s", path);
        path_basedir(dir);
        wallpaper_resolve(wallpaper, sizeof(wallpaper), dir);
        // Passing false for `queue_wallpaper` gives the colours without starting an image load.
        // The pixel order is passed along with the request, and menu_wallpaper_loaded is the
        // task's callback.
        if (queue_wallpaper && vfs_uwp_stat(wallpaper, nullptr))
            task_push_image_load(wallpaper, video_uses_rgba(), 0, menu_wallpaper_loaded, nullptr);
    }
    return true;
}

// Picks the built-in palette for `st->color_theme`, so that field must be current before the call.
// The semi-transparent variant needs both driver support and the user's setting; without settings
// the opaque one is used. Preset files are not consulted: a color_theme of 0 would give theme 4
// here.
void bitgui_theme_colors(bitgui_state_t *st, bitgui_theme_t *out)
{
    settings_t *settings = host_settings();
    const bool transparent =
        st->transparency_supported && settings && settings->bools.menu_bitgui_transparency;
    *out = *bitgui_builtin_theme(st->color_theme, transparent);
}

// Rebuilds the menu's packed colours from the current settings, and does nothing without a state
// or settings. Call it again after the theme, preset, transparency or aspect setting changes,
// since the results are stored in `st`.
void bitgui_colors_load(bitgui_state_t *st)
{
    settings_t *settings = host_settings();
    if (!st || !settings)
        return;
    // Must be stored before bitgui_theme_colors runs, because that reads the theme number from
    // `st`.
    st->color_theme = settings->uints.bitgui_menu_color_theme;
    // This is the bare user setting. Whether the semi-transparent palette is used also depends on
    // `transparency_supported`.
    st->transparency_enable = settings->bools.menu_bitgui_transparency;
    // A wallpaper from the previous theme no longer counts. The flag comes back only when
    // bitgui_wallpaper_process accepts a new image.
    st->wallpaper_shown = false;
    bitgui_theme_t t;
    // Theme 0 selects the preset file; any other number selects a built-in theme. A preset's alpha
    // comes from its file, so the transparency setting has no effect on it.
    if (st->color_theme != 0)
        bitgui_theme_colors(st, &t);
    else
    {
        std::snprintf(st->theme_preset_path, sizeof(st->theme_preset_path), "%s",
                      settings->paths.bitgui_menu_theme_preset);
        // The result can be ignored because a failed load still leaves theme 4 in `t`.
        bitgui_theme_preset_load(st, &t, st->theme_preset_path, settings->uints.bitgui_aspect_ratio,
                                 true);
    }
    // Theme colours are 32-bit ARGB. They are packed once here, so drawing can use them without
    // converting each time.
    st->colors.hover = bitgui_pack(t.hover);
    st->colors.normal = bitgui_pack(t.normal);
    st->colors.title = bitgui_pack(t.title);
    st->colors.bg_dark = bitgui_pack(t.bg_dark);
    st->colors.bg_light = bitgui_pack(t.bg_light);
    st->colors.border_dark = bitgui_pack(t.border_dark);
    st->colors.border_light = bitgui_pack(t.border_light);
    st->colors.shadow = bitgui_pack(t.shadow);
    st->colors.particle = bitgui_pack(t.particle);
    st->colors.black = bitgui_pack(0xFF000000u);
    // The dimming works on the unpacked 32-bit colour, before the precision lost in packing.
    const uint32_t p = t.particle;
    // Halves each colour channel, rounding up. Adding the lowest bit first makes every channel
    // even, so the shift pushes no bit into the channel below, and a carry out of 0xFF returns as
    // that channel's top bit. 0x6D becomes 0x37.
    const uint32_t m = (p + (p & 0x01010101u)) >> 1;
    // Averages the half with the full colour, again rounding up, which leaves about three quarters
    // of the brightness. Theme 4's particle 0xFF6D7A6D becomes 0xFF525C52: for 0x6D, (55 + 0 +
    // 109) / 2 is 82, or 0x52. The alpha is then forced to opaque, even in a semi-transparent
    // theme.
    const uint32_t dimmed = ((m + ((p ^ m) & 0xFF010101u) + p) >> 1) | 0xFF000000u;
    st->colors.particle_dimmed = bitgui_pack(dimmed);
    st->bg_modified = true;
    st->force_redraw = true;
}

// Copies the centre of a decoded image into the 16-bit background buffer. There is no scaling:
// larger images are cropped and smaller ones refused. On any early return the buffer and the flags
// stay as they were.
void bitgui_wallpaper_process(bitgui_state_t *st, const texture_image *image)
{
    if (!st || !image || !image->pixels || !st->background_buf.data)
        return;
    const unsigned bw = st->background_buf.width, bh = st->background_buf.height;
    // Must come before the offsets are computed, as the unsigned subtractions below would wrap for
    // an image smaller than the buffer.
    if (image->width < bw || image->height < bh)
        return;
    // A 500x300 image on a 426x240 buffer gives offsets 37 and 30, so copying starts at source
    // pixel 30 * 500 + 37 = 15037. An odd surplus leaves the extra pixel at the right or bottom.
    const unsigned ox = (image->width - bw) / 2, oy = (image->height - bh) / 2;
    for (unsigned y = 0; y < bh; y++)
    {
        // Source rows advance by the image's width and destination rows by the buffer's. The cast
        // makes the index multiplication run in size_t.
        const uint32_t *src = image->pixels + (size_t)(y + oy) * image->width + ox;
        uint16_t *dst = st->background_buf.data + (size_t)y * bw;
        for (unsigned x = 0; x < bw; x++)
        {
            // Worked on as a copy, so the source image is not modified. In RGBA order pure red
            // reads 0xFF0000FF; swapping the low and third bytes gives 0xFFFF0000, while green and
            // alpha stay in place.
            uint32_t px = src[x];
            // Decoded pixels come in RGBA order (red in the low byte) when the video driver asked
            // for it.
            if (image->supports_rgba)
                px = (px & 0xFF00FF00u) | ((px & 0xFFu) << 16) | ((px >> 16) & 0xFFu);
            // By now the pixel is in the same ARGB order as the theme colours, whichever order the
            // decoder used.
            dst[x] = bitgui_pack(px);
        }
    }
    // Set only once the whole buffer has been filled.
    st->wallpaper_shown = true;
    st->force_redraw = true;
}

// Its assets hold the glyph sheets of its bitmap fonts (15); in use it has no sounds or icons of
// its own.
bool bitgui_special_path(std::string &out, unsigned kind)
{
    switch (kind)
    {
        // Builds the path in steps: the assets directory, then "bitgui", then "font".
        case 15:
            out = host_settings()->paths.assets_directory;
            app_path_join(out, "bitgui");
            app_path_join(out, "font");
            return true;
        // Succeeds with an empty path, which differs from the false given for unknown kinds.
        case 17:
            out.clear();
            return true;
        // `out` is left untouched here, so callers must check the result before using it.
        default:
            return false;
    }
}
