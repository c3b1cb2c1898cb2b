/*
 * Turns an Orbicam project, a text of key=value lines, into settings of an RtvConfigObject tree.
 * importFile checks and reads the file, parseEntries makes a map of it, and applyEntries hands
 * that map to one helper per part of the configuration. The grid size goes first, because image
 * cells and start positions are tested against the grid it leaves. Image paths pass through an
 * ObpImportGrid; when the caller gives none, an ObpConfigGrid writes them straight into the input
 * node.
 */
#include "spindora/core/ObpImport.h"

#include "spindora/core/CoreLogging.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectControl.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectUserdata.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

// Input types of the input node.
const int inputImages = 0;
const int inputSequence = 3;

using Entries = QMap<QString, QString>;

// A base-10 integer: def when the key is missing, 0 when its value is not a number.
int intValue(const Entries& entries, const char* key, int def = 0)
{
    const auto it = entries.constFind(QLatin1String(key));
    if (it == entries.constEnd())
        return def;
    bool ok = false;
    const int value = it.value().toInt(&ok, 10);
    // An empty value or one beyond the int range fails to convert too, so 3000000000 gives 0 and
    // not def.
    return ok ? value : 0;
}

// A decimal number, read the same whatever the user's locale: def when the key is missing, 0
// when its value is not a number.
double realValue(const Entries& entries, const char* key, double def)
{
    const auto it = entries.constFind(QLatin1String(key));
    if (it == entries.constEnd())
        return def;
    bool ok = false;
    const double value = QLocale::c().toDouble(it.value(), &ok);
    return ok ? value : 0.0;
}

// The cell of a start position: floor((def - min) / (max - min) x count - 0.5), or -1 when the
// range is empty or the numbers give no cell of the grid (also for infinities and NaN).
int startCell(double min, double max, double def, int count)
{
    const double range = max - min;
    // Written as a negation so that a NaN range, for which every comparison is false, is refused
    // as well.
    if (!(range > 0.0) || !std::isfinite(range))
        return -1;
    // With 0 to 360 and 36 cells, 90 gives 9 - 0.5 = 8.5, so cell 8, and 360 gives cell 35; 0
    // gives -0.5, which rounds down to -1 and is refused below.
    const double v = std::floor((def - min) / range * count - 0.5);
    // The bounds are tested on the double, since converting one that does not fit an int is
    // undefined.
    if (!std::isfinite(v) || v < 0.0 || v >= double(count))
        return -1;
    return int(v);
}

// A decimal number as the file writes it: digits only, no sign, no leading zero.
bool readCanonical(const QString& text, int* value)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    // toInt accepts "007", "+7" and " 7"; comparing with the number written back refuses them, so
    // only one spelling names a cell.
    if (!ok || n < 0 || QString::number(n) != text)
        return false;
    *value = n;
    return true;
}

// The four decimal parts of an order id, "0" added for missing ones, as the project reads them.
void orderIdParts(const QString& orderId, int parts[4])
{
    QStringList texts = orderId.split(QLatin1Char(','));
    // Splitting an empty id still yields one empty text, which reads as 0, so it means 0,0,0,0;
    // parts after the fourth are ignored.
    while (texts.size() < 4)
        texts.append(QStringLiteral("0"));
    for (int i = 0; i < 4; ++i)
        parts[i] = texts.at(i).toInt();
}

