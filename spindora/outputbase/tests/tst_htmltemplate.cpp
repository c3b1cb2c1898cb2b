// Output templates: the .twt syntax and the scripts it becomes, the pages the scripts write, the
// document object's operations and file records, and script errors, alerts and endless loops.
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/TwException.h"
#include "spindora/core/TwConfigNode.h"
#include "spindora/core/script/TwScriptHost.h"
#include "spindora/outputbase/template/HtmlTemplate.h"
#include "spindora/outputbase/template/HtmlTemplateDocument.h"
#include "spindora/project/TwProject.h"

#include <QDomDocument>
#include <QSettings>
#include <QThread>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Checks templates from text to finished page. convertTemplate splits the text into a document
// script, in which literal text has become write calls, and a form script. runDocument executes
// the first and returns a document object holding the page text and the file records; runForm
// executes the second against a form object. Script failures arrive as TwException, after which
// errorLine gives the line in the template rather than in the script. The tests share a temporary
// folder, the application's settings and the alert handler, so those that change the last two
// restore them.
class TestHtmlTemplate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void convert_data();
    void convert();
    void lineEndsGiveTheSameScripts_data();
    void lineEndsGiveTheSameScripts();
    void load();
    void page_data();
    void page();
    void scriptObjects_data();
    void scriptObjects();
    void globals();
    void oddFormValueKeys();
    void fileRecords();
    void scriptErrors_data();
    void scriptErrors();
    void scriptLineStaysInsideTheScript();
    void endlessTemplateIsStopped();
    void alertIsLoggedInBatchRuns();
    void templateFolder();
    void alertGoesToTheInstalledHandler();
    void formScriptErrors();

private:
    // load and templateFolder both work in here under different names, so they do not depend on
    // each other's order.
    QTemporaryDir m_folder;
};

namespace {

// Gives the script expected for a text, so that load can be checked without spelling out the
// generated code.
QString documentScriptOf(const QString& text)
{
    HtmlTemplate outputTemplate;
    outputTemplate.convertTemplate(text);
    return outputTemplate.documentScript;
}

// Runs the template text and returns its document.
std::unique_ptr<HtmlTemplateDocument> runTemplate(const QString& text, const QVariantMap& formValues = {},
                                                  QObject* config = nullptr, QObject* outputItem = nullptr,
                                                  TwProject* project = nullptr, int timeoutMs = 5000)
{
    // The template is gone when this function returns, while the callers go on reading the
    // document, so the two must not depend on each other's lifetime.
    HtmlTemplate outputTemplate;
    outputTemplate.fileName = QStringLiteral("test.twt");
    outputTemplate.timeoutMs = timeoutMs;
    outputTemplate.convertTemplate(text);
    // The caller owns the document that runDocument returns. The page path matters to several
    // tests: relative output names are resolved against its folder /srv/out.
    return std::unique_ptr<HtmlTemplateDocument>(outputTemplate.runDocument(
        formValues, project, config, outputItem, QStringLiteral("/srv/out/page.html")));
}

} // namespace

void TestHtmlTemplate::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Test mode moves the standard locations away from the user's own, which matters because
    // templateFolder has the per-user template folder created.
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    // A default-constructed QSettings takes its place from these two names, so they must be set
    // before templateFolder uses one.
    QCoreApplication::setOrganizationName(QStringLiteral("spindora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_htmltemplate"));
}

