// The game database file: MessagePack decoding, the value tree, and the record cursor.
#include "2_catalogues/database/vdb.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "2_catalogues/database/vdb_query.h"

namespace
{

// Turns MessagePack bytes into callbacks or vdb_value trees, and on top of that opens a database
// file and steps through its records. read_value decodes one value recursively from a buffered
// vdb_reader and hands each piece to a callback table. The dom_ functions are such a table: they
// fill slots waiting on a stack that dom_read starts with the root. vdb_read_value and
// vdb_dom_read make a reader for one call and then put the stream back right after the value,
// while a cursor keeps its reader from record to record. vdb_open must have filled the vdb_t
// before a cursor is opened on it.
const char vdb_magic[8] = {'Q', 'U', 'O', 'R', 'V', 'D', 'B', '\0'};

// A read buffer over a file stream; pos is the logical position in the file.
struct vdb_reader
{
    // Borrowed: the reader never closes the stream.
    RFILE *fd;
    // Taken once in reader_init; lengths and counts found in the file are checked against it.
    int64_t size;
    int64_t pos;
    // The bytes from buf_pos up to buf_len are read from the stream but not handed out yet, so the
    // stream stands that far ahead of pos.
    size_t buf_pos;
    size_t buf_len;
    // Set when a stream read gives a negative count; a plain end of file leaves it false.
    bool failed;
    uint8_t buf[16384];
};

// Starts at the stream's present position, so any seek has to come first. Equal buffer indexes
// mean an empty buffer, which makes the first read fetch from the stream.
void reader_init(vdb_reader *r, RFILE *fd)
{
    r->fd = fd;
    r->pos = filestream_tell(fd);
    if (r->pos < 0)
        r->pos = 0;
    r->size = filestream_get_size(fd);
    r->buf_pos = r->buf_len = 0;
    r->failed = false;
}

// Gives the file stream the reader's logical position back.
void reader_sync(vdb_reader *r)
{
    // The stream may have been read ahead by up to 16384 bytes. The buffer is emptied because it
    // no longer continues from where the stream stands.
    filestream_seek(r->fd, r->pos, FILESTREAM_SEEK_START);
    r->buf_pos = r->buf_len = 0;
}

int64_t reader_left(const vdb_reader *r)
{
    return r->size > r->pos ? r->size - r->pos : 0;
}

// Reads n bytes; the count actually read.
size_t reader_read(vdb_reader *r, void *out, size_t n)
{
    uint8_t *dst = (uint8_t *)out;
    size_t done = 0;
    // Uses up the buffered bytes before fetching more. With 100 bytes buffered, a request for 300
    // copies 100, refills the buffer and copies the other 200 from it.
    while (done < n)
    {
        if (r->buf_pos == r->buf_len)
        {
            int64_t got = filestream_read(r->fd, r->buf, (int64_t)sizeof(r->buf));
            if (got < 0)
                r->failed = true;
            if (got <= 0)
                break;
            r->buf_pos = 0;
            r->buf_len = (size_t)got;
        }
        size_t take = r->buf_len - r->buf_pos;
        if (take > n - done)
            take = n - done;
        std::memcpy(dst + done, r->buf + r->buf_pos, take);
        r->buf_pos += take;
        done += take;
    }
    // Counts only the bytes handed out, not those read ahead.
    r->pos += (int64_t)done;
    return done;
}

// Tells the two causes of a short read apart: a stream failure, or the end of the file, which
// vdb_cursor_read_item takes as the end of the records.
int read_error(const vdb_reader *r)
{
    return r->failed ? -EIO : VDB_ERR_END;
}

// Reads and drops the bytes in pieces of up to 256, which keeps pos and the buffer in step without
// a seek. On false, read_error gives the cause.
bool skip(vdb_reader *r, uint64_t n)
{
    uint8_t tmp[256];
    while (n)
    {
        size_t part = n < sizeof(tmp) ? (size_t)n : sizeof(tmp);
        if (reader_read(r, tmp, part) != part)
            return false;
        n -= part;
    }
    return true;
}

// Builds a big-endian number by shifting the earlier bytes up: 01 2C gives 1 * 256 + 44 = 300.
// *out is written only on success.
int read_uint_n(vdb_reader *r, uint64_t *out, size_t size)
{
    uint8_t b[8];
    if (size == 0 || size > 8 || reader_read(r, b, size) != size)
        return read_error(r);
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++)
        v = (v << 8) | b[i];
    *out = v;
    return 0;
}

