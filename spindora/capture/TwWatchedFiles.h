// The files of the folder a capture watches for pictures, followed by what they are: the pending
// ones (not taken yet, in the order they came) until each is a whole picture the capture takes or
// passes over, and the known ones (taken, passed over, or there before the folder was watched),
// wherever their names go. The capture (TwTurntableSequence) is asked what to do with a whole file
// and told what became of the files through TwWatchedFiles::Capture; the rules are its header's
// ("A watched file is taken once ..." and "Which picture a file is ...").
//
// The pace: the folder is looked at once per file tick, whatever it does meanwhile (one listing,
// then one look at what each listed name holds), and only while there is something to look for:
// a pending file, a known one that a look missed, a change of the listing since the last tick, or,
// where other machines write into the folder unheard (a share: its events hear only what this
// machine does there), a run that awaits pictures. The folder's events only start the ticks, and a
// completion or a whole read's answer only lets a file already read whole be taken at once (its
// name asked again first, as a look would); nothing else looks at the folder or reads a file. A
// tick's work is one look and one check of each pending file the look found, however many files
// the looks miss: what a look concludes about a file depends on that file's own names and
// identity. A file that looks a file tick apart all find nowhere counts as gone (a pending one is
// said to have disappeared and is dropped; a known one is looked for no more), and the identity of a
// known file that went is kept by device and inode, consulted only for names a look finds new. Only
// that of a picture taken or of a file there before the folder was watched, though: a file passed
// over leaves nothing once it went, so that what the looks go through and keep follows the files in
// the folder and the pictures taken, however many other files came and went. A known file's kind
// (Kind) says what a file that comes under its name is: a file there before the folder was watched
// gives its name up to whatever comes under it, or to data written into it (a change of its times
// or attributes alone is no new picture: only a file that holds what it held when the folder was
// watched is one that was only touched; what each held is read before the first look, which waits
// for it, and a capture begins only then), a picture stored elsewhere gives it up once its file
// counted as gone, and a linked picture keeps it. One file is one picture whatever its names: a
// second name (a hard link) is passed over, as is one of a picture the capture moved away, where
// it holds what the picture held and had the file before the move or while the file lives on
// (asked when the name is found: the stored picture is that file, or it has names outside the
// folder); a file in the inode of a moved picture that holds something else is a new file,
// whatever other names it has, and one that holds what it held otherwise is the picture moved back.
//
// What a look asks of the folder's file system (the listing, what each name holds, the samples of
// what files hold) is asked on a thread of its own (TwFolderSurvey, on a reader of the looks'
// own), and the window's thread goes on meanwhile: a share may answer each ask in tens of
// milliseconds, or not at all. The look's passes run once its answer comes, over what it found;
// the next look is asked a file tick after that, or after as long as the last look took where
// that was longer. On a share a look asks what the files waited for hold, then the names never
// seen (a new shot shows as a new name), then as many others as a file tick allows, a few at a
// time, from where the last one stopped; the names not asked keep what the look before found (on
// this machine's own file systems every name is asked at every look). A folder that cannot
// be listed (a share whose server went: "Transport endpoint is not connected", one unmounted
// under the capture, a folder removed) is said once and looked at again at the pace of the looks,
// while nothing is concluded about its files; that it can be read again is said too.
//
// A look is a row of passes over one table of records (Look), each named for what it decides:
// what each name holds, the records of the pending and known files, the names that still hold
// their own files (where an earlier file is judged), files found under other names, known files
// come back, files moved over a name, new names, and the fates applied. An earlier file is judged
// in judgeBefore alone, and whether a file is another name of a known one in secondNameOf alone.
//
// Threads: GUI thread only, but for the whole reads on the reader's thread and the looks' asks on
// theirs (TwWholePictureReader: neither is waited for, and one that its file system does not
// answer is let go when the folder changes or the tracker goes). The capture's calls may process
// events: a look's answer that comes inside one is made once the one under way is over. Lifetime: the capture outlives the tracker (it owns it); a capture that
// deletes the tracker from inside one of its calls is noticed when the call returns.
#pragma once

