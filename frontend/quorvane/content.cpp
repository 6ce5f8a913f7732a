// Content loading, save RAM and save-state files of the running core.
#include "quorvane/content.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "configuration/configuration.h"
#include "content_aids/patch.h"
#include "content/content_playlists.h"
#include "quorvane/autosave.h"
#include "quorvane/command.h"
#include "quorvane/config_commands.h"
#include "quorvane/core_impl.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_log.h"
#include "quorvane/host_sys.h"
#include "quorvane/lifecycle.h"
#include "quorvane/osd_msg.h"
#include "quorvane/paths.h"

// Loads the configured content into the core and moves save RAM and save states between the core
// and disk. content_init drops the previous load, takes either the single path or the subsystem
// slots, and ends in core_load_game; buffers and strings the core gets pointers to stay in the
// statics here until content_deinit. Save states travel in a tagged container that
// content_serialize_state writes and content_deserialize_state reads. Save RAM and state files
// reach the disk through content_write_file_atomic, and two memory buffers keep what a state load
// or save replaced, for undo.
static bool content_inited;
// Backs content_game_info.data and the data pointer in content_ext_info, so it must not be resized
// while the core may still read the content.
static std::vector<uint8_t> content_data;
static std::string content_path_kept;
static vexa_game_info content_game_info;
// The files of a multi-content load, one per subsystem slot.
static std::vector<std::vector<uint8_t>> subsystem_data;
// subsystem_game_info holds c_str() pointers into these strings, so the vector gets its full size
// before the first pointer is taken.
static std::vector<std::string> subsystem_paths;
static std::vector<vexa_game_info> subsystem_game_info;

struct state_buffer
{
    // Empty data means there is nothing to undo; the has-data queries test this and not the path.
    std::vector<uint8_t> data;
    std::string path;
};
static state_buffer undo_load_buffer;
static state_buffer undo_save_buffer;

