/*
 * Draws a project's images as a grid of square cells and turns mouse, key and drop events into
 * changes of that project. The selection is a flag on the images, not on the widget, so tables
 * over the same project share it. A press records the cell and the position; the release uses them
 * to select, a move to start a drag. A drag carries cell indices as text, which the receiving
 * table resolves against the source table's project. Changes end by refreshing the linked table
 * and repainting, after a resize where the number of cells may differ.
 */
#include "spindora/capture/ObjectLightTable.h"

#include "spindora/capture/io/CaptureLogging.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/project/TwObjectProject.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QSet>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

// The format alone is not enough for a drop: its indices mean something only together with the
// table the drag came from, so the drop methods also ask for that table.
const char ObjectLightTable::mimeType[] = "x-application/rotavue";

namespace {

bool addsToSelection(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

// A widget cannot be larger than this; a grid of thousands of columns at the largest size is cut.
int boundedExtent(qint64 extent)
{
    // The minimum is taken in 64 bits, so the cast sees only a value that fits an int.
    return int(std::min<qint64>(extent, QWIDGETSIZE_MAX));
}

} // namespace

// A project with one row and several states starts with its states as lines: 1 row and 3 states
// give three lines instead of one. m_project is set before the body runs, because updateTableSize
// reads it through project().
ObjectLightTable::ObjectLightTable(TwObjectProject* project, QWidget* parent, bool readOnly)
    : QWidget(parent), m_project(project), m_readOnly(readOnly)
{
    // The constructor cannot reach a subclass's project(); the given project decides the layout.
    m_statesAsRows = project && project->states() > 1 && project->rows() == 1;
    updateTableSize();
    setAcceptDrops(!readOnly);
    setFocusPolicy(Qt::ClickFocus);
    // Move events without a pressed button keep the tooltip on the cell under the mouse.
    setMouseTracking(true);
}

ObjectLightTable::~ObjectLightTable() = default;

// Subclasses override this to follow a project that changes, so the other methods ask here instead
// of reading m_project.
TwObjectProject* ObjectLightTable::project() const
{
    return m_project;
}

// Counts the lines on screen, not the project's rows: with states as lines, only row 0 is shown,
// once for each state.
int ObjectLightTable::shownRows() const
{
    const TwObjectProject* shown = project();
    if (!shown)
        return 0;
    return m_statesAsRows ? shown->states() : shown->rows();
}

// The fixed size makes the widget as large as its grid, up to the bound; without a project it
// shrinks to 0 by 0. Call it after the number of columns or lines or the cell size has changed,
// before repainting.
void ObjectLightTable::updateTableSize()
{
    const TwObjectProject* shown = project();
    const qint64 cell = cellSize();
    const qint64 columns = shown ? shown->columns() : 0;
    setFixedSize(boundedExtent(cell * columns), boundedExtent(cell * shownRows()));
}

// Goes down the chain of links, since refreshTables of the linked table calls this method again
// for its own link. The chain must therefore come to an end and not lead back here.
void ObjectLightTable::refreshLinked()
{
    if (!m_linkedTable)
        return;
    m_linkedTable->updateTableSize();
    m_linkedTable->refreshTables();
}

void ObjectLightTable::refreshTables()
{
    refreshLinked();
    update();
}

void ObjectLightTable::setImageSize(int size)
{
    if (size == m_imageSize)
        return;
    m_imageSize = size;
    // A twentieth of the size, kept from 2 to 5: size 20 gives 1 and is raised to 2, 60 gives 3,
    // 200 gives 10 and is cut to 5.
    m_margin = std::clamp(size / 20, 2, 5);
    updateTableSize();
    refreshLinked();
    update();
}

// The current state picks the cells only while states are not shown as lines; otherwise the line
// number is the state.
void ObjectLightTable::setCurrentState(int state)
{
    if (state == m_currentState)
        return;
    m_currentState = state;
    refreshLinked();
    update();
}

void ObjectLightTable::setStatesAsRows(bool statesAsRows)
{
    m_statesAsRows = statesAsRows;
    refreshLinked();
    update();
}

// Gives the top left corner of the picture inside its cell: with a cell size of 110 and a margin
// of 5, column 2 starts at x = 225.
QPoint ObjectLightTable::cellOrigin(int column, int line) const
{
    const int cell = cellSize();
    return QPoint(column * cell + m_margin, line * cell + m_margin);
}

TwObjectImagePtr ObjectLightTable::imageAtPosition(int x, int y) const
{
    const TwObjectProject* shown = project();
    // Negative positions must be caught before the division, which rounds towards zero: x = -5
    // would count as column 0. They do occur, as a pressed mouse still reports moves outside the
    // widget.
    if (!shown || x < 0 || y < 0)
        return TwObjectImagePtr();
    const int cell = cellSize();
    const int column = x / cell;
    const int line = y / cell;
    return m_statesAsRows ? shown->image(column, 0, line, 0) : shown->image(column, line, m_currentState, 0);
}

void ObjectLightTable::selectAllImages()
{
    TwObjectProject* shown = project();
    if (m_readOnly || !shown)
        return;
    // Goes through the project's images rather than the visible lines, so states that are not on
    // screen are selected too.
    for (const TwObjectImagePtr& cell : shown->images()) {
        if (!cell->isEmpty())
            cell->setSelected(true);
    }
    refreshLinked();
    update();
}

void ObjectLightTable::deselectAllImages()
{
    TwObjectProject* shown = project();
    if (m_readOnly || !shown)
        return;
    shown->setAllImagesSelected(false);
    refreshLinked();
    update();
}

// Neither resizes nor repaints, so that a caller adding many files does this once at the end, as
// dropFiles does. A negative index leaves the choice of the place to the project.
void ObjectLightTable::addImageFile(const QString& fileName, TwProgress* progress, int index, bool cascade)
{
    TwObjectProject* shown = project();
    if (m_readOnly || !shown)
        return;
    const TwObjectImagePtr image = TwObjectImagePtr::create(shown);
    // The path is stored relative to the project only once the project has a file; before that
    // there is nothing to be relative to.
    image->setFileName(shown->projectFile().isEmpty() ? fileName : shown->relativeFilePath(fileName));
    shown->setLastImportFolder(QFileInfo(fileName).absolutePath());
    image->updateThumbnail(progress);
    if (!shown->insertImage(image, index, cascade)) {
        // No place in the grid and no spare images to take it.
        image->setProject(nullptr);
        qCDebug(lcCapture) << "No place for" << fileName << "on the light table";
    }
}

// --- Drag and drop ------------------------------------------------------------------------

QByteArray ObjectLightTable::payload(const TwObjectProject* project, const QVector<TwObjectImagePtr>& cells)
{
    // Cells at the indices 7, 2 and 5 become "2;5;7". Cells the project does not hold are left
    // out, and a null project gives an empty payload.
    QVector<int> indices;
    for (const TwObjectImagePtr& cell : cells) {
        const int index = project ? project->indexOfImage(cell) : -1;
        if (index >= 0)
            indices.append(index);
    }
    // Grid order, whatever order the cells came in, so that a dropped block keeps its sequence.
    std::sort(indices.begin(), indices.end());
    QByteArray bytes;
    for (int index : qAsConst(indices)) {
        if (!bytes.isEmpty())
            bytes += ';';
        bytes += QByteArray::number(index);
    }
    return bytes;
}

QVector<TwObjectImagePtr> ObjectLightTable::cellsOfPayload(const TwObjectProject* project, const QByteArray& payload)
{
    // Turns indices back into images in one go, before the caller moves anything, because a move
    // changes which index belongs to which image. Pieces that are no number are skipped: "2;x;2;9"
    // yields the cells 2 and 9 if both exist, and an empty payload yields none.
    QVector<TwObjectImagePtr> cells;
    if (!project)
        return cells;
    QSet<const TwObjectImage*> seen;
    for (const QByteArray& piece : payload.split(';')) {
        bool ok = false;
        const int index = piece.toInt(&ok, 10);
        if (!ok)
            continue;
        const TwObjectImagePtr cell = project->imageAt(index);
        // A cell named twice would be placed twice.
        if (!cell || seen.contains(cell.data()))
            continue;
        seen.insert(cell.data());
        cells.append(cell);
    }
    return cells;
}

// The caller owns the result, which is null without a project. The payload inside may be empty
// when nothing is selected, so the caller has to check for that.
QMimeData* ObjectLightTable::createDragData()
{
    TwObjectProject* shown = project();
    if (!shown)
        return nullptr;
    // Dragging an unselected cell drags that cell alone; a selected one drags the selection.
    if (m_pressedImage && !m_pressedImage->isSelected() && shown->indexOfImage(m_pressedImage) >= 0) {
        // The old selection goes first, because the payload below is built from whatever is
        // selected then.
        shown->setAllImagesSelected(false);
        m_pressedImage->setSelected(true);
        refreshLinked();
        update();
    }
    auto* data = new QMimeData;
    data->setData(QLatin1String(mimeType), payload(shown, shown->selectedImages()));
    return data;
}

Qt::DropAction ObjectLightTable::dropActionFor(const QMimeData* data, QObject* source) const
{
    if (m_readOnly || !data)
        return Qt::IgnoreAction;
    Qt::DropAction action = Qt::IgnoreAction;
    if (data->hasFormat(QLatin1String(mimeType)) && qobject_cast<ObjectLightTable*>(source))
        action = Qt::MoveAction;
    if (data->hasUrls()) {
        // The first address decides for the whole drag; a readable image suffix there outranks a
        // move found above.
        const QString suffix = QFileInfo(data->urls().constFirst().toLocalFile()).suffix().toLower();
        if (!suffix.isEmpty() && readableImageSuffixes().contains(suffix))
            action = Qt::CopyAction;
    }
    return action;
}

// Does the drop and reports what really happened: IgnoreAction means that nothing was changed.
// Files are handled last, so CopyAction wins if the data holds both kinds.
Qt::DropAction ObjectLightTable::dropData(const QMimeData* data, QObject* source, const QPoint& pos)
{
    if (m_readOnly || !data || !project())
        return Qt::IgnoreAction;
    Qt::DropAction action = Qt::IgnoreAction;
    auto* sourceTable = qobject_cast<ObjectLightTable*>(source);
    if (data->hasFormat(QLatin1String(mimeType)) && sourceTable) {
        if (dropPayload(data->data(QLatin1String(mimeType)), sourceTable, imageAtPosition(pos.x(), pos.y())))
            action = Qt::MoveAction;
    }
    if (data->hasUrls() && dropFiles(data->urls(), pos))
        action = Qt::CopyAction;
    return action;
}

bool ObjectLightTable::dropPayload(const QByteArray& bytes, ObjectLightTable* source, const TwObjectImagePtr& target)
{
    // Not null here, since dropData has checked project() before calling.
    TwObjectProject* here = project();
    TwObjectProject* from = source->project();
    // Dropped outside the grid or on the cell where the drag began.
    if (!target || !from || target == source->m_pressedImage)
        return false;
    const QVector<TwObjectImagePtr> cells = cellsOfPayload(from, bytes);
    if (cells.isEmpty())
        return false;
    // A block dropped on one of its own cells stays where it is.
    if (std::find(cells.begin(), cells.end(), target) != cells.end())
        return false;

    // A single cell within one table is left to the project's moveImage; a block, or cells from
    // another table, are taken out first and then put in again.
    if (cells.size() == 1 && source == this) {
        here->moveImage(target, cells.first());
    } else {
        int last = -1;
        for (const TwObjectImagePtr& cell : cells) {
            // Read before the removal, while the cell still has an index. It ends up as that of
            // the last cell, and negative if the cells come from another project.
            last = here->indexOfImage(cell);
            from->removeImage(cell);
        }
        source->updateTableSize();
        source->refreshTables();
        // The moved cells keep their flag: afterwards they are the selection here.
        here->setAllImagesSelected(false);
        // Looked up after the removals, as these may have shifted the target. With last = 6 and t
        // = 2 the block goes in at 2; with cells from another project last is negative and it goes
        // in at 3.
        const int t = here->indexOfImage(target);
        // Dragged backwards the block goes before the target, forwards or from elsewhere after it.
        const int at = last > t ? t : t + 1;
        // Backwards, because each goes in at the same index and pushes the earlier ones on: for A
        // and B at 3, B goes in first, then A moves it to 4.
        for (int i = cells.size() - 1; i >= 0; --i)
            here->insertImage(cells.at(i), at, true);
    }
    updateTableSize();
    refreshLinked();
    update();
    return true;
}

bool ObjectLightTable::dropFiles(const QList<QUrl>& urls, const QPoint& pos)
{
    QStringList names;
    for (const QUrl& url : urls) {
        const QString name = url.toLocalFile();
        // Only files: not a web address, not a folder.
        if (!name.isEmpty() && !QFileInfo(name).isDir())
            names.append(name);
    }
    if (names.isEmpty())
        return false;
    // Name order, code unit by code unit (so "B.jpg" before "a.jpg").
    std::sort(names.begin(), names.end());

    TwProgressDialog progress(this);
    TwProgress* line = progress.currentProgress();
    line->start();
    line->setMaximum(names.size());
    line->setText(tr("Loading thumbnails"));
    TwProgress* perFile = line->subProgress();
    // Looked up once, before the first insertion, since later the position may show another cell.
    // Outside the grid there is no cell and the index is negative.
    const int index = project()->indexOfImage(imageAtPosition(pos.x(), pos.y()));
    // On a cell, in reverse: each pushes the ones before it on, leaving them in name order from
    // the drop cell. Elsewhere each takes the first empty cell, in name order.
    for (int n = 0; n < names.size(); ++n) {
        line->increment();
        // Cancelling keeps what has been added so far, and the refresh below still runs. With a, b
        // and c dropped on a cell, cancelling after the first file leaves c, as the order is
        // reversed there.
        if (line->isCancelled())
            break;
        addImageFile(index >= 0 ? names.at(names.size() - 1 - n) : names.at(n), perFile, index, true);
    }
    line->finish();
    updateTableSize();
    refreshLinked();
    update();
    return true;
}

// --- Mouse and keys ---------------------------------------------------------------------------

void ObjectLightTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_readOnly)
        return;
    // The cell of the previous press becomes the start of a Shift range, so it must be saved
    // before m_pressedImage is overwritten.
    m_anchorImage = m_pressedImage;
    m_pressedImage = imageAtPosition(event->pos().x(), event->pos().y());
    m_pressPosition = event->pos();
}