#include "spindora/capture/TwFolderSurvey.h"
#include "spindora/capture/TwWholePictureReader.h"
#include "spindora/core/TwFileIdentity.h"
#include "spindora/image/TwPictureProbe.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

class QTimer;
class TwWatchedFolder;

class TwWatchedFiles : public QObject {
    Q_OBJECT
public:
    // A known file a look found under a new name (names in the folder), and the picture the
    // capture stored from it under its name (empty for none), which follows it.
    struct Move {
        QString from;
        QString to;
        QString stored;
    };

    // The capture the files are watched for.
    class Capture {
    public:
        // What becomes of a file that is a whole picture now: taken as the next picture, held
        // until the capture wants one, or let go (known from now on, taken by nothing).
        enum class Use { Take, Hold, LetGo };

        // Whether the files are followed at all (pictures come from the watched folder).
        virtual bool followsFiles() const = 0;
        // A run is under way that takes pictures from the folder (paused or not): where other
        // machines write into the folder unheard, it is looked at once per file tick meanwhile.
        virtual bool awaitsPictures() const = 0;
        // The file tick, and how long a file that is empty or no whole picture may stay so.
        virtual int fileTickMs() const = 0;
        virtual int unusableFileTimeoutMs() const = 0;
        virtual TwPictureProbe::WholeReadOptions wholeReadOptions() const = 0;
        virtual Use useOfWholeFile() const = 0;
        // The whole picture at path (known from now on), as the reader's thread read it.
        virtual void takeFile(const QString& path, const TwPictureProbe::WholeRead& whole) = 0;
        // A pending file that is passed over (known from now on), and why.
        virtual void reportUnusableFile(const QString& path, TwPictureProbe::Result result, const QString& reason) = 0;
        // A pending file that looks a file tick apart found nowhere; it is dropped.
        virtual void reportDisappeared(const QString& path) = 0;
        // Known files found under new names, all of them from one look and known under their new
        // names already; each stored is where its picture is afterwards.
        virtual void followKnownFiles(QVector<Move>* moves) = 0;
        // Why a file that came into the folder, or was written there, is no new picture: a known
        // picture saved again (in place, or a file renamed over it), a file passed over saved
        // again, a known file come back after it went, a file there before the folder was watched
        // come back, another name of a known file (a hard link), a whole picture that came while
        // no run wants one, a file there before the folder was watched whose times or attributes
        // changed while it holds what it held then (a touch, a backup tool setting times): all of
        // it compared (BeforeNotWritten), or a file larger than the sample of its size, first and
        // last TwWholePictureReader::kDigestSample bytes that were compared (BeforeSampleUnchanged).
        enum class PassedOver { PictureSavedAgain, PassedOverSavedAgain, CameBack, BeforeCameBack, SecondName, NotInRun,
                                BeforeNotWritten, BeforeSampleUnchanged };
        // Said once per file: the file at path is passed over, and why; other is the name of the
        // known file it is, where that is another.
        virtual void reportPassedOver(const QString& path, PassedOver why, const QString& other) = 0;
        // The watched folder could not be looked at, and why (said once until it can be again);
        // and that it can be again.
        virtual void reportFolderUnreadable(const QString& why) = 0;
        virtual void reportFolderReadableAgain() = 0;

    protected:
        ~Capture() = default;
    };

    TwWatchedFiles(Capture* capture, QObject* parent);
    ~TwWatchedFiles() override;