int read_int_n(vdb_reader *r, int64_t *out, size_t size)
{
    uint64_t v = 0;
    int rc = read_uint_n(r, &v, size);
    if (rc)
        return rc;
    if (size < 8)
    {
        // Copies the sign bit of a short number into all the bits above it. The single byte FE has
        // bit 80 set, so everything above the low eight bits is filled and the result is -2; 7E
        // stays 126.
        uint64_t sign = (uint64_t)1 << (size * 8 - 1);
        if (v & sign)
            v |= ~((sign << 1) - 1);
    }
    *out = (int64_t)v;
    return 0;
}

// A string or binary of len bytes; refused when the file does not hold that many more.
int read_buffer(vdb_reader *r, uint64_t len, bool binary, const vdb_read_callbacks *cb, void *ctx)
{
    if ((int64_t)len > reader_left(r))
        return VDB_ERR_INVALID;
    // The length was checked first so that a damaged one cannot ask for gigabytes. The extra byte
    // holds a terminator that is not counted in the length passed on.
    char *buff = (char *)std::malloc((size_t)len + 1);
    if (!buff)
        return VDB_ERR_NOMEM;
    // Read even when no callback wants the bytes, because the next value begins after them.
    size_t got = reader_read(r, buff, (size_t)len);
    buff[got] = '\0';
    // Each callback is called through its own type.
    if (binary ? !cb->read_bin : !cb->read_string)
    {
        std::free(buff);
        return 0;
    }
    return binary ? cb->read_bin(buff, (uint32_t)got, ctx)
                  : cb->read_string(buff, (uint32_t)got, ctx);
}

int read_value(vdb_reader *r, const vdb_read_callbacks *cb, void *ctx, unsigned depth);

// A container of count members, each at least one byte long.
int read_container(vdb_reader *r, uint64_t count, bool map, const vdb_read_callbacks *cb, void *ctx,
                   unsigned depth)
{
    // The outermost value has depth 0, so containers can nest 64 deep. This bounds the recursion
    // between read_value and this function.
    if (depth >= VDB_MAX_DEPTH)
        return VDB_ERR_INVALID;
    // A pair is two members, key then value. A map claiming 1000 pairs needs at least 2000 more
    // bytes and is refused when 1500 are left.
    uint64_t members = map ? count * 2 : count;
    if (count > UINT32_MAX || (int64_t)members > reader_left(r))
        return VDB_ERR_INVALID;
    // The start callback runs before the members and nothing marks the end, so a receiver has to
    // count members itself, as the dom_ functions do by pushing one slot for each.
    int rc = map ? (cb->read_map_start ? cb->read_map_start((uint32_t)count, ctx) : 0)
                 : (cb->read_array_start ? cb->read_array_start((uint32_t)count, ctx) : 0);
    if (rc < 0)
        return rc;
    for (uint64_t i = 0; i < members; i++)
        if ((rc = read_value(r, cb, ctx, depth + 1)) < 0)
            return rc;
    return 0;
}

int report_nil(const vdb_read_callbacks *cb, void *ctx)
{
    return cb->read_nil ? cb->read_nil(ctx) : 0;
}

