// Whole-project pictures and sizes: thumbnails through the processing chain, refreshing every
// thumbnail with progress and cancel, the output size and the preview picture of the start view.
#include "BuildPace.h"
#include "FileOpenGate.h"
#include "MessageCapture.h"
#include "TwChainTestSupport.h"

#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/image/TwColorManagement.h"
#include "spindora/image/TwImage.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

using namespace ChainTest;

namespace {

// Cancelled by the user while the thumbnail of cell `cell` is made (its picture is scaled): the
// nested progress cancels the whole at its start in that cell.
class CancelledInCell : public TwProgress {
public:
    explicit CancelledInCell(int cell)
        : m_sub(this, cell)
    {
    }
    TwProgress* subProgress() override { return &m_sub; }

private:
    class Nested : public TwProgress {
    public:
        Nested(TwProgress* whole, int cell)
            : m_whole(whole)
            , m_cell(cell)
        {
        }
        bool isCancelled() const override { return m_whole->isCancelled(); }
        void start() override
        {
            // The whole's value is the number of the cell under way, counted from 1.
            if (m_whole->value() == m_cell + 1)
                m_whole->setCancelled(true);
        }

    private:
        TwProgress* m_whole;
        int m_cell;
    };
    Nested m_sub;
};

// A window that refreshes while the thumbnails load, as the project window's panel does: as the
// load starts, before each cell (the whole's value is the cell under way, counted from 1) and
// while each picture is scaled it asks for the output size and for the start view's thumbnail.
class RefreshingWindow : public TwProgress {
public:
    RefreshingWindow(TwObjectProject* project, int startCell)
        : m_project(project)
        , m_startCell(startCell)
        , m_sub(this)
    {
    }
    TwProgress* subProgress() override { return &m_sub; }
    void start() override { refresh(); }
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        refresh();
    }

    QList<QSize> sizes;
    // Refreshes that showed the start view's thumbnail before its cell's turn was over.
    int shownEarly = 0;

private:
    void refresh()
    {
        sizes << m_project->outputSize(false);
        if (!m_project->imageAt(m_startCell)->showableThumbnail().isNull() && value() <= m_startCell + 1)
            ++shownEarly;
    }

    class Nested : public TwProgress {
    public:
        explicit Nested(RefreshingWindow* whole)
            : m_whole(whole)
        {
        }
        void start() override { m_whole->refresh(); }

    private:
        RefreshingWindow* m_whole;
    };

    TwObjectProject* m_project;
    int m_startCell;
    Nested m_sub;
};

// The whole progress of a load whose picture in cell `held` waits in the open of its file: it
// counts the reports that come in that cell's turn while the picture is held (the whole's value is
// the cell under way, counted from 1), as a progress window lets the events through at each, and
// cancels at the second. The first report of the turn is the one before the cell; the second can
// only come from the wait for the held picture.
class CancelledWhileHeld : public TwProgress {
public:
    CancelledWhileHeld(FileOpenGate* gate, int held)
        : m_gate(gate)
        , m_held(held)
    {
    }
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        if (value == m_held + 1 && m_gate->holdsAnOpen() && ++reportsWhileHeld == 2)
            setCancelled(true);
    }

    int reportsWhileHeld = 0;

private:
    FileOpenGate* m_gate;
    int m_held;
};

// The whole progress of a load whose picture in cell `held` waits in the open of its file: at the
// second report in that cell's turn while the picture is held (the whole's value is the cell under
// way, counted from 1; the first report is the one before the cell, the second comes from the
// wait for the picture), as a progress window lets the events through, the window acts (act),
// then the picture's decoding goes on.
class ActingWhileHeld : public TwProgress {
public:
    ActingWhileHeld(FileOpenGate* gate, int held, std::function<void()> act)
        : m_gate(gate)
        , m_held(held)
        , m_act(std::move(act))
    {
    }
    void setValue(int value) override
    {
        TwProgress::setValue(value);
        if (value == m_held + 1 && m_gate->holdsAnOpen() && m_act && ++m_reportsWhileHeld == 2) {
            std::exchange(m_act, nullptr)();
            acted = true;
            m_gate->open();
        }
    }

    bool acted = false;

private:
    FileOpenGate* m_gate;
    int m_held;
    int m_reportsWhileHeld = 0;
    std::function<void()> m_act;
};

