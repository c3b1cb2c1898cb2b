// Feeds arbitrary bytes to the skin reader: a ZIP archive ("PK" first) as a .twsk file, anything
// else as skin.xml without archive and as the clipboard form. Whatever it reads must answer 0 or
// the read error with a message, leave the skin untouched on failure, give every element a unique
// code name, survive the geometry and the Flash skin writer, and, written and read again, write
// the same bytes.
#include "spindora/core/ZipArchive.h"
#include "spindora/image/fuzz/TwFuzzSupport.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinFlashXmlWriter.h"
#include "spindora/skin/SkinHtml5Generator.h"

#include <QByteArray>
#include <QSet>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

namespace {

// Small enough that no input can make the reader hold much.
constexpr qint64 fuzzEntryLimit = qint64(1) << 20;
constexpr qint64 fuzzTotalLimit = qint64(4) << 20;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void visit(SkinElement* element, QSet<QString>* names, bool isRoot)
{
    if (!isRoot) {
        check(!element->codeName().isEmpty() && !names->contains(element->codeName()));
        names->insert(element->codeName());
    }
    // Geometry on whatever the file held: no overflow, no endless recursion through clones.
    element->selectionRect();
    element->boundingRectWithChildren(false);
    element->containsPoint(element->absoluteX(), element->absoluteY(), true);
    for (SkinElement* child : element->children()) {
        check(child->parent() == element && child->skin() == element->skin());
        visit(child, names, false);
    }
}

void checkLoaded(Skin& skin)
{
    skin.prepareCodeIds();
    QSet<QString> names;
    visit(skin.rootElement(), &names, true);
    skin.rootElement()->elementAt(10, 10, true);
    skin.rootElement()->layoutTreeRows(-1);

    SkinFlashXmlWriter writer(nullptr);
    QXmlStreamReader flash(writer.skinXml(&skin));
    while (!flash.atEnd())
        flash.readNext();
    check(!flash.hasError());

    // Written (with its archive) and read again, the skin writes the same bytes.
    ZipArchive archive;
    const QByteArray first = skin.writeXml(&archive);
    Skin again;
    check(again.readXml(first, &archive) == 0);
    ZipArchive secondArchive;
    check(again.writeXml(&secondArchive) == first);
    check(secondArchive.count() == archive.count());
    for (int i = 0; i < archive.count(); ++i)
        check(secondArchive.entry(i).name == archive.entry(i).name);

    // The HTML5 skin script of any skin: one text line per entry.
    const std::unique_ptr<Skin> copy = SkinHtml5Generator::copySkinForGeneration(&skin);
    SkinHtml5Generator html5(QStringLiteral("images"));
    const QStringList script = html5.generate(copy.get());
    check(script.size() > 100);
    for (const QString& line : script)
        check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
}

void checkFailure(int result, const Skin& skin)
{
    check(result == Skin::ReadError && !skin.errorString().isEmpty());
    check(skin.rootElement()->children().isEmpty() && skin.sounds().isEmpty() && skin.fileName().isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TwFuzz::setUpHarness();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));

    if (bytes.startsWith("PK")) {
        ZipArchive archive;
        archive.setReadLimits(fuzzEntryLimit, fuzzTotalLimit);
        if (archive.readData(bytes) != ZipArchive::Ok)
            return 0; // load answers the reader's error; the ZIP harness covers the reader
        Skin skin;
        const int result = skin.loadArchive(archive, QStringLiteral("input.twsk"));
        if (result != 0) {
            checkFailure(result, skin);
            return 0;
        }
        check(skin.fileName() == QLatin1String("input.twsk"));
        checkLoaded(skin);
        return 0;
    }

    Skin skin;
    const int result = skin.readXml(bytes, nullptr);
    if (result != 0)
        checkFailure(result, skin);
    else
        checkLoaded(skin);

    Skin target;
    QString error;
    const QVector<SkinElement*> pasted = target.elementsFromXml(bytes, target.rootElement(), &error);
    check(pasted.size() == target.rootElement()->children().size());
    if (!pasted.isEmpty())
        checkLoaded(target);
    return 0;
}
