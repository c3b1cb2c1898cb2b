// The embedded translations: the files the program loads at start-up ("rotavue_", "common_" and
// "qt_" followed by the language) are under ":/translations" and are found by the translator's own
// lookup (de_DE finds the _de files), and the messages the libraries produce come out translated,
// which holds only when the context of the code is the context lupdate extracted the text in.
#include "spindora/core/CheckedSaveFile.h"
#include "spindora/core/DesktopEntry.h"
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/image/TwImage.h"
#include "spindora/image/TwImageFormats.h"
#include "spindora/output/export/TwOutputExport.h"
#include "spindora/project/TwFileNamePattern.h"
#include "spindora/project/TwObjectImage.h"
#include "spindora/project/TwObjectProject.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <functional>
#include <memory>
#include <vector>

using Message = std::function<QString(const QTemporaryDir&)>;
Q_DECLARE_METATYPE(Message)

namespace {

const QString kFolder = QStringLiteral(":/translations");

// The message of loading a file of the given name and content.
QString loadMessage(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QStringLiteral("cannot write %1").arg(path);
    file.close();
    TwImage image;
    if (image.load(path, nullptr))
        return QStringLiteral("%1 loaded").arg(name);
    return image.errorString();
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void filesAreFound_data();
    void filesAreFound();
    void messagesAreTranslated_data();
    void messagesAreTranslated();
    void enumerationLabelsAreTranslated();

private:
    void installGerman();
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};

void TestTranslations::installGerman()
{
    for (const char* prefix : {"rotavue_", "common_", "qt_"}) {
        auto translator = std::make_unique<QTranslator>();
        QVERIFY2(translator->load(QLatin1String(prefix) + QStringLiteral("de_DE"), kFolder), prefix);
        QVERIFY(QCoreApplication::installTranslator(translator.get()));
        m_translators.push_back(std::move(translator));
    }
}

void TestTranslations::cleanup()
{
    for (const auto& translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
    m_translators.clear();
}

void TestTranslations::filesAreFound_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    for (const char* language : {"de", "de_DE"}) {
        QTest::addRow("program %s", language)
            << "rotavue_" << QString::fromLatin1(language) << "TwObjectProject" << "Loading Thumbnails" << "Miniaturen werden geladen";
        QTest::addRow("framework %s", language)
            << "common_" << QString::fromLatin1(language) << "TwMessageBox" << "Do not warn again" << "Nicht mehr warnen";
        QTest::addRow("toolkit %s", language)
            << "qt_" << QString::fromLatin1(language) << "QPlatformTheme" << "&Yes" << "&Ja";
    }
}

// The lookup of the program's start-up: prefix and language, cut at the last "_" until a file is
// found, in the embedded folder.
void TestTranslations::filesAreFound()
{
    QFETCH(QString, prefix);
    QFETCH(QString, language);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QTranslator translator;
    QVERIFY(translator.load(prefix + language, kFolder));
    QCOMPARE(translator.translate(qPrintable(context), qPrintable(source)), translation);
    QVERIFY(!translator.load(prefix + QStringLiteral("xx_XX"), kFolder));
}

void TestTranslations::messagesAreTranslated_data()
{
    QTest::addColumn<Message>("message");
    QTest::addColumn<QString>("german");

    QTest::newRow("ZIP archive") << Message([](const QTemporaryDir&) {
        ZipArchive archive;
        archive.readData(QByteArray("no archive at all, and long enough to hold an end record"));
        return archive.errorString();
    }) << "Dem Archiv fehlt der Endeintrag";
    QTest::newRow("checked saver") << Message([](const QTemporaryDir& dir) {
        QString error;
        CheckedSaveFile::writeFile(dir.filePath(QStringLiteral("missing/file.bin")), "bytes", &error);
        return error;
    }) << "kann nicht angelegt werden";
    QTest::newRow("desktop entry") << Message([](const QTemporaryDir& dir) {
        QString error;
        DesktopEntry().write(dir.filePath(QStringLiteral("empty.desktop")), &error);
        return error;
    }) << "Der Starter nennt kein Programm.";
    QTest::newRow("image formats") << Message([](const QTemporaryDir&) {
        return imageFileDialogFilter();
    }) << "Bilder (";
    QTest::newRow("image reader") << Message([](const QTemporaryDir& dir) {
        TwImage image;
        if (image.load(dir.filePath(QStringLiteral("missing.png")), nullptr))
            return QString();
        return image.errorString();
    }) << "kann nicht geöffnet werden";
    QTest::newRow("PSD reader") << Message([](const QTemporaryDir& dir) {
        return loadMessage(dir, QStringLiteral("picture.psd"), QByteArray(64, 'x'));
    }) << "Kein Photoshop-Dokument";
    QTest::newRow("TIFF reader") << Message([](const QTemporaryDir& dir) {
        return loadMessage(dir, QStringLiteral("picture.tif"), QByteArray("II*\0", 4) + QByteArray(60, '\xff'));
    }) << "Keine lesbare TIFF-Datei";
    QTest::newRow("raw reader") << Message([](const QTemporaryDir& dir) {
        return loadMessage(dir, QStringLiteral("picture.bin"), QByteArray(64, 'x'));
    }) << "Eine rohe Pixeldatei braucht ihre Größe";
    QTest::newRow("file-name pattern") << Message([](const QTemporaryDir&) {
        return TwFileNamePattern::evaluate(QStringLiteral("1 +* 2"), 0, 0, 0, 0, 1, 1, 1, 1, nullptr).error;
    }) << "Fehler im Dateinamenmuster, Zeile 1";
    // The export's check took these texts over from the batch program.
    QTest::newRow("pictures of an export") << Message([](const QTemporaryDir& dir) {
        TwObjectProject project;
        if (project.setXml(QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>2</columns>"
                                          "</input></object></rotavueconfig>")) != 0)
            return QString();
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        if (!picture.save(dir.filePath(QStringLiteral("here.png"))))
            return QString();
        project.imageAt(0)->setFileName(dir.filePath(QStringLiteral("here.png")));
        project.imageAt(1)->setFileName(dir.filePath(QStringLiteral("gone.png")));
        TwOutputExport exporter(&project);
        return exporter.checkPictures(nullptr) ? QString() : exporter.errorString();
    }) << "1 der 2 Zellen des Projekts";
}

// A message of every library that gave its texts to lupdate through a helper before: what the
// code asks for at run time must be what the translation file holds.
void TestTranslations::messagesAreTranslated()
{
    QFETCH(Message, message);
    QFETCH(QString, german);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    installGerman();
    const QString text = message(dir);
    QVERIFY2(text.contains(german), qPrintable(text));
}

// The enumeration tables are filled after the translators are installed, in their own contexts.
void TestTranslations::enumerationLabelsAreTranslated()
{
    installGerman();
    initProjectEnumTables();
    QCOMPARE(autoPlayLabels.value(1), QStringLiteral("Drehen"));
    QCOMPARE(guideUnitLabels.value(0), QStringLiteral("Pixel"));
    cleanup();
    initProjectEnumTables();
    QCOMPARE(autoPlayLabels.value(1), QStringLiteral("Rotate"));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