// Four cells of gradient pictures turned a quarter, counting the thumbnails made of each. Turned:
// no header of a picture is read before its decoding (a plain file's is, to know whether it
// decodes reduced), so a gate on a picture's file holds its decoding alone.
struct TurnedCells {
    ProjectFolder folder;
    std::unique_ptr<TwObjectProject> project;
    QVector<int> reads = QVector<int>(4, 0);
    QObject counting;

    // The test fails where a step does.
    void make()
    {
        QVERIFY(folder.writeCells(4, QStringLiteral("gradient")));
        project = folder.project(4, 1, QStringLiteral("<crop><enable>1</enable><orientation>90</orientation></crop>"));
        QVERIFY(project);
        for (int i = 0; i < 4; ++i)
            QObject::connect(project->imageAt(i).data(), &TwObjectImage::newThumbnail, &counting,
                             [this, i] { ++reads[i]; });
    }
};

} // namespace

class TestProjectPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void thumbnail_data();
    void thumbnail();
    void updateThumbnails();
    void updateThumbnailsCancelled();
    void cancelledThumbnailsAreNotReadAgain_data();
    void cancelledThumbnailsAreNotReadAgain();
    void updateThumbnailsMatchesOneCellAtATime();
    void aViewReadsNoPicture();
    void eachPictureReadOncePerLoad_data();
    void eachPictureReadOncePerLoad();
    void cancelWhilePictureHeld_data();
    void cancelWhilePictureHeld();
    void turnedWhilePictureHeld_data();
    void turnedWhilePictureHeld();
    void outputSize_data();
    void outputSize();
    void previewImage_data();
    void previewImage();
    void previewColoursAgree();
};

void TestProjectPreview::initTestCase()
{
    initTestSettings(QStringLiteral("tst_projectpreview"));
}

void TestProjectPreview::thumbnail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QVector<Probe>>("probes");

    // Thumbnail size 32 throughout.
    QTest::newRow("whole picture") << "stripes" << QString() << QSize(32, 24)
                                   << QVector<Probe>{probe(2, 12, qRgb(255, 0, 0), 3),
                                                     probe(29, 12, qRgb(255, 255, 255), 3)};
    QTest::newRow("the crop is cut once")
        << "stripes" << "<crop><enable>1</enable><xpos>32</xpos><ypos>24</ypos><width>32</width><height>24</height></crop>"
        << QSize(32, 24)
        << QVector<Probe>{probe(3, 12, qRgb(0, 0, 255), 3), probe(28, 12, qRgb(255, 255, 255), 3)};
    QTest::newRow("background outside the picture")
        << "stripes"
        << "<crop><enable>1</enable><xpos>48</xpos><ypos>0</ypos><width>32</width><height>48</height>"
           "<bgcolor>#ff0000</bgcolor></crop>"
        << QSize(21, 32) << QVector<Probe>{probe(3, 16, qRgb(255, 255, 255), 3), probe(17, 16, qRgb(255, 0, 0), 3)};
    QTest::newRow("levels")
        << "#808080" << "<levels><enable>1</enable><neutralcolorred>0.5</neutralcolorred></levels>" << QSize(32, 24)
        << QVector<Probe>{probe(16, 12, qRgb(214, 107, 107), 1)};
    QTest::newRow("mask at the thumbnail's scale")
        << "black"
        << "<masks><enable>1</enable><color>#ffffff</color><maskpoly><column>0</column><row>0</row><state>0</state>"
           "<polygon>(0,0)(15,0)(15,47)(0,47)</polygon></maskpoly></masks>"
        << QSize(32, 24) << QVector<Probe>{probe(2, 12, qRgb(255, 255, 255), 0), probe(16, 12, qRgb(0, 0, 0), 0)};
    QTest::newRow("mask through the crop")
        << "black"
        << "<crop><enable>1</enable><xpos>8</xpos><ypos>0</ypos><width>32</width><height>48</height></crop>"
           "<masks><enable>1</enable><color>#ffffff</color><maskpoly><column>0</column><row>0</row><state>0</state>"
           "<polygon>(0,0)(15,0)(15,47)(0,47)</polygon></maskpoly></masks>"
        << QSize(21, 32) << QVector<Probe>{probe(2, 16, qRgb(255, 255, 255), 0), probe(10, 16, qRgb(0, 0, 0), 0)};
}

