#include "spindora/capture/TwTurntableSequence.h"

#include "spindora/camera/TwCameraControl.h"
#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/io/CaptureLogging.h"
#include "spindora/project/TwFileNamePattern.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace {

constexpr int inputTypeImages = 0;
constexpr int inputTypeSequence = 3;
// A watched file is read whole into memory to be copied; nothing a camera writes comes near this.
constexpr qint64 maxWatchedFileSize = qint64(1) << 30;

// path with "/" separators and one "/" at its end.
QString folderWithSlash(const QString& folder)
{
    QString path = QDir::fromNativeSeparators(folder);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// The last path component of a name that a device or another program gave; "" for nothing
// usable ("", ".", ".."). Both separators count: cameras come from the other system's world.
QString lastComponent(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString last = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    if (last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    return last;
}

} // namespace

TwTurntableSequence::TwTurntableSequence(TwObjectProject* project, QObject* camera, TwTurntableControl* turntable)
    : QObject(nullptr)
    , m_project(project)
    , m_camera(qobject_cast<TwCameraControl*>(camera))
    , m_turntable(turntable)
    , m_files(new TwWatchedFiles(this, this))
    , m_preTriggerTimer(new QTimer(this))
    , m_postTriggerTimer(new QTimer(this))
    , m_earlierReadingTimer(new QTimer(this))
{
    if (m_project) {
        const int columns = m_project->columns();
        const int rows = m_project->rows();
        const int states = m_project->states();
        if (m_turntable)
            m_turntable->position.setCounts(columns, rows, states);
        m_downloadPosition.setCounts(columns, rows, states);
        m_startPosition.setCounts(columns, rows, states);
    }
    m_preTriggerTimer->setObjectName(QStringLiteral("preTriggerPause"));
    m_preTriggerTimer->setSingleShot(true);
    connect(m_preTriggerTimer, &QTimer::timeout, this, &TwTurntableSequence::preTriggerPauseEnded);
    m_postTriggerTimer->setObjectName(QStringLiteral("postTriggerPause"));
    m_postTriggerTimer->setSingleShot(true);
    connect(m_postTriggerTimer, &QTimer::timeout, this, &TwTurntableSequence::postTriggerPauseEnded);
    m_earlierReadingTimer->setSingleShot(true);
    connect(m_earlierReadingTimer, &QTimer::timeout, this, [this] {
        if (m_files->knowsEarlierFiles())
            return;
        m_earlierReadingSaid = true;
        emit messageLog(tr("Reading what the files that were in the watched folder before the capture hold (%1 still to "
                           "read): the capture begins once they are read.")
                            .arg(m_files->listedReadsWaiting()));
    });
    connect(m_files, &TwWatchedFiles::earlierFilesKnown, this, &TwTurntableSequence::earlierFilesRead);
    // The application's quit ends a wait in Start: nothing begins on the way out.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (waitsToBegin())
                abort();
        });
    }
    if (m_camera) {
        connect(m_camera, &TwCameraControl::newImage, this,
                qOverload<QByteArray, QString>(&TwTurntableSequence::newImage));
        connect(m_camera, &TwCameraControl::newImageNotify, this, &TwTurntableSequence::newImageNotify);
    }
}

TwTurntableSequence::~TwTurntableSequence()
{
    // Before anything of the sequence goes: the watched files ask and tell it, and their reads stop.
    delete m_files;
}

TwCameraControl* TwTurntableSequence::camera() const
{
    return m_camera.data();
}

void TwTurntableSequence::setCounts(int columns, int rows, int states)
{
    if (m_turntable)
        m_turntable->position.setCounts(columns, rows, states);
    m_downloadPosition.setCounts(columns, rows, states);
}

void TwTurntableSequence::setStartPosition(int column, int row, int state)
{
    m_startPosition.set(column, row, state);
}

void TwTurntableSequence::setWatchedFolder(const QString& folder)
{
    m_files->setFolder(folder);
    m_earlierReadingSaid = false;
    m_earlierReadingTimer->stop();
    armEarlierReadingNotice();
}

void TwTurntableSequence::armEarlierReadingNotice()
{
    // Said where it takes long (thousands of files, a share): the run waits for it.
    if (!m_files->knowsEarlierFiles() && !m_earlierReadingSaid && !m_earlierReadingTimer->isActive())
        m_earlierReadingTimer->start(earlierReadingNotice);
}

bool TwTurntableSequence::knowsEarlierFiles() const
{
    return m_files->knowsEarlierFiles();
}

void TwTurntableSequence::earlierFilesRead()
{
    m_earlierReadingTimer->stop();
    if (std::exchange(m_earlierReadingSaid, false))
        emit messageLog(tr("The files that were in the watched folder before the capture are read."));
    const QPointer<TwTurntableSequence> alive(this);
    emit earlierFilesKnown();
    if (!alive || m_stopped)
        return;
    // A cycle that waited for them begins (paused, it begins at resume).
    if (m_state == Start)
        beginStarted();
}

bool TwTurntableSequence::waitsToBegin() const
{
    return !m_stopped && (m_state == Start || (m_state == Paused && m_nextState == Start));
}

bool TwTurntableSequence::waitsInStart(Cycle cycle)
{
    if (imageSource != ImageSource::WatchedFolder || m_files->knowsEarlierFiles())
        return false;
    // Where the pictures could not be stored at all, refused at once as without a wait (and asked
    // again once it is over: the folders may go meanwhile).
    if (!checkStorage())
        return true;
    // A quick shoot or reshoot begins its cycle here, as it does without a wait: what an earlier
    // cycle had started ends, nothing is left paused, and an aborted sequence runs again. A step
    // from idle goes on in the sequence's cycle, as it does without a wait.
    if (cycle != Cycle::SingleStep) {
        beginCycle();
        m_stopped = false;
        m_pauseRequested = false;
    }
    // No picture is expected before the cycle begins.
    m_quickShooting = false;
    m_reshooting = false;
    m_singleStepping = false;
    m_starting = cycle;
    armEarlierReadingNotice();
    setState(Start);
    return true;
}

void TwTurntableSequence::beginStarted()
{
    if (m_starting == Cycle::Run) {
        setState(CapturingImage);
        return;
    }
    // From the event loop, as every entry action that calls out: the quick shoot's script and its
    // wait for the pictures, a reshoot's move, a question.
    post(&TwTurntableSequence::beginWaitedCycle);
}

void TwTurntableSequence::beginWaitedCycle()
{
    if (m_stopped || m_state != Start)
        return;
    if (m_pauseRequested) {
        // Paused before it began: resume begins it (enterState(Start)).
        m_nextState = Start;
        m_state = Paused;
        m_files->runChanged();
        emit stateChanged(Paused);
        return;
    }
    switch (m_starting) {
    case Cycle::Run:
        break;   // begun by beginStarted itself
    case Cycle::QuickShoot:
        beginQuickShoot(true);
        return;
    case Cycle::SingleStep:
        beginSingleStep(true);
        return;
    case Cycle::Reshoot:
        beginReshoot(m_reshootCell.column, m_reshootCell.row, m_reshootCell.state, true);
        return;
    }
}

