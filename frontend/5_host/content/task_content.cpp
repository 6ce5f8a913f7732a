// Content loading: load requests, the content state and the hand-over of the content files to
// the core.
#include "5_host/content/task_content.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include <zlib.h>

#include <compat/strl.h>
#include <file/archive_file.h>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <queues/task_queue.h>
#include <streams/file_stream.h>
#include <string/stdstring.h>
#include <winrt/storage/app_dirs.h>
#include <winrt/storage/vfs_uwp.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "1_base/services/ui_notice.h"
#include "2_catalogues/content_aids/patch.h"
#include "2_catalogues/core_info/core_info.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/cheevos/cheevos_load.h"
#include "5_host/content/content_playlists.h"
#include "5_host/state/runahead.h"
#include "5_host/state/savestate_cmd.h"
#include "5_host/state/task_save.h"

namespace
{

// The one content state of the process, which the functions below share. It owns file_list and the
// overrides array. pending_label is set by the request functions and read when the history entry
// is written; crc, pending_crc and pending_crc_path work together so that hashing a plain file can
// wait until content_get_crc asks.
content_state_t content_st;

// The snapshot of settings and flags that one load works from.
struct content_load_params
{
    // The six strings are private copies made by dup_or_null, null when the source is empty, and
    // params_free releases them. Readers must therefore test for null or use string_is_empty.
    char *ips_name;
    char *bps_name;
    char *ups_name;
    char *valid_extensions;
    char *cache_directory;
    char *system_directory;
    // Borrowed from the core system, not copied: params_free forgets the pointer without freeing
    // it, and it must not be used once the core's subsystem table is gone.
    const vexa_subsystem_info *subsystems;
    unsigned subsystem_count;
    bool block_extract;
    bool need_fullpath;
    bool set_supports_no_game_enable;
    bool is_ips_pref;
    bool is_bps_pref;
    bool is_ups_pref;
    bool patch_is_blocked;
    bool check_firmware_before_loading;
};

// A failure of content_init: one of the catalogue ids, or a text made on the spot; and what the
// core logged as its error while it refused the content.
struct content_error
{
    uint32_t id;
    char text[1024];
    char core_said[512];
    // Both flags may be set at once. With both, the notice reads "message: detail"; with the id
    // alone, the detail comes from core_said if that holds anything; with neither, content_init
    // fails without a log line or a notice.
    bool has_id;
    bool has_text;
};

char *dup_or_null(const char *text)
{
    // Null and empty both come back as null, so one test covers "not configured". The result is
    // the caller's to free.
    return string_is_empty(text) ? nullptr : strdup(text);
}

void params_free(content_load_params *p)
{
    std::free(p->ips_name);
    std::free(p->bps_name);
    std::free(p->ups_name);
    std::free(p->valid_extensions);
    std::free(p->cache_directory);
    std::free(p->system_directory);
    // Zeroing drops the freed pointers as well, so a second call does no harm and the struct can
    // be filled again.
    std::memset(p, 0, sizeof(*p));
}

void params_fill_firmware(content_load_params *p)
{
    // Sets two fields and leaves the others as they are, so that content_firmware_blocks can run
    // the check without a full snapshot. system_directory is overwritten without being freed: the
    // struct must be zeroed before this runs.
    settings_t *settings = host_settings();
    p->system_directory = dup_or_null(settings->paths.system_directory);
    p->check_firmware_before_loading = settings->bools.check_firmware_before_loading;
}

void params_fill(content_load_params *p)
{
    content_state_t *cst = content_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    core_system_t *sys = core_system_get();
    // The struct counts as uninitialised here. Strings it already owned would be lost, so call
    // params_free before filling the same struct again.
    std::memset(p, 0, sizeof(*p));
    p->ips_name = dup_or_null(st->globals.name_ips);
    p->bps_name = dup_or_null(st->globals.name_bps);
    p->ups_name = dup_or_null(st->globals.name_ups);
    p->valid_extensions = dup_or_null(sys->info.valid_extensions);
    p->cache_directory = dup_or_null(settings->paths.cache_directory);
    params_fill_firmware(p);
    p->subsystems = sys->subsystems;
    p->subsystem_count = sys->num_subsystems;
    p->block_extract = sys->info.block_extract;
    p->need_fullpath = sys->info.need_fullpath;
    p->set_supports_no_game_enable = settings->bools.core_set_supports_no_game_enable;
    p->is_ips_pref = cst->ips_pref;
    p->is_bps_pref = cst->bps_pref;
    p->is_ups_pref = cst->ups_pref;
    p->patch_is_blocked = cst->patch_blocked;
}

bool core_does_not_need_content(void)
{
    // The answer comes from what the running core declared through its environment, so it changes
    // with the core. It decides whether a missing path is an error and whether a load without
    // content counts for the notices.
    return core_env_get()->supports_no_game;
}

// ---------------------------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------------------------

// True when the load must not go on: a firmware file that is not optional is missing and the
// setting asks for the check.
bool content_check_firmware(const content_load_params *p)
{
    frontend_state_t *st = frontend_state_get_ptr();
    core_info_t *current = core_info_get_current_core();
    // With no core information there is no firmware list to compare with, so the load goes on.
    if (!current)
        return false;
    char dir[PATH_MAX_LENGTH];
    if (!string_is_empty(p->system_directory))
        strlcpy_vexa__(dir, p->system_directory, sizeof(dir));
    else
    {
        // Without a system directory, firmware is looked for beside the content.
        // "/g/a/set.zip#x.bin" is cut at the archive delimiter to "/g/a/set.zip" and then after
        // the last slash to "/g/a/". A path without a slash, which includes an empty one, gives
        // ".".
        strlcpy_vexa__(dir, st->path_content, sizeof(dir));
        if (std::strlen(dir) >= 2)
        {
            char *delim = (char *)path_get_archive_delim(dir);
            if (delim)
                *delim = '\0';
        }
        char *sep = nullptr;
        for (char *c = dir; *c; c++)
            if (path_char_is_slash(*c))
                sep = c;
        if (sep)
            sep[1] = '\0';
        else
            strlcpy_vexa__(dir, ".", sizeof(dir));
    }
    log_info("[CONTENT LOAD]: Updating firmware status for: %s on %s\n",
             current->path ? current->path : "", dir);
    // The flag is cleared before the list is examined, so that a file found missing for an earlier
    // core does not stay reported for this one.
    frontend_state_ctl(STATE_CTL_UNSET_MISSING_FIRMWARE, nullptr);
    core_info_list_t *list = nullptr;
    core_info_get_list(&list);
    bool missing = false;
    if (list)
        core_info_list_update_missing_firmware(list, current->path, dir, &missing);
    if (missing)
        frontend_state_ctl(STATE_CTL_SET_MISSING_FIRMWARE, nullptr);
    // The missing-firmware flag above is set whatever the setting says. The setting decides
    // whether the finding also stops the load, so with it off the user's content starts and the
    // flag still tells the rest of the frontend.
    if (missing && p->check_firmware_before_loading)
    {
        const char *text = msg_text_get(MSG_ID_FIRMWARE_FILES_MISSING);
        osd_msg_push(text, 100, 500, true, nullptr, 0, 0);
        log_info("[CONTENT LOAD]: Load content blocked. Reason: %s\n", text);
        return true;
    }
    return false;
}

bool content_firmware_blocks(void)
{
    // The request functions call this before the restart, when no full snapshot exists yet. The
    // struct is zeroed, then given the two fields the check reads; params_free copes with the
    // strings that stayed null.
    content_load_params p;
    std::memset(&p, 0, sizeof(p));
    params_fill_firmware(&p);
    bool blocked = content_check_firmware(&p);
    params_free(&p);
    return blocked;
}

void free_built_argv(char *argv[32])
{
    // Runs over all 32 slots instead of a count: unused ones are null, which free ignores. The
    // vector must therefore have been zeroed, as content_load_build_argv does and as the
    // initialiser in content_load_reinit does when nothing is built.
    for (int i = 0; i < 32; i++)
    {
        std::free(argv[i]);
        argv[i] = nullptr;
    }
}

// Set by content_set_lifecycle_hooks. An entry may be null and is tested before use; without the
// restart hook content_load_reinit fails, while the others are simply passed over.
static content_lifecycle_hooks lifecycle_hooks;

// The old core's end and the new one's start with its content take a while: the player sees at
// once, on the picture that stays up meanwhile, that the load has begun.
static void content_load_notice(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    // Without a content path there is no name to show, so a start without content stays silent.
    if (!*st->path_content)
        return;
    char text[PATH_MAX_LENGTH + 32];
    std::snprintf(text, sizeof(text), "Loading %s...", path_basename(st->path_content));
    log_info("[Content]: %s\n", text);
    osd_msg_push(text, 2, 180, true, nullptr, 0, 0);
    // The on-screen widgets would slide the box in over the next frames, which come only after
    // the load: it is shown in place on this one.
    if (st->widgets_active)
        widgets_stack_settle(widgets_state_get());
    // Draws the last picture once more so that the message appears now, since the restart that
    // follows yields no frames for a while. VEXA_HW_FRAME_BUFFER_VALID is a marker for a frame
    // held by the hardware, not the address of pixels, so null is passed in its place.
    if (vst->video_active && vst->current_video)
        video_driver_frame(
            vst->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID ? nullptr : vst->frame_cache_data,
            vst->frame_cache_width, vst->frame_cache_height, vst->frame_cache_pitch);
}

bool content_load_reinit(content_load_info *info)
{
    content_environment_params *env = (content_environment_params *)std::calloc(1, sizeof(*env));
    if (!env)
        return false;
    // built owns the strings. built_copy has one slot more, which stays null and ends the vector
    // even if 32 arguments were filled in. callback_argv likewise has 65 slots for the 64 offered
    // to the callback.
    char *built[32] = {};
    char *built_copy[33] = {};
    char *callback_argv[65] = {};
    int argc = info->argc;
    char **argv = info->argv;
    if (info->environ_get)
    {
        // A callback that writes an argument vector (the platform's launch arguments) gets a
        // vector of its own when the request has none.
        int cb_argc = info->argv ? info->argc : 64;
        char **cb_argv = info->argv ? info->argv : callback_argv;
        bool answered = info->environ_get(&cb_argc, cb_argv, info->args, env);
        // A callback can answer in two ways. If it marked env as touched, the arguments are built
        // from env and its own vector is ignored; otherwise, if it returned true, the count and
        // vector it wrote are taken. If neither holds, the request's own argc and argv stand.
        if (env->touched)
        {
            argc = content_load_build_argv(env, built);
            // The restart gets a copy of the pointers. If it reorders or overwrites its vector,
            // built still holds each string and free_built_argv can release them.
            std::memcpy(built_copy, built, sizeof(built));
            argv = built_copy;
        }
        else if (answered)
        {
            argc = cb_argc;
            argv = cb_argv;
        }
    }
    char empty_prog[] = "quorvane";
    char *empty_argv[] = {empty_prog, nullptr};
    // The restart is never given an empty vector: with nothing usable it receives the program name
    // alone, so argv[0] can always be read.
    if (argc <= 0 || !argv)
    {
        argc = 1;
        argv = empty_argv;
    }
    content_load_notice();
    bool ok = lifecycle_hooks.restart && lifecycle_hooks.restart(argc, argv);
    // The strings live until the restart has returned and no longer. What the restart wants to
    // keep of its arguments it has to copy.
    free_built_argv(built);
    std::free(env);
    return ok;
}

// A restart for a load that brought up the asked-for core and content. When they did not load
// and the frontend came up without them, the load failed: it opens no Quick Menu and adds nothing
// to the history.
bool content_load_reinit_loaded(content_load_info *info)
{
    // The order matters: init_fell_back_to_dummy describes the restart that has just run, so it is
    // read after content_load_reinit and only when that succeeded.
    return content_load_reinit(info) && !content_state_get_ptr()->init_fell_back_to_dummy;
}

void content_history_push_after_load(bool pending_quick_menu)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Neither loaded content nor a core that runs without any: nothing was started, so there is no
    // notice and no history entry.
    if (!content_st.is_inited && !core_does_not_need_content())
        return;
    // The notice comes before the path test, so a core started without content can still announce
    // itself although it adds nothing to the history.
    if (pending_quick_menu)
        ui_notice(UI_NOTICE_CONTENT_STARTED);
    if (!*st->path_content || st->core_type == CORE_TYPE_DUMMY)
        return;
    if (st->widgets_active && host_settings()->bools.menu_show_load_content_animation)
        widgets_content_load_start();
    content_history_push(content_st.pending_label, SIZE_MAX);
}

