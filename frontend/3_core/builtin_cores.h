// Cores compiled into the frontend, bound through the same entry-point table as a library core.
#ifndef QUORVANE_BUILTIN_CORES_H
#define QUORVANE_BUILTIN_CORES_H

#include "1_base/services/core_types.h"

bool builtin_core_bind(enum core_type type, core_entry_points *core);
bool builtin_image_viewer_bind(core_entry_points *core);
// The image viewer's next index for newly pressed buttons (joypad bit ids), or -1 for no move.
int image_viewer_move(int index, int count, uint16_t pressed, bool slideshow_step);
// The dummy core's frame is 320 x 240 unless the menu driver the settings name wants another
// width under its menu; the menu drivers' registry registers the query (0: no preference).
void builtin_core_set_frame_width_query(unsigned (*query)(void));

#endif