// The first byte gives the kind and, for small values, the number, length or count as well. A null
// callback drops its piece, but the bytes are still consumed and the members of a container are
// still reported.
int read_value(vdb_reader *r, const vdb_read_callbacks *cb, void *ctx, unsigned depth)
{
    uint8_t type;
    if (reader_read(r, &type, 1) != 1)
        return read_error(r);
    uint64_t u = 0;
    int64_t s = 0;
    int rc;
    // These bytes are the number itself and are reported as signed, while CC to CF below go to
    // read_uint. The same 5 can therefore arrive as either kind, depending on how it was written.
    if (type <= 0x7F)
        return cb->read_int ? cb->read_int(type, ctx) : 0;
    // E0 to FF stand for -32 to -1: E0 is 224 - 256 = -32.
    if (type >= 0xE0)
        return cb->read_int ? cb->read_int((int64_t)type - 256, ctx) : 0;
    // The low four bits are the count, so 83 opens a map of three pairs, and 93 below opens an
    // array of three elements.
    if (type >= 0x80 && type <= 0x8F)
        return read_container(r, type - 0x80, true, cb, ctx, depth);
    if (type >= 0x90 && type <= 0x9F)
        return read_container(r, type - 0x90, false, cb, ctx, depth);
    if (type >= 0xA0 && type <= 0xBF)
        return read_buffer(r, type - 0xA0, false, cb, ctx);
    switch (type)
    {
        case 0xC0:
            return report_nil(cb, ctx);
        case 0xC2:
        case 0xC3:
            return cb->read_bool ? cb->read_bool(type == 0xC3, ctx) : 0;
        case 0xC4:
        case 0xC5:
        case 0xC6:
            // The distance from the first code gives the width of the length: C4, C5 and C6 are
            // followed by 1, 2 and 4 bytes. The cases below that shift by type work the same way
            // from their own first code.
            if ((rc = read_uint_n(r, &u, (size_t)1 << (type - 0xC4))) != 0)
                return rc;
            return read_buffer(r, u, true, cb, ctx);
        case 0xD9:
        case 0xDA:
        case 0xDB:
            if ((rc = read_uint_n(r, &u, (size_t)1 << (type - 0xD9))) != 0)
                return rc;
            return read_buffer(r, u, false, cb, ctx);
        case 0xCC:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            if ((rc = read_uint_n(r, &u, (size_t)1 << (type - 0xCC))) != 0)
                return rc;
            return cb->read_uint ? cb->read_uint(u, ctx) : 0;
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
            if ((rc = read_int_n(r, &s, (size_t)1 << (type - 0xD0))) != 0)
                return rc;
            return cb->read_int ? cb->read_int(s, ctx) : 0;
        case 0xDC:
        case 0xDD:
            if ((rc = read_uint_n(r, &u, type == 0xDC ? 2 : 4)) != 0)
                return rc;
            return read_container(r, u, false, cb, ctx, depth);
        case 0xDE:
        case 0xDF:
            if ((rc = read_uint_n(r, &u, type == 0xDE ? 2 : 4)) != 0)
                return rc;
            return read_container(r, u, true, cb, ctx, depth);
        // Types that are not part of the format are skipped with their bytes and stand as nil, so
        // that the members after them stay in place.
        case 0xCA:
        case 0xCB:
            if (!skip(r, type == 0xCA ? 4 : 8))
                return read_error(r);
            return report_nil(cb, ctx);
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
        case 0xD8:
            // One type byte, then 1, 2, 4, 8 or 16 data bytes: D6 skips 1 + 4 = 5.
            if (!skip(r, 1 + ((uint64_t)1 << (type - 0xD4))))
                return read_error(r);
            return report_nil(cb, ctx);
        case 0xC7:
        case 0xC8:
        case 0xC9:
            if ((rc = read_uint_n(r, &u, (size_t)1 << (type - 0xC7))) != 0)
                return rc;
            // The length leaves out the type byte, hence the extra one. Running out of file is
            // turned into VDB_ERR_INVALID here, since a cursor would take VDB_ERR_END for a normal
            // end of the records.
            if ((int64_t)(u + 1) > reader_left(r) || !skip(r, u + 1))
                return read_error(r) == VDB_ERR_END ? VDB_ERR_INVALID : read_error(r);
            return report_nil(cb, ctx);
        default: // 0xC1, never used
            return report_nil(cb, ctx);
    }
}

// ---------------------------------------------------------------------------------------------
// The value tree
// ---------------------------------------------------------------------------------------------

struct dom_state
{
    // Slots still waiting for a value, the next one to fill on top. They point into the tree being
    // built and own nothing.
    vdb_value *stack[VDB_DOM_MAX_SLOTS];
    unsigned top;
};

vdb_value *dom_pop(dom_state *d)
{
    return d->top ? d->stack[--d->top] : nullptr;
}

// Refuses once 127 slots are waiting. A map at the root can so have at most 63 pairs (126 slots),
// and a nested container has less room while its siblings still wait.
int dom_push(dom_state *d, vdb_value *slot)
{
    if (d->top + 1 >= VDB_DOM_MAX_SLOTS)
        return VDB_ERR_NOMEM;
    d->stack[d->top++] = slot;
    return 0;
}

int dom_nil(void *ctx)
{
    vdb_value *v = dom_pop((dom_state *)ctx);
    if (!v)
        return VDB_ERR_INVALID;
    v->type = VDB_TYPE_NIL;
    return 0;
}

