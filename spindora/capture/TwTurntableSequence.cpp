#include "spindora/capture/TwTurntableSequence.h"

#include "spindora/camera/TwCameraControl.h"
#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/capture/TwTurntableControl.h"
#include "spindora/capture/TwWatchedFolder.h"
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
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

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

// What a watched file is after links, from one look at it: one renamed away while it is looked at
// is gone, never something else than a regular file.
enum class FileKind { Gone, Regular, Other };

FileKind kindOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return FileKind::Gone;
    return S_ISREG(status.st_mode) ? FileKind::Regular : FileKind::Other;
}

} // namespace

TwTurntableSequence::TwTurntableSequence(TwObjectProject* project, QObject* camera, TwTurntableControl* turntable)
    : QObject(nullptr)
    , m_project(project)
    , m_camera(qobject_cast<TwCameraControl*>(camera))
    , m_turntable(turntable)
    , m_watcher(new TwWatchedFolder(this))
    , m_reader(new TwWholePictureReader(this))
    , m_fileTimer(new QTimer(this))
    , m_preTriggerTimer(new QTimer(this))
    , m_postTriggerTimer(new QTimer(this))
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
    m_clock.start();
    m_fileTimer->setObjectName(QStringLiteral("fileTick"));
    m_fileTimer->setSingleShot(true);
    m_fileTimer->setInterval(defaultFileTick);
    connect(m_fileTimer, &QTimer::timeout, this, &TwTurntableSequence::slotFileTimer);
    m_preTriggerTimer->setObjectName(QStringLiteral("preTriggerPause"));
    m_preTriggerTimer->setSingleShot(true);
    connect(m_preTriggerTimer, &QTimer::timeout, this, &TwTurntableSequence::preTriggerPauseEnded);
    m_postTriggerTimer->setObjectName(QStringLiteral("postTriggerPause"));
    m_postTriggerTimer->setSingleShot(true);
    connect(m_postTriggerTimer, &QTimer::timeout, this, &TwTurntableSequence::postTriggerPauseEnded);
    connect(m_watcher, &TwWatchedFolder::directoryChanged, this, &TwTurntableSequence::directoryChanged);
    // A file that became complete is taken at once rather than at the next tick.
    connect(m_reader, &TwWholePictureReader::answered, this, &TwTurntableSequence::wholeReadAnswered);
    connect(m_watcher, &TwWatchedFolder::fileCompleted, this, [this] {
        if (!m_pendingFiles.isEmpty())
            m_fileTimer->start(0);
    });
    if (m_camera) {
        connect(m_camera, &TwCameraControl::newImage, this,
                qOverload<QByteArray, QString>(&TwTurntableSequence::newImage));
        connect(m_camera, &TwCameraControl::newImageNotify, this, &TwTurntableSequence::newImageNotify);
    }
}

TwTurntableSequence::~TwTurntableSequence() = default;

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
    m_watcher->setFolder(folder);
    m_known.clear();
    m_pendingFiles.clear();
    m_pendingState.clear();
    m_reader->cancelAll();
    if (folder.isEmpty())
        return;
    const QDir watched(folder);
    for (const QString& name : watched.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        m_known.insert(name, KnownFile {TwFileIdentity::of(watched.filePath(name)), QString()});
}

QString TwTurntableSequence::watchedFolder() const
{
    return m_watcher->folder();
}

void TwTurntableSequence::setBeforeLooking(std::function<void(const QString& path)> hook)
{
    m_beforeLooking = hook;
    m_reader->setBeforeOpen(std::move(hook));
}

