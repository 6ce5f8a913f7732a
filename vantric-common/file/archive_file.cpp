// Archive walks and the operations built on them: listing, extraction, CRC lookup, split paths.
#include <file/archive_file.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>
#include <streams/file_stream.h>
#include <string/stdstring.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

// Walks an archive entry by entry and hands the entries to a callback; listing, extraction, CRC
// and size lookup are all callbacks on that walk. The public functions put their list or request
// into an archive_walk_data and call file_archive_walk, which repeats file_archive_parse_step
// until the walk is closed. The step stores the current walk in that data, so a callback can reach
// the backend and its context. A path may name a member after a delimiter, which is cut off before
// the backend is chosen and the file opened.
static void archive_cut_delim(char *buf, const char *path)
{
    strlcpy_vexa__(buf, path, ARCHIVE_PATH_MAX);
    char *delim = (char *)path_get_archive_delim(buf);
    if (delim)
        *delim = '\0';
}

// The extension of the archive's base name picks the backend, without regard to case:
// "/roms/set.APK" gives "APK" and so the zip backend. A null path, a name without a dot or another
// extension gives null. The member part is cut first, since its own extension would otherwise be
// the one found.
const struct file_archive_backend *file_archive_find_backend(const char *path)
{
    if (!path)
        return nullptr;
    char buf[ARCHIVE_PATH_MAX];
    archive_cut_delim(buf, path);
    const char *base = path_basename(buf);
    const char *dot = base ? strrchr(base, '.') : nullptr;
    if (!dot)
        return nullptr;
    if (strcasecmp(dot + 1, "zip") == 0 || strcasecmp(dot + 1, "apk") == 0)
        return &zip_archive_backend;
    return nullptr;
}

// Fills the walk and lets the backend read its directory; 0 means ready, -1 failed. A failure in
// parse_init leaves walk->file open for the closing part of file_archive_parse_step, so a direct
// caller has to close it itself.
int file_archive_open(struct archive_walk *walk, const char *path)
{
    char buf[ARCHIVE_PATH_MAX];
    archive_cut_delim(buf, path);
    walk->backend = file_archive_find_backend(buf);
    if (!walk->backend)
        return -1;
    walk->file = filestream_open(buf, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!walk->file)
        return -1;
    walk->size = filestream_get_size(walk->file);
    walk->entry_count = 0;
    walk->entries_done = 0;
    return walk->backend->parse_init(walk, buf);
}

// One turn of a state machine that returns 0 while another call is needed and -1 once everything
// is released. An archive of two entries read to its end takes five calls: one opens it, two visit
// the entries, one meets the end and one closes.
int file_archive_parse_step(struct archive_walk *walk, bool *ok, const char *path,
                            const char *valid_exts, archive_entry_cb cb,
                            struct archive_walk_data *userdata)
{
    switch (walk->type)
    {
        case ARCHIVE_WALK_OPEN:
            if (file_archive_open(walk, path) == 0)
            {
                if (userdata)
                {
                    userdata->walk = walk;
                    strlcpy_vexa__(userdata->archive_path, path, ARCHIVE_PATH_MAX);
                }
                walk->type = ARCHIVE_WALK_ITERATE;
                return 0;
            }
            walk->type = ARCHIVE_WALK_CLOSE_ERROR;
            break;
        case ARCHIVE_WALK_ITERATE:
        {
            int r = walk->backend->parse_step(walk->context, valid_exts, userdata, cb);
            if (r == 1)
                walk->entries_done++;
            else if (r == -1)
                walk->type = ARCHIVE_WALK_CLOSE_ERROR;
            else
                walk->type = ARCHIVE_WALK_CLOSE;
            // Even an ended walk returns 0 here; the next call then takes the default case and
            // reaches the release code below, whereas a failed open gets there in the same call.
            return 0;
        }
        default:
            break;
    }
    if (walk->type == ARCHIVE_WALK_CLOSE_ERROR && ok)
        *ok = false;
    if (walk->context && walk->backend)
        walk->backend->parse_free(walk->context);
    walk->context = nullptr;
    if (walk->file)
        filestream_close(walk->file);
    walk->file = nullptr;
    if (userdata)
        userdata->walk = nullptr;
    return -1;
}

bool file_archive_walk(const char *path, const char *valid_exts, archive_entry_cb cb,
                       struct archive_walk_data *userdata)
{
    struct archive_walk walk = {};
    walk.type = ARCHIVE_WALK_OPEN;
    bool ok = true;
    while (file_archive_parse_step(&walk, &ok, path, valid_exts, cb, userdata) != -1)
    {
    }
    // A callback that stops the walk by returning 0 still counts as success; a failed open or a
    // backend error gives false.
    return ok;
}

static bool archive_is_dir_name(const char *name)
{
    size_t n = strlen(name);
    return n && (name[n - 1] == '/' || name[n - 1] == '\\');
}