int dom_bool(int value, void *ctx)
{
    vdb_value *v = dom_pop((dom_state *)ctx);
    if (!v)
        return VDB_ERR_INVALID;
    v->type = VDB_TYPE_BOOL;
    v->val.boolean = value;
    return 0;
}

int dom_int(int64_t value, void *ctx)
{
    vdb_value *v = dom_pop((dom_state *)ctx);
    if (!v)
        return VDB_ERR_INVALID;
    v->type = VDB_TYPE_INT;
    v->val.int_ = value;
    return 0;
}

int dom_uint(uint64_t value, void *ctx)
{
    vdb_value *v = dom_pop((dom_state *)ctx);
    if (!v)
        return VDB_ERR_INVALID;
    v->type = VDB_TYPE_UINT;
    v->val.uint_ = value;
    return 0;
}

int dom_string(char *buff, uint32_t len, void *ctx)
{
    vdb_value *v = dom_pop((dom_state *)ctx);
    if (!v)
    {
        // The callback owns the buffer, so it has to release it when no slot can hold it.
        std::free(buff);
        return VDB_ERR_INVALID;
    }
    v->type = VDB_TYPE_STRING;
    v->val.string.buff = buff;
    v->val.string.len = len;
    return 0;
}

int dom_bin(void *buff, uint32_t len, void *ctx)
{
    vdb_value *v = dom_pop((dom_state *)ctx);
    if (!v)
    {
        std::free(buff);
        return VDB_ERR_INVALID;
    }
    v->type = VDB_TYPE_BINARY;
    v->val.binary.buff = (char *)buff;
    v->val.binary.len = len;
    return 0;
}

// The first member in the file fills the last place: containers hold their members in the
// reverse of file order.
int dom_map_start(uint32_t pairs, void *ctx)
{
    dom_state *d = (dom_state *)ctx;
    vdb_value *v = dom_pop(d);
    if (!v)
        return VDB_ERR_INVALID;
    // Made a valid empty map first, so that vdb_value_free can handle it if the allocation below
    // fails.
    v->type = VDB_TYPE_MAP;
    v->val.map.len = 0;
    v->val.map.items = nullptr;
    if (!pairs)
        return 0;
    // Zeroed slots have type VDB_TYPE_NIL, so freeing a half-filled tree passes over those that
    // never got a value.
    vdb_pair *items = (vdb_pair *)std::calloc(pairs, sizeof(*items));
    if (!items)
        return VDB_ERR_NOMEM;
    // Attached before the pushes, so that after a failed push the array can still be reached from
    // the root and is freed by dom_read.
    v->val.map.items = items;
    v->val.map.len = pairs;
    for (uint32_t i = 0; i < pairs; i++)
    {
        int rc;
        // The value goes below its key because the key comes first in the file and must be popped
        // first. Two pairs stack up as value 0, key 0, value 1, key 1, so the file's first pair
        // lands in items[1].
        if ((rc = dom_push(d, &items[i].value)) < 0 || (rc = dom_push(d, &items[i].key)) < 0)
            return rc;
    }
    return 0;
}

int dom_array_start(uint32_t elements, void *ctx)
{
    dom_state *d = (dom_state *)ctx;
    vdb_value *v = dom_pop(d);
    if (!v)
        return VDB_ERR_INVALID;
    v->type = VDB_TYPE_ARRAY;
    v->val.array.len = 0;
    v->val.array.items = nullptr;
    if (!elements)
        return 0;
    vdb_value *items = (vdb_value *)std::calloc(elements, sizeof(*items));
    if (!items)
        return VDB_ERR_NOMEM;
    v->val.array.items = items;
    v->val.array.len = elements;
    for (uint32_t i = 0; i < elements; i++)
    {
        int rc = dom_push(d, &items[i]);
        if (rc < 0)
            return rc;
    }
    return 0;
}

// Filled by position, so the order must follow the members of vdb_read_callbacks.
const vdb_read_callbacks dom_callbacks = {dom_nil,    dom_bool, dom_int,       dom_uint,
                                          dom_string, dom_bin,  dom_map_start, dom_array_start};

// Overwrites the old contents of out without freeing them. On an error the partial tree is
// released and out is left as nil.
int dom_read(vdb_reader *r, vdb_value *out)
{
    std::memset(out, 0, sizeof(*out));
    dom_state d;
    d.top = 0;
    d.stack[d.top++] = out;
    int rc = read_value(r, &dom_callbacks, &d, 0);
    if (rc < 0)
        vdb_value_free(out);
    return rc;
}

} // namespace