void TwTurntableSequence::refuseBegun(bool waited)
{
    // The cycle waited in Start: it ends, as one that is aborted.
    if (waited && !m_stopped)
        abort();
}

bool TwTurntableSequence::changedDuringQuestion(bool waited) const
{
    return waited && (m_stopped || m_state != Start);
}

void TwTurntableSequence::setBeforeSampling(std::function<void(const QString& path)> hook)
{
    m_files->setBeforeSampling(std::move(hook));
}

QString TwTurntableSequence::watchedFolder() const
{
    return m_files->folder();
}

void TwTurntableSequence::setBeforeLooking(std::function<void(const QString& path)> hook)
{
    m_files->setBeforeLooking(std::move(hook));
}

void TwTurntableSequence::setBeforeOpening(std::function<void(const QString& path)> hook)
{
    m_files->setBeforeOpening(std::move(hook));
}

void TwTurntableSequence::setCompletionEvents(bool enabled)
{
    m_files->setCompletionEvents(enabled);
}

QString TwTurntableSequence::stateName(States s) const
{
    if (s == Unknown)
        s = m_state;
    const int hostColumn = m_turntable ? m_turntable->position.column + 1 : 1;
    const int hostRow = m_turntable ? m_turntable->position.row + 1 : 1;
    switch (s) {
    case Unknown: return tr("Unknown");
    case Paused: return tr("Paused");
    case Start: return tr("Start");
    case QuickShoot: return tr("Quick Shoot");
    case CapturingImage: return tr("Capturing Image (%1/%2)").arg(hostColumn).arg(hostRow);
    case DownloadImage:
        return tr("Download Image (%1/%2)").arg(m_downloadPosition.column + 1).arg(m_downloadPosition.row + 1);
    case CapturePause: return tr("Capture Pause");
    case Moving: return tr("Moving (%1/%2)").arg(hostColumn).arg(hostRow);
    case MovePause: return tr("Move Pause");
    case Finished: return tr("Finished");
    case Aborted: return tr("Aborted");
    }
    return QString();
}

// ---- state machine ----

void TwTurntableSequence::setState(States requested)
{
    const States target = m_stopped ? Aborted : requested;
    if (target == m_state)
        return;
    qCDebug(lcCapture).noquote() << "Set State: " + stateName(target);
    emit messageLog(tr("State: %1").arg(stateName(target)));
    if (m_pauseRequested) {
        if (m_state == Paused)
            return;
        m_nextState = target;
        m_state = Paused;
        m_files->runChanged();
        emit stateChanged(Paused);
        return;
    }
    m_state = target;
    m_nextState = Unknown;
    m_files->runChanged();
    const quint64 cycle = m_cycle;
    emit stateChanged(target);
    // A slot of the signal may have aborted the run and begun another (a reshoot, a reset):
    // the entry action belongs to the state that was left.
    if (cycle != m_cycle || m_state != target)
        return;
    enterState(target);
}

void TwTurntableSequence::enterState(States target)
{
    if (m_stopped)
        return;
    switch (target) {
    case Start:
        // The cycle begins once what the files already in the watched folder hold is known
        // (earlierFilesRead): a file there is judged only against what it held then.
        if (knowsEarlierFiles())
            beginStarted();
        break;
    case CapturingImage:
        post(&TwTurntableSequence::triggerCamera);
        break;
    case DownloadImage:
        if (imageSource == ImageSource::Manual && !m_quickShooting) {
            m_downloadPosition.advance();
            emitCurrentImage();
            setState(CapturePause);
        } else if (imageSource == ImageSource::WatchedFolder && interleavedDownload && !m_quickShooting) {
            setState(CapturePause);
        } else if (imageSource == ImageSource::WatchedFolder && m_files->hasPendingFiles()) {
            // A file that came before the run waited for it is taken now.
            m_files->takeSoon();
        }
        break;
    case CapturePause:
        m_postTriggerTimer->start(postTriggerPause);
        break;
    case Moving:
        post(&TwTurntableSequence::moveTable);
        break;
    case MovePause:
        m_preTriggerTimer->start(preTriggerPause);
        break;
    case Finished:
        post(&TwTurntableSequence::finish);
        break;
    case Unknown:
    case Paused:
    case QuickShoot:
    case Aborted:
        break;
    }
}

void TwTurntableSequence::post(void (TwTurntableSequence::*action)())
{
    QTimer::singleShot(0, this, [this, action, cycle = m_cycle] {
        if (cycle == m_cycle)
            (this->*action)();
    });
}

void TwTurntableSequence::beginCycle()
{
    ++m_cycle;
    m_preTriggerTimer->stop();
    m_postTriggerTimer->stop();
}

bool TwTurntableSequence::isRunning() const
{
    if (m_stopped || m_state == Unknown || m_state == Finished || m_state == Aborted)
        return false;
    // A reshoot ends paused with nothing left to do but finish.
    return !(m_state == Paused && m_nextState == Finished);
}

void TwTurntableSequence::emitCurrentImage()
{
    emit currentImageChanged(m_startPosition.column + m_downloadPosition.column,
                             m_startPosition.row + m_downloadPosition.row,
                             m_startPosition.state + m_downloadPosition.state);
}

bool TwTurntableSequence::checkStorage()
{
    if (!m_project)
        return false;
    const bool sequenceInput = m_project->inputType() == inputTypeSequence;
    bool needsFolder = false;
    if (imageSource == ImageSource::Camera)
        needsFolder = !sequenceInput;
    if (imageSource == ImageSource::WatchedFolder) {
        if (watchedFolder().isEmpty()) {
            emit errorLog(tr("No watched folder: choose the folder to watch for pictures first."));
            return false;
        }
        if (!QFileInfo(watchedFolder()).isDir()) {
            emit errorLog(tr("The watched folder '%1' does not exist.").arg(watchedFolder()));
            return false;
        }
        needsFolder = folderMode != FolderMode::Link;
    }
    // An empty folder would put the pictures into the file system's root.
    if (needsFolder && downloadFolderPath().isEmpty()) {
        emit errorLog(tr("No image path: choose the folder for the pictures first."));
        return false;
    }
    return true;
}

bool TwTurntableSequence::storesIntoOwnFiles() const
{
    if (!m_project || m_project->inputType() != inputTypeSequence)
        return false;
    return imageSource == ImageSource::Camera
           || (imageSource == ImageSource::WatchedFolder && folderMode != FolderMode::Link);
}

QVector<int> TwTurntableSequence::blockCells() const
{
    QVector<int> cells;
    const int start = m_startPosition.index();
    if (start < 0)
        return cells;
    TwTurntablePosition position;
    position.setCounts(m_downloadPosition.columns, m_downloadPosition.rows, m_downloadPosition.states);
    for (; !position.isFinished(); position.advance())
        cells << start + position.index();
    return cells;
}

