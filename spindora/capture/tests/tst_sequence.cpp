// The capture sequence against a small turntable script of the test's own (every call succeeds at
// once; the table's release output reaches the simulated camera through the host's log) and the
// Nikon-style simulated camera on the PTP driver: runs and their states, pause, single step,
// abort with late timers, reshoot, quick shoot, the watched folder, and the failures of storing.
#include "SequenceTestSupport.h"
#include "WatchedFolderTestSupport.h"

#include "BuildPace.h"
#include "DamagedPictureSupport.h"
#include "EventGapMeter.h"
#include "SkewedClockShare.h"
#include "WholeSecondFileSystem.h"
#include "spindora/capture/TwWatchedFolder.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwImageReaderWriterPng.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace SequenceTest;
using Sequence = TwTurntableSequence;

Q_DECLARE_METATYPE(TwTurntableSequence::TriggerMode)
Q_DECLARE_METATYPE(TwTurntableSequence::ImageSource)
Q_DECLARE_METATYPE(TwTurntableSequence::FolderMode)

namespace {

// Every call succeeds. The release output is a log line the test joins to the camera's shutter;
// the quick shoot reports each cell as the table passes it and processes events meanwhile.
const QByteArray kScript =
    "function exConnect() { return true; }\n"
    "function exIsConnected() { return true; }\n"
    "function exStart(c, r) { return true; }\n"
    "function exStep() { host.debugLog('step'); host.processEvents(); return true; }\n"
    "function exMoveTo(c, r) { host.debugLog('moveTo ' + c + ',' + r); return true; }\n"
    "function exTriggerCamera() { host.debugLog('release'); host.processEvents(); return true; }\n"
    "function exQuickShoot(c, r) {\n"
    "  for (var i = 0; i < c * r; ++i) { host.updateTablePosition(i % c, Math.floor(i / c), 0); host.processEvents(); }\n"
    "  return true;\n"
    "}\n";

constexpr int kRunTimeout = 30000;

// The run of count cells of one row, state by state.
QStringList normalStates(int count)
{
    QStringList names;
    for (int column = 1; column <= count; ++column) {
        const QString cell = QStringLiteral("(%1/1)").arg(column);
        names << QStringLiteral("Capturing Image ") + cell << QStringLiteral("Download Image ") + cell
              << QStringLiteral("Capture Pause") << QStringLiteral("Moving ") + cell;
        if (column < count)
            names << QStringLiteral("Move Pause");
    }
    return names << QStringLiteral("Finished");
}

// Holds the read of what one earlier file holds (setBeforeSampling) on the reader's thread until
// the test lets it go; let go after a bound in any case, so that a test gone wrong never keeps the
// reader waiting.
struct SampleGate {
    std::mutex mutex;
    std::condition_variable wake;
    bool reached = false;
    bool open = false;

    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        wake.notify_all();
        wake.wait_for(lock, std::chrono::milliseconds(4 * kRunTimeout), [this] { return open; });
    }
    void letGo()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        wake.notify_all();
    }
};

// The log line for a file there before the capture began whose times or attributes only changed.
QString notWrittenLine(const QString& path)
{
    return QStringLiteral("message: The file '%1' was in the watched folder before the capture began; only its times "
                          "or attributes changed since, nothing was written into it, so it is not taken.")
        .arg(path);
}

} // namespace

class TestSequence : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runs_data();
    void runs();
    void pictureWhilePausedBeforeTheReleaseIsKept();
    void abortInCapturePauseIgnoresTheLateTimer();
    void abortDuringTheMoveChangesNothing();
    void nothingOfAnAbortedRunReachesTheNext_data();
    void nothingOfAnAbortedRunReachesTheNext();
    void deletedWhileTheTableTurns();
    void reshootWithStartRowReplacesTheChosenCell();
    void reshootOutsideTheCapturedRowsIsRefused();
    void quickShootWithFewerPicturesThanCells();
    void unexpectedPictures_data();
    void unexpectedPictures();
    void refusesToStartWithoutImagePath_data();
    void refusesToStartWithoutImagePath();
    void watchedFolder_data();
    void watchedFolder();
    void watchedFileAfterTheLastCellIsIgnored();
    void watchedFileProblems_data();
    void watchedFileProblems();
    void watchedFileFilledLater_data();
    void watchedFileFilledLater();
    void unusableWatchedFile_data();
    void unusableWatchedFile();
    void watchedFileWrittenInParts_data();
    void watchedFileWrittenInParts();
    void watchedFolderPassesOverSpecialFiles_data();
    void watchedFolderPassesOverSpecialFiles();
    void watchedFileReadOffTheWindowsThread_data();
    void watchedFileReadOffTheWindowsThread();
    void watchedFileRenamedLater_data();
    void watchedFileRenamedLater();
    void watchedFileRenamedWhileWritten_data();
    void watchedFileRenamedWhileWritten();
    void watchedLink_data();
    void watchedLink();
    void watchedPictureSavedAgainInPlace_data();
    void watchedPictureSavedAgainInPlace();
    void watchedPictureSavedAgainBeforeItWasTakenKeepsItsPlace();
    void takenPicturesExchangedOrMovedOver_data();
    void takenPicturesExchangedOrMovedOver();
    void storedPictureFollowsTheWatchedName_data();
    void storedPictureFollowsTheWatchedName();
    void watchedFileRenamedWhileAnotherIsStored_data();
    void watchedFileRenamedWhileAnotherIsStored();
    void picturesKnownByWhatTheyAreInOneLook_data();
    void picturesKnownByWhatTheyAreInOneLook();
    void movedPictureLeavesItsNameFree_data();
    void movedPictureLeavesItsNameFree();
    void fileMissedByOneLookIsNoNewPicture_data();
    void fileMissedByOneLookIsNoNewPicture();
    void fileRenamedJustBeforeItsWholeRead_data();
    void fileRenamedJustBeforeItsWholeRead();
    void takenPictureRenamedInAStorm_data();
    void takenPictureRenamedInAStorm();
    void takenPictureThatWentAndCameBackIsNoNewPicture_data();
    void takenPictureThatWentAndCameBackIsNoNewPicture();
    void newShotsUnderTheNamesOfFilesThereBefore_data();
    void newShotsUnderTheNamesOfFilesThereBefore();
    void earlierFileOnlyTouchedIsNoPicture_data();
    void earlierFileOnlyTouchedIsNoPicture();
    void hardLinkedFileIsOnePicture_data();
    void hardLinkedFileIsOnePicture();
    void earlierFileWrittenWithoutAnEventIsANewShot_data();
    void earlierFileWrittenWithoutAnEventIsANewShot();
    void earlierFileTouchedAfterDroppedEventsIsNoPicture_data();
    void earlierFileTouchedAfterDroppedEventsIsNoPicture();
    void movedPictureThatLeftItsFileSystemFreesItsInode();
    void newShotInTheInodeOfAMovedPictureWhoseFileIsGone_data();
    void newShotInTheInodeOfAMovedPictureWhoseFileIsGone();
    void earlierFileChangedBeforeItWasReadIsNoPicture_data();
    void earlierFileChangedBeforeItWasReadIsNoPicture();
    void cycleWaitsForTheEarlierFilesInStart_data();
    void cycleWaitsForTheEarlierFilesInStart();
    void shareWrittenOnlyByItsServerIsLookedAt_data();
    void shareWrittenOnlyByItsServerIsLookedAt();
    void writeDuringALookIsLookedAtAfterIt_data();
    void writeDuringALookIsLookedAtAfterIt();
    void fileWrittenOnAndRenamedBeforeItIsTaken_data();
    void fileWrittenOnAndRenamedBeforeItIsTaken();
    void readThatDoesNotAnswerHoldsNothingUp_data();
    void readThatDoesNotAnswerHoldsNothingUp();
    void slowShareKeepsTheWindowAnswering_data();
    void slowShareKeepsTheWindowAnswering();
    void shareThatCannotBeReadIsSaidOnce_data();
    void shareThatCannotBeReadIsSaidOnce();
    void newShotWithItsOwnOtherNameInTheInodeOfAMovedPicture_data();
    void newShotWithItsOwnOtherNameInTheInodeOfAMovedPicture();
    void deletedWhileAPassedOverFileIsReported();
    void newFileUnderTheNameOfAPictureThatWent_data();
    void newFileUnderTheNameOfAPictureThatWent();
    void wholeFilesPassedOverAreSaidOnce_data();
    void wholeFilesPassedOverAreSaidOnce();
    void churnedFolderIsLookedAtOncePerTick_data();
    void churnedFolderIsLookedAtOncePerTick();
    void pictureWhoseCloseWasDroppedIsTaken_data();
    void pictureWhoseCloseWasDroppedIsTaken();
    void picturesWrittenWhileAnOverflowIsReadAreTakenOrLetGo_data();
    void picturesWrittenWhileAnOverflowIsReadAreTakenOrLetGo();
    void filesPassedOverLeaveNothingOnceGone_data();
    void filesPassedOverLeaveNothingOnceGone();
    void readThatFoundNoFileWaitsForTheNextTick_data();
    void readThatFoundNoFileWaitsForTheNextTick();
    void abortedRunFollowsTakenPictures_data();
    void abortedRunFollowsTakenPictures();
    void storage_data();
    void storage();
    void relativeDownloadFolderHoldsEveryPicture_data();
    void relativeDownloadFolderHoldsEveryPicture();
    void sequenceInputReplacesTheCellsOwnFile();
    void sequenceInputAsksBeforeReplacing_data();
    void sequenceInputAsksBeforeReplacing();

    // Files of none of the project's images, and the project's modified state.
    void otherFilesAreKeptUnlessAgreed_data();
    void otherFilesAreKeptUnlessAgreed();
    void storedPicturesMarkTheProjectModified_data();
    void storedPicturesMarkTheProjectModified();

private:
    // A project of the grid, a host with the script, a sequence capturing one row of columns
    // cells with no pauses into <dir>/shots.
    void make(int columns, int rows = 1, int states = 1);
    // make's camera and table with an image-sequence project of two cells in place of the grid
    // project, and a sequence over it capturing columns cells with no pauses and no download
    // folder: its pictures replace the cells' own files.
    void makeSequenceInput(int columns);
    bool waitForEnd(int timeout = kRunTimeout)
    {
        return QTest::qWaitFor([this] { return m_recorder->finished > 0 || m_recorder->aborted > 0; }, timeout);
    }
    // The cells that point at a file, in grid order, with the file's bytes.
    QList<QPair<int, QByteArray>> storedCells() const;
    QString shots() const { return m_dir->filePath(QStringLiteral("shots")); }
    // Cell 0 holds an earlier picture in the file that a picture from the watched folder replaces
    // (Copy and Move, named by a rename pattern) or beside it (Link); its path.
    QString holdEarlierPicture(Sequence::FolderMode mode, const QByteArray& earlier);
    // Takes pictures from <dir>/incoming (or watched) in the mode, released by hand; the folder.
    QString watchIncoming(Sequence::FolderMode mode, const QString& watched = QString());
    // A run of cells cells over watchIncoming, the folder giving completion events or not and
    // holding others empty files of other programs (each look lists them), waiting for its first
    // picture; the watched folder, empty on failure.
    QString startWatching(int cells, Sequence::FolderMode mode, bool events, int others = 0);
    // Waits until the watched folder's files were checked count more times, or until stop
    // answers true (the fault a test looks for showed early).
    bool waitForTicks(int count, const std::function<bool()>& stop = {});
    // Waits until the watched folder's files are no longer checked: none waits to be taken, and
    // none that a look missed is looked for again.
    bool waitForFolderSettled()
    {
        auto* tick = m_sequence->findChild<QTimer*>(QStringLiteral("fileTick"));
        auto* files = m_sequence->findChild<TwWatchedFiles*>();
        return tick && files && QTest::qWaitFor([tick, files] { return !tick->isActive() && !files->isLooking(); }, kRunTimeout);
    }
    // Counts the looks at the watched folder by the file sentinel in it, which every look lists
    // (on the looks' thread).
    void countLooks(const QString& sentinel)
    {
        m_looks = 0;
        m_sequence->setBeforeLooking([this, sentinel](const QString& path) {
            if (path == sentinel)
                ++m_looks;
        });
    }
    // Waits until count more looks came than when it was called, were made, and no further one is
    // due.
    bool waitForLooks(int count)
    {
        auto* tick = m_sequence->findChild<QTimer*>(QStringLiteral("fileTick"));
        auto* files = m_sequence->findChild<TwWatchedFiles*>();
        const int from = m_looks;
        return tick && files && QTest::qWaitFor([&] {
            return m_looks >= from + count && !tick->isActive() && !files->isLooking();
        }, kRunTimeout);
    }
    // A whole PNG picture (8-bit RGB) of 64 x 48 pixels.
    static QByteArray pngPicture();
    // The watched folder's modes, each with its name for a row.
    static QList<QPair<Sequence::FolderMode, QString>> folderModes()
    {
        using Mode = Sequence::FolderMode;
        return {{Mode::Link, QStringLiteral("link")}, {Mode::Copy, QStringLiteral("copy")}, {Mode::Move, QStringLiteral("move")}};
    }
    // A row per watched folder mode, in a column "mode".
    static void addFolderModeRows()
    {
        QTest::addColumn<Sequence::FolderMode>("mode");
        for (const auto& [mode, name] : folderModes())
            QTest::newRow(qPrintable(name)) << mode;
    }
    // The last object's shot i, there before the run, in the watched folder <dir>/incoming.
    QString earlierShot(int i) const
    {
        return m_dir->filePath(QStringLiteral("incoming/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    }
    // A run of three cells over watchIncoming, the folder giving completion events or not, which
    // holds three shots of the last object (earlierShot), other.txt (every look lists it: the looks
    // are counted) and nudge_0.txt when it is watched, waiting for its first picture; the shots'
    // bytes.
    QList<QByteArray> watchAfterAnEarlierObject(Sequence::FolderMode mode, bool events);
    // The rows of a watched run that links the pictures where they come, with the folder's
    // completion events, and of one that copies them, without (a network mount).
    static void addLinkAndCopyWithoutEventsRows();
    // The run over watched ended once and without errors, and its cells hold the pictures, in
    // order, under their names in the watched folder: there in mode Link, in the shots folder else.
    void verifyTakenInOrder(Sequence::FolderMode mode, const QString& watched,
                            const QList<QPair<QString, QByteArray>>& pictures);
    // New shots NEW_<cell>.JPG come into watched (written beside it, then renamed in), each once
    // the cell before holds its picture, until pictures (names in watched, bytes: the cells' pictures
    // so far) has one for each of the run's cells; then verifyTakenInOrder.
    void shootTheRestAndVerify(Sequence::FolderMode mode, const QString& watched, QList<QPair<QString, QByteArray>> pictures);
    // waitForEnd, or a reshoot's end: paused with Finished next.
    bool waitForCycleEnd()
    {
        return QTest::qWaitFor([this] {
            return m_recorder->finished > 0 || m_recorder->aborted > 0
                || (m_sequence->state() == Sequence::Paused && m_sequence->nextState() == Sequence::Finished);
        }, kRunTimeout);
    }
    // Begins a cycle of the sequence: "run", "quick shoot", "reshoot" (of cell 0) or "single step".
    void beginCycle(const QString& cycle);
    // The run finished without an error, cell 0 holding the whole picture bytes of the watched file
    // path: where it is (Link), or in earlierPath in place of the earlier picture, path gone after
    // a Move.
    void expectWholePictureTaken(Sequence::FolderMode mode, const QString& path, const QString& earlierPath,
                                 const QByteArray& bytes);
    // Once the run waits for a picture, a whole picture appears in watched under name at once
    // (written beside it, then renamed into it); its bytes, empty on failure.
    QByteArray dropWhenWaiting(const QString& watched, const QString& name);
    // Three shots of a download tool in one camera second, the first two of one size (the file
    // system may give the second the first one's inode); empty on failure.
    QList<QByteArray> shotsOfOneSize();
    // A download tool's shot: bytes written into folder as ".tmp_NAME", given the camera's time,
    // then renamed to name; the inode it had, 0 on failure. linkedAs, where given, is another name
    // of the file made before the rename.
    static quint64 downloadShot(const QString& folder, const QString& name, const QByteArray& bytes, const QDateTime& time,
                                const QString& linkedAs = QString());

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Camera> m_camera;
    std::unique_ptr<Table> m_table;
    std::unique_ptr<TwObjectProject> m_project;
    std::unique_ptr<Sequence> m_sequence;
    std::unique_ptr<Recorder> m_recorder;
    std::atomic<int> m_looks {0};
};

void TestSequence::initTestCase()
{
    qRegisterMetaType<TwTurntableSequence::States>();
    QStandardPaths::setTestModeEnabled(true);
}

void TestSequence::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir->filePath(QStringLiteral("settings")));
}

void TestSequence::cleanup()
{
    m_recorder.reset();
    m_sequence.reset();
    m_table.reset();
    m_camera.reset();
    m_project.reset();
    if (QTest::currentTestFailed())
        m_dir->setAutoRemove(false);  // the pictures stay for a look
    m_dir.reset();
}

void TestSequence::make(int columns, int rows, int states)
{
    m_project = makeProject(columns, rows, states);
    QVERIFY(m_project);
    m_camera = std::make_unique<Camera>();
    QCOMPARE(m_camera->control.captureMode, 2);
    m_table = std::make_unique<Table>();
    QVERIFY(m_table->loadText(*m_dir, kScript));
    // The table's release output is wired to the camera's shutter.
    connect(&m_table->host, &TwTurntableControl::debugLog, &m_table->host, [this](const QString& line) {
        if (line == QLatin1String("release"))
            m_camera->device.capture();
    });
    m_sequence = std::make_unique<Sequence>(m_project.get(), &m_camera->control, &m_table->host);
    m_sequence->preTriggerPause = 0;
    m_sequence->postTriggerPause = 0;
    m_sequence->fileTick = 20;
    m_sequence->downloadFolder = shots();
    m_sequence->setCounts(columns, 1, 1);
    m_recorder = std::make_unique<Recorder>(m_sequence.get());
}

void TestSequence::makeSequenceInput(int columns)
{
    make(1);
    m_project = makeProject(2, 1, 1, QStringLiteral("sequence"));
    QVERIFY(m_project);
    m_sequence = std::make_unique<Sequence>(m_project.get(), &m_camera->control, &m_table->host);
    m_sequence->preTriggerPause = 0;
    m_sequence->postTriggerPause = 0;
    m_sequence->setCounts(columns, 1, 1);
    m_recorder = std::make_unique<Recorder>(m_sequence.get());
}

QList<QPair<int, QByteArray>> TestSequence::storedCells() const
{
    QList<QPair<int, QByteArray>> cells;
    for (int i = 0; i < m_project->imageCount(); ++i) {
        const TwObjectImagePtr cell = m_project->imageAt(i);
        if (!cell->isEmpty())
            cells << qMakePair(i, readFile(cell->absoluteFilename()));
    }
    return cells;
}

void TestSequence::runs_data()
{
    QTest::addColumn<Sequence::TriggerMode>("trigger");
    QTest::addColumn<Sequence::ImageSource>("source");
    QTest::addColumn<bool>("interleaved");
    QTest::addColumn<QString>("intervention");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("stored");

    using T = Sequence::TriggerMode;
    using S = Sequence::ImageSource;
    const QStringList normal = normalStates(3);
    QTest::newRow("camera releases") << T::Camera << S::Camera << false << "" << normal << 3;
    QTest::newRow("turntable releases") << T::Turntable << S::Camera << false << "" << normal << 3;
    QTest::newRow("user releases") << T::Manual << S::Camera << false << "" << normal << 3;
    QTest::newRow("interleaved download") << T::Camera << S::Camera << true << "" << normal << 3;
    // Nothing is transferred: Download Image moves on at once.
    QTest::newRow("manual source") << T::Camera << S::Manual << false << "" << normal << 0;
    // The move completes, the pause holds the run before Move Pause, resume goes on from there.
    QStringList paused = normal;
    paused.insert(paused.indexOf(QStringLiteral("Move Pause")), QStringLiteral("Move Pause"));
    QTest::newRow("pause in moving") << T::Camera << S::Camera << false << "pause in moving" << paused << 3;
    // From an idle sequence: one picture at the table's place, one move, then paused.
    QTest::newRow("single step") << T::Camera << S::Camera << false << "single step"
                                 << QStringList{"Move Pause", "Capturing Image (1/1)", "Download Image (1/1)",
                                                "Capture Pause", "Moving (1/1)", "Move Pause"}
                                 << 1;
}

void TestSequence::runs()
{
    QFETCH(Sequence::TriggerMode, trigger);
    QFETCH(Sequence::ImageSource, source);
    QFETCH(bool, interleaved);
    QFETCH(QString, intervention);
    QFETCH(QStringList, states);
    QFETCH(int, stored);

    make(3);
    m_sequence->triggerMode = trigger;
    m_sequence->imageSource = source;
    m_sequence->interleavedDownload = interleaved;
    if (trigger == Sequence::TriggerMode::Manual) {
        // The user presses the shutter when asked.
        connect(m_sequence.get(), &Sequence::messageLog, this, [this](const QString& line) {
            if (line == QLatin1String("Please trigger the camera."))
                QTimer::singleShot(0, this, [this] { m_camera->device.capture(); });
        });
    }
    QList<QList<int>> reported;
    connect(m_sequence.get(), &Sequence::currentImageChanged, this,
            [&reported](int column, int row, int state) { reported << QList<int>{column, row, state}; });
    bool pausedOnce = false;
    connect(m_sequence.get(), &Sequence::stateChanged, this, [&, this](Sequence::States s) {
        if (intervention == QLatin1String("pause in moving") && s == Sequence::Moving && !pausedOnce) {
            pausedOnce = true;
            m_sequence->pause();
        }
        if (s == Sequence::Paused && intervention == QLatin1String("pause in moving"))
            QTimer::singleShot(0, m_sequence.get(), &Sequence::resume);
    });

    if (intervention == QLatin1String("single step")) {
        m_sequence->singleStep();
        QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::Paused, kRunTimeout);
        QCOMPARE(m_sequence->nextState(), Sequence::MovePause);
        QCOMPARE(m_table->host.position.column, 1);
    } else {
        m_sequence->start();
        QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
        QCOMPARE(m_recorder->finished, 1);
        QCOMPARE(m_sequence->state(), Sequence::Finished);
        // After the last picture the table moved once more, past the last cell.
        QVERIFY(m_table->host.position.isFinished());
    }
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->stateNames(), states);
    QCOMPARE(m_recorder->states.count(Sequence::Paused), intervention.isEmpty() ? 0 : 1);

    // Each stored picture is the camera's, in the cell of its turn, announced with a log line.
    const QList<QPair<int, QByteArray>> cells = storedCells();
    QCOMPARE(cells.size(), stored);
    for (const auto& cell : cells) {
        const QString name = QFileInfo(m_project->imageAt(cell.first)->fileName()).fileName();
        QCOMPARE(name, QStringLiteral("DSC_%1.JPG").arg(cell.first + 1, 4, 10, QLatin1Char('0')));
        QCOMPARE(cell.second, m_camera->picture(name));
        QVERIFY(!m_project->imageAt(cell.first)->thumbnail().isNull());
        QVERIFY(m_recorder->lines.contains(QStringLiteral("message: Writing (%1/0) file '%2'")
                                               .arg(cell.first).arg(m_project->imageAt(cell.first)->fileName())));
    }
    // The manual source counts a cell as soon as the camera was released.
    if (source == Sequence::ImageSource::Manual)
        QCOMPARE(reported.mid(0, 2), (QList<QList<int>>{{0, 0, 0}, {1, 0, 0}}));
    if (trigger == Sequence::TriggerMode::Manual)
        QCOMPARE(m_recorder->lines.count(QStringLiteral("message: Please trigger the camera.")), 3);
    if (interleaved)
        QVERIFY(m_recorder->lines.contains(QStringLiteral("debug: Interleaved download (0/0)")));
}

void TestSequence::pictureWhilePausedBeforeTheReleaseIsKept()
{
    // The pause comes after the run entered Capturing Image: the release still happens, and the
    // run is Paused with Download Image remembered when the picture arrives.
    make(2);
    connect(m_sequence.get(), &Sequence::stateChanged, this, [this](Sequence::States s) {
        if (s == Sequence::CapturingImage && m_sequence->downloadPosition().column == 0)
            m_sequence->pause();
    });
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(storedCells().size(), 1, kRunTimeout);
    QCOMPARE(m_sequence->state(), Sequence::Paused);
    // The picture is in its cell, and resume goes on after it instead of waiting for another.
    QCOMPARE(m_sequence->nextState(), Sequence::CapturePause);
    QCOMPARE(m_sequence->downloadPosition().column, 1);
    m_sequence->resume();
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QCOMPARE(storedCells().size(), 2);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::abortInCapturePauseIgnoresTheLateTimer()
{
    make(3);
    m_sequence->postTriggerPause = 200;
    auto* timer = m_sequence->findChild<QTimer*>(QStringLiteral("postTriggerPause"));
    QVERIFY(timer);
    // Aborted once the pause runs.
    connect(m_sequence.get(), &Sequence::stateChanged, this, [this](Sequence::States s) {
        if (s == Sequence::CapturePause)
            QTimer::singleShot(0, m_sequence.get(), &Sequence::abort);
    });
    QSignalSpy fired(timer, &QTimer::timeout);
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->aborted, 1, kRunTimeout);
    // The abort stopped the pause: it never ends into the aborted run.
    QVERIFY(!timer->isActive());
    QVERIFY(fired.isEmpty());
    const QStringList before = m_recorder->lines;
    QCOMPARE(m_recorder->aborted, 1);
    QCOMPARE(m_recorder->finished, 0);
    QCOMPARE(m_sequence->state(), Sequence::Aborted);
    QCOMPARE(m_recorder->stateNames().last(), QStringLiteral("Aborted"));
    QCOMPARE(m_table->host.position.column, 0);
    // A slot called late changes nothing either.
    m_sequence->moveTable();
    m_sequence->triggerCamera();
    m_sequence->resume();
    QCoreApplication::processEvents();
    QCOMPARE(m_recorder->lines, before);
    QCOMPARE(m_table->host.position.column, 0);
}

void TestSequence::abortDuringTheMoveChangesNothing()
{
    // The abort arrives while the script turns the table and processes events.
    make(3);
    bool once = false;
    connect(&m_table->host, &TwTurntableControl::debugLog, this, [&, this](const QString& line) {
        if (line == QLatin1String("step") && !once) {
            once = true;
            QTimer::singleShot(0, m_sequence.get(), &Sequence::abort);
        }
    });
    QSignalSpy tableMoved(m_sequence.get(), &Sequence::currentTableChanged);
    m_sequence->start();
    QVERIFY(waitForEnd());
    QCOMPARE(m_recorder->aborted, 1);
    QVERIFY(tableMoved.isEmpty());
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->stateNames(), (QStringList{"Capturing Image (1/1)", "Download Image (1/1)", "Capture Pause",
                                                    "Moving (1/1)", "Aborted"}));
    // A picture that comes now is reported and not stored.
    m_camera->device.capture();
    QTRY_VERIFY(m_recorder->errors().contains(QStringLiteral("error: The picture 'DSC_0002.JPG' is not stored: the capture was aborted.")));
    QCOMPARE(storedCells().size(), 1);
}

void TestSequence::nothingOfAnAbortedRunReachesTheNext_data()
{
    QTest::addColumn<Sequence::States>("at");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("after");
    // What an aborted run had started when it was aborted: a posted trigger (Capturing Image),
    // a posted move (Moving), a running pause (the two pauses). What follows at once: New
    // Project's reset, a reshoot that is refused, a reshoot that runs.
    const QStringList reshot = {"Move Pause", "Capturing Image (2/1)", "Download Image (2/1)", "Capture Pause",
                                "Finished"};
    const QList<QPair<Sequence::States, const char*>> points = {{Sequence::CapturingImage, "trigger posted"},
                                                               {Sequence::Moving, "move posted"},
                                                               {Sequence::CapturePause, "post-trigger pause"},
                                                               {Sequence::MovePause, "pre-trigger pause"}};
    for (const auto& point : points) {
        QTest::newRow(qPrintable(QStringLiteral("%1, reset").arg(point.second))) << point.first << "reset" << QStringList();
        QTest::newRow(qPrintable(QStringLiteral("%1, refused reshoot").arg(point.second)))
            << point.first << "refused" << QStringList();
        QTest::newRow(qPrintable(QStringLiteral("%1, reshoot").arg(point.second))) << point.first << "reshoot" << reshot;
    }
}

