// PNG reader: chunk iteration, one inflate of all IDAT data, then one scanline (or one Adam7
// pass) unfiltered per step into ARGB8888 words.
#include <formats/vpng.h>

#include <streams/trans_stream.h>

#include <cstdlib>
#include <cstring>

// Decodes a PNG held in the caller's memory in small steps. After vpng_set_buffer and
// vpng_skip_signature, repeated vpng_iterate_image calls take one chunk at a time, fill in the
// header and palette and join the IDAT data. vpng_process_image is then called for as long as it
// returns IMAGE_STEP_NEXT: its first call sets up the inflate stream and buffer, the next ones
// inflate, and later ones undo the row filters and convert to pixels. The vpng_process struct
// carries the state between these calls and belongs to the decoder, whereas the pixel block passes
// to the caller.
struct vpng_process
{
    uint32_t *pass_pixels;
    const uint32_t *palette;
    void *stream;
    const trans_stream_backend *stream_backend;
    uint8_t *previous_row;
    uint8_t *current_row;
    uint8_t *inflate_buf;
    uint64_t inflated; /* read position in inflate_buf */
    uint32_t *output;  /* where the next row goes */
    uint64_t inflate_buffer_size;
    uint64_t avail_in;
    uint64_t avail_out;
    // Counts the inflated bytes; in an interlaced image every finished pass subtracts its size, so
    // there it becomes the amount left for the remaining passes.
    uint64_t total_out;
    uint64_t pass_size;
    vpng_ihdr pass_ihdr;
    uint32_t bpp;
    uint32_t pitch;
    uint32_t row;
    uint32_t pass_width;
    uint32_t pass_height;
    uint32_t pass;
    bool inflate_done;
    bool pass_ready;
    bool filter_ready;
};

struct vpng_decoder
{
    vpng_process *process;
    const uint8_t *position;
    // Address of the last byte, not one past it, so last - position is one less than the number of
    // bytes left.
    const uint8_t *last;
    uint8_t *idat;
    uint64_t idat_size;
    vpng_ihdr ihdr;
    // Holds 256 entries whatever the length of PLTE, so an index of up to 8 bits stays inside;
    // entries that no chunk sets remain 0, which is transparent black.
    uint32_t palette[256];
    bool has_ihdr, has_idat, has_iend, has_plte, has_trns;
    uint32_t *pixels; /* the block handed out; the caller owns it */
};

