// The hotspot editor on small projects made from XML: what OK writes back into the project's
// "hotspots" node, compared element by element with what a reader expects; the list model under
// QAbstractItemModelTester; ids, fields, list and table kept in step; drops of tour nodes; moving
// through the grid; the list page's actions.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/widgets/TwProgressDialog.h"
#include "spindora/core/widgets/TwPrompt.h"
#include "spindora/ui/hotspots/DialogObjectHotspot.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/image/TwImage.h"
#include "spindora/ui/hotspots/HotspotImageWidget.h"
#include "spindora/ui/hotspots/HotspotModel.h"
#include "spindora/ui/hotspots/HotspotTableView.h"
#include "spindora/ui/imageprocessing/TwObjectImageViewer.h"
#include "spindora/ui/tests/DialogTestSupport.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QDomDocument>
#include <QLocale>
#include <QPointer>
#include <QTextStream>
#include <QtTest>

#include <optional>

namespace {

// The element's text without indentation: tags, texts and order, nothing else.
QString compact(const QDomNode& node)
{
    // An indent of -1 makes QDomNode::save() add no line breaks or spaces of its own, so two trees
    // with the same elements in the same order give the same string and can be compared with
    // QCOMPARE. trimmed() takes off any whitespace left at the ends.
    QString text;
    QTextStream stream(&text);
    node.save(stream, -1);
    return text.trimmed();
}

// Reads the node the project holds at the moment of the call. A call after reject() therefore
// shows what Cancel left, and a call after accept() shows what OK wrote.
QString hotspotsXml(TwObjectProject* project)
{
    return compact(project->configuration()->hotspots->domNode());
}

// An editor on project; deleted when the test leaves the scope unless it closed itself.
struct Editor {
    // The dialog gets no parent, so this struct is its owner. The QPointer turns null when the
    // dialog is destroyed by other means, and deleting null does nothing, so there is no double
    // delete. Declare an Editor after its project: locals are destroyed in reverse order, and the
    // dialog must go before the project it works on.
    explicit Editor(TwObjectProject* project) : dialog(new DialogObjectHotspot(project, nullptr)) {}
    ~Editor() { delete dialog.data(); }
    QPointer<DialogObjectHotspot> dialog;
};

// The fixture of the list and editing tests: points Point01 (current-free) and Point02, polygon
// Poly01, area hotspots 3 (no title) and 9 "Door".
const char* const listFixture =
    "<hotspots><enabled>1</enabled>"
    "<hotspot><type>point</type><id>Point01</id><title>Gate</title>"
    "<pointitem><column>0</column><row>0</row><state>0</state><xpos>10</xpos><ypos>20</ypos></pointitem></hotspot>"
    "<hotspot><type>point</type><id>Point02</id></hotspot>"
    "<hotspot><type>poly</type><id>Poly01</id><skinid>ring</skinid><url>u</url><target>t</target></hotspot>"
    "<hotspot><type>area</type><id>9</id><title>Door</title><url>d</url></hotspot>"
    "<hotspot><type>area</type><id>3</id></hotspot>"
    "</hotspots>";

QStringList listTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Reads the display text of one column from top to bottom, so a comparison with a list checks the
// number of rows, their order and their texts at once.
QStringList column(const QAbstractItemModel* model, int c)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->data(model->index(r, c)).toString();
    return texts;
}

// Every prompt is answered by answer and recorded.
struct Prompts {
    // The lambda keeps this, so a Prompts must stay where it was built and must not be copied or
    // moved. It has to exist before the step that asks something. A second Prompts in an inner
    // scope answers and records for itself while it lives, which is how a test can say Yes to one
    // question and still expect the outer list to stay empty.
    explicit Prompts(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : scope([this, answer](const TwPrompt::Request& request) {
              asked << request.text;
              return TwPrompt::Answer::withButton(answer);
          })
    {
    }
    // Declared before scope and so destroyed after it: the handler writes into this list and must
    // be gone first.
    QStringList asked;
    TwPromptHandlerScope scope;
};

const QString idWarning = QStringLiteral("The hotspot id must be unique and not empty!");

// The editor shown and active, its picture in the view, and Point02 of the list fixture chosen
// in the list by a click, as a person chooses it.
bool showWithPoint02Chosen(DialogObjectHotspot* dialog)
{
    // The window has to be active before keys are sent, because the later steps type into
    // whichever widget has the focus. The picture has to be there before clicks and drops are
    // aimed at points in it. If either does not come in time the function returns false, and the
    // caller's QVERIFY ends the test.
    dialog->show();
    if (!QTest::qWaitForWindowActive(dialog)
        || !QTest::qWaitFor([dialog] { return dialog->hotspotView->visibleImage(); }, 10000))
        return false;
    const QListWidgetItem* item = dialog->listItem(DialogObjectHotspot::PointKind, QStringLiteral("Point02"));
    QTest::mouseClick(dialog->hotspotList->viewport(), Qt::LeftButton, Qt::NoModifier,
                      dialog->hotspotList->visualItemRect(item).center());
    // Reads the result of the click from the view, not from the list: a highlighted list row would
    // not prove that the view took Point02 as its current hotspot.
    const PointHotspot* current = dialog->hotspotView->currentPointHotspot;
    return current && current->id == QLatin1String("Point02");
}

// The list fixture's project in an editor shown with Point02 chosen (show()); prompts answers and
// records what the editor asks until it is gone, also after a failure.
struct Point02Chosen {
    // The project is built by the member initialiser, where nothing can be verified, so a null
    // project is reported here. emplace() builds the Editor in place; a temporary that was copied
    // in would delete the dialog in its own destructor.
    bool show()
    {
        if (!project)
            return false;
        editor.emplace(project.get());
        return showWithPoint02Chosen(editor->dialog);
    }
    DialogObjectHotspot* dialog() const { return editor ? editor->dialog.data() : nullptr; }

