// Mixer streams, the video filter and DSP plug-in clears, shader presets by name, and the text
// dialogs for passwords and file names.
#include <cstdio>
#include <cstring>
#include <string>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/tasks/task_image.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "5_host/content/content_playlists.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_ok_internal.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_shader.h"
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

namespace
{
// A mixer entry's type carries both the action and the slot: each action owns a run of 21 types,
// and the slot is the type minus the start of its run. The runs touch without a gap (1447 + 21 =
// 1468, 1468 + 21 = 1489, and so on up to 1551), so changing MIXER_USER_SLOTS alone would make
// them overlap or leave holes.
enum
{
    MIXER_STOP_FIRST = 1447,
    MIXER_REMOVE_FIRST = 1468,
    MIXER_PLAY_FIRST = 1489,
    MIXER_PLAY_LOOPED_FIRST = 1510,
    MIXER_PLAY_SEQUENTIAL_FIRST = 1531,
    MIXER_USER_SLOTS = 21
};

// A slot that can't be queried reads as AUDIO_STREAM_STATE_NONE, which fails the state tests of
// play, remove and stop alike, so those actions leave it alone.
int slot_state(unsigned slot)
{
    audio_mixer_slot_info_t info{};
    if (!audio_mixer_slot_info(slot, &info))
        return AUDIO_STREAM_STATE_NONE;
    return info.state;
}

// Shared by the three play actions, which differ in the start of their run, the state they ask for
// and the stop callback. With first = 1510, type 1512 gives slot 2. It answers 0 even when nothing
// is started, so an unsuitable slot is not an error to the menu.
int mixer_play(unsigned type, unsigned first, int state, audio_mixer_stop_cb_t on_stop)
{
    // Testing type < first before subtracting matters: both are unsigned, and a smaller type would
    // wrap to a huge number. The same form guards remove and stop.
    if (type < first || type - first >= MIXER_USER_SLOTS)
        return 0;
    unsigned slot = type - first;
    // Only a loaded stream at rest is started; one already playing is neither restarted nor
    // switched to another play mode.
    if (slot_state(slot) != AUDIO_STREAM_STATE_STOPPED)
        return 0;
    // The stop callback goes in before playback starts, so even a very short stream ends with the
    // callback that belongs to this play mode.
    audio_mixer_set_stream_stop_cb(slot, on_stop);
    audio_mixer_play_stream(slot, state);
    return 0;
}

// Empties a path setting in place and runs the command that makes the change take effect. The text
// is cleared first so that the command already finds the empty path when it reads the setting.
int clear_path_setting(char *value, command_id cmd)
{
    // With nothing to clear, the command and the menu refresh are both skipped, which spares a
    // needless reinit.
    if (!*value)
        return 0;
    *value = '\0';
    command_dispatch(cmd, nullptr);
    menu_cbs_refresh_prevent_populate();
    return 0;
}

// The dialogs name what they guard through their setting label.
const char k_kiosk[] = "kiosk_mode_password";
// menu_cbs_password_done compares the dialog's setting label with k_kiosk only, and treats any
// other label as this one. A third guarded setting would need its own test there.
const char k_settings_tab[] = "content_show_settings_password";

// Fills the request for a text dialog and returns without waiting for the input; the text reaches
// cb later. The setting label is how a callback shared by several dialogs can tell which one it
// serves. A dialog that doesn't start gives -1.
int open_dialog(const char *prompt, const char *setting_label, unsigned type, size_t idx,
                menu_input_done_t cb, bool masked)
{
    menu_input_ctx_line_t line{};
    line.label = prompt;
    line.label_setting = setting_label;
    line.type = type;
    line.idx = (unsigned)idx;
    line.cb = cb;
    line.masked = masked;
    return menu_input_dialog_start(&line) ? 0 : -1;
}

// Runs when the name dialog finishes. Empty or null text saves nothing and shows no message, but
// the dialog is ended on every path, as the callback itself has to close it.
void shader_preset_save_as_done(void *, const char *text)
{
    settings_t *s = host_settings();
    if (text && *text && s)
    {
        bool ok = menu_shader_save_preset_as(menu_shader_get(), text, s->paths.video_shader_dir,
                                             s->paths.menu_config_directory);
        menu_cbs_osd(ok ? "Shader preset saved successfully." : "Error saving shader preset.", 100);
    }
    menu_input_dialog_end();
}

// Saves or removes the automatic preset of a scope (0 global, 1 core, 2 content folder, 3 game).
int shader_preset_scope(auto_preset_op_t op, unsigned scope)
{
    // Missing settings or a scope past AUTO_PRESET_GAME end here with 0 and no message. A missing
    // core system is allowed: its info is then passed as null.
    settings_t *s = host_settings();
    core_system_t *sys = core_system_get();
    if (!s || scope > AUTO_PRESET_GAME)
        return 0;
    bool ok = menu_shader_auto_preset_operate(
        sys ? &sys->info : nullptr, s, op, menu_shader_get(), s->paths.video_shader_dir,
        s->paths.menu_config_directory, (auto_preset_scope_t)scope, true);
    if (op == AUTO_PRESET_OP_SAVE)
        menu_cbs_osd(ok ? "Shader preset saved successfully." : "Error saving shader preset.", 100);
    else
    {
        menu_cbs_osd(ok ? "Shader preset removed successfully." : "Error removing shader preset.",
                     100);
        // A removal can change which entries the menu should show, so the list is refreshed, but
        // only once the removal has succeeded. A save leaves the list as it is.
        if (ok)
            menu_cbs_refresh_prevent_populate();
    }
    return 0;
}

// An OK action has no parameter for an operation or scope, so each pair needs a function of its
// own. The macro makes these thin wrappers, and the label table below picks among them.
#define PRESET_FN(name, op, scope)                                                                 \
    int name(const char *, const char *, unsigned, size_t, size_t)                                 \
    {                                                                                              \
        return shader_preset_scope(op, scope);                                                     \
    }
PRESET_FN(ok_preset_save_global, AUTO_PRESET_OP_SAVE, AUTO_PRESET_GLOBAL)
PRESET_FN(ok_preset_save_core, AUTO_PRESET_OP_SAVE, AUTO_PRESET_CORE)
PRESET_FN(ok_preset_save_parent, AUTO_PRESET_OP_SAVE, AUTO_PRESET_CONTENT_DIR)
PRESET_FN(ok_preset_save_game, AUTO_PRESET_OP_SAVE, AUTO_PRESET_GAME)
PRESET_FN(ok_preset_remove_global, AUTO_PRESET_OP_REMOVE, AUTO_PRESET_GLOBAL)
PRESET_FN(ok_preset_remove_core, AUTO_PRESET_OP_REMOVE, AUTO_PRESET_CORE)
PRESET_FN(ok_preset_remove_parent, AUTO_PRESET_OP_REMOVE, AUTO_PRESET_CONTENT_DIR)
PRESET_FN(ok_preset_remove_game, AUTO_PRESET_OP_REMOVE, AUTO_PRESET_GAME)

// A music file picked in a browser: it joins the music history and the mixer loads it.
int add_to_mixer_and_collection(bool play)
{
    // The file comes from the directory and name kept in the shared callback state, not from the
    // action's arguments, so whatever opened the choice must have filled both in beforehand.
    // Recording in the history and loading into the mixer are separate steps: without a music
    // history the file still loads.
    if (!menu_handle_get())
        return -1;
    menu_cbs_state_t *cs = menu_cbs_state_get();
    char path[4096];
    fill_pathname_join(path, cs->archive_dir, cs->archive_file, sizeof(path));
    if (playlist_t *history = playlist_get_music_history())
    {
        playlist_entry entry{};
        entry.path = path;
        // This fixed pair stands in for a real core, as the built-in player handles the music. The
        // casts are there because the entry's fields are not const.
        entry.core_path = (char *)"builtin";
        entry.core_name = (char *)"musicplayer";
        // The history file is written only when the push reports success, so a refused entry costs
        // no disk write.
        if (playlist_push(history, &entry))
            playlist_write_file(history);
    }
    if (*path && filestream_exists(path))
    {
        if (play)
            audio_mixer_task_push_load_and_play(path);
        else
            audio_mixer_task_push_load(path, nullptr, false, 0, 0);
    }
    return 0;
}
int ok_add_to_mixer_and_collection(const char *, const char *, unsigned, size_t, size_t)
{
    return add_to_mixer_and_collection(false);
}
int ok_add_to_mixer_and_collection_and_play(const char *, const char *, unsigned, size_t, size_t)
{
    return add_to_mixer_and_collection(true);
}

// The wallpaper setting opens its browser in the image mode.
int ok_wallpaper_setting(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx)
{
    // The mode is set before the default action opens the browser, so the list is built with it in
    // force. ok_wallpaper_image puts it back to 0 once an image is picked.
    file_browser_mode_set(7);
    return entry_ok_default(path, label, type, idx, entry_idx);
}

// An image picked in that browser becomes the wallpaper and is loaded.
int ok_wallpaper_image(const char *path, const char *, unsigned, size_t, size_t)
{
    // The checks come before any change, so a failure with -1 leaves the browser mode and the
    // settings as they were.
    settings_t *s = host_settings();
    if (!s || !menu_handle_get())
        return -1;
    menu_cbs_ok_sound();
    file_browser_mode_set(0);
    s->uints.menu_shader_pipeline = 0;
    // This points into the menu stack's top entry, so the full file name must be built before the
    // stack is flushed at the end.
    const char *dir = menu_cbs_top_path();
    char file[4096];
    // With the directory "/img" and the path "a.png" the file is "/img/a.png". With no path, the
    // top entry's own path is taken as the file.
    if (path && *path)
        fill_pathname_join(file, dir, path, sizeof(file));
    else
        std::snprintf(file, sizeof(file), "%s", dir);
    // A file that is gone leaves the stored wallpaper untouched and starts no load, yet the menu
    // still goes back to the settings list below.
    if (filestream_exists(file))
    {
        std::snprintf(s->paths.menu_wallpaper, sizeof(s->paths.menu_wallpaper), "%s", file);
        s->modified = true;
        // The flag is copied out under the display lock, and the lock is released before the task
        // is pushed, so it is held only for the read.
        video_display_lock();
        bool rgba = video_state_get_ptr()->use_rgba;
        video_display_unlock();
        task_push_image_load(file, rgba, 0, menu_wallpaper_loaded, nullptr);
    }
    menu_state_t *ms = menu_state_get_ptr();
    menu_handle_t *menu = menu_handle_get();
    // Drops the browser levels from the stack so the user lands on the settings list again rather
    // than inside the folder just browsed.
    if (ms->menu_list)
        menu_list_flush_stack(menu->driver_ctx, menu->userdata, ms, ms->menu_list,
                              "deferred_menu_settings_list", 0);
    return 0;
}

// Only a failed save is reported, both in the log and on screen; a successful one ends the dialog
// silently. Empty text skips the save.
void cheat_file_save_as_done(void *, const char *text)
{
    settings_t *s = host_settings();
    if (text && *text && s && !cheat_manager_save(text, s->paths.cheat_database_path, false))
    {
        log_error("[Cheats]: Failed to save cheat file: %s\n", text);
        std::string msg = std::string("Failed to save cheat file \"") + text + "\".";
        config_osd_push(msg.c_str(), 1, 180, true);
    }
    menu_input_dialog_end();
}
} // namespace

