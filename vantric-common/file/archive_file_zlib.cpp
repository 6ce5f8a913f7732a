// The zip archive backend: end-of-central-directory search, one directory entry per step, and
// stored or deflated members decompressed whole in memory with their CRC-32 checked.
#include <file/archive_file.h>
#include <log/log.h>

#include <streams/file_stream.h>
#include <streams/trans_stream.h>

#include <cstdlib>
#include <cstring>

// Reads zip archives for the archive walk and offers the work as a table of functions,
// zip_archive_backend. The init function finds the end record, loads the whole directory into
// memory and hangs the state on walk->context; each iterate step then decodes one directory record
// and passes it to the callback. From inside that callback a member is decompressed by one init
// call and then by steps until they stop returning 0. The state holds one member at a time, so
// starting another releases the buffers of the one before.
#define ZIP_EOCD_SIG 0x06054B50u
#define ZIP_CDIR_SIG 0x02014B50u
#define ZIP_EOCD_SIZE 22
#define ZIP_CDIR_SIZE 46
#define ZIP_LOCAL_SIZE 30
#define ZIP_SEARCH_WINDOW 1024
/* Deflate cannot expand data by more than about 1032:1; a larger claim is forged. */
#define ZIP_MAX_RATIO 1032u

// Allocated in one block with the directory bytes right behind it, so freeing the state frees the
// directory as well. directory_entry is the cursor of the walk. current_stream is set only while a
// deflated member is being inflated; a stored member has none, and its result is compressed_data
// itself.
struct zip_archive_state
{
    struct archive_walk *state;
    uint8_t *directory;
    uint8_t *directory_entry;
    uint8_t *directory_end;
    void *current_stream;
    uint8_t *compressed_data;
    uint8_t *decompressed_data;
    uint32_t expected_crc;
    uint32_t expected_size;
    uint32_t method;
    char entry_name[ARCHIVE_PATH_MAX]; /* the member of the last directory step, for messages */
};

struct member_read_request
{
    char *output_path;
    char *member_name;
    void **result_buffer;
    int64_t result_size;
    bool found;
};

