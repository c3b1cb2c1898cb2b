// Writing what an output template collected: the plain page with its files, the package read
// back by Python's zipfile, cancels and failures that write no page, and every way a template
// could reach outside its template folder or its output (absolute names, "..", links) refused.
#include "spindora/core/TwProgress.h"
#include "spindora/outputbase/template/HtmlTemplateOutput.h"

#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

// Runs small templates through HtmlTemplateOutput::run in a throwaway folder and compares the
// return code, the error text and the files left on disk. Qt Test calls init before and cleanup
// after each test function and each data row, so every case starts from the same folders, files
// and links. A slot ending in _data fills the table that the slot without the suffix reads with
// QFETCH. All tests but the one for template names go through runTemplate, which writes the
// template first and then runs it; readFile and outsideFiles show what changed. All helpers work
// below m_root.
class TestHtmlTemplateOutput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void plainOutput();
    void packageReadByPython();
    void escapesRefused_data();
    void escapesRefused();
    void encodedNamesStayInside();
    void templateNameMustBeAFileInTheFolder_data();
    void templateNameMustBeAFileInTheFolder();
    void cancelWritesNoPage();
    void failedTemplateWritesNoPage_data();
    void failedTemplateWritesNoPage();

private:
    // Names must be relative to the temporary folder: QTemporaryDir::filePath gives an empty
    // string for an absolute one.
    QString path(const QString& name) const { return m_root->filePath(name); }
    void writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;
    // Writes the template templates/<name> and runs it for output/page.html (or the given file).
    int runTemplate(const QString& name, const QString& text, QString* error,
                    const QString& outputFile = QStringLiteral("output/page.html"), TwProgress* progress = nullptr,
                    int timeoutMs = 5000);
    QStringList outsideFiles() const;

    // Set only between init and cleanup. Destroying it deletes the whole folder, unless cleanup
    // has switched that off.
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

// Cancels once the given number of files has been added.
class CancellingProgress : public TwProgress {
public:
    explicit CancellingProgress(int after)
        : m_after(after)
    {
    }

    void increment() override
    {
        // The base class counts first, so value() already includes the file just added: with
        // m_after 1 the first increment cancels.
        TwProgress::increment();
        if (value() >= m_after)
            setCancelled(true);
    }

private:
    int m_after;
};

} // namespace

void TestHtmlTemplateOutput::init()
{
    // A new folder for each row, so files written by one case cannot make a later one pass or
    // fail.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QDir root(m_root->path());
    for (const char* folder : {"templates", "output", "outside"})
        QVERIFY(root.mkdir(QString::fromLatin1(folder)));
    // The two files in outside are the bait: secret.txt shows a read or an overwrite, evil.twt is
    // a working template that would produce a page if it were run. Tests compare the folder with
    // exactly these two names, so a file added here must be added to those lists too.
    writeFile(QStringLiteral("outside/secret.txt"), "secret");
    writeFile(QStringLiteral("outside/evil.twt"), "<?tws document.write('evil') ?>");
    writeFile(QStringLiteral("templates/support.js"), "var support = 1;\n");
    writeFile(QStringLiteral("templates/lib/player.js"), "var player = 2;\n");
    // Links that lead out of the template folder and out of the output folder.
    QVERIFY(QFile::link(path(QStringLiteral("outside/secret.txt")), path(QStringLiteral("templates/link.js"))));
    // Makes templates/linkdir/secret.txt a path without ".." that still ends in the outside
    // folder, so a check of the name's text alone does not catch it.
    QVERIFY(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("templates/linkdir"))));
    QVERIFY(QFile::link(path(QStringLiteral("outside/evil.twt")), path(QStringLiteral("templates/linked.twt"))));
    QVERIFY(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("output/out"))));
    QVERIFY(QFile::link(path(QStringLiteral("outside/secret.txt")), path(QStringLiteral("output/file-link"))));
    // The target does not exist and neither does its folder. QFile::exists follows links and
    // answers false for such a link, so the name looks free although writing to it would lead to
    // nowhere/file.
    QVERIFY(QFile::link(path(QStringLiteral("nowhere/file")), path(QStringLiteral("output/dangling"))));
}

