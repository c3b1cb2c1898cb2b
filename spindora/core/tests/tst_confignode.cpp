// The settings node over one XML element: reading, the text forms it writes, and the enumeration
// tables. The whole program runs under a German locale, where a locale-dependent number format
// would write "0,4" instead of "0.4".
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/TwConfigNode.h"

#include <QDomDocument>
#include <QDomElement>
#include <QLocale>
#include <QTranslator>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <memory>

namespace {

// A document whose document element is the node under test.
struct Fixture {
    // The node wraps an element of this document. Members are destroyed in reverse order, so the
    // node goes before the document it works on.
    QDomDocument document;
    std::unique_ptr<TwConfigNode> node;

    // Parses the XML and binds the node to the document element. A failing QTest macro only
    // returns from the function it stands in, so inside a constructor it would not stop the test;
    // qFatal() ends the program instead.
    explicit Fixture(const QString& xml)
    {
        QString error;
        if (!document.setContent(xml, &error))
            qFatal("test document does not parse: %s", qPrintable(error));
        // Needs the parse above to have succeeded: before that, documentElement() is a null
        // element and there would be nothing to read or write.
        node = std::make_unique<TwConfigNode>(document.documentElement());
    }
    // The element as compact text, for exact comparisons.
    QString text() const { return document.toString(-1).trimmed(); }
};

// Labels come back as "context|source", which shows the translation context each label asked for.
class ContextTranslator : public QTranslator {
public:
    // The base class reports itself empty while no translation file is loaded, and none is loaded
    // here. An installed translator that counts as empty is not announced as a language change.
    bool isEmpty() const override { return false; }
    // Disambiguation and plural count are ignored. Context "GuideUnit" with source "Percent" gives
    // "GuideUnit|Percent", so a label looked up in the wrong context shows up as a wrong prefix.
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }
};

// Converts a byte-array keyword table so that it can be compared like the QString ones. The values
// stay the map keys, so the ascending order is kept.
QMap<int, QString> asStrings(const QMap<int, QByteArray>& map)
{
    QMap<int, QString> result;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        result.insert(it.key(), QString::fromLatin1(it.value()));
    return result;
}

// Keyword and label tables by the name the program knows them by.
QMap<int, QString> keywordTable(const QString& name)
{
    // The names match the "table" column of the enumeration tests. The map is copied at the time
    // of the call, so initProjectEnumTables() must have run before.
    if (name == QLatin1String("inputType"))
        return inputTypeKeys;
    if (name == QLatin1String("controlType"))
        return controlTypeKeys;
    if (name == QLatin1String("autoPlay"))
        return autoPlayKeys;
    if (name == QLatin1String("hotspotItemType"))
        return hotspotItemTypeKeys;
    if (name == QLatin1String("scaling"))
        return scalingKeys;
    if (name == QLatin1String("imageScaling"))
        return imageScalingKeys;
    // The one keyword table held as byte arrays, hence the conversion.
    if (name == QLatin1String("viewMode"))
        return asStrings(viewModeKeys);
    if (name == QLatin1String("guideUnit"))
        return guideUnitKeys;
    // An unknown name is a typing error in the test data. Ending the program keeps it from passing
    // as an empty table.
    qFatal("no table %s", qPrintable(name));
    return {};
}

