// Format helpers shared by the Direct3D 11 and 12 drivers: the fallback lists used to pick a
// texture format the device supports, the pixel converter every texture upload goes through, and
// the mapping of a shader pass's declared format to a DXGI format.
#ifndef QV_GFX_DXGI_COMMON_H
#define QV_GFX_DXGI_COMMON_H

#include "dxgi/dxgi.h"

#include <string>

// The 16-bit layout of the menu's own frame buffer (A bits 0-3, R 4-7, G 8-11, B 12-15). Not a
// DXGI format: it is never given to the graphics API, always converted on upload.
#define DXGI_FORMAT_PRIVATE_A4R4G4B4 ((DXGI_FORMAT)1000)

// The zero-terminated list of formats to try, in order, for `format` (starting with the format
// itself when it is a real one), or null when the format has no list.
const DXGI_FORMAT *dxgi_format_fallbacks(DXGI_FORMAT format);

// Copies a width x height rectangle from src (src_format, src_pitch bytes per row) to dst
// (dst_format, dst_pitch), converting between the nine formats the converter knows: R8G8B8A8,
// R8, A8, B5G6R5, B5G5R5A1, B8G8R8A8, B8G8R8X8, B4G4R4A4 and the private A4R4G4B4. A pitch of 0
// means packed rows. Nothing is written for an unknown format, a null pointer, or a width or
// height of 0 or less.
void dxgi_convert_pixels(int width, int height, DXGI_FORMAT src_format, int src_pitch,
                         const void *src, DXGI_FORMAT dst_format, int dst_pitch, void *dst);

// The DXGI format of a shader pass's declared render-target format (the slang pass format
// numbers 1-30); DXGI_FORMAT_UNKNOWN for 0 and every other value.
DXGI_FORMAT pass_format_to_dxgi(int pass_format);

// The HLSL text of menu background program `id` (57 snowflake, 58 bokeh, 59 snow, 60 simple snow,
// 61 simple ribbon, 62 ribbon), with entries "VSMain" and "PSMain" and the stock constant block
// at b0. `quad` tells whether it reads POSITION and TEXCOORD of the frame quad (57-60) or only
// POSITION of the ribbon mesh (61, 62). False for any other id.
bool d3d_menu_program_text(unsigned id, std::string *text, bool *quad);

// The adapter a driver's GPU-index setting picks among `count`, in *index: the setting itself
// when it names one (and is below 16; true), else 0 with a warning (false). `tag` names the driver
// in the log ("D3D11").
bool dxgi_gpu_index_choose(int setting, unsigned count, const char *tag, int *index);

// The Direct3D drivers' input is the window's (input_driver_init_for_window,
// 4_platform/input/input_window.h).

#endif