// Without a positive movie.object the size and input type stay as they were. Type 3 selects single
// images and type 1 a file name pattern; other types set only the size.
void applyGridSize(const Entries& entries, RtvConfigObjectInput* input, ObpImportGrid* grid)
{
    const int movie = intValue(entries, "movie.object");
    if (movie < 1)
        return;
    const int columns = qMax(1, intValue(entries, "movie.htiles", 1));
    const int rows = qMax(1, intValue(entries, "movie.vtiles", 1));
    const int states = qMax(1, intValue(entries, "object.state.count", 1));
    // The product of two ints fits in 64 bits, that of three may not; testing the smaller one
    // first ends the condition before the larger is computed.
    if (qint64(columns) * rows > ObpImport::maximumCells
        || qint64(columns) * rows * states > ObpImport::maximumCells) {
        qCDebug(lcCore) << "Orbicam import: a grid of" << columns << "x" << rows << "x" << states
                   << "cells is too large; the grid is left as it is";
        return;
    }
    input->setRows(rows);
    input->setColumns(columns);
    input->setStates(states);
    if (movie == 3) {
        input->setInputType(inputImages);
    } else if (movie == 1) {
        const QString extension = intValue(entries, "stitcher.tiff") == 1 ? QStringLiteral("tif") : QStringLiteral("jpg");
        const QString prefix = entries.value(QStringLiteral("cubefile")) + QLatin1Char('_');
        input->setInputType(inputSequence);
        // With cubefile "cup" and no stitcher.tiff this gives 'cup_' + + (row) + '_' + (column) +
        // '.jpg'. The arg call applies to the second string only, so a "%1" in the prefix is left
        // alone.
        input->setSequencePattern(ObpImport::scriptStringLiteral(prefix)
                                  + QStringLiteral(" + + (row) + '_' + (column) + '.%1'").arg(extension));
    }
    // Must follow the setters: ObpConfigGrid takes its size from the input node, and the image and
    // start cell checks then use the grid's numbers.
    grid->loadImagesFromConfig();
}

// Only keys that name a cell of the grid in canonical decimals count, as if every cell's key had
// been looked up; walking the entries instead of the cells keeps the work bounded by the file.
void applyImages(const Entries& entries, ObpImportGrid* grid)
{
    const QString prefix = QStringLiteral("object.image.");
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        // "object.image.0.2.5.0" names state 0, row 2, column 5; note that setImageFilePath takes
        // them in the opposite order.
        const QStringList parts = it.key().mid(prefix.size()).split(QLatin1Char('.'));
        int state = 0;
        int row = 0;
        int column = 0;
        if (parts.size() != 4 || parts.at(3) != QLatin1String("0") || !readCanonical(parts.at(0), &state)
            || !readCanonical(parts.at(1), &row) || !readCanonical(parts.at(2), &column))
            continue;
        // readCanonical lets no negative number through, so the upper bounds are enough.
        if (state < grid->states() && row < grid->rows() && column < grid->columns())
            grid->setImageFilePath(column, row, state, it.value());
    }
    grid->syncImagesToConfig();
}

// A missing key leaves its field alone, while a key with an empty value clears it. The date is
// passed on as text, without being parsed here.
void applyUserdata(const Entries& entries, RtvConfigObjectUserdata* userdata)
{
    const struct {
        const char* key;
        void (RtvConfigObjectUserdata::*set)(const QString&);
    } fields[] = {
        {"userdata.title", &RtvConfigObjectUserdata::setTitle},
        {"userdata.comment", &RtvConfigObjectUserdata::setComment},
        {"userdata.author", &RtvConfigObjectUserdata::setAuthor},
        {"userdata.copyright", &RtvConfigObjectUserdata::setCopyright},
        {"userdata.source", &RtvConfigObjectUserdata::setSource},
        {"userdata.date", &RtvConfigObjectUserdata::setDateTime},
        {"userdata.description", &RtvConfigObjectUserdata::setDescription},
        {"userdata.information", &RtvConfigObjectUserdata::setInformation},
    };
    for (const auto& field : fields) {
        const auto it = entries.constFind(QLatin1String(field.key));
        if (it != entries.constEnd())
            (userdata->*field.set)(it.value());
    }
}

// A missing switch key keeps the present setting; a key with any value other than 1 turns it off.
void applyControl(const Entries& entries, RtvConfigObjectControl* control, const ObpImportGrid* grid)
{
    const struct {
        const char* key;
        void (RtvConfigObjectControl::*set)(bool);
    } switches[] = {
        {"object.control.revh", &RtvConfigObjectControl::setReverseHorizontal},
        {"object.control.revv", &RtvConfigObjectControl::setReverseVertical},
        {"object.wrap.pan", &RtvConfigObjectControl::setWrapHorizontal},
        {"object.wrap.tilt", &RtvConfigObjectControl::setWrapVertical},
        {"object.control.swapvh", &RtvConfigObjectControl::setSwapVerticalHorizontal},
    };
    for (const auto& item : switches) {
        if (entries.contains(QLatin1String(item.key)))
            (control->*item.set)(intValue(entries, item.key) == 1);
    }

    // A limit that is not a number reads as 0, so a bad pan.max with pan.min 0 makes the range
    // empty and the start column is kept.
    const int column = startCell(realValue(entries, "pan.min", 0.0), realValue(entries, "pan.max", 360.0),
                                 realValue(entries, "pan.default", 0.0), grid->columns());
    if (column >= 0)
        control->setStartColumn(column);
    // With no tilt keys and 3 rows this is floor(0.5 x 3 - 0.5) = 1, the middle row.
    const int row = startCell(realValue(entries, "tilt.min", -90.0), realValue(entries, "tilt.max", 90.0),
                              realValue(entries, "tilt.default", 0.0), grid->rows());
    if (row >= 0)
        control->setStartRow(row);
}

