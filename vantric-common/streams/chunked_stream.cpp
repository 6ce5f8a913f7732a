// The chunked compressed "#VZIPv" stream over a file stream. Header sizes and chunk lengths
// are checked against the file before anything is allocated from them.
#include <streams/chunked_stream.h>

#include <file/file_path.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>
#include <streams/trans_stream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

/* Deflate expands at most about 1032:1; a header claiming more than that is forged. */
#define VZIP_MAX_RATIO 1032u
// Largest chunk size a header may name, 16 MiB. The output buffer is sized as a chunk plus a
// quarter, so this holds it to 20 MiB however large the declared total is.
#define VZIP_MAX_CHUNK (16u << 20)

// State of one open stream, which is either writing, reading compressed data, or reading a plain
// file; in the last case the codec states and both buffers stay null. size counts uncompressed
// bytes: the declared total when reading, the bytes accepted so far when writing. in_buf holds raw
// data when writing and a deflated chunk when reading, out_buf the result of the conversion.
struct vzipstream
{
    uint64_t size;
    uint64_t position;
    RFILE *file;
    const trans_stream_backend *compressor;
    void *compressor_state;
    const trans_stream_backend *decompressor;
    void *decompressor_state;
    uint8_t *in_buf;
    uint8_t *out_buf;
    uint32_t in_capacity;
    // Bytes waiting in in_buf to be compressed; reading leaves it at 0.
    uint32_t in_fill;
    uint32_t out_capacity;
    // Bytes from out_pos up to out_fill are inflated but not yet handed out. Once the two are
    // equal, the next read has to fetch a chunk.
    uint32_t out_pos;
    uint32_t out_fill;
    uint32_t chunk_size;
    bool compressed;
    bool writing;
    // Set by vzip_read_header, then used by vzip_read_chunk to check that a chunk ends inside the
    // file.
    int64_t file_size;
};

// Shifting fixes the byte order whatever the machine's own is: 0x00020000 is stored as 00 00 02
// 00.
static void put_le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