// Counterpart of keywordTable() with the same set of names. A new table needs a branch in both
// functions, as the enumeration tests look up each name in both.
QMap<int, QString> labelTable(const QString& name)
{
    if (name == QLatin1String("inputType"))
        return inputTypeLabels;
    if (name == QLatin1String("controlType"))
        return controlTypeLabels;
    if (name == QLatin1String("autoPlay"))
        return autoPlayLabels;
    if (name == QLatin1String("hotspotItemType"))
        return hotspotItemTypeLabels;
    if (name == QLatin1String("scaling"))
        return scalingLabels;
    if (name == QLatin1String("imageScaling"))
        return imageScalingLabels;
    if (name == QLatin1String("viewMode"))
        return viewModeLabels;
    if (name == QLatin1String("guideUnit"))
        return guideUnitLabels;
    qFatal("no table %s", qPrintable(name));
    return {};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration; a slot ending in _data fills
// the rows for the slot it is named after. Each test builds its own document, so what the tests
// share is process-wide: the locale, the enumeration tables, the installed translators and the
// toolkit's invalid data policy. A test that changes one of these has to restore it before its
// first check, because a failed check returns at once.
class TestConfigNode : public QObject {
    Q_OBJECT

private slots:
    // Qt Test knows this name and runs it once before the first test, which is what puts the
    // locale and the tables in place for all of them.
    void initTestCase();

    void getString_data();
    void getString();
    void getInt_data();
    void getInt();
    void getDouble_data();
    void getDouble();
    void getColor_data();
    void getColor();
    void getDate_data();
    void getDate();
    void gettersCreateNothing();

    void setString_data();
    void setString();
    void savedTextReloads_data();
    void savedTextReloads();
    void writtenText_data();
    void writtenText();
    void stringList_data();
    void stringList();
    void variantMap();
    void childNode();
    void removeAndAppend();
    void valueByScript();

    void enumRoundTrip_data();
    void enumRoundTrip();
    void enumReading_data();
    void enumReading();
    void enumTablesAreComplete_data();
    void enumTablesAreComplete();
    void enumLabelsAreTranslated();
};

void TestConfigNode::initTestCase()
{
    // Replaces the locale that a default-constructed QLocale stands for. Code that formats or
    // parses through QLocale() now uses a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The C library's locale too, so that strtod- or printf-style number handling would fail here.
    const char* cLocale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale() returns null when the system lacks the locale. That is only a warning, so the
    // tests still run there, with the C library's number handling left unchecked.
    if (!cLocale)
        qWarning("de_DE.UTF-8 is not installed: only the toolkit's default locale is German");
    // Proves that the German default is in force. Without it, the number tests could pass without
    // having tested any locale dependence.
    QCOMPARE(QLocale().toString(0.5), QStringLiteral("0,5"));
    // The enumeration tests read these global tables. No translator is installed at this point, so
    // the labels are the English source texts the rows expect.
    initProjectEnumTables();
}

// "default" is both the fallback handed to getString() and the mark for a missing element in the
// expected column, so no row may use it as real text.
void TestConfigNode::getString_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing element gives the default") << "<n><other>x</other></n>" << "title" << "default";
    // Present but empty differs from missing: the fallback is not used here, while the number,
    // colour and date getters do fall back on an empty element.
    QTest::newRow("empty element gives empty text") << "<n><title/></n>" << "title" << "";
    QTest::newRow("plain text") << "<n><title>Vase</title></n>" << "title" << "Vase";
    QTest::newRow("first of two elements") << "<n><title>a</title><title>b</title></n>" << "title" << "a";
    QTest::newRow("text and CDATA concatenated") << "<n><title>a<![CDATA[<b>]]>c</title></n>" << "title" << "a<b>c";
    QTest::newRow("text of nested elements") << "<n><title>a<i>b</i>c</title></n>" << "title" << "abc";
    QTest::newRow("comments are not text") << "<n><title>a<!--x-->b</title></n>" << "title" << "ab";
    QTest::newRow("key is case-sensitive") << "<n><Title>a</Title></n>" << "title" << "default";
    QTest::newRow("grandchildren are not settings") << "<n><a><title>x</title></a></n>" << "title" << "default";
    QTest::newRow("non-ASCII text") << QString::fromUtf8("<n><title>Größe €</title></n>") << "title"
                                    << QString::fromUtf8("Größe €");
}

void TestConfigNode::getString()
{
    QFETCH(QString, xml);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    Fixture f(xml);
    QCOMPARE(f.node->getString(key.toLatin1(), QStringLiteral("default")), expected);
    // value() takes no fallback, so a missing element reads as an empty string. QCOMPARE treats
    // null and empty strings as equal.
    QCOMPARE(f.node->value(key), expected == QLatin1String("default") ? QString() : expected);
}

// Two kinds of failure are kept apart: a missing or empty element gives the fallback 5, while text
// that is present but not a valid int gives 0.
void TestConfigNode::getInt_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("expected");

    QTest::newRow("missing") << "<n/>" << 5;
    QTest::newRow("empty element") << "<n><v/></n>" << 5;
    QTest::newRow("positive") << "<n><v>12</v></n>" << 12;
    QTest::newRow("negative") << "<n><v>-3</v></n>" << -3;
    QTest::newRow("surrounding blanks") << "<n><v> 7 </v></n>" << 7;
    QTest::newRow("not a number") << "<n><v>abc</v></n>" << 0;
    // The text has to be an integer as a whole; it is not cut down to 1.
    QTest::newRow("real number") << "<n><v>1.5</v></n>" << 0;
    QTest::newRow("hexadecimal") << "<n><v>0x10</v></n>" << 0;
    // Above the int maximum of 2147483647 the result is 0, neither a wrapped nor a clamped number.
    QTest::newRow("too large for int") << "<n><v>99999999999</v></n>" << 0;
    // 2147483648 does not fit an int, so its negation would have a wider type. The row needs
    // exactly the int that the column was declared with.
    QTest::newRow("int minimum") << "<n><v>-2147483648</v></n>" << int(-2147483647 - 1);
}

void TestConfigNode::getInt()
{
    QFETCH(QString, xml);
    QFETCH(int, expected);
    Fixture f(xml);
    QCOMPARE(f.node->getInt("v", 5), expected);
}

// Same split as for integers: missing or empty gives 2.5, unusable text gives 0. The fallback is
// not 0, so the two cases cannot be confused.
void TestConfigNode::getDouble_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<double>("expected");

    QTest::newRow("missing") << "<n/>" << 2.5;
    QTest::newRow("empty element") << "<n><v></v></n>" << 2.5;
    QTest::newRow("decimal point") << "<n><v>0.4</v></n>" << 0.4;
    QTest::newRow("exponent") << "<n><v>1e-07</v></n>" << 1e-7;
    QTest::newRow("integer") << "<n><v>60</v></n>" << 60.0;
    QTest::newRow("negative") << "<n><v>-1.25</v></n>" << -1.25;
    QTest::newRow("decimal comma is not a number") << "<n><v>0,4</v></n>" << 0.0;
    QTest::newRow("text") << "<n><v>abc</v></n>" << 0.0;
    QTest::newRow("not a number") << "<n><v>nan</v></n>" << 0.0;
    QTest::newRow("infinity") << "<n><v>inf</v></n>" << 0.0;
    QTest::newRow("out of range") << "<n><v>1e999</v></n>" << 0.0;
}