    // The order of the three members matters. They are destroyed from the last to the first: the
    // editor, then the prompt handler, then the project. The handler is thus still there for a
    // question asked while the dialog goes, and the project outlives the dialog.
    std::unique_ptr<TwObjectProject> project = DialogTest::project(2, 1, 1, QString::fromLatin1(listFixture));
    Prompts prompts;
    std::optional<Editor> editor;
};

// Clicks into field and types text over what it holds.
void typeInto(QLineEdit* field, const QString& text)
{
    // The click moves the focus as a user would, so the field left behind loses it and takes its
    // text. selectAll() makes the first key replace the old content. With an empty text no key is
    // sent at all: the old content stays, selected, and the caller must delete it with a key of
    // its own.
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The user's next step after typing into a field of the point/polygon page.
void goOn(DialogObjectHotspot* dialog, const QString& next)
{
    // Carries out one step named by a data row. The steps "OK" and "the editor's question" do
    // nothing here, because finish() performs them; an unknown name fails, so a mistyped row
    // cannot pass as a step without effect.
    HotspotImageWidget* view = dialog->hotspotView;
    // Sends drag enter and drop straight to the view, without a real drag of the window system.
    // The place is given in picture pixels, (40, 30), and converted by the view, so it does not
    // depend on the zoom. No mouse press is involved, so the drop leaves the focus in the field.
    const auto drop = [view](const QByteArray& node) {
        QMimeData data;
        data.setData(QString::fromLatin1(HotspotImageWidget::nodeMimeType), node);
        const QPoint at = view->widgetPosition(QPoint(40, 30));
        QDragEnterEvent enter(at, Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDropEvent dropped(at, Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dropped);
    };
    if (next == QLatin1String("add point button"))
        QTest::mouseClick(dialog->addPointButton, Qt::LeftButton);
    else if (next == QLatin1String("add polygon button"))
        QTest::mouseClick(dialog->addPolyButton, Qt::LeftButton);
    // The keys go where the typing went; a button's shortcut clicks it a moment later.
    else if (next == QLatin1String("add point shortcut") || next == QLatin1String("add polygon shortcut")) {
        // Points and polygons are counted together, so the same wait serves both shortcuts. The
        // count is taken before the key is sent; taken afterwards, it could already include the
        // new hotspot and the wait would run into its timeout.
        const auto records = [view] { return view->pointHotspots.size() + view->polyHotspots.size(); };
        const size_t before = records();
        // "add point shortcut" contains "point" and gives Ctrl+Alt+P. "add polygon shortcut" does
        // not contain it, since "polygon" has no "point" in it, and gives Ctrl+P.
        const Qt::KeyboardModifiers keys = next.contains(QLatin1String("point")) ? Qt::ControlModifier | Qt::AltModifier
                                                                                 : Qt::ControlModifier;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, keys);
        // QVERIFY returns from this helper and not from the test that called it. The callers
        // therefore look at QTest::currentTestFailed() afterwards.
        QVERIFY(QTest::qWaitFor([&] { return records() > before; }, 10000));
    }
    else if (next == QLatin1String("drop of a new tour node"))
        drop("<node nodeId=\"{hall}\"/>");
    else if (next == QLatin1String("drop of another hotspot's node"))
        drop("<node nodeId=\"{Point01}\"/>");
    else if (next == QLatin1String("another hotspot in the list"))
        QTest::mouseClick(dialog->hotspotList->viewport(), Qt::LeftButton, Qt::NoModifier,
                          dialog->hotspotList->visualItemRect(dialog->hotspotList->item(0)).center());
    else if (next == QLatin1String("another hotspot in the picture"))
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->widgetPosition(QPoint(10, 20)));
    else if (next == QLatin1String("the list page"))
        QTest::mouseClick(dialog->tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          dialog->tabs->tabBar()->tabRect(2).center());
    else if (next != QLatin1String("OK") && next != QLatin1String("the editor's question"))
        QFAIL(qPrintable(QStringLiteral("no such step: %1").arg(next)));
}

// Ends the editor as the step says: the project window's question answered with Apply, or OK.
void finish(DialogObjectHotspot* dialog, const QString& next)
{
    // For the question, the typed text must already count as a change although the field still has
    // the focus and has not finished editing. accept() is then called directly, without the click
    // on a button that the other steps end with.
    if (next == QLatin1String("the editor's question")) {
        QVERIFY(dialog->hasUnappliedChanges());
        dialog->accept();
        return;
    }
    // A mouse click and not click(), so that the button gets the same events as from a user. The
    // dialog is hidden afterwards but not yet deleted here, which lets the tests go on reading its
    // list and records.
    QTest::mouseClick(dialog->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
}

// The point and polygon hotspots written into the project, each as "<id> title".
QStringList writtenPointsAndPolygons(TwObjectProject* project)
{
    // The filter on the item type leaves the area hotspots out. trimmed() removes the blank left
    // by an empty title: Poly01 without a title becomes "<Poly01>", not "<Poly01> ".
    QStringList written;
    for (const RtvConfigObjectHotspotItem* item : project->configuration()->hotspots->hotspots) {
        if (item->itemType() == 1 || item->itemType() == 2)
            written << QStringLiteral("<%1> %2").arg(item->id(), item->title()).trimmed();
    }
    return written;
}


// The user's next step after typing into a cell of the list page's table.
void goOnInTable(DialogObjectHotspot* dialog, const QString& next)
{
    // The counterpart of goOn() for the list page. Here too the two closing steps do nothing and
    // are left to finish(), and a name that is not known fails the test.
    QTableView* table = dialog->hotspotTable;
    const auto records = [dialog] {
        return dialog->hotspotView->pointHotspots.size() + dialog->hotspotView->polyHotspots.size();
    };
    if (next == QLatin1String("add point button"))
        QTest::mouseClick(dialog->listAddPointButton, Qt::LeftButton);
    else if (next == QLatin1String("add polygon button"))
        QTest::mouseClick(dialog->listAddPolyButton, Qt::LeftButton);
    // The keys go into the cell's editor; a button's shortcut clicks it a moment later.
    else if (next == QLatin1String("Ctrl+O") || next == QLatin1String("Ctrl+P")) {
        // Ctrl+O adds a point and Ctrl+P a polygon on this page, while on the point page the point
        // key is Ctrl+Alt+P. The number of records is read before the key, because the wait below
        // looks for it to grow.
        const size_t before = records();
        QTest::keyClick(QApplication::focusWidget(), next.endsWith(QLatin1Char('O')) ? Qt::Key_O : Qt::Key_P,
                        Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return records() > before; }, 10000));
    }
    else if (next == QLatin1String("another row"))
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualRect(table->model()->index(0, 1)).center());
    else if (next == QLatin1String("the point page"))
        QTest::mouseClick(dialog->tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          dialog->tabs->tabBar()->tabRect(0).center());
    // Point01 alone selected while the cell stays current and open, as ctrl-clicks and F2 leave it.
    else if (next == QLatin1String("delete of another hotspot")) {
        // Works on the selection model and not with a click: a click on row 0 would also move the
        // current cell and close the open cell editor, and the step would no longer test a
        // deletion with text still being typed.
        dialog->hotspotSelection->select(table->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Lives only in this branch. The confirmation is recorded in its own list, so the
        // fixture's list stays empty and the test can still demand that nothing else was asked.
        Prompts yes(QMessageBox::Yes);
        QTest::mouseClick(dialog->listDeleteButton, Qt::LeftButton);
        QCOMPARE(yes.asked, QStringList {QStringLiteral("Are you sure?")});
    }
    else if (next != QLatin1String("OK") && next != QLatin1String("the editor's question"))
        QFAIL(qPrintable(QStringLiteral("no such step: %1").arg(next)));
}

// Every hotspot written into the project in its order, each as "<id> title".
QStringList writtenHotspots(TwObjectProject* project)
{
    // Unlike writtenPointsAndPolygons() this keeps the area hotspots, so a comparison also covers
    // their place in front: the list fixture gives "<3>", "<9> Door", "<Point01> Gate",
    // "<Point02>", "<Poly01>".
    QStringList written;
    for (const RtvConfigObjectHotspotItem* item : project->configuration()->hotspots->hotspots)
        written << QStringLiteral("<%1> %2").arg(item->id(), item->title()).trimmed();
    return written;
}

} // namespace

// QtTest runs initTestCase() first and then the private slots in the order of their declaration. A
// slot with a partner ending in _data runs once for each row of it, and QFETCH must name the
// columns exactly as addColumn() did. Each test builds its own project and editor, so no test
// depends on another.
class TestDialogObjectHotspot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void writeBack_data();
    void writeBack();
    void areaIdsAreDecimalWhateverTheLocale();
    void modelUnderTester();
    void modelData_data();
    void modelData();
    void modelSetData_data();
    void modelSetData();
    void nextId_data();
    void nextId();
    void typedId_data();
    void typedId();
    void fieldsFollowTheCurrentHotspot();
    void typedTitleIsKeptWhateverComesNext_data();
    void typedTitleIsKeptWhateverComesNext();
    void typedIdIsJudgedWhateverComesNext_data();
    void typedIdIsJudgedWhateverComesNext();
    void typedCellTitleIsKeptWhateverComesNext_data();
    void typedCellTitleIsKeptWhateverComesNext();
    void drops_data();
    void drops();
    void gridNavigation();
    void listPageDeletesSelectedRows();
    void deletionWaitsForTheLoad();
    void unsetCropIsInitialisedFromThePicture_data();
    void unsetCropIsInitialisedFromThePicture();
    void fitZoom_data();
    void fitZoom();
    void placingHintFollowsTheCurrentHotspot_data();
    void placingHintFollowsTheCurrentHotspot();
};

void TestDialogObjectHotspot::initTestCase()
{
    // QSettings takes its default place from these two names, so settings written by the editor
    // during the tests stay apart from those of the application. They have to be set before the
    // first dialog is built. The test mode moves the QStandardPaths locations in the same way.
    QCoreApplication::setOrganizationName(QStringLiteral("SpindoraTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_dialogobjecthotspot"));
    QStandardPaths::setTestModeEnabled(true);
}

