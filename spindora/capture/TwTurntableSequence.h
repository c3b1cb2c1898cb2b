// One capture of an object: release the camera, store the picture into the project, turn the
// table one cell further, wait, and again, until every cell of the capture grid has its picture.
// Besides the normal run: a quick shoot (the table turns on while the camera fires), a reshoot of
// one cell, single steps, pause, resume and abort.
//
// A state machine driven by single-shot timers, by the camera driver's signals and by a watched
// folder. Every state change goes through setState: a requested pause turns it into Paused with
// the target remembered for resume, and after abort every state change becomes Aborted. Entry
// actions that call out (the camera trigger, the move, finished()) are posted, so they run from
// the event loop after the current call has returned.
//
// Where a picture goes: the cell startPosition + downloadPosition of the project's grid. The
// download position counts the captured block (the host's counts); the start position says where
// the block lies in the project. A picture is written under the camera's file name (its last
// path component only) or, when renaming is on or the camera gives no usable name, under the
// rename pattern's result, which must stay inside the download folder. An image-sequence project
// (input type 3) replaces the cell's own file, whatever the download folder says; before a run,
// quick shoot, reshoot or single step from idle replaces such files that exist, confirmReplacing
// is asked once (declined: nothing is written and the run ends Aborted). Pictures reach the disk only complete (write to a
// temporary file, checked, then renamed); the cell is pointed at the file only after that, and a
// failed write aborts the run without advancing. A file another cell refers to is never replaced:
// a camera that restarts its numbering gets a free name instead, with a log line. Nor is a file
// that no image of the project refers to (an earlier project's picture in the same folder) unless
// the user agreed: where the names are known before the pictures come (renamed pictures that are
// written), confirmReplacingOtherFiles is asked once before a run, quick shoot, reshoot or single
// step from idle about those that exist (declined: nothing is written and the run ends Aborted);
// any other such file met at write time (a camera's or a watched file's own name, one not there
// when asked, every one without the callback) gives the picture a free name beside it, with a log
// line. A cell's own file is replaced (a reshoot, a run over captured cells), and so is the file a
// watched picture already is (a move within its folder). Every cell a capture points at a file
// marks the project modified, also when the file name stays or the project file cannot hold it
// (an image sequence linked to the watched folder). A reshoot takes
// project coordinates and moves the table to them relative to the start position, so the new
// picture replaces the chosen cell's whatever the start position.
//
// A watched file is taken once it is a whole picture: not empty, its size and time unchanged across
// one file tick, closed after its last write where the folder reports writes (TwWatchedFolder.h; a
// link made into the folder is written by nobody there and needs no close), and read whole by the
// image engine as the project loads it (TwPictureProbe::readWhole); any write starts the wait over.
// The whole read runs on a thread of its own (TwWholePictureReader.h), once per size and time; its
// answer counts only while the file still has the size and time it read, checked again when the
// answer comes and before the file is taken. Copy and Move write the very bytes that were read
// whole (a file changed since then does not replace the cell's picture); a file moved by a rename
// that changed meanwhile is overwritten with them. Only regular files (after links) are looked at:
// a FIFO, socket or device in the folder is passed over without being opened, with a debug line
// (told from one look at the file: one renamed away meanwhile is gone, not one of those, and is
// followed to its new name), and no file is ever opened in a way that can block. Files are taken in
// the order they came, but one that is not whole yet holds up none that came later. A file that
// stays empty or no whole picture for unusableFileTimeout after its last change is reported once
// and passed over, and the cell waits on for the next file. Nothing empty, cut short or unreadable
// replaces a cell's picture in any folder mode, and no empty picture from the camera does. A file
// that comes while the run does not wait for a picture is held until it does, one after the last
// cell is reported ("No current image!") and left where it is, and a failed copy or move aborts the
// run as a failed write does.
//
// Which picture a file is: a file of the watched folder is what it is by its identity
// (TwFileIdentity: device, inode and birth time), never by its name nor by the order of the
// folder's events, which only say when to look. The folder is looked at once per file tick while
// there is anything to look for (and at the first tick after its listing changed), whatever it does
// meanwhile: at each look every pending and known file (taken, passed over, or there before the
// folder was watched) is looked for where its identity is now, and what each name of the folder
// holds is compared with them at once (TwWatchedFiles.h). So a file renamed within the folder is
// the same picture, however many renames, swaps (RENAME_EXCHANGE), renames there and back or
// removals came between two looks: a pending file keeps its place and what the ticks saw under its
// new name; a known one makes its new name known, leaves its old name free for a later file, and
// every cell that points at it follows it (Link). So does a picture stored from it under its name
// (Copy, Move: the watched file's own name, not the pattern's; one stored into the watched folder
// itself is a watched file of its own, whose cells follow it as linked ones): it takes the new name
// in its folder, or a free one beside it as any stored picture, never another image's file or one
// of none; two stored pictures that want each other's names swap them in one step, others wait
// until the name they want is left; a rename that fails is said, and the cell keeps its file. A
// name whose file is gone and that holds another file now is that picture saved again (exiftool
// through a temporary file renamed over it, many editors, one written again in place): a pending
// file moved over it is dropped, the name stays known as the file it holds now (a pending name
// keeps its place), and cells keep pointing at it; a known file moved over another known name takes
// its cells along, as any renamed known file does. Not so where the name's file is no picture of
// the capture there: a file that was in the folder before it was watched is no picture of the run,
// so whatever comes under its name afterwards (written into it, renamed over it, or after it went)
// is a new file; written into it means holding other than it held when the folder was watched, as
// no event of the folder proves that nothing was written (a share's server, a mapping, a name
// outside the folder write without one); and in modes Copy and Move a taken picture whose file counted as gone no longer
// depends on it, so a file that comes under its name then is a new file too (in mode Link the cell
// shows the file by its name, and it is that picture saved again). A name that holds a file known
// under another name that is still there (a hard link) is no new picture; any other name is a new
// file. A whole file that comes and is passed over (a picture saved again, a known file come back, a
// second name, a file while no run wants one) is named in the log once, with why, so that a run
// never waits without a word. Nothing is concluded from a moment that did not hold still: a listing and the look at each
// listed name are two moments, and a file renamed between them (or while the folder is listed) is
// found under neither name. So a pending or known file that a look finds nowhere keeps what it is
// and is looked for again by the next looks, whatever the rest of the folder does: it counts as
// gone only when looks a file tick apart all find it nowhere. A pending one is then said to have
// disappeared and is dropped; a known one is looked for no more, but a file with its identity is
// that picture wherever and whenever a look finds it again (the name it had follows it there, as a
// rename); one passed over is forgotten, so that a file under its name or with its identity later
// is a new file. After the kernel dropped events of the folder (its queue overflowed), no file is
// held back for a close: each is judged by the looks alone until its next event. A whole read
// whose open found no file is no answer about the file: it is read where the next tick's look
// finds it, never at once. In Move mode a taken file leaves the folder, and its name is free for
// the next picture; moved to another file system, or once its file is gone from where it was
// stored, its inode is free for the next file as well (asked when a file with it comes). All of
// this holds alike where the folder gives no events (a network mount); where other machines write
// into the folder (a share), its events hear none of that, so the folder is looked at once per file
// tick while a run awaits pictures. What the files there before the folder was watched held is
// read first: a capture begins only then (setWatchedFolder). A run, quick shoot, single step from
// idle or reshoot asked meanwhile waits in Start, with no event loop of its own, and goes on from
// the reading's end (paused there, from resume); what a quick shoot, step or reshoot asks comes
// then, with its storage checked again (as before the wait), and one that cannot begin then ends
// Aborted. An abort, the application's quit (aboutToQuit: the main loop is over) and the
// sequence's deletion end the wait, and nothing begins after them.
// After an abort, as after Finished, the looks go on while the folder is watched: the cells of the
// pictures taken follow their files, and files that come are let go as outside a run.
//
// Threads: GUI thread only, but for the whole reads of watched files on the reader's thread and the
// looks at the watched folder on theirs (TwWatchedFiles.h), which touch nothing of the sequence and
// are never waited for: the window's thread never waits on the watched folder's file system, and
// deleting the sequence stops them, or lets go one that its file system does not answer. Script
// calls, the quick-shoot wait and the end of newImage process events, so the sequence's own slots
// run nested inside each other; the stopped flag, tested on entry of every slot and after a move,
// makes nested calls after an abort change nothing but the following of the watched files above; an abort, and every run,
// quick shoot or reshoot that begins, stops the pauses and drops the actions posted before (a
// trigger, a move, finished()), so that nothing of an earlier cycle reaches the next one. A reshoot
// is refused while another cycle runs.
// Lifetime: the capture window owns the sequence and replaces it for every run; the project and
// the host are not owned and must outlive it; the camera may go away at any time. A sequence
// deleted by a slot that runs nested inside one of its calls is noticed when the call resumes
// (nothing of it is touched any more), but deleteLater is the way to replace it.
#pragma once

