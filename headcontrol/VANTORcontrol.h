/* VANTORcontrol: the flat C interface of the head control library.
 *
 * A host opens a head with VANTORcontrol_init (a command line of switches), drives it through
 * the functions below with the context it got back, and closes it with VANTORcontrol_deinit,
 * which parks the drives. Every function that takes a context answers -1 (or the value its
 * comment names) for a null context, for a context that was deinitialised, and for a pointer
 * that never came from VANTORcontrol_init; none of them crashes on such a handle.
 *
 * Strings: paths and command-line arguments are wide strings of the platform (wchar_t, UTF-32
 * on Linux) and reach the file system as UTF-8 (README.md). Usable from C and C++.
 */
#ifndef VANTORCONTROL_H
#define VANTORCONTROL_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(VANTORCONTROL_BUILDING)
#define VANTORCONTROL_API __attribute__((visibility("default")))
#else
#define VANTORCONTROL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The control context: opaque to hosts. */
typedef struct VANTORcontrol_context VANTORcontrol_context;

/* A host window: a platform::HostWindow* of the head software's platform layer (a C++ host
 * creates one, e.g. a platform::QueuedHostWindow). The library posts message 32778 to it
 * whenever the status word changes, without waiting for the host. Null: no window. */
typedef void* VANTORcontrol_HWND;

/* Message posted to the host window after every change of the status word (wParam 0,
 * lParam 0). Read the word with VANTORcontrol_status. */
#define VANTORCONTROL_WM_CONTROL_STATUS 32778

/* Bits of the status word. */
#define VANTORCONTROL_STATUS_ERROR          0x8000000000000000ULL
#define VANTORCONTROL_STATUS_BUSY           0x4000000000000000ULL
#define VANTORCONTROL_STATUS_INITIALISED    0x2000000000000000ULL
#define VANTORCONTROL_STATUS_INTERRUPTED    0x0000000000001000ULL
#define VANTORCONTROL_STATUS_SCRIPT_RUNNING 0x0000000000000100ULL
#define VANTORCONTROL_STATUS_LOADED         0x0000000000000010ULL
#define VANTORCONTROL_STATUS_LOADING        0x0000000000000001ULL

/* Feature codes of the head's modules. */
#define VANTORCONTROL_FEATURE_H_DRIVE   0x10001u
#define VANTORCONTROL_FEATURE_V_DRIVE   0x20001u
#define VANTORCONTROL_FEATURE_AUX_DRIVE 0x30001u
#define VANTORCONTROL_FEATURE_CONTROL   0x40001u
#define VANTORCONTROL_FEATURE_LASER     0x50001u
#define VANTORCONTROL_FEATURE_IRIS      0x60001u
#define VANTORCONTROL_FEATURE_LENS      0x70001u
#define VANTORCONTROL_FEATURE_X_SLIDE   0x80001u
#define VANTORCONTROL_FEATURE_Y_SLIDE   0x90001u
#define VANTORCONTROL_FEATURE_Z_SLIDE   0xA0001u

/* The host's output function of VANTORcontrol_init_redirect, called like wprintf. The library
 * always calls it as fn(L"%ls", text): the text is finished, never a format. */
typedef int (*VANTORcontrol_output_function)(const wchar_t* format, ...);

/* LabVIEW string arrays, as LabVIEW hands them to a library: a handle to a block of an int32
 * element count followed, at the next 8-byte boundary, by that many string handles; each string
 * handle leads to an int32 byte count followed by the bytes (UTF-8; not terminated). A null
 * string handle is an empty string. Negative counts and lengths are refused, and so are more
 * than VANTORCONTROL_LABVIEW_MAX_STRINGS strings or a string longer than
 * VANTORCONTROL_LABVIEW_MAX_LENGTH bytes. */
#define VANTORCONTROL_LABVIEW_MAX_STRINGS 1024
#define VANTORCONTROL_LABVIEW_MAX_LENGTH 65536

typedef struct VANTORcontrol_LStr {
    int32_t cnt;
    unsigned char str[1]; /* cnt bytes */
} VANTORcontrol_LStr, *VANTORcontrol_LStrPtr, **VANTORcontrol_LStrHandle;

