// The image-load task: reads an image file without blocking, then decodes it a little at a time
// (each step bounded by one video frame) and hands the decoded image to the caller's completion.
#ifndef TASKS_TASK_IMAGE_H
#define TASKS_TASK_IMAGE_H

#include <queues/task_queue.h>

#include <cstddef>
#include <cstdint>

// The largest image the task decodes: each side, and the pixels in all (an 8K picture fits).
#define IMAGE_TASK_MAX_SIDE 8192u
#define IMAGE_TASK_MAX_PIXELS ((uint64_t)8192 * 4320)

struct texture_image;

// The completion receives a new texture_image (null when decoding failed), which it owns with its
// pixels. With supports_rgba the pixels come in RGBA order (red in the low byte) and the image's
// supports_rgba is set; otherwise in ARGB order.
bool task_push_image_load(const char *path, bool supports_rgba, unsigned upscale_threshold,
                          task_callback_t cb, void *user_data);

// Nearest-neighbour upscale by a whole factor; false for a factor of 0 or an empty source.
bool image_texture_upscale(unsigned scale, const texture_image *source, texture_image *destination);
// The factor an image of this size is scaled up by for the threshold (1 = none); bounded so that
// neither side goes beyond 4096 pixels.
unsigned image_upscale_factor(unsigned width, unsigned height, unsigned threshold);

// The width and height an image file's header declares (type: IMAGE_TYPE_*); false when the
// header is not there or not of that type.
bool image_header_dimensions(int type, const uint8_t *bytes, size_t len, unsigned *width,
                             unsigned *height);
// Whether the task decodes an image of that size.
bool image_dimensions_allowed(unsigned width, unsigned height);

#endif