void TestConfigNode::getDouble()
{
    QFETCH(QString, xml);
    QFETCH(double, expected);
    Fixture f(xml);
    const double value = f.node->getDouble("v", 2.5);
    // Checked ahead of the comparison, so that a NaN or an infinity is reported as just that.
    QVERIFY(std::isfinite(value));
    // QCOMPARE allows doubles a tiny relative difference, but against an expected 0 only an exact
    // 0 passes.
    QCOMPARE(value, expected);
}

// The stored form is a colour name, optionally followed by a comma and a decimal alpha. A bad
// alpha still leaves a valid colour, while a bad name makes the whole result invalid.
void TestConfigNode::getColor_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QColor>("expected");

    // Must stay equal to the fallback that getColor() passes. Its alpha of 4 shows that the
    // fallback comes back with its transparency.
    const QColor fallback(1, 2, 3, 4);
    QTest::newRow("missing") << "<n/>" << fallback;
    QTest::newRow("empty element") << "<n><c/></n>" << fallback;
    QTest::newRow("opaque name") << "<n><c>#ff0000</c></n>" << QColor(255, 0, 0, 255);
    QTest::newRow("name and alpha") << "<n><c>#ff0000,128</c></n>" << QColor(255, 0, 0, 128);
    // Hexadecimal e0 is 224, so the name supplies the blue part and the number after the comma the
    // alpha, here with equal values.
    QTest::newRow("blue with alpha 224") << "<n><c>#0000e0,224</c></n>" << QColor(0, 0, 224, 224);
    QTest::newRow("three hex digits") << "<n><c>#0f0</c></n>" << QColor(0, 255, 0);
    QTest::newRow("SVG colour name") << "<n><c>red</c></n>" << QColor(255, 0, 0);
    QTest::newRow("unparsable alpha is 0") << "<n><c>#ff0000,abc</c></n>" << QColor(255, 0, 0, 0);
    QTest::newRow("alpha above 255 is clamped") << "<n><c>#ff0000,300</c></n>" << QColor(255, 0, 0, 255);
    // An unreadable name does not bring back the fallback: the caller gets an invalid QColor and
    // has to test for it.
    QTest::newRow("unparsable name") << "<n><c>nocolour</c></n>" << QColor();
    QTest::newRow("unparsable name with alpha") << "<n><c>nocolour,12</c></n>" << QColor();
}

void TestConfigNode::getColor()
{
    QFETCH(QString, xml);
    QFETCH(QColor, expected);
    Fixture f(xml);
    const QColor color = f.node->getColor("c", QColor(1, 2, 3, 4));
    // rgba() returns a number for an invalid colour too, so validity is compared first and the
    // channels only when a valid colour is expected.
    QCOMPARE(color.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(color.rgba(), expected.rgba());
}

void TestConfigNode::getDate_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QDate>("expected");

    QTest::newRow("missing") << "<n/>" << QDate(2000, 1, 1);
    QTest::newRow("empty") << "<n><d/></n>" << QDate(2000, 1, 1);
    QTest::newRow("ISO date") << "<n><d>2014-03-31</d></n>" << QDate(2014, 3, 31);
    // Text that is no ISO date gives a null QDate instead of the fallback, in line with the colour
    // getter's invalid result.
    QTest::newRow("not a date") << "<n><d>31.03.2014</d></n>" << QDate();
}

void TestConfigNode::getDate()
{
    QFETCH(QString, xml);
    QFETCH(QDate, expected);
    Fixture f(xml);
    QCOMPARE(f.node->getDate("d", QDate(2000, 1, 1)), expected);
}

// Reading a missing key must leave the tree as it was, or merely loading a document would change
// what is saved. childNode() is the exception and does create its element.
void TestConfigNode::gettersCreateNothing()
{
    Fixture f(QStringLiteral("<n><a>1</a><b/></n>"));
    const QString before = f.text();
    f.node->getString("x");
    f.node->getInt("x", 3);
    f.node->getDouble("x", 3);
    f.node->getColor("x", Qt::red);
    f.node->getDate("x");
    // These checks also show that the fallbacks are handed back, so a getter cannot pass by doing
    // nothing at all.
    QCOMPARE(f.node->getLatin1("x", "fallback"), QByteArray("fallback"));
    QCOMPARE(f.node->getStringList("x", {QStringLiteral("d")}), QStringList{QStringLiteral("d")});
    QVERIFY(f.node->getVariantMap("x").isEmpty());
    f.node->value(QByteArray("x"));
    QCOMPARE(f.text(), before);
}

