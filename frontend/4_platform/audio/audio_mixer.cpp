// The audio mixer: WAV decoding, the 8 voices, the 21 slots and the menu sounds.
#include "4_platform/audio/audio_mixer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include <audio/audio_resampler.h>
#include <audio/memalign.h>
#include <file/file_path.h>
#include <formats/vwav.h>
#include <lists/dir_list.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/paths.h"

// Plays short sounds on top of audio already in a buffer. A WAV is decoded to stereo floats at the
// output rate and put in a slot, which owns it; playing the slot lends the sound to one of a few
// voices, which tracks the position and gain. audio_mixer_mix adds the busy voices to the buffer
// and, when a sound ends, calls the voice's stop callback, which empties the slot, keeps it for
// replay or starts a later one. Slots and voices are shared under one lock, and a voice must be
// released before its sound is freed. Menu sounds use fixed slots filled by load tasks.
struct audio_mixer_slot_t
{
    // Owned by the slot and freed by slot_empty; a voice playing it only borrows the pointer.
    audio_mixer_sound_t *sound;
    // The voice playing the sound, or null. It points into voices, whose entries are reused, so it
    // has to be cleared when the voice is released.
    audio_mixer_voice_t *voice;
    // Handed to the voice each time the slot is played; a change made during playback takes effect
    // at the next play.
    audio_mixer_stop_cb_t stop_cb;
    char *name;
    float volume;
    int stream_type;
    int type;
    // Compared by order as well as by equality: values from AUDIO_STREAM_STATE_PLAYING upwards
    // count as playing.
    int state;
};

static audio_mixer_voice_t voices[AUDIO_MIXER_MAX_VOICES];
static audio_mixer_slot_t slots[AUDIO_MIXER_MAX_SYSTEM_STREAMS];
// Sounds are converted to this rate as they are loaded, so it has to be set before loading.
static unsigned output_rate = 48000;
static bool mixer_active;
// Serialises the voices and slots between the audio flush and the menu. Stop callbacks run
// inside the mix and may play the next slot, so the lock is re-entrant.
static std::recursive_mutex mixer_lock;

// ---- Decoding
// ------------------------------------------------------------------------------------

void audio_mixer_destroy(audio_mixer_sound_t *sound)
{
    if (!sound)
        return;
    memalign_free(sound->samples);
    std::free(sound);
}

static float *alloc_frames(size_t frames)
{
    // The limit is 2^40 bytes, or 2^37 frames of 8 bytes each, and is checked before the
    // multiplication below so that the size cannot wrap.
    if (frames == 0 || frames > ((size_t)1 << 40) / (2 * sizeof(float)))
        return nullptr;
    // Aligned memory from here goes back through memalign_free, not std::free.
    return (float *)memalign_alloc(16, frames * 2 * sizeof(float));
}

