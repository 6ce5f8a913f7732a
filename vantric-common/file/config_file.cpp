// The configuration file: reading, lookups, setters and writing.
#include <file/config_file.h>

#include <compat/posix_string.h>
#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/hashmap.h>
#include <log/log.h>
#include <streams/file_stream.h>
#include <winrt/storage/vfs_uwp.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

// Loads a configuration file into a linked list of entries, answers lookups through a hash index
// of pointers into that list, and writes the list back. The list keeps duplicate keys; the index
// decides which entry a key means. Reading goes from config_file_new_internal through
// config_file_read_whole and config_file_load_buffer to config_parse_line, and an include line
// starts the same path again with a shared walk and merges the result. Setters mark the
// configuration modified, and config_file_write does nothing without that mark.
#define CONFIG_PATH_MAX 4096
#define CONFIG_WRITE_BUFFER (16 * 1024)

enum config_line_kind
{
    CONFIG_LINE_ENTRY = 0,
    CONFIG_LINE_COMMENT,
    CONFIG_LINE_INCLUDE,
    CONFIG_LINE_REFERENCE
};

typedef struct config_entry_list config_entry_t;
// The index stores pointers to entries, not entries, so the element size is that of a pointer;
// each hashmap call on it has to pass this same size.
static const size_t config_map_elem = sizeof(config_entry_t *);

static config_file_t *config_file_new_internal(const char *path, unsigned depth,
                                               config_file_cb_t *cb, config_include_walk *walk);

/* The files one load has read, by device and inode: each is read once, and one that is being
 * read (the chain from the main file to the current include) is a cycle. */
struct config_include_walk
{
    struct id
    {
        uint64_t device;
        uint64_t inode;
        bool operator==(const id &o) const
        {
            return device == o.device && inode == o.inode;
        }
    };
    struct id_hash
    {
        size_t operator()(const id &i) const
        {
            return std::hash<uint64_t>()(i.inode * 0x9E3779B97F4A7C15ull ^ i.device);
        }
    };
    std::unordered_set<id, id_hash> seen;
    std::vector<id> chain;
};

/* ---- Characters ------------------------------------------------------------------------ */