void TestSequence::nothingOfAnAbortedRunReachesTheNext()
{
    QFETCH(Sequence::States, at);
    QFETCH(QString, next);
    QFETCH(QStringList, after);
    make(3);
    m_sequence->preTriggerPause = 150;
    m_sequence->postTriggerPause = 150;
    int abortedAt = -1;
    // Aborted as the state is entered (the second time, so that a Move Pause exists), and the
    // next step taken in the same call, before the event loop runs what the run had started.
    int seen = 0;
    connect(m_sequence.get(), &Sequence::stateChanged, this, [&](Sequence::States s) {
        if (s != at || ++seen != 2 || abortedAt >= 0)
            return;
        m_sequence->abort();
        abortedAt = m_recorder->stateNames().size();
        if (next == QLatin1String("reset")) {
            m_sequence->reset();
        } else if (next == QLatin1String("refused")) {
            m_sequence->reshoot(5, 0, 0);
            QVERIFY(m_sequence->isStopped());
        } else {
            m_sequence->reshoot(1, 0, 0);
        }
    });
    m_sequence->start();
    QTRY_VERIFY_WITH_TIMEOUT(abortedAt >= 0, kRunTimeout);
    const QByteArray cell2 = readFile(m_project->imageAt(2)->absoluteFilename());
    if (next == QLatin1String("reshoot"))
        QTRY_COMPARE_WITH_TIMEOUT(m_sequence->nextState(), Sequence::Finished, kRunTimeout);
    // Whatever was still to come has come: the pauses are over and posted calls have run.
    for (const char* pause : {"preTriggerPause", "postTriggerPause"})
        QTRY_VERIFY(!m_sequence->findChild<QTimer*>(QLatin1String(pause))->isActive());
    bool drained = false;
    QTimer::singleShot(0, this, [&] { drained = true; });
    QTRY_VERIFY(drained);
    QTRY_VERIFY(m_camera->device.pendingEvents.isEmpty());

    const QStringList names = m_recorder->stateNames();
    QCOMPARE(names.at(abortedAt - 1), QStringLiteral("Aborted"));
    QVERIFY2(names.mid(abortedAt) == after, qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->aborted, 1);
    QCOMPARE(m_recorder->finished, 0);
    // The cells the aborted run had not reached stay empty; a reshot cell has the last picture.
    QCOMPARE(readFile(m_project->imageAt(2)->absoluteFilename()), cell2);
    if (next == QLatin1String("reshoot"))
        QCOMPARE(readFile(m_project->imageAt(1)->absoluteFilename()),
                 m_camera->device.objects.last().data);
    else
        QCOMPARE(m_sequence->state(), Sequence::Aborted);
}

void TestSequence::deletedWhileTheTableTurns()
{
    // The capture window replaces the sequence from a slot that runs inside the script's move.
    make(3);
    bool deleted = false;
    connect(&m_table->host, &TwTurntableControl::debugLog, this, [&, this](const QString& line) {
        if (line == QLatin1String("step") && !deleted)
            QTimer::singleShot(0, this, [&, this] {
                m_sequence.reset();
                deleted = true;
            });
    });
    QSignalSpy tableMoved(&m_table->host, &TwTurntableControl::currentTableChanged);
    m_sequence->start();
    QTRY_VERIFY_WITH_TIMEOUT(deleted, kRunTimeout);
    // The move returned into a sequence that is gone: nothing of it ran on.
    QCoreApplication::processEvents();
    QCOMPARE(m_recorder->stateNames().last(), QStringLiteral("Moving (1/1)"));
    QCOMPARE(storedCells().size(), 1);
}

void TestSequence::reshootWithStartRowReplacesTheChosenCell()
{
    // Row 2 of a 3 x 2 project, on a table of one row.
    make(3, 2);
    m_sequence->setStartPosition(0, 1, 0);
    m_sequence->start();
    QVERIFY(waitForEnd());
    QCOMPARE(m_recorder->finished, 1);
    QList<QPair<int, QByteArray>> before = storedCells();
    QCOMPARE(before.size(), 3);
    QCOMPARE(before.first().first, 3);

    QSignalSpy images(m_sequence.get(), &Sequence::currentImageChanged);
    m_recorder->finished = 0;
    m_sequence->reshoot(1, 1, 0);
    QCOMPARE(images.value(0), (QList<QVariant>{1, 1, 0}));
    // One picture; the run then waits paused with Finished next.
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::Paused, kRunTimeout);
    QCOMPARE(m_sequence->nextState(), Sequence::Finished);
    const QList<QPair<int, QByteArray>> after = storedCells();
    QCOMPARE(after.size(), 3);
    QCOMPARE(after.at(0), before.at(0));
    QCOMPARE(after.at(2), before.at(2));
    QCOMPARE(after.at(1).first, 4);
    QCOMPARE(QFileInfo(m_project->imageAt(4)->fileName()).fileName(), QStringLiteral("DSC_0004.JPG"));
    QCOMPARE(after.at(1).second, m_camera->picture(QStringLiteral("DSC_0004.JPG")));
    m_sequence->resume();
    QTRY_COMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::reshootOutsideTheCapturedRowsIsRefused()
{
    make(3, 2);
    m_sequence->setStartPosition(0, 1, 0);
    m_sequence->reshoot(1, 0, 0);
    QCOMPARE(m_recorder->errors(), QStringList{"error: The image (2/1/1) is not part of the captured rows and states."});
    QCOMPARE(m_sequence->state(), Sequence::Unknown);
    QVERIFY(storedCells().isEmpty());
}

void TestSequence::quickShootWithFewerPicturesThanCells()
{
    make(4);
    m_sequence->quickShootPolls = 20;
    // The camera fires at the first three cells only.
    connect(&m_table->host, &TwTurntableControl::currentTableChanged, this, [this](int column, int, int) {
        if (column < 3)
            m_camera->device.capture();
    });
    m_sequence->quickShoot();
    QCOMPARE(m_sequence->state(), Sequence::Finished);
    QTRY_COMPARE(m_recorder->finished, 1);
    const QList<QPair<int, QByteArray>> cells = storedCells();
    QCOMPARE(cells.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(cells.at(i).first, i);
    QCOMPARE(m_recorder->stateNames(), (QStringList{"Download Image (1/1)", "Finished"}));
    // The table stands past its last cell.
    QCOMPARE(m_table->host.position.column, 4);
    QCOMPARE(m_table->host.position.row, 0);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::unexpectedPictures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("error");

    const QByteArray picture("\xFF\xD8picture", 9);
    QTest::newRow("test shot outside a run") << "idle" << picture << "";
    QTest::newRow("after an abort") << "aborted" << picture
                                    << "The picture 'IMG.JPG' is not stored: the capture was aborted.";
    QTest::newRow("empty data while waiting") << "waiting" << QByteArray()
                                              << "The camera delivered the picture 'IMG.JPG' without data; nothing is stored.";
    QTest::newRow("interleaved after the last cell") << "past the end" << picture
                                                     << "The picture 'IMG.JPG' is not stored: every image of the capture has its picture.";
    QTest::newRow("during a pause between pictures") << "move pause" << picture
                                                     << "The picture 'IMG.JPG' is not stored: the capture did not wait for a picture.";
}

void TestSequence::unexpectedPictures()
{
    QFETCH(QString, situation);
    QFETCH(QByteArray, data);
    QFETCH(QString, error);

    make(2);
    if (situation == QLatin1String("aborted")) {
        m_sequence->abort();
    } else if (situation == QLatin1String("waiting")) {
        m_sequence->triggerMode = Sequence::TriggerMode::Manual;
        m_sequence->start();
        QTRY_COMPARE(m_sequence->state(), Sequence::DownloadImage);
    } else if (situation == QLatin1String("past the end")) {
        m_sequence->interleavedDownload = true;
        m_sequence->start();
        QVERIFY(waitForEnd());
        QCOMPARE(storedCells().size(), 2);
    } else if (situation == QLatin1String("move pause")) {
        m_sequence->preTriggerPause = 60000;
        m_sequence->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::MovePause, kRunTimeout);
    }
    const QList<QPair<int, QByteArray>> before = storedCells();
    const Sequence::States state = m_sequence->state();
    QSignalSpy images(m_sequence.get(), qOverload<QByteArray, QString, int, int, int>(&Sequence::newImage));
    m_recorder->lines.clear();
    m_sequence->newImage(data, QStringLiteral("IMG.JPG"));
    // Passed on for the preview, with no cell; nothing stored, the run where it was.
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.at(0), (QList<QVariant>{data, QStringLiteral("IMG.JPG"), -1, -1, -1}));
    QCOMPARE(m_recorder->errors(), error.isEmpty() ? QStringList() : QStringList{QStringLiteral("error: ") + error});
    QCOMPARE(storedCells(), before);
    QCOMPARE(m_sequence->state(), state);
}

void TestSequence::refusesToStartWithoutImagePath_data()
{
    QTest::addColumn<Sequence::ImageSource>("source");
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("error");
    QTest::newRow("camera pictures") << Sequence::ImageSource::Camera << Sequence::FolderMode::Link
                                     << "No image path: choose the folder for the pictures first.";
    QTest::newRow("watched files copied") << Sequence::ImageSource::WatchedFolder << Sequence::FolderMode::Copy
                                          << "No image path: choose the folder for the pictures first.";
}

void TestSequence::refusesToStartWithoutImagePath()
{
    QFETCH(Sequence::ImageSource, source);
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, error);
    make(2);
    m_sequence->imageSource = source;
    m_sequence->folderMode = mode;
    m_sequence->setWatchedFolder(m_dir->path());
    m_sequence->downloadFolder = QStringLiteral("  ");
    m_sequence->start();
    m_sequence->quickShoot();
    m_sequence->singleStep();
    m_sequence->reshoot(0, 0, 0);
    QStringList expected;
    for (int i = 0; i < 4; ++i)
        expected << QStringLiteral("error: ") + error;
    QCOMPARE(m_recorder->errors(), expected);
    QCOMPARE(m_sequence->state(), Sequence::Unknown);
    QCOMPARE(m_camera->device.objects.size(), 0);
}

void TestSequence::watchedFolder_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");
    QTest::addColumn<bool>("slowWriter");
    QTest::newRow("link, slow writer") << Sequence::FolderMode::Link << true << true;
    QTest::newRow("copy, slow writer") << Sequence::FolderMode::Copy << true << true;
    QTest::newRow("move, slow writer") << Sequence::FolderMode::Move << true << true;
    // A network mount: no completion events, the size stays the same across a tick.
    QTest::newRow("move, no completion events") << Sequence::FolderMode::Move << false << false;
}

void TestSequence::watchedFolder()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    QFETCH(bool, slowWriter);

    make(2);
    const QString watched = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(watched));
    // A file that is there before the run is not taken.
    QVERIFY(writeFile(watched + QStringLiteral("/old.jpg"), "old"));
    m_sequence->triggerMode = Sequence::TriggerMode::Manual;
    m_sequence->imageSource = Sequence::ImageSource::WatchedFolder;
    m_sequence->folderMode = mode;
    m_sequence->setCompletionEvents(events);
    m_sequence->setWatchedFolder(watched);
    auto* tick = m_sequence->findChild<QTimer*>(QStringLiteral("fileTick"));
    QVERIFY(tick);
    m_sequence->start();

    QList<QByteArray> written;
    for (int column = 0; column < 2; ++column) {
        QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
        const QString path = watched + QStringLiteral("/pic_%1.jpg").arg(column);
        const QByteArray bytes = m_camera->device.makePicture(30.0 * column, 64, 48);
        written << bytes;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (slowWriter) {
            // Half the picture, then a stall longer than two ticks: the file is not complete.
            QCOMPARE(file.write(bytes.left(bytes.size() / 2)), qint64(bytes.size() / 2));
            QVERIFY(file.flush());
            QSignalSpy checks(tick, &QTimer::timeout);
            QVERIFY(QTest::qWaitFor([&] { return checks.size() >= 3; }, kRunTimeout));
            QVERIFY(m_project->imageAt(column)->isEmpty());
            QCOMPARE(m_sequence->state(), Sequence::DownloadImage);
            QCOMPARE(file.write(bytes.mid(bytes.size() / 2)), qint64(bytes.size() - bytes.size() / 2));
        } else {
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        file.close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(column)->isEmpty(), kRunTimeout);
    }
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    for (int column = 0; column < 2; ++column) {
        const TwObjectImagePtr cell = m_project->imageAt(column);
        const QString source = watched + QStringLiteral("/pic_%1.jpg").arg(column);
        const QString expected = mode == Sequence::FolderMode::Link ? source : shots() + QStringLiteral("/pic_%1.jpg").arg(column);
        QCOMPARE(cell->fileName(), expected);
        QCOMPARE(readFile(expected), written.at(column));
        QCOMPARE(QFileInfo::exists(source), mode != Sequence::FolderMode::Move);
        QVERIFY(!cell->thumbnail().isNull());
    }
    QCOMPARE(readFile(watched + QStringLiteral("/old.jpg")), QByteArray("old"));
}

void TestSequence::watchedFileAfterTheLastCellIsIgnored()
{
    make(1);
    const QString watched = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(watched));
    m_sequence->triggerMode = Sequence::TriggerMode::Manual;
    m_sequence->imageSource = Sequence::ImageSource::WatchedFolder;
    m_sequence->setWatchedFolder(watched);
    m_sequence->start();
    QTRY_COMPARE(m_sequence->state(), Sequence::DownloadImage);
    const QByteArray first = m_camera->device.makePicture(0, 32, 24);
    QVERIFY(writeFile(watched + QStringLiteral("/a.jpg"), first));
    QVERIFY(waitForEnd());
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY(writeFile(watched + QStringLiteral("/b.jpg"), m_camera->device.makePicture(90, 32, 24)));
    QTRY_VERIFY(m_recorder->errors().contains(QStringLiteral("error: No current image!")));
    QCOMPARE(m_project->imageAt(0)->fileName(), watched + QStringLiteral("/a.jpg"));
    QCOMPARE(m_recorder->errors().size(), 1);
}

void TestSequence::watchedFileProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("error");
    QTest::newRow("vanishes while written") << "vanishes" << "The file '%1' disappeared before it was complete.";
    QTest::newRow("unreadable") << "unreadable" << "The file '%1' cannot be read: Permission denied";
}

void TestSequence::watchedFileProblems()
{
    QFETCH(QString, problem);
    QFETCH(QString, error);
    if (problem == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("the superuser reads every file");
    make(1);
    const QString watched = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(watched));
    m_sequence->triggerMode = Sequence::TriggerMode::Manual;
    m_sequence->imageSource = Sequence::ImageSource::WatchedFolder;
    m_sequence->setWatchedFolder(watched);
    auto* tick = m_sequence->findChild<QTimer*>(QStringLiteral("fileTick"));
    m_sequence->start();
    QTRY_COMPARE(m_sequence->state(), Sequence::DownloadImage);

    const QString bad = watched + QStringLiteral("/bad.jpg");
    if (problem == QLatin1String("vanishes")) {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("half a pic") > 0 && file.flush());
        QSignalSpy checks(tick, &QTimer::timeout);
        QVERIFY(QTest::qWaitFor([&] { return checks.size() >= 2; }, kRunTimeout));
        file.close();
        QVERIFY(file.remove());
    } else {
        QVERIFY(writeFile(bad, "secret"));
        QVERIFY(QFile::setPermissions(bad, QFileDevice::Permissions()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_recorder->errors(), QStringList{QStringLiteral("error: ") + error.arg(bad)}, kRunTimeout);
    // Nothing stored, no hang: the run still waits, and the next good file is its picture.
    QVERIFY(m_project->imageAt(0)->isEmpty());
    QCOMPARE(m_sequence->state(), Sequence::DownloadImage);
    const QString good = watched + QStringLiteral("/good.jpg");
    QVERIFY(writeFile(good, m_camera->device.makePicture(0, 32, 24)));
    QVERIFY(waitForEnd());
    QCOMPARE(m_recorder->finished, 1);
    QCOMPARE(m_project->imageAt(0)->fileName(), good);
}

QString TestSequence::holdEarlierPicture(Sequence::FolderMode mode, const QByteArray& earlier)
{
    QString path = m_dir->filePath(QStringLiteral("earlier.jpg"));
    if (m_project->inputType() == 3) {
        path = m_dir->filePath(QStringLiteral("seq_0.jpg"));
    } else if (mode != Sequence::FolderMode::Link) {
        m_sequence->renameImages = true;
        m_sequence->setRenamePattern(QStringLiteral("'cell_' + column + '.jpg'"));
        path = shots() + QStringLiteral("/cell_0.jpg");
    }
    if (!QDir().mkpath(QFileInfo(path).path()) || !writeFile(path, earlier))
        return QString();
    m_project->imageAt(0)->setFileName(path);
    return path;
}

QString TestSequence::watchIncoming(Sequence::FolderMode mode, const QString& folder)
{
    const QString watched = folder.isEmpty() ? m_dir->filePath(QStringLiteral("incoming")) : folder;
    if (!QDir().mkpath(watched))
        return QString();
    m_sequence->fileTick = 20;
    m_sequence->downloadFolder = shots();
    m_sequence->triggerMode = Sequence::TriggerMode::Manual;
    m_sequence->imageSource = Sequence::ImageSource::WatchedFolder;
    m_sequence->folderMode = mode;
    m_sequence->setWatchedFolder(watched);
    return watched;
}

QString TestSequence::startWatching(int cells, Sequence::FolderMode mode, bool events, int others)
{
    make(cells);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    if (!QDir().mkpath(incoming))
        return QString();
    for (int i = 0; i < others; ++i) {
        if (!writeFile(incoming + QStringLiteral("/other_%1.txt").arg(i), QByteArray()))
            return QString();
    }
    const QString watched = watchIncoming(mode);
    if (watched.isEmpty())
        return QString();
    m_sequence->setCompletionEvents(events);
    m_sequence->start();
    return QTest::qWaitFor([this] { return m_sequence->state() == Sequence::DownloadImage; }, kRunTimeout) ? watched
                                                                                                        : QString();
}

void TestSequence::addLinkAndCopyWithoutEventsRows()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::newRow("link") << Sequence::FolderMode::Link << true;
    QTest::newRow("copy, no completion events") << Sequence::FolderMode::Copy << false;
}

void TestSequence::verifyTakenInOrder(Sequence::FolderMode mode, const QString& watched,
                                      const QList<QPair<QString, QByteArray>>& pictures)
{
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString folder = mode == Sequence::FolderMode::Link ? watched : shots();
    for (int i = 0; i < pictures.size(); ++i) {
        const QString path = folder + QLatin1Char('/') + pictures.at(i).first;
        // A taken picture's cell follows its renames when the folder's next look finds it.
        QTRY_COMPARE_WITH_TIMEOUT(m_project->imageAt(i)->fileName(), path, kRunTimeout);
        QVERIFY2(readFile(path) == pictures.at(i).second, qPrintable(QStringLiteral("cell %1: %2").arg(i).arg(path)));
    }
}

void TestSequence::shootTheRestAndVerify(Sequence::FolderMode mode, const QString& watched,
                                         QList<QPair<QString, QByteArray>> pictures)
{
    while (pictures.size() < m_project->imageCount()) {
        const QString shot = watched + QStringLiteral("/NEW_%1.JPG").arg(pictures.size());
        pictures.append(qMakePair(QFileInfo(shot).fileName(), m_camera->device.makePicture(40.0 + 60.0 * pictures.size(), 64, 48)));
        QVERIFY(writeFile(shot + QStringLiteral(".tmp"), pictures.last().second));
        QVERIFY(QFile::rename(shot + QStringLiteral(".tmp"), shot));
        QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(pictures.size() - 1)->isEmpty(), qPrintable(m_recorder->text()),
                                  kRunTimeout);
    }
    verifyTakenInOrder(mode, watched, pictures);
}

bool TestSequence::waitForTicks(int count, const std::function<bool()>& stop)
{
    auto* tick = m_sequence->findChild<QTimer*>(QStringLiteral("fileTick"));
    if (!tick)
        return false;
    QSignalSpy checks(tick, &QTimer::timeout);
    return QTest::qWaitFor([&] { return checks.size() >= count || (stop && stop()); }, kRunTimeout);
}

QList<QByteArray> TestSequence::shotsOfOneSize()
{
    QList<QByteArray> pictures;
    for (int i = 0; i < 3; ++i)
        pictures << m_camera->device.makePicture(30.0 + 100.0 * i, 64, 48);
    qint64 size = 0;
    for (const QByteArray& picture : qAsConst(pictures))
        size = std::max<qint64>(size, picture.size() + 64);
    for (int i = 0; i < 2; ++i) {
        pictures[i] = paddedPicture(pictures.at(i), size);
        if (pictures.at(i).isEmpty())
            return {};
    }
    return pictures;
}

quint64 TestSequence::downloadShot(const QString& folder, const QString& name, const QByteArray& bytes, const QDateTime& time,
                                   const QString& linkedAs)
{
    const QString temporary = folder + QStringLiteral("/.tmp_") + name;
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()
            || !file.setFileTime(time, QFileDevice::FileModificationTime))
            return 0;
    }
    if (!linkedAs.isEmpty() && ::link(QFile::encodeName(temporary).constData(), QFile::encodeName(linkedAs).constData()) != 0)
        return 0;
    const quint64 inode = TwFileIdentity::of(temporary).inode;
    return QFile::rename(temporary, folder + QLatin1Char('/') + name) ? inode : 0;
}

QByteArray TestSequence::pngPicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) % 2 ? 40 : 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? bytes : QByteArray();
}

void TestSequence::watchedFileFilledLater_data()
{
    QTest::addColumn<QString>("project");   // "images", or "sequence": the picture replaces the cell's own file
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("slowWriter");   // the data in two parts, a stall of several ticks between them
    QTest::newRow("link") << "images" << Sequence::FolderMode::Link << false;
    QTest::newRow("copy") << "images" << Sequence::FolderMode::Copy << false;
    QTest::newRow("move") << "images" << Sequence::FolderMode::Move << false;
    QTest::newRow("copy, slow writer") << "images" << Sequence::FolderMode::Copy << true;
    QTest::newRow("image sequence, copy") << "sequence" << Sequence::FolderMode::Copy << false;
    QTest::newRow("image sequence, move, slow writer") << "sequence" << Sequence::FolderMode::Move << true;
}

// A program that creates its file first and writes the picture into it later (touch, then the
// data): the file is taken only once it holds the whole picture, and until then the cell keeps
// its earlier picture and the run waits.
void TestSequence::watchedFileFilledLater()
{
    QFETCH(QString, project);
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, slowWriter);
    if (project == QLatin1String("sequence"))
        makeSequenceInput(1);
    else
        make(1);
    if (QTest::currentTestFailed())
        return;
    const QByteArray earlier = m_camera->device.makePicture(200, 32, 24);
    const QString earlierPath = holdEarlierPicture(mode, earlier);
    QVERIFY(!earlierPath.isEmpty());
    const QString watched = watchIncoming(mode);
    QVERIFY(!watched.isEmpty());
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    const auto earlierReplaced = [&] {
        return m_project->imageAt(0)->fileName() != earlierPath || readFile(earlierPath) != earlier;
    };
    const auto keepsEarlierPicture = [&] {
        QCOMPARE(m_project->imageAt(0)->fileName(), earlierPath);
        QCOMPARE(readFile(earlierPath), earlier);
        QCOMPARE(m_sequence->state(), Sequence::DownloadImage);
        QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    };

    const QString path = watched + QStringLiteral("/shot.jpg");
    const QByteArray bytes = m_camera->device.makePicture(20, 64, 48);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(waitForTicks(3, earlierReplaced));
    keepsEarlierPicture();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (slowWriter) {
        QCOMPARE(file.write(bytes.left(bytes.size() / 2)), qint64(bytes.size() / 2));
        QVERIFY(file.flush());
        QVERIFY(waitForTicks(3, earlierReplaced));
        keepsEarlierPicture();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(file.write(bytes.mid(bytes.size() / 2)), qint64(bytes.size() - bytes.size() / 2));
    } else {
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    file.close();

    expectWholePictureTaken(mode, path, earlierPath, bytes);
}

void TestSequence::beginCycle(const QString& cycle)
{
    if (cycle == QLatin1String("run"))
        m_sequence->start();
    else if (cycle == QLatin1String("quick shoot"))
        m_sequence->quickShoot();
    else if (cycle == QLatin1String("reshoot"))
        m_sequence->reshoot(0, 0, 0);
    else
        m_sequence->singleStep();
}

void TestSequence::expectWholePictureTaken(Sequence::FolderMode mode, const QString& path,
                                           const QString& earlierPath, const QByteArray& bytes)
{
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString stored = mode == Sequence::FolderMode::Link ? path : earlierPath;
    QCOMPARE(m_project->imageAt(0)->fileName(), stored);
    QCOMPARE(readFile(stored), bytes);
    QCOMPARE(QFileInfo::exists(path), mode != Sequence::FolderMode::Move);
}

void TestSequence::unusableWatchedFile_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("content");   // "empty", "text", "unfinished": half a header, never closed, or a
                                            // picture damaged after a good header: "cut JPEG" (its first
                                            // third), "damaged PNG" (its data chunk), "bad CRC" (a PNG's)
    QTest::addColumn<QString>("error");     // %1: the file

    const QString empty = QStringLiteral("The file '%1' is empty; it is not taken as a picture.");
    const QString text = QStringLiteral("The file '%1' is not a picture the program can read: No picture of a format the program opens");
    QTest::newRow("link, stays empty") << Sequence::FolderMode::Link << "empty" << empty;
    QTest::newRow("copy, stays empty") << Sequence::FolderMode::Copy << "empty" << empty;
    QTest::newRow("move, stays empty") << Sequence::FolderMode::Move << "empty" << empty;
    QTest::newRow("link, no picture") << Sequence::FolderMode::Link << "text" << text;
    QTest::newRow("copy, no picture") << Sequence::FolderMode::Copy << "text" << text;
    QTest::newRow("move, no picture") << Sequence::FolderMode::Move << "text" << text;
    QTest::newRow("copy, never finished")
        << Sequence::FolderMode::Copy << "unfinished"
        << "The file '%1' is not a picture the program can read: No readable JPEG header of a colour picture";
    QTest::newRow("link, JPEG cut short")
        << Sequence::FolderMode::Link << "cut JPEG" << "The file '%1' is not a picture the program can read: Premature end of JPEG file";
    QTest::newRow("copy, PNG with a damaged data chunk")
        << Sequence::FolderMode::Copy << "damaged PNG"
        << "The file '%1' is not a picture the program can read: IDAT: invalid block type";
    QTest::newRow("move, PNG with a bad CRC")
        << Sequence::FolderMode::Move << "bad CRC" << "The file '%1' is not a picture the program can read: IDAT: CRC error";
}

// A file that never becomes a picture is named in the log once, after a while without change,
// and is never taken: the cell keeps its picture and waits for the next file. One that is never
// finished holds up no file that comes after it.
void TestSequence::unusableWatchedFile()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, content);
    QFETCH(QString, error);
    make(1);
    const QByteArray earlier = m_camera->device.makePicture(200, 32, 24);
    const QString earlierPath = holdEarlierPicture(mode, earlier);
    QVERIFY(!earlierPath.isEmpty());
    const QString watched = watchIncoming(mode);
    QVERIFY(!watched.isEmpty());
    m_sequence->unusableFileTimeout = 300;
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    const QString bad = watched + QStringLiteral("/a_bad.jpg");
    QByteArray badBytes;
    const QByteArray largeJpeg = m_camera->device.makePicture(0, 320, 240);
    if (content == QLatin1String("text"))
        badBytes = "this is no picture\n";
    else if (content == QLatin1String("unfinished"))
        badBytes = m_camera->device.makePicture(0, 64, 48).left(12);
    else if (content == QLatin1String("cut JPEG"))
        badBytes = largeJpeg.left(largeJpeg.size() / 3);
    else if (content == QLatin1String("damaged PNG"))
        badBytes = DamagedPicture::pngWithDamagedData(pngPicture());
    else if (content == QLatin1String("bad CRC"))
        badBytes = DamagedPicture::pngWithBadCrc(pngPicture());
    QVERIFY(!badBytes.isEmpty() || content == QLatin1String("empty"));
    QFile badFile(bad);
    QVERIFY(badFile.open(QIODevice::WriteOnly));
    QCOMPARE(badFile.write(badBytes), qint64(badBytes.size()));
    QVERIFY(badFile.flush());
    if (content != QLatin1String("unfinished"))
        badFile.close();
    const QString good = watched + QStringLiteral("/b_good.jpg");
    const QByteArray goodBytes = m_camera->device.makePicture(20, 64, 48);
    const QString stored = mode == Sequence::FolderMode::Link ? good : earlierPath;
    const QStringList reported {QStringLiteral("error: ") + error.arg(bad)};
    if (content == QLatin1String("unfinished")) {
        // The file after it is the cell's picture while the unfinished one still waits.
        QVERIFY(writeFile(good, goodBytes));
        QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
        QCOMPARE(readFile(stored), goodBytes);
        QTRY_COMPARE_WITH_TIMEOUT(m_recorder->errors(), reported, kRunTimeout);
    } else {
        // Stops early when the bad file replaced the cell's picture.
        QTRY_VERIFY_WITH_TIMEOUT(!m_recorder->errors().isEmpty() || m_project->imageAt(0)->fileName() != earlierPath
                                     || readFile(earlierPath) != earlier,
                                 kRunTimeout);
        QCOMPARE(m_project->imageAt(0)->fileName(), earlierPath);
        QCOMPARE(readFile(earlierPath), earlier);
        QCOMPARE(m_sequence->state(), Sequence::DownloadImage);
        QCOMPARE(m_recorder->errors(), reported);
        // Passed over for good: the next file is the cell's picture, and the bad one is named once.
        QVERIFY(writeFile(good, goodBytes));
        QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    }
    QCOMPARE(m_recorder->finished, 1);
    QCOMPARE(m_recorder->errors(), reported);
    QCOMPARE(m_project->imageAt(0)->fileName(), stored);
    QCOMPARE(readFile(stored), goodBytes);
    // The bad file stays where it was, as it was, whatever the mode.
    QCOMPARE(readFile(bad), badBytes);
    QVERIFY(QFileInfo::exists(bad));
}

