// The canvas's drops. In the normal display state dropped pictures, SVG and SWF files become new
// elements (the window's slots), cascading 5 skin pixels per file from the drop point; MP3 files
// become sounds in one step; a tour node becomes a marker. In the mouse-over and selected states
// a drag passes over elements and the drop gives the element under it the picture of that state.
#include "spindora/ui/skineditor/SkinEditor2.h"

#include "spindora/skin/SkinElement.h"
#include "spindora/ui/skineditor/SkinDropFiles.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <cmath>

namespace {

// The skin point under a drop position: floor, so a point left of the canvas stays outside.
QPoint dropPoint(const QPoint& position, double zoom)
{
    return QPoint(int(std::floor(position.x() / zoom)), int(std::floor(position.y() / zoom)));
}

} // namespace

void SkinEditor2::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data->hasUrls()) {
        // The first address decides; a tour node that comes with refused files still enters.
        if (SkinDropFiles::hasAcceptedFile(data)) {
            event->acceptProposedAction();
            return;
        }
    }
    if (data->hasFormat(SkinDropFiles::nodeMimeType())) {
        event->setDropAction(Qt::LinkAction);
        event->accept();
        return;
    }
    event->ignore();
}

void SkinEditor2::dragMoveEvent(QDragMoveEvent* event)
{
    if (displayState == Normal) {
        // A tour node alone stays a link, as the entry made it.
        if (!SkinDropFiles::hasAcceptedFile(event->mimeData())) {
            event->setDropAction(Qt::LinkAction);
            event->accept();
        } else {
            event->acceptProposedAction();
        }
        return;
    }
    // The other states change the picture of an element: only over one is there a place to drop.
    const QPoint point = dropPoint(event->pos(), zoom);
    SkinElement* element = m_model->rootElement()->elementAt(point.x(), point.y(), false);
    if (!element || element == m_model->rootElement()) {
        event->ignore();
        return;
    }
    if (element != m_model->currentElement) {
        // Every element passed over stays selected; the last one is current.
        m_model->setCurrentElement(element);
        m_model->addToSelection(element);
    }
    event->acceptProposedAction();
}

void SkinEditor2::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QPoint point = dropPoint(event->pos(), zoom);
    SkinElement* target = m_model->currentElement;
    if (!target)
        target = elementAt(point);

    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            emit signalAddDragDropImage(target, image, point.x(), point.y());
    }

    const SkinDropFiles::Decoded decoded = SkinDropFiles::decode(data);
    if (displayState == Normal && !decoded.media.isEmpty()) {
        // The new elements become the selection: what was selected is let go once, before the first.
        m_model->selectedElements.clear();
        m_model->currentElement = nullptr;
        emit m_model->changed();
    }
    for (const SkinDropFiles::Media& media : decoded.media) {
        const int x = point.x() + 5 * media.number;
        const int y = point.y() + 5 * media.number;
        if (media.kind == SkinDropFiles::Media::Picture)
            emit signalAddDragDropImage(target, media.picture, x, y);
        else
            emit signalAddDragDropSvgSwf(target, media.data, x, y, media.kind == SkinDropFiles::Media::Svg);
    }
    if (!decoded.sounds.isEmpty())
        emit signalAddMultipleSounds(decoded.sounds);

    if (data->hasFormat(SkinDropFiles::nodeMimeType())) {
        const QString nodeId = QString::fromLatin1(data->data(SkinDropFiles::nodeMimeType()));
        emit signalAddDragDropMarker(target, nodeId, point.x(), point.y());
    }
    event->acceptProposedAction();
}
