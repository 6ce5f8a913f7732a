// The creators that append setting entries, the list's growth, building, freeing and lookups,
// and the dispatch of menu actions to an entry's handlers.
#include "6_menu/settings/setting_entry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/settings_catalogue.h"

// ---- Growth ----------------------------------------------------------------------------------

static setting_entry_t *entries_realloc(setting_entry_t *list, uint64_t count)
{
    // A byte count that does not fit makes the allocation fail rather than wrap.
    if (count == 0 || count > SIZE_MAX / sizeof(setting_entry_t))
        return nullptr;
    // With a null list this acts as an allocation. When it fails, realloc leaves the old block
    // untouched, so callers still own the pointer they passed in and must keep it until they have
    // seen a non-null result.
    return static_cast<setting_entry_t *>(
        std::realloc(list, static_cast<size_t>(count) * sizeof(setting_entry_t)));
}

// Doubles the room for entries: capacity goes 0, 1, 2, 4, 8 and so on. On failure neither the
// array pointer nor the capacity has changed, so the caller can go on with the old list. On
// success the array may have moved, so entry pointers taken earlier must not be used again.
bool settings_list_grow(setting_entry_t **list, settings_list_info_t *info)
{
    if (!list || !info)
        return false;
    // Doubling in 64 bits keeps a large 32-bit capacity from wrapping to a small one before the
    // limit is checked. The narrowing cast further down comes after that check.
    uint64_t capacity = info->capacity ? static_cast<uint64_t>(info->capacity) * 2u : 1u;
    if (capacity > SETTINGS_LIST_MAX_ENTRIES)
        return false;
    setting_entry_t *grown = entries_realloc(*list, capacity);
    // The old array is still valid here, which is why the result went into a separate pointer
    // instead of straight into *list.
    if (!grown)
        return false;
    *list = grown;
    info->capacity = static_cast<uint32_t>(capacity);
    return true;
}

// The slot for the next entry, cleared; null when there is no array or no room.
static setting_entry_t *next_slot(setting_entry_t **list, settings_list_info_t *info)
{
    // Being full is a plain failure here. Creators that call this directly do not grow the array,
    // so their caller has to have made room with settings_list_grow beforehand.
    if (!list || !*list || !info || info->count < 0 ||
        static_cast<uint32_t>(info->count) >= info->capacity)
        return nullptr;
    setting_entry_t *e = &(*list)[info->count];
    // Memory gained through realloc is not initialised, and a slot may hold leftovers. Clearing it
    // makes every handler a creator does not set null, which setting_action_dispatch takes as
    // "action not supported", and leaves free_flags empty so that nothing is released by mistake.
    std::memset(e, 0, sizeof(*e));
    return e;
}

// Finds the entry the adjusters work on, the one counted last. It must be used while the list is
// being built: once settings_list_new has finished, count includes the terminator and this would
// return that instead.
static setting_entry_t *last_entry(setting_entry_t *list, const settings_list_info_t *info)
{
    if (!list || !info || info->count <= 0)
        return nullptr;
    return &list[info->count - 1];
}

// Stores pointers and copies no text, so the strings must outlive the entry. From the group and
// subgroup structures only the name pointer is taken, so the structures themselves may be
// temporary.
static void common_fields(setting_entry_t *e, uint32_t type, const char *name,
                          const char *description, const setting_group_info_t *group,
                          const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    e->type = type;
    e->name = name;
    e->short_description = description;
    e->group = group ? group->name : nullptr;
    e->subgroup = subgroup ? subgroup->name : nullptr;
    e->parent_group = parent_group;
}

// Must run after common_fields, which would otherwise overwrite the texts with the nulls its
// callers pass. The ids are kept beside the texts: label_msg is the key for lookups by id, and
// text_msg lets entry_path_text fetch the text afresh.
static void message_texts(setting_entry_t *e, uint32_t label_id, uint32_t text_id)
{
    e->name = msg_text_get(label_id);
    e->short_description = msg_text_get(text_id);
    e->label_msg = label_id;
    e->text_msg = text_id;
}

// ---- Creators --------------------------------------------------------------------------------

static void bool_handlers(setting_entry_t *e)
{
    // Left, right and OK share one toggle, since with two states the direction makes no
    // difference.
    e->action_start = setting_action_start_default;
    e->action_left = setting_bool_action_toggle;
    e->action_right = setting_bool_action_toggle;
    e->action_ok = setting_bool_action_toggle;
    e->action_select = setting_action_trigger;
    e->get_string_representation = setting_bool_get_string;
    e->read_handler = setting_general_read_handler;
    e->size = 1;
}