audio_mixer_sound_t *audio_mixer_load_wav(const void *buf, size_t size)
{
    if (!buf || !size)
        return nullptr;
    wav_data wav{};
    wav_parser parser{};
    parser.out = &wav;
    parser.data = (const uint8_t *)buf;
    parser.size = size;
    int r;
    // The parser works in steps: 0 means more to do, 1 means finished, and anything else is
    // treated as a failure.
    do
        r = wav_parse_iterate(&parser);
    while (r == 0);
    if (r != 1)
    {
        if (parser.step > 0)
            std::free(wav.sample_data);
        return nullptr;
    }
    size_t frames = (size_t)wav.sample_count;
    // The resampler changes a rate by at most sixteen times either way (its filter grows with the
    // ratio when it lowers one): files further from the output rate are not played.
    bool rate_ok = wav.sample_rate > 0 && (uint64_t)wav.sample_rate * 16 > output_rate &&
                   wav.sample_rate <= (uint64_t)output_rate * 16;
    // With an output rate of 48000, a file at 3000 Hz is refused and one at 3001 Hz accepted; the
    // upper end, 768000 Hz, is still accepted.
    if ((wav.channels != 1 && wav.channels != 2) || frames == 0 || !rate_ok)
    {
        std::free(wav.sample_data);
        return nullptr;
    }
    float *pcm = alloc_frames(frames);
    if (!pcm)
    {
        std::free(wav.sample_data);
        return nullptr;
    }
    for (size_t f = 0; f < frames; f++)
        for (unsigned c = 0; c < 2; c++)
        {
            // A mono file has one sample per frame, so both output channels read the same index;
            // stereo picks left or right by c.
            size_t i = f * wav.channels + (wav.channels == 2 ? c : 0);
            float v;
            // Unsigned 8-bit samples map 0 to -1.0 and 255 to 1.0. The other branch shifts signed
            // 16-bit samples up by 32768 first, so -32768 gives -1.0 and 32767 gives 1.0.
            if (wav.bits_per_sample == 8)
                v = (float)((const uint8_t *)wav.sample_data)[i] / 255.0f * 2.0f - 1.0f;
            else
                v = ((float)((const int16_t *)wav.sample_data)[i] + 32768.0f) / 65535.0f * 2.0f -
                    1.0f;
            pcm[f * 2 + c] = v;
        }
    std::free(wav.sample_data);

    if (wav.sample_rate != output_rate)
    {
        double ratio = (double)output_rate / (double)wav.sample_rate;
        // The 16 extra frames leave room for rounding in the resampler: 1000 frames at 24000 Hz
        // going to 48000 Hz have a ratio of 2 and get space for 2016.
        size_t out_frames = (size_t)((double)frames * ratio) + 16;
        float *out = alloc_frames(out_frames);
        void *re = nullptr;
        const vexa_resampler_t *backend = nullptr;
        if (!out ||
            !vexa_resampler_realloc(&re, &backend, nullptr, RESAMPLER_QUALITY_DONTCARE, ratio))
        {
            memalign_free(out);
            memalign_free(pcm);
            return nullptr;
        }
        resampler_data rd{};
        rd.data_in = pcm;
        rd.data_out = out;
        rd.input_frames = frames;
        rd.ratio = ratio;
        backend->process(re, &rd);
        backend->free(re);
        memalign_free(pcm);
        pcm = out;
        // Capped at the allocated size so that the mixer cannot read past the buffer.
        frames = rd.output_frames < out_frames ? rd.output_frames : out_frames;
        // A sound has at least one frame from here on. audio_mixer_mix relies on this: after
        // rewinding a repeating voice it reads the first frame without checking the length again.
        if (frames == 0)
        {
            memalign_free(pcm);
            return nullptr;
        }
    }
    audio_mixer_sound_t *sound = (audio_mixer_sound_t *)std::calloc(1, sizeof(*sound));
    if (!sound)
    {
        memalign_free(pcm);
        return nullptr;
    }
    sound->type = AUDIO_MIXER_TYPE_WAV;
    sound->samples = pcm;
    sound->frames = frames;
    return sound;
}

// ---- Mixing
// --------------------------------------------------------------------------------------

void audio_mixer_mix(float *out, size_t frames, float volume, bool override)
{
    // Held for the whole mix, callbacks included, so no other thread can free a sound while it is
    // being read.
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    for (audio_mixer_voice_t &v : voices)
    {
        if (v.type != AUDIO_MIXER_TYPE_WAV || !v.sound)
            continue;
        // With override, the caller's volume replaces each voice's own instead of scaling it.
        float gain = override ? volume : v.volume;
        // Positions and totals count single samples, two per frame.
        size_t total = v.sound->frames * 2;
        for (size_t i = 0; i < frames * 2; i += 2)
        {
            // Tested before reading, so a sound that ends exactly with the block is noticed on the
            // next call: 512 frames mixed into a 512-frame block leave position at 1024, and the
            // callback comes one mix later.
            if (v.position >= total)
            {
                // Copied out because the voice is cleared before the callback runs.
                audio_mixer_sound_t *sound = v.sound;
                audio_mixer_stop_cb_t cb = v.stop_cb;
                if (v.repeat)
                {
                    v.position = 0;
                    if (cb)
                        cb(sound, AUDIO_MIXER_SOUND_REPEATED);
                }
                else
                {
                    // Free before the callback, which may free the sound or reuse the voice.
                    v = audio_mixer_voice_t{};
                    if (cb)
                        cb(sound, AUDIO_MIXER_SOUND_FINISHED);
                    // The rest of the block gets nothing from this voice. voice_play takes the
                    // first free voice, which is this one or an earlier one, so the next sound of
                    // a sequence starts with the next mix.
                    break;
                }
            }
            out[i] += gain * v.sound->samples[v.position];
            out[i + 1] += gain * v.sound->samples[v.position + 1];
            v.position += 2;
        }
    }
    // Clips the whole sum, including what the buffer held on entry: 0.8 from the core plus 0.5
    // from a voice becomes 1.0.
    for (size_t i = 0; i < frames * 2; i++)
        out[i] = out[i] > 1.0f ? 1.0f : out[i] < -1.0f ? -1.0f : out[i];
}

