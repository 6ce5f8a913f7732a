// quorvane-assets: builds the menus' icons, fonts and bitmap fonts into an assets folder, with the
// shader presets that ship in its "shaders/".
//
//   quorvane-assets --out DIR --sans FONT --bold FONT [--cjk FONT] [--korean FONT] [--shaders DIR]
//
// Every picture is drawn here from simple shapes; the TrueType files are copied from the system's
// font packages. A font that is not given is skipped with a note, together with the files made
// from it. The output depends only on the inputs, so two runs give the same bytes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bitmap10.h"
#include "icons.h"
#include "raster.h"

namespace fs = std::filesystem;
using namespace assets;

namespace
{

const unsigned ICON_SIZE = 128;

// vev's icon theme directories; "custom" is the user's own and stays empty.
const char *const vev_themes[] = {"monochrome", "flatui",  "vexaactive", "pixel",    "neoactive",
                                  "systematic", "dot-art", "vexasystem", "automatic"};

// Colours are 0xRRGGBB without alpha, because hex() reads the low 24 bits and takes the opacity as
// its own argument.
struct zuviv_theme
{
    const char *dir;
    uint32_t fill, border, selected;
};

// Directory, selection fill, selection border and selected-text colour of zuviv's eight themes.
const zuviv_theme zuviv_themes[] = {
    {"light", 0xFFFFFF, 0x10BEC5, 0x374CFF},
    {"dark", 0x212227, 0x2DA3CB, 0x00FFC5},
    {"nord", 0x232730, 0x73A1BE, 0xA9C791},
    {"gruvbox_dark", 0x1D2021, 0xD75D0E, 0x8EC07C},
    {"boysenberry", 0x4E2A35, 0xD599FF, 0xFEBCFF},
    {"hacking_the_kernel", 0x003400, 0x1BDA3C, 0x83FF83},
    {"twilight_zone", 0x232038, 0x9B61CC, 0xB78CC8},
    {"dracula", 0x44475A, 0xBD93F9, 0xFF79C6},
};

// The text is the whole content of the file and is written as it stands, without its terminating
// zero. A preset may leave keys out: paper.cfg sets no particle colour, terminal.cfg neither
// shadow nor particle colour.
struct bitgui_preset
{
    const char *file;
    const char *text;
};

// A few bitgui colour presets (0xAARRGGBB).
const bitgui_preset bitgui_presets[] = {
    {"dusk.cfg", "bitgui_entry_normal_color = \"0xFFC8C8D8\"\n"
                 "bitgui_entry_hover_color = \"0xFFFFC860\"\n"
                 "bitgui_title_color = \"0xFFFF9E60\"\n"
                 "bitgui_bg_dark_color = \"0xFF1C1830\"\n"
                 "bitgui_bg_light_color = \"0xFF262040\"\n"
                 "bitgui_border_dark_color = \"0xFF3A3060\"\n"
                 "bitgui_border_light_color = \"0xFF4A4078\"\n"
                 "bitgui_shadow_color = \"0xFF000000\"\n"
                 "bitgui_particle_color = \"0xFF6A5AA0\"\n"},
    {"paper.cfg", "bitgui_entry_normal_color = \"0xFF303030\"\n"
                  "bitgui_entry_hover_color = \"0xFF1060C0\"\n"
                  "bitgui_title_color = \"0xFF802020\"\n"
                  "bitgui_bg_dark_color = \"0xFFE8E4D8\"\n"
                  "bitgui_bg_light_color = \"0xFFF4F0E6\"\n"
                  "bitgui_border_dark_color = \"0xFFC8C0B0\"\n"
                  "bitgui_border_light_color = \"0xFFD8D2C4\"\n"
                  "bitgui_shadow_color = \"0x40000000\"\n"},
    {"terminal.cfg", "bitgui_entry_normal_color = \"0xFF30C050\"\n"
                     "bitgui_entry_hover_color = \"0xFFA0FFA0\"\n"
                     "bitgui_title_color = \"0xFF60E080\"\n"
                     "bitgui_bg_dark_color = \"0xFF000000\"\n"
                     "bitgui_bg_light_color = \"0xFF081008\"\n"
                     "bitgui_border_dark_color = \"0xFF002000\"\n"
                     "bitgui_border_light_color = \"0xFF003000\"\n"},
};

// Replaces the file at path with len bytes. A failure is reported on stderr and returned, so a
// caller need only gather the result and can go on with its next file.
bool write_file(const fs::path &path, const void *data, size_t len)
{
    std::error_code ec;
    // The error code keeps this call from throwing. It is not examined, because a directory that
    // could not be made shows up as a failed open below.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)data, (std::streamsize)len);
    // Closing before the test flushes the buffer, so a disk that fills up at the last moment is
    // caught too. A failed open or write has already left the stream in a failed state.
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "quorvane-assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool write_bytes(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    return write_file(path, bytes.data(), bytes.size());
}

bool copy_font(const std::string &from, const fs::path &to)
{
    std::ifstream in(from, std::ios::binary);
    // The extra parentheses round the first iterator stop this line from being parsed as a
    // function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        std::fprintf(stderr, "quorvane-assets: cannot read %s\n", from.c_str());
        return false;
    }
    return write_bytes(to, bytes);
}

