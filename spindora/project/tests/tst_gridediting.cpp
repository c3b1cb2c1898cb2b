// Grid editing: inserting, moving, removing and swapping pictures in the rows of an object
// project's grid, with and without the light table's spare strip, and selection.
//
// Grids are written as text: one word per cell in index order ("-" for a cell without file
// name), rows of the grid separated by "|". A strip is a one-row grid that grows and shrinks.
#include "spindora/project/TwObjectProject.h"

#include <QtTest>

#include <map>

namespace {

// The two grids of a test case and the pictures known by name. The map shares ownership of the
// pictures, so one that drops out of a grid stays alive and pointerProblem() can still ask for its
// project. A name is the key of its picture, so it must not occur twice within a case.
struct Fixture {
    TwObjectProject main;
    TwObjectProject spare;
    // Every named picture the test made, whether or not a grid still holds it.
    std::map<QString, TwObjectImagePtr> pictures;

    // grid: see the file comment; states: how many states the grid's rows make up.
    bool build(const QString& grid, int states, const QString& mode, const QString& spareGrid)
    {
        // A false answer means that a grid was written wrongly or its dimensions were refused. The
        // test then fails before any operation runs.
        if (!fill(main, grid, states))
            return false;
        if (mode == QLatin1String("strip")) {
            // In this mode the main grid itself is the strip: it gets a new column when it is full
            // and gives one up when a picture is removed.
            main.setAutoGrow(true);
            main.setAutoShrink(true);
        }
        if (mode == QLatin1String("spare")) {
            // As the light table sets up its strip.
            if (!fill(spare, spareGrid, 1))
                return false;
            spare.setAutoGrow(true);
            spare.setAutoShrink(true);
            // Linked after the strip is filled and may grow, so it is ready for the first picture
            // the main grid pushes out.
            main.setSpareProject(&spare);
        }
        return true;
    }

    // Sets the size from the text, then names the cells in index order. The first row decides the
    // number of columns.
    bool fill(TwObjectProject& project, const QString& grid, int states)
    {
        const QStringList rows = grid.split(QLatin1Char('|'));
        const int columns = rows.first().split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
        // The text lists the rows of all states one after another, so their number has to be a
        // multiple of states: "a b | c d" with 2 states makes two states of one row each, with 1
        // state one state of two rows.
        if (!project.setDimensions(columns, rows.size() / states, states, 1))
            return false;
        int index = 0;
        for (const QString& row : rows) {
            const QStringList words = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A row of another length would shift the cells of all rows after it, so it is
            // refused.
            if (words.size() != columns)
                return false;
            for (const QString& word : words) {
                // The picture already in the cell is named and remembered; no new one is put in.
                // What the map holds is therefore the very object in the grid. A cell written "-"
                // stays unnamed and out of the map.
                const TwObjectImagePtr cell = project.imageAt(index++);
                if (word != QLatin1String("-")) {
                    cell->setFileName(word);
                    pictures[word] = cell;
                }
            }
        }
        return true;
    }

    // A picture by name, made (without project) when the grids do not know it; "#n" is the main
    // grid's cell n; "null" a null pointer.
    TwObjectImagePtr picture(const QString& name)
    {
        if (name == QLatin1String("null"))
            return TwObjectImagePtr();
        // An empty cell has no name to ask for, so a case has to reach it by index. The index is
        // looked up at the time of the call, before the operation moves anything.
        if (name.startsWith(QLatin1Char('#')))
            return main.imageAt(name.mid(1).toInt());
        // The map entry is made on first use and filled below, so asking for the same name twice
        // gives the same picture. A new one starts without a project, as pointerProblem() expects
        // of pictures outside both grids.
        TwObjectImagePtr& slot = pictures[name];
        if (!slot) {
            slot = TwObjectImagePtr::create(nullptr);
            slot->setFileName(name);
        }
        return slot;
    }

