// Buffered JSON writer: output collects in a 1024-byte buffer and goes to the write callback
// whenever the buffer is full and when the writer is freed.
#include <formats/json_writer.h>

#include <streams/file_stream.h>
#include <streams/interface_stream.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a sequence of calls into JSON text but leaves the syntax to the caller: nesting is not
// tracked, and commas, colons and brackets are separate calls. Single characters go through
// json_writer_byte, longer pieces through json_writer_bytes, and formatted text is printed
// straight into the buffer. These paths share buf and buf_len and make room with
// json_writer_flush. The first failure is kept in error_text; from then on output is discarded,
// and the caller learns of it from the result of json_writer_free, which must be the last call on
// a writer.
#define JSON_WRITER_INLINE 1024

struct json_writer
{
    // Points at inline_buf until json_writer_printf needs more room, then at a heap block;
    // json_writer_free compares the two to know whether there is a block to free.
    char *buf;
    int buf_len;
    int buf_cap;
    json_write_cb write;
    void *user_data;
    // Kept as a bare pointer, so the text must outlive the writer; the callers here pass string
    // literals.
    const char *error_text;
    unsigned options;
    char inline_buf[JSON_WRITER_INLINE];
};

json_writer *json_writer_open(json_write_cb write, void *user_data)
{
    json_writer *w = (json_writer *)calloc(1, sizeof(json_writer));
    if (!w)
        return nullptr;
    w->buf = w->inline_buf;
    w->buf_cap = JSON_WRITER_INLINE;
    w->write = write;
    w->user_data = user_data;
    return w;
}

int json_writer_filestream_write_cb(const void *data, int len, void *user_data)
{
    return (int)filestream_write((RFILE *)user_data, data, len);
}

int json_writer_intf_stream_write_cb(const void *data, int len, void *user_data)
{
    return (int)intf_stream_write((intf_stream_t *)user_data, data, len);
}

json_writer *json_writer_open_filestream(RFILE *file)
{
    return json_writer_open(json_writer_filestream_write_cb, file);
}

void json_writer_set_options(json_writer *w, unsigned options)
{
    w->options = options;
}

static void json_writer_fail(json_writer *w, const char *text)
{
    if (!w->error_text)
        w->error_text = text;
}

static void json_writer_flush(json_writer *w)
{
    if (w->buf_len > 0 && !w->error_text)
    {
        if (w->write(w->buf, w->buf_len, w->user_data) != w->buf_len)
            json_writer_fail(w, "output error");
    }
    // Reset even after an error: the append functions count on an empty buffer after a flush and
    // would otherwise write past its end.
    w->buf_len = 0;
}

bool json_writer_free(json_writer *w)
{
    if (!w)
        return false;
    json_writer_flush(w);
    // Read after the flush, because that last write can be the one that fails.
    bool ok = !w->error_text;
    if (w->buf != w->inline_buf)
        free(w->buf);
    free(w);
    return ok;
}

static void json_writer_byte(json_writer *w, char c)
{
    if (w->buf_len + 1 > w->buf_cap)
        json_writer_flush(w);
    w->buf[w->buf_len++] = c;
}

void json_writer_start_object(json_writer *w)
{
    json_writer_byte(w, '{');
}

void json_writer_end_object(json_writer *w)
{
    json_writer_byte(w, '}');
}

void json_writer_start_array(json_writer *w)
{
    json_writer_byte(w, '[');
}

void json_writer_end_array(json_writer *w)
{
    json_writer_byte(w, ']');
}

void json_writer_add_colon(json_writer *w)
{
    json_writer_byte(w, ':');
}

void json_writer_add_comma(json_writer *w)
{
    json_writer_byte(w, ',');
}

void json_writer_add_newline(json_writer *w)
{
    if (!(w->options & JSON_WRITER_OPTION_MINIFY))
        json_writer_byte(w, '\n');
}

void json_writer_add_space(json_writer *w)
{
    if (!(w->options & JSON_WRITER_OPTION_MINIFY))
        json_writer_byte(w, ' ');
}

/* Appends bytes unfiltered; string contents go this way so that minifying never drops a
 * blank that belongs to a text. */
static void json_writer_bytes(json_writer *w, const char *s, int len)
{
    if (len <= 0)
        return;
    if (len == 1)
    {
        json_writer_byte(w, s[0]);
        return;
    }
    // A piece that does not fit goes out in stages, in order. With a capacity of 1024 and a length
    // of 1500, the old content is flushed, 1024 bytes are copied and flushed, and 476 stay
    // buffered. With a length of 3000 the remaining 1976 exceed the buffer and go straight to the
    // callback.
    if (w->buf_len + len > w->buf_cap)
        json_writer_flush(w);
    int room = w->buf_cap - w->buf_len;
    int n = len < room ? len : room;
    memcpy(w->buf + w->buf_len, s, (size_t)n);
    w->buf_len += n;
    if (n == len)
        return;
    json_writer_flush(w);
    int rest = len - n;
    if (rest <= w->buf_cap)
    {
        memcpy(w->buf, s + n, (size_t)rest);
        w->buf_len = rest;
    }
    else if (!w->error_text && w->write(s + n, rest, w->user_data) != rest)
        json_writer_fail(w, "output error");
}

