// Handlers of input bind entries: value text, reset of one bind or of all of a user's binds,
// capture start and the controller-profile save.
#include "6_menu/settings/setting_entry.h"

#include <cstdio>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/osd_msg.h"
#include "6_menu/menu_bind_state.h"
#include "6_menu/menu_driver.h"

// Gives bind entries their text, defaults and actions on top of the per-user bind tables. The
// lookups turn a missing table or an index out of range into null or an empty string, and the
// actions build on them. An entry's index_offset picks the user, and its bind_type, counted from
// SETTING_BIND_TYPE_FIRST, picks the bind.
void setting_bind_copy(input_bind_t *dst, const input_bind_t *src)
{
    if (dst && src)
        std::memcpy(dst, src, sizeof(*dst));
}

// Points into the defaults table itself, so the result is read-only and must be tested for null.
const input_bind_t *setting_bind_default(unsigned user, unsigned bind)
{
    const input_bind_t *table = input_binds_defaults(user);
    return table && bind < INPUT_BIND_COUNT ? &table[bind] : nullptr;
}

unsigned setting_bind_desc_count(void)
{
    return INPUT_BIND_COUNT;
}

bool setting_bind_desc_is_hotkey(unsigned bind)
{
    return bind < INPUT_BIND_COUNT && input_bind_desc_is_meta(bind);
}

const char *setting_bind_desc_base(unsigned bind)
{
    const char *base = bind < INPUT_BIND_COUNT ? input_bind_desc_get_base_name(bind) : nullptr;
    return base ? base : "";
}

const char *setting_bind_desc_label(unsigned bind)
{
    const char *label = bind < INPUT_BIND_COUNT ? input_bind_desc_get_label(bind) : nullptr;
    return label ? label : "";
}

input_bind_t *setting_bind_of_user(unsigned user, unsigned bind)
{
    input_bind_t *binds = input_binds_get(user);
    return binds && bind < INPUT_BIND_COUNT ? &binds[bind] : nullptr;
}

// The default key of a bind: the first user's table for user 0, the shared table for the others.
static unsigned default_key(unsigned user, unsigned bind)
{
    const input_bind_t *d = setting_bind_default(user, bind);
    return d ? d->key : 0;
}

void setting_bind_get_string(setting_entry_t *e, char *buf, size_t len)
{
    if (!e || !e->value.keybind || !buf || !len)
        return;
    input_bind_get_description(buf, e->value.keybind, nullptr, len);
}

int setting_bind_action_start(setting_entry_t *e)
{
    if (!e || !e->value.keybind)
        return -1;
    input_bind_t *b = e->value.keybind;
    // A type of FIRST + 5 gives bind 5. A type below FIRST gives INPUT_BIND_COUNT, which the
    // default lookup refuses, so the key becomes 0.
    unsigned bind = e->bind_type >= SETTING_BIND_TYPE_FIRST ? e->bind_type - SETTING_BIND_TYPE_FIRST
                                                            : INPUT_BIND_COUNT;
    b->joyaxis = AXIS_NONE;
    b->joykey = NO_BTN;
    // The old key must be unmarked before it is overwritten, or its bound mark would stay behind;
    // the new key is marked once it is in place.
    input_key_set_bound(b->key, false);
    b->key = default_key(e->index_offset, bind);
    b->mbutton = NO_BTN;
    input_key_set_bound(b->key, true);
    return 0;
}

int setting_bind_defaults_action_ok(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    input_bind_t *binds = input_binds_get(e->index_offset);
    if (!binds)
        return -1;
    menu_bind_state_t *capture = menu_bind_state_get_ptr();
    // The capture range covers the same 24 binds as the loop below, with last inclusive.
    capture->begin = SETTING_BIND_TYPE_FIRST;
    capture->last = SETTING_BIND_TYPE_FIRST + 23;
    for (unsigned i = 0; i < 24; i++)
    {
        binds[i].key = default_key(e->index_offset, i);
        binds[i].mbutton = NO_BTN;
        binds[i].joyaxis = AXIS_NONE;
        binds[i].joykey = NO_BTN;
    }
    return 0;
}

int setting_bind_defaults_action_start(setting_entry_t *e)
{
    return setting_bind_defaults_action_ok(e, 0, false);
}

int setting_bind_save_autoconfig_action_ok(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    const input_device_info_t *dev = input_device_info_get(e->index_offset);
    // A missing device or an empty name stops the chain before any save is tried and counts as a
    // failure.
    bool saved = dev && dev->name[0] && config_save_autoconfig_profile(dev->name, e->index_offset);
    osd_msg_push(msg_text_get(saved ? MSG_ID_AUTOCONFIG_SAVED : MSG_ID_AUTOCONFIG_SAVE_FAILED), 1,
                 100, true, nullptr, 0, 0);
    // Success is returned even when saving failed; the user learns the outcome from the message
    // alone.
    return 0;
}