// Appends an on/off entry whose texts come from message ids. The flags are both stored in the
// entry and passed to settings_list_apply_flags, so an input flag also replaces the OK and select
// handlers that bool_handlers has just set.
bool settings_list_add_bool(setting_entry_t **list, settings_list_info_t *info, bool *target,
                            uint32_t label_id, uint32_t text_id, bool default_value,
                            uint32_t off_id, uint32_t on_id, const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group,
                            setting_change_handler_t change, setting_change_handler_t,
                            uint64_t flags)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_BOOL, nullptr, nullptr, group, subgroup, parent_group);
    message_texts(e, label_id, text_id);
    bool_handlers(e);
    e->value.boolean = target;
    e->default_value.boolean = default_value;
    e->off_label = msg_text_get(off_id);
    e->on_label = msg_text_get(on_id);
    e->change_handler = change;
    // The entry has to be counted before the flags are applied, because settings_list_apply_flags
    // works on entry count - 1. In the opposite order it would change the handlers of the previous
    // entry.
    info->count++;
    e->flags |= flags;
    settings_list_apply_flags(*list, info, flags);
    return true;
}

bool settings_list_add_bool_text(setting_entry_t **list, settings_list_info_t *info, bool *target,
                                 const char *name, const char *description, bool, uint32_t off_id,
                                 uint32_t on_id, const setting_group_info_t *group,
                                 const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_BOOL, name, description, group, subgroup, parent_group);
    bool_handlers(e);
    e->value.boolean = target;
    e->default_value.boolean = false;
    e->off_label = msg_text_get(off_id);
    e->on_label = msg_text_get(on_id);
    e->change_handler = setting_general_write_handler;
    // Marks the texts as given directly, not by message id. Both ids stay 0, so such an entry can
    // be found by name but not by id, and entry_path_text returns null for it.
    e->literal_texts = true;
    e->flags = SETTING_FLAG_ADVANCED;
    info->count++;
    return true;
}

// Appends a signed integer entry that edits *target in place, so the target must live as long as
// the list. As in the other creators, raising count is what makes the entry part of the list; a
// slot that is not counted is cleared and reused by the next creator.
bool settings_list_add_int(setting_entry_t **list, settings_list_info_t *info, int32_t *target,
                           uint32_t label_id, uint32_t text_id, int32_t default_value,
                           const setting_group_info_t *group,
                           const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_INT, nullptr, nullptr, group, subgroup, parent_group);
    message_texts(e, label_id, text_id);
    e->action_start = setting_action_start_default;
    e->action_left = setting_int_action_left;
    e->action_right = setting_int_action_right;
    e->action_ok = setting_action_trigger;
    e->action_select = setting_action_trigger;
    e->get_string_representation = setting_int_get_string;
    e->change_handler = setting_general_write_handler;
    e->read_handler = setting_general_read_handler;
    e->value.integer = target;
    e->default_value.integer = default_value;
    e->size = 4;
    info->count++;
    return true;
}

// Shared part of the two unsigned creators. It leaves the change and read handlers null and does
// not raise count; both are up to the caller.
static void uint_fields(setting_entry_t *e, uint32_t *target, uint32_t default_value)
{
    e->action_start = setting_action_start_default;
    e->action_left = setting_uint_action_left;
    e->action_right = setting_uint_action_right;
    e->action_ok = setting_action_trigger;
    e->action_select = setting_action_trigger;
    e->get_string_representation = setting_uint_get_string;
    e->value.unsigned_integer = target;
    e->default_value.unsigned_integer = default_value;
    e->size = 4;
}

// The change and read handlers are the caller's choice, unlike in settings_list_add_uint_text,
// which installs the general ones. Either may be null: setting_notify_change and the lookups test
// for that before calling.
bool settings_list_add_uint(setting_entry_t **list, settings_list_info_t *info, uint32_t *target,
                            uint32_t label_id, uint32_t text_id, uint32_t default_value,
                            const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group,
                            setting_change_handler_t change, setting_change_handler_t read)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_UINT, nullptr, nullptr, group, subgroup, parent_group);
    message_texts(e, label_id, text_id);
    uint_fields(e, target, default_value);
    e->change_handler = change;
    e->read_handler = read;
    info->count++;
    return true;
}

bool settings_list_add_uint_text(setting_entry_t **list, settings_list_info_t *info,
                                 uint32_t *target, const char *name, const char *description,
                                 uint32_t default_value, const setting_group_info_t *group,
                                 const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_UINT, name, description, group, subgroup, parent_group);
    uint_fields(e, target, default_value);
    e->change_handler = setting_general_write_handler;
    e->read_handler = setting_general_read_handler;
    e->literal_texts = true;
    info->count++;
    return true;
}

// Takes no label or default parameters because the texts and the default are fixed here, so it
// serves this one setting.
bool settings_list_add_size(setting_entry_t **list, settings_list_info_t *info, uint64_t *target,
                            const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_SIZE, nullptr, nullptr, group, subgroup, parent_group);
    message_texts(e, MSG_ID_KEY_REWIND_BUFFER_SIZE, MSG_ID_TEXT_REWIND_BUFFER_SIZE);
    e->action_start = setting_action_start_default;
    e->action_left = setting_size_action_left;
    e->action_right = setting_size_action_right;
    e->action_ok = setting_action_trigger;
    e->action_select = setting_action_trigger;
    e->get_string_representation = setting_size_get_string;
    e->change_handler = setting_general_write_handler;
    e->read_handler = setting_general_read_handler;
    e->value.sizet = target;
    // 20971520 is 20 * 1024 * 1024.
    e->default_value.sizet = 20971520u;
    e->size = 8;
    info->count++;
    return true;
}