void TestHtmlTemplate::convert_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("documentScript");
    QTest::addColumn<QString>("formScript");

    // Literal text before a block becomes write, and literal text that ends a line becomes
    // writeln. The pieces are joined by line feeds, with none after the last.
    QTest::newRow("literal, block, literal") << "A<?tws x();?>B"
                                             << "document.write(\"A\");\n x();\ndocument.writeln(\"B\");" << "";
    QTest::newRow("line ending with a block writes no line feed")
        << "<p><?tws document.write(t) ?>\n</p>"
        << "document.write(\"<p>\");\n document.write(t) \ndocument.writeln(\"</p>\");" << "";
    // The line feed comes from writeln, and an empty line produces no call, so it disappears from
    // the page too.
    QTest::newRow("empty literal line writes nothing") << "a\n\nb"
                                                        << "document.writeln(\"a\");\ndocument.writeln(\"b\");" << "";
    QTest::newRow("only a form block") << "<?twf form.addLine(); ?>" << "" << " form.addLine(); ";
    // Blocks of the two kinds are collected separately, each in its order of appearance, even when
    // they share a line.
    QTest::newRow("form and document interleaved")
        << "<?twf form.addText('x');\n?>head\n<?tws y(); ?><?twf form.addLine();?>"
        << "document.writeln(\"head\");\n y(); " << " form.addText('x');\n form.addLine();";
    // Text in a block of an unknown kind goes to neither script, even across several lines; the
    // literal text resumes after the closing mark.
    QTest::newRow("unknown kind swallows up to the end")
        << "a<?twx secret();\nmore <b>\n?>b" << "document.write(\"a\");\ndocument.writeln(\"b\");" << "";
    // An opener with no kind letter before the line end is treated like an unknown kind.
    QTest::newRow("opener at the end of a line") << "x<?tw\ny?>z" << "document.write(\"x\");\ndocument.writeln(\"z\");"
                                                 << "";
    // Only lines without any character vanish; the line of two blanks stays in the script.
    QTest::newRow("empty lines in a block vanish") << "<?tws\na();\n\n  \nb();\n?>" << "a();\n  \nb();" << "";
    QTest::newRow("opener inside a block has no meaning") << "<?tws a('<?tw'); ?>" << " a('<?tw'); " << "";
    // Literal text ends up inside a double-quoted string of the script, so quotes and backslashes
    // must be escaped or they would end or change that string.
    QTest::newRow("quotes and backslashes escaped")
        << "It's \"q\" \\x" << "document.writeln(\"It\\'s \\\"q\\\" \\\\x\");" << "";
    QTest::newRow("tabs and accents unchanged") << "\t\u00e9" << "document.writeln(\"\t\u00e9\");" << "";
    QTest::newRow("line and paragraph separators escaped")
        << "a\u2028b\u2029c" << "document.writeln(\"a\\u2028b\\u2029c\");" << "";
    QTest::newRow("empty template") << "" << "" << "";
}

void TestHtmlTemplate::convert()
{
    QFETCH(QString, text);
    QFETCH(QString, documentScript);
    QFETCH(QString, formScript);

    HtmlTemplate outputTemplate;
    outputTemplate.convertTemplate(text);
    QCOMPARE(outputTemplate.documentScript, documentScript);
    QCOMPARE(outputTemplate.formScript, formScript);
}

void TestHtmlTemplate::lineEndsGiveTheSameScripts_data()
{
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("CR LF") << "\r\n";
    // Two characters in this order also count as one line end.
    QTest::newRow("LF CR") << "\n\r";
    QTest::newRow("lone CR") << "\r";
}

void TestHtmlTemplate::lineEndsGiveTheSameScripts()
{
    QFETCH(QString, lineEnd);
    // The sample has literal lines, an empty line inside a block, blocks of both kinds that span
    // lines, and a final line end, so each place where lines are split meets the other line ends.
    const QString lf = QStringLiteral("<html>\n<?tws\nvar a = 1;\n\nwrite(a);\n?>\n<?twf form.addLine();\n?>\nend\n");
    QString other = lf;
    other.replace(QLatin1Char('\n'), lineEnd);
    HtmlTemplate a;
    a.convertTemplate(lf);
    HtmlTemplate b;
    b.convertTemplate(other);
    QCOMPARE(b.documentScript, a.documentScript);
    QCOMPARE(b.formScript, a.formScript);
    // Since the two scripts are equal, this holds for the converted one as well.
    QVERIFY(!a.documentScript.contains(QLatin1Char('\r')));
}

