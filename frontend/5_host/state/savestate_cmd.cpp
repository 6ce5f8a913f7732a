// State slot commands and automatic states.
#include "5_host/state/savestate_cmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/state/state_features.h"
#include "5_host/state/task_save.h"

// Turns slot commands and automatic state requests into calls on the state tasks, and keeps the
// numbered slot files in order. Save paths start from the stem in globals.name_savestate: with
// stem game.state, slot 0 is game.state itself, slot 3 is game.state3 and a negative slot is
// game.state.auto. command_state_slot builds the path of the current slot, checks that the core
// can serialize, then queues the load or save. Pruning follows later from the written hook, so
// savestate_install_hooks has to run before saves if old slots are to go.
void savestate_slot_path(char *out, size_t size, int slot)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (slot > 0)
        std::snprintf(out, size, "%s%d", st->globals.name_savestate, slot);
    else if (slot == 0)
        std::snprintf(out, size, "%s", st->globals.name_savestate);
    else
        std::snprintf(out, size, "%s.auto", st->globals.name_savestate);
}

static void state_message(const char *msg)
{
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    log_info("%s\n", msg);
}

// Files of the directory of the state stem: their full paths, files only.
static std::vector<std::string> state_dir_list(const char *stem, bool show_hidden)
{
    std::vector<std::string> out;
    std::string dir(stem);
    size_t sep = dir.find_last_of("/\\");
    // A stem without a separator means the current directory. Otherwise the part before the last
    // slash or backslash is listed, so /s/game.state lists /s.
    dir = sep == std::string::npos ? std::string(".") : dir.substr(0, sep);
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened gives an empty list, which callers treat like a directory
    // without states.
    if (!d)
        return out;
    while (struct dirent *e = readdir(d))
    {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        if (!show_hidden && e->d_name[0] == '.')
            continue;
        std::string full = dir + "/" + e->d_name;
        if (!host_path_is_directory(full.c_str()))
            out.push_back(full);
    }
    closedir(d);
    return out;
}

void savestate_find_last_slot(settings_t *settings, frontend_globals_t *globals)
{
    // Without auto-indexing the configured slot stays as it is.
    if (!settings->bools.savestate_auto_index)
        return;
    std::string pattern = host_path_basename(globals->name_savestate);
    std::vector<std::string> files =
        state_dir_list(globals->name_savestate, settings->bools.show_hidden_files);
    unsigned long best = 0;
    for (const std::string &f : files)
    {
        std::string base = host_path_basename(f.c_str());
        if (base.size() > 127)
            base.resize(127);
        if (base.compare(0, pattern.size(), pattern) != 0)
            continue;
        // The slot number is the run of digits that ends the full path: game.state12 gives 12,
        // while game.state, game.state.auto and game.state3.png end in no digit and give 0.
        // Reading it from the full path means the cut of base to 127 characters cannot drop
        // digits.
        size_t end = f.size();
        size_t start = end;
        while (start > 0 && f[start - 1] >= '0' && f[start - 1] <= '9')
            start--;
        unsigned long v = start < end ? std::strtoul(f.c_str() + start, nullptr, 10) : 0;
        // Slots compare as numbers, so 10 beats 9 although it sorts before it as text.
        if (v > best)
            best = v;
    }
    // With no matching file best is still 0, so the current slot becomes 0.
    settings->modified = true;
    settings->ints.state_slot = (int)best;
    log_info("%s: #%d\n", host_msg(80, "Found last state slot"), (int)best);
}

void savestate_prune_oldest(frontend_globals_t *globals, unsigned max_keep, bool show_hidden)
{
    std::string pattern = host_path_basename(globals->name_savestate);
    std::vector<std::string> files = state_dir_list(globals->name_savestate, show_hidden);
    size_t count = 0;
    std::string lowest;
    unsigned long lowest_slot = 0;
    for (const std::string &f : files)
    {
        std::string base = host_path_basename(f.c_str());
        if (base.size() > 127)
            base.resize(127);
        // Only a last extension that begins with "state" qualifies: game.state7 does,
        // game.state7.png and game.state.auto do not. Thumbnails and the automatic state therefore
        // neither count towards the limit nor get picked for removal.
        size_t dot = base.find_last_of('.');
        if (dot == std::string::npos || dot + 1 >= base.size() ||
            base.compare(dot + 1, 5, "state") != 0)
            continue;
        if (base.compare(0, pattern.size(), pattern) != 0)
            continue;
        size_t end = f.size();
        size_t start = end;
        while (start > 0 && f[start - 1] >= '0' && f[start - 1] <= '9')
            start--;
        unsigned long slot =
            (start < end && start > 0) ? std::strtoul(f.c_str() + start, nullptr, 10) : 0;
        // The first match is taken whatever its number, because 0 is a real slot and cannot serve
        // as a "nothing found yet" mark.
        if (count == 0 || slot < lowest_slot)
        {
            lowest_slot = slot;
            lowest = f;
        }
        // Count covers all matching states, not just candidates for removal. With max_keep 2 and
        // game.state, game.state1 and game.state2, it ends at 3 and game.state (slot 0) is
        // removed. One call removes at most one state.
        count++;
    }
    // The state's thumbnail goes with it.
    if (count > max_keep && !lowest.empty() && std::remove(lowest.c_str()) == 0)
        std::remove((lowest + ".png").c_str());
}