// Float counterpart of settings_list_add_uint. The value_format pointer is stored without a copy,
// so the format string must outlive the entry.
bool settings_list_add_float(setting_entry_t **list, settings_list_info_t *info, float *target,
                             uint32_t label_id, uint32_t text_id, float default_value,
                             const char *value_format, const setting_group_info_t *group,
                             const setting_subgroup_info_t *subgroup, const char *parent_group,
                             setting_change_handler_t change, setting_change_handler_t read)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_FLOAT, nullptr, nullptr, group, subgroup, parent_group);
    message_texts(e, label_id, text_id);
    e->action_start = setting_action_start_default;
    e->action_left = setting_float_action_left;
    e->action_right = setting_float_action_right;
    e->action_ok = setting_action_trigger;
    e->action_select = setting_action_trigger;
    e->get_string_representation = setting_float_get_string;
    e->change_handler = change;
    e->read_handler = read;
    e->value.fraction = target;
    e->default_value.fraction = default_value;
    e->value_format = value_format;
    e->size = 4;
    info->count++;
    return true;
}

// Fills the fields that the path, directory, string and string-options entries share and returns
// the slot without counting it. The caller overrides what differs and then raises count; if it did
// not, the next creator would overwrite the entry.
static setting_entry_t *text_entry(setting_entry_t **list, settings_list_info_t *info,
                                   uint32_t type, char *target, uint32_t size, uint32_t label_id,
                                   uint32_t text_id, const char *default_value,
                                   const setting_group_info_t *group,
                                   const setting_subgroup_info_t *subgroup,
                                   const char *parent_group)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return nullptr;
    common_fields(e, type, nullptr, nullptr, group, subgroup, parent_group);
    message_texts(e, label_id, text_id);
    e->value.string = target;
    // For text entries the size comes from the caller along with the buffer, while the numeric
    // creators store the width of their value, such as 4 or 8.
    e->size = size;
    e->default_value.string = default_value;
    e->empty_text = "";
    e->get_string_representation = setting_string_get_string;
    e->read_handler = setting_general_read_handler;
    return e;
}

// The entry gets a start handler but no OK handler. OK still has an effect, because
// setting_action_dispatch opens the path browser for this type by itself.
bool settings_list_add_path(setting_entry_t **list, settings_list_info_t *info, char *target,
                            uint32_t size, uint32_t label_id, uint32_t text_id,
                            const char *default_value, const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = text_entry(list, info, SETTING_TYPE_PATH, target, size, label_id, text_id,
                                    default_value, group, subgroup, parent_group);
    if (!e)
        return false;
    e->action_start = setting_string_action_clear;
    e->get_string_representation = setting_path_get_string;
    e->change_handler = setting_general_write_handler;
    e->browser_type = SETTING_TYPE_PATH;
    info->count++;
    return true;
}

// Like settings_list_add_path, with its own type and with a caller-chosen message as empty_text in
// place of the one text_entry sets.
bool settings_list_add_dir(setting_entry_t **list, settings_list_info_t *info, char *target,
                           uint32_t size, uint32_t label_id, uint32_t text_id,
                           const char *default_value, uint32_t empty_id,
                           const setting_group_info_t *group,
                           const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = text_entry(list, info, SETTING_TYPE_DIR, target, size, label_id, text_id,
                                    default_value, group, subgroup, parent_group);
    if (!e)
        return false;
    e->action_start = setting_string_action_clear;
    e->get_string_representation = setting_dir_get_string;
    e->change_handler = setting_general_write_handler;
    e->browser_type = SETTING_TYPE_DIR;
    e->empty_text = msg_text_get(empty_id);
    info->count++;
    return true;
}

// Sets no action handlers at all, so setting_action_dispatch answers -1 for every action on it.
// Applying SETTING_FLAG_ALLOW_INPUT afterwards is what gives the entry its OK, select and start
// handlers.
bool settings_list_add_string(setting_entry_t **list, settings_list_info_t *info, char *target,
                              uint32_t size, uint32_t label_id, uint32_t text_id,
                              const char *default_value, const setting_group_info_t *group,
                              const setting_subgroup_info_t *subgroup, const char *parent_group,
                              setting_change_handler_t change)
{
    setting_entry_t *e = text_entry(list, info, SETTING_TYPE_STRING, target, size, label_id,
                                    text_id, default_value, group, subgroup, parent_group);
    if (!e)
        return false;
    e->change_handler = change;
    info->count++;
    return true;
}

