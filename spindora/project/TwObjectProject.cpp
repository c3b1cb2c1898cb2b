#include "spindora/project/TwObjectProject.h"

#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/core/TwFileUtils.h"
#include "spindora/core/TwProgress.h"
#include "spindora/core/TwTemporarySetting.h"
#include "spindora/image/TwImage.h"
#include "spindora/project/ProjectLogging.h"
#include "spindora/project/TwFileNamePattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <new>
#include <utility>

namespace {

constexpr int inputTypeImages = 0;
constexpr int inputTypeQtvr = 2;
constexpr int inputTypeSequence = 3;

TwObjectProject::MovieInputFactory& movieInputFactory()
{
    static TwObjectProject::MovieInputFactory factory;
    return factory;
}

// columns x rows x states x animations, or -1 when it exceeds limit (checked per factor, so that
// no product can overflow).
qint64 cellCount(int columns, int rows, int states, int animations, qint64 limit)
{
    qint64 count = 1;
    for (const int factor : {columns, rows, states, animations}) {
        count *= std::max(1, factor);
        if (count > limit)
            return -1;
    }
    return count;
}

// A decimal part of an order id; text that is no number reads 0.
int orderPart(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The file written is UTF-8 whatever the document's declaration said, so the declaration must
// say so too, or a later load would decode the bytes in the wrong encoding.
void declareUtf8(QDomDocument& document)
{
    const QDomNode first = document.firstChild();
    if (!first.isProcessingInstruction() || first.nodeName().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
        return;
    QDomProcessingInstruction declaration = first.toProcessingInstruction();
    static const QRegularExpression encoding(QStringLiteral("encoding\\s*=\\s*['\"]([^'\"]*)['\"]"));
    const QRegularExpressionMatch match = encoding.match(declaration.data());
    if (!match.hasMatch())
        return;
    const QString name = match.captured(1);
    if (name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0)
        return;
    QString data = declaration.data();
    data.replace(match.capturedStart(1), match.capturedLength(1), QStringLiteral("UTF-8"));
    declaration.setData(data);
}

} // namespace

TwObjectMovieInput::~TwObjectMovieInput() = default;

QString TwObjectMovieInput::errorString() const
{
    return QString();
}

void TwObjectMovieInput::importSettings(RtvConfigObject*) const {}

// A setting is found by scanning its node's children, and a hand-made file may put millions of
// elements beside the settings: then every cell's lookup of the base path, the input type or the
// user data cost as much as the whole document, and a load of a large grid took hours. Loops over
// the grid that change none of these read them once, through a freeze.
struct TwObjectProject::ConfigurationSnapshot {
    QString storedBasePath;
    QString absoluteBasePath;
    int inputType = inputTypeImages;
    bool hasUserdata = false;
    QString title, description, author, dateTime, copyright, source, information, comment;
};

class TwObjectProject::ConfigurationFreeze {
public:
    explicit ConfigurationFreeze(TwObjectProject* project)
        : m_project(project)
        , m_owner(!project->m_snapshot)
    {
        if (!m_owner)
            return;
        auto snapshot = std::make_unique<ConfigurationSnapshot>();
        snapshot->storedBasePath = project->basePath(false);
        snapshot->absoluteBasePath = project->basePath(true);
        snapshot->inputType = project->inputType();
        if (project->m_configuration && project->m_configuration->userdata) {
            const RtvConfigObjectUserdata* u = project->m_configuration->userdata;
            snapshot->hasUserdata = true;
            snapshot->title = u->title();
            snapshot->description = u->description();
            snapshot->author = u->author();
            snapshot->dateTime = u->dateTime();
            snapshot->copyright = u->copyright();
            snapshot->source = u->source();
            snapshot->information = u->information();
            snapshot->comment = u->comment();
        }
        project->m_snapshot = std::move(snapshot);
    }
    ~ConfigurationFreeze()
    {
        if (m_owner)
            m_project->m_snapshot.reset();
    }
    ConfigurationFreeze(const ConfigurationFreeze&) = delete;
    ConfigurationFreeze& operator=(const ConfigurationFreeze&) = delete;

private:
    TwObjectProject* m_project;
    bool m_owner;
};

void TwObjectProject::setMovieInputFactory(MovieInputFactory factory)
{
    movieInputFactory() = std::move(factory);
}

TwObjectProject::TwObjectProject()
{
    m_images.append(newCell());
}

TwObjectProject::~TwObjectProject()
{
    m_movie.reset();
    for (const TwObjectImagePtr& cell : qAsConst(m_images))
        releaseCell(cell);
    m_images.clear();
    delete m_configuration;
}

TwObjectImagePtr TwObjectProject::newCell()
{
    return TwObjectImagePtr::create(this);
}

void TwObjectProject::clearCell(int index)
{
    if (index >= 0 && index < m_images.size())
        m_images[index] = newCell();
}

void TwObjectProject::releaseCell(const TwObjectImagePtr& cell)
{
    if (cell)
        cell->setProject(nullptr);
}

// --- Lookup ---------------------------------------------------------------------------------

int TwObjectProject::imageIndex(int column, int row, int state, int animation) const
{
    if (column < 0 || row < 0 || state < 0 || animation < 0 || column >= m_columns || row >= m_rows ||
        state >= m_states || animation >= m_animations)
        return -1;
    return column + m_columns * (row + m_rows * (state + m_states * animation));
}

TwObjectImagePtr TwObjectProject::image(int column, int row, int state, int animation) const
{
    const int index = imageIndex(column, row, state, animation);
    return index >= 0 ? m_images.at(index) : TwObjectImagePtr();
}

TwObjectImagePtr TwObjectProject::imageAt(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images.at(index) : TwObjectImagePtr();
}

int TwObjectProject::indexOfImage(const TwObjectImage* image) const
{
    if (!image)
        return -1;
    for (int i = 0; i < m_images.size(); ++i) {
        if (m_images.at(i).data() == image)
            return i;
    }
    return -1;
}

int TwObjectProject::columnOfImage(const TwObjectImage* image) const
{
    const int index = indexOfImage(image);
    return index < 0 ? -1 : index % m_columns;
}

int TwObjectProject::rowOfImage(const TwObjectImage* image) const
{
    const int index = indexOfImage(image);
    return index < 0 ? -1 : (index / m_columns) % m_rows;
}

int TwObjectProject::stateOfImage(const TwObjectImage* image) const
{
    const int index = indexOfImage(image);
    return index < 0 ? -1 : (index / (m_columns * m_rows)) % m_states;
}

int TwObjectProject::animationOfImage(const TwObjectImage* image) const
{
    const int index = indexOfImage(image);
    return index < 0 ? -1 : index / (m_columns * m_rows * m_states);
}

bool TwObjectProject::setDimensions(int columns, int rows, int states, int animations)
{
    columns = std::max(1, columns);
    rows = std::max(1, rows);
    states = std::max(1, states);
    animations = std::max(1, animations);
    if (cellCount(columns, rows, states, animations, maximumCells) < 0) {
        qCWarning(lcProject, "Grid of %d x %d x %d x %d cells refused: more than %lld cells", columns, rows, states, animations,
                 maximumCells);
        return false;
    }

    QVector<TwObjectImagePtr> old;
    old.swap(m_images);
    const int oldColumns = m_columns;
    const int oldRows = m_rows;
    const int oldStates = m_states;
    const int oldAnimations = m_animations;

    m_images.resize(columns * rows * states * animations);
    int index = 0;
    for (int a = 0; a < animations; ++a) {
        for (int s = 0; s < states; ++s) {
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c, ++index) {
                    if (c < oldColumns && r < oldRows && s < oldStates && a < oldAnimations) {
                        const int oldIndex = c + oldColumns * (r + oldRows * (s + oldStates * a));
                        if (oldIndex < old.size() && old.at(oldIndex)) {
                            m_images[index] = old.at(oldIndex);
                            old[oldIndex].reset();
                            continue;
                        }
                    }
                    m_images[index] = newCell();
                }
            }
        }
    }
    m_columns = columns;
    m_rows = rows;
    m_states = states;
    m_animations = animations;

