// Quick-menu actions on the running content: remap files, core options and their override files,
// cheats, save states, recording, the hardcore pause and plain commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/config_file.h>
#include <file/file_path.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "3_core/core_options_file.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/recording.h"
#include "5_host/state/runahead.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_ok_internal.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"

namespace
{
// A result longer than the 4096-byte buffer is cut, not grown, so callers get a truncated path and
// no error.
std::string path_join(const std::string &dir, const std::string &name)
{
    char out[4096];
    fill_pathname_join(out, dir.c_str(), name.c_str(), sizeof(out));
    return out;
}

// Yields an empty string rather than null when no core name is known, so callers can build a
// std::string from it directly and test it with empty().
const char *core_library_name()
{
    core_system_t *sys = core_system_get();
    return sys && sys->info.library_name ? sys->info.library_name : "";
}

bool command_ok(command_id cmd, void *data = nullptr)
{
    return command_dispatch(cmd, data);
}

// Turns the outcome of the resume command into the menu's convention of 0 for done and -1 for
// failed. The state, recording and hardcore actions end with it.
int resume_result()
{
    return command_ok(COMMAND_RESUME) ? 0 : -1;
}

// True when the core listed this device among the types of the port.
bool device_announced(unsigned port, unsigned device)
{
    // A missing controller table or a port beyond it counts as "not announced". The port index
    // counts from 0, and the loop condition also stops at once when the port has a count but no
    // type array.
    core_system_t *sys = core_system_get();
    if (!sys || !sys->controller_info || port >= sys->num_controller_info)
        return false;
    const vexa_controller_info &info = sys->controller_info[port];
    for (unsigned t = 0; t < info.num_types && info.types; t++)
        if (info.types[t].id == device)
            return true;
    return false;
}
} // namespace

// Applies the device types stored in a loaded remap file to the running content and returns how
// many ports were set. A port is counted even if it already had that device. A port without a key,
// or with a rejected value, keeps its current device.
unsigned menu_remap_apply_devices(const config_file_t *conf)
{
    settings_t *s = host_settings();
    if (!conf || !s)
        return 0;
    frontend_state_t *st = frontend_state_get_ptr();
    unsigned changed = 0;
    for (unsigned u = 0; u < 16 && u < CONFIG_MAX_USERS; u++)
    {
        char key[64];
        // Keys count ports from 1 while the arrays count from 0: u = 0 reads
        // "input_vantric_device_p1".
        std::snprintf(key, sizeof(key), "input_vantric_device_p%u", u + 1);
        int value;
        if (!config_get_int(conf, key, &value))
            continue;
        unsigned device = (unsigned)value;
        // The sign is tested before the lookup because the cast would turn -1 into a huge unsigned
        // id; negative values are thus refused whatever the core lists.
        if (value < 0 || !device_announced(u, device))
        {
            log_warn("[Remap]: Port %u: device %d is not one the core offers; kept %u.\n", u + 1,
                     value, s->uints.input_vantric_device[u]);
            continue;
        }
        // The device is held in several places that must agree: the settings, the port table, the
        // secondary run-ahead instance and the core itself. Updating only some of them would leave
        // the menu and the running core on different devices.
        s->uints.input_vantric_device[u] = device;
        s->modified = true;
        core_port_devices()[u] = device;
        runahead_secondary_set_port_device(u, device);
        // The core is told directly only once its symbols are loaded and it has this entry point;
        // otherwise the settings and the port table alone carry the choice.
        if (st->core.symbols_inited && st->core.vexa_set_controller_port_device)
            st->core.vexa_set_controller_port_device(u, device);
        changed++;
    }
    return changed;
}

