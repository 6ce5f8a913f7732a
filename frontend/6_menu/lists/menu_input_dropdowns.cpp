// The input drop-downs: the device type and device index of a port, the core function a pad
// button is remapped to, and the key a keyboard key is remapped to. The item in force is checked
// and selected.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vantric.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
struct key_row
{
    unsigned code;
    const char *name;
};

// In table order; the menu lists and the keyboard remap value texts read it.
const key_row k_keys[] = {{0, "Unmapped"},
                          {8, "Backspace"},
                          {9, "Tab"},
                          {12, "Clear"},
                          {13, "Return"},
                          {19, "Pause"},
                          {27, "Escape"},
                          {32, "Space"},
                          {33, "!"},
                          {34, "\""},
                          {35, "#"},
                          {36, "$"},
                          {38, "&"},
                          {39, "'"},
                          {40, "("},
                          {41, ")"},
                          {42, "*"},
                          {43, "+"},
                          {44, ","},
                          {45, "-"},
                          {46, "."},
                          {47, "/"},
                          {48, "0"},
                          {49, "1"},
                          {50, "2"},
                          {51, "3"},
                          {52, "4"},
                          {53, "5"},
                          {54, "6"},
                          {55, "7"},
                          {56, "8"},
                          {57, "9"},
                          {58, ":"},
                          {59, ";"},
                          {60, "<"},
                          {61, "="},
                          {62, ">"},
                          {63, "?"},
                          {64, "@"},
                          {91, "["},
                          {92, "\\"},
                          {93, "]"},
                          {94, "^"},
                          {95, "_"},
                          {96, "`"},
                          {97, "A"},
                          {98, "B"},
                          {99, "C"},
                          {100, "D"},
                          {101, "E"},
                          {102, "F"},
                          {103, "G"},
                          {104, "H"},
                          {105, "I"},
                          {106, "J"},
                          {107, "K"},
                          {108, "L"},
                          {109, "M"},
                          {110, "N"},
                          {111, "O"},
                          {112, "P"},
                          {113, "Q"},
                          {114, "R"},
                          {115, "S"},
                          {116, "T"},
                          {117, "U"},
                          {118, "V"},
                          {119, "W"},
                          {120, "X"},
                          {121, "Y"},
                          {122, "Z"},
                          {127, "Delete"},
                          {256, "Numpad 0"},
                          {257, "Numpad 1"},
                          {258, "Numpad 2"},
                          {259, "Numpad 3"},
                          {260, "Numpad 4"},
                          {261, "Numpad 5"},
                          {262, "Numpad 6"},
                          {263, "Numpad 7"},
                          {264, "Numpad 8"},
                          {265, "Numpad 9"},
                          {266, "Numpad ."},
                          {267, "Numpad /"},
                          {268, "Numpad *"},
                          {269, "Numpad -"},
                          {270, "Numpad +"},
                          {271, "Numpad Enter"},
                          {272, "Numpad ="},
                          {273, "Up"},
                          {274, "Down"},
                          {275, "Right"},
                          {276, "Left"},
                          {277, "Insert"},
                          {278, "Home"},
                          {279, "End"},
                          {280, "Page Up"},
                          {281, "Page Down"},
                          {282, "F1"},
                          {283, "F2"},
                          {284, "F3"},
                          {285, "F4"},
                          {286, "F5"},
                          {287, "F6"},
                          {288, "F7"},
                          {289, "F8"},
                          {290, "F9"},
                          {291, "F10"},
                          {292, "F11"},
                          {293, "F12"},
                          {294, "F13"},
                          {295, "F14"},
                          {296, "F15"},
                          {300, "Num Lock"},
                          {301, "Caps Lock"},
                          {302, "Scroll Lock"},
                          {303, "Right Shift"},
                          {304, "Left Shift"},
                          {305, "Right Control"},
                          {306, "Left Control"},
                          {307, "Right Alt"},
                          {308, "Left Alt"},
                          {309, "Right Meta"},
                          {310, "Left Meta"},
                          {312, "Right Super"},
                          {311, "Left Super"},
                          {313, "Mode"},
                          {314, "Compose"},
                          {315, "Help"},
                          {316, "Print"},
                          {317, "Sys Req"},
                          {318, "Break"},
                          {319, "Menu"},
                          {320, "Power"},
                          {321, "\xE2\x82\xAC"},
                          {322, "Undo"},
                          {323, "OEM-102"}};

