// The lookups over a family's list of drivers.
#include "1_base/services/driver_list.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <lists/string_list.h>
#include <log/log.h>

const void *driver_list_handle(driver_list_fn list, int index, char *ident, size_t size)
{
    if (!list || index < 0)
        return nullptr;
    const char *id = nullptr;
    const void *rec = nullptr;
    for (int i = 0; i <= index; i++)
    {
        id = nullptr;
        rec = list(i, &id);
        if (!rec)
            return nullptr;
    }
    if (ident && size)
        strlcpy_vexa__(ident, id ? id : "", size);
    return rec;
}

int driver_list_index(driver_list_fn list, const char *ident)
{
    char buf[256];
    for (int i = 0;; i++)
    {
        buf[0] = '\0';
        if (!driver_list_handle(list, i, buf, sizeof(buf)) || !*buf)
            return -1;
        if (ident && strcasecmp(buf, ident) == 0)
            return i;
    }
}

int driver_list_select(driver_list_fn list, const char *what, const char *ident, bool verbose)
{
    int i = driver_list_index(list, ident);
    if (i >= 0)
        return i;
    if (verbose)
    {
        log_error("Couldn't find any %s named \"%s\"\n", what, ident ? ident : "");
        log_output("Available %ss are:\n", what);
        char buf[256];
        for (int d = 0; driver_list_handle(list, d, buf, sizeof(buf)); d++)
            log_output("\t%s\n", buf);
        log_warn("Going to default to first %s...\n", what);
    }
    return 0;
}

struct string_list *driver_list_options(driver_list_fn list, bool with_null, size_t *total_len)
{
    if (!total_len)
        return nullptr;
    struct string_list *options = string_list_new();
    if (!options)
        return nullptr;
    *total_len = 0;
    if (!list)
        return options;
    union string_list_elem_attr attr;
    attr.i = 0;
    const char *id = nullptr;
    for (int i = 0; list(i, &id); i++)
    {
        if (!id)
            continue;
        *total_len += std::strlen(id) + 1;
        if (!with_null && std::strcmp(id, "null") == 0)
            continue;
        if (!string_list_append(options, id, attr))
        {
            string_list_free(options);
            return nullptr;
        }
        id = nullptr;
    }
    return options;
}

char *driver_list_join(driver_list_fn list, bool with_null)
{
    size_t len = 0;
    struct string_list *options = driver_list_options(list, with_null, &len);
    if (!options)
        return nullptr;
    char *buf = nullptr;
    if (len)
        buf = (char *)std::calloc(len, 1);
    if (buf)
        string_list_join_concat(buf, len, options, "|");
    string_list_free(options);
    return buf;
}