void TestHtmlTemplate::load()
{
    const QString name = m_folder.filePath(QStringLiteral("load.twt"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes combine a UTF-8 accent, CR LF line ends and an embedded NUL. Text from the NUL on
    // is not expected in the script.
    static const char bytes[] = "caf\xc3\xa9\r\n<?tws x(); ?>\r\nend\0hidden\r\n";
    // sizeof counts past the embedded NUL, where strlen would stop; the 1 taken off is the
    // terminator the compiler adds.
    file.write(bytes, sizeof bytes - 1);
    file.close();

    HtmlTemplate outputTemplate;
    // load returns 0 on success and 1 when the file cannot be read.
    QCOMPARE(outputTemplate.load(name), 0);
    QCOMPARE(outputTemplate.fileName, name);
    QCOMPARE(outputTemplate.documentScript, documentScriptOf(QStringLiteral("caf\u00e9\n<?tws x(); ?>\nend")));

    // A file that cannot be read leaves the scripts alone.
    QCOMPARE(outputTemplate.load(m_folder.filePath(QStringLiteral("missing.twt"))), 1);
    QCOMPARE(outputTemplate.documentScript, documentScriptOf(QStringLiteral("caf\u00e9\n<?tws x(); ?>\nend")));
}

void TestHtmlTemplate::page_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("page");

    // The first line ends with a block and so adds no line feed: "<p>", "v" and "</p>" join up,
    // and the one line feed comes from the last literal.
    QTest::newRow("paragraph around a value") << "<p><?tws var t = 'v'; document.write(t) ?>\n</p>" << "<p>v</p>\n";
    QTest::newRow("empty line between literals") << "a\n\nb" << "a\nb\n";
    QTest::newRow("only a form block") << "<?twf form.addLine(); ?>" << "";
    // The page must show the backslash and the "n" as two characters, which proves that the
    // escaping is undone exactly once.
    QTest::newRow("literal quotes and backslashes") << "it's \"x\" \\n \\\\" << "it's \"x\" \\n \\\\\n";
    // The script engine ends a line at U+2028 and U+2029; the page keeps them as they are.
    QTest::newRow("line and paragraph separators") << "a\u2028b\u2029c" << "a\u2028b\u2029c\n";
    QTest::newRow("unknown block dropped") << "a<?tw- document.write('no') ?>b" << "ab\n";
    // Numbers are written as text, and only writeln adds a line feed.
    QTest::newRow("write and writeln") << "<?tws document.writeln('a'); document.write('b'); document.write(3) ?>"
                                       << "a\nb3";
    QTest::newRow("form values") << "<?tws document.write(formvalue.title + '/' + formvalue.width) ?>"
                                 << "Vase/640";
}

void TestHtmlTemplate::page()
{
    QFETCH(QString, text);
    QFETCH(QString, page);

    // The width is a number on purpose: values of different types must reach the script through
    // formvalue.
    const QVariantMap values = {{QStringLiteral("title"), QStringLiteral("Vase")}, {QStringLiteral("width"), 640}};
    const auto document = runTemplate(text, values);
    QCOMPARE(document->text(), page);
}

void TestHtmlTemplate::scriptObjects_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    QTest::newRow("encode") << "document.encode('a<b & c')" << "a&lt;b &amp; c";
    // With true as second argument, markup characters stay as they are and only characters above
    // 127 are encoded.
    QTest::newRow("encode only above 127") << "document.encode('a<b & c', true)" << "a<b & c";
    QTest::newRow("encode accent") << "document.encode('\\u00e9')" << "&#233;";
    QTest::newRow("encode accent, only above 127") << "document.encode('\\u00e9', true)" << "&#233;";
    QTest::newRow("encode quotes") << "document.encode('\"\\'>')" << "&quot;&apos;&gt;";
    QTest::newRow("encodeUrl space") << "document.encodeUrl('my file.jpg')" << "my%20file.jpg";
    // Escapes are resolved twice, by C++ and by the script, so four backslashes here are a single
    // one in the encoded name.
    QTest::newRow("encodeUrl backslash") << "document.encodeUrl('a\\\\b')" << "a/b";
    // encodeUrl writes lower-case hex and encodes the tilde, whereas encodeUrlUtf8 writes
    // upper-case hex and keeps it.
    QTest::newRow("encodeUrl tilde") << "document.encodeUrl('~')" << "%7e";
    QTest::newRow("encodeUrl reserved") << "document.encodeUrl('a+b=c&d?e#f')" << "a%2bb%3dc%26d%3fe%23f";
    QTest::newRow("encodeUrl kept") << "document.encodeUrl('!\"()*-._/Az9')" << "!\"()*-._/Az9";
    // Characters up to 255 become a single byte here, so the accent is %e9; encodeUrlUtf8 turns it
    // into the two bytes %C3%A9. Above 255 encodeUrl leaves the character unchanged.
    QTest::newRow("encodeUrl Latin-1") << "document.encodeUrl('\\u00e9')" << "%e9";
    QTest::newRow("encodeUrl above 255") << "document.encodeUrl('\\u20ac')" << "\u20ac";
    QTest::newRow("encodeUrlUtf8 accent") << "document.encodeUrlUtf8('\\u00e9')" << "%C3%A9";
    QTest::newRow("encodeUrlUtf8 slash and space") << "document.encodeUrlUtf8('a/b c~')" << "a/b%20c~";
    QTest::newRow("removeTags") << "document.removeTags('<b>bold</b> <br/>x')" << "bold x";
    QTest::newRow("expandOutputFilename") << "document.expandOutputFilename('img/a.jpg')" << "/srv/out/img/a.jpg";
    QTest::newRow("relativeOutputFilename") << "document.relativeOutputFilename('/srv/out/img/a.jpg')"
                                            << "img/a.jpg";
    // Both calls write to the page themselves. The comma expression ends in '', so the surrounding
    // write adds nothing.
    QTest::newRow("writeEncoded") << "(document.writeEncoded('<'), document.writelnEncoded('\\u00e9', true), '')"
                                  << "&lt;&#233;\n";
}

