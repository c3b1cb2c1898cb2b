/*
 * Builds the value-to-keyword and value-to-label tables that the enumerated settings share as
 * mutable globals. The functions in the unnamed namespace are the one source of the keywords: each
 * keyword table starts as a copy of what its function returns, and initProjectEnumTables assigns
 * it again. The label tables start empty and get their text only from initProjectEnumTables, which
 * therefore has to run before a label is read. Nothing here locks the tables, so a refill must not
 * run while another thread reads them.
 */
#include "spindora/core/ProjectEnums.h"

#include <QCoreApplication>

namespace {

// The keyword is what a project file stores, so changing one leaves files saved with the old word
// without a match, and renumbering changes what the integers in other code mean. A new value needs
// a row here and one in inputTypeLabels; the same holds for each pair of tables below.
QMap<int, QString> inputTypeKeywords()
{
    return {
        {0, QStringLiteral("images")},
        {1, QStringLiteral("strip")},
        {2, QStringLiteral("qtvr")},
        {3, QStringLiteral("sequence")},
    };
}

QMap<int, QString> controlTypeKeywords()
{
    return {
        {0, QStringLiteral("grabber")},
        {1, QStringLiteral("absolute")},
        {2, QStringLiteral("joystick")},
    };
}

QMap<int, QString> autoPlayKeywords()
{
    return {
        {0, QStringLiteral("off")},
        {1, QStringLiteral("rotate")},
        {2, QStringLiteral("pingpong")},
        {3, QStringLiteral("rotateonce")},
    };
}

QMap<int, QString> hotspotItemTypeKeywords()
{
    return {
        {0, QStringLiteral("area")},
        {1, QStringLiteral("point")},
        {2, QStringLiteral("poly")},
    };
}

QMap<int, QString> scalingKeywords()
{
    return {
        {0, QStringLiteral("no")},
        {1, QStringLiteral("stage")},
        {2, QStringLiteral("noborder")},
        {3, QStringLiteral("exact")},
        {4, QStringLiteral("showall")},
    };
}

// Numbers are not interchangeable with scalingKeywords although both start with "no": 1 is "min"
// here but "stage" there.
QMap<int, QString> imageScalingKeywords()
{
    return {
        {0, QStringLiteral("no")},
        {1, QStringLiteral("min")},
        {2, QStringLiteral("max")},
        {3, QStringLiteral("horizontal")},
        {4, QStringLiteral("vertical")},
    };
}

// Held as QByteArray, unlike the other keyword tables, so it does not fit where a map to QString
// is expected. QMap sorts by key, so iteration meets -1 ("disabled") first, although its row
// stands last.
QMap<int, QByteArray> viewModeKeywords()
{
    return {
        {0, QByteArrayLiteral("hidden")},
        {1, QByteArrayLiteral("visible")},
        {2, QByteArrayLiteral("showone")},
        {3, QByteArrayLiteral("showall")},
        {-1, QByteArrayLiteral("disabled")},
    };
}

QMap<int, QString> guideUnitKeywords()
{
    return {
        {0, QStringLiteral("pixels")},
        {1, QStringLiteral("percent")},
    };
}

} // namespace

// The keyword tables hold no translated text, so they are filled from the start: a node read or
// written before initProjectEnumTables still finds its keywords (an empty table would make every
// write store the empty string and so wipe the setting).
QMap<int, QString> inputTypeKeys = inputTypeKeywords();
// Empty until initProjectEnumTables runs, like the other label tables, because static
// initialization comes before a translator can be installed.
QMap<int, QString> inputTypeLabels;
QMap<int, QString> controlTypeKeys = controlTypeKeywords();
QMap<int, QString> controlTypeLabels;
QMap<int, QString> autoPlayKeys = autoPlayKeywords();
QMap<int, QString> autoPlayLabels;
QMap<int, QString> hotspotItemTypeKeys = hotspotItemTypeKeywords();
QMap<int, QString> hotspotItemTypeLabels;
QMap<int, QString> scalingKeys = scalingKeywords();
QMap<int, QString> scalingLabels;
QMap<int, QString> imageScalingKeys = imageScalingKeywords();
QMap<int, QString> imageScalingLabels;
QMap<int, QByteArray> viewModeKeys = viewModeKeywords();
QMap<int, QString> viewModeLabels;
QMap<int, QString> guideUnitKeys = guideUnitKeywords();
QMap<int, QString> guideUnitLabels;