int vdb_read_value(RFILE *fd, const vdb_read_callbacks *callbacks, void *ctx)
{
    if (!fd || !callbacks)
        return VDB_ERR_INVALID;
    vdb_reader *r = (vdb_reader *)std::malloc(sizeof(*r));
    if (!r)
        return VDB_ERR_NOMEM;
    reader_init(r, fd);
    int rc = read_value(r, callbacks, ctx, 0);
    // Also done after an error. vdb_open relies on the stream standing exactly behind the value
    // that was read.
    reader_sync(r);
    std::free(r);
    return rc;
}

// Works on the stream without a read buffer, so the position moves only by the bytes taken. Bad
// arguments and short reads alike give -EIO and leave *out alone.
int vdb_read_uint(RFILE *fd, uint64_t *out, size_t size)
{
    uint8_t b[8];
    if (!fd || !out || size == 0 || size > 8 ||
        filestream_read(fd, b, (int64_t)size) != (int64_t)size)
        return -EIO;
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++)
        v = (v << 8) | b[i];
    *out = v;
    return 0;
}

int vdb_read_int(RFILE *fd, int64_t *out, size_t size)
{
    uint64_t v = 0;
    int rc = vdb_read_uint(fd, &v, size);
    if (rc)
        return rc;
    if (size < 8)
    {
        uint64_t sign = (uint64_t)1 << (size * 8 - 1);
        if (v & sign)
            v |= ~((sign << 1) - 1);
    }
    *out = (int64_t)v;
    return 0;
}

// The caller releases the tree with vdb_value_free. The early returns for null arguments or a
// failed allocation leave out untouched.
int vdb_dom_read(RFILE *fd, vdb_value *out)
{
    if (!fd || !out)
        return VDB_ERR_INVALID;
    vdb_reader *r = (vdb_reader *)std::malloc(sizeof(*r));
    if (!r)
        return VDB_ERR_NOMEM;
    reader_init(r, fd);
    int rc = dom_read(r, out);
    reader_sync(r);
    std::free(r);
    return rc;
}

// Decodes the map into a temporary tree and copies the wanted values out, so nothing the caller
// receives points into that tree. If a field fails, the ones before it have already been written.
int vdb_dom_read_fields(RFILE *fd, ...)
{
    vdb_value map;
    int rc = vdb_dom_read(fd, &map);
    if (rc < 0)
        return rc;
    if (map.type != VDB_TYPE_MAP)
    {
        vdb_value_free(&map);
        return VDB_ERR_INVALID;
    }
    va_list ap;
    va_start(ap, fd);
    rc = 0;
    for (const char *key = va_arg(ap, const char *); key && rc == 0; key = va_arg(ap, const char *))
    {
        int want = va_arg(ap, int);
        void *out = va_arg(ap, void *);
        // A size pointer is passed only for strings and binaries. Fetching one for another kind
        // would consume the next key instead.
        size_t *size =
            (want == VDB_TYPE_STRING || want == VDB_TYPE_BINARY) ? va_arg(ap, size_t *) : nullptr;
        const vdb_value *v = vdb_value_map_find(&map, key);
        bool matches = v && (v->type == want || (want == VDB_TYPE_INT && v->type == VDB_TYPE_UINT));
        // Kinds other than the four named in the header get no size pointer and are refused here,
        // as is a null one.
        if (!matches || (want != VDB_TYPE_BOOL && want != VDB_TYPE_INT && !size))
        {
            rc = VDB_ERR_INVALID;
            break;
        }
        switch (v->type)
        {
            case VDB_TYPE_BOOL:
                *(int *)out = v->val.boolean;
                break;
            case VDB_TYPE_INT:
                *(int64_t *)out = v->val.int_;
                break;
            case VDB_TYPE_UINT:
                *(int64_t *)out = (int64_t)v->val.uint_;
                break;
            case VDB_TYPE_STRING:
            {
                // *size is the room on entry and the number of bytes copied on return: a 10-byte
                // string with room for 4 copies 4 and stores 4. No terminator is added.
                size_t n = v->val.string.len < *size ? v->val.string.len : *size;
                std::memcpy(out, v->val.string.buff, n);
                *size = n;
                break;
            }
            case VDB_TYPE_BINARY:
            {
                size_t n = v->val.binary.len < *size ? v->val.binary.len : *size;
                std::memcpy(out, v->val.binary.buff, n);
                *size = n;
                break;
            }
            default:
                rc = VDB_ERR_INVALID;
                break;
        }
    }
    // The loop is left by its condition or by break, not by return, so that va_end and the freeing
    // of the tree are reached.
    va_end(ap);
    vdb_value_free(&map);
    return rc;
}

