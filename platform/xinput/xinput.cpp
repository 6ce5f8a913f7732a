// XInput pads over SDL2 game controllers. SDL's controller-added and controller-removed events
// (seen through an event watch, whoever empties the queue) mark the pad list for a rescan at the
// next query; pads take the first free slot of the four when they appear and give it up when they
// vanish. Buttons, sticks and triggers are read by polling, so SDL posts no motion events. SDL
// brings its state up to date at each query of the first pad and at each pump of the window's
// events: a button pressed and released again between two queries shows only as a press event,
// which the watch keeps until the pad's next query reports the button down.
#include <xinput/xinput.h>

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{

struct pad_slot
{
    SDL_GameController *gc;
    SDL_JoystickID id;
    DWORD packet;
    XINPUT_GAMEPAD last;
    WORD left_motor;
    WORD right_motor;
    Uint32 rumble_sent; // SDL ticks of the last rumble request
};

pad_slot pads[XUSER_MAX_COUNT];
std::atomic<bool> devices_changed{true};

// The XInput bit of each of SDL's controller buttons.
const struct
{
    SDL_GameControllerButton button;
    WORD mask;
} button_bits[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
                   {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
                   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
                   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
                   {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
                   {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
                   {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
                   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
                   {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
                   {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
                   {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
                   {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
                   {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
                   {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y}};

// Buttons pressed since a pad's last query, by SDL instance. SDL calls the watch on the thread
// that updates its state, which need not be the one that queries.
struct press_latch
{
    SDL_JoystickID id;
    WORD buttons;
};
std::mutex latch_mutex;
press_latch latches[2 * XUSER_MAX_COUNT];

void latch_press(SDL_JoystickID id, Uint8 button)
{
    WORD mask = 0;
    for (const auto &b : button_bits)
        if (b.button == button)
            mask = b.mask;
    if (!mask)
        return;
    std::lock_guard<std::mutex> lock(latch_mutex);
    press_latch *free_latch = nullptr;
    for (press_latch &l : latches)
    {
        if (l.buttons && l.id == id)
        {
            l.buttons = (WORD)(l.buttons | mask);
            return;
        }
        if (!l.buttons && !free_latch)
            free_latch = &l;
    }
    // More pads than latches press at once: the extra press shows only while it is held.
    if (free_latch)
        *free_latch = press_latch{id, mask};
}

WORD take_presses(SDL_JoystickID id)
{
    std::lock_guard<std::mutex> lock(latch_mutex);
    WORD buttons = 0;
    for (press_latch &l : latches)
        if (l.buttons && l.id == id)
        {
            buttons = (WORD)(buttons | l.buttons);
            l.buttons = 0;
        }
    return buttons;
}
bool sdl_ready;
bool sdl_failed;

// SDL limits one rumble request to this long; a lasting speed is sent again before it runs out.
constexpr Uint32 rumble_ms = 0xFFFF;
constexpr Uint32 rumble_refresh_ms = 30000;

int pad_watch(void *, SDL_Event *e)
{
    switch (e->type)
    {
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
            devices_changed.store(true);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            latch_press(e->cbutton.which, e->cbutton.button);
            break;
        default:
            break;
    }
    return 0;
}

bool sdl_start(void)
{
    if (sdl_ready)
        return true;
    if (sdl_failed)
        return false;
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        sdl_failed = true;
        return false;
    }
    // Presses come as events (SDL makes a controller's button events out of its joystick's
    // button and hat events); everything else is polled.
    static const Uint32 polled_types[] = {SDL_JOYAXISMOTION,
                                          SDL_JOYBALLMOTION,
                                          SDL_JOYBUTTONUP,
                                          SDL_JOYBATTERYUPDATED,
                                          SDL_CONTROLLERAXISMOTION,
                                          SDL_CONTROLLERBUTTONUP,
                                          SDL_CONTROLLERTOUCHPADDOWN,
                                          SDL_CONTROLLERTOUCHPADMOTION,
                                          SDL_CONTROLLERTOUCHPADUP,
                                          SDL_CONTROLLERSENSORUPDATE};
    for (Uint32 type : polled_types)
        SDL_EventState(type, SDL_IGNORE);
    for (Uint32 type : {SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_CONTROLLERBUTTONDOWN})
        SDL_EventState(type, SDL_ENABLE);
    SDL_AddEventWatch(pad_watch, nullptr);
    sdl_ready = true;
    devices_changed.store(true);
    return true;
}

void slot_close(pad_slot &slot)
{
    if (slot.gc)
    {
        take_presses(slot.id);
        SDL_GameControllerClose(slot.gc);
    }
    slot = pad_slot{};
}

void rescan(void)
{
    for (pad_slot &slot : pads)
        if (slot.gc && !SDL_GameControllerGetAttached(slot.gc))
            slot_close(slot);
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++)
    {
        if (!SDL_IsGameController(i))
            continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        bool open = false;
        for (const pad_slot &slot : pads)
            open = open || (slot.gc && slot.id == id);
        if (open)
            continue;
        pad_slot *free_slot = nullptr;
        for (pad_slot &slot : pads)
            if (!slot.gc)
            {
                free_slot = &slot;
                break;
            }
        if (!free_slot)
            break;
        SDL_GameController *gc = SDL_GameControllerOpen(i);
        if (!gc)
            continue;
        *free_slot = pad_slot{};
        free_slot->gc = gc;
        free_slot->id = id;
    }
}

SHORT thumb(Sint16 v)
{
    return (SHORT)(v == -32768 ? -32767 : v);
}

// SDL's Y axes grow downwards; XInput's grow upwards.
SHORT thumb_up(Sint16 v)
{
    int up = -(int)v;
    return (SHORT)(up > 32767 ? 32767 : up);
}

BYTE trigger(Sint16 v)
{
    return (BYTE)(v <= 0 ? 0 : (int)v * 255 / 32767);
}

// The pad as SDL holds it now, with the buttons pressed since its last query.
void read_pad(pad_slot &slot, XINPUT_GAMEPAD *gp)
{
    std::memset(gp, 0, sizeof(*gp));
    gp->wButtons = take_presses(slot.id);
    for (const auto &b : button_bits)
        if (SDL_GameControllerGetButton(slot.gc, b.button))
            gp->wButtons = (WORD)(gp->wButtons | b.mask);
    gp->bLeftTrigger = trigger(SDL_GameControllerGetAxis(slot.gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    gp->bRightTrigger =
        trigger(SDL_GameControllerGetAxis(slot.gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    gp->sThumbLX = thumb(SDL_GameControllerGetAxis(slot.gc, SDL_CONTROLLER_AXIS_LEFTX));
    gp->sThumbLY = thumb_up(SDL_GameControllerGetAxis(slot.gc, SDL_CONTROLLER_AXIS_LEFTY));
    gp->sThumbRX = thumb(SDL_GameControllerGetAxis(slot.gc, SDL_CONTROLLER_AXIS_RIGHTX));
    gp->sThumbRY = thumb_up(SDL_GameControllerGetAxis(slot.gc, SDL_CONTROLLER_AXIS_RIGHTY));
}

void rumble(pad_slot &slot)
{
    SDL_GameControllerRumble(slot.gc, slot.left_motor, slot.right_motor, rumble_ms);
    slot.rumble_sent = SDL_GetTicks();
}

} // namespace

DWORD XInputGetState(DWORD user_index, XINPUT_STATE *state)
{
    if (user_index >= XUSER_MAX_COUNT || !state)
        return ERROR_BAD_ARGUMENTS;
    std::memset(state, 0, sizeof(*state));
    if (!sdl_start())
        return ERROR_DEVICE_NOT_CONNECTED;
    // One update a round of the four pads: the first pad's query brings SDL's state up to date
    // (and lets it notice devices that came or went).
    if (user_index == 0)
    {
        SDL_GameControllerUpdate();
        // The watch has seen the press events: nobody else reads them from the queue.
        SDL_FlushEvents(SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN);
        SDL_FlushEvent(SDL_CONTROLLERBUTTONDOWN);
    }
    if (devices_changed.exchange(false))
        rescan();
    pad_slot &slot = pads[user_index];
    if (!slot.gc)
        return ERROR_DEVICE_NOT_CONNECTED;
    if (!SDL_GameControllerGetAttached(slot.gc))
    {
        slot_close(slot);
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    XINPUT_GAMEPAD gp;
    read_pad(slot, &gp);
    if (std::memcmp(&gp, &slot.last, sizeof(gp)) != 0)
    {
        slot.last = gp;
        slot.packet++;
    }
    if ((slot.left_motor || slot.right_motor) &&
        SDL_GetTicks() - slot.rumble_sent > rumble_refresh_ms)
        rumble(slot);
    state->dwPacketNumber = slot.packet;
    state->Gamepad = gp;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD user_index, XINPUT_VIBRATION *vibration)
{
    if (user_index >= XUSER_MAX_COUNT || !vibration)
        return ERROR_BAD_ARGUMENTS;
    if (!sdl_start())
        return ERROR_DEVICE_NOT_CONNECTED;
    if (devices_changed.exchange(false))
        rescan();
    pad_slot &slot = pads[user_index];
    if (!slot.gc || !SDL_GameControllerGetAttached(slot.gc))
        return ERROR_DEVICE_NOT_CONNECTED;
    slot.left_motor = vibration->wLeftMotorSpeed;
    slot.right_motor = vibration->wRightMotorSpeed;
    rumble(slot);
    return ERROR_SUCCESS;
}