// ---- State
// ---------------------------------------------------------------------------------------

void audio_mixer_set_output_rate(unsigned rate)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    // Zero falls back to 48000, since the rate is used in ratios. Sounds already loaded keep the
    // rate they were converted to.
    output_rate = rate ? rate : 48000;
}

unsigned audio_mixer_get_output_rate(void)
{
    return output_rate;
}

bool audio_mixer_is_active(void)
{
    return mixer_active;
}

void audio_mixer_set_active(bool active)
{
    mixer_active = active;
}

void audio_mixer_voices_reset(void)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    // Voices are dropped without their stop callbacks being called, so the slots keep their sounds
    // and states.
    for (audio_mixer_voice_t &v : voices)
        v = audio_mixer_voice_t{};
    // Cleared as well, or a slot could later change or stop a voice that has been given to another
    // sound.
    for (audio_mixer_slot_t &s : slots)
        s.voice = nullptr;
}

// Takes the first free voice, or returns null when all are busy. It does not lock, so callers hold
// mixer_lock.
static audio_mixer_voice_t *voice_play(audio_mixer_sound_t *sound, bool repeat, float volume,
                                       audio_mixer_stop_cb_t cb)
{
    for (audio_mixer_voice_t &v : voices)
        if (v.type == AUDIO_MIXER_TYPE_NONE)
        {
            v.position = 0;
            v.sound = sound;
            v.stop_cb = cb;
            v.type = AUDIO_MIXER_TYPE_WAV;
            v.volume = volume;
            v.repeat = repeat;
            return &v;
        }
    return nullptr;
}

static void voice_stop(audio_mixer_voice_t *v)
{
    // A voice already released is ignored, so stopping twice does not call the callback twice.
    if (!v || v->type == AUDIO_MIXER_TYPE_NONE)
        return;
    // The voice is released before the callback, as in the mix, so the callback can start another
    // sound in it.
    audio_mixer_sound_t *sound = v->sound;
    audio_mixer_stop_cb_t cb = v->stop_cb;
    *v = audio_mixer_voice_t{};
    if (cb)
        cb(sound, AUDIO_MIXER_SOUND_STOPPED);
}

static audio_mixer_slot_t *slot_of(audio_mixer_sound_t *sound)
{
    // Matches by address. The null test matters because empty slots hold a null sound and would
    // otherwise match.
    for (audio_mixer_slot_t &s : slots)
        if (s.sound == sound && sound)
            return &s;
    return nullptr;
}

// Frees the sound's samples, so no voice may still be playing it: callers stop the voice first or
// run after the mix has released it. The stream type is then restored from the slot's position.
static void slot_empty(unsigned i)
{
    audio_mixer_slot_t &s = slots[i];
    audio_mixer_destroy(s.sound);
    std::free(s.name);
    s = audio_mixer_slot_t{};
    s.stream_type = i < AUDIO_MIXER_MAX_STREAMS ? AUDIO_STREAM_TYPE_USER : AUDIO_STREAM_TYPE_SYSTEM;
}

// ---- Slots
// ---------------------------------------------------------------------------------------