void TestProjectPreview::thumbnail()
{
    QFETCH(QString, kind);
    QFETCH(QString, processing);
    QFETCH(QSize, size);
    QFETCH(QVector<Probe>, probes);

    ProjectFolder folder;
    QVERIFY(folder.write(QStringLiteral("cell0.png"), picture(kind)));
    const std::unique_ptr<TwObjectProject> project = folder.project(1, 1, processing);
    QVERIFY(project);
    project->setThumbnailSize(32);
    const TwObjectImagePtr cell = project->imageAt(0);
    cell->updateThumbnail(nullptr);
    const QImage thumbnail = cell->thumbnail();
    QCOMPARE(thumbnail.size(), size);
    QCOMPARE(cell->imageWidth(), pictureWidth);
    const QString failure = checkProbes(thumbnail, probes);
    if (!failure.isEmpty())
        folder.keep(QStringLiteral("thumbnail.png"), thumbnail);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestProjectPreview::updateThumbnails()
{
    ProjectFolder folder;
    QVERIFY(folder.writeCells(3, QStringLiteral("gradient")));
    const std::unique_ptr<TwObjectProject> project = folder.project(4, 1, QString());
    QVERIFY(project);
    RecordingProgress progress;
    QVERIFY(project->updateThumbnails(&progress));
    QCOMPARE(progress.text(), QStringLiteral("Loading Thumbnails"));
    QCOMPARE(progress.maximum(), 4);
    QCOMPARE(progress.highestValue, 4);
    QCOMPARE(progress.starts, 1);
    QCOMPARE(progress.finishes, 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(project->imageAt(i)->thumbnail().size(), QSize(256, 192));
    QVERIFY(project->imageAt(3)->thumbnail().isNull());  // no picture
    QCOMPARE(project->timestamp(), QFileInfo(folder.path(QStringLiteral("cell0.png"))).lastModified());

    // Without progress object as well.
    project->setThumbnailSize(16);
    QVERIFY(project->updateThumbnails(nullptr));
    QCOMPARE(project->imageAt(2)->thumbnail().size(), QSize(16, 12));
}

void TestProjectPreview::updateThumbnailsCancelled()
{
    ProjectFolder folder;
    QVERIFY(folder.writeCells(5, QStringLiteral("gradient")));
    const std::unique_ptr<TwObjectProject> project = folder.project(5, 1, QString());
    QVERIFY(project);
    RecordingProgress progress;
    progress.cancelAt = 4;  // cancelled after the third cell
    QVERIFY(!project->updateThumbnails(&progress));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(project->imageAt(i)->thumbnail().isNull(), i >= 3);
    // The project's date still comes from the first picture, and the progress is closed.
    QCOMPARE(project->timestamp(), QFileInfo(folder.path(QStringLiteral("cell0.png"))).lastModified());
    QCOMPARE(progress.finishes, 1);
}

void TestProjectPreview::cancelledThumbnailsAreNotReadAgain_data()
{
    QTest::addColumn<int>("cancelledIn");   // the cell whose thumbnail the cancel stops
    QTest::addColumn<bool>("whileScaling"); // in that cell's scaling, or before the cell
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("uncropped");

    const QSize picture(pictureWidth, pictureHeight);
    QTest::newRow("before the first cell") << 0 << false << QString() << picture;
    QTest::newRow("before the first cell, turned a quarter")
        << 0 << false << "<crop><enable>1</enable><orientation>90</orientation></crop>" << picture.transposed();
    QTest::newRow("while the first cell's picture is scaled") << 0 << true << QString() << picture;
    QTest::newRow("before the third cell") << 2 << false << QString() << picture;
    QTest::newRow("while the third cell's picture is scaled") << 2 << true << QString() << picture;
}

// Cells whose thumbnails a cancelled refresh did not make count as cancelled: a view asking for
// their thumbnail (showableThumbnail) reads nothing and gets the placeholder, the output size of
// a first cell never read comes from its file's header (turned as loading turns the picture) without
// reading the picture, and a thumbnail asked for with a progress, or by updateThumbnail itself, is
// made.
void TestProjectPreview::cancelledThumbnailsAreNotReadAgain()
{
    QFETCH(int, cancelledIn);
    QFETCH(bool, whileScaling);
    QFETCH(QString, processing);
    QFETCH(QSize, uncropped);

    ProjectFolder folder;
    QVERIFY(folder.writeCells(4, QStringLiteral("gradient")));
    const std::unique_ptr<TwObjectProject> project = folder.project(4, 1, processing);
    QVERIFY(project);
    std::unique_ptr<TwProgress> progress;
    if (whileScaling) {
        progress = std::make_unique<CancelledInCell>(cancelledIn);
    } else {
        auto recording = std::make_unique<RecordingProgress>();
        recording->cancelAt = cancelledIn + 1;
        progress = std::move(recording);
    }
    QVERIFY(!project->updateThumbnails(progress.get()));
    for (int i = 0; i < 4; ++i) {
        const TwObjectImagePtr cell = project->imageAt(i);
        QCOMPARE(cell->thumbnailCancelled(), i >= cancelledIn);
        QCOMPARE(cell->thumbnail().isNull(), i >= cancelledIn);
    }
    // "$t" is the first picture's file time, read or not.
    QCOMPARE(project->timestamp(), QFileInfo(project->imageAt(0)->pictureSource().file).lastModified());

    QSignalSpy reads(project.get(), &TwObjectProject::imagesUpdated);
    for (int i = cancelledIn; i < 4; ++i)
        QVERIFY(project->imageAt(i)->showableThumbnail().isNull());
    QCOMPARE(project->outputSize(false), uncropped);
    QCOMPARE(reads.count(), 0);
    for (int i = 0; i < cancelledIn; ++i)
        QVERIFY(!project->imageAt(i)->showableThumbnail().isNull());

    TwProgress asked;
    const TwObjectImagePtr last = project->imageAt(3);
    last->updateThumbnail(&asked);
    QVERIFY(!last->thumbnail().isNull());
    QVERIFY(!last->thumbnailCancelled());
    const TwObjectImagePtr first = project->imageAt(cancelledIn);
    if (first != last) {
        first->updateThumbnail(nullptr);
        QVERIFY(!first->thumbnail().isNull());
        QVERIFY(!first->thumbnailCancelled());
    }
}

void TestProjectPreview::updateThumbnailsMatchesOneCellAtATime()
{
    // The pictures of later cells decode on loader threads while earlier thumbnails are made:
    // every cell still gets the thumbnail and picture size it gets on its own. More cells than
    // loader threads; JPEG pictures (decoded reduced), PNG ones (decoded whole), a missing one.
    ProjectFolder folder;
    const QStringList kinds = {"gradient", "stripes", "ramp", "edge"};
    const int cells = 19;
    const auto name = [](int i) {
        return (i % 3 == 2 ? QStringLiteral("cell%1.png") : QStringLiteral("cell%1.jpg")).arg(i);
    };
    for (int i = 0; i < cells; ++i) {
        if (i == 7)
            continue;
        const QImage picture = ChainTest::picture(kinds.at(i % kinds.size()), 640 + 16 * i, 480);
        QVERIFY(folder.write(name(i), picture));
    }
    const QString processing = QStringLiteral(
        "<crop><enable>1</enable><xpos>32</xpos><ypos>16</ypos><width>560</width><height>400</height></crop>"
        "<levels><enable>1</enable><gamma>1.3</gamma></levels>");
    const std::unique_ptr<TwObjectProject> together = folder.project(cells, 1, processing);
    const std::unique_ptr<TwObjectProject> alone = folder.project(cells, 1, processing);
    QVERIFY(together && alone);
    for (const auto* project : {&together, &alone}) {
        (*project)->setThumbnailSize(64);
        for (int i = 0; i < cells; ++i)
            (*project)->imageAt(i)->setFileName(name(i));
    }
    QVERIFY(together->updateThumbnails(nullptr));
    for (int i = 0; i < cells; ++i)
        alone->imageAt(i)->updateThumbnail(nullptr);
    for (int i = 0; i < cells; ++i) {
        const TwObjectImagePtr a = together->imageAt(i);
        const TwObjectImagePtr b = alone->imageAt(i);
        QCOMPARE(a->thumbnail().isNull(), i == 7);
        QVERIFY2(a->thumbnail() == b->thumbnail(), qPrintable(QStringLiteral("cell %1").arg(i)));
        QCOMPARE(a->imageWidth(), i == 7 ? -1 : 640 + 16 * i);
        QCOMPARE(b->imageWidth(), a->imageWidth());
    }
}

// A cell whose thumbnail no load made yet shows the placeholder: the view reads nothing, and the
// project's refresh of every thumbnail makes it.
void TestProjectPreview::aViewReadsNoPicture()
{
    ProjectFolder folder;
    QVERIFY(folder.writeCells(3, QStringLiteral("gradient")));
    const std::unique_ptr<TwObjectProject> project = folder.project(3, 1, QString());
    QVERIFY(project);
    QSignalSpy reads(project.get(), &TwObjectProject::imagesUpdated);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(project->imageAt(i)->showableThumbnail().isNull());
        QCOMPARE(project->imageAt(i)->imageWidth(), -1);
    }
    QCOMPARE(reads.count(), 0);
    QVERIFY(project->updateThumbnails(nullptr));
    for (int i = 0; i < 3; ++i)
        QVERIFY(!project->imageAt(i)->showableThumbnail().isNull());
}

void TestProjectPreview::eachPictureReadOncePerLoad_data()
{
    QTest::addColumn<int>("startCell");
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("uncropped");

    const QSize picture(pictureWidth, pictureHeight);
    QTest::newRow("start view in the first cell") << 0 << QString() << picture;
    QTest::newRow("start view in a later cell") << 2 << QString() << picture;
    QTest::newRow("start view in a later cell, turned a quarter")
        << 2 << "<crop><enable>1</enable><orientation>90</orientation></crop>" << picture.transposed();
}

// A window refreshed while the thumbnails load (before each cell and while each picture is
// scaled) reads no picture: the start view shows the placeholder until the load's read made its
// thumbnail, and the output size comes from the first picture's header until the load read that
// picture. Each picture is read once, by the load. The refresh read the start view's picture and
// the first one whole besides the load, without its progress, and the load read them again.
void TestProjectPreview::eachPictureReadOncePerLoad()
{
    QFETCH(int, startCell);
    QFETCH(QString, processing);
    QFETCH(QSize, uncropped);

    ProjectFolder folder;
    QVERIFY(folder.writeCells(4, QStringLiteral("gradient")));
    const std::unique_ptr<TwObjectProject> project =
        folder.project(4, 1, processing, QStringLiteral("<startcolumn>%1</startcolumn>").arg(startCell));
    QVERIFY(project);
    QVector<int> reads(4, 0);
    QObject counting;
    for (int i = 0; i < 4; ++i)
        connect(project->imageAt(i).data(), &TwObjectImage::newThumbnail, &counting, [&reads, i] { ++reads[i]; });
    RefreshingWindow window(project.get(), startCell);
    QVERIFY(project->updateThumbnails(&window));

    QCOMPARE(reads, QVector<int>(4, 1));
    QCOMPARE(window.shownEarly, 0);
    // At least before each of the four cells.
    QVERIFY(window.sizes.size() >= 4);
    for (const QSize& size : qAsConst(window.sizes))
        QCOMPARE(size, uncropped);
    QVERIFY(!project->imageAt(startCell)->showableThumbnail().isNull());
    QCOMPARE(project->outputSize(false), uncropped);
    QCOMPARE(reads, QVector<int>(4, 1));
}

void TestProjectPreview::cancelWhilePictureHeld_data()
{
    QTest::addColumn<int>("held");
    QTest::newRow("the first cell's picture") << 0;
    QTest::newRow("a later cell's picture") << 2;
}

// The thumbnails load while a cell's picture and the next one's, decoding ahead, are held in the
// open of their files (as a large TIFF keeps its decoding busy): the wait for the first reports
// to the progress meanwhile, so a progress window answers, and a Cancel given then ends the load:
// that cell and the later ones keep their placeholders, noted as cancelled, and the cells before
// keep the thumbnails made of their one read. Both decodings are stopped, and each lets the test
// open its gate as it is stopped: once through, each ends at its first rows instead of decoding
// its picture for nobody. The load waited for the picture without a report until its decoding
// had ended, and decoded both pictures whole.
void TestProjectPreview::cancelWhilePictureHeld()
{
    QFETCH(int, held);

    TurnedCells cells;
    cells.make();
    if (QTest::currentTestFailed())
        return;
    const ProjectFolder& folder = cells.folder;
    TwObjectProject* project = cells.project.get();
    const QVector<int>& reads = cells.reads;
    const QString heldFile = folder.path(QStringLiteral("cell%1.png").arg(held));
    const QString aheadFile = folder.path(QStringLiteral("cell%1.png").arg(held + 1));
    const WarningCapture warnings;
    FileOpenGate heldGate(heldFile, BuildPace::limitMs(5000));
    FileOpenGate aheadGate(aheadFile, BuildPace::limitMs(5000));
    if (!heldGate.isClosed() || !aheadGate.isClosed())
        QSKIP("No file lease to be had here: the pictures' decodings cannot be held");
    const MessageTrigger stops("spindora.project", [&](const QString& message) {
        if (!message.startsWith(QLatin1String("Decoding stopped:")))
            return;
        if (message.contains(heldFile))
            heldGate.open();
        if (message.contains(aheadFile))
            aheadGate.open();
    });
    CancelledWhileHeld progress(&heldGate, held);

    QVERIFY(!project->updateThumbnails(&progress));
    QVERIFY2(!heldGate.openedByItself(), "the load waited for the held picture without a report until the gate opened by itself");
    QVERIFY2(!aheadGate.openedByItself(), "the picture decoding ahead was not stopped");
    QCOMPARE(progress.reportsWhileHeld, 2);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(reads.at(i), i < held ? 1 : 0);
        QCOMPARE(project->imageAt(i)->thumbnail().isNull(), i >= held);
        QCOMPARE(project->imageAt(i)->thumbnailCancelled(), i >= held);
    }
    for (const QString& file : {heldFile, aheadFile}) {
        bool stopped = false;
        for (const QString& line : warnings.lines())
            stopped = stopped || (line.contains(file) && line.contains(QLatin1String("cancelled")));
        QVERIFY2(stopped, qPrintable(file + QStringLiteral(" was decoded to its end")));
    }
}

