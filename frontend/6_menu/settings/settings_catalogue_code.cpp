// The parts of the settings catalogue that rows cannot say: the main menu's actions with their
// conditions, the sixteen nested per-user input groups with their bind entries, the hotkey binds,
// the per-user port actions, the request-device and remote-pad loops, and the cheat editor and
// cheat search, whose ranges follow the cheat manager's state when the list is built.
#include "6_menu/settings/settings_catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "5_host/commands/command.h"
#include "6_menu/settings/settings_catalogue_rows.h"
#include "6_menu/settings/settings_services.h"

// Adds an action under the current group. A text of 0 stands for the message two after the label,
// the same distance the table rows rely on. False means no entry was added, so callers may change
// the last entry only after true.
static bool add_action(catalogue_ctx &c, uint32_t label, uint32_t text = 0)
{
    if (!catalogue_room(c, msg_text_get(label)))
        return false;
    return settings_list_add_action(c.list, c.info, label, text ? text : label + 2, &c.group,
                                    &c.subgroup, c.parent);
}

// ---- Main menu -------------------------------------------------------------------------------

void catalogue_main_menu(catalogue_ctx &c)
{
    const settings_t *s = c.settings;
    static const struct
    {
        uint32_t label;
        uint32_t command;
    } head[] = {{MSG_ID_KEY_START_CORE, 0},
                {MSG_ID_KEY_QUICK_MENU, 0},
                {MSG_ID_KEY_VEV_MAIN_MENU_ENABLE_SETTINGS, 0},
                {MSG_ID_KEY_MENU_DISABLE_KIOSK_MODE, 0}};
    for (const auto &a : head)
        add_action(c, a.label);

    // The core-library extension text lives as long as the program.
    static char core_extension[256];
    // The extension is fetched first, so a platform that has none gets no load action. The buffer
    // is static because the entry keeps a pointer to it after this function returns.
    if (frontend_get_core_extension(core_extension, sizeof(core_extension)) &&
        add_action(c, MSG_ID_KEY_LOAD_CORE))
    {
        setting_entry_t *e = catalogue_last(c);
        // The action is tied straight to the core path buffer, with that buffer's capacity as its
        // size. Neither the buffer nor the extension text belongs to the entry, and no free flags
        // are set for them.
        e->value.string = path_get_core_buffer();
        e->size = static_cast<uint32_t>(path_get_core_size());
        e->values = core_extension;
        e->command = COMMAND_LOAD_CORE;
    }
    add_action(c, MSG_ID_KEY_LOAD_CONTENT);
    add_action(c, MSG_ID_KEY_SUBSYSTEM_SETTINGS);
    // The recent list is offered only while history is being kept.
    if (s->bools.history_list_enable)
        add_action(c, MSG_ID_KEY_LOAD_RECENT);
    // The comparison is negated for both names, so any other menu, including an unknown one, gets
    // this action.
    if (std::strcmp(s->arrays.menu_driver, "vev") != 0 &&
        std::strcmp(s->arrays.menu_driver, "zuviv") != 0)
        add_action(c, MSG_ID_KEY_ADD_CONTENT);
    add_action(c, MSG_ID_KEY_NETPLAY);
    add_action(c, MSG_ID_KEY_ONLINE_UPDATER);
    add_action(c, MSG_ID_KEY_SETTINGS);
    add_action(c, MSG_ID_KEY_INFORMATION_LIST);
    // add_action must be the second operand: the entry is not created where restarting is
    // impossible, and the command is set only on an entry that exists.
    if (frontend_driver_can_restart() && add_action(c, MSG_ID_KEY_RESTART_QUORVANE))
        catalogue_last(c)->command = COMMAND_RESTART;

    // A command of 0 marks an action that sends none, so its entry keeps the command its creator
    // gave it. Table order is menu order.
    static const struct
    {
        uint32_t label;
        uint32_t command;
    } config[] = {
        {MSG_ID_KEY_CONFIGURATIONS_LIST, 0},
        {MSG_ID_KEY_CONFIGURATIONS, 0},
        {MSG_ID_KEY_RESET_TO_DEFAULT_CONFIG, COMMAND_SETTINGS_SET_DEFAULTS},
        {MSG_ID_KEY_SAVE_CURRENT_CONFIG, COMMAND_SAVE_CONFIG},
        {MSG_ID_KEY_SAVE_NEW_CONFIG, COMMAND_SAVE_NEW_CONFIG},
        {MSG_ID_KEY_SAVE_CURRENT_CONFIG_OVERRIDE_CORE, COMMAND_SAVE_CORE_OVERRIDES},
        {MSG_ID_KEY_SAVE_CURRENT_CONFIG_OVERRIDE_CONTENT_DIR, COMMAND_SAVE_CONTENT_DIR_OVERRIDES},
        {MSG_ID_KEY_SAVE_CURRENT_CONFIG_OVERRIDE_GAME, COMMAND_SAVE_GAME_OVERRIDES},
        {MSG_ID_KEY_HELP_LIST, 0},
        {MSG_ID_KEY_QUIT_QUORVANE, COMMAND_QUIT}};
    // add_action comes first in the condition so that it runs for every row, including those
    // without a command. Reversing the operands would drop the entries whose command is 0.
    for (const auto &a : config)
        if (add_action(c, a.label) && a.command)
            catalogue_last(c)->command = a.command;

    static const uint32_t lists[] = {MSG_ID_KEY_DRIVER_SETTINGS,
                                     MSG_ID_KEY_VIDEO_SETTINGS,
                                     MSG_ID_KEY_CRT_SWITCHRES_SETTINGS,
                                     MSG_ID_KEY_VIDEO_OUTPUT_SETTINGS,
                                     MSG_ID_KEY_AUDIO_SETTINGS,
                                     MSG_ID_KEY_AUDIO_MIXER_SETTINGS,
                                     MSG_ID_KEY_MENU_SOUNDS,
                                     MSG_ID_KEY_INPUT_SETTINGS,
                                     MSG_ID_KEY_LATENCY_SETTINGS,
                                     MSG_ID_KEY_CORE_SETTINGS,
                                     MSG_ID_KEY_CONFIGURATION_SETTINGS,
                                     MSG_ID_KEY_SAVING_SETTINGS,
                                     MSG_ID_KEY_LOGGING_SETTINGS,
                                     MSG_ID_KEY_FRAME_THROTTLE_SETTINGS,
                                     MSG_ID_KEY_REWIND_SETTINGS,
                                     MSG_ID_KEY_FRAME_TIME_COUNTER_SETTINGS};
    // Here too every label is added first, and only the core settings entry is then marked as
    // advanced.
    for (uint32_t label : lists)
        if (add_action(c, label) && label == MSG_ID_KEY_CORE_SETTINGS)
            catalogue_last(c)->flags |= SETTING_FLAG_ADVANCED;

    // Two actions whose label messages have no label key: the first has no text either, so its
    // name is "null".
    add_action(c, MSG_ID_CHEAT_DETAILS_SETTINGS_TEXT - 2, MSG_ID_CHEAT_DETAILS_SETTINGS_TEXT);
    // The text is given explicitly because this label does not have its text two messages further
    // on.
    add_action(c, MSG_ID_CHEAT_SEARCH_SETTINGS, MSG_ID_CHEAT_SEARCH_SETTINGS_TEXT);
    // The recording entry follows the configured driver, by the same test that if_record_driver
    // makes for table rows.
    if (std::strcmp(s->arrays.record_driver, "null") != 0)
        add_action(c, MSG_ID_KEY_RECORDING_SETTINGS);

    static const uint32_t more[] = {MSG_ID_KEY_ONSCREEN_DISPLAY_SETTINGS,
                                    MSG_ID_KEY_ONSCREEN_OVERLAY_SETTINGS,
                                    MSG_ID_KEY_ONSCREEN_NOTIFICATIONS_SETTINGS,
                                    MSG_ID_KEY_ONSCREEN_NOTIFICATIONS_VIEWS_SETTINGS,
                                    MSG_ID_KEY_MENU_SETTINGS,
                                    MSG_ID_KEY_MENU_VIEWS_SETTINGS,
                                    MSG_ID_KEY_QUICK_MENU_VIEWS_SETTINGS,
                                    MSG_ID_KEY_SETTINGS_VIEWS_SETTINGS,
                                    MSG_ID_KEY_USER_INTERFACE_SETTINGS,
                                    MSG_ID_KEY_AI_SERVICE_SETTINGS,
                                    MSG_ID_KEY_POWER_MANAGEMENT_SETTINGS,
                                    MSG_ID_KEY_MENU_FILE_BROWSER_SETTINGS,
                                    MSG_ID_KEY_DEDOZ_ACHIEVEMENTS_SETTINGS,
                                    MSG_ID_KEY_UPDATER_SETTINGS,
                                    MSG_ID_KEY_NETWORK_SETTINGS,
                                    MSG_ID_KEY_PLAYLIST_SETTINGS,
                                    MSG_ID_KEY_USER_SETTINGS,
                                    MSG_ID_KEY_DIRECTORY_SETTINGS,
                                    MSG_ID_KEY_PRIVACY_SETTINGS,
                                    MSG_ID_KEY_AUDIO_RESAMPLER_SETTINGS,
                                    MSG_ID_KEY_AUDIO_OUTPUT_SETTINGS,
                                    MSG_ID_KEY_AUDIO_SYNCHRONIZATION_SETTINGS};
    for (uint32_t label : more)
        add_action(c, label);
    // With no MIDI driver chosen, the entry is left out completely instead of being shown as
    // disabled.
    if (std::strcmp(s->arrays.midi_driver, "null") != 0)
        add_action(c, MSG_ID_KEY_MIDI_SETTINGS);

    // The user groups go into the same list, nested in the main menu group. The callee builds its
    // own context, so this one's group and subgroup are not changed. User numbers start at 0 here,
    // while the visible names start at 1.
    for (unsigned user = 0; user < CONFIG_MAX_USERS; user++)
        settings_append_user_input_options(c.list, c.info, c.parent, user);
}