// The expected column is the entire document, so a row also proves that the neighbouring elements
// and their order are untouched.
void TestConfigNode::setString_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing: appended last") << "<n><a/></n>" << "x" << "<n><a/><t>x</t></n>";
    // The element stays missing, so a later getString() still returns its caller's fallback
    // instead of an empty string.
    QTest::newRow("missing, empty value: nothing created") << "<n><a/></n>" << "" << "<n><a/></n>";
    QTest::newRow("existing text replaced") << "<n><t>old</t><a/></n>" << "new" << "<n><t>new</t><a/></n>";
    // An element holding an empty text node prints as a start and an end tag, one without children
    // as a single tag. This shows that the text node is emptied, not removed.
    QTest::newRow("existing text emptied") << "<n><t>old</t></n>" << "" << "<n><t></t></n>";
    QTest::newRow("empty element gets a text node") << "<n><t/></n>" << "x" << "<n><t>x</t></n>";
    QTest::newRow("empty element, empty value") << "<n><t/></n>" << "" << "<n><t></t></n>";
    QTest::newRow("only the first of two") << "<n><t>a</t><t>b</t></n>" << "x" << "<n><t>x</t><t>b</t></n>";
    // Inside CDATA the "<" is written as it is. In an ordinary text node it would be escaped.
    QTest::newRow("CDATA stays CDATA") << "<n><t><![CDATA[a]]></t></n>" << "x<y" << "<n><t><![CDATA[x<y]]></t></n>";
    // (The toolkit ends a comment with a line break; it is whitespace of its own and reads as nothing.)
    QTest::newRow("comment first: text goes before it") << "<n><t><!--note--></t></n>" << "x"
                                                        << "<n><t>x<!--note-->\n</t></n>";
    // The first text node takes the new value and the later one must go: otherwise "x" would read
    // back as "xb", since reading joins all text of the element.
    QTest::newRow("rest of a split text dropped, comment kept") << "<n><t>a<!--c-->b</t></n>" << "x"
                                                                << "<n><t>x<!--c-->\n</t></n>";
    QTest::newRow("markup characters escaped") << "<n/>" << "a<b>&\"c\"" << "<n><t>a&lt;b>&amp;\"c\"</t></n>";
}

void TestConfigNode::setString()
{
    QFETCH(QString, xml);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    Fixture f(xml);
    f.node->setString("t", value);
    QCOMPARE(f.text(), expected);
    // The fallback reveals whether the element exists. Where an empty value created nothing, there
    // is no stored text to compare.
    if (f.node->getString("t", QStringLiteral("missing")) != QLatin1String("missing"))
        QCOMPARE(f.node->getString("t"), value);
}

// The setter column picks the method, and a trailing " dropping" also switches the toolkit's data
// policy. "(missing)" in the last column means that no element exists after reloading.
void TestConfigNode::savedTextReloads_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("readBack");

    // A character that takes four bytes in UTF-8 is held by QString as two surrogate halves, so
    // code that filters one QChar at a time can destroy it.
    const QString emoji = QString::fromUtf8("vase \xF0\x9F\x8F\xBA");
    // The literal is split because a hexadecimal escape takes in every hex digit that follows:
    // "\x01b" would be the single character 0x1b.
    QTest::newRow("control character dropped") << "<n/>" << "string" << QString("a\x01" "b\x1f") << "ab";
    // An XML parser turns a raw carriage return and line feed into a lone line feed, so the
    // carriage return survives only if it is saved in escaped form.
    QTest::newRow("tab, line feed, carriage return kept") << "<n/>" << "string" << "a\tb\r\nc" << "a\tb\r\nc";
    QTest::newRow("U+FFFE dropped") << "<n/>" << "string" << QString("x") + QChar(0xFFFE) << "x";
    // A high and a low half are both present, but with "b" between them they form no pair, so both
    // are dropped.
    QTest::newRow("unpaired surrogates dropped")
        << "<n/>" << "string" << QString("a") + QChar(0xD800) + "b" + QChar(0xDC00) << "ab";
    QTest::newRow("character beyond the basic plane kept") << "<n/>" << "string" << emoji << emoji;
    QTest::newRow("CDATA end marker into a CDATA value") << "<n><t><![CDATA[x]]></t></n>" << "string" << "a]]>b"
                                                         << "a]]>b";
    // Once the character is dropped the value is empty, and an empty value creates no element.
    QTest::newRow("only unstorable characters: nothing created") << "<n/>" << "string" << "\x02" << "(missing)";
    QTest::newRow("string list") << "<n/>" << "list" << QString("p\x03q") << "pq";
    QTest::newRow("map value and id") << "<n/>" << "map" << QString("v\x04w") << "vw";
    // An export sets the toolkit to drop invalid characters process-wide; in Qt 5 that drops both
    // halves of every surrogate pair in a new text node, which emptied skin texts when saved.
    QTest::newRow("beyond the basic plane, toolkit dropping") << "<n/>" << "string dropping" << emoji << emoji;
    QTest::newRow("beyond the basic plane in a list, toolkit dropping") << "<n/>" << "list dropping" << emoji << emoji;
    QTest::newRow("beyond the basic plane in a map, toolkit dropping") << "<n/>" << "map dropping" << emoji << emoji;
    // Here an existing text node is changed, whereas the other rows under this policy have to
    // create one.
    QTest::newRow("replaced value beyond the basic plane, toolkit dropping")
        << "<n><t>old</t></n>" << "string dropping" << emoji << emoji;
}

