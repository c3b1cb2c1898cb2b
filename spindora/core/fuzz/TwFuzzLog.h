// Shared by every fuzz harness of the program: the log dropped, since a reader's message for each
// refused input would drown the fuzzer's output. Needs nothing beyond QtCore.
#pragma once

#include <QString>
#include <QtGlobal>

namespace TwFuzz {

inline void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// Drops the log, once per process.
inline void silenceLog()
{
    static const bool done = (qInstallMessageHandler(quiet), true);
    (void)done;
}

} // namespace TwFuzz
