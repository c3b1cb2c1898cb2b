#include "spindora/ui/skinpreview/UpdatePreviewWorker.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinHtml5Generator.h"
#include "spindora/ui/skinpreview/SkinPreviewLogging.h"

#include <QFileInfo>

bool SkinPreviewFiles::write(Skin* skin, const QString& folder, QString* problem)
{
    SkinHtml5Generator generator(QStringLiteral("images"));
    // SVG pictures stay SVG in the preview: the browser draws them.
    generator.svgToPng = false;
    const QStringList lines = generator.generate(skin);
    const QString script = folder + QStringLiteral("/skin.js");
    bool written = generator.writeImages(QFileInfo(script).absolutePath(), nullptr);
    if (!written && problem)
        *problem = generator.problems().join(QLatin1Char('\n'));
    QString error;
    if (!CheckedSaveFile::writeFile(script, lines.join(QLatin1Char('\n')).toUtf8(), &error)) {
        written = false;
        if (problem)
            *problem = error;
    }
    return written;
}

UpdatePreviewWorker::UpdatePreviewWorker(const QString& previewFolder)
    : m_previewFolder(previewFolder)
{
}

UpdatePreviewWorker::~UpdatePreviewWorker() = default;

void UpdatePreviewWorker::setPendingSkin(std::unique_ptr<Skin> skin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = std::move(skin);
}

int UpdatePreviewWorker::generations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generations;
}

void UpdatePreviewWorker::generatePreviewFiles()
{
    std::unique_ptr<Skin> skin;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        skin = std::move(m_pending);
    }
    // An earlier request already wrote the newest copy.
    if (!skin)
        return;
    if (!m_previewFolder.isEmpty()) {
        QString problem;
        if (!SkinPreviewFiles::write(skin.get(), m_previewFolder, &problem))
            qCInfo(lcSkinPreview) << "The preview files were not all written:" << problem;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generations;
    }
    emit signalFilesUpdated();
}
