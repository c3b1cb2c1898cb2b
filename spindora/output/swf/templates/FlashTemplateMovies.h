// The two template movies that the Flash writers fill, built with our own SWF library because no
// Flash compiler is packaged here. They carry what the writers look for, and nothing of a player:
//
// object10_empty.swf (Flash 9/10 writer, asset repository, the HTML5 templates' player movie):
//   version 10, compressed, 640 x 480, 30 frames per second, one frame; FileAttributes with
//   ActionScript 3 and UseNetwork set; one DoABC tag holding the placeholder strings
//   "<vrobject></vrobject>", "<skin></skin>" and "<sounds></sounds>" (set by the document class
//   RotavuePlayer), the class ImageRepository with the instance methods getImage, getSound and
//   getByteArray (one parameter each; code the writer replaces), the types the generated asset
//   classes derive from, the package namespace "" and a namespace set holding it alone; a
//   SymbolClass tag naming the document class; a ShowFrame tag.
//
// object8_empty.swf (Flash 8 writer): version 8, uncompressed, 550 x 400, 12 frames per second,
//   three frames. Frame 0: the loading code (it makes the objects whose members the writer's
//   variables set, among them "obj" with the methods addController and addQtHotspot), the bitmap
//   exported as "pre_dummy.png", and the packages VrObject, Hotspot and Main as exported sprites
//   with initialisation actions. Frame 1: the start code and the bitmap exported as "dummy.png".
//   Frame 2: the code that removes the loading display and stops.
#pragma once

#include "spindora/output/swf/SwfFile.h"

#include <QByteArray>

namespace FlashTemplateMovies {

// Names the writers and the tests share.
inline const char* const flash10FileName = "object10_empty.swf";
inline const char* const flash8FileName = "object8_empty.swf";
inline const char* const documentClass = "RotavuePlayer";

SwfFile flash10Template();
SwfFile flash8Template();

} // namespace FlashTemplateMovies
