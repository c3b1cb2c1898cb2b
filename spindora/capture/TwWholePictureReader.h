// Reads the files of a watched folder whole (TwPictureProbe::readWhole) on a thread of its own, so
// that the window stays responsive while a large picture is decoded. Files are read one at a time,
// in the order asked for; each answer comes back to the owner's thread through a queued call and
// is emitted there as answered(). On the same thread, after every whole read asked for, a file's
// content is sampled (digest()): whether a file holds what it held, where no event tells whether
// data was written into it; those answers come as digested().
//
// An answer says what the file was when it was read (its size and modification time): the owner
// takes it only while the file still is so.
//
// Threads: every method and the signal belong to the thread that made the reader (the GUI thread).
// The reading thread touches nothing but the queue and the answers, under one std::mutex, and the
// cancel flag of the read under way; it never touches the owner. Lifetime: the thread starts with
// the first read and is joined when the reader is deleted, which cancels the read under way first
// (the image engine stops within one row), so deleting the reader does not wait for a whole
// picture; answers not delivered by then are dropped.
#pragma once

#include "spindora/core/TwFileIdentity.h"
#include "spindora/image/TwPictureProbe.h"

#include <QObject>
#include <QString>

#include <atomic>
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

private:
    struct Request {
        quint64 id;
        QString path;
        TwPictureProbe::WholeReadOptions options;
        std::function<void(const QString& path)> beforeOpen;
        bool digest = false;
    };
    // Starts the thread for the first request (under the mutex).
    void startThread();

    void serve();
    // Emits the answers that came since the last call (queued from the reading thread).
    Q_INVOKABLE void deliver();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Request> m_requests;
    std::deque<Request> m_digestRequests;  // read once m_requests is empty
    std::deque<Answer> m_answers;
    std::deque<Digest> m_digests;
    quint64 m_reading = 0;          // the request being read; 0 for none
    bool m_deliveryPosted = false;  // a deliver() is queued and has not run yet
    bool m_stopping = false;
    std::atomic<bool> m_cancelReading {false};
    quint64 m_lastId = 0;           // GUI thread only
    std::function<void(const QString& path)> m_beforeOpen;  // GUI thread only; each request has its copy
    std::function<void(const QString& path)> m_beforeDigest;  // the same, for digests
    std::thread m_thread;
};
