// What the capture window's tests share: an owner that holds the project as the project window
// does, settings and folders of the test's own, the scripts the window lists, the simulated
// cameras plugged into the process-wide camera list, and pictures fed through a watched folder.
#pragma once

#include "SequenceTestSupport.h"

#include "spindora/camera/TwCameraList.h"
#include "spindora/capture/DlgObjectControl.h"
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/widgets/TwFileLineEdit.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/project/TwObjectProject.h"
#include "tools/simcamera/simulatedcameraenumeration.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace CaptureWindowTest {

// The project window as the capture window sees it, counting what it is asked.
struct Owner : DlgObjectControlOwner {
    std::unique_ptr<TwObjectProject> project;
    bool saveAnswer = true;
    bool fresh = true;
    int saveQuestions = 0;
    int labelUpdates = 0;
    int outputUpdates = 0;
    QString defaultFile;

    TwObjectProject* ownerProject() const override { return project.get(); }
    // Runs no operations and has no windows over the project: only the unsaved-changes question.
    bool readyToReplaceProject(const QString&, std::function<void()>) override
    {
        ++saveQuestions;
        return saveAnswer;
    }
    void updateLabels() override { ++labelUpdates; }
    void updateOutputList() override { ++outputUpdates; }
    void clearFreshProject() override { fresh = false; }
    QString defaultProjectFilePath() override { return defaultFile; }
};

// A table that connects at once and answers every call; its quick shoot reports each cell and
// lets events through, as a turning table does.
inline QByteArray scriptedTable(bool multirow)
{
    return QByteArray("function exConnect() { return true; }\n"
                      "function exIsConnected() { return true; }\n"
                      "function exMultirow() { return ")
        + (multirow ? "true" : "false")
        + "; }\n"
          "function exStart(c, r) { return true; }\n"
          "function exStep() { host.processEvents(); return true; }\n"
          "function exMoveTo(c, r) { return true; }\n"
          "function exTriggerCamera() { return true; }\n"
          "function exQuickShoot(c, r) {\n"
          "  for (var i = 0; i < c * r; ++i) { host.updateTablePosition(i % c, Math.floor(i / c), 0);\n"
          "    for (var k = 0; k < 5; ++k) host.processEvents(); }\n"
          "  return true;\n"
          "}\n";
}

// Settings in the test's own store, emptied; the script and template folders in dir, holding the
// shipped direct script and the scripted tables "table" and "multirow".
inline bool prepareFolders(const QTemporaryDir& dir)
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QSettings settings;
    settings.clear();
    const QString scripts = dir.filePath(QStringLiteral("scripts"));
    const QString templates = dir.filePath(QStringLiteral("templates"));
    if (!QDir().mkpath(scripts) || !QDir().mkpath(templates))
        return false;
    settings.setValue(QStringLiteral("general/turntable/dir"), scripts);
    settings.setValue(QStringLiteral("general/template/dir"), templates);
    settings.setValue(QStringLiteral("webserver/port"), 0);
    QFile::remove(scripts + QStringLiteral("/vantor_direct.qs"));
    return QFile::copy(QStringLiteral(":/resources/turntables/vantor_direct.qs"), scripts + QStringLiteral("/vantor_direct.qs"))
        && QFile::setPermissions(scripts + QStringLiteral("/vantor_direct.qs"), QFile::ReadOwner | QFile::WriteOwner)
        && SequenceTest::writeFile(scripts + QStringLiteral("/table.qs"), scriptedTable(false))
        && SequenceTest::writeFile(scripts + QStringLiteral("/multirow.qs"), scriptedTable(true));
}

// Chooses the script by its base name and presses the turntable button.
inline bool loadScript(DlgObjectControl& window, const QString& name)
{
    const int index = window.widgets().scriptCombo->findText(name);
    if (index < 0)
        return false;
    window.widgets().scriptCombo->setCurrentIndex(index);
    window.doLoadScript();
    return true;
}

// The simulated cameras of the process-wide list, which the list keeps between tests.
inline SimulatedCameraEnumeration& cameras()
{
    static SimulatedCameraEnumeration* const enumeration = [] {
        auto* made = new SimulatedCameraEnumeration;
        made->pollInterval = 5;
        TwCameraList::instance()->setPortableDeviceEnumeration(made);
        return made;
    }();
    return *enumeration;
}

// A simulated Nikon-style camera, unplugged and gone from the list when it goes. Made before the
// window, so that it outlives the window's session with it.
struct PluggedCamera {
    PluggedCamera()
        : device(SimulatedCamera::Personality::Nikon)
    {
    }
    ~PluggedCamera()
    {
        cameras().unplug(&device);
        TwCameraList::instance()->refresh();
    }
    SimulatedCamera device;
};

// Plugs device, refreshes the list and connects the window to it.
inline TwCameraControl* connectCamera(DlgObjectControl& window, SimulatedCamera* device)
{
    cameras().plug(device);
    TwCameraList::instance()->refresh();
    TwCameraControl* control = cameras().control(device);
    const int index = TwCameraList::instance()->shownCameras.indexOf(control);
    if (index < 0)
        return nullptr;
    window.widgets().cameraCombo->setCurrentIndex(index);
    window.connectCamera();
    return window.connectedCamera();
}