void TestSequence::watchedFileWrittenInParts_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::newRow("link") << Sequence::FolderMode::Link << true;
    QTest::newRow("copy") << Sequence::FolderMode::Copy << true;
    QTest::newRow("move") << Sequence::FolderMode::Move << true;
    QTest::newRow("copy, no completion events") << Sequence::FolderMode::Copy << false;
}

// A writer that closes its file after each part and pauses several ticks before it opens it again
// to append the next (a transfer over a slow link): between the parts the file is closed, unchanged
// and its header reads, yet it is no whole picture. It is taken only once it is; until then the
// cell keeps its earlier picture and the run waits.
void TestSequence::watchedFileWrittenInParts()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    make(1);
    const QByteArray earlier = m_camera->device.makePicture(200, 32, 24);
    const QString earlierPath = holdEarlierPicture(mode, earlier);
    QVERIFY(!earlierPath.isEmpty());
    const QString watched = watchIncoming(mode);
    QVERIFY(!watched.isEmpty());
    m_sequence->setCompletionEvents(events);
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    const auto earlierReplaced = [&] {
        return m_project->imageAt(0)->fileName() != earlierPath || readFile(earlierPath) != earlier;
    };

    const QString path = watched + QStringLiteral("/shot.jpg");
    const QByteArray bytes = m_camera->device.makePicture(20, 320, 240);
    const int part = bytes.size() / 3 + 1;
    for (int i = 0; i < 3; ++i) {
        QFile file(path);
        QVERIFY(file.open(i == 0 ? QIODevice::WriteOnly : QIODevice::Append));
        const QByteArray piece = bytes.mid(i * part, part);
        QCOMPARE(file.write(piece), qint64(piece.size()));
        file.close();
        if (i == 2)
            break;
        QVERIFY(waitForTicks(4, earlierReplaced));
        QCOMPARE(m_project->imageAt(0)->fileName(), earlierPath);
        QCOMPARE(readFile(earlierPath), earlier);
        QCOMPARE(m_sequence->state(), Sequence::DownloadImage);
        QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    }

    expectWholePictureTaken(mode, path, earlierPath, bytes);
}

void TestSequence::watchedFolderPassesOverSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
    QTest::newRow("link to a device") << "link to device";
    QTest::newRow("link to a socket") << "link to socket";
}

// FIFOs, sockets and devices in the watched folder, also through links, are passed over without
// being opened: opening a FIFO that has no writer waits for ever, on the window's thread. The run
// takes the next picture and finishes, and nothing is in the error log. A watcher at the FIFO's
// other end sees any open of it for reading and lets the open go on, so that a fault fails the
// test instead of hanging it.
void TestSequence::watchedFolderPassesOverSpecialFiles()
{
    QFETCH(QString, kind);
    make(1);
    const QString watched = watchIncoming(Sequence::FolderMode::Copy);
    QVERIFY(!watched.isEmpty());
    m_sequence->unusableFileTimeout = 300;
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    // The special files lie beside the folder, the links to them in it.
    const QString fifo = m_dir->filePath(kind == QLatin1String("fifo") ? QStringLiteral("incoming/a_special.jpg")
                                                                       : QStringLiteral("special.fifo"));
    const QString link = watched + QStringLiteral("/a_special.jpg");
    struct FifoWatcher {
        std::atomic<bool> opened {false};
        std::atomic<bool> stop {false};
        std::thread thread;
        ~FifoWatcher()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } watcher;
    int socketFd = -1;
    const auto closeSocket = qScopeGuard([&socketFd] {
        if (socketFd >= 0)
            ::close(socketFd);
    });
    if (kind.contains(QLatin1String("fifo"))) {
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QByteArray name = QFile::encodeName(fifo);
        watcher.thread = std::thread([&watcher, name] {
            while (!watcher.stop) {
                const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    watcher.opened = true;
                    ::close(writer);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        if (kind != QLatin1String("fifo"))
            QVERIFY(QFile::link(fifo, link));
    } else if (kind == QLatin1String("link to device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
    } else {
        const QString socketPath = m_dir->filePath(QStringLiteral("special.socket"));
        socketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(socketFd >= 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        QVERIFY(QFile::link(socketPath, link));
    }
    // Passed over for good: nothing is reported when a file that never becomes a picture would
    // be (three times the give-up time; the file tick does not even run for it).
    QElapsedTimer looked;
    looked.start();
    QTRY_VERIFY_WITH_TIMEOUT(looked.hasExpired(3 * m_sequence->unusableFileTimeout) || watcher.opened
                                 || !m_recorder->errors().isEmpty(),
                             kRunTimeout);
    QVERIFY(!watcher.opened);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_sequence->state(), Sequence::DownloadImage);

    const QByteArray picture = m_camera->device.makePicture(20, 64, 48);
    QVERIFY(writeFile(watched + QStringLiteral("/b_good.jpg"), picture));
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_project->imageAt(0)->fileName(), shots() + QStringLiteral("/b_good.jpg"));
    QCOMPARE(readFile(shots() + QStringLiteral("/b_good.jpg")), picture);
    QVERIFY(!watcher.opened);
}

namespace {

// The PNG reader, held before it reads until the test lets it go on or the read is cancelled, and
// noting the thread it runs on. Installed as the engine's PNG reader while it lives.
struct HeldPngReading {
    static std::atomic<bool> entered;
    static std::atomic<bool> released;
    static std::atomic<bool> cancelled;
    static std::atomic<Qt::HANDLE> thread;

    class Reader : public TwImageReaderWriterPng {
    public:
        using TwImageReaderWriterPng::TwImageReaderWriterPng;
        bool read(QIODevice* device, TwProgress* progress) override
        {
            thread = QThread::currentThreadId();
            entered = true;
            // Bounded: a read on the window's thread fails the test instead of hanging it.
            QElapsedTimer held;
            held.start();
            while (!released && !isCancelled(progress) && !held.hasExpired(10000))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cancelled = isCancelled(progress);
            return TwImageReaderWriterPng::read(device, progress);
        }
    };

    HeldPngReading()
    {
        entered = released = cancelled = false;
        thread = nullptr;
        previous = setImageReaderWriterFactory(TwImageFileFormat::Png, [](TwImage* image, const QString&, int, bool) -> TwImageReaderWriter* {
            return new Reader(image);
        });
    }
    ~HeldPngReading() { setImageReaderWriterFactory(TwImageFileFormat::Png, previous); }
    TwImageReaderWriterFactory previous;
};
std::atomic<bool> HeldPngReading::entered {false};
std::atomic<bool> HeldPngReading::released {false};
std::atomic<bool> HeldPngReading::cancelled {false};
std::atomic<Qt::HANDLE> HeldPngReading::thread {nullptr};

} // namespace

void TestSequence::watchedFileReadOffTheWindowsThread_data()
{
    QTest::addColumn<bool>("deleted");   // the sequence is deleted while the picture is read
    QTest::newRow("taken once read") << false;
    QTest::newRow("sequence deleted while reading") << true;
}

// The picture is read whole on a thread of its own: the window's thread goes on meanwhile (the
// file tick runs), the cell waits for the read, and a sequence deleted during the read stops it
// without waiting for the whole picture (the read touches nothing of the sequence).
void TestSequence::watchedFileReadOffTheWindowsThread()
{
    QFETCH(bool, deleted);
    HeldPngReading held;
    make(1);
    const QString watched = watchIncoming(Sequence::FolderMode::Link);
    QVERIFY(!watched.isEmpty());
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    const QString path = watched + QStringLiteral("/shot.png");
    QVERIFY(writeFile(path, pngPicture()));

    QTRY_VERIFY_WITH_TIMEOUT(HeldPngReading::entered, kRunTimeout);
    QVERIFY(HeldPngReading::thread != QThread::currentThreadId());
    QVERIFY(waitForTicks(3));
    QVERIFY(HeldPngReading::entered && !HeldPngReading::released);
    QVERIFY(m_project->imageAt(0)->isEmpty());
    QCOMPARE(m_sequence->state(), Sequence::DownloadImage);
    if (deleted) {
        m_recorder.reset();
        m_sequence.reset();
        QVERIFY(HeldPngReading::cancelled);
        QCoreApplication::processEvents();
        QVERIFY(m_project->imageAt(0)->isEmpty());
        return;
    }
    HeldPngReading::released = true;
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_project->imageAt(0)->fileName(), path);
    QVERIFY(!HeldPngReading::cancelled);
}

namespace {

// A writer that saves each picture whole under a temporary name, closes it and renames it to its
// final name a second and a half later, one picture after the other (a tool that adds metadata
// before the rename, a busy sync client), on a thread of its own.
struct RenamingWriter {
    RenamingWriter(const QStringList& temporary, const QStringList& final, const QList<QByteArray>& pictures)
    {
        thread = std::thread([this, temporary, final, pictures] {
            for (int i = 0; i < pictures.size() && !failed; ++i) {
                failed = !writeFile(temporary.at(i), pictures.at(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                failed = failed || !QFile::rename(temporary.at(i), final.at(i));
            }
        });
    }
    ~RenamingWriter() { finish(); }
    // Waits for the writer; false when a file could not be written or renamed.
    bool finish()
    {
        if (thread.joinable())
            thread.join();
        return !failed;
    }
    std::atomic<bool> failed {false};
    std::thread thread;
};

} // namespace

void TestSequence::watchedFileRenamedLater_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("temporary");   // the writer's temporary name; %1: the picture's number
    QTest::addColumn<bool>("events");         // completion events from the folder (off: a network mount)
    QTest::newRow("link, hidden temporary name") << Sequence::FolderMode::Link << ".tmp%1" << true;
    QTest::newRow("copy, partial-file suffix") << Sequence::FolderMode::Copy << "x.jpg.part%1" << true;
    QTest::newRow("copy, one temporary name for every picture") << Sequence::FolderMode::Copy << "x.jpg.part" << true;
    QTest::newRow("link, no completion events") << Sequence::FolderMode::Link << ".tmp%1" << false;
}

// A writer that renames each whole picture a second and a half after closing it, long after the
// picture was taken: each picture is taken once, in order, a linked cell follows its picture to
// its final name, and the final names are no new pictures.
void TestSequence::watchedFileRenamedLater()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, temporary);
    QFETCH(bool, events);
    make(3);
    const QString watched = watchIncoming(mode);
    QVERIFY(!watched.isEmpty());
    m_sequence->setCompletionEvents(events);
    m_sequence->unusableFileTimeout = 300;
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    QStringList temporaryPaths;
    QStringList finalPaths;
    QList<QByteArray> pictures;
    for (int i = 1; i <= 3; ++i) {
        temporaryPaths << watched + QLatin1Char('/') + QString(temporary).replace(QLatin1String("%1"), QString::number(i));
        finalPaths << watched + QStringLiteral("/n%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        pictures << m_camera->device.makePicture(40.0 * i, 64, 48);
    }
    RenamingWriter writer(temporaryPaths, finalPaths, pictures);
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QVERIFY(writer.finish());
    // A file after the writer's, named once it is given up: the last rename was looked at before.
    const QString after = watched + QStringLiteral("/z_after.jpg");
    QVERIFY(writeFile(after, QByteArray()));
    const QString givenUp = QStringLiteral("error: The file '%1' is empty; it is not taken as a picture.").arg(after);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->errors().contains(givenUp), kRunTimeout);

    QCOMPARE(m_recorder->errors(), QStringList {givenUp});
    QCOMPARE(m_recorder->finished, 1);
    const QList<QPair<int, QByteArray>> cells = storedCells();
    QCOMPARE(cells.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(cells.at(i).first, i);
        QVERIFY2(cells.at(i).second == pictures.at(i), qPrintable(QStringLiteral("cell %1").arg(i)));
        QCOMPARE(readFile(finalPaths.at(i)), pictures.at(i));
        if (mode == Sequence::FolderMode::Link)
            QCOMPARE(m_project->imageAt(i)->fileName(), finalPaths.at(i));
    }
}

void TestSequence::watchedFileRenamedWhileWritten_data()
{
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::newRow("completion events") << true;
    QTest::newRow("no completion events") << false;
}

// A writer that renames its file before it finished writing it: the file keeps its place under
// its new name, nothing is said to have disappeared, and the cell links the final name.
void TestSequence::watchedFileRenamedWhileWritten()
{
    QFETCH(bool, events);
    const QString watched = startWatching(1, Sequence::FolderMode::Link, events);
    QVERIFY(!watched.isEmpty());
    const auto taken = [this] { return !m_project->imageAt(0)->isEmpty() || !m_recorder->errors().isEmpty(); };

    const QString temporary = watched + QStringLiteral("/shot.jpg.part");
    const QString final = watched + QStringLiteral("/shot.jpg");
    const QByteArray bytes = m_camera->device.makePicture(20, 320, 240);
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.left(bytes.size() / 2)), qint64(bytes.size() / 2));
    QVERIFY(file.flush());
    QVERIFY(waitForTicks(3, taken));
    QVERIFY(QFile::rename(temporary, final));
    QVERIFY(waitForTicks(3, taken));
    QVERIFY(m_project->imageAt(0)->isEmpty());
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(file.write(bytes.mid(bytes.size() / 2)), qint64(bytes.size() - bytes.size() / 2));
    file.close();

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_project->imageAt(0)->fileName(), final);
    QCOMPARE(readFile(final), bytes);
}

void TestSequence::watchedLink_data()
{
    QTest::addColumn<bool>("symbolic");   // else a hard link
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::newRow("symbolic link, link") << true << Sequence::FolderMode::Link;
    QTest::newRow("symbolic link, copy") << true << Sequence::FolderMode::Copy;
    QTest::newRow("hard link, link") << false << Sequence::FolderMode::Link;
    QTest::newRow("hard link, copy") << false << Sequence::FolderMode::Copy;
}

// A whole picture that arrives as a link (ln -s to a file outside the folder, or ln) is made
// without being written, so that no close follows: it is taken once it reads whole and stays
// unchanged across a tick.
void TestSequence::watchedLink()
{
    QFETCH(bool, symbolic);
    QFETCH(Sequence::FolderMode, mode);
    make(1);
    const QString watched = watchIncoming(mode);
    QVERIFY(!watched.isEmpty());
    const QString outside = m_dir->filePath(QStringLiteral("outside.jpg"));
    const QByteArray bytes = m_camera->device.makePicture(20, 64, 48);
    QVERIFY(writeFile(outside, bytes));
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    const QString path = watched + QStringLiteral("/a.jpg");
    if (symbolic)
        QVERIFY(QFile::link(outside, path));
    else
        QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString stored = mode == Sequence::FolderMode::Link ? path : shots() + QStringLiteral("/a.jpg");
    QCOMPARE(m_project->imageAt(0)->fileName(), stored);
    QCOMPARE(readFile(stored), bytes);
    QCOMPARE(readFile(outside), bytes);
}

void TestSequence::watchedPictureSavedAgainInPlace_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::newRow("link") << Sequence::FolderMode::Link << true;
    QTest::newRow("copy") << Sequence::FolderMode::Copy << true;
    QTest::newRow("link, no completion events") << Sequence::FolderMode::Link << false;
    QTest::newRow("copy, no completion events") << Sequence::FolderMode::Copy << false;
}

// A taken picture saved again in place through a temporary file renamed over it (exiftool, many
// editors) is that picture, as one written again in place is: not taken again, nothing said to
// have disappeared, a linked cell keeps it, and later renames of it are followed as they were
// before. The next file is the next cell's picture.
void TestSequence::watchedPictureSavedAgainInPlace()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const QString watched = startWatching(2, mode, events);
    QVERIFY(!watched.isEmpty());

    const QString first = watched + QStringLiteral("/n01.jpg");
    const QByteArray bytes = m_camera->device.makePicture(20, 64, 48);
    QVERIFY(writeFile(first, bytes));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    const QString stored = mode == Sequence::FolderMode::Link ? first : shots() + QStringLiteral("/n01.jpg");
    QCOMPARE(m_project->imageAt(0)->fileName(), stored);

    // The temporary file is looked at while it is written, then renamed over the picture.
    const QString temporary = first + QStringLiteral("_exiftool_tmp");
    const QByteArray tagged = m_camera->device.makePicture(20, 80, 60);
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(tagged.left(tagged.size() / 2)), qint64(tagged.size() / 2));
    QVERIFY(file.flush());
    QVERIFY(waitForTicks(3));
    QCOMPARE(file.write(tagged.mid(tagged.size() / 2)), qint64(tagged.size() - tagged.size() / 2));
    file.close();
    QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(first).constData()), 0);
    // Done with once no file is pending any more.
    QVERIFY(waitForFolderSettled());
    QVERIFY2(m_project->imageAt(1)->isEmpty(), qPrintable(m_project->imageAt(1)->fileName()));
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_project->imageAt(0)->fileName(), stored);
    // The run does not wait without a word: the log names the file and why, once.
    const QString savedAgain = QStringLiteral("message: The file '%1' was saved again under the name of a picture the capture "
                                              "took; it stays that picture and is not taken as a new one.")
                                   .arg(first);
    QVERIFY2(m_recorder->lines.count(savedAgain) == 1, qPrintable(m_recorder->text()));

    // Renamed once more, it is still the picture taken: a linked cell follows it, and so does a
    // copy named after it.
    const QString final = watched + QStringLiteral("/n01_final.jpg");
    QVERIFY(QFile::rename(first, final));
    const QString storedFinal = mode == Sequence::FolderMode::Link ? final : shots() + QStringLiteral("/n01_final.jpg");
    QTRY_COMPARE_WITH_TIMEOUT(m_project->imageAt(0)->fileName(), storedFinal, kRunTimeout);

    const QString second = watched + QStringLiteral("/n02.jpg");
    const QByteArray secondBytes = m_camera->device.makePicture(60, 64, 48);
    QVERIFY(writeFile(second, secondBytes));
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(readFile(storedFinal), mode == Sequence::FolderMode::Link ? tagged : bytes);
    const QString storedSecond = mode == Sequence::FolderMode::Link ? second : shots() + QStringLiteral("/n02.jpg");
    QCOMPARE(m_project->imageAt(1)->fileName(), storedSecond);
    QCOMPARE(readFile(storedSecond), secondBytes);
    if (mode != Sequence::FolderMode::Link)
        QCOMPARE(QDir(shots()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList {QStringLiteral("n01_final.jpg"), QStringLiteral("n02.jpg")}));
}

// A picture saved again in place before it was taken keeps its place: a file that came after it
// is not taken first.
void TestSequence::watchedPictureSavedAgainBeforeItWasTakenKeepsItsPlace()
{
    make(2);
    const QString watched = watchIncoming(Sequence::FolderMode::Link);
    QVERIFY(!watched.isEmpty());
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    // All three are being written, one after the other: none is taken yet.
    const QString first = watched + QStringLiteral("/n01.jpg");
    const QString second = watched + QStringLiteral("/n02.jpg");
    const QString temporary = first + QStringLiteral("_exiftool_tmp");
    const QByteArray firstBytes = m_camera->device.makePicture(20, 64, 48);
    const QByteArray secondBytes = m_camera->device.makePicture(60, 64, 48);
    const QByteArray tagged = m_camera->device.makePicture(20, 80, 60);
    QFile firstFile(first);
    QFile secondFile(second);
    QFile temporaryFile(temporary);
    QVERIFY(firstFile.open(QIODevice::WriteOnly));
    QVERIFY(firstFile.write(firstBytes.left(firstBytes.size() / 2)) > 0 && firstFile.flush());
    QVERIFY(waitForTicks(2));
    QVERIFY(secondFile.open(QIODevice::WriteOnly));
    QVERIFY(secondFile.write(secondBytes) == secondBytes.size() && secondFile.flush());
    QVERIFY(waitForTicks(2));
    QVERIFY(temporaryFile.open(QIODevice::WriteOnly));
    QVERIFY(temporaryFile.write(tagged) == tagged.size() && temporaryFile.flush());
    QVERIFY(waitForTicks(3, [this] { return !m_project->imageAt(0)->isEmpty(); }));
    QVERIFY(m_project->imageAt(0)->isEmpty());
    // Both whole files become complete at once, the first picture through its rename, and are
    // looked at anew from the same tick on: which comes first is up to their places.
    secondFile.close();
    temporaryFile.close();
    QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(first).constData()), 0);
    for (const QString& path : {first, second})
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_project->imageAt(0)->fileName(), first);
    QCOMPARE(m_project->imageAt(1)->fileName(), second);
    QCOMPARE(readFile(first), tagged);
}

void TestSequence::takenPicturesExchangedOrMovedOver_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("pattern");       // stored under the rename pattern, else under the watched names
    QTest::addColumn<QString>("operation");  // "exchange": p1 and p2 swap names in one step; "move over": p1 goes to p2
    QTest::addColumn<bool>("bothTaken");     // else p2 is still written when it happens
    QTest::addColumn<QStringList>("cells");  // the cells' files afterwards, in the folder they are stored in
    QTest::addColumn<QList<int>>("contents"); // the picture each of them holds: the first, second or third written;
                                              // -1: the file was removed before
    QTest::addColumn<QStringList>("said");    // lines the log must hold, "%1" for the folder of the pictures; the
                                              // error lines among them are all of its errors
    const QStringList swapped {QStringLiteral("p2.jpg"), QStringLiteral("p1.jpg"), QStringLiteral("p3.jpg")};
    const QStringList patterned {QStringLiteral("cell_0.jpg"), QStringLiteral("cell_1.jpg"), QStringLiteral("cell_2.jpg")};
    const QList<int> own {0, 1, 2};
    QTest::newRow("link, both taken, exchanged")
        << Sequence::FolderMode::Link << false << "exchange" << true << swapped << own << QStringList();
    QTest::newRow("copy, both taken, exchanged")
        << Sequence::FolderMode::Copy << false << "exchange" << true << swapped << own
        << QStringList {"message: 'p1.jpg' and 'p2.jpg' swapped names in the watched folder; so did the pictures stored "
                        "from them, '%1/p1.jpg' and '%1/p2.jpg'."};
    QTest::newRow("copy under the pattern, both taken, exchanged")
        << Sequence::FolderMode::Copy << true << "exchange" << true << patterned << own << QStringList();
    QTest::newRow("link, one taken, exchanged")
        << Sequence::FolderMode::Link << false << "exchange" << false << swapped << own << QStringList();
    QTest::newRow("copy, one taken, exchanged")
        << Sequence::FolderMode::Copy << false << "exchange" << false << swapped << own
        << QStringList {"message: 'p1.jpg' was renamed to 'p2.jpg' in the watched folder; the picture stored from it is "
                        "now '%1/p2.jpg'."};
    // The stored pictures cannot swap names: the cells keep their files.
    QTest::newRow("copy, both taken, exchanged, a stored picture gone")
        << Sequence::FolderMode::Copy << false << "exchange" << true
        << QStringList {QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg"), QStringLiteral("p3.jpg")} << QList<int> {-1, 1, 2}
        << QStringList {"error: Error swapping the names of the files '%1/p1.jpg' and '%1/p2.jpg'",
                        "message: No such file or directory"};
    // The file that was p2 is gone: the name is the other picture's now, which the cells that had
    // it follow, and which the cells of p2 keep showing, as a picture saved again in place.
    QTest::newRow("link, both taken, moved over")
        << Sequence::FolderMode::Link << false << "move over" << true
        << QStringList {QStringLiteral("p2.jpg"), QStringLiteral("p2.jpg"), QStringLiteral("p3.jpg")} << QList<int> {0, 0, 2}
        << QStringList();
    // The stored pictures are both kept: the first takes a free name beside the second's.
    QTest::newRow("copy, both taken, moved over")
        << Sequence::FolderMode::Copy << false << "move over" << true
        << QStringList {QStringLiteral("p2_1.jpg"), QStringLiteral("p2.jpg"), QStringLiteral("p3.jpg")} << own
        << QStringList {"message: '%1/p2.jpg' belongs to another image; the picture is stored as '%1/p2_1.jpg'."};
}

// Two watched files that swap names in one step (renameat2 with RENAME_EXCHANGE, mv --exchange):
// each keeps what it is under the other's name. Taken ones are not taken again and their cells
// follow them, as do pictures stored under their names; one not taken yet is taken under its new
// name. A taken file moved over another taken one takes its cells along. Either way the next file
// is the next cell's picture.
void TestSequence::takenPicturesExchangedOrMovedOver()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, pattern);
    QFETCH(QString, operation);
    QFETCH(bool, bothTaken);
    QFETCH(QStringList, cells);
    QFETCH(QList<int>, contents);
    QFETCH(QStringList, said);
    make(3);
    const QString watched = watchIncoming(mode);
    QVERIFY(!watched.isEmpty());
    if (pattern) {
        m_sequence->renameImages = true;
        m_sequence->setRenamePattern(QStringLiteral("'cell_' + column + '.jpg'"));
    }
    const QString folder = mode == Sequence::FolderMode::Link ? watched : shots();
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    QList<QByteArray> pictures;
    for (int i = 0; i < 3; ++i)
        pictures << m_camera->device.makePicture(40.0 * i, 64, 48);
    const QString p1 = watched + QStringLiteral("/p1.jpg");
    const QString p2 = watched + QStringLiteral("/p2.jpg");
    QVERIFY(writeFile(p1, pictures.at(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QFile file(p2);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(pictures.at(1)), qint64(pictures.at(1).size()));
    if (bothTaken) {
        file.close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(1)->isEmpty(), kRunTimeout);
    } else {
        // Open still: not complete.
        QVERIFY(file.flush());
        QVERIFY(waitForTicks(3));
        QVERIFY(m_project->imageAt(1)->isEmpty());
    }
    for (int i = 0; i < 2; ++i)
        if (contents.at(i) < 0)
            QVERIFY(QFile::remove(m_project->imageAt(i)->absoluteFilename()));
    if (operation == QLatin1String("exchange"))
        QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(p1).constData(), AT_FDCWD, QFile::encodeName(p2).constData(),
                             RENAME_EXCHANGE),
                 0);
    else
        QCOMPARE(::rename(QFile::encodeName(p1).constData(), QFile::encodeName(p2).constData()), 0);
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(m_project->imageAt(0)->fileName(), folder + QLatin1Char('/') + cells.at(0), kRunTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_project->imageAt(1)->fileName(), folder + QLatin1Char('/') + cells.at(1), kRunTimeout);

    QVERIFY(writeFile(watched + QStringLiteral("/p3.jpg"), pictures.at(2)));
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QStringList errors;
    for (QString line : said) {
        line.replace(QLatin1String("%1"), folder);
        QVERIFY2(m_recorder->lines.contains(line), qPrintable(line + QLatin1Char('\n') + m_recorder->text()));
        if (line.startsWith(QLatin1String("error: ")))
            errors << line;
    }
    QCOMPARE(m_recorder->errors(), errors);
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_project->imageAt(i)->fileName(), folder + QLatin1Char('/') + cells.at(i));
        if (contents.at(i) < 0)
            continue;
        QVERIFY2(readFile(folder + QLatin1Char('/') + cells.at(i)) == pictures.at(contents.at(i)), qPrintable(cells.at(i)));
        files << cells.at(i);
    }
    if (mode != Sequence::FolderMode::Link) {
        files.sort();
        QCOMPARE(QDir(shots()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    }
}

void TestSequence::storedPictureFollowsTheWatchedName_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("intoWatched");  // the pictures are stored in the watched folder itself
    QTest::addColumn<bool>("pattern");      // stored under the rename pattern, else under the watched names
    QTest::addColumn<QString>("before");    // "user's file": a file of the user's under the first final name;
                                            // "gone": the first stored picture is removed before the rename
    QTest::addColumn<QStringList>("cells"); // the two cells' files afterwards, in the folder they are stored in
    QTest::addColumn<QStringList>("said");  // lines that must be in the log; "%1": that folder
    const QStringList final {QStringLiteral("x1.jpg"), QStringLiteral("x2.jpg")};
    const QString followed = QStringLiteral("message: 'x.jpg.part' was renamed to 'x%1.jpg' in the watched folder; the picture "
                                            "stored from it is now '%2/%3'.");
    QTest::newRow("copy") << Sequence::FolderMode::Copy << false << false << "" << final
                          << QStringList {followed.arg(1).arg("%1", "x1.jpg"), followed.arg(2).arg("%1", "x2.jpg")};
    QTest::newRow("copy, a user's file under the final name")
        << Sequence::FolderMode::Copy << false << false << "user's file" << QStringList {"x1_1.jpg", "x2.jpg"}
        << QStringList {followed.arg(1).arg("%1", "x1_1.jpg"),
                        "message: '%1/x1.jpg' is there already and belongs to none of the project's images; it is kept, and the "
                        "picture is stored as '%1/x1_1.jpg'."};
    QTest::newRow("copy, the stored picture gone")
        << Sequence::FolderMode::Copy << false << false << "gone" << QStringList {"x.jpg.part", "x2.jpg"}
        << QStringList {"error: Error renaming file '%1/x.jpg.part' to '%1/x1.jpg'", "message: No such file or directory",
                        followed.arg(2).arg("%1", "x2.jpg")};
    QTest::newRow("copy into the watched folder") << Sequence::FolderMode::Copy << true << false << "" << final << QStringList();
    QTest::newRow("move into the watched folder") << Sequence::FolderMode::Move << true << false << "" << final << QStringList();
    QTest::newRow("copy under the pattern") << Sequence::FolderMode::Copy << false << true << ""
                                            << QStringList {"cell_0.jpg", "cell_1.jpg"} << QStringList();
}

