// Drops on the skin editor's canvas and its in-place text editor: files of each kind in the
// normal state (new elements in a cascade, sounds in one step), pictures and SVG in the mouse-over
// and selected states (the element's picture of that state), tour nodes (markers cloned from the
// template), refused drags, and typing into a text element as one undo step that Escape takes
// back. Every change is undone and redone and compared by the skin's XML.
#include "CanvasTestSupport.h"
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"

#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/ModifyElementsUndoCommand.h"
#include "spindora/ui/skineditor/SkinTree.h"
#include "spindora/ui/skineditor/TextBoxEdit.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

using namespace SkinEditorTest;
using namespace SkinTest;

Q_DECLARE_METATYPE(SkinElement*)

namespace {

const QString nodeFormat = QStringLiteral("globara/node");

} // namespace

class TestSkinEditorDrops : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileDrops_data();
    void fileDrops();
    void dropGoesIntoCurrentElement();
    void stateDrops_data();
    void stateDrops();
    void dragPassesOverElements();
    void refusedDrags_data();
    void refusedDrags();
    void markers_data();
    void markers();
    void textEditInPlace();
    void textEditEscape_data();
    void textEditEscape();
    void windowGoesWhileEditing();

private:
    // Sends enter, move and drop at the skin point (times the zoom); answers whether all three
    // were accepted (nothing more is sent after a refusal) and the drop action the move chose.
    bool drop(QMimeData* data, const QPoint& skinPoint, Qt::DropAction* action = nullptr);
    // A file of the kind its suffix says, in the test's folder; its address.
    QUrl file(const QString& name);
    QByteArray skinXml() { return CanvasTest::skinXml(*m_model); }
    QStringList rootIds() const;
    QStringList steps() const;

    DialogSkin2* m_window = nullptr;
    SkinModel2* m_model = nullptr;
    SkinEditor2* m_canvas = nullptr;
    QUndoStack* m_stack = nullptr;
    // A button "btn" at (20, 20), an SVG "vec" at (100, 20), a rectangle "rect" at (200, 20),
    // a container "box" at (300, 100), a text "words" at (20, 200) of three lines.
    SkinElementButton* m_button = nullptr;
    SkinElementSvg* m_svg = nullptr;
    SkinElementRectangle* m_rect = nullptr;
    SkinElementContainer* m_box = nullptr;
    SkinElementText* m_text = nullptr;
    QTemporaryDir m_files;
};

void TestSkinEditorDrops::initTestCase()
{
    qRegisterMetaType<SkinElement*>();
    qRegisterMetaType<SkinProperties::PropertiesElements>();
    QSettings().clear();
    QVERIFY(m_files.isValid());
}

