// The command line of vantormodular, read before the platform starts. Only the window needs a
// display: --help, --version and a command line that cannot be used are answered without one,
// and without a display the program says that its window needs one instead of aborting.
//
//   vantormodular              the window
//   vantormodular -h | --help  the usage, exit status 0
//   vantormodular -v | --version
//   anything else              a usage error, exit status 2
#pragma once

#include <QString>
#include <QStringList>

namespace vantormodular {

struct CommandLine {
    enum class Action { Window, Help, Version, UsageError };
    Action action = Action::Window;
    QString offending;  // for UsageError: the argument that could not be used

    // The arguments after the program's name.
    static CommandLine Parse(const QStringList& arguments);
    // For UsageError: what was wrong, translated.
    QString ErrorText() const;
};

// The texts, translated (an application object with the program's translations installed).
QString HelpText(const QString& program);
QString VersionText();
QString NoDisplayText(const QString& program);

// Whether the window can be tried: a platform is chosen (QT_QPA_PLATFORM) or a display named
// (DISPLAY, WAYLAND_DISPLAY).
bool DisplayNamed();

// The whole program: the command line, then the window (CVantorModularApp::Run) or the answer
// without one. Returns the exit status.
int RunProgram(int argc, char** argv);

}  // namespace vantormodular