void default_environment(content_load_info *info)
{
    // A callback that the caller supplied is kept. The struct passed in is changed, so a request
    // used twice still carries the default from its first use.
    if (!info->environ_get)
        info->environ_get = content_environment_fill;
}

} // namespace

void content_set_lifecycle_hooks(const content_lifecycle_hooks *hooks)
{
    // The table is copied, so the caller's struct need not outlive the call. Null resets the hooks
    // to empty, after which loads fail for want of a restart hook.
    lifecycle_hooks = hooks ? *hooks : content_lifecycle_hooks{};
}

content_state_t *content_state_get_ptr(void)
{
    return &content_st;
}

int content_load_build_argv(const content_environment_params *env, char *argv[32])
{
    int n = 0;
    // Zeroing comes first because free_built_argv later frees the whole vector. The strings are
    // copies that belong to the caller; the return value is the number of slots in use.
    std::memset(argv, 0, 32 * sizeof(char *));
    auto add = [&](const char *text)
    {
        // Arguments beyond the 32 slots would be dropped. The calls below add at most eleven: the
        // program name, the content or "--menu", four flags with their values, and "-v".
        if (n < 32)
            argv[n++] = strdup(text);
    };
    add("quorvane");
    if (!string_is_empty(env->content_path))
    {
        add(env->content_path);
        log_info("[CORE]: Using content: %s.\n", env->content_path);
    }
    else
    {
        add("--menu");
        log_info("[CORE]: %s\n", msg_text_get(MSG_ID_NO_CONTENT_STARTING_DUMMY_CORE));
    }
    const struct
    {
        const char *flag;
        const char *value;
    } pairs[] = {{"-s", env->sram_dir},
                 {"-S", env->state_dir},
                 {"-c", env->config_path},
                 {"-L", env->core_path}};
    // A flag is written together with its value or not at all, so an unset folder never leaves a
    // bare "-s" that would swallow the next argument. With content "/g/a.sfc", a core path and
    // verbose on, the result is quorvane, /g/a.sfc, -L, the core path, -v, and the count is 5.
    for (const auto &p : pairs)
        if (!string_is_empty(p.value))
        {
            add(p.flag);
            add(p.value);
        }
    if (env->verbose)
        add("-v");
    return n;
}

bool content_load_with_current_core(content_load_info *info, bool pending_quick_menu)
{
    if (!info)
        return false;
    default_environment(info);
    // The check comes before the restart, because the restart ends the running core. A blocked
    // load has shown its own message, so the caller gets just false.
    if (content_firmware_blocks())
        return false;
    if (!content_load_reinit_loaded(info))
        return false;
    content_history_push_after_load(pending_quick_menu);
    return true;
}

