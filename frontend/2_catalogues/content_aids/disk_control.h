// Disk control: the core's virtual disk tray, with the last inserted disk remembered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vantric.h>

#include "2_catalogues/content_aids/disk_index_file.h"

// Ties a core's disk callbacks to the record of the last inserted disk, in one object that every
// function here except disk_control_get works on through a pointer. The queries take that pointer
// as const, while the setters and the append, verify and save calls take it as mutable. Callbacks
// may come from the extended table or the basic one, but the object has room for the extended type
// alone.
struct disk_control_interface_t
{
    vexa_disk_control_ext_callback cb;
    // Held by value with its two 4096-byte path buffers, so this struct takes more than 8 KiB and
    // copying it copies the whole record.
    disk_index_file_t index_record;
    unsigned initial_num_images;
    bool record_enabled;
};

disk_control_interface_t *disk_control_get(void);

void disk_control_set_callback(disk_control_interface_t *dc,
                               const vexa_disk_control_ext_callback *cb);
// The basic record of seven operations.
void disk_control_set_basic_callback(disk_control_interface_t *dc,
                                     const vexa_disk_control_callback *cb);
bool disk_control_enabled(const disk_control_interface_t *dc);
bool disk_control_image_label_enabled(const disk_control_interface_t *dc);
bool disk_control_get_eject_state(const disk_control_interface_t *dc);
unsigned disk_control_get_num_images(const disk_control_interface_t *dc);
unsigned disk_control_get_image_index(const disk_control_interface_t *dc);
void disk_control_get_image_label(const disk_control_interface_t *dc, unsigned index, char *label,
                                  size_t len);
// With a const handle and no return value, whatever this produces leaves through `duration` and
// `out`.
void disk_control_get_index_label(const disk_control_interface_t *dc, unsigned num_images,
                                  unsigned index, bool success, unsigned *duration, char *out,
                                  size_t len);
bool disk_control_set_eject_state(disk_control_interface_t *dc, bool eject, bool verbose);
bool disk_control_set_index(disk_control_interface_t *dc, unsigned index, bool verbose);
bool disk_control_set_index_next(disk_control_interface_t *dc, bool verbose);
bool disk_control_set_index_prev(disk_control_interface_t *dc, bool verbose);
bool disk_control_append_image(disk_control_interface_t *dc, const char *path);
bool disk_control_set_initial(disk_control_interface_t *dc, const char *content_path,
                              const char *dir);
bool disk_control_verify_initial_index(disk_control_interface_t *dc, bool verbose);
bool disk_control_save_image_index(disk_control_interface_t *dc);
