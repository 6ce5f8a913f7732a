// Transformation streams: the "pipe" copy and the zlib deflate and inflate backends.
#include <streams/trans_stream.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

struct pipe_stream
{
    const uint8_t *in;
    uint8_t *out;
    uint32_t in_size;
    uint32_t out_size;
};

struct zlib_stream_state
{
    z_stream z;
    int param;
    bool initialised;
    bool deflating;
};

static void *pipe_stream_new(void)
{
    return calloc(1, sizeof(pipe_stream));
}

static void pipe_stream_free(void *data)
{
    free(data);
}

static void pipe_set_in(void *data, const uint8_t *in, uint32_t size)
{
    pipe_stream *p = (pipe_stream *)data;
    if (!p)
        return;
    p->in = in;
    p->in_size = size;
}

static void pipe_set_out(void *data, uint8_t *out, uint32_t size)
{
    pipe_stream *p = (pipe_stream *)data;
    if (!p)
        return;
    p->out = out;
    p->out_size = size;
}

static bool pipe_trans(void *data, bool flush, uint32_t *rd, uint32_t *wn,
                       enum trans_stream_status *error)
{
    (void)flush;
    pipe_stream *p = (pipe_stream *)data;
    bool full = p->out_size < p->in_size;
    uint32_t n = full ? p->out_size : p->in_size;
    if (n)
        memcpy(p->out, p->in, n);
    p->in += n;
    p->out += n;
    *rd = n;
    *wn = n;
    if (error)
        *error = full ? TRANS_STATUS_OUTPUT_FULL : TRANS_STATUS_DONE;
    return !full;
}

static zlib_stream_state *zlib_state_new(bool deflating)
{
    zlib_stream_state *s = (zlib_stream_state *)calloc(1, sizeof(zlib_stream_state));
    if (!s)
        return nullptr;
    s->deflating = deflating;
    s->param = deflating ? 9 : 15;
    return s;
}

static void *zlib_deflate_new(void)
{
    return zlib_state_new(true);
}

static void *zlib_inflate_new(void)
{
    return zlib_state_new(false);
}

static void zlib_stream_free(void *data)
{
    zlib_stream_state *s = (zlib_stream_state *)data;
    if (!s)
        return;
    if (s->initialised)
    {
        if (s->deflating)
            deflateEnd(&s->z);
        else
            inflateEnd(&s->z);
    }
    free(s);
}

static bool zlib_deflate_define(void *data, const char *key, uint32_t value)
{
    zlib_stream_state *s = (zlib_stream_state *)data;
    if (!key || strcmp(key, "level") != 0)
        return false;
    if (s)
        s->param = (int)value;
    return true;
}

static bool zlib_inflate_define(void *data, const char *key, uint32_t value)
{
    zlib_stream_state *s = (zlib_stream_state *)data;
    if (!key || strcmp(key, "window_bits") != 0)
        return false;
    if (s)
        s->param = (int)value;
    return true;
}

static bool zlib_start(zlib_stream_state *s)
{
    int ret = s->deflating ? deflateInit(&s->z, s->param) : inflateInit2(&s->z, s->param);
    s->initialised = ret == Z_OK;
    return s->initialised;
}

static void zlib_set_in(void *data, const uint8_t *in, uint32_t size)
{
    zlib_stream_state *s = (zlib_stream_state *)data;
    if (!s)
        return;
    s->z.next_in = (Bytef *)in;
    s->z.avail_in = size;
    if (!s->initialised)
        zlib_start(s);
}

static void zlib_set_out(void *data, uint8_t *out, uint32_t size)
{
    zlib_stream_state *s = (zlib_stream_state *)data;
    if (!s)
        return;
    s->z.next_out = out;
    s->z.avail_out = size;
}

