// What the graphics back ends use of the application window: mode, size and quit state, focus,
// the pointer, display metrics and the core window itself.
#ifndef APP_HOST_UWP_WINDOW_H
#define APP_HOST_UWP_WINDOW_H

namespace winrt_ui
{
class CoreWindow;
}

// Enters or leaves full-screen mode, asks for the window size and marks a resize as pending. With
// "video_window_save_positions" on, a windowed mode also puts the window at the remembered place
// ("video_windowed_position_x" and "_y"), inside the work area.
bool win32_set_video_mode(unsigned width, unsigned height, bool fullscreen);
// With "video_window_save_positions" on, keeps the window's place and size as an ordinary window
// in "video_windowed_position_x", "_y", "_width" and "_height" (the settings marked modified when
// they change, so that a save on exit writes them). Nothing is kept from a full-screen, minimised
// or headless window, nor from one the frontend has not yet given a mode.
void uwp_window_remember_placement(void);
// Quit = the window was closed. Resized = the pending-resize flag (cleared when read); only then
// the size is written (or always the forced size with "video_force_resolution").
void uwp_check_window(void *data, bool *quit, bool *resize, unsigned *width, unsigned *height);
bool uwp_has_focus(void);
void uwp_show_mouse_cursor(void *data, bool state);
// 1 width and 2 height in millimetres, 3 DPI, 4 and 5 the screen's raw pixels.
bool uwp_get_display_metrics(void *data, unsigned type, float *value);
// The application's core window (made headless when the process has none yet).
winrt_ui::CoreWindow *uwp_get_core_window(void);

// Window events reported by the application view.
void uwp_window_mark_resized(void);
void uwp_window_set_focus(bool focus);
void uwp_window_set_closed(bool closed);

// What the window asks of the application view, which installs it at start: whether the view is
// still loading (a video mode asked for then is also the next launch's preference) and whether a
// stop was asked for (an interrupt or terminate signal). Either may be null: no view is loading
// and no stop was asked for.
struct uwp_window_view_hooks
{
    bool (*loading)(void);
    bool (*stop_requested)(void);
};
void uwp_window_set_view_hooks(const uwp_window_view_hooks *hooks);

#endif
