#include "spindora/capture/TwWatchedFiles.h"

#include "spindora/capture/TwWatchedFolder.h"
#include "spindora/capture/io/CaptureLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Looks in a row that find a file nowhere, a file tick apart from the first to the last, before it
// counts as gone: one look misses a file renamed between its listing and its look at the name.
constexpr int kMissesForGone = 2;

// Reads of what a file there when the folder was watched holds, where each found it changing while
// it was read (written, or given new attributes): then what it held is not known.
constexpr int kListedReads = 3;

// A name the look could not decide about yet (claimed, so that it is taken for nothing): what its
// file holds is asked by the next look.
constexpr int kUndecided = -2;

} // namespace

TwWatchedFiles::TwWatchedFiles(Capture* capture, QObject* parent)
    : QObject(parent)
    , m_capture(capture)
    , m_watcher(new TwWatchedFolder(this))
    , m_reader(nullptr)
    , m_looker(nullptr)
    , m_fileTimer(new QTimer(this))
    , m_takeTimer(new QTimer(this))
{
    m_clock.start();
    // Named, so that tests can count the ticks.
    m_fileTimer->setObjectName(QStringLiteral("fileTick"));
    m_fileTimer->setSingleShot(true);
    connect(m_fileTimer, &QTimer::timeout, this, &TwWatchedFiles::tick);
    m_takeTimer->setSingleShot(true);
    m_takeTimer->setInterval(0);
    connect(m_takeTimer, &QTimer::timeout, this, &TwWatchedFiles::askTake);
    connect(m_watcher, &TwWatchedFolder::directoryChanged, this, &TwWatchedFiles::folderChanged);
    makeWorkers();
    // A file that became complete is taken at once rather than at the next tick. A known file
    // written in place changes nothing of the listing: its close is what says to look at it (a
    // file there before the folder was watched is a new picture now).
    connect(m_watcher, &TwWatchedFolder::fileCompleted, this, [this](const QString& name) {
        if (!m_pendingFiles.isEmpty())
            takeSoon();
        if (m_known.contains(name))
            folderChanged();
    });
}

TwWatchedFiles::~TwWatchedFiles() = default;

void TwWatchedFiles::makeWorkers()
{
    // A read or a look still under way may be one that its file system does not answer: the
    // readers that asked them are let go (never waited for), and new ones ask from now on.
    delete m_reader;
    delete m_looker;
    m_reader = new TwWholePictureReader(this);
    m_looker = new TwWholePictureReader(this);
    m_reader->setBeforeOpen(m_beforeOpening);
    m_reader->setBeforeDigest(m_beforeSampling);
    connect(m_reader, &TwWholePictureReader::answered, this, &TwWatchedFiles::wholeReadAnswered);
    connect(m_reader, &TwWholePictureReader::digested, this, &TwWatchedFiles::digestAnswered);
    connect(m_looker, &TwWholePictureReader::surveyed, this, &TwWatchedFiles::lookAnswered);
}

void TwWatchedFiles::setFolder(const QString& folder)
{
    m_watcher->setFolder(folder);
    m_known.clear();
    m_gone.clear();
    m_told.clear();
    m_judging.clear();
    m_beforeContent.clear();
    m_listedReads.clear();
    m_knownMissed = 0;
    m_pendingFiles.clear();
    m_pendingState.clear();
    m_held.clear();
    m_sweptTo.clear();
    m_answerLater.clear();
    m_folderIdentity = TwFileIdentity();
    m_shared = false;
    m_unreadable.clear();
    m_lastLookMs = 0;
    m_fileTimer->stop();
    m_takeTimer->stop();
    makeWorkers();
    m_asked = 0;
    m_takeAsked = 0;
    m_takeAfter = false;
    m_lookAfter = false;
    m_lookBeforeTake = 0;
    m_listed = folder.isEmpty();
    if (folder.isEmpty())
        return;
    // Listed after the watch was set (listEarlierFiles), off the window's thread.
    askLook();
}

QString TwWatchedFiles::folder() const
{
    return m_watcher->folder();
}

bool TwWatchedFiles::isWatchedFolder(const QString& path) const
{
    if (folder().isEmpty())
        return false;
    // Before the first look, by the path, as the folder was given.
    if (!m_folderIdentity.exists)
        return QDir::cleanPath(QDir(path).absolutePath()) == QDir::cleanPath(QDir(folder()).absolutePath());
    return TwFileIdentity::ofTarget(path).sameInode(m_folderIdentity);
}

void TwWatchedFiles::setCompletionEvents(bool enabled)
{
    m_watcher->setCompletionEvents(enabled);
    m_watcher->setFolder(m_watcher->folder());
}

void TwWatchedFiles::setBeforeLooking(std::function<void(const QString& path)> hook)
{
    m_beforeLooking = std::move(hook);
}

void TwWatchedFiles::setBeforeOpening(std::function<void(const QString& path)> hook)
{
    m_beforeOpening = hook;
    m_reader->setBeforeOpen(std::move(hook));
}

void TwWatchedFiles::setBeforeSampling(std::function<void(const QString& path)> hook)
{
    m_beforeSampling = hook;
    m_reader->setBeforeDigest(std::move(hook));
}

void TwWatchedFiles::takeSoon()
{
    m_takeTimer->start();
}

void TwWatchedFiles::setStored(const QString& name, const QString& stored, bool linked)
{
    const auto known = m_known.find(name);
    if (known == m_known.end())
        return;
    known->stored = stored;
    // A picture stored into the folder under the file's own name is linked already.
    known->kind = linked || known->kind == Kind::Linked ? Kind::Linked : Kind::Picture;
}

void TwWatchedFiles::forgetKnown(const QString& name, bool fileLivesOn, const QString& storedAt, const QByteArray& digest)
{
    const KnownFile known = m_known.take(name);
    dropJudging(name);
    if (known.identity.exists && fileLivesOn)
        m_gone.insert(keyOf(known.identity), GoneFile {known.identity, name, Kind::Picture, true, storedAt, digest});
}