    // Watches folder from now on (empty: none); the files in it now are known, and nothing else is.
    void setFolder(const QString& folder);
    QString folder() const;
    // Whether path leads to the watched folder, as the first look found it: by its identity, so
    // that nothing of a share's path is asked again but the folder itself.
    bool isWatchedFolder(const QString& path) const;
    // Off plays a folder on a network mount, where no completion events come.
    void setCompletionEvents(bool enabled);
    // Tests only: see TwTurntableSequence::setBeforeLooking, setBeforeOpening and setBeforeSampling.
    void setBeforeLooking(std::function<void(const QString& path)> hook);
    void setBeforeOpening(std::function<void(const QString& path)> hook);
    void setBeforeSampling(std::function<void(const QString& path)> hook);
    // What the files there when the folder was watched held is read (each as the reading found it,
    // whatever its times or attributes did before): the looks begin only then, and so may a capture.
    bool knowsEarlierFiles() const { return m_listed && m_listedReads.isEmpty(); }

    bool hasPendingFiles() const { return !m_pendingFiles.isEmpty(); }
    // A file read whole and waiting for the capture is taken at once rather than at the next tick.
    void takeSoon();

    // What the capture did with a file it took, by its name in the folder: the picture it stored
    // under the file's name (empty: none named after it), which follows the file's renames (a file
    // it says nothing of was passed over); a file moved away, whose name is free for the next; a
    // file it stored into the folder itself.
    // A linked picture's cells show the file where it is (Link), so a file that comes under its
    // name later is that picture saved again.
    void setStored(const QString& name, const QString& stored, bool linked);
    // Moved away by the capture: its name is free. Where its file lives on (renamed within its file
    // system to storedAt, or with other names left when a copy to another one removed this name),
    // another name of that file in the folder (a hard link) is that picture while it still does;
    // where it does not, its identity is free for a new file (the file system may give its inode to
    // the next one). digest: what the picture holds (TwWholePictureReader::digestOfBytes).
    void forgetKnown(const QString& name, bool fileLivesOn, const QString& storedAt, const QByteArray& digest);
    void addKnown(const QString& name, const TwFileIdentity& identity);
    // Tests only: the records the looks go through and keep, for known names and for known files
    // that went.
    int heldRecords() const { return m_known.size() + m_gone.size(); }
    // Tests only: a look was asked and its answer not made yet; and the looks made so far.
    bool isLooking() const { return m_asked != 0 || m_takeAsked != 0 || !m_answerLater.isEmpty(); }
    quint64 looksMade() const { return m_looks; }
    // The reads of what the files there before the folder was watched held that are still to come
    // (0 before the folder was listed).
    int listedReadsWaiting() const { return m_listedReads.size(); }

public slots:
    // The file tick: one look at the folder, then each pending file is checked.
    void tick();
    // The folder's listing changed: the next tick is started, at the pace of the looks.
    void folderChanged();
    // The capture's run began, went on or ended (awaitsPictures).
    void runChanged();

signals:
    // knowsEarlierFiles() became true.
    void earlierFilesKnown();

private:
    // Looks found a file nowhere, in a row.
    struct Misses {
        int looks = 0;
        qint64 since = -1;  // m_clock's time of the first of them
    };
    // What a known file is to the capture, from the least to the most it holds on to: passed over
    // (taken as no picture, or let go outside a run), there before the folder was watched, the
    // source of a picture stored elsewhere (Copy, Move), a picture the cells show where it is (Link,
    // or one the capture stored into the folder itself).
    enum class Kind { PassedOver, Before, Picture, Linked };
    // What the ticks saw of a file not taken yet.
    struct PendingFile {
        TwFileIdentity identity;  // when listed, then at the last look
        qint64 size = -1;         // after links, at the last tick; -1 before the first
        QDateTime modified;
        QElapsedTimer unchanged;  // since size or time last changed
        quint64 seenAtLook = 0;   // the look whose tick last saw it change (or a read find no file): a
                                  // later one must see it unchanged before it is read
        quint64 reading = 0;      // the whole read asked for at this size and time; 0 for none
        bool checked = false;     // read whole at this size and time
        TwPictureProbe::WholeRead check;
        Misses missed;
        bool gone = false;        // found nowhere by looks a file tick apart
    };
    // A file of the folder that is no longer pending, by its name there.
    struct KnownFile {
        TwFileIdentity identity;  // the file the name held at the last look that found it; none once it went
        QString stored;           // the picture the capture stored from it under its name
        Misses missed;
        Kind kind = Kind::Before;
    };
    // Whether data was written into a file there before the folder was watched, whose name holds it:
    // only then is it a new picture. The folder's event of a write proves one, but no event proves
    // none (a share written by another machine, a shared mapping, a name outside the folder are
    // written without one): a file of another size than then is written into, and one whose times
    // changed is compared with what it held when the folder was watched, whatever became of its
    // attributes meanwhile. Only one that holds the same is not written into (NotWritten, or
    // SampleUnchanged where the sample compared is not all of it).
    enum class Verdict { Unchanged, Written, NotWritten, SampleUnchanged, Undecided };
    struct Judging {
        TwFileIdentity seen;         // at the look that last saw it change
        qint64 seenAt = 0;           // m_clock's time of that look
        quint64 digesting = 0;       // the content read asked for; 0 for none
        TwFileIdentity askedFor;     // the file as the look found it when that read was asked
        qint64 askedAt = 0;          // m_clock's time of the ask
        TwFileIdentity contentAt;    // the file as the last content read found it
        qint64 contentAskedAt = 0;   // m_clock's time that read was asked
        QByteArray content;
        bool unreadable = false;     // the last content read could not open it
    };
    // What a file there before the folder was watched held when the capture began: as the read
    // before the first look found it.
    struct BeforeContent {
        TwFileIdentity identity;
        QByteArray digest;
    };
    // The one judgement of a file there before the folder was watched whose name holds it now (an
    // inode used again under its name included): dataWritten, the folder's events saw data written
    // into it; changed, its size or modification time changed since the last look.
    Verdict judgeBefore(const QString& name, const TwFileIdentity& now, bool changed, bool dataWritten);
    void dropJudging(const QString& name);
    // Whether another file under the name of a known file whose file the look does not find there
    // is a new file, rather than that file saved again: for a file there before the folder was
    // watched, which is no picture of the capture; for the source of a stored picture once its file
    // counted as gone, as the stored picture no longer depends on it. A linked picture's cells follow
    // its name, and a file passed over that did not count as gone yet is saved again.
    static bool newFileReplaces(const KnownFile& known);
    // A known file that went, by device and inode: a name that holds it again is that file.
    struct GoneFile {
        TwFileIdentity identity;
        QString name;  // its known name when it went
        Kind kind;
        bool movedAway = false;  // by the capture (Move), its file living on then: a name that holds it is another
                                 // name of that picture while it still does (livesOn)
        QString storedAt;        // moved away: where the capture stored it
        QByteArray digest;       // moved away: what it held (TwWholePictureReader::digestOfBytes)
    };
    // What a look tells the capture about a file passed over, once it is done.
    struct Told {
        QString path;
        Capture::PassedOver why;
        QString other;  // the known file's path, where that is another
    };
    using InodeKey = QPair<quint64, quint64>;
    static InodeKey keyOf(const TwFileIdentity& identity) { return qMakePair(identity.device, identity.inode); }