// A save task put a state file in place: with auto-indexed slots the oldest ones beyond the
// setting go now, never before the new state is on disk.
static void savestate_written(const char *path, bool autosave)
{
    (void)path;
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    // Automatic saves never trigger pruning, and a savestate_max_keep of 0 means no limit.
    if (!autosave && settings->bools.savestate_auto_index &&
        settings->uints.savestate_max_keep != 0)
        savestate_prune_oldest(&st->globals, settings->uints.savestate_max_keep,
                               settings->bools.show_hidden_files);
}

// A save or load the task queue did not take: on screen and in the log, with the reason.
static bool state_refused(uint32_t what, const char *path)
{
    // Callers pass a path from a 16384-byte buffer; the extra 256 bytes are for the message text
    // and the reason, and snprintf cuts whatever does not fit.
    char msg[16384 + 256];
    std::snprintf(msg, sizeof(msg), "%s \"%s\": %s.", msg_text_get(what), path,
                  task_save_state_refusal());
    log_error("[State]: %s\n", msg);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    // Always false, so a caller can report the refusal and return failure in one statement.
    return false;
}

bool command_state_slot(enum state_slot_action action)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    char path[16384];
    savestate_slot_path(path, sizeof(path), settings->ints.state_slot);

    // This check comes before the switch, so a core without save states refuses the undo actions
    // too.
    if (!st->core.vexa_serialize_size || st->core.vexa_serialize_size() == 0)
    {
        state_message(msg_text_get(MSG_ID_CORE_DOES_NOT_SUPPORT_SAVE_STATES));
        return false;
    }

    switch (action)
    {
        case STATE_SLOT_LOAD:
            // The state is read by a task and applied by its completion, which tells netplay.
            // A load asked for while another state task still runs waits for its turn.
            if (!content_load_state(path, false))
                return state_refused(MSG_ID_FAILED_TO_LOAD_STATE, path);
            // Reset as soon as the load is accepted, which can be before the task has applied the
            // state.
            if (settings->bools.frame_time_counter_reset_after_load_state)
                vst->frame_time_count = 0;
            return true;
        case STATE_SLOT_SAVE:
        {
            size_t size = 0;
            void *data = nullptr;
            // Without background saving the state is captured here, so it holds the core as it was
            // when the command ran, and a failed capture ends the command before anything is
            // queued. With background saving the task gets a null pointer and size 0 instead.
            if (!core_env_get()->save_state_in_background)
            {
                data = content_serialize_state_alloc(&size);
                if (!data)
                {
                    log_error("[State]: %s \"%s\".\n", "Failed to save state to", path);
                    state_message(msg_text_get(MSG_ID_FAILED_TO_SAVE_STATE));
                    return false;
                }
                log_info("[State]: %s \"%s\", %u %s.\n", "Saving state", path, (unsigned)size,
                         "bytes");
            }
            bool written;
            // An existing file goes through the task that first loads the old state, so that the
            // overwritten one is kept as a backup for undo.
            if (host_path_exists(path))
            {
                log_info("[State]: %s ...\n", "File already exists. Saving to backup buffer");
                written = task_push_load_and_save_state(path, data, size, false);
            }
            else
                written = task_push_save_state(path, data, size, false);
            if (!written)
                return state_refused(MSG_ID_FAILED_TO_SAVE_STATE_TO, path);
            // Older slots are pruned once the new state is on disk (savestate_written).
            if (settings->bools.frame_time_counter_reset_after_save_state)
                vst->frame_time_count = 0;
            return true;
        }
        // Undo works on what the last load or save kept, not on the slot path built above. The
        // command returns true even if the undo failed; the message carries the outcome.
        case STATE_SLOT_UNDO_LOAD:
        case STATE_SLOT_UNDO_SAVE:
        {
            char msg[128];
            if (action == STATE_SLOT_UNDO_LOAD)
                command_undo_load_state(msg, sizeof(msg));
            else
                command_undo_save_state(msg, sizeof(msg));
            state_message(msg);
            return true;
        }
    }
    return false;
}