bool audio_driver_mixer_add_stream(const audio_mixer_stream_params_t *params)
{
    if (!params || params->stream_type == AUDIO_STREAM_TYPE_NONE ||
        params->state == AUDIO_STREAM_STATE_NONE)
        return false;
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    // Starts one past the last slot, so that finding no free slot and a manual index out of range
    // are caught by the same check below.
    unsigned index = AUDIO_MIXER_MAX_SYSTEM_STREAMS;
    if (params->slot_selection_type == AUDIO_MIXER_SLOT_SELECTION_MANUAL)
        index = params->slot_selection_idx;
    else
    {
        // Automatic selection keeps to its own part of the array: user streams take the slots
        // below AUDIO_MIXER_MAX_STREAMS, system streams those from there up.
        unsigned first =
            params->stream_type == AUDIO_STREAM_TYPE_SYSTEM ? AUDIO_MIXER_MAX_STREAMS : 0;
        unsigned last = params->stream_type == AUDIO_STREAM_TYPE_SYSTEM
                            ? AUDIO_MIXER_MAX_SYSTEM_STREAMS
                            : AUDIO_MIXER_MAX_STREAMS;
        for (unsigned i = first; i < last; i++)
            if (slots[i].state == AUDIO_STREAM_STATE_NONE)
            {
                index = i;
                break;
            }
    }
    if (index >= AUDIO_MIXER_MAX_SYSTEM_STREAMS)
        return false;
    if (params->type != AUDIO_MIXER_FORMAT_WAV || !params->buf || !params->bufsize)
        return false;
    // The file's bytes stay the caller's: the sound is decoded from a copy.
    void *copy = std::malloc(params->bufsize);
    if (!copy)
        return false;
    std::memcpy(copy, params->buf, params->bufsize);
    audio_mixer_sound_t *sound = audio_mixer_load_wav(copy, params->bufsize);
    std::free(copy);
    if (!sound)
        return false;

    // By default a sound that plays to its end is removed from its slot; the sequential state
    // swaps in the callback that moves on to the next one.
    audio_mixer_stop_cb_t cb = audio_mixer_on_stop_remove;
    audio_mixer_voice_t *voice = nullptr;
    switch (params->state)
    {
        case AUDIO_STREAM_STATE_PLAYING:
            voice = voice_play(sound, false, params->volume, cb);
            break;
        case AUDIO_STREAM_STATE_PLAYING_LOOPED:
            voice = voice_play(sound, true, params->volume, cb);
            break;
        case AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL:
            cb = audio_mixer_on_stop_play_next;
            voice = voice_play(sound, false, params->volume, cb);
            break;
        // Other states, such as stopped, only load the sound; it waits in its slot with no voice
        // until audio_mixer_play_stream.
        default:
            break;
    }
    // A slot given by hand may still hold a sound: it is replaced.
    if (slots[index].state != AUDIO_STREAM_STATE_NONE)
        audio_mixer_remove_stream(index);
    // Reached only after decoding succeeded, so a file that cannot be loaded leaves the slot's
    // previous sound in place.
    mixer_active = true;
    audio_mixer_slot_t &s = slots[index];
    // Ownership of the sound passes to the slot here.
    s.sound = sound;
    s.voice = voice;
    s.name = params->basename ? strdup(params->basename) : nullptr;
    s.stream_type = params->stream_type;
    s.type = params->type;
    s.state = params->state;
    s.volume = params->volume;
    s.stop_cb = cb;
    return true;
}

void audio_mixer_play_stream(unsigned i, int state)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    // Only a stopped slot that holds a sound can be started; a slot already playing is left alone,
    // not restarted.
    if (i >= AUDIO_MIXER_MAX_SYSTEM_STREAMS || slots[i].state != AUDIO_STREAM_STATE_STOPPED ||
        !slots[i].sound)
        return;
    audio_mixer_slot_t &s = slots[i];
    // Playback starts at the beginning with a gain of 1.0, not the slot's stored volume.
    s.voice = voice_play(s.sound, state == AUDIO_STREAM_STATE_PLAYING_LOOPED, 1.0f, s.stop_cb);
    s.state = state;
}

void audio_mixer_stop_stream(unsigned i)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    if (i >= AUDIO_MIXER_MAX_SYSTEM_STREAMS)
        return;
    audio_mixer_slot_t &s = slots[i];
    if (s.state < AUDIO_STREAM_STATE_PLAYING)
        return;
    // The slot is brought to its stopped state before voice_stop, because that runs the callback,
    // which may look at the slot. The sound stays loaded for another play.
    audio_mixer_voice_t *v = s.voice;
    s.voice = nullptr;
    s.state = AUDIO_STREAM_STATE_STOPPED;
    s.volume = 1.0f;
    voice_stop(v);
}

