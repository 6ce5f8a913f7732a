// The application window as the graphics back ends see it.
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/app_host/platform_driver.h"

#include <climits>
#include <cmath>
#include <memory>

#include <winrt/ui/core_application.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"

using winrt_ui::CoreWindow;

static bool pending_resize;
static bool has_focus = true;
static bool window_closed;
static uwp_window_view_hooks view_hooks;
// The window of a process that runs the frontend without the application view (tests).
static std::unique_ptr<CoreWindow> &own_window(void)
{
    static std::unique_ptr<CoreWindow> value;
    return value;
}

void uwp_window_mark_resized(void)
{
    pending_resize = true;
}

void uwp_window_set_focus(bool focus)
{
    has_focus = focus;
}

void uwp_window_set_closed(bool closed)
{
    window_closed = closed;
}

void uwp_window_set_view_hooks(const uwp_window_view_hooks *hooks)
{
    view_hooks = hooks ? *hooks : uwp_window_view_hooks{};
}

CoreWindow *uwp_get_core_window(void)
{
    CoreWindow *window = CoreWindow::GetForCurrentThread();
    if (!window)
    {
        own_window().reset(new CoreWindow());
        window = own_window().get();
    }
    return window;
}

bool win32_set_video_mode(unsigned width, unsigned height, bool fullscreen)
{
    // A window larger than the work area of its display (the default scale of a large picture)
    // is made as large as fits, in the same shape.
    CoreWindow *window = uwp_get_core_window();
    int area_w = 0, area_h = 0;
    if (!fullscreen && width && height && window->WorkArea(&area_w, &area_h))
        winrt_ui::window_fit_within(&width, &height, (unsigned)area_w, (unsigned)area_h);
    // While the view loads, the mode is also what the next launch asks for. The window exists
    // already and nothing carries the preference to a next start here, so it takes the mode now
    // as well: the video driver sizes its first frames from it.
    if (view_hooks.loading && view_hooks.loading())
        winrt_ui::ApplicationView_SetPreferredLaunch((int)width, (int)height, fullscreen);
    if (window->IsFullScreen() != fullscreen)
        window->SetFullScreen(fullscreen);
    if (!fullscreen && width && height)
    {
        window->TryResizeView((int)width, (int)height);
        // The place the user left the window at (its size came with the mode).
        const settings_t *settings = host_settings();
        if (settings->bools.video_window_save_positions)
        {
            auto coordinate = [](unsigned v) { return v > (unsigned)INT_MAX ? INT_MAX : (int)v; };
            window->MoveView(coordinate(settings->uints.video_windowed_position_x),
                             coordinate(settings->uints.video_windowed_position_y));
        }
    }
    pending_resize = true;
    return true;
}

void uwp_window_remember_placement(void)
{
    settings_t *settings = host_settings();
    CoreWindow *window = CoreWindow::GetForCurrentThread();
    int x = 0, y = 0, w = 0, h = 0;
    // A window the frontend has not sized yet has the launch's size and place, not the user's.
    if (!settings->bools.video_window_save_positions || !window || !window->SizedByApplication() ||
        !window->WindowedPlacement(&x, &y, &w, &h))
        return;
    // The settings hold no negative place; a window that reaches past the desktop's left or top
    // edge comes back at that edge (it is moved inside the work area when it opens in any case).
    const uint32_t place[4] = {x > 0 ? (uint32_t)x : 0u, y > 0 ? (uint32_t)y : 0u, (uint32_t)w,
                               (uint32_t)h};
    uint32_t *kept[4] = {&settings->uints.video_windowed_position_x,
                         &settings->uints.video_windowed_position_y,
                         &settings->uints.video_windowed_position_width,
                         &settings->uints.video_windowed_position_height};
    for (int i = 0; i < 4; i++)
        if (*kept[i] != place[i])
        {
            *kept[i] = place[i];
            settings->modified = true;
        }
}

void uwp_check_window(void *, bool *quit, bool *resize, unsigned *width, unsigned *height)
{
    const settings_t *settings = host_settings();
    // An interrupt or terminate signal asks the application to end as closing its window does.
    *quit = window_closed || (view_hooks.stop_requested && view_hooks.stop_requested());
    if (settings->bools.video_force_resolution)
    {
        *width = settings->uints.video_fullscreen_x ? settings->uints.video_fullscreen_x : 3840;
        *height = settings->uints.video_fullscreen_y ? settings->uints.video_fullscreen_y : 2160;
        return;
    }
    *resize = pending_resize;
    if (!pending_resize)
        return;
    pending_resize = false;
    CoreWindow *window = uwp_get_core_window();
    float dpi = window->LogicalDpi();
    *width = (unsigned)lroundf((float)window->Width() * dpi / 96.0f);
    *height = (unsigned)lroundf((float)window->Height() * dpi / 96.0f);
}

bool uwp_has_focus(void)
{
    return has_focus;
}

void uwp_show_mouse_cursor(void *, bool state)
{
    uwp_get_core_window()->SetPointerCursor(state);
}

bool uwp_get_display_metrics(void *, unsigned type, float *value)
{
    CoreWindow *window = uwp_get_core_window();
    int screen_w = 0, screen_h = 0;
    window->ScreenSize(&screen_w, &screen_h);
    float dpi_x = 0.0f, dpi_y = 0.0f;
    window->RawDpi(&dpi_x, &dpi_y);
    return uwp_display_metric(type, screen_w, screen_h, (int)dpi_x, (int)dpi_y, value);
}
