// Core backups: a compressed copy of an installed core library (pruned to a limit for automatic
// backups), and restoring a backup or installing a core library file over the installed core.
#ifndef TASKS_TASK_CORE_BACKUP_H
#define TASKS_TASK_CORE_BACKUP_H

#include <cstddef>
#include <cstdint>

#include <queues/task_queue.h>

queued_task *task_push_core_backup(const char *core_path, const char *core_display_name,
                                   uint32_t core_crc, unsigned backup_mode,
                                   size_t auto_backup_history_size, const char *dir_core_assets,
                                   bool mute);
// A restore over the core that runs closes its content first (close_content, which the caller
// gives) and sets *core_loaded.
bool task_push_core_restore(const char *backup_path, const char *dir_cores, bool *core_loaded,
                            void (*close_content)(void));

// True while a backup or restore of a core of this library's file name is queued or running.
bool task_core_backup_in_progress(const char *core_path);

#endif
