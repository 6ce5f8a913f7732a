/* The keyboard query of the window layer. */
#ifndef QV_WIN32_WINUSER_H
#define QV_WIN32_WINUSER_H

#include <win32/base.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef short SHORT;

    /* The state of a virtual key: bit 0x8000 while it is held, bit 0x0001 when it was pressed
     * since the last query. 0 for every key while no window feeds key states (headless). */
    SHORT GetAsyncKeyState(int vKey);

    /* The window layer of this process registers where key states come from (null: none). The
     * source answers in the form of GetAsyncKeyState. */
    typedef SHORT (*win32_key_state_source)(int vKey);
    void win32_set_key_state_source(win32_key_state_source source);

#ifdef __cplusplus
}
#endif

#endif