bool TwTurntableSequence::keepsPictures(const QVector<int>& cells)
{
    m_replaceable.clear();
    const bool ownFiles = storesIntoOwnFiles();
    const std::function<bool(const QStringList&)> ask = ownFiles ? confirmReplacing : confirmReplacingOtherFiles;
    if (!ask)
        return false;
    QStringList files;
    if (ownFiles) {
        for (int index : cells) {
            const TwObjectImagePtr cell = m_project->imageAt(index);
            const QString path = cell && !cell->isEmpty() ? cell->absoluteFilename() : QString();
            if (!path.isEmpty() && QFileInfo::exists(path) && !files.contains(path))
                files << path;
        }
    } else {
        files = otherFilesReplaced(cells);
    }
    if (files.isEmpty())
        return false;
    // The question runs an event loop: the sequence may be replaced meanwhile.
    const QPointer<TwTurntableSequence> alive(this);
    const bool replace = ask(files);
    if (!alive)
        return true;
    if (replace) {
        if (!ownFiles)
            m_replaceable = QSet<QString>(files.begin(), files.end());
        return false;
    }
    emit messageLog(tr("The existing pictures are kept: the capture does not start."));
    abort();
    return true;
}

bool TwTurntableSequence::namesKnownBefore() const
{
    if (!m_project || m_project->inputType() == inputTypeSequence || !renameImages || m_renamePattern.trimmed().isEmpty())
        return false;
    return imageSource == ImageSource::Camera
           || (imageSource == ImageSource::WatchedFolder && folderMode != FolderMode::Link);
}

QStringList TwTurntableSequence::otherFilesReplaced(const QVector<int>& cells) const
{
    QStringList files;
    if (!namesKnownBefore())
        return files;
    // Once for the block: a block may be a whole large grid.
    QSet<QString> referenced;
    for (const TwObjectImagePtr& cell : m_project->images()) {
        if (cell && !cell->isEmpty())
            referenced.insert(QDir::cleanPath(cell->absoluteFilename()));
    }
    for (int index : cells) {
        const TwObjectImagePtr cell = m_project->imageAt(index);
        if (!cell)
            continue;
        QString error;
        const QString name = evaluatePattern(cell.data(), &error);
        // A pattern that fails or leaves the folder is reported when the picture comes.
        const QString path = name.isEmpty() ? QString() : pathInFolder(name);
        if (path.isEmpty() || referenced.contains(path))
            continue;
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            files << path;
            referenced.insert(path);   // named once
        }
    }
    files.sort();
    return files;
}

QString TwTurntableSequence::absoluteDownloadFolder(const QString& folder, const TwObjectProject* project)
{
    const QString typed = QDir::fromNativeSeparators(folder.trimmed());
    const QString expanded = project && !typed.isEmpty() ? project->expandPlaceholders(typed) : typed;
    if (expanded.isEmpty() || !QDir::isRelativePath(expanded))
        return expanded;
    // Not the project's base path: that of a project of individual images without a file is the
    // folder of its first image, which the capture's own first picture may change.
    const QString projectFile = project ? project->projectFile() : QString();
    const QDir base(projectFile.isEmpty() ? QDir::currentPath() : QFileInfo(projectFile).absolutePath());
    return QDir::cleanPath(base.absoluteFilePath(expanded));
}

QString TwTurntableSequence::downloadFolderPath() const
{
    const QString folder = QDir::fromNativeSeparators(downloadFolder.trimmed());
    if (folder.isEmpty() || !m_project)
        return folder;
    if (!QDir::isRelativePath(folder))
        return m_project->absoluteFilePath(folder, true);
    // A relative folder is resolved once, so that every picture goes into the folder the first one
    // went into.
    if (m_resolvedFrom != downloadFolder) {
        m_resolvedFrom = downloadFolder;
        m_resolvedFolder = absoluteDownloadFolder(downloadFolder, m_project);
    }
    return m_resolvedFolder;
}

// ---- slots ----

void TwTurntableSequence::reset()
{
    beginCycle();
    m_stopped = false;
    m_singleStepping = false;
    m_reshooting = false;
    m_quickShooting = false;
    if (m_turntable)
        m_turntable->position.set(0, 0, 0);
    m_downloadPosition.set(0, 0, 0);
}

void TwTurntableSequence::start()
{
    if (!m_project)
        return;
    if (!m_turntable) {
        emit errorLog(tr("No turn table"));
        return;
    }
    if (!checkStorage() || keepsPictures(blockCells()))
        return;
    beginCycle();
    m_stopped = false;
    m_singleStepping = false;
    m_reshooting = false;
    m_quickShooting = false;
    m_turntable->position.set(0, 0, 0);
    m_downloadPosition.set(0, 0, 0);
    emitCurrentImage();
    const QPointer<TwTurntableSequence> alive(this);
    m_turntable->startSequence(m_turntable->position.columns, m_turntable->position.rows);
    if (!alive)
        return;
    // The first picture at once, without a pre-trigger pause; where the files already in the
    // watched folder are still being read, once they are (Start waits).
    m_starting = Cycle::Run;
    if (!knowsEarlierFiles())
        armEarlierReadingNotice();
    setState(knowsEarlierFiles() ? CapturingImage : Start);
}

void TwTurntableSequence::pause()
{
    if (m_pauseRequested)
        return;
    m_pauseRequested = true;
    m_singleStepping = false;
}

void TwTurntableSequence::resume()
{
    if (m_stopped || !m_pauseRequested)
        return;
    m_pauseRequested = false;
    if (m_nextState != Unknown) {
        qCDebug(lcCapture).noquote() << "Next State: " + stateName(m_nextState);
        setState(m_nextState);
    }
}

void TwTurntableSequence::abort()
{
    // What the run had started (its pauses, a posted trigger, move or finish) ends here.
    beginCycle();
    m_pauseRequested = false;
    m_stopped = true;
    // No capture waits for the earlier files any more: the log promises none.
    m_earlierReadingTimer->stop();
    m_earlierReadingSaid = false;
    setState(Aborted);
    emit aborted();
}

void TwTurntableSequence::finish()
{
    emit finished();
}

void TwTurntableSequence::singleStep()
{
    if (m_stopped)
        return;
    // From idle, the step is a capture of its own: it waits in Start until the earlier files are
    // known, and what it asks comes after.
    if (!m_pauseRequested && waitsInStart(Cycle::SingleStep))
        return;
    beginSingleStep(false);
}

void TwTurntableSequence::beginSingleStep(bool waited)
{
    if (!checkStorage()) {
        refuseBegun(waited);
        return;
    }
    // A step from idle begins a capture of the current cell; a paused run was asked at its start.
    // (One that waited in Start begins from idle: it began it unpaused, beginWaitedCycle.)
    if (!m_pauseRequested && !m_downloadPosition.isFinished() && m_startPosition.index() >= 0
        && keepsPictures({m_startPosition.index() + m_downloadPosition.index()}))
        return;
    if (changedDuringQuestion(waited))
        return;
    m_quickShooting = false;
    m_reshooting = false;
    m_singleStepping = true;
    if (m_pauseRequested && !waited) {
        resume();
    } else {
        interleavedDownload = false;
        setState(MovePause);
    }
}

