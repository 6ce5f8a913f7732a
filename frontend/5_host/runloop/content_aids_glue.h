// What the cheat manager and disk control get of the running core.
#ifndef QUORVANE_CONTENT_AIDS_GLUE_H
#define QUORVANE_CONTENT_AIDS_GLUE_H

// Points the cheat manager at the running core and loads the content's cheats.
void host_cheats_init(void);
void host_cheats_deinit(void);
void host_cheats_frame(void);

#endif