void TestHtmlTemplateOutput::cleanup()
{
    // Must come before the reset below, whose destructor removes the folder. After a failure the
    // files stay and their place is printed.
    if (QTest::currentTestFailed()) {
        m_root->setAutoRemove(false);
        qInfo("files kept in %s", qPrintable(m_root->path()));
    }
    m_root.reset();
}

void TestHtmlTemplateOutput::writeFile(const QString& name, const QByteArray& content) const
{
    // Creates missing parent folders, so a name such as templates/lib/player.js needs no setup.
    // QVERIFY and QCOMPARE return from this helper only: the test is marked as failed, but the
    // caller goes on.
    QVERIFY(QDir().mkpath(QFileInfo(path(name)).absolutePath()));
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray TestHtmlTemplateOutput::readFile(const QString& name) const
{
    QFile file(path(name));
    // The marker keeps a missing file apart from an empty one, so comparing with the expected
    // bytes also proves that the file exists.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

int TestHtmlTemplateOutput::runTemplate(const QString& name, const QString& text, QString* error,
                                        const QString& outputFile, TwProgress* progress, int timeoutMs)
{
    // The name goes into a path as it is, and a file already there is overwritten. Pass plain
    // names only; a name with ".." would write the template elsewhere.
    writeFile(QStringLiteral("templates/") + name, text.toUtf8());
    HtmlTemplateJob job;
    job.kind = QStringLiteral("html5");
    job.templateName = name;
    job.templateFolder = path(QStringLiteral("templates"));
    job.outputFile = path(outputFile);
    job.timeoutMs = timeoutMs;
    return HtmlTemplateOutput::run(job, progress, error);
}

QStringList TestHtmlTemplateOutput::outsideFiles() const
{
    QStringList files;
    // Hidden entries and subfolders count too, so a dot file or a new folder left outside also
    // changes the list.
    QDirIterator it(path(QStringLiteral("outside")), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(path(QStringLiteral("outside"))).relativeFilePath(it.next());
    // The iterator promises no order; sorting makes the list comparable with a fixed one.
    files.sort();
    return files;
}

void TestHtmlTemplateOutput::plainOutput()
{
    // A support file the user changed stays as it is.
    writeFile(QStringLiteral("output/js/player.js"), "changed by the user");
    QString error;
    // The script adds support.js twice and data/notes.txt twice with different content, and copies
    // lib/player.js onto the file written above. None of these is an error: the run must return Ok
    // with an empty error text.
    const int result = runTemplate(QStringLiteral("page.twt"),
                                   QStringLiteral("<html>\r\n<p>caf\u00e9 <?tws document.write(document.encode('\u00e9')) ?>\r\n"
                                                  "<?tws document.addfile('support.js'); document.addfile('support.js');"
                                                  " document.addfile('lib/player.js', 'js/player.js');"
                                                  " document.createutf8file('data/notes.txt', '\u00e9\\n');"
                                                  " document.createfile('data/notes.txt', 'second'); ?>"),
                                   &error);
    QCOMPARE(result, int(HtmlTemplateOutput::Ok));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // UTF-8 with line feeds, whatever the template's line ends and the system's encoding.
    QCOMPARE(readFile(QStringLiteral("output/page.html")), QByteArray("<html>\n<p>caf\xc3\xa9 &#233;"));
    QCOMPARE(readFile(QStringLiteral("output/support.js")), QByteArray("var support = 1;\n"));
    QCOMPARE(readFile(QStringLiteral("output/js/player.js")), QByteArray("changed by the user"));
    // Listed twice, written once: the first.
    QCOMPARE(readFile(QStringLiteral("output/data/notes.txt")), QByteArray("\xc3\xa9\n"));
    // The links in the output folder lead here, so an ordinary run is checked for stray files as
    // well.
    QCOMPARE(outsideFiles(), QStringList({QStringLiteral("evil.twt"), QStringLiteral("secret.txt")}));
}

void TestHtmlTemplateOutput::packageReadByPython()
{
    const QString python = ToolTest::find(QStringLiteral("python3"));
    if (python.isEmpty())
        SKIP_WITHOUT_TOOL("python3 is not installed");

    QString error;
    // zipoutput names the entry that holds the page. The script then adds support.js twice and
    // creates a second index.html with the content x, to show that a name is packed once and that
    // the page keeps its own.
    const int result = runTemplate(
        QStringLiteral("package.twt"),
        QStringLiteral("<h1>caf\u00e9</h1>\n<?tws document.zipoutput('index.html'); document.addfile('support.js');"
                       " document.addfile('support.js'); document.addfile('lib/player.js', 'js/player.js');"
                       " document.createutf8file('data/n.txt', '\u00e9'); document.createfile('index.html', 'x'); ?>"),
        &error, QStringLiteral("output/vase.twpkg"));
    QCOMPARE(result, int(HtmlTemplateOutput::Ok));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The files belong in the package only, not beside it as in the plain output.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("output/support.js"))));

    QByteArray listing;
    // testzip reads every entry and compares its checksum; a failed assert ends Python with a code
    // other than 0, which the comparison below catches. json.dumps escapes letters outside ASCII,
    // so the listing does not depend on the console's encoding. Folder entries are left out.
    const QString script = QStringLiteral(
        "import json, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "print(json.dumps([[i.filename, z.read(i).decode('utf-8')] for i in z.infolist() if not i.is_dir()]))\n");
    QCOMPARE(ToolTest::run(python, {QStringLiteral("-c"), script, path(QStringLiteral("output/vase.twpkg"))}, QString(),
                           &listing),
             0);
    const QJsonArray entries = QJsonDocument::fromJson(listing).array();
    QStringList names;
    for (const QJsonValue& entry : entries)
        names << entry.toArray().at(0).toString();
    // infolist keeps repeated names, so a second support.js or index.html would show up here. The
    // order counts too: the page first, then the files in the order the script added them.
    QCOMPARE(names, QStringList({QStringLiteral("index.html"), QStringLiteral("support.js"),
                                 QStringLiteral("js/player.js"), QStringLiteral("data/n.txt")}));
    QCOMPARE(entries.at(0).toArray().at(1).toString(), QStringLiteral("<h1>caf\u00e9</h1>\n"));
    QCOMPARE(entries.at(2).toArray().at(1).toString(), QStringLiteral("var player = 2;\n"));
    QCOMPARE(entries.at(3).toArray().at(1).toString(), QStringLiteral("\u00e9"));
}

void TestHtmlTemplateOutput::escapesRefused_data()
{
    QTest::addColumn<QString>("script");  // OUTSIDE stands for the absolute path of the outside folder
    QTest::addColumn<bool>("package");

    QTest::newRow("written to an absolute path") << "document.createfile('OUTSIDE/x.txt', 'x')" << false;
    QTest::newRow("written up with ..") << "document.createfile('../outside/x.txt', 'x')" << false;
    // The first ".." only cancels a and the second leaves the output folder, so looking at the
    // start of the name is not enough.
    QTest::newRow("written up with .. after a folder") << "document.createfile('a/../../outside/x.txt', 'x')"
                                                       << false;
    // Four backslashes here are two in the script and one in the name it passes: ..\outside\x.txt.
    QTest::newRow("written up with backslashes") << "document.createfile('..\\\\outside\\\\x.txt', 'x')" << false;
    QTest::newRow("written to a drive letter") << "document.createfile('C:/x.txt', 'x')" << false;
    QTest::newRow("written through a linked folder") << "document.createfile('out/x.txt', 'x')" << false;
    // The link's target is an existing file, so a write through it would replace the content of
    // secret.txt without adding a name to the outside folder.
    QTest::newRow("written through a linked file") << "document.createfile('file-link', 'x')" << false;
    QTest::newRow("written through a dangling link") << "document.createfile('dangling', 'x')" << false;
    QTest::newRow("copied to an absolute path") << "document.addfile('support.js', 'OUTSIDE/s.js')" << false;
    QTest::newRow("copied up with ..") << "document.addfile('support.js', '../outside/s.js')" << false;
    QTest::newRow("read from an absolute path") << "document.addfile('OUTSIDE/secret.txt', 's.txt')" << false;
    QTest::newRow("read from above with ..") << "document.addfile('../outside/secret.txt', 's.txt')" << false;
    QTest::newRow("read through a linked file") << "document.addfile('link.js', 's.js')" << false;
    QTest::newRow("read through a linked folder") << "document.addfile('linkdir/secret.txt', 's.txt')" << false;
    // Leads nowhere outside, but a support file that cannot be found fails the whole run in the
    // same way.
    QTest::newRow("read a file that does not exist") << "document.addfile('missing.js')" << false;
    QTest::newRow("package entry with an absolute name")
        << "document.zipoutput('index.html'); document.createfile('/x.txt', 'x')" << true;
    QTest::newRow("package entry with ..")
        << "document.zipoutput('index.html'); document.createfile('../x.txt', 'x')" << true;
    QTest::newRow("package page named with ..") << "document.zipoutput('../index.html')" << true;
    QTest::newRow("package reading from above")
        << "document.zipoutput('index.html'); document.addfile('../outside/secret.txt')" << true;
    QTest::newRow("package reading through a link")
        << "document.zipoutput('index.html'); document.addfile('link.js')" << true;
}

void TestHtmlTemplateOutput::escapesRefused()
{
    QFETCH(QString, script);
    QFETCH(bool, package);

    // Done at run time because the temporary folder, and with it the absolute path, differs for
    // each row.
    script.replace(QLatin1String("OUTSIDE"), path(QStringLiteral("outside")));
    const QString outputFile = package ? QStringLiteral("output/vase.twpkg") : QStringLiteral("output/page.html");
    // A good support file before the bad one: nothing at all may be written.
    QString error;
    const int result = runTemplate(QStringLiteral("escape.twt"),
                                   QStringLiteral("page\n<?tws document.createfile('good.txt', 'g'); %1 ?>").arg(script),
                                   &error, outputFile);
    QCOMPARE(result, int(HtmlTemplateOutput::Failed));
    QVERIFY2(error.contains(QStringLiteral("escape.twt")), qPrintable(error));
    if (!script.startsWith(QLatin1String("document.zipoutput('..")))
        QVERIFY2(error.contains(QStringLiteral("Line 2: ")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(path(outputFile)));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("output/good.txt"))));
    QCOMPARE(outsideFiles(), QStringList({QStringLiteral("evil.twt"), QStringLiteral("secret.txt")}));
    // The list of names above would not notice an overwritten file, so the content is compared
    // too.
    QCOMPARE(readFile(QStringLiteral("outside/secret.txt")), QByteArray("secret"));
    // This is where ../x.txt lands when it is taken from the output folder.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("x.txt"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("nowhere"))));
}