void TwWatchedFiles::addKnown(const QString& name, const TwFileIdentity& identity)
{
    m_known.insert(name, KnownFile {identity, QString(), Misses(), Kind::Linked});
}

bool TwWatchedFiles::newFileReplaces(const KnownFile& known)
{
    switch (known.kind) {
    case Kind::Before:
        return true;
    case Kind::Picture:
        return !known.identity.exists;
    case Kind::PassedOver:
    case Kind::Linked:
        break;
    }
    return false;
}

void TwWatchedFiles::folderChanged()
{
    // The first change after a quiet while is looked at at once; changes while the ticks run are
    // looked at by them, whatever their number.
    if (m_capture->followsFiles() && !folder().isEmpty())
        startTick();
}

void TwWatchedFiles::runChanged()
{
    scheduleTick();
}

bool TwWatchedFiles::looksByItself() const
{
    // A folder that could not be looked at is looked at again while a run waits, whatever it is.
    return !folder().isEmpty() && m_capture->followsFiles() && m_capture->awaitsPictures()
           && (m_shared || !m_unreadable.isEmpty());
}

void TwWatchedFiles::startTick()
{
    if (m_fileTimer->isActive())
        return;
    // Paced by what the looks cost, too: a share that takes longer than a tick to answer one is
    // given as long again before the next.
    const qint64 pace = std::max<qint64>(m_capture->fileTickMs(), m_lastLookMs);
    const qint64 since = m_sinceLook.isValid() ? m_sinceLook.elapsed() : LLONG_MAX;
    m_fileTimer->start(int(std::clamp<qint64>(pace - std::min<qint64>(since, INT_MAX), 0, INT_MAX)));
}

void TwWatchedFiles::scheduleTick()
{
    if (!m_listed) {
        // The first look is asked again at the pace of the looks until the folder can be listed.
        if (m_asked == 0 && !folder().isEmpty())
            startTick();
        return;
    }
    if (!knowsEarlierFiles())
        return;
    if (m_lookAfter || !m_pendingFiles.isEmpty() || m_knownMissed > 0 || !m_judging.isEmpty() || looksByItself())
        startTick();
}

void TwWatchedFiles::dropJudging(const QString& name)
{
    const auto judging = m_judging.find(name);
    if (judging == m_judging.end())
        return;
    if (judging->digesting != 0)
        m_reader->cancel(judging->digesting);
    m_judging.erase(judging);
}

TwWatchedFiles::Verdict TwWatchedFiles::judgeBefore(const QString& name, const TwFileIdentity& now, bool changed,
                                                    bool dataWritten)
{
    // What the file held when the folder was watched: kept by device and inode, for this file only
    // where the inode is not one used again since (told by the birth time where there is one).
    const auto before = m_beforeContent.find(keyOf(now));
    const auto written = [&] {
        dropJudging(name);
        if (before != m_beforeContent.end())
            m_beforeContent.erase(before);
        return Verdict::Written;
    };
    // An event of a write is proof of one.
    if (dataWritten)
        return written();
    auto judging = m_judging.find(name);
    if (judging == m_judging.end()) {
        if (!changed)
            return Verdict::Unchanged;
        judging = m_judging.insert(name, Judging());
        judging->seen = now;
        judging->seenAt = m_clock.elapsed();
    }
    // No event is no proof of none. Without a read of what it held then (unreadable, or changing
    // through every read), or at another size than then, data was written.
    if (before == m_beforeContent.end() || !before->identity.sameInode(now) || now.size != before->identity.size)
        return written();
    if (!judging->seen.sameStamps(now)) {
        judging->seen = now;
        judging->seenAt = m_clock.elapsed();
    }
    // What it holds now against what it held then, whatever became of its attributes meanwhile:
    // any difference is a write. The same is concluded only from a read asked once the file held
    // still for a file tick, as a write gives a file its times before its data.
    const qint64 tick = m_capture->fileTickMs();
    const bool answered = judging->contentAt.sameStamps(now);
    if (answered) {
        // Not to be read now (its permissions): what it holds is not known to be the same.
        if (judging->unreadable || judging->content != before->digest)
            return written();
        if (judging->contentAskedAt - judging->seenAt >= tick) {
            dropJudging(name);
            return TwWholePictureReader::digestCoversWhole(now.size) ? Verdict::NotWritten : Verdict::SampleUnchanged;
        }
    }
    // Read as it is now, on the reader's thread: asked where no read is under way for the file as it
    // is now, and asked again where the last one came before the file held still.
    const bool underWay = judging->digesting != 0 && judging->askedFor.sameStamps(now);
    if (!underWay && (!answered || m_clock.elapsed() - judging->seenAt >= tick)) {
        if (judging->digesting != 0)
            m_reader->cancel(judging->digesting);
        judging->digesting = m_reader->digest(QDir(folder()).filePath(name));
        judging->askedFor = now;
        judging->askedAt = m_clock.elapsed();
    }
    return Verdict::Undecided;
}

void TwWatchedFiles::listedReadAnswered(const TwWholePictureReader::Digest& digest)
{
    ListedRead listed = m_listedReads.take(digest.id);
    const QString path = QDir(folder()).filePath(listed.name);
    if (digest.changing && listed.reads < kListedReads) {
        ++listed.reads;
        m_listedReads.insert(m_reader->digest(path), listed);
        return;
    }
    if (digest.identity.exists) {
        // What it held when the folder began to count: a change before the read (new times or
        // permissions, another name, a write) is the file as it was then. The name's record is the
        // file read, where the name holds it (not through a link).
        m_beforeContent.insert(keyOf(digest.identity), BeforeContent {digest.identity, digest.digest});
        const auto known = m_known.find(listed.name);
        if (known != m_known.end() && known->kind == Kind::Before && digest.named.sameInode(digest.identity))
            known->identity = digest.identity;
    }
    if (knowsEarlierFiles())
        earlierFilesRead();
}

