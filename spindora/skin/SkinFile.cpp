// The skin file (.twsk): a ZIP archive of "skin.xml" and, beside it, every element picture, SVG
// and SWF file ("<code name>.png", "<code name>__o.png", "<code name>__a.png", "<code name>.svg",
// ..., "<code name>.swf") and every sound ("snd_<index>.mp3"). Without an archive (the clipboard
// form) the pictures and files travel as Base64 text inside the XML.
#include "spindora/core/TwSafeXml.h"
#include "spindora/core/TwSystem.h"
#include "spindora/core/ZipArchive.h"
#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/skin/GlbConfigSkin.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"
#include "spindora/skin/SkinLogging.h"

#include <QDomDocument>
#include <QSettings>

#include <memory>

namespace {

const QString skinEntryName = QStringLiteral("skin.xml");

// Positions and sizes read from a file stay within this, so that no sum of them along a deep tree
// can overflow; no canvas comes near it.
constexpr int coordinateLimit = 1000000;

// Values inside the limit pass unchanged; 5000000 becomes 1000000. An int holds the sum of about
// 2147 values of that size, so positions can be added up level by level.
int bounded(int value)
{
    return qBound(-coordinateLimit, value, coordinateLimit);
}

// --- Pictures and files: an archive entry named after the element, or Base64 text ---------------

void writeData(GlbConfigSkinElement* node, const char* key, const QByteArray& data, const QString& entryName,
               ZipArchive* archive)
{
    // With an archive the key holds the entry's name, without one the data themselves. The key
    // does not say which form it holds, so readData() must be given an archive exactly when there
    // was one at writing.
    if (archive) {
        archive->addFile(data, entryName);
        node->setString(key, entryName);
    } else {
        node->setString(key, QString::fromLatin1(data.toBase64()));
    }
}

void writePicture(GlbConfigSkinElement* node, const char* key, const QImage& picture, const QString& entryName,
                  ZipArchive* archive)
{
    if (archive) {
        // The skin keeps the picture as PNG whatever the element's image format says; that setting
        // is for the outputs.
        archive->addFile(imageToPngData(picture), entryName);
        node->setString(key, entryName);
    } else {
        node->setString(key, QString::fromLatin1(imageToBase64Png(picture)));
    }
}

QByteArray readData(const GlbConfigSkinElement* node, const char* key, ZipArchive* archive)
{
    const QString text = node->getString(key);
    // A missing or empty key means no data, which is how absent over and pressed files come back.
    if (text.isEmpty())
        return QByteArray();
    if (archive)
        return archive->fileData(text);
    return QByteArray::fromBase64(text.toLatin1());
}

QImage readPicture(const GlbConfigSkinElement* node, const char* key, ZipArchive* archive)
{
    const QString text = node->getString(key);
    if (text.isEmpty())
        return QImage();
    const QImage picture = archive ? imageFromData(archive->fileData(text)) : imageFromBase64(text.toLatin1());
    // A broken picture does not fail the load; the element just stays without one. The log gets
    // the entry name but not the Base64 text, which can be very long.
    if (picture.isNull())
        qCWarning(lcSkin).noquote() << "picture" << (archive ? text : QStringLiteral("(Base64)"))
                                    << "could not be decoded; the element has none";
    return picture;
}

// The Resizable part, which several kinds share without sharing a base beyond Resizable.
void saveSize(const SkinElement* element, GlbConfigSkinElement* node)
{
    // Written whatever the counter says, while SkinElement::save() writes a size only from counter
    // 0 on.
    node->setWidth(element->width());
    node->setHeight(element->height());
}

} // namespace

// --- Elements ------------------------------------------------------------------------------------

