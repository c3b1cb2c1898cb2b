/*
 * Saves a memory block to disk and loads it back, taking the script index from the end of the
 * loaded data. Both directions report failure as text for the user: writing returns it, reading
 * stores it in *problem and answers false. Reading finishes its file and size checks before it
 * changes the caller's block.
 */
#include "headapp/HibernationFile.h"

#include "platform/memory.h"
#include "platform/replacefile.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantormodular {

namespace {

// The context must match the one in QT_TRANSLATE_NOOP at the calls, or the lookup finds no
// translation.
QString Tr(const char* text)
{
    return QCoreApplication::translate("HibernationFile", text);
}

}  // namespace

QString WriteHibernationFile(const std::string& path, const MemBlockDesc& block)
{
    if (!block.m_pData || block.m_nLength == 0)
        return Tr(QT_TRANSLATE_NOOP("HibernationFile", "there is nothing to write"));
    platform::ReplaceFailure failure;
    const bool written = platform::ReplaceFile(
        path,
        [&](std::FILE* file) { return std::fwrite(block.m_pData, 1, block.m_nLength, file) == block.m_nLength; },
        std::string(), &failure);
    if (written)
        return QString();
    // Without an error number, strerror(0) would describe success, so a general I/O error is named
    // instead.
    return QString::fromLocal8Bit(std::strerror(failure.error != 0 ? failure.error : EIO));
}

bool ReadHibernationFile(const std::string& path, MemBlockDesc& block, uint32_t* index, QString* problem)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    // One byte beyond the limit is enough to recognise a file that is too large without reading
    // all of it; exactly 16777216 bytes still pass.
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
    // Four bytes would be an index with no block before it, so five is the least accepted.
    if (bytes.size() <= 4) {
        *problem = Tr(QT_TRANSLATE_NOOP("HibernationFile", "the file is too short"));
        return false;
    }
    if (!block.Set(bytes.constData(), static_cast<size_t>(bytes.size()), 0)) {
        *problem = Tr(QT_TRANSLATE_NOOP("HibernationFile", "out of memory"));
        return false;
    }
    // With 20 bytes in the block, the index is read from offset 16.
    size_t offset = block.m_nLength - 4;
    *index = block.Read(offset, uint32_t(0));
    return true;
}

}  // namespace vantormodular