// A writer that saves each picture as "x.jpg.part" and renames it to its final name only after it
// was taken: a picture stored under the watched file's name takes the final name too (a free one
// beside a file that is there), and its cell with it, so that the temporary name is free for the
// next picture; one stored under the pattern keeps its name, and one stored in the watched folder
// itself is the watched file, which its cell follows. A rename that fails is said, and the cell
// keeps its file.
void TestSequence::storedPictureFollowsTheWatchedName()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, intoWatched);
    QFETCH(bool, pattern);
    QFETCH(QString, before);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, said);
    make(2);
    const QString watched = watchIncoming(mode);
    QVERIFY(!watched.isEmpty());
    if (intoWatched)
        m_sequence->downloadFolder = watched;
    if (pattern) {
        m_sequence->renameImages = true;
        m_sequence->setRenamePattern(QStringLiteral("'cell_' + column + '.jpg'"));
    }
    const QString folder = intoWatched ? watched : shots();
    QVERIFY(QDir().mkpath(folder));
    const QByteArray users = "the user's x1.jpg";
    if (before == QLatin1String("user's file"))
        QVERIFY(writeFile(folder + QStringLiteral("/x1.jpg"), users));
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    QList<QByteArray> pictures;
    for (int i = 0; i < 2; ++i) {
        pictures << m_camera->device.makePicture(40.0 * i, 64, 48);
        const QString temporary = watched + QStringLiteral("/x.jpg.part");
        QVERIFY(writeFile(temporary, pictures.at(i)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(i)->isEmpty(), kRunTimeout);
        if (i == 0 && before == QLatin1String("gone"))
            QVERIFY(QFile::remove(m_project->imageAt(0)->absoluteFilename()));
        QVERIFY(QFile::rename(temporary, watched + QStringLiteral("/x%1.jpg").arg(i + 1)));
        QTRY_COMPARE_WITH_TIMEOUT(m_project->imageAt(i)->fileName(), folder + QLatin1Char('/') + cells.at(i), kRunTimeout);
    }
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QStringList errors;
    for (QString line : said) {
        line.replace(QLatin1String("%1"), folder);
        QVERIFY2(m_recorder->lines.contains(line), qPrintable(line + QLatin1Char('\n') + m_recorder->text()));
        if (line.startsWith(QLatin1String("error: ")))
            errors << line;
    }
    QCOMPARE(m_recorder->errors(), errors);
    if (said.isEmpty())
        QVERIFY2(m_recorder->lines.filter(QStringLiteral("in the watched folder")).isEmpty(), qPrintable(m_recorder->text()));
    QStringList files = cells;
    for (int i = 0; i < 2; ++i) {
        if (before == QLatin1String("gone") && i == 0) {
            files.removeAll(cells.at(i));
            continue;
        }
        QVERIFY2(readFile(folder + QLatin1Char('/') + cells.at(i)) == pictures.at(i), qPrintable(cells.at(i)));
    }
    if (before == QLatin1String("user's file")) {
        QCOMPARE(readFile(folder + QStringLiteral("/x1.jpg")), users);
        files << QStringLiteral("x1.jpg");
    }
    // No file under the temporary name stays, beside the watched files where they are stored.
    if (intoWatched)
        files = QStringList {QStringLiteral("x1.jpg"), QStringLiteral("x2.jpg")};
    files.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

void TestSequence::watchedFileRenamedWhileAnotherIsStored_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::newRow("copy") << Sequence::FolderMode::Copy << true;
    QTest::newRow("link") << Sequence::FolderMode::Link << true;
    QTest::newRow("link, no completion events") << Sequence::FolderMode::Link << false;
}

// A file the folder listed that is renamed while the file tick stores another picture is followed
// to its new name, however late its rename is read: nothing is said to have disappeared, and it
// is the next cell's picture.
void TestSequence::watchedFileRenamedWhileAnotherIsStored()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const QString watched = startWatching(2, mode, events);
    QVERIFY(!watched.isEmpty());

    const QString first = watched + QStringLiteral("/a.jpg");
    const QString temporary = watched + QStringLiteral("/x.jpg.part2");
    const QString final = watched + QStringLiteral("/x2.jpg");
    const QByteArray firstBytes = m_camera->device.makePicture(20, 64, 48);
    const QByteArray secondBytes = m_camera->device.makePicture(60, 64, 48);
    // The writer renames its file while the first picture is stored.
    bool renamed = false;
    const QMetaObject::Connection renaming = connect(m_project.get(), &TwObjectProject::imagesUpdated, this, [&] {
        if (!renamed && !m_project->imageAt(0)->isEmpty())
            renamed = QFile::rename(temporary, final);
    });
    const auto disconnect = qScopeGuard([&renaming] { QObject::disconnect(renaming); });
    // Listed together, in this order.
    QVERIFY(writeFile(first, firstBytes));
    QVERIFY(writeFile(temporary, secondBytes));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QVERIFY(renamed);
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString folder = mode == Sequence::FolderMode::Link ? watched : shots();
    QCOMPARE(m_project->imageAt(0)->fileName(), folder + QStringLiteral("/a.jpg"));
    QCOMPARE(m_project->imageAt(1)->fileName(), folder + QStringLiteral("/x2.jpg"));
    QCOMPARE(readFile(folder + QStringLiteral("/x2.jpg")), secondBytes);
}

void TestSequence::picturesKnownByWhatTheyAreInOneLook_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");         // completion events from the folder (off: a network mount)
    QTest::addColumn<bool>("secondOpen");     // p2 is still written (open, not taken) while the steps run
    QTest::addColumn<QStringList>("steps");   // "exchange a b", "rename a b", "remove a", "write a" (the next picture)
    QTest::addColumn<QStringList>("cells");   // the cells' files afterwards, in the folder they are stored in
    QTest::addColumn<QList<int>>("contents"); // the picture each of them holds, by the order it was written
    QTest::addColumn<QStringList>("said");    // lines the log must hold, "%1" for the folder of the pictures
    QTest::addColumn<int>("renamed");         // lines that say a stored picture followed a watched name

    const QStringList swapRename {"exchange p1 p2", "rename p2 p9", "write p3", "write p4"};
    // Files new in one look come in the order of their names.
    const QStringList thereAndBack {"rename p1 p5", "rename p5 p1", "write p5", "write p6"};
    const QStringList swapRemove {"exchange p1 p2", "remove p2", "write p3", "write p4"};
    const QStringList chain {"rename p1 p5", "rename p5 p6", "write p3", "write p4"};
    const QList<int> inOrder {0, 1, 2, 3};
    const QString followed =
        QStringLiteral("message: '%1' was renamed to '%2' in the watched folder; the picture stored from it is now '%3'.");
    using Mode = Sequence::FolderMode;
    // Swapped, and one of them renamed at once: each is still the picture it was.
    QTest::newRow("link, swapped then renamed") << Mode::Link << true << false << swapRename
                                                << QStringList {"p9.jpg", "p1.jpg", "p3.jpg", "p4.jpg"} << inOrder
                                                << QStringList() << 0;
    QTest::newRow("link, swapped then renamed, no completion events")
        << Mode::Link << false << false << swapRename << QStringList {"p9.jpg", "p1.jpg", "p3.jpg", "p4.jpg"} << inOrder
        << QStringList() << 0;
    QTest::newRow("copy, swapped then renamed")
        << Mode::Copy << true << false << swapRename << QStringList {"p9.jpg", "p1.jpg", "p3.jpg", "p4.jpg"} << inOrder
        << QStringList {followed.arg("p1.jpg", "p9.jpg", "%1/p9.jpg"), followed.arg("p2.jpg", "p1.jpg", "%1/p1.jpg")} << 2;
    QTest::newRow("link, swapped with one still written, then renamed")
        << Mode::Link << true << true << swapRename << QStringList {"p9.jpg", "p1.jpg", "p3.jpg", "p4.jpg"} << inOrder
        << QStringList() << 0;
    // Renamed there and back, and a new picture under the name it passed through: a new picture.
    QTest::newRow("link, renamed there and back, a new file under the passed name")
        << Mode::Link << true << false << thereAndBack << QStringList {"p1.jpg", "p2.jpg", "p5.jpg", "p6.jpg"} << inOrder
        << QStringList() << 0;
    QTest::newRow("copy, renamed there and back, a new file under the passed name")
        << Mode::Copy << true << false << thereAndBack << QStringList {"p1.jpg", "p2.jpg", "p5.jpg", "p6.jpg"} << inOrder
        << QStringList() << 0;
    QTest::newRow("copy, renamed there and back, no completion events")
        << Mode::Copy << false << false << thereAndBack << QStringList {"p1.jpg", "p2.jpg", "p5.jpg", "p6.jpg"} << inOrder
        << QStringList() << 0;
    // Swapped, and one of them removed: the other has the name, as a picture moved over it.
    QTest::newRow("link, swapped then one removed")
        << Mode::Link << true << false << swapRemove << QStringList {"p1.jpg", "p1.jpg", "p3.jpg", "p4.jpg"}
        << QList<int> {1, 1, 2, 3} << QStringList() << 0;
    QTest::newRow("copy, swapped then one removed")
        << Mode::Copy << true << false << swapRemove << QStringList {"p1.jpg", "p1_1.jpg", "p3.jpg", "p4.jpg"} << inOrder
        << QStringList {followed.arg("p2.jpg", "p1.jpg", "%1/p1_1.jpg"),
                        "message: '%1/p1.jpg' belongs to another image; the picture is stored as '%1/p1_1.jpg'."}
        << 1;
    // Renamed twice: followed to the last name at once.
    QTest::newRow("link, renamed twice") << Mode::Link << true << false << chain
                                         << QStringList {"p6.jpg", "p2.jpg", "p3.jpg", "p4.jpg"} << inOrder
                                         << QStringList() << 0;
    QTest::newRow("copy, renamed twice") << Mode::Copy << true << false << chain
                                         << QStringList {"p6.jpg", "p2.jpg", "p3.jpg", "p4.jpg"} << inOrder
                                         << QStringList {followed.arg("p1.jpg", "p6.jpg", "%1/p6.jpg")} << 1;
}

// Two pictures taken (or the second still written), then files swapped, renamed, removed and
// written in the watched folder all before the sequence looks again: each file is the picture it
// is, wherever its name went, whatever order the folder's events came in. No picture is taken
// twice or never, the cells follow their files, and the log says only what happened.
void TestSequence::picturesKnownByWhatTheyAreInOneLook()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    QFETCH(bool, secondOpen);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, cells);
    QFETCH(QList<int>, contents);
    QFETCH(QStringList, said);
    QFETCH(int, renamed);
    const QString watched = startWatching(4, mode, events);
    QVERIFY(!watched.isEmpty());
    const QString folder = mode == Sequence::FolderMode::Link ? watched : shots();
    QList<QByteArray> pictures;
    for (int i = 0; i < 4; ++i)
        pictures << m_camera->device.makePicture(30.0 + 70.0 * i, 64, 48);
    const auto path = [&watched](const QString& name) { return watched + QLatin1Char('/') + name + QStringLiteral(".jpg"); };

    QVERIFY(writeFile(path("p1"), pictures.at(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QFile second(path("p2"));
    QVERIFY(second.open(QIODevice::WriteOnly));
    QCOMPARE(second.write(pictures.at(1)), qint64(pictures.at(1).size()));
    if (secondOpen) {
        QVERIFY(second.flush());
        QVERIFY(waitForTicks(3));
        QVERIFY(m_project->imageAt(1)->isEmpty());
    } else {
        second.close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(1)->isEmpty(), kRunTimeout);
    }

    // Every step while no look is under way and before the event loop runs again (which asks the
    // next): the sequence sees them in one look.
    auto* watcher = m_sequence->findChild<TwWatchedFiles*>();
    QVERIFY(watcher);
    QTRY_VERIFY_WITH_TIMEOUT(!watcher->isLooking(), kRunTimeout);
    int next = 2;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QByteArray a = QFile::encodeName(path(words.at(1)));
        const QByteArray b = words.size() > 2 ? QFile::encodeName(path(words.at(2))) : QByteArray();
        if (words.first() == QLatin1String("exchange"))
            QCOMPARE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
        else if (words.first() == QLatin1String("rename"))
            QCOMPARE(::rename(a.constData(), b.constData()), 0);
        else if (words.first() == QLatin1String("remove"))
            QCOMPARE(::unlink(a.constData()), 0);
        else
            QVERIFY(writeFile(path(words.at(1)), pictures.at(next++)));
    }
    second.close();

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    for (QString line : said) {
        line.replace(QLatin1String("%1"), folder);
        QVERIFY2(m_recorder->lines.contains(line), qPrintable(line + QLatin1Char('\n') + m_recorder->text()));
    }
    QCOMPARE(m_recorder->lines.filter(QStringLiteral("in the watched folder;")).size(), renamed);
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const QString file = folder + QLatin1Char('/') + cells.at(i);
        QCOMPARE(m_project->imageAt(i)->fileName(), file);
        QVERIFY2(readFile(file) == pictures.at(contents.at(i)), qPrintable(QStringLiteral("cell %1").arg(i)));
        files << cells.at(i);
    }
    if (mode != Sequence::FolderMode::Link) {
        files.sort();
        QCOMPARE(QDir(shots()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    }
}

void TestSequence::movedPictureLeavesItsNameFree_data()
{
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::newRow("completion events") << true;
    QTest::newRow("no completion events") << false;
}

// A writer that saves every picture under one name (a tethering tool's "capture.jpg"): in Move
// mode each one leaves the watched folder once taken, so the next one under that name is a new
// picture, stored beside the first.
void TestSequence::movedPictureLeavesItsNameFree()
{
    QFETCH(bool, events);
    const QString watched = startWatching(2, Sequence::FolderMode::Move, events);
    QVERIFY(!watched.isEmpty());
    const QString name = watched + QStringLiteral("/capture.jpg");
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray second = m_camera->device.makePicture(60, 64, 48);
    QVERIFY(writeFile(name, first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QVERIFY(!QFileInfo::exists(name));
    QVERIFY(writeFile(name, second));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_project->imageAt(0)->fileName(), shots() + QStringLiteral("/capture.jpg"));
    QCOMPARE(m_project->imageAt(1)->fileName(), shots() + QStringLiteral("/capture_1.jpg"));
    QCOMPARE(readFile(shots() + QStringLiteral("/capture.jpg")), first);
    QCOMPARE(readFile(shots() + QStringLiteral("/capture_1.jpg")), second);
    QVERIFY(QDir(watched).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestSequence::fileMissedByOneLookIsNoNewPicture_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::addColumn<bool>("taken");    // the file renamed is the first picture taken, else one there before the folder was watched
    using Mode = Sequence::FolderMode;
    QTest::newRow("link, a taken picture") << Mode::Link << true << true;
    QTest::newRow("copy, a taken picture") << Mode::Copy << true << true;
    QTest::newRow("link, a taken picture, no completion events") << Mode::Link << false << true;
    QTest::newRow("link, a file there before") << Mode::Link << true << false;
    QTest::newRow("copy, a file there before") << Mode::Copy << true << false;
    QTest::newRow("move, a file there before") << Mode::Move << true << false;
    QTest::newRow("move, a file there before, no completion events") << Mode::Move << false << false;
}

// A known file renamed between a look's listing and its look at the file's name is found under
// neither name by that look: it keeps what it is, is found under its new name by the next look and
// is no new picture. Each picture is taken once, the cell of a linked or stored one follows it, and
// the last picture is the last cell's.
void TestSequence::fileMissedByOneLookIsNoNewPicture()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    QFETCH(bool, taken);
    make(4);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    const auto path = [&incoming](const QString& name) { return incoming + QLatin1Char('/') + name + QStringLiteral(".jpg"); };
    QVERIFY(QDir().mkpath(incoming));
    const QByteArray before = m_camera->device.makePicture(250, 64, 48);
    QVERIFY(writeFile(path("before"), before));
    QCOMPARE(watchIncoming(mode), incoming);
    m_sequence->setCompletionEvents(events);
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    QList<QByteArray> pictures;
    for (int i = 0; i < 4; ++i)
        pictures << m_camera->device.makePicture(30.0 + 50.0 * i, 64, 48);

    QVERIFY(writeFile(path("p1"), pictures.at(0)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QVERIFY(writeFile(path("p2"), pictures.at(1)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(1)->isEmpty(), kRunTimeout);
    // Renamed as the next look has listed it and is about to look at it.
    const QString renamed = taken ? path("p1") : path("before");
    std::atomic<bool> done {false};
    m_sequence->setBeforeLooking([&](const QString& looked) {
        if (!done && looked == renamed)
            done = QFile::rename(renamed, path("p9"));
    });
    QVERIFY(writeFile(path("p3"), pictures.at(2)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(2)->isEmpty(), kRunTimeout);
    QVERIFY(done);
    // The renamed file was found, or taken were it taken for a new one.
    QVERIFY(waitForFolderSettled());
    QVERIFY(writeFile(path("p4"), pictures.at(3)));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString folder = mode == Sequence::FolderMode::Link ? incoming : shots();
    for (int i = 0; i < 4; ++i) {
        const QString name = i == 0 && taken ? QStringLiteral("p9.jpg") : QStringLiteral("p%1.jpg").arg(i + 1);
        QCOMPARE(m_project->imageAt(i)->fileName(), folder + QLatin1Char('/') + name);
        QVERIFY2(readFile(folder + QLatin1Char('/') + name) == pictures.at(i), qPrintable(QStringLiteral("cell %1").arg(i)));
    }
    if (!taken)
        QCOMPARE(readFile(path("p9")), before);
}

void TestSequence::fileRenamedJustBeforeItsWholeRead_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    using Mode = Sequence::FolderMode;
    QTest::newRow("link") << Mode::Link << true;
    QTest::newRow("copy") << Mode::Copy << true;
    QTest::newRow("move") << Mode::Move << true;
    QTest::newRow("copy, no completion events") << Mode::Copy << false;
}

// A writer closes "x1.jpg.part" and renames it to "x1.jpg" just as the whole read opens it: the
// open that found no file is no answer about the file, which is read under its new name and taken
// once; the next picture is the next cell's.
void TestSequence::fileRenamedJustBeforeItsWholeRead()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const QString watched = startWatching(2, mode, events);
    QVERIFY(!watched.isEmpty());
    const QString part = watched + QStringLiteral("/x1.jpg.part");
    const QString final = watched + QStringLiteral("/x1.jpg");
    std::atomic<bool> done {false};
    m_sequence->setBeforeOpening([&](const QString& opened) {
        if (!done && opened == part)
            done = QFile::rename(part, final);
    });
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray second = m_camera->device.makePicture(90, 64, 48);
    QVERIFY(writeFile(part, first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty() || !m_recorder->errors().isEmpty(), kRunTimeout);
    QVERIFY(done);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY(writeFile(watched + QStringLiteral("/x2.jpg"), second));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString folder = mode == Sequence::FolderMode::Link ? watched : shots();
    QCOMPARE(m_project->imageAt(0)->fileName(), folder + QStringLiteral("/x1.jpg"));
    QCOMPARE(m_project->imageAt(1)->fileName(), folder + QStringLiteral("/x2.jpg"));
    QCOMPARE(readFile(folder + QStringLiteral("/x1.jpg")), first);
    QCOMPARE(readFile(folder + QStringLiteral("/x2.jpg")), second);
}

void TestSequence::takenPictureRenamedInAStorm_data()
{
    addLinkAndCopyWithoutEventsRows();
}

// A taken picture renamed a thousand times in a few seconds, in a folder of a thousand other files
// (each look takes a while), while the sequence looks at the folder at every rename and every
// tick: it is never taken again, its cell follows it to its last name, and the next picture is the
// next cell's.
void TestSequence::takenPictureRenamedInAStorm()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const QString incoming = startWatching(2, mode, events, 1000);
    QVERIFY(!incoming.isEmpty());
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray second = m_camera->device.makePicture(90, 64, 48);
    QVERIFY(writeFile(incoming + QStringLiteral("/s.jpg"), first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);

    std::atomic<bool> failed {false};
    std::atomic<bool> over {false};
    std::thread storm([&] {
        QString name = incoming + QStringLiteral("/s.jpg");
        for (int i = 0; i <= 1000 && !failed; ++i) {
            const QString next = i == 1000 ? incoming + QStringLiteral("/r_final.jpg") : incoming + QStringLiteral("/.s%1").arg(i);
            failed = ::rename(QFile::encodeName(name).constData(), QFile::encodeName(next).constData()) != 0;
            name = next;
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
        }
        over = true;
    });
    const auto join = qScopeGuard([&storm] { storm.join(); });
    QTRY_VERIFY_WITH_TIMEOUT(over, kRunTimeout);
    QVERIFY(!failed);
    QVERIFY(writeFile(incoming + QStringLiteral("/t.jpg"), second));

    verifyTakenInOrder(mode, incoming, {{QStringLiteral("r_final.jpg"), first}, {QStringLiteral("t.jpg"), second}});
}

void TestSequence::takenPictureThatWentAndCameBackIsNoNewPicture_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");     // completion events from the folder (off: a network mount)
    QTest::addColumn<QString>("back");    // the name it comes back under
    using Mode = Sequence::FolderMode;
    QTest::newRow("link, back under another name") << Mode::Link << true << "p9.jpg";
    QTest::newRow("copy, back under another name") << Mode::Copy << true << "p9.jpg";
    QTest::newRow("link, back under another name, no completion events") << Mode::Link << false << "p9.jpg";
    QTest::newRow("link, back under its own name") << Mode::Link << true << "p1.jpg";
}

// A taken picture moved out of the watched folder stays away until the looks count it gone, then
// comes back: it is that picture, not a new one, wherever it comes back; its cell follows it, and
// the next picture is the next cell's.
void TestSequence::takenPictureThatWentAndCameBackIsNoNewPicture()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    QFETCH(QString, back);
    make(2);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    const QString away = m_dir->filePath(QStringLiteral("away"));
    QVERIFY(QDir().mkpath(incoming) && QDir().mkpath(away));
    // Looked at by every look: they are counted by it.
    const QString other = incoming + QStringLiteral("/other.txt");
    QVERIFY(writeFile(other, "other"));
    QCOMPARE(watchIncoming(mode), incoming);
    m_sequence->setCompletionEvents(events);
    countLooks(other);
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray second = m_camera->device.makePicture(90, 64, 48);
    QVERIFY(writeFile(incoming + QStringLiteral("/p1.jpg"), first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QVERIFY(waitForFolderSettled());

    // Gone for the looks: found nowhere by two of them a tick apart, and no longer looked for.
    QVERIFY(QFile::rename(incoming + QStringLiteral("/p1.jpg"), away + QStringLiteral("/p1.jpg")));
    QVERIFY(waitForLooks(2));
    QVERIFY(QFile::rename(away + QStringLiteral("/p1.jpg"), incoming + QLatin1Char('/') + back));
    QVERIFY(waitForLooks(1));
    QVERIFY2(m_project->imageAt(1)->isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY(writeFile(incoming + QStringLiteral("/p2.jpg"), second));

    verifyTakenInOrder(mode, incoming, {{back, first}, {QStringLiteral("p2.jpg"), second}});
    const QString cameBack = back == QLatin1String("p1.jpg")
        ? QStringLiteral("message: The file '%1/p1.jpg' is a picture the capture took, come back; it is not taken again.").arg(incoming)
        : QStringLiteral("message: The file '%1/%2' is the picture the capture took as '%1/p1.jpg', come back; it is not taken again.")
              .arg(incoming, back);
    QVERIFY2(m_recorder->lines.count(cameBack) == 1, qPrintable(m_recorder->text()));
}

void TestSequence::newShotsUnderTheNamesOfFilesThereBefore_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::addColumn<QString>("how");   // how each new shot comes under the name of an earlier object's file:
                                        // "in place" (written into that file), "renamed over" (written beside it
                                        // under a temporary name and renamed over it), "after it went" (the earlier
                                        // files removed during the run, each new one written under its name later),
                                        // "renamed in after it went" (the same, renamed in from another folder),
                                        // "moved aside as a look lists it" (the earlier file renamed to another name
                                        // and the new one written under its name, between a look's listing and its
                                        // look at the name: the earlier file is found under its new name later, and
                                        // is still no picture of the run)
    using Mode = Sequence::FolderMode;
    const QList<QPair<Mode, QString>> modes = folderModes();
    for (const auto& mode : modes) {
        for (const QString& how : {QStringLiteral("in place"), QStringLiteral("renamed over"), QStringLiteral("after it went"),
                                   QStringLiteral("renamed in after it went"), QStringLiteral("moved aside as a look lists it")})
            QTest::newRow(qPrintable(mode.second + QStringLiteral(", ") + how)) << mode.first << true << how;
    }
    // Without events a write in place changes nothing the folder reports; the others change its listing.
    QTest::newRow("copy, renamed over, no completion events") << Mode::Copy << false << "renamed over";
    QTest::newRow("move, after it went, no completion events") << Mode::Move << false << "after it went";
    QTest::newRow("link, renamed in after it went, no completion events") << Mode::Link << false << "renamed in after it went";
}

// A studio photographs object after object into one watched folder, and the camera writes the same
// names for each: the folder holds the last object's shots when the run begins. Those files are no
// pictures of the run, but what comes under their names once it began is: written in place, renamed
// over them or after they went, each new shot is the next cell's picture, in every mode, and the
// log calls none of them a picture saved again.
QList<QByteArray> TestSequence::watchAfterAnEarlierObject(Sequence::FolderMode mode, bool events)
{
    make(3);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    QList<QByteArray> earlier;
    if (!QDir().mkpath(incoming))
        return earlier;
    for (int i = 0; i < 3; ++i) {
        earlier << m_camera->device.makePicture(200.0 + 10.0 * i, 48, 64);
        if (!writeFile(earlierShot(i), earlier.last()))
            return {};
    }
    if (!writeFile(incoming + QStringLiteral("/other.txt"), "other") || !writeFile(incoming + QStringLiteral("/nudge_0.txt"), "nudge")
        || watchIncoming(mode) != incoming)
        return {};
    countLooks(incoming + QStringLiteral("/other.txt"));
    m_sequence->setCompletionEvents(events);
    m_sequence->start();
    if (!QTest::qWaitFor([this] { return m_sequence->state() == Sequence::DownloadImage; }, kRunTimeout))
        return {};
    return earlier;
}

void TestSequence::newShotsUnderTheNamesOfFilesThereBefore()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    QFETCH(QString, how);
    QVERIFY(!watchAfterAnEarlierObject(mode, events).isEmpty());
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const auto name = [this](int i) { return earlierShot(i); };
    if (how.endsWith(QLatin1String("after it went"))) {
        // Cleared for the next object; the looks count the files gone before the shots come.
        for (int i = 0; i < 3; ++i)
            QVERIFY(QFile::remove(name(i)));
        QVERIFY(waitForLooks(2));
    }

    QList<QByteArray> shot;
    for (int i = 0; i < 3; ++i) {
        shot << m_camera->device.makePicture(30.0 + 50.0 * i, 64, 48);
        if (how == QLatin1String("in place") || how == QLatin1String("after it went")) {
            QVERIFY(writeFile(name(i), shot.last()));
        } else if (how == QLatin1String("moved aside as a look lists it")) {
            // The hook outlives this step (each whole read keeps a copy): it holds what it needs.
            const auto done = std::make_shared<std::atomic<bool>>(false);
            m_sequence->setBeforeLooking([done, target = name(i), aside = incoming + QStringLiteral("/aside_%1.JPG").arg(i),
                                          bytes = shot.last()](const QString& looked) {
                if (*done || looked != target)
                    return;
                *done = QFile::rename(target, aside) && writeFile(target, bytes);
            });
            // Something for the folder's next look to see: a file there before, renamed.
            const auto nudge = [&incoming](int n) { return incoming + QStringLiteral("/nudge_%1.txt").arg(n); };
            QVERIFY(QFile::rename(nudge(i), nudge(i + 1)));
            QTRY_VERIFY_WITH_TIMEOUT(done->load(), kRunTimeout);
        } else {
            const QString temporary = how == QLatin1String("renamed over") ? name(i) + QStringLiteral("_tmp")
                                                                         : outside + QStringLiteral("/shot.tmp");
            QVERIFY(writeFile(temporary, shot.last()));
            QCOMPARE(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(name(i)).constData()), 0);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(i)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    }

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("saved again")).isEmpty(), qPrintable(m_recorder->text()));
    for (int i = 0; i < 3; ++i) {
        const QString stored = mode == Sequence::FolderMode::Link ? name(i) : shots() + QLatin1Char('/') + QFileInfo(name(i)).fileName();
        QCOMPARE(m_project->imageAt(i)->fileName(), stored);
        QVERIFY2(readFile(stored) == shot.at(i), qPrintable(QStringLiteral("cell %1").arg(i)));
        QCOMPARE(QFileInfo::exists(name(i)), mode != Sequence::FolderMode::Move);
    }
    // The earlier files moved aside stay where they are, taken by no cell.
    if (how == QLatin1String("moved aside as a look lists it")) {
        for (int i = 0; i < 3; ++i) {
            const QString aside = incoming + QStringLiteral("/aside_%1.JPG").arg(i);
            QVERIFY(QFileInfo::exists(aside));
            QVERIFY2(m_recorder->lines.filter(aside).filter(QStringLiteral("before the capture began")).size() <= 1,
                     qPrintable(m_recorder->text()));
        }
    }
}

void TestSequence::earlierFileOnlyTouchedIsNoPicture_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount, judged by content)
    QTest::addColumn<QString>("how");   // what is done to the earlier IMG_0001.JPG once the run waits: "touch" or
                                        // "touch -d 2020-01-01" (touch(1): the file opened for writing, its times
                                        // set, nothing written), "chmod" (its permissions changed), "written in place"
                                        // (a new shot written into it: the first cell's picture)
    using Mode = Sequence::FolderMode;
    const QList<QPair<Mode, QString>> modes = folderModes();
    for (const auto& mode : modes) {
        for (const QString& how : {QStringLiteral("touch"), QStringLiteral("touch -d 2020-01-01")})
            QTest::newRow(qPrintable(mode.second + QStringLiteral(", ") + how)) << mode.first << true << how;
    }
    QTest::newRow("copy, chmod") << Mode::Copy << true << "chmod";
    QTest::newRow("copy, touch, no completion events") << Mode::Copy << false << "touch";
    QTest::newRow("move, touch -d 2020-01-01, no completion events") << Mode::Move << false << "touch -d 2020-01-01";
    QTest::newRow("link, chmod, no completion events") << Mode::Link << false << "chmod";
    QTest::newRow("copy, written in place, no completion events") << Mode::Copy << false << "written in place";
    QTest::newRow("move, written in place") << Mode::Move << true << "written in place";
}

