// The preview's worker without a web view: what it writes, and that the skin being edited on
// the user-interface thread is never read by the generation (the thread sanitizer watches the
// edits during generation).
#include "SkinTestSupport.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinHtml5Generator.h"
#include "spindora/ui/skinpreview/SkinPreviewFolder.h"
#include "spindora/ui/skinpreview/UpdatePreviewWorker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

using namespace SkinTest;

class TestSkinPreviewWorker : public QObject {
    Q_OBJECT
private slots:
    void writesScriptAndPictures();
    void latestRequestWins();
    void editsDuringGeneration();
    void folderIsNewPrivateAndRemoved();
    void removalFollowsNoLink();
    void copyGeneratesAsTheFile();
    void copyIsIndependent();
};

namespace {

// A skin with a picture, an SVG, a text and a rectangle inside a container.
void buildSmallSkin(Skin& skin)
{
    auto* container = addElement<SkinElementContainer>(skin, skin.rootElement(), QStringLiteral("box"));
    auto* image = addElement<SkinElementImage>(skin, container, QStringLiteral("picture"));
    image->setImage(pattern(12, 8));
    auto* svg = addElement<SkinElementSvg>(skin, container, QStringLiteral("vector"));
    svg->setSvgNormal(blueCircleSvg());
    auto* text = addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("caption"));
    text->setText(QStringLiteral("first words"));
    addElement<SkinElementRectangle>(skin, skin.rootElement(), QStringLiteral("frame"));
}

// The copy the file gives: the skin written as XML and read back, with the canvas.
std::unique_ptr<Skin> copyThroughFile(Skin* skin)
{
    auto copy = std::make_unique<Skin>();
    if (copy->readXml(skin->writeXml(nullptr), nullptr) != 0)
        return nullptr;
    copy->setWidth(skin->width());
    copy->setHeight(skin->height());
    copy->setMarginLeft(skin->marginLeft());
    copy->setMarginTop(skin->marginTop());
    copy->setMarginRight(skin->marginRight());
    copy->setMarginBottom(skin->marginBottom());
    copy->setFileName(skin->fileName());
    copy->prepareCodeIds();
    return copy;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs one request as the preview does: copy here, generate on the worker's thread.
struct WorkerOnThread {
    explicit WorkerOnThread(const QString& folder)
        : worker(folder)
    {
        worker.moveToThread(&thread);
        thread.start();
    }
    ~WorkerOnThread()
    {
        thread.quit();
        thread.wait();
    }
    void request(Skin* skin)
    {
        worker.setPendingSkin(SkinHtml5Generator::copySkinForGeneration(skin));
        QMetaObject::invokeMethod(&worker, "generatePreviewFiles", Qt::QueuedConnection);
    }
    UpdatePreviewWorker worker;
    QThread thread;
};

} // namespace

