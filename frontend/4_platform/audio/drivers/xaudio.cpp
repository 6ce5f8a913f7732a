// The "xaudio" audio driver: 32-bit float stereo through XAudio2, one mastering voice, one source
// voice and a ring of 16 equal buffers that the writer fills and submits while the engine's
// buffer-end callback counts them down. A blocking write waits while the ring is full, once the
// device has played a buffer: before that (a sound server's stream may start a second or two after
// the device opened) what finds the ring full is dropped, so that the game does not stand still,
// at the pace the device would have played it, so that the game does not run ahead of its sound
// either.
#include "4_platform/audio/audio_drivers.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <audio/memalign.h>
#include <encodings/utf.h>
#include <lists/string_list.h>
#include <win32/threads.h>
#include <xaudio2/xaudio2.h>

#include "1_base/services/host_log.h"

#define XAUDIO_BUFFERS 16u
#define XAUDIO_MAX_QUEUED 15u
// A full ring that does not drain for this long means the device stopped playing.
#define XAUDIO_STALL_MS 2000u
// How far the sound dropped before the device starts may run ahead of the wall clock.
#define XAUDIO_DROP_AHEAD_MS 100
// The device asks for blocks of up to 1024 frames. A ring that cannot queue a whole block ahead of
// the one playing underruns every block and holds the writer (and the game) below the output rate.
#define XAUDIO_MIN_FRAMES 2048u

namespace
{

struct xaudio2_t final : public IXAudio2VoiceCallback
{
    uint8_t *buf = nullptr;
    IXAudio2 *engine = nullptr;
    IXAudio2MasteringVoice *master = nullptr;
    IXAudio2SourceVoice *source = nullptr;
    HANDLE event = nullptr;
    std::atomic<uint32_t> queued{0};
    std::atomic<bool> played{false}; // the device finished a buffer since it opened
    size_t bufsize = 0;
    size_t bufptr = 0;
    unsigned write_buffer = 0;
    // A buffer's time at the output rate, and when the buffers dropped before the device started
    // would have finished playing.
    std::chrono::steady_clock::duration buffer_time{};
    std::chrono::steady_clock::time_point dropped_until{};