void TwTurntableSequence::triggerCamera()
{
    if (m_stopped)
        return;
    switch (triggerMode) {
    case TriggerMode::Camera:
        if (!m_camera) {
            emit errorLog(tr("No camera"));
            abort();
            return;
        }
        // Set first: a picture that arrives during the call finds the run waiting for it.
        setState(DownloadImage);
        if (m_stopped)
            return;
        if (m_camera->takePicture() != 0 && !m_stopped) {
            emit errorLog(tr("Error triggering camera"));
            abort();
        }
        return;
    case TriggerMode::Turntable: {
        if (!m_turntable || !m_turntable->hasTriggerCamera()) {
            emit errorLog(tr("Unable to trigger the camera from the turntable"));
            abort();
            return;
        }
        setState(DownloadImage);
        if (m_stopped)
            return;
        const QPointer<TwTurntableSequence> alive(this);
        const bool triggered = m_turntable->triggerCamera();
        // An abort while the script ran (it processes events) is no failure of the trigger.
        if (alive && !triggered && !m_stopped) {
            emit errorLog(tr("Error while triggering camera from the turntable"));
            abort();
        }
        return;
    }
    case TriggerMode::Manual:
        emit messageLog(tr("Please trigger the camera."));
        setState(DownloadImage);
        return;
    }
}

void TwTurntableSequence::moveTable()
{
    if (m_stopped)
        return;
    if (!m_turntable) {
        emit errorLog(tr("No turn table"));
        abort();
        return;
    }
    TwTurntablePosition& position = m_turntable->position;
    const QPointer<TwTurntableSequence> alive(this);
    bool ok = false;
    if (m_turntable->hasStep()) {
        ok = m_turntable->step();
    } else if (m_turntable->hasMoveTo()) {
        TwTurntablePosition next;
        next.setCounts(position.columns, position.rows, position.states);
        next.set(position.column, position.row, position.state);
        next.advance();
        ok = m_turntable->moveTo(next.column, next.row);
        if (ok)
            position.set(next.column, next.row, next.state);
    }
    // The script processes events while the table turns: the run may have been aborted meanwhile
    // (and the move cut short by it), or the sequence replaced.
    if (!alive || m_stopped)
        return;
    if (!ok) {
        emit errorLog(tr("Could not move table"));
        abort();
        return;
    }
    emit currentTableChanged(position.column, position.row, position.state);
    if (position.isFinished()) {
        setState(Finished);
        return;
    }
    if (m_singleStepping && !m_pauseRequested) {
        m_pauseRequested = true;
        m_singleStepping = false;
    }
    setState(MovePause);
}

void TwTurntableSequence::preTriggerPauseEnded()
{
    if (m_stopped)
        return;
    setState(CapturingImage);
}

void TwTurntableSequence::postTriggerPauseEnded()
{
    if (m_stopped)
        return;
    if (m_reshooting) {
        m_pauseRequested = true;
        setState(Finished);
        m_downloadPosition.set(m_downloadPosition.columns, m_downloadPosition.rows - 1, 0);
        emitCurrentImage();
        return;
    }
    setState(Moving);
}

void TwTurntableSequence::reshoot(int column, int row, int state)
{
    if (!m_project)
        return;
    if (!m_turntable) {
        emit errorLog(tr("No turn table"));
        return;
    }
    // Two cycles at once would share the pauses, the table and the download position: the
    // running one's picture would go to the other's cell or the table would turn under it. Asked
    // before a wait in Start too, which would take the running cycle's place.
    if (isRunning()) {
        emit errorLog(tr("The image (%1/%2/%3) cannot be reshot while a capture is running.")
                          .arg(column + 1).arg(row + 1).arg(state + 1));
        return;
    }
    // The files already in the watched folder known first: the reshoot waits in Start, and what
    // follows is asked after the wait.
    m_reshootCell = {column, row, state};
    if (waitsInStart(Cycle::Reshoot))
        return;
    beginReshoot(column, row, state, false);
}

void TwTurntableSequence::beginReshoot(int column, int row, int state, bool waited)
{
    if (!checkStorage()) {
        refuseBegun(waited);
        return;
    }
    // The picture goes to startPosition + downloadPosition: the chosen cell relative to the
    // captured block, so that it replaces the chosen cell's picture whatever the start position.
    TwTurntablePosition cell;
    cell.setCounts(m_downloadPosition.columns, m_downloadPosition.rows, m_downloadPosition.states);
    cell.set(column - m_startPosition.column, row - m_startPosition.row, state - m_startPosition.state);
    if (cell.index() < 0 || !m_project->image(column, row, state)) {
        emit errorLog(tr("The image (%1/%2/%3) is not part of the captured rows and states.")
                          .arg(column + 1).arg(row + 1).arg(state + 1));
        refuseBegun(waited);
        return;
    }
    if (keepsPictures({m_project->imageIndex(column, row, state, 0)}) || changedDuringQuestion(waited))
        return;
    // Cleared only for a reshoot that runs: a refused one leaves an aborted sequence stopped.
    beginCycle();
    m_stopped = false;
    m_quickShooting = false;
    m_singleStepping = false;
    m_reshooting = true;
    m_pauseRequested = false;
    interleavedDownload = false;
    const QPointer<TwTurntableSequence> alive(this);
    const bool moved = m_turntable->moveTo(cell.column, cell.row);
    if (!alive || m_stopped)
        return;
    if (!moved) {
        emit errorLog(tr("Could not move table"));
        abort();
        return;
    }
    m_turntable->position.set(cell.column, cell.row, cell.state);
    m_downloadPosition.set(cell.column, cell.row, cell.state);
    emit currentTableChanged(cell.column, cell.row, cell.state);
    emitCurrentImage();
    setState(MovePause);
}

void TwTurntableSequence::quickShoot()
{
    if (!m_project)
        return;
    if (!m_turntable) {
        emit errorLog(tr("No turn table"));
        return;
    }
    // The shots count once what the files already in the watched folder hold is known: until then
    // the quick shoot waits in Start, and what it asks comes after.
    if (waitsInStart(Cycle::QuickShoot))
        return;
    beginQuickShoot(false);
}

void TwTurntableSequence::beginQuickShoot(bool waited)
{
    if (!checkStorage()) {
        refuseBegun(waited);
        return;
    }
    if (keepsPictures(blockCells()) || changedDuringQuestion(waited))
        return;
    beginCycle();
    m_quickShooting = true;
    m_reshooting = false;
    m_singleStepping = false;
    TwTurntablePosition& position = m_turntable->position;
    position.set(0, 0, 0);
    m_downloadPosition.set(0, 0, 0);
    emitCurrentImage();
    if (imageSource == ImageSource::Camera && m_camera)
        m_camera->clearQueue();
    m_stopped = false;
    setState(DownloadImage);
    const QPointer<TwTurntableSequence> alive(this);
    const bool ok = m_turntable->quickShoot(position.columns, position.rows);
    if (!alive || m_stopped)
        return;
    if (!ok) {
        emit errorLog(tr("Unable to activate quick shoot."));
        setState(Finished);
        return;
    }
    // The table stands past its last cell.
    m_turntable->updateTablePosition(position.columns, position.rows - 1, 0);
    if (imageSource == ImageSource::Manual) {
        m_downloadPosition.set(m_downloadPosition.columns, m_downloadPosition.rows - 1, 0);
        emitCurrentImage();
        setState(Finished);
        return;
    }
    if (waitForOutstandingPictures())
        setState(Finished);
}

