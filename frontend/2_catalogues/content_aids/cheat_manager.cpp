/*
 * Keeps one list of cheats and one memory search in a single shared state, and puts enabled cheats
 * into effect in two ways. Emulator-handled cheats go as code strings to the core's own cheat
 * hooks, while the other handler reads and writes the core's RAM directly. Cheats enter the list
 * from config text, from search matches or from the working copy. A search has to be started with
 * its buffers before matches can be narrowed or added; the memory cheats need only the region list
 * and set it up themselves when it is not there.
 */
#include "2_catalogues/content_aids/cheat_manager.h"

#include "1_base/configuration/config_paths.h"
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include <file/config_file.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Static storage starts zeroed, so until the first allocation the list pointer is null and the
// size 0. A null list and an allocated list of size 0 are different states, and several functions
// return early on the first.
static cheat_manager_t g_cheats;
// This code only reads the interface; it is filled in through the pointer that cheat_manager_core
// returns. The hooks are tested for null before they are called, so a core can leave some out.
static cheat_core_iface_t g_core;

cheat_manager_t *cheat_manager_get(void)
{
    return &g_cheats;
}

cheat_core_iface_t *cheat_manager_core(void)
{
    return &g_core;
}

static void show(const char *msg, unsigned priority, unsigned frames, bool flush)
{
    config_osd_push(msg, priority, frames, flush);
}

static void menu_refresh(void)
{
    if (g_core.menu_refresh)
        g_core.menu_refresh();
}

// Clears the slot without freeing desc and code, so it may only be used on a slot that owns no
// strings. The defaults describe an 8-bit element (size 3) that is set once; a longer repeat would
// step one element at a time.
static void cheat_defaults(cheat_t *c, unsigned idx, unsigned handler)
{
    std::memset(c, 0, sizeof(*c));
    c->idx = idx;
    c->handler = handler;
    c->cheat_type = CHEAT_TYPE_SET_TO_VALUE;
    c->memory_search_size = 3;
    c->repeat_count = 1;
    c->repeat_add_to_address = 1;
}

// Frees what the search allocated but not the regions themselves: memory_buf_list holds pointers
// into the core's memory, and curr_memory_buf is one of them. The pointers are nulled and both
// flags dropped, so this can be called again at once and also serves to clean up a half-finished
// start.
static void free_search(void)
{
    std::free(g_cheats.prev_memory_buf);
    std::free(g_cheats.matches);
    std::free(g_cheats.memory_buf_list);
    std::free(g_cheats.memory_size_list);
    g_cheats.prev_memory_buf = nullptr;
    g_cheats.matches = nullptr;
    g_cheats.memory_buf_list = nullptr;
    g_cheats.memory_size_list = nullptr;
    g_cheats.curr_memory_buf = nullptr;
    g_cheats.num_memory_buffers = 0;
    g_cheats.total_memory_size = 0;
    g_cheats.memory_initialized = false;
    g_cheats.memory_search_initialized = false;
}

// Empties the list and ends the search with it. The current index, the search size and the working
// copy are left as they are, which is why clamp_current has to check the index before it is used.
void cheat_manager_free(void)
{
    for (unsigned i = 0; g_cheats.cheats && i < g_cheats.size; i++)
    {
        std::free(g_cheats.cheats[i].desc);
        std::free(g_cheats.cheats[i].code);
    }
    std::free(g_cheats.cheats);
    g_cheats.cheats = nullptr;
    g_cheats.size = 0;
    g_cheats.buf_size = 0;
    free_search();
}

// Replaces the list with default entries, so earlier cheats and a running search are lost. A size
// above the maximum is cut down to it. If the allocation fails the list stays null, which callers
// have to test for.
void cheat_manager_new(unsigned size)
{
    cheat_manager_free();
    if (size > CHEAT_MAX_COUNT)
        size = CHEAT_MAX_COUNT;
    // One slot is allocated even for size 0, because calloc of nothing may return null and an
    // empty list would then look like a missing one.
    g_cheats.cheats = static_cast<cheat_t *>(std::calloc(size ? size : 1, sizeof(cheat_t)));
    if (!g_cheats.cheats)
        return;
    for (unsigned i = 0; i < size; i++)
        cheat_defaults(&g_cheats.cheats[i], i, CHEAT_HANDLER_TYPE_EMU);
    g_cheats.size = size;
    g_cheats.buf_size = size;
    g_cheats.search_bit_size = 3;
}

bool cheat_manager_alloc_if_empty(void)
{
    if (!g_cheats.cheats)
        cheat_manager_new(0);
    return true;
}

// Changes the length while keeping the entries that still fit and, when a list already exists, the
// running search too. A size above the maximum is refused with the list untouched. The block may
// move, so a cheat_t pointer taken before the call must not be used after it.
bool cheat_manager_realloc(unsigned new_size, unsigned default_handler)
{
    if (new_size > CHEAT_MAX_COUNT)
        return false;
    if (!g_cheats.cheats)
    {
        cheat_manager_new(0);
        if (!g_cheats.cheats)
            return false;
    }
    // The strings of the entries cut off are freed before the block shrinks, since nothing could
    // reach them afterwards. Going from 5 to 3 frees those of entries 3 and 4; when the list grows
    // the loop does not run.
    for (unsigned i = new_size; i < g_cheats.size; i++)
    {
        std::free(g_cheats.cheats[i].desc);
        std::free(g_cheats.cheats[i].code);
    }
    auto *grown = static_cast<cheat_t *>(
        std::realloc(g_cheats.cheats, (new_size ? new_size : 1) * sizeof(cheat_t)));
    if (!grown)
    {
        std::free(g_cheats.cheats);
        g_cheats.cheats = nullptr;
        g_cheats.size = g_cheats.buf_size = 0;
        return false;
    }
    g_cheats.cheats = grown;
    // The size still holds the old length here, so only the slots added get defaults. It has to be
    // updated after this loop, or the new slots would keep the raw bytes realloc left in them.
    for (unsigned i = g_cheats.size; i < new_size; i++)
        cheat_defaults(&g_cheats.cheats[i], i, default_handler);
    g_cheats.size = g_cheats.buf_size = new_size;
    return true;
}

unsigned cheat_manager_get_size(void)
{
    return g_cheats.cheats ? g_cheats.size : 0;
}

const char *cheat_manager_get_desc(unsigned i)
{
    return g_cheats.cheats && i < g_cheats.size ? g_cheats.cheats[i].desc : nullptr;
}

