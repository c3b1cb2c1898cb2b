#include "spindora/ui/convert/TwProjectConverter.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwPolygonText.h"
#include "spindora/core/TwProgress.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/image/TwPixelBufferPool.h"
#include "spindora/project/TwFileNamePattern.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/project/TwPictureLoad.h"
#include "spindora/skin/Skin.h"
#include "spindora/ui/UiLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMap>
#include <QTemporaryFile>
#include <QThread>

#include <exception>
#include <future>
#include <memory>
#include <system_error>

namespace {

// Whether two sources name the same picture, loaded the same way.
bool sameSource(const TwPictureSource& a, const TwPictureSource& b)
{
    return a.file == b.file && a.movieSample == b.movieSample && a.tiled == b.tiled && a.quarterTurns == b.quarterTurns;
}

// Whether the toolkit reads or writes pictures of this lower-case suffix ("bmp", "gif", ...).
bool isToolkitImageSuffix(const QString& suffix)
{
    const QByteArray name = suffix.toLatin1();
    return QImageWriter::supportedImageFormats().contains(name) || QImageReader::supportedImageFormats().contains(name);
}

} // namespace

TwProjectConverter::TwProjectConverter(TwObjectProject* project) : m_project(project) {}

QString TwProjectConverter::maskName(const QString& name, const QString& suffix)
{
    const int at = suffix.isEmpty() ? -1 : name.lastIndexOf(suffix);
    // The dot before the suffix goes with it.
    return (at > 0 ? name.left(at - 1) : name) + QStringLiteral("_hs.png");
}

TwProjectConverter::NameSuffix TwProjectConverter::nameSuffix(const QString& name, const QString& suffix)
{
    const QString own = QFileInfo(name).suffix().toLower();
    if (own.isEmpty())
        return NameSuffix::Added;
    const QString chosen = suffix.toLower();
    const TwImageFileFormat format = imageFormatForSuffix(own);
    // The Photoshop writer's version follows the suffix: "psd" and "psb" are two formats.
    if (own == chosen
        || (format != TwImageFileFormat::Unknown && format != TwImageFileFormat::Photoshop
            && format == imageFormatForSuffix(chosen)))
        return NameSuffix::Kept;
    if (format != TwImageFileFormat::Unknown || !imageFormatName(own).isEmpty() || isToolkitImageSuffix(own))
        return NameSuffix::OtherFormat;
    // "shot.001", "v1.2": a part of the name, not a format.
    return NameSuffix::Added;
}

