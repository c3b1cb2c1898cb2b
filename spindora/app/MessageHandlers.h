// The handlers of Qt's message channel. quietMessageHandler drops every message but a fatal one,
// which aborts. fileLogMessageHandler (the --debug option) appends a line per message to
// "./rotavue.log", or when the working folder cannot be written to "rotavue.log" in the user's
// state folder ($XDG_STATE_HOME/Spindora, by default ~/.local/state/Spindora).
//
// Messages come from any thread: each line is written under a lock and appended with one write
// of the whole line to a file opened for appending, so lines of threads and of several processes
// sharing the log never interleave.
#pragma once

#include <QString>
#include <QtGlobal>

void quietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
void fileLogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The log file fileLogMessageHandler writes to; chosen once per process.
QString debugLogPath();