#include "spindora/capture/TwTurntablePosition.h"
#include "spindora/capture/TwWatchedFiles.h"
#include "spindora/image/TwPictureProbe.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QTimer;
class TwCameraControl;
class TwObjectImage;
class TwObjectProject;
class TwTurntableControl;

class TwTurntableSequence : public QObject, private TwWatchedFiles::Capture {
    Q_OBJECT
public:
    enum States {
        Unknown = 0,
        Paused = 1,
        Start = 2,
        QuickShoot = 3,
        CapturingImage = 4,
        DownloadImage = 5,
        CapturePause = 6,
        Moving = 7,
        MovePause = 8,
        Finished = 0x1000,
        Aborted = 0x2000,
    };
    Q_ENUM(States)
    // How the camera is released: by its driver, by the script's exTriggerCamera, by the user.
    enum class TriggerMode { Camera = 0, Turntable = 1, Manual = 2 };
    Q_ENUM(TriggerMode)
    // Where pictures come from: the driver's newImage, new files in the watched folder, nowhere.
    enum class ImageSource { Camera = 0, WatchedFolder = 1, Manual = 2 };
    Q_ENUM(ImageSource)
    // What happens to a watched file: the cell points at it, or it is copied or moved into the
    // download folder.
    enum class FolderMode { Link = 0, Copy = 1, Move = 2 };
    Q_ENUM(FolderMode)