// Takes ownership of values whatever the outcome, so it must come from malloc or a compatible
// allocator and the caller must not free it, not even after a false return.
bool settings_list_add_string_options(setting_entry_t **list, settings_list_info_t *info,
                                      char *target, uint32_t size, uint32_t label_id,
                                      uint32_t text_id, const char *default_value, char *values,
                                      const setting_group_info_t *group,
                                      const setting_subgroup_info_t *subgroup,
                                      const char *parent_group, setting_change_handler_t change,
                                      setting_change_handler_t read)
{
    setting_entry_t *e = text_entry(list, info, SETTING_TYPE_STRING_OPTIONS, target, size, label_id,
                                    text_id, default_value, group, subgroup, parent_group);
    if (!e)
    {
        std::free(values);
        return false;
    }
    e->action_start = setting_action_start_default;
    e->values = values;
    // Hands the values string to settings_list_free, which releases only what these flags name.
    e->free_flags = SETTING_FREE_VALUES;
    e->change_handler = change;
    // Replaces the general read handler that text_entry has installed, even when the caller passes
    // null; the entry is then not refreshed on lookup.
    e->read_handler = read;
    info->count++;
    return true;
}

// Takes ownership of name and description: they are freed here when there is no slot, and
// otherwise by settings_list_free through the two free flags. String literals must therefore not
// be passed. The default_value structure is only pointed to and has to outlive the entry.
bool settings_list_add_bind(setting_entry_t **list, settings_list_info_t *info,
                            input_bind_t *target, uint32_t, uint32_t user_index, char *name,
                            char *description, const input_bind_t *default_value,
                            const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
    {
        std::free(name);
        std::free(description);
        return false;
    }
    common_fields(e, SETTING_TYPE_BIND, name, description, group, subgroup, parent_group);
    e->value.keybind = target;
    e->default_value.keybind = default_value;
    // Keeps the user number with the entry, so that entries of the same bind for different users
    // can be told apart.
    e->index_offset = user_index;
    e->literal_texts = true;
    e->free_flags = SETTING_FREE_NAME | SETTING_FREE_SHORT_DESCRIPTION;
    e->action_start = setting_bind_action_start;
    e->action_ok = setting_bind_action_ok;
    e->action_select = setting_bind_action_ok;
    e->get_string_representation = setting_bind_get_string;
    info->count++;
    return true;
}

// Prepares an entry that runs a command instead of holding a value, without texts and without
// counting it. Its change handler stays null, which setting_notify_change accepts.
static setting_entry_t *action_entry(setting_entry_t **list, settings_list_info_t *info,
                                     const setting_group_info_t *group,
                                     const setting_subgroup_info_t *subgroup,
                                     const char *parent_group)
{
    setting_entry_t *e = next_slot(list, info);
    if (!e)
        return nullptr;
    common_fields(e, SETTING_TYPE_ACTION, nullptr, nullptr, group, subgroup, parent_group);
    e->action_ok = setting_action_run_command;
    e->action_select = setting_action_run_command;
    e->get_string_representation = setting_action_get_string;
    return e;
}

bool settings_list_add_action(setting_entry_t **list, settings_list_info_t *info, uint32_t label_id,
                              uint32_t text_id, const setting_group_info_t *group,
                              const setting_subgroup_info_t *subgroup, const char *parent_group)
{
    setting_entry_t *e = action_entry(list, info, group, subgroup, parent_group);
    if (!e)
        return false;
    message_texts(e, label_id, text_id);
    info->count++;
    return true;
}

bool settings_list_add_action_text(setting_entry_t **list, settings_list_info_t *info,
                                   const char *name, const char *description,
                                   const setting_group_info_t *group,
                                   const setting_subgroup_info_t *subgroup,
                                   const char *parent_group)
{
    setting_entry_t *e = action_entry(list, info, group, subgroup, parent_group);
    if (!e)
        return false;
    // The texts are set directly and not through message_texts, so label_msg and text_msg remain 0
    // from the cleared slot.
    e->name = name;
    e->short_description = description;
    e->literal_texts = true;
    info->count++;
    return true;
}

// The start and end creators make room themselves.
static setting_entry_t *structural_slot(setting_entry_t **list, settings_list_info_t *info)
{
    if (!list || !*list || !info)
        return nullptr;
    // With count 4 and capacity 4 the array grows to 8 and slot 4 is handed out. Growing may move
    // the array, which is why the list is passed by address. A negative count skips the growth and
    // is then refused by next_slot.
    if (info->count >= 0 && static_cast<uint32_t>(info->count) >= info->capacity &&
        !settings_list_grow(list, info))
        return nullptr;
    return next_slot(list, info);
}

// Opens a group with a marker entry and fills in the caller's group structure, which is then
// passed to the creators of the entries inside it.
bool settings_list_start_group(setting_entry_t **list, settings_list_info_t *info,
                               setting_group_info_t *group, const char *name,
                               const char *parent_group)
{
    // Done before the slot is requested, so the structure carries the name even if the marker
    // could not be added.
    if (group)
        group->name = name;
    setting_entry_t *e = structural_slot(list, info);
    if (!e)
        return false;
    // The name doubles as the description because found() rejects entries whose description is
    // empty; without it a lookup of the group's name would return null.
    common_fields(e, SETTING_TYPE_GROUP, name, name, nullptr, nullptr, parent_group);
    e->get_string_representation = setting_action_get_string;
    info->count++;
    return true;
}

