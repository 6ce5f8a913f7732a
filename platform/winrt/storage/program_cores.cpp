// The program's own cores: the build puts the program in bin/ and the core libraries in lib/
// beside it.
#include "winrt/storage/program_cores.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "winrt/storage/app_dirs.h"

bool uwp_program_cores_dir(char *out, size_t size)
{
    if (!out || !size)
        return false;
    out[0] = '\0';
    uwp_app_dirs_init();
    std::string install = uwp_dir_install;
    while (!install.empty() && install.back() == '/')
        install.pop_back();
    size_t slash = install.rfind('/');
    if (slash == std::string::npos)
        return false;
    std::string lib = install.substr(0, slash + 1) + "lib/";
    struct stat st;
    if (stat(lib.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || lib.size() >= size)
        return false;
    std::snprintf(out, size, "%s", lib.c_str());
    return true;
}