    // camera is a TwCameraControl or null; turntable may be null (a sequence that only passes on
    // test shots through newImage).
    TwTurntableSequence(TwObjectProject* project, QObject* camera, TwTurntableControl* turntable);
    ~TwTurntableSequence() override;

    // Capture settings, set between construction and start.
    TriggerMode triggerMode = TriggerMode::Camera;
    ImageSource imageSource = ImageSource::Camera;
    FolderMode folderMode = FolderMode::Link;
    bool interleavedDownload = false;
    int preTriggerPause = 3000;    // ms, length of Move Pause
    int postTriggerPause = 5000;   // ms, length of Capture Pause
    bool renameImages = false;
    QString downloadFolder;        // native or "/" separators
    // folder as the pictures of a capture go into it: absolute, "/" separators, the project's
    // placeholders expanded; empty for none. A relative folder lies below the project file's
    // folder or, without a project file, below the working folder, which stands in for the
    // project's; project may be null.
    static QString absoluteDownloadFolder(const QString& folder, const TwObjectProject* project);
    // Asked once before a run, quick shoot, reshoot or single step from idle would replace
    // pictures that exist (an image-sequence project stores each picture in place of its cell's
    // own file), with those files; false keeps them: nothing is written and the sequence ends
    // Aborted. Without it the pictures are replaced. May open a modal question.
    std::function<bool(const QStringList& files)> confirmReplacing;
    // Asked once before a run, quick shoot, reshoot or single step from idle would write renamed
    // pictures over files that exist and that no image of the project refers to, with those files
    // (absolute, sorted); true lets the capture replace them, false keeps them: nothing is written
    // and the sequence ends Aborted. Without it such files are never replaced: the pictures get
    // free names. May open a modal question.
    std::function<bool(const QStringList& files)> confirmReplacingOtherFiles;

    // The pace of the looks at the watched folder and of the re-checks of files not yet complete;
    // tests shorten it.
    static constexpr int defaultFileTick = 1000;
    int fileTick = defaultFileTick;
    // How long a watched file that is empty or no whole picture may stay unchanged before it is
    // reported and passed over: long enough for a program that creates its file first and fills
    // it after a slow download from the camera; tests shorten it.
    static constexpr int defaultUnusableFileTimeout = 30000;
    int unusableFileTimeout = defaultUnusableFileTimeout;
    // How long the reading of what the files already in the watched folder hold may take before
    // the log says that the capture waits for it; tests shorten it.
    static constexpr int defaultEarlierReadingNotice = 1000;
    int earlierReadingNotice = defaultEarlierReadingNotice;
    // The quick shoot's wait for outstanding pictures: this many polls without a new picture,
    // each pollMs long (about 30 s).
    static constexpr int defaultQuickShootPolls = 3000;
    int quickShootPolls = defaultQuickShootPolls;
    int quickShootPollMs = 10;

