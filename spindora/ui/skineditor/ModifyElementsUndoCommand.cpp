#include "spindora/ui/skineditor/ModifyElementsUndoCommand.h"

#include "spindora/output/swf/SwfFile.h"
#include "spindora/skin/SkinElement.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/ui/skineditor/SkinModel2.h"

namespace {

using P = SkinProperties;

// Calls copy(destination, source) when both are of kind T (or a subclass); answers whether it did.
template <typename T, typename Copy>
bool copyAs(SkinElement* destination, const SkinElement* source, Copy copy)
{
    auto* to = dynamic_cast<T*>(destination);
    const auto* from = dynamic_cast<const T*>(source);
    if (!to || !from)
        return false;
    copy(to, from);
    return true;
}

// The properties whose values are pictures or files: each edit is an undo step of its own.
bool neverMerges(int property)
{
    switch (property) {
    case P::PropImage:
    case P::PropButtonOverImage:
    case P::PropButtonActiveImage:
    case P::PropSvgNormal:
    case P::PropSvgOver:
    case P::PropSvgActive:
    case P::PropSwfData:
        return true;
    default:
        return false;
    }
}

} // namespace

ModifyElementsUndoCommand::ModifyElementsUndoCommand(SkinModel2* model, SkinElement* templateElement,
                                                     SkinProperties::PropertiesElements property,
                                                     SkinElement* singleTarget, QUndoCommand* parent)
    : QUndoCommand(parent)
    , m_model(model)
    , m_template(templateElement)
    , m_property(property)
{
    if (singleTarget)
        m_targets.append(singleTarget);
    else
        m_targets = model->selectedElements;
}

ModifyElementsUndoCommand::~ModifyElementsUndoCommand()
{
    delete m_template;
    deleteSnapshots();
}

void ModifyElementsUndoCommand::deleteSnapshots()
{
    for (SkinElement* snapshot : qAsConst(m_snapshots)) {
        // The lists are the target's: the snapshot must not delete what they hold.
        snapshot->releaseContents();
        delete snapshot;
    }
    m_snapshots.clear();
}

SkinElement* ModifyElementsUndoCommand::shallowCopy(const SkinElement* element)
{
    return SkinElement::shallowCopy(element);
}

