// Element creation: free ids (also where the locale groups digits), the create command's parent,
// undo and redo of the same object, and who frees the element in every state (run under ASan);
// the container that groups the selection; and the imports of pictures, buttons, SVG and SWF
// files through the file-dialog seam, with missing, undecodable and oversized files.
#include "CanvasTestSupport.h"
#include "SkinEditorTestSupport.h"

#include "spindora/image/TwImage.h"
#include "spindora/ui/skineditor/CreateElementUndoCommand.h"
#include "spindora/ui/skineditor/SkinEditor2.h"

#include <QPointer>
#include <memory>

using namespace SkinEditorTest;
using namespace CanvasTest;

namespace {

// Answers the next open-files dialog with files and records its caption.
class FileAnswer {
public:
    // An empty list stands for a cancelled dialog; otherwise the same files answer each request
    // while the object lives. The handler keeps a copy of the list but writes captions through
    // this, so the object has to stay where it was built.
    explicit FileAnswer(const QStringList& files)
        : m_scope([this, files](const TwPrompt::Request& request) {
            captions << request.title;
            return files.isEmpty() ? TwPrompt::Answer::cancelled() : TwPrompt::Answer::withFiles(files);
        })
    {
    }
    // Declared before m_scope because members are built in declaration order and destroyed in
    // reverse: the list exists before the handler can append to it and outlasts the handler.
    QStringList captions;

private:
    TwPromptHandlerScope m_scope;
};

// The root tag has no width or height attribute, so the view box alone gives the size. Both places
// of %1 and of %2 are filled, and without the L flag no digit grouping gets in: 64 and 32 give "0
// 0 64 32" and a rectangle covering all of it.
QByteArray svgWithViewBox(int width, int height)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\">"
                          "<rect width=\"%1\" height=\"%2\" fill=\"#00ff00\"/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

} // namespace

// Each data row runs between its own init() and cleanup(), with a new window, an empty skin and a
// new folder. The tests start a creation by emitting the canvas's signal themselves, then read the
// result from the model and the undo stack, so no mouse input is involved.
class TestSkinEditorCreate : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void uniqueIds_data();
    void uniqueIds();
    void createUndoRedo();
    void ownership_data();
    void ownership();
    void container_data();
    void container();
    void importPictures_data();
    void importPictures();
    void importSvgAndSwf_data();
    void importSvgAndSwf();
    void cancelledImportChangesNothing_data();
    void cancelledImportChangesNothing();

private:
    // Null when the id is not below the root, which the tests use to show that an undone element
    // has left the skin. Where two elements share an id, compare the pointers instead.
    SkinElement* element(const QString& id) const { return m_model->rootElement()->findDescendant(id, false); }
    QString write(const QString& name, const QByteArray& bytes);
    QString writeImage(const QString& name, int width, int height, const char* format);

    // Held by pointer so that every row gets an empty folder and cleanup() can decide whether it
    // stays on disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PromptRecorder> m_prompts;
    // Owned by the test and deleted in cleanup(). A test whose window deletes itself has to set
    // this to null. The model and the stack below are borrowed from the window and are not to be
    // used after it.
    DialogSkin2* m_window = nullptr;
    SkinModel2* m_model = nullptr;
    QUndoStack* m_stack = nullptr;
};

void TestSkinEditorCreate::init()
{
    // Cleared before the window is built, so that nothing stored by an earlier row can influence
    // it.
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompts = std::make_unique<PromptRecorder>();
    m_window = new DialogSkin2;
    m_model = m_window->model();
    m_stack = m_window->undoStack();
}

void TestSkinEditorCreate::cleanup()
{
    // The window goes first, while the prompt recorder and the folder still exist for anything its
    // destruction needs. After the "close" row of ownership() the pointer is null and this does
    // nothing.
    delete m_window;
    m_prompts.reset();
    // The input files of a failed row stay on disk to be looked at; setAutoRemove() has to come
    // before the reset, which would delete the folder.
    if (QTest::currentTestFailed())
        m_dir->setAutoRemove(false);
    m_dir.reset();
    // The default locale and the pixel limit belong to the whole process: uniqueIds() and
    // importPictures() change them, and without this the next rows would run with those values.
    QLocale::setDefault(QLocale::c());
    TwImage::setMaxPixelCount(0);
}

