// Settings records as menu entries: one record by type, or the walk over a whole group.
#include <cstring>

#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

// A null record is read as type NONE, so callers need not test for it. Value types such as bool,
// int or float have no case here and end up as ENTRY_TYPE_NONE too.
unsigned menu_setting_entry_type(const setting_entry_t *s)
{
    switch (s ? s->type : SETTING_TYPE_NONE)
    {
        case SETTING_TYPE_ACTION:
            return ENTRY_TYPE_ACTION;
        case SETTING_TYPE_PATH:
            return ENTRY_TYPE_PATH;
        case SETTING_TYPE_STRING_OPTIONS:
            return ENTRY_TYPE_STRING_OPTIONS;
        case SETTING_TYPE_GROUP:
            return ENTRY_TYPE_GROUP;
        case SETTING_TYPE_SUBGROUP:
            return ENTRY_TYPE_SUBGROUP;
        default:
            return ENTRY_TYPE_NONE;
    }
}

namespace
{
// The setting type a single-record filter accepts; NONE for the walking filters.
unsigned single_type(unsigned filter)
{
    switch (filter)
    {
        case MENU_SETTING_FILTER_ACTION:
            return SETTING_TYPE_ACTION;
        case MENU_SETTING_FILTER_INT:
            return SETTING_TYPE_INT;
        case MENU_SETTING_FILTER_UINT:
            return SETTING_TYPE_UINT;
        case MENU_SETTING_FILTER_BOOL:
            return SETTING_TYPE_BOOL;
        case MENU_SETTING_FILTER_FLOAT:
            return SETTING_TYPE_FLOAT;
        case MENU_SETTING_FILTER_BIND:
            return SETTING_TYPE_BIND;
        case MENU_SETTING_FILTER_STRING:
            return SETTING_TYPE_STRING;
        case MENU_SETTING_FILTER_PATH:
            return SETTING_TYPE_PATH;
        case MENU_SETTING_FILTER_STRING_OPTIONS:
            return SETTING_TYPE_STRING_OPTIONS;
        case MENU_SETTING_FILTER_HEX:
            return SETTING_TYPE_HEX;
        case MENU_SETTING_FILTER_DIR:
            return SETTING_TYPE_DIR;
        case MENU_SETTING_FILTER_SIZE:
            return SETTING_TYPE_SIZE;
        default:
            return SETTING_TYPE_NONE;
    }
}

// Markers give the settings list its structure and hold no value of their own, so the whole-group
// walk steps over them.
bool is_marker(uint32_t type)
{
    return type == SETTING_TYPE_GROUP || type == SETTING_TYPE_SUBGROUP ||
           type == SETTING_TYPE_END_GROUP || type == SETTING_TYPE_END_SUBGROUP;
}

// The field given is both request and memory: it starts as the caller's number, and when that is 0
// it takes over the type found for the first record. The field appended numbers the binds and also
// decides the final result.
struct walk_state
{
    file_list *list;
    unsigned label_id;
    bool label_id_flag;
    unsigned given;
    unsigned appended;
};

// Appends one record; false when the numbered type family is exhausted.
bool append_record(walk_state &w, const setting_entry_t *s)
{
    const char *path = s->short_description ? s->short_description : "";
    const char *name = s->name ? s->name : "";
    // With the flag set, the caller's number is a message id that goes onto the entry, and the
    // entry type comes from the record. Without it, the number is read as an entry type further
    // down.
    if (w.label_id_flag)
    {
        menu_entries_append(w.list, path, name, w.label_id, menu_setting_entry_type(s), 0, 0);
        w.appended++;
        return true;
    }
    unsigned type;
    if (menu_entry_type_in_family(w.given, ENTRY_TYPE_USER_BIND_BEGIN, ENTRY_TYPE_USER_BIND_WIDTH))
    {
        // Binds are numbered in walk order; a group with more binds than the family holds stops.
        type = menu_entry_type_member(ENTRY_TYPE_USER_BIND_BEGIN, ENTRY_TYPE_USER_BIND_WIDTH,
                                      w.appended, "user bind");
        if (type == ENTRY_TYPE_NONE)
            return false;
    }
    else if (w.given)
        type = w.given;
    else
    {
        // No type was asked for, so the record's own type is used and kept. Once a non-zero type
        // is kept, later records of the same walk take the branch above and share it.
        type = menu_setting_entry_type(s);
        w.given = type;
    }
    menu_entries_append_by_name(w.list, path, name, type);
    w.appended++;
    return true;
}
} // namespace

