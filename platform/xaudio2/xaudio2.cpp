// The XAudio2 engine over an SDL audio device. SDL's audio thread asks for the next block of
// samples; the engine fills it from the queued buffers of its started source voices, in order,
// and calls OnBufferEnd for every buffer it used up.
#include <xaudio2/device_pace.h>
#include <xaudio2/xaudio2.h>

#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

class Engine;

struct queued_buffer
{
    const BYTE *data;
    UINT32 bytes;
    UINT32 offset;
    void *context;
};

class Source final : public IXAudio2SourceVoice
{
public:
    Source(Engine *engine, IXAudio2VoiceCallback *cb) : engine_(engine), cb_(cb) {}

    HRESULT Start(UINT32, UINT32) override
    {
        std::lock_guard<std::mutex> g(lock_);
        started_ = true;
        return S_OK;
    }

    HRESULT Stop(UINT32, UINT32) override
    {
        std::lock_guard<std::mutex> g(lock_);
        started_ = false;
        return S_OK;
    }

    HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER *buffer, const void *) override
    {
        if (!buffer || (!buffer->pAudioData && buffer->AudioBytes))
            return XAUDIO2_E_INVALID_CALL;
        std::lock_guard<std::mutex> g(lock_);
        if (count_ >= XAUDIO2_MAX_QUEUED_BUFFERS)
            return XAUDIO2_E_INVALID_CALL;
        ring_[(head_ + count_) % XAUDIO2_MAX_QUEUED_BUFFERS] = {
            buffer->pAudioData, buffer->AudioBytes, 0, buffer->pContext};
        count_++;
        return S_OK;
    }

    void DestroyVoice() override;

    bool has_queued()
    {
        std::lock_guard<std::mutex> g(lock_);
        return started_ && count_ > 0;
    }

    // Adds the next frames of the queue into out (SDL's audio thread).
    void mix(float *out, size_t frames)
    {
        std::vector<void *> ended;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!started_)
                return;
            size_t done = 0;
            while (done < frames && count_ > 0)
            {
                queued_buffer &b = ring_[head_];
                UINT32 left = (b.bytes - b.offset) / 8;
                size_t take = std::min<size_t>(left, frames - done);
                const float *src = reinterpret_cast<const float *>(b.data + b.offset);
                for (size_t i = 0; i < take * 2; i++)
                    out[done * 2 + i] += src[i];
                done += take;
                b.offset += (UINT32)(take * 8);
                if (b.bytes - b.offset < 8)
                {
                    ended.push_back(b.context);
                    head_ = (head_ + 1) % XAUDIO2_MAX_QUEUED_BUFFERS;
                    count_--;
                }
            }
        }
        for (void *ctx : ended)
            if (cb_)
                cb_->OnBufferEnd(ctx);
    }

private:
    ~Source() override = default;
    Engine *engine_;
    IXAudio2VoiceCallback *cb_;
    std::mutex lock_;
    queued_buffer ring_[XAUDIO2_MAX_QUEUED_BUFFERS] = {};
    size_t head_ = 0;
    size_t count_ = 0;
    bool started_ = false;
};

class Master final : public IXAudio2MasteringVoice
{
public:
    explicit Master(Engine *engine) : engine_(engine) {}
    void DestroyVoice() override;

private:
    ~Master() override = default;
    Engine *engine_;
};

// Drivers without a device play on a clock of their own that follows the wall clock.
bool driver_without_device(const char *name)
{
    return name && (!std::strcmp(name, "dummy") || !std::strcmp(name, "disk"));
}

// Tests' driven clock: whether new device-less devices take it, and the engines playing on it.
std::atomic<bool> g_drive_clock{false};
std::mutex g_driven_lock;
std::vector<Engine *> g_driven;

// The drivers without a device wait the whole milliseconds of a block between blocks, and the
// clock here makes up the rest: the block (a power of two, which they keep) whose length is
// furthest above its whole milliseconds leaves the most room to catch up after a delay.
Uint16 paced_block(UINT32 rate)
{
    Uint16 best = 512;
    double best_room = -1.0;
    for (Uint16 samples : {1024, 512, 256})
    {
        double ms = samples * 1000.0 / rate;
        double room = (ms - (double)(samples * 1000u / rate)) / ms;
        if (room > best_room + 1e-9)
        {
            best = samples;
            best_room = room;
        }
    }
    return best;
}

