// Field-by-field comparison of two skins for the round-trip tests: every field of every element
// kind, action, modifier and sound; pictures compared as their PNG encoding.
#pragma once

#include "spindora/outputbase/TwImageEncoding.h"
#include "spindora/skin/Skin.h"
#include "spindora/skin/SkinActions.h"
#include "spindora/skin/SkinElementKinds.h"
#include "spindora/skin/SkinKeywords.h"

#include <QtTest>

namespace SkinTest {

// QCOMPARE returns from the function it fails in; callers check QTest::currentTestFailed().
inline void comparePictures(const QImage& actual, const QImage& expected, const QString& what)
{
    // Tested apart from the content, so that a picture missing on one side fails here, whatever
    // the encoder gives for a null image.
    QVERIFY2(actual.isNull() == expected.isNull(), qPrintable(what));
    QVERIFY2(imageToPngData(actual) == imageToPngData(expected), qPrintable(what));
}

// Compares a, the element under test, with e, the expected one, and then their children in depth.
// The order is common fields, actions, modifiers, fields of the kind, children. The expected
// element must not be null, as its id names the element in the messages; a null a is reported as a
// failure.
inline void compareElement(const SkinElement* a, const SkinElement* e)
{
    const QString where = QStringLiteral("element \"%1\"").arg(e->id());
    QVERIFY2(a, qPrintable(where));
    // Must come before the switch below: the casts there choose the class by the type of e alone
    // and apply it to a as well. A mismatch returns here, so they are not reached with two
    // different kinds.
    QCOMPARE(a->type(), e->type());
    QCOMPARE(a->id(), e->id());
    QCOMPARE(a->x(), e->x());
    QCOMPARE(a->y(), e->y());
    QCOMPARE(a->anchor(), e->anchor());
    QCOMPARE(a->center(), e->center());
    QCOMPARE(a->width(), e->width());
    QCOMPARE(a->height(), e->height());
    QCOMPARE(a->hotspotProxy(), e->hotspotProxy());
    // Where a getter gives a float, QCOMPARE allows a small relative difference, so a value that
    // went through decimal text need not match to the last bit.
    QCOMPARE(a->alpha(), e->alpha());
    QCOMPARE(a->angle(), e->angle());
    QCOMPARE(a->scaleX(), e->scaleX());
    QCOMPARE(a->scaleY(), e->scaleY());
    QCOMPARE(a->visible(), e->visible());
    QCOMPARE(a->handCursor(), e->handCursor());
    QCOMPARE(a->notInFlash(), e->notInFlash());
    QCOMPARE(a->notInHTML5(), e->notInHTML5());
    QCOMPARE(a->guiVisible(), e->guiVisible());
    QCOMPARE(a->guiTreeOpen(), e->guiTreeOpen());
    QCOMPARE(a->guiLock(), e->guiLock());

    // The sizes are compared first because the loop runs to the size of e and indexes the list of
    // a with it. Order counts too: action i is compared with action i, so two different actions
    // that changed places fail.
    QCOMPARE(a->actions().size(), e->actions().size());
    for (int i = 0; i < e->actions().size(); ++i) {
        const SkinElementAction* aa = a->actions().at(i);
        const SkinElementAction* ea = e->actions().at(i);
        QCOMPARE(aa->actionType(), ea->actionType());
        QCOMPARE(aa->source(), ea->source());
        QCOMPARE(aa->value(), ea->value());
        QCOMPARE(aa->value2(), ea->value2());
        QCOMPARE(aa->target(), ea->target());
        // The owner is compared with a, not with the owner of ea: each side has its own objects,
        // and an action that was read must point back to the element that holds it.
        QCOMPARE(aa->element(), a);
    }
    QCOMPARE(a->modifiers().size(), e->modifiers().size());
    for (int i = 0; i < e->modifiers().size(); ++i) {
        const SkinElementModifier* am = a->modifiers().at(i);
        const SkinElementModifier* em = e->modifiers().at(i);
        QCOMPARE(am->type(), em->type());
        QCOMPARE(am->source(), em->source());
        QCOMPARE(am->offset(), em->offset());
        QCOMPARE(am->factor(), em->factor());
        // As with the actions, the modifier must belong to the element on its own side.
        QCOMPARE(am->element(), a);
    }

    // Adds the fields that only some kinds have. The type of e decides, and a is known to have the
    // same one by now.
    switch (e->type()) {
    case SkinElementType::Image:
    case SkinElementType::Button: {
        // Serves buttons as well, so it relies on the button class being derived from the image
        // class; the two pictures that only a button has follow under their own test.
        const auto* ai = static_cast<const SkinElementImage*>(a);
        const auto* ei = static_cast<const SkinElementImage*>(e);
        QCOMPARE(ai->firstFrame(), ei->firstFrame());
        QCOMPARE(ai->imageFormat(), ei->imageFormat());
        QCOMPARE(ai->quality(), ei->quality());
        // A failure inside comparePictures returns only from that function. The comparison goes on
        // here with the next fields, and the failure stays recorded for the test.
        comparePictures(ai->image(), ei->image(), where);
        if (e->type() == SkinElementType::Button) {
            comparePictures(static_cast<const SkinElementButton*>(a)->overImage(),
                            static_cast<const SkinElementButton*>(e)->overImage(), where + QLatin1String(" over"));
            comparePictures(static_cast<const SkinElementButton*>(a)->activeImage(),
                            static_cast<const SkinElementButton*>(e)->activeImage(), where + QLatin1String(" active"));
        }
        break;
    }
    case SkinElementType::Text: {
        const auto* at = static_cast<const SkinElementText*>(a);
        const auto* et = static_cast<const SkinElementText*>(e);
        QCOMPARE(at->text(), et->text());
        QCOMPARE(at->textAlign(), et->textAlign());
        // A new text has no colour; stored, it reads back as opaque black.
        QCOMPARE(at->textColor(), et->textColor().isValid() ? et->textColor() : QColor(0, 0, 0));
        QCOMPARE(at->textExec(), et->textExec());
        QCOMPARE(at->wordWrap(), et->wordWrap());
        QCOMPARE(at->autoSize(), et->autoSize());
        QCOMPARE(at->scrollBar(), et->scrollBar());
        // A text has a border and a background like a rectangle, so it goes on into the next case
        // to have them compared. This needs the text class to be derived from the rectangle class,
        // and the case for rectangles to stay directly below.
        Q_FALLTHROUGH();
    }
    case SkinElementType::Rectangle: {
        const auto* ar = static_cast<const SkinElementRectangle*>(a);
        const auto* er = static_cast<const SkinElementRectangle*>(e);
        QCOMPARE(ar->borderWidth(), er->borderWidth());
        QCOMPARE(ar->borderRadius(), er->borderRadius());
        QCOMPARE(ar->borderColor(), er->borderColor());
        QCOMPARE(ar->backgroundColor(), er->backgroundColor());
        QCOMPARE(ar->backgroundEnabled(), er->backgroundEnabled());
        break;
    }
    case SkinElementType::Container:
        QCOMPARE(static_cast<const SkinElementContainer*>(a)->mask(), static_cast<const SkinElementContainer*>(e)->mask());
        break;
    case SkinElementType::Hotspot:
        QCOMPARE(static_cast<const SkinElementHotspot*>(a)->distort(), static_cast<const SkinElementHotspot*>(e)->distort());
        QCOMPARE(static_cast<const SkinElementHotspot*>(a)->distortDistance(),
                 static_cast<const SkinElementHotspot*>(e)->distortDistance());
        break;
    case SkinElementType::Svg: {
        const auto* as = static_cast<const SkinElementSvg*>(a);
        const auto* es = static_cast<const SkinElementSvg*>(e);
        QCOMPARE(as->firstFrame(), es->firstFrame());
        QCOMPARE(as->svgNormal(), es->svgNormal());
        QCOMPARE(as->svgOver(), es->svgOver());
        QCOMPARE(as->svgActive(), es->svgActive());
        break;
    }
    case SkinElementType::Swf: {
        const auto* as = static_cast<const SkinElementSwf*>(a);
        const auto* es = static_cast<const SkinElementSwf*>(e);
        QCOMPARE(as->firstFrame(), es->firstFrame());
        QCOMPARE(as->unloadOnHide(), es->unloadOnHide());
        QCOMPARE(as->swfData(), es->swfData());
        break;
    }
    case SkinElementType::External:
        QCOMPARE(static_cast<const SkinElementExternal*>(a)->unloadOnHide(),
                 static_cast<const SkinElementExternal*>(e)->unloadOnHide());
        QCOMPARE(static_cast<const SkinElementExternal*>(a)->url(), static_cast<const SkinElementExternal*>(e)->url());
        break;
    case SkinElementType::Marker: {
        const auto* am = static_cast<const SkinElementMarker*>(a);
        const auto* em = static_cast<const SkinElementMarker*>(e);
        // The clones are compared by the ids stored in the marker, not by the elements these ids
        // lead to; those are compared where they stand in the tree.
        QCOMPARE(am->normalCloneId(), em->normalCloneId());
        QCOMPARE(am->activeCloneId(), em->activeCloneId());
        QCOMPARE(am->nodeId(), em->nodeId());
        break;
    }
    // Any other kind has just its common fields, actions, modifiers and children compared. A new
    // kind with fields of its own needs a case above, or a difference in them goes unnoticed.
    default:
        break;
    }

    // Guards the indexing below, as for the actions: with two children in a and three in e, at(2)
    // would be out of range.
    QCOMPARE(a->children().size(), e->children().size());
    for (int i = 0; i < e->children().size(); ++i) {
        // Checks the link upwards within the tree of a, which the recursive call does not look at.
        QCOMPARE(a->children().at(i)->parent(), a);
        compareElement(a->children().at(i), e->children().at(i));
        // A failed comparison in the recursive call returns only from that call, so the flag is
        // needed to stop the siblings and each level above. It covers the whole test function: a
        // picture that differed earlier in this element also ends the loop after the first child.
        if (QTest::currentTestFailed())
            return;
    }
}

// Compares the settings of the skin, then its sounds, then the element tree, and stops at the
// first difference in the settings or sounds. The file name is not compared, so a skin built in
// memory can be held against one that was loaded.
inline void compareSkins(const Skin& actual, const Skin& expected)
{
    QCOMPARE(actual.width(), expected.width());
    QCOMPARE(actual.height(), expected.height());
    QCOMPARE(actual.marginLeft(), expected.marginLeft());
    QCOMPARE(actual.marginTop(), expected.marginTop());
    QCOMPARE(actual.marginRight(), expected.marginRight());
    QCOMPARE(actual.marginBottom(), expected.marginBottom());
    QCOMPARE(actual.grid(), expected.grid());
    // Sounds are matched by position, not by id, so their order must survive as well; equal sizes
    // keep the index within both lists.
    QCOMPARE(actual.sounds().size(), expected.sounds().size());
    for (int i = 0; i < expected.sounds().size(); ++i) {
        const SkinSound* as = actual.sounds().at(i);
        const SkinSound* es = expected.sounds().at(i);
        QCOMPARE(as->id(), es->id());
        QCOMPARE(as->level(), es->level());
        QCOMPARE(as->loop(), es->loop());
        QCOMPARE(as->frame(), es->frame());
        QCOMPARE(as->data(), es->data());
        // Each sound must point to the skin that holds it, here the actual one, and not to the
        // skin it was compared with.
        QCOMPARE(as->skin(), &actual);
    }
    // The root goes through the same comparison as other elements, its own fields included, and
    // the recursion reaches the rest of the tree from there.
    compareElement(actual.rootElement(), expected.rootElement());
}

} // namespace SkinTest