// Works like settings_list_start_group, except that the marker also records the enclosing group.
// The group must have been started first, since its name is read from the structure filled there.
bool settings_list_start_subgroup(setting_entry_t **list, settings_list_info_t *info,
                                  const char *name, const setting_group_info_t *group,
                                  setting_subgroup_info_t *subgroup, const char *parent_group)
{
    if (subgroup)
        subgroup->name = name;
    setting_entry_t *e = structural_slot(list, info);
    if (!e)
        return false;
    common_fields(e, SETTING_TYPE_SUBGROUP, name, name, group, nullptr, parent_group);
    e->get_string_representation = setting_action_get_string;
    info->count++;
    return true;
}

static bool end_entry(setting_entry_t **list, settings_list_info_t *info, uint32_t type,
                      const char *parent_group)
{
    setting_entry_t *e = structural_slot(list, info);
    if (!e)
        return false;
    common_fields(e, type, "", "", nullptr, nullptr, parent_group);
    // common_fields leaves null when no group or subgroup is given; the end markers hold strings
    // in both fields instead.
    e->group = "";
    e->subgroup = "";
    e->get_string_representation = setting_action_get_string;
    info->count++;
    return true;
}

bool settings_list_end_group(setting_entry_t **list, settings_list_info_t *info,
                             const char *parent_group)
{
    return end_entry(list, info, SETTING_TYPE_END_GROUP, parent_group);
}

bool settings_list_end_subgroup(setting_entry_t **list, settings_list_info_t *info,
                                const char *parent_group)
{
    return end_entry(list, info, SETTING_TYPE_END_SUBGROUP, parent_group);
}

// ---- Adjusters of the last entry -------------------------------------------------------------

void settings_list_set_range(setting_entry_t *list, const settings_list_info_t *info, float min,
                             float max, float step, bool enforce_min, bool enforce_max)
{
    setting_entry_t *e = last_entry(list, info);
    if (!e)
        return;
    // Widening keeps the value of the float exactly, including its rounding: a minimum of 0.1f
    // becomes about 0.100000001, not the double 0.1.
    e->min = static_cast<double>(min);
    e->max = static_cast<double>(max);
    e->step = step;
    e->enforce_min = enforce_min;
    e->enforce_max = enforce_max;
    e->flags |= SETTING_FLAG_HAS_RANGE;
}

// Turns the input flag into handlers and ignores every other bit of the mask. It does not store
// the mask; settings_list_add_bool and settings_list_add_flags do that separately.
void settings_list_apply_flags(setting_entry_t *list, const settings_list_info_t *info,
                               uint64_t mask)
{
    setting_entry_t *e = last_entry(list, info);
    if (!e || !(mask & SETTING_FLAG_ALLOW_INPUT))
        return;
    e->action_ok = setting_action_ok_input;
    e->action_select = setting_action_ok_input;
    // All types get the input handler for OK and select. Numeric types keep their own start
    // handler, while a string gets one that clears it, as its creator sets none.
    switch (e->type)
    {
        case SETTING_TYPE_UINT:
        case SETTING_TYPE_SIZE:
        case SETTING_TYPE_HEX:
            e->action_cancel = nullptr;
            break;
        case SETTING_TYPE_STRING:
            e->action_start = setting_string_action_clear;
            e->action_cancel = nullptr;
            break;
        default:
            break;
    }
}

// The two masks are independent. A bit in set_mask is recorded without touching the handlers, and
// a bit in apply_mask takes effect without being recorded, so SETTING_FLAG_ALLOW_INPUT has to be
// in both to do both.
void settings_list_add_flags(setting_entry_t *list, const settings_list_info_t *info,
                             uint64_t set_mask, uint64_t apply_mask)
{
    setting_entry_t *e = last_entry(list, info);
    if (!e)
        return;
    e->flags |= set_mask;
    settings_list_apply_flags(list, info, apply_mask);
}

// ---- Lookup index ----------------------------------------------------------------------------
// The list a menu holds is built once and its names and ids never change until it is freed, so
// settings_list_new leaves a hash index of the first lookable entry per name and per label id
// beside it. Lookups on any other list walk it. A hit is checked against the entry itself.

