// Reading and writing playlist files: the JSON form and the older six-lines-per-entry form,
// each plain or through the chunked compressed stream. Files are replaced atomically.
#include "2_catalogues/database/playlist.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <formats/json_reader.h>
#include <formats/json_writer.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <streams/chunked_stream.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>

namespace
{

// Treats null and "" alike, which the readers and writers rely on: a field that was empty in the
// file is held as null and written back as an empty value.
bool str_empty(const char *s)
{
    return !s || !*s;
}

// Copies len bytes and adds the terminator itself, so the source need not be terminated. The
// caller owns the result and releases it with free; null means memory ran out.
char *dup_n(const char *s, size_t len)
{
    char *d = (char *)std::malloc(len + 1);
    if (d)
    {
        std::memcpy(d, s, len);
        d[len] = '\0';
    }
    return d;
}

// Whether the file starts with the chunked compressed stream's header.
bool file_is_compressed(const char *path)
{
    // Opened as a separate handle, so the position of the stream that the playlist is being read
    // from is not disturbed.
    RFILE *f = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!f)
        return false;
    char head[8];
    int64_t n = filestream_read(f, head, sizeof(head));
    filestream_close(f);
    // All eight bytes must be there: a shorter file gives a smaller n and counts as plain. They
    // are the six characters "#VZIPv", a byte of value 1 (not the digit '1') and a closing '#'.
    return n == (int64_t)sizeof(head) && std::memcmp(head, "#VZIPv", 6) == 0 && head[6] == 1 &&
           head[7] == '#';
}

// Character and line reads over an interface stream, through a block buffer.
struct stream_reader
{
    // Borrowed: the reader neither closes nor frees it. Because whole blocks are taken from it,
    // its position runs ahead of the characters handed out so far.
    intf_stream_t *stream;
    unsigned char buf[4096];
    size_t pos = 0;
    size_t fill = 0;
    bool eof = false;

    int getc()
    {
        // Equal positions mean the block is used up, which also holds at the start (0 == 0), so
        // the first call fills the buffer.
        if (pos == fill)
        {
            if (eof)
                return -1;
            int64_t n = intf_stream_read(stream, buf, sizeof(buf));
            // An error and the end of the input are handled alike. The flag is kept, so later
            // calls return -1 without reading the stream again.
            if (n <= 0)
            {
                eof = true;
                return -1;
            }
            pos = 0;
            fill = (size_t)n;
        }
        return buf[pos++];
    }

    // Reads at most size-1 characters up to and including a line feed; false at the end of
    // the input when nothing was read. The line is cut at its first CR or LF.
    bool getline(char *out, size_t size)
    {
        // The loop tests for room before it takes a character, so none is lost when the buffer is
        // full. An empty line "\n" gives n = 1 and returns true with an empty string, and a last
        // line without a line feed is still returned. Only the call after that, with n = 0 and c =
        // -1, returns false.
        size_t n = 0;
        int c = -1;
        while (n + 1 < size && (c = getc()) != -1)
        {
            out[n++] = (char)c;
            if (c == '\n')
                break;
        }
        out[n] = '\0';
        if (n == 0 && c == -1)
            return false;
        // Removes either form of line end: "abc\r\n" and "abc\n" both become "abc".
        out[std::strcspn(out, "\r\n")] = '\0';
        return true;
    }
};

// The value between the first two double quotes of a line, at most max characters; false when
// the line has no quoted value.
bool quoted_value(const char *line, char *out, size_t max)
{
    const char *open = std::strchr(line, '"');
    if (!open)
        return false;
    const char *close = std::strchr(open + 1, '"');
    if (!close)
        return false;
    // The length leaves out both quotes: for label_display_mode = "3" it is 1. The caller's buffer
    // must hold max + 1 bytes, as the terminator comes on top of max.
    size_t len = (size_t)(close - open - 1);
    if (len > max)
        len = max;
    std::memcpy(out, open + 1, len);
    out[len] = '\0';
    return true;
}

