// The index-text lists on arbitrary downloaded text: every listed line must name a file below
// the download folder (no absolute path, no ".." part), and the list is freed cleanly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lists/file_list.h>

#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace
{
bool confined(const char *line)
{
    std::string s = line ? line : "";
    if (s.empty() || s[0] == '/' || s[0] == '\\' || (s.size() > 1 && s[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= s.size())
    {
        size_t end = s.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = s.size();
        if (s.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    file_list list{};
    bool sorted = size && (data[0] & 1);
    int n = menu_list_from_index_text(&list, (const char *)data, size, "label",
                                      ENTRY_TYPE_CORE_CONTENT_ENTRY, sorted);
    if (n < 0 || (size_t)n != list.size)
        std::abort();
    for (size_t i = 0; i < list.size; i++)
        if (!confined(list.list[i].path) ||
            std::memchr(list.list[i].path, '\n', std::strlen(list.list[i].path)))
            std::abort();
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, &list);
    file_list_deinit(&list);
    return 0;
}
