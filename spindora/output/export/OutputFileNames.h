// Names of files that outputs write (TwFileNames: literal text and numbers over ranges), compared as
// sets: whether two of them name a file in common, and which.
//
// A number of no end (a tile row) is taken as any run of at least its digits that the writer could
// write (no extra leading "0"), from 0 or 1 on; every other number exactly over its range. Pure
// functions, for any thread.
#pragma once

#include "spindora/outputbase/player/TwXmlVrObject.h"

#include <QString>

namespace OutputFileNames {

// Whether a name is in both a and b; then *witness (may be null) is a shortest such name.
bool meet(const TwFileNames& a, const TwFileNames& b, QString* witness);

// The text the names begin with, up to their first number (all of it for a single name).
QString leadingText(const TwFileNames& names);

// The names as a text that is equal for names of the same parts: their text, and of each number
// what it counts, its digits and its first value (not its end, so that the same numbers over a
// smaller range keep their meaning).
QString scheme(const TwFileNames& names);

} // namespace OutputFileNames