const unsigned k_remap_order[24] = {4,  5,  6,  7,  8,  0,  9,  1,  2,  3,  10, 11,
                                    12, 13, 14, 15, 19, 18, 17, 16, 23, 22, 21, 20};

struct dropdown
{
    file_list *list;
    int count = 0;
    bool checked = false;
    void add(const char *path, const char *label, uint32_t id, unsigned type, size_t entry_idx,
             bool current)
    {
        if (!menu_entries_append(list, path, label, id, type, 0, entry_idx))
            return;
        if (current && !checked)
            check(list->size - 1);
        count++;
    }
    void check(size_t i)
    {
        checked = true;
        auto *cbs = (menu_entry_callbacks_t *)list->list[i].actiondata;
        if (cbs)
            cbs->check_mark = true;
        menu_selection_set(i);
    }
    int finish()
    {
        if (count)
            return count;
        menu_list_append_fixed(list, "no_entries_to_display", "No Entries to Display",
                               ENTRY_TYPE_NONE);
        return 1;
    }
};

// The port of the setting named by the info's path; false for none or a port past 15.
bool port_of_setting(const menu_list_info_t *info, unsigned *port)
{
    setting_entry_t *s =
        info->path ? setting_find_by_msg_id((uint32_t)std::strtoul(info->path, nullptr, 10))
                   : nullptr;
    if (!s || s->index_offset >= 16)
        return false;
    *port = s->index_offset;
    return true;
}

// Port and slot of a remap entry type of the family at base.
bool port_and_slot(unsigned type, unsigned base, unsigned width, unsigned *port, unsigned *slot)
{
    uint32_t n = 0;
    if (!menu_entry_type_in_family(type, base, width, &n))
        return false;
    *port = n / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    *slot = n % ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    return *port < 16;
}
} // namespace

bool menu_input_key_row(size_t i, unsigned *code, const char **name)
{
    if (i >= sizeof(k_keys) / sizeof(k_keys[0]))
        return false;
    if (code)
        *code = k_keys[i].code;
    if (name)
        *name = k_keys[i].name;
    return true;
}

const char *menu_input_key_name(unsigned code)
{
    for (const key_row &k : k_keys)
        if (k.code == code)
            return k.name;
    return nullptr;
}

int menu_list_parse_dropdown_device_type(menu_list_info_t *info, settings_t *settings)
{
    dropdown d{info->list};
    unsigned port = 0;
    if (!port_of_setting(info, &port))
        return d.finish();
    const core_system_t *sys = core_system_get();
    const vexa_controller_info *ports = sys ? sys->controller_info : nullptr;
    unsigned nports = sys ? sys->num_controller_info : 0;
    const vexa_controller_info *mine = ports && port < nports ? &ports[port] : nullptr;
    unsigned ids[128];
    unsigned n = 0;
    if (!ports || !nports)
    {
        ids[n++] = VEXA_DEVICE_NONE;
        ids[n++] = VEXA_DEVICE_JOYPAD;
        ids[n++] = VEXA_DEVICE_ANALOG;
    }
    else
    {
        ids[n++] = VEXA_DEVICE_NONE;
        ids[n++] = VEXA_DEVICE_JOYPAD;
        for (unsigned i = 0; mine && mine->types && i < mine->num_types && n < 128; i++)
            if (mine->types[i].id >= 2)
                ids[n++] = mine->types[i].id;
    }
    unsigned current = settings->uints.input_vantric_device[port];
    for (unsigned i = 0; i < n; i++)
    {
        const char *name = nullptr;
        for (unsigned t = 0; mine && mine->types && t < mine->num_types; t++)
            if (mine->types[t].id == ids[i] && mine->types[t].desc)
                name = mine->types[t].desc;
        if (!name)
            name = ids[i] == VEXA_DEVICE_NONE     ? "None"
                   : ids[i] == VEXA_DEVICE_JOYPAD ? "VexaPad"
                   : ids[i] == VEXA_DEVICE_ANALOG ? "VexaPad with Analog"
                                                  : "Unknown";
        char label[16];
        std::snprintf(label, sizeof(label), "%u", ids[i]);
        d.add(name, label, 819, ENTRY_TYPE_DROPDOWN_INPUT_DEVICE_TYPE, i, ids[i] == current);
    }
    return d.finish();
}

