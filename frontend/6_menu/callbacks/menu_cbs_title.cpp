// The titles the drivers show above a list: the title callback of the list's stack level. Most
// titles are one catalogue text in one of six forms; the rest compose their text from the path,
// the menu driver or live data.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "5_host/cheevos/cheevos.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Chooses and runs the callback that writes a title into the caller's buffer.
// menu_entry_bind_title starts from a plain file-selection title, then lets the label, the message
// id, the entry type and a second label table replace it, in that order. A table row is an
// instance of entry_title_row, which carries its kind and text id as template arguments into
// title_dispatch; there the simple forms are written in place and the others go to a helper. The
// label lookups share one static index, which keys() rebuilds when the message language has
// changed.
enum title_kind
{
    FORM_A, // the text, "_" shown as blanks
    FORM_B, // the text, a blank and the path
    FORM_C, // the text as it stands
    FORM_D, // the text and the title path
    FORM_E, // the text, a blank, the path and the title path
    FORM_F, // the text and the database name of the path
    LABEL,
    REMAP_PORT,
    THUMBNAIL_PRIMARY,
    THUMBNAIL_SECONDARY,
    CHOICE,
    MIXER_STREAM,
    PLAYLIST,
    CORE_BACKUP,
    CORE_INFORMATION,
    INPUT_DESC_JOYPAD,
    INPUT_DESC_KBD,
    HARDCORE_TOGGLE,
    SIDELOAD_CORE,
    PORT_CONTROLS
};

// How a label-table row may be reached. YES rows match by label text or by message id; NO rows
// match by label text, and an id that hits one ends the search with -1; ONLY rows are kept out of
// the label index; LABEL rows bind their own callback by text but the generic LABEL callback by
// id.
enum by_id_kind
{
    BY_ID_YES,
    BY_ID_NO,
    BY_ID_ONLY,
    BY_ID_LABEL
};

// Must match the type of cb_title. There is no user-data argument, which is why a row's constants
// have to be compiled into the function itself.
typedef int (*title_fn)(const char *path, const char *label, unsigned type, char *s, size_t len);

bool empty(const char *t)
{
    return !t || !*t;
}

// Works in place up to the terminator, so the buffer must already hold a terminated string; null
// is accepted.
void underscores_to_blanks(char *s)
{
    for (; s && *s; s++)
        if (*s == '_')
            *s = ' ';
}

void put(char *s, size_t len, const char *text)
{
    menu_cbs_put(s, len, text);
}

// The leading decimal number of a text, 0 without one.
unsigned leading_number(const char *t)
{
    unsigned n = 0;
    for (; t && std::isdigit((unsigned char)*t); t++)
    {
        n = n * 10 + (unsigned)(*t - '0');
        // Stops the number from overflowing: n is at most 100000 before another digit is taken, so
        // the result cannot pass 1000009. "123456789" therefore gives 123456, and callers should
        // expect a cut number rather than an error.
        if (n > 100000)
            break;
    }
    return n;
}

// The whole text read as a decimal number; 0 when it is not all digits.
unsigned all_digits_number(const char *t)
{
    if (empty(t))
        return 0;
    // Checked by hand because strtoul would also take leading blanks, a sign or trailing text.
    // "12a" and "-3" give 0 here, which a caller cannot tell from a real "0".
    for (const char *p = t; *p; p++)
        if (!std::isdigit((unsigned char)*p))
            return 0;
    return (unsigned)std::strtoul(t, nullptr, 10);
}

bool ident_is(const char *ident, const char *name)
{
    return ident && std::strcmp(ident, name) == 0;
}

// The text of the id with "_" as blanks; 1 when something was written.
int text_with_blanks(uint32_t id, char *s, size_t len)
{
    const char *t = msg_text_get(id);
    // On an empty text the buffer keeps its old contents, and the 0 tells the caller so.
    if (empty(t) || !s || !len)
        return 0;
    put(s, len, t);
    underscores_to_blanks(s);
    return 1;
}

