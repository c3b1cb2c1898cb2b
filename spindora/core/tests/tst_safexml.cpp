// Reading and writing XML documents that come from someone else: the limits and refusals of the
// scan before parsing, the decoding (the same as the DOM parser's), characters XML cannot hold,
// and the cleaning before a write, checked with an XML reader we did not write (Python's expat).
#include "spindora/core/TwSafeXml.h"
#include "ToolTestSupport.h"

#include <QDomDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

TwSafeXml::Limits limits(qint64 size, qint64 nodes, int depth)
{
    TwSafeXml::Limits result;
    result.maximumSize = size;
    result.maximumNodes = nodes;
    result.maximumDepth = depth;
    return result;
}

const TwSafeXml::Limits roomy = limits(1 << 20, 1 << 20, 64);

// Expat, without namespaces: exit code 0 when the file is well-formed XML.
const char* const expatScript = "import sys, xml.parsers.expat\n"
                                "p = xml.parsers.expat.ParserCreate()\n"
                                "p.ParseFile(open(sys.argv[1], 'rb'))\n";

bool havePython()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

QString nested(int depth)
{
    return QStringLiteral("<d>").repeated(depth) + QStringLiteral("</d>").repeated(depth);
}

} // namespace

class TestSafeXml : public QObject {
    Q_OBJECT

private slots:
    void checkLimits_data();
    void checkLimits();
    void refusedConstructs_data();
    void refusedConstructs();
    void writtenLengthIsAnUpperBound_data();
    void writtenLengthIsAnUpperBound();
    void decodesAsTheDomParser_data();
    void decodesAsTheDomParser();
    void invalidCharacters_data();
    void invalidCharacters();
    void readDropsInvalidCharacters();
    void oversizedInputIsRefused();
    void cleanedDocumentsAreWellFormed();
    void cleaningDeepTreesCostsNoStack();
};

void TestSafeXml::checkLimits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("maximumSize");
    QTest::addColumn<qint64>("maximumNodes");
    QTest::addColumn<int>("maximumDepth");
    QTest::addColumn<bool>("accepted");

    // a, its attribute, a text, a comment, a processing instruction: five nodes.
    const QString five = QStringLiteral("<a x='1'>t<!--c--><?p d?></a>");
    QTest::newRow("nodes at the limit") << five << qint64(1000) << qint64(5) << 4 << true;
    QTest::newRow("nodes one over") << five << qint64(1000) << qint64(4) << 4 << false;
    QTest::newRow("white space between elements is no node")
        << QStringLiteral("<a>\n  <b/>\n  <c/>\n</a>") << qint64(1000) << qint64(3) << 4 << true;
    QTest::newRow("CDATA of white space is a node")
        << QStringLiteral("<a><![CDATA[  ]]></a>") << qint64(1000) << qint64(1) << 4 << false;
    QTest::newRow("depth at the limit") << nested(5) << qint64(1000) << qint64(100) << 5 << true;
    QTest::newRow("depth one over") << nested(6) << qint64(1000) << qint64(100) << 5 << false;
    // Written back, each of 20 levels gets its own indented lines: far longer than the file.
    const QString deep = nested(20);
    QTest::newRow("indentation within the size") << deep << qint64(1000) << qint64(100) << 64 << true;
    QTest::newRow("indentation beyond the size") << deep << qint64(800) << qint64(100) << 64 << false;
    QTest::newRow("longer than the size") << QStringLiteral("<a>%1</a>").arg(QString(100, QLatin1Char('x')))
                                          << qint64(100) << qint64(100) << 4 << false;
}

void TestSafeXml::checkLimits()
{
    QFETCH(QString, text);
    QFETCH(qint64, maximumSize);
    QFETCH(qint64, maximumNodes);
    QFETCH(int, maximumDepth);
    QFETCH(bool, accepted);

    TwSafeXml::Error error;
    const TwSafeXml::Limits bounds = limits(maximumSize, maximumNodes, maximumDepth);
    QCOMPARE(TwSafeXml::check(text, bounds, &error), accepted);
    QCOMPARE(error.message.isEmpty(), accepted);
    QDomDocument document;
    QCOMPARE(TwSafeXml::read(text, bounds, &document, &error), accepted);
    QCOMPARE(document.isNull(), !accepted);
}