int menu_list_parse_dropdown_device_index(menu_list_info_t *info, settings_t *settings)
{
    dropdown d{info->list};
    unsigned port = 0;
    if (!port_of_setting(info, &port))
        return d.finish();
    unsigned current = settings->uints.input_joypad_index[port];
    unsigned n = 0;
    while (n < 16)
    {
        const input_device_info_t *dev = input_device_info_get(n);
        if (!dev || !dev->name[0])
            break;
        n++;
    }
    for (int k = (int)n; k >= 0; k--)
    {
        std::string name;
        if ((unsigned)k == n)
            name = "Disabled";
        else
        {
            const input_device_info_t *dev = input_device_info_get((unsigned)k);
            name = dev->display_name[0] ? dev->display_name : dev->name;
            if (name.size() > 127)
                name.resize(127);
            if (dev->name_index != 0)
                name += " (#" + std::to_string((unsigned)dev->name_index) + ")";
        }
        char label[16];
        std::snprintf(label, sizeof(label), "%d", k);
        d.add(name.c_str(), label, 820, ENTRY_TYPE_DROPDOWN_INPUT_DEVICE_INDEX, (size_t)k,
              (unsigned)k == current);
    }
    if (!d.checked && d.count)
        d.check(0);
    return d.finish();
}

int menu_list_parse_dropdown_input_description(menu_list_info_t *info, settings_t *settings)
{
    dropdown d{info->list};
    unsigned port = 0, slot = 0;
    if (!port_and_slot(info->type, ENTRY_TYPE_INPUT_DESC_BEGIN, ENTRY_TYPE_INPUT_DESC_WIDTH, &port,
                       &slot))
        return d.finish();
    unsigned current = settings->uints.input_remap_ids[port][slot];
    if (current >= 36)
        current = 1024;
    const core_system_t *sys = core_system_get();
    char label[16];
    std::snprintf(label, sizeof(label), "%u", info->type);
    for (unsigned k = 0; k < 36; k++)
    {
        unsigned id = k < 24 ? k_remap_order[k] : k;
        const char *desc = sys && id < 36 ? sys->input_desc_text[port][id] : nullptr;
        if (!desc)
            continue;
        std::string text = desc;
        if (id >= 16)
            text += std::string(" ") + (id % 2 == 0 ? "+" : "-");
        d.add(text.c_str(), label, 990, ENTRY_TYPE_DROPDOWN_INPUT_DESCRIPTION, id, id == current);
    }
    d.add("---", label, 990, ENTRY_TYPE_DROPDOWN_INPUT_DESCRIPTION, 1024, true);
    return d.finish();
}

int menu_list_parse_dropdown_input_description_kbd(menu_list_info_t *info, settings_t *settings)
{
    dropdown d{info->list};
    unsigned port = 0, slot = 0;
    if (!port_and_slot(info->type, ENTRY_TYPE_INPUT_DESC_KBD_BEGIN, ENTRY_TYPE_INPUT_DESC_KBD_WIDTH,
                       &port, &slot))
        return d.finish();
    int32_t value = settings->uints.input_keymapper_ids[port][slot];
    unsigned current = value < 0 || value >= 8347 ? 0 : (unsigned)value;
    char label[16];
    std::snprintf(label, sizeof(label), "%u", info->type);
    for (const key_row &k : k_keys)
    {
        if (!k.name[0])
            continue;
        std::string text = k.code == 0 ? std::string("---") : std::string("Keyboard ") + k.name;
        d.add(text.c_str(), label, 991, ENTRY_TYPE_DROPDOWN_INPUT_DESCRIPTION_KBD, k.code,
              k.code == current);
    }
    return d.finish();
}
