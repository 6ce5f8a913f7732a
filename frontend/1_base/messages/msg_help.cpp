/*
 * Turns an identifier into help text by looking up a row in an id-indexed table and letting the
 * row's kind decide how the text is put together. The English rows are laid out and indexed at
 * compile time, and the same engine runs over any other table of that shape passed to it. Some
 * kinds copy constant text, some format other catalogue texts into it, and some choose a variant
 * by driver name. Those names come from a callback that is the only changeable state here; until
 * it is registered, the general variants are used. Fallback and embedded texts are fetched through
 * the catalogue, so they follow the current language even under an English row.
 */
#include "1_base/messages/messages.h"
#include "1_base/messages/msg_lang.h"

#include "compat/strl.h"

#include <cstdio>
#include <cstring>

namespace
{
// The index keeps pointers into this array, so it needs static storage and may not become a local.
// If two rows carry the same id, the later one wins, because the index builder simply overwrites
// the slot. An id of 5000 or more stops the build, as it would index past the table during
// constant evaluation.
constexpr msg_help_row g_help_en_rows[] = {
#define MSG_HELP(id, text) MSG_HELP_PLAIN(id, text)
#include "1_base/messages/msg_help.def"
#undef MSG_HELP
    // Hotkeys without a text of their own.
    MSG_HELP_NOINFO(399) MSG_HELP_NOINFO(400) MSG_HELP_NOINFO(401) MSG_HELP_NOINFO(
        402) MSG_HELP_NOINFO(403) MSG_HELP_NOINFO(404) MSG_HELP_NOINFO(405) MSG_HELP_NOINFO(406)
        MSG_HELP_NOINFO(407) MSG_HELP_NOINFO(408) MSG_HELP_NOINFO(409) MSG_HELP_NOINFO(
            410) MSG_HELP_NOINFO(411) MSG_HELP_NOINFO(412) MSG_HELP_NOINFO(413) MSG_HELP_NOINFO(414)
            MSG_HELP_NOINFO(415) MSG_HELP_NOINFO(416) MSG_HELP_NOINFO(417) MSG_HELP_NOINFO(
                418) MSG_HELP_NOINFO(419) MSG_HELP_NOINFO(420) MSG_HELP_NOINFO(421)
                MSG_HELP_NOINFO(422) MSG_HELP_NOINFO(423) MSG_HELP_NOINFO(424) MSG_HELP_NOINFO(
                    425) MSG_HELP_NOINFO(426) MSG_HELP_NOINFO(427) MSG_HELP_NOINFO(428)
                    MSG_HELP_NOINFO(429) MSG_HELP_NOINFO(430) MSG_HELP_NOINFO(431) MSG_HELP_NOINFO(
                        432) MSG_HELP_NOINFO(433) MSG_HELP_NOINFO(434) MSG_HELP_NOINFO(472)
                        MSG_HELP_NOINFO(474) MSG_HELP_NOINFO(475) MSG_HELP_NOINFO(477)
                            MSG_HELP_NOINFO(478) MSG_HELP_RESAMPLER(
                                "Windowed SINC implementation.",
                                "Convoluted Cosine implementation.")
                                MSG_HELP_VIDEO(
                                    "Current Video driver.",
                                    "OpenGL Driver.\n \nThis driver allows cores drawing through "
                                    "GL to be used in \naddition to "
                                    "software-rendered core implementations.\n \nPerformance for "
                                    "software-rendered and GL cores "
                                    "depends \non your graphics card's underlying GL driver.",
                                    "SDL 2 Driver.\n \nThis is an SDL 2 software-rendered video "
                                    "driver.\n \nPerformance for "
                                    "software-rendered core implementations \ndepends on your "
                                    "platform's SDL implementation.",
                                    "SDL 1.2 Driver.\n \nThis is an SDL 1.2 software-rendered "
                                    "video driver.\n \nPerformance is "
                                    "considered to be suboptimal. Consider using it only as a last "
                                    "resort.",
                                    "Direct3D Driver.\n \nPerformance for software-rendered cores "
                                    "depends on \nyour graphics "
                                    "card's underlying D3D driver.",
                                    "Exynos-G2D Driver.\n \nThis is a low-level Exynos video "
                                    "driver. Uses the G2D block \nin "
                                    "Samsung Exynos SoCs for blit operations.\n \nPerformance for "
                                    "software-rendered cores should "
                                    "be \noptimal.",
                                    "Plain DRM Video Driver.\n \nThis is a low-level video driver "
                                    "using libdrm for hardware "
                                    "\nscaling using GPU overlays.",
                                    "Sunxi-G2D Driver.\n \nThis is a low-level Sunxi video driver. "
                                    "Uses the G2D block in "
                                    "\nAllwinner SoCs.")
                                    MSG_HELP_INPUT("udev Input driver.\n \nIt uses the recent "
                                                   "evdev joypad API \nfor joystick support. It "
                                                   "supports \nhotplugging and force feedback.\n "
                                                   "\nThe driver reads evdev events for "
                                                   "keyboard \nsupport. It also supports keyboard "
                                                   "callback, \nmice and touchpads.",
                                                   "linuxraw Input driver.\n \nThis driver "
                                                   "requires an active TTY. Keyboard \nevents are "
                                                   "read directly from the TTY which \nmakes it "
                                                   "simpler, but not as flexible as udev.",
                                                   "Input driver.\n \nDepending on video driver, "
                                                   "it might \nforce a different input driver.")
                                        MSG_HELP_COMPOSED(
                                            4375,
                                            "Quorvane does nothing on its own. \n \nTo make it do "
                                            "things, you need to \nload a "
                                            "program into it. \n\nWe call such a program 'Vantric "
                                            "core', \nor 'core' in short. \n \nTo "
                                            "load a core, select one from\n'Load Core'.\n \nYou "
                                            "can obtain cores in several ways: \n* "
                                            "Download them by going to\n'%s' -> '%s'.\n* Manually "
                                            "move them over to\n'%s'.",
                                            3542, 3463, 3798)
                                            MSG_HELP_COMPOSED(
                                                4381,
                                                "You can change the virtual gamepad overlay\nby "
                                                "going to '%s' -> '%s'.\n \nFrom there you "
                                                "can change the overlay,\nchange the size and "
                                                "opacity of the buttons, etc.\n \nNOTE: By "
                                                "default, virtual gamepad overlays are\nhidden "
                                                "when in the menu.\nIf you'd like to change "
                                                "this behavior,\nyou can set '%s' to false.",
                                                3548, 3882, 1054)
                                                MSG_HELP_SYNC(
                                                    "Quorvane relies on synchronizing audio and "
                                                    "video against the display's refresh rate. \n "
                                                    "\n"
                                                    "If you experience crackling audio or video "
                                                    "tearing, usually it means that you need to "
                                                    "calibrate the settings. Some choices below:\n "
                                                    "\n",
                                                    "a) Go to '%s' -> '%s', and enable 'Threaded "
                                                    "Video'. Refresh rate will not matter in this "
                                                    "mode, framerate will be higher, but video "
                                                    "might be less smooth. \nb) Go to '%s' -> "
                                                    "'%s', and "
                                                    "look at '%s'. Let it run for 2048 frames, "
                                                    "then press 'OK'.")
                                                    MSG_HELP_COMPOSED(
                                                        4389,
                                                        "To scan for content, go to '%s' and "
                                                        "\nselect either '%s' or '%s'.\n \nFiles "
                                                        "will be "
                                                        "compared to database entries.\nIf there "
                                                        "is a match, it will add an entry\nto a "
                                                        "playlist.\n "
                                                        "\nYou can then easily access this content "
                                                        "by\ngoing to '%s' -> '%s'\ninstead of "
                                                        "having to "
                                                        "go through the\nfilebrowser every time.\n "
                                                        "\nNOTE: Content for some cores might "
                                                        "still not "
                                                        "be\nscannable.",
                                                        2285, 2270, 2273, 2349, 3315)};

// Built by the compiler, so it is ready before any static constructor runs. Ids without a row keep
// a null slot, which msg_help_run takes as "no entry".
constexpr msg_help_index g_help_en = msg_build_help_index(g_help_en_rows);

// The no-information text of the current language, only into an empty buffer.
void no_info(char *buf, size_t size)
{
    // The size is tested first so that a buffer without room is never read. The first byte is read
    // before anything is written, so the caller must hand in an initialised buffer; text already
    // in it is kept.
    if (size && buf[0] == '\0')
        strlcpy_vexa__(buf, msg_text_get(MSG_ID_NO_INFORMATION_AVAILABLE), size);
}

// Exact, case-sensitive match in which a null on either side counts as different. That lets a
// driver name that was never supplied fall through to the general text without a check at each
// call.
bool same(const char *ident, const char *text)
{
    return ident && text && std::strcmp(ident, text) == 0;
}

// A composed text: one bounded formatted write with the texts of the row's ids. The formats are
// constant literals whose "%s" count matches the ids (checked by the tests).
void compose(char *buf, size_t size, const char *format, const uint16_t *args)
{
    // The formatted write below spells out its six arguments by hand. Changing MSG_HELP_ARGS
    // without changing that call then fails the build.
    static_assert(MSG_HELP_ARGS == 6, "compose passes six texts");
    const char *a[MSG_HELP_ARGS];
    // Unused places hold 0 and become empty strings, so each of the six pointers is valid. Entry
    // 4375 names three ids, 3542, 3463 and 3798: they fill a[0] to a[2], and a[3] to a[5] are "".
    // It also means that id 0 cannot be embedded.
    for (size_t i = 0; i < MSG_HELP_ARGS; i++)
        a[i] = args[i] ? msg_text_get(args[i]) : "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // All six texts are passed whatever the format uses; printf functions ignore surplus
    // arguments. A format with more than six "%s" would read arguments that were not passed.
    // Output that does not fit is cut at size-1 and still terminated.
    std::snprintf(buf, size, format, a[0], a[1], a[2], a[3], a[4], a[5]);
#pragma GCC diagnostic pop
}
} // namespace