bool cheat_manager_copy_to_working(unsigned i)
{
    if (!g_cheats.cheats || i >= g_cheats.size)
        return false;
    // The struct copy also takes over the entry's desc and code pointers, which still belong to
    // the list. The editable text is held in the two working buffers instead, with a missing
    // string becoming an empty one.
    g_cheats.working_cheat = g_cheats.cheats[i];
    config_strlcpy(g_cheats.working_desc, g_cheats.cheats[i].desc ? g_cheats.cheats[i].desc : "",
                   sizeof(g_cheats.working_desc));
    config_strlcpy(g_cheats.working_code, g_cheats.cheats[i].code ? g_cheats.cheats[i].code : "",
                   sizeof(g_cheats.working_code));
    return true;
}

bool cheat_manager_copy_from_working(unsigned i)
{
    if (!g_cheats.cheats || i >= g_cheats.size)
        return false;
    cheat_t *c = &g_cheats.cheats[i];
    // The entry's own strings are freed first, because the struct copy that follows overwrites the
    // pointers to them.
    std::free(c->desc);
    std::free(c->code);
    *c = g_cheats.working_cheat;
    // The pointers that came with working_cheat belong to the entry it was copied from, or were
    // just freed if that is this one. Fresh duplicates of the working buffers replace them, so
    // that no two entries share a string.
    c->desc = strdup(g_cheats.working_desc);
    c->code = strdup(g_cheats.working_code);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cheat files
// ---------------------------------------------------------------------------------------------

static bool parse_unsigned(const char *v, unsigned *out)
{
    // strtoull accepts a minus sign and wraps the number round to a huge one, so a leading minus
    // is refused before the call.
    if (!v || !*v || *v == '-')
        return false;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would otherwise be taken for a new one. Base 0 accepts several notations: "16" and "0x10"
    // both give 16, while "010" is octal and gives 8.
    errno = 0;
    char *end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 0);
    if (errno || end == v || n > UINT32_MAX)
        return false;
    *out = static_cast<unsigned>(n);
    return true;
}

static void set_field(cheat_t *c, const char *field, const char *value)
{
    // Maps each key suffix to the unsigned member it fills. The table in cheat_manager_save uses
    // the same names and has to be kept in step, or a saved field would not be read back. The
    // suffix address_bit_position carries address_mask.
    struct
    {
        const char *name;
        unsigned cheat_t::*member;
    } static const numbers[] = {
        {"handler", &cheat_t::handler},
        {"memory_search_size", &cheat_t::memory_search_size},
        {"cheat_type", &cheat_t::cheat_type},
        {"value", &cheat_t::value},
        {"address", &cheat_t::address},
        {"address_bit_position", &cheat_t::address_mask},
        {"rumble_type", &cheat_t::rumble_type},
        {"rumble_value", &cheat_t::rumble_value},
        {"rumble_port", &cheat_t::rumble_port},
        {"rumble_primary_strength", &cheat_t::rumble_primary_strength},
        {"rumble_primary_duration", &cheat_t::rumble_primary_duration},
        {"rumble_secondary_strength", &cheat_t::rumble_secondary_strength},
        {"rumble_secondary_duration", &cheat_t::rumble_secondary_duration},
        {"repeat_count", &cheat_t::repeat_count},
        {"repeat_add_to_value", &cheat_t::repeat_add_to_value},
        {"repeat_add_to_address", &cheat_t::repeat_add_to_address},
    };
    if (!std::strcmp(field, "desc"))
    {
        // The same key may come up more than once in a file; the earlier string is freed and the
        // last one stays.
        std::free(c->desc);
        c->desc = strdup(value);
    }
    else if (!std::strcmp(field, "code"))
    {
        std::free(c->code);
        c->code = strdup(value);
    }
    else if (!std::strcmp(field, "enable"))
        c->state = !std::strcmp(value, "true") || !std::strcmp(value, "1");
    else if (!std::strcmp(field, "big_endian"))
        c->big_endian = !std::strcmp(value, "true") || !std::strcmp(value, "1");
    else
        for (const auto &n : numbers)
            if (!std::strcmp(field, n.name))
            {
                unsigned v;
                // A value that does not parse leaves the member at its default instead of failing
                // the whole load.
                if (parse_unsigned(value, &v))
                    c->*n.member = v;
                return;
            }
}

// Takes the number of cheats from the "cheats" key, makes room for them, then fills the fields in
// whatever order the entries come. A count that is missing, unreadable or zero fails before the
// list is touched.
static bool load_conf(const config_file_t *conf, bool append)
{
    unsigned count = 0;
    const char *v = config_get_value(conf, "cheats");
    if (!v || !parse_unsigned(v, &count) || count == 0)
        return false;
    if (count > CHEAT_MAX_COUNT)
    {
        log_warn("[Cheats]: %u cheats in the file; only the first %u are loaded.\n", count,
                 CHEAT_MAX_COUNT);
        count = CHEAT_MAX_COUNT;
    }
    cheat_manager_alloc_if_empty();
    unsigned offset = 0;
    if (append && g_cheats.size > 0)
    {
        offset = g_cheats.size;
        // When appending, the count is cut to the room left under the maximum. With no room left
        // the load fails and the existing cheats stay as they were.
        if (offset + count > CHEAT_MAX_COUNT)
            count = CHEAT_MAX_COUNT - offset;
        if (count == 0 || !cheat_manager_realloc(offset + count, CHEAT_HANDLER_TYPE_EMU))
            return false;
    }
    else
    {
        cheat_manager_new(count);
        if (!g_cheats.cheats)
            return false;
    }
    for (unsigned i = offset; i < offset + count; i++)
        cheat_defaults(&g_cheats.cheats[i], i, CHEAT_HANDLER_TYPE_EMU);

    for (const config_entry_list *e = conf->entries; e; e = e->next)
    {
        if (std::strncmp(e->key, "cheat", 5) != 0)
            continue;
        // Field keys look like cheat12_desc. The "cheats" key passes the prefix test as well, but
        // its next character is not a digit, so it is skipped here.
        const char *p = e->key + 5;
        if (*p < '0' || *p > '9')
            continue;
        unsigned long n = 0;
        // The loop stops once n is past the maximum, so a long run of digits cannot overflow it.
        // Such an n is also at or above count, and the range test that follows drops it.
        while (*p >= '0' && *p <= '9' && n <= CHEAT_MAX_COUNT)
            n = n * 10 + static_cast<unsigned long>(*p++ - '0');
        if (*p == '\0' || n >= count)
            continue;
        // Indices in the file count from 0 whatever the list already holds: appended to 4 cheats,
        // cheat2_code fills entry 6. p stands on the separator after the digits, so the field name
        // starts at p + 1.
        set_field(&g_cheats.cheats[offset + n], p + 1, e->value);
    }
    return true;
}

