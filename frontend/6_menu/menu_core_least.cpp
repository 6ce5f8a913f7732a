// The value list of the menu_driver setting.
#include "5_host/drivers/drivers.h"
#include "6_menu/menu_driver.h"

char *menu_driver_options_list(void)
{
    return driver_options_join(DRIVER_LIST_MENU);
}