typedef struct VANTORcontrol_LStrArray {
    int32_t dimSize;
    /* padding to the next 8-byte boundary on 64-bit systems */
    VANTORcontrol_LStrHandle elt[1]; /* dimSize handles */
} VANTORcontrol_LStrArray, *VANTORcontrol_LStrArrayPtr, **VANTORcontrol_LStrArrayHandle;

/* ---- initialisation and version ---- */

/* Writes 1, 10 and 0; null pointers are skipped. */
VANTORCONTROL_API void VANTORcontrol_version(int* major, int* minor, int* build);
/* 1: paths and command-line arguments are wide-character strings. */
VANTORCONTROL_API int VANTORcontrol_charset(void);

/* Creates a context, loads settings, assembly description and optional script as the
 * switches say, opens the bus and sends the drives to their reference positions. argv holds
 * the switches only (no program name):
 *   -h, -?         usage (the initialisation then fails)
 *   -V             version information (the initialisation then fails)
 *   -su            no start-up banner
 *   -swm           no bus notification messages to the host window
 *   -c <file>      settings file instead of settings.cfg
 *   -s <file>      script file to load
 *   -o <key>=<v>   settings override, repeatable, applied in order
 *   -q             quiet; -v verbose
 *   -n             stay at the last position on shutdown
 *   -p             do not go to the parking position (reference move instead)
 *   -nr            no reference moves at start-up
 * Null on any failure (an unknown switch, a switch without its value, a settings, assembly or
 * script file that opens but does not load, no assembly file, no head on the bus), with a line
 * saying why; nothing of the attempt stays behind. */
VANTORCONTROL_API VANTORcontrol_context* VANTORcontrol_init(int argc, wchar_t** argv);
/* As VANTORcontrol_init; when output is not null, all text goes to it instead of the log file
 * and standard output (the start-up banner excepted). */
VANTORCONTROL_API VANTORcontrol_context* VANTORcontrol_init_redirect(int argc, wchar_t** argv,
                                                                     VANTORcontrol_output_function output);
/* VANTORcontrol_init with a LabVIEW string array; null for a null or refused array. */
VANTORCONTROL_API VANTORcontrol_context* VANTORcontrol_init_LabView(VANTORcontrol_LStrArrayHandle args);
/* Parses the switches and loads settings, assembly and script again; the bus is not restarted.
 * 0 or -1; refused while a script runs. */
VANTORCONTROL_API int VANTORcontrol_reload(VANTORcontrol_context* context, int argc, wchar_t** argv);
/* VANTORcontrol_reload with a LabVIEW string array; 0 for a null array, -1 for a refused one. */
VANTORCONTROL_API int VANTORcontrol_reload_LabView(VANTORcontrol_context* context,
                                                   VANTORcontrol_LStrArrayHandle args);
/* Switches the camera relays off, parks the drives (unless -n; -p: reference move of the
 * vertical drive instead of its parking angle), waits for the bus (bounded), closes it and
 * destroys the context. 0 when it was initialised, else -1. The handle stays safe to pass
 * afterwards: every function then fails on it. */
VANTORCONTROL_API int VANTORcontrol_deinit(VANTORcontrol_context* context);

/* ---- status ---- */

/* The status word; -1 (all bits) for a null or unknown context. */
VANTORCONTROL_API int64_t VANTORcontrol_status(VANTORcontrol_context* context);
/* A non-null window becomes the host window (it must be a live host window, else the answer is
 * (VANTORcontrol_HWND)-1 and nothing changes) and receives the bus messages 32769 to 32774 as
 * well (this turns on again what -swm turned off); null clears both. Returns the previous host
 * window; (VANTORcontrol_HWND)-1 for a null or unknown context. A host clears its window here
 * before it destroys it. */
VANTORCONTROL_API VANTORcontrol_HWND VANTORcontrol_set_main_window(VANTORcontrol_context* context,
                                                                 VANTORcontrol_HWND window);

#ifdef __cplusplus
}
#endif

#endif /* VANTORCONTROL_H */