std::vector<uint8_t> encode(const canvas &c)
{
    return png_encode(c.pixels(), c.width(), c.height());
}

// Draws and encodes each icon name at most once and hands the same bytes to every folder that
// asks, so the nine vev themes share one drawing of an icon.
class icon_cache
{
public:
    explicit icon_cache(const glyph_face &bold) : bold(bold) {}

    // The PNG of that icon, drawn on first use; empty when no picture is known.
    const std::vector<uint8_t> &get(const std::string &name)
    {
        auto it = cache.find(name);
        if (it != cache.end())
            return it->second;
        canvas c(ICON_SIZE, ICON_SIZE);
        std::vector<uint8_t> bytes;
        if (draw_icon(name, c, bold))
            bytes = encode(c);
        else
            unknown.insert(name);
        // An unknown name is cached as an empty vector, so it is not tried again. The returned
        // reference stays valid while more icons are added, because std::map does not move its
        // elements.
        return cache[name] = bytes;
    }

    // Names asked for without a known picture, each kept once and in sorted order. main reads the
    // set at the end and fails the run if it holds anything.
    std::set<std::string> unknown;

private:
    // Held by reference, so the face must outlive the cache; main declares bold before icons.
    const glyph_face &bold;
    std::map<std::string, std::vector<uint8_t>> cache;
};

// A name without a picture is skipped and leaves the result true, since the cache has already
// noted it in unknown. A failed write makes the result false but does not stop the remaining
// names.
bool write_icons(icon_cache &icons, const fs::path &dir, const std::vector<std::string> &names)
{
    bool ok = true;
    for (const std::string &n : names)
    {
        const std::vector<uint8_t> &png = icons.get(n);
        if (!png.empty())
            ok &= write_bytes(dir / n, png);
    }
    return ok;
}

// The vev wallpaper: a dark blue gradient with a soft lighter band.
std::vector<uint8_t> wallpaper()
{
    // Coordinates are fractions of the shorter side, 270, so x runs from 0 to 480 / 270 = 1.778
    // and 0.889 is the middle. A half-width of 1.2 puts both ends of a band off the canvas, so the
    // bands run from edge to edge. The first spans 0.58 to 0.66 of the height, about rows 157 to
    // 178.
    canvas c(480, 270);
    c.fill_vertical(hex(0x0E1A2E), hex(0x050A14));
    c.paint(box(0.889f, 0.62f, 1.2f, 0.04f, 0.04f), {0.5f, 0.7f, 1.0f, 0.06f});
    c.paint(box(0.889f, 0.68f, 1.2f, 0.015f, 0.015f), {0.5f, 0.7f, 1.0f, 0.05f});
    return encode(c);
}

// The widgets' notification icon: its filled disc, its outline and the piece joining it to the box.
bool write_widget_box_icons(const fs::path &dir)
{
    // The three pictures share one geometry: the disc spans 0.08 to 0.92 in height, and the
    // rectangle has that same span from the disc's centre to the right edge. Change the radius
    // 0.42 in all of them together, or they no longer line up.
    canvas disc_c(ICON_SIZE, ICON_SIZE), outline(ICON_SIZE, ICON_SIZE), rect(ICON_SIZE, ICON_SIZE);
    disc_c.paint(circle(0.5f, 0.5f, 0.42f), {1, 1, 1, 1});
    outline.paint(ring(0.5f, 0.5f, 0.42f, 0.05f), {1, 1, 1, 1});
    rect.paint(box(0.75f, 0.5f, 0.25f, 0.42f), {1, 1, 1, 1});
    return write_bytes(dir / "msg_queue_icon.png", encode(disc_c)) &&
           write_bytes(dir / "msg_queue_icon_outline.png", encode(outline)) &&
           write_bytes(dir / "msg_queue_icon_rect.png", encode(rect));
}