void TestSkinEditorDrops::init()
{
    m_window = new DialogSkin2;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_model = m_window->model();
    m_canvas = m_window->canvas();
    m_stack = m_window->undoStack();
    Skin& skin = *m_model;
    SkinElement* root = skin.rootElement();
    m_button = addElement<SkinElementButton>(skin, root, QStringLiteral("btn"));
    m_button->setImage(pattern(40, 30, 1));
    m_button->setX(20);
    m_button->setY(20);
    m_svg = addElement<SkinElementSvg>(skin, root, QStringLiteral("vec"));
    m_svg->setSvgNormal(halfRedSvg());
    m_svg->renderImages();
    m_svg->setX(100);
    m_svg->setY(20);
    m_rect = addElement<SkinElementRectangle>(skin, root, QStringLiteral("rect"));
    m_rect->setX(200);
    m_rect->setY(20);
    m_rect->setWidth(50);
    m_rect->setHeight(50);
    m_box = addElement<SkinElementContainer>(skin, root, QStringLiteral("box"));
    m_box->setX(300);
    m_box->setY(100);
    m_box->setWidth(100);
    m_box->setHeight(100);
    m_text = addElement<SkinElementText>(skin, root, QStringLiteral("words"));
    m_text->setText(QStringLiteral("one\n\nthree"));
    m_text->setTextAlign(1);
    m_text->setX(20);
    m_text->setY(200);
    m_text->setWidth(120);
    m_text->setHeight(70);
    emit m_model->changed();
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestSkinEditorDrops::cleanup()
{
    if (!m_window)
        return;
    m_stack->setClean();
    PromptRecorder prompts;
    prompts.answerButton(QMessageBox::Discard);
    delete m_window;
    m_window = nullptr;
}

bool TestSkinEditorDrops::drop(QMimeData* data, const QPoint& skinPoint, Qt::DropAction* action)
{
    const QPoint at = skinPoint * m_canvas->zoom;
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_canvas, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_canvas, &move);
    if (!move.isAccepted())
        return false;
    if (action)
        *action = move.dropAction();
    QDropEvent dropped(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    dropped.setDropAction(move.dropAction());
    QApplication::sendEvent(m_canvas, &dropped);
    return dropped.isAccepted();
}

QUrl TestSkinEditorDrops::file(const QString& name)
{
    if (name.startsWith(QLatin1String("https:")))
        return QUrl(name);
    const QString path = m_files.filePath(name);
    if (name.startsWith(QLatin1String("gone")))
        return QUrl::fromLocalFile(path);
    const QString suffix = QFileInfo(name).suffix().toLower();
    QFile out(path);
    if (suffix == QLatin1String("png") || suffix == QLatin1String("gif") || suffix == QLatin1String("jpg")) {
        if (!name.startsWith(QLatin1String("broken"))) {
            const QByteArray format = suffix == QLatin1String("jpg") ? "JPEG" : suffix == QLatin1String("gif") ? "GIF" : "PNG";
            if (!pattern(6, 4).save(path, format.constData()) && suffix == QLatin1String("gif"))
                // The GIF writer is not part of every Qt build: a PNG under the GIF's name reads the same.
                pattern(6, 4).save(path, "PNG");
            return QUrl::fromLocalFile(path);
        }
    }
    if (!out.open(QIODevice::WriteOnly))
        return QUrl();
    if (suffix == QLatin1String("svg"))
        out.write(blueCircleSvg());
    else if (suffix == QLatin1String("swf"))
        out.write(CanvasTest::swfMovie(120, 90));
    else if (suffix == QLatin1String("mp3"))
        out.write(QByteArray("ID3") + name.toUtf8());
    else
        out.write("no picture");
    return QUrl::fromLocalFile(path);
}

QStringList TestSkinEditorDrops::rootIds() const
{
    QStringList ids;
    for (SkinElement* child : m_model->rootElement()->children())
        ids << child->id();
    return ids;
}

QStringList TestSkinEditorDrops::steps() const
{
    QStringList texts;
    for (int i = 0; i < m_stack->count(); ++i)
        texts << m_stack->text(i);
    return texts;
}

void TestSkinEditorDrops::fileDrops_data()
{
    // The files dropped at (50, 300), where there is no element; the tool; the new root children
    // with their canvas positions and sizes; the undo steps; the sounds the skin has then.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("buttonTool");
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QList<QRect>>("places");
    QTest::addColumn<QStringList>("undoTexts");
    QTest::addColumn<int>("sounds");
    QTest::newRow("png, gif and jpeg: pictures in a cascade")
        << QStringList{"a.png", "b.gif", "c.JPG"} << false << QStringList{"Image 1", "Image 2", "Image 3"}
        << QList<QRect>{{50, 300, 6, 4}, {55, 305, 6, 4}, {60, 310, 6, 4}}
        << QStringList{"Create Image Element", "Create Image Element", "Create Image Element"} << 0;
    QTest::newRow("button tool: buttons") << QStringList{"a.png"} << true << QStringList{"Button 1"}
                                          << QList<QRect>{{50, 300, 6, 4}} << QStringList{"Create Image Element"} << 0;
    QTest::newRow("svg at its view box, swf at its stage")
        << QStringList{"v.svg", "m.swf"} << false << QStringList{"Svg 1", "Swf 1"}
        << QList<QRect>{{50, 300, 16, 16}, {55, 305, 120, 90}}
        << QStringList{"Create SVG Element", "Create SWF Element"} << 0;
    QTest::newRow("missing, remote, broken and unknown files are skipped but counted")
        << QStringList{"a.png", "gone.png", "https://example.invalid/far.png", "broken.png", "notes.txt", "b.png"}
        << false << QStringList{"Image 1", "Image 2"} << QList<QRect>{{50, 300, 6, 4}, {75, 325, 6, 4}}
        << QStringList{"Create Image Element", "Create Image Element"} << 0;
    QTest::newRow("sounds with a picture: the picture, then the sounds in one step")
        << QStringList{"tune.mp3", "a.png", "gone.mp3", "song.MP3"} << false << QStringList{"Image 1"}
        << QList<QRect>{{55, 305, 6, 4}} << QStringList{"Create Image Element", "Add Sounds"} << 2;
}

void TestSkinEditorDrops::fileDrops()
{
    QFETCH(QStringList, files);
    QFETCH(bool, buttonTool);
    QFETCH(QStringList, made);
    QFETCH(QList<QRect>, places);
    QFETCH(QStringList, undoTexts);
    QFETCH(int, sounds);
    const QByteArray before = skinXml();
    const QStringList idsBefore = rootIds();
    // Something selected on the canvas is let go: the new elements become the selection.
    m_model->selectedElements = {m_rect};
    m_model->setCurrentElement(nullptr);
    m_canvas->tool = buttonTool ? SkinEditor2::ButtonTool : SkinEditor2::SelectTool;
    QSignalSpy images(m_canvas, &SkinEditor2::signalAddDragDropImage);
    QList<QUrl> urls;
    for (const QString& name : files)
        urls << file(name);
    QMimeData data;
    data.setUrls(urls);
    QVERIFY(drop(&data, QPoint(50, 300)));
    m_canvas->tool = SkinEditor2::SelectTool;

    QCOMPARE(rootIds(), idsBefore + made);
    for (int i = 0; i < made.size(); ++i) {
        SkinElement* element = m_model->rootElement()->children().at(idsBefore.size() + i);
        QCOMPARE(QRect(element->absolutePosition(), QSize(element->width(), element->height())), places.at(i));
        QCOMPARE(bool(dynamic_cast<SkinElementButton*>(element)), buttonTool);
        QVERIFY(m_model->selectedElements.contains(element));
    }
    // The signals name no target: nothing was current and nothing is under the point.
    for (const QList<QVariant>& arguments : qAsConst(images))
        QCOMPARE(arguments.first().value<SkinElement*>(), nullptr);
    QVERIFY(!m_model->selectedElements.contains(m_rect));
    QCOMPARE(steps(), undoTexts);
    QCOMPARE(m_model->sounds().size(), sounds);
    const QByteArray after = skinXml();
    while (m_stack->canUndo())
        m_stack->undo();
    QCOMPARE(skinXml(), before);
    while (m_stack->canRedo())
        m_stack->redo();
    QCOMPARE(skinXml(), after);
}

void TestSkinEditorDrops::dropGoesIntoCurrentElement()
{
    // With box current, a picture dropped anywhere becomes box's child at the drop point.
    m_model->setCurrentElement(m_box);
    m_model->addToSelection(m_box);
    const QByteArray before = skinXml();
    QMimeData data;
    data.setUrls({file(QStringLiteral("a.png"))});
    QVERIFY(drop(&data, QPoint(30, 400)));
    QCOMPARE(m_box->children().size(), 1);
    QCOMPARE(m_box->children().first()->absolutePosition(), QPoint(30, 400));
    QCOMPARE(m_model->selectedElements, QList<SkinElement*>{m_box->children().first()});
    m_stack->undo();
    QCOMPARE(skinXml(), before);
    // Image data dragged with a file: the picture of the data, then the file's, both at the point.
    QMimeData both;
    both.setImageData(pattern(5, 5));
    both.setUrls({file(QStringLiteral("a.png"))});
    m_model->clearSelection();
    QVERIFY(drop(&both, QPoint(60, 320)));
    const QVector<SkinElement*> children = m_model->rootElement()->children();
    QCOMPARE(children.at(children.size() - 2)->id(), QStringLiteral("Image 1"));
    QCOMPARE(children.at(children.size() - 2)->width(), 5);
    QCOMPARE(children.at(children.size() - 2)->absolutePosition(), QPoint(60, 320));
    QCOMPARE(children.last()->id(), QStringLiteral("Image 2"));
    QCOMPARE(children.last()->width(), 6);
    QCOMPARE(children.last()->absolutePosition(), QPoint(60, 320));
}

void TestSkinEditorDrops::stateDrops_data()
{
    // The display state; the element dropped on; the file; whether it changes (one step).
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("changes");
    QTest::newRow("mouse over: picture on a button") << 1 << "btn" << "a.png" << true;
    QTest::newRow("selected: picture on a button") << 2 << "btn" << "a.png" << true;
    QTest::newRow("mouse over: svg on an SVG element") << 1 << "vec" << "v.svg" << true;
    QTest::newRow("selected: svg on an SVG element") << 2 << "vec" << "v.svg" << true;
    QTest::newRow("picture on a rectangle: nothing") << 1 << "rect" << "a.png" << false;
    QTest::newRow("svg on a button: nothing") << 2 << "btn" << "v.svg" << false;
    QTest::newRow("swf on an SVG element: nothing") << 1 << "vec" << "m.swf" << false;
}

void TestSkinEditorDrops::stateDrops()
{
    QFETCH(int, state);
    QFETCH(QString, on);
    QFETCH(QString, name);
    QFETCH(bool, changes);
    SkinElement* target = m_model->rootElement()->findDescendant(on, false);
    QVERIFY(target);
    m_canvas->displayState = SkinEditor2::DisplayState(state);
    const QByteArray before = skinXml();
    const QByteArray otherBefore = CanvasTest::elementXml(m_text) + CanvasTest::elementXml(m_box);
    QMimeData data;
    data.setUrls({file(name)});
    QVERIFY(drop(&data, target->absolutePosition() + QPoint(3, 3)));
    // Nothing new in these states; the element under the drop is current.
    QCOMPARE(m_model->rootElement()->children().size(), 5);
    QCOMPARE(m_model->currentElement, target);
    if (!changes) {
        QCOMPARE(m_stack->count(), 0);
        QCOMPARE(skinXml(), before);
        return;
    }
    QCOMPARE(steps(), QStringList{QStringLiteral("Modify Element \"%1\"").arg(on)});
    if (auto* button = dynamic_cast<SkinElementButton*>(target)) {
        const QImage& changed = state == 1 ? button->overImage() : button->activeImage();
        const QImage& kept = state == 1 ? button->activeImage() : button->overImage();
        QCOMPARE(changed.size(), QSize(6, 4));
        QVERIFY(kept.isNull());
        QCOMPARE(button->image().size(), QSize(40, 30));
    } else {
        QCOMPARE(state == 1 ? m_svg->svgOver() : m_svg->svgActive(), blueCircleSvg());
        QVERIFY((state == 1 ? m_svg->svgActive() : m_svg->svgOver()).isEmpty());
        QCOMPARE(m_svg->svgNormal(), halfRedSvg());
    }
    QCOMPARE(CanvasTest::elementXml(m_text) + CanvasTest::elementXml(m_box), otherBefore);
    const QByteArray after = skinXml();
    QVERIFY(after != before);
    m_stack->undo();
    QCOMPARE(skinXml(), before);
    m_stack->redo();
    QCOMPARE(skinXml(), after);
}

void TestSkinEditorDrops::dragPassesOverElements()
{
    // In the mouse-over state a drag over empty canvas finds no place; over elements it selects
    // each one it passes (none let go), the last current; the drop goes to that one.
    m_canvas->displayState = SkinEditor2::MouseOver;
    m_model->selectedElements = {m_text};
    QMimeData data;
    data.setUrls({file(QStringLiteral("a.png"))});
    QDragEnterEvent enter(QPoint(600, 450), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_canvas, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent empty(QPoint(600, 450), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_canvas, &empty);
    QVERIFY(!empty.isAccepted());
    for (SkinElement* element : {static_cast<SkinElement*>(m_rect), static_cast<SkinElement*>(m_button)}) {
        QDragMoveEvent over(element->absolutePosition() + QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(m_canvas, &over);
        QVERIFY(over.isAccepted());
        QCOMPARE(m_model->currentElement, element);
    }
    QCOMPARE(m_model->selectedElements, (QList<SkinElement*>{m_text, m_rect, m_button}));
    QDropEvent dropped(m_button->absolutePosition() + QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(m_canvas, &dropped);
    QCOMPARE(m_button->overImage().size(), QSize(6, 4));
    QCOMPARE(m_stack->count(), 1);
}

void TestSkinEditorDrops::refusedDrags_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain text") << QList<QUrl>{} << QStringLiteral("words");
    QTest::newRow("first file of an unknown kind")
        << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))}
        << QString();
    QTest::newRow("a remote address first")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/a.png"))} << QString();
    QTest::newRow("a file without suffix") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/png"))} << QString();
}