std::string utf16_to_utf8(LPCWSTR text)
{
    std::string out;
    for (; text && *text; text++)
    {
        uint32_t c = (uint32_t)*text & 0xFFFFu;
        if (c >= 0xD800 && c < 0xDC00 && (text[1] & 0xFC00) == 0xDC00)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint32_t)text[1] - 0xDC00);
            text++;
        }
        if (c < 0x80)
            out += (char)c;
        else if (c < 0x800)
        {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
        else
        {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ---- The sound library's diagnostics ------------------------------------------------------------
//
// SDL loads the ALSA library when it starts its ALSA driver, and that library writes an error line
// to the standard error stream for every step of a failed device open (eight for a machine without
// a card). Its error handler is process-wide: it is set here, on the same library (loaded first
// and kept loaded, so that the handler outlives SDL's own unloading), and hands the lines to the
// sink instead. Only the lines of the engine's own start and device open go there: SDL's ALSA
// driver also lists the devices again every few seconds on a thread of its own while a device
// plays, and on a machine whose configuration names cards it lacks each listing repeats the same
// few dozen lines about them, which are dropped.

std::atomic<qv_xaudio2::diagnostic_sink> g_diagnostic_sink{nullptr};
thread_local bool t_opening = false;

// Marks the calling thread's start of the sound library or open of a device for its scope.
struct opening_scope
{
    opening_scope()
    {
        t_opening = true;
    }
    ~opening_scope()
    {
        t_opening = false;
    }
};

typedef void (*alsa_error_handler)(const char *file, int line, const char *function, int err,
                                   const char *fmt, ...);
typedef int (*alsa_set_error_handler)(alsa_error_handler handler);
typedef const char *(*alsa_strerror)(int err);
alsa_strerror g_alsa_strerror;

void alsa_diagnostic(const char *file, int line, const char *function, int err, const char *fmt,
                     ...)
{
    qv_xaudio2::diagnostic_sink sink = g_diagnostic_sink.load();
    if (!sink || !t_opening)
        return;
    char text[512];
    int n = std::snprintf(text, sizeof(text), "ALSA lib %s:%d:(%s) ", file ? file : "?", line,
                          function ? function : "?");
    size_t used = n > 0 ? std::min((size_t)n, sizeof(text) - 1) : 0;
    if (fmt)
    {
        va_list ap;
        va_start(ap, fmt);
        n = std::vsnprintf(text + used, sizeof(text) - used, fmt, ap);
        va_end(ap);
        used = n > 0 ? std::min(used + (size_t)n, sizeof(text) - 1) : used;
    }
    if (err && used < sizeof(text) - 1)
    {
        const char *why =
            g_alsa_strerror ? g_alsa_strerror(err) : std::strerror(err < 0 ? -err : err);
        n = std::snprintf(text + used, sizeof(text) - used, ": %s", why ? why : "?");
        used = n > 0 ? std::min(used + (size_t)n, sizeof(text) - 1) : used;
    }
    // One line: a cut text still ends with its line feed.
    if (used >= sizeof(text) - 1)
        used = sizeof(text) - 2;
    text[used] = '\n';
    text[used + 1] = '\0';
    sink(text);
}

void alsa_diagnostics_redirect(void)
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Absent on a system without the library: SDL cannot use ALSA there either.
                       void *lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
                       if (!lib)
                           return;
                       auto set = (alsa_set_error_handler)dlsym(lib, "snd_lib_error_set_handler");
                       g_alsa_strerror = (alsa_strerror)dlsym(lib, "snd_strerror");
                       if (set)
                           set(alsa_diagnostic);
                   });
}

// SDL's sound subsystem stays up once an engine started it: its end joins the ALSA driver's
// device-listing thread, which lists the devices once more before it ends, at a low priority (one
// to five seconds of a frozen window on a busy machine at every close of content and at quit).
// One reference of its own keeps it; it ends only when the driver the environment names
// ("SDL_AUDIODRIVER") is not the one running, so that the next start takes the new one.
std::mutex g_sdl_audio_lock;
bool g_sdl_audio_kept = false;