bool write_zuviv_textures(icon_cache &icons, const fs::path &zuviv)
{
    fs::path png = zuviv / "png";
    bool ok = write_icons(icons, png, zuviv_icons);
    ok &= write_bytes(png / "quorvane.png", icons.get("quorvane.png"));

    // The cursor's border, tinted by the menu with its pulsing colour: an 80 x 80 nine-slice.
    canvas border(80, 80);
    // The stroke is centred 0.06 x 80 = 4.8 pixels from the edge and is 4 pixels wide, so it
    // covers 2.8 to 6.8 pixels. The corner radius along its middle is 12.8 pixels.
    border.paint(frame(0.5f, 0.5f, 0.44f, 0.44f, 0.16f, 0.05f), {1, 1, 1, 1});
    ok &= write_bytes(png / "cursor_border.png", encode(border));

    for (const std::string &tab : sidebar_tabs)
    {
        // The tab names follow the system tabs; their pictures are the matching icons.
        std::string icon = tab == "video"   ? "movie.png"
                           : tab == "image" ? "images.png"
                                            : tab + ".png";
        // Only the picture is looked up under the icon's name; the file keeps the tab's name, so
        // sidebar/video.png holds the drawing of movie.png.
        ok &= write_bytes(png / "sidebar" / (tab + ".png"), icons.get(icon));
    }

    for (const zuviv_theme &t : zuviv_themes)
    {
        fs::path dir = png / t.dir;
        canvas sw(ICON_SIZE, ICON_SIZE), chk(ICON_SIZE, ICON_SIZE), noborder(80, 80), fixed(80, 80);
        // A radius equal to the half-height makes the box a pill. The centre of its right cap lies
        // at 0.5 + 0.4 - 0.2 = 0.7, where the white knob is drawn, leaving an even margin of 0.05
        // round it.
        sw.paint(box(0.5f, 0.5f, 0.4f, 0.2f, 0.2f), hex(t.selected));
        sw.paint(circle(0.7f, 0.5f, 0.15f), hex(0xFFFFFF));
        // Both strokes meet at (0.42, 0.74). Joining them before painting covers the joint once,
        // where two separate paints would blend its soft edges twice.
        chk.paint(unite({segment(0.2f, 0.52f, 0.42f, 0.74f, 0.11f),
                         segment(0.42f, 0.74f, 0.82f, 0.28f, 0.11f)}),
                  hex(t.selected));
        noborder.paint(box(0.5f, 0.5f, 0.46f, 0.46f, 0.16f), hex(t.fill));
        // The border colour fills the whole shape, then a smaller box lays the fill over it at 35
        // percent. In "light" the middle gets a red of 0.35 x 255 + 0.65 x 16, about 100, while
        // the rim keeps the border's 16.
        fixed.paint(box(0.5f, 0.5f, 0.46f, 0.46f, 0.16f), hex(t.border));
        fixed.paint(box(0.5f, 0.5f, 0.4f, 0.4f, 0.12f), hex(t.fill, 0.35f));
        // After a failed write the && chain skips the rest of this theme's textures, but the loop
        // still goes on to the next theme.
        ok &= write_bytes(dir / "switch.png", encode(sw)) &&
              write_bytes(dir / "check.png", encode(chk)) &&
              write_bytes(dir / "cursor_noborder.png", encode(noborder)) &&
              write_bytes(dir / "cursor_static.png", encode(fixed));
    }
    return ok;
}