// Whatever a setter is given, the saved document parses again and reads back what could be kept.
void TestConfigNode::savedTextReloads()
{
    QFETCH(QString, xml);
    QFETCH(QString, setter);
    QFETCH(QString, value);
    QFETCH(QString, readBack);
    Fixture f(xml);
    // The policy is process-wide, so the value found here is put back below, before the first
    // check can leave the function.
    const QDomImplementation::InvalidDataPolicy policy = QDomImplementation::invalidDataPolicy();
    if (setter.endsWith(QLatin1String(" dropping"))) {
        QDomImplementation::setInvalidDataPolicy(QDomImplementation::DropInvalidChars);
        // Cuts the suffix off, so "list dropping" becomes "list" and the branches below need not
        // know about the policy.
        setter.chop(int(qstrlen(" dropping")));
    }
    if (setter == QLatin1String("string"))
        f.node->setString("t", value);
    else if (setter == QLatin1String("list"))
        f.node->setStringList("t", {value});
    else
        f.node->setVariantMap("t", {{value, value}});
    QDomImplementation::setInvalidDataPolicy(policy);

    QDomDocument reloaded;
    QString error;
    // Goes through the saved bytes, not the tree in memory: a character that XML forbids would sit
    // in the tree unnoticed and only make the reload fail.
    QVERIFY2(reloaded.setContent(f.document.toByteArray(2), &error), qPrintable(error));
    TwConfigNode node(reloaded.documentElement());
    if (setter == QLatin1String("map")) {
        // The map was written with the same string as id and as text, so an id that was not
        // cleaned the same way makes this lookup come back empty.
        QCOMPARE(node.getVariantMap("t").value(readBack).toString(), readBack);
    } else {
        QCOMPARE(node.getString("t", QStringLiteral("(missing)")), readBack);
    }
}

// The type held by the QVariant decides which setter the test calls, so 60.0 goes through
// setDouble() and would not if written as 60.
void TestConfigNode::writtenText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("int") << QVariant(12) << "12";
    QTest::newRow("negative int") << QVariant(-40) << "-40";
    QTest::newRow("double 0.4") << QVariant(0.4) << "0.4";
    QTest::newRow("double 1.2") << QVariant(1.2) << "1.2";
    QTest::newRow("double 60") << QVariant(60.0) << "60";
    // Doubles are written with six significant digits, so the last two of these are lost.
    QTest::newRow("double 2.7182818") << QVariant(2.7182818) << "2.71828";
    QTest::newRow("double 1e-7") << QVariant(1e-7) << "1e-07";
    // Seven digits before the point exceed the six kept, so the text switches to an exponent and
    // the value reads back as 1234570.
    QTest::newRow("double 1234567") << QVariant(1234567.0) << "1.23457e+06";
    QTest::newRow("double -0.125") << QVariant(-0.125) << "-0.125";
    // As a double, 0.4f is about 0.400000006. Rounding to six digits removes the error left by the
    // float.
    QTest::newRow("float 0.4 widened") << QVariant(double(0.4f)) << "0.4";
    QTest::newRow("opaque colour") << QVariant(QColor(255, 0, 0)) << "#ff0000";
    QTest::newRow("colour with alpha") << QVariant(QColor(255, 0, 0, 128)) << "#ff0000,128";
    QTest::newRow("colour with alpha 0") << QVariant(QColor(0, 0, 0, 0)) << "#000000,0";
    QTest::newRow("colour lower-case hex") << QVariant(QColor(0, 0, 0xe0, 224)) << "#0000e0,224";
    QTest::newRow("date") << QVariant(QDate(2014, 3, 31)) << "2014-03-31";
}

// Each setter's text, read back through the matching getter; under the German locale.
void TestConfigNode::writtenText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    Fixture f(QStringLiteral("<n/>"));
    switch (value.userType()) {
    case QMetaType::Int:
        f.node->setInt("v", value.toInt());
        QCOMPARE(f.node->getInt("v", 99), value.toInt());
        break;
    case QMetaType::Double:
        f.node->setDouble("v", value.toDouble());
        // Compared with the written text and not with the original value, since 2.7182818 comes
        // back as 2.71828.
        QCOMPARE(f.node->getDouble("v", 99), text.toDouble()); // rounded to 6 digits
        break;
    case QMetaType::QColor:
        f.node->setColor("v", value.value<QColor>());
        QCOMPARE(f.node->getColor("v").rgba(), value.value<QColor>().rgba());
        break;
    case QMetaType::QDate:
        f.node->setDate("v", value.toDate());
        QCOMPARE(f.node->getDate("v"), value.toDate());
        break;
    default:
        QFAIL("unexpected type");
    }
    // Checks the stored form itself. The getter checks above would also pass if setter and getter
    // agreed on a wrong format.
    QCOMPARE(f.node->getString("v"), text);
    QCOMPARE(f.text(), QStringLiteral("<n><v>%1</v></n>").arg(text.toHtmlEscaped()));
}

void TestConfigNode::stringList_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("expected");

    // The old elements are removed wherever they stand and the new ones go after the last child,
    // so the list moves behind "b" instead of keeping its place.
    QTest::newRow("three replaced by two at the end")
        << "<n><p>1</p><a/><p>2</p><p>3</p><b/></n>" << QStringList{"x", "y"} << "<n><a/><b/><p>x</p><p>y</p></n>";
    QTest::newRow("empty list removes all") << "<n><p>1</p><a/><p>2</p></n>" << QStringList() << "<n><a/></n>";
    // Unlike setString(), an empty entry does create an element; skipping it would change the
    // length of the list and the position of "z".
    QTest::newRow("empty strings kept") << "<n/>" << QStringList{"", "z", ""} << "<n><p></p><p>z</p><p></p></n>";
}

