// Pull reader for JSON text with optional relaxations (byte order mark, comments, raw control
// characters, lenient encodings, trailing data).
#include <formats/json_reader.h>

#include <streams/file_stream.h>
#include <streams/interface_stream.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Turns JSON text, pulled in blocks from a callback, into one token per call of json_reader_next.
// Bytes land in a block right behind the json_reader struct; json_skip_space finds the next
// significant byte, json_reader_next checks it against the current nesting level, and
// json_read_value reads the value it starts. The text of a string or number has to be fetched with
// json_reader_get_string before the next token is asked for, because refilling the block or
// reading another string overwrites it. json_reader_parse runs the same loop and hands tokens to
// handlers, and json_parse_string does that for text in memory with a reader on the stack. The
// first error is latched in the reader, and later calls for a token return JSON_ERROR.
#define JSON_LEVEL_TOP 0u
#define JSON_LEVEL_OBJECT 1u
#define JSON_LEVEL_ARRAY 2u
// Written over the type of the current level by the first error, so json_reader_get_context_type
// reports it from then on.
#define JSON_LEVEL_ERROR 10u
#define JSON_INLINE_LEVELS 10u
// Counts the top level too, so 49 containers can be open at once and opening a 50th is an error.
#define JSON_MAX_DEPTH 50u
#define JSON_INLINE_STRING 512u
/* A byte that may not stand where it was read: compares unequal to every class. */
#define JSON_BAD_BYTE 0x100

// One nesting level. In an object, count goes up for names and values alike, so an odd count means
// a name has been read and its value is still due: {"a":1 gives 1 after "a" and 2 after the 1.
struct json_reader_level
{
    uint32_t type;
    uint64_t count;
};

// Lives directly in front of its input block, so it has to be allocated with input_size extra
// bytes and cannot be copied or moved on its own. Two members may point into the struct itself
// (string and levels) until their contents outgrow the inline arrays.
struct json_reader
{
    // Next unread byte. When it equals input_end, the block is used up and json_peek refills it.
    unsigned char *cursor;
    json_reader_level *level;
    // End of the valid bytes in the block. Once it equals the block start, the input is over for
    // good and the callback is not called again.
    unsigned char *input_end;
    ptrdiff_t line_start; /* relative to the block start; may be negative */
    uint64_t line;
    char *string;
    // Set when the last string lies whole inside the block, which saves a copy; null when the text
    // is in string. It goes stale as soon as the block is refilled.
    char *string_in_place;
    size_t string_len;
    // Kept above string_len so that there is room for the terminator json_reader_get_string
    // writes.
    size_t string_cap;
    json_reader_level inline_levels[JSON_INLINE_LEVELS];
    json_reader_level *levels;
    // Returns the number of bytes stored, 0 at the end of input or a negative value on failure. A
    // short count is fine; only 0 ends the input.
    json_read_cb read;
    void *user_data;
    uint32_t stack_size;
    uint32_t max_depth;
    int input_size;
    unsigned char options;
    bool failed;
    char error_text[80];
    char inline_string[JSON_INLINE_STRING];
};

static unsigned char *json_block(json_reader *r)
{
    return reinterpret_cast<unsigned char *>(r + 1);
}

// Expects input_size bytes of room behind r. The block starts out looking fully consumed, with
// cursor and input_end both at its end, so the first json_peek triggers a refill. An input_size of
// 0 would put input_end at the block start, which json_refill takes for the end of input.
static void json_reader_init(json_reader *r, json_read_cb read, void *user_data, int input_size)
{
    memset(r, 0, sizeof(*r));
    unsigned char *block = json_block(r);
    r->cursor = block + input_size;
    r->input_end = block + input_size;
    // Matches the cursor, so the column counts from zero here, and the first refill takes
    // input_size off again, leaving 0.
    r->line_start = input_size;
    r->line = 1;
    r->string = r->inline_string;
    r->string_cap = JSON_INLINE_STRING;
    r->levels = r->inline_levels;
    r->level = r->levels;
    r->level->type = JSON_LEVEL_TOP;
    r->level->count = 0;
    r->read = read;
    r->user_data = user_data;
    r->stack_size = JSON_INLINE_LEVELS;
    r->max_depth = JSON_MAX_DEPTH;
    r->input_size = input_size;
}