// One routine serves six actions: op 0 to 2 save and 3 to 5 remove, each in the order core,
// content folder, game. For example op 4 is not below 3, so it removes, and 4 % 3 = 1 picks the
// content folder. It returns 0 on failure as well; the user learns the outcome from the on-screen
// message.
int menu_cbs_remap_file(unsigned op)
{
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    if (!s || op > 5)
        return 0;
    std::string core = core_library_name();
    bool save = op < 3;
    unsigned scope = op % 3;
    // Without a core name the file would be "<dir>/.rmp": refused.
    if (core.empty())
    {
        menu_cbs_osd(save ? "Error saving remap file." : "Error removing remap file.", 100);
        return 0;
    }
    // The files of one core share a folder named after it. With core "Bar" and content
    // "/games/snes/Foo.v2.bin", the names become "Bar/Bar" for the core, "Bar/snes" for the
    // content folder and "Bar/Foo.v2" for the game.
    std::string dir = path_join(s->paths.input_remapping_directory, core);
    std::string leaf;
    if (scope == 0)
        leaf = core;
    else if (scope == 1)
    {
        char parent[4096] = "";
        fill_pathname_parent_dir_name(parent, st->path_content, sizeof(parent));
        leaf = parent;
    }
    else
    {
        char base[4096];
        std::snprintf(base, sizeof(base), "%s", path_basename(st->path_content));
        // Only the last extension is cut, so dots inside the title survive: "Foo.v2.bin" gives
        // "Foo.v2".
        char *dot = std::strrchr(base, '.');
        if (dot)
            *dot = '\0';
        leaf = base;
    }
    // Without loaded content the folder or game name can come out empty, and the file would then
    // have no name of its own, so the action stops before touching the disk.
    if (leaf.empty())
    {
        menu_cbs_osd(save ? "Error saving remap file." : "Error removing remap file.", 100);
        return 0;
    }
    std::string name = path_join(core, leaf);
    if (!path_is_directory(dir.c_str()))
        path_mkdir(dir.c_str());
    // The order of these flags must match the scope numbers, since scope indexes the array.
    bool *flags[3] = {&st->remaps_core_active, &st->remaps_content_dir_active,
                      &st->remaps_game_active};
    if (save)
    {
        // Saving takes the name relative to the remapping folder and without an extension, whereas
        // the delete further down builds the full path with ".rmp".
        if (input_remapping_save_file(name.c_str()))
        {
            *flags[scope] = true;
            menu_cbs_osd("Remap file saved successfully.", 100);
        }
        else
            menu_cbs_osd("Error saving remap file.", 100);
        return 0;
    }
    std::string file = path_join(s->paths.input_remapping_directory, name) + ".rmp";
    if (filestream_delete(file.c_str()) != 0)
    {
        menu_cbs_osd("Error removing remap file.", 100);
        return 0;
    }
    // The live mapping is reset only when the deleted file's scope was active. Removing a file of
    // an inactive scope leaves the mapping in use untouched.
    if (*flags[scope])
    {
        // The name is heap memory owned by the globals; it is nulled after the free so that
        // nothing later reads or frees it again. All three flags fall together because the reset
        // that follows drops the whole mapping, not just one scope.
        std::free(st->globals.remapfile);
        st->globals.remapfile = nullptr;
        st->remaps_core_active = st->remaps_content_dir_active = st->remaps_game_active = false;
        host_config_remaps_reset();
        // The list drops its remove entries and the loaded file's name.
        bool nonblocking = false;
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    }
    menu_cbs_osd("Remap file removed successfully.", 100);
    return 0;
}

// The entry type carries the option's index above 0x10000, so 0x10003 is option 3. An option with
// exactly the two values On and Off is flipped in place; everything else, including an index past
// the end of the list, opens the page of its values.
int entry_ok_core_option(const char *, const char *, unsigned type, size_t idx, size_t)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (type >= 0x10000u && opts && type - 0x10000u < opts->count)
    {
        core_option_t *o = &opts->options[type - 0x10000u];
        const char *on = msg_text_get(MSG_ID_TEXT_ON), *off = msg_text_get(MSG_ID_TEXT_OFF);
        // The flip below swaps index 0 and 1, so it is valid only with two values, two labels and
        // a current index of 0 or 1.
        if (o->values && o->value_labels && o->values->size == 2 && o->value_labels->size == 2 &&
            o->index < 2)
        {
            const char *a = o->value_labels->elems[0].data, *b = o->value_labels->elems[1].data;
            // Labels are compared with the translated On and Off texts and accepted in either
            // order, since a core may list Off first. Empty labels are ruled out beforehand.
            if (a && b && *a && *b &&
                ((std::strcmp(a, on) == 0 && std::strcmp(b, off) == 0) ||
                 (std::strcmp(a, off) == 0 && std::strcmp(b, on) == 0)))
            {
                o->index = o->index ? 0 : 1;
                // Marks the option set as changed. The achievements check comes afterwards, so it
                // runs with the new value already in place.
                opts->updated = true;
                cheevos_check_disallowed_settings();
                return 0;
            }
        }
    }
    char path[64];
    // The page is addressed by the row's position in the list (idx), not by the option index taken
    // from the type.
    std::snprintf(path, sizeof(path), "core_option_%d", (int)idx);
    entry_ok_push_list(path, nullptr, "", 0, idx, 0, 1);
    return 0;
}

