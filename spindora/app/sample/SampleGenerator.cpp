// Renders the sample project shipped with the program: an object turning on a turntable (a
// lit, banded sphere with a red badge) as a few dozen frames, a small skin with a title and a
// hotspot template, and the project with one HTML5 output and a point hotspot that follows the
// badge. Also draws the program's icon from the same object.
//
// Usage: spindora_sample FOLDER              writes FOLDER/sample.rtvr and what it uses
//        spindora_sample --icon FILE SIZE    writes the icon as a PNG of SIZE x SIZE
#include "spindora/core/ProjectEnums.h"
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/project/TwObjectProject.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtMath>

#include <cmath>
#include <cstdio>

namespace {

constexpr int frameCount = 36;
constexpr int frameWidth = 320;
constexpr int frameHeight = 240;
// The badge sits on the equator at this longitude (radians) when the turntable is at 0.
constexpr double badgeLongitude = 0.0;

struct Vec {
    double x, y, z;
};

Vec normalised(Vec v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The sphere turned by angle about the vertical axis, lit from the upper left front, with a
// soft shadow on the floor. Pixels are traced one by one: small enough to render in a moment.
QImage renderFrame(int width, int height, double angle, bool transparent)
{
    QImage image(width, height, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const double radius = 0.36 * height;
    const double cx = width / 2.0;
    const double cy = height * 0.46;
    const Vec light = normalised({-0.5, -0.7, 0.9});
    for (int py = 0; py < height; ++py) {
        for (int px = 0; px < width; ++px) {
            const double x = (px + 0.5 - cx) / radius;
            const double y = (py + 0.5 - cy) / radius;
            const double r2 = x * x + y * y;
            if (r2 > 1.0) {
                if (transparent) {
                    image.setPixel(px, py, qRgba(0, 0, 0, 0));
                    continue;
                }
                // Background gradient and the shadow ellipse under the object.
                const double shade = 235 - 40.0 * py / height;
                const double sx = x / 1.1;
                const double sy = (y - 1.05) / 0.18;
                const double shadow = std::max(0.0, 1.0 - (sx * sx + sy * sy));
                const int v = int(shade * (1.0 - 0.45 * shadow));
                image.setPixel(px, py, qRgb(v, v, qMin(255, v + 8)));
                continue;
            }
            const double z = std::sqrt(1.0 - r2);
            const Vec normal{x, y, z};
            // The surface point in the object's own frame: turn back by angle.
            const double longitude = std::atan2(x, z) - angle;
            const double latitude = std::asin(-y);
            double u = std::fmod(longitude - badgeLongitude + 3 * M_PI, 2 * M_PI) - M_PI;
            QColor base = (int(std::floor((longitude + 8 * M_PI) / (M_PI / 6))) % 2) ? QColor(52, 110, 196)
                                                                                     : QColor(238, 196, 64);
            if (std::abs(latitude) > 0.55)
                base = QColor(225, 225, 230);
            if (std::abs(u) < 0.28 && std::abs(latitude) < 0.28)
                base = QColor(205, 32, 40);
            const double diffuse = std::max(0.0, dot(normal, light));
            const Vec half = normalised({light.x, light.y, light.z + 1.0});
            const double specular = std::pow(std::max(0.0, dot(normal, half)), 40.0);
            const double lit = 0.22 + 0.78 * diffuse;
            auto channel = [&](int c) { return qBound(0, int(c * lit + 255 * 0.55 * specular), 255); };
            image.setPixel(px, py, qRgba(channel(base.red()), channel(base.green()), channel(base.blue()), 255));
        }
    }
    return image;
}

// Where the badge's centre is in frame i, or false when it faces away.
bool badgePosition(int i, QPoint* at)
{
    const double angle = 2 * M_PI * i / frameCount;
    const double longitude = badgeLongitude + angle;
    const double z = std::cos(longitude);
    if (z < 0.25)
        return false;
    const double radius = 0.36 * frameHeight;
    *at = QPoint(int(frameWidth / 2.0 + std::sin(longitude) * radius), int(frameHeight * 0.46));
    return true;
}

// The skin: the title at the top left, sized to its text, and the hotspot template: a ring on
// the hotspot with a pointer cursor, and the hotspot's title in a label below it while the
// pointer is over it.
bool writeSkin(const QString& path)
{
    Skin skin;
    auto* title = new SkinElementText(&skin);
    title->setId(QStringLiteral("title"));
    title->setText(QStringLiteral("Spindora sample: drag to turn"));
    title->setX(8);
    title->setY(8);
    title->setWidth(240);
    title->setHeight(22);
    title->setAutoSize(true);
    title->setWordWrap(false);
    title->setTextAlign(0);
    title->setTextColor(QColor(40, 40, 40));
    title->setBackgroundColor(QColor(255, 255, 255, 200));
    title->setBorderWidth(0);
    title->setBorderRadius(4);
    skin.rootElement()->appendChild(title);

    auto* hotspot = new SkinElementHotspot(&skin);
    hotspot->setId(QStringLiteral("badge"));
    hotspot->setHandCursor(true);
    skin.rootElement()->appendChild(hotspot);
    auto* ring = new SkinElementRectangle(&skin);
    ring->setId(QStringLiteral("badge_ring"));
    ring->setX(-12);
    ring->setY(-12);
    ring->setWidth(24);
    ring->setHeight(24);
    ring->setBorderWidth(3);
    ring->setBorderRadius(12);
    ring->setBorderColor(QColor(255, 255, 255));
    ring->setBackgroundColor(QColor(255, 255, 255, 64));
    ring->setHandCursor(true);
    hotspot->appendChild(ring);
    auto* label = new SkinElementText(&skin);
    label->setId(QStringLiteral("badge_label"));
    label->setText(QStringLiteral("$hs"));
    label->setX(-70);
    label->setY(16);
    label->setWidth(140);
    label->setHeight(22);
    label->setTextColor(QColor(255, 255, 255));
    label->setBackgroundColor(QColor(40, 40, 40, 220));
    label->setBorderWidth(0);
    label->setBorderRadius(4);
    label->setVisible(false);
    hotspot->appendChild(label);
    // Over the hotspot the label shows, away from it it hides.
    const auto addAction = [hotspot](int type, int source) {
        auto* action = new SkinElementAction(hotspot);
        action->setActionType(type);
        action->setSource(source);
        action->setTarget(QStringLiteral("badge_label"));
        hotspot->appendAction(action);
    };
    addAction(skinKeywordId(skinActionTypeNames, QStringLiteral("show")),
              skinKeywordId(skinEventSourceNames, QStringLiteral("enter")));
    addAction(skinKeywordId(skinActionTypeNames, QStringLiteral("hide")),
              skinKeywordId(skinEventSourceNames, QStringLiteral("leave")));
    return skin.save(path) == 0;
}

int writeProject(const QString& folderPath)
{
    QDir folder(folderPath);
    if (!folder.mkpath(QStringLiteral("frames"))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.filePath(QStringLiteral("frames"))));
        return 1;
    }
    for (int i = 0; i < frameCount; ++i) {
        const QString name = folder.filePath(QStringLiteral("frames/frame_%1.png").arg(i, 2, 10, QLatin1Char('0')));
        if (!renderFrame(frameWidth, frameHeight, 2 * M_PI * i / frameCount, false).save(name)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    const QString skinPath = folder.absoluteFilePath(QStringLiteral("sample.twsk"));
    if (!writeSkin(skinPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(skinPath));
        return 1;
    }

    const QString xml =
        QStringLiteral("<rotavueconfig><object><input><type>images</type><columns>%1</columns><rows>1</rows>"
                       "<states>1</states><animations>1</animations></input>"
                       "<userdata><title>Spindora sample</title><author>Spindora</author></userdata>"
                       "<output><htmlcss><filename>sample_html5/sample.xml</filename>"
                       "<windowwidth>%2</windowwidth><windowheight>%3</windowheight>"
                       "<skinfile>%4</skinfile><html><filename>sample_html5.html</filename></html>"
                       "</htmlcss></output>"
                       "<hotspots><enabled>1</enabled></hotspots><basepath>.</basepath></object></rotavueconfig>")
            .arg(frameCount)
            .arg(frameWidth)
            .arg(frameHeight)
            // Beside the project wherever the sample is copied: "$d" is the project's folder.
            .arg(QStringLiteral("$d/sample.twsk"));
    TwObjectProject project;
    if (project.setXml(xml) != 0) {
        std::fprintf(stderr, "sample project: %s\n", qPrintable(project.errorString()));
        return 1;
    }
    for (int i = 0; i < frameCount; ++i)
        project.imageAt(i)->setFileName(
            folder.absoluteFilePath(QStringLiteral("frames/frame_%1.png").arg(i, 2, 10, QLatin1Char('0'))));
    RtvConfigObjectHotspotItem* badge = project.configuration()->hotspots->addHotspot();
    badge->setId(QStringLiteral("badge"));
    badge->setSkinId(QStringLiteral("badge"));
    badge->setTitle(QStringLiteral("The red badge"));
    badge->setItemType(1);
    for (int i = 0; i < frameCount; ++i) {
        QPoint at;
        if (!badgePosition(i, &at))
            continue;
        RtvConfigObjectHotspotPointItem* point = badge->addPointItem();
        point->setColumn(i);
        point->setRow(0);
        point->setState(0);
        point->setXPos(at.x());
        point->setYPos(at.y());
    }
    const QString projectPath = folder.absoluteFilePath(QStringLiteral("sample.rtvr"));
    if (project.save(projectPath, nullptr) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(projectPath), qPrintable(project.errorString()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initProjectEnumTables();
    initSkinKeywordTables();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("--icon")) {
        const int size = arguments.at(2).toInt();
        if (size < 16 || size > 1024 || !renderFrame(size, size, 0.5, true).save(arguments.at(1))) {
            std::fprintf(stderr, "cannot write the icon %s\n", qPrintable(arguments.at(1)));
            return 1;
        }
        return 0;
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: spindora_sample FOLDER | --icon FILE SIZE\n");
        return 2;
    }
    return writeProject(arguments.first());
}
