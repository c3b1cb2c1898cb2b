// The numbered texts in German and Russian: every one translated, and every format with the
// conversions of its English text, so that no translation falls back to English unnoticed.
#include "headapp/VantorModularApp.h"
#include "headapp/VantorStrings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

class TestTexts : public QObject {
    Q_OBJECT

    static QStringList Conversions(const QString& text)
    {
        static const QRegularExpression conversion(QStringLiteral("%(%|[-+ #0]*[0-9]*(\\.[0-9]*)?(hh|h|ll|l|L)?[diouxXeEfFgGcs])"));
        QStringList found;
        auto matches = conversion.globalMatch(text);
        while (matches.hasNext())
            found << matches.next().captured(0);
        return found;
    }

private slots:
    void initTestCase() { CVantorModularApp::InstallTranslations(); }  // makes the resources available

    void everyTextTranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "de";
        QTest::newRow("Russian") << "ru";
    }

    void everyTextTranslated()
    {
        QFETCH(QString, language);
        QTranslator translator;
        QVERIFY(translator.load(":/vantormodular/translations/vantormodular_" + language + ".qm"));
        for (int id = vantormodular::kFirstString; id <= vantormodular::kLastString; ++id) {
            const char* source = vantormodular::VantorSourceString(id);
            if (id == 218 || id == 231)
                continue;  // file extensions, the same everywhere
            const QString translated = translator.translate("VantorStrings", source);
            QVERIFY2(!translated.isEmpty(), qPrintable(QString("string %1 is not translated").arg(id)));
            QCOMPARE(Conversions(translated), Conversions(QString::fromUtf8(source)));
        }
        // A German (or Russian) desktop gets these texts through the program's own lookup.
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(vantormodular::VantorFormat(235), translator.translate("VantorStrings", vantormodular::VantorSourceString(235)).toUtf8());
        QCoreApplication::removeTranslator(&translator);
    }
};

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