void TestSkinPreviewWorker::writesScriptAndPictures()
{
    QTemporaryDir folder;
    Skin skin;
    buildSmallSkin(skin);
    WorkerOnThread run(folder.path());
    // No signal spy on the worker's thread (a spy is not thread-safe): its count is.
    run.request(&skin);
    QTRY_COMPARE_WITH_TIMEOUT(run.worker.generations(), 1, 20000);

    const QString script = readText(folder.path() + QStringLiteral("/skin.js"));
    QVERIFY(script.contains(QLatin1String("rotavueSkin")));
    QVERIFY(script.contains(QLatin1String("first words")));
    QVERIFY(!script.contains(QLatin1Char('\r')));
    // Every picture the script names is in the folder, the SVG as SVG.
    QStringList files;
    QDirIterator it(folder.path() + QStringLiteral("/images"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder.path()).relativeFilePath(it.next());
    QVERIFY2(!files.isEmpty(), "no pictures written");
    bool svgFound = false;
    for (const QString& file : qAsConst(files)) {
        // An SVG comes with its rendering beside it, which the script does not name.
        QString svg = file;
        svg.replace(QLatin1String(".png"), QLatin1String(".svg"));
        if (svg == file || !files.contains(svg))
            QVERIFY2(script.contains(file), qPrintable(file));
        svgFound = svgFound || file.endsWith(QLatin1String(".svg"));
    }
    QVERIFY(svgFound);
    // The skin being edited keeps its own code names apart from the copy's; it is not written by
    // the worker (its elements all got names on this thread).
    QVERIFY(!skin.rootElement()->children().first()->codeName().isEmpty());
}

void TestSkinPreviewWorker::latestRequestWins()
{
    QTemporaryDir folder;
    Skin skin;
    buildSmallSkin(skin);
    auto* text = static_cast<SkinElementText*>(skin.rootElement()->findDescendant(QStringLiteral("caption"), false));
    UpdatePreviewWorker worker(folder.path());
    // Three requests before the worker runs: only the newest copy is written, once.
    for (const char* words : {"one", "two", "three"}) {
        text->setText(QLatin1String(words));
        worker.setPendingSkin(SkinHtml5Generator::copySkinForGeneration(&skin));
    }
    QSignalSpy updated(&worker, &UpdatePreviewWorker::signalFilesUpdated);
    worker.generatePreviewFiles();
    worker.generatePreviewFiles();
    QCOMPARE(updated.count(), 1);
    QCOMPARE(worker.generations(), 1);
    const QString script = readText(folder.path() + QStringLiteral("/skin.js"));
    QVERIFY(script.contains(QLatin1String("three")));
    QVERIFY(!script.contains(QLatin1String("\"two")));
}

void TestSkinPreviewWorker::editsDuringGeneration()
{
    // The user edits (ids, texts, new and deleted elements, pictures) while generations run; the
    // files written last are those of the skin at the last request.
    QTemporaryDir folder;
    Skin skin;
    buildKitchenSink(skin);
    WorkerOnThread run(folder.path());
    auto* text = addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("counter"));
    for (int round = 0; round < 40; ++round) {
        run.request(&skin);
        text->setText(QStringLiteral("round %1").arg(round));
        text->setId(QStringLiteral("counter%1").arg(round));
        auto* extra = addElement<SkinElementImage>(skin, skin.rootElement(), QStringLiteral("extra"));
        extra->setImage(pattern(4, 4, round));
        skin.rootElement()->removeDescendant(extra);
        delete extra;
        skin.rootElement()->children().first()->moveX(1);
        QCoreApplication::processEvents();
    }
    text->setText(QStringLiteral("the last words"));
    run.request(&skin);
    QTRY_VERIFY_WITH_TIMEOUT(readText(folder.path() + QStringLiteral("/skin.js")).contains(QLatin1String("the last words")),
                             60000);
    QVERIFY(run.worker.generations() >= 1);
}