void ObjectLightTable::mouseReleaseEvent(QMouseEvent* event)
{
    TwObjectProject* shown = project();
    // A read-only table leaves the selection, which other views share, alone.
    if (event->button() != Qt::LeftButton || m_readOnly || !shown)
        return;
    const TwObjectImagePtr target = imageAtPosition(event->pos().x(), event->pos().y());
    const bool keep = addsToSelection(event->modifiers());
    // Button released on another cell than it was pressed on: no click, so no cell is selected,
    // and without Ctrl the selection is cleared.
    if (target != m_pressedImage) {
        if (!keep)
            shown->setAllImagesSelected(false);
        refreshLinked();
        update();
        return;
    }
    // Clearing before the toggle below makes a plain click always end with the cell selected, even
    // if it was before. With Ctrl nothing is cleared, so the same toggle can also deselect.
    if (!keep)
        shown->setAllImagesSelected(false);
    if (m_pressedImage) {
        const int a = shown->indexOfImage(m_pressedImage);
        const int b = shown->indexOfImage(m_anchorImage);
        if ((event->modifiers() & Qt::ShiftModifier) && a >= 0 && b >= 0) {
            // The range runs over storage order: cells of rows and states not shown included.
            const bool value = !m_pressedImage->isSelected();
            // Both ends count and either may be the larger one: a press on 3 and a Shift click on
            // 7, or the reverse, set the cells 3 to 7.
            for (int i = std::min(a, b); i <= std::max(a, b); ++i) {
                const TwObjectImagePtr cell = shown->imageAt(i);
                if (cell && !cell->isEmpty())
                    cell->setSelected(value);
            }
        } else {
            m_pressedImage->setSelected(!m_pressedImage->isSelected());
        }
    }
    refreshLinked();
    update();
}

