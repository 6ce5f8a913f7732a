// The scan action: a database scan of a browser file or folder, the thumbnail kind of a playlist
// entry, and clearing a bind or a remap.
#include <cstdlib>
#include <cstring>

#include <compat/strl.h>

#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/database/task_database.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Holds only the address of the shared table, which is a constant, so it does not depend on the
// order in which source files are initialised.
const unsigned *const k_remap_order = menu_cbs_remap_order;
// A compressed file (an archive) in the file browser.
constexpr unsigned k_type_compressed_file = 19;

// The folder the file browser shows, joined with the entry's path when it has one.
void browser_path(const char *path, char *out, size_t size)
{
    // The top of the menu stack is the page on screen, and its path is the folder shown. With no
    // stack or no path the result starts empty, and the entry's path is used alone.
    file_list *stack = menu_entries_get_menu_stack_ptr();
    const char *dir = stack && stack->size ? stack->list[stack->size - 1].path : nullptr;
    strlcpy(out, dir ? dir : "", size);
    if (path && *path)
    {
        if (*out)
        {
            size_t n = std::strlen(out);
            // Adds a separator only when the folder does not end in one, accepting both kinds:
            // "/a" with "b" gives "/a/b", and "/a/" gives the same. An empty entry path leaves the
            // folder itself, which lets a folder scan itself.
            if (out[n - 1] != '/' && out[n - 1] != '\\')
                strlcat(out, "/", size);
        }
        strlcat(out, path, size);
    }
}

// Queues the scan and returns; 0 therefore says nothing about what the scan finds. The flag tells
// the task whether the joined path is a folder or a single file.
int scan(const char *path, bool directory)
{
    const settings_t *settings = host_settings();
    if (!settings)
        return 0;
    char joined[4096];
    browser_path(path, joined, sizeof(joined));
    task_push_dbscan(settings->paths.playlist_directory, settings->paths.content_database_path,
                     joined, directory, settings->bools.show_hidden_files);
    return 0;
}

int entry_scan_file(const char *path, const char *, unsigned, size_t)
{
    return scan(path, false);
}

int entry_scan_directory(const char *path, const char *, unsigned, size_t)
{
    return scan(path, true);
}

int entry_scan_thumbnail_cycle(const char *, const char *, unsigned, size_t)
{
    settings_t *settings = host_settings();
    if (!settings)
        return -1;
    const char *ident = menu_driver_ident_get();
    // These two menu drivers are left out: the action reports success but changes no thumbnail
    // setting.
    if (ident && (std::strcmp(ident, "bitgui") == 0 || std::strcmp(ident, "ziva") == 0))
        return 0;
    settings->modified = true;
    uint32_t &right = settings->uints.menu_thumbnails;
    uint32_t &left = settings->uints.menu_left_thumbnails;
    // Steps the right thumbnail if it is on, otherwise the left one. Values run 1, 2, 3 and back
    // to 1, so cycling never switches the right one off; a left value of 0 becomes 1.
    if (right != 0)
        right = right >= 3 ? 1 : right + 1;
    else
        left = left >= 3 ? 1 : left + 1;
    menu_driver_request(MENU_REQ_UPDATE_THUMBNAIL_PATH, nullptr);
    menu_driver_request(MENU_REQ_UPDATE_THUMBNAIL_IMAGE, nullptr);
    return 0;
}

void clear_bind(unsigned user, unsigned bind)
{
    input_bind_t *binds = input_binds_get(user);
    if (!binds)
        return;
    input_bind_t &b = binds[bind];
    b.joyaxis = AXIS_NONE;
    b.joykey = NO_BTN;
    // The key is unmarked before it is zeroed, because the call needs the old key code to know
    // which one to release.
    input_key_set_bound(b.key, false);
    b.key = 0;
}

