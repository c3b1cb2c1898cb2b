// Helpers shared by the tests of the processing chain and of the whole-project pictures: the
// set-up of a test case, small synthetic pictures of known content, a project over a temporary
// folder with the image processing given as XML, pixel probes with a tolerance, and a progress
// object that records what it was told and can cancel at a chosen step.
#pragma once

#include "spindora/core/TwProgress.h"
#include "spindora/project/TwObjectProject.h"
#include "SettledFiles.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Qt is not built with the thread sanitiser: the hand-overs inside QtTest's own watchdog thread
// (its QWaitCondition, its deletion after the thread ended) are invisible to it and reported now
// and then. Nothing of ours is suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt5Test.so\nrace:QWaitCondition::~QWaitCondition\n";
}
#endif

namespace ChainTest {

constexpr int pictureWidth = 64;
constexpr int pictureHeight = 48;

// For initTestCase: settings in test mode and under the test's own application name, so that a
// test sees neither the user's settings nor those another test left behind.
inline void initTestSettings(const QString& applicationName)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(applicationName);
}

// The synthetic pictures, 64 x 48 and opaque unless said otherwise:
// "gradient": red 4x, green 5y, blue 100 (every pixel tells where it came from);
// "ramp": grey 4x in all three colours;
// "stripes": vertical stripes 16 pixels wide, red, green, blue, white;
// "black": black everywhere;
// "edge": grey 64 left of x = 32, grey 192 from x = 32 on;
// "#rrggbb": that colour everywhere.
inline QImage picture(const QString& kind, int width = pictureWidth, int height = pictureHeight)
{
    QImage image(width, height, QImage::Format_ARGB32);
    if (kind.startsWith(QLatin1Char('#'))) {
        image.fill(QColor(kind));
        return image;
    }
    const QRgb stripes[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            QRgb value = qRgb(0, 0, 0);
            if (kind == QLatin1String("gradient"))
                value = qRgb((4 * x) & 255, (5 * y) & 255, 100);
            else if (kind == QLatin1String("ramp"))
                value = qRgb((4 * x) & 255, (4 * x) & 255, (4 * x) & 255);
            else if (kind == QLatin1String("stripes"))
                value = stripes[(x / 16) % 4];
            else if (kind == QLatin1String("edge"))
                value = x < 32 ? qRgb(64, 64, 64) : qRgb(192, 192, 192);
            image.setPixel(x, y, value);
        }
    }
    return image;
}

// One expected pixel of an output picture.
struct Probe {
    QPoint at;
    QRgb expected = 0;
    int tolerance = 0;
};

inline Probe probe(int x, int y, QRgb expected, int tolerance = 0)
{
    Probe p;
    p.at = QPoint(x, y);
    p.expected = expected;
    p.tolerance = tolerance;
    return p;
}

inline QString describe(QRgb c)
{
    return QStringLiteral("(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

inline bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Empty when every probe holds, else the first that does not.
inline QString checkProbes(const QImage& image, const QVector<Probe>& probes)
{
    for (const Probe& probe : probes) {
        if (!image.valid(probe.at))
            return QStringLiteral("probe (%1, %2) outside the %3 x %4 picture")
                .arg(probe.at.x())
                .arg(probe.at.y())
                .arg(image.width())
                .arg(image.height());
        const QRgb actual = image.pixel(probe.at);
        if (!near(actual, probe.expected, probe.tolerance))
            return QStringLiteral("pixel (%1, %2) is %3, expected %4 within %5")
                .arg(probe.at.x())
                .arg(probe.at.y())
                .arg(describe(actual), describe(probe.expected))
                .arg(probe.tolerance);
    }
    return QString();
}

// Records what an operation reported; cancels once a value reaches cancelAt (never when 0).
class RecordingProgress : public TwProgress {
public:
    int cancelAt = 0;
    int starts = 0;
    int finishes = 0;
    int highestValue = 0;
    QStringList errors;

    void setValue(int value) override
    {
        TwProgress::setValue(value);
        highestValue = std::max(highestValue, value);
        if (cancelAt > 0 && value >= cancelAt)
            setCancelled(true);
    }
    void start() override { ++starts; }
    void finish() override { ++finishes; }
    void error(const QString& message) override { errors.append(message); }
};

// A project of "images" input over a temporary folder. The folder is kept when the test failed.
class ProjectFolder {
public:
    ProjectFolder() { QVERIFY(m_dir.isValid()); }
    ~ProjectFolder()
    {
        if (QTest::currentTestFailed()) {
            m_dir.setAutoRemove(false);
            qWarning("Evidence kept in %s", qPrintable(m_dir.path()));
        }
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Writes the picture with the toolkit's own writer (PNG unless the name says otherwise).
    bool write(const QString& name, const QImage& image) const { return image.save(path(name)); }

    // Writes the synthetic picture of each kind, of the given size, as "cell<i>.png", as a camera
    // writes them well before a project reads them: the versions settled (waitUntilSettled), so
    // that what is read of them once is not read again.
    bool writeCells(const QStringList& kinds, const QSize& size = QSize(pictureWidth, pictureHeight)) const
    {
        QStringList cells;
        for (int i = 0; i < kinds.size(); ++i) {
            cells << path(QStringLiteral("cell%1.png").arg(i));
            if (!write(QStringLiteral("cell%1.png").arg(i), picture(kinds.at(i), size.width(), size.height())))
                return false;
        }
        return waitUntilSettled(cells);
    }
    // The same picture in cells 0 .. count - 1.
    bool writeCells(int count, const QString& kind) const
    {
        QStringList kinds;
        for (int i = 0; i < count; ++i)
            kinds << kind;
        return writeCells(kinds);
    }

    // Loads a project of columns x rows cells whose image processing and control elements hold
    // the given XML; cell i gets the picture "cell<i>.png" (whether it exists or not).
    std::unique_ptr<TwObjectProject> project(int columns, int rows, const QString& processing,
                                             const QString& control = QString()) const
    {
        const QString xml = QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns>"
                                           "<rows>%2</rows></input><control>%3</control>"
                                           "<imageprocessing>%4</imageprocessing></object></rotavueconfig>")
                                .arg(columns)
                                .arg(rows)
                                .arg(control, processing);
        QFile file(path(QStringLiteral("p.rtvr")));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
            return nullptr;
        file.close();
        auto project = std::make_unique<TwObjectProject>();
        if (project->load(file.fileName(), nullptr) != 0)
            return nullptr;
        for (int i = 0; i < project->imageCount(); ++i)
            project->imageAt(i)->setFileName(QStringLiteral("cell%1.png").arg(i));
        return project;
    }

    // Keeps a picture beside the evidence when a check fails.
    void keep(const QString& name, const QImage& image) const { image.save(path(name)); }

private:
    QTemporaryDir m_dir;
};

} // namespace ChainTest

Q_DECLARE_METATYPE(ChainTest::Probe)
Q_DECLARE_METATYPE(QVector<ChainTest::Probe>)