QString TestSkinEditorCreate::write(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // A short write counts as a failure too, and qFatal ends the program rather than letting a row
    // run on wrong input. The file is flushed and closed as the function returns, so the path can
    // be read at once.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestSkinEditorCreate::writeImage(const QString& name, int width, int height, const char* format)
{
    const QString path = m_dir->filePath(name);
    if (!SkinTest::pattern(width, height, 3).save(path, format))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestSkinEditorCreate::uniqueIds_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("taken");
    // Fills the ids from 1 to this number in the row's locale, in addition to those listed in
    // taken; 0 adds none.
    QTest::addColumn<int>("takenUpTo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty skin") << "C" << QStringList() << 0 << "Rectangle 1";
    QTest::newRow("gap at 2") << "C" << QStringList{"Rectangle 1", "Rectangle 3"} << 0 << "Rectangle 2";
    // Ids are compared with their case, and in the next row the missing space makes "Rectangle1" a
    // different id from "Rectangle 1".
    QTest::newRow("lower case blocks nothing") << "C" << QStringList{"rectangle 1"} << 0 << "Rectangle 1";
    QTest::newRow("other kinds block nothing") << "C" << QStringList{"Text 1", "Rectangle1"} << 0 << "Rectangle 1";
    // With 1 to 999 taken the next number is the first with a group separator, so the search has
    // to write its candidates in the same locale as the ids.
    QTest::newRow("english grouping") << "en_US" << QStringList() << 999 << "Rectangle 1,000";
    QTest::newRow("german grouping") << "de_DE" << QStringList() << 999 << "Rectangle 1.000";
}

void TestSkinEditorCreate::uniqueIds()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, taken);
    QFETCH(int, takenUpTo);
    QFETCH(QString, expected);
    // Has to come before the loop: %L1 formats with the default locale of that moment.
    QLocale::setDefault(QLocale(locale));
    for (int n = 1; n <= takenUpTo; ++n)
        taken << QStringLiteral("Rectangle %L1").arg(n);
    for (const QString& id : qAsConst(taken))
        SkinTest::addElement<SkinElementRectangle>(*m_model, m_model->rootElement(), id);
    // Asking reserves nothing, so the element drawn next still gets this id.
    QCOMPARE(CreateElementUndoCommand::uniqueId(m_model, QStringLiteral("Rectangle")), expected);
    // The drawn element takes it.
    emit m_window->canvas()->signalCreateElement(SkinEditor2::RectangleTool, 5, 5, 0, 0);
    QVERIFY(element(expected));
    QCOMPARE(m_model->currentElement, element(expected));
}

void TestSkinEditorCreate::createUndoRedo()
{
    auto* box = SkinTest::addElement<SkinElementContainer>(*m_model, m_model->rootElement(), QStringLiteral("box"));
    box->setX(50);
    box->setY(40);
    // Current element and selection are set separately: the first decides the parent of a new
    // element, the second is the list the new element joins.
    m_model->setCurrentElement(box);
    m_model->addToSelection(box);

    // Into the current element, at the absolute place, the sides of 5 or less left at the default.
    emit m_window->canvas()->signalCreateElement(SkinEditor2::TextTool, 70, 60, 5, 300);
    QCOMPARE(m_stack->text(0), QStringLiteral("Create Text Element"));
    SkinElement* text = element(QStringLiteral("Text 1"));
    QVERIFY(text);
    QCOMPARE(text->parent(), box);
    // The width of 5 is replaced by the default 100, while the height of 300 is kept.
    QCOMPARE(text->boundingRect(), QRect(70, 60, 100, 300));
    // x() counts from the parent: 70 on the canvas less the box's 50 gives 20.
    QCOMPARE(text->x(), 20);
    QCOMPARE(m_model->currentElement, box);
    QCOMPARE(m_model->selectedElements, QList<SkinElement*>({box, text}));

    m_stack->undo();
    // The pointer may still be used here because the undone command on the stack keeps the element
    // alive.
    QVERIFY(!text->parent());
    QVERIFY(!element(QStringLiteral("Text 1")));
    QCOMPARE(m_model->currentElement, box);
    QCOMPARE(m_model->selectedElements, QList<SkinElement*>({box}));

    // The id was taken meanwhile: redo brings back the same object with its first id.
    SkinTest::addElement<SkinElementRectangle>(*m_model, m_model->rootElement(), QStringLiteral("Text 1"));
    m_stack->redo();
    // Checked through the pointer, since two elements now have the id "Text 1" and a lookup could
    // find either.
    QCOMPARE(text->parent(), box);
    QCOMPARE(text->id(), QStringLiteral("Text 1"));
    QCOMPARE(box->children().last(), text);

    // With no current element the new element becomes current, in the root.
    m_model->clearSelection();
    emit m_window->canvas()->signalCreateElement(SkinEditor2::HotspotTool, 10, 10, 0, 0);
    SkinElement* hotspot = element(QStringLiteral("Hotspot 1"));
    QVERIFY(hotspot);
    QCOMPARE(hotspot->parent(), m_model->rootElement());
    QCOMPARE(m_model->currentElement, hotspot);
    m_stack->undo();
    // The hotspot was itself the current element, so undo leaves none; in the first case the box
    // was current and stayed so.
    QVERIFY(!m_model->currentElement);
    QVERIFY(m_model->selectedElements.isEmpty());
}

