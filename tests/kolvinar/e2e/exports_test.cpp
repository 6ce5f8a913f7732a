// The core library exports the plug-in interface's entry points and nothing else: a frontend
// that defines a name of the core's own helpers must not capture the core's calls to them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

namespace
{

const std::set<std::string> entry_points = {
    "vexa_init",
    "vexa_deinit",
    "vexa_api_version",
    "vexa_get_system_info",
    "vexa_get_system_av_info",
    "vexa_set_environment",
    "vexa_set_video_refresh",
    "vexa_set_audio_sample",
    "vexa_set_audio_sample_batch",
    "vexa_set_input_poll",
    "vexa_set_input_state",
    "vexa_set_controller_port_device",
    "vexa_reset",
    "vexa_run",
    "vexa_serialize_size",
    "vexa_serialize",
    "vexa_unserialize",
    "vexa_cheat_reset",
    "vexa_cheat_set",
    "vexa_load_game",
    "vexa_load_game_special",
    "vexa_unload_game",
    "vexa_get_region",
    "vexa_get_memory_data",
    "vexa_get_memory_size",
};

// Names of the symbols the library defines in its dynamic symbol table, as nm -D lists them.
std::set<std::string> dynamic_definitions(const char *library, bool *ok)
{
    std::set<std::string> names;
    std::string cmd = std::string("nm -D --defined-only '") + library + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
    {
        *ok = false;
        return names;
    }
    char line[1024];
    while (std::fgets(line, sizeof(line), p) != nullptr)
    {
        // "<address> <type> <name>"
        char type = 0;
        char name[900];
        if (std::sscanf(line, "%*s %c %899s", &type, name) == 2)
        {
            names.insert(name);
        }
    }
    *ok = pclose(p) == 0;
    return names;
}

} // namespace

TEST(KolvinarCore, ExportsExactlyTheEntryPoints)
{
    bool ok = false;
    std::set<std::string> defined = dynamic_definitions(KOLVINAR_CORE, &ok);
    ASSERT_TRUE(ok) << "nm -D failed on " << KOLVINAR_CORE;
    for (const std::string &name : entry_points)
    {
        EXPECT_EQ(defined.count(name), 1u) << "missing entry point " << name;
    }
    for (const std::string &name : defined)
    {
        EXPECT_EQ(entry_points.count(name), 1u) << "exported beyond the entry points: " << name;
    }

    void *lib = dlopen(KOLVINAR_CORE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using api_version_fn = unsigned (*)(void);
    auto api_version = reinterpret_cast<api_version_fn>(dlsym(lib, "vexa_api_version"));
    ASSERT_NE(api_version, nullptr);
    EXPECT_EQ(api_version(), 1u);
    dlclose(lib);
}