void SkinElement::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    // The counter is shared by the whole tree, and a negative value marks the skin's root, whose
    // own properties are not stored. writeXml() starts at -1, so the root is skipped and its
    // children are written; elementsToXml() starts at 0, so its first element is written as well.
    if (*counter >= 0) {
        node->setType(type());
        node->setId(m_id);
        node->setX(m_x);
        node->setY(m_y);
        node->setAlpha(m_alpha);
        // Older readers take the opacity from the capitalised key.
        node->setDouble("Alpha", m_alpha);
        node->setAngle(m_angle);
        node->setScaleX(m_scaleX);
        node->setScaleY(m_scaleY);
        node->setVisible(m_visible);
        node->setCenter(m_center);
        node->setWidth(width());
        node->setHeight(height());
        node->setAnchor(m_anchor);
        node->setHotspotProxy(m_hotspotProxy);
        node->setHandCursor(m_handCursor);
        node->setNotInFlash(m_notInFlash);
        node->setNotInHTML5(m_notInHTML5);
        // Visibility and the open tree state are stored as their opposites; load() turns them
        // back.
        node->setGuiHide(!m_guiVisible);
        node->setGuiTreeClose(!m_guiTreeOpen);
        node->setGuiLock(m_guiLock);
        for (const SkinElementAction* action : m_actions)
            action->save(node->addAction());
        // A modifier without type or source does nothing and is not stored.
        for (const SkinElementModifier* modifier : m_modifiers) {
            if (modifier->type() != 0 && modifier->source() != 0)
                modifier->save(node->addModifier());
        }
    }
    // Raised before the children are saved, so that below a root entered with -1 the first child
    // sees 0. On return the counter has grown by the size of the whole subtree, which is why the
    // kinds that store pictures or files look at it before they call the base.
    ++*counter;
    for (const SkinElement* child : m_children)
        child->save(node->addElement(), archive, counter);
}

// Actions, modifiers and children are added to those already there, so load() is meant for a new
// element, which is what readXml() and createChildFromNode() give it.
void SkinElement::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    const int anchor = node->anchor();
    // Anchors run from 0 to 8, so a 9 or -1 in a file becomes 0.
    m_anchor = anchor >= 0 && anchor <= 8 ? anchor : 0;
    m_id = node->id();
    m_x = bounded(node->x());
    m_y = bounded(node->y());
    // The plain key wins unless it reads 1: with 0.3 and a capitalised 0.5 the result is 0.3, with
    // 1 and 0.5 it is 0.5.
    m_alpha = node->alpha();
    // Files that carry only the capitalised key keep their opacity.
    if (m_alpha == 1.0f) {
        const float capitalised = GlbConfigValue::floatOr(node, "Alpha", 1.0f);
        if (capitalised != 1.0f)
            m_alpha = capitalised;
    }
    m_angle = node->angle();
    m_scaleX = node->scaleX();
    m_scaleY = node->scaleY();
    m_visible = node->visible();
    m_center = node->center();
    m_hotspotProxy = node->hotspotProxy();
    // Only a stored value replaces the kind's default (buttons have a hand cursor).
    if (!node->getString("handcursor").isEmpty())
        m_handCursor = node->handCursor();
    m_notInFlash = node->notInFlash();
    m_notInHTML5 = node->notInHTML5();
    m_guiVisible = !node->guiHide();
    m_guiTreeOpen = !node->guiTreeClose();
    m_guiLock = node->guiLock();

    // Without a skin the actions are read as version 1, the version writeXml() puts into its
    // files.
    const int version = m_skin ? m_skin->version() : 1;
    for (GlbConfigSkinElementAction* actionNode : node->actions()) {
        // One stored action may give a modifier, an action, both or neither, so the two results
        // are tested separately. Modifiers gained this way come ahead of those the file lists as
        // modifiers.
        const SkinActionRead read = readSkinActionNode(actionNode, this, version);
        if (read.modifier)
            appendModifier(read.modifier);
        if (read.action)
            appendAction(read.action);
    }
    for (GlbConfigSkinElementModifier* modifierNode : node->modifiers()) {
        auto* modifier = new SkinElementModifier(this);
        modifier->load(modifierNode);
        appendModifier(modifier);
    }
    // Child nodes load their own children in turn, so the recursion goes as deep as the elements
    // are nested; parseDocument() limits that depth. A node that gives no element is left out with
    // all below it.
    for (GlbConfigSkinElement* childNode : node->elements())
        createChildFromNode(childNode, archive);
}

