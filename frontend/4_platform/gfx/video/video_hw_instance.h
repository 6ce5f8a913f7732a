// A GL context and frame buffer of their own for a second instance of a core that renders through
// the hardware context (run-ahead's copy of the core). The context shares the frontend's objects;
// the instance draws into its own frame buffer while its context is current (entered around each
// of its calls), and a frame it shows is copied into the frontend's frame buffer, where the
// video driver finds the frames of the first instance.
#pragma once

#include <cstddef>
#include <cstdint>

struct video_hw_instance;

// Made with the frontend's context current: a context of the same configuration sharing its
// objects, with a frame buffer of width x height (and a depth, and stencil, buffer when asked);
// null when no context or frame buffer could be made (the reason is logged).
video_hw_instance *video_hw_instance_new(unsigned width, unsigned height, bool depth, bool stencil);
// Ends it (its objects go with its context); the frontend's context is current afterwards.
void video_hw_instance_free(video_hw_instance *inst);
// Makes the instance's context current, and the context that was current before it again.
// Entering an entered instance, or leaving one that is not, does nothing.
bool video_hw_instance_enter(video_hw_instance *inst);
void video_hw_instance_leave(video_hw_instance *inst);
// Whether the context current now is the one the instance was made beside (the frontend's
// context is made anew when the video driver starts again: an instance made beside the old one
// shares nothing with it).
bool video_hw_instance_beside_current(const video_hw_instance *inst);
// The instance's frame buffer (its "current framebuffer").
uintptr_t video_hw_instance_framebuffer(const video_hw_instance *inst);
// With the frontend's context current: copies the instance's picture into the frontend's
// current frame buffer (the one a first instance draws into).
bool video_hw_instance_copy_to_frontend(video_hw_instance *inst);
