// File-name patterns of image sequences: the default pattern, the padding functions, user data,
// script errors and patterns that never finish.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/project/TwFileNamePattern.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtTest>

#include <ctime>

// The tests fall into two groups. The first evaluates one pattern for one cell and fixes names,
// errors and time limits. The second takes a whole grid in one call and measures it against the
// single evaluations, so a rule changed for one path has to be changed for the other as well.
class TestFileNamePattern : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void evaluate_data();
    void evaluate();
    void userData_data();
    void userData();
    void errors_data();
    void errors();
    void evaluationsShareNothing();
    void manyEvaluationsStayFast();
    void gridMatchesSingleEvaluations_data();
    void gridMatchesSingleEvaluations();
    void gridStops_data();
    void gridStops();
    void largeGridTakesSeconds();
};

void TestFileNamePattern::initTestCase()
{
    // QtTest calls this slot before the first test function, so paths and settings looked up later
    // belong to this test and not to the user.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("tst_filenamepattern"));
}

void TestFileNamePattern::evaluate_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    const QString defaultPattern = QStringLiteral("'image_'+ (row) + '_' + (column) + '.jpg'");
    QTest::newRow("default pattern") << defaultPattern << 3 << 0 << QStringLiteral("image_0_3.jpg");
    QTest::newRow("default pattern, second row") << defaultPattern << 11 << 2 << QStringLiteral("image_2_11.jpg");
    const QString padded = QStringLiteral("'image_'+ fill(column,3,'0')");
    // The three rows below lie under, at and over the width of 3. Columns 123 and 1234 are larger
    // than the 24 columns the test passes, which shows that a coordinate reaches the script as
    // given, without a range check.
    QTest::newRow("fill pads to three") << padded << 7 << 0 << QStringLiteral("image_007");
    QTest::newRow("fill at width") << padded << 123 << 0 << QStringLiteral("image_123");
    QTest::newRow("fill leaves longer values") << padded << 1234 << 0 << QStringLiteral("image_1234");
    QTest::newRow("rfill default filler") << QStringLiteral("rfill('a', 4)") << 0 << 0 << QStringLiteral("a   ");
    // One copy of the filler is added for each missing character, whatever the filler's length:
    // "5" lacks 2 of 3 characters, so "xy" is put in front twice and the result is 5 characters
    // long.
    QTest::newRow("lfill long filler overshoots") << QStringLiteral("lfill(5, 3, 'xy')") << 0 << 0
                                                  << QStringLiteral("xyxy5");
    // An empty filler could not bring the text any closer to the width, so a space takes its
    // place.
    QTest::newRow("lfill empty filler is a space") << QStringLiteral("lfill('b', 2, '')") << 0 << 0
                                                   << QStringLiteral(" b");
    QTest::newRow("fill without arguments") << QStringLiteral("'[' + fill() + ']'") << 0 << 0
                                            << QStringLiteral("[]");
    // The order of the variables in the script is the order of the arguments in evaluate(): column
    // 4 and row 1 come from this row, and 2, 3, 24, 3, 5, 6 from the call in the test.
    QTest::newRow("dimensions and coordinates")
        << QStringLiteral("[column, row, state, anim, columns, rows, states, anims].join('-')") << 4 << 1
        << QStringLiteral("4-1-2-3-24-3-5-6");
    QTest::newRow("arithmetic on coordinates") << QStringLiteral("'x' + (column * 15) + '.tif'") << 4 << 0
                                               << QStringLiteral("x60.tif");
}

void TestFileNamePattern::evaluate()
{
    QFETCH(QString, pattern);
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, expected);

    const TwFileNamePatternResult result =
        TwFileNamePattern::evaluate(pattern, column, row, 2, 3, 24, 3, 5, 6, nullptr);
    QCOMPARE(result.text, expected);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(!result.timedOut);
    // The short form returns the text alone, so its callers cannot tell a name from an error
    // message; both forms have to agree on that text.
    QCOMPARE(evaluateFilenamePattern(pattern, column, row, 2, 3, 24, 3, 5, 6, nullptr), expected);
}

