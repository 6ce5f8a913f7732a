// The input plug-in over the frontend's pad, and the machine-side bridge to it.
#pragma once

#include <cstdint>

#include "backends/backends.h"
#include "main/machine_assembly.h"
#include "plugin/plugin.h"

struct joybus_device_interface;

// The input plug-in the glue hands the machine (main/host.h).
extern const input_plugin_functions g_input_plugin_functions;
extern const controller_input_backend_interface g_icontroller_input_backend_plugin_compat;
extern const rumble_backend_interface g_irumble_backend_plugin_compat;
extern const joybus_device_interface g_ijoybus_device_plugin_compat;

// Option globals of the input plug-in.
extern int astick_deadzone;
extern int astick_sensitivity;
extern int r_cbutton;
extern int l_cbutton;
extern int d_cbutton;
extern int u_cbutton;
extern bool alternate_mapping;

// Before the controllers are bound: presence and pak type per port.
extern int pad_present[4];
extern int pad_pak_types[4];
extern CONTROL *controller[4];

// Fills each non-null output (input plug-in, version 2.0.0, input API 2.1.0, "Kolvinar-Input", no
// capabilities) and answers success.
kv64p_error inputPluginGetVersion(kv64p_plugin_type *type, int *version, int *api_version,
                                  const char **name, int *capabilities);
// The plug-in's start: reads the pad's buttons in one call from now on when the frontend answers
// VEXA_ENVIRONMENT_GET_INPUT_BITMASKS, and hands the frontend the input descriptors. The machine
// binds the plug-in through its table and calls neither this nor inputPluginShutdown, which goes
// back to one call per button.
kv64p_error inputPluginStartup(void *core_handle, void *context,
                               void (*debug_callback)(void *context, int level,
                                                      const char *message));
kv64p_error inputPluginShutdown(void);
void inputInitiateControllers(CONTROL_INFO info);
void inputGetKeys_default(int control, BUTTONS *keys);
void inputControllerCommand(int control, unsigned char *command);
void inputReadController(int control, unsigned char *command);
int inputRomOpen(void);
void inputRomClosed(void);

kv64p_error input_plugin_get_input(void *opaque, uint32_t *input);
void input_plugin_rumble_exec(void *opaque, rumble_action action);

// The left stick's position for the controller word, from the frontend's axis values.
void compute_stick_axes(int x, int y, int deadzone, int sensitivity, int8_t *out_x, int8_t *out_y);
