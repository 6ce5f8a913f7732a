// OK callbacks: the list pushes, the content loads started from browsers and playlists, the paths
// chosen in browsers, and the two binders that pick an entry's OK callback.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <file/config_file.h>
#include <file/file_path.h>
#include <log/log.h>

#include <lists/string_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "2_catalogues/database/task_database.h"
#include "3_core/core_impl.h"
#include "4_platform/app_host/uwp_storage.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/shader_dir_list.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "5_host/commands/command.h"
#include "5_host/content/content_playlists.h"
#include "5_host/content/task_content.h"
#include "5_host/state/runahead.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_ok_internal.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/menu_state.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// The result is never null: an unknown setting and a setting without text both give "". Callers
// rely on that when they test the first character with *setting_text(name). The pointer is the
// setting's own string and not a copy, so it must be used or copied before that setting is
// changed.
const char *setting_text(const char *name)
{
    setting_entry_t *s = setting_find_by_name(name);
    return s && s->value.string ? s->value.string : "";
}

// The last item of the menu stack is the level on show. A missing or empty stack gives null, which
// top_path and top_label turn into "". The pointer reaches into the stack's own array, so it is
// for reading before a level is pushed or popped.
const file_list_item *stack_top(void)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    return stack && stack->size ? &stack->list[stack->size - 1] : nullptr;
}

// The text belongs to the level, so code that goes on to change the stack copies it first, as
// list_push::dir and the directory string in load_detect_core do.
const char *top_path(void)
{
    const file_list_item *top = stack_top();
    return top && top->path ? top->path : "";
}

// In a browser opened for a setting this label is the setting's name, which is how
// set_path_setting learns what to change. It is borrowed like the path, and set_path_setting looks
// the setting up before it flushes the stack.
const char *top_label(void)
{
    const file_list_item *top = stack_top();
    return top && top->label ? top->label : "";
}

// The result is cut to size - 1 characters and ends with a terminator, and a null source becomes
// an empty string. The source must not overlap the destination, since snprintf does not allow
// that.
void copy_text(char *dst, size_t size, const char *src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

// The start-directory rule: the directory of a remembered file (which is then preselected), else
// the fallback when it is a directory, else the empty path (the drive list).
std::string start_at_remembered(const char *remembered, const char *fallback)
{
    // With "/fonts/a.ttf" remembered, the folder part becomes the start path and "a.ttf" the row
    // to select. The basedir call cuts its argument in place, which is why it works on a copy,
    // while the base name points into the caller's string.
    if (remembered && *remembered)
    {
        char dir[4096];
        copy_text(dir, sizeof(dir), remembered);
        path_basedir(dir);
        const char *base = path_basename(remembered);
        // A remembered file whose folder has gone falls through to the fallback. The file itself
        // is not tested: if just the file is missing, its folder still opens with that name as the
        // pending selection.
        if (*dir && path_is_directory(dir) && base && *base)
        {
            menu_pending_selection_set(base);
            return dir;
        }
    }
    // The pending selection is shared by the browsers, so it is cleared here; otherwise a name set
    // for an earlier browser could be looked for in this one.
    menu_pending_selection_set(nullptr);
    return fallback && *fallback && path_is_directory(fallback) ? fallback : "";
}

// The directory part of a path (with its separator); "./" for a bare name.
std::string directory_of(const char *path)
{
    std::string p = path ? path : "";
    // Null, empty and one-character paths come back as they are, before any separator is looked
    // for.
    if (p.size() < 2)
        return p;
    // Both kinds of separator count and the later one wins. "/roms/a.bin" gives "/roms/", with the
    // separator kept by the + 1, and "a.bin" gives "./".
    size_t cut = p.find_last_of("/\\");
    if (cut == std::string::npos)
        return "./";
    return p.substr(0, cut + 1);
}

// Goes over every slot and not just the counted ones; free accepts null, so unused slots need no
// test. Slots are set to null so that a second call frees nothing twice. The chosen subsystem's
// id, ident and init flag are left for the caller to set.
void subsystem_contents_clear(content_state_t *cst)
{
    for (char *&rom : cst->pending_subsystem_roms)
    {
        std::free(rom);
        rom = nullptr;
    }
    cst->pending_subsystem_rom_num = 0;
}

// Adds a content to the subsystem being collected; false when no subsystem is being collected or
// all its slots are taken.
bool subsystem_content_add(const char *content)
{
    content_state_t *cst = content_state_get_ptr();
    // The count is also the index of the next free slot, so with two contents collected the new
    // one goes into slot 2.
    unsigned n = cst->pending_subsystem_rom_num;
    if (!cst->pending_subsystem_init || n >= CONTENT_PENDING_SUBSYSTEM_MAX)
        return false;
    char copy[4096];
    copy_text(copy, sizeof(copy), content);
    // The slot owns this copy, and subsystem_contents_clear releases it with free, so whatever is
    // stored here has to come from the malloc family.
    cst->pending_subsystem_roms[n] = strdup(copy);
    if (!cst->pending_subsystem_roms[n])
        return false;
    const content_state_t *cs = content_state_get_ptr();
    log_info("[Subsystem]: Subsystem id: %d Subsystem ident: %s Content ID: %d, Content Path: %s\n",
             cs->subsystem_id, cs->subsystem_ident, (int)n, copy);
    // The count goes up after the copy has succeeded. A failed strdup therefore leaves the number
    // of collected contents as it was, and the same slot is used by the next attempt.
    cst->pending_subsystem_rom_num = n + 1;
    return true;
}

// The parent of dir/name, cut twice as the parent-directory entry asks.
std::string parent_of(const char *dir, const char *name)
{
    // From "/roms/snes/" with the name "..", the join is "/roms/snes/.."; the first cut drops the
    // entry's own name and gives "/roms/snes/", the second drops the folder being shown and gives
    // "/roms/".
    char joined[4096];
    fill_pathname_join(joined, dir, name ? name : "", sizeof(joined));
    path_parent_dir(joined);
    path_parent_dir(joined);
    return joined;
}

// The upper end of a setting's range; a settings list without that setting is left as it is.
void set_setting_max(const char *name, double max)
{
    // Used by the cheat pushes, where the upper end depends on the cheat or the search size at
    // hand and so has to be set again before each such list is opened.
    if (setting_entry_t *s = setting_find_by_name(name))
        s->max = max;
}

// Fixed pushes: an action id, the label key of the list it opens.
struct simple_push
{
    unsigned action;
    uint32_t list_id;
};

// The rows come from a .def list whose macro is given its meaning just for this include. The third
// macro argument, entry_id, is dropped here; this table needs the action and the list it opens.
const simple_push k_simple_pushes[] = {
#define CBS_OK_SIMPLE(action, list_id, entry_id) {action, list_id},
#include "1_base/messages/menu_cbs_ok_simple.def"
#undef CBS_OK_SIMPLE
};

// The first row with the action wins, and 0 means that no row has it. A row with list id 0 would
// therefore be treated by entry_ok_push_list as an unknown action.
uint32_t simple_push_list(unsigned action)
{
    for (const simple_push &p : k_simple_pushes)
        if (p.action == action)
            return p.list_id;
    return 0;
}
} // namespace

// ---- The list push ----------------------------------------------------------------------------

// The content path of row `index` of the playlist the menu shows, or "" without one.
static std::string playlist_row_path(size_t index);

namespace
{
// What a group of push actions made of a push: not one of the group's actions, a new level to
// build, or the push already done (or failed) by the action itself.
enum push_step
{
    // This value sends entry_ok_push_list on to the next group. The groups return it from the
    // default branch of their switch, before any field of the push has been changed, so the next
    // group starts from the same values.
    PUSH_NOT_OURS,
    PUSH_BUILD,
    // The action has done its own work, so push_new_level is skipped and the press is reported as
    // 0. PUSH_FAILED skips it as well, but reports -1.
    PUSH_DONE,
    PUSH_FAILED
};

// One list push: the chosen entry and its action, the level the menu shows, and the new level
// (its path when it has one, its label, type and list kind), which the action's group fills in.
struct list_push
{
    // These three are borrowed from the caller and may each be null, so the groups test them or
    // pass them to copy_text, which accepts null.
    const char *path, *start_path, *label;
    unsigned type;
    // idx becomes the new level's directory_ptr. entry_idx is the chosen row, and actions 26 and
    // 120 use it as a playlist index.
    size_t idx, entry_idx;
    unsigned action;
    content_state_t *cst;
    menu_state_t *ms;
    menu_handle_t *menu;
    const frontend_state_t *fs;
    file_list *stack, *entries;
    menu_cbs_state_t *st;
    // Copies of the shown level's path and label, taken before the push. They have to be copies
    // because the push changes the stack that owns the originals.
    std::string dir, menu_label;

    // These four start from what was pressed: path, label, whether there was a path, and type,
    // with MENU_LIST_SETTING_PATH_BROWSER as the kind. A group changes what differs for its
    // action, so anything it leaves alone is passed on to the new level.
    std::string new_path, new_label;
    // False hands the list builder a null path, which is different from an empty one. new_path is
    // ignored in that case, so a group can drop a path without clearing the text.
    bool has_path;
    unsigned kind, new_type;

