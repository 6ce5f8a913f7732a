/* XInput pads over SDL2 game controllers: four pads, plugged and unplugged as SDL reports
 * controllers added and removed. Called on the thread that runs the core. */
#ifndef QV_XINPUT_H
#define QV_XINPUT_H

#include <win32/base.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef int16_t SHORT;

#define XUSER_MAX_COUNT 4u
#define ERROR_DEVICE_NOT_CONNECTED 1167u

#define XINPUT_GAMEPAD_DPAD_UP 0x0001u
#define XINPUT_GAMEPAD_DPAD_DOWN 0x0002u
#define XINPUT_GAMEPAD_DPAD_LEFT 0x0004u
#define XINPUT_GAMEPAD_DPAD_RIGHT 0x0008u
#define XINPUT_GAMEPAD_START 0x0010u
#define XINPUT_GAMEPAD_BACK 0x0020u
#define XINPUT_GAMEPAD_LEFT_THUMB 0x0040u
#define XINPUT_GAMEPAD_RIGHT_THUMB 0x0080u
#define XINPUT_GAMEPAD_LEFT_SHOULDER 0x0100u
#define XINPUT_GAMEPAD_RIGHT_SHOULDER 0x0200u
#define XINPUT_GAMEPAD_A 0x1000u
#define XINPUT_GAMEPAD_B 0x2000u
#define XINPUT_GAMEPAD_X 0x4000u
#define XINPUT_GAMEPAD_Y 0x8000u

    typedef struct XINPUT_GAMEPAD
    {
        WORD wButtons;
        BYTE bLeftTrigger;
        BYTE bRightTrigger;
        SHORT sThumbLX;
        SHORT sThumbLY;
        SHORT sThumbRX;
        SHORT sThumbRY;
    } XINPUT_GAMEPAD;

    typedef struct XINPUT_STATE
    {
        DWORD dwPacketNumber;
        XINPUT_GAMEPAD Gamepad;
    } XINPUT_STATE;

    typedef struct XINPUT_VIBRATION
    {
        WORD wLeftMotorSpeed;
        WORD wRightMotorSpeed;
    } XINPUT_VIBRATION;

    /* ERROR_SUCCESS with the pad's state, or ERROR_DEVICE_NOT_CONNECTED (the state is then
     * zeroed); ERROR_BAD_ARGUMENTS for an index past the last pad or a null state. Thumb axes
     * have Y up positive and never read -32768; triggers run 0-255. */
    DWORD XInputGetState(DWORD user_index, XINPUT_STATE *state);
    /* Sets both motor speeds (0-65535) through SDL's rumble. */
    DWORD XInputSetState(DWORD user_index, XINPUT_VIBRATION *vibration);

#define ERROR_BAD_ARGUMENTS 160u

#ifdef __cplusplus
}
#endif

#endif