namespace
{
// Types 10456 and 10458 create an override file and 10457 and 10459 remove one; the comparison
// passes true for the first of each pair and false for the second. Creating and removing end in a
// list refresh, while the reset to defaults returns before it.
int ok_core_options_file(unsigned type)
{
    switch (type)
    {
        case 10456:
        case 10458:
            core_options_create_override_file(type == 10456);
            break;
        case 10457:
        case 10459:
            core_options_remove_override_file(type == 10457);
            break;
        case 10460:
            core_options_reset_to_defaults();
            return 0;
        default:
            return 0;
    }
    menu_cbs_refresh_prevent_populate();
    return 0;
}

// Gives every handler the same five-parameter signature, which it needs to be stored as a
// menu_ok_fn in the table below.
#define OK_FN(name)                                                                                \
    int name(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)
// Marks all five parameters as used, for handlers whose work is fixed by their name alone;
// handlers that read one cast the others by hand.
#define OK_UNUSED (void)path, (void)label, (void)type, (void)idx, (void)entry_idx

OK_FN(ok_core_options_file_cb)
{
    (void)path, (void)label, (void)idx, (void)entry_idx;
    return ok_core_options_file(type);
}

OK_FN(ok_remap_save_core)
{
    OK_UNUSED;
    return menu_cbs_remap_file(0);
}
OK_FN(ok_remap_save_dir)
{
    OK_UNUSED;
    return menu_cbs_remap_file(1);
}
OK_FN(ok_remap_save_game)
{
    OK_UNUSED;
    return menu_cbs_remap_file(2);
}
OK_FN(ok_remap_remove_core)
{
    OK_UNUSED;
    return menu_cbs_remap_file(3);
}
OK_FN(ok_remap_remove_dir)
{
    OK_UNUSED;
    return menu_cbs_remap_file(4);
}
OK_FN(ok_remap_remove_game)
{
    OK_UNUSED;
    return menu_cbs_remap_file(5);
}

// Runs a state command and, if asked, resumes the content. A failed command returns -1 before the
// resume, so the menu stays open. The confirm sound plays once for the command and again for the
// resume.
int run_state_command(command_id cmd, bool resume)
{
    menu_cbs_ok_sound();
    if (!command_ok(cmd))
        return -1;
    if (!resume)
        return 0;
    menu_cbs_ok_sound();
    return resume_result();
}

OK_FN(ok_load_state)
{
    OK_UNUSED;
    settings_t *s = host_settings();
    // Resuming depends on the user's setting, and missing settings count as "stay in the menu".
    // The two undo actions pass true and resume regardless of it.
    return run_state_command(COMMAND_LOAD_STATE, s && s->bools.menu_savestate_resume);
}
OK_FN(ok_save_state)
{
    OK_UNUSED;
    settings_t *s = host_settings();
    return run_state_command(COMMAND_SAVE_STATE, s && s->bools.menu_savestate_resume);
}
OK_FN(ok_undo_load_state)
{
    OK_UNUSED;
    return run_state_command(COMMAND_UNDO_LOAD_STATE, true);
}
OK_FN(ok_undo_save_state)
{
    OK_UNUSED;
    return run_state_command(COMMAND_UNDO_SAVE_STATE, true);
}

// The return value reflects only the resume: a recorder that fails to start or stop does not keep
// the menu open. When stopping, the streaming argument is not used, which is why recording and
// streaming share one stop handler.
int record(bool streaming, bool start)
{
    if (start)
    {
        // The mode is set before the init command is dispatched, so that the command finds it in
        // place.
        recording_state_get_ptr()->streaming_enabled = streaming;
        command_ok(COMMAND_RECORD_INIT);
    }
    else
        command_ok(COMMAND_RECORD_DEINIT);
    menu_cbs_ok_sound();
    return resume_result();
}
OK_FN(ok_record_start)
{
    OK_UNUSED;
    return record(false, true);
}
OK_FN(ok_stream_start)
{
    OK_UNUSED;
    return record(true, true);
}
OK_FN(ok_record_stop)
{
    OK_UNUSED;
    return record(false, false);
}

OK_FN(ok_hardcore_toggle)
{
    (void)entry_idx;
    menu_cbs_ok_sound();
    command_ok(COMMAND_ACHIEVEMENTS_HARDCORE_TOGGLE);
    // Leaves the confirmation page before resuming, so it is not the current page when the menu is
    // next opened. The cancel handler makes the same call without the toggle.
    entry_cancel_default(path, label, type, idx);
    menu_cbs_ok_sound();
    return resume_result();
}
// The achievements list's hardcore row: opens the pause or resume menu of its label.
OK_FN(ok_hardcore_menu)
{
    file_browser_mode_set(0);
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx,
                              ACTION_OK_DL_PUSH_NEW_LIST);
}
OK_FN(ok_hardcore_cancel)
{
    (void)entry_idx;
    return entry_cancel_default(path, label, type, idx);
}

