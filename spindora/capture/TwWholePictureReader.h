// Reads the files of a watched folder whole (TwPictureProbe::readWhole) on a thread of its own, so
// that the window stays responsive while a large picture is decoded. Files are read one at a time,
// in the order asked for; each answer comes back to the owner's thread through a queued call and
// is emitted there as answered(). On the same thread, after every whole read asked for, a file's
// content is sampled (digest()): whether a file holds what it held, where no event tells whether
// data was written into it; those answers come as digested(). Looks at the folder
// (TwFolderSurvey: the listing and what each name holds) are asked of it too (survey(), answered
// as surveyed()); a capture asks them of a reader of their own, so that a look never waits behind
// a read.
//
// An answer says what the file was when it was read (its size and modification time), and whether
// its name still led to a file of that size and time right after the read: the owner takes it only
// while the file still is so.
//
// Threads: every method and the signals belong to the thread that made the reader (the GUI
// thread). The reading thread touches nothing but the state it shares with the reader (the queues
// and the answers, under one std::mutex, and the cancel flag of the read under way), which it
// keeps alive itself; it never touches the owner but through a queued call posted while the owner
// is there. Lifetime: the thread starts with the first request. Deleting the reader cancels the
// read under way (the image engine stops within one row) and joins the thread where it ends within
// a moment; a thread that does not (blocked in a read or a look of a file system that does not
// answer: a share whose server went) is let go, and ends by itself once the file system answers,
// its answer dropped. Answers not delivered by then are dropped.
#pragma once

#include "spindora/capture/TwFolderSurvey.h"
#include "spindora/core/TwFileIdentity.h"
#include "spindora/image/TwPictureProbe.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TwWholePictureReader : public QObject {
    Q_OBJECT
public:
    struct Answer {
        quint64 id = 0;  // the number read() gave the request
        QString path;
        TwPictureProbe::WholeRead read;
        // Right after the read, path still led to a regular file of the size and time read.
        bool stillSo = false;
    };

    // A sample of what a file holds: its size, its first and its last kDigestSample bytes, hashed,
    // with the file's identity as its descriptor showed it before and after the reads. No
    // identity (identity.exists false) where the file could not be opened as a regular file or
    // changed while it was read; unreadable where it is a regular file that could not be opened
    // or read (its permissions, an error of its file system).
    struct Digest {
        quint64 id = 0;  // the number digest() gave the request
        QString path;
        TwFileIdentity identity;
        QByteArray digest;
        bool unreadable = false;
        // The file changed while it was read (identity none): read again, it may hold still.
        bool changing = false;
        // The entry path is right after the read (TwFileIdentity::of): whether the name still holds
        // the file read.
        TwFileIdentity named;
    };
    static constexpr qint64 kDigestSample = 32 * 1024;
    // Whether the sample of a file of size is all it holds (no bytes between its first and its last
    // kDigestSample).
    static constexpr bool digestCoversWhole(qint64 size) { return size <= 2 * kDigestSample; }
    // The digest of path, read now, on the caller's thread.
    static Digest digestOf(const QString& path);
    // The digest of a file that holds bytes, as digestOf takes it.
    static QByteArray digestOfBytes(const QByteArray& bytes);

    explicit TwWholePictureReader(QObject* parent = nullptr);
    ~TwWholePictureReader() override;

    // Queues a whole read of path; the number (never 0) comes back with its answer. options'
    // progress is not used: the reader cancels through its own.
    quint64 read(const QString& path, const TwPictureProbe::WholeReadOptions& options);
    // Queues a digest of path, read once no whole read waits; the number (never 0) comes back with it.
    quint64 digest(const QString& path);
    // Queues a look at a folder (TwFolderSurvey::take), taken before any read; the number (never 0)
    // comes back with it.
    quint64 survey(const TwFolderSurvey::Request& request);
    // Drops the request: not read when it waits, stopped when it is being read; no answer comes.
    void cancel(quint64 id);
    // cancel for every request.
    void cancelAll();
    // Tests only: called on the reading thread with the path just before each read opens it, so
    // that a test can rename the file at that moment. Taken by the reads asked for from now on.
    void setBeforeOpen(std::function<void(const QString& path)> hook) { m_beforeOpen = std::move(hook); }
    // Tests only: the same for the digests asked for from now on, so that a test can hold a digest
    // back or change the file just before it is read.
    void setBeforeDigest(std::function<void(const QString& path)> hook) { m_beforeDigest = std::move(hook); }

signals:
    void answered(const TwWholePictureReader::Answer& answer);
    void digested(const TwWholePictureReader::Digest& digest);
    void surveyed(const TwFolderSurvey::Answer& survey);

private:
    struct Request {
        quint64 id = 0;
        QString path;
        TwPictureProbe::WholeReadOptions options;
        std::function<void(const QString& path)> beforeOpen;
        bool digest = false;
        std::shared_ptr<const TwFolderSurvey::Request> survey;
    };
    // What the reading thread shares with the reader, kept alive by both: a thread let go at the
    // reader's end still finds it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Request> surveys;         // taken first
        std::deque<Request> requests;
        std::deque<Request> digestRequests;  // read once requests is empty
        std::deque<Answer> answers;
        std::deque<Digest> digests;
        std::deque<TwFolderSurvey::Answer> surveyAnswers;
        quint64 reading = 0;                 // the request being read; 0 for none
        bool deliveryPosted = false;         // a deliver() is queued and has not run yet
        bool stopping = false;
        bool ended = false;                  // the thread left serve()
        std::condition_variable end;
        std::atomic<bool> cancelReading {false};
        TwWholePictureReader* owner = nullptr;  // null once the reader is gone
    };
    // Queues a request and starts the thread for the first one.
    quint64 queue(std::deque<Request> Shared::*queue, Request request);

    static void serve(const std::shared_ptr<Shared>& shared);
    // Emits the answers that came since the last call (queued from the reading thread).
    Q_INVOKABLE void deliver();

    std::shared_ptr<Shared> m_shared;
    quint64 m_lastId = 0;           // GUI thread only
    std::function<void(const QString& path)> m_beforeOpen;  // GUI thread only; each request has its copy
    std::function<void(const QString& path)> m_beforeDigest;  // the same, for digests
    std::thread m_thread;
};