void TestFileNamePattern::userData_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    QTest::newRow("title") << QStringLiteral("title + '_' + column") << QStringLiteral("Teapot_5");
    // Eight different values joined in a fixed order, so two fields exchanged between the setters
    // and the script would show.
    QTest::newRow("every field") << QStringLiteral(
        "[title, description, author, datetime, copyright, source, comment, information].join('|')")
                                 << QStringLiteral("Teapot|white|Ann|2024|(c) Ann|studio|none|info");
    QTest::newRow("field that is not set") << QStringLiteral("'[' + source + ']'") << QStringLiteral("[studio]");
}

void TestFileNamePattern::userData()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);

    QDomDocument document;
    // The configuration object works on a document that already has its root and object elements;
    // the fields are then set through userdata.
    QVERIFY(document.setContent(QStringLiteral("<rotavueconfig><object/></rotavueconfig>")));
    RtvConfigObject root(document);
    root.userdata->setTitle(QStringLiteral("Teapot"));
    root.userdata->setDescription(QStringLiteral("white"));
    root.userdata->setAuthor(QStringLiteral("Ann"));
    root.userdata->setDateTime(QStringLiteral("2024"));
    root.userdata->setCopyright(QStringLiteral("(c) Ann"));
    root.userdata->setSource(QStringLiteral("studio"));
    root.userdata->setComment(QStringLiteral("none"));
    root.userdata->setInformation(QStringLiteral("info"));

    // Passing the configuration is what makes title and the other fields known to the script. With
    // a null pointer the same names raise a ReferenceError, as the first row of errors_data()
    // shows.
    const TwFileNamePatternResult result = TwFileNamePattern::evaluate(pattern, 5, 0, 0, 0, 12, 1, 1, 1, &root);
    QCOMPARE(result.text, expected);
    QVERIFY(result.error.isEmpty());
}

void TestFileNamePattern::errors_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("textStart");  // the text a caller gets ("" for a stopped pattern)
    QTest::addColumn<bool>("timedOut");

    // A script that fails by itself returns its error message as the text, with timedOut false. A
    // script that had to be stopped returns an empty text, with timedOut true.
    QTest::newRow("user data without configuration")
        << QStringLiteral("title + '.jpg'") << QStringLiteral("ReferenceError") << false;
    QTest::newRow("syntax error") << QStringLiteral("'image_' + + + (") << QStringLiteral("SyntaxError") << false;
    QTest::newRow("thrown value") << QStringLiteral("throw 'broken'") << QStringLiteral("broken") << false;
    // The width is the largest 32-bit integer. It has to be refused before padding starts, or the
    // helper would try to build a text of two thousand million characters.
    QTest::newRow("fill width beyond any name") << QStringLiteral("fill(1, 2147483647, '0')")
                                                << QStringLiteral("RangeError") << false;
    QTest::newRow("endless loop") << QStringLiteral("while(true){}") << QString() << true;
    QTest::newRow("endless loop after a value") << QStringLiteral("var a = 'x'; for(;;){ a = a + ''; }")
                                                << QString() << true;
    // Recursion ends at the engine's own stack limit, so it comes back as an ordinary script error
    // and not as a timeout.
    QTest::newRow("endless recursion") << QStringLiteral("function f(){ return f(); } f()")
                                       << QStringLiteral("RangeError") << false;
}

void TestFileNamePattern::errors()
{
    QFETCH(QString, pattern);
    QFETCH(QString, textStart);
    QFETCH(bool, timedOut);

    QElapsedTimer clock;
    clock.start();
    const TwFileNamePatternResult result =
        TwFileNamePattern::evaluate(pattern, 0, 0, 0, 0, 12, 1, 1, 1, nullptr, 300);
    // The pattern gets 300 ms, the last argument above. The bound here is far wider, so a slow
    // machine passes while a pattern that keeps running does not.
    QVERIFY2(clock.elapsed() < 5000, "the watchdog must stop the pattern");
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.timedOut, timedOut);
    if (timedOut)
        QVERIFY(result.text.isEmpty());
    else
        QVERIFY2(result.text.startsWith(textStart), qPrintable(result.text));
}