void TestProjectPreview::turnedWhilePictureHeld_data()
{
    QTest::addColumn<int>("held");
    QTest::addColumn<bool>("refreshed");
    QTest::newRow("the first cell's picture, turned") << 0 << false;
    QTest::newRow("the first cell's picture, turned and refreshed as Image Processing does") << 0 << true;
    QTest::newRow("a later cell's picture, turned and refreshed") << 2 << true;
}

// While the load waits for a picture decoding ahead (held in the open of its file), the window
// turns the pictures back upright (Image Processing, whose close refreshes the thumbnails and
// drops the encodings): after the load every cell and the output size are those of the upright
// pictures, and a cell the refresh made already is not read once more. The load put back the
// picture it had decoded turned, with its size.
void TestProjectPreview::turnedWhilePictureHeld()
{
    QFETCH(int, held);
    QFETCH(bool, refreshed);

    TurnedCells cells;
    cells.make();
    if (QTest::currentTestFailed())
        return;
    const ProjectFolder& folder = cells.folder;
    TwObjectProject* project = cells.project.get();
    const QVector<int>& reads = cells.reads;
    FileOpenGate gate(folder.path(QStringLiteral("cell%1.png").arg(held)), BuildPace::limitMs(5000));
    if (!gate.isClosed())
        QSKIP("No file lease to be had here: the picture's decoding cannot be held");
    ActingWhileHeld progress(&gate, held, [&] {
        project->configuration()->imageprocessing->crop->setOrientation(0);
        if (refreshed) {
            gate.open();
            QVERIFY(project->updateThumbnails(nullptr));
            project->clearImageCache();
        }
    });

    QVERIFY(project->updateThumbnails(&progress));
    QVERIFY(progress.acted);
    QVERIFY2(!gate.openedByItself(), "the load waited for the held picture without a report");
    const QSize upright(pictureWidth, pictureHeight);
    for (int i = 0; i < 4; ++i) {
        const TwObjectImagePtr cell = project->imageAt(i);
        QCOMPARE(QSize(cell->imageWidth(), cell->imageHeight()), upright);
        QCOMPARE(cell->thumbnail().size().width() > cell->thumbnail().size().height(), true);
    }
    QCOMPARE(project->outputSize(false), upright);
    // The cells before the held one: the load's read, and the refresh's where there was one; the
    // others one read.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(reads.at(i), i < held && refreshed ? 2 : 1);
}