SkinElement* SkinElement::createChildFromNode(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElement* element = nullptr;
    const int kind = node->type();
    switch (kind) {
    // Without a normal picture the node is dropped together with its children; an over picture
    // alone does not keep it.
    case SkinElementType::None:
        // Skins from before the type key: a picture, or a button when it has an over picture.
        if (node->imageNormal().isEmpty())
            return nullptr;
        if (node->imageOver().isEmpty())
            element = new SkinElementImage(m_skin);
        else
            element = new SkinElementButton(m_skin);
        break;
    case SkinElementType::Image:
        element = new SkinElementImage(m_skin);
        break;
    case SkinElementType::Button:
        element = new SkinElementButton(m_skin);
        break;
    case SkinElementType::Rectangle:
        element = new SkinElementRectangle(m_skin);
        break;
    case SkinElementType::Text:
        element = new SkinElementText(m_skin);
        break;
    case SkinElementType::Container:
        element = new SkinElementContainer(m_skin);
        break;
    case SkinElementType::Hotspot:
        element = new SkinElementHotspot(m_skin);
        break;
    case SkinElementType::Svg:
        element = new SkinElementSvg(m_skin);
        break;
    case SkinElementType::Swf:
        element = new SkinElementSwf(m_skin);
        break;
    case SkinElementType::External:
        element = new SkinElementExternal(m_skin);
        break;
    case SkinElementType::Marker:
        element = new SkinElementMarker(m_skin);
        break;
    // Such nodes keep the common properties and their children, but data particular to their kind
    // are not read.
    default:
        // "element", "resizeable" and whatever a newer program may write.
        element = new SkinElement(m_skin);
        break;
    }
    // Loaded first and attached afterwards, so the tree does not hold a half-read element. The
    // skin has to come in through the constructor, as load() takes the file version from it before
    // there is a parent.
    element->load(node, archive);
    appendChild(element);
    return element;
}

void SkinElementResizable::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    SkinElement::save(node, archive, counter);
    saveSize(this, node);
}

void SkinElementResizable::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElement::load(node, archive);
    // Missing or tiny sizes keep the defaults.
    setWidth(bounded(node->width()));
    // Set without force, so on a new element a stored height of 5 leaves the default 20, one of 6
    // gives 6, and 5000000 is first cut to 1000000.
    setHeight(bounded(node->height()));
}

void SkinElementImage::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    // Has to be read before the base call, which raises the counter: a root entered with -1 would
    // look like an ordinary element afterwards.
    const bool files = *counter >= 0;
    SkinElement::save(node, archive, counter);
    // type() is virtual, so a button saved through this method already gets the button's id here.
    node->setType(type());
    node->setFirstFrame(m_firstFrame);
    if (files)
        writePicture(node, "image", m_image, codeName() + QLatin1String(".png"), archive);
    node->setQuality(m_quality);
    node->setImageFormat(m_imageFormat);
}

void SkinElementImage::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElement::load(node, archive);
    m_firstFrame = node->firstFrame();
    // The stored width and height play no part: the size comes from the picture, so an element
    // whose picture cannot be decoded loads as 0 x 0.
    m_image = readPicture(node, "image", archive);
    m_quality = node->quality();
    m_imageFormat = node->imageFormat();
}

void SkinElementButton::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    const bool files = *counter >= 0;
    SkinElementImage::save(node, archive, counter);
    node->setType(type());
    // The over and pressed pictures are optional and leave no key when null, unlike the normal
    // picture, which is written without such a check.
    if (files && !m_overImage.isNull())
        writePicture(node, "imageover", m_overImage, codeName() + QLatin1String("__o.png"), archive);
    if (files && !m_activeImage.isNull())
        writePicture(node, "imageactive", m_activeImage, codeName() + QLatin1String("__a.png"), archive);
}

void SkinElementButton::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElementImage::load(node, archive);
    m_overImage = readPicture(node, "imageover", archive);
    m_activeImage = readPicture(node, "imageactive", archive);
}

void SkinElementRectangle::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    // The base is saved first, down to SkinElement::save(), which also writes the children; the
    // keys of this kind follow.
    SkinElementResizable::save(node, archive, counter);
    node->setType(type());
    node->setBorderColor(m_borderColor);
    node->setBackgroundColor(m_backgroundColor);
    node->setBorderWidth(m_borderWidth);
    node->setBorderRadius(m_borderRadius);
    node->setBackgroundEnabled(m_backgroundEnabled);
}

void SkinElementRectangle::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElementResizable::load(node, archive);
    m_borderColor = node->borderColor();
    m_backgroundColor = node->backgroundColor();
    // A file without a border width has none, unlike a new rectangle.
    m_borderWidth = bounded(node->borderWidth());
    // Border sizes are bounded like positions, as selectionRect() adds the border width to the
    // element's position.
    m_borderRadius = bounded(node->borderRadius());
    m_backgroundEnabled = node->backgroundEnabled();
}