// The window's pictures from the camera device ("camera": connected), or else copied from the
// watched folder (made), released by hand. False when either could not be set up.
inline bool takePicturesFrom(DlgObjectControl& window, const QString& source, SimulatedCamera* device,
                             const QString& watched)
{
    if (source == QLatin1String("camera"))
        return connectCamera(window, device) != nullptr;
    if (!QDir().mkpath(watched))
        return false;
    const DlgObjectControl::Widgets& w = window.widgets();
    w.trigger->setCurrentIndex(2);
    w.imageSource->setCurrentIndex(1);
    w.folderMode->setCurrentIndex(1);
    w.watchedFolder->setText(watched);
    return true;
}

// Every box and file dialog answered with `button` (folders: cancelled), and remembered.
struct Prompts {
    explicit Prompts(QMessageBox::StandardButton button = QMessageBox::Ok)
        : scope([this, button](const TwPrompt::Request& request) {
            asked.append(request);
            return request.isBox() ? TwPrompt::Answer::withButton(button) : TwPrompt::Answer::cancelled();
        })
    {
    }
    QStringList texts() const
    {
        QStringList shown;
        for (const TwPrompt::Request& request : asked)
            shown << request.text;
        return shown;
    }
    QList<TwPrompt::Request> asked;
    TwPromptHandlerScope scope;
};

// Feeds the window's runs through a watched folder: whenever a run waits for a cell's picture,
// one whole picture appears there (picture(n) for the n-th, written in scratch, then renamed into
// the folder), "shot_0.jpg", "shot_1.jpg", ... in turn. With renameAfter set, each is written in
// the folder under a temporary name (".shot_0.jpg.tmp") and renamed that many milliseconds after
// it was closed instead. With savedAgainAfter set, the picture before, taken by then, is first
// saved again in place as a tool that writes metadata does: written anew under a temporary name
// ("shot_0.jpg_exiftool_tmp"), held open that many milliseconds, then closed and renamed over it;
// the next picture comes after that. failed tells that a file could not be written.
class WatchedFeeder {
public:
    WatchedFeeder(const DlgObjectControl& window, const QString& watched, const QString& scratch,
                  std::function<QByteArray(int n)> picture)
        : m_window(window)
        , m_watched(watched)
        , m_scratch(scratch)
        , m_picture(std::move(picture))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { feed(); });
        m_timer.start(20);
    }
    int fed = 0;
    bool failed = false;
    int renameAfter = -1;
    int savedAgainAfter = -1;

private:
    void feed()
    {
        TwTurntableSequence* running = m_window.currentSequence();
        if (!running || running->state() != TwTurntableSequence::DownloadImage)
            return;
        const QPair<TwTurntableSequence*, int> waitingFor(running, running->downloadPosition().index());
        if (waitingFor == m_fedFor)
            return;
        if (savedAgainAfter >= 0 && fed > m_savedAgain + 1) {
            if (!m_saving)
                saveAgain(fed - 1);
            return;
        }
        const QString name = QStringLiteral("shot_%1.jpg").arg(fed);
        if (QFileInfo::exists(m_watched + QLatin1Char('/') + name))
            return;
        const QString final = m_watched + QLatin1Char('/') + name;
        if (renameAfter >= 0) {
            const QString temporary = m_watched + QStringLiteral("/.") + name + QStringLiteral(".tmp");
            if (!SequenceTest::writeFile(temporary, m_picture(fed)))
                failed = true;
            QTimer::singleShot(renameAfter, &m_timer, [this, temporary, final] {
                if (!QFile::rename(temporary, final))
                    failed = true;
            });
        } else {
            const QString beside = m_scratch + QLatin1Char('/') + name;
            if (!SequenceTest::writeFile(beside, m_picture(fed)) || !QFile::rename(beside, final))
                failed = true;
        }
        m_fedFor = waitingFor;
        ++fed;
    }

    void saveAgain(int n)
    {
        const QString final = m_watched + QStringLiteral("/shot_%1.jpg").arg(n);
        auto temporary = std::make_shared<QFile>(final + QStringLiteral("_exiftool_tmp"));
        const QByteArray bytes = m_picture(n);
        if (!temporary->open(QIODevice::WriteOnly) || temporary->write(bytes) != bytes.size() || !temporary->flush())
            failed = true;
        m_saving = true;
        QTimer::singleShot(savedAgainAfter, &m_timer, [this, temporary, final, n] {
            temporary->close();
            if (std::rename(QFile::encodeName(temporary->fileName()).constData(), QFile::encodeName(final).constData()) != 0)
                failed = true;
            m_savedAgain = n;
            m_saving = false;
        });
    }

    const DlgObjectControl& m_window;
    const QString m_watched;
    const QString m_scratch;
    const std::function<QByteArray(int)> m_picture;
    QPair<TwTurntableSequence*, int> m_fedFor {nullptr, -1};
    // The last picture saved again; whether one is being saved.
    int m_savedAgain = -1;
    bool m_saving = false;
    QTimer m_timer;
};

} // namespace CaptureWindowTest