// Whole maps are assigned, not merged, so rows changed elsewhere are dropped, and iterators or
// references into the old tables must not be kept across the call. Label strings copied out
// earlier stay in the old language.
void initProjectEnumTables()
{
    // Filled anew on every call, so that calling it again after a change of translators gives
    // labels in the new language.
    inputTypeKeys = inputTypeKeywords();
    // Context and source text stay literals because lupdate collects them from the source;
    // rewording a label here cuts it off from its existing translations.
    inputTypeLabels = {
        {0, QCoreApplication::translate("ObjectInputType", "Individual Images")},
        {1, QCoreApplication::translate("ObjectInputType", "Image Strip")},
        {2, QCoreApplication::translate("ObjectInputType", "QuickTime VR")},
        {3, QCoreApplication::translate("ObjectInputType", "Image Sequence")},
    };

    controlTypeKeys = controlTypeKeywords();
    controlTypeLabels = {
        {0, QCoreApplication::translate("ObjectControlType", "Grabber/Scroller")},
        {1, QCoreApplication::translate("ObjectControlType", "Absolute")},
        {2, QCoreApplication::translate("ObjectControlType", "Joystick")},
    };

    autoPlayKeys = autoPlayKeywords();
    autoPlayLabels = {
        {0, QCoreApplication::translate("QtvrAutoPlayType", "Off")},
        {1, QCoreApplication::translate("QtvrAutoPlayType", "Rotate")},
        {2, QCoreApplication::translate("QtvrAutoPlayType", "Ping-Pong")},
        {3, QCoreApplication::translate("QtvrAutoPlayType", "Rotate Once")},
    };

    hotspotItemTypeKeys = hotspotItemTypeKeywords();
    hotspotItemTypeLabels = {
        {0, QCoreApplication::translate("HotspotItemType", "Area")},
        {1, QCoreApplication::translate("HotspotItemType", "Point")},
        {2, QCoreApplication::translate("HotspotItemType", "Poly")},
    };

    scalingKeys = scalingKeywords();
    scalingLabels = {
        {0, QCoreApplication::translate("ScalingType", "None")},
        {1, QCoreApplication::translate("ScalingType", "With Window")},
        {2, QCoreApplication::translate("ScalingType", "No Border")},
        {3, QCoreApplication::translate("ScalingType", "Exact Fit")},
        {4, QCoreApplication::translate("ScalingType", "Show All")},
    };

    imageScalingKeys = imageScalingKeywords();
    // Shares the context "ScalingType" with scalingLabels, so "None" at 0 is one translation entry
    // for both tables and cannot be worded differently for each.
    imageScalingLabels = {
        {0, QCoreApplication::translate("ScalingType", "None")},
        {1, QCoreApplication::translate("ScalingType", "Min")},
        {2, QCoreApplication::translate("ScalingType", "Max")},
        {3, QCoreApplication::translate("ScalingType", "Horizontal")},
        {4, QCoreApplication::translate("ScalingType", "Vertical")},
    };

    viewModeKeys = viewModeKeywords();
    viewModeLabels = {
        {0, QCoreApplication::translate("PolygonViewMode", "Always Hidden")},
        {1, QCoreApplication::translate("PolygonViewMode", "Always Visible")},
        {2, QCoreApplication::translate("PolygonViewMode", "Show Current")},
        {3, QCoreApplication::translate("PolygonViewMode", "Show All")},
        {-1, QCoreApplication::translate("PolygonViewMode", "Disabled")},
    };

    guideUnitKeys = guideUnitKeywords();
    guideUnitLabels = {
        {0, QCoreApplication::translate("GuideUnit", "Pixels")},
        {1, QCoreApplication::translate("GuideUnit", "Percent")},
    };
}