// ---- Owned-text entries ----------------------------------------------------------------------

static char *dup_text(const char *text)
{
    // strdup must not be given a null pointer, so null is passed through as null.
    return text ? strdup(text) : nullptr;
}

// A literal-text boolean that owns both its texts; nothing is copied when there is no room.
static bool add_owned_bool(catalogue_ctx &c, bool *target, const char *name,
                           const char *description, uint32_t off, uint32_t on, uint32_t label)
{
    if (!catalogue_room(c, name))
        return false;
    // Copies are needed because the callers build both strings in stack buffers that are gone
    // after their loop pass.
    char *n = dup_text(name), *d = dup_text(description);
    if (!settings_list_add_bool_text(c.list, c.info, target, n, d, false, off, on, &c.group,
                                     &c.subgroup, c.parent))
    {
        // When creation fails the entry has not taken over the copies, so they are released here.
        // free accepts null, which covers a text that was null from the start.
        std::free(n);
        std::free(d);
        return false;
    }
    setting_entry_t *e = catalogue_last(c);
    // From here on the entry owns both copies. Without these flags nothing would tell the list's
    // cleanup to release them.
    e->free_flags |= SETTING_FREE_NAME | SETTING_FREE_SHORT_DESCRIPTION;
    // The entry was made from literal text and so has no message id yet; it is set by hand to let
    // lookups by id find it.
    e->label_msg = label;
    return true;
}

// Applies a macro to the numbers 1 to 16. The per-user flags are separate members ending in p1 to
// p16, so their names have to be pasted together at compile time and cannot be reached by an
// index.
#define SIXTEEN(X)                                                                                 \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16)

static bool *request_device_flag(settings_t *s, unsigned u)
{
#define REQUEST_FLAG(n) &s->bools.netplay_request_device_p##n,
    // The array holds addresses inside the given settings record, so it is rebuilt on each call
    // and not kept static.
    bool *const flags[] = {SIXTEEN(REQUEST_FLAG)};
#undef REQUEST_FLAG
    // Users count from 1 here: user 1 is element 0 and user 16 is element 15. For 0, 17 or more
    // the answer is null instead of a read outside the array.
    return u >= 1 && u <= 16 ? flags[u - 1] : nullptr;
}

