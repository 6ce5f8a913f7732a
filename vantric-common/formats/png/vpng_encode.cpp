// PNG writer: 8-bit RGB, one filter per row by the minimum sum of absolute differences, one
// IDAT chunk compressed in a single deflate step.
#include <formats/vpng.h>

#include <file/file_path.h>
#include <streams/file_stream.h>
#include <streams/interface_stream.h>
#include <streams/trans_stream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Writes BGR pixels as a PNG file or stream. vpng_save_image_bgr24 opens a temporary file, hands
// it to vpng_save_image_stream and renames it to the target once everything is written. The stream
// function turns each row into RGB, tries the five filters, collects the chosen versions in one
// buffer and deflates that as a whole. Every chunk is followed by a CRC from vpng_write_crc, which
// covers the type and data but not the length field, so callers pass a pointer four bytes into the
// chunk.
static uint32_t vpng_crc(const uint8_t *data, size_t len)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready)
    {
        // Each entry is the effect of one byte value pushed through eight single-bit steps, so the
        // loop below can take the data a byte at a time.
        for (uint32_t i = 0; i < 256; i++)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; i++)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

static void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

static bool vpng_write_crc(intf_stream_t *stream, const uint8_t *data, size_t len)
{
    uint8_t crc[4];
    put_be32(crc, vpng_crc(data, len));
    return intf_stream_write(stream, crc, 4) == 4;
}

static unsigned vpng_cost(const uint8_t *row, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; i++)
    {
        // Filtered bytes are differences modulo 256, so 255 stands for -1 and costs 1, while 128
        // is the dearest at 128.
        int v = (int8_t)row[i];
        sum += (unsigned)(v < 0 ? -v : v);
    }
    return sum;
}

static uint8_t vpng_paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc)
        return (uint8_t)a;
    if (pb <= pc)
        return (uint8_t)b;
    return (uint8_t)c;
}

static bool vpng_error(int line)
{
    // Returns false so that a failing path can report and leave in a single statement.
    fprintf(stderr, "[VPNG]: Error in line %d.\n", line);
    return false;
}

