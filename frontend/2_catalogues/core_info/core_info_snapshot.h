// What background tasks need of the core information list, copied when they are queued: the main
// thread may rebuild the list while a task runs on the worker.
#ifndef TASKS_CORE_INFO_SNAPSHOT_H
#define TASKS_CORE_INFO_SNAPSHOT_H

#include <cstddef>

struct string_list;

struct core_info_snapshot_core
{
    char *path;
    char *display_name;
    struct string_list *extensions;
    struct string_list *databases;
    bool database_match_archive_member;
};

struct core_info_snapshot
{
    core_info_snapshot_core *cores;
    size_t count;
    // The joined supported extensions of all cores; null when there is no list.
    char *all_ext;
};

// A copy of the current list (no cores and no extensions when there is none); null when memory
// runs out.
core_info_snapshot *core_info_snapshot_new(void);
void core_info_snapshot_free(core_info_snapshot *snap);
// An installed core supports the content's extension and lists the database.
bool core_info_snapshot_supports_content(const core_info_snapshot *snap, const char *database_path,
                                         const char *content_path);
// A core that takes archive members lists the database.
bool core_info_snapshot_match_archive_member(const core_info_snapshot *snap,
                                             const char *database_path);
// The core whose library is the same core as core_path, or null.
const core_info_snapshot_core *core_info_snapshot_find(const core_info_snapshot *snap,
                                                       const char *core_path);

#endif
