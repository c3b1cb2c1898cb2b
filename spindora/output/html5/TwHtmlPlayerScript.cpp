#include "spindora/output/html5/TwHtmlPlayerScript.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initPlayerScriptResource()
{
    Q_INIT_RESOURCE(rotavue_player);
}

namespace TwHtmlPlayerScript {

QString defaultSource()
{
    // Registering twice is harmless, but once is enough.
    static const bool registered = (initPlayerScriptResource(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":resources/rotavue_player_gc.js");
}

} // namespace TwHtmlPlayerScript
