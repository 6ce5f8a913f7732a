// The font driver: font handles of the running graphics API, text drawing with right-to-left
// Arabic runs shaped, line metrics, and the on-screen-display font.
#include "4_platform/gfx/fonts/font_driver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"

// Text to be drawn enters through video_driver_draw_text, which turns pixel positions into screen
// fractions and passes them to the video driver's set_osd_msg, or through font_driver_render_msg,
// which shapes the message and calls the renderer held in the font handle. A handle comes from
// font_driver_init_first, which takes the first renderer of the chosen API that starts, and goes
// back through font_driver_free. This pointer is the shared state: drawing, width and metric calls
// given a null font fall back to it. The Arabic helpers work directly on UTF-8 bytes, looking at
// the neighbours of a letter to choose its joined form.
static font_handle_t *video_font_driver;

font_handle_t *font_driver_get_osd(void)
{
    return video_font_driver;
}

// Stores the pointer and nothing else: a handle that was set before is not freed here, so its
// owner must still release it.
void font_driver_set_osd(font_handle_t *font)
{
    video_font_driver = font;
}

// Renderers are tried in list order, and the closing nullptr is what ends the loop in
// font_init_first, so a new entry goes before it.
static const font_renderer_t *const gl_font_renderers[] = {&gl_raster_font, nullptr};
static const font_renderer_t *const d3d11_font_renderers[] = {&d3d11_font, nullptr};
extern const font_renderer_t d3d12_font;
static const font_renderer_t *const d3d12_font_renderers[] = {&d3d12_font, nullptr};

// Writes the two out values just when a renderer's init returns data; on false they are left as
// the caller set them.
static bool font_init_first(const void **out_renderer, void **out_data, void *video_data,
                            const char *font_path, float font_size, unsigned api, bool is_threaded)
{
    const font_renderer_t *const *list = nullptr;
    // An empty path becomes null, so a renderer's init has one form of "no path" to handle.
    if (font_path && !*font_path)
        font_path = nullptr;
    switch (api)
    {
        case FONT_DRIVER_RENDER_OPENGL_API:
            list = gl_font_renderers;
            break;
        case FONT_DRIVER_RENDER_D3D11_API:
            list = d3d11_font_renderers;
            break;
        case FONT_DRIVER_RENDER_D3D12_API:
            list = d3d12_font_renderers;
            break;
        default:
            // No other font renderer is built into this frontend.
            return false;
    }
    for (int i = 0; list[i]; i++)
    {
        void *data = list[i]->init(video_data, font_path, font_size, is_threaded);
        if (data)
        {
            *out_renderer = list[i];
            *out_data = data;
            return true;
        }
    }
    return false;
}

font_handle_t *font_driver_init_first(void *video_data, const char *font_path, float font_size,
                                      bool threading_hint, bool is_threaded, unsigned api)
{
    const void *renderer = nullptr;
    void *data = nullptr;
    bool ok;
    // With threaded video and no hardware context, creation is handed to video_thread_font_init
    // together with font_init_first and its arguments; otherwise font_init_first is called
    // directly. Both ways fill the same renderer and data.
    if (threading_hint && is_threaded && video_driver_hw_context_type() == VEXA_HW_CONTEXT_NONE)
    {
        if (!video_data)
            return nullptr;
        ok = video_thread_font_init(font_init_first, &renderer, &data, video_data, font_path,
                                    font_size, api, is_threaded);
    }
    else
        ok = font_init_first(&renderer, &data, video_data, font_path, font_size, api, is_threaded);
    if (!ok)
        return nullptr;
    font_handle_t *font = (font_handle_t *)std::calloc(1, sizeof(*font));
    // The renderer's data already exists at this point and no handle will own it, so it has to be
    // released here or it would leak.
    if (!font)
    {
        ((const font_renderer_t *)renderer)->free(data, is_threaded);
        return nullptr;
    }
    font->renderer = (const font_renderer_t *)renderer;
    font->renderer_data = data;
    font->size = font_size;
    return font;
}

