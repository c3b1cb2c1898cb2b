// The second process of a test that runs the program's windows on an X server (XServerSession.h):
// the application as the program makes it, in a run of its own (test folders, cleared settings),
// questions answered with Discard, the window manager, and the project window with the sample
// project, opened as the program opens it: the window first, then the project.
#pragma once

#include "XServerSession.h"

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/ui/ObjectMainWindow.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

class SampleWindowRun {
public:
    SampleWindowRun(int& argc, char** argv, const char* applicationName)
        : m_prepared(prepare())
        , m_app(argc, argv)
    {
        m_app.setOrganizationName(QStringLiteral("DrHaldor"));
        m_app.setApplicationName(QString::fromLatin1(applicationName));
    }

    ~SampleWindowRun()
    {
        delete m_window.data();
        if (m_windowManager.state() != QProcess::NotRunning)
            XServerSession::stopWindowManager(m_windowManager);
    }

    // 0 once the project window shows the sample project; else the exit code of the run, with the
    // reason on standard error.
    int start()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            fprintf(stderr, "the windows must run on an X server, not on \"%s\"\n",
                    qPrintable(QGuiApplication::platformName()));
            return 2;
        }
        QSettings().clear();
        initProjectEnumTables();
        // Questions (a project to save, changes to apply, a skin to keep) are answered with Discard.
        TwPrompt::setHandler([](const TwPrompt::Request&) { return TwPrompt::Answer::withButton(QMessageBox::Discard); });
        // The window manager first: a window shown before it runs is framed where it already lies.
        if (!XServerSession::startWindowManager(m_windowManager))
            return 3;
        XServerSession::fromEventLoop([this] {
            m_window = new ObjectMainWindow(nullptr);
            m_window->show();
        });
        XServerSession::fromEventLoop([this] { m_window->openFileBySuffix(QStringLiteral(SAMPLE_PROJECT), false); });
        if (!m_window || m_window->project()->projectFile().isEmpty() || m_window->project()->images().isEmpty()) {
            fprintf(stderr, "the sample project %s did not load\n", SAMPLE_PROJECT);
            return 4;
        }
        return 0;
    }

    ObjectMainWindow* window() const { return m_window; }

private:
    static bool prepare()
    {
        QStandardPaths::setTestModeEnabled(true);
        useSettingsFormat();
        // As the program: the live preview's web engine shares its GL contexts.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return true;
    }

    bool m_prepared;
    QApplication m_app;
    QProcess m_windowManager;
    QPointer<ObjectMainWindow> m_window;
};
