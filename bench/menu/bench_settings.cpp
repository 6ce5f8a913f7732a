// The settings list's own cost: building the whole catalogue, the value texts of every entry and a
// lookup by name of every key, each against its share of a menu frame (the longest settings screen
// must stay within 3% of a 60 Hz frame). Median of several rounds, on one core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"
#include "7_app/frontend_wire.h"

namespace
{
using clock_type = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// User and system processor time of this process so far, in seconds.
void cpu_times(double *user, double *sys)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    *user = static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) * 1e-6;
    *sys = static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) * 1e-6;
}

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}
} // namespace

int main()
{
    frontend_wire();
    config_set_defaults(config_frontend_get());
    const int rounds = 201;

    std::vector<double> build;
    int entries = 0;
    double user0, sys0, user1, sys1;
    long faults0 = 0;
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        faults0 = u.ru_minflt;
    }
    cpu_times(&user0, &sys0);
    for (int r = 0; r < rounds; r++)
    {
        settings_list_info_t info = {0, 32};
        auto t0 = clock_type::now();
        setting_entry_t *list = settings_list_new(&info);
        build.push_back(seconds_since(t0));
        entries = info.count;
        settings_list_free(list);
        std::free(list);
    }
    cpu_times(&user1, &sys1);
    long faults = 0;
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        faults = u.ru_minflt - faults0;
    }

    settings_list_info_t info = {0, 32};
    setting_entry_t *list = settings_list_new(&info);
    menu_state_get_ptr()->settings_list = list;
    std::vector<std::string> names;
    for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
        if (e->type <= SETTING_TYPE_GROUP && e->name && *e->name)
            names.push_back(e->name);

    std::vector<double> texts;
    size_t checksum = 0;
    char buf[256];
    for (int r = 0; r < rounds; r++)
    {
        auto t0 = clock_type::now();
        for (setting_entry_t *e = list; e->type != SETTING_TYPE_NONE; e++)
        {
            setting_get_string(e, buf, sizeof(buf));
            checksum += static_cast<unsigned char>(buf[0]);
        }
        texts.push_back(seconds_since(t0));
    }

    std::vector<double> lookups;
    for (int r = 0; r < rounds; r++)
    {
        auto t0 = clock_type::now();
        for (const std::string &n : names)
            checksum += setting_find_by_name(n.c_str()) != nullptr;
        lookups.push_back(seconds_since(t0) / static_cast<double>(names.size()));
    }
    menu_state_get_ptr()->settings_list = nullptr;
    settings_list_free(list);
    std::free(list);

    const double frame = 1.0 / 60.0;
    double b = median(build), t = median(texts), l = median(lookups);
    std::printf("settings list: %d entries, %zu names (checksum %zu)\n", entries, names.size(),
                checksum);
    std::printf("settings_list_new:   %8.3f ms  (%.2f%% of a 60 Hz frame)\n", b * 1e3,
                100.0 * b / frame);
    bench::target("bench_settings", "settings_list_new", b * 1e3, "ms", bench::Better::Lower, 1.0);
    // Most of a build's system time is the first touch of the fresh array's pages (building and
    // freeing each round hands them back): the share that is the list's own work is the user time.
    std::printf("  first build of the process: %.3f ms\n", build[0] * 1e3);
    std::printf("  per build, with its free: %.3f ms user, %.3f ms system, %.0f page faults\n",
                (user1 - user0) * 1e3 / rounds, (sys1 - sys0) * 1e3 / rounds,
                static_cast<double>(faults) / rounds);
    std::printf("all value texts:     %8.3f ms  (%.2f%% of a 60 Hz frame)\n", t * 1e3,
                100.0 * t / frame);
    bench::target("bench_settings", "value texts of every entry", t * 1e3, "ms",
                  bench::Better::Lower, 0.3);
    bench::target("bench_settings", "setting_find_by_name, per lookup", l * 1e6, "us",
                  bench::Better::Lower, 1.0);
    return 0;
}
