// CD image tracks: sector layout detection, cue sheet parsing and sector-wise reading.
#include <cdrom/cdfs.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Fills in the stored sector size and the number of bytes ahead of the 2048 bytes of user data.
// Sector 16 is probed because an ISO 9660 volume keeps its descriptors from there, with "CD001"
// one byte into the user data. A sector_size of 0 on return means the layout is unknown, which is
// also the result when the 32 probe bytes cannot be read.
static void cdfs_determine_sector_size(cdfs_track_t *t)
{
    static const uint8_t sync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    uint8_t buf[32];
    t->sector_size = 0;
    t->header_size = 0;
    intf_stream_seek(t->stream, (int64_t)t->first_sector_offset + 16 * 2352, 0);
    if (intf_stream_read(t->stream, buf, 32) < 32)
        return;
    // Mode 2 puts 12 sync, 4 header and 8 subheader bytes before the data, so the mark is at 24 +
    // 1 = 25.
    if (memcmp(buf + 25, "CD001", 5) == 0)
    {
        t->sector_size = 2352;
        t->header_size = 24;
        return;
    }
    // Mode 1 has no subheader, so the mark is at 16 + 1 = 17. The sync pattern alone also selects
    // this layout.
    if (memcmp(buf + 17, "CD001", 5) == 0 || memcmp(buf, sync, 12) == 0)
    {
        t->sector_size = 2352;
        t->header_size = 16;
        return;
    }
    // Without a mark the length of the whole image decides. The order matters: a length divisible
    // by both 2352 and 2048 is taken as 2352.
    int64_t size = intf_stream_get_size(t->stream);
    if (size > 0 && size % 2352 == 0)
    {
        t->sector_size = 2352;
        t->header_size = 24;
    }
    else if (size > 0 && size % 2048 == 0)
    {
        t->sector_size = 2048;
        t->header_size = 0;
    }
    else if (size > 0 && size % 2336 == 0)
    {
        t->sector_size = 2336;
        t->header_size = 8;
    }
}

// The returned track owns the stream and is released with cdfs_close_track. The track comes back
// even when its layout is unknown, so callers have to look at sector_size themselves.
static cdfs_track_t *cdfs_track_open_stream(const char *path, uint32_t offset)
{
    intf_stream_t *stream = intf_stream_open_file(path, FILESTREAM_ACCESS_READ);
    if (!stream)
        return nullptr;
    cdfs_track_t *t = (cdfs_track_t *)calloc(1, sizeof(cdfs_track_t));
    if (!t)
    {
        intf_stream_close(stream);
        free(stream);
        return nullptr;
    }
    t->stream = stream;
    t->first_sector_offset = offset;
    cdfs_determine_sector_size(t);
    return t;
}

void cdfs_close_track(cdfs_track_t *track)
{
    if (!track)
        return;
    if (track->stream)
    {
        // Closing the stream does not release its handle, hence the separate free.
        intf_stream_close(track->stream);
        free(track->stream);
    }
    free(track);
}

static bool cdfs_has_ext(const char *path, const char *ext)
{
    return strcasecmp(path_get_extension(path), ext) == 0;
}

cdfs_track_t *cdfs_open_raw_track(const char *path)
{
    if (!path || (!cdfs_has_ext(path, "bin") && !cdfs_has_ext(path, "iso")))
        return nullptr;
    cdfs_track_t *t = cdfs_track_open_stream(path, 0);
    // A raw image has no sheet to name its sector size, so an unknown layout is a failure here.
    if (t && t->sector_size == 0)
    {
        cdfs_close_track(t);
        return nullptr;
    }
    return t;
}

// Matches a keyword without regard to case and only when a blank follows it, so "INDEXES" is not
// "INDEX". On success rest points at the first argument.
static bool cdfs_keyword(const char *line, const char *kw, const char **rest)
{
    size_t n = strlen(kw);
    if (strncasecmp(line, kw, n) != 0 || (line[n] != ' ' && line[n] != '\t'))
        return false;
    *rest = line + n;
    while (**rest == ' ' || **rest == '\t')
        (*rest)++;
    return true;
}

/* Larger cue sheets are not read. */
#define CDFS_CUE_MAX_SIZE (1024 * 1024)

