/* Content identification: which consoles a content may belong to (by its extension), and each
 * console's rule for the part of the content that is digested. */
#include "ach_hash.h"
#include "ach_runtime.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Computes the MD5 identifier of a game image and works out which consoles an image may belong to.
// ach_hash_iterator_init lists candidate consoles by file extension, and each call of
// ach_hash_iterate tries them in turn until one rule produces a hash. The console number selects
// the rule: a whole file, a buffer without its copier header, chosen parts of a disc, or just the
// file name. File and disc access goes through replaceable hooks held in static variables, which
// are shared by all callers and must be set before hashing starts. Rules return 1 with the hash
// filled in, or 0.
#define ACH_HASH_MAX_BYTES (64u * 1024u * 1024u)
// The piece size must stay a multiple of 4, so that N64 images can be reordered piece by piece
// without splitting a word.
#define ACH_HASH_PIECE (64u * 1024u)
#define ACH_HASH_SECTOR 2048u
/* How deep a playlist may name another playlist. */
#define ACH_HASH_MAX_PLAYLIST_DEPTH 8
/* How many directory blocks the LaunchMe walk reads before it gives up. */
#define ACH_HASH_MAX_DIRECTORY_BLOCKS 1024

/* ---- hooks and messages ---- */

static ach_hash_message_t ach_hash_error_cb = nullptr;
// Both hooks start as null, which means that messages are dropped.
static ach_hash_message_t ach_hash_verbose_cb = nullptr;

void ach_hash_init_error_message_callback(ach_hash_message_t callback)
{
    ach_hash_error_cb = callback;
}
void ach_hash_init_verbose_message_callback(ach_hash_message_t callback)
{
    ach_hash_verbose_cb = callback;
}

// Longer messages are cut to 1023 characters. The text lives on the stack, so a hook that wants to
// keep it must copy it.
static void ach_hash_vmessage(ach_hash_message_t cb, const char *fmt, va_list ap)
{
    char text[1024];
    vsnprintf(text, sizeof(text), fmt, ap);
    cb(text);
}

/* Reports a failure to the error hook; always returns 0 so that rules can return it. */
static int ach_hash_error(const char *fmt, ...)
{
    if (ach_hash_error_cb)
    {
        va_list ap;
        va_start(ap, fmt);
        ach_hash_vmessage(ach_hash_error_cb, fmt, ap);
        va_end(ap);
    }
    return 0;
}

static void ach_hash_verbose(const char *fmt, ...)
{
    if (ach_hash_verbose_cb)
    {
        va_list ap;
        va_start(ap, fmt);
        ach_hash_vmessage(ach_hash_verbose_cb, fmt, ap);
        va_end(ap);
    }
}

/* Only a regular file is hashed, and it is opened without blocking: a FIFO whose writer never
 * writes would hold the read. */
static void *ach_file_open_default(const char *path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return NULL;
    // The check is made on the opened descriptor and not on the path, so the file that was checked
    // is the one that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        return NULL;
    }
    FILE *f = fdopen(fd, "rb");
    // When fdopen fails the descriptor still belongs to this function. On success it passes to the
    // stream, and fclose closes both.
    if (!f)
        close(fd);
    return f;
}
static void ach_file_seek_default(void *h, int64_t offset, int origin)
{
    fseeko((FILE *)h, offset, origin);
}
static int64_t ach_file_tell_default(void *h)
{
    return ftello((FILE *)h);
}
static size_t ach_file_read_default(void *h, void *buffer, size_t count)
{
    return fread(buffer, 1, count, (FILE *)h);
}
static void ach_file_close_default(void *h)
{
    fclose((FILE *)h);
}

static const ach_filereader_t ach_default_filereader = {
    ach_file_open_default, ach_file_seek_default, ach_file_tell_default, ach_file_read_default,
    ach_file_close_default};
// The active hooks are copies, so the caller's structure need not outlive the init call.
static ach_filereader_t ach_filereader = ach_default_filereader;
static ach_cdreader_t ach_cdreader = {};

// Null brings the built-in reader back. Only open is tested for null before use, so a custom
// reader that sets open must supply the other four functions too.
void ach_hash_init_custom_filereader(const ach_filereader_t *reader)
{
    ach_filereader = reader ? *reader : ach_default_filereader;
}

// Null removes the disc hooks. The wrappers below then report the missing hook and return a value
// that their callers treat as a failure, or in the case of the sector conversion the sector
// unchanged.
void ach_hash_init_custom_cdreader(const ach_cdreader_t *reader)
{
    if (reader)
        ach_cdreader = *reader;
    else
        memset(&ach_cdreader, 0, sizeof(ach_cdreader));
}