void TwWatchedFiles::earlierFilesRead()
{
    // Events of writes before now are of the files as they were read, or as they were when the
    // capture began: no write of the capture's.
    for (auto known = m_known.cbegin(); known != m_known.cend(); ++known) {
        if (known->kind == Kind::Before)
            m_watcher->forget(known.key());
    }
    qCDebug(lcCapture).noquote() << "The files there before the folder was watched are read: " + folder();
    const QPointer<TwWatchedFiles> alive(this);
    emit earlierFilesKnown();
    if (alive)
        startTick();
}

void TwWatchedFiles::digestAnswered(const TwWholePictureReader::Digest& digest)
{
    if (m_listedReads.contains(digest.id)) {
        listedReadAnswered(digest);
        return;
    }
    for (Judging& judging : m_judging) {
        if (judging.digesting != digest.id)
            continue;
        judging.digesting = 0;
        // A file that could not be opened, as the look that asked found it.
        judging.contentAt = digest.unreadable ? judging.askedFor : digest.identity;
        judging.contentAskedAt = judging.askedAt;
        judging.content = digest.digest;
        judging.unreadable = digest.unreadable;
        startTick();
        return;
    }
}

void TwWatchedFiles::tick()
{
    if (folder().isEmpty())
        return;
    // One look at a time. The one under way may have listed the folder before what this tick
    // came for (an event): another look follows its answer.
    if (m_asked != 0) {
        m_lookAfter = true;
        return;
    }
    if (m_listed && (!m_capture->followsFiles() || !knowsEarlierFiles()))
        return;
    askLook();
}

void TwWatchedFiles::askLook()
{
    m_lookAfter = false;
    TwFolderSurvey::Request request;
    request.folder = folder();
    if (m_listed) {
        request.beforeLooking = m_beforeLooking;
        // The marks of the names the look asks are those of their latest writes (bound to what
        // the look finds there).
        m_watcher->readEvents();
        m_askedAfterRead = m_watcher->eventReads();
        // What the files waited for hold, whatever the look costs: the pending ones, those whose
        // writes the events told and not bound yet, the earlier files judged, and the names that
        // hold the inode of a picture moved away.
        for (const QString& path : qAsConst(m_pendingFiles))
            request.first.insert(QFileInfo(path).fileName());
        for (const QString& name : m_watcher->namesToBind())
            request.first.insert(name);
        for (auto judging = m_judging.cbegin(); judging != m_judging.cend(); ++judging)
            request.first.insert(judging.key());
        for (const GoneFile& gone : qAsConst(m_gone)) {
            if (gone.movedAway)
                request.movedAway.insert(keyOf(gone.identity), gone.storedAt);
        }
        for (auto held = m_held.cbegin(); held != m_held.cend(); ++held) {
            request.known.insert(held.key());
            if (request.movedAway.contains(keyOf(held->identity)))
                request.first.insert(held.key());
        }
        request.sweptTo = m_sweptTo;
        // On a share, the others as a tick allows, from where the last look stopped; on this
        // machine's own file systems, which answer at once, every name at every look.
        request.budgetMs = m_shared ? m_capture->fileTickMs() : -1;
    }
    m_asked = m_looker->survey(request);
}

void TwWatchedFiles::askTake()
{
    if (m_takeAsked != 0) {
        m_takeAfter = true;
        return;
    }
    TwFolderSurvey::Request request;
    request.folder = folder();
    request.firstOnly = true;
    for (const QString& path : qAsConst(m_pendingFiles)) {
        if (m_pendingState.value(path).checked)
            request.first.insert(QFileInfo(path).fileName());
    }
    if (request.first.isEmpty() || folder().isEmpty())
        return;
    m_takeAsked = m_looker->survey(request);
}

void TwWatchedFiles::lookAgainAfterTake()
{
    if (m_asked != 0)
        m_lookBeforeTake = m_asked;
    const auto made = std::remove_if(m_answerLater.begin(), m_answerLater.end(),
                                     [](const QPair<bool, TwFolderSurvey::Answer>& later) { return later.first; });
    if (made != m_answerLater.end() || m_lookBeforeTake != 0)
        m_lookAfter = true;
    m_answerLater.erase(made, m_answerLater.end());
}

void TwWatchedFiles::lookAnswered(const TwFolderSurvey::Answer& survey)
{
    const bool looked = survey.id == m_asked;
    if (!looked && survey.id != m_takeAsked)
        return;
    if (looked) {
        m_asked = 0;
        m_lastLookMs = survey.costMs;
        if (std::exchange(m_lookBeforeTake, 0) == survey.id) {
            m_lookAfter = true;
            if (!m_checking)
                scheduleTick();
            return;
        }
        if (!m_listed) {
            listEarlierFiles(survey);
            return;
        }
    } else {
        m_takeAsked = 0;
        if (std::exchange(m_takeAfter, false))
            takeSoon();
    }
    if (m_checking) {
        // Made once the check under way is over (the capture processes events inside it).
        m_answerLater.append(qMakePair(looked, survey));
        return;
    }
    check(survey, looked);
}

bool TwWatchedFiles::folderReadable(const TwFolderSurvey::Answer& survey)
{
    QString why = survey.error;
    if (why.isEmpty() && m_folderIdentity.exists && !survey.folderIdentity.sameInode(m_folderIdentity))
        why = tr("it is no longer the folder the capture began to watch (a share unmounted, or the folder replaced)");
    if (!why.isEmpty()) {
        qCDebug(lcCapture).noquote() << "The watched folder cannot be looked at: " + folder() + ": " + why;
        if (m_unreadable.isEmpty()) {
            m_unreadable = why;
            m_capture->reportFolderUnreadable(why);
        }
        return false;
    }
    m_shared = !survey.local;
    if (!m_unreadable.isEmpty()) {
        m_unreadable.clear();
        m_capture->reportFolderReadableAgain();
    }
    return true;
}