// Releases what the value owns, members before the array that holds them, but not the vdb_value
// structure itself.
void vdb_value_free(vdb_value *value)
{
    if (!value)
        return;
    switch (value->type)
    {
        case VDB_TYPE_STRING:
            std::free(value->val.string.buff);
            break;
        case VDB_TYPE_BINARY:
            std::free(value->val.binary.buff);
            break;
        case VDB_TYPE_MAP:
            for (uint32_t i = 0; i < value->val.map.len; i++)
            {
                vdb_value_free(&value->val.map.items[i].key);
                vdb_value_free(&value->val.map.items[i].value);
            }
            std::free(value->val.map.items);
            break;
        case VDB_TYPE_ARRAY:
            for (uint32_t i = 0; i < value->val.array.len; i++)
                vdb_value_free(&value->val.array.items[i]);
            std::free(value->val.array.items);
            break;
        default:
            break;
    }
    // Leaves a nil, so freeing the same value again does nothing.
    std::memset(value, 0, sizeof(*value));
}

// Answers 0 for equal and 1 for different; it gives no ordering. Types must agree, so a signed 5
// and an unsigned 5 differ here. Two null pointers also count as different.
int vdb_value_compare(const vdb_value *a, const vdb_value *b)
{
    if (!a || !b || a->type != b->type)
        return 1;
    switch (a->type)
    {
        case VDB_TYPE_NIL:
            return 0;
        case VDB_TYPE_BOOL:
            return a->val.boolean != b->val.boolean;
        case VDB_TYPE_INT:
            return a->val.int_ != b->val.int_;
        case VDB_TYPE_UINT:
            return a->val.uint_ != b->val.uint_;
        case VDB_TYPE_STRING:
            return a->val.string.len != b->val.string.len ||
                   std::strncmp(a->val.string.buff, b->val.string.buff, a->val.string.len) != 0;
        case VDB_TYPE_BINARY:
            return a->val.binary.len != b->val.binary.len ||
                   std::memcmp(a->val.binary.buff, b->val.binary.buff, a->val.binary.len) != 0;
        case VDB_TYPE_MAP:
            if (a->val.map.len != b->val.map.len)
                return 1;
            // Compared by position: the same pairs in another order make a different map.
            for (uint32_t i = 0; i < a->val.map.len; i++)
                if (vdb_value_compare(&a->val.map.items[i].key, &b->val.map.items[i].key) ||
                    vdb_value_compare(&a->val.map.items[i].value, &b->val.map.items[i].value))
                    return 1;
            return 0;
        case VDB_TYPE_ARRAY:
            if (a->val.array.len != b->val.array.len)
                return 1;
            for (uint32_t i = 0; i < a->val.array.len; i++)
                if (vdb_value_compare(&a->val.array.items[i], &b->val.array.items[i]))
                    return 1;
            return 0;
    }
    return 1;
}

