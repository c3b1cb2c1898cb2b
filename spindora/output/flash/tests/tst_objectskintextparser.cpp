// The skin text parsers: the base keeps a text, the project's parser runs it as a script over
// copies of the project's nodes, on the script host's watchdog.
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/output/flash/ObjectSkinTextParser.h"
#include "spindora/outputbase/tests/PlayerTestSupport.h"

#include <QtTest>

using namespace PlayerTest;

// Checks what the skin text parsers return, what they report as errors and what they leave
// unchanged in the project. The table-driven tests take their rows from the slot of the same name
// ending in _data. Tests of ObjectSkinTextParser build a project through ProjectFolder and
// ProjectSpec, take its Flash output node and hand both to a new parser, so no parser state passes
// from one test or row to the next. The base class test needs no project at all.
class TestObjectSkinTextParser : public QObject {
    Q_OBJECT
private slots:
    // The call needs its namespace: inside the class the plain name finds this slot, which takes
    // no argument.
    void initTestCase() { PlayerTest::initTestCase(QStringLiteral("tst_objectskintextparser")); }
    void baseKeepsText_data();
    void baseKeepsText();
    void evaluates_data();
    void evaluates();
    void outputFile_data();
    void outputFile();
    void textsShareOnlyTheCopies();
    void runawayTextStopped();
    void alertWithoutHandlerIsLogged();
};

void TestObjectSkinTextParser::baseKeepsText_data()
{
    // Column names and types must match the QFETCH calls in the test, and columns have to exist
    // before the first row.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("script") << QStringLiteral("userdata.title");
    // Tags, an entity and quotes would each show up a parser that escapes or unescapes its text.
    QTest::newRow("markup") << QStringLiteral("<b>&amp;</b> \"x\"");
}

void TestObjectSkinTextParser::baseKeepsText()
{
    QFETCH(QString, text);
    SkinTextParser parser;
    QCOMPARE(parser.parse(text), text);
}

void TestObjectSkinTextParser::evaluates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    // Chooses the check: false compares the whole result, true takes it as the start of an error
    // message.
    QTest::addColumn<bool>("fails");
    QTest::newRow("string literal") << QStringLiteral("'Hello there'") << QStringLiteral("Hello there") << false;
    // The ampersand in the value must come back as it is, not as an entity.
    QTest::newRow("user data") << QStringLiteral("'(c) ' + userdata.copyright") << QStringLiteral("(c) Ann & Bo")
                               << false;
    QTest::newRow("configuration") << QStringLiteral("config.userdata.title.toUpperCase()")
                                   << QStringLiteral("A TITLE") << false;
    QTest::newRow("output node") << QStringLiteral("output.framerate") << QStringLiteral("25") << false;
    // A lone var statement has no value of its own, so the text becomes the word undefined, which
    // is a result and not an error.
    QTest::newRow("no value") << QStringLiteral("var a = 1;") << QStringLiteral("undefined") << false;
    // Several bare words in a row cannot be parsed, while the single word in the next row is a
    // valid expression that fails only when the name is looked up.
    QTest::newRow("plain words") << QStringLiteral("Turn me around") << QStringLiteral("SyntaxError") << true;
    QTest::newRow("unknown name") << QStringLiteral("Welcome") << QStringLiteral("ReferenceError") << true;
    QTest::newRow("throws") << QStringLiteral("throw new Error('broken')") << QStringLiteral("Error: broken")
                            << true;
}

void TestObjectSkinTextParser::evaluates()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(bool, fails);
    ProjectFolder folder;
    ProjectSpec spec;
    spec.outputTag = QStringLiteral("flash");
    spec.outputFile = QStringLiteral("movie.swf");
    spec.settings = QStringLiteral("userdata:title=A title;userdata:copyright=Ann & Bo;output:framerate=25");
    auto project = folder.project(spec);
    QVERIFY(project);
    // The cast gives null for an output of another class, and the check below ends the test before
    // the parser gets it.
    auto* output = qobject_cast<RtvConfigObjectOutputFlash*>(outputOf(project.get()));
    QVERIFY(output);
    ObjectSkinTextParser parser(project.get(), output);
    const QString value = parser.parse(text);
    if (fails) {
        // Only the start is compared, since the wording after the error name is left to the script
        // engine.
        QVERIFY2(value.startsWith(result), qPrintable(value));
        // A failing text still returns something, namely its error message; a filled errorString
        // is what tells it from a real result.
        QVERIFY(parser.errorString().contains(value));
    } else {
        QCOMPARE(value, result);
        QVERIFY(parser.errorString().isEmpty());
    }
}

