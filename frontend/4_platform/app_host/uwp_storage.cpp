// The folder picker, the file-access settings page and the cores of optional packages.
#include "4_platform/app_host/uwp_storage.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <lists/string_list.h>
#include <winrt/storage/storage_access.h>
#include <winrt/ui/core_application.h>

char *uwp_wait_for_path_task(void)
{
    std::string path = winrt_task::wait_for_platform_task<std::string>(
        [] { return winrt_storage::uwp_pick_folder(); }, "");
    if (path.empty())
        return nullptr;
    // strdup allocates with malloc, so the caller releases the text with free.
    return strdup(path.c_str());
}

void uwp_open_file_access_settings(void)
{
    winrt_ui::Launcher_LaunchUri("ms-settings:privacy-broadfilesystemaccess");
}

void uwp_fill_installed_cores(struct string_list *list)
{
    if (!list)
        return;
    for (const winrt_ui::PackageDependency &dep : winrt_ui::Package_Dependencies())
    {
        // Required dependencies are passed over; just the optional ones add a folder.
        if (!dep.optional)
            continue;
        std::string dir = dep.installed_location;
        // Adds a separator unless the folder ends in one of either kind: "/opt/pkg" and
        // "/opt/pkg/" both give "/opt/pkg/cores". The folder is listed without testing that it
        // exists.
        if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
            dir += '/';
        dir += "cores";
        union string_list_elem_attr attr;
        attr.i = 0;
        string_list_append(list, dir.c_str(), attr);
    }
}
