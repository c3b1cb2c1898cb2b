// The skin editor's slots for the canvas's edits: property edits as one merging command, and
// the elements the drawing tools create, group or import.
#include "spindora/ui/skineditor/DialogSkin2.h"
#include "spindora/ui/skineditor/MacroScope.h"

#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/output/swf/SwfFile.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/CreateElementUndoCommand.h"
#include "spindora/ui/skineditor/ModifyElementsUndoCommand.h"
#include "spindora/ui/skineditor/SkinDropFiles.h"
#include "spindora/ui/skineditor/SkinEditorLogging.h"
#include "spindora/ui/skineditor/SkinElementCommands.h"
#include "spindora/ui/skineditor/SkinModel2.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSvgRenderer>
#include <QUndoStack>

#include <algorithm>

using SkinDropFiles::loadPicture;
using SkinDropFiles::svgViewBox;

// Turns the canvas's edits into commands on the editor's undo stack. A property edit becomes one
// command built from the element that carries the new value. A creation request is sorted by tool:
// simple elements get a single command here, while grouping and file import go to helpers that
// collect several commands into one step. A pushed command runs at once, so each command is filled
// before its push and later steps may build on its result.
void DialogSkin2::slotModifySelectedElements(SkinElement* modifiedElement,
                                             SkinProperties::PropertiesElements modifiedProperty)
{
    auto* command = new ModifyElementsUndoCommand(m_model, modifiedElement, modifiedProperty);
    // Only a selection of exactly one is named by its id; an empty selection takes the plural text
    // as well.
    if (m_model->selectedElements.size() == 1)
        command->setText(tr("Modify Element \"%1\"").arg(m_model->selectedElements.first()->id()));
    else
        command->setText(tr("Modify Elements"));
    m_undoStack->push(command);
}

// Each branch that creates something ends in slotSelectionChanged; a cancelled import and an
// unhandled tool value return before it.
void DialogSkin2::slotCreateElement(SkinEditor2::ElementTool tool, int x, int y, int w, int h)
{
    // The switch runs on int because MarkerKind belongs to CreateElementUndoCommand and not to the
    // tool enum.
    switch (int(tool)) {
    case SkinEditor2::ContainerTool:
        createContainer(x, y, w, h);
        break;
    case SkinEditor2::ImageTool:
    case SkinEditor2::ButtonTool:
    case SkinEditor2::SvgTool:
    case SkinEditor2::SwfTool:
        // A cancelled dialog changes nothing, not even the enabled states.
        if (!importElements(tool, x, y, w, h))
            return;
        break;
    case SkinEditor2::RectangleTool:
    case SkinEditor2::TextTool:
    case SkinEditor2::ExternalTool:
    case SkinEditor2::HotspotTool:
    case CreateElementUndoCommand::MarkerKind: {
        auto* command = new CreateElementUndoCommand(m_model, tool, x, y, w, h);
        switch (int(tool)) {
        case SkinEditor2::RectangleTool:
            command->setText(tr("Create Rectangle"));
            break;
        case SkinEditor2::TextTool:
            command->setText(tr("Create Text Element"));
            break;
        case SkinEditor2::ExternalTool:
            command->setText(tr("Create External Element"));
            break;
        case SkinEditor2::HotspotTool:
            command->setText(tr("Create Hotspot Template"));
            break;
        // The outer case lets five kinds in and four are named above, so only the marker arrives
        // here.
        default:
            command->setText(tr("Create Marker Element"));
            break;
        }
        m_undoStack->push(command);
        break;
    }
    default:
        return;
    }
    slotSelectionChanged();
}

