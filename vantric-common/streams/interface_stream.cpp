// One stream interface over files, memory buffers and chunked compressed files.
#include <streams/chunked_stream.h>
#include <streams/interface_stream.h>

#include <cstdlib>
#include <cstring>
#include <zlib.h>

static const intf_stream_vzip_ops_t *intf_vzip_ops = nullptr;

/* The handover slot through which a memory stream receives its buffer. */
static uint8_t *memstream_handover_buf = nullptr;
static uint64_t memstream_handover_size = 0;

void intf_stream_set_vzip_ops(const intf_stream_vzip_ops_t *ops)
{
    intf_vzip_ops = ops;
}

static void memstream_set_buffer(uint8_t *buffer, uint64_t size)
{
    memstream_handover_buf = buffer;
    memstream_handover_size = size;
}

static memstream_t *memstream_open(bool writing)
{
    if (!memstream_handover_buf)
    {
        memstream_set_buffer(nullptr, 0);
        return nullptr;
    }
    memstream_t *stream = (memstream_t *)calloc(1, sizeof(*stream));
    if (stream)
    {
        stream->buf = memstream_handover_buf;
        stream->size = memstream_handover_size;
        stream->writing = writing;
    }
    memstream_set_buffer(nullptr, 0);
    return stream;
}

static uint64_t memstream_read(memstream_t *stream, void *data, uint64_t len)
{
    uint64_t avail = stream->size - stream->ptr;
    if (len > avail)
        len = avail;
    memcpy(data, stream->buf + stream->ptr, (size_t)len);
    stream->ptr += len;
    return len;
}

static uint64_t memstream_write(memstream_t *stream, const void *data, uint64_t len)
{
    uint64_t avail = stream->size - stream->ptr;
    if (len > avail)
        len = avail;
    memcpy(stream->buf + stream->ptr, data, (size_t)len);
    stream->ptr += len;
    if (stream->ptr > stream->max_ptr)
        stream->max_ptr = stream->ptr;
    return len;
}

static int memstream_seek(memstream_t *stream, int64_t offset, int whence)
{
    int64_t base;
    switch (whence)
    {
        case FILESTREAM_SEEK_START:
            base = 0;
            break;
        case FILESTREAM_SEEK_CURRENT:
            base = (int64_t)stream->ptr;
            break;
        case FILESTREAM_SEEK_END:
            base = (int64_t)(stream->writing ? stream->max_ptr : stream->size);
            break;
        default:
            return -1;
    }
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0 ||
        (uint64_t)target > stream->size)
        return -1;
    stream->ptr = (uint64_t)target;
    return 0;
}

bool intf_stream_open(intf_stream_t *stream, const char *path, unsigned mode)
{
    if (!stream)
        return false;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            stream->file = filestream_open(path, mode, FILESTREAM_HINT_NONE);
            return stream->file != nullptr;
        case INTF_STREAM_MEMORY:
            memstream_set_buffer(stream->buf, stream->size);
            stream->memstream = memstream_open(stream->writable);
            return stream->memstream != nullptr;
        case INTF_STREAM_VZIP:
            if (!intf_vzip_ops)
                vzipstream_register_intf();
            if (!intf_vzip_ops)
                return false;
            stream->vzipstream = intf_vzip_ops->open(path, mode);
            return stream->vzipstream != nullptr;
        default:
            return false;
    }
}

static intf_stream_t *intf_stream_new(uint32_t type)
{
    intf_stream_t *stream = (intf_stream_t *)calloc(1, sizeof(*stream));
    if (stream)
        stream->type = type;
    return stream;
}

intf_stream_t *intf_stream_open_file(const char *path, unsigned mode)
{
    intf_stream_t *stream = intf_stream_new(INTF_STREAM_FILE);
    if (stream && !intf_stream_open(stream, path, mode))
    {
        free(stream);
        return nullptr;
    }
    return stream;
}

intf_stream_t *intf_stream_open_memory(void *buffer, uint64_t size)
{
    intf_stream_t *stream = intf_stream_new(INTF_STREAM_MEMORY);
    if (!stream)
        return nullptr;
    stream->buf = (uint8_t *)buffer;
    stream->size = size;
    stream->writable = false;
    if (!intf_stream_open(stream, nullptr, 0))
    {
        free(stream);
        return nullptr;
    }
    return stream;
}

intf_stream_t *intf_stream_open_vzip(const char *path, unsigned mode)
{
    intf_stream_t *stream = intf_stream_new(INTF_STREAM_VZIP);
    if (stream && !intf_stream_open(stream, path, mode))
    {
        free(stream);
        return nullptr;
    }
    return stream;
}