void TestDialogObjectHotspot::writeBack_data()
{
    // Each row is a grid size, the "hotspots" node as stored, and the node OK has to write without
    // any edit. The sizes matter because they decide which reuse boxes the editor has.
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("stored");
    // The complete text in the form compact() gives, so a different order of elements fails as
    // much as a different value. In the first row the hotspot with id 1 is stored without a type;
    // it is written with the type "area" and moves from the last place to the first.
    QTest::addColumn<QString>("written");

    // Areas by ascending index first, then points, then polygons, each in list order; an empty
    // text writes no element; a polygon always carries its three reuse flags, a point never.
    QTest::newRow("ok without edits keeps every hotspot")
        << 4 << 2 << 1
        << "<hotspots><enabled>1</enabled><reuse>column</reuse>"
           "<hotspot><type>poly</type><id>Poly01</id><title>Door</title><reusecolumn>1</reusecolumn>"
           "<polyitem><column>1</column><row>0</row><state>0</state>"
           "<polygons>(1,2)(30,2)(30,40)</polygons><polygons>(5,5)(9,5)(9,9)</polygons>"
           "<polygons>(-3,0)(4,0)(4,4)</polygons></polyitem>"
           "<polyitem><column>2</column><row>1</row><state>0</state><polygons>(0,0)(8,0)(8,8)</polygons></polyitem>"
           "</hotspot>"
           "<hotspot><type>area</type><id>3</id><title>Three</title><url>u3</url><target>_blank</target></hotspot>"
           "<hotspot><type>point</type><id>Point01</id><skinid>spot</skinid><url>{hall}</url>"
           "<pointitem><column>0</column><row>1</row><state>0</state><xpos>12</xpos><ypos>34</ypos></pointitem>"
           "<pointitem><column>3</column><row>0</row><state>0</state><xpos>5</xpos><ypos>6</ypos></pointitem>"
           "</hotspot>"
           "<hotspot><id>1</id><title>One</title></hotspot>"
           "</hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>column</reuse>"
           "<hotspot><type>area</type><id>1</id><title>One</title></hotspot>"
           "<hotspot><type>area</type><id>3</id><title>Three</title><url>u3</url><target>_blank</target></hotspot>"
           "<hotspot><type>point</type><id>Point01</id><url>{hall}</url><skinid>spot</skinid>"
           "<pointitem><column>0</column><row>1</row><state>0</state><xpos>12</xpos><ypos>34</ypos></pointitem>"
           "<pointitem><column>3</column><row>0</row><state>0</state><xpos>5</xpos><ypos>6</ypos></pointitem>"
           "</hotspot>"
           "<hotspot><type>poly</type><id>Poly01</id><title>Door</title>"
           "<reusecolumn>1</reusecolumn><reuserow>0</reuserow><reusestate>0</reusestate>"
           "<polyitem><column>1</column><row>0</row><state>0</state>"
           "<polygons>(1,2)(30,2)(30,40)</polygons><polygons>(5,5)(9,5)(9,9)</polygons>"
           "<polygons>(-3,0)(4,0)(4,4)</polygons></polyitem>"
           "<polyitem><column>2</column><row>1</row><state>0</state><polygons>(0,0)(8,0)(8,8)</polygons></polyitem>"
           "</hotspot></hotspots>";
    // "all" means columns and rows; a project of one state has no "States" box, so its bit is
    // never written even when the stored text names it.
    QTest::newRow("reuse all is columns and rows")
        << 2 << 2 << 1 << "<hotspots><enabled>1</enabled><reuse>all</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>column,row</reuse></hotspots>";
    // Two columns, one row and one state: of "column,state" the word "column" survives and "state"
    // is dropped, as the project has no second state.
    QTest::newRow("state bit needs a second state")
        << 2 << 1 << 1 << "<hotspots><enabled>1</enabled><reuse>column,state</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>column</reuse></hotspots>";
    // The opposite grid, with one row and three states: "row,state" comes back as "state".
    QTest::newRow("state bit with states")
        << 1 << 1 << 3 << "<hotspots><enabled>1</enabled><reuse>row,state</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>state</reuse></hotspots>";
    // A word that matches no box does not survive. The element itself stays and says "none"; it is
    // not left out.
    QTest::newRow("no reuse box checked writes none")
        << 1 << 1 << 1 << "<hotspots><enabled>1</enabled><reuse>horizontal</reuse></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>none</reuse></hotspots>";
    // Unchecked "Enable" keeps every area hotspot with its texts: only "enabled" says it is off,
    // and the reuse text stays as it was.
    QTest::newRow("disabled areas keep their entries")
        << 2 << 1 << 1
        << "<hotspots><enabled>0</enabled><reuse>column</reuse>"
           "<hotspot><type>area</type><id>2</id><title>Two</title><url>u2</url><target>t2</target></hotspot>"
           "<hotspot><type>area</type><id>5</id><title>Five</title></hotspot></hotspots>"
        << "<hotspots><enabled>0</enabled><reuse>column</reuse>"
           "<hotspot><type>area</type><id>2</id><title>Two</title><url>u2</url><target>t2</target></hotspot>"
           "<hotspot><type>area</type><id>5</id><title>Five</title></hotspot></hotspots>";
    // Ids that are no number load as index 0, above 255 are kept in memory: neither is written.
    // An unknown type reads as an area; a repeated id takes the later texts.
    QTest::newRow("area ids outside 1 to 255 are not written")
        << 1 << 1 << 1
        << "<hotspots><enabled>1</enabled>"
           "<hotspot><type>area</type><id>door</id><title>Lost</title></hotspot>"
           "<hotspot><type>area</type><id>256</id><title>Big</title></hotspot>"
           "<hotspot><type>shape</type><id>255</id><title>Last</title></hotspot>"
           "<hotspot><type>area</type><id>7</id><title>Old</title></hotspot>"
           "<hotspot><type>area</type><id>7</id><title>New</title></hotspot></hotspots>"
        << "<hotspots><enabled>1</enabled><reuse>none</reuse>"
           "<hotspot><type>area</type><id>7</id><title>New</title></hotspot>"
           "<hotspot><type>area</type><id>255</id><title>Last</title></hotspot></hotspots>";
    // Without an "enabled" element the area hotspots count as off, and OK writes that as 0. No
    // reuse element is added here, in contrast to the enabled projects above, which get "none".
    QTest::newRow("empty node")
        << 1 << 1 << 1 << "<hotspots/>" << "<hotspots><enabled>0</enabled></hotspots>";
}

void TestDialogObjectHotspot::writeBack()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(int, states);
    QFETCH(QString, stored);
    QFETCH(QString, written);
    // Builds a project of the given grid around the stored node. A project that could not be built
    // is null, and the check after it stops the row before the editor touches it.
    auto project = DialogTest::project(columns, rows, states, stored);
    QVERIFY(project);
    {
        Editor editor(project.get());
        // Cancel writes nothing.
        editor.dialog->reject();
    }
    // The stored text is parsed and saved again by the same compact(), so differences in spelling,
    // such as how an empty element is written, do not count. What remains is the comparison of the
    // content before and after Cancel.
    QCOMPARE(hotspotsXml(project.get()), compact([&] {
                 QDomDocument document;
                 document.setContent(stored);
                 return document.documentElement();
             }()));
    // A new editor on the same project, since the first one was closed by reject(). It loads the
    // untouched node, and OK alone, without edits, must turn stored into written.
    Editor editor(project.get());
    editor.dialog->accept();
    QCOMPARE(hotspotsXml(project.get()), written);
}

void TestDialogObjectHotspot::areaIdsAreDecimalWhateverTheLocale()
{
    // Earlier versions wrote the ids with the locale's digits; they load, and are written back
    // in plain decimal.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    // The digit is made by Qt itself, so the test follows the locale data of the Qt in use. Where
    // that yields a plain "3", the case has nothing to show and is skipped.
    const QString three = arabic.toString(3);
    if (three == QLatin1String("3"))
        QSKIP("this Qt writes Arabic with Latin digits");
    // Set before the project and the editor are built, so that loading the ids as well as writing
    // them happens under this default locale.
    QLocale::setDefault(arabic);
    auto project = DialogTest::project(
        1, 1, 1,
        QStringLiteral("<hotspots><enabled>1</enabled><hotspot><type>area</type><id>%1</id><title>Three</title>"
                       "</hotspot><hotspot><type>area</type><id>12</id><title>Twelve</title></hotspot></hotspots>")
            .arg(three));
    QVERIFY(project);
    {
        Editor editor(project.get());
        // Both ids must have become numbers: the one in Arabic digits as 3, the plain "12" as 12
        // although the default locale is Arabic. An id that was not understood would load as index
        // 0.
        QCOMPARE(editor.dialog->areaHotspots.keys(), QList<int>({3, 12}));
        editor.dialog->accept();
    }
    // The default locale belongs to the whole process. It goes back to C before the comparison, so
    // later tests do not inherit it.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(hotspotsXml(project.get()),
             QStringLiteral("<hotspots><enabled>1</enabled><reuse>none</reuse>"
                            "<hotspot><type>area</type><id>3</id><title>Three</title></hotspot>"
                            "<hotspot><type>area</type><id>12</id><title>Twelve</title></hotspot></hotspots>"));
}

void TestDialogObjectHotspot::modelUnderTester()
{
    // The tester attaches itself to the model's signals and checks each change as it happens, so
    // it is created before the hotspots are added. Announcing a wrong row, or changing rows
    // without announcing them, would then fail through QtTest.
    auto project = DialogTest::project(2, 1, 1, QString::fromLatin1(listFixture));
    QVERIFY(project);
    Editor editor(project.get());
    QAbstractItemModelTester tester(editor.dialog->hotspotModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Five rows from the fixture: two points, one polygon and two area hotspots.
    QCOMPARE(editor.dialog->hotspotModel->rowCount(), 5);
    // Three additions by different ways, two points and one polygon. A new point is inserted below
    // the last point and not at the end of the table, so the polygons and areas move down while
    // the tester watches.
    editor.dialog->addPointHotspot();
    editor.dialog->addPolyHotspot();
    editor.dialog->addPointHSClicked();
    QCOMPARE(editor.dialog->hotspotModel->rowCount(), 8);
    // The groups stand in the order points, polygons, areas. The areas are sorted by their number:
    // 9 comes before 3 in the fixture, but 3 stands first here. An area without a title shows as
    // "Hotspot 3", one with a title as "9 - Door".
    QCOMPARE(column(editor.dialog->hotspotModel, 1),
             QStringList({"Point01", "Point02", "Point03", "Point04", "Poly01", "Poly02", "Hotspot 3", "9 - Door"}));
    // An empty project still has its six headers.
    auto empty = DialogTest::project(1, 1, 1);
    Editor none(empty.get());
    QCOMPARE(none.dialog->hotspotModel->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < none.dialog->hotspotModel->columnCount(); ++c)
        headers << none.dialog->hotspotModel->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"Type", "ID", "Skin ID", "Title", "URL", "Target"}));
    // The table has no row headers, and section 6 is one past the last column. Both must give an
    // invalid QVariant, not an empty text.
    QVERIFY(!none.dialog->hotspotModel->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!none.dialog->hotspotModel->headerData(6, Qt::Horizontal).isValid());
}