bool content_load_with_core(const char *core_path, const char *content_path,
                            content_load_info *info)
{
    if (!info)
        return false;
    // Clears the label left by an earlier playlist load; otherwise the history entry written after
    // this load would carry that entry's label.
    content_st.pending_label[0] = '\0';
    // A null content_path or core_path means "keep the current one". The paths are set before the
    // load_core hook, the firmware check and the restart notice, since the latter two read the
    // content path from the frontend state.
    if (content_path)
        path_set(PATH_CONTENT, content_path);
    if (core_path)
    {
        path_set(PATH_CORE, core_path);
        path_core_changed();
    }
    if (lifecycle_hooks.load_core)
        lifecycle_hooks.load_core();
    default_environment(info);
    // A blocked load has shown its message and leaves the running core and content alone.
    if (content_firmware_blocks())
        return false;
    if (!content_load_reinit_loaded(info))
    {
        ui_notice(UI_NOTICE_LOAD_FAILED);
        return false;
    }
    content_history_push_after_load(false);
    ui_notice(UI_NOTICE_CONTENT_STARTED);
    return true;
}

bool content_load_from_playlist(const char *core_path, const char *content_path, const char *label)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Kept in the content state because the history entry is written after the restart, by
    // content_history_push_after_load. A null label is stored as an empty one.
    strlcpy_vexa__(content_st.pending_label, label ? label : "", sizeof(content_st.pending_label));
    // The frontend's no-content flag is the "--menu" start: a playlist entry without a path
    // starts the core without content.
    if (core_path)
    {
        path_set(PATH_CORE, core_path);
        path_core_changed();
    }
    if (lifecycle_hooks.load_core)
        lifecycle_hooks.load_core();
    // Cleared before the new path is set, so that an entry without a path does not start with the
    // previous content. content_path must therefore not point into st->path_content: it would be
    // empty by the time it is read.
    st->path_content[0] = '\0';
    if (!string_is_empty(content_path))
        path_set(PATH_CONTENT, content_path);
    content_load_info info;
    // Zero means no argument vector, so content_load_reinit offers its own to the callback if that
    // writes one.
    std::memset(&info, 0, sizeof(info));
    info.environ_get = content_environment_fill;
    if (!content_load_reinit_loaded(&info))
    {
        ui_notice(UI_NOTICE_LOAD_FAILED);
        return false;
    }
    content_history_push_after_load(false);
    return true;
}

bool content_start_contentless_core(content_load_info *info)
{
    content_state_t *cst = content_state_get_ptr();
    if (!info)
        return false;
    frontend_state_t *st = frontend_state_get_ptr();
    default_environment(info);
    // Emptied before the firmware check and the restart: both must see a start without content.
    // Without a system directory the check then looks in ".".
    st->path_content[0] = '\0';
    // A core type the user has already chosen is respected. Otherwise the library core is recorded
    // as an explicit choice.
    if (!cst->has_set_core)
    {
        cst->explicit_core_type = CORE_TYPE_LIBRARY;
        cst->has_set_core = true;
    }
    if (content_firmware_blocks())
        return false;
    if (!content_load_reinit_loaded(info))
    {
        ui_notice(UI_NOTICE_LOAD_FAILED);
        return false;
    }
    content_history_push_after_load(false);
    ui_notice(UI_NOTICE_CONTENT_STARTED);
    return true;
}

bool content_restart_without_content(content_load_info *info)
{
    if (!info)
        return false;
    frontend_state_t *st = frontend_state_get_ptr();
    default_environment(info);
    st->path_content[0] = '\0';
    // Flags and task queue are brought back to their starting state before the restart, so that
    // nothing from the session that ends carries over into the new one.
    frontend_state_ctl(STATE_CTL_RESET_RUNTIME_FLAGS, nullptr);
    if (lifecycle_hooks.task_queue_init)
        lifecycle_hooks.task_queue_init();
    // Uses the plain restart, not content_load_reinit_loaded: coming up with the dummy core is an
    // acceptable outcome here, not a failed load.
    if (!content_load_reinit(info))
        return false;
    content_history_push_after_load(false);
    return true;
}

void content_set_subsystem(unsigned index)
{
    const core_system_t *sys = core_system_get();
    content_st.subsystem_id = (int)index;
    // The index is checked against the core's own table before it is used, and a null table is
    // allowed for. The ident is copied, a missing one as empty text, and num_roms becomes the
    // number of files that the subsystem expects.
    if (sys->subsystems && sys->num_subsystems && index < sys->num_subsystems)
    {
        const vexa_subsystem_info *sub = &sys->subsystems[index];
        strlcpy_vexa__(content_st.subsystem_ident, sub->ident ? sub->ident : "",
                       sizeof(content_st.subsystem_ident));
        content_st.subsystem_content_count = (int)sub->num_roms;
    }
    log_info("[Subsystem]: Setting current subsystem to: %d(%s) Content amount: %d\n",
             content_st.subsystem_id, content_st.subsystem_ident,
             content_st.subsystem_content_count);
}

bool content_set_subsystem_by_name(const char *ident)
{
    const core_system_t *sys = core_system_get();
    if (!ident || !sys->subsystems)
        return false;
    // The match is exact, including case, and the first one wins. Entries without an ident are
    // passed over. Without a table the answer is false and the current choice stays.
    for (unsigned i = 0; i < sys->num_subsystems; i++)
        if (sys->subsystems[i].ident && std::strcmp(sys->subsystems[i].ident, ident) == 0)
        {
            content_set_subsystem(i);
            return true;
        }
    return false;
}

uint32_t content_get_crc(void)
{
    // Hashing a plain file means reading it all, so the load just notes the path and the first
    // request pays for it. The flag is cleared here, so later calls return the stored value. The
    // file must still exist at that first call, temporary copies included.
    if (content_st.pending_crc)
    {
        content_st.pending_crc = false;
        content_st.crc = file_crc32(content_st.pending_crc_path);
        log_info("[CONTENT LOAD]: CRC32: 0x%x .\n", (unsigned)content_st.crc);
    }
    return content_st.crc;
}

// ---------------------------------------------------------------------------------------------
// Overrides
// ---------------------------------------------------------------------------------------------

void content_file_override_free(void)
{
    // The extension strings are separate allocations and go before the array that points to them.
    // Pointer and count are reset together, so the next content_file_override_set starts from an
    // empty array.
    for (size_t i = 0; i < content_st.override_count; i++)
        std::free(content_st.overrides[i].ext);
    std::free(content_st.overrides);
    content_st.overrides = nullptr;
    content_st.override_count = 0;
}

