/*
 * Parses and formats text in place, converts byte order, and opens and reads files for the rest of
 * the core. The INI parser cuts one line at a time out of a writable buffer and hands back
 * pointers into it, with trim doing the clean-up. File reads go through open_regular_file, which
 * checks the descriptor it has opened, and the FILE-based readers build on it through
 * fopen_regular. The buffers from load_file and the strings from formatstr and combinepath come
 * from malloc, so the caller frees them.
 */
#include "main/util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Cuts the line out of the caller's buffer and moves *lineptr past it, so name and value stay
// valid only as long as that buffer. At the end of the text *lineptr rests on the terminator and
// further calls give INI_BLANK, so a caller's loop has to test **lineptr itself.
ini_line ini_parse_line(char **lineptr)
{
    char *line = *lineptr;
    char *nl = std::strchr(line, '\n');
    if (nl != nullptr)
    {
        *nl = '\0';
        *lineptr = nl + 1;
    }
    else
    {
        *lineptr = line + std::strlen(line);
    }
    // Also drops the '\r' of a CRLF line end, which would otherwise hide a closing ']'.
    trim(line);
    size_t len = std::strlen(line);
    if (line[0] == '#' || line[0] == ';')
    {
        return {INI_COMMENT, nullptr, trim(line + 1)};
    }
    if (len >= 2 && line[0] == '[' && line[len - 1] == ']')
    {
        line[len - 1] = '\0';
        return {INI_SECTION, trim(line + 1), nullptr};
    }
    // Only the first '=' splits: "a = b=c" gives the name "a" and the value "b=c".
    char *eq = std::strchr(line, '=');
    if (eq != nullptr)
    {
        *eq = '\0';
        return {INI_PROPERTY, trim(line), trim(eq + 1)};
    }
    return {len == 0 ? INI_BLANK : INI_TRASH, nullptr, nullptr};
}

// Shifts the text to the front of its own buffer, so the result is str itself. An all-blank string
// becomes empty.
char *trim(char *str)
{
    char *start = str;
    // The cast matters because isspace is undefined for negative char values, which bytes above
    // 0x7F can be.
    while (*start != '\0' && std::isspace(static_cast<unsigned char>(*start)))
    {
        ++start;
    }
    size_t len = std::strlen(start);
    while (len > 0 && std::isspace(static_cast<unsigned char>(start[len - 1])))
    {
        --len;
    }
    // Source and target overlap whenever leading blanks were skipped, which memcpy does not allow.
    std::memmove(str, start, len);
    str[len] = '\0';
    return str;
}