OK_FN(ok_close_content)
{
    (void)path, (void)label, (void)idx, (void)entry_idx;
    // The cursor returns to the first row because the list it pointed into belongs to the content
    // being closed.
    menu_selection_set(0);
    menu_cbs_ok_sound();
    // The outcome is kept here and returned at the end, so the menu clean-up below runs even when
    // closing fails.
    bool ok = command_ok(COMMAND_CLOSE_CONTENT);
    // Only entries of this type unwind the menu stack to the main menu, then lift the block on
    // populating so that the list can be built again.
    if (type == 150)
    {
        menu_state_t *ms = menu_state_get_ptr();
        menu_handle_t *menu = menu_handle_get();
        if (menu && ms->menu_list)
            menu_list_flush_stack(menu->driver_ctx, menu->userdata, ms, ms->menu_list, "main_menu",
                                  0);
        menu_driver_request(MENU_REQ_UNSET_PREVENT_POPULATE, nullptr);
    }
    return ok ? 0 : -1;
}

// Shared body of the actions that need nothing but a command: sound first, then the dispatch
// result as 0 or -1.
int plain(command_id cmd)
{
    menu_cbs_ok_sound();
    return command_ok(cmd) ? 0 : -1;
}
OK_FN(ok_cheat_apply)
{
    OK_UNUSED;
    return plain(COMMAND_CHEATS_APPLY);
}
OK_FN(ok_quit)
{
    OK_UNUSED;
    return plain(COMMAND_QUIT);
}
OK_FN(ok_save_new_config)
{
    OK_UNUSED;
    return plain(COMMAND_SAVE_NEW_CONFIG);
}
OK_FN(ok_resume)
{
    OK_UNUSED;
    return plain(COMMAND_RESUME);
}
OK_FN(ok_restart)
{
    OK_UNUSED;
    return plain(COMMAND_RESET);
}
OK_FN(ok_screenshot)
{
    OK_UNUSED;
    return plain(COMMAND_TAKE_SCREENSHOT);
}
OK_FN(ok_shader_apply)
{
    OK_UNUSED;
    return plain(COMMAND_SHADERS_APPLY);
}
OK_FN(ok_desktop_menu)
{
    OK_UNUSED;
    return plain(COMMAND_UI_COMPANION_TOGGLE);
}

