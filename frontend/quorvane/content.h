// Content loading into the core, save RAM files and the save-state container.
#ifndef QUORVANE_CONTENT_H
#define QUORVANE_CONTENT_H

#include <cstddef>
#include <cstdint>

#include "quorvane/core_types.h"

// A content load request; environ_get fills an argument vector (the platform's launch arguments).
struct content_load_info
{
    int argc;
    char **argv;
    bool (*environ_get)(int *argc, char *argv[], void *args, void *params_data);
    void *args;
};

bool content_load_with_current_core(content_load_info *info, void *unused, bool quick_menu);
bool content_restart_without_content(content_load_info *info);
bool content_init(void);
bool content_is_inited(void);
void content_deinit(void);
const void *content_game_info_ext(void);
bool content_file_override_set(const void *overrides);
void content_file_override_free(void);
size_t content_game_info_count(const core_load_game_info *info);
void runtime_log_flush_current(void);

// Save RAM.
bool content_load_ram_file(size_t index);
bool content_save_files(bool use_sram);

// Save-state container.
size_t content_state_container_size(void);
bool content_serialize_state(void *buffer, size_t size);
void *content_serialize_state_alloc(size_t *size);
bool content_deserialize_state(const void *buffer, size_t size);

// Save-state files (written at once, to a temporary name renamed into place).
bool content_load_state(const char *path, bool automatic);
bool task_push_save_state(const char *path, void *data, size_t size, bool automatic);
bool task_push_load_and_save_state(const char *path, void *data, size_t size, bool automatic);
bool task_push_undo_save_state(const char *path, void *data, size_t size);
bool content_undo_load_state(void);
void content_reset_savestate_backups(void);
bool task_save_state_in_progress(void);
bool content_undo_load_has_data(void);
bool content_undo_save_has_data(void);
const char *content_undo_save_path(void);
void *content_undo_save_data(size_t *size);

// Writes a whole file through a temporary name renamed into place; false on any error.
bool content_write_file_atomic(const char *path, const void *data, size_t size);

#endif