void SkinElementText::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    SkinElementRectangle::save(node, archive, counter);
    node->setType(type());
    node->setText(m_text);
    node->setTextAlign(m_textAlign);
    node->setTextColor(m_textColor);
    node->setTextExec(m_textExec);
    node->setAutoSize(m_autoSize);
    node->setWordWrap(m_wordWrap);
    node->setScrollBar(m_scrollBar);
}

void SkinElementText::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    // The members below all take what the node answers, so the defaults of a new text, such as its
    // sample word, do not outlive a load.
    SkinElementRectangle::load(node, archive);
    m_text = node->text();
    m_textAlign = node->textAlign();
    m_textColor = node->textColor();
    m_textExec = node->textExec();
    m_autoSize = node->autoSize();
    m_wordWrap = node->wordWrap();
    m_scrollBar = node->scrollBar();
}

void SkinElementContainer::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    // The grouped elements are written by the base call as children; the container itself adds
    // just its clipping flag.
    SkinElementResizable::save(node, archive, counter);
    node->setType(type());
    node->setMask(m_mask);
}

void SkinElementContainer::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElementResizable::load(node, archive);
    m_mask = node->mask();
}

void SkinElementHotspot::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    SkinElement::save(node, archive, counter);
    node->setType(type());
    // The distance is stored even while distort is off, so switching it on later brings back the
    // old value.
    node->setDistort(m_distort);
    node->setDistortDistance(m_distortDistance);
}

void SkinElementHotspot::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElement::load(node, archive);
    m_distort = node->distort();
    m_distortDistance = node->distortDistance();
}

void SkinElementSvg::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    const bool files = *counter >= 0;
    SkinElementResizable::save(node, archive, counter);
    node->setType(type());
    node->setFirstFrame(m_firstFrame);
    if (!files)
        return;
    // The normal SVG is written even when empty, the other two only when they have data. The keys
    // are the same as a picture element's, so the stored type decides whether they are read as
    // pictures or as raw bytes.
    writeData(node, "image", m_svgNormal, codeName() + QLatin1String(".svg"), archive);
    if (!m_svgOver.isEmpty())
        writeData(node, "imageover", m_svgOver, codeName() + QLatin1String("__o.svg"), archive);
    if (!m_svgActive.isEmpty())
        writeData(node, "imageactive", m_svgActive, codeName() + QLatin1String("__a.svg"), archive);
}

void SkinElementSvg::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElementResizable::load(node, archive);
    m_firstFrame = node->firstFrame();
    // Unlike pictures, the bytes are not decoded here, so damaged data show up no earlier than at
    // rendering.
    m_svgNormal = readData(node, "image", archive);
    m_svgOver = readData(node, "imageover", archive);
    m_svgActive = readData(node, "imageactive", archive);
}

void SkinElementSwf::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    const bool files = *counter >= 0;
    SkinElementResizable::save(node, archive, counter);
    node->setFirstFrame(m_firstFrame);
    node->setUnloadOnHide(m_unloadOnHide);
    node->setType(type());
    // The movie shares its key with pictures and SVGs but is stored byte for byte, without a PNG
    // step.
    if (files)
        writeData(node, "image", m_swfData, codeName() + QLatin1String(".swf"), archive);
}

void SkinElementSwf::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElementResizable::load(node, archive);
    m_firstFrame = node->firstFrame();
    m_unloadOnHide = node->unloadOnHide();
    m_swfData = readData(node, "image", archive);
}

void SkinElementExternal::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    SkinElementResizable::save(node, archive, counter);
    node->setUnloadOnHide(m_unloadOnHide);
    node->setType(type());
    // The address is stored as text; the content it names does not go into the archive.
    node->setUrl(m_url);
}

void SkinElementExternal::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElementResizable::load(node, archive);
    m_unloadOnHide = node->unloadOnHide();
    m_url = node->url();
}

void SkinElementMarker::save(GlbConfigSkinElement* node, ZipArchive* archive, int* counter) const
{
    SkinElement::save(node, archive, counter);
    node->setType(type());
    node->setNormalCloneId(m_normalCloneId);
    node->setActiveCloneId(m_activeCloneId);
    node->setNodeId(m_nodeId);
}