static bool config_is_space(char c)
{
    // The carriage return of a CRLF line counts as space and not as printable, so it does not
    // become part of a key or an unquoted value.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static bool config_is_printable(char c)
{
    // The cast matters where char is signed: a byte such as 0xC3 would be negative. Space and
    // bytes above 0x7E fail the test, so an unquoted value ends at the first of them.
    return (unsigned char)c >= 0x21 && (unsigned char)c <= 0x7E;
}

/* ---- Index ----------------------------------------------------------------------------- */

static ptrdiff_t config_index_find(config_entry_t **map, const char *key)
{
    return hashmap_find_or_insert(map, config_map_elem, hashmap_hash(key), key, false, false);
}

/* Points key at entry in the index, growing it first when needed. False when memory is short. */
static bool config_index_put(config_entry_t ***map, const char *key, config_entry_t *entry)
{
    if (hashmap_needs_grow(*map, config_map_elem))
    {
        config_entry_t **grown = (config_entry_t **)hashmap_grow(*map, config_map_elem);
        /* The grow keeps the old map when memory is short; it may still have room. */
        if (!grown)
            return false;
        *map = grown;
    }
    // A key already in the index gets its slot pointed at the new entry, which config_append_file
    // relies on to override values.
    ptrdiff_t slot =
        hashmap_find_or_insert(*map, config_map_elem, hashmap_hash(key), key, true, false);
    if (slot < 0)
        return false;
    (*map)[slot] = entry;
    return true;
}

/* ---- Parsing --------------------------------------------------------------------------- */

/* Cuts a trailing comment, or tells a directive line apart (its text then follows *rest). */
static enum config_line_kind config_strip_comment(char *line, char **rest)
{
    // A directive needs its '#' in the first column and a space after the word; "#includes" is a
    // plain comment. An indented '#' is cut further down and leaves an entry line without a key,
    // which the parser drops.
    if (line[0] == '#')
    {
        if (!strncmp(line + 1, "include ", 8))
        {
            *rest = line + 9;
            return CONFIG_LINE_INCLUDE;
        }
        if (!strncmp(line + 1, "reference ", 10))
        {
            *rest = line + 11;
            return CONFIG_LINE_REFERENCE;
        }
        return CONFIG_LINE_COMMENT;
    }
    // In a = "x#y" the '#' lies between two quotes and stays; in a = x # "n" the first quote comes
    // after it, so the line is cut to a = x.
    char *hash = strchr(line, '#');
    if (hash)
    {
        /* A '#' between the line's first double quote and a later one lies inside a value. */
        char *quote = strchr(line, '"');
        if (!(quote && quote < hash && strchr(hash, '"')))
            *hash = '\0';
    }
    *rest = line;
    return CONFIG_LINE_ENTRY;
}

/* A quoted value runs to the next double quote (or the end); else the run of printable
 * characters. Returns a new string, or null when memory is short. */
static char *config_extract_value_text(char *line)
{
    // There are no escapes: "a b" in quotes gives a b, the same text without quotes gives only a,
    // and a missing closing quote takes the rest of the line.
    while (config_is_space(*line))
        line++;
    char *start;
    size_t len;
    if (*line == '"')
    {
        start = line + 1;
        char *end = strchr(start, '"');
        len = end ? (size_t)(end - start) : strlen(start);
    }
    else
    {
        start = line;
        len = 0;
        while (config_is_printable(start[len]))
            len++;
    }
    char *value = (char *)malloc(len + 1);
    if (!value)
        return nullptr;
    memcpy(value, start, len);
    value[len] = '\0';
    return value;
}

// False means that memory ran out. An include that is too deep, missing, unreadable or already
// read is passed over, so it does not fail the file that names it.
static bool config_file_include(config_file_t *conf, const char *path, config_file_cb_t *cb)
{
    if (!path[0] || conf->include_depth >= CONFIG_FILE_MAX_INCLUDE_DEPTH)
        return true;

    // The include is recorded before it is read, so config_file_dump writes the line back even if
    // the file could not be loaded.
    config_include_list *head = (config_include_list *)calloc(1, sizeof(*head));
    if (!head || !(head->path = strdup(path)))
    {
        free(head);
        return false;
    }
    if (conf->includes_last)
        conf->includes_last->next = head;
    else
        conf->includes = head;
    conf->includes_last = head;

    char real_path[CONFIG_PATH_MAX];
    real_path[0] = '\0';
    // The name is resolved against the including file. A configuration built from a string without
    // a path has no base, so its includes are recorded and not read.
    if (conf->path)
        fill_pathname_resolve_relative(real_path, conf->path, path, sizeof(real_path));
    if (!real_path[0])
        return true;

    config_file_t *sub =
        config_file_new_internal(real_path, conf->include_depth + 1, cb, conf->include_walk);
    if (!sub)
        return true;

    /* Merge: included entries are read-only and never written back; keys the file already
     * has keep their entry. */
    bool ok = true;
    for (config_entry_t *e = sub->entries; e; e = e->next)
        e->readonly = true;
    // An empty configuration takes over the whole list and index; the pointer in sub is cleared so
    // that freeing sub does not free the index too.
    if (!conf->entries)
    {
        conf->entries = sub->entries;
        conf->tail = sub->tail;
        hashmap_free(conf->entries_map, config_map_elem);
        conf->entries_map = sub->entries_map;
        sub->entries_map = nullptr;
    }
    else if (sub->entries)
    {
        conf->tail->next = sub->entries;
        conf->tail = sub->tail;
        // Only keys not yet known are indexed. Since config_add_read_entry also keeps an indexed
        // key, an include standing above a line with the same key wins over it.
        size_t slots = hashmap_slots(sub->entries_map, config_map_elem);
        for (size_t i = 0; i < slots; i++)
        {
            const char *key = hashmap_key_at(sub->entries_map, config_map_elem, i);
            if (key && config_index_find(conf->entries_map, key) < 0 &&
                !config_index_put(&conf->entries_map, key, sub->entries_map[i]))
                ok = false;
        }
    }
    sub->entries = sub->tail = sub->last = nullptr;
    config_file_free(sub);
    return ok;
}

void config_file_set_reference_path(config_file_t *conf, const char *path)
{
    if (!conf || !path)
        return;
    char buf[CONFIG_PATH_MAX];
    if (conf->path)
        fill_pathname_relative_or_special(buf, conf->path, path, sizeof(buf));
    else
        strlcpy(buf, path, sizeof(buf));
    // The copy is made before the old value is freed, so a failed copy leaves the old one in
    // place.
    char *copy = strdup(buf);
    if (!copy)
        return;
    free(conf->reference_path);
    conf->reference_path = copy;
}

/* One line: an entry (returned), a directive (acted on), or nothing. *oom reports memory
 * exhaustion. */
static config_entry_t *config_parse_line(config_file_t *conf, char *line, config_file_cb_t *cb,
                                         bool *oom)
{
    char *rest = nullptr;
    switch (config_strip_comment(line, &rest))
    {
        case CONFIG_LINE_COMMENT:
            return nullptr;
        case CONFIG_LINE_INCLUDE:
        case CONFIG_LINE_REFERENCE:
        {
            // Both directives reach this case, and the letter after '#' tells them apart: 'i' for
            // include, 'r' for reference.
            bool include = line[1] == 'i';
            char *value = config_extract_value_text(rest);
            if (!value)
            {
                *oom = true;
                return nullptr;
            }
            if (value[0])
            {
                if (include)
                {
                    if (!config_file_include(conf, value, cb))
                        *oom = true;
                }
                else
                    config_file_set_reference_path(conf, value);
            }
            free(value);
            return nullptr;
        }
        case CONFIG_LINE_ENTRY:
            break;
    }

    while (config_is_space(*rest))
        rest++;
    // '=' is itself printable, so it does not end the key: a = 1 gives key a and value 1, while
    // a=1 is taken as one long key with no '=' behind it and is dropped.
    size_t key_len = 0;
    while (config_is_printable(rest[key_len]))
        key_len++;
    if (key_len == 0)
        return nullptr;
    char *after = rest + key_len;
    while (config_is_space(*after))
        after++;
    if (*after != '=')
        return nullptr;

    config_entry_t *entry = (config_entry_t *)calloc(1, sizeof(*entry));
    if (entry)
    {
        entry->key = (char *)malloc(key_len + 1);
        entry->value = config_extract_value_text(after + 1);
    }
    if (!entry || !entry->key || !entry->value)
    {
        if (entry)
        {
            free(entry->key);
            free(entry->value);
        }
        free(entry);
        *oom = true;
        return nullptr;
    }
    memcpy(entry->key, rest, key_len);
    entry->key[key_len] = '\0';
    return entry;
}

/* Appends an entry read from the file: the first definition of a key wins the index. */
static bool config_add_read_entry(config_file_t *conf, config_entry_t *entry, config_file_cb_t *cb)
{
    // The entry joins the list before it is indexed, so it is freed with conf even if indexing
    // fails. A duplicate stays in the list but gets neither an index slot nor a callback.
    if (conf->tail)
        conf->tail->next = entry;
    else
        conf->entries = entry;
    conf->tail = entry;
    if (config_index_find(conf->entries_map, entry->key) >= 0)
        return true;
    if (!config_index_put(&conf->entries_map, entry->key, entry))
        return false;
    if (cb && cb->config_file_new_entry_cb)
        cb->config_file_new_entry_cb(entry->key, entry->value);
    return true;
}

/* Parses len bytes of text, line by line. A NUL byte ends the text of its line only: the lines
 * after it are read as usual. */
static bool config_file_load_buffer(config_file_t *conf, char *text, size_t len,
                                    config_file_cb_t *cb)
{
    // Splits the text in place by writing a NUL over each line feed, so text needs one writable
    // byte behind its len bytes for a last line without one.
    char *line = text;
    char *const end = text + len;
    bool nul_seen = false;
    while (line < end)
    {
        char *next = (char *)memchr(line, '\n', (size_t)(end - line));
        char *line_end = next ? next : end;
        *line_end = '\0';
        // A line shorter than its distance to the line feed holds a NUL; the flag limits the
        // warning to one per text.
        if (!nul_seen && strlen(line) < (size_t)(line_end - line))
        {
            nul_seen = true;
            log_warn("[Config]: \"%s\" holds a NUL byte; the rest of that line is ignored.\n",
                     conf->path ? conf->path : "");
        }
        if (*line)
        {
            bool oom = false;
            config_entry_t *entry = config_parse_line(conf, line, cb, &oom);
            if (oom)
                return false;
            if (entry && !config_add_read_entry(conf, entry, cb))
                return false;
        }
        line = line_end + 1;
    }
    return true;
}

static bool config_file_load_string(config_file_t *conf, char *text, config_file_cb_t *cb)
{
    return config_file_load_buffer(conf, text, strlen(text), cb);
}

/* What a read of a configuration file met; SKIPPED for a file this load has read already. */
enum config_read_result
{
    CONFIG_READ_OK,
    CONFIG_READ_FAILED,
    CONFIG_READ_SKIPPED
};

/* Reads a whole configuration file into a NUL-terminated buffer (its length in *len). Only a
 * regular file of at most CONFIG_FILE_MAX_SIZE bytes is read, opened without blocking: a device
 * or pipe named by a path or an include would never end. With a walk, a file that this load has
 * read already is not read again (a cycle is named in the log), and the file read joins the
 * chain (the caller takes it off once its includes are read). */
static enum config_read_result config_file_read_whole(const char *path, size_t *len, char **out,
                                                      config_include_walk *walk)
{
    *out = nullptr;
    enum filestream_status status;
    RFILE *file = filestream_open_checked(path, CONFIG_FILE_MAX_SIZE, &status);
    if (!file)
    {
        if (status == FILESTREAM_NOT_REGULAR)
            log_warn("[Config]: \"%s\" is not a regular file; it is not read.\n", path);
        else if (status == FILESTREAM_TOO_LARGE)
            log_warn("[Config]: \"%s\" is larger than %d bytes; it is not read.\n", path,
                     CONFIG_FILE_MAX_SIZE);
        return CONFIG_READ_FAILED;
    }
    if (walk)
    {
        config_include_walk::id id{0, 0};
        bool known = filestream_get_identity(file, &id.device, &id.inode);
        // A file met before is skipped without a word if its reading has finished, as when two
        // files include a third; a warning comes only if it is still on the chain.
        if (known && walk->seen.count(id))
        {
            bool cycle = false;
            for (const auto &c : walk->chain)
                cycle |= c == id;
            if (cycle)
                log_warn("[Config]: \"%s\" includes itself (directly or through another file); "
                         "that include is "
                         "skipped.\n",
                         path);
            filestream_close(file);
            return CONFIG_READ_SKIPPED;
        }
        // If either container cannot grow, the chain is unchanged, so this return needs no
        // pop_back. A file without a known identity still joins the chain as 0, 0 to keep the
        // later pop_back in balance.
        try
        {
            if (known)
                walk->seen.insert(id);
            walk->chain.push_back(id);
        }
        catch (const std::bad_alloc &)
        {
            filestream_close(file);
            return CONFIG_READ_FAILED;
        }
    }
    /* One byte more than the limit tells a file that grew past it since. */
    int64_t size = filestream_get_size(file);
    // The extra byte lets a file of unchanged size be read without growing: 100 bytes give cap
    // 101, so room is left for the read that returns 0 and ends the loop. buf has one byte more
    // again for the closing NUL.
    size_t cap = (size_t)(size > 0 ? size : 0) + 1;
    char *buf = (char *)malloc(cap + 1);
    size_t got = 0;
    bool ok = buf != nullptr;
    while (ok)
    {
        if (got == cap)
        {
            if (cap > CONFIG_FILE_MAX_SIZE)
            {
                log_warn("[Config]: \"%s\" is larger than %d bytes; it is not read.\n", path,
                         CONFIG_FILE_MAX_SIZE);
                ok = false;
                break;
            }
            // Growth doubles but stops at one byte over the limit; filling that byte proves the
            // file too large.
            size_t grown_cap = cap * 2 > (size_t)CONFIG_FILE_MAX_SIZE + 1
                                   ? (size_t)CONFIG_FILE_MAX_SIZE + 1
                                   : cap * 2;
            char *grown = (char *)realloc(buf, grown_cap + 1);
            if (!grown)
            {
                ok = false;
                break;
            }
            buf = grown;
            cap = grown_cap;
        }
        int64_t n = filestream_read(file, buf + got, (int64_t)(cap - got));
        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else
            got += (size_t)n;
    }
    filestream_close(file);
    if (!ok)
    {
        free(buf);
        if (walk)
            walk->chain.pop_back();
        return CONFIG_READ_FAILED;
    }
    buf[got] = '\0';
    *len = got;
    *out = buf;
    return CONFIG_READ_OK;
}

/* ---- Creating and freeing -------------------------------------------------------------- */

config_file_t *config_file_new_alloc(void)
{
    return (config_file_t *)calloc(1, sizeof(config_file_t));
}

/* Reads path into conf (whose path is set), its includes through the walk. */
static bool config_file_read_into(config_file_t *conf, const char *path, config_file_cb_t *cb,
                                  config_include_walk *walk)
{
    // Needs a walk, which config_file_include finds in conf->include_walk while the text is
    // parsed. The pointer is cleared afterwards because the walk may be deleted before conf. The
    // file leaves the chain only after its includes are read, which is what makes a cycle visible.
    size_t len = 0;
    char *text = nullptr;
    enum config_read_result read = config_file_read_whole(path, &len, &text, walk);
    if (read != CONFIG_READ_OK)
        return false;
    conf->include_walk = walk;
    bool ok = config_file_load_buffer(conf, text, len, cb);
    conf->include_walk = nullptr;
    walk->chain.pop_back();
    free(text);
    return ok;
}

// A null or empty path gives an empty configuration, while a file that cannot be read gives null.
static config_file_t *config_file_new_internal(const char *path, unsigned depth,
                                               config_file_cb_t *cb, config_include_walk *walk)
{
    config_file_t *conf = config_file_new_alloc();
    if (!conf)
        return nullptr;
    conf->include_depth = depth;
    if (!path || !*path)
        return conf;
    conf->path = strdup(path);
    if (!conf->path)
    {
        free(conf);
        return nullptr;
    }
    bool ok;
    // An include shares the walk of the load it belongs to; a top-level load makes its own, so it
    // may read a file again that an earlier load has read.
    if (walk)
        ok = config_file_read_into(conf, path, cb, walk);
    else
    {
        config_include_walk *own = new (std::nothrow) config_include_walk();
        ok = own && config_file_read_into(conf, path, cb, own);
        delete own;
    }
    if (!ok)
    {
        config_file_free(conf);
        return nullptr;
    }
    return conf;
}

config_file_t *config_file_new_with_callback(const char *path, config_file_cb_t *cb)
{
    return config_file_new_internal(path, 0, cb, nullptr);
}

config_file_t *config_file_new(const char *path)
{
    return config_file_new_internal(path, 0, nullptr, nullptr);
}

// path is not read; it only serves as the base for includes and the reference path. The parser
// writes into its text, hence the copy.
config_file_t *config_file_new_from_string(const char *from_string, const char *path)
{
    if (!from_string)
        return nullptr;
    config_file_t *conf = config_file_new_alloc();
    if (!conf)
        return nullptr;
    char *text = strdup(from_string);
    if (!text || (path && *path && !(conf->path = strdup(path))) ||
        !config_file_load_string(conf, text, nullptr))
    {
        free(text);
        config_file_free(conf);
        return nullptr;
    }
    free(text);
    return conf;
}

// Unlike config_file_new this gives null for an empty path, not an empty configuration.
config_file_t *config_file_new_from_path_to_string(const char *path)
{
    if (!path || !*path || !path_is_valid(path))
        return nullptr;
    return config_file_new_internal(path, 0, nullptr, nullptr);
}

// Frees the contents and zeroes the struct, but not the struct itself, so it also serves the
// scratch configuration on the stack. Key and value may be null after config_unset, which free
// accepts.
bool config_file_deinit(config_file_t *conf)
{
    if (!conf)
        return false;
    config_entry_t *e = conf->entries;
    while (e)
    {
        config_entry_t *next = e->next;
        free(e->key);
        free(e->value);
        free(e);
        e = next;
    }
    config_include_list *inc = conf->includes;
    while (inc)
    {
        config_include_list *next = inc->next;
        free(inc->path);
        free(inc);
        inc = next;
    }
    free(conf->path);
    free(conf->reference_path);
    hashmap_free(conf->entries_map, config_map_elem);
    memset(conf, 0, sizeof(*conf));
    return true;
}

void config_file_free(config_file_t *conf)
{
    if (!config_file_deinit(conf))
        return;
    free(conf);
}

bool config_append_file(config_file_t *conf, const char *path)
{
    if (!conf)
        return false;
    config_file_t *other = config_file_new_from_path_to_string(path);
    if (!other)
        return false;
    /* The appended file wins every lookup of its keys. */
    bool ok = true;
    size_t slots = hashmap_slots(other->entries_map, config_map_elem);
    for (size_t i = 0; i < slots && ok; i++)
    {
        const char *key = hashmap_key_at(other->entries_map, config_map_elem, i);
        if (key && !config_index_put(&conf->entries_map, key, other->entries_map[i]))
            ok = false;
    }
    // The new entries go to the front, so the written file also gives them first and a later read
    // finds the same values. They are moved even after a failed index update, because slots may
    // already point at them.
    if (other->entries)
    {
        other->tail->next = conf->entries;
        conf->entries = other->entries;
        if (!conf->tail)
            conf->tail = other->tail;
    }
    other->entries = other->tail = other->last = nullptr;
    config_file_free(other);
    return ok;
}

/* ---- Reading values -------------------------------------------------------------------- */

struct config_entry_list *config_get_entry(const config_file_t *conf, const char *key)
{
    if (!conf || !key || !conf->entries_map)
        return nullptr;
    ptrdiff_t slot = config_index_find(conf->entries_map, key);
    return slot < 0 ? nullptr : conf->entries_map[slot];
}

bool config_entry_exists(const config_file_t *conf, const char *key)
{
    return config_get_entry(conf, key) != nullptr;
}

// Only 1, true, 0 and false are accepted, in lower case. Anything else leaves *out alone, so a
// default set by the caller survives; the other getters do the same on failure.
bool config_get_bool(const config_file_t *conf, const char *key, bool *out)
{
    config_entry_t *e = config_get_entry(conf, key);
    if (!e || !out)
        return false;
    if (!strcmp(e->value, "1") || !strcmp(e->value, "true"))
        *out = true;
    else if (!strcmp(e->value, "0") || !strcmp(e->value, "false"))
        *out = false;
    else
        return false;
    return true;
}

bool config_get_int(const config_file_t *conf, const char *key, int *out)
{
    config_entry_t *e = config_get_entry(conf, key);
    if (!e || !out)
        return false;
    // Base 0 follows the prefix: 0x1F is 31, 010 is 8 and 10 is 10. errno has to be cleared first,
    // as strtol sets it on overflow but does not reset it.
    errno = 0;
    long val = strtol(e->value, nullptr, 0);
    if (errno == ERANGE || val < INT_MIN || val > INT_MAX)
        return false;
    *out = (int)val;
    return true;
}

// base is 0 for config_get_uint and 16 for config_get_hex, so the text 10 reads as 10 or as 16.
static bool config_get_unsigned(const config_file_t *conf, const char *key, unsigned *out, int base)
{
    config_entry_t *e = config_get_entry(conf, key);
    if (!e || !out)
        return false;
    errno = 0;
    unsigned long val = strtoul(e->value, nullptr, base);
    if (errno == ERANGE || val > UINT_MAX)
        return false;
    *out = (unsigned)val;
    return true;
}

bool config_get_uint(const config_file_t *conf, const char *key, unsigned *out)
{
    return config_get_unsigned(conf, key, out, 0);
}

bool config_get_hex(const config_file_t *conf, const char *key, unsigned *out)
{
    return config_get_unsigned(conf, key, out, 16);
}

bool config_get_uint64(const config_file_t *conf, const char *key, uint64_t *out)
{
    config_entry_t *e = config_get_entry(conf, key);
    unsigned long long val = 0;
    if (!e || !out || sscanf(e->value, "%llu", &val) != 1)
        return false;
    *out = val;
    return true;
}

bool config_get_float(const config_file_t *conf, const char *key, float *out)
{
    config_entry_t *e = config_get_entry(conf, key);
    if (!e || !out)
        return false;
    *out = (float)strtod(e->value, nullptr);
    return true;
}

// Gives a copy that the caller frees; config_get_array copies into the caller's buffer instead and
// cuts what does not fit.
bool config_get_string(const config_file_t *conf, const char *key, char **out)
{
    config_entry_t *e = config_get_entry(conf, key);
    if (!e || !out)
        return false;
    char *copy = strdup(e->value);
    if (!copy)
        return false;
    *out = copy;
    return true;
}

bool config_get_array(const config_file_t *conf, const char *key, char *buf, size_t size)
{
    config_entry_t *e = config_get_entry(conf, key);
    if (!e || !buf || !size)
        return false;
    strlcpy(buf, e->value, size);
    return true;
}

bool config_get_path(const config_file_t *conf, const char *key, char *buf, size_t size)
{
    config_entry_t *e = config_get_entry(conf, key);
    if (!e || !buf || !size)
        return false;
    fill_pathname_expand_special(buf, e->value, size);
    return true;
}

/* ---- Changing values ------------------------------------------------------------------- */

bool config_value_is_storable(const char *value)
{
    // Values are written between double quotes without escapes, so a quote would end the value
    // early and a line feed would start a new line. A '#' inside the quotes is kept.
    return value && !strpbrk(value, "\"\n");
}

bool config_key_is_storable(const char *key)
{
    if (!key || !*key)
        return false;
    // A space would end the key when read back, and a '#' would start a comment.
    for (const char *p = key; *p; p++)
        if (!config_is_printable(*p) || *p == '#')
            return false;
    return true;
}

bool config_set_string(config_file_t *conf, const char *key, const char *value)
{
    if (!conf || !key || !value)
        return false;
    if (!config_key_is_storable(key) || !config_value_is_storable(value))
    {
        /* Written as it is, the text would be cut or would add lines when read back. */
        log_warn("[Config] Refused a value for \"%s\": keys are printable text without '#', "
                 "values hold no double quote or line feed.\n",
                 config_key_is_storable(key) ? key : "(invalid key)");
        return false;
    }
    // With this flag the caller vouches that the key is new, which saves the lookup; a key set
    // twice would then get two entries.
    if (!conf->guaranteed_no_duplicates)
    {
        config_entry_t *e = config_get_entry(conf, key);
        if (e)
        {
            // An equal value does not set modified, so config_file_write can skip the file, and an
            // included entry stays read-only.
            if (!strcmp(e->value, value))
                return true;
            char *copy = strdup(value);
            if (!copy)
                return false;
            free(e->value);
            e->value = copy;
            // A value set here no longer belongs to the include it came from, so the entry is
            // written to this file from now on.
            e->readonly = false;
            conf->modified = true;
            return true;
        }
    }

    config_entry_t *entry = (config_entry_t *)calloc(1, sizeof(*entry));
    if (entry)
    {
        entry->key = strdup(key);
        entry->value = strdup(value);
    }
    // Indexing is the last step that can fail, so the entry is linked only once it is complete,
    // and a failure can free it outright.
    if (!entry || !entry->key || !entry->value ||
        !config_index_put(&conf->entries_map, entry->key, entry))
    {
        if (entry)
        {
            free(entry->key);
            free(entry->value);
        }
        free(entry);
        return false;
    }
    if (conf->tail)
        conf->tail->next = entry;
    else
        conf->entries = entry;
    conf->tail = entry;
    conf->last = entry;
    conf->modified = true;
    return true;
}

bool config_set_int(config_file_t *conf, const char *key, int value)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%d", value);
    return config_set_string(conf, key, buf);
}