void TestDialogObjectHotspot::modelData_data()
{
    // The rows are those of the list fixture: 0 and 1 are points, 2 is the polygon, 3 and 4 are
    // the area hotspots. The skin id stays empty for areas.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("point") << 0 << QStringList({"Point", "Point01", "", "Gate", "", ""});
    QTest::newRow("polygon") << 2 << QStringList({"Polygon", "Poly01", "ring", "", "u", "t"});
    QTest::newRow("area without title") << 3 << QStringList({"Area", "Hotspot 3", "", "", "", ""});
    QTest::newRow("area with title") << 4 << QStringList({"Area", "9 - Door", "", "Door", "d", ""});
}

void TestDialogObjectHotspot::modelData()
{
    QFETCH(int, row);
    QFETCH(QStringList, texts);
    auto project = DialogTest::project(2, 1, 1, QString::fromLatin1(listFixture));
    Editor editor(project.get());
    const QAbstractItemModel* model = editor.dialog->hotspotModel;
    QStringList display, edit;
    // The edit role must give the same text as the display role, so a cell editor opens with what
    // the cell shows. Roles the model does not serve must give an invalid QVariant. Apart from the
    // type in column 0 the cells are editable, also the id and skin id of an area, where setData()
    // changes nothing.
    for (int c = 0; c < 6; ++c) {
        display << model->data(model->index(row, c)).toString();
        edit << model->data(model->index(row, c), Qt::EditRole).toString();
        QVERIFY(!model->data(model->index(row, c), Qt::ToolTipRole).isValid());
        QVERIFY(!model->data(model->index(row, c), Qt::DecorationRole).isValid());
        QCOMPARE(bool(model->flags(model->index(row, c)) & Qt::ItemIsEditable), c != 0);
        QVERIFY(model->flags(model->index(row, c)) & Qt::ItemIsSelectable);
    }
    QCOMPARE(display, texts);
    QCOMPARE(edit, texts);
    // The invalid index stands for the root, which can be neither selected nor edited.
    QCOMPARE(model->flags(QModelIndex()), Qt::NoItemFlags);
}

void TestDialogObjectHotspot::modelSetData_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("role");
    // What setData() returns, which is not the same as whether the cell changed: a new type for
    // row 0 gives true, yet the cell still says "Point". False is expected for a refused id and
    // for a role other than the edit role.
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("shown"); // the cell's text afterwards
    QTest::addColumn<bool>("warned");
    QTest::newRow("point title") << 1 << 3 << "Hall" << int(Qt::EditRole) << true << "Hall" << false;
    QTest::newRow("point id renamed") << 1 << 1 << "Gate" << int(Qt::EditRole) << true << "Gate" << false;
    QTest::newRow("point id of another point refused") << 1 << 1 << "Point01" << int(Qt::EditRole) << false
                                                      << "Point02" << true;
    // An empty id is refused like one that is taken: the old id stays and the warning appears
    // once.
    QTest::newRow("empty point id refused") << 1 << 1 << "" << int(Qt::EditRole) << false << "Point02" << true;
    // Ids must be unique within their kind only. A point may be called Poly01 while the polygon
    // Poly01 exists.
    QTest::newRow("point id of a polygon allowed") << 1 << 1 << "Poly01" << int(Qt::EditRole) << true << "Poly01"
                                                   << false;
    QTest::newRow("polygon skin id") << 2 << 2 << "disc" << int(Qt::EditRole) << true << "disc" << false;
    QTest::newRow("type column changes nothing") << 0 << 0 << "Area" << int(Qt::EditRole) << true << "Point" << false;
    // The number of an area hotspot cannot be changed through the table. The call reports true
    // without a warning, and the cell keeps "Hotspot 3".
    QTest::newRow("area id changes nothing") << 3 << 1 << "5" << int(Qt::EditRole) << true << "Hotspot 3" << false;
    QTest::newRow("area skin id changes nothing") << 3 << 2 << "x" << int(Qt::EditRole) << true << "" << false;
    QTest::newRow("area url") << 4 << 4 << "http://x" << int(Qt::EditRole) << true << "http://x" << false;
    // A write with the display role is turned down before anything is changed, and without a
    // warning, because the value itself is not at fault.
    QTest::newRow("display role refused") << 0 << 3 << "Hall" << int(Qt::DisplayRole) << false << "Gate" << false;
}

void TestDialogObjectHotspot::modelSetData()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(int, role);
    QFETCH(bool, result);
    QFETCH(QString, shown);
    QFETCH(bool, warned);
    auto project = DialogTest::project(2, 1, 1, QString::fromLatin1(listFixture));
    Editor editor(project.get());
    QAbstractItemModel* model = editor.dialog->hotspotModel;
    Prompts prompts;
    // The spy must be listening before setData() is called. One signal is expected whenever the
    // call returns true, also where the value had no effect, and none when it returns false.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model->setData(model->index(row, column), value, role), result);
    QCOMPARE(changed.count(), result ? 1 : 0);
    QCOMPARE(model->data(model->index(row, column)).toString(), shown);
    QCOMPARE(prompts.asked, warned ? QStringList {idWarning} : QStringList());
    // The page's list shows what the table shows.
    if (row < 3 && column <= 3) {
        // Only points and polygons are in the page's list, hence rows below 3, and its entries
        // show id and title, hence columns up to 3. Rows 0 and 1 are points, row 2 is the polygon.
        const int kind = row < 2 ? DialogObjectHotspot::PointKind : DialogObjectHotspot::PolygonKind;
        // The id is read back from the model because the row may just have been renamed: after
        // "Gate" the list entry has to be found under Gate, and after a refusal still under
        // Point02.
        const QString id = model->data(model->index(row, 1)).toString();
        QListWidgetItem* item = editor.dialog->listItem(kind, id);
        QVERIFY(item);
        const QString title = model->data(model->index(row, 3)).toString();
        QCOMPARE(item->text(), title.isEmpty() ? QStringLiteral("<%1>").arg(id) : QStringLiteral("<%1> %2").arg(id, title));
    }
}

void TestDialogObjectHotspot::nextId_data()
{
    QTest::addColumn<QStringList>("points");
    QTest::addColumn<QStringList>("polygons");
    QTest::addColumn<QString>("nextPoint");
    QTest::addColumn<QString>("nextPolygon");
    // Fills the two-digit numbers completely, Point01 to Point99. The field width of 2 with "0" as
    // filler turns 1 into "01" and leaves 99 as it is.
    QStringList ninetyNine;
    for (int i = 1; i <= 99; ++i)
        ninetyNine << QStringLiteral("Point%1").arg(i, 2, 10, QLatin1Char('0'));
    QTest::newRow("none") << QStringList() << QStringList() << "Point01" << "Poly01";
    // The lowest free number is taken, not the highest plus one: Point01 and Point03 lead to
    // Point02, and Poly02 alone leads to Poly01.
    QTest::newRow("gap") << QStringList({"Point01", "Point03"}) << QStringList({"Poly02"}) << "Point02" << "Poly01";
    // The padding is a minimum width and no limit: with 01 to 99 in use the next id has three
    // digits.
    QTest::newRow("three digits") << ninetyNine << QStringList() << "Point100" << "Poly01";
    // Each kind looks at its own ids. A polygon that happens to be called Point01 does not keep a
    // new point from that id, while the polygon Poly01 pushes the next polygon to Poly02.
    QTest::newRow("kinds apart") << QStringList() << QStringList({"Point01", "Poly01"}) << "Point01" << "Poly02";
    // Ids are compared as texts, not by their number, so Point1 leaves Point01 free.
    QTest::newRow("one digit is another id") << QStringList({"Point1"}) << QStringList() << "Point01" << "Poly01";
}