bool ModifyElementsUndoCommand::applyProperty(SkinElement* to, const SkinElement* from, int property)
{
    switch (property) {
    case P::PropId:
        to->setId(from->id());
        return true;
    case P::PropX:
        to->setAbsoluteX(from->absoluteX(), false);
        return true;
    case P::PropY:
        to->setAbsoluteY(from->absoluteY(), false);
        return true;
    case P::PropAnchor:
        to->setAnchor(from->anchor());
        return true;
    case P::PropWidth:
        return copyAs<SkinElementResizable>(to, from, [](auto* t, auto* f) { t->setWidth(f->width(), true); });
    case P::PropHeight:
        return copyAs<SkinElementResizable>(to, from, [](auto* t, auto* f) { t->setHeight(f->height(), true); });
    case P::PropScaleX:
        to->setScaleX(from->scaleX());
        return true;
    case P::PropScaleY:
        to->setScaleY(from->scaleY());
        return true;
    case P::PropCenter:
        to->setCenter(from->center());
        return true;
    case P::PropAngle:
        to->setAngle(from->angle());
        return true;
    case P::PropVisible:
        to->setVisible(from->visible());
        return true;
    case P::PropAlpha:
        to->setAlpha(from->alpha());
        return true;
    case P::PropHandCursor:
        to->setHandCursor(from->handCursor());
        return true;
    case P::PropContainerMask:
        return copyAs<SkinElementContainer>(to, from, [](auto* t, auto* f) { t->setMask(f->mask()); });
    case P::PropHotspotProxy:
        to->setHotspotProxy(from->hotspotProxy());
        return true;
    case P::PropNoFlash:
        to->setNotInFlash(from->notInFlash());
        return true;
    case P::PropNoHtml5:
        to->setNotInHTML5(from->notInHTML5());
        return true;
    case P::PropBackgroundEnabled:
        return copyAs<SkinElementRectangle>(to, from,
                                            [](auto* t, auto* f) { t->setBackgroundEnabled(f->backgroundEnabled()); });
    case P::PropBackgroundColor:
        return copyAs<SkinElementRectangle>(to, from,
                                            [](auto* t, auto* f) { t->setBackgroundColor(f->backgroundColor()); });
    case P::PropBorderWidth:
        return copyAs<SkinElementRectangle>(to, from, [](auto* t, auto* f) { t->setBorderWidth(f->borderWidth()); });
    case P::PropBorderRadius:
        return copyAs<SkinElementRectangle>(to, from,
                                            [](auto* t, auto* f) { t->setBorderRadius(f->borderRadius()); });
    case P::PropBorderColor:
        return copyAs<SkinElementRectangle>(to, from, [](auto* t, auto* f) { t->setBorderColor(f->borderColor()); });
    case P::PropText:
        return copyAs<SkinElementText>(to, from, [](auto* t, auto* f) { t->setText(f->text()); });
    case P::PropTextColor:
        return copyAs<SkinElementText>(to, from, [](auto* t, auto* f) { t->setTextColor(f->textColor()); });
    case P::PropTextAlign:
        return copyAs<SkinElementText>(to, from, [](auto* t, auto* f) { t->setTextAlign(f->textAlign()); });
    case P::PropWordWrap:
        return copyAs<SkinElementText>(to, from, [](auto* t, auto* f) { t->setWordWrap(f->wordWrap()); });
    case P::PropAutoSize:
        return copyAs<SkinElementText>(to, from, [](auto* t, auto* f) { t->setAutoSize(f->autoSize()); });
    case P::PropScrollBar:
        return copyAs<SkinElementText>(to, from, [](auto* t, auto* f) { t->setScrollBar(f->scrollBar()); });
    case P::PropEvaluate:
        return copyAs<SkinElementText>(to, from, [](auto* t, auto* f) { t->setTextExec(f->textExec()); });
    case P::PropImage:
        return copyAs<SkinElementImage>(to, from, [](auto* t, auto* f) { t->setImage(f->image()); });
    case P::PropImageFirstFrame:
        return copyAs<SkinElementImage>(to, from, [](auto* t, auto* f) { t->setFirstFrame(f->firstFrame()); });
    case P::PropImageFormat:
        return copyAs<SkinElementImage>(to, from, [](auto* t, auto* f) { t->setImageFormat(f->imageFormat()); });
    case P::PropImageQuality:
        return copyAs<SkinElementImage>(to, from, [](auto* t, auto* f) { t->setQuality(f->quality()); });
    case P::PropButtonOverImage:
        return copyAs<SkinElementButton>(to, from, [](auto* t, auto* f) { t->setOverImage(f->overImage()); });
    case P::PropButtonActiveImage:
        return copyAs<SkinElementButton>(to, from, [](auto* t, auto* f) { t->setActiveImage(f->activeImage()); });
    // The canvas's pictures of the SVG states follow from the data.
    case P::PropSvgNormal:
        return copyAs<SkinElementSvg>(to, from, [](auto* t, auto* f) {
            t->setSvgNormal(f->svgNormal());
            t->renderImages();
        });
    case P::PropSvgOver:
        return copyAs<SkinElementSvg>(to, from, [](auto* t, auto* f) {
            t->setSvgOver(f->svgOver());
            t->renderImages();
        });
    case P::PropSvgActive:
        return copyAs<SkinElementSvg>(to, from, [](auto* t, auto* f) {
            t->setSvgActive(f->svgActive());
            t->renderImages();
        });
    case P::PropSvgFirstFrame:
        return copyAs<SkinElementSvg>(to, from, [](auto* t, auto* f) { t->setFirstFrame(f->firstFrame()); });
    case P::PropSwfFirstFrame:
        return copyAs<SkinElementSwf>(to, from, [](auto* t, auto* f) { t->setFirstFrame(f->firstFrame()); });
    case P::PropSwfData:
        return copyAs<SkinElementSwf>(to, from, [](auto* t, auto* f) {
            t->setSwfData(f->swfData());
            // The element takes the movie's stage size; a movie that does not parse has none,
            // and sides of 5 or less are not stored.
            SwfFile movie;
            if (movie.setData(f->swfData())) {
                t->setWidth(movie.width);
                t->setHeight(movie.height);
            }
        });
    case P::PropSwfUnloadOnHide: {
        const auto* swf = dynamic_cast<const SkinElementSwf*>(from);
        if (!swf)
            return false;
        if (auto* target = dynamic_cast<SkinElementSwf*>(to)) {
            target->setUnloadOnHide(swf->unloadOnHide());
            return true;
        }
        if (auto* target = dynamic_cast<SkinElementExternal*>(to)) {
            target->setUnloadOnHide(swf->unloadOnHide());
            return true;
        }
        return false;
    }
    case P::PropExternalUrl:
        return copyAs<SkinElementExternal>(to, from, [](auto* t, auto* f) { t->setUrl(f->url()); });
    case P::PropExternalUnloadOnHide:
        return copyAs<SkinElementExternal>(to, from, [](auto* t, auto* f) { t->setUnloadOnHide(f->unloadOnHide()); });
    case P::PropHotspotDistortion:
        return copyAs<SkinElementHotspot>(to, from, [](auto* t, auto* f) { t->setDistort(f->distort()); });
    case P::PropHotspotDistance:
        return copyAs<SkinElementHotspot>(to, from,
                                          [](auto* t, auto* f) { t->setDistortDistance(f->distortDistance()); });
    case P::PropMarkerNodeId:
        return copyAs<SkinElementMarker>(to, from, [](auto* t, auto* f) { t->setNodeId(f->nodeId()); });
    case P::PropMarkerNormalClone:
        return copyAs<SkinElementMarker>(to, from, [](auto* t, auto* f) { t->setNormalCloneId(f->normalCloneId()); });
    case P::PropMarkerActiveClone:
        return copyAs<SkinElementMarker>(to, from, [](auto* t, auto* f) { t->setActiveCloneId(f->activeCloneId()); });
    default:
        return false;
    }
}