void audio_mixer_set_stream_stop_cb(unsigned i, audio_mixer_stop_cb_t cb)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    if (i < AUDIO_MIXER_MAX_SYSTEM_STREAMS)
        slots[i].stop_cb = cb;
}

void audio_mixer_remove_stream(unsigned i)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    if (i >= AUDIO_MIXER_MAX_SYSTEM_STREAMS)
        return;
    // The voice has to let go of the sound before slot_empty frees it.
    if (slots[i].state >= AUDIO_STREAM_STATE_PLAYING)
        audio_mixer_stop_stream(i);
    if (slots[i].state != AUDIO_STREAM_STATE_NONE || slots[i].sound)
        slot_empty(i);
}

void audio_mixer_set_stream_volume(unsigned i, float volume)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    if (i >= AUDIO_MIXER_MAX_SYSTEM_STREAMS)
        return;
    slots[i].volume = volume;
    // The voice has its own copy of the gain, which is what the mix reads.
    if (slots[i].voice)
        slots[i].voice->volume = volume;
}

bool audio_mixer_slot_info(unsigned i, audio_mixer_slot_info_t *info)
{
    if (i >= AUDIO_MIXER_MAX_SYSTEM_STREAMS || !info)
        return false;
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    const audio_mixer_slot_t &s = slots[i];
    info->has_sound = s.sound != nullptr;
    // Taken from the voice, not from state, so it says whether something is being mixed.
    info->playing = s.voice != nullptr && s.voice->type != AUDIO_MIXER_TYPE_NONE;
    info->frames = s.sound ? s.sound->frames : 0;
    info->volume = s.volume;
    info->stream_type = s.stream_type;
    info->type = s.type;
    info->state = s.state;
    // A name too long for the field is cut, and a slot without one gives an empty string.
    std::snprintf(info->name, sizeof(info->name), "%s", s.name ? s.name : "");
    return true;
}

void audio_mixer_deinit(void)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    mixer_active = false;
    for (unsigned i = 0; i < AUDIO_MIXER_MAX_SYSTEM_STREAMS; i++)
    {
        audio_mixer_stop_stream(i);
        audio_mixer_remove_stream(i);
    }
    // Releases voices that no slot refers to, without callbacks.
    for (audio_mixer_voice_t &v : voices)
        v = audio_mixer_voice_t{};
}

// ---- Stop callbacks
// ------------------------------------------------------------------------------

void audio_mixer_on_stop_remove(audio_mixer_sound_t *sound, unsigned reason)
{
    // A repeat is still playing, and a stop comes from code that is already handling the slot, so
    // only a natural end empties it.
    if (reason != AUDIO_MIXER_SOUND_FINISHED)
        return;
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    audio_mixer_slot_t *s = slot_of(sound);
    if (s)
        slot_empty((unsigned)(s - slots));
}

void audio_mixer_on_stop_keep(audio_mixer_sound_t *sound, unsigned reason)
{
    if (reason != AUDIO_MIXER_SOUND_FINISHED)
        return;
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    audio_mixer_slot_t *s = slot_of(sound);
    if (s)
    {
        // The sound is kept and the slot becomes stopped, the one state from which
        // audio_mixer_play_stream can start it again.
        s->state = AUDIO_STREAM_STATE_STOPPED;
        s->volume = 0.0f;
        s->voice = nullptr;
    }
}