namespace
{
// Two open-addressed hash tables of equal size over one list. They store positions, not pointers,
// and rely on the entries staying where they are.
struct lookup_index_t
{
    // The list the tables describe, or null when there is no usable index. Lookups compare their
    // list with this address before they touch the tables.
    const setting_entry_t *list = nullptr;
    // Table size minus one. The size is a power of two, so masking a hash gives a slot number.
    uint32_t mask = 0;
    std::vector<uint32_t> by_name; // entry index + 1, 0 for an empty slot
    std::vector<uint32_t> by_id;
};

// There is a single index for the whole program, created on first use. Building it for another
// list replaces it, and lookups on the earlier list then fall back to walking.
lookup_index_t &lookup_index(void)
{
    static lookup_index_t value;
    return value;
}

uint32_t name_hash(const char *s)
{
    uint32_t h = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended where char is signed. The
    // multiplication is meant to wrap, which is well defined for unsigned values.
    for (; *s; s++)
        h = (h ^ static_cast<unsigned char>(*s)) * 16777619u;
    return h;
}

// The multiplier is odd, so modulo a power of two the product is one-to-one: ids that differ in
// their low bits, such as consecutive ones, start in different slots.
uint32_t id_hash(uint32_t id)
{
    return id * 2654435761u;
}

// Relies on the order of the type constants: a type placed after SETTING_TYPE_GROUP is left out of
// lookups. The index build and the list walks both use this test, so they give the same answers.
bool lookable(const setting_entry_t *e)
{
    return e->type <= SETTING_TYPE_GROUP;
}

// The slot of a table that holds the entry `same` accepts, or the empty slot where it would go.
// The table is never more than half full, so the probe ends.
template <typename Same>
uint32_t *index_slot(std::vector<uint32_t> &table, const setting_entry_t *list, uint32_t hash,
                     Same same)
{
    // Linear probing with wrap-around: with a mask of 63, slot 63 is followed by (63 + 1) & 63 =
    // 0. The mask must already be set for the current tables, and stored entries are never removed
    // one by one, so an empty slot proves that the key is absent.
    for (uint32_t h = hash & lookup_index().mask;; h = (h + 1) & lookup_index().mask)
    {
        uint32_t *slot = &table[h];
        // Slots hold the entry index plus one, so entry 0 is stored as 1 and 0 remains free to
        // mean empty.
        if (*slot == 0 || same(&list[*slot - 1]))
            return slot;
    }
}
} // namespace

// Does nothing unless the index belongs to this list, so freeing some other list leaves the index
// usable.
static void lookup_index_drop(const setting_entry_t *list)
{
    if (lookup_index().list != list)
        return;
    lookup_index().list = nullptr;
    lookup_index().by_name.clear();
    lookup_index().by_id.clear();
}

// Needs a list that ends with a SETTING_TYPE_NONE entry and will not move any more. On lack of
// memory it gives up quietly: lookups then walk the list and find the same entries, only more
// slowly.
static void lookup_index_build(const setting_entry_t *list)
{
    // Passing the index's own list always matches, so this discards whatever was indexed before.
    lookup_index_drop(lookup_index().list);
    size_t count = 0;
    while (list[count].type != SETTING_TYPE_NONE)
        count++;
    uint32_t slots = 64;
    // Keeps the tables at most half full: 100 entries need 200 slots, so 64 doubles to 128 and
    // then 256, giving a mask of 255.
    while (slots < count * 2)
        slots *= 2;
    try
    {
        lookup_index().by_name.assign(slots, 0);
        lookup_index().by_id.assign(slots, 0);
    }
    catch (const std::bad_alloc &)
    {
        // The first table may have been allocated before the second one failed; this empties both.
        // The list pointer is still null, so no lookup uses them.
        lookup_index_drop(lookup_index().list);
        return;
    }
    // index_slot reads the mask, so it has to be set before the first insertion.
    lookup_index().mask = slots - 1;
    for (size_t i = 0; i < count; i++)
    {
        const setting_entry_t *e = &list[i];
        if (!lookable(e))
            continue;
        // An earlier entry of the same name or id keeps its slot: lookups answer the first one.
        if (e->name)
        {
            uint32_t *slot = index_slot(lookup_index().by_name, list, name_hash(e->name),
                                        [e](const setting_entry_t *o)
                                        { return std::strcmp(o->name, e->name) == 0; });
            if (*slot == 0)
                *slot = static_cast<uint32_t>(i + 1);
        }
        // Id 0 means the entry has no message label. Such entries are left out, in line with
        // settings_list_find_msg_id, which refuses 0.
        if (e->label_msg)
        {
            uint32_t *slot =
                index_slot(lookup_index().by_id, list, id_hash(e->label_msg),
                           [e](const setting_entry_t *o) { return o->label_msg == e->label_msg; });
            if (*slot == 0)
                *slot = static_cast<uint32_t>(i + 1);
        }
    }
    // Set last, so the index counts as valid only once both tables are filled.
    lookup_index().list = list;
}

// ---- The whole list --------------------------------------------------------------------------