    for (const TwObjectImagePtr& cell : qAsConst(old)) {
        if (!cell)
            continue;
        if (m_spareProject && !cell->isEmpty())
            m_spareProject->insertImage(cell, 0, false);
        else
            releaseCell(cell);
    }
    emit columnsRowsChanged();
    return true;
}

int TwObjectProject::inputType() const
{
    if (m_snapshot)
        return m_snapshot->inputType;
    if (!m_configuration || !m_configuration->input)
        return inputTypeImages;
    return m_configuration->input->inputType();
}

QObject* TwObjectProject::scriptConfiguration() const
{
    return m_configuration;
}

// --- Crop rectangle ---------------------------------------------------------------------------

QRect TwObjectProject::cropRect(const TwImage* image) const
{
    const RtvConfigObjectCrop* crop =
        m_configuration && m_configuration->imageprocessing ? m_configuration->imageprocessing->crop : nullptr;
    if (crop && crop->enable())
        return QRect(crop->xpos(), crop->ypos(), crop->width(), crop->height());
    if (image)
        return QRect(0, 0, image->width(), image->height());
    return QRect(QPoint(0, 0), outputSize(true));
}

TwRgbaF TwObjectProject::cropBackground() const
{
    TwRgbaF background;
    const RtvConfigObjectCrop* crop =
        m_configuration && m_configuration->imageprocessing ? m_configuration->imageprocessing->crop : nullptr;
    // The node's transparency flag says the background is transparent instead of its colour.
    if (!crop || crop->bgTransparent())
        return background;
    return TwRgbaF::fromColor(crop->bgColor());
}

