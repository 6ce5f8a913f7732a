// Disc image identification: cue and gdi sheets, system magic, serials.
#include "2_catalogues/database/task_database_cue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <zlib.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include "1_base/messages/messages.h"

namespace
{

// The part of a range that serial readers look at: they read near its start.
const uint64_t SERIAL_WINDOW_MAX = 64ull << 20;

// Null is accepted, so callers can release a handle without checking it. Closing the stream and
// freeing the handle are two separate steps, and leaving either out would leak.
void stream_free(intf_stream_t *s)
{
    if (!s)
        return;
    intf_stream_close(s);
    std::free(s);
}

intf_stream_t *open_read(const char *path)
{
    return intf_stream_open_file(path, FILESTREAM_ACCESS_READ);
}

// These four characters are what separates tokens in a sheet; sheet_read_token relies on it both
// to skip ahead and to end an unquoted word.
bool is_space(int c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The sheet's folder joined with a name from it.
void sheet_join(const char *sheet, const char *name, char *out, size_t out_size)
{
    // path_basedir cuts its argument in place, so it works on a copy and the caller's sheet path
    // stays intact. For example "/games/a.cue" with "a.bin" becomes "/games/a.bin".
    char dir[PATH_MAX_LENGTH];
    strlcpy_vexa__(dir, sheet, sizeof(dir));
    path_basedir(dir);
    fill_pathname_join(out, dir, name, out_size);
}

// Returns -1 when the file cannot be opened, which lets callers tell a missing file from an empty
// one (0).
int64_t file_size_of(const char *path)
{
    RFILE *f = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!f)
        return -1;
    int64_t size = filestream_get_size(f);
    filestream_close(f);
    return size;
}

// Succeeds only when all n bytes were read at exactly that offset. A short read at the end of the
// image counts as failure, so callers may use the whole buffer after true.
bool read_at(intf_stream_t *s, int64_t offset, void *buf, size_t n)
{
    return intf_stream_seek(s, offset, FILESTREAM_SEEK_START) == offset &&
           intf_stream_read(s, buf, (int64_t)n) == (int64_t)n;
}

// Bytes from the stream's start into buf (at most n); the count read.
size_t read_window(intf_stream_t *s, uint8_t *buf, size_t n)
{
    if (intf_stream_seek(s, 0, FILESTREAM_SEEK_START) != 0)
        return 0;
    size_t done = 0;
    // One read may deliver less than was asked for, so the loop goes on until the window is full,
    // the stream ends or a read fails. Callers must bound their search by the returned count, not
    // by n.
    while (done < n)
    {
        int64_t got = intf_stream_read(s, buf + done, (int64_t)(n - done));
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    return done;
}

// Each entry must be exactly five characters, dash included, because disc_serial_psp compares five
// bytes for every prefix.
const char *const umd_prefixes[] = {"ULES-", "ULUS-", "ULJS-", "ULET-", "ULUX-", "ULJP-", "ULED-",
                                    "ULEM-", "ULUM-", "ULJM-", "ULKS-", "ULAS-", "UCES-", "UCED-",
                                    "UCET-", "UCJB-", "UCJM-", "UCJP-", "UCJX-", "UCKM-", "UCUS-",
                                    "UCAM-", "UCJS-", "UCAS-", "UCKS-", "NPEH-", "NPUH-", "NPJH-",
                                    "NPEG-", "NPUG-", "NPJG-", "NPHG-", "NPEX-", "NPHH-", "NPHZ-",
                                    "NPJJ-", "NPUF-", "NPUX-", "NPEZ-", "NPUZ-", "NPJZ-"};

// A system is recognised when all 17 bytes at the offset match; disc_system_detect reads exactly
// that many.
struct system_magic
{
    int64_t offset;
    const char *system;
    uint8_t magic[17];
};

// The "ps1" and "scd" entries share an offset and their first 15 bytes and differ in the last two,
// so a shorter comparison would report every "scd" image as "ps1", which comes first.
const system_magic systems[] = {
    {0,
     "ps1",
     {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00,
      0x02, 0x00}},
    {8620096,
     "pcecd",
     {0x82, 0xB1, 0x82, 0xCC, 0x83, 0x76, 0x83, 0x8D, 0x83, 0x4F, 0x83, 0x89, 0x83, 0x80, 0x82,
      0xCC, 0x92}},
    {0,
     "scd",
     {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00,
      0x01, 0x53}},
    {1024,
     "gc",
     {0x00, 0x01, 0xC7, 0x04, 0x80, 0x28, 0x00, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00}},
};

bool is_alnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

} // namespace

// Reads one word or one quoted string and returns a positive value for a token, 0 at the end of
// the sheet and -EIO on a read error. The character that ends a token is consumed too. Text beyond
// 255 characters is read but dropped, so the next call still starts after the whole token.
long sheet_read_token(intf_stream_t *stream, char token[256])
{
    size_t n = 0;
    token[0] = '\0';
    char c;
    int64_t got;
    // Leading white space.
    while ((got = intf_stream_read(stream, &c, 1)) == 1 && is_space((unsigned char)c))
    {
    }
    if (got < 0)
        return -EIO;
    if (got == 0)
        return 0;
    // Inside quotes white space belongs to the token, so a name such as "Track 01.bin" arrives
    // whole, without its quotes.
    if (c == '"')
    {
        while ((got = intf_stream_read(stream, &c, 1)) == 1 && c != '"')
            if (n < 255)
                token[n++] = c;
    }
    else
    {
        token[n++] = c;
        while ((got = intf_stream_read(stream, &c, 1)) == 1 && !is_space((unsigned char)c) &&
               c != '"')
            if (n < 255)
                token[n++] = c;
    }
    token[n] = '\0';
    // An empty quoted string has length 0 but returns 1, since callers take 0 as the end of the
    // sheet. A read error wins over any text already collected.
    return got < 0 ? -EIO : (long)(n ? n : 1);
}

// Finds the byte range of a data track: the first one with a length above zero, or the largest
// when first_only is false. A data track becomes a candidate at its first INDEX and is closed by
// the first INDEX of another track, the next FILE or the end of the sheet. Returns 0 or a negative
// errno value; the outputs count only when it is 0, because a later bad time stamp still fails the
// call.
int cue_sheet_find_data_track(const char *cue_path, bool first_only, uint64_t *offset,
                              uint64_t *size, char *track_path, size_t track_path_size)
{
    // Cleared so that an error left from an earlier call is not reported here; if opening fails
    // without setting errno, ENOENT is used instead.
    errno = 0;
    intf_stream_t *s = open_read(cue_path);
    if (!s)
    {
        int err = errno ? errno : ENOENT;
        log_info("Could not open CUE file '%s': %s\n", cue_path, std::strerror(err));
        return -err;
    }
    log_info("Parsing CUE file '%s'...\n", cue_path);
    // Stays -EINVAL until close_candidate accepts a track, so a sheet with audio tracks alone ends
    // in that error.
    int rc = -EINVAL;
    int64_t largest = 0;
    int64_t file_size = -1;
    int64_t last_index = 0;
    bool have_candidate = false;
    int64_t candidate_start = 0;
    long candidate_track = -1;
    long track = -1;
    bool data_track = false;
    bool done = false;
    char current[PATH_MAX_LENGTH] = "";
    char token[256];

    // Ends the open candidate at the given byte and keeps it if it is longer than the best so far;
    // of two equal lengths the earlier wins. It copies the path from current, so it must run
    // before current moves on to another file.
    auto close_candidate = [&](int64_t end)
    {
        if (!have_candidate)
            return;
        have_candidate = false;
        // An end at or before the start gives no usable range, and the track is dropped.
        if (end <= candidate_start)
            return;
        int64_t length = end - candidate_start;
        if (length > largest)
        {
            largest = length;
            *offset = (uint64_t)candidate_start;
            *size = (uint64_t)length;
            strlcpy_vexa__(track_path, current, track_path_size);
            rc = 0;
            if (first_only)
                done = true;
        }
    };

    while (!done && sheet_read_token(s, token) > 0)
    {
        if (strcasecmp(token, "FILE") == 0)
        {
            // The previous file's last track runs to the end of that file. If its size is unknown,
            // the last INDEX seen serves as the end; a track whose single INDEX is that very one
            // then has no length and is dropped.
            close_candidate(file_size >= 0 ? file_size : last_index);
            if (done || sheet_read_token(s, token) <= 0)
                break;
            sheet_join(cue_path, token, current, sizeof(current));
            file_size = file_size_of(current);
            // Skips the file type that follows the name. A failure needs no check, as the next
            // read in the loop condition ends the parse.
            sheet_read_token(s, token);
            have_candidate = false;
        }
        else if (strcasecmp(token, "TRACK") == 0)
        {
            if (sheet_read_token(s, token) <= 0)
                break;
            track = std::strtol(token, nullptr, 10);
            if (sheet_read_token(s, token) <= 0)
                break;
            // Every track type other than AUDIO counts as data, for example MODE1/2352 or
            // MODE2/2352.
            data_track = strcasecmp(token, "AUDIO") != 0;
        }
        else if (strcasecmp(token, "INDEX") == 0)
        {
            // The first token is the index number, which is not used; the second overwrites it
            // with the time stamp.
            if (sheet_read_token(s, token) <= 0 || sheet_read_token(s, token) <= 0)
                break;
            int m = 0, sec = 0, f = 0;
            if (std::sscanf(token, "%02d:%02d:%02d", &m, &sec, &f) != 3 || m < 0 || sec < 0 ||
                f < 0)
            {
                log_info("Error parsing time stamp '%s'\n", token);
                stream_free(s);
                return -EINVAL;
            }
            // Time stamps are minutes:seconds:frames, with 75 frames a second and 2352 bytes a
            // frame. 00:02:00 gives 150 frames, so byte 352800. The multiplication is done in 64
            // bits.
            int64_t at = (((int64_t)m * 60 + sec) * 75 + f) * 2352;
            last_index = at;
            // A further INDEX of the same track must not end it, so a track with INDEX 00 and
            // INDEX 01 starts at INDEX 00. With data track 1 at 00:00:00 and track 2 first indexed
            // at 00:02:00, the range is offset 0, size 352800.
            if (have_candidate && candidate_track != track)
                close_candidate(at);
            // Checked after the close above, so one INDEX can end a data track and start the next
            // at the same byte.
            if (!done && data_track && !have_candidate)
            {
                candidate_start = at;
                candidate_track = track;
                have_candidate = true;
            }
        }
    }
    // No FILE or INDEX follows the last track, so it is closed here. When done is set, the result
    // is already fixed.
    if (!done)
        close_candidate(file_size >= 0 ? file_size : last_index);
    stream_free(s);
    return rc;
}

// Searches on from the stream's current position, so repeated calls on one open stream walk
// through the sheet's files until it returns false. The file type after a name is left unread and
// passed over by the next search. Whether the named file exists is not checked.
bool cue_sheet_next_file(intf_stream_t *stream, const char *cue_path, char *out, size_t out_size)
{
    char token[256];
    while (sheet_read_token(stream, token) > 0)
        if (strcasecmp(token, "FILE") == 0)
        {
            if (sheet_read_token(stream, token) <= 0)
                return false;
            sheet_join(cue_path, token, out, out_size);
            return true;
        }
    return false;
}

// Picks the first track that is not audio and whose file is not empty; unlike the cue search, the
// result is a whole file rather than a range. Returns 0, -ENOENT when a chosen file cannot be
// opened, or -EINVAL when no track fits.
int gdi_sheet_find_data_track(const char *gdi_path, char *track_path, size_t track_path_size)
{
    errno = 0;
    intf_stream_t *s = open_read(gdi_path);
    if (!s)
    {
        int err = errno ? errno : ENOENT;
        log_info("Could not open GDI file '%s': %s\n", gdi_path, std::strerror(err));
        return -err;
    }
    log_info("Parsing GDI file '%s'...\n", gdi_path);
    char token[256];
    int rc = -EINVAL;
    // The first token is the track count. It is skipped, not used: the loop runs until six more
    // fields can no longer be read.
    if (sheet_read_token(s, token) > 0)
    {
        for (;;)
        {
            char fields[6][256];
            int i = 0;
            for (; i < 6; i++)
                if (sheet_read_token(s, fields[i]) <= 0)
                    break;
            if (i < 6)
                break;
            // Of the six fields of a track, index 2 is its type, 3 its sector size and 4 its file
            // name. Type 0 with 2352-byte sectors is audio and is passed over.
            if (std::strcmp(fields[2], "0") == 0 && std::strcmp(fields[3], "2352") == 0)
                continue;
            char path[PATH_MAX_LENGTH];
            sheet_join(gdi_path, fields[4], path, sizeof(path));
            int64_t size = file_size_of(path);
            if (size < 0)
            {
                rc = -ENOENT;
                break;
            }
            if (size == 0)
                continue;
            strlcpy_vexa__(track_path, path, track_path_size);
            rc = 0;
            break;
        }
    }
    stream_free(s);
    return rc;
}

// Returns the next track's file, audio tracks included. It keeps its place through the stream
// position alone, so the stream must start at 0 and be moved by nothing but these calls.
bool gdi_sheet_next_file(intf_stream_t *stream, const char *gdi_path, char *out, size_t out_size)
{
    char token[256];
    // Position 0 means the track count is still ahead; it must be skipped once, or every later
    // field would be off by one.
    if (intf_stream_tell(stream) == 0 && sheet_read_token(stream, token) <= 0)
        return false;
    for (int i = 0; i < 5; i++)
        if (sheet_read_token(stream, token) <= 0)
            return false;
    sheet_join(gdi_path, token, out, out_size);
    // Consumes the sixth field so that the next call begins at a new track. The name is already
    // complete, so a sheet that ends here still gives true.
    sheet_read_token(stream, token);
    return true;
}

// Tries the table in order, then the PSP text. An offset that cannot be reached or a short read
// rules out that entry alone, while a read error ends the detection with -EIO. The stream position
// is changed, so readers must seek for themselves afterwards.
int disc_system_detect(intf_stream_t *stream, char *system, size_t system_size)
{
    uint8_t buf[17];
    for (const system_magic &m : systems)
    {
        if (intf_stream_seek(stream, m.offset, FILESTREAM_SEEK_START) != m.offset)
            continue;
        int64_t got = intf_stream_read(stream, buf, 17);
        if (got < 0)
        {
            log_info("Could not read data at offset %d: %s\n", (int)m.offset, std::strerror(EIO));
            return -EIO;
        }
        if (got == 17 && std::memcmp(buf, m.magic, 17) == 0)
        {
            strlcpy_vexa__(system, m.system, system_size);
            return 0;
        }
    }
    // 32776 is 16 * 2048 + 8, a position inside sector 16 of an image with 2048-byte sectors.
    if (read_at(stream, 32776, buf, 8) && std::memcmp(buf, "PSP GAME", 8) == 0)
    {
        strlcpy_vexa__(system, "psp", system_size);
        return 0;
    }
    log_info("%s\n", msg_text_get(MSG_ID_COULD_NOT_FIND_COMPATIBLE_SYSTEM));
    return -EINVAL;
}

// Follows the ISO 9660 structure: root directory, then SYSTEM.CNF, then its boot line, whose file
// name becomes the serial. The serial buffer is written only once that name has been found, so it
// is untouched on false.
bool disc_serial_ps1(intf_stream_t *stream, char *serial, bool sectors_2448)
{
    int64_t image_size = intf_stream_get_size(stream);
    int64_t sector = 2048, data = 0;
    uint8_t head[6];
    if (sectors_2448)
    {
        sector = 2448;
        data = 24;
    }
    else if (image_size % 2048 != 0 || (read_at(stream, 0, head, 4) && head[0] == 0x00 &&
                                        head[1] == 0xFF && head[2] == 0xFF && head[3] == 0xFF))
    {
        sector = 2352;
        data = 24;
    }
    // The root directory's record lies 156 bytes into the volume descriptor in sector 16. That is
    // byte 32924 with 2048-byte sectors and 37812 with 2352-byte ones.
    if (!read_at(stream, data + 16 * sector + 156, head, 6))
        return false;
    // The directory's sector number is stored low byte first from byte 2 of the record; its low 24
    // bits are used.
    int64_t root = (int64_t)head[2] | (int64_t)head[3] << 8 | (int64_t)head[4] << 16;
    static const size_t dir_size = 4096;
    uint8_t *dir = (uint8_t *)std::malloc(dir_size);
    if (!dir)
        return false;
    if (!read_at(stream, root * sector + data, dir, dir_size))
    {
        std::free(dir);
        return false;
    }
    int64_t file_sector = -1;
    for (size_t pos = 0; pos < dir_size;)
    {
        size_t len = dir[pos];
        // A zero length marks the end of the records; without this stop, pos would never advance.
        if (len == 0)
            break;
        // A record's name starts at byte 33 and the one sought has 12 characters, so the bound
        // keeps the comparison inside the buffer.
        if (pos + 33 + 12 <= dir_size &&
            strncasecmp((const char *)dir + pos + 33, "SYSTEM.CNF;1", 12) == 0 &&
            pos + 5 <= dir_size)
        {
            file_sector =
                (int64_t)dir[pos + 2] | (int64_t)dir[pos + 3] << 8 | (int64_t)dir[pos + 4] << 16;
            break;
        }
        pos += len;
    }
    std::free(dir);
    if (file_sector < 0)
        return false;
    char text[257];
    if (!read_at(stream, file_sector * sector + data, text, 256))
        return false;
    text[256] = '\0';
    const char *boot = nullptr;
    for (size_t i = 0; i + 4 <= 256; i++)
        if (strncasecmp(text + i, "boot", 4) == 0)
        {
            boot = text + i;
            break;
        }
    if (!boot)
        return false;
    const char *end = boot;
    while (end < text + 256 && *end && *end != '\n')
        end++;
    // Moves past the last colon or backslash of the line: in "BOOT = cdrom:\SLUS_005.94;1" the
    // name starts at "SLUS".
    const char *name = boot;
    for (const char *c = boot; c < end; c++)
        if (*c == ':' || *c == '\\')
            name = c + 1;
    if (end - name < 4)
        return false;
    size_t n = 0;
    // The first four characters are upper-cased and followed by a dash in place of the name's own
    // separator. The rest is copied without its first dot and stops at any other sign, so
    // "SLUS_005.94;1" becomes "SLUS-00594".
    for (int i = 0; i < 4; i++)
        serial[n++] = upper(name[i]);
    serial[n++] = '-';
    const char *c = name + 4;
    if (c < end && !is_alnum(*c))
        c++;
    bool dot_dropped = false;
    // Leaves one place in the buffer for the terminating zero.
    while (c < end && n < DISC_SERIAL_MAX - 1)
    {
        if (is_alnum(*c))
            serial[n++] = upper(*c);
        else if (*c == '.' && !dot_dropped)
            dot_dropped = true;
        else
            break;
        c++;
    }
    serial[n] = '\0';
    return true;
}

// Looks for the first known prefix near the start of the image and takes it with the five
// characters after it, which are not checked.
bool disc_serial_psp(intf_stream_t *stream, char *serial)
{
    // The 10 extra bytes let a serial that starts at the last searched offset, 99999, still fit in
    // the window.
    const size_t window = 100000 + 10;
    uint8_t *buf = (uint8_t *)std::malloc(window);
    if (!buf)
        return false;
    size_t got = read_window(stream, buf, window);
    bool found = false;
    for (size_t off = 0; off < 100000 && off + 5 <= got && !found; off++)
        for (const char *prefix : umd_prefixes)
            if (std::memcmp(buf + off, prefix, 5) == 0 && off + 10 <= got)
            {
                std::memcpy(serial, buf + off, 10);
                serial[10] = '\0';
                found = true;
                break;
            }
    std::free(buf);
    return found;
}

// Takes the first six bytes as they are, or fewer if the stream is shorter; an empty stream fails.
// The caller must already know the system, as nothing is checked here.
bool disc_serial_gamecube(intf_stream_t *stream, char *serial)
{
    uint8_t buf[6];
    if (intf_stream_seek(stream, 0, FILESTREAM_SEEK_START) != 0)
        return false;
    int64_t got = intf_stream_read(stream, buf, 6);
    if (got <= 0)
        return false;
    std::memcpy(serial, buf, (size_t)got);
    serial[got] = '\0';
    return true;
}

// Takes the first run of 4 to 8 dashes, digits and capitals near the start. The search moves on
// byte by byte, so a longer run is rejected until eight of its characters are left: a run of ten
// gives its last eight.
bool disc_serial_wbfs(intf_stream_t *stream, char *serial)
{
    const size_t window = 10000 + 15;
    uint8_t *buf = (uint8_t *)std::calloc(1, window);
    if (!buf)
        return false;
    size_t got = read_window(stream, buf, window);
    bool found = false;
    for (size_t off = 0; off < 10000 && off < got && !found; off++)
    {
        const uint8_t *p = buf + off;
        // The container's own mark would pass as a four-character serial. Skipping its first byte
        // is enough, since the remaining "BFS" is too short.
        if (std::memcmp(p, "WBFS\0", 5) == 0)
            continue;
        size_t n = 0;
        while (n < 15 && off + n < got &&
               (p[n] == '-' || (p[n] >= '0' && p[n] <= '9') || (p[n] >= 'A' && p[n] <= 'Z')))
            n++;
        if (n >= 4 && n <= 8)
        {
            std::memcpy(serial, p, n);
            serial[n] = '\0';
            found = true;
        }
    }
    std::free(buf);
    return found;
}

// Detects the system and hands the stream to its reader; an image with no detected system is tried
// as WBFS. "pcecd" and "scd" have no reader here and give false.
bool stream_read_disc_serial(intf_stream_t *stream, char *serial)
{
    char system[16] = "";
    bool found = false;
    if (disc_system_detect(stream, system, sizeof(system)) != 0)
        found = disc_serial_wbfs(stream, serial);
    else if (std::strcmp(system, "psp") == 0)
        found = disc_serial_psp(stream, serial);
    else if (std::strcmp(system, "ps1") == 0)
        found = disc_serial_ps1(stream, serial, false) || disc_serial_ps1(stream, serial, true);
    else if (std::strcmp(system, "gc") == 0)
        found = disc_serial_gamecube(stream, serial);
    if (found)
        log_info("%s '%s'\n", msg_text_get(MSG_ID_FOUND_DISC_LABEL), serial);
    return found;
}

// Reads the serial from a whole file or from a range of it, such as a track found in a cue sheet.
// A range must lie fully inside the file, or the result is false.
bool file_read_disc_serial(const char *path, uint64_t offset, uint64_t size, char *serial)
{
    intf_stream_t *file = open_read(path);
    if (!file)
        return false;
    int64_t file_size = intf_stream_get_size(file);
    bool found = false;
    // A size that reaches or exceeds the file's length, starting at 0, is treated as the whole
    // file and read directly, without a copy.
    if (offset == 0 && (size == DISC_WHOLE_FILE || (file_size >= 0 && size >= (uint64_t)file_size)))
        found = stream_read_disc_serial(file, serial);
    else if (file_size >= 0 && offset <= (uint64_t)file_size &&
             size <= (uint64_t)file_size - offset)
    {
        // The readers look at the start of the range only: a bounded copy of it is enough.
        size_t n = (size_t)(size < SERIAL_WINDOW_MAX ? size : SERIAL_WINDOW_MAX);
        // Asks for at least one byte, so that a null result always means a failed allocation, even
        // for an empty range.
        uint8_t *buf = (uint8_t *)std::malloc(n ? n : 1);
        if (buf &&
            intf_stream_seek(file, (int64_t)offset, FILESTREAM_SEEK_START) == (int64_t)offset &&
            intf_stream_read(file, buf, (int64_t)n) == (int64_t)n)
        {
            // In the memory stream the range starts at position 0, which the readers need because
            // they seek from the start of the image.
            intf_stream_t *mem = intf_stream_open_memory(buf, n);
            if (mem)
            {
                found = stream_read_disc_serial(mem, serial);
                stream_free(mem);
            }
        }
        std::free(buf);
    }
    stream_free(file);
    return found;
}

// Uses the same rules for whole files and ranges as file_read_disc_serial. For a range, crc is set
// only when every byte was read.
bool file_range_crc32(const char *path, uint64_t offset, uint64_t size, uint32_t *crc)
{
    intf_stream_t *file = open_read(path);
    if (!file)
        return false;
    int64_t file_size = intf_stream_get_size(file);
    bool ok = false;
    if (offset == 0 && (size == DISC_WHOLE_FILE || (file_size >= 0 && size >= (uint64_t)file_size)))
        ok = intf_stream_get_crc32(file, crc);
    else if (file_size >= 0 && offset <= (uint64_t)file_size &&
             size <= (uint64_t)file_size - offset &&
             intf_stream_seek(file, (int64_t)offset, FILESTREAM_SEEK_START) == (int64_t)offset)
    {
        // The range is read in pieces: a whole track never has to fit in memory.
        static const size_t piece = 1 << 16;
        uint8_t *buf = (uint8_t *)std::malloc(piece);
        uLong value = crc32(0L, Z_NULL, 0);
        uint64_t left = size;
        ok = buf != nullptr;
        // A range of 150000 bytes is read as 65536, 65536 and 18928, each piece continuing the
        // running value. One short read fails the whole range. An empty range succeeds with CRC 0.
        while (ok && left)
        {
            size_t n = left < piece ? (size_t)left : piece;
            if (intf_stream_read(file, buf, (int64_t)n) != (int64_t)n)
                ok = false;
            else
            {
                value = crc32(value, buf, (uInt)n);
                left -= n;
            }
        }
        std::free(buf);
        if (ok)
            *crc = (uint32_t)value;
    }
    stream_free(file);
    return ok;
}

// Asks for the first data track, while cue_sheet_track_crc32 asks for the largest, so the two may
// look at different tracks of one sheet.
bool cue_sheet_read_serial(const char *cue_path, char *serial)
{
    char track[PATH_MAX_LENGTH] = "";
    uint64_t offset = 0, size = 0;
    int rc = cue_sheet_find_data_track(cue_path, true, &offset, &size, track, sizeof(track));
    if (rc < 0)
    {
        // The search returns negative errno values, so the sign is turned for the message.
        log_info("%s: %s\n", msg_text_get(MSG_ID_COULD_NOT_FIND_VALID_DATA_TRACK),
                 std::strerror(-rc));
        return false;
    }
    log_info("%s\n", msg_text_get(MSG_ID_READING_FIRST_DATA_TRACK));
    return file_read_disc_serial(track, offset, size, serial);
}

bool cue_sheet_track_crc32(const char *cue_path, uint32_t *crc)
{
    char track[PATH_MAX_LENGTH] = "";
    uint64_t offset = 0, size = 0;
    int rc = cue_sheet_find_data_track(cue_path, false, &offset, &size, track, sizeof(track));
    if (rc < 0)
    {
        log_info("%s: %s\n", msg_text_get(MSG_ID_COULD_NOT_FIND_VALID_DATA_TRACK),
                 std::strerror(-rc));
        return false;
    }
    // The casts shorten the numbers to 32 bits for this log line alone; the CRC below uses the
    // full 64-bit offset and size.
    log_info("CUE '%s' primary track: %s\n (%lu, %lu)\n", cue_path, track,
             (unsigned long)(uint32_t)offset, (unsigned long)(uint32_t)size);
    log_info("%s\n", msg_text_get(MSG_ID_READING_FIRST_DATA_TRACK));
    if (!file_range_crc32(track, offset, size, crc))
        return false;
    log_info("CUE '%s' crc: %x\n", cue_path, (unsigned)*crc);
    return true;
}

bool gdi_sheet_track_crc32(const char *gdi_path, uint32_t *crc)
{
    char track[PATH_MAX_LENGTH] = "";
    int rc = gdi_sheet_find_data_track(gdi_path, track, sizeof(track));
    if (rc < 0)
    {
        log_info("%s: %s\n", msg_text_get(MSG_ID_COULD_NOT_FIND_VALID_DATA_TRACK),
                 std::strerror(-rc));
        return false;
    }
    log_info("GDI '%s' primary track: %s\n", gdi_path, track);
    log_info("%s\n", msg_text_get(MSG_ID_READING_FIRST_DATA_TRACK));
    // A gdi track has a file of its own, so the CRC covers the whole file instead of a range.
    if (!file_range_crc32(track, 0, DISC_WHOLE_FILE, crc))
        return false;
    log_info("GDI '%s' crc: %x\n", gdi_path, (unsigned)*crc);
    return true;
}