void TestConfigNode::stringList()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, list);
    QFETCH(QString, expected);
    Fixture f(xml);
    f.node->setStringList("p", list);
    QCOMPARE(f.text(), expected);
    // An empty list leaves no element behind, so it cannot be told from a list that was never set
    // and reads back as the fallback.
    QCOMPARE(f.node->getStringList("p", {QStringLiteral("default")}),
             list.isEmpty() ? QStringList{QStringLiteral("default")} : list);
}

void TestConfigNode::variantMap()
{
    // Reading merges every element of the key; later ids win; an empty id is skipped.
    Fixture f(QStringLiteral("<n><values><value id=\"b\">1</value><value id=\"\">lost</value><other id=\"c\">x</other>"
                             "</values><a/><values><value id=\"b\">2</value><value id=\"a\">3</value></values></n>"));
    const QMap<QString, QVariant> read = f.node->getVariantMap("values");
    // Two ids remain, "a" and "b": the element named "other" does not count, nor does the value
    // with the empty id.
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.value(QStringLiteral("a")).toString(), QStringLiteral("3"));
    QCOMPARE(read.value(QStringLiteral("b")).toString(), QStringLiteral("2"));

    // Writing replaces only the last such element, appends the new one last, in ascending key order.
    QMap<QString, QVariant> map;
    // The values are a double, a string and an int, inserted out of order. QMap sorts by key, and
    // the double must be written with a point.
    map.insert(QStringLiteral("zeta"), 0.5);
    map.insert(QStringLiteral("alpha"), QStringLiteral("x&y"));
    map.insert(QStringLiteral("mid"), 7);
    f.node->setVariantMap("values", map);
    // The first "values" element keeps its "b". As reading merges all of them, the map read back
    // after this call would hold "b" in addition to the three ids written.
    QCOMPARE(f.text(), QStringLiteral("<n><values><value id=\"b\">1</value><value id=\"\">lost</value>"
                                      "<other id=\"c\">x</other></values><a/><values><value id=\"alpha\">x&amp;y</value>"
                                      "<value id=\"mid\">7</value><value id=\"zeta\">0.5</value></values></n>"));

    // An empty map leaves an empty element behind.
    Fixture g(QStringLiteral("<n><values><value id=\"a\">1</value></values><b/></n>"));
    g.node->setVariantMap("values", {});
    QCOMPARE(g.text(), QStringLiteral("<n><b/><values/></n>"));
    QVERIFY(g.node->getVariantMap("values").isEmpty());
}

void TestConfigNode::childNode()
{
    Fixture f(QStringLiteral("<n><c>1</c><c>2</c></n>"));
    QCOMPARE(f.node->childNode("c").toElement().text(), QStringLiteral("1"));
    QCOMPARE(f.text(), QStringLiteral("<n><c>1</c><c>2</c></n>"));
    // childNode() creates a missing element and appends it last, so calling it just to look for a
    // child changes the document.
    const QDomNode created = f.node->childNode("d");
    QVERIFY(created.isElement());
    QCOMPARE(f.text(), QStringLiteral("<n><c>1</c><c>2</c><d/></n>"));
    // Nodes compare equal when they refer to the same element, not when their contents match. The
    // second call therefore found the first one's element.
    QCOMPARE(f.node->childNode("d"), created);
}

void TestConfigNode::removeAndAppend()
{
    Fixture f(QStringLiteral("<n><a>1</a><b>2</b></n>"));
    TwConfigNode child(f.node->childNode("a"));
    // The removed node is returned so that the caller can hold on to it; DOM nodes are shared
    // handles, so the wrapper and the returned node both refer to the detached element.
    const QDomNode removed = f.node->removeChild(&child);
    QCOMPARE(removed.toElement().tagName(), QStringLiteral("a"));
    QCOMPARE(f.text(), QStringLiteral("<n><b>2</b></n>"));
    // The detached child still works, but its writes no longer reach the document.
    child.setString("x", QStringLiteral("y"));
    QCOMPARE(child.getString("x"), QStringLiteral("y"));
    QCOMPARE(f.text(), QStringLiteral("<n><b>2</b></n>"));
    // A null pointer is accepted and gives a null node.
    QVERIFY(f.node->removeChild(nullptr).isNull());

    // The write made through the child while it was detached now appears in the document, because
    // both handles refer to one element.
    f.node->appendChild(removed);
    QCOMPARE(f.text(), QStringLiteral("<n><b>2</b><a>1<x>y</x></a></n>"));
    QCOMPARE(f.node->ownerDocument(), f.document);
}

