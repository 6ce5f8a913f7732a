/* Loading libraries of the application package, looking up their symbols and freeing them. */
#ifndef QV_DYLIB_H
#define QV_DYLIB_H

#ifdef __cplusplus
extern "C"
{
#endif

    typedef void *dylib_t;
    typedef void (*function_t)(void);

#define DYLIB_ERROR_SIZE 512

    /* The last loader error; empty when the last loader operation succeeded. Shared by the whole
     * process: libraries are loaded, searched and freed on the main thread only. */
    extern char dylib_error_text[DYLIB_ERROR_SIZE];

    /* The handle, or null with dylib_error_text set. A path inside the application directory is
     * loaded relative to the package. */
    dylib_t dylib_load(const char *path);
    /* The symbol's address, or null with dylib_error_text set; success clears the text. */
    function_t dylib_proc(dylib_t lib, const char *proc);
    /* Frees the library; the error text is empty afterwards. */
    void dylib_close(dylib_t lib);
    /* Stores the system's message for the calling thread's last error in dylib_error_text. */
    void dylib_error(void);

#ifdef __cplusplus
}
#endif

#endif