// Builds "text- name" from the first token of a "|" separated path. With "|/db/Games.rdb|x" the
// token is "/db/Games.rdb" and the name "Games.rdb". An empty path shows the not-available text, a
// path of bars alone shows the text without a name.
int title_database(uint32_t id, const char *path, char *s, size_t len)
{
    if (empty(path))
    {
        put(s, len, msg_text_get(MSG_ID_NOT_AVAILABLE));
        return 0;
    }
    // The first non-empty "|" token names the database entry.
    char token[255] = "";
    const char *p = path;
    while (*p == '|')
        p++;
    size_t n = std::strcspn(p, "|");
    // Keeps one byte for the terminator; a token longer than 254 bytes is cut.
    if (n >= sizeof(token))
        n = sizeof(token) - 1;
    std::memcpy(token, p, n);
    token[n] = '\0';
    if (!*token)
    {
        put(s, len, msg_text_get(id));
        return 0;
    }
    const char *name = token;
    // For a file inside an archive the name is what follows the archive delimiter, folders inside
    // the archive included. Otherwise it is what follows the last slash or backslash.
    if (const char *delim = path_get_archive_delim(token))
        name = delim + 1;
    else
    {
        const char *slash = std::strrchr(token, '/');
        const char *back = std::strrchr(token, '\\');
        const char *last = slash > back ? slash : back;
        if (last)
            name = last + 1;
    }
    if (s && len)
        std::snprintf(s, len, "%s- %s", msg_text_get(id), name);
    return 0;
}

// The text depends on the running menu driver. 1556 and 1565 are the general texts, and they equal
// the choice numbers 1554 and 1563 plus 2, the rule title_choice applies to its other numbers.
// "zuviv" has a text of its own for the secondary thumbnail but shares the general one for the
// primary.
int title_thumbnail(bool primary, char *s, size_t len)
{
    const char *ident = menu_driver_ident_get();
    uint32_t id;
    if (primary)
        id = ident_is(ident, "bitgui") ? 1559 : ident_is(ident, "ziva") ? 1562 : 1556;
    else
        id = ident_is(ident, "bitgui")  ? 1568
             : ident_is(ident, "zuviv") ? 1571
             : ident_is(ident, "ziva")  ? 1574
                                        : 1565;
    return text_with_blanks(id, s, len);
}

// Takes the number after the last underscore and shows the description of that visible option,
// counted from 0. If options 0 and 2 are visible and 1 is hidden, "core_option_1" names option 2.
// The path must not be null; title_choice has checked that.
int title_core_option_choice(const char *path, char *s, size_t len)
{
    const char *last = std::strrchr(path, '_');
    unsigned k = all_digits_number(last ? last + 1 : path);
    const core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (!opts)
        return 0;
    const settings_t *settings = host_settings();
    // With game-specific options on, the numbers in the path start at 1, so "core_option_1" is the
    // first visible option and 0 names none. With them off the number is used as it stands.
    if (settings && settings->bools.game_specific_options)
    {
        if (k == 0)
            return 0;
        k--;
    }
    unsigned visible = 0;
    for (size_t i = 0; i < opts->count; i++)
    {
        const core_option_t &o = opts->options[i];
        if (!o.visible)
            continue;
        // The count moves for visible options alone, since hidden ones were skipped above; the
        // comparison uses the count before it is raised.
        if (visible++ != k)
            continue;
        if (empty(o.desc) || !s || !len)
            return 0;
        put(s, len, o.desc);
        underscores_to_blanks(s);
        return 1;
    }
    return 0;
}

