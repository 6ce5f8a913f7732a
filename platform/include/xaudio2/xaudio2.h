// The XAudio2 engine over an SDL audio device: one mastering voice opens the device (32-bit
// float, stereo), source voices queue the buffers submitted to them, and SDL's audio thread plays
// them in order, calling each source's OnBufferEnd as a buffer is used up.
//
// SDL's "dummy" and "disk" drivers (for tests and runs without a sound device) consume on a clock
// of their own that follows the wall clock, or, for tests, on one that the test drives.
#ifndef QV_XAUDIO2_H
#define QV_XAUDIO2_H

#include <win32/base.h>

#include <cstddef>
#include <vector>

typedef int32_t HRESULT;
typedef uint32_t UINT32;

#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#define XAUDIO2_E_INVALID_CALL ((HRESULT)0x88960001)
#define XAUDIO2_E_DEVICE_INVALIDATED ((HRESULT)0x88960004)
// No output device to open: the machine has none, or none by the name asked for.
#define XAUDIO2_E_NO_DEVICE ((HRESULT)0x80070490)
#define E_OUTOFMEMORY_XAUDIO2 ((HRESULT)0x8007000E)

#define XAUDIO2_DEFAULT_PROCESSOR 1u
#define XAUDIO2_MAX_QUEUED_BUFFERS 64u
#define XAUDIO2_COMMIT_NOW 0u
#define WAVE_FORMAT_IEEE_FLOAT 3u

enum AUDIO_STREAM_CATEGORY
{
    AudioCategory_Other = 0,
    AudioCategory_GameEffects = 6
};

struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct XAUDIO2_BUFFER
{
    UINT32 Flags;
    UINT32 AudioBytes;
    const BYTE *pAudioData;
    UINT32 PlayBegin;
    UINT32 PlayLength;
    UINT32 LoopBegin;
    UINT32 LoopLength;
    UINT32 LoopCount;
    void *pContext;
};

// The callbacks of a source voice; they run on the engine's thread.
class IXAudio2VoiceCallback
{
public:
    virtual ~IXAudio2VoiceCallback() = default;
    virtual void OnVoiceProcessingPassStart(UINT32 bytes_required) = 0;
    virtual void OnVoiceProcessingPassEnd() = 0;
    virtual void OnStreamEnd() = 0;
    virtual void OnBufferStart(void *context) = 0;
    virtual void OnBufferEnd(void *context) = 0;
    virtual void OnLoopEnd(void *context) = 0;
    virtual void OnVoiceError(void *context, HRESULT error) = 0;
};

class IXAudio2Voice
{
public:
    virtual void DestroyVoice() = 0;

protected:
    virtual ~IXAudio2Voice() = default;
};

class IXAudio2MasteringVoice : public IXAudio2Voice
{
};

class IXAudio2SourceVoice : public IXAudio2Voice
{
public:
    virtual HRESULT Start(UINT32 flags = 0, UINT32 operation_set = XAUDIO2_COMMIT_NOW) = 0;
    virtual HRESULT Stop(UINT32 flags = 0, UINT32 operation_set = XAUDIO2_COMMIT_NOW) = 0;
    // Queues a buffer (the data stays the caller's until its OnBufferEnd); at most
    // XAUDIO2_MAX_QUEUED_BUFFERS wait at a time.
    virtual HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER *buffer, const void *wma = nullptr) = 0;
};

class IXAudio2
{
public:
    // A source of 32-bit float stereo at the mastering rate; other formats are refused.
    virtual HRESULT CreateSourceVoice(IXAudio2SourceVoice **voice, const WAVEFORMATEX *format,
                                      UINT32 flags, float max_frequency_ratio,
                                      IXAudio2VoiceCallback *callback, const void *send_list,
                                      const void *effect_chain) = 0;
    // Opens the output device (null: the default one); one mastering voice per engine.
    virtual HRESULT CreateMasteringVoice(IXAudio2MasteringVoice **voice, UINT32 channels,
                                         UINT32 sample_rate, UINT32 flags, LPCWSTR device_id,
                                         const void *effect_chain,
                                         AUDIO_STREAM_CATEGORY category) = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IXAudio2() = default;
};

HRESULT XAudio2Create(IXAudio2 **engine, UINT32 flags, UINT32 processor);

namespace qv_xaudio2
{
// The sound system's own diagnostics (the ALSA library's error lines, which it would otherwise
// write to the standard error stream whenever a device cannot be opened) go to the sink, one
// line at a time, each ending with a line feed; without a sink they are dropped. The sink may be
// called on any thread.
typedef void (*diagnostic_sink)(const char *line);
void set_diagnostic_sink(diagnostic_sink sink);
} // namespace qv_xaudio2

namespace qv_xaudio2_test
{
// On: the device-less drivers' devices opened from now on play only as play() says time passes,
// never on the wall clock (SDL's thread leaves them alone). Off: those opened later follow the
// wall clock again.
void drive_clock(bool on);
// `frames` frames of the output rate's time pass on every driven device: each plays the whole
// blocks of its size that became due, in order, calling OnBufferEnd as a device would, and appends
// what it played (stereo floats) to `played` when given.
void play(size_t frames, std::vector<float> *played = nullptr);
} // namespace qv_xaudio2_test

#endif
