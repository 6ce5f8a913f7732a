/*
 * Answers the configuration API without any stored configuration. Startup reports success, while
 * section and parameter calls return KV64ERR_NOT_INIT and the typed getters log an error and
 * return zero or an empty string. Only the shared data path is really computed, from the host's
 * system directory, so callers need to handle the refusals and use their own defaults.
 */
#include "api/config.h"

#include <cstdio>
#include <cstring>

#include "api/callbacks.h"
#include "main/host.h"

kv64p_error ConfigInit(const char *, const char *)
{
    return KV64ERR_SUCCESS;
}

kv64p_error ConfigShutdown(void)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigListSections(void *, config_section_cb)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigOpenSection(const char *, void **handle)
{
    // Clearing the handle keeps a caller that ignores the error from using a stale pointer.
    if (handle != nullptr)
    {
        *handle = nullptr;
    }
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigListParameters(void *, void *, config_parameter_cb)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigDeleteSection(const char *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigSaveFile(void)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigSaveSection(const char *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigRevertChanges(const char *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigSetParameter(void *, const char *, int, const void *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigSetParameterHelp(void *, const char *, const char *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigGetParameterType(void *, const char *, kv64p_type *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigGetParameter(void *, const char *, kv64p_type, void *, int)
{
    return KV64ERR_NOT_INIT;
}

const char *ConfigGetParameterHelp(void *, const char *)
{
    // Null here, unlike ConfigGetParamString, which returns an empty string.
    return nullptr;
}

kv64p_error ConfigSetDefaultInt(void *, const char *, int, const char *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigSetDefaultFloat(void *, const char *, float, const char *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigSetDefaultBool(void *, const char *, int, const char *)
{
    return KV64ERR_NOT_INIT;
}

kv64p_error ConfigSetDefaultString(void *, const char *, const char *, const char *)
{
    return KV64ERR_NOT_INIT;
}

int ConfigHasUnsavedChanges(const char *)
{
    DebugMessage(KV64MSG_ERROR, "ConfigHasUnsavedChanges(): Core config not initialized!");
    return 0;
}

int ConfigGetParamInt(void *, const char *)
{
    DebugMessage(KV64MSG_ERROR, "ConfigGetParamInt(): Input assertion!");
    return 0;
}

int ConfigGetParamBool(void *, const char *)
{
    DebugMessage(KV64MSG_ERROR, "ConfigGetParamBool(): Input assertion!");
    return 0;
}

float ConfigGetParamFloat(void *, const char *)
{
    DebugMessage(KV64MSG_ERROR, "ConfigGetParamFloat(): Input assertion!");
    return 0.0f;
}

const char *ConfigGetParamString(void *, const char *)
{
    DebugMessage(KV64MSG_ERROR, "ConfigGetParamString(): Input assertion!");
    return "";
}

const char *ConfigGetUserConfigPath(void)
{
    return "";
}

const char *ConfigGetUserDataPath(void)
{
    return "";
}

const char *ConfigGetUserCachePath(void)
{
    return "";
}

const char *ConfigGetSharedDataFilepath(const char *filename)
{
    // One buffer serves all calls: the next call overwrites the path returned before, so copy it
    // to keep it.
    static char systemDir[2048];
    const char *dir = machine_host_get().system_directory();
    // The fallback also guarantees at least one character, which the dir[len - 1] test below
    // relies on.
    if (dir == nullptr || dir[0] == '\0')
    {
        dir = "./";
    }
    size_t len = std::strlen(dir);
    bool sep = dir[len - 1] == '/' || dir[len - 1] == '\\';
    // Adds a slash only where the directory lacks one: "/sys" and "a.ini" give
    // "/sys/Kolvinar/a.ini". A null filename gives the folder itself with its trailing slash. The
    // longest path that fits is 2047 characters plus the terminator.
    int n = std::snprintf(systemDir, sizeof(systemDir), "%s%sKolvinar/%s", dir, sep ? "" : "/",
                          filename != nullptr ? filename : "");
    if (n < 0 || static_cast<size_t>(n) >= sizeof(systemDir))
    {
        // Too long for the buffer: no path rather than a cut one.
        systemDir[0] = '\0';
    }
    return systemDir;
}