static const uint8_t vpng_magic[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Per pass: first column, first row, column step, row step. The second pass, {4, 0, 8, 8}, takes
// columns 4, 12, 20 and so on from rows 0, 8, 16 and so on.
static const unsigned adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

static uint32_t be32(const uint8_t *p)
{
    // The casts come before the shifts because a byte is promoted to signed int, where a top byte
    // of 0x80 or more shifted by 24 would not fit.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

vpng_decoder_t *vpng_new(void)
{
    return (vpng_decoder_t *)calloc(1, sizeof(vpng_decoder_t));
}

static void vpng_process_free(vpng_process *p)
{
    if (!p)
        return;
    if (p->stream)
    {
        if (p->stream_backend && p->stream_backend->stream_free)
            p->stream_backend->stream_free(p->stream);
        else
            free(p->stream);
    }
    free(p->pass_pixels);
    free(p->previous_row);
    free(p->current_row);
    free(p->inflate_buf);
    free(p);
}

void vpng_free(vpng_decoder_t *png)
{
    if (!png)
        return;
    free(png->idat);
    vpng_process_free(png->process);
    free(png);
}

bool vpng_set_buffer(vpng_decoder_t *png, const uint8_t *data, size_t len)
{
    if (!png || !data || len == 0)
        return false;
    png->position = data;
    png->last = data + len - 1;
    return true;
}

bool vpng_skip_signature(vpng_decoder_t *png)
{
    // Requires nine bytes or more: the signature and at least one byte after it.
    if (!png || !png->position || png->last - png->position < 8)
        return false;
    if (memcmp(png->position, vpng_magic, 8) != 0)
        return false;
    png->position += 8;
    return true;
}

bool vpng_chunks_complete(const vpng_decoder_t *png)
{
    return png && png->has_ihdr && png->has_idat && png->has_iend;
}

const struct vpng_ihdr *vpng_get_ihdr(const vpng_decoder_t *png)
{
    // Points into the decoder, so it is valid until vpng_free; the fields are zero until an IHDR
    // chunk has been accepted.
    return &png->ihdr;
}

static unsigned vpng_channels(uint8_t color_type)
{
    switch (color_type)
    {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        // Covers grey and palette images, whose pixels are a single sample or index.
        default:
            return 1;
    }
}

static bool vpng_valid_pair(uint8_t ct, uint8_t depth)
{
    switch (ct)
    {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

static bool vpng_is_type(const uint8_t *t, const char *name)
{
    return memcmp(t, name, 4) == 0;
}

// Returns true while another chunk can be read. False stands for the end as well as for a refused
// chunk, so callers need vpng_chunks_complete to tell the two apart.
bool vpng_iterate_image(vpng_decoder_t *png)
{
    if (!png || !png->position || png->position > png->last || png->last - png->position < 8)
        return false;
    const uint8_t *p = png->position;
    // Widened to 64 bits so that adding the header size to a length near 2^32 cannot wrap.
    uint64_t len = be32(p);
    /* The header, the data and at least the last byte left over must fit. */
    if ((uint64_t)(png->last - p) < 8 + len)
        return false;
    const uint8_t *type = p + 4;
    const uint8_t *data = p + 8;
    for (int i = 0; i < 4; i++)
    {
        uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    if (vpng_is_type(type, "IHDR"))
    {
        if (png->has_ihdr || png->has_idat || png->has_iend || len != 13)
            return false;
        vpng_ihdr h;
        h.width = be32(data);
        h.height = be32(data + 4);
        h.depth = data[8];
        h.color_type = data[9];
        h.compression = data[10];
        h.filter = data[11];
        h.interlace = data[12];
        // Measured as four bytes per output pixel, the size of the block allocated later, and
        // multiplied in 64 bits.
        if (!h.width || !h.height || (uint64_t)h.width * h.height * 4 >= IMAGE_MAX_BYTES)
            return false;
        if (!vpng_valid_pair(h.color_type, h.depth) || h.compression != 0 || h.interlace > 1)
            return false;
        png->ihdr = h;
        png->has_ihdr = true;
    }
    else if (vpng_is_type(type, "PLTE"))
    {
        // A palette after tRNS is refused because the loop below sets every alpha to 255 and would
        // undo the transparency already stored.
        if (!png->has_ihdr || png->has_plte || png->has_idat || png->has_iend || png->has_trns)
            return false;
        if (len % 3 || len / 3 > 256)
            return false;
        for (uint64_t i = 0; i < len / 3; i++)
            png->palette[i] = 0xFF000000u | ((uint32_t)data[i * 3] << 16) |
                              ((uint32_t)data[i * 3 + 1] << 8) | data[i * 3 + 2];
        png->has_plte = true;
    }
    else if (vpng_is_type(type, "tRNS"))
    {
        if (png->has_idat)
            return false;
        if (png->ihdr.color_type == 3)
        {
            if (len > 256)
                return false;
            // Replaces the alpha byte and keeps the colour. A chunk with fewer entries than the
            // palette leaves the remaining colours opaque.
            for (uint64_t i = 0; i < len; i++)
                png->palette[i] = (png->palette[i] & 0x00FFFFFFu) | ((uint32_t)data[i] << 24);
        }
        png->has_trns = true;
    }
    else if (vpng_is_type(type, "IDAT"))
    {
        if (!png->has_ihdr || png->has_iend || (png->ihdr.color_type == 3 && !png->has_plte))
            return false;
        if (len)
        {
            // The result goes to a separate pointer first: when realloc fails, png->idat still
            // owns the old block and vpng_free releases it.
            uint8_t *grown = (uint8_t *)realloc(png->idat, png->idat_size + len);
            if (!grown)
                return false;
            memcpy(grown + png->idat_size, data, len);
            png->idat = grown;
            png->idat_size += len;
        }
        png->has_idat = true;
    }
    else if (vpng_is_type(type, "IEND"))
    {
        if (png->has_ihdr && png->has_idat)
            png->has_iend = true;
        // IEND ends the iteration in either case; has_iend records whether the header and image
        // data came before it.
        return false;
    }
    // A chunk takes 12 bytes besides its data: length, type and CRC. If nothing follows it,
    // position moves past last, so the check at the top turns down any further call.
    if ((uint64_t)(png->last - p) < len + 12)
    {
        png->position = png->last + 1;
        return false;
    }
    png->position = p + len + 12;
    return png->position <= png->last;
}

static void vpng_sizes(const vpng_ihdr *h, uint32_t width, uint64_t *pitch, uint32_t *bpp)
{
    // Pitch rounds up to whole bytes: 5 pixels of 1 bit give (5 + 7) / 8 = 1. The filters work on
    // bytes, so bpp is the distance to the same byte of the left pixel and is 1 for pixels smaller
    // than a byte.
    unsigned bits = vpng_channels(h->color_type) * h->depth;
    *pitch = ((uint64_t)bits * width + 7) / 8;
    *bpp = (bits + 7) / 8;
    if (*bpp == 0)
        *bpp = 1;
}

/* Bytes of filtered rows (each with its filter byte) the image needs: one run of rows, or the
 * seven Adam7 passes. */
static uint64_t vpng_filtered_size(const vpng_ihdr *h)
{
    uint64_t pitch;
    uint32_t bpp;
    if (h->interlace == 0)
    {
        vpng_sizes(h, h->width, &pitch, &bpp);
        return (pitch + 1) * h->height;
    }
    uint64_t total = 0;
    for (const unsigned *pass : adam7)
    {
        // A small image has no pixels in some passes, and those have no filter bytes either. The
        // test also keeps the unsigned subtractions below from wrapping.
        if (h->width <= pass[0] || h->height <= pass[1])
            continue;
        // Counts the columns of the pass, rounded up: for a width of 10 the second pass has (10 -
        // 4 + 8 - 1) / 8 = 1, namely column 4.
        vpng_sizes(h, (h->width - pass[0] + pass[2] - 1) / pass[2], &pitch, &bpp);
        total += (pitch + 1) * ((h->height - pass[1] + pass[3] - 1) / pass[3]);
    }
    return total;
}

static bool vpng_prepare_unfilter(vpng_process *p, const vpng_ihdr *h, uint32_t width,
                                  uint32_t rows, uint32_t *out)
{
    uint64_t pitch;
    vpng_sizes(h, width, &pitch, &p->bpp);
    // Both the inflated bytes still to be used and the space behind the read position must cover
    // all rows, since vpng_scanline_step reads them without checking again.
    if (pitch > UINT32_MAX || p->total_out < (pitch + 1) * rows ||
        p->inflate_buffer_size - p->inflated < (pitch + 1) * rows)
        return false;
    p->pitch = (uint32_t)pitch;
    p->output = out;
    p->row = 0;
    free(p->previous_row);
    free(p->current_row);
    // Starts as zeros because the filters treat the row above the first one as zero; every Adam7
    // pass starts afresh in the same way.
    p->previous_row = (uint8_t *)calloc(pitch ? pitch : 1, 1);
    p->current_row = (uint8_t *)calloc(pitch ? pitch : 1, 1);
    if (!p->previous_row || !p->current_row)
        return false;
    p->filter_ready = true;
    return true;
}

static uint8_t vpng_paeth(int a, int b, int c)
{
    // Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a = 10, b = 20,
    // c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is returned.
    int pp = a + b - c;
    int pa = abs(pp - a), pb = abs(pp - b), pc = abs(pp - c);
    if (pa <= pb && pa <= pc)
        return (uint8_t)a;
    if (pb <= pc)
        return (uint8_t)b;
    return (uint8_t)c;
}

static void vpng_convert_row(const vpng_decoder_t *png, const uint8_t *row, uint32_t *out,
                             uint32_t width)
{
    const vpng_ihdr *h = &png->ihdr;
    // Step between samples in bytes. 16-bit samples are stored high byte first, so reading the
    // first byte of each reduces them to 8 bits.
    unsigned d = h->depth == 16 ? 2 : 1;
    switch (h->color_type)
    {
        case 0:
            if (h->depth >= 8)
            {
                for (uint32_t x = 0; x < width; x++)
                    out[x] = 0xFF000000u | row[x * d] * 0x010101u;
            }
            else
            {
                // Stretches the largest sample to 255: 1 * 255, 3 * 85 or 15 * 17.
                unsigned scale = h->depth == 1 ? 255 : h->depth == 2 ? 85 : 17;
                unsigned mask = (1u << h->depth) - 1;
                for (uint32_t x = 0; x < width; x++)
                {
                    // Pixels are packed from the high bit down. At depth 2, pixel 5 starts at bit
                    // 10, so it lies in byte 1 and is shifted right by 8 - 2 - 2 = 4.
                    unsigned bit = x * h->depth;
                    unsigned v = (row[bit / 8] >> (8 - h->depth - bit % 8)) & mask;
                    out[x] = 0xFF000000u | (v * scale) * 0x010101u;
                }
            }
            break;
        case 2:
            for (uint32_t x = 0; x < width; x++, row += 3 * d)
                out[x] =
                    0xFF000000u | ((uint32_t)row[0] << 16) | ((uint32_t)row[d] << 8) | row[2 * d];
            break;
        case 3:
        {
            unsigned mask = (1u << h->depth) - 1;
            for (uint32_t x = 0; x < width; x++)
            {
                unsigned bit = x * h->depth;
                unsigned v = (row[bit / 8] >> (8 - h->depth - bit % 8)) & mask;
                out[x] = png->palette[v];
            }
            break;
        }
        case 4:
            for (uint32_t x = 0; x < width; x++, row += 2 * d)
                out[x] = ((uint32_t)row[d] << 24) | row[0] * 0x010101u;
            break;
        case 6:
            for (uint32_t x = 0; x < width; x++, row += 4 * d)
                out[x] = ((uint32_t)row[3 * d] << 24) | ((uint32_t)row[0] << 16) |
                         ((uint32_t)row[d] << 8) | row[2 * d];
            break;
    }
}

/* One scanline of the image or pass being unfiltered. */
static int vpng_scanline_step(vpng_decoder_t *png, uint32_t width, uint32_t rows)
{
    vpng_process *p = png->process;
    // Tested before any reading, so the end is reported by the call after the one that produced
    // the last row.
    if (p->row == rows)
    {
        free(p->previous_row);
        free(p->current_row);
        p->previous_row = p->current_row = nullptr;
        p->filter_ready = false;
        return IMAGE_STEP_END;
    }
    const uint8_t *src = p->inflate_buf + p->inflated;
    uint8_t filter = src[0];
    src++;
    uint8_t *cur = p->current_row;
    const uint8_t *prev = p->previous_row;
    uint32_t bpp = p->bpp, pitch = p->pitch;
    if (filter > 4)
    {
        free(p->previous_row);
        free(p->current_row);
        p->previous_row = p->current_row = nullptr;
        p->filter_ready = false;
        return IMAGE_STEP_ERROR_END;
    }
    for (uint32_t i = 0; i < pitch; i++)
    {
        // left comes from bytes already restored in this row, up and upleft from the restored
        // previous row, which is why the loop must run forwards. Neighbours before the first pixel
        // count as 0.
        int left = i >= bpp ? cur[i - bpp] : 0;
        int up = prev[i];
        int upleft = i >= bpp ? prev[i - bpp] : 0;
        int v = src[i];
        switch (filter)
        {
            case 1:
                v += left;
                break;
            case 2:
                v += up;
                break;
            case 3:
                v += (left + up) / 2;
                break;
            case 4:
                v += vpng_paeth(left, up, upleft);
                break;
            default:
                break;
        }
        // The cast keeps the sum modulo 256, as the filters are defined.
        cur[i] = (uint8_t)v;
    }
    vpng_convert_row(png, cur, p->output, width);
    // The next row is predicted from the restored bytes, not from the converted pixels.
    memcpy(p->previous_row, cur, pitch);
    p->inflated += (uint64_t)pitch + 1;
    p->output += width;
    p->row++;
    return IMAGE_STEP_NEXT;
}

static int vpng_interlace_step(vpng_decoder_t *png)
{
    vpng_process *p = png->process;
    const vpng_ihdr *h = &png->ihdr;
    if (p->pass == 7)
        return IMAGE_STEP_END;
    unsigned x0 = adam7[p->pass][0], y0 = adam7[p->pass][1];
    unsigned dx = adam7[p->pass][2], dy = adam7[p->pass][3];
    // An empty pass takes up no bytes in the stream, so just the counter moves on.
    if (h->width <= x0 || h->height <= y0)
    {
        p->pass++;
        return IMAGE_STEP_NEXT;
    }
    p->pass_width = (h->width - x0 + dx - 1) / dx;
    p->pass_height = (h->height - y0 + dy - 1) / dy;
    uint64_t pitch;
    uint32_t bpp;
    vpng_sizes(h, p->pass_width, &pitch, &bpp);
    p->pass_size = (pitch + 1) * p->pass_height;
    p->pass_pixels = (uint32_t *)malloc((size_t)p->pass_width * p->pass_height * 4);
    if (!p->pass_pixels || p->pass_size > p->total_out ||
        !vpng_prepare_unfilter(p, h, p->pass_width, p->pass_height, p->pass_pixels))
    {
        free(p->pass_pixels);
        p->pass_pixels = nullptr;
        return IMAGE_STEP_ERROR_END;
    }
    int r;
    // Handles the whole pass within one call, writing its pixels closely packed into pass_pixels.
    while ((r = vpng_scanline_step(png, p->pass_width, p->pass_height)) == IMAGE_STEP_NEXT)
    {
    }
    if (r != IMAGE_STEP_END)
    {
        free(p->pass_pixels);
        p->pass_pixels = nullptr;
        return IMAGE_STEP_ERROR_END;
    }
    // Leaves the count for the passes still to come, against which the next pass is checked.
    p->total_out -= p->pass_size;
    // Spreads the packed pass over the picture. In the second pass, pixel i = 1 of row j = 1 lands
    // at column 4 + 8 = 12 of row 8.
    for (uint32_t j = 0; j < p->pass_height; j++)
        for (uint32_t i = 0; i < p->pass_width; i++)
            png->pixels[(size_t)(y0 + j * dy) * h->width + x0 + i * dx] =
                p->pass_pixels[(size_t)j * p->pass_width + i];
    free(p->pass_pixels);
    // Cleared because vpng_process_free also frees this pointer.
    p->pass_pixels = nullptr;
    p->pass_width = p->pass_height = 0;
    p->pass++;
    return IMAGE_STEP_NEXT;
}

static int vpng_fail_process(vpng_decoder_t *png)
{
    vpng_process_free(png->process);
    // Cleared so that vpng_free does not release the same state again.
    png->process = nullptr;
    return IMAGE_STEP_ERROR;
}

int vpng_process_image(vpng_decoder_t *png, void **pixels, size_t size, unsigned *width,
                       unsigned *height)
{
    (void)size;
    if (!png || !png->has_ihdr)
        return IMAGE_STEP_ERROR;
    const vpng_ihdr *h = &png->ihdr;
    if (!png->process)
    {
        vpng_process *p = (vpng_process *)calloc(1, sizeof(vpng_process));
        if (!p)
            return IMAGE_STEP_ERROR;
        png->process = p;
        p->palette = png->palette;
        uint64_t pitch;
        uint32_t bpp;
        vpng_sizes(h, h->width, &pitch, &bpp);
        // Size of the filtered rows without interlacing. For 1000 x 1000 RGB it is 3001 * 1000 =
        // 3001000, which the test below accepts from 2907 bytes of IDAT data on.
        p->inflate_buffer_size = (pitch + 1) * h->height;
        /* Deflate expands at most about 1032:1: IDAT data too short to hold the image is
         * refused before a buffer of the header's size is taken. */
        if (p->inflate_buffer_size > png->idat_size * 1032 + 1024)
            return vpng_fail_process(png);
        // The passes have their own filter bytes and padding and need more than the plain rows: 8
        // x 8 pixels of 1 bit take 16 bytes plain but 30 in seven passes.
        if (h->interlace == 1)
            p->inflate_buffer_size *= 2;
        // The stream backend is given both sizes as 32-bit numbers.
        if (p->inflate_buffer_size > UINT32_MAX || png->idat_size > UINT32_MAX)
            return vpng_fail_process(png);
        p->stream_backend = &zlib_inflate_backend;
        p->stream = p->stream_backend->stream_new();
        p->inflate_buf = (uint8_t *)malloc(p->inflate_buffer_size);
        if (!p->stream || !p->inflate_buf)
            return vpng_fail_process(png);
        p->stream_backend->set_in(p->stream, png->idat, (uint32_t)png->idat_size);
        p->stream_backend->set_out(p->stream, p->inflate_buf, (uint32_t)p->inflate_buffer_size);
        p->avail_in = png->idat_size;
        p->avail_out = p->inflate_buffer_size;
        return IMAGE_STEP_NEXT;
    }
    vpng_process *p = png->process;
    if (!p->inflate_done)
    {
        if (p->avail_in && p->avail_out)
        {
            uint32_t rd = 0, wn = 0;
            trans_stream_status st = TRANS_STATUS_FAILED;
            // A full output buffer is not a failure here; whether enough data arrived is decided
            // by the size check further down.
            if (!p->stream_backend->trans(p->stream, false, &rd, &wn, &st) &&
                st != TRANS_STATUS_OUTPUT_FULL)
                return vpng_fail_process(png);
            p->avail_in -= rd;
            p->avail_out -= wn;
            p->total_out += wn;
            // Inflating ends when the stream is done, the input is used up or the buffer is full;
            // otherwise the caller has to call again.
            if (st != TRANS_STATUS_DONE && p->avail_in && p->avail_out)
            {
                if (!rd && !wn)
                    return vpng_fail_process(png); /* no progress: truncated stream */
                return IMAGE_STEP_NEXT;
            }
        }
        p->stream_backend->stream_free(p->stream);
        // Cleared so that vpng_process_free, on a later failure or at the end, does not free the
        // stream twice.
        p->stream = nullptr;
        /* The inflated data must hold every filtered row before the pixel block is taken. */
        if (p->total_out < vpng_filtered_size(h))
            return vpng_fail_process(png);
        uint32_t *block = (uint32_t *)malloc((size_t)h->width * h->height * 4);
        if (!block)
            return vpng_fail_process(png);
        // From here on the block is the caller's, even if a later step fails; vpng_process_free
        // and vpng_free leave it alone.
        png->pixels = block;
        *pixels = block;
        // Interlaced images skip this, as vpng_interlace_step prepares every pass with its own
        // width and row count.
        if (h->interlace == 0 && !vpng_prepare_unfilter(p, h, h->width, h->height, block))
            return vpng_fail_process(png);
        p->inflate_done = true;
        return IMAGE_STEP_NEXT;
    }
    *width = h->width;
    *height = h->height;
    if (h->interlace == 0)
        return vpng_scanline_step(png, h->width, h->height);
    return vpng_interlace_step(png);
}