OK_FN(ok_cheat_reload)
{
    OK_UNUSED;
    settings_t *s = host_settings();
    // The list is emptied before loading, so edits not saved to the game's cheat file are dropped.
    // Without settings there is no folder to load from and the list stays empty.
    cheat_manager_realloc(0, 0);
    if (s)
        cheat_manager_load_game_specific_cheats(s->paths.cheat_database_path);
    menu_cbs_refresh_prevent_populate();
    return 0;
}

// Moves the last cheat to position `at`, the ones from `at` on one place down, and renumbers.
void cheat_move_last_to(cheat_manager_t *m, unsigned at)
{
    // The list must hold at least one cheat, because size - 1 is unsigned and would wrap at zero.
    // Callers therefore grow the list first and use this to bring the new last slot into place.
    unsigned last = m->size - 1;
    if (at > last)
        at = last;
    // The last cheat is set aside because the shift overwrites its slot. With four cheats and at =
    // 1, slots 1 and 2 move to 2 and 3, then the saved cheat goes into 1. The text pointers travel
    // with the structs, so nothing is duplicated or freed.
    cheat_t moved = m->cheats[last];
    std::memmove(&m->cheats[at + 1], &m->cheats[at], (last - at) * sizeof(cheat_t));
    m->cheats[at] = moved;
    // Each idx must equal the cheat's position, since edits find their source through the idx of
    // the working copy.
    for (unsigned i = 0; i < m->size; i++)
        m->cheats[i].idx = i;
}

// Null stays null, and the caller owns the copy, to be released with free() like the other cheat
// texts.
char *dup_text(const char *s)
{
    return s ? strdup(s) : nullptr;
}

// The order matters: cheat_edit_run uses these values to index its message table, so a new edit
// needs a text at the same position there.
enum cheat_edit
{
    CHEAT_ADD_TOP,
    CHEAT_ADD_BOTTOM,
    CHEAT_ADD_AFTER,
    CHEAT_ADD_BEFORE,
    CHEAT_COPY_AFTER,
    CHEAT_COPY_BEFORE,
    CHEAT_DELETE,
    CHEAT_DELETE_ALL
};

