// The machine's audio output: game samples resampled to 44,100 Hz stereo for the frontend.
#pragma once

#include <cstddef>
#include <cstdint>

void init_audio_vantric(uint32_t max_audio_frames);
void deinit_audio_vantric(void);
void set_audio_format_via_vantric(void *user_data, unsigned int frequency, unsigned int bits);
void push_audio_samples_via_vantric(void *user_data, const void *buffer, size_t size);

// The game's current sample rate.
extern int GameFreq;
