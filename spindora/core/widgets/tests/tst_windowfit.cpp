// Windows open at the size their content asks for, within the screen's available area, and a
// stored geometry comes back only where it fits the screen.
#include "spindora/core/TwSettingsStore.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/widgets/TwDialog.h"
#include "spindora/core/widgets/TwWindowFit.h"

#include <QLabel>
#include <QMargins>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A page that asks for a fixed size, as a settings page of many rows does.
class Page : public QWidget {
public:
    explicit Page(QSize wanted)
        : m_wanted(wanted)
    {
    }
    QSize sizeHint() const override { return m_wanted; }
    QSize minimumSizeHint() const override { return m_wanted; }
    // The page grew (a row was added).
    void setWanted(QSize wanted)
    {
        m_wanted = wanted;
        updateGeometry();
    }

private:
    QSize m_wanted;
};

// A dialog whose one page sits in a scroll area above a label, as the output dialogs are built.
class ScrollingDialog : public TwDialog {
public:
    explicit ScrollingDialog(QSize page)
    {
        auto* layout = new QVBoxLayout(this);
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(new Page(page));
        layout->addWidget(scroll);
        layout->addWidget(new QLabel(QStringLiteral("Below the page")));
    }
    bool scrolls() const
    {
        return scroll->verticalScrollBar()->isVisibleTo(scroll) || scroll->horizontalScrollBar()->isVisibleTo(scroll);
    }
    QScrollArea* scroll = nullptr;
};

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void opensAtContentSize_data();
    void opensAtContentSize();
    void startingSizeIsKeptWhereLarger();
    void startingSizeLargerThanTheScreen_data();
    void startingSizeLargerThanTheScreen();
    void roomForTheFrame_data();
    void roomForTheFrame();
    void growsWithItsContent_data();
    void growsWithItsContent();
    void storedGeometryOnlyWhereItFits_data();
    void storedGeometryOnlyWhereItFits();
    void fits_data();
    void fits();
};

void TestWindowFit::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    useSettingsFormat();
    QCoreApplication::setOrganizationName(QString::fromLatin1(settingsOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(settingsApplicationName)
                                        + QStringLiteral("-tst_windowfit"));
}

void TestWindowFit::init()
{
    QSettings().clear();
}

void TestWindowFit::opensAtContentSize_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<bool>("scrolls");

    // A scroll area asks for a fixed guess of its own; the dialog grows to its page.
    QTest::newRow("page larger than the guess") << QSize(900, 620) << QRect(0, 0, 1280, 800) << false;
    QTest::newRow("small page") << QSize(200, 100) << QRect(0, 0, 1280, 800) << false;
    QTest::newRow("screen with an offset") << QSize(700, 500) << QRect(100, 50, 1280, 800) << false;
    // Only where the screen is too small does the page scroll.
    QTest::newRow("page larger than the screen") << QSize(1600, 1200) << QRect(0, 0, 1280, 800) << true;
}

void TestWindowFit::opensAtContentSize()
{
    QFETCH(QSize, page);
    QFETCH(QRect, screen);
    QFETCH(bool, scrolls);

    const TwWindowFit::AreaScope area(screen);
    ScrollingDialog dialog(page);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.scrolls(), scrolls);
    QVERIFY2(dialog.width() <= screen.width() && dialog.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(dialog.width()).arg(dialog.height())));
    if (!scrolls) {
        QVERIFY(dialog.scroll->viewport()->width() >= page.width());
        QVERIFY(dialog.scroll->viewport()->height() >= page.height());
    }
}

void TestWindowFit::startingSizeIsKeptWhereLarger()
{
    const TwWindowFit::AreaScope area(QRect(0, 0, 1280, 800));
    ScrollingDialog dialog(QSize(200, 100));
    dialog.resize(900, 600);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(900, 600));

    // A starting size larger than the screen gives way to it.
    ScrollingDialog large(QSize(200, 100));
    large.resize(3000, 2000);
    large.show();
    QVERIFY(QTest::qWaitForWindowExposed(&large));
    QVERIFY(large.width() <= 1280 && large.height() <= 800);
}

// Frames that a window fitted before its window manager has framed it must leave room for: a
// title bar and thin borders; openbox's as it draws it under Xvfb (a 5-pixel handle below); a
// tall title bar such as GNOME's.
const QMargins commonFrames[] = {QMargins(2, 20, 2, 2), QMargins(1, 20, 1, 5), QMargins(1, 37, 1, 1)};