json_reader *json_reader_open(json_read_cb read, void *user_data, int input_size)
{
    if (!read || input_size <= 0)
        return nullptr;
    // One allocation holds the struct and the block; json_block relies on them being adjacent.
    json_reader *r = (json_reader *)malloc(sizeof(json_reader) + (size_t)input_size);
    if (!r)
        return nullptr;
    json_reader_init(r, read, user_data, input_size);
    return r;
}

// Picks a block size by input length: up to 262144 bytes, or a negative size, gives 1024; above
// 1048576 gives 4096; anything between, such as 300000, gives 2048.
int json_reader_block_size_for(int64_t input_size)
{
    if (input_size > 1048576)
        return 4096;
    if (input_size < 0 || input_size <= 262144)
        return 1024;
    return 2048;
}

int json_reader_filestream_read_cb(void *buf, int size, void *user_data)
{
    return (int)filestream_read((RFILE *)user_data, buf, size);
}

int json_reader_intf_stream_read_cb(void *buf, int size, void *user_data)
{
    return (int)intf_stream_read((intf_stream_t *)user_data, buf, size);
}

// Copies out at most what is left and moves src->cur on, so calls at the end return 0, which the
// reader takes as the end of input. A negative size is treated as 0.
int json_reader_buffer_read_cb(void *buf, int size, void *user_data)
{
    json_buffer_source *src = (json_buffer_source *)user_data;
    size_t remaining = (size_t)(src->end - src->cur);
    size_t n = size < 0 ? 0 : (size_t)size;
    if (n > remaining)
        n = remaining;
    memcpy(buf, src->cur, n);
    src->cur += n;
    return (int)n;
}

// The reader only borrows the file: json_reader_free does not close it, and it has to stay open
// while tokens are being read.
json_reader *json_reader_open_filestream(RFILE *file)
{
    if (!file)
        return nullptr;
    int block = json_reader_block_size_for(filestream_get_size(file));
    return json_reader_open(json_reader_filestream_read_cb, file, block);
}

// Options are tested at the moment they matter, so a change affects the tokens read after it. Only
// the low 8 bits are kept. Opening a reader clears them, so set them before the first
// json_reader_next.
void json_reader_set_options(json_reader *r, unsigned options)
{
    r->options = (unsigned char)options;
}

// Accepts null. The level stack and the string buffer are freed only if they have moved to the
// heap; otherwise they are part of r itself.
void json_reader_free(json_reader *r)
{
    if (!r)
        return;
    if (r->levels != r->inline_levels)
        free(r->levels);
    if (r->string != r->inline_string)
        free(r->string);
    free(r);
}

// Keeps the first error only, so a later, more general message cannot hide the cause. Returns
// JSON_ERROR in either case, which lets callers write it as their return statement. Text beyond 79
// characters is cut off.
enum json_token_kind json_reader_set_error(json_reader *r, const char *format, ...)
{
    if (!r->failed)
    {
        r->failed = true;
        r->level->type = JSON_LEVEL_ERROR;
        va_list ap;
        va_start(ap, format);
        vsnprintf(r->error_text, sizeof(r->error_text), format, ap);
        va_end(ap);
    }
    return JSON_ERROR;
}

/* Describes a byte (or the end, -1) the way the messages name it. */
static const char *json_byte_text(int c, char *buf, size_t size)
{
    if (c < 0)
        return "end of stream";
    // Strips the JSON_BAD_BYTE mark: 0x178 becomes 0x78 and is shown as 'x'.
    c &= 0xFF;
    if (c >= 32 && c <= 126)
        snprintf(buf, size, "'%c'", c);
    else
        snprintf(buf, size, "byte 0x%02X", c);
    return buf;
}

// Returns from the function it is used in, which must therefore return json_token_kind. The format
// needs exactly one %s. The small buffer can be local because json_reader_set_error formats the
// text before returning.
#define JSON_ERR_BYTE(r, fmt, c)                                                                   \
    do                                                                                             \
    {                                                                                              \
        char bt_[16];                                                                              \
        return json_reader_set_error(r, fmt, json_byte_text(c, bt_, sizeof(bt_)));                 \
    } while (0)

