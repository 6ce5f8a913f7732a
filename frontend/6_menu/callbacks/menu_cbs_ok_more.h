// OK actions of the menu's outer entries: mixer streams, wallpaper, shader presets and the text
// dialogs; remaps, cheats, core options, states and commands; downloads and updates; netplay
// rooms, Wi-Fi, Bluetooth and platform pages; drop-down value choices and task starters.
// menu_entry_bind_ok_more binds them; every callback has the OK signature of the record.
#ifndef MENU_CALLBACKS_MENU_CBS_OK_MORE_H
#define MENU_CALLBACKS_MENU_CBS_OK_MORE_H

#include <cstddef>
#include <cstdint>

#include "6_menu/lists/menu_shared_state.h"
#include "6_menu/menu_driver.h"

struct queued_task;
struct netplay_room;
struct config_file;

typedef int (*menu_ok_fn)(const char *path, const char *label, unsigned type, size_t idx,
                          size_t entry_idx);

// Binds cbs's OK callback when the entry's label id, label text (for entries appended by text)
// or type names one of the actions above: 0 when bound, -1 when not (or without a record).
int menu_entry_bind_ok_more(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label,
                            unsigned type);

// The OK callback the binder would choose, or null; the same rules as menu_entry_bind_ok_more
// without a record (label_id 0 means the entry was appended by its label text).
menu_ok_fn menu_ok_more_lookup(uint32_t label_id, const char *label, const char *menu_label,
                               unsigned type);

// ---- Shared pieces ----------------------------------------------------------------------------

// The OK sound: mixer slot 16 once, when the menu sounds and the OK sound are on.
void menu_cbs_ok_sound(void);
// Asks for the current list to be rebuilt on the next frame without the driver rebuilding its view.
void menu_cbs_refresh_prevent_populate(void);
// An on-screen message at priority 1, flushing the queue.
void menu_cbs_osd(const char *msg, unsigned frames);
// A task completion that only refreshes the current list.
void menu_cb_refresh_list(queued_task *task, void *task_data, void *user_data, const char *error);

// ---- Mixer, wallpaper, shader presets, text dialogs --------------------------------------------
int entry_ok_mixer_stream_play(const char *path, const char *label, unsigned type, size_t idx,
                               size_t entry_idx);
int entry_ok_mixer_stream_play_looped(const char *path, const char *label, unsigned type,
                                      size_t idx, size_t entry_idx);
int entry_ok_mixer_stream_play_sequential(const char *path, const char *label, unsigned type,
                                          size_t idx, size_t entry_idx);
int entry_ok_mixer_stream_remove(const char *path, const char *label, unsigned type, size_t idx,
                                 size_t entry_idx);
int entry_ok_mixer_stream_stop(const char *path, const char *label, unsigned type, size_t idx,
                               size_t entry_idx);
int entry_ok_label_required(const char *path, const char *label, unsigned type, size_t idx,
                            size_t entry_idx);
int entry_start_video_filter_clear(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);
int entry_start_audio_dsp_clear(const char *path, const char *label, unsigned type, size_t idx,
                                size_t entry_idx);
int entry_ok_kiosk_password(const char *path, const char *label, unsigned type, size_t idx,
                            size_t entry_idx);
int entry_ok_settings_tab_password(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);
// The completion of both password dialogs, exposed for the tests: compares the typed text with
// the stored password and unlocks what it guards.
void menu_cbs_password_done(void *userdata, const char *text);
int entry_ok_shader_preset_save_as(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);
int entry_ok_cheat_file_save_as(const char *path, const char *label, unsigned type, size_t idx,
                                size_t entry_idx);
int entry_ok_rename_entry(const char *path, const char *label, unsigned type, size_t idx,
                          size_t entry_idx);

// ---- Remaps, core options, states and commands -----------------------------------------------
// Operation 0-2 saves the core, content-directory or game remap file, 3-5 removes it.
int menu_cbs_remap_file(unsigned op);
int entry_ok_core_option(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx);
// Forwards the device types a remap file names to the core, for the ports whose device the core
// announced; users without a valid key keep their device. The number of ports changed.
unsigned menu_remap_apply_devices(const struct config_file *conf);

// ---- Downloads -------------------------------------------------------------------------------
// The user record of a transfer.
struct transfer_request_t
{
    int32_t type;
    char path[4096];
};
int entry_ok_core_updater_list(const char *path, const char *label, unsigned type, size_t idx,
                               size_t entry_idx);
int entry_ok_core_updater_entry(const char *path, const char *label, unsigned type, size_t idx,
                                size_t entry_idx);
int entry_ok_download_core_content(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);
int entry_ok_download_core_content_dirs(const char *path, const char *label, unsigned type,
                                        size_t idx, size_t entry_idx);
int entry_ok_thumbnails_updater_list(const char *path, const char *label, unsigned type, size_t idx,
                                     size_t entry_idx);