void TestDialogObjectHotspot::nextId()
{
    QFETCH(QStringList, points);
    QFETCH(QStringList, polygons);
    QFETCH(QString, nextPoint);
    QFETCH(QString, nextPolygon);
    QString inner = QStringLiteral("<hotspots>");
    for (const QString& id : qAsConst(points))
        inner += QStringLiteral("<hotspot><type>point</type><id>%1</id></hotspot>").arg(id);
    for (const QString& id : qAsConst(polygons))
        inner += QStringLiteral("<hotspot><type>poly</type><id>%1</id></hotspot>").arg(id);
    auto project = DialogTest::project(1, 1, 1, inner + QStringLiteral("</hotspots>"));
    Editor editor(project.get());
    // Asking for the next id reserves nothing: the point added afterwards must get the very id
    // that was answered here.
    QCOMPARE(editor.dialog->nextPointId(), nextPoint);
    QCOMPARE(editor.dialog->nextPolygonId(), nextPolygon);
    editor.dialog->addPointHSClicked();
    // The new point becomes current at once, and the view, the list and the id field must agree on
    // it. Its list entry is the bare id in angle brackets because it has no title yet.
    QCOMPARE(editor.dialog->hotspotView->currentPointHotspot->id, nextPoint);
    QCOMPARE(editor.dialog->hotspotList->currentItem()->text(), QStringLiteral("<%1>").arg(nextPoint));
    QCOMPARE(editor.dialog->idEdit->text(), nextPoint);
}

void TestDialogObjectHotspot::typedId_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("warned");
    QTest::newRow("renamed") << "Gate" << "Gate" << false;
    QTest::newRow("taken by another point") << "Point01" << "Point02" << true;
    QTest::newRow("cleared") << "" << "Point02" << true;
    QTest::newRow("the id of a polygon") << "Poly01" << "Poly01" << false;
}

void TestDialogObjectHotspot::typedId()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(bool, warned);
    auto project = DialogTest::project(1, 1, 1, QString::fromLatin1(listFixture));
    Editor editor(project.get());
    DialogObjectHotspot* dialog = editor.dialog;
    // Makes Point02 current through the list, without a mouse and without showing the dialog. Its
    // id is checked next because the rest of the test would otherwise edit a different hotspot.
    dialog->hotspotList->setCurrentItem(dialog->listItem(DialogObjectHotspot::PointKind, QStringLiteral("Point02")));
    QCOMPARE(dialog->hotspotView->currentPointHotspot->id, QStringLiteral("Point02"));
    // No editingFinished is sent for the title. It still has to be in the list after the id has
    // been judged, whether the id was taken or put back.
    dialog->titleEdit->setText(QStringLiteral("Hall"));
    Prompts prompts;
    // setText() does not emit editingFinished, the signal that follows Return or the loss of the
    // focus, so it is emitted by hand. The prompt handler must be in place before, since the
    // warning comes from within this emit.
    dialog->idEdit->setText(typed);
    emit dialog->idEdit->editingFinished();
    QCOMPARE(prompts.asked, warned ? QStringList {idWarning} : QStringList());
    // Field, record, list and table show the same.
    QCOMPARE(dialog->idEdit->text(), kept);
    QCOMPARE(dialog->hotspotView->currentPointHotspot->id, kept);
    QCOMPARE(listTexts(dialog->hotspotList),
             QStringList({"<Point01> Gate", QStringLiteral("<%1> Hall").arg(kept), "<Poly01>"}));
    QCOMPARE(column(dialog->hotspotModel, 1).at(1), kept);
    // OK writes what is shown.
    dialog->accept();
    // Position 3 is Point02: the area hotspots 3 and 9 are written first, then Point01. The
    // project therefore keeps the old id when the typed one was refused.
    QCOMPARE(project->configuration()->hotspots->hotspots.at(3)->id(), kept);
}

void TestDialogObjectHotspot::fieldsFollowTheCurrentHotspot()
{
    // Three columns, one row and two states, so that columns and states have something to reuse
    // and rows have not.
    auto project = DialogTest::project(3, 1, 2, QString::fromLatin1(listFixture));
    Editor editor(project.get());
    DialogObjectHotspot* dialog = editor.dialog;
    // Nothing current: "-" everywhere, disabled.
    for (QLineEdit* edit : {dialog->idEdit, dialog->skinIdEdit, dialog->titleEdit, dialog->urlEdit, dialog->targetEdit}) {
        QCOMPARE(edit->text(), QStringLiteral("-"));
        QVERIFY(!edit->isEnabled());
    }
    QVERIFY(!dialog->idLabel->isEnabled());
    QVERIFY(!dialog->deletePointPolyButton->isEnabled());
    // A polygon: the reuse boxes of the grid's dimensions, no skin id, no hints.
    dialog->hotspotList->setCurrentItem(dialog->listItem(DialogObjectHotspot::PolygonKind, QStringLiteral("Poly01")));
    // The current hotspot is a plain pointer to a record owned by the view's vector. Comparing the
    // addresses shows that it is that very record and not a copy, so edits through it reach what
    // OK writes.
    QCOMPARE(dialog->hotspotView->currentPolyHotspot, dialog->hotspotView->polyHotspots.front().get());
    // isHidden() and not isVisible(): the dialog is never shown in this test, so isVisible() would
    // be false for all of its fields, while isHidden() tells which ones the page itself has
    // hidden.
    QVERIFY(!dialog->reuseColumnBox->isHidden());
    QVERIFY(!dialog->reuseStateBox->isHidden());
    QVERIFY(dialog->skinIdEdit->isHidden());
    QVERIFY(dialog->hintColumnsBox->isHidden());
    QCOMPARE(dialog->urlEdit->text(), QStringLiteral("u"));
    QVERIFY(dialog->idLabel->isEnabled());
    QVERIFY(dialog->deletePointPolyButton->isEnabled());
    // Poly01 is stored without reuse flags and starts with them off, so one click turns the flag
    // on in the record directly, before OK.
    dialog->reuseStateBox->click();
    QVERIFY(dialog->hotspotView->currentPolyHotspot->reuseState);
    // A point: skin id and the column hint box; a project of one row has no row hint box.
    dialog->hotspotList->setCurrentItem(dialog->listItem(DialogObjectHotspot::PointKind, QStringLiteral("Point01")));
    QVERIFY(dialog->reuseColumnBox->isHidden());
    QVERIFY(!dialog->skinIdEdit->isHidden());
    QVERIFY(!dialog->hintColumnsBox->isHidden());
    QVERIFY(dialog->hintRowsBox->isHidden());
    QCOMPARE(dialog->titleEdit->text(), QStringLiteral("Gate"));
    // Deleting it through the page's button clears the fields again.
    Prompts yes(QMessageBox::Yes);
    // click() runs the whole deletion, question included, before it returns. Without the handler
    // answering Yes the hotspot would not go.
    dialog->deletePointPolyButton->click();
    QCOMPARE(yes.asked, QStringList {QStringLiteral("Are you sure?")});
    // No neighbour becomes current in place of the deleted point. That is why the fields go back
    // to "-", while the list loses one of its three entries and the table one of its five.
    QVERIFY(!dialog->hotspotView->currentPointHotspot);
    QCOMPARE(listTexts(dialog->hotspotList), QStringList({"<Point02>", "<Poly01>"}));
    QCOMPARE(dialog->idEdit->text(), QStringLiteral("-"));
    QCOMPARE(dialog->hotspotModel->rowCount(), 4);
}

void TestDialogObjectHotspot::typedTitleIsKeptWhateverComesNext_data()
{
    QTest::addColumn<QString>("next");
    // What was added, or dropped, after the fixture's hotspots.
    QTest::addColumn<QStringList>("added");
    // None of the first six takes the focus from the title field.
    QTest::newRow("add point button") << "add point button" << QStringList {"<Point03>"};
    QTest::newRow("add polygon button") << "add polygon button" << QStringList {"<Poly02>"};
    QTest::newRow("add point shortcut") << "add point shortcut" << QStringList {"<Point03>"};
    QTest::newRow("add polygon shortcut") << "add polygon shortcut" << QStringList {"<Poly02>"};
    // The braces of the node id are dropped for the hotspot id, so {hall} gives "<hall>". The node
    // has no title, and the text typed for Point02 must not end up there.
    QTest::newRow("drop of a new tour node") << "drop of a new tour node" << QStringList {"<hall>"};
    // Point01 already exists, so the drop adds nothing. It makes that point current while the
    // title field still has the focus with the text meant for Point02.
    QTest::newRow("drop of another hotspot's node") << "drop of another hotspot's node" << QStringList();
    QTest::newRow("another hotspot in the list") << "another hotspot in the list" << QStringList();
    // The step clicks at (10, 20), where the fixture places Point01 in the cell shown first.
    QTest::newRow("another hotspot in the picture") << "another hotspot in the picture" << QStringList();
    QTest::newRow("the list page") << "the list page" << QStringList();
    QTest::newRow("OK") << "OK" << QStringList();
    QTest::newRow("the editor's question") << "the editor's question" << QStringList();
}

