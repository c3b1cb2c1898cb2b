#include "spindora/ui/skinpreview/SkinPreviewFolder.h"

#include "spindora/ui/skinpreview/SkinPreviewLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

QString SkinPreviewFolder::prefix()
{
    return QStringLiteral("twsw_skinpreview_");
}

SkinPreviewFolder::SkinPreviewFolder()
{
    // QTemporaryDir makes a new name until the creation succeeds (mkdtemp: exclusive, 0700).
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + prefix() + QStringLiteral("XXXXXX"));
    if (!folder.isValid()) {
        m_errorString = folder.errorString();
        qCWarning(lcSkinPreview) << "The preview folder cannot be created:" << m_errorString;
        return;
    }
    folder.setAutoRemove(false);
    m_path = folder.path();
}

SkinPreviewFolder::~SkinPreviewFolder()
{
    remove();
}

bool SkinPreviewFolder::remove()
{
    if (m_path.isEmpty())
        return true;
    const QFileInfo info(m_path);
    bool removed;
    if (info.isSymLink())
        removed = QFile::remove(m_path);
    else if (!info.exists())
        removed = true;
    else
        // Entries that are links are removed as links, never followed.
        removed = QDir(m_path).removeRecursively();
    if (!removed)
        qCWarning(lcSkinPreview) << "The preview folder could not be removed entirely:" << m_path;
    m_path.clear();
    return removed;
}
