#include <lists/string_list.h>

#include <compat/posix_string.h>
#include <compat/strl.h>
#include <string/stdstring.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr size_t initial_capacity = 32;

char *copy_n(const char *text, size_t length)
{
    size_t len = strnlen(text, length);
    char *copy = (char *)malloc(len + 1);
    if (copy)
    {
        memcpy(copy, text, len);
        copy[len] = '\0';
    }
    return copy;
}

} // namespace

struct string_list *string_list_new(void)
{
    struct string_list *list = (struct string_list *)calloc(1, sizeof(*list));
    if (!list)
        return nullptr;
    if (!string_list_capacity(list, initial_capacity))
    {
        free(list);
        return nullptr;
    }
    return list;
}

bool string_list_init(struct string_list *list)
{
    if (!list)
        return false;
    memset(list, 0, sizeof(*list));
    return string_list_capacity(list, initial_capacity);
}

bool string_list_capacity(struct string_list *list, size_t cap)
{
    if (!list || cap < list->size || cap > SIZE_MAX / sizeof(struct string_list_elem))
        return false;
    struct string_list_elem *elems =
        (struct string_list_elem *)realloc(list->elems, (cap ? cap : 1) * sizeof(*elems));
    if (!elems)
        return false;
    if (cap > list->cap)
        memset(&elems[list->cap], 0, (cap - list->cap) * sizeof(*elems));
    list->elems = elems;
    list->cap = cap;
    return true;
}

bool string_list_append_n(struct string_list *list, const char *elem, size_t length,
                          union string_list_elem_attr attr)
{
    if (!list || !elem)
        return false;
    if (list->size >= list->cap &&
        !string_list_capacity(list, list->cap ? list->cap * 2 : initial_capacity))
        return false;

    char *copy = copy_n(elem, length);
    if (!copy)
        return false;
    struct string_list_elem *slot = &list->elems[list->size++];
    slot->data = copy;
    slot->userdata = nullptr;
    slot->attr = attr;
    return true;
}

bool string_list_append(struct string_list *list, const char *elem,
                        union string_list_elem_attr attr)
{
    return elem && string_list_append_n(list, elem, SIZE_MAX, attr);
}

bool string_list_deinit(struct string_list *list)
{
    if (!list)
        return false;
    for (size_t i = 0; i < list->size; i++)
    {
        free(list->elems[i].data);
        free(list->elems[i].userdata);
    }
    free(list->elems);
    list->elems = nullptr;
    list->size = 0;
    list->cap = 0;
    return true;
}

void string_list_free(struct string_list *list)
{
    if (!list)
        return;
    string_list_deinit(list);
    free(list);
}

void string_list_reset(struct string_list *list)
{
    string_list_deinit(list);
}

void string_list_join_concat(char *buffer, size_t size, const struct string_list *list,
                             const char *delim)
{
    if (!buffer || !list || !list->size)
        return;
    size_t len = strnlen(buffer, size);
    if (len >= size)
        return;
    for (size_t i = 0; i < list->size; i++)
    {
        strlcat_vexa__(buffer, list->elems[i].data ? list->elems[i].data : "", size);
        if (i + 1 < list->size && delim)
            strlcat_vexa__(buffer, delim, size);
    }
}

bool string_split_into(struct string_list *list, const char *text, const char *delim)
{
    if (!list || !text || !delim)
        return false;
    char *copy = vexa_strdup__(text);
    if (!copy)
        return false;

    bool ok = true;
    char *cursor = nullptr;
    union string_list_elem_attr attr = {};
    for (char *token = vexa_strtok_r__(copy, delim, &cursor); token;
         token = vexa_strtok_r__(nullptr, delim, &cursor))
    {
        if (!string_list_append(list, token, attr))
        {
            ok = false;
            break;
        }
    }
    free(copy);
    return ok;
}

struct string_list *string_split(const char *text, const char *delim)
{
    struct string_list *list = string_list_new();
    if (!list)
        return nullptr;
    if (!string_split_into(list, text, delim))
    {
        string_list_free(list);
        return nullptr;
    }
    return list;
}

bool string_separate_into(struct string_list *list, char *text)
{
    if (!list || !text)
        return false;
    union string_list_elem_attr attr = {};
    char *cursor = text;
    while (cursor)
    {
        char *token = string_tokenize(&cursor, "\n");
        if (!token)
            return false;
        bool ok = string_list_append(list, token, attr);
        free(token);
        if (!ok)
            return false;
    }
    return true;
}

int string_list_find_elem(const struct string_list *list, const char *elem)
{
    if (!list || !elem)
        return 0;
    for (size_t i = 0; i < list->size; i++)
    {
        if (string_is_equal_noncase(list->elems[i].data, elem))
            return (int)(i + 1);
    }
    return 0;
}

bool string_list_find_elem_prefix(const struct string_list *list, const char *prefix,
                                  const char *elem)
{
    if (!list || !elem)
        return false;
    char prefixed[255];
    strlcpy_vexa__(prefixed, prefix ? prefix : "", sizeof(prefixed));
    strlcat_vexa__(prefixed, elem, sizeof(prefixed));
    for (size_t i = 0; i < list->size; i++)
    {
        const char *data = list->elems[i].data;
        if (string_is_equal_noncase(data, elem) || string_is_equal_noncase(data, prefixed))
            return true;
    }
    return false;
}

struct string_list *string_list_clone(const struct string_list *list)
{
    if (!list)
        return nullptr;
    struct string_list *dest = (struct string_list *)calloc(1, sizeof(*dest));
    if (!dest)
        return nullptr;
    size_t cap = list->cap > list->size ? list->cap : list->size;
    if (!string_list_capacity(dest, cap))
    {
        free(dest);
        return nullptr;
    }
    for (size_t i = 0; i < list->size; i++)
    {
        const char *data = list->elems[i].data;
        /* An element keeps what it had: its text, or no text at all. */
        if (!string_list_append(dest, data ? data : "", list->elems[i].attr))
        {
            string_list_free(dest);
            return nullptr;
        }
        if (!data)
        {
            free(dest->elems[i].data);
            dest->elems[i].data = nullptr;
        }
    }
    return dest;
}