void TestSkinEditorCreate::ownership_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("never redone") << "never";
    QTest::newRow("deleted while in the skin") << "live";
    QTest::newRow("deleted after undo") << "undone";
    QTest::newRow("window closed after undo") << "close";
}

void TestSkinEditorCreate::ownership()
{
    QFETCH(QString, path);
    // The constructor alone creates nothing. The element comes with the first redo(), which
    // QUndoStack calls on push, so a command that was never pushed has nothing to free.
    if (path == QLatin1String("never")) {
        auto* command = new CreateElementUndoCommand(m_model, SkinEditor2::RectangleTool, 0, 0, 50, 50);
        QVERIFY(!command->element());
        delete command;
        QVERIFY(m_model->rootElement()->children().isEmpty());
        return;
    }
    emit m_window->canvas()->signalCreateElement(SkinEditor2::RectangleTool, 10, 10, 50, 50);
    SkinElement* created = element(QStringLiteral("Rectangle 1"));
    QVERIFY(created);
    if (path == QLatin1String("live")) {
        // Clearing the stack deletes the command while its element is in the skin, so the command
        // must leave the element alone.
        m_stack->clear();
        // Still the skin's: usable, and freed with the skin at cleanup.
        QCOMPARE(created->parent(), m_model->rootElement());
        QCOMPARE(created->id(), QStringLiteral("Rectangle 1"));
        return;
    }
    m_stack->undo();
    QVERIFY(!created->parent());
    if (path == QLatin1String("undone")) {
        // The command frees it: ASan reports a leak otherwise, a double free if the skin did too.
        m_stack->clear();
        QVERIFY(m_model->rootElement()->children().isEmpty());
        return;
    }
    // Becomes null by itself when the window is destroyed, which shows the deletion without
    // touching freed memory.
    QPointer<DialogSkin2> window = m_window;
    // Set before close(), so that a question about unsaved changes would not block the test.
    m_prompts->answerButton(QMessageBox::Discard);
    m_window->close();
    QTRY_VERIFY_WITH_TIMEOUT(!window, 5000);
    // The window has already deleted itself; a pointer left here would make cleanup() delete it
    // again.
    m_window = nullptr;
}

void TestSkinEditorCreate::container_data()
{
    QTest::addColumn<QStringList>("selected");
    // The id of the parent expected for the new container; empty means the root.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("nothing selected: the drawn rectangle") << QStringList() << "" << QRect(5, 6, 70, 80);
    // The geometry is the union of the selected rectangles: p1 spans 110 to 130 and p2 160 to 180,
    // hence 70 wide and 20 high.
    QTest::newRow("children of one container") << QStringList{"p1", "p2"} << "p" << QRect(110, 110, 70, 20);
    // From p1's corner (110, 110) to q1's far corner (310, 230), hence 200 by 120.
    QTest::newRow("different parents: the root") << QStringList{"p1", "q1"} << "" << QRect(110, 110, 200, 120);
    // p already covers p1, so the union is p's own rectangle.
    QTest::newRow("a child with its selected parent") << QStringList{"p", "p1"} << "" << QRect(100, 100, 100, 100);
}