    // Writes a grid in the notation fill() reads, so expected and actual grids compare as plain
    // text. A null cell appears as NULL, which no expected text contains, and so fails the
    // comparison instead of crashing it.
    static QString text(const TwObjectProject& project)
    {
        QStringList rows;
        for (int first = 0; first < project.imageCount(); first += project.columns()) {
            QStringList words;
            for (int i = first; i < first + project.columns(); ++i) {
                const TwObjectImagePtr cell = project.imageAt(i);
                words << (!cell ? QStringLiteral("NULL") : cell->isEmpty() ? QStringLiteral("-") : cell->fileName());
            }
            rows << words.join(QLatin1Char(' '));
        }
        return rows.join(QStringLiteral(" | "));
    }

    // Every cell points to the project that holds it; a named picture that no grid holds has no
    // project. Returns a description of the first violation, or an empty text.
    QString pointerProblem() const
    {
        // The first pass goes from the grids to the pictures, empty cells included. The second
        // goes from the named pictures to the grids and so finds the ones that dropped out, which
        // the first cannot see.
        for (const TwObjectProject* project : {&main, &spare})
            for (int i = 0; i < project->imageCount(); ++i)
                if (project->imageAt(i)->project() != project)
                    return QStringLiteral("cell %1 of %2 points elsewhere")
                        .arg(i)
                        .arg(project == &main ? QStringLiteral("main") : QStringLiteral("spare"));
        for (const auto& entry : pictures) {
            const bool inMain = main.indexOfImage(entry.second) >= 0;
            const bool inSpare = spare.indexOfImage(entry.second) >= 0;
            const TwObjectProject* expected = inMain ? &main : inSpare ? &spare : nullptr;
            // Each picture belongs in one grid at most. One pushed to the spare strip but left in
            // the main grid as well would be caught here.
            if (inMain && inSpare)
                return entry.first + QStringLiteral(" is in both grids");
            if (entry.second->project() != expected)
                return entry.first + QStringLiteral(" has the wrong project");
        }
        return QString();
    }
};

} // namespace

// Most cases are rows of one table: build a grid, run one operation written as text, compare the
// grid afterwards and check the project pointers. The remaining tests cover what such a row cannot
// express, namely a very tall grid, null and foreign pictures, a project that is its own spare,
// and selection.
class TestGridEditing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void operations_data();
    void operations();
    void tallCascade();
    void strangerPictures();
    void selection();
};

void TestGridEditing::initTestCase()
{
    // Set before any project exists, so that no case works under the name or the paths of the
    // user's own application.
    QCoreApplication::setApplicationName(QStringLiteral("tst_gridediting"));
    QStandardPaths::setTestModeEnabled(true);
}

