/* The core's GL state machine: a shadow of the GL state the core sets on the frontend's shared
 * hardware context, put back before each stretch of core work (bind) and taken off after it
 * (unbind). Built into kolvinar_core only. */
#ifndef GLSM_H__
#define GLSM_H__

#include <stdbool.h>
#include <stdint.h>

#include "vantric.h"

#ifdef __cplusplus
extern "C"
{
#endif

    enum glsm_state_ctl
    {
        GLSM_CTL_NONE = 0,
        GLSM_CTL_STATE_SETUP,
        GLSM_CTL_STATE_BIND,
        GLSM_CTL_STATE_UNBIND,
        GLSM_CTL_STATE_CONTEXT_RESET,
        GLSM_CTL_STATE_CONTEXT_DESTROY,
        GLSM_CTL_STATE_CONTEXT_INIT,
        GLSM_CTL_IS_IMM_VBO,
        GLSM_CTL_SET_IMM_VBO,
        GLSM_CTL_UNSET_IMM_VBO,
        GLSM_CTL_IMM_VBO_DISABLE,
        GLSM_CTL_IMM_VBO_DRAW,
        GLSM_CTL_PROC_ADDRESS_GET
    };

    typedef bool (*glsm_imm_vbo_draw)(void *);
    typedef bool (*glsm_imm_vbo_disable)(void *);
    typedef bool (*glsm_framebuffer_lock)(void *);

    typedef struct glsm_ctx_proc_address
    {
        vexa_hw_get_proc_address_t addr;
    } glsm_ctx_proc_address_t;

    typedef struct glsm_ctx_params
    {
        glsm_framebuffer_lock framebuffer_lock;
        glsm_imm_vbo_draw imm_vbo_draw;
        glsm_imm_vbo_disable imm_vbo_disable;
        vexa_hw_context_reset_t context_reset;
        vexa_hw_context_reset_t context_destroy;
        vexa_environment_t environ_cb;
        bool stencil;
        /* The frame buffer's top row first (the frontend turns the picture over), not GL's
         * bottom row first. */
        bool top_left_origin;
        unsigned major;
        unsigned minor;
        enum vexa_hw_context_type context_type;
    } glsm_ctx_params_t;

    /* The control switch; `data` is read by CONTEXT_INIT (glsm_ctx_params_t) and
     * PROC_ADDRESS_GET (glsm_ctx_proc_address_t) only. */
    bool glsm_ctl(enum glsm_state_ctl state, void *data);

    /* The GL entry point named `sym` from the frontend's lookup, or null without one. */
    vexa_proc_address_t glsm_get_proc_address(const char *sym);

    /* The frontend's current framebuffer, 0 without a callback. */
    uintptr_t glsm_get_current_framebuffer(void);

#ifdef __cplusplus
}
#endif

#endif