void TestSkinEditorDrops::refusedDrags()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QDragEnterEvent enter(QPoint(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_canvas, &enter);
    QVERIFY(!enter.isAccepted());
}

void TestSkinEditorDrops::markers_data()
{
    // The marker template (none, a rectangle, a hidden marker with a child and an action); the
    // current element; the parent the marker lands in; whether the warning shows.
    QTest::addColumn<QString>("templateKind");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("warned");
    QTest::newRow("no template: a warning") << "none" << "" << "" << true;
    QTest::newRow("a rectangle as template: a warning") << "rectangle" << "" << "" << true;
    QTest::newRow("nothing current: in the root") << "marker" << "" << "root" << false;
    QTest::newRow("a container current: in it") << "marker" << "box" << "box" << false;
}

void TestSkinEditorDrops::markers()
{
    QFETCH(QString, templateKind);
    QFETCH(QString, current);
    QFETCH(QString, parent);
    QFETCH(bool, warned);
    SkinElement* markerTemplate = nullptr;
    if (templateKind == QLatin1String("rectangle")) {
        markerTemplate = addElement<SkinElementRectangle>(*m_model, m_box, QStringLiteral("markertemplate"));
    } else if (templateKind == QLatin1String("marker")) {
        // Deep in the tree, hidden, with a child and an action: all of it is cloned.
        auto* marker = addElement<SkinElementMarker>(*m_model, m_box, QStringLiteral("markertemplate"));
        marker->setVisible(false);
        marker->setNormalCloneId(QStringLiteral("n"));
        addElement<SkinElementRectangle>(*m_model, marker, QStringLiteral("dot"));
        addAction(marker, 32, 1, QStringLiteral("v"), QString(), QStringLiteral("$self"));
        markerTemplate = marker;
    }
    emit m_model->changed();
    if (!current.isEmpty()) {
        m_model->setCurrentElement(m_model->rootElement()->findDescendant(current, false));
        m_model->addToSelection(m_model->currentElement);
    }
    const QByteArray before = skinXml();
    PromptRecorder prompts;
    prompts.answerButton(QMessageBox::Ok);
    QMimeData data;
    data.setData(nodeFormat, "{n17}");
    // Files that are refused come along: the node alone decides, as a link.
    data.setUrls({QUrl::fromLocalFile(m_files.filePath(QStringLiteral("notes.txt")))});
    Qt::DropAction action = Qt::IgnoreAction;
    QVERIFY(drop(&data, QPoint(44, 55), &action));
    QCOMPARE(action, Qt::LinkAction);
    if (warned) {
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(prompts.asked.first().kind, TwPrompt::Kind::Warning);
        QCOMPARE(prompts.asked.first().title, QStringLiteral("No Marker Template"));
        QCOMPARE(prompts.asked.first().text,
                 QStringLiteral("You need to define a marker template with the element id 'markertemplate'!"));
        QCOMPARE(m_stack->count(), 0);
        QCOMPARE(skinXml(), before);
        return;
    }
    QCOMPARE(prompts.asked.size(), 0);
    SkinElement* into = parent == QLatin1String("root") ? m_model->rootElement()
                                                        : m_model->rootElement()->findDescendant(parent, false);
    auto* marker = dynamic_cast<SkinElementMarker*>(into->children().last());
    QVERIFY(marker);
    QVERIFY(marker != markerTemplate);
    QCOMPARE(marker->id(), QStringLiteral("marker_n17"));
    QCOMPARE(marker->nodeId(), QStringLiteral("{n17}"));
    QCOMPARE(marker->normalCloneId(), QStringLiteral("n"));
    QCOMPARE(marker->absolutePosition(), QPoint(44, 55));
    QVERIFY(marker->visible());
    QCOMPARE(marker->children().size(), 1);
    QCOMPARE(marker->children().first()->id(), QStringLiteral("dot"));
    QCOMPARE(marker->actions().size(), 1);
    QVERIFY(m_model->selectedElements.contains(marker));
    QCOMPARE(steps(), QStringList{QStringLiteral("Create Marker from Tour Node")});
    // A second marker for the same node gets the same id.
    m_model->clearSelection();
    if (into != m_model->rootElement()) {
        m_model->setCurrentElement(into);
        m_model->addToSelection(into);
    }
    QVERIFY(drop(&data, QPoint(80, 90)));
    QCOMPARE(into->children().last()->id(), QStringLiteral("marker_n17"));
    QVERIFY(into->children().last() != marker);
    const QByteArray after = skinXml();
    m_stack->undo();
    m_stack->undo();
    QCOMPARE(skinXml(), before);
    m_stack->redo();
    m_stack->redo();
    QCOMPARE(skinXml(), after);
}