// Walks the sheet line by line, adding up the byte offset inside the current FILE until INDEX 01
// of the wanted track is reached. A track_index of 0 picks the first MODE track; an audio track is
// never selected, so asking for its number gives null. The caller owns the result.
cdfs_track_t *cdfs_open_cue_track(const char *path, unsigned track_index)
{
    void *buf = nullptr;
    int64_t len = 0;
    /* A cue sheet is a short text: a regular file of at most CDFS_CUE_MAX_SIZE bytes. */
    if (!path || !filestream_read_file_limited(path, CDFS_CUE_MAX_SIZE, &buf, &len, nullptr))
        return nullptr;
    char file[4096] = {};
    uint64_t offset = 0;
    unsigned last_index = 0, span_size = 0, track_size = 0, found = 0;
    bool stop = false;
    char *text = (char *)buf;
    for (char *line = text; line && *line && !stop;)
    {
        char *next = strchr(line, '\n');
        if (next)
            *next++ = '\0';
        size_t l = strlen(line);
        if (l && line[l - 1] == '\r')
            line[l - 1] = '\0';
        while (*line == ' ' || *line == '\t')
            line++;
        const char *rest;
        if (cdfs_keyword(line, "FILE", &rest))
        {
            const char *end = rest + strlen(rest);
            const char *last_blank = nullptr;
            for (const char *p = rest; p < end; p++)
                if (*p == ' ' || *p == '\t')
                    last_blank = p;
            // The last word is the file type and is dropped, then the quotes: "a b.bin" followed
            // by BINARY leaves a b.bin, inner blank included.
            if (last_blank)
                end = last_blank;
            if (end - rest >= 2 && rest[0] == '"' && end[-1] == '"')
            {
                rest++;
                end--;
            }
            size_t n = (size_t)(end - rest);
            if (n >= sizeof(file))
                n = sizeof(file) - 1;
            memcpy(file, rest, n);
            file[n] = '\0';
            // INDEX times count from the start of their own file, so the running position starts
            // again.
            offset = 0;
            last_index = 0;
            span_size = 0;
        }
        else if (cdfs_keyword(line, "TRACK", &rest))
        {
            char *after;
            unsigned number = (unsigned)strtoul(rest, &after, 10);
            while (*after == ' ' || *after == '\t')
                after++;
            // The stretch up to this track's first INDEX still belongs to the previous track and
            // is measured with that track's sector size.
            span_size = track_size;
            if (strncasecmp(after, "MODE", 4) == 0 && strlen(after) > 6)
            {
                // Six characters precede the size: "MODE1/2352" gives 2352. The length check above
                // keeps the pointer inside the line.
                track_size = (unsigned)strtoul(after + 6, nullptr, 10);
                if (!found && (track_index == 0 || track_index == number))
                    found = number;
            }
            else
                track_size = 2352;
        }
        else if (cdfs_keyword(line, "INDEX", &rest))
        {
            unsigned index = 0, mm = 0, ss = 0, ff = 0;
            if (sscanf(rest, "%u %u:%u:%u", &index, &mm, &ss, &ff) == 4)
            {
                // There are 75 frames in a second and 4500 in a minute, one sector to a frame:
                // 00:02:00 is 150 frames, or 352800 bytes at 2352 each.
                unsigned frames = mm * 4500 + ss * 75 + ff;
                offset += (uint64_t)span_size * (frames - last_index);
                last_index = frames;
                span_size = track_size;
                if (found && index == 1)
                    stop = true;
            }
        }
        line = next;
    }
    free(buf);
    /* A track 4 GiB or more into its image cannot be addressed. */
    if (!stop || !file[0] || offset > UINT32_MAX)
        return nullptr;
    char image[4096];
    // A name with a separator is used as written; a bare name is looked up in the directory of the
    // cue sheet.
    if (strchr(file, '/') || strchr(file, '\\'))
        strlcpy_vexa__(image, file, sizeof(image));
    else
    {
        char dir[4096];
        strlcpy_vexa__(dir, path, sizeof(dir));
        path_basedir(dir);
        fill_pathname_join(image, dir, file, sizeof(image));
    }
    cdfs_track_t *t = cdfs_track_open_stream(image, (uint32_t)offset);
    // Detection gave no answer, so the size from the sheet's MODE entry is used, with the header
    // length that goes with it.
    if (t && t->sector_size == 0)
    {
        t->sector_size = track_size;
        t->header_size = track_size == 2352 ? 16 : track_size == 2336 ? 8 : 0;
    }
    /* The track's sectors must hold the user data, and the track must start inside its
     * image: a sheet pointing past the end of the file has no track to read. */
    if (t && (t->sector_size < 2048 + t->header_size ||
              (int64_t)offset >= intf_stream_get_size(t->stream)))
    {
        cdfs_close_track(t);
        return nullptr;
    }
    return t;
}