void TwTurntableSequence::setCompletionEvents(bool enabled)
{
    m_watcher->setCompletionEvents(enabled);
    m_watcher->setFolder(m_watcher->folder());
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
        emit stateChanged(Paused);
        return;
    }
    m_state = target;
    m_nextState = Unknown;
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
        setState(CapturingImage);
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
        } else if (imageSource == ImageSource::WatchedFolder && !m_pendingFiles.isEmpty()) {
            // A file that came before the run waited for it is taken now.
            m_fileTimer->start(0);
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

QString TwTurntableSequence::downloadFolderPath() const
{
    const QString folder = QDir::fromNativeSeparators(downloadFolder.trimmed());
    if (folder.isEmpty() || !m_project)
        return folder;
    // A relative folder lies below the project's base folder.
    return m_project->absoluteFilePath(folder, true);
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
    // The first picture at once, without a pre-trigger pause.
    setState(CapturingImage);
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
    if (!checkStorage())
        return;
    // A step from idle begins a capture of the current cell; a paused run was asked at its start.
    if (!m_pauseRequested && !m_downloadPosition.isFinished() && m_startPosition.index() >= 0
        && keepsPictures({m_startPosition.index() + m_downloadPosition.index()}))
        return;
    m_quickShooting = false;
    m_reshooting = false;
    m_singleStepping = true;
    if (m_pauseRequested) {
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
    // running one's picture would go to the other's cell or the table would turn under it.
    if (isRunning()) {
        emit errorLog(tr("The image (%1/%2/%3) cannot be reshot while a capture is running.")
                          .arg(column + 1).arg(row + 1).arg(state + 1));
        return;
    }
    if (!checkStorage())
        return;
    // The picture goes to startPosition + downloadPosition: the chosen cell relative to the
    // captured block, so that it replaces the chosen cell's picture whatever the start position.
    TwTurntablePosition cell;
    cell.setCounts(m_downloadPosition.columns, m_downloadPosition.rows, m_downloadPosition.states);
    cell.set(column - m_startPosition.column, row - m_startPosition.row, state - m_startPosition.state);
    if (cell.index() < 0 || !m_project->image(column, row, state)) {
        emit errorLog(tr("The image (%1/%2/%3) is not part of the captured rows and states.")
                          .arg(column + 1).arg(row + 1).arg(state + 1));
        return;
    }
    if (keepsPictures({m_project->imageIndex(column, row, state, 0)}))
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
    if (!checkStorage() || keepsPictures(blockCells()))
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

void TwTurntableSequence::directoryChanged(const QString& path)
{
    Q_UNUSED(path)
    lookAtFolder();
}

void TwTurntableSequence::dropPendingFile(const QString& path)
{
    m_pendingFiles.removeAll(path);
    m_pendingState.remove(path);
    m_watcher->forget(QFileInfo(path).fileName());
}

void TwTurntableSequence::settleFile(const QString& path)
{
    // What the last look found under the name: a file renamed since is found by it at the next.
    TwFileIdentity identity = m_pendingState.value(path).identity;
    if (!identity.exists)
        identity = TwFileIdentity::of(path);
    dropPendingFile(path);
    m_known.insert(QFileInfo(path).fileName(), KnownFile {identity, QString()});
}

bool TwTurntableSequence::missesKnownFiles() const
{
    return std::any_of(m_known.cbegin(), m_known.cend(), [](const KnownFile& file) { return file.missed; });
}

bool TwTurntableSequence::lookAtFolder()
{
    // Also after an abort: the cells of the pictures taken follow their files as after Finished.
    if (watchedFolder().isEmpty() || imageSource != ImageSource::WatchedFolder)
        return true;
    m_watcher->readEvents();
    const QDir folder(watchedFolder());
    // What each name holds now, and the names by inode.
    const QStringList listing = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QHash<QString, TwFileIdentity> held;
    QHash<QPair<quint64, quint64>, QStringList> byInode;
    for (const QString& name : listing) {
        if (m_beforeLooking)
            m_beforeLooking(folder.filePath(name));
        const TwFileIdentity identity = TwFileIdentity::of(folder.filePath(name));
        if (!identity.exists)
            continue;
        held.insert(name, identity);
        byInode[qMakePair(identity.device, identity.inode)].append(name);
    }

    // Every pending file in its place, then every known one.
    enum class Fate { Stays, Moves, Gone, Merged };
    struct Record {
        QString name;
        bool pending;
        int place;
        TwFileIdentity identity;
        Fate fate = Fate::Gone;
        QString now;      // the name it has now (Stays, Moves)
        int into = -1;    // Merged: the record it went into
    };
    QVector<Record> records;
    for (int place = 0; place < m_pendingFiles.size(); ++place) {
        const QString& path = m_pendingFiles.at(place);
        records.append(Record {QFileInfo(path).fileName(), true, place, m_pendingState.value(path).identity, Fate::Gone,
                               QString(), -1});
    }
    QStringList knownNames = m_known.keys();
    knownNames.sort();
    for (const QString& name : qAsConst(knownNames))
        records.append(Record {name, false, INT_MAX, m_known.value(name).identity, Fate::Gone, QString(), -1});
    QHash<QString, int> recordNamed;
    for (int i = 0; i < records.size(); ++i)
        recordNamed.insert(records.at(i).name, i);

    // Each name holds at most one record's file: those still under their own names claim them
    // first, written since or not (under its own name, an inode used again is that file saved again).
    QHash<QString, int> claimed;
    for (int i = 0; i < records.size(); ++i) {
        Record& record = records[i];
        if (held.value(record.name).sameInode(record.identity)) {
            record.fate = Fate::Stays;
            record.now = record.name;
            record.identity = held.value(record.name);
            claimed.insert(record.name, i);
        }
    }
    // Two records meet in one: under the name of the one that keeps it, in the earlier place,
    // known when either was.
    const auto merge = [&records](int from, int into) {
        records[from].fate = Fate::Merged;
        records[from].into = into;
        records[into].place = std::min(records[into].place, records[from].place);
    };
    for (int i = 0; i < records.size(); ++i) {
        Record& record = records[i];
        if (record.fate == Fate::Stays || !record.identity.exists)
            continue;
        const QStringList candidates = byInode.value(qMakePair(record.identity.device, record.identity.inode));
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(), [&](const QString& name) {
            return name != record.name && held.value(name).sameFile(record.identity);
        });
        if (found == candidates.cend())
            continue;
        const int other = claimed.value(*found, -1);
        if (other >= 0) {
            // One file known twice (under two names of it, one of which went): one record, known
            // where either is.
            if (!records.at(other).pending || record.pending) {
                merge(i, other);
            } else {
                record.fate = Fate::Moves;
                record.now = *found;
                merge(other, i);
                claimed.insert(*found, i);
            }
            continue;
        }
        record.fate = Fate::Moves;
        record.now = *found;
        claimed.insert(*found, i);
    }
    // A file moved over the name of a record whose file is gone is that record's file saved again:
    // a known name stays known as the file it holds now (a known file moved there takes its cells
    // along), a pending one keeps the earlier place.
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).fate != Fate::Moves)
            continue;
        const int over = recordNamed.value(records.at(i).now, -1);
        if (over < 0 || over == i || records.at(over).fate != Fate::Gone)
            continue;
        if (!records.at(over).pending && records.at(i).pending) {
            records[over].fate = Fate::Stays;
            records[over].now = records.at(over).name;
            records[over].identity = records.at(i).identity;
            claimed.insert(records.at(over).name, over);
            merge(i, over);
            qCDebug(lcCapture).noquote() << "Saved again under a name already taken: " + folder.filePath(records.at(i).name)
                                                + " -> " + folder.filePath(records.at(over).name);
        } else {
            merge(over, i);
        }
    }

    // Names that hold no record's file: where that name's record's file is gone, it saved again
    // in place; a second name of a known file (a hard link) is none; else a new file.
    QStringList fresh;
    for (const QString& name : listing) {
        if (!held.contains(name) || claimed.contains(name))
            continue;
        const TwFileIdentity identity = held.value(name);
        const int own = recordNamed.value(name, -1);
        if (own >= 0 && records.at(own).fate == Fate::Gone) {
            qCDebug(lcCapture).noquote() << "Saved again in place: " + folder.filePath(name);
            records[own].fate = Fate::Stays;
            records[own].now = name;
            records[own].identity = identity;
            claimed.insert(name, own);
            continue;
        }
        const bool secondName = std::any_of(records.cbegin(), records.cend(), [&identity](const Record& record) {
            return (record.fate == Fate::Stays || record.fate == Fate::Moves) && record.identity.sameFile(identity);
        });
        if (!secondName)
            fresh << name;
    }

    // A file found nowhere may have been renamed between the listing and the look at its name (or
    // during the listing): the look held still only when the folder lists the same names again.
    const bool missed = std::any_of(records.cbegin(), records.cend(),
                                    [](const Record& record) { return record.fate == Fate::Gone && record.identity.exists; });
    const bool heldStill = !missed || folder.entryList(QDir::Files | QDir::Hidden, QDir::Name) == listing;

    // The pending files in their places, under the names they have now; a read under way answers
    // for the old name or file.
    QVector<QPair<int, QString>> order;   // place, path
    QHash<QString, PendingFile> state;
    QVector<QPair<QString, QString>> knownMoves;
    QStringList knownDropped;
    for (const Record& record : qAsConst(records)) {
        const QString oldPath = folder.filePath(record.name);
        if (record.pending) {
            PendingFile file = m_pendingState.take(oldPath);
            const bool otherFile = record.fate == Fate::Stays && !file.identity.sameInode(record.identity);
            if (file.reading != 0 && (record.fate == Fate::Merged || record.fate == Fate::Moves || otherFile)) {
                m_reader->cancel(file.reading);
                file.reading = 0;
            }
            if (record.fate == Fate::Merged)
                continue;
            // Another file under the name: what the ticks saw was of the one before.
            if (otherFile)
                file = PendingFile();
            file.identity = record.identity;
            const QString newPath = record.fate == Fate::Moves ? folder.filePath(record.now) : oldPath;
            if (newPath != oldPath)
                qCDebug(lcCapture).noquote() << "Renamed before it was taken: " + oldPath + " -> " + newPath;
            order.append(qMakePair(record.place, newPath));
            state.insert(newPath, file);
            continue;
        }
        KnownFile& known = m_known[record.name];
        switch (record.fate) {
        case Fate::Stays:
        case Fate::Moves:
            known.identity = record.identity;
            known.missed = false;
            known.missedAt = -1;
            if (record.fate == Fate::Moves)
                knownMoves.append(qMakePair(record.name, record.now));
            break;
        case Fate::Gone:
            // Found nowhere: looked for again, and gone only when a look that held still a file
            // tick after the first finds it nowhere either. The name stays known: a file that comes
            // under it later is this picture saved again.
            if (!known.identity.exists)
                break;
            known.missed = true;
            if (!heldStill)
                break;
            if (known.missedAt < 0) {
                known.missedAt = m_clock.elapsed();
            } else if (m_clock.elapsed() - known.missedAt >= fileTick) {
                known = KnownFile {TwFileIdentity(), known.stored};
            }
            break;
        case Fate::Merged:
            knownDropped << record.name;
            break;
        }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const QPair<int, QString>& a, const QPair<int, QString>& b) { return a.first < b.first; });
    m_pendingFiles.clear();
    for (const auto& entry : qAsConst(order))
        m_pendingFiles.append(entry.second);
    m_pendingState = state;
    if (!knownMoves.isEmpty() || !knownDropped.isEmpty())
        followKnownFiles(knownMoves, knownDropped);

    for (const QString& name : qAsConst(fresh)) {
        const QString full = folder.filePath(name);
        // The listing names links to FIFOs and devices too: only regular files are looked at
        // (after links), and nothing else is ever opened.
        const FileKind kind = kindOf(full);
        if (kind != FileKind::Regular) {
            if (kind == FileKind::Other) {
                qCDebug(lcCapture).noquote() << "Not a regular file, passed over: " + full;
                m_known.insert(name, KnownFile {held.value(name), QString()});
            }
            continue;
        }
        qCDebug(lcCapture).noquote() << "New File " + full;
        m_pendingFiles.append(full);
        PendingFile file;
        file.identity = held.value(name);
        m_pendingState.insert(full, file);
    }
    if ((!m_pendingFiles.isEmpty() || missesKnownFiles()) && !m_fileTimer->isActive())
        m_fileTimer->start(fileTick);
    return heldStill;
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