// The first face that holds every code point, else the one that holds the most.
std::string face_with(const std::vector<std::string> &candidates,
                      const std::vector<uint32_t> &codes, size_t *missing_out)
{
    std::string best;
    // One more than the worst possible count, so a face that loads is chosen even if it holds none
    // of the codes. With 16 codes the start is 17 and such a face scores 16. If nothing loads, the
    // result is empty and the count means nothing.
    size_t best_missing = codes.size() + 1;
    for (const std::string &path : candidates)
    {
        glyph_face f;
        if (!f.load(path))
            continue;
        size_t missing = 0;
        for (uint32_t c : codes)
            missing += !f.has(c);
        // The strict comparison lets the earlier candidate win a tie, so the order of the list is
        // an order of preference.
        if (missing < best_missing)
        {
            best = path;
            best_missing = missing;
        }
        if (!missing)
            break;
    }
    *missing_out = best_missing;
    return best;
}

struct options
{
    std::string out, sans, bold, cjk, korean;
    std::string shaders;              // the folder of the shader presets that ship
    std::vector<std::string> symbols; // faces to search for the screensaver's glyphs
};

// Reads the arguments as option and value pairs. A repeated option keeps its last value, except
// --symbols, which adds a face each time. False means the usage text is due.
bool parse(int argc, char **argv, options &o)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--out")
            o.out = v;
        else if (k == "--sans")
            o.sans = v;
        else if (k == "--bold")
            o.bold = v;
        else if (k == "--cjk")
            o.cjk = v;
        else if (k == "--korean")
            o.korean = v;
        else if (k == "--symbols")
            o.symbols.push_back(v);
        else if (k == "--shaders")
            o.shaders = v;
        else
            return false;
    }
    // The program name plus whole pairs makes argc odd. With "--out d --sans" argc is 4: the loop
    // stops after the first pair, and this test rejects the option left without a value.
    return !o.out.empty() && argc % 2 == 1;
}

} // namespace

