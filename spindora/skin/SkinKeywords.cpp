/*
 * Ties the model's integer ids to the stored keywords and looks them up in both directions.
 * initSkinKeywordTables has to run before either lookup, because the lookups only read the table
 * they are given and never fill it. An id follows from a keyword's place in its list, so the order
 * of the lists must agree with the enums in the header.
 */
#include "spindora/skin/SkinKeywords.h"

#include <mutex>

QMap<int, QString> skinElementTypeNames;
QMap<int, QString> skinEventSourceNames;
QMap<int, QString> skinModifierTypeNames;
QMap<int, QString> skinModifierSourceNames;
QMultiMap<int, QString> skinActionTypeNames;

namespace {

// The first keyword gets first and each later one the next id, so a keyword added in the middle
// renumbers those after it.
void fill(QMap<int, QString>& table, int first, std::initializer_list<const char*> keywords)
{
    int id = first;
    for (const char* keyword : keywords)
        table.insert(id++, QString::fromLatin1(keyword));
}

void fillTables()
{
    fill(skinElementTypeNames, 0,
         {"none", "element", "resizeable", "image", "button", "rectangle", "text", "container", "hotspot", "svg",
          "swf", "external", "mark"});
    // "maouseup" is how files have always spelt it; no other keyword reads as 7.
    fill(skinEventSourceNames, 0,
         {"none", "init", "viewerinit", "click", "doubleclick", "pressed", "mousedown", "maouseup", "enter", "leave",
          "over", "loaded", "reload", "loadedlevels", "reloadlevels", "enterfullscreen", "exitfullscreen", "activate",
          "deactivate"});
    // Numbering starts at 1 here: 0 has no entry, so skinKeyword answers an empty string for it,
    // not "none".
    fill(skinModifierTypeNames, 1, {"rotate", "scale", "scalex", "scaley", "movex", "movey"});
    fill(skinModifierSourceNames, 1,
         {"pan", "pannorth", "cospan", "tilt", "costilt", "fov", "tanfov", "invtanfov", "mousex", "mousey",
          "loading"});

    const char* const actions[] = {
        "none", "panleft", "panright", "tiltup", "tiltdown", "zoomin", "zoomout", "gotourl", "gotonext", "home",
        "movehome", "moveto", "togglefullscreen", "enterfullscreen", "exitfullscreen", "setposition",
        "changeposition", "toggleposition", "setrelativeposition", "changerelativeposition", "setrotation",
        "changerotation", "togglerotation", "startautorotate", "stopautorotate", "toggleautorotate", "setscale",
        "changescale", "togglescale", "setalpha", "changealpha", "togglealpha", "hide", "show", "play", "stop",
        "pause", "forward", "rewind", "stepforward", "stepbackward", "togglevisible", "triggerclick", "settext",
        "playsound", "stopsound", "pausesound", "playpausesound", "activatesound", "setvolume", "changevolume",
        "changeviewstate", "changeviewermode", "changepolygonmode"};
    // The position is the id here too: "togglefullscreen" is the thirteenth entry and gets 12, the
    // id its second spelling is added to below.
    int id = 0;
    for (const char* keyword : actions)
        skinActionTypeNames.insert(id++, QString::fromLatin1(keyword));
    // Inserted after the correct spelling, so that they are the ones written: stored skin files
    // hold them, and the players read them.
    skinActionTypeNames.insert(12, QStringLiteral("tooglefullscreen"));
    skinActionTypeNames.insert(17, QStringLiteral("toogleposition"));
    skinActionTypeNames.insert(25, QStringLiteral("toogleautorotate"));
    skinActionTypeNames.insert(41, QStringLiteral("tooglevisible"));
    const char* const oldModifiers[] = {"rotatepan",  "rotatetilt", "rotatefov",  "scalexpan", "scaleypan",
                                        "scalextilt", "scaleytilt", "scalexfov",  "scaleyfov", "movexpan",
                                        "moveypan",   "movextilt",  "moveytilt",  "movexfov",  "moveyfov"};
    // The jump to 1000 keeps these ids clear of the list above, which ends at 53.
    id = SkinActionType::FirstOldModifier;
    for (const char* keyword : oldModifiers)
        skinActionTypeNames.insert(id++, QString::fromLatin1(keyword));
}

} // namespace

void initSkinKeywordTables()
{
    static std::once_flag once;
    // A second fill would duplicate the action keywords, since insert on a QMultiMap adds and does
    // not replace. A thread that arrives during the first fill waits until it is done.
    std::call_once(once, fillTables);
}

int skinKeywordId(const QMap<int, QString>& table, const QString& keyword)
{
    // Ascending ids, so the smallest id with the keyword wins.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.value() == keyword)
            return it.key();
    }
    // An unknown keyword and "none" give the same answer, so a caller cannot tell them apart.
    return 0;
}

QString skinKeyword(const QMap<int, QString>& table, int id)
{
    // For a key held more than once, value() answers the entry inserted last.
    return table.value(id);
}
