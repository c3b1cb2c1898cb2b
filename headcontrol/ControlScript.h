// Script execution: the executor that walks the recording script's operations, the worker
// threads that run it once or endlessly, what the deinitialisation needs to end them, and the
// loading of a script file by name.
#pragma once

#include "headcontrol/ControlContext.h"

#include "vantorsettings/VantorScript.h"

#include <string>

namespace headcontrol {

// Runs the script's operations from *index (0 without one) until the end, an abort or an
// operation whose failure ends the pass (wait for the camera, pre-shot, shot, release). A break
// pauses before the next operation until resume or abort. Writes back the index of the next
// operation to run. Never fails.
void runScript(ControlContext& context, unsigned long* index);

// Whether the executor runs the operation; false with the reason otherwise (an unknown code, a
// value it cannot use, a raw command that cannot be framed).
bool IsRunnableOperation(const CVantorScript::op& operation, std::string& reason);

// How loading a script file by name ended: Refused when a file opened but did not load.
enum class ScriptFileLoad { Loaded, Refused, NotFound };

// Loads the script from the first file that opens of name, <headFolder>/name and
// <headFolder>/name.txt, with the progress lines of every try and a notice when a file loaded or
// was refused. runnableOnly: a file holding an operation the executor cannot run is refused too,
// and the script is left empty. The caller keeps the script from being edited or run meanwhile.
ScriptFileLoad LoadScriptByName(ControlContext& context, const std::string& name, const std::string& headFolder,
                                bool runnableOnly);

// For the deinitialisation, before it takes the context's use lock: marks the context as
// stopping, signals the abort event and joins the worker. A synchronous run on a host thread
// ends at the abort event on its own; the use lock waits for it.
void StopScriptRuns(ControlContext& context);

// True on a thread that runs a script of the context (its worker, or a host thread inside
// VANTORcontrol_cmd_run_sync): such a thread cannot wait for the run to end.
bool RunsScriptOf(const ControlContext& context);

}  // namespace headcontrol
