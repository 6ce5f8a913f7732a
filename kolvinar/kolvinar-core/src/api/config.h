// Configuration API: the store is never initialised (settings are core options); only the
// shared data path under the frontend's system directory is in use.
#pragma once

#include "api/kv64p_types.h"

kv64p_error ConfigInit(const char *config_dir_override, const char *data_dir_override);
kv64p_error ConfigShutdown(void);
kv64p_error ConfigOpenSection(const char *section_name, void **handle);
kv64p_error ConfigSetParameter(void *handle, const char *param_name, int type, const void *value);
int ConfigHasUnsavedChanges(const char *section_name);
int ConfigGetParamInt(void *handle, const char *param_name);
int ConfigGetParamBool(void *handle, const char *param_name);
float ConfigGetParamFloat(void *handle, const char *param_name);
const char *ConfigGetParamString(void *handle, const char *param_name);
const char *ConfigGetUserConfigPath(void);
const char *ConfigGetUserDataPath(void);
const char *ConfigGetUserCachePath(void);

// The path of a file in the core's folder under the frontend's system directory; valid until
// the next call.
const char *ConfigGetSharedDataFilepath(const char *filename);