bool sdl_audio_start()
{
    std::lock_guard<std::mutex> g(g_sdl_audio_lock);
    const char *wanted = std::getenv("SDL_AUDIODRIVER");
    const char *running = SDL_GetCurrentAudioDriver();
    if (g_sdl_audio_kept && wanted && *wanted && running && SDL_strcasecmp(wanted, running) != 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_sdl_audio_kept = false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (!g_sdl_audio_kept && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        g_sdl_audio_kept = true;
    return true;
}

class Engine final : public IXAudio2
{
public:
    HRESULT init()
    {
        alsa_diagnostics_redirect();
        opening_scope opening;
        if (!sdl_audio_start())
            return XAUDIO2_E_DEVICE_INVALIDATED;
        sdl_audio_ = true;
        return S_OK;
    }

    HRESULT CreateSourceVoice(IXAudio2SourceVoice **voice, const WAVEFORMATEX *format, UINT32,
                              float, IXAudio2VoiceCallback *callback, const void *,
                              const void *) override
    {
        if (!voice || !format || !device_)
            return XAUDIO2_E_INVALID_CALL;
        if (format->wFormatTag != WAVE_FORMAT_IEEE_FLOAT || format->nChannels != 2 ||
            format->wBitsPerSample != 32 || format->nBlockAlign != 8 ||
            format->nSamplesPerSec != rate_)
            return XAUDIO2_E_INVALID_CALL;
        Source *s = new Source(this, callback);
        {
            std::lock_guard<std::recursive_mutex> g(sources_lock_);
            sources_.push_back(s);
        }
        *voice = s;
        return S_OK;
    }

    HRESULT CreateMasteringVoice(IXAudio2MasteringVoice **voice, UINT32 channels,
                                 UINT32 sample_rate, UINT32, LPCWSTR device_id, const void *,
                                 AUDIO_STREAM_CATEGORY) override
    {
        if (!voice || device_ || channels != 2 || sample_rate == 0)
            return XAUDIO2_E_INVALID_CALL;
        virtual_clock_ = driver_without_device(SDL_GetCurrentAudioDriver());
        skip_lost_time_ = virtual_clock_ && !std::strcmp(SDL_GetCurrentAudioDriver(), "dummy");
        bool driven = virtual_clock_ && g_drive_clock.load();
        SDL_AudioSpec want{}, have{};
        want.freq = (int)sample_rate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = virtual_clock_ ? paced_block(sample_rate) : 512;
        want.callback = &Engine::sdl_callback;
        want.userdata = this;
        std::string name = device_id ? utf16_to_utf8(device_id) : std::string();
        rate_ = sample_rate;
        pace_ = qv_xaudio2::device_pace((double)sample_rate);
        {
            opening_scope opening;
            device_ =
                SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, 0);
        }
        if (!device_)
            return XAUDIO2_E_NO_DEVICE;
        block_ = have.samples ? have.samples : want.samples;
        scratch_.assign((size_t)sample_rate / 5 * 2, 0.0f);
        master_ = new Master(this);
        *voice = master_;
        if (driven)
        {
            // Left paused: SDL's thread plays silence and never calls back; play() does.
            std::lock_guard<std::mutex> g(g_driven_lock);
            g_driven.push_back(this);
        }
        else
            SDL_PauseAudioDevice(device_, 0);
        return S_OK;
    }

    // Plays the blocks that `frames` more frames of driven time made due.
    void play_driven(size_t frames, std::vector<float> *played)
    {
        if (!device_)
            return;
        std::lock_guard<std::recursive_mutex> g(sources_lock_);
        owed_ += frames;
        std::vector<float> block((size_t)block_ * 2);
        while (owed_ >= block_)
        {
            owed_ -= block_;
            std::fill(block.begin(), block.end(), 0.0f);
            for (Source *s : sources_)
                s->mix(block.data(), block_);
            if (played)
                played->insert(played->end(), block.begin(), block.end());
        }
    }

    ULONG Release() override
    {
        close_device();
        if (sdl_audio_)
        {
            std::lock_guard<std::mutex> g(g_sdl_audio_lock);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        delete this;
        return 0;
    }

    void remove_source(Source *s)
    {
        std::lock_guard<std::recursive_mutex> g(sources_lock_);
        sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
    }

    void master_destroyed()
    {
        close_device();
        master_ = nullptr;
    }

private:
    ~Engine() override = default;

    void close_device()
    {
        {
            std::lock_guard<std::mutex> g(g_driven_lock);
            g_driven.erase(std::remove(g_driven.begin(), g_driven.end(), this), g_driven.end());
        }
        if (device_)
        {
            // SDL's thread waits for the wall clock inside the callback, holding SDL's lock of the
            // device, and the close must take that lock first: from now on it waits no more.
            closing_ = true;
            SDL_CloseAudioDevice(device_);
            closing_ = false;
        }
        device_ = 0;
    }

    // Keeps a device-less driver at the wall clock's pace, from the first block that has sound to
    // play: block k is handed out no earlier than k blocks' time after that one. When the driver
    // fell behind (its thread was held up), "dummy" plays the missed time at once, as a device
    // would have played it meanwhile (answers the frames to skip that way); "disk", whose file is
    // what was played, catches up as fast as SDL asks for blocks instead, so that it drops nothing.
    size_t pace(size_t frames, bool queued)
    {
        using clock = std::chrono::steady_clock;
        auto now = clock::now();
        double rate = (double)rate_;
        if (!clock_started_)
        {
            if (!queued)
                return 0;
            clock_started_ = true;
            start_ = now;
            frames_played_ = 0;
        }
        auto due = start_ + std::chrono::duration_cast<clock::duration>(
                                std::chrono::duration<double>((double)frames_played_ / rate));
        size_t skip = 0;
        if (due > now && !closing_.load())
            std::this_thread::sleep_until(due);
        else
        {
            double behind = std::chrono::duration<double>(now - due).count() * rate;
            if (behind > (double)scratch_.size() / 2)
            {
                // Far behind (the process stalled): start counting again.
                start_ = now;
                frames_played_ = 0;
            }
            else if (behind > (double)frames && skip_lost_time_)
                skip = (size_t)behind;
        }
        frames_played_ += frames + skip;
        return skip;
    }

    // SDL's audio thread, holding SDL's lock of the device. The sources are guarded by a lock of
    // our own, held only while they are mixed, so that adding or destroying a voice never waits for
    // SDL's thread.
    static void SDLCALL sdl_callback(void *userdata, Uint8 *stream, int len)
    {
        Engine *e = static_cast<Engine *>(userdata);
        std::memset(stream, 0, (size_t)len);
        size_t frames = (size_t)len / 8;
        size_t skip = 0;
        if (e->virtual_clock_)
        {
            bool queued = false;
            {
                std::lock_guard<std::recursive_mutex> g(e->sources_lock_);
                for (Source *s : e->sources_)
                    queued = queued || s->has_queued();
            }
            skip = e->pace(frames, queued);
        }
        {
            std::lock_guard<std::recursive_mutex> g(e->sources_lock_);
            if (skip)
            {
                std::fill(e->scratch_.begin(), e->scratch_.begin() + (std::ptrdiff_t)(skip * 2),
                          0.0f);
                for (Source *s : e->sources_)
                    s->mix(e->scratch_.data(), skip);
            }
            for (Source *s : e->sources_)
                s->mix(reinterpret_cast<float *>(stream), frames);
        }
        if (!e->virtual_clock_)
        {
            double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            double wait = e->pace_.after_block(now, frames);
            if (wait > 0 && !e->closing_.load())
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }

    SDL_AudioDeviceID device_ = 0;
    bool sdl_audio_ = false;
    UINT32 rate_ = 0;
    Master *master_ = nullptr;
    std::recursive_mutex sources_lock_; // sources_ and owed_ (SDL's thread and the voices' owner)
    std::vector<Source *> sources_;
    bool virtual_clock_ = false;
    bool skip_lost_time_ = false;
    size_t block_ = 0; // frames the device takes at a time
    size_t owed_ = 0;  // driven time not yet played: less than a block
    bool clock_started_ = false;
    std::chrono::steady_clock::time_point start_;
    uint64_t frames_played_ = 0;
    std::vector<float> scratch_; // 200 ms of stereo frames, for the time a driver fell behind
    qv_xaudio2::device_pace pace_{0.0}; // a device's hold to the wall clock (SDL's thread)
    std::atomic<bool> closing_{false};  // the device is being closed: SDL's thread does not wait
};

void Source::DestroyVoice()
{
    engine_->remove_source(this);
    delete this;
}

void Master::DestroyVoice()
{
    engine_->master_destroyed();
    delete this;
}

} // namespace

void qv_xaudio2::set_diagnostic_sink(diagnostic_sink sink)
{
    g_diagnostic_sink = sink;
}

namespace qv_xaudio2_test
{

void drive_clock(bool on)
{
    g_drive_clock = on;
}

void play(size_t frames, std::vector<float> *played)
{
    std::lock_guard<std::mutex> g(g_driven_lock);
    for (Engine *e : g_driven)
        e->play_driven(frames, played);
}

} // namespace qv_xaudio2_test

HRESULT XAudio2Create(IXAudio2 **engine, UINT32, UINT32)
{
    if (!engine)
        return XAUDIO2_E_INVALID_CALL;
    *engine = nullptr;
    Engine *e = new Engine();
    HRESULT hr = e->init();
    if (hr != S_OK)
    {
        e->Release();
        return hr;
    }
    *engine = e;
    return S_OK;
}
