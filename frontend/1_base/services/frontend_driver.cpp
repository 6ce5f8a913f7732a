#include "1_base/services/frontend_driver.h"

static const frontend_driver_t *g_frontend_driver;

const frontend_driver_t *frontend_driver_get(void)
{
    return g_frontend_driver;
}

void frontend_driver_set(const frontend_driver_t *driver)
{
    g_frontend_driver = driver;
}