// Accepts a whole decimal string with an optional sign and answers 1; otherwise answers 0 and
// leaves *result alone. "-12" passes, while "12x", " 12" and "3000000000" do not.
int string_to_int(const char *str, int *result)
{
    // strtol would skip leading blanks by itself, so they are refused here.
    if (str == nullptr || *str == '\0' || std::isspace(static_cast<unsigned char>(*str)))
    {
        return 0;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
    // the test below.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(str, &end, 10);
    if (*end != '\0' || errno == ERANGE || v > INT_MAX || v < INT_MIN)
    {
        return 0;
    }
    *result = static_cast<int>(v);
    return 1;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
    {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f')
    {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F')
    {
        return c - 'A' + 10;
    }
    return -1;
}

// Needs exactly 2 * output_size digits: with output_size 2, "1aF0" gives 0x1A 0xF0. Bytes before a
// bad digit have already been written when it answers 0.
int parse_hex(const char *str, unsigned char *output, size_t output_size)
{
    for (size_t i = 0; i < output_size; ++i)
    {
        // The high digit is tested before the low one is read, so the terminator of a short string
        // ends the scan without reading past it.
        int hi = hex_digit(str[2 * i]);
        if (hi < 0)
        {
            return 0;
        }
        int lo = hex_digit(str[2 * i + 1]);
        if (lo < 0)
        {
            return 0;
        }
        output[i] = static_cast<unsigned char>((hi << 4) | lo);
    }
    return str[2 * output_size] == '\0';
}

// Reverses the bytes of count elements of length bytes each; 11 22 33 44 becomes 44 33 22 11 for
// length 4. Any length other than 2, 4 or 8 leaves the buffer unchanged. A second call restores
// the first state.
void swap_buffer(void *buffer, size_t length, size_t count)
{
    unsigned char *p = static_cast<unsigned char *>(buffer);
    if (length != 2 && length != 4 && length != 8)
    {
        return;
    }
    for (size_t i = 0; i < count; ++i, p += length)
    {
        for (size_t a = 0, b = length - 1; a < b; ++a, --b)
        {
            unsigned char t = p[a];
            p[a] = p[b];
            p[b] = t;
        }
    }
}

// Does nothing because the host is taken to be little-endian, the same assumption that makes
// to_big_endian_buffer swap.
void to_little_endian_buffer(void *, size_t, size_t) {}

void to_big_endian_buffer(void *buffer, size_t length, size_t count)
{
    swap_buffer(buffer, length, count);
}

int open_regular_file(const char *path, bool *not_regular)
{
    if (not_regular != nullptr)
    {
        *not_regular = false;
    }
    // A null or empty path is reported like a missing file, with *not_regular left false.
    if (path == nullptr || path[0] == '\0')
    {
        errno = ENOENT;
        return -1;
    }
    // Non-blocking, so that a FIFO without a writer does not hold the open.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        return -1;
    }
    struct stat st;
    // Testing the open descriptor rather than the path ensures that the file checked is the file
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        if (not_regular != nullptr)
        {
            *not_regular = true;
        }
        // Set after close, which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK was needed only for the open; callers get a descriptor with ordinary blocking
    // reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

FILE *fopen_regular(const char *path, bool *not_regular)
{
    const int fd = open_regular_file(path, not_regular);
    if (fd < 0)
    {
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    FILE *f = ::fdopen(fd, "rb");
    if (f == nullptr)
    {
        ::close(fd);
    }
    return f;
}

bool regular_or_missing(const char *path)
{
    bool not_regular = false;
    const int fd = open_regular_file(path, &not_regular);
    if (fd >= 0)
    {
        ::close(fd);
    }
    return !not_regular;
}

file_status_t read_from_file(const char *filename, void *data, size_t size)
{
    FILE *f = fopen_regular(filename);
    if (f == nullptr)
    {
        return file_open_error;
    }
    size_t got = std::fread(data, 1, size, f);
    std::fclose(f);
    // A file shorter than size is a read error, with data partly filled; a longer one is fine and
    // only its first size bytes are read.
    return got == size ? file_ok : file_read_error;
}

// *buffer and *size are written only on file_ok.
file_status_t load_file(const char *filename, void **buffer, size_t *size, size_t required_size)
{
    FILE *f = fopen_regular(filename);
    if (f == nullptr)
    {
        return file_open_error;
    }
    file_status_t status = file_ok;
    long end = -1;
    // The order matters: end is set by ftell before the limits are tested, and a negative end is
    // rejected before the cast to size_t.
    if (std::fseek(f, 0, SEEK_END) != 0 || (end = std::ftell(f)) < 0 || end > (256L << 20) ||
        (required_size != 0 && static_cast<size_t>(end) != required_size) ||
        std::fseek(f, 0, SEEK_SET) != 0)
    {
        std::fclose(f);
        return file_size_error;
    }
    // An empty file still gets one byte, so a null pointer can only mean that the allocation
    // failed.
    void *data = std::malloc(end > 0 ? static_cast<size_t>(end) : 1);
    if (data == nullptr)
    {
        std::fclose(f);
        return file_size_error;
    }
    if (std::fread(data, 1, static_cast<size_t>(end), f) != static_cast<size_t>(end))
    {
        std::free(data);
        status = file_read_error;
    }
    else
    {
        *buffer = data;
        *size = static_cast<size_t>(end);
    }
    std::fclose(f);
    return status;
}

// Formats into 128 bytes first and grows on demand: a 200-character result makes vsnprintf answer
// 200, and the second pass runs with 201 bytes. Gives null when memory runs out.
char *formatstr(const char *fmt, ...)
{
    size_t size = 128;
    char *buf = static_cast<char *>(std::malloc(size));
    while (buf != nullptr)
    {
        va_list args;
        // Restarted on each pass, since vsnprintf uses up the argument list.
        va_start(args, fmt);
        int n = std::vsnprintf(buf, size, fmt, args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < size)
        {
            return buf;
        }
        size = n < 0 ? size * 2 : static_cast<size_t>(n) + 1;
        char *grown = static_cast<char *>(std::realloc(buf, size));
        if (grown == nullptr)
        {
            std::free(buf);
            return nullptr;
        }
        buf = grown;
    }
    return nullptr;
}

// Joins with exactly one slash: "a//" and "/b" give "a/b", and "/" with "x" gives "/x".
char *combinepath(const char *first, const char *second)
{
    if (first == nullptr || second == nullptr)
    {
        return nullptr;
    }
    size_t len1 = std::strlen(first);
    while (len1 > 0 && first[len1 - 1] == '/')
    {
        --len1;
    }
    while (*second == '/')
    {
        ++second;
    }
    return formatstr("%.*s%c%s", static_cast<int>(len1), first, '/', second);
}

// The string buffer needs at least 17 bytes, for "Australia (0x55)" and its terminator.
void countrycodestring(uint16_t countrycode, char *string)
{
    switch (countrycode)
    {
        case 0:
            std::strcpy(string, "Demo");
            break;
        case '7':
            std::strcpy(string, "Beta");
            break;
        case 'A':
            std::strcpy(string, "USA/Japan");
            break;
        case 'D':
            std::strcpy(string, "Germany");
            break;
        case 'E':
            std::strcpy(string, "USA");
            break;
        case 'F':
            std::strcpy(string, "France");
            break;
        case 'I':
            std::strcpy(string, "Italy");
            break;
        case 'J':
            std::strcpy(string, "Japan");
            break;
        case 'S':
            std::strcpy(string, "Spain");
            break;
        case ' ':
        case '!':
        case '8':
        case 'P':
        case 'X':
        case 'p':
            std::sprintf(string, "Europe (0x%02X)", countrycode);
            break;
        case 'U':
        case 'Y':
            std::sprintf(string, "Australia (0x%02X)", countrycode);
            break;
        default:
            std::sprintf(string, "Unknown (0x%02X)", countrycode);
            break;
    }
}

// The string buffer needs at least 19 bytes; an unknown type gives an empty string.
void imagestring(unsigned char imagetype, char *string)
{
    switch (imagetype)
    {
        case 0:
            std::strcpy(string, ".z64 (native)");
            break;
        case 1:
            std::strcpy(string, ".v64 (byteswapped)");
            break;
        case 2:
            std::strcpy(string, ".n64 (wordswapped)");
            break;
        default:
            string[0] = '\0';
            break;
    }
}