// The override keeps m_anchorImage and m_pressedImage as the first press left them, for the
// release that follows.
void ObjectLightTable::mouseDoubleClickEvent(QMouseEvent* /*event*/)
{
    // Nothing here: a double click is not a second press.
}

QString ObjectLightTable::toolTipFor(const TwObjectImagePtr& cell) const
{
    const TwObjectProject* shown = project();
    QString text;
    if (!cell || !shown)
        return text;
    if (!cell->isEmpty()) {
        text = tr("File: %1\nSize: %2 x %3").arg(cell->fileName()).arg(cell->imageWidth()).arg(cell->imageHeight()) +
               QLatin1Char('\n');
    }
    // Storage runs by column, then row, then state. With 36 columns, 2 rows and 2 states, index
    // 110 is 110 % 36 = 2, shown as column 3; 110 / 36 = 3 and 3 % 2 = 1, shown as row 2; 110 / 72
    // = 1 is the state.
    const int i = shown->indexOfImage(cell);
    if (i >= 0) {
        const int columns = shown->columns();
        const int rows = shown->rows();
        text += tr("Column %1, Row %2, State %3")
                    .arg(i % columns + 1)
                    .arg((i / columns) % rows + 1)
                    .arg((i / (columns * rows)) % shown->states());
    }
    return text;
}