const vdb_value *vdb_value_map_find(const vdb_value *map, const char *key)
{
    if (!map || map->type != VDB_TYPE_MAP || !key)
        return nullptr;
    size_t len = std::strlen(key);
    // Members are stored in reverse, so when a key occurs twice the one written later in the file
    // is found first. The result points into the map and is valid only as long as the map is.
    for (uint32_t i = 0; i < map->val.map.len; i++)
    {
        const vdb_value *k = &map->val.map.items[i].key;
        if (k->type == VDB_TYPE_STRING && k->val.string.len == len &&
            std::memcmp(k->val.string.buff, key, len) == 0)
            return &map->val.map.items[i].value;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Files and cursors
// ---------------------------------------------------------------------------------------------

int vdb_open(const char *path, vdb_t *db)
{
    if (!path || !db)
        return VDB_ERR_INVALID;
    std::memset(db, 0, sizeof(*db));
    // Cleared so that an older error is not reported; when the open sets none, -ENOENT stands in.
    errno = 0;
    db->fd = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!db->fd)
        return errno ? -errno : -ENOENT;
    // Kept because each cursor opens the file again by its path.
    db->path = strdup(path);
    db->root = (uint64_t)filestream_tell(db->fd);
    uint8_t header[16];
    if (filestream_read(db->fd, header, 16) != 16 || std::memcmp(header, vdb_magic, 8) != 0)
    {
        vdb_close(db);
        return VDB_ERR_INVALID;
    }
    // The last eight header bytes are the metadata offset, most significant first: six zeros
    // followed by 01 00 mean 256.
    uint64_t offset = 0;
    for (int i = 8; i < 16; i++)
        offset = (offset << 8) | header[i];
    int64_t size = filestream_get_size(db->fd);
    int64_t count = 0;
    // The order matters: the offset is checked before the seek, the seek puts the stream on the
    // metadata map, and count is tested only after it has been read. The casts give the variable
    // arguments the types that vdb_dom_read_fields fetches.
    if (offset > (uint64_t)size ||
        filestream_seek(db->fd, (int64_t)offset, FILESTREAM_SEEK_START) < 0 ||
        vdb_dom_read_fields(db->fd, "count", (int)VDB_TYPE_INT, &count, (const char *)nullptr) <
            0 ||
        count < 0)
    {
        vdb_close(db);
        return VDB_ERR_INVALID;
    }
    db->count = (uint64_t)count;
    db->first_index_offset = (uint64_t)filestream_tell(db->fd);
    return 0;
}

void vdb_close(vdb_t *db)
{
    if (!db)
        return;
    if (db->fd)
        filestream_close(db->fd);
    std::free(db->path);
    std::memset(db, 0, sizeof(*db));
}

// Gives the cursor a stream of its own, so that cursors and the database do not move each other's
// position.
int vdb_cursor_open(vdb_t *db, vdb_cursor_t *cursor, vdb_query *query)
{
    if (!db || !cursor || !db->path)
        return VDB_ERR_INVALID;
    std::memset(cursor, 0, sizeof(*cursor));
    errno = 0;
    cursor->fd = filestream_open(db->path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!cursor->fd)
        return errno ? -errno : -ENOENT;
    // The records start behind the 16 header bytes. This has to precede reader_init, which adopts
    // the stream's position.
    if (filestream_seek(cursor->fd, (int64_t)db->root + 16, FILESTREAM_SEEK_START) < 0)
    {
        filestream_close(cursor->fd);
        cursor->fd = nullptr;
        return -EIO;
    }
    // The read buffer carries over from record to record.
    vdb_reader *r = (vdb_reader *)std::malloc(sizeof(vdb_reader));
    if (!r)
    {
        filestream_close(cursor->fd);
        cursor->fd = nullptr;
        return VDB_ERR_NOMEM;
    }
    reader_init(r, cursor->fd);
    cursor->reader = r;
    cursor->is_valid = 1;
    cursor->db = db;
    cursor->query = query;
    // The cursor holds its own reference, so the caller may release the query while the cursor is
    // open.
    if (query)
        vdb_query_ref(query);
    return 0;
}

void vdb_cursor_close(vdb_cursor_t *cursor)
{
    if (!cursor)
        return;
    if (cursor->fd)
        filestream_close(cursor->fd);
    std::free(cursor->reader);
    if (cursor->query)
        vdb_query_free(cursor->query);
    std::memset(cursor, 0, sizeof(*cursor));
    cursor->is_valid = 0;
    // Set after the zeroing, which would clear it, so that reading from a closed cursor answers
    // -1.
    cursor->eof = 1;
}

// Decodes records until one passes the query. A record handed out earlier must be freed before the
// same out is passed again, because decoding overwrites it.
int vdb_cursor_read_item(vdb_cursor_t *cursor, vdb_value *out)
{
    if (!cursor || !out || cursor->eof || !cursor->reader)
        return -1;
    vdb_reader *r = (vdb_reader *)cursor->reader;
    for (;;)
    {
        int rc = dom_read(r, out);
        if (rc == VDB_ERR_END)
        {
            // The records ran to the end of the file without their terminator.
            cursor->eof = 1;
            return -1;
        }
        if (rc < 0)
        {
            // A damaged record: nothing after it can be trusted.
            cursor->eof = 1;
            return rc;
        }
        // This nil closes the records; reading on would deliver the metadata map as a record.
        if (out->type == VDB_TYPE_NIL)
        {
            cursor->eof = 1;
            return -1;
        }
        if (!cursor->query || vdb_query_match(cursor->query, out))
            return 0;
        vdb_value_free(out);
    }
}
