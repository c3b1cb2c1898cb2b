// Writes the seed corpus of the project loader fuzzer: projects saved by our own save code (the
// new project template; image input with masks, offsets, guides, hotspots and three outputs;
// sequence input with a pattern; strip and movie input), and the same texts varied to reach the
// other paths of the reader: another encoding, comments, CDATA and unknown parts, a document
// type, deep nesting, a character reference XML cannot hold, and one cut short.
#include "spindora/core/RtvConfigObject.h"
#include "spindora/core/RtvConfigObjectHotspots.h"
#include "spindora/core/RtvConfigObjectImageProcessing.h"
#include "spindora/core/RtvConfigObjectInput.h"
#include "spindora/core/RtvConfigObjectMasks.h"
#include "spindora/core/RtvConfigObjectOutput.h"
#include "spindora/core/RtvConfigObjectTransform.h"
#include "spindora/core/RtvConfigObjectUserdata.h"
#include "spindora/project/TwObjectProject.h"

#include "ProjectFuzzSupport.h"

#include <QList>
#include <QTextCodec>

#include <functional>

namespace {

// The template, changed by edit, saved by the project and read back as bytes.
QByteArray saved(const std::function<void(TwObjectProject&)>& edit)
{
    // Every seed starts from a freshly loaded template, so edits to one cannot show up in another.
    // A failed load or save yields an empty array, which insertIntoObject in turn answers with an
    // empty array.
    TwObjectProject project;
    if (project.load(QStringLiteral(":/resources/new_project.rtvr"), nullptr) != 0)
        return QByteArray();
    edit(project);
    // All calls share this one path, so each save replaces the last; the bytes have to be read
    // back before the next call.
    const QString path = ProjectFuzz::workFolder().filePath(QStringLiteral("seed.rtvr"));
    if (project.save(path, nullptr) != 0)
        return QByteArray();
    return ProjectFuzz::readFile(path);
}

// Item must be constructible from a QDomElement and offer setFilename and addLevelTile. The
// element has to come from the output's own document. QDomElement is a handle to a shared node, so
// the item and the appended child refer to the same element, while the items list holds the object
// made here.
template <class Item>
void addOutput(RtvConfigObjectOutput* output, const char* tag, const QString& file)
{
    QDomElement element = output->ownerDocument().createElement(QLatin1String(tag));
    auto* item = new Item(element);
    output->appendChild(element);
    output->items.append(item);
    item->setFilename(file);
    item->addLevelTile()->setWidth(800);
    item->addLevelTile()->setWidth(1600);
}

void richImages(TwObjectProject& project)
{
    // The size comes first because it decides imageCount: 12 x 3 x 2 x 1 gives 72 cells. The loop
    // then names cells 0, 3, 6 up to 69, so 24 have a picture and the others keep what
    // setDimensions gave them.
    project.setDimensions(12, 3, 2, 1);
    for (int i = 0; i < project.imageCount(); i += 3)
        project.imageAt(i)->setFileName(QStringLiteral("/studio/pics/teapot_%1.jpg").arg(i));
    RtvConfigObject* config = project.configuration();
    config->userdata->setTitle(QStringLiteral("Teapot \u00e9 \u20ac <glaze> & \"blue\""));
    config->userdata->setAuthor(QStringLiteral("Studio"));
    RtvConfigObjectImageProcessing* processing = config->imageprocessing;
    processing->addGuide()->setPosition(0.25);
    RtvConfigObjectMaskPoly* mask = processing->masks->addMaskPoly();
    mask->setId(QStringLiteral("m1"));
    mask->setPolygon(QStringLiteral("(10,20)(30,20)(30,40)"));
    processing->transform->setEnable(true);
    // The arguments are row, column, state here and row, state in the next call, so these are row
    // 0, column 3, state 1 and row 2, state 0, all inside the 12 x 3 x 2 grid.
    processing->transform->addIndividualTransform(0, 3, 1)->setOffX(7);
    processing->transform->addDewobbleTransform(2, 0)->setMajorOffX(10);
    RtvConfigObjectHotspots* hotspots = config->hotspots;
    hotspots->setEnabled(true);
    RtvConfigObjectHotspotItem* hotspot = hotspots->addHotspot();
    hotspot->setId(QStringLiteral("3"));
    hotspot->setTitle(QStringLiteral("Spout"));
    hotspot->setUrl(QStringLiteral("https://example.com/spout"));
    RtvConfigObjectHotspotPointItem* point = hotspot->addPointItem();
    point->setColumn(2);
    point->setXPos(100);
    hotspot->addPolyItem()->setPolygons({QStringLiteral("(1,1)(9,1)(9,9)"), QStringLiteral("(2,2)(3,3)(2,3)")});
    RtvConfigObjectOutput* output = config->output;
    addOutput<RtvConfigObjectOutputFlash>(output, "flash", QStringLiteral("$n.swf"));
    addOutput<RtvConfigObjectOutputQtvr>(output, "qtvr", QStringLiteral("$d/$n.mov"));
    addOutput<RtvConfigObjectOutputHtmlCss>(output, "htmlcss", QStringLiteral("$n/index.html"));
}

void sequence(TwObjectProject& project)
{
    RtvConfigObjectInput* input = project.configuration()->input;
    input->setInputType(3);
    input->setSequencePattern(QStringLiteral("'vase_' + lfill(row, 2, '0') + '_' + rfill(column, 3) + '.jpg'"));
    input->setColumns(36);
    input->setRows(2);
    // Called last, once the input type, the pattern and the 36 x 2 grid are in the configuration
    // it works from.
    project.loadImagesFromConfig();
}

// All opening tags come before all closing ones, so each element holds the next: depth 2 gives
// <d><d></d></d>.
QByteArray nested(int depth)
{
    return QByteArray("<d>").repeated(depth) + QByteArray("</d>").repeated(depth);
}

// Works on its own copy, so the caller's seed stays unchanged. The part becomes the first content
// of the first "<object>", a tag of 8 characters that must carry no attributes to be found.
QByteArray insertIntoObject(QByteArray project, const QByteArray& part)
{
    const int at = project.indexOf("<object>");
    return at < 0 ? QByteArray() : project.insert(at + 8, part);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the lambda below, since saved loads the template from the embedded resource
    // registered here.
    projectFuzzSetUp(&argc, &argv);
    return TwFuzz::writeSeedCorpus(argc, argv, "make_project_seeds", ".rtvr", [] {
        QList<QByteArray> seeds;
        const QByteArray fresh = saved([](TwObjectProject&) {});
        const QByteArray rich = saved(richImages);
        seeds << fresh << rich << saved(sequence);
        seeds << saved([](TwObjectProject& project) { project.configuration()->input->setInputType(1); });
        seeds << saved([](TwObjectProject& project) {
            project.configuration()->input->setInputType(2);
            project.configuration()->setFilename(QStringLiteral("teapot.mov"));
        });

        // The declaration is changed along with the bytes so that the two agree.
        QByteArray latin1 = rich;
        latin1.replace("encoding='UTF-8'", "encoding='ISO-8859-1'");
        seeds << QTextCodec::codecForName("ISO-8859-1")->fromUnicode(QString::fromUtf8(latin1));
        seeds << QByteArray("\xff\xfe") + QTextCodec::codecForName("UTF-16LE")->fromUnicode(QString::fromUtf8(fresh));
        seeds << insertIntoObject(rich, "<!-- note -- ? --><vendor a='1' b=\"&quot;\"><![CDATA[raw <x> ]]>"
                                        "text &amp; &#233;<?app data?></vendor>");
        seeds << QByteArray("<!DOCTYPE rotavueconfig [<!ENTITY e \"xx\">]>") + fresh;
        // The document element is at depth 1 and "object" at 2, so the innermost element lies one
        // level inside the limit: with a limit of 100, 97 nested elements end at depth 99.
        seeds << insertIntoObject(fresh, nested(TwObjectProject::maximumDepth - 3));
        // The file itself holds only the plain characters of the reference; the control character
        // U+0001 appears only when a parser expands it.
        seeds << insertIntoObject(fresh, "<userdata><title>a&#1;b</title></userdata>");
        // The cut loses at least the closing tag of the document element, so the text ends with
        // elements still open.
        seeds << rich.left(rich.size() / 2);
        return seeds;
    });
}