QRect TwObjectProject::imageCropRect(const TwImage* image, int column, int row, int state) const
{
    int dx = 0;
    int dy = 0;
    imageOffset(dx, dy, row, column, state);
    return cropRect(image).translated(dx, dy);
}

QRect TwObjectProject::imageCropRect(const QSize& pictureSize, int column, int row, int state) const
{
    int dx = 0;
    int dy = 0;
    imageOffset(dx, dy, row, column, state);
    const RtvConfigObjectCrop* crop =
        m_configuration && m_configuration->imageprocessing ? m_configuration->imageprocessing->crop : nullptr;
    const QRect rect = crop && crop->enable() ? QRect(crop->xpos(), crop->ypos(), crop->width(), crop->height())
                                              : QRect(QPoint(0, 0), pictureSize);
    return rect.translated(dx, dy);
}

// --- Document -------------------------------------------------------------------------------

QDomNode TwObjectProject::configurationRoot(const QDomDocument& document)
{
    // An empty document element has no first child; the root then finds or makes its "object"
    // element below the document element instead of reading defaults and dropping every write.
    QDomNode over = document.documentElement().firstChild();
    if (over.isNull())
        over = document.documentElement();
    if (over.isNull())
        over = document;
    return over;
}

void TwObjectProject::rebuildConfiguration()
{
    delete m_configuration;
    m_configuration = new RtvConfigObject(configurationRoot(m_document));
}

void TwObjectProject::installDocument(const QDomDocument& parsed)
{
    m_document = parsed;
    rebuildConfiguration();
    // A new document starts from empty cells: an input type without image list (strip, movie)
    // must not show the pictures of the project loaded before.
    for (int i = 0; i < m_images.size(); ++i) {
        releaseCell(m_images.at(i));
        clearCell(i);
    }
    loadImagesFromConfig();
    syncImagesToConfig();
    m_savedText = documentText();
    m_modifiedMark = false;
}

TwSafeXml::Limits TwObjectProject::fileLimits()
{
    TwSafeXml::Limits limits;
    limits.maximumSize = maximumFileSize;
    limits.maximumNodes = maximumNodes;
    limits.maximumDepth = maximumDepth;
    return limits;
}

QString TwObjectProject::readErrorText(const TwSafeXml::Error& error)
{
    if (error.line <= 0)
        return tr("Error: %1").arg(error.message);
    return tr("Error: %1\nLine %2, Column %3").arg(error.message).arg(error.line).arg(error.column);
}