void TestSkinEditorCreate::container()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    SkinElement* root = m_model->rootElement();
    // Takes canvas coordinates, while elements keep their place relative to the parent, so a
    // parent has to be placed before its children. The casts are unchecked: pass resizable kinds
    // only, as the containers and rectangles below are.
    auto place = [](SkinElement* e, int x, int y, int w, int h) {
        e->setAbsoluteX(x, false);
        e->setAbsoluteY(y, false);
        static_cast<SkinElementResizable*>(e)->setWidth(w);
        static_cast<SkinElementResizable*>(e)->setHeight(h);
    };
    auto* p = SkinTest::addElement<SkinElementContainer>(*m_model, root, QStringLiteral("p"));
    place(p, 100, 100, 100, 100);
    place(SkinTest::addElement<SkinElementRectangle>(*m_model, p, QStringLiteral("p1")), 110, 110, 20, 20);
    place(SkinTest::addElement<SkinElementRectangle>(*m_model, p, QStringLiteral("p2")), 160, 110, 20, 20);
    auto* q = SkinTest::addElement<SkinElementContainer>(*m_model, root, QStringLiteral("q"));
    place(q, 300, 200, 100, 100);
    place(SkinTest::addElement<SkinElementRectangle>(*m_model, q, QStringLiteral("q1")), 300, 210, 10, 20);
    const QByteArray before = skinXml(*m_model);
    for (const QString& id : selected) {
        // Only the first id becomes current; the others just join the selection.
        if (!m_model->currentElement)
            m_model->setCurrentElement(element(id));
        m_model->addToSelection(element(id));
    }
    // Collected before the command runs, because grouping changes the parents and the selection.
    // For "p" and "p1" it holds only p1; for "p1" and "q1" it is empty, as neither container is
    // selected.
    QSet<QString> nested;
    for (const QString& id : selected) {
        if (m_model->hasSelectedAncestor(element(id)))
            nested << id;
    }

    // The drawn rectangle counts only when nothing is selected; the other rows expect the
    // selection's bounds instead.
    emit m_window->canvas()->signalCreateElement(SkinEditor2::ContainerTool, 5, 6, 70, 80);
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), QStringLiteral("Create Container"));
    SkinElement* container = element(QStringLiteral("Container 1"));
    QVERIFY(container);
    QCOMPARE(container->parent(), parent.isEmpty() ? root : element(parent));
    QCOMPARE(container->boundingRect(), geometry);
    QCOMPARE(m_model->currentElement, container);
    for (const QString& id : selected) {
        // Grouped where they were on the canvas; a selected child stays in its selected parent.
        SkinElement* each = element(id);
        QCOMPARE(each->parent(), nested.contains(id) ? element(QStringLiteral("p")) : container);
    }
    m_stack->undo();
    // Comparing the whole XML also shows that the grouped elements returned to their old parents
    // and positions.
    QCOMPARE(skinXml(*m_model), before);
    m_stack->redo();
    QCOMPARE(element(QStringLiteral("Container 1")), container);
}

void TestSkinEditorCreate::importPictures_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint64>("pixelCap");
    QTest::addColumn<QString>("text");
    // One point for each element made, not for each file. Every file moves the place on by (10,
    // 10), even one that fails.
    QTest::addColumn<QList<QPoint>>("placed");
    // The missing file uses up (50, 40), so c.jpg lands at (60, 50).
    QTest::newRow("three images, the second missing")
        << int(SkinEditor2::ImageTool) << QStringList{"a.png", "missing.png", "c.jpg"} << qint64(0)
        << "Create Image Elements" << QList<QPoint>{{40, 30}, {60, 50}};
    QTest::newRow("one button from a jpeg")
        << int(SkinEditor2::ButtonTool) << QStringList{"d.jpg"} << qint64(0) << "Create Button"
        << QList<QPoint>{{40, 30}};
    // The limit of 500 pixels refuses the 40 by 40 pictures with 1600 and admits the 10 by 10 one
    // with 100. As the fourth file it lands at (40 + 30, 30 + 30).
    QTest::newRow("undecodable and oversized files skipped")
        << int(SkinEditor2::ImageTool) << QStringList{"broken.png", "big.png", "big.jpg", "small.png"} << qint64(500)
        << "Create Image Elements" << QList<QPoint>{{70, 60}};
    QTest::newRow("every file fails: no step")
        << int(SkinEditor2::ButtonTool) << QStringList{"missing.png", "broken.png"} << qint64(0) << ""
        << QList<QPoint>{};
}

