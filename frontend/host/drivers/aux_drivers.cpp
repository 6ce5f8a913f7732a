// Location, camera, Bluetooth and Wi-Fi: the null drivers and the interfaces cores reach them by.
#include "host/drivers/aux_drivers.h"

#include "configuration/configuration.h"
#include "host/drivers/drivers.h"
#include "host/services/osd_msg.h"

#include <log/log.h>

#include <cstddef>

namespace
{

// Picks a driver for the location and camera classes and forwards calls to it, while Bluetooth and
// Wi-Fi requests are answered on the spot from flags. The chosen drivers, their data handles and
// the settings pointer sit in one shared record, which aux_drivers_init fills and
// aux_drivers_uninit partly clears. The location and camera calls check the driver, its data and
// the operation before use, so a call before initialisation or after teardown does nothing or
// reports failure.
int camera_dummy_handle;

void *camera_null_init(const char *, uint64_t, unsigned, unsigned)
{
    // The handle has to be non-null although nothing is stored in it: aux_drivers_init takes null
    // data as not initialised, and start, poll and stop skip a camera without data.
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

// With every operation null, callers must test an operation pointer before calling through it. The
// null camera differs: its operations exist and answer false themselves.
const location_driver_t location_null = {nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, "null"};
const camera_driver_t camera_null = {camera_null_init, camera_null_free, camera_null_start,
                                     camera_null_stop, camera_null_poll, "null"};

struct aux_state
{
    settings_t *settings;
    // The driver pointers refer to constant tables with static lifetime and are not freed; only
    // the data handles go through a driver's free operation.
    const location_driver_t *location;
    void *location_data;
    const camera_driver_t *camera;
    void *camera_data;
    bool bluetooth_active;
    bool wifi_active;
    bool wifi_allowed;
};

// Static storage starts zeroed, so before the first aux_drivers_init the driver pointers are null
// and the active flags are false.
aux_state aux;

// The class has one driver; a setting that names another falls back to it.
template <typename Driver>
const Driver *find_driver(const char *class_key, const char *class_name, const char *ident,
                          const Driver *only)
{
    // The lookup only decides whether to log. The result is the same driver either way, and with
    // logging off an unknown name passes silently.
    if (driver_find_index(class_key, ident) < 0 && verbosity_is_enabled())
    {
        log_error("Couldn't find any %s named \"%s\"\n", class_name, ident ? ident : "");
        log_info("Available %ss are:\n", class_name);
        log_info("\t%s\n", only->ident);
        log_warn("Going to default to first %s...\n", class_name);
    }
    return only;
}

} // namespace

void aux_drivers_init(settings_t *settings, unsigned flags)
{
    // The pointer is kept, not a copy, so later changes to the allow settings take effect at the
    // next start call. The settings must therefore outlive their use here.
    aux.settings = settings;
    if ((flags & DRIVER_FLAG_LOCATION) && !aux.location)
        aux.location = find_driver("location_driver", "location driver",
                                   settings->arrays.location_driver, &location_null);
    if (flags & DRIVER_FLAG_CAMERA)
    {
        // The camera driver is looked up on every init with this flag, whereas a location driver
        // already chosen is kept.
        aux.camera = find_driver("camera_driver", "camera driver", settings->arrays.camera_driver,
                                 &camera_null);
        // A second init without an uninit in between keeps the existing handle instead of opening
        // the camera twice and losing the first one.
        if (!aux.camera_data && aux.camera->init)
            aux.camera_data = aux.camera->init(nullptr, 0, 0, 0);
    }
}

void aux_drivers_uninit(unsigned flags)
{
    if ((flags & DRIVER_FLAG_LOCATION) && aux.location)
    {
        if (aux.location_data && aux.location->free)
            aux.location->free(aux.location_data);
        // Only the data is dropped and the driver stays selected. Clearing the handle prevents a
        // second free when uninit runs again.
        aux.location_data = nullptr;
    }
    if ((flags & DRIVER_FLAG_CAMERA) && aux.camera)
    {
        if (aux.camera_data && aux.camera->free)
            aux.camera->free(aux.camera_data);
        aux.camera_data = nullptr;
    }
}

bool location_driver_start(void)
{
    if (!aux.location || !aux.location_data || !aux.location->start)
        return false;
    // The permission is read after the driver checks, so the message appears only when a start
    // operation could have been called. Missing settings count as not allowed.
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
    // Without a usable driver all four outputs are set to zero, so the caller never reads unset
    // values; the four pointers must be valid on that path.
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
    // The null camera has a start operation and a handle, so this message can appear with it too.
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

// The null Wi-Fi driver has no operations; only the active flag and start answer.
bool wifi_driver_ctl(unsigned request)
{
    switch (request)
    {
        case 1:
            aux.wifi_active = false;
            return false;
        case 3:
            aux.wifi_active = true;
            return false;
        case 4:
            aux.wifi_active = false;
            return false;
        // The one request that can answer true. Request 3 followed by 5 gives true, although 3
        // itself answered false; after 1 or 4, request 5 gives false again.
        case 5:
            return aux.wifi_active;
        case 9:
            // No driver data and no start operation exist, allowed or not.
            return false;
        default:
            return false;
    }
}

namespace
{
const wifi_driver_t wifi_null = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, "null"};
} // namespace

const wifi_driver_t *wifi_driver_get(void **data)
{
    // The out pointer is optional. It is set to null because the null driver has no data.
    if (data)
        *data = nullptr;
    return &wifi_null;
}

void wifi_driver_set_allowed(bool allowed)
{
    aux.wifi_allowed = allowed;
}
