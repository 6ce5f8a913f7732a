// What the machine asks of the plug-in glue above it: the frontend's system folder and 64DD disk
// image, the input plug-in and the controllers' back ends, the audio output, and the hand-backs to
// the frontend (at each vertical interrupt, after a state job, at the end of a run). The glue hands
// one record in at start (machine_set_host, from vexa_init and before a ROM opens), with the
// renderer and the RSP emulation it connects; the machine reaches the layers above only through
// it and includes nothing of them. Until a record is handed in, the machine runs on its own: no
// folders, no disk, no input, no sound, no renderer, no RSP emulation, and no hand-back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "backends/backends.h"
#include "device/rcp/ai/ai_controller.h"
#include "plugin/plugin.h"

struct joybus_device_interface;

struct machine_host
{
    // The frontend's system folder, or null when it answers none.
    const char *(*system_directory)(void);
    // The 64DD disk image path recorded at load, or null when no disk is loaded.
    const char *(*dd_disk_path)(void);
    // Loads a 64DD disk image into <fstorage>; 0 on success.
    int (*dd_open_disk)(file_storage *fstorage, const char *path);
    // The storage a loaded disk saves through.
    const storage_backend_interface *dd_disk_storage;

    // The input plug-in the machine connects at start.
    input_plugin_functions input;
    // A controller port's input (its opaque is the port's controller_input_compat), its rumble
    // (opaque: the port's number), and the joybus device of a port the plug-in reads raw.
    const controller_input_backend_interface *controller_input;
    const rumble_backend_interface *rumble;
    const joybus_device_interface *raw_controller;

    // The AI's samples on their way to the frontend.
    audio_out_backend_interface audio_out;

    // At each vertical interrupt and each frame that ends without one: the frontend's input is
    // polled, then control goes back to the frontend.
    void (*poll_input)(void);
    void (*vi_return)(void);
    // After a state job the frontend waits for; true when control went back to the frontend and
    // it has resumed the machine since.
    bool (*state_job_return)(void);
    // Called last by main_run.
    void (*run_finished)(void);
    // The GameShark button.
    int (*gameshark_active)(void);
    void (*set_gameshark)(int active);

    // The plug-ins built into the core: the renderer the machine connects as its graphics plug-in,
    // the RSP emulation, and the RDRAM size the RSP emulation bounds its tasks by. Null for a
    // part the host does not have.
    const gfx_plugin_functions *renderer;
    const rsp_plugin_functions *rsp;
    void (*rsp_set_rdram_size)(uint32_t size);
};

// Hands the machine its host; every entry must be set. Null puts back the machine's own (the
// do-nothing host above).
void machine_set_host(const machine_host *host);
// The host the machine runs with.
const machine_host &machine_host_get(void);
