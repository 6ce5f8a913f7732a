#ifndef VANTRIC_COMPAT_GETOPT_H
#define VANTRIC_COMPAT_GETOPT_H

/* The long-option record (`struct option`: name, has_arg, flag, val) and the two process-wide
 * variables `optind` and `optarg` are the C library's own: the layout is the same, so they are
 * shared rather than declared twice. Only the parser itself is ours. */
#include <getopt.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Returns the letter or val of the next option, 0 when a long option stored its val through
     * flag, '?' for an unknown option or a missing argument, -1 when none remains. argv is
     * permuted so that, after -1, argv[optind..argc-1] are the non-option arguments in order.
     * Set optind to 0 or 1 to start a new pass. has_arg: 0 none, anything else required. */
    int compat_getopt_long(int argc, char *argv[], const char *optstring,
                           const struct option *longopts);

#ifdef __cplusplus
}
#endif

#endif