static uint32_t get_le32(const uint8_t *p)
{
    // The casts come before the shifts because p[3] << 24 on a promoted int could run into the
    // sign bit.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// After the eight leading bytes come the chunk size at offset 8 and the 64-bit uncompressed total
// at 12, low half first. It runs at open, while the total is still 0, and again from
// vzipstream_close once the total is known.
static bool vzip_write_header(vzipstream_t *s)
{
    uint8_t h[VZIPSTREAM_HEADER_SIZE];
    memcpy(h, "#VZIPv", 6);
    h[6] = 1;
    h[7] = '#';
    put_le32(h + 8, s->chunk_size);
    put_le32(h + 12, (uint32_t)s->size);
    put_le32(h + 16, (uint32_t)(s->size >> 32));
    // The seek lets this run after chunks were written. The write then leaves the position just
    // past the header, where the first chunk belongs.
    if (filestream_seek(s->file, 0, FILESTREAM_SEEK_START) < 0)
        return false;
    return filestream_write(s->file, h, VZIPSTREAM_HEADER_SIZE) == VZIPSTREAM_HEADER_SIZE;
}

// Decides whether the file is compressed or plain. A file that is too short or lacks the leading
// bytes is served as it is; one that has them but carries unusable fields makes the open fail
// instead of being read as plain. An empty file fails too.
static bool vzip_read_header(vzipstream_t *s)
{
    uint8_t h[VZIPSTREAM_HEADER_SIZE];
    int64_t n = filestream_read(s->file, h, VZIPSTREAM_HEADER_SIZE);
    if (n <= 0)
        return false;
    s->file_size = filestream_get_size(s->file);
    if (n == VZIPSTREAM_HEADER_SIZE && memcmp(h, "#VZIPv", 6) == 0 && h[6] == 1 && h[7] == '#')
    {
        uint32_t chunk = get_le32(h + 8);
        uint64_t total = get_le32(h + 12) | ((uint64_t)get_le32(h + 16) << 32);
        if (!chunk || !total || chunk > VZIP_MAX_CHUNK)
            return false;
        uint64_t payload = s->file_size > VZIPSTREAM_HEADER_SIZE
                               ? (uint64_t)s->file_size - VZIPSTREAM_HEADER_SIZE
                               : 0;
        // With a payload of 100 bytes the largest total let through is 104231, as 104232 / 1032 is
        // 101. Dividing the total avoids a product that could overflow.
        if (total / VZIP_MAX_RATIO > payload)
            return false;
        s->chunk_size = chunk;
        s->size = total;
        s->compressed = true;
        return true;
    }
    // The probe above consumed bytes that are content in a plain file.
    filestream_seek(s->file, 0, FILESTREAM_SEEK_START);
    s->size = (uint64_t)(s->file_size < 0 ? 0 : s->file_size);
    s->compressed = false;
    return true;
}

// Works at whatever stage vzipstream_open gave up, since calloc left everything not yet set at
// null.
static void vzip_free(vzipstream_t *s)
{
    if (s->compressor_state)
        s->compressor->stream_free(s->compressor_state);
    if (s->decompressor_state)
        s->decompressor->stream_free(s->decompressor_state);
    free(s->in_buf);
    free(s->out_buf);
    if (s->file)
        filestream_close(s->file);
    free(s);
}

vzipstream_t *vzipstream_open(const char *path, unsigned mode)
{
    if (!path || !*path || (mode != VZIPSTREAM_MODE_READ && mode != VZIPSTREAM_MODE_WRITE))
        return nullptr;
    if (mode == VZIPSTREAM_MODE_READ && !path_is_valid(path))
        return nullptr;
    vzipstream_t *s = (vzipstream_t *)calloc(1, sizeof(vzipstream_t));
    if (!s)
        return nullptr;
    s->chunk_size = VZIPSTREAM_CHUNK_SIZE;
    s->writing = mode == VZIPSTREAM_MODE_WRITE;
    if (s->writing)
    {
        s->compressed = true;
        s->file = filestream_open(path, FILESTREAM_ACCESS_WRITE, FILESTREAM_HINT_NONE);
        // Reserves the header's place with a total of 0. vzip_read_header refuses that total, so a
        // file whose header was never rewritten does not pass for a complete one.
        if (!s->file || !vzip_write_header(s))
        {
            vzip_free(s);
            return nullptr;
        }
        s->compressor = &zlib_deflate_backend;
        s->compressor_state = s->compressor->stream_new();
        if (!s->compressor_state)
        {
            vzip_free(s);
            return nullptr;
        }
        s->compressor->define(s->compressor_state, "level", 6);
        s->in_capacity = s->chunk_size;
        // Data that does not compress comes out slightly longer than it went in, so one chunk of
        // room would not be enough.
        s->out_capacity = s->chunk_size * 2;
    }
    else
    {
        s->file = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
        if (!s->file || !vzip_read_header(s))
        {
            vzip_free(s);
            return nullptr;
        }
        // A plain file needs neither inflater nor buffers: vzipstream_read goes straight to the
        // file.
        if (!s->compressed)
            return s;
        s->decompressor = &zlib_inflate_backend;
        s->decompressor_state = s->decompressor->stream_new();
        if (!s->decompressor_state)
        {
            vzip_free(s);
            return nullptr;
        }
        /* A chunk inflates to at most the chunk size and never past the declared total, and
         * its compressed form lies in the file: the buffers follow what the file can hold,
         * not the chunk size its header claims (the input buffer grows for a longer chunk). */
        uint64_t out = s->size < s->chunk_size ? s->size : s->chunk_size;
        uint64_t payload = (uint64_t)s->file_size - VZIPSTREAM_HEADER_SIZE;
        uint64_t in = (uint64_t)s->chunk_size * 2;
        if (payload < in)
            in = payload;
        // calloc may return null for 0 bytes, which the check below would take for a failed
        // allocation.
        s->in_capacity = (uint32_t)(in ? in : 1);
        // A total of 1000 in chunks of 400 gives a 500 byte buffer; a total of 100 gives 125.
        s->out_capacity = (uint32_t)(out + out / 4);
    }
    s->in_buf = (uint8_t *)calloc(s->in_capacity, 1);
    s->out_buf = (uint8_t *)calloc(s->out_capacity, 1);
    if (!s->in_buf || !s->out_buf)
    {
        vzip_free(s);
        return nullptr;
    }
    return s;
}

// Compresses what in_buf holds into one self-contained chunk: a four byte length, then the
// deflated data. vzip_read_chunk relies on that form.
static bool vzip_write_chunk(vzipstream_t *s)
{
    uint32_t rd = 0, wn = 0;
    trans_stream_status st = TRANS_STATUS_FAILED;
    s->compressor->set_in(s->compressor_state, s->in_buf, s->in_fill);
    s->compressor->set_out(s->compressor_state, s->out_buf, s->out_capacity);
    // Input left over would be missing from the file while size already counts it, so a partly
    // consumed buffer is a failure.
    if (!s->compressor->trans(s->compressor_state, true, &rd, &wn, &st) || rd != s->in_fill ||
        wn == 0 || wn > s->out_capacity)
        return false;
    uint8_t len[4];
    put_le32(len, wn);
    if (filestream_write(s->file, len, 4) != 4 || filestream_write(s->file, s->out_buf, wn) != wn)
        return false;
    s->in_fill = 0;
    return true;
}

// Loads the next chunk into out_buf. The file must be positioned at a chunk's length field, which
// holds after the header and after each chunk read in full.
static bool vzip_read_chunk(vzipstream_t *s)
{
    uint8_t len_bytes[4];
    if (filestream_read(s->file, len_bytes, 4) != 4)
        return false;
    uint32_t len = get_le32(len_bytes);
    // Taken after the length was read, so file_size - here is what remains for the data: in a 1000
    // byte file with a length field at 600, here is 604 and len may be at most 396.
    int64_t here = filestream_tell(s->file);
    /* A chunk must lie inside the file. */
    if (len == 0 || here < 0 || (int64_t)len > s->file_size - here)
        return false;
    if (len > s->in_capacity)
    {
        // Nothing is copied over, as the old contents are used up. Allocating before freeing
        // leaves the stream with its old buffer on failure.
        uint8_t *grown = (uint8_t *)calloc(len, 1);
        if (!grown)
            return false;
        free(s->in_buf);
        s->in_buf = grown;
        s->in_capacity = len;
    }
    if (filestream_read(s->file, s->in_buf, len) != len)
        return false;
    uint32_t rd = 0, wn = 0;
    trans_stream_status st = TRANS_STATUS_FAILED;
    s->decompressor->set_in(s->decompressor_state, s->in_buf, len);
    s->decompressor->set_out(s->decompressor_state, s->out_buf, s->out_capacity);
    bool ok = s->decompressor->trans(s->decompressor_state, true, &rd, &wn, &st);
    if (!ok || st != TRANS_STATUS_DONE || rd != len || wn == 0 || wn > s->out_capacity)
    {
        /* Start the next chunk from a clean inflater. */
        s->decompressor->stream_free(s->decompressor_state);
        s->decompressor_state = s->decompressor->stream_new();
        return false;
    }
    s->out_fill = wn;
    s->out_pos = 0;
    return true;
}

// Copies from the inflated chunk and loads further ones as needed. With chunks of 400 and position
// 300, a read of 250 takes 100 bytes, loads the next chunk and takes 150. The result is short only
// at the declared total; a chunk that fails makes the whole call return -1.
int64_t vzipstream_read(vzipstream_t *s, void *data, int64_t len)
{
    if (!s || !data || s->writing)
        return -1;
    if (!s->compressed)
        return filestream_read(s->file, data, len);
    if (len <= 0)
        return 0;
    uint8_t *out = (uint8_t *)data;
    int64_t done = 0;
    while (done < len && s->position < s->size)
    {
        if (s->out_pos >= s->out_fill && !vzip_read_chunk(s))
            return -1;
        uint64_t take = s->out_fill - s->out_pos;
        if (take > (uint64_t)(len - done))
            take = (uint64_t)(len - done);
        // Keeps a last chunk that inflates to more than the declared total from being handed out
        // past it.
        if (take > s->size - s->position)
            take = s->size - s->position;
        memcpy(out + done, s->out_buf + s->out_pos, (size_t)take);
        s->out_pos += (uint32_t)take;
        s->position += take;
        done += (int64_t)take;
    }
    return done;
}

int vzipstream_getc(vzipstream_t *s)
{
    uint8_t c;
    if (!s || s->writing)
        return -1;
    // The byte is unsigned, so 0xFF comes back as 255 and stays distinct from -1.
    return vzipstream_read(s, &c, 1) == 1 ? c : -1;
}

// Unlike filestream_gets it consumes the newline without storing it. An empty line therefore gives
// "", and null means that no byte was left. At most 4095 characters are taken, and a longer line
// continues in the next call.
char *vzipstream_gets(vzipstream_t *s, char *buffer, size_t len)
{
    if (!s || s->writing || !buffer || len == 0)
        return nullptr;
    size_t max = len < 4096 ? len - 1 : 4095;
    size_t n = 0;
    bool any = false;
    while (n < max)
    {
        int c = vzipstream_getc(s);
        if (c < 0)
            break;
        any = true;
        if (c == '\n')
            break;
        buffer[n++] = (char)c;
    }
    buffer[n] = '\0';
    return any ? buffer : nullptr;
}

// On success the caller owns *buf and must free it. A NUL follows the data and is not counted in
// *len.
bool vzipstream_read_file(const char *path, void **buf, int64_t *len)
{
    *buf = nullptr;
    *len = -1;
    vzipstream_t *s = vzipstream_open(path, VZIPSTREAM_MODE_READ);
    if (!s)
        return false;
    int64_t size = vzipstream_get_size(s);
    uint8_t *data = size >= 0 ? (uint8_t *)malloc((size_t)size + 1) : nullptr;
    int64_t n = data ? vzipstream_read(s, data, size) : -1;
    vzipstream_close(s);
    if (n < 0)
    {
        free(data);
        return false;
    }
    data[n] = 0;
    *buf = data;
    *len = n;
    return true;
}

// Collects data in in_buf. A full buffer is compressed only when more data arrives: with chunks of
// 1000, writing 2500 bytes stores two chunks and leaves 500 pending, while writing exactly 1000
// stores none until the stream is closed.
int64_t vzipstream_write(vzipstream_t *s, const void *data, int64_t len)
{
    if (!s || !data || !s->writing)
        return -1;
    if (len <= 0)
        return len;
    const uint8_t *in = (const uint8_t *)data;
    int64_t left = len;
    while (left > 0)
    {
        if (s->in_fill == s->in_capacity && !vzip_write_chunk(s))
            return -1;
        uint32_t room = s->in_capacity - s->in_fill;
        uint32_t take = left < room ? (uint32_t)left : room;
        memcpy(s->in_buf + s->in_fill, in, take);
        s->in_fill += take;
        in += take;
        left -= take;
        s->size += take;
        s->position += take;
    }
    return len;
}

int vzipstream_vprintf(vzipstream_t *s, const char *format, va_list args)
{
    static char buffer[8192];
    if (!s || !s->writing)
        return -1;
    int n = vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        return -1;
    if (n == 0)
        return 0;
    // vsnprintf returns the length the full text needs, which can exceed the buffer; at most 8191
    // characters are really there.
    int64_t take = n < (int)sizeof(buffer) ? n : (int)sizeof(buffer) - 1;
    if (vzipstream_write(s, buffer, take) < 0)
        return -1;
    return n;
}

bool vzipstream_write_file(const char *path, const void *data, int64_t len)
{
    vzipstream_t *s = vzipstream_open(path, VZIPSTREAM_MODE_WRITE);
    if (!s)
        return false;
    bool ok = vzipstream_write(s, data, len) == len;
    // The close comes first in the condition so that the stream is released even when the write
    // failed.
    return vzipstream_close(s) == 0 && ok;
}

// Finishes a written file in a fixed order: the pending tail, then the header, whose total is
// final only now. The stream is freed whatever the outcome.
int vzipstream_close(vzipstream_t *s)
{
    if (!s)
        return -1;
    bool ok = true;
    if (s->writing)
    {
        // An empty tail is skipped, because the reader rejects a chunk that inflates to nothing.
        if (s->in_fill && !vzip_write_chunk(s))
            ok = false;
        if (ok && !vzip_write_header(s))
            ok = false;
    }
    RFILE *file = s->file;
    // Detached so that vzip_free does not close it and the result of the close can be returned.
    s->file = nullptr;
    vzip_free(s);
    int r = file ? filestream_close(file) : 0;
    return ok ? r : -1;
}

// Writing starts over behind the header and drops what was pending. Reading with chunks of 1000 at
// position 300 only resets out_pos, while at 1500 the first chunk is loaded again. When a step
// fails, position keeps its old value.
void vzipstream_rewind(vzipstream_t *s)
{
    if (!s)
        return;
    if (!s->compressed)
    {
        filestream_rewind(s->file);
        return;
    }
    if (s->position == 0)
        return;
    if (s->writing)
    {
        if (filestream_seek(s->file, VZIPSTREAM_HEADER_SIZE, FILESTREAM_SEEK_START) < 0 ||
            filestream_error(s->file))
        {
            fprintf(stderr, "vzipstream_rewind(): Failed to reset file position...\n");
            return;
        }
        s->in_fill = 0;
        s->size = 0;
    }
    else if (s->position >= s->chunk_size || s->out_pos >= s->out_fill)
    {
        if (filestream_seek(s->file, VZIPSTREAM_HEADER_SIZE, FILESTREAM_SEEK_START) < 0)
        {
            fprintf(stderr, "vzipstream_rewind(): Failed to reset file position...\n");
            return;
        }
        if (!vzip_read_chunk(s))
        {
            fprintf(stderr, "vzipstream_rewind(): Failed to read first chunk of file...\n");
            return;
        }
    }
    s->out_pos = 0;
    s->position = 0;
}

int64_t vzipstream_get_size(vzipstream_t *s)
{
    if (!s)
        return -1;
    if (!s->compressed)
        return filestream_get_size(s->file);
    return (int64_t)s->size;
}

int64_t vzipstream_tell(vzipstream_t *s)
{
    return s ? (int64_t)s->position : -1;
}

static bool vzip_is_writing(vzipstream_t *s)
{
    return s && s->writing;
}

static bool vzip_has_pending(vzipstream_t *s)
{
    return s && s->in_fill > 0;
}

// This wrapper and the next add the null check that the functions behind them leave out.
static bool vzip_flush_chunk(vzipstream_t *s)
{
    return s && vzip_write_chunk(s);
}

static bool vzip_header(vzipstream_t *s)
{
    return s && vzip_write_header(s);
}

// The entries are matched by position, so their order must follow the members of the struct.
static const intf_stream_vzip_ops_t vzip_intf_ops = {
    vzipstream_open,    vzipstream_close,  vzipstream_read,  vzipstream_write,
    vzipstream_vprintf, vzipstream_rewind, vzipstream_tell,  vzipstream_get_size,
    vzip_is_writing,    vzip_has_pending,  vzip_flush_chunk, vzip_header,
};

void vzipstream_register_intf(void)
{
    intf_stream_set_vzip_ops(&vzip_intf_ops);
}
