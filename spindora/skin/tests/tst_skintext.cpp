// The text helpers of the skin writers: shortening for display, HTML/XML and JavaScript escaping,
// tag removal and indentation.
#include "spindora/skin/SkinTextHelpers.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>
#include <QtTest>

// Checks the skin writers' text helpers against literal expected results, mostly through tables.
// QtTest runs each private slot as a test, and a slot whose name ends in _data runs first and
// fills the rows for the slot it is named after. That slot then runs once per row and fetches its
// columns by name and type, so both must match the addColumn calls. Width-based eliding and
// indentation have no table and make their calls directly.
class TestSkinText : public QObject {
    Q_OBJECT
private slots:
    void elide_data();
    void elide();
    void elideToWidth();
    void htmlEscapeTable_data();
    void htmlEscapeTable();
    void htmlEscapeGivesXml_data();
    void htmlEscapeGivesXml();
    void escapeJavaScriptTable_data();
    void escapeJavaScriptTable();
    void removeTagsTable_data();
    void removeTagsTable();
    void indent();
};

void TestSkinText::elide_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");
    // The three dots count towards the length: 15 leaves a head of 12, "Hello wonder", which is
    // cut back to its last blank at index 5. Without a blank the whole head stays, so 10 gives
    // seven letters and the dots.
    QTest::newRow("cut at the last blank") << "Hello wonderful world" << 15 << "Hello...";
    QTest::newRow("no blank") << "abcdefghijklmnop" << 10 << "abcdefg...";
    QTest::newRow("exactly the length") << "abcdefghij" << 10 << "abcdefghij";
    QTest::newRow("shorter") << "abc" << 10 << "abc";
    // The head is " bcde", and cutting at its blank at index 0 would leave nothing but the dots.
    QTest::newRow("blank at the start does not count") << " bcdefghijk" << 8 << " bcde...";
    QTest::newRow("blank after the head is ignored") << "abcdefg hijk" << 10 << "abcdefg...";
    // Below three the result is longer than maxLength, because the dots are never shortened. Only
    // empty text stays empty at length 0.
    QTest::newRow("tiny length") << "abcdef" << 2 << "...";
    QTest::newRow("zero length") << "abc" << 0 << "...";
    QTest::newRow("empty") << "" << 0 << "";
}

void TestSkinText::elide()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);
    QCOMPARE(elideText(text, maxLength), expected);
}

void TestSkinText::elideToWidth()
{
    QImage canvas(10, 10, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    painter.setFont(QFont(QStringLiteral("Sans"), 12));
    // Limits are measured with the painter's own font, so the expected cuts don't depend on which
    // font "Sans" resolves to.
    const QFontMetrics metrics = painter.fontMetrics();

    QString text = QStringLiteral("Hello world");
    elideTextToWidth(text, metrics.horizontalAdvance(text), &painter);
    QCOMPARE(text, QStringLiteral("Hello world"));

    text = QStringLiteral("Hello world");
    // The helper edits text in place, hence the reset before each call. This limit is exactly the
    // width of the expected result, so a width equal to the limit must count as fitting.
    elideTextToWidth(text, metrics.horizontalAdvance(QStringLiteral("Hello...")), &painter);
    QCOMPARE(text, QStringLiteral("Hello..."));

    text = QStringLiteral("Hello world");
    elideTextToWidth(text, 0, &painter);
    QCOMPARE(text, QStringLiteral("..."));

    text = QString();
    elideTextToWidth(text, 0, &painter);
    QCOMPARE(text, QString());

    // Without a painter there is nothing to measure with, and the text stays whole even at width
    // 0.
    text = QStringLiteral("Hello world");
    elideTextToWidth(text, 0, nullptr);
    QCOMPARE(text, QStringLiteral("Hello world"));
}

void TestSkinText::htmlEscapeTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("markup") << "a<b & \"c\"" << "a&lt;b &amp; &quot;c&quot;";
    QTest::newRow("apostrophe and greater") << "it's > 1" << "it&#39;s &gt; 1";
    QTest::newRow("latin-1") << QStringLiteral("é") << "&#233;";
    QTest::newRow("euro") << QStringLiteral("€") << "&#8364;";
    QTest::newRow("DEL stays") << QString(QChar(127)) << QString(QChar(127));
    // The surrogate pair D83D DE00 is joined into one code point: 0x10000 + 0x3D * 1024 + 0x200 =
    // 128512. Half a pair has no code point of its own and becomes 65533, the replacement
    // character.
    QTest::newRow("emoji is one reference") << QStringLiteral("a😀b") << "a&#128512;b";
    QTest::newRow("two emoji") << QStringLiteral("😀😀") << "&#128512;&#128512;";
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + "x" << "&#65533;x";
    QTest::newRow("lone low surrogate") << QString(QChar(0xDE00)) << "&#65533;";
    QTest::newRow("empty") << "" << "";
}