// The path is either "core_option_" plus a number or a plain decimal number that selects a text.
// Text that is not all digits reads as 0 and so goes on as number 0.
int title_choice(const char *path, char *s, size_t len)
{
    if (empty(path))
        return 0;
    if (std::strncmp(path, "core_option_", 12) == 0)
        return title_core_option_choice(path, s, len);
    unsigned n = all_digits_number(path);
    if (n > 4997)
        return 0;
    // These two have to be taken out before the general rule, because their text varies with the
    // menu driver.
    if (n == 1554)
        return title_thumbnail(true, s, len);
    if (n == 1563)
        return title_thumbnail(false, s, len);
    // The title text normally sits two ids after the number: 100 gives 102, and the limit above
    // keeps the id at 4999 or lower. The four blocks below, 17 numbers each, share one title per
    // block; both 724 and 740 give 940.
    uint32_t id = n + 2;
    if (n >= 724 && n <= 740)
        id = 940;
    else if (n >= 741 && n <= 757)
        id = 941;
    else if (n >= 758 && n <= 774)
        id = 939;
    else if (n >= 775 && n <= 791)
        id = 945;
    return text_with_blanks(id, s, len);
}

int title_playlist(const char *path, char *s, size_t len)
{
    // Without a playlist name the title path is not appended either.
    if (!menu_cbs_playlist_name(path, s, len))
        return 0;
    menu_entries_append_title_path(s, len);
    return 0;
}

core_info_t *core_of_path(const char *path)
{
    core_info_list_t *cores = nullptr;
    if (empty(path) || !core_info_get_list(&cores) || !cores)
        return nullptr;
    return core_info_find(cores, path);
}

// Shows "text: name", with the display name of a known core and otherwise the file name from the
// path. With neither, the colon and blank stay and the name is left off.
int title_core_backup(uint32_t id, const char *path, char *s, size_t len)
{
    const char *text = msg_text_get(id);
    if (empty(path) || empty(text) || !s || !len)
        return 0;
    const core_info_t *core = core_of_path(path);
    const char *name =
        core && !empty(core->display_name) ? core->display_name : path_basename_noarchive(path);
    if (empty(name))
        std::snprintf(s, len, "%s: ", text);
    else
        std::snprintf(s, len, "%s: %s", text, name);
    return 1;
}

// Entries of the core updater and core manager name a core by their path; other types describe the
// current core. The fallback text comes with 0 instead of 1.
int title_core_information(const char *path, unsigned type, char *s, size_t len)
{
    const core_info_t *core = nullptr;
    if (type == ENTRY_TYPE_CORE_UPDATER_ENTRY || type == ENTRY_TYPE_CORE_MANAGER_ENTRY)
        core = core_of_path(path);
    else
        core = core_info_get_current_core();
    if (core && !empty(core->display_name))
    {
        put(s, len, core->display_name);
        return 1;
    }
    put(s, len, msg_text_get(3593));
    return 0;
}

// Gives "port n - description". The port is the distance of the type from the family's first type,
// divided by the stride: base + stride + 3 is port index 1 and shows as 2. A type below the base
// counts as port index 0 instead of wrapping round.
int title_input_description(const char *path, unsigned type, bool keyboard, char *s, size_t len)
{
    unsigned base = keyboard ? ENTRY_TYPE_INPUT_DESC_KBD_BEGIN : ENTRY_TYPE_INPUT_DESC_BEGIN;
    unsigned port = type >= base ? (type - base) / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE : 0;
    const char *desc = path ? path : "";
    // "Auto:" and the blanks after it are not shown, so "Auto: Jump" becomes "Jump". If nothing is
    // left, the not-available text takes its place.
    if (std::strncmp(desc, "Auto:", 5) == 0)
        desc += 5;
    while (*desc && std::isspace((unsigned char)*desc))
        desc++;
    char text[256];
    put(text, sizeof(text), desc);
    if (!*text)
        put(text, sizeof(text), msg_text_get(MSG_ID_NOT_AVAILABLE));
    if (s && len)
        std::snprintf(s, len, "%s %u - %s", msg_text_get(MSG_ID_PORT), port + 1, text);
    return 1;
}