bool content_file_override_set(const void *data)
{
    const vexa_system_content_info_override *o = (const vexa_system_content_info_override *)data;
    if (!o)
        return false;
    // A new table replaces the old one instead of adding to it. A null argument has returned above
    // and leaves the old table in force.
    content_file_override_free();
    // The core's table ends with an entry whose extensions pointer is null. An entry may name
    // several extensions, such as "cue|bin", and each becomes an override of its own.
    for (; o->extensions; o++)
    {
        struct string_list *exts = string_split(o->extensions, "|");
        if (!exts)
            return false;
        for (size_t i = 0; i < exts->size; i++)
        {
            const char *ext = exts->elems[i].data;
            if (string_is_empty(ext))
                continue;
            // The first mention of an extension wins, whatever its case. With "cue|bin" needing a
            // full path followed by "BIN|iso" not needing one, the result is cue and bin with a
            // full path and iso without.
            bool known = false;
            for (size_t k = 0; k < content_st.override_count && !known; k++)
                known = strcasecmp(content_st.overrides[k].ext, ext) == 0;
            if (known)
                continue;
            content_file_override *grown = (content_file_override *)std::realloc(
                content_st.overrides, (content_st.override_count + 1) * sizeof(*grown));
            char *copy = strdup(ext);
            if (!grown || !copy)
            {
                // A successful realloc has already released the old block, so the new address must
                // be stored even when copying the extension failed; the state would otherwise
                // point at freed memory. The count is not raised, so the overrides added so far
                // remain valid.
                if (grown)
                    content_st.overrides = grown;
                std::free(copy);
                string_list_free(exts);
                return false;
            }
            content_st.overrides = grown;
            content_st.overrides[content_st.override_count++] = {copy, o->need_fullpath,
                                                                 o->persistent_data};
            log_info("[CONTENT OVERRIDE]: File Extension: '%s' - need_fullpath: %s, "
                     "persistent_data: %s\n",
                     ext, o->need_fullpath ? "TRUE" : "FALSE",
                     o->persistent_data ? "TRUE" : "FALSE");
        }
        string_list_free(exts);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// File lists
// ---------------------------------------------------------------------------------------------

content_file_list *content_file_list_init(size_t count)
{
    // No entries means no list. content_init relies on this: it takes a null list as either
    // "nothing to load" or "out of memory" and tells them apart by the number of paths.
    if (count == 0)
        return nullptr;
    content_file_list *list = (content_file_list *)std::calloc(1, sizeof(*list));
    if (!list)
        return nullptr;
    // The three arrays run in parallel: index i is the same file in each. game_info is contiguous
    // because the core is given the whole array for a subsystem. Zeroed memory lets
    // content_file_list_free run at any stage.
    list->entries = (content_file_info *)std::calloc(count, sizeof(*list->entries));
    list->game_info = (vexa_game_info *)std::calloc(count, sizeof(*list->game_info));
    list->game_info_ext = (vexa_game_info_ext *)std::calloc(count, sizeof(*list->game_info_ext));
    list->temporary = string_list_new();
    list->temp_dirs = string_list_new();
    list->count = count;
    // All allocations are tested at once; content_file_list_free accepts a list in which some of
    // them are null.
    if (!list->entries || !list->game_info || !list->game_info_ext || !list->temporary ||
        !list->temp_dirs)
    {
        content_file_list_free(list);
        return nullptr;
    }
    return list;
}

static void file_info_clear(content_file_info *e)
{
    std::free(e->full_path);
    std::free(e->archive_path);
    std::free(e->archive_file);
    std::free(e->dir);
    std::free(e->name);
    std::free(e->ext);
    std::free(e->meta);
    std::free(e->data);
    // Leaves an empty entry that can be filled or cleared again. The content data is freed too,
    // persistent or not, so the core must be done with it. The matching game_info records still
    // hold the old addresses and have to be reset by the caller.
    std::memset(e, 0, sizeof(*e));
}

void content_file_list_free(content_file_list *list)
{
    if (!list)
        return;
    for (size_t i = 0; list->entries && i < list->count; i++)
        file_info_clear(&list->entries[i]);
    // Files are deleted before their folders, because rmdir removes nothing but an empty folder. A
    // file that cannot be deleted is logged and the clean-up goes on.
    for (size_t i = 0; list->temporary && i < list->temporary->size; i++)
    {
        const char *path = list->temporary->elems[i].data;
        log_info("[CONTENT LOAD]: %s: %s\n", msg_text_get(MSG_ID_REMOVING_TEMPORARY_CONTENT_FILE),
                 path);
        if (filestream_delete(path) != 0)
            log_error("[CONTENT LOAD]: %s: %s.\n",
                      msg_text_get(MSG_ID_FAILED_TO_REMOVE_TEMPORARY_FILE), path);
    }
    // The private folders hold only files of this load; a folder that is not empty stays.
    for (size_t i = 0; list->temp_dirs && i < list->temp_dirs->size; i++)
        rmdir(list->temp_dirs->elems[i].data);
    string_list_free(list->temporary);
    string_list_free(list->temp_dirs);
    std::free(list->entries);
    std::free(list->game_info);
    std::free(list->game_info_ext);
    std::free(list);
}

bool content_file_list_set_info(content_file_list *list, const char *path, void *data, size_t size,
                                bool persistent, size_t idx)
{
    // Data and size must be given together or not at all. On false nothing has changed and the
    // caller still owns data; on true the list owns it and frees it later.
    if (!list || idx >= list->count || (data && !size) || (!data && size))
        return false;
    content_file_info *e = &list->entries[idx];
    file_info_clear(e);
    std::memset(&list->game_info[idx], 0, sizeof(list->game_info[idx]));
    std::memset(&list->game_info_ext[idx], 0, sizeof(list->game_info_ext[idx]));
    e->persistent_data = persistent;
    e->data = data;
    e->size = size;
    if (!string_is_empty(path))
    {
        e->full_path = strdup(path);
        const char *member = path_get_archive_delim(path);
        // For an archive member the extension is the member's, while folder and name come from the
        // archive. "/g/Set.zip#Disc.SFC" gives ext "sfc", archive_path "/g/Set.zip", archive_file
        // "Disc.SFC", dir "/g" and name "Set".
        const char *file = member ? member + 1 : path_basename_noarchive(path);
        const char *dot = std::strrchr(file, '.');
        e->ext = strdup(dot ? dot + 1 : "");
        for (char *c = e->ext; c && *c; c++)
            if (*c >= 'A' && *c <= 'Z')
                *c = (char)(*c - 'A' + 'a');
        char holder[PATH_MAX_LENGTH];
        strlcpy_vexa__(holder, path, sizeof(holder));
        if (member)
        {
            holder[member - path] = '\0';
            e->archive_path = strdup(holder);
            if (member[1])
                e->archive_file = strdup(member + 1);
            e->file_in_archive = true;
        }
        char dir[PATH_MAX_LENGTH];
        strlcpy_vexa__(dir, holder, sizeof(dir));
        char *sep = nullptr;
        for (char *c = dir; *c; c++)
            if (path_char_is_slash(*c))
                sep = c;
        // The folder is stored without its trailing slash. A path without a slash has an empty
        // folder, and so has a file directly below the root.
        if (sep)
            *sep = '\0';
        else
            dir[0] = '\0';
        e->dir = strdup(dir);
        char name[256];
        strlcpy_vexa__(name, path_basename_noarchive(holder), sizeof(name));
        char *name_dot = std::strrchr(name, '.');
        if (name_dot)
            *name_dot = '\0';
        e->name = strdup(name);
    }
    // Both records handed to the core borrow the entry's pointers. Freeing belongs to the entry
    // alone, and whoever changes an entry later has to update both records as well. For an empty
    // path the strings are null, by which core_load_game recognises a start without content.
    list->game_info[idx].path = e->full_path;
    list->game_info[idx].data = e->data;
    list->game_info[idx].size = e->size;
    list->game_info[idx].meta = e->meta;
    vexa_game_info_ext *x = &list->game_info_ext[idx];
    x->full_path = e->full_path;
    x->archive_path = e->archive_path;
    x->archive_file = e->archive_file;
    x->dir = e->dir;
    x->name = e->name;
    x->ext = e->ext;
    x->meta = e->meta;
    x->data = e->data;
    x->size = e->size;
    x->file_in_archive = e->file_in_archive;
    x->persistent_data = e->persistent_data;
    return true;
}

void content_file_list_free_nonpersistent_data(content_file_list *list)
{
    for (size_t i = 0; list && i < list->count; i++)
    {
        content_file_info *e = &list->entries[i];
        // Persistent data was promised to the core for as long as the content is loaded and goes
        // with the list. The rest may be dropped once the core's load call has returned, which is
        // when content_init calls this.
        if (e->persistent_data)
            continue;
        std::free(e->data);
        e->data = nullptr;
        e->size = 0;
        // Pointer and size are cleared in both views that the core can still reach, so neither
        // refers to freed memory. The path strings stay valid.
        list->game_info[i].data = nullptr;
        list->game_info[i].size = 0;
        list->game_info_ext[i].data = nullptr;
        list->game_info_ext[i].size = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// content_init
// ---------------------------------------------------------------------------------------------

namespace
{

void error_id(content_error *err, uint32_t id)
{
    err->has_id = true;
    err->id = id;
}

void error_text(content_error *err, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void error_text(content_error *err, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Text that does not fit is cut to the buffer and stays terminated. A second call replaces the
    // first text, so the last detail given is the one shown.
    std::vsnprintf(err->text, sizeof(err->text), fmt, ap);
    va_end(ap);
    err->has_text = true;
}

bool path_ext_is(const char *path, const char *ext)
{
    // Compares what follows the last dot, ignoring case. For "set.zip#x.sfc" that is "sfc" and not
    // "zip", which is why callers looking for archives also test for the archive delimiter.
    const char *base = path_basename_noarchive(path);
    const char *dot = std::strrchr(base, '.');
    return dot && strcasecmp(dot + 1, ext) == 0;
}

// Validates the subsystem named by PATH_SUBSYSTEM against the content list of the frontend.
bool content_file_init_subsystem(const content_load_params *p, content_error *err,
                                 const vexa_subsystem_info **found)
{
    frontend_state_t *st = frontend_state_get_ptr();
    const vexa_subsystem_info *sub =
        core_subsystem_find(p->subsystems, p->subsystem_count, st->path_subsystem);
    *found = sub;
    if (!sub)
    {
        error_text(err, "Failed to find subsystem \"%s\" in vantric implementation.\n",
                   st->path_subsystem);
        return false;
    }
    // The count must match num_roms exactly. Slots for optional files count too and are passed
    // with an empty path. With num_roms 2, no files gives the "special content" message, one file
    // gives the text with both numbers, and two go on.
    unsigned given = (unsigned)path_subsystem_count();
    const char *desc = sub->desc ? sub->desc : "";
    if (sub->num_roms > 0)
    {
        if (given == 0)
        {
            error_id(err, MSG_ID_CORE_REQUIRES_SPECIAL_CONTENT);
            return false;
        }
        if (given != sub->num_roms)
        {
            error_text(err,
                       "Vantric core requires %u content files for subsystem \"%s\", but %u "
                       "content files were "
                       "provided.\n",
                       sub->num_roms, desc, given);
            return false;
        }
        return true;
    }
    if (given != 0)
    {
        error_text(err,
                   "Vantric core takes no content for subsystem \"%s\", but %u content files were "
                   "provided.\n",
                   desc, given);
        return false;
    }
    return true;
}

void content_file_init_paths(const content_load_params *p, const vexa_subsystem_info *sub,
                             string_list *list)
{
    frontend_state_t *st = frontend_state_get_ptr();
    union string_list_elem_attr attr;
    if (sub)
    {
        for (size_t i = 0; i < path_subsystem_count() && i < sub->num_roms; i++)
        {
            const vexa_subsystem_rom_info *rom = &sub->roms[i];
            // Each file takes its rules from its own slot in the subsystem. The persistent bit is
            // not set, so data read into memory is freed after the load unless an override asks to
            // keep it.
            attr.i = (rom->block_extract ? CONTENT_BIT_BLOCK_EXTRACT : 0) |
                     (rom->need_fullpath ? CONTENT_BIT_NEED_FULLPATH : 0) |
                     (rom->required ? CONTENT_BIT_REQUIRED : 0);
            const char *path = path_subsystem_fullpath(i);
            string_list_append(list, path ? path : "", attr);
        }
        return;
    }
    // For ordinary content the rules come from the core as a whole. The persistent bit is always
    // set, so the data stays in memory until the content is unloaded.
    attr.i = (p->block_extract ? CONTENT_BIT_BLOCK_EXTRACT : 0) |
             (p->need_fullpath ? CONTENT_BIT_NEED_FULLPATH : 0) |
             (core_does_not_need_content() ? 0 : CONTENT_BIT_REQUIRED) | CONTENT_BIT_PERSISTENT;
    // Three outcomes: the content path; one empty entry, with which a core that needs no content
    // is started; or no entry at all, which content_init reports as content being required.
    if (*st->path_content)
        string_list_append(list, st->path_content, attr);
    else if (core_does_not_need_content() && p->set_supports_no_game_enable)
        string_list_append(list, "", attr);
}

// A zip archive handed to a core that does not take archives becomes its first member with a
// valid extension.
void content_file_resolve_archive_path(string_list_elem *elem, const char *valid_exts)
{
    // Nothing to do when the core takes archives itself, when the file is not a zip, or when the
    // path already names a member.
    if ((elem->attr.i & CONTENT_BIT_BLOCK_EXTRACT) || !path_ext_is(elem->data, "zip") ||
        path_get_archive_delim(elem->data))
        return;
    struct string_list *members = file_archive_get_file_list(elem->data, valid_exts);
    if (members && members->size > 0)
    {
        // Sorting makes the choice independent of the order in which the archive stores its
        // members, so the same zip starts the same file each time.
        std::qsort(members->elems, members->size, sizeof(members->elems[0]),
                   dir_list_compare_dirs_first);
        char path[PATH_MAX_LENGTH];
        // "/g/set.zip" whose first fitting member is "a.sfc" becomes "/g/set.zip#a.sfc", the form
        // the later steps recognise as an archive member. If the copy cannot be made, the path
        // stays that of the archive.
        std::snprintf(path, sizeof(path), "%s#%s", elem->data, members->elems[0].data);
        char *copy = strdup(path);
        if (copy)
        {
            std::free(elem->data);
            elem->data = copy;
        }
    }
    string_list_free(members);
}

void content_file_apply_overrides(string_list_elem *elem)
{
    // For an archive member the member's extension decides, not "zip". This is why the archive
    // path has to be resolved before the overrides are applied.
    const char *member = path_get_archive_delim(elem->data);
    const char *file = member ? member + 1 : path_basename_noarchive(elem->data);
    const char *dot = std::strrchr(file, '.');
    if (!dot)
        return;
    for (size_t i = 0; i < content_st.override_count; i++)
    {
        const content_file_override *o = &content_st.overrides[i];
        if (strcasecmp(o->ext, dot + 1) != 0)
            continue;
        // An override replaces the full-path rule in both directions but can only add persistence.
        // If the core wants full paths and the override for "sfc" does not, an sfc file is read
        // into memory; a persistent bit already set remains.
        int bits = elem->attr.i &
                   (CONTENT_BIT_BLOCK_EXTRACT | CONTENT_BIT_REQUIRED | CONTENT_BIT_PERSISTENT);
        if (o->need_fullpath)
            bits |= CONTENT_BIT_NEED_FULLPATH;
        if (o->persistent_data)
            bits |= CONTENT_BIT_PERSISTENT;
        elem->attr.i = bits;
        return;
    }
}

bool content_file_load_into_memory(const content_load_params *p, const char *path, bool compressed,
                                   size_t idx, enum media_type media, uint8_t **out,
                                   int64_t *out_size)
{
    log_info("[CONTENT LOAD]: %s: %s\n", msg_text_get(MSG_ID_LOADING_CONTENT_FILE), path);
    uint8_t *buf = nullptr;
    int64_t size = -1;
    // The size comes first, from the file system or the archive's directory: content no core
    // takes in memory is refused before any of it is read or inflated.
    uint64_t declared = 0;
    bool known = false;
    if (compressed)
        known = file_archive_get_file_size(path, &declared);
    else
    {
        int64_t on_disk = 0;
        known = vfs_uwp_regular_file(path, &on_disk);
        declared = known ? (uint64_t)on_disk : 0;
    }
    // The limit applies when the size could be found out. If it could not, the read below decides,
    // and it fails for a file that cannot be read.
    if (known && declared > CONTENT_MAX_IN_MEMORY_SIZE)
    {
        log_error("[CONTENT LOAD]: \"%s\" holds %llu bytes, more than the %llu that content read "
                  "into memory may "
                  "have.\n",
                  path, (unsigned long long)declared,
                  (unsigned long long)CONTENT_MAX_IN_MEMORY_SIZE);
        return false;
    }
    if (compressed)
    {
        // A compressed read needs an archive and a member. A zip for which no member was chosen
        // splits into fewer than two parts and is refused.
        struct string_list *parts = file_archive_split_path(path);
        bool two = parts && parts->size >= 2;
        string_list_free(parts);
        if (!two)
            return false;
        size = file_archive_compressed_read(path, (void **)&buf, nullptr);
        if (size < 0)
            return false;
    }
    else if (!filestream_read_file(path, (void **)&buf, &size))
        return false;
    if (size < 0)
    {
        std::free(buf);
        return false;
    }
    *out = buf;
    *out_size = size;
    // Patches and the CRC concern the first file alone; further files of a subsystem are handed
    // over as read.
    if (idx != 0)
        return true;
    // Disc-type media get neither patches nor a CRC; 0 stands for "none".
    if (media != MEDIA_TYPE_NONE)
    {
        content_st.crc = 0;
        return true;
    }
    bool patched = false;
    if (!p->patch_is_blocked)
    {
        // Runs before the CRC, so that the checksum describes the bytes the core receives. Buffer
        // and length are passed by address, because a patch can change both.
        patched = patch_content_apply(p->is_ips_pref, p->is_bps_pref, p->is_ups_pref, p->ips_name,
                                      p->bps_name, p->ups_name, out, out_size);
    }
    // A member or patched content has no plain file on disk with the same bytes, so it is hashed
    // from memory now. An untouched plain file can be hashed later from its path.
    if (compressed || patched)
    {
        content_st.crc = (uint32_t)crc32(crc32(0L, Z_NULL, 0), *out, (uInt)*out_size);
        log_info("[CONTENT LOAD]: CRC32: 0x%x\n", (unsigned)content_st.crc);
    }
    else
    {
        strlcpy_vexa__(content_st.pending_crc_path, path, sizeof(content_st.pending_crc_path));
        content_st.pending_crc = true;
    }
    return true;
}

// A private folder for the files this load creates, below base; made once per base and load.
const char *content_private_dir(content_file_list *list, const char *base)
{
    char wanted[PATH_MAX_LENGTH];
    strlcpy_vexa__(wanted, base, sizeof(wanted));
    size_t n = std::strlen(wanted);
    // Trailing slashes go, so "/cache//" and "/cache" share one folder; a lone "/" is kept.
    while (n > 1 && path_char_is_slash(wanted[n - 1]))
        wanted[--n] = '\0';
    for (size_t i = 0; i < list->temp_dirs->size; i++)
    {
        const char *dir = list->temp_dirs->elems[i].data;
        // The slash test keeps "/cache" from matching a folder made below "/cache2": there the
        // character after the common part is "2".
        if (std::strncmp(dir, wanted, n) == 0 && path_char_is_slash(dir[n]))
            return dir;
    }
    char tmpl[PATH_MAX_LENGTH + 32];
    std::snprintf(tmpl, sizeof(tmpl), "%s/quorvane-content-XXXXXX", wanted);
    // mkdtemp replaces the six X with a unique ending and creates the folder for this user alone,
    // so files of two loads with the same name do not collide.
    if (!mkdtemp(tmpl))
    {
        log_error("[CONTENT LOAD]: Could not make a private folder in \"%s\": %s\n", wanted,
                  std::strerror(errno));
        return nullptr;
    }
    union string_list_elem_attr attr;
    attr.i = 0;
    // A folder that is not on the list would never be removed, so it is taken away at once if it
    // cannot be recorded. The returned text belongs to the list and is valid as long as the list
    // is.
    if (!string_list_append(list->temp_dirs, tmpl, attr))
    {
        rmdir(tmpl);
        return nullptr;
    }
    return list->temp_dirs->elems[list->temp_dirs->size - 1].data;
}

bool dir_exists(const char *path)
{
    return !string_is_empty(path) && (vfs_uwp_stat(path, nullptr) & VFS_UWP_STAT_DIRECTORY);
}

const char *data_dir(void)
{
    uwp_app_dirs_init();
    return uwp_dir_data;
}

bool content_file_extract_from_archive(content_file_list *list, const content_load_params *p,
                                       const char *valid_exts, string_list_elem *elem,
                                       content_error *err)
{
    log_info("[CONTENT LOAD]: Core requires uncompressed content - extracting archive to temporary "
             "directory.\n");
    // Any existing cache directory will do here; without one the app's data folder is used.
    const char *base = dir_exists(p->cache_directory) ? p->cache_directory : data_dir();
    const char *dir = content_private_dir(list, base);
    char out[PATH_MAX_LENGTH] = "";
    if (!dir || !file_archive_extract_first(elem->data, valid_exts, dir, out, sizeof(out)))
    {
        error_text(err, "%s: %s\n", msg_text_get(MSG_ID_FAILED_TO_EXTRACT_CONTENT), elem->data);
        return false;
    }
    if (!*out)
        return false;
    union string_list_elem_attr attr;
    attr.i = 0;
    // The file is recorded as temporary before the entry is changed. From then on
    // content_file_list_free deletes it, even if a later step fails; if recording fails, it is
    // deleted here.
    if (!string_list_append(list->temporary, out, attr))
    {
        filestream_delete(out);
        return false;
    }
    char *copy = strdup(out);
    if (!copy)
        return false;
    // The entry now names a plain file, so the steps that follow, such as the copy to the cache
    // and the CRC, work on the extracted file and not on the archive.
    std::free(elem->data);
    elem->data = copy;
    log_info("[CONTENT LOAD]: Content successfully extracted to: %s\n", out);
    return true;
}

bool cache_dir_acceptable(const char *dir)
{
    if (!dir_exists(dir))
        return false;
    char abbreviated[PATH_MAX_LENGTH];
    // The test uses the abbreviated form: a folder under one of the special places starts with ":"
    // or "~" and a slash. "~/cache" passes; a folder such as "/mnt/x" that has no abbreviation is
    // refused, and the copy goes to the app's data folder instead.
    fill_pathname_abbreviate_special(abbreviated, dir, sizeof(abbreviated));
    return std::strlen(abbreviated) >= 2 && (abbreviated[0] == ':' || abbreviated[0] == '~') &&
           path_char_is_slash(abbreviated[1]);
}

bool content_file_copy_to_cache(content_file_list *list, const content_load_params *p,
                                string_list_elem *elem, content_error *err)
{
    log_info("[CONTENT LOAD]: Core does not support VFS - copying to cache directory\n");
    const char *base = p->cache_directory;
    if (!cache_dir_acceptable(base))
    {
        log_warn("[CONTENT LOAD]: Tried copying to cache directory, but cache directory was not "
                 "set or found. "
                 "Setting cache directory to root of writable app directory...\n");
        base = data_dir();
    }
    const char *dir = content_private_dir(list, base);
    if (!dir)
    {
        error_text(err, "%s \"%s\". (during copy write)\n",
                   msg_text_get(MSG_ID_COULD_NOT_READ_CONTENT_FILE), elem->data);
        return false;
    }
    char target[PATH_MAX_LENGTH];
    fill_pathname_join(target, dir, path_basename(elem->data), sizeof(target));
    void *buf = nullptr;
    int64_t len = 0;
    // The whole file is held in memory between reading and writing, so copying large content needs
    // as much free memory as the file has bytes.
    if (!filestream_read_file(elem->data, &buf, &len))
    {
        error_text(err, "%s \"%s\". (during copy read)\n",
                   msg_text_get(MSG_ID_COULD_NOT_READ_CONTENT_FILE), elem->data);
        return false;
    }
    bool written = filestream_write_file(target, buf, len);
    std::free(buf);
    if (!written)
    {
        error_text(err, "%s \"%s\". (during copy write)\n",
                   msg_text_get(MSG_ID_COULD_NOT_READ_CONTENT_FILE), elem->data);
        return false;
    }
    union string_list_elem_attr attr;
    attr.i = 0;
    char *copy = strdup(target);
    // The copy is recorded for deletion before the entry is switched to it. If either step fails,
    // the copy is deleted and the entry keeps its old path.
    if (!copy || !string_list_append(list->temporary, target, attr))
    {
        std::free(copy);
        filestream_delete(target);
        return false;
    }
    std::free(elem->data);
    elem->data = copy;
    return true;
}

// Hands the content to the core: the run-ahead instance keeps the load for its own copy, and the
// ports' remembered devices start unset.
static bool core_load_game(core_load_game_info *info)
{
    frontend_state_t *st = frontend_state_get_ptr();
    video_state_get_ptr()->frame_cache_data = nullptr;
    runahead_keep_load_info(info);
    unsigned *devices = core_port_devices();
    for (unsigned i = 0; i < 16; i++)
        devices[i] = UINT_MAX;
    core_env_get()->save_state_in_background = false;

    bool loaded = false;
    // A subsystem comes first and gets the whole array. Otherwise the first file's path decides:
    // with a path the core gets that record, without one a core that needs no content gets null.
    // In the remaining case the core is not called and the load counts as failed.
    if (info && info->special)
        loaded = st->core.vexa_load_game_special(info->special->id, info->info,
                                                 content_game_info_count(info));
    else if (info && info->info && info->info[0].path && *info->info[0].path)
        loaded = st->core.vexa_load_game(info->info);
    else if (core_env_get()->supports_no_game)
        loaded = st->core.vexa_load_game(nullptr);
    st->core.game_loaded = loaded;
    return loaded;
}

bool content_file_load(content_file_list *list, const content_load_params *p,
                       const vexa_subsystem_info *sub, string_list *paths, content_error *err)
{
    enum media_type media = MEDIA_TYPE_NONE;
    bool copied = false;
    for (size_t i = 0; i < paths->size; i++)
    {
        string_list_elem *elem = &paths->elems[i];
        // The index fits the subsystem's slots because content_file_init_paths added one path for
        // each slot, in the same order.
        const char *valid_exts = sub ? sub->roms[i].valid_extensions : p->valid_extensions;
        content_file_resolve_archive_path(elem, valid_exts);
        uint8_t *data = nullptr;
        int64_t size = 0;
        if (!string_is_empty(elem->data))
        {
            // Both tests are needed: the first finds a bare zip, the second a path that already
            // names a member, whose extension is the member's own.
            bool compressed = path_ext_is(elem->data, "zip") || path_get_archive_delim(elem->data);
            // Content is a regular file: a folder, FIFO or device is refused before anything
            // opens it (a FIFO could hold the read forever, /dev/zero never end).
            if (!path_get_archive_delim(elem->data) &&
                filestream_check_path(elem->data, 0) == FILESTREAM_NOT_REGULAR)
            {
                error_id(err, MSG_ID_FAILED_TO_LOAD_CONTENT);
                error_text(err, "\"%s\" %s; it is not loaded.", elem->data,
                           filestream_status_text(FILESTREAM_NOT_REGULAR));
                return false;
            }
            // The first file alone decides the media type, which in turn decides on CRC, patches
            // and achievements for the whole load.
            if (i == 0)
                media = path_get_media_type(elem->data);
            content_file_apply_overrides(elem);
            if (!(elem->attr.i & CONTENT_BIT_NEED_FULLPATH))
            {
                if (!content_file_load_into_memory(p, elem->data, compressed, i, media, &data,
                                                   &size))
                {
                    error_text(err, "%s \"%s\"\n", msg_text_get(MSG_ID_COULD_NOT_READ_CONTENT_FILE),
                               elem->data);
                    return false;
                }
            }
            else
            {
                // Extraction comes before the copy, because it changes the entry to the extracted
                // file, and it is this new path that the next test looks at. A core that takes
                // archives gets the archive itself.
                if (compressed && !(elem->attr.i & CONTENT_BIT_BLOCK_EXTRACT) &&
                    !content_file_extract_from_archive(list, p, valid_exts, elem, err))
                    return false;
                // A core without VFS support opens the file by its own means, so a file outside
                // the special folders is copied to where it can be reached.
                if (!core_system_get()->supports_vfs && !path_is_under_special_dir(elem->data))
                {
                    if (!content_file_copy_to_cache(list, p, elem, err))
                        return false;
                    // Remembered for the error message: if the core refuses a copied file, the
                    // user is told about the copy instead of getting the general failure.
                    copied = true;
                }
                log_info("[CONTENT LOAD]: %s\n", msg_text_get(MSG_ID_CONTENT_LOADING_SKIPPED));
                if (i == 0)
                {
                    if (media != MEDIA_TYPE_NONE)
                        content_st.crc = 0;
                    else
                    {
                        strlcpy_vexa__(content_st.pending_crc_path, elem->data,
                                       sizeof(content_st.pending_crc_path));
                        content_st.pending_crc = true;
                    }
                }
            }
        }
        else if (elem->attr.i & CONTENT_BIT_REQUIRED)
        {
            error_id(err, MSG_ID_CORE_REQUIRES_CONTENT);
            return false;
        }
        // An empty file leaves a size of 0, perhaps with a buffer. Data is then passed as null,
        // because content_file_list_set_info refuses data without a size; that buffer is freed
        // below, since the list has not taken it over.
        if (!content_file_list_set_info(list, elem->data, size ? data : nullptr, (size_t)size,
                                        (elem->attr.i & CONTENT_BIT_PERSISTENT) != 0, i))
        {
            log_info("[CONTENT LOAD]: Failed to process content file: %s\n", elem->data);
            std::free(data);
            error_id(err, MSG_ID_FAILED_TO_LOAD_CONTENT);
            return false;
        }
        if (!size)
            std::free(data);
    }
    core_load_game_info load;
    std::memset(&load, 0, sizeof(load));
    load.info = list->game_info;
    load.content = paths;
    load.special = sub;
    // The watch spans the core's load call and nothing else, so the error quoted in the notice was
    // logged while the core was looking at this content.
    host_log_core_error_watch(true);
    bool loaded = core_load_game(&load);
    host_log_core_error_watch(false);
    if (!loaded)
    {
        error_id(err, copied ? MSG_ID_CORE_VFS_LOCAL_COPY_FAILED : MSG_ID_FAILED_TO_LOAD_CONTENT);
        strlcpy(err->core_said, host_log_core_error(), sizeof(err->core_said));
        return false;
    }
    // Achievements are loaded for a single plain file with a path. For a subsystem, disc media or
    // a start without content, hardcore mode is toggled if it is active and enabled, since no
    // achievements are loaded to go with it.
    if (sub == nullptr && list->entries[0].full_path && media == MEDIA_TYPE_NONE)
        cheevos_load(&list->game_info[0]);
    else if (cheevos_hardcore_active() && host_settings()->bools.cheevos_hardcore_mode_enable)
        cheevos_toggle_hardcore(cheevos_state_get());
    return true;
}

void content_init_failed(void)
{
    // In contrast to content_deinit this also drops the overrides. Clearing pending_crc keeps
    // content_get_crc from hashing a file of the failed load, and freeing the list deletes the
    // temporary files.
    content_file_override_free();
    content_file_list_free(content_st.file_list);
    content_st.file_list = nullptr;
    content_st.crc = 0;
    content_st.is_inited = false;
    content_st.pending_crc = false;
}

} // namespace

static char content_error_text[2048];

// The one notice of a failed load: the failure's text, then after a colon why, as the log said it
// (the failure's own detail, else the core's error). A detail alone is the notice.
static void content_error_notice(const content_error *err, char *out, size_t size)
{
    char detail[sizeof(err->text)];
    strlcpy(detail, err->has_text ? err->text : err->core_said, sizeof(detail));
    // The detail texts end with a line break for the log, which must not appear in the middle of
    // the notice or at its end.
    string_trim_whitespace(detail);
    if (!err->has_id)
        strlcpy(out, detail, size);
    else if (!*detail)
        strlcpy(out, msg_text_get(err->id), size);
    else
        std::snprintf(out, size, "%s: %s", msg_text_get(err->id), detail);
}

const char *content_last_error(void)
{
    // Valid until the next content_init, which clears it first. After a load that succeeded the
    // text is empty.
    return content_error_text;
}

bool content_init(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    content_error_text[0] = '\0';
    // A list left from an earlier load is released first, together with its temporary files,
    // before any new ones are made.
    content_file_list_free(content_st.file_list);
    content_st.file_list = nullptr;

    content_load_params params;
    params_fill(&params);
    // Set before the core is called, so that content_is_inited already says true while the core
    // loads. content_init_failed takes it back if the load fails.
    content_st.is_inited = true;
    content_error err;
    std::memset(&err, 0, sizeof(err));
    bool ok = false;
    const vexa_subsystem_info *sub = nullptr;
    string_list *paths = string_list_new();
    // Each branch that fails has already filled in err, which is why the subsystem branch is
    // empty: it just keeps the load from going on.
    if (!paths)
        error_id(&err, MSG_ID_FAILED_TO_LOAD_CONTENT);
    else if (*st->path_subsystem && !content_file_init_subsystem(&params, &err, &sub))
        ;
    else
    {
        content_file_init_paths(&params, sub, paths);
        if (paths->size)
            content_st.file_list = content_file_list_init(paths->size);
        // The list is null when there are no paths or no memory. A subsystem that takes no files
        // counts as success at this point; otherwise the number of paths selects the message.
        if (!content_st.file_list)
        {
            if (sub && paths->size == 0)
                ok = true;
            else
                error_id(&err, paths->size ? MSG_ID_FAILED_TO_LOAD_CONTENT
                                           : MSG_ID_CORE_REQUIRES_CONTENT);
        }
        else
        {
            ok = content_file_load(content_st.file_list, &params, sub, paths, &err);
            // Must follow the core's load call, which reads the data, and runs on success alone:
            // after a failure content_init_failed frees the whole list.
            if (ok)
                content_file_list_free_nonpersistent_data(content_st.file_list);
        }
    }
    if (!ok)
        content_init_failed();
    string_list_free(paths);
    params_free(&params);
    if (err.has_id)
        log_error("[CONTENT LOAD]: %s\n", msg_text_get(err.id));
    if (err.has_text)
        log_error("[CONTENT LOAD]: %s\n", err.text);
    if (err.has_id || err.has_text)
    {
        content_error_notice(&err, content_error_text, sizeof(content_error_text));
        osd_msg_push(content_error_text, 2, 180, false, nullptr, 0, 0);
    }
    return ok;
}

void content_deinit(void)
{
    // Deletes the extracted and copied files as well. A core that was given a path may still have
    // such a file open, so it has to be finished with the content before this is called.
    content_file_list_free(content_st.file_list);
    content_st.file_list = nullptr;
    content_st.crc = 0;
    content_st.is_inited = false;
    content_st.pending_crc = false;
}

bool content_is_inited(void)
{
    return content_st.is_inited;
}

const vexa_game_info_ext *content_game_info_ext(void)
{
    // The array belongs to the file list and is already in place while the core loads, so the core
    // can ask for it during that call. It is gone after content_deinit or the next content_init.
    // Null means that no content list exists.
    return content_st.file_list ? content_st.file_list->game_info_ext : nullptr;
}

size_t content_game_info_count(const core_load_game_info *info)
{
    // Without a subsystem the count is 1, even for a null info: ordinary content is a single
    // record.
    return info && info->special ? info->special->num_roms : 1;
}

bool core_load_content(settings_t *settings, frontend_state_t *st)
{
    content_state_t *cst = content_state_get_ptr();
    savestate_install_hooks();
    // The dummy core has no content and no save RAM, so it succeeds without reaching content_init.
    if (st->core_type == CORE_TYPE_DUMMY)
    {
        st->use_sram = false;
        return true;
    }
    // Save RAM belongs to content: a core that can also start without content still keeps the
    // save RAM of the content it was started with.
    bool has_content = *st->path_content != '\0';
    st->use_sram = st->core_type == CORE_TYPE_LIBRARY && has_content;

    // A subsystem chosen earlier is written into the frontend's paths first, because content_init
    // reads it from there. At most ten file names are handed over: a count of 12 becomes 10.
    if (cst->pending_subsystem_init)
    {
        path_set(PATH_SUBSYSTEM, cst->pending_subsystem_ident);
        unsigned count = cst->pending_subsystem_rom_num;
        if (count > 10)
            count = 10;
        path_set_subsystem_names(cst->pending_subsystem_roms, count);
    }

    // Filled before the load and emptied when there is no content, so the loop below cannot read
    // save files that belong to earlier content.
    if (has_content)
        save_file_list_fill(st);
    else
        save_file_list_free();

    if (!content_init())
    {
        st->core_running = false;
        return false;
    }
    savestate_find_last_slot(settings, &st->globals);
    // Save RAM is read after content_init, since the core has to have loaded its content before
    // its memory can be filled.
    if (save_file_list_size())
    {
        if (cst->sram_load_disabled)
            log_info("[SRAM]: %s.\n", "Skipping SRAM load.");
        else
            for (size_t i = 0; i < save_file_list_size(); i++)
                content_load_ram_file(i);
    }
    // The automatic state is skipped when achievements and hardcore mode are both enabled; one of
    // them alone does not prevent it. It comes after the save RAM, which would otherwise overwrite
    // what the state has restored.
    if (!(settings->bools.cheevos_enable && settings->bools.cheevos_hardcore_mode_enable) &&
        settings->bools.savestate_auto_load)
        savestate_auto_load(st->globals.name_savestate);
    // Netplay starts here when it was enabled.
    if (lifecycle_hooks.netplay_start)
        lifecycle_hooks.netplay_start();
    return true;
}

// Another configuration file was chosen: the frontend starts over without content, reading it
// in place of the settings it has. The configuration calls this; content loading registers it.
static bool content_config_restart(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    std::snprintf(st->path_config, sizeof(st->path_config), "%s",
                  config_path_get(CONFIG_PATH_CONFIG));
    // The core path of the old configuration is dropped and reading the configuration is allowed
    // again, both before the restart, so that the new file determines the settings.
    st->path_core[0] = '\0';
    content_state_get_ptr()->block_config_read = false;
    content_load_info info;
    std::memset(&info, 0, sizeof(info));
    return content_restart_without_content(&info);
}
void content_install(void)
{
    // Registration lets run-ahead and the configuration call into content loading without
    // depending on it. Until this has run, choosing another configuration file does not reach
    // content_config_restart.
    runahead_set_content_query(content_is_inited);
    config_set_restart_handler(content_config_restart);
}
