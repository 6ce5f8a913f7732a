/*
 * Turns the frontend's pad state into the machine's controller word and carries pak commands to
 * the frontend's rumble. The first part is the plug-in, reached through a function table; the
 * bridge at the end is what the machine calls, and it goes back into the plug-in through the
 * global `input` table. inputInitiateControllers has to bind the ports before pak commands have an
 * effect, while key reading needs only the frontend's input callback. Pak and cartridge switches
 * are spread over many input polls, so input_plugin_get_input keeps their progress in the caller's
 * record.
 */
#include "custom/input/input_plugin.h"

#include <cmath>
#include <cstring>

#include "custom/frontend_callbacks.h"
#include "device/controllers/game_controller.h"
#include "device/pif/pif.h"
#include "main/machine_assembly.h"

int astick_deadzone = 0;
int astick_sensitivity = 100;
// Joypad button ids that act as C buttons while button 13 is held in the standard mapping. An id
// outside 0 to 15 counts as never held, which leaves that C button to the right stick.
int r_cbutton = 8;
int l_cbutton = 1;
int d_cbutton = 0;
int u_cbutton = 9;
bool alternate_mapping = false;

int pad_present[4] = {1, 1, 1, 1};
// Read when the controllers are bound; a later change has no effect until inputInitiateControllers
// runs again.
int pad_pak_types[4] = {0, 0, 0, 0};
CONTROL *controller[4] = {nullptr, nullptr, nullptr, nullptr};

static bool vantric_supports_bitmasks = false;
static void (*getKeys)(int, BUTTONS *) = nullptr;

// Takes the port from a variable named `port` in the scope where it is used.
#define DESC(dev, idx, id, text)                                                                   \
    {                                                                                              \
        port, dev, idx, id, text                                                                   \
    }

static void set_input_descriptors(void)
{
    const vexa_environment_t environ_cb = backends_frontend_get().environment();
    if (environ_cb == nullptr)
    {
        return;
    }
    // Static, so the table handed to the frontend stays valid after this function returns. It has
    // room for the larger mapping, 18 entries on each of 4 ports, plus the closing entry; another
    // descriptor in that mapping needs a larger bound.
    static vexa_input_descriptor table[4 * 18 + 1];
    size_t n = 0;
    for (unsigned port = 0; port < 4; ++port)
    {
        if (!alternate_mapping)
        {
            const vexa_input_descriptor d[] = {
                DESC(1, 0, 0, "A Button (C3)"),
                DESC(1, 0, 1, "B Button (C2)"),
                DESC(1, 0, 8, "(C1)"),
                DESC(1, 0, 9, "(C4)"),
                DESC(1, 0, 13, "C Buttons Mode"),
                DESC(1, 0, 12, "Z Trigger"),
                DESC(1, 0, 11, "R Shoulder"),
                DESC(1, 0, 10, "L Shoulder"),
                DESC(1, 0, 3, "Start"),
                DESC(1, 0, 7, "D-Pad Right"),
                DESC(1, 0, 6, "D-Pad Left"),
                DESC(1, 0, 5, "D-Pad Down"),
                DESC(1, 0, 4, "D-Pad Up"),
                DESC(5, 0, 0, "Control Stick X"),
                DESC(5, 0, 1, "Control Stick Y"),
                DESC(5, 1, 0, "C Buttons X"),
                DESC(5, 1, 1, "C Buttons Y"),
            };
            for (const vexa_input_descriptor &e : d)
            {
                table[n++] = e;
            }
        }
        else
        {
            const vexa_input_descriptor d[] = {
                DESC(1, 0, 0, "A Button"),        DESC(1, 0, 1, "B Button"),
                DESC(1, 0, 11, "C-Right"),        DESC(1, 0, 10, "C-Left"),
                DESC(1, 0, 8, "C-Down"),          DESC(1, 0, 9, "C-Up"),
                DESC(1, 0, 12, "Z Trigger"),      DESC(1, 0, 13, "R Shoulder"),
                DESC(1, 0, 2, "L Shoulder"),      DESC(1, 0, 3, "Start"),
                DESC(1, 0, 7, "D-Pad Right"),     DESC(1, 0, 6, "D-Pad Left"),
                DESC(1, 0, 5, "D-Pad Down"),      DESC(1, 0, 4, "D-Pad Up"),
                DESC(5, 0, 0, "Control Stick X"), DESC(5, 0, 1, "Control Stick Y"),
                DESC(5, 1, 0, "C Buttons X"),     DESC(5, 1, 1, "C Buttons Y"),
            };
            for (const vexa_input_descriptor &e : d)
            {
                table[n++] = e;
            }
        }
    }
    // The entry with a null text marks the end of the list. It is written on every call because n
    // depends on the mapping: 68 entries for the standard one, 72 for the alternate.
    table[n] = vexa_input_descriptor{0, 0, 0, 0, nullptr};
    environ_cb(VEXA_ENVIRONMENT_SET_INPUT_DESCRIPTORS, table);
}

