// The text form of polygons in the project file, shared by mask polygons and hotspot polygons:
// each vertex as "(x,y)" in decimal, the vertices one after another without separators, for
// instance "(10,20)(30,20)(30,40)".
#pragma once

#include <QPolygon>
#include <QString>

// The vertices of a polygon text. Anything between the vertices (spaces, commas) is skipped, and
// so is a vertex that does not parse. Coordinates may carry a leading minus sign: shifting masks
// and hotspots by a crop origin produces negative ones, and they must survive the next load. A
// number too large for int reads 0.
QPolygon stringToPolygon(const QString& text);

// The polygon text of a polygon; an empty polygon gives the empty text.
QString polygonToString(const QPolygon& polygon);
