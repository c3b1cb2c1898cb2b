// Helpers shared by the tests of the player configuration: a project over a temporary folder made
// from compact settings, a writer that records its hooks (the designed extension point, as the
// HTML5 and Flash writers use it), a progress object that records and can cancel, and reading
// attributes back from the written document.
#pragma once

#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/TwProgress.h"
#include "spindora/outputbase/player/TwXmlVrObject.h"
#include "spindora/project/TwObjectProject.h"
#include "SettledFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// Qt is not built with the thread sanitiser: the hand-overs inside QtTest's own watchdog thread
// are invisible to it and reported now and then. Nothing of ours is suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt5Test.so\nrace:QWaitCondition::~QWaitCondition\n";
}
#endif

namespace PlayerTest {

// For initTestCase: settings in test mode under the test's own name, and the keyword tables.
inline void initTestCase(const QString& applicationName)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(applicationName);
    initProjectEnumTables();
}

// Writes bytes to path, creating its folder; false when it could not be written whole.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The bytes of the file at path; empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a test project holds. settings are "node:key=value" pairs separated by ";", node being
// output (the HTML5 output item), control, userdata, hotspots or crop; values are plain text.
struct ProjectSpec {
    int columns = 1;
    int rows = 1;
    int states = 1;
    QString settings;
    // Raw children of "hotspots" (the hotspot items) and of the image processing's "transform".
    QString hotspotsXml;
    QString transformXml;
    // The output item's element ("htmlcss", "flash", "qtvr") and its file.
    QString outputTag = QStringLiteral("htmlcss");
    QString outputFile = QStringLiteral("out/movie.xml");
};

// The elements "<key>value</key>" of one node's settings.
inline QString settingElements(const QString& settings, const QString& node)
{
    QString xml;
    for (const QString& pair : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString target = pair.section(QLatin1Char(':'), 0, 0);
        const QString rest = pair.section(QLatin1Char(':'), 1);
        if (target != node)
            continue;
        const QString key = rest.section(QLatin1Char('='), 0, 0);
        const QString value = rest.section(QLatin1Char('='), 1);
        xml += QStringLiteral("<%1>%2</%1>").arg(key, value.toHtmlEscaped());
    }
    return xml;
}

// A project of "images" input over a temporary folder, saved there as "p.rtvr" (so "$n" is "p").
// The folder is kept when the test failed.
class ProjectFolder {
public:
    ProjectFolder() { QVERIFY(m_dir.isValid()); }
    // In a folder of the caller's (on a file system of its own, say).
    explicit ProjectFolder(const QString& parent)
        : m_dir(QDir(parent).filePath(QStringLiteral("project-XXXXXX")))
    {
        QVERIFY(m_dir.isValid());
    }
    ~ProjectFolder()
    {
        if (QTest::currentTestFailed()) {
            m_dir.setAutoRemove(false);
            qWarning("Evidence kept in %s", qPrintable(m_dir.path()));
        }
    }

    QString path(const QString& name) const { return QDir::cleanPath(m_dir.filePath(name)); }

    // A picture of the size with every pixel telling where it came from; saved in the format the
    // name says.
    bool writePicture(const QString& name, const QSize& size) const
    {
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x & 255, y & 255, 100));
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        return image.save(path(name));
    }

    // Loads the project; cell (c, r, s) gets the picture "cell_c_r_s.png" (whether it exists or not).
    std::unique_ptr<TwObjectProject> project(const ProjectSpec& spec) const
    {
        const QString xml =
            QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns><rows>%2</rows>"
                           "<states>%3</states></input><control>%4</control><userdata>%5</userdata>"
                           "<imageprocessing><crop>%6</crop><transform>%7</transform></imageprocessing>"
                           "<output>%8</output>"
                           "<hotspots>%9</hotspots></object></rotavueconfig>")
                .arg(spec.columns)
                .arg(spec.rows)
                .arg(spec.states)
                .arg(settingElements(spec.settings, QStringLiteral("control")),
                     settingElements(spec.settings, QStringLiteral("userdata")),
                     settingElements(spec.settings, QStringLiteral("crop")), spec.transformXml,
                     QStringLiteral("<%1><filename>%2</filename>").arg(spec.outputTag, spec.outputFile.toHtmlEscaped()) +
                         settingElements(spec.settings, QStringLiteral("output")) +
                         QStringLiteral("</%1>").arg(spec.outputTag),
                     settingElements(spec.settings, QStringLiteral("hotspots")) + spec.hotspotsXml);
        QFile file(path(QStringLiteral("p.rtvr")));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
            return nullptr;
        file.close();
        auto project = std::make_unique<TwObjectProject>();
        if (project->load(file.fileName(), nullptr) != 0)
            return nullptr;
        for (int s = 0; s < project->states(); ++s)
            for (int r = 0; r < project->rows(); ++r)
                for (int c = 0; c < project->columns(); ++c)
                    project->image(c, r, s)->setFileName(QStringLiteral("cell_%1_%2_%3.png").arg(c).arg(r).arg(s));
        return project;
    }

    // project(spec) over a picture of 64 x 48 for every cell, as an export needs them: it refuses
    // cells without pictures.
    std::unique_ptr<TwObjectProject> projectWithPictures(const ProjectSpec& spec) const
    {
        for (int s = 0; s < spec.states; ++s)
            for (int r = 0; r < spec.rows; ++r)
                for (int c = 0; c < spec.columns; ++c) {
                    if (!writePicture(QStringLiteral("cell_%1_%2_%3.png").arg(c).arg(r).arg(s), QSize(64, 48)))
                        return nullptr;
                }
        return project(spec);
    }