// Both kinds of slash separate directories. The result points into path, so name - path is the
// length of the directory part including its separator.
static const char *ach_file_name(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// Points just behind the last dot, or is null when there is none; a.tar.gz gives gz.
static const char *ach_extension(const char *path)
{
    const char *dot = strrchr(path, '.');
    return dot ? dot + 1 : nullptr;
}

static bool ach_has_ext(const char *path, const char *ext)
{
    const char *e = path ? ach_extension(path) : nullptr;
    return e && strcasecmp(e, ext) == 0;
}

static void *ach_open_file(const char *path)
{
    void *h = ach_filereader.open ? ach_filereader.open(path) : nullptr;
    if (h)
        ach_hash_verbose("Opened %s", ach_file_name(path));
    return h;
}

// Measures by seeking to the end and leaves the position at the start, ready for reading. A
// failing tell counts as size 0.
static int64_t ach_file_size(void *h)
{
    ach_filereader.seek(h, 0, SEEK_END);
    int64_t size = ach_filereader.tell(h);
    ach_filereader.seek(h, 0, SEEK_SET);
    return size < 0 ? 0 : size;
}

// track is either a track number or one of the ACH_HASH_CDTRACK_ selectors. The caller must close
// the result with ach_close_track.
static void *ach_open_track(const char *path, int32_t track)
{
    if (!ach_cdreader.open_track)
    {
        ach_hash_error("no hook registered for cdreader_open_track");
        return nullptr;
    }
    return ach_cdreader.open_track(path, track);
}

// Returns the number of bytes delivered. Without a hook that is 0, which the rules handle as a
// failed read.
static size_t ach_read_sector(void *track, uint32_t sector, void *buffer, size_t count)
{
    if (!ach_cdreader.read_sector)
    {
        ach_hash_error("no hook registered for cdreader_read_sector");
        return 0;
    }
    return ach_cdreader.read_sector(track, sector, buffer, count);
}

static void ach_close_track(void *track)
{
    if (!ach_cdreader.close_track)
    {
        ach_hash_error("no hook registered for cdreader_close_track");
        return;
    }
    ach_cdreader.close_track(track);
}

static uint32_t ach_track_sector(void *track, uint32_t sector)
{
    if (!ach_cdreader.absolute_sector_to_track_sector)
    {
        ach_hash_error("no hook registered for cdreader_absolute_sector_to_track_sector");
        return sector;
    }
    return ach_cdreader.absolute_sector_to_track_sector(track, sector);
}

// Each byte becomes two digits, and each terminator is overwritten by the next pair. The last pair
// lands at offsets 30 and 31 with the terminator at 32, hence the 33 characters.
static int ach_hash_finish(ach_md5_t *md5, char hash[33])
{
    uint8_t digest[16];
    ach_md5_finish(md5, digest);
    for (int i = 0; i < 16; i++)
        snprintf(hash + 2 * i, 3, "%02x", digest[i]);
    ach_hash_verbose("Generated hash %s", hash);
    return 1;
}

// These helpers assemble numbers byte by byte, so they depend neither on the host's byte order nor
// on alignment. The bytes 10 00 00 in hexadecimal read as 16 in little-endian order and as 1048576
// in big-endian order.
static uint32_t ach_le24(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | ((uint32_t)p[2] << 16);
}
static uint32_t ach_le32(const uint8_t *p)
{
    return ach_le24(p) | ((uint32_t)p[3] << 24);
}
static uint32_t ach_be16(const uint8_t *p)
{
    return (p[0] << 8) | p[1];
}
static uint32_t ach_be24(const uint8_t *p)
{
    return ((uint32_t)p[0] << 16) | (p[1] << 8) | p[2];
}

/* ---- buffers ---- */

static int ach_hash_md5_buffer(char hash[33], const uint8_t *buffer, size_t size)
{
    // Only the first 64 MiB count. ach_hash_whole_file has the same limit, so a large image gets
    // the same hash from memory as from disk.
    if (size > ACH_HASH_MAX_BYTES)
        size = ACH_HASH_MAX_BYTES;
    ach_hash_verbose("Hashing %u byte buffer", (unsigned)size);
    ach_md5_t md5;
    ach_md5_init(&md5);
    ach_md5_append(&md5, buffer, size);
    return ach_hash_finish(&md5, hash);
}

/* ---- N64 byte orders ---- */

/* N64 cartridge images circulate in three byte orders, told apart by their first word: the
 * cartridge's own big-endian order, bytes swapped in 16-bit pairs, and little-endian 32-bit
 * words. The service knows a game by its big-endian image, so the other two are put back in
 * that order before they are digested. */
enum
{
    ACH_N64_BIG_ENDIAN,
    ACH_N64_BYTE_SWAPPED,
    ACH_N64_WORD_SWAPPED
};

// An image shorter than 4 bytes, or with any other first word, counts as big-endian and is
// digested unchanged.
static int ach_n64_byte_order(const uint8_t *head, size_t size)
{
    static const uint8_t byte_swapped[4] = {0x37, 0x80, 0x40, 0x12};
    static const uint8_t word_swapped[4] = {0x40, 0x12, 0x37, 0x80};
    if (size >= 4 && memcmp(head, byte_swapped, 4) == 0)
        return ACH_N64_BYTE_SWAPPED;
    if (size >= 4 && memcmp(head, word_swapped, 4) == 0)
        return ACH_N64_WORD_SWAPPED;
    return ACH_N64_BIG_ENDIAN;
}

/* Reorders whole units in place; a trailing part of a unit is left as it is. */
static void ach_n64_to_big_endian(uint8_t *data, size_t size, int order)
{
    if (order == ACH_N64_BYTE_SWAPPED)
    {
        // Swaps neighbours: bytes 1 2 3 4 5 become 2 1 4 3 5, with the odd last byte left in
        // place.
        for (size_t i = 0; i + 1 < size; i += 2)
        {
            uint8_t t = data[i];
            data[i] = data[i + 1];
            data[i + 1] = t;
        }
    }
    else if (order == ACH_N64_WORD_SWAPPED)
    {
        // Reverses each group of four: 1 2 3 4 becomes 4 3 2 1. Two bytes are saved first because
        // their places are overwritten before they are written back.
        for (size_t i = 0; i + 3 < size; i += 4)
        {
            uint8_t t0 = data[i], t1 = data[i + 1];
            data[i] = data[i + 3];
            data[i + 1] = data[i + 2];
            data[i + 2] = t1;
            data[i + 3] = t0;
        }
    }
}

static void ach_n64_note_order(int order)
{
    if (order == ACH_N64_BYTE_SWAPPED)
        ach_hash_verbose("Converting byte-swapped N64 image to big-endian");
    else if (order == ACH_N64_WORD_SWAPPED)
        ach_hash_verbose("Converting word-swapped N64 image to big-endian");
}

/* Digests an N64 image held in memory, reordered piece by piece through a scratch buffer. */
static int ach_hash_n64_buffer(char hash[33], const uint8_t *buffer, size_t size)
{
    int order = ach_n64_byte_order(buffer, size);
    // An image already in the right order needs no scratch copy.
    if (order == ACH_N64_BIG_ENDIAN)
        return ach_hash_md5_buffer(hash, buffer, size);
    if (size > ACH_HASH_MAX_BYTES)
        size = ACH_HASH_MAX_BYTES;
    ach_n64_note_order(order);
    ach_hash_verbose("Hashing %u byte buffer", (unsigned)size);
    uint8_t *piece = (uint8_t *)malloc(ACH_HASH_PIECE);
    if (!piece)
        return ach_hash_error("Failed to allocate %u bytes", ACH_HASH_PIECE);
    ach_md5_t md5;
    ach_md5_init(&md5);
    for (size_t at = 0; at < size; at += ACH_HASH_PIECE)
    {
        size_t n = size - at < ACH_HASH_PIECE ? size - at : ACH_HASH_PIECE;
        // The caller's buffer is const, so the reordering happens in a copy. Each piece but the
        // last is exactly ACH_HASH_PIECE bytes and therefore holds whole words.
        memcpy(piece, buffer + at, n);
        ach_n64_to_big_endian(piece, n, order);
        ach_md5_append(&md5, piece, n);
    }
    free(piece);
    return ach_hash_finish(&md5, hash);
}

// Applies the console's rule to an image in memory: most listed consoles digest it whole, some
// first skip a header that is not part of the game. Disc consoles are not listed and end in the
// error, since their rules need sector access.
int ach_hash_buffer(char hash[33], uint32_t console_id, const uint8_t *buffer, size_t size)
{
    size_t skip = 0;
    switch (console_id)
    {
        case 2:
            return ach_hash_n64_buffer(hash, buffer, size);
        case 3:
            // The header is recognised by size alone: a remainder of 512 after whole 8192-byte
            // blocks. An image of 524800 bytes is 64 blocks plus 512, so its first 512 bytes are
            // skipped.
            if (size % 8192 == 512)
            {
                ach_hash_verbose("Ignoring SNES header");
                skip = 512;
            }
            break;
        case 7:
            // The size is tested before memcmp, which would otherwise read past a very short
            // buffer.
            if (size >= 4 && memcmp(buffer, "NES\x1a", 4) == 0)
            {
                ach_hash_verbose("Ignoring NES header");
                skip = 16;
            }
            else if (size >= 4 && memcmp(buffer, "FDS\x1a", 4) == 0)
            {
                ach_hash_verbose("Ignoring FDS header");
                skip = 16;
            }
            break;
        case 8:
            // The same idea as for SNES, but with blocks of 131072 bytes.
            if (size % 131072 == 512)
            {
                ach_hash_verbose("Ignoring PCE header");
                skip = 512;
            }
            break;
        case 13:
            if (size >= 5 && memcmp(buffer, "LYNX\0", 5) == 0)
            {
                ach_hash_verbose("Ignoring LYNX header");
                skip = 64;
            }
            break;
        case 51:
            // The marker begins at the second byte, so 1 + 9 = 10 bytes must be present.
            if (size >= 10 && memcmp(buffer + 1, "ATARI7800", 9) == 0)
            {
                ach_hash_verbose("Ignoring 7800 header");
                skip = 128;
            }
            break;
        case 1:
        case 4:
        case 5:
        case 6:
        case 10:
        case 11:
        case 14:
        case 15:
        case 17:
        case 23:
        case 24:
        case 25:
        case 28:
        case 29:
        case 32:
        case 33:
        case 38:
        case 44:
        case 45:
        case 46:
        case 47:
        case 53:
        case 63:
        case 65:
            break;
        default:
            return ach_hash_error("Unsupported console for buffer hash: %d", (int)console_id);
    }
    // An image can carry the marker and still be shorter than the header. A 10-byte image with a
    // skip of 16 would make size - skip wrap around; with the clamp, zero bytes are digested.
    if (skip > size)
        skip = size;
    return ach_hash_md5_buffer(hash, buffer + skip, size - skip);
}

/* ---- files ---- */

/* Reads until count bytes arrived or the file ends, so that pieces keep whole units. */
static size_t ach_read_full(void *h, uint8_t *buffer, size_t count)
{
    // A reader may deliver less than asked for before the end of the file, so one short read does
    // not mean that the file is over.
    size_t total = 0;
    while (total < count)
    {
        size_t got = ach_filereader.read(h, buffer + total, count - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

/* The whole file; an N64 image (n64 set) is digested in big-endian order. */
static int ach_hash_whole_file(char hash[33], const char *path, bool n64 = false)
{
    void *h = ach_open_file(path);
    if (!h)
        return ach_hash_error("Could not open file");
    int64_t size = ach_file_size(h);
    uint64_t todo = (uint64_t)size;
    // Above the limit the file is not refused; its first 64 MiB are digested.
    if (todo > ACH_HASH_MAX_BYTES)
    {
        ach_hash_verbose("Hashing first %u bytes (of %u bytes) of %s", ACH_HASH_MAX_BYTES,
                         (unsigned)size, ach_file_name(path));
        todo = ACH_HASH_MAX_BYTES;
    }
    else
    {
        ach_hash_verbose("Hashing %s (%u bytes)", ach_file_name(path), (unsigned)size);
    }
    uint8_t *piece = (uint8_t *)malloc(ACH_HASH_PIECE);
    if (!piece)
    {
        ach_filereader.close(h);
        return ach_hash_error("Failed to allocate %u bytes", ACH_HASH_PIECE);
    }
    ach_md5_t md5;
    ach_md5_init(&md5);
    int order = -1;
    while (todo > 0)
    {
        size_t want = todo < ACH_HASH_PIECE ? (size_t)todo : ACH_HASH_PIECE;
        // N64 pieces must be full, because a short read of, say, 3 bytes would shift the units of
        // all later pieces. For other images the piece boundaries do not matter, as MD5 runs over
        // the joined stream.
        size_t got = n64 ? ach_read_full(h, piece, want) : ach_filereader.read(h, piece, want);
        if (got == 0)
            break;
        if (n64)
        {
            // The byte order can be seen only at the start of the image, so it is decided on the
            // first piece and kept for the rest.
            if (order < 0)
            {
                order = ach_n64_byte_order(piece, got);
                ach_n64_note_order(order);
            }
            ach_n64_to_big_endian(piece, got, order);
        }
        ach_md5_append(&md5, piece, got);
        todo -= got;
    }
    free(piece);
    ach_filereader.close(h);
    return ach_hash_finish(&md5, hash);
}

// Loads the file into memory and hands it to ach_hash_buffer, because the header rules look at the
// start and the total size together.
static int ach_hash_buffered_file(char hash[33], uint32_t console_id, const char *path)
{
    void *h = ach_open_file(path);
    if (!h)
        return ach_hash_error("Could not open file");
    int64_t size = ach_file_size(h);
    size_t todo = (size_t)size;
    if ((uint64_t)size > ACH_HASH_MAX_BYTES)
    {
        ach_hash_verbose("Buffering first %u bytes (of %d bytes) of %s", ACH_HASH_MAX_BYTES,
                         (int)size, ach_file_name(path));
        todo = ACH_HASH_MAX_BYTES;
    }
    else
    {
        ach_hash_verbose("Buffering %s (%d bytes)", ach_file_name(path), (int)size);
    }
    // malloc(0) may return null, which would look like a failed allocation for an empty file.
    uint8_t *buffer = (uint8_t *)malloc(todo ? todo : 1);
    if (!buffer)
    {
        ach_filereader.close(h);
        return ach_hash_error("Failed to allocate %u bytes", (unsigned)todo);
    }
    size_t got = ach_filereader.read(h, buffer, todo);
    // The number of bytes actually read is passed on, not the number asked for, so no unset memory
    // is digested.
    int result = ach_hash_buffer(hash, console_id, buffer, got);
    free(buffer);
    ach_filereader.close(h);
    return result;
}

/* The first entry of a playlist as a path (absolute, or relative to the playlist), or null. */
static char *ach_playlist_first_entry(const char *path)
{
    void *h = ach_open_file(path);
    if (!h)
    {
        ach_hash_error("Could not open playlist");
        return nullptr;
    }
    char text[1024];
    // Only the first 1023 bytes of the playlist are examined, with one byte kept for the
    // terminator. The first usable line must lie within them.
    size_t got = ach_filereader.read(h, text, sizeof(text) - 1);
    ach_filereader.close(h);
    text[got] = 0;
    const char *line = text;
    while (*line)
    {
        const char *end = line;
        while (*end && *end != '\n')
            end++;
        const char *next = *end ? end + 1 : end;
        const char *cut = end;
        // Trims blanks at the end of the line, including the carriage return of a CRLF line
        // ending.
        while (cut > line && isspace((unsigned char)cut[-1]))
            cut--;
        const char *first = line;
        while (first < cut && isspace((unsigned char)*first))
            first++;
        // Comment lines starting with # and blank lines are passed over.
        if (*line != '#' && *line != '\r' && first < cut)
        {
            size_t len = (size_t)(cut - line);
            ach_hash_verbose("Extracted %.*s from playlist", (int)len, line);
            bool absolute = line[0] == '/' || line[0] == '\\' ||
                            (len >= 3 && line[1] == ':' && line[2] == '\\');
            for (size_t i = 0; !absolute && i + 1 < len; i++)
                if (line[i] == ':' && line[i + 1] == '/')
                    absolute = true;
            // A relative entry gets the playlist's directory, separator included. For /roms/a.m3u
            // and disc1.cue, dir is 6 and the result is /roms/disc1.cue. The caller frees it.
            size_t dir = absolute ? 0 : (size_t)(ach_file_name(path) - path);
            char *entry = (char *)malloc(dir + len + 1);
            if (!entry)
                return nullptr;
            memcpy(entry, path, dir);
            memcpy(entry + dir, line, len);
            entry[dir + len] = 0;
            return entry;
        }
        line = next;
    }
    return nullptr;
}

/* ---- discs ---- */

/* Finds a file (or directory) by its ISO 9660 path; a backslash separates directories. Gives
 * the file's first sector (as a sector of the open track) and size, or 0 when it is absent. */
static uint32_t ach_find_file_sector(void *track, const char *path, uint32_t *size, int depth = 0)
{
    uint8_t buffer[ACH_HASH_SECTOR];
    uint32_t sector;
    const char *name = path;
    const char *slash = strrchr(path, '\\');
    // The directory part is looked up first by a recursive call, which yields the sector to search
    // for the last name. The depth limit bounds the recursion, and with it the stack used by the
    // sector buffers.
    if (slash && depth < 16)
    {
        char dir[256];
        size_t len = (size_t)(slash - path);
        if (len >= sizeof(dir))
            return 0;
        memcpy(dir, path, len);
        dir[len] = 0;
        uint32_t dir_size;
        sector = ach_find_file_sector(track, dir, &dir_size, depth + 1);
        if (!sector)
            return 0;
        name = slash + 1;
    }
    else
    {
        // On an ISO 9660 disc sector 16 holds the primary volume descriptor. The root directory's
        // record starts at byte 156 of it, and the record's sector number 2 bytes further on.
        if (ach_read_sector(track, 16, buffer, 256) < 256)
            return 0;
        sector = ach_track_sector(track, ach_le24(buffer + 158));
    }
    size_t name_len = strlen(name);
    // A directory is searched in its first sector only, and a short read counts as not found.
    if (ach_read_sector(track, sector, buffer, sizeof(buffer)) < sizeof(buffer))
        return 0;
    /* A directory record is walked only while all of it lies in the sector. */
    for (uint32_t at = 0; at + 33 < sizeof(buffer);)
    {
        uint32_t record = buffer[at];
        // A record has 33 fixed bytes and at least one byte of name. A length of 0 marks the end
        // of the records in this sector, and stopping there also keeps the walk from standing
        // still.
        if (record == 0 || at + record > sizeof(buffer) || record < 34)
            break;
        // The name must be followed inside the record by ; or 0, so SYSTEM.CNF matches
        // SYSTEM.CNF;1 but not a longer name that merely begins the same way.
        if (33 + name_len < record &&
            strncasecmp((const char *)buffer + at + 33, name, name_len) == 0 &&
            (buffer[at + 33 + name_len] == ';' || buffer[at + 33 + name_len] == 0))
        {
            uint32_t found = ach_le24(buffer + at + 2);
            *size = ach_le32(buffer + at + 10);
            ach_hash_verbose("Found %s at sector %d", path, (int)found);
            return ach_track_sector(track, found);
        }
        at += record;
    }
    return 0;
}

/* Digests a file's sectors. The first read is a whole sector, so a file shorter than a sector
 * runs on to the end of the track (the service's identifiers were computed that way). */
static int ach_hash_file_sectors(ach_md5_t *md5, void *track, uint32_t sector, uint32_t size,
                                 const char *description, const char *title)
{
    uint8_t buffer[ACH_HASH_SECTOR];
    size_t got = ach_read_sector(track, sector, buffer, sizeof(buffer));
    if (got < sizeof(buffer))
        return ach_hash_error("Could not read %s", description);
    uint32_t length = size > ACH_HASH_MAX_BYTES ? ACH_HASH_MAX_BYTES : size;
    if (title)
        ach_hash_verbose("Hashing %s title (%u bytes) and contents (%u bytes) ", description,
                         (unsigned)strlen(title), (unsigned)length);
    else
        ach_hash_verbose("Hashing %s contents (%u bytes)", description, (unsigned)length);
    for (;;)
    {
        ach_md5_append(md5, buffer, got);
        // For a size of 5000 the reads are 2048, 2048 and 904 bytes, and length reaches 0. For a
        // size of 1000 the subtraction wraps to 4294966248, which is how the run to the end of the
        // track comes about.
        length -= (uint32_t)got;
        if (length == 0)
            break;
        got = ach_read_sector(track, ++sector, buffer,
                              length < sizeof(buffer) ? length : sizeof(buffer));
        if (got == 0)
            break;
    }
    return 1;
}

// Digests the name of the boot executable and then its contents. The name comes from SYSTEM.CNF on
// track 1; console 21 uses the key BOOT2 and the prefix cdrom0:, the other console BOOT and
// cdrom:.
static int ach_hash_system_cnf(char hash[33], uint32_t console_id, const char *path)
{
    const bool ps2 = console_id == 21;
    const char *key = ps2 ? "BOOT2" : "BOOT";
    const char *prefix = ps2 ? "cdrom0:" : "cdrom:";
    void *track = ach_open_track(path, 1);
    if (!track)
        return ach_hash_error("Could not open track");

    char exe[64] = "";
    uint32_t size = 0;
    uint32_t sector = ach_find_file_sector(track, "SYSTEM.CNF", &size);
    if (sector)
    {
        char cnf[2048];
        // One byte is held back for the terminator, since the text is scanned with string
        // functions.
        size_t got = ach_read_sector(track, sector, cnf, sizeof(cnf) - 1);
        cnf[got] = 0;
        size_t key_len = strlen(key);
        for (const char *line = cnf; line && *line;)
        {
            if (strncmp(line, key, key_len) == 0)
            {
                const char *p = line + key_len;
                while (*p == ' ' || *p == '\t')
                    p++;
                // The key must be followed by an equals sign, blanks allowed. A BOOT2 line also
                // begins with BOOT, but the next character is then 2, so it is passed over when
                // BOOT is wanted.
                if (*p == '=')
                {
                    p++;
                    while (*p == ' ' || *p == '\t')
                        p++;
                    // Reduces the value to a path that ach_find_file_sector understands:
                    // cdrom:\GAME.EXE;1 becomes GAME.EXE. The name ends at a blank or a semicolon
                    // and is limited to 63 characters.
                    if (strncasecmp(p, prefix, strlen(prefix)) == 0)
                        p += strlen(prefix);
                    if (*p == '\\')
                        p++;
                    size_t n = 0;
                    while (p[n] && !isspace((unsigned char)p[n]) && p[n] != ';' &&
                           n < sizeof(exe) - 1)
                        n++;
                    memcpy(exe, p, n);
                    exe[n] = 0;
                    break;
                }
            }
            line = strchr(line, '\n');
            if (line)
                line++;
        }
    }
    sector = 0;
    if (exe[0])
    {
        ach_hash_verbose("Looking for boot executable: %s", exe);
        sector = ach_find_file_sector(track, exe, &size);
    }
    else if (!ps2)
    {
        snprintf(exe, sizeof(exe), "PSX.EXE");
        sector = ach_find_file_sector(track, exe, &size);
    }
    if (!sector)
    {
        ach_close_track(track);
        return ach_hash_error("Could not locate primary executable");
    }
    uint8_t head[32];
    size_t want = ps2 ? 4 : 32;
    if (ach_read_sector(track, sector, head, want) < want)
    {
        ach_close_track(track);
        return ach_hash_error("Could not read primary executable");
    }
    if (!ps2)
    {
        // The size in the executable's own header replaces the one from the directory. That field
        // leaves out the 2048-byte header itself, so it is added: a field of 65536 gives 67584
        // bytes.
        if (memcmp(head, "PS-X EX", 7) == 0)
            size = ach_le32(head + 28) + ACH_HASH_SECTOR;
        else
            ach_hash_verbose("%s did not contain PS-X EXE marker", exe);
    }
    else if (memcmp(head,
                    "\x7f"
                    "ELF",
                    4) != 0)
    {
        // A missing marker is only logged; the file is digested with the size given by the
        // directory.
        ach_hash_verbose("%s did not contain ELF marker", exe);
    }
    ach_md5_t md5;
    ach_md5_init(&md5);
    // Because the name is digested too, equal executables under different names give different
    // hashes.
    ach_md5_append(&md5, exe, strlen(exe));
    int ok = ach_hash_file_sectors(&md5, track, sector, size, "primary executable", exe);
    ach_close_track(track);
    return ok ? ach_hash_finish(&md5, hash) : 0;
}

static int ach_hash_disc_header(char hash[33], const char *path)
{
    void *track = ach_open_track(path, 1);
    if (!track)
        return ach_hash_error("Could not open track");
    uint8_t buffer[512];
    size_t got = ach_read_sector(track, 0, buffer, sizeof(buffer));
    // The header is already in the local buffer, so the track can be closed before the check and
    // no exit path has to do it.
    ach_close_track(track);
    if (got == sizeof(buffer) && (memcmp(buffer, "SEGADISCSYSTEM  ", 16) == 0 ||
                                  memcmp(buffer, "SEGA SEGASATURN ", 16) == 0))
        return ach_hash_md5_buffer(hash, buffer, sizeof(buffer));
    return ach_hash_error("Not a Sega CD");
}

/* The PC Engine CD rule on an open track; the caller closes it. */
static int ach_hash_pce_track(char hash[33], void *track)
{
    uint8_t buffer[ACH_HASH_SECTOR];
    ach_md5_t md5;
    ach_md5_init(&md5);
    // The disc is recognised by the text in sector 1 of the track. Its title is digested first,
    // followed by the boot program that the same sector points to.
    if (ach_read_sector(track, 1, buffer, 128) == 128 &&
        memcmp(buffer + 32, "PC Engine CD-ROM SYSTEM", 23) == 0)
    {
        ach_md5_append(&md5, buffer + 106, 22);
        ach_hash_verbose("Found PC Engine CD, title=%.22s", (const char *)buffer + 106);
        // Start and length must be taken out now, because the loop reads its sectors into the same
        // buffer. The count is a single byte, so at most 255 sectors follow.
        uint32_t sector = ach_be24(buffer);
        uint32_t count = buffer[3];
        ach_hash_verbose("Hashing %d sectors starting at sector %d", (int)count, (int)sector);
        for (uint32_t i = 0; i < count; i++)
        {
            size_t got = ach_read_sector(track, sector + i, buffer, sizeof(buffer));
            if (got == 0)
                break;
            ach_md5_append(&md5, buffer, got);
        }
        return ach_hash_finish(&md5, hash);
    }
    // Without the marker, a file named BOOT.BIN identifies the disc. One of 64 MiB or more is
    // refused here instead of being cut short.
    uint32_t size = 0;
    uint32_t sector = ach_find_file_sector(track, "BOOT.BIN", &size);
    if (sector && size < ACH_HASH_MAX_BYTES)
    {
        for (uint32_t left = size; left > 0; sector++)
        {
            size_t want = left < sizeof(buffer) ? left : sizeof(buffer);
            size_t got = ach_read_sector(track, sector, buffer, want);
            if (got == 0)
                break;
            ach_md5_append(&md5, buffer, got);
            left -= (uint32_t)got;
        }
        return ach_hash_finish(&md5, hash);
    }
    return ach_hash_error("Not a PC Engine CD");
}

static int ach_hash_pce_cd(char hash[33], const char *path)
{
    void *track = ach_open_track(path, ACH_HASH_CDTRACK_FIRST_DATA);
    if (!track)
        return ach_hash_error("Could not open track");
    int ok = ach_hash_pce_track(hash, track);
    ach_close_track(track);
    return ok;
}

// Looks for the PC-FX marker on the largest track and then on track 2. The digest covers 128 bytes
// of sector 1 and the program sectors named there.
static int ach_hash_pcfx(char hash[33], const char *path)
{
    uint8_t buffer[ACH_HASH_SECTOR];
    void *track = ach_open_track(path, ACH_HASH_CDTRACK_LARGEST);
    bool pcfx = track && ach_read_sector(track, 0, buffer, 32) == 32 &&
                memcmp(buffer, "PC-FX:Hu_CD-ROM", 15) == 0;
    if (!pcfx)
    {
        // The first track may have opened without holding the marker, so it is closed before the
        // handle is reused.
        if (track)
            ach_close_track(track);
        track = ach_open_track(path, 2);
        if (!track)
            return ach_hash_error("Could not open track");
        pcfx = ach_read_sector(track, 0, buffer, 32) == 32 &&
               memcmp(buffer, "PC-FX:Hu_CD-ROM", 15) == 0;
    }
    // Track 2 is still open here. If it carries the PC Engine marker instead, the disc is hashed
    // by that rule.
    if (!pcfx)
    {
        int ok;
        if (ach_read_sector(track, 1, buffer, 128) == 128 &&
            memcmp(buffer + 32, "PC Engine CD-ROM SYSTEM", 23) == 0)
            ok = ach_hash_pce_track(hash, track);
        else
            ok = ach_hash_error("Not a PC-FX CD");
        ach_close_track(track);
        return ok;
    }
    ach_md5_t md5;
    ach_md5_init(&md5);
    if (ach_read_sector(track, 1, buffer, 128) < 128)
    {
        ach_close_track(track);
        return ach_hash_error("Not a PC-FX CD");
    }
    ach_md5_append(&md5, buffer, 128);
    ach_hash_verbose("Found PC-FX CD, title=%.32s", (const char *)buffer);
    // Both numbers are read before the loop overwrites the buffer that holds them.
    uint32_t sector = ach_le24(buffer + 32);
    uint32_t count = ach_le24(buffer + 36);
    ach_hash_verbose("Hashing %d sectors starting at sector %d", (int)count, (int)sector);
    // The size limit allows at most 32768 sectors of 2048 bytes, whatever count the disc gives.
    // The product is formed in 64 bits so that it cannot wrap.
    for (uint32_t i = 0; i < count && (uint64_t)i * ACH_HASH_SECTOR < ACH_HASH_MAX_BYTES; i++)
    {
        size_t got = ach_read_sector(track, sector + i, buffer, sizeof(buffer));
        if (got == 0)
            break;
        ach_md5_append(&md5, buffer, got);
    }
    ach_close_track(track);
    return ach_hash_finish(&md5, hash);
}

// Digests the 132-byte volume header and then the file LaunchMe, which is found by following the
// linked blocks of the root directory.
static int ach_hash_launchme(char hash[33], const char *path)
{
    uint8_t buffer[ACH_HASH_SECTOR];
    void *track = ach_open_track(path, 1);
    if (!track)
        return ach_hash_error("Could not open track");
    static const uint8_t marker[7] = {0x01, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x01};
    if (ach_read_sector(track, 0, buffer, 132) < 132 || memcmp(buffer, marker, 7) != 0)
    {
        ach_close_track(track);
        return ach_hash_error("Not a 3DO CD");
    }
    ach_hash_verbose("Found 3DO CD, title=%.32s", (const char *)buffer + 40);
    ach_md5_t md5;
    ach_md5_init(&md5);
    ach_md5_append(&md5, buffer, 132);
    // The disc counts in blocks of its own size, while reads are made in 2048-byte sectors.
    // Positions are therefore kept in bytes; a product of two 24-bit numbers fits easily into 64
    // bits.
    const uint64_t block_size = ach_be24(buffer + 77);
    const uint64_t root = ach_be24(buffer + 101) * block_size;
    uint64_t position = root;
    bool found = false;
    uint32_t file_block_size = 0, file_block = 0, file_size = 0;
    char file_name[33] = "";
    // Each block names its successor, so a chain could lead back into itself. The block limit ends
    // such a walk.
    for (int blocks = 0; !found && blocks < ACH_HASH_MAX_DIRECTORY_BLOCKS; blocks++)
    {
        // The sector number has to fit the 32-bit parameter of the reader, or the cast below would
        // point somewhere else.
        if (position / ACH_HASH_SECTOR > UINT32_MAX)
            break;
        if (ach_read_sector(track, (uint32_t)(position / ACH_HASH_SECTOR), buffer, sizeof(buffer)) <
            sizeof(buffer))
            break;
        uint32_t offset = ach_be16(buffer + 18);
        uint32_t end = ach_be24(buffer + 13);
        // The end offset comes from the disc and is cut to the buffer, so entries are read only
        // from bytes that were loaded.
        if (end > sizeof(buffer))
            end = sizeof(buffer);
        /* Entries are 72 bytes and their extra blocks; each must lie in the sector. */
        while (offset + 72 <= end)
        {
            const uint8_t *entry = buffer + offset;
            if (entry[3] == 0x02 && strncasecmp((const char *)entry + 32, "LaunchMe", 32) == 0)
            {
                // Everything needed later is copied out of the entry, as the buffer is reused for
                // the file's sectors.
                file_block_size = ach_be24(entry + 13);
                file_block = ach_be24(entry + 69);
                file_size = ach_be24(entry + 17);
                memcpy(file_name, entry + 32, 32);
                found = true;
                break;
            }
            // An entry grows by 4 bytes for each extra block, so one with 2 of them takes 80
            // bytes. The step is at least 72, which guarantees progress.
            offset += 72 + 4u * entry[67];
        }
        uint32_t next = ach_be16(buffer + 2);
        // 0xFFFF marks the last block; any other number counts blocks from the root directory.
        if (next == 0xFFFF)
            break;
        position = next * block_size + root;
    }
    if (!found)
    {
        ach_close_track(track);
        return ach_hash_error("Could not find LaunchMe");
    }
    ach_hash_verbose("Hashing header (%u bytes) and %.32s (%u bytes) ", 132u, file_name, file_size);
    // Converts block units into sectors: block 100 of 4096-byte blocks begins at sector 200.
    uint64_t sector = (uint64_t)file_block * file_block_size / ACH_HASH_SECTOR;
    for (uint32_t left = file_size; left > 0 && sector <= UINT32_MAX; sector++)
    {
        size_t want = left < sizeof(buffer) ? left : sizeof(buffer);
        size_t got = ach_read_sector(track, (uint32_t)sector, buffer, want);
        if (got == 0)
            break;
        ach_md5_append(&md5, buffer, got);
        left -= (uint32_t)got;
    }
    ach_close_track(track);
    return ach_hash_finish(&md5, hash);
}

// Digests the first 256 bytes of track 3 and then the boot executable that they name. The
// executable is looked up in the directory on track 3, but its contents are read from the last
// track where possible.
static int ach_hash_ip_bin(char hash[33], const char *path)
{
    uint8_t buffer[256];
    void *track = ach_open_track(path, 3);
    if (!track)
        return ach_hash_error("Could not open track");
    if (ach_read_sector(track, 0, buffer, sizeof(buffer)) < sizeof(buffer) ||
        memcmp(buffer, "SEGA SEGAKATANA ", 16) != 0)
    {
        ach_close_track(track);
        return ach_hash_error("Not a Dreamcast CD");
    }
    ach_md5_t md5;
    ach_md5_init(&md5);
    ach_md5_append(&md5, buffer, sizeof(buffer));
    // Trailing spaces are trimmed for the log message only; the digest above has already taken in
    // the bytes as they stand.
    int title_len = 128;
    while (title_len > 0 && buffer[128 + title_len - 1] == ' ')
        title_len--;
    ach_hash_verbose("Found Dreamcast CD: %.*s (%.16s)", title_len, (const char *)buffer + 128,
                     (const char *)buffer + 64);
    char exe[17];
    int n = 0;
    // The name field is 16 bytes wide and need not be terminated, hence the bound and the separate
    // terminator.
    while (n < 16 && !isspace(buffer[96 + n]) && buffer[96 + n])
    {
        exe[n] = (char)buffer[96 + n];
        n++;
    }
    exe[n] = 0;
    if (n == 0)
    {
        ach_close_track(track);
        return ach_hash_error("Boot executable not specified on IP.BIN");
    }
    uint32_t size = 0;
    uint32_t sector = ach_find_file_sector(track, exe, &size);
    ach_close_track(track);
    if (!sector)
        return ach_hash_error("Could not locate boot executable");
    track = ach_open_track(path, ACH_HASH_CDTRACK_LAST);
    uint32_t converted = track ? ach_track_sector(track, sector) : 0;
    // A sector that reads as negative when taken as signed does not lie in the last track, so
    // track 3 is opened again.
    if (!track || (int32_t)converted < 0)
    {
        if (track)
            ach_close_track(track);
        ach_hash_verbose("Boot executable not found in last track, trying primary track");
        track = ach_open_track(path, 3);
        if (!track)
            return ach_hash_error("Could not open track");
        converted = ach_track_sector(track, sector);
    }
    int ok = ach_hash_file_sectors(&md5, track, converted, size, "boot executable", nullptr);
    ach_close_track(track);
    return ok ? ach_hash_finish(&md5, hash) : 0;
}

// Digests the first 352 header bytes, the code of both processors and the icon block, in that
// order. The places and sizes are read from the header.
static int ach_hash_nds(char hash[33], const char *path)
{
    void *h = ach_open_file(path);
    if (!h)
        return ach_hash_error("Could not open file");
    uint8_t header[512];
    uint32_t base = 0;
    if (ach_filereader.read(h, header, sizeof(header)) < sizeof(header))
    {
        ach_filereader.close(h);
        return ach_hash_error("Failed to read header");
    }
    if (memcmp(header, "\x2e\x00\x00\xea", 4) == 0 &&
        memcmp(header + 176, "\x44\x46\x96\x00", 4) == 0)
    {
        ach_hash_verbose("Ignoring SuperCard header");
        // The real header follows 512 bytes later. Its offsets count from its own start, which is
        // why base is added to each seek below.
        base = 512;
        ach_filereader.seek(h, base, SEEK_SET);
        if (ach_filereader.read(h, header, sizeof(header)) < sizeof(header))
        {
            ach_filereader.close(h);
            return ach_hash_error("Failed to read header");
        }
    }
    uint32_t arm9_at = ach_le32(header + 32), arm9_size = ach_le32(header + 44);
    uint32_t arm7_at = ach_le32(header + 48), arm7_size = ach_le32(header + 60);
    uint32_t icon_at = ach_le32(header + 104);
    // The sizes come from the file. Adding them in 64 bits keeps two large values from wrapping to
    // a small sum, and the limit bounds the allocation below.
    if ((uint64_t)arm9_size + arm7_size > 16u * 1024u * 1024u)
    {
        ach_filereader.close(h);
        return ach_hash_error("arm9 code size (%u) + arm7 code size (%u) exceeds 16MB", arm9_size,
                              arm7_size);
    }
    // One buffer serves all three reads, so it takes the largest of them and is never smaller than
    // the 2560 bytes of the icon block.
    uint32_t alloc = arm9_size > arm7_size ? arm9_size : arm7_size;
    if (alloc < 2560)
        alloc = 2560;
    uint8_t *buffer = (uint8_t *)malloc(alloc);
    if (!buffer)
    {
        ach_filereader.close(h);
        return ach_hash_error("Failed to allocate %u bytes", alloc);
    }
    ach_md5_t md5;
    ach_md5_init(&md5);
    ach_hash_verbose("Hashing 352 byte header");
    ach_md5_append(&md5, header, 352);
    ach_hash_verbose("Hashing %u byte arm9 code (at %08X)", arm9_size, arm9_at);
    ach_filereader.seek(h, (int64_t)base + arm9_at, SEEK_SET);
    ach_md5_append(&md5, buffer, ach_filereader.read(h, buffer, arm9_size));
    ach_hash_verbose("Hashing %u byte arm7 code (at %08X)", arm7_size, arm7_at);
    ach_filereader.seek(h, (int64_t)base + arm7_at, SEEK_SET);
    ach_md5_append(&md5, buffer, ach_filereader.read(h, buffer, arm7_size));
    ach_hash_verbose("Hashing 2560 byte icon and labels data (at %08X)", icon_at);
    ach_filereader.seek(h, (int64_t)base + icon_at, SEEK_SET);
    size_t got = ach_filereader.read(h, buffer, 2560);
    if (got < 2560)
    {
        ach_hash_verbose(
            "Warning: only got %u bytes for icon and labels data, 0-padding to 2560 bytes",
            (unsigned)got);
        // The icon block always enters the digest with its full 2560 bytes. Without the padding,
        // bytes of the code read before would still be in the buffer.
        memset(buffer + got, 0, 2560 - got);
    }
    ach_md5_append(&md5, buffer, 2560);
    free(buffer);
    ach_filereader.close(h);
    return ach_hash_finish(&md5, hash);
}

// Hashes a name and not the contents. The text is the file name without its extension, preceded by
// the directory name and an underscore if that directory is in the list: /roms/sms/game.zip gives
// sms_game.
static int ach_hash_file_name(char hash[33], const char *path)
{
    static const char *const dirs[] = {"nes",      "fds",      "sms",     "msx",    "ngp",
                                       "pce",      "sgx",      "tg16",    "coleco", "sg1000",
                                       "gamegear", "megadriv", "spectrum"};
    const char *name = ach_file_name(path);
    const char *dot = strrchr(name, '.');
    size_t name_len = dot ? (size_t)(dot - name) : strlen(name);
    char text[128];
    size_t len = 0;
    if (name > path)
    {
        const char *dir_end = name - 1;
        // dir_end stands on the separator before the file name, and the walk back finds where the
        // last directory name begins.
        const char *dir = dir_end;
        while (dir > path && dir[-1] != '/' && dir[-1] != '\\')
            dir--;
        size_t dir_len = (size_t)(dir_end - dir);
        for (const char *d : dirs)
            if (strlen(d) == dir_len && memcmp(d, dir, dir_len) == 0 &&
                dir_len + 1 + name_len < sizeof(text))
            {
                memcpy(text, dir, dir_len);
                text[dir_len] = '_';
                len = dir_len + 1;
                break;
            }
    }
    // Long names are cut so that text never holds more than 127 characters and the terminator.
    if (len + name_len >= sizeof(text))
        name_len = sizeof(text) - 1 - len;
    memcpy(text + len, name, name_len);
    len += name_len;
    text[len] = 0;
    return ach_hash_md5_buffer(hash, (const uint8_t *)text, len);
}

// Declared ahead because playlists and files call each other.
static int ach_hash_from_file(char hash[33], uint32_t console_id, const char *path, int depth);

static int ach_hash_playlist(char hash[33], uint32_t console_id, const char *path, int depth)
{
    ach_hash_verbose("Processing playlist: %s", ach_file_name(path));
    // A playlist can name itself or another playlist, so the nesting is counted. Starting from
    // depth 0, eight are followed and the ninth is refused.
    if (depth >= ACH_HASH_MAX_PLAYLIST_DEPTH)
        return ach_hash_error("Failed to get first item from playlist");
    char *entry = ach_playlist_first_entry(path);
    if (!entry)
        return ach_hash_error("Failed to get first item from playlist");
    int ok = ach_hash_from_file(hash, console_id, entry, depth + 1);
    free(entry);
    return ok;
}

// Selects the rule for a file. For consoles whose games come on several discs an m3u playlist is
// resolved to its first entry, which is then hashed for the same console.
static int ach_hash_from_file(char hash[33], uint32_t console_id, const char *path, int depth)
{
    const bool m3u = ach_has_ext(path, "m3u");
    switch (console_id)
    {
        case 2:
            return ach_hash_whole_file(hash, path, true);
        case 1:
        case 4:
        case 5:
        case 6:
        case 10:
        case 11:
        case 14:
        case 15:
        case 17:
        case 23:
        case 24:
        case 25:
        case 28:
        case 32:
        case 33:
        case 38:
        case 44:
        case 45:
        case 46:
        case 53:
        case 63:
        case 65:
            return ach_hash_whole_file(hash, path);
        case 29:
        case 47:
            return m3u ? ach_hash_playlist(hash, console_id, path, depth)
                       : ach_hash_whole_file(hash, path);
        // These formats may carry a header, so they go through memory and the checks in
        // ach_hash_buffer.
        case 3:
        case 7:
        case 13:
        case 51:
            return ach_hash_buffered_file(hash, console_id, path);
        case 8:
            // This console has both disc and card images, and the extension decides between them.
            if (ach_has_ext(path, "cue") || ach_has_ext(path, "chd"))
                return ach_hash_pce_cd(hash, path);
            if (m3u)
                return ach_hash_playlist(hash, console_id, path, depth);
            return ach_hash_buffered_file(hash, console_id, path);
        case 9:
        case 39:
            return m3u ? ach_hash_playlist(hash, console_id, path, depth)
                       : ach_hash_disc_header(hash, path);
        case 12:
        case 21:
            return m3u ? ach_hash_playlist(hash, console_id, path, depth)
                       : ach_hash_system_cnf(hash, console_id, path);
        case 18:
            return ach_hash_nds(hash, path);
        case 27:
            return ach_hash_file_name(hash, path);
        case 40:
            return m3u ? ach_hash_playlist(hash, console_id, path, depth)
                       : ach_hash_ip_bin(hash, path);
        case 43:
            return m3u ? ach_hash_playlist(hash, console_id, path, depth)
                       : ach_hash_launchme(hash, path);
        case 49:
            return m3u ? ach_hash_playlist(hash, console_id, path, depth)
                       : ach_hash_pcfx(hash, path);
        default:
            return ach_hash_error("Unsupported console for file hash: %d", (int)console_id);
    }
}

// The entry point for callers; playlist nesting starts at 0.
int ach_hash_generate_from_file(char hash[33], uint32_t console_id, const char *path)
{
    if (!path)
        return ach_hash_error("Could not open file");
    return ach_hash_from_file(hash, console_id, path, 0);
}

/* ---- choosing candidates ---- */

static const struct
{
    const char *ext;
    // Candidates in the order in which they are tried; a 0 ends the list when fewer than eight are
    // used.
    uint8_t consoles[8];
    // When set, the iterator stores the path even if the caller also supplied a buffer.
    bool keep_path;
} ach_hash_extensions[] = {
    {"2d", {64}, false},      {"7z", {27}, true},
    {"zip", {27}, true},      {"a78", {51}, false},
    {"bs", {3}, false},       {"fig", {3}, false},
    {"smc", {3}, false},      {"sfc", {3}, false},
    {"swc", {3}, false},      {"cas", {29}, false},
    {"mx1", {29}, false},     {"mx2", {29}, false},
    {"ri", {29}, false},      {"chd", {12, 21, 40, 8, 43, 49, 9}, true},
    {"col", {44}, false},     {"cue", {12, 21, 8, 43, 49, 9}, true},
    {"d88", {47, 64}, false}, {"fd", {66}, false},
    {"k7", {66}, false},      {"m5", {66}, false},
    {"m7", {66}, false},      {"sap", {66}, false},
    {"fds", {7}, false},      {"nes", {7}, false},
    {"gb", {4}, false},       {"gba", {5}, false},
    {"gbc", {6}, false},      {"gdi", {40}, false},
    {"gg", {15}, false},      {"iso", {21, 43, 9}, true},
    {"jag", {17}, false},     {"lnx", {13}, false},
    {"md", {1}, false},       {"min", {24}, false},
    {"n64", {2}, false},      {"ndd", {2}, false},
    {"v64", {2}, false},      {"z64", {2}, false},
    {"nds", {18}, false},     {"ngc", {14}, false},
    {"pce", {8}, false},      {"sgx", {8}, false},
    {"rom", {29, 66}, false}, {"sg", {33}, false},
    {"sv", {63}, false},      {"tap", {32}, false},
    {"tic", {65}, false},     {"vb", {28}, false},
    {"woz", {38}, false},     {"wsc", {53}, false},
};

/* A .bin image above 32 MiB may be one of these discs before a plain cartridge dump. */
static const uint8_t ach_hash_large_bin[] = {43, 12, 21, 9};

// A file that cannot be opened has size 0 and so matches none of the size rules.
static uint64_t ach_path_size(const char *path)
{
    void *h = ach_open_file(path);
    if (!h)
        return 0;
    int64_t size = ach_file_size(h);
    ach_filereader.close(h);
    return (uint64_t)size;
}

// Skips a console that is already listed. The last slot is never filled, so the list always ends
// in 0, which ach_hash_iterate relies on.
static void ach_add_console(ach_hash_iterator_t *it, int *count, uint8_t console)
{
    for (int i = 0; i < *count; i++)
        if (it->consoles[i] == console)
            return;
    if (*count < (int)sizeof(it->consoles) - 1)
        it->consoles[(*count)++] = console;
}

// Fills in the candidates for a path, a buffer or both. The buffer is only referenced and must
// outlive the iterator, while the path is an owned copy that ach_hash_destroy_iterator frees.
void ach_hash_iterator_init(ach_hash_iterator_t *it, const char *path, const uint8_t *buffer,
                            size_t buffer_size)
{
    memset(it, 0, sizeof(*it));
    it->buffer = buffer;
    it->buffer_size = buffer_size;
    char *owned = nullptr; /* a playlist's entry replacing the path */
    int depth = 0;
    // Playlists are resolved before the extension is looked at, because the candidates depend on
    // the file they name. A supplied buffer holds the playlist's own text and is dropped.
    while (path && ach_has_ext(path, "m3u"))
    {
        char *entry =
            depth < ACH_HASH_MAX_PLAYLIST_DEPTH ? ach_playlist_first_entry(path) : nullptr;
        // The old entry may be freed only after the next one has been read, since path points into
        // it from the second round on.
        free(owned);
        owned = entry;
        if (!entry)
        {
            it->buffer = nullptr;
            it->buffer_size = 0;
            return; /* no candidate at all */
        }
        path = owned;
        it->buffer = nullptr;
        it->buffer_size = 0;
        depth++;
    }
    int count = 0;
    bool keep_path = false;
    const char *ext = path ? ach_extension(path) : nullptr;
    if (ext)
    {
        if (strcasecmp(ext, "bin") == 0)
        {
            if (!it->buffer && ach_path_size(path) > 32u * 1024u * 1024u)
                for (uint8_t c : ach_hash_large_bin)
                    ach_add_console(it, &count, c);
            // The plain cartridge console comes last, after the disc formats that were added for a
            // large file.
            ach_add_console(it, &count, 1);
        }
        else if (strcasecmp(ext, "dsk") == 0)
        {
            // The size only changes the order. At 143360 bytes, 38 is added first, then 29, and
            // the second 38 is skipped as a duplicate; an unknown size gives 29 and then 38.
            uint64_t size = it->buffer ? it->buffer_size : ach_path_size(path);
            if (size == 116480 || size == 143360)
                ach_add_console(it, &count, 38);
            else if (size == 184320 || size == 368640 || size == 737280)
                ach_add_console(it, &count, 29);
            ach_add_console(it, &count, 29);
            ach_add_console(it, &count, 38);
        }
        else
        {
            for (const auto &row : ach_hash_extensions)
                if (strcasecmp(row.ext, ext) == 0)
                {
                    for (int i = 0; i < 8 && row.consoles[i]; i++)
                        ach_add_console(it, &count, row.consoles[i]);
                    keep_path = row.keep_path;
                    break;
                }
        }
        ach_hash_verbose("Found %d potential consoles for %s file extension", count, ext);
    }
    // Ownership of a playlist's entry moves into the iterator; any other path is duplicated. If
    // the path is not kept, the entry is freed.
    if (path && (keep_path || !it->buffer))
        it->path = owned ? owned : strdup(path);
    else
        free(owned);
    // Without any candidate, console 4 is the one that is tried.
    if (count == 0)
        it->consoles[0] = 4;
}

void ach_hash_destroy_iterator(ach_hash_iterator_t *it)
{
    free(it->path);
    it->path = nullptr;
}

// Tries the remaining candidates until one gives a hash. The position advances before each
// attempt, so calling again after a success goes on with the next console. When the list is used
// up, hash becomes an empty string and the result is 0.
int ach_hash_iterate(char hash[33], ach_hash_iterator_t *it)
{
    while (it->next < (int32_t)sizeof(it->consoles) && it->consoles[it->next] != 0)
    {
        uint32_t console = it->consoles[it->next++];
        ach_hash_verbose("Trying console %d", (int)console);
        int ok = 0;
        // A buffer takes precedence over the path when both are present.
        if (it->buffer)
            ok = ach_hash_buffer(hash, console, it->buffer, (size_t)it->buffer_size);
        else if (it->path)
            ok = ach_hash_generate_from_file(hash, console, it->path);
        if (ok)
            return 1;
    }
    hash[0] = 0;
    return 0;
}
