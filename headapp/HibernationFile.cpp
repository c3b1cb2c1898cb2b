#include "headapp/HibernationFile.h"

#include "platform/memory.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace vantormodular {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("HibernationFile", text);
}

}  // namespace

QString WriteHibernationFile(const std::string& path, const MemBlockDesc& block)
{
    if (!block.m_pData || block.m_nLength == 0)
        return Tr(QT_TRANSLATE_NOOP("HibernationFile", "there is nothing to write"));
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const qint64 length = static_cast<qint64>(block.m_nLength);
    if (file.write(reinterpret_cast<const char*>(block.m_pData), length) != length) {
        const QString problem = file.errorString();
        file.cancelWriting();
        return problem;
    }
    // commit flushes the temporary file and renames it over the old one.
    if (!file.commit())
        return file.errorString();
    return QString();
}

bool ReadHibernationFile(const std::string& path, MemBlockDesc& block, uint32_t* index, QString* problem)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    const QByteArray bytes = file.read(kMaxHibernationFileSize + 1);
    if (file.error() != QFileDevice::NoError) {
        *problem = file.errorString();
        return false;
    }
    if (bytes.isEmpty()) {
        *problem = Tr(QT_TRANSLATE_NOOP("HibernationFile", "the file is empty"));
        return false;
    }
    if (bytes.size() > kMaxHibernationFileSize) {
        *problem = Tr(QT_TRANSLATE_NOOP("HibernationFile", "the file is too large"));
        return false;
    }
    if (bytes.size() <= 4) {
        *problem = Tr(QT_TRANSLATE_NOOP("HibernationFile", "the file is too short"));
        return false;
    }
    if (!block.Set(bytes.constData(), static_cast<size_t>(bytes.size()), 0)) {
        *problem = Tr(QT_TRANSLATE_NOOP("HibernationFile", "out of memory"));
        return false;
    }
    size_t offset = block.m_nLength - 4;
    *index = block.Read(offset, uint32_t(0));
    return true;
}

}  // namespace vantormodular