    // Counts of the host's position and of the download position (not of the start position).
    void setCounts(int columns, int rows, int states);
    void setStartPosition(int column, int row, int state);
    void setRenamePattern(const QString& pattern) { m_renamePattern = pattern; }
    QString renamePattern() const { return m_renamePattern; }
    // Watches folder from now on; the files already in it are not taken. What they hold is read
    // first, in the background: a run, quick shoot, single step or reshoot that takes watched files
    // begins once it is known (each waits in Start; the log says so where it takes longer than
    // earlierReadingNotice, unless the wait was aborted), so that such a file is judged only
    // against what it held then.
    void setWatchedFolder(const QString& folder);
    QString watchedFolder() const;
    // What the files already in the watched folder hold is read (true without any).
    bool knowsEarlierFiles() const;
    // Off plays a watched folder on a network mount, where no completion events come.
    void setCompletionEvents(bool enabled);
    // Tests only: called with the path of each name of the watched folder just after a look listed
    // it and before it looks at what the name holds (on the looks' thread), so that a test can
    // rename a file at exactly that moment.
    void setBeforeLooking(std::function<void(const QString& path)> hook);
    // Tests only: called on the reader's thread with the path of a file just before a whole read
    // opens it.
    void setBeforeOpening(std::function<void(const QString& path)> hook);
    // Tests only: called on the reader's thread with the path of a file just before a read of what
    // it holds (its sample: the files already in the folder, an earlier file whose times changed)
    // opens it, so that a test can hold that read back or change the file at that moment.
    void setBeforeSampling(std::function<void(const QString& path)> hook);

    // The display name of a state (0: the current one); empty for a value that is no state.
    QString stateName(States s = Unknown) const;

