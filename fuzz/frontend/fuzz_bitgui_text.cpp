// The pixel menu's outside texts: theme preset files and UTF-8 strings drawn by every text
// blitter into a small frame buffer (the buffer has no slack, so any write outside it is caught).
// No 10 x 10 font files here: the language blitters decode every text and draw nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "4_platform/gfx/fonts/font_backend.h"
#include "6_menu/drivers/bitgui/bitgui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bitgui_state_t *st = []
    {
        bitgui_state_t *s = (bitgui_state_t *)std::calloc(1, sizeof(bitgui_state_t));
        s->font_regular = bitmap_font_lut_new_default();
        s->frame_buf.width = 64;
        s->frame_buf.height = 24;
        return s;
    }();
    std::string text(reinterpret_cast<const char *>(data), size);

    bitgui_theme_t theme;
    char wallpaper[4096];
    bitgui_theme_preset_parse(text.c_str(), "/themes", size ? data[0] % 10 : 0, &theme, wallpaper,
                              sizeof(wallpaper));
    uint32_t colour;
    bitgui_parse_hex_color(text.c_str(), &colour);

    uint16_t *fb = (uint16_t *)std::malloc((size_t)64 * 24 * sizeof(uint16_t));
    st->frame_buf.data = fb;
    static const unsigned languages[] = {0, 0, 1, 9};
    for (unsigned i = 0; i < 4; i++)
        for (bool shadow : {false, true})
        {
            bitgui_select_blitters(languages[i], shadow, i == 1);
            bitgui_blit_text(st, 64, (int)(size % 7) - 3, (int)(size % 5) - 2, text.c_str(), 1, 2);
        }
    char fitted[32];
    unsigned offset = 0;
    bitgui_fit_text(fitted, sizeof(fitted), text.c_str(), size % 40, 6, (size & 1) != 0, &offset);
    st->frame_buf.data = nullptr;
    std::free(fb);
    return 0;
}