int intf_stream_close(intf_stream_t *stream)
{
    if (!stream)
        return -1;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
        {
            int result = stream->file ? filestream_close(stream->file) : 0;
            stream->file = nullptr;
            return result;
        }
        case INTF_STREAM_MEMORY:
            free(stream->memstream);
            stream->memstream = nullptr;
            return 0;
        case INTF_STREAM_VZIP:
        {
            if (!stream->vzipstream || !intf_vzip_ops)
                return 0;
            bool ok = true;
            if (intf_vzip_ops->is_writing(stream->vzipstream))
            {
                if (intf_vzip_ops->has_pending_input(stream->vzipstream) &&
                    !intf_vzip_ops->flush_chunk(stream->vzipstream))
                    ok = false;
                if (ok && !intf_vzip_ops->write_file_header(stream->vzipstream))
                    ok = false;
            }
            if (intf_vzip_ops->close(stream->vzipstream) != 0)
                ok = false;
            stream->vzipstream = nullptr;
            return ok ? 0 : -1;
        }
        default:
            return 0;
    }
}

int64_t intf_stream_read(intf_stream_t *stream, void *data, int64_t len)
{
    if (!stream)
        return 0;
    if (len < 0)
        return -1;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            return filestream_read(stream->file, data, len);
        case INTF_STREAM_MEMORY:
            if (!stream->memstream || (!data && len))
                return -1;
            return (int64_t)memstream_read(stream->memstream, data, (uint64_t)len);
        case INTF_STREAM_VZIP:
            if (!stream->vzipstream || !intf_vzip_ops)
                return -1;
            return intf_vzip_ops->read(stream->vzipstream, data, len);
        default:
            return -1;
    }
}

int64_t intf_stream_write(intf_stream_t *stream, const void *data, int64_t len)
{
    if (!stream || len < 0)
        return -1;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            return filestream_write(stream->file, data, len);
        case INTF_STREAM_MEMORY:
            if (!stream->memstream || (!data && len))
                return -1;
            return (int64_t)memstream_write(stream->memstream, data, (uint64_t)len);
        case INTF_STREAM_VZIP:
            if (!stream->vzipstream || !intf_vzip_ops)
                return -1;
            return intf_vzip_ops->write(stream->vzipstream, data, len);
        default:
            return -1;
    }
}

int intf_stream_printf(intf_stream_t *stream, const char *format, ...)
{
    if (!stream)
        return -1;
    va_list vl;
    int result = -1;
    va_start(vl, format);
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            result = filestream_vprintf(stream->file, format, vl);
            break;
        case INTF_STREAM_VZIP:
            if (stream->vzipstream && intf_vzip_ops)
                result = intf_vzip_ops->vprintf(stream->vzipstream, format, vl);
            break;
        default:
            break;
    }
    va_end(vl);
    return result;
}

int64_t intf_stream_seek(intf_stream_t *stream, int64_t offset, int whence)
{
    if (!stream)
        return -1;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            return filestream_seek(stream->file, offset, whence);
        case INTF_STREAM_MEMORY:
            if (!stream->memstream)
                return -1;
            return memstream_seek(stream->memstream, offset, whence);
        default:
            return -1;
    }
}

int64_t intf_stream_tell(intf_stream_t *stream)
{
    if (!stream)
        return -1;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            return filestream_tell(stream->file);
        case INTF_STREAM_MEMORY:
            return stream->memstream ? (int64_t)stream->memstream->ptr : -1;
        case INTF_STREAM_VZIP:
            if (!stream->vzipstream || !intf_vzip_ops)
                return -1;
            return intf_vzip_ops->tell(stream->vzipstream);
        default:
            return -1;
    }
}

void intf_stream_rewind(intf_stream_t *stream)
{
    if (!stream)
        return;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            filestream_rewind(stream->file);
            break;
        case INTF_STREAM_MEMORY:
            if (stream->memstream)
                stream->memstream->ptr = 0;
            break;
        case INTF_STREAM_VZIP:
            if (stream->vzipstream && intf_vzip_ops)
                intf_vzip_ops->rewind(stream->vzipstream);
            break;
        default:
            break;
    }
}

int64_t intf_stream_get_size(intf_stream_t *stream)
{
    if (!stream)
        return 0;
    switch (stream->type)
    {
        case INTF_STREAM_FILE:
            return filestream_get_size(stream->file);
        case INTF_STREAM_MEMORY:
            return (int64_t)stream->size;
        case INTF_STREAM_VZIP:
            if (!stream->vzipstream || !intf_vzip_ops)
                return -1;
            return intf_vzip_ops->get_size(stream->vzipstream);
        default:
            return 0;
    }
}

bool intf_stream_get_crc32(intf_stream_t *stream, uint32_t *crc)
{
    if (!stream || !crc)
        return false;
    unsigned char buffer[4096];
    uLong acc = crc32(0L, Z_NULL, 0);
    intf_stream_rewind(stream);
    for (;;)
    {
        int64_t got = intf_stream_read(stream, buffer, sizeof(buffer));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        acc = crc32(acc, buffer, (uInt)got);
    }
    intf_stream_rewind(stream);
    *crc = (uint32_t)acc;
    return true;
}