// A title typed for a hotspot is its title whatever the user does next, also where that takes no
// focus from the field (which takes its text when it loses the focus), and it goes into no other
// hotspot.
void TestDialogObjectHotspot::typedTitleIsKeptWhateverComesNext()
{
    QFETCH(QString, next);
    QFETCH(QStringList, added);
    Point02Chosen chosen;
    QVERIFY(chosen.show());
    DialogObjectHotspot* dialog = chosen.dialog();
    // These are real key events and no setText(), so the field holds text that has not been
    // finished with Return or a change of focus when the next step comes.
    typeInto(dialog->titleEdit, QStringLiteral("Typed title 1"));
    QCOMPARE(dialog->titleEdit->text(), QStringLiteral("Typed title 1"));
    goOn(dialog, next);
    if (QTest::currentTestFailed())
        return;
    // Matches three steps: the drop of a known node, the click in the list and the click in the
    // picture. Each must leave Point01 current, which proves that the step did its work as well as
    // keeping the title.
    if (next.contains(QLatin1String("another hotspot"))) {
        QVERIFY(dialog->hotspotView->currentPointHotspot);
        QCOMPARE(dialog->hotspotView->currentPointHotspot->id, QStringLiteral("Point01"));
    }
    // On the list page the table is checked before the editor is closed: row 1 is Point02 and
    // column 3 its title.
    if (next == QLatin1String("the list page"))
        QCOMPARE(column(dialog->hotspotModel, 3).at(1), QStringLiteral("Typed title 1"));
    finish(dialog, next);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(dialog->listItem(DialogObjectHotspot::PointKind, QStringLiteral("Point02"))->text(),
             QStringLiteral("<Point02> Typed title 1"));
    QCOMPARE(chosen.prompts.asked, QStringList());
    // Written in the configuration's order: points, then polygons.
    QStringList expected {"<Point01> Gate", "<Point02> Typed title 1", "<Poly01>"};
    // Puts the new entry where OK writes it. "<Poly02>" goes to the end; "<Point03>" or "<hall>"
    // goes to index 2, behind the two points and before Poly01.
    for (const QString& one : qAsConst(added))
        expected.insert(one.startsWith(QLatin1String("<Poly")) ? expected.size() : 2, one);
    QCOMPARE(writtenPointsAndPolygons(chosen.project.get()), expected);
}

void TestDialogObjectHotspot::typedIdIsJudgedWhateverComesNext_data()
{
    // The columns name the typed id, the step after it, the id that Point02 has in the end, and
    // whether the warning is expected. The cases mix steps that leave the focus in the field with
    // OK.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("warned");
    QTest::newRow("renamed, add polygon button") << "Gate" << "add polygon button" << "Gate" << false;
    QTest::newRow("taken, add polygon button") << "Point01" << "add polygon button" << "Point02" << true;
    QTest::newRow("cleared, add point shortcut") << "" << "add point shortcut" << "Point02" << true;
    QTest::newRow("taken, drop of a new tour node") << "Point01" << "drop of a new tour node" << "Point02" << true;
    QTest::newRow("taken, OK") << "Point01" << "OK" << "Point02" << true;
}

// An id typed for a hotspot is judged whatever the user does next: taken when the rules allow it,
// else put back with the warning; what was typed into the other fields is kept either way.
void TestDialogObjectHotspot::typedIdIsJudgedWhateverComesNext()
{
    QFETCH(QString, typed);
    QFETCH(QString, next);
    QFETCH(QString, kept);
    QFETCH(bool, warned);
    Point02Chosen chosen;
    QVERIFY(chosen.show());
    DialogObjectHotspot* dialog = chosen.dialog();
    // The URL is typed first and the id last, so the id field has the focus when the next step
    // comes. A refused id must not take the URL back with it.
    typeInto(dialog->urlEdit, QStringLiteral("https://example.org/typed"));
    typeInto(dialog->idEdit, typed);
    // typeInto() sends no key for an empty text and leaves the old id selected, so one Delete
    // clears it.
    if (typed.isEmpty())
        QTest::keyClick(dialog->idEdit, Qt::Key_Delete);
    QCOMPARE(dialog->idEdit->text(), typed);
    goOn(dialog, next);
    // Ends with OK in every row. For the row whose step is OK itself, goOn() has done nothing, so
    // the button is still clicked just once.
    finish(dialog, QStringLiteral("OK"));
    if (QTest::currentTestFailed())
        return;
    // Told once, at the step.
    QCOMPARE(chosen.prompts.asked, warned ? QStringList {idWarning} : QStringList());
    // New points are added behind the existing ones, so index 1 is still Point02 after the step,
    // whatever its id is now. The records are examined in the view and, below, also in the
    // project.
    const auto& points = dialog->hotspotView->pointHotspots;
    QCOMPARE(points.at(1)->id, kept);
    QCOMPARE(points.at(1)->url, QStringLiteral("https://example.org/typed"));
    QCOMPARE(chosen.project->configuration()->hotspots->hotspots.at(3)->id(), kept);
    // The new hotspot has its own id and none of the texts typed.
    for (const auto& point : points) {
        // Compares addresses and not ids, because the id of the edited point may have changed.
        if (point.get() != points.at(1).get())
            QVERIFY(point->url != QLatin1String("https://example.org/typed"));
    }
    for (const auto& poly : dialog->hotspotView->polyHotspots)
        QVERIFY(poly->url != QLatin1String("https://example.org/typed"));
}

void TestDialogObjectHotspot::typedCellTitleIsKeptWhateverComesNext_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("next");
    // Every hotspot OK writes, in its order: area hotspots, points, polygons.
    QTest::addColumn<QStringList>("written");
    // The expected lists are put together from parts. The areas come first and show the written
    // order 3, 9; a new point goes between Point02 and Poly01, a new polygon behind Poly01.
    const QString typed = QStringLiteral("Typed title table");
    const QStringList areas {"<3>", "<9> Door"};
    const QStringList point02Typed = areas + QStringList {"<Point01> Gate", "<Point02> " + typed};
    const QStringList point03 = point02Typed + QStringList {"<Point03>", "<Poly01>"};
    const QStringList poly02 = point02Typed + QStringList {"<Poly01>", "<Poly02>"};
    const QStringList none = point02Typed + QStringList {"<Poly01>"};
    // None of the first six takes the focus from the cell's editor.
    QTest::newRow("Point02, add point button") << 1 << "add point button" << point03;
    QTest::newRow("Point02, add polygon button") << 1 << "add polygon button" << poly02;
    QTest::newRow("Point02, Ctrl+O") << 1 << "Ctrl+O" << point03;
    QTest::newRow("Point02, Ctrl+P") << 1 << "Ctrl+P" << poly02;
    // The new point's row comes before the cell's: its text goes into the hotspot it was typed for.
    QTest::newRow("Poly01, add point button")
        << 2 << "add point button" << areas + QStringList {"<Point01> Gate", "<Point02>", "<Point03>", "<Poly01> " + typed};
    QTest::newRow("area 9, Ctrl+P")
        << 4 << "Ctrl+P" << QStringList {"<3>", "<9> " + typed, "<Point01> Gate", "<Point02>", "<Poly01>", "<Poly02>"};
    QTest::newRow("Point02, another row") << 1 << "another row" << none;
    QTest::newRow("Point02, the point page") << 1 << "the point page" << none;
    // Point01 goes: the rows below it move up.
    QTest::newRow("Point02, delete of another hotspot")
        << 1 << "delete of another hotspot" << areas + QStringList {"<Point02> " + typed, "<Poly01>"};
    QTest::newRow("Poly01, delete of another hotspot")
        << 2 << "delete of another hotspot" << areas + QStringList {"<Point02>", "<Poly01> " + typed};
    QTest::newRow("Point02, OK") << 1 << "OK" << none;
    QTest::newRow("Point02, the editor's question") << 1 << "the editor's question" << none;
}

