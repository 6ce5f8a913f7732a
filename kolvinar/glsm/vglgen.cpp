// The least symbol map: the two buffer-mapping extension entry points the state machine uses.
#include "glsm/vglgen.h"

#include <cstring>

vglgen_PFNGLMAPBUFFEROESPROC __vglgen_glMapBufferOES = nullptr;
vglgen_PFNGLUNMAPBUFFEROESPROC __vglgen_glUnmapBufferOES = nullptr;

namespace
{

// Each entry holds the address of the pointer variable, not its value, so the resolver can fill
// it. The null name ends the loop.
const struct vglgen_sym_map vglgen_symbol_map[] = {
    {"glMapBufferOES", reinterpret_cast<void *>(&__vglgen_glMapBufferOES)},
    {"glUnmapBufferOES", reinterpret_cast<void *>(&__vglgen_glUnmapBufferOES)},
    {nullptr, nullptr},
};

} // namespace

void vglgen_resolve_symbols_custom(vexa_hw_get_proc_address_t lookup,
                                   const struct vglgen_sym_map *map)
{
    if (lookup == nullptr || map == nullptr)
    {
        return;
    }
    for (; map->sym != nullptr; ++map)
    {
        vexa_proc_address_t func = lookup(map->sym);
        // Copies the pointer's bytes because the target's type is known only as void *. A null
        // lookup result is stored too, replacing any earlier value.
        std::memcpy(map->ptr, &func, sizeof(func));
    }
}

void vglgen_resolve_symbols(vexa_hw_get_proc_address_t lookup)
{
    vglgen_resolve_symbols_custom(lookup, vglgen_symbol_map);
}