void TestHtmlTemplate::scriptObjects()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);

    // The block ends the text, so no line feed follows and the page is exactly the value of the
    // expression.
    const auto document = runTemplate(QStringLiteral("<?tws document.write(%1) ?>").arg(expression));
    QCOMPARE(document->text(), expected);
}

void TestHtmlTemplate::globals()
{
    QDomDocument dom;
    QVERIFY(dom.setContent(QStringLiteral("<output><filename>media/vase.xml</filename></output>")));
    TwConfigNode item(dom.documentElement());
    item.setObjectName(QStringLiteral("item"));
    QObject config;
    config.setProperty("title", QStringLiteral("Teapot"));
    TwProject project;
    // expandFilename and relativeFilename work from this folder, and the item's relative file name
    // is resolved against it.
    project.setBasePath(QStringLiteral("/srv/projects/vase"));

    const auto document = runTemplate(
        QStringLiteral("<?tws document.write([config.title, outputfile, outputbase, typeof output,"
                       " document.expandFilename('a b.jpg'), document.relativeFilename('/srv/projects/vase/x/y.png')"
                       "].join('|')); config.added = 'new'; ?>"),
        {}, &config, &item, &project);
    // outputfile is the item's file as seen from the page's folder: from /srv/out to
    // /srv/projects/vase/media/vase.xml gives ../projects/vase/media/vase.xml. outputbase is the
    // same path without the file name.
    QCOMPARE(document->text(), QStringLiteral("Teapot|../projects/vase/media/vase.xml|../projects/vase/media|object|"
                                              "/srv/projects/vase/a b.jpg|x/y.png"));
    // Assigning a property the node lacks creates it on the node.
    QCOMPARE(config.property("added").toString(), QStringLiteral("new"));
}

void TestHtmlTemplate::oddFormValueKeys()
{
    // Keys come from the project file; none of them may break the run or reach the object's
    // prototype.
    const QVariantMap values = {{QStringLiteral("__proto__"), QStringLiteral("p")},
                                {QStringLiteral("toString"), QStringLiteral("t")},
                                {QStringLiteral("a b"), QStringLiteral("spaced")},
                                {QString(), QStringLiteral("empty")},
                                {QStringLiteral("title"), QStringLiteral("Vase")}};
    const auto document = runTemplate(
        QStringLiteral("<?tws document.write([formvalue.title, formvalue['a b'], formvalue[''], typeof formvalue.missing,"
                       " typeof Object.prototype.title].join('|')) ?>"),
        values);
    // The last entry is "undefined" because no form value landed on the prototype shared by all
    // objects; otherwise title would show up there as a string.
    QCOMPARE(document->text(), QStringLiteral("Vase|spaced|empty|undefined|undefined"));
}