void TestObjectSkinTextParser::outputFile_data()
{
    QTest::addColumn<QString>("movie");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");
    // The result is the movie's path as seen from the page's folder: both lie in web, so only the
    // file name remains.
    QTest::newRow("same folder") << QStringLiteral("web/movie.swf") << QStringLiteral("web/page.html")
                                 << QStringLiteral("movie.swf");
    // From pages the path goes up one level and then down into flash.
    QTest::newRow("sibling folder") << QStringLiteral("flash/movie.swf") << QStringLiteral("pages/page.html")
                                    << QStringLiteral("../flash/movie.swf");
    // The placeholder is replaced before the result is returned, so $n.swf gives p.swf here.
    QTest::newRow("placeholders") << QStringLiteral("$n.swf") << QStringLiteral("$n.html")
                                  << QStringLiteral("p.swf");
}

void TestObjectSkinTextParser::outputFile()
{
    QFETCH(QString, movie);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    ProjectFolder folder;
    ProjectSpec spec;
    spec.outputTag = QStringLiteral("flash");
    spec.outputFile = movie;
    auto project = folder.project(spec);
    QVERIFY(project);
    auto* output = qobject_cast<RtvConfigObjectOutputFlash*>(outputOf(project.get()));
    QVERIFY(output);
    // Set before the parser is built, because scripts see copies of the nodes and not the nodes
    // themselves.
    output->html->setString("filename", page);
    ObjectSkinTextParser parser(project.get(), output);
    QCOMPARE(parser.parse(QStringLiteral("outputfile")), expected);
}

// Each text runs in an engine of its own, on copies that live as long as the parser: what one
// text assigns to a node the next one sees, the project never does.
void TestObjectSkinTextParser::textsShareOnlyTheCopies()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.outputTag = QStringLiteral("flash");
    spec.outputFile = QStringLiteral("movie.swf");
    spec.settings = QStringLiteral("userdata:title=Kept");
    auto project = folder.project(spec);
    QVERIFY(project);
    auto* output = qobject_cast<RtvConfigObjectOutputFlash*>(outputOf(project.get()));
    QVERIFY(output);
    ObjectSkinTextParser parser(project.get(), output);

    // The closing expression, local, gives the result 5; the assignments before it prepare the
    // checks that follow.
    QCOMPARE(parser.parse(QStringLiteral("var local = 5; config.marker = 'set'; "
                                          "output.filename = 'elsewhere.swf'; userdata.title = 'Changed'; local")),
             QStringLiteral("5"));
    // typeof on an undeclared name gives a string instead of throwing, so errorString can still be
    // empty below.
    QCOMPARE(parser.parse(QStringLiteral("typeof local")), QStringLiteral("undefined"));
    QCOMPARE(parser.parse(QStringLiteral("config.marker")), QStringLiteral("set"));
    QCOMPARE(parser.parse(QStringLiteral("output.filename + ' ' + userdata.title")),
             QStringLiteral("elsewhere.swf Changed"));
    QVERIFY(parser.errorString().isEmpty());

    QCOMPARE(output->filename(), QStringLiteral("movie.swf"));
    QCOMPARE(project->configuration()->userdata->title(), QStringLiteral("Kept"));
    // An invalid QVariant means the node has neither a declared nor a dynamic property called
    // marker.
    QVERIFY(!project->configuration()->property("marker").isValid());
}

void TestObjectSkinTextParser::runawayTextStopped()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.outputTag = QStringLiteral("flash");
    auto project = folder.project(spec);
    QVERIFY(project);
    ObjectSkinTextParser parser(project.get(), qobject_cast<RtvConfigObjectOutputFlash*>(outputOf(project.get())));
    // A short limit, set before parse, keeps the endless loop below from holding up the test run.
    parser.timeoutMs = 300;
    // The loop has no exit, so this call returns only if the script is interrupted; the outcome is
    // then read from errorString.
    parser.parse(QStringLiteral("while (true) {}"));
    QVERIFY(!parser.errorString().isEmpty());
    // The parser goes on with the next text.
    QCOMPARE(parser.parse(QStringLiteral("'next'")), QStringLiteral("next"));
}

// Without the GUI's handler (a batch run) an alert does not wait for anyone.
void TestObjectSkinTextParser::alertWithoutHandlerIsLogged()
{
    ProjectFolder folder;
    ProjectSpec spec;
    spec.outputTag = QStringLiteral("flash");
    auto project = folder.project(spec);
    QVERIFY(project);
    ObjectSkinTextParser parser(project.get(), qobject_cast<RtvConfigObjectOutputFlash*>(outputOf(project.get())));
    // Getting after as the result proves that the script ran on past the alert.
    QCOMPARE(parser.parse(QStringLiteral("alert('hello'); 'after'")), QStringLiteral("after"));
    QVERIFY(parser.errorString().isEmpty());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestObjectSkinTextParser)
#include "tst_objectskintextparser.moc"