void TestSkinPreviewWorker::folderIsNewPrivateAndRemoved()
{
    QString firstPath;
    {
        SkinPreviewFolder first;
        SkinPreviewFolder second;
        firstPath = first.path();
        QVERIFY(!first.path().isEmpty());
        QVERIFY(first.path() != second.path());
        QVERIFY(QFileInfo(first.path()).fileName().startsWith(SkinPreviewFolder::prefix()));
        QCOMPARE(QFileInfo(first.path()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(first.path()).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
        QVERIFY(QDir().mkpath(first.path() + QStringLiteral("/images/sub")));
        QFile file(first.path() + QStringLiteral("/images/sub/a.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // Closing the first leaves the second.
        QVERIFY(first.remove());
        QVERIFY(!QFileInfo::exists(firstPath));
        QVERIFY(QFileInfo(second.path()).isDir());
    }
    QVERIFY(!QFileInfo::exists(firstPath));
}

void TestSkinPreviewWorker::removalFollowsNoLink()
{
    // A link inside the folder to a foreign folder: the link goes, the foreign files stay.
    QTemporaryDir foreign;
    QFile kept(foreign.path() + QStringLiteral("/keep.txt"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("mine");
    kept.close();
    QString path;
    {
        SkinPreviewFolder folder;
        path = folder.path();
        QVERIFY(QFile::link(foreign.path(), path + QStringLiteral("/images")));
    }
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QFileInfo::exists(foreign.path() + QStringLiteral("/keep.txt")));
}

void TestSkinPreviewWorker::copyGeneratesAsTheFile()
{
    // The preview's copy (objects, pictures shared) generates the same script and pictures as
    // the skin read back from its file, for a skin with every kind, action and modifier.
    Skin skin;
    buildKitchenSink(skin);
    skin.setWidth(800);
    skin.setMarginLeft(7);
    const std::unique_ptr<Skin> fromFile = copyThroughFile(&skin);
    QVERIFY(fromFile);
    const std::unique_ptr<Skin> copy = SkinHtml5Generator::copySkinForGeneration(&skin);
    // The same elements and canvas (sounds are no part of the script).
    QCOMPARE(Skin::elementsToXml(copy->rootElement()->children()),
             Skin::elementsToXml(fromFile->rootElement()->children()));
    QCOMPARE(QRect(copy->marginLeft(), copy->marginTop(), copy->width(), copy->height()),
             QRect(fromFile->marginLeft(), fromFile->marginTop(), fromFile->width(), fromFile->height()));
    QCOMPARE(copy->version(), fromFile->version());
    SkinHtml5Generator expected(QStringLiteral("images"));
    SkinHtml5Generator actual(QStringLiteral("images"));
    const QStringList expectedLines = expected.generate(fromFile.get());
    QCOMPARE(withoutDate(actual.generate(copy.get())), withoutDate(expectedLines));
    QCOMPARE(actual.imageFiles.keys(), expected.imageFiles.keys());
    QVERIFY(actual.imageFiles == expected.imageFiles);
    QCOMPARE(actual.preloadList, expected.preloadList);
    // Every element of the copy belongs to the copy, its actions and modifiers to their element.
    QVector<SkinElement*> stack{copy->rootElement()};
    while (!stack.isEmpty()) {
        SkinElement* element = stack.takeLast();
        QCOMPARE(element->skin(), copy.get());
        for (SkinElementAction* action : element->actions())
            QCOMPARE(action->element(), element);
        for (SkinElementModifier* modifier : element->modifiers())
            QCOMPARE(modifier->element(), element);
        for (SkinElement* child : element->children()) {
            QCOMPARE(child->parent(), element);
            stack.append(child);
        }
    }
}

void TestSkinPreviewWorker::copyIsIndependent()
{
    // Edits of the skin after the copy (a picture, a text, an action, a deleted element) leave
    // the copy as it was, and deleting the copy leaves the skin whole.
    Skin skin;
    buildSmallSkin(skin);
    addAction(skin.rootElement()->children().first(), 32, 1, QStringLiteral("v"), QString(), QStringLiteral("$self"));
    std::unique_ptr<Skin> copy = SkinHtml5Generator::copySkinForGeneration(&skin);
    const QByteArray copied = copy->writeXml(nullptr);
    QCOMPARE(copied, skin.writeXml(nullptr));

    auto* image = dynamic_cast<SkinElementImage*>(skin.rootElement()->findDescendant(QStringLiteral("picture"), false));
    QVERIFY(image);
    image->setImage(pattern(3, 3, 9));
    auto* text = dynamic_cast<SkinElementText*>(skin.rootElement()->findDescendant(QStringLiteral("caption"), false));
    QVERIFY(text);
    text->setText(QStringLiteral("changed"));
    skin.rootElement()->children().first()->actions().first()->setValue(QStringLiteral("w"));
    SkinElement* frame = skin.rootElement()->children().last();
    frame->setParent(nullptr);
    delete frame;
    QCOMPARE(copy->writeXml(nullptr), copied);

    const QByteArray edited = skin.writeXml(nullptr);
    copy.reset();
    QCOMPARE(skin.writeXml(nullptr), edited);
}

QTEST_GUILESS_MAIN(TestSkinPreviewWorker)
#include "tst_skinpreviewworker.moc"