/* Refills the block; false when the input has no more data (or failed). */
static bool json_refill(json_reader *r)
{
    unsigned char *block = json_block(r);
    // An earlier read that gave nothing left input_end here, so the end of input stays the end.
    if (r->input_end == block)
        return false;
    // Keeps columns right across blocks. With a full 1024-byte block and a line that began at
    // offset 1000, line_start becomes -24, so a cursor at offset 10 of the new block is at column
    // 34.
    r->line_start -= (r->input_end - block);
    r->cursor = block;
    int n = r->read(block, r->input_size, r->user_data);
    if (n < 0)
    {
        // Makes the input count as ended. Callers see the same result as for a normal end and tell
        // the two apart by r->failed.
        r->input_end = block;
        json_reader_set_error(r, "input stream read error");
        return false;
    }
    if (n > r->input_size)
        n = r->input_size;
    r->input_end = block + n;
    return n > 0;
}

/* The next byte without consuming it; -1 at the end of input. */
static int json_peek(json_reader *r)
{
    if (r->cursor == r->input_end && !json_refill(r))
        return -1;
    return *r->cursor;
}

// Consumes the byte it returns; at the end it returns -1 and leaves the cursor where it is.
static int json_get(json_reader *r)
{
    int c = json_peek(r);
    if (c >= 0)
        r->cursor++;
    return c;
}

// Adds bytes to the string buffer, growing it as needed; false after an out of memory error.
static bool json_append(json_reader *r, const void *data, size_t n)
{
    // Using >= rather than > keeps one byte free for the terminator. With a capacity of 512, a
    // length of 510 takes one more byte in place, while 511 plus one doubles the buffer to 1024.
    if (r->string_len + n >= r->string_cap)
    {
        size_t cap = r->string_cap;
        while (r->string_len + n >= cap)
            cap *= 2;
        char *grown;
        // The inline buffer is part of the reader and cannot go to realloc, so the first growth
        // copies it to the heap by hand.
        if (r->string == r->inline_string)
        {
            grown = (char *)malloc(cap);
            if (grown)
                memcpy(grown, r->string, r->string_len);
        }
        else
            grown = (char *)realloc(r->string, cap);
        // On failure r->string still points to the old buffer, which stays owned by the reader and
        // is released when it is freed.
        if (!grown)
        {
            json_reader_set_error(r, "out of memory");
            return false;
        }
        r->string = grown;
        r->string_cap = cap;
    }
    memcpy(r->string + r->string_len, data, n);
    r->string_len += n;
    return true;
}

/* Skips whitespace, comments and a leading byte order mark. Returns the next byte (not
 * consumed), -1 at the end, JSON_BAD_BYTE | c for a byte that may not stand here (consumed),
 * or -2 after an error. */
static int json_skip_space(json_reader *r)
{
    for (;;)
    {
        int c = json_peek(r);
        if (c < 0)
            return r->failed ? -2 : -1;
        if (c == ' ' || c == '\t' || c == '\r')
        {
            r->cursor++;
            continue;
        }
        if (c == '\n')
        {
            r->cursor++;
            r->line++;
            // Offset of the first byte of the new line, from which json_reader_get_column counts.
            r->line_start = r->cursor - json_block(r);
            continue;
        }
        if (c == '/' && (r->options & JSON_READER_COMMENTS))
        {
            r->cursor++;
            // Without an asterisk or second slash, the byte after the slash is the one reported:
            // "/x" returns 0x178. If the input ends there, the slash itself is reported.
            int d = json_get(r);
            if (d == '/')
            {
                for (;;)
                {
                    int e = json_get(r);
                    if (e < 0)
                    {
                        if (!r->failed)
                            json_reader_set_error(r, "unfinished %s", "comment");
                        return -2;
                    }
                    if (e == '\n')
                        break;
                }
                continue;
            }
            if (d == '*')
            {
                int prev = 0;
                for (;;)
                {
                    int e = json_get(r);
                    if (e < 0)
                    {
                        if (!r->failed)
                            json_reader_set_error(r, "unfinished %s", "comment");
                        return -2;
                    }
                    if (prev == '*' && e == '/')
                        break;
                    prev = e;
                }
                continue;
            }
            if (d < 0)
                return r->failed ? -2 : JSON_BAD_BYTE | '/';
            return JSON_BAD_BYTE | d;
        }
        if (c == 0xEF && (r->options & JSON_READER_SKIP_BOM) && r->line == 1 &&
            r->level == r->levels && r->level->count == 0)
        {
            r->cursor++;
            static const int rest[2] = {0xBB, 0xBF};
            for (int want : rest)
            {
                int d = json_get(r);
                if (d < 0)
                {
                    if (!r->failed)
                        json_reader_set_error(r, "unfinished %s", "utf8 byte order mark");
                    return -2;
                }
                if (d != want)
                    return JSON_BAD_BYTE | d;
            }
            continue;
        }
        return c;
    }
}