void TestHtmlTemplateOutput::encodedNamesStayInside()
{
    // Names are used as they are: an encoded ".." is a folder name like any other.
    QString error;
    const int result = runTemplate(QStringLiteral("encoded.twt"),
                                   QStringLiteral("<?tws document.createfile('%2e%2e/x.txt', 'x');"
                                                  " document.createfile('./a/./b.txt', 'b'); ?>"),
                                   &error);
    QCOMPARE(result, int(HtmlTemplateOutput::Ok));
    // The folder is really called %2e%2e and lies inside output. A "." part, in contrast, is
    // dropped: ./a/./b.txt becomes a/b.txt.
    QCOMPARE(readFile(QStringLiteral("output/%2e%2e/x.txt")), QByteArray("x"));
    QCOMPARE(readFile(QStringLiteral("output/a/b.txt")), QByteArray("b"));
    QCOMPARE(outsideFiles(), QStringList({QStringLiteral("evil.twt"), QStringLiteral("secret.txt")}));
}

void TestHtmlTemplateOutput::templateNameMustBeAFileInTheFolder_data()
{
    QTest::addColumn<QString>("name");  // OUTSIDE as above

    QTest::newRow("absolute path") << "OUTSIDE/evil.twt";
    QTest::newRow("up with ..") << "../outside/evil.twt";
    // linkdir/evil.twt can be opened through the link, so this row does not fail merely because
    // the file is missing.
    QTest::newRow("subfolder") << "linkdir/evil.twt";
    QTest::newRow("backslash path") << "..\\outside\\evil.twt";
    // A plain name without any folder part; only following the link shows that the file lies
    // outside.
    QTest::newRow("link leading out") << "linked.twt";
    QTest::newRow("dot dot") << "..";
    // Joined to the template folder, an empty name would give the folder itself.
    QTest::newRow("empty") << "";
    QTest::newRow("missing") << "missing.twt";
}

