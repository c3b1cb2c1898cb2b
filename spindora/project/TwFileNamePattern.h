// The file-name pattern of image sequences: a one-line script expression, such as
// 'image_'+ (row) + '_' + (column) + '.jpg', evaluated once per grid cell. Each evaluation runs in
// a fresh script engine (for a whole grid: against a fresh global object) that sees the cell's
// coordinates ("column", "row", "state", "anim"), the grid's dimensions ("columns", "rows",
// "states", "anims"), the padding functions "rfill", "lfill" and "fill" (the same as "lfill")
// and, when a configuration is given, the project's user data ("title", "description",
// "author", "datetime", "copyright", "source", "comment", "information"). Nothing persists
// between evaluations. Patterns run on the script host (spindora/core/script/TwScriptHost.h),
// whose watchdog stops one that does not end.
#pragma once

#include <QString>
#include <QVector>

class RtvConfigObject;

// Outcome of one evaluation.
struct TwFileNamePatternResult {
    // The pattern's value as text. For a script error it is the error's text (for instance
    // "ReferenceError: Can't find variable: title"), which callers use as a (missing) file name;
    // for a stopped pattern it is empty.
    QString text;
    // Empty on success; otherwise the script error or why the pattern was stopped (translated).
    QString error;
    // True when the watchdog stopped the pattern (an endless loop, or too slow).
    bool timedOut = false;
};

// The names of a whole grid (TwFileNamePattern::evaluateGrid).
struct TwFileNamePatternGrid {
    // One per cell: the pattern's value, the error's text for a script error, or empty.
    QVector<QString> names;
    // The first script error or why the grid was stopped (translated); empty when there was none.
    QString error;
    bool timedOut = false;
};

namespace TwFileNamePattern {
// How long one evaluation may run before it is stopped.
constexpr int defaultTimeoutMs = 1000;
// How long the names of a whole grid may take together (evaluateGrid); a pattern that is slower
// is stopped as an endless one is.
constexpr int defaultGridTimeoutMs = 5000;
// The padding functions refuse results longer than this (a RangeError in the script): no file
// name is that long, and a pattern must not make the program build strings of any claimed size.
constexpr int maximumFillWidth = 32768;

TwFileNamePatternResult evaluate(const QString& pattern, int column, int row, int state, int animation,
                                 int columns, int rows, int states, int animations, const RtvConfigObject* config,
                                 int timeoutMs = defaultTimeoutMs);

// The names of every cell of a grid, in index order (columns fastest, animations slowest), from
// one engine on one worker thread: a fresh engine costs some 200 us, an evaluation a few, and a
// grid may have a quarter of a million cells. Each cell still sees what evaluate's fresh engine
// would: what an evaluation adds to the global object is deleted before the next cell, and what
// it replaces there is put back. (Members that a pattern changes inside the standard objects,
// Math.floor = ... for instance, are not put back; they go with the engine after the grid.)
// Every evaluation has timeoutMs, the whole grid totalTimeoutMs. When the watchdog stops one,
// that cell and all later ones get empty names, timedOut is set and error says why.
TwFileNamePatternGrid evaluateGrid(const QString& pattern, int columns, int rows, int states, int animations,
                                   const RtvConfigObject* config, int timeoutMs = defaultTimeoutMs,
                                   int totalTimeoutMs = defaultGridTimeoutMs);
} // namespace TwFileNamePattern

// The pattern's value as text (the error's text for a script error, empty for a stopped pattern).
// config is the project's root configuration node for the user data, or null.
QString evaluateFilenamePattern(const QString& pattern, int column, int row, int state, int animation, int columns,
                                int rows, int states, int animations, const RtvConfigObject* config);