    void OnVoiceProcessingPassStart(UINT32) override {}
    void OnVoiceProcessingPassEnd() override {}
    void OnStreamEnd() override {}
    void OnBufferStart(void *) override {}
    void OnBufferEnd(void *) override
    {
        queued.fetch_sub(1);
        played.store(true);
        SetEvent(event);
    }
    void OnLoopEnd(void *) override {}
    void OnVoiceError(void *, HRESULT) override {}
};

struct xaudio_t
{
    xaudio2_t *xa;
    size_t bufsize; // total bytes of the ring
    bool nonblock;
    bool is_paused;
};

void xaudio2_free(xaudio2_t *xa)
{
    if (!xa)
        return;
    if (xa->source)
    {
        xa->source->Stop(0, XAUDIO2_COMMIT_NOW);
        xa->source->DestroyVoice();
    }
    if (xa->master)
        xa->master->DestroyVoice();
    if (xa->engine)
        xa->engine->Release();
    if (xa->event)
        CloseHandle(xa->event);
    memalign_free(xa->buf);
    delete xa;
}

// The ALSA library's lines about a device that would not open: details for the verbose log.
void xaudio2_diagnostic(const char *line)
{
    log_info("[XAudio2]: %s", line);
}

// A failure that means no device to open (none at all, or none by the name given).
bool xaudio2_no_device(HRESULT hr)
{
    return hr == XAUDIO2_E_NO_DEVICE || hr == XAUDIO2_E_DEVICE_INVALIDATED;
}

xaudio2_t *xaudio2_new(unsigned rate, unsigned channels, size_t total, const char *device,
                       bool *no_device)
{
    xaudio2_t *xa = new xaudio2_t();
    wchar_t *device_id = device && *device ? utf8_to_utf16_string_alloc(device) : nullptr;
    WAVEFORMATEX fmt{};
    fmt.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    fmt.nChannels = (WORD)channels;
    fmt.nSamplesPerSec = rate;
    fmt.nAvgBytesPerSec = rate * 8;
    fmt.nBlockAlign = 8;
    fmt.wBitsPerSample = 32;
    fmt.cbSize = 0;
    HRESULT hr = XAudio2Create(&xa->engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
    if (hr == S_OK)
        hr = xa->engine->CreateMasteringVoice(&xa->master, channels, rate, 0, device_id, nullptr,
                                              AudioCategory_GameEffects);
    if (hr == S_OK)
        hr = xa->engine->CreateSourceVoice(&xa->source, &fmt, 0, 2.0f, xa, nullptr, nullptr);
    bool ok = hr == S_OK;
    *no_device = xaudio2_no_device(hr);
    std::free(device_id);
    if (ok)
        xa->event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Buffers hold whole 8-byte frames, so that no sample is split across two of them.
    xa->bufsize = (total / XAUDIO_BUFFERS) & ~(size_t)7;
    xa->buffer_time = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(rate ? (long long)(xa->bufsize / 8) * 1000000000ll / rate : 0));
    if (ok && xa->event && xa->bufsize)
    {
        xa->buf = (uint8_t *)memalign_alloc(16, xa->bufsize * XAUDIO_BUFFERS);
        if (xa->buf)
            std::memset(xa->buf, 0, xa->bufsize * XAUDIO_BUFFERS);
    }
    if (!ok || !xa->event || !xa->buf || xa->source->Start(0, XAUDIO2_COMMIT_NOW) != S_OK)
    {
        xaudio2_free(xa);
        return nullptr;
    }
    return xa;
}

void *xa_init(const char *device, unsigned rate, unsigned latency, unsigned, unsigned *)
{
    if (latency < 8)
        latency = 8;
    size_t frames = (size_t)rate * latency / 1000;
    if (frames < XAUDIO_MIN_FRAMES)
        frames = XAUDIO_MIN_FRAMES;
    size_t total = frames * 8;
    xaudio_t *xa = (xaudio_t *)std::calloc(1, sizeof(*xa));
    if (!xa)
        return nullptr;
    qv_xaudio2::set_diagnostic_sink(xaudio2_diagnostic);
    bool no_device = false;
    xa->xa = rate ? xaudio2_new(rate, 2, total, device, &no_device) : nullptr;
    if (!xa->xa)
    {
        log_error("[XAudio2] Failed to init driver.\n");
        if (no_device)
            audio_driver_no_device();
        std::free(xa);
        return nullptr;
    }
    xa->bufsize = xa->xa->bufsize * XAUDIO_BUFFERS;
    log_info("[XAudio2]: Requesting %u ms latency, using %d ms latency.\n", latency,
             (int)(frames * 1000 / rate));
    return xa;
}

// Waits while the ring is full; false when it stopped draining.
bool wait_for_room(xaudio2_t *xa)
{
    unsigned waited = 0;
    while (xa->queued.load() >= XAUDIO_MAX_QUEUED)
    {
        if (WaitForSingleObject(xa->event, 100) == WAIT_TIMEOUT)
        {
            waited += 100;
            if (waited >= XAUDIO_STALL_MS)
                return false;
        }
        else
            waited = 0;
    }
    return true;
}

ssize_t xa_write(void *data, const void *bytes, size_t size)
{
    xaudio_t *x = (xaudio_t *)data;
    xaudio2_t *xa = x->xa;
    if (x->nonblock)
    {
        uint32_t q = xa->queued.load();
        size_t avail = q < XAUDIO_MAX_QUEUED ? (XAUDIO_MAX_QUEUED - q) * xa->bufsize : 0;
        if (avail == 0)
            return 0;
        if (size > avail)
            size = avail;
    }
    if (size == 0)
        return 0;
    const uint8_t *p = (const uint8_t *)bytes;
    size_t left = size;
    while (left)
    {
        size_t need = xa->bufsize - xa->bufptr;
        if (need > left)
            need = left;
        std::memcpy(xa->buf + (size_t)xa->write_buffer * xa->bufsize + xa->bufptr, p, need);
        xa->bufptr += need;
        p += need;
        left -= need;
        if (xa->bufptr == xa->bufsize)
        {
            if (!xa->played.load() && xa->queued.load() >= XAUDIO_MAX_QUEUED)
            {
                // The device has not started: the queued buffers wait for it, this one is dropped
                // as if it had played. The drops keep a grid at the output rate, which starts
                // afresh when the writer falls a buffer behind it; the writer waits only once it
                // runs more than XAUDIO_DROP_AHEAD_MS ahead of it, so that a game held to its pace
                // by other means (the display's) never waits here as well.
                xa->bufptr = 0;
                const auto now = std::chrono::steady_clock::now();
                xa->dropped_until += xa->buffer_time;
                if (xa->dropped_until + xa->buffer_time < now)
                    xa->dropped_until = now;
                const auto hold =
                    xa->dropped_until - std::chrono::milliseconds(XAUDIO_DROP_AHEAD_MS);
                if (hold > now)
                    std::this_thread::sleep_until(hold);
                continue;
            }
            if (!wait_for_room(xa))
                return -1;
            XAUDIO2_BUFFER b{};
            b.AudioBytes = (UINT32)xa->bufsize;
            b.pAudioData = xa->buf + (size_t)xa->write_buffer * xa->bufsize;
            // Counted before the engine can finish it, so the count never drops below zero.
            xa->queued.fetch_add(1);
            if (xa->source->SubmitSourceBuffer(&b, nullptr) != S_OK)
            {
                xa->queued.fetch_sub(1);
                return -1;
            }
            xa->bufptr = 0;
            xa->write_buffer = (xa->write_buffer + 1) % XAUDIO_BUFFERS;
        }
    }
    return (ssize_t)size;
}

bool xa_stop(void *data)
{
    ((xaudio_t *)data)->is_paused = true;
    return true;
}

bool xa_start(void *data, bool)
{
    ((xaudio_t *)data)->is_paused = false;
    return true;
}

bool xa_alive(void *data)
{
    return data && !((xaudio_t *)data)->is_paused;
}

void xa_set_nonblock(void *data, bool state)
{
    if (data)
        ((xaudio_t *)data)->nonblock = state;
}

void xa_free(void *data)
{
    xaudio_t *x = (xaudio_t *)data;
    if (!x)
        return;
    xaudio2_free(x->xa);
    std::free(x);
}

bool xa_use_float(void *)
{
    return true;
}

size_t xa_write_avail(void *data)
{
    xaudio2_t *xa = ((xaudio_t *)data)->xa;
    uint32_t q = xa->queued.load();
    return q < XAUDIO_MAX_QUEUED ? (XAUDIO_MAX_QUEUED - q) * xa->bufsize : 0;
}

size_t xa_buffer_size(void *data)
{
    return ((xaudio_t *)data)->bufsize;
}

struct string_list *xa_device_list_new(void *)
{
    return nullptr;
}

void xa_device_list_free(void *, struct string_list *list)
{
    string_list_free(list);
}

} // namespace

const audio_driver audio_xa = {xa_init,
                               xa_start,
                               xa_stop,
                               xa_alive,
                               xa_set_nonblock,
                               xa_free,
                               "xaudio",
                               xa_write,
                               xa_use_float,
                               xa_write_avail,
                               xa_buffer_size,
                               xa_device_list_new,
                               xa_device_list_free};
