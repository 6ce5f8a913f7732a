// What the entry callbacks (6_menu/callbacks/) keep and the lists read when they build: the picks
// the list pushes remember from one list to the next, and the netplay rooms the lobby list shows.
// The callbacks write both.
#ifndef MENU_LISTS_MENU_SHARED_STATE_H
#define MENU_LISTS_MENU_SHARED_STATE_H

#include <cstddef>
#include <vector>

struct netplay_room;
struct netplay_host_list;

// What the list pushes remember between one list and the next: the archive picked in a browser and
// the directory it was picked in, their join, and the entry whose detail list is open.
struct menu_cbs_state_t
{
    char archive_dir[4096];
    char archive_file[4096];
    char archive_path[4096];
    char detail_path[4096];
    char directory_setting_label[256];
    // The playlist entry the entry actions are for.
    unsigned entry_actions_index;
    unsigned edit_index;
    // The shader pass whose source the last pass entry acted on.
    unsigned shader_pass_index;
    // Where the last shader preset and the last single pass were chosen, and their shader types.
    char last_shader_preset_dir[4096];
    char last_shader_preset_file[4096];
    char last_shader_pass_dir[4096];
    char last_shader_pass_file[4096];
    unsigned last_shader_preset_type;
    unsigned last_shader_pass_type;
};

menu_cbs_state_t *menu_cbs_state_get(void);

// ---- The netplay rooms --------------------------------------------------------------------------
// The list the menu shows: the rooms of the lobby's last reply, then one room per LAN host that
// answered the last scan (folded in again whenever the list is read or rebuilt).

// The LAN hosts that answered the last discovery query, or none.
netplay_host_list *menu_netplay_lan_hosts(void);
// Takes over the lobby's rooms (an empty list: none) and rebuilds the shown list.
void menu_netplay_lobby_rooms_set(std::vector<netplay_room> &&rooms);
// Folds the LAN answers that came since into the shown list.
void menu_netplay_rooms_rebuild(void);
// The shown list, rebuilt first: its rooms (null when none) and their count.
const netplay_room *menu_netplay_rooms(size_t *count);
// Room i of the shown list as last built, or null past its end.
const netplay_room *menu_netplay_room_at(size_t i);

#endif