void command_undo_save_state(char *msg, size_t size)
{
    // The backup is taken out and handed to a task, so the success text means the write was
    // queued, not that it has finished.
    if (content_undo_save_has_data())
    {
        std::string path = content_undo_save_path();
        size_t len = 0;
        void *data = content_undo_save_take(&len);
        if (task_push_undo_save_state(path.c_str(), data, len))
            std::snprintf(msg, size, "%s", msg_text_get(MSG_ID_UNDOING_SAVE_STATE));
        else
            std::snprintf(msg, size, "%s", msg_text_get(MSG_ID_FAILED_TO_UNDO_SAVE_STATE));
        return;
    }
    std::snprintf(msg, size, "%s", msg_text_get(MSG_ID_NO_SAVE_STATE_HAS_BEEN_OVERWRITTEN));
}

void command_undo_load_state(char *msg, size_t size)
{
    if (!content_undo_load_has_data())
    {
        std::snprintf(msg, size, "%s", msg_text_get(MSG_ID_NO_STATE_HAS_BEEN_LOADED_YET));
        return;
    }
    // Unlike undoing a save, this names "RAM" as the source on failure, since the earlier state
    // comes from memory and not from a file.
    if (content_undo_load_state())
    {
        std::snprintf(msg, size, "%s", msg_text_get(MSG_ID_UNDID_LOAD_STATE));
    }
    else
        std::snprintf(msg, size, "%s \"%s\".", msg_text_get(MSG_ID_FAILED_TO_UNDO_LOAD_STATE),
                      "RAM");
}

bool savestate_auto_save_on_close(bool auto_save, frontend_globals_t *globals, unsigned core_type)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The null test on globals has to precede its use below. Dummy cores, an empty content name
    // and hardcore mode also end here, with false and no log line.
    if (!auto_save || !globals || core_type == CORE_TYPE_DUMMY ||
        !*host_path_basename(st->path_basename) || state_hardcore_active())
        return false;
    char path[4096];
    // 4090 characters of stem, 5 of ".auto" and the terminator fill the 4096 bytes exactly, so a
    // long stem is cut but the suffix survives.
    std::snprintf(path, sizeof(path), "%.4090s.auto", globals->name_savestate);
    size_t size = 0;
    bool ok = false;
    if (st->core.vexa_serialize_size && st->core.vexa_serialize_size() != 0)
    {
        void *data = nullptr;
        if (!core_env_get()->save_state_in_background)
        {
            data = content_serialize_state_alloc(&size);
            if (!data)
                log_error("[State]: %s \"%s\".\n", "Failed to save state to", path);
            else
                log_info("[State]: %s \"%s\", %u %s.\n", "Saving state", path, (unsigned)size,
                         "bytes");
        }
        // The line below tells whether the file was written, not only queued.
        if (data || core_env_get()->save_state_in_background)
        {
            // Waits for earlier state work before queuing, then again for this save. If the push
            // is refused, the second wait is skipped and ok is false.
            task_save_state_wait_auto();
            ok = task_push_save_state(path, data, size, true) && task_save_state_wait_auto();
        }
    }
    log_info("%s \"%s\" %s.\n", "Auto save state to", path, ok ? "succeeded" : "failed");
    // True means the save was attempted; whether it succeeded is only in the log line.
    return true;
}

void savestate_auto_load(const char *stem)
{
    // Hardcore mode, a running netplay session or merely enabled netplay each prevent the
    // automatic load.
    if (state_hardcore_active() || state_netplay_session_active() || state_netplay_enabled())
        return;
    char path[4096];
    std::snprintf(path, sizeof(path), "%.4090s.auto", stem);
    // No automatic state is a normal case, so it passes silently.
    if (!host_path_exists(path))
        return;
    log_info("%s: %s\n", "Found auto save state in", path);
    if (!content_load_state(path, true))
        log_info("%s \"%s\" %s.\n", "Auto-loading save state from", path, "failed");
}

void savestate_install_hooks(void)
{
    task_save_state_set_written_hook(savestate_written);
}