// The first of commonFrames that does not fit around size on the screen, as text; "" when all fit.
QString frameThatDoesNotFit(const QSize& size, const QRect& screen)
{
    for (const QMargins& margins : commonFrames) {
        const QSize frame = size.grownBy(margins);
        if (frame.width() > screen.width() || frame.height() > screen.height())
            return QStringLiteral("%1x%2 in a frame of %3, %4, %5, %6")
                .arg(size.width())
                .arg(size.height())
                .arg(margins.left())
                .arg(margins.top())
                .arg(margins.right())
                .arg(margins.bottom());
    }
    return QString();
}

// A window asked for larger than the screen opens as large as the screen allows, frame and all,
// and keeps the size asked for where it fits: never at the smaller size of its content. (Where
// it goes is the window manager's part; offscreen, a screen of 800 x 600.)
void TestWindowFit::startingSizeLargerThanTheScreen_data()
{
    QTest::addColumn<QSize>("given");
    QTest::addColumn<QRect>("screen");

    QTest::newRow("higher than the screen") << QSize(1100, 860) << QRect(0, 0, 1280, 800);
    QTest::newRow("wider than the screen") << QSize(1400, 500) << QRect(0, 0, 1280, 800);
    QTest::newRow("larger both ways") << QSize(3000, 2000) << QRect(0, 0, 1280, 800);
    // The live preview of a 1024 x 768 skin, with the room around the view.
    QTest::newRow("a skin preview") << QSize(1100, 890) << QRect(0, 0, 1280, 800);
    QTest::newRow("a smaller screen") << QSize(1100, 860) << QRect(0, 0, 1024, 768);
}

void TestWindowFit::startingSizeLargerThanTheScreen()
{
    QFETCH(QSize, given);
    QFETCH(QRect, screen);

    const TwWindowFit::AreaScope area(screen);
    ScrollingDialog dialog(QSize(200, 100));
    dialog.resize(given);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString where = QStringLiteral("%1x%2").arg(dialog.width()).arg(dialog.height());
    const QString outside = frameThatDoesNotFit(dialog.size(), screen);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    // Where the size asked for fits, it stays; where not, all but the frame's room is taken.
    const int frameRoom = 60;
    if (given.width() + frameRoom <= screen.width())
        QCOMPARE(dialog.width(), given.width());
    else
        QVERIFY2(dialog.width() >= screen.width() - frameRoom, qPrintable(where));
    if (given.height() + frameRoom <= screen.height())
        QCOMPARE(dialog.height(), given.height());
    else
        QVERIFY2(dialog.height() >= screen.height() - frameRoom, qPrintable(where));
}

// A window fitted to the screen leaves room for the frame a window manager puts around it: its
// title bar too, not only a border.
void TestWindowFit::roomForTheFrame_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("given");
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("screen");

    const QRect screen(0, 0, 1280, 800);
    QTest::newRow("content higher than the screen") << QSize(600, 1200) << QSize() << QRect() << screen;
    QTest::newRow("content larger than the screen") << QSize(1600, 1200) << QSize() << QRect() << screen;
    QTest::newRow("content just the screen's height") << QSize(600, 780) << QSize() << QRect() << screen;
    QTest::newRow("starting size the screen's") << QSize(200, 100) << QSize(1280, 800) << QRect() << screen;
    QTest::newRow("starting size the screen's but a border") << QSize(200, 100) << QSize(1272, 792) << QRect()
                                                             << screen;
    // Stored on a screen of this size, all but a border of its height. (The toolkit moves a stored
    // geometry onto the screens there are: offscreen, one of 800 x 600.)
    QTest::newRow("stored at the screen's height but a border")
        << QSize(300, 200) << QSize() << QRect(10, 10, 600, 465) << QRect(0, 0, 640, 480);
}