static bool zlib_trans(void *data, bool flush, uint32_t *rd, uint32_t *wn,
                       enum trans_stream_status *error)
{
    zlib_stream_state *s = (zlib_stream_state *)data;
    if (!s->initialised && !zlib_start(s))
    {
        if (error)
            *error = TRANS_STATUS_FAILED;
        return false;
    }
    uInt avail_in = s->z.avail_in;
    uInt avail_out = s->z.avail_out;
    int flag = flush ? Z_FINISH : Z_NO_FLUSH;
    int ret = s->deflating ? deflate(&s->z, flag) : inflate(&s->z, flag);
    enum trans_stream_status status;
    if (ret == Z_OK)
        status = TRANS_STATUS_MORE;
    else if (ret == Z_STREAM_END)
        status = TRANS_STATUS_DONE;
    else
    {
        if (error)
            *error = TRANS_STATUS_FAILED;
        return false;
    }
    bool ok = true;
    if (s->z.avail_out == 0 && s->z.avail_in > 0)
    {
        status = TRANS_STATUS_OUTPUT_FULL;
        ok = false;
    }
    *rd = avail_in - s->z.avail_in;
    *wn = avail_out - s->z.avail_out;
    if (error)
        *error = status;
    if (flush && ret == Z_STREAM_END)
    {
        if (s->deflating)
            deflateEnd(&s->z);
        else
            inflateEnd(&s->z);
        s->initialised = false;
        memset(&s->z, 0, sizeof(s->z));
    }
    return ok;
}

const struct trans_stream_backend pipe_backend = {
    "pipe",  &pipe_backend, pipe_stream_new, pipe_stream_free,
    nullptr, pipe_set_in,   pipe_set_out,    pipe_trans,
};

const struct trans_stream_backend zlib_deflate_backend = {
    "zlib_deflate",      &zlib_inflate_backend, zlib_deflate_new, zlib_stream_free,
    zlib_deflate_define, zlib_set_in,           zlib_set_out,     zlib_trans,
};

const struct trans_stream_backend zlib_inflate_backend = {
    "zlib_inflate",      &zlib_deflate_backend, zlib_inflate_new, zlib_stream_free,
    zlib_inflate_define, zlib_set_in,           zlib_set_out,     zlib_trans,
};

const struct trans_stream_backend *trans_stream_find_backend(const char *ident)
{
    static const trans_stream_backend *const all[] = {&pipe_backend, &zlib_deflate_backend,
                                                      &zlib_inflate_backend};
    if (!ident)
        return nullptr;
    for (const trans_stream_backend *b : all)
        if (strcmp(b->ident, ident) == 0)
            return b;
    return nullptr;
}

bool trans_stream_trans_full(const struct trans_stream_backend *backend, const char *key,
                             uint32_t value, const uint8_t *in, uint32_t in_size, uint8_t **out,
                             uint32_t *out_size)
{
    *out = nullptr;
    *out_size = 0;
    void *stream = backend->stream_new();
    if (!stream)
        return false;
    if (key && backend->define)
        backend->define(stream, key, value);
    size_t cap = in_size < 4096 ? 4096 : (size_t)in_size * 2;
    uint8_t *buf = (uint8_t *)malloc(cap);
    size_t len = 0;
    bool ok = buf != nullptr;
    backend->set_in(stream, in, in_size);
    while (ok)
    {
        if (cap - len > UINT32_MAX)
        {
            ok = false;
            break;
        }
        backend->set_out(stream, buf + len, (uint32_t)(cap - len));
        uint32_t rd = 0, wn = 0;
        enum trans_stream_status st = TRANS_STATUS_FAILED;
        bool r = backend->trans(stream, backend != &zlib_inflate_backend, &rd, &wn, &st);
        if (!r && st != TRANS_STATUS_OUTPUT_FULL)
        {
            ok = false;
            break;
        }
        len += wn;
        in += rd;
        in_size -= rd;
        if (st == TRANS_STATUS_DONE && r)
            break;
        if (st == TRANS_STATUS_MORE && rd == 0 && wn == 0 && len < cap)
        {
            ok = false; /* no progress: truncated input */
            break;
        }
        if (len == cap)
        {
            uint8_t *grown = (uint8_t *)realloc(buf, cap * 2);
            if (!grown)
            {
                ok = false;
                break;
            }
            buf = grown;
            cap *= 2;
        }
        backend->set_in(stream, in, in_size);
    }
    backend->stream_free(stream);
    if (!ok || len > UINT32_MAX)
    {
        free(buf);
        return false;
    }
    *out = buf;
    *out_size = (uint32_t)len;
    return true;
}