// A title typed into a cell of the list page's table is its hotspot's title whatever the user does
// next, also where that takes no focus from the cell, and it goes into no other hotspot.
void TestDialogObjectHotspot::typedCellTitleIsKeptWhateverComesNext()
{
    QFETCH(int, row);
    QFETCH(QString, next);
    QFETCH(QStringList, written);
    const QString typed = QStringLiteral("Typed title table");
    Point02Chosen chosen;
    QVERIFY(chosen.show());
    DialogObjectHotspot* dialog = chosen.dialog();
    // The third tab is the list page. Point02 stays the current hotspot of the other page, which
    // the step back to the point page relies on.
    QTest::mouseClick(dialog->tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                      dialog->tabs->tabBar()->tabRect(2).center());
    QTableView* table = dialog->hotspotTable;
    QTRY_VERIFY(table->isVisible());
    // An ordinary index, valid only as long as no rows are added or removed. It is used to open
    // the cell and not after the next step, which may insert or delete rows above it.
    const QModelIndex title = dialog->hotspotModel->index(row, 3);
    const QPoint at = table->visualRect(title).center();
    // A double-click as the window system sends it: press, release, press, double-click, release.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The cell editor may open only after events have been processed, so the lookup is repeated on
    // each try. The focus is required too, since the keys for the shortcuts go to the widget that
    // has it.
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = qobject_cast<QLineEdit*>(table->indexWidget(title))) && editor->hasFocus());
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    QCOMPARE(editor->text(), typed);
    goOnInTable(dialog, next);
    if (QTest::currentTestFailed())
        return;
    if (next == QLatin1String("the point page"))
        QCOMPARE(dialog->titleEdit->text(), typed);
    // For the two closing steps the text is still in the open cell editor at this point, and only
    // finish() brings it into the model. After the other steps it must be in the table already, in
    // whatever row its hotspot has now.
    if (next != QLatin1String("OK") && next != QLatin1String("the editor's question"))
        QVERIFY(column(dialog->hotspotModel, 3).contains(typed));
    finish(dialog, next);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(chosen.prompts.asked, QStringList());
    QCOMPARE(writtenHotspots(chosen.project.get()), written);
}

void TestDialogObjectHotspot::drops_data()
{
    // Each row is the content of one drop. A usable one contains a "node" element with a non-empty
    // id in its nodeId attribute, at the root or further inside. The title column counts only for
    // accepted rows.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("title");
    QTest::newRow("node with title") << QByteArray("<node nodeId=\"{hall}\"><title>Main hall</title></node>") << true
                                     << "Main hall";
    QTest::newRow("node without title") << QByteArray("<tour><node nodeId=\"{hall}\"/></tour>") << true << "";
    QTest::newRow("not XML") << QByteArray("{hall}") << false << "";
    QTest::newRow("no node id") << QByteArray("<node><title>Main hall</title></node>") << false << "";
    QTest::newRow("empty id") << QByteArray("<node nodeId=\"{}\"/>") << false << "";
    // The attribute alone is not enough: here it sits on a "tour" element, and the drop is
    // refused.
    QTest::newRow("no node") << QByteArray("<tour nodeId=\"{hall}\"/>") << false << "";
    // The entity would make up the node id if it were expanded. The drop must be refused, and no
    // hotspot called "x" may appear.
    QTest::newRow("entity declaration") << QByteArray("<!DOCTYPE n [<!ENTITY e \"x\">]><node nodeId=\"{&e;}\"/>")
                                        << false << "";
}

void TestDialogObjectHotspot::drops()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, accepted);
    QFETCH(QString, title);
    auto project = DialogTest::project(2, 1, 1, QString::fromLatin1(listFixture));
    Editor editor(project.get());
    DialogObjectHotspot* dialog = editor.dialog;
    dialog->show();
    // The drop places need a picture to be converted, and it is loaded after the dialog is shown.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->hotspotView->visibleImage(), 10000);
    HotspotImageWidget* view = dialog->hotspotView;
    const size_t before = view->pointHotspots.size();
    QMimeData data;
    data.setData(QString::fromLatin1(HotspotImageWidget::nodeMimeType), payload);
    // The same node is dropped at two places. The first pass creates the hotspot, the second finds
    // it by its id and moves it. The count before is taken outside the loop, so "one more" holds
    // for both passes.
    for (const QPoint& where : {QPoint(40, 30), QPoint(60, 50)}) {
        const QPoint at = view->widgetPosition(where);
        // Entering is decided by the MIME type alone, so it is accepted for each payload, also for
        // one that is not XML. The content is judged at the drop.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        // The drop event itself must tell the source whether it was taken. After a refusal neither
        // records nor list may have changed, and the row ends in the first pass.
        QCOMPARE(drop.isAccepted(), accepted);
        if (!accepted) {
            QCOMPARE(view->pointHotspots.size(), before);
            QCOMPARE(dialog->hotspotList->count(), 3);
            return;
        }
        // Created once, then moved within the shown cell.
        QCOMPARE(view->pointHotspots.size(), before + 1);
        PointHotspot* hall = view->currentPointHotspot;
        QVERIFY(hall);
        QCOMPARE(hall->id, QStringLiteral("hall"));
        QCOMPARE(hall->url, QStringLiteral("{hall}"));
        QCOMPARE(hall->skinId, QStringLiteral("panorama"));
        QCOMPARE(hall->title, title);
        // A second position would mean that the later drop had added a place and not moved the one
        // in this cell.
        QCOMPARE(hall->positions.size(), size_t(1));
        // A widget pixel spans 1 / zoom picture pixels.
        const double slack = 1.0 / view->zoom;
        // The picture point is rounded to a widget pixel on the way in and converted back by the
        // drop. At a zoom of 0.5 one widget pixel covers two picture pixels, so a difference of up
        // to 2 is allowed.
        QVERIFY2(qAbs(hall->positions.front()->x - where.x()) <= slack &&
                     qAbs(hall->positions.front()->y - where.y()) <= slack,
                 qPrintable(QStringLiteral("%1,%2").arg(hall->positions.front()->x).arg(hall->positions.front()->y)));
        QCOMPARE(dialog->idEdit->text(), QStringLiteral("hall"));
        QCOMPARE(dialog->titleEdit->text(), title);
        QCOMPARE(dialog->hotspotList->currentItem()->data(DialogObjectHotspot::IdRole).toString(),
                 QStringLiteral("hall"));
    }
    // The fixture's three entries and one new one, despite two drops. In the table the new point
    // is in row 2, behind the fixture's points and before the polygon.
    QCOMPARE(dialog->hotspotList->count(), 4);
    QCOMPARE(column(dialog->hotspotModel, 1).at(2), QStringLiteral("hall"));
    // Not a tour node: refused from the start.
    QMimeData text;
    text.setText(QStringLiteral("{hall}"));
    // The same text as plain text lacks the node MIME type, so the view must refuse it on entering
    // and no drop can follow.
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QVERIFY(!enter.isAccepted());
}

void TestDialogObjectHotspot::gridNavigation()
{
    // Twelve columns, three rows and one state. A spin box exists only for a dimension with more
    // than one value, so there is none for the states and its pointer is null.
    auto project = DialogTest::project(12, 3, 1);
    Editor editor(project.get());
    DialogObjectHotspot* dialog = editor.dialog;
    QVERIFY(dialog->columnSpin && dialog->rowSpin);
    QVERIFY(!dialog->stateSpin);
    // Steps wrap around at both ends: one back from column 0 gives 11, the last of twelve, and one
    // forward from there gives 0 again.
    dialog->slotColumnChanged(-1);
    QCOMPARE(dialog->columnSpin->value(), 11);
    dialog->slotColumnChanged(1);
    QCOMPARE(dialog->columnSpin->value(), 0);
    dialog->rowSpin->setValue(2);
    // Row 2 is the last of three, so the next step goes to row 0.
    dialog->slotRowChanged(1);
    QCOMPARE(dialog->rowSpin->value(), 0);
    // There is no spin box for the states here, so the step must do nothing and not use the null
    // pointer.
    dialog->slotStateChanged(1);
    // Many changes within one tick cost one load, of the last cell.
    dialog->show();
    dialog->columnSpin->setValue(5);
    dialog->columnSpin->setValue(7);
    // The changes have only been noted so far. The flag is cleared once the cell has been loaded,
    // and the view must then be at column 7, not at 5.
    QVERIFY(dialog->cellChanged);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->cellChanged && dialog->hotspotView->column == 7, 10000);
    // Zoom steps stop at both ends.
    dialog->pointZoomList->setCurrentIndex(dialog->pointZoomList->count() - 1);
    // At the last entry of the list there is no larger zoom, so the index must stay and not run
    // past the end. The same holds further down for zooming out at index 0.
    dialog->slotZoomIn();
    QCOMPARE(dialog->pointZoomList->currentIndex(), dialog->pointZoomList->count() - 1);
    dialog->slotZoom100();
    QCOMPARE(dialog->pointZoomList->currentText(), QStringLiteral("100%"));
    // The list entry and the factor the viewer really uses are separate values; choosing 100% must
    // set both.
    QCOMPARE(dialog->pointViewer->zoom(), 1.0f);
    dialog->pointZoomList->setCurrentIndex(0);
    dialog->slotZoomOut();
    QCOMPARE(dialog->pointZoomList->currentIndex(), 0);
}