void TestWindowFit::roomForTheFrame()
{
    QFETCH(QSize, page);
    QFETCH(QSize, given);
    QFETCH(QRect, stored);
    QFETCH(QRect, screen);

    if (stored.isValid()) {
        const TwWindowFit::AreaScope large(QRect(0, 0, 4000, 3000));
        ScrollingDialog dialog(QSize(300, 200));
        dialog.loadSettings(QStringLiteral("framedialog"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.setGeometry(stored);
        QTRY_COMPARE(dialog.geometry(), stored);
        dialog.accept();
    }
    const TwWindowFit::AreaScope area(screen);
    ScrollingDialog dialog(page);
    if (stored.isValid())
        dialog.loadSettings(QStringLiteral("framedialog"));
    if (given.isValid())
        dialog.resize(given);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Where the window goes is the window manager's part (offscreen, a screen of 800 x 600).
    const QString outside = frameThatDoesNotFit(dialog.size(), screen);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
}

// A shown window whose page grew grows with it, within the screen and its frame; the page scrolls
// only where the screen has no more room, and the window never shrinks.
void TestWindowFit::growsWithItsContent_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("grown");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("room on the screen") << QSize(400, 300) << QSize(400, 500) << false;
    QTest::newRow("wider and higher") << QSize(400, 300) << QSize(700, 600) << false;
    QTest::newRow("higher than the screen") << QSize(400, 300) << QSize(400, 1200) << true;
    QTest::newRow("smaller") << QSize(400, 300) << QSize(200, 100) << false;
}

void TestWindowFit::growsWithItsContent()
{
    QFETCH(QSize, page);
    QFETCH(QSize, grown);
    QFETCH(bool, scrolls);

    const QRect screen(0, 0, 1280, 800);
    const TwWindowFit::AreaScope area(screen);
    ScrollingDialog dialog(page);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize before = dialog.size();
    static_cast<Page*>(dialog.scroll->widget())->setWanted(grown);
    TwWindowFit::growToContent(&dialog);
    QTRY_COMPARE(dialog.scrolls(), scrolls);
    const QString sizes = QStringLiteral("%1x%2, before %3x%4")
                              .arg(dialog.width())
                              .arg(dialog.height())
                              .arg(before.width())
                              .arg(before.height());
    QVERIFY2(dialog.width() >= before.width() && dialog.height() >= before.height(), qPrintable(sizes));
    const QString outside = frameThatDoesNotFit(dialog.size(), screen);
    QVERIFY2(outside.isEmpty(), qPrintable(sizes + QStringLiteral("; ") + outside));
    if (scrolls)
        QVERIFY2(dialog.height() >= screen.height() - 60, qPrintable(sizes));
    else
        QVERIFY2(dialog.scroll->viewport()->height() >= grown.height(), qPrintable(sizes));
}

void TestWindowFit::storedGeometryOnlyWhereItFits_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<bool>("restored");

    QTest::newRow("fits") << QRect(40, 30, 600, 400) << true;
    QTest::newRow("wider than the screen") << QRect(0, 0, 1500, 400) << false;
    QTest::newRow("past the lower edge") << QRect(100, 600, 600, 400) << false;
    QTest::newRow("on a screen that went away") << QRect(2000, 100, 600, 400) << false;
}

void TestWindowFit::storedGeometryOnlyWhereItFits()
{
    QFETCH(QRect, stored);
    QFETCH(bool, restored);

    // Stored on a large screen...
    {
        const TwWindowFit::AreaScope large(QRect(0, 0, 4000, 3000));
        ScrollingDialog dialog(QSize(300, 200));
        dialog.loadSettings(QStringLiteral("outputdialog"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.setGeometry(stored);
        QTRY_COMPARE(dialog.geometry().size(), stored.size());
        dialog.accept();
    }
    // ...and opened on one of 1280 x 800.
    const TwWindowFit::AreaScope area(QRect(0, 0, 1280, 800));
    ScrollingDialog dialog(QSize(300, 200));
    dialog.loadSettings(QStringLiteral("outputdialog"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (restored) {
        QCOMPARE(dialog.size(), stored.size());
    } else {
        QVERIFY2(QRect(0, 0, 1280, 800).contains(dialog.geometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(dialog.x())
                                .arg(dialog.y())
                                .arg(dialog.width())
                                .arg(dialog.height())));
        QVERIFY(!dialog.scrolls());
    }
}

void TestWindowFit::fits_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("fits");

    QTest::newRow("inside") << QRect(10, 10, 300, 200) << QRect(0, 0, 1280, 800) << true;
    QTest::newRow("a frame's width over the edge") << QRect(-4, -4, 1288, 808) << QRect(0, 0, 1280, 800) << true;
    QTest::newRow("too wide") << QRect(0, 0, 1300, 200) << QRect(0, 0, 1280, 800) << false;
    QTest::newRow("beside the area") << QRect(1400, 0, 300, 200) << QRect(0, 0, 1280, 800) << false;
    QTest::newRow("no screen") << QRect(0, 0, 300, 200) << QRect() << false;
}

void TestWindowFit::fits()
{
    QFETCH(QRect, geometry);
    QFETCH(QRect, area);
    QFETCH(bool, fits);
    QCOMPARE(TwWindowFit::fits(geometry, area), fits);
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