void TestSkinEditorDrops::textEditInPlace()
{
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_canvas->setZoom(2);
    const QByteArray before = skinXml();
    // A double click on another element opens nothing.
    QTest::mouseDClick(m_canvas, Qt::LeftButton, Qt::NoModifier, (m_rect->absolutePosition() + QPoint(5, 5)) * 2);
    QVERIFY(!m_canvas->textBoxEdit);

    const QPoint inside = (m_text->absolutePosition() + QPoint(10, 10)) * 2;
    QTest::mouseClick(m_canvas, Qt::LeftButton, Qt::NoModifier, inside);
    QTest::mouseDClick(m_canvas, Qt::LeftButton, Qt::NoModifier, inside);
    QPointer<TextBoxEdit> editor = m_canvas->textBoxEdit.data();
    QVERIFY(editor);
    QCOMPARE(editor->geometry(), QRect(40, 400, 240, 140));
    // Three lines, the middle one empty, each centred; opening sends nothing.
    QCOMPARE(editor->toPlainText(), QStringLiteral("one\n\nthree"));
    QCOMPARE(editor->document()->blockCount(), 3);
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(editor->palette().color(QPalette::Base), m_text->backgroundColor());
    QCOMPARE(editor->font().pointSizeF(), 21.0);
    QCOMPARE(editor->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(m_stack->count(), 0);
    QTRY_VERIFY(editor->hasFocus());

    // Each key is an edit with the whole text; together one step.
    QSignalSpy edits(m_canvas, &SkinEditor2::signalModifySelectedElements);
    QTest::keyClick(editor, Qt::Key_X);
    QCOMPARE(edits.size(), 1);
    QCOMPARE(m_text->text(), QStringLiteral("one\n\nthreex"));
    QTest::keyClicks(editor, QStringLiteral("yz"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(m_text->text(), QStringLiteral("one\n\nthreexyz\n"));
    QCOMPARE(edits.size(), 4);
    QCOMPARE(steps(), QStringList{QStringLiteral("Modify Element \"words\"")});

    // Focus elsewhere closes the editor; it goes after its focus-out has been handled.
    m_window->skinTree()->setFocus(Qt::MouseFocusReason);
    QVERIFY(!m_canvas->textBoxEdit);
    QTRY_VERIFY(editor.isNull());
    QVERIFY(m_window->isVisible());
    const QByteArray after = skinXml();
    m_stack->undo();
    QCOMPARE(skinXml(), before);
    m_stack->redo();
    QCOMPARE(skinXml(), after);
}

void TestSkinEditorDrops::textEditEscape_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("after typing") << QStringLiteral("abc");
    QTest::newRow("without typing") << QString();
}

void TestSkinEditorDrops::textEditEscape()
{
    QFETCH(QString, typed);
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // An earlier step stays where it is.
    m_model->selectedElements = {m_rect};
    m_model->setCurrentElement(m_rect);
    auto* colour = new SkinElementRectangle(m_model);
    colour->setBorderWidth(7);
    m_stack->push(new ModifyElementsUndoCommand(m_model, colour, SkinProperties::PropBorderWidth));
    const QByteArray before = skinXml();

    m_model->selectedElements = {m_text};
    m_model->setCurrentElement(m_text);
    m_canvas->openTextBoxEdit(m_text);
    QPointer<TextBoxEdit> editor = m_canvas->textBoxEdit.data();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClicks(editor, typed);
    QCOMPARE(m_text->text(), QStringLiteral("one\n\nthree") + typed);
    QTest::keyClick(editor, Qt::Key_Escape);
    // The text is back, no step is left, the editor goes and the window stays open.
    QCOMPARE(m_text->text(), QStringLiteral("one\n\nthree"));
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->index(), 1);
    QCOMPARE(skinXml(), before);
    QVERIFY(!m_canvas->textBoxEdit);
    QTRY_VERIFY(editor.isNull());
    QVERIFY(m_window->isVisible());
}

void TestSkinEditorDrops::windowGoesWhileEditing()
{
    // The window is deleted while the editor has the focus and an edit is in the history: the
    // editor goes with it, and its last focus-out reaches no destroyed canvas (the sanitizer
    // builds see a use after free).
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_model->selectedElements = {m_text};
    m_model->setCurrentElement(m_text);
    m_canvas->openTextBoxEdit(m_text);
    QPointer<TextBoxEdit> editor = m_canvas->textBoxEdit.data();
    QTRY_VERIFY(editor && editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_Q);
    QCOMPARE(m_stack->count(), 1);
    m_stack->setClean();
    delete m_window;
    m_window = nullptr;
    QVERIFY(editor.isNull());
}

SKINEDITOR_TEST_MAIN(TestSkinEditorDrops)
#include "tst_skineditordrops.moc"
