// Sub-labels: the help line under an entry. Most entries copy one catalogue text, chosen once
// when the entry is appended; the rest compose their line from live data each time it is shown.
#include <array>
#include <cstdio>
#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/string_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "2_catalogues/content_aids/runtime_log.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/content/task_content.h"
#include "5_host/netplay/netplay_lobby.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/lists/menu_shared_state.h"
#include "6_menu/menu_entry_types.h"

namespace
{
// Common shape of the functions that produce a help line: list, type, row, label and path go in,
// text comes out in the buffer. menu_entry_bind_sublabel picks one when an entry is appended, and
// it is called later to fill the line. Answering 1 lets the text be kept in the entry's cache;
// answering 0 means it is asked for again, which lines built from changing data rely on.
typedef int (*sublabel_fn)(file_list *, unsigned, unsigned, const char *, const char *, char *,
                           size_t);

void put(char *s, size_t len, const char *text)
{
    menu_cbs_put(s, len, text);
}

const char *not_available(void)
{
    return msg_text_get(MSG_ID_NOT_AVAILABLE);
}

// One fixed catalogue text; stored in the entry's cache once shown.
template <uint32_t Id>
int entry_sublabel_catalogue_text(file_list *, unsigned, unsigned, const char *, const char *,
                                  char *s, size_t len)
{
    // An id the catalogue has no text for shows no help line rather than the "null" placeholder.
    const char *text = msg_text_get(Id);
    if (!text || std::strcmp(text, "null") == 0)
        return 0;
    put(s, len, text);
    return 1;
}

// Joins the licences with commas behind a catalogue heading, so "MIT" and "BSD" give "MIT, BSD". A
// null list reads as not available, while a list with no elements leaves the part after the colon
// empty.
void licenses_line(const string_list *licenses, char *s, size_t len)
{
    char joined[1024] = "";
    for (size_t i = 0; licenses && i < licenses->size; i++)
    {
        // The separator goes before each element except the first, so the line never ends in a
        // comma. Text beyond the buffer is cut off by strlcat.
        if (i)
            strlcat(joined, ", ", sizeof(joined));
        strlcat(joined, licenses->elems[i].data ? licenses->elems[i].data : "", sizeof(joined));
    }
    if (s && len)
        std::snprintf(s, len, "%s: %s", msg_text_get(4153), licenses ? joined : not_available());
}

int entry_sublabel_core_licenses(file_list *, unsigned, unsigned, const char *, const char *path,
                                 char *s, size_t len)
{
    core_info_list_t *cores = nullptr;
    const core_info_t *core = nullptr;
    // The path is the core's library path. If it is empty, or the list or the core cannot be
    // found, the line still appears and says not available.
    if (path && *path && core_info_get_list(&cores) && cores)
        core = core_info_find(cores, path);
    licenses_line(core ? core->licenses_list : nullptr, s, len);
    return 1;
}

int entry_sublabel_core_updater_licenses(file_list *, unsigned, unsigned, const char *,
                                         const char *path, char *s, size_t len)
{
    const core_updater_list_t *updates = menu_core_updater_list_get();
    size_t n = core_updater_list_size(updates);
    const string_list *licenses = nullptr;
    // The path test sits in the loop condition, so a null or empty path runs no iteration and
    // leaves the licences unset. Here the path is the remote file name, not a local library.
    for (size_t k = 0; path && *path && k < n; k++)
    {
        const core_updater_list_entry_t *e = nullptr;
        if (core_updater_list_get_index(updates, k, &e) && e && e->remote_filename &&
            std::strcmp(e->remote_filename, path) == 0)
        {
            licenses = e->licenses_list;
            break;
        }
    }
    licenses_line(licenses, s, len);
    return 1;
}

int entry_sublabel_cheevos_hardcore_toggle(file_list *, unsigned, unsigned, const char *,
                                           const char *path, char *s, size_t len)
{
    // The entry is recognised by its displayed text, so the path must hold the same catalogue text
    // in the language now in use. Anything else, a null path included, gets the other line.
    bool pause = path && std::strcmp(path, msg_text_get(3587)) == 0;
    put(s, len, msg_text_get(pause ? 3586 : 3589));
    return 1;
}

// The entry carries no port number, so the port is found by rebuilding the title of each
// autoconfigured device and comparing it with the path. Without a match the buffer is left as it
// was.
int entry_sublabel_input_device_info(file_list *, unsigned, unsigned, const char *,
                                     const char *path, char *s, size_t len)
{
    char line[4096];
    for (unsigned port = 0; port < 16 && path; port++)
    {
        const input_device_info_t *dev = input_device_info_get(port);
        if (!dev || !dev->autoconfigured)
            continue;
        // This format has to stay identical to the one used for the entry's title, character for
        // character, or no device matches. The port is counted from 0 here, while input_desc_line
        // shows it from 1.
        std::snprintf(line, sizeof(line), "%s #%d device name: %s (#%d)", msg_text_get(MSG_ID_PORT),
                      (int)port, dev->name, (int)dev->name_index);
        if (std::strcmp(line, path) != 0)
            continue;
        // The config name is shown only if there is a display name too; otherwise both read as not
        // available.
        bool named = dev->display_name[0] != '\0';
        std::snprintf(line, sizeof(line),
                      "Device display name: %s\nDevice config name: %s\nDevice identifiers: %d/%d",
                      named ? dev->display_name : not_available(),
                      named && dev->config_name[0] ? dev->config_name : not_available(),
                      (int)dev->vid, (int)dev->pid);
        put(s, len, line);
        break;
    }
    return 0;
}

int entry_sublabel_bluetooth_device(file_list *, unsigned, unsigned, const char *, const char *,
                                    char *, size_t)
{
    // The null Bluetooth driver describes no device.
    return 0;
}

int entry_sublabel_achievement(file_list *, unsigned type, unsigned, const char *, const char *,
                               char *s, size_t len)
{
    // The achievement's index is its distance from the first type of the family, and the text
    // comes from the achievements code.
    if (s && len)
        cheevos_menu_get_sublabel(type - ENTRY_TYPE_ACHIEVEMENT_INFO_BEGIN, s, len);
    return 0;
}

// A running core's own subsystems take precedence over those in the core information. Pointer and
// count must come from the same source, so callers use this function for both.
const vexa_subsystem_info *subsystems(unsigned *count)
{
    const core_system_t *sys = core_system_get();
    if (sys && sys->subsystems && sys->num_subsystems)
    {
        *count = sys->num_subsystems;
        return sys->subsystems;
    }
    return core_info_subsystems(count);
}

int entry_sublabel_subsystem_add(file_list *, unsigned type, unsigned, const char *, const char *,
                                 char *s, size_t len)
{
    content_state_t *cst = content_state_get_ptr();
    unsigned count = 0;
    const vexa_subsystem_info *subs = subsystems(&count);
    // A type below the family wraps to a large unsigned value and is turned away by the comparison
    // with count.
    unsigned k = type - ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN;
    if (!subs || !count || k >= count)
        return 0;
    // The contents collected so far belong to the subsystem being filled; any other starts at its
    // first content.
    unsigned n = cst->pending_subsystem_init && k == cst->pending_subsystem_id
                     ? cst->pending_subsystem_rom_num
                     : 0;
    // Once the subsystem has all its contents there is no next one to name, so no line is written.
    // With one content collected for subsystem 2, its entry describes content 1 while the entry of
    // subsystem 0 describes content 0.
    if (n >= subs[k].num_roms || !subs[k].roms)
        return 0;
    const vexa_subsystem_rom_info &rom = subs[k].roms[n];
    if (s && len)
        std::snprintf(s, len, " Current Content: %s", rom.desc ? rom.desc : "");
    return 0;
}

int entry_sublabel_subsystem_load(file_list *, unsigned, unsigned, const char *, const char *,
                                  char *s, size_t len)
{
    content_state_t *cst = content_state_get_ptr();
    unsigned n = cst->pending_subsystem_rom_num;
    // The loop reads at most ten collected paths, whatever the counter says.
    if (n > 10)
        n = 10;
    char text[4096] = "";
    for (unsigned i = 0; i < n; i++)
    {
        strlcat(text, "   ", sizeof(text));
        // Only the file name is shown. A slot without a path adds just its indent, so the others
        // keep their places.
        strlcat(text,
                cst->pending_subsystem_roms[i] ? path_basename(cst->pending_subsystem_roms[i]) : "",
                sizeof(text));
        // The line break goes between names and not after the last one, which avoids a blank line
        // at the end.
        if (i + 1 < n)
            strlcat(text, "\n", sizeof(text));
    }
    // With nothing collected yet the buffer is not touched.
    if (*text)
        put(s, len, text);
    return 0;
}

int entry_sublabel_disk_image_append(file_list *, unsigned, unsigned, const char *, const char *,
                                     char *s, size_t len)
{
    const disk_control_interface_t *dc = disk_control_get();
    // A core without disk control is treated like a closed tray.
    bool open = dc && disk_control_get_eject_state(dc);
    put(s, len, msg_text_get(open ? 3509 : 3507));
    // The tray state changes while the list is shown, so the line is built on every request.
    return 0;
}

// Shared by the button and the keyboard remaps. The base must be the first type of the family that
// type belongs to, because the port is the distance from it divided by the stride.
int input_desc_line(unsigned type, unsigned base, char *s, size_t len)
{
    unsigned port = (type - base) / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    const input_device_info_t *dev = input_device_info_get(port);
    const char *name = not_available();
    // The display name is preferred, then the driver's name, then the not available text.
    if (dev && dev->display_name[0])
        name = dev->display_name;
    else if (dev && dev->name[0])
        name = dev->name;
    // Ports count from 0 inside and from 1 on screen, so port 0 is shown as #1.
    if (s && len)
        std::snprintf(s, len, "%s #%d: %s", msg_text_get(MSG_ID_PORT), (int)port + 1, name);
    return 0;
}

int entry_sublabel_input_desc(file_list *, unsigned type, unsigned, const char *, const char *,
                              char *s, size_t len)
{
    return input_desc_line(type, ENTRY_TYPE_INPUT_DESC_BEGIN, s, len);
}

int entry_sublabel_input_desc_kbd(file_list *, unsigned type, unsigned, const char *, const char *,
                                  char *s, size_t len)
{
    return input_desc_line(type, ENTRY_TYPE_INPUT_DESC_KBD_BEGIN, s, len);
}

int entry_sublabel_mixer_stream(file_list *, unsigned type, unsigned, const char *, const char *,
                                char *s, size_t len)
{
    unsigned slot = type - ENTRY_TYPE_MIXER_STREAM_BEGIN;
    // Slots 0 to 20 are valid, which agrees with the 21 types from 1405 to 1425 in k_ranges.
    if (slot > 20)
        return -1;
    // The info starts zeroed, so a slot that is not filled in has state 0 and is shown as not
    // available.
    audio_mixer_slot_info_t info{};
    audio_mixer_slot_info(slot, &info);
    static const char *const states[] = {nullptr, "Stopped", "Playing", "Playing (Looped)",
                                         "Playing (Sequential)"};
    // States 1 to 4 index the table above. The range check keeps the null at index 0, and any
    // unknown state, from reaching the format call.
    const char *state = info.state >= 1 && info.state <= 4 ? states[info.state] : not_available();
    if (s && len)
        std::snprintf(s, len, "State : %s | %s: %.2f dB", state, msg_text_get(4484), info.volume);
    return 0;
}

int entry_sublabel_cheat_handler(file_list *, unsigned type, unsigned, const char *, const char *,
                                 char *s, size_t len)
{
    const cheat_manager_t *cm = cheat_manager_get();
    unsigned n = type - ENTRY_TYPE_CHEAT_BEGIN;
    // The list can be shorter than its type family, so the index is checked against the current
    // number of cheats.
    if (!cm || !cm->cheats || n >= cm->size)
        return 0;
    put(s, len, cm->cheats[n].handler == 0 ? "Emulator-Handled" : "Quorvane-Handled");
    return 0;
}

int entry_sublabel_netplay_room(file_list *, unsigned type, unsigned, const char *, const char *,
                                char *s, size_t len)
{
    // The room the entry shows: the lobby's rooms, then the LAN hosts, as the list was built.
    const netplay_room *room = menu_netplay_room_at(type - ENTRY_TYPE_NETPLAY_ROOM_BEGIN);
    if (!room || !s || !len)
        return -1;
    // Version and frontend get a placeholder when they are empty; the core and game texts are
    // printed as they are.
    const char *version = !room->version.empty() ? room->version.c_str() : not_available();
    const char *frontend = !room->frontend.empty() ? room->frontend.c_str() : not_available();
    const char *subsystem_name = room->subsystem_name.c_str();
    const char *core_name = room->core_name.c_str();
    const char *core_version = room->core_version.c_str();
    const char *game_name = room->game_name.c_str();
    const char *product = msg_text_get(122);
    const char *core = msg_text_get(3251);
    // One of three layouts is chosen: no subsystem, a subsystem with one game, or a subsystem
    // whose game name joins several with a bar. An empty name and "N/A" both mean no subsystem.
    // The checksum is padded to eight hex digits, so 0x1a2b prints as 00001a2b.
    if (!subsystem_name[0] || std::strcmp(subsystem_name, "N/A") == 0)
        std::snprintf(s, len, "%s: %s (%s)\n%s: %s (%s)\nGame: %s (%08x)", product, version,
                      frontend, core, core_name, core_version, game_name, room->game_crc);
    else if (!std::strchr(game_name, '|'))
        std::snprintf(s, len, "%s: %s (%s)\n%s: %s (%s)\nSubsystem: %s\nGame: %s (%08x)", product,
                      version, frontend, core, core_name, core_version, subsystem_name, game_name,
                      room->game_crc);
    else
    {
        char games[4096] = "";
        const char *p = game_name;
        // Splits the name at the bars and puts each piece on its own indented line. "a||b" gives
        // two lines, since the empty piece in the middle is skipped.
        while (*p)
        {
            size_t n = std::strcspn(p, "|");
            if (n)
            {
                if (*games)
                    strlcat(games, "\n", sizeof(games));
                char piece[256];
                // The precision limits the copy to this piece, which ends at a bar and not at a
                // null character. A piece too long for the buffer is shortened.
                std::snprintf(piece, sizeof(piece), "   %.*s", (int)n, p);
                strlcat(games, piece, sizeof(games));
            }
            p += n;
            // The bar is stepped over only if there is one; at the end of the text p stays on the
            // null character and the loop stops.
            if (*p == '|')
                p++;
        }
        std::snprintf(s, len, "%s: %s (%s)\n%s: %s (%s)\nSubsystem: %s\nGames:\n%s", product,
                      version, frontend, core, core_name, core_version, subsystem_name, games);
    }
    return 0;
}

// Writes the core's name first and adds the play times only if every later check passes. The early
// returns after the first snprintf therefore leave a complete one-line text.
int entry_sublabel_playlist_entry(file_list *list, unsigned, unsigned i, const char *menu_label,
                                  const char *, char *s, size_t len)
{
    const settings_t *settings = host_settings();
    if (!settings || !settings->bools.playlist_show_sublabels || !s || !len)
        return 0;
    // Under this menu driver playlist entries get no line at all.
    const char *ident = menu_driver_ident_get();
    if (ident && std::strcmp(ident, "zuviv") == 0)
        return 0;
    if (!list || i >= list->size)
        return 0;
    playlist_t *pl = menu_playlist_get_cached();
    // The playlist is addressed by the entry index stored in the row, not by the row number,
    // because the two need not be equal.
    const playlist_entry *entry = pl ? playlist_get_index(pl, list->list[i].entry_idx) : nullptr;
    if (!entry)
        return 0;
    const char *core = playlist_entry_core_name(pl, entry);
    if (!core)
        return 0;
    std::snprintf(s, len, "%s %s", msg_text_get(4919), core);
    unsigned runtime_type = settings->uints.playlist_sublabel_runtime_type;
    // Type 0 needs the plain runtime log and type 1 the aggregate one. If the log that would
    // supply the times is switched off, only the core line remains.
    if ((runtime_type == 0 && !settings->bools.content_runtime_log) ||
        (runtime_type == 1 && !settings->bools.content_runtime_log_aggregate))
        return 0;
    // Play times are added only in the lists whose label equals one of these catalogue texts,
    // compared in the current language. A null label matches none.
    static const uint32_t play_lists[] = {3555, 3298, 2131, 3301, 2132, 3292};
    bool in_play_list = false;
    for (uint32_t id : play_lists)
        in_play_list =
            in_play_list || (menu_label && std::strcmp(menu_label, msg_text_get(id)) == 0);
    if (!in_play_list)
        return 0;
    // The runtime log is read once per entry; later requests format what it stored.
    if (entry->runtime_status == PLAYLIST_RUNTIME_UNKNOWN)
        runtime_log_update_playlist_entry(pl, list->list[i].entry_idx,
                                          settings->paths.runtime_log_directory,
                                          settings->paths.playlist_directory, runtime_type == 0,
                                          settings->uints.playlist_sublabel_last_played_style,
                                          settings->uints.menu_timedate_date_separator);
    // An entry without a valid log keeps the core line. The status has to be read again here
    // because the update above may have changed it.
    if (entry->runtime_status != PLAYLIST_RUNTIME_VALID)
        return 0;
    char times[64];
    std::snprintf(times, sizeof(times), "\n%s\n%s", entry->runtime_str ? entry->runtime_str : "",
                  entry->last_played_str ? entry->last_played_str : "");
    // strlcat takes the full size of the buffer, not the space left, and cuts off what does not
    // fit behind the core line.
    strlcat(s, times, len);
    return 0;
}

int entry_sublabel_core_option(file_list *, unsigned type, unsigned, const char *, const char *,
                               char *s, size_t len)
{
    const core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    size_t n = type - ENTRY_TYPE_CORE_OPTION_BEGIN;
    // An option that has no description leaves the buffer alone, and so does an index past the end
    // of the options.
    if (opts && n < opts->count && opts->options[n].info && *opts->options[n].info)
        put(s, len, opts->options[n].info);
    return 0;
}

int entry_sublabel_core_backup_crc(file_list *list, unsigned, unsigned i, const char *,
                                   const char *, char *s, size_t len)
{
    if (!s || !len)
        return 1;
    const file_list_item *item = list && i < list->size ? &list->list[i] : nullptr;
    // The alternative text of the row is preferred and its path is the fallback.
    const char *value = item ? (item->alt ? item->alt : item->path) : nullptr;
    put(s, len, msg_text_get(3639));
    // The checksum is appended to the heading, so put has to run first to leave a terminated
    // string. A missing or empty value shows as eight zeros.
    strlcat(s, value && *value ? value : "00000000", len);
    return 1;
}

// Names the table source can use for getters that compose their line from live data. A new name
// also needs a case in live(), or its labels end up without a getter.
enum live_getter
{
    ACHIEVEMENT,
    CORE_UPDATER_LICENSES,
    INPUT_DEVICE_INFO,
    CORE_LICENSES,
    PLAYLIST_ENTRY,
    BLUETOOTH_DEVICE,
    NETPLAY_ROOM,
    DISK_IMAGE_APPEND,
    SUBSYSTEM_ADD,
    SUBSYSTEM_LOAD,
    CHEEVOS_HARDCORE_TOGGLE,
    CORE_BACKUP_CRC
};

// Being constexpr, the translation from name to function happens while the label table is built,
// and no lookup by name remains at run time.
constexpr sublabel_fn live(live_getter g)
{
    switch (g)
    {
        case ACHIEVEMENT:
            return entry_sublabel_achievement;
        case CORE_UPDATER_LICENSES:
            return entry_sublabel_core_updater_licenses;
        case INPUT_DEVICE_INFO:
            return entry_sublabel_input_device_info;
        case CORE_LICENSES:
            return entry_sublabel_core_licenses;
        case PLAYLIST_ENTRY:
            return entry_sublabel_playlist_entry;
        case BLUETOOTH_DEVICE:
            return entry_sublabel_bluetooth_device;
        case NETPLAY_ROOM:
            return entry_sublabel_netplay_room;
        case DISK_IMAGE_APPEND:
            return entry_sublabel_disk_image_append;
        case SUBSYSTEM_ADD:
            return entry_sublabel_subsystem_add;
        case SUBSYSTEM_LOAD:
            return entry_sublabel_subsystem_load;
        case CHEEVOS_HARDCORE_TOGGLE:
            return entry_sublabel_cheevos_hardcore_toggle;
        case CORE_BACKUP_CRC:
            return entry_sublabel_core_backup_crc;
    }
    return nullptr;
}

// The getter of every label id, straight from the table source.
constexpr std::array<sublabel_fn, MSG_ID_LAST> build_label_table()
{
    // Each slot starts as null, and a label without a row stays null, which the binder reads as
    // having no help line.
    std::array<sublabel_fn, MSG_ID_LAST> t{};
// For these labels the help text has the id right after the label's own, so label 100 would use
// text 101. The order of ids in the catalogue therefore matters.
#define MENU_SUBLABEL_OWN(label_id) t[label_id] = &entry_sublabel_catalogue_text<(label_id) + 1>;
#define MENU_SUBLABEL_TEXT(label_id, text_id) t[label_id] = &entry_sublabel_catalogue_text<text_id>;
#define MENU_SUBLABEL_LIVE(label_id, getter) t[label_id] = live(getter);
#include "1_base/messages/menu_cbs_tables.def"
    return t;
}

// The table is evaluated at compile time, so a row with a label id beyond MSG_ID_LAST stops the
// build instead of writing past the array.
constexpr std::array<sublabel_fn, MSG_ID_LAST> k_by_label = build_label_table();

constexpr std::array<sublabel_fn, 79> build_hotkey_table()
{
    // Here the index is the bind id, not a message id, and the binder subtracts the first hotkey
    // label to get it.
    std::array<sublabel_fn, 79> t{};
#define MENU_SUBLABEL_HOTKEY(bind_id, text_id) t[bind_id] = &entry_sublabel_catalogue_text<text_id>;
#include "1_base/messages/menu_cbs_tables.def"
    return t;
}

constexpr std::array<sublabel_fn, 79> k_by_hotkey = build_hotkey_table();

// Both ends belong to the range, unlike the base and width pairs used for the families elsewhere.
struct range_row
{
    unsigned first;
    unsigned last;
    sublabel_fn fn;
};

// The ranges do not overlap, so their order has no effect on the result. A new row should keep
// that property, because the binder takes the first match.
const range_row k_ranges[] = {
    {8210, 10402, entry_sublabel_input_desc_kbd},
    {1489, 1509, &entry_sublabel_catalogue_text<4468>},
    {1510, 1530, &entry_sublabel_catalogue_text<4471>},
    {1531, 1551, &entry_sublabel_catalogue_text<4474>},
    {1468, 1488, &entry_sublabel_catalogue_text<4480>},
    {1447, 1467, &entry_sublabel_catalogue_text<4477>},
    {1552, 1572, &entry_sublabel_catalogue_text<4483>},
    {1405, 1425, entry_sublabel_mixer_stream},
    {7825, 8209, entry_sublabel_input_desc},
    {1780, 7779, entry_sublabel_cheat_handler},
};

// Entries whose label key names something else, with the text that says what they do.
struct borrowed_key_row
{
    uint32_t label_id;
    // The label alone does not identify the entry, so a row applies only to types from type_first
    // to type_last, both included.
    unsigned type_first;
    unsigned type_last;
    // The same id is also the template argument of fn. The two must agree: the binder uses fn,
    // while menu_entry_help_text_id reports this field.
    uint32_t text_id;
    sublabel_fn fn;
};

const borrowed_key_row k_borrowed_keys[] = {
    {MSG_ID_KEY_COLLECTION, ENTRY_TYPE_ACTION_BY_LABEL, ENTRY_TYPE_ACTION_BY_LABEL,
     MSG_ID_HELP_RUN_PLAYLIST_ENTRY,
     &entry_sublabel_catalogue_text<MSG_ID_HELP_RUN_PLAYLIST_ENTRY>},
    // The close-content hotkey's line, which the translations carry too.
    {MSG_ID_KEY_UNLOAD_CORE, ENTRY_TYPE_CLOSE_ACTION, ENTRY_TYPE_CLOSE_ACTION_PLAYLIST, 953,
     &entry_sublabel_catalogue_text<953>},
};

// Used by both the binder and menu_entry_help_text_id, so the text shown and the id reported
// follow the same rule.
const borrowed_key_row *borrowed_key(uint32_t label_id, unsigned type)
{
    for (const borrowed_key_row &r : k_borrowed_keys)
        if (r.label_id == label_id && type >= r.type_first && type <= r.type_last)
            return &r;
    return nullptr;
}

// The four entries whose text depends on the menu driver they were appended under.
sublabel_fn by_driver(uint32_t label_id)
{
    const char *ident = menu_driver_ident_get();
    // A missing driver name matches none of the names, so such entries get the general text of
    // their group.
    auto is = [&](const char *name) { return ident && std::strcmp(ident, name) == 0; };
    switch (label_id)
    {
        // This pair has no text of its own for "zuviv" and falls back to 1555 there, while the
        // pair below uses 1570 for the same driver.
        case 1554:
        case 3938:
            if (is("bitgui"))
                return &entry_sublabel_catalogue_text<1558>;
            if (is("ziva"))
                return &entry_sublabel_catalogue_text<1561>;
            return &entry_sublabel_catalogue_text<1555>;
        case 1563:
        case 3941:
            if (is("bitgui"))
                return &entry_sublabel_catalogue_text<1567>;
            if (is("zuviv"))
                return &entry_sublabel_catalogue_text<1570>;
            if (is("ziva"))
                return &entry_sublabel_catalogue_text<1573>;
            return &entry_sublabel_catalogue_text<1564>;
        // Null tells the binder that the label does not depend on the driver and that the general
        // table decides.
        default:
            return nullptr;
    }
}
} // namespace