void TwWatchedFiles::listEarlierFiles(const TwFolderSurvey::Answer& survey)
{
    const QPointer<TwWatchedFiles> alive(this);
    if (!folderReadable(survey)) {
        if (alive)
            scheduleTick();
        return;
    }
    m_folderIdentity = survey.folderIdentity;
    m_listed = true;
    // What each file holds is read on the reader's thread, to tell a file only touched from one
    // written into (no event of a write is no proof of none), before the first look: a change is
    // judged only against what the file held before it.
    const QDir watched(folder());
    for (const QString& name : survey.names) {
        const TwFolderSurvey::Name named = survey.asked.value(name);
        if (!named.listed)
            continue;
        m_held.insert(name, named);
        m_known.insert(name, KnownFile {named.identity, QString(), Misses(), Kind::Before});
        m_listedReads.insert(m_reader->digest(watched.filePath(name)), ListedRead {name, named.identity});
    }
    if (m_listedReads.isEmpty())
        earlierFilesRead();
}

void TwWatchedFiles::dropPendingFile(const QString& path)
{
    m_pendingFiles.removeAll(path);
    m_pendingState.remove(path);
    m_watcher->forget(QFileInfo(path).fileName());
}

void TwWatchedFiles::settleFile(const QString& path)
{
    // What the last look found under the name: a file renamed since is found by it at the next.
    TwFileIdentity identity = m_pendingState.value(path).identity;
    if (!identity.exists)
        identity = m_held.value(QFileInfo(path).fileName()).identity;
    dropPendingFile(path);
    // Passed over until the capture says it stored a picture from it.
    m_known.insert(QFileInfo(path).fileName(), KnownFile {identity, QString(), Misses(), Kind::PassedOver});
}

void TwWatchedFiles::wholeReadAnswered(const TwWholePictureReader::Answer& answer)
{
    auto found = m_pendingState.find(answer.path);
    if (found == m_pendingState.end() || found->reading != answer.id)
        return;   // taken, dropped or changed meanwhile: a newer read is asked for where needed
    PendingFile& file = found.value();
    file.reading = 0;
    // A read that found no file says nothing about the file (renamed just before the open, a
    // mount whose cache lags): the next tick's look finds it where it is now, and it is read
    // there, at the pace of the looks.
    if (answer.read.noFile) {
        file.seenAtLook = m_looks;
        return;
    }
    // Valid only for the size and time it read; a file that could not be opened has neither.
    const bool opened = answer.read.size >= 0;
    if (opened && (answer.read.size != file.size || answer.read.modified != file.modified))
        return;   // the next tick sees the change and starts the wait over
    // Changed (or renamed, or swapped) right after the read: read again once a later look finds it
    // unchanged.
    if (opened && !answer.stillSo) {
        file.seenAtLook = m_looks;
        return;
    }
    file.check = answer.read;
    file.checked = true;
    takeSoon();
}

void TwWatchedFiles::check(const TwFolderSurvey::Answer& survey, bool looked)
{
    m_checking = true;
    const QPointer<TwWatchedFiles> alive(this);
    bool looking = false;
    if (looked) {
        looking = look(survey);
        // The capture told of the look may delete the tracker (a window that replaces its capture).
        if (!alive)
            return;
    }
    const QVector<QString> pending = m_pendingFiles;
    for (const QString& path : pending) {
        // Taken, dropped or renamed meanwhile (by the capture, a nested event).
        auto found = m_pendingState.find(path);
        if (found == m_pendingState.end())
            continue;
        PendingFile& file = found.value();
        if (file.gone) {
            m_capture->reportDisappeared(path);
            if (!alive)
                return;
            dropPendingFile(path);
            continue;
        }
        // Missed by the last look: looked for again by the next. Between looks only a file read
        // whole is looked at, to be taken at once.
        if (file.missed.looks > 0 || (!looking && !file.checked))
            continue;
        const QString name = QFileInfo(path).fileName();
        // As the look found it, or, between looks, as it is now (the names of the files read
        // whole asked again just before they are taken).
        if (!looking && !survey.asked.contains(name))
            continue;
        const TwFolderSurvey::Name named = looking ? m_held.value(name) : survey.asked.value(name);
        // Renamed since the look (while another picture was stored): found where it is by the next.
        if (!named.listed || !named.identity.sameInode(file.identity))
            continue;
        // Made a FIFO, socket or device (or a link to one) since it was listed: never opened.
        if (!named.regular) {
            settleFile(path);
            m_capture->reportUnusableFile(path, TwPictureProbe::Result::NotAFile, QString());
            if (!alive)
                return;
            continue;
        }
        const qint64 size = named.size;
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(named.modifiedNs / 1000000);
        if (size != file.size || modified != file.modified) {
            // Written since; between looks its read no longer holds, and the next tick says so.
            if (!looking)
                continue;
            // New, or written since the last tick: the file must stay as it is across a tick.
            file.size = size;
            file.modified = modified;
            file.checked = false;
            file.check = TwPictureProbe::WholeRead();
            if (file.reading != 0)
                m_reader->cancel(file.reading);
            file.reading = 0;
            file.seenAtLook = m_looks;
            file.unchanged.start();
            continue;
        }
        // Read whole once per size and time, on the reader's thread, once a look after the one
        // that saw it change (or whose read found no file) finds it unchanged; the answer comes
        // back queued (wholeReadAnswered), and the file waits for it.
        if (!file.checked) {
            if (file.reading == 0 && m_looks > file.seenAtLook)
                file.reading = m_reader->read(path, m_capture->wholeReadOptions());
            continue;
        }
        // Copied: the capture's calls may change the pending files.
        const TwPictureProbe::WholeRead whole = file.check;
        const TwPictureProbe::Result result = whole.result;
        // A file swapped for a FIFO between the look and the open: passed over.
        if (result == TwPictureProbe::Result::NotAFile) {
            settleFile(path);
            m_capture->reportUnusableFile(path, result, whole.reason);
            if (!alive)
                return;
            continue;
        }
        // An unreadable file is taken, to report why at once, as are whole pictures.
        if (result == TwPictureProbe::Result::Empty || result == TwPictureProbe::Result::NoPicture) {
            // Maybe still filled by a program that creates its file first; given up only after
            // a while without change, and then never taken.
            if (file.unchanged.hasExpired(m_capture->unusableFileTimeoutMs())) {
                settleFile(path);
                m_capture->reportUnusableFile(path, result, whole.reason);
                if (!alive)
                    return;
            }
            continue;
        }
        // Where the folder reports writes, a file still open for writing may be half written
        // whatever its size says (a writer that pauses longer than a tick).
        if (m_watcher->sawEvents(name, file.identity) && !m_watcher->isComplete(name, file.identity))
            continue;
        // A whole file waits for the capture to want a picture; files it does not want are let go.
        const Capture::Use use = m_capture->useOfWholeFile();
        if (use == Capture::Use::Hold)
            continue;
        settleFile(path);
        if (result == TwPictureProbe::Result::Unreadable) {
            m_capture->reportUnusableFile(path, result, whole.reason);
            if (!alive)
                return;
            continue;
        }
        if (use == Capture::Use::LetGo) {
            qCDebug(lcCapture).noquote() << "Not in a capture run: " + path;
            m_told.insert(name);
            m_capture->reportPassedOver(path, Capture::PassedOver::NotInRun, QString());
            if (!alive)
                return;
            continue;
        }
        // Its size and time were looked at above, in this pass: the whole read still holds.
        m_capture->takeFile(path, whole);
        if (!alive)
            return;
        lookAgainAfterTake();
    }
    m_checking = false;
    if (looked)
        m_sinceLook.start();
    if (!m_answerLater.isEmpty()) {
        // An answer that came during the check: made now.
        const QPair<bool, TwFolderSurvey::Answer> later = m_answerLater.takeFirst();
        check(later.second, later.first);
        return;
    }
    scheduleTick();
}