void audio_mixer_on_stop_play_next(audio_mixer_sound_t *sound, unsigned reason)
{
    if (reason != AUDIO_MIXER_SOUND_FINISHED)
        return;
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    audio_mixer_slot_t *s = slot_of(sound);
    if (!s)
        return;
    unsigned i = (unsigned)(s - slots);
    // The finished sound is removed first, so each entry of a sequence plays once.
    slot_empty(i);
    // The search goes upwards without wrapping: after slot 2, with 3 empty and 5 stopped, slot 5
    // plays. When nothing later is waiting, the sequence ends.
    for (unsigned j = i + 1; j < AUDIO_MIXER_MAX_SYSTEM_STREAMS; j++)
        if (slots[j].state == AUDIO_STREAM_STATE_STOPPED && slots[j].sound)
        {
            // Set before playing, since the voice takes its callback from the slot at that moment;
            // this keeps the chain going after the next sound.
            slots[j].stop_cb = audio_mixer_on_stop_play_next;
            audio_mixer_play_stream(j, AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL);
            break;
        }
}

void audio_mixer_play_menu_music(queued_task *, void *, void *, const char *)
{
    // Runs when the load task completes, by which time a game may have been started; the music
    // then stays loaded but silent.
    if (frontend_state_get_ptr()->core.game_loaded)
        return;
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    slots[AUDIO_MIXER_SYSTEM_SLOT_BGM].stop_cb = audio_mixer_on_stop_keep;
    audio_mixer_play_stream(AUDIO_MIXER_SYSTEM_SLOT_BGM, AUDIO_STREAM_STATE_PLAYING_LOOPED);
}

bool audio_mixer_extension_supported(const char *ext)
{
    return ext && strcasecmp(ext, "wav") == 0;
}

// ---- Menu sounds
// ---------------------------------------------------------------------------------

static const char *const menu_sound_names[5] = {"ok", "cancel", "notice", "bgm", "unlock"};
// Runs parallel to menu_sound_names and to the want and found arrays: index k means the same sound
// in all of them.
static const unsigned menu_sound_slots[5] = {
    AUDIO_MIXER_SYSTEM_SLOT_OK, AUDIO_MIXER_SYSTEM_SLOT_CANCEL, AUDIO_MIXER_SYSTEM_SLOT_NOTICE,
    AUDIO_MIXER_SYSTEM_SLOT_BGM, AUDIO_MIXER_SYSTEM_SLOT_ACHIEVEMENT_UNLOCK};
enum
{
    MENU_SOUND_BGM = 3
};

// The sound files of the application's and the assets' "sounds" folders: found[k] is the file of
// menu_sound_names[k] (a later match replaces an earlier one), pointing into the list returned,
// which the caller frees (null when neither folder exists).
static struct string_list *menu_sound_files(const settings_t *settings, const char *found[5])
{
    for (unsigned k = 0; k < 5; k++)
        found[k] = nullptr;
    const char *exts = "ogg|mod|xm|s3m|mp3|flac|wav";
    char app_dir[4096] = "", assets_dir[4096] = "";
    fill_pathname_app_special(app_dir, sizeof(app_dir), 16);
    fill_pathname_join(assets_dir, settings->paths.assets_directory, "sounds", sizeof(assets_dir));
    struct string_list *list =
        app_dir[0] ? dir_list_new(app_dir, exts, false, false, false, false) : nullptr;
    struct string_list *other = dir_list_new(assets_dir, exts, false, false, false, false);
    if (!list)
    {
        // With no list from the first folder, the second one takes its place and there is nothing
        // to merge.
        list = other;
        other = nullptr;
    }
    if (list && other)
        for (size_t i = 0; i < other->size; i++)
        {
            bool dup = false;
            for (size_t j = 0; j < list->size && !dup; j++)
                dup = std::strcmp(list->elems[j].data, other->elems[i].data) == 0;
            // Only identical full paths are duplicates; files of the same name in different
            // folders both stay, and the assets' one, coming later, wins below.
            if (!dup)
            {
                union string_list_elem_attr attr;
                attr.i = 0;
                string_list_append(list, other->elems[i].data, attr);
            }
        }
    if (other)
        dir_list_free(other);
    if (!list)
        return nullptr;
    for (size_t i = 0; i < list->size; i++)
    {
        const char *path = list->elems[i].data;
        // The folders are searched for more formats than can be decoded here, so everything but
        // WAV is passed over.
        if (!audio_mixer_extension_supported(path_get_extension(path)))
            continue;
        char base[512];
        std::snprintf(base, sizeof(base), "%s", path_basename(path));
        char *dot = std::strrchr(base, '.');
        if (dot)
            *dot = '\0';
        // Names match without regard to case once the last extension is cut: "OK.wav" is the "ok"
        // sound, but "bgm.old.wav" leaves "bgm.old" and matches nothing.
        for (unsigned k = 0; k < 5; k++)
            if (strcasecmp(base, menu_sound_names[k]) == 0)
                found[k] = path;
    }
    return list;
}