// Works on the base name, so a dot in a directory does not count: "v1.2/readme" gives an empty
// extension, "a/b.tar.gz" gives "gz".
static const char *archive_entry_ext(const char *name)
{
    const char *base = path_basename(name);
    const char *dot = base ? strrchr(base, '.') : nullptr;
    return dot ? dot + 1 : "";
}

// Without valid_exts directories are listed too and the attribute stays 0; with it they are passed
// over and matches are marked PATH_ENTRY_IN_ARCHIVE. A name that does not match returns -1, which
// the zip step treats like 1, since only 0 stops it.
static int file_archive_list_cb(const char *name, const char *valid_exts, uint32_t, unsigned,
                                uint32_t, uint32_t, uint32_t, void *userdata)
{
    struct archive_walk_data *data = (struct archive_walk_data *)userdata;
    union string_list_elem_attr attr;
    attr.i = 0;
    if (valid_exts)
    {
        if (archive_is_dir_name(name))
            return 1;
        struct string_list *exts = string_split(valid_exts, "|");
        if (!exts)
            return 0;
        bool match = string_list_find_elem_prefix(exts, ".", archive_entry_ext(name));
        string_list_free(exts);
        if (!match)
            return -1;
        attr.i = PATH_ENTRY_IN_ARCHIVE;
    }
    return string_list_append(data->list, name, attr) ? 1 : 0;
}

bool file_archive_fill_file_list(struct string_list *list, const char *path, const char *valid_exts)
{
    if (!list || !string_list_init(list))
        return false;
    struct archive_walk_data *data = (struct archive_walk_data *)calloc(1, sizeof(*data));
    if (!data)
        return false;
    data->list = list;
    bool ok = file_archive_walk(path, valid_exts, file_archive_list_cb, data);
    free(data);
    return ok;
}

// Unlike file_archive_fill_file_list this gives a new list or null: a failed walk frees the
// partial list. The caller frees the result with string_list_free.
struct string_list *file_archive_get_file_list(const char *path, const char *valid_exts)
{
    struct string_list *list = string_list_new();
    if (!list)
        return nullptr;
    struct archive_walk_data *data = (struct archive_walk_data *)calloc(1, sizeof(*data));
    if (!data)
    {
        string_list_free(list);
        return nullptr;
    }
    data->list = list;
    bool ok = file_archive_walk(path, valid_exts, file_archive_list_cb, data);
    free(data);
    if (!ok)
    {
        string_list_free(list);
        return nullptr;
    }
    return list;
}

/* Decompresses the entry through the walk's backend; the data stays owned by the context. */
static bool archive_decompress(struct archive_walk_data *data, struct archive_member_data *handle,
                               uint32_t offset, unsigned method, uint32_t csize, uint32_t size,
                               uint32_t crc)
{
    const struct file_archive_backend *b = data->walk->backend;
    if (!b->decompress_init(data->walk->context, handle, offset, method, csize, size, crc))
        return false;
    int r;
    // A step gives 0 to be called again, 1 when handle->data is complete and a negative value on
    // failure.
    while ((r = b->decompress_step(data->walk->context, handle)) == 0)
    {
    }
    return r == 1;
}

// Writes the first entry whose extension is in data->ext and, if the archive path names a member,
// whose name equals it without regard to case. That entry returns 0 whether or not the write
// worked; data->extracted tells file_archive_extract_first which it was.
static int file_archive_extract_cb(const char *name, const char *, uint32_t offset, unsigned method,
                                   uint32_t csize, uint32_t size, uint32_t crc, void *userdata)
{
    struct archive_walk_data *data = (struct archive_walk_data *)userdata;
    if (archive_is_dir_name(name))
        return 1;
    if (!data->ext || string_list_find_elem(data->ext, archive_entry_ext(name)) == 0)
        return 1;
    const char *delim = path_get_archive_delim(data->archive_path);
    if (delim && strcasecmp(data->entry_name, delim + 1) != 0)
        return 1;
    char target[ARCHIVE_PATH_MAX];
    // Directories inside the archive are dropped: "a/b/c.bin" is written as "c.bin". A base name
    // that is empty, "." or ".." names no file, so the walk ends with nothing extracted.
    const char *base = path_basename(name);
    if (!base || !*base || strcmp(base, ".") == 0 || strcmp(base, "..") == 0)
        return 0;
    if (data->target_directory)
        fill_pathname_join(target, data->target_directory, base, sizeof(target));
    else
    {
        // Without a target directory the file lands beside the archive; the member part has to be
        // cut first, or the name would be resolved against a path that still holds it.
        char archive[ARCHIVE_PATH_MAX];
        archive_cut_delim(archive, data->archive_path);
        fill_pathname_resolve_relative(target, archive, base, sizeof(target));
    }
    struct archive_member_data handle = {};
    if (archive_decompress(data, &handle, offset, method, csize, size, crc) &&
        filestream_write_file(target, handle.data, size))
    {
        data->extracted = true;
        free(data->extracted_path);
        data->extracted_path = strdup(target);
    }
    return 0;
}