void ModifyElementsUndoCommand::restoreFields(SkinElement* to, const SkinElement* from)
{
    // The anchor first: setting it moves x and y, which are set after it.
    to->setAnchor(from->anchor());
    to->setX(from->x());
    to->setY(from->y());
    to->setCenter(from->center());
    to->setId(from->id());
    to->setCodeName(from->codeName());
    to->setHotspotProxy(from->hotspotProxy());
    to->setAlpha(from->alpha());
    to->setAngle(from->angle());
    to->setScaleX(from->scaleX());
    to->setScaleY(from->scaleY());
    to->setVisible(from->visible());
    to->setHandCursor(from->handCursor());
    to->setNotInFlash(from->notInFlash());
    to->setNotInHTML5(from->notInHTML5());

    copyAs<SkinElementResizable>(to, from, [](auto* t, auto* f) {
        t->setWidth(f->width(), true);
        t->setHeight(f->height(), true);
    });
    copyAs<SkinElementImage>(to, from, [](auto* t, auto* f) {
        t->setImage(f->image());
        t->setFirstFrame(f->firstFrame());
        t->setImageFormat(f->imageFormat());
        t->setQuality(f->quality());
    });
    copyAs<SkinElementButton>(to, from, [](auto* t, auto* f) {
        t->setOverImage(f->overImage());
        t->setActiveImage(f->activeImage());
    });
    copyAs<SkinElementRectangle>(to, from, [](auto* t, auto* f) {
        t->setBorderWidth(f->borderWidth());
        t->setBorderRadius(f->borderRadius());
        t->setBorderColor(f->borderColor());
        t->setBackgroundColor(f->backgroundColor());
        t->setBackgroundEnabled(f->backgroundEnabled());
    });
    copyAs<SkinElementText>(to, from, [](auto* t, auto* f) {
        t->setText(f->text());
        t->setTextAlign(f->textAlign());
        t->setTextColor(f->textColor());
        t->setTextExec(f->textExec());
        t->setWordWrap(f->wordWrap());
        t->setAutoSize(f->autoSize());
        t->setScrollBar(f->scrollBar());
    });
    copyAs<SkinElementContainer>(to, from, [](auto* t, auto* f) { t->setMask(f->mask()); });
    copyAs<SkinElementHotspot>(to, from, [](auto* t, auto* f) {
        t->setDistort(f->distort());
        t->setDistortDistance(f->distortDistance());
    });
    copyAs<SkinElementSvg>(to, from, [](auto* t, auto* f) {
        t->setFirstFrame(f->firstFrame());
        const bool dataChanged =
            t->svgNormal() != f->svgNormal() || t->svgOver() != f->svgOver() || t->svgActive() != f->svgActive();
        t->setSvgNormal(f->svgNormal());
        t->setSvgOver(f->svgOver());
        t->setSvgActive(f->svgActive());
        if (dataChanged)
            t->renderImages();
    });
    copyAs<SkinElementSwf>(to, from, [](auto* t, auto* f) {
        t->setFirstFrame(f->firstFrame());
        t->setUnloadOnHide(f->unloadOnHide());
        t->setSwfData(f->swfData());
    });
    copyAs<SkinElementExternal>(to, from, [](auto* t, auto* f) {
        t->setUnloadOnHide(f->unloadOnHide());
        t->setUrl(f->url());
    });
    copyAs<SkinElementMarker>(to, from, [](auto* t, auto* f) {
        t->setNodeId(f->nodeId());
        t->setNormalCloneId(f->normalCloneId());
        t->setActiveCloneId(f->activeCloneId());
    });
}

void ModifyElementsUndoCommand::redo()
{
    deleteSnapshots();
    for (SkinElement* target : qAsConst(m_targets)) {
        m_snapshots.append(shallowCopy(target));
        if (m_template)
            applyProperty(target, m_template, m_property);
    }
    emit m_model->changed();
}

void ModifyElementsUndoCommand::undo()
{
    for (int i = 0; i < m_targets.size() && i < m_snapshots.size(); ++i)
        restoreFields(m_targets.at(i), m_snapshots.at(i));
    emit m_model->changed();
}

bool ModifyElementsUndoCommand::mergeWith(const QUndoCommand* other)
{
    // The stack offers any command of the same id; other commands use the same small numbers.
    const auto* next = dynamic_cast<const ModifyElementsUndoCommand*>(other);
    if (!next || next->m_property != m_property || next->m_targets != m_targets || neverMerges(m_property))
        return false;
    if (m_template && next->m_template)
        applyProperty(m_template, next->m_template, m_property);
    // A text edit that ends on the text it began with (typing undone by hand, an in-place edit
    // cancelled) is no step: the stack drops it.
    if (m_property == P::PropText) {
        const auto* text = dynamic_cast<const SkinElementText*>(m_template);
        bool unchanged = text && m_snapshots.size() == m_targets.size();
        for (const SkinElement* snapshot : qAsConst(m_snapshots)) {
            const auto* before = dynamic_cast<const SkinElementText*>(snapshot);
            unchanged = unchanged && before && before->text() == text->text();
        }
        setObsolete(unchanged);
    }
    return true;
}
