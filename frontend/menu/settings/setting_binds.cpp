// Handlers of input bind entries: value text, reset of one bind or of all of a user's binds,
// capture start and the controller-profile save.
#include "menu/settings/setting_entry.h"

#include <cstdio>
#include <cstring>

#include "configuration/configuration.h"
#include "input/input_binds.h"
#include "menu/menu_driver.h"
#include "messages/messages.h"
#include "quorvane/osd_msg.h"

void setting_bind_copy(input_bind_t *dst, const input_bind_t *src)
{
    if (dst && src)
        std::memcpy(dst, src, sizeof(*dst));
}

static void bind_clear(input_bind_t *b)
{
    b->joyaxis = AXIS_NONE;
    b->joykey = NO_BTN;
    b->mbutton = NO_BTN;
}

const input_bind_t *setting_bind_default(unsigned user, unsigned bind)
{
    // Every bind of the tree's bind layer starts unbound.
    static input_bind_t defaults[CONFIG_BINDS_PER_USER];
    static bool made = false;
    if (!made)
    {
        for (unsigned i = 0; i < CONFIG_BINDS_PER_USER; i++)
        {
            defaults[i] = {};
            defaults[i].valid = true;
            defaults[i].id = static_cast<uint16_t>(i);
            bind_clear(&defaults[i]);
        }
        made = true;
    }
    (void)user;
    return bind < CONFIG_BINDS_PER_USER ? &defaults[bind] : nullptr;
}

unsigned setting_bind_desc_count(void)
{
    return CONFIG_BINDS_PER_USER;
}

bool setting_bind_desc_is_hotkey(unsigned bind)
{
    // The tree's bind layer keeps only the user binds.
    return bind >= CONFIG_BINDS_PER_USER;
}

const char *setting_bind_desc_base(unsigned bind)
{
    return bind < CONFIG_BINDS_PER_USER ? input_bind_desc_get_base_name(bind) : "";
}

const char *setting_bind_desc_label(unsigned bind)
{
    return setting_bind_desc_base(bind);
}

input_bind_t *setting_bind_of_user(unsigned user, unsigned bind)
{
    input_bind_t *binds = input_binds_get(user);
    return binds && bind < CONFIG_BINDS_PER_USER ? &binds[bind] : nullptr;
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
    bind_clear(e->value.keybind);
    return 0;
}

int setting_bind_defaults_action_ok(setting_entry_t *e, size_t, bool)
{
    if (!e)
        return -1;
    input_bind_t *binds = input_binds_get(e->index_offset);
    if (!binds)
        return -1;
    for (unsigned i = 0; i < 24; i++)
        bind_clear(&binds[i]);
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
    bool saved = dev && dev->name[0] && config_save_autoconfig_profile(dev->name, e->index_offset);
    osd_msg_push(msg_text_get(saved ? MSG_ID_AUTOCONFIG_SAVED : MSG_ID_AUTOCONFIG_SAVE_FAILED), 1, 100, true,
                 nullptr, 0, 0);
    return 0;
}