bool cheat_manager_load_text(const char *text, size_t len, bool append)
{
    // The caller's text needs no terminator, since len gives its end; the copy supplies the one
    // that the C string passed to the parser must have.
    std::string copy(text ? text : "", text ? len : 0);
    config_file_t *conf = config_file_new_from_string(copy.c_str(), nullptr);
    bool ok = conf && load_conf(conf, append);
    config_file_free(conf);
    return ok;
}

bool cheat_manager_load(const char *path, bool append)
{
    config_file_t *conf = config_file_new_from_path_to_string(path);
    if (!conf)
        return false;
    bool ok = load_conf(conf, append);
    config_file_free(conf);
    return ok;
}

// The file's values are quoted and end at a line: a double quote or a line break in a description
// or a code would cost the whole text, so they are stored as an apostrophe and a blank.
static std::string storable_text(const char *text, unsigned idx, const char *field)
{
    std::string out(text ? text : "");
    bool changed = false;
    for (char &ch : out)
        if (ch == '"' || ch == '\n' || ch == '\r')
        {
            ch = ch == '"' ? '\'' : ' ';
            changed = true;
        }
    if (changed)
        log_warn(
            "[Cheats]: The %s of cheat %u holds double quotes or line breaks; they are saved as "
            "apostrophes and blanks.\n",
            field, idx);
    return out;
}

// With a database directory, path is a name that gets the directory in front and .cht behind;
// without one it is used as it stands. An empty list is not written and counts as failure.
bool cheat_manager_save(const char *path, const char *cheat_database, bool overwrite)
{
    if (!g_cheats.cheats || g_cheats.size == 0 || !path || !*path)
        return false;
    std::string file = cheat_database && *cheat_database
                           ? config_path_join(cheat_database, path) + ".cht"
                           : std::string(path);
    // Without overwrite the existing file is the starting point, so keys not set below remain in
    // it. Entries left from a longer list do no harm on loading, since load_conf skips indices at
    // or above the new "cheats" count.
    config_file_t *conf = overwrite ? nullptr : config_file_new_from_path_to_string(file.c_str());
    if (!conf)
        conf = config_file_new_alloc();
    char key[128], val[32];
    config_set_int(conf, "cheats", static_cast<int>(g_cheats.size));
    for (unsigned i = 0; i < g_cheats.size; i++)
    {
        const cheat_t *c = &g_cheats.cheats[i];
        std::snprintf(key, sizeof(key), "cheat%u_desc", i);
        // A cheat without a description is saved with its code in that place.
        config_set_string(
            conf, key,
            storable_text(c->desc && *c->desc ? c->desc : c->code, i, "description").c_str());
        if (c->code)
        {
            std::snprintf(key, sizeof(key), "cheat%u_code", i);
            config_set_string(conf, key, storable_text(c->code, i, "code").c_str());
        }
        std::snprintf(key, sizeof(key), "cheat%u_enable", i);
        config_set_bool(conf, key, c->state);
        std::snprintf(key, sizeof(key), "cheat%u_big_endian", i);
        config_set_bool(conf, key, c->big_endian);
        const struct
        {
            const char *name;
            unsigned value;
        } numbers[] = {{"handler", c->handler},
                       {"memory_search_size", c->memory_search_size},
                       {"cheat_type", c->cheat_type},
                       {"value", c->value},
                       {"address", c->address},
                       {"address_bit_position", c->address_mask},
                       {"rumble_type", c->rumble_type},
                       {"rumble_value", c->rumble_value},
                       {"rumble_port", c->rumble_port},
                       {"rumble_primary_strength", c->rumble_primary_strength},
                       {"rumble_primary_duration", c->rumble_primary_duration},
                       {"rumble_secondary_strength", c->rumble_secondary_strength},
                       {"rumble_secondary_duration", c->rumble_secondary_duration},
                       {"repeat_count", c->repeat_count},
                       {"repeat_add_to_value", c->repeat_add_to_value},
                       {"repeat_add_to_address", c->repeat_add_to_address}};
        for (const auto &n : numbers)
        {
            std::snprintf(key, sizeof(key), "cheat%u_%s", i, n.name);
            // Written as unsigned decimal text, so a value such as 4294967295 comes back unchanged
            // through parse_unsigned.
            std::snprintf(val, sizeof(val), "%u", n.value);
            config_set_string(conf, key, val);
        }
    }
    bool ok = config_file_write(conf, file.c_str(), true);
    config_file_free(conf);
    return ok;
}

// Builds the path as the cheat directory, a folder named after the core's library, then the
// content's base name with .cht added. It fails when any of the three parts is null or empty, for
// example before content is loaded.
bool cheat_manager_get_game_specific_filename(char *path, size_t len, const char *cheat_dir,
                                              bool create_dir)
{
    if (!path || len == 0 || !cheat_dir || !*cheat_dir || !g_core.library_name ||
        !*g_core.library_name || !g_core.content_name || !*g_core.content_name)
        return false;
    std::string dir = config_path_join(cheat_dir, g_core.library_name);
    // The folder is only made on request: saving asks for it, while loading leaves the disk as it
    // is.
    if (create_dir && !path_is_directory(dir.c_str()))
        path_mkdir(dir.c_str());
    std::string file =
        config_path_join(dir.c_str(), config_path_basename(g_core.content_name)) + ".cht";
    config_strlcpy(path, file.c_str(), len);
    return true;
}

void cheat_manager_load_game_specific_cheats(const char *cheat_dir)
{
    // The list is emptied before the path is worked out, so the cheats of earlier content do not
    // stay when the new one has no file. It also means that the append load below starts at entry
    // 0.
    cheat_manager_free();
    cheat_manager_alloc_if_empty();
    char path[4096];
    if (!cheat_manager_get_game_specific_filename(path, sizeof(path), cheat_dir, false))
        return;
    if (cheat_manager_load(path, true))
    {
        log_info("[Cheats]: Load game-specific cheatfile: %s\n", path);
        if (config_get_ptr()->bools.apply_cheats_after_load)
            cheat_manager_apply_cheats();
    }
}