static bool *remote_user_flag(settings_t *s, unsigned u)
{
#define REMOTE_FLAG(n) &s->bools.network_remote_enable_user_p##n,
    bool *const flags[] = {SIXTEEN(REMOTE_FLAG)};
#undef REMOTE_FLAG
    // Uses the same bounds as request_device_flag, and the order of SIXTEEN keeps element and user
    // number in step.
    return u >= 1 && u <= 16 ? flags[u - 1] : nullptr;
}

void catalogue_request_devices(catalogue_ctx &c)
{
    for (unsigned u = 1; u <= 16; u++)
    {
        char name[64], description[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The message itself is the format and must hold exactly one unsigned conversion for u.
        // That is why the format warning is switched off around these two calls. A result longer
        // than 63 characters is cut.
        std::snprintf(name, sizeof(name), msg_text_get(MSG_ID_KEY_NETPLAY_REQUEST_DEVICE_U), u);
        std::snprintf(description, sizeof(description),
                      msg_text_get(MSG_ID_TEXT_NETPLAY_REQUEST_DEVICE_U), u);
#pragma GCC diagnostic pop
        // The label is u places after the description message, so user 1 takes the id directly
        // after it. The sixteen ids must stay consecutive and follow that message.
        add_owned_bool(c, request_device_flag(c.settings, u), name, description,
                       MSG_ID_TEXT_NO_PLAIN, MSG_ID_TEXT_YES_PLAIN,
                       MSG_ID_TEXT_NETPLAY_REQUEST_DEVICE_U + u);
    }
}

void catalogue_remote_users(catalogue_ctx &c)
{
    // Read when the list is built, so a later change of the user limit shows only after a rebuild.
    unsigned users = *input_driver_get_max_users_ptr();
    // The limit is checked against 16 as well, because there are sixteen flags. A limit of 4 gives
    // four entries; a limit of 20 still gives sixteen.
    for (unsigned u = 1; u <= users && u <= 16; u++)
    {
        char name[64], description[64];
        // The name is made from the plain key, for example with "_user_p3" appended for user 3.
        // Only the description uses a message as its format.
        std::snprintf(name, sizeof(name), "%s_user_p%u",
                      msg_text_get(MSG_ID_KEY_NETWORK_REMOTE_ENABLE), u);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(description, sizeof(description), msg_text_get(MSG_ID_USER_NETWORK_VEXAPAD),
                      u);
#pragma GCC diagnostic pop
        // One is subtracted because the first id already belongs to user 1. User 3 gets the first
        // id plus 2.
        add_owned_bool(c, remote_user_flag(c.settings, u), name, description, MSG_ID_TEXT_OFF,
                       MSG_ID_TEXT_ON, MSG_ID_KEY_NETWORK_REMOTE_USER_1_ENABLE + u - 1);
    }
}

// ---- Port controls and binds -----------------------------------------------------------------

// Per-user texts live as long as the program; each build rewrites them.
struct user_texts
{
    // Filled from a message whose text can be long, hence the larger buffer. snprintf cuts
    // anything that does not fit.
    char group[255];
    char subgroup[16];
    char device_type[64];
    char analog_mode[64];
    char device_index[64];
    char mouse_index[64];
    char bind_all[64];
    char bind_defaults[64];
    char save_profile[64];
    // This name and its description are written by catalogue_port_controls. The other texts are
    // written by settings_append_user_input_options, so the two functions share a slot without
    // overwriting each other.
    char port_name[255];
    char port_description[255];
    char desc_device_type[64];
    char desc_analog_mode[64];
    char desc_device_index[64];
    char desc_mouse_index[64];
    char desc_bind_all[64];
    char desc_bind_defaults[64];
    char desc_save_profile[64];
};
static user_texts g_user_texts[CONFIG_MAX_USERS];

void catalogue_port_controls(catalogue_ctx &c)
{
    for (unsigned n = 1; n <= CONFIG_MAX_USERS; n++)
    {
        // User numbers start at 1 in the visible text and at 0 in the array.
        user_texts &t = g_user_texts[n - 1];
        // The name for user 1 is "1_input_binds_list". It is built in the static slot and not on
        // the stack because the creator is handed the pointer without a free flag being set
        // afterwards.
        std::snprintf(t.port_name, sizeof(t.port_name), "%u_input_binds_list", n);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(t.port_description, sizeof(t.port_description),
                      msg_text_get(MSG_ID_PORT_CONTROLS), n);
#pragma GCC diagnostic pop
        // A user whose entry does not fit is skipped and the loop goes on, since the remaining
        // names are independent of it.
        if (!catalogue_room(c, t.port_name) ||
            !settings_list_add_action_text(c.list, c.info, t.port_name, t.port_description,
                                           &c.group, &c.subgroup, c.parent))
            continue;
        setting_entry_t *e = catalogue_last(c);
        // Stored from 0, so the shared action handlers can tell which user the entry stands for.
        e->index_offset = n - 1;
        // Relies on the per-user messages being consecutive: user 4 takes the first id plus 3.
        e->label_msg = MSG_ID_KEY_N1_INPUT_BINDS_LIST + (n - 1);
    }
}

void catalogue_hotkey_binds(catalogue_ctx &c)
{
    for (unsigned b = 0; b < setting_bind_desc_count(); b++)
    {
        // The UI companion toggle has no entry.
        if (!setting_bind_desc_is_hotkey(b) || b == 73)
            continue;
        const char *base = setting_bind_desc_base(b);
        // Room is made before the texts are duplicated, so a full list costs no copies.
        if (!catalogue_room(c, base))
            continue;
        // Hotkeys come from the binds of user 0 and pass 0 for both user arguments. The per-user
        // binds below pass the user counted from 1 and then from 0.
        if (!settings_list_add_bind(c.list, c.info, setting_bind_of_user(0, b), 0, 0,
                                    dup_text(base), dup_text(setting_bind_desc_label(b)),
                                    setting_bind_default(0, b), &c.group, &c.subgroup, c.parent))
            continue;
        setting_entry_t *e = catalogue_last(c);
        // Adding the bind number to the first bind type lets other code get the number back by
        // subtraction. Skipped binds leave gaps, so the value does not depend on the position in
        // the list.
        e->bind_type = SETTING_BIND_TYPE_FIRST + b;
        // The label uses the bind number as well and not a running count, so skipping one hotkey
        // does not shift the labels of those after it.
        e->label_msg = MSG_ID_KEY_INPUT_HOTKEY_BINDS_FIRST + b;
    }
}

// The order in which a user's binds are listed: the directions and face buttons first.
static const unsigned user_bind_order[24] = {4,  5,  6,  7,  8,  0,  9,  1,  2,  3,  10, 11,
                                             12, 13, 14, 15, 19, 18, 17, 16, 23, 22, 21, 20};

static void add_user_binds(catalogue_ctx &c, unsigned user, const char *subgroup_name)
{
    const settings_t *s = c.settings;
    const core_system_t *sys = core_system_get();
    // Core labels need both the user's setting and a core that described its inputs. With only one
    // of them the built-in labels are used.
    bool core_labels = s->bools.input_descriptor_label_show &&
                       frontend_state_get_ptr()->core.has_input_descriptors;
    unsigned count = setting_bind_desc_count();
    for (unsigned pos = 0; pos < count; pos++)
    {
        // The first 24 positions go through the order table, which holds each number from 0 to 23
        // once, so no bind is lost or repeated. Position 5 lists bind 0, while position 24 and
        // later list the bind of the same number.
        unsigned b = pos < 24 ? user_bind_order[pos] : pos;
        // The bound is checked after the reordering, because with fewer than 24 binds the table
        // could name one that does not exist. Hotkeys have their own list and are passed over
        // here.
        if (b >= count || setting_bind_desc_is_hotkey(b))
            continue;
        char name[255], description[255];
        // The name counts users from 1, so the first user's binds begin with "p1_".
        std::snprintf(name, sizeof(name), "p%u_%s", user + 1, setting_bind_desc_base(b));
        size_t at = 0;
        description[0] = '\0';
        // A non-empty subgroup name goes in front, followed by a space. For "Pad" the text starts
        // as "Pad " and at becomes 4; with an empty name at stays 0 and the label is the whole
        // description.
        if (*subgroup_name)
            at = static_cast<size_t>(
                std::snprintf(description, sizeof(description), "%s ", subgroup_name));
        const char *label = setting_bind_desc_label(b);
        if (core_labels && b < 35)
        {
            // A null text means the core did not describe this input for this user. It is either
            // hidden, if the setting asks for that, or shown as not available, so an input the
            // core ignores does not carry a built-in name.
            const char *core_text = user < 16 && b < 36 ? sys->input_desc_text[user][b] : nullptr;
            if (!core_text && s->bools.input_descriptor_hide_unbound)
                continue;
            label = core_text ? core_text : msg_text_get(MSG_ID_NOT_AVAILABLE);
        }
        // snprintf returns the length it wanted to write, which may exceed the buffer. Without
        // this test the subtraction would wrap and the pointer would lie outside the array.
        if (at < sizeof(description))
            std::snprintf(description + at, sizeof(description) - at, "%s", label);
        if (!catalogue_room(c, name))
            continue;
        // The name and description are stack buffers reused on each pass, so the entry is given
        // its own copies. The user appears as user + 1 and as user because both ways of counting
        // are expected.
        if (!settings_list_add_bind(c.list, c.info, setting_bind_of_user(user, b), user + 1, user,
                                    dup_text(name), dup_text(description),
                                    setting_bind_default(user, b), &c.group, &c.subgroup,
                                    "settings"))
            continue;
        // Uses the bind number b and not pos, so the stored type stays the same if the display
        // order changes.
        catalogue_last(c)->bind_type = SETTING_BIND_TYPE_FIRST + b;
    }
}

bool settings_append_user_input_options(setting_entry_t **list, settings_list_info_t *info,
                                        const char *parent_group, unsigned user)
{
    // The user number indexes static and settings arrays below, so it is checked before anything
    // is touched. A rejected call still returns true, in line with settings_catalogue_append.
    if (!list || !*list || !info || user >= CONFIG_MAX_USERS)
        return true;
    // The function has no settings parameter and edits the host's record, even when the calling
    // hook was given a context with its own settings pointer.
    settings_t *s = host_settings();
    catalogue_ctx c = {};
    c.settings = s;
    c.list = list;
    c.info = info;
    c.caller_parent = parent_group;
    const char *settings_parent = msg_text_get(MSG_ID_KEY_SETTINGS);
    // The entries and the end markers use the settings list as their parent, while the group
    // itself is started under parent_group.
    c.parent = settings_parent;

    // All text is written into the user's static slot, so building the list again for the same
    // user overwrites the strings from the previous build.
    user_texts &t = g_user_texts[user];
    unsigned n = user + 1;
    std::snprintf(t.group, sizeof(t.group), "%s",
                  msg_text_get(MSG_ID_KEY_N1_INPUT_BINDS_LIST + user));
    // The subgroup is deliberately nameless, and add_user_binds receives this same empty string,
    // so the bind descriptions get no prefix.
    t.subgroup[0] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The message is used as the format and must hold one unsigned conversion, which receives the
    // user number counted from 1.
    std::snprintf(t.device_type, sizeof(t.device_type),
                  msg_text_get(MSG_ID_KEY_INPUT_VANTRIC_DEVICE_P_U), n);
    std::snprintf(t.analog_mode, sizeof(t.analog_mode),
                  msg_text_get(MSG_ID_KEY_INPUT_PLAYER_U_ANALOG_DPAD_MODE), n);
#pragma GCC diagnostic pop
    char prefix[32];
    // Shared start of the remaining names. For user 0 it is "input_player1", giving for example
    // "input_player1_joypad_index".
    std::snprintf(prefix, sizeof(prefix), "input_player%u", n);
    std::snprintf(t.device_index, sizeof(t.device_index), "%s_%s", prefix, "joypad_index");
    std::snprintf(t.mouse_index, sizeof(t.mouse_index), "%s_%s", prefix, "mouse_index");
    std::snprintf(t.bind_all, sizeof(t.bind_all), "%s_%s", prefix, "bind_all");
    std::snprintf(t.bind_defaults, sizeof(t.bind_defaults), "%s_%s", prefix, "bind_defaults");
    std::snprintf(t.save_profile, sizeof(t.save_profile), "%s_%s", prefix,
                  "bind_all_save_autoconfig");
    std::snprintf(t.desc_device_type, sizeof(t.desc_device_type), "%s",
                  msg_text_get(MSG_ID_DEVICE_TYPE));
    std::snprintf(t.desc_analog_mode, sizeof(t.desc_analog_mode), "%s",
                  msg_text_get(MSG_ID_ANALOG_TO_DIGITAL_TYPE));
    std::snprintf(t.desc_device_index, sizeof(t.desc_device_index), "%s",
                  msg_text_get(MSG_ID_DEVICE_INDEX));
    std::snprintf(t.desc_mouse_index, sizeof(t.desc_mouse_index), "%s",
                  msg_text_get(MSG_ID_MOUSE_INDEX));
    std::snprintf(t.desc_bind_all, sizeof(t.desc_bind_all), "%s",
                  msg_text_get(MSG_ID_SET_ALL_CONTROLS));
    std::snprintf(t.desc_bind_defaults, sizeof(t.desc_bind_defaults), "%s",
                  msg_text_get(MSG_ID_RESET_TO_DEFAULT_CONTROLS));
    std::snprintf(t.desc_save_profile, sizeof(t.desc_save_profile), "%s",
                  msg_text_get(MSG_ID_SAVE_CONTROLLER_PROFILE));

    // Fills c.group, which the entries below are created with, so it must come before all of them.
    // The subgroup call does the same for c.subgroup.
    settings_list_start_group(list, info, &c.group, t.group, parent_group);
    settings_list_start_subgroup(list, info, t.subgroup, &c.group, &c.subgroup, settings_parent);

    // Device type: the configuration's default is the joypad.
    if (catalogue_room(c, t.device_type) &&
        settings_list_add_uint_text(list, info, &s->uints.input_vantric_device[user], t.device_type,
                                    t.desc_device_type, 1, &c.group, &c.subgroup, settings_parent))
    {
        setting_entry_t *e = catalogue_last(c);
        // The handlers are shared between all users and find the right one through this offset, so
        // it must be the number counted from 0.
        e->index_offset = user;
        e->action_left = setting_device_type_action_left;
        e->action_right = setting_device_type_action_right;
        // Select is given the right-step handler, so pressing it moves on to the next device type.
        // The analog mode, device index and mouse index entries do the same.
        e->action_select = setting_device_type_action_right;
        e->action_start = setting_device_type_action_start;
        e->action_ok = setting_action_ok_dropdown_device_type;
        e->get_string_representation = setting_device_type_get_string;
        e->label_msg = MSG_ID_KEY_INPUT_VANTRIC_DEVICE_P_U + user;
    }
    // Analog-to-digital mode: the configuration's default is none (0).
    if (catalogue_room(c, t.analog_mode) &&
        settings_list_add_uint_text(list, info, &s->uints.input_analog_dpad_mode[user],
                                    t.analog_mode, t.desc_analog_mode, 0, &c.group, &c.subgroup,
                                    settings_parent))
    {
        // Applies to the newest entry, so it must directly follow the creation. The mode can be 0,
        // 1 or 2, and both ends are enforced.
        settings_list_set_range(*list, info, 0, 2, 1, true, true);
        setting_entry_t *e = catalogue_last(c);
        e->index_offset = user;
        e->action_left = setting_analog_dpad_mode_action_left;
        e->action_right = setting_analog_dpad_mode_action_right;
        e->action_select = setting_analog_dpad_mode_action_right;
        e->action_start = setting_analog_dpad_mode_action_start;
        e->action_ok = setting_action_ok_dropdown;
        e->get_string_representation = setting_analog_dpad_mode_get_string;
        e->label_msg = MSG_ID_KEY_INPUT_PLAYER_U_ANALOG_DPAD_MODE + user;
    }
    // Made as an action, so it holds no value pointer. The handlers and the text function work out
    // the user's device from index_offset, which makes that field essential here.
    if (catalogue_room(c, t.device_index) &&
        settings_list_add_action_text(list, info, t.device_index, t.desc_device_index, &c.group,
                                      &c.subgroup, settings_parent))
    {
        setting_entry_t *e = catalogue_last(c);
        e->index_offset = user;
        e->action_start = setting_joypad_index_action_start;
        e->action_left = setting_joypad_index_action_left;
        e->action_right = setting_joypad_index_action_right;
        e->action_select = setting_joypad_index_action_right;
        e->action_ok = setting_action_ok_dropdown_device_index;
        e->get_string_representation = setting_joypad_index_get_string;
        e->label_msg = MSG_ID_KEY_INPUT_PLAYER_U_JOYPAD_INDEX + user;
    }
    if (catalogue_room(c, t.mouse_index) &&
        settings_list_add_uint_text(list, info, &s->uints.input_mouse_index[user], t.mouse_index,
                                    t.desc_mouse_index, 0, &c.group, &c.subgroup, settings_parent))
    {
        // Sixteen choices, 0 to 15, with both ends enforced. No text function is set, so the entry
        // keeps the creator's way of showing the number.
        settings_list_set_range(*list, info, 0, 15, 1, true, true);
        setting_entry_t *e = catalogue_last(c);
        e->index_offset = user;
        e->action_start = setting_mouse_index_action_start;
        e->action_left = setting_mouse_index_action_left;
        e->action_right = setting_mouse_index_action_right;
        e->action_select = setting_mouse_index_action_right;
        e->action_ok = setting_action_ok_dropdown;
        e->label_msg = MSG_ID_KEY_INPUT_PLAYER_U_MOUSE_INDEX + user;
    }
    // The three arrays run in parallel: element i of each belongs to the same action. A new action
    // needs an entry in all of them and a higher loop limit.
    static const setting_action_sel_t action_ok[] = {setting_bind_all_action_ok,
                                                     setting_bind_defaults_action_ok,
                                                     setting_bind_save_autoconfig_action_ok};
    const char *action_names[] = {t.bind_all, t.bind_defaults, t.save_profile};
    const char *action_texts[] = {t.desc_bind_all, t.desc_bind_defaults, t.desc_save_profile};
    for (unsigned i = 0; i < 3; i++)
    {
        // A failed entry is skipped on its own. The lookup below must not run for it, since the
        // last entry would then be the previous action.
        if (!catalogue_room(c, action_names[i]) ||
            !settings_list_add_action_text(list, info, action_names[i], action_texts[i], &c.group,
                                           &c.subgroup, settings_parent))
            continue;
        setting_entry_t *e = catalogue_last(c);
        e->index_offset = user;
        e->action_ok = action_ok[i];
        // OK and select do the same for these three, because there is no value to step through.
        e->action_select = action_ok[i];
        e->action_cancel = nullptr;
    }
    // The binds come after the port options and before the end markers, so they belong to the same
    // nameless subgroup.
    add_user_binds(c, user, t.subgroup);
    // Closed in reverse order of opening; the list is read as nested ranges, so the subgroup must
    // end inside its group.
    settings_list_end_subgroup(list, info, settings_parent);
    settings_list_end_group(list, info, settings_parent);
    return true;
}

// ---- Cheat editor and search -----------------------------------------------------------------

namespace
{
// The parts of a cheat number that differ from row to row, so one function can build them all.
// Initialisers are positional: a new field in the middle would shift the values in every call.
struct cheat_uint
{
    uint32_t label;
    unsigned *value;
    // Kept as double so that a full 32-bit mask and a count less one are held exactly until they
    // are converted for the range.
    double max;
    // Null means different things here: a null left or right removes stepping, whereas a null ok
    // keeps the creator's handler.
    setting_action_sel_t left, right, ok;
    setting_get_string_t text;
    uint32_t first_msg; // value texts from consecutive messages
    double min;
};

void add_cheat_uint(catalogue_ctx &c, const cheat_uint &u)
{
    // The current value is also passed as the default. If the value is 7 when the list is built, 7
    // is the default until the next build.
    if (!catalogue_room(c, msg_text_get(u.label)) ||
        !settings_list_add_uint(c.list, c.info, u.value, u.label, u.label + 2, *u.value, &c.group,
                                &c.subgroup, c.parent, setting_general_write_handler,
                                setting_general_read_handler))
        return;
    // Set right after creation because it works on the newest entry. Both ends are enforced and
    // the step is 1 for every cheat number.
    settings_list_set_range(*c.list, c.info, static_cast<float>(u.min), static_cast<float>(u.max),
                            1, true, true);
    setting_entry_t *e = catalogue_last(c);
    // Assigned without a null test on purpose, so the cheat index row, which passes null, cannot
    // be stepped with left and right.
    e->action_left = u.left;
    e->action_right = u.right;
    if (u.ok)
        e->action_ok = u.ok;
    if (u.text)
        e->get_string_representation = u.text;
    // Serves as the first message of the value texts, not as a user number. With
    // setting_uint_msg_get_string the values 0, 1, 2 stand for consecutive messages from this id;
    // rows that show plain numbers store 0.
    e->index_offset = u.first_msg;
}

void add_cheat_bool(catalogue_ctx &c, uint32_t label, bool *value)
{
    if (!catalogue_room(c, msg_text_get(label)))
        return;
    // As with the numbers, the present state is the default. The result is not needed, because
    // nothing is changed on the entry afterwards.
    settings_list_add_bool(c.list, c.info, value, label, label + 2, *value, MSG_ID_TEXT_OFF,
                           MSG_ID_TEXT_ON, &c.group, &c.subgroup, c.parent,
                           setting_general_write_handler, nullptr, 0);
}

void add_cheat_string(catalogue_ctx &c, uint32_t label, char *value, uint32_t size, bool typed)
{
    if (!catalogue_room(c, msg_text_get(label)) ||
        !settings_list_add_string(c.list, c.info, value, size, label, label + 2, "", &c.group,
                                  &c.subgroup, c.parent, setting_general_write_handler))
        return;
    // Only typed strings accept text input. The flag is passed twice: as the flags to set, and as
    // the part that concerns input.
    if (typed)
        settings_list_add_flags(*c.list, c.info, SETTING_FLAG_ALLOW_INPUT,
                                SETTING_FLAG_ALLOW_INPUT);
    // Start goes back to the default, which is the empty string given above, so it clears the
    // text.
    catalogue_last(c)->action_start = setting_action_start_default;
}

double count_max(unsigned count)
{
    // Turns a count into its highest index: 5 items give 4. An empty set gives 0, since
    // subtracting one would make the upper limit fall below the lower limit of 0.
    return count ? count - 1.0 : 0.0;
}

void open_group(catalogue_ctx &c, uint32_t name, const char *parent)
{
    // Remembered in the context because the entries and close_group both read it; the end markers
    // must name the same parent as the start.
    c.parent = parent;
    settings_list_start_group(c.list, c.info, &c.group, msg_text_get(name), c.caller_parent);
    settings_list_start_subgroup(c.list, c.info, msg_text_get(MSG_ID_STATE), &c.group, &c.subgroup,
                                 parent);
}

void close_group(catalogue_ctx &c)
{
    // Needs c.parent unchanged since the group was opened. The subgroup is closed first because it
    // lies inside the group.
    settings_list_end_subgroup(c.list, c.info, c.parent);
    settings_list_end_group(c.list, c.info, c.parent);
}

// OK actions of the cheat search.
#define CHEAT_OK(name, call)                                                                       \
    int name(setting_entry_t *e, size_t, bool)                                                     \
    {                                                                                              \
        if (!e)                                                                                    \
            return -1;                                                                             \
        call;                                                                                      \
        return 0;                                                                                  \
    }
// Each handler answers -1 without an entry; otherwise it makes its call and returns 0, whatever
// the call did. The call is evaluated when the user presses OK, so match_idx is the match selected
// at that moment and not at build time. The numbers 0 to 8 select the comparison, and must agree
// with the rows that use the handlers.
CHEAT_OK(cheat_search_start_ok, cheat_manager_search_init(true, false))
CHEAT_OK(cheat_search_exact_ok, cheat_manager_search(0))
CHEAT_OK(cheat_search_lt_ok, cheat_manager_search(1))
CHEAT_OK(cheat_search_lte_ok, cheat_manager_search(2))
CHEAT_OK(cheat_search_gt_ok, cheat_manager_search(3))
CHEAT_OK(cheat_search_gte_ok, cheat_manager_search(4))
CHEAT_OK(cheat_search_eq_ok, cheat_manager_search(5))
CHEAT_OK(cheat_search_neq_ok, cheat_manager_search(6))
CHEAT_OK(cheat_search_eqplus_ok, cheat_manager_search(7))
CHEAT_OK(cheat_search_eqminus_ok, cheat_manager_search(8))
CHEAT_OK(cheat_match_delete_ok, cheat_manager_match_action(1, cheat_manager_get()->match_idx,
                                                           nullptr, nullptr, nullptr, nullptr))
CHEAT_OK(cheat_match_create_ok, cheat_manager_match_action(2, cheat_manager_get()->match_idx,
                                                           nullptr, nullptr, nullptr, nullptr))
#undef CHEAT_OK

// The value word the six comparisons without a number point at; they never read it.
unsigned g_comparison_word;
} // namespace

void catalogue_cheat_details(catalogue_ctx &c)
{
    // Without a manager or a cheat list there is nothing to edit, and the group is left out
    // entirely. The test comes before open_group so that no empty group is started.
    cheat_manager_t *cm = cheat_manager_get();
    if (!cm || !cm->cheats)
        return;
    // A reference, not a copy: the entries below receive addresses inside the manager's working
    // cheat, which has to outlive the list.
    cheat_t &w = cm->working_cheat;
    // The largest value that fits the chosen search size. It limits the value and the rumble value
    // and is fixed while the list is built, so a change of size needs a rebuild.
    double mask = cheat_manager_search_size_mask(w.memory_search_size);
    double memory_max = count_max(cm->total_memory_size);
    open_group(c, MSG_ID_CHEAT_DETAILS_SETTINGS_TEXT, "null");
    const setting_action_sel_t ul = setting_uint_action_left, ur = setting_uint_action_right;
    // The refresh versions are used where a change affects other rows, such as the search size,
    // whose choice sets the limits further down. The plain versions suit values that stand alone.
    const setting_action_sel_t rl = setting_uint_action_left_refresh,
                               rr = setting_uint_action_right_refresh;
    const setting_action_sel_t dd = setting_action_ok_dropdown;

    // Shows which cheat is being edited. Both steppers are null, so the number cannot be changed
    // from this row.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_IDX, &w.idx, count_max(cm->size), nullptr, nullptr, nullptr,
                       setting_uint_get_string, 0, 0});
    add_cheat_bool(c, MSG_ID_KEY_CHEAT_STATE, &w.state);
    add_cheat_string(c, MSG_ID_KEY_CHEAT_DESC, cm->working_desc, sizeof(cm->working_desc), true);
    add_cheat_string(c, MSG_ID_KEY_CHEAT_CODE, cm->working_code, sizeof(cm->working_code), true);
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_HANDLER, &w.handler, 1, rl, rr, dd,
                       setting_uint_msg_get_string, MSG_ID_CHEAT_HANDLER_EMULATOR, 0});
    // The code appears a second time, on the same buffer, but without the flag for typed input.
    add_cheat_string(c, MSG_ID_KEY_CHEAT_CODE, cm->working_code, sizeof(cm->working_code), false);
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_MEMORY_SEARCH_SIZE, &w.memory_search_size, 5, rl, rr, dd,
                       setting_uint_msg_get_string, MSG_ID_CHEAT_SEARCH_SIZE_1, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_TYPE, &w.cheat_type, 7, ul, ur, dd,
                       setting_uint_msg_get_string, MSG_ID_CHEAT_TYPE_DISABLED, 0});
    // The upper limit is the mask, so a value too wide for the chosen memory size cannot be
    // entered.
    add_cheat_uint(
        c, {MSG_ID_KEY_CHEAT_VALUE, &w.value, mask, ul, ur, dd, setting_hex_get_string, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_ADDRESS, &w.address, memory_max, rl, rr, nullptr,
                       setting_hex_get_string, 0, 0});
    // For size choices 0 to 2 the mask covers all eight bits of a byte, 0 to 255. For 3 and above
    // the range shrinks to 0, which leaves nothing to choose.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_ADDRESS_BIT_POSITION, &w.address_mask,
                       w.memory_search_size < 3 ? 255.0 : 0.0, ul, ur, nullptr,
                       setting_hex_get_string, 0, 0});
    add_cheat_bool(c, MSG_ID_KEY_CHEAT_BIG_ENDIAN, &w.big_endian);
    // The last field is the minimum: counting starts at 1 so that the cheat applies at least once.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_REPEAT_COUNT, &w.repeat_count, 2048, ul, ur, dd,
                       setting_hex_get_string, 0, 1});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_REPEAT_ADD_TO_ADDRESS, &w.repeat_add_to_address, 2048, ul,
                       ur, dd, setting_hex_get_string, 0, 1});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_REPEAT_ADD_TO_VALUE, &w.repeat_add_to_value, 65535, ul, ur,
                       dd, setting_hex_get_string, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_RUMBLE_TYPE, &w.rumble_type, 10, ul, ur, dd,
                       setting_uint_msg_get_string, MSG_ID_RUMBLE_TYPE_DISABLED, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_RUMBLE_VALUE, &w.rumble_value, mask, ul, ur, dd,
                       setting_hex_get_string, 0, 0});
    // The range 0 to 16 gives seventeen choices, one more than sixteen ports; the text function
    // supplies the wording for each.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_RUMBLE_PORT, &w.rumble_port, 16, ul, ur, dd,
                       setting_rumble_port_get_string, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_RUMBLE_PRIMARY_STRENGTH, &w.rumble_primary_strength, 65535,
                       ul, ur, nullptr, setting_hex_get_string, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_RUMBLE_PRIMARY_DURATION, &w.rumble_primary_duration, 5000,
                       ul, ur, dd, setting_uint_get_string, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_RUMBLE_SECONDARY_STRENGTH, &w.rumble_secondary_strength,
                       65535, ul, ur, nullptr, setting_hex_get_string, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_RUMBLE_SECONDARY_DURATION, &w.rumble_secondary_duration,
                       5000, ul, ur, dd, setting_uint_get_string, 0, 0});
    close_group(c);
}

