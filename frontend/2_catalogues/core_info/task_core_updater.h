// Core updater tasks against the cores server (the setting "core_updater_buildbot_cores_url"):
// the core list from its ".index-extended", downloading and installing one core (backed up first
// when asked), and updating every installed core whose library differs from the server's. A
// downloaded core replaces the installed one only when its CRC-32 is the one the index gives.
#ifndef TASKS_TASK_CORE_UPDATER_H
#define TASKS_TASK_CORE_UPDATER_H

#include <cstddef>
#include <cstdint>

#include <queues/task_queue.h>

struct core_updater_list_t;

// The largest answers taken from the cores server: its index of cores, and one core's archive.
#define CORE_UPDATER_LIST_MAX_BYTES (8u << 20)
#define CORE_UPDATER_CORE_MAX_BYTES (128u << 20)

queued_task *task_push_get_core_updater_list(core_updater_list_t *list, bool mute,
                                             bool refresh_menu);
queued_task *task_push_core_updater_download(core_updater_list_t *list, const char *filename,
                                             uint32_t crc, bool mute, bool auto_backup,
                                             size_t auto_backup_history_size,
                                             const char *path_dir_cores,
                                             const char *path_dir_core_assets);
void task_push_update_installed_cores(bool auto_backup, size_t auto_backup_history_size,
                                      const char *path_dir_cores, const char *path_dir_core_assets);
uint32_t core_updater_local_crc(const char *path);

#endif
