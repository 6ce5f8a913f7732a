// The game database file (".vdb"): an 8-byte magic "QUORVDB\0", the offset of the metadata
// map, then the records as MessagePack maps ended by a nil, then the metadata (with "count").
// Values decode into a tree of vdb_value; a cursor walks the records through an optional query.
#ifndef DATABASE_VDB_H
#define DATABASE_VDB_H

#include <cstddef>
#include <cstdint>

#include <streams/file_stream.h>

enum vdb_type
{
    VDB_TYPE_NIL = 0,
    VDB_TYPE_BOOL,
    VDB_TYPE_UINT,
    VDB_TYPE_INT,
    VDB_TYPE_STRING,
    VDB_TYPE_BINARY,
    VDB_TYPE_MAP,
    VDB_TYPE_ARRAY
};

struct vdb_pair;

struct vdb_value
{
    union
    {
        int32_t boolean;
        uint64_t uint_;
        int64_t int_;
        struct
        {
            uint32_t len;
            char *buff;
        } string;
        struct
        {
            uint32_t len;
            char *buff;
        } binary;
        struct
        {
            uint32_t len;
            struct vdb_pair *items;
        } map;
        struct
        {
            uint32_t len;
            struct vdb_value *items;
        } array;
    } val;
    enum vdb_type type;
};

struct vdb_pair
{
    vdb_value key;
    vdb_value value;
};

struct vdb_query;

struct vdb_t
{
    RFILE *fd;
    char *path;
    uint64_t root;
    uint64_t count;
    uint64_t first_index_offset;
};

struct vdb_cursor_t
{
    RFILE *fd;
    vdb_query *query;
    vdb_t *db;
    int is_valid;
    int eof;
    // The cursor's read buffer over fd.
    void *reader;
};

// The decoder's sink; each callback answers 0, or a negative error that stops the decoding.
struct vdb_read_callbacks
{
    int (*read_nil)(void *ctx);
    int (*read_bool)(int value, void *ctx);
    int (*read_int)(int64_t value, void *ctx);
    int (*read_uint)(uint64_t value, void *ctx);
    // The callback owns buff (length + 1 bytes, zero-terminated).
    int (*read_string)(char *buff, uint32_t len, void *ctx);
    int (*read_bin)(void *buff, uint32_t len, void *ctx);
    int (*read_map_start)(uint32_t pairs, void *ctx);
    int (*read_array_start)(uint32_t elements, void *ctx);
};

// Errors: minus errno values. VDB_ERR_END: the stream ended where a value should begin.
#define VDB_ERR_INVALID (-22)
#define VDB_ERR_NOMEM (-12)
#define VDB_ERR_END (-61)

// Deepest nesting of maps and arrays the decoder follows.
#define VDB_MAX_DEPTH 64
// Most value slots the tree builder keeps waiting.
#define VDB_DOM_MAX_SLOTS 128

int vdb_open(const char *path, vdb_t *db);
void vdb_close(vdb_t *db);
int vdb_cursor_open(vdb_t *db, vdb_cursor_t *cursor, vdb_query *query);
void vdb_cursor_close(vdb_cursor_t *cursor);
// 0 with the next record that passes the query (free it with vdb_value_free); -1 at the end.
int vdb_cursor_read_item(vdb_cursor_t *cursor, vdb_value *out);

int vdb_read_value(RFILE *fd, const vdb_read_callbacks *callbacks, void *ctx);
int vdb_read_uint(RFILE *fd, uint64_t *out, size_t size);
int vdb_read_int(RFILE *fd, int64_t *out, size_t size);

// One value as a tree.
int vdb_dom_read(RFILE *fd, vdb_value *out);
// Reads one map and copies out the fields named by (key, type, out[, size]) ... nullptr, where
// type (an int) is the kind of out the caller passes: VDB_TYPE_BOOL an int, VDB_TYPE_INT an
// int64_t (either integer type of the file fits), VDB_TYPE_STRING a char buffer whose size
// (size_t *) follows, VDB_TYPE_BINARY a buffer whose size follows (the length is stored there).
// Every key must be present with a value of that kind: the file decides nothing about what the
// caller's pointers are.
int vdb_dom_read_fields(RFILE *fd, ...);

void vdb_value_free(vdb_value *value);
int vdb_value_compare(const vdb_value *a, const vdb_value *b);
// The value stored under a string key of a map, or null.
const vdb_value *vdb_value_map_find(const vdb_value *map, const char *key);

#endif