int entry_ok_update_installed_cores(const char *path, const char *label, unsigned type, size_t idx,
                                    size_t entry_idx);
int entry_ok_download_url(const char *path, const char *label, unsigned type, size_t idx,
                          size_t entry_idx);
int entry_ok_core_content_download(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);
int entry_ok_thumbnail_pack_download(const char *path, const char *label, unsigned type, size_t idx,
                                     size_t entry_idx);
int entry_ok_sideload_core(const char *path, const char *label, unsigned type, size_t idx,
                           size_t entry_idx);
// Pack downloads; the transfer type (4456-4464) comes from the entry's label id.
int entry_ok_update_pack(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx);
int entry_ok_fetch_index(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx, int transfer_type);
int entry_ok_download(const char *name, const char *label, const char *list_path,
                      int transfer_type);
// True when a downloaded name stays below the folder it is written to: not empty, no leading
// separator, no drive prefix, no ".." segment.
bool menu_download_name_is_confined(const char *name);
// The base URL of the thumbnail-pack server; tests point it at their own server.
void menu_download_set_thumbnail_server(const char *url);
// The lobby's room-list URL; tests point it at their own server.
void menu_netplay_set_lobby_url(const char *url);

// ---- Netplay, Wi-Fi, Bluetooth, platform -----------------------------------------------------
int entry_ok_netplay_refresh_rooms(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);
int entry_ok_netplay_connect_room(const char *path, const char *label, unsigned type, size_t idx,
                                  size_t entry_idx);
int entry_ok_netplay_lan_host(const char *path, const char *label, unsigned type, size_t idx,
                              size_t entry_idx);
int entry_ok_wifi_network(const char *path, const char *label, unsigned type, size_t idx,
                          size_t entry_idx);
int entry_ok_wifi_disconnect(const char *path, const char *label, unsigned type, size_t idx,
                             size_t entry_idx);
int entry_ok_bluetooth_device(const char *path, const char *label, unsigned type, size_t idx,
                              size_t entry_idx);
int entry_ok_file_access_settings(const char *path, const char *label, unsigned type, size_t idx,
                                  size_t entry_idx);
// Fetches the lobby's room list alone (the refresh also scans the local network).
bool menu_netplay_fetch_rooms(void);
void entry_ok_netplay_rooms_done(queued_task *task, void *task_data, void *user_data,
                                 const char *error);
// The room list the menu shows is the lists' (6_menu/lists/menu_shared_state.h).
// What the last join asked for: the address text "host|port" (empty before any).
const char *menu_netplay_last_join(void);

// ---- Drop-down choices and task starters -------------------------------------------------------
int entry_ok_dropdown_core_option(const char *path, const char *label, unsigned type, size_t idx,
                                  size_t entry_idx);
int entry_ok_dropdown_setting(const char *path, const char *label, unsigned type, size_t idx,
                              size_t entry_idx);
int entry_ok_dropdown_setting_special(const char *path, const char *label, unsigned type,
                                      size_t idx, size_t entry_idx);
int entry_ok_dropdown_shader_parameter(const char *path, const char *label, unsigned type,
                                       size_t idx, size_t entry_idx);
int entry_ok_dropdown_shader_preset_parameter(const char *path, const char *label, unsigned type,
                                              size_t idx, size_t entry_idx);
int entry_ok_dropdown_input_description(const char *path, const char *label, unsigned type,
                                        size_t idx, size_t entry_idx);
int entry_ok_dropdown_input_description_kbd(const char *path, const char *label, unsigned type,
                                            size_t idx, size_t entry_idx);
int entry_ok_core_restore_backup(const char *path, const char *label, unsigned type, size_t idx,
                                 size_t entry_idx);
int entry_ok_core_delete_backup(const char *path, const char *label, unsigned type, size_t idx,
                                size_t entry_idx);
int entry_ok_core_create_backup(const char *path, const char *label, unsigned type, size_t idx,
                                size_t entry_idx);
int entry_ok_core_lock(const char *path, const char *label, unsigned type, size_t idx,
                       size_t entry_idx);
int entry_ok_core_delete(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx);
int entry_ok_manual_scan_start(const char *path, const char *label, unsigned type, size_t idx,
                               size_t entry_idx);
int entry_ok_netplay_enable_host(const char *path, const char *label, unsigned type, size_t idx,
                                 size_t entry_idx);
int entry_ok_netplay_enable_client(const char *path, const char *label, unsigned type, size_t idx,
                                   size_t entry_idx);
// A file picked in the disk-append browser joins the running content's disks.
int entry_ok_disk_image_append(const char *path, const char *label, unsigned type, size_t idx,
                               size_t entry_idx);
int entry_ok_netplay_disconnect(const char *path, const char *label, unsigned type, size_t idx,
                                size_t entry_idx);

#endif