// The folder holds the last object's shots when the run begins, and one of them only gets new
// times (a backup tool, a touch) or permissions while the run waits: nothing was written into it,
// so it is no picture of the run, whatever the folder says of its times. The new shots after it
// are the cells' pictures, the earlier file stays where it is as it was, and the log says once why
// it was passed over. A new shot written into it is the first cell's picture.
void TestSequence::earlierFileOnlyTouchedIsNoPicture()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    QFETCH(QString, how);
    const QList<QByteArray> earlier = watchAfterAnEarlierObject(mode, events);
    QVERIFY(!earlier.isEmpty());
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    const auto name = [this](int i) { return earlierShot(i); };
    // What the earlier files held is known before anything is done to them.
    auto* files = m_sequence->findChild<TwWatchedFiles*>();
    QVERIFY(files);
    QTRY_COMPARE_WITH_TIMEOUT(files->listedReadsWaiting(), 0, kRunTimeout);

    const QString touched = name(1);
    QList<QPair<QString, QByteArray>> pictures;   // each cell's file in the watched folder, and its bytes
    if (how == QLatin1String("chmod")) {
        QVERIFY(QFile::setPermissions(touched, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    } else if (how == QLatin1String("written in place")) {
        pictures.append(qMakePair(QFileInfo(touched).fileName(), m_camera->device.makePicture(15.0, 64, 48)));
        QVERIFY(writeFile(touched, pictures.last().second));
    } else {
        QStringList arguments = how.split(QLatin1Char(' ')).mid(1);
        QCOMPARE(QProcess::execute(QStringLiteral("touch"), arguments << touched), 0);
    }
    // Something for the folder's next look to see where no event says to look at the file.
    QVERIFY(QFile::rename(incoming + QStringLiteral("/nudge_0.txt"), incoming + QStringLiteral("/nudge_1.txt")));
    const QString notWritten = notWrittenLine(touched);
    if (how.startsWith(QLatin1String("touch")))
        QTRY_VERIFY2_WITH_TIMEOUT(m_recorder->lines.contains(notWritten), qPrintable(m_recorder->text()), kRunTimeout);
    else
        QVERIFY(waitForLooks(1));
    shootTheRestAndVerify(mode, incoming, pictures);
    if (QTest::currentTestFailed())
        return;
    // The earlier files no cell took stay where they are, as they were.
    for (int i = 0; i < 3; ++i) {
        if (how == QLatin1String("written in place") && i == 1)
            continue;
        QVERIFY2(readFile(name(i)) == earlier.at(i), qPrintable(name(i)));
    }
    QCOMPARE(m_recorder->lines.count(notWritten), how.startsWith(QLatin1String("touch")) ? 1 : 0);
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("saved again")).isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::hardLinkedFileIsOnePicture_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("how");   // "earlier, written through NAME" (IMG_0000.JPG and a hard link IMG_0000_alias.JPG
                                        // to it there before the run, a new shot written in place through NAME),
                                        // "new, linked at once" (a new shot comes as two names of one file)
    using Mode = Sequence::FolderMode;
    const QList<QPair<Mode, QString>> modes = folderModes();
    for (const auto& mode : modes) {
        QTest::newRow(qPrintable(mode.second + QStringLiteral(", earlier, written through IMG_0000.JPG")))
            << mode.first << "earlier, written through IMG_0000.JPG";
        QTest::newRow(qPrintable(mode.second + QStringLiteral(", new, linked at once"))) << mode.first << "new, linked at once";
    }
    QTest::newRow("copy, earlier, written through IMG_0000_alias.JPG") << Mode::Copy << "earlier, written through IMG_0000_alias.JPG";
}

// One file is one picture whatever its names. A new shot written into an earlier file that has a
// second name (a hard link) is the first cell's picture once, and the next shot is the second
// cell's; so is a new shot that comes under two names at once. The other name is passed over with
// a log line, also once the picture was moved away.
void TestSequence::hardLinkedFileIsOnePicture()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, how);
    make(2);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(incoming) && QDir().mkpath(outside));
    QVERIFY(writeFile(incoming + QStringLiteral("/other.txt"), "other"));
    const QString original = incoming + QStringLiteral("/IMG_0000.JPG");
    const QString alias = incoming + QStringLiteral("/IMG_0000_alias.JPG");
    const bool earlier = how.startsWith(QLatin1String("earlier"));
    if (earlier) {
        QVERIFY(writeFile(original, m_camera->device.makePicture(300, 48, 64)));
        QCOMPARE(::link(QFile::encodeName(original).constData(), QFile::encodeName(alias).constData()), 0);
    }
    QCOMPARE(watchIncoming(mode), incoming);
    countLooks(incoming + QStringLiteral("/other.txt"));
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    if (earlier) {
        QVERIFY(writeFile(how.endsWith(QLatin1String("alias.JPG")) ? alias : original, first));
    } else {
        const QString made = outside + QStringLiteral("/shot.JPG");
        QVERIFY(writeFile(made, first));
        for (const QString& target : {original, alias})
            QCOMPARE(::link(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()), 0);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    const QString taken = QFileInfo(m_project->imageAt(0)->fileName()).fileName();
    QVERIFY2(taken == QFileInfo(original).fileName() || taken == QFileInfo(alias).fileName(), qPrintable(taken));
    // The other name is said to be one of the picture's by the first look after the picture was
    // taken: whenever the folder gives the next reason to look, at the latest with B.JPG.
    const QString b = incoming + QStringLiteral("/B.JPG");
    const QByteArray second = m_camera->device.makePicture(140, 64, 48);
    QVERIFY(writeFile(b + QStringLiteral(".tmp"), second));
    QVERIFY(QFile::rename(b + QStringLiteral(".tmp"), b));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY2(readFile(m_project->imageAt(0)->absoluteFilename()) == first, qPrintable(m_recorder->text()));
    QVERIFY2(readFile(m_project->imageAt(1)->absoluteFilename()) == second, qPrintable(m_recorder->text()));
    QCOMPARE(QFileInfo(m_project->imageAt(1)->fileName()).fileName(), QStringLiteral("B.JPG"));
    // One name taken, the other said once to be another name of it.
    const QString secondName = QStringLiteral("message: The file '%1' is another name of '%2', which the capture knows "
                                              "already; it is not taken.");
    const QString takenPath = incoming + QLatin1Char('/') + taken;
    const QString other = takenPath == alias ? original : alias;
    QCOMPARE(m_recorder->lines.count(secondName.arg(other, takenPath)), 1);
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("saved again")).isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY(QFileInfo::exists(other));
}

void TestSequence::earlierFileWrittenWithoutAnEventIsANewShot_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("share");       // the watched folder on a share another machine writes (tools/skewfs)
    QTest::addColumn<QString>("how");      // what is done to the earlier IMG_0001.JPG once the run waits: a new shot
                                           // written "through a shared mapping" (of the same size), "through its name
                                           // outside the folder" (a hard link made before the run), on the share "by the
                                           // server" ("the same size", "another size", "renamed over it": a file written
                                           // beside it and renamed over it there); or "touched" (by the server on a share)
    QTest::addColumn<int>("earlierSize");  // the earlier shots' size; 0: a few kilobytes
    QTest::addColumn<QString>("outcome");  // "taken" (the first cell's picture), else passed over with the line that
                                           // says all of it was compared ("whole") or its sample was ("sample")
    using Mode = Sequence::FolderMode;
    const QList<QPair<Mode, QString>> modes = folderModes();
    for (const auto& mode : modes) {
        const QString prefix = mode.second + QStringLiteral(", ");
        for (const QString& how : {QStringLiteral("through a shared mapping"), QStringLiteral("through its name outside the folder")})
            QTest::newRow(qPrintable(prefix + how)) << mode.first << false << how << 0 << "taken";
        for (const QString& how : {QStringLiteral("by the server, the same size"), QStringLiteral("by the server, another size"),
                                   QStringLiteral("by the server, renamed over it")})
            QTest::newRow(qPrintable(prefix + QStringLiteral("on a share, ") + how)) << mode.first << true << how << 0 << "taken";
        QTest::newRow(qPrintable(prefix + QStringLiteral("on a share, touched by the server")))
            << mode.first << true << "touched" << 0 << "whole";
    }
    // Larger than the sample compared: the log says what was found.
    QTest::newRow("copy, touched, larger than its sample") << Mode::Copy << false << "touched" << 100 * 1024 << "sample";
    QTest::newRow("move, through a shared mapping, larger than its sample")
        << Mode::Move << false << "through a shared mapping" << 100 * 1024 << "taken";
}

// A new shot written into a file that was in the watched folder before the run is a new picture
// however it was written, also where the folder's events say nothing of the write: another machine
// writing into a share, a shared mapping, another name of the file outside the folder. It is the
// first cell's picture, the shots after it are the next cells', and nothing is said to be saved
// again. An earlier file only touched there stays no picture, and the log says what was compared.
void TestSequence::earlierFileWrittenWithoutAnEventIsANewShot()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, share);
    QFETCH(QString, how);
    QFETCH(int, earlierSize);
    QFETCH(QString, outcome);
    std::unique_ptr<SkewedClockShare> mount;
    if (share) {
        mount = std::make_unique<SkewedClockShare>(0);
        if (!mount->isMounted())
            QSKIP(qPrintable(QStringLiteral("No share to test on: ") + mount->whyNot()));
    }
    make(3);
    // The folder as the capture sees it, and as the share's server writes it.
    const QString incoming = share ? mount->path() + QStringLiteral("/incoming") : m_dir->filePath(QStringLiteral("incoming"));
    const QString served = share ? mount->folder() + QStringLiteral("/incoming") : incoming;
    const QString outside = m_dir->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(served) && QDir().mkpath(outside));
    const auto earlierName = [](int i) { return QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')); };
    // The last object's shots, from an hour ago, all of one size, as is the new shot written into
    // one of them where it keeps the size.
    QList<QByteArray> pictures;
    for (int i = 0; i < 3; ++i)
        pictures << m_camera->device.makePicture(200.0 + 10.0 * i, 48, 64);
    const QByteArray shot = m_camera->device.makePicture(15.0, 64, 48);
    qint64 size = earlierSize;
    for (const QByteArray& picture : qAsConst(pictures) + QList<QByteArray> {shot})
        size = std::max<qint64>(size, picture.size() + 64);
    QList<QByteArray> earlier;
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (int i = 0; i < 3; ++i) {
        earlier << paddedPicture(pictures.at(i), size);
        QVERIFY(!earlier.last().isEmpty());
        QFile file(served + QLatin1Char('/') + earlierName(i));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier.last()) == size && file.flush());
        QVERIFY(file.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
    }
    const QString written = served + QLatin1Char('/') + earlierName(1);
    const QString alias = outside + QLatin1Char('/') + earlierName(1);
    if (how.endsWith(QLatin1String("outside the folder")))
        QCOMPARE(::link(QFile::encodeName(written).constData(), QFile::encodeName(alias).constData()), 0);
    QVERIFY(writeFile(incoming + QStringLiteral("/other.txt"), "other") && writeFile(incoming + QStringLiteral("/nudge_0.txt"), "nudge"));
    QCOMPARE(watchIncoming(mode, incoming), incoming);
    countLooks(incoming + QStringLiteral("/other.txt"));
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    // What the earlier files held is known before anything is done to them.
    auto* files = m_sequence->findChild<TwWatchedFiles*>();
    QVERIFY(files);
    QTRY_COMPARE_WITH_TIMEOUT(files->listedReadsWaiting(), 0, kRunTimeout);

    // Each cell's file in the watched folder, and its bytes.
    QList<QPair<QString, QByteArray>> taken;
    const QString earlierPath = incoming + QLatin1Char('/') + earlierName(1);
    if (outcome == QLatin1String("taken")) {
        const bool sameSize = how.contains(QLatin1String("mapping")) || how.endsWith(QLatin1String("the same size"))
                              || how.endsWith(QLatin1String("renamed over it"));
        taken.append(qMakePair(earlierName(1), sameSize ? paddedPicture(shot, size) : shot));
    }
    if (how == QLatin1String("touched")) {
        QCOMPARE(QProcess::execute(QStringLiteral("touch"), {written}), 0);
    } else if (how.contains(QLatin1String("mapping"))) {
        QVERIFY(writeThroughMapping(written, taken.last().second));
        // A file system that gives a file written through a mapping no new times leaves nothing
        // for any look to tell the write by.
        if (QFileInfo(written).lastModified() < anHourAgo.addSecs(60))
            QSKIP("The file system gives a file written through a mapping no new times");
    } else if (how.endsWith(QLatin1String("outside the folder"))) {
        QVERIFY(writeFile(alias, taken.last().second));
    } else if (how.endsWith(QLatin1String("renamed over it"))) {
        QVERIFY(writeFile(written + QStringLiteral(".tmp"), taken.last().second));
        QCOMPARE(::rename(QFile::encodeName(written + QStringLiteral(".tmp")).constData(), QFile::encodeName(written).constData()), 0);
    } else {
        QVERIFY(writeFile(written, taken.last().second));
    }
    // Something for the folder's next look to see, through the folder as the capture sees it.
    QVERIFY(QFile::rename(incoming + QStringLiteral("/nudge_0.txt"), incoming + QStringLiteral("/nudge_1.txt")));
    const QString passedOver =
        outcome == QLatin1String("sample")
            ? QStringLiteral("message: The file '%1' was in the watched folder before the capture began; its times or "
                             "attributes changed since, but its size and its first and last 32 KiB are what they were then, "
                             "so it is not taken.")
                  .arg(earlierPath)
            : notWrittenLine(earlierPath);
    if (outcome == QLatin1String("taken"))
        QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    else
        QTRY_VERIFY2_WITH_TIMEOUT(m_recorder->lines.contains(passedOver), qPrintable(m_recorder->text()),
                                  kRunTimeout);
    shootTheRestAndVerify(mode, incoming, taken);
    if (QTest::currentTestFailed())
        return;
    // The earlier files no cell took stay where they are, as they were.
    for (int i = 0; i < 3; ++i) {
        if (outcome == QLatin1String("taken") && i == 1)
            continue;
        QVERIFY2(readFile(incoming + QLatin1Char('/') + earlierName(i)) == earlier.at(i), qPrintable(earlierName(i)));
    }
    QCOMPARE(m_recorder->lines.count(passedOver), outcome == QLatin1String("taken") ? 0 : 1);
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("before the capture began")).size() == (outcome == QLatin1String("taken") ? 0 : 1),
             qPrintable(m_recorder->text()));
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("saved again")).isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::earlierFileTouchedAfterDroppedEventsIsNoPicture_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("how");   // what changes the earlier IMG_0001.JPG's attributes first: "chmod" (its
                                        // permissions), "linked outside" (a hard link to it outside the folder)
    const QList<QPair<Sequence::FolderMode, QString>> modes = folderModes();
    for (const auto& mode : modes) {
        for (const QString& how : {QStringLiteral("chmod"), QStringLiteral("linked outside")})
            QTest::newRow(qPrintable(mode.second + QStringLiteral(", ") + how)) << mode.first << how;
    }
}

// An earlier file whose attributes changed while the run waits (its permissions, another name of
// it), seen so by a look, and that is then touched while the kernel dropped the folder's events: it
// holds what it held when the capture began, so it is no picture, and the log says so once. The
// new shots after it are the cells' pictures, and the earlier files stay as they were.
void TestSequence::earlierFileTouchedAfterDroppedEventsIsNoPicture()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, how);
    const QList<QByteArray> earlier = watchAfterAnEarlierObject(mode, true);
    QVERIFY(!earlier.isEmpty());
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    auto* files = m_sequence->findChild<TwWatchedFiles*>();
    auto* events = m_sequence->findChild<TwWatchedFolder*>();
    QVERIFY(files && events);
    QTRY_COMPARE_WITH_TIMEOUT(files->listedReadsWaiting(), 0, kRunTimeout);

    const QString touched = earlierShot(1);
    if (how == QLatin1String("chmod")) {
        QVERIFY(QFile::setPermissions(touched, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        const QString outside = m_dir->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QCOMPARE(::link(QFile::encodeName(touched).constData(), QFile::encodeName(outside + QStringLiteral("/IMG_0001.JPG")).constData()),
                 0);
    }
    // A look finds it so (another program's file made and removed beside it).
    QVERIFY(writeFile(incoming + QStringLiteral("/other.tmp"), "other"));
    QVERIFY(QFile::remove(incoming + QStringLiteral("/other.tmp")));
    QVERIFY(waitForLooks(1));
    // Without the event loop: the queue overflows, and the touch is among the events dropped.
    QVERIFY(WatchedFolderTest::overflowQueue(incoming));
    QCOMPARE(QProcess::execute(QStringLiteral("touch"), {touched}), 0);
    const QString notWritten = notWrittenLine(touched);
    QTRY_VERIFY2_WITH_TIMEOUT(m_recorder->lines.contains(notWritten), qPrintable(m_recorder->text()), kRunTimeout);
    QVERIFY2(events->overflows() >= 1, qPrintable(m_recorder->text()));

    shootTheRestAndVerify(mode, incoming, {});
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < 3; ++i)
        QVERIFY2(readFile(earlierShot(i)) == earlier.at(i), qPrintable(earlierShot(i)));
    QCOMPARE(m_recorder->lines.count(notWritten), 1);
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("saved again")).isEmpty(), qPrintable(m_recorder->text()));
}

// In mode Move the folder's pictures go to a folder on another file system: each is copied and its
// file in the watched folder removed, which frees its inode. A download tool writes each shot
// under a temporary name, gives it the camera's time and renames it; the next shot, of the same
// size and second, gets the inode the last one freed, on a file system without birth times. It is
// a new picture, not another name of the one moved away: each shot is its cell's picture.
void TestSequence::movedPictureThatLeftItsFileSystemFreesItsInode()
{
    WholeSecondFileSystem fileSystem;
    if (!fileSystem.isMounted())
        QSKIP(qPrintable(QStringLiteral("No file system of whole seconds to test on: ") + fileSystem.whyNot()));
    make(3);
    const QString incoming = fileSystem.path() + QStringLiteral("/incoming");
    QVERIFY(QDir().mkpath(incoming));
    QCOMPARE(watchIncoming(Sequence::FolderMode::Move, incoming), incoming);
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    const QDateTime cameraSecond = QDateTime::currentDateTime().addSecs(-600);
    const QList<QByteArray> pictures = shotsOfOneSize();
    QVERIFY(!pictures.isEmpty());
    QList<quint64> inodes;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("SHOT_%1.JPG").arg(i);
        inodes << downloadShot(incoming, name, pictures.at(i), cameraSecond);
        QVERIFY(inodes.last() != 0);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(i)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
        // Moved away: copied, its file in the watched folder removed.
        QVERIFY(!QFileInfo::exists(incoming + QLatin1Char('/') + name));
    }
    // The file system gave the second shot the first one's inode: of the same size and time, it is
    // that file by everything the file system tells.
    QCOMPARE(inodes.at(1), inodes.at(0));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    for (int i = 0; i < 3; ++i) {
        const QString stored = shots() + QStringLiteral("/SHOT_%1.JPG").arg(i);
        QCOMPARE(m_project->imageAt(i)->fileName(), stored);
        QVERIFY2(readFile(stored) == pictures.at(i), qPrintable(stored));
    }
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("another name")).isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::newShotInTheInodeOfAMovedPictureWhoseFileIsGone_data()
{
    QTest::addColumn<QString>("how");   // what becomes of the first picture once it was moved out of the watched folder:
                                        // "stored picture removed" (the pictures stored on the folder's file system, the
                                        // picture moved there by a rename and then removed from it), "other name removed"
                                        // (stored on another file system: copied and its name in the folder removed, it
                                        // lived on through a name outside the folder, which is then removed too), "moved
                                        // back" (the stored picture moved back into the folder by hand, as "A_back.JPG")
    QTest::newRow("stored picture removed") << "stored picture removed";
    QTest::newRow("other name removed") << "other name removed";
    QTest::newRow("moved back") << "moved back";
}

// In mode Move on a file system without birth times, a download tool writes each shot under a
// temporary name, gives it the camera's second and renames it in. The first picture leaves the
// folder; once its file is gone for good the next shot, of the same size and second, gets its
// inode: it is a new picture, not another name of the first (whether the moved picture's file
// lives on is asked where it is now). The first picture moved back into the folder by hand is that
// picture come back, and the next shot is the next cell's.
void TestSequence::newShotInTheInodeOfAMovedPictureWhoseFileIsGone()
{
    QFETCH(QString, how);
    WholeSecondFileSystem fileSystem;
    if (!fileSystem.isMounted())
        QSKIP(qPrintable(QStringLiteral("No file system of whole seconds to test on: ") + fileSystem.whyNot()));
    make(3);
    const QString incoming = fileSystem.path() + QStringLiteral("/incoming");
    const QString outside = fileSystem.path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(incoming) && QDir().mkpath(outside));
    const bool removed = how != QLatin1String("moved back");
    const QString stored = how == QLatin1String("other name removed") ? shots() : fileSystem.path() + QStringLiteral("/stored");
    QCOMPARE(watchIncoming(Sequence::FolderMode::Move, incoming), incoming);
    m_sequence->downloadFolder = stored;
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    const QDateTime cameraSecond = QDateTime::currentDateTime().addSecs(-600);
    const QList<QByteArray> pictures = shotsOfOneSize();
    QVERIFY(!pictures.isEmpty());
    const QStringList names {QStringLiteral("A.JPG"), QStringLiteral("B.JPG"), QStringLiteral("C.JPG")};
    const auto download = [&](int i) {
        const bool linked = i == 0 && how == QLatin1String("other name removed");
        return downloadShot(incoming, names.at(i), pictures.at(i), cameraSecond,
                            linked ? outside + QLatin1Char('/') + names.at(i) : QString());
    };
    const quint64 first = download(0);
    QVERIFY(first != 0);
    QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    QVERIFY(!QFileInfo::exists(incoming + QStringLiteral("/A.JPG")));
    const QString firstStored = stored + QStringLiteral("/A.JPG");
    QCOMPARE(m_project->imageAt(0)->fileName(), firstStored);
    if (how == QLatin1String("stored picture removed"))
        QVERIFY(QFile::remove(firstStored));
    else if (how == QLatin1String("other name removed"))
        QVERIFY(QFile::remove(outside + QStringLiteral("/A.JPG")));
    else
        QVERIFY(QFile::rename(firstStored, incoming + QStringLiteral("/A_back.JPG")));

    const quint64 second = download(1);
    QVERIFY(second != 0);
    // The file system gave the second shot the first one's inode: of the same size and time, it is
    // that file by everything the file system tells.
    if (removed)
        QCOMPARE(second, first);
    QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(1)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    QVERIFY(download(2) != 0);

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    for (int i = 1; i < 3; ++i) {
        const QString path = stored + QLatin1Char('/') + names.at(i);
        QCOMPARE(m_project->imageAt(i)->fileName(), path);
        QVERIFY2(readFile(path) == pictures.at(i), qPrintable(path));
    }
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("another name")).isEmpty(), qPrintable(m_recorder->text()));
    const QString cameBack = QStringLiteral("message: The file '%1/A_back.JPG' is the picture the capture took as '%1/A.JPG', "
                                            "come back; it is not taken again.")
                                 .arg(incoming);
    QCOMPARE(m_recorder->lines.count(cameBack), removed ? 0 : 1);
    if (!removed)
        QVERIFY(readFile(incoming + QStringLiteral("/A_back.JPG")) == pictures.at(0));
}

void TestSequence::writeDuringALookIsLookedAtAfterIt_data()
{
    addFolderModeRows();
}

// A shot written while a look at the watched folder is under way, after that look listed the
// folder: the tick its event brings cannot look while the look is under way, and a look follows
// that look's answer. A folder of this machine's own is looked at only when its events come: the
// shot would wait for ever.
void TestSequence::writeDuringALookIsLookedAtAfterIt()
{
    QFETCH(Sequence::FolderMode, mode);
    make(2);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(incoming));
    QVERIFY(writeFile(incoming + QStringLiteral("/before.txt"), QByteArray()));
    QCOMPARE(watchIncoming(mode), incoming);
    // The first look after the earlier files are read stops at its first name until released.
    struct Hold {
        std::atomic<bool> held {false};
        std::promise<void> release;
        std::shared_future<void> released {release.get_future().share()};
    };
    const auto hold = std::make_shared<Hold>();
    m_sequence->setBeforeLooking([hold](const QString&) {
        if (!hold->held.exchange(true))
            hold->released.wait();
    });
    bool releasedYet = false;
    const auto release = [&] {
        if (!std::exchange(releasedYet, true))
            hold->release.set_value();
    };
    const auto releaseAtEnd = qScopeGuard(release);
    m_sequence->start();
    QTRY_VERIFY_WITH_TIMEOUT(hold->held, kRunTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    auto* tick = m_sequence->findChild<QTimer*>(QStringLiteral("fileTick"));
    QVERIFY(tick);
    QSignalSpy ticks(tick, &QTimer::timeout);
    const QList<QByteArray> pictures {m_camera->device.makePicture(40, 64, 48), m_camera->device.makePicture(160, 64, 48)};
    QVERIFY(writeFile(incoming + QStringLiteral("/p1.jpg"), pictures.at(0)));
    // The write's tick came while the look was held.
    QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty(), kRunTimeout);
    release();
    QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    QVERIFY(writeFile(incoming + QStringLiteral("/p2.jpg"), pictures.at(1)));
    verifyTakenInOrder(mode, incoming, {{QStringLiteral("p1.jpg"), pictures.at(0)}, {QStringLiteral("p2.jpg"), pictures.at(1)}});
}