void ObjectLightTable::mouseMoveEvent(QMouseEvent* event)
{
    QString tip = toolTipFor(imageAtPosition(event->pos().x(), event->pos().y()));
    // A file name that looks like markup is shown as it is, not rendered.
    if (Qt::mightBeRichText(tip)) {
        // Escaping has to come before the line breaks are put in, or they would be escaped as well
        // and show up as text.
        const QString lines = tip.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br/>"));
        tip = QStringLiteral("<p style='white-space:pre'>%1</p>").arg(lines);
    }
    setToolTip(tip);

    // Placed after the tooltip, so that read-only tables show one too.
    if (m_readOnly || !(event->buttons() & Qt::LeftButton))
        return;
    // Below this distance a shaky click remains a click and still selects on release.
    if ((event->pos() - m_pressPosition).manhattanLength() <= QApplication::startDragDistance())
        return;
    QMimeData* data = createDragData();
    if (!data)
        return;
    if (data->data(QLatin1String(mimeType)).isEmpty()) {
        // No QDrag has taken the data over yet, so it must be deleted here.
        delete data;
        return;
    }
    auto* drag = new QDrag(this);
    // From here on the drag owns the data. The table passed to its constructor is what the
    // receiver gets as the source.
    drag->setMimeData(data);
    // Blocks until the drop is over. The result is not needed, because dropPayload has by then
    // taken the cells out of this table's project itself.
    drag->exec(Qt::MoveAction);
}