bool TwTurntableSequence::waitForOutstandingPictures()
{
    const QPointer<TwTurntableSequence> alive(this);
    int budget = quickShootPolls;
    int lastColumn = m_downloadPosition.column;
    int lastRow = m_downloadPosition.row;
    bool done = m_downloadPosition.isFinished();
    while (!done) {
        if (m_stopped)
            done = true;
        if (m_downloadPosition.column == lastColumn && m_downloadPosition.row == lastRow) {
            // Waits while the camera's and the folder's events are handled.
            QEventLoop loop;
            QTimer::singleShot(quickShootPollMs, &loop, &QEventLoop::quit);
            loop.exec();
            if (!alive)
                return false;
        } else {
            lastColumn = m_downloadPosition.column;
            lastRow = m_downloadPosition.row;
            budget = quickShootPolls;
            if (m_downloadPosition.isFinished())
                done = true;
        }
        QCoreApplication::processEvents();
        if (!alive)
            return false;
        if (--budget <= 0)
            done = true;
    }
    return true;
}

void TwTurntableSequence::newImageNotify()
{
    if (m_stopped)
        return;
    if (interleavedDownload && !m_quickShooting && m_state == DownloadImage) {
        emit debugLog(tr("Interleaved download (%1/%2)").arg(m_downloadPosition.column).arg(m_downloadPosition.row));
        setState(CapturePause);
        QCoreApplication::processEvents();
    }
}

// ---- storing pictures ----

bool TwTurntableSequence::expectsPicture() const
{
    if (m_quickShooting || interleavedDownload)
        return true;
    // A pause requested while the camera was released: the picture still belongs to the cell.
    return m_state == DownloadImage || (m_state == Paused && m_nextState == DownloadImage);
}

void TwTurntableSequence::pictureStored()
{
    if (m_quickShooting) {
        emit stateChanged(m_state);
    } else if (!interleavedDownload) {
        if (m_state == Paused)
            m_nextState = CapturePause;   // resume goes on with the post-trigger pause
        else
            setState(CapturePause);
    }
}

TwObjectImage* TwTurntableSequence::currentCell()
{
    const int offset = m_downloadPosition.index();
    TwObjectImagePtr cell;
    if (offset >= 0 && m_startPosition.index() >= 0)
        cell = m_project->imageAt(m_startPosition.index() + offset);
    if (!cell) {
        emit errorLog(tr("No current image!"));
        return nullptr;
    }
    return cell.data();
}

void TwTurntableSequence::failStorage(const QString& message, const QString& reason)
{
    emit errorLog(message);
    if (!reason.isEmpty())
        emit messageLog(reason);
    abort();
}

QString TwTurntableSequence::evaluatePattern(const TwObjectImage* cell, QString* error) const
{
    const TwFileNamePatternResult result =
        TwFileNamePattern::evaluate(m_renamePattern, cell->column(), cell->row(), cell->state(), 0, m_project->columns(),
                                    m_project->rows(), m_project->states(), m_project->animations(),
                                    m_project->configuration());
    if (!result.error.isEmpty()) {
        *error = result.error;
        return QString();
    }
    if (result.text.trimmed().isEmpty()) {
        *error = tr("The rename pattern gives no file name for the image (%1/%2/%3).")
                     .arg(cell->column() + 1).arg(cell->row() + 1).arg(cell->state() + 1);
        return QString();
    }
    return result.text;
}

QString TwTurntableSequence::patternName(TwObjectImage* cell)
{
    QString error;
    const QString name = evaluatePattern(cell, &error);
    if (name.isEmpty())
        emit errorLog(error);
    return name;
}

QString TwTurntableSequence::pathInFolder(const QString& name) const
{
    const QString folder = folderWithSlash(QDir::cleanPath(downloadFolderPath()));
    const QString path = QDir::cleanPath(folder + QDir::fromNativeSeparators(name));
    // Only a pattern can name a place elsewhere; nothing is written there.
    if (QDir::isAbsolutePath(QDir::fromNativeSeparators(name)) || !path.startsWith(folder) || path.size() <= folder.size())
        return QString();
    return path;
}

bool TwTurntableSequence::isReferencedByOtherCell(const QString& path, const TwObjectImage* cell) const
{
    const QString clean = QDir::cleanPath(path);
    for (const TwObjectImagePtr& other : m_project->images()) {
        if (other && other.data() != cell && !other->isEmpty() && QDir::cleanPath(other->absoluteFilename()) == clean)
            return true;
    }
    return false;
}

bool TwTurntableSequence::isOtherFile(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    const QString clean = QDir::cleanPath(path);
    for (const TwObjectImagePtr& cell : m_project->images()) {
        if (cell && !cell->isEmpty() && QDir::cleanPath(cell->absoluteFilename()) == clean)
            return false;
    }
    return true;
}

QString TwTurntableSequence::freePath(const QString& path, TwObjectImage* cell, const QString& source)
{
    const QString clean = QDir::cleanPath(path);
    const bool otherCell = isReferencedByOtherCell(path, cell);
    if (!otherCell) {
        // The watched file itself (moved or copied in place), a file of none of the project's
        // images that the user let the capture replace, or the cell's own file: replaced.
        if (!isOtherFile(path) || m_replaceable.contains(clean) || (!source.isEmpty() && QDir::cleanPath(source) == clean))
            return path;
    }
    return freePathBeside(path, cell, otherCell);
}

QString TwTurntableSequence::freePathBeside(const QString& path, TwObjectImage* cell, bool otherCell)
{
    const QString candidate =
        freeFilePath(path, [this, cell](const QString& name) { return isReferencedByOtherCell(name, cell); });
    if (otherCell)
        emit messageLog(tr("'%1' belongs to another image; the picture is stored as '%2'.").arg(path, candidate));
    else
        emit messageLog(tr("'%1' is there already and belongs to none of the project's images; it is kept, and the picture "
                           "is stored as '%2'.")
                            .arg(path, candidate));
    return candidate;
}

void TwTurntableSequence::pointCellAt(TwObjectImage* cell, const QString& path)
{
    // An image sequence's file holds only its pattern: an image pointed at a file of another name
    // (a picture linked where it is in the watched folder) makes it a project of individual
    // images, whose file holds every image's name, so that saving keeps what was captured.
    if (m_project->inputType() == inputTypeSequence && m_project->configuration()
        && m_project->configuration()->input
        && QDir::cleanPath(cell->absoluteFilename()) != QDir::cleanPath(path)) {
        m_project->configuration()->input->setInputType(inputTypeImages);
        emit messageLog(tr("The captured pictures stay where they are, under names of their own: the project's "
                           "input is now Individual Images instead of an Image Sequence, so that saving keeps them."));
    }
    cell->setFileName(path);
    // Also where the project's document does not show it: a picture replaced in the cell's own
    // file, or an image sequence's image, whose name the project file does not hold.
    m_project->markModified();
}

