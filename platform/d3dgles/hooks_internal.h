// What the device core and DXGI tell the test hooks.
#ifndef QV_D3DGLES_HOOKS_INTERNAL_H
#define QV_D3DGLES_HOOKS_INTERNAL_H

#include "d3dgles/d3dgles.h"

namespace qv_gles_internal
{

void read_environment_once();
bool capture_on();
// Counts a presented frame; *remove_now when the scheduled removal falls on it.
bool frame_presented(bool *remove_now);
void store_image(std::vector<uint8_t> &&rgba, UINT w, UINT h);
void record_resize(const qv_d3d_test::resize_call &call);
// Writes the captured image to QV_D3D_TEST_SHOT's path, when set.
void write_shot_file();

} // namespace qv_gles_internal

#endif
