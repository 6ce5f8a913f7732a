// The platform driver: what the host platform does for the frontend.
#ifndef QUORVANE_FRONTEND_DRIVER_H
#define QUORVANE_FRONTEND_DRIVER_H

#include <cstddef>
#include <cstdint>

struct frontend_driver
{
    // Fills the default directories and the argument vector of the first content load.
    bool (*environment_get)(int *argc, char *argv[], void *args, void *params_data);
    void (*init)(void);
    void (*deinit)(void);
    void (*exitspawn)(char *core_path, unsigned size, char *args);
    void (*shutdown)(bool unused);
    void (*set_screen_brightness)(unsigned value);
    unsigned (*get_architecture)(void);
    // 1 when a stop was asked for (signal or closed window), else 0.
    int (*get_signal_handler_state)(void);
    // Writes the processor's model name (empty when unknown).
    void (*get_cpu_model_name)(char *name, size_t size);
    // The power state: 0 unknown, 1 no battery, 2 charging, 3 charged, 4 on battery; the
    // battery's charge in percent.
    int (*get_powerstate)(int *seconds, int *percent);
    // The operating system's description, its major and minor version (each written when given).
    void (*get_os)(char *s, size_t len, int *major, int *minor);
    // Appends the reachable drives to a menu list (a file_list); 0, or -1 without drives.
    int (*parse_drive_list)(void *list, bool load);
    // Physical memory in bytes: all of it, and what is in use.
    uint64_t (*get_total_memory)(void);
    uint64_t (*get_used_memory)(void);
    // The user's language as a language value of the message catalogue.
    unsigned (*get_user_language)(void);
    // Watches the files for the changes in change_mask (path_change_type bits), replacing any
    // earlier watch; no files end it. False when nothing is watched.
    bool (*watch_path_for_changes)(const char *const *paths, unsigned count, int change_mask);
    // True when a watched file changed since the last call.
    bool (*watch_path_poll)(void);
    const char *ident;
};
typedef struct frontend_driver frontend_driver_t;

// The platform driver in use: the application view's (app_view_install sets it), none in a
// program that links only the layers below it.
const frontend_driver_t *frontend_driver_get(void);
void frontend_driver_set(const frontend_driver_t *driver);

#endif