setting_entry_t *settings_list_new(settings_list_info_t *info)
{
    // The caller chooses the starting capacity and must make it at least 1. The count is not reset
    // here, so it has to be right on entry as well.
    if (!info || info->capacity == 0)
        return nullptr;
    setting_entry_t *list = entries_realloc(nullptr, info->capacity);
    if (!list)
        return nullptr;
    std::memset(list, 0, static_cast<size_t>(info->capacity) * sizeof(*list));

    const char *root = msg_text_get(MSG_ID_KEY_MAIN_MENU);
    settings_t *settings = host_settings();
    frontend_globals_t *globals = &frontend_state_get_ptr()->globals;
    // Groups are appended in ascending number. The order matters beyond display: where two entries
    // share a name or label id, lookups answer the one added first.
    for (unsigned g = SETTINGS_GROUP_MAIN_MENU; g <= SETTINGS_GROUP_LAST; g++)
        if (g != SETTINGS_GROUP_UNUSED_25)
            settings_catalogue_append(settings, globals, g, &list, info, root);

    // The terminator needs a slot of its own: with 512 entries in an array of 512, the array has
    // to grow before it can be written.
    if (info->count < 0 ||
        (static_cast<uint32_t>(info->count) >= info->capacity && !settings_list_grow(&list, info)))
    {
        settings_list_free(list);
        std::free(list);
        return nullptr;
    }
    // An all-zero entry ends the list, since its type is what the walks stop at. It is included in
    // count, so a list of 300 settings leaves here with a count of 301.
    std::memset(&list[info->count], 0, sizeof(setting_entry_t));
    info->count++;

    // Gives back the unused room. This may move the array, so the index, which remembers the
    // address, is built only afterwards.
    setting_entry_t *shrunk = entries_realloc(list, static_cast<uint64_t>(info->count));
    if (!shrunk)
    {
        // The failed realloc left the old array intact and already terminated, so the walk over
        // its strings ends properly before the array itself is freed.
        settings_list_free(list);
        std::free(list);
        return nullptr;
    }
    // The finished list is exactly full, so creators that use next_slot directly refuse to add to
    // it.
    info->capacity = static_cast<uint32_t>(info->count);
    lookup_index_build(shrunk);
    return shrunk;
}

// Releases the strings the entries own but not the array, which the caller frees afterwards, as
// settings_list_new does on failure. The list must be terminated. Released pointers are nulled, so
// a second call on the same array does no harm.
void settings_list_free(setting_entry_t *list)
{
    if (!list)
        return;
    // Must come before the strings go, because name lookups compare against them through the
    // index. It also keeps a later list that happens to get the same address from being answered
    // out of old tables.
    lookup_index_drop(list);
    for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
    {
        if (e->free_flags & SETTING_FREE_VALUES)
        {
            std::free(const_cast<char *>(e->values));
            e->values = nullptr;
        }
        if (e->free_flags & SETTING_FREE_NAME)
        {
            std::free(const_cast<char *>(e->name));
            e->name = nullptr;
        }
        if (e->free_flags & SETTING_FREE_SHORT_DESCRIPTION)
        {
            std::free(const_cast<char *>(e->short_description));
            e->short_description = nullptr;
        }
    }
}

// Last step of both lookups. It refuses an entry without a description and runs the read handler
// on the others, so a lookup is not a pure query: it can change the entry it returns.
static setting_entry_t *found(setting_entry_t *e)
{
    if (!e->short_description || !*e->short_description)
        return nullptr;
    if (e->read_handler)
        e->read_handler(e);
    return e;
}

setting_entry_t *settings_list_find_name(setting_entry_t *list, const char *name)
{
    if (!list || !name)
        return nullptr;
    if (lookup_index().list == list)
    {
        // The comparison needs no null check, since entries without a name were never put into
        // this table. A result of 0 means the probe ended at an empty slot, so the name is not in
        // the list.
        uint32_t slot = *index_slot(lookup_index().by_name, list, name_hash(name),
                                    [name](const setting_entry_t *o)
                                    { return std::strcmp(o->name, name) == 0; });
        return slot ? found(&list[slot - 1]) : nullptr;
    }
    for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
        if (lookable(e) && e->name && std::strcmp(e->name, name) == 0)
            return found(e);
    return nullptr;
}

setting_entry_t *settings_list_find_msg_id(setting_entry_t *list, uint32_t id)
{
    // Entries with literal texts have a label id of 0, so without this check a search for 0 would
    // return an unrelated entry.
    if (!list || id == 0)
        return nullptr;
    if (lookup_index().list == list)
    {
        uint32_t slot = *index_slot(lookup_index().by_id, list, id_hash(id),
                                    [id](const setting_entry_t *o) { return o->label_msg == id; });
        return slot ? found(&list[slot - 1]) : nullptr;
    }
    for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
        if (lookable(e) && e->label_msg == id)
            return found(e);
    return nullptr;
}

// Asks the menu for its current list on every call instead of keeping the pointer, so a rebuilt
// list is picked up. The null it returns on failure is accepted by both find functions.
static setting_entry_t *menu_settings_list(void)
{
    setting_entry_t *list = nullptr;
    if (!menu_entries_request(MENU_ENTRIES_GET_SETTINGS_LIST, &list))
        return nullptr;
    return list;
}

setting_entry_t *setting_find_by_name(const char *name)
{
    return settings_list_find_name(menu_settings_list(), name);
}

setting_entry_t *setting_find_by_msg_id(uint32_t id)
{
    return settings_list_find_msg_id(menu_settings_list(), id);
}