void TestProjectPreview::outputSize_data()
{
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QSize>("picture");  // of the first cell; empty: none
    QTest::addColumn<QSize>("cropped");
    QTest::addColumn<QSize>("uncropped");

    const QString crop =
        QStringLiteral("<crop><enable>1</enable><xpos>5</xpos><ypos>6</ypos><width>200</width><height>100</height>"
                       "</crop>");
    QTest::newRow("crop without picture") << crop << QSize() << QSize(200, 100) << QSize(1, 1);
    QTest::newRow("crop with picture") << crop << QSize(64, 48) << QSize(200, 100) << QSize(64, 48);
    QTest::newRow("crop disabled") << QString(crop).replace("<enable>1", "<enable>0") << QSize(64, 48)
                                   << QSize(64, 48) << QSize(64, 48);
    QTest::newRow("no picture") << QString() << QSize() << QSize(1, 1) << QSize(1, 1);
    // A picture of any size is the output size, however small.
    QTest::newRow("picture narrower than 10 pixels") << QString() << QSize(8, 60) << QSize(8, 60) << QSize(8, 60);
    QTest::newRow("picture of 10 pixels") << QString() << QSize(10, 6) << QSize(10, 6) << QSize(10, 6);
    QTest::newRow("picture of 1 x 1") << QString() << QSize(1, 1) << QSize(1, 1) << QSize(1, 1);
    QTest::newRow("picture of 1 x 200") << QString() << QSize(1, 200) << QSize(1, 200) << QSize(1, 200);
    QTest::newRow("picture of 200 x 1") << QString() << QSize(200, 1) << QSize(200, 1) << QSize(200, 1);
}