bool vpng_save_image_stream(const uint8_t *data, intf_stream_t *stream, unsigned width,
                            unsigned height, int pitch)
{
    static const uint8_t magic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!stream)
        return vpng_error(228);
    if (intf_stream_write(stream, magic, 8) != 8)
        return vpng_error(233);
    // Four bytes of length, four of type and 13 of data, sent in one write; the CRC then covers
    // the last 17.
    uint8_t ihdr[21];
    put_be32(ihdr, 13);
    memcpy(ihdr + 4, "IHDR", 4);
    put_be32(ihdr + 8, width);
    put_be32(ihdr + 12, height);
    ihdr[16] = 8;
    ihdr[17] = 2;
    ihdr[18] = ihdr[19] = ihdr[20] = 0;
    if (intf_stream_write(stream, ihdr, 21) != 21 || !vpng_write_crc(stream, ihdr + 4, 17))
        return vpng_error(240);

    size_t row_bytes = (size_t)width * 3;
    size_t filtered_size = (row_bytes + 1) * height;
    if ((uint64_t)filtered_size * 2 + 8 > UINT32_MAX)
        return vpng_error(245);
    uint8_t *filtered = (uint8_t *)malloc(filtered_size ? filtered_size : 1);
    if (!filtered)
        return vpng_error(245);
    uint8_t *prev = (uint8_t *)calloc(row_bytes ? row_bytes : 1, 1);
    if (!prev)
    {
        free(filtered);
        return vpng_error(249);
    }
    // Starts as null pointers, so release can free the whole set even when an allocation partway
    // through has failed.
    uint8_t *rows[5] = {};
    bool ok = true;
    for (auto &r : rows)
        ok = ok && (r = (uint8_t *)malloc(row_bytes ? row_bytes : 1)) != nullptr;
    auto release = [&]()
    {
        for (auto &r : rows)
            free(r);
        free(prev);
        free(filtered);
    };
    if (!ok)
    {
        release();
        return vpng_error(257);
    }
    uint8_t *out = filtered;
    const uint8_t *in = data;
    // pitch is the distance between input rows in bytes and may exceed width * 3 when rows are
    // padded; a negative value steps backwards through memory.
    for (unsigned y = 0; y < height; y++, in += pitch)
    {
        // rows[0] serves as the unfiltered candidate and as the source for the other four, so it
        // has to be complete before they are computed.
        uint8_t *rgb = rows[0];
        for (unsigned x = 0; x < width; x++)
        {
            rgb[x * 3] = in[x * 3 + 2];
            rgb[x * 3 + 1] = in[x * 3 + 1];
            rgb[x * 3 + 2] = in[x * 3];
        }
        for (size_t i = 0; i < row_bytes; i++)
        {
            int left = i >= 3 ? rgb[i - 3] : 0;
            int up = prev[i];
            int upleft = i >= 3 ? prev[i - 3] : 0;
            rows[1][i] = (uint8_t)(rgb[i] - left);
            rows[2][i] = (uint8_t)(rgb[i] - up);
            rows[3][i] = (uint8_t)(rgb[i] - (left + up) / 2);
            rows[4][i] = (uint8_t)(rgb[i] - vpng_paeth(left, up, upleft));
        }
        unsigned best = 0, best_cost = vpng_cost(rows[0], row_bytes);
        for (unsigned f = 1; f < 5; f++)
        {
            unsigned c = vpng_cost(rows[f], row_bytes);
            // The strict comparison keeps the lower filter number on a tie, so a plain black row
            // stays at filter 0.
            if (c < best_cost)
            {
                best = f;
                best_cost = c;
            }
        }
        *out++ = (uint8_t)best;
        memcpy(out, rows[best], row_bytes);
        out += row_bytes;
        // Keeps the unfiltered row, because a decoder predicts from restored bytes and not from
        // filtered ones.
        memcpy(prev, rgb, row_bytes);
    }

    size_t room = filtered_size * 2 + 64;
    // The eight extra bytes in front take the length and type, so the chunk goes out in one write
    // and its CRC runs over contiguous memory.
    uint8_t *chunk = (uint8_t *)malloc(room + 8);
    if (!chunk)
    {
        release();
        return vpng_error(321);
    }
    void *z = zlib_deflate_backend.stream_new();
    if (!z)
    {
        free(chunk);
        release();
        return vpng_error(326);
    }
    uint32_t rd = 0, wn = 0;
    trans_stream_status st = TRANS_STATUS_FAILED;
    zlib_deflate_backend.set_in(z, filtered, (uint32_t)filtered_size);
    zlib_deflate_backend.set_out(z, chunk + 8, (uint32_t)room);
    // All input is handed over in this one call, so any status other than done means an incomplete
    // stream and the save fails.
    bool done = zlib_deflate_backend.trans(z, true, &rd, &wn, &st) && st == TRANS_STATUS_DONE;
    zlib_deflate_backend.stream_free(z);
    if (!done)
    {
        free(chunk);
        release();
        return vpng_error(338);
    }
    // The length can be filled in only now, when the compressed size is known.
    put_be32(chunk, wn);
    memcpy(chunk + 4, "IDAT", 4);
    if (intf_stream_write(stream, chunk, (int64_t)wn + 8) != (int64_t)wn + 8 ||
        !vpng_write_crc(stream, chunk + 4, (size_t)wn + 4))
    {
        free(chunk);
        release();
        return vpng_error(343);
    }
    free(chunk);
    release();
    uint8_t iend[8] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
    if (intf_stream_write(stream, iend, 8) != 8 || !vpng_write_crc(stream, iend + 4, 4))
        return vpng_error(346);
    return true;
}

bool vpng_save_image_bgr24(const char *path, const uint8_t *data, unsigned width, unsigned height,
                           int pitch)
{
    if (!path || !*path)
        return false;
    // Writing to a temporary name leaves an existing file at path untouched until the new one is
    // complete.
    std::string tmp(strlen(path) + 48, '\0');
    if (!filestream_temp_path(path, &tmp[0], tmp.size()))
        return false;
    // Cuts off the unused NUL bytes behind the path.
    tmp.resize(strlen(tmp.c_str()));
    intf_stream_t *stream = intf_stream_open_file(tmp.c_str(), FILESTREAM_ACCESS_WRITE);
    if (!stream)
        return false;
    bool ok = vpng_save_image_stream(data, stream, width, height, pitch);
    // The close comes first in the expression so that it runs even after a failed save, and its
    // own failure counts as well.
    ok = intf_stream_close(stream) == 0 && ok;
    free(stream);
    if (ok)
        ok = filestream_rename(tmp.c_str(), path) == 0;
    if (!ok)
        filestream_delete(tmp.c_str());
    return ok;
}