void TestGridEditing::operations_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("states");
    QTest::addColumn<QString>("mode"); // "", "spare" (with a spare strip) or "strip" (the grid is one)
    QTest::addColumn<QString>("spareBefore");
    QTest::addColumn<QString>("operation");
    // The answer of insertImage. For the other operations no answer is taken, and true has to
    // stand here.
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("spareAfter");

    // insert <picture> <index> [cascade]
    QTest::newRow("negative index fills the first empty cell")
        << "a - c | d - f" << 1 << "" << "" << "insert X -1" << true << "a X c | d - f" << "";
    QTest::newRow("negative index, full grid, no growth, no spare: refused")
        << "a b | c d" << 1 << "" << "" << "insert X -1" << false << "a b | c d" << "";
    // A picture that finds no empty cell goes to the spare strip and still counts as inserted.
    // There "s" fills the strip, so it grows by a column.
    QTest::newRow("negative index, full grid: to the spare strip")
        << "a b | c d" << 1 << "spare" << "s" << "insert X -1" << true << "a b | c d" << "s X";
    QTest::newRow("negative index, full strip: a new last column")
        << "a b" << 1 << "strip" << "" << "insert X -1" << true << "a b X" << "";
    QTest::newRow("index past the grid finds a place like a negative one")
        << "a - c" << 1 << "" << "" << "insert X 99" << true << "a X c" << "";
    // Nothing moves in this case: the empty cell gives way to the new picture.
    QTest::newRow("onto an empty cell: replaces it")
        << "a - c | d e f" << 1 << "" << "" << "insert X 1" << true << "a X c | d e f" << "";
    // Pictures from column 2 on move one to the right, and e, pushed past the end, leaves the
    // grid. The insertion still answers true, so a caller is not told of the loss.
    QTest::newRow("column 2 of a full row, no spare: the last picture drops out")
        << "a b c d e" << 1 << "" << "" << "insert X 2" << true << "a b X c d" << "";
    // The free cell at the end takes up the shift, so no picture leaves the row.
    QTest::newRow("row with a free last cell: the pictures move right")
        << "a b c - | d e f g" << 1 << "" << "" << "insert X 1" << true << "a X b c | d e f g" << "";
    QTest::newRow("second row, no spare: only that row moves")
        << "a b c | d e f" << 1 << "" << "" << "insert X 3" << true << "a b c | X d e" << "";
    QTest::newRow("full row with spare, no cascade: the last picture to the spare")
        << "a b c | d e f" << 1 << "spare" << "-" << "insert X 0" << true << "X a b | d e f" << "c";
    // The picture pushed out of a row goes in at the front of the next: c leaves the first row and
    // stands before d, which pushes f out of the second. With no row left, f goes to the spare
    // strip.
    QTest::newRow("cascade: first row's last to the second row, its last to the spare")
        << "a b c | d e f" << 1 << "spare" << "-" << "insert X 0 cascade" << true << "X a b | c d e" << "f";
    QTest::newRow("cascade into a row with a free last cell")
        << "a b c | d e -" << 1 << "spare" << "-" << "insert X 1 cascade" << true << "a X b | c d e" << "-";
    // The empty first cell is replaced by c just as in a plain insertion, so the cascade ends
    // there and the spare strip stays as it was.
    QTest::newRow("cascade onto an empty first cell")
        << "a b c | - e f" << 1 << "spare" << "-" << "insert X 0 cascade" << true << "X a b | c e f" << "-";
    // With 2 states each row is a state of its own. The row below belongs to the next state, so b
    // goes to the spare strip and not in front of c.
    QTest::newRow("cascade stops at the last row of a state")
        << "a b | c d" << 2 << "spare" << "-" << "insert X 0 cascade" << true << "X a | c d" << "b";
    // b moves before c, d before e, and f leaves the last row for the strip, which grows from "s"
    // to "s f".
    QTest::newRow("cascade across three rows")
        << "a b | c d | e f" << 1 << "spare" << "s" << "insert X 1 cascade" << true << "a X | b c | d e" << "s f";
    QTest::newRow("strip: insertion grows the row")
        << "a b" << 1 << "strip" << "" << "insert X 1" << true << "a X b" << "";

    // move <target> <picture>
    QTest::newRow("drop on an empty cell exchanges the two")
        << "a b - d" << 1 << "" << "" << "move #2 a" << true << "- b a d" << "";
    // Taking a out closes the gap and leaves b c d; a then goes in at index 2, where c stood
    // before. The picture ends at the target's old index in either direction, which puts it after
    // c here and before a in the next case.
    QTest::newRow("drop on a taken cell to the right: lands after it")
        << "a b c d" << 1 << "" << "" << "move c a" << true << "b c a d" << "";
    QTest::newRow("drop on a taken cell to the left: lands before it")
        << "a b c d" << 1 << "" << "" << "move a d" << true << "d a b c" << "";
    // An exchange again, so the place b leaves stays empty. When the target is taken, as in the
    // next case, the row it leaves closes up and its empty cell comes at the end.
    QTest::newRow("drop on an empty cell of another row")
        << "a b c | - e f" << 1 << "" << "" << "move #3 b" << true << "a - c | b e f" << "";
    QTest::newRow("across rows, no spare: the target row's last drops out")
        << "a b c | d e f" << 1 << "" << "" << "move d b" << true << "a c - | b d e" << "";
    // Both rows change: a leaves the first, which closes to "b c -", and goes in before e in the
    // second, which pushes f out to the strip.
    QTest::newRow("across rows with spare: the target row's last to the spare")
        << "a b c | d e f" << 1 << "spare" << "-" << "move e a" << true << "b c - | d a e" << "f";
    QTest::newRow("across rows upwards into a row with a free end")
        << "a b - | d e f" << 1 << "spare" << "-" << "move a f" << true << "f a b | d e -" << "-";
    QTest::newRow("onto itself: nothing") << "a b c" << 1 << "" << "" << "move b b" << true << "a b c" << "";

    // remove <picture>
    QTest::newRow("remove from a normal grid: an empty cell at the row's end")
        << "a b c | d e f" << 1 << "" << "" << "remove b" << true << "a c - | d e f" << "";
    QTest::newRow("remove from the strip: one column fewer")
        << "a b c" << 1 << "strip" << "" << "remove b" << true << "a c" << "";
    // Shrinking stops at one column, so a strip keeps a cell to drop on.
    QTest::newRow("remove the only picture of a strip: an empty cell stays")
        << "a" << 1 << "strip" << "" << "remove a" << true << "-" << "";

    // swap <a> <b>, swapAt <i> <j>
    QTest::newRow("swap two pictures") << "a b | c d" << 1 << "" << "" << "swap a d" << true << "d b | c a" << "";
    QTest::newRow("swap by index") << "a b | c d" << 1 << "" << "" << "swapAt 1 2" << true << "a c | b d" << "";
    // Index 4 is one past the last cell of the 2 x 2 grid. Both indices have to be valid;
    // otherwise neither cell changes.
    QTest::newRow("swap by index outside the grid: nothing")
        << "a b | c d" << 1 << "" << "" << "swapAt 1 4" << true << "a b | c d" << "";
    QTest::newRow("swap by negative index: nothing")
        << "a b | c d" << 1 << "" << "" << "swapAt -1 0" << true << "a b | c d" << "";
}