void TestSkinEditorCreate::importPictures()
{
    QFETCH(int, tool);
    QFETCH(QStringList, files);
    QFETCH(qint64, pixelCap);
    QFETCH(QString, text);
    QFETCH(QList<QPoint>, placed);
    writeImage(QStringLiteral("a.png"), 12, 10, "PNG");
    writeImage(QStringLiteral("c.jpg"), 14, 10, "JPEG");
    writeImage(QStringLiteral("d.jpg"), 16, 10, "JPEG");
    writeImage(QStringLiteral("big.png"), 40, 40, "PNG");
    writeImage(QStringLiteral("big.jpg"), 40, 40, "JPEG");
    writeImage(QStringLiteral("small.png"), 10, 10, "PNG");
    // The eight signature bytes make it look like a PNG, so the failure comes from decoding what
    // follows. The length is given explicitly.
    write(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + SkinTest::noise(100, 3));
    if (pixelCap > 0)
        TwImage::setMaxPixelCount(pixelCap);
    QStringList paths;
    for (const QString& name : files)
        paths << m_dir->filePath(name);

    // Has to live until the signal returns, since the dialog is opened and answered inside the
    // emit.
    FileAnswer answer(paths);
    emit m_window->canvas()->signalCreateElement(SkinEditor2::ElementTool(tool), 40, 30, 0, 0);
    QCOMPARE(answer.captions,
             QStringList{tool == SkinEditor2::ImageTool ? "Import New Images" : "Import New Buttons"});
    // However many files were chosen, there is one step, and none at all when no element could be
    // made.
    QCOMPARE(m_stack->count(), text.isEmpty() ? 0 : 1);
    if (!text.isEmpty())
        QCOMPARE(m_stack->text(0), text);
    const QVector<SkinElement*> made = m_model->rootElement()->children();
    QCOMPARE(made.size(), placed.size());
    const QString base = tool == SkinEditor2::ImageTool ? QStringLiteral("Image") : QStringLiteral("Button");
    for (int i = 0; i < made.size(); ++i) {
        // Ids count the elements made, not the files: c.jpg, third in its list, becomes "Image 2".
        QCOMPARE(made.at(i)->id(), QStringLiteral("%1 %2").arg(base).arg(i + 1));
        QCOMPARE(made.at(i)->absolutePosition(), placed.at(i));
        const bool isButton = dynamic_cast<SkinElementButton*>(made.at(i)) != nullptr;
        QCOMPARE(isButton, tool == SkinEditor2::ButtonTool);
        // The cast has to succeed for buttons as well, so both kinds are checked through their
        // image interface.
        auto* image = dynamic_cast<SkinElementImage*>(made.at(i));
        QVERIFY(image && !image->image().isNull());
        QCOMPARE(image->width(), image->image().width());
    }
    // Each element takes its own picture: the first one's width tells the file.
    if (files.first() == QLatin1String("a.png"))
        QCOMPARE(made.first()->width(), 12);
    if (!made.isEmpty()) {
        QCOMPARE(m_model->selectedElements.size(), made.size());
        m_stack->undo();
        QVERIFY(m_model->rootElement()->children().isEmpty());
    }
}