void SkinElementMarker::load(GlbConfigSkinElement* node, ZipArchive* archive)
{
    SkinElement::load(node, archive);
    // The ids are not resolved here, because the elements they name may stand later in the file;
    // cloneElement() looks them up when needed.
    m_normalCloneId = node->normalCloneId();
    m_activeCloneId = node->activeCloneId();
    m_nodeId = node->nodeId();
}

// --- The skin document ---------------------------------------------------------------------------

QString Skin::messageTitle()
{
    return tr("Skin");
}

QString Skin::newerVersionWarning()
{
    return tr("This skin file was created with a newer version of Globara.\nSome features may not work.");
}

int Skin::fail(const QString& message)
{
    // Records and logs the message and hands back the error code, so that a caller can leave with
    // a single return statement.
    m_errorString = message;
    qCWarning(lcSkin).noquote() << message;
    return ReadError;
}

bool Skin::parseDocument(const QByteArray& xml, QDomDocument* document, QString* message)
{
    // Skin files come from other people: the safe reader refuses document types (and so entity
    // declarations), references to entities, deep nesting and documents too large to build.
    TwSafeXml::Limits limits;
    limits.maximumSize = maxXmlSize;
    limits.maximumNodes = maxXmlNodes;
    limits.maximumDepth = maxXmlDepth;
    TwSafeXml::Error error;
    if (TwSafeXml::read(xml, limits, document, &error))
        return true;
    if (message)
        *message = tr("Error: %1\nLine %2, Column %3").arg(error.message).arg(error.line).arg(error.column);
    return false;
}

QByteArray Skin::writeXml(ZipArchive* archive)
{
    // The code ids are prepared before the tree is walked, as the savers name their archive
    // entries after codeName().
    prepareCodeIds();
    QDomDocument document;
    document.appendChild(document.createElement(QStringLiteral("skin")));
    GlbConfigSkin node(document.documentElement());
    node.setGrid(m_grid);
    node.setWidth(m_width);
    node.setHeight(m_height);
    node.setMarginLeft(m_marginLeft);
    node.setMarginRight(m_marginRight);
    node.setMarginTop(m_marginTop);
    node.setMarginBottom(m_marginBottom);
    // Version 1 tells readXml() that the actions are not in the version-0 form and need no
    // conversion.
    node.setVersion(1);
    int counter = -1;
    m_rootElement->save(node.elements(), archive, &counter);
    node.removeSounds();
    // The index goes into the sound's entry name, so two sounds do not share an entry.
    for (int i = 0; i < m_sounds.size(); ++i)
        m_sounds.at(i)->save(node.addSound(), archive, i);
    // QDomDocument writes UTF-8, and the declaration put in front by hand has to match that. The 2
    // is the indent per level.
    return QByteArrayLiteral("<?xml version='1.0' encoding='utf-8'?>\n") + document.toByteArray(2);
}

int Skin::readXml(const QByteArray& xml, ZipArchive* archive)
{
    QDomDocument document;
    QString message;
    // Parsing comes before any change, so a refused document leaves the current elements, sounds
    // and sizes as they were.
    if (!parseDocument(xml, &document, &message))
        return fail(message);
    m_errorString.clear();

    GlbConfigSkin node(document.documentElement());
    m_grid = bounded(node.grid());
    m_height = bounded(node.height());
    m_width = bounded(node.width());
    m_marginLeft = bounded(node.marginLeft());
    m_marginRight = bounded(node.marginRight());
    m_marginTop = bounded(node.marginTop());
    m_marginBottom = bounded(node.marginBottom());
    // Before any element: reading converts the actions of version-0 files.
    m_version = node.version();

    // The old root is deleted here, so pointers into the old tree must not be used after this
    // call. Nothing from here on makes the load return an error: a picture that cannot be decoded
    // only leaves its element without one and a line in the log.
    delete m_rootElement;
    m_rootElement = new SkinElement(this);
    m_rootElement->load(node.elements(), archive);

    // The old sounds go first, since the loop appends the file's sounds to the same list.
    deleteSounds();
    for (GlbConfigSkinSound* soundNode : node.sounds()) {
        auto* sound = new SkinSound(this);
        sound->load(soundNode, archive);
        m_sounds.append(sound);
    }
    return 0;
}

