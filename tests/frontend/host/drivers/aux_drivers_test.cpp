#include "configuration/configuration.h"
#include "host/drivers/aux_drivers.h"
#include "host/drivers/drivers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(AuxDrivers, NullDevicesReportNothingThere)
{
    static settings_t s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.arrays.camera_driver, sizeof s.arrays.camera_driver, "webcam");
    aux_drivers_init(&s, DRIVER_FLAG_CAMERA | DRIVER_FLAG_LOCATION);

    // The null camera has no device: disallowed or allowed, no camera starts, and there is no
    // frame to hand over.
    s.bools.camera_allow = false;
    EXPECT_FALSE(camera_driver_start());
    s.bools.camera_allow = true;
    EXPECT_FALSE(camera_driver_start());
    EXPECT_FALSE(camera_driver_poll(nullptr, nullptr));
    camera_driver_stop();

    // The null location driver has no start and no position.
    s.bools.location_allow = true;
    EXPECT_FALSE(location_driver_start());
    double v[4] = {1, 2, 3, 4};
    EXPECT_FALSE(location_driver_get_position(&v[0], &v[1], &v[2], &v[3]));
    for (double d : v)
        EXPECT_EQ(d, 0.0);

    for (unsigned r = 1; r <= 4; r++)
        EXPECT_FALSE(bluetooth_driver_ctl(r));
    EXPECT_FALSE(wifi_driver_ctl(5));
    wifi_driver_ctl(3);
    EXPECT_TRUE(wifi_driver_ctl(5));
    EXPECT_FALSE(wifi_driver_ctl(9)) << "Wi-Fi start needs the allowed flag and a driver";
    wifi_driver_ctl(4);
    EXPECT_FALSE(wifi_driver_ctl(5));
    aux_drivers_uninit(DRIVER_FLAG_CAMERA | DRIVER_FLAG_LOCATION);
    EXPECT_FALSE(camera_driver_start()) << "no driver data: nothing started";
}

} // namespace
