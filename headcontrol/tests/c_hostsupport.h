/* What the C host programs of the tests share: their command line as the wide strings the
 * control library takes. The switches are ASCII; each byte becomes one wide character. */
#ifndef C_HOSTSUPPORT_H
#define C_HOSTSUPPORT_H

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static void release_arguments(int count, wchar_t** wide)
{
    int i;
    if (!wide)
        return;
    for (i = 0; i < count; ++i)
        free(wide[i]);
    free(wide);
}

/* The arguments widened, in a null-terminated array; NULL when memory ran out. Freed with
 * release_arguments. */
static wchar_t** widen_arguments(int count, char** arguments)
{
    wchar_t** wide = calloc((size_t)count + 1, sizeof *wide);
    int i;
    if (!wide)
        return NULL;
    for (i = 0; i < count; ++i) {
        size_t length = strlen(arguments[i]);
        size_t k;
        wide[i] = calloc(length + 1, sizeof **wide);
        if (!wide[i]) {
            release_arguments(i, wide);
            return NULL;
        }
        for (k = 0; k < length; ++k)
            wide[i][k] = (wchar_t)(unsigned char)arguments[i][k];
    }
    return wide;
}

#endif
