/* Record layouts of the plug-in interface as both sides must compile them (x86-64: bool one
 * byte, size_t and pointers 64-bit, natural alignment). Shared by the C and the C++ test so
 * that each checks the same table at compile time and reports its own view at run time. */
#ifndef VANTRIC_HEADER_LAYOUT_TABLE_H
#define VANTRIC_HEADER_LAYOUT_TABLE_H

#include <vantric.h>

/* SIZE(record, bytes) */
#define VANTRIC_RECORD_SIZES(SIZE)                                                                 \
    SIZE(vexa_system_info, 32)                                                                     \
    SIZE(vexa_game_geometry, 20)                                                                   \
    SIZE(vexa_system_timing, 16)                                                                   \
    SIZE(vexa_system_av_info, 40)                                                                  \
    SIZE(vexa_game_info, 32)                                                                       \
    SIZE(vexa_game_info_ext, 80)                                                                   \
    SIZE(vexa_system_content_info_override, 16)                                                    \
    SIZE(vexa_variable, 16)                                                                        \
    SIZE(vexa_core_option_value, 16)                                                               \
    SIZE(vexa_core_option_definition, 2080)                                                        \
    SIZE(vexa_core_options_intl, 16)                                                               \
    SIZE(vexa_core_option_display, 16)                                                             \
    SIZE(vexa_input_descriptor, 24)                                                                \
    SIZE(vexa_controller_description, 16)                                                          \
    SIZE(vexa_controller_info, 16)                                                                 \
    SIZE(vexa_subsystem_memory_info, 16)                                                           \
    SIZE(vexa_subsystem_rom_info, 40)                                                              \
    SIZE(vexa_subsystem_info, 32)                                                                  \
    SIZE(vexa_log_callback, 8)                                                                     \
    SIZE(vexa_perf_counter, 40)                                                                    \
    SIZE(vexa_perf_callback, 56)                                                                   \
    SIZE(vexa_rumble_interface, 8)                                                                 \
    SIZE(vexa_sensor_interface, 16)                                                                \
    SIZE(vexa_led_interface, 8)                                                                    \
    SIZE(vexa_midi_interface, 40)                                                                  \
    SIZE(vexa_location_callback, 48)                                                               \
    SIZE(vexa_camera_callback, 64)                                                                 \
    SIZE(vexa_keyboard_callback, 8)                                                                \
    SIZE(vexa_frame_time_callback, 16)                                                             \
    SIZE(vexa_audio_callback, 16)                                                                  \
    SIZE(vexa_audio_buffer_status_callback, 8)                                                     \
    SIZE(vexa_disk_control_callback, 56)                                                           \
    SIZE(vexa_disk_control_ext_callback, 80)                                                       \
    SIZE(vexa_hw_render_callback, 64)                                                              \
    SIZE(vexa_framebuffer, 40)                                                                     \
    SIZE(vexa_memory_descriptor, 64)                                                               \
    SIZE(vexa_memory_map, 16)                                                                      \
    SIZE(vexa_message, 16)                                                                         \
    SIZE(vexa_message_ext, 32)                                                                     \
    SIZE(vexa_fastforwarding_override, 8)                                                          \
    SIZE(vexa_vfs_interface, 152)                                                                  \
    SIZE(vexa_vfs_interface_info, 16)