bool TwWatchedFiles::missedFor(Misses* missed) const
{
    const qint64 now = m_clock.elapsed();
    if (missed->looks++ == 0)
        missed->since = now;
    return missed->looks >= kMissesForGone && now - missed->since >= m_capture->fileTickMs();
}

// The table the passes of one look share, filled pass by pass.
struct TwWatchedFiles::Look {
    explicit Look(const QString& path) : folder(path) {}

    QDir folder;
    // What each name holds now (the names that hold a file), and the names by inode.
    QStringList listing;
    QHash<QString, TwFileIdentity> held;
    // What the look knows of every name of the folder it lists (of one it did not ask: what the
    // looks before found), files or not.
    QHash<QString, TwFolderSurvey::Name> named;
    QHash<InodeKey, QStringList> byInode;
    // Every pending file in its place, then every known one, and each by its name before the look.
    QVector<Record> records;
    QHash<QString, int> recordNamed;
    // The names whose file is accounted for: the record whose file it is, or -1 for a known file
    // come back.
    QHash<QString, int> claimed;
    // Known files that went, come back under a name without a record of theirs: known again there.
    struct CameBack {
        TwFileIdentity identity;
        Kind kind;
    };
    QHash<QString, CameBack> cameBack;
    // The names of new files, one each, in the listing's order.
    QStringList fresh;
    // The known files found under new names, for the capture.
    QVector<Move> moves;
    // What the capture is told once the look is done.
    QVector<Told> told;
};

bool TwWatchedFiles::look(const TwFolderSurvey::Answer& survey)
{
    // Also after an abort: the cells of the pictures taken follow their files as after Finished.
    // Not before what the files there then held is known: nothing is judged against less. Nor
    // from a folder that could not be listed: nothing is concluded of its files meanwhile.
    if (folder().isEmpty() || survey.folder != folder() || !m_capture->followsFiles() || !knowsEarlierFiles())
        return false;
    const QPointer<TwWatchedFiles> alive(this);
    if (!folderReadable(survey))
        return false;
    if (!alive)
        return false;
    ++m_looks;
    Look look(folder());
    listNames(look, survey);
    gatherRecords(look);
    claimOwnNames(look);
    findRenamedFiles(look);
    findComeBack(look);
    settleMovesOverNames(look);
    findNewNames(look);
    applyFates(look);
    // What the names hold from now on; the names asked this time hold what this look found.
    m_held = look.named;
    m_sweptTo = survey.sweptTo;
    // Last, once every file is where this look found it: the capture's calls may process events.
    tellCapture(look);
    return true;
}

void TwWatchedFiles::tell(Look& look, const QString& name, Capture::PassedOver why, const QString& other)
{
    if (m_told.contains(name))
        return;
    m_told.insert(name);
    look.told.append(Told {look.folder.filePath(name), why, other.isEmpty() ? QString() : look.folder.filePath(other)});
}

TwWatchedFiles::Capture::PassedOver TwWatchedFiles::savedAgain(const QString& name) const
{
    return m_known.value(name).kind == Kind::PassedOver ? Capture::PassedOver::PassedOverSavedAgain
                                                        : Capture::PassedOver::PictureSavedAgain;
}

void TwWatchedFiles::merge(Look& look, int from, int into)
{
    look.records[from].fate = Fate::Merged;
    look.records[from].into = into;
    look.records[into].place = std::min(look.records[into].place, look.records[from].place);
}

void TwWatchedFiles::listNames(Look& look, const TwFolderSurvey::Answer& survey)
{
    QHash<QString, TwFileIdentity> asked;
    for (const QString& name : survey.names) {
        const auto fresh = survey.asked.constFind(name);
        if (fresh != survey.asked.cend())
            asked.insert(name, fresh->identity);
        const auto known = m_held.constFind(name);
        if (fresh == survey.asked.cend() && known == m_held.cend())
            continue;   // not asked yet: asked first by the next look
        const TwFolderSurvey::Name named = fresh != survey.asked.cend() ? fresh.value() : known.value();
        look.named.insert(name, named);
        if (!named.listed || !named.identity.exists)
            continue;
        look.listing << name;
        look.held.insert(name, named.identity);
        look.byInode[keyOf(named.identity)].append(name);
    }
    // The marks of the writes the events told before the look was asked are the files' it found.
    m_watcher->bindMarks(asked, m_askedAfterRead);
    // The capture is told once about a file while its name holds a file.
    for (auto name = m_told.begin(); name != m_told.end();)
        name = look.held.contains(*name) ? std::next(name) : m_told.erase(name);
}

