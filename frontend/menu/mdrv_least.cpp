// Least form of the menu's playlist cache until the playlist lists land: there is none.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <formats/image.h>
#include <queues/task_queue.h>

#include "menu/menu_driver.h"
#include "quorvane/frontend_state.h"

playlist_t *menu_playlist_get_cached(void)
{
    return nullptr;
}
