// The HTML5 object player script (resources/rotavue_player_gc.js), embedded in the HTML5 writer's library
// as ":/resources/rotavue_player_gc.js". The HTML5 writer copies it beside the page as
// "rotavue_player.js"; the skin editor's preview loads it from the resource.
#pragma once

#include <QString>

namespace TwHtmlPlayerScript {

// ":resources/rotavue_player_gc.js", the default of the setting "html5/player". Registers the
// embedded resource first: the library is static, so an unreferenced resource would be dropped
// by the linker.
QString defaultSource();

} // namespace TwHtmlPlayerScript