void json_writer_raw(json_writer *w, const void *data, int len)
{
    const char *s = (const char *)data;
    // When minifying, a lone byte of code 32 or below counts as layout and is dropped; longer
    // pieces pass unchanged, whatever they contain.
    if (len == 1 && (w->options & JSON_WRITER_OPTION_MINIFY) && (unsigned char)s[0] <= 32)
        return;
    json_writer_bytes(w, s, len);
}

void json_writer_add_spaces(json_writer *w, int n)
{
    if (w->options & JSON_WRITER_OPTION_MINIFY)
        return;
    while (n > 0)
    {
        int k = n < 8 ? n : 8;
        json_writer_raw(w, "        ", k);
        n -= k;
    }
}

void json_writer_add_bool(json_writer *w, bool value)
{
    if (value)
        json_writer_raw(w, "true", 4);
    else
        json_writer_raw(w, "false", 5);
}

void json_writer_printf(json_writer *w, const char *format, ...)
{
    // With 16 bytes or fewer free, flushing first spares most short texts a second formatting.
    if (w->buf_len >= w->buf_cap - 16)
        json_writer_flush(w);
    int room = w->buf_cap - w->buf_len;
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(w->buf + w->buf_len, (size_t)room, format, ap);
    va_end(ap);
    if (n <= 0)
        return;
    // The length excludes the terminating NUL, so n == room already means that the last character
    // was cut off.
    if (n < room)
    {
        w->buf_len += n;
        return;
    }
    // The cut text was never added to buf_len, so this sends the earlier content alone. With 1000
    // of 1024 bytes used, a 50-byte text misses the 24 free bytes and is formatted again at the
    // start of the buffer.
    json_writer_flush(w);
    if (n >= w->buf_cap)
    {
        char *grown = (char *)malloc((size_t)n + 1);
        if (!grown)
        {
            json_writer_fail(w, "out of memory");
            return;
        }
        if (w->buf != w->inline_buf)
            free(w->buf);
        // The old block can be dropped because the flush has emptied it; the larger one stays in
        // use for later output.
        w->buf = grown;
        w->buf_cap = n + 1;
    }
    // The first pass used up the argument list, so it has to be started anew.
    va_start(ap, format);
    vsnprintf(w->buf, (size_t)w->buf_cap, format, ap);
    va_end(ap);
    w->buf_len = n;
}

void json_writer_escape_char(json_writer *w, unsigned char c)
{
    char esc[8];
    switch (c)
    {
        case 0x08:
            json_writer_raw(w, "\\b", 2);
            return;
        case 0x09:
            json_writer_raw(w, "\\t", 2);
            return;
        case 0x0A:
            json_writer_raw(w, "\\n", 2);
            return;
        case 0x0C:
            json_writer_raw(w, "\\f", 2);
            return;
        case 0x0D:
            json_writer_raw(w, "\\r", 2);
            return;
        case '"':
        case '/':
        case '\\':
            esc[0] = '\\';
            esc[1] = (char)c;
            json_writer_raw(w, esc, 2);
            return;
        default:
            snprintf(esc, sizeof(esc), "\\u%04x", c);
            json_writer_raw(w, esc, 6);
    }
}

void json_writer_add_string(json_writer *w, const char *text)
{
    json_writer_byte(w, '"');
    // A null text is written as an empty string, "".
    if (text)
    {
        const unsigned char *s = (const unsigned char *)text;
        const unsigned char *run = s;
        for (const unsigned char *p = s; *p; p++)
        {
            // A slash is escaped just after '<', so "</a" becomes "<\/a" while "a/b" stays as it
            // is.
            bool escape =
                *p < 0x20 || *p == '"' || *p == '\\' || (*p == '/' && p > s && p[-1] == '<');
            if (!escape)
                continue;
            // Characters that need no escape are gathered from run up to p and copied in one go.
            if (p > run)
                json_writer_bytes(w, (const char *)run, (int)(p - run));
            json_writer_escape_char(w, *p);
            run = p + 1;
        }
        const unsigned char *end = s + strlen(text);
        if (end > run)
            json_writer_bytes(w, (const char *)run, (int)(end - run));
    }
    json_writer_byte(w, '"');
}
