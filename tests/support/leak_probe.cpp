// A program that loses a list the common library allocated, and nothing else. The test build runs
// it to show that LeakSanitizer still finds and reports a leak made inside one of the layers'
// libraries (which the test programs may link as shared libraries), with the allocating function
// in the report, and fails the program for it.
#include <thread>

#include "lists/string_list.h"

static struct string_list *volatile g_list;

int main()
{
    // On a thread of its own, which is gone before the check at exit: no stale slot of a live
    // stack still holds the list then.
    std::thread(
        []
        {
            g_list = string_list_new();
            g_list = nullptr;
        })
        .join();
    return 0;
}