void TestHtmlTemplateOutput::templateNameMustBeAFileInTheFolder()
{
    QFETCH(QString, name);
    name.replace(QLatin1String("OUTSIDE"), path(QStringLiteral("outside")));

    // Built by hand, not with runTemplate, which would write the template first: that would create
    // missing.twt and overwrite the outside evil.twt.
    HtmlTemplateJob job;
    job.templateName = name;
    job.templateFolder = path(QStringLiteral("templates"));
    job.outputFile = path(QStringLiteral("output/page.html"));
    QString error;
    QCOMPARE(HtmlTemplateOutput::run(job, nullptr, &error), int(HtmlTemplateOutput::Failed));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(job.outputFile));
}

void TestHtmlTemplateOutput::cancelWritesNoPage()
{
    writeFile(QStringLiteral("output/page.html"), "the page before");
    // Cancels at the first file added, so the run stops between a.txt and b.txt.
    CancellingProgress progress(1);
    QString error;
    const int result = runTemplate(QStringLiteral("cancel.twt"),
                                   QStringLiteral("new page\n<?tws document.createfile('a.txt', 'a');"
                                                  " document.createfile('b.txt', 'b'); ?>"),
                                   &error, QStringLiteral("output/page.html"), &progress);
    QCOMPARE(result, int(HtmlTemplateOutput::Cancelled));
    // An earlier page must survive a cancelled run unchanged, neither emptied nor replaced by "new
    // page".
    QCOMPARE(readFile(QStringLiteral("output/page.html")), QByteArray("the page before"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("output/b.txt"))));
}