QString TwTurntableSequence::targetPath(TwObjectImage* cell, const QString& givenName, const QByteArray& data,
                                        const QString& source, bool* namedAfterGiven)
{
    if (namedAfterGiven)
        *namedAfterGiven = false;
    if (m_project->inputType() == inputTypeSequence) {
        const QString own = cell->absoluteFilename();
        if (own.isEmpty())
            failStorage(tr("The image (%1/%2/%3) has no file name to replace.")
                            .arg(cell->column() + 1).arg(cell->row() + 1).arg(cell->state() + 1));
        return own;
    }
    const QString given = lastComponent(givenName);
    QString name;
    if (renameImages || given.isEmpty())
        name = patternName(cell);
    if (name.isEmpty()) {
        name = given;
        if (namedAfterGiven)
            *namedAfterGiven = !given.isEmpty();
    }
    if (name.isEmpty()) {
        // Neither the camera nor the pattern names the picture; it is kept all the same.
        name = QStringLiteral("capture_%1_%2_%3").arg(cell->column() + 1).arg(cell->row() + 1).arg(cell->state() + 1)
               + (data.startsWith("\xFF\xD8") ? QStringLiteral(".jpg") : QStringLiteral(".dat"));
        emit messageLog(tr("The picture has no file name; it is stored as '%1'.").arg(name));
    }
    const QString path = pathInFolder(name);
    if (path.isEmpty()) {
        failStorage(tr("The file name '%1' lies outside the download folder '%2'.").arg(name, downloadFolder));
        return QString();
    }
    return freePath(path, cell, source);
}

void TwTurntableSequence::newImage(QByteArray data, QString fileName)
{
    int column = -1;
    int row = -1;
    int state = -1;
    bool store = false;
    if (m_stopped) {
        if (imageSource == ImageSource::Camera && !data.isEmpty())
            emit errorLog(tr("The picture '%1' is not stored: the capture was aborted.").arg(fileName));
    } else if (imageSource != ImageSource::Camera || !m_project) {
        // Pictures come through the folder or by hand; this one is only shown.
    } else if (data.isEmpty()) {
        emit errorLog(tr("The camera delivered the picture '%1' without data; nothing is stored.").arg(fileName));
    } else if (interleavedDownload && m_downloadPosition.isFinished()) {
        emit errorLog(tr("The picture '%1' is not stored: every image of the capture has its picture.").arg(fileName));
    } else if (!expectsPicture()) {
        // A test shot outside a run; during a run a picture nobody waited for is reported.
        if (m_state != Unknown && m_state != Finished)
            emit errorLog(tr("The picture '%1' is not stored: the capture did not wait for a picture.").arg(fileName));
    } else {
        store = true;
    }

    TwObjectImage* cell = store ? currentCell() : nullptr;
    QString target = cell ? targetPath(cell, fileName, data) : QString();
    if (!target.isEmpty()) {
        const int downloadColumn = m_downloadPosition.column;
        const int downloadRow = m_downloadPosition.row;
        emit messageLog(tr("Writing (%2/%3) file '%1'")
                            .arg(target, QString::number(downloadColumn), QString::number(downloadRow)));
        QString reason;
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder)) {
            failStorage(tr("Error writing '%1'").arg(target), tr("The folder '%1' cannot be created.").arg(folder));
        } else if (!CheckedSaveFile::writeFile(target, data, &reason)) {
            failStorage(tr("Error writing '%1'").arg(target), reason);
        } else {
            if (fileName.isEmpty())
                fileName = QFileInfo(target).fileName();
            pointCellAt(cell, target);
            column = m_startPosition.column + m_downloadPosition.column;
            row = m_startPosition.row + m_downloadPosition.row;
            state = m_startPosition.state + m_downloadPosition.state;
            const quint64 cycle = m_cycle;
            pictureStored();
            cell->updateThumbnail(nullptr);
            emit m_project->imagesUpdated();
            // A slot of the state change that aborted the run, and maybe began a reshoot, owns
            // the download position now.
            if (cycle == m_cycle) {
                m_downloadPosition.advance();
                emitCurrentImage();
            }
            const QPointer<TwTurntableSequence> alive(this);
            QCoreApplication::processEvents();
            if (!alive)
                return;
        }
    }
    emit newImage(data, fileName, column, row, state);
}

// ---- watched folder ----

bool TwTurntableSequence::acceptsWatchedFiles() const
{
    return imageSource == ImageSource::WatchedFolder && expectsPicture();
}

bool TwTurntableSequence::followsFiles() const
{
    return imageSource == ImageSource::WatchedFolder;
}

bool TwTurntableSequence::awaitsPictures() const
{
    return followsFiles() && isRunning();
}

TwWatchedFiles::Capture::Use TwTurntableSequence::useOfWholeFile() const
{
    // A file after the last cell is taken, to say that no cell is left for it; one outside any run is
    // let go, and one in a run waits until the run wants a picture.
    const bool inRun = m_state != Unknown && m_state != Finished && m_state != Aborted;
    // A cycle that waits to begin says where its pictures go only once it begins.
    if (waitsToBegin())
        return Use::Hold;
    if (m_downloadPosition.isFinished())
        return Use::Take;
    if (!inRun)
        return Use::LetGo;
    return acceptsWatchedFiles() ? Use::Take : Use::Hold;
}

void TwTurntableSequence::takeFile(const QString& path, const TwPictureProbe::WholeRead& whole)
{
    m_taking = whole;
    m_takingPath = path;
    const QPointer<TwTurntableSequence> alive(this);
    newImageFile(path);
    if (!alive)
        return;
    m_taking = TwPictureProbe::WholeRead();
    m_takingPath.clear();
}

void TwTurntableSequence::reportDisappeared(const QString& path)
{
    emit errorLog(tr("The file '%1' disappeared before it was complete.").arg(path));
}

void TwTurntableSequence::reportPassedOver(const QString& path, PassedOver why, const QString& other)
{
    switch (why) {
    case PassedOver::PictureSavedAgain:
        emit messageLog(tr("The file '%1' was saved again under the name of a picture the capture took; it stays that "
                           "picture and is not taken as a new one.")
                            .arg(path));
        break;
    case PassedOver::PassedOverSavedAgain:
        emit messageLog(tr("The file '%1' was saved again under the name of a file the capture passed over; it is not "
                           "taken either.")
                            .arg(path));
        break;
    case PassedOver::CameBack:
        if (other.isEmpty())
            emit messageLog(tr("The file '%1' is a picture the capture took, come back; it is not taken again.").arg(path));
        else
            emit messageLog(tr("The file '%1' is the picture the capture took as '%2', come back; it is not taken again.")
                                .arg(path, other));
        break;
    case PassedOver::BeforeCameBack:
        emit messageLog(tr("The file '%1' was in the watched folder before the capture began; it is not taken.").arg(path));
        break;
    case PassedOver::SecondName:
        emit messageLog(tr("The file '%1' is another name of '%2', which the capture knows already; it is not taken.")
                            .arg(path, other));
        break;
    case PassedOver::NotInRun:
        emit messageLog(tr("The file '%1' came while no capture run wants a picture; it is not taken.").arg(path));
        break;
    case PassedOver::BeforeNotWritten:
        emit messageLog(tr("The file '%1' was in the watched folder before the capture began; only its times or attributes "
                           "changed since, nothing was written into it, so it is not taken.")
                            .arg(path));
        break;
    case PassedOver::BeforeSampleUnchanged:
        emit messageLog(tr("The file '%1' was in the watched folder before the capture began; its times or attributes "
                           "changed since, but its size and its first and last %2 KiB are what they were then, so it is "
                           "not taken.")
                            .arg(path)
                            .arg(TwWholePictureReader::kDigestSample / 1024));
        break;
    }
}

