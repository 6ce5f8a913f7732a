/* Buffered writer of JSON text; the caller produces the document token by token. */
#ifndef QV_FORMATS_JSON_WRITER_H
#define QV_FORMATS_JSON_WRITER_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct RFILE;

#define JSON_WRITER_OPTION_MINIFY 1

    typedef int (*json_write_cb)(const void *data, int len, void *user_data);
    typedef struct json_writer json_writer;

    json_writer *json_writer_open(json_write_cb write, void *user_data);
    json_writer *json_writer_open_filestream(struct RFILE *file);
    int json_writer_filestream_write_cb(const void *data, int len, void *user_data);
    int json_writer_intf_stream_write_cb(const void *data, int len, void *user_data);
    void json_writer_set_options(json_writer *w, unsigned options);
    /* Flushes and frees; true when every byte reached the callback. */
    bool json_writer_free(json_writer *w);
    void json_writer_start_object(json_writer *w);
    void json_writer_end_object(json_writer *w);
    void json_writer_start_array(json_writer *w);
    void json_writer_end_array(json_writer *w);
    void json_writer_add_colon(json_writer *w);
    void json_writer_add_comma(json_writer *w);
    void json_writer_add_newline(json_writer *w);
    void json_writer_add_space(json_writer *w);
    void json_writer_add_spaces(json_writer *w, int n);
    void json_writer_add_bool(json_writer *w, bool value);
    void json_writer_add_string(json_writer *w, const char *text);
    void json_writer_raw(json_writer *w, const void *data, int len);
    void json_writer_printf(json_writer *w, const char *format, ...)
        __attribute__((format(printf, 2, 3)));
    void json_writer_escape_char(json_writer *w, unsigned char c);

#ifdef __cplusplus
}
#endif

#endif