QString TwProjectConverter::nameInFormat(const QString& name, const QString& suffix)
{
    if (nameSuffix(name, suffix) != NameSuffix::Added)
        return name;
    return name + (name.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + suffix;
}

QString TwProjectConverter::cellLabel(const Cell& cell) const
{
    if (m_project->states() > 1)
        return tr("Column %1, Row %2, State %3").arg(cell.column).arg(cell.row).arg(cell.state);
    return tr("Column %1, Row %2").arg(cell.column).arg(cell.row);
}

QString TwProjectConverter::projectFile() const
{
    const QString name = projectName.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QString();
    QString file = QDir(targetFolder).absoluteFilePath(name);
    if (!name.endsWith(QLatin1String(".rtvr"), Qt::CaseInsensitive))
        file += QStringLiteral(".rtvr");
    return file;
}

QString TwProjectConverter::check()
{
    m_cells.clear();
    m_projectPattern = pattern;
    if (!m_project || !m_project->configuration())
        return tr("The project has no pictures to convert.");
    const TwImageFileFormat format = imageFormatForSuffix(suffix);
    if (format == TwImageFileFormat::Unknown || format == TwImageFileFormat::Raw)
        return tr("Pictures cannot be written in the format \".%1\".").arg(suffix);
    if (createProject && projectFile().isEmpty())
        return tr("Please enter a project name without \"/\".");

    const int columns = m_project->columns();
    const int rows = m_project->rows();
    const int states = m_project->states();
    const int animations = m_project->animations();
    const TwFileNamePatternGrid grid =
        TwFileNamePattern::evaluateGrid(pattern, columns, rows, states, animations, nullptr);

    // Every file the project reads (its pictures, masks, the project file ...): a name landing on
    // one would destroy it. Compared where the file system puts them.
    const QMap<QString, QString> sources = m_project->readFiles(skinDirectory);

    const QString target = QDir::cleanPath(QDir(targetFolder).absolutePath());
    QHash<QString, QString> taken;  // path -> label of the cell that writes it
    if (createProject) {
        const QString newProject = resolvedFilePath(projectFile());
        if (sources.contains(newProject))
            return tr("The new project \"%1\" would replace one of the project's own files. Please enter another "
                      "project name.")
                .arg(QDir::toNativeSeparators(projectFile()));
        taken.insert(newProject, tr("the new project"));
    }
    int index = 0;
    int added = 0;       // names that got the format's suffix
    int endedInDot = 0;  // ... of them ending in a dot before
    for (int a = 0; a < animations; ++a) {
        for (int s = 0; s < states; ++s) {
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c, ++index) {
                    const TwObjectImagePtr image = m_project->imageAt(index);
                    if (!image || image->isEmpty())
                        continue;
                    Cell cell {c, r, s, a, grid.names.value(index)};
                    const QString label = cellLabel(cell);
                    if (!grid.error.isEmpty()) {
                        // The grid names the first error; a per-cell run tells whether it is this cell's.
                        const TwFileNamePatternResult own = TwFileNamePattern::evaluate(
                            pattern, c, r, s, a, columns, rows, states, animations, nullptr);
                        if (!own.error.isEmpty() || (grid.timedOut && cell.name.isEmpty()))
                            return tr("The pattern gives no name for %1: %2")
                                .arg(label, own.error.isEmpty() ? grid.error : own.error);
                    }
                    if (cell.name.trimmed().isEmpty())
                        return tr("The pattern gives an empty name for %1.").arg(label);
                    const NameSuffix kind = nameSuffix(cell.name, suffix);
                    if (kind == NameSuffix::OtherFormat)
                        return tr("The name \"%1\" of %2 ends in \".%3\", but the chosen format is %4 (.%5). "
                                  "Please change the pattern's suffix or the format.")
                            .arg(cell.name, label, QFileInfo(cell.name).suffix(), imageFormatName(suffix.toLower()),
                                 suffix);
                    if (kind == NameSuffix::Added) {
                        endedInDot += cell.name.endsWith(QLatin1Char('.')) ? 1 : 0;
                        cell.name = nameInFormat(cell.name, suffix);
                        ++added;
                    }
                    const QString path = QDir::cleanPath(target + QLatin1Char('/') + cell.name);
                    if (QDir::isAbsolutePath(cell.name) || !path.startsWith(target + QLatin1Char('/')))
                        return tr("The name \"%1\" of %2 lies outside the target folder.").arg(cell.name, label);
                    const QString mask = QDir::cleanPath(target + QLatin1Char('/') + maskName(cell.name, suffix));
                    for (const QString& file : {path, mask}) {
                        const QString key = resolvedFilePath(file);
                        if (sources.contains(key))
                            return tr("The name \"%1\" of %2 is one of the project's own pictures.")
                                .arg(QFileInfo(file).fileName(), label);
                        const auto other = taken.constFind(key);
                        if (other != taken.constEnd())
                            return tr("%1 and %2 get the same name \"%3\".")
                                .arg(other.value(), label, QFileInfo(file).fileName());
                        taken.insert(key, label);
                    }
                    m_cells.append(cell);
                }
            }
        }
    }
    if (m_cells.isEmpty())
        return tr("The project has no pictures to convert.");
    if (createProject && added > 0) {
        // The new project reads the pictures by a pattern: it must give the written names.
        if (added < m_cells.size())
            return tr("The pattern gives some names the suffix \".%1\" and others none, so the new project "
                      "could not find its pictures. Please end every name with the suffix.")
                .arg(suffix);
        // Names that ended in a dot got the suffix without another one.
        const QString dot = endedInDot == added ? QString() : QStringLiteral(".");
        m_projectPattern = QStringLiteral("(") + pattern + QStringLiteral(") + '") + dot + suffix + QStringLiteral("'");
        const TwFileNamePatternGrid again =
            TwFileNamePattern::evaluateGrid(m_projectPattern, columns, rows, states, animations, nullptr);
        bool same = again.error.isEmpty();
        for (int i = 0; same && i < m_cells.size(); ++i)
            same = again.names.value(m_project->imageIndex(m_cells.at(i).column, m_cells.at(i).row,
                                                           m_cells.at(i).state, m_cells.at(i).animation))
                == m_cells.at(i).name;
        if (!same)
            return tr("The new project's pattern cannot be made from this pattern. Please end the pattern with "
                      "+ '.%1'.")
                .arg(suffix);
    }

    if (!QDir().mkpath(target))
        return tr("The folder \"%1\" cannot be created.").arg(QDir::toNativeSeparators(target));
    QTemporaryFile probe(target + QStringLiteral("/.spindora-convert-XXXXXX"));
    if (!probe.open())
        return tr("The folder \"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(target), probe.errorString());
    return QString();
}

