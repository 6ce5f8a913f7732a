// Location, camera, Bluetooth and Wi-Fi: the null drivers and the interfaces cores reach them by.
#include "5_host/drivers/aux_drivers.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/core_records.h"
#include "1_base/services/osd_msg.h"
#include "5_host/drivers/drivers.h"

#include <log/log.h>

#include <cstddef>

namespace
{

int camera_dummy_handle;

void *camera_null_init(const char *, uint64_t, unsigned, unsigned)
{
    return &camera_dummy_handle;
}

void camera_null_free(void *) {}

// The null camera has no device: it never starts and never has a frame.
bool camera_null_start(void *)
{
    return false;
}

void camera_null_stop(void *) {}

bool camera_null_poll(void *, void *, void *)
{
    return false;
}

const location_driver_t location_null = {nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, "null"};
const camera_driver_t camera_null = {camera_null_init, camera_null_free, camera_null_start,
                                     camera_null_stop, camera_null_poll, "null"};

const wifi_driver_t wifi_null = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, "null"};

struct aux_state
{
    settings_t *settings;
    const location_driver_t *location;
    void *location_data;
    const camera_driver_t *camera;
    void *camera_data;
    bool bluetooth_active;
    const wifi_driver_t *wifi; // found by "wifi_driver" (request 6); null until then
    void *wifi_data;
    bool wifi_active;
    bool wifi_allowed;
};

aux_state aux;

// The class has one driver; a setting that names another falls back to it.
template <typename Driver>
const Driver *find_driver(const char *class_key, const char *class_name, const char *ident,
                          const Driver *only)
{
    if (driver_find_index(class_key, ident) < 0 && verbosity_is_enabled())
    {
        log_error("Couldn't find any %s named \"%s\"\n", class_name, ident ? ident : "");
        log_info("Available %ss are:\n", class_name);
        log_info("\t%s\n", only->ident);
        log_warn("Going to default to first %s...\n", class_name);
    }
    return only;
}

// The camera, when the core asked for one: the device the settings name, the core's buffer kinds
// and size (no setting overrides the size). The core hears of the start either way.
void camera_init(settings_t *settings)
{
    core_env_state *env = core_env_get();
    if (!env->camera_wanted || aux.camera_data)
        return;
    aux.camera =
        find_driver("camera_driver", "camera driver", settings->arrays.camera_driver, &camera_null);
    const char *device =
        settings->arrays.camera_device[0] ? settings->arrays.camera_device : nullptr;
    if (aux.camera->init)
        aux.camera_data =
            aux.camera->init(device, env->camera.caps, env->camera.width, env->camera.height);
    if (!aux.camera_data)
    {
        log_error("Failed to initialize camera driver. Will continue without camera.\n");
        env->camera_wanted = false;
    }
    if (env->camera.initialized)
        env->camera.initialized();
}

} // namespace

void aux_drivers_init(settings_t *settings, unsigned flags)
{
    aux.settings = settings;
    if ((flags & DRIVER_FLAG_LOCATION) && !aux.location)
        aux.location = find_driver("location_driver", "location driver",
                                   settings->arrays.location_driver, &location_null);
    if (flags & DRIVER_FLAG_CAMERA)
        camera_init(settings);
    if (flags & DRIVER_FLAG_WIFI)
        wifi_driver_ctl(10);
}

void aux_drivers_uninit(unsigned flags)
{
    if ((flags & DRIVER_FLAG_LOCATION) && aux.location)
    {
        if (aux.location_data && aux.location->free)
            aux.location->free(aux.location_data);
        aux.location_data = nullptr;
    }
    if ((flags & DRIVER_FLAG_CAMERA) && aux.camera && aux.camera_data)
    {
        // The core hears of the end only while it is bound: an unloaded core's callbacks are gone.
        const core_env_state *env = core_env_get();
        if (env->camera_wanted && env->camera.deinitialized)
            env->camera.deinitialized();
        if (aux.camera->free)
            aux.camera->free(aux.camera_data);
        aux.camera_data = nullptr;
    }
    if (flags & DRIVER_FLAG_WIFI)
        wifi_driver_ctl(2);
}

