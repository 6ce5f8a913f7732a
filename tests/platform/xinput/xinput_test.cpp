// The XInput pads over SDL's game controllers, driven through one of SDL's virtual controllers.
#include <xinput/xinput.h>

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

class XInputPad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XINPUT_STATE st;
        // The first query starts SDL's controller subsystem; no pad is there yet.
        ASSERT_EQ(XInputGetState(0, &st), (DWORD)ERROR_DEVICE_NOT_CONNECTED);
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                           SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        ASSERT_EQ(XInputGetState(0, &st), (DWORD)ERROR_SUCCESS)
            << "the virtual controller took no slot";
        ASSERT_EQ(st.Gamepad.wButtons, 0);
    }

    void TearDown() override
    {
        if (joystick)
            SDL_JoystickClose(joystick);
        if (device >= 0)
            SDL_JoystickDetachVirtual(device);
        XINPUT_STATE st;
        XInputGetState(0, &st);
    }

    // What the frontend's window does between two polls: SDL brings its devices up to date.
    void set_button(SDL_GameControllerButton button, bool down)
    {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0), 0)
            << SDL_GetError();
        SDL_GameControllerUpdate();
    }

    WORD buttons()
    {
        XINPUT_STATE st;
        EXPECT_EQ(XInputGetState(0, &st), (DWORD)ERROR_SUCCESS);
        return st.Gamepad.wButtons;
    }

    int device = -1;
    SDL_Joystick *joystick = nullptr;
};

TEST_F(XInputPad, APressHeldShowsUntilItsRelease)
{
    set_button(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(buttons(), XINPUT_GAMEPAD_A);
    EXPECT_EQ(buttons(), XINPUT_GAMEPAD_A);
    set_button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(buttons(), 0);
}

// A tap whose press and release both come between two polls is seen by the next poll, once.
TEST_F(XInputPad, ATapBetweenTwoPollsIsSeenOnce)
{
    set_button(SDL_CONTROLLER_BUTTON_START, true);
    set_button(SDL_CONTROLLER_BUTTON_START, false);
    set_button(SDL_CONTROLLER_BUTTON_B, true);
    set_button(SDL_CONTROLLER_BUTTON_B, false);
    EXPECT_EQ(buttons(), XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_B) << "the taps were lost";
    EXPECT_EQ(buttons(), 0) << "a tap is seen by one poll only";
}

} // namespace