void catalogue_cheat_search(catalogue_ctx &c)
{
    cheat_manager_t *cm = cheat_manager_get();
    if (!cm || !cm->cheats)
        return;
    // The same text serves as the group's title and as the parent of its entries, unlike the
    // details group, whose parent is "null". That is why open_group is not used here.
    const char *name = msg_text_get(MSG_ID_CHEAT_SEARCH_SETTINGS_TEXT);
    c.parent = name;
    settings_list_start_group(c.list, c.info, &c.group, name, c.caller_parent);
    settings_list_start_subgroup(c.list, c.info, msg_text_get(MSG_ID_STATE), &c.group, &c.subgroup,
                                 name);
    // The limit follows the size chosen for the search, not the size stored in the working cheat.
    double mask = cheat_manager_search_size_mask(cm->search_bit_size);
    double matches_max = count_max(cm->num_matches);
    const setting_action_sel_t rl = setting_uint_action_left_refresh,
                               rr = setting_uint_action_right_refresh;
    const setting_action_sel_t ul = setting_uint_action_left, ur = setting_uint_action_right;

    // One row does two jobs: left and right choose the search size, and OK begins a new search.
    // The refresh steppers are needed because the size sets the limit of the value rows.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_START_OR_RESTART, &cm->search_bit_size, 5, rl, rr,
                       cheat_search_start_ok, setting_uint_msg_get_string,
                       MSG_ID_CHEAT_SEARCH_SIZE_1, 0});
    add_cheat_bool(c, MSG_ID_KEY_CHEAT_BIG_ENDIAN, &cm->big_endian);
    // Left and right pick the number to look for and OK runs the comparison with it. The limit
    // keeps the number within the chosen size.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_SEARCH_EXACT, &cm->search_exact_value, mask, ul, ur,
                       cheat_search_exact_ok, setting_cheat_search_exact_get_string, 0, 0});
    static const struct
    {
        uint32_t label;
        setting_action_sel_t ok;
        setting_get_string_t text;
    } comparisons[] = {
        {MSG_ID_KEY_CHEAT_SEARCH_LT, cheat_search_lt_ok, setting_cheat_search_lt_get_string},
        {MSG_ID_KEY_CHEAT_SEARCH_LTE, cheat_search_lte_ok, setting_cheat_search_lte_get_string},
        {MSG_ID_KEY_CHEAT_SEARCH_GT, cheat_search_gt_ok, setting_cheat_search_gt_get_string},
        {MSG_ID_KEY_CHEAT_SEARCH_GTE, cheat_search_gte_ok, setting_cheat_search_gte_get_string},
        {MSG_ID_KEY_CHEAT_SEARCH_EQ, cheat_search_eq_ok, setting_cheat_search_eq_get_string},
        {MSG_ID_KEY_CHEAT_SEARCH_NEQ, cheat_search_neq_ok, setting_cheat_search_neq_get_string},
    };
    for (const auto &cmp : comparisons)
    {
        // These rows need no number, so they share one dummy word and get no range. They are
        // unsigned entries and not actions, and the row's text comes from the comparison's own
        // function.
        if (!catalogue_room(c, msg_text_get(cmp.label)) ||
            !settings_list_add_uint(c.list, c.info, &g_comparison_word, cmp.label, cmp.label + 2,
                                    g_comparison_word, &c.group, &c.subgroup, c.parent,
                                    setting_general_write_handler, setting_general_read_handler))
            continue;
        setting_entry_t *e = catalogue_last(c);
        // Only OK and the text are replaced; the left and right handlers stay as the creator set
        // them.
        e->action_ok = cmp.ok;
        e->get_string_representation = cmp.text;
    }
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_SEARCH_EQPLUS, &cm->search_eqplus_value, mask, ul, ur,
                       cheat_search_eqplus_ok, setting_cheat_search_eqplus_get_string, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_SEARCH_EQMINUS, &cm->search_eqminus_value, mask, ul, ur,
                       cheat_search_eqminus_ok, setting_cheat_search_eqminus_get_string, 0, 0});
    // This row and the copy row below edit the same match index, so stepping one moves both. The
    // refresh steppers redraw the list to keep them alike. With no matches the range is 0 to 0.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_DELETE_MATCH, &cm->match_idx, matches_max, rl, rr,
                       cheat_match_delete_ok, nullptr, 0, 0});
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_COPY_MATCH, &cm->match_idx, matches_max, rl, rr,
                       cheat_match_create_ok, nullptr, 0, 0});
    // Browsing is limited to the last address: a memory size of 65536 gives 0 to 65535. It passes
    // no OK action, so the creator's is kept.
    add_cheat_uint(c, {MSG_ID_KEY_CHEAT_BROWSE_MEMORY, &cm->browse_address,
                       count_max(cm->total_memory_size), rl, rr, nullptr,
                       setting_cheat_browse_get_string, 0, 0});
    close_group(c);
}