bool file_archive_extract_first(const char *archive_path, const char *valid_exts,
                                const char *extraction_dir, char *out_path, unsigned out_size)
{
    struct archive_walk_data *data = (struct archive_walk_data *)calloc(1, sizeof(*data));
    if (!data)
        return false;
    data->ext = string_split(valid_exts ? valid_exts : "", "|");
    data->target_directory = extraction_dir;
    bool ok =
        data->ext && file_archive_walk(archive_path, valid_exts, file_archive_extract_cb, data);
    ok = ok && data->extracted;
    if (ok && data->extracted_path && out_path && out_size)
        strlcpy_vexa__(out_path, data->extracted_path, out_size);
    string_list_free(data->ext);
    free(data->extracted_path);
    free(data);
    return ok;
}

struct archive_crc_request
{
    const char *member;
    uint32_t crc;
    bool found;
};

// Without a member in the request the first entry visited answers. Names must match exactly here,
// while extraction ignores case.
static int archive_crc_cb(const char *name, const char *, uint32_t, unsigned, uint32_t, uint32_t,
                          uint32_t crc, void *userdata)
{
    struct archive_walk_data *data = (struct archive_walk_data *)userdata;
    struct archive_crc_request *req = (struct archive_crc_request *)data->callback_data;
    if (req->member && strcmp(name, req->member) != 0)
        return 1;
    req->crc = crc;
    req->found = true;
    return 0;
}

struct archive_size_request
{
    const char *member;
    uint64_t size;
    bool found;
};

static int archive_size_cb(const char *name, const char *, uint32_t, unsigned, uint32_t,
                           uint32_t size, uint32_t, void *userdata)
{
    struct archive_walk_data *data = (struct archive_walk_data *)userdata;
    struct archive_size_request *req = (struct archive_size_request *)data->callback_data;
    if (!req->member || strcmp(name, req->member) != 0)
        return 1;
    req->size = size;
    req->found = true;
    return 0;
}

// Needs a path that names a member. The walk's own result is ignored, as req.found alone tells
// whether the callback met the member, and *size stays untouched when it did not.
bool file_archive_get_file_size(const char *path, uint64_t *size)
{
    const char *delim = path ? path_get_archive_delim(path) : nullptr;
    if (!delim || !size)
        return false;
    struct archive_walk_data *data = (struct archive_walk_data *)calloc(1, sizeof(*data));
    if (!data)
        return false;
    struct archive_size_request req = {delim + 1, 0, false};
    data->callback_data = &req;
    file_archive_walk(path, nullptr, archive_size_cb, data);
    free(data);
    if (req.found)
        *size = req.size;
    return req.found;
}

// Reads the CRC that the archive's directory records, without decompressing anything. A 0 means
// not found or failed, but it is also the CRC-32 of empty data.
uint32_t file_archive_get_file_crc32(const char *path)
{
    if (!path)
        return 0;
    const char *delim = path_get_archive_delim(path);
    struct archive_crc_request req = {delim ? delim + 1 : nullptr, 0, false};
    struct archive_walk_data *data = (struct archive_walk_data *)calloc(1, sizeof(*data));
    if (!data)
        return 0;
    data->callback_data = &req;
    file_archive_walk(path, nullptr, archive_crc_cb, data);
    free(data);
    return req.found ? req.crc : 0;
}

struct string_list *file_archive_split_path(const char *path)
{
    if (!path)
        return nullptr;
    struct string_list *list = string_list_new();
    if (!list)
        return nullptr;
    union string_list_elem_attr attr;
    attr.i = 0;
    const char *delim = path_get_archive_delim(path);
    bool ok;
    if (delim)
    {
        ok = string_list_append_n(list, path, (size_t)(delim - path), attr);
        if (ok && delim[1])
            ok = string_list_append(list, delim + 1, attr);
    }
    else
        ok = string_list_append(list, path, attr);
    if (!ok)
    {
        string_list_free(list);
        return nullptr;
    }
    return list;
}

// Only a path that splits in two, archive and member, reaches the backend. With the zip backend a
// buffer left in *buf comes from malloc and belongs to the caller.
int64_t file_archive_compressed_read(const char *path, void **buf, const char *out_path)
{
    if (buf)
        *buf = nullptr;
    struct string_list *parts = file_archive_split_path(path);
    if (!parts)
        return -1;
    int64_t r = -1;
    if (parts->size == 2)
    {
        const struct file_archive_backend *b = file_archive_find_backend(parts->elems[0].data);
        if (b)
            r = b->compressed_read(parts->elems[0].data, parts->elems[1].data, buf, out_path);
    }
    string_list_free(parts);
    return r;
}