// Null is accepted. The handle does not record whether it was made for threaded video, so the
// current flag is read from the video driver and given to the renderer.
void font_driver_free(font_handle_t *font)
{
    if (!font)
        return;
    if (font->renderer && font->renderer->free)
        font->renderer->free(font->renderer_data, *video_driver_get_threaded_ptr());
    std::free(font);
}

void font_driver_free_osd(void)
{
    if (!video_font_driver)
        return;
    font_handle_t *font = video_font_driver;
    // Cleared before the handle is freed, so the fallback to this pointer finds null and not a
    // handle being torn down. A second call then returns at once.
    video_font_driver = nullptr;
    font_driver_free(font);
}

void font_driver_render_msg(void *video_data, const char *msg, const font_params *params,
                            font_handle_t *font)
{
    if (!msg || !*msg)
        return;
    font_handle_t *f = font ? font : video_font_driver;
    if (!f || !f->renderer || !f->renderer->render_msg)
        return;
    // The size must match the 64 bytes font_driver_reshape_msg relies on. The shaped text lives
    // until this function returns, on the stack or on the heap, and the pointer comparison below
    // tells which.
    char buffer[64];
    char *text = font_driver_reshape_msg(msg, buffer);
    f->renderer->render_msg(video_data, f->renderer_data, text, params);
    if (text != buffer)
        std::free(text);
}

// Returns -1 when there is no font or its renderer cannot measure. The text is measured as passed,
// since reshaping happens in font_driver_render_msg.
int font_driver_get_message_width(font_handle_t *font, const char *msg, size_t len, float scale)
{
    font_handle_t *f = font ? font : video_font_driver;
    if (!f || !f->renderer || !f->renderer->get_message_width)
        return -1;
    return f->renderer->get_message_width(f->renderer_data, msg, len, scale);
}

// The values in m may be used just when this returns true; the callers otherwise estimate from the
// width of "a".
static bool font_metrics(font_handle_t *font, font_line_metrics_t *m)
{
    font_handle_t *f = font ? font : video_font_driver;
    return f && f->renderer && f->renderer->get_line_metrics &&
           f->renderer->get_line_metrics(f->renderer_data, m);
}

int font_driver_get_line_height(font_handle_t *font, float scale)
{
    font_line_metrics_t m;
    if (font_metrics(font, &m))
        return (int)roundf(scale * m.height);
    // Estimate from the width of "a", taken as 0.6 of the size: a width of 12 gives 12 * 1.7 / 0.6
    // = 34. The width already includes scale, so it is not multiplied in again.
    return (int)roundf((float)font_driver_get_message_width(font, "a", 1, scale) * 1.7f / 0.6f);
}

int font_driver_get_line_ascender(font_handle_t *font, float scale)
{
    font_line_metrics_t m;
    if (font_metrics(font, &m))
        return (int)roundf(scale * m.ascender);
    // Same estimate with the ascender's factor: a width of 12 gives 23.7, rounded to 24.
    return (int)roundf((float)font_driver_get_message_width(font, "a", 1, scale) * 1.185f / 0.6f);
}

int font_driver_get_line_descender(font_handle_t *font, float scale)
{
    font_line_metrics_t m;
    if (font_metrics(font, &m))
        return (int)roundf(scale * m.descender);
    return (int)roundf((float)font_driver_get_message_width(font, "a", 1, scale) * 0.395f / 0.6f);
}

// The distance from the middle of the line down to the baseline. With ascender 20, descender 6 and
// scale 1 it is 7: the text reaches from 20 above the baseline to 6 below, so its middle lies 7
// above it. The descender is therefore a positive length.
int font_driver_get_line_centre_offset(font_handle_t *font, float scale)
{
    font_line_metrics_t m;
    if (font_metrics(font, &m))
        return (int)roundf((m.ascender - m.descender) * 0.5f * scale);
    // 0.79 is the ascender factor 1.185 less the descender factor 0.395, so the estimate agrees
    // with the two functions above.
    return (int)roundf((float)font_driver_get_message_width(font, "a", 1, scale) * 0.79f / 0.6f *
                       0.5f);
}