bool config_set_uint(config_file_t *conf, const char *key, unsigned value)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%u", value);
    return config_set_string(conf, key, buf);
}

// Written without a 0x prefix, so it has to be read with config_get_hex: 255 becomes ff.
bool config_set_hex(config_file_t *conf, const char *key, unsigned value)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%x", value);
    return config_set_string(conf, key, buf);
}

bool config_set_uint64(config_file_t *conf, const char *key, uint64_t value)
{
    char buf[32];
    snprintf(buf, sizeof(buf), "%llu", (unsigned long long)value);
    return config_set_string(conf, key, buf);
}

bool config_set_float(config_file_t *conf, const char *key, float value)
{
    // The largest float has 39 digits before the point; with sign, point, six decimals and NUL
    // that is 48 bytes.
    char buf[64];
    snprintf(buf, sizeof(buf), "%f", (double)value);
    return config_set_string(conf, key, buf);
}

bool config_set_bool(config_file_t *conf, const char *key, bool value)
{
    return config_set_string(conf, key, value ? "true" : "false");
}

bool config_set_path(config_file_t *conf, const char *key, const char *path)
{
    if (!path)
        return false;
    char buf[CONFIG_PATH_MAX];
    fill_pathname_abbreviate_special(buf, path, sizeof(buf));
    return config_set_string(conf, key, buf);
}

