// Badges of achievements. Without an achievements service no badge image is ever downloaded, so
// there is no texture to give: the widgets fall back to the achievement icon.
#include "cheevos/cheevos.h"

bool cheevos_get_badge_texture(const char *badge, bool locked, uintptr_t *texture)
{
    (void)badge;
    (void)locked;
    if (texture)
        *texture = 0;
    return false;
}