int TwObjectProject::load(const QString& fileName, TwProgress* progress)
{
    const auto fail = [&](int result, const QString& message) {
        m_errorString = message;
        if (progress)
            progress->error(m_errorString);
        return result;
    };
    // Nothing changes until the new file has parsed: a failed load must not leave the project
    // pointing at a file that a later save would overwrite.
    // Only a regular file: opening a pipe would block, and a device could be read forever.
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(-1, tr("File can't be opened!"));
    // Read as long as the file said it was: a file that grows meanwhile, or a device or a pipe
    // that has no size, is not read beyond it.
    const qint64 size = file.size();
    QByteArray bytes;
    bool longer = size > maximumFileSize;
    try {
        if (!longer) {
            bytes = file.read(size);
            longer = !file.read(1).isEmpty();
        }
    } catch (const std::bad_alloc&) {
        return fail(LoadXmlError, tr("There is not enough memory to load the project."));
    }
    if (longer)
        return fail(-1, tr("File can't be opened!") + QLatin1Char('\n')
                            + tr("The file is larger than %1 MB, or still growing; it is not a project.")
                                  .arg(maximumFileSize >> 20));
    file.close();

    QDomDocument parsed;
    TwSafeXml::Error error;
    TwSafeXml::ReadInfo info;
    // Parsed from the bytes, so that the file's own encoding declaration is honoured.
    if (!TwSafeXml::read(bytes, fileLimits(), &parsed, &error, &info))
        return fail(LoadXmlError, readErrorText(error));
    bytes.clear();
    if (!checkBuildCost(parsed, info))
        return fail(LoadXmlError, m_errorString);

    m_errorString.clear();
    setProjectFile(fileName);
    if (!installParsedDocument(parsed, info))
        return fail(LoadXmlError, m_errorString);
    if (fileName.startsWith(QLatin1String(":/")))
        setProjectFile(QString());
    return 0;
}

int TwObjectProject::setXml(const QString& text)
{
    QDomDocument parsed;
    TwSafeXml::Error error;
    TwSafeXml::ReadInfo info;
    if (!TwSafeXml::read(text, fileLimits(), &parsed, &error, &info)) {
        m_errorString = readErrorText(error);
        return LoadXmlError;
    }
    if (!checkBuildCost(parsed, info))
        return LoadXmlError;
    m_errorString.clear();
    if (!installParsedDocument(parsed, info))
        return LoadXmlError;
    return 0;
}

bool TwObjectProject::checkBuildCost(const QDomDocument& parsed, const TwSafeXml::ReadInfo& info)
{
    // The configuration tree adds a node per list item and the fixed parts of every output: a
    // file of empty "flash" elements would grow seventeen times over.
    const QDomNode root = configurationRoot(parsed);
    qint64 total = info.nodes + RtvConfigObject::buildCost(root);
    // The grid adds a cell per picture and, for image input, an image node (five elements and
    // texts, and a node of the tree) per cell: some 1.2 KB a cell, about six nodes' worth.
    const TwConfigNode input(RtvConfigObject::findObjectNode(root).firstChildElement(QStringLiteral("input")));
    qint64 cells = cellCount(input.getInt("columns", 12), input.getInt("rows", 1), input.getInt("states", 1),
                             input.getInt("animations", 1), maximumCells);
    if (cells < 0)
        cells = 12;   // loadImagesFromConfig falls back to 12 x 1
    const bool images = input.getString("type", QStringLiteral("images")) == QLatin1String("images");
    total += cells * (images ? 6 : 2);
    if (total <= maximumNodes)
        return true;
    m_errorString = tr("Error: %1").arg(tr("The project would hold more than %1 elements, texts and settings "
                                           "once loaded.")
                                            .arg(maximumNodes));
    return false;
}

bool TwObjectProject::installParsedDocument(const QDomDocument& parsed, const TwSafeXml::ReadInfo& info)
{
    try {
        installDocument(parsed);
    } catch (const std::bad_alloc&) {
        // Half a project is worse than none: the project becomes empty, without a file to save to.
        m_errorString = tr("There is not enough memory to load the project.");
        clearDocument();
        return false;
    }
    if (info.droppedCharacters > 0) {
        const QString message =
            tr("%n character(s) that a project file cannot hold were removed.", nullptr, info.droppedCharacters);
        m_loadWarnings.append(message);
        qCWarning(lcProject, "%s", qPrintable(message));
    }
    return true;
}

void TwObjectProject::clearDocument()
{
    delete m_configuration;
    m_configuration = nullptr;
    m_movie.reset();
    m_movieError.clear();
    m_document = QDomDocument();
    m_savedText.clear();
    m_modifiedMark = false;
    setProjectFile(QString());
    for (const TwObjectImagePtr& cell : qAsConst(m_images))
        releaseCell(cell);
    m_images.clear();
    m_images.append(newCell());
    m_columns = m_rows = m_states = m_animations = 1;
    m_loadWarnings.clear();
    m_driveLetterNames.clear();
    emit columnsRowsChanged();
}