void TwTurntableSequence::followKnownFiles(const QVector<QPair<QString, QString>>& moves, const QStringList& dropped)
{
    const QDir folder(watchedFolder());
    // The cells that link each file, before any of them follows another.
    QVector<QVector<TwObjectImage*>> linked;
    for (const auto& move : moves)
        linked.append(cellsAt(folder.filePath(move.first)));
    // Every name at once: a file may take the name another one left in the same look.
    QVector<KnownFile> moved;
    for (const auto& move : moves)
        moved.append(m_known.take(move.first));
    // Over a name another known file had, that name's own stored picture is no longer named after
    // a watched file.
    for (const QString& name : dropped)
        m_known.remove(name);
    for (int i = 0; i < moves.size(); ++i) {
        // With the identity the look found it by (a second look may miss it, renamed once more).
        m_known.insert(moves.at(i).second, moved.at(i));
        qCDebug(lcCapture).noquote() << "Renamed after it was handled: " + folder.filePath(moves.at(i).first) + " -> "
                                            + folder.filePath(moves.at(i).second);
    }

    bool followed = false;
    // Pictures stored under the old names take the new ones, each once the name it wants is left;
    // two that want each other's names swap them in one step.
    QVector<int> waiting;
    for (int i = 0; i < moves.size(); ++i)
        if (!moved.at(i).stored.isEmpty())
            waiting.append(i);
    const auto wanted = [&](int i) {
        return QDir::cleanPath(QFileInfo(moved.at(i).stored).absolutePath() + QLatin1Char('/') + moves.at(i).second);
    };
    while (!waiting.isEmpty()) {
        const auto free = std::find_if(waiting.begin(), waiting.end(), [&](int i) {
            return std::none_of(waiting.cbegin(), waiting.cend(),
                                [&](int j) { return j != i && QDir::cleanPath(moved.at(j).stored) == wanted(i); });
        });
        if (free != waiting.end()) {
            const int i = *free;
            waiting.erase(free);
            QString stored = moved.at(i).stored;
            followed = followStoredFile(moves.at(i).first, moves.at(i).second, &stored) || followed;
            m_known[moves.at(i).second].stored = stored;
            continue;
        }
        // Only rounds are left: the first of one and the one whose name it wants.
        const int first = waiting.takeFirst();
        const auto other = std::find_if(waiting.begin(), waiting.end(),
                                        [&](int j) { return QDir::cleanPath(moved.at(j).stored) == wanted(first); });
        const int second = *other;
        QString firstStored = moved.at(first).stored;
        if (wanted(second) == QDir::cleanPath(firstStored)) {
            waiting.erase(other);
            QString secondStored = moved.at(second).stored;
            followed = exchangeStoredFiles(moves.at(first).first, moves.at(second).first, &firstStored, &secondStored)
                       || followed;
            m_known[moves.at(second).second].stored = secondStored;
        } else {
            // A longer round: this one takes a free name beside the one it wants.
            followed = followStoredFile(moves.at(first).first, moves.at(first).second, &firstStored) || followed;
        }
        m_known[moves.at(first).second].stored = firstStored;
    }

    // Cells that link the files follow them.
    for (int i = 0; i < moves.size(); ++i) {
        for (TwObjectImage* cell : linked.at(i)) {
            pointCellAt(cell, folder.filePath(moves.at(i).second));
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

void TwTurntableSequence::wholeReadAnswered(const TwWholePictureReader::Answer& answer)
{
    auto found = m_pendingState.find(answer.path);
    if (found == m_pendingState.end() || found->reading != answer.id)
        return;   // taken, dropped or changed meanwhile: a newer read is asked for where needed
    PendingFile& file = found.value();
    file.reading = 0;
    // A read that found no file says nothing about the file (renamed just before the open): the
    // next look finds it where it is now, and it is read there.
    if (answer.read.noFile) {
        m_fileTimer->start(0);
        return;
    }
    // Valid only for the size and time it read; a file that could not be opened has neither.
    const bool opened = answer.read.size >= 0;
    if (opened && (answer.read.size != file.size || answer.read.modified != file.modified))
        return;   // the next tick sees the change and starts the wait over
    file.check = answer.read;
    file.checked = true;
    // Taken at once rather than at the next tick.
    m_fileTimer->start(0);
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

void TwTurntableSequence::slotFileTimer()
{
    // Also after an abort: renames are followed, and files that come are let go as outside a run.
    // A renamed file is found under its new name before its old one is missed.
    lookAtFolder();
    const QVector<QString> pending = m_pendingFiles;
    for (const QString& path : pending) {
        // Taken, dropped or renamed meanwhile (by a slot of the log, a nested event).
        if (!m_pendingFiles.contains(path))
            continue;
        const QString name = QFileInfo(path).fileName();
        const FileKind kind = kindOf(path);
        if (kind == FileKind::Gone) {
            // Renamed while this tick stored another picture: found where it is now.
            const bool heldStill = lookAtFolder();
            if (!m_pendingFiles.contains(path))
                continue;
            // A listing may miss a file that is renamed while it is read: gone only when a look
            // that held still finds it nowhere at this tick and still nowhere at the next.
            if (!heldStill)
                continue;
            PendingFile& missing = m_pendingState[path];
            if (missing.missedAt < 0)
                missing.missedAt = m_clock.elapsed();
            // A tick taken at once (a completion, a read's answer) is no tick later.
            if (m_clock.elapsed() - missing.missedAt < fileTick)
                continue;
            emit errorLog(tr("The file '%1' disappeared before it was complete.").arg(path));
            dropPendingFile(path);
            continue;
        }
        // Made a FIFO, socket or device (or a link to one) since it was listed: never opened.
        if (kind == FileKind::Other) {
            settleFile(path);
            reportUnusableFile(path, TwPictureProbe::Result::NotAFile, QString());
            continue;
        }
        const QFileInfo info(path);
        auto found = m_pendingState.find(path);
        if (found == m_pendingState.end())
            found = m_pendingState.insert(path, PendingFile());
        PendingFile& file = found.value();
        file.missedAt = -1;
        const qint64 size = info.size();
        const QDateTime modified = info.lastModified();
        if (size != file.size || modified != file.modified) {
            // New, or written since the last tick: the file must stay as it is across a tick.
            file.size = size;
            file.modified = modified;
            file.checked = false;
            file.check = TwPictureProbe::WholeRead();
            if (file.reading != 0)
                m_reader->cancel(file.reading);
            file.reading = 0;
            file.unchanged.start();
            continue;
        }
        // Read whole once per size and time, on the reader's thread; its answer comes back
        // queued (wholeReadAnswered), and the file waits for it.
        if (!file.checked) {
            if (file.reading == 0)
                file.reading = m_reader->read(path, wholeReadOptions());
            continue;
        }
        // Copied: the log's slots may change the pending files.
        const TwPictureProbe::WholeRead whole = file.check;
        const TwPictureProbe::Result check = whole.result;
        const QString reason = whole.reason;
        // A file swapped for a FIFO between the look and the open: passed over.
        if (check == TwPictureProbe::Result::NotAFile) {
            settleFile(path);
            reportUnusableFile(path, check, reason);
            continue;
        }
        // An unreadable file is taken, to report why at once, as are whole pictures.
        if (check == TwPictureProbe::Result::Empty || check == TwPictureProbe::Result::NoPicture) {
            // Maybe still filled by a program that creates its file first; given up only after
            // a while without change, and then never taken.
            if (file.unchanged.hasExpired(unusableFileTimeout)) {
                settleFile(path);
                reportUnusableFile(path, check, reason);
            }
            continue;
        }
        // Where the folder reports writes, a file still open for writing may be half written
        // whatever its size says (a writer that pauses longer than a tick).
        if (m_watcher->sawEvents(name) && !m_watcher->isComplete(name))
            continue;
        // A whole file waits for the run to want a picture; files after the last cell or
        // outside any run are let go.
        const bool inRun = m_state != Unknown && m_state != Finished && m_state != Aborted;
        if (inRun && !m_downloadPosition.isFinished() && !acceptsWatchedFiles())
            continue;
        settleFile(path);
        if (check == TwPictureProbe::Result::Unreadable) {
            reportUnusableFile(path, check, reason);
            continue;
        }
        if (!inRun && !m_downloadPosition.isFinished()) {
            qCDebug(lcCapture).noquote() << "Not in a capture run: " + path;
            continue;
        }
        // Its size and time were looked at above, in this pass: the whole read still holds.
        m_taking = whole;
        m_takingPath = path;
        const QPointer<TwTurntableSequence> alive(this);
        newImageFile(path);
        if (!alive)
            return;
        m_taking = TwPictureProbe::WholeRead();
        m_takingPath.clear();
    }
    if (!m_pendingFiles.isEmpty() || missesKnownFiles())
        m_fileTimer->start(fileTick);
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
            // read whole, then the original goes.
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
            m_known.remove(name);
        // A copy into the watched folder itself is no new picture; it is a watched file of its own,
        // which cells follow as they follow linked ones.
        if (QDir(QFileInfo(target).absolutePath()) == QDir(watchedFolder())) {
            m_known.insert(QFileInfo(target).fileName(), KnownFile {TwFileIdentity::of(target), QString()});
            namedAfter = false;
        }
    }
    // A stored file named after the watched file follows its renames.
    const auto known = m_known.find(name);
    if (known != m_known.end())
        known->stored = namedAfter ? QDir::cleanPath(target) : QString();
    pointCellAt(cell, target);
    cell->updateThumbnail(nullptr);
    if (!m_reshooting) {
        m_downloadPosition.advance();
        emitCurrentImage();
    }
    emit m_project->imagesUpdated();
    pictureStored();
}