void TestProjectPreview::outputSize()
{
    QFETCH(QString, processing);
    QFETCH(QSize, picture);
    QFETCH(QSize, cropped);
    QFETCH(QSize, uncropped);

    ProjectFolder folder;
    if (picture.isValid())
        QVERIFY(folder.writeCells({QStringLiteral("gradient")}, picture));
    const std::unique_ptr<TwObjectProject> project = folder.project(2, 1, processing);
    QVERIFY(project);
    QSignalSpy updates(project.get(), &TwObjectProject::imagesUpdated);
    QCOMPARE(project->outputSize(true), cropped);
    QCOMPARE(project->outputSize(false), uncropped);
    // The picture is loaded once, when its size is not yet known: a window that refreshes on
    // imagesUpdated asks for the output size again, and a second load would start that over.
    QCOMPARE(project->outputSize(false), uncropped);
    QVERIFY2(updates.count() <= 1, qPrintable(QString::number(updates.count())));
    // Without a picture the crop rectangle falls back to the output size.
    if (!processing.contains(QLatin1String("<enable>1")))
        QCOMPARE(project->cropRect(nullptr), QRect(QPoint(0, 0), cropped));
}

void TestProjectPreview::previewImage_data()
{
    QTest::addColumn<int>("thumbnailSize");
    QTest::addColumn<QSize>("picture");  // both cells; empty: none
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QSize>("request");
    QTest::addColumn<QSize>("expected");
    QTest::addColumn<QRgb>("colour");  // at the centre

    const QRgb first = qRgb(0xc0, 0x30, 0x20);
    const QRgb second = qRgb(0x20, 0x40, 0xc0);
    const QRgb none = qRgba(0, 0, 0, 0);
    const QString startAtSecond = QStringLiteral("<startcolumn>1</startcolumn>");
    const QString crop =
        QStringLiteral("<crop><enable>1</enable><xpos>0</xpos><ypos>0</ypos><width>200</width><height>100</height>"
                       "</crop>");

    QTest::newRow("small: the thumbnail fitted") << 64 << QSize(80, 60) << "" << "" << QSize(32, 32) << QSize(32, 24)
                                                 << first;
    QTest::newRow("large: landscape picture") << 16 << QSize(400, 300) << "" << "" << QSize(80, 60) << QSize(80, 60)
                                              << first;
    QTest::newRow("large: portrait picture") << 16 << QSize(300, 400) << "" << "" << QSize(80, 60) << QSize(45, 60)
                                             << first;
    QTest::newRow("large: tall request") << 16 << QSize(400, 300) << "" << "" << QSize(80, 200) << QSize(80, 60)
                                         << first;
    QTest::newRow("large: the crop decides the shape") << 16 << QSize(400, 300) << crop << "" << QSize(80, 60)
                                                       << QSize(80, 40) << first;
    QTest::newRow("small: start view") << 64 << QSize(80, 60) << "" << startAtSecond << QSize(32, 32)
                                       << QSize(32, 24) << second;
    QTest::newRow("large: start view") << 16 << QSize(80, 60) << "" << startAtSecond << QSize(40, 40)
                                       << QSize(40, 30) << second;
    QTest::newRow("small: levels show") << 64 << QSize(80, 60) << "<levels><enable>1</enable><whitepoint>128</whitepoint></levels>"
                                        << "" << QSize(32, 32) << QSize(32, 24) << qRgb(255, 96, 64);
    QTest::newRow("large: levels show") << 16 << QSize(80, 60) << "<levels><enable>1</enable><whitepoint>128</whitepoint></levels>"
                                        << "" << QSize(32, 32) << QSize(32, 24) << qRgb(255, 96, 64);
    QTest::newRow("start view outside the grid") << 64 << QSize(80, 60) << "" << "<startcolumn>5</startcolumn>"
                                                 << QSize(32, 32) << QSize(32, 32) << none;
    QTest::newRow("small: no picture") << 64 << QSize() << "" << "" << QSize(32, 32) << QSize(32, 32) << none;
    QTest::newRow("large: no picture") << 16 << QSize() << "" << "" << QSize(32, 32) << QSize(32, 32) << none;
}