// Opens a level inside the current one. json_read_value has already counted the container in its
// parent, so closing it later only needs to step back one level.
static enum json_token_kind json_push(json_reader *r, uint32_t type)
{
    uint32_t index = (uint32_t)(r->level - r->levels);
    // The level to be entered is index + 1, so the stack must grow when that slot does not exist.
    // From 10 inline levels it goes to 14, 18 and so on up to 50.
    if (index + 1 >= r->stack_size)
    {
        if (r->stack_size >= r->max_depth)
            return json_reader_set_error(r, "maximum depth of nesting reached");
        uint32_t size = r->stack_size + 4;
        if (size > r->max_depth)
            size = r->max_depth;
        json_reader_level *grown;
        if (r->levels == r->inline_levels)
        {
            grown = (json_reader_level *)malloc(size * sizeof(json_reader_level));
            if (grown)
                memcpy(grown, r->inline_levels, sizeof(r->inline_levels));
        }
        else
            grown = (json_reader_level *)realloc(r->levels, size * sizeof(json_reader_level));
        if (!grown)
            return json_reader_set_error(r, "out of memory");
        r->levels = grown;
        // The array may have moved, so the current level has to be found again by its index.
        r->level = grown + index;
        r->stack_size = size;
    }
    r->level++;
    r->level->type = type;
    r->level->count = 0;
    return type == JSON_LEVEL_OBJECT ? JSON_OBJECT : JSON_ARRAY;
}

// Encodes one code point in 1 to 4 bytes. It does not check for surrogates; json_read_unicode has
// already combined or rejected them.
static void json_put_utf8(uint32_t cp, char *out, size_t *n)
{
    if (cp < 0x80)
    {
        out[0] = (char)cp;
        *n = 1;
    }
    else if (cp < 0x800)
    {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        *n = 2;
    }
    else if (cp < 0x10000)
    {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        *n = 3;
    }
    else
    {
        out[0] = (char)(0xF0 | (cp >> 18));
        out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
        out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[3] = (char)(0x80 | (cp & 0x3F));
        *n = 4;
    }
}

/* Four hexadecimal digits; false after an error. */
static bool json_read_hex4(json_reader *r, uint32_t *value)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
    {
        int c = json_get(r);
        if (c < 0)
        {
            if (!r->failed)
                json_reader_set_error(r, "unterminated string literal in Unicode");
            return false;
        }
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
        {
            char bt[16];
            json_reader_set_error(r, "invalid Unicode escape hexadecimal %s",
                                  json_byte_text(c, bt, sizeof(bt)));
            return false;
        }
        v = v * 16 + (uint32_t)d;
    }
    *value = v;
    return true;
}

/* A bad escape under the encoding options: false after an error. */
static bool json_bad_escape(json_reader *r, const char *format, uint32_t value)
{
    if (r->options & JSON_READER_REPLACE_BAD_ENCODING)
        return json_append(r, "?", 1);
    if (r->options & JSON_READER_NO_ENCODING_CHECK)
        return true;
    json_reader_set_error(r, format, value);
    return false;
}

static bool json_read_unicode(json_reader *r)
{
    uint32_t cp;
    if (!json_read_hex4(r, &cp))
        return false;
    if (cp >= 0xD800 && cp <= 0xDBFF)
    {
        char bt[16];
        int c = json_get(r);
        if (c != '\\')
        {
            if (!r->failed)
                json_reader_set_error(r,
                                      "invalid continuation %s for surrogate pair, expected '\\'",
                                      json_byte_text(c, bt, sizeof(bt)));
            return false;
        }
        c = json_get(r);
        if (c != 'u')
        {
            if (!r->failed)
                json_reader_set_error(r, "invalid continuation %s for surrogate pair, expected 'u'",
                                      json_byte_text(c, bt, sizeof(bt)));
            return false;
        }
        uint32_t low;
        if (!json_read_hex4(r, &low))
            return false;
        if (low < 0xDC00 || low > 0xDFFF)
            return json_bad_escape(
                r, "surrogate pair continuation \\u%04x out of range (dc00-dfff)", low);
        cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
    }
    else if (cp >= 0xDC00 && cp <= 0xDFFF)
        return json_bad_escape(r, "dangling surrogate \\u%04x", cp);
    char out[4];
    size_t n;
    json_put_utf8(cp, out, &n);
    return json_append(r, out, n);
}