void applyHotspots(const Entries& entries, RtvConfigObjectHotspots* hotspots)
{
    // Set in either case, so a file without this key switches the hotspots off; the existing items
    // are then left untouched.
    hotspots->setEnabled(intValue(entries, "hotspot.enabled") == 1);
    if (!hotspots->enabled())
        return;
    for (int n = 0; n < ObpImport::hotspotCount; ++n) {
        const QString titleKey = QStringLiteral("hotspot.%1.title").arg(n);
        const QString urlKey = QStringLiteral("hotspot.%1.url").arg(n);
        if (!entries.contains(titleKey) && !entries.contains(urlKey))
            continue;
        const QString id = QString::number(n);
        RtvConfigObjectHotspotItem* item = nullptr;
        for (RtvConfigObjectHotspotItem* candidate : hotspots->hotspots) {
            if (candidate->id() == id)
                item = candidate; // the last one wins
        }
        if (!item) {
            item = hotspots->addHotspot();
            // The id is what the search above compares, so a repeated import updates this item and
            // adds no second one.
            item->setId(id);
        }
        // One key of the pair is enough to get here; the missing one gives an empty text, which
        // replaces what the item held.
        item->setTitle(entries.value(titleKey));
        item->setUrl(entries.value(urlKey));
    }
    // Each step from 1 to 3 adds one bit to the one before (0x08, 0x10, 0x20); a missing key or
    // other value keeps the reuse type.
    switch (intValue(entries, "object.limithotspots")) {
    case 1: hotspots->setReuseType(0x08); break;
    case 2: hotspots->setReuseType(0x18); break;
    case 3: hotspots->setReuseType(0x38); break;
    default: break;
    }
}

} // namespace

ObpImportGrid::~ObpImportGrid() = default;

ObpConfigGrid::ObpConfigGrid(RtvConfigObject* root)
    : m_root(root)
{
    // Virtual calls in a constructor do not reach a derived class; the qualified name makes plain
    // which version runs.
    ObpConfigGrid::loadImagesFromConfig();
}

void ObpConfigGrid::loadImagesFromConfig()
{
    if (!m_root || !m_root->input)
        return;
    // At least 1 in each direction, so the grid always has a cell and startCell a count to work
    // with.
    m_columns = qMax(1, m_root->input->columns());
    m_rows = qMax(1, m_root->input->rows());
    m_states = qMax(1, m_root->input->states());
}

void ObpConfigGrid::setImageFilePath(int column, int row, int state, const QString& path)
{
    if (!m_root || !m_root->input)
        return;
    RtvConfigObjectInputImages* list = m_root->input->images;
    // The project gives a cell the last node that names it.
    RtvConfigObjectInputImage* found = nullptr;
    for (RtvConfigObjectInputImage* image : list->images) {
        int parts[4];
        orderIdParts(image->orderId(), parts);
        // Numbers are compared, not texts, so an id "5,2" matches the cell that would be written
        // as "5,2,0,0".
        if (parts[0] == column && parts[1] == row && parts[2] == state && parts[3] == 0)
            found = image;
    }
    if (!found) {
        found = list->addImage();
        found->setOrderId(QStringLiteral("%1,%2,%3,0").arg(column).arg(row).arg(state));
    }
    found->setFilename(path);
}

// setImageFilePath has already stored the paths in the tree, so only the sizes remain to be
// written, each at least 1 once loaded.
void ObpConfigGrid::syncImagesToConfig()
{
    if (!m_root || !m_root->input)
        return;
    m_root->input->setColumns(m_columns);
    m_root->input->setRows(m_rows);
    m_root->input->setStates(m_states);
}