void TestConfigNode::valueByScript()
{
    Fixture f(QStringLiteral("<n><title>Vase</title></n>"));
    QString result;
    // Calls by name, as a script binding would. invokeMethod() returns false when no invokable
    // overload takes exactly these argument types, so the QString and the QByteArray form are each
    // tried.
    QVERIFY(QMetaObject::invokeMethod(f.node.get(), "value", Q_RETURN_ARG(QString, result),
                                      Q_ARG(QString, QStringLiteral("title"))));
    QCOMPARE(result, QStringLiteral("Vase"));
    QVERIFY(QMetaObject::invokeMethod(f.node.get(), "value", Q_RETURN_ARG(QString, result),
                                      Q_ARG(QByteArray, QByteArray("missing"))));
    QCOMPARE(result, QString());
    const QMetaObject* meta = f.node->metaObject();
    // The meta-object stores normalized signatures, so the parameter is looked up as plain QString
    // even where it is declared as a const reference.
    const int index = meta->indexOfMethod("value(QString)");
    QVERIFY(index >= 0);
    // The parameter name is visible through the meta-object, so renaming it in the class
    // declaration fails this check.
    QCOMPARE(meta->method(index).parameterNames(), QList<QByteArray>{"id"});
}

// Every (table, value, keyword, label) of the sixteen tables.
void TestConfigNode::enumRoundTrip_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("label");

    struct Row {
        const char* table;
        int value;
        const char* keyword;
        const char* label;
    };
    // Keywords are the text that setEnum() stores, so a changed one would no longer be recognised
    // in documents already saved. They are unique only within a table: "showall" is 4 in scaling
    // but 3 in viewMode.
    const Row rows[] = {
        {"inputType", 0, "images", "Individual Images"},
        {"inputType", 1, "strip", "Image Strip"},
        {"inputType", 2, "qtvr", "QuickTime VR"},
        {"inputType", 3, "sequence", "Image Sequence"},
        {"controlType", 0, "grabber", "Grabber/Scroller"},
        {"controlType", 1, "absolute", "Absolute"},
        {"controlType", 2, "joystick", "Joystick"},
        {"autoPlay", 0, "off", "Off"},
        {"autoPlay", 1, "rotate", "Rotate"},
        {"autoPlay", 2, "pingpong", "Ping-Pong"},
        {"autoPlay", 3, "rotateonce", "Rotate Once"},
        {"hotspotItemType", 0, "area", "Area"},
        {"hotspotItemType", 1, "point", "Point"},
        {"hotspotItemType", 2, "poly", "Poly"},
        {"scaling", 0, "no", "None"},
        {"scaling", 1, "stage", "With Window"},
        {"scaling", 2, "noborder", "No Border"},
        {"scaling", 3, "exact", "Exact Fit"},
        {"scaling", 4, "showall", "Show All"},
        {"imageScaling", 0, "no", "None"},
        {"imageScaling", 1, "min", "Min"},
        {"imageScaling", 2, "max", "Max"},
        {"imageScaling", 3, "horizontal", "Horizontal"},
        {"imageScaling", 4, "vertical", "Vertical"},
        {"viewMode", 0, "hidden", "Always Hidden"},
        {"viewMode", 1, "visible", "Always Visible"},
        {"viewMode", 2, "showone", "Show Current"},
        {"viewMode", 3, "showall", "Show All"},
        {"viewMode", -1, "disabled", "Disabled"},
        {"guideUnit", 0, "pixels", "Pixels"},
        {"guideUnit", 1, "percent", "Percent"},
    };
    // Table, value and keyword together give each row a name of its own, such as "viewMode -1
    // disabled".
    for (const Row& row : rows)
        QTest::addRow("%s %d %s", row.table, row.value, row.keyword)
            << QString::fromLatin1(row.table) << row.value << QString::fromLatin1(row.keyword)
            << QString::fromLatin1(row.label);
}

void TestConfigNode::enumRoundTrip()
{
    QFETCH(QString, table);
    QFETCH(int, value);
    QFETCH(QString, keyword);
    QFETCH(QString, label);

    QCOMPARE(keywordTable(table).value(value), keyword);
    QCOMPARE(labelTable(table).value(value), label);

    // Value -> keyword -> value through a node, with the fallback far from every value.
    Fixture f(QStringLiteral("<n/>"));
    // This table holds byte arrays and so goes through the other overloads of setEnum() and
    // getEnum(). A copy made by keywordTable() would leave those untested.
    if (table == QLatin1String("viewMode")) {
        f.node->setEnum("e", viewModeKeys, value);
        QCOMPARE(f.node->getString("e"), keyword);
        QCOMPARE(f.node->getEnum("e", viewModeKeys, QByteArray(), 99), value);
    } else {
        const QMap<int, QString> keys = keywordTable(table);
        f.node->setEnum("e", keys, value);
        QCOMPARE(f.node->getString("e"), keyword);
        // 99 is in none of the tables, so a keyword that was not recognised cannot pass as a
        // correct value.
        QCOMPARE(f.node->getEnum("e", keys, QString(), 99), value);
    }
}

void TestConfigNode::enumReading_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("expected");

    // Read with the table {0 "a", 1 "b", 2 "a"}, default keyword "b", fallback 7.
    QTest::newRow("missing: default keyword") << "<n/>" << 1;
    // An empty element is not a missing one: the default keyword is not tried and the numeric
    // fallback is returned.
    QTest::newRow("empty: fallback") << "<n><e/></n>" << 7;
    // Both 0 and 2 have the keyword "a", and the lowest value wins.
    QTest::newRow("smallest value of a keyword") << "<n><e>a</e></n>" << 0;
    QTest::newRow("unknown keyword: fallback") << "<n><e>zz</e></n>" << 7;
    QTest::newRow("keywords are case-sensitive") << "<n><e>A</e></n>" << 7;
    QTest::newRow("numbers are not keywords") << "<n><e>1</e></n>" << 7;
}

