// The loaded core's options: values, value in force, labels, and flushing into a config record.
#ifndef QUORVANE_CORE_OPTION_MANAGER_H
#define QUORVANE_CORE_OPTION_MANAGER_H

#include <cstddef>

#include <vantric.h>

struct string_list;
struct config_file;

struct core_option_t
{
    char *desc;
    char *info;
    char *key;
    struct string_list *values;
    struct string_list *value_labels;
    size_t default_index;
    size_t index;
    bool visible;
};

struct core_option_manager
{
    struct config_file *config;
    char config_path[4096];
    core_option_t *options;
    size_t count;
    bool updated;
};
typedef struct core_option_manager core_option_manager_t;

core_option_manager_t *core_option_manager_new_vars(const char *path, const char *src_path,
                                                    const vexa_variable *vars);
core_option_manager_t *core_option_manager_new(const char *path, const char *src_path,
                                               const vexa_core_option_definition *defs);
void core_option_manager_free(core_option_manager_t *opt);
void core_options_flush(struct config_file *conf, core_option_manager_t *opt);
// The label of option i's current value as the menu shows it (the value itself when it has none).
const char *core_options_get_value_label_text(core_option_manager_t *opt, size_t i);
const char *core_options_get_label(core_option_manager_t *opt, size_t i);
const char *core_options_get_value_text(core_option_manager_t *opt, size_t i);
bool core_options_is_visible(core_option_manager_t *opt, size_t i);
const char *core_option_get_value_label(const char *value, const char *label);
vexa_core_option_definition *core_option_definitions_merge_intl(const vexa_core_options_intl *intl);
size_t core_option_value_count(const core_option_t *opt);

// Runs whenever a value in force changes: the hook that the achievements register checks for
// settings their hardcore mode disallows (without it, nothing runs).
void core_option_check_disallowed(void);
void core_options_set_value_changed_hook(void (*hook)(void));

// Has frontend_state_ctl's core option requests answered here (frontend_wire() calls it).
void core_options_install(void);

#endif