void TestSequence::fileWrittenOnAndRenamedBeforeItIsTaken_data()
{
    addFolderModeRows();
}

// On a share (no birth times), a download tool writes a shot under a temporary name and renames it
// once written; a look found the temporary file half written. The file under its new name, in the
// same inode, is that file renamed, however much was written to it since: it is taken once, and
// the temporary name is not said to have disappeared before it was complete.
void TestSequence::fileWrittenOnAndRenamedBeforeItIsTaken()
{
    QFETCH(Sequence::FolderMode, mode);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: ") + share.whyNot()));
    make(2);
    const QString incoming = share.path() + QStringLiteral("/drop");
    QVERIFY(QDir().mkpath(incoming));
    QVERIFY(writeFile(incoming + QStringLiteral("/other.txt"), "other"));
    QCOMPARE(watchIncoming(mode, incoming), incoming);
    countLooks(incoming + QStringLiteral("/other.txt"));
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    const QByteArray shot = m_camera->device.makePicture(70, 64, 48);
    const QString temporary = incoming + QStringLiteral("/NEW.JPG.tmp");
    {
        QFile file(temporary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(shot.left(shot.size() / 2)), qint64(shot.size() / 2));
        QVERIFY(file.flush());
        // Looked at half written: a look began after one that listed it was made.
        const int looks = m_looks;
        QTRY_VERIFY_WITH_TIMEOUT(m_looks >= looks + 2, kRunTimeout);
        QCOMPARE(file.write(shot.mid(shot.size() / 2)), qint64(shot.size() - shot.size() / 2));
        QVERIFY(file.flush());
    }
    QVERIFY(QFile::rename(temporary, incoming + QStringLiteral("/NEW.JPG")));
    QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    // Long enough for the temporary name to count as gone, were it taken for another file.
    const int looks = m_looks;
    QTRY_VERIFY_WITH_TIMEOUT(m_looks >= looks + 3, kRunTimeout);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QByteArray next = m_camera->device.makePicture(150, 64, 48);
    QVERIFY(writeFile(incoming + QStringLiteral("/p2.jpg"), next));
    verifyTakenInOrder(mode, incoming, {{QStringLiteral("NEW.JPG"), shot}, {QStringLiteral("p2.jpg"), next}});
}

void TestSequence::readThatDoesNotAnswerHoldsNothingUp_data()
{
    QTest::addColumn<QString>("what");  // the read that does not answer: "an earlier file's" (what a file there before
                                        // the run holds, read before it begins), "a new shot's" (its whole read)
    QTest::addColumn<QString>("how");   // how the sequence lets the folder go: "deleted" (as the owner of a window
                                        // deletes it), "dropped, then deleted" (its watched folder set to none, then
                                        // deleted, as the window replaces its capture)
    for (const QString& what : {QStringLiteral("an earlier file's"), QStringLiteral("a new shot's")}) {
        for (const QString& how : {QStringLiteral("deleted"), QStringLiteral("dropped, then deleted")})
            QTest::newRow(qPrintable(what + QStringLiteral(" read, ") + how)) << what << how;
    }
}

// A read of a file in the watched folder that its file system does not answer (a share whose
// server stopped answering reads) holds the reader's thread: the sequence that asked it lets the
// folder go at once all the same, and nothing waits for the read, which fails or goes on by itself
// once the share answers.
void TestSequence::readThatDoesNotAnswerHoldsNothingUp()
{
    QFETCH(QString, what);
    QFETCH(QString, how);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: ") + share.whyNot()));
    make(2);
    const QString server = share.folder() + QStringLiteral("/drop");
    const QString incoming = share.path() + QStringLiteral("/drop");
    QVERIFY(QDir().mkpath(server));
    const bool earlierFile = what == QLatin1String("an earlier file's");
    const QString held = earlierFile ? QStringLiteral("IMG_0000.JPG") : QStringLiteral("NEW.JPG");
    const QByteArray picture = m_camera->device.makePicture(40, 64, 48);
    if (earlierFile) {
        QVERIFY(writeFile(server + QLatin1Char('/') + held, picture));
        QVERIFY2(share.blockReads(held), qPrintable(share.whyNot()));
    }
    QCOMPARE(watchIncoming(Sequence::FolderMode::Copy, incoming), incoming);
    m_sequence->start();
    if (!earlierFile) {
        QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
        QVERIFY2(share.blockReads(held), qPrintable(share.whyNot()));
        QVERIFY(writeFile(server + QStringLiteral("/.part"), picture));
        QVERIFY(QFile::rename(server + QStringLiteral("/.part"), server + QLatin1Char('/') + held));
    }
    QTRY_VERIFY_WITH_TIMEOUT(share.held().contains(QStringLiteral("read drop/") + held), kRunTimeout);
    QVERIFY(m_project->imageAt(0)->isEmpty());

    // Where the sequence waited for the read, the share answers after a while, and the test fails
    // rather than hangs.
    ReleaseHeldReads watchdog(&share, BuildPace::limitMs(20000));
    QElapsedTimer letGo;
    letGo.start();
    if (how != QLatin1String("deleted"))
        m_sequence->setWatchedFolder(QString());
    m_sequence.reset();
    const qint64 tookMs = letGo.elapsed();
    QVERIFY2(!watchdog.over(), "the sequence waited for the held read until the share answered");
    QVERIFY2(tookMs < 2000, qPrintable(QStringLiteral("letting the folder go took %1 ms").arg(tookMs)));
    // The read goes on once the share answers; nothing takes its answer.
    QVERIFY2(share.releaseBlocked(), qPrintable(share.whyNot()));
    QVERIFY(m_project->imageAt(0)->isEmpty());
}

void TestSequence::slowShareKeepsTheWindowAnswering_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("how");   // how the share's server writes the shot: "new name" (written beside, renamed
                                        // in), "into an earlier file" (written in place into one there before)
    for (const auto& mode : folderModes())
        QTest::newRow(qPrintable(mode.second + QStringLiteral(", new name"))) << mode.first << QStringLiteral("new name");
    QTest::newRow("copy, into an earlier file") << Sequence::FolderMode::Copy << QStringLiteral("into an earlier file");
}

// The watched folder is on a share that answers each stat, listing and lookup in 20 ms (a VPN, a
// busy NAS, no attribute cache) and holds hundreds of earlier files. While the run waits and the
// folder is looked at, the thread the window runs on keeps getting to its events: nothing of a look
// waits on the share there. A shot the server writes under a new name is taken within a few checks
// of its write, whatever the folder holds; one written into an earlier file within about a whole
// look at the folder.
void TestSequence::slowShareKeepsTheWindowAnswering()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, how);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: ") + share.whyNot()));
    make(1);
    const QString server = share.folder() + QStringLiteral("/drop");
    const QString incoming = share.path() + QStringLiteral("/drop");
    QVERIFY(QDir().mkpath(server));
    // Each look asks every one of them on the window's thread were it done there: 300 x 20 ms and
    // more.
    constexpr int kEarlier = 300;
    QByteArray earlier(2048, Qt::Uninitialized);
    for (int i = 0; i < kEarlier; ++i) {
        std::fill(earlier.begin(), earlier.end(), char(i));
        QVERIFY(writeFile(server + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), earlier));
    }
    QCOMPARE(watchIncoming(mode, incoming), incoming);
    m_sequence->fileTick = 100;
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    QVERIFY2(share.setDelay(20), qPrintable(share.whyNot()));
    const auto fast = qScopeGuard([&share] { share.setDelay(0); });

    EventGapMeter gaps;
    const QByteArray shot = m_camera->device.makePicture(40, 64, 48);
    QString name = QStringLiteral("S.JPG");
    if (how == QLatin1String("new name")) {
        QVERIFY(writeFile(server + QStringLiteral("/.S.JPG.part"), shot));
        QVERIFY(QFile::rename(server + QStringLiteral("/.S.JPG.part"), server + QLatin1Char('/') + name));
    } else {
        name = QStringLiteral("IMG_0150.JPG");
        QVERIFY(writeFile(server + QLatin1Char('/') + name, shot));
    }
    QElapsedTimer written;
    written.start();
    // A few checks for a new name; for a file written in place, about a whole look at the folder
    // (every name asked, as a check's share allows) and a read of what it holds.
    const int withinMs = BuildPace::limitMs(how == QLatin1String("new name") ? 15000 : 90000);
    QVERIFY2(QTest::qWaitFor([this] { return !m_project->imageAt(0)->isEmpty(); }, withinMs),
             qPrintable(QStringLiteral("not taken within %1 ms\n").arg(withinMs) + m_recorder->text()));
    const qint64 tookMs = written.elapsed();
    const qint64 longestGap = gaps.longestMs();
    // Each look would keep it from them for 300 x 20 ms and more were it made there.
    QVERIFY2(longestGap < BuildPace::limitMs(1000), qPrintable(QStringLiteral("the thread did not get to its events for %1 ms (the shot was taken "
                                                          "after %2 ms)").arg(longestGap).arg(tookMs)));
    const QString stored = mode == Sequence::FolderMode::Link ? incoming + QLatin1Char('/') + name : shots() + QLatin1Char('/') + name;
    QCOMPARE(m_project->imageAt(0)->fileName(), stored);
    QVERIFY(readFile(stored) == shot);
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::shareThatCannotBeReadIsSaidOnce_data()
{
    QTest::addColumn<QString>("how");      // "server gone" (its daemon killed: the mount answers ENOTCONN), "unmounted"
                                           // (lazily, under the run: the watched folder's path leads nowhere), "unmounted,
                                           // another folder there" (the share's root watched: its path leads to the folder
                                           // the share was mounted on)
    QTest::addColumn<QStringList>("because");  // the reasons the log may give: a look the server had taken when it went
                                               // fails with ECONNABORTED, the later ones with ENOTCONN
    const auto error = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    QTest::newRow("server gone") << "server gone" << QStringList {error(ENOTCONN), error(ECONNABORTED)};
    QTest::newRow("unmounted") << "unmounted" << QStringList {error(ENOENT)};
    QTest::newRow("unmounted, another folder there")
        << "unmounted, another folder there"
        << QStringList {QStringLiteral("it is no longer the folder the capture began to watch (a share unmounted, or the folder replaced)")};
}

// While a run waits for its pictures, the share its watched folder is on goes: its server stops
// answering, or it is unmounted. The log says once that the watched folder cannot be read, and
// why, however often the capture looks at it again; no file of it is concluded to be gone, and the
// run waits on.
void TestSequence::shareThatCannotBeReadIsSaidOnce()
{
    QFETCH(QString, how);
    QFETCH(QStringList, because);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share can be mounted here: ") + share.whyNot()));
    make(2);
    const bool root = how == QLatin1String("unmounted, another folder there");
    const QString incoming = root ? share.path() : share.path() + QStringLiteral("/drop");
    QVERIFY(QDir().mkpath(share.folder() + QStringLiteral("/drop")));
    QVERIFY(writeFile(share.folder() + QStringLiteral("/drop/IMG_0000.JPG"), m_camera->device.makePicture(10, 64, 48)));
    QCOMPARE(watchIncoming(Sequence::FolderMode::Copy, incoming), incoming);
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    if (how == QLatin1String("server gone")) {
        QVERIFY2(share.stopServer(), qPrintable(share.whyNot()));
    } else {
        QVERIFY2(share.unmountLazily(), qPrintable(share.whyNot()));
    }
    QStringList said;
    for (const QString& reason : qAsConst(because))
        said << QStringLiteral("error: The watched folder '%1' cannot be read: %2. The capture looks at it again until it can.")
                    .arg(incoming, reason);
    const auto saidOne = [&] {
        return std::any_of(said.cbegin(), said.cend(), [&](const QString& line) { return m_recorder->lines.contains(line); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(saidOne(), qPrintable(said.join(QLatin1Char('\n')) + QLatin1Char('\n') + m_recorder->text()),
                              kRunTimeout);
    // Looked at again, a check each: said once.
    QVERIFY(waitForTicks(5));
    QCOMPARE(m_recorder->lines.filter(QStringLiteral("cannot be read")).size(), 1);
    QCOMPARE(m_sequence->state(), Sequence::DownloadImage);
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("disappeared")).isEmpty(), qPrintable(m_recorder->text()));
    m_sequence->abort();
}

void TestSequence::newShotWithItsOwnOtherNameInTheInodeOfAMovedPicture_data()
{
    QTest::addColumn<QString>("how");   // the download tool's other name of each shot: "archive link" (a hard link in
                                        // archive/ outside the watched folder, the last shot's removed before the next
                                        // comes), "latest link" (latest.JPG in the watched folder, a hard link of the
                                        // last shot, made anew for each)
    QTest::newRow("archive link") << "archive link";
    QTest::newRow("latest link") << "latest link";
}

// In mode Move, the pictures stored on another file system (each copied, its name in the watched
// folder removed), the watched folder on one without birth times: a download tool writes each shot
// under a temporary name, gives it the camera's second, gives it another name of its own and
// renames it in. A new shot that gets the inode of a picture moved away holds other bytes than that
// picture: it is a new picture, whatever other names it has. And the tool's own second name of a
// shot, left in the folder when the capture moved the shot away, is said to be another name of it,
// not that picture come back.
void TestSequence::newShotWithItsOwnOtherNameInTheInodeOfAMovedPicture()
{
    QFETCH(QString, how);
    WholeSecondFileSystem fileSystem;
    if (!fileSystem.isMounted())
        QSKIP(qPrintable(QStringLiteral("No file system of whole seconds to test on: ") + fileSystem.whyNot()));
    make(3);
    const QString incoming = fileSystem.path() + QStringLiteral("/incoming");
    const QString archive = fileSystem.path() + QStringLiteral("/archive");
    QVERIFY(QDir().mkpath(incoming) && QDir().mkpath(archive));
    QCOMPARE(watchIncoming(Sequence::FolderMode::Move, incoming), incoming);
    // A shot is taken once two looks a tick apart saw it unchanged: the tool's latest.JPG comes
    // well before that.
    m_sequence->fileTick = 300;
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);

    const QDateTime cameraSecond = QDateTime::currentDateTime().addSecs(-600);
    const QList<QByteArray> pictures = shotsOfOneSize();
    QVERIFY(!pictures.isEmpty());
    const QStringList names {QStringLiteral("A.JPG"), QStringLiteral("B.JPG"), QStringLiteral("C.JPG")};
    const bool archived = how == QLatin1String("archive link");
    const QString latest = incoming + QStringLiteral("/latest.JPG");
    QList<quint64> inodes;
    for (int i = 0; i < 3; ++i) {
        if (archived && i > 0)
            QVERIFY(QFile::remove(archive + QLatin1Char('/') + names.at(i - 1)));
        inodes << downloadShot(incoming, names.at(i), pictures.at(i), cameraSecond,
                               archived ? archive + QLatin1Char('/') + names.at(i) : QString());
        QVERIFY(inodes.last() != 0);
        if (!archived) {
            // ln -f: a link beside it, renamed over the last one.
            const QString beside = incoming + QStringLiteral("/.latest.tmp");
            QCOMPARE(::link(QFile::encodeName(incoming + QLatin1Char('/') + names.at(i)).constData(),
                            QFile::encodeName(beside).constData()), 0);
            QVERIFY(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(latest).constData()) == 0);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(i)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
        QVERIFY(!QFileInfo::exists(incoming + QLatin1Char('/') + names.at(i)));
    }
    // With only the archive link left of it, the first shot's inode went to the second.
    if (archived)
        QCOMPARE(inodes.at(1), inodes.at(0));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    for (int i = 0; i < 3; ++i) {
        const QString stored = shots() + QLatin1Char('/') + names.at(i);
        QCOMPARE(m_project->imageAt(i)->fileName(), stored);
        QVERIFY2(readFile(stored) == pictures.at(i), qPrintable(stored));
    }
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("come back")).isEmpty(), qPrintable(m_recorder->text()));
    if (archived) {
        QVERIFY2(m_recorder->lines.filter(QStringLiteral("another name")).isEmpty(), qPrintable(m_recorder->text()));
    } else {
        // Said of the shot that latest.JPG held when it was moved away (once while the name holds a
        // file): at the latest, of the last one.
        const QRegularExpression secondName(QStringLiteral("^message: The file '%1' is another name of '%2/[ABC]\\.JPG', which "
                                                           "the capture knows already; it is not taken\\.$")
                                                .arg(QRegularExpression::escape(latest), QRegularExpression::escape(incoming)));
        QTRY_VERIFY2_WITH_TIMEOUT(!m_recorder->lines.filter(secondName).isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    }
}

void TestSequence::earlierFileChangedBeforeItWasReadIsNoPicture_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("how");   // what is done to the earlier IMG_0001.JPG while the run was asked to begin and the
                                        // read of what the file holds is about to open it: "touched" (touch(1)); "chmod,
                                        // touched later", "linked outside, touched later" (new permissions, or a hard link
                                        // outside the folder, then; touched once the run waits for its first picture)
    for (const auto& mode : folderModes()) {
        for (const QString& how : {QStringLiteral("touched"), QStringLiteral("chmod, touched later"),
                                   QStringLiteral("linked outside, touched later")})
            QTest::newRow(qPrintable(mode.second + QStringLiteral(", ") + how)) << mode.first << how;
    }
}