void ObjectLightTable::leaveEvent(QEvent* /*event*/) {}

void ObjectLightTable::keyPressEvent(QKeyEvent* event)
{
    const bool deleteKey = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // In a read-only table the keys go on to the owner: the cells there are being captured.
    if (!deleteKey || m_readOnly || !project()) {
        // The base implementation ignores the key, which makes Qt offer it to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    deleteSelection();
    event->accept();
}

// Needs a project and a writable table, both checked by keyPressEvent. With a linked table the
// removed images move into its project; without one they just leave this project.
void ObjectLightTable::deleteSelection()
{
    TwObjectProject* shown = project();
    // A list of its own, since the loop below changes the selection's project while running over
    // it.
    const QVector<TwObjectImagePtr> selection = shown->selectedImages();
    for (const TwObjectImagePtr& cell : selection)
        shown->removeImage(cell);
    if (m_linkedTable && m_linkedTable->project()) {
        TwObjectProject* spare = m_linkedTable->project();
        // Clears what was selected there, so that the old selection does not mix with the images
        // arriving.
        spare->setAllImagesSelected(false);
        for (const TwObjectImagePtr& cell : selection)
            spare->insertImageAt(cell, TwObjectImagePtr(), false);
        // The keyboard follows the images, so a further Delete acts on the linked table.
        m_linkedTable->setFocus();
        m_linkedTable->updateTableSize();
        m_linkedTable->refreshTables();
    }
    updateTableSize();
    refreshLinked();
    update();
}

// --- Menu and reordering ----------------------------------------------------------------------

void ObjectLightTable::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* invert = menu.addAction(tr("Invert order"), this, &ObjectLightTable::invertOrder);
    QAction* sort = menu.addAction(tr("Sort by filename"), this, &ObjectLightTable::sortFilenames);
    invert->setEnabled(!m_readOnly);
    sort->setEnabled(!m_readOnly);
    // Must be set before exec, which runs the chosen slot while the menu is open. A Shift range is
    // not disturbed, as the next left press sets the anchor anew.
    m_anchorImage = imageAtPosition(event->pos().x(), event->pos().y());
    if (m_anchorImage) {
        const QString showText = QCoreApplication::translate("System", "Show in Explorer");
        QAction* show = menu.addAction(showText, this, &ObjectLightTable::openInFinder);
        show->setEnabled(!m_anchorImage->isEmpty());
    }
    menu.exec(event->globalPos());
}

void ObjectLightTable::invertOrder()
{
    TwObjectProject* shown = project();
    if (m_readOnly || !shown)
        return;
    const QVector<TwObjectImagePtr> selection = shown->selectedImages();
    const int n = selection.size();
    // Swaps from the middle outwards, so unselected cells in between stay put. With 5 cells, 1 and
    // 3 change places, then 0 and 4, and 2 stays; with none or one the loop does not run.
    for (int i = n / 2 - 1; i >= 0; --i)
        shown->swapImages(selection.at(i), selection.at(n - 1 - i));
    refreshLinked();
    update();
}