void TestConfigNode::enumReading()
{
    QFETCH(QString, xml);
    QFETCH(int, expected);
    // Listed out of order, but QMap sorts by key, so the result cannot depend on the order of the
    // initializer.
    const QMap<int, QString> keys{{2, QStringLiteral("a")}, {0, QStringLiteral("a")}, {1, QStringLiteral("b")}};
    const QMap<int, QByteArray> bytes{{2, "a"}, {0, "a"}, {1, "b"}};
    Fixture f(xml);
    QCOMPARE(f.node->getEnum("e", keys, QStringLiteral("b"), 7), expected);
    QCOMPARE(f.node->getEnum("e", bytes, QByteArray("b"), 7), expected);

    // A value without keyword empties an existing element and creates no missing one.
    const QString before = f.text();
    // 42 is not in the table, so there is no keyword and the write behaves like setString() with
    // an empty value.
    f.node->setEnum("e", keys, 42);
    if (before.contains(QLatin1String("<e")))
        QCOMPARE(f.node->getString("e", QStringLiteral("missing")), QString());
    else
        QCOMPARE(f.text(), before);
}

// The values have to be listed in ascending order, as QMap::keys() returns them; that is why -1
// comes first for the view mode.
void TestConfigNode::enumTablesAreComplete_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<int>>("values");

    QTest::newRow("input type") << "inputType" << QList<int>{0, 1, 2, 3};
    QTest::newRow("control type") << "controlType" << QList<int>{0, 1, 2};
    QTest::newRow("auto play") << "autoPlay" << QList<int>{0, 1, 2, 3};
    QTest::newRow("hotspot item type") << "hotspotItemType" << QList<int>{0, 1, 2};
    QTest::newRow("stage scaling") << "scaling" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("image scaling") << "imageScaling" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("view mode") << "viewMode" << QList<int>{-1, 0, 1, 2, 3};
    QTest::newRow("guide unit") << "guideUnit" << QList<int>{0, 1};
}

// No table holds anything beyond its rows, and the keywords of one table are distinct.
void TestConfigNode::enumTablesAreComplete()
{
    QFETCH(QString, table);
    QFETCH(QList<int>, values);
    const QMap<int, QString> keys = keywordTable(table);
    QCOMPARE(keys.keys(), values);
    QCOMPARE(labelTable(table).keys(), values);
    QStringList keywords = keys.values();
    keywords.removeDuplicates();
    // If two values shared a keyword, getEnum() would return the smaller for both, and the larger
    // would not survive saving and loading.
    QCOMPARE(keywords.size(), values.size());
}

void TestConfigNode::enumLabelsAreTranslated()
{
    ContextTranslator translator;
    // The tables keep the label texts they were filled with, so installing a translator changes
    // nothing until they are filled again.
    QCoreApplication::installTranslator(&translator);
    initProjectEnumTables();
    QCoreApplication::removeTranslator(&translator);
    // Takes one label from each table as a copy, because the tables are refilled before the first
    // check. A failed check then cannot leave translated labels behind for another test.
    const QString input = inputTypeLabels.value(3);
    const QString control = controlTypeLabels.value(0);
    const QString autoPlay = autoPlayLabels.value(2);
    const QString item = hotspotItemTypeLabels.value(2);
    const QString scaling = scalingLabels.value(1);
    const QString imageScaling = imageScalingLabels.value(4);
    const QString viewMode = viewModeLabels.value(-1);
    const QString unit = guideUnitLabels.value(1);
    const QString keyword = inputTypeKeys.value(3);
    // With the translator removed, this brings the English labels back and shows that the tables
    // can be filled repeatedly.
    initProjectEnumTables();

    QCOMPARE(input, QStringLiteral("ObjectInputType|Image Sequence"));
    QCOMPARE(control, QStringLiteral("ObjectControlType|Grabber/Scroller"));
    QCOMPARE(autoPlay, QStringLiteral("QtvrAutoPlayType|Ping-Pong"));
    QCOMPARE(item, QStringLiteral("HotspotItemType|Poly"));
    QCOMPARE(scaling, QStringLiteral("ScalingType|With Window"));
    // Image scaling asks for the same translation context as stage scaling, so a label text found
    // in both, such as "None", has a single translation.
    QCOMPARE(imageScaling, QStringLiteral("ScalingType|Vertical"));
    QCOMPARE(viewMode, QStringLiteral("PolygonViewMode|Disabled"));
    QCOMPARE(unit, QStringLiteral("GuideUnit|Percent"));
    QCOMPARE(keyword, QStringLiteral("sequence")); // keywords are never translated
    QCOMPARE(inputTypeLabels.value(3), QStringLiteral("Image Sequence"));
}

// Supplies a main() with a QCoreApplication and no GUI. That is enough here: installing a
// translator needs an application object, while QColor is a plain value type.
QTEST_GUILESS_MAIN(TestConfigNode)
#include "tst_confignode.moc"