void TwWatchedFiles::gatherRecords(Look& look) const
{
    for (int place = 0; place < m_pendingFiles.size(); ++place) {
        const QString& path = m_pendingFiles.at(place);
        look.records.append(Record {QFileInfo(path).fileName(), true, place, m_pendingState.value(path).identity,
                                    Fate::Gone, QString(), -1});
    }
    QStringList knownNames = m_known.keys();
    knownNames.sort();
    for (const QString& name : qAsConst(knownNames))
        look.records.append(Record {name, false, INT_MAX, m_known.value(name).identity, Fate::Gone, QString(), -1});
    for (int i = 0; i < look.records.size(); ++i)
        look.recordNamed.insert(look.records.at(i).name, i);
}

// Each name holds at most one record's file: those still under their own names claim them first,
// written since or not (under its own name, an inode used again is that file saved again), but for
// a file there before the folder was watched that data was written into since (judgeBefore): no
// picture of the capture, it is a new picture now, whatever wrote it. One that holds what it held
// then stays what it was.
void TwWatchedFiles::claimOwnNames(Look& look)
{
    // The files data was written into since their marks were made, by device and inode.
    QHash<InodeKey, TwFileIdentity> writtenInto;
    for (const TwFileIdentity& file : m_watcher->filesWrittenInto())
        writtenInto.insert(keyOf(file), file);
    for (int i = 0; i < look.records.size(); ++i) {
        Record& record = look.records[i];
        const TwFileIdentity now = look.held.value(record.name);
        if (!now.sameInode(record.identity))
            continue;
        const bool changed = now.size != record.identity.size || now.modifiedNs != record.identity.modifiedNs;
        if (!record.pending && m_known.value(record.name).kind == Kind::Before) {
            const Verdict verdict = judgeBefore(record.name, now, changed, writtenInto.value(keyOf(now)).sameInode(now));
            if (verdict == Verdict::Written) {
                qCDebug(lcCapture).noquote() << "Written since the folder was watched: " + look.folder.filePath(record.name);
                record.fate = Fate::Replaced;
                continue;
            }
            if (verdict == Verdict::NotWritten || verdict == Verdict::SampleUnchanged) {
                qCDebug(lcCapture).noquote() << "Only its times changed since the folder was watched: "
                                                    + look.folder.filePath(record.name);
                tell(look, record.name,
                     verdict == Verdict::NotWritten ? Capture::PassedOver::BeforeNotWritten
                                                    : Capture::PassedOver::BeforeSampleUnchanged,
                     QString());
            }
        } else if (!record.pending && changed) {
            tell(look, record.name, savedAgain(record.name), QString());
        }
        record.fate = Fate::Stays;
        record.now = record.name;
        record.identity = now;
        look.claimed.insert(record.name, i);
    }
}

// A record whose name no longer holds its file is found under another name that holds it; two
// records meet in one where that name's file is another record's: under the name of the one that
// keeps it, in the earlier place, known where either was.
void TwWatchedFiles::findRenamedFiles(Look& look) const
{
    for (int i = 0; i < look.records.size(); ++i) {
        Record& record = look.records[i];
        if (record.fate == Fate::Stays || record.fate == Fate::Replaced || !record.identity.exists)
            continue;
        // A file not taken yet may have been written on between the look that found it and its
        // rename (a writer that renames what it wrote, looked at while it wrote it): its inode under
        // another name is that file, whatever its size and time say now.
        const QStringList candidates = look.byInode.value(keyOf(record.identity));
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(), [&](const QString& name) {
            const TwFileIdentity& there = look.held.value(name);
            return name != record.name && (record.pending ? there.sameInode(record.identity) : there.sameFile(record.identity));
        });
        if (found == candidates.cend())
            continue;
        const int other = look.claimed.value(*found, -1);
        if (other >= 0) {
            // One file known twice (under two names of it, one of which went): one record, known
            // where either is.
            if (!look.records.at(other).pending || record.pending) {
                merge(look, i, other);
            } else {
                record.fate = Fate::Moves;
                record.now = *found;
                merge(look, other, i);
                look.claimed.insert(*found, i);
            }
            continue;
        }
        record.fate = Fate::Moves;
        record.now = *found;
        look.claimed.insert(*found, i);
    }
}

// A known file that went comes back under a name that holds no record's file: it is that file,
// wherever it comes, and the name it was known under when it went follows it, unless another file
// came under that name meanwhile. Asked only for such names, so that a file that went costs a look
// nothing.
void TwWatchedFiles::findComeBack(Look& look)
{
    if (m_gone.isEmpty())
        return;
    QVector<Record>& records = look.records;
    for (const QString& name : qAsConst(look.listing)) {
        if (!look.held.contains(name) || look.claimed.contains(name))
            continue;
        const TwFileIdentity identity = look.held.value(name);
        const auto gone = m_gone.find(keyOf(identity));
        if (gone == m_gone.end() || !gone->identity.sameFile(identity))
            continue;
        // The inode of a picture moved away: only a file that holds what the picture held is that
        // picture's (moved back, or another name of it); anything else is a new file the file
        // system gave the inode the picture's file left (of the same size and time, where no birth
        // time tells the two apart), whatever names it has besides. Not known before the look
        // asked what it holds: the next one does.
        if (gone->movedAway && !look.named.value(name).sampled) {
            look.claimed.insert(name, kUndecided);
            continue;
        }
        if (gone->movedAway && !holdsPicture(look, name, gone.value())) {
            qCDebug(lcCapture).noquote() << "A new file in the inode of a picture moved away: " + look.folder.filePath(name);
            m_gone.erase(gone);
            continue;
        }
        const int own = look.recordNamed.value(gone->name, -1);
        const int there = look.recordNamed.value(name, -1);
        // Another name of a known file (a picture the capture moved away, whose file lives on); else
        // the file that went is come back.
        const Capture::PassedOver why = !secondNameOf(look, name, identity).name.isEmpty() ? Capture::PassedOver::SecondName
                                      : gone->kind == Kind::Before ? Capture::PassedOver::BeforeCameBack
                                                                   : Capture::PassedOver::CameBack;
        if (own >= 0 && !records.at(own).pending && records.at(own).fate == Fate::Gone && !records.at(own).identity.exists) {
            records[own].fate = name == records.at(own).name ? Fate::Stays : Fate::Moves;
            records[own].now = name;
            records[own].identity = identity;
            look.claimed.insert(name, own);
            tell(look, name, why, gone->name == name ? QString() : gone->name);
        } else if (there < 0 || records.at(there).pending || records.at(there).fate != Fate::Gone
                   || newFileReplaces(m_known.value(records.at(there).name))) {
            // Under a known name whose own file went and that is no picture any more, the name is
            // this file's now.
            if (there >= 0 && !records.at(there).pending && records.at(there).fate == Fate::Gone)
                records[there].fate = Fate::Replaced;
            look.cameBack.insert(name, Look::CameBack {identity, gone->kind});
            look.claimed.insert(name, -1);
            tell(look, name, why, gone->name == name ? QString() : gone->name);
        }
        // else under a known name whose file went: that picture saved again, as findNewNames says.
        qCDebug(lcCapture).noquote() << "Came back after it went: " + look.folder.filePath(gone->name) + " -> "
                                            + look.folder.filePath(name);
        m_gone.erase(gone);
    }
}

