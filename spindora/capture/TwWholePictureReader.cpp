/*
 * Runs slow file work for the owner on one background thread. Public calls put a numbered request
 * into one of three queues; serve() takes them one by one, works without holding the mutex, stores
 * the result and posts deliver(), which emits it on the owner's thread. Everything both threads
 * touch sits in Shared under its mutex, except the cancel flag, which is atomic so that running
 * work can test it without locking. A result passes through only if its request was not cancelled
 * by the time the work ended.
 */
#include "spindora/capture/TwWholePictureReader.h"

#include "spindora/core/TwProgress.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <system_error>

namespace {

// How long the reader's end waits for its thread to leave a read it cancelled: a decode stops
// within a row; a thread still in the read after this is blocked by its file system, and let go.
constexpr auto kEndWait = std::chrono::milliseconds(100);

} // namespace

TwWholePictureReader::TwWholePictureReader(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    // Set without the mutex, as no thread exists before the first request is queued.
    m_shared->owner = this;
}

TwWholePictureReader::~TwWholePictureReader()
{
    bool ended = true;
    {
        std::unique_lock<std::mutex> lock(m_shared->mutex);
        m_shared->owner = nullptr;
        // serve() tests this before it takes a request, so once it is set the cancel flag below is
        // not reset for another one.
        m_shared->stopping = true;
        m_shared->surveys.clear();
        m_shared->requests.clear();
        m_shared->digestRequests.clear();
        m_shared->cancelReading = true;
        m_shared->wake.notify_all();
        // The wait releases the mutex, which serve() needs to see stopping and set ended. Without
        // a started thread, ended keeps its initial true.
        if (m_thread.joinable())
            ended = m_shared->end.wait_for(lock, kEndWait, [this] { return m_shared->ended; });
    }
    if (!m_thread.joinable())
        return;
    // A std::thread destroyed while joinable ends the program, so it is either joined or detached
    // here. A detached one still has its state, because serve() was started with its own copy of
    // the shared pointer.
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}

namespace {

// The sample of a file of size bytes whose first bytes are head and whose last ones (after head) tail.
QByteArray sampleDigest(qint64 size, const QByteArray& head, const QByteArray& tail)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The size is hashed too, so files with equal ends but middles of different length give
    // different digests.
    hash.addData(QByteArray::number(size));
    hash.addData(head);
    hash.addData(tail);
    return hash.result();
}

} // namespace

QByteArray TwWholePictureReader::digestOfBytes(const QByteArray& bytes)
{
    const QByteArray head = bytes.left(int(kDigestSample));
    // The tail starts no earlier than the head ends, so no byte is hashed twice. With 50000 bytes
    // it starts at 32768 and holds 17232; with 100000 it starts at 67232, and the 34464 bytes
    // between are not sampled. digestOf must cut the same way for the two to be comparable.
    const qint64 tailAt = std::max(qint64(head.size()), qint64(bytes.size()) - kDigestSample);
    return sampleDigest(bytes.size(), head, bytes.mid(int(tailAt)));
}

TwWholePictureReader::Digest TwWholePictureReader::digestOf(const QString& path)
{
    Digest digest;
    digest.path = path;
    QFile file;
    QString reason;
    bool notAFile = false;
    bool noFile = false;
    if (!TwPictureProbe::openRegularFile(&file, path, &reason, &notAFile, &noFile)) {
        digest.unreadable = !notAFile && !noFile;
        return digest;
    }
    // Taken from the open descriptor, not the path, so a rename during the reads cannot mix in
    // another file's identity.
    const TwFileIdentity before = TwFileIdentity::ofDescriptor(file.handle());
    if (!before.exists)
        return digest;
    const QByteArray head = file.read(kDigestSample);
    const qint64 tailAt = std::max(qint64(head.size()), before.size - kDigestSample);
    QByteArray tail;
    if (before.size > tailAt && file.seek(tailAt))
        tail = file.read(before.size - tailAt);
    // Written while it was read: the sample may mix two versions.
    const TwFileIdentity after = TwFileIdentity::ofDescriptor(file.handle());
    if (!after.sameStamps(before) || head.size() != std::min(before.size, kDigestSample)
        || tail.size() != before.size - tailAt) {
        digest.changing = after.exists;
        return digest;
    }
    digest.identity = before;
    digest.digest = sampleDigest(before.size, head, tail);
    return digest;
}

quint64 TwWholePictureReader::queue(std::deque<Request> Shared::*queue, Request request)
{
    // Counted up before use, so ids start at 1 and 0 can stand for "none" in Shared::reading.
    request.id = ++m_lastId;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        (m_shared.get()->*queue).push_back(std::move(request));
        // A started thread stays joinable until the destructor, so this starts one at most. It
        // blocks on the mutex held here until the request is in place.
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread(&TwWholePictureReader::serve, m_shared);
            } catch (const std::system_error&) {
                // No thread to be had: the request waits, and the next one tries again.
            }
        }
    }
    m_shared->wake.notify_one();
    return m_lastId;
}

quint64 TwWholePictureReader::read(const QString& path, const TwPictureProbe::WholeReadOptions& options)
{
    Request request;
    request.path = path;
    request.options = options;
    request.beforeOpen = m_beforeOpen;
    return queue(&Shared::requests, std::move(request));
}

quint64 TwWholePictureReader::digest(const QString& path)
{
    Request request;
    request.path = path;
    request.beforeOpen = m_beforeDigest;
    request.digest = true;
    return queue(&Shared::digestRequests, std::move(request));
}