void TestSafeXml::refusedConstructs_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("internal entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>");
    QTest::newRow("doctype without entities") << QByteArray("<!DOCTYPE r><r/>");
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>");
    QTest::newRow("external subset") << QByteArray("<!DOCTYPE r SYSTEM \"http://example.com/r.dtd\"><r/>");
    QTest::newRow("parameter entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><r>&e;</r>");
    QByteArray laughs = "<!DOCTYPE r [<!ENTITY % l0 \"lol\">";
    for (int i = 1; i < 12; ++i) {
        const QString references = QStringLiteral("%l%1;").arg(i - 1).repeated(10);
        laughs += QStringLiteral("<!ENTITY % l%1 \"%2\">").arg(i).arg(references).toLatin1();
    }
    QTest::newRow("parameter entities that would expand in the subset") << laughs + "%l11;]><r/>";
    QTest::newRow("entity not declared") << QByteArray("<r>&nbsp;</r>");
    QTest::newRow("reference to NUL") << QByteArray("<r>a&#0;b</r>");
    QTest::newRow("reference to U+FFFE in an attribute") << QByteArray("<r a='&#xFFFE;'/>");
    QTest::newRow("not well-formed") << QByteArray("<r><a></r>");
    QTest::newRow("two document elements") << QByteArray("<r/><s/>");
    QTest::newRow("empty") << QByteArray();
}

void TestSafeXml::refusedConstructs()
{
    QFETCH(QByteArray, text);

    QDomDocument document;
    document.setContent(QStringLiteral("<kept/>"));
    TwSafeXml::Error error;
    QVERIFY(!TwSafeXml::read(text, roomy, &document, &error));
    QVERIFY(!error.message.isEmpty());
    QCOMPARE(document.documentElement().tagName(), QStringLiteral("kept"));
}

void TestSafeXml::writtenLengthIsAnUpperBound_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("indented project") << QStringLiteral(
        "<?xml version='1.0' encoding='utf-8'?>\n<!-- c -->\n<rotavueconfig>\n  <object>\n    <input>\n"
        "      <columns>12</columns>\n    </input>\n    <userdata/>\n  </object>\n</rotavueconfig>\n");
    QTest::newRow("one line") << QStringLiteral("<a><b><c>x</c><d/></b><?p x?><!--y--></a>");
    QTest::newRow("deep") << nested(40);
    QTest::newRow("attributes that get escaped")
        << QStringLiteral("<a x='say \"hi\" &gt; &amp;' y=\"&#9;&#10;&#13;\" z='>'/>");
    QTest::newRow("carriage returns") << QStringLiteral("<a>one\r\ntwo\rthree</a>");
    QTest::newRow("end of CDATA in text") << QStringLiteral("<a>x]]&gt;y]]&gt;</a>");
    QTest::newRow("CDATA and mixed content")
        << QStringLiteral("<a>t<![CDATA[ <raw> ]]>u<b> </b>v<c>w</c></a>");
}

void TestSafeXml::writtenLengthIsAnUpperBound()
{
    QFETCH(QString, text);

    TwSafeXml::ReadInfo info;
    QDomDocument document;
    TwSafeXml::Error error;
    QVERIFY2(TwSafeXml::read(text, roomy, &document, &error, &info), qPrintable(error.message));
    const QString written = document.toString(2);
    QVERIFY2(written.size() <= info.writtenLength,
             qPrintable(QStringLiteral("%1 > %2:\n%3").arg(written.size()).arg(info.writtenLength).arg(written)));
}