// Stands in where an entry has no help line, so cb_sublabel can be called without a null test.
int entry_sublabel_none(file_list *, unsigned, unsigned, const char *, const char *, char *, size_t)
{
    return 0;
}

int menu_entry_bind_sublabel(menu_entry_callbacks_t *cbs, const char *, const char *, unsigned type,
                             size_t)
{
    if (!cbs)
        return -1;
    // The empty callback is set before any lookup, so even an entry that ends in -1 has something
    // to call.
    cbs->cb_sublabel = entry_sublabel_none;
    // Type ranges are tried before labels, since many numbered entries can share one label and
    // only the type tells them apart.
    for (const range_row &r : k_ranges)
        if (type >= r.first && type <= r.last)
        {
            cbs->cb_sublabel = r.fn;
            return 0;
        }
    if (menu_entry_type_in_family(type, ENTRY_TYPE_CORE_OPTION_BEGIN, ENTRY_TYPE_CORE_OPTION_WIDTH))
    {
        cbs->cb_sublabel = entry_sublabel_core_option;
        return 0;
    }
    uint32_t id = cbs->label_msg_id;
    // The last id is excluded. Hotkey labels without a usable row go on to the label lookups below
    // instead of failing here.
    if (id >= MSG_ID_KEY_INPUT_HOTKEY_BINDS_FIRST && id < MSG_ID_KEY_INPUT_HOTKEY_BINDS_LAST)
    {
        // The bind descriptor rows are numbered by bind id.
        unsigned bind = id - MSG_ID_KEY_INPUT_HOTKEY_BINDS_FIRST;
        // Binds below 36 are not taken from the hotkey table. For the others the descriptor must
        // exist and the slot must be filled, so bind 40 uses slot 40.
        if (input_bind_desc_get(bind) && bind >= 36 && bind < k_by_hotkey.size() &&
            k_by_hotkey[bind])
        {
            cbs->cb_sublabel = k_by_hotkey[bind];
            return 0;
        }
    }
    // An entry without a label id has nothing left to look up; it keeps the empty callback and
    // counts as bound.
    if (id == 0)
        return 0;
    // Borrowed keys must be tested before the label table, which would otherwise supply the text
    // that belongs to the key's usual meaning.
    if (const borrowed_key_row *r = borrowed_key(id, type))
    {
        cbs->cb_sublabel = r->fn;
        return 0;
    }
    // The driver is asked at this moment, so the text stays with the entry until it is bound
    // again, even if the menu driver changes.
    if (sublabel_fn fn = by_driver(id))
    {
        cbs->cb_sublabel = fn;
        return 0;
    }
    // The bounds test comes first because the id indexes the table directly; a null slot means the
    // label has no help text.
    if (id < k_by_label.size() && k_by_label[id])
    {
        cbs->cb_sublabel = k_by_label[id];
        return 0;
    }
    return -1;
}

// Gives the text id for entries with a borrowed key, and 0 for others, whose help text is found by
// their label in the usual way.
uint32_t menu_entry_help_text_id(uint32_t label_id, unsigned type)
{
    const borrowed_key_row *r = borrowed_key(label_id, type);
    return r ? r->text_id : 0;
}
