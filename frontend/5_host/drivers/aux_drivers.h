// The optional device classes: location, camera, Bluetooth and Wi-Fi, each holding its null driver.
#ifndef QV_AUX_DRIVERS_H
#define QV_AUX_DRIVERS_H

#include <cstddef>
#include <cstdint>

struct settings_t;

struct location_driver_t
{
    void *(*init)(void);
    void (*free)(void *data);
    bool (*start)(void *data);
    void (*stop)(void *data);
    bool (*get_position)(void *data, double *lat, double *lon, double *horiz, double *vert);
    void (*set_interval)(void *data, unsigned interval_ms, unsigned interval_distance);
    const char *ident;
};

struct camera_driver_t
{
    void *(*init)(const char *device, uint64_t caps, unsigned width, unsigned height);
    void (*free)(void *data);
    bool (*start)(void *data);
    void (*stop)(void *data);
    bool (*poll)(void *data, void *frame_raw_cb, void *frame_gl_cb);
    const char *ident;
};

// Finds and initialises the classes named by the driver flags; releases them again.
void aux_drivers_init(settings_t *settings, unsigned flags);
void aux_drivers_uninit(unsigned flags);

bool location_driver_start(void);
void location_driver_stop(void);
void location_driver_set_interval(unsigned interval, unsigned distance);
bool location_driver_get_position(double *lat, double *lon, double *horiz, double *vert);

bool camera_driver_start(void);
void camera_driver_stop(void);
// Hands the camera's new frame to the core's two frame callbacks; false without a driver that
// polls.
bool camera_driver_poll(void *frame_raw_cb, void *frame_gl_cb);

// A wireless network as the Wi-Fi driver reports it: its name first, then the driver's fields.
struct wifi_network_info
{
    char ssid[33];
    char passphrase[64];
    bool connected;
    bool saved_password;
};

// What get_ssids answers: the networks of the last scan.
struct wifi_network_list_t
{
    wifi_network_info *networks;
    size_t count;
};

// The Wi-Fi driver: every operation may be absent (the null driver has none).
struct wifi_driver_t
{
    void *(*init)(void);
    void (*free)(void *data);
    bool (*start)(void *data);
    void (*stop)(void *data);
    bool (*enable)(void *data, bool enabled);
    bool (*connection_info)(void *data, wifi_network_info *network);
    void (*scan)(void *data);
    void *(*get_ssids)(void *data);
    bool (*ssid_is_online)(void *data, unsigned index);
    bool (*connect_ssid)(void *data, const wifi_network_info *network);
    bool (*disconnect_ssid)(void *data, const wifi_network_info *network);
    void (*tether_start_stop)(void *data, bool start, char *configfile);
    const char *ident;
};

// The active Wi-Fi driver and its data.
const wifi_driver_t *wifi_driver_get(void **data);

bool bluetooth_driver_ctl(unsigned request);
bool wifi_driver_ctl(unsigned request);
// The Wi-Fi-allowed flag: no configuration key sets it.
void wifi_driver_set_allowed(bool allowed);

#endif