void ObjectLightTable::sortFilenames()
{
    TwObjectProject* shown = project();
    if (m_readOnly || !shown)
        return;
    QVector<TwObjectImagePtr> selection = shown->selectedImages();
    if (selection.size() < 2)
        return;
    // Swaps of neighbours only, so equal names keep their order and every swap is one in the grid.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int j = 0; j + 1 < selection.size(); ++j) {
            // The strict comparison is what ends the loop: equal names are not swapped, so a pass
            // without a swap is reached. For c, a, b the first pass gives a, b, c and the second
            // finds nothing to do.
            if (selection.at(j + 1)->fileName() < selection.at(j)->fileName()) {
                shown->swapImages(selection.at(j), selection.at(j + 1));
                // The local list has to follow the grid, or the next comparison would look at the
                // wrong neighbours.
                std::swap(selection[j], selection[j + 1]);
                swapped = true;
            }
        }
    }
    refreshLinked();
    update();
}

void ObjectLightTable::openInFinder()
{
    if (m_anchorImage && !m_anchorImage->isEmpty())
        showInExplorer(this, m_anchorImage->absoluteFilename());
}

// --- Painting ---------------------------------------------------------------------------------

void ObjectLightTable::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const TwObjectProject* shown = project();
    if (!shown)
        return;
    const int cell = cellSize();
    // At least 1, as the scaling below divides by it.
    const int thumbnailSize = std::max(1, shown->thumbnailSize());
    const QPen selectedPen(QColor(255, 0, 0), 3);
    const QPen normalPen(QColor(127, 127, 127), 1);
    const QBrush hatch(Qt::black, Qt::BDiagPattern);
    // Only the cells the paint region touches: a large grid repaints fast while scrolled.
    const QRect area = event->rect();
    // With a cell size of 110, an area from x = 250 to 519 gives the columns 2 to 4. The limits
    // keep the loops inside the grid, and an empty grid gives a last index of -1, so nothing is
    // drawn.
    const int firstColumn = std::max(0, area.left() / cell);
    const int lastColumn = std::min(shown->columns() - 1, area.right() / cell);
    const int firstLine = std::max(0, area.top() / cell);
    const int lastLine = std::min(shownRows() - 1, area.bottom() / cell);
    for (int line = firstLine; line <= lastLine; ++line) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const TwObjectImagePtr image =
                m_statesAsRows ? shown->image(column, 0, line, 0) : shown->image(column, line, m_currentState, 0);
            const QPoint origin = cellOrigin(column, line);
            painter.setPen(image && image->isSelected() ? selectedPen : normalPen);
            const QRect outline(origin.x() - 1, origin.y() - 1, m_imageSize, m_imageSize);
            const QImage thumbnail = image ? image->thumbnail() : QImage();
            // A place without a thumbnail is hatched, but its outline still shows whether it is
            // selected.
            if (thumbnail.isNull()) {
                painter.setBrush(hatch);
                painter.drawRect(outline);
                continue;
            }
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(outline);
            // Scales by the project's thumbnail size, not by the picture's own: with sizes of 160
            // and 80, a thumbnail of 160 x 120 becomes 80 x 60 and is centred with mx = 0 and my =
            // 10.
            const int w = thumbnail.width() * m_imageSize / thumbnailSize;
            const int h = thumbnail.height() * m_imageSize / thumbnailSize;
            const int mx = (m_imageSize - w) / 2;
            const int my = (m_imageSize - h) / 2;
            // The size comes from the margins instead of w and h, so the picture stays centred
            // when halving rounds down: h = 61 of 80 gives my = 9 and a height of 62.
            painter.drawImage(QRect(origin.x() + mx, origin.y() + my, m_imageSize - 2 * mx, m_imageSize - 2 * my),
                              thumbnail);
        }
    }
}

// --- Events of drag and drop ------------------------------------------------------------------

void ObjectLightTable::dragEnterEvent(QDragEnterEvent* event)
{
    const Qt::DropAction action = dropActionFor(event->mimeData(), event->source());
    if (action == Qt::IgnoreAction)
        return;
    // Sets the action worked out above in place of the one the source proposed, hence accept() and
    // not acceptProposedAction().
    event->setDropAction(action);
    event->accept();
}

void ObjectLightTable::dropEvent(QDropEvent* event)
{
    // The cells or files are already in place when this returns; the event is only told the
    // outcome.
    const Qt::DropAction action = dropData(event->mimeData(), event->source(), event->pos());
    if (action == Qt::IgnoreAction)
        return;
    event->setDropAction(action);
    event->accept();
}