// "cup.obp" becomes "cup.rtvr". The match is case-sensitive, so "CUP.OBP" comes back unchanged and
// the result may equal the input.
QString ObpImport::projectFileName(const QString& obpFileName)
{
    QString name = obpFileName;
    return name.replace(QLatin1String(".obp"), QLatin1String(".rtvr"), Qt::CaseSensitive);
}

QMap<QString, QString> ObpImport::parseEntries(const QByteArray& text)
{
    Entries entries;
    // With the length: the QByteArray overload would stop at the first NUL byte.
    const QStringList lines = QString::fromLatin1(text.constData(), text.size()).split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        // Trimming also removes the carriage return of Windows line ends. It precedes the search,
        // so a line with only blanks before "=" has it at index 0 and is skipped.
        const QString line = rawLine.trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        // Cut at the first "=", so a value may hold more of them, as a URL with a query does.
        // insert overwrites, so the last of several equal keys counts.
        entries.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entries;
}

QString ObpImport::scriptStringLiteral(const QString& text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += QLatin1Char('\'');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '\'') {
            literal += QLatin1Char('\\');
            literal += c;
        } else if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029) {
            // Line ends would end the literal; every control character goes as its code.
            literal += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        } else {
            literal += c;
        }
    }
    literal += QLatin1Char('\'');
    return literal;
}

void ObpImport::applyEntries(const QMap<QString, QString>& entries, RtvConfigObject* root, ObpImportGrid* grid)
{
    // Checked before anything is changed: an incomplete tree is left as it was.
    if (!root || !root->input || !root->userdata || !root->control || !root->hotspots)
        return;
    // Built even when the caller brings a grid, which is harmless as construction only reads
    // sizes; it has to outlive the calls below.
    ObpConfigGrid configGrid(root);
    if (!grid)
        grid = &configGrid;

    applyGridSize(entries, root->input, grid);
    // Asked after applyGridSize, which may have changed the type. If that left the grid alone, the
    // previous type and size decide which images are taken.
    if (root->input->inputType() == inputImages)
        applyImages(entries, grid);
    applyUserdata(entries, root->userdata);
    applyControl(entries, root->control, grid);
    applyHotspots(entries, root->hotspots);
}

// All checks come before applyEntries, so a failure with -1 leaves the configuration unchanged. A
// readable file gives 0 even when it holds no known key.
int ObpImport::importFile(const QString& fileName, RtvConfigObject* root, ObpImportGrid* grid, QString* errorMessage)
{
    // The messages are only marked for translation where they are passed in; the lookup happens
    // here, so the context must match the marked one.
    auto fail = [&](const char* text) {
        if (errorMessage)
            *errorMessage = QCoreApplication::translate("TwObjectProject", text).arg(fileName);
        return -1;
    };
    // Only a regular file: opening a pipe would block, and a device could be read forever.
    const QFileInfo info(fileName);
    if (!info.exists())
        return fail(QT_TRANSLATE_NOOP("TwObjectProject", "The file \"%1\" does not exist."));
    if (!info.isFile())
        return fail(QT_TRANSLATE_NOOP("TwObjectProject", "\"%1\" is not a file."));
    if (info.size() > maximumFileSize)
        return fail(QT_TRANSLATE_NOOP("TwObjectProject", "The file \"%1\" is too large for an Orbicam project."));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QT_TRANSLATE_NOOP("TwObjectProject", "The file \"%1\" cannot be read."));
    // The file may have grown since its size was asked. Reading one byte beyond the limit tells a
    // file of exactly the permitted size from a larger one.
    const QByteArray text = file.read(maximumFileSize + 1);
    if (text.size() > maximumFileSize)
        return fail(QT_TRANSLATE_NOOP("TwObjectProject", "The file \"%1\" is too large for an Orbicam project."));
    file.close();

    applyEntries(parseEntries(text), root, grid);
    return 0;
}

QString ObpImport::openErrorTitle()
{
    return QStringLiteral("VANTOR Spindora");
}

QString ObpImport::openErrorText()
{
    return QCoreApplication::translate("TwObjectProject", "Orbicam file can't be opened!");
}