TwProjectConverter::Result TwProjectConverter::run(TwProgress* progress)
{
    Result result;
    const QDir target(targetFolder);
    if (progress) {
        progress->start();
        progress->setMaximum(m_cells.size());
    }
    // Pixel buffers go from cell to cell (first touching fresh memory costs as much as a pass
    // over the picture). The next cell's picture decodes once the current one is cropped, so that
    // at most two full-size pictures are alive: the current crop and the next picture. Declared
    // in this order so that a picture still decoding is let go before the buffers are.
    const TwPixelBufferReuse reuse;
    std::unique_ptr<TwPictureLoad> next;
    const auto imageOf = [this](int i) {
        const Cell& c = m_cells.at(i);
        return m_project->image(c.column, c.row, c.state, c.animation);
    };
    for (int index = 0; index < m_cells.size(); ++index) {
        const Cell& cell = m_cells.at(index);
        if (progress && progress->isCancelled()) {
            result.cancelled = true;
            break;
        }
        if (progress)
            progress->setText(cell.name);
        const TwObjectImagePtr image = imageOf(index);
        // The cell is finished even when Cancel comes meanwhile: no progress goes below.
        QString failure;
        {
            // loadProcessedImage in steps: load, crop and levels, (the next picture starts
            // decoding), sharpening and masks.
            const TwPictureSource source = image ? image->pictureSource() : TwPictureSource();
            std::unique_ptr<TwImage> loaded;
            if (next && next->index() == index && sameSource(next->source(), source))
                loaded = next->take();
            else if (!source.isEmpty())
                loaded.reset(TwObjectImage::loadPicture(source, nullptr));
            next.reset();
            if (loaded)
                image->noteLoaded(source);
            const auto startNext = [&] {
                if (index + 1 < m_cells.size()) {
                    const TwObjectImagePtr following = imageOf(index + 1);
                    next = std::make_unique<TwPictureLoad>(index + 1, following ? following->pictureSource()
                                                                              : TwPictureSource());
                }
            };
            std::unique_ptr<TwImage> picture(
                loaded ? m_project->processTakenImage(std::move(loaded), image->column(), image->row(), image->state(),
                                                      startNext)
                       : nullptr);
            if (!picture)
                failure = m_project->errorString().isEmpty() ? tr("the picture cannot be loaded")
                                                             : m_project->errorString();
            else if (!picture->save(target.filePath(cell.name), nullptr, quality, true))
                failure = picture->errorString();
        }
        if (failure.isEmpty()) {
            std::unique_ptr<TwImage> mask(image->processedHotspotImage(nullptr));
            if (mask && !mask->save(target.filePath(maskName(cell.name, suffix)), nullptr, 90, true))
                failure = mask->errorString();
        }
        if (failure.isEmpty())
            ++result.written;
        else
            result.failedCells << cellLabel(cell) + QStringLiteral(": ") + failure;
        if (progress)
            progress->increment();
    }
    if (progress)
        progress->finish();
    if (createProject && !result.cancelled && result.failedCells.isEmpty()) {
        const QString file = projectFile();
        result.projectError = writeProject(file);
        if (result.projectError.isEmpty())
            result.projectFile = file;
    }
    return result;
}

QString TwProjectConverter::writeProject(const QString& file)
{
    TwObjectProject converted;
    if (converted.setXml(m_project->toXml()) != 0 || !converted.configuration())
        return converted.errorString();
    RtvConfigObject* root = converted.configuration();
    root->setBasePath(QDir::cleanPath(QDir(targetFolder).absolutePath()));
    root->input->setSequencePattern(m_projectPattern);
    root->input->setInputType(3);
    if (root->input->images)
        root->input->images->removeAllImages();
    // The pictures are processed already: the new project processes nothing.
    root->removeChild(root->imageprocessing);

    const RtvConfigObjectCrop* crop = m_project->configuration()->imageprocessing->crop;
    root->hotspots->shiftPositions(crop->xpos(), crop->ypos());
    for (RtvConfigObjectHotspotItem* hotspot : qAsConst(root->hotspots->hotspots)) {
        if (hotspot->itemType() == 1) {
            for (RtvConfigObjectHotspotPointItem* point : qAsConst(hotspot->pointItems)) {
                int dx = 0;
                int dy = 0;
                m_project->imageOffset(dx, dy, point->row(), point->column(), point->state());
                point->setXPos(point->xPos() - dx);
                point->setYPos(point->yPos() - dy);
            }
        } else if (hotspot->itemType() == 2) {
            for (RtvConfigObjectHotspotPolyItem* poly : qAsConst(hotspot->polyItems)) {
                int dx = 0;
                int dy = 0;
                m_project->imageOffset(dx, dy, poly->row(), poly->column(), poly->state());
                QStringList polygons = poly->polygons();
                for (QString& text : polygons)
                    text = polygonToString(stringToPolygon(text).translated(-dx, -dy));
                poly->setPolygons(polygons);
            }
        }
    }
    if (converted.save(file, nullptr) != 0)
        return converted.errorString();
    return QString();
}