// Types 1426 to 1446 stand for slots 0 to 20 and show as streams 1 to 21. Outside that range, or
// for a slot without a name, the not-available text is shown. The slot query runs after the range
// check, so the index cannot wrap.
int title_mixer_stream(unsigned type, char *s, size_t len)
{
    const char *name = msg_text_get(MSG_ID_NOT_AVAILABLE);
    audio_mixer_slot_info_t slot{};
    if (type >= 1426 && type <= 1446 && audio_mixer_slot_info(type - 1426, &slot) && slot.name[0])
        name = slot.name;
    if (s && len)
        std::snprintf(s, len, "Mixer Stream #%d: %s", (int)type - 1425, name);
    return 0;
}

int title_port_controls(const char *path, char *s, size_t len)
{
    // The text itself is the format string, so it has to take exactly one unsigned argument. The
    // number is shown as the path gives it, without the 1 that REMAP_PORT adds.
    if (s && len)
        std::snprintf(s, len, menu_cbs_format_text(MSG_ID_PORT_CONTROLS), leading_number(path));
    return 0;
}

// The result differs by kind. Forms A to C, LABEL and REMAP_PORT give 1 even when nothing was
// written; forms D and E, which append the title path, give 0; kinds with a helper of their own
// pass on its result.
int title_dispatch(int kind, uint32_t id, const char *path, const char *label, unsigned type,
                   char *s, size_t len)
{
    switch (kind)
    {
        case FORM_A:
            text_with_blanks(id, s, len);
            return 1;
        case FORM_B:
        {
            const char *t = msg_text_get(id);
            if (empty(t) || !s || !len)
                return 1;
            if (empty(path))
                put(s, len, t);
            else
                std::snprintf(s, len, "%s %s", t, path);
            return 1;
        }
        case FORM_C:
            put(s, len, msg_text_get(id));
            return 1;
        case FORM_D:
            put(s, len, msg_text_get(id));
            menu_entries_append_title_path(s, len);
            return 0;
        case FORM_E:
            if (s && len)
                std::snprintf(s, len, "%s %s", msg_text_get(id), path ? path : "");
            menu_entries_append_title_path(s, len);
            return 0;
        case FORM_F:
            return title_database(id, path, s, len);
        case LABEL:
            if (empty(label) || !s || !len)
                return 1;
            put(s, len, label);
            underscores_to_blanks(s);
            return 1;
        case REMAP_PORT:
            if (s && len)
            {
                // The path holds a port index from 0, shown from 1: "0" becomes port 1. A path
                // without a leading number also shows port 1.
                std::snprintf(s, len, "%s %d %s", msg_text_get(MSG_ID_PORT),
                              (int)leading_number(path) + 1, msg_text_get(3686));
                underscores_to_blanks(s);
            }
            return 1;
        case THUMBNAIL_PRIMARY:
            return title_thumbnail(true, s, len);
        case THUMBNAIL_SECONDARY:
            return title_thumbnail(false, s, len);
        case CHOICE:
            return title_choice(path, s, len);
        case MIXER_STREAM:
            return title_mixer_stream(type, s, len);
        case PLAYLIST:
            return title_playlist(path, s, len);
        case CORE_BACKUP:
            return title_core_backup(id, path, s, len);
        case CORE_INFORMATION:
            return title_core_information(path, type, s, len);
        case INPUT_DESC_JOYPAD:
            return title_input_description(path, type, false, s, len);
        case INPUT_DESC_KBD:
            return title_input_description(path, type, true, s, len);
        case HARDCORE_TOGGLE:
            // Follows the hardcore state, so it is built on every request.
            put(s, len, msg_text_get(cheevos_hardcore_active() ? 3587 : 3590));
            return 0;
        case SIDELOAD_CORE:
            if (s && len)
                std::snprintf(s, len, "%s %s", msg_text_get(3524), path ? path : "");
            return 0;
        case PORT_CONTROLS:
            return title_port_controls(path, s, len);
    }
    return 0;
}

// One callback per table row: the row's kind and text are part of the function.
template <int Kind, uint32_t Id>
int entry_title_row(const char *path, const char *label, unsigned type, char *s, size_t len)
{
    return title_dispatch(Kind, Id, path, label, type, s, len);
}