    States state() const { return m_state; }
    // The state resume enters; Unknown for none.
    States nextState() const { return m_nextState; }
    bool isStopped() const { return m_stopped; }
    // A run, quick shoot, single step or reshoot is under way (a paused run too; a reshoot that
    // is over and waits paused with Finished next is not).
    bool isRunning() const;
    bool isPauseRequested() const { return m_pauseRequested; }
    TwObjectProject* project() const { return m_project; }
    TwCameraControl* camera() const;
    TwTurntableControl* turntable() const { return m_turntable; }
    // The cell the next stored picture belongs to, relative to the start position.
    const TwTurntablePosition& downloadPosition() const { return m_downloadPosition; }
    const TwTurntablePosition& startPosition() const { return m_startPosition; }

public slots:
    void reset();
    void start();
    void pause();
    void abort();
    void resume();
    void finish();
    void quickShoot();
    void triggerCamera();
    void moveTable();
    // Captures one cell again, given in project-grid coordinates.
    void reshoot(int column, int row, int state);
    void singleStep();
    void newImageNotify();
    void newImage(QByteArray data, QString fileName);
    void newImageFile(QString path);

protected slots:
    void preTriggerPauseEnded();
    void postTriggerPauseEnded();
    void directoryChanged(const QString& path);
    void slotFileTimer();

signals:
    void debugLog(QString str);
    void errorLog(QString str);
    void messageLog(QString str);
    void stateChanged(TwTurntableSequence::States state);
    void finished();
    // Declared for the capture window; never emitted.
    void paused();
    void aborted();
    // The project cell the next picture will go to.
    void currentImageChanged(int column, int row, int state);
    // The table's cursor after a move.
    void currentTableChanged(int column, int row, int state);
    // knowsEarlierFiles() became true.
    void earlierFilesKnown();
    // Every picture from the camera, with the project cell it was stored into or -1, -1, -1.
    void newImage(QByteArray data, QString fileName, int column, int row, int state);

private:
    void setState(States target);
    // Calls action from the event loop, unless a new cycle began meanwhile (beginCycle).
    void post(void (TwTurntableSequence::*action)());
    // A run, quick shoot or reshoot starts, or an abort ends one: the pauses stop, and actions
    // posted before are dropped.
    void beginCycle();
    void enterState(States target);
    void emitCurrentImage();
    // The run may store pictures: a project, and a folder where one is needed. Says why not.
    bool checkStorage();
    // Whether pictures replace the cells' own files: an image-sequence project whose pictures
    // are written (from the camera, or copied or moved from the watched folder).
    bool storesIntoOwnFiles() const;
    // The project cells of the captured block, by index.
    QVector<int> blockCells() const;
    // Asks confirmReplacing about the existing own files of cells, or confirmReplacingOtherFiles
    // about the files their renamed pictures would replace; true when they are to be kept, after
    // the sequence was aborted (or deleted meanwhile): the caller returns at once.
    bool keepsPictures(const QVector<int>& cells);
    // Whether the names of the pictures are known before they come: renamed pictures that are
    // written (from the camera, or copied or moved), not into an image sequence's own files.
    bool namesKnownBefore() const;
    // The existing files, sorted, that the renamed pictures of cells would replace although no
    // image of the project refers to them.
    QStringList otherFilesReplaced(const QVector<int>& cells) const;
    // The download folder as an absolute path with "/" separators; empty when none is set. A
    // relative one is resolved once for as long as downloadFolder says the same.
    QString downloadFolderPath() const;
    // The text of downloadFolder that downloadFolderPath resolved last, and the folder it gave.
    mutable QString m_resolvedFrom;
    mutable QString m_resolvedFolder;
    // Whether a picture that arrives now belongs to the current cell (not a test shot, not early).
    bool expectsPicture() const;
    // What follows a stored picture.
    void pictureStored();
    // The project cell of the download position, or null with "No current image!" logged.
    TwObjectImage* currentCell();
    // The path a picture for cell goes to under the name the camera or the folder gave it (may
    // be empty); empty after an error that aborted the run. source is the watched file the
    // picture is, which it may replace. *namedAfterGiven says whether the name is the given one
    // (not the pattern's, an image sequence's own file or a made-up one).
    QString targetPath(TwObjectImage* cell, const QString& givenName, const QByteArray& data,
                       const QString& source = QString(), bool* namedAfterGiven = nullptr);
    // The rename pattern's result for the cell; empty after logging its error.
    QString patternName(TwObjectImage* cell);
    // The same without a log line: empty with the reason in *error.
    QString evaluatePattern(const TwObjectImage* cell, QString* error) const;
    // name below the download folder, cleaned; empty when it lies outside.
    QString pathInFolder(const QString& name) const;
    // path, or a free name beside it (with a log line) when another cell than cell refers to path,
    // or a file that no cell refers to is there that the user did not let the capture replace.
    QString freePath(const QString& path, TwObjectImage* cell, const QString& source);
    // The first free name beside path (with the log line); otherCell: another cell than cell
    // refers to path, else a file of none of the images is there.
    QString freePathBeside(const QString& path, TwObjectImage* cell, bool otherCell);
    // Renames a file only to a name where nothing is; false with the reason in *reason.
    static bool renameWithoutReplacing(const QString& from, const QString& to, QString* reason);
    bool isReferencedByOtherCell(const QString& path, const TwObjectImage* cell) const;
    // Whether path is a file of the file system that is none of the project's images.
    bool isOtherFile(const QString& path) const;
    // Points cell at the stored picture's file and marks the project modified.
    void pointCellAt(TwObjectImage* cell, const QString& path);
    void failStorage(const QString& message, const QString& reason = QString());
    bool acceptsWatchedFiles() const;
    // The files already in the watched folder are read: a cycle waiting in Start begins.
    void earlierFilesRead();
    // The cycles that wait in Start for the earlier files, each going on as it would have begun.
    enum class Cycle { Run, QuickShoot, SingleStep, Reshoot };
    // Where pictures come from the watched folder and what its files held is still being read:
    // cycle waits for it in Start and begins from earlierFilesRead, or checkStorage refuses it at
    // once, saying why (true). False: it begins now.
    bool waitsInStart(Cycle cycle);
    // A cycle waits in Start (paused there, or paused once the files were read) and has not begun.
    bool waitsToBegin() const;
    // The cycle that waited in Start begins: a run at once, the others from the event loop
    // (beginWaitedCycle), as they call out.
    void beginStarted();
    void beginWaitedCycle();
    // What each cycle does once it no longer waits for the earlier files; waited: it waited in
    // Start, so that a check that fails now ends it Aborted (refuseBegun), and it goes on after a
    // question only where nothing ended or replaced it meanwhile (changedDuringQuestion).
    void beginQuickShoot(bool waited);
    void beginSingleStep(bool waited);
    void beginReshoot(int column, int row, int state, bool waited);
    void refuseBegun(bool waited);
    bool changedDuringQuestion(bool waited) const;
    // Starts the log's notice that the capture waits for the earlier files, where they are still
    // read and it has not been said yet.
    void armEarlierReadingNotice();
    // The watched files' questions and news (TwWatchedFiles::Capture).
    bool followsFiles() const override;
    bool awaitsPictures() const override;
    int fileTickMs() const override { return fileTick; }
    int unusableFileTimeoutMs() const override { return unusableFileTimeout; }
    // The whole-read options for watched files: as the project loads pictures, with the bytes kept
    // where they are copied or moved.
    TwPictureProbe::WholeReadOptions wholeReadOptions() const override;
    Use useOfWholeFile() const override;
    void takeFile(const QString& path, const TwPictureProbe::WholeRead& whole) override;
    // Says in the error log why a file is not taken; nothing for a picture.
    void reportUnusableFile(const QString& path, TwPictureProbe::Result result, const QString& reason) override;
    void reportDisappeared(const QString& path) override;
    // Says in the log why a file that came is no new picture.
    void reportPassedOver(const QString& path, PassedOver why, const QString& other) override;
    // Says in the log that the watched folder cannot be looked at, and why; and once it can again.
    void reportFolderUnreadable(const QString& why) override;
    void reportFolderReadableAgain() override;
    // The pictures stored under the old names of the moved files take the new ones, and the cells
    // that show them follow.
    void followKnownFiles(QVector<TwWatchedFiles::Move>* moves) override;
    // The bytes of the watched file at path that were read whole, in *whole (no bytes for Link);
    // false, with the reason in the error log, when it is no whole picture (any more). A file the
    // file tick took was read on the reader's thread; any other is read here.
    bool wholePicture(const QString& path, TwPictureProbe::WholeRead* whole);
    // The stored picture *stored named after the watched file from takes the name to, or a free one
    // beside it, in its folder, and the cells that show it follow; *stored is where it is
    // afterwards. False when none shows it or it could not be renamed (said in the log).
    bool followStoredFile(const QString& from, const QString& to, QString* stored);
    // The watched files first and second swapped names: the pictures stored from them under their
    // names (*firstStored, *secondStored) swap them too, in one step, and the cells that show them
    // follow; each is where it is afterwards. False when they could not (said in the log).
    bool exchangeStoredFiles(const QString& first, const QString& second, QString* firstStored, QString* secondStored);
    // The cells that show the file at path.
    QVector<TwObjectImage*> cellsAt(const QString& path) const;
    // False when the sequence was deleted meanwhile.
    bool waitForOutstandingPictures();