void TwTurntableSequence::reportFolderUnreadable(const QString& why)
{
    emit errorLog(tr("The watched folder '%1' cannot be read: %2. The capture looks at it again until it can.")
                      .arg(watchedFolder(), why));
}

void TwTurntableSequence::reportFolderReadableAgain()
{
    emit messageLog(tr("The watched folder '%1' can be read again.").arg(watchedFolder()));
}

void TwTurntableSequence::directoryChanged(const QString& path)
{
    Q_UNUSED(path)
    m_files->folderChanged();
}

void TwTurntableSequence::slotFileTimer()
{
    m_files->tick();
}

QVector<TwObjectImage*> TwTurntableSequence::cellsAt(const QString& path) const
{
    QVector<TwObjectImage*> cells;
    if (!m_project)
        return cells;
    const QString clean = QDir::cleanPath(path);
    for (const TwObjectImagePtr& cell : m_project->images())
        if (cell && !cell->isEmpty() && QDir::cleanPath(cell->absoluteFilename()) == clean)
            cells << cell.data();
    return cells;
}

void TwTurntableSequence::followKnownFiles(QVector<TwWatchedFiles::Move>* moves)
{
    const QDir folder(watchedFolder());
    // The cells that link each file, before any of them follows another.
    QVector<QVector<TwObjectImage*>> linked;
    for (const TwWatchedFiles::Move& move : qAsConst(*moves))
        linked.append(cellsAt(folder.filePath(move.from)));
    // Where each stored picture was before any of them follows its file.
    QVector<QString> before;
    for (const TwWatchedFiles::Move& move : qAsConst(*moves))
        before.append(move.stored);

    bool followed = false;
    // Pictures stored under the old names take the new ones, each once the name it wants is left;
    // two that want each other's names swap them in one step.
    QVector<int> waiting;
    for (int i = 0; i < moves->size(); ++i)
        if (!before.at(i).isEmpty())
            waiting.append(i);
    const auto wanted = [&](int i) {
        return QDir::cleanPath(QFileInfo(before.at(i)).absolutePath() + QLatin1Char('/') + moves->at(i).to);
    };
    while (!waiting.isEmpty()) {
        const auto free = std::find_if(waiting.begin(), waiting.end(), [&](int i) {
            return std::none_of(waiting.cbegin(), waiting.cend(),
                                [&](int j) { return j != i && QDir::cleanPath(before.at(j)) == wanted(i); });
        });
        if (free != waiting.end()) {
            const int i = *free;
            waiting.erase(free);
            QString stored = before.at(i);
            followed = followStoredFile(moves->at(i).from, moves->at(i).to, &stored) || followed;
            (*moves)[i].stored = stored;
            continue;
        }
        // Only rounds are left: the first of one and the one whose name it wants.
        const int first = waiting.takeFirst();
        const auto other = std::find_if(waiting.begin(), waiting.end(),
                                        [&](int j) { return QDir::cleanPath(before.at(j)) == wanted(first); });
        const int second = *other;
        QString firstStored = before.at(first);
        if (wanted(second) == QDir::cleanPath(firstStored)) {
            waiting.erase(other);
            QString secondStored = before.at(second);
            followed = exchangeStoredFiles(moves->at(first).from, moves->at(second).from, &firstStored, &secondStored)
                       || followed;
            (*moves)[second].stored = secondStored;
        } else {
            // A longer round: this one takes a free name beside the one it wants.
            followed = followStoredFile(moves->at(first).from, moves->at(first).to, &firstStored) || followed;
        }
        (*moves)[first].stored = firstStored;
    }

    // Cells that link the files follow them.
    for (int i = 0; i < moves->size(); ++i) {
        for (TwObjectImage* cell : linked.at(i)) {
            pointCellAt(cell, folder.filePath(moves->at(i).to));
            followed = true;
        }
    }
    if (followed && m_project)
        emit m_project->imagesUpdated();
}

bool TwTurntableSequence::followStoredFile(const QString& from, const QString& to, QString* stored)
{
    const QVector<TwObjectImage*> cells = cellsAt(*stored);
    // A picture that no image shows any more is left as it is.
    if (cells.isEmpty() || !m_project)
        return false;
    const QString wanted = QFileInfo(*stored).absolutePath() + QLatin1Char('/') + to;
    // Named so already (a free name beside the old one that is the new one).
    if (QDir::cleanPath(wanted) == QDir::cleanPath(*stored))
        return false;
    // Never over another image's file or one that belongs to none of them.
    const bool otherCell = isReferencedByOtherCell(wanted, cells.first());
    const QFileInfo there(wanted);
    const QString target =
        otherCell || there.exists() || there.isSymLink() ? freePathBeside(wanted, cells.first(), otherCell) : wanted;
    QString reason;
    if (!renameWithoutReplacing(*stored, target, &reason)) {
        emit errorLog(tr("Error renaming file '%1' to '%2'").arg(*stored, target));
        emit messageLog(reason);
        // Tried again when the watched file is renamed once more.
        return false;
    }
    *stored = QDir::cleanPath(target);
    emit messageLog(tr("'%1' was renamed to '%2' in the watched folder; the picture stored from it is now '%3'.")
                        .arg(from, to, target));
    for (TwObjectImage* cell : cells)
        pointCellAt(cell, target);
    return true;
}