void TestSkinEditorCreate::importSvgAndSwf_data()
{
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("svg view box") << int(SkinEditor2::SvgTool) << "a.svg" << svgWithViewBox(64, 32) << QSize(64, 32);
    QTest::newRow("svgz stays compressed") << int(SkinEditor2::SvgTool) << "a.svgz"
                                           << SkinTest::gzip(svgWithViewBox(48, 24)) << QSize(48, 24);
    // Unlike a broken picture, a file that does not parse still gives an element, at the default
    // size of 100 by 20.
    QTest::newRow("svg that does not parse") << int(SkinEditor2::SvgTool) << "bad.svg" << QByteArray("<svg")
                                             << QSize(100, 20);
    QTest::newRow("swf stage size") << int(SkinEditor2::SwfTool) << "a.swf" << swfMovie(320, 240) << QSize(320, 240);
    QTest::newRow("swf that does not parse") << int(SkinEditor2::SwfTool) << "bad.swf" << QByteArray("FWS\x0a")
                                             << QSize(100, 20);
}

void TestSkinEditorCreate::importSvgAndSwf()
{
    QFETCH(int, tool);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QString present = write(name, bytes);
    // The missing second file still moves the third one on.
    const QString third = write(QStringLiteral("third-") + name, bytes);
    FileAnswer answer({present, m_dir->filePath(QStringLiteral("gone")), third});
    emit m_window->canvas()->signalCreateElement(SkinEditor2::ElementTool(tool), 10, 20, 0, 0);
    const bool svg = tool == SkinEditor2::SvgTool;
    QCOMPARE(answer.captions, QStringList{svg ? "Import SVG" : "Import SWF"});
    QCOMPARE(m_stack->count(), 1);
    QCOMPARE(m_stack->text(0), svg ? QStringLiteral("Create SVG Elements") : QStringLiteral("Create Flash Elements"));
    const QVector<SkinElement*> made = m_model->rootElement()->children();
    // Only the missing file yields no element; an unparsable one is in both other places and does.
    QCOMPARE(made.size(), 2);
    QCOMPARE(made.at(0)->boundingRect(), QRect(QPoint(10, 20), size));
    // Third in the list, so moved twice by (10, 10) from (10, 20).
    QCOMPARE(made.at(1)->boundingRect(), QRect(QPoint(30, 40), size));
    if (svg) {
        auto* element = dynamic_cast<SkinElementSvg*>(made.first());
        QVERIFY(element);
        // The element keeps the file's bytes unchanged, so the compressed and the unparsable rows
        // are compared with what was written to disk.
        QCOMPARE(element->svgNormal(), bytes);
        QCOMPARE(element->id(), QStringLiteral("Svg 1"));
    } else {
        auto* element = dynamic_cast<SkinElementSwf*>(made.first());
        QVERIFY(element);
        QCOMPARE(element->swfData(), bytes);
        QCOMPARE(element->id(), QStringLiteral("Swf 1"));
    }
}

void TestSkinEditorCreate::cancelledImportChangesNothing_data()
{
    QTest::addColumn<int>("tool");
    QTest::newRow("image") << int(SkinEditor2::ImageTool);
    QTest::newRow("button") << int(SkinEditor2::ButtonTool);
    QTest::newRow("svg") << int(SkinEditor2::SvgTool);
    QTest::newRow("swf") << int(SkinEditor2::SwfTool);
}

void TestSkinEditorCreate::cancelledImportChangesNothing()
{
    QFETCH(int, tool);
    auto* box = SkinTest::addElement<SkinElementRectangle>(*m_model, m_model->rootElement(), QStringLiteral("box"));
    m_model->setCurrentElement(box);
    m_model->addToSelection(box);
    FileAnswer answer({});
    emit m_window->canvas()->signalCreateElement(SkinEditor2::ElementTool(tool), 10, 20, 0, 0);
    // Exactly one dialog shows that the tool got as far as asking, so the cancelled answer is what
    // stopped the creation.
    QCOMPARE(answer.captions.size(), 1);
    // Not even an empty step may be pushed, or the user would have an undo that does nothing.
    QCOMPARE(m_stack->count(), 0);
    QCOMPARE(m_model->rootElement()->children().size(), 1);
    QCOMPARE(m_model->currentElement, box);
}

SKINEDITOR_TEST_MAIN(TestSkinEditorCreate)
#include "tst_skineditorcreate.moc"
