/* Pull reader for JSON text: one token per call, input read in blocks through a callback. */
#ifndef QV_FORMATS_JSON_READER_H
#define QV_FORMATS_JSON_READER_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct RFILE;
    struct intf_stream;

    enum json_token_kind
    {
        JSON_DONE = 0,
        JSON_OBJECT,
        JSON_ARRAY,
        JSON_OBJECT_END,
        JSON_ARRAY_END,
        JSON_STRING,
        JSON_NUMBER,
        JSON_TRUE,
        JSON_FALSE,
        JSON_NULL,
        JSON_ERROR
    };

    enum json_reader_option
    {
        JSON_READER_SKIP_BOM = 1,
        JSON_READER_COMMENTS = 2,
        JSON_READER_RAW_CONTROLS = 4,
        JSON_READER_NO_ENCODING_CHECK = 8,
        JSON_READER_REPLACE_BAD_ENCODING = 16,
        JSON_READER_DROP_CR_ESCAPE = 32,
        JSON_READER_TRAILING_DATA = 64
    };

    typedef int (*json_read_cb)(void *buf, int size, void *user_data);
    typedef struct json_reader json_reader;

    /* User data of json_reader_buffer_read_cb: the unread part of a memory buffer. */
    struct json_buffer_source
    {
        const char *cur;
        const char *end;
    };

    json_reader *json_reader_open(json_read_cb read, void *user_data, int input_size);
    json_reader *json_reader_open_filestream(struct RFILE *file);
    int json_reader_filestream_read_cb(void *buf, int size, void *user_data);
    int json_reader_intf_stream_read_cb(void *buf, int size, void *user_data);
    int json_reader_buffer_read_cb(void *buf, int size, void *user_data);
    /* Block size for an input of this many bytes (-1 when unknown). */
    int json_reader_block_size_for(int64_t input_size);
    void json_reader_set_options(json_reader *r, unsigned options);
    enum json_token_kind json_reader_next(json_reader *r);
    const char *json_reader_get_string(json_reader *r, size_t *len);
    unsigned json_reader_get_context_type(const json_reader *r);
    uint64_t json_reader_get_context_count(const json_reader *r);
    const char *json_reader_get_error(const json_reader *r);
    uint64_t json_reader_get_line(const json_reader *r);
    uint64_t json_reader_get_column(const json_reader *r);
    const char *json_reader_get_source_context(json_reader *r, size_t *len);
    void json_reader_free(json_reader *r);
    enum json_token_kind json_reader_set_error(json_reader *r, const char *format, ...)
        __attribute__((format(printf, 2, 3)));

    typedef bool (*json_text_handler)(void *context, const char *text, size_t len);
    typedef bool (*json_plain_handler)(void *context);
    typedef bool (*json_bool_handler)(void *context, bool value);
    typedef void (*json_error_handler)(void *context, int line, int column, const char *message);

    enum json_token_kind
    json_reader_parse(json_reader *r, void *context, json_text_handler on_member,
                      json_text_handler on_string, json_text_handler on_number,
                      json_plain_handler on_object_start, json_plain_handler on_object_end,
                      json_plain_handler on_array_start, json_plain_handler on_array_end,
                      json_bool_handler on_bool, json_plain_handler on_null);

    bool json_parse_string(const char *text, void *context, unsigned options,
                           json_text_handler on_member, json_text_handler on_string,
                           json_text_handler on_number, json_plain_handler on_object_start,
                           json_plain_handler on_object_end, json_plain_handler on_array_start,
                           json_plain_handler on_array_end, json_bool_handler on_bool,
                           json_plain_handler on_null, json_error_handler on_error);

#ifdef __cplusplus
}
#endif

#endif