cdfs_track_t *cdfs_open_track(const char *path, unsigned track_index)
{
    if (path && cdfs_has_ext(path, "cue"))
        return cdfs_open_cue_track(path, track_index);
    return track_index == 1 ? cdfs_open_raw_track(path) : nullptr;
}

cdfs_track_t *cdfs_open_data_track(const char *path)
{
    if (path && cdfs_has_ext(path, "cue"))
        return cdfs_open_cue_track(path, 0);
    return cdfs_open_raw_track(path);
}

// Prepares reading from the start of the track. The track is borrowed, not owned, and must stay
// open as long as the file is read.
bool cdfs_open_file(cdfs_file_t *file, cdfs_track_t *track)
{
    if (!file || !track)
        return false;
    memset(file, 0, sizeof(*file));
    file->track = track;
    // Sector -1 lies before first_sector, which tells the first read to position itself.
    file->current_sector = -1;
    if (track->sector_size == 0)
    {
        // A negative first_sector makes cdfs_read_file return 0.
        file->first_sector = -1;
        return false;
    }
    int64_t size = intf_stream_get_size(track->stream);
    // Only whole sectors count, each for 2048 bytes: 23525 bytes at 2352 per sector make 10
    // sectors and a size of 20480.
    uint64_t sectors = size > 0 ? (uint64_t)size / track->sector_size : 0;
    uint64_t bytes = sectors * 2048;
    file->size = bytes > UINT32_MAX ? UINT32_MAX : (unsigned)bytes;
    return true;
}

/* Reads the user data of one sector; missing bytes of a short image read as zero. */
static void cdfs_read_sector(cdfs_file_t *file, int sector, uint8_t *out)
{
    cdfs_track_t *t = file->track;
    // Widened before multiplying so that large images do not overflow an int. Sector 16 at 2352
    // with a 24-byte header and no track offset lies at 37656.
    int64_t at = (int64_t)sector * t->sector_size + t->first_sector_offset + t->header_size;
    int64_t n = -1;
    if (intf_stream_seek(t->stream, at, 0) >= 0)
        n = intf_stream_read(t->stream, out, 2048);
    if (n < 0)
        n = 0;
    if (n < 2048)
        memset(out + n, 0, (size_t)(2048 - n));
}

// Reads on from the current position and returns the count, cut to what is left of size. Whole
// sectors go straight to the caller's buffer; a partial last one is kept in sector_buffer for the
// next call. Reading 3000 bytes from the start copies sector 0 directly, then buffers sector 1 and
// takes 952 bytes of it.
int64_t cdfs_read_file(cdfs_file_t *file, void *buffer, uint64_t len)
{
    if (!file || !buffer || file->first_sector < 0)
        return 0;
    if (len > (uint64_t)(file->size - file->pos))
        len = file->size - file->pos;
    if (len == 0)
        return 0;
    uint8_t *out = (uint8_t *)buffer;
    uint64_t left = len;
    if (file->sector_buffer_valid)
    {
        // While the buffer is valid it holds current_sector. It may be fully used up, with
        // sector_offset at 2048; avail is then 0 and the code below just moves to the next sector.
        unsigned avail = 2048 - file->sector_offset;
        if (avail >= left)
        {
            memcpy(out, file->sector_buffer + file->sector_offset, (size_t)left);
            file->sector_offset += (unsigned)left;
            file->pos += (unsigned)len;
            return (int64_t)len;
        }
        memcpy(out, file->sector_buffer + file->sector_offset, avail);
        out += avail;
        left -= avail;
        file->current_sector++;
        file->sector_buffer_valid = 0;
    }
    else if (file->current_sector < file->first_sector)
    {
        file->current_sector = file->first_sector;
        file->sector_offset = 0;
    }
    while (left >= 2048)
    {
        cdfs_read_sector(file, file->current_sector, out);
        file->current_sector++;
        out += 2048;
        left -= 2048;
    }
    if (left)
    {
        // current_sector stays on the buffered sector; it advances only once the buffer has been
        // drained.
        cdfs_read_sector(file, file->current_sector, file->sector_buffer);
        memcpy(out, file->sector_buffer, (size_t)left);
        file->sector_offset = (unsigned)left;
        file->sector_buffer_valid = 1;
    }
    file->pos += (unsigned)len;
    return (int64_t)len;
}