void TestSkinText::htmlEscapeTable()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(htmlEscape(text), expected);
    // Both functions share one table, so a change to the output of either must be made in both.
    QCOMPARE(escapeXml(text), expected);
}

void TestSkinText::htmlEscapeGivesXml_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << "a<b & \"c\" 'd'";
    QTest::newRow("umlauts") << QStringLiteral("Grüße");
    QTest::newRow("emoji") << QStringLiteral("Play 😀 ▶ 𝄞");
}

// What htmlEscape gives stands in an attribute that an XML reader takes, and reads back as the
// original text.
void TestSkinText::htmlEscapeGivesXml()
{
    QFETCH(QString, text);
    // The value sits between double quotes, so an unescaped quote in the text would end the
    // attribute early. Lone surrogates can't be among these rows, since they come back as the
    // replacement character.
    QXmlStreamReader xml(QStringLiteral("<a v=\"%1\"/>").arg(htmlEscape(text)));
    QVERIFY(xml.readNextStartElement());
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(xml.attributes().value(QLatin1String("v")).toString(), text);
}

void TestSkinText::escapeJavaScriptTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("line break, slash, euro") << QStringLiteral("a\nb/c€") << QByteArray("a\\nb\\/c\\u20ac");
    QTest::newRow("latin-1") << QStringLiteral("é") << QByteArray("\\xe9");
    QTest::newRow("tab, return, quote, backslash") << QStringLiteral("\t\r\"\\") << QByteArray("\\t\\r\\\"\\\\");
    QTest::newRow("single quote stays") << "it's" << QByteArray("it's");
    QTest::newRow("control") << QString(QChar(1)) + QChar(31) << QByteArray("\\x01\\x1f");
    // Two-digit escapes cover 128 to 255, and four-digit ones start at 256. Code 127 is copied as
    // a raw byte.
    QTest::newRow("127 copied, 128 escaped") << QString(QChar(127)) + QChar(128) << QByteArray("\x7f\\x80");
    QTest::newRow("255 and 256") << QString(QChar(255)) + QChar(256) << QByteArray("\\xff\\u0100");
    // Unlike the HTML escaping, each half of a surrogate pair gets its own escape, as JavaScript
    // strings are made of UTF-16 units.
    QTest::newRow("emoji per UTF-16 unit") << QStringLiteral("😀") << QByteArray("\\ud83d\\ude00");
    QTest::newRow("empty") << "" << QByteArray();
}

void TestSkinText::escapeJavaScriptTable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(escapeJavaScript(text), expected);
}

void TestSkinText::removeTagsTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bold") << "a<b>bold</b>c" << "aboldc";
    // At least one character must stand between the angle brackets for anything to be removed; a
    // line break is enough.
    QTest::newRow("empty tag stays") << "<>" << "<>";
    QTest::newRow("lone less-than at the end") << "a<" << "a<";
    QTest::newRow("unclosed tag stays") << "a<b c" << "a<b c";
    QTest::newRow("attributes") << "<a href=\"x\">link</a>" << "link";
    QTest::newRow("tag over a line break") << "x<br\n/>y" << "xy";
    QTest::newRow("line break right after <") << "x<\nb>y" << "xy";
}

void TestSkinText::removeTagsTable()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(removeTags(text), expected);
    QCOMPARE(removeHtmlTags(text), expected);
}

void TestSkinText::indent()
{
    QCOMPARE(indentLines({}), QStringList());
    // An empty line gets a tab too, and a tab already there is kept behind the new one.
    QCOMPARE(indentLines({QStringLiteral("a"), QString(), QStringLiteral("\tb")}),
             QStringList({QStringLiteral("\ta"), QStringLiteral("\t"), QStringLiteral("\t\tb")}));
}

// Font metrics in elideToWidth need a GUI application object, which this macro creates when the
// test is built with Qt Gui.
QTEST_MAIN(TestSkinText)
#include "tst_skintext.moc"
