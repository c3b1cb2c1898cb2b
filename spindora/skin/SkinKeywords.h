// The keyword tables of the skin: integer ids of the model (element kinds, action types, event
// sources, modifier types and sources) to the keywords stored in skin files and written into
// player code. Filled once by initSkinKeywordTables before any skin is read; only read afterwards.
//
// Reading a keyword answers the first id in ascending order that has it (0 "none" when none
// has); writing an id answers the keyword inserted last for it, so the four action types with
// two keywords (12, 17, 25, 41) are written with their second one, "toogle..." as stored skin
// files hold them, and read with either.
#pragma once

#include <QMap>
#include <QMultiMap>
#include <QString>

// 0 "none", 1 "element" ... 12 "mark" (the element kinds of SkinElement::type()).
extern QMap<int, QString> skinElementTypeNames;
// When an action runs: 0 "none", 1 "init" ... 7 "maouseup" ... 18 "deactivate".
extern QMap<int, QString> skinEventSourceNames;
// What a modifier changes: 1 "rotate" ... 6 "movey".
extern QMap<int, QString> skinModifierTypeNames;
// What drives a modifier: 1 "pan" ... 11 "loading".
extern QMap<int, QString> skinModifierSourceNames;
// What an action does: 0 "none" ... 53 "changepolygonmode", with the aliases of 12, 17, 25 and
// 41, and the modifier actions 1000 "rotatepan" ... 1014 "moveyfov" of old files, which reading
// turns into modifiers.
extern QMultiMap<int, QString> skinActionTypeNames;

// Fills the five tables. Only the first call does anything; safe to call from any thread.
void initSkinKeywordTables();

// The first id in ascending order whose keyword (or alias) is exactly keyword; 0 when none.
int skinKeywordId(const QMap<int, QString>& table, const QString& keyword);
// The keyword inserted last for id; empty when id has none.
QString skinKeyword(const QMap<int, QString>& table, int id);

// The element kinds, as SkinElement::type() answers them.
namespace SkinElementType {
enum {
    None = 0,
    Element = 1,
    Resizable = 2,
    Image = 3,
    Button = 4,
    Rectangle = 5,
    Text = 6,
    Container = 7,
    Hotspot = 8,
    Svg = 9,
    Swf = 10,
    External = 11,
    Marker = 12,
};
} // namespace SkinElementType

// The event sources the reader gives an action without one, and the action types it converts.
namespace SkinEventSource {
enum { None = 0, Click = 3, Pressed = 5, Deactivate = 18 };
} // namespace SkinEventSource

namespace SkinActionType {
enum { None = 0, TogglePosition = 17, FirstOldModifier = 1000 };
} // namespace SkinActionType