void cheat_manager_save_game_specific_cheats(const char *cheat_dir)
{
    // No cheats, or no content to name the file after: nothing to keep.
    char path[4096];
    if (!g_cheats.cheats || g_cheats.size == 0 ||
        !cheat_manager_get_game_specific_filename(path, sizeof(path), cheat_dir, true))
        return;
    // The path is already complete, so no database directory is passed. Overwriting starts from an
    // empty config, so that cheats removed from the list do not linger in the file.
    if (cheat_manager_save(path, nullptr, true))
    {
        log_info("[Cheats]: Save game-specific cheatfile: %s\n", path);
        return;
    }
    log_error("[Cheats]: Failed to save game-specific cheatfile: %s\n", path);
    std::string msg = std::string("Failed to save cheat file \"") + path + "\".";
    show(msg.c_str(), 1, 180, true);
}

// Applying a cheat pauses hardcore mode. The hook is asked first, so a call made while hardcore is
// not active shows and logs nothing; this matters because cheat_manager_apply_memory_cheats comes
// here each time it has written.
static void hardcore_check(void)
{
    if (g_core.hardcore_active && g_core.hardcore_active())
    {
        if (g_core.pause_hardcore)
            g_core.pause_hardcore();
        const char *msg = msg_text_get(MSG_ID_CHEEVOS_HARDCORE_MODE_DISABLED_CHEAT);
        show(msg, 0, 180, true);
        log_info("%s\n", msg);
    }
}

// Sends the complete set of enabled emulator cheats again on each call. Memory cheats are left out
// here, as cheat_manager_apply_memory_cheats handles them.
void cheat_manager_apply_cheats(void)
{
    if (!g_cheats.cheats)
        return;
    // Disabled cheats are not sent below, so this reset is the only thing that tells the core to
    // drop one that was just turned off.
    if (g_core.cheat_reset)
        g_core.cheat_reset();
    unsigned idx = 0;
    for (unsigned i = 0; i < g_cheats.size; i++)
    {
        const cheat_t *c = &g_cheats.cheats[i];
        if (!c->state || c->handler != CHEAT_HANDLER_TYPE_EMU)
            continue;
        if (c->code && *c->code && g_core.cheat_set)
            g_core.cheat_set(idx, true, c->code);
        // The core gets its own running numbers, not list positions: with entries 0 and 2 on and 1
        // off, entry 2 is sent as number 1. An enabled cheat with an empty code still uses up a
        // number.
        idx++;
    }
    if (g_cheats.size > 0 && config_get_ptr()->bools.notification_show_cheats_applied)
    {
        const char *msg = msg_text_get(MSG_ID_APPLYING_CHEAT);
        show(msg, 1, 180, true);
        log_info("%s\n", msg);
    }
    // Hardcore mode is only affected when at least one emulator cheat is on; resetting the core's
    // cheats alone does not count.
    if (idx > 0)
        hardcore_check();
}

// Only reports the state of one cheat on screen and in the log; it applies nothing. The text shown
// is the description, else the code, else empty.
void cheat_manager_update(unsigned i)
{
    if (!g_cheats.cheats || g_cheats.size == 0 || i >= g_cheats.size)
        return;
    const cheat_t *c = &g_cheats.cheats[i];
    char msg[256];
    std::snprintf(msg, sizeof(msg), msg_text_get(MSG_ID_CHEAT_INFO), i,
                  msg_text_get(c->state ? MSG_ID_TEXT_ON : MSG_ID_TEXT_OFF),
                  c->desc ? c->desc : (c->code ? c->code : ""));
    show(msg, 1, 180, true);
    log_info("%s\n", msg);
}

// The current index can be left beyond the end when the list shrank: bring it back in range.
static bool clamp_current(void)
{
    if (!g_cheats.cheats || g_cheats.size == 0)
        return false;
    if (g_cheats.ptr >= g_cheats.size)
        g_cheats.ptr = g_cheats.size - 1;
    return true;
}

void cheat_manager_index_next(void)
{
    if (!clamp_current())
        return;
    // The modulo wraps round: in a list of 3, index 2 is followed by 0. clamp_current has already
    // made sure that the size is not 0.
    g_cheats.ptr = (g_cheats.ptr + 1) % g_cheats.size;
    cheat_manager_update(g_cheats.ptr);
}

void cheat_manager_index_prev(void)
{
    if (!clamp_current())
        return;
    // Going back from 0 is handled apart, because subtracting 1 from an unsigned 0 would give a
    // huge index.
    g_cheats.ptr = g_cheats.ptr == 0 ? g_cheats.size - 1 : g_cheats.ptr - 1;
    cheat_manager_update(g_cheats.ptr);
}

void cheat_manager_toggle(void)
{
    if (!clamp_current())
        return;
    // The state is flipped before the cheats are sent, so the new set reaches the core, and the
    // message for this cheat is pushed last, after the general one.
    g_cheats.cheats[g_cheats.ptr].state = !g_cheats.cheats[g_cheats.ptr].state;
    cheat_manager_apply_cheats();
    cheat_manager_update(g_cheats.ptr);
}

// ---------------------------------------------------------------------------------------------
// Memory search
// ---------------------------------------------------------------------------------------------

struct element_geometry
{
    // One search size in numbers: the mask covers one element, bytes is how much a read takes, and
    // per_byte is how many elements share a byte. Only sizes under 8 bits have more than one per
    // byte, and those always have bytes set to 1.
    unsigned bits;
    unsigned mask;
    unsigned bytes;
    unsigned per_byte;
};

static bool geometry_of(unsigned size, element_geometry *g)
{
    // The index is the search size, and an element has 1 << size bits: size 2 means 4 bits, mask
    // 15 and two elements per byte, while size 4 means 16 bits in two bytes.
    static const element_geometry table[6] = {{1, 1, 1, 8},       {2, 3, 1, 4},
                                              {4, 15, 1, 2},      {8, 255, 1, 1},
                                              {16, 0xFFFF, 2, 1}, {32, 0xFFFFFFFFu, 4, 1}};
    if (size > 5)
        return false;
    *g = table[size];
    return true;
}

// Gives the largest value an element of that size can hold, such as 255 for size 3, or 0 for a
// size that is not in the table.
unsigned cheat_manager_search_size_mask(unsigned size)
{
    element_geometry g;
    return geometry_of(size, &g) ? g.mask : 0;
}

