// The plug-in glue's services to the rest of the core.
#pragma once

#include <cstddef>
#include <cstdint>

#include "RendererHost.h"
#include "backends/backends.h"
#include "custom/frontend_callbacks.h"
#include "main/host.h"
#include "vantric.h"

extern vexa_environment_t environ_cb;
extern vexa_input_state_t input_cb;
extern vexa_input_poll_t poll_cb;
extern vexa_audio_sample_batch_t audio_batch_cb;
extern vexa_video_refresh_t video_cb;
extern struct vexa_rumble_interface rumble;

// The output size and aspect (not part of the library's exported entry points: exports.map names
// those one by one; the tests' shared library of the machine gives them to the tests).
extern uint32_t vexa_screen_width;
extern uint32_t vexa_screen_height;
extern float vexa_screen_aspect;
extern uint32_t EnableThreadedRenderer;
extern uint32_t EnableFrameDuping;

// The frontend's system directory, or null when it answers none.
const char *vexa_system_directory(void);
// The 64DD disk image path recorded at load, or null.
const char *vexa_dd_disk_path(void);
// Loads a 64DD disk image, preferring the image's save file (the image with the sectors the
// game wrote) when one exists; 0 on success.
int vexa_dd_open_disk(file_storage *fstorage, const char *path);
// The save file of a 64DD disk image.
void vexa_dd_save_path(const char *image_path, char *out, size_t size);

// Disk storage whose save writes the whole image to the disk's save file.
extern const storage_backend_interface g_idd_disk_storage;

// The renderer presented a frame in the frontend's hardware framebuffer: vexa_run hands it on.
void vantric_swap_buffers(void);

// The record through which the machine reaches the glue; vexa_init hands it to the machine.
const machine_host *kolvinar_glue_host(void);
// The record through which the renderer and its GL back end reach the glue; vexa_init hands it to
// the renderer.
const renderer_host *kolvinar_glue_renderer_host(void);
// The frontend's callbacks for the machine's input and audio back ends; vexa_init hands them on.
const backends_frontend *kolvinar_glue_backends_frontend(void);

uint32_t get_vexa_screen_width(void);
uint32_t get_vexa_screen_height(void);