// Serves both password dialogs. Wrong text changes no setting, and empty text closes the dialog
// without any message.
void menu_cbs_password_done(void *, const char *text)
{
    settings_t *s = host_settings();
    // Read while the dialog is still open, since ending it comes last and this buffer belongs to
    // the dialog.
    const char *which = menu_input_dialog_get_label_setting_buffer();
    bool kiosk = which && std::strcmp(which, k_kiosk) == 0;
    // The typed text is compared only; it is neither kept nor written to the log.
    if (text && *text && s && which)
    {
        const char *stored =
            kiosk ? s->paths.kiosk_mode_password : s->paths.content_show_settings_password;
        // A null stored password counts as "". Empty typed text was turned away above, so an empty
        // stored password matches nothing that gets this far.
        if (std::strcmp(text, stored ? stored : "") == 0)
        {
            // The two settings move in opposite directions: the right password switches kiosk mode
            // off, but switches the settings tab on.
            if (kiosk)
                s->bools.kiosk_mode_enable = false;
            else
                s->bools.content_show_settings = true;
            s->modified = true;
            menu_cbs_osd("Password correct.", 100);
        }
        else
            menu_cbs_osd("Password incorrect.", 100);
    }
    menu_input_dialog_end();
}

int entry_ok_mixer_stream_play(const char *, const char *, unsigned type, size_t, size_t)
{
    return mixer_play(type, MIXER_PLAY_FIRST, AUDIO_STREAM_STATE_PLAYING,
                      audio_mixer_on_stop_remove);
}