// A deletion that arrives while a picture loads (its progress dialog runs the event loop) waits for
// the load's end instead of freeing the editor under it.
void TestDialogObjectHotspot::deletionWaitsForTheLoad()
{
    auto project = DialogTest::project(2, 1, 1, QString::fromLatin1(listFixture));
    Editor editor(project.get());
    // Watches the dialog without owning it and turns null when it is destroyed, which tells the
    // two phases of the test apart.
    QPointer<DialogObjectHotspot> dialog = editor.dialog;
    {
        TwProgressDialog loading(dialog); // as a load holds it on its stack
        // deleteLater() only posts an event. The next line delivers it at once, as the loop of a
        // progress dialog might, and the dialog has to survive that because the progress dialog
        // below it is still in use.
        dialog->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(dialog);
        // If the dialog had been destroyed, it would have deleted its child too, although that one
        // lives on the stack here.
        QCOMPARE(loading.parent(), dialog.data());
    }
    // With the progress dialog gone the deletion that was put off takes place without another
    // request. The Editor's QPointer is null by then, and its destructor has nothing left to
    // delete.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 5000);
}

void TestDialogObjectHotspot::listPageDeletesSelectedRows()
{
    auto project = DialogTest::project(2, 1, 1, QString::fromLatin1(listFixture));
    Editor editor(project.get());
    DialogObjectHotspot* dialog = editor.dialog;
    QVERIFY(!dialog->listDeleteButton->isEnabled());
    // Rows point 0, polygon 0 (row 2) and area hotspot 9 (row 4), selected out of order.
    for (int row : {4, 0, 2})
        dialog->hotspotSelection->select(dialog->hotspotModel->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The button follows the selection: off without one, on as soon as rows are selected.
    QVERIFY(dialog->listDeleteButton->isEnabled());
    {
        Prompts no(QMessageBox::No);
        dialog->listDeleteButton->click();
        QCOMPARE(dialog->hotspotModel->rowCount(), 5);
    }
    Prompts yes(QMessageBox::Yes);
    // Rows 0, 2 and 4 go in a single step and rows 1 and 3 remain. Each removal moves the rows
    // below it, so working through the old row numbers in the order of selection would hit the
    // wrong hotspots.
    dialog->listDeleteButton->click();
    QCOMPARE(column(dialog->hotspotModel, 1), QStringList({"Point02", "Hotspot 3"}));
    QCOMPARE(listTexts(dialog->hotspotList), QStringList({"<Point02>"}));
    // The selected rows no longer exist, so nothing is selected and the button is off again.
    QVERIFY(!dialog->listDeleteButton->isEnabled());
    // Poly01 was deleted and its id is free again, so the new polygon gets it. Its row comes
    // between the points and the areas.
    dialog->listAddPolyButton->click();
    QCOMPARE(column(dialog->hotspotModel, 1), QStringList({"Point02", "Poly01", "Hotspot 3"}));
    dialog->accept();
    QStringList written;
    for (const RtvConfigObjectHotspotItem* item : project->configuration()->hotspots->hotspots)
        written << item->id();
    // OK writes the areas first, while the table shows them last.
    QCOMPARE(written, QStringList({"3", "Point02", "Poly01"}));
}

void TestDialogObjectHotspot::unsetCropIsInitialisedFromThePicture_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK writes the whole picture") << true;
    QTest::newRow("Cancel leaves it unset") << false;
}

void TestDialogObjectHotspot::unsetCropIsInitialisedFromThePicture()
{
    QFETCH(bool, ok);
    auto project = DialogTest::project(1, 1, 1);
    Editor editor(project.get());
    // The pointer into the configuration stays in use across accept(), so the values are read from
    // the same crop object before and after.
    RtvConfigObjectCrop* crop = project->configuration()->imageprocessing->crop;
    // The text of the whole project is kept, not just the crop, so any change made by opening the
    // editor or by Cancel would be noticed.
    const QString before = project->documentText();
    QCOMPARE(crop->width(), 0);
    // The picture is loaded from the event loop after the constructor has returned, without the
    // dialog being shown.
    QTRY_VERIFY_WITH_TIMEOUT(editor.dialog->pointImage, 10000);
    // The picture shows whole, but nothing reaches the configuration before OK.
    QCOMPARE(project->documentText(), before);
    if (!ok) {
        editor.dialog->reject();
        QCOMPARE(project->documentText(), before);
        return;
    }
    editor.dialog->accept();
    // The size has to come from the loaded picture. The last check excludes that both are 0 and
    // merely agree.
    QCOMPARE(crop->width(), editor.dialog->pointImage->width());
    QCOMPARE(crop->height(), editor.dialog->pointImage->height());
    QVERIFY(crop->width() > 0);
}

void TestDialogObjectHotspot::fitZoom_data()
{
    QTest::addColumn<QSize>("viewer");
    QTest::addColumn<QString>("zoom");
    // The crop of 800 x 600 is enabled; the canvas keeps a margin of 10 on each side. A factor
    // fits when both sides are strictly smaller than the viewer less the margins.
    QTest::newRow("1000 x 700") << QSize(1000, 700) << "100%";
    // 820 less two margins of 10 leaves 800. At 100% the crop is 800 wide, which is not smaller
    // than 800, so the next lower step is used: 66% makes it 528 wide.
    QTest::newRow("exactly 800 wide inside") << QSize(820, 700) << "66%";
    // 1680 x 1280 remain inside the margins, and twice the crop is 1600 x 1200, smaller on both
    // sides.
    QTest::newRow("twice the crop") << QSize(1700, 1300) << "200%";
    // 80 x 80 remain. Even at 10% the crop is 80 wide and so does not fit by the strict rule, yet
    // 10% is chosen, as some zoom must be.
    QTest::newRow("nothing fits") << QSize(100, 100) << "10%";
}

void TestDialogObjectHotspot::fitZoom()
{
    QFETCH(QSize, viewer);
    QFETCH(QString, zoom);
    // The XML given to the project is an image processing node this time, with the crop enabled,
    // so the crop's size and not the picture's decides the zoom.
    auto project = DialogTest::project(
        1, 1, 1,
        QStringLiteral("<imageprocessing><crop><enable>1</enable><xpos>0</xpos><ypos>0</ypos><width>800</width>"
                       "<height>600</height></crop></imageprocessing>"));
    QVERIFY(project);
    Editor editor(project.get());
    // Margin and viewer size are set by hand, because the dialog is not shown and no layout fixes
    // them. The fit is then called directly and has to work from these numbers.
    editor.dialog->pointViewer->imageWidget()->margin = 10;
    editor.dialog->pointViewer->resize(viewer);
    editor.dialog->fitPointViewZoom();
    QCOMPARE(editor.dialog->pointZoomList->currentText(), zoom);
}

void TestDialogObjectHotspot::placingHintFollowsTheCurrentHotspot_data()
{
    // The kind is passed to listItem() together with the id. 0 leaves the editor as it opens, with
    // no hotspot current.
    QTest::addColumn<int>("kind"); // 0: none current
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("says");
    QTest::newRow("nothing current") << 0 << QString() << "add one";
    QTest::newRow("point hotspot") << int(DialogObjectHotspot::PointKind) << "Point02" << "Double-click the picture to place";
    QTest::newRow("polygon hotspot") << int(DialogObjectHotspot::PolygonKind) << "Poly01" << "Double-click the picture to start";
}

// Point hotspots are placed with a double-click, which nothing on the page showed: the text under
// the picture says how the current hotspot is placed, and the tool tips of the view and of the
// add button say it too.
void TestDialogObjectHotspot::placingHintFollowsTheCurrentHotspot()
{
    QFETCH(int, kind);
    QFETCH(QString, id);
    QFETCH(QString, says);
    auto project = DialogTest::project(3, 1, 2, QString::fromLatin1(listFixture));
    QVERIFY(project);
    Editor editor(project.get());
    DialogObjectHotspot* dialog = editor.dialog;
    if (kind)
        dialog->hotspotList->setCurrentItem(dialog->listItem(kind, id));
    QVERIFY(dialog->pointHintLabel);
    // The text must name the current hotspot as well as the way to place it: double-clicks place a
    // point but start a polygon.
    const QString hint = dialog->pointHintLabel->text();
    QVERIFY2(hint.contains(says), qPrintable(hint));
    QVERIFY2(hint.contains(id), qPrintable(hint));
    QVERIFY(!dialog->pointHintLabel->isHidden());
    // The tool tips do not depend on the current hotspot, so these two checks hold for all rows,
    // also while nothing is current.
    QVERIFY(dialog->hotspotView->toolTip().contains(QStringLiteral("double-click to place")));
    QVERIFY(dialog->addPointButton->toolTip().contains(QStringLiteral("double-click the picture")));
}

// Creates the QApplication that the widgets need and runs the class. The moc output is included
// below it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestDialogObjectHotspot)
#include "tst_dialogobjecthotspot.moc"