bool TwTurntableSequence::exchangeStoredFiles(const QString& first, const QString& second, QString* firstStored,
                                              QString* secondStored)
{
    const QVector<TwObjectImage*> firstCells = cellsAt(*firstStored);
    const QVector<TwObjectImage*> secondCells = cellsAt(*secondStored);
    // One that no image shows any more is left as it is; the other takes its name as far as it is free.
    if (firstCells.isEmpty() || secondCells.isEmpty()) {
        const bool firstFollowed = !firstCells.isEmpty() && followStoredFile(first, second, firstStored);
        const bool secondFollowed = !secondCells.isEmpty() && followStoredFile(second, first, secondStored);
        return firstFollowed || secondFollowed;
    }
    const QByteArray firstName = QFile::encodeName(*firstStored);
    const QByteArray secondName = QFile::encodeName(*secondStored);
    if (::renameat2(AT_FDCWD, firstName.constData(), AT_FDCWD, secondName.constData(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        emit errorLog(tr("Error swapping the names of the files '%1' and '%2'").arg(*firstStored, *secondStored));
        emit messageLog(QString::fromLocal8Bit(std::strerror(error)));
        // Each stays named after the other's old name: tried again at the next rename.
        return false;
    }
    for (TwObjectImage* cell : firstCells)
        pointCellAt(cell, *secondStored);
    for (TwObjectImage* cell : secondCells)
        pointCellAt(cell, *firstStored);
    emit messageLog(tr("'%1' and '%2' swapped names in the watched folder; so did the pictures stored from them, "
                       "'%3' and '%4'.")
                        .arg(first, second, *firstStored, *secondStored));
    std::swap(*firstStored, *secondStored);
    return true;
}

bool TwTurntableSequence::renameWithoutReplacing(const QString& from, const QString& to, QString* reason)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    // A file system that cannot refuse to replace: asked just before.
    if (error == EINVAL || error == ENOSYS) {
        const QFileInfo there(to);
        if (there.exists() || there.isSymLink())
            error = EEXIST;
        else if (std::rename(source.constData(), target.constData()) == 0)
            return true;
        else
            error = errno;
    }
    *reason = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

void TwTurntableSequence::reportUnusableFile(const QString& path, TwPictureProbe::Result result, const QString& reason)
{
    switch (result) {
    case TwPictureProbe::Result::Picture:
        break;
    case TwPictureProbe::Result::Empty:
        emit errorLog(tr("The file '%1' is empty; it is not taken as a picture.").arg(path));
        break;
    case TwPictureProbe::Result::NoPicture:
        emit errorLog(tr("The file '%1' is not a picture the program can read: %2").arg(path, reason));
        break;
    case TwPictureProbe::Result::Unreadable:
        emit errorLog(tr("The file '%1' cannot be read: %2").arg(path, reason));
        break;
    case TwPictureProbe::Result::NotAFile:
        // A FIFO, socket or device: passed over without a word, never opened.
        qCDebug(lcCapture).noquote() << "Not a regular file, passed over: " + path;
        break;
    }
}

TwPictureProbe::WholeReadOptions TwTurntableSequence::wholeReadOptions() const
{
    TwPictureProbe::WholeReadOptions options;
    // Read as the project loads its pictures: a project setting, the same for every cell.
    const TwObjectImagePtr cell = m_project && m_project->imageCount() > 0 ? m_project->imageAt(0) : TwObjectImagePtr();
    options.tiled = cell && cell->pictureSource().tiled;
    options.keepDataUpTo = folderMode == FolderMode::Link ? -1 : maxWatchedFileSize;
    return options;
}

bool TwTurntableSequence::wholePicture(const QString& path, TwPictureProbe::WholeRead* whole)
{
    const TwPictureProbe::WholeReadOptions options = wholeReadOptions();
    // The file tick's read, unless its bytes are wanted now and were not then (a folder mode
    // changed meanwhile); any other file is read here.
    const bool readByTick = !m_takingPath.isEmpty() && m_takingPath == path;
    if (readByTick && (options.keepDataUpTo < 0 || !m_taking.data.isEmpty() || !m_taking.dataError.isEmpty()))
        *whole = m_taking;
    else
        *whole = TwPictureProbe::readWhole(path, options);
    reportUnusableFile(path, whole->result, whole->reason);
    return whole->result == TwPictureProbe::Result::Picture;
}

void TwTurntableSequence::newImageFile(QString path)
{
    if (m_stopped || imageSource != ImageSource::WatchedFolder || !m_project)
        return;
    TwObjectImage* cell = currentCell();
    if (!cell)
        return;
    // The cell keeps its picture, and the run waits on, when the file is no whole picture (any more).
    TwPictureProbe::WholeRead whole;
    if (!wholePicture(path, &whole))
        return;
    QString target = path;
    // What is copied, or moved across file systems, is what was read whole: these bytes.
    const auto writeWhole = [&whole, &target](QString* reason) {
        if (!whole.dataError.isEmpty()) {
            *reason = whole.dataError;
            return false;
        }
        return CheckedSaveFile::writeFile(target, whole.data, reason);
    };
    const QString name = QFileInfo(path).fileName();
    bool namedAfter = false;
    // The watched file as it was stored, and whether it had other names then.
    const TwFileIdentity watched = TwFileIdentity::of(path);
    bool otherNames = false;
    if (folderMode != FolderMode::Link) {
        target = targetPath(cell, name, QByteArray(), path, &namedAfter);
        if (target.isEmpty())
            return;
        const QString folder = QFileInfo(target).absolutePath();
        QString reason;
        bool ok = QDir().mkpath(folder);
        if (!ok)
            reason = tr("The folder '%1' cannot be created.").arg(folder);
        if (ok && folderMode == FolderMode::Move) {
            // A rename within one file system; across file systems a checked copy of the bytes
            // read whole, then the original goes. The watched file lives on where the rename took
            // it, or under other names it has (hard links); else the file system frees its inode.
            struct stat original {};
            otherNames = ::lstat(QFile::encodeName(path).constData(), &original) == 0 && original.st_nlink > 1;
            ok = std::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0;
            if (ok) {
                // Written again between the read and the rename: what was read whole goes in its
                // place.
                const QFileInfo moved(target);
                if (moved.size() != whole.size || moved.lastModified() != whole.modified)
                    ok = writeWhole(&reason);
            } else if (errno == EXDEV) {
                ok = writeWhole(&reason);
                if (ok && !QFile::remove(path))
                    emit messageLog(tr("The file '%1' was copied but could not be removed.").arg(path));
            } else {
                reason = QString::fromLocal8Bit(std::strerror(errno));
            }
        } else if (ok) {
            ok = writeWhole(&reason);
        }
        if (!ok) {
            const QString message = folderMode == FolderMode::Move ? tr("Error moving file '%1' to '%2'")
                                                                   : tr("Error copying file '%1' to '%2'");
            failStorage(message.arg(path, target), reason);
            return;
        }
        // Moved away, its name is free for the next picture.
        if (folderMode == FolderMode::Move && !TwFileIdentity::of(path).exists)
            m_files->forgetKnown(name, otherNames || TwFileIdentity::of(target).sameInode(watched), QDir::cleanPath(target),
                                 whole.data.isEmpty() ? TwWholePictureReader::digestOf(target).digest
                                                      : TwWholePictureReader::digestOfBytes(whole.data));
        // A copy into the watched folder itself is no new picture; it is a watched file of its own,
        // which cells follow as they follow linked ones.
        if (m_files->isWatchedFolder(QFileInfo(target).absolutePath())) {
            m_files->addKnown(QFileInfo(target).fileName(), TwFileIdentity::of(target));
            namedAfter = false;
        }
    }
    // A stored file named after the watched file follows its renames.
    m_files->setStored(name, namedAfter ? QDir::cleanPath(target) : QString(), folderMode == FolderMode::Link);
    pointCellAt(cell, target);
    cell->updateThumbnail(nullptr);
    if (!m_reshooting) {
        m_downloadPosition.advance();
        emitCurrentImage();
    }
    emit m_project->imagesUpdated();
    pictureStored();
}
