// The menu drivers of this frontend (the driver list, in its order), and the provider of the
// folders they own that the host's paths ask for.
#include <cstring>
#include <string>

#include "menu/drivers/bitgui.h"
#include "menu/drivers/menu_driver_paths.h"
#include "menu/drivers/vev.h"
#include "menu/drivers/ziva/ziva.h"
#include "menu/drivers/zuviv.h"
#include "menu/menu_driver.h"
#include "host/services/host_config.h"
#include "host/services/paths.h"

const menu_driver_t *const menu_drivers[] = {&menu_driver_ziva, &menu_driver_zuviv, &menu_driver_bitgui,
                                             &menu_driver_vev, &menu_driver_null, nullptr};

namespace
{
struct driver_paths
{
    const menu_driver_t *driver;
    bool (*special_path)(std::string &out, unsigned kind);
};

const driver_paths g_driver_paths[] = {{&menu_driver_ziva, ziva_special_path},
                                       {&menu_driver_zuviv, zuviv_special_path},
                                       {&menu_driver_bitgui, bitgui_special_path},
                                       {&menu_driver_vev, vev_special_path}};

// The sounds (16) and icons (17) folders are those of the menu driver the settings name (a driver
// without icons of its own has none); every other kind belongs to one driver.
bool menu_drivers_special_path(std::string &out, unsigned kind)
{
    if (kind == 16 || kind == 17)
    {
        const char *ident = host_settings()->arrays.menu_driver;
        for (const driver_paths &d : g_driver_paths)
            if (std::strcmp(d.driver->ident, ident) == 0)
                return d.special_path(out, kind);
        if (kind == 16)
            return false;
        out.clear();
        return true;
    }
    for (const driver_paths &d : g_driver_paths)
        if (d.special_path(out, kind))
            return true;
    return false;
}

const bool g_provider_registered = (app_special_set_provider(menu_drivers_special_path), true);
} // namespace