int entry_ok_mixer_stream_play_looped(const char *, const char *, unsigned type, size_t, size_t)
{
    return mixer_play(type, MIXER_PLAY_LOOPED_FIRST, AUDIO_STREAM_STATE_PLAYING_LOOPED,
                      audio_mixer_on_stop_remove);
}

// Differs from the other two play modes in its stop callback: the end of this stream leads on to
// the next one instead of to removal.
int entry_ok_mixer_stream_play_sequential(const char *, const char *, unsigned type, size_t, size_t)
{
    return mixer_play(type, MIXER_PLAY_SEQUENTIAL_FIRST, AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL,
                      audio_mixer_on_stop_play_next);
}

int entry_ok_mixer_stream_remove(const char *, const char *, unsigned type, size_t, size_t)
{
    if (type >= MIXER_REMOVE_FIRST && type - MIXER_REMOVE_FIRST < MIXER_USER_SLOTS)
    {
        int state = slot_state(type - MIXER_REMOVE_FIRST);
        // A range test that relies on the order of the state values from stopped to sequential
        // play. A stopped stream may be removed, so the range starts one step earlier than the one
        // in stop.
        if (state >= AUDIO_STREAM_STATE_STOPPED && state <= AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL)
            audio_mixer_remove_stream(type - MIXER_REMOVE_FIRST);
    }
    return 0;
}