// Writes a neighbouring file and renames it over the target, so a reader of path finds either the
// old bytes or all of the new ones. A null or empty path and any failed step return false.
bool content_write_file_atomic(const char *path, const void *data, size_t size)
{
    if (!path || !*path)
        return false;
    // The autosave workers and the main thread may write the same file: one writer at a time
    // keeps their temporary names apart.
    static std::mutex write_lock;
    std::lock_guard<std::mutex> hold(write_lock);
    // rename needs both names on one file system, so the temporary file sits beside the target:
    // "game.srm" is first written as "game.srm.tmp".
    std::string tmp = std::string(path) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    // A size of 0 skips fwrite and leaves an empty file, so data may be null in that case.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // The data has to be on the device before the rename, or a crash could leave the final name on
    // incomplete bytes. Each call stands to the left of the &&, so fclose still runs after an
    // earlier failure.
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path) != 0)
    {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

bool content_is_inited(void)
{
    return content_inited;
}

// How content of an extension is handed to the core, as the core asked (first one set wins).
struct content_file_override
{
    std::string extension;
    bool need_fullpath;
    bool persistent_data;
};
static std::vector<content_file_override> content_overrides;

// The extended information of the loaded content: one record per file, with its texts.
struct content_file_texts
{
    std::string full_path, dir, name, ext;
};
// The records in content_ext_info point into these strings, so both vectors are replaced and
// cleared together.
static std::vector<content_file_texts> content_ext_texts;
static std::vector<vexa_game_info_ext> content_ext_info;

const void *content_game_info_ext(void)
{
    return content_inited && !content_ext_info.empty() ? content_ext_info.data() : nullptr;
}

// Replaces the whole table from an array that ends at the entry with null extensions. Each list is
// split at '|', so "bin|cue" becomes two records with the same flags. A null argument returns
// false and keeps the table as it was.
bool content_file_override_set(const void *overrides)
{
    const vexa_system_content_info_override *o = (const vexa_system_content_info_override *)overrides;
    if (!o)
        return false;
    content_overrides.clear();
    for (; o->extensions; o++)
    {
        std::string list = o->extensions;
        size_t start = 0;
        // Taking the last piece sets start to one past the list's size, which ends the loop. An
        // empty list gives one empty piece and adds nothing.
        while (start <= list.size())
        {
            size_t bar = list.find('|', start);
            std::string ext = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            start = bar == std::string::npos ? list.size() + 1 : bar + 1;
            if (ext.empty())
                continue;
            bool known = false;
            // Case is ignored, so "BIN" after "bin" is a duplicate and the first record's flags
            // stay in force.
            for (const content_file_override &e : content_overrides)
                if (!strcasecmp(e.extension.c_str(), ext.c_str()))
                    known = true;
            if (known)
                continue;
            content_overrides.push_back({ext, o->need_fullpath, o->persistent_data});
            log_info("[CONTENT OVERRIDE]: File Extension: '%s' - need_fullpath: %s, persistent_data: %s\n",
                     ext.c_str(), o->need_fullpath ? "TRUE" : "FALSE", o->persistent_data ? "TRUE" : "FALSE");
        }
    }
    return true;
}

void content_file_override_free(void)
{
    content_overrides.clear();
}

// The override for the extension of a path's file name, or null.
static const content_file_override *content_override_for(const char *path)
{
    const char *name = host_path_basename(path);
    // Only the file name is searched, so a dot in a directory name can't pass for an extension.
    // "disk.tar.gz" is looked up as "gz", and a name ending in a dot has no override.
    const char *dot = std::strrchr(name, '.');
    if (!dot || !dot[1])
        return nullptr;
    for (const content_file_override &e : content_overrides)
        if (!strcasecmp(e.extension.c_str(), dot + 1))
            return &e;
    return nullptr;
}

// Splits the path at its last slash or backslash and the file name at its last dot: "roms/a.b.bin"
// gives dir "roms", name "a.b" and ext "bin". A missing separator or dot leaves dir or ext an
// empty string, not null.
static void content_describe(const char *path, const void *data, size_t size, bool persistent)
{
    content_file_texts t;
    t.full_path = path;
    std::string p(path);
    size_t sep = p.find_last_of("/\\");
    t.dir = sep == std::string::npos ? std::string() : p.substr(0, sep);
    std::string file = sep == std::string::npos ? p : p.substr(sep + 1);
    size_t dot = file.find_last_of('.');
    t.name = dot == std::string::npos ? file : file.substr(0, dot);
    t.ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    content_ext_texts.assign(1, t);
    vexa_game_info_ext e;
    std::memset(&e, 0, sizeof(e));
    // The pointers are taken from the stored copy, since t is gone when the function returns.
    const content_file_texts &k = content_ext_texts[0];
    e.full_path = k.full_path.c_str();
    e.dir = k.dir.c_str();
    e.name = k.name.c_str();
    e.ext = k.ext.c_str();
    e.data = data;
    e.size = size;
    e.persistent_data = persistent;
    content_ext_info.assign(1, e);
}

// Soft-patches the content read into memory with the IPS, BPS or UPS patches beside it.
static void content_soft_patch(frontend_state_t *st)
{
    if (st->patch_blocked || content_data.empty())
        return;
    int64_t size = (int64_t)content_data.size();
    // The patcher gets the addresses of buffer and size, so it works on a malloc copy that
    // std::free can release and not on the vector's own storage.
    uint8_t *buf = (uint8_t *)std::malloc(content_data.size());
    if (!buf)
        return;
    std::memcpy(buf, content_data.data(), content_data.size());
    frontend_globals_t *g = &st->globals;
    // content_data changes only when the patcher reports success; otherwise the core gets the
    // content unpatched. The copy uses the size after patching, which may differ from the file's.
    if (patch_content_apply(st->ips_pref, st->bps_pref, st->ups_pref, g->name_ips, g->name_bps, g->name_ups, &buf,
                            &size) &&
        size >= 0)
        content_data.assign(buf, buf + size);
    std::free(buf);
}

// A subsystem load counts all slots, including optional ones left empty; an ordinary load or a
// null info counts as 1.
size_t content_game_info_count(const core_load_game_info *info)
{
    return info && info->special ? info->special->num_roms : 1;
}

void runtime_log_flush_current(void)
{
    settings_t *s = config_get_ptr();
    runtime_log_flush(s->bools.content_runtime_log, s->bools.content_runtime_log_aggregate,
                      s->paths.runtime_log_directory, s->paths.playlist_directory);
}

// Releases the memory the core was given pointers to, so the core must be done with the content
// before this runs.
void content_deinit(void)
{
    content_inited = false;
    content_data.clear();
    // clear() keeps the capacity, so shrink_to_fit is what asks for the memory of the content to
    // be given back.
    content_data.shrink_to_fit();
    subsystem_data.clear();
    subsystem_paths.clear();
    subsystem_game_info.clear();
    content_ext_info.clear();
    content_ext_texts.clear();
    content_path_kept.clear();
    std::memset(&content_game_info, 0, sizeof(content_game_info));
}

// A content load that failed: logged and shown.
static void content_load_error(const char *text)
{
    char line[1100];
    std::snprintf(line, sizeof(line), "%s", text);
    size_t n = std::strlen(line);
    // Callers pass texts with and without a final newline; stripping it here lets the log format
    // add exactly one.
    while (n && line[n - 1] == '\n')
        line[--n] = '\0';
    log_error("[CONTENT LOAD]: %s\n", line);
    osd_msg_push(line, 2, 180, false, nullptr, 0, 0);
}

// A multi-content load: every slot of the selected subsystem gets its file, read into memory
// unless the slot wants only its path; an empty path leaves an optional slot empty.
static bool content_init_subsystem(frontend_state_t *st, core_system_t *sys)
{
    const vexa_subsystem_info *special = core_subsystem_find(sys->subsystems, sys->num_subsystems, st->path_subsystem);
    // The %.900s limits below leave room in these 1024 bytes for the fixed words around a very
    // long name or path.
    char error[1024];
    if (!special)
    {
        std::snprintf(error, sizeof(error), "Failed to find subsystem \"%.900s\" in vantric implementation.\n",
                      st->path_subsystem);
        content_load_error(error);
        return false;
    }
    unsigned given = (unsigned)path_subsystem_count();
    // Optional slots count too and are given as empty paths, so a subsystem with three slots needs
    // three paths even if one is blank.
    if (given != special->num_roms)
    {
        if (special->num_roms)
            std::snprintf(error, sizeof(error),
                          "Vantric core requires %u content files for subsystem \"%.900s\", but %u content files were "
                          "provided.\n",
                          special->num_roms, special->desc ? special->desc : "", given);
        else
            std::snprintf(error, sizeof(error),
                          "Vantric core takes no content for subsystem \"%.900s\", but %u content files were provided.\n",
                          special->desc ? special->desc : "", given);
        content_load_error(error);
        return false;
    }
    size_t n = special->num_roms;
    // All three vectors reach their full size before the loop takes pointers into them; growing
    // them inside the loop could move the elements.
    subsystem_data.assign(n, std::vector<uint8_t>());
    subsystem_paths.assign(n, std::string());
    // One record exists even for a subsystem without slots, so data() below yields a pointer to a
    // real element.
    subsystem_game_info.assign(n ? n : 1, vexa_game_info());
    for (size_t i = 0; i < n; i++)
    {
        const vexa_subsystem_rom_info *rom = &special->roms[i];
        const char *path = path_subsystem_fullpath(i);
        vexa_game_info *gi = &subsystem_game_info[i];
        std::memset(gi, 0, sizeof(*gi));
        if (!path || !*path)
        {
            if (rom->required)
            {
                std::snprintf(error, sizeof(error), "Content slot %u of subsystem \"%.900s\" is required.\n",
                              (unsigned)i + 1, st->path_subsystem);
                content_load_error(error);
                return false;
            }
            continue;
        }
        subsystem_paths[i] = path;
        gi->path = subsystem_paths[i].c_str();
        // The core opens such a file itself, so only its existence is checked, and data stays null
        // with size 0.
        if (rom->need_fullpath)
        {
            if (!host_path_exists(path))
            {
                std::snprintf(error, sizeof(error), "Content file \"%.900s\" does not exist.\n", path);
                content_load_error(error);
                return false;
            }
            continue;
        }
        if (!host_read_file(path, subsystem_data[i]))
        {
            std::snprintf(error, sizeof(error), "%s \"%.900s\"\n", "Could not read content file", path);
            content_load_error(error);
            return false;
        }
        gi->data = subsystem_data[i].empty() ? nullptr : subsystem_data[i].data();
        gi->size = subsystem_data[i].size();
    }
    core_load_game_info load;
    std::memset(&load, 0, sizeof(load));
    load.info = subsystem_game_info.data();
    load.special = special;
    if (!core_load_game(&load))
    {
        content_load_error("Failed to load content.");
        return false;
    }
    content_inited = true;
    return true;
}

// A set path_subsystem wins over path_content. With neither set, core_load_game is still called,
// with a zeroed record that stands for no content.
bool content_init(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    core_system_t *sys = core_system_get();
    content_deinit();
    if (*st->path_subsystem)
        return content_init_subsystem(st, sys);

    core_load_game_info load;
    std::memset(&load, 0, sizeof(load));
    std::memset(&content_game_info, 0, sizeof(content_game_info));
    load.info = &content_game_info;

    if (*st->path_content)
    {
        content_path_kept = st->path_content;
        bool need_fullpath = sys->info.need_fullpath;
        // An override replaces the core's general need_fullpath in either direction, so one core
        // can take "cue" files by path and "bin" files from memory.
        if (const content_file_override *o = content_override_for(st->path_content))
            need_fullpath = o->need_fullpath;
        if (!need_fullpath)
        {
            log_info("[CONTENT LOAD]: %s: %s\n", "Loading content file", st->path_content);
            if (!host_read_file(st->path_content, content_data))
            {
                char error[1024];
                std::snprintf(error, sizeof(error), "%s \"%.900s\"\n", "Could not read content file", st->path_content);
                content_load_error(error);
                return false;
            }
            // Patching comes before data and size are taken, because it can replace the vector's
            // storage and change its length.
            content_soft_patch(st);
            content_game_info.data = content_data.empty() ? nullptr : content_data.data();
            content_game_info.size = content_data.size();
        }
        else if (!host_path_exists(st->path_content))
        {
            char error[1024];
            std::snprintf(error, sizeof(error), "Content file \"%.900s\" does not exist.\n", st->path_content);
            content_load_error(error);
            return false;
        }
        else
            log_info("[CONTENT LOAD]: %s\n", "Content loading skipped. Implementation will load it on its own.");
        content_game_info.path = content_path_kept.c_str();
        // The data is described as persistent: it lives in content_data, which stays filled until
        // content_deinit.
        content_describe(content_path_kept.c_str(), content_game_info.data, content_game_info.size, true);
    }
    if (!core_load_game(&load))
    {
        content_load_error("Failed to load content.");
        return false;
    }
    content_inited = true;
    return true;
}

// Restarts the frontend with the arguments from info. The order matters: the running main is torn
// down, the runtime flags are reset, and only then does frontend_init run; history and favorites
// follow only if it succeeds.
bool content_load_with_current_core(content_load_info *info, void *unused, bool quick_menu)
{
    (void)unused;
    (void)quick_menu;
    frontend_state_t *st = frontend_state_get_ptr();
    int argc = 0;
    char *argv_buf[64];
    char **argv = argv_buf;
    if (info && info->environ_get)
    {
        // argc goes in as the capacity of argv_buf, 64 entries, and is then used as the number of
        // arguments; a failed callback leaves none.
        argc = (int)(sizeof(argv_buf) / sizeof(argv_buf[0]));
        if (!info->environ_get(&argc, argv_buf, info->args, nullptr))
            argc = 0;
    }
    else if (info)
    {
        argc = info->argc;
        argv = info->argv;
    }
    if (st->is_inited)
        frontend_state_ctl(STATE_CTL_MAIN_DEINIT, nullptr);
    frontend_state_ctl(STATE_CTL_RESET_RUNTIME_FLAGS, nullptr);
    if (!frontend_init(argc, argv))
        return false;
    // The history records what was loaded; the favorites are opened again for the new start.
    if (!playlist_get_content_history())
        content_history_init();
    // A start without content, or with the dummy core, adds no history entry.
    if (*st->path_content && st->core_type != CORE_TYPE_DUMMY)
        content_history_push(nullptr, SIZE_MAX);
    favorites_playlist_init();
    command_dispatch(COMMAND_RESUME, nullptr);
    return true;
}

bool content_restart_without_content(content_load_info *info)
{
    (void)info;
    frontend_state_t *st = frontend_state_get_ptr();
    st->has_set_core = true;
    st->explicit_core_type = CORE_TYPE_DUMMY;
    content_load_info empty;
    // Zeroing leaves environ_get null, which makes content_load_with_current_core take argc and
    // argv as they are set below.
    std::memset(&empty, 0, sizeof(empty));
    char prog[] = "quorvane_app";
    char *argv[] = {prog, nullptr};
    empty.argc = 1;
    empty.argv = argv;
    return content_load_with_current_core(&empty, nullptr, false);
}

// Copies a listed save file into the core's memory region of the same type. False means there is
// no such entry, the core has no such region, or the file can't be read.
bool content_load_ram_file(size_t index)
{
    const savefile_entry *entry = save_file_list_get(index);
    if (!entry)
        return false;
    core_memory_request mem;
    mem.id = entry->type;
    mem.data = nullptr;
    mem.size = 0;
    if (!core_get_memory(&mem) || !mem.data || mem.size == 0)
        return false;
    std::vector<uint8_t> buf;
    if (!host_read_file(entry->path, buf))
        return false;
    // The smaller size wins: a 2048-byte file for an 8192-byte region fills the first 2048 bytes
    // and leaves the rest untouched, while a larger file is cut.
    size_t n = buf.size() < mem.size ? buf.size() : mem.size;
    if (buf.size() > mem.size)
        log_warn("[SRAM]: SRAM file \"%s\" is larger than the core's save RAM; only %zu bytes are loaded.\n",
                 entry->path, mem.size);
    std::memcpy(mem.data, buf.data(), n);
    log_info("[SRAM]: Loaded save RAM from \"%s\".\n", entry->path);
    return true;
}

// One failed file makes the result false but doesn't stop the others. Entries without core memory
// are skipped and aren't failures, so an empty list returns true.
bool content_save_files(bool use_sram)
{
    if (!use_sram)
        return false;
    bool all_ok = true;
    for (size_t i = 0; i < save_file_list_size(); i++)
    {
        const savefile_entry *entry = save_file_list_get(i);
        core_memory_request mem;
        mem.id = entry->type;
        mem.data = nullptr;
        mem.size = 0;
        if (!core_get_memory(&mem) || !mem.data || mem.size == 0)
            continue;
        if (content_write_file_atomic(entry->path, mem.data, mem.size))
            log_info("[SRAM]: Saved save RAM to \"%s\".\n", entry->path);
        else
        {
            log_error("[SRAM]: Failed to save save RAM to \"%s\".\n", entry->path);
            all_ok = false;
        }
    }
    return all_ok;
}

// Rounds up to a multiple of 8: 100 becomes 104, and 104 stays 104.
static size_t align8(size_t n)
{
    return (n + 7) & ~(size_t)7;
}

// Stores the low byte first whatever the host's byte order, so 0x01020304 becomes the bytes 04 03
// 02 01 and get_u32 reads it back on any machine.
static void put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

static uint32_t get_u32(const uint8_t *p)
{
    // The casts come before the shifts, because a byte promoted to int and shifted by 24 could
    // reach the sign bit.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static size_t core_state_size(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return st->core.vexa_serialize_size ? st->core.vexa_serialize_size() : 0;
}

// The 24 bytes are 8 for signature and version, 8 for the MEM header and 8 for the END header. A
// core state of 100 bytes needs 104 + 24 = 128; a core without states gives 0.
size_t content_state_container_size(void)
{
    size_t core = core_state_size();
    return core ? align8(core) + 24 : 0;
}

// Writes the signature, one MEM block with the core's data and an END block. For 100 bytes of core
// state the data starts at 16, END stands at 120 and the container ends at 128.
bool content_serialize_state(void *buffer, size_t size)
{
    frontend_state_t *st = frontend_state_get_ptr();
    size_t core = core_state_size();
    // The block length has 32 bits, so a larger core state is refused and not cut.
    if (!core || core > UINT32_MAX || !buffer || size < align8(core) + 24)
        return false;
    uint8_t *p = (uint8_t *)buffer;
    std::memcpy(p, "QVSTATE", 7);
    p[7] = 1;
    std::memcpy(p + 8, "MEM ", 4);
    put_u32(p + 12, (uint32_t)core);
    if (!st->core.vexa_serialize(p + 16, core))
        return false;
    size_t pos = 16 + align8(core);
    std::memcpy(p + pos, "END ", 4);
    put_u32(p + pos + 4, 0);
    return true;
}

// The caller owns the result and releases it with std::free. *size is set only on success.
void *content_serialize_state_alloc(size_t *size)
{
    size_t total = content_state_container_size();
    if (!total)
        return nullptr;
    // calloc zeroes the padding behind the core data, which content_serialize_state doesn't write;
    // malloc would let stray heap bytes into the file.
    void *buf = std::calloc(1, total);
    if (!buf)
        return nullptr;
    if (!content_serialize_state(buf, total))
    {
        std::free(buf);
        return nullptr;
    }
    if (size)
        *size = total;
    return buf;
}

static bool content_deserialize_state_locked(const void *buffer, size_t size);

// A state load rewrites the save RAM too: the autosave workers wait until it is whole.
bool content_deserialize_state(const void *buffer, size_t size)
{
    // Read once, so that lock and unlock match even if the flag changes during the load.
    bool autosave = frontend_state_get_ptr()->autosave_active;
    if (autosave)
        autosave_lock();
    bool ok = content_deserialize_state_locked(buffer, size);
    if (autosave)
        autosave_unlock();
    return ok;
}

// Returns true only if a MEM block was accepted by the core. Blocks with unknown tags are stepped
// over.
static bool content_deserialize_state_locked(const void *buffer, size_t size)
{
    frontend_state_t *st = frontend_state_get_ptr();
    const uint8_t *p = (const uint8_t *)buffer;
    if (!p || !st->core.vexa_unserialize)
        return false;
    // Without the signature the buffer counts as bare core data and is passed on whole.
    if (size < 8 || std::memcmp(p, "QVSTATE", 7) != 0)
        return st->core.vexa_unserialize(buffer, size);
    if (p[7] != 1)
        return false;
    bool mem_loaded = false;
    size_t pos = 8;
    // Every block header and its data must lie inside the buffer.
    while (pos + 8 <= size)
    {
        const uint8_t *tag = p + pos;
        size_t len = get_u32(p + pos + 4);
        // Comparing with the bytes that remain avoids a sum that could overflow. At pos 8 in a
        // 128-byte container, len may be at most 112.
        if (len > size - pos - 8)
            return false;
        if (std::memcmp(tag, "MEM ", 4) == 0)
        {
            if (!st->core.vexa_unserialize(p + pos + 8, len))
                return false;
            mem_loaded = true;
        }
        else if (std::memcmp(tag, "END ", 4) == 0)
            break;
        // The padding is skipped with the data: a block of len 100 moves pos from 8 to 120. A sum
        // that wrapped round would send pos backwards, so the loop ends there.
        size_t next = pos + 8 + align8(len);
        if (next <= pos)
            break;
        pos = next;
    }
    return mem_loaded;
}

bool content_load_state(const char *path, bool automatic)
{
    (void)automatic;
    std::vector<uint8_t> buf;
    if (!host_read_file(path, buf) || buf.empty())
    {
        log_error("[State]: Failed to load state from \"%s\".\n", path);
        return false;
    }
    // The state in force before the load, for undo.
    size_t cur_size = 0;
    // The snapshot has to be taken before the load overwrites the core's state, but it becomes the
    // undo state only after the load succeeded.
    void *cur = content_serialize_state_alloc(&cur_size);
    if (!content_deserialize_state(buf.data(), buf.size()))
    {
        std::free(cur);
        log_error("[State]: Failed to load state from \"%s\".\n", path);
        return false;
    }
    if (cur)
    {
        undo_load_buffer.data.assign((uint8_t *)cur, (uint8_t *)cur + cur_size);
        undo_load_buffer.path = "RAM";
        std::free(cur);
    }
    log_info("[State]: Loaded state from \"%s\".\n", path);
    return true;
}

// Takes ownership of data, which must come from malloc or calloc, and frees it on success and
// failure alike. With null data the current state is serialized and size is replaced by its size.
bool task_push_save_state(const char *path, void *data, size_t size, bool automatic)
{
    (void)automatic;
    void *own = data;
    if (!own)
        own = content_serialize_state_alloc(&size);
    bool ok = own && content_write_file_atomic(path, own, size);
    std::free(own);
    if (!ok)
        log_error("[State]: Failed to save state to \"%s\".\n", path);
    return ok;
}

bool task_push_load_and_save_state(const char *path, void *data, size_t size, bool automatic)
{
    std::vector<uint8_t> old;
    // The old file is read before the save below replaces it, so that an undo can put it back.
    if (host_read_file(path, old))
    {
        undo_save_buffer.data = std::move(old);
        undo_save_buffer.path = path;
    }
    return task_push_save_state(path, data, size, automatic);
}

bool task_push_undo_save_state(const char *path, void *data, size_t size)
{
    // path and data may point into undo_save_buffer itself, so it is cleared only after the write.
    // A failed write keeps the backup for another try, and data isn't freed here.
    bool ok = content_write_file_atomic(path, data, size);
    if (ok)
    {
        undo_save_buffer.data.clear();
        undo_save_buffer.path.clear();
    }
    return ok;
}

// Leaves the buffer filled and takes no new snapshot, so a second call loads the same state again.
bool content_undo_load_state(void)
{
    if (undo_load_buffer.data.empty())
        return false;
    return content_deserialize_state(undo_load_buffer.data.data(), undo_load_buffer.data.size());
}

bool content_undo_load_has_data(void)
{
    return !undo_load_buffer.data.empty();
}

bool content_undo_save_has_data(void)
{
    return !undo_save_buffer.data.empty();
}

// Gives an empty string, not null, when there is no backup. The pointer holds only until the
// undo-save buffer changes.
const char *content_undo_save_path(void)
{
    return undo_save_buffer.path.c_str();
}

void content_reset_savestate_backups(void)
{
    undo_load_buffer.data.clear();
    undo_load_buffer.path.clear();
    undo_save_buffer.data.clear();
    undo_save_buffer.path.clear();
}

// task_push_save_state finishes its write before it returns, so no save is left pending.
bool task_save_state_in_progress(void)
{
    return false;
}

// The undo-save data for the command (its buffer stays owned here).
void *content_undo_save_data(size_t *size)
{
    if (size)
        *size = undo_save_buffer.data.size();
    return undo_save_buffer.data.empty() ? nullptr : undo_save_buffer.data.data();
}