void config_unset(config_file_t *conf, const char *key)
{
    if (!conf || !key || !config_get_entry(conf, key))
        return;
    // The index slot goes first, so no lookup can reach the entry whose text is freed below. The
    // nodes stay in the list with a null key, which the writer and the sort expect.
    hashmap_find_or_insert(conf->entries_map, config_map_elem, hashmap_hash(key), key, false, true);
    /* Every line of the key goes, so that reading the written file cannot bring it back. */
    for (config_entry_t *e = conf->entries; e; e = e->next)
    {
        if (e->key && !strcmp(e->key, key))
        {
            free(e->key);
            free(e->value);
            e->key = nullptr;
            e->value = nullptr;
        }
    }
    conf->modified = true;
}

/* ---- Writing --------------------------------------------------------------------------- */

static int config_sort_compare_func(const config_entry_t *a, const config_entry_t *b)
{
    // Keys compare without regard to case; entries emptied by config_unset sort to the front.
    if (a->key && b->key)
        return vexa_strcasecmp__(a->key, b->key);
    if (a->key)
        return 1;
    if (b->key)
        return -1;
    return 0;
}

/* Top-down merge sort. It is stable: of two lines with the same key the first stays first, so
 * that sorting never changes which definition a lookup finds. */
static config_entry_t *merge_sort_linked_list(config_entry_t *list)
{
    if (!list || !list->next)
        return list;
    size_t n = 0;
    for (config_entry_t *e = list; e; e = e->next)
        n++;
    config_entry_t *left = list;
    config_entry_t *cut = list;
    // Leaves cut on the last node of the left half: of 5 nodes, 2 go left and 3 right.
    for (size_t i = 1; i < n / 2; i++)
        cut = cut->next;
    config_entry_t *right = cut->next;
    cut->next = nullptr;
    left = merge_sort_linked_list(left);
    right = merge_sort_linked_list(right);

    config_entry_t head = {};
    config_entry_t *out = &head;
    while (left && right)
    {
        if (config_sort_compare_func(left, right) <= 0)
        {
            out->next = left;
            left = left->next;
        }
        else
        {
            out->next = right;
            right = right->next;
        }
        out = out->next;
    }
    out->next = left ? left : right;
    return head.next;
}