void TestHtmlTemplate::fileRecords()
{
    const auto document = runTemplate(QStringLiteral(
        "<?tws document.addfile('x/y.js'); document.addfile('a.css', 'css/b.css', true);"
        " document.createutf8file('d.txt', '\\u00e9'); document.createfile('d.txt', 'second');"
        " document.createfile('e.txt', 'kept'); document.removefile('d.txt'); document.removefile('none');"
        " document.zipoutput('index.html'); ?>"));
    const QVector<HtmlTemplateFile>& files = document->files();
    // Five records are added and one is removed. Removing the unknown name "none" changes nothing.
    QCOMPARE(files.size(), 4);
    QCOMPARE(files.at(0).src, QStringLiteral("x/y.js"));
    // Without a second argument, the destination is the file name alone, without its folder.
    QCOMPARE(files.at(0).dst, QStringLiteral("y.js"));
    QCOMPARE(files.at(1).dst, QStringLiteral("css/b.css"));
    QVERIFY(files.at(1).process);
    // Of the two records named d.txt only the later one went.
    QCOMPARE(files.at(2).dst, QStringLiteral("d.txt"));
    // createutf8file stores the accent as its two UTF-8 bytes. A record created from text has data
    // and an empty src.
    QCOMPARE(files.at(2).data, QByteArray("\xc3\xa9"));
    QVERIFY(files.at(2).src.isEmpty());
    QCOMPARE(files.at(3).data, QByteArray("kept"));
    QVERIFY(document->zipOutput());
    QCOMPARE(document->documentName(), QStringLiteral("index.html"));
}

void TestHtmlTemplate::scriptErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("exception");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("templateLine");

    QTest::newRow("throw on the third script line")
        << "<?tws\nvar a = 1;\n\nvar b = 2;\nthrow 'broken';\n?>" << "broken" << "throw 'broken';" << 5;
    // The quoted line keeps the blanks that surrounded the code inside its block.
    QTest::newRow("unknown name after literal lines") << "<html>\n\n<body>\n<?tws missing.call() ?>\n</body>"
                                                      << "ReferenceError" << " missing.call() " << 4;
    QTest::newRow("syntax error") << "a\n<?tws var = ; ?>" << "SyntaxError" << " var = ; " << 2;
    // The recursion has to end as a script exception of its own and not crash the program.
    QTest::newRow("endless recursion") << "<?tws function f() { return f(); } f(); ?>" << "RangeError"
                                       << " function f() { return f(); } f(); " << 1;
}

void TestHtmlTemplate::scriptErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, exception);
    QFETCH(QString, lastLine);
    QFETCH(int, templateLine);

    // Declared outside the try block because errorLine is read after the exception has been
    // caught.
    HtmlTemplate outputTemplate;
    outputTemplate.convertTemplate(text);
    try {
        // The result is deleted only if no exception came; QFAIL then ends the test.
        delete outputTemplate.runDocument({}, nullptr, nullptr, nullptr, QStringLiteral("/srv/out/page.html"));
        QFAIL("no exception");
    } catch (const TwException& error) {
        const QString message = error.message();
        // Only the start and the end are compared, because the wording after the error's name
        // comes from the script engine.
        QVERIFY2(message.startsWith(QStringLiteral("Template script:\nException: ") + exception), qPrintable(message));
        QVERIFY2(message.endsWith(QStringLiteral("\nin line\n") + lastLine), qPrintable(message));
    }
    QCOMPARE(outputTemplate.errorLine(), templateLine);
}

void TestHtmlTemplate::scriptLineStaysInsideTheScript()
{
    const QString script = QStringLiteral("a\nb\nc");
    // Lines count from 1, and numbers outside the script are clamped: 0 gives the first line and
    // 99 the last. An empty script gives an empty string.
    QCOMPARE(HtmlTemplate::scriptLine(script, 0), QStringLiteral("a"));
    QCOMPARE(HtmlTemplate::scriptLine(script, 3), QStringLiteral("c"));
    QCOMPARE(HtmlTemplate::scriptLine(script, 99), QStringLiteral("c"));
    QCOMPARE(HtmlTemplate::scriptLine(QString(), 1), QString());
}

void TestHtmlTemplate::endlessTemplateIsStopped()
{
    HtmlTemplate outputTemplate;
    // Shortens the wait; the loop never ends by itself, so the test lasts at least until this
    // limit.
    outputTemplate.timeoutMs = 300;
    outputTemplate.convertTemplate(QStringLiteral("<html>\n<?tws\nvar i = 0;\nwhile (true) { i++; }\n?>"));
    try {
        delete outputTemplate.runDocument({}, nullptr, nullptr, nullptr, QStringLiteral("/srv/out/page.html"));
        QFAIL("no exception");
    } catch (const TwException& error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Template script:\nException: ")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().endsWith(QStringLiteral("\nin line\nwhile (true) { i++; }")),
                 qPrintable(error.message()));
    }
    QCOMPARE(outputTemplate.errorLine(), 4);
}

