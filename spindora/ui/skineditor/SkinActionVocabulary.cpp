/*
 * Turns the numeric ids of action types, events, modifier types and modifier sources into
 * translated names, and tells a dialog which fields an action type uses. Names come from constant
 * tables searched by id, while separate lists give the display order, so the two can change
 * independently. The action type predicates at the end work on id ranges, and actionParameters
 * relies on them to decide whether a type gets a target field. Texts are translated at each call,
 * so they follow the translator installed at that time. A new action type has to be entered in the
 * table, the order list and the ranges.
 */
#include "spindora/ui/skineditor/SkinActionVocabulary.h"

#include <QCoreApplication>

namespace {

// The id is stored with the text because position and id drift apart: ids 39 and 40 are absent, so
// id 41 stands at index 39 of the action table.
struct Name {
    int id;
    const char* text;
};

// Members are in the order of the braced pair that QT_TRANSLATE_NOOP3 expands to, text first and
// comment second; swapping them would look up the wrong string.
struct TextAndComment {
    const char* text;
    const char* comment;
};

// A name translated with a disambiguation.
struct ModifierName {
    int id;
    TextAndComment name;
};

// QT_TRANSLATE_NOOP keeps the texts in the translation files; the lookups translate them.
const Name kActionTypes[] = {
    {0, QT_TRANSLATE_NOOP("SkinProperties", "None")},
    {1, QT_TRANSLATE_NOOP("SkinProperties", "Pan Left")},
    {2, QT_TRANSLATE_NOOP("SkinProperties", "Pan Right")},
    {3, QT_TRANSLATE_NOOP("SkinProperties", "Tilt Up")},
    {4, QT_TRANSLATE_NOOP("SkinProperties", "Tilt Down")},
    {5, QT_TRANSLATE_NOOP("SkinProperties", "Zoom In")},
    {6, QT_TRANSLATE_NOOP("SkinProperties", "Zoom Out")},
    {7, QT_TRANSLATE_NOOP("SkinProperties", "Go To URL")},
    {8, QT_TRANSLATE_NOOP("SkinProperties", "Open next Panorama")},
    {9, QT_TRANSLATE_NOOP("SkinProperties", "Default View")},
    {10, QT_TRANSLATE_NOOP("SkinProperties", "Move To Default View")},
    {11, QT_TRANSLATE_NOOP("SkinProperties", "Move To View")},
    {12, QT_TRANSLATE_NOOP("SkinProperties", "Toggle Full Screen")},
    {13, QT_TRANSLATE_NOOP("SkinProperties", "Enter Full Screen")},
    {14, QT_TRANSLATE_NOOP("SkinProperties", "Exit Full Screen")},
    {15, QT_TRANSLATE_NOOP("SkinProperties", "Set Element Position")},
    {16, QT_TRANSLATE_NOOP("SkinProperties", "Change Element Position")},
    {17, QT_TRANSLATE_NOOP("SkinProperties", "Toggle Element Position")},
    {18, QT_TRANSLATE_NOOP("SkinProperties", "Set Relative Position")},
    {19, QT_TRANSLATE_NOOP("SkinProperties", "Change Relative Position")},
    {20, QT_TRANSLATE_NOOP("SkinProperties", "Set Element Angle")},
    {21, QT_TRANSLATE_NOOP("SkinProperties", "Change Element Angle")},
    {22, QT_TRANSLATE_NOOP("SkinProperties", "Toggle Element Angle")},
    {23, QT_TRANSLATE_NOOP("SkinProperties", "Start Auto Rotate")},
    {24, QT_TRANSLATE_NOOP("SkinProperties", "Stop Auto Rotate")},
    {25, QT_TRANSLATE_NOOP("SkinProperties", "Toggle Auto Rotate")},
    {26, QT_TRANSLATE_NOOP("SkinProperties", "Set Element Scale")},
    {27, QT_TRANSLATE_NOOP("SkinProperties", "Change Element Scale")},
    {28, QT_TRANSLATE_NOOP("SkinProperties", "Toggle Element Scale")},
    {29, QT_TRANSLATE_NOOP("SkinProperties", "Set Element Alpha")},
    {30, QT_TRANSLATE_NOOP("SkinProperties", "Change Element Alpha")},
    {31, QT_TRANSLATE_NOOP("SkinProperties", "Toggle Element Alpha")},
    {32, QT_TRANSLATE_NOOP("SkinProperties", "Hide Element")},
    {33, QT_TRANSLATE_NOOP("SkinProperties", "Show Element")},
    {34, QT_TRANSLATE_NOOP("SkinProperties", "Video Play")},
    {35, QT_TRANSLATE_NOOP("SkinProperties", "Video Stop")},
    {36, QT_TRANSLATE_NOOP("SkinProperties", "Video Pause")},
    {37, QT_TRANSLATE_NOOP("SkinProperties", "Video Forward")},
    {38, QT_TRANSLATE_NOOP("SkinProperties", "Video Backward")},
    {41, QT_TRANSLATE_NOOP("SkinProperties", "Toggle Element Visibility")},
    {42, QT_TRANSLATE_NOOP("SkinProperties", "Trigger Click")},
    {43, QT_TRANSLATE_NOOP("SkinProperties", "Set Text")},
    {44, QT_TRANSLATE_NOOP("SkinProperties", "Play Media")},
    {45, QT_TRANSLATE_NOOP("SkinProperties", "Stop Media")},
    {46, QT_TRANSLATE_NOOP("SkinProperties", "Pause Media")},
    {47, QT_TRANSLATE_NOOP("SkinProperties", "Play/Pause Media")},
    {48, QT_TRANSLATE_NOOP("SkinProperties", "Activate Media")},
    {49, QT_TRANSLATE_NOOP("SkinProperties", "Set Volume")},
    {50, QT_TRANSLATE_NOOP("SkinProperties", "Change Volume")},
    {51, QT_TRANSLATE_NOOP("SkinProperties", "Change Viewstate")},
    {52, QT_TRANSLATE_NOOP("SkinProperties", "Change Viewer Mode")},
    {53, QT_TRANSLATE_NOOP("SkinProperties", "Change Polygon Mode")},
};

// Ids 17 and 18 have names here although eventOrder leaves them out, so an event already carrying
// one of them can still be shown by name.
const Name kEvents[] = {
    {0, QT_TRANSLATE_NOOP("SkinProperties", "None")},
    {1, QT_TRANSLATE_NOOP("SkinProperties", "Init")},
    {2, QT_TRANSLATE_NOOP("SkinProperties", "Viewer Init")},
    {3, QT_TRANSLATE_NOOP("SkinProperties", "Mouse Click")},
    {4, QT_TRANSLATE_NOOP("SkinProperties", "Mouse double-click")},
    {5, QT_TRANSLATE_NOOP("SkinProperties", "Pressed")},
    {6, QT_TRANSLATE_NOOP("SkinProperties", "Mouse Down")},
    {7, QT_TRANSLATE_NOOP("SkinProperties", "Mouse Up")},
    {8, QT_TRANSLATE_NOOP("SkinProperties", "Mouse Enter")},
    {9, QT_TRANSLATE_NOOP("SkinProperties", "Mouse Leave")},
    {10, QT_TRANSLATE_NOOP("SkinProperties", "Mouse Over")},
    {11, QT_TRANSLATE_NOOP("SkinProperties", "Loaded")},
    {12, QT_TRANSLATE_NOOP("SkinProperties", "Reload")},
    {13, QT_TRANSLATE_NOOP("SkinProperties", "Loaded Levels")},
    {14, QT_TRANSLATE_NOOP("SkinProperties", "Reload Levels")},
    {15, QT_TRANSLATE_NOOP("SkinProperties", "Enter Fullscreen")},
    {16, QT_TRANSLATE_NOOP("SkinProperties", "Exit Fullscreen")},
    {17, QT_TRANSLATE_NOOP("SkinProperties", "Activate")},
    {18, QT_TRANSLATE_NOOP("SkinProperties", "Deactivate")},
};

// The comment "modifier" is part of the lookup key. It lets "None" be translated differently here
// than in the action and event tables, which use the same word without a comment.
const ModifierName kModifierTypes[] = {
    {0, QT_TRANSLATE_NOOP3("SkinProperties", "None", "modifier")},
    {1, QT_TRANSLATE_NOOP3("SkinProperties", "Rotate", "modifier")},
    {2, QT_TRANSLATE_NOOP3("SkinProperties", "Scale", "modifier")},
    {3, QT_TRANSLATE_NOOP3("SkinProperties", "Scale X", "modifier")},
    {4, QT_TRANSLATE_NOOP3("SkinProperties", "Scale Y", "modifier")},
    {5, QT_TRANSLATE_NOOP3("SkinProperties", "Move X", "modifier")},
    {6, QT_TRANSLATE_NOOP3("SkinProperties", "Move Y", "modifier")},
};

const ModifierName kModifierSources[] = {
    {0, QT_TRANSLATE_NOOP3("SkinProperties", "None", "modifier")},
    {1, QT_TRANSLATE_NOOP3("SkinProperties", "Pan", "modifier")},
    {2, QT_TRANSLATE_NOOP3("SkinProperties", "Pan North", "modifier")},
    {3, QT_TRANSLATE_NOOP3("SkinProperties", "cos(Pan)", "modifier")},
    {4, QT_TRANSLATE_NOOP3("SkinProperties", "Tilt", "modifier")},
    {5, QT_TRANSLATE_NOOP3("SkinProperties", "cos(Tilt)", "modifier")},
    {6, QT_TRANSLATE_NOOP3("SkinProperties", "FoV", "modifier")},
    {7, QT_TRANSLATE_NOOP3("SkinProperties", "tan(FoV)", "modifier")},
    {8, QT_TRANSLATE_NOOP3("SkinProperties", "1/tan(FoV)", "modifier")},
    {9, QT_TRANSLATE_NOOP3("SkinProperties", "Mouse X", "modifier")},
    {10, QT_TRANSLATE_NOOP3("SkinProperties", "Mouse Y", "modifier")},
    {11, QT_TRANSLATE_NOOP3("SkinProperties", "Loading", "modifier")},
};

// The context "SkinProperties" must match the one in the table macros, or no translation is found
// and the source text comes back. The table size is deduced, so rows can be added without changing
// a count.
template <size_t N>
QString lookUp(const Name (&names)[N], int id, const char* disambiguation)
{
    for (const Name& name : names) {
        if (name.id == id)
            return QCoreApplication::translate("SkinProperties", name.text, disambiguation);
    }
    // An unknown id, such as 39 in the action table, ends up here and gives a null string instead
    // of an error.
    return QString();
}

// Unlike the other overload, this one takes the disambiguation from the row itself, so it is the
// same comment that the macro put in the translation files.
template <size_t N>
QString lookUp(const ModifierName (&names)[N], int id)
{
    for (const ModifierName& entry : names) {
        if (entry.id == id)
            return QCoreApplication::translate("SkinProperties", entry.name.text, entry.name.comment);
    }
    return QString();
}

// Both ends are included: 15 to 22 covers 15 and 22 themselves.
bool inRange(int type, int low, int high)
{
    return type >= low && type <= high;
}

} // namespace

