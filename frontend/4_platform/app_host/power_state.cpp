// Power state from the power-supply classes.
#include "4_platform/app_host/power_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

namespace
{

// Returns the first line of a small text file, at most 127 characters, with trailing line ends and
// spaces cut. A file that cannot be opened or is empty gives "", so a supply without an attribute
// simply matches none of the values compared below.
std::string read_line(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return "";
    char buf[128] = "";
    if (!std::fgets(buf, sizeof(buf), f))
        buf[0] = '\0';
    std::fclose(f);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

int power_state_read(const char *root, int *seconds, int *percent)
{
    if (seconds)
        *seconds = -1;
    if (percent)
        *percent = -1;
    DIR *d = root ? opendir(root) : nullptr;
    if (!d)
        return FRONTEND_POWERSTATE_NONE;
    bool battery = false, mains_online = false;
    std::string status;
    int capacity = -1;
    // A bounded walk: the class holds a handful of supplies.
    for (int n = 0; n < 256; n++)
    {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        // Skips "." and "..", which readdir also returns.
        if (e->d_name[0] == '.')
            continue;
        std::string dir = std::string(root) + "/" + e->d_name;
        std::string type = read_line(dir + "/type");
        if (type == "Battery")
        {
            // Status and capacity come from one and the same battery, the first that readdir
            // yields.
            if (battery)
                continue;
            battery = true;
            status = read_line(dir + "/status");
            std::string cap = read_line(dir + "/capacity");
            // An empty text must not reach atoi, which would turn "unknown" into 0 percent.
            if (!cap.empty())
                capacity = std::atoi(cap.c_str());
        }
        else if (type == "Mains" || type == "USB")
            mains_online = mains_online || read_line(dir + "/online") == "1";
    }
    closedir(d);
    if (!battery)
        return FRONTEND_POWERSTATE_NO_SOURCE;
    // A reading over 100 is cut, so 104 is reported as 100; an unknown capacity stays -1.
    if (percent)
        *percent = capacity < 0 ? -1 : capacity > 100 ? 100 : capacity;
    if (status == "Charging")
        return FRONTEND_POWERSTATE_CHARGING;
    if (status == "Full")
        return FRONTEND_POWERSTATE_CHARGED;
    if (status == "Discharging")
        return FRONTEND_POWERSTATE_ON_POWER_SOURCE;
    // Reached for any other status, such as "Not charging" or an unreadable one: mains power
    // decides.
    return mains_online ? FRONTEND_POWERSTATE_CHARGED : FRONTEND_POWERSTATE_ON_POWER_SOURCE;
}