bool location_driver_start(void)
{
    if (!aux.location || !aux.location_data || !aux.location->start)
        return false;
    if (aux.settings && aux.settings->bools.location_allow)
        return aux.location->start(aux.location_data);
    osd_msg_push("Location is explicitly disabled.\n", 1, 180, true, nullptr, 0, 0);
    return false;
}

void location_driver_stop(void)
{
    if (aux.location && aux.location->stop && aux.location_data)
        aux.location->stop(aux.location_data);
}

void location_driver_set_interval(unsigned interval, unsigned distance)
{
    if (aux.location && aux.location->set_interval && aux.location_data)
        aux.location->set_interval(aux.location_data, interval, distance);
}

bool location_driver_get_position(double *lat, double *lon, double *horiz, double *vert)
{
    if (aux.location && aux.location->get_position && aux.location_data)
        return aux.location->get_position(aux.location_data, lat, lon, horiz, vert);
    *lat = *lon = *horiz = *vert = 0.0;
    return false;
}

// True only when a camera started: without a driver, with the null driver, or with the camera
// disallowed, none did.
bool camera_driver_start(void)
{
    if (!aux.camera || !aux.camera_data || !aux.camera->start)
        return false;
    if (aux.settings && aux.settings->bools.camera_allow)
        return aux.camera->start(aux.camera_data);
    osd_msg_push("Camera is explicitly disabled.\n", 1, 180, false, nullptr, 0, 0);
    return false;
}

bool camera_driver_poll(void *frame_raw_cb, void *frame_gl_cb)
{
    if (!aux.camera || !aux.camera->poll || !aux.camera_data)
        return false;
    return aux.camera->poll(aux.camera_data, frame_raw_cb, frame_gl_cb);
}

void camera_driver_stop(void)
{
    if (aux.camera && aux.camera->stop && aux.camera_data)
        aux.camera->stop(aux.camera_data);
}

// The null Bluetooth driver has no operations: every request answers false.
bool bluetooth_driver_ctl(unsigned request)
{
    switch (request)
    {
        case 1:
        case 2:
            aux.bluetooth_active = false;
            break;
        case 4:
            // No init operation: the class stays inactive.
            break;
        default:
            break;
    }
    return false;
}

// The Wi-Fi class: the driver "wifi_driver" names (the null driver, which has no operations, is the
// only one) and its data while initialised.
bool wifi_driver_ctl(unsigned request)
{
    switch (request)
    {
        case 1:
            aux.wifi_active = false;
            aux.wifi = nullptr;
            aux.wifi_data = nullptr;
            return false;
        case 2:
            if (aux.wifi_data && aux.wifi && aux.wifi->free)
                aux.wifi->free(aux.wifi_data);
            aux.wifi_data = nullptr;
            return false;
        case 3:
            aux.wifi_active = true;
            return false;
        case 4:
            aux.wifi_active = false;
            return false;
        case 5:
            return aux.wifi_active;
        case 6:
            aux.wifi =
                find_driver("wifi_driver", "wifi driver",
                            aux.settings ? aux.settings->arrays.wifi_driver : nullptr, &wifi_null);
            return false;
        case 8:
            if (aux.wifi && aux.wifi->stop && aux.wifi_data)
                aux.wifi->stop(aux.wifi_data);
            return false;
        case 9:
            return aux.wifi && aux.wifi_data && aux.wifi->start && aux.wifi_allowed &&
                   aux.wifi->start(aux.wifi_data);
        case 10:
            if (aux.wifi_data)
                return false;
            wifi_driver_ctl(6);
            if (!aux.wifi->init)
                return false;
            aux.wifi_data = aux.wifi->init();
            if (aux.wifi_data)
            {
                if (aux.wifi->enable)
                    aux.wifi->enable(aux.wifi_data,
                                     aux.settings && aux.settings->bools.wifi_enabled);
            }
            else
            {
                log_error("Failed to initialize wifi driver. Will continue without wifi.\n");
                wifi_driver_ctl(4);
            }
            return false;
        default:
            return false;
    }
}

const wifi_driver_t *wifi_driver_get(void **data)
{
    if (data)
        *data = aux.wifi_data;
    return aux.wifi ? aux.wifi : &wifi_null;
}

void wifi_driver_set_allowed(bool allowed)
{
    aux.wifi_allowed = allowed;
}