    // New readers for the whole reads and for the looks; those there before are let go.
    void makeWorkers();
    // Asks the next look at the folder of the looks' reader (its events read first, so that the
    // marks of the names it asks are those of their latest writes).
    void askLook();
    // A look's answer: the folder's first listing, or a look the tick's checks follow.
    void lookAnswered(const TwFolderSurvey::Answer& survey);
    // The folder as the first look found it: its files are known, and what each holds is read.
    void listEarlierFiles(const TwFolderSurvey::Answer& survey);
    // Whether the look could see the folder; says when it could not, and when it can again.
    bool folderReadable(const TwFolderSurvey::Answer& survey);
    // The tick's checks after a look (looked), or the take of the files read whole once the names
    // they had were asked again (TwFolderSurvey::Request::firstOnly).
    void check(const TwFolderSurvey::Answer& survey, bool looked);
    // Asks whether the files read whole are still what was read, to take them at once.
    void askTake();
    // What a look under way, or one answered and not made yet, found is the folder as it was
    // before the capture took a file (and moved it away, in Move): it is asked anew.
    void lookAgainAfterTake();
    // One look at the folder, as survey found it: each pending and known file is found by what it
    // is, wherever its name is now, and names that hold none of them are new files, a known file
    // that went and came back, or a pending or known file saved again under its own name. The
    // passes below, in their order. False where the folder could not be looked at.
    bool look(const TwFolderSurvey::Answer& survey);

