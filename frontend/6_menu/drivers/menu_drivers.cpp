// The menu drivers of this frontend (the driver list, in its order, and the lookup of the one the
// settings name), and what the host asks of them: the folders they own (for its paths), how their
// entries show play time and the width of the frame shown under them without content.
#include <cstring>
#include <string>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/runtime_log.h"
#include "3_core/builtin_cores.h"
#include "5_host/drivers/drivers.h"
#include "6_menu/drivers/bitgui/bitgui.h"
#include "6_menu/drivers/menu_driver_paths.h"
#include "6_menu/drivers/vev/vev.h"
#include "6_menu/drivers/ziva/ziva.h"
#include "6_menu/drivers/zuviv/zuviv.h"
#include "6_menu/menu_driver.h"

const menu_driver_t *const menu_drivers[] = {&menu_driver_ziva,   &menu_driver_zuviv,
                                             &menu_driver_bitgui, &menu_driver_vev,
                                             &menu_driver_null,   nullptr};

// The driver the settings name; a default presentation that draws nothing resolves to the
// pixel menu.
const menu_driver_t *menu_driver_find_driver(const settings_t *settings, bool verbose)
{
    const char *ident = settings ? settings->arrays.menu_driver : "";
    int i = driver_find_index("menu_driver", ident);
    if (i >= 0)
    {
        const menu_driver_t *d =
            (const menu_driver_t *)driver_find_handle("menu_driver", i, nullptr, 0);
        // The default presentation draws nothing yet: the default resolves to the pixel menu,
        // which does. A presentation chosen by name is kept.
        if (d && !d->render && !d->frame && std::strcmp(ident, config_get_default_menu()) == 0)
            return &menu_driver_bitgui;
        return d;
    }
    if (verbose)
    {
        log_warn("Couldn't find any %s named \"%s\"\n", "menu driver", ident);
        log_output("Available %ss are:\n", "menu driver");
        char buf[256];
        for (int d = 0; driver_find_handle("menu_driver", d, buf, sizeof(buf)); d++)
            log_output("\t%s\n", buf);
        log_warn("Going to default to first %s...\n", "menu driver");
    }
    return (const menu_driver_t *)driver_find_handle("menu_driver", 0, nullptr, 0);
}

namespace
{
// What the host asks of a menu driver: the folders it owns, and whether its entries show a play
// time where none is logged.
struct driver_traits
{
    const menu_driver_t *driver;
    bool (*special_path)(std::string &out, unsigned kind);
    bool runtime_shown_always;
};

const driver_traits g_driver_traits[] = {{&menu_driver_ziva, ziva_special_path, true},
                                         {&menu_driver_zuviv, zuviv_special_path, true},
                                         {&menu_driver_bitgui, bitgui_special_path, false},
                                         {&menu_driver_vev, vev_special_path, false}};

// The sounds (16) and icons (17) folders are those of the menu driver the settings name (a driver
// without icons of its own has none); every other kind belongs to one driver.
bool menu_drivers_special_path(std::string &out, unsigned kind)
{
    if (kind == 16 || kind == 17)
    {
        const char *ident = host_settings()->arrays.menu_driver;
        for (const driver_traits &d : g_driver_traits)
            if (std::strcmp(d.driver->ident, ident) == 0)
                return d.special_path(out, kind);
        if (kind == 16)
            return false;
        out.clear();
        return true;
    }
    for (const driver_traits &d : g_driver_traits)
        if (d.special_path(out, kind))
            return true;
    return false;
}

// The driver in use (none while the menu is down).
bool menu_drivers_runtime_shown_always(void)
{
    const char *ident = menu_driver_ident_get();
    if (!ident)
        return false;
    for (const driver_traits &d : g_driver_traits)
        if (std::strcmp(d.driver->ident, ident) == 0)
            return d.runtime_shown_always;
    return false;
}

// The driver the settings name, as the dummy core starts before the menu does.
unsigned menu_drivers_idle_frame_width(void)
{
    const settings_t *settings = host_settings();
    for (const menu_driver_t *const *d = menu_drivers; *d; d++)
        if (std::strcmp((*d)->ident, settings->arrays.menu_driver) == 0)
            return (*d)->idle_frame_width ? (*d)->idle_frame_width(settings) : 0;
    return 0;
}

} // namespace

void menu_drivers_install(void)
{
    app_special_set_provider(menu_drivers_special_path);
    runtime_log_set_shown_always_query(menu_drivers_runtime_shown_always);
    builtin_core_set_frame_width_query(menu_drivers_idle_frame_width);
}