// Faces load first because the icons and several later outputs depend on them. A failed write
// clears ok and the run carries on, so one run reports as many problems as it can. The exit code
// is 2 for wrong arguments, 1 for a failed output or unknown icon and 0 otherwise.
int main(int argc, char **argv)
{
    options o;
    if (!parse(argc, argv, o))
    {
        std::fprintf(stderr,
                     "usage: quorvane-assets --out DIR --sans FONT --bold FONT [--cjk FONT] "
                     "[--korean FONT] [--symbols FONT]... [--shaders DIR]\n");
        return 2;
    }
    fs::path out = o.out;
    bool ok = true;

    glyph_face sans, bold, cjk, korean;
    // A face that is absent or does not load leaves ok true, so the run can still succeed. Later
    // steps ask loaded() before they use the face or copy its file.
    if (o.sans.empty() || !sans.load(o.sans))
        std::printf("quorvane-assets: note: no sans face, its fonts and the Latin bitmap font are "
                    "skipped\n");
    if (o.bold.empty() || !bold.load(o.bold))
        std::printf("quorvane-assets: note: no bold face, icons are drawn without letters\n");
    if (o.cjk.empty() || !cjk.load(o.cjk))
        std::printf("quorvane-assets: note: no Chinese/Japanese face, its fallback and bitmap "
                    "fonts are skipped\n");
    if (o.korean.empty() || !korean.load(o.korean))
        std::printf(
            "quorvane-assets: note: no Korean face, its fallback and bitmap font are skipped\n");

    icon_cache icons(bold);

    // vev: every icon theme with the full icon set, the widgets' icons, the playlist icons, the
    // wallpaper and the font.
    std::vector<std::string> vev_set = vev_icons;
    vev_set.insert(vev_set.end(), widget_icons.begin(), widget_icons.end());
    for (const char *p : {"Nintendo - Nintendo 64.png", "Nintendo - Nintendo 64-content.png"})
        vev_set.push_back(p);
    // Encoded once outside the loop, since every theme gets the same bytes.
    std::vector<uint8_t> bg = wallpaper();
    for (const char *theme : vev_themes)
    {
        fs::path dir = out / "vev" / theme;
        ok &= write_icons(icons, dir / "png", vev_set);
        ok &= write_bytes(dir / "png" / "bg.png", bg);
        if (sans.loaded())
            ok &= copy_font(o.sans, dir / "font.ttf");
    }

    ok &= write_zuviv_textures(icons, out / "zuviv");
    ok &= write_icons(icons, out / "ziva", ziva_icons);
    ok &= write_widget_box_icons(out / "menu_widgets");

    if (sans.loaded())
    {
        ok &= copy_font(o.sans, out / "zuviv" / "regular.ttf");
        ok &= copy_font(o.sans, out / "ziva" / "font.ttf");
        ok &= copy_font(o.sans, out / "pkg" / "fallback-font.ttf");
    }
    if (bold.loaded())
        ok &= copy_font(o.bold, out / "zuviv" / "bold.ttf");
    if (cjk.loaded())
        ok &= copy_font(o.cjk, out / "pkg" / "chinese-fallback-font.ttf");
    if (korean.loaded())
        ok &= copy_font(o.korean, out / "pkg" / "korean-fallback-font.ttf");

    // The screensaver's snow, star and vortex glyphs.
    std::vector<uint32_t> symbols = {0x2744, 0x2745, 0x2746, 0x2605, 0x2726, 0x2734,
                                     0x2736, 0x2737, 0x2738, 0x2739, 0x25CF, 0x274B,
                                     0x273D, 0x273B, 0x25C9, 0x25C6};
    std::vector<std::string> candidates = o.symbols;
    // The sans face goes in front, so it is taken when it holds all the glyphs or ties with a
    // --symbols face. One that failed to load above is simply passed over by face_with.
    if (!o.sans.empty())
        candidates.insert(candidates.begin(), o.sans);
    size_t missing = 0;
    std::string osd = face_with(candidates, symbols, &missing);
    if (osd.empty())
        std::printf("quorvane-assets: note: no face for the screensaver's glyphs, osd-font.ttf is "
                    "skipped\n");
    else
    {
        if (missing)
            std::printf("quorvane-assets: note: %s lacks %zu of the screensaver's glyphs\n",
                        osd.c_str(), missing);
        ok &= copy_font(osd, out / "pkg" / "osd-font.ttf");
    }

    // bitgui's 10 x 10 fonts and colour presets.
    fs::path bitgui_fonts = out / "bitgui" / "font";
    // Each row names a file, the face it is drawn from and its code range. The faces are pointers
    // so that the loop can test loaded(): without the cjk face both the Japanese and the Chinese
    // file are left out.
    struct
    {
        const char *file;
        const glyph_face *face;
        uint32_t first, last;
    } const bitmaps[] = {
        {"bitmap10x10_eng.bin", &sans, 0x0000, 0x00FF},
        {"bitmap10x10_rus.bin", &sans, 0x0400, 0x045F},
        {"bitmap10x10_jpn.bin", &cjk, 0x3000, 0x30FF},
        {"bitmap10x10_kor.bin", &korean, 0xAC00, 0xD7A3},
        {"bitmap10x10_chn.bin", &cjk, 0x4E00, 0x9FFF},
    };
    for (const auto &b : bitmaps)
        if (b.face->loaded())
            ok &= write_bytes(bitgui_fonts / b.file, bitmap10_font(*b.face, b.first, b.last));
    for (const bitgui_preset &p : bitgui_presets)
        ok &= write_file(out / "bitgui" / "themes" / p.file, p.text, std::strlen(p.text));

    // The shader presets that ship, file for file into "shaders/".
    if (!o.shaders.empty())
    {
        std::error_code ec;
        size_t copied = 0;
        // Only the top level of the folder is read, and subdirectories are skipped. If the folder
        // cannot be opened, ec is set and the loop body never runs.
        for (const auto &e : fs::directory_iterator(o.shaders, ec))
        {
            if (!e.is_regular_file())
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
            // A file that could not be opened has its fail bit set, so neither test holds and the
            // run is marked failed. An empty preset passes and is copied as an empty file.
            ok &= in.good() || in.eof();
            ok &= write_bytes(out / "shaders" / e.path().filename(), bytes);
            copied++;
        }
        // Once --shaders is given, a folder without any regular file is an error, unlike leaving
        // the option out.
        if (ec || !copied)
        {
            std::fprintf(stderr, "quorvane-assets: no shader presets in %s\n", o.shaders.c_str());
            ok = false;
        }
    }

    // Checked after all the work, so every unknown name is listed in one go; returning here also
    // keeps the marker below from being written.
    if (!icons.unknown.empty())
    {
        for (const std::string &n : icons.unknown)
            std::fprintf(stderr, "quorvane-assets: no picture for %s\n", n.c_str());
        return 1;
    }
    if (!ok)
        return 1;
    // Written last, and only after every step before it succeeded, so it must stay behind any
    // output added later.
    return write_file(out / ".complete", "ok\n", 3) ? 0 : 1;
}