// The region holding an address and the offset in it; false when none does or the element's
// bytes would pass the region's end.
static bool locate(unsigned address, unsigned bytes, uint8_t **region, unsigned *offset)
{
    unsigned start = 0;
    for (unsigned r = 0; r < g_cheats.num_memory_buffers; r++)
    {
        unsigned len = g_cheats.memory_size_list[r];
        // Addresses run through the regions as if they were joined end to end. With lengths 0x100
        // and 0x80, address 0x120 is offset 0x20 of the second region. The sum cannot overflow,
        // since cheat_manager_search_init keeps the total within 32 bits.
        if (address < start + len)
        {
            unsigned off = address - start;
            // Neighbouring regions need not touch in real memory, so an element must fit in one of
            // them: a 4-byte read 2 bytes before the end is refused.
            if (bytes > len - off)
                return false;
            *region = g_cheats.memory_buf_list[r];
            *offset = off;
            return true;
        }
        start += len;
    }
    return false;
}

static unsigned read_value(const uint8_t *p, unsigned bytes, bool big_endian)
{
    if (bytes == 1)
        return p[0];
    if (bytes == 2)
        return big_endian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0];
    // The top byte is cast first, because a byte of 0x80 or more is promoted to int and shifting
    // it by 24 would reach the sign bit. The bytes 12 34 56 78 (hex) read as 0x12345678 in
    // big-endian order and as 0x78563412 otherwise.
    return big_endian ? (static_cast<unsigned>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
                      : (static_cast<unsigned>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
}

// Copies the regions one after another into prev_memory_buf, which gives it the same joined
// addressing as locate: the previous value of an address is found at that very index.
static void snapshot(void)
{
    unsigned off = 0;
    for (unsigned r = 0; r < g_cheats.num_memory_buffers; r++)
    {
        std::memcpy(g_cheats.prev_memory_buf + off, g_cheats.memory_buf_list[r],
                    g_cheats.memory_size_list[r]);
        off += g_cheats.memory_size_list[r];
    }
}

// Ends a running search, lists the core's RAM regions and, with want_buffers, allocates the
// snapshot and the match map. Without buffers only the region list is made, which is enough for
// memory cheats. The region pointers are the core's own, so they must be listed anew if its memory
// moves.
bool cheat_manager_search_init(bool want_buffers, bool quiet)
{
    free_search();
    std::vector<std::pair<uint8_t *, unsigned>> regions;
    uint64_t total = 0;
    if (g_core.memory_map)
        for (unsigned i = 0; i < g_core.memory_map->num_descriptors; i++)
        {
            const vexa_memory_descriptor *d = &g_core.memory_map->descriptors[i];
            // A descriptor that would push the total past 32 bits is left out, as joined addresses
            // are plain unsigned values. Later, smaller ones may still be taken.
            if ((d->flags & VEXA_MEMDESC_SYSTEM_RAM) && d->ptr && d->len > 0 &&
                total + d->len <= UINT32_MAX)
            {
                // A region starts `offset` bytes into its pointer (several may share one block).
                regions.emplace_back(static_cast<uint8_t *>(d->ptr) + d->offset,
                                     static_cast<unsigned>(d->len));
                total += d->len;
            }
        }
    // The single RAM block the core reports is only a fallback for when the memory map gave no
    // usable region.
    if (regions.empty() && g_core.get_memory_size && g_core.get_memory_data)
    {
        size_t size = g_core.get_memory_size(VEXA_MEMORY_SYSTEM_RAM);
        void *data = g_core.get_memory_data(VEXA_MEMORY_SYSTEM_RAM);
        if (size > 0 && data && size <= UINT32_MAX)
        {
            regions.emplace_back(static_cast<uint8_t *>(data), static_cast<unsigned>(size));
            total = size;
        }
    }
    if (regions.empty())
        return false;
    g_cheats.memory_buf_list =
        static_cast<uint8_t **>(std::calloc(regions.size(), sizeof(uint8_t *)));
    g_cheats.memory_size_list =
        static_cast<unsigned *>(std::calloc(regions.size(), sizeof(unsigned)));
    if (!g_cheats.memory_buf_list || !g_cheats.memory_size_list)
    {
        free_search();
        return false;
    }
    for (size_t i = 0; i < regions.size(); i++)
    {
        g_cheats.memory_buf_list[i] = regions[i].first;
        g_cheats.memory_size_list[i] = regions[i].second;
    }
    g_cheats.num_memory_buffers = static_cast<unsigned>(regions.size());
    g_cheats.total_memory_size = static_cast<unsigned>(total);
    g_cheats.curr_memory_buf = regions[0].first;
    unsigned size = g_cheats.search_bit_size > 5 ? 3 : g_cheats.search_bit_size;
    // The total in bits divided by the element width: 65536 bytes give 65536 elements at size 3,
    // 524288 at size 0 and 16384 at size 5.
    g_cheats.num_matches = static_cast<unsigned>((total * 8) >> size);
    if (want_buffers)
    {
        g_cheats.prev_memory_buf = static_cast<uint8_t *>(std::calloc(total, 1));
        g_cheats.matches = static_cast<uint8_t *>(std::malloc(total));
        if (!g_cheats.prev_memory_buf || !g_cheats.matches)
        {
            // The region list stays allocated, but memory_initialized is still false, so the start
            // counts as failed. The next call releases the list through free_search.
            std::free(g_cheats.prev_memory_buf);
            std::free(g_cheats.matches);
            g_cheats.prev_memory_buf = g_cheats.matches = nullptr;
            show(msg_text_get(MSG_ID_CHEAT_SEARCH_FAILED_TO_START), 1, 180, true);
            return false;
        }
        // With all bits set every element is marked, whatever its size, so a search starts with
        // everything as a match.
        std::memset(g_cheats.matches, 0xFF, total);
        // The first comparison needs earlier values, so memory is recorded as it is at the start.
        snapshot();
        // The size is remembered because the map only makes sense with it; search_ready compares
        // it with the current choice.
        g_cheats.search_started_size = size;
        g_cheats.memory_search_initialized = true;
    }
    g_cheats.memory_initialized = true;
    show(msg_text_get(MSG_ID_CHEAT_SEARCH_STARTED), 1, 180, true);
    if (!quiet)
        menu_refresh();
    return true;
}

// Calls visit(position, element bit offset, current value, previous value) for every element
// still marked; visit answers whether the element stays marked.
template <typename F>
static void walk_elements(const element_geometry &g, bool only_marked, F visit)
{
    // The walk steps by whole elements from address 0, so 2- and 4-byte elements are only looked
    // at on multiples of their size in the joined addressing. One that crosses a region's end is
    // passed over.
    for (unsigned pos = 0; pos + g.bytes <= g_cheats.total_memory_size; pos += g.bytes)
    {
        uint8_t *region;
        unsigned off;
        if (!locate(pos, g.bytes, &region, &off))
            continue;
        unsigned curr = read_value(region + off, g.bytes, g_cheats.big_endian);
        unsigned prev = g_cheats.prev_memory_buf ? read_value(g_cheats.prev_memory_buf + pos,
                                                              g.bytes, g_cheats.big_endian)
                                                 : 0;
        for (unsigned e = 0; e < g.per_byte; e++)
        {
            // Small elements are taken from the low bits up: at 4 bits, the byte 0xA5 holds 5 at
            // shift 0 and 0xA at shift 4.
            unsigned shift = e * g.bits;
            bool marked;
            if (g.bits < 8)
                marked = (g_cheats.matches[pos] >> shift) & g.mask;
            else
                marked = g_cheats.matches[pos] != 0;
            if (only_marked && !marked)
                continue;
            // A false answer from visit ends the entire walk and does not touch the map. A visitor
            // that wants to drop a match has to call unmark itself.
            if (!visit(pos, shift, g.bits < 8 ? (curr >> shift) & g.mask : curr,
                       g.bits < 8 ? (prev >> shift) & g.mask : prev))
                return;
        }
    }
}

// The match map and the snapshot are laid out by the element size the search started with; at
// another size (chosen without restarting) they mean nothing until the search restarts.
static bool search_ready(element_geometry *g)
{
    // The null tests also cover a region list made without buffers, as the memory cheats do. On
    // success g is filled in for the caller's walk.
    return g_cheats.num_memory_buffers && g_cheats.prev_memory_buf && g_cheats.matches &&
           g_cheats.search_bit_size == g_cheats.search_started_size &&
           geometry_of(g_cheats.search_bit_size, g);
}

static void unmark(const element_geometry &g, unsigned pos, unsigned shift)
{
    // Small elements share a byte, so only their own bits are cleared: unmarking the 4-bit element
    // at shift 4 turns 0xFF into 0x0F and leaves its neighbour marked.
    if (g.bits < 8)
        g_cheats.matches[pos] &= static_cast<uint8_t>(~(g.mask << shift));
    else
        std::memset(g_cheats.matches + pos, 0, g.bytes);
    // The count goes down with each cleared mark, so it must only be called for an element that is
    // still marked. The test stops the unsigned count from wrapping below 0.
    if (g_cheats.num_matches > 0)
        g_cheats.num_matches--;
}

// Narrows the matches: an element stays only if it was still marked and passes the comparison now,
// so repeated searches can only shrink the set. Mode 0 compares with a fixed value, the other
// modes with the last snapshot, and values are compared as unsigned.
bool cheat_manager_search(unsigned mode)
{
    element_geometry g;
    if (!search_ready(&g))
    {
        show(msg_text_get(MSG_ID_CHEAT_SEARCH_NOT_INITIALIZED), 1, 180, true);
        return false;
    }
    walk_elements(g, true,
                  [&](unsigned pos, unsigned shift, unsigned curr, unsigned prev)
                  {
                      bool keep = false;
                      switch (mode)
                      {
                          case 0:
                              keep = curr == g_cheats.search_exact_value;
                              break;
                          case 1:
                              keep = curr < prev;
                              break;
                          case 2:
                              keep = curr <= prev;
                              break;
                          case 3:
                              keep = curr > prev;
                              break;
                          case 4:
                              keep = curr >= prev;
                              break;
                          case 5:
                              keep = curr == prev;
                              break;
                          case 6:
                              keep = curr != prev;
                              break;
                          case 7:
                              // With an increase of 5, an element that was 20 at the last snapshot
                              // is kept only if it is 25 now.
                              keep = curr == prev + g_cheats.search_eqplus_value;
                              break;
                          case 8:
                              keep = curr == prev - g_cheats.search_eqminus_value;
                              break;
                      }
                      if (!keep)
                          unmark(g, pos, shift);
                      return true;
                  });
    // Taken after the walk, so that the comparison still saw the old values and the next search
    // measures changes from this one on.
    snapshot();
    char msg[128];
    std::snprintf(msg, sizeof(msg), msg_text_get(MSG_ID_NEW_MATCH_COUNT), g_cheats.num_matches);
    show(msg, 1, 180, true);
    menu_refresh();
    return true;
}

bool cheat_manager_add_new_code(unsigned size, unsigned address, unsigned mask, bool big_endian,
                                unsigned value)
{
    unsigned n = cheat_manager_get_size();
    // Growing the list by one puts the new cheat at index n, the old size. When the list is full
    // this fails and leaves it unchanged. The state remains off from the defaults, so the cheat
    // does nothing until it is enabled.
    if (!cheat_manager_realloc(n + 1, CHEAT_HANDLER_TYPE_QUORVANE))
        return false;
    cheat_t *c = &g_cheats.cheats[n];
    c->address = address;
    c->address_mask = mask;
    c->memory_search_size = size;
    c->value = value;
    c->big_endian = big_endian;
    return true;
}

bool cheat_manager_add_matches(void)
{
    element_geometry g;
    if (!search_ready(&g))
    {
        show(msg_text_get(MSG_ID_CHEAT_SEARCH_NOT_INITIALIZED), 1, 180, true);
        return false;
    }
    // Checked before anything is added, so the list and the matches together may reach 100 at
    // most: with 60 cheats, 40 matches are accepted and 41 are refused.
    if (g_cheats.num_matches + cheat_manager_get_size() >= 101)
    {
        show(msg_text_get(MSG_ID_CHEAT_SEARCH_ADD_MATCHES_TOO_MANY), 1, 180, true);
        return false;
    }
    bool ok = true;
    walk_elements(g, true,
                  [&](unsigned pos, unsigned shift, unsigned, unsigned)
                  {
                      uint8_t *region;
                      unsigned off;
                      // The result needs no test, because the walk has just located this same
                      // position before calling the visitor.
                      locate(pos, g.bytes, &region, &off);
                      unsigned whole = read_value(region + off, g.bytes, g_cheats.big_endian);
                      // A small element is stored as its whole byte plus a mask of its bits. For
                      // the byte 0xA5 and the 4-bit element at shift 4, the value is 0xA5 and the
                      // mask 0xF0, so writing it only affects the upper half. Wider elements are
                      // written without a mask.
                      unsigned mask = g.bits < 8 ? g.mask << shift : 0xFF;
                      if (!cheat_manager_add_new_code(g_cheats.search_bit_size, pos, mask,
                                                      g_cheats.big_endian, whole))
                      {
                          ok = false;
                          return false;
                      }
                      return true;
                  });
    if (!ok)
    {
        show(msg_text_get(MSG_ID_CHEAT_SEARCH_ADD_MATCHES_FAILED), 1, 180, true);
        return false;
    }
    char msg[128];
    std::snprintf(msg, sizeof(msg), msg_text_get(MSG_ID_ADDED_MATCHES), g_cheats.num_matches);
    show(msg, 1, 180, true);
    menu_refresh();
    return true;
}

// Works on the match_idx-th element still marked, counted from 0 in address order. Action 0 reads
// it out, 1 deletes it from the matches, 2 makes a cheat of it, and 3 reads memory at the address
// passed in. The output pointers may be null.
void cheat_manager_match_action(unsigned action, unsigned match_idx, unsigned *address,
                                unsigned *mask, unsigned *prev_value, unsigned *curr_value)
{
    element_geometry g;
    if (match_idx >= g_cheats.num_matches || !g_cheats.num_memory_buffers ||
        !geometry_of(g_cheats.search_bit_size, &g))
        return;
    // Here address is an input. No match map is needed, so current values can be read with the
    // region list alone; the previous value is given only if a snapshot exists.
    if (action == 3)
    {
        unsigned start = address ? *address : 0;
        uint8_t *region;
        unsigned off;
        if (start >= g_cheats.total_memory_size || !locate(start, g.bytes, &region, &off))
            return;
        if (curr_value)
            *curr_value = read_value(region + off, g.bytes, g_cheats.big_endian);
        if (prev_value && g_cheats.prev_memory_buf)
            *prev_value =
                read_value(g_cheats.prev_memory_buf + start, g.bytes, g_cheats.big_endian);
        return;
    }
    if (!search_ready(&g))
        return;
    unsigned n = 0;
    walk_elements(g, true,
                  [&](unsigned pos, unsigned shift, unsigned curr, unsigned prev)
                  {
                      // The counter goes up for each marked element passed, so with match_idx 2
                      // the first two are skipped and the third is used.
                      if (n++ != match_idx)
                          return true;
                      unsigned m = g.bits < 8 ? g.mask << shift : 0xFF;
                      if (action == 0)
                      {
                          if (address)
                              *address = pos;
                          if (mask)
                              *mask = m;
                          if (curr_value)
                              *curr_value = curr;
                          if (prev_value)
                              *prev_value = prev;
                      }
                      else if (action == 1)
                      {
                          // Matches are numbered by counting marks, so after a deletion each later
                          // match moves down by one index.
                          unmark(g, pos, shift);
                          show(msg_text_get(MSG_ID_CHEAT_SEARCH_DELETE_MATCH_SUCCESS), 1, 180,
                               true);
                      }
                      else if (action == 2)
                      {
                          uint8_t *region;
                          unsigned off;
                          locate(pos, g.bytes, &region, &off);
                          bool ok = cheat_manager_add_new_code(
                              g_cheats.search_bit_size, pos, m, g_cheats.big_endian,
                              read_value(region + off, g.bytes, g_cheats.big_endian));
                          show(msg_text_get(ok ? MSG_ID_CHEAT_SEARCH_ADDED_MATCH_SUCCESS
                                               : MSG_ID_CHEAT_SEARCH_ADDED_MATCH_FAIL),
                               1, 180, true);
                      }
                      // The element has been found, so false ends the walk; going on could only
                      // pass over more elements.
                      return false;
                  });
}

// ---------------------------------------------------------------------------------------------
// Memory cheats and rumble
// ---------------------------------------------------------------------------------------------

static void drive_motor(unsigned joypad, unsigned effect, unsigned strength)
{
    if (g_core.set_rumble)
        g_core.set_rumble(joypad, effect, static_cast<uint16_t>(strength));
}

// Compares an element's current value with the previous one or a fixed one and runs the two motors
// of the cheat's port while the condition's pulse lasts. It has to be called regularly, since the
// motors are also stopped from here. Effect 0 is the primary motor and 1 the secondary.
void cheat_manager_apply_rumble(cheat_t *c, unsigned curr)
{
    if (c->rumble_type == 0)
        return;
    unsigned last = c->rumble_prev_value;
    bool hit = false;
    switch (c->rumble_type)
    {
        case 1:
            hit = curr != last;
            break;
        case 2:
            hit = curr == last;
            break;
        case 3:
            hit = curr > last;
            break;
        case 4:
            hit = curr < last;
            break;
        case 5:
            hit = curr == c->rumble_value;
            break;
        case 6:
            hit = curr != c->rumble_value;
            break;
        case 7:
            hit = curr < c->rumble_value;
            break;
        case 8:
            hit = curr > c->rumble_value;
            break;
        case 9:
            // Type 9 asks for an exact step: with a rumble_value of 3 and a last value of 10, only
            // 13 is a hit.
            hit = curr == last + c->rumble_value;
            break;
        case 10:
            hit = curr == last - c->rumble_value;
            break;
        default:
            break;
    }
    // Stored before the early returns below, so the next call compares with this value even while
    // rumble is held back.
    c->rumble_prev_value = curr;
    // The counter runs from 0 to 300, so the first 301 calls only record the value. This keeps
    // changes seen just after the start from setting off the motors.
    if (c->rumble_initialized <= 300)
    {
        c->rumble_initialized++;
        return;
    }
    // Ports beyond the 16 users (16 is offered as "All") have no joypad of their own.
    if (c->rumble_port >= CONFIG_MAX_USERS)
        return;
    unsigned joypad = config_get_ptr()->uints.input_joypad_index[c->rumble_port];
    if (joypad >= CONFIG_MAX_USERS || !g_core.set_rumble)
        return;
    int64_t now = g_core.time_usec ? g_core.time_usec() : 0;
    if (hit)
    {
        // Durations are in milliseconds and the clock in microseconds: 200 becomes 200000. Another
        // hit during a pulse sets the end anew and so prolongs it.
        c->rumble_primary_end_time = now + static_cast<int64_t>(c->rumble_primary_duration) * 1000;
        c->rumble_secondary_end_time =
            now + static_cast<int64_t>(c->rumble_secondary_duration) * 1000;
        drive_motor(joypad, 0, c->rumble_primary_strength);
        drive_motor(joypad, 1, c->rumble_secondary_strength);
    }
    // An end time of 0 means that the motor is idle. It is cleared when the stop is sent, so
    // strength 0 goes out once and not on every later call.
    if (c->rumble_primary_end_time)
    {
        if (now < c->rumble_primary_end_time)
            drive_motor(joypad, 0, c->rumble_primary_strength);
        else
        {
            drive_motor(joypad, 0, 0);
            c->rumble_primary_end_time = 0;
        }
    }
    if (c->rumble_secondary_end_time)
    {
        if (now < c->rumble_secondary_end_time)
            drive_motor(joypad, 1, c->rumble_secondary_strength);
        else
        {
            drive_motor(joypad, 1, 0);
            c->rumble_secondary_end_time = 0;
        }
    }
}

static void write_element(uint8_t *p, const element_geometry &g, unsigned value, unsigned mask,
                          bool big_endian)
{
    if (g.bits < 8)
    {
        // Only the masked bits are replaced: the byte 0xA5 with value 0x30 and mask 0xF0 becomes
        // 0x35, which leaves elements in the other bits as they were.
        p[0] = static_cast<uint8_t>((p[0] & ~mask) | (value & mask));
        return;
    }
    for (unsigned b = 0; b < g.bytes; b++)
    {
        // Picks the byte of value for each place. For a 2-byte 0x1234, big-endian shifts by 8 and
        // then 0 and stores 12 34; the other order stores 34 12.
        unsigned shift = big_endian ? 8 * (g.bytes - 1 - b) : 8 * b;
        p[b] = static_cast<uint8_t>(value >> shift);
    }
}

// Goes through the enabled memory cheats in list order, which matters: a conditional cheat decides
// whether the next enabled one runs, and later cheats see what earlier ones wrote.
void cheat_manager_apply_memory_cheats(void)
{
    if (!g_cheats.cheats || g_cheats.size == 0)
        return;
    bool gate_open = true, applied = false;
    element_geometry g{8, 0, 1, 1};
    for (unsigned i = 0; i < g_cheats.size; i++)
    {
        cheat_t *c = &g_cheats.cheats[i];
        // Cheats that are off or have the other handler are passed over before the gate is looked
        // at, so a closed gate waits for the next enabled memory cheat.
        if (c->handler != CHEAT_HANDLER_TYPE_QUORVANE || !c->state)
            continue;
        // The region list is made on first use and without search buffers. If the core offers no
        // memory, nothing can be applied and the function gives up until the next call.
        if (!g_cheats.memory_initialized)
        {
            cheat_manager_search_init(false, false);
            if (!g_cheats.memory_initialized)
                return;
        }
        if (!gate_open)
        {
            // A closed gate skips exactly one cheat and opens again. The skipped one is not
            // evaluated, so if it is a condition itself, the cheat after it runs regardless.
            gate_open = true;
            continue;
        }
        geometry_of(c->memory_search_size, &g);
        unsigned address = c->address;
        uint8_t *region;
        unsigned off;
        if (!locate(address, g.bytes, &region, &off))
            continue; // outside the searchable memory
        // The element is read in the byte order the cheat writes it in, whatever the search's.
        unsigned curr = read_value(region + off, g.bytes, c->big_endian);
        // Rumble is judged before this cheat writes, so it reacts to the value found in memory and
        // not to the one about to be set.
        cheat_manager_apply_rumble(c, curr);
        unsigned value = 0;
        bool write = false;
        switch (c->cheat_type)
        {
            case CHEAT_TYPE_SET_TO_VALUE:
                value = c->value;
                write = true;
                break;
            case CHEAT_TYPE_INCREASE_VALUE:
                value = curr + c->value;
                write = true;
                break;
            case CHEAT_TYPE_DECREASE_VALUE:
                value = curr - c->value;
                write = true;
                break;
            case CHEAT_TYPE_RUN_NEXT_IF_EQ:
                gate_open = curr == c->value;
                break;
            case CHEAT_TYPE_RUN_NEXT_IF_NEQ:
                gate_open = curr != c->value;
                break;
            case CHEAT_TYPE_RUN_NEXT_IF_LT:
                // The cheat's value is the left side of the comparison: with a value of 10 the
                // next cheat runs when memory holds 12, but not when it holds 10. The GT case is
                // the mirror image.
                gate_open = c->value < curr;
                break;
            case CHEAT_TYPE_RUN_NEXT_IF_GT:
                gate_open = curr < c->value;
                break;
            default:
                break;
        }
        if (!write)
            continue;
        applied = true;
        // A run longer than the memory's elements only goes round it again: the count from a file
        // is kept within it, so that no frame is held up by billions of writes.
        unsigned repeats = c->repeat_count;
        // In 65536 bytes of memory, a 2-byte element can be repeated at most 32768 times. The
        // division comes before any write, and bytes is never 0 in the geometry table.
        if (repeats > g_cheats.total_memory_size / g.bytes)
            repeats = g_cheats.total_memory_size / g.bytes;
        for (unsigned r = 0; r < repeats; r++)
        {
            // Located anew on each round, since a run may cross into another region or wrap to the
            // start. It ends early at an address where the element does not fit in its region.
            if (!locate(address, g.bytes, &region, &off))
                break;
            write_element(region + off, g, value, c->address_mask, c->big_endian);
            // The mask keeps the stepped value within the element: at 8 bits, 250 plus 10 goes on
            // as 4.
            value = (value + c->repeat_add_to_value) & g.mask;
            if (g.bits >= 8)
                address = static_cast<unsigned>(
                    (static_cast<uint64_t>(address) +
                     static_cast<uint64_t>(g.bytes) * c->repeat_add_to_address) %
                    g_cheats.total_memory_size);
        }
    }
    // Conditions and rumble alone only read memory, so hardcore mode is left in place unless a
    // cheat of a writing type was reached.
    if (applied)
        hardcore_check();
}