int Skin::save(const QString& fileName)
{
    ZipArchive archive;
    // Building the XML also fills the archive with the pictures, files and sounds, so the XML
    // entry can only be added afterwards. The target file is not written before writeFile().
    const QByteArray xml = writeXml(&archive);
    archive.addFile(xml, skinEntryName);
    if (archive.writeFile(fileName) != ZipArchive::Ok) {
        m_errorString = tr("The skin could not be saved as %1: %2").arg(fileName, archive.errorString());
        qCWarning(lcSkin).noquote() << m_errorString;
        return WriteError;
    }
    m_errorString.clear();
    return 0;
}

int Skin::load(const QString& fileName)
{
    ZipArchive archive;
    if (archive.readFile(fileName) != ZipArchive::Ok)
        return fail(tr("The skin %1 cannot be read: %2").arg(fileName, archive.errorString()));
    return loadArchive(archive, fileName);
}

int Skin::loadArchive(ZipArchive& archive, const QString& fileName)
{
    // Any ZIP archive gets this far, so the entry is looked for first; a foreign archive then
    // gives a clearer message than a parser error would.
    if (archive.indexOf(skinEntryName) < 0)
        return fail(tr("The file %1 is no skin: it holds no %2.").arg(fileName, skinEntryName));
    // With broken XML fail() runs twice: readXml() records the parser's message, and the text
    // built here takes that message in before m_errorString is replaced.
    if (readXml(archive.fileData(skinEntryName), &archive) != 0)
        return fail(tr("The skin description in %1 cannot be read.").arg(fileName) + QLatin1Char('\n')
                    + m_errorString);
    // Only now: a Save after a failed load must not overwrite the file that could not be read.
    m_fileName = fileName;
    return 0;
}

// --- The clipboard form --------------------------------------------------------------------------

QByteArray Skin::elementsToXml(const QVector<SkinElement*>& elements)
{
    QDomDocument document;
    document.appendChild(document.createElement(QStringLiteral("elements")));
    GlbConfigSkinElement node(document.documentElement());
    // Starting at 0 makes every element store its properties and data, the first included. With no
    // archive the data travel as Base64 and the entry names go unused.
    int counter = 0;
    for (const SkinElement* element : elements)
        element->save(node.addElement(), nullptr, &counter);
    // An indent of -1 leaves out line breaks and indentation, which keeps the text short.
    return document.toByteArray(-1);
}

QVector<SkinElement*> Skin::elementsFromXml(const QByteArray& xml, SkinElement* parent, QString* error)
{
    QVector<SkinElement*> created;
    QDomDocument document;
    QString message;
    // A null parent ends here too, before any parsing, and the error text is then empty.
    if (!parent || !parseDocument(xml, &document, &message)) {
        if (error)
            *error = message;
        return created;
    }
    GlbConfigSkinElement node(document.documentElement());
    for (GlbConfigSkinElement* elementNode : node.elements()) {
        // The result lists the top elements; their children are loaded along with them. They are
        // already appended to the parent, so the caller must not add them again.
        if (SkinElement* element = parent->createChildFromNode(elementNode, nullptr))
            created.append(element);
    }
    return created;
}

// --- Folders -------------------------------------------------------------------------------------

namespace {

QDir userFolder(const char* settingKey, const QString& subFolder)
{
    // Read on each call, so a changed setting applies at once. A configured folder is returned as
    // it stands and is not created.
    const QString configured = QSettings().value(QString::fromLatin1(settingKey)).toString();
    if (!configured.isEmpty())
        return QDir(configured);
    QDir folder = applicationDataDir();
    for (const QString& name : {QStringLiteral("TarnwellSoftware"), subFolder}) {
        // mkdir() makes a single level, so the path is built step by step, entering one folder
        // before the next is made inside it.
        if (!folder.exists(name))
            folder.mkdir(name);
        folder.cd(name);
    }
    return folder;
}

} // namespace

QDir skinDirectory()
{
    // With no folder configured, asking for it may create it.
    return userFolder("general/skin/dir", QStringLiteral("Skins"));
}

QDir flashControllerDirectory()
{
    // Has its own setting and subfolder, so moving the skins does not move the controllers.
    return userFolder("general/controller/dir", QStringLiteral("Flash8Controller"));
}