void TwObjectProject::loadImagesFromConfig()
{
    m_driveLetterNames.clear();
    m_loadWarnings.clear();
    m_movieError.clear();
    if (!m_configuration || !m_configuration->input)
        return;
    const int type = inputType();
    if (type == inputTypeQtvr) {
        openMovie();
        return;
    }

    RtvConfigObjectInput* input = m_configuration->input;
    const int animations = input->animations();
    const int states = input->states();
    const int rows = input->rows();
    const int columns = input->columns();
    if (!setDimensions(columns, rows, states, animations)) {
        // Damaged dimensions: the defaults of a new input, so that the project stays usable.
        const QString message = tr("The grid of %1 x %2 x %3 x %4 pictures is too large; 12 x 1 is used.")
                                    .arg(columns)
                                    .arg(rows)
                                    .arg(states)
                                    .arg(animations);
        m_loadWarnings.append(message);
        qCWarning(lcProject, "%s", qPrintable(message));
        setDimensions(12, 1, 1, 1);
    }

    if (input->images) {
        for (const RtvConfigObjectInputImage* node : qAsConst(input->images->images)) {
            QStringList parts = node->orderId().split(QLatin1Char(','));
            while (parts.size() < 4)
                parts.append(QStringLiteral("0"));
            const TwObjectImagePtr cell =
                image(orderPart(parts.at(0)), orderPart(parts.at(1)), orderPart(parts.at(2)), orderPart(parts.at(3)));
            // Nodes outside the grid are ignored; a later node for the same cell wins.
            if (cell)
                cell->setFilenameFromConfig(node);
        }
    }

    if (type == inputTypeSequence) {
        const ConfigurationFreeze freeze(this);
        // One engine for the whole grid: a fresh engine per cell made a large grid take minutes.
        const TwFileNamePatternGrid names = TwFileNamePattern::evaluateGrid(
            input->sequencePattern(), m_columns, m_rows, m_states, m_animations, nullptr);
        if (names.timedOut) {
            m_loadWarnings.append(names.error);
            qCWarning(lcProject, "%s", qPrintable(names.error));
        }
        for (int i = 0; i < m_images.size(); ++i) {
            const QString name = names.names.value(i);
            m_images.at(i)->setFileName(name.isEmpty() ? QString()
                                                       : absoluteFilePath(TwObjectImage::fromStoredName(name), true));
        }
    }

    for (const TwObjectImagePtr& cell : qAsConst(m_images)) {
        if (TwObjectImage::isDriveLetterPath(cell->fileName()))
            m_driveLetterNames.append(cell->fileName());
    }
    if (!m_driveLetterNames.isEmpty()) {
        const QString message = tr("%n picture(s) named with a drive letter of another system cannot be found "
                                   "here (first: %1).",
                                   nullptr, int(m_driveLetterNames.size()))
                                    .arg(m_driveLetterNames.first());
        m_loadWarnings.append(message);
        qCWarning(lcProject, "%s", qPrintable(message));
    }
}

void TwObjectProject::openMovie()
{
    m_movie.reset();
    m_movieError.clear();
    const QString name = m_configuration ? m_configuration->filename() : QString();
    const QString fileName = QDir::toNativeSeparators(absoluteFilePath(name, true));
    const MovieInputFactory& factory = movieInputFactory();
    std::unique_ptr<TwObjectMovieInput> movie(factory && m_configuration ? factory() : nullptr);
    if (!movie)
        m_movieError = tr("The QuickTime VR movie \"%1\" cannot be read: this build has no reader for it.").arg(fileName);
    else if (name.isEmpty())
        m_movieError = tr("The project names no QuickTime VR movie as its input.");
    else if (movie->open(absoluteFilePath(name, true)) != 0)
        m_movieError = tr("The QuickTime VR movie \"%1\" cannot be read: %2").arg(fileName, movie->errorString());
    if (!m_movieError.isEmpty()) {
        // The project stays usable without its pictures; the window shows why they are missing.
        m_loadWarnings.append(m_movieError);
        qCWarning(lcProject, "%s", qPrintable(m_movieError));
        setDimensions(1, 1, 1, 1);
        return;
    }
    if (!setDimensions(movie->columns(), movie->rows(), movie->states(), 1))
        setDimensions(1, 1, 1, 1);
    movie->importSettings(m_configuration);
    m_movie = std::move(movie);
}