// Common path of all cheat edits: check the source, change the list, show a message, then refresh
// or leave the page. A refused edit or a failed allocation when adding returns 0 with no message.
int cheat_edit_run(cheat_edit edit)
{
    static const char *const done[] = {"New cheat added to top of list.",
                                       "New cheat added to bottom of list.",
                                       "New cheat added after this one.",
                                       "New cheat added before this one.",
                                       "Cheat copied after this one.",
                                       "Cheat copied before this one.",
                                       "Cheat deleted.",
                                       "All cheats deleted."};
    cheat_manager_t *m = cheat_manager_get();
    unsigned n = cheat_manager_get_size();
    unsigned w = m ? m->working_cheat.idx : 0;
    // Adding at the top or bottom and deleting all need no source cheat, so they also work on an
    // empty list.
    bool needs_source = edit == CHEAT_ADD_AFTER || edit == CHEAT_ADD_BEFORE ||
                        edit == CHEAT_COPY_AFTER || edit == CHEAT_COPY_BEFORE ||
                        edit == CHEAT_DELETE;
    // The working copy names a cheat of the list; a stale one edits nothing.
    if (!m || (needs_source && w >= n))
        return 0;
    switch (edit)
    {
        case CHEAT_DELETE_ALL:
            m->ptr = 0;
            cheat_manager_realloc(0, 0);
            break;
        case CHEAT_ADD_TOP:
        case CHEAT_ADD_BOTTOM:
        case CHEAT_ADD_AFTER:
        case CHEAT_ADD_BEFORE:
            // The new cheat appears in slot n, the last one. Adding at the bottom is then
            // complete, and the other positions only move that slot.
            if (!cheat_manager_realloc(n + 1, 0))
                return 0;
            if (edit == CHEAT_ADD_TOP)
                cheat_move_last_to(m, 0);
            else if (edit == CHEAT_ADD_AFTER)
                cheat_move_last_to(m, w + 1);
            else if (edit == CHEAT_ADD_BEFORE)
            {
                // After the move, slot w holds the new cheat and the old one sits at w + 1. The
                // working copy is reloaded so that it describes the cheat now at its index; adding
                // after needs no reload because slot w is unchanged.
                cheat_move_last_to(m, w);
                cheat_manager_copy_to_working(w);
            }
            break;
        case CHEAT_COPY_AFTER:
        case CHEAT_COPY_BEFORE:
        {
            if (!cheat_manager_realloc(n + 1, 1))
                return 0;
            cheat_t *fresh = &m->cheats[n];
            // The texts the fresh slot may already own are released first, since the struct
            // assignment overwrites their pointers and would leak them.
            std::free(fresh->desc);
            std::free(fresh->code);
            *fresh = m->cheats[w];
            // The struct assignment copied only the pointers. Both cheats would share the same
            // texts and free them twice, so the new one gets its own. This has to happen before
            // the move, while slot w still holds the source.
            fresh->desc = dup_text(m->cheats[w].desc);
            fresh->code = dup_text(m->cheats[w].code);
            cheat_move_last_to(m, edit == CHEAT_COPY_AFTER ? w + 1 : w);
            if (edit == CHEAT_COPY_BEFORE)
                cheat_manager_copy_to_working(w);
            break;
        }
        case CHEAT_DELETE:
            // A sole cheat leaves no gap to close, so shrinking the list to zero is enough.
            if (n > 1)
            {
                std::free(m->cheats[w].desc);
                std::free(m->cheats[w].code);
                // Closes the gap and renumbers from w on. With n = 3 and w = 0, slots 1 and 2 move
                // to 0 and 1, get idx 0 and 1, and slot 2 is dropped by the shrink. When w is the
                // last slot, the count is 0 and nothing moves.
                std::memmove(&m->cheats[w], &m->cheats[w + 1], (n - 1 - w) * sizeof(cheat_t));
                for (unsigned i = w; i < n - 1; i++)
                    m->cheats[i].idx = i;
                // The last slot now repeats the one before it: its texts are not its own.
                m->cheats[n - 1].desc = nullptr;
                m->cheats[n - 1].code = nullptr;
            }
            cheat_manager_realloc(n - 1, 1);
            break;
    }
    char msg[256];
    std::snprintf(msg, sizeof(msg), "%s", done[edit]);
    menu_cbs_osd(msg, 180);
    // Other edits stay on the current list and just rebuild it. After a delete the open page
    // belongs to a cheat that is gone, so the code goes on to leave that page.
    if (edit != CHEAT_DELETE)
    {
        menu_cbs_refresh_prevent_populate();
        return 0;
    }
    // The bottom page of the stack is never popped, as the menu needs one list to show.
    if (menu_entries_get_stack_size() > 1)
    {
        size_t selection = menu_selection_get();
        menu_entries_pop_stack(&selection, false);
        menu_selection_set(selection);
        menu_cbs_refresh_prevent_populate();
    }
    menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_PATH, nullptr);
    menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_IMAGE, nullptr);
    return 0;
}

OK_FN(ok_cheat_add_top)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_ADD_TOP);
}
OK_FN(ok_cheat_add_bottom)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_ADD_BOTTOM);
}
OK_FN(ok_cheat_add_after)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_ADD_AFTER);
}
OK_FN(ok_cheat_add_before)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_ADD_BEFORE);
}
OK_FN(ok_cheat_copy_after)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_COPY_AFTER);
}
OK_FN(ok_cheat_copy_before)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_COPY_BEFORE);
}
OK_FN(ok_cheat_delete)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_DELETE);
}
OK_FN(ok_cheat_delete_all)
{
    OK_UNUSED;
    return cheat_edit_run(CHEAT_DELETE_ALL);
}
OK_FN(ok_cheat_add_matches)
{
    OK_UNUSED;
    cheat_manager_add_matches();
    return 0;
}
} // namespace