// Gives code outside this file the English index, which has internal linkage here. The reference
// stays valid for the whole run.
const msg_help_index &msg_help_en_index(void)
{
    return g_help_en;
}

// Null means no source is registered, and all driver names then read as null.
static msg_help_drivers_fn g_drivers_source = nullptr;

// Replaces any earlier source; null goes back to the general texts. The function is called again
// for each help request, so a change of driver shows in the next text without registering anew.
void msg_help_set_drivers_source(msg_help_drivers_fn source)
{
    g_drivers_source = source;
}

// The result tells whether the table has a row, not whether anything was written: a no_info row, a
// text that was cut and a size of 0 all give 0. Only a missing row gives -1, which lets a caller
// try another table.
int msg_help_run(const msg_help_index &help, uint32_t id, char *buf, size_t size)
{
    // The bound is checked before the array is indexed. The slots run from 0 to 4999, so
    // MSG_ID_LAST, 5000, is already outside and is handled like an id without a row.
    const msg_help_row *r = id < MSG_TABLE_IDS ? help.rows[id] : nullptr;
    if (!r)
    {
        // Fills only an empty buffer, so text the caller put there earlier survives a failed
        // lookup.
        no_info(buf, size);
        return -1;
    }
    // With no room at all nothing is written, whatever the entry.
    if (size == 0)
        return 0;
    // Without a source the empty braces set all three names to null, which the comparisons below
    // treat as no match.
    const msg_help_drivers d = g_drivers_source ? g_drivers_source() : msg_help_drivers{};
    // There is no default branch: a new kind needs a case here, or its rows would return 0 with
    // the buffer untouched.
    switch (r->kind)
    {
        case msg_help_kind::plain:
            strlcpy_vexa__(buf, r->t[0], size);
            break;
        // Both calls take the full buffer size, since the appending one counts the text already
        // there. Passing the remaining room instead would cut the second part too early.
        case msg_help_kind::pair:
            strlcpy_vexa__(buf, r->t[0], size);
            strlcat_vexa__(buf, r->t[1], size);
            break;
        // Differs from a missing row only in the result: the id counts as known, so 0 is returned.
        case msg_help_kind::no_info:
            no_info(buf, size);
            break;
        case msg_help_kind::resampler:
        {
            const char *ident = d.audio_resampler;
            // The names to match are catalogue texts, not literals, so what ids 3086 and 3087
            // yield decides which driver gets which text. An unknown or null name leaves a buffer
            // that already holds text as it is.
            if (same(ident, msg_text_get(3086)))
                strlcpy_vexa__(buf, r->t[0], size);
            else if (same(ident, msg_text_get(3087)))
                strlcpy_vexa__(buf, r->t[1], size);
            else
                no_info(buf, size);
            break;
        }
        case msg_help_kind::video:
        {
            // The order is tied to MSG_HELP_VIDEO: name i belongs to t[i + 1], because t[0] is the
            // heading. "d3d" is at 3 and so selects t[4]. The seven names and the heading fill all
            // eight places of t, so another driver needs a larger t as well.
            static const char *const drivers[7] = {"gl",     "sdl2", "sdl1", "d3d",
                                                   "exynos", "drm",  "sunxi"};
            // The heading is the answer when the name is null or not in the list, and also when
            // this language has a null in that driver's place.
            const char *text = r->t[0];
            if (d.video_driver)
                for (int i = 0; i < 7; i++)
                    if (r->t[i + 1] && same(d.video_driver, drivers[i]))
                    {
                        text = r->t[i + 1];
                        break;
                    }
            strlcpy_vexa__(buf, text, size);
            break;
        }
        case msg_help_kind::input:
        {
            const char *ident = d.input_driver;
            // Text 822 selects the udev variant and 821 the linuxraw one. Unlike the resampler
            // case, the last branch writes a general text, so earlier buffer content is replaced
            // whatever the driver.
            if (same(ident, msg_text_get(822)))
                strlcpy_vexa__(buf, r->t[0], size);
            else if (same(ident, msg_text_get(821)))
                strlcpy_vexa__(buf, r->t[1], size);
            else
                strlcpy_vexa__(buf, r->t[2], size);
            break;
        }
        case msg_help_kind::composed:
            compose(buf, size, r->t[0], r->args);
            break;
        case msg_help_kind::lead:
        {
            // The formatted part is built apart because compose writes from the start of its
            // buffer and would overwrite the intro. It holds 500 characters and a terminator;
            // anything longer is cut there, even if buf has more room.
            char part[501];
            compose(part, sizeof(part), r->t[1], r->args);
            strlcpy_vexa__(buf, r->t[0], size);
            strlcat_vexa__(buf, part, size);
            break;
        }
    }
    return 0;
}

// Uses the English rows whatever the current language is. The texts embedded in them still come
// from msg_text_get, so a composed entry can show an English sentence around translated menu
// names.
int msg_help_en(uint32_t id, char *buf, size_t size)
{
    return msg_help_run(g_help_en, id, buf, size);
}
