// Task routines the dispatcher hands tasks to.
#pragma once

#include <cstdint>

// Declares routines that work on one emulation state record, passed by pointer so that they share
// it, plus a pixel conversion that takes plain values instead. The incomplete type is enough for
// these pointers; a source file that reads the record's fields needs its full definition.
struct hle_t;

void alist_process_audio(hle_t *hle);
void alist_process_audio_ge(hle_t *hle);
void alist_process_audio_bc(hle_t *hle);
void alist_process_naudio(hle_t *hle);
void alist_process_naudio_bk(hle_t *hle);
void alist_process_naudio_dk(hle_t *hle);
void alist_process_naudio_mp3(hle_t *hle);
void alist_process_naudio_cbfd(hle_t *hle);
void alist_process_nead_mk(hle_t *hle);
void alist_process_nead_sf(hle_t *hle);
void alist_process_nead_sfj(hle_t *hle);
void alist_process_nead_fz(hle_t *hle);
void alist_process_nead_wrjb(hle_t *hle);
void alist_process_nead_ys(hle_t *hle);
void alist_process_nead_1080(hle_t *hle);
void alist_process_nead_oot(hle_t *hle);
void alist_process_nead_mm(hle_t *hle);
void alist_process_nead_mmb(hle_t *hle);
void alist_process_nead_ac(hle_t *hle);
void alist_process_nead_mats(hle_t *hle);
void alist_process_nead_efz(hle_t *hle);

void cicx105_ucode(hle_t *hle);

void musyx_v1_task(hle_t *hle);
void musyx_v2_task(hle_t *hle);

void jpeg_decode_PS0(hle_t *hle);
void jpeg_decode_PS(hle_t *hle);
void jpeg_decode_OB(hle_t *hle);

// The two extra arguments give it a different type from the routines that take just the state, so
// it cannot share a function pointer or table with them.
void mp3_task(hle_t *hle, unsigned int index, uint32_t address);

void hvqm2_decode_sp1_task(hle_t *hle);

void resize_bilinear_task(hle_t *hle);
void decode_video_frame_task(hle_t *hle);
void fill_video_double_buffer_task(hle_t *hle);
// Signed 16-bit components can carry values outside 0 to 255. A 5551 pixel has 5 + 5 + 5 + 1 = 16
// bits, which leaves one bit for the 8-bit alpha.
uint16_t YCbCr_to_BGRA5551(int16_t Y, int16_t Cb, int16_t Cr, uint8_t alpha);

// The MP3 step's synthesis window, 66 rows of 16.
extern const int16_t DeWindowLUT[0x420];