kv64p_error inputPluginGetVersion(kv64p_plugin_type *type, int *version, int *api_version,
                                  const char **name, int *capabilities)
{
    return plugin_answer_version({KV64PLUGIN_INPUT, 0x020000, 0x020100, "Kolvinar-Input", 0}, type,
                                 version, api_version, name, capabilities);
}

kv64p_error inputPluginStartup(void *, void *, void (*)(void *, int, const char *))
{
    const vexa_environment_t environ_cb = backends_frontend_get().environment();
    vantric_supports_bitmasks =
        environ_cb != nullptr && environ_cb(VEXA_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
    getKeys = inputGetKeys_default;
    set_input_descriptors();
    return KV64ERR_SUCCESS;
}

kv64p_error inputPluginShutdown(void)
{
    vantric_supports_bitmasks = false;
    return KV64ERR_SUCCESS;
}

void inputInitiateControllers(CONTROL_INFO info)
{
    for (int i = 0; i < 4; ++i)
    {
        // Points into the caller's Controls array, which must therefore outlive the binding;
        // pak_command later reads Plugin through these pointers.
        controller[i] = &info.Controls[i];
        controller[i]->Present = pad_present[i];
        controller[i]->RawData = 0;
        // Types 2 and 5 pass through and any other value becomes 1, so the default 0 binds as 1.
        // Only type 5 is served by pak_command.
        controller[i]->Plugin =
            (pad_pak_types[i] == 2 || pad_pak_types[i] == 5) ? pad_pak_types[i] : 1;
    }
    getKeys = inputGetKeys_default;
    // Sent again so that the labels match alternate_mapping as it stands at binding time.
    set_input_descriptors();
}

// Works on the stick's distance from the centre rather than on each axis, so the direction is kept
// and the dead zone is round. The vertical sign is flipped: a negative y from the frontend gives a
// positive axis.
void compute_stick_axes(int x, int y, int deadzone, int sensitivity, int8_t *out_x, int8_t *out_y)
{
    double radius = std::sqrt(double(x) * x + double(y) * y);
    if (radius <= deadzone)
    {
        *out_x = 0;
        *out_y = 0;
        return;
    }
    double angle = std::atan2(double(y), double(x));
    // Stretches the travel left outside the dead zone back to the full range, so the output starts
    // from zero at its edge. With a dead zone of 8192 the scale is 32768 / 24576, and a radius of
    // 32768 still counts as 32768.
    float scale = 32768.0f / float(32768 - deadzone);
    // The constant is 1 / 40960, so full travel at sensitivity 100 gives 32768 * 100 / 40960 = 80.
    // At 200 it would give 160, which the clamp below holds to 127, or to -128 on the negative
    // side.
    double r = (radius - deadzone) * scale * sensitivity * 2.44140625e-5;
    double fx = std::floor(std::cos(angle) * r + 0.5);
    double fy = -std::floor(std::sin(angle) * r + 0.5);
    // Full deflection at high sensitivity goes past what the controller word holds: the
    // axes are clamped instead of wrapping round to the opposite direction.
    auto clamp = [](double v)
    { return static_cast<int8_t>(v > 127.0 ? 127.0 : (v < -128.0 ? -128.0 : v)); };
    *out_x = clamp(fx);
    *out_y = clamp(fy);
}

void inputGetKeys_default(int control, BUTTONS *keys)
{
    // Cleared before any return, so a missing callback or a bad port reads as nothing pressed, and
    // the branches below need to set only what they map.
    keys->Value = 0;
    const vexa_input_state_t input_cb = backends_frontend_get().input_state();
    if (input_cb == nullptr || control < 0 || control > 3)
    {
        return;
    }
    unsigned port = static_cast<unsigned>(control);
    uint32_t b = 0;
    if (vantric_supports_bitmasks)
    {
        b = static_cast<uint16_t>(
            input_cb(port, VEXA_DEVICE_JOYPAD, 0, VEXA_DEVICE_ID_JOYPAD_MASK));
    }
    else
    {
        for (unsigned id = 0; id < 16; ++id)
        {
            if (input_cb(port, VEXA_DEVICE_JOYPAD, 0, id))
            {
                b |= 1u << id;
            }
        }
    }
    // The range check comes before the shift, because the configurable C button ids may hold any
    // int.
    auto held = [b](int id) { return id >= 0 && id < 16 && ((b >> id) & 1) != 0; };

    keys->R_DPAD = held(7);
    keys->L_DPAD = held(6);
    keys->D_DPAD = held(5);
    keys->U_DPAD = held(4);
    keys->START_BUTTON = held(3);
    keys->Z_TRIG = held(12);
    if (!alternate_mapping)
    {
        keys->R_TRIG = held(11);
        keys->L_TRIG = held(10);
        // Button 13 switches the face buttons to C buttons. A and B stay clear meanwhile, as the
        // default ids 0 and 1 then mean C-down and C-left.
        if (held(13))
        {
            keys->R_CBUTTON = held(r_cbutton);
            keys->L_CBUTTON = held(l_cbutton);
            keys->D_CBUTTON = held(d_cbutton);
            keys->U_CBUTTON = held(u_cbutton);
        }
        else
        {
            keys->A_BUTTON = held(0);
            keys->B_BUTTON = held(1);
        }
    }
    else
    {
        keys->B_BUTTON = held(1);
        keys->A_BUTTON = held(0);
        keys->R_CBUTTON = held(11);
        keys->L_CBUTTON = held(10);
        keys->D_CBUTTON = held(8);
        keys->U_CBUTTON = held(9);
        keys->R_TRIG = held(13);
        keys->L_TRIG = held(2);
    }

    int rx = input_cb(port, VEXA_DEVICE_ANALOG, 1, 0);
    int ry = input_cb(port, VEXA_DEVICE_ANALOG, 1, 1);
    // The right stick works as C buttons in both mappings, past half of its travel (16384 itself
    // does not count). It only sets bits, so it adds to the C buttons already pressed and never
    // releases one.
    if (std::abs(rx) > 0x4000)
    {
        if (rx < 0)
        {
            keys->L_CBUTTON = 1;
        }
        else
        {
            keys->R_CBUTTON = 1;
        }
    }
    if (std::abs(ry) > 0x4000)
    {
        if (ry < 0)
        {
            keys->U_CBUTTON = 1;
        }
        else
        {
            keys->D_CBUTTON = 1;
        }
    }

    int lx = input_cb(port, VEXA_DEVICE_ANALOG, 0, 0);
    int ly = input_cb(port, VEXA_DEVICE_ANALOG, 0, 1);
    int8_t ax = 0, ay = 0;
    compute_stick_axes(lx, ly, astick_deadzone, astick_sensitivity, &ax, &ay);
    keys->X_AXIS = ax;
    keys->Y_AXIS = ay;
}

// Pak access of ports whose pak is the frontend's rumble.
static void pak_command(int control, unsigned char *command)
{
    if (control < 0 || control > 3 || command == nullptr || controller[control] == nullptr ||
        controller[control]->Plugin != 5)
    {
        return;
    }
    // The low five bits of byte 4 are not part of the address, which moves in steps of 32: 0xC0,
    // 0x1B gives 0xC000.
    uint16_t address = static_cast<uint16_t>((command[3] << 8) | (command[4] & 0xE0));
    unsigned char *data = command + 5;
    switch (command[2])
    {
        case 2:
            // 0x8FE0 is the last 32-byte block below 0x9000; reads outside the range answer zeros.
            std::memset(data, (address >= 0x8000 && address <= 0x8FE0) ? 0x80 : 0x00, 32);
            command[37] = pak_data_crc(data, 32);
            break;
        case 3:
            // The checksum is answered for a write to any address, even with no rumble callback;
            // only 0xC000 goes on to the motors.
            command[37] = pak_data_crc(data, 32);
            if (address == 0xC000 && backends_frontend_get().rumble()->set_rumble_state != nullptr)
            {
                const vexa_set_rumble_state_t set =
                    backends_frontend_get().rumble()->set_rumble_state;
                // The first data byte alone decides between full strength and off, for both
                // motors.
                uint16_t strength = data[0] != 0 ? 0xFFFF : 0;
                set(static_cast<unsigned>(control), VEXA_RUMBLE_WEAK, strength);
                set(static_cast<unsigned>(control), VEXA_RUMBLE_STRONG, strength);
            }
            break;
        default:
            break;
    }
}

void inputControllerCommand(int control, unsigned char *command)
{
    pak_command(control, command);
}

void inputReadController(int control, unsigned char *command)
{
    pak_command(control, command);
}

int inputRomOpen(void)
{
    return 1;
}

void inputRomClosed(void) {}

static void no_key(int, int) {}
static void no_render_callback(void) {}

// Filled by position, so the order must follow the members of input_plugin_functions.
const input_plugin_functions g_input_plugin_functions = {inputPluginGetVersion,
                                                         inputControllerCommand,
                                                         inputGetKeys_default,
                                                         inputInitiateControllers,
                                                         inputReadController,
                                                         inputRomClosed,
                                                         inputRomOpen,
                                                         no_key,
                                                         no_key,
                                                         no_render_callback};

// ---- machine-side bridge ----

kv64p_error input_plugin_get_input(void *opaque, uint32_t *out)
{
    controller_input_compat *cin = static_cast<controller_input_compat *>(opaque);
    BUTTONS keys;
    keys.Value = 0;
    if (input.getKeys != nullptr)
    {
        input.getKeys(cin->control_id, &keys);
    }
    CONTROL *ctl = &Controls[cin->control_id];
    if (!ctl->Present)
    {
        // Leaves before `*out`, last_input and the delays are touched, so a caller must not use
        // the output after this result.
        return KV64ERR_SYSTEM_FAIL;
    }
    // Bits set at the last poll and clear now: a switch starts when its key is let go, not while
    // it is held.
    uint32_t released = cin->last_input & ~keys.Value;
    if (ctl->Plugin == cin->last_pak_type)
    {
        if (released & 0x4000)
        {
            // A switch has two stages: the pak is taken out now, and the chosen function runs when
            // the delay reaches zero on the 19th poll after this one. Another release meanwhile
            // restarts the count.
            cin->main_switch_pak = main_switch_next_pak;
            change_pak(cin->cont, nullptr, nullptr);
            cin->pak_switch_delay = 19;
        }
        else if (cin->pak_switch_delay != 0)
        {
            if (--cin->pak_switch_delay == 0 && cin->main_switch_pak != nullptr)
            {
                cin->main_switch_pak(cin->control_id);
                cin->main_switch_pak = nullptr;
            }
        }
    }
    else
    {
        // The plug-in's pak type differs from the last poll. This branch runs once per change,
        // because last_pak_type is brought up to date below; a key release in the same poll wins
        // and selects the next pak instead.
        cin->main_switch_pak = (released & 0x4000) ? main_switch_next_pak : main_switch_plugin_pak;
        change_pak(cin->cont, nullptr, nullptr);
        cin->pak_switch_delay = 19;
    }
    if (cin->gb_cart_switch_enabled)
    {
        if (released & 0x8000)
        {
            // Same two stages as for the pak, with a delay of its own, so both switches can be
            // under way together.
            change_gb_cart(cin->tpk, nullptr);
            cin->gb_switch_delay = 19;
        }
        else if (cin->gb_switch_delay != 0)
        {
            if (--cin->gb_switch_delay == 0)
            {
                main_change_gb_cart(cin->control_id);
            }
        }
    }
    cin->last_input = keys.Value;
    cin->last_pak_type = ctl->Plugin;
    *out = keys.Value;
    return KV64ERR_SUCCESS;
}

const controller_input_backend_interface g_icontroller_input_backend_plugin_compat = {
    input_plugin_get_input};

void input_plugin_rumble_exec(void *opaque, rumble_action action)
{
    int control = *static_cast<int *>(opaque);
    if (input.controllerCommand == nullptr)
    {
        return;
    }
    // A pak write of 32 equal bytes to 0xC000, in the layout pak_command reads. The length 0x23 is
    // 35: command, two address bytes and 32 data bytes. Any action other than RUMBLE_START sends
    // zeros, which stops the motors.
    unsigned char cmd[38];
    cmd[0] = 0x23;
    cmd[1] = 0x01;
    cmd[2] = 3;
    cmd[3] = 0xC0;
    cmd[4] = 0x1B;
    std::memset(cmd + 5, action == RUMBLE_START ? 0x01 : 0x00, 32);
    cmd[37] = 0;
    input.controllerCommand(control, cmd);
}

const rumble_backend_interface g_irumble_backend_plugin_compat = {input_plugin_rumble_exec};

static void plugin_compat_process(void *jbd, const uint8_t *tx, const uint8_t *, uint8_t *,
                                  uint8_t *)
{
    int control = *static_cast<int *>(jbd);
    if (input.readController != nullptr)
    {
        // pak_command writes its answer into the buffer it is given, hence the cast; the memory
        // behind `tx` must be writable.
        input.readController(control, const_cast<uint8_t *>(tx));
    }
}

static void plugin_compat_post_setup(void *jbd, uint8_t *tx, const uint8_t *, const uint8_t *,
                                     const uint8_t *)
{
    int control = *static_cast<int *>(jbd);
    if (input.controllerCommand != nullptr)
    {
        input.controllerCommand(control, tx);
    }
}

const joybus_device_interface g_ijoybus_device_plugin_compat = {nullptr, plugin_compat_process,
                                                                plugin_compat_post_setup};