void TestProjectPreview::previewImage()
{
    QFETCH(int, thumbnailSize);
    QFETCH(QSize, picture);
    QFETCH(QString, processing);
    QFETCH(QString, control);
    QFETCH(QSize, request);
    QFETCH(QSize, expected);
    QFETCH(QRgb, colour);

    ProjectFolder folder;
    if (picture.isValid())
        QVERIFY(folder.writeCells({QStringLiteral("#c03020"), QStringLiteral("#2040c0")}, picture));
    const std::unique_ptr<TwObjectProject> project = folder.project(2, 1, processing, control);
    QVERIFY(project);
    project->setThumbnailSize(thumbnailSize);
    const QImage preview = project->previewImage(request.width(), request.height());
    QCOMPARE(preview.size(), expected);
    QCOMPARE(preview.format(), QImage::Format_ARGB32);
    const QRgb centre = preview.pixel(expected.width() / 2, expected.height() / 2);
    QVERIFY2(near(centre, colour, 2), qPrintable(describe(centre)));
}

void TestProjectPreview::previewColoursAgree()
{
    // A picture in Adobe RGB: the thumbnail, the large preview and the cached preview picture all
    // show it in sRGB, so that the three agree.
    ProjectFolder folder;
    TwImage wide(picture(QStringLiteral("#20c040"), 80, 60));
    const QByteArray profile = adobeRgbColorProfile();
    if (profile.isEmpty())
        QSKIP("no Adobe RGB profile in this build");
    wide.setIccProfile(profile);
    QVERIFY(wide.save(folder.path(QStringLiteral("cell0.png")), nullptr));
    const std::unique_ptr<TwObjectProject> project = folder.project(1, 1, QString());
    QVERIFY(project);

    project->setThumbnailSize(64);
    const QRgb small = project->previewImage(32, 32).pixel(16, 12);
    project->setThumbnailSize(16);
    const QRgb large = project->previewImage(32, 32).pixel(16, 12);
    TwOutputImageOptions options;
    options.quality = 80;
    options.size = QSize(40, 30);
    options.preview = TwOutputImageOptions::Preview::Colour;
    options.previewQuality = 95;
    options.previewSize = QSize(32, 24);
    QVERIFY(project->prepareOutputImages(options, nullptr));
    const QRgb cached = QImage::fromData(project->imageAt(0)->cachedPreview()).pixel(16, 12);
    QVERIFY2(near(small, large, 3), qPrintable(describe(small) + describe(large)));
    QVERIFY2(near(small, cached, 4), qPrintable(describe(small) + describe(cached)));
    // And the conversion did happen: Adobe RGB green is more saturated than its stored value.
    QVERIFY2(!near(small, qRgb(0x20, 0xc0, 0x40), 3), qPrintable(describe(small)));
}

QTEST_MAIN(TestProjectPreview)
#include "tst_projectpreview.moc"
