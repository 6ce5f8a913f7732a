// The explore view keeps no icon textures yet: every entry type answers "no icon", so explore
// entries are laid out and drawn without one.
#include "menu/drivers/ziva/ziva.h"

uintptr_t explore_get_entry_icon(unsigned)
{
    return 0;
}