/* Text of a directive or value: quoted, except a text holding a double quote (only an
 * unquoted run of printable characters in the file can give one), which reads back exactly
 * only when written unquoted. */
static int config_write_text(FILE *file, const char *format_quoted, const char *format_plain,
                             const char *text)
{
    return fprintf(file, strchr(text, '"') ? format_plain : format_quoted, text);
}

/* A value holding a double quote can only come from an unquoted run in a file; written
 * unquoted it usually reads back as it was, which the parser itself confirms here. */
static bool config_entry_reads_back_unquoted(const config_entry_t *e)
{
    size_t len = strlen(e->key) + strlen(e->value) + 4;
    char *line = (char *)malloc(len);
    if (!line)
        return false;
    snprintf(line, len, "%s = %s", e->key, e->value);
    config_file_t scratch = {};
    bool oom = false;
    config_entry_t *back = config_parse_line(&scratch, line, nullptr, &oom);
    bool same = back && !strcmp(back->key, e->key) && !strcmp(back->value, e->value);
    if (back)
    {
        free(back->key);
        free(back->value);
        free(back);
    }
    config_file_deinit(&scratch);
    free(line);
    return same;
}

bool config_file_dump(config_file_t *conf, FILE *file, bool sort)
{
    if (!conf || !file)
        return false;
    if (conf->reference_path)
    {
        for (char *p = conf->reference_path; *p; p++)
            if (*p == '\\')
                *p = '/';
        config_write_text(file, "#reference \"%s\"\n", "#reference %s\n", conf->reference_path);
    }
    // Sorting reorders the list of conf for good, so tail and last have to be found again or the
    // next new entry would be linked into the middle.
    if (sort && conf->entries)
    {
        conf->entries = merge_sort_linked_list(conf->entries);
        config_entry_t *end = conf->entries;
        while (end->next)
            end = end->next;
        conf->tail = conf->last = end;
    }
    for (config_entry_t *e = conf->entries; e; e = e->next)
    {
        // Included entries are left to the #include lines, and entries without a key were unset.
        if (e->readonly || !e->key)
            continue;
        if (strchr(e->value, '"') && config_entry_reads_back_unquoted(e))
            fprintf(file, "%s = %s\n", e->key, e->value);
        else
            fprintf(file, "%s = \"%s\"\n", e->key, e->value);
    }
    // Includes come after the entries: the first definition of a key wins on reading, so a value
    // set in this file keeps overriding the included one.
    for (config_include_list *inc = conf->includes; inc; inc = inc->next)
        config_write_text(file, "#include \"%s\"\n", "#include %s\n", inc->path);
    // The stream's error flag stays set after a failed write, so one test covers the calls above.
    return !ferror(file);
}