// What each file already in the watched folder holds is read before any is judged: a file whose
// times change is compared with it. A run asked to begin while that read is under way waits for
// it (the log says so): a touch, new permissions or another name given to an earlier file before
// its read, and a touch at any later moment, find it holding what it held, so it is no picture of
// the run, and the new shots are the cells' pictures.
void TestSequence::earlierFileChangedBeforeItWasReadIsNoPicture()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, how);
    make(3);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(incoming));
    QList<QByteArray> earlier;
    for (int i = 0; i < 3; ++i) {
        earlier << m_camera->device.makePicture(200.0 + 10.0 * i, 48, 64);
        QVERIFY(writeFile(earlierShot(i), earlier.last()));
    }
    QVERIFY(writeFile(incoming + QStringLiteral("/other.txt"), "other") && writeFile(incoming + QStringLiteral("/nudge_0.txt"), "nudge"));
    // The first read of what IMG_0001.JPG holds waits at a gate the test opens once it changed the
    // file; opened in any case when the test ends, so that the reader is never left waiting.
    struct Gate {
        std::mutex mutex;
        std::condition_variable wake;
        bool reached = false;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    const auto openGate = [gate] {
        {
            const std::lock_guard<std::mutex> lock(gate->mutex);
            gate->open = true;
        }
        gate->wake.notify_all();
    };
    const auto opened = qScopeGuard(openGate);
    const QString held = earlierShot(1);
    m_sequence->setBeforeSampling([gate, held](const QString& path) {
        if (path != held)
            return;
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->reached = true;
        gate->wake.notify_all();
        gate->wake.wait(lock, [&gate] { return gate->open; });
    });
    m_sequence->earlierReadingNotice = 0;
    QCOMPARE(watchIncoming(mode), incoming);
    countLooks(incoming + QStringLiteral("/other.txt"));
    m_sequence->start();
    QVERIFY(QTest::qWaitFor([&gate] {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->reached;
    }, kRunTimeout));
    // The run waits for the read, and says so.
    const QRegularExpression readingLine(QStringLiteral(
        "^message: Reading what the files that were in the watched folder before the capture hold \\(\\d+ still to read\\): "
        "the capture begins once they are read\\.$"));
    QTRY_VERIFY2_WITH_TIMEOUT(!m_recorder->lines.filter(readingLine).isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    if (how == QLatin1String("touched")) {
        QCOMPARE(QProcess::execute(QStringLiteral("touch"), {held}), 0);
    } else if (how.startsWith(QLatin1String("chmod"))) {
        QVERIFY(QFile::setPermissions(held, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        const QString outside = m_dir->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QCOMPARE(::link(QFile::encodeName(held).constData(), QFile::encodeName(outside + QStringLiteral("/IMG_0001.JPG")).constData()), 0);
    }
    // Something for a look to see while the run waits for the read.
    QVERIFY(QFile::rename(incoming + QStringLiteral("/nudge_0.txt"), incoming + QStringLiteral("/nudge_1.txt")));
    openGate();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    // The run began once the files were read, and said why it waited.
    const QStringList states = m_recorder->stateNames();
    QVERIFY2(states.indexOf(QStringLiteral("Start")) == 0, qPrintable(m_recorder->text()));
    QVERIFY2(m_recorder->lines.filter(readingLine).size() == 1, qPrintable(m_recorder->text()));
    const int read = m_recorder->lines.indexOf(QStringLiteral("message: The files that were in the watched folder before the capture are read."));
    QVERIFY2(read >= 0 && read < m_recorder->lines.indexOf(QStringLiteral("message: State: Capturing Image (1/1)")),
             qPrintable(m_recorder->text()));

    const QString notWritten = notWrittenLine(held);
    if (how.endsWith(QLatin1String("touched later"))) {
        QCOMPARE(QProcess::execute(QStringLiteral("touch"), {held}), 0);
        QVERIFY(QFile::rename(incoming + QStringLiteral("/nudge_1.txt"), incoming + QStringLiteral("/nudge_2.txt")));
        QTRY_VERIFY2_WITH_TIMEOUT(m_recorder->lines.contains(notWritten), qPrintable(m_recorder->text()), kRunTimeout);
    } else {
        QVERIFY(waitForFolderSettled());
    }
    shootTheRestAndVerify(mode, incoming, {});
    if (QTest::currentTestFailed())
        return;
    for (int i = 0; i < 3; ++i)
        QVERIFY2(readFile(earlierShot(i)) == earlier.at(i), qPrintable(earlierShot(i)));
    QCOMPARE(m_recorder->lines.count(notWritten), how.endsWith(QLatin1String("touched later")) ? 1 : 0);
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("saved again")).isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::cycleWaitsForTheEarlierFilesInStart_data()
{
    QTest::addColumn<QString>("cycle");   // "run", "quick shoot", "single step" (from idle) or "reshoot" (of cell 0)
    QTest::addColumn<QString>("then");    // what comes while the cycle waits for the held read: "read" (the read goes
                                          // on), "paused" (a pause, the read, then resume), "quit" (the application's
                                          // quit ends its main loop, as File > Exit and the last window's close reach
                                          // it), "abort", "aborted, begun again" (abort, then the same cycle once more),
                                          // "folder gone" (the watched folder renamed away before the read goes on)
    for (const QString cycle : {"run", "quick shoot", "single step", "reshoot"}) {
        for (const QString then : {"read", "paused", "quit", "abort"})
            QTest::newRow(qPrintable(cycle + QStringLiteral(", ") + then)) << cycle << then;
        // A stopped sequence takes no step.
        if (cycle != QLatin1String("single step"))
            QTest::newRow(qPrintable(cycle + QStringLiteral(", aborted, begun again"))) << cycle << "aborted, begun again";
        // A run checks its storage before it waits.
        if (cycle != QLatin1String("run"))
            QTest::newRow(qPrintable(cycle + QStringLiteral(", folder gone"))) << cycle << "folder gone";
    }
}

// The watched folder holds an earlier object's shots, and the read of what one of them holds is
// held back. A run, a quick shoot, a single step from idle and a reshoot asked meanwhile each wait
// in the state Start, running, without a move of the table; what the three others check and ask
// (here whether an earlier project's file may be replaced) comes once the files are read, a run's
// before. Read, each begins as it would have without the wait; paused meanwhile, it begins at
// resume. The application's quit and an abort end the wait: nothing begins, not even once the
// read goes on, and the log promises no capture after them ("aborted, begun again": a cycle asked
// again waits and says so again). A cycle whose watched folder is gone once the files are read
// ends Aborted, saying why.
void TestSequence::cycleWaitsForTheEarlierFilesInStart()
{
    QFETCH(QString, cycle);
    QFETCH(QString, then);
    make(2);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    QVERIFY(QDir().mkpath(incoming));
    for (int i = 0; i < 2; ++i)
        QVERIFY(writeFile(earlierShot(i), m_camera->device.makePicture(200.0 + 10.0 * i, 48, 64)));
    const auto gate = std::make_shared<SampleGate>();
    const auto opened = qScopeGuard([gate] { gate->letGo(); });
    const QString held = earlierShot(0);
    m_sequence->setBeforeSampling([gate, held](const QString& path) {
        if (path == held)
            gate->pass();
    });
    m_sequence->earlierReadingNotice = 0;
    m_sequence->quickShootPolls = 5;
    // Cell 0's renamed picture would replace an earlier project's file: asked about once.
    m_sequence->renameImages = true;
    m_sequence->setRenamePattern(QStringLiteral("'image_' + column + '.jpg'"));
    QVERIFY(QDir().mkpath(shots()));
    QVERIFY(writeFile(shots() + QStringLiteral("/image_0.jpg"), "an earlier project's picture"));
    QList<bool> askedOnceRead;   // for each question, whether the earlier files were read then
    m_sequence->confirmReplacingOtherFiles = [&](const QStringList&) {
        askedOnceRead << m_sequence->knowsEarlierFiles();
        return true;
    };
    QCOMPARE(watchIncoming(Sequence::FolderMode::Copy), incoming);
    QObject scope;
    int tableMoves = 0;
    connect(&m_table->host, &TwTurntableControl::currentTableChanged, &scope, [&] { ++tableMoves; });
    connect(&m_table->host, &TwTurntableControl::debugLog, &scope, [&](const QString& line) {
        if (line == QLatin1String("step") || line.startsWith(QLatin1String("moveTo")))
            ++tableMoves;
    });
    const QRegularExpression readingLine(QStringLiteral(
        "^message: Reading what the files that were in the watched folder before the capture hold \\(\\d+ still to read\\): "
        "the capture begins once they are read\\.$"));
    const QString readLine = QStringLiteral("message: The files that were in the watched folder before the capture are read.");
    const auto readingSaid = [&] { return m_recorder->lines.filter(readingLine).size(); };
    // The states a cycle goes through once it begins, up to its wait for the first picture (the
    // quick shoot's ends with no picture coming).
    const QMap<QString, QStringList> begun {
        {QStringLiteral("run"), {QStringLiteral("Capturing Image (1/1)"), QStringLiteral("Download Image (1/1)")}},
        {QStringLiteral("quick shoot"), {QStringLiteral("Download Image (1/1)"), QStringLiteral("Finished")}},
        {QStringLiteral("single step"),
         {QStringLiteral("Move Pause"), QStringLiteral("Capturing Image (1/1)"), QStringLiteral("Download Image (1/1)")}},
        {QStringLiteral("reshoot"),
         {QStringLiteral("Move Pause"), QStringLiteral("Capturing Image (1/1)"), QStringLiteral("Download Image (1/1)")}}};
    const auto beganAsItself = [&] {
        const QStringList states = m_recorder->stateNames();
        return states.size() >= begun[cycle].size() && states.mid(states.size() - begun[cycle].size()) == begun[cycle];
    };
    const bool asksFirst = cycle == QLatin1String("run");

    // Once the capture said that it waits, as the user's next click comes: the wait may be inside
    // the call that asked for the cycle.
    Sequence::States waitingIn = Sequence::Unknown;
    bool runningMeanwhile = false;
    int movesMeanwhile = -1;
    int questionsMeanwhile = -1;
    WhenThen ending([&] { return readingSaid() == 1; }, [&] {
        waitingIn = m_sequence->state();
        runningMeanwhile = m_sequence->isRunning();
        movesMeanwhile = tableMoves;
        questionsMeanwhile = askedOnceRead.size();
        if (then == QLatin1String("read")) {
            gate->letGo();
        } else if (then == QLatin1String("paused")) {
            m_sequence->pause();
            gate->letGo();
        } else if (then == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else if (then == QLatin1String("folder gone")) {
            QVERIFY(QDir().rename(incoming, incoming + QStringLiteral("_gone")));
            gate->letGo();
        } else {
            m_sequence->abort();
        }
    });
    if (then == QLatin1String("quit")) {
        // The program's main loop, in which the cycle is asked for as a click asks for it.
        QVERIFY2(!SequenceTest::runMainLoop([&] { beginCycle(cycle); }, kRunTimeout), qPrintable(m_recorder->text()));
    } else {
        beginCycle(cycle);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(ending.done(), qPrintable(m_recorder->text()), kRunTimeout);
    QVERIFY2(waitingIn == Sequence::Start, qPrintable(m_recorder->text()));
    QVERIFY(runningMeanwhile);
    QCOMPARE(movesMeanwhile, 0);
    QCOMPARE(questionsMeanwhile, asksFirst ? 1 : 0);

    if (then == QLatin1String("read")) {
        QTRY_VERIFY2_WITH_TIMEOUT(beganAsItself(), qPrintable(m_recorder->text()), kRunTimeout);
        QCOMPARE(m_recorder->stateNames(), QStringList {QStringLiteral("Start")} + begun[cycle]);
        QCOMPARE(askedOnceRead, QList<bool> {!asksFirst});
        const int read = m_recorder->lines.indexOf(readLine);
        QVERIFY2(read >= 0 && read < m_recorder->lines.indexOf(QStringLiteral("message: State: ") + begun[cycle].first()),
                 qPrintable(m_recorder->text()));
        return;
    }
    if (then == QLatin1String("paused")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::Paused, kRunTimeout);
        QCOMPARE(m_sequence->nextState(), asksFirst ? Sequence::CapturingImage : Sequence::Start);
        QVERIFY(m_sequence->isRunning());
        QVERIFY(m_sequence->knowsEarlierFiles());
        QCOMPARE(tableMoves, 0);
        QCOMPARE(askedOnceRead.size(), asksFirst ? 1 : 0);
        m_sequence->resume();
        QTRY_VERIFY2_WITH_TIMEOUT(beganAsItself(), qPrintable(m_recorder->text()), kRunTimeout);
        QCOMPARE(askedOnceRead, QList<bool> {!asksFirst});
        return;
    }
    if (then == QLatin1String("folder gone")) {
        QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::Aborted, kRunTimeout);
        QCOMPARE(m_recorder->stateNames(), (QStringList {QStringLiteral("Start"), QStringLiteral("Aborted")}));
        QVERIFY2(m_recorder->lines.contains(QStringLiteral("error: The watched folder '%1' does not exist.").arg(incoming)),
                 qPrintable(m_recorder->text()));
        QVERIFY(askedOnceRead.isEmpty());
        QCOMPARE(tableMoves, 0);
        return;
    }

    // Ended by the quit or the abort.
    QCOMPARE(m_sequence->state(), Sequence::Aborted);
    QCOMPARE(m_recorder->stateNames(), (QStringList {QStringLiteral("Start"), QStringLiteral("Aborted")}));
    if (then == QLatin1String("aborted, begun again")) {
        // Asked again while the read is still held: it waits again, and says so again.
        WhenThen reading([&] { return readingSaid() == 2; }, [&] { gate->letGo(); });
        beginCycle(cycle);
        QTRY_VERIFY2_WITH_TIMEOUT(reading.done() && beganAsItself(), qPrintable(m_recorder->text()), kRunTimeout);
        QCOMPARE(m_recorder->stateNames(),
                 (QStringList {QStringLiteral("Start"), QStringLiteral("Aborted"), QStringLiteral("Start")} + begun[cycle]));
        QCOMPARE(m_recorder->lines.count(readLine), 1);
        const int secondReading = m_recorder->lines.lastIndexOf(readingLine);
        QVERIFY2(m_recorder->lines.indexOf(readLine) > secondReading, qPrintable(m_recorder->text()));
        QCOMPARE(askedOnceRead, (asksFirst ? QList<bool> {false, false} : QList<bool> {true}));
        return;
    }
    gate->letGo();
    QTRY_VERIFY_WITH_TIMEOUT(m_sequence->knowsEarlierFiles(), kRunTimeout);
    // A shot that comes once they are read is no picture of a run, and said so.
    const QString shot = incoming + QStringLiteral("/shot.jpg");
    const QString beside = m_dir->filePath(QStringLiteral("shot.jpg"));
    QVERIFY(writeFile(beside, m_camera->device.makePicture(30.0, 64, 48)) && QFile::rename(beside, shot));
    const QString outside = QStringLiteral("message: The file '%1' came while no capture run wants a picture; it is not taken.").arg(shot);
    QTRY_VERIFY2_WITH_TIMEOUT(m_recorder->lines.contains(outside), qPrintable(m_recorder->text()), kRunTimeout);
    QCOMPARE(m_sequence->state(), Sequence::Aborted);
    QCOMPARE(m_recorder->stateNames(), (QStringList {QStringLiteral("Start"), QStringLiteral("Aborted")}));
    QCOMPARE(tableMoves, 0);
    QCOMPARE(askedOnceRead.size(), asksFirst ? 1 : 0);
    QVERIFY(storedCells().isEmpty());
    QCOMPARE(m_recorder->finished, 0);
    // Nothing promises a capture after the end.
    QCOMPARE(readingSaid(), 1);
    QVERIFY2(!m_recorder->lines.contains(readLine), qPrintable(m_recorder->text()));
}

void TestSequence::shareWrittenOnlyByItsServerIsLookedAt_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    for (const auto& mode : folderModes())
        QTest::newRow(qPrintable(mode.second)) << mode.first;
}

// The watched folder is on a share whose pictures only its server writes (a camera tethered to
// another computer, one uploading to a NAS this machine mounts): nothing happens in the folder on
// this machine, so no event of it says to look. The run looks by itself, once per tick while it
// waits: a new shot under a new name, one written into a file there before the run and another
// under a new name, each written once the cell before holds its picture, are the cells' pictures
// in that order, and the run ends by itself. The looks go on while nothing comes.
void TestSequence::shareWrittenOnlyByItsServerIsLookedAt()
{
    QFETCH(Sequence::FolderMode, mode);
    SkewedClockShare share(0);
    if (!share.isMounted())
        QSKIP(qPrintable(QStringLiteral("No share to test on: ") + share.whyNot()));
    make(3);
    const QString incoming = share.path() + QStringLiteral("/incoming");
    const QString served = share.folder() + QStringLiteral("/incoming");
    QVERIFY(QDir().mkpath(served));
    // The last object's shot, from an hour ago.
    const QByteArray earlier = m_camera->device.makePicture(200.0, 48, 64);
    {
        QFile file(served + QStringLiteral("/IMG_0000.JPG"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size() && file.flush());
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    QVERIFY(writeFile(served + QStringLiteral("/other.txt"), "other"));
    QCOMPARE(watchIncoming(mode, incoming), incoming);
    countLooks(incoming + QStringLiteral("/other.txt"));
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    // Nothing comes, and the folder is looked at all the same.
    const int looks = m_looks;
    QTRY_VERIFY_WITH_TIMEOUT(m_looks >= looks + 3, kRunTimeout);

    QList<QPair<QString, QByteArray>> taken;
    const QStringList names {QStringLiteral("A.JPG"), QStringLiteral("IMG_0000.JPG"), QStringLiteral("C.JPG")};
    for (int i = 0; i < names.size(); ++i) {
        taken.append(qMakePair(names.at(i), m_camera->device.makePicture(30.0 + 70.0 * i, 64, 48)));
        QVERIFY(writeFile(served + QLatin1Char('/') + names.at(i), taken.last().second));
        QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(i)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    }
    verifyTakenInOrder(mode, incoming, taken);
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("saved again")).isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY2(m_recorder->lines.filter(QStringLiteral("before the capture began")).isEmpty(), qPrintable(m_recorder->text()));
}

// The capture window may replace the sequence from a slot that runs while the sequence says why it
// passed over a file (the log line shown while events are processed): the look that found the file
// returns into a sequence that is gone, and nothing of it runs on.
void TestSequence::deletedWhileAPassedOverFileIsReported()
{
    QVERIFY(!watchAfterAnEarlierObject(Sequence::FolderMode::Copy, true).isEmpty());
    auto* files = m_sequence->findChild<TwWatchedFiles*>();
    QVERIFY(files);
    QTRY_COMPARE_WITH_TIMEOUT(files->listedReadsWaiting(), 0, kRunTimeout);
    bool deleted = false;
    connect(m_sequence.get(), &Sequence::messageLog, this, [&, this](const QString& line) {
        if (deleted || !line.contains(QLatin1String("before the capture began")))
            return;
        QTimer::singleShot(0, this, [&, this] {
            m_recorder.reset();
            m_sequence.reset();
            deleted = true;
        });
        QTRY_VERIFY(deleted);
    });
    QCOMPARE(QProcess::execute(QStringLiteral("touch"), {earlierShot(1)}), 0);
    QVERIFY(QFile::rename(m_dir->filePath(QStringLiteral("incoming/nudge_0.txt")), m_dir->filePath(QStringLiteral("incoming/nudge_1.txt"))));
    QTRY_VERIFY_WITH_TIMEOUT(deleted, kRunTimeout);
    // Whatever of it was due runs now: nothing, as it is gone.
    QCoreApplication::processEvents();
    QVERIFY(m_project->imageAt(0)->isEmpty());
}

void TestSequence::newFileUnderTheNameOfAPictureThatWent_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    using Mode = Sequence::FolderMode;
    QTest::newRow("copy") << Mode::Copy << true;
    QTest::newRow("copy, no completion events") << Mode::Copy << false;
    QTest::newRow("link") << Mode::Link << true;
}

// A.JPG is taken and removed; once the looks count it gone, another picture comes as A.JPG, then
// B.JPG. A copied picture no longer depends on its file: the new A.JPG is the next cell's picture,
// stored beside the first. A linked cell shows its file where it is: the new A.JPG is that
// picture saved again, its cell shows it, the log says so once, and B.JPG is the next cell's.
void TestSequence::newFileUnderTheNameOfAPictureThatWent()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const bool copied = mode == Sequence::FolderMode::Copy;
    const QString watched = startWatching(copied ? 3 : 2, mode, events, 1);
    QVERIFY(!watched.isEmpty());
    countLooks(watched + QStringLiteral("/other_0.txt"));
    const QString a = watched + QStringLiteral("/A.JPG");
    const QString b = watched + QStringLiteral("/B.JPG");
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray again = m_camera->device.makePicture(140, 64, 48);
    const QByteArray last = m_camera->device.makePicture(260, 64, 48);
    QVERIFY(writeFile(a, first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QVERIFY(waitForFolderSettled());
    QVERIFY(QFile::remove(a));
    QVERIFY(waitForLooks(2));
    QVERIFY(writeFile(a, again));
    if (copied)
        QTRY_VERIFY2_WITH_TIMEOUT(!m_project->imageAt(1)->isEmpty(), qPrintable(m_recorder->text()), kRunTimeout);
    else
        QVERIFY(waitForLooks(1));
    QVERIFY(writeFile(b, last));

    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString savedAgain = QStringLiteral("message: The file '%1' was saved again under the name of a picture the capture "
                                              "took; it stays that picture and is not taken as a new one.")
                                   .arg(a);
    if (copied) {
        const QStringList cells {shots() + QStringLiteral("/A.JPG"), shots() + QStringLiteral("/A_1.JPG"), shots() + QStringLiteral("/B.JPG")};
        const QList<QByteArray> pictures {first, again, last};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_project->imageAt(i)->fileName(), cells.at(i));
            QVERIFY2(readFile(cells.at(i)) == pictures.at(i), qPrintable(cells.at(i)));
        }
        QCOMPARE(m_recorder->lines.count(savedAgain), 0);
    } else {
        QCOMPARE(m_project->imageAt(0)->fileName(), a);
        QCOMPARE(readFile(a), again);
        QCOMPARE(m_project->imageAt(1)->fileName(), b);
        QCOMPARE(m_recorder->lines.count(savedAgain), 1);
    }
}

void TestSequence::wholeFilesPassedOverAreSaidOnce_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("what");   // what comes into the folder after the first picture was taken
    QTest::addColumn<QString>("said");   // the line, "%1" for the watched folder
    using Mode = Sequence::FolderMode;
    const QString savedAgain = QStringLiteral("message: The file '%1/p1.jpg' was saved again under the name of a picture the "
                                              "capture took; it stays that picture and is not taken as a new one.");
    QTest::newRow("link, the taken picture written again in place, twice")
        << Mode::Link << "in place" << savedAgain;
    QTest::newRow("copy, the taken picture written again in place, twice")
        << Mode::Copy << "in place" << savedAgain;
    QTest::newRow("copy, another picture renamed over the taken one, twice")
        << Mode::Copy << "renamed over" << savedAgain;
    QTest::newRow("link, a hard link to the taken picture")
        << Mode::Link << "hard link"
        << "message: The file '%1/link.jpg' is another name of '%1/p1.jpg', which the capture knows already; it is not taken.";
    QTest::newRow("copy, a file there before moved out and back")
        << Mode::Copy << "before back"
        << "message: The file '%1/back.jpg' was in the watched folder before the capture began; it is not taken.";
    QTest::newRow("copy, a picture after an abort")
        << Mode::Copy << "after an abort"
        << "message: The file '%1/late.jpg' came while no capture run wants a picture; it is not taken.";
}

// A whole file that comes into the watched folder and is passed over is named in the log once,
// with why, so that a run never waits without a word; none of them is a cell's picture.
void TestSequence::wholeFilesPassedOverAreSaidOnce()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, what);
    QFETCH(QString, said);
    make(2);
    const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
    const QString away = m_dir->filePath(QStringLiteral("away"));
    QVERIFY(QDir().mkpath(incoming) && QDir().mkpath(away));
    QVERIFY(writeFile(incoming + QStringLiteral("/before.jpg"), m_camera->device.makePicture(300, 64, 48)));
    QVERIFY(writeFile(incoming + QStringLiteral("/other.txt"), "other"));
    QCOMPARE(watchIncoming(mode), incoming);
    countLooks(incoming + QStringLiteral("/other.txt"));
    m_sequence->start();
    QTRY_COMPARE_WITH_TIMEOUT(m_sequence->state(), Sequence::DownloadImage, kRunTimeout);
    const QString p1 = incoming + QStringLiteral("/p1.jpg");
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    QVERIFY(writeFile(p1, first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QVERIFY(waitForFolderSettled());
    const QString line = said.arg(incoming);

    if (what == QLatin1String("after an abort")) {
        m_sequence->abort();
        QVERIFY(writeFile(incoming + QStringLiteral("/late.jpg"), m_camera->device.makePicture(150, 64, 48)));
        QTRY_VERIFY2_WITH_TIMEOUT(m_recorder->lines.contains(line), qPrintable(m_recorder->text()), kRunTimeout);
        QVERIFY(waitForFolderSettled());
        QCOMPARE(m_recorder->lines.count(line), 1);
        QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
        QVERIFY(m_project->imageAt(1)->isEmpty());
        return;
    }
    // Done twice: the second time is said no more.
    for (int time = 0; time < 2; ++time) {
        const QByteArray tagged = m_camera->device.makePicture(20, 80 + 16 * time, 60);
        if (what == QLatin1String("in place")) {
            QVERIFY(writeFile(p1, tagged));
            QVERIFY(waitForLooks(1));
        } else if (what == QLatin1String("renamed over")) {
            QVERIFY(writeFile(p1 + QStringLiteral("_tmp"), tagged));
            QCOMPARE(::rename(QFile::encodeName(p1 + QStringLiteral("_tmp")).constData(), QFile::encodeName(p1).constData()), 0);
            QVERIFY(waitForLooks(1));
        } else if (what == QLatin1String("hard link")) {
            if (time == 0) {
                QCOMPARE(::link(QFile::encodeName(p1).constData(), QFile::encodeName(incoming + QStringLiteral("/link.jpg")).constData()), 0);
                QVERIFY(waitForLooks(1));
            }
        } else if (what == QLatin1String("before back")) {
            // Out, gone for the looks, back under another name (the second time it stays out).
            const QString from = time == 0 ? incoming + QStringLiteral("/before.jpg") : incoming + QStringLiteral("/back.jpg");
            QVERIFY(QFile::rename(from, away + QStringLiteral("/before.jpg")));
            QVERIFY(waitForLooks(2));
            if (time == 0) {
                QVERIFY(QFile::rename(away + QStringLiteral("/before.jpg"), incoming + QStringLiteral("/back.jpg")));
                QVERIFY(waitForLooks(1));
            }
        }
        QVERIFY2(m_recorder->lines.contains(line), qPrintable(m_recorder->text()));
    }
    QCOMPARE(m_recorder->lines.count(line), 1);
    QVERIFY2(m_project->imageAt(1)->isEmpty(), qPrintable(m_recorder->text()));
    const QByteArray next = m_camera->device.makePicture(90, 64, 48);
    QVERIFY(writeFile(incoming + QStringLiteral("/p2.jpg"), next));
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString folder = mode == Sequence::FolderMode::Link ? incoming : shots();
    QCOMPARE(m_project->imageAt(1)->fileName(), folder + QStringLiteral("/p2.jpg"));
    QCOMPARE(readFile(folder + QStringLiteral("/p2.jpg")), next);
    QCOMPARE(m_recorder->lines.count(line), 1);
}

void TestSequence::churnedFolderIsLookedAtOncePerTick_data()
{
    addLinkAndCopyWithoutEventsRows();
}

// Another program makes a temporary file every few milliseconds and removes each a few hundred
// milliseconds later, in a folder of a thousand files, while pictures come: the folder never holds
// still, yet each tick looks at it once, however many files the looks miss. Every picture is taken
// once, in order, and the run ends soon after the churn; only temporary files are said to have
// disappeared.
void TestSequence::churnedFolderIsLookedAtOncePerTick()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const QString incoming = startWatching(5, mode, events, 1000);
    QVERIFY(!incoming.isEmpty());
    // Every look lists it once.
    countLooks(incoming + QStringLiteral("/other_0.txt"));
    QList<QByteArray> pictures;
    for (int i = 0; i < 5; ++i)
        pictures << m_camera->device.makePicture(30.0 + 60.0 * i, 64, 48);
    const auto path = [&incoming](int i) { return incoming + QStringLiteral("/p%1.jpg").arg(i + 1); };
    for (int i = 0; i < 2; ++i) {
        QVERIFY(writeFile(path(i), pictures.at(i)));
        QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(i)->isEmpty(), kRunTimeout);
    }

    auto* tick = m_sequence->findChild<QTimer*>(QStringLiteral("fileTick"));
    QVERIFY(tick);
    QSignalSpy ticks(tick, &QTimer::timeout);
    const int looksBefore = m_looks;
    QElapsedTimer churning;
    churning.start();
    // A thousand temporary files, each removed 300 ms after it was made; the third and fourth
    // pictures come a third and two thirds of the way through.
    std::atomic<bool> failed {false};
    std::atomic<bool> over {false};
    std::thread churn([&] {
        std::deque<std::pair<QByteArray, std::chrono::steady_clock::time_point>> made;
        for (int i = 0; i < 1000 && !failed; ++i) {
            const QByteArray name = QFile::encodeName(incoming + QStringLiteral("/.churn_%1.tmp").arg(i));
            const int file = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            failed = failed || file < 0 || ::write(file, "temporary", 9) != 9;
            if (file >= 0)
                ::close(file);
            made.emplace_back(name, std::chrono::steady_clock::now());
            while (!made.empty() && std::chrono::steady_clock::now() - made.front().second > std::chrono::milliseconds(300)) {
                failed = failed || ::unlink(made.front().first.constData()) != 0;
                made.pop_front();
            }
            if (i == 333 || i == 666)
                failed = failed || !writeFile(path(i / 333 + 1), pictures.at(i / 333 + 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        for (const auto& file : made)
            failed = failed || ::unlink(file.first.constData()) != 0;
        over = true;
    });
    const auto join = qScopeGuard([&churn] { churn.join(); });
    QTRY_VERIFY_WITH_TIMEOUT(over, kRunTimeout);
    QVERIFY(!failed);
    // At most one look per tick, at the ticks' pace, through the churn.
    const int ticked = ticks.size();
    QVERIFY2(m_looks - looksBefore <= ticked, qPrintable(QStringLiteral("%1 looks in %2 ticks").arg(m_looks - looksBefore).arg(ticked)));
    QVERIFY2(qint64(ticked) <= churning.elapsed() / m_sequence->fileTick + 2,
             qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticked).arg(churning.elapsed())));
    QVERIFY(writeFile(path(4), pictures.at(4)));

    // Soon after the churn: nothing of it is left to look for.
    QVERIFY2(waitForEnd(10000), qPrintable(m_recorder->lines.mid(m_recorder->lines.size() - 40).join(QLatin1Char('\n'))));
    QCOMPARE(m_recorder->finished, 1);
    const QRegularExpression temporary(QStringLiteral("^error: The file '%1/\\.churn_\\d+\\.tmp' disappeared before it was complete\\.$")
                                           .arg(QRegularExpression::escape(incoming)));
    for (const QString& line : m_recorder->errors())
        QVERIFY2(temporary.match(line).hasMatch(), qPrintable(line));
    const QString folder = mode == Sequence::FolderMode::Link ? incoming : shots();
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(m_project->imageAt(i)->fileName(), folder + QStringLiteral("/p%1.jpg").arg(i + 1));
        QVERIFY2(readFile(folder + QStringLiteral("/p%1.jpg").arg(i + 1)) == pictures.at(i), qPrintable(QStringLiteral("cell %1").arg(i)));
    }
}

void TestSequence::pictureWhoseCloseWasDroppedIsTaken_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::newRow("link") << Sequence::FolderMode::Link;
    QTest::newRow("copy") << Sequence::FolderMode::Copy;
}

// While a picture is half written, another program's temporary files come and go faster than the
// sequence reads the folder's events (here: while it does not read them at all), so that the
// kernel's queue of them overflows and the picture's close is among the events dropped. It is
// taken all the same, judged by the looks as in a folder without events, and the next picture is
// the next cell's; nothing is held for the temporary files whose removal was dropped.
void TestSequence::pictureWhoseCloseWasDroppedIsTaken()
{
    QFETCH(Sequence::FolderMode, mode);
    const QString incoming = startWatching(2, mode, true);
    QVERIFY(!incoming.isEmpty());
    auto* events = m_sequence->findChild<TwWatchedFolder*>();
    QVERIFY(events);
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray second = m_camera->device.makePicture(90, 64, 48);
    QFile writing(incoming + QStringLiteral("/p1.jpg"));
    QVERIFY(writing.open(QIODevice::WriteOnly));
    const int half = first.size() / 2;
    QVERIFY(writing.write(first.left(half)) == half && writing.flush());
    // Seen while written: held back for its close.
    QTRY_VERIFY_WITH_TIMEOUT(WatchedFolderTest::sawEvents(*events, QStringLiteral("p1.jpg"))
                                 && !WatchedFolderTest::isComplete(*events, QStringLiteral("p1.jpg")),
                             kRunTimeout);

    // Without the event loop and while no look is under way, twice as many events as the queue
    // holds: each temporary file is made, written, closed and removed.
    auto* files = m_sequence->findChild<TwWatchedFiles*>();
    QVERIFY(files);
    QTRY_VERIFY_WITH_TIMEOUT(!files->isLooking(), kRunTimeout);
    QVERIFY(WatchedFolderTest::overflowQueue(incoming));
    QVERIFY(writing.write(first.mid(half)) == first.size() - half);
    writing.close();

    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty() || !m_recorder->errors().isEmpty(), kRunTimeout);
    // The queue did overflow: the close could not have been read.
    QVERIFY2(events->overflows() >= 1, qPrintable(m_recorder->text()));
    QVERIFY(writeFile(incoming + QStringLiteral("/p2.jpg"), second));
    verifyTakenInOrder(mode, incoming, {{QStringLiteral("p1.jpg"), first}, {QStringLiteral("p2.jpg"), second}});
    QVERIFY2(events->markedNames() <= 2, qPrintable(QString::number(events->markedNames())));
}

void TestSequence::picturesWrittenWhileAnOverflowIsReadAreTakenOrLetGo_data()
{
    QTest::addColumn<bool>("inRun");   // the pictures come while a run waits for them, else with no run
    QTest::newRow("taken by the run") << true;
    QTest::newRow("let go outside a run") << false;
}

// A camera tool writes whole pictures while the sequence reads the folder's events after their
// queue overflowed (another program's temporary files, unread meanwhile): their closes are among
// the events the kernel drops after its one overflow event without another. Each is judged by the
// looks all the same: taken by the run in order, or let go outside a run; none stays pending.
void TestSequence::picturesWrittenWhileAnOverflowIsReadAreTakenOrLetGo()
{
    QFETCH(bool, inRun);
    constexpr int kPictures = 4;
    QString incoming;
    if (inRun) {
        incoming = startWatching(kPictures, Sequence::FolderMode::Copy, true);
    } else {
        make(1);
        incoming = watchIncoming(Sequence::FolderMode::Copy);
    }
    QVERIFY(!incoming.isEmpty());
    auto* events = m_sequence->findChild<TwWatchedFolder*>();
    auto* files = m_sequence->findChild<TwWatchedFiles*>();
    QVERIFY(events && files);
    QList<QPair<QString, QByteArray>> pictures;
    for (int i = 1; i <= kPictures; ++i)
        pictures.append(qMakePair(QStringLiteral("p%1.jpg").arg(i), m_camera->device.makePicture(20 * i, 64, 48)));

    // Without the event loop and while no look is under way (the first listing of the folder
    // included, asked when it was set): the queue overflows, then the pictures come as it is read.
    QTRY_VERIFY_WITH_TIMEOUT(!files->isLooking(), kRunTimeout);
    QVERIFY(WatchedFolderTest::overflowQueue(incoming));
    const auto draining = WatchedFolderTest::writeWhileDraining(events, incoming, pictures);
    QTRY_VERIFY_WITH_TIMEOUT(draining->written || draining->failed, kRunTimeout);
    QVERIFY(!draining->failed);
    QVERIFY2(events->overflows() >= 1, qPrintable(m_recorder->text()));
    if (inRun) {
        verifyTakenInOrder(Sequence::FolderMode::Copy, incoming, pictures);
    } else {
        QTRY_VERIFY2_WITH_TIMEOUT(files->heldRecords() == kPictures && !files->hasPendingFiles(),
                                  qPrintable(m_recorder->text()), kRunTimeout);
        // Each named once, with why, and nothing else said.
        QStringList said;
        for (const auto& picture : qAsConst(pictures))
            said << QStringLiteral("message: The file '%1/%2' came while no capture run wants a picture; it is not taken.")
                        .arg(incoming, picture.first);
        QStringList lines = m_recorder->lines;
        lines.sort();
        QCOMPARE(lines, said);
        QVERIFY(m_project->imageAt(0)->isEmpty());
    }
}

void TestSequence::filesPassedOverLeaveNothingOnceGone_data()
{
    QTest::addColumn<QString>("kind");   // of the other files: "no picture", "picture" (after the last cell), "fifo" (a link to one)
    QTest::addColumn<bool>("events");    // completion events from the folder (off: a network mount)
    QTest::newRow("no pictures") << "no picture" << true;
    QTest::newRow("pictures after the last cell") << "picture" << true;
    QTest::newRow("links to FIFOs") << "fifo" << true;
    QTest::newRow("no pictures, no completion events") << "no picture" << false;
}

// Files of the watched folder that were passed over (no pictures, given up on; pictures that came
// after the last cell; links to FIFOs) and then removed leave nothing once the looks count them gone: what
// the looks go through and keep afterwards is what it was before they came.
void TestSequence::filesPassedOverLeaveNothingOnceGone()
{
    QFETCH(QString, kind);
    QFETCH(bool, events);
    const QString incoming = startWatching(1, Sequence::FolderMode::Copy, events);
    QVERIFY(!incoming.isEmpty());
    m_sequence->unusableFileTimeout = 100;
    auto* files = m_sequence->findChild<TwWatchedFiles*>();
    QVERIFY(files);
    QVERIFY(writeFile(incoming + QStringLiteral("/p1.jpg"), m_camera->device.makePicture(20, 64, 48)));
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QVERIFY(waitForFolderSettled());
    const int before = files->heldRecords();

    constexpr int kOthers = 20;
    QStringList others;
    for (int i = 0; i < kOthers; ++i) {
        others << incoming + QStringLiteral("/other_%1.jpg").arg(i);
        if (kind == QLatin1String("fifo")) {
            const QString fifo = m_dir->filePath(QStringLiteral("fifo_%1").arg(i));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
            QVERIFY(QFile::link(fifo, others.last()));
        } else {
            QVERIFY(writeFile(others.last(), kind == QLatin1String("picture") ? m_camera->device.makePicture(40 + i, 64, 48)
                                                                               : QByteArray("no picture")));
        }
    }
    // Each is passed over and known.
    QTRY_VERIFY_WITH_TIMEOUT(files->heldRecords() == before + kOthers && !files->hasPendingFiles(), kRunTimeout);
    for (const QString& other : qAsConst(others))
        QVERIFY(QFile::remove(other));
    QTRY_COMPARE_WITH_TIMEOUT(files->heldRecords(), before, kRunTimeout);
    QCOMPARE(m_project->imageAt(0)->fileName(), shots() + QStringLiteral("/p1.jpg"));
}

void TestSequence::readThatFoundNoFileWaitsForTheNextTick_data()
{
    addLinkAndCopyWithoutEventsRows();
}

