// What the storage lookup shows: the access prompt as an SDL message box and the folder picker as
// a desktop dialog program when one is installed. Without a window the prompt answers Cancel and
// the picker picks nothing. Waits on platform tasks run the window's events.
#include <winrt/storage/storage_access.h>
#include <winrt/ui/core_application.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace winrt_ui
{

namespace
{

bool desktop_ui;

void pump_window(void)
{
    CoreWindow *window = CoreWindow::GetForCurrentThread();
    if (window && window->OwnedByCurrentThread())
        window->Dispatcher()->ProcessEvents(CoreProcessEventsOption::ProcessAllIfPresent);
}

std::string sdl_dialog(const std::string &content, const std::vector<std::string> &commands)
{
    CoreWindow *window = CoreWindow::GetForCurrentThread();
    if (!desktop_ui || !window || window->IsHeadless() || commands.empty() || commands.size() > 8)
        return "Cancel";
    SDL_MessageBoxButtonData buttons[8];
    for (size_t i = 0; i < commands.size(); i++)
        buttons[i] = {0, (int)i, commands[i].c_str()};
    SDL_MessageBoxData data = {SDL_MESSAGEBOX_INFORMATION,
                               (SDL_Window *)window->NativeWindow(),
                               "",
                               content.c_str(),
                               (int)commands.size(),
                               buttons,
                               nullptr};
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0 || chosen < 0 || chosen >= (int)commands.size())
        return "";
    return commands[(size_t)chosen];
}

// The folder the desktop's dialog program answers; "" when there is none or the user cancels.
std::string desktop_picker(void)
{
    if (!desktop_ui || !display_available())
        return "";
    int out[2];
    if (pipe(out) != 0)
        return "";
    pid_t pid = fork();
    if (pid < 0)
    {
        close(out[0]);
        close(out[1]);
        return "";
    }
    if (pid == 0)
    {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execlp("zenity", "zenity", "--file-selection", "--directory", (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string path;
    char buf[512];
    ssize_t n;
    while (path.size() < 65536 && (n = read(out[0], buf, sizeof(buf))) > 0)
        path.append(buf, (size_t)n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}

} // namespace

void storage_ui_install(bool desktop)
{
    desktop_ui = desktop;
    winrt_storage::storage_set_message_dialog(sdl_dialog);
    winrt_storage::storage_set_folder_picker(desktop_picker);
    winrt_task::platform_task_set_pump(pump_window);
}

} // namespace winrt_ui