    // What a look decided of a pending or known file (Record::fate). Replaced: a known file whose
    // name holds a new file now, which is pending under it; the known file, wherever it is, is one
    // that went.
    enum class Fate { Stays, Moves, Gone, Merged, Replaced };
    // A pending or known file at a look: every pending file in its place, then every known one.
    struct Record {
        QString name;
        bool pending;
        int place;
        TwFileIdentity identity;  // before the look; once found, as it found it
        Fate fate = Fate::Gone;
        QString now;              // the name it has now (Stays, Moves)
        int into = -1;            // Merged: the record it went into
    };
    // The table the passes of one look share (TwWatchedFiles.cpp).
    struct Look;
    // What each name of the folder holds now: as the look found it, or as the one before did
    // where this one did not ask; what the folder's events marked is bound to it.
    void listNames(Look& look, const TwFolderSurvey::Answer& survey);
    // The records of the pending and known files, as the looks before left them.
    void gatherRecords(Look& look) const;
    // The records whose names still hold their files claim them; a file there before the folder was
    // watched is judged (judgeBefore) and gives its name up where data was written into it.
    void claimOwnNames(Look& look);
    // The records found under another name (renamed), and two records met in one file.
    void findRenamedFiles(Look& look) const;
    // The known files that went come back under names no record claimed.
    void findComeBack(Look& look);
    // The records moved over the name of one whose file is gone: that file saved again, or a new
    // file under an earlier file's name.
    void settleMovesOverNames(Look& look);
    // The names that hold no record's file: a file saved again in place, another name of a known
    // file, or a new file.
    void findNewNames(Look& look);
    // The pending and known files as the look found them, and the new ones pending.
    void applyFates(Look& look);
    // The capture told of the known files' renames and of the files passed over, last: its calls
    // may process events, or delete the tracker.
    void tellCapture(Look& look);
    // The one answer to whether the file under name (holding identity) is another name of a file
    // known already (a hard link): the record whose file it is, under another name at this look
    // (Stays or Moves), or a picture the capture moved away whose file this is (it holds what the
    // picture held) and that lives on or had this name before it was moved away. Its name in the
    // folder (pending: a file not taken yet, of which nothing is said), or none.
    struct FirstName {
        QString name;
        bool pending = false;
    };
    FirstName secondNameOf(const Look& look, const QString& name, const TwFileIdentity& identity) const;
    // Whether the file of a picture the capture moved away, which a name in the folder holds now
    // (identity as the look found it), lives on besides: the stored picture is it, or it has names
    // outside the folder. Else that name is the file's only one: the picture moved back, or a new
    // file in the inode the picture's file left.
    bool livesOn(const Look& look, const QString& name, const GoneFile& gone, const TwFileIdentity& identity) const;
    // Whether the file under name holds what the picture the capture moved away held (asked by the
    // look, as the inode is that picture's); false where the look did not ask.
    static bool holdsPicture(const Look& look, const QString& name, const GoneFile& gone);
    // Whether the pace of the looks is kept without news from the folder: a run awaits pictures
    // from a folder that other machines write into unheard.
    bool looksByItself() const;
    // The capture is told once about the file under name while the name holds a file.
    void tell(Look& look, const QString& name, Capture::PassedOver why, const QString& other);
    // Why a known file saved again is passed over.
    Capture::PassedOver savedAgain(const QString& name) const;
    // Two records met in one: under the name of the one that keeps it, in the earlier place.
    static void merge(Look& look, int from, int into);
    void wholeReadAnswered(const TwWholePictureReader::Answer& answer);
    void digestAnswered(const TwWholePictureReader::Digest& digest);
    void dropPendingFile(const QString& path);
    // The pending file at path is done with: its name is known from now on, as the file it holds.
    void settleFile(const QString& path);
    // Starts the next tick, at the pace of the looks (a file tick after the last one, or as long as
    // it took where that was longer), unless one is due already.
    void startTick();
    // The same where there is something to look for (never before the earlier files are known).
    void scheduleTick();
    // A content read of a file listed when the folder was watched answered.
    void listedReadAnswered(const TwWholePictureReader::Digest& digest);
    // What every file listed when the folder was watched held is known: the looks begin.
    void earlierFilesRead();
    // Whether a look missed a file that counts as gone now (and counts the miss).
    bool missedFor(Misses* missed) const;