int entry_ok_mixer_stream_stop(const char *, const char *, unsigned type, size_t, size_t)
{
    if (type >= MIXER_STOP_FIRST && type - MIXER_STOP_FIRST < MIXER_USER_SLOTS)
    {
        int state = slot_state(type - MIXER_STOP_FIRST);
        // Stopping makes sense only for a stream in one of the playing states, so a stopped or
        // empty slot is skipped.
        if (state >= AUDIO_STREAM_STATE_PLAYING && state <= AUDIO_STREAM_STATE_PLAYING_SEQUENTIAL)
            audio_mixer_stop_stream(type - MIXER_STOP_FIRST);
    }
    return 0;
}

// Does no work of its own: it only reports whether the entry has a label, 0 with one and -1 with
// none.
int entry_ok_label_required(const char *, const char *label, unsigned, size_t, size_t)
{
    return label && *label ? 0 : -1;
}

// Clearing the filter needs COMMAND_REINIT, while the DSP plug-in below gets by with its own,
// narrower command.
int entry_start_video_filter_clear(const char *, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!s)
        return -1;
    return clear_path_setting(s->paths.video_filter, COMMAND_REINIT);
}

int entry_start_audio_dsp_clear(const char *, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!s)
        return -1;
    return clear_path_setting(s->paths.audio_dsp_plugin, COMMAND_DSP_FILTER_INIT);
}

// The row's entry_idx goes to the dialog, not the idx argument, and the input is masked. The
// shared done callback finds the kiosk setting through k_kiosk.
int entry_ok_kiosk_password(const char *, const char *, unsigned type, size_t, size_t entry_idx)
{
    return open_dialog("Enter Password", k_kiosk, type, entry_idx, menu_cbs_password_done, true);
}

