// The image-load task.
#include "1_base/tasks/task_image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <features/features_cpu.h>
#include <file/nbio.h>
#include <formats/image.h>
#include <formats/vbmp.h>
#include <formats/vjpeg.h>
#include <formats/vpng.h>
#include <formats/vtga.h>
#include <log/log.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"

namespace
{

// The largest side an upscaled image may have.
const unsigned UPSCALE_MAX_SIDE = 4096;

// The file's side of the task: INIT opens it and starts the read, POLL waits for the read to end,
// TRANSFER hands the bytes to a decoder once, and TRANSFER_PARSE then steps the image until it is
// done.
enum nbio_status
{
    NBIO_STATUS_INIT = 0,
    NBIO_STATUS_POLL,
    NBIO_STATUS_TRANSFER,
    NBIO_STATUS_TRANSFER_PARSE
};

// The image's side of the task. PARSE walks the chunks of a PNG and is passed through at once by
// the other types, PROCESS makes the first decode call, PROCESS_SLICES makes the remaining ones,
// and FINISH converts the colours. An image decoded by its first call is delivered from PROCESS.
enum image_status
{
    IMAGE_STATUS_NONE = 0,
    IMAGE_STATUS_PARSE,
    IMAGE_STATUS_PROCESS,
    IMAGE_STATUS_PROCESS_SLICES,
    IMAGE_STATUS_FINISH
};

// The handler tests for the range from JPEG to BMP, so the decodable kinds must stay next to each
// other.
enum image_kind
{
    IMAGE_KIND_NONE = 0,
    IMAGE_KIND_JPEG = 1,
    IMAGE_KIND_PNG = 2,
    IMAGE_KIND_TGA = 3,
    IMAGE_KIND_BMP = 4
};

struct image_task_state;
typedef int (*image_step_t)(image_task_state *image);

struct image_task_state
{
    // The decoder, whose real type follows from the type field; the two must change together, as
    // the casts rely on it.
    void *handle;
    // What PROCESS and FINISH call: image_task_process_first until the first decode call
    // succeeded, image_task_color_convert after it.
    image_step_t step;
    // Owns its pixels until they move into the task's result.
    texture_image image;
    size_t size;
    // Points into the buffer of the file handle and is not freed on its own.
    const uint8_t *bytes;
    int final_result;
    // The time one step may spend on parsing or decoding, in microseconds.
    int frame_duration;
    unsigned upscale_threshold;
    int type;
    int status;
    bool is_blocking;
    // Set after the first decode call when the decoder needs more of them.
    bool is_blocking_on_processing;
    bool is_finished;
};

struct nbio_task_state
{
    image_task_state *data;
    char *path;
    void *handle;
    int status;
    unsigned pos_increment;
    unsigned flags;
    int kind;
    // The file was read and its decoder set up; a result needs this flag and the image's own one.
    bool is_finished;
};

void decoder_free(image_task_state *image)
{
    if (!image->handle)
        return;
    switch (image->type)
    {
        case IMAGE_TYPE_PNG:
            vpng_free((vpng_decoder_t *)image->handle);
            break;
        case IMAGE_TYPE_JPEG:
            vjpeg_free((vjpeg_t *)image->handle);
            break;
        case IMAGE_TYPE_BMP:
            vbmp_free((vbmp_t *)image->handle);
            break;
        case IMAGE_TYPE_TGA:
            vtga_free((vtga_t *)image->handle);
            break;
        default:
            break;
    }
    image->handle = nullptr;
}

// Frees a state at any stage, as fields not reached yet are null. The decoder goes before the file
// handle, because it was given that handle's buffer to read from.
void image_task_state_free(nbio_task_state *nbio)
{
    if (!nbio)
        return;
    if (nbio->data)
    {
        decoder_free(nbio->data);
        std::free(nbio->data->image.pixels);
        std::free(nbio->data);
    }
    if (nbio->handle)
        nbio_intf->close(nbio->handle);
    std::free(nbio->path);
    std::free(nbio);
}

// Makes one decode call and returns the decoder's step code. The pixel pointer goes in and comes
// back on each call, so a decode spread over several calls carries on with the same image.
int decode_once(image_task_state *image)
{
    void *pixels = image->image.pixels;
    int r;
    switch (image->type)
    {
        case IMAGE_TYPE_PNG:
            // Parsing may have stopped before the needed chunks were there, so a PNG is checked
            // for them before it is decoded.
            if (!vpng_chunks_complete((vpng_decoder_t *)image->handle))
                return IMAGE_STEP_ERROR;
            r = vpng_process_image((vpng_decoder_t *)image->handle, &pixels, image->size,
                                   &image->image.width, &image->image.height);
            break;
        case IMAGE_TYPE_JPEG:
            r = vjpeg_process_image((vjpeg_t *)image->handle, &pixels, image->size,
                                    &image->image.width, &image->image.height);
            break;
        case IMAGE_TYPE_BMP:
            r = vbmp_process_image((vbmp_t *)image->handle, &pixels, image->size,
                                   &image->image.width, &image->image.height);
            break;
        case IMAGE_TYPE_TGA:
            r = vtga_process_image((vtga_t *)image->handle, &pixels, image->size,
                                   &image->image.width, &image->image.height);
            break;
        default:
            return IMAGE_STEP_ERROR;
    }
    // Stored even when the call failed, so that freeing the state releases whatever the decoder
    // handed out.
    image->image.pixels = (uint32_t *)pixels;
    return r;
}

// The last stage: refuses an image whose decode failed or left no pixels, and otherwise sets
// is_finished, which image_task_iterate waits for.
int image_task_color_convert(image_task_state *image)
{
    if (image->final_result == IMAGE_STEP_ERROR || image->final_result == IMAGE_STEP_ERROR_END ||
        !image->image.pixels)
        return -1;
    // Only an image asked for in RGBA order is converted; the others keep the order the decoder
    // gave.
    if (image->image.supports_rgba)
        image_texture_color_convert(0, 8, 16, 24, &image->image);
    image->is_blocking = image->is_blocking_on_processing = image->is_finished = true;
    return 0;
}

// Makes the first decode call and sets the step to the colour conversion, so the next call through
// step converts instead of decoding again.
int image_task_process_first(image_task_state *image)
{
    int r = decode_once(image);
    if (r == IMAGE_STEP_ERROR)
        return -1;
    if (r == IMAGE_STEP_ERROR_END)
        return -1;
    image->final_result = r;
    image->is_blocking_on_processing = r != IMAGE_STEP_END;
    image->is_finished = r == IMAGE_STEP_END;
    image->step = image_task_color_convert;
    // Nothing is left to decode, so the image is converted within the same step.
    if (image->is_finished)
        return image_task_color_convert(image);
    return 0;
}

// Decodes for about one frame's time. Zero asks for another slice; -1 means only that decoding is
// over, well or badly, and final_result tells which.
int image_task_process_slice(image_task_state *image)
{
    int64_t start = cpu_features_get_time_usec();
    for (;;)
    {
        int r = decode_once(image);
        if (r == IMAGE_STEP_ERROR)
        {
            image->final_result = IMAGE_STEP_ERROR;
            return -1;
        }
        if (r != IMAGE_STEP_NEXT)
        {
            image->final_result = r;
            return -1;
        }
        // Tested after the call, so each slice makes progress even when a single call takes longer
        // than a frame.
        if (cpu_features_get_time_usec() - start >= image->frame_duration)
            return 0;
    }
}

uint32_t be16_at(const uint8_t *p)
{
    return (uint32_t)p[0] << 8 | p[1];
}

// The casts matter: a first byte of 0x80 or more, shifted by 24 as a plain int, would reach the
// sign bit.
uint32_t be32_at(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint32_t le32_at(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

} // namespace

// Reads the size straight from the file header, without a decoder. On false, for a short, foreign
// or damaged header, width and height are left as they were.
bool image_header_dimensions(int type, const uint8_t *bytes, size_t len, unsigned *width,
                             unsigned *height)
{
    if (!bytes)
        return false;
    switch (type)
    {
        // Eight signature bytes and a four-byte chunk length put the chunk name at 12, the width
        // at 16 and the height at 20, so 24 bytes are needed.
        case IMAGE_TYPE_PNG:
            // The signature, then the IHDR chunk, which must come first.
            if (len < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
                return false;
            *width = be32_at(bytes + 16);
            *height = be32_at(bytes + 20);
            return true;
        case IMAGE_TYPE_BMP:
        {
            if (len < 26 || bytes[0] != 'B' || bytes[1] != 'M')
                return false;
            // A BMP stored from the top row down has a negative height, so -480 counts as 480.
            // Subtracting as unsigned also copes with the smallest int32_t, which has no positive
            // counterpart.
            int32_t w = (int32_t)le32_at(bytes + 18), h = (int32_t)le32_at(bytes + 22);
            *width = w < 0 ? 0u - (uint32_t)w : (uint32_t)w;
            *height = h < 0 ? 0u - (uint32_t)h : (uint32_t)h;
            return true;
        }
        case IMAGE_TYPE_TGA:
            // TGA has no signature at its start, so any 18 bytes pass as a header; both sides are
            // 16-bit little-endian numbers.
            if (len < 18)
                return false;
            *width = (uint32_t)bytes[12] | (uint32_t)bytes[13] << 8;
            *height = (uint32_t)bytes[14] | (uint32_t)bytes[15] << 8;
            return true;
        case IMAGE_TYPE_JPEG:
        {
            // The markers up to the first start-of-frame, which holds the size.
            size_t at = 2;
            if (len < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
                return false;
            // Each round needs the two marker bytes and the two length bytes after them.
            while (at + 4 <= len)
            {
                if (bytes[at] != 0xFF)
                    return false;
                uint8_t marker = bytes[at + 1];
                // Extra 0xFF bytes may pad the space before a marker; they are skipped one at a
                // time.
                if (marker == 0xFF)
                {
                    at++;
                    continue;
                }
                // These markers stand alone: no length follows them, so reading one would take
                // other data for it.
                if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
                {
                    at += 2;
                    continue;
                }
                uint32_t seg = be16_at(bytes + at + 2);
                // Start-of-frame markers run from 0xC0 to 0xCF, except 0xC4 (Huffman tables), 0xC8
                // (reserved) and 0xCC (arithmetic coding conditions).
                bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                             marker != 0xCC;
                if (frame)
                {
                    // The length, the sample precision, the height and the width take seven bytes
                    // after the marker, all of which must be there.
                    if (seg < 7 || at + 2 + 7 > len)
                        return false;
                    *height = be16_at(bytes + at + 5);
                    *width = be16_at(bytes + at + 7);
                    return true;
                }
                // The image's end or its scan data came before any frame header, or the length is
                // too small to cover its own two bytes, which could stop the walk from moving on
                // properly.
                if (marker == 0xD9 || marker == 0xDA || seg < 2)
                    return false;
                // The length counts itself but not the marker: a segment of length 16 at offset 2
                // is followed by a marker at offset 20.
                at += 2 + seg;
            }
            return false;
        }
        default:
            return false;
    }
}

bool image_dimensions_allowed(unsigned width, unsigned height)
{
    // The product is taken in 64 bits, as 65536 x 65536 would come out as 0 in 32. A side of zero
    // passes.
    return width <= IMAGE_TASK_MAX_SIDE && height <= IMAGE_TASK_MAX_SIDE &&
           (uint64_t)width * height <= IMAGE_TASK_MAX_PIXELS;
}

namespace
{

// Creates the decoder for the type, gives it the file's bytes and checks the image's size. On -1
// the handler ends the task without a result, and what was set up so far is freed by the cleanup.
int image_task_file_loaded(nbio_task_state *nbio)
{
    image_task_state *image = nbio->data;
    switch (image->type)
    {
        case IMAGE_TYPE_PNG:
            image->handle = vpng_new();
            break;
        case IMAGE_TYPE_JPEG:
            image->handle = vjpeg_new();
            break;
        case IMAGE_TYPE_BMP:
            image->handle = vbmp_new();
            break;
        case IMAGE_TYPE_TGA:
            image->handle = vtga_new();
            break;
        default:
            return -1;
    }
    if (!image->handle)
        return -1;
    image->status = IMAGE_STATUS_PARSE;
    image->step = image_task_process_first;
    size_t len = 0;
    const uint8_t *bytes = (const uint8_t *)nbio_intf->get_data(nbio->handle, &len);
    image->bytes = bytes;
    image->size = len;
    float refresh = host_settings()->floats.video_refresh_rate;
    // Written as a negation so that a NaN falls back to 60 as well as zero and negative rates.
    if (!(refresh > 0.0f))
        refresh = 60.0f;
    // At 60 Hz this is 16666 microseconds.
    image->frame_duration = (int)(1.0f / refresh * 1000000.0f);
    static const uint8_t signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    switch (image->type)
    {
        case IMAGE_TYPE_PNG:
            // The length is tested first, so the comparison does not read past a shorter file.
            if (!bytes || len < 8 || std::memcmp(bytes, signature, 8) != 0 ||
                !vpng_set_buffer((vpng_decoder_t *)image->handle, bytes, len) ||
                !vpng_skip_signature((vpng_decoder_t *)image->handle))
                return -1;
            break;
        case IMAGE_TYPE_JPEG:
            if (!bytes || !vjpeg_set_buffer((vjpeg_t *)image->handle, bytes))
                return -1;
            break;
        case IMAGE_TYPE_BMP:
            if (!bytes || !vbmp_set_buffer((vbmp_t *)image->handle, bytes))
                return -1;
            break;
        default:
            if (!bytes || !vtga_set_buffer((vtga_t *)image->handle, bytes))
                return -1;
            break;
    }
    // The size comes from the header before anything is decoded: an image far larger than any
    // screen shows (a thumbnail of 12000 x 12000 pixels would take 576 MB and seconds) is refused.
    unsigned w = 0, h = 0;
    // A header whose size cannot be read is not refused here; the decoder then judges the file.
    if (image_header_dimensions(image->type, bytes, len, &w, &h) && !image_dimensions_allowed(w, h))
    {
        log_warn("[Image]: \"%s\" is %u x %u pixels, more than the %u x %u (at most %llu pixels) "
                 "an image here may "
                 "have; it is not decoded.\n",
                 nbio->path, w, h, IMAGE_TASK_MAX_SIDE, IMAGE_TASK_MAX_SIDE,
                 (unsigned long long)IMAGE_TASK_MAX_PIXELS);
        return -1;
    }
    image->is_blocking = false;
    image->is_finished = false;
    nbio->is_finished = true;
    return 0;
}

// One step on the image; true when the task is done (with or without a result).
bool image_task_iterate(queued_task *task, nbio_task_state *nbio)
{
    image_task_state *image = nbio->data;
    switch (image->status)
    {
        case IMAGE_STATUS_PARSE:
            if (!image->is_blocking && !image->is_finished)
            {
                if (image->type == IMAGE_TYPE_PNG)
                {
                    // Takes as many chunks as fit into one frame's time; a longer PNG goes on with
                    // the next step.
                    int64_t start = cpu_features_get_time_usec();
                    for (;;)
                    {
                        if (!vpng_iterate_image((vpng_decoder_t *)image->handle))
                        {
                            image->status = IMAGE_STATUS_PROCESS;
                            break;
                        }
                        if (cpu_features_get_time_usec() - start >= image->frame_duration)
                            break;
                    }
                }
                else
                    image->status = IMAGE_STATUS_PROCESS;
            }
            if (image->status != IMAGE_STATUS_PROCESS)
                return false;
            // Once parsing is over, the first decode call follows in the same step.
            [[fallthrough]];
        case IMAGE_STATUS_PROCESS:
            // A negative value ends the task without a result.
            if (image->step(image) < 0)
                return true;
            if (image->is_blocking_on_processing)
                image->status = IMAGE_STATUS_PROCESS_SLICES;
            break;
        case IMAGE_STATUS_PROCESS_SLICES:
            // The conversion waits for the next step, even after a failed decode, which FINISH
            // then turns down.
            if (image_task_process_slice(image) < 0)
                image->status = IMAGE_STATUS_FINISH;
            break;
        case IMAGE_STATUS_FINISH:
            if (image->step(image) < 0)
                return true;
            break;
        default:
            break;
    }
    // A cancelled task gets no result: false leads the handler to its cancel branch, and the
    // pixels stay with the state to be freed.
    if (!(nbio->is_finished && image->is_finished) || task_get_cancelled(task))
        return false;
    texture_image *result = (texture_image *)std::calloc(1, sizeof(*result));
    if (!result)
        return true;
    *result = image->image;
    // The result owns the pixels now; left here, they would be freed again with the state.
    image->image.pixels = nullptr;
    unsigned scale = image_upscale_factor(result->width, result->height, image->upscale_threshold);
    if (scale > 1)
    {
        texture_image bigger{};
        // When upscaling fails, the image is delivered in its own size.
        if (image_texture_upscale(scale, result, &bigger))
        {
            std::free(result->pixels);
            result->pixels = bigger.pixels;
            result->width = bigger.width;
            result->height = bigger.height;
        }
    }
    task_set_data(task, result);
    return true;
}

void task_image_load_handler(queued_task *task)
{
    nbio_task_state *nbio = (nbio_task_state *)task->state;
    if (nbio->status == NBIO_STATUS_INIT)
    {
        if (!string_is_empty(nbio->path) &&
            (nbio->handle = nbio_intf->open(nbio->path, NBIO_MODE_READ)) != nullptr)
        {
            nbio->status = NBIO_STATUS_POLL;
            nbio_intf->start_read(nbio->handle);
            return;
        }
        // A file that cannot be opened is handled as a cancel, so the last block of this function
        // ends the task with its error text.
        task_set_cancelled(task, true);
    }
    else if (nbio->status == NBIO_STATUS_POLL)
    {
        nbio->pos_increment = 5;
        // Polls at most five times per step, so a slow read does not hold up the queue.
        for (unsigned i = 0; i < nbio->pos_increment && !nbio->is_finished; i++)
            if (nbio_intf->poll(nbio->handle))
            {
                nbio->status = NBIO_STATUS_TRANSFER;
                break;
            }
    }
    // Not an else branch: a read that ended in this step is loaded at once.
    if (nbio->status == NBIO_STATUS_TRANSFER)
    {
        // Moved on before loading, so the decoder is set up only once.
        nbio->status = NBIO_STATUS_TRANSFER_PARSE;
        // A file no decoder takes (no PNG signature, another type) ends without a result.
        if (image_task_file_loaded(nbio) == -1)
        {
            task_set_finished(task, true);
            return;
        }
    }
    if (!task_get_cancelled(task) && nbio->status == NBIO_STATUS_TRANSFER_PARSE &&
        nbio->kind >= IMAGE_KIND_JPEG && nbio->kind <= IMAGE_KIND_BMP &&
        image_task_iterate(task, nbio))
        task_set_finished(task, true);
    if (task_get_cancelled(task))
    {
        task_set_error(task, strdup("Task canceled."));
        task_set_finished(task, true);
    }
}

// Frees the state at whatever stage the task ended; a result attached as task data is not touched.
void task_image_load_cleanup(queued_task *task)
{
    image_task_state_free((nbio_task_state *)task->state);
    task->state = nullptr;
}

} // namespace

// Gives the whole factor that brings the smaller side up to the threshold, held back by the
// largest side allowed. With a threshold of 256, 100 x 60 gives 5; 2000 x 100 would need 3 but
// gets 2, as 4096 / 2000 is 2.
unsigned image_upscale_factor(unsigned width, unsigned height, unsigned threshold)
{
    if (threshold == 0 || width == 0 || height == 0 || (width >= threshold && height >= threshold))
        return 1;
    unsigned smaller = width < height ? width : height;
    unsigned larger = width < height ? height : width;
    unsigned scale = (unsigned)std::ceil((float)threshold / (float)smaller);
    unsigned bound = UPSCALE_MAX_SIDE / larger;
    if (scale > bound)
        scale = bound;
    // An image already wider or higher than the bound makes it 0, which must become 1, meaning no
    // change.
    return scale ? scale : 1;
}

// Enlarges by repeating the nearest source pixel. On success dst receives a newly allocated buffer
// that its holder frees; on failure dst is left as it was.
bool image_texture_upscale(unsigned scale, const texture_image *src, texture_image *dst)
{
    if (!scale || !src || !src->pixels || !src->width || !src->height)
        return false;
    uint64_t w = (uint64_t)src->width * scale, h = (uint64_t)src->height * scale;
    if (w * h > 0xFFFFFFFFull)
        return false;
    uint32_t *pixels = (uint32_t *)std::calloc((size_t)(w * h), sizeof(uint32_t));
    if (!pixels)
        return false;
    // Source pixels per target pixel, in 16.16 fixed point. At scale 2 the step is 32768, so
    // column 7 reads source column 3. Rounding down keeps the last column and row inside the
    // source.
    uint32_t x_step = (uint32_t)(((uint64_t)src->width * 65536u) / w);
    uint32_t y_step = (uint32_t)(((uint64_t)src->height * 65536u) / h);
    for (uint32_t y = 0; y < h; y++)
    {
        uint32_t sy = (uint32_t)(((uint64_t)y * y_step) >> 16);
        for (uint32_t x = 0; x < w; x++)
        {
            uint32_t sx = (uint32_t)(((uint64_t)x * x_step) >> 16);
            pixels[(size_t)y * w + x] = src->pixels[(size_t)sy * src->width + sx];
        }
    }
    dst->pixels = pixels;
    dst->width = (unsigned)w;
    dst->height = (unsigned)h;
    dst->supports_rgba = src->supports_rgba;
    return true;
}

// False means that nothing was queued and everything allocated here is freed; user_data is left to
// the caller. True says only that the load was queued, not that the image can be read.
bool task_push_image_load(const char *path, bool supports_rgba, unsigned upscale_threshold,
                          task_callback_t cb, void *user_data)
{
    queued_task *task = task_init();
    nbio_task_state *nbio = (nbio_task_state *)std::calloc(1, sizeof(*nbio));
    image_task_state *image = (image_task_state *)std::calloc(1, sizeof(*image));
    char *copy = path ? strdup(path) : nullptr;
    // The four allocations are checked together; they are not linked yet, so each is freed by
    // itself, and free accepts the null ones.
    if (!task || !nbio || !image || !copy)
    {
        std::free(task);
        std::free(nbio);
        std::free(image);
        std::free(copy);
        return false;
    }
    image->type = image_texture_get_type(path);
    image->upscale_threshold = upscale_threshold;
    // The caller's channel order travels with the image, and the result says which it is.
    image->image.supports_rgba = supports_rgba;
    nbio->data = image;
    nbio->path = copy;
    nbio->flags = supports_rgba ? 2 : 0;
    switch (image->type)
    {
        case IMAGE_TYPE_PNG:
            nbio->kind = IMAGE_KIND_PNG;
            break;
        case IMAGE_TYPE_JPEG:
            nbio->kind = IMAGE_KIND_JPEG;
            break;
        case IMAGE_TYPE_BMP:
            nbio->kind = IMAGE_KIND_BMP;
            break;
        case IMAGE_TYPE_TGA:
            nbio->kind = IMAGE_KIND_TGA;
            break;
        // An unknown type is queued all the same; the task reads the file and then ends without a
        // result.
        default:
            nbio->kind = IMAGE_KIND_NONE;
            break;
    }
    task->state = nbio;
    task->handler = task_image_load_handler;
    task->cleanup = task_image_load_cleanup;
    task->callback = cb;
    task->user_data = user_data;
    if (!task_queue_push(task))
    {
        // The image and the path hang on nbio by now, so this one call frees all three.
        image_task_state_free(nbio);
        std::free(task);
        return false;
    }
    return true;
}