// A file moved over the name of a record whose file is gone is that record's file saved again: a
// known name stays known as the file it holds now (a known file moved there takes its cells along),
// a pending one keeps the earlier place. But a pending file moved over a known name whose file is
// no picture of the capture there (newFileReplaces) is a new file under it.
void TwWatchedFiles::settleMovesOverNames(Look& look)
{
    QVector<Record>& records = look.records;
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).fate != Fate::Moves)
            continue;
        const int over = look.recordNamed.value(records.at(i).now, -1);
        if (over < 0 || over == i || records.at(over).fate != Fate::Gone)
            continue;
        if (!records.at(over).pending && records.at(i).pending && newFileReplaces(m_known.value(records.at(over).name))) {
            records[over].fate = Fate::Replaced;
            qCDebug(lcCapture).noquote() << "A new file renamed over a known name: " + look.folder.filePath(records.at(i).name)
                                                + " -> " + look.folder.filePath(records.at(over).name);
            continue;
        }
        if (!records.at(over).pending && records.at(i).pending) {
            tell(look, records.at(over).name, savedAgain(records.at(over).name), QString());
            records[over].fate = Fate::Stays;
            records[over].now = records.at(over).name;
            records[over].identity = records.at(i).identity;
            look.claimed.insert(records.at(over).name, over);
            merge(look, i, over);
            qCDebug(lcCapture).noquote() << "Saved again under a name already taken: " + look.folder.filePath(records.at(i).name)
                                                + " -> " + look.folder.filePath(records.at(over).name);
        } else {
            merge(look, over, i);
        }
    }
}

TwWatchedFiles::FirstName TwWatchedFiles::secondNameOf(const Look& look, const QString& name,
                                                       const TwFileIdentity& identity) const
{
    for (const Record& record : look.records) {
        if ((record.fate == Fate::Stays || record.fate == Fate::Moves) && record.now != name
            && record.identity.sameFile(identity))
            return FirstName {record.now, record.pending};
    }
    // A picture moved away: this name had its file already before (a second name it was given
    // in the folder, which the move left), or the file lives on elsewhere too.
    const auto gone = m_gone.constFind(keyOf(identity));
    if (gone != m_gone.cend() && gone->movedAway && gone->name != name && gone->identity.sameFile(identity)
        && holdsPicture(look, name, gone.value())
        && (m_held.value(name).identity.sameFile(identity) || livesOn(look, name, gone.value(), identity)))
        return FirstName {gone->name, false};
    return FirstName();
}

bool TwWatchedFiles::livesOn(const Look& look, const QString& name, const GoneFile& gone, const TwFileIdentity& identity) const
{
    if (!gone.storedAt.isEmpty() && look.named.value(name).storedAt.sameInode(identity))
        return true;
    return identity.links > quint64(look.byInode.value(keyOf(identity)).size());
}

bool TwWatchedFiles::holdsPicture(const Look& look, const QString& name, const GoneFile& gone)
{
    const TwFolderSurvey::Name named = look.named.value(name);
    return named.sampled && (gone.digest.isEmpty() || named.digest == gone.digest);
}

// Names that hold no record's file: where that name's record's file is gone, it saved again in
// place, unless the known file is no picture of the capture there (newFileReplaces); a second name
// of a known file (a hard link) is none; else a new file, once whatever its names: under the one it
// was written through where the events tell, else under the first. Its other names are second
// names of it from the next look on.
void TwWatchedFiles::findNewNames(Look& look)
{
    QVector<Record>& records = look.records;
    QHash<InodeKey, int> freshFiles;  // the place in look.fresh
    for (const QString& name : qAsConst(look.listing)) {
        if (!look.held.contains(name) || look.claimed.contains(name))
            continue;
        const TwFileIdentity identity = look.held.value(name);
        const int own = look.recordNamed.value(name, -1);
        if (own >= 0 && records.at(own).fate == Fate::Gone) {
            if (records.at(own).pending || !newFileReplaces(m_known.value(name))) {
                qCDebug(lcCapture).noquote() << "Saved again in place: " + look.folder.filePath(name);
                if (!records.at(own).pending)
                    tell(look, name, savedAgain(name), QString());
                records[own].fate = Fate::Stays;
                records[own].now = name;
                records[own].identity = identity;
                look.claimed.insert(name, own);
                continue;
            }
            qCDebug(lcCapture).noquote() << "A new file under a known name: " + look.folder.filePath(name);
            records[own].fate = Fate::Replaced;
        }
        const FirstName first = secondNameOf(look, name, identity);
        if (!first.name.isEmpty()) {
            if (!first.pending)
                tell(look, name, Capture::PassedOver::SecondName, first.name);
            continue;
        }
        const auto other = freshFiles.constFind(keyOf(identity));
        if (other == freshFiles.cend() || !look.held.value(look.fresh.at(other.value())).sameFile(identity)) {
            freshFiles.insert(keyOf(identity), look.fresh.size());
            look.fresh << name;
        } else if (m_watcher->sawEvents(name, identity)
                   && !m_watcher->sawEvents(look.fresh.at(other.value()), look.held.value(look.fresh.at(other.value())))) {
            look.fresh[other.value()] = name;
        }
    }
}