// Writes a temporary file and renames it over the target, so a failure midway leaves the old file
// whole. With an empty path the text goes to stdout and modified stays set.
bool config_file_write(config_file_t *conf, const char *path, bool sort)
{
    if (!conf)
        return false;
    if (!conf->modified)
        return true;
    if (!path || !*path)
    {
        bool ok = config_file_dump(conf, stdout, sort);
        fflush(stdout);
        return ok;
    }

    /* Write beside the file that is replaced, following a link to its target; a read-only file
     * or one that is no regular file is left as it is. */
    char target[CONFIG_PATH_MAX];
    int old_mode = -1;
    if (filestream_replace_target(path, target, sizeof(target), &old_mode) != FILESTREAM_OK)
        return false;

    char tmp[CONFIG_PATH_MAX + 64];
    if (!filestream_temp_path(target, tmp, sizeof(tmp)))
        return false;
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    // The mode given to open is cut by the umask, so the mode of the replaced file is set
    // explicitly.
    if (old_mode >= 0)
        fchmod(fd, (mode_t)old_mode);
    // Once fdopen succeeds the descriptor belongs to file and fclose closes it; before that it has
    // to be closed by hand.
    FILE *file = fdopen(fd, "wb");
    if (!file)
    {
        close(fd);
        unlink(tmp);
        return false;
    }
    // Without memory for the larger buffer stdio uses its own. The stream uses buf until fclose,
    // hence the free after it.
    char *buf = (char *)malloc(CONFIG_WRITE_BUFFER);
    if (buf)
        setvbuf(file, buf, _IOFBF, CONFIG_WRITE_BUFFER);
    bool ok = config_file_dump(conf, file, sort);
    // The call stands left of ok, so each step runs even after an earlier failure and the stream
    // gets closed. The data is synced before the rename, so that the new name does not refer to
    // text that has not reached the disk.
    ok = fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = fclose(file) == 0 && ok;
    free(buf);
    if (ok && rename(tmp, target) != 0)
        ok = false;
    if (!ok)
    {
        unlink(tmp);
        return false;
    }
    // Cleared only after the rename, so a failed write is tried again on the next call.
    conf->modified = false;
    return true;
}