int entry_ok_settings_tab_password(const char *, const char *, unsigned type, size_t,
                                   size_t entry_idx)
{
    return open_dialog("Enter Password", k_settings_tab, type, entry_idx, menu_cbs_password_done,
                       true);
}

// Here the entry's own label serves as the setting label, and the text stays readable because a
// file name is no secret.
int entry_ok_shader_preset_save_as(const char *, const char *label, unsigned type, size_t,
                                   size_t entry_idx)
{
    return open_dialog("Input Preset Filename", label, type, entry_idx, shader_preset_save_as_done,
                       false);
}

int entry_ok_cheat_file_save_as(const char *, const char *label, unsigned type, size_t,
                                size_t entry_idx)
{
    return open_dialog("Input Cheat Filename", label, type, entry_idx, cheat_file_save_as_done,
                       false);
}

// A plain search through a small fixed table. Null for an unknown id is a normal answer: it lets
// the caller ask the next family.
menu_ok_fn menu_ok_mixer_by_label(uint32_t id)
{
    static const struct
    {
        uint32_t id;
        menu_ok_fn fn;
    } rows[] = {{MSG_ID_KEY_MENU_DISABLE_KIOSK_MODE, entry_ok_kiosk_password},
                {MSG_ID_KEY_VEV_MAIN_MENU_ENABLE_SETTINGS, entry_ok_settings_tab_password},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_SAVE_AS, entry_ok_shader_preset_save_as},
                {MSG_ID_KEY_CHEAT_FILE_SAVE_AS, entry_ok_cheat_file_save_as},
                {MSG_ID_KEY_AUDIO_ADD_TO_MIXER_AND_COLLECTION, ok_add_to_mixer_and_collection},
                {MSG_ID_KEY_AUDIO_ADD_TO_MIXER_AND_COLLECTION_AND_PLAY,
                 ok_add_to_mixer_and_collection_and_play},
                {MSG_ID_KEY_MENU_WALLPAPER, ok_wallpaper_setting},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_SAVE_GLOBAL, ok_preset_save_global},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_SAVE_CORE, ok_preset_save_core},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_SAVE_PARENT, ok_preset_save_parent},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_SAVE_GAME, ok_preset_save_game},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_REMOVE_GLOBAL, ok_preset_remove_global},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_REMOVE_CORE, ok_preset_remove_core},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_REMOVE_PARENT, ok_preset_remove_parent},
                {MSG_ID_KEY_VIDEO_SHADER_PRESET_REMOVE_GAME, ok_preset_remove_game}};
    for (const auto &row : rows)
        if (row.id == id)
            return row.fn;
    return nullptr;
}

// The runs and the single types don't overlap, so the order of these tests doesn't affect the
// result. Type 1490, for example, falls in 1489 to 1509 and gives the play action, which then
// works out slot 1 from the same type.
menu_ok_fn menu_ok_mixer_by_type(unsigned type)
{
    if (type == 10439)
        return entry_ok_label_required;
    if (type >= MIXER_PLAY_FIRST && type < MIXER_PLAY_FIRST + MIXER_USER_SLOTS)
        return entry_ok_mixer_stream_play;
    if (type >= MIXER_PLAY_LOOPED_FIRST && type < MIXER_PLAY_LOOPED_FIRST + MIXER_USER_SLOTS)
        return entry_ok_mixer_stream_play_looped;
    if (type >= MIXER_PLAY_SEQUENTIAL_FIRST &&
        type < MIXER_PLAY_SEQUENTIAL_FIRST + MIXER_USER_SLOTS)
        return entry_ok_mixer_stream_play_sequential;
    if (type >= MIXER_REMOVE_FIRST && type < MIXER_REMOVE_FIRST + MIXER_USER_SLOTS)
        return entry_ok_mixer_stream_remove;
    if (type >= MIXER_STOP_FIRST && type < MIXER_STOP_FIRST + MIXER_USER_SLOTS)
        return entry_ok_mixer_stream_stop;
    if (type == 21)
        return ok_wallpaper_image;
    if (type == 10454)
        return entry_start_video_filter_clear;
    if (type == 10455)
        return entry_start_audio_dsp_clear;
    return nullptr;
}
