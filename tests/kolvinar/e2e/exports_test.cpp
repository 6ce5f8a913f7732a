// The core library answers exactly the plug-in interface's entry points.
#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(KolvinarCore, ExportsTheEntryPointsOnly)
{
    void* lib = dlopen(KOLVINAR_CORE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"vexa_init", "vexa_deinit", "vexa_api_version", "vexa_get_system_info", "vexa_get_system_av_info",
          "vexa_set_environment", "vexa_set_video_refresh", "vexa_set_audio_sample", "vexa_set_audio_sample_batch",
          "vexa_set_input_poll", "vexa_set_input_state", "vexa_set_controller_port_device", "vexa_reset", "vexa_run",
          "vexa_serialize_size", "vexa_serialize", "vexa_unserialize", "vexa_cheat_reset", "vexa_cheat_set",
          "vexa_load_game", "vexa_load_game_special", "vexa_unload_game", "vexa_get_region", "vexa_get_memory_data",
          "vexa_get_memory_size"})
    {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    for (const char* name : {"vexa_screen_width", "g_dev", "CoreDoCommand", "DebugMessage", "init_device"})
    {
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    }
    using api_version_fn = unsigned (*)(void);
    auto api_version = reinterpret_cast<api_version_fn>(dlsym(lib, "vexa_api_version"));
    ASSERT_NE(api_version, nullptr);
    EXPECT_EQ(api_version(), 1u);
    dlclose(lib);
}