quint64 TwWholePictureReader::survey(const TwFolderSurvey::Request& survey)
{
    Request request;
    request.path = survey.folder;
    // A non-null survey is what makes serve() treat the request as a look; the copy frees the
    // caller from keeping its own alive.
    request.survey = std::make_shared<const TwFolderSurvey::Request>(survey);
    return queue(&Shared::surveys, std::move(request));
}

void TwWholePictureReader::cancel(quint64 id)
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    Shared& shared = *m_shared;
    for (std::deque<Request>* requests : {&shared.surveys, &shared.requests, &shared.digestRequests})
        requests->erase(std::remove_if(requests->begin(), requests->end(), [id](const Request& r) { return r.id == id; }),
                        requests->end());
    // The request may already be done, with its answer waiting for deliver(), so the answers are
    // searched as well as the queues.
    const auto dropFrom = [id](auto& answers) {
        answers.erase(std::remove_if(answers.begin(), answers.end(), [id](const auto& a) { return a.id == id; }),
                      answers.end());
    };
    dropFrom(shared.answers);
    dropFrom(shared.digests);
    dropFrom(shared.surveyAnswers);
    if (shared.reading == id)
        shared.cancelReading = true;
}

void TwWholePictureReader::cancelAll()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    Shared& shared = *m_shared;
    shared.surveys.clear();
    shared.requests.clear();
    shared.digestRequests.clear();
    shared.answers.clear();
    shared.digests.clear();
    shared.surveyAnswers.clear();
    if (shared.reading != 0)
        shared.cancelReading = true;
}

void TwWholePictureReader::serve(const std::shared_ptr<Shared>& sharedState)
{
    Shared& shared = *sharedState;
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.wake.wait(lock, [&shared] {
                return shared.stopping || !shared.surveys.empty() || !shared.requests.empty() || !shared.digestRequests.empty();
            });
            if (shared.stopping) {
                shared.ended = true;
                shared.end.notify_all();
                return;
            }
            // Chosen anew for each request: a read that arrives during the first of two digests
            // goes before the second.
            std::deque<Request>& queue = !shared.surveys.empty()  ? shared.surveys
                                         : !shared.requests.empty() ? shared.requests
                                                                    : shared.digestRequests;
            request = std::move(queue.front());
            queue.pop_front();
            // Set together with the flag's reset under one lock, so a cancel meant for the
            // previous request cannot stop this one, and a later cancel finds its id.
            shared.reading = request.id;
            shared.cancelReading = false;
        }
        Answer answer;
        Digest digest;
        TwFolderSurvey::Answer survey;
        if (request.survey) {
            survey = TwFolderSurvey::take(*request.survey, shared.cancelReading);
            survey.id = request.id;
        } else if (request.digest) {
            if (request.beforeOpen)
                request.beforeOpen(request.path);
            // Takes no cancel flag: a cancelled digest runs to its end and is dropped below.
            digest = digestOf(request.path);
            digest.id = request.id;
            digest.named = TwFileIdentity::of(request.path);
        } else {
            TwCancelFlag progress(shared.cancelReading);
            // Replaces any progress the caller set; the object lives on this stack frame for as
            // long as the read needs it.
            request.options.progress = &progress;
            if (request.beforeOpen)
                request.beforeOpen(request.path);
            answer = Answer {request.id, request.path, TwPictureProbe::readWhole(request.path, request.options), false};
            // Asked here, not by the owner: the owner's thread never waits on the folder's file system.
            const QFileInfo after(request.path);
            answer.stillSo = after.isFile() && after.size() == answer.read.size && after.lastModified() == answer.read.modified;
        }
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.reading = 0;
        if (shared.cancelReading || shared.stopping)
            continue;
        if (request.survey)
            shared.surveyAnswers.push_back(std::move(survey));
        else if (request.digest)
            shared.digests.push_back(std::move(digest));
        else
            shared.answers.push_back(std::move(answer));
        // One queued call serves all results that gather before it runs: three finished reads may
        // post a single deliver().
        if (!shared.deliveryPosted && shared.owner) {
            shared.deliveryPosted = true;
            // Posted while the owner is there (under the mutex its end takes): a call still queued
            // when it goes is dropped with it.
            QMetaObject::invokeMethod(shared.owner, "deliver", Qt::QueuedConnection);
        }
    }
}

void TwWholePictureReader::deliver()
{
    std::deque<Answer> answers;
    std::deque<Digest> digests;
    std::deque<TwFolderSurvey::Answer> surveys;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        answers.swap(m_shared->answers);
        digests.swap(m_shared->digests);
        surveys.swap(m_shared->surveyAnswers);
        // Cleared in the same lock that empties the lists, so a result stored afterwards posts a
        // new call instead of being left behind.
        m_shared->deliveryPosted = false;
    }
    // A slot may delete the reader (with the sequence that owns it).
    const QPointer<TwWholePictureReader> alive(this);
    // Emitted without the mutex, as a slot may call read() or cancel(), which lock it. The lists
    // are local, so they outlast a reader deleted by a slot.
    for (const TwFolderSurvey::Answer& survey : surveys) {
        emit surveyed(survey);
        if (!alive)
            return;
    }
    for (const Answer& answer : answers) {
        emit answered(answer);
        if (!alive)
            return;
    }
    for (const Digest& digest : digests) {
        emit digested(digest);
        if (!alive)
            return;
    }
}
