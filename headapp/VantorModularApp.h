// The application of VANTORmodular. Run() is the whole life of the program: it reads the
// settings, finds the head's assembly description (or asks for the device type), loads the last
// script, runs the sheet with the pages the assembly calls for, and when the sheet has closed it
// computes the script and saves it and the settings. It returns the exit status: 0, or 1 when a
// file could not be written.
//
// Files are replaced by writing a temporary file beside them and renaming it, so that a failed
// write leaves the old file whole; failures are reported on standard error and in a box. A file
// that could not be read at start-up is kept beside the new one ("<name>.unreadable") before it
// is replaced.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class CEditionSelectDlg;
class CVantorModularSheet;

class CVantorModularApp : public QObject {
    Q_OBJECT

public:
    CVantorModularApp();
    ~CVantorModularApp() override;

    int Run();

    // Loads the translation of the desktop's language (German or Russian; English needs none)
    // and the program's pictures. Run calls it; tests of single pages call it themselves.
    static void InstallTranslations();

    // The folders for assembly descriptions, searched in this order after the program's folder
    // and the head software's Documents folder. Empty: the program's folder (from
    // /proc/self/exe), /etc/VANTORmodular, and the installation's data folder beside the
    // program's (<prefix>/share/VANTORmodular for <prefix>/bin), which holds the example assembly
    // and the settings a fresh home starts from; tests put their own in.
    QString m_programFolder;
    QString m_systemFolder;
    QString m_dataFolder;

    // Seams for tests: how the device-type dialog and the sheet run (exec() by default), and how
    // a problem is shown besides standard error (a message box by default).
    std::function<int(CEditionSelectDlg&)> m_runEditionDialog;
    std::function<int(CVantorModularSheet&)> m_runSheet;
    std::function<void(const QString&)> m_showProblem;

private:
    void ReportProblem(const QString& text);

    CVantorModularSheet* m_sheet = nullptr;  // while it exists: the parent of message boxes
};