// The null disambiguation matches QT_TRANSLATE_NOOP, which records the texts without a comment;
// passing one here would miss their translations.
QString actionTypeName(int type)
{
    return lookUp(kActionTypes, type, nullptr);
}

QString eventName(int source)
{
    return lookUp(kEvents, source, nullptr);
}

QString modifierTypeName(int type)
{
    return lookUp(kModifierTypes, type);
}

QString modifierSourceName(int source)
{
    return lookUp(kModifierSources, source);
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const QVector<int>& actionTypeOrder()
{
    // Related types stand together regardless of their ids, for example 51 to 53 right after the
    // zoom actions. Each id of the name table appears here exactly once; one left out would have a
    // name but no place in the list.
    static const QVector<int> order = {0,  1,  2,  3,  4,  5,  6,  51, 52, 53, 13, 14, 12, 23, 24, 25, 9,  10,
                                       11, 7,  8,  15, 16, 17, 18, 19, 20, 21, 22, 33, 32, 41, 29, 30, 31, 26,
                                       27, 28, 42, 43, 44, 46, 45, 47, 48, 49, 50, 34, 35, 36, 37, 38};
    return order;
}

// Callers must map a list row to an id through this vector: row 1 is event 3, not event 1.
const QVector<int>& eventOrder()
{
    // The events sorted by their place in the "Source:" list.
    static const QVector<int> order = {0, 3, 4, 5, 10, 6, 7, 8, 9, 1, 2, 11, 12, 15, 16, 13, 14};
    return order;
}

const QVector<int>& modifierTypeOrder()
{
    // Holds all seven ids of the type table, with both moves first, then the scales, and rotation
    // last.
    static const QVector<int> order = {0, 5, 6, 2, 3, 4, 1};
    return order;
}

const QVector<int>& modifierSourceOrder()
{
    // Holds all twelve ids of the source table; the plain angles 1, 2, 4 and 6 come before the
    // values computed from them.
    static const QVector<int> order = {0, 1, 2, 4, 6, 3, 5, 7, 8, 9, 10, 11};
    return order;
}

// Works through the types by group and returns as soon as one is settled. Types 0, 9, 12 to 14,
// 24, 25 and 34 to 38 take no parameters and leave with every label empty.
ActionParameters actionParameters(int type)
{
    // The QT_TRANSLATE_NOOP around each argument only marks the literal for extraction under
    // "ActionEditor"; the translation happens in here, under the same context.
    const auto label = [](const char* text) { return QCoreApplication::translate("ActionEditor", text); };
    // Takes the text and comment pair as an array of exactly two, so the comment cannot be
    // forgotten for labels whose wording is shared with another field.
    const auto labelIn = [](const char* const (&noop)[2]) {
        return QCoreApplication::translate("ActionEditor", noop[0], noop[1]);
    };
    static const char* const gotoUrlTarget[2] = QT_TRANSLATE_NOOP3("ActionEditor", "Target:", "goto url");
    static const char* const gotoNextView[2] = QT_TRANSLATE_NOOP3("ActionEditor", "Pan/Tilt/FoV:", "goto next");
    // Not static, unlike the pairs above: a translated string kept between calls would stay in the
    // old language after a switch.
    const QString speed = label(QT_TRANSLATE_NOOP("ActionEditor", "Speed:"));
    const QString url = label(QT_TRANSLATE_NOOP("ActionEditor", "URL:"));
    ActionParameters p;
    // Set before the early returns, though none of the types that return early lies in 44 to 50.
    p.mediaTarget = inRange(type, 44, 50);
    if (inRange(type, 1, 6) || type == 10 || type == 23) {
        p.valueLabel = speed;
        return p;
    }
    if (type == 11) {
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Pan/Tilt/FoV:"));
        p.value2Label = speed;
        return p;
    }
    // Both types take a URL and differ in the second field. For type 7 the target is held in that
    // second value, so targetLabel stays empty even though actionTypeHasTarget is true for it.
    if (type == 7 || type == 8) {
        p.valueLabel = url;
        p.value2Label = type == 7 ? labelIn(gotoUrlTarget) : labelIn(gotoNextView);
        return p;
    }
    if (type == 51) {
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "State:"));
        p.value2Label = speed;
        return p;
    }
    if (type == 52 || type == 53) {
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Mode:"));
        return p;
    }
    // From here on only types that act on an element or a sound remain, and all of them get a
    // target field.
    if (!actionTypeTakesElement(type) && !actionTypeTakesMedia(type))
        return p;
    // Types 32, 33, 41, 42, 45 and 46 match none of the branches below and show the target alone;
    // type 20, for instance, gets "Target:" and "Angle:".
    p.targetLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Target:"));
    if (inRange(type, 15, 17))
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Offset X/Y:"));
    else if (type == 18 || type == 19)
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Offset X/Y (/Limit X/Y):"));
    else if (inRange(type, 20, 22))
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Angle:"));
    else if (inRange(type, 26, 28))
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Scale X/Y:"));
    else if (inRange(type, 29, 31))
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Alpha:"));
    else if (type == 43)
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Text:"));
    else if (type == 44 || type == 47)
        p.valueLabel = QStringLiteral("Loop:"); // the player's keyword, shown as it is
    else if (type == 48)
        p.valueLabel = QStringLiteral("Mode:"); // the player's keyword, shown as it is
    else if (type == 49 || type == 50)
        p.valueLabel = label(QT_TRANSLATE_NOOP("ActionEditor", "Level:"));
    return p;
}

// Equals the element types and the sound types together, plus type 7. A change to either range
// below has to be repeated here, or the table and the dialog would disagree.
bool actionTypeHasTarget(int type)
{
    return type == 7 || inRange(type, 15, 22) || inRange(type, 26, 33) || inRange(type, 41, 50);
}

// The gap from 23 to 25 keeps the auto rotate actions out, and 34 to 40 the video ones and the
// unnamed ids.
bool actionTypeTakesElement(int type)
{
    return inRange(type, 15, 22) || inRange(type, 26, 33) || inRange(type, 41, 43);
}

// The same range sets mediaTarget in actionParameters. It begins where the element range ends, at
// 43, so no type accepts both an element and a sound.
bool actionTypeTakesMedia(int type)
{
    return inRange(type, 44, 50);
}