/* Length of the well-formed UTF-8 sequence at s (RFC 3629), or 0. */
static size_t json_utf8_seq(const unsigned char *s, size_t left)
{
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    size_t n;
    // Bounds for the second byte, narrowed below for four lead bytes: after E0 and F0 they rule
    // out overlong forms, after ED the surrogates, and after F4 anything above U+10FFFF. C0, C1
    // and F5 upwards are refused as lead bytes.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    }
    else
        return 0;
    // Has to come before s[1] is read, since a sequence cut off by the end of the string would
    // lead past it.
    if (left < n)
        return 0;
    if (s[1] < lo || s[1] > hi)
        return 0;
    for (size_t i = 2; i < n; i++)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 0;
    return n;
}

// Checks the text and, if replacement is on, repairs it where it lies. Each bad byte becomes one
// '?', so the length stays the same and this works inside the input block too.
static bool json_check_utf8(json_reader *r, unsigned char *s, size_t len)
{
    size_t i = 0;
    while (i < len)
    {
        size_t n = json_utf8_seq(s + i, len - i);
        if (n)
        {
            i += n;
            continue;
        }
        if (!(r->options & JSON_READER_REPLACE_BAD_ENCODING))
        {
            json_reader_set_error(r, "invalid UTF-8 character in string");
            return false;
        }
        s[i++] = '?';
        while (i < len && (s[i] & 0x80))
            s[i++] = '?';
    }
    return true;
}

// Called with the opening quote consumed. Scans for runs of plain bytes and copies a run only when
// an escape or the block end interrupts it; a string without either is left in the block and just
// pointed to.
static enum json_token_kind json_read_string(json_reader *r)
{
    r->string_len = 0;
    r->string_in_place = nullptr;
    // Collects the bits of all raw bytes, so pure ASCII strings can skip the UTF-8 check.
    unsigned high = 0;
    bool appended = false;
    for (;;)
    {
        if (r->cursor == r->input_end && !json_refill(r))
        {
            if (r->failed)
                return JSON_ERROR;
            return json_reader_set_error(r, "unterminated string literal");
        }
        unsigned char *start = r->cursor;
        unsigned char *p = start;
        while (p < r->input_end)
        {
            unsigned char c = *p;
            if (c == '"' || c == '\\')
                break;
            if (c < 0x20 && !(r->options & JSON_READER_RAW_CONTROLS))
            {
                // Puts the cursor just behind the offending byte, so the reported column points at
                // it.
                r->cursor = p + 1;
                JSON_ERR_BYTE(r, "unescaped control character %s in string", c);
            }
            high |= c;
            p++;
        }
        if (p == r->input_end)
        {
            // The refill at the top of the loop overwrites the block, so the piece read so far has
            // to be saved first.
            if (!json_append(r, start, (size_t)(p - start)))
                return JSON_ERROR;
            appended = true;
            r->cursor = p;
            continue;
        }
        if (*p == '"')
        {
            r->cursor = p + 1;
            // Only an untouched string whose closing quote is not the last byte of the block stays
            // in place. The quote's position is what json_reader_get_string later overwrites with
            // the terminator.
            if (!appended && r->string_len == 0 && p + 1 < r->input_end)
            {
                r->string_in_place = (char *)start;
                r->string_len = (size_t)(p - start);
            }
            else if (!json_append(r, start, (size_t)(p - start)))
                return JSON_ERROR;
            if ((high & 0x80) && !(r->options & JSON_READER_NO_ENCODING_CHECK))
            {
                unsigned char *text =
                    (unsigned char *)(r->string_in_place ? r->string_in_place : r->string);
                if (!json_check_utf8(r, text, r->string_len))
                    return JSON_ERROR;
            }
            return JSON_STRING;
        }
        /* A backslash. */
        if (!json_append(r, start, (size_t)(p - start)))
            return JSON_ERROR;
        // Set even if nothing was copied: in a string that begins with an escape, the text is no
        // longer one continuous run in the block.
        appended = true;
        r->cursor = p + 1;
        int e = json_get(r);
        char ch;
        switch (e)
        {
            case -1:
                if (r->failed)
                    return JSON_ERROR;
                return json_reader_set_error(r, "unterminated string literal in escape");
            case '"':
            case '/':
            case '\\':
                ch = (char)e;
                break;
            case 'b':
                ch = 0x08;
                break;
            case 'f':
                ch = 0x0C;
                break;
            case 'n':
                ch = 0x0A;
                break;
            case 'r':
                if (r->options & JSON_READER_DROP_CR_ESCAPE)
                    continue;
                ch = 0x0D;
                break;
            case 't':
                ch = 0x09;
                break;
            case 'u':
                if (!json_read_unicode(r))
                    return JSON_ERROR;
                continue;
            default:
                JSON_ERR_BYTE(r, "invalid escaped %s", e);
        }
        if (!json_append(r, &ch, 1))
            return JSON_ERROR;
    }
}