QString TwObjectProject::skinFilePath(const QString& setting, const std::function<QDir()>& skinFolder) const
{
    QString path = QDir::fromNativeSeparators(expandPlaceholders(setting));
    if (path.isEmpty())
        return path;
    if (QFileInfo(path).isRelative())
        path = skinFolder().absolutePath() + QLatin1Char('/') + path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".twsk");
    return path;
}

QMap<QString, QString> TwObjectProject::readFiles(const std::function<QDir()>& skinFolder) const
{
    QMap<QString, QString> files;
    const auto add = [&files](const QString& path) {
        if (!path.isEmpty())
            files.insert(resolvedFilePath(path), QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    };
    add(projectFile());
    const bool movieInput = inputType() == inputTypeQtvr;
    const QString movie = movieInput && m_configuration ? m_configuration->filename() : QString();
    if (!movie.isEmpty())
        add(absoluteFilePath(movie, true));
    for (const TwObjectImagePtr& cell : m_images) {
        // The cells of a movie have no files of their own, but hotspot pictures named after it.
        if (movieInput ? movie.isEmpty() : cell->isEmpty())
            continue;
        if (!movieInput)
            add(cell->absoluteFilename());
        add(cell->hotspotFilename());
    }
    if (!m_configuration || !m_configuration->output)
        return files;
    for (const RtvConfigObjectOutputItem* item : qAsConst(m_configuration->output->items)) {
        if (const auto* html5 = qobject_cast<const RtvConfigObjectOutputHtmlCss*>(item)) {
            add(skinFilePath(html5->skinFile(), skinFolder));
        } else if (const auto* flash = qobject_cast<const RtvConfigObjectOutputFlash*>(item)) {
            if (flash->version() != 8)
                add(skinFilePath(flash->skinFile(), skinFolder));
            else if (!flash->loading->image->filename().isEmpty())
                add(absoluteFilePath(flash->loading->image->filename(), true));
        }
    }
    return files;
}

void TwObjectProject::syncImagesToConfig()
{
    if (!m_configuration || !m_configuration->input)
        return;
    RtvConfigObjectInput* input = m_configuration->input;
    input->setColumns(m_columns);
    input->setRows(m_rows);
    input->setStates(m_states);
    input->setAnimations(m_animations);
    if (!input->images)
        return;
    input->images->removeAllImages();
    const ConfigurationFreeze freeze(this);
    if (inputType() != inputTypeImages)
        return;
    const bool relative = !projectFile().isEmpty();
    int index = 0;
    for (int a = 0; a < m_animations; ++a) {
        for (int s = 0; s < m_states; ++s) {
            for (int r = 0; r < m_rows; ++r) {
                for (int c = 0; c < m_columns; ++c, ++index) {
                    RtvConfigObjectInputImage* node = input->images->addImage();
                    node->setOrderId(QStringLiteral("%1,%2,%3,%4").arg(c).arg(r).arg(s).arg(a));
                    const QString name = m_images.at(index)->fileName();
                    // A drive-letter name of the other system is kept exactly as it was read.
                    const bool keep = !relative || TwObjectImage::isDriveLetterPath(name);
                    node->setFilename(keep ? name : relativeFilePath(name));
                }
            }
        }
    }
}

int TwObjectProject::writeXml(const QString& fileName)
{
    return writeDocument(fileName, nullptr);
}

int TwObjectProject::writeDocument(const QString& fileName, QString* writtenText)
{
    CheckedSaveFile file(fileName);
    if (fileName.isEmpty() || !file.open()) {
        m_errorString = QStringLiteral("Error opening file '%1'!").arg(fileName);
        qCWarning(lcProject, "%s", qPrintable(m_errorString));
        return -1;
    }
    QString text;
    QByteArray bytes;
    try {
        syncImagesToConfig();
        declareUtf8(m_document);
        // Whatever reached the document past the configuration nodes' setters must not make the
        // file unreadable; and a file that no XML reader accepts is never written.
        TwSafeXml::cleanDocument(m_document);
        text = documentText();
        bytes = text.toUtf8();
        TwSafeXml::Error error;
        if (!TwSafeXml::checkWellFormed(bytes, &error)) {
            m_errorString = tr("The project cannot be saved, its document is not well-formed XML: %1")
                                .arg(readErrorText(error));
            qCWarning(lcProject, "%s", qPrintable(m_errorString));
            return -1;   // the save file is discarded, the old file stays
        }
    } catch (const std::bad_alloc&) {
        m_errorString = tr("There is not enough memory to save the project.");
        qCWarning(lcProject, "%s", qPrintable(m_errorString));
        return -1;
    }
    file.write(bytes);
    bytes.clear();
    // commit replaces the old file only when every byte reached the disk.
    if (!file.commit()) {
        m_errorString = tr("Error writing file '%1': %2").arg(fileName, file.reason());
        qCWarning(lcProject, "%s", qPrintable(m_errorString));
        return -1;
    }
    if (writtenText)
        *writtenText = std::move(text);
    return 0;
}

std::unique_ptr<TwTemporarySetting> TwObjectProject::rebaseSequenceFolder(const QString& folder)
{
    const QString stored = basePath(false);
    // A folder with a drive letter of the other system is kept exactly as it was read.
    if (TwObjectImage::isDriveLetterPath(stored))
        return nullptr;
    const QString wanted = storedFolderPath(projectFile(), folder);
    // Text that already says this ("" and "." both name the project's folder, "\" of the other
    // system, a trailing "/") stays as it is.
    const QString current = QDir::cleanPath(stored);
    if (current == wanted || (current.isEmpty() && wanted == QLatin1String(".")))
        return nullptr;
    return std::make_unique<TwTemporarySetting>(m_configuration, "basepath", wanted);
}

int TwObjectProject::save(const QString& fileName, TwProgress* /*progress*/)
{
    const QString previousFile = projectFile();
    QVector<QString> previousNames;
    const bool rebase = !fileName.isEmpty() && inputType() == inputTypeImages;
    // The folder an image sequence's base path names now, which the new file must name again.
    const QString sequenceFolder =
        !fileName.isEmpty() && inputType() == inputTypeSequence ? basePath(true) : QString();
    std::unique_ptr<TwTemporarySetting> rebasedFolder;
    if (rebase) {
        previousNames.reserve(m_images.size());
        for (const TwObjectImagePtr& cell : qAsConst(m_images))
            previousNames.append(cell->fileName());
    }
    if (!fileName.isEmpty()) {
        auto rebaseNames = [this, rebase](const std::function<QString(const QString&)>& map) {
            if (!rebase)
                return;
            const ConfigurationFreeze freeze(this);
            for (const TwObjectImagePtr& cell : qAsConst(m_images)) {
                const QString name = cell->fileName();
                if (!name.isEmpty() && !TwObjectImage::isDriveLetterPath(name))
                    cell->setFileName(map(name));
            }
        };
        rebaseNames([this](const QString& name) { return absoluteFilePath(name, true); });
        setProjectFile(fileName);
        rebaseNames([this](const QString& name) { return relativeFilePath(name); });
        if (!sequenceFolder.isEmpty())
            rebasedFolder = rebaseSequenceFolder(sequenceFolder);
    }
    QString text;
    const int result = writeDocument(projectFile(), &text);
    if (result != 0) {
        // The project stays as it was before the attempt, and modified.
        rebasedFolder.reset();
        setProjectFile(previousFile);
        if (rebase) {
            for (int i = 0; i < m_images.size() && i < previousNames.size(); ++i)
                m_images.at(i)->setFileName(previousNames.at(i));
            syncImagesToConfig();
        }
        return result;
    }
    if (rebasedFolder)
        rebasedFolder->keep();
    // The text just written, not a second one made from the document.
    m_savedText = std::move(text);
    m_modifiedMark = false;
    return 0;
}

// --- Paths and names ------------------------------------------------------------------------

void TwObjectProject::setBasePath(const QString& path)
{
    TwProject::setBasePath(path);
    // An image sequence reads its folder from its configuration: the folder is named there, by the
    // rule a save names it by, and the cells are named from it again.
    if (m_configuration && inputType() == inputTypeSequence) {
        m_configuration->setBasePath(storedFolderPath(projectFile(), path));
        loadImagesFromConfig();
    }
}

QString TwObjectProject::basePath(bool absolute) const
{
    if (m_snapshot)
        return absolute ? m_snapshot->absoluteBasePath : m_snapshot->storedBasePath;
    QString stored = m_configuration ? m_configuration->basePath() : storedBasePath();
    // Folders written on the other system use "\".
    stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!absolute)
        return stored;
    const QString path = withTrailingSlash(stored);
    if (!QDir::isRelativePath(path))
        return path;
    if (!projectFile().isEmpty()) {
        const QString folder = QFileInfo(projectFile()).absolutePath();
        if (inputType() == inputTypeSequence)
            return withTrailingSlash(QDir::cleanPath(withTrailingSlash(folder) + path));
        return withTrailingSlash(folder);
    }
    // Without a project file the working folder stands in for the project's: Test Pattern, the
    // cells, the outputs' "$d" and the Save that names the folder from the new file all read the
    // one folder resolved here.
    if (inputType() == inputTypeSequence)
        return withTrailingSlash(QDir::cleanPath(QDir::currentPath() + QLatin1Char('/') + path));
    if (inputType() == inputTypeImages) {
        for (const TwObjectImagePtr& cell : qAsConst(m_images)) {
            if (!cell->fileName().isEmpty())
                return QFileInfo(cell->fileName()).absolutePath();
        }
    }
    return path;
}