bool all_digits(const char *s)
{
    // An empty string is not a number. A sign or a space fails the test too, so "-1" is no digit
    // string.
    if (!*s)
        return false;
    for (; *s; s++)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// A small legacy mode value: 0 for no value or a non-digit, the value when at most max,
// unchanged (false) when larger.
void legacy_mode(const char *text, bool has_value, int max, int *field)
{
    if (!has_value || !all_digits(text))
    {
        *field = 0;
        return;
    }
    // With max 6, "3" sets the field to 3 and "12" leaves it alone. A number too long for the type
    // saturates at the largest value and so also fails the comparison.
    unsigned long v = std::strtoul(text, nullptr, 10);
    if (v <= (unsigned long)max)
        *field = (int)v;
}

bool starts_with(const char *s, const char *prefix)
{
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Interprets the lines left over after the last full entry. They are known by position as well as
// by name, so write_legacy must keep the same order. Each test checks count first, because the
// buffers are reused and those past count may still hold text of an earlier entry.
void read_legacy_metadata(playlist_t *pl, char (*lines)[PLAYLIST_PATH_MAX], int count)
{
    char value[PLAYLIST_PATH_MAX];
    if (count >= 2 && starts_with(lines[0], "default_core_path") &&
        starts_with(lines[1], "default_core_name"))
    {
        char path[PLAYLIST_PATH_MAX];
        char name[PLAYLIST_PATH_MAX];
        // The default core is taken only as a pair: if the path or the name is missing or empty,
        // both stay null.
        if (quoted_value(lines[0], path, sizeof(path) - 1) &&
            quoted_value(lines[1], name, sizeof(name) - 1) && path[0] && name[0])
        {
            pl->default_core_path = strdup(path);
            pl->default_core_name = strdup(name);
        }
    }
    if (count >= 3 && starts_with(lines[2], "label_display_mode"))
    {
        bool has = quoted_value(lines[2], value, 3);
        legacy_mode(value, has, 6, &pl->label_display_mode);
    }
    // Seven characters are enough for two three-digit numbers and the bar between them. The right
    // thumbnail comes first: "4|2" sets right to box arts and left to screenshots.
    if (count >= 4 && starts_with(lines[3], "thumbnail_mode") && quoted_value(lines[3], value, 7))
    {
        string_list *pieces = string_split(value, "|");
        if (pieces && pieces->size == 2)
        {
            legacy_mode(pieces->elems[0].data, true, 4, &pl->right_thumbnail_mode);
            legacy_mode(pieces->elems[1].data, true, 4, &pl->left_thumbnail_mode);
        }
        string_list_free(pieces);
    }
    if (count >= 5 && starts_with(lines[4], "sort_mode"))
    {
        bool has = quoted_value(lines[4], value, 3);
        legacy_mode(value, has, 2, &pl->sort_mode);
    }
}

// Makes room for one more entry without changing count. The array may move, so a pointer into it
// must be taken after this call. New memory is not cleared, which is why both readers zero the
// slot they get.
bool grow_entries(playlist_t *pl)
{
    if (pl->count < pl->entries_capacity)
        return true;
    // Starts at 16 and doubles (16, 32, 64), so reading a long list needs few reallocations.
    size_t cap = pl->entries_capacity ? pl->entries_capacity * 2 : 16;
    // Kept in its own variable: when realloc fails the old array is still valid and must stay
    // reachable through the playlist.
    playlist_entry *grown =
        (playlist_entry *)std::realloc(pl->entries, cap * sizeof(playlist_entry));
    if (!grown)
        return false;
    pl->entries = grown;
    pl->entries_capacity = cap;
    return true;
}

// Reads groups of six lines until a group comes up short; the short group holds the settings. A
// file with two entries has 6 + 6 + 5 = 17 lines, so the third pass gets five and ends the loop.
// Returns false only when memory runs out.
bool read_legacy(playlist_t *pl, stream_reader *in)
{
    // Six lines of 4096 bytes are 24 KiB, taken once from the heap and reused for each entry.
    std::unique_ptr<char[][PLAYLIST_PATH_MAX]> lines(new (std::nothrow) char[6][PLAYLIST_PATH_MAX]);
    if (!lines)
        return false;
    // Every stored entry is read: the capacity bounds what is added, never what a file holds.
    for (;;)
    {
        int got = 0;
        while (got < 6 && in->getline(lines[got], sizeof(lines[got])))
            got++;
        if (got < 6)
        {
            read_legacy_metadata(pl, lines.get(), got);
            return true;
        }
        if (!grow_entries(pl))
            return false;
        playlist_entry *e = &pl->entries[pl->count];
        std::memset(e, 0, sizeof(*e));
        // The order of the lines in the file, which write_legacy repeats. Note that crc32 comes
        // before db_name, unlike in the struct.
        char **fields[6] = {&e->path,      &e->label, &e->core_path,
                            &e->core_name, &e->crc32, &e->db_name};
        // A blank line leaves its field null, thanks to the memset above.
        for (int i = 0; i < 6; i++)
        {
            if (!lines[i][0])
                continue;
            *fields[i] = strdup(lines[i]);
            if (!*fields[i])
            {
                // The entry is not counted yet, so nothing that goes by count would release the
                // fields copied so far.
                playlist_entry_free(e);
                return false;
            }
        }
        pl->count++;
    }
}

// The parse state of the JSON form.
struct json_state
{
    playlist_t *pl;
    json_reader *reader;
    // Depths tell the callbacks where they are: the root object is object depth 1, an item is
    // object depth 2 at array depth 1, and the strings of subsystem_roms are at array depth 2.
    unsigned object_depth = 0;
    unsigned array_depth = 0;
    bool in_items = false;
    bool in_subsystem_roms = false;
    bool out_of_memory = false;
    // The item being filled. It lies at entries[count], one past the counted ones, and is null
    // between items.
    playlist_entry *current = nullptr;
    // At most one of the three slots below is set at a time. on_member points it at the field its
    // key names, and the value callback that follows stores through it and clears it.
    char **string_slot = nullptr;
    unsigned *entry_number_slot = nullptr;
    int *playlist_number_slot = nullptr;
    // The largest value accepted for playlist_number_slot; set together with it.
    int playlist_number_max = 0;
};

bool on_object_start(void *ctx)
{
    json_state *s = (json_state *)ctx;
    // Raised before the test, so the opening brace of an item already counts as depth 2.
    s->object_depth++;
    // Every stored entry is read: the capacity bounds what is added, never what a file holds.
    if (s->in_items && s->object_depth == 2 && s->array_depth == 1)
    {
        if (!grow_entries(s->pl))
        {
            s->out_of_memory = true;
            return false;
        }
        // Stays valid while the item is read, because the array grows only when the next item
        // starts.
        s->current = &s->pl->entries[s->pl->count];
        std::memset(s->current, 0, sizeof(*s->current));
    }
    return true;
}

bool on_object_end(void *ctx)
{
    json_state *s = (json_state *)ctx;
    // Tested before the depth is lowered, so that the closing brace of the item itself matches. An
    // object nested in an item closes at depth 3 and does not count the item early.
    if (s->in_items && s->object_depth == 2 && s->array_depth == 1 && s->current)
    {
        s->pl->count++;
        s->current = nullptr;
    }
    if (s->object_depth)
        s->object_depth--;
    return true;
}

// Counts the array whatever its key was, so unknown arrays keep the depths right as well.
bool on_array_start(void *ctx)
{
    ((json_state *)ctx)->array_depth++;
    return true;
}

bool on_array_end(void *ctx)
{
    json_state *s = (json_state *)ctx;
    if (s->array_depth)
        s->array_depth--;
    // The depth is already lowered here: closing the items array leaves 0, closing subsystem_roms
    // inside an item leaves 1. Without this reset, later values would still be taken for items or
    // ROM paths.
    if (s->in_items && s->array_depth == 0 && s->object_depth < 2)
        s->in_items = false;
    else if (s->in_subsystem_roms && s->array_depth < 2 && s->object_depth <= 2)
        s->in_subsystem_roms = false;
    return true;
}

// The key comes with a length, so lengths are compared first. That also keeps a prefix from
// matching: "core" is not "core_path".
bool key_is(const char *text, size_t len, const char *key)
{
    return std::strlen(key) == len && std::memcmp(text, key, len) == 0;
}

// Decides from the key where the coming value is stored. Returning false stops the parse, which
// read_json then handles as a damaged file unless memory ran out. A key that is not listed leaves
// no slot set, so its value is skipped.
bool on_member(void *ctx, const char *text, size_t len)
{
    json_state *s = (json_state *)ctx;
    if (s->object_depth == 2 && s->array_depth == 1 && s->in_items)
    {
        // The previous key's value was not a string.
        if (s->string_slot)
            return false;
        if (!len || !s->current)
            return true;
        // Clears what the previous key left behind, so that a value of an unknown key cannot land
        // in the field of the key before it.
        s->string_slot = nullptr;
        s->entry_number_slot = nullptr;
        s->playlist_number_slot = nullptr;
        s->in_subsystem_roms = false;
        playlist_entry *e = s->current;
        // Built anew for each key, because the field addresses belong to the current item.
        struct
        {
            const char *key;
            char **field;
        } strings[] = {{"path", &e->path},
                       {"label", &e->label},
                       {"core_path", &e->core_path},
                       {"core_name", &e->core_name},
                       {"crc32", &e->crc32},
                       {"db_name", &e->db_name},
                       {"subsystem_ident", &e->subsystem_ident},
                       {"subsystem_name", &e->subsystem_name}};
        for (auto &k : strings)
            if (key_is(text, len, k.key))
            {
                s->string_slot = k.field;
                return true;
            }
        struct
        {
            const char *key;
            unsigned *field;
        } numbers[] = {{"runtime_hours", &e->runtime_hours},
                       {"runtime_minutes", &e->runtime_minutes},
                       {"runtime_seconds", &e->runtime_seconds},
                       {"last_played_year", &e->last_played_year},
                       {"last_played_month", &e->last_played_month},
                       {"last_played_day", &e->last_played_day},
                       {"last_played_hour", &e->last_played_hour},
                       {"last_played_minute", &e->last_played_minute},
                       {"last_played_second", &e->last_played_second}};
        for (auto &k : numbers)
            if (key_is(text, len, k.key))
            {
                s->entry_number_slot = k.field;
                return true;
            }
        // The value is an array, so there is no single slot: the flag makes on_string append each
        // string to the item's list.
        if (key_is(text, len, "subsystem_roms"))
            s->in_subsystem_roms = true;
        return true;
    }
    if (s->object_depth == 1 && s->array_depth == 0 && len)
    {
        // Unlike inside an item, a slot still set here is simply dropped, so a setting with a
        // value of the wrong type does not stop the parse.
        s->string_slot = nullptr;
        s->entry_number_slot = nullptr;
        s->playlist_number_slot = nullptr;
        s->in_items = false;
        playlist_t *pl = s->pl;
        if (key_is(text, len, "default_core_path"))
            s->string_slot = &pl->default_core_path;
        else if (key_is(text, len, "default_core_name"))
            s->string_slot = &pl->default_core_name;
        else if (key_is(text, len, "base_content_directory"))
            s->string_slot = &pl->base_content_directory;
        else if (key_is(text, len, "label_display_mode"))
        {
            // The limit goes with the slot, as on_number does not know which setting it is
            // storing.
            s->playlist_number_slot = &pl->label_display_mode;
            s->playlist_number_max = LABEL_DISPLAY_MODE_KEEP_REGION_AND_DISC_INDEX;
        }
        else if (key_is(text, len, "right_thumbnail_mode"))
        {
            s->playlist_number_slot = &pl->right_thumbnail_mode;
            s->playlist_number_max = PLAYLIST_THUMBNAIL_MODE_BOXARTS;
        }
        else if (key_is(text, len, "left_thumbnail_mode"))
        {
            s->playlist_number_slot = &pl->left_thumbnail_mode;
            s->playlist_number_max = PLAYLIST_THUMBNAIL_MODE_BOXARTS;
        }
        else if (key_is(text, len, "sort_mode"))
        {
            s->playlist_number_slot = &pl->sort_mode;
            s->playlist_number_max = PLAYLIST_SORT_MODE_OFF;
        }
        else if (key_is(text, len, "items"))
            s->in_items = true;
    }
    return true;
}

bool on_string(void *ctx, const char *text, size_t len)
{
    json_state *s = (json_state *)ctx;
    if (s->in_subsystem_roms && s->object_depth == 2 && s->array_depth == 2)
    {
        if (len && s->current)
        {
            // Created with the first non-empty string, so an empty array leaves the list null.
            if (!s->current->subsystem_roms)
                s->current->subsystem_roms = string_list_new();
            union string_list_elem_attr attr;
            // The list wants an attribute with each string. None is used here, so it is set to a
            // fixed value rather than left uninitialised.
            attr.i = 0;
            if (!s->current->subsystem_roms ||
                !string_list_append_n(s->current->subsystem_roms, text, len, attr))
            {
                s->out_of_memory = true;
                return false;
            }
        }
    }
    else if (len && s->string_slot &&
             ((s->object_depth == 2 && s->array_depth == 1 && s->in_items) ||
              (s->object_depth == 1 && s->array_depth == 0)))
    {
        // Copied before the old value is freed, so the field keeps a valid string if memory runs
        // out.
        char *copy = dup_n(text, len);
        if (!copy)
        {
            s->out_of_memory = true;
            return false;
        }
        // A repeated key replaces the earlier value. An empty string never gets here and leaves
        // the field as it was, so the "" that write_json writes for null reads back as null.
        std::free(*s->string_slot);
        *s->string_slot = copy;
    }
    // A slot serves one value only. Clearing it also tells on_member that the string it waited for
    // has arrived.
    s->string_slot = nullptr;
    return true;
}

bool on_number(void *ctx, const char *text, size_t len)
{
    json_state *s = (json_state *)ctx;
    if (len)
    {
        // strtoull needs a terminated string, while the text comes with a length.
        std::string digits(text, len);
        // Parsing stops at the first character that is not part of an integer, so "3.7" gives 3.
        // For a mode, "-1" wraps to a huge value, fails the limit below and is ignored.
        unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
        if (s->object_depth == 2 && s->array_depth == 1 && s->in_items && s->entry_number_slot)
            *s->entry_number_slot = (unsigned)v;
        else if (s->object_depth == 1 && s->array_depth == 0 && s->playlist_number_slot &&
                 v <= (unsigned long long)s->playlist_number_max)
            // A mode outside its table would index past the menu's choices: it is ignored.
            *s->playlist_number_slot = (int)v;
    }
    s->entry_number_slot = nullptr;
    s->playlist_number_slot = nullptr;
    return true;
}

// Runs the callbacks over the stream. False means that memory ran out. A syntax error still
// returns true: the items completed before it stay in the list and the playlist is marked damaged.
bool read_json(playlist_t *pl, intf_stream_t *stream)
{
    int block = json_reader_block_size_for(intf_stream_get_size(stream));
    json_reader *reader = json_reader_open(json_reader_intf_stream_read_cb, stream, block);
    if (!reader)
    {
        log_error("Failed to create JSON parser\n");
        return true;
    }
    // Makes the parser lenient: a byte order mark, comments, raw control characters and bad
    // encoding do not end the parse.
    json_reader_set_options(reader, JSON_READER_SKIP_BOM | JSON_READER_COMMENTS |
                                        JSON_READER_RAW_CONTROLS |
                                        JSON_READER_REPLACE_BAD_ENCODING);
    json_state s;
    s.pl = pl;
    s.reader = reader;
    enum json_token_kind kind =
        json_reader_parse(reader, &s, on_member, on_string, on_number, on_object_start,
                          on_object_end, on_array_start, on_array_end, nullptr, nullptr);
    bool ok = true;
    // A callback that returned false ends up here too. out_of_memory tells a failed allocation
    // from bad input, and only the latter is logged with its place in the text.
    if (kind != JSON_DONE)
    {
        if (s.out_of_memory)
        {
            log_warn("Ran out of memory while parsing JSON playlist\n");
            ok = false;
        }
        else
        {
            size_t len = 0;
            const char *around = json_reader_get_source_context(reader, &len);
            // The excerpt is printed by its length rather than up to a terminator.
            log_warn("Error parsing chunk:\n---snip---\n%.*s\n---snip---\n", (int)len, around);
            const char *err = json_reader_get_error(reader);
            log_warn("Error: Invalid JSON at line %d, column %d - %s.\n",
                     (int)json_reader_get_line(reader), (int)json_reader_get_column(reader),
                     str_empty(err) ? "format error" : err);
            // Makes the first write move the old file aside, since it may hold items that were
            // never read.
            pl->damaged = true;
        }
    }
    // An item cut off by the error is not part of the playlist.
    if (s.current)
        playlist_entry_free(s.current);
    json_reader_free(reader);
    return ok;
}

} // namespace

// Finds the form of the file and fills the playlist through the matching reader. Entries are
// appended after those already present and settings are stored over the old ones, hence the need
// for a fresh playlist.
bool playlist_read_file(playlist_t *pl)
{
    if (!pl)
        return false;
    // These flags describe the file as found. playlist_write_file compares them with the config to
    // see whether the file has to be rewritten in another form.
    pl->old_format = false;
    pl->compressed = false;
    pl->damaged = false;
    if (str_empty(pl->config.path) || !path_is_valid(pl->config.path))
        return true;
    // Only a regular file is read (the stream refuses a FIFO or device without waiting on it), and
    // only one of a bounded size, also where it inflates to more.
    intf_stream_t *stream = intf_stream_open_vzip(pl->config.path, VZIPSTREAM_MODE_READ);
    if (!stream)
    {
        // Asked only after the open has failed, to find the reason. A file that does not exist is
        // an ordinary case and gives an empty list without a message.
        enum filestream_status why = filestream_check_path(pl->config.path, 0);
        if (why == FILESTREAM_NOT_REGULAR)
            log_warn("[Playlist]: \"%s\" %s; it is not read.\n", pl->config.path,
                     filestream_status_text(why));
        return true;
    }
    int64_t size = intf_stream_get_size(stream);
    if (size > PLAYLIST_FILE_MAX_SIZE)
    {
        // Kept as it is: a later write of the list puts it aside rather than over it.
        log_warn("[Playlist]: \"%s\" holds %lld bytes, more than the %lld a playlist may have; it "
                 "is not read.\n",
                 pl->config.path, (long long)size, (long long)PLAYLIST_FILE_MAX_SIZE);
        pl->damaged = true;
        intf_stream_close(stream);
        std::free(stream);
        return true;
    }
    // The same open call serves plain and compressed files, so the header has to be looked at
    // separately.
    pl->compressed = file_is_compressed(pl->config.path);

    bool ok = true;
    stream_reader probe;
    probe.stream = stream;
    int c;
    // Skips to the first visible ASCII character, passing over blanks, line ends and a byte order
    // mark. For the bytes EF BB BF 0A 7B it stops at 7B, which is '{'.
    while ((c = probe.getc()) != -1 && !(c >= 33 && c <= 126))
    {
    }
    // A file with nothing visible in it counts as an empty playlist, not as a damaged one.
    if (c != -1)
    {
        // A JSON playlist is an object and so starts with '{'; any other character means the line
        // form.
        pl->old_format = c != '{';
        // The probe has taken a whole block from the stream, not just the characters it looked at.
        // Without the rewind the reader would miss the start of the file.
        intf_stream_rewind(stream);
        if (pl->old_format)
        {
            // A new reader is needed because the probe still holds buffered text from before the
            // rewind.
            stream_reader in;
            in.stream = stream;
            ok = read_legacy(pl, &in);
        }
        else
            ok = read_json(pl, stream);
    }
    // Closing does not release the stream object, which is freed on its own afterwards.
    intf_stream_close(stream);
    std::free(stream);
    return ok;
}

// Swaps the leading folder of a path: "/old/roms/a.zip" with bases "/old" and "/new" becomes
// "/new/roms/a.zip". Output is bounded by size and terminated, and it must not overlap the inputs.
void playlist_replace_base_path(char *out, size_t size, const char *path, const char *old_base,
                                const char *new_base)
{
    if (!out || !size)
        return;
    if (!path)
    {
        out[0] = '\0';
        return;
    }
    // A null or empty old base has length 0 and matches no path, so the path is then copied as it
    // is.
    size_t old_len = old_base ? std::strlen(old_base) : 0;
    // The base must end at a folder boundary: "/games" is no base of "/games2/x".
    bool matches = old_len && std::strncmp(path, old_base, old_len) == 0 &&
                   (path_char_is_slash(old_base[old_len - 1]) || path[old_len] == '\0' ||
                    path_char_is_slash(path[old_len]));
    if (!matches)
    {
        // A path outside the old base is kept unchanged, including its separators.
        strlcpy_vexa__(out, path, size);
        return;
    }
    strlcpy_vexa__(out, new_base ? new_base : "", size);
    strlcat_vexa__(out, path + old_len, size);
    // Separators take the platform's form.
    for (char *p = out; *p; p++)
        if (*p == '\\')
            *p = '/';
}

// Builds a second list and hands it over only when complete. On failure the new list is released
// and roms is untouched, so the caller still owns a valid old one. Empty elements are left out.
static bool rebase_list(string_list *roms, string_list **out, const char *old_base,
                        const char *new_base)
{
    string_list *fresh = string_list_new();
    if (!fresh)
        return false;
    union string_list_elem_attr attr;
    attr.i = 0;
    char buf[PLAYLIST_PATH_MAX];
    for (size_t i = 0; i < roms->size; i++)
    {
        if (str_empty(roms->elems[i].data))
            continue;
        playlist_replace_base_path(buf, sizeof(buf), roms->elems[i].data, old_base, new_base);
        if (!string_list_append(fresh, buf, attr))
        {
            string_list_free(fresh);
            return false;
        }
    }
    *out = fresh;
    return true;
}

// Loads the playlist and, with autofix_paths on, moves its paths from the base directory stored in
// the file to the configured one, then saves the result. The caller owns the returned playlist and
// releases it with playlist_free.
playlist_t *playlist_init(const playlist_config_t *config)
{
    if (!config)
        return nullptr;
    // Zeroed memory gives null strings, no entries and the default for each mode, so a setting the
    // file does not mention keeps its default.
    playlist_t *pl = (playlist_t *)std::calloc(1, sizeof(playlist_t));
    if (!pl)
        return nullptr;
    if (!playlist_config_copy(config, &pl->config) || !playlist_read_file(pl))
    {
        playlist_free(pl);
        return nullptr;
    }
    if (!pl->config.autofix_paths)
        return pl;
    const char *wanted = pl->config.base_content_directory;
    if (pl->base_content_directory && std::strcmp(pl->base_content_directory, wanted) == 0)
        return pl;

    // A file without a stored base gives no prefix to replace: its paths stay as they are and only
    // the base is recorded below.
    if (!str_empty(pl->base_content_directory))
    {
        // Points into the playlist, so the stored base may be freed only after the loop.
        const char *old_base = pl->base_content_directory;
        char buf[PLAYLIST_PATH_MAX];
        for (size_t i = 0; i < pl->count; i++)
        {
            playlist_entry *e = &pl->entries[i];
            if (!str_empty(e->path))
            {
                playlist_replace_base_path(buf, sizeof(buf), e->path, old_base, wanted);
                // The copy is made before the old path is freed, so each entry still owns a valid
                // string when the function gives up and frees the playlist.
                char *copy = strdup(buf);
                if (!copy)
                {
                    playlist_free(pl);
                    return nullptr;
                }
                std::free(e->path);
                e->path = copy;
            }
            if (e->subsystem_roms && e->subsystem_roms->size)
            {
                string_list *fresh = nullptr;
                if (!rebase_list(e->subsystem_roms, &fresh, old_base, wanted))
                {
                    playlist_free(pl);
                    return nullptr;
                }
                string_list_free(e->subsystem_roms);
                e->subsystem_roms = fresh;
            }
        }
    }
    char *copy = strdup(wanted);
    if (!copy)
    {
        playlist_free(pl);
        return nullptr;
    }
    std::free(pl->base_content_directory);
    pl->base_content_directory = copy;
    // Without this, playlist_write_file could return early and leave the file as it was. Its
    // result is not needed here: after a failed write the flag stays set, so a later write tries
    // again.
    pl->modified = true;
    playlist_write_file(pl);
    return pl;
}

namespace
{

// The older form keeps one field per line: a line break inside a field would shift every
// later field, so it is written as a space.
std::string legacy_field(const char *s)
{
    // Null becomes an empty line, so the entry keeps its six lines. Characters are replaced one
    // for one: "a\r\nb" gives "a", two spaces and "b".
    std::string out = s ? s : "";
    for (char &c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

bool write_legacy(const playlist_t *pl, intf_stream_t *stream)
{
    bool ok = true;
    for (size_t i = 0; i < pl->count && ok; i++)
    {
        const playlist_entry *e = &pl->entries[i];
        // The same order as the field table in read_legacy. The temporary strings live until the
        // call is over, so their pointers stay valid. Subsystem data has no place in this form.
        ok = intf_stream_printf(stream, "%s\n%s\n%s\n%s\n%s\n%s\n", legacy_field(e->path).c_str(),
                                legacy_field(e->label).c_str(), legacy_field(e->core_path).c_str(),
                                legacy_field(e->core_name).c_str(), legacy_field(e->crc32).c_str(),
                                legacy_field(e->db_name).c_str()) >= 0;
    }
    // Five lines, fewer than an entry has: that is how read_legacy knows where the entries end.
    // Their order must match the positions in read_legacy_metadata.
    if (ok)
        ok = intf_stream_printf(
                 stream,
                 "default_core_path = \"%s\"\ndefault_core_name = \"%s\"\nlabel_display_mode = "
                 "\"%d\"\nthumbnail_mode = \"%d|%d\"\nsort_mode = \"%d\"\n",
                 legacy_field(pl->default_core_path).c_str(),
                 legacy_field(pl->default_core_name).c_str(), pl->label_display_mode,
                 pl->right_thumbnail_mode, pl->left_thumbnail_mode, pl->sort_mode) >= 0;
    return ok;
}

// The caller passes comma as false for the last member of an object, since JSON allows no trailing
// comma. A null value is written as "".
void member_string(json_writer *w, int indent, const char *key, const char *value, bool comma)
{
    json_writer_add_spaces(w, indent);
    json_writer_add_string(w, key);
    json_writer_add_colon(w);
    json_writer_add_space(w);
    json_writer_add_string(w, value ? value : "");
    if (comma)
        json_writer_add_comma(w);
    json_writer_add_newline(w);
}

// Adds the comma in any case, so it must never write the last member of an object.
void member_int(json_writer *w, int indent, const char *key, int value)
{
    json_writer_add_spaces(w, indent);
    json_writer_add_string(w, key);
    json_writer_add_colon(w);
    json_writer_add_space(w);
    json_writer_printf(w, "%d", value);
    json_writer_add_comma(w);
    json_writer_add_newline(w);
}

// Writes the whole playlist as one object. The single calls are not checked; the result comes from
// json_writer_free at the end. Called with minify on for a compressed file.
bool write_json(const playlist_t *pl, intf_stream_t *stream, bool minify)
{
    json_writer *w = json_writer_open(json_writer_intf_stream_write_cb, stream);
    if (!w)
    {
        log_error("Failed to create JSON writer\n");
        return false;
    }
    if (minify)
        json_writer_set_options(w, JSON_WRITER_OPTION_MINIFY);
    json_writer_start_object(w);
    json_writer_add_newline(w);
    // on_member has no entry for this key, so it is skipped when the file is read back.
    member_string(w, 2, "version", "1.4", true);
    member_string(w, 2, "default_core_path", pl->default_core_path, true);
    member_string(w, 2, "default_core_name", pl->default_core_name, true);
    if (!str_empty(pl->base_content_directory))
        member_string(w, 2, "base_content_directory", pl->base_content_directory, true);
    member_int(w, 2, "label_display_mode", pl->label_display_mode);
    member_int(w, 2, "right_thumbnail_mode", pl->right_thumbnail_mode);
    member_int(w, 2, "left_thumbnail_mode", pl->left_thumbnail_mode);
    member_int(w, 2, "sort_mode", pl->sort_mode);

    json_writer_add_spaces(w, 2);
    json_writer_add_string(w, "items");
    json_writer_add_colon(w);
    json_writer_add_space(w);
    json_writer_start_array(w);
    json_writer_add_newline(w);
    for (size_t i = 0; i < pl->count; i++)
    {
        const playlist_entry *e = &pl->entries[i];
        json_writer_add_spaces(w, 4);
        json_writer_start_object(w);
        json_writer_add_newline(w);
        // Worked out before anything is written, because the comma after db_name depends on what
        // follows. With only ROMs present, db_name gets a comma, the two names are skipped and the
        // list closes the object without one.
        bool has_ident = !str_empty(e->subsystem_ident);
        bool has_name = !str_empty(e->subsystem_name);
        bool has_roms = e->subsystem_roms && e->subsystem_roms->size > 0;
        member_string(w, 6, "path", e->path, true);
        member_string(w, 6, "label", e->label, true);
        member_string(w, 6, "core_path", e->core_path, true);
        member_string(w, 6, "core_name", e->core_name, true);
        member_string(w, 6, "crc32", e->crc32, true);
        member_string(w, 6, "db_name", e->db_name, has_ident || has_name || has_roms);
        if (has_ident)
            member_string(w, 6, "subsystem_ident", e->subsystem_ident, has_name || has_roms);
        if (has_name)
            member_string(w, 6, "subsystem_name", e->subsystem_name, has_roms);
        if (has_roms)
        {
            json_writer_add_spaces(w, 6);
            json_writer_add_string(w, "subsystem_roms");
            json_writer_add_colon(w);
            json_writer_add_space(w);
            json_writer_start_array(w);
            json_writer_add_newline(w);
            for (size_t j = 0; j < e->subsystem_roms->size; j++)
            {
                json_writer_add_spaces(w, 8);
                const char *rom = e->subsystem_roms->elems[j].data;
                json_writer_add_string(w, rom ? rom : "");
                if (j + 1 < e->subsystem_roms->size)
                    json_writer_add_comma(w);
                json_writer_add_newline(w);
            }
            json_writer_add_spaces(w, 6);
            json_writer_end_array(w);
            json_writer_add_newline(w);
        }
        json_writer_add_spaces(w, 4);
        json_writer_end_object(w);
        // A comma goes between items, not after the last one.
        if (i + 1 < pl->count)
            json_writer_add_comma(w);
        json_writer_add_newline(w);
    }
    json_writer_add_spaces(w, 2);
    json_writer_end_array(w);
    json_writer_add_newline(w);
    json_writer_end_object(w);
    json_writer_add_newline(w);
    return json_writer_free(w);
}

} // namespace

bool playlist_write_file(playlist_t *pl)
{
    if (!pl)
        return false;
    // Even an unchanged list is written when the configured form differs from that of the file,
    // for example after compression was switched on.
    if (!pl->modified && pl->config.compress == pl->compressed &&
        pl->config.old_format == pl->old_format)
        return true;
    const char *path = pl->config.path;
    if (str_empty(path))
    {
        log_error("Failed to write to playlist file: %s\n", path);
        return false;
    }

    // Written beside the file and renamed over it, so that a failed write leaves the old file; a
    // link is followed to its target (the link stays), and a read-only file or one that is no
    // regular file is left as it is.
    char target[PLAYLIST_PATH_MAX];
    // Stays -1 unless the call below reports the permissions of an existing file.
    int mode = -1;
    enum filestream_status status = filestream_replace_target(path, target, sizeof(target), &mode);
    if (status != FILESTREAM_OK)
    {
        log_error("Failed to write to playlist file: %s (it %s)\n", path,
                  filestream_status_text(status));
        return false;
    }
    // Keeps the configured name for the final message; from here on path is the resolved target.
    const char *given = path;
    path = target;
    // Used as a character buffer with 48 bytes to spare for what the temporary name adds. It is
    // cut back to the real length once the name is known.
    std::string tmp(std::strlen(path) + 48, '\0');
    if (!filestream_temp_path(path, &tmp[0], tmp.size()))
    {
        log_error("Failed to write to playlist file: %s\n", path);
        return false;
    }
    tmp.resize(std::strlen(tmp.c_str()));
    intf_stream_t *stream = pl->config.compress
                                ? intf_stream_open_vzip(tmp.c_str(), VZIPSTREAM_MODE_WRITE)
                                : intf_stream_open_file(tmp.c_str(), FILESTREAM_ACCESS_WRITE);
    if (!stream)
    {
        log_error("Failed to write to playlist file: %s\n", path);
        return false;
    }
    // Serves both to minify the JSON and to record the form of the file after success.
    bool compressed_now = pl->config.compress;
    bool ok =
        pl->config.old_format ? write_legacy(pl, stream) : write_json(pl, stream, compressed_now);
    // The close stands first so that it runs even when writing failed. Its result counts, as
    // buffered data may only reach the file at this point.
    ok = intf_stream_close(stream) == 0 && ok;
    std::free(stream);
    // Done before the rename, so the new file already has the old permissions when it appears
    // under its final name.
    if (ok && mode >= 0)
        ok = ::chmod(tmp.c_str(), (mode_t)mode) == 0;
    // A file read only in part holds entries past its damage that this list never had: it is kept
    // aside under a name of its own rather than replaced.
    std::string aside;
    // If the old file has gone in the meantime, there is nothing to keep.
    if (ok && pl->damaged && path_is_valid(path))
    {
        aside.assign(std::strlen(path) + 96, '\0');
        ok = filestream_aside_path(path, &aside[0], aside.size());
        aside.resize(ok ? std::strlen(aside.c_str()) : 0);
        // An empty aside afterwards means that no file was moved, which the code below uses to
        // decide whether to report it or put it back.
        ok = ok && filestream_rename(path, aside.c_str()) == 0;
        if (!ok)
            aside.clear();
    }
    // Replaces the target in one step; the temporary name comes from the target's path, so both
    // are meant to lie in the same folder.
    if (ok)
        ok = filestream_rename(tmp.c_str(), path) == 0;
    // After success the new name of the damaged file is logged. If the last rename failed, the
    // damaged file is moved back to its old name.
    if (!aside.empty())
    {
        if (ok)
            log_warn("[Playlist]: The damaged playlist file was kept as: %s\n", aside.c_str());
        else
            filestream_rename(aside.c_str(), path);
    }
    if (!ok)
    {
        // Removes the unfinished file. The flags are not touched, so the playlist still counts as
        // changed and the next call tries again.
        filestream_delete(tmp.c_str());
        log_error("Failed to write to playlist file: %s\n", path);
        return false;
    }
    // From here the flags describe the file just written: a second call without changes returns
    // early, and the next real write replaces the file without putting it aside.
    pl->damaged = false;
    pl->old_format = pl->config.old_format;
    pl->modified = false;
    pl->compressed = compressed_now;
    log_info("[Playlist]: Written to playlist file: %s\n", given);
    return true;
}
