// The audio mixer: short sounds decoded once into float stereo at the output rate, played by up
// to 8 voices over the core's audio, in 21 slots (0-15 the user's files, 16-20 the menu sounds).
// Only WAV is decoded. One lock keeps the voices and slots consistent between the audio flush
// (which may run on the audio thread) and the menu's actions.
#ifndef QUORVANE_AUDIO_MIXER_H
#define QUORVANE_AUDIO_MIXER_H

#include <cstddef>
#include <cstdint>

#define AUDIO_MIXER_MAX_VOICES 8u
#define AUDIO_MIXER_MAX_STREAMS 16u
#define AUDIO_MIXER_MAX_SYSTEM_STREAMS 21u

struct queued_task;

enum audio_mixer_type
{
    AUDIO_MIXER_TYPE_NONE = 0,
    AUDIO_MIXER_TYPE_WAV
};

enum audio_mixer_stop_reason
{
    AUDIO_MIXER_SOUND_FINISHED = 0,
    AUDIO_MIXER_SOUND_STOPPED,
    AUDIO_MIXER_SOUND_REPEATED
};

enum audio_mixer_stream_type
{
    AUDIO_STREAM_TYPE_NONE = 0,
    AUDIO_STREAM_TYPE_USER,
    AUDIO_STREAM_TYPE_SYSTEM
};

enum audio_mixer_format
{
    AUDIO_MIXER_FORMAT_NONE = 0,
    AUDIO_MIXER_FORMAT_WAV,
    AUDIO_MIXER_FORMAT_OGG,
    AUDIO_MIXER_FORMAT_MOD,
    AUDIO_MIXER_FORMAT_FLAC,
    AUDIO_MIXER_FORMAT_MP3
};

enum audio_mixer_state
{
    AUDIO_STREAM_STATE_NONE = 0,
    AUDIO_STREAM_STATE_STOPPED,
    AUDIO_STREAM_STATE_PLAYING,
    AUDIO_STREAM_STATE_PLAYING_LOOPED,
    AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL
};

enum audio_mixer_slot_selection
{
    AUDIO_MIXER_SLOT_SELECTION_AUTOMATIC = 0,
    AUDIO_MIXER_SLOT_SELECTION_MANUAL
};

// Slots of the menu sounds.
enum
{
    AUDIO_MIXER_SYSTEM_SLOT_OK = 16,
    AUDIO_MIXER_SYSTEM_SLOT_CANCEL,
    AUDIO_MIXER_SYSTEM_SLOT_NOTICE,
    AUDIO_MIXER_SYSTEM_SLOT_BGM,
    AUDIO_MIXER_SYSTEM_SLOT_ACHIEVEMENT_UNLOCK
};

struct audio_mixer_sound_t
{
    int type;
    float *samples; // interleaved stereo, 16-byte aligned
    size_t frames;
};

typedef void (*audio_mixer_stop_cb_t)(audio_mixer_sound_t *sound, unsigned reason);

struct audio_mixer_voice_t
{
    size_t position; // in samples
    audio_mixer_sound_t *sound;
    audio_mixer_stop_cb_t stop_cb;
    int type;
    float volume;
    bool repeat;
};

struct audio_mixer_stream_params_t
{
    const void *buf;
    const char *basename;
    size_t bufsize;
    unsigned slot_selection_idx;
    int slot_selection_type;
    int stream_type;
    float volume;
    int type; // audio_mixer_format
    int state;
    audio_mixer_stop_cb_t cb;
};

// What one slot holds, copied out under the lock.
struct audio_mixer_slot_info_t
{
    bool has_sound;
    bool playing;
    size_t frames;
    float volume;
    int stream_type;
    int type;
    int state;
    char name[256];
};

// Decoding and mixing.
audio_mixer_sound_t *audio_mixer_load_wav(const void *buf, size_t size);
void audio_mixer_destroy(audio_mixer_sound_t *sound);
void audio_mixer_mix(float *out, size_t frames, float volume, bool override);

// The mixer as the audio layer sees it.
void audio_mixer_set_output_rate(unsigned rate);
unsigned audio_mixer_get_output_rate(void);
bool audio_mixer_is_active(void);
void audio_mixer_set_active(bool active);
void audio_mixer_voices_reset(void);
// Stops and removes every slot and frees the voices.
void audio_mixer_deinit(void);

// Slots.
bool audio_driver_mixer_add_stream(const audio_mixer_stream_params_t *params);
void audio_mixer_play_stream(unsigned slot, int state);
void audio_mixer_stop_stream(unsigned slot);
void audio_mixer_remove_stream(unsigned slot);
// What runs when the slot's sound ends or is stopped (taken by the next play).
void audio_mixer_set_stream_stop_cb(unsigned slot, audio_mixer_stop_cb_t cb);
void audio_mixer_set_stream_volume(unsigned slot, float volume);
bool audio_mixer_slot_info(unsigned slot, audio_mixer_slot_info_t *info);
void audio_mixer_on_stop_remove(audio_mixer_sound_t *sound, unsigned reason);
void audio_mixer_on_stop_keep(audio_mixer_sound_t *sound, unsigned reason);
void audio_mixer_on_stop_play_next(audio_mixer_sound_t *sound, unsigned reason);
void audio_mixer_play_menu_music(queued_task *task, void *task_data, void *user_data,
                                 const char *error);
bool audio_mixer_extension_supported(const char *ext);
void audio_driver_load_menu_sounds(void);
// The menu music setting: plays the menu music looped (loading it first when it is not loaded),
// true when it plays or its load started; stopping keeps it loaded.
bool audio_driver_play_menu_music(void);
void audio_driver_stop_menu_music(void);

// Loading sound files in the background.
typedef void (*audio_mixer_load_cb_t)(queued_task *task, void *task_data, void *user_data,
                                      const char *error);
bool audio_mixer_task_push_load_and_play(const char *path);
bool audio_mixer_task_push_load(const char *path, audio_mixer_load_cb_t cb, bool system,
                                int slot_selection, unsigned slot);
bool audio_mixer_task_file_loaded(queued_task *task);

#endif
