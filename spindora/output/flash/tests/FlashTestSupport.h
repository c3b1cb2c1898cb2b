// Helpers shared by the Flash writer tests: a fixture project with a Flash output over pictures
// (and hotspot masks) of its own, a skin with texts and a sound, and the walker's reading of a
// written movie.
#pragma once

#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/output/swf/tests/SwfFixtures.h"
#include "spindora/output/swf/tests/SwfWalker.h"
#include "spindora/outputbase/tests/PlayerTestSupport.h"
#include "spindora/skin/tests/SkinTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

namespace FlashTest {

using namespace PlayerTest;

// A grid of columns x rows pictures of 64 x 48 pixels, each with a hotspot mask, and a Flash
// output writing "out/deeper/movie.swf" (its folders do not exist yet).
inline std::unique_ptr<TwObjectProject> flashProject(const ProjectFolder& folder, int columns, int rows,
                                                     const QString& settings)
{
    ProjectSpec spec;
    spec.columns = columns;
    spec.rows = rows;
    spec.outputTag = QStringLiteral("flash");
    spec.outputFile = QStringLiteral("out/deeper/movie.swf");
    spec.settings = settings;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString name = QStringLiteral("cell_%1_%2_0").arg(c).arg(r);
            if (!folder.writePicture(name + QStringLiteral(".png"), QSize(64, 48)))
                return nullptr;
            QImage mask(64, 48, QImage::Format_RGB32);
            mask.fill(qRgb(1, 1, 1));
            if (!mask.save(folder.path(name + QStringLiteral("_hs.png"))))
                return nullptr;
        }
    }
    return folder.project(spec);
}

inline RtvConfigObjectOutputFlash* flashOf(const TwObjectProject* project)
{
    return qobject_cast<RtvConfigObjectOutputFlash*>(project->configuration()->output->items.value(0));
}

// A skin with margins 10, 20, 30, 40, an evaluated text (texts[0]), further evaluated texts, a plain
// text and one sound "click"; saved under fileName.
inline bool writeSkin(const QString& fileName, const QStringList& texts)
{
    Skin skin;
    skin.setMarginLeft(10);
    skin.setMarginTop(20);
    skin.setMarginRight(30);
    skin.setMarginBottom(40);
    int n = 0;
    for (const QString& text : texts) {
        auto* element = SkinTest::addElement<SkinElementText>(skin, skin.rootElement(),
                                                               QStringLiteral("exec%1").arg(n++));
        element->setText(text);
        element->setTextExec(true);
    }
    SkinTest::addElement<SkinElementText>(skin, skin.rootElement(), QStringLiteral("plain"))
        ->setText(QStringLiteral("userdata.title"));
    auto* sound = new SkinSound(&skin);
    sound->setId(QStringLiteral("click"));
    sound->setLevel(1.0f);
    sound->setLoop(0);
    sound->setFrame(3);
    sound->setData(SwfFixtures::mpeg1Frame() + SwfFixtures::mpeg1Frame());
    skin.appendSound(sound);
    return skin.save(fileName) == 0;
}

// The walker's reading; fails the test when it refuses the movie.
inline QJsonObject walk(const QString& fileName)
{
    QString error;
    const QJsonObject walked = SwfWalker::walk(fileName, &error);
    if (walked.isEmpty())
        qWarning("%s", qPrintable(error));
    return walked;
}

// Every string constant of the movie's ActionScript 3 code.
inline QStringList abcStrings(const QJsonObject& walked)
{
    QStringList strings;
    for (const QJsonValue& block : walked.value(QStringLiteral("doabc")).toArray())
        for (const QJsonValue& s : block.toObject().value(QStringLiteral("strings")).toArray())
            strings << s.toString();
    return strings;
}

inline QString stringStartingWith(const QStringList& strings, const QString& start)
{
    for (const QString& s : strings)
        if (s.startsWith(start))
            return s;
    return QString();
}

} // namespace FlashTest