/* FIELD(record, member, offset) */
#define VANTRIC_RECORD_FIELDS(FIELD)                                                               \
    FIELD(vexa_system_info, valid_extensions, 16)                                                  \
    FIELD(vexa_system_info, need_fullpath, 24)                                                     \
    FIELD(vexa_system_info, block_extract, 25)                                                     \
    FIELD(vexa_game_geometry, aspect_ratio, 16)                                                    \
    FIELD(vexa_system_av_info, timing, 24)                                                         \
    FIELD(vexa_game_info, size, 16)                                                                \
    FIELD(vexa_game_info, meta, 24)                                                                \
    FIELD(vexa_game_info_ext, data, 56)                                                            \
    FIELD(vexa_game_info_ext, size, 64)                                                            \
    FIELD(vexa_game_info_ext, file_in_archive, 72)                                                 \
    FIELD(vexa_game_info_ext, persistent_data, 73)                                                 \
    FIELD(vexa_system_content_info_override, persistent_data, 9)                                   \
    FIELD(vexa_core_option_definition, values, 24)                                                 \
    FIELD(vexa_core_option_definition, default_value, 2072)                                        \
    FIELD(vexa_input_descriptor, description, 16)                                                  \
    FIELD(vexa_subsystem_rom_info, required, 18)                                                   \
    FIELD(vexa_subsystem_rom_info, memory, 24)                                                     \
    FIELD(vexa_subsystem_rom_info, num_memory, 32)                                                 \
    FIELD(vexa_subsystem_info, num_roms, 24)                                                       \
    FIELD(vexa_subsystem_info, id, 28)                                                             \
    FIELD(vexa_perf_counter, call_cnt, 24)                                                         \
    FIELD(vexa_perf_counter, registered, 32)                                                       \
    FIELD(vexa_perf_callback, perf_log, 48)                                                        \
    FIELD(vexa_location_callback, initialized, 32)                                                 \
    FIELD(vexa_camera_callback, width, 8)                                                          \
    FIELD(vexa_camera_callback, start, 16)                                                         \
    FIELD(vexa_camera_callback, frame_raw_framebuffer, 32)                                         \
    FIELD(vexa_camera_callback, deinitialized, 56)                                                 \
    FIELD(vexa_frame_time_callback, reference, 8)                                                  \
    FIELD(vexa_disk_control_ext_callback, add_image_index, 48)                                     \
    FIELD(vexa_disk_control_ext_callback, get_image_label, 72)                                     \
    FIELD(vexa_hw_render_callback, context_reset, 8)                                               \
    FIELD(vexa_hw_render_callback, get_proc_address, 24)                                           \
    FIELD(vexa_hw_render_callback, depth, 32)                                                      \
    FIELD(vexa_hw_render_callback, stencil, 33)                                                    \
    FIELD(vexa_hw_render_callback, bottom_left_origin, 34)                                         \
    FIELD(vexa_hw_render_callback, version_major, 36)                                              \
    FIELD(vexa_hw_render_callback, version_minor, 40)                                              \
    FIELD(vexa_hw_render_callback, cache_context, 44)                                              \
    FIELD(vexa_hw_render_callback, context_destroy, 48)                                            \
    FIELD(vexa_hw_render_callback, debug_context, 56)                                              \
    FIELD(vexa_memory_descriptor, ptr, 8)                                                          \
    FIELD(vexa_memory_descriptor, offset, 16)                                                      \
    FIELD(vexa_memory_descriptor, start, 24)                                                       \
    FIELD(vexa_memory_descriptor, select, 32)                                                      \
    FIELD(vexa_memory_descriptor, disconnect, 40)                                                  \
    FIELD(vexa_memory_descriptor, len, 48)                                                         \
    FIELD(vexa_memory_descriptor, addrspace, 56)                                                   \
    FIELD(vexa_memory_map, num_descriptors, 8)                                                     \
    FIELD(vexa_message, frames, 8)                                                                 \
    FIELD(vexa_message_ext, duration, 8)                                                           \
    FIELD(vexa_message_ext, priority, 12)                                                          \
    FIELD(vexa_message_ext, level, 16)                                                             \
    FIELD(vexa_message_ext, target, 20)                                                            \
    FIELD(vexa_message_ext, type, 24)                                                              \
    FIELD(vexa_message_ext, progress, 28)                                                          \
    FIELD(vexa_fastforwarding_override, fastforward, 4)                                            \
    FIELD(vexa_fastforwarding_override, inhibit_toggle, 6)                                         \
    FIELD(vexa_framebuffer, pitch, 16)                                                             \
    FIELD(vexa_framebuffer, format, 24)                                                            \
    FIELD(vexa_framebuffer, memory_flags, 32)                                                      \
    FIELD(vexa_vfs_interface, get_path, 0)                                                         \
    FIELD(vexa_vfs_interface, open, 8)                                                             \
    FIELD(vexa_vfs_interface, read, 48)                                                            \
    FIELD(vexa_vfs_interface, truncate, 88)                                                        \
    FIELD(vexa_vfs_interface, stat, 96)                                                            \
    FIELD(vexa_vfs_interface, opendir, 112)                                                        \
    FIELD(vexa_vfs_interface, closedir, 144)                                                       \
    FIELD(vexa_vfs_interface_info, iface, 8)

/* One row of a layout as a compiler sees it, used for sizes and for offsets alike. The rows are
   made by passing a macro to VANTRIC_RECORD_SIZES or VANTRIC_RECORD_FIELDS, which applies it to
   each row in turn. A row added to either table therefore reaches the compile-time checks and the
   run-time lists of both units together, with no second list to keep in step. The struct itself
   crosses from C to C++, so it keeps to two plain members that both languages lay out alike: a
   pointer and a size_t, 16 bytes in all on x86-64. */
struct vantric_layout_entry
{
    /* Text made from the table row by the # operator: "vexa_game_info" in a size row,
       "vexa_game_info.size" in an offset row. The C unit writes struct only inside sizeof and
       offsetof, never in this text, so both units produce the same string for the same row. It
       points to a string literal, which lives as long as the program and must not be freed or
       written to. The test compares it by content to make sure that row i is the same row on both
       sides before its number means anything. */
    const char *name;
    /* Bytes in both uses: a sizeof result in a size row, an offsetof result in an offset row. The
       row does not say which, so the reader has to know which list it came from. Zero is a proper
       value for an offset, as for vexa_vfs_interface.get_path, and does not mean an empty row.
       Sizes include tail padding: in vexa_system_info block_extract is at 25 and, as a one-byte
       bool, ends at 26, but the record holds 8-byte pointers and is rounded up to a multiple of 8,
       giving 32. */
    size_t value;
};

#ifdef __cplusplus
/* The functions are defined in a file compiled as C, where their symbols are not mangled. Without
   C linkage here the C++ test would look for mangled names and fail to link. The guard is needed
   because a C compiler does not accept extern "C", and the C unit includes this header too, which
   lets the compiler check each definition against its prototype. The struct above can stay outside
   the block, since linkage concerns the functions and not the layout of the type. */
extern "C"
{
#endif
    /* The C translation unit's view: record sizes, then member offsets, in table order. */
    const struct vantric_layout_entry *vantric_c_sizes(size_t *count);
    /* Works like vantric_c_sizes: the number of rows is written through count, which must point to
       a size_t, and the result is a constant array that the caller only reads. Entry i belongs to
       the i-th FIELD row, so the first is "vexa_system_info.valid_extensions" with 16. The rows
       cover chosen members, not whole records: vexa_system_info has rows at 16, 24 and 25 but none
       for its first 16 bytes. The list is therefore no map of a record, and its length is
       unrelated to that of the size list. */
    const struct vantric_layout_entry *vantric_c_offsets(size_t *count);
    /* Scalars as the C compiler sees them: sizeof(bool), sizeof(size_t), sizeof(enum ...). */
    size_t vantric_c_scalar_size(const char *what);
    /* The stringified entry-point list, as C expands it. */
    const char *const *vantric_c_entry_points(size_t *count);
#ifdef __cplusplus
}
#endif

#endif
