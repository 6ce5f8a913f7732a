/* Resolves GL extension entry points by name through the frontend's lookup. */
#ifndef VGLGEN_H__
#define VGLGEN_H__

#include "vantric.h"

#ifdef __cplusplus
extern "C"
{
#endif

    struct vglgen_sym_map
    {
        const char *sym;
        void *ptr; /* address of the function pointer to fill */
    };

    /* For each entry until a null name, stores lookup(name) into its pointer; nothing when the
     * lookup is null. */
    void vglgen_resolve_symbols_custom(vexa_hw_get_proc_address_t lookup,
                                       const struct vglgen_sym_map *map);
    /* The same over the state machine's own map (glMapBufferOES, glUnmapBufferOES). */
    void vglgen_resolve_symbols(vexa_hw_get_proc_address_t lookup);

    typedef void *(*vglgen_PFNGLMAPBUFFEROESPROC)(unsigned target, unsigned access);
    typedef unsigned char (*vglgen_PFNGLUNMAPBUFFEROESPROC)(unsigned target);
    extern vglgen_PFNGLMAPBUFFEROESPROC __vglgen_glMapBufferOES;
    extern vglgen_PFNGLUNMAPBUFFEROESPROC __vglgen_glUnmapBufferOES;

#ifdef __cplusplus
}
#endif

#endif