    Capture* m_capture;
    TwWatchedFolder* m_watcher;
    TwWholePictureReader* m_reader;
    // The looks' asks, on a thread of their own: a look never waits behind a read.
    TwWholePictureReader* m_looker;
    quint64 m_asked = 0;           // the look asked for and not answered yet; 0 for none
    quint64 m_takeAsked = 0;       // the same for a take (askTake)
    bool m_takeAfter = false;      // another take was asked for while one was under way
    bool m_lookAfter = false;      // a tick came while the look was under way: one more is owed
    quint64 m_lookBeforeTake = 0;  // the look under way when the capture took a file: made anew
    quint64 m_askedAfterRead = 0;  // the folder's event reads before it was asked
    qint64 m_lastLookMs = 0;       // what the last look took
    // The first look found the folder's files (knowsEarlierFiles waits for it too).
    bool m_listed = true;
    // What each name of the folder held at the last look that asked it, for the names the last
    // look found there; the sweep of the names goes on after sweptTo.
    QHash<QString, TwFolderSurvey::Name> m_held;
    QString m_sweptTo;
    // The folder as the first look found it: another one under its path (a share unmounted) is
    // no look at it.
    TwFileIdentity m_folderIdentity;
    // Other machines may write into it: not every file system beneath it is this machine's own.
    // Asked by every look.
    bool m_shared = false;
    // Why the folder could not be looked at, as said; empty while it can.
    QString m_unreadable;
    // The answers of looks (true) and takes that came while a check was under way, made once it
    // is over.
    QVector<QPair<bool, TwFolderSurvey::Answer>> m_answerLater;
    QTimer* m_fileTimer;
    QTimer* m_takeTimer;
    QElapsedTimer m_clock;      // since the tracker was made
    QElapsedTimer m_sinceLook;  // since the last tick with a look ended; invalid before the first
    quint64 m_looks = 0;
    int m_knownMissed = 0;      // known files the last look missed, not gone yet
    bool m_checking = false;
    std::function<void(const QString& path)> m_beforeLooking;  // called on the looks' thread
    std::function<void(const QString& path)> m_beforeOpening;  // on the reader's
    std::function<void(const QString& path)> m_beforeSampling;  // on the reader's
    // In the order they came.
    QVector<QString> m_pendingFiles;
    QHash<QString, PendingFile> m_pendingState;
    QHash<QString, KnownFile> m_known;
    QHash<InodeKey, GoneFile> m_gone;
    // The names of the folder whose files the capture was told about (reportPassedOver), while the
    // looks find them there.
    QSet<QString> m_told;
    // Files there before the folder was watched whose times changed, by name, until it is known
    // whether data was written into them.
    QHash<QString, Judging> m_judging;
    // What each file there before the folder was watched held then, by device and inode, and the
    // content reads asked for at the watch's start (the file as listed, and the reads asked for it:
    // one that changed while it was read is read again, a few times).
    QHash<InodeKey, BeforeContent> m_beforeContent;
    struct ListedRead {
        QString name;
        TwFileIdentity identity;
        int reads = 1;
    };
    QHash<quint64, ListedRead> m_listedReads;
};