// The label's meaning depends on the open page, so the page's label is compared first with two
// known texts. On other pages the label is taken as a bind's base name and the first user's bind
// is cleared.
int entry_scan_input_bind(const char *, const char *label, unsigned type, size_t idx)
{
    const char *menu_label = menu_entries_get_label();
    settings_t *settings = host_settings();
    if (!menu_label || !label)
        return 0;
    if (std::strcmp(menu_label, msg_text_get(2110)) == 0)
    {
        // One user's controls: the label is the user, the position the button slot.
        unsigned user = (unsigned)std::strtoul(label, nullptr, 10);
        // Rows 2 to 25 are the 24 button slots, and the bound keeps idx - 2 within the order
        // table. The user counts from 0 here, unlike on the binds page below.
        if (!settings || user >= CONFIG_MAX_USERS || idx < 2 || idx > 25)
            return 0;
        unsigned slot = k_remap_order[idx - 2];
        if (menu_entry_type_in_family(type, ENTRY_TYPE_INPUT_DESC_BEGIN,
                                      ENTRY_TYPE_INPUT_DESC_WIDTH))
            settings->uints.input_remap_ids[user][slot] = 1024;
        else if (menu_entry_type_in_family(type, ENTRY_TYPE_INPUT_DESC_KBD_BEGIN,
                                           ENTRY_TYPE_INPUT_DESC_KBD_WIDTH))
            settings->uints.input_keymapper_ids[user][slot] = 0;
        return 0;
    }
    if (std::strcmp(menu_label, msg_text_get(2244)) == 0)
    {
        // One user's binds: the user is counted from 1 from the label's second character.
        if (!label[0])
            return 0;
        // Skips the first character, so a label ending in 3 after one leading character means user
        // 3, whose binds are at index 2. Text that is not a number parses as 0 and is refused.
        unsigned user = (unsigned)std::strtoul(label + 1, nullptr, 10);
        if (user < 1 || user > CONFIG_MAX_USERS || idx < 7)
            return 0;
        size_t bind = idx - 7;
        // The first 24 rows are shown in the remap order and translated back, while later rows map
        // directly. Row 7 gives bind 0, which becomes 4; row 31 gives 24 and stays 24; row 86
        // gives 79 and is refused.
        if (bind < 24)
            bind = k_remap_order[bind];
        if (bind >= 79)
            return 0;
        clear_bind(user - 1, (unsigned)bind);
        return 0;
    }
    for (unsigned i = 0; i < 79; i++)
    {
        const char *base = input_bind_desc_get_base_name(i);
        if (base && std::strcmp(base, label) == 0)
        {
            clear_bind(0, i);
            break;
        }
    }
    return 0;
}
} // namespace

bool menu_cb_reset_horizontal_list(void)
{
    menu_env_request_t request{nullptr, MENU_ENV_RESET_HORIZONTAL_LIST};
    return menu_driver_request(MENU_REQ_ENVIRONMENT, &request);
}

// Chooses the scan action of an entry. The result does not tell whether one was set, since the
// type matches return -1 too; cb_scan does, and it is cleared first so that a reused entry keeps
// no old action.
int menu_entry_bind_scan(menu_entry_callbacks_t *cbs, unsigned type)
{
    if (!cbs)
        return -1;
    cbs->cb_scan = nullptr;
    const setting_entry_t *setting = (const setting_entry_t *)cbs->setting;
    // A bind setting is decided before the type, so its clear action wins even if its type number
    // matches a case below.
    if (setting && setting->type == SETTING_TYPE_BIND)
    {
        cbs->cb_scan = entry_scan_input_bind;
        return 0;
    }
    switch (type)
    {
        case ENTRY_TYPE_PLAIN:
        case k_type_compressed_file:
            cbs->cb_scan = entry_scan_file;
            return -1;
        case ENTRY_TYPE_DIRECTORY:
            cbs->cb_scan = entry_scan_directory;
            return -1;
        case ENTRY_TYPE_PLAYLIST_ENTRY:
            cbs->cb_scan = entry_scan_thumbnail_cycle;
            return -1;
        default:
            break;
    }
    if (menu_entry_type_in_family(type, ENTRY_TYPE_INPUT_DESC_BEGIN, ENTRY_TYPE_INPUT_DESC_WIDTH) ||
        menu_entry_type_in_family(type, ENTRY_TYPE_INPUT_DESC_KBD_BEGIN,
                                  ENTRY_TYPE_INPUT_DESC_KBD_WIDTH))
        cbs->cb_scan = entry_scan_input_bind;
    return -1;
}
