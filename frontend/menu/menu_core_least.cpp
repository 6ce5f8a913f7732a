// The value list of the menu_driver setting.
#include "menu/menu_driver.h"
#include "host/drivers/drivers.h"

char *menu_driver_options_list(void)
{
    return driver_options_join(DRIVER_LIST_MENU);
}