struct title_row
{
    // Id of the catalogue text that is the label key; the same id is compared with label_msg_id
    // when binding by id.
    uint32_t label_id;
    title_fn fn;
    by_id_kind by_id;
};

// The macro turns the shared table into rows, and the by_id word is pasted onto BY_ID_, so it must
// be one of that enum's endings.
const title_row k_label_rows[] = {
#define MENU_TITLE_ROW(label_id, kind, text_id, by_id)                                             \
    {label_id, &entry_title_row<kind, text_id>, BY_ID_##by_id},
#include "1_base/messages/menu_cbs_tables.def"
};

// Rows tried after the entry type has had its say. They are found by label text alone, and their
// by_id is not read.
const title_row k_text_rows[] = {
#define MENU_TITLE_TEXT(label_id, kind, text_id)                                                   \
    {label_id, &entry_title_row<kind, text_id>, BY_ID_NO},
#include "1_base/messages/menu_cbs_tables.def"
};

constexpr size_t k_label_row_count = sizeof(k_label_rows) / sizeof(k_label_rows[0]);
constexpr size_t k_text_row_count = sizeof(k_text_rows) / sizeof(k_text_rows[0]);

// The rows of both tables by label key, built once per language: the binder runs for every entry
// appended, so it must not compare the label with every row. Label-table rows reached by id only
// are left out; a key that two rows share keeps its first row.
struct key_index
{
    // The keys are views, not copies: they point at the catalogue's own text, which must stay in
    // place for as long as the index is in use.
    std::unordered_map<std::string_view, size_t> label_rows;
    std::unordered_map<std::string_view, size_t> text_rows;
    // Starts at a value meant to match no language, so the first call builds the index.
    uint32_t language = ~0u;
};

const key_index &keys()
{
    static key_index index;
    uint32_t language = *msg_language_get_ptr();
    if (index.language != language)
    {
        index.label_rows.clear();
        index.text_rows.clear();
        for (size_t i = 0; i < k_label_row_count; i++)
            if (k_label_rows[i].by_id != BY_ID_ONLY)
                index.label_rows.emplace(msg_text_get(k_label_rows[i].label_id), i);
        for (size_t i = 0; i < k_text_row_count; i++)
            index.text_rows.emplace(msg_text_get(k_text_rows[i].label_id), i);
        // Set after both maps are filled, so a build cut short by an exception is done again on
        // the next call.
        index.language = language;
    }
    return index;
}

// The table must be the one the map was built from, because the map holds row numbers. The label
// must not be null, as a string view is made from it.
const title_row *find_row(const std::unordered_map<std::string_view, size_t> &rows,
                          const title_row *table, const char *label)
{
    auto it = rows.find(label);
    return it == rows.end() ? nullptr : &table[it->second];
}

int entry_title_main_menu_tab(const char *path, const char *label, unsigned type, char *s,
                              size_t len);

struct tab_row
{
    uint32_t label_id;
    uint32_t title_id;
    bool title_path;
};

// Tab label, its title, and whether the title path follows. In each row the title id is the label
// id plus 2.
const tab_row k_tabs[] = {
    {3316, 3318, false}, {3298, 3300, true},  {3301, 3303, true},  {3289, 3291, true},
    {3286, 3288, true},  {3283, 3285, true},  {3295, 3297, false}, {3313, 3315, false},
    {3307, 3309, false}, {3304, 3306, false}, {3310, 3312, false}, {3292, 3294, false},
};

// A known tab label shows its title. Another label is split at the bars and its first two parts
// are shown: "a|b|c" gives "a - b", and "a|" gives just "a".
int entry_title_main_menu_tab(const char *, const char *label, unsigned, char *s, size_t len)
{
    if (!s || !len)
        return 0;
    const char *l = label ? label : "";
    for (const tab_row &t : k_tabs)
    {
        if (std::strcmp(l, msg_text_get(t.label_id)) != 0)
            continue;
        put(s, len, msg_text_get(t.title_id));
        if (t.title_path)
            menu_entries_append_title_path(s, len);
        return 0;
    }
    // "first|second" shows as "first - second".
    char first[254] = "";
    char second[254] = "";
    size_t n = std::strcspn(l, "|");
    std::snprintf(first, sizeof(first), "%.*s", (int)n, l);
    if (l[n] == '|')
    {
        const char *rest = l + n + 1;
        std::snprintf(second, sizeof(second), "%.*s", (int)std::strcspn(rest, "|"), rest);
    }
    if (*second)
        std::snprintf(s, len, "%s - %s", first, second);
    else
        put(s, len, first);
    return 0;
}
} // namespace