// Arabic shaping.

namespace
{

// Isolated, final, initial and medial forms (0 = none) of the joining letters.
struct arabic_shape
{
    uint32_t letter;
    // The index is built from two bits in font_driver_arabic_replacement: 1 for a join to the
    // letter before, 2 for a join to the letter after. The column order must stay as it is.
    uint32_t forms[4];
};

const arabic_shape arabic_shapes[] = {
    {0x0621, {0xFE80, 0, 0, 0}},
    {0x0622, {0xFE81, 0xFE82, 0, 0}},
    {0x0623, {0xFE83, 0xFE84, 0, 0}},
    {0x0624, {0xFE85, 0xFE86, 0, 0}},
    {0x0625, {0xFE87, 0xFE88, 0, 0}},
    {0x0626, {0xFE89, 0xFE8A, 0xFE8B, 0xFE8C}},
    {0x0627, {0xFE8D, 0xFE8E, 0, 0}},
    {0x0628, {0xFE8F, 0xFE90, 0xFE91, 0xFE92}},
    {0x0629, {0xFE93, 0xFE94, 0, 0}},
    {0x062A, {0xFE95, 0xFE96, 0xFE97, 0xFE98}},
    {0x062B, {0xFE99, 0xFE9A, 0xFE9B, 0xFE9C}},
    {0x062C, {0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0}},
    {0x062D, {0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4}},
    {0x062E, {0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}},
    {0x062F, {0xFEA9, 0xFEAA, 0, 0}},
    {0x0630, {0xFEAB, 0xFEAC, 0, 0}},
    {0x0631, {0xFEAD, 0xFEAE, 0, 0}},
    {0x0632, {0xFEAF, 0xFEB0, 0, 0}},
    {0x0633, {0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4}},
    {0x0634, {0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8}},
    {0x0635, {0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC}},
    {0x0636, {0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0}},
    {0x0637, {0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4}},
    {0x0638, {0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8}},
    {0x0639, {0xFEC9, 0xFECA, 0xFECB, 0xFECC}},
    {0x063A, {0xFECD, 0xFECE, 0xFECF, 0xFED0}},
    {0x0641, {0xFED1, 0xFED2, 0xFED3, 0xFED4}},
    {0x0642, {0xFED5, 0xFED6, 0xFED7, 0xFED8}},
    {0x0643, {0xFED9, 0xFEDA, 0xFEDB, 0xFEDC}},
    {0x0644, {0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0}},
    {0x0645, {0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4}},
    {0x0646, {0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}},
    {0x0647, {0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC}},
    {0x0648, {0xFEED, 0xFEEE, 0, 0}},
    {0x0649, {0xFEEF, 0xFEF0, 0xFBE8, 0xFBE9}},
    {0x064A, {0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4}},
    {0x067E, {0xFB56, 0xFB57, 0xFB58, 0xFB59}},
    {0x06A9, {0xFB8E, 0xFB8F, 0xFB90, 0xFB91}},
    {0x06AF, {0xFB92, 0xFB93, 0xFB94, 0xFB95}},
    {0x06CC, {0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}},
};

const arabic_shape *shape_of(uint32_t cp)
{
    for (const arabic_shape &s : arabic_shapes)
        if (s.letter == cp)
            return &s;
    return nullptr;
}

// Lead bytes 0xD8 to 0xDB cover U+0600 to U+06FF, the range that holds the letters of the table.
bool is_lead_arabic(unsigned char c)
{
    return c >= 0xD8 && c <= 0xDB;
}

bool is_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The code point of the two-byte Arabic character at p, or 0.
uint32_t arabic_at(const char *p)
{
    // Both bytes are read before either is tested, so p must not point at the terminating zero.
    // Example: D8 A7 gives (0x18 << 6) | 0x27 = 0x0627.
    unsigned char a = (unsigned char)p[0], b = (unsigned char)p[1];
    if (!is_lead_arabic(a) || !is_continuation(b))
        return 0;
    return ((uint32_t)(a & 0x1F) << 6) | (b & 0x3F);
}

// Marks written over or under a letter. The neighbour searches step over them, so a vowel mark
// between two letters does not break their join.
bool is_diacritic(uint32_t cp)
{
    return cp >= 0x064B && cp <= 0x065F;
}

// The start of the character before p, or null at the text start.
const char *char_before(const char *p, const char *start)
{
    if (p <= start)
        return nullptr;
    const char *q = p - 1;
    while (q > start && is_continuation((unsigned char)*q))
        q--;
    return q;
}

const char *char_after(const char *p)
{
    if (!*p)
        return p;
    const char *q = p + 1;
    while (*q && is_continuation((unsigned char)*q))
        q++;
    return q;
}

// The nearest non-diacritic Arabic letter before p (null when there is none).
const char *prev_letter(const char *p, const char *start)
{
    const char *q = char_before(p, start);
    while (q)
    {
        // A character that is not Arabic, such as a space, ends the search, so letters of
        // different words do not join.
        uint32_t cp = arabic_at(q);
        if (!cp)
            return nullptr;
        if (!is_diacritic(cp))
            return q;
        q = char_before(q, start);
    }
    return nullptr;
}

const char *next_letter(const char *p)
{
    const char *q = char_after(p);
    while (*q)
    {
        uint32_t cp = arabic_at(q);
        if (!cp)
            return nullptr;
        if (!is_diacritic(cp))
            return q;
        q = char_after(q);
    }
    return nullptr;
}

// A letter with an initial form can join the one after it. Alef (0x0627) has none, so the letter
// following it starts afresh.
bool connects_forward(const char *letter)
{
    if (!letter)
        return false;
    const arabic_shape *s = shape_of(arabic_at(letter));
    return s && s->forms[2];
}

// A letter with a final form can join the one before it.
bool connects_backward(const char *letter)
{
    if (!letter)
        return false;
    const arabic_shape *s = shape_of(arabic_at(letter));
    return s && s->forms[1];
}

// Writes no terminator and returns the byte count, by which the caller advances. The Arabic forms
// used here lie between 0xFB56 and 0xFEFC and so take three bytes.
size_t put_utf8(char *out, uint32_t cp)
{
    if (cp < 0x80)
    {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800)
    {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

uint32_t font_driver_arabic_replacement(const char *pos, const char *start)
{
    uint32_t cp = arabic_at(pos);
    if (!cp)
        return 0;
    const char *prev = prev_letter(pos, start);
    bool prev_connects = connects_forward(prev);
    // Lam followed by one of four alef letters becomes a single ligature character, so this case
    // is tested before the table.
    if (prev && arabic_at(prev) == 0x0644)
    {
        uint32_t base = 0;
        switch (cp)
        {
            case 0x0622:
                base = 0xFEF5;
                break;
            case 0x0623:
                base = 0xFEF7;
                break;
            case 0x0625:
                base = 0xFEF9;
                break;
            case 0x0627:
                base = 0xFEFB;
                break;
            default:
                break;
        }
        // The joined form follows the isolated one: lam and 0x0627 give 0xFEFB, or 0xFEFC when the
        // letter before the lam joins to it.
        if (base)
            return base + (connects_forward(prev_letter(prev, start)) ? 1 : 0);
    }
    const arabic_shape *shape = shape_of(cp);
    if (!shape)
        return 0;
    bool next_connects = connects_backward(next_letter(pos));
    // For three 0x0628 in a row the first has form 2 (0xFE91), the middle one form 3 (0xFE92) and
    // the last form 1 (0xFE90).
    unsigned form = (prev_connects ? 1u : 0u) + (next_connects ? 2u : 0u);
    uint32_t result = shape->forms[form];
    // Letters without initial and medial forms fall back to final or isolated: 0x0627 before a
    // joining letter asks for form 2, which is 0, and gets 0xFE8D. A result that is still 0 makes
    // the caller keep the original bytes.
    if (!result)
        result = shape->forms[prev_connects ? 1 : 0];
    return result;
}

char *font_driver_reshape_msg(const char *msg, char *buffer)
{
    size_t n = std::strlen(msg);
    // A two-byte letter can grow to three bytes, so twice the length is enough. Messages up to 31
    // bytes need at most 63 and fit the buffer; 32 bytes need 65 and go to the heap.
    size_t size = 2 * n + 1;
    char *out = size > 64 ? (char *)std::malloc(size) : buffer;
    if (!out)
    {
        // Without room for the shaped text the message is cut to the caller's buffer.
        std::strncpy(buffer, msg, 63);
        buffer[63] = '\0';
        return buffer;
    }
    char *dst = out;
    const char *src = msg;
    while (*src)
    {
        if (!is_lead_arabic((unsigned char)*src))
        {
            *dst++ = *src++;
            continue;
        }
        const char *run = src;
        const char *end = src;
        while (*end)
        {
            unsigned char c = (unsigned char)*end;
            // Bytes 0x20 to 0x3F (space, digits and some punctuation) stay in the run, so the
            // order of Arabic words separated by spaces is reversed too. A Latin letter ends the
            // run.
            if (is_continuation(c) || is_lead_arabic(c) || (c >= 0x20 && c <= 0x3F))
                end++;
            else
                break;
        }
        // The run is written backwards, one whole character at a time.
        const char *p = end;
        while (p > run)
        {
            const char *ch = char_before(p, run);
            if (!ch)
                break;
            uint32_t cp = arabic_at(ch);
            // Neighbours are looked up in msg, which is unchanged and in reading order, and not in
            // the reversed output.
            uint32_t repl = cp ? font_driver_arabic_replacement(ch, msg) : 0;
            if (repl)
            {
                dst += put_utf8(dst, repl);
                p = ch;
                if (repl >= 0xFEF5 && repl <= 0xFEFC)
                {
                    // The lam of a lam-alef ligature is part of it.
                    const char *lam = prev_letter(ch, run);
                    // Moving p to the lam keeps it from being written a second time: lam and alef,
                    // four bytes, come out as the three bytes of 0xFEFB.
                    if (lam)
                        p = lam;
                }
            }
            else
            {
                size_t len = (size_t)(p - ch);
                std::memcpy(dst, ch, len);
                dst += len;
                p = ch;
            }
        }
        src = end;
    }
    *dst = '\0';
    return out;
}

// Position is in pixels from the top left. Nothing is drawn when the low byte of color, its alpha,
// is 0, or when the video driver offers no set_osd_msg or has no data.
void video_driver_draw_text(font_handle_t *font, const char *text, float x, float y, unsigned width,
                            unsigned height, uint32_t color, int text_align, float scale,
                            bool shadows_enable, float shadow_offset, bool draw_outside)
{
    video_driver_state_t *vst = video_state_get_ptr();
    if ((color & 0xFF) == 0)
        return;
    // The test looks at the anchor point and not at the extent of the text; the margin of 64
    // pixels keeps text that starts slightly off screen.
    if (!draw_outside &&
        (x < -64.0f || x > (float)width + 64.0f || y < -64.0f || y > (float)height + 64.0f))
        return;
    font_params params = {};
    if (shadows_enable)
    {
        params.drop_x = (int)shadow_offset;
        // Negative because y grows upwards in the parameters: an offset of 2 puts the shadow 2 to
        // the right and 2 below. The cast drops fractions, so 0.5 becomes 0.
        params.drop_y = (int)-shadow_offset;
        params.drop_alpha = 0.35f;
    }
    params.color = color;
    params.x = width ? x / (float)width : 0.0f;
    // Flips y to count from the bottom: y = 180 at height 720 gives 0.75. A zero width or height
    // gives 0 in place of a division by zero.
    params.y = height ? 1.0f - y / (float)height : 0.0f;
    params.scale = scale;
    params.drop_mod = 0.0f;
    params.text_align = text_align;
    params.full_screen = true;
    const video_poke_interface_t *poke = vst->poke;
    if (poke && poke->set_osd_msg && vst->video_data)
        poke->set_osd_msg(vst->video_data, text, &params, font);
}