// Returns 0 when at least one setting was appended and -1 otherwise, even if the "no settings
// found" text went in. For the walking filters start must lie in an array that ends with a record
// of type NONE, since no length is passed.
int menu_list_append_setting_group(file_list *list, unsigned filter, bool add_not_found,
                                   setting_entry_t *start, unsigned label_id, bool label_id_flag)
{
    settings_t *settings = host_settings();
    bool advanced_shown = settings && settings->bools.menu_show_advanced_settings;
    // The label id is stored twice because it has two readings: a message id when label_id_flag is
    // set, an entry type when it is not.
    walk_state w{list, label_id, label_id_flag, label_id, 0};

    // While advanced settings are off, an advanced start record suppresses the whole call, walk
    // included. Without a settings record advanced settings count as off.
    if (list && start && (advanced_shown || !(start->flags & SETTING_FLAG_ADVANCED)))
    {
        // This relies on SETTING_TYPE_NONE being 0: a walking filter gets NONE back and falls
        // through to the else branch. A single-record filter appends start if its type fits and
        // does not look at the records after it.
        if (unsigned want = single_type(filter))
        {
            if (start->type == want)
                append_record(w, start);
        }
        else
        {
            // Every walk also ends at the list's terminating record, whatever the filter.
            for (const setting_entry_t *s = start;; s++)
            {
                bool last = s->type == SETTING_TYPE_NONE;
                bool keep_going = true;
                switch (filter)
                {
                    case MENU_SETTING_FILTER_GROUP_ALL:
                        if (s->type == SETTING_TYPE_END_GROUP || last)
                            keep_going = false;
                        else if (!is_marker(s->type))
                            keep_going = append_record(w, s);
                        break;
                    case MENU_SETTING_FILTER_GROUPS:
                    case MENU_SETTING_FILTER_GROUPS_IN_GROUP:
                        // Both filters append the group records alone; GROUPS runs to the end of
                        // the list, GROUPS_IN_GROUP stops at the first end-of-group marker.
                        if (last || (filter == MENU_SETTING_FILTER_GROUPS_IN_GROUP &&
                                     s->type == SETTING_TYPE_END_GROUP))
                            keep_going = false;
                        else if (s->type == SETTING_TYPE_GROUP)
                            keep_going = append_record(w, s);
                        break;
                    case MENU_SETTING_FILTER_EVERYTHING:
                        keep_going = append_record(w, s) && !last;
                        break;
                    default:
                        keep_going = false;
                        break;
                }
                // The second test is needed for safety of the walk: s must not move past the
                // terminating record, whatever the filter's case decided.
                if (!keep_going || last)
                    break;
            }
        }
    }
    // The fallback text below is not counted, so a caller can still tell from -1 that no setting
    // was found.
    if (w.appended)
        return 0;
    if (add_not_found && list)
        menu_entries_append(list, msg_text_get(MSG_ID_TEXT_MENU_LABEL_NO_SETTINGS_FOUND),
                            msg_label_key_get(MSG_ID_KEY_MENU_LABEL_NO_SETTINGS_FOUND),
                            MSG_ID_KEY_MENU_LABEL_NO_SETTINGS_FOUND, ENTRY_TYPE_NONE, 0, 0);
    return -1;
}

// The filler methods share one count, raised for entries that really went in; none() depends on
// it.
void menu_list_filler::fixed(const char *key, const char *text, unsigned type)
{
    if (menu_list_append_fixed(list, key, text, type))
        count++;
}

void menu_list_filler::add(const char *path, const char *label, unsigned id, unsigned type,
                           size_t directory_ptr)
{
    if (menu_entries_append(list, path, label, id, type, directory_ptr, 0))
        count++;
}

// Resolves the key to a message id first and then looks for the setting by that id; id 0 means an
// unknown key and is not searched for. A setting that is missing, hidden or of another type leaves
// list and count as they were.
void menu_list_filler::setting(const char *key, unsigned filter)
{
    uint32_t id = menu_msg_id_of_key(key);
    setting_entry_t *s = id ? setting_find_by_msg_id(id) : nullptr;
    if (s && menu_list_append_setting_group(list, filter, false, s, id, true) == 0)
        count++;
}

// Belongs after the other calls, as it adds its entry when nothing has been counted so far. The
// entry raises the count itself, so a second call adds nothing.
void menu_list_filler::none(const char *key, const char *text, unsigned type)
{
    if (!count)
        fixed(key, text, type);
}