// The quick-menu actions by label key.
static const struct
{
    // Compared by menu_ok_remap_by_label from the top down, so the first row with a matching id
    // wins.
    uint32_t id;
    menu_ok_fn fn;
} k_by_label[] = {
    {MSG_ID_KEY_REMAP_FILE_SAVE_CORE, ok_remap_save_core},
    {MSG_ID_KEY_REMAP_FILE_SAVE_CONTENT_DIR, ok_remap_save_dir},
    {MSG_ID_KEY_REMAP_FILE_SAVE_GAME, ok_remap_save_game},
    {MSG_ID_KEY_REMAP_FILE_REMOVE_CORE, ok_remap_remove_core},
    {MSG_ID_KEY_REMAP_FILE_REMOVE_CONTENT_DIR, ok_remap_remove_dir},
    {MSG_ID_KEY_REMAP_FILE_REMOVE_GAME, ok_remap_remove_game},
    {MSG_ID_KEY_LOADSTATE, ok_load_state},
    {MSG_ID_KEY_SAVESTATE, ok_save_state},
    {MSG_ID_KEY_UNDOLOADSTATE, ok_undo_load_state},
    {MSG_ID_KEY_UNDOSAVESTATE, ok_undo_save_state},
    {MSG_ID_KEY_QUICK_MENU_SHOW_START_RECORDING_1761, ok_record_start},
    {MSG_ID_KEY_QUICK_MENU_SHOW_START_STREAMING_1767, ok_stream_start},
    {MSG_ID_KEY_QUICK_MENU_SHOW_STOP_RECORDING, ok_record_stop},
    {MSG_ID_KEY_QUICK_MENU_SHOW_STOP_STREAMING, ok_record_stop},
    {MSG_ID_KEY_UNLOAD_CORE, ok_close_content},
    {MSG_ID_KEY_CHEAT_APPLY_CHANGES, ok_cheat_apply},
    {MSG_ID_KEY_QUIT_QUORVANE, ok_quit},
    {MSG_ID_KEY_SAVE_NEW_CONFIG, ok_save_new_config},
    {MSG_ID_KEY_RESUME_CONTENT, ok_resume},
    {MSG_ID_KEY_RESTART_CONTENT, ok_restart},
    {MSG_ID_KEY_TAKE_SCREENSHOT, ok_screenshot},
    {MSG_ID_KEY_SHADER_APPLY_CHANGES, ok_shader_apply},
    {MSG_ID_KEY_CHEAT_RELOAD_CHEATS, ok_cheat_reload},
    {MSG_ID_KEY_CHEAT_DELETE_ALL, ok_cheat_delete_all},
    {MSG_ID_KEY_CHEAT_ADD_NEW_BOTTOM, ok_cheat_add_bottom},
    {MSG_ID_KEY_CHEAT_ADD_NEW_TOP, ok_cheat_add_top},
    {MSG_ID_KEY_CHEAT_ADD_NEW_AFTER, ok_cheat_add_after},
    {MSG_ID_KEY_CHEAT_ADD_NEW_BEFORE, ok_cheat_add_before},
    {MSG_ID_KEY_CHEAT_COPY_AFTER, ok_cheat_copy_after},
    {MSG_ID_KEY_CHEAT_COPY_BEFORE, ok_cheat_copy_before},
    {MSG_ID_KEY_CHEAT_DELETE, ok_cheat_delete},
    {MSG_ID_KEY_CHEAT_ADD_MATCHES, ok_cheat_add_matches},
};

// Null means that no action here belongs to the id. The table is searched first, so the numeric
// cases below apply only to ids without a row.
menu_ok_fn menu_ok_remap_by_label(uint32_t id)
{
    for (const auto &row : k_by_label)
        if (row.id == id)
            return row.fn;
    // Entries whose label id has no key of its own.
    switch (id)
    {
        case 3491:
            return ok_desktop_menu;
        case 3576:
            return ok_hardcore_menu;
        case 3585:
        case 3588:
            return ok_hardcore_toggle;
        case 3579:
        case 3582:
            return ok_hardcore_cancel;
        default:
            return nullptr;
    }
}

// The upper range must start at the same 0x10000 that entry_ok_core_option subtracts to get the
// option's index. Types outside both ranges give null.
menu_ok_fn menu_ok_remap_by_type(unsigned type)
{
    if (type >= 10456 && type <= 10460)
        return ok_core_options_file_cb;
    if (type >= 0x10000u && type <= 0x3FFFFu)
        return entry_ok_core_option;
    return nullptr;
}
