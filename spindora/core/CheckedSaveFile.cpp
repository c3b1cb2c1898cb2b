#include "spindora/core/CheckedSaveFile.h"

#include "spindora/core/CoreLogging.h"
#include "spindora/core/TwFileUtils.h"

#include <QDir>
#include <QIODevice>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

// The device handed to streaming writers. It forwards to the temporary file through the checked
// write, so a short count is never lost: QFileDevice answers a partial direct write (above its
// buffer size) with the short count and no error, which a writer that ignores counts would miss.
class CheckedSaveFile::Device : public QIODevice {
public:
    explicit Device(CheckedSaveFile* owner)
        : m_owner(owner)
    {
    }

    bool isSequential() const override { return false; }

    qint64 size() const override
    {
        if (m_owner->failed() || !m_owner->m_file.isOpen())
            return 0;
        // QFileDevice::size() flushes the buffer without telling a failure, and a later seek
        // clears the error it left: the flush is checked here.
        if (!m_owner->m_file.flush()) {
            m_owner->fail(Step::Write, m_owner->writeFailure());
            return 0;
        }
        return m_owner->m_file.size();
    }

    bool seek(qint64 pos) override
    {
        if (m_owner->failed() || !m_owner->m_file.isOpen())
            return false;
        // Seeking flushes the buffer, so it can fail like a write.
        if (!m_owner->m_file.seek(pos)) {
            m_owner->fail(Step::Write, m_owner->writeFailure());
            setErrorString(m_owner->reason());
            return false;
        }
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_owner->write(data, size))
            return size;
        setErrorString(m_owner->reason());
        return -1;
    }

private:
    CheckedSaveFile* m_owner;
};

CheckedSaveFile::CheckedSaveFile(const QString& fileName)
    : m_fileName(fileName)
    , m_file(fileName)
    , m_device(std::make_unique<Device>(this))
{
}

CheckedSaveFile::~CheckedSaveFile()
{
    cancel();
}

bool CheckedSaveFile::writeFile(const QString& fileName, const QByteArray& bytes, QString* errorMessage)
{
    CheckedSaveFile file(fileName);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && errorMessage)
        *errorMessage = file.errorString();
    return ok;
}

bool CheckedSaveFile::open()
{
    if (failed())
        return false;
    if (m_file.isOpen())
        return true;
    if (m_fileName.isEmpty())
        return fail(Step::Create, tr("no file name given"));
    // QSaveFile follows a link at the name by itself, past the system's limit of links, and replaces
    // a link of a loop instead of refusing it: it is handed the file the path resolves to, so that
    // what is written is what every check of the path was told (resolvePath).
    const TwResolvedPath target = resolvePath(m_fileName);
    if (!target.writable())
        return fail(Step::Create, target.refusal());
    m_file.setFileName(target.file);
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(Step::Create, m_file.errorString());
    m_device->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

QIODevice* CheckedSaveFile::device()
{
    return m_device.get();
}

bool CheckedSaveFile::write(const QByteArray& bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool CheckedSaveFile::write(const char* data, qint64 size)
{
    if (failed())
        return false;
    if (!m_file.isOpen())
        return fail(Step::Write, tr("the file is not open"));
    qint64 done = 0;
    while (done < size) {
        // A short count comes without a reason; writing the rest again gives the error.
        const qint64 written = m_file.write(data + done, size - done);
        if (written < 0)
            return fail(Step::Write, writeFailure());
        if (written == 0)
            return fail(Step::Write, tr("the file takes no more data"));
        done += written;
    }
    return true;
}

bool CheckedSaveFile::setPermissions(QFileDevice::Permissions permissions)
{
    if (failed())
        return false;
    if (!m_file.isOpen())
        return fail(Step::Write, tr("the file is not open"));
    if (!m_file.setPermissions(permissions))
        return fail(Step::Write, m_file.errorString());
    return true;
}

bool CheckedSaveFile::commit()
{
    if (failed()) {
        cancel();
        return false;
    }
    if (!m_file.isOpen())
        return fail(Step::Write, tr("the file is not open"));
    // A writer may have ignored a failed write, or QSaveFile kept one from a direct write.
    if (m_file.error() != QFileDevice::NoError)
        return fail(Step::Write, writeFailure());
    // The buffered rest must reach the file here: QSaveFile::commit() flushes it without looking.
    if (!m_file.flush())
        return fail(Step::Write, writeFailure());
#ifdef Q_OS_UNIX
    // Some file systems report a lost write only when the data goes to the disk (NFS, a thin
    // pool); QSaveFile::commit() syncs too, but ignores the answer.
    if (::fdatasync(m_file.handle()) != 0 && errno != EINVAL)
        return fail(Step::Write, qt_error_string(errno));
#endif
    m_device->close();
    if (!m_file.commit())  // the rename; QSaveFile removes the temporary file when it fails
        return fail(Step::Replace, m_file.errorString());
    return true;
}

QString CheckedSaveFile::writeFailure()
{
    // A flush that wrote part of the buffer leaves QFileDevice with no reason ("Unknown error");
    // one more try at the rest fails with the system's.
    m_file.flush();
    return m_file.errorString();
}

void CheckedSaveFile::cancel()
{
    if (m_device->isOpen())
        m_device->close();
    discard();
}

void CheckedSaveFile::discard()
{
    if (!m_file.isOpen())
        return;
    // commit() after cancelWriting() only removes the temporary file.
    m_file.cancelWriting();
    m_file.commit();
}

bool CheckedSaveFile::fail(Step step, const QString& reason)
{
    if (!failed()) {
        const QString name = QDir::toNativeSeparators(m_fileName);
        m_reason = reason;
        switch (step) {
        case Step::Create:
            m_errorString = tr("Cannot create \"%1\": %2").arg(name, reason);
            break;
        case Step::Write:
            m_errorString = tr("Cannot write \"%1\": %2").arg(name, reason);
            break;
        case Step::Replace:
            m_errorString = tr("Cannot replace \"%1\": %2").arg(name, reason);
            break;
        }
        qCDebug(lcCore).noquote() << m_errorString;
    }
    // The device stays open, so that a streaming writer's further calls fail quietly.
    discard();
    return false;
}