QString TwObjectProject::projectName(bool withPath) const
{
    if (!m_configuration)
        return QString();
    QString name = QFileInfo(projectFile()).baseName();
    if (name.isEmpty()) {
        // A sequence without a project file is named after its folder as typed: "." names no
        // folder of the user's, and the working folder is none either.
        const bool typed = projectFile().isEmpty() && inputType() == inputTypeSequence;
        const QString folder = QDir(basePath(!typed)).dirName();
        if (folder.length() > 3)
            name = folder;
    }
    if (name.isEmpty()) {
        const TwObjectImagePtr first = image(0, 0, 0, 0);
        if (first)
            name = QFileInfo(first->fileName()).baseName();
    }
    if (withPath) {
        QString folder = QFileInfo(projectFile()).path();
        if (folder != QLatin1String("."))
            name = withTrailingSlash(folder) + name;
    }
    return name;
}

QString TwObjectProject::expandPlaceholders(const QString& text) const
{
    QString result = TwProject::expandPlaceholders(text);
    if (m_snapshot) {
        if (!m_snapshot->hasUserdata)
            return result;
        const ConfigurationSnapshot& u = *m_snapshot;
        result.replace(QLatin1String("$ut"), u.title);
        result.replace(QLatin1String("$ud"), u.description);
        result.replace(QLatin1String("$ua"), u.author);
        result.replace(QLatin1String("$ue"), u.dateTime);
        result.replace(QLatin1String("$uc"), u.copyright);
        result.replace(QLatin1String("$us"), u.source);
        result.replace(QLatin1String("$ui"), u.information);
        result.replace(QLatin1String("$uo"), u.comment);
        return result;
    }
    if (!m_configuration || !m_configuration->userdata)
        return result;
    const RtvConfigObjectUserdata* userdata = m_configuration->userdata;
    result.replace(QLatin1String("$ut"), userdata->title());
    result.replace(QLatin1String("$ud"), userdata->description());
    result.replace(QLatin1String("$ua"), userdata->author());
    result.replace(QLatin1String("$ue"), userdata->dateTime());
    result.replace(QLatin1String("$uc"), userdata->copyright());
    result.replace(QLatin1String("$us"), userdata->source());
    result.replace(QLatin1String("$ui"), userdata->information());
    result.replace(QLatin1String("$uo"), userdata->comment());
    return result;
}

void TwObjectProject::expandUserdataPlaceholders()
{
    if (!m_configuration || !m_configuration->userdata)
        return;
    RtvConfigObjectUserdata* u = m_configuration->userdata;
    u->setTitle(expandPlaceholders(u->title()));
    u->setDescription(expandPlaceholders(u->description()));
    u->setAuthor(expandPlaceholders(u->author()));
    u->setDateTime(expandPlaceholders(u->dateTime()));
    u->setCopyright(expandPlaceholders(u->copyright()));
    u->setSource(expandPlaceholders(u->source()));
    u->setInformation(expandPlaceholders(u->information()));
    u->setComment(expandPlaceholders(u->comment()));
}

void TwObjectProject::clearImageCache()
{
    m_outputCache = TwOutputCacheParameters();
    for (const TwObjectImagePtr& cell : qAsConst(m_images))
        cell->clearCachedEncodings();
}

void TwObjectProject::setUnmodified()
{
    syncImagesToConfig();
    TwProject::setUnmodified();
}

bool TwObjectProject::isModified()
{
    syncImagesToConfig();
    return TwProject::isModified();
}
