// The one way Spindora's code replaces a file: a temporary file beside it is written and renamed
// over it only when every step succeeded, so a failed save leaves the old file byte for byte.
//
// Why not QSaveFile alone: Qt 5's QSaveFile::write of less than its 16 KB buffer answers the full
// count, and commit() flushes the buffer while it closes without looking at the result; on a full
// disk (ENOSPC) or above the file-size limit (EFBIG) it then renames the short temporary file over
// the old one and still answers true. This class checks every write's count and the error state a
// streaming writer may have ignored, flushes and syncs the temporary file and checks both, and
// only then lets QSaveFile rename it.
//
// The file written is the one the path resolves to (resolvePath): a symbolic link at the name or on
// the way is written through as the system follows it, and a path the system refuses (a loop of
// links, more links than it follows) is refused when the file is opened.
//
// Every failure gives a human message naming the file and the cause (errorString); the first
// failure is kept, later steps then do nothing. One object serves one save on one thread; an
// object destroyed without commit() discards its temporary file.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <memory>

class CheckedSaveFile {
    Q_DECLARE_TR_FUNCTIONS(CheckedSaveFile)

public:
    explicit CheckedSaveFile(const QString& fileName);
    ~CheckedSaveFile();
    CheckedSaveFile(const CheckedSaveFile&) = delete;
    CheckedSaveFile& operator=(const CheckedSaveFile&) = delete;

    // Writes bytes to fileName in one save: the convenience for a writer that has its file in
    // memory. False, with the message in *errorMessage, when anything failed.
    static bool writeFile(const QString& fileName, const QByteArray& bytes, QString* errorMessage = nullptr);

    // Creates the temporary file beside the file the name resolves to. False when it cannot be
    // created (a missing or read-only folder, a target that may not be written, a loop of links or
    // more than the system follows).
    bool open();
    bool isOpen() const { return m_file.isOpen(); }

    // Writes all of bytes; false unless every byte was taken.
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 size);

    // The temporary file as a device, for writers that stream into one (QImageWriter, a ZIP
    // writer, libtiff): write-only and seekable. Every write through it is checked as write()
    // checks it, so a writer that ignores a short count still makes commit() fail.
    QIODevice* device();

    // Sets the permissions the file will have (on the temporary file, kept by the rename).
    bool setPermissions(QFileDevice::Permissions permissions);

    // Checks that no write failed, flushes and syncs the temporary file, and renames it over
    // fileName. False, with the old file untouched and the temporary file removed, when any step
    // failed now or before.
    bool commit();
    // Discards the temporary file; the old file stays as it was.
    void cancel();

    QString fileName() const { return m_fileName; }
    bool failed() const { return !m_errorString.isEmpty(); }
    // What went wrong, naming the file and the cause ("Cannot write "/a/b.rtvr": File too
    // large"); empty while nothing failed.
    QString errorString() const { return m_errorString; }
    // The cause alone ("File too large"), for messages that name the file their own way.
    QString reason() const { return m_reason; }

private:
    class Device;
    enum class Step { Create, Write, Replace };
    bool fail(Step step, const QString& reason);
    void discard();
    QString writeFailure();

    QString m_fileName;
    QSaveFile m_file;
    std::unique_ptr<Device> m_device;
    QString m_errorString;
    QString m_reason;
};