void TestFileNamePattern::evaluationsShareNothing()
{
    // Assigning to an undeclared name makes a global variable in the script. The second evaluation
    // asks with typeof, which answers "undefined" for an unknown name instead of throwing.
    const TwFileNamePatternResult first =
        TwFileNamePattern::evaluate(QStringLiteral("leak = 'kept'; leak"), 0, 0, 0, 0, 1, 1, 1, 1, nullptr);
    QCOMPARE(first.text, QStringLiteral("kept"));
    const TwFileNamePatternResult second =
        TwFileNamePattern::evaluate(QStringLiteral("typeof leak"), 0, 0, 0, 0, 1, 1, 1, 1, nullptr);
    QCOMPARE(second.text, QStringLiteral("undefined"));
}

void TestFileNamePattern::manyEvaluationsStayFast()
{
    // A sequence of 72 x 3 pictures evaluates one pattern per cell when the project loads.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 216; ++i) {
        // The column runs fastest: i = 75 is column 3 of row 1 and gives image_1_3.jpg.
        const QString name = evaluateFilenamePattern(QStringLiteral("'image_'+ (row) + '_' + (column) + '.jpg'"),
                                                     i % 72, i / 72, 0, 0, 72, 3, 1, 1, nullptr);
        QCOMPARE(name, QStringLiteral("image_%1_%2.jpg").arg(i / 72).arg(i % 72));
    }
    qInfo("216 evaluations: %lld ms", clock.elapsed());
    // A generous limit of about 92 ms per evaluation, in wall-clock time.
    QVERIFY(clock.elapsed() < 20000);
}

void TestFileNamePattern::gridMatchesSingleEvaluations_data()
{
    QTest::addColumn<QString>("pattern");

    // No expected texts are listed, because the test takes them from evaluate() cell by cell.
    QTest::newRow("default pattern") << "'vase_' + + (row) + '_' + (column) + '.jpg'";
    QTest::newRow("padding and dimensions") << "lfill(column, 3, '0') + rfill(state, 2) + anims + anim + columns";
    QTest::newRow("user data") << "title + '_' + column";
    // The error occurs in column 3 alone, so this also shows that a failed cell does not end the
    // grid: the cells after it still get their names.
    QTest::newRow("script error") << "column == 3 ? missing : 'ok' + row";
    // Each cell must see a fresh global object, whatever the cell before did to it.
    QTest::newRow("assignment to a new global") << "var v = typeof leak; leak = column; v + leak";
    // With a global object shared between cells this would count 1, 2, 3; a fresh one gives 1 in
    // each cell.
    QTest::newRow("declared variable") << "var n; n = (n || 0) + 1; n";
    QTest::newRow("function declaration") << "typeof f + (function() { return 1; })(); function f() {}";
    // The helper is a function when each cell starts. If the null of the cell before were kept,
    // typeof would answer "object". Likewise the next row would answer "undefined" once Math had
    // been deleted.
    QTest::newRow("replaced helper") << "var t = typeof rfill; rfill = null; t";
    QTest::newRow("deleted standard object") << "var m = typeof Math; delete Math; m";
    // The script spoils both a coordinate and a dimension, so setting the changed coordinate anew
    // for each cell is not enough; columns has to be restored too.
    QTest::newRow("overwritten coordinate") << "var c = column; columns = 1; column = 99; c + '/' + rows";
}

