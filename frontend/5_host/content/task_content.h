// Content loading: the load requests that restart the frontend for new content, the global
// content state, and content_init, which turns the content path (or a subsystem's content) into
// what the core's load-game entry point receives.
#ifndef TASKS_TASK_CONTENT_H
#define TASKS_TASK_CONTENT_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "1_base/services/core_types.h"

struct string_list;

// A content load request. The caller owns it; the loaders only read it, except that they store
// the default environment callback into it when it has none.
struct content_load_info
{
    int argc;
    char **argv;
    bool (*environ_get)(int *argc, char *argv[], void *args, void *params_data);
    void *args;
};

// How the core wants the files of one extension (set with SET_CONTENT_INFO_OVERRIDE).
struct content_file_override
{
    char *ext;
    bool need_fullpath;
    bool persistent_data;
};

// One content file of the current load.
struct content_file_info
{
    char *full_path;
    char *archive_path;
    char *archive_file;
    char *dir;
    char *name;
    char *ext;
    char *meta;
    void *data;
    size_t size;
    bool file_in_archive;
    bool persistent_data;
};

// The files of one load. Files this load created (extracted members, cache copies) are listed in
// temporary; they live in private folders of this load (temp_dirs, made with mkdtemp), so that no
// file of the user is ever overwritten or deleted. Files and folders go when the list is freed.
struct content_file_list
{
    content_file_info *entries;
    struct string_list *temporary;
    struct string_list *temp_dirs;
    vexa_game_info *game_info;
    vexa_game_info_ext *game_info_ext;
    size_t count;
};

// Bits of a path list element's attribute.
enum content_path_bits
{
    CONTENT_BIT_BLOCK_EXTRACT = 1u << 0,
    CONTENT_BIT_NEED_FULLPATH = 1u << 1,
    CONTENT_BIT_REQUIRED = 1u << 2,
    CONTENT_BIT_PERSISTENT = 1u << 3
};

#define CONTENT_PENDING_SUBSYSTEM_MAX 10
// The most a content file (or archive member) read into memory for a core may hold; cores that
// take larger content ask for its path instead.
#define CONTENT_MAX_IN_MEMORY_SIZE (512ull * 1024 * 1024)

// The one record of the loaded content, with what the command line and the menu ask of the next
// load. The core's "runs without content" declaration is the environment state's supports_no_game.
struct content_state_t
{
    // The subsystem a multi-content load is being prepared for (chosen in the menu; cleared by
    // loading a core and by closing content): pending_subsystem_rom_num of its roms are named.
    char pending_subsystem_ident[255];
    char *pending_subsystem_roms[10];
    unsigned pending_subsystem_rom_num;
    unsigned pending_subsystem_id;
    bool pending_subsystem_init;
    // The core type the command line named (has_set_core) for the next start.
    enum core_type explicit_core_type;
    bool has_set_core;
    // The last start could not bring up the asked-for core and content and runs without them.
    bool init_fell_back_to_dummy;
    // The command line's save RAM, patch and configuration choices for the content it loads.
    bool sram_load_disabled;
    bool ups_pref;
    bool bps_pref;
    bool ips_pref;
    bool patch_blocked;
    bool block_config_read;
    content_file_override *overrides;
    size_t override_count;
    content_file_list *file_list;
    int subsystem_content_count;
    int subsystem_id;
    uint32_t crc;
    char subsystem_ident[255];
    char pending_crc_path[4096];
    // The label of the playlist entry being loaded (kept for the history entry).
    char pending_label[8192];
    bool is_inited;
    bool pending_crc;
};

content_state_t *content_state_get_ptr(void);

// The five loaders.
bool content_load_with_current_core(content_load_info *info, bool pending_quick_menu);
bool content_load_with_core(const char *core_path, const char *content_path,
                            content_load_info *info);
bool content_load_from_playlist(const char *core_path, const char *content_path, const char *label);
bool content_start_contentless_core(content_load_info *info);
bool content_restart_without_content(content_load_info *info);

void content_set_subsystem(unsigned index);
bool content_set_subsystem_by_name(const char *ident);

// The content CRC-32; a plain file's CRC is computed at the first call.
uint32_t content_get_crc(void);

// The argument vector of a restart built from a filled environment record: "quorvane", the
// content path or "--menu", the pairs -s, -S, -c and -L for the fields that are set, and -v when
// verbose. At most 32 strings, each an owned copy; returns their count.
struct content_environment_params;
int content_load_build_argv(const content_environment_params *env, char *argv[32]);

// Loads the content into the core (called by the core's initialisation).
bool content_init(void);
// The notice of the last content_init that failed ("" when it did not fail): what failed, then why
// as its log said it. A start that ends for want of its content says it whatever the log's
// verbosity, and the on-screen notice of a load from the menu is this text.
const char *content_last_error(void);
// The core's initialisation of its content: the save RAM list, content_init, the last state slot,
// the save RAM files, the automatic state and netplay.
struct settings_t;
struct frontend_state_t;
bool core_load_content(settings_t *settings, frontend_state_t *st);
// What loading content asks of the run loop's start-up, which installs it
// (frontend_lifecycle_install; a member left out: a load that brings the frontend up anew fails,
// the others do nothing).
struct content_lifecycle_hooks
{
    // The frontend goes down and comes up anew on these arguments (the new core and content),
    // with the pending subsystem started and the history, the shown state and the aspect ratio
    // set up for them; false when it came up on nothing.
    bool (*restart)(int argc, char *argv[]);
    // The task queue made ready for the content.
    void (*task_queue_init)(void);
    // The core PATH_CORE names replaces the running one (its information is read).
    void (*load_core)(void);
    // Netplay starts when it was enabled (the content is loaded).
    void (*netplay_start)(void);
};
void content_set_lifecycle_hooks(const content_lifecycle_hooks *hooks);
// What the main deinitialisation does to the content state: the file list goes (its temporary
// files are deleted), the CRC is forgotten and the flags are cleared.
void content_deinit(void);
bool content_is_inited(void);
// The extended information answered to GET_GAME_INFO_EXT, null without a file list.
const vexa_game_info_ext *content_game_info_ext(void);
size_t content_game_info_count(const core_load_game_info *info);

bool content_file_override_set(const void *overrides);
void content_file_override_free(void);

content_file_list *content_file_list_init(size_t count);
void content_file_list_free(content_file_list *list);
// Takes ownership of data (freed with the list, or at once on failure).
bool content_file_list_set_info(content_file_list *list, const char *path, void *data, size_t size,
                                bool persistent, size_t idx);
void content_file_list_free_nonpersistent_data(content_file_list *list);

// Tells run-ahead whether content is loaded and restarts the frontend for a new configuration
// file (frontend_wire() calls it).
void content_install(void);

#endif