// The pending files in their places, under the names they have now; a read under way answers for
// the old name or file. A file found nowhere (renamed between the listing and the look at its name,
// or while the folder was listed) is looked for again, whatever the rest of the folder did, and
// counts as gone only when looks a file tick apart all find it nowhere. The known files under their
// names now, and the new files pending.
void TwWatchedFiles::applyFates(Look& look)
{
    const QDir& folder = look.folder;
    QVector<QPair<int, QString>> order;   // place, path
    QHash<QString, PendingFile> state;
    QVector<QPair<QString, QString>> knownMoves;
    QStringList knownDropped;
    m_knownMissed = 0;
    for (const Record& record : qAsConst(look.records)) {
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
            if (record.fate == Fate::Gone) {
                file.gone = missedFor(&file.missed);
            } else {
                file.identity = record.identity;
                file.missed = Misses();
            }
            const QString newPath = record.fate == Fate::Moves ? folder.filePath(record.now) : oldPath;
            if (newPath != oldPath)
                qCDebug(lcCapture).noquote() << "Renamed before it was taken: " + oldPath + " -> " + newPath;
            order.append(qMakePair(record.place, newPath));
            state.insert(newPath, file);
            continue;
        }
        KnownFile& known = m_known[record.name];
        if (record.fate != Fate::Stays)
            dropJudging(record.name);
        switch (record.fate) {
        case Fate::Stays:
        case Fate::Moves:
            known.identity = record.identity;
            known.missed = Misses();
            if (record.fate == Fate::Moves)
                knownMoves.append(qMakePair(record.name, record.now));
            break;
        case Fate::Gone:
            // Gone for good: looked for no more, but a file with its identity that a look finds
            // later is this file. A picture's name stays known: a file that comes under it later is
            // this picture saved again where its cells show it there (newFileReplaces). The name of
            // a file there before the folder was watched is free for a new picture. A file passed
            // over leaves nothing: the looks' work and what is kept follow the files in the folder
            // and the pictures taken, not every name ever seen.
            if (!known.identity.exists)
                break;
            if (missedFor(&known.missed)) {
                qCDebug(lcCapture).noquote() << "Gone: " + oldPath;
                if (known.kind == Kind::PassedOver) {
                    m_known.remove(record.name);
                    break;
                }
                m_gone.insert(keyOf(known.identity), GoneFile {known.identity, record.name, known.kind, false, QString(), QByteArray()});
                if (known.kind == Kind::Before) {
                    m_known.remove(record.name);
                    break;
                }
                known = KnownFile {TwFileIdentity(), known.stored, Misses(), known.kind};
            } else {
                ++m_knownMissed;
            }
            break;
        case Fate::Replaced:
            // Its name holds a new file now. The known file, where it is (renamed away between two
            // looks, or removed), is one that went: found again, it is what it was.
            if (known.kind != Kind::PassedOver && known.identity.exists
                && !look.held.value(record.name).sameInode(known.identity))
                m_gone.insert(keyOf(known.identity), GoneFile {known.identity, record.name, known.kind, false, QString(), QByteArray()});
            knownDropped << record.name;
            break;
        case Fate::Merged:
            // One file known under two names: known as the most either was (a picture taken).
            if (!look.records.at(record.into).pending) {
                const auto into = m_known.find(look.records.at(record.into).name);
                if (into != m_known.end() && known.kind > into->kind)
                    into->kind = known.kind;
            }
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
    // The known files under their new names, all at once: a file may take the name another one
    // left in the same look. Over a name another known file had, that name's own stored picture
    // is no longer named after a watched file.
    for (const auto& move : qAsConst(knownMoves)) {
        look.moves.append(Move {move.first, move.second, QString()});
        qCDebug(lcCapture).noquote() << "Renamed after it was handled: " + folder.filePath(move.first) + " -> "
                                            + folder.filePath(move.second);
    }
    QVector<KnownFile> moved;
    for (const Move& move : qAsConst(look.moves))
        moved.append(m_known.take(move.from));
    for (const QString& name : qAsConst(knownDropped))
        m_known.remove(name);
    for (int i = 0; i < look.moves.size(); ++i) {
        // With the identity this look found it by (the next may miss it, renamed once more).
        m_known.insert(look.moves.at(i).to, moved.at(i));
        look.moves[i].stored = moved.at(i).stored;
    }
    for (auto back = look.cameBack.cbegin(); back != look.cameBack.cend(); ++back)
        m_known.insert(back.key(), KnownFile {back.value().identity, QString(), Misses(), back.value().kind});

    for (const QString& name : qAsConst(look.fresh)) {
        const QString full = folder.filePath(name);
        // The listing names links to FIFOs and devices too: only regular files are looked at
        // (after links), and nothing else is ever opened.
        if (!look.named.value(name).regular) {
            qCDebug(lcCapture).noquote() << "Not a regular file, passed over: " + full;
            m_known.insert(name, KnownFile {look.held.value(name), QString(), Misses(), Kind::PassedOver});
            continue;
        }
        qCDebug(lcCapture).noquote() << "New File " + full;
        m_pendingFiles.append(full);
        PendingFile file;
        file.identity = look.held.value(name);
        m_pendingState.insert(full, file);
    }
}

void TwWatchedFiles::tellCapture(Look& look)
{
    const QPointer<TwWatchedFiles> alive(this);
    if (!look.moves.isEmpty()) {
        m_capture->followKnownFiles(&look.moves);
        if (!alive)
            return;
        for (const Move& move : qAsConst(look.moves)) {
            const auto known = m_known.find(move.to);
            if (known != m_known.end())
                known->stored = move.stored;
        }
    }
    for (const Told& file : qAsConst(look.told)) {
        m_capture->reportPassedOver(file.path, file.why, file.other);
        if (!alive)
            return;
    }
}