void TestGridEditing::operations()
{
    QFETCH(QString, grid);
    QFETCH(int, states);
    QFETCH(QString, mode);
    QFETCH(QString, spareBefore);
    QFETCH(QString, operation);
    QFETCH(bool, result);
    QFETCH(QString, after);
    QFETCH(QString, spareAfter);

    Fixture f;
    QVERIFY(f.build(grid, states, mode, spareBefore));
    // Checks the starting grid as well, so that a case which later fails points to the operation
    // and not to its set-up.
    QCOMPARE(Fixture::text(f.main), grid.simplified());

    const QStringList words = operation.split(QLatin1Char(' '));
    const QString& op = words.at(0);
    bool answer = true;
    // words.value(3) is an empty text when the word is left out, so an insertion without "cascade"
    // moves one row.
    if (op == QLatin1String("insert"))
        answer = f.main.insertImage(f.picture(words.at(1)), words.at(2).toInt(), words.value(3) == "cascade");
    else if (op == QLatin1String("move"))
        f.main.moveImage(f.picture(words.at(1)), f.picture(words.at(2)));
    else if (op == QLatin1String("remove"))
        f.main.removeImage(f.picture(words.at(1)));
    else if (op == QLatin1String("swap"))
        f.main.swapImages(f.picture(words.at(1)), f.picture(words.at(2)));
    else if (op == QLatin1String("swapAt"))
        f.main.swapImagesAt(words.at(1).toInt(), words.at(2).toInt());
    else
        QFAIL("unknown operation");

    QCOMPARE(answer, result);
    QCOMPARE(Fixture::text(f.main), after);
    // In the other modes the spare project is not linked and not filled, so its text says nothing.
    if (mode == QLatin1String("spare"))
        QCOMPARE(Fixture::text(f.spare), spareAfter);
    // The texts compare names alone. A picture can stand in the right cell and still point to the
    // wrong project, so that is checked separately.
    const QString problem = f.pointerProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestGridEditing::tallCascade()
{
    // A cascade through a very tall grid runs as a loop, not one call per row.
    const int rows = 100000;
    Fixture f;
    // With one column each row is full with a single picture, so the insertion at the top pushes a
    // picture out of all 100000 rows.
    QVERIFY(f.main.setDimensions(1, rows, 1, 1));
    // Named directly and not through fill(), so these pictures are not in the map.
    for (int i = 0; i < rows; ++i)
        f.main.imageAt(i)->setFileName(QString::number(i));
    QVERIFY(f.fill(f.spare, QStringLiteral("-"), 1));
    f.spare.setAutoGrow(true);
    f.main.setSpareProject(&f.spare);

    QVERIFY(f.main.insertImage(f.picture(QStringLiteral("X")), 0, true));
    QCOMPARE(f.main.imageAt(0)->fileName(), QStringLiteral("X"));
    QCOMPARE(f.main.imageAt(1)->fileName(), QStringLiteral("0"));
    // Each number has moved down one row: the last cell, 99999, now holds "99998", and "99999"
    // went to the spare strip.
    QCOMPARE(f.main.imageAt(rows - 1)->fileName(), QString::number(rows - 2));
    QCOMPARE(Fixture::text(f.spare), QString::number(rows - 1));
    // The picture that left the main grid has to point to its new project.
    QCOMPARE(f.spare.imageAt(0)->project(), &f.spare);
}

void TestGridEditing::strangerPictures()
{
    // Pictures that are not in the grid: moving, removing and swapping do nothing; a null
    // picture is refused.
    Fixture f;
    QVERIFY(f.build(QStringLiteral("a b - | d e f"), 1, QString(), QString()));
    // Made by picture() because no grid knows the name; it belongs to no project.
    const TwObjectImagePtr stranger = f.picture(QStringLiteral("Z"));
    // The stranger is tried as the target and then as the picture moved. Both have to be found in
    // the grid before anything is taken out, or a would be lost from its cell.
    f.main.moveImage(stranger, f.picture(QStringLiteral("a")));
    f.main.moveImage(f.picture(QStringLiteral("a")), stranger);
    f.main.removeImage(stranger);
    f.main.swapImages(stranger, f.picture(QStringLiteral("a")));
    f.main.moveImage(TwObjectImagePtr(), f.picture(QStringLiteral("a")));
    f.main.removeImage(TwObjectImagePtr());
    QVERIFY(!f.main.insertImage(TwObjectImagePtr(), 0, true));
    QVERIFY(!f.main.insertImageAt(TwObjectImagePtr(), f.picture(QStringLiteral("a")), true));
    QCOMPARE(Fixture::text(f.main), QStringLiteral("a b - | d e f"));
    // An operation that does nothing must not adopt the picture either.
    QCOMPARE(stranger->project(), nullptr);

    // insertImageAt places in front of a given picture, or anywhere without one.
    QVERIFY(f.main.insertImageAt(stranger, f.picture(QStringLiteral("e")), false));
    QCOMPARE(Fixture::text(f.main), QStringLiteral("a b - | d Z e"));
    // Without a picture to stand before, this works like a negative index: Y takes the first empty
    // cell, index 2.
    QVERIFY(f.main.insertImageAt(f.picture(QStringLiteral("Y")), TwObjectImagePtr(), false));
    QCOMPARE(Fixture::text(f.main), QStringLiteral("a b Y | d Z e"));
    const QString problem = f.pointerProblem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // A project made the spare of itself does not recurse.
    f.main.setSpareProject(&f.main);
    // The grid is full and cannot grow, and its spare is the same full grid, so there is no place
    // for W and the answer is false.
    QVERIFY(!f.main.insertImage(f.picture(QStringLiteral("W")), -1, false));
    // V pushes Y into the second row and Y pushes e out. The spare has no room for e, which drops
    // out, but V itself has its place and the answer is true.
    QVERIFY(f.main.insertImage(f.picture(QStringLiteral("V")), 0, true));
    QCOMPARE(Fixture::text(f.main), QStringLiteral("V a b | Y d Z"));
    f.main.setSpareProject(nullptr);
}

void TestGridEditing::selection()
{
    Fixture f;
    QVERIFY(f.build(QStringLiteral("a b | c d"), 1, QString(), QString()));
    // Pictures start out not selected.
    QVERIFY(f.main.selectedImages().isEmpty());
    f.main.setAllImagesSelected(true);
    QCOMPARE(f.main.selectedImages(), f.main.images());
    f.main.setAllImagesSelected(false);
    // For a name in the grid, picture() returns the grid's own picture, so this selects cell 3,
    // and the next line cell 1. The later cell comes first on purpose.
    f.picture(QStringLiteral("d"))->setSelected(true);
    f.picture(QStringLiteral("b"))->setSelected(true);
    // In index order, whatever the order of selection.
    QCOMPARE(f.main.selectedImages(),
             QVector<TwObjectImagePtr>({f.picture(QStringLiteral("b")), f.picture(QStringLiteral("d"))}));
}

QTEST_MAIN(TestGridEditing)
#include "tst_gridediting.moc"