static bool json_is_number_byte(int c)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'e' || c == 'E';
}

// Gathers every byte that can occur in a number, then checks the whole against the JSON grammar.
// The text is copied because looking for the end of the number may refill the block. The byte that
// ends it is only peeked at and remains for the next token.
static enum json_token_kind json_read_number(json_reader *r, int first)
{
    r->string_len = 0;
    r->string_in_place = nullptr;
    char ch = (char)first;
    if (!json_append(r, &ch, 1))
        return JSON_ERROR;
    for (;;)
    {
        int c = json_peek(r);
        if (c < 0)
        {
            if (r->failed)
                return JSON_ERROR;
            break;
        }
        if (!json_is_number_byte(c))
            break;
        ch = (char)c;
        r->cursor++;
        if (!json_append(r, &ch, 1))
            return JSON_ERROR;
    }
    const char *s = r->string;
    size_t n = r->string_len, i = 0;
    auto digit = [&](size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    bool ok = true;
    if (i < n && s[i] == '-')
        i++;
    // A leading zero stands alone: in "01" the check stops at the 1, which is then reported.
    if (i < n && s[i] == '0')
        i++;
    else if (digit(i))
        while (digit(i))
            i++;
    else
        ok = false;
    if (ok && i < n && s[i] == '.')
    {
        i++;
        if (!digit(i))
            ok = false;
        while (digit(i))
            i++;
    }
    if (ok && i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        i++;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            i++;
        if (!digit(i))
            ok = false;
        while (digit(i))
            i++;
    }
    if (ok && i == n)
        return JSON_NUMBER;
    // Names the byte where the check stopped, or the last one if the text ran out: '.' for "1."
    // and '-' for a lone minus.
    int bad = i < n ? (unsigned char)s[i] : (unsigned char)s[n - 1];
    JSON_ERR_BYTE(r, "unexpected %s in number", bad);
}

// Takes the byte from json_skip_space, which may also be -1 or a marked bad byte; both fall
// through to the error at the end of the switch. The value is counted before it is read, so an
// opened container already counts in its parent.
static enum json_token_kind json_read_value(json_reader *r, int c)
{
    r->level->count++;
    // Ordinary bytes were only peeked at and are consumed here. A marked byte has been consumed
    // already, and -1 stands for no byte.
    if (c >= 0 && c < JSON_BAD_BYTE)
        r->cursor++;
    switch (c)
    {
        case '{':
            return json_push(r, JSON_LEVEL_OBJECT);
        case '[':
            return json_push(r, JSON_LEVEL_ARRAY);
        case '"':
            return json_read_string(r);
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return json_read_number(r, c);
        case 't':
        case 'f':
        case 'n':
        {
            // The first letter decides the word and the rest must match exactly. What follows is
            // left to the next call, so "truex" gives JSON_TRUE first and the x is judged
            // afterwards.
            const char *rest = c == 't' ? "rue" : c == 'f' ? "alse" : "ull";
            for (const char *q = rest; *q; q++)
            {
                int d = json_get(r);
                if (d != (unsigned char)*q)
                {
                    if (r->failed)
                        return JSON_ERROR;
                    JSON_ERR_BYTE(r, "unexpected %s in value", d);
                }
            }
            return c == 't' ? JSON_TRUE : c == 'f' ? JSON_FALSE : JSON_NULL;
        }
        default:
            JSON_ERR_BYTE(r, "unexpected %s in value", c);
    }
}

// Returns the next token. The type and count of the current level decide which separators are due:
// a colon after a name, a comma between entries, nothing before the first.
enum json_token_kind json_reader_next(json_reader *r)
{
    if (r->failed)
        return JSON_ERROR;
    int c = json_skip_space(r);
    if (c == -2)
        return JSON_ERROR;
    json_reader_level *lv = r->level;
    switch (lv->type)
    {
        case JSON_LEVEL_OBJECT:
            // A name has been read and its value is missing.
            if (lv->count & 1)
            {
                if (c != ':')
                    JSON_ERR_BYTE(r, "expected ':' not %s after member name", c);
                r->cursor++;
                c = json_skip_space(r);
                if (c == -2)
                    return JSON_ERROR;
                return json_read_value(r, c);
            }
            if (c == '}')
            {
                r->cursor++;
                // The parent becomes current again. It already counted this object when it was
                // opened, so its parity is right for a comma or a closing bracket.
                r->level--;
                return JSON_OBJECT_END;
            }
            if (lv->count == 0)
            {
                if (c != '"')
                    return json_reader_set_error(r, "expected member name or '}'");
                return json_read_value(r, c);
            }
            if (c != ',')
                JSON_ERR_BYTE(r, "expected ',' or '}' not %s after member value", c);
            r->cursor++;
            c = json_skip_space(r);
            if (c == -2)
                return JSON_ERROR;
            // Only a name may follow a comma, so {"a":1,} is refused.
            if (c != '"')
                return json_reader_set_error(r, "expected member name after ','");
            return json_read_value(r, c);
        case JSON_LEVEL_ARRAY:
            if (c == ']')
            {
                r->cursor++;
                r->level--;
                return JSON_ARRAY_END;
            }
            if (lv->count == 0)
                return json_read_value(r, c);
            if (c != ',')
                JSON_ERR_BYTE(r, "expected ',' or ']' not %s in array", c);
            r->cursor++;
            c = json_skip_space(r);
            if (c == -2)
                return JSON_ERROR;
            // A closing bracket after a comma is not a value, so [1,] ends in an error here.
            return json_read_value(r, c);
        default:
            if (lv->count == 0)
            {
                if (c == -1)
                    return json_reader_set_error(r, "reached end without any data");
                return json_read_value(r, c);
            }
            if (c == -1)
                return JSON_DONE;
            // Whatever follows the value stays unread, and further calls give JSON_DONE again.
            if (r->options & JSON_READER_TRAILING_DATA)
                return JSON_DONE;
            JSON_ERR_BYTE(r, "expected end of stream instead of %s", c);
    }
}

const char *json_reader_get_string(json_reader *r, size_t *len)
{
    if (len)
        *len = r->string_len;
    if (r->string_in_place)
    {
        // Overwrites the closing quote in the block, which has been consumed already;
        // json_reader_get_source_context puts it back.
        r->string_in_place[r->string_len] = '\0';
        return r->string_in_place;
    }
    r->string[r->string_len] = '\0';
    return r->string;
}

unsigned json_reader_get_context_type(const json_reader *r)
{
    return r->level->type;
}

// Entries begun at the current level. Names and values count separately in an object, so two
// complete members give 4.
uint64_t json_reader_get_context_count(const json_reader *r)
{
    return r->level->count;
}

const char *json_reader_get_error(const json_reader *r)
{
    return r->failed ? r->error_text : "";
}

uint64_t json_reader_get_line(const json_reader *r)
{
    return r->line;
}

// Bytes, not characters, between the line start and the cursor. Right after a line break this is
// 0, which is reported as 1.
uint64_t json_reader_get_column(const json_reader *r)
{
    ptrdiff_t col = (r->cursor - json_block((json_reader *)r)) - r->line_start;
    return col == 0 ? 1 : (uint64_t)col;
}

// Returns up to 256 bytes on each side of the cursor, limited to what the current block holds. The
// result points into the block and has no terminator, so len is needed to use it.
const char *json_reader_get_source_context(json_reader *r, size_t *len)
{
    unsigned char *block = json_block(r);
    // Undoes the terminators written over closing quotes, which also means a string fetched in
    // place earlier loses its terminator.
    for (unsigned char *p = block; p < r->input_end; p++)
        if (*p == '\0')
            *p = '"';
    unsigned char *from = r->cursor - block > 256 ? r->cursor - 256 : block;
    unsigned char *to = r->input_end - r->cursor > 256 ? r->cursor + 256 : r->input_end;
    if (len)
        *len = (size_t)(to - from);
    return (const char *)from;
}

// Runs until the input ends, an error occurs or a handler returns false. In the last case the
// result is the kind of the token that was refused, so it is neither JSON_DONE nor JSON_ERROR.
// Null handlers are skipped and their tokens accepted. Text given to a handler is valid only
// during that call.
enum json_token_kind json_reader_parse(json_reader *r, void *context, json_text_handler on_member,
                                       json_text_handler on_string, json_text_handler on_number,
                                       json_plain_handler on_object_start,
                                       json_plain_handler on_object_end,
                                       json_plain_handler on_array_start,
                                       json_plain_handler on_array_end, json_bool_handler on_bool,
                                       json_plain_handler on_null)
{
    for (;;)
    {
        enum json_token_kind kind = json_reader_next(r);
        bool go_on = true;
        size_t len;
        const char *text;
        switch (kind)
        {
            case JSON_DONE:
            case JSON_ERROR:
                return kind;
            case JSON_OBJECT:
                go_on = !on_object_start || on_object_start(context);
                break;
            case JSON_OBJECT_END:
                go_on = !on_object_end || on_object_end(context);
                break;
            case JSON_ARRAY:
                go_on = !on_array_start || on_array_start(context);
                break;
            case JSON_ARRAY_END:
                go_on = !on_array_end || on_array_end(context);
                break;
            case JSON_STRING:
                text = json_reader_get_string(r, &len);
                // The string has already been counted, so an odd count in an object means it was a
                // name: 1 for the first name, 2 for its value.
                if (r->level->type == JSON_LEVEL_OBJECT && (r->level->count & 1))
                    go_on = !on_member || on_member(context, text, len);
                else
                    go_on = !on_string || on_string(context, text, len);
                break;
            case JSON_NUMBER:
                text = json_reader_get_string(r, &len);
                go_on = !on_number || on_number(context, text, len);
                break;
            case JSON_TRUE:
            case JSON_FALSE:
                go_on = !on_bool || on_bool(context, kind == JSON_TRUE);
                break;
            case JSON_NULL:
                go_on = !on_null || on_null(context);
                break;
        }
        if (!go_on)
            return kind;
    }
}

// True only if the whole text was read. Null text is treated as empty input, which is an error. If
// a handler stops the parse, the result is false and on_error is still called, with an empty
// message.
bool json_parse_string(const char *text, void *context, unsigned options,
                       json_text_handler on_member, json_text_handler on_string,
                       json_text_handler on_number, json_plain_handler on_object_start,
                       json_plain_handler on_object_end, json_plain_handler on_array_start,
                       json_plain_handler on_array_end, json_bool_handler on_bool,
                       json_plain_handler on_null, json_error_handler on_error)
{
    // Room for the struct plus its block; the 512 has to match the size given to json_reader_init.
    alignas(json_reader) unsigned char storage[sizeof(json_reader) + 512];
    json_reader *r = reinterpret_cast<json_reader *>(storage);
    json_buffer_source src = {text, text + (text ? strlen(text) : 0)};
    json_reader_init(r, json_reader_buffer_read_cb, &src, 512);
    r->options = (unsigned char)options;
    enum json_token_kind kind =
        json_reader_parse(r, context, on_member, on_string, on_number, on_object_start,
                          on_object_end, on_array_start, on_array_end, on_bool, on_null);
    bool ok = kind == JSON_DONE;
    if (!ok && on_error)
        on_error(context, (int)json_reader_get_line(r), (int)json_reader_get_column(r),
                 json_reader_get_error(r));
    // The reader itself is on the stack, so json_reader_free cannot be used. Only buffers that
    // moved to the heap are released, and only after on_error has seen the message held in the
    // reader.
    if (r->levels != r->inline_levels)
        free(r->levels);
    if (r->string != r->inline_string)
        free(r->string);
    return ok;
}
