// Configuration API: the store is never initialised (settings are core options); only the
// shared data path under the frontend's system directory is in use.
#pragma once

#include "api/kv64p_types.h"

kv64p_error ConfigInit(const char *config_dir_override, const char *data_dir_override);
kv64p_error ConfigShutdown(void);
typedef void (*config_section_cb)(void *context, const char *section_name);
typedef void (*config_parameter_cb)(void *context, const char *param_name, kv64p_type type);

// Every store operation answers KV64ERR_NOT_INIT and changes nothing: no callback runs and no
// output is written.
kv64p_error ConfigListSections(void *context, config_section_cb callback);
kv64p_error ConfigOpenSection(const char *section_name, void **handle);
kv64p_error ConfigListParameters(void *handle, void *context, config_parameter_cb callback);
kv64p_error ConfigDeleteSection(const char *section_name);
kv64p_error ConfigSaveFile(void);
kv64p_error ConfigSaveSection(const char *section_name);
kv64p_error ConfigRevertChanges(const char *section_name);
kv64p_error ConfigSetParameter(void *handle, const char *param_name, int type, const void *value);
kv64p_error ConfigSetParameterHelp(void *handle, const char *param_name, const char *help);
kv64p_error ConfigGetParameterType(void *handle, const char *param_name, kv64p_type *type);
kv64p_error ConfigGetParameter(void *handle, const char *param_name, kv64p_type type, void *value,
                               int max_size);
// Null: no parameter has help while the store is not initialised.
const char *ConfigGetParameterHelp(void *handle, const char *param_name);
kv64p_error ConfigSetDefaultInt(void *handle, const char *param_name, int value, const char *help);
kv64p_error ConfigSetDefaultFloat(void *handle, const char *param_name, float value,
                                  const char *help);
kv64p_error ConfigSetDefaultBool(void *handle, const char *param_name, int value, const char *help);
kv64p_error ConfigSetDefaultString(void *handle, const char *param_name, const char *value,
                                   const char *help);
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