// The title an entry keeps when no rule matches: the select-file text, the path if there is one,
// and the title path.
int entry_title_default(const char *path, const char *, unsigned, char *s, size_t len)
{
    if (!s || !len)
        return 0;
    const char *t = msg_text_get(MSG_ID_SELECT_FILE);
    if (empty(path))
        put(s, len, t);
    else
        std::snprintf(s, len, "%s %s", t, path);
    menu_entries_append_title_path(s, len);
    return 0;
}

// Tries the setting group, then the label text, then the message id. Returns -1 and leaves
// cb_title alone when none of them decides.
int menu_entry_bind_title_by_label(menu_entry_callbacks_t *cbs, const char *label)
{
    if (!cbs)
        return -1;
    const setting_entry_t *setting = (const setting_entry_t *)cbs->setting;
    if (setting && setting->type == SETTING_TYPE_GROUP && setting->name &&
        std::strcmp(setting->name, msg_text_get(3316)) == 0)
    {
        cbs->cb_title = entry_title_main_menu_tab;
        return 0;
    }
    // The label "null" stands for no label, so such an entry goes straight to its message id.
    if (label && std::strcmp(label, "null") != 0)
        if (const title_row *row = find_row(keys().label_rows, k_label_rows, label))
        {
            cbs->cb_title = row->fn;
            return 0;
        }
    if (!cbs->label_msg_id)
        return -1;
    for (const title_row &r : k_label_rows)
    {
        // The first row with this id decides. A NO row ends the search instead of passing to a
        // later row with the same id.
        if (r.label_id != cbs->label_msg_id)
            continue;
        if (r.by_id == BY_ID_NO)
            return -1;
        cbs->cb_title = r.by_id == BY_ID_LABEL ? &entry_title_row<LABEL, 0> : r.fn;
        return 0;
    }
    return -1;
}

int menu_entry_bind_title(menu_entry_callbacks_t *cbs, const char *label, unsigned type)
{
    if (!cbs)
        return -1;
    // Bound before anything else, so cb_title is usable even when the function returns -1.
    cbs->cb_title = entry_title_default;
    // Playlist entries skip the label table; their type or the second table may still pick a
    // title.
    if (cbs->label_msg_id != MSG_ID_KEY_PLAYLIST_ENTRY &&
        menu_entry_bind_title_by_label(cbs, label) == 0)
        return 0;
    switch (type)
    {
        case 108:
            cbs->cb_title = &entry_title_row<FORM_B, 1935>;
            return 0;
        case ENTRY_TYPE_CORE_DISK_OPTIONS:
            cbs->cb_title = &entry_title_row<FORM_A, 3665>;
            return 0;
        case 1648:
        case 1649:
            cbs->cb_title = &entry_title_row<FORM_C, 3321>;
            return 0;
        default:
            break;
    }
    if (!label)
        return -1;
    // Comes after the types, so a type named above wins over a row of this table.
    if (const title_row *row = find_row(keys().text_rows, k_text_rows, label))
    {
        cbs->cb_title = row->fn;
        return 0;
    }
    const char *detail = msg_text_get(2170);
    // Compares the beginning alone, so labels that carry more text after this prefix get the
    // database title too.
    if (std::strncmp(label, detail, std::strlen(detail)) == 0)
    {
        cbs->cb_title = &entry_title_row<FORM_F, 4285>;
        return 0;
    }
    return -1;
}
