// The language tables behind the catalogue: an id-indexed text table and a help table per
// language, and a descriptor of each language's quirks. Only messages.cpp and msg_help.cpp
// read them; a language's rows live in lang/table/msg_<code>.def, its help rows in
// lang/help/msg_help_<code>.def, and both are built at compile time.
#pragma once

#include "1_base/messages/messages.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t MSG_TABLE_IDS = 5000;

// The most texts one composed help entry embeds.
constexpr size_t MSG_HELP_ARGS = 6;

struct msg_text_row
{
    uint32_t id;
    const char *text;
};

// Constant text of an id, nullptr where the language has none.
struct msg_text_index
{
    std::array<const char *, MSG_TABLE_IDS> texts{};
};

template <size_t N>
constexpr msg_text_index msg_build_text_index(const msg_text_row (&rows)[N])
{
    msg_text_index t{};
    for (const msg_text_row &r : rows)
        t.texts[r.id] = r.text;
    return t;
}

enum class msg_help_kind : uint8_t
{
    plain,     // t[0], copied
    pair,      // t[0] copied, t[1] appended
    no_info,   // the no-information text into an empty buffer, result 0
    resampler, // t[0] sinc, t[1] convoluted cosine; otherwise the no-information text
    video,     // t[0] heading, t[1..7] gl, sdl2, sdl1, d3d, exynos, drm, sunxi (nullptr: no branch)
    input,     // t[0] udev, t[1] linuxraw, t[2] general
    composed,  // t[0] a format whose "%s" take the texts of args, in order
    lead,      // t[0] copied, then t[1] formatted with args into 501 bytes and appended
};

struct msg_help_row
{
    uint32_t id;
    msg_help_kind kind;
    const char *t[8];
    uint16_t args[MSG_HELP_ARGS]; // ids of the embedded texts; 0 ends the list
};

// Help rows by id, nullptr where the language has no entry.
struct msg_help_index
{
    std::array<const msg_help_row *, MSG_TABLE_IDS> rows{};
};

template <size_t N>
constexpr msg_help_index msg_build_help_index(const msg_help_row (&rows)[N])
{
    msg_help_index h{};
    for (const msg_help_row &r : rows)
        h.rows[r.id] = &r;
    return h;
}

// Row shapes for the help .def files.
#define MSG_HELP_PLAIN(id, text) {id, msg_help_kind::plain, {text}, {}},
#define MSG_HELP_PAIR(id, first, second) {id, msg_help_kind::pair, {first, second}, {}},
#define MSG_HELP_NOINFO(id) {id, msg_help_kind::no_info, {}, {}},
#define MSG_HELP_RESAMPLER(sinc, cc) {3061, msg_help_kind::resampler, {sinc, cc}, {}},
#define MSG_HELP_VIDEO(heading, gl, sdl2, sdl1, d3d, exynos, drm, sunxi)                           \
    {3067, msg_help_kind::video, {heading, gl, sdl2, sdl1, d3d, exynos, drm, sunxi}, {}},
#define MSG_HELP_INPUT(udev, linuxraw, general)                                                    \
    {3070, msg_help_kind::input, {udev, linuxraw, general}, {}},
#define MSG_HELP_COMPOSED(id, format, ...) {id, msg_help_kind::composed, {format}, {__VA_ARGS__}},
#define MSG_HELP_LEAD(id, intro, format, ...)                                                      \
    {id, msg_help_kind::lead, {intro, format}, {__VA_ARGS__}},
// The audio/video sync topic in its common form: settings, video twice, then the refresh rate.
#define MSG_HELP_SYNC(intro, format)                                                               \
    MSG_HELP_LEAD(4385, intro, format, 3548, 3828, 3548, 3828, 1306)

struct msg_language_desc
{
    const char *code;            // "de", "pt_br", ...
    bool keys_first;             // the label-key table answers before the language's own texts
    const msg_text_index *texts; // nullptr: every text in English
    const msg_help_index *help;  // nullptr: no help table (English help, or the dispatcher's own)
};

// The descriptor of a language value; nullptr for English, Esperanto and unknown values.
const msg_language_desc *msg_language_desc_get(uint32_t language);

// The help engine over one table; 0 when the table has an entry, else the default (-1).
int msg_help_run(const msg_help_index &help, uint32_t id, char *buf, size_t size);
const msg_help_index &msg_help_en_index(void);

// Tables of the languages built so far (defined in lang/msg_<code>.cpp).
extern const msg_text_index g_msg_text_de;
extern const msg_help_index g_msg_help_de;
extern const msg_text_index g_msg_text_fr;
extern const msg_help_index g_msg_help_fr;
extern const msg_text_index g_msg_text_es;
extern const msg_help_index g_msg_help_es;
extern const msg_text_index g_msg_text_it;
extern const msg_help_index g_msg_help_it;
extern const msg_text_index g_msg_text_pt_br;
extern const msg_help_index g_msg_help_pt_br;
extern const msg_text_index g_msg_text_fi;
extern const msg_text_index g_msg_text_nl;
extern const msg_text_index g_msg_text_ru;
extern const msg_text_index g_msg_text_sk;
extern const msg_text_index g_msg_text_ast;
extern const msg_text_index g_msg_text_pt_pt;
extern const msg_help_index g_msg_help_pt_pt;
extern const msg_text_index g_msg_text_pl;
extern const msg_text_index g_msg_text_tr;
extern const msg_text_index g_msg_text_el;
extern const msg_help_index g_msg_help_el;
extern const msg_text_index g_msg_text_ar;
extern const msg_help_index g_msg_help_ar;
extern const msg_help_index g_msg_help_tr;
extern const msg_text_index g_msg_text_ja;
extern const msg_help_index g_msg_help_ja;
extern const msg_text_index g_msg_text_ko;
extern const msg_help_index g_msg_help_ko;
extern const msg_text_index g_msg_text_zh_cn;
extern const msg_help_index g_msg_help_zh_cn;
extern const msg_text_index g_msg_text_zh_tw;
extern const msg_help_index g_msg_help_zh_tw;
extern const msg_text_index g_msg_text_vi;
extern const msg_help_index g_msg_help_vi;
extern const msg_text_index g_msg_text_fa;
extern const msg_text_index g_msg_text_he;
