// Names a download server's index may hold: every name the downloader accepts, joined to a
// target folder, stays below that folder once its "." and ".." parts are resolved.
#include <cstdint>
#include <filesystem>
#include <string>

#include "6_menu/callbacks/menu_cbs_ok_more.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string name((const char *)data, size);
    if (name.find('\0') != std::string::npos)
        name.resize(name.find('\0'));
    if (!menu_download_name_is_confined(name.c_str()))
        return 0;
    // Both separators count as folder separators.
    for (char &c : name)
        if (c == '\\')
            c = '/';
    std::filesystem::path target("/target");
    std::string joined = (target / name).lexically_normal().string();
    if (joined.compare(0, 8, "/target/") != 0 && joined != "/target")
        __builtin_trap();
    return 0;
}
