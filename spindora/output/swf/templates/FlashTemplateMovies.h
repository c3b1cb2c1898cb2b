// The two template movies that the Flash writers fill, built by the generator on our SWF library.
//
// object10_empty.swf (Flash 9/10 writer, asset repository, the HTML5 templates' player movie): the
//   ActionScript 3 player of player/*.hx, compiled by Haxe at build time, repacked: version 10,
//   compressed, 640 x 480, 30 frames per second, one frame; FileAttributes with ActionScript 3 and
//   UseNetwork set; one DoABC tag holding the player, whose class RotavuePlayer keeps the
//   placeholder strings "<vrobject></vrobject>", "<skin></skin>" and "<sounds></sounds>" (once
//   each), the class ImageRepository with the instance methods getImage, getSound and
//   getByteArray (one parameter each; code the writer replaces, with room for it), the class
//   ByteArrayAsset, the types the generated asset classes derive from, the package namespace ""
//   and a namespace set holding it alone; a SymbolClass tag naming the document class
//   RotavuePlayerBoot; a ShowFrame tag.
//
// object8_empty.swf (Flash 8 writer): the ActionScript 2 player, assembled here (Flash8Player.cpp):
//   version 8, uncompressed, 550 x 400, 12 frames per second, three frames. Frame 0: the loading
//   code (it makes the objects whose members the writer's variables set, among them "obj" with
//   the methods addController and addQtHotspot), the bitmap exported as "pre_dummy.png", and the
//   packages VrObject, Hotspot and Main as exported sprites with initialisation actions. Frame 1:
//   the start code and the bitmap exported as "dummy.png" (the writer puts one frame per picture
//   there). Frame 2: the code that removes the loading display, starts the player and stops.
#pragma once

#include "spindora/output/swf/SwfFile.h"

#include <QByteArray>

namespace FlashTemplateMovies {

// Names the writers and the tests share.
inline const char* const flash10FileName = "object10_empty.swf";
inline const char* const flash8FileName = "object8_empty.swf";
inline const char* const documentClass = "RotavuePlayerBoot";
inline const char* const playerClass = "RotavuePlayer";

// The Flash 9/10 template from the movie Haxe compiled; false with *error saying what the
// compiled player lacks.
bool flash10Template(const QString& compiledPlayer, SwfFile* movie, QString* error);
// The Flash 8 template with the player compiled from playerSource (parts "loading", "start" and
// "end"); false with *error naming the file, part and line of a mistake.
bool flash8Template(const QString& playerSource, SwfFile* movie, QString* error);

} // namespace FlashTemplateMovies
