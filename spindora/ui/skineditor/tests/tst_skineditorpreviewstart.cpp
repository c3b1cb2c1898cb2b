// The live preview where the web engine cannot start in this process: the engine would end the
// program (exit or abort inside Chromium or Qt), taking the unsaved skin with it. The editor goes
// on with its skin and its history, and the preview says why in the page's place.
//
// The situations are real, not stand-ins: a helper program that is not there, the namespace
// sandbox switched off without switching the sandbox off, and, run as root, the sandbox the
// user left on. ctest switches the sandbox off for the other tests; the rows here set the
// environment themselves. No row lets the engine start, so one program serves them all.
#include "SkinEditorTestSupport.h"
#include "SkinTestSupport.h"

#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skinpreview/SkinPreview.h"

#include <QGroupBox>
#include <QLabel>

#include <unistd.h>

using namespace SkinEditorTest;

class TestSkinEditorPreviewStart : public QObject {
    Q_OBJECT

private slots:
    void editorGoesOn_data();
    void editorGoesOn();
};

void TestSkinEditorPreviewStart::editorGoesOn_data()
{
    QTest::addColumn<bool>("rootOnly");
    // The environment of the row; an empty value unsets the variable.
    QTest::addColumn<QByteArray>("helperPath");
    QTest::addColumn<QByteArray>("chromiumFlags");
    QTest::addColumn<QString>("reason");
    QTest::newRow("helper program missing")
        << false << QByteArray("/nonexistent/libexec/QtWebEngineProcess") << QByteArray("--disable-gpu")
        << QStringLiteral("/nonexistent/libexec/QtWebEngineProcess");
    QTest::newRow("namespace sandbox switched off")
        << false << QByteArray() << QByteArray("--disable-gpu --disable-namespace-sandbox")
        << QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1");
    QTest::newRow("root with the sandbox") << true << QByteArray() << QByteArray("--disable-gpu")
                                           << QStringLiteral("root");
    // The engine splits its flags at spaces only: joined by a tab, --no-sandbox switches nothing off.
    QTest::newRow("root, no-sandbox joined by a tab")
        << true << QByteArray() << QByteArray("--no-sandbox\t--disable-gpu") << QStringLiteral("root");
}

void TestSkinEditorPreviewStart::editorGoesOn()
{
    QFETCH(bool, rootOnly);
    QFETCH(QByteArray, helperPath);
    QFETCH(QByteArray, chromiumFlags);
    QFETCH(QString, reason);
    if (rootOnly && geteuid() != 0)
        QSKIP("Chromium refuses its sandbox only to root; the other rows stand in for it");
    // As the user starts the program: the sandbox is on.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", chromiumFlags);
    if (helperPath.isEmpty())
        qunsetenv("QTWEBENGINEPROCESS_PATH");
    else
        qputenv("QTWEBENGINEPROCESS_PATH", helperPath);

    QSettings().clear();
    PromptRecorder prompts;
    DialogSkin2 window;
    // An unsaved skin with history.
    auto* box = SkinTest::addElement<SkinElementRectangle>(*window.model(), window.model()->rootElement(),
                                                           QStringLiteral("unsaved"));
    window.model()->setCurrentElement(box);
    window.model()->addToSelection(box);
    const int x = box->absoluteX();
    QMetaObject::invokeMethod(&window, "slotMoveSelectedElements", Q_ARG(int, 7), Q_ARG(int, 5));
    QCOMPARE(window.undoStack()->count(), 1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    findAction(&window, QStringLiteral("Live Preview"))->trigger();
    auto* preview = window.findChild<SkinPreview*>();
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    // The page's place says why; nothing of the engine was made, nothing is written.
    QVERIFY2(preview->message().contains(reason), qPrintable(preview->message()));
    QVERIFY(preview->message().startsWith(QLatin1String("The preview cannot start.")));
    QVERIFY(!preview->webView());
    QVERIFY(!preview->page());
    QVERIFY(preview->previewFolder().isEmpty());
    QLabel* shown = nullptr;
    for (QLabel* label : preview->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == preview->message())
            shown = label;
    }
    QVERIFY(shown);
    QVERIFY(preview->findChild<QGroupBox*>()->isAncestorOf(shown));
    // Ticks pass without anything to do.
    preview->markDirty();
    preview->slotTimer();
    QCOMPARE(preview->reloads(), 0);

    // The editor goes on, with its skin and its history.
    QVERIFY(window.isVisible());
    QCOMPARE(window.undoStack()->count(), 1);
    QCOMPARE(box->absoluteX(), x + 7);
    QVERIFY(window.isSkinModified());
    QMetaObject::invokeMethod(&window, "slotMoveSelectedElements", Q_ARG(int, 3), Q_ARG(int, 0));
    QCOMPARE(box->absoluteX(), x + 10);
    // A second request raises the same preview; closing it leaves the editor.
    findAction(&window, QStringLiteral("Live Preview"))->trigger();
    QCOMPARE(window.findChildren<SkinPreview*>().size(), 1);
    QPointer<SkinPreview> closing = preview;
    preview->close();
    QTRY_VERIFY(closing.isNull());
    QVERIFY(window.isVisible());
    QCOMPARE(window.undoStack()->count(), 2);
}

SKINEDITOR_TEST_MAIN(TestSkinEditorPreviewStart)
#include "tst_skineditorpreviewstart.moc"
