// A ruler guide of the image-processing window: a straight line across the picture at a position
// counted from the centre of the crop rectangle, optionally mirrored about that centre. The ruler
// that lists a guide owns the record; the canvas borrows it.
//
// Global guides live in the application settings as one text per ruler: entries joined by "|",
// each entry six fields joined by "/" (id, "1" horizontal or "0", the position with two decimals,
// the unit key, mirrored "1"/"0", locked "1"/"0").
#pragma once

#include <QList>
#include <QString>

struct Guide {
    static constexpr int Horizontal = 1;  // a horizontal line, held by the vertical ruler
    static constexpr int Vertical = 2;    // a vertical line, held by the horizontal ruler
    static constexpr int UnitPixels = 0;
    static constexpr int UnitPercent = 1;

    QString id;
    int orientation = Horizontal;
    // Pixels from the crop centre, or percent of the crop's extent from its start edge.
    double position = 0;
    int unit = UnitPixels;
    int mirrored = 0;  // 1: a second line at the mirrored position
    bool locked = false;
    bool global = false;

    // A fresh identifier: a random UUID in its braced text form.
    static QString newId();
    // The distance of the guide's line from the crop centre in picture pixels, for a crop of the
    // given extent along the guide's axis (width for vertical guides, height for horizontal ones).
    int centreOffset(int extent) const;
    // The stored position for a centre offset: pixels as they are, percent of the extent. An
    // extent of 0 or less has no percent position: keeps the current one.
    double positionFor(int centreOffset, int extent) const;

    // One settings entry of a global guide.
    QString toSettingsEntry() const;
    // Reads a settings text; entries of fewer than six fields are skipped. Every record is
    // global and owned by the caller.
    static QList<Guide*> fromSettingsText(const QString& text);
};