void TestHtmlTemplate::alertIsLoggedInBatchRuns()
{
    // Must be registered before the run. It also makes the test fail if the message does not
    // appear, so both kinds of alert are proven to be logged.
    QTest::ignoreMessage(QtInfoMsg, "HTML: from the global");
    QTest::ignoreMessage(QtInfoMsg, "HTML: from the document");
    const auto document =
        runTemplate(QStringLiteral("<?tws alert('from the global'); document.alert('from the document'); ?>done"));
    // Alerts leave no trace in the page.
    QCOMPARE(document->text(), QStringLiteral("done\n"));
}

void TestHtmlTemplate::templateFolder()
{
    QSettings settings;
    // Without a setting: the per-user folder, created level by level.
    settings.remove(QStringLiteral("general/html/dir"));
    const QDir standard = htmlTemplateDir(QStringLiteral("html5"));
    QVERIFY(standard.exists());
    QVERIFY2(standard.absolutePath().endsWith(QStringLiteral("/TarnwellSoftware/Rotavue/HtmlTemplates/html5")),
             qPrintable(standard.absolutePath()));

    // With a setting: its folder, and the subfolder only when it exists (nothing is created).
    const QString configured = m_folder.filePath(QStringLiteral("configured"));
    // Creates the flash subfolder only, so that qtvr below can show the fallback to the configured
    // folder itself.
    QVERIFY(QDir().mkpath(configured + QStringLiteral("/flash")));
    settings.setValue(QStringLiteral("general/html/dir"), configured);
    QCOMPARE(htmlTemplateDir(QStringLiteral("flash")).absolutePath(), configured + QStringLiteral("/flash"));
    QCOMPARE(htmlTemplateDir(QStringLiteral("qtvr")).absolutePath(), configured);
    QVERIFY(!QFileInfo::exists(configured + QStringLiteral("/qtvr")));
    // Leaves the per-user default in force for whatever runs next.
    settings.remove(QStringLiteral("general/html/dir"));
}

void TestHtmlTemplate::alertGoesToTheInstalledHandler()
{
    // The GUI installs a handler that shows a box; it runs on the caller's thread.
    QStringList shown;
    // Starts as null so that a handler that was never called fails the comparison at the end.
    QThread* handlerThread = nullptr;
    TwScriptHost::setAlertHandler([&](const QString& title, const QString& text) {
        shown << title + QLatin1Char('|') + text;
        handlerThread = QThread::currentThread();
    });
    const auto document = runTemplate(QStringLiteral("<?tws alert('one'); document.alert('two'); ?>"));
    // The handler is shared by the whole process and refers to local variables of this test, so it
    // must be removed before they go out of scope.
    TwScriptHost::setAlertHandler({});
    QCOMPARE(shown, QStringList({QStringLiteral("HTML|one"), QStringLiteral("HTML|two")}));
    QCOMPARE(handlerThread, QThread::currentThread());
}

void TestHtmlTemplate::formScriptErrors()
{
    // The form script runs against the caller's form object; its failures read "Template form:".
    HtmlTemplate outputTemplate;
    // The script throws only if form is an object, so the message also proves that the form was
    // made available under that name.
    outputTemplate.convertTemplate(QStringLiteral("<p>\n<?twf\nvar seen = typeof form;\nif (seen == 'object') throw 'no ' + seen;\n?>"));
    QObject form;
    try {
        outputTemplate.runForm(&form, nullptr, nullptr, nullptr);
        QFAIL("no exception");
    } catch (const TwException& error) {
        // The whole message can be compared here, because the thrown text is the template's own:
        // 'no ' + 'object'.
        QCOMPARE(error.message(), QStringLiteral("Template form:\nException: no object\nin line\n"
                                                 "if (seen == 'object') throw 'no ' + seen;"));
    }
    // The failing line is the second of the form script, but the fourth of the template, after the
    // literal line, the opener and the var line.
    QCOMPARE(outputTemplate.errorLine(), 4);
}

QTEST_GUILESS_MAIN(TestHtmlTemplate)
#include "tst_htmltemplate.moc"
