// The audio drivers: "xaudio" over XAudio2, and the "audio-thread" wrapper that runs another
// driver on a thread of its own for cores that produce sound when asked.
#ifndef QUORVANE_AUDIO_DRIVERS_H
#define QUORVANE_AUDIO_DRIVERS_H

#include "4_platform/audio/audio_driver.h"

extern const audio_driver audio_xa;
extern const audio_driver audio_null;
extern const audio_driver audio_thread;

// Creates the wrapped driver on a new audio thread (which then calls the core's audio callback
// over and over); false, with both outputs null, when the driver's init fails there.
bool audio_init_thread(const audio_driver **out_driver, void **out_data, const char *device,
                       unsigned out_rate, unsigned *new_rate, unsigned latency,
                       unsigned block_frames, const audio_driver *driver);

#endif