// For a second every whole read of the picture finds no file to open, the picture renamed within
// the folder just before (a look finds it under either name): the read is asked again where the
// next tick's look finds it, once per tick, never at once. Then it is taken, once.
void TestSequence::readThatFoundNoFileWaitsForTheNextTick()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const QString watched = startWatching(2, mode, events);
    QVERIFY(!watched.isEmpty());
    m_sequence->fileTick = 100;
    const QString a = watched + QStringLiteral("/a.jpg");
    const QString b = watched + QStringLiteral("/b.jpg");
    using Clock = std::chrono::steady_clock;
    const Clock::time_point origin = Clock::now();
    const auto sinceOrigin = [origin] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
    };
    std::atomic<long long> firstRefused {-1};
    std::atomic<long long> lastRefused {-1};
    std::atomic<int> refused {0};
    std::atomic<bool> failed {false};
    m_sequence->setBeforeOpening([&](const QString& opened) {
        if (opened != a && opened != b)
            return;
        const long long now = sinceOrigin();
        long long first = -1;
        firstRefused.compare_exchange_strong(first, now);
        if (now - firstRefused >= 1000)
            return;
        failed = failed || !QFile::rename(opened, opened == a ? b : a);
        lastRefused = now;
        ++refused;
    });
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray second = m_camera->device.makePicture(90, 64, 48);
    QVERIFY(writeFile(a, first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty() || !m_recorder->errors().isEmpty(), kRunTimeout);
    QVERIFY(!failed);
    QVERIFY2(refused >= 3, qPrintable(QString::number(refused)));
    // One read per tick: a tick of 100 ms, and one more for the read that began it.
    QVERIFY2(refused <= (lastRefused - firstRefused) / m_sequence->fileTick + 2,
             qPrintable(QStringLiteral("%1 reads found no file in %2 ms").arg(refused).arg(lastRefused - firstRefused)));
    QVERIFY(writeFile(watched + QStringLiteral("/c.jpg"), second));

    const QString name = QFileInfo::exists(a) ? QStringLiteral("a.jpg") : QStringLiteral("b.jpg");
    verifyTakenInOrder(mode, watched, {{name, first}, {QStringLiteral("c.jpg"), second}});
}

void TestSequence::abortedRunFollowsTakenPictures_data()
{
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<bool>("events");   // completion events from the folder (off: a network mount)
    QTest::newRow("link") << Sequence::FolderMode::Link << true;
    QTest::newRow("copy") << Sequence::FolderMode::Copy << true;
    QTest::newRow("link, no completion events") << Sequence::FolderMode::Link << false;
}

// After an abort, as after Finished, the cells of the pictures taken follow their watched files:
// a writer's late rename of its ".part" file, and a rename of a taken picture. A file that comes
// after the abort is taken by no cell.
void TestSequence::abortedRunFollowsTakenPictures()
{
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(bool, events);
    const QString watched = startWatching(3, mode, events);
    QVERIFY(!watched.isEmpty());
    const QByteArray first = m_camera->device.makePicture(20, 64, 48);
    const QByteArray second = m_camera->device.makePicture(90, 64, 48);
    QVERIFY(writeFile(watched + QStringLiteral("/x1.jpg.part"), first));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(0)->isEmpty(), kRunTimeout);
    QVERIFY(writeFile(watched + QStringLiteral("/n01.jpg"), second));
    QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(1)->isEmpty(), kRunTimeout);
    m_sequence->abort();
    QCOMPARE(m_sequence->state(), Sequence::Aborted);

    QVERIFY(QFile::rename(watched + QStringLiteral("/x1.jpg.part"), watched + QStringLiteral("/x1.jpg")));
    QVERIFY(QFile::rename(watched + QStringLiteral("/n01.jpg"), watched + QStringLiteral("/m01.jpg")));
    QVERIFY(writeFile(watched + QStringLiteral("/late.jpg"), m_camera->device.makePicture(160, 64, 48)));
    const QString folder = mode == Sequence::FolderMode::Link ? watched : shots();
    QTRY_COMPARE_WITH_TIMEOUT(m_project->imageAt(0)->fileName(), folder + QStringLiteral("/x1.jpg"), kRunTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_project->imageAt(1)->fileName(), folder + QStringLiteral("/m01.jpg"), kRunTimeout);
    QCOMPARE(readFile(folder + QStringLiteral("/x1.jpg")), first);
    QCOMPARE(readFile(folder + QStringLiteral("/m01.jpg")), second);
    QVERIFY(waitForFolderSettled());
    QVERIFY(m_project->imageAt(2)->isEmpty());
    QCOMPARE(m_sequence->state(), Sequence::Aborted);
    QCOMPARE(m_recorder->finished, 0);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
}

void TestSequence::storage_data()
{
    QTest::addColumn<QString>("folder");        // "", "missing", "below a file", "read-only", "full"
    QTest::addColumn<QStringList>("names");     // the camera's next names; empty: its own
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("earlierCell");       // the cell that holds an earlier picture: 0 or 1
    QTest::addColumn<QString>("earlierName");   // relative to the test's folder; empty for none
    QTest::addColumn<QString>("stored");        // cell 0's file below the folder afterwards
    QTest::addColumn<QString>("error");         // the first error line ("%1": the folder), empty for none

    const QString writing = QStringLiteral("Error writing '%1/DSC_0001.JPG'");
    QTest::newRow("missing folder is made") << "missing" << QStringList() << false << "" << 1 << "earlier.jpg"
                                            << "DSC_0001.JPG" << "";
    QTest::newRow("folder below a file") << "below a file" << QStringList() << false << "" << 1 << ""
                                         << "" << writing;
    QTest::newRow("read-only folder") << "read-only" << QStringList() << false << "" << 0 << "shots/DSC_0001.JPG"
                                      << "DSC_0001.JPG" << writing;
    // The earlier picture of the same cell under the same name stays whole.
    QTest::newRow("full disk") << "full" << QStringList() << false << "" << 0 << "shots/DSC_0001.JPG"
                               << "DSC_0001.JPG" << writing;
    QTest::newRow("camera name with a path") << "" << QStringList{"../../evil.jpg"} << false << "" << 1 << "earlier.jpg"
                                             << "evil.jpg" << "";
    QTest::newRow("camera name with backslashes") << "" << QStringList{"DCIM\\100NIKON\\DSC_0042.JPG"} << false << ""
                                                  << 1 << "earlier.jpg" << "DSC_0042.JPG" << "";
    QTest::newRow("absolute camera name") << "" << QStringList{"/etc/evil.jpg"} << false << "" << 1 << "earlier.jpg"
                                          << "evil.jpg" << "";
    QTest::newRow("no camera name") << "" << QStringList{""} << false << "'img_' + column + '.jpg'" << 1
                                    << "earlier.jpg" << "img_0.jpg" << "";
    QTest::newRow("camera name ..") << "" << QStringList{".."} << false << "'img_' + column + '.jpg'" << 1
                                    << "earlier.jpg" << "img_0.jpg" << "";
    QTest::newRow("rename pattern into a subfolder") << "" << QStringList() << true
                                                     << "'row' + row + '/img' + column + '.jpg'" << 1 << "earlier.jpg"
                                                     << "row0/img0.jpg" << "";
    QTest::newRow("broken pattern falls back to the camera name")
        << "" << QStringList() << true << "nosuchname + '.jpg'" << 1 << "earlier.jpg" << "DSC_0001.JPG"
        << "Error in the file-name pattern, line 1: ReferenceError: Can't find variable: nosuchname";
    QTest::newRow("pattern leaves the folder") << "" << QStringList() << true << "'../outside.jpg'" << 1 << "earlier.jpg"
                                               << "" << "The file name '../outside.jpg' lies outside the download folder '%1'.";
    QTest::newRow("absolute pattern") << "" << QStringList() << true << "'/tmp/outside.jpg'" << 1 << "earlier.jpg"
                                      << "" << "The file name '/tmp/outside.jpg' lies outside the download folder '%1'.";
    // The camera started its numbering again: the other cell's DSC_0001.JPG stays.
    QTest::newRow("numbering restarts") << "" << QStringList() << false << "" << 1 << "shots/DSC_0001.JPG"
                                        << "DSC_0001_1.JPG" << "";
}

void TestSequence::storage()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, names);
    QFETCH(bool, rename);
    QFETCH(QString, pattern);
    QFETCH(int, earlierCell);
    QFETCH(QString, earlierName);
    QFETCH(QString, stored);
    QFETCH(QString, error);

    if (folder == QLatin1String("read-only") && ::geteuid() == 0)
        QSKIP("the superuser writes into read-only folders");
    make(2);
    m_sequence->setCounts(1, 1, 1);
    m_sequence->renameImages = rename;
    m_sequence->setRenamePattern(pattern);
    m_camera->device.nextNames = names;
    const QString shotsPath = shots();
    if (folder == QLatin1String("below a file")) {
        QVERIFY(writeFile(m_dir->filePath(QStringLiteral("blocker")), "a file"));
        m_sequence->downloadFolder = m_dir->filePath(QStringLiteral("blocker/shots"));
    } else if (folder != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(shotsPath));
    }
    const QString folderPath = m_sequence->downloadFolder;
    const QByteArray earlierBytes = "earlier picture";
    QString earlierPath;
    if (!earlierName.isEmpty()) {
        earlierPath = m_dir->filePath(earlierName);
        QVERIFY(QDir().mkpath(QFileInfo(earlierPath).path()));
        QVERIFY(writeFile(earlierPath, earlierBytes));
        m_project->imageAt(earlierCell)->setFileName(earlierPath);
    }
    if (folder == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(shotsPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    // A full disk: no file of this process may grow beyond a few bytes meanwhile.
    rlimit saved {};
    const bool full = folder == QLatin1String("full");
    if (full) {
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 100;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    m_sequence->start();
    const bool ended = waitForEnd();
    if (full)
        ::setrlimit(RLIMIT_FSIZE, &saved);
    if (folder == QLatin1String("read-only"))
        QFile::setPermissions(shotsPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(ended, qPrintable(m_recorder->text()));

    const QStringList errors = m_recorder->errors();
    if (error.isEmpty()) {
        QVERIFY2(errors.isEmpty(), qPrintable(m_recorder->text()));
        QCOMPARE(m_recorder->finished, 1);
    } else {
        QVERIFY2(!errors.isEmpty() && errors.first() == QStringLiteral("error: ") + QString(error).replace(QLatin1String("%1"), folderPath),
                 qPrintable(m_recorder->text()));
    }
    const TwObjectImagePtr cell = m_project->imageAt(0);
    const bool aborted = stored.isEmpty() || (!error.isEmpty() && !error.startsWith(QLatin1String("Error in the file-name pattern")));
    QCOMPARE(m_recorder->aborted, aborted ? 1 : 0);
    if (aborted) {
        // Nothing advanced; the cell keeps what it had.
        QCOMPARE(m_sequence->downloadPosition().column, 0);
        QCOMPARE(m_sequence->state(), Sequence::Aborted);
        QCOMPARE(cell->fileName(), earlierCell == 0 ? earlierPath : QString());
    } else {
        QCOMPARE(cell->fileName(), shotsPath + QLatin1Char('/') + stored);
        const QString cameraName = names.isEmpty() ? QStringLiteral("DSC_0001.JPG") : names.first();
        QCOMPARE(readFile(cell->fileName()), m_camera->picture(cameraName));
    }
    // The earlier picture stays byte for byte, and nothing lies beside the folder or half-written in it.
    if (!earlierPath.isEmpty())
        QCOMPARE(readFile(earlierPath), earlierBytes);
    QStringList expectedFiles;
    if (earlierName.startsWith(QLatin1String("shots/")))
        expectedFiles << earlierName.mid(6);
    if (!aborted && !expectedFiles.contains(stored))
        expectedFiles << stored;
    QStringList files;
    QDirIterator it(shotsPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(shotsPath).relativeFilePath(it.next());
    files.sort();
    expectedFiles.sort();
    QCOMPARE(files, expectedFiles);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("outside.jpg"))));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("evil.jpg"))));
    if (stored == QLatin1String("DSC_0001_1.JPG"))
        QVERIFY(m_recorder->lines.contains(QStringLiteral("message: '%1' belongs to another image; the picture is stored as '%2'.")
                                               .arg(earlierPath, cell->fileName())));
}

void TestSequence::relativeDownloadFolderHoldsEveryPicture_data()
{
    QTest::addColumn<QString>("cycle");           // "run" or "quick shoot"
    QTest::addColumn<Sequence::ImageSource>("source");
    QTest::addColumn<Sequence::FolderMode>("mode");
    QTest::addColumn<QString>("projectFile");     // below the working folder; empty for none
    QTest::addColumn<QString>("folder");          // where every picture goes, below the working folder

    using S = Sequence::ImageSource;
    using M = Sequence::FolderMode;
    QTest::newRow("camera pictures") << "run" << S::Camera << M::Link << "" << "shots";
    QTest::newRow("quick shoot") << "quick shoot" << S::Camera << M::Link << "" << "shots";
    QTest::newRow("watched files copied") << "run" << S::WatchedFolder << M::Copy << "" << "shots";
    QTest::newRow("watched files moved") << "run" << S::WatchedFolder << M::Move << "" << "shots";
    QTest::newRow("project with a file") << "run" << S::Camera << M::Link << "saved/object.rtvr" << "saved/shots";
}

// A relative download folder lies below the project file's folder, or below the working folder
// for a project without a file. The first picture stored makes its folder the base path of a
// project of individual images without a file: the pictures after it still go into the same
// folder, not into one below it.
void TestSequence::relativeDownloadFolderHoldsEveryPicture()
{
    QFETCH(QString, cycle);
    QFETCH(Sequence::ImageSource, source);
    QFETCH(Sequence::FolderMode, mode);
    QFETCH(QString, projectFile);
    QFETCH(QString, folder);

    const QString working = QDir::currentPath();
    const auto restore = qScopeGuard([working] { QDir::setCurrent(working); });
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // As the system names the working folder.
    const QDir base(QDir::currentPath());
    constexpr int cells = 3;
    make(cells);
    QString watched;
    if (source == Sequence::ImageSource::WatchedFolder) {
        watched = watchIncoming(mode);
        QVERIFY(!watched.isEmpty());
    }
    if (!projectFile.isEmpty())
        m_project->setProjectFile(base.filePath(projectFile));
    m_sequence->downloadFolder = QStringLiteral("shots");

    QList<QByteArray> written;
    if (cycle == QLatin1String("quick shoot")) {
        m_sequence->quickShootPolls = 20;
        // The camera fires at every cell the table passes, not where it stops past the last.
        connect(&m_table->host, &TwTurntableControl::currentTableChanged, this, [this](int column, int, int) {
            if (column < m_project->columns())
                m_camera->device.capture();
        });
        m_sequence->quickShoot();
    } else {
        m_sequence->start();
    }
    for (int column = 0; !watched.isEmpty() && column < cells; ++column) {
        QTRY_VERIFY_WITH_TIMEOUT(m_sequence->state() == Sequence::DownloadImage
                                     && m_sequence->downloadPosition().column == column,
                                 kRunTimeout);
        written << m_camera->device.makePicture(30.0 * column, 64, 48);
        QVERIFY(writeFile(watched + QStringLiteral("/pic_%1.jpg").arg(column), written.last()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_project->imageAt(column)->isEmpty(), kRunTimeout);
    }
    QVERIFY2(waitForEnd(), qPrintable(m_recorder->text()));
    QCOMPARE(m_recorder->finished, 1);
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));

    const QString expected = base.filePath(folder);
    QStringList names;
    for (int column = 0; column < cells; ++column) {
        const QString file = m_project->imageAt(column)->fileName();
        QCOMPARE(QFileInfo(file).path(), expected);
        names << QFileInfo(file).fileName();
        const QByteArray bytes = watched.isEmpty() ? m_camera->picture(names.last()) : written.at(column);
        QVERIFY2(!bytes.isEmpty() && readFile(file) == bytes, qPrintable(file));
    }
    QCOMPARE(QDir(expected).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), names);
    QVERIFY(!QFileInfo::exists(expected + QStringLiteral("/shots")));
}

void TestSequence::sequenceInputReplacesTheCellsOwnFile()
{
    makeSequenceInput(1);
    if (QTest::currentTestFailed())
        return;
    const QString own = m_dir->filePath(QStringLiteral("seq_0.jpg"));
    QVERIFY(writeFile(own, "old frame"));
    m_project->imageAt(0)->setFileName(own);
    // No download folder is needed: the picture replaces the cell's own file.
    m_sequence->start();
    QVERIFY(waitForEnd());
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QCOMPARE(m_project->imageAt(0)->fileName(), own);
    QCOMPARE(readFile(own), m_camera->picture(QStringLiteral("DSC_0001.JPG")));
}

void TestSequence::sequenceInputAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("cycle");   // "run", "quick shoot", "reshoot" or "single step"
    QTest::addColumn<bool>("replace");
    QTest::newRow("run, kept") << "run" << false;
    QTest::newRow("run, replaced") << "run" << true;
    QTest::newRow("quick shoot, kept") << "quick shoot" << false;
    QTest::newRow("reshoot, kept") << "reshoot" << false;
    QTest::newRow("reshoot, replaced") << "reshoot" << true;
    QTest::newRow("single step, kept") << "single step" << false;
}

// Before a cycle replaces an image sequence's existing files it asks once, with the files that
// exist among those it will replace; kept, nothing is written and the cycle ends aborted.
void TestSequence::sequenceInputAsksBeforeReplacing()
{
    QFETCH(QString, cycle);
    QFETCH(bool, replace);
    makeSequenceInput(2);
    if (QTest::currentTestFailed())
        return;
    const QString first = m_dir->filePath(QStringLiteral("seq_0.jpg"));
    const QString second = m_dir->filePath(QStringLiteral("seq_1.jpg"));
    QVERIFY(writeFile(first, "old frame"));
    m_project->imageAt(0)->setFileName(first);
    m_project->imageAt(1)->setFileName(second);   // not there yet: not asked about
    QList<QStringList> asked;
    m_sequence->confirmReplacing = [&](const QStringList& files) {
        asked << files;
        return replace;
    };
    beginCycle(cycle);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first(), QStringList {first});
    if (replace) {
        QTRY_VERIFY_WITH_TIMEOUT(readFile(first) != "old frame", kRunTimeout);
        QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
        QCOMPARE(m_recorder->aborted, 0);
    } else {
        QVERIFY(m_sequence->isStopped());
        QCOMPARE(m_sequence->state(), TwTurntableSequence::Aborted);
        QCOMPARE(m_recorder->aborted, 1);
        QCOMPARE(m_recorder->finished, 0);
        QVERIFY(m_recorder->lines.contains(QStringLiteral("message: The existing pictures are kept: the capture does not start.")));
        QCOMPARE(readFile(first), QByteArray("old frame"));
        QVERIFY(!QFileInfo::exists(second));
    }
}

QByteArray TestSequence::dropWhenWaiting(const QString& watched, const QString& name)
{
    if (!QTest::qWaitFor([this] { return m_sequence->state() == Sequence::DownloadImage; }, kRunTimeout))
        return QByteArray();
    const QByteArray bytes = m_camera->device.makePicture(45.0, 64, 48);
    const QString beside = m_dir->filePath(name);
    if (!writeFile(beside, bytes) || !QFile::rename(beside, watched + QLatin1Char('/') + name))
        return QByteArray();
    return bytes;
}

void TestSequence::otherFilesAreKeptUnlessAgreed_data()
{
    QTest::addColumn<QString>("source");   // "camera"; "copy" or "move": from a watched folder
    QTest::addColumn<QString>("cycle");    // "run", "quick shoot", "reshoot" or "single step"
    QTest::addColumn<bool>("rename");      // named 'image_' + column + '.jpg'
    QTest::addColumn<bool>("own");         // the file is cell 0's own already
    QTest::addColumn<int>("answer");       // -1: no question can be asked; 0: declined; 1: replaced
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("stored");   // cell 0's file in the folder afterwards; empty: aborted

    QTest::newRow("renamed, nobody to ask") << "camera" << "run" << true << false << -1 << false << "image_0_1.jpg";
    QTest::newRow("renamed, declined") << "camera" << "run" << true << false << 0 << true << "";
    QTest::newRow("renamed, replaced") << "camera" << "run" << true << false << 1 << true << "image_0.jpg";
    QTest::newRow("the camera's name") << "camera" << "run" << false << false << 1 << false << "DSC_0001_1.JPG";
    QTest::newRow("quick shoot, declined") << "camera" << "quick shoot" << true << false << 0 << true << "";
    QTest::newRow("reshoot, declined") << "camera" << "reshoot" << true << false << 0 << true << "";
    QTest::newRow("single step, declined") << "camera" << "single step" << true << false << 0 << true << "";
    QTest::newRow("reshoot of the cell's own file") << "camera" << "reshoot" << true << true << 1 << false << "image_0.jpg";
    QTest::newRow("copied, renamed, declined") << "copy" << "run" << true << false << 0 << true << "";
    QTest::newRow("copied, renamed, replaced") << "copy" << "run" << true << false << 1 << true << "image_0.jpg";
    QTest::newRow("copied under its own name") << "copy" << "run" << false << false << 1 << false << "shot_1.jpg";
    QTest::newRow("moved, renamed, nobody to ask") << "move" << "run" << true << false << -1 << false << "image_0_1.jpg";
    QTest::newRow("moved under its own name") << "move" << "run" << false << false << -1 << false << "shot_1.jpg";
}

// A file in the folder that none of the project's images refers to (an earlier project's picture)
// is replaced only when the user agreed before the cycle; names known only when the picture comes,
// and every name when nobody can be asked, give the picture a free name beside it. A cell's own
// file is replaced without a question.
void TestSequence::otherFilesAreKeptUnlessAgreed()
{
    QFETCH(QString, source);
    QFETCH(QString, cycle);
    QFETCH(bool, rename);
    QFETCH(bool, own);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, stored);
    make(1);
    QString watched;
    if (source != QLatin1String("camera")) {
        watched = watchIncoming(source == QLatin1String("copy") ? Sequence::FolderMode::Copy : Sequence::FolderMode::Move);
        QVERIFY(!watched.isEmpty());
    }
    m_sequence->renameImages = rename;
    m_sequence->setRenamePattern(QStringLiteral("'image_' + column + '.jpg'"));
    const QString name = rename ? QStringLiteral("image_0.jpg")
                                : source == QLatin1String("camera") ? QStringLiteral("DSC_0001.JPG") : QStringLiteral("shot.jpg");
    const QString users = shots() + QLatin1Char('/') + name;
    const QByteArray usersBytes = "the user's picture of an earlier project";
    QVERIFY(QDir().mkpath(shots()));
    QVERIFY(writeFile(users, usersBytes));
    if (own)
        m_project->imageAt(0)->setFileName(users);
    QList<QStringList> questions;
    if (answer >= 0) {
        m_sequence->confirmReplacingOtherFiles = [&](const QStringList& files) {
            questions << files;
            return answer == 1;
        };
    }

    beginCycle(cycle);
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(questions.first(), QStringList {users});
    QByteArray picture;
    if (!watched.isEmpty() && !stored.isEmpty()) {
        picture = dropWhenWaiting(watched, QStringLiteral("shot.jpg"));
        QVERIFY2(!picture.isEmpty(), qPrintable(m_recorder->text()));
    }
    QVERIFY2(waitForCycleEnd(), qPrintable(m_recorder->text()));

    const TwObjectImagePtr cell = m_project->imageAt(0);
    if (stored.isEmpty()) {
        QCOMPARE(m_recorder->aborted, 1);
        QCOMPARE(m_sequence->state(), Sequence::Aborted);
        QVERIFY(m_recorder->lines.contains(QStringLiteral("message: The existing pictures are kept: the capture does not start.")));
        QCOMPARE(readFile(users), usersBytes);
        QVERIFY(cell->isEmpty());
        QCOMPARE(QDir(shots()).entryList(QDir::Files | QDir::Hidden), QStringList {name});
        return;
    }
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    const QString path = shots() + QLatin1Char('/') + stored;
    QCOMPARE(cell->fileName(), path);
    if (source == QLatin1String("camera"))
        picture = m_camera->picture(QStringLiteral("DSC_0001.JPG"));
    QCOMPARE(readFile(path), picture);
    if (path == users)
        return;
    QCOMPARE(readFile(users), usersBytes);
    const QString said = QStringLiteral("message: '%1' is there already and belongs to none of the project's images; it is kept, "
                                        "and the picture is stored as '%2'.")
                             .arg(users, path);
    QVERIFY2(m_recorder->lines.contains(said), qPrintable(m_recorder->text()));
}

void TestSequence::storedPicturesMarkTheProjectModified_data()
{
    QTest::addColumn<QString>("project");   // "images", or "sequence": pictures replace the cells' own files
    QTest::addColumn<QString>("source");    // "camera", "link", "copy" or "move"
    QTest::addColumn<bool>("reshoot");      // cell 0 captured again into its own file
    for (const char* project : {"images", "sequence"}) {
        for (const char* source : {"camera", "link", "copy", "move"})
            QTest::addRow("%s, %s", project, source) << project << source << false;
    }
    QTest::newRow("images, camera, reshoot") << "images" << "camera" << true;
    QTest::newRow("images, copy, reshoot") << "images" << "copy" << true;
}

// A saved project is modified once a capture pointed a cell at a picture, by the time the project
// says its images changed (the project window's title follows that signal), whether or not the
// project's document shows it: an image sequence's file names are its pattern's, and a picture
// replaced in its own file keeps its name.
void TestSequence::storedPicturesMarkTheProjectModified()
{
    QFETCH(QString, project);
    QFETCH(QString, source);
    QFETCH(bool, reshoot);
    if (project == QLatin1String("sequence"))
        makeSequenceInput(1);
    else
        make(1);
    QString watched;
    const QMap<QString, Sequence::FolderMode> modes {{QStringLiteral("link"), Sequence::FolderMode::Link},
                                                     {QStringLiteral("copy"), Sequence::FolderMode::Copy},
                                                     {QStringLiteral("move"), Sequence::FolderMode::Move}};
    if (source != QLatin1String("camera")) {
        watched = watchIncoming(modes.value(source));
        QVERIFY(!watched.isEmpty());
    }
    // An image sequence's cell, and a reshot cell, hold a picture under the name the capture gives.
    const QString own = project == QLatin1String("sequence") ? m_dir->filePath(QStringLiteral("seq_0.jpg"))
                                                             : shots() + QStringLiteral("/image_0.jpg");
    if (project == QLatin1String("sequence") || reshoot) {
        QVERIFY(QDir().mkpath(QFileInfo(own).path()));
        QVERIFY(writeFile(own, "earlier picture"));
        m_project->imageAt(0)->setFileName(own);
        m_sequence->renameImages = true;
        m_sequence->setRenamePattern(QStringLiteral("'image_' + column + '.jpg'"));
    }
    QCOMPARE(m_project->save(m_dir->filePath(QStringLiteral("saved.rtvr")), nullptr), 0);
    QVERIFY(!m_project->isModified());
    QList<bool> modifiedWhenUpdated;
    connect(m_project.get(), &TwObjectProject::imagesUpdated, this,
            [&] { modifiedWhenUpdated << m_project->isModified(); });

    if (reshoot)
        m_sequence->reshoot(0, 0, 0);
    else
        m_sequence->start();
    if (!watched.isEmpty())
        QVERIFY2(!dropWhenWaiting(watched, QStringLiteral("shot.jpg")).isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY2(waitForCycleEnd(), qPrintable(m_recorder->text()));
    QVERIFY2(m_recorder->errors().isEmpty(), qPrintable(m_recorder->text()));
    QVERIFY(!m_project->imageAt(0)->isEmpty());
    if (project == QLatin1String("sequence") && source != QLatin1String("link"))
        QCOMPARE(m_project->imageAt(0)->fileName(), own);
    // A picture linked where it is has a name of its own, which only individual images keep.
    const int inputType = project == QLatin1String("sequence") && source != QLatin1String("link") ? 3 : 0;
    QCOMPARE(m_project->inputType(), inputType);
    QVERIFY(!modifiedWhenUpdated.isEmpty());
    QCOMPARE(modifiedWhenUpdated.first(), true);
    QVERIFY(m_project->isModified());
    // Saved again, it is not modified any more; opened again, a project of individual images holds
    // the captured picture (an image sequence's names come from its pattern).
    const QString captured = m_project->imageAt(0)->absoluteFilename();
    QCOMPARE(m_project->save(QString(), nullptr), 0);
    QVERIFY(!m_project->isModified());
    TwObjectProject reopened;
    QCOMPARE(reopened.load(m_dir->filePath(QStringLiteral("saved.rtvr")), nullptr), 0);
    QCOMPARE(reopened.inputType(), inputType);
    if (inputType == 0)
        QCOMPARE(reopened.imageAt(0)->absoluteFilename(), captured);
}

QTEST_MAIN(TestSequence)
#include "tst_sequence.moc"