// The text a setting shows in its entry's path: its own label text unless its texts are literal.
static const char *entry_path_text(const setting_entry_t *e)
{
    // Fetches the message by id at the time of the call and does not reuse the stored
    // short_description pointer. Null tells the caller that the entry has no message of its own to
    // show.
    return e->text_msg && !e->literal_texts ? msg_text_get(e->text_msg) : nullptr;
}

void menu_settings_install(void)
{
    // Static, so the pointer passed on stays valid for the rest of the program.
    static const menu_entry_setting_hooks hooks = {setting_find_by_msg_id, setting_find_by_name,
                                                   entry_path_text};
    menu_stack_set_setting_hooks(&hooks);
}

// ---- Actions ---------------------------------------------------------------------------------

static void browse_for_path(setting_entry_t *e, unsigned menu_type)
{
    menu_list_info_t info = {};
    // The browser receives copies, so releasing info cannot touch the strings of the entry. The
    // null tests are needed because strdup must not be given a null pointer.
    info.path = e->default_value.string ? strdup(e->default_value.string) : nullptr;
    info.label = e->name ? strdup(e->name) : nullptr;
    info.type = menu_type;
    info.directory_ptr = menu_state_get_ptr()->selection_ptr;
    info.list = menu_entries_get_selection_buf_ptr();
    menu_list_build_and_process(MENU_LIST_SETTING_PATH_BROWSER, &info, host_settings());
    menu_list_info_free(&info);
}

// Runs the entry's handler for a menu action and, if it returns 0, passes the change on through
// setting_notify_change. The result is 0 on success and otherwise -1, whatever other value the
// handler gave.
int setting_action_dispatch(setting_entry_t *e, unsigned menu_type, unsigned action)
{
    // Relies on the order of the type constants: types outside the span from SETTING_TYPE_ACTION
    // to SETTING_TYPE_BIND, such as group markers, take no actions.
    if (!e || e->type < SETTING_TYPE_ACTION || e->type > SETTING_TYPE_BIND)
        return -1;
    // Opening the browser does not count as handling the action. An entry straight from
    // settings_list_add_path has no OK handler, so the call still returns -1 and no change is
    // reported, as no path has been picked yet.
    if (e->type == SETTING_TYPE_PATH && action == MENU_ACTION_OK)
        browse_for_path(e, menu_type);

    size_t selection = menu_state_get_ptr()->selection_ptr;
    int ret = -1;
    bool handled = false;
    switch (action)
    {
        case MENU_ACTION_UP:
            // The assignment inside the condition is intended: handled records whether the entry
            // has a handler, which tells a missing handler from one that failed.
            if ((handled = e->action_up != nullptr))
                ret = e->action_up(e);
            break;
        case MENU_ACTION_DOWN:
            if ((handled = e->action_down != nullptr))
                ret = e->action_down(e);
            break;
        case MENU_ACTION_LEFT:
            if ((handled = e->action_left != nullptr))
                ret = e->action_left(e, selection, false);
            // These two requests are sent for left and right even when the entry has no handler or
            // the handler failed.
            menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_PATH, nullptr);
            menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_IMAGE, nullptr);
            break;
        case MENU_ACTION_RIGHT:
            if ((handled = e->action_right != nullptr))
                ret = e->action_right(e, selection, false);
            menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_PATH, nullptr);
            menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_IMAGE, nullptr);
            break;
        case MENU_ACTION_OK:
            if ((handled = e->action_ok != nullptr))
                ret = e->action_ok(e, selection, false);
            break;
        case MENU_ACTION_CANCEL:
            if ((handled = e->action_cancel != nullptr))
                ret = e->action_cancel(e);
            break;
        case MENU_ACTION_SELECT:
            if ((handled = e->action_select != nullptr))
                ret = e->action_select(e, selection, true);
            break;
        case MENU_ACTION_START:
            if ((handled = e->action_start != nullptr))
                ret = e->action_start(e);
            break;
        default:
            return -1;
    }
    if (!handled || ret != 0)
        return -1;
    return setting_notify_change(e);
}

// Reports a changed value to the entry's change handler. It can also be called directly by code
// that altered a value without a menu action.
int setting_notify_change(setting_entry_t *e)
{
    if (!e)
        return -1;
    // Read before the handler runs, so a handler that alters the entry's flags does not affect the
    // test below.
    uint64_t flags = e->flags;
    // Set before the change handler is called, so the handler can see that a command is pending
    // and may clear the mark itself.
    if (e->command)
        e->command_triggered = true;
    if (e->change_handler)
        e->change_handler(e);
    // For a command entry with this flag whose handler left the mark set, the mark is cleared and
    // -1 is returned, although the handler has run. If the handler cleared the mark, the result is
    // 0. Without the flag the mark stays set after the call.
    if ((flags & SETTING_FLAG_COMMAND_RESETS_VALUE) && e->command_triggered)
    {
        e->command_triggered = false;
        return -1;
    }
    return 0;
}
