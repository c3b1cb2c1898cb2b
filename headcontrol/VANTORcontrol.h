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

#include <stdbool.h>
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

/* ---- recording scripts ----
 * A script is the list of operations of the settings library (vantorsettings/FORMATS.md). A run
 * of an empty script first computes it from the settings (not the endless run). One run at a
 * time, of any kind: a run while another runs answers -1. A script holding an operation the
 * library cannot run (an unknown code, a raw command that is not printable ASCII) is refused
 * whole, and nothing of it runs. Break, resume and abort may come from any thread; they act
 * between operations (a running wait is cut short by abort). VANTORcontrol_deinit ends a running
 * script first. All answer 0 or -1. */

/* Runs the script once on a worker thread; 0 when the worker was started. */
VANTORCONTROL_API int VANTORcontrol_cmd_run(VANTORcontrol_context* context);
/* Runs the script on a worker thread that runs operations added later too, until an abort
 * arrives while it idles. */
VANTORCONTROL_API int VANTORcontrol_cmd_run_endless(VANTORcontrol_context* context);
/* Runs the script once on the calling thread; 0 after the run (also when it was aborted). */
VANTORCONTROL_API int VANTORcontrol_cmd_run_sync(VANTORcontrol_context* context);
/* Pause after the current operation. */
VANTORCONTROL_API int VANTORcontrol_cmd_break(VANTORcontrol_context* context);
/* End a pause. */
VANTORCONTROL_API int VANTORcontrol_cmd_resume(VANTORcontrol_context* context);
/* End the current pass. */
VANTORCONTROL_API int VANTORcontrol_cmd_abort(VANTORcontrol_context* context);
/* Empties the script (refused while a script runs). */
VANTORCONTROL_API int VANTORcontrol_scr_clear(VANTORcontrol_context* context);
/* Replaces the script by a script file: the name as given, in <Documents>/VANTORmodular, then
 * with ".txt". The script is empty when the load fails. Refused while a script runs. */
VANTORCONTROL_API int VANTORcontrol_scr_load(VANTORcontrol_context* context, const wchar_t* file);
/* Writes the script to a file. */
VANTORCONTROL_API int VANTORcontrol_scr_save(VANTORcontrol_context* context, const wchar_t* file);
/* Adds the lines of a text (each ended by a character below 32) as operations; the text after
 * the last line end is not added. The caller's text is not changed. Allowed during a run. */
VANTORCONTROL_API int VANTORcontrol_scr_add(VANTORcontrol_context* context, wchar_t* text);

/* ---- direct operations ----
 * Moves are queued on the bus and return at once; wait for them with VANTORcontrol_op_wait
 * (0xFFFFFFFF: until the bus is idle). Angles in degrees, slide positions in millimetres.
 * 0 or -1. Trigger and step pins are 1 to 3; any other value means no pin. */
VANTORCONTROL_API int VANTORcontrol_op_h_angle(VANTORcontrol_context* context, double degrees);
VANTORCONTROL_API int VANTORcontrol_op_sync_h_angle(VANTORcontrol_context* context, int trigger_pin, int step_pin,
                                                    double degrees);
VANTORCONTROL_API int VANTORcontrol_op_v_angle(VANTORcontrol_context* context, double degrees);
VANTORCONTROL_API int VANTORcontrol_op_sync_v_angle(VANTORcontrol_context* context, int trigger_pin, int step_pin,
                                                    double degrees);