void DialogSkin2::createContainer(int x, int y, int w, int h)
{
    // A copy, so both loops see the same elements whatever the commands below do to the model's
    // selection.
    const QList<SkinElement*> selected = m_model->selectedElements;
    // The limits start inverted, so the first element replaces them as long as its edges lie
    // between -10000 and 10000. Elements spanning x 20 to 70 and 50 to 150 give minX 20 and maxX
    // 150, a container 130 wide.
    int minX = 10000;
    int minY = 10000;
    int maxX = -10000;
    int maxY = -10000;
    for (SkinElement* element : selected) {
        minX = std::min(minX, element->absoluteX());
        minY = std::min(minY, element->absoluteY());
        maxX = std::max(maxX, element->absoluteX() + element->width());
        maxY = std::max(maxY, element->absoluteY() + element->height());
    }
    // A selected child of a selected element comes along with its parent; moving it separately
    // would flatten the nesting.
    QList<SkinElement*> topLevel;
    for (SkinElement* element : selected) {
        if (!m_model->hasSelectedAncestor(element))
            topLevel.append(element);
    }
    // Stays null for an empty selection, while sameParent stays true; the test before the last
    // move therefore checks both.
    SkinElement* commonParent = topLevel.isEmpty() ? nullptr : topLevel.first()->parent();
    bool sameParent = true;
    for (SkinElement* element : qAsConst(topLevel)) {
        if (element->parent() != commonParent)
            sameParent = false;
    }

    m_undoStack->beginMacro(tr("Create Container"));
    // The container goes into the root first; it moves to the common parent at the end.
    m_model->setCurrentElement(nullptr);
    auto* create = selected.isEmpty()
                       ? new CreateElementUndoCommand(m_model, SkinEditor2::ContainerTool, x, y, w, h)
                       : new CreateElementUndoCommand(m_model, SkinEditor2::ContainerTool, minX, minY, maxX - minX,
                                                      maxY - minY);
    m_undoStack->push(create);
    // Asked for after the push, since the element is needed as the new parent of the moves that
    // follow.
    SkinElement* container = create->element();
    for (SkinElement* element : qAsConst(topLevel))
        m_undoStack->push(new ReparentElementUndoCommand(m_model, element, container));
    // Two children of one group leave the container inside that group. With different parents, or
    // the root as parent, it stays in the root.
    if (sameParent && commonParent && commonParent != m_model->rootElement())
        m_undoStack->push(new ReparentElementUndoCommand(m_model, container, commonParent));
    m_undoStack->endMacro();
}

// Returns false only when no file was chosen; skipped files still give true, even if nothing was
// created.
bool DialogSkin2::importElements(SkinEditor2::ElementTool tool, int x, int y, int w, int h)
{
    QString caption;
    QString filter;
    QString one;
    QString more;
    switch (int(tool)) {
    case SkinEditor2::ImageTool:
        caption = tr("Import New Images");
        filter = imageFileDialogFilter();
        one = tr("Create Image Element");
        more = tr("Create Image Elements");
        break;
    case SkinEditor2::ButtonTool:
        caption = tr("Import New Buttons");
        filter = imageFileDialogFilter();
        one = tr("Create Button");
        more = tr("Create Buttons");
        break;
    case SkinEditor2::SvgTool:
        caption = tr("Import SVG");
        filter = tr("SVG Files (*.svg *.svgz)");
        one = tr("Create SVG Element");
        more = tr("Create SVG Elements");
        break;
    default:
        caption = tr("Import SWF");
        filter = tr("SWF Files (*.swf)");
        one = tr("Create Flash Element");
        more = tr("Create Flash Elements");
        break;
    }
    const QStringList files = TwPrompt::openFileNames(nullptr, caption, m_lastPath, filter);
    if (files.isEmpty())
        return false;

    // The title follows the number of files chosen, not the number that could be read.
    MacroScope macro(m_undoStack, files.size() == 1 ? one : more);
    // Set again before each command is built, so every file starts from the same current element
    // whatever the previous push made current.
    SkinElement* saved = m_model->currentElement;
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        const QFileInfo info(path);
        // Stored before the checks, so the folder of a skipped file is also where the next dialog
        // opens.
        m_lastPath = info.absolutePath();
        // Every file moves the place on, also one that is skipped.
        const int at = 10 * i;
        if (!info.exists()) {
            qCInfo(lcSkinEditor) << "file to import is missing:" << path;
            continue;
        }
        CreateElementUndoCommand* command = nullptr;
        if (tool == SkinEditor2::ImageTool || tool == SkinEditor2::ButtonTool) {
            const QImage picture = loadPicture(path);
            if (picture.isNull())
                continue;
            m_model->setCurrentElement(saved);
            // Pictures keep the drawn w and h. The third file has i = 2 and lands 20 right of and
            // 20 below the drawn point.
            command = new CreateElementUndoCommand(m_model, tool, x + at, y + at, w, h);
            command->setImage(picture);
        } else {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                qCInfo(lcSkinEditor) << "file to import cannot be read:" << path << file.errorString();
                continue;
            }
            const QByteArray data = file.readAll();
            // A default QSize is -1 by -1, and an SWF that cannot be parsed passes that on: the
            // element is still created, whereas an unreadable picture is skipped.
            QSize size;
            if (tool == SkinEditor2::SvgTool) {
                size = svgViewBox(data);
            } else {
                SwfFile movie;
                if (movie.setData(data))
                    size = QSize(movie.width, movie.height);
            }
            m_model->setCurrentElement(saved);
            // The size comes from the file here; the drawn w and h are not used for SVG and SWF.
            command = new CreateElementUndoCommand(m_model, tool, x + at, y + at, size.width(), size.height());
            if (tool == SkinEditor2::SvgTool)
                command->setSvgData(data);
            else
                command->setSwfData(data);
        }
        macro.push(command);
    }
    return true;
}
