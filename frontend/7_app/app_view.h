// The application view of the frontend and the program's main function.
#ifndef APP_HOST_APP_VIEW_H
#define APP_HOST_APP_VIEW_H

#include <winrt/ui/core_application.h>

// The argument vector of the process, handed to the first content load.
void uwp_set_launch_arguments(int argc, char **argv);
int uwp_main(int argc, char **argv);
// A stop was asked for (window closed, interrupt or terminate signal).
bool uwp_stop_requested(void);

class App : public winrt_ui::IFrameworkView
{
public:
    App();
    ~App() override;
    winrt_ui::HRESULT Initialize(winrt_ui::CoreApplicationView *view) override;
    winrt_ui::HRESULT SetWindow(winrt_ui::CoreWindow *window) override;
    winrt_ui::HRESULT Load(const char *entry_point) override;
    winrt_ui::HRESULT Run() override;
    winrt_ui::HRESULT Uninitialize() override;
    static App *GetInstance();

    bool initialized;
    bool window_closed;
    bool window_visible;
    bool window_active;
    bool window_resized;
};

// Gives the host the platform driver and tells the window whether the view is loading or a stop
// was asked for (frontend_wire() calls it).
void app_view_install(void);

#endif