static uint16_t rd16(const uint8_t *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

static uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Continues a running CRC-32: start with 0 and pass the last result to go on with the next piece,
// which works because the value is inverted on entry and again on return. The table is built on
// the first call; entry 128, for example, is shifted down to 1 in seven rounds and the eighth
// makes it 0xEDB88320.
uint32_t zip_crc32_update(uint32_t crc, const uint8_t *data, uint32_t len)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready)
    {
        for (uint32_t i = 0; i < 256; i++)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (uint32_t i = 0; i < len; i++)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Each pointer is cleared as it is freed, so a second call finds nothing left to free. A
// handle->data taken from the member is invalid afterwards, unless zip_extract_cb has moved the
// buffer out.
static void zip_release_member(zip_archive_state *zip)
{
    if (zip->current_stream)
        zlib_inflate_backend.stream_free(zip->current_stream);
    zip->current_stream = nullptr;
    free(zip->compressed_data);
    zip->compressed_data = nullptr;
    free(zip->decompressed_data);
    zip->decompressed_data = nullptr;
}

static void zip_free(void *context)
{
    zip_archive_state *zip = (zip_archive_state *)context;
    if (!zip)
        return;
    zip_release_member(zip);
    free(zip);
}

static bool zip_read_at(RFILE *f, int64_t offset, void *buf, int64_t len)
{
    if (filestream_seek(f, offset, FILESTREAM_SEEK_START) < 0)
        return false;
    return filestream_read(f, buf, len) == len;
}

// Looks for the end record from the back of the file, window by window, and accepts a signature
// only if the record and its comment end exactly where the file ends. walk->context is set on
// success only, so a failure after the allocation frees the state here.
static int zip_parse_file_init(struct archive_walk *walk, const char *)
{
    int64_t size = walk->size;
    int64_t window = size < ZIP_SEARCH_WINDOW ? size : ZIP_SEARCH_WINDOW;
    if (window < ZIP_EOCD_SIZE)
        return -1;
    uint8_t buf[ZIP_SEARCH_WINDOW];
    int64_t start = size - window;
    int64_t found = -1;
    uint8_t eocd[ZIP_EOCD_SIZE];
    for (;;)
    {
        if (!zip_read_at(walk->file, start, buf, window))
            return -1;
        for (int64_t i = window - ZIP_EOCD_SIZE; i >= 0; i--)
        {
            if (rd32(buf + i) == ZIP_EOCD_SIG &&
                start + i + ZIP_EOCD_SIZE + rd16(buf + i + 20) == size)
            {
                found = start + i;
                memcpy(eocd, buf + i, ZIP_EOCD_SIZE);
                break;
            }
        }
        if (found >= 0 || start == 0)
            break;
        // The next window overlaps the last by 21 bytes, one less than the record, so a record
        // across the border is seen whole. With 5000 bytes the first window starts at 3976 and the
        // next at 3976 - 1024 + 21 = 2973, ending just before 3997.
        int64_t next = start - window + (ZIP_EOCD_SIZE - 1);
        start = next < 0 ? 0 : next;
    }
    if (found < 0)
        return -1;
    uint32_t dir_size = rd32(eocd + 12);
    uint32_t dir_offset = rd32(eocd + 16);
    // Both fields come from the file and are compared in 64 bits, where their sum cannot wrap;
    // this also bounds the allocation below by the file size.
    if ((int64_t)dir_size > size || (int64_t)dir_offset > size ||
        (int64_t)dir_offset + dir_size > size)
        return -1;
    zip_archive_state *zip = (zip_archive_state *)calloc(1, sizeof(zip_archive_state) + dir_size);
    if (!zip)
        return -1;
    zip->state = walk;
    zip->directory = (uint8_t *)(zip + 1);
    zip->directory_entry = zip->directory;
    zip->directory_end = zip->directory + dir_size;
    if (dir_size && !zip_read_at(walk->file, dir_offset, zip->directory, dir_size))
    {
        free(zip);
        return -1;
    }
    walk->entry_count = rd16(eocd + 10);
    walk->context = zip;
    return 0;
}

// Gives 1 after an entry, 0 at the end or when the callback stops the walk, and -1 for a bad
// record. Fewer than 46 bytes left or another signature counts as the end.
static int zip_parse_file_iterate_step(void *context, const char *valid_exts, void *userdata,
                                       archive_entry_cb cb)
{
    zip_archive_state *zip = (zip_archive_state *)context;
    struct archive_walk_data *data = (struct archive_walk_data *)userdata;
    if (!zip)
        return -1;
    uint8_t *e = zip->directory_entry;
    if (e < zip->directory || zip->directory_end - e < ZIP_CDIR_SIZE || rd32(e) != ZIP_CDIR_SIG)
        return 0;
    uint32_t name_len = rd16(e + 28);
    // The fixed part is followed by name, extra field and comment: lengths of 10, 24 and 0 make a
    // record of 80 bytes, which is how far the cursor moves.
    uint32_t record = ZIP_CDIR_SIZE + name_len + rd16(e + 30) + rd16(e + 32);
    if (name_len >= ARCHIVE_PATH_MAX)
        return -1;
    if ((int64_t)record > zip->directory_end - e)
        return -1; /* a record running past the directory */
    char name[ARCHIVE_PATH_MAX];
    memcpy(name, e + ZIP_CDIR_SIZE, name_len);
    name[name_len] = '\0';
    uint32_t crc = rd32(e + 16);
    memcpy(zip->entry_name, name, name_len + 1);
    if (data)
    {
        memcpy(data->entry_name, name, name_len + 1);
        data->crc = crc;
    }
    if (cb && cb(name, valid_exts, rd32(e + 42), rd16(e + 10), rd32(e + 20), rd32(e + 24), crc,
                 userdata) == 0)
        return 0;
    zip->directory_entry = e + record;
    return 1;
}

/* A member whose data does not give the CRC-32 its directory names is damaged: it is refused, and
   the log says which one. */
static bool zip_crc_matches(const zip_archive_state *zip, const uint8_t *data, uint32_t size,
                            uint32_t want)
{
    uint32_t got = zip_crc32_update(0, data, size);
    if (got == want)
        return true;
    log_error("[Archive]: \"%s\" is damaged: its data gives CRC-32 0x%08X, the archive says "
              "0x%08X; it is not "
              "used.\n",
              zip->entry_name, (unsigned)got, (unsigned)want);
    return false;
}

// Loads the compressed bytes and prepares the result. A stored member is finished here after its
// CRC check; a deflated one gets a stream that the step function runs. On false the member's
// buffers are gone and handle->data is null.
static bool zip_entry_decompress_init(void *context, struct archive_member_data *handle,
                                      uint32_t offset, unsigned method, uint32_t csize,
                                      uint32_t size, uint32_t crc)
{
    zip_archive_state *zip = (zip_archive_state *)context;
    zip_release_member(zip);
    handle->data = nullptr;
    RFILE *f = zip->state->file;
    int64_t file_size = zip->state->size;
    if (method != 0 && method != 8)
        return false;
    if (method == 0 && csize != size)
        return false;
    // The 64-bit product cannot wrap. 100 compressed bytes may claim at most 100 * 1032 + 1024 =
    // 104224.
    if (method == 8 && (uint64_t)size > (uint64_t)csize * ZIP_MAX_RATIO + 1024)
        return false;
    uint8_t local[4];
    if ((int64_t)offset + ZIP_LOCAL_SIZE > file_size ||
        !zip_read_at(f, (int64_t)offset + 26, local, 4))
        return false;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data start comes from them: offset 0 with lengths 8 and 0 gives 38.
    int64_t data_at = (int64_t)offset + ZIP_LOCAL_SIZE + rd16(local) + rd16(local + 2);
    if (data_at + csize > file_size)
        return false;
    // At least one byte is allocated because an empty member still needs a non-null pointer: null
    // means failure to the step function.
    zip->compressed_data = (uint8_t *)malloc(csize ? csize : 1);
    if (!zip->compressed_data || (csize && !zip_read_at(f, data_at, zip->compressed_data, csize)))
    {
        zip_release_member(zip);
        return false;
    }
    zip->expected_crc = crc;
    zip->expected_size = size;
    zip->method = method;
    if (method == 0)
    {
        if (!zip_crc_matches(zip, zip->compressed_data, csize, crc))
        {
            zip_release_member(zip);
            return false;
        }
        handle->data = zip->compressed_data;
        return true;
    }
    zip->current_stream = zlib_inflate_backend.stream_new();
    zip->decompressed_data = (uint8_t *)malloc(size ? size : 1);
    if (!zip->current_stream || !zip->decompressed_data)
    {
        zip_release_member(zip);
        return false;
    }
    // Negative window bits tell zlib to expect raw deflate data without its own header, which is
    // how zip stores it.
    zlib_inflate_backend.define(zip->current_stream, "window_bits", (uint32_t)-15);
    zlib_inflate_backend.set_in(zip->current_stream, zip->compressed_data, csize);
    zlib_inflate_backend.set_out(zip->current_stream, zip->decompressed_data, size);
    return true;
}

static int zip_entry_decompress_step(void *context, struct archive_member_data *handle)
{
    zip_archive_state *zip = (zip_archive_state *)context;
    if (!zip->current_stream)
        return handle->data ? 1 : -1;
    uint32_t rd = 0, wn = 0;
    enum trans_stream_status st = TRANS_STATUS_FAILED;
    bool ok = zlib_inflate_backend.trans(zip->current_stream, false, &rd, &wn, &st);
    if (ok && st == TRANS_STATUS_DONE)
    {
        /* The whole member must have come out, and with the CRC the directory names. */
        zlib_inflate_backend.stream_free(zip->current_stream);
        zip->current_stream = nullptr;
        free(zip->compressed_data);
        zip->compressed_data = nullptr;
        if (wn != zip->expected_size)
            log_error("[Archive]: \"%s\" is damaged: it inflates to %u bytes, the archive says %u; "
                      "it is not used.\n",
                      zip->entry_name, (unsigned)wn, (unsigned)zip->expected_size);
        if (wn != zip->expected_size ||
            !zip_crc_matches(zip, zip->decompressed_data, zip->expected_size, zip->expected_crc))
        {
            zip_release_member(zip);
            return -1;
        }
        handle->data = zip->decompressed_data;
        return 1;
    }
    // Another round is asked for only if bytes went in or came out; a stream that makes no
    // progress ends here as a failure instead of looping for good.
    if (ok && st == TRANS_STATUS_MORE && (rd || wn))
        return 0;
    zip_release_member(zip);
    return -1;
}

static int zip_extract_cb(const char *name, const char *, uint32_t offset, unsigned method,
                          uint32_t csize, uint32_t size, uint32_t crc, void *userdata)
{
    struct archive_walk_data *data = (struct archive_walk_data *)userdata;
    struct member_read_request *req = (struct member_read_request *)data->callback_data;
    size_t n = strlen(name);
    if (n && (name[n - 1] == '/' || name[n - 1] == '\\'))
        return 1;
    if (strcmp(name, req->member_name) != 0)
        return 1;
    data->walk->backend = &zip_archive_backend;
    zip_archive_state *zip = (zip_archive_state *)data->walk->context;
    struct archive_member_data handle = {};
    bool ok = zip_entry_decompress_init(zip, &handle, offset, method, csize, size, crc);
    if (ok)
    {
        int r;
        while ((r = zip_entry_decompress_step(zip, &handle)) == 0)
        {
        }
        ok = r == 1;
    }
    req->found = true;
    if (!ok)
        return 0;
    if (req->output_path)
    {
        if (!filestream_write_file(req->output_path, handle.data, size))
        {
            req->found = false;
            return -1;
        }
        req->result_size = 0;
        return 0;
    }
    *req->result_buffer = handle.data;
    // The buffer now belongs to the caller, so the state has to forget it; otherwise zip_free
    // would release it at the end of the walk. Which of the two pointers it is depends on whether
    // the member was stored.
    if (handle.data == zip->compressed_data)
        zip->compressed_data = nullptr;
    else
        zip->decompressed_data = nullptr;
    req->result_size = size;
    return 0;
}

// With out_path the member goes to that file and *buf stays null; otherwise *buf receives a buffer
// the caller frees, and the result is its size. A member that is not found gives -1.
static int64_t zip_file_read(const char *archive, const char *member, void **buf,
                             const char *out_path)
{
    if (!archive || !member || (!buf && !out_path))
        return -1;
    if (buf)
        *buf = nullptr;
    struct member_read_request req = {};
    void *dummy = nullptr;
    req.output_path = out_path ? strdup(out_path) : nullptr;
    req.member_name = strdup(member);
    req.result_buffer = buf ? buf : &dummy;
    struct archive_walk_data *data = (struct archive_walk_data *)calloc(1, sizeof(*data));
    int64_t result = -1;
    if (data && req.member_name)
    {
        data->callback_data = &req;
        bool ok = file_archive_walk(archive, nullptr, zip_extract_cb, data);
        if (ok && req.found)
        {
            if (!out_path && !*req.result_buffer)
                result = -1; /* found but unreadable */
            else
                result = req.result_size;
        }
    }
    free(dummy);
    free(data);
    free(req.output_path);
    free(req.member_name);
    return result;
}

// The initialisers go by position, so they have to keep the order of the struct's fields.
const struct file_archive_backend zip_archive_backend = {
    zip_parse_file_init,
    zip_parse_file_iterate_step,
    zip_free,
    zip_entry_decompress_init,
    zip_entry_decompress_step,
    zip_crc32_update,
    zip_file_read,
    "zlib",
};