void TestSafeXml::decodesAsTheDomParser_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QString text = QStringLiteral("<r>Gr\u00fc\u00dfe \u20ac \U0001F600</r>");
    QByteArray utf16le;
    QByteArray utf16be;
    for (const QChar c : text) {
        utf16le += char(c.unicode() & 0xff);
        utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xff);
    }
    QTest::newRow("UTF-8 without declaration") << text.toUtf8();
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbf") + text.toUtf8();
    QTest::newRow("UTF-16LE with a byte-order mark") << QByteArray("\xff\xfe") + utf16le;
    QTest::newRow("UTF-16BE with a byte-order mark") << QByteArray("\xfe\xff") + utf16be;
    QByteArray declared;
    for (const char c : QByteArray("<?xml version='1.0' encoding='UTF-16'?>"))
        declared += QByteArray(1, c) + '\0';
    QTest::newRow("UTF-16LE without a mark") << declared + utf16le;
    QTest::newRow("Latin-1 declared")
        << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><r>Gr\xfc\xdf" "e</r>");
    QTest::newRow("windows-1252 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80 \xe9</r>");
    QTest::newRow("UTF-8 declared in lower case")
        << QByteArray("<?xml version='1.0' encoding='utf-8'?>") + text.toUtf8();
    QTest::newRow("bytes that are not UTF-8") << QByteArray("<r>Gr\xfc\xdf" "e \xff</r>");
}

void TestSafeXml::decodesAsTheDomParser()
{
    QFETCH(QByteArray, bytes);

    QDomDocument expected;
    QVERIFY(expected.setContent(bytes));
    QDomDocument document;
    TwSafeXml::Error error;
    QVERIFY2(TwSafeXml::read(bytes, roomy, &document, &error), qPrintable(error.message));
    QCOMPARE(document.documentElement().text(), expected.documentElement().text());
}

void TestSafeXml::invalidCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("safe");
    QTest::addColumn<int>("dropped");

    const QChar high(ushort(0xD83D));
    const QChar low(ushort(0xDE00));
    const QString clean = QStringLiteral("a\tb\nc\rd \u00e9\uFFFD");
    QTest::newRow("clean") << clean << clean << 0;
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3) << QStringLiteral("ab") << 1;
    QTest::newRow("control characters")
        << QStringLiteral("\x01x\x0b\x0cy\x1f\x7f") << QStringLiteral("xy\x7f") << 4;
    QTest::newRow("non-characters") << QStringLiteral("a\uFFFEb\uFFFF") << QStringLiteral("ab") << 2;
    QTest::newRow("pair kept") << QString(high) + low << QString(high) + low << 0;
    QTest::newRow("lone high surrogate")
        << QStringLiteral("a") + high + QStringLiteral("b") << QStringLiteral("ab") << 1;
    QTest::newRow("lone low surrogate") << QString(low) + QStringLiteral("b") << QStringLiteral("b") << 1;
    QTest::newRow("swapped pair") << QString(low) + high << QString() << 2;
}

void TestSafeXml::invalidCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, safe);
    QFETCH(int, dropped);

    int count = -1;
    QCOMPARE(TwSafeXml::withoutInvalidCharacters(text, &count), safe);
    QCOMPARE(count, dropped);
}

void TestSafeXml::readDropsInvalidCharacters()
{
    // Older writers stored such characters as they were; the file still loads, without them.
    static const char raw[] = "<r a='x\x01y'>one\0two\x0b<!--c\x02-->three</r>";
    const QByteArray bytes(raw, sizeof raw - 1);
    QDomDocument document;
    TwSafeXml::Error error;
    TwSafeXml::ReadInfo info;
    QVERIFY2(TwSafeXml::read(bytes, roomy, &document, &error, &info), qPrintable(error.message));
    QCOMPARE(info.droppedCharacters, 4);
    QCOMPARE(document.documentElement().text(), QStringLiteral("onetwothree"));
    QCOMPARE(document.documentElement().attribute(QStringLiteral("a")), QStringLiteral("xy"));
    QVERIFY(TwSafeXml::checkWellFormed(document.toString(2), &error));
}

