/*
 * Holds the single host record through which the machine reaches the layers above it. The pointer
 * starts at a built-in record whose functions do nothing, so machine_host_get has a record to
 * return before machine_set_host is called.
 */
#include "main/host.h"

#include <cassert>

namespace
{

const char *no_directory(void)
{
    return nullptr;
}

// Reports failure, as 0 would mean that a disk was loaded.
int no_disk(file_storage *, const char *)
{
    return -1;
}

kv64p_error no_input_version(kv64p_plugin_type *type, int *version, int *api_version,
                             const char **name, int *capabilities)
{
    return plugin_answer_version({KV64PLUGIN_INPUT, 0x010000, 0x020100, "Kolvinar-NoInput", 0},
                                 type, version, api_version, name, capabilities);
}

void no_command(int, unsigned char *) {}
void no_keys(int, BUTTONS *keys)
{
    keys->Value = 0;
}
void no_controllers(CONTROL_INFO) {}
void nothing(void) {}
int no_rom_open(void)
{
    return 1;
}
void no_key(int, int) {}

// Success with zero input reads as a controller with nothing pressed, not as an error.
kv64p_error no_pad(void *, uint32_t *input)
{
    *input = 0;
    return KV64ERR_SUCCESS;
}
const controller_input_backend_interface no_controller_input = {no_pad};

void no_rumble_exec(void *, rumble_action) {}
const rumble_backend_interface no_rumble = {no_rumble_exec};

void no_format(void *, unsigned int, unsigned int) {}
void no_samples(void *, const void *, size_t) {}

bool no_state_job_return(void)
{
    return false;
}

int no_gameshark(void)
{
    return 0;
}
void no_set_gameshark(int) {}

// The entries are matched by position, so a field added to machine_host needs its value at the
// same place here.
const machine_host own_host = {
    no_directory,
    no_directory,
    no_disk,
    nullptr,
    input_plugin_functions{no_input_version, no_command, no_keys, no_controllers, no_command,
                           nothing, no_rom_open, no_key, no_key, nothing},
    &no_controller_input,
    &no_rumble,
    nullptr,
    audio_out_backend_interface{no_format, no_samples},
    nothing,
    nothing,
    no_state_job_return,
    nothing,
    no_gameshark,
    no_set_gameshark,
    nullptr,
    nullptr,
    nullptr,
};

const machine_host *current = &own_host;

} // namespace

// Keeps the pointer and copies nothing, so the record must outlive its use.
void machine_set_host(const machine_host *host)
{
    if (host == nullptr)
    {
        current = &own_host;
        return;
    }
    assert(host->system_directory && host->dd_disk_path && host->dd_open_disk &&
           host->dd_disk_storage);
    assert(host->input.getVersion && host->input.controllerCommand && host->input.getKeys &&
           host->input.initiateControllers && host->input.readController && host->input.romClosed &&
           host->input.romOpen && host->input.keyDown && host->input.keyUp &&
           host->input.renderCallback);
    assert(host->controller_input && host->rumble && host->raw_controller);
    assert(host->audio_out.set_format && host->audio_out.push_samples);
    // The renderer, the RSP emulation and its size setter are left out of these checks because a
    // host may lack them; users must test them for null.
    assert(host->poll_input && host->vi_return && host->state_job_return && host->run_finished &&
           host->gameshark_active && host->set_gameshark);
    current = host;
}

const machine_host &machine_host_get(void)
{
    return *current;
}