void TestFileNamePattern::gridMatchesSingleEvaluations()
{
    QFETCH(QString, pattern);

    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral("<rotavueconfig><object><userdata><title>Vase</title></userdata>"
                                               "</object></rotavueconfig>")));
    RtvConfigObject root(document);
    const TwFileNamePatternGrid grid = TwFileNamePattern::evaluateGrid(pattern, 5, 3, 2, 2, &root);
    QVERIFY(!grid.timedOut);
    // 5 columns x 3 rows x 2 states x 2 animations.
    QCOMPARE(grid.names.size(), 60);
    QString firstError;
    for (int index = 0; index < 60; ++index) {
        // The index runs over columns first, then rows, states and animations. Index 47 is column
        // 2, row 9 % 3 = 0, state 3 % 2 = 1 and animation 1, and back again 30 + 15 + 0 + 2 = 47.
        const int column = index % 5;
        const int row = index / 5 % 3;
        const int state = index / 15 % 2;
        const int animation = index / 30;
        const TwFileNamePatternResult single =
            TwFileNamePattern::evaluate(pattern, column, row, state, animation, 5, 3, 2, 2, &root);
        QCOMPARE(grid.names.at(index), single.text);
        if (firstError.isEmpty())
            firstError = single.error;
    }
    // Of all errors the grid reports the one with the lowest index, and an empty text when no cell
    // failed.
    QCOMPARE(grid.error, firstError);
}

void TestFileNamePattern::gridStops_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("totalTimeoutMs");
    QTest::addColumn<bool>("firstNamed");

    // Two limits are tested, one per row: here the first cell uses up its own 300 ms, and in the
    // next row no cell comes near its 10 seconds but the grid as a whole runs out of its 300 ms.
    QTest::newRow("endless") << "while (true) {}" << 300 << 60000 << false;
    // 20 ms a cell: the first cells get names before the grid's time runs out.
    QTest::newRow("slow") << "var e = Date.now() + 20; while (Date.now() < e) {} 'n' + column" << 10000 << 300
                          << true;
}

void TestFileNamePattern::gridStops()
{
    QFETCH(QString, pattern);
    QFETCH(int, timeoutMs);
    QFETCH(int, totalTimeoutMs);
    QFETCH(bool, firstNamed);

    QElapsedTimer clock;
    clock.start();
    const TwFileNamePatternGrid grid =
        TwFileNamePattern::evaluateGrid(pattern, 100, 100, 1, 1, nullptr, timeoutMs, totalTimeoutMs);
    qInfo("stopped after %lld ms", clock.elapsed());
    QVERIFY(grid.timedOut);
    QVERIFY(!grid.error.isEmpty());
    // The list keeps its full length of 100 x 100 after a stop, so an index still finds its cell.
    // Names finished before the stop stay, and the cells not reached are empty.
    QCOMPARE(grid.names.size(), 10000);
    QCOMPARE(grid.names.first().isEmpty(), !firstNamed);
    if (firstNamed)
        QCOMPARE(grid.names.first(), QStringLiteral("n0"));
    QVERIFY(grid.names.last().isEmpty());
}

void TestFileNamePattern::largeGridTakesSeconds()
{
    // A quarter of a million cells, the largest grid a project holds, used to take a fresh engine
    // each: some 90 seconds for a file of 150 bytes. Measured in processor time, so a loaded
    // machine does not make it fail.
    QElapsedTimer clock;
    clock.start();
    // std::clock counts the processor time of the whole process, so work done on other threads is
    // included.
    const std::clock_t cpuStart = std::clock();
    const TwFileNamePatternGrid grid = TwFileNamePattern::evaluateGrid(
        QStringLiteral("'img_' + (row) + '_' + (column) + '.jpg'"), 512, 512, 1, 1, nullptr, 1000, 600000);
    const double cpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    qInfo("262144 names: %lld ms, %.0f ms of processor time", clock.elapsed(), cpuMs);
    QVERIFY(!grid.timedOut);
    // 512 x 512 names. Index 513 below is one full row and one cell more, hence column 1 of row 1.
    QCOMPARE(grid.names.size(), 262144);
    QCOMPARE(grid.names.at(513), QStringLiteral("img_1_1.jpg"));
    QCOMPARE(grid.names.last(), QStringLiteral("img_511_511.jpg"));
    // The limit is half of what one engine per cell took, about 0.17 ms a name.
    QVERIFY2(cpuMs < 45000, qPrintable(QString::number(cpuMs)));
}

// Patterns need no window system, so the test runs on a QCoreApplication and works without a
// display.
QTEST_GUILESS_MAIN(TestFileNamePattern)
#include "tst_filenamepattern.moc"