void audio_driver_load_menu_sounds(void)
{
    settings_t *settings = host_settings();
    bool menu = settings->bools.audio_enable_menu;
    // In the order of menu_sound_names. The unlock sound does not depend on the menu's main
    // switch.
    bool want[5] = {menu && settings->bools.audio_enable_menu_ok,
                    menu && settings->bools.audio_enable_menu_cancel,
                    menu && settings->bools.audio_enable_menu_notice,
                    menu && settings->bools.audio_enable_menu_bgm,
                    settings->bools.cheevos_unlock_sound_enable};
    // Avoids reading the folders when no sound is wanted.
    if (!(want[0] || want[1] || want[2] || want[3] || want[4]))
        return;
    const char *found[5];
    struct string_list *list = menu_sound_files(settings, found);
    if (!list)
        return;
    for (unsigned k = 0; k < 5; k++)
        if (want[k] && found[k])
            audio_mixer_task_push_load(
                found[k], k == MENU_SOUND_BGM ? audio_mixer_play_menu_music : nullptr, true,
                AUDIO_MIXER_SLOT_SELECTION_MANUAL, menu_sound_slots[k]);
    // Freed after the last push, because found points into it.
    dir_list_free(list);
}

// ---- The menu music setting
// ----------------------------------------------------------------------

static void play_menu_music_slot(void)
{
    std::lock_guard<std::recursive_mutex> g(mixer_lock);
    audio_mixer_slot_t &s = slots[AUDIO_MIXER_SYSTEM_SLOT_BGM];
    // Does nothing if the music is not loaded or is already playing, so repeated calls do not
    // restart it.
    if (!s.sound || s.state != AUDIO_STREAM_STATE_STOPPED)
        return;
    s.stop_cb = audio_mixer_on_stop_keep;
    audio_mixer_play_stream(AUDIO_MIXER_SYSTEM_SLOT_BGM, AUDIO_STREAM_STATE_PLAYING_LOOPED);
}

// A music file loaded because the setting was turned on plays once it is in its slot, unless the
// setting was turned off again meanwhile.
static void menu_music_loaded(queued_task *, void *, void *, const char *)
{
    // Unlike audio_mixer_play_menu_music, this goes by the settings at completion and does not ask
    // whether a game is loaded.
    const settings_t *settings = host_settings();
    if (settings->bools.audio_enable_menu && settings->bools.audio_enable_menu_bgm)
        play_menu_music_slot();
}

// True when the music is playing or its load was queued; false when no voice was free, no file was
// found or the load could not be pushed.
bool audio_driver_play_menu_music(void)
{
    {
        // The lock covers this block only, so the folder search below does not hold up the mix.
        std::lock_guard<std::recursive_mutex> g(mixer_lock);
        const audio_mixer_slot_t &s = slots[AUDIO_MIXER_SYSTEM_SLOT_BGM];
        if (s.sound)
        {
            play_menu_music_slot();
            return s.voice != nullptr;
        }
    }
    // Not loaded: the setting was off when the menu sounds were loaded.
    const char *found[5];
    struct string_list *list = menu_sound_files(host_settings(), found);
    bool pushed =
        list && found[MENU_SOUND_BGM] &&
        audio_mixer_task_push_load(found[MENU_SOUND_BGM], menu_music_loaded, true,
                                   AUDIO_MIXER_SLOT_SELECTION_MANUAL, AUDIO_MIXER_SYSTEM_SLOT_BGM);
    if (list)
        dir_list_free(list);
    return pushed;
}

void audio_driver_stop_menu_music(void)
{
    // The sound stays in its slot, so turning the music on again plays it from the start without
    // loading the file.
    audio_mixer_stop_stream(AUDIO_MIXER_SYSTEM_SLOT_BGM);
}