void TestSafeXml::oversizedInputIsRefused()
{
    TwSafeXml::Error error;
    QDomDocument document;
    const TwSafeXml::Limits small = limits(64, 100, 8);
    QVERIFY(!TwSafeXml::read(QByteArray("<r>") + QByteArray(58, 'x') + "</r>", small, &document, &error));
    QVERIFY(!error.message.isEmpty());
    QVERIFY(!TwSafeXml::read(QStringLiteral("<r>%1</r>").arg(QString(58, QLatin1Char('x'))), small, &document,
                             &error));
    QVERIFY(document.isNull());
}

void TestSafeXml::cleanedDocumentsAreWellFormed()
{
    // What code may put into a document past the configuration nodes' setters.
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version='1.0' encoding='UTF-8'")));
    QDomElement root = document.createElement(QStringLiteral("rotavueconfig"));
    document.appendChild(root);
    root.setAttribute(QStringLiteral("note"), QString::fromLatin1("a\x01" "b\"<>&\t", 8));
    QDomElement title = document.createElement(QStringLiteral("title"));
    title.appendChild(document.createTextNode(QString::fromLatin1("Tea\0pot \x1b[1m", 12)));
    root.appendChild(title);
    root.appendChild(document.createCDATASection(QStringLiteral("raw ]]> end")));
    root.appendChild(document.createCDATASection(QString::fromLatin1("plain\x02", 6)));
    root.appendChild(document.createComment(QStringLiteral("a -- b ---")));
    root.appendChild(document.createProcessingInstruction(QStringLiteral("app"), QStringLiteral("x ?> y")));
    QDomElement high = document.createElement(QStringLiteral("surrogate"));
    high.appendChild(document.createTextNode(QStringLiteral("x") + QChar(ushort(0xD800))));
    root.appendChild(high);

    TwSafeXml::Error error;
    QVERIFY(!TwSafeXml::checkWellFormed(document.toString(2), &error));
    QVERIFY(TwSafeXml::cleanDocument(document) >= 7);
    const QString text = document.toString(2);
    QVERIFY2(TwSafeXml::checkWellFormed(text, &error), qPrintable(error.message + QLatin1Char('\n') + text));
    QCOMPARE(TwSafeXml::cleanDocument(document), 0);

    // What could be kept, was.
    QDomDocument back;
    QVERIFY(back.setContent(text));
    const QDomElement top = back.documentElement();
    QCOMPARE(top.attribute(QStringLiteral("note")), QStringLiteral("ab\"<>&\t"));
    QCOMPARE(top.firstChildElement(QStringLiteral("title")).text(), QStringLiteral("Teapot [1m"));
    QVERIFY(text.contains(QLatin1String("raw ]]&gt; end")));
    QVERIFY(text.contains(QLatin1String("<![CDATA[plain]]>")));

    if (!havePython())
        QSKIP("python3 is not installed: the check with expat is skipped");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cleaned.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    QCOMPARE(ToolTest::run(QStringLiteral("python3"), {QStringLiteral("-c"), QLatin1String(expatScript), path}), 0);
}

void TestSafeXml::cleaningDeepTreesCostsNoStack()
{
    QDomDocument document;
    QDomNode parent = document.appendChild(document.createElement(QStringLiteral("r")));
    for (int i = 0; i < 3000; ++i) {
        QDomElement child = document.createElement(QStringLiteral("d"));
        child.appendChild(document.createTextNode(QString::fromLatin1("x\0", 2)));
        parent = parent.appendChild(child);
    }
    QCOMPARE(TwSafeXml::cleanDocument(document), 3000);
    QCOMPARE(TwSafeXml::cleanDocument(parent), 0);
    QCOMPARE(parent.firstChild().nodeValue(), QStringLiteral("x"));
    // Free the chain from the bottom, so that the test does not measure the DOM's own recursion.
    while (parent.parentNode().isElement() && parent.parentNode() != document.documentElement()) {
        QDomNode up = parent.parentNode();
        up.removeChild(parent);
        parent = up;
    }
}

QTEST_GUILESS_MAIN(TestSafeXml)
#include "tst_safexml.moc"