    TwObjectProject* m_project;
    QPointer<TwCameraControl> m_camera;
    TwTurntableControl* m_turntable;
    TwTurntablePosition m_downloadPosition;
    TwTurntablePosition m_startPosition;
    States m_state = Unknown;
    States m_nextState = Unknown;
    bool m_pauseRequested = false;
    bool m_stopped = false;
    // Counts the cycles begun (beginCycle); a posted action runs only in its own.
    quint64 m_cycle = 0;
    // The cycle Start begins, and the project cell a reshoot that waits there shoots.
    Cycle m_starting = Cycle::Run;
    struct ProjectCell {
        int column = 0;
        int row = 0;
        int state = 0;
    };
    ProjectCell m_reshootCell;
    bool m_quickShooting = false;
    bool m_reshooting = false;
    bool m_singleStepping = false;
    QString m_renamePattern;
    // The files, cleaned, that confirmReplacingOtherFiles let the current cycle replace.
    QSet<QString> m_replaceable;

    // The files of the watched folder: pending, known, and the pace of the looks.
    TwWatchedFiles* m_files;
    // The whole read of the file the file tick is taking (newImageFile), while it does.
    TwPictureProbe::WholeRead m_taking;
    QString m_takingPath;
    // The two pauses; named, so that tests can see whether one runs.
    QTimer* m_preTriggerTimer;
    QTimer* m_postTriggerTimer;
    // Says in the log that the reading of the earlier files takes long, and whether it did (since
    // the folder was set or the last abort).
    QTimer* m_earlierReadingTimer;
    bool m_earlierReadingSaid = false;
};