VANTORCONTROL_API int VANTORcontrol_op_x_slide(VANTORcontrol_context* context, double millimetres);
VANTORCONTROL_API int VANTORcontrol_op_y_slide(VANTORcontrol_context* context, double millimetres);
VANTORCONTROL_API int VANTORcontrol_op_z_slide(VANTORcontrol_context* context, double millimetres);
VANTORCONTROL_API int VANTORcontrol_op_h_reference(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_op_v_reference(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_op_x_reference(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_op_y_reference(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_op_z_reference(VANTORcontrol_context* context);
/* Waits ms milliseconds, or with 0xFFFFFFFF until the bus is idle; an abort ends it early. */
VANTORCONTROL_API int VANTORcontrol_op_wait(VANTORcontrol_context* context, unsigned ms);
/* Waits until ms milliseconds have passed since the last camera release. */
VANTORCONTROL_API int VANTORcontrol_op_wait_recover(VANTORcontrol_context* context, int ms);
VANTORCONTROL_API int VANTORcontrol_op_preshoot(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_op_shoot(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_op_release(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_op_focus_pos(VANTORcontrol_context* context, unsigned step);
/* Writes a message line to the log and the output. */
VANTORCONTROL_API int VANTORcontrol_op_message(VANTORcontrol_context* context, const char* text);
/* Sends a command text (printable ASCII, no line end) to the module at a bus id; 0 and nothing
 * sent when no module is there. */
VANTORCONTROL_API int VANTORcontrol_op_raw_cmd(VANTORcontrol_context* context, int bus_id, const char* text);
/* Waits for an idle bus, moves both drives, waits again. */
VANTORCONTROL_API int VANTORcontrol_goto(VANTORcontrol_context* context, double h, double v);
/* One shot: recover wait, pre-shot, pre-shot time, shot, exposure time, release. */
VANTORCONTROL_API int VANTORcontrol_acquire(VANTORcontrol_context* context);
/* Moves the drives whose parking flag is set to their parking angles. */
VANTORCONTROL_API int VANTORcontrol_cmd_park(VANTORcontrol_context* context);
/* Current positions (degrees, millimetres); 0 when unknown. */
VANTORCONTROL_API double VANTORcontrol_h_pos(VANTORcontrol_context* context);
VANTORCONTROL_API double VANTORcontrol_v_pos(VANTORcontrol_context* context);
VANTORCONTROL_API double VANTORcontrol_x_pos(VANTORcontrol_context* context);
VANTORCONTROL_API double VANTORcontrol_y_pos(VANTORcontrol_context* context);
VANTORCONTROL_API double VANTORcontrol_z_pos(VANTORcontrol_context* context);

/* ---- synchronised operations ----
 * The control module fires the pre-trigger or trigger relay every interval (degrees for the
 * horizontal drive, millimetres for the slides) for the given fraction of it, counting the step
 * pulses the axis puts out on the pin (0 to 3). An interval spans at least one step; the
 * fraction is above 0 and at most 1. Anything else answers -1 before any bus traffic. */
VANTORCONTROL_API int VANTORcontrol_op_sync_h_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction);
VANTORCONTROL_API int VANTORcontrol_op_sync_h_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction);
VANTORCONTROL_API int VANTORcontrol_op_sync_x_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction);
VANTORCONTROL_API int VANTORcontrol_op_sync_x_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction);
VANTORCONTROL_API int VANTORcontrol_op_sync_y_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction);
VANTORCONTROL_API int VANTORcontrol_op_sync_y_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction);
VANTORCONTROL_API int VANTORcontrol_op_sync_z_preshoot(VANTORcontrol_context* context, int pin, double interval,
                                                       double fraction);
VANTORCONTROL_API int VANTORcontrol_op_sync_z_shoot(VANTORcontrol_context* context, int pin, double interval,
                                                    double fraction);
/* The horizontal (vertical) scan drive reports its position on each trigger of the pin. */
VANTORCONTROL_API int VANTORcontrol_sync_h_pos(VANTORcontrol_context* context, unsigned pin);
VANTORCONTROL_API int VANTORcontrol_sync_v_pos(VANTORcontrol_context* context, unsigned pin);

/* ---- remote control and servo jogging ---- */

/* Start the horizontal drive to the left (right), or stop it when it moves. */
VANTORCONTROL_API int VANTORcontrol_rc_goleft(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_rc_goright(VANTORcontrol_context* context);
/* Start the vertical drive up (down) to its limit, or stop it when it moves. */
VANTORCONTROL_API int VANTORcontrol_rc_goup(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_rc_godown(VANTORcontrol_context* context);
/* Stops every moving axis. */
VANTORCONTROL_API int VANTORcontrol_rc_halt(VANTORcontrol_context* context);
/* Emergency stop of the moving drives. */
VANTORCONTROL_API int VANTORcontrol_rc_abort(VANTORcontrol_context* context);
/* The horizontal drive's position becomes zero. */
VANTORCONTROL_API int VANTORcontrol_rc_set_zero(VANTORcontrol_context* context);
/* The remote-control motion word: 2 left, 4 right, 8 up, 16 down while that run goes on, 1 while
 * any does; 0 for a null context. */
VANTORCONTROL_API int VANTORcontrol_rc_state(VANTORcontrol_context* context);
/* Servo codes: 1 stop all; 2 left, 4 right; 8 up, 16 down; 256/512 x slide up/down;
 * 4096/8192 y slide; 0x10000/0x20000 z slide. A repeated press doubles the speed, a press in
 * the other direction stops the axis. */
VANTORCONTROL_API int VANTORcontrol_servo(VANTORcontrol_context* context, int code);
/* The codes of the axes still jogging (1: a stop of all is pending); 0 for a null context. */
VANTORCONTROL_API int VANTORcontrol_servo_state(VANTORcontrol_context* context);

/* ---- device information, settings, laser pointer and iris ---- */

/* The configured bus id of a feature code; -1 when unknown. */
VANTORCONTROL_API int VANTORcontrol_device_feature(VANTORcontrol_context* context, unsigned feature);
/* 0 when the feature's module is on the bus with a fitting driver, else -1. */
VANTORCONTROL_API int VANTORcontrol_device_feature_present(VANTORcontrol_context* context, unsigned feature);
/* Information of type 1 (alias; with bus id bit 31 set, the head's name), 2 (firmware: major,
 * minor byte), 3 (manufacturer), 0x10001 (step size as a double), 0x10002 (step frequency as a
 * double). Texts: 0 when they fit with their terminating 0, else the size they need. */
VANTORCONTROL_API int VANTORcontrol_device_info(VANTORcontrol_context* context, unsigned bus_id, unsigned type,
                                                void* buffer, unsigned size);
/* Bit n set when the module at bus id n reports busy; -1 on failure. */
VANTORCONTROL_API int64_t VANTORcontrol_device_busy_state(VANTORcontrol_context* context);
/* Supply charge in percent (may exceed 100); -1 when unknown. */
VANTORCONTROL_API int VANTORcontrol_battery_state(VANTORcontrol_context* context);
/* Times in milliseconds, speed factors; each returns the previous value (0 for a null context). */
VANTORCONTROL_API double VANTORcontrol_set_time_recover(VANTORcontrol_context* context, double ms);
VANTORCONTROL_API double VANTORcontrol_set_time_preshot(VANTORcontrol_context* context, double ms);
VANTORCONTROL_API double VANTORcontrol_set_time_exposure(VANTORcontrol_context* context, double ms);
VANTORCONTROL_API double VANTORcontrol_set_global_speed(VANTORcontrol_context* context, double factor);
VANTORCONTROL_API double VANTORcontrol_set_h_speed(VANTORcontrol_context* context, double factor);
VANTORCONTROL_API double VANTORcontrol_set_v_speed(VANTORcontrol_context* context, double factor);
VANTORCONTROL_API double VANTORcontrol_set_x_speed(VANTORcontrol_context* context, double factor);
VANTORCONTROL_API double VANTORcontrol_set_y_speed(VANTORcontrol_context* context, double factor);
VANTORCONTROL_API double VANTORcontrol_set_z_speed(VANTORcontrol_context* context, double factor);
/* One laser measurement; 0 on failure. */
VANTORCONTROL_API double VANTORcontrol_distance(VANTORcontrol_context* context);
/* A measurement as direction (degrees) and distance of the measured point from the head's
 * centre; null pointers are skipped. */
VANTORCONTROL_API int VANTORcontrol_distance_coord(VANTORcontrol_context* context, double* azimuth,
                                                   double* elevation, double* distance);
/* The configured orientation offsets of the laser pointer (degrees). */
VANTORCONTROL_API int VANTORcontrol_pointer_orientation(VANTORcontrol_context* context, double* horizontal,
                                                        double* vertical);
VANTORCONTROL_API int VANTORcontrol_pointer_enable(VANTORcontrol_context* context, bool on);
/* 0 when the pointer is on, -1 when it is off or unknown. */
VANTORCONTROL_API int VANTORcontrol_pointer_enabled(VANTORcontrol_context* context);
/* Closes the iris and waits until the module is idle. */
VANTORCONTROL_API int VANTORcontrol_iris_close(VANTORcontrol_context* context);
VANTORCONTROL_API int VANTORcontrol_iris_set(VANTORcontrol_context* context, double f_number);
/* The current f-number; -1 when unknown. */
VANTORCONTROL_API double VANTORcontrol_iris_get(VANTORcontrol_context* context);

#ifdef __cplusplus
}
#endif

#endif /* VANTORCONTROL_H */
