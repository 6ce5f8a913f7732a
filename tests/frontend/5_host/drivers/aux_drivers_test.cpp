#include "1_base/configuration/configuration.h"
#include "1_base/services/core_records.h"
#include "5_host/drivers/aux_drivers.h"
#include "5_host/drivers/drivers.h"

#include <log/log.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

std::string g_logged;
void keep_log(const char *text)
{
    g_logged += text ? text : "";
}
int g_camera_started, g_camera_ended;

// The camera is made only for a core that asked for one, which hears of its start and end; the
// Wi-Fi driver is looked up by its setting as every class is, and the null driver, which has no
// init, starts nothing and reports no failure.
TEST(AuxDrivers, CameraForTheCoreThatAskedAndWifiByItsSetting)
{
    static settings_t s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.arrays.camera_driver, sizeof s.arrays.camera_driver, "webcam");
    std::snprintf(s.arrays.wifi_driver, sizeof s.arrays.wifi_driver, "nosuch");
    s.bools.wifi_enabled = true;
    verbosity_enable();
    log_set_level(0);
    log_set_debugger_output(keep_log);
    core_env_state *env = core_env_get();
    const core_env_state saved = *env;

    g_logged.clear();
    env->camera_wanted = false;
    env->camera.initialized = [] { ++g_camera_started; };
    env->camera.deinitialized = [] { ++g_camera_ended; };
    aux_drivers_init(&s, DRIVER_FLAG_CAMERA);
    aux_drivers_uninit(DRIVER_FLAG_CAMERA);
    EXPECT_EQ(g_camera_started + g_camera_ended, 0) << "no core asked for a camera";
    EXPECT_EQ(g_logged.find("camera driver"), std::string::npos) << g_logged;

    env->camera_wanted = true;
    env->camera.caps = 1;
    env->camera.width = 320;
    env->camera.height = 240;
    aux_drivers_init(&s, DRIVER_FLAG_CAMERA);
    aux_drivers_init(&s, DRIVER_FLAG_CAMERA); // the camera is there: nothing again
    EXPECT_EQ(g_camera_started, 1);
    EXPECT_EQ(g_camera_ended, 0);
    EXPECT_NE(g_logged.find("Couldn't find any camera driver named \"webcam\"\n"),
              std::string::npos)
        << g_logged;
    EXPECT_EQ(g_logged.find("Failed to initialize camera driver"), std::string::npos);
    aux_drivers_uninit(DRIVER_FLAG_CAMERA);
    aux_drivers_uninit(DRIVER_FLAG_CAMERA);
    EXPECT_EQ(g_camera_ended, 1);
    // A core unloaded before the drivers go is not called back.
    aux_drivers_init(&s, DRIVER_FLAG_CAMERA);
    env->camera_wanted = false;
    aux_drivers_uninit(DRIVER_FLAG_CAMERA);
    EXPECT_EQ(g_camera_started, 2);
    EXPECT_EQ(g_camera_ended, 1);

    g_logged.clear();
    aux_drivers_init(&s, DRIVER_FLAG_WIFI);
    EXPECT_NE(g_logged.find("Couldn't find any wifi driver named \"nosuch\"\n"
                            "Available wifi drivers are:\n\tnull\n"
                            "Going to default to first wifi driver...\n"),
              std::string::npos)
        << g_logged;
    EXPECT_EQ(g_logged.find("Failed to initialize wifi driver"), std::string::npos);
    void *data = &s;
    EXPECT_STREQ(wifi_driver_get(&data)->ident, "null");
    EXPECT_EQ(data, nullptr);
    wifi_driver_set_allowed(true);
    EXPECT_FALSE(wifi_driver_ctl(9)) << "the null driver starts nothing";
    wifi_driver_set_allowed(false);
    aux_drivers_uninit(DRIVER_FLAG_WIFI);
    std::snprintf(s.arrays.wifi_driver, sizeof s.arrays.wifi_driver, "NULL");
    g_logged.clear();
    aux_drivers_init(&s, DRIVER_FLAG_WIFI);
    EXPECT_EQ(g_logged.find("wifi driver"), std::string::npos) << "the ident matches in any case";
    aux_drivers_uninit(DRIVER_FLAG_WIFI);

    log_set_debugger_output(nullptr);
    *env = saved;
}

} // namespace
