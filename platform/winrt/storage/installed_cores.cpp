// The installed cores: the build puts the program in bin/ and the core libraries in lib/ beside it.
#include "winrt/storage/installed_cores.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

unsigned uwp_fill_installed_cores(char (*dirs)[UWP_SPECIAL_DIR_SIZE], unsigned max)
{
    if (!dirs || !max)
        return 0;
    uwp_app_dirs_init();
    std::string install = uwp_dir_install;
    while (!install.empty() && install.back() == '/')
        install.pop_back();
    size_t slash = install.rfind('/');
    if (slash == std::string::npos)
        return 0;
    std::string lib = install.substr(0, slash + 1) + "lib/";
    struct stat st;
    if (stat(lib.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || lib.size() >= UWP_SPECIAL_DIR_SIZE)
        return 0;
    std::snprintf(dirs[0], UWP_SPECIAL_DIR_SIZE, "%s", lib.c_str());
    return 1;
}