void TestHtmlTemplateOutput::failedTemplateWritesNoPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // in the error

    QTest::newRow("does not parse") << "<p>\n<?tws var = ; ?>" << "line 2:\nTemplate script:\nException: SyntaxError";
    QTest::newRow("throws on the third line") << "<p>\n\n<?tws\nthrow 'broken';\n?>"
                                              << "line 4:\nTemplate script:\nException: broken\nin line\nthrow 'broken';";
    // Only the time limit ends this script. The text after "Exception: " is left open on purpose,
    // so the row does not depend on the engine's wording.
    QTest::newRow("loops") << "<p>\n<?tws for (;;) {} ?>" << "line 2:\nTemplate script:\nException: ";
}

void TestHtmlTemplateOutput::failedTemplateWritesNoPage()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    writeFile(QStringLiteral("output/page.html"), "the page before");
    QString error;
    // 300 ms instead of the default 5000 keeps the endless loop short; the other two rows run
    // under the same limit.
    const int result = runTemplate(QStringLiteral("broken.twt"), text, &error, QStringLiteral("output/page.html"),
                                   nullptr, 300);
    QCOMPARE(result, int(HtmlTemplateOutput::Failed));
    QVERIFY2(error.startsWith(QStringLiteral("Error in the output template broken.twt, ")), qPrintable(error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    QCOMPARE(readFile(QStringLiteral("output/page.html")), QByteArray("the page before"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHtmlTemplateOutput)
#include "tst_htmltemplateoutput.moc"