    void set_label_id(uint32_t id)
    {
        // The label is kept as text. push_new_level turns it back into an id, and the binders
        // later compare the same text to tell which list a row is in.
        new_label = msg_text_en(id);
    }
    push_step named_level(void);
    push_step dropdown_level(void);
    push_step setting_file_level(void);
    push_step setting_folder_level(void);
    push_step browser_level(void);
    push_step subsystem_level(void);
    push_step cheat_level(void);
    push_step download_level(void);
    push_step archive_level(void);
    push_step entry_level(void);
};

// The lists named by the entry or its action, the Quick Menu built into the current list.
push_step list_push::named_level(void)
{
    // Each case fills in what sets its list apart and leaves by break, which ends in PUSH_BUILD.
    // The Quick Menu is the exception: it builds its own entries and returns at once.
    switch (action)
    {
        case ACTION_OK_DL_CONTENT_SETTINGS:
        {
            // The Quick Menu level is appended here and its entries built into the current list.
            const char *text = msg_text_get(MSG_ID_TEXT_QUICK_MENU);
            if (!menu_entries_append(stack, text, "quick_menu", MSG_ID_KEY_QUICK_MENU, 0,
                                     ms->selection_ptr, 0))
                return PUSH_FAILED;
            // The old selection has been handed to the appended level by now, so the new list can
            // start on its first entry. Resetting it before the append would lose the place to
            // come back to.
            ms->selection_ptr = 0;
            menu_list_info_t info;
            std::memset(&info, 0, sizeof(info));
            // The path and label are heap copies because info is released as a whole by
            // menu_list_info_free; a literal or a message table's text must not be put here
            // directly.
            info.path = strdup(text);
            info.label = strdup("quick_menu");
            info.enum_idx = MSG_ID_KEY_QUICK_MENU;
            // Other pushes build into the stack. Here the level is already on the stack, so what
            // is built is the list of entries being shown.
            info.list = entries;
            info.menu_stack = stack;
            // The list is processed only if it could be built, and info is freed below in both
            // cases. If this fails, the appended level is already on the stack and the caller gets
            // -1.
            bool ok = menu_list_build(MENU_LIST_QUICK_MENU, &info, host_settings()) &&
                      menu_list_process(&info);
            menu_list_info_free(&info);
            return ok ? PUSH_DONE : PUSH_FAILED;
        }
        case 37:
        case 38:
            set_label_id(action == 37 ? MSG_ID_KEY_DEFERRED_VIDEO_LIST
                                      : MSG_ID_KEY_DEFERRED_EXPLORE_LIST);
            new_path = label ? label : "";
            has_path = true;
            break;
        case 40:
            // The label stays the entry's own, while its path is dropped even when it has one.
            has_path = false;
            new_type = ENTRY_TYPE_ACTION;
            break;
        case 51:
            set_label_id(MSG_ID_KEY_DEFERRED_REMAPPINGS_PORT_LIST);
            new_path = label ? label : "";
            has_path = true;
            new_type = 0;
            break;
        case 121:
            set_label_id(MSG_ID_KEY_DEFERRED_MIXER_STREAM_SETTINGS_LIST);
            // The shift moves the 21 entry types bound to this action, 1405 to 1425, onto 1426 to
            // 1446. The streams stay distinct, and their levels do not share a type with the
            // entries that opened them.
            new_type = type + 21;
            break;
        case 156:
            set_label_id(MSG_ID_KEY_DEFERRED_BROWSE_URL_START);
            has_path = false;
            break;
        case 158:
            set_label_id(MSG_ID_KEY_DEFERRED_CDROM_INFO_LIST);
            new_path = label ? label : "";
            has_path = true;
            break;
        case 162:
        case 163:
            set_label_id(action == 162 ? MSG_ID_KEY_DEFERRED_CORE_RESTORE_BACKUP_LIST
                                       : MSG_ID_KEY_DEFERRED_CORE_DELETE_BACKUP_LIST);
            new_path = label ? label : "";
            has_path = true;
            break;
        case 25:
            // A help screen: its kind (the type passed) tells the dialog which text to show.
            if (menu_dialog_t *dialog = menu_dialog_get_ptr())
                dialog->current_type = type;
            has_path = false;
            kind = MENU_LIST_INFO_SCREEN;
            break;
        case 28:
            // This is the push given to the database field entries by menu_entry_bind_ok_by_label.
            // Their path and label go through as they are, and just the type is cleared.
            new_type = 0;
            break;
        case ACTION_OK_DL_PUSH_NEW_LIST:
            // The label is used as the path as well, so a list opened this way carries the name of
            // the entry it came from in both fields.
            new_path = label ? label : "";
            has_path = true;
            break;
        case 87:
            set_label_id(MSG_ID_KEY_DEFERRED_USER_BINDS_LIST);
            // A label such as "3_input_binds_list" begins with the user's number. The new level
            // has a fixed label, so the original text travels in the path, where the number can
            // still be read.
            new_path = label ? label : "";
            has_path = true;
            break;
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// The drop-down lists.
push_step list_push::dropdown_level(void)
{
    switch (action)
    {
        case 1:
            // Actions 1 and 2 have a label of their own each and keep the type of the entry. The
            // numbered ones below work out their label from the action.
            set_label_id(MSG_ID_KEY_DEFERRED_DROPDOWN_BOX_LIST);
            break;
        case 2:
            set_label_id(MSG_ID_KEY_DEFERRED_DROPDOWN_BOX_LIST_SPECIAL);
            break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
            // The drop-downs: the level labelled 2110 + action builds the list of the same number.
            set_label_id(MSG_ID_KEY_DEFERRED_REMAPPINGS_PORT_LIST + action);
            // Action 4 puts the row into the type, so row 3 gives 189. Action 3 and actions 5 to
            // 14 use type 0. Actions 15 to 18 keep the entry's type, which tells entries apart
            // where a whole range is bound to one action, as 7825 to 8209 is to action 17.
            if (action == 4)
                new_type = (unsigned)idx + 186;
            else if (action <= 14)
                new_type = 0;
            break;
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// The file browsers that open where a setting's file (or the running content) is.
push_step list_push::setting_file_level(void)
{
    switch (action)
    {
        case 30:
        case 31:
        case 32:
        {
            // Both tables are indexed by action - 30, so their order has to follow the case
            // numbers: action 31 takes "video_filter" and "video_filter_dir". The name is also the
            // level's label, by which the chosen file later finds its setting.
            static const char *const names[] = {"audio_dsp_plugin", "video_filter",
                                                "input_overlay"};
            static const char *const dirs[] = {"audio_filter_dir", "video_filter_dir",
                                               "overlay_directory"};
            new_label = names[action - 30];
            new_path = start_at_remembered(setting_text(names[action - 30]),
                                           setting_text(dirs[action - 30]));
            has_path = true;
            // The mode is shared state that outlives a browser: entry_ok_file_load and
            // menu_entry_bind_ok_by_type read it. Setting it here keeps a mode such as 3 or 6 from
            // an earlier browser from changing what a file row does in this one.
            file_browser_mode_set(0);
            new_type = 0;
            kind = MENU_LIST_KIND_40;
            break;
        }
        case 33:
            new_label = "video_font_path";
            // There is no fallback folder for fonts. With no usable remembered font,
            // start_at_remembered returns the empty path.
            new_path = start_at_remembered(setting_text("video_font_path"), "");
            has_path = true;
            file_browser_mode_set(8);
            new_type = 0;
            kind = MENU_LIST_KIND_40;
            break;
        case 34:
        case 41:
        {
            // The shader browsers open where the last pass or preset was chosen, when remembered.
            bool pass = action == 34;
            unsigned last_type = pass ? st->last_shader_pass_type : st->last_shader_preset_type;
            const char *last_dir = pass ? st->last_shader_pass_dir : st->last_shader_preset_dir;
            const char *last_file = pass ? st->last_shader_pass_file : st->last_shader_preset_file;
            // A type of 0 means that nothing has been remembered yet. The type is also checked for
            // support and the folder for existence, as either may have changed since the choice
            // was made.
            if (host_settings()->bools.video_shader_remember_last_dir && last_type &&
                video_shader_is_supported(last_type) && path_is_directory(last_dir))
            {
                new_path = last_dir;
                // An empty file name is passed on as null, so that no row is looked for.
                menu_pending_selection_set(*last_file ? last_file : nullptr);
            }
            else
            {
                new_path = setting_text("video_shader_dir");
                menu_pending_selection_set(nullptr);
            }
            has_path = true;
            file_browser_mode_set(0);
            kind = MENU_LIST_KIND_40;
            break;
        }
        case 159:
        {
            // The bitgui folder under the assets is the place to start when no theme preset is
            // remembered, or when its folder is gone.
            char bitgui[4096];
            fill_pathname_join(bitgui, setting_text("assets_directory"), "bitgui", sizeof(bitgui));
            new_path = start_at_remembered(setting_text("bitgui_menu_theme_preset"), bitgui);
            has_path = true;
            file_browser_mode_set(0);
            kind = MENU_LIST_KIND_40;
            break;
        }
        case 89:
        {
            const char *remaps = setting_text("input_remapping_directory");
            const char *core = core_system_get() && core_system_get()->info.library_name
                                   ? core_system_get()->info.library_name
                                   : "";
            char joined[4096];
            fill_pathname_join(joined, remaps, core, sizeof(joined));
            // The running core's own subfolder is preferred: with "/remaps" and a core named "Foo"
            // that is "/remaps/Foo". The test on the name comes first because joining an empty
            // name would just give the remap folder again. A core without a subfolder opens the
            // remap folder itself.
            new_path = *core && path_is_directory(joined) ? joined : remaps;
            has_path = true;
            file_browser_mode_set(0);
            kind = MENU_LIST_KIND_40;
            break;
        }
        case 92:
        {
            // Next to the running content, else the browser's start directory.
            char content_dir[4096];
            copy_text(content_dir, sizeof(content_dir), fs->path_content);
            // The copy is cut just after its last '/', so "/roms/a.bin" becomes "/roms/". An empty
            // path, or one without that separator, ends up empty, which selects the browser's
            // start directory below.
            char *slash = std::strrchr(content_dir, '/');
            if (slash && std::strlen(content_dir) >= 2)
                slash[1] = '\0';
            else
                content_dir[0] = '\0';
            new_path = *content_dir ? content_dir : setting_text("bitgui_browser_directory");
            has_path = true;
            file_browser_mode_set(0);
            kind = MENU_LIST_KIND_40;
            break;
        }
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// The browsers and lists that open at a setting's folder.
push_step list_push::setting_folder_level(void)
{
    switch (action)
    {
        case 90:
        case 91:
            new_path = setting_text("recording_config_directory");
            has_path = true;
            // Action 90 resets the browser mode, while 91 keeps the mode that is already set;
            // otherwise the two open the same folder in the same way.
            if (action == 90)
                file_browser_mode_set(0);
            kind = MENU_LIST_KIND_40;
            break;
        case 97:
        case 98:
            new_path = setting_text("cheat_database_path");
            has_path = true;
            file_browser_mode_set(0);
            kind = MENU_LIST_KIND_40;
            break;
        case 100:
            new_path = setting_text("core_assets_directory");
            has_path = true;
            file_browser_mode_set(0);
            kind = MENU_LIST_KIND_40;
            break;
        case 102:
            // With no configuration folder set, new_label is used, which still holds the pressed
            // entry's label at this point.
            new_path = *setting_text("bitgui_config_directory")
                           ? setting_text("bitgui_config_directory")
                           : new_label;
            has_path = true;
            break;
        case 107:
        case 108:
        {
            file_browser_mode_set(0);
            set_label_id(action == 107 ? MSG_ID_KEY_DEFERRED_DATABASE_MANAGER_LIST
                                       : MSG_ID_KEY_DEFERRED_CURSOR_MANAGER_LIST);
            char joined[4096];
            // The pressed row's path is a name inside the database or cursor folder, so the two
            // are joined into the full path that the new list reads. Without a path the folder
            // itself is passed.
            fill_pathname_join(
                joined, setting_text(action == 107 ? "content_database_path" : "cursor_directory"),
                path ? path : "", sizeof(joined));
            new_path = joined;
            has_path = true;
            new_type = 0;
            break;
        }
        case 96:
            new_path = setting_text("playlist_directory");
            has_path = true;
            kind = MENU_LIST_KIND_43;
            break;
        case 99:
            new_path = setting_text("vantric_dir_path");
            has_path = true;
            file_browser_mode_set(0);
            kind = MENU_LIST_KIND_41;
            break;
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// The content and folder browsers, and moves up and down their folders.
push_step list_push::browser_level(void)
{
    switch (action)
    {
        case 23:
            new_path = start_path ? start_path : "";
            has_path = true;
            file_browser_mode_set(2);
            // The new level gets the directory type, not the type of the entry that opened it.
            // Actions 24 and 88 do the same, except that 88 keeps type 166.
            new_type = ENTRY_TYPE_DIRECTORY;
            kind = MENU_LIST_KIND_39;
            break;
        case 24:
        {
            // The manual scan's folder: where the last choice was, else the start path.
            const char *chosen = manual_content_scan_get_ptr()->content_dir;
            if (*chosen && path_is_directory(chosen))
                new_path = chosen;
            else
                new_path = start_path && path_is_directory(start_path) ? start_path : "";
            has_path = true;
            file_browser_mode_set(4);
            new_type = ENTRY_TYPE_DIRECTORY;
            kind = MENU_LIST_KIND_38;
            break;
        }
        case 88:
            new_path = start_path ? start_path : "";
            has_path = true;
            // For type 166 with this option on, the start path taken above gives way to the last
            // start directory or, if that is gone, to the browser's start directory. Other types
            // keep the start path.
            if (type == 166 && host_settings()->bools.use_last_start_directory)
            {
                // The browser opens where the last content was started, that file selected.
                const char *last = menu->last_start_directory;
                new_path = *last && path_is_directory(last)
                               ? last
                               : setting_text("bitgui_browser_directory");
                menu_pending_selection_set(*menu->last_start_file ? menu->last_start_file
                                                                  : nullptr);
            }
            new_type = type == 166 ? 166 : ENTRY_TYPE_DIRECTORY;
            break;
        case 105:
            // Moving to another folder keeps the shown level's label. A browser opened for a
            // setting is labelled with that setting, so without this the file chosen after a move
            // would no longer be matched to it.
            new_label = menu_label;
            new_path = parent_of(dir.c_str(), path);
            has_path = true;
            break;
        case 106:
        {
            new_label = menu_label;
            char joined[4096];
            // The empty path is the list of drives, whose rows are complete paths already, so they
            // are taken as they are. Elsewhere the row is a name in the shown folder: "/roms/" and
            // "snes" give "/roms/snes".
            if (dir.empty())
                copy_text(joined, sizeof(joined), path);
            else
                fill_pathname_join(joined, dir.c_str(), path ? path : "", sizeof(joined));
            new_path = joined;
            has_path = true;
            break;
        }
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// The contents of a subsystem: the browser for the next one, and their start.
push_step list_push::subsystem_level(void)
{
    switch (action)
    {
        case 93:
        {
            // The browser for the next content of a subsystem; choosing another subsystem than
            // the one being collected drops what was collected for that one.
            const core_system_t *sys = core_system_get();
            // The entry types count up from ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN, so the difference is
            // the subsystem's index. The subtraction is unsigned: a type below the start wraps to
            // a very large number and is refused by the bound check below.
            unsigned index = type - ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN;
            if (!sys || !sys->subsystems || index >= sys->num_subsystems)
                return PUSH_FAILED;
            // This compares with the previous id, so it has to come before the id is overwritten.
            // Choosing the same subsystem again keeps its contents and adds to them.
            if (!cst->pending_subsystem_init || cst->pending_subsystem_id != index)
                subsystem_contents_clear(cst);
            cst->pending_subsystem_id = index;
            cst->pending_subsystem_init = true;
            copy_text(cst->pending_subsystem_ident, sizeof(cst->pending_subsystem_ident),
                      sys->subsystems[index].ident);
            content_set_subsystem(index);
            unsigned n = cst->pending_subsystem_rom_num;
            // With contents collected, the last one is at n - 1. The range check guards both ends
            // of the array: n of 0 would index before the start. Otherwise the running content
            // decides where the browser opens.
            const char *last = n && n <= CONTENT_PENDING_SUBSYSTEM_MAX
                                   ? cst->pending_subsystem_roms[n - 1]
                                   : fs->path_content;
            new_path =
                last && *last ? directory_of(last) : setting_text("bitgui_browser_directory");
            has_path = true;
            // Mode 6 is what makes entry_ok_file_load add the chosen file to the subsystem in
            // place of loading it, so it must be set before the browser's rows can be pressed.
            file_browser_mode_set(6);
            kind = MENU_LIST_KIND_40;
            break;
        }
        case 94:
        {
            // The collected contents start together with the running core.
            file_browser_mode_set(0);
            cst->pending_subsystem_init = true;
            // The load description is left empty; what to start comes from the contents collected
            // in the content state, with the init flag set just above.
            content_load_info load{};
            // Success asks for the Quick Menu and failure goes back into the menu. Either way the
            // action is finished, so PUSH_DONE keeps entry_ok_push_list from building a level on
            // top, and the caller sees 0 even when the load failed.
            if (content_load_with_current_core(&load, true))
                menu_driver_request(MENU_REQ_PENDING_QUICK_MENU, nullptr);
            else
                menu_state_enter();
            return PUSH_DONE;
        }
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// A cheat's details and the cheat search.
push_step list_push::cheat_level(void)
{
    switch (action)
    {
        case 73:
        {
            // A cheat of the list: its details edit a working copy, whose value ranges follow
            // the cheat's memory-search size.
            if (!cheat_manager_copy_to_working(type - ENTRY_TYPE_CHEAT_BEGIN))
                return PUSH_FAILED;
            cheat_manager_t *cm = cheat_manager_get();
            unsigned size = cm->working_cheat.memory_search_size;
            // The highest index is one less than the number of cheats; an empty list gets 0, as
            // size minus one has no meaning there.
            set_setting_max("cheat_idx", cm->size ? cm->size - 1 : 0);
            set_setting_max("cheat_value", cheat_manager_search_size_mask(size));
            set_setting_max("cheat_rumble_value", cheat_manager_search_size_mask(size));
            // Sizes 0, 1 and 2 offer bit positions up to 7. Larger sizes offer position 0 alone.
            set_setting_max("cheat_address_bit_position", size < 3 ? 7 : 0);
            set_label_id(MSG_ID_KEY_DEFERRED_CHEAT_DETAILS_SETTINGS_LIST);
            break;
        }
        case 74:
        {
            // The three search values share one limit, the mask for the chosen search size, so
            // none can be set to a number that the searched memory units could not hold.
            unsigned mask = cheat_manager_search_size_mask(cheat_manager_get()->search_bit_size);
            for (const char *key :
                 {"cheat_search_exact", "cheat_search_eqplus", "cheat_search_eqminus"})
                set_setting_max(key, mask);
            set_label_id(MSG_ID_KEY_DEFERRED_CHEAT_SEARCH_SETTINGS_LIST);
            break;
        }
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// The download listings.
push_step list_push::download_level(void)
{
    switch (action)
    {
        case 109:
        case 111:
        case 112:
        case 114:
        case 115:
        {
            // The download listings: a level that a fetch fills later, kept where the menu is.
            static const uint32_t ids[] = {MSG_ID_KEY_CORE_UPDATER,
                                           0,
                                           MSG_ID_KEY_DEFERRED_THUMBNAILS_UPDATER_LIST,
                                           MSG_ID_KEY_DEFERRED_PL_THUMBNAILS_UPDATER_LIST,
                                           0,
                                           MSG_ID_KEY_DEFERRED_CORE_CONTENT_LIST,
                                           MSG_ID_KEY_DEFERRED_CORE_CONTENT_DIRS_LIST};
            // The table is indexed by action - 109 and covers 109 to 115. The zeros at 110 and 113
            // keep the later ids in place; those two numbers have no case here, so the zeros are
            // never read. Action 112 reads the fourth entry.
            set_label_id(ids[action - 109]);
            kind = MENU_LIST_KIND_186;
            break;
        }
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// An archive's contents and what to do with it.
push_step list_push::archive_level(void)
{
    switch (action)
    {
        case 21:
            set_label_id(MSG_ID_KEY_DEFERRED_MUSIC);
            // The archive's name and folder are remembered in the shared state because the choice
            // of what to do with it comes in a later list, whose rows no longer name the archive.
            // Empty values leave what was remembered before.
            if (path && *path)
                copy_text(st->archive_file, sizeof(st->archive_file), path);
            if (!dir.empty())
                copy_text(st->archive_dir, sizeof(st->archive_dir), dir.c_str());
            break;
        case 19:
        case 20:
            set_label_id(action == 19 ? MSG_ID_KEY_DEFERRED_ARCHIVE_OPEN
                                      : MSG_ID_KEY_DEFERRED_ARCHIVE_OPEN_DETECT_CORE);
            // This joins what actions 21, 103 or 104 have stored, so one of them has to come
            // first. The full path then serves entry_ok_detect_core_member, which adds the
            // member's name to it.
            fill_pathname_join(st->archive_path, st->archive_dir, st->archive_file,
                               sizeof(st->archive_path));
            break;
        case 103:
        case 104:
            set_label_id(action == 103 ? MSG_ID_KEY_DEFERRED_ARCHIVE_ACTION
                                       : MSG_ID_KEY_DEFERRED_ARCHIVE_ACTION_DETECT_CORE);
            // Same as for action 21: the two fields are read by the archive's own actions, such as
            // entry_ok_load_archive and entry_ok_load_archive_detect_core, once this level is
            // open.
            if (path && *path)
                copy_text(st->archive_file, sizeof(st->archive_file), path);
            if (!dir.empty())
                copy_text(st->archive_dir, sizeof(st->archive_dir), dir.c_str());
            break;
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// A playlist's or database's entry, its details, and the cores for its content.
push_step list_push::entry_level(void)
{
    switch (action)
    {
        case 26:
            set_label_id(MSG_ID_KEY_DEFERRED_RPL_ENTRY_ACTIONS);
            copy_text(st->detail_path, sizeof(st->detail_path), label);
            // The row is stored here because in the list that opens, the pressed row is the
            // position of an action and not of a playlist entry. Removing the entry, adding it to
            // the favourites and resetting its core all read this index.
            st->entry_actions_index = (unsigned)entry_idx;
            // The action list and the entry's information read the chosen row from the menu.
            if (menu_handle_t *menu = menu_handle_get())
                menu->playlist_entry_index = (unsigned)entry_idx;
            has_path = false;
            new_type = 0;
            break;
        case 27:
            // The level's label is the key, a '|' and the entry's path; for the path "Foo" it ends
            // in "|Foo". Such a text is no plain label key, which is why push_new_level gives this
            // action no id.
            new_label = std::string(msg_text_en(MSG_ID_KEY_DEFERRED_VDB_ENTRY_DETAIL)) + "|" +
                        (path ? path : "");
            new_path = label ? label : "";
            has_path = true;
            new_type = 0;
            break;
        case 44:
            // The path is kept in the shared state and the level itself is opened without one. Its
            // label and type stay those of the entry.
            copy_text(st->detail_path, sizeof(st->detail_path), path);
            has_path = false;
            break;
        case 47:
            // The directory browser for a setting starts without a path, whatever path the entry
            // had. Which setting it is for has been stored beforehand by
            // entry_ok_push_directory_setting.
            copy_text(st->detail_path, sizeof(st->detail_path), path);
            has_path = false;
            kind = MENU_LIST_KIND_38;
            break;
        case 95:
            set_label_id(MSG_ID_KEY_DEFERRED_PLAYLIST_LIST);
            break;
        case 119:
            // The core list offers the cores for the content named by the path.
            set_label_id(MSG_ID_KEY_DEFERRED_CORE_LIST);
            new_type = 0;
            break;
        case 120:
        {
            // The row is the entry's playlist index (the position of "Set Core Association"
            // in the entry's actions is not a row). The list offers the cores that open the
            // row's content; without a row it names the cores folder, which no core opens.
            set_label_id(MSG_ID_KEY_DEFERRED_CORE_LIST_SET);
            // The row is remembered for entry_ok_set_core_association, which runs when a core is
            // picked from the list and writes that core to this row.
            st->edit_index = (unsigned)entry_idx;
            std::string content = playlist_row_path(entry_idx);
            new_path = content.empty() ? setting_text("vantric_dir_path") : content;
            has_path = true;
            new_type = 0;
            break;
        }
        default:
            return PUSH_NOT_OURS;
    }
    return PUSH_BUILD;
}

// Builds and shows the new level the push filled in.
int push_new_level(const list_push &p)
{
    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    // A missing path must stay null here, since strdup of an empty text would give the builder an
    // empty path, which has a meaning of its own.
    info.path = p.has_path ? strdup(p.new_path.c_str()) : nullptr;
    info.label = strdup(p.new_label.c_str());
    // The new level carries the id of its label key (none for the database entry's detail).
    info.enum_idx = p.action == 27 ? 0 : menu_msg_id_of_key(p.new_label.c_str());
    info.type = p.new_type;
    info.directory_ptr = p.idx;
    // The stack is both the list being built and the menu stack, so the result is a new level,
    // unlike the Quick Menu, which builds the entries themselves.
    info.list = p.stack;
    info.menu_stack = p.stack;
    // A list that could not be built is not processed. The free below runs either way, so the
    // copies made above do not leak when building fails.
    bool ok = menu_list_build(p.kind, &info, host_settings()) && menu_list_process(&info);
    menu_list_info_free(&info);
    return ok ? 0 : -1;
}
} // namespace

// Every numbered push goes through here. The pressed entry and the shown level are gathered into
// one list_push, the groups are asked in turn whether the action is theirs, and the answer decides
// between building the level, stopping, or looking in the table of fixed pushes. Returns 0 when
// the push was done and -1 otherwise. Of the three texts, start_path is where a browser should
// open; path and label describe the entry.
int entry_ok_push_list(const char *path, const char *start_path, const char *label, unsigned type,
                       size_t idx, size_t entry_idx, unsigned action)
{
    content_state_t *cst = content_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    menu_handle_t *menu = menu_handle_get();
    const frontend_state_t *fs = frontend_state_get_ptr();
    const menu_driver_t *driver = ms->menu_driver_ctx;
    // Without a menu, or with the driver named "null", there is nothing to show a level in. The
    // test stands before the sound, so a refused push is silent.
    if (!menu || (driver && driver->ident && std::strcmp(driver->ident, "null") == 0))
        return -1;
    menu_cbs_ok_sound();
    file_list *stack = menu_entries_get_menu_stack_ptr();
    file_list *entries = menu_entries_get_selection_buf_ptr();
    if (!stack || !entries)
        return -1;
    // The values are matched to the members of list_push by position, so a member added to the
    // struct needs its value at the same place here. Building the object also copies the shown
    // level's path and label, before a group can change the stack.
    list_push p{path,
                start_path,
                label,
                type,
                idx,
                entry_idx,
                action,
                cst,
                ms,
                menu,
                fs,
                stack,
                entries,
                menu_cbs_state_get(),
                top_path(),
                top_label(),
                path ? path : "",
                label ? label : "",
                path != nullptr,
                MENU_LIST_SETTING_PATH_BROWSER,
                type};

    using push_group = push_step (list_push::*)(void);
    // The groups are asked in this order and the first that knows the action decides. A number
    // placed in two groups would be handled by the earlier one, without any error.
    static const push_group groups[] = {
        &list_push::named_level,        &list_push::dropdown_level,
        &list_push::setting_file_level, &list_push::setting_folder_level,
        &list_push::browser_level,      &list_push::subsystem_level,
        &list_push::cheat_level,        &list_push::download_level,
        &list_push::archive_level,      &list_push::entry_level};
    push_step step = PUSH_NOT_OURS;
    for (push_group group : groups)
        if ((step = (p.*group)()) != PUSH_NOT_OURS)
            break;
    if (step == PUSH_NOT_OURS)
    {
        // The fixed pushes: a list of the action's own.
        uint32_t list_id = simple_push_list(action);
        // A fixed push changes just the label and keeps the entry's path and type and the default
        // kind. An action in neither the groups nor the table ends here with -1, after the sound
        // has played.
        if (!list_id)
            return -1;
        p.set_label_id(list_id);
    }
    else if (step != PUSH_BUILD)
        return step == PUSH_DONE ? 0 : -1;
    return push_new_level(p);
}

// Opens the info screen directly, without the sound and the menu checks of entry_ok_push_list. It
// also leaves the dialog's current_type alone, which action 25 sets. The level has no path, and a
// null label is refused because strdup needs a text.
int menu_cbs_push_info_screen(const char *label, unsigned type, size_t idx)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !label)
        return -1;
    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    info.label = strdup(label);
    info.type = type;
    info.directory_ptr = idx;
    info.list = stack;
    info.menu_stack = stack;
    bool ok =
        menu_list_build(MENU_LIST_INFO_SCREEN, &info, host_settings()) && menu_list_process(&info);
    menu_list_info_free(&info);
    return ok ? 0 : -1;
}

namespace
{
// Entry callbacks are plain function pointers with no room for extra data, so the action number is
// fixed as a template argument. Each number gives a separate function with the common callback
// signature.
template <unsigned Action>
int entry_ok_push(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)
{
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, Action);
}

// The drop-down form: no path or label, type 0, and the menu stays open whatever happened.
template <unsigned Action>
int entry_ok_push_dropdown(const char *, const char *, unsigned, size_t idx, size_t)
{
    entry_ok_push_list(nullptr, nullptr, nullptr, 0, idx, 0, Action);
    return 0;
}

// Directory settings open a directory browser headed by "<Use This Directory>".
int entry_ok_push_directory_setting(const char *path, const char *label, unsigned type, size_t idx,
                                    size_t entry_idx)
{
    if (!menu_handle_get())
        return -1;
    // The mode is set before the push, as the rows of the new browser are made and bound while the
    // level is being built.
    file_browser_mode_set(1);
    // The setting's name is kept here because the browser's own label need not name it.
    // entry_ok_set_path<15> reads it back when a folder is confirmed.
    copy_text(menu_cbs_state_get()->directory_setting_label,
              sizeof(menu_cbs_state_get()->directory_setting_label), label);
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, 47);
}

// Action 88 in its forms: the start directory, the detect-core browser and the scan browser.
int entry_ok_push_start_dir(const char *path, const char *label, unsigned type, size_t idx,
                            size_t entry_idx)
{
    std::string l = label ? label : "";
    const char *start = setting_text("bitgui_browser_directory");
    // This form comes from entry_ok_push_detect_dir, for a folder row: its path becomes the start
    // path, and the label "favorites" makes menu_entry_bind_ok_by_type give the files inside the
    // detect-core callbacks. The browser mode is left alone, so a browser keeps its mode from
    // folder to folder.
    if (l == "detect_core_list_push_dir")
        return entry_ok_push_list(nullptr, path, "favorites", type, idx, entry_idx, 88);
    if (l == "downloaded_file_detect_core_list")
    {
        file_browser_mode_set(5);
        return entry_ok_push_list(nullptr, setting_text("core_assets_directory"), "favorites", type,
                                  idx, entry_idx, 88);
    }
    if (l == msg_text_en(MSG_ID_KEY_FOLDER_PICKER_OPEN))
    {
        // "Open...": the system's folder picker chooses where the browser starts.
        char *picked = uwp_wait_for_path_task();
        // Null means that no folder was picked. The menu stays where it is and the press does not
        // count as failed.
        if (!picked)
            return 0;
        int ret = entry_ok_push_list(nullptr, picked, "favorites", 166, idx, entry_idx, 88);
        // The picked path is ours to free. That is possible right after the push because the new
        // level has made its own copy of the start path.
        std::free(picked);
        return ret;
    }
    // Mode 3 is the scan browser, in which menu_entry_bind_ok_by_type gives files and archives no
    // callback and returns -1. Mode 5 is for the ordinary start directory.
    file_browser_mode_set(l == "scan_file" ? 3 : 5);
    return entry_ok_push_list(nullptr, start, label, type, idx, entry_idx, 88);
}

// Replaces the folder row's label by the one that entry_ok_push_start_dir recognises, so the row's
// path becomes the place where the next browser opens.
int entry_ok_push_detect_dir(const char *path, const char *, unsigned type, size_t idx,
                             size_t entry_idx)
{
    return entry_ok_push_start_dir(path, "detect_core_list_push_dir", type, idx, entry_idx);
}

int entry_ok_push_generic(const char *path, const char *label, unsigned type, size_t idx,
                          size_t entry_idx)
{
    // Resets the mode, so that a list opened this way does not inherit the behaviour of the
    // browser used before it.
    file_browser_mode_set(0);
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx,
                              ACTION_OK_DL_PUSH_NEW_LIST);
}

// A shader pass entry: the browser edits the pass the entry names.
int entry_ok_push_shader_pass(const char *path, const char *label, unsigned type, size_t idx,
                              size_t entry_idx)
{
    if (!menu_handle_get())
        return -1;
    // The pass number is the distance from ENTRY_TYPE_SHADER_PASS_BEGIN. It is stored before the
    // browser opens, and entry_ok_set_path<1> checks it against GFX_MAX_SHADERS before using it as
    // an index.
    menu_cbs_state_get()->edit_index = type - ENTRY_TYPE_SHADER_PASS_BEGIN;
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, 34);
}

// The help kind of each help entry's label.
unsigned help_kind_of(const char *label)
{
    static const struct
    {
        const char *label;
        unsigned kind;
    } kinds[] = {{"help", MENU_HELP_WELCOME},
                 {"help_controls", MENU_HELP_CONTROLS},
                 {"cheevos_description", MENU_HELP_CHEEVOS_DESCRIPTION},
                 {"help_loading_content", MENU_HELP_LOADING_CONTENT},
                 {"help_what_is_a_core", MENU_HELP_WHAT_IS_A_CORE},
                 {"help_change_virtual_gamepad", MENU_HELP_CHANGE_VIRTUAL_GAMEPAD},
                 {"help_audio_video_troubleshooting", MENU_HELP_AUDIO_VIDEO_TROUBLESHOOTING},
                 {"help_scanning_content", MENU_HELP_SCANNING_CONTENT}};
    // A null label matches nothing, since the test stands before strcmp, and gives MENU_HELP_NONE
    // just as an unknown label does.
    for (const auto &k : kinds)
        if (label && std::strcmp(label, k.label) == 0)
            return k.kind;
    return MENU_HELP_NONE;
}

int entry_ok_push_help(const char *, const char *label, unsigned, size_t, size_t)
{
    // The type argument carries the help kind, not the entry's type: action 25 stores it in the
    // dialog as current_type. The label stays the entry's own and names the new level.
    return entry_ok_push_list(nullptr, nullptr, label, help_kind_of(label), 0, 0, 25);
}

// ---- Content loads --------------------------------------------------------------------------

std::string join_content(const char *base, const char *name, unsigned type)
{
    char out[4096];
    // A file in an archive is written as archive, '#', member: "/roms/a.zip" and "b.bin" give
    // "/roms/a.zip#b.bin". For other types the base is a folder, and "/roms" with "b.bin" gives
    // "/roms/b.bin".
    if (type == ENTRY_TYPE_IN_ARCHIVE)
        std::snprintf(out, sizeof(out), "%s#%s", base ? base : "", name ? name : "");
    else
        fill_pathname_join(out, base ? base : "", name ? name : "", sizeof(out));
    return out;
}

// Loads content with the core already in use. Returns 0 once the load has succeeded, else -1 after
// going back into the menu.
int load_content(const char *content, bool quiet)
{
    // The load description below is empty, so the content is passed on through PATH_CONTENT, which
    // must be set before the load starts.
    path_set(PATH_CONTENT, content);
    content_load_info info{};
    if (!content_load_with_current_core(&info, !quiet))
    {
        menu_state_enter();
        return -1;
    }
    // Remembered only after a successful load, so a file that fails does not replace the last good
    // one.
    menu_remember_content_path(content);
    return 0;
}

// Loads content together with a named core. Unlike load_content, it passes the content as an
// argument, does not set PATH_CONTENT itself, and does not re-enter the menu on failure; it just
// returns -1.
int load_with_core(const char *core, const char *content)
{
    content_load_info info{};
    if (!content_load_with_core(core, content, &info))
        return -1;
    menu_remember_content_path(content);
    return 0;
}

// The one installed core that supports the file dir/name, or false (none or several).
bool detect_single_core(const char *dir, const char *name, char *content, size_t content_len,
                        char *core, size_t core_len)
{
    // With the folder or the name empty, nothing is written and the cores are looked up for
    // whatever content already holds. The buffer is therefore input as well as output, and must
    // hold a valid string before the call.
    if (dir && *dir && name && *name)
    {
        // The "folder" can itself be an archive, when the shown list is the inside of one. The
        // name is then a member and is joined with '#'.
        if (path_is_compressed_file(dir))
            std::snprintf(content, content_len, "%s#%s", dir, name);
        else
            fill_pathname_join(content, dir, name, content_len);
    }
    core_info_list_t *cores = nullptr;
    if (!core_info_get_list(&cores) || !cores)
        return false;
    const core_info_t *supported = nullptr;
    size_t count = 0;
    core_info_list_get_supported_cores(cores, content, &supported, &count);
    // With two or more matching cores the player has to choose, so just a count of exactly 1 is
    // accepted. core is written only on success and keeps the caller's value otherwise.
    if (count != 1 || !supported || !supported[0].path)
        return false;
    copy_text(core, core_len, supported[0].path);
    return true;
}

// Gives the full path of the open archive when the level shows one, as opened by actions 19 and
// 20, else null. The result points into the caller's buffer, so that string must live as long as
// the pointer is used and must not be changed meanwhile.
const char *archive_base_for(const char *list_label, std::string &buffer)
{
    if (std::strcmp(list_label, "deferred_archive_open_detect_core") == 0 ||
        std::strcmp(list_label, "deferred_archive_open") == 0)
    {
        const menu_cbs_state_t *st = menu_cbs_state_get();
        char joined[4096];
        fill_pathname_join(joined, st->archive_dir, st->archive_file, sizeof(joined));
        buffer = joined;
        return buffer.c_str();
    }
    return nullptr;
}

// Finds the core for a chosen file or archive member and starts it, or opens a list of cores when
// the choice is not clear. The content's full path is left in detail_path, where
// entry_ok_core_list_load finds it. Mode 4001 asks for the list that sets a playlist row's core;
// member tells that archive_path has already been written.
int load_detect_core(unsigned mode, size_t idx, size_t entry_idx, const char *name, bool member)
{
    if (!menu_handle_get())
        return -1;
    menu_cbs_state_t *st = menu_cbs_state_get();
    std::string buffer;
    const char *dir = archive_base_for(top_label(), buffer);
    // Copied because the pushes below change the stack that top_path reads from.
    std::string directory = dir ? dir : top_path();
    char core[4096] = "";
    bool single = detect_single_core(directory.c_str(), name, st->detail_path,
                                     sizeof(st->detail_path), core, sizeof(core));
    // entry_ok_detect_core_choice and entry_ok_detect_core_current load archive_path, so it has to
    // name the same content. For an archive member the caller has already added "#member", and
    // joining again would overwrite that.
    if (!member && name && *name && !directory.empty())
        fill_pathname_join(st->archive_path, directory.c_str(), name, sizeof(st->archive_path));
    // For a playlist row the list is opened even if a single core was found, because the core is
    // to be stored with the row. The row is passed as entry_idx as well, as action 120 takes it
    // from there.
    if (mode == 4001)
        return entry_ok_push_list(name, nullptr, nullptr, 0, idx, idx, 120);
    if (!single)
    {
        // The core list's own path names the content it offers cores for.
        std::string content = st->detail_path;
        return entry_ok_push_list(content.c_str(), nullptr, nullptr, 0, idx, entry_idx, 119);
    }
    return load_with_core(core, st->detail_path);
}

int entry_ok_detect_core_file(const char *path, const char *, unsigned, size_t idx,
                              size_t entry_idx)
{
    return load_detect_core(0, idx, entry_idx, path, false);
}

int entry_ok_detect_core_member(const char *path, const char *, unsigned, size_t idx,
                                size_t entry_idx)
{
    // Action 19 or 20 has left the archive's full path in archive_path, and the member is added at
    // its end: "/roms/a.zip" becomes "/roms/a.zip#b.bin". The size given to snprintf is what
    // remains after the first n characters, so a long name is cut and does not run past the
    // buffer.
    menu_cbs_state_t *st = menu_cbs_state_get();
    size_t n = std::strlen(st->archive_path);
    std::snprintf(st->archive_path + n, sizeof(st->archive_path) - n, "#%s", path ? path : "");
    return load_detect_core(0, idx, entry_idx, path, true);
}

int entry_ok_detect_core_choice(const char *path, const char *, unsigned, size_t, size_t)
{
    // In this list the row's path is the core's file, not content. The content was put into
    // archive_path by the step before.
    return load_with_core(path, menu_cbs_state_get()->archive_path);
}

int entry_ok_detect_core_current(const char *, const char *, unsigned, size_t, size_t)
{
    if (!menu_handle_get())
        return -1;
    return load_content(menu_cbs_state_get()->archive_path, false);
}

int entry_ok_core_list_load(const char *path, const char *, unsigned, size_t, size_t)
{
    // The content comes from detail_path, which the detection filled in before the core list was
    // opened; the row's path is the chosen core.
    return load_with_core(path, menu_cbs_state_get()->detail_path);
}

int entry_ok_load_archive(const char *, const char *, unsigned, size_t, size_t)
{
    if (!menu_handle_get())
        return -1;
    menu_cbs_state_t *st = menu_cbs_state_get();
    // The path is joined again from the remembered folder and name, so this does not depend on
    // what an earlier action left in archive_path.
    fill_pathname_join(st->archive_path, st->archive_dir, st->archive_file,
                       sizeof(st->archive_path));
    menu_cbs_ok_sound();
    // The core is loaded before the content, since load_content works with the core that is
    // current at that moment.
    command_dispatch(COMMAND_LOAD_CORE, nullptr);
    return load_content(st->archive_path, false);
}

int entry_ok_load_archive_detect_core(const char *path, const char *label, unsigned type, size_t,
                                      size_t entry_idx)
{
    if (!menu_handle_get())
        return -1;
    menu_cbs_state_t *st = menu_cbs_state_get();
    char core[4096] = "";
    // The archive is looked up as one file in its folder, so the cores counted are those that take
    // the archive itself and not a member of it.
    bool single = detect_single_core(st->archive_dir, st->archive_file, st->detail_path,
                                     sizeof(st->detail_path), core, sizeof(core));
    // Written before the result is looked at, so that it is in place for a later choice when the
    // core list opens instead of a load.
    fill_pathname_join(st->archive_path, st->archive_dir, st->archive_file,
                       sizeof(st->archive_path));
    if (!single)
        return entry_ok_push_list(path, nullptr, label, type, menu_state_get_ptr()->selection_ptr,
                                  entry_idx, 119);
    return load_with_core(core, st->detail_path);
}

int entry_ok_start_core(const char *, const char *, unsigned, size_t, size_t)
{
    // An empty content path makes the load below start the core on its own; a path left from
    // earlier content would be started with it.
    path_set(PATH_CONTENT, "");
    content_load_info info{};
    return content_load_with_current_core(&info, false) ? 0 : -1;
}

int entry_ok_send_debug_info(const char *, const char *, unsigned, size_t, size_t)
{
    command_dispatch(COMMAND_NOOP_27, nullptr);
    return 0;
}

int entry_ok_reset_core_association(const char *, const char *, unsigned, size_t, size_t)
{
    if (!menu_handle_get())
        return -1;
    // The command takes the address of a size_t, so the stored index is first widened into a local
    // of that type. It is the row that action 26 remembered when the entry's actions were opened.
    size_t idx = menu_cbs_state_get()->entry_actions_index;
    return command_dispatch(COMMAND_RESET_CORE_ASSOCIATION, &idx) ? 0 : -1;
}

int entry_ok_run_file(const char *, const char *, unsigned, size_t, size_t)
{
    if (!menu_handle_get())
        return -1;
    const menu_cbs_state_t *st = menu_cbs_state_get();
    char content[4096];
    // The archive is passed on as a file, without a member and without asking for another core.
    // The joined path stays local, so archive_path keeps its value.
    fill_pathname_join(content, st->archive_dir, st->archive_file, sizeof(content));
    return load_content(content, false);
}

// Goes back one level after a playlist row was changed, and asks for a refresh so that the list
// underneath is rebuilt with the change.
void pop_one_level(void)
{
    menu_state_t *ms = menu_state_get_ptr();
    size_t selection = ms->selection_ptr;
    // The driver gets to keep what it shows before the level is gone; after the pop there would be
    // nothing left to cache. Not every driver offers this function, hence the two tests.
    if (ms->menu_driver_ctx && ms->menu_driver_ctx->list_cache)
        ms->menu_driver_ctx->list_cache(ms->menu_userdata, 0, 0);
    // selection goes in as the current position and comes back as the position for the level
    // underneath, which is then made the current one.
    menu_entries_pop_stack(&selection, false);
    ms->selection_ptr = selection;
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
}

int entry_ok_set_core_association(const char *path, const char *, unsigned, size_t, size_t)
{
    if (!menu_handle_get() || !path || !*path)
        return -1;
    core_info_list_t *cores = nullptr;
    const core_info_t *info =
        core_info_get_list(&cores) && cores ? core_info_find(cores, path) : nullptr;
    // The name shown and stored is the core's display name when the core is in the list, else the
    // file name of its path.
    std::string name = info && info->display_name ? info->display_name : path_basename(path);
    char real[4096];
    copy_text(real, sizeof(real), path);
    // The path is resolved in place, so it needs a writable buffer of its own. The core is
    // searched for above by the path as the row gave it, before this changes the text.
    path_resolve_realpath(real, sizeof(real));
    if (playlist_t *playlist = menu_playlist_get_cached())
    {
        // Just the core's path and name are filled in; the other fields of the update stay null.
        // The pointers refer to the local buffer and string, which live until the update is done.
        playlist_entry update{};
        update.core_path = real;
        update.core_name = (char *)name.c_str();
        // edit_index was set by action 120 when this list was opened. The row's own index could
        // not be used: in this list it is the position of a core.
        playlist_update(playlist, menu_cbs_state_get()->edit_index, &update);
        playlist_write_file(playlist);
    }
    std::string text = std::string("Core set: ") + name;
    osd_msg_push(text.c_str(), 1, 100, true, nullptr, 0, 0);
    pop_one_level();
    return 0;
}

// The path chosen in a browser goes to the setting the browser was opened for.
int set_path_setting(const char *setting_name, const char *name, const char *flush_label,
                     unsigned flush_type)
{
    menu_state_t *ms = menu_state_get_ptr();
    setting_entry_t *s = setting_find_by_name(setting_name);
    // An unknown setting ends here with the browser still open, since the stack has not been
    // flushed yet.
    if (!s)
        return -1;
    // The old text has to be copied before the setting is written, because the comparison below
    // would otherwise read the new text on both sides.
    std::string before = s->value.string ? s->value.string : "";
    setting_set_from_string(s, name);
    if (s->change_handler)
        s->change_handler(s);
    // Closes the browser levels down to the one named by the label or, with a null label, the one
    // of the given type. setting_name may point into a level that goes away here, so it is not
    // used after this line.
    menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, menu_state_get_ptr(),
                          ms->menu_list, flush_label, flush_type);
    bool changed = before != (s->value.string ? s->value.string : "");
    // With flag 0x40 set, a real change gives -1. Choosing the value that was already set gives 0,
    // and so does a setting without the flag.
    return (s->flags & 0x40) && changed ? -1 : 0;
}

// Loads a remap file; the devices it names go to the ports only where the core offers them (the
// remap reader's own copy of the device keys is taken back first, so none bypasses that check).
// False when the file does not load.
bool apply_remap_file(const char *name)
{
    if (!path_is_valid(name))
        return false;
    config_file_t *conf = config_file_new(name);
    if (!conf)
        return false;
    settings_t *s = host_settings();
    uint32_t before[CONFIG_MAX_USERS];
    // The devices are saved before the load overwrites them and put back after it.
    // menu_remap_apply_devices then reads the file's wishes from conf and starts from the old
    // values, so the order of these steps matters.
    std::memcpy(before, s->uints.input_vantric_device, sizeof(before));
    bool ok = input_remapping_load_file(conf, name);
    if (ok)
    {
        std::memcpy(s->uints.input_vantric_device, before, sizeof(before));
        menu_remap_apply_devices(conf);
    }
    // conf is freed after the devices have been applied, since they are read from it. A file that
    // was parsed but could not be applied passes here as well.
    config_file_free(conf);
    return ok;
}

// One callback for the files and folders chosen in browsers. Kind is fixed for each instance and
// selects what the path is used for and how far the menu goes back. A kind that fails returns
// before its flush, so the browser stays open for another choice.
template <unsigned Kind>
int entry_ok_set_path(const char *path, const char *, unsigned, size_t, size_t)
{
    menu_state_t *ms = menu_state_get_ptr();
    menu_cbs_ok_sound();
    if (!menu_handle_get())
        return -1;
    char name[4096];
    // A row is joined to the shown folder. Without a row the folder itself is the choice, which is
    // how "<Use This Directory>" works: it passes a null path.
    if (path && *path)
        fill_pathname_join(name, top_path(), path, sizeof(name));
    else
        copy_text(name, sizeof(name), top_path());
    auto flush = [&](const char *label, unsigned type)
    {
        menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, menu_state_get_ptr(),
                              ms->menu_list, label, type);
    };
    switch (Kind)
    {
        case 0:
        {
            menu_cbs_state_t *st = menu_cbs_state_get();
            // Splits the choice into type, folder and file and remembers them, so that action 41
            // can open the next preset browser at the same place. This happens before the preset
            // is tried, so a preset that fails is remembered too.
            shader_path_split(name, &st->last_shader_preset_type, st->last_shader_preset_dir,
                              sizeof(st->last_shader_preset_dir), st->last_shader_preset_file,
                              sizeof(st->last_shader_preset_file));
            video_shader_t *shader = menu_shader_get();
            // Picked by the player here: what it names may lie anywhere.
            video_shader_trust_preset(name);
            bool applied = video_shader_apply_preset(st->last_shader_preset_type, name, true);
            // The menu's own copy of the shader follows only when the preset has been applied. If
            // either step fails, or the name is empty, that copy is cleared, so the menu does not
            // list passes that are not in use.
            if (applied && *name && shader && menu_shader_load_preset_or_file(name, shader))
            {
                log_info("Menu shader set to: %s.\n", name);
                bool nonblocking = false;
                menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
            }
            else if (shader)
                menu_shader_clear(shader);
            command_dispatch(COMMAND_SHADER_PRESET_NOTIFY, nullptr);
            flush("shader_options", 0);
            return 0;
        }
        case 1:
        {
            menu_cbs_state_t *st = menu_cbs_state_get();
            video_shader_t *shader = menu_shader_get();
            // The index was stored by entry_ok_push_shader_pass with an unsigned subtraction, so
            // this bound also refuses a type below the first pass, which wraps to a huge number.
            if (shader && st->edit_index < GFX_MAX_SHADERS)
            {
                shader_path_split(name, &st->last_shader_pass_type, st->last_shader_pass_dir,
                                  sizeof(st->last_shader_pass_dir), st->last_shader_pass_file,
                                  sizeof(st->last_shader_pass_file));
                copy_text(shader->pass[st->edit_index].path,
                          sizeof(shader->pass[st->edit_index].path), name);
                // The parameters belong to the passes' files, so they are resolved again after the
                // path has changed. The edited shader is then marked as modified; it is not
                // applied here.
                video_shader_resolve_parameters(shader);
                shader->modified = true;
            }
            flush("shader_options", 0);
            return 0;
        }
        case 2:
        case 3:
        {
            setting_entry_t *s =
                setting_find_by_name(Kind == 2 ? "video_stream_config" : "video_record_config");
            if (s)
                setting_set_from_string(s, name);
            host_settings()->modified = true;
            flush("recording_settings", 0);
            return 0;
        }
        case 6:
            // A file that could not be added, for lack of a collected subsystem or a free slot,
            // leaves the browser open.
            if (!subsystem_content_add(name))
                return -1;
            flush(nullptr, 108);
            return 0;
        case 4:
            if (!apply_remap_file(name))
                return -1;
            flush("core_input_remapping_options", 0);
            return 0;
        case 5:
        case 17:
            // A cheat file replaces the cheats (or, from "load and append", adds to them); one that
            // does not load leaves the cheats as they were.
            if (!cheat_manager_load(name, Kind == 17))
            {
                log_error("[Cheats]: Failed to load cheat file: %s\n", name);
                std::string msg =
                    std::string("Failed to load cheat file \"") + path_basename(name) + "\".";
                config_osd_push(msg.c_str(), 1, 180, true);
                return -1;
            }
            flush("core_cheat_options", 0);
            return 0;
        case 7:
            // The configuration is switched; the menu starts over on its first level.
            if (config_replace(host_settings()->bools.config_save_on_exit, name))
            {
                bool pending_push = false;
                menu_driver_request(MENU_REQ_NAVIGATION_CLEAR, &pending_push);
                flush(nullptr, 108);
                return -1;
            }
            flush(nullptr, 108);
            return 0;
        case 8:
            // The command gets no argument, so the core is passed through PATH_CORE, which must be
            // set first.
            path_set(PATH_CORE, name);
            command_dispatch(COMMAND_LOAD_CORE, nullptr);
            flush(nullptr, 108);
            return 0;
        case 10:
            // Kinds 10 to 14 and 19 differ just in the level they return to. The setting is named
            // by the browser's label, which the folder moves of actions 105 and 106 keep.
            return set_path_setting(top_label(), name, nullptr, 108);
        case 11:
            return set_path_setting(top_label(), name, "deferred_audio_settings_list", 0);
        case 12:
            return set_path_setting(top_label(), name, "deferred_video_settings_list", 0);
        case 13:
            return set_path_setting(top_label(), name, "deferred_onscreen_overlay_settings_list",
                                    0);
        case 14:
            return set_path_setting(top_label(), name,
                                    "deferred_onscreen_notifications_settings_list", 0);
        case 15:
            // The directory browser is not matched by its label; the setting's name was stored by
            // entry_ok_push_directory_setting before the browser opened.
            return set_path_setting(menu_cbs_state_get()->directory_setting_label, name,
                                    "deferred_directory_settings_list", 0);
        case 18:
        {
            setting_entry_t *s = setting_find_by_name("bitgui_menu_theme_preset");
            if (s)
                setting_set_from_string(s, name);
            host_settings()->modified = true;
            flush("deferred_menu_settings_list", 0);
            return 0;
        }
        case 19:
            return set_path_setting(top_label(), name, "deferred_manual_content_scan_list", 0);
        default:
            return -1;
    }
}

int entry_ok_set_path_core(const char *path, const char *label, unsigned type, size_t idx,
                           size_t entry_idx)
{
    return entry_ok_set_path<8>(path, label, type, idx, entry_idx);
}

int entry_ok_use_this_directory(const char *, const char *label, unsigned type, size_t idx,
                                size_t entry_idx)
{
    file_browser_mode_set(0);
    // The null path makes entry_ok_set_path take the shown folder, not the text of the row that
    // was pressed.
    return entry_ok_set_path<15>(nullptr, label, type, idx, entry_idx);
}

// The folder browsers of "Scan Directory" (23) and of the manual scan's "Content Directory" (24)
// start from the browser's start directory.
template <unsigned Action>
int entry_ok_push_scan_browser(const char *, const char *label, unsigned type, size_t idx,
                               size_t entry_idx)
{
    // Cleared first, then actions 23 and 24 set their own mode, 2 and 4, while filling in the
    // level.
    file_browser_mode_set(0);
    return entry_ok_push_list(nullptr, setting_text("bitgui_browser_directory"), label, type, idx,
                              entry_idx, Action);
}

// "<Scan This Directory>" of "Scan Directory": the folder shown is scanned against the databases.
int entry_ok_scan_this_directory(const char *, const char *, unsigned, size_t, size_t)
{
    const settings_t *s = host_settings();
    if (!s)
        return -1;
    // The scan is queued as a task and the browser stays open. The folder is the path of the shown
    // level, not the row's text.
    task_push_dbscan(s->paths.playlist_directory, s->paths.content_database_path,
                     menu_cbs_top_path(), true, s->bools.show_hidden_files);
    return 0;
}

// "<Scan This Directory>" of the manual scan: the folder shown becomes the one to scan, and the
// menu goes back to the manual scan's list.
int entry_ok_manual_scan_this_directory(const char *, const char *, unsigned, size_t, size_t)
{
    menu_state_t *ms = menu_state_get_ptr();
    file_browser_mode_set(0);
    // The folder has to be stored before the flush, since the flush removes the very level whose
    // path it is.
    manual_content_scan_set_content_dir(menu_cbs_top_path());
    menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, menu_state_get_ptr(),
                          ms->menu_list, "deferred_manual_content_scan_list", 0);
    return 0;
}

// Takes the press, changes nothing and reports success. It is bound to rows that only show
// something, such as those inside a database list.
int stub_return_null(const char *, const char *, unsigned, size_t, size_t)
{
    return 0;
}

int entry_ok_playlist_entry(const char *, const char *, unsigned, size_t, size_t entry_idx);
int entry_ok_add_playlist_entry_to_favorites(const char *, const char *, unsigned, size_t, size_t);
int entry_ok_add_to_favorites(const char *, const char *, unsigned, size_t, size_t);
} // namespace

// Confirms the shown folder for the directory setting, whichever row was selected: the row's path
// is not passed on, and entry_ok_set_path<15> takes the level's path.
int entry_select_path_entry(const char *, const char *label, unsigned type, size_t idx, size_t)
{
    file_browser_mode_set(0);
    return entry_ok_set_path<15>(nullptr, label, type, idx, 0);
}

// One callback for a file row, with the use decided by how the browser was opened: mode 6 adds it
// to the subsystem being collected, a level labelled with a path setting stores it there, and
// otherwise it is loaded with the current core.
int entry_ok_file_load(const char *path, const char *, unsigned type, size_t, size_t)
{
    menu_state_t *ms = menu_state_get_ptr();
    if (file_browser_mode_get() == 6)
    {
        // An archive member or file chosen for the subsystem being collected.
        if (!menu_handle_get())
            return -1;
        const menu_cbs_state_t *st = menu_cbs_state_get();
        char base[4096];
        fill_pathname_join(base, st->archive_dir, st->archive_file, sizeof(base));
        if (!subsystem_content_add(join_content(base, path, type).c_str()))
            return -1;
        menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, menu_state_get_ptr(),
                              ms->menu_list, nullptr, 108);
        return 0;
    }
    // Copied up front, as the level these texts belong to can be removed by what follows.
    std::string list_path = top_path(), list_label = top_label();
    setting_entry_t *s = setting_find_by_name(list_label.c_str());
    // A browser opened for a setting carries the setting's name as its label, so the file becomes
    // the setting's value and is not loaded.
    if (s && s->type == SETTING_TYPE_PATH)
        return entry_ok_set_path<10>(path, nullptr, type, 0, 0);
    std::string buffer;
    const char *base = archive_base_for(list_label.c_str(), buffer);
    if (base && !menu_handle_get())
        return -1;
    // Inside an open archive the base is the archive's full path, otherwise the shown folder.
    // join_content picks the separator by the row's type, '#' for a member.
    std::string content = join_content(base ? base : list_path.c_str(), path, type);
    return load_content(content.c_str(), false);
}

int entry_ok_open_with_viewer(const char *path, const char *, unsigned type, size_t, size_t)
{
    // The load of a picture brings up the built-in image viewer; one it cannot show has said why.
    std::string content = join_content(top_path(), path, type);
    return load_content(content.c_str(), false);
}

int entry_ok_remove_playlist_entry(const char *, const char *, unsigned, size_t, size_t)
{
    if (!menu_handle_get())
        return -1;
    playlist_t *playlist = menu_playlist_get_cached();
    if (!playlist)
        return -1;
    // A history shown in the menu is changed in the copy the frontend keeps open, so that the
    // next write of that copy does not bring the row back.
    playlist_t *open[] = {playlist_get_content_history(), playlist_get_music_history(),
                          playlist_get_image_history()};
    for (playlist_t *p : open)
        if (p && p != playlist && std::strcmp(p->config.path, playlist->config.path) == 0)
        {
            playlist = p;
            break;
        }
    // The index was stored when the entry's actions were opened, so it is checked against the
    // present length before a row is deleted.
    if (menu_cbs_state_get()->entry_actions_index >= playlist_size(playlist))
        return -1;
    playlist_delete_index(playlist, menu_cbs_state_get()->entry_actions_index);
    playlist_write_file(playlist);
    pop_one_level();
    return 0;
}

namespace
{
// The playlist a row belongs to: the menu's own, else a copy read from the file the list shown
// came from (sorted as the list shows it), freed when the guard goes.
struct row_playlist
{
    playlist_t *playlist = nullptr;
    // Set only when the playlist was read here, so the destructor never frees the menu's own copy.
    // The guard must not be copied, since both copies would then free the same playlist.
    playlist_t *owned = nullptr;
    row_playlist()
    {
        playlist = menu_playlist_get_cached();
        menu_handle_t *menu = menu_handle_get();
        // The menu's copy is preferred, and without a menu or a known playlist file nothing can be
        // read. In the last two cases playlist stays null, which users of the guard have to test.
        if (playlist || !menu || !*menu->current_playlist_path)
            return;
        settings_t *s = host_settings();
        playlist_config_t config{};
        // The largest int is used as the capacity, so the file is not cut short and its rows keep
        // the positions the menu shows.
        config.capacity = 2147483647;
        config.old_format = s->bools.playlist_use_old_format;
        config.compress = s->bools.playlist_compression;
        config.fuzzy_archive_match = s->bools.playlist_fuzzy_archive_match;
        playlist_config_set_path(&config, menu->current_playlist_path);
        const char *browser = setting_text("bitgui_browser_directory");
        if (s->bools.playlist_portable_paths && *browser)
            playlist_config_set_base_content_directory(&config, browser);
        owned = playlist = playlist_init(&config);
        if (!playlist)
            return;
        const char *histories[] = {"content_history_path", "content_image_history_path",
                                   "content_music_history_path", "content_video_history_path"};
        bool history = false;
        // A list is a history if its path equals one of the four history settings. These are left
        // in their stored order, as sorting would break it.
        for (const char *h : histories)
            history = history || std::strcmp(setting_text(h), menu->current_playlist_path) == 0;
        int mode = playlist_get_sort_mode(playlist);
        // Mode 1 sorts this list, mode 0 follows the general setting, and other modes leave it as
        // stored. The row index is a position in the list as shown, so a copy in another order
        // would make the press act on a different entry.
        if (!history && (mode == 1 || (mode == 0 && s->bools.playlist_sort_alphabetical)))
            playlist_qsort(playlist);
    }
    ~row_playlist()
    {
        if (owned)
            playlist_free(owned);
    }
};

} // namespace

static std::string playlist_row_path(size_t index)
{
    row_playlist rows;
    const playlist_entry *entry = rows.playlist && index < playlist_size(rows.playlist)
                                      ? playlist_get_index(rows.playlist, index)
                                      : nullptr;
    // Returned as a string because the entry may belong to the copy that rows frees on the way
    // out. An index past the end gives "".
    return entry && entry->path ? entry->path : "";
}

namespace
{

int entry_ok_playlist_entry(const char *, const char *, unsigned, size_t, size_t entry_idx)
{
    // The guard has to stay alive for the whole function, since playlist and entry point into what
    // it may own.
    row_playlist rows;
    playlist_t *playlist = rows.playlist;
    const playlist_entry *entry = nullptr;
    if (playlist && entry_idx < playlist_size(playlist))
        entry = playlist_get_index(playlist, entry_idx);
    if (entry && entry->path && *entry->path)
    {
        std::string core = entry->core_path ? entry->core_path : "";
        // An empty core path and the word "DETECT" both mean that the entry has no core yet. The
        // playlist's default core is tried first; without one the player is asked through the list
        // that stores a core with the row.
        if (core.empty() || core == "DETECT")
        {
            const core_info_t *def = playlist_get_default_core_info(playlist);
            if (!def)
                return load_detect_core(4001, entry_idx, entry_idx, entry->path, false);
            core = def->path ? def->path : "";
            playlist_entry update{};
            update.core_path = (char *)core.c_str();
            update.core_name = def->display_name;
            // The default core is written into the entry and saved, so the next start of this row
            // finds it there and does not come this way again.
            playlist_update(playlist, entry_idx, &update);
            playlist_write_file(playlist);
        }
        char file[4096];
        copy_text(file, sizeof(file), entry->path);
        // The test for existence needs the file on disk, so a member is cut off the copy:
        // "/roms/a.zip#b.bin" is tested as "/roms/a.zip". The load below still gets the full path
        // from the entry.
        if (char *delim = (char *)path_get_archive_delim(file))
            *delim = '\0';
        // A core whose path ends in "builtin" is accepted without looking for a file. The length
        // test comes first, since a text shorter than 7 characters would make the start position
        // wrap around.
        bool builtin = core.size() >= 7 && core.compare(core.size() - 7, 7, "builtin") == 0;
        if (!core.empty() && (builtin || path_is_valid(core.c_str())) && path_is_valid(file))
            return content_load_from_playlist(core.c_str(), entry->path,
                                              entry->label && *entry->label ? entry->label
                                                                            : nullptr)
                       ? 0
                       : -1;
    }
    // Reached without a playlist, for a row out of range, an entry without a path, or a core or
    // file that is missing. A load that was tried and failed has returned above and does not show
    // this message.
    osd_msg_push("File could not be loaded from playlist.\n", 1, 100, true, nullptr, 0, 0);
    return -1;
}

// Six texts for the favourites command, as it reads them.
bool add_favorite(const char *path, const char *label, const char *core, const char *name,
                  const char *crc, const char *db)
{
    string_list texts{};
    if (!string_list_init(&texts))
        return false;
    union string_list_elem_attr attr;
    attr.i = 0;
    // The command tells the six texts apart by position alone, so the order is fixed and a null is
    // stored as "" and not left out.
    const char *fields[] = {path, label, core, name, crc, db};
    for (const char *t : fields)
        string_list_append(&texts, t ? t : "", attr);
    bool ok = command_dispatch(COMMAND_ADD_TO_FAVORITES, &texts);
    // The list is local, so the command has to be done with it when the dispatch returns; it is
    // released here whatever the outcome.
    string_list_deinit(&texts);
    return ok;
}

// The running content to the favourites, with the core it runs on ("DETECT" when either the
// core's path or name is unknown) and, when the open playlist row is that content, its CRC32 and
// database name.
int entry_ok_add_to_favorites(const char *, const char *, unsigned, size_t, size_t)
{
    const frontend_state_t *fs = frontend_state_get_ptr();
    // With no content running there is nothing to add, and the press still counts as handled.
    if (!*fs->path_content)
        return 0;
    const char *loaded_label = content_state_get_ptr()->pending_label;
    char label[4096];
    // The label given with the load is preferred. Without one, the label is made from the
    // content's file name.
    if (*loaded_label)
        copy_text(label, sizeof(label), loaded_label);
    else
        fill_short_pathname_representation(label, fs->path_content, sizeof(label));
    std::string core = fs->path_core, name;
    core_info_list_t *cores = nullptr;
    const core_info_t *info = !core.empty() && core_info_get_list(&cores) && cores
                                  ? core_info_find(cores, core.c_str())
                                  : nullptr;
    // The name comes from the core's entry in the core list, with the running core's own library
    // name as the second choice.
    if (info && info->display_name)
        name = info->display_name;
    else if (core_system_get() && core_system_get()->info.library_name)
        name = core_system_get()->info.library_name;
    // Path and name are replaced together, so the favourites never get a path with a made-up name
    // or the reverse.
    if (core.empty() || name.empty())
        core = name = "DETECT";
    std::string crc, db;
    playlist_t *playlist = menu_playlist_get_cached();
    unsigned row = menu_cbs_state_get()->entry_actions_index;
    const playlist_entry *e =
        playlist && row < playlist_size(playlist) ? playlist_get_index(playlist, row) : nullptr;
    // The open playlist row may be an entirely different entry, so its CRC32 and database are used
    // only if both the content path and the core agree. The comparison uses the core after the
    // "DETECT" step above.
    if (e && e->path && std::strcmp(e->path, fs->path_content) == 0 && e->core_path &&
        core == e->core_path)
    {
        crc = e->crc32 ? e->crc32 : "";
        db = e->db_name ? e->db_name : "";
        // For an entry without a database name the playlist's file name serves, so a row in
        // "Foo.vpl" gets "Foo.vpl". Histories, recognised by the 12-character ending
        // "_history.vpl", and the favourites hold mixed content and leave it empty.
        if (db.empty())
        {
            std::string base = path_basename(playlist->config.path);
            bool history =
                base.size() >= 12 && base.compare(base.size() - 12, 12, "_history.vpl") == 0;
            if (!history && base != "content_favorites.vpl")
                db = base;
        }
    }
    return add_favorite(fs->path_content, label, core.c_str(), name.c_str(), crc.c_str(),
                        db.c_str())
               ? 0
               : -1;
}

// The favourites entry of one playlist row: path, label (else the file's name without extension),
// core path and name ("DETECT" twice without them), CRC32 and database name.
int entry_ok_add_playlist_entry_to_favorites(const char *, const char *, unsigned, size_t, size_t)
{
    if (!menu_handle_get())
        return -1;
    playlist_t *playlist = menu_playlist_get_cached();
    unsigned row = menu_cbs_state_get()->entry_actions_index;
    const playlist_entry *e =
        playlist && row < playlist_size(playlist) ? playlist_get_index(playlist, row) : nullptr;
    // A row that has gone, or one without a path, adds nothing and returns 0.
    if (!e || !e->path || !*e->path)
        return 0;
    char label[4096];
    if (e->label && *e->label)
        copy_text(label, sizeof(label), e->label);
    else
        fill_short_pathname_representation(label, e->path, sizeof(label));
    std::string core = e->core_path ? e->core_path : "", name = e->core_name ? e->core_name : "";
    if (!core.empty())
    {
        core_info_list_t *cores = nullptr;
        const core_info_t *info =
            core_info_get_list(&cores) && cores ? core_info_find(cores, core.c_str()) : nullptr;
        // The present display name of the core takes the place of the one stored in the playlist,
        // which stays in use if the core is not in the list.
        if (info && info->display_name)
            name = info->display_name;
    }
    // Here both have to be empty before "DETECT" is used. The form for running content does it
    // when either one is, so an entry with just a name keeps that name.
    if (core.empty() && name.empty())
        core = name = "DETECT";
    return add_favorite(e->path, label, core.c_str(), name.c_str(), e->crc32, e->db_name) ? 0 : -1;
}

// ---- The by-label tables ----------------------------------------------------------------------

typedef int (*ok_cb)(const char *, const char *, unsigned, size_t, size_t);

// The callback of a push action in the id table: the forms that differ get their own wrapper.
ok_cb push_callback(unsigned action)
{
    // Null means that the action has no special form, and row_callback then takes the plain push.
    // An action listed here never reaches that plain push through the table.
    switch (action)
    {
        case 3:
            return entry_ok_push_dropdown<3>;
        case 6:
            return entry_ok_push_dropdown<6>;
        case 7:
            return entry_ok_push_dropdown<7>;
        case 8:
            return entry_ok_push_dropdown<8>;
        case 9:
            return entry_ok_push_dropdown<9>;
        case 10:
            return entry_ok_push_dropdown<10>;
        case 11:
            return entry_ok_push_dropdown<11>;
        case 12:
            return entry_ok_push_dropdown<12>;
        case 13:
            return entry_ok_push_dropdown<13>;
        case 23:
            return entry_ok_push_scan_browser<23>;
        case 24:
            return entry_ok_push_scan_browser<24>;
        case 25:
            return entry_ok_push_help;
        case 34:
            return entry_ok_push_shader_pass;
        case 45:
            return entry_ok_push_generic;
        case 88:
            return entry_ok_push_start_dir;
        default:
            return nullptr;
    }
}

// A row holds either a callback or an action number. Action 0 marks the first form, so 0 cannot be
// used as a push action in the table.
struct ok_row
{
    uint32_t id;
    unsigned action;
    ok_cb cb;
};

// The two macros are the two kinds of row in the .def list: a callback written with action 0, or
// an action with a null callback that row_callback works out later.
#define CBS_OK(id, cb) {id, 0, cb},
#define CBS_OK_PUSH(id, action) {id, action, nullptr},
const ok_row k_ok_rows[] = {
#include "1_base/messages/menu_cbs_ok.def"
};
#undef CBS_OK
#undef CBS_OK_PUSH

// The label texts that bind by text when an entry has no id, each as in the id table.
const uint32_t k_ok_text_ids[] = {
#define CBS_OK_TEXT(id) id,
#include "1_base/messages/menu_cbs_ok_text.def"
#undef CBS_OK_TEXT
};

ok_cb row_callback(const ok_row &r);

// Generic pushes of fixed actions in the table: one template instance per action id.
template <unsigned A>
ok_cb push_of(unsigned action)
{
    // The action is known only at run time, but the template needs a constant, so this counts down
    // from the starting number until they agree. The recursion creates a plain push for each
    // number down to 1. A number above the start gives null.
    if (action == A)
        return entry_ok_push<A>;
    if constexpr (A > 1)
        return push_of<A - 1>(action);
    return nullptr;
}

ok_cb row_callback(const ok_row &r)
{
    if (!r.action)
        return r.cb;
    if (ok_cb cb = push_callback(r.action))
        return cb;
    // 164 is the highest action that can be bound from the table. A push with a higher number
    // needs this start raised, or its row ends up with a null callback.
    return push_of<164>(r.action);
}

struct ok_index
{
    std::unordered_map<uint32_t, ok_cb> by_id;
    std::unordered_map<std::string, ok_cb> by_text;
    ok_index()
    {
        // emplace keeps what is already there, so if an id appears in two rows the first one
        // counts. The ids must be complete before the loop below, which looks its callbacks up in
        // by_id.
        for (const ok_row &r : k_ok_rows)
            by_id.emplace(r.id, row_callback(r));
        for (uint32_t id : k_ok_text_ids)
        {
            auto it = by_id.find(id);
            // A text whose id has no row is left out. Two ids with the same English text share one
            // key, and the first of them keeps it.
            if (it != by_id.end())
                by_text.emplace(msg_text_en(id), it->second);
        }
    }
};

const ok_index &ok_index_get(void)
{
    // Built on the first call and kept for the rest of the run; the language guarantees that a
    // local static is initialised once, even with several threads.
    static const ok_index index;
    return index;
}

bool is_database_field_id(uint32_t id)
{
    static const uint32_t ids[] = {3151, 3154, 3157, 3160, 3166, 3169, 3172, 3175,
                                   3178, 3181, 3184, 3187, 3193, 3199, 3202, 3205};
    for (uint32_t x : ids)
        if (x == id)
            return true;
    return false;
}

// "N_input_binds_list" with N from 1 to 16.
bool is_user_binds_key(const char *key)
{
    size_t n = std::strlen(key);
    const char *suffix = "input_binds_list";
    // The suffix is 16 characters long. The length is tested first, as key + n - 16 would
    // otherwise point before the start of the text.
    if (n < 16 || std::strcmp(key + n - 16, suffix) != 0)
        return false;
    char *end = nullptr;
    long user = std::strtol(key, &end, 10);
    // strtol stops at the first character that is not part of the number: "3_input_binds_list"
    // gives 3 and is accepted, "17_input_binds_list" is out of range, and plain "input_binds_list"
    // has no digits, so end equals key and it is refused.
    return end != key && user >= 1 && user <= 16;
}
} // namespace

const uint32_t *menu_cbs_ok_table_ids(size_t *count)
{
    // Filled on the first call and kept, so the returned pointer stays valid. The rows' ids come
    // first and the text ids after them, so an id that is in both tables appears twice and the
    // count includes both.
    static std::vector<uint32_t> ids;
    if (ids.empty())
    {
        for (const ok_row &r : k_ok_rows)
            ids.push_back(r.id);
        for (uint32_t id : k_ok_text_ids)
            ids.push_back(id);
    }
    *count = ids.size();
    return ids.data();
}

int entry_ok_default(const char *, const char *, unsigned type, size_t, size_t)
{
    return menu_cbs_selected_setting_action(type, MENU_ACTION_OK);
}

// Tries the rules from the most specific to the general: database fields, user binds, directory
// settings, then the tables. Returns 0 with cb_ok set, or -1 with cb_ok left as it was, so that
// another rule can still be used for the entry.
int menu_entry_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label)
{
    if (!cbs)
        return -1;
    if (cbs->label_msg_id)
    {
        const char *key = msg_label_key_get(cbs->label_msg_id);
        if (is_database_field_id(cbs->label_msg_id))
        {
            cbs->cb_ok = entry_ok_push<28>;
            return 0;
        }
        // The key "null" stands for an id without a key of its own. It is ruled out before the key
        // is read as a user's binds list.
        if (std::strcmp(key, "null") != 0 && is_user_binds_key(key))
        {
            cbs->cb_ok = entry_ok_push<87>;
            return 0;
        }
    }
    const setting_entry_t *s = (const setting_entry_t *)cbs->setting;
    // This comes before the tables, so a directory setting opens the directory browser even if its
    // id has a row of its own there.
    if (s && s->browser_type == SETTING_TYPE_DIR)
    {
        cbs->cb_ok = entry_ok_push_directory_setting;
        return 0;
    }
    const ok_index &index = ok_index_get();
    // The text is a second way for entries without an id. An entry whose id is not in the table is
    // not tried by its text and ends with -1.
    if (cbs->label_msg_id)
    {
        auto it = index.by_id.find(cbs->label_msg_id);
        // A row can be present with a null callback, if no function was found for its action. That
        // counts as not bound.
        if (it != index.by_id.end() && it->second)
        {
            cbs->cb_ok = it->second;
            return 0;
        }
    }
    else if (label)
    {
        auto it = index.by_text.find(label);
        if (it != index.by_text.end() && it->second)
        {
            cbs->cb_ok = it->second;
            return 0;
        }
    }
    return -1;
}

// Binds by what kind of row it is, with the label of the list it stands in and the browser mode
// deciding where one type has several uses. The ranges are tried first, then the single types. A
// return of 0 means that the type is dealt with, which for some types leaves cb_ok untouched; -1
// means that nothing was bound.
int menu_entry_bind_ok_by_type(menu_entry_callbacks_t *cbs, const char *, const char *menu_label,
                               unsigned type)
{
    if (!cbs)
        return -1;
    struct range
    {
        unsigned lo, hi;
        ok_cb cb;
    };
    // Both ends belong to the range and the first match wins; the ranges do not overlap, so their
    // order is free. Type 8209 still opens drop-down 17, while 8210 opens 18.
    static const range k_ranges[] = {
        {10441, 10441, entry_ok_push<158>}, {10440, 10440, stub_return_null},
        {1648, 1649, entry_ok_default},     {1405, 1425, entry_ok_push<121>},
        {10403, 10419, entry_ok_push<51>},  {1780, 7779, entry_ok_push<73>},
        {7825, 8209, entry_ok_push<17>},    {8210, 10402, entry_ok_push<18>},
    };
    for (const range &r : k_ranges)
        if (type >= r.lo && type <= r.hi)
        {
            cbs->cb_ok = r.cb;
            return 0;
        }
    std::string ml = menu_label ? menu_label : "";
    // The mode is read while the rows are being bound, not when one is pressed. A browser
    // therefore has to set its mode before its list is built.
    unsigned mode = file_browser_mode_get();
    auto is = [&](uint32_t id) { return ml == msg_text_en(id); };
    switch (type)
    {
        case ENTRY_TYPE_PLAIN:
        case ENTRY_TYPE_IN_ARCHIVE:
            // In the scan browser a file gets no callback from its type, so a press does not load
            // it.
            if (mode == 3)
                return -1;
            // In the lists that look for a core, a member and a file need different callbacks: the
            // member's name is added to the open archive's path, while a file is joined to the
            // shown folder.
            if ((cbs->label_msg_id == 0 && menu_label &&
                 (ml == "deferred_archive_open_detect_core" ||
                  ml == "downloaded_file_detect_core_list" || ml == "favorites")) ||
                cbs->label_msg_id == MSG_ID_KEY_DEFERRED_ARCHIVE_OPEN_DETECT_CORE)
                cbs->cb_ok = type == ENTRY_TYPE_IN_ARCHIVE ? entry_ok_detect_core_member
                                                           : entry_ok_detect_core_file;
            else if (cbs->label_msg_id == 0 && ml == "subsystem_add")
                cbs->cb_ok = entry_ok_set_path<6>;
            else if (cbs->label_msg_id == 0 && ml == "disk_image_append")
                return 0;
            else
                cbs->cb_ok = entry_ok_file_load;
            return 0;
        case ENTRY_TYPE_DIRECTORY:
            // In browsers that pick a file for some purpose, a folder opens with action 106, which
            // keeps the browser's label and with it the purpose. Elsewhere the folder opens in the
            // detect-core form, which labels the new level "favorites".
            if (cbs->label_msg_id || is(MSG_ID_KEY_DISK_IMAGE_APPEND) ||
                is(MSG_ID_KEY_SUBSYSTEM_ADD) || is(MSG_ID_KEY_VIDEO_FONT_PATH) ||
                is(MSG_ID_KEY_VEV_FONT) || is(MSG_ID_KEY_AUDIO_DSP_PLUGIN) ||
                is(MSG_ID_KEY_VIDEO_FILTER))
                cbs->cb_ok = entry_ok_push<106>;
            else
                cbs->cb_ok = entry_ok_push_detect_dir;
            return 0;
        case ENTRY_TYPE_PARENT_DIRECTORY:
            cbs->cb_ok = entry_ok_push<105>;
            return 0;
        case ENTRY_TYPE_CORE:
            // A core row has three meanings, told apart by the list it is in: start the waiting
            // content, store the core with a playlist row, or load the core alone. In any other
            // list the row is dealt with but gets no callback.
            if (cbs->label_msg_id == 0)
            {
                if (ml == "deferred_core_list")
                    cbs->cb_ok = entry_ok_core_list_load;
                else if (ml == "deferred_core_list_set")
                    cbs->cb_ok = entry_ok_set_core_association;
                else if (ml == "load_core")
                    cbs->cb_ok = entry_ok_set_path<8>;
            }
            return 0;
        case 7:
            cbs->cb_ok = entry_ok_playlist_entry;
            return 0;
        case 8:
            cbs->cb_ok = entry_ok_push<44>;
            return 0;
        case ENTRY_TYPE_SHADER_PRESET:
            cbs->cb_ok = entry_ok_set_path<0>;
            return 0;
        case ENTRY_TYPE_SHADER:
            cbs->cb_ok = entry_ok_set_path<1>;
            return 0;
        case ENTRY_TYPE_MENU_FONT:
            cbs->cb_ok = entry_ok_set_path<10>;
            return 0;
        case ENTRY_TYPE_USE_DIRECTORY:
            cbs->cb_ok = entry_ok_use_this_directory;
            return 0;
        case ENTRY_TYPE_SCAN_DIRECTORY:
            cbs->cb_ok = entry_ok_scan_this_directory;
            return 0;
        case ENTRY_TYPE_SCAN_DIRECTORY_ALT:
            cbs->cb_ok = entry_ok_manual_scan_this_directory;
            return 0;
        case ENTRY_TYPE_IMAGE_VIEWER:
            cbs->cb_ok = entry_ok_open_with_viewer;
            return 0;
        case ENTRY_TYPE_ARCHIVE:
            if (mode == 3)
                return -1;
            // In a list labelled "favorites" the archive's actions come in the form that detects a
            // core, action 104; elsewhere it is 103, which works with the current core.
            cbs->cb_ok = ml == "favorites" ? entry_ok_push<104> : entry_ok_push<103>;
            return 0;
        // The numbers of this type and the next cross over: type 11 uses kind 12, which returns to
        // the video settings, and type 12 uses kind 11, which returns to the audio settings.
        case 11:
            cbs->cb_ok = entry_ok_set_path<12>;
            return 0;
        case 12:
            cbs->cb_ok = entry_ok_set_path<11>;
            return 0;
        case 14:
            cbs->cb_ok = entry_ok_set_path<13>;
            return 0;
        // These two are reported as dealt with while cb_ok keeps whatever it held before.
        case 27:
        case 40:
            return 0;
        case 30:
            // Inside a database the row does nothing when pressed; in the list of databases, or on
            // the horizontal menu, it opens the database through action 107. Other lists leave
            // cb_ok as it is.
            if (ml == "deferred_database_manager_list")
                cbs->cb_ok = stub_return_null;
            else if (ml == "database_manager_list" || ml == "Horizontal Menu")
                cbs->cb_ok = entry_ok_push<107>;
            return 0;
        case 31:
            cbs->cb_ok = entry_ok_push<27>;
            return 0;
        case 32:
            cbs->cb_ok = entry_ok_push<26>;
            return 0;
        case 33:
            // The same split as for type 30, with the cursor list as the place where a press opens
            // something.
            if (ml == "deferred_database_manager_list")
                cbs->cb_ok = stub_return_null;
            else if (ml == "cursor_manager_list")
                cbs->cb_ok = entry_ok_push<108>;
            return 0;
        case ENTRY_TYPE_REMAP:
            cbs->cb_ok = entry_ok_set_path<4>;
            return 0;
        case ENTRY_TYPE_CHEAT:
            // The same cheat file can replace or extend the loaded cheats. The list's label is the
            // only thing that tells which was asked for, so it is turned into kind 17 or 5 here.
            if (ml == "cheat_file_load_append")
                cbs->cb_ok = entry_ok_set_path<17>;
            else
                cbs->cb_ok = entry_ok_set_path<5>;
            return 0;
        case ENTRY_TYPE_CONFIG:
            cbs->cb_ok = entry_ok_set_path<7>;
            return 0;
        case 36:
            cbs->cb_ok = entry_ok_set_path<3>;
            return 0;
        case 37:
            cbs->cb_ok = entry_ok_set_path<2>;
            return 0;
        case 38:
            cbs->cb_ok = entry_ok_push<95>;
            return 0;
        case 41:
            cbs->cb_ok = entry_ok_push<21>;
            return 0;
        case 56:
            cbs->cb_ok = entry_ok_set_path<18>;
            return 0;
        case 99:
            cbs->cb_ok = entry_ok_file_load;
            return 0;
        case 103:
            cbs->cb_ok = entry_ok_set_path<19>;
            return 0;
        case 105:
            cbs->cb_ok = entry_ok_set_path<14>;
            return 0;
        case 108:
        case 157:
        case 168:
        case 169:
            cbs->cb_ok = entry_ok_push_generic;
            return 0;
        case 119:
            cbs->cb_ok = stub_return_null;
            return 0;
        case 1402:
            // The drop-down form passes on just the row's index, so this list does not receive the
            // entry's path, label or type.
            cbs->cb_ok = entry_ok_push_dropdown<14>;
            return 0;
        default:
            return -1;
    }
}