private:
    QTemporaryDir m_dir;
};

// The output item of a test project (HTML5 unless its ProjectSpec names another kind).
inline RtvConfigObjectOutputPlayer* outputOf(const TwObjectProject* project)
{
    return qobject_cast<RtvConfigObjectOutputPlayer*>(project->configuration()->output->items.value(0));
}

// Records what a run reported; cancels when told to.
class RecordingProgress : public TwProgress {
public:
    QStringList texts;
    QStringList errors;
    int increments = 0;

    void setText(const QString& text) override
    {
        TwProgress::setText(text);
        texts.append(text);
    }
    void increment() override
    {
        ++increments;
        TwProgress::increment();
    }
    void error(const QString& message) override { errors.append(message); }
};

// A writer that records the hooks of a run in order. With writeFrames its exportImages writes
// one small JPEG per cell beside the output, as the HTML5 writer does, and lists it.
class RecordingWriter : public TwXmlVrObject {
public:
    using TwXmlVrObject::TwXmlVrObject;
    using TwXmlVrObject::fail;

    QStringList calls;
    bool writeFrames = false;
    // False for a writer that embeds its frames (as the Flash writer does).
    bool externalImages = true;
    // Run inside the hook of that name (for a cancel or a failure at that point).
    QMap<QString, std::function<void(TwProgress*)>> during;

    void addSkin(TwProgress* progress) override { record(QStringLiteral("addSkin"), progress); }
    void addConfigElements(QDomElement root) override
    {
        record(QStringLiteral("addConfigElements"), nullptr);
        TwXmlVrObject::addConfigElements(root);
    }
    void exportImages(TwProgress* progress) override
    {
        record(QStringLiteral("exportImages"), progress);
        if (!writeFrames)
            return;
        for (int s = 0; s < project->states(); ++s) {
            for (int r = 0; r < project->rows(); ++r) {
                for (int c = 0; c < project->columns(); ++c) {
                    const QString name = outputFolderPath(QStringLiteral("%1/%2_%3_%4.jpg")
                                                              .arg(outputItem->imagePath())
                                                              .arg(c)
                                                              .arg(r)
                                                              .arg(s));
                    QDir().mkpath(QFileInfo(name).absolutePath());
                    QImage frame(tileWidth, tileHeight, QImage::Format_RGB32);
                    frame.fill(Qt::gray);
                    if (frame.save(name, "JPEG"))
                        writtenFiles.append(name);
                }
            }
        }
    }
    void tileImages(TwProgress* progress, bool generateFiles) override
    {
        record(QStringLiteral("tileImages generate=%1").arg(int(generateFiles)), progress);
    }
    void exportHotspotImages(TwProgress* progress) override
    {
        record(QStringLiteral("exportHotspotImages"), progress);
    }
    void writePlayer() override { record(QStringLiteral("writePlayer"), nullptr); }
    bool hasExternalImages() override { return externalImages; }
    void storeFileList() override
    {
        record(QStringLiteral("storeFileList"), nullptr);
        TwXmlVrObject::storeFileList();
    }

private:
    void record(const QString& call, TwProgress* progress)
    {
        calls.append(call);
        const QString hook = call.section(QLatin1Char(' '), 0, 0);
        if (during.contains(hook))
            during.value(hook)(progress);
    }
};

// The element at a path of tag names below the document element ("view/zoom"); "input/level#2"
// is the third "level" child.
inline QDomElement elementAt(const QDomDocument& document, const QString& path)
{
    QDomElement element = document.documentElement();
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString tag = step.section(QLatin1Char('#'), 0, 0);
        const int index = step.contains(QLatin1Char('#')) ? step.section(QLatin1Char('#'), 1).toInt() : 0;
        element = element.firstChildElement(tag);
        for (int i = 0; i < index && !element.isNull(); ++i)
            element = element.nextSiblingElement(tag);
    }
    return element;
}

// Empty when the element has every "key=value" of expected (";"-separated) and none of the
// attributes named in absent (","-separated); else what differs.
inline QString checkAttributes(const QDomElement& element, const QString& expected, const QString& absent = QString())
{
    if (element.isNull())
        return QStringLiteral("no such element");
    QStringList problems;
    for (const QString& pair : expected.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (!element.hasAttribute(key))
            problems.append(QStringLiteral("%1 missing").arg(key));
        else if (element.attribute(key) != value)
            problems.append(QStringLiteral("%1=\"%2\", expected \"%3\"").arg(key, element.attribute(key), value));
    }
    for (const QString& key : absent.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (element.hasAttribute(key))
            problems.append(QStringLiteral("%1=\"%2\" should not be there").arg(key, element.attribute(key)));
    }
    return problems.join(QStringLiteral("; "));
}

// The tag names of the element's child elements, in order.
inline QStringList childTags(const QDomElement& element)
{
    QStringList tags;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        tags.append(child.tagName());
    return tags;
}

} // namespace PlayerTest
